/*
 * Keeps a pre-drawn picture of the view dial and turns mouse input on it into scale, rotation and
 * mirror requests. DrawPart renders the parts into FImage, and PaintTo blends that face and adds
 * the two knobs at their current places, so turning or zooming needs no new face. A press fixes
 * FDragPart, moveTo converts the pointer through the geometry in G, and the setters store the
 * value, renew the mask, call OnChange and ask for a repaint. The icon pictures are shared by all
 * dials and must exist before layout measures them; layout clears the face, so DrawImages has to
 * follow it.
 */
#include "controls/GrabberCtrl.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

#include <array>

#include "controls/Hint.h"
#include "controls/Hover.h"
#include "platform/uiText.h"
#include "settings/appPrf.h"

// ---------------------------------------------------------------------------
// Icon pictures

namespace {

constexpr int32_t kIconSide = 16;
// DrawPart uses a part's offset from gcZoomCancel as the icon number, so the first three entries
// must keep the order of those parts. The pressed mirror picture has no part of its own and
// therefore comes last.
enum { iconZoomCancel, iconActualPixel, iconFlip, iconFlipPress, kIconKinds };
// The normal pictures fill slots 0 to 3 and the active ones 4 to 7; the active mirror icon, kind
// 2, is in slot 6.
std::array<std::unique_ptr<TMemoryGraphic>, 2 * kIconKinds> gIcons;

// Our own small line drawings, anti-aliased, on a clear ground.
QImage drawIcon(int32_t kind, const QColor& ink) {
    // Painted premultiplied, which suits QPainter, and converted to straight alpha on return
    // because toGraphic copies the bytes unchanged.
    QImage img(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.6);
    p.setPen(pen);
    switch (kind) {
    case iconZoomCancel: {
        // A lens with "1" in it: back to one screen pixel per document pixel.
        p.drawEllipse(QRectF(1.5, 1.5, 10, 10));
        p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9.5));
        p.drawLine(QPointF(5, 5), QPointF(6.5, 4));
        break;
    }
    case iconActualPixel: {
        // A page with four corners pushed out to the window's edges.
        p.drawRect(QRectF(4.5, 4.5, 7, 7));
        const QPointF corners[4][3] = {{{1, 4}, {1, 1}, {4, 1}},
                                       {{12, 1}, {15, 1}, {15, 4}},
                                       {{15, 12}, {15, 15}, {12, 15}},
                                       {{4, 15}, {1, 15}, {1, 12}}};
        for (const auto& c : corners) p.drawPolyline(c, 3);
        break;
    }
    case iconFlip:
    case iconFlipPress: {
        // Two arrow heads facing a mirror line; the filled one is the side
        // the view shows, so the pressed picture fills the other.
        QPainterPath left, right;
        left.moveTo(6.5, 3);
        left.lineTo(1.5, 8);
        left.lineTo(6.5, 13);
        left.closeSubpath();
        right.moveTo(9.5, 3);
        right.lineTo(14.5, 8);
        right.lineTo(9.5, 13);
        right.closeSubpath();
        p.drawPath(left);
        p.drawPath(right);
        p.fillPath(kind == iconFlip ? left : right, ink);
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.drawLine(QPointF(8, 0.5), QPointF(8, 15.5));
        break;
    }
    }
    // The painter has to finish before the image it draws on is converted.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

std::unique_ptr<TMemoryGraphic> toGraphic(const QImage& img) {
    auto g = std::make_unique<TMemoryGraphic>(img.width(), img.height(), clNone32);
    // Copied row by row, since the two images need not share a stride. The factor 4 requires a
    // 32-bit source image.
    for (int32_t y = 0; y < img.height(); ++y)
        std::memcpy(g->GetScanLine(y), img.constScanLine(y), size_t(img.width()) * 4);
    return g;
}

} // namespace

