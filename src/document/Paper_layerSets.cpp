// TPaper: layer sets made, deleted and merged into one layer, and the
// pairing of set markers after a file was read. A set is named by its end
// marker's index.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/layerEvents.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "platform/UiServices.h"

using paper_util::growClipMembers;
using paper_util::growRect;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using RawList = std::vector<CLayerData*>;

constexpr const char* kLayersetCaptionText = "レイヤーセット";

void recordSetOp(CEventMngr* rec, int32_t code, std::span<const int32_t> values,
                 const std::string& name = {}) {
    if (rec) paperRecorder().pushEventLayerOp(*rec, 700 + code, values, name);
}
void recordSetOp(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values,
                 const std::string& name = {}) {
    recordSetOp(rec, code, std::span<const int32_t>(values.begin(), values.size()), name);
}

// The areas of the layers clipped above the set ending at end: a set
// counts whole, and the walk stops at an enclosing set's end or at the
// first layer that is not clipped.
void growClippedAbove(const TPaper& P, const CLayerMngr& layers, int32_t end, sRect& r, bool& has) {
    for (int32_t i = end + 1; i < layers.Count(); ++i) {
        const CLayerData* l = layers.getLayer(i);
        if (l->FLayerType == ltSetEnd || !l->FClipped) break;
        sRect m;
        if (P.calcLayerRect(i, m, false)) growRect(r, has, m);
        if (l->FLayerType == ltSetBegin) i = std::max(i, layers.getPairIndex(i));
    }
}

} // namespace

bool duplicateLayerRun(const CLayerMngr& layers, int32_t first, int32_t last, CLayerMngr::LayerList& out) {
    CLayerMngr::LayerList copies;
    for (int32_t i = first; i <= last; ++i) {
        const CLayerData* l = layers.getLayer(i);
        LayerPtr c = l ? duplicateLayer(*l) : nullptr;
        if (!c) return false; // the copies made so far go with the list
        copies.push_back(std::move(c));
    }
    // Each copied end marker pairs with the copy of its own begin marker,
    // at the same distance from the start, never with a source marker.
    for (int32_t i = first; i <= last; ++i) {
        if (layers.getLayer(i)->FLayerType != ltSetEnd) continue;
        const int32_t p = layers.getPairIndex(i);
        if (p < first || p > i) return false;
        CLayerData& e = *copies[size_t(i - first)];
        CLayerData& s = *copies[size_t(p - first)];
        e.FLayerSetPair = &s;
        s.FLayerSetPair = &e;
    }
    for (LayerPtr& c : copies) out.push_back(std::move(c));
    return true;
}

std::string TPaper::getLayersetDefaultCaption() const {
    return kLayersetCaptionText + std::to_string(layerMngr->FTotalLayerset + 1);
}

bool TPaper::eventLayersetCreate(int32_t AIndex, TLayerMode AMode, const std::string& ACaption, bool AUndo) {
    // A set is two markers: the list needs room for both.
    if (!layerMngr->canAddLayers(2) || int32_t(AMode) >= LM_MAX_NUM || AIndex < 0 || AIndex > getLayerCount())
        return false;
    TMergeStopGuard hold(*this);
    const int32_t before = ActiveLayer();
    const int32_t end = layerMngr->InsertLayerSet(AIndex, AMode, ACaption, true);
    if (!getLayerData(end)) {
        showWarning(kLayerAddFailedText);
        return false;
    }
    sRect area{0, 0, 0, 0};
    bool has = false;
    growClippedAbove(*this, *layerMngr, end, area, has);
    FLastUpdateRect = area;
    if (AUndo) {
        recordSetOp(eventMngr.get(), 1, {AIndex, int32_t(AMode)}, ACaption);
        SUndoArgs a;
        a.val[0] = SUndoArg(getLayerData(AIndex)->uniqueID);
        a.val[2] = SUndoArg(before);
        pushUndo(SUndoArg(), udcnComplexAddLayerset, std::move(a), rectToBox(area));
    }
    EventLayerActive(FFlowImage.get(), end);
    return true;
}

