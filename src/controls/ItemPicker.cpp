/*
 * Draws and runs small picker controls: a framed icon area, optionally with a drop arrow that
 * opens a menu. Mouse, enable, group and popup state is turned into colours first, then the icon
 * is drawn into FWork, then FWork is laid with background, arrow and frame into FImage, which
 * paintEvent merely copies. A left press may change the down state and then open a menu through
 * DropDown; PopupClosed afterwards brings the hover back in line with the pointer. The derived
 * pickers replace the colour, icon and menu steps to show a glyph, a picture, a sub paint mode or
 * a blend mode name. A separate function plots a fall-off curve with smoothed edges.
 */
#include "controls/ItemPicker.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"
#include "controls/Hover.h"
#include "controls/MenuExec.h"
#include "document/Layer.h"
#include "image/TrueCnvs.h"
#include "tools/mode.h"

namespace {

// Turns a corner and a size into the half-open rectangle used here, so a width of 0 gives a
// rectangle that contains no point.
TRect boundsRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return TRect{x, y, x + w, y + h};
}

// The right and bottom edges are outside, so adjoining icon and drop areas never both claim a
// pixel.
bool inRect(const TRect& r, int32_t x, int32_t y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The pickers among a parent's direct children (the pickers carry no meta
// object of their own, so the cast must be a C++ one).
std::vector<TItemPicker*> siblingPickers(QWidget* parent) {
    std::vector<TItemPicker*> out;
    if (parent)
        for (QObject* o : parent->children())
            if (auto* p = dynamic_cast<TItemPicker*>(o)) out.push_back(p);
    return out;
}

// The screen rectangle of a control's client area.
TRect screenClientRect(const QWidget& w) {
    const QPoint tl = w.mapToGlobal(QPoint(0, 0));
    return TRect{tl.x(), tl.y(), tl.x() + w.width(), tl.y() + w.height()};
}

} // namespace

// ---- TItemPicker ----

TItemPicker::TItemPicker(QWidget* parent)
    : QWidget(parent), FImage(clBtnFace32), FWork(clBtnFace32), FEdgeColor(clGrayText32),
      FIconGlyph(clWindowText32), FIconBack(clBtnFace32), FDropGlyph(clWindowText32), FDropBack(clBtnFace32) {
    // Without tracking, moves would arrive only while a button is held, and the hover could not
    // pass between icon and arrow.
    setMouseTracking(true);
    // Qt then skips erasing the background before a paint, which relies on paintEvent covering the
    // widget with FImage.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FImage.SetSize(std::max(width(), 1), std::max(height(), 1));
    // While this constructor runs, calls reach only TItemPicker's own drawing, which is why the
    // derived constructors refresh once more.
    setPickerType(ipIcon);
}

TItemPicker::~TItemPicker() = default;

// Lays out the areas for the current size and sizes FWork to the icon area. At 60 x 22 with an
// arrow and no margin, the icon spans x 1 to 52 and the arrow area 52 to 59, right edges excluded.
// Colours are not recomputed here, and FMargin must already be set because the layout depends on
// it.
void TItemPicker::setPickerType(TItemPickerType t) {
    FType = t;
    const int32_t W = width(), H = height();
    int32_t w = W - 2, h = H - 2;
    if (t == ipIcon) {
        // An empty drop area: GetAreaType can then never answer ippDrop for a plain icon.
        FDropRect = boundsRect(W - 1, 1, 0, H - 2);
    } else {
        FDropRect = boundsRect(W - 8, 1, 7, H - 2);
        // With a margin, ipIconDrop gives up one more column, which leaves a gap between icon and
        // arrow.
        w = (t == ipIconDrop && FMargin) ? W - 10 : W - 9;
    }
    FIconRect = boundsRect(1, 1, std::max(w, 1), std::max(h, 1));
    // The margin moves both areas in by one pixel on each side, so FWork loses two in each
    // direction. In the 60 x 22 case with ipDrop, the icon becomes x 2 to 51 and FWork 49 x 18.
    if (FMargin) {
        w -= 2;
        h -= 2;
        FDropRect = TRect{FDropRect.x0 - 1, FDropRect.y0 + 1, FDropRect.x1 - 1, FDropRect.y1 - 1};
        FIconRect = TRect{FIconRect.x0 + 1, FIconRect.y0 + 1, FIconRect.x1 - 1, FIconRect.y1 - 1};
    }
    FWork.SetSize(w, h);
    DrawIcon();
    DrawImages();
}

