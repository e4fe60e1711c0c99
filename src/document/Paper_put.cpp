// TPaper: the painting state of a stroke or fill on the active layer.
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "image/strokePut.h"
#include "paint/gradate.h"

// The mask limits painting only while the document's mask switch is on and
// the active mask has an image. Puts get positions on the active layer, and
// the mask may lie elsewhere on the paper: layer point p is paper point
// p - layer viewPos, which is mask point p - layer viewPos + mask viewPos.
// The gradient puts paint the document's gradient. The tone source and
// whether the window replays drawing events are not the document's to know;
// they stay as the caller set them.
void TPaper::buildPutContext(SPutContext& ctx, TStrokePutSwitches* stroke) const {
    const CLayerData* layer = getActiveLayerData();
    const CMaskData* mask = bEnbMask && maskMngr ? maskMngr->getActiveMask() : nullptr;
    ctx.mask = nullptr;
    ctx.maskOffset = {0, 0};
    if (mask != nullptr && mask->hasMask()) {
        const TPoint at = layer != nullptr ? layer->viewPos : TPoint{0, 0};
        ctx.mask = mask->maskTC;
        ctx.maskOffset = {mask->viewPos.x - at.x, mask->viewPos.y - at.y};
    }
    ctx.grad = m_grad.get();
    ctx.layerCount = getLayerCount();
    ctx.layerLockTransparent = layer != nullptr && layer->MaskProtected();
    ctx.paintLevelQs1 = isPaintLevelQs1();
    setupStrokePutForPaper(ctx, stroke);
}
