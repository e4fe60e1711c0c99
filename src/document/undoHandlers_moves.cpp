// Layer-structure entries of layers moved on the paper: the layers that
// moved with the active one, the selected layers, a group, the linked
// layers; and a layer set moved in the list.
//
// What the operations push: obj one slot per list index, a saved copy of a
// raster layer whose pixels moved or empty (given); d0, d1 the offset on
// the paper; d2 the mask index; d3 the active layer's index. The selected
// layers' commands give their indexes as the fifth value (a list of
// integers). 62 pushes d0, d1 the indexes of the move, d2 the uniqueID of
// the moved set's end marker, d3 the index to move it back to. 54 pushes d0
// the block's start before (low 16 bits) and the position asked for (high),
// d1 the block's group level before, d2 its number of layers, d3 where it
// went. 55 moves a group: obj one slot per member (a copy or empty,
// given), d0 their number, d1, d2 the offset, d3 the group's first index.
// 44 moves one layer with a mask: obj the saved copy (given); d0 the layer's
// index (low 16 bits) and the low 16 bits of the uniqueID of the layer in
// the list (high); d1 the mask index and the low 16 bits of its uniqueID;
// d2, d3 the offset. 56 is 55 with the mask: d0 the number (low 16 bits)
// and the mask index (high). 70 is 69 with the mask index in d2.
#include <algorithm>
#include <vector>

#include "document/mask2.h"
#include "document/undoHandlers_detail.h"

