// Layer-structure entries over runs of layers: merges that keep the merged
// layers, layer sets added, duplicated and deleted, whole runs of saved
// copies, the order of every layer, and an alpha clear.
//
// What the operations push (obj, values d0..d3, fifth value), per command:
//   30 52     obj the merged layers, lowest first (given); d0 their number;
//             d1 the index of the first, where the merged layer stands
//   32        obj the merged layers, top first (given); d0 the first index,
//             d1 the index to activate on undo, d2 the last index
//   65        obj as 32; d0 the merged layer's uniqueID; d2, d3 the first
//             and last index of the set
//   42        obj a list with one slot per index before the merge, holding
//             the merged layers (given); fifth value the merged layer
//             (lent, at index 0); d0 the index to activate on undo
//   51        obj the removed group layer (given, out of the list); d0 its
//             index; d2 the number of members after it
//   53        obj the removed layers, lowest first (given); d0 the first
//             index, d1 their number, d2 the index to activate on redo
//   61        d0 the new set's begin marker's uniqueID; d2 the index to
//             activate on undo
//   67        obj the uniqueIDs of every layer in the order the step does
//             not show (given; without the set's markers while they are
//             in the list); d0, d1 the markers' uniqueIDs; d2, d3 the index
//             to activate after redo and after undo; the fifth value holds
//             the markers (given) while they are out of the list
//   63        d0 the index to activate on redo, d1 the index where the
//             duplicate starts, d2 its end marker's uniqueID
//   64        obj the set's layers, lowest first (given); d0 where they
//             stood, d1 the end marker's index while the set is in the
//             list, d2 the index to activate on redo
//   66        obj saved copies (given), each knowing its index; d0 the
//             layer index to report
//   33 85-89  obj one slot per list index, a saved copy or empty (given);
//             fifth value the mask before, when it changed (given); d0 the
//             layer index to report, d1 the mask index
//   74        obj the uniqueIDs of all layers in the order to restore
//             (given); d0 the position in it of the layer to activate
//   59        d0 and the fifth value byte blocks with the alpha before and
//             after (given); d1 the position (x low, y high 16 bits), d2
//             the size (width low, height high); d3 the layer index
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "document/mask2.h"
#include "document/undoHandlers_detail.h"

namespace undo_handlers {

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using IDList = std::vector<int32_t>;

bool noneMissing(const LayerList& list) {
    return std::none_of(list.begin(), list.end(), [](const CLayerData* l) { return l == nullptr; });
}

// The list's layers go in at `at`, the lowest at `at` (the list lowest
// first, or top first with topFirst); the list is emptied.
bool insertRun(CLayerMngr& layers, int32_t at, LayerList& list, bool topFirst) {
    if (at < 0 || !noneMissing(list)) return false;
    const int32_t n = int32_t(list.size());
    for (int32_t k = 0; k < n; ++k) {
        CLayerData* l = list[size_t(topFirst ? n - 1 - k : k)];
        layers.insertAt(at + k, LayerPtr(l));
    }
    list.clear();
    layers.chkCurIndex();
    layers.renumberIndex();
    return true;
}

// Layers first..last leave the list into `list` (lowest first, or top first).
bool takeRun(CLayerMngr& layers, int32_t first, int32_t last, LayerList& list, bool topFirst) {
    if (first > last || !layers.chkIndex(first) || !layers.chkIndex(last) || !list.empty()) return false;
    for (int32_t i = last; i >= first; --i) list.push_back(layers.popAt(i).release());
    if (!topFirst) std::reverse(list.begin(), list.end());
    layers.chkCurIndex();
    layers.renumberIndex();
    return true;
}

// Undo of a merge: the merged layer at `at` leaves, the kept layers take
// its place, and the list then keeps the merged layer.
bool splitMerged(CLayerMngr& layers, int32_t at, LayerList& list, bool topFirst) {
    if (!layers.getLayer(at) || list.empty() || !noneMissing(list)) return false;
    LayerPtr merged = layers.popAt(at);
    insertRun(layers, at, list, topFirst);
    list.assign(1, merged.release());
    return true;
}

// Redo of a merge: layers first..last go into the list and the merged layer
// it kept stands at `at`.
bool joinMerged(CLayerMngr& layers, int32_t first, int32_t last, int32_t at, LayerList& list, bool topFirst) {
    if (list.size() != 1 || !list[0]) return false;
    LayerPtr merged(list[0]);
    list.clear();
    if (!takeRun(layers, first, last, list, topFirst)) {
        list.assign(1, merged.release());
        return false;
    }
    layers.insertAt(at, std::move(merged));
    layers.chkCurIndex();
    layers.renumberIndex();
    return true;
}

// Each saved copy and the layer at its index (its own index, or its slot
// with bySlot) change places.
bool exchangeCopies(CLayerMngr& layers, LayerList& list, bool bySlot) {
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k] && !layers.chkIndex(bySlot ? int32_t(k) : list[k]->index)) return false;
    for (size_t k = 0; k < list.size(); ++k) {
        if (!list[k]) continue;
        const int32_t i = bySlot ? int32_t(k) : list[k]->index;
        list[k] = layers.__replaceLayerData(i, LayerPtr(list[k])).release();
    }
    return true;
}

