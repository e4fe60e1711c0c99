/*
 * Draws two light controls and turns mouse drags on them into light settings: a lit thumbnail
 * where the light is placed, aimed and widened, and a side view for its height, pitch and spread.
 * Each keeps the settings in fields, derives cached handle positions from them, renders into
 * memory images and paints from those, so positions must be recomputed before a redraw. A press
 * chooses the handle by its distance from the light's centre, and moveTo() converts pointer
 * positions until the left button is released. The thumbnail shows just a checkerboard and handles
 * until Attach() has supplied a picture.
 */
#include "filterdlg/LightPreview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

#include "controls/Appearance.h"
#include "document/FlowImage.h"
#include "filters/FilterUtil4.h"
#include "filters/fltLighting.h"
#include "image/TrueCnvs.h"
#include "image/scaleImage.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kTargetSide = 160;
// Holds the outer ring of 65 with 2 pixels to spare on each side. The middle pixel is therefore
// 34, the offset used when the handles are drawn and placed.
constexpr int32_t kHandleSide = 69;

int32_t trunc32(double v) {
    // The limits come before the cast because converting a double outside the int32_t range is
    // undefined. Fractions are cut towards zero: 2.7 gives 2 and -2.7 gives -2.
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Degrees brought into -180 .. 180 (180 itself becomes -180).
double wrapDegrees(double d) {
    while (d < -180) d += 360;
    while (d >= 180) d -= 360;
    // For example, 270 comes out as -90 and -200 as 160.
    return d;
}

TColor32 handleColour() {
    return clHighlight32;
}
TColor32 handleInner() {
    return clHighlightText32;
}

void smallDisc(TMemoryGraphic& g, TPointSingle c) {
    // The larger disc goes first; the smaller one on top leaves it visible as a rim.
    g.FillCircle(c, 2, handleColour(), lerpChannel, lerpChannel);
    g.FillCircle(c, 1, handleInner(), lerpChannel, lerpChannel);
}

void centreDiscs(TMemoryGraphic& g, int32_t x, int32_t y) {
    // x and y name the centre pixel, while the circle is placed by its corner: a disc of 5
    // starting at x - 2 ends at x + 2.
    g.FillCircle(TPoint{x - 2, y - 2}, 5, handleColour(), lerpChannel, lerpChannel);
    g.FillCircle(TPoint{x - 1, y - 1}, 3, handleInner(), lerpChannel, lerpChannel);
}

// Two nested one-pixel frames take up two pixels on each side, which is why the side view puts its
// rendered image at (2, 2) and makes it 4 smaller.
void twoColourFrame(TMemoryGraphic& g) {
    const int32_t w = g.Width(), h = g.Height();
    g.DrawRectangle(TRect{0, 0, w, h}, 1, clBtnShadow32, clBtnHighlight32, blendReplace, blendReplace);
    g.DrawRectangle(TRect{1, 1, w - 1, h - 1}, 1, clDkShadow32, clLight32, blendReplace, blendReplace);
}

} // namespace

// ---------------------------------------------------------------------------
// The lit thumbnail.

TLightPreview::TLightPreview(QWidget* parent) : QWidget(parent), FPosImage(kHandleSide, kHandleSide) {
    FImage.setColor(clBtnFace32);
    FPosImage.setColor(clNone32);
    FWork.SetSize(kTargetSide, kTargetSide);
    setMouseTracking(false);
    calcPos();
    calcHandles();
}

TLightPreview::~TLightPreview() = default;

