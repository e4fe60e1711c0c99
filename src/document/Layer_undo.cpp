// CLayerData: the layer's own pixel history, kept by layers of the oldest
// documents, which had no document-wide history. It holds pixel steps of
// level 0 only; the reduced levels and the preview are always derived from
// level 0 again.
#include "document/Layer.h"
#include "document/undoUty.h"

bool CLayerData::canUndo() const {
    return undoMngr && undoMngr->canUndo();
}

bool CLayerData::canRedo() const {
    return undoMngr && undoMngr->canRedo();
}

void CLayerData::disposeUndo() {
    if (undoMngr) undoMngr->cleanAll();
}

void CLayerData::freeUndo() {
    undoMngr.reset();
}

uint64_t CLayerData::calcUndoMemSize() const {
    return undoMngr ? undoMngr->getUsedMemSize() : 0;
}

SUndoResult CLayerData::pushImageAll() {
    if (!imageTC) return udStatus::refused;
    return pushImagePart(boxFromSize(imageTC->imageSize));
}

SUndoResult CLayerData::pushImagePart(const sBox& box) {
    if (!undoMngr || !imageTC || !imageTC->isEnable()) return udStatus::refused;
    return undoMngr->pushUndo(index, uniqueID, box, *imageTC);
}

bool CLayerData::applyOwnHistory(bool redo, TMTC* dst, sBox& box) {
    if (!undoMngr || !imageTC || !imageTC->isEnable()) return false;
    sBox restored{0, 0, 0, 0};
    if (!(redo ? undoMngr->popRedo(*imageTC, restored) : undoMngr->popUndo(*imageTC, restored))) return false;
    // The reduced levels would otherwise go on showing the undone pixels at
    // lower zooms and in the preview.
    updateMipmapCaches(restored);
    updatePreview();
    if (dst && dst->isEnable()) copyTo(*dst, restored);
    box = restored;
    return true;
}

bool CLayerData::doUndo(TMTC* dst, sBox& box) {
    return applyOwnHistory(false, dst, box);
}

bool CLayerData::doRedo(TMTC* dst, sBox& box) {
    return applyOwnHistory(true, dst, box);
}