// The siblings' fields are written directly rather than through this setter, so the change does
// not travel round the group again.
void TItemPicker::SetAllowAllUp(bool v) {
    if (v == FAllowAllUp) return;
    FAllowAllUp = v;
    for (TItemPicker* s : siblingPickers(parentWidget()))
        if (s != this && s->FGroupIndex == FGroupIndex) s->FAllowAllUp = v;
}

void TItemPicker::SetGroupIndex(int32_t v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    // Joining a group starts raised; this also fires OnDown, even if the picker was already up.
    if (v != 0) SetDown(false);
}

// Presses or raises the picker and raises its group siblings. OnDown fires even when the state
// stays the same, but siblings raised here change without their own OnDown.
void TItemPicker::SetDown(bool v) {
    // Stops re-entry: a SetDown made on this picker from its OnDown handler is ignored.
    if (FUpdateDown) return;
    FUpdateDown = true;
    if (v != FDown) {
        // A picker outside a group (index 0) cannot stay down, whatever was asked.
        FDown = FGroupIndex != 0 ? v : false;
        if (FDown && FGroupIndex != 0)
            for (TItemPicker* s : siblingPickers(parentWidget()))
                if (s != this && s->FGroupIndex == FGroupIndex && s->FDown) {
                    s->FDown = false;
                    s->Refresh();
                }
        Refresh();
    }
    if (OnDown) OnDown(*this);
    FUpdateDown = false;
}

void TItemPicker::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    updateMouseThrough();
    // The highlight is dropped here because the picker stops taking the mouse.
    if (v && FHover) {
        FHover = 0;
        Refresh();
    }
}

// A read-only picker turns the mouse away; a disabled one lets it through to
// its parent.
void TItemPicker::updateMouseThrough() {
    applyReadOnlyStyle(this, FReadOnly || !isEnabled());
}

// Takes widget coordinates. What lies inside the widget but in neither area, such as the frame or
// the margin, is ippInner and gives no hover.
TItemPickerPart TItemPicker::GetAreaType(int32_t x, int32_t y) const {
    if (inRect(FIconRect, x, y)) return ippIcon;
    if (inRect(FDropRect, x, y)) return ippDrop;
    if (x >= 0 && y >= 0 && x < width() && y < height()) return ippInner;
    return ippOuter;
}

// The order matters: DrawIcon fills its background with the colour chosen by UpdateColors, and
// DrawImages needs the finished FWork.
void TItemPicker::Refresh() {
    UpdateColors();
    DrawIcon();
    DrawImages();
}

// Colours are chosen in layers: down or open comes first, then disabled, then normal, and hover
// finally overrides the part it covers. A picker that is both down and disabled therefore keeps
// the pressed colours.
void TItemPicker::UpdateColors() {
    // A tool icon's frame takes the face colour, so it only stands out once the picker is hovered,
    // down or open.
    const TColor32 frame = FToolIcon ? clBtnFace32 : clGrayText32;
    if (FDown || FPopup) {
        FEdgeColor = clHighlight32;
        FIconGlyph = clWindowText32;
        FIconBack = clWindow32;
        FDropGlyph = clWindowText32;
        FDropBack = clWindow32;
    } else if (!isEnabled()) {
        FEdgeColor = frame;
        FIconGlyph = clGrayText32;
        FIconBack = clBtnFace32;
        FDropGlyph = clGrayText32;
        FDropBack = clBtnFace32;
    } else {
        FEdgeColor = frame;
        FIconGlyph = clWindowText32;
        FIconBack = clBtnFace32;
        FDropGlyph = clWindowText32;
        FDropBack = clBtnFace32;
    }
    if (!isEnabled()) return;
    const TColor32 hot = FToolIcon ? clGrayText32 : clHighlight32;
    if (FHover & pickerPart(ippIcon)) {
        FEdgeColor = hot;
        FIconGlyph = clHighlight32;
        FIconBack = clHighlightText32;
    }
    if (FHover & pickerPart(ippDrop)) {
        FEdgeColor = hot;
        FDropGlyph = clHighlight32;
        FDropBack = clHighlightText32;
    }
}