// The begin marker of the set whose end marker is at end, -1 when end is no
// end marker.
int32_t setBeginOf(const CLayerMngr& layers, int32_t end) {
    const CLayerData* l = layers.getLayer(end);
    if (!l || l->FLayerType != ltSetEnd) return -1;
    const int32_t b = layers.getPairIndex(end);
    return b >= 0 && b < end ? b : -1;
}

IDList currentOrder(const CLayerMngr& layers) {
    IDList ids;
    for (int32_t i = 0; i < layers.Count(); ++i) ids.push_back(layers.getLayer(i)->uniqueID);
    return ids;
}

// The list takes the order of ids: every identifier once, every layer named.
bool reorder(CLayerMngr& layers, const IDList& ids) {
    if (int32_t(ids.size()) != layers.Count()) return false;
    std::unordered_map<int32_t, LayerPtr> byID;
    IDList seen = ids;
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return false;
    for (int32_t id : ids)
        if (layers.findLayer(id) < 0) return false;
    while (layers.Count() > 0) {
        LayerPtr l = layers.popAt(layers.Count() - 1);
        const int32_t id = l->uniqueID;
        byID.emplace(id, std::move(l));
    }
    for (int32_t id : ids) layers.insertAt(layers.Count(), std::move(byID[id]));
    layers.chkCurIndex();
    layers.renumberIndex();
    return true;
}

// Undo of a set made around layers: its markers leave the list into the
// entry, the other layers take their old order back, and the entry keeps
// the order they stood in for redo.
bool undoSetFromLayers(CLayerMngr& layers, CUndoData& e) {
    IDList* ids = e.dataObj.get<IDList>();
    const int32_t b = layers.findLayer(e.dataVal0.all), end = layers.findLayer(e.dataVal1.all);
    if (!ids || b < 0 || setBeginOf(layers, end) != b || e.dataPtr) return false;
    IDList shown = currentOrder(layers);
    auto markers = std::make_unique<LayerList>();
    LayerPtr endMarker = layers.popAt(end);
    LayerPtr beginMarker = layers.popAt(b);
    *markers = {beginMarker.release(), endMarker.release()};
    if (!reorder(layers, *ids)) {
        layers.insertAt(b, LayerPtr((*markers)[0]));
        layers.insertAt(end, LayerPtr((*markers)[1]));
        layers.chkCurIndex();
        layers.renumberIndex();
        return false;
    }
    e.dataPtr.own(std::move(markers), udoDeep);
    *ids = std::move(shown);
    return true;
}

// Its redo: the markers go back in and every layer takes the order the
// entry kept.
bool restoreSetFromLayers(CLayerMngr& layers, CUndoData& e) {
    IDList* ids = e.dataObj.get<IDList>();
    LayerList* markers = e.dataPtr.get<LayerList>();
    if (!ids || !markers || markers->size() != 2 || !noneMissing(*markers) || !e.dataPtr.owned() ||
        int32_t(ids->size()) != layers.Count() + 2)
        return false;
    for (const int32_t id : *ids)
        if (layers.findLayer(id) < 0 && id != (*markers)[0]->uniqueID && id != (*markers)[1]->uniqueID)
            return false;
    IDList shown = currentOrder(layers);
    std::unique_ptr<LayerList> held = takeOut<LayerList>(e.dataPtr);
    for (CLayerData* l : *held) layers.insertAt(layers.Count(), LayerPtr(l));
    held->clear();
    if (!reorder(layers, *ids)) return false;
    *ids = std::move(shown);
    return true;
}

