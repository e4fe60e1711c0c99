// TPaper: several layers moved to a place in the list or dropped into a set,
// deleted, duplicated, and a list of layers from elsewhere pasted.
//
// The listed layers are taken as runs: a listed set's end marker stands for
// the whole set, begin marker to end marker, and whatever is listed inside a
// listed set goes with it. A run never splits, so set markers stay paired.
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

using paper_util::growClipMembers;
using paper_util::growRect;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using RawList = std::vector<CLayerData*>;
using IDList = std::vector<int32_t>;

struct SRun {
    int32_t first, last;
};

// The runs of the listed layers, top first. False for an index outside the
// list or a listed set whose markers do not pair.
bool listedRuns(const CLayerMngr& lm, const std::vector<int32_t>& list, std::vector<SRun>& runs) {
    std::vector<bool> listed(size_t(lm.Count()), false);
    for (int32_t i : list) {
        if (!lm.chkIndex(i)) return false; // a list from a damaged packet
        listed[size_t(i)] = true;
    }
    for (int32_t i = lm.Count() - 1; i >= 0; --i) {
        if (!listed[size_t(i)]) continue;
        const eLayerType t = lm.getLayer(i)->FLayerType;
        if (t == ltSetBegin) continue; // its end marker names the set
        int32_t first = i;
        if (t == ltSetEnd) {
            first = lm.getPairIndex(i);
            if (first < 0 || first > i) return false;
        }
        runs.push_back({first, i});
        i = first;
    }
    return true;
}

// The area the runs show: each run's layer (a set whole) with what is
// clipped onto it.
sRect runsArea(const TPaper& P, const std::vector<SRun>& runs) {
    sRect area{0, 0, 0, 0};
    bool has = false;
    for (const SRun& run : runs) {
        sRect r;
        if (P.calcLayerRect(run.last, r, false) && r.x1 > r.x0 && r.y1 > r.y0) growRect(area, has, r);
        growClipMembers(P, P.layers(), run.last, area, has);
    }
    return area;
}

// The runs leave the list, top first, each from its end down; a run below
// *below (when given) lowers it by its length. The list is not renumbered.
CLayerMngr::LayerList takeRuns(CLayerMngr& lm, const std::vector<SRun>& runs, int32_t* below = nullptr) {
    CLayerMngr::LayerList taken;
    for (const SRun& run : runs)
        for (int32_t j = run.last; j >= run.first; --j) {
            taken.push_back(lm.popAt(j));
            if (below && j < *below) --*below;
        }
    return taken;
}

// Each taken layer goes in at `at` in turn, so the first taken ends on top.
void putRunsAt(CLayerMngr& lm, int32_t at, CLayerMngr::LayerList& taken) {
    for (LayerPtr& l : taken) lm.insertAt(at, std::move(l));
    taken.clear();
}

std::unique_ptr<IDList> layerOrder(const CLayerMngr& lm) {
    auto ids = std::make_unique<IDList>();
    for (int32_t i = 0; i < lm.Count(); ++i) ids->push_back(lm.getLayer(i)->uniqueID);
    return ids;
}

// The 16-bit head of the several-layer packet carries first; the 32-bit
// value is 0 for these operations.
void recordLayersCmd(CEventMngr* rec, int32_t code, int32_t first, const std::vector<int32_t>& list) {
    if (rec) paperRecorder().pushEventLayersCmd(*rec, code, 0, first, list);
}

// The active and selected layers, kept by object across a reordering.
class TSelectionKeep {
public:
    explicit TSelectionKeep(const TPaper& P) : m_active(P.getActiveLayerData()) {
        for (int32_t i : P.selectedLayerIndexList())
            if (const CLayerData* l = P.getLayerData(i); l && l != m_active) m_selected.push_back(l);
    }
    // The active layer activated again at its new place (flow bound to it),
    // the others selected beside it.
    void restore(TPaper& P, TFlowImage* flow) const {
        P.EventLayerActive(flow, P.layers().indexOf(m_active));
        for (const CLayerData* l : m_selected) P.selectLayer(P.layers().indexOf(l));
    }

private:
    const CLayerData* m_active;
    std::vector<const CLayerData*> m_selected;
};

bool pushDone(SUndoResult r) {
    return r.status != udStatus::noMemory;
}