// The first slot serves as the loaded flag, so repeated calls cost nothing. The active ink is the
// highlight colour at the time of loading; picking up another one takes freeGrabberImages first
// and then a new load.
void loadGrabberImages() {
    if (gIcons[0]) return;
    const QColor normal(64, 64, 64),
        active = QColor::fromRgb(clHighlight32.R, clHighlight32.G, clHighlight32.B);
    for (int32_t k = 0; k < kIconKinds; ++k) {
        gIcons[size_t(k)] = toGraphic(drawIcon(k, normal));
        gIcons[size_t(kIconKinds + k)] = toGraphic(drawIcon(k, active));
    }
}

// Pointers handed out by grabberIcon dangle after this. Until the next load grabberIcon answers
// null, which layout and DrawPart both allow for.
void freeGrabberImages() {
    for (auto& i : gIcons) i.reset();
}

// Null for an index outside 0 to 3 and while nothing is loaded. The picture stays owned by gIcons.
const TMemoryGraphic* grabberIcon(int32_t index, bool active) {
    if (index < 0 || index >= kIconKinds) return nullptr;
    return gIcons[size_t(active ? kIconKinds + index : index)].get();
}

// ---------------------------------------------------------------------------
// The dial

TGrabberControl::TGrabberControl(QWidget* parent) : QWidget(parent), FImage(clNone32) {
    // Comes first because layout takes the icon size from these pictures.
    loadGrabberImages();
    // Without tracking, Qt sends moves only while a button is down, and parts would not light up
    // under a hovering pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    layout();
    DrawImages();
    // Remembered separately from parentWidget so that the filter can be taken off the old parent
    // after a change of parent.
    FWatchedParent = parent;
    if (parent) parent->installEventFilter(this);
}

// FWatchedParent is a QPointer, so it is null here if the watched widget has already been
// destroyed.
TGrabberControl::~TGrabberControl() {
    if (FWatchedParent) FWatchedParent->removeEventFilter(this);
}

// Derives the whole geometry from the picture sizes of the current size type, with 13 pixels per
// button when there is no appearance manager. It leaves FImage empty, so callers follow it with
// DrawImages.
void TGrabberControl::layout() {
    const TAppearanceManager* am = appearanceManager();
    const TMemoryGraphic* icon = grabberIcon(iconZoomCancel, false);
    const int32_t bw = am ? am->GetGrabberImage(0, FGrabberSizeType, gsNone).Width() : 13;
    const int32_t bh = am ? am->GetGrabberImage(0, FGrabberSizeType, gsNone).Height() : 13;
    const int32_t iw = icon ? icon->Width() : kIconSide, ih = icon ? icon->Height() : kIconSide;
    if (am) {
        const TMemoryGraphic& knob = am->GetGrabberImage(6, FGrabberSizeType, gsNone);
        G.FKnobSize = {knob.Width(), knob.Height()};
    } else {
        G.FKnobSize = {bw, bh};
    }
    G.Calc(bw, bh, iw, ih, grabberSizeFactor(FGrabberSizeType));
    FImage.setColor(clNone32);
    FImage.SetSize(1, 1);
    FImage.SetSize(G.FGrabberSize.x, G.FGrabberSize.y);
    FImage.Clear();
    // Puts the dial at the parent's origin; eventFilter centres it when the parent is next
    // resized.
    setGeometry(0, 0, G.FGrabberSize.x, G.FGrabberSize.y);
    updateMask();
}

// Also refuses values outside gsSmall to gsLarge, so the cast below yields only known sizes.
bool TGrabberControl::changeSize(int32_t sizeType) {
    if (sizeType == FGrabberSizeType || sizeType < gsSmall || sizeType > gsLarge) return false;
    FGrabberSizeType = TGrabberSize(sizeType);
    layout();
    DrawImages();
    return true;
}

// Draws the resting look of all parts; the knobs are absent because PaintTo adds them.
void TGrabberControl::DrawImages() {
    for (int32_t p = gcRotation; p <= gcButtonZoomOut; ++p) DrawPart(TGrabberControlPart(p), false);
    for (int32_t p = gcRoundRotation; p <= gcFlipHorizon; ++p) DrawPart(TGrabberControlPart(p), false);
}

