/*
 * Draws four kinds of colour picker and turns mouse drags on them into colour changes. UpdateImage
 * computes the layout and paints the gradients into FWork; ComposedImage copies that to FImage and
 * blends the markers on top, and paintEvent shows the result. A press or drag goes through pickAt,
 * which alters some components of the current colour and in general hands them to storePick to
 * save, notify and redraw. The colour lives in a TColorManager that can be moved from one picker
 * to another. Markers and picks read FLayout, so UpdateImage has to run first.
 */
#include "controls/ColPicks.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "controls/Appearance.h"

namespace {

constexpr TColor32 clMidGray32 = color32(0xFF808080u);

TRect grown(const TRect& r, int32_t d) {
    return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d};
}

// A window-frame line one pixel outside r and a sunken frame one further out.
void frameSunken(TMemoryGraphic& img, const TRect& r) {
    img.DrawRectangle(grown(r, 1), 1, clWindowFrame32, blendReplace, blendReplace);
    img.DrawRectangle(grown(r, 2), 1, clBtnShadow32, clBtnHighlight32, blendReplace, blendReplace);
}

uint8_t unitByte(float x) {
    // Rounds to the nearest byte and limits the result: 0.5 gives 128, and 1.2 gives 255.
    return static_cast<uint8_t>(std::clamp<int64_t>(Trunc(double(x) * 255 + 0.5), 0, 255));
}

// RGB with one channel replaced.
TColor32 withChannel(uint8_t rgb[3], int32_t ch, uint8_t v) {
    uint8_t c[3] = {rgb[0], rgb[1], rgb[2]};
    c[ch] = v;
    // color32 takes blue first, while the byte arrays here run red, green, blue.
    return color32(c[2], c[1], c[0], 255);
}

// The bar and the area of an area-and-bar picture in an RGB space.
void drawRgbAreaBar(TMemoryGraphic& img, const TRect& area, const TRect& bar, TColorPickerSpace s,
                    const TColorPickerValue& v, bool follow) {
    const TSpaceAxes a = spaceAxes(s);
    uint8_t cur[3] = {unitByte(v.rgb.r), unitByte(v.rgb.g), unitByte(v.rgb.b)};
    // Without follow the bar fades its channel to black; with it the other two channels keep their
    // current values, so the bar shows the colours a pick would give.
    uint8_t barBase[3] = {0, 0, 0};
    if (follow) std::copy(cur, cur + 3, barBase);
    img.FillRectangle(bar, withChannel(barBase, a.bar, 255), withChannel(barBase, a.bar, 0), adTopBottom,
                      blendReplace, blendReplace);
    auto corner = [&](uint8_t across, uint8_t up) {
        uint8_t c[3] = {0, 0, 0};
        c[a.bar] = cur[a.bar];
        c[a.across] = across;
        c[a.up] = up;
        return color32(c[2], c[1], c[0], 255);
    };
    // The corner colours go clockwise from the top left, so the across channel grows to the right
    // and the up channel grows upwards.
    img.FillRectangle(area, corner(0, 255), corner(255, 255), corner(255, 0), corner(0, 0), blendReplace,
                      blendReplace);
}