// Takes a reduced copy of the part of the image inside the mask rectangle. On false, whatever
// picture and size were there before remain in use.
bool TLightPreview::Attach(const CFlt4Core& core) {
    const sRect& R = core.FMaskRect;
    const int32_t w = R.x1 - R.x0, h = R.y1 - R.y0;
    if (w <= 0 || h <= 0 || !core.FFlowImage || !core.FFlowImage->m_image) return false;
    const int32_t lng = std::max(w, h), shrt = std::min(w, h);
    // The longer side becomes 160 and the other keeps the proportion, rounded: 400 x 300 gives 160
    // x 120. The lower limit of 1 keeps a strip such as 1000 x 1 from vanishing.
    const int32_t s = std::clamp(trunc32(double(shrt) * kTargetSide / lng + 0.5), 1, kTargetSide);
    const int32_t tw = w >= h ? kTargetSide : s, th = w >= h ? s : kTargetSide;
    try {
        auto src = std::make_unique<TMTC>(tw, th);
        if (!src->isEnable()) return false;
        CScaleImageTMTC scaler(core.FFlowImage->m_image, src.get());
        if (!scaler.scale(sBox{R.x0, R.y0, w, h}, sBox{0, 0, tw, th})) return false;
        // The member is replaced only once scaling has succeeded.
        FSrcTC = std::move(src);
    } catch (const std::bad_alloc&) {
        return false;
    }
    FTargetSize = QSize(tw, th);
    FSrcSize = QSize(w, h);
    FTargetPos = QPoint((width() - tw) / 2, (height() - th) / 2);
    FWork.SetSize(tw, th);
    calcPos();
    redraw();
    return true;
}

void TLightPreview::SetParams(const SFltLight& l, uint32_t ambient, int32_t lightness, bool redrawNow) {
    FKind = TLightKind(l.kind);
    // The light's position is a fraction of the picture from its corner, but is kept here relative
    // to the centre: 0.5 becomes 0. The limit of 1.5 lets the light lie up to one picture size
    // outside.
    FRelativePos = {std::clamp(l.posx - 0.5f, -1.5f, 1.5f), std::clamp(l.posy - 0.5f, -1.5f, 1.5f)};
    FZ = l.posz;
    // theta follows the screen, where y grows downwards, while the heading counts with y upwards,
    // hence the sign. previewLight() turns it back.
    FHeading = -float(l.theta * 180 / kPi);
    FPitch = float(l.phi * 180 / kPi);
    FDiffuse = float(l.wide);
    FSourceColor = l.color.all;
    FIntensity = l.power;
    FRange = l.range;
    FAmbientColor = ambient;
    FLightness = lightness;
    calcPos();
    calcHandles();
    // Without redrawNow neither OnChange is called nor the image rebuilt; just the fields and
    // handle positions are up to date.
    if (redrawNow) {
        notify();
        redraw();
    }
}

void TLightPreview::calcPos() {
    const int32_t tw = FTargetSize.width(), th = FTargetSize.height();
    const int32_t cx = width() / 2, cy = height() / 2;
    // The picture is centred, so the widget's centre is relative position 0. At a width of 200 and
    // a picture width of 160, 0.25 gives 140.
    const int32_t x = trunc32(double(tw) * FRelativePos.x + width() / 2.0 + 0.5);
    const int32_t y = trunc32(double(th) * FRelativePos.y + height() / 2.0 + 0.5);
    // The handle is kept within one picture size of the centre, even where the stored relative
    // position reaches 1.5.
    FPos = QPoint(std::clamp(x, cx - tw, cx + tw), std::clamp(y, cy - th, cy + th));
}

void TLightPreview::calcHandles() {
    const double a = -FHeading * kPi / 180;
    // The handle's distance shows the pitch as seen from above: 0 degrees gives 0, 30 gives 12 and
    // 90 gives the full 24. moveTo() reverses this.
    const float len = float(std::cos((90 - FPitch) * kPi / 180) * 24);
    FAnglePos = {float(std::cos(a) * len), float(std::sin(a) * len)};
    // The two spread handles sit half the spread to either side of the heading, at the outer
    // ring's radius of 32.
    const double d0 = (-FHeading - FDiffuse / 2) * kPi / 180, d1 = (-FHeading + FDiffuse / 2) * kPi / 180;
    FDiffusePos0 = {float(32 * std::cos(d0)), float(32 * std::sin(d0))};
    FDiffusePos1 = {float(32 * std::cos(d1)), float(32 * std::sin(d1))};
}