// A reordering of the list: the order before it and the selection, kept by
// object, to be put back afterwards.
class TReorder {
public:
    explicit TReorder(TPaper& P)
        : m_paper(P), m_order(layerOrder(P.layers())), m_keep(P), m_active(P.ActiveLayer()) {}
    // Once the layers stand in their new places: the list renumbered, the
    // packet and the entry that restores the order, the selection again.
    bool finish(TFlowImage* flow, int32_t code, int32_t dst, const std::vector<int32_t>& list, bool record) {
        m_paper.layers().renumberIndex();
        m_paper.layers().chkCurIndex();
        bool ok = true;
        if (record) {
            recordLayersCmd(m_paper.recorder(), code, dst, list);
            ok = pushDone(m_paper.pushUndo(SUndoArg::give(std::move(m_order), udoObject),
                                           udcnComplexInsertLayers, paper_util::undoValues({m_active}),
                                           rectToBox(m_paper.LastUpdateRect())));
        }
        m_keep.restore(m_paper, flow);
        return ok;
    }

private:
    TPaper& m_paper;
    std::unique_ptr<IDList> m_order;
    TSelectionKeep m_keep;
    int32_t m_active;
};

} // namespace

// ======================================================================
// Moving in the list

// The entry forms hand over a copy of the selection: the operations change
// it while they work.

bool TPaper::InsertLayers(int32_t ADstIndex) {
    const std::vector<int32_t> selection = FSelectedLayerIndexList;
    if (SelectedMultipleLayers())
        return EventMultipleLayersInsert(FFlowImage.get(), selection, ADstIndex, true);
    const int32_t a = ActiveLayer();
    const CLayerData* l = getLayerData(a);
    if (!l) return false;
    const int32_t to = ADstIndex > a ? ADstIndex - 1 : ADstIndex;
    if (l->FLayerType == ltSetEnd) return eventLayersetInsert(a, to, true);
    return EventLayerInsert(FFlowImage.get(), a, to, true);
}

bool TPaper::EventMultipleLayersInsert(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                       int32_t ADstIndex, bool AUndo) {
    std::vector<SRun> runs;
    if (!listedRuns(*layerMngr, AIndexList, runs) || runs.empty()) return false;
    TMergeStopGuard hold(*this);
    TReorder reorder(*this);
    FLastUpdateRect = runsArea(*this, runs);
    int32_t p = ADstIndex;
    CLayerMngr::LayerList taken = takeRuns(*layerMngr, runs, &p);
    putRunsAt(*layerMngr, std::clamp(p, 0, getLayerCount()), taken);
    return reorder.finish(AFlowImage, 112, ADstIndex, AIndexList, AUndo);
}

bool TPaper::DropLayers(int32_t ADstIndex) {
    const std::vector<int32_t> selection = FSelectedLayerIndexList;
    if (SelectedMultipleLayers())
        return EventMultipleLayersDrop(FFlowImage.get(), selection, ADstIndex, true);
    const int32_t a = ActiveLayer();
    const CLayerData* l = getLayerData(a);
    const CLayerData* set = getLayerData(ADstIndex);
    if (!l || !set || set->FLayerType != ltSetEnd) return false;
    const int32_t b = layerMngr->getPairIndex(ADstIndex);
    if (b < 0 || b > ADstIndex) return false;
    // From below it lands at the bottom of the set's content, from above or
    // from inside at the top.
    const int32_t to = b > a ? b : a < ADstIndex ? ADstIndex - 1 : ADstIndex;
    if (l->FLayerType == ltSetEnd) return eventLayersetInsert(a, to, true);
    return EventLayerInsert(FFlowImage.get(), a, to, true);
}