bool TPaper::eventLayersetCreateFromSelectedLayers(int32_t AIndex, TLayerMode AMode,
                                                   const std::string& ACaption,
                                                   const std::vector<int32_t>& AIndexList, bool AUndo) {
    const int32_t count = getLayerCount();
    if (!layerMngr->canAddLayers(2) || int32_t(AMode) >= LM_MAX_NUM || AIndex < 0 || AIndex > count)
        return false;
    std::vector<bool> listed(size_t(count), false);
    for (const int32_t i : AIndexList) {
        if (i < 0 || i >= count) return false; // a list from a damaged packet
        listed[size_t(i)] = true;
    }
    // The runs that leave, top first, and the area they uncover, worked out
    // on the list as it stands, before anything moves. A listed begin
    // marker is never taken: its end marker names the set.
    struct Run {
        int32_t first, last;
    };
    std::vector<Run> runs;
    sRect area{0, 0, 0, 0};
    bool has = false;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (!listed[size_t(i)]) continue;
        const eLayerType t = getLayerData(i)->FLayerType;
        int32_t first = i;
        if (t == ltSetEnd) {
            first = layerMngr->getPairIndex(i);
            if (first < 0 || first > i) return false;
        } else if (t != ltRaster && t != ltText) {
            continue;
        }
        sRect r;
        if (calcLayerRect(i, r, false)) growRect(area, has, r);
        growClipMembers(*this, *layerMngr, i, area, has);
        runs.push_back({first, i});
        i = first;
    }
    TMergeStopGuard hold(*this);
    auto order = std::make_unique<std::vector<int32_t>>();
    for (int32_t i = 0; i < count; ++i) order->push_back(getLayerData(i)->uniqueID);
    const int32_t activeBefore = ActiveLayer();
    const CLayerData* active = getActiveLayerData();
    std::vector<const CLayerData*> reselect;
    CLayerMngr::LayerList taken; // top first
    std::vector<int32_t> from;   // where each stood
    int32_t p = AIndex;
    for (const Run& run : runs) {
        reselect.push_back(getLayerData(run.last));
        for (int32_t j = run.last; j >= run.first; --j) {
            taken.push_back(layerMngr->popAt(j));
            from.push_back(j);
            if (j < p) --p;
        }
    }
    const int32_t end = layerMngr->InsertLayerSet(p, AMode, ACaption, true);
    if (!getLayerData(end)) {
        // Every layer back where it stood, the lowest first.
        for (size_t k = taken.size(); k-- > 0;) layerMngr->insertAt(from[k], std::move(taken[k]));
        layerMngr->renumberIndex();
        layerMngr->chkCurIndex();
        showWarning(kLayerAddFailedText);
        return false;
    }
    // Each goes directly above the begin marker, the top one first, so that
    // the set holds them in the order they stood in.
    const int32_t begin = end - 1;
    for (LayerPtr& l : taken) layerMngr->insertAt(begin + 1, std::move(l));
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    FLastUpdateRect = area;
    const int32_t activeNow = active ? layerMngr->indexOf(active) : -1;
    if (AUndo) {
        std::vector<int32_t> fields{AIndex, int32_t(AMode), int32_t(AIndexList.size())};
        fields.insert(fields.end(), AIndexList.begin(), AIndexList.end());
        recordSetOp(eventMngr.get(), 16, fields, ACaption);
        SUndoArgs a;
        a.val[0] = SUndoArg(getLayerData(begin)->uniqueID);
        a.val[1] = SUndoArg(getLayerData(begin + int32_t(taken.size()) + 1)->uniqueID);
        a.val[2] = SUndoArg(activeNow);
        a.val[3] = SUndoArg(activeBefore);
        pushUndo(SUndoArg::give(std::move(order), udoObject), udcnComplexAddLayersetFromSelectedLayers,
                 std::move(a), rectToBox(area));
    }
    EventLayerActive(FFlowImage.get(), activeNow >= 0 ? activeNow : end);
    for (const CLayerData* l : reselect) selectLayer(layerMngr->indexOf(l));
    return true;
}

bool TPaper::layersetCreateFromSelectedLayers(int32_t AIndex, TLayerMode AMode, const std::string& ACaption) {
    const std::vector<int32_t> list = FSelectedLayerIndexList;
    return eventLayersetCreateFromSelectedLayers(AIndex, AMode, ACaption, list, true);
}