// The same for the hue spaces: hsv picks the converter.
void drawHueAreaBar(TMemoryGraphic& img, const TRect& area, const TRect& bar, TColorPickerSpace s,
                    const TColorPickerValue& v, bool follow) {
    // Family 1 is HSV and anything else that gets here is drawn as HSL; UpdateImage has already
    // sent family 0 to drawRgbAreaBar.
    const bool hsv = spaceFamily(s) == 1;
    float c[3];
    familyComponents(v, s, c);
    // In HSL a lightness of 1 is white for every hue, so the pure colour sits at 0.5.
    const float full = hsv ? 1.0f : 0.5f; // the brightest pure colour's V or L
    // Relies on the order of TColorPickerSpace: within each family of three the bar carries hue,
    // then saturation, then V or L. The area uses the bar's current component and so has to be
    // redrawn when that changes.
    switch (s % 3) {
    case 0: // hue on the bar, saturation across, V or L up
        img.FillSaturationValueRectangle(area, c[0], 1, adLeftRight, adBottomTop, blendReplace, blendReplace,
                                         hsv);
        img.FillHueRectangle(bar, 0, follow ? c[1] : 1, follow ? c[2] : full, 1, adBottomTop, blendReplace,
                             blendReplace, hsv);
        break;
    case 1: // saturation on the bar, hue across, V or L up
        img.FillHueValueRectangle(area, 0, c[1], 1, adLeftRight, adBottomTop, blendReplace, blendReplace,
                                  hsv);
        img.FillSaturationRectangle(bar, c[0], follow ? c[2] : full, 1, adBottomTop, blendReplace,
                                    blendReplace, hsv);
        break;
    default: // V or L on the bar, hue across, saturation up
        img.FillHueSaturationRectangle(area, 0, c[2], 1, adLeftRight, adBottomTop, blendReplace, blendReplace,
                                       hsv);
        img.FillValueRectangle(bar, c[0], follow ? c[1] : 1, 1, adBottomTop, blendReplace, blendReplace, hsv);
        break;
    }
}

} // namespace

// ---- the common base ----

TCustomColorPicker::TCustomColorPicker(QWidget* parent, TColorPickerSpace initial)
    : QWidget(parent), FType(initial), FManager(std::make_unique<TColorManager>()), FImage(clBtnFace32),
      FWork(clBtnFace32) {
    // The space stored in the manager has to match FType. No picture is built here, because a
    // virtual call from a base constructor does not reach the derived class; the derived
    // constructors call UpdateImage themselves.
    TColorPickerValue v = FManager->GetColor();
    v.space = initial;
    FManager->SetColor(v);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCustomColorPicker::~TCustomColorPicker() = default;

// A space that the picker does not list in GetSpaces is ignored without a sign, so read the space
// back if it matters. FType is set before UpdateImage, which chooses its gradients by it. OnChange
// is not called, as the colour stays the same.
void TCustomColorPicker::SetColorSpace(TColorPickerSpace s) {
    if (s == FType || !(GetSpaces() & spaceBit(s))) return;
    TColorPickerValue v = FManager->GetColor();
    v.space = s;
    FManager->SetColor(v);
    FType = s;
    UpdateImage();
    update();
}

void TCustomColorPicker::SetSliderColorChange(bool v) {
    if (v == FSliderColorChange) return;
    FSliderColorChange = v;
    UpdateImage();
    update();
}

void TCustomColorPicker::SetColor(const TColorPickerValue& value) {
    // The picker edits in its own space, whatever space the value was in.
    TColorPickerValue v = value;
    v.space = FType;
    // 0 means there is nothing to do and 2 that the picture has to be rebuilt. Any other
    // difference is stored and reported without a redraw.
    const int32_t d = comparePickerValues(FManager->GetColor(), v);
    if (d == 0) return;
    FManager->SetColor(v);
    if (d == 2) {
        UpdateImage();
        update();
    }
    if (OnChange) OnChange(*this);
}

// Takes ownership and destroys the previous manager; null is ignored so that FManager stays
// usable. FType is not adapted to the new colour's space, which replaceColorPicker settles with
// SetColorSpace.
void TCustomColorPicker::AttachManager(std::unique_ptr<TColorManager> m) {
    if (!m) return;
    FManager = std::move(m);
    UpdateImage();
    update();
}

std::unique_ptr<TColorManager> TCustomColorPicker::DetachManager() {
    auto out = std::move(FManager);
    // A new manager takes the place of the one given away, since the other methods use FManager
    // without a null test. The picture still shows the old colour.
    FManager = std::make_unique<TColorManager>();
    return out;
}

const TMemoryGraphic* TCustomColorPicker::markerImage() const {
    TAppearanceManager* am = appearanceManager();
    // Without an appearance manager the picker is drawn without markers.
    return am ? &am->GetPosImage(0) : nullptr;
}

// The markers go onto a copy, so FWork stays free of them. That lets a marker move without the
// gradients being drawn again, and lets TSliderColorPicker read picked colours from FWork.
const TMemoryGraphic& TCustomColorPicker::ComposedImage() {
    if (!FWork.Prepared()) return FImage;
    // The target needs its size before the copy, which takes its first scan line and dimensions.
    FImage.SetSize(FWork.Width(), FWork.Height());
    FWork.CopyTo(FImage.GetScanLine(0), 0, 0, FWork.Width(), FWork.Height(), FImage.Width(), FImage.Height(),
                 0, 0);
    if (const TMemoryGraphic* mark = markerImage()) {
        // Room for three markers, the number TSliderColorPicker returns; a picker with more needs
        // a larger array here.
        TPoint pos[3];
        const int32_t n = markerPositions(pos);
        for (int32_t i = 0; i < n; ++i)
            FImage.BlendImage(pos[i].x, pos[i].y, mark->Width(), mark->Height(), *mark, 0, 0, lerpChannel,
                              blendKeep);
    }
    return FImage;
}

void TCustomColorPicker::resetWork(int32_t w, int32_t h) {
    FWork.setColor(clBtnFace32);
    FWork.SetSize(w, h);
    FWork.Clear();
}

// Saves three components given in the order of FType. A drag that leaves the colour as it was
// neither notifies nor redraws. OnChange runs before the picture is rebuilt, so a handler sees the
// new colour but still the old gradients. Pass redraw as false only if the gradients do not depend
// on what changed; the markers move in any case.
void TCustomColorPicker::storePick(const float c[3], bool redraw) {
    const TColorPickerValue before = FManager->GetColor();
    FManager->SetValues(FType, c[0], c[1], c[2]);
    if (comparePickerValues(before, FManager->GetColor()) == 0) return;
    if (OnChange) OnChange(*this);
    if (redraw) UpdateImage();
    repaint();
}

void TCustomColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // WA_OpaquePaintEvent stops Qt from clearing the widget, so the space around the picture has
    // to be filled here.
    p.fillRect(rect(), sysColor(COLOR_BTNFACE));
    const TMemoryGraphic& img = ComposedImage();
    if (img.Prepared()) img.Draw(p, FMargin.x, FMargin.y, img.Width(), img.Height(), 0, 0);
}

