// The document's packet writers of layer flips, turns and scales and of the
// whole-document commands.
#include "events/evntMngr.h"
#include "events/evntRecord.h"

bool CPaperEventRecorder::pushEventLayerCmdEx(CEventMngr& rec, int32_t code, int32_t layer, int32_t second,
                                              int32_t a, int32_t b) {
    // The merges share the recorder's writer but come through pushEventLayerOp.
    if (!evCodeIn(code, {38, 39, 40, 41, 48, 49, 50, 51})) return false;
    return rec.pushEventLayerCmdEx(layer, second, code, a, b);
}

bool CPaperEventRecorder::pushEventPaperCmd(CEventMngr& rec, int32_t code) {
    return rec.pushEventGlobalCmd(code);
}