// Redraws one part in place on the face and nothing on the screen, so a caller that changes a
// visible dial must call invalidate afterwards. For gcNone it does nothing, which lets
// SetActivePart pass it freely.
void TGrabberControl::DrawPart(TGrabberControlPart part, bool active) {
    const TAppearanceManager* am = appearanceManager();
    const TColor32 c1 = active ? clHighlightHalf32 : clGrayTextHalf32;
    const TColor32 c2 = active ? clHighlight32 : clBtnShadow32;
    const TColor32 c3 = active ? clHighlightText32 : clBtnFace32;
    const TGlyphState state = active ? gsActive : gsNone;
    switch (part) {
    case gcNone:
        return;
    case gcRotation:
    case gcRoundRotation: {
        const int32_t w = (am ? am->GetGrabberImage(0, FGrabberSizeType, gsNone).Width() : 13) + 2;
        // The ring is two pixels wider than a button picture. With the fallback of 13, w is 15, so
        // the box of the inner rim is inset by 16 pixels while the outer one stands 2 pixels
        // outside the circle.
        const sRect outer = grownRect(G.FCircleRect, 2), inner = grownRect(G.FCircleRect, -(w + 1));
        FImage.FillRectangle(outer, clBtnFaceClear32, blendKeep, blendReplace);
        FImage.DrawCircle(outer.p0(), outer.x1 - outer.x0, 1, clBtnFace32, blendReplace, lerpChannel);
        FImage.DrawCircle(inner.p0(), inner.x1 - inner.x0, 1, clBtnFace32, blendReplace, lerpChannel);
        FImage.DrawCircle(G.FCircleRect.p0(), G.FCircleRect.x1 - G.FCircleRect.x0, w, c1, blendReplace,
                          lerpChannel);
        break;
    }
    case gcScale:
    case gcRoundScale:
        FImage.FillRectangle(G.FBarRect, c1, blendReplace, blendReplace);
        FImage.DrawRectangle(grownRect(G.FBarRect, 2), 1, clBtnFace32, blendReplace, blendReplace);
        break;
    case gcButton000:
    case gcButton090:
    case gcButton180:
    case gcButton270:
    case gcButtonZoomIn:
    case gcButtonZoomOut: {
        // The button pictures come from the appearance manager alone; without it the buttons stay
        // undrawn.
        if (!am) break;
        // Entries 4 and 5 hold zoom out (minus) and zoom in (plus).
        const int32_t entry = part == gcButtonZoomIn ? 5 : part == gcButtonZoomOut ? 4 : part - gcButton000;
        const TMemoryGraphic& img = am->GetGrabberImage(entry, FGrabberSizeType, state);
        const sRect& r = G.FButtonRect[entry];
        FImage.BlendImage(r.x0, r.y0, img.Width(), img.Height(), img, 0, 0, blendReplace, blendReplace);
        break;
    }
    case gcZoomCancel:
    case gcActualPixel:
    case gcFlipHorizon: {
        const int32_t entry = part - gcZoomCancel;
        const sRect& ir = G.FIconRect[entry];
        // The frame's box is 2 pixels larger than the icon on each side and the fill 1 pixel: a 16
        // pixel icon gets a 20 pixel frame around an 18 pixel ground.
        const sRect r = grownRect(ir, 2);
        // The mirror icon stays lit while the view is mirrored.
        const bool lit = active || (part == gcFlipHorizon && FIsReverse);
        FImage.DrawRectangle(r, 1, lit ? clHighlight32 : c2, blendReplace, lerpChannel);
        FImage.FillRectangle(grownRect(r, -1), lit ? clHighlightText32 : c3, blendReplace, lerpChannel);
        int32_t kind = entry;
        bool activeSet = active;
        // In a mirrored view the icon changes from kind 2 to kind 3 and is taken from the active
        // set, slot 7, even when the pointer is elsewhere.
        if (part == gcFlipHorizon && FIsReverse) {
            kind = iconFlipPress;
            activeSet = true;
        }
        if (const TMemoryGraphic* icon = grabberIcon(kind, activeSet))
            FImage.BlendImage(ir.x0, ir.y0, icon->Width(), icon->Height(), *icon, 0, 0, lerpChannel,
                              blendReplace);
        break;
    }
    }
}