void TCustomColorPicker::resizeEvent(QResizeEvent*) {
    UpdateImage();
}

void TCustomColorPicker::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Only a press passes start as true; it fixes the part being dragged, and later moves keep to
    // that part.
    FDown = true;
    pickAt({e->position().toPoint().x(), e->position().toPoint().y()}, true);
}

void TCustomColorPicker::mouseMoveEvent(QMouseEvent* e) {
    // Both tests are needed: FDown shows that the drag began on this picker, the button state that
    // it still goes on.
    if (FDown && (e->buttons() & Qt::LeftButton))
        pickAt({e->position().toPoint().x(), e->position().toPoint().y()}, false);
}

void TCustomColorPicker::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    FDown = false;
    endPick();
}

// ---- area and bar ----

TColorPicker::TColorPicker(QWidget* parent) : TCustomColorPicker(parent, cpHSV) {
    UpdateImage();
}

// The layout comes first because the margin, the picture size and both drawing helpers depend on
// it. If the control is too small, the picture stays a plain background.
void TColorPicker::UpdateImage() {
    FLayout = areaBarLayout(width(), height());
    FMargin = FLayout.margin;
    resetWork(FLayout.s, FLayout.q);
    if (FLayout.q - 10 < 1) return;
    frameSunken(FWork, FLayout.area);
    frameSunken(FWork, FLayout.bar);
    if (spaceFamily(FType) == 0)
        drawRgbAreaBar(FWork, FLayout.area, FLayout.bar, FType, FManager->GetColor(), FSliderColorChange);
    else
        drawHueAreaBar(FWork, FLayout.area, FLayout.bar, FType, FManager->GetColor(), FSliderColorChange);
}

