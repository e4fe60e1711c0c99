// The commands that change the paper itself: its colour, its size about an
// anchor, and its resolution. The document does the work; the window asks
// the dialog, keeps the view steady around the change and draws it again.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QMdiSubWindow>
#include <QScrollBar>

#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// Every attribute of each layer follows it onto the new canvas, and text
// layers take the new canvas size.
constexpr int32_t kPaperCopyMode = 3;

} // namespace

void TDrawWindow::changePaperColor(uint32_t cc) {
    if (!paper || !dragMoveObjectExecute()) return;
    paper->EventEditPC(cc, true);
    // The canvas colour is stored with the document.
    setModified(true);
    UpdatePaperView(nullptr, false);
    update();
    StartMergeThread(&paper->LastUpdateRect(), true);
}

bool TDrawWindow::resizePaper() {
    if (!paper || !dragMoveObjectExecute()) return false;
    TPaper& P = *paper;
    TImageSizeValue size{P.paperSize().x, P.paperSize().y, ispCenterMiddle};
    if (!showImageSizeDialog(size, P.paperDPI(), this)) return false;
    // The view keeps its place relative to the middle of the scroll range.
    const int32_t offX = m_hBar.position - (m_hBar.max - m_hBar.pageSize) / 2;
    const int32_t offY = m_vBar.position - (m_vBar.max - m_vBar.pageSize) / 2;
    TWaitCursor wait;
    if (!P.eventEditResize2(getActiveFlow(), size.width, size.height, imageSizeAnchor(size.position),
                            kPaperCopyMode, true))
        return false;
    QMdiSubWindow* f = frame();
    syncPaperSize();
    if (CheckZoomAuto())
        ZoomAuto(false, !(appProfile().EnbAutoSize & 4), false);
    else if (!f || !(f->isMaximized() || f->isMinimized()))
        formSizeCorrect(false, false);
    MoveToCenter();
    resetScrollBars();
    SetThreadViewIndex();
    int32_t x = (m_hBar.max - m_hBar.pageSize) / 2 + offX;
    int32_t y = (m_vBar.max - m_vBar.pageSize) / 2 + offY;
    HorzScrollBarScroll(x);
    VertScrollBarScroll(y);
    setModified(true);
    UpdatePaperView(nullptr, true);
    update();
    if (FMergeThread) FMergeThread->SetResizePreview(true);
    StartMergeThread(&P.LastUpdateRect(), true);
    return true;
}

bool TDrawWindow::changeReso() {
    if (!paper || !dragMoveObjectExecute()) return false;
    TPaper& P = *paper;
    TResolutionValue size{P.paperSize().x, P.paperSize().y, P.paperDPI()};
    if (!showResolutionDialog(size, this)) return false;
    if (size.width != P.paperSize().x || size.height != P.paperSize().y) {
        // The dialog's area is drawn again before the long resampling.
        repaint();
        TWaitCursor wait;
        if (!P.eventEditResolutionHQ3(getActiveFlow(), size.width, size.height, kPaperCopyMode, true, true))
            return false;
        updateCaption(false);
        syncPaperSize();
        if (CheckZoomAuto()) {
            ZoomAuto(false, !(appProfile().EnbAutoSize & 4), false);
            MoveToCenter();
        }
        SetThreadViewIndex();
        setModified(true);
        UpdatePaperView(nullptr, true);
        update();
        resetScrollBars();
        if (FMergeThread) FMergeThread->SetResizePreview(true);
        StartMergeThread(&P.LastUpdateRect(), true);
    }
    if (size.resolution != P.paperDPI()) {
        // No event carries the resolution alone; it is saved with the
        // document, so the change marks it modified.
        P.setPaperDPI(size.resolution);
        setModified(true);
    }
    return true;
}