const CUndoBlock* alphaBlock(const CUndoRef& r, const LDATA& size) {
    const CUndoBlock* b = r.get<CUndoBlock>();
    return b && b->isValid() && b->buf.w == size.w0 && b->buf.h == size.w1 ? b : nullptr;
}

} // namespace

bool makeLayerRuns(TPaper& paper, CUndoData& e) {
    CLayerMngr& layers = paper.layers();
    const int32_t d0 = e.dataVal0.all, d1 = e.dataVal1.all, d2 = e.dataVal2.all, d3 = e.dataVal3.all;
    LayerList* list = e.dataObj.get<LayerList>();
    const CLayerData* ref = nullptr;
    switch (e.cmdName) {
    case udcnComplexLayerBindClippingGroup:
    case udcnComplexBindLayerGroup:
        if (!list || int32_t(list->size()) != d0 || d0 < 1 || !noneMissing(*list)) return false;
        ref = layers.getLayer(d1);
        e.layerIdx = d1;
        break;
    case udcnComplexBindClippingGroupEx:
        if (!list || int32_t(list->size()) != d2 - d0 + 1 || !noneMissing(*list)) return false;
        ref = layers.getLayer(d0);
        break;
    case udcnComplexMergeLayerset:
        if (!list || int32_t(list->size()) != d3 - d2 + 1 || !noneMissing(*list)) return false;
        e.layerIdx = layers.findLayer(d0);
        ref = layers.getLayer(e.layerIdx);
        break;
    case udcnComplexBindAllLayers: {
        // The merged layer stands at d2: 0 for the flattens, the lowest
        // shown layer's place for the older merge of every shown layer.
        const CLayerData* merged = e.dataPtr.get<CLayerData>();
        if (!list || list->empty() || !merged || layers.getLayer(d2) != merged) return false;
        ref = merged;
        break;
    }
    case udcnComplexDelLayerGroup:
        ref = e.dataObj.get<CLayerData>();
        if (!ref || layers.indexOf(ref) >= 0 || d0 < 0) return false;
        e.layerIdx = d0;
        break;
    case udcnComplexDelGroupLayers:
        if (!list || int32_t(list->size()) != d1 || !noneMissing(*list)) return false;
        e.layerIdx = d2;
        ref = layers.getActiveLayer();
        break;
    case udcnComplexAddLayerset:
    case udcnComplexDuplicateLayerset: {
        const int32_t id = e.cmdName == udcnComplexAddLayerset ? d0 : d2;
        ref = layers.getLayer(layers.findLayer(id));
        const eLayerType want = e.cmdName == udcnComplexAddLayerset ? ltSetBegin : ltSetEnd;
        if (!ref || ref->FLayerType != want) return false;
        if (!list) e.dataObj.own(std::make_unique<LayerList>(), udoDeep);
        break;
    }
    case udcnComplexDeleteLayerset:
        if (!list || list->empty() || !noneMissing(*list)) return false;
        ref = layers.getActiveLayer();
        break;
    case udcnComplexAddLayersetFromSelectedLayers: {
        const IDList* ids = e.dataObj.get<IDList>();
        const int32_t b = layers.findLayer(d0), end = layers.findLayer(d1);
        if (!ids || int32_t(ids->size()) != layers.Count() - 2 || b < 0 || setBeginOf(layers, end) != b ||
            e.dataPtr)
            return false;
        e.layerIdx = d2;
        ref = layers.getLayer(d2);
        break;
    }
    case udcnComplexCutOutsideLayerset:
    case udcnComplexTransformLayer:
    case udcnComplexFlipSelectedLayersHorizontally:
    case udcnComplexFlipSelectedLayersVertically:
    case udcnComplexRotateSelectedLayers90:
    case udcnComplexRotateSelectedLayers180:
    case udcnComplexRotateSelectedLayers270:
        if (!list || list->empty()) return false;
        if (e.cmdName != udcnComplexCutOutsideLayerset && int32_t(list->size()) != layers.Count())
            return false;
        if (e.dataPtr && !e.dataPtr.holds<CMaskData>()) return false;
        e.layerIdx = d0;
        ref = layers.getLayer(d0);
        break;
    case udcnComplexInsertLayers: {
        const IDList* ids = e.dataObj.get<IDList>();
        if (!ids || int32_t(ids->size()) != layers.Count()) return false;
        for (int32_t id : *ids)
            if (layers.findLayer(id) < 0) return false;
        ref = layers.getActiveLayer();
        break;
    }
    case udcnComplexClearWithMask:
        ref = layers.getLayer(d3);
        if (!alphaBlock(e.dataValRef[0], e.dataVal2) || !alphaBlock(e.dataPtr, e.dataVal2)) return false;
        e.layerIdx = d3;
        break;
    default:
        return makeLayerMoves(paper, e);
    }
    if (!ref) return false;
    e.layerID = ref->uniqueID;
    setWholeBox(e, *ref);
    return true;
}