int32_t TColorPicker::markerPositions(TPoint* out) const {
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    out[0] = squareMarker(FLayout, FType, c);
    out[1] = barMarker(FLayout, FType, c);
    return 2;
}

void TColorPicker::pickAt(TPoint p, bool start) {
    // Layout rectangles are relative to the picture, which paintEvent draws at FMargin, so the
    // mouse position is shifted by the same amount.
    p = {p.x - FMargin.x, p.y - FMargin.y};
    if (start) {
        // A press outside both parts sets 0, which makes the whole drag do nothing. A drag begun
        // in the area stays with it even when the pointer crosses the bar.
        if (ptInRect(FLayout.area, p))
            FDragPart = 1;
        else if (ptInRect(FLayout.bar, p))
            FDragPart = 2;
        else
            FDragPart = 0;
    }
    if (FDragPart == 0) return;
    float c[3];
    // Loads the current components first, so those that the pick does not set keep their values.
    familyComponents(FManager->GetColor(), FType, c);
    if (FDragPart == 1)
        pickSquare(FLayout, FType, p, c);
    else
        pickBar(FLayout, FType, p, c);
    storePick(c, true);
}

// ---- sliders ----

TSliderColorPicker::TSliderColorPicker(QWidget* parent) : TCustomColorPicker(parent, cpRGB) {
    UpdateImage();
}

const TMemoryGraphic* TSliderColorPicker::markerImage() const {
    TAppearanceManager* am = appearanceManager();
    return am ? &am->GetPosImage(3) : nullptr;
}

// Draws the three channel gradients one by one and, if there is room, a field of hues below the
// same conditions of size. The sliders change with the current colour, while the field is the same
// for every colour.
void TSliderColorPicker::UpdateImage() {
    FLayout = sliderLayout(width(), height());
    FMargin = FLayout.margin;
    resetWork(FLayout.P, FLayout.Q);
    const TColorPickerValue v = FManager->GetColor();
    const bool follow = FSliderColorChange;
    const bool hsv = FType == cpHSV;
    float c[3];
    familyComponents(v, FType, c);
    uint8_t cur[3] = {unitByte(v.rgb.r), unitByte(v.rgb.g), unitByte(v.rgb.b)};
    for (int32_t i = 0; i < 3; ++i) {
        const TRect r = sliderGradientRect(FLayout, i);
        // In a small control a slider may have no room left; it is skipped and the others are
        // still drawn.
        if (r.y1 <= r.y0 || r.x1 <= r.x0) continue;
        if (FType == cpRGB) {
            uint8_t base[3] = {0, 0, 0};
            if (follow) std::copy(cur, cur + 3, base);
            TColor32 to = withChannel(base, i, 255);
            if (!follow)
                to = i == 0 ? color32(0xFFFF0000u) : i == 1 ? color32(0xFF00FF00u) : color32(0xFF0000FFu);
            FWork.FillRectangle(r, withChannel(base, i, 0), to, adLeftRight, blendReplace, blendReplace);
        } else {
            const float full = hsv ? 1.0f : 0.5f;
            if (i == 0)
                FWork.FillHueRectangle(r, 0, follow ? c[1] : 1, follow ? c[2] : full, 1, adLeftRight,
                                       blendReplace, blendReplace, hsv);
            else if (i == 1)
                FWork.FillSaturationRectangle(r, c[0], follow ? c[2] : full, 1, adLeftRight, blendReplace,
                                              blendReplace, hsv);
            else
                FWork.FillValueRectangle(r, c[0], follow ? c[1] : 0, 1, adLeftRight, blendReplace,
                                         blendReplace, hsv);
        }
        frameSunken(FWork, r);
    }
    const TRect& a = FLayout.area;
    // The field is left out at a height of 4 or less. It is filled as HSL at full saturation, as
    // the last argument false selects.
    if (a.y1 - a.y0 > 4) {
        FWork.FillHueValueRectangle(a, 0, 1, 1, adLeftRight, adBottomTop, blendReplace, blendReplace, false);
        frameSunken(FWork, a);
    }
}

