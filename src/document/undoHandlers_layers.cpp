// Layer-structure entries: layers added, deleted, merged, moved, exchanged
// with saved copies, grouped, linked, and the attributes and visibility of
// every layer at once.
//
// Who holds a layer is what the entry's slot says: a layer an undo puts
// back into the list leaves the entry (take), one it takes out goes in as
// the entry's (own), so that trimming the history frees every layer the
// history holds exactly once and never one the document holds.
//
// What the operations push (obj, values d0..d3, fifth value), per command:
//   35 37 38 39 71  obj the new layer (lent, in the list); d1 the index
//                   active before, d2 that layer's uniqueID
//   36              obj the deleted layer (given: the operation has taken it
//                   out of the list); d0 the index it stood at
//   40              obj the moved layer (lent); d0, d1 the indexes for undo
//                   (moveLayer(d0, d1)), exchanged after each step
//   41              obj the list {lower source, upper source} (given);
//                   d0 upper index, d1 upper uniqueID, d2 lower index, d3 the
//                   lower uniqueID, which the merged layer in the list keeps
//   43 48 57        obj the saved copy (given); d0 the uniqueID of the layer
//                   in the list; d1 not 0
//   50              d0 the layer's index, d1 its uniqueID, d2 and d3 byte
//                   blocks with every layer's group level before and after
//   31              d0 the base layer's index, d1 its clipping flag before,
//                   d2 the number of positions above it that were clipped
//   49              obj the layer split off (lent, in the list); d1 the
//                   source layer's uniqueID; fifth value the source's alpha
//                   before, a byte block of its image size (given)
//   58 60           obj the saved copy (given); d0 the layer's index
//   68              d0, d2 two layer indexes, d1, d3 their link indexes
//                   before the change
//   75              obj the list of deleted layers (given, each knowing its
//                   old index); d0, d1 the index active before and after
//   76 77           obj the list of new layers (lent, in the list); d0, d1
//                   the index active before and after
//   78 79 80        obj a byte block, one value per layer; d0 the index to
//                   activate
//   90              fifth value a byte block, one visibility per layer
//   91 92 93 94     nothing: the visibility is read at the push
//   95              obj and d2 the document (lent); d0 the active index,
//                   d1 1 for a clockwise turn
// The runs of layers (merges, sets, several copies) are in
// undoHandlers_runs.cpp.
#include <algorithm>
#include <vector>

#include "document/paperEventUtil.h"
#include "document/quarterTurnUndo.h"
#include "document/undoHandlers_detail.h"

namespace undo_handlers {

namespace {

using LayerPtr = CLayerMngr::LayerPtr;

int32_t indexOfID(const CLayerMngr& layers, int32_t id) {
    return layers.findLayer(id);
}

// Layers of the list back into the document, the lowest index first; the
// list's layers are sorted by descending index.
bool putListIn(CLayerMngr& layers, LayerList& list) {
    for (const CLayerData* l : list)
        if (!l || l->index < 0) return false;
    // Room for all first: a refused insertion would free a layer the list
    // still names.
    if (!layers.canAddLayers(int64_t(list.size()))) return false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) layers.insertLayer((*it)->index, LayerPtr(*it));
    return true;
}

// The list's layers out of the document, the highest index first. Each must
// still stand where the list says.
bool takeListOut(CLayerMngr& layers, LayerList& list) {
    for (CLayerData* l : list)
        if (!l || layers.getLayer(l->index) != l) return false;
    for (CLayerData* l : list) layers.removeAt(l->index).release();
    return true;
}

bool sortedByIndexDown(LayerList& list) {
    std::sort(list.begin(), list.end(), [](const CLayerData* a, const CLayerData* b) {
        return (a ? a->index : -1) > (b ? b->index : -1);
    });
    return std::none_of(list.begin(), list.end(), [](const CLayerData* l) { return l == nullptr; });
}

bool isAddCmd(udCmdName c) {
    return (c >= udcnComplexAddLayer && c <= udcnComplexPasteTextLayer && c != udcnComplexDelLayer) ||
           c == udcnComplexAddTextLayer;
}

} // namespace