// Builds FImage from back to front: margin, icon background, arrow area, arrow, icon picture,
// frame. The frame comes last so that nothing covers it.
void TItemPicker::DrawImages() {
    FImage.Clear();
    const int32_t W = FImage.Width(), H = FImage.Height();
    TRect R = boundsRect(1, 1, W - 2, H - 2);
    if (FMargin) FImage.FillRectangle(R, clWindow32, blendReplace, blendReplace);
    FImage.FillRectangle(FIconRect, FIconBack, blendReplace, blendKeep);
    if (FType != ipIcon) {
        FImage.FillRectangle(FDropRect, FDropBack, blendReplace, blendKeep);
        // The arrow is three rows of 5, 3 and 1 pixels, placed from the right edge of the drop
        // area. With that edge at 59 and H 22 they are x 53 to 57 at y 10, 54 to 56 at y 11, and
        // 55 at y 12.
        const int32_t r = FDropRect.x1, y = H / 2 - 1;
        for (int32_t x = r - 6; x <= r - 2; ++x) FImage.SetPixel(x, y, FDropGlyph);
        for (int32_t x = r - 5; x <= r - 3; ++x) FImage.SetPixel(x, y + 1, FDropGlyph);
        FImage.SetPixel(r - 4, y + 2, FDropGlyph);
    }
    // Must match the top left corner of FIconRect, which the margin moves from 1 to 2.
    const int32_t at = FMargin ? 2 : 1;
    FImage.BlendImage(at, at, FWork.Width(), FWork.Height(), FWork, 0, 0, lerpChannel, blendKeep);
    // Grows the inner rectangle back to the whole image, so the frame runs along its outermost
    // pixels.
    R = TRect{R.x0 - 1, R.y0 - 1, R.x1 + 1, R.y1 + 1};
    if (FToolIcon)
        FImage.DrawRoundRectangle(R, 1, FEdgeColor, lerpChannel, blendKeep);
    else
        FImage.DrawRectangle(R, 1, FEdgeColor, blendReplace, blendReplace);
    update();
}

// The result becomes FPopup in mousePressEvent. True keeps the pressed look until PopupClosed is
// called; the overrides return false because their menu has already closed by then.
bool TItemPicker::DropDown(int32_t) {
    return FType != ipIcon;
}

// The derived pickers call this to set the background colour, then clear FWork again and draw
// their own picture, so nothing painted by OnOwnerDraw remains in them.
void TItemPicker::DrawIcon() {
    FWork.setColor(FIconBack);
    // Without an owner the icon is its background alone, never a stale picture.
    if (OnOwnerDraw)
        OnOwnerDraw(*this, FWork);
    else
        FWork.Clear();
}

// The pointer may have moved while the menu was open, so hover is worked out again from its
// present place. FPopup is cleared first, or the refresh would still pick the pressed colours.
void TItemPicker::PopupClosed() {
    FPopup = false;
    const QPoint c = mapFromGlobal(QCursor::pos());
    if (rect().contains(c))
        mouseEnterAt(c.x(), c.y());
    else
        mouseLeave();
}

void TItemPicker::click() {
    // Consumes the pending press, so the button release that follows does not fire OnClick a
    // second time.
    FClickPending = false;
    if (OnClick) OnClick(*this);
}