int32_t TSliderColorPicker::markerPositions(TPoint* out) const {
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    for (int32_t i = 0; i < 3; ++i) out[i] = sliderMarker(FLayout, FType, i, c[i]);
    return 3;
}

void TSliderColorPicker::pickAt(TPoint p, bool start) {
    // Below 0 means no part was hit, 0 to 2 are the sliders, and anything higher is the colour
    // field.
    if (start) FDragIndex = sliderIndexAt(FLayout, p);
    if (FDragIndex < 0) return;
    if (FDragIndex < 3) {
        float c[3];
        familyComponents(FManager->GetColor(), FType, c);
        c[FDragIndex] = sliderPick(FLayout, FType, FDragIndex, p.x);
        storePick(c, true);
        return;
    }
    const TRect& a = FLayout.area;
    // Dragging past the edge picks the border pixel. The right and bottom bounds are exclusive,
    // hence the - 1.
    p.x = std::clamp(p.x, a.x0, a.x1 - 1);
    p.y = std::clamp(p.y, a.y0, a.y1 - 1);
    if (!FWork.GetContains(p.x, p.y)) return;
    // Read from FWork rather than the composed picture, so a marker's own pixels are not picked
    // up.
    const TColor32 px = *FWork.Seek(p.x, p.y);
    const TColorPickerValue before = FManager->GetColor();
    const float k = 0.00392156862745098f;
    // A pixel is RGB whatever FType is, so it is stored with SetRGB instead of through storePick;
    // the steps that follow match storePick's. The factor k is 1 / 255.
    FManager->SetRGB({px.R * k, px.G * k, px.B * k});
    if (comparePickerValues(before, FManager->GetColor()) == 0) return;
    if (OnChange) OnChange(*this);
    UpdateImage();
    repaint();
}

// ---- hue ring ----

TTriangleColorPicker::TTriangleColorPicker(QWidget* parent) : TCustomColorPicker(parent, cpHSL) {
    UpdateImage();
}

void TTriangleColorPicker::UpdateImage() {
    FLayout = triangleLayout(width(), height(), FType);
    FMargin = FLayout.margin;
    const int32_t s = FLayout.s;
    resetWork(s, s);
    // Below 16 the ring, s / 8 thick, would be a single pixel at most, so nothing is drawn.
    if (s < 16) return;
    const bool hsv = FType == cpHSV;
    FWork.DrawCircle({0, 0}, s - 2, 2, clBtnShadow32, lerpChannel, blendKeep);
    FWork.DrawCircle({2, 2}, s - 2, 2, clBtnHighlight32, lerpChannel, blendKeep);
    FWork.DrawCircle({1, 1}, s - 2, 2, clWindowFrame32, lerpChannel, blendKeep);
    // Frames the inner edge of the hue ring. With s = 200 the ring starts at 2, is 196 across and
    // 25 thick, and this circle starts at 26 and is 148 across. It is drawn before the ring, which
    // covers part of the line.
    FWork.DrawCircle({s / 8 + 1, s / 8 + 1}, s - 2 - 2 * (s / 8), 2, clMidGray32, lerpChannel, blendKeep);
    FWork.DrawHueCircle({2, 2}, s - 4, s / 8, 0, 1, hsv ? 1.0f : 0.5f, 1, lerpChannel, blendKeep, hsv);
    const TColorPickerValue v = FManager->GetColor();
    const TRect& a = FLayout.area;
    if (hsv) {
        FWork.DrawRectangle(grown(a, 1), 1, clMidGray32, blendReplace, blendReplace);
        FWork.FillSaturationValueRectangle(a, v.hsv.h, 1, adLeftRight, adBottomTop, blendReplace,
                                           blendReplace, true);
    } else {
        TRect g = grown(a, 1);
        // The grey triangle moves one pixel to the right to show behind the coloured one; the
        // rectangle below then fills the column this leaves free on the left.
        g.x0 += 1, g.x1 += 1;
        FWork.FillIsoscelesTriangle(g, clMidGray32, adLeftRight, blendReplace, blendReplace);
        FWork.FillRectangle({g.x0 - 1, g.y0, g.x0, g.y1}, clMidGray32, blendReplace, blendReplace);
        uint8_t r, gr, b;
        // Full saturation at lightness 0.5 is the pure hue. Together with white and black it gives
        // the three corner colours, so only a change of hue alters the triangle.
        colorHslToRgbBytes(r, gr, b, v.hsl.h, 1, 0.5f);
        FWork.FillIsoscelesTriangle(a, clWhite32, color32(b, gr, r, 255), clBlack32, adLeftRight,
                                    blendReplace, blendReplace);
    }
}

