// TPaper: the older merge of every visible layer into the lowest one, which
// drawings of the oldest builds replay. It only works when every visible
// layer has the same blend mode.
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
    TMergeStopGuard hold(*this);
    TMTC scratch(m_paperSize.x, m_paperSize.y);
    if (!scratch.isEnable()) {
        err_memHandler();
        return false;
    }
    const sBox whole = boxFromSize(m_paperSize);
    while (c >= 2) {
        int32_t b = a + 1;
        while (b < getLayerCount() && !getLayerData(b)->Visible()) ++b;
        CLayerData* A = getLayerData(a);
        const CLayerData* B = getLayerData(b);
        if (!A || !B || !A->imageTC || !B->imageTC) break;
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
        bltToLayer(a, scratch, sPos{A->viewPos.x, A->viewPos.y}, whole, 255);
        A->setOpacity(255);
        if (isPaintLevelQs1()) chkOldMaskMode(a, A->Mode());
        DeleteLayer(b);
        A->updateMipmapCaches();
        updatePreview(a);
        FLastUpdateRect = paperRect();
        c = 0;
        for (int32_t i = 0; i < getLayerCount(); ++i)
            if (const CLayerData* l = getLayerData(i); l && l->Visible()) ++c;
    }
    EventLayerActive(flow, 0);
    return true;
}
