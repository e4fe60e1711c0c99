/*
 * Draws two pictures of a document into off-screen bitmaps, which the paint events merely copy to
 * the screen. The loupe is rendered when its owner calls DrawImages; resizing it or changing its
 * magnification or grid puts the empty face back until the next such call. The navigator keeps the
 * reduced document in FPreview and composes it with the outline and frame in FImage, so moving the
 * outline needs no new document picture. Its setters and mouse drags change the geometry in G,
 * then redraw and report through callbacks, or fire OnResize when the layout itself has moved.
 */
#include "controls/LoupeCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "controls/Appearance.h"
#include "controls/Hover.h"
#include "controls/ScreenImage.h"
#include "controls/cursors.h"
#include "image/drawPrims.h"

namespace {

// Drops the alpha byte, so 0xFF102030 becomes 0x00102030.
uint32_t rgbOf(TColor32 c) {
    return c.all & 0x00FFFFFFu;
}

} // namespace

// ---------------------------------------------------------------------------
// Loupe

TLoupeControl::TLoupeControl(QWidget* parent) : QWidget(parent), FImage(true) {
    // Qt need not erase the background first, because the paint event covers the control with the
    // finished picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLoupeControl::sizeImage(int32_t w, int32_t h) {
    // The picture is never smaller than 4 by 4, even if the control is. The insets of DrawImages
    // take 4 off each side length, so the smallest box is 0 wide, not negative.
    FImage.Resize(w < 5 ? 4 : w, h < 5 ? 4 : h);
}

void TLoupeControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    // The bounds alone are not enough to return early: a control already at this place may still
    // have no bitmap.
    if (geometry() == QRect(left, top, width, height) && FImage.isEnable()) return;
    // The bitmap is sized before the geometry, so a resize event caused by setGeometry finds the
    // sizes equal and does not clear a second time.
    sizeImage(width, height);
    setGeometry(left, top, width, height);
    ClearImage();
}

void TLoupeControl::resizeEvent(QResizeEvent*) {
    // A layout may size the control without SetBounds.
    const int32_t w = width() < 5 ? 4 : width(), h = height() < 5 ? 4 : height();
    // Compares with the same clamped size that sizeImage uses. With the raw size, a control 3
    // pixels wide would never match its 4 pixel picture and would be cleared at each event.
    if (FImage.m_dwWidth == w && FImage.m_dwHeight == h) return;
    sizeImage(w, h);
    ClearImage();
}

void TLoupeControl::SetBGStatus(bool visCanvasColor, bool visCheckerboard) {
    // The canvas colour wins when both are set. Nothing is redrawn here; the choice takes effect
    // at the next DrawImages.
    FBackground = visCanvasColor ? lbCanvas : visCheckerboard ? lbTransparent : lbNone;
}

void TLoupeControl::setMagnification(float v) {
    if (v == FMagnification) return;
    FMagnification = v;
    // The old piece was drawn at the former scale and its source is not kept, so only the empty
    // face can be shown until DrawImages runs again.
    ClearImage();
}

void TLoupeControl::setGrid(bool v) {
    if (v == FGrid) return;
    FGrid = v;
    ClearImage();
}

void TLoupeControl::drawCross() {
    const int32_t w = FImage.m_dwWidth, h = FImage.m_dwHeight;
    // Integer halves put the cross on a whole pixel: a width of 101 gives 50. Each arm starts
    // about half opaque at the rim and reaches zero at the centre.
    const float cx = float(w / 2), cy = float(h / 2), on = 128.0f / 255.0f;
    // Fading towards the centre, so the pixel under the pointer stays visible.
    DrawALine(FImage, cx, 2, on, cx, cy, 0, 0xFF000000u, false);
    DrawALine(FImage, 2, cy, on, cx, cy, 0, 0xFF000000u, false);
    DrawALine(FImage, cx, cy, 0, cx, float(h - 4), on, 0xFF000000u, false);
    DrawALine(FImage, cx, cy, 0, float(w - 4), cy, on, 0xFF000000u, false);
}

void TLoupeControl::ClearImage() {
    if (!FImage.isEnable()) return;
    const int32_t w = FImage.m_dwWidth, h = FImage.m_dwHeight;
    FImage.fillAll(0xFFCCCCCCu);
    drawEdge(FImage, clBtnShadow32.all, clBtnHighlight32.all, 255);
    drawFrame(FImage, sRect{1, 1, w - 1, h - 1}, rgbOf(clWindowFrame32));
    if (FGrid) drawCross();
    update();
}

