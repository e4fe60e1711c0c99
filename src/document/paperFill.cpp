// TPaper's side of the figure fills.
#include "document/paperFill.h"

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"

SFillLimits paperFillLimits(const TPaper& paper, bool useMask) {
    return paperFillLimits(paper, paper.getActiveLayerData(), useMask);
}

SFillLimits paperFillLimits(const TPaper& paper, const CLayerData* layer, bool useMask) {
    SFillLimits limits;
    if (layer == nullptr) return limits;
    sRect lr;
    layer->getLayerRect(lr);
    limits.layerSize = {lr.x1 - lr.x0, lr.y1 - lr.y0};
    if (!useMask || !paper.isMaskEnabled() || paper.masks() == nullptr) return limits;
    const CMaskData* mask = paper.masks()->getActiveMask();
    if (mask == nullptr || !mask->hasMask()) return limits;
    limits.maskApplies = true;
    // Paper point p is layer point p + viewPos.
    sRect r;
    if (mask->getMaskEnbRect(r) && intersectRect(r, paper.paperRect())) {
        offsetRect(r, layer->viewPos.x, layer->viewPos.y);
        limits.maskHasRect = true;
        limits.maskRect = r;
    }
    return limits;
}
