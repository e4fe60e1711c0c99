// The dispatch of the document's undo handlers by the entry's data type.
#include "document/undoHandlers.h"

#include "document/undoHandlers_detail.h"

using namespace undo_handlers;

IUndoHandlers& paperUndoHandlers() {
    static TPaperUndoHandlers handlers;
    return handlers;
}

bool TPaperUndoHandlers::makeValueEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArg& value,
                                        SUndoArg& value2) {
    if (!mngr.ownerPaper) return false;
    SUndoArgs args;
    args.val[0] = std::move(value);
    args.val[1] = std::move(value2);
    return makeValue(*mngr.ownerPaper, entry, obj, args);
}

bool TPaperUndoHandlers::makeEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArgs& args) {
    if (!mngr.ownerPaper) return false;
    TPaper& p = *mngr.ownerPaper;
    switch (entry.dataType) {
    case uddtValue:
        return makeValue(p, entry, obj, args);
    case uddtMask:
        return makeMask(p, entry, obj, args);
    case uddtRuler:
        return makeRuler(p, entry, obj, args);
    case uddtComplex:
        return makeComplex(p, entry, obj, args);
    default:
        return false;
    }
}

bool TPaperUndoHandlers::applyEntry(CUndoMngrEx& mngr, std::unique_ptr<CUndoData>& entry, int32_t& layerIdx,
                                    CLayerData* layer, sBox& box) {
    if (!entry || !mngr.ownerPaper || !mngr.ownerObj) return false;
    CUndoData& e = *entry;
    // The kind is checked against the command: an entry whose type was
    // changed after its push is applied by nobody.
    if (e.dataType != udCmdDataType(e.cmdName)) return false;
    SStep s{*mngr.ownerPaper, *mngr.ownerObj, e, layerIdx, layer, box, e.bNowRedo};
    bool ok = false;
    switch (e.dataType) {
    case uddtValue:
        ok = applyValue(s);
        break;
    case uddtMask:
        ok = applyMask(s);
        break;
    case uddtRuler:
        ok = applyRuler(s);
        break;
    case uddtComplex:
        ok = applyComplex(s);
        break;
    default:
        break;
    }
    if (ok) e.bNowRedo = !s.redo;
    return ok;
}