void TLoupeControl::DrawImages(const TMTC& src, int32_t x, int32_t y, float rot, bool mirror) {
    if (!FImage.isEnable()) return;
    const int32_t w = FImage.m_dwWidth, h = FImage.m_dwHeight;
    // The two outermost pixels on each side hold the edge and frame from ClearImage. The drawing
    // stays inside them, so the frame need not be drawn again.
    const sBox box{2, 2, w - 4, h - 4};
    src.BltRotationPart(FImage, {x, y}, box, rot, FMagnification);
    // Mirroring comes before the background and the cross, so neither of those is flipped with the
    // picture.
    if (mirror) mirrorAboutCentre(box);
    // The same area as box, given by corners instead of by size: at a width of 100 the box runs
    // from 2 for 96 pixels, and the rectangle from 2 to 98. With lbCanvas neither fill below runs.
    const sRect r{2, 2, w - 2, h - 2};
    if (FBackground == lbTransparent)
        FImage.mixInvCheckBoard(r, {0, 0}, {8, 8}, 0xFFC8C8C8u, 0xFFE0E0E0u);
    else if (FBackground == lbNone)
        FImage.mixInvFill(r, 0xFFFFFFFFu);
    if (FGrid) drawCross();
    update();
}

void TLoupeControl::mirrorAboutCentre(const sBox& box) {
    // A mirrored view shows each row of the unmirrored one from right to
    // left about the point it turns around; the picture is turned about the
    // column (width div 2) - 0.5, so column x takes column 2 (width div 2) - 1 - x.
    const int32_t axis2 = 2 * (int32_t(FImage.m_dwWidth) / 2) - 1;
    // Limits the swap to columns whose partner also lies in the box. For a width of 101 the
    // partners add up to 99 and the box covers 2 to 98, so lo is 2 and hi is 97; column 98 would
    // pair with column 1 on the frame and is left alone.
    const int32_t lo = std::max(box.x, axis2 - (box.x + box.w - 1));
    const int32_t hi = std::min(box.x + box.w - 1, axis2 - box.x);
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t a = lo, b = hi; a < b; ++a, --b)
            std::swap(FImage.pixelAt(a, y)->all, FImage.pixelAt(b, y)->all);
}

void TLoupeControl::paintEvent(QPaintEvent*) {
    if (!FImage.isEnable()) return;
    QPainter p(this);
    Flip2HDC(FImage, p, 0, 0);
}

// ---------------------------------------------------------------------------
// Navigator

TPreviewControl::TPreviewControl(QWidget* parent)
    : QWidget(parent), FImage(true), FBorderColor(clHighlight32) {
    // Without tracking, Qt sends moves only while a button is held, and the cursor could not
    // change as the pointer passes over the outline.
    setMouseTracking(true);
}

void TPreviewControl::fireResize() {
    if (OnResize) OnResize(*this);
}

void TPreviewControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    setGeometry(left, top, width, height);
    // A hidden control gets its resize event only when shown; the picture
    // must follow the bounds at once.
    sizeChanged();
}

void TPreviewControl::resizeEvent(QResizeEvent*) {
    sizeChanged();
}

void TPreviewControl::sizeChanged() {
    const int32_t w = width(), h = height();
    // Below 5 pixels either way the former picture and layout are kept.
    if (w < 5 || h < 5) return;
    // SetBounds and the resize event can both arrive here for one change; the second finds the
    // size already taken and stops, so OnResize fires once.
    if (FImage.isEnable() && FImage.m_dwWidth == w && FImage.m_dwHeight == h) return;
    FImage.Resize(w, h);
    // FPreview must match the inner size, since RedrawImage copies it unscaled to the inner
    // corner.
    if (G.CalcLayout(w, h)) FPreview.Resize(G.InnerWidth(), G.InnerHeight());
    fireResize();
}

void TPreviewControl::layoutChanged() {
    if (!G.CalcLayout(width(), height())) {
        // The picture kept its place, but the outline also depends on the
        // window's client size and on the document's scale to the picture.
        G.CalcBorderPos();
        UpdatePreview(psModifyBorder);
        return;
    }
    // The resized picture has no valid content yet, so nothing is redrawn here; OnResize tells the
    // owner that the layout has changed.
    FPreview.Resize(G.InnerWidth(), G.InnerHeight());
    fireResize();
}

void TPreviewControl::setWindow(QWidget* w) {
    if (w == FWindow) return;
    FWindow = w;
    fireResize();
}

void TPreviewControl::setClientSize(const sSize& s) {
    if (s == G.FClientSize) return;
    G.FClientSize = s;
    layoutChanged();
}

void TPreviewControl::setDisplaySize(const sSize& s) {
    if (s == G.FDisplaySize) return;
    G.FDisplaySize = s;
    layoutChanged();
}

