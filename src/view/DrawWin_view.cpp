// The view of the document window: zoom, rotation, the view centre, the
// scroll bars and fitting the window to the document. The arithmetic is
// TViewGeom's; this file adds the window around it.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <algorithm>

#include "image/Numeric.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {
// Where the next cascaded window goes, 0..6.
int32_t g_cascadeCounter = 0;
} // namespace

void TDrawWindow::syncPaperSize() {
    view.FPaperSize = paper ? paper->paperSize() : sSize{0, 0};
}

void TDrawWindow::zoomChanged(bool alt, bool AUpdateView) {
    QMdiSubWindow* f = frame();
    const bool normal = !f || !(f->isMaximized() || f->isMinimized());
    if (alt && normal) formSizeCorrect(false, false);
    view.adjustViewCenter();
    // The scroll bars tell the navigator the centre and the viewport.
    resetScrollBars();
    IDrawWinPalette& pal = drawWinPalette();
    pal.SetDisplayScale(this, view.FViewScale);
    updateCaption(false);
    if (AUpdateView) {
        UpdateView(true);
        Q_EMIT viewChanged();
    }
}

void TDrawWindow::ZoomIn(bool alt, int32_t cx, int32_t cy) {
    if (view.ZoomIn(cx, cy)) zoomChanged(alt, true);
}

void TDrawWindow::ZoomOut(bool alt, int32_t cx, int32_t cy) {
    if (view.ZoomOut(cx, cy)) zoomChanged(alt, true);
}

void TDrawWindow::ChangeZoom(int32_t AScale, bool alt, bool AUpdateView) {
    syncPaperSize();
    view.ChangeZoom(AScale);
    zoomChanged(alt, AUpdateView);
}

void TDrawWindow::ZoomReset(bool alt) {
    syncPaperSize();
    view.ZoomReset();
    zoomChanged(alt, true);
}

bool TDrawWindow::ZoomAuto(bool alt, bool zin, bool AUpdateView) {
    syncPaperSize();
    const int32_t scale = view.fitScale(24, zin);
    if (scale == 0) return false;
    ChangeZoom(scale, alt, AUpdateView);
    return true;
}

bool TDrawWindow::CanZoomAuto() const {
    if (!canChangeView()) return false;
    const int32_t scale = view.fitScale(80, true);
    return scale != 0 && scale != view.FViewScale;
}

bool TDrawWindow::CheckZoomAuto() const {
    const uint32_t v = appProfile().EnbAutoSize;
    return (v & 1) && (!(v & 2) || m_eventPlaying);
}

void TDrawWindow::SetViewRad(float ARad) {
    view.SetViewRad(ARad);
}

void TDrawWindow::SetViewDegree(float ADegree) {
    view.SetViewDegree(ADegree);
}

void TDrawWindow::SetViewFlipHorizontal(bool AValue) {
    view.FViewFlipHorizontal = AValue;
}

void TDrawWindow::MoveToCenter() {
    syncPaperSize();
    view.MoveToCenter();
    // The scroll bars and the navigator's frame show the centred view at
    // once: whatever the picture's size was before, nothing of its old
    // scroll position stays.
    resetScrollBars();
}

void TDrawWindow::ShiftPaperView(int32_t AShiftX, int32_t AShiftY) {
    view.shiftCenter(AShiftX, AShiftY);
    scrollPaperView(AShiftX, AShiftY);
    update();
    Q_EMIT viewChanged();
}

// ---- scroll bars ----

namespace {
void applyBar(QScrollBar& bar, const TScrollBarParams& p) {
    const QSignalBlocker block(&bar);
    // A QScrollBar's maximum is the last position, the page left out.
    bar.setRange(p.min, std::max(p.min, p.max - p.pageSize));
    bar.setPageStep(p.pageSize);
    bar.setSingleStep(p.smallChange);
    bar.setValue(p.position);
}
} // namespace

void TDrawWindow::resetScrollBars() {
    syncPaperSize();
    if (appProfile().showScrollBar) {
        const int32_t bw = m_vert->sizeHint().width(), bh = m_horz->sizeHint().height();
        view.FViewportSize = {std::max(0, width() - bw), std::max(0, height() - bh)};
        m_horz->setGeometry(0, view.FViewportSize.y, view.FViewportSize.x, bh);
        m_vert->setGeometry(view.FViewportSize.x, 0, bw, view.FViewportSize.y);
        m_horz->show();
        m_vert->show();
    } else {
        view.FViewportSize = {width(), height()};
        m_horz->hide();
        m_vert->hide();
    }
    view.scrollBars(m_hBar, m_vBar);
    applyBar(*m_horz, m_hBar);
    applyBar(*m_vert, m_vBar);
    // Every layout of the view (a new document, a resize, a zoom, a changed
    // picture size) reaches the navigator here; the palette takes the
    // viewport's size, the size of its frame, together with the centre.
    drawWinPalette().SetDisplayCenter(this, view.GetViewCenterPaperPos());
}

void TDrawWindow::dispatchProfile(bool) {
    const bool hadBars = !m_horz->isHidden();
    if (paper) paper->dispatchUndoCount();
    resetScrollBars();
    if (m_horz->isHidden() == hadBars) {
        SetThreadViewIndex();
        UpdatePaperView(nullptr, false);
        if (paper && paper->isMaskVisible()) UpdateAnts(nullptr, 0, 0);
        update();
    }
}

