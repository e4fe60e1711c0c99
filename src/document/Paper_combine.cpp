// TPaper: the older merge of every visible layer into the lowest one, which
// drawings of the oldest builds replay. It only works when every visible
// layer has the same blend mode.
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"

bool TPaper::CanLayerCombine(TLayerMode& firstMode, int32_t& firstLayer, int32_t& c) {
    c = 0;
    firstLayer = -1;
    bool sameMode = true;
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        const CLayerData* l = getLayerData(i);
        if (!l || !l->Visible()) continue;
        if (c == 0) {
            firstLayer = i;
            firstMode = l->Mode();
        } else if (l->Mode() != firstMode) {
            sameMode = false;
        }
        ++c;
    }
    return c >= 2 && sameMode;
}

bool TPaper::EventLayerCombine(TFlowImage* flow) {
    // The oldest player runs it with recording stopped and keeps its undo
    // step; a replay of the packet it records keeps none, as every replayed
    // operation.
    const bool undo = !eventMngr || !eventMngr->isPlaying();
    TLayerMode mode = LM_STD;
    int32_t a = -1, c = 0;
    if (!CanLayerCombine(mode, a, c)) return false;
    // Every visible layer above the lowest is merged into it in turn; one
    // that holds no image of its own (a set marker, a damaged layer) would
    // stop the merge halfway, so such a list is refused before anything
    // changes.
    std::vector<int32_t> above;
    for (int32_t i = a; i < getLayerCount(); ++i) {
        const CLayerData* l = getLayerData(i);
        if (!l->Visible()) continue;
        if (l->FLayerType != ltRaster || !l->imageTC || !l->imageTC->isEnable()) return false;
        if (i != a) above.push_back(i);
    }
    TMergeStopGuard hold(*this);
    const int32_t active = ActiveLayer();
    const CLayerData* activeLayer = getLayerData(active);
    const int32_t activeID = activeLayer ? activeLayer->uniqueID : -1;
    // The merge is made on a copy of the lowest layer standing in its
    // place; the layer itself and those merged into it go to the history
    // untouched, and a failed step puts the layer back as it was.
    CLayerMngr::LayerPtr merged;
    try {
        // With the layer's own history too: the oldest streams undo a
        // layer's last step on the layer itself.
        merged = std::make_unique<CLayerData>(a, getLayerData(a)->hasUndo());
    } catch (const std::bad_alloc&) {
    }
    TMTC scratch(m_paperSize.x, m_paperSize.y);
    if (!merged || !merged->createLayer(*getLayerData(a)) || !merged->copy(*getLayerData(a)) ||
        !scratch.isEnable()) {
        err_memHandler();
        return false;
    }
    CLayerData* A = merged.get();
    CLayerMngr::LayerPtr original = layerMngr->popAt(a);
    layerMngr->insertAt(a, std::move(merged));
    const sBox whole = boxFromSize(m_paperSize);
    for (int32_t b : above) {
        const CLayerData* B = getLayerData(b);
        // Both layers composed on the neutral colour of the lower one's
        // mode, in paper coordinates.
        scratch.maskImage(whole, 0x00FFFFFFu, getLayerModeBgColor(A->Mode()).all);
        if (isPaintLevelQs1()) {
            A->oldBltTo(scratch, -A->viewPos.x, -A->viewPos.y);
            B->oldBltTo(scratch, -B->viewPos.x, -B->viewPos.y);
        } else {
            A->bltTo(scratch, -A->viewPos.x, -A->viewPos.y);
            B->bltTo(scratch, -B->viewPos.x, -B->viewPos.y);
            scratch.setAlphaAll(255);
        }
        if (!bltToLayer(a, scratch, sPos{A->viewPos.x, A->viewPos.y}, whole, 255)) {
            layerMngr->popAt(a);
            layerMngr->insertAt(a, std::move(original));
            layerMngr->renumberIndex();
            err_memHandler();
            return false;
        }
        A->setOpacity(255);
        if (isPaintLevelQs1()) chkOldMaskMode(a, A->Mode());
    }
    // The layer as it was and those merged into it, each at its old index.
    auto list = std::make_unique<std::vector<CLayerData*>>(size_t(getLayerCount()), nullptr);
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        (*list)[size_t(*it)] = layerMngr->popAt(*it).release();
    (*list)[size_t(a)] = original.release();
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    A->updateMipmapCaches();
    updatePreview(a);
    if (undo) {
        SUndoArgs u;
        u.val[0] = SUndoArg(active);
        u.val[1] = SUndoArg(activeID);
        u.val[2] = SUndoArg(a);
        u.data = SUndoArg::lend(A);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexBindAllLayers, std::move(u));
        if (eventMngr && eventMngr->canRecord()) eventMngr->pushEventGlobalCmd(EVP_COMBINE_VISIBLE);
    } else {
        for (CLayerData* l : *list) delete l;
    }
    FLastUpdateRect = paperRect();
    EventLayerActive(flow, 0);
    return true;
}
