// Shared by the handler files of the document's undo entries; see
// undoHandlers.h. Not for use elsewhere.
#pragma once

#include <utility>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"

class TRulerMngr;
struct SQuarterTurnKept;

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

using LayerList = std::vector<CLayerData*>; // held with its layers (udoDeep) or without

// The layer at i and the copy the slot owns change places.
inline bool exchangeLayer(CLayerMngr& layers, int32_t i, CUndoRef& slot, sSize* outSize) {
    if (!layers.chkIndex(i) || !slot.holds<CLayerData>() || !slot.owned()) return false;
    CLayerMngr::LayerPtr kept = takeOut<CLayerData>(slot);
    CLayerMngr::LayerPtr old = layers.__replaceLayerData(i, std::move(kept));
    if (outSize && old && old->imageTC) *outSize = old->imageTC->imageSize;
    slot.own(std::move(old));
    return true;
}

// The layer the slot owns goes into the list at i; the slot then refers
// to it. The new index, or -1 (the slot keeps it).
inline int32_t putLayerIn(CLayerMngr& layers, int32_t i, CUndoRef& slot) {
    if (i < 0 || !slot.holds<CLayerData>() || !slot.owned()) return -1;
    CLayerData* raw = slot.get<CLayerData>();
    CLayerMngr::LayerPtr l = takeOut<CLayerData>(slot);
    const int32_t at = layers.insertLayer(i, std::move(l));
    if (at < 0) {
        slot.own(std::move(l)); // refused before it was moved
        return -1;
    }
    slot.refer(raw);
    return at;
}

// The layer at i leaves the list as the slot's.
inline bool takeLayerOut(CLayerMngr& layers, int32_t i, CUndoRef& slot) {
    CLayerMngr::LayerPtr l = layers.removeAt(i);
    if (!l) return false;
    slot.own(std::move(l));
    return true;
}

// A list slot: its layers are held by the entry (deep) or by the document.
inline void holdList(CUndoRef& slot, bool deep) {
    LayerList* list = slot.get<LayerList>();
    if (!list) return;
    std::unique_ptr<LayerList> p = takeOut<LayerList>(slot);
    slot.own(std::move(p), deep ? udoDeep : udoObject);
}

// Structure entries of runs of layers; after takeArgs.
bool makeLayerRuns(TPaper& paper, CUndoData& e);
bool applyLayerRuns(SStep& s);
// Layers moved on the paper, a set moved in the list; after takeArgs.
bool makeLayerMoves(TPaper& paper, CUndoData& e);
bool applyLayerMoves(SStep& s);

bool makeValue(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);
bool applyValue(SStep& s);
bool applyMask(SStep& s, CMaskMngr& masks);
bool applyRuler(SStep& s, TRulerMngr& rulers);
bool makeComplex(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);
bool applyComplex(SStep& s);
// The whole-document size changes; after nothing (make takes the arguments).
bool isCanvasCmd(udCmdName cmd);
bool makeCanvas(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args);
bool applyCanvas(SStep& s);
// A quarter turn of the document applied by undo or redo; with kept (undo)
// the rulers and text-layer pixels it holds are put back after the turn, so
// the document is as before the turn it undoes. kept stays the entry's.
bool undoQuarterTurn(TPaper& paper, bool clockwise, const SQuarterTurnKept* kept);

} // namespace undo_handlers