bool applyLayerRuns(SStep& s) {
    CUndoData& e = s.e;
    CLayerMngr& layers = s.layers;
    const bool redo = s.redo;
    const int32_t d0 = e.dataVal0.all, d1 = e.dataVal1.all, d2 = e.dataVal2.all, d3 = e.dataVal3.all;
    LayerList* list = e.dataObj.get<LayerList>();
    switch (e.cmdName) {
    case udcnComplexLayerBindClippingGroup:
    case udcnComplexBindLayerGroup: {
        const int32_t at = e.layerIdx;
        if (!list || !(redo ? joinMerged(layers, at, at + d0 - 1, at, *list, false)
                            : splitMerged(layers, at, *list, false)))
            return false;
        // The merged layer stood first; undone, the kept layers stand from
        // there and the merged one left above them.
        s.layerIdx = at;
        s.box = wholeBox(layers.getLayer(at));
        return true;
    }
    case udcnComplexBindClippingGroupEx:
        if (!list ||
            !(redo ? joinMerged(layers, d0, d2, d0, *list, true) : splitMerged(layers, d0, *list, true)))
            return false;
        s.layerIdx = redo ? d0 : d1;
        return true;
    case udcnComplexMergeLayerset: {
        if (!list) return false;
        if (!redo) {
            const int32_t at = layers.findLayer(e.layerID);
            if (at < 0 || !splitMerged(layers, at, *list, true)) return false;
            s.layerIdx = d3;
        } else {
            if (!joinMerged(layers, d2, d3, e.layerIdx, *list, true)) return false;
            s.layerIdx = e.layerIdx;
        }
        return true;
    }
    case udcnComplexBindAllLayers: {
        if (!list) return false;
        if (!redo) {
            if (!layers.getLayer(d2) || layers.getLayer(d2) != e.dataPtr.get<CLayerData>()) return false;
            e.dataPtr.own(layers.popAt(d2));
            for (size_t k = 0; k < list->size(); ++k)
                if ((*list)[k]) layers.insertAt(int32_t(k), LayerPtr((*list)[k]));
            s.layerIdx = d0;
        } else {
            for (size_t k = 0; k < list->size(); ++k)
                if ((*list)[k] && layers.getLayer(int32_t(k)) != (*list)[k]) return false;
            CLayerData* merged = e.dataPtr.get<CLayerData>();
            if (!merged || !e.dataPtr.owned()) return false;
            for (size_t k = list->size(); k-- > 0;)
                if ((*list)[k]) layers.popAt(int32_t(k)).release();
            layers.insertAt(d2, takeOut<CLayerData>(e.dataPtr));
            e.dataPtr.refer(merged);
            // Every merge of the shown layers leaves layer 0 active.
            s.layerIdx = 0;
        }
        holdList(e.dataObj, redo);
        layers.chkCurIndex();
        layers.renumberIndex();
        return true;
    }
    case udcnComplexDelLayerGroup: {
        if (!redo) {
            const int32_t at = putLayerIn(layers, e.layerIdx, e.dataObj);
            if (at < 0) return false;
            layers.modifyGroup(at + 1, d2, 1, true);
            s.layerIdx = at;
        } else {
            const int32_t at = layers.findLayer(e.layerID);
            if (at < 0) return false;
            layers.modifyGroup(at + 1, d2, -1, true);
            if (!takeLayerOut(layers, at, e.dataObj)) return false;
            s.layerIdx = layers.ActiveIndex();
        }
        return true;
    }
    case udcnComplexDelGroupLayers:
        if (!list ||
            !(redo ? takeRun(layers, d0, d0 + d1 - 1, *list, false) : insertRun(layers, d0, *list, false)))
            return false;
        s.layerIdx = redo ? e.layerIdx : d0;
        return true;
    case udcnComplexAddLayerset: {
        if (!list) return false;
        if (!redo) {
            const int32_t b = layers.findLayer(e.layerID);
            const CLayerData* begin = layers.getLayer(b);
            const int32_t end = begin && begin->FLayerType == ltSetBegin ? layers.getPairIndex(b) : -1;
            if (end <= b || !list->empty()) return false;
            LayerPtr endMarker = layers.popAt(end);
            LayerPtr beginMarker = layers.popAt(b);
            *list = {beginMarker.release(), endMarker.release()};
            layers.chkCurIndex();
            layers.renumberIndex();
            s.layerIdx = d2;
        } else {
            if (list->size() != 2 || !(*list)[0] || (*list)[0]->FLayerType != ltSetBegin || !(*list)[1])
                return false;
            const int32_t at = (*list)[0]->index;
            if (!insertRun(layers, at, *list, false)) return false;
            s.layerIdx = at + 1;
        }
        return true;
    }
    case udcnComplexDuplicateLayerset:
    case udcnComplexDeleteLayerset: {
        if (!list) return false;
        // Undo of a duplication takes the set out, as does redo of a deletion.
        const bool takeOutNow = (e.cmdName == udcnComplexDeleteLayerset) == redo;
        const int32_t at = e.cmdName == udcnComplexDuplicateLayerset ? d1 : d0;
        if (takeOutNow) {
            const int32_t end = e.cmdName == udcnComplexDuplicateLayerset ? layers.findLayer(e.layerID) : d1;
            const int32_t begin = setBeginOf(layers, end);
            if (begin < 0 || !takeRun(layers, begin, end, *list, false)) return false;
            s.layerIdx = e.cmdName == udcnComplexDuplicateLayerset ? d1 - 1 : d2;
        } else {
            const int32_t n = int32_t(list->size());
            if (!insertRun(layers, at, *list, false)) return false;
            s.layerIdx = e.cmdName == udcnComplexDuplicateLayerset ? d0 : at + n - 1;
        }
        return true;
    }
    case udcnComplexAddLayersetFromSelectedLayers:
        if (!(redo ? restoreSetFromLayers(layers, e) : undoSetFromLayers(layers, e))) return false;
        s.layerIdx = redo ? d2 : d3;
        return true;
    case udcnComplexCutOutsideLayerset:
    case udcnComplexTransformLayer:
    case udcnComplexFlipSelectedLayersHorizontally:
    case udcnComplexFlipSelectedLayersVertically:
    case udcnComplexRotateSelectedLayers90:
    case udcnComplexRotateSelectedLayers180:
    case udcnComplexRotateSelectedLayers270: {
        const bool bySlot = e.cmdName != udcnComplexCutOutsideLayerset;
        if (!list || (bySlot && int32_t(list->size()) != layers.Count())) return false;
        CMaskMngr* masks = s.paper.masks();
        const bool maskToo = e.dataPtr.holds<CMaskData>();
        if (maskToo && (!masks || !masks->chkIndex(d1) || !e.dataPtr.owned())) return false;
        if (!exchangeCopies(layers, *list, bySlot)) return false;
        if (maskToo) {
            CMaskMngr::MaskPtr kept = takeOut<CMaskData>(e.dataPtr);
            e.dataPtr.own(masks->replaceAt(d1, std::move(kept)));
            masks->renumberIndex();
        }
        s.layerIdx = e.layerIdx;
        if (!bySlot) s.box = {0, 0, 0, 0};
        return true;
    }
    case udcnComplexInsertLayers: {
        IDList* ids = e.dataObj.get<IDList>();
        if (!ids || d0 < 0 || d0 >= int32_t(ids->size())) return false;
        IDList before = currentOrder(layers);
        const int32_t active = (*ids)[size_t(d0)];
        if (!reorder(layers, *ids)) return false;
        const auto pos = std::find(before.begin(), before.end(), active);
        e.dataVal0.all = int32_t(pos - before.begin());
        *ids = std::move(before);
        s.layerIdx = d0;
        return true;
    }
    case udcnComplexClearWithMask: {
        const CUndoBlock* b = alphaBlock(redo ? e.dataPtr : e.dataValRef[0], e.dataVal2);
        CLayerData* l = layers.getLayer(e.layerIdx);
        if (!b || !l || !l->imageTC) return false;
        const sPos pos{e.dataVal1.s0, e.dataVal1.s1};
        if (!byteBufAlphaToBlockVMTC(b->buf, *l->imageTC, pos)) return false;
        const sBox box{pos.x, pos.y, b->buf.w, b->buf.h};
        l->updateMipmapCaches(box);
        l->updatePreview();
        s.layerIdx = e.layerIdx;
        return true;
    }
    default:
        return applyLayerMoves(s);
    }
}

} // namespace undo_handlers