bool makeComplex(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    CLayerMngr& layers = paper.layers();
    const udCmdName cmd = e.cmdName;
    if (isCanvasCmd(cmd)) return makeCanvas(paper, e, obj, args);
    takeArgs(e, obj, args);
    // The reference layer gives the entry its layer and box.
    const CLayerData* ref = nullptr;
    switch (cmd) {
    case udcnComplexAddLayer:
    case udcnComplexDupLayer:
    case udcnComplexPasteLayer:
    case udcnComplexPasteTextLayer:
    case udcnComplexAddTextLayer:
    case udcnComplexMoveLayer:
        ref = e.dataObj.get<CLayerData>();
        if (!ref || layers.indexOf(ref) < 0) return false;
        if (cmd == udcnComplexMoveLayer)
            e.dataObj.reset();
        else
            e.dataVal0.all = ref->index;
        break;
    case udcnComplexDelLayer:
        // Out of the list already: the entry holds it until undo.
        ref = e.dataObj.get<CLayerData>();
        if (!ref || layers.indexOf(ref) >= 0 || e.dataVal0.all < 0) return false;
        break;
    case udcnComplexBindLayer: {
        const LayerList* list = e.dataObj.get<LayerList>();
        ref = layers.getLayer(indexOfID(layers, e.dataVal3.all));
        if (!ref || !list || list->size() != 2 || !(*list)[0] || !(*list)[1]) return false;
        break;
    }
    case udcnComplexMoveLayerPos:
    case udcnComplexReplaceLayer:
    case udcnComplexRasterizeTextLayer:
        ref = layers.getLayer(indexOfID(layers, e.dataVal0.all));
        if (!ref || !e.dataObj.holds<CLayerData>() || e.dataVal1.all == 0) return false;
        break;
    case udcnComplexLayerGroup: {
        ref = layers.getLayer(e.dataVal0.all);
        const CUndoBlock* before = e.dataValRef[2].get<CUndoBlock>();
        const CUndoBlock* after = e.dataValRef[3].get<CUndoBlock>();
        if (!ref || ref->uniqueID != e.dataVal1.all || !before || !after) return false;
        e.layerIdx = e.dataVal0.all;
        // The blocks move to d1 and d2, the layer count to d0.
        e.dataValRef[1] = std::move(e.dataValRef[2]);
        e.dataValRef[2] = std::move(e.dataValRef[3]);
        e.dataVal0.all = int32_t(before->byteSize());
        e.dataVal1.all = e.dataVal2.all = e.dataVal3.all = 0;
        break;
    }
    case udcnComplexCutOutsideLayer:
    case udcnComplexProperties:
        ref = layers.getLayer(e.dataVal0.all);
        if (!ref || !e.dataObj.holds<CLayerData>()) return false;
        e.layerIdx = e.dataVal0.all;
        break;
    case udcnComplexLayerReleaseClippingGroup:
        ref = layers.getLayer(e.dataVal0.all);
        if (e.dataVal2.all < 0) return false;
        break;
    case udcnComplexSplitWithMask: {
        const CLayerData* split = e.dataObj.get<CLayerData>();
        ref = layers.getLayer(indexOfID(layers, e.dataVal1.all));
        const CUndoBlock* alpha = e.dataPtr.get<CUndoBlock>();
        if (!split || layers.indexOf(split) < 0 || !ref || !ref->imageTC || !alpha ||
            alpha->buf.w != ref->imageTC->imageSize.x || alpha->buf.h != ref->imageTC->imageSize.y)
            return false;
        e.dataVal0.all = split->index;
        break;
    }
    case udcnComplexLinkLayer:
        ref = layers.getLayer(e.dataVal0.all);
        if (!ref || !layers.getLayer(e.dataVal2.all)) return false;
        e.layerIdx = layers.ActiveIndex();
        break;
    case udcnComplexDeleteLayers:
    case udcnComplexDuplicateLayers:
    case udcnComplexPasteLayers: {
        LayerList* list = e.dataObj.get<LayerList>();
        if (!list || list->empty() || !sortedByIndexDown(*list)) return false;
        // New layers stand in the list; deleted ones have left it.
        const bool inList = cmd != udcnComplexDeleteLayers;
        for (const CLayerData* l : *list)
            if ((layers.indexOf(l) >= 0) != inList) return false;
        ref = layers.getActiveLayer();
        break;
    }
    case udcnComplexOpacity:
    case udcnComplexMaskprotect:
    case udcnComplexClippingLayers: {
        const CUndoBlock* b = e.dataObj.get<CUndoBlock>();
        if (!b || int64_t(b->byteSize()) != layers.Count()) return false;
        ref = layers.getLayer(e.dataVal0.all);
        break;
    }
    case udcnComplexVisible:
    case udcnComplexVisOnlyLayer:
    case udcnComplexVisAllLayer:
    case udcnComplexVisFlipLayer:
    case udcnComplexVisLayerGroup: {
        ref = layers.getActiveLayer();
        if (cmd != udcnComplexVisible) {
            std::vector<uint8_t> vis;
            if (!layers.makeVisBackup(vis)) return false;
            auto b = std::make_unique<CUndoBlock>(int32_t(vis.size()), 1);
            std::copy(vis.begin(), vis.end(), b->buf.ptr);
            e.dataPtr.own(std::move(b));
        }
        const CUndoBlock* b = e.dataPtr.get<CUndoBlock>();
        if (!b || int64_t(b->byteSize()) != layers.Count()) return false;
        e.dataVal1.all = layers.Count();
        break;
    }
    case udcnComplexEditTextLayer:
    case udcnComplexMoveTextLayer: {
        const CLayerData* l = layers.getLayer(e.dataVal0.all);
        const STextLayerState* st = e.dataObj.get<STextLayerState>();
        if (!l || !l->isTextLayer() || !st) return false;
        e.layerIdx = e.dataVal0.all;
        e.layerID = l->uniqueID;
        e.setBox(st->box);
        return true;
    }
    case udcnComplexRot90All:
        // The document turns back and forth; it is never the entry's.
        ref = layers.getLayer(e.dataVal0.all);
        if (e.dataValRef[2].get<TPaper>() != &paper) return false;
        if (e.dataPtr && !e.dataPtr.holds<SQuarterTurnKept>()) return false;
        e.layerIdx = e.dataVal0.all;
        break;
    default:
        return makeLayerRuns(paper, e);
    }
    if (!ref) return false;
    e.layerID = ref->uniqueID;
    setWholeBox(e, *ref);
    return true;
}