void TLightPreview::notify() {
    if (OnChange) OnChange(*this);
}

// OnChange runs on each call, even when the value is unchanged; setY() does the same.
void TLightPreview::setX(float v) {
    FRelativePos.x = std::clamp(v, -1.5f, 1.5f);
    calcPos();
    notify();
    redraw();
}

void TLightPreview::setY(float v) {
    FRelativePos.y = std::clamp(v, -1.5f, 1.5f);
    calcPos();
    notify();
    redraw();
}

void TLightPreview::setAngle(float heading, float pitch) {
    // Limited before the comparison, so dragging on past 90 degrees counts as no change and causes
    // neither a callback nor a redraw.
    pitch = std::clamp(pitch, 0.0f, 90.0f);
    if (heading == FHeading && pitch == FPitch) return;
    FHeading = heading;
    FPitch = pitch;
    calcHandles();
    notify();
    redraw();
}

void TLightPreview::setDiffuse(float v) {
    // As with the pitch, the limit comes first, so values beyond 3 or 180 stop counting as changes
    // once the end is reached.
    v = std::clamp(v, 3.0f, 180.0f);
    if (v == FDiffuse) return;
    FDiffuse = v;
    calcHandles();
    notify();
    redraw();
}

// Unlike the setters above, these do not call OnChange. They also skip the position updates,
// because none of these fields enters calcPos() or calcHandles().
#define LIGHT_PREVIEW_SETTER(name, field, type)                                                              \
    void TLightPreview::name(type v) {                                                                       \
        if (v == field) return;                                                                              \
        field = v;                                                                                           \
        redraw();                                                                                            \
    }
LIGHT_PREVIEW_SETTER(setZ, FZ, int32_t)
LIGHT_PREVIEW_SETTER(setSourceColor, FSourceColor, uint32_t)
LIGHT_PREVIEW_SETTER(setIntensity, FIntensity, int32_t)
LIGHT_PREVIEW_SETTER(setRange, FRange, int32_t)
LIGHT_PREVIEW_SETTER(setAmbientColor, FAmbientColor, uint32_t)
LIGHT_PREVIEW_SETTER(setLightness, FLightness, int32_t)
LIGHT_PREVIEW_SETTER(setKind, FKind, TLightKind)
#undef LIGHT_PREVIEW_SETTER

SFltLight TLightPreview::previewLight() const {
    // Builds the light in the thumbnail's own scale from the current fields, undoing the
    // conversions made in SetParams().
    SFltLight l;
    initFltLight(l);
    l.kind = FKind;
    l.power = FIntensity;
    l.color.all = FSourceColor;
    l.range = FRange;
    // Taken from the handle's pixel, so the light is drawn where the handle is. With the handle at
    // 140, the picture starting at 20 and 160 wide, this gives 0.75.
    l.posx = float(FPos.x() - FTargetPos.x()) / float(FTargetSize.width());
    l.posy = float(FPos.y() - FTargetPos.y()) / float(FTargetSize.height());
    l.posz = FZ;
    l.theta = float(-FHeading * kPi / 180);
    l.phi = float(FPitch * kPi / 180);
    // The spread is a whole number in the light, so 44.6 is rounded to 45.
    l.wide = trunc32(FDiffuse + 0.5);
    return l;
}