bool TPaper::EventMultipleLayersDrop(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                     int32_t ADstIndex, bool AUndo) {
    CLayerData* endMarker = getLayerData(ADstIndex);
    if (!endMarker || endMarker->FLayerType != ltSetEnd) return false;
    const int32_t b = layerMngr->getPairIndex(ADstIndex);
    CLayerData* beginMarker = getLayerData(b);
    if (!beginMarker || b > ADstIndex) return false;
    std::vector<SRun> runs;
    if (!listedRuns(*layerMngr, AIndexList, runs) || runs.empty()) return false;
    std::vector<SRun> above, below;
    for (const SRun& run : runs) {
        // A set never goes into itself.
        if (run.first <= ADstIndex && run.last >= ADstIndex) return false;
        (run.first > ADstIndex ? above : below).push_back(run);
    }
    TMergeStopGuard hold(*this);
    TReorder reorder(*this);
    FLastUpdateRect = runsArea(*this, runs);
    // Those above first, so that the indexes of those below still hold.
    CLayerMngr::LayerList fromAbove = takeRuns(*layerMngr, above);
    CLayerMngr::LayerList fromBelow = takeRuns(*layerMngr, below);
    putRunsAt(*layerMngr, layerMngr->indexOf(endMarker), fromAbove);
    putRunsAt(*layerMngr, layerMngr->indexOf(beginMarker) + 1, fromBelow);
    return reorder.finish(AFlowImage, 113, ADstIndex, AIndexList, AUndo);
}

// ======================================================================
// Deleting and duplicating

bool TPaper::DeleteLayers() {
    if (!CanLayerDelete()) return false;
    const std::vector<int32_t> selection = FSelectedLayerIndexList;
    return EventMultipleLayersDelete(FFlowImage.get(), selection, true);
}

bool TPaper::EventMultipleLayersDelete(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                       bool AUndo) {
    std::vector<SRun> runs;
    if (!listedRuns(*layerMngr, AIndexList, runs) || runs.empty()) return false;
    const int32_t n = getLayerCount();
    std::vector<bool> goes(size_t(n), false);
    for (const SRun& run : runs)
        for (int32_t j = run.first; j <= run.last; ++j) goes[size_t(j)] = true;
    // The layer to activate afterwards: the first one left below the active
    // layer, else the first one left above it. A document keeps one layer.
    const int32_t activeBefore = ActiveLayer();
    int32_t next = std::clamp(activeBefore, 0, n - 1);
    while (next >= 0 && goes[size_t(next)]) --next;
    if (next < 0) {
        next = std::clamp(activeBefore, 0, n - 1);
        while (next < n && goes[size_t(next)]) ++next;
        if (next >= n) return false;
    }
    const CLayerData* activate = getLayerData(next);
    TMergeStopGuard hold(*this);
    FLastUpdateRect = runsArea(*this, runs);
    // Each removed layer keeps the index it stood at, which is where undo
    // puts it back.
    CLayerMngr::LayerList taken = takeRuns(*layerMngr, runs);
    auto removed = std::make_unique<RawList>();
    for (LayerPtr& l : taken) removed->push_back(l.release());
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    EventLayerActive(AFlowImage, layerMngr->indexOf(activate));
    bool ok = true;
    if (AUndo) {
        recordLayersCmd(eventMngr.get(), 114, activeBefore, AIndexList);
        // The entry holds the removed layers from here on, whatever its push
        // answers: a refused entry frees them with itself.
        ok = pushDone(pushUndo(SUndoArg::give(std::move(removed), udoDeep), udcnComplexDeleteLayers,
                               paper_util::undoValues({activeBefore, ActiveLayer()}),
                               rectToBox(FLastUpdateRect)));
    } else {
        for (CLayerData* l : *removed) delete l;
    }
    return ok;
}

bool TPaper::DuplicateLayers() {
    const std::vector<int32_t> selection = FSelectedLayerIndexList;
    return EventMultipleLayersDuplicate(FFlowImage.get(), selection, true);
}

