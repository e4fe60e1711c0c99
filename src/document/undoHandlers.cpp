// The dispatch of the document's undo handlers by the entry's data type.
#include "document/undoHandlers.h"

#include "document/undoHandlers_detail.h"

using namespace undo_handlers;

namespace {

// The handlers of one data type.
struct SKind {
    // Fills a new entry from what the operation pushed; false when the entry cannot be made.
    bool (*make)(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);
    // Carries out one undo or redo step, in the direction given by s.redo.
    bool (*apply)(SStep& s);
};

bool makeMask(TPaper& p, CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    return p.masks() && takeArgsForActiveLayer(p, e, obj, args);
}
bool makeRuler(TPaper& p, CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    return p.rulers() && takeArgsForActiveLayer(p, e, obj, args);
}
bool applyMaskStep(SStep& s) {
    return s.paper.masks() && applyMask(s, *s.paper.masks());
}
bool applyRulerStep(SStep& s) {
    return s.paper.rulers() && applyRuler(s, *s.paper.rulers());
}

// The table behind both makeEntry and applyEntry. A type without handlers here gives nullptr,
// which makes both of them return false.
const SKind* kindOf(udDataType t) {
    static const SKind value{makeValue, applyValue}, complex{makeComplex, applyComplex},
        mask{makeMask, applyMaskStep}, ruler{makeRuler, applyRulerStep};
    switch (t) {
    case uddtValue:
        return &value;
    case uddtMask:
        return &mask;
    case uddtRuler:
        return &ruler;
    case uddtComplex:
        return &complex;
    default:
        return nullptr;
    }
}

} // namespace

namespace undo_handlers {

bool takeArgsForActiveLayer(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    const CLayerData* l = paper.getActiveLayerData();
    // Tested before takeArgs empties the arguments, so on this failure they are still the
    // caller's.
    if (!l) return false;
    takeArgs(e, obj, args);
    e.layerID = l->uniqueID;
    e.layerIdx = l->index;
    setWholeBox(e, *l);
    return true;
}

} // namespace undo_handlers

IUndoHandlers& paperUndoHandlers() {
    static TPaperUndoHandlers handlers;
    return handlers;
}

// Packs the two values into the first two argument slots and goes straight to makeValue, without
// looking at the entry's data type. The owner is checked before anything is moved.
bool TPaperUndoHandlers::makeValueEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArg& value,
                                        SUndoArg& value2) {
    if (!mngr.ownerPaper) return false;
    SUndoArgs args;
    args.val[0] = std::move(value);
    args.val[1] = std::move(value2);
    return makeValue(*mngr.ownerPaper, entry, obj, args);
}

bool TPaperUndoHandlers::makeEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArgs& args) {
    const SKind* k = kindOf(entry.dataType);
    return mngr.ownerPaper && k && k->make(*mngr.ownerPaper, entry, obj, args);
}

// Runs one step and turns the entry round for the next. layerIdx and box are handed on by
// reference, so the handler writes its answers straight into the caller's variables, and the entry
// remains in the caller's pointer.
bool TPaperUndoHandlers::applyEntry(CUndoMngrEx& mngr, std::unique_ptr<CUndoData>& entry, int32_t& layerIdx,
                                    CLayerData* layer, sBox& box) {
    if (!entry || !mngr.ownerPaper || !mngr.ownerObj) return false;
    CUndoData& e = *entry;
    // The kind is checked against the command: an entry whose type was
    // changed after its push is applied by nobody.
    const SKind* k = kindOf(e.dataType);
    if (!k || e.dataType != udCmdDataType(e.cmdName)) return false;
    // The direction is copied into the step here, so the handler and the flip below both work from
    // the value the entry had on arrival.
    SStep s{*mngr.ownerPaper, *mngr.ownerObj, e, layerIdx, layer, box, e.bNowRedo};
    // A failed step leaves bNowRedo alone, so the entry still stands for the same direction.
    if (!k->apply(s)) return false;
    // An entry applied as undo (false) becomes true and is redone next time; one applied as redo
    // goes back to false.
    e.bNowRedo = !s.redo;
    return true;
}