int32_t TTriangleColorPicker::markerPositions(TPoint* out) const {
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    out[0] = triangleRingMarker(FLayout, c[0]);
    out[1] = triangleAreaMarker(FLayout, FType, c[1], c[2]);
    return 2;
}

void TTriangleColorPicker::pickAt(TPoint p, bool start) {
    p = {p.x - FMargin.x, p.y - FMargin.y};
    if (start) FDragPart = trianglePartAt(FLayout, p);
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    if (FDragPart == tcpCircle) {
        // Only the hue is replaced; saturation and V or L stay, so the marker in the inner area
        // keeps its components while the ring is dragged.
        c[0] = triangleRingHue(FLayout, p);
        storePick(c, true);
    } else if (FDragPart == tcpArea) {
        // The pictures depend on the hue alone: an area pick only repaints.
        triangleAreaPick(FLayout, FType, p, c[1], c[2]);
        storePick(c, false);
    }
}

// ---- hue disc ----

TCircleColorPicker::TCircleColorPicker(QWidget* parent) : TCustomColorPicker(parent, cpLHS) {
    UpdateImage();
}

void TCircleColorPicker::UpdateImage() {
    FLayout = areaBarLayout(width(), height());
    FMargin = FLayout.margin;
    resetWork(FLayout.s, FLayout.q);
    // The disc is inset by half a marker on each side, which leaves room for a marker centred on
    // its rim.
    const int32_t m = PICKER_MARKER / 2, q = FLayout.q, d = q - 2 * m;
    if (d < 2) return;
    FWork.DrawCircle({m - 2, m - 2}, d + 3, 2, clBtnShadow32, lerpChannel, blendKeep);
    FWork.DrawCircle({m - 1, m - 1}, d + 3, 2, clBtnHighlight32, lerpChannel, blendKeep);
    FWork.DrawCircle({m - 1, m - 1}, d + 2, 2, clWindowFrame32, lerpChannel, blendKeep);
    frameSunken(FWork, FLayout.bar);
    const bool hsv = spaceFamily(FType) == 1;
    const bool follow = FSliderColorChange;
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    const TPoint at{m, m};
    const TRect& bar = FLayout.bar;
    // In these two spaces saturation is on the bar and the disc shows hue against V or L. In the
    // others V or L is on the bar and the disc shows hue against saturation. Either way the disc
    // is drawn at the bar's current value and changes with it.
    if (FType == cpSHV || FType == cpSHL) {
        FWork.FillHueValueCircle(at, d, 0, c[1], 1, lerpChannel, blendKeep, hsv);
        FWork.FillSaturationRectangle(bar, c[0], follow ? c[2] : (hsv ? 1.0f : 0.5f), 1, adBottomTop,
                                      blendReplace, blendReplace, hsv);
    } else {
        FWork.FillHueSaturationCircle(at, d, 0, c[2], 1, lerpChannel, blendKeep, hsv);
        FWork.FillValueRectangle(bar, c[0], follow ? c[1] : 0, 1, adBottomTop, blendReplace, blendReplace,
                                 hsv);
    }
}

