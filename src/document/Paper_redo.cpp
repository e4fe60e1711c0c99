// TPaper: redo of the last undone document step, with the recorder moving
// forward one event; the undo half and the shared step are in Paper_undo.cpp.
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"

bool TPaper::canLayerRedo(int32_t index) const {
    if (undoMngrEx) return !FNowUndoOrRedo && undoMngrEx->canRedo();
    const CLayerData* l = getLayerData(index);
    return l && l->canRedo();
}

bool TPaper::eventLayerRedo(TFlowImage* flow, int32_t& index, sRect& rect, uint16_t& update) {
    if (!canLayerRedo(index)) return false;
    // A layer's own history redoes its pixels: a redo is never reported
    // done that did nothing.
    if (!undoMngrEx) return stepOwnHistory(true, flow, index, rect);
    TMergeStopGuard hold(*this);
    return stepHistory(true, flow, index, rect, update);
}