void TItemPicker::mouseEnterAt(int32_t x, int32_t y) {
    // The capture test is skipped, so hover keeps following the pointer while a button is held on
    // the picker.
    if (!hoverEnter(this, false) || FReadOnly) return;
    const TItemPickerPart part = GetAreaType(x, y);
    if (part == ippOuter || part == ippInner)
        FHover = 0;
    else if (FType == ipDrop)
        FHover = pickerPart(ippIcon) | pickerPart(ippDrop);
    else
        FHover = pickerPart(part);
    Refresh();
}

void TItemPicker::mouseLeave() {
    FHover = 0;
    Refresh();
}

void TItemPicker::paintEvent(QPaintEvent*) {
    if (!isVisible() || !FImage.Prepared()) return;
    QPainter painter(this);
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

// FImage gets its new size before the layout is redone, because setPickerType draws into it at
// once.
void TItemPicker::resizeEvent(QResizeEvent*) {
    const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
    if (w != FImage.Width() || h != FImage.Height()) {
        FImage.SetSize(w, h);
        setPickerType(FType);
    }
}

void TItemPicker::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        updateMouseThrough();
        // Cleared before the refresh, so that no highlight is left over when the picker is enabled
        // again.
        if (!isEnabled()) FHover = 0;
        Refresh();
    }
}

void TItemPicker::enterEvent(QEnterEvent* e) {
    if (QWidget::mouseGrabber()) return;
    const QPoint p = e->position().toPoint();
    mouseEnterAt(p.x(), p.y());
}

void TItemPicker::leaveEvent(QEvent*) {
    // A leave during a mouse grab is ignored, and one without hover would only redraw the same
    // picture.
    if (QWidget::mouseGrabber() || FHover == 0) return;
    mouseLeave();
}

void TItemPicker::mouseMoveEvent(QMouseEvent* e) {
    if (!isUsableControl(this)) return;
    const QPoint p = e->position().toPoint();
    mouseEnterAt(p.x(), p.y());
}

void TItemPicker::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return;
    // Set before DropDown runs, since an override that calls click() clears it again.
    FClickPending = true;
    QPointer<TItemPicker> alive(this);
    // With FAllowAllUp a press toggles the picker; otherwise it can only go down, and pressing a
    // sibling is what raises it.
    if (FGroupIndex != 0) SetDown(FAllowAllUp ? !GetDown() : true);
    if (!alive) return;
    const QPoint p = e->position().toPoint();
    const TItemPickerPart part = GetAreaType(p.x(), p.y());
    // For ipIconDrop only the arrow opens the menu and the icon remains a button; for ipDrop both
    // areas open it.
    if (part == ippDrop || (part == ippIcon && FType == ipDrop)) {
        FPopup = DropDown(GetDropIndex());
        if (alive) Refresh();
    }
}

// A click needs a left press that began on this picker and a release inside it; dragging out
// before the release cancels it.
void TItemPicker::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FClickPending) return;
    FClickPending = false;
    if (isUsableControl(this) && rect().contains(e->position().toPoint()) && OnClick) OnClick(*this);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so no click
// becomes pending and the second release fires no further OnClick.
void TItemPicker::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && isUsableControl(this) && OnDblClick) OnDblClick(*this);
}

// Shows the menu at the picker's lower left corner and returns once it has closed. popupFlag is
// the caller's own FPopup, raised for the time the menu is open and cleared by PopupClosed. The
// answer is false on every path, so the press handler does not mark the picker as open again.
bool dropPickerMenu(TItemPicker& picker, QMenu* menu, bool& popupFlag) {
    if (picker.PickerType() == ipIcon || !menu) return false;
    popupFlag = true;
    // The picker can be destroyed while the menu is up, so PopupClosed is called only if it still
    // exists.
    QPointer<TItemPicker> alive(&picker);
    execPopupMenu(*menu, picker.mapToGlobal(QPoint(0, picker.height())), screenClientRect(picker));
    if (alive) picker.PopupClosed();
    return false;
}

// ---- TQsGlyphButton ----