void TPreviewControl::setUseForce(bool v) {
    if (v == G.FUseForce) return;
    G.FUseForce = v;
    layoutChanged();
}

void TPreviewControl::setForceSize(const sSize& s) {
    // A size under 5 in either direction is ignored and the previous one stays in force.
    if (s.x < 5 || s.y < 5 || s == G.FForceSize) return;
    G.FForceSize = s;
    layoutChanged();
}

void TPreviewControl::setDisplayCenter(const sPos& p) {
    // This also ends a loop: an owner that answers the callback by setting the same centre again
    // gets no further callback.
    if (p == G.FDisplayCenter) return;
    G.FDisplayCenter = p;
    G.CalcBorderPos();
    UpdatePreview(psModifyBorder);
    if (OnDisplayCenterChange) OnDisplayCenterChange(*this, p.x, p.y);
}

void TPreviewControl::setDisplayScale(float v) {
    if (v == G.FDisplayScale) return;
    G.FDisplayScale = v;
    // The outline's rate depends on the layout's rate and the display scale, so it is renewed
    // before the corners: a rate of 0.5 at scale 2 gives 0.25. Unlike centre and rotation, a new
    // scale is not reported by a callback.
    G.FBorderRate = G.FRate / v;
    G.CalcBorderPos();
    UpdatePreview(psModifyBorder);
}

void TPreviewControl::setDisplayRotation(float v) {
    if (v == G.FDisplayRotation) return;
    G.SetRotation(v);
    G.CalcBorderPos();
    UpdatePreview(psModifyBorder);
    if (OnDisplayRotationChange) OnDisplayRotationChange(*this, v);
}

void TPreviewControl::UpdatePreview(TPreviewStatus state) {
    // Replaces the set instead of adding to it, so the caller must name all that is to be drawn.
    // With psModifyImage alone, the fresh picture covers the old outline and no new one is drawn.
    FState = state;
    RedrawImage();
    update();
}

void TPreviewControl::Scroll(Qt::KeyboardModifiers shift, int32_t wheelDelta, const QPoint& pos) {
    if (OnMoueWheel) OnMoueWheel(shift, wheelDelta, pos);
}

