// The entries of the whole-document size changes (canvas size, crop,
// resolution). What the operations push: obj the layer list the change
// replaced (given); d0 the active layer, with the replaced mask list as its
// object for a resolution change; d1, d2 the offset the masks were moved
// by; fifth value the replaced rulers, when the change had them.
//
// A step exchanges the lists the entry keeps with the document's, so the
// entry always holds the lists that are not shown, and moves the masks
// back (undo) or forth (redo).
#include <memory>
#include <new>

#include "document/mask2.h"
#include "document/quarterTurnUndo.h"
#include "document/undoHandlers_detail.h"
#include "rulers/rulerMngr.h"

namespace undo_handlers {

bool isCanvasCmd(udCmdName cmd) {
    return cmd == udcnComplexResize || cmd == udcnComplexReso || cmd == udcnComplexCrop;
}

bool makeCanvas(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    takeArgs(e, obj, args);
    if (!e.dataObj.holds<CLayerMngr>() || !e.dataObj.owned()) return false;
    if (e.dataValRef[0] && (e.cmdName != udcnComplexReso || !e.dataValRef[0].holds<CMaskMngr>()))
        return false;
    if (e.dataPtr && !e.dataPtr.holds<TRulerMngr>()) return false;
    const CLayerData* ref = paper.layers().getLayer(e.dataVal0.all);
    if (!ref) ref = paper.layers().getActiveLayer();
    if (!ref) return false;
    e.layerID = ref->uniqueID;
    e.layerIdx = e.dataVal0.all;
    setWholeBox(e, *ref);
    return true;
}

bool applyCanvas(SStep& s) {
    CUndoData& e = s.e;
    CLayerMngr* layers = e.dataObj.get<CLayerMngr>();
    CMaskMngr* masks = e.dataValRef[0].get<CMaskMngr>();
    if (!layers || (masks && !s.paper.masks())) return false;
    const TPoint ofs{e.dataVal1.all, e.dataVal2.all};
    const bool withRulers = e.dataPtr.holds<TRulerMngr>();
    std::unique_ptr<TRulerMngr> rulers = withRulers ? takeOut<TRulerMngr>(e.dataPtr) : nullptr;
    s.paper.__exchangeLists(nullptr, *layers, masks, withRulers ? &rulers : nullptr);
    if (rulers) e.dataPtr.own(std::move(rulers));
    if (!masks) s.paper.moveMask(s.redo ? ofs : TPoint{-ofs.x, -ofs.y});
    s.paper.updateMaskPreview();
    s.layerIdx = e.dataVal0.all;
    s.box = boxFromSize(s.paper.paperSize());
    return true;
}

bool undoQuarterTurn(TPaper& paper, bool clockwise, const SQuarterTurnKept* kept) {
    // A copy to hand over, made first: running out of memory then leaves the
    // document unturned.
    std::unique_ptr<SQuarterTurnKept> back;
    if (kept) {
        try {
            back = std::make_unique<SQuarterTurnKept>(*kept);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (!paper.doRot90(clockwise)) return false;
    return !back || restoreAfterQuarterTurn(paper, *back);
}

} // namespace undo_handlers