TQsGlyphButton::TQsGlyphButton(QWidget* parent) : TItemPicker(parent) {
    // The base constructor has already drawn without this flag, so the picture has to be made
    // again.
    FToolIcon = true;
    Refresh();
}

void TQsGlyphButton::setGlyphType(TQsGlyphType t) {
    if (t == FGlyphType) return;
    FGlyphType = t;
    Refresh();
}

// Picks the glyph for the state before DrawIcon needs it. The pointer is borrowed from the glyph
// manager and renewed at each refresh; without a manager it is null and only the background is
// drawn.
void TQsGlyphButton::UpdateColors() {
    const TGlyphState state =
        !isEnabled() ? gsDisabled : ((FHover & pickerPart(ippIcon)) ? gsActive : gsNone);
    const TQsGlyphManager* gm = GlobalGlyphManager();
    FGlyphImage = gm ? &gm->GetGlyphs(FGlyphType, state) : nullptr;
    TItemPicker::UpdateColors();
}

bool TQsGlyphButton::DropDown(int32_t) {
    if (FType == ipIcon || !PopupMenu) return false;
    // OnClick runs before the menu opens, and the later button release does not repeat it.
    click();
    return dropPickerMenu(*this, PopupMenu, FPopup);
}

void TQsGlyphButton::DrawIcon() {
    TItemPicker::DrawIcon();
    FWork.Clear();
    if (!FGlyphImage || !FGlyphImage->Prepared()) return;
    // Centres the glyph: 16 pixels in a 22 pixel wide FWork start at x 3.
    FWork.BlendImage((FWork.Width() - FGlyphImage->Width()) / 2, (FWork.Height() - FGlyphImage->Height()) / 2,
                     FGlyphImage->Width(), FGlyphImage->Height(), *FGlyphImage, 0, 0, lerpChannel, blendKeep);
}

// ---- TQsImageButton ----

TQsImageButton::TQsImageButton(QWidget* parent) : TItemPicker(parent) {
    FToolIcon = true;
    Refresh();
}

// Leaves a 1 x 1 bitmap instead of none, so that deriveTints still has a source pixel to read.
void TQsImageButton::clearImage() {
    FImageNormal.SetSize(1, 1);
    FImageNormal.setColor(clNone32);
    FImageNormal.Clear();
}

void TQsImageButton::SetImage(const QImage& png) {
    // A null picture and a bitmap that cannot be sized both end in the 1 x 1 placeholder.
    if (png.isNull() || !FImageNormal.SetSize(png.width(), png.height())) {
        clearImage();
    } else {
        // Every pixel takes the picture's own alpha: opaque for a picture
        // without transparency, none or full for a palette one. Copied as
        // is, such a picture would keep whatever alpha the bitmap held
        // before (a fresh bitmap's is clear) and show nothing.
        copyPngRect(FImageNormal, 0, 0, png.width(), png.height(), 0, 0,
                    png.convertToFormat(QImage::Format_ARGB32));
    }
    deriveTints();
}

void TQsImageButton::SetImage(const TMTC& img) {
    const int32_t w = img.m_dwWidth, h = img.m_dwHeight;
    // The order of the tests matters: SetSize is reached only with an enabled image and positive
    // dimensions.
    if (!img.isEnable() || w <= 0 || h <= 0 || !FImageNormal.SetSize(w, h)) {
        clearImage();
    } else {
        // Both keep b, g, r, a in this order; the engine's rows go through its
        // row table.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(FImageNormal.Seek(0, y), img.pixelAt(0, y), size_t(w) * 4);
    }
    deriveTints();
}