void TPreviewControl::RedrawImage() {
    if (!FImage.isEnable()) return;
    if (!FWindow) {
        FImage.fillAll(clBtnFace32.all);
        return;
    }
    if (FState == 0) return;
    const sRect in = G.InnerRect();
    // The owner is asked only when the document picture itself has changed; otherwise the copy
    // kept in FPreview serves again.
    if (FState & psModifyImage && OnDrawImage) OnDrawImage(*this, FPreview, G.InnerWidth(), G.InnerHeight());
    // The picture goes down first each time, wiping the previous outline.
    if (FPreview.isEnable()) FImage.copyArea(in.x0, in.y0, FPreview);
    if (FState & psModifyBorder) {
        const TPointSingle* b = G.FBorderPos;
        // Straight edges of an unturned view stay crisp.
        const bool aa = G.FDisplayRotation != 0;
        const uint32_t c = FBorderColor.all | 0xFF000000u;
        // The remainder closes the shape: the last side runs from corner 3 back to corner 0.
        for (int i = 0; i < 4; ++i)
            DrawLine(FImage, b[i].x, b[i].y, b[(i + 1) % 4].x, b[(i + 1) % 4].y, c, aa);
        // A dot on the window's top edge shows which way is up.
        qs11_DrawCircle(FImage, (b[0].x + b[1].x) / 2, (b[0].y + b[1].y) / 2, 2.0f, c, 1.0f, true, false);
    }
    // The outline may reach beyond the picture when the window shows more than the document.
    // Painting the four surrounding strips after it cuts off what sticks out, so this must stay
    // behind the outline step.
    const sRect p = G.FPreviewRect;
    const int32_t w = FImage.m_dwWidth, h = FImage.m_dwHeight;
    const uint32_t face = clBtnFace32.all | 0xFF000000u;
    FImage.fillBoxC({0, 0, w, p.y0}, face);
    FImage.fillBoxC({0, p.y1, w, h - p.y1}, face);
    FImage.fillBoxC({0, p.y0, p.x0, p.y1 - p.y0}, face);
    FImage.fillBoxC({p.x1, p.y0, w - p.x1, p.y1 - p.y0}, face);
    const sBox box{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
    // The edge and the frame one pixel further in lie on the picture's own outer pixels, so they
    // too must come last.
    drawBox(FImage, box, clBtnShadow32.all, clBtnHighlight32.all, 255);
    drawBox(FImage, sBox{box.x + 1, box.y + 1, box.w - 2, box.h - 2}, clWindowFrame32.all, 255);
    FState = 0;
}

void TPreviewControl::paintEvent(QPaintEvent*) {
    if (!FWindow || !FImage.isEnable()) return;
    QPainter p(this);
    Flip2Canvas(FImage, p, 0, 0);
}

void TPreviewControl::mousePressEvent(QMouseEvent* e) {
    const sPos pt{int32_t(e->position().x()), int32_t(e->position().y())};
    // Only the picture takes the mouse; a press on the frame belongs to
    // whatever lies below.
    if (!isEnabled() || !G.InInnerRect(pt.x, pt.y)) {
        e->ignore();
        return;
    }
    // While one drag runs, pressing the other button does not start a second one or replace its
    // starting values.
    if (!isUsableControl(this) || FDragState != pdsNone) return;
    if (e->button() == Qt::LeftButton) {
        // The press point is kept as the origin for the drag threshold in mouseMoveEvent.
        FLastPosition = pt;
        if (e->modifiers() & Qt::AltModifier) {
            FDragState = pdsRotation;
            FLastRotation = G.PointToAngle(pt) - G.FDisplayRotation;
            setCursor(Qt::ArrowCursor);
        } else if (G.PtInBorder(float(pt.x), float(pt.y))) {
            FDragState = pdsInnerBorderMove;
            const TPointSingle c = G.BorderCenter();
            // Remembers where the outline was gripped, so it does not jump to centre on the
            // pointer. Gripped at (50, 40) with its centre at (45, 38), the offset is (5, 2), and
            // moving to (60, 40) asks for a centre at (55, 38).
            FBorderCenterDiffPos = {float(pt.x) - c.x, float(pt.y) - c.y};
            setCursor(toolCursor(CR_GRABBER));
        } else {
            FDragState = pdsOuterBorderMove;
            // A press outside the outline brings the view there at once, and the drag then
            // continues with the centre under the pointer.
            setDisplayCenter(G.PointToCenter(pt));
            setCursor(toolCursor(CR_GRABBER));
        }
    } else if (e->button() == Qt::RightButton) {
        FLastPosition = pt;
        FDragState = pdsRotation;
        FLastRotation = G.PointToAngle(pt) - G.FDisplayRotation;
        setCursor(Qt::ArrowCursor);
    }
}

void TPreviewControl::mouseMoveEvent(QMouseEvent* e) {
    if (!isUsableControl(this)) return;
    const sPos pt{int32_t(e->position().x()), int32_t(e->position().y())};
    switch (FDragState) {
    case pdsNone:
        if (e->modifiers() & Qt::AltModifier || e->buttons() & Qt::RightButton)
            setCursor(Qt::ArrowCursor);
        else if (G.PtInBorder(float(pt.x), float(pt.y)))
            setCursor(toolCursor(CR_GRABBER));
        else
            setCursor(toolCursor(CR_FINGERTIP));
        break;
    case pdsInnerBorderMove:
        setDisplayCenter(
            G.PointToCenter(float(pt.x) - FBorderCenterDiffPos.x, float(pt.y) - FBorderCenterDiffPos.y));
        break;
    case pdsOuterBorderMove:
        setDisplayCenter(G.PointToCenter(pt));
        break;
    case pdsRotation: {
        const int32_t d = QApplication::startDragDistance();
        // A turn starts only beyond the drag distance on one axis: with a distance of 10, moving
        // 10 pixels is still a click and 11 is a turn. Once set, FDraged holds until release, so
        // coming back near the press point keeps turning.
        if (!FDraged && (e->modifiers() & Qt::AltModifier || e->buttons() & Qt::RightButton) &&
            (std::abs(pt.x - FLastPosition.x) > d || std::abs(pt.y - FLastPosition.y) > d))
            FDraged = true;
        if (FDraged) setDisplayRotation(FLastRotation - G.PointToAngle(pt));
        break;
    }
    }
}

void TPreviewControl::mouseReleaseEvent(QMouseEvent* e) {
    if (testAttribute(Qt::WA_TransparentForMouseEvents)) return;
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    // Moves have already been applied step by step, so ending one only clears the state; just a
    // rotation has to tell a click from a drag.
    if (FDragState != pdsRotation) {
        FDragState = pdsNone;
        return;
    }
    FDragState = pdsNone;
    if (FDraged)
        FDraged = false;
    else
        setDisplayRotation(0); // a click without a turn puts the view upright
}

void TPreviewControl::wheelEvent(QWheelEvent* e) {
    // Only the vertical wheel angle is passed on, in Qt's eighths of a degree, where a common
    // wheel notch is 120.
    Scroll(e->modifiers(), e->angleDelta().y(), e->position().toPoint());
}