// The knob places are computed from FScale and FRotation at each call. Without an appearance
// manager only the face is drawn.
void TGrabberControl::PaintTo(QPainter& dc, int32_t x, int32_t y) const {
    FImage.Draw(dc, x, y, FImage.Width(), FImage.Height(), 0, 0, lerpChannel, blendKeep);
    const TAppearanceManager* am = appearanceManager();
    if (!am) return;
    const TMemoryGraphic& knob = am->GetGrabberImage(6, FGrabberSizeType, gsNone);
    const sPos a = G.AngleKnobPos(FRotation, FIsReverse), z = G.ZoomKnobPos(FScale);
    knob.Draw(dc, x + a.x, y + a.y, knob.Width(), knob.Height(), 0, 0, lerpChannel, blendKeep);
    knob.Draw(dc, x + z.x, y + z.y, knob.Width(), knob.Height(), 0, 0, lerpChannel, blendKeep);
}

TGrabberControlPart TGrabberControl::GetAreaType(int32_t x, int32_t y) const {
    return G.AreaType(x, y, FScale, FRotation, FIsReverse);
}

// The control's own paintEvent is empty, so the parent has to redraw the area for a change to
// become visible.
void TGrabberControl::invalidate() {
    if (QWidget* p = parentWidget()) p->update(geometry());
    update();
}

// Must run after each change of scale, rotation, mirroring, layout or parent, because the knob
// rectangles move with the values; with a stale mask the pointer would miss a knob.
void TGrabberControl::updateMask() {
    // The mouse reaches the control only over its parts: the buttons, the
    // icons and the two knobs, each as GetAreaType grows it.
    QRegion region;
    auto add = [&](const sRect& r) { region += QRect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0); };
    for (int i = 0; i < 6; ++i) add(G.FButtonRect[i]);
    for (const sRect& r : G.FIconRect) add(grownRect(r, 2));
    add(grownRect(G.ZoomKnobRect(FScale), 2));
    add(grownRect(G.AngleKnobRect(FRotation, FIsReverse), 2));
    // Over its own window (no document below) the dial keeps the whole face.
    if (isWindow())
        clearMask();
    else
        setMask(region);
}

// Stores the value as given, without limiting it. The field is set before OnChange runs, so a
// handler reads the new scale, and setting the same value again from there returns at once.
void TGrabberControl::setScale(float v) {
    if (v == FScale) return;
    FScale = v;
    updateMask();
    if (OnChange) OnChange(*this);
    invalidate();
}

void TGrabberControl::setRotation(float v) {
    // Normalised before the comparison, so that equivalent angles count as no change. NaN needs
    // its own test because it never compares equal and would otherwise be stored.
    v = normaliseRotation(v);
    if (std::isnan(v) || v == FRotation) return;
    FRotation = v;
    updateMask();
    if (OnChange) OnChange(*this);
    invalidate();
}

// Unlike the scale and rotation setters, this does not raise OnChange. A press on the mirror icon
// only notifies the owner, who then sets the new state here.
void TGrabberControl::setReverse(bool v) {
    if (v == FIsReverse) return;
    FIsReverse = v;
    // The mirror icon's look depends on FIsReverse, so the field has to be set first.
    DrawPart(gcFlipHorizon, FActivePart == gcFlipHorizon);
    updateMask();
    invalidate();
}