// Makes the hover and disabled pictures from the normal one, using the source only as a mask, and
// then refreshes. Both SetImage versions end here, so the three pictures stay in step.
void TQsImageButton::deriveTints() {
    if (!FImageNormal.Prepared()) clearImage();
    const int32_t w = FImageNormal.Width(), h = FImageNormal.Height();
    // A tint that cannot be had leaves its state without a picture rather
    // than writing into nothing.
    const bool active = FImageActive.SetSize(w, h), disabled = FImageDisabled.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 s = *FImageNormal.Seek(x, y);
            // Dark opaque pixels take the tint, light or clear ones vanish.
            const float ink = 255.0f - (float(s.B) + float(s.G) + float(s.R)) / 3.0f;
            // Darkness scaled by the pixel's own alpha. Opaque black gives 255 and white 0; a grey
            // of 128 with alpha 128 gives 127 * 128 / 255, cut to 63.
            const uint8_t a = uint8_t(std::trunc(ink * float(s.A) / 255.0f));
            if (active)
                *FImageActive.Seek(x, y) = color32(clHighlight32.B, clHighlight32.G, clHighlight32.R, a);
            if (disabled)
                *FImageDisabled.Seek(x, y) = color32(clGrayText32.B, clGrayText32.G, clGrayText32.R, a);
        }
    Refresh();
}

// Points at one of the button's own three bitmaps. If a tint could not be allocated, DrawIcon
// finds it unprepared and leaves the plain background.
void TQsImageButton::UpdateColors() {
    FIconImage =
        !isEnabled() ? &FImageDisabled : ((FHover & pickerPart(ippIcon)) ? &FImageActive : &FImageNormal);
    TItemPicker::UpdateColors();
}

bool TQsImageButton::DropDown(int32_t) {
    if (FType == ipIcon || !PopupMenu) return false;
    // As in the glyph button, OnClick comes before the menu and uses up the pending press.
    click();
    return dropPickerMenu(*this, PopupMenu, FPopup);
}

void TQsImageButton::DrawIcon() {
    TItemPicker::DrawIcon();
    FWork.Clear();
    if (!FIconImage || !FIconImage->Prepared()) return;
    FWork.BlendImage((FWork.Width() - FIconImage->Width()) / 2, (FWork.Height() - FIconImage->Height()) / 2,
                     FIconImage->Width(), FIconImage->Height(), *FIconImage, 0, 0, lerpChannel, blendKeep);
}

// ---- the fall-off curve ----

bool drawAirMapCurve(TMemoryGraphic& graphic, const TRect& r, uint32_t airMap, TColor32 colour, float flat,
                     float add) {
    // Each pixel is sampled on a 4 x 4 grid: the curve is evaluated once for every quarter column,
    // and the share of filled samples becomes the pixel's coverage.
    const int32_t W = r.x1 - r.x0, H = r.y1 - r.y0;
    if (W <= 0 || H <= 0 || !graphic.Prepared()) return false;
    // The pixels are written directly through Seek without clipping, so a rectangle reaching
    // outside the bitmap is refused and nothing is drawn.
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > graphic.Width() || r.y1 > graphic.Height()) return false;
    const TAirMapCurve curve = airMapCurve(airMap);
    // Filled sub-rows of every sub-column.
    std::vector<int32_t> filled(size_t(W) * 4);
    for (int32_t c = 0; c < 4 * W; ++c) {
        // Mirrors the right half onto the left. With W 10 there are 40 sub-columns: 0 and 39 give
        // x 1 at the edges, 19 and 20 both give x 0.05 beside the centre.
        const int32_t cc = c < 2 * W ? c : 4 * W - 1 - c;
        float x = 1.0f - float(cc) / float(2 * W);
        if (x < 0) x = 0;
        const float s = evalShapingCurve(curve, x, flat, add);
        // Rounds the height to whole sub-rows; a strength of 0.5 with H 10 fills 20 of 40.
        filled[size_t(c)] = int32_t(std::trunc(s * float(4 * H) + 0.5f));
    }
    // The profile stands on the rectangle's bottom row as seen on screen (our
    // bitmaps are top-down), so the full strength at the centre is the peak.
    for (int32_t py = 0; py < H; ++py)
        for (int32_t px = 0; px < W; ++px) {
            const int32_t fromBottom = H - 1 - py;
            int32_t n = 0;
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t f = filled[size_t(4 * px + i)];
                // Counts how many of this pixel's four sub-rows lie below the curve. With 22
                // filled and the pixel 5 rows above the bottom, 22 - 20 leaves 2.
                n += std::clamp(f - 4 * fromBottom, 0, 4);
            }
            TColor32& p = *graphic.Seek(r.x0 + px, r.y0 + py);
            if (n > 0) {
                // 16 samples are full coverage; 2 in each of the four sub-columns make 8, an even
                // mix.
                const float cov = float(n) / 16.0f;
                // The difference is taken as a signed int, so a channel can fall as well as rise.
                // Going from 255 to 0 at half coverage adds -127 and gives 128.
                p.B = uint8_t(p.B + int32_t(std::trunc(float(colour.B - p.B) * cov)));
                p.G = uint8_t(p.G + int32_t(std::trunc(float(colour.G - p.G) * cov)));
                p.R = uint8_t(p.R + int32_t(std::trunc(float(colour.R - p.R) * cov)));
            }
            // Pixels the curve does not touch become opaque too; only their colour is kept.
            p.A = 255;
        }
    return true;
}

