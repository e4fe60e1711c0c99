// TPaper: the layer under a point, the set of selected layers with its
// tests, and the opacity, transparency lock and clipping of several layers
// at once.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "paint/Stroke.h"

using paper_util::growRect;

// ======================================================================
// The layer under a point

int32_t TPaper::getTopLevelLayerIndex(int32_t X, int32_t Y) const {
    // Later hits overwrite this one, so the highest index that shows a pixel at the point wins,
    // and -1 is left when nothing does.
    int32_t found = -1;
    const int32_t n = getLayerCount();
    for (int32_t i = 0; i < n;) {
        const CLayerData& l = *layerMngr->getLayer(i);
        // Set rows run from ltSetBegin up to the paired end row, whose visibility and opacity
        // speak for the whole set. With a hidden set from 2 to 5 and one member clipped onto it,
        // the walk goes on at 5 + 1 + 1 = 7. A shown set only loses its begin marker here, and its
        // members are tested one by one.
        if (l.FLayerType == ltSetBegin) {
            const int32_t end = layerMngr->getPairIndex(i);
            const CLayerData* e = layerMngr->getLayer(end);
            // A hidden set goes with everything clipped onto it.
            i = e && !(e->Visible() && e->Opacity() > 0) ? end + layerMngr->countClipMember(end) + 1 : i + 1;
            continue;
        }
        if (l.FLayerType == ltSetEnd) {
            ++i;
            continue;
        }
        bool coloured = false;
        if (l.Visible() && l.Opacity() > 0 && l.imageTC) {
            // Adding viewPos turns the paper point into image coordinates. The bounds test must
            // come before getColor, since the point may lie outside a layer that is smaller than
            // the paper or shifted. Any alpha above 0 counts as a hit.
            const int32_t x = X + l.viewPos.x, y = Y + l.viewPos.y;
            coloured = isInsideSize(x, y, l.imageTC->imageSize.x, l.imageTC->imageSize.y) &&
                       (l.imageTC->getColor(x, y) >> 24) != 0;
        }
        // After a hit the walk moves one row only, so that layers clipped onto this one can still
        // take its place. After a miss at 3 with two clipped members, it goes straight to 6.
        if (coloured) {
            found = i;
            ++i;
        } else {
            // Members clipped onto nothing show nothing there.
            i += layerMngr->countClipMember(i) + 1;
        }
    }
    return found;
}

// With nothing under the point, AActive becomes false and the active layer stays as it was.
void TPaper::EventLayerActive(int32_t X, int32_t Y, bool& AActive) {
    const int32_t i = getTopLevelLayerIndex(X, Y);
    AActive = i >= 0;
    if (AActive) EventLayerActive(FFlowImage.get(), i);
}

// ======================================================================
// The selected layers

bool TPaper::SelectedLayer(int32_t AIndex) const {
    return std::find(FSelectedLayerIndexList.begin(), FSelectedLayerIndexList.end(), AIndex) !=
           FSelectedLayerIndexList.end();
}

// Indices go in at the end, in the order of selection and without duplicates. A set is selected
// through its end row, so the begin row is refused, as is an index without a layer.
void TPaper::selectLayer(int32_t AIndex) {
    const CLayerData* l = getLayerData(AIndex);
    if (!l || l->FLayerType == ltSetBegin || SelectedLayer(AIndex)) return;
    FSelectedLayerIndexList.push_back(AIndex);
}

// The ends may come in either order. Set begins and rows already selected inside the range are
// passed over by selectLayer.
void TPaper::selectLayers(int32_t ABeginIndex, int32_t AEndIndex) {
    const int32_t lo = std::min(ABeginIndex, AEndIndex), hi = std::max(ABeginIndex, AEndIndex);
    for (int32_t i = lo; i <= hi; ++i) selectLayer(i);
}

// The active layer can't be dropped from the selection this way.
void TPaper::deselectLayer(int32_t AIndex) {
    if (AIndex == ActiveLayer()) return;
    std::erase(FSelectedLayerIndexList, AIndex);
}

void TPaper::deselectLayersExceptActive() {
    FSelectedLayerIndexList.clear();
    if (getActiveLayerData()) FSelectedLayerIndexList.push_back(ActiveLayer());
}

namespace {

// An empty list passes the test, while an index that no longer has a layer fails it.
template <class Pred> bool allSelected(const TPaper& P, const std::vector<int32_t>& list, Pred pred) {
    return std::all_of(list.begin(), list.end(), [&](int32_t i) {
        const CLayerData* l = P.getLayerData(i);
        return l && pred(*l);
    });
}

} // namespace

bool TPaper::CanSelectedLayersMaskProtect() const {
    return allSelected(*this, FSelectedLayerIndexList,
                       [](const CLayerData& l) { return l.FLayerType == ltRaster; });
}

