// The frame of a document window: moving and sizing it by its border or
// caption, and the size grip in the corner between the scroll bars.
#include <QEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSizeGrip>

#include "view/DrawWin.h"
#include "view/DrawWinHost.h"
#include "view/WinTab32.h"

namespace {

// Watches the frame, the grip and the scroll bars for the window: a press
// on the frame outside the window (its border or caption) or on the grip
// begins a move or size, the release ends it; the scroll bars' showing,
// hiding and placing move the grip with them.
class TFrameWatcher : public QObject {
public:
    TFrameWatcher(TDrawWindow& w, QObject* parent) : QObject(parent), m_w(w) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) break;
            const bool onGrip = o == m_w.sizeGrip();
            const bool onFrame =
                o == m_w.parentWidget() && !m_w.geometry().contains(me->position().toPoint());
            if (onGrip || onFrame) m_w.frameSizeMoveBegin();
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_w.FNowResizeWindow && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                m_w.frameSizeMoveEnd();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (o != m_w.parentWidget()) m_w.placeSizeGrip();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TDrawWindow& m_w;
};

} // namespace

void TDrawWindow::attachFrameHooks(QMdiSubWindow& sub) {
    if (m_sizeGrip) return;
    auto* watcher = new TFrameWatcher(*this, this);
    m_sizeGrip = new QSizeGrip(this);
    m_sizeGrip->hide();
    sub.installEventFilter(watcher);
    m_sizeGrip->installEventFilter(watcher);
    installEventFilter(watcher);
    for (QScrollBar* b : {horzScrollBar(), vertScrollBar()})
        if (b) b->installEventFilter(watcher);
    placeSizeGrip();
}

void TDrawWindow::frameSizeMoveBegin() {
    FNowResizeWindow = true;
}

void TDrawWindow::frameSizeMoveEnd() {
    if (TWinTab32* t = drawWinHost().tablet()) t->flushPackets();
    FNowResizeWindow = false;
    UpdateControls();
}

void TDrawWindow::placeSizeGrip() {
    if (!m_sizeGrip) return;
    const QScrollBar* h = horzScrollBar();
    const QScrollBar* v = vertScrollBar();
    if (!h || !v || h->isHidden() || v->isHidden()) {
        m_sizeGrip->hide();
        return;
    }
    // The square between the bars' ends: the vertical bar's left and width,
    // the horizontal bar's top and height.
    const QRect r(v->x(), h->y(), v->width(), h->height());
    if (r.isEmpty()) {
        m_sizeGrip->hide();
        return;
    }
    m_sizeGrip->setGeometry(r);
    m_sizeGrip->raise();
    m_sizeGrip->show();
}