int32_t TCircleColorPicker::markerPositions(TPoint* out) const {
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    out[0] = discMarker(FLayout, FType, c);
    out[1] = barMarker(FLayout, FType, c);
    return 2;
}

void TCircleColorPicker::pickAt(TPoint p, bool start) {
    p = {p.x - FMargin.x, p.y - FMargin.y};
    // The part found at the press holds for the whole drag; a press on neither disc nor bar leaves
    // the colour alone.
    if (start) FDragPart = circlePartAt(FLayout, p);
    float c[3];
    familyComponents(FManager->GetColor(), FType, c);
    if (FDragPart == ccpCircle)
        pickDisc(FLayout, FType, p, c);
    else if (FDragPart == ccpBar)
        pickCircleBar(FLayout, FType, p, c);
    else
        return;
    storePick(c, true);
}

// ---- kinds ----

int32_t colorPickerKind(const TCustomColorPicker* picker) {
    // Null gives 0, the same number makeColorPicker uses for TColorPicker, so test for null
    // separately where the difference matters.
    return picker ? picker->Kind() : 0;
}

// With a null parent the caller owns the new picker. An unknown kind gives null.
TCustomColorPicker* makeColorPicker(int32_t kind, QWidget* parent) {
    switch (kind) {
    case 0:
        return new TColorPicker(parent);
    case 1:
        return new TSliderColorPicker(parent);
    case 2:
        return new TTriangleColorPicker(parent);
    case 3:
        return new TCircleColorPicker(parent);
    default:
        return nullptr;
    }
}

// Exchanges the picker for one of another kind in the same place and with the same colour. On
// success the old picker is deleted and picker refers to the new one, so other pointers to the old
// one become invalid. Do not call it from the old picker's OnChange, because storePick goes on
// using that object after the handler returns.
bool replaceColorPicker(TCustomColorPicker*& picker, int32_t kind, TColorPickerSpace space) {
    if (!picker) return false;
    // With the right kind already in place, the wanted space is not applied.
    if (colorPickerKind(picker) == kind) return true;
    TCustomColorPicker* old = picker;
    QWidget* parent = old->parentWidget();
    old->hide();
    // Created without a parent, so an unknown kind leaves the parent untouched and the old picker
    // only has to be shown again.
    TCustomColorPicker* fresh = makeColorPicker(kind, nullptr);
    if (!fresh) {
        old->show();
        return false;
    }
    fresh->hide();
    old->setParent(nullptr);
    fresh->setParent(parent);
    fresh->setGeometry(old->geometry());
    fresh->setContextMenuPolicy(old->contextMenuPolicy());
    fresh->SetSliderColorChange(old->SliderColorChange());
    // The colour object itself moves, so whoever holds it keeps it; it keeps
    // the new picker's space unless the wanted one is accepted.
    std::unique_ptr<TColorManager> m = old->DetachManager();
    TColorPickerValue v = m->GetColor();
    // A space the new kind cannot edit is replaced by the one it was constructed with.
    v.space = (fresh->GetSpaces() & spaceBit(space)) ? space : fresh->ColorSpace();
    m->SetColor(v);
    // Must come before SetColorSpace, which writes the space into the attached manager's colour
    // and rebuilds the picture from it. Neither call fires OnChange, so the exchange is silent.
    fresh->AttachManager(std::move(m));
    fresh->SetColorSpace(v.space);
    fresh->OnChange = old->OnChange;
    // The caller's pointer is moved on before the delete, so it does not refer to a destroyed
    // picker.
    picker = fresh;
    delete old;
    fresh->show();
    return true;
}
