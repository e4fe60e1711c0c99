// TPaper: the older group model of the layer list (a layer with the layers
// above it at a deeper group level) and the links between layers: showing a
// group, moving it in the list, deleting its head or the whole group, and
// linking two layers.
//
// Each records its packet only once its change has been made.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "platform/UiServices.h"

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using LayerList = std::vector<CLayerData*>;

// Group packets go through the layer-op writer as 500 + code: showing a group, code 16, is written
// as 516.
constexpr int32_t kGroupEventBase = 500;
constexpr const char* kGroupMoveMemoryText = "メモリ不足により正常に実行できませんでした";

// Without a recorder nothing is written, so callers pass eventMngr.get() untested.
void recordOp(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values) {
    if (rec)
        paperRecorder().pushEventLayerOp(*rec, code, std::span<const int32_t>(values.begin(), values.size()),
                                         {});
}

// Puts two values into one packet field, lo in the low 16 bits and hi in the high 16: pack16(1, 3)
// gives 0x00030001. Each is cut to 16 bits first, so a negative lo can't spread its sign bits over
// hi.
int32_t pack16(int32_t lo, int32_t hi) {
    return int32_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16);
}

sRect groupArea(const TPaper& P, int32_t index) {
    sRect r{0, 0, 0, 0};
    P.calcLayerGroupRect(index, r);
    return r;
}

} // namespace

bool TPaper::canGroup(int32_t index, bool in, bool refresh) {
    return in ? layerMngr->canGroupIn(index, refresh) : layerMngr->canGroupOut(index, refresh);
}

// Only the head's visibility decides whether there is work: if it already matches, the call
// succeeds with no change, undo entry or packet, even when layers above it differ.
bool TPaper::eventLayerGroupVisible(int32_t index, int32_t count, bool visible, bool record) {
    const CLayerData* l = getLayerData(index);
    if (!l || count < 1) return false;
    if (l->Visible() == visible) return true;
    TMergeStopGuard hold(*this);
    // The run is cut at the top of the list: index 3 with count 10 in a list of 5 layers gives 2.
    const int32_t n = std::min(count, getLayerCount() - index);
    // The entry keeps every layer's visibility as it is before the change.
    if (record) pushUndo(SUndoArg(), udcnComplexVisLayerGroup, SUndoArgs{});
    layerMngr->changeVis(index, n, visible);
    if (record)
        recordOp(eventMngr.get(), kGroupEventBase + 16,
                 {index, getLayerCount(), pack16(visible ? 1 : 0, n), 0});
    FLastUpdateRect = groupArea(*this, index);
    return true;
}

bool TPaper::hasLayerGroup() {
    return layerMngr->getMaxGroupLevel() > 0;
}

// countGroupMember leaves out the head, so one is added; a layer without a group counts as 1.
int32_t TPaper::getLayerGroupCount(int32_t index) {
    return std::max(layerMngr->countGroupMember(index, true) + 1, 1);
}

bool TPaper::eventLayerGroupInsert(TFlowImage* flow, int32_t index, int32_t count, int32_t dst, bool record) {
    if (!layerMngr->canMoveLayers(dst, index, count, true)) return false;
    TMergeStopGuard hold(*this);
    // Read before the move, since afterwards index may name another layer; undo needs both the old
    // and the new level.
    const int32_t oldLevel = getLayerData(index)->groupLevel;
    const int32_t at = layerMngr->moveLayers(dst, index, count);
    // A failed move while recording also drops the whole undo history; without recording the
    // caller only gets false.
    if (at < 0) {
        if (record) {
            showWarning(kGroupMoveMemoryText);
            disposeUndoAll();
        }
        return false;
    }
    if (record) {
        recordOp(eventMngr.get(), kGroupEventBase + 11, {index, dst, pack16(count, oldLevel), 0});
        SUndoArgs a;
        // With index 5 and dst 2 this holds 0x00020005. The place where the head landed goes
        // separately into val[3].
        a.val[0] = SUndoArg(pack16(index, dst));
        a.val[1] = SUndoArg(pack16(oldLevel, getLayerData(at)->groupLevel));
        a.val[2] = SUndoArg(count);
        a.val[3] = SUndoArg(at);
        pushUndo(SUndoArg(), udcnComplexMoveLayerGroup, std::move(a));
    }
    FLastUpdateRect = groupArea(*this, at);
    EventLayerActive(flow, at);
    return true;
}

