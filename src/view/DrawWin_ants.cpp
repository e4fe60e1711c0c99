// The selection outline of the document window and the window's tick.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <algorithm>

#include "document/mask2.h"
#include "view/DrawWin.h"

namespace {
bool hasActiveMaskImage(const TPaper& p) {
    const CMaskMngr* m = p.masks();
    const CMaskData* d = m ? m->getActiveMask() : nullptr;
    return d && d->hasMask();
}

bool antsShown(const TPaper* p) {
    return p && p->isMaskVisible() && hasActiveMaskImage(*p);
}
} // namespace

void TDrawWindow::UpdateAnts(const sBox* AViewBox, int32_t ADX, int32_t ADY) {
    if (FAnts.size() != view.FViewportSize) FAnts.resize(view.FViewportSize);
    if (!antsShown(paper.get())) {
        FAnts.clear();
        return;
    }
    const sSize ps = paper->paperSize();
    if (FTmpChannel.m_dwWidth < ps.x || FTmpChannel.m_dwHeight < ps.y || !FTmpChannel.isEnable()) {
        if (!FTmpChannel.Resize(std::max(FTmpChannel.m_dwWidth, ps.x),
                                std::max(FTmpChannel.m_dwHeight, ps.y)))
            return;
        FTmpChannel.PixelFill(0);
    }
    sBox B = AViewBox ? *AViewBox : sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y};
    if (!clipBoxToSize(B, view.FViewportSize)) return;
    const int32_t i = GetImageIndex();
    // Margins, so that the box's border pixels see their neighbours.
    sBox src = view.ViewBox2PaperBox(sBox{B.x - 32, B.y - 32, B.w + 64, B.h + 64}, i);
    src = {src.x - 32, src.y - 32, src.w + 64, src.h + 64};
    sBox copy = src;
    if (transformTakesSelection()) {
        if (!FAntsFrame) FAntsFrame = TTransformPreview::create(*FTransformer);
        if (!FAntsFrame) return;
        FAntsFrame->handOver(*FTransformer);
        FAntsFrame->renderer().CopyTransformMask(FTmpChannel, &copy, i);
    } else {
        paper->CopyActiveMask(FTmpChannel, i, &copy, ADX, ADY, true);
    }
    FAnts.update(view, FTmpChannel, view.levelSize(i), B);
    // Only the copied box was written: clearing it leaves the channel all 0.
    FTmpChannel.fillBox(src, 0);
}

void TDrawWindow::ShiftAnts(int32_t AShiftX, int32_t AShiftY) {
    sBox strips[2];
    const int32_t n = FAnts.shift(AShiftX, AShiftY, strips);
    for (int32_t k = 0; k < n; ++k) UpdateAnts(&strips[k], 0, 0);
}

void TDrawWindow::DrawAnts(const sBox& ABox) {
    if (!antsShown(paper.get())) return;
    FAnts.draw(FViewCache.vram(), ABox, FAntsOffset);
}

void TDrawWindow::SwitchSelectionEdgeVisibility() {
    if (!paper) return;
    // Recorded and undoable like every other selection switch, so that a
    // replay and an undo see the edge as the user left it.
    paper->eventMaskVisible(!paper->isMaskVisible(), true);
    setModified(true);
    if (paper->isMaskVisible()) UpdateAnts(nullptr, 0, 0);
    displayClientView(nullptr);
}

void TDrawWindow::Timer1Timer() {
    textCaretTick();
    if (antsShown(paper.get())) {
        // The dashes move one pixel a tick.
        FAntsOffset = (FAntsOffset + 1) & 7;
        displayClientView(nullptr);
    }
}