void TLightPreview::drawHandle() {
    FPosImage.Clear();
    FPosImage.DrawCircle(TPoint{2, 2}, 65, 1, handleColour(), lerpChannel, lerpChannel);
    // A point light has no direction or spread, so it gets just the outer ring and the centre.
    if (FKind != lkPoint) {
        const TPointSingle c{34, 34};
        FPosImage.DrawCircle(TPoint{10, 10}, 49, 1, handleColour(), lerpChannel, lerpChannel);
        const TPointSingle p0{c.x + FDiffusePos0.x, c.y + FDiffusePos0.y};
        const TPointSingle p1{c.x + FDiffusePos1.x, c.y + FDiffusePos1.y};
        FPosImage.DrawLine(c, p0, handleColour(), lerpChannel, lerpChannel);
        FPosImage.DrawLine(c, p1, handleColour(), lerpChannel, lerpChannel);
        smallDisc(FPosImage, p0);
        smallDisc(FPosImage, p1);
        smallDisc(FPosImage, {c.x + FAnglePos.x, c.y + FAnglePos.y});
    }
    centreDiscs(FPosImage, 34, 34);
}

// The reduced image lit as the filter lights it, its alpha kept, over a
// checkerboard.
void TLightPreview::drawWork() {
    const int32_t tw = FWork.Width(), th = FWork.Height();
    FWork.FillCheckBoard(TRect{0, 0, tw, th}, TSize{4, 4}, clWhite32, color32(0xFFCCCCCCu), blendReplace,
                         blendReplace);
    // The loops index the source with the coordinates of the work image, so both sizes must match.
    // Otherwise the checkerboard is all that is drawn.
    if (!FSrcTC || FSrcTC->FPSZ().x != tw || FSrcTC->FPSZ().y != th) return;
    const std::unique_ptr<TLight4> lamp = makeLight4(previewLight(), tw, th);
    if (!lamp) return;
    const SLightAmbient amb = lightAmbient(sBGRA{.all = FAmbientColor}, FLightness);
    for (int32_t y = 0; y < th; ++y) {
        TColor32* row = FWork.GetScanLine(y);
        for (int32_t x = 0; x < tw; ++x) {
            // Lighting works on a copy, so the reduced source stays unlit and each redraw starts
            // from it again.
            const sBGRA s = *FSrcTC->pixelAt(x, y);
            sBGRA lit = lightPixel4(*lamp, amb, s, float(x), float(y));
            // The source's alpha decides how much of the lit colour covers the checkerboard; at 0
            // the board shows through unchanged.
            const float A = alphaFactor(s.A);
            TColor32& d = row[x];
            d.B = lerpChannel(d.B, lit.B, A);
            d.G = lerpChannel(d.G, lit.G, A);
            d.R = lerpChannel(d.R, lit.R, A);
        }
    }
}

void TLightPreview::redraw() {
    if (width() <= 0 || height() <= 0) return;
    // The layers are rendered first and then stacked: background, lit picture, handles, and the
    // frame last so that nothing covers it.
    drawHandle();
    drawWork();
    // Four pixels are the least that holds the double frame on opposite sides.
    FImage.SetSize(std::max(width(), 4), std::max(height(), 4));
    FImage.Clear();
    FImage.BlendImage(FTargetPos.x(), FTargetPos.y(), FWork.Width(), FWork.Height(), FWork, 0, 0, lerpChannel,
                      blendKeep);
    // Subtracting 34 puts the middle of the handle image on the light's position.
    FImage.BlendImage(FPos.x() - 34, FPos.y() - 34, kHandleSide, kHandleSide, FPosImage, 0, 0, lerpChannel,
                      blendKeep);
    twoColourFrame(FImage);
    // Paints at once instead of queueing, so the picture keeps up with a drag.
    repaint();
}

void TLightPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TLightPreview::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The picture keeps the size given by Attach(); a resize only centres it again, and the handle
    // follows from its relative position.
    FTargetPos = QPoint((width() - FTargetSize.width()) / 2, (height() - FTargetSize.height()) / 2);
    calcPos();
    redraw();
}