// Deletes the head alone; its members stay in the list, one group level lower. A layer without
// members takes the ordinary delete.
bool TPaper::eventLayerGroupDelete(TFlowImage* flow, int32_t index, bool record) {
    const int32_t n = layerMngr->countGroupMember(index, true);
    if (n < 1) return EventLayerDelete(flow, index, record);
    if (!CanLayerDelete() || !getLayerData(index)) return false;
    TMergeStopGuard hold(*this);
    // Measured while the head is still in the list, so the area it covered is included.
    FLastUpdateRect = groupArea(*this, index);
    // The head still sits at index here, so its members are index + 1 to index + n. If the removal
    // fails, the same range gets its level back.
    layerMngr->modifyGroup(index + 1, n, -1, false);
    LayerPtr head = layerMngr->removeAt(index);
    if (!head) {
        layerMngr->modifyGroup(index + 1, n, 1, false);
        return false;
    }
    if (record) {
        recordOp(eventMngr.get(), kGroupEventBase + 8, {index, n, getLayerCount(), 0});
        SUndoArgs a;
        a.val[0] = SUndoArg(index);
        a.val[2] = SUndoArg(n);
        // Without a history the entry frees the head.
        pushUndo(SUndoArg::give(std::move(head)), udcnComplexDelLayerGroup, std::move(a));
    }
    layerMngr->chkCurIndex();
    EventLayerActive(flow, layerMngr->ActiveIndex());
    return true;
}

bool TPaper::canGroupDelLayers(int32_t index) {
    // The group of the layer asked about: a replay names its layer while
    // another one may be active.
    const int32_t c = isIndexValid(index) ? getLayerGroupCount(index) : 0;
    // At least one layer must remain: in a list of 4 layers a group of 3 may go, a group of 4 may
    // not.
    return isIndexValid(index) && c > 1 && c < getLayerCount();
}

bool TPaper::eventGroupDelLayers(TFlowImage* flow, int32_t index, int32_t count, bool record) {
    // The count comes from replayed files: it must stay inside the list and
    // leave a layer behind.
    if (!canGroupDelLayers(index) || count < 1 || count > getLayerCount() - index || count >= getLayerCount())
        return false;
    TMergeStopGuard hold(*this);
    FLastUpdateRect = groupArea(*this, index);
    const int32_t headLevel = getLayerData(index)->groupLevel;
    std::unique_ptr<LayerList> list;
    // The room is reserved before any layer is taken out, so running out of memory here leaves the
    // layer list whole and the push_back calls below never reallocate.
    try {
        list = std::make_unique<LayerList>();
        list->reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each pop closes the gap, so the next layer to go is again at index. The list ends up in
    // bottom-to-top order and holds raw pointers that it must hand on or free.
    for (int32_t k = 0; k < count; ++k) list->push_back(layerMngr->popAt(index).release());
    layerMngr->chkCurIndex();
    layerMngr->renumberIndex();
    // The layer below the removed run becomes active, or the new bottom layer when the run began
    // at 0.
    const int32_t active = std::max(index - 1, 0);
    EventLayerActive(flow, active);
    if (record) {
        recordOp(eventMngr.get(), kGroupEventBase + 13,
                 {index, count, pack16(headLevel, getLayerCount()), 0});
        SUndoArgs a;
        a.val[0] = SUndoArg(index);
        a.val[1] = SUndoArg(count);
        a.val[2] = SUndoArg(active);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexDelGroupLayers, std::move(a));
    } else {
        // The vector doesn't own its layers, so without an undo entry they are freed here.
        for (CLayerData* l : *list) delete l;
    }
    return true;
}

// ======================================================================
// Links

bool TPaper::GetLinkIndexBackup(std::vector<int32_t>& buffer) const {
    return layerMngr->makeAllLinkBackup(buffer);
}

void TPaper::optimizeLinkIndex() {
    for (int32_t i = 0; i < getLayerCount(); ++i)
        if (!layerMngr->isLinked(i)) layerMngr->setLinkIndex(i, 0);
}

bool TPaper::isLinked(int32_t index) const {
    return layerMngr->isLinked(index);
}

bool TPaper::isLinked(int32_t a, int32_t b) const {
    return layerMngr->isLinked(a, b);
}

// False when nothing is selected.
bool TPaper::LinkedWithSelectedLayers(int32_t index) const {
    return std::any_of(FSelectedLayerIndexList.begin(), FSelectedLayerIndexList.end(),
                       [&](int32_t s) { return layerMngr->isLinked(s, index); });
}

// Works as a toggle: two layers already linked to each other are unlinked, otherwise they are
// linked.
bool TPaper::eventLayerLink(int32_t a, int32_t b, bool record) {
    if (!layerMngr->chkIndex(a) || !layerMngr->chkIndex(b)) return false;
    const bool linked = layerMngr->isLinked(a, b);
    // Both link indices are taken before the change, for the undo entry to hold.
    const int32_t la = getLayerData(a)->linkIndex, lb = getLayerData(b)->linkIndex;
    const bool ok = linked ? layerMngr->unlinkLayer(a, b) : layerMngr->linkLayer(a, b);
    if (!ok) return false;
    if (record) {
        SUndoArgs v;
        v.val[0] = SUndoArg(a);
        v.val[1] = SUndoArg(la);
        v.val[2] = SUndoArg(b);
        v.val[3] = SUndoArg(lb);
        pushUndo(SUndoArg(), udcnComplexLinkLayer, std::move(v));
        // linked is the state before the change, so 65 records an unlink and 64 a link. These
        // codes go out without kGroupEventBase.
        recordOp(eventMngr.get(), linked ? 65 : 64, {a, b});
    }
    return true;
}