bool TPaper::eventLayersetDelete(int32_t AIndex, bool AUndo) {
    const CLayerData* endMarker = getLayerData(AIndex);
    if (!endMarker || endMarker->FLayerType != ltSetEnd) return false;
    const int32_t b = layerMngr->getPairIndex(AIndex);
    if (b < 0 || b > AIndex) return false;
    // A document keeps at least one layer: a set holding every layer stays.
    // The set is named by its index, so the layers the window has selected
    // (which a replay does not share) have no say.
    if (AIndex - b + 1 >= getLayerCount()) return false;
    TMergeStopGuard hold(*this);
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(AIndex, r, false)) growRect(area, has, r);
    growClippedAbove(*this, *layerMngr, AIndex, area, has);
    FLastUpdateRect = area;
    const int32_t activate = b < 1 ? 0 : b - 1;
    if (AUndo) {
        CLayerMngr::LayerList removed = layerMngr->ExtractLayerSet(AIndex);
        if (removed.empty()) return false;
        auto list = std::make_unique<RawList>();
        for (LayerPtr& l : removed) list->push_back(l.release());
        // The entry names the active layer: one that is still in the list.
        layerMngr->setCurIndex(activate);
        recordSetOp(eventMngr.get(), 3, {AIndex});
        SUndoArgs a;
        a.val[0] = SUndoArg(b);
        a.val[1] = SUndoArg(AIndex);
        a.val[2] = SUndoArg(activate);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexDeleteLayerset, std::move(a), rectToBox(area));
    } else if (!layerMngr->DeleteLayerSet(AIndex)) {
        return false;
    }
    layerMngr->chkCurIndex();
    EventLayerActive(FFlowImage.get(), activate);
    return true;
}

bool TPaper::eventLayersetInsert(int32_t ASrc, int32_t ADst, bool AUndo) {
    const CLayerData* endMarker = getLayerData(ASrc);
    if (!endMarker || !layerMngr->CanMoveLayerset(ADst, ASrc)) return false;
    const int32_t b = layerMngr->getPairIndex(ASrc);
    TMergeStopGuard hold(*this);
    // A clipped set of its own mode is the base of nothing above it.
    const bool withClipped = !endMarker->FClipped || endMarker->Mode() == LM_PASSTHROUGH;
    const int32_t id = endMarker->uniqueID;
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(ASrc, r, false)) growRect(area, has, r);
    if (withClipped) growClippedAbove(*this, *layerMngr, ASrc, area, has);
    if (!layerMngr->MoveLayerSet(ASrc, ADst)) return false;
    const int32_t at = layerMngr->findLayer(id);
    if (withClipped) growClippedAbove(*this, *layerMngr, at, area, has);
    FLastUpdateRect = area;
    if (AUndo) {
        recordSetOp(eventMngr.get(), 2, {ASrc, ADst});
        // Undone, the set moved up ends at its old end marker's place, the
        // set moved down starts at its old begin marker's.
        SUndoArgs a;
        a.val[0] = SUndoArg(ASrc);
        a.val[1] = SUndoArg(ADst);
        a.val[2] = SUndoArg(id);
        a.val[3] = SUndoArg(ADst > ASrc ? b : ASrc);
        pushUndo(SUndoArg(), udcnComplexInsertLayerset, std::move(a), rectToBox(area));
    }
    EventLayerActive(FFlowImage.get(), at);
    return true;
}

bool TPaper::eventLayersetDuplicate(int32_t AIndex, bool AChangeCaption, bool AUndo) {
    const CLayerData* endMarker = getLayerData(AIndex);
    if (!endMarker || endMarker->FLayerType != ltSetEnd || !CanLayerAdd(-1)) return false;
    const int32_t b = layerMngr->getPairIndex(AIndex);
    if (b < 0 || b > AIndex) return false;
    TMergeStopGuard hold(*this);
    CLayerMngr::LayerList copies;
    // Every member is copied: one free slot is not enough.
    if (!layerMngr->canAddLayers(int64_t(AIndex) - b + 1)) return false;
    if (!duplicateLayerRun(*layerMngr, b, AIndex, copies)) return false;
    if (AChangeCaption) layerMngr->GetCopyCaption(AIndex, copies.back()->title);
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(AIndex, r, false)) growRect(area, has, r);
    FLastUpdateRect = area;
    const int32_t copyEnd = AIndex + int32_t(copies.size());
    const int32_t copyEndID = copies.back()->uniqueID;
    for (size_t k = 0; k < copies.size(); ++k)
        layerMngr->insertAt(AIndex + 1 + int32_t(k), std::move(copies[k]));
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    if (AUndo) {
        recordSetOp(eventMngr.get(), 5, {AIndex, int32_t(AChangeCaption)});
        SUndoArgs a;
        a.val[0] = SUndoArg(copyEnd);
        a.val[1] = SUndoArg(AIndex + 1);
        a.val[2] = SUndoArg(copyEndID);
        pushUndo(SUndoArg(), udcnComplexDuplicateLayerset, std::move(a), rectToBox(area));
    }
    EventLayerActive(FFlowImage.get(), copyEnd);
    return true;
}

