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
    TMergeStopGuard hold(*this);
    if (!undoMngrEx) {
        // A layer's own history redoes its pixels; nothing is reported done
        // that was not.
        CLayerData* l = getLayerData(index);
        sBox box{0, 0, 0, 0};
        if (!l || !l->doRedo(nullptr, box)) return false;
        rect = boxToRect(box);
        FLastUpdateRect = rect;
        if (flow) RefreshFlow(*flow, index, false);
        return true;
    }
    return stepHistory(true, flow, index, rect, update);
}