// One locked layer is enough here, whereas SelectedLayersIsCliped asks for all of them to be
// clipped.
bool TPaper::SelectedLayersIsProtectedMask() const {
    return std::any_of(FSelectedLayerIndexList.begin(), FSelectedLayerIndexList.end(), [&](int32_t i) {
        const CLayerData* l = getLayerData(i);
        return l && l->MaskProtected();
    });
}

bool TPaper::SelectedLayersIsCliped() const {
    return allSelected(*this, FSelectedLayerIndexList, [](const CLayerData& l) { return l.FClipped; });
}

// ADstIndex names the gap below that row, so a single raster or text layer at 4 refuses 4 and 5,
// where it would end up in its old place, and accepts 3 and 6. Several layers follow the same idea
// further down: a gap is refused when the rows on both sides of it are selected.
bool TPaper::CanMoveSelectedLayers(int32_t ADstIndex) const {
    const int32_t t = ADstIndex;
    if (!SelectedMultipleLayers()) {
        const int32_t a = ActiveLayer();
        const CLayerData* l = getLayerData(a);
        if (!l) return false;
        switch (l->FLayerType) {
        case ltRaster:
        case ltText:
            return t < a || t > a + 1;
        case ltSetEnd:
            return layerMngr->CanMoveLayerset(t, a);
        default:
            return true;
        }
    }
    // For a set with its begin at 2 and its end at 5, targets 3 to 5 lie inside it and are
    // refused.
    for (int32_t s : FSelectedLayerIndexList) {
        const CLayerData* l = getLayerData(s);
        // A set is never dropped into itself.
        if (l && l->FLayerType == ltSetEnd && t >= layerMngr->getPairIndex(s) + 1 && t <= s) return false;
    }
    if (t == 0 || t == MaxLayerIndex()) return !SelectedLayer(t);
    return !SelectedLayer(t) || !SelectedLayer(t - 1);
}

// ======================================================================
// Attributes of several layers

namespace {

// One byte per layer of the document, in list order.
template <class Get> std::unique_ptr<CUndoBlock> attributeBlock(const CLayerMngr& lm, Get get) {
    auto b = std::make_unique<CUndoBlock>(lm.Count(), 1);
    for (int32_t i = 0; i < lm.Count(); ++i) b->buf.ptr[i] = get(*lm.getLayer(i));
    return b;
}

SUndoArgs activeAndValue(int32_t active, int32_t value) {
    SUndoArgs a;
    a.val[0] = SUndoArg(active);
    a.val[1] = SUndoArg(value);
    return a;
}

} // namespace

// Values are kept by index alone, so the layers must keep their order until
// RestoreAllLayersOpacity. If the count has changed by then, only the indices both lists have are
// restored.
void TPaper::BackupAllLayersOpacity() {
    FTemporaryOpacityList.clear();
    for (int32_t i = 0; i < getLayerCount(); ++i) FTemporaryOpacityList.push_back(getLayerData(i)->Opacity());
}

void TPaper::RestoreAllLayersOpacity() {
    const int32_t n = std::min<int32_t>(getLayerCount(), int32_t(FTemporaryOpacityList.size()));
    for (int32_t i = 0; i < n; ++i)
        getLayerData(i)->setOpacity(uint8_t(clampInt(FTemporaryOpacityList[size_t(i)], 0, 255)));
}

bool TPaper::ChangeLayersOpacity(int32_t AOpacity, bool AUndo) {
    // The event takes its list by reference, so it gets a copy that stays the same even if the
    // selection changes meanwhile.
    const std::vector<int32_t> list = FSelectedLayerIndexList;
    return EventMultipleLayersOpacity(list, AOpacity, AUndo);
}

bool TPaper::ProtectLayers(bool AProtect, bool AUndo) {
    const std::vector<int32_t> list = FSelectedLayerIndexList;
    return EventMultipleLayersMaskProtect(list, AProtect, AUndo);
}

bool TPaper::ChangeLayersClipping(bool AClipping, bool AUndo) {
    const std::vector<int32_t> list = FSelectedLayerIndexList;
    return EventMultipleLayersClipping(list, AClipping, AUndo);
}

