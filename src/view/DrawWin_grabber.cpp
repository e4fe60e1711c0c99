// The document window's view tools: the zoom tool, the grabber's hand,
// rotation and pen-size drags, scrolling and the automatic scroll of drags
// that reach the window's edge.
#include "document/Paper.h"

#include <QTimer>

#include <cmath>
#include <numbers>

#include "controls/GrabberCtrl.h"
#include "image/Numeric.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {
int32_t grabberVariant() {
    int32_t code = -1;
    if (!toolSubKindToGrabberMode(code, drawWinPalette().toolSubKind())) return -1;
    return code;
}
} // namespace

// ---- zoom ----

void TDrawWindow::zoomLDown(TShiftState, const sPos* pos) {
    if (!pos) return;
    bool zin = drawWinPalette().toolSubKind() == tskZoomIn;
    if (FDrawWindowState & stRBtn) zin = !zin;
    if (!(FDrawWindowState & stHookSysMode)) {
        const bool old = appProfile().UseOldShortCut;
        if (GetKeyState(old ? vk::CONTROL : vk::MENU) < 0) zin = !zin;
    }
    doZoom(*pos, zin, false);
}

void TDrawWindow::zoomLDoubleClick(TShiftState Shift, const sPos* pos) {
    // With the view dial out, the second click takes the view back to 100 %
    // through the dial rather than zooming a second step.
    if (TGrabberControl* g = viewDial(); g && g->isVisible()) {
        g->setScale(1.0f);
        return;
    }
    zoomLDown(Shift, pos);
}

void TDrawWindow::doZoom(const sPos& pos, bool zin, bool checkSpace) {
    if (!canChangeView()) return;
    const bool fit = checkSpace && GetKeyState(vk::SPACE) >= 0;
    if (zin)
        ZoomIn(fit, pos.x, pos.y);
    else
        ZoomOut(fit, pos.x, pos.y);
}

// ---- the grabber ----

void TDrawWindow::BeginRotate() {
    FBeginRotRad = view.FViewRad;
    FDrawWindowState |= stRotate;
}

void TDrawWindow::EndRotate() {
    FDrawWindowState &= ~stRotate;
    // Back to the smooth view.
    UpdateView(true);
    update();
}

// The view dial's scale drag: the view follows on the fast path while the
// scale moves (each step keeps the viewport's centre), and comes back
// smooth at the end.
void TDrawWindow::BeginZoom() {
    FDrawWindowState |= stZoom;
}

void TDrawWindow::EndZoom() {
    FDrawWindowState &= ~stZoom;
    UpdateView(true);
    update();
}

void TDrawWindow::grabberLDown(TShiftState, const sPos* pos) {
    if (!pos) return;
    switch (grabberVariant()) {
    case GRABBER_POSITION:
        bUnUpdateFlg = false;
        if (FDrawWindowState & stRBtn) BeginRotate();
        break;
    case GRABBER_ROTATION:
        bUnUpdateFlg = false;
        BeginRotate();
        break;
    case GRABBER_PEN_SIZE:
        FOrgRadius = drawWinPalette().SelectNibRadius();
        break;
    default:
        return;
    }
    FLastpos = *pos;
}

void TDrawWindow::grabberLHold(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (!pos) return;
    const int32_t v = grabberVariant();
    if (v == GRABBER_POSITION && !(FDrawWindowState & stRBtn)) {
        const int32_t dx = pos->x - FLastpos.x, dy = pos->y - FLastpos.y;
        if (dx != 0 || dy != 0) {
            scrollView(dx, dy);
            FLastpos = *pos;
        }
    } else if (v == GRABBER_POSITION || v == GRABBER_ROTATION) {
        rotateDrag(*pos);
    } else if (v == GRABBER_PEN_SIZE) {
        penSizeDrag(*pos);
    }
}

void TDrawWindow::grabberLUp(TShiftState, const sPos*) {
    if (bUnUpdateFlg) return;
    bUnUpdateFlg = true;
    if (FDrawWindowState & stRotate) EndRotate();
}

void TDrawWindow::grabberDblClk(TShiftState, const sPos*) {
    const int32_t v = grabberVariant();
    if (v < 0) return;
    FDrawWindowState |= stLBtn;
    if (v == GRABBER_POSITION) {
        if (appProfile().actualPixelsWithHandDoubleClick) ZoomReset(true);
    } else if (v == GRABBER_ROTATION) {
        SetViewRad(0);
        UpdateView(true);
        update();
        Q_EMIT viewChanged();
    }
}

void TDrawWindow::rotateDrag(const sPos& pos) {
    if (pos.x == FLastpos.x && pos.y == FLastpos.y) return;
    float t = dragTurnRad(FFirstPos, pos, view.FViewportSize);
    if (view.FViewFlipHorizontal) t = -t;
    const bool first = !(FDrawWindowState & stRotate);
    if (first) FBeginRotRad = view.FViewRad;
    FDrawWindowState |= stRotate;
    dispatchRotate(float(double(t + FBeginRotRad) * 180.0 / std::numbers::pi), first);
    FDrawWindowState |= stDirty;
    FLastpos = pos;
}

void TDrawWindow::penSizeDrag(const sPos& pos) {
    const float s = float(view.FViewScale);
    const int32_t d = int32_t(Trunc(float(pos.x - FLastpos.x) * 100.0f / (s / 36000.0f)));
    IDrawWinPalette& pal = drawWinPalette();
    float lo, hi;
    pal.penRadiusRange(lo, hi);
    // Back at the press point the drag gives the starting radius again.
    const float r = d == 0 ? FOrgRadius : FOrgRadius + float(d) / (hi - lo);
    if (r == pal.SelectNibRadius()) return;
    pal.SetPenRadius(r);
    FDrawWindowState |= stDirty;
}

// ---- scrolling ----

void TDrawWindow::scrollView(int32_t dx, int32_t dy) {
    int32_t h = m_hBar.position - dx, v = m_vBar.position - dy;
    if (dx != 0) HorzScrollBarScroll(h);
    if (dy != 0) VertScrollBarScroll(v);
}

bool TDrawWindow::doAutoScroll(const sPos& pos) {
    if (!appProfile().useAutoScroll) return false;
    const sPos d = autoScrollDelta(pos, view.FViewportSize);
    if (d.x == 0 && d.y == 0) return false;
    m_bAutoScrolled = true;
    const int32_t h0 = m_hBar.position, v0 = m_vBar.position;
    scrollView(d.x, d.y);
    // The press point stays on the same document point.
    FFirstPos.x += h0 - m_hBar.position;
    FFirstPos.y += v0 - m_vBar.position;
    return true;
}

void TDrawWindow::TimerAutoScrollTimer() {
    if (!m_autoScrollTimer) return;
    doAutoScroll(cursorClientPos());
}

void TDrawWindow::startAutoScroll() {
    m_autoScrollTimer = true;
    if (!m_autoScrollTick) {
        m_autoScrollTick = new QTimer(this);
        m_autoScrollTick->setInterval(100);
        connect(m_autoScrollTick, &QTimer::timeout, this, [this] { TimerAutoScrollTimer(); });
    }
    if (!m_autoScrollTick->isActive()) m_autoScrollTick->start();
}