// ---- TSubPaintDropDown ----

TSubPaintDropDown::TSubPaintDropDown(QWidget* parent) : TItemPicker(parent) {
    // Set before setPickerType, which reads it for the layout.
    FMargin = true;
    setPickerType(ipDrop);
    Refresh();
}

// Setting the present mode again does nothing. The new picture is ready before OnChange fires, and
// the colours need no update because they do not depend on the mode.
void TSubPaintDropDown::setSubPaintMode(uint8_t v) {
    if (v == FSubPaintMode) return;
    FSubPaintMode = v;
    DrawIcon();
    DrawImages();
    if (OnChange) OnChange(*this);
}

void TSubPaintDropDown::UpdateColors() {
    // Testing the icon bit is enough, since an ipDrop picker sets both hover bits together.
    FGlyphState = !isEnabled() ? gsDisabled : ((FHover & pickerPart(ippIcon)) ? gsActive : gsNone);
    TItemPicker::UpdateColors();
}

bool TSubPaintDropDown::DropDown(int32_t index) {
    if (!parentWidget()) return false;
    QMenu menu(this);
    for (int32_t m = 0; m < SUB_PAINT_MODE_COUNT; ++m) {
        if (m == spmDrawLine || m == spmDrawRectangle) menu.addSeparator();
        QAction* a = menu.addAction(QString::fromStdString(subPaintModeName(uint8_t(m))));
        // The command number carries the mode; taking the base off again after the menu closes
        // gives the mode back.
        a->setData(PICKER_MENU_COMMAND_BASE + m);
        a->setCheckable(true);
        a->setChecked(m == index);
    }
    QPointer<TSubPaintDropDown> alive(this);
    // Refreshed with the flag set, so the picker looks pressed while its menu is open.
    FPopup = true;
    Refresh();
    QAction* chosen = execPopupMenu(menu, mapToGlobal(QPoint(0, height())), screenClientRect(*this));
    // Closing the menu without a choice gives -1, which the range test below turns away.
    const int32_t cmd = chosen ? chosen->data().toInt() - PICKER_MENU_COMMAND_BASE : -1;
    if (!alive) return false;
    PopupClosed();
    if (cmd >= 0 && cmd < SUB_PAINT_MODE_COUNT && cmd != FSubPaintMode) setSubPaintMode(uint8_t(cmd));
    return false;
}

void TSubPaintDropDown::DrawIcon() {
    TItemPicker::DrawIcon();
    FWork.Clear();
    const TQsGlyphManager* gm = GlobalGlyphManager();
    // A mode outside the known range shows an empty background instead of reading some other
    // glyph.
    if (!gm || FSubPaintMode >= SUB_PAINT_MODE_COUNT) return;
    // The glyph number is the mode added to ogDrawLocus, so the glyphs must stay in the same order
    // as the modes.
    const TMemoryGraphic& g = gm->GetGlyphs(ogDrawLocus + FSubPaintMode, FGlyphState);
    if (!g.Prepared()) return;
    FWork.BlendImage((FWork.Width() - g.Width()) / 2, (FWork.Height() - g.Height()) / 2, g.Width(),
                     g.Height(), g, 0, 0, lerpChannel, blendKeep);
}