void TGrabberControl::SetActivePart(TGrabberControlPart part) {
    if (part == FActivePart) return;
    // The old part is redrawn before the new one because two parts can share pixels: gcScale and
    // gcRoundScale both draw the bar, and the reverse order would wipe out the fresh highlight.
    DrawPart(FActivePart, false);
    FActivePart = part;
    DrawPart(part, true);
    invalidate();
}

bool TGrabberControl::actPart(TGrabberControlPart part) {
    switch (part) {
    case gcButton000:
        setRotation(0);
        return true;
    case gcButton090:
        // Mirroring reverses the sense of the side buttons: gcButton090 sets 90 normally and -90
        // in a mirrored view. updateHint swaps the two texts to match.
        setRotation(FIsReverse ? -90 : 90);
        return true;
    case gcButton180:
        setRotation(-180);
        return true;
    case gcButton270:
        setRotation(FIsReverse ? 90 : -90);
        return true;
    case gcButtonZoomIn:
        setScale(grabberZoomIn(FScale));
        return true;
    case gcButtonZoomOut:
        setScale(grabberZoomOut(FScale));
        return true;
    case gcZoomCancel:
    case gcActualPixel:
    case gcFlipHorizon:
        // The owner reads DragPart and applies the icon's action.
        if (OnChange) OnChange(*this);
        return true;
    default:
        return false;
    }
}

void TGrabberControl::updateHint(int32_t x, int32_t y) {
    // The highlighted part takes precedence over the one under the pointer, so the hint holds
    // while a drag leads the pointer away from its knob.
    TGrabberControlPart part = FActivePart != gcNone ? FActivePart : GetAreaType(x, y);
    if (part == gcNone) {
        FHint.clear();
        setControlHint(this, QString());
        return;
    }
    if (part == FHintPart && !FHint.isEmpty()) return;
    // Holds the part before the swap below, as the early return above compares it with an
    // unswapped part.
    FHintPart = part;
    QToolTip::hideText();
    if (FIsReverse && part == gcButton090)
        part = gcButton270;
    else if (FIsReverse && part == gcButton270)
        part = gcButton090;
    TUiTextId id = txGrabberHintRotation;
    switch (part) {
    case gcRotation:
    case gcRoundRotation:
        id = txGrabberHintRotation;
        break;
    case gcScale:
    case gcRoundScale:
        id = txGrabberHintScale;
        break;
    case gcButton000:
        id = txGrabberHint000;
        break;
    case gcButton090:
        id = txGrabberHint090;
        break;
    case gcButton180:
        id = txGrabberHint180;
        break;
    case gcButton270:
        id = txGrabberHint270;
        break;
    case gcButtonZoomIn:
        id = txGrabberHintZoomIn;
        break;
    case gcButtonZoomOut:
        id = txGrabberHintZoomOut;
        break;
    case gcZoomCancel:
        id = txGrabberHintZoomCancel;
        break;
    case gcActualPixel:
        id = txGrabberHintActualPixel;
        break;
    case gcFlipHorizon:
        id = txGrabberHintFlip;
        break;
    case gcNone:
        break;
    }
    FHint = QString::fromUtf8(uiText(id));
    setControlHint(this, FHint);
}

// Drops the highlight once the pointer is over no part. A running drag prevents this, so callers
// ending a drag reset FDragPart first.
void TGrabberControl::hitTest(int32_t x, int32_t y) {
    if (GetAreaType(x, y) == gcNone && FDragPart == gcNone) SetActivePart(gcNone);
}

// During a knob drag the pointer sets the value, wherever it is; otherwise the move only changes
// the highlight.
void TGrabberControl::moveTo(int32_t x, int32_t y, Qt::KeyboardModifiers mods) {
    updateHint(x, y);
    // Shift snaps; the profile's switch turns that round.
    const bool snap = bool(mods & Qt::ShiftModifier) != appProfile().ForceDispParam;
    if (FDragPart == gcRoundScale) {
        setScale(G.ScaleAtBar(x, snap));
    } else if (FDragPart == gcRoundRotation) {
        // AngleAtPoint is not told about mirroring, so the pointer is reflected instead: on a dial
        // 200 pixels wide, x 50 becomes 150.
        const int32_t mx = FIsReverse ? width() - x : x;
        setRotation(G.AngleAtPoint(float(mx), float(y), snap));
    } else {
        SetActivePart(GetAreaType(x, y));
    }
}

