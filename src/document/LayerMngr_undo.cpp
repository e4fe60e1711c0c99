// Undo and redo steps of the document's history, applied to the layer they
// belong to; and the layers' own histories of the oldest documents.
#include "document/LayerMngr.h"
#include "document/undoUty.h"

SUndoResult CLayerMngr::applyHistoryStep(CUndoMngrEx& undo, bool redo, int32_t& index, sBox& box,
                                         uint16_t& updateType) {
    CUndoData* top = nullptr;
    if (!(redo ? undo.getTopRedo(top) : undo.getTopUndo(top)) || !top) return udStatus::refused;
    updateType = top->getUpdateType();
    index = findLayer(top->layerID);
    CLayerData* layer = getLayer(index);
    // Structure steps find their layers themselves; any other step without
    // its layer can no longer be applied and is dropped.
    if (top->dataType != uddtComplex && !layer) {
        if (redo)
            undo.popRedo();
        else
            undo.popUndo();
        return udStatus::failed;
    }
    sBox changed{0, 0, 0, 0};
    const bool ok = redo ? undo.popRedo(index, layer, changed) : undo.popUndo(index, layer, changed);
    if (!ok) {
        if (redo) return udStatus::failed;
        undo.cleanAll();
        return udStatus::historyCleared;
    }
    box = changed;
    return udStatus::done;
}

SUndoResult CLayerMngr::doUndo(CUndoMngrEx& undo, int32_t& index, sBox& box, uint16_t& updateType) {
    return applyHistoryStep(undo, false, index, box, updateType);
}

SUndoResult CLayerMngr::doRedo(CUndoMngrEx& undo, int32_t& index, sBox& box, uint16_t& updateType) {
    return applyHistoryStep(undo, true, index, box, updateType);
}

void CLayerMngr::freeUndoMngrAll() {
    for (const auto& l : FItems) l->freeUndo();
}

uint64_t CLayerMngr::calcUndoMemSize() const {
    uint64_t bytes = 0;
    for (const auto& l : FItems) bytes += l->calcUndoMemSize();
    return bytes;
}