void TPaper::eventLayersetExpand(int32_t AIndex) {
    layerMngr->ExpandLayerSet(AIndex);
}

int32_t TPaper::getLayersetNestLevel(int32_t AIndex) const {
    return layerMngr->getNestLevel(AIndex);
}

bool TPaper::CanMoveLayerset(int32_t ADst, int32_t ASrc) const {
    return layerMngr->CanMoveLayerset(ADst, ASrc);
}

bool TPaper::CanDropIntoLayerset(int32_t ADst, int32_t ASrc) const {
    return layerMngr->CanDropIntoLayerset(ADst, ASrc);
}

bool TPaper::CanDropIntoLayerset(int32_t ADst) const {
    return std::all_of(FSelectedLayerIndexList.begin(), FSelectedLayerIndexList.end(),
                       [&](int32_t s) { return CanDropIntoLayerset(ADst, s); });
}

bool TPaper::eventLayersetMerge(int32_t AIndex, uint32_t AVersion, bool AUndo) {
    const CLayerData* endMarker = getLayerData(AIndex);
    if (!endMarker || endMarker->FLayerType != ltSetEnd) return false;
    const int32_t b = layerMngr->getPairIndex(AIndex);
    if (b < 0 || b > AIndex) return false;
    TMergeStopGuard hold(*this);
    LayerPtr merged = layerMngr->getMergedLayerSet(AIndex, AVersion);
    if (!merged) return false;
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(AIndex, r, false)) growRect(area, has, r);
    if (endMarker->Mode() == LM_PASSTHROUGH) growClippedAbove(*this, *layerMngr, AIndex, area, has);
    FLastUpdateRect = area;
    const int32_t mergedID = merged->uniqueID;
    // The set leaves the list top first; the history holds it in that order.
    auto list = std::make_unique<RawList>();
    for (int32_t i = AIndex; i >= b; --i) list->push_back(layerMngr->removeAt(i).release());
    layerMngr->insertLayer(b, std::move(merged));
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    if (AUndo) {
        // The change stands once it is made: the entry owns the set's layers
        // from here on, whatever the recorder answers, so no layer ever has
        // two owners.
        SUndoArgs a;
        a.val[0] = SUndoArg(mergedID);
        a.val[2] = SUndoArg(b);
        a.val[3] = SUndoArg(AIndex);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexMergeLayerset, std::move(a), rectToBox(area));
        recordSetOp(eventMngr.get(), 4, {AIndex, int32_t(AVersion)});
    } else {
        for (CLayerData* l : *list) delete l;
    }
    EventLayerActive(FFlowImage.get(), b);
    return true;
}

bool TPaper::setLayerSetPair() {
    // A first pass checks the nesting, so that a damaged list is refused
    // whole rather than paired in part.
    int32_t depth = 0;
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        const eLayerType t = getLayerData(i)->FLayerType;
        if (t == ltSetBegin) ++depth;
        if (t == ltSetEnd && --depth < 0) {
            FLastFailure = pfException;
            FLastFailureMessage = kLayersetPairEndText;
            return false;
        }
    }
    if (depth != 0) {
        FLastFailure = pfException;
        FLastFailureMessage = kLayersetPairBeginText;
        return false;
    }
    std::vector<CLayerData*> open;
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        CLayerData* l = getLayerData(i);
        if (l->FLayerType == ltSetBegin) {
            open.push_back(l);
        } else if (l->FLayerType == ltSetEnd) {
            CLayerData* begin = open.back();
            open.pop_back();
            begin->FLayerSetPair = l;
            l->FLayerSetPair = begin;
            if (begin->FIsExpand != l->FIsExpand) begin->ChangeExpand();
            if (begin->Opacity() != l->Opacity()) begin->setOpacity(l->Opacity());
            if (begin->Mode() != l->Mode()) begin->setMode(l->Mode());
            if (begin->FClipped != l->FClipped) begin->ChangeUnderLyrClip(l->FClipped);
            if (begin->Visible() != l->Visible()) begin->setVisible(l->Visible());
        }
    }
    return true;
}