void TGrabberControl::mousePressEvent(QMouseEvent* e) {
    const int32_t x = int32_t(e->position().x()), y = int32_t(e->position().y());
    // A press beside the parts is ignored, so Qt passes it on to the parent.
    if (GetAreaType(x, y) == gcNone && FDragPart == gcNone) {
        SetActivePart(gcNone);
        e->ignore();
        return;
    }
    // Other buttons, and presses on an unusable control, end here without effect; the event still
    // counts as accepted and does not reach the parent.
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return;
    FDragPart = GetAreaType(x, y);
    if (FDragPart == gcRoundScale || FDragPart == gcRoundRotation) {
        // Called before moveTo, so the owner learns of the drag before its first OnChange.
        if (OnGrabberEnter) OnGrabberEnter(*this);
        // The knob jumps to the pointer.
        moveTo(x, y, e->modifiers());
    } else {
        // Buttons and icons act on the press, not on the release. FDragPart is already set, as the
        // OnChange handler needs it to tell which icon was hit.
        actPart(FDragPart);
    }
    FLastPos = {x, y};
}

void TGrabberControl::mouseMoveEvent(QMouseEvent* e) {
    if (!isUsableControl(this)) return;
    moveTo(int32_t(e->position().x()), int32_t(e->position().y()), e->modifiers());
}

void TGrabberControl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The exit call comes before the reset, so its handler can still read DragPart.
    if ((FDragPart == gcRoundScale || FDragPart == gcRoundRotation) && OnGrabberExit) OnGrabberExit(*this);
    FDragPart = gcNone;
    hitTest(int32_t(e->position().x()), int32_t(e->position().y()));
}

void TGrabberControl::mouseDoubleClickEvent(QMouseEvent* e) {
    const int32_t x = int32_t(e->position().x()), y = int32_t(e->position().y());
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return;
    // Set only for the duration of actPart. A double click on a knob starts no drag, so the
    // release that follows raises no OnGrabberExit.
    FDragPart = GetAreaType(x, y);
    actPart(FDragPart);
    FDragPart = gcNone;
    hitTest(x, y);
}

void TGrabberControl::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange) {
        // Becoming a window or a child decides whether a mask is used at all.
        updateMask();
        if (FWatchedParent) FWatchedParent->removeEventFilter(this);
        FWatchedParent = parentWidget();
        if (FWatchedParent) FWatchedParent->installEventFilter(this);
    }
    QWidget::changeEvent(e);
}

// Centres a dial that is not hidden: in a parent 800 pixels wide, a dial of 200 moves to x 300.
// The event is only observed, and the parent still handles it.
bool TGrabberControl::eventFilter(QObject* watched, QEvent* e) {
    if (watched == FWatchedParent && e->type() == QEvent::Resize && !isHidden())
        move((FWatchedParent->width() - width()) / 2, (FWatchedParent->height() - height()) / 2);
    return QWidget::eventFilter(watched, e);
}

void TGrabberControl::leaveEvent(QEvent*) {
    // While a drag runs the highlight stays, even with the pointer outside.
    if (FDragPart == gcNone) SetActivePart(gcNone);
}

// The parent paints the dial, so it must redraw this area; repaint does so at once instead of
// waiting for the event loop.
void TGrabberControl::showEvent(QShowEvent*) {
    if (QWidget* p = parentWidget()) {
        p->update(geometry());
        p->repaint(geometry());
    }
}

// The dial's picture is in the parent's painting and disappears only when the parent redraws the
// area.
void TGrabberControl::hideEvent(QHideEvent*) {
    if (QWidget* p = parentWidget()) {
        p->update(geometry());
        p->repaint(geometry());
    }
}