bool TPaper::EventMultipleLayersDuplicate(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                          bool AUndo) {
    std::vector<SRun> runs;
    if (!listedRuns(*layerMngr, AIndexList, runs) || runs.empty()) return false;
    int64_t added = 0;
    for (const SRun& run : runs) added += run.last - run.first + 1;
    if (getLayerCount() + added > layerMngr->limitNum) return false;
    std::vector<bool> listed(size_t(getLayerCount()), false);
    for (int32_t i : AIndexList) listed[size_t(i)] = true;
    TMergeStopGuard hold(*this);
    // Every copy is made before the first goes in.
    std::vector<CLayerMngr::LayerList> copies(runs.size());
    for (size_t k = 0; k < runs.size(); ++k)
        if (!duplicateLayerRun(*layerMngr, runs[k].first, runs[k].last, copies[k])) return false;
    const int32_t activeBefore = ActiveLayer();
    const CLayerData* active = getActiveLayerData();
    const CLayerData* activate = active;
    std::vector<const CLayerData*> select;
    auto made = std::make_unique<RawList>();
    // Top run first, so the places of the runs below still hold; each copy
    // lies directly above its source, a set's copy above the set.
    for (size_t k = 0; k < runs.size(); ++k) {
        const SRun& run = runs[k];
        for (int32_t j = run.first; j <= run.last; ++j) {
            CLayerData* c = copies[k][size_t(j - run.first)].get();
            if (listed[size_t(j)]) select.push_back(c);
            if (getLayerData(j) == active) activate = c;
            made->push_back(c);
        }
        for (size_t m = 0; m < copies[k].size(); ++m)
            layerMngr->insertAt(run.last + 1 + int32_t(m), std::move(copies[k][m]));
    }
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    EventLayerActive(AFlowImage, layerMngr->indexOf(activate));
    for (const CLayerData* c : select) selectLayer(layerMngr->indexOf(c));
    if (!AUndo) return true;
    recordLayersCmd(eventMngr.get(), 115, activeBefore, AIndexList);
    return pushDone(pushUndo(SUndoArg::give(std::move(made), udoObject), udcnComplexDuplicateLayers,
                             paper_util::undoValues({activeBefore, ActiveLayer()}),
                             rectToBox(FLastUpdateRect)));
}

// ======================================================================
// Pasting a list of layers

bool TPaper::EventPasteLayers(std::vector<std::unique_ptr<CLayerData>>& APasteLayerList, int32_t ADstIndex,
                              bool AUndo) {
    const int32_t n = int32_t(APasteLayerList.size());
    if (n == 0 || getLayerCount() + int64_t(n) > layerMngr->limitNum) return false;
    // Checked whole before anything goes in: every layer of a known kind
    // with an image, and set markers that pair among themselves (the last
    // entry lands lowest).
    int32_t depth = 0;
    for (int32_t k = n - 1; k >= 0; --k) {
        const CLayerData* l = APasteLayerList[size_t(k)].get();
        if (!l || l->FLayerType >= ltMax || !l->imageTC) return false;
        if (l->FLayerType == ltSetBegin) ++depth;
        if (l->FLayerType == ltSetEnd && --depth < 0) return false;
    }
    if (depth != 0) return false;
    std::vector<CLayerData*> raw;
    for (const LayerPtr& l : APasteLayerList) raw.push_back(l.get());
    layerMngr->renumberLinkIndex(raw);
    TMergeStopGuard hold(*this);
    const int32_t activeBefore = ActiveLayer();
    const int32_t at = std::clamp(activeBefore + 1, 0, getLayerCount());
    sRect area{0, 0, 0, 0};
    bool has = false;
    bool markers = false;
    for (int32_t k = n - 1; k >= 0; --k) {
        LayerPtr& l = APasteLayerList[size_t(k)];
        l->viewSize = m_paperSize;
        growRect(area, has, rectFromSize(l->imageTC->imageSize));
        markers = markers || l->FLayerType == ltSetBegin;
        layerMngr->insertAt(at + (n - 1 - k), std::move(l));
    }
    APasteLayerList.clear();
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    if (markers) setLayerSetPair();
    const int32_t top = at + n - 1;
    bool ok = true;
    if (AUndo) {
        if (eventMngr) paperRecorder().pushEventPasteLayers(*eventMngr, ADstIndex, raw, 0);
        auto made = std::make_unique<RawList>(raw);
        ok = pushDone(pushUndo(SUndoArg::give(std::move(made), udoObject), udcnComplexPasteLayers,
                               paper_util::undoValues({activeBefore, top}), rectToBox(area)));
    }
    FLastUpdateRect = area;
    EventLayerActive(FFlowImage.get(), top);
    paper_util::rebindFlow(*this, FFlowImage.get(), ActiveLayer());
    selectLayers(at, top);
    for (int32_t i = at; i <= top; ++i) {
        layerMngr->resizeLayerPreview(i);
        CLayerData* l = getLayerData(i);
        l->updateMipmapCaches();
        l->updatePreview();
    }
    return ok;
}