void TDrawWindow::initScrollPos() {
    m_hBar.position = (m_hBar.max - m_hBar.pageSize) / 2;
    m_vBar.position = (m_vBar.max - m_vBar.pageSize) / 2;
    applyBar(*m_horz, m_hBar);
    applyBar(*m_vert, m_vBar);
}

void TDrawWindow::scrollBy(QScrollBar* bar, int32_t& ScrollPos, bool horizontal) {
    TScrollBarParams& p = horizontal ? m_hBar : m_vBar;
    ScrollPos = std::clamp(ScrollPos, p.min, std::max(p.min, p.max - p.pageSize));
    const int32_t delta = ScrollPos - p.position;
    p.position = ScrollPos;
    {
        const QSignalBlocker block(bar);
        bar->setValue(ScrollPos);
    }
    if (delta == 0) return;
    if (horizontal)
        ShiftPaperView(delta, 0);
    else
        ShiftPaperView(0, delta);
    drawWinPalette().SetDisplayCenter(this, view.GetViewCenterPaperPos());
}

void TDrawWindow::HorzScrollBarScroll(int32_t& ScrollPos) {
    scrollBy(m_horz, ScrollPos, true);
}

void TDrawWindow::VertScrollBarScroll(int32_t& ScrollPos) {
    scrollBy(m_vert, ScrollPos, false);
}

bool TDrawWindow::switchSmoothZoom(bool sw) {
    const bool prev = m_bSmoothZoom;
    if (m_bSmoothZoom == sw && m_bMasterSmoothZoom == sw) return prev;
    m_bSmoothZoom = m_bMasterSmoothZoom = sw;
    update();
    return prev;
}

bool TDrawWindow::restoreSmoothZoom() {
    m_bSmoothZoom = m_bMasterSmoothZoom;
    return m_bSmoothZoom;
}

// ---- fitting the window ----

void TDrawWindow::formSizeCorrect(bool mv, bool AForce) {
    QMdiSubWindow* f = frame();
    QWidget* win = f ? static_cast<QWidget*>(f) : this;
    if (f && (f->isMaximized() || f->isMinimized()) && !AForce) {
        update();
        if (++g_cascadeCounter >= 7) g_cascadeCounter = 0;
        return;
    }
    QMdiArea* area = f ? f->mdiArea() : nullptr;
    // The part of the document area that no pane window covers: the window
    // and its picture stay inside it, so nothing lies under a pane.
    sRect free{0, 0, 0, 0};
    const bool hasFree = area && drawWinHost().documentRoom(free);
    QPoint pos = win->pos();
    if (mv) {
        if (area && area->subWindowList().size() % 6 == 1) g_cascadeCounter = 0;
        pos = QPoint(g_cascadeCounter * 24 + drawWinPalette().paletteWidth(), g_cascadeCounter * 24);
        if (++g_cascadeCounter > 6) g_cascadeCounter = 0;
    }
    // What the frame adds around the client area, and a margin of 24; the
    // frame's layout is brought up to date first so that both sizes agree.
    if (f && f->layout()) f->layout()->activate();
    const int32_t extraW = (f ? f->width() - width() : 0) + 24;
    const int32_t extraH = (f ? f->height() - height() : 0) + 24;
    const bool bars = appProfile().showScrollBar;
    const int32_t bw = bars ? m_vert->sizeHint().width() : 0, bh = bars ? m_horz->sizeHint().height() : 0;
    const QSize room = hasFree ? QSize(free.x1 - pos.x(), free.y1 - pos.y())
                       : area  ? area->viewport()->size()
                               : QSize(1 << 20, 1 << 20);
    const sSize ps = paper ? paper->paperSize() : sSize{0, 0};
    const int64_t docW = Trunc(double(ps.x) * view.FViewScale / kViewScaleOne);
    const int64_t docH = Trunc(double(ps.y) * view.FViewScale / kViewScaleOne);
    const int32_t w = int32_t(std::min<int64_t>(room.width() - bw, extraW + docW)) + bw;
    const int32_t h = int32_t(std::min<int64_t>(room.height() - bh, extraH + docH)) + bh;
    win->setGeometry(pos.x(), pos.y(), std::max(1, w), std::max(1, h));
    if (f && f->layout()) f->layout()->activate();
    moveInsideWorkspace();
    FCalcFormSize = true;
}

void TDrawWindow::moveInsideWorkspace() {
    QMdiSubWindow* f = frame();
    QMdiArea* area = f ? f->mdiArea() : nullptr;
    if (!area) return;
    QRect ws = area->viewport()->rect();
    if (sRect free{0, 0, 0, 0}; drawWinHost().documentRoom(free))
        ws = QRect(free.x0, free.y0, free.x1 - free.x0, free.y1 - free.y0);
    QRect r = f->geometry();
    const int32_t dx = r.right() - ws.right();
    if (dx > 0) r.moveLeft(r.left() - dx < ws.left() + 1 ? ws.left() : r.left() - dx);
    const int32_t dy = r.bottom() - ws.bottom();
    if (dy > 0) r.moveTop(r.top() - dy < ws.top() + 1 ? ws.top() : r.top() - dy);
    f->move(r.topLeft());
}
