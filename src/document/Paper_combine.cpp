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
    CLayerData* A = getLayerData(a);
    TMTC scratch(m_paperSize.x, m_paperSize.y);
    // The lower layer's image as it was, put back when a step fails: the
    // layers above leave only once every step has been made, so a failure
    // changes nothing.
    std::unique_ptr<CBlockVMTC> kept;
    try {
        kept = std::make_unique<CBlockVMTC>(A->imageTC->imageSize.x, A->imageTC->imageSize.y);
    } catch (const std::bad_alloc&) {
    }
    if (!scratch.isEnable() || !kept || !kept->isEnable() || !kept->simpleCopy(*A->imageTC)) {
        err_memHandler();
        return false;
    }
    kept->initColor = A->imageTC->initColor;
    const uint8_t opacity = A->Opacity();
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
            A->replaceImage(std::move(kept));
            A->setOpacity(opacity);
            A->updateMipmapCaches();
            updatePreview(a);
            err_memHandler();
            return false;
        }
        A->setOpacity(255);
        if (isPaintLevelQs1()) chkOldMaskMode(a, A->Mode());
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) DeleteLayer(*it);
    A->updateMipmapCaches();
    updatePreview(a);
    FLastUpdateRect = paperRect();
    EventLayerActive(flow, 0);
    return true;
}