void TLightPreview::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (FKind == lkPoint) {
        FDragPart = lppPos;
    } else {
        const float dx = float(p.x() - FPos.x()), dy = float(p.y() - FPos.y());
        const float r = std::sqrt(dx * dx + dy * dy);
        // The bands surround the rings drawn at 24 and 32. Up to 4 from the centre moves the
        // light, up to 28 aims it and up to 36 widens it; a press farther out moves it again.
        FDragPart = r <= 4 ? lppPos : r <= 28 ? lppAngle : r <= 36 ? lppDiffuse : lppPos;
    }
    // The press itself already counts as a move, so a click far from the handle brings the light
    // there.
    moveTo(p);
}

void TLightPreview::mouseMoveEvent(QMouseEvent* e) {
    if (FDragPart != lppNull) moveTo(e->position().toPoint());
}

void TLightPreview::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FDragPart = lppNull;
}

void TLightPreview::moveTo(QPoint p) {
    // dy is turned so that upwards is positive, which makes atan2 count angles the same way as
    // FHeading.
    const double dx = p.x() - FPos.x() + 1, dy = FPos.y() - p.y() - 1;
    switch (FDragPart) {
    case lppPos: {
        if (p == FPos) return;
        const int32_t tw = FTargetSize.width(), th = FTargetSize.height();
        const int32_t cx = width() / 2, cy = height() / 2;
        FPos = QPoint(std::clamp(p.x(), cx - tw, cx + tw), std::clamp(p.y(), cy - th, cy + th));
        // The relative position comes from the pointer itself and not from the limited handle.
        // With a width of 200 and a picture width of 160, a pointer at 300 puts the handle at 260
        // but stores 1.25.
        FRelativePos = {std::clamp(float((p.x() - width() / 2.0) / tw), -1.5f, 1.5f),
                        std::clamp(float((p.y() - height() / 2.0) / th), -1.5f, 1.5f)};
        notify();
        redraw();
        return;
    }
    case lppAngle: {
        const double heading = std::atan2(dy, dx) * 180 / kPi;
        // Beyond the inner ring the distance counts as 24, which also keeps the argument of acos
        // at 1 or less.
        const double r = std::min(std::sqrt(dx * dx + dy * dy), 24.0);
        // Reverses calcHandles(): a distance of 12 gives 30 degrees, and 24 gives 90.
        const double pitch = 90 - std::acos(r / 24) * 180 / kPi;
        setAngle(float(heading), float(pitch));
        return;
    }
    case lppDiffuse: {
        const double a = std::atan2(dy, dx) * 180 / kPi;
        // The handle lies at half the spread, so the angle to the heading is doubled. Wrapping
        // takes the short way round: heading 170 and pointer -170 differ by 20, giving a spread of
        // 40.
        setDiffuse(float(std::fabs(wrapDegrees(FHeading - a)) * 2));
        return;
    }
    case lppNull:
        return;
    }
}

// ---------------------------------------------------------------------------
// The side view.

TLightControl::TLightControl(QWidget* parent) : QWidget(parent) {
    FImage.setColor(clBtnFace32);
    FWork.setColor(clBlack32);
}

void TLightControl::SetKind(TLightKind k) {
    if (k == FKind) return;
    FKind = k;
    redraw();
}

void TLightControl::SetParams(float distance, float intensity, float range, float pitch, float diffuse) {
    // Pitch and spread mean nothing for a point light; zeroing them first keeps a change in them
    // from counting below.
    if (FKind == lkPoint) pitch = diffuse = 0;
    // Equal values end here, so an OnChange handler that passes the same settings back does not
    // start an endless round.
    if (distance == FDistance && intensity == FIntensity && range == FRange && pitch == FPitch &&
        diffuse == FDiffuse)
        return;
    FDistance = distance;
    FIntensity = intensity;
    FRange = range;
    FPitch = pitch;
    FDiffuse = diffuse;
    // Has to go before renderWork() and redraw(), since both read the points stored here.
    calcPoints();
    if (OnChange) OnChange(*this);
    renderWork();
    redraw();
}