// ---- TBlendModeDropDown ----

TBlendModeDropDown::TBlendModeDropDown(QWidget* parent) : TItemPicker(parent), FLayerType(ltRaster) {
    // The name has to be there before the refresh, because DrawIcon paints it as the icon.
    GetBlendModeName(FBlendMode, FBlendModeName);
    setPickerType(ipDrop);
    Refresh();
}

// OnChange fires before the picker is redrawn; the handler already finds the new mode and name in
// place.
void TBlendModeDropDown::setBlendMode(TBlendMode v) {
    if (v == FBlendMode) return;
    FBlendMode = v;
    GetBlendModeName(v, FBlendModeName);
    if (OnChange) OnChange(*this);
    DrawIcon();
    DrawImages();
}

bool TBlendModeDropDown::DropDown(int32_t index) {
    if (!parentWidget()) return false;
    QMenu menu(this);
    const bool layerSet = FLayerType == ltSetBegin || FLayerType == ltSetEnd;
    // Only the begin and end layers of a set are offered bmPassThrough; for others the list starts
    // at bmStandard.
    for (int32_t m = layerSet ? bmPassThrough : bmStandard; m < BLEND_MODE_COUNT; ++m) {
        if (m == bmLighten || m == bmDarken || m == bmOverlay || m == bmDifference || m == bmHue)
            menu.addSeparator();
        std::string name;
        GetBlendModeName(uint32_t(m), name);
        QAction* a = menu.addAction(QString::fromStdString(name));
        a->setData(PICKER_MENU_COMMAND_BASE + m);
        a->setCheckable(true);
        a->setChecked(m == index);
    }
    QPointer<TBlendModeDropDown> alive(this);
    FPopup = true;
    Refresh();
    // Reports the mode under the pointer while the menu is still open; FBlendMode itself does not
    // change until a choice is made.
    QObject::connect(&menu, &QMenu::hovered, this, [this](QAction* a) {
        if (OnMenuHover) OnMenuHover(*this, a->data().toInt() - PICKER_MENU_COMMAND_BASE);
    });
    if (OnMenuLoopStart) OnMenuLoopStart(*this);
    QAction* chosen = execPopupMenu(menu, mapToGlobal(QPoint(0, height())), screenClientRect(*this));
    const int32_t cmd = chosen ? chosen->data().toInt() - PICKER_MENU_COMMAND_BASE : -1;
    if (!alive) return false;
    // Comes before the final OnChange, so a handler has left the menu state by the time the result
    // is announced.
    if (OnMenuLoopEnd) OnMenuLoopEnd(*this);
    PopupClosed();
    // Every use of the menu ends with one change notice, chosen or not.
    if (cmd < 0 || cmd >= BLEND_MODE_COUNT || cmd == FBlendMode) {
        // setBlendMode stays silent for an unchanged mode, so the notice is fired here in that
        // case.
        if (OnChange) OnChange(*this);
    } else {
        setBlendMode(TBlendMode(cmd));
    }
    return false;
}

void TBlendModeDropDown::DrawIcon() {
    TItemPicker::DrawIcon();
    FWork.Clear();
    // Keeps 4 pixels free on both sides: in an FWork 49 wide the name runs from x 4 to 45. At a
    // width of 8 or less no room is left and the text is skipped.
    TRect r = boundsRect(4, 0, FWork.Width() - 8, FWork.Height());
    if (r.x1 <= r.x0) return;
    // A name that is too long ends in an ellipsis, and DT_NOPREFIX shows an ampersand as it is
    // instead of underlining the next letter.
    FWork.DrawText(QString::fromStdString(FBlendModeName), r, font(), FIconGlyph,
                   DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
}
