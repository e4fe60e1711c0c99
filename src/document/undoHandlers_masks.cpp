// Mask entries: masks inserted, removed, exchanged, moved, inverted,
// shifted and renamed, and the mask state of the document. The mask an
// entry works on is found by its index and checked by its identifier, so an
// entry never acts on a mask that took another one's place.
#include <string>

#include "document/mask2.h"
#include "document/undoHandlers_detail.h"

namespace undo_handlers {

namespace {

using MaskPtr = CMaskMngr::MaskPtr;

bool maskIs(const CMaskMngr& masks, int32_t i, int32_t id) {
    const CMaskData* m = masks.getMask(i);
    return m && m->uniqueID == id;
}

// Exchanges the mask at i with the one the entry owns.
bool exchangeMask(CMaskMngr& masks, int32_t i, CUndoRef& slot) {
    if (!masks.chkIndex(i) || !slot.holds<CMaskData>() || !slot.owned()) return false;
    MaskPtr kept = takeOut<CMaskData>(slot);
    MaskPtr old = masks.replaceAt(i, std::move(kept));
    masks.renumberIndex();
    slot.own(std::move(old));
    return true;
}

// Takes the mask at i out into the slot.
bool takeMaskOut(CMaskMngr& masks, int32_t i, CUndoRef& slot) {
    MaskPtr m = masks.removeAt(i);
    if (!m) return false;
    masks.renumberIndex();
    masks.chkCurIndex();
    slot.own(std::move(m));
    return true;
}

// Puts the mask the slot owns in at i; the slot then refers to it when
// keepRef, else to nothing.
bool putMaskIn(CMaskMngr& masks, int32_t i, CUndoRef& slot, bool keepRef) {
    if (!slot.holds<CMaskData>() || !slot.owned()) return false;
    CMaskData* raw = slot.get<CMaskData>();
    MaskPtr m = takeOut<CMaskData>(slot);
    if (masks.insertAt(i, std::move(m)) < 0) {
        slot.own(std::move(m)); // insertAt moves only on success
        return false;
    }
    masks.renumberIndex();
    if (keepRef) slot.refer(raw);
    return true;
}

} // namespace

bool applyMask(SStep& s, CMaskMngr& masks) {
    CUndoData& e = s.e;
    if (e.cmdName != udcnMaskTransform) e.setBox(wholeBox(s.layer));
    const bool redo = s.redo;
    const int32_t d0 = e.dataVal0.all, d1 = e.dataVal1.all, d2 = e.dataVal2.all, d3 = e.dataVal3.all;
    const sSize ps = s.paper.paperSize();
    switch (e.cmdName) {
    case udcnMaskInsert:
    case udcnMaskInsert2:
    case udcnMaskPaste: {
        const bool same = e.cmdName == udcnMaskInsert ? maskIs(masks, d0, d1)
                                                      : masks.getMask(d0) == e.dataObj.get<CMaskData>();
        // A new mask that took a default caption's number (d3 1) gives it
        // back, so the next new mask is named as in a replay that never
        // made this one.
        const int32_t numbered = e.cmdName == udcnMaskInsert && d3 == 1 ? 1 : 0;
        if (!redo) {
            if (!same || !masks.getMask(d0) || !takeMaskOut(masks, d0, e.dataObj)) return false;
            masks.setCurIndex(e.dataVal2.w0);
            masks.totalNum -= numbered;
        } else {
            if (!putMaskIn(masks, d0, e.dataObj, e.cmdName != udcnMaskInsert)) return false;
            masks.setCurIndex(e.dataVal2.w1);
            masks.totalNum += numbered;
        }
        break;
    }
    case udcnMaskRemove:
        if (!redo) {
            if (!putMaskIn(masks, d0, e.dataObj, false)) return false;
            masks.setCurIndex(e.dataVal2.w0);
        } else {
            if (!maskIs(masks, d0, d1) || !takeMaskOut(masks, d0, e.dataObj)) return false;
            masks.setCurIndex(e.dataVal2.w1);
        }
        break;
    case udcnMaskReplace: {
        if (!maskIs(masks, d0, d1) || !exchangeMask(masks, d0, e.dataObj)) return false;
        const CMaskData* now = masks.getMask(d0);
        e.dataVal1.all = now ? now->uniqueID : -1;
        break;
    }
    case udcnMaskActivate:
        masks.setCurIndex(redo ? d0 : d2);
        break;
    case udcnMaskMove: {
        const int32_t from = redo ? d0 : d1, to = redo ? d1 : d0;
        const CMaskData* m = masks.getMask(from);
        if (!m || m->uniqueID != d2 || masks.moveMask(to, from) != to) return false;
        masks.setCurIndex(to);
        break;
    }
    case udcnMaskInvert:
        if (!maskIs(masks, d0, d1) || !masks.invertMask(d0)) return false;
        masks.getMask(d0)->updatePreview(ps.x, ps.y);
        break;
    case udcnMaskMovePos: {
        if (!maskIs(masks, d0, d1)) return false;
        CMaskData* m = masks.getMask(d0);
        const int32_t sign = redo ? -1 : 1;
        m->viewPos = {m->viewPos.x + sign * d2, m->viewPos.y + sign * d3};
        m->updatePreview(ps.x, ps.y);
        break;
    }
    case udcnMaskState:
        s.paper.setMaskState(e.dataVal0.w0 != 0, e.dataVal0.w1 != 0);
        e.swapValue01();
        break;
    case udcnMaskBind:
        if (!exchangeMask(masks, d1, e.dataObj)) return false;
        break;
    case udcnMaskName: {
        CMaskData* m = masks.getMask(d0);
        const std::string* t = e.dataValRef[redo ? 2 : 1].get<std::string>();
        if (!m || !t) return false;
        m->title = *t;
        break;
    }
    case udcnMaskTransform:
        if (!exchangeMask(masks, d0, e.dataObj)) return false;
        s.layerIdx = e.layerIdx;
        break;
    default:
        return false;
    }
    s.box = e.getBox();
    return true;
}

} // namespace undo_handlers