namespace undo_handlers {

namespace {

using IndexList = std::vector<int32_t>;

bool isMoveCmd(udCmdName c) {
    switch (c) {
    case udcnComplexMoveLayersPos:
    case udcnComplexMoveLayersSelectPos:
    case udcnComplexMoveLayersSelectArea:
    case udcnComplexMoveLayerLinkPos:
    case udcnComplexMoveLayerLinkSelPos:
    case udcnComplexMoveSelectedLayers:
    case udcnComplexMoveSelectedLayersMask:
    case udcnComplexMoveSelectedLayersSelectedArea:
        return true;
    default:
        return false;
    }
}

// The members of a group move: 56 keeps the mask index beside them.
int32_t groupCount(const CUndoData& e) {
    return e.cmdName == udcnComplexMoveLayerGroupSelPos ? int32_t(e.dataVal0.w0) : e.dataVal0.all;
}

bool isSelectedCmd(udCmdName c) {
    return c >= udcnComplexMoveSelectedLayers && c <= udcnComplexMoveSelectedLayersSelectedArea;
}

bool movesMask(udCmdName c) {
    return c == udcnComplexMoveLayersSelectPos || c == udcnComplexMoveLayersSelectArea ||
           c == udcnComplexMoveLayerLinkSelPos || c == udcnComplexMoveSelectedLayersMask ||
           c == udcnComplexMoveSelectedLayersSelectedArea;
}

// The indexes whose layers the step moves.
IndexList movedIndexes(const CLayerMngr& layers, const CUndoData& e) {
    IndexList out;
    const int32_t active = e.layerIdx;
    if (const IndexList* sel = e.dataPtr.get<IndexList>(); sel && isSelectedCmd(e.cmdName)) {
        for (int32_t i : *sel)
            if (layers.chkIndex(i)) out.push_back(i);
        return out;
    }
    for (int32_t i = 0; i < layers.Count(); ++i) {
        bool moves = i == active;
        if (e.cmdName == udcnComplexMoveLayerLinkPos || e.cmdName == udcnComplexMoveLayerLinkSelPos)
            moves = moves || layers.isLinked(active, i);
        else
            moves = moves || layers.canMoveTogether(active, i);
        if (moves) out.push_back(i);
    }
    return out;
}

} // namespace

bool makeLayerMoves(TPaper& paper, CUndoData& e) {
    CLayerMngr& layers = paper.layers();
    if (e.cmdName == udcnComplexMoveLayerGroup) {
        // The two positions come packed in one value: where the block
        // started (low) and where it was asked to go (high).
        e.layerIdx = e.dataVal0.w0;
        e.dataVal0.all = e.dataVal0.w1;
        const CLayerData* ref = layers.getLayer(e.dataVal3.all);
        if (!ref || e.dataVal2.all < 1) return false;
        e.layerID = ref->uniqueID;
        setWholeBox(e, *ref);
        return true;
    }
    if (e.cmdName == udcnComplexMoveLayerGroupPos || e.cmdName == udcnComplexMoveLayerGroupSelPos) {
        // d3 names the group's first layer.
        const LayerList* list = e.dataObj.get<LayerList>();
        const CLayerData* ref = layers.getLayer(e.dataVal3.all);
        const int32_t n = groupCount(e);
        if (!list || !ref || int32_t(list->size()) != n || ref->index + n > layers.Count()) return false;
        e.layerIdx = ref->index;
        e.layerID = ref->uniqueID;
        setWholeBox(e, *ref);
        return true;
    }
    if (e.cmdName == udcnComplexMoveLayerSelectPos) {
        const CLayerData* ref = layers.getLayer(e.dataVal0.w0);
        if (!ref || uint16_t(ref->uniqueID) != e.dataVal0.w1 || !e.dataObj.holds<CLayerData>()) return false;
        e.layerIdx = ref->index;
        e.layerID = ref->uniqueID;
        setWholeBox(e, *ref);
        return true;
    }
    if (e.cmdName == udcnComplexInsertLayerset) {
        const CLayerData* ref = layers.getLayer(layers.findLayer(e.dataVal2.all));
        if (!ref) return false;
        e.layerID = ref->uniqueID;
        setWholeBox(e, *ref);
        return true;
    }
    if (!isMoveCmd(e.cmdName)) return false;
    const LayerList* list = e.dataObj.get<LayerList>();
    const CLayerData* ref = layers.getLayer(e.dataVal3.all);
    if (!list || int32_t(list->size()) != layers.Count() || !ref) return false;
    if (isSelectedCmd(e.cmdName) != e.dataPtr.holds<IndexList>()) return false;
    e.layerIdx = e.dataVal3.all;
    e.layerID = ref->uniqueID;
    setWholeBox(e, *ref);
    return true;
}

bool applyLayerMoves(SStep& s) {
    CUndoData& e = s.e;
    CLayerMngr& layers = s.layers;
    const udCmdName cmd = e.cmdName;
    if (cmd == udcnComplexInsertLayerset) {
        const int32_t at = layers.findLayer(e.layerID);
        if (at < 0) return false;
        const bool ok = s.redo ? layers.MoveLayerSet(e.dataVal0.all, e.dataVal1.all)
                               : layers.MoveLayerSet(at, e.dataVal3.all);
        s.layerIdx = layers.findLayer(e.layerID);
        return ok;
    }
    const int32_t sign = s.redo ? 1 : -1;
    if (cmd == udcnComplexMoveLayerSelectPos) {
        // The mask is named by its index and checked by its identifier, as
        // the layer is.
        CMaskMngr* masks = s.paper.masks();
        CMaskData* m = masks ? masks->getMask(e.dataVal1.w0) : nullptr;
        const int32_t i = layers.findLayer(e.layerID);
        sSize out{0, 0};
        if (!maskHasImage(m) || uint16_t(m->uniqueID) != e.dataVal1.w1 ||
            !exchangeLayer(layers, i, e.dataObj, &out))
            return false;
        e.layerID = layers.getLayer(i)->uniqueID;
        e.dataVal0.w1 = uint16_t(e.layerID);
        m->viewPos = {m->viewPos.x - sign * e.dataVal2.all, m->viewPos.y - sign * e.dataVal3.all};
        m->updatePreview(s.paper.paperSize().x, s.paper.paperSize().y);
        s.box = boxFromSize(out);
        s.layerIdx = i;
        return true;
    }
    if (cmd == udcnComplexMoveLayerGroup) {
        const int32_t at = e.layerIdx, d0 = e.dataVal0.all, n = e.dataVal2.all, d3 = e.dataVal3.all;
        if (s.redo) {
            s.layerIdx = layers.moveLayers(d0, at, n);
            return s.layerIdx == d3;
        }
        const int32_t r = layers.moveLayers(d3 + at - d0 + n, d3, n);
        if (r != at) return false;
        // The block takes back the group level it had.
        const int32_t diff = int32_t(e.dataVal1.w0) - layers.getLayer(r)->groupLevel;
        for (int32_t j = r; diff != 0 && j < r + n; ++j) layers.getLayer(j)->addGroupLevel(diff);
        s.layerIdx = r;
        return true;
    }
    LayerList* list = e.dataObj.get<LayerList>();
    if (cmd == udcnComplexMoveLayerGroupPos || cmd == udcnComplexMoveLayerGroupSelPos) {
        const int32_t at = e.layerIdx;
        if (!list || at + int32_t(list->size()) > layers.Count()) return false;
        const TPoint o{sign * e.dataVal1.all, sign * e.dataVal2.all};
        CMaskData* m = nullptr;
        if (cmd == udcnComplexMoveLayerGroupSelPos) {
            CMaskMngr* masks = s.paper.masks();
            m = masks ? masks->getMask(e.dataVal0.w1) : nullptr;
            if (!maskHasImage(m)) return false;
        }
        for (size_t k = 0; k < list->size(); ++k) {
            const int32_t i = at + int32_t(k);
            if (CLayerData* copy = (*list)[k])
                (*list)[k] = layers.__replaceLayerData(i, CLayerMngr::LayerPtr(copy)).release();
            else if (layers.getLayer(i)->FLayerType != ltSetBegin &&
                     layers.getLayer(i)->FLayerType != ltSetEnd)
                layers.getLayer(i)->moveParallel(o);
        }
        if (m) {
            m->viewPos = {m->viewPos.x - o.x, m->viewPos.y - o.y};
            m->updatePreview(s.paper.paperSize().x, s.paper.paperSize().y);
        }
        s.box = wholeBox(layers.getLayer(at));
        s.layerIdx = at;
        return true;
    }
    if (!list || int32_t(list->size()) != layers.Count()) return false;
    const TPoint o{sign * e.dataVal0.all, sign * e.dataVal1.all};
    const bool onlyCopies = cmd == udcnComplexMoveLayersSelectArea;
    const bool textToo = !onlyCopies && cmd != udcnComplexMoveSelectedLayersSelectedArea;
    for (int32_t i : movedIndexes(layers, e)) {
        CLayerData* l = layers.getLayer(i);
        if (l->FLayerType == ltRaster) {
            if (CLayerData* copy = (*list)[size_t(i)]) {
                (*list)[size_t(i)] = layers.__replaceLayerData(i, CLayerMngr::LayerPtr(copy)).release();
            } else if (!onlyCopies) {
                l->moveParallel(o);
            }
        } else if (l->FLayerType == ltText && textToo) {
            l->moveText(o.x, o.y);
        }
    }
    if (movesMask(cmd)) {
        CMaskMngr* masks = s.paper.masks();
        CMaskData* m = masks ? masks->getMask(e.dataVal2.all) : nullptr;
        if (maskHasImage(m)) {
            m->viewPos = {m->viewPos.x - o.x, m->viewPos.y - o.y};
            m->updatePreview(s.paper.paperSize().x, s.paper.paperSize().y);
        }
    }
    s.layerIdx = e.layerIdx;
    return true;
}

} // namespace undo_handlers