bool applyComplex(SStep& s) {
    CUndoData& e = s.e;
    CLayerMngr& layers = s.layers;
    const bool redo = s.redo;
    const udCmdName cmd = e.cmdName;
    if (isCanvasCmd(cmd)) return applyCanvas(s);
    LDATA& d0 = e.dataVal0;
    LDATA& d1 = e.dataVal1;
    LDATA& d2 = e.dataVal2;
    LDATA& d3 = e.dataVal3;
    s.box = e.getBox();

    if (isAddCmd(cmd) || cmd == udcnComplexDelLayer) {
        // Undo of an addition takes the layer out, as does redo of a deletion.
        const bool takeOutNow = (cmd == udcnComplexDelLayer) == redo;
        if (takeOutNow) {
            const int32_t i = indexOfID(layers, e.layerID);
            CLayerData* l = layers.getLayer(i);
            if (!l) return false;
            if (l->isTextLayer()) s.box = l->FTextBox;
            if (!takeLayerOut(layers, i, e.dataObj)) return false;
            if (cmd != udcnComplexDelLayer) {
                layers.setCurIndex(d1.all);
                layers.totalNum -= d3.all == 1 ? 1 : 0;
            }
            s.layerIdx = layers.ActiveIndex();
        } else {
            const int32_t at = putLayerIn(layers, d0.all, e.dataObj);
            if (at < 0) return false;
            if (cmd != udcnComplexDelLayer) layers.totalNum += d3.all == 1 ? 1 : 0;
            const CLayerData* l = layers.getLayer(at);
            if (l && l->isTextLayer()) s.box = l->FTextBox;
            s.layerIdx = at;
        }
        return true;
    }

    switch (cmd) {
    case udcnComplexMoveLayer: {
        if (indexOfID(layers, e.layerID) < 0) return false;
        const int32_t r = layers.moveLayer(d0.all, d1.all);
        if (r < 0) return false;
        s.layerIdx = r;
        std::swap(d0, d1);
        return true;
    }
    case udcnComplexBindLayer: {
        LayerList* list = e.dataObj.get<LayerList>();
        if (!list || list->size() != 2) return false;
        if (!redo) {
            const int32_t m = indexOfID(layers, d3.all);
            if (m < 0 || !(*list)[0] || !(*list)[1]) return false;
            LayerPtr merged = layers.popAt(m);
            layers.insertAt(m, LayerPtr((*list)[0]));
            layers.insertAt(d0.all, LayerPtr((*list)[1]));
            *list = {merged.release(), nullptr};
            s.layerIdx = d0.all;
        } else {
            const int32_t up = indexOfID(layers, d1.all), low = indexOfID(layers, d3.all);
            if (up < 0 || low < 0 || up == low || !(*list)[0]) return false;
            LayerPtr first = layers.popAt(std::max(up, low));
            LayerPtr second = layers.popAt(std::min(up, low));
            LayerPtr upper = up > low ? std::move(first) : std::move(second);
            LayerPtr lower = up > low ? std::move(second) : std::move(first);
            const int32_t at = low - (up < low ? 1 : 0);
            layers.insertAt(at, LayerPtr((*list)[0]));
            *list = {lower.release(), upper.release()};
            s.layerIdx = at;
        }
        layers.chkCurIndex();
        layers.renumberIndex();
        s.box = wholeBox(layers.getLayer(s.layerIdx));
        return true;
    }
    case udcnComplexEditTextLayer:
    case udcnComplexMoveTextLayer: {
        // The layer and the entry exchange what the step changed.
        const int32_t i = indexOfID(layers, e.layerID);
        CLayerData* l = layers.getLayer(i);
        STextLayerState* st = e.dataObj.get<STextLayerState>();
        if (!l || !l->isTextLayer() || !st) return false;
        const sBox was = l->FTextBox;
        std::swap(l->FTextDstPos, st->dstPos);
        if (cmd == udcnComplexEditTextLayer) {
            st->images = l->replaceTextImages(std::move(st->images));
            if (!l->FTextList) l->FTextList = std::make_unique<TFontList>();
            if (!st->list) st->list = std::make_unique<TFontList>();
            std::swap(l->FTextList, st->list);
            l->title = paper_util::textTitle(*l->FTextList);
            std::swap(l->FTextBox, st->box);
        } else {
            // The box before the step and the one after it change places;
            // the images are made for the box the layer now has.
            std::swap(l->FTextBox, st->box);
            l->drawTextIntoBox();
        }
        l->updatePreview();
        sRect r = boxToRect(was);
        extendRectByCorners(r, boxToRect(l->FTextBox));
        s.box = rectToBox(r);
        s.layerIdx = i;
        return true;
    }
    case udcnComplexMoveLayerPos:
    case udcnComplexReplaceLayer:
    case udcnComplexRasterizeTextLayer: {
        const int32_t i = indexOfID(layers, e.layerID);
        sSize out{0, 0};
        if (i < 0 || d1.all == 0 || !exchangeLayer(layers, i, e.dataObj, &out)) return false;
        e.layerID = layers.getLayer(i)->uniqueID;
        s.box = boxFromSize(out);
        d2.all = d2.all ? 0 : 1;
        s.layerIdx = i;
        return true;
    }
    case udcnComplexLayerGroup: {
        const CUndoBlock* b = e.dataValRef[redo ? 2 : 1].get<CUndoBlock>();
        if (!b || indexOfID(layers, e.layerID) < 0) return false;
        const int32_t n = std::min(d0.all, layers.Count());
        return layers.changeGroupLevel(std::span<const uint8_t>(b->buf.ptr, size_t(b->byteSize())), 0, n);
    }
    case udcnComplexCutOutsideLayer:
    case udcnComplexProperties:
        if (!exchangeLayer(layers, e.layerIdx, e.dataObj, nullptr)) return false;
        s.layerIdx = e.layerIdx;
        if (cmd == udcnComplexCutOutsideLayer) s.box = {0, 0, 0, 0};
        return true;
    case udcnComplexLayerReleaseClippingGroup: {
        CLayerData* base = layers.getLayer(d0.all);
        if (!base) return false;
        // Undo clips the layers above again as they were; redo releases
        // them. A set clips as a whole: its inner layers keep their own.
        base->ChangeUnderLyrClip(redo ? false : d1.all != 0);
        // d2 counts list entries from the first member, which stands above
        // the set when the base is a begin marker.
        const int32_t first = paper_util::firstClipMember(layers, d0.all);
        for (int32_t i = first; i < first + d2.all && i < layers.Count(); ++i) {
            CLayerData* l = layers.getLayer(i);
            l->ChangeUnderLyrClip(!redo);
            if (l->FLayerType == ltSetBegin) i = std::max(i, layers.getPairIndex(i));
        }
        s.layerIdx = layers.ActiveIndex();
        return true;
    }
    case udcnComplexSplitWithMask: {
        CUndoBlock* alpha = e.dataPtr.get<CUndoBlock>();
        const int32_t src = indexOfID(layers, e.layerID);
        CLayerData* source = layers.getLayer(src);
        if (!alpha || !source || !source->imageTC) return false;
        if (!redo) {
            const int32_t at = layers.indexOf(e.dataObj.get<CLayerData>());
            if (at < 0 || !takeLayerOut(layers, at, e.dataObj)) return false;
        } else if (putLayerIn(layers, d0.all, e.dataObj) < 0) {
            return false;
        }
        if (!swapBlockVMTCAlpha(alpha->buf, *source->imageTC)) return false;
        source->updateMipmapCaches();
        source->updatePreview();
        s.layerIdx = redo ? d0.all : layers.findLayer(e.layerID);
        return true;
    }
    case udcnComplexLinkLayer: {
        CLayerData* a = layers.getLayer(d0.all);
        CLayerData* b = layers.getLayer(d2.all);
        if (!a || !b) return false;
        const int32_t la = a->linkIndex, lb = b->linkIndex;
        a->setLinkIndex(d1.all);
        b->setLinkIndex(d3.all);
        d1.all = la;
        d3.all = lb;
        s.layerIdx = e.layerIdx;
        return true;
    }
    case udcnComplexDeleteLayers:
    case udcnComplexDuplicateLayers:
    case udcnComplexPasteLayers: {
        LayerList* list = e.dataObj.get<LayerList>();
        if (!list) return false;
        // Undo of a deletion puts the layers back, as does redo of an addition.
        const bool putIn = (cmd == udcnComplexDeleteLayers) != redo;
        if (putIn ? !putListIn(layers, *list) : !takeListOut(layers, *list)) return false;
        holdList(e.dataObj, !putIn);
        layers.chkCurIndex();
        layers.renumberIndex();
        s.layerIdx = redo ? d1.all : d0.all;
        return true;
    }
    case udcnComplexOpacity:
    case udcnComplexMaskprotect:
    case udcnComplexClippingLayers: {
        CUndoBlock* b = e.dataObj.get<CUndoBlock>();
        if (!b || int64_t(b->byteSize()) != layers.Count()) return false;
        // Every value is read before any is set: setting one marker of a set
        // sets its partner too, whose value would otherwise be read already
        // changed and the step back would lose it.
        std::vector<uint8_t> now(size_t(layers.Count()));
        for (int32_t i = 0; i < layers.Count(); ++i) {
            const CLayerData* l = layers.getLayer(i);
            now[size_t(i)] = cmd == udcnComplexOpacity       ? l->Opacity()
                             : cmd == udcnComplexMaskprotect ? uint8_t(l->MaskProtected())
                                                             : uint8_t(l->FClipped);
        }
        for (int32_t i = 0; i < layers.Count(); ++i) {
            CLayerData* l = layers.getLayer(i);
            const uint8_t v = b->buf.ptr[i];
            if (cmd == udcnComplexOpacity)
                l->setOpacity(v);
            else if (cmd == udcnComplexMaskprotect)
                l->setMaskProtected(v != 0);
            else
                l->ChangeUnderLyrClip(v != 0);
        }
        std::copy(now.begin(), now.end(), b->buf.ptr);
        s.layerIdx = d0.all;
        return true;
    }
    case udcnComplexVisible:
    case udcnComplexVisOnlyLayer:
    case udcnComplexVisAllLayer:
    case udcnComplexVisFlipLayer:
    case udcnComplexVisLayerGroup: {
        CUndoBlock* b = e.dataPtr.get<CUndoBlock>();
        if (!b || indexOfID(layers, e.layerID) < 0 || int64_t(b->byteSize()) != layers.Count()) return false;
        for (int32_t i = 0; i < layers.Count(); ++i) {
            CLayerData* l = layers.getLayer(i);
            if (l->FLayerType == ltSetBegin && cmd != udcnComplexVisLayerGroup) continue;
            uint8_t& v = b->buf.ptr[i];
            const bool now = l->Visible();
            l->setVisible(v != 0);
            v = now ? 1 : 0;
        }
        return true;
    }
    case udcnComplexRot90All: {
        // Undo turns the other way; the direction flips, so that redo turns
        // the way the operation did.
        TPaper* doc = e.dataValRef[2].get<TPaper>();
        if (!doc || !undoQuarterTurn(*doc, d1.all == 0, redo ? nullptr : e.dataPtr.get<SQuarterTurnKept>()))
            return false;
        d1.all = d1.all ? 0 : 1;
        const sBox b = e.getBox();
        e.setBox(sBox{b.x, b.y, b.h, b.w});
        s.box = e.getBox();
        s.layerIdx = e.layerIdx;
        return true;
    }
    default:
        return applyLayerRuns(s);
    }
}

} // namespace undo_handlers
