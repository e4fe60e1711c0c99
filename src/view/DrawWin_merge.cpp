// The document window's side of its merge thread: asking for merges,
// stopping them, the done flags, the merge-ready message, and the work a
// stroke sample leaves for after its pixels are painted.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <utility>

#include "document/strokeLooks.h"
#include "platform/UiServices.h"
#include "view/DrawWin.h"
#include "view/DrawWin_hold.h"
#include "view/strokeAheadEvent.h"

void TDrawWindow::createMergeThread() {
    FMergeThread.reset();
    if (!paper) return;
    FMergeThread = std::make_unique<TUpdateMergedImageThread>(false, static_cast<IMergeThreadOwner*>(this),
                                                              *paper, m_documentNumber);
    // A new window's document is empty, so its pyramid is up to date.
    FMergeThread->SetAllDoneMerge(true);
    FMergeThread->SetPlaying(m_eventPlaying);
    paper->setOnRestartMerge([this](TPaper&, const sRect& r) { mergeRestarted(r); });
}

void TDrawWindow::postMergeReady() {
    // Posting is safe from any thread; the event dies with the window.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_MERGE_READY)));
}

bool TDrawWindow::event(QEvent* e) {
    // The pointer left the canvas: the brush outline goes with it.
    if (e->type() == QEvent::Leave) EraseBrushGhost();
    if (e->type() == QEvent::Type(WM_MERGE_READY)) {
        mergeReady();
        return true;
    }
    if (e->type() == CStrokeAheadEvent::kType) {
        // The stroke may have ended, or the next sample come, since it was
        // posted; what it makes is only ever looks the steps would make.
        const auto until = static_cast<CStrokeAheadEvent*>(e)->until();
        if (paper && FStroking && std::chrono::steady_clock::now() < until) {
            TViewMergeHold hold(*this);
            makeStrokeLooksAheadUntil(*paper, until);
        }
        return true;
    }
    return QWidget::event(e);
}

void TDrawWindow::postNavigatorUpdate(bool resize) {
    QMetaObject::invokeMethod(
        this,
        [this, resize] {
            IDrawWinPalette& pal = drawWinPalette();
            if (pal.window() != this || !paper) return;
            if (resize)
                pal.SetDisplaySize(this, paper->paperSize());
            else
                pal.UpdateNavigatorView(this);
        },
        Qt::QueuedConnection);
}

void TDrawWindow::postMergeFailure(TPaperFailure failure, const std::string& message) {
    QMetaObject::invokeMethod(
        this, [this, failure, message] { mergeFailed(failure, message); }, Qt::QueuedConnection);
}

void TDrawWindow::mergeFailed(TPaperFailure failure, const std::string& message) {
    if (failure == pfOutOfMemory)
        stopOnOutOfMemory();
    else
        stopOnException(message);
}

void TDrawWindow::mergeReady() {
    if (!paper) return;
    BltPaperView(nullptr);
    displayClientView(nullptr);
}

void TDrawWindow::mergeRestarted(const sRect& r) {
    if (m_quietHold || m_restarting || !FMergeThread) return;
    m_restarting = true;
    // Whoever changed the document did not merge the view: the thread does
    // all of the rectangle and the view follows when its level is ready.
    FMergeThread->SetUpdateViewFlag();
    FMergeThread->SetUpdatePaperRect(&r);
    // Marked as unseen as well: a request of the window that follows before
    // the thread gets to it sets the visible part again, and would leave
    // this rectangle's share of it stale.
    FMergeThread->AddUnseenPaperRect(r);
    FMergeThread->SetMergedMipmapRect(sRect{0, 0, 0, 0}, GetImageIndex());
    FMergeThread->SetAllDoneMerge(false);
    FMergeThread->SetStartMergeFlag();
    m_restarting = false;
}

void TDrawWindow::setEventPlaying(bool on) {
    m_eventPlaying = on;
    if (FMergeThread) FMergeThread->SetPlaying(on);
}

void TDrawWindow::StartMergeThread(const sRect* AUpdatePaperRect, bool AUpdateList, bool /*AForceUpdate*/) {
    if (!paper || !FMergeThread) return;
    if (m_eventPlaying) {
        // Playback merges at once, on this thread, every level.
        TViewMergeHold hold(*this);
        if (AUpdatePaperRect) {
            const sBox b = rectToBox(*AUpdatePaperRect);
            paper->UpdateMergedImages(&b);
        } else {
            paper->UpdateMergedImages(nullptr);
        }
    } else {
        FMergeThread->SetUpdatePaperRect(AUpdatePaperRect);
        const int32_t i = GetImageIndex();
        FMergeThread->SetMergedMipmapRect(
            view.ViewBox2PaperBox(sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y}, i), i);
        FMergeThread->SetAllDoneMerge(false);
        FMergeThread->SetStartMergeFlag();
    }
    if (AUpdateList) drawWinPalette().UpdatePaperLists(this);
}

void TDrawWindow::StartMergeThread(const sBox* AUpdatePaperBox, bool AUpdateList, bool AForceUpdate) {
    if (!AUpdatePaperBox)
        return StartMergeThread(static_cast<const sRect*>(nullptr), AUpdateList, AForceUpdate);
    const sRect r = boxToRect(*AUpdatePaperBox);
    StartMergeThread(&r, AUpdateList, AForceUpdate);
}

void TDrawWindow::StopMergeThread() {
    if (!paper) return;
    FThroughWMPaint = true;
    paper->setStopMergeFlag(true);
    paper->waitForMergeIdle();
    paper->setStopMergeFlag(false);
    FThroughWMPaint = false;
}

void TDrawWindow::SetThreadViewIndex() {
    if (FMergeThread) FMergeThread->SetViewMipmapIndex(GetImageIndex());
}

void TDrawWindow::SetThreadUpdateMode(TThreadUpdateMode AMode) {
    if (FMergeThread) FMergeThread->SetUpdateMode(AMode);
}

void TDrawWindow::SetAllDoneMerge(bool AValue) {
    if (FMergeThread) FMergeThread->SetAllDoneMerge(AValue);
}

void TDrawWindow::setDoneMerge(int32_t level, bool AValue) {
    if (FMergeThread) FMergeThread->setDoneMerge(level, AValue);
}

bool TDrawWindow::isDoneMerge(int32_t level) const {
    return FMergeThread && FMergeThread->isDoneMerge(level);
}