void TLightControl::calcPoints() {
    // Distance 1 is the top of the inner area and 0 the base line. With a top of 38 and a height
    // of 100, a distance of 0.25 gives y = 113.
    FDistancePos = {float(width() / 2), float(trunc32((1 - FDistance) * FInnerHeight + FInnerTop))};
    const double p = FPitch * kPi / 180;
    // Pitch is measured from straight down: 0 points downwards and 90 to the right, which is why x
    // takes the sine and y the cosine.
    FPitchPos = {float(FDistancePos.x + 24.5 * std::sin(p)), float(FDistancePos.y + 24.5 * std::cos(p))};
    // The spread handles stand half the spread to each side of the pitch, just as in the
    // thumbnail.
    const double d0 = (FPitch - FDiffuse / 2) * kPi / 180, d1 = (FPitch + FDiffuse / 2) * kPi / 180;
    FDiffusePos0 = {float(FDistancePos.x + 32.5 * std::sin(d0)), float(FDistancePos.y + 32.5 * std::cos(d0))};
    FDiffusePos1 = {float(FDistancePos.x + 32.5 * std::sin(d1)), float(FDistancePos.y + 32.5 * std::cos(d1))};
}

// The beam seen from the side: half of the light's term over black.
void TLightControl::renderWork() {
    FWork.Clear();
    // The light is set up for a square with a third of the inner height as its side, which gives
    // its lengths a scale. The loop below still covers the whole image.
    const int32_t s = FInnerHeight / 3;
    // A widget less than 79 pixels high leaves no usable square, so the image stays black.
    if (s <= 0 || !FWork.Prepared()) return;
    SFltLight l;
    initFltLight(l);
    l.kind = FKind;
    l.power = trunc32(FIntensity * 100 + 0.5);
    l.color.all = 0xFFFFFFFFu;
    l.range = trunc32(FRange * 100 + 0.5);
    // The rendered image is placed at (2, 2), so 2 is taken off the widget coordinate before it
    // becomes a fraction of the square.
    l.posx = (FDistancePos.x - 2) / float(s);
    l.posy = (FDistancePos.y - 2) / float(s);
    l.posz = 0;
    // Converts from an angle counted from straight down to one counted from the x axis with y
    // downwards: pitch 0 gives 90 degrees and pitch 90 gives 0.
    l.theta = float((90 - FPitch) * kPi / 180);
    l.phi = float(kPi / 2);
    l.wide = trunc32(FDiffuse + 0.5);
    const std::unique_ptr<TLight4> lamp = makeLight4(l, s, s);
    if (!lamp) return;
    for (int32_t y = 0; y < FWork.Height(); ++y) {
        TColor32* row = FWork.GetScanLine(y);
        for (int32_t x = 0; x < FWork.Width(); ++x) {
            int32_t r = 0, g = 0, b = 0;
            lamp->CalcPixel(r, g, b, float(x), float(y));
            TColor32& d = row[x];
            // The sum is limited before the cast, so a term of 600, halved to 300, ends at 255
            // instead of wrapping round.
            d.R = uint8_t(std::clamp(d.R + r / 2, 0, 255));
            d.G = uint8_t(std::clamp(d.G + g / 2, 0, 255));
            d.B = uint8_t(std::clamp(d.B + b / 2, 0, 255));
        }
    }
}

