// TPaper: the selected part of a layer cut: copied to the clipboard by the
// document window, then erased from the layer. A replayed cut leaves the
// clipboard alone.
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/vtc.h"
#include "platform/UiServices.h"

namespace {

// The layer command packet of the cut (group 4) names the mask.
constexpr int32_t kCutLayerCode = 9;

} // namespace

bool TPaper::eventEditCutLayer(TFlowImage* flow, int32_t layer, int32_t mask, bool undo) {
    const int32_t idx = mask < 0 ? getActiveMaskIndex() : mask;
    const CMaskData* m = getMaskData(idx);
    CLayerData* l = getLayerData(layer);
    sRect content;
    if (!maskHasImage(m) || !bEnbMask || !l || l->FLayerType != ltRaster || !l->imageTC ||
        !m->getMaskEnbRect(content))
        return false;
    // The cut box: the selection's content in the layer's image. A selection
    // beside the image cuts nothing, and says so.
    sRect cut = content;
    offsetRect(cut, l->viewPos.x, l->viewPos.y);
    if (!intersectRect(cut, rectFromSize(l->imageTC->imageSize))) return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    if (undo) {
        if (!paperHost().copyLayerToClipboardWithMask(*this, layer, idx)) return false;
        if (eventMngr)
            paperRecorder().pushEventLayerOp(*eventMngr, kCutLayerCode, std::vector<int32_t>{layer, idx}, {});
        pushUndo(l, rectToBox(cut), udcnAlphaFill);
    }
    sRect area{0, 0, 0, 0};
    if (!calcLayerRect(layer, area, false) || !intersectRect(area, content)) area = {0, 0, 0, 0};
    paper_util::eraseLayerByMask(*l, *m, 0);
    FLastUpdateRect = area;
    EventLayerActive(flow ? flow : FFlowImage.get(), layer);
    return true;
}