bool TPaper::EventMultipleLayersOpacity(const std::vector<int32_t>& AIndexList, int32_t AOpacity,
                                        bool AUndo) {
    TMergeStopGuard hold(*this);
    std::unique_ptr<CUndoBlock> before;
    try {
        if (AUndo) before = attributeBlock(*layerMngr, [](const CLayerData& l) { return l.Opacity(); });
    } catch (const std::bad_alloc&) {
        // The change goes ahead without its way back.
    }
    // Clamping comes before the narrowing: 300 gives 255, where a bare cast would wrap to 44.
    const uint8_t value = uint8_t(clampInt(AOpacity, 0, 255));
    bool has = false;
    for (int32_t i : AIndexList) {
        CLayerData* l = getLayerData(i);
        if (!l) continue;
        l->setOpacity(value);
        sRect r;
        if (calcLayerRect(i, r, false)) growRect(FLastUpdateRect, has, r);
    }
    // Without memory for the old values the command is still recorded, and only the undo entry is
    // left out. The recorded value is the clamped one.
    if (AUndo) {
        if (eventMngr) paperRecorder().pushEventLayersCmd(*eventMngr, 116, ActiveLayer(), value, AIndexList);
        if (before)
            pushUndo(SUndoArg::give(std::move(before)), udcnComplexOpacity,
                     activeAndValue(ActiveLayer(), value), rectToBox(FLastUpdateRect));
    }
    return true;
}

bool TPaper::EventMultipleLayersMaskProtect(const std::vector<int32_t>& AIndexList, bool AProtect,
                                            bool AUndo) {
    TMergeStopGuard hold(*this);
    std::unique_ptr<CUndoBlock> before;
    try {
        if (AUndo)
            before =
                attributeBlock(*layerMngr, [](const CLayerData& l) { return uint8_t(l.MaskProtected()); });
    } catch (const std::bad_alloc&) {
    }
    // Rows other than raster layers keep their state, though the recorded list still names them.
    for (int32_t i : AIndexList) {
        CLayerData* l = getLayerData(i);
        if (l && l->FLayerType == ltRaster) l->setMaskProtected(AProtect);
    }
    if (AUndo) {
        if (eventMngr)
            paperRecorder().pushEventLayersCmd(*eventMngr, 117, ActiveLayer(), AProtect, AIndexList);
        // The lock alone changes no pixel, so the undo entry carries an empty box.
        if (before)
            pushUndo(SUndoArg::give(std::move(before)), udcnComplexMaskprotect,
                     activeAndValue(ActiveLayer(), AProtect), sBox{0, 0, 0, 0});
    }
    // The active stroke holds its own lock state and must follow the active layer, whether or not
    // that layer was in the list.
    if (const CLayerData* a = getActiveLayerData())
        if (TStroke* stroke = getActiveStroke()) stroke->switchMaskProtection(a->MaskProtected(), true);
    return true;
}

bool TPaper::EventMultipleLayersClipping(const std::vector<int32_t>& AIndexList, bool AClipping, bool AUndo) {
    TMergeStopGuard hold(*this);
    std::unique_ptr<CUndoBlock> before;
    try {
        if (AUndo)
            before = attributeBlock(*layerMngr, [](const CLayerData& l) { return uint8_t(l.FClipped); });
    } catch (const std::bad_alloc&) {
    }
    bool has = false;
    // Layer i and what is clipped onto it; a clipped set counts once, whole.
    const auto addArea = [&](int32_t i) {
        sRect r;
        if (calcLayerRect(i, r, false)) growRect(FLastUpdateRect, has, r);
        // Clipped members sit directly above their base: two of them on layer 3 are rows 4 and 5.
        const int32_t last = i + layerMngr->countClipMember(i);
        for (int32_t m = i + 1; m <= last; ++m) {
            const CLayerData* l = getLayerData(m);
            if (l && l->FLayerType == ltSetBegin) m = layerMngr->getPairIndex(m);
            if (m >= 0 && calcLayerRect(m, r, false)) growRect(FLastUpdateRect, has, r);
            // A begin row without a pair gives a negative index. Going on from there would restart
            // the loop at the bottom of the list and could repeat without end.
            if (m < 0) break;
        }
    };
    // Clipped onto, the members count before the change; unclipped, after.
    if (!AClipping) {
        // Flags are cleared in a pass of their own, so that no area is measured while a later
        // layer of the list is still clipped.
        for (int32_t i : AIndexList)
            if (CLayerData* l = getLayerData(i)) l->ChangeUnderLyrClip(false);
        for (int32_t i : AIndexList)
            if (getLayerData(i)) addArea(i);
    } else {
        for (int32_t i : AIndexList)
            if (CLayerData* l = getLayerData(i)) {
                // The area has to be taken first, because the new flag alters which members are
                // counted.
                addArea(i);
                l->ChangeUnderLyrClip(true);
            }
    }
    if (AUndo) {
        if (eventMngr)
            paperRecorder().pushEventLayersCmd(*eventMngr, 118, ActiveLayer(), AClipping, AIndexList);
        if (before)
            pushUndo(SUndoArg::give(std::move(before)), udcnComplexClippingLayers,
                     activeAndValue(ActiveLayer(), AClipping), rectToBox(FLastUpdateRect));
    }
    return true;
}