// Only stacks the layers; the beam comes from the last renderWork() and is not computed again
// here.
void TLightControl::redraw() {
    if (width() <= 0 || height() <= 0) return;
    FImage.SetSize(std::max(width(), 4), std::max(height(), 4));
    FImage.Clear();
    FImage.BlendImage(2, 2, FWork.Width(), FWork.Height(), FWork, 0, 0, lerpChannel, blendKeep);
    const int32_t w = width();
    // The horizontal line marks distance 0, and the vertical one is the path along which the light
    // moves.
    FImage.FillRectangle(TRect{10, FInnerTop + FInnerHeight, w - 10, FInnerTop + FInnerHeight + 1},
                         clBtnShadow32, blendReplace, blendReplace);
    FImage.FillRectangle(TRect{w / 2, FInnerTop, w / 2 + 1, FInnerTop + FInnerHeight}, clBtnShadow32,
                         blendReplace, blendReplace);
    // Drawn before the handles, so that here, unlike in the thumbnail, a handle near the edge lies
    // over the frame.
    twoColourFrame(FImage);
    const int32_t cx = trunc32(FDistancePos.x), cy = trunc32(FDistancePos.y);
    FImage.DrawCircle(TPoint{cx - 32, cy - 32}, 65, 1, handleColour(), lerpChannel, lerpChannel);
    if (FKind != lkPoint) {
        FImage.DrawCircle(TPoint{cx - 24, cy - 24}, 49, 1, handleColour(), lerpChannel, lerpChannel);
        FImage.DrawLine(FDistancePos, FDiffusePos0, handleColour(), lerpChannel, lerpChannel);
        FImage.DrawLine(FDistancePos, FDiffusePos1, handleColour(), lerpChannel, lerpChannel);
        smallDisc(FImage, FPitchPos);
        smallDisc(FImage, FDiffusePos0);
        smallDisc(FImage, FDiffusePos1);
    }
    centreDiscs(FImage, cx, cy);
    repaint();
}

void TLightControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TLightControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FWork.SetSize(std::max(width() - 4, 1), std::max(height() - 4, 1));
    // The margin of 38 above and below leaves room for the outer ring and its discs at both ends
    // of the path. Both values must be set before calcPoints(), which reads them.
    FInnerTop = 38;
    FInnerHeight = height() - 76;
    calcPoints();
    renderWork();
    redraw();
}

void TLightControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (FKind == lkPoint) {
        FDragPart = lcpDistance;
    } else {
        const float dx = p.x() - FDistancePos.x, dy = p.y() - FDistancePos.y;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Each ring catches presses within 4 pixels of it. At exactly 28 both would match and
        // pitch wins, being tested first. A press between the centre and the inner ring, or
        // outside the outer one, moves the light.
        FDragPart = r <= 4                   ? lcpDistance
                    : std::fabs(r - 24) <= 4 ? lcpPitch
                    : std::fabs(r - 32) <= 4 ? lcpDiffuse
                                             : lcpDistance;
    }
    FLastPos = p;
    moveTo(p);
}

void TLightControl::mouseMoveEvent(QMouseEvent* e) {
    if (FDragPart != lcpNull) moveTo(e->position().toPoint());
}

void TLightControl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FDragPart = lcpNull;
}

void TLightControl::moveTo(QPoint p) {
    // The angle counts with y upwards, so a pointer to the right gives 0 and one straight below
    // gives -90.
    const double a = std::atan2(-(p.y() - FDistancePos.y), p.x() - FDistancePos.x) * 180 / kPi;
    switch (FDragPart) {
    case lcpDistance:
        // Protects the division when the widget is too low to have an inner area.
        if (FInnerHeight > 0)
            SetDistance(
                std::clamp(float(FInnerHeight - (p.y() - FInnerTop)) / float(FInnerHeight), 0.0f, 1.0f));
        break;
    case lcpPitch: {
        // Shifts the angle so that straight down is 0 and right is 90, as calcPoints() places the
        // handle.
        double pitch = a + 90;
        if (pitch < -180) pitch += 360;
        SetPitch(float(std::clamp(pitch, 0.0, 90.0)));
        break;
    }
    case lcpDiffuse:
        // The pitch direction is FPitch - 90 in terms of a, and adding 270 is the same turn as
        // taking off 90. With pitch 30 and a = -30 the sum is 330, wrapped to -30, which gives a
        // spread of 60.
        SetDiffuse(float(std::clamp(std::fabs(wrapDegrees(FPitch - a + 270)) * 2, 3.0, 180.0)));
        break;
    case lcpNull:
        break;
    }
    FLastPos = p;
}
