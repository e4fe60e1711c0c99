// Shared by the handler files of the document's undo entries; see
// undoHandlers.h. Not for use elsewhere.
#pragma once

#include <utility>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"

class TRulerMngr;

namespace undo_handlers {

// One application of an entry. The entry stays in e when the step keeps it;
// the dispatcher flips its bNowRedo afterwards.
struct SStep {
    TPaper& paper;
    CLayerMngr& layers;
    CUndoData& e;
    int32_t& layerIdx; // the layer to make active
    CLayerData* layer; // the layer the entry's layerID names (may be null)
    sBox& box;         // what changed, in layer coordinates
    bool redo;         // the direction: the entry's bNowRedo when it was taken
};

// The entry takes the arguments as they come: dataObj from obj, value n
// (a number, or an object held as it was handed over) into dataValn and its
// object slot, dataPtr from the fifth. Enables it.
inline void takeArgs(CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    e.enable = true;
    e.dataObj = obj.takeRef();
    LDATA* v[4] = {&e.dataVal0, &e.dataVal1, &e.dataVal2, &e.dataVal3};
    for (size_t n = 0; n < 4; ++n) {
        *v[n] = args.val[n].num;
        e.dataValRef[n] = args.val[n].takeRef();
    }
    e.dataPtr = args.data.takeRef();
}

// The entry's box becomes the layer's whole image.
inline void setWholeBox(CUndoData& e, const CLayerData& l) {
    e.setBox(l.imageTC ? boxFromSize(l.imageTC->imageSize) : sBox{0, 0, 0, 0});
}
inline sBox wholeBox(const CLayerData* l) {
    return l && l->imageTC ? boxFromSize(l->imageTC->imageSize) : sBox{0, 0, 0, 0};
}

// Moves an object held in a slot out to the caller (the slot then refers to
// nothing) whether or not the slot owned it; nullptr when it holds no T.
template <class T> std::unique_ptr<T> takeOut(CUndoRef& slot) {
    std::unique_ptr<T> p = slot.take<T>();
    slot.reset();
    return p;
}

// The entries of masks and rulers belong to the active layer: the values
// as they come, and the layer's identifier, index and whole image. False
// without an active layer.
bool takeArgsForActiveLayer(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);

bool makeValue(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);
bool applyValue(SStep& s);
bool applyMask(SStep& s, CMaskMngr& masks);
bool applyRuler(SStep& s, TRulerMngr& rulers);
bool makeComplex(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);
bool applyComplex(SStep& s);

} // namespace undo_handlers
