// TPaper: how layers show rather than what they hold: clipping a layer onto
// the one below, releasing or merging a clipping group, showing and hiding
// layers, a layer's dither, and cutting a layer that reaches beyond the
// paper back to the paper; with the rectangle queries other operations use.
//
// Each records its packet only once its change has been made; an entry
// that keeps a value as it is before the change is pushed before it.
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
#include "platform/UiServices.h"

using paper_util::growRect;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using LayerList = std::vector<CLayerData*>;

// Packets of the layer-view group go through the layer-op writer as 200 + code.
constexpr int32_t kViewEventBase = 200;
// Below this event-file version showing every layer asked for two hidden
// layers, not one.
constexpr uint8_t kVisAllCountVersion = 37;

// Does nothing when there is no recorder, so callers need not check eventMngr first. The code goes
// out as given: callers in the layer-view group add kViewEventBase themselves. The span points
// into the caller's braced list, which lives until the call returns.
void recordOp(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values) {
    if (rec)
        paperRecorder().pushEventLayerOp(*rec, code, std::span<const int32_t>(values.begin(), values.size()),
                                         {});
}

// The answer of calcLayerRect is dropped, so r is zeroed first to have a defined value when no
// area is filled in.
sRect layerArea(const TPaper& P, int32_t index) {
    sRect r{0, 0, 0, 0};
    P.calcLayerRect(index, r, false);
    return r;
}

// Starts from the paper and widens it by each layer that counts, so r covers at least the paper
// even when the result is 0. The result is the number of layers that were joined in. A null
// visible takes shown and hidden layers alike, and indexes without a layer are skipped.
int32_t findRect(const TPaper& P, int32_t first, int32_t count, sRect& r, const bool* visible) {
    r = P.paperRect();
    int32_t n = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const CLayerData* l = P.getLayerData(i);
        if (!l || (visible && l->Visible() != *visible)) continue;
        sRect lr;
        l->getLayerRect(lr);
        unionRect(r, lr);
        ++n;
    }
    return n;
}

} // namespace

// Passing the address turns the filter on: with visible false this measures the hidden layers,
// which is not the same as no filter.
int32_t TPaper::findMaxVisRect(int32_t first, int32_t count, sRect& r, bool visible) const {
    return findRect(*this, first, count, r, &visible);
}

int32_t TPaper::findMaxRect(int32_t first, int32_t count, sRect& r) const {
    return findRect(*this, first, count, r, nullptr);
}

// ======================================================================
// Cutting to the paper

bool TPaper::eventLayerCutOutside(TFlowImage* flow, int32_t index, bool record) {
    const CLayerData* l = getLayerData(index);
    // A raster layer that does not reach beyond the paper is refused, so no undo entry or packet
    // is made for a cut that would change nothing.
    if (!l || l->FLayerType != ltRaster || !l->hasExtendSize()) return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    // The box starts at the paper's origin and has the paper's size, so what lies outside it is
    // not in the copy. The layer itself is untouched until the copy exists, which lets a failure
    // return with the document as it was.
    LayerPtr cut = copyLayerBox(*l, m_paperSize, 0, 0);
    if (!cut) {
        err_memHandler();
        return false;
    }
    // Read before the next line moves cut away; the undo entry needs it to name the replacement.
    const int32_t newID = cut->uniqueID;
    LayerPtr old = layerMngr->__replaceLayerData(index, std::move(cut));
    if (record) {
        recordOp(eventMngr.get(), 8, {index, index});
        SUndoArgs a;
        a.val[0] = SUndoArg(newID);
        a.val[1] = SUndoArg(1);
        pushUndo(SUndoArg::give(std::move(old)), udcnComplexReplaceLayer, std::move(a));
    }
    // The layer at index is now another object, so the flow is bound again before it is refreshed.
    // Without a flow both steps are skipped.
    if (flow && paper_util::bindFlow(*this, *flow, index, true)) RefreshFlow(*flow, index, false);
    return true;
}

// Takes a raster layer or, by its end marker, a whole set. The flow passed in is not used: the
// raster case refreshes the paper's own FFlowImage. Both cases write packet 142 with the same
// values, but each has its own undo command, because one entry owns a single layer and the other a
// list.
bool TPaper::eventLayerCutOutsideEx(TFlowImage* /*flow*/, int32_t index, bool record) {
    const CLayerData* l = getLayerData(index);
    if (!l || !layerMngr->hasExtendSize(index)) return false;
    TMergeStopGuard hold(*this);
    if (l->FLayerType == ltRaster) {
        LayerPtr cut = copyLayerBox(*l, m_paperSize, 0, 0);
        if (!cut) return false;
        LayerPtr old = layerMngr->__replaceLayerData(index, std::move(cut));
        if (record) {
            recordOp(eventMngr.get(), 142, {index, index});
            SUndoArgs a;
            a.val[0] = SUndoArg(index);
            pushUndo(SUndoArg::give(std::move(old)), udcnComplexCutOutsideLayer, std::move(a));
        }
        if (FFlowImage && paper_util::bindFlow(*this, *FFlowImage, index, true))
            RefreshFlow(*FFlowImage, index, false);
        return true;
    }
    if (l->FLayerType != ltSetEnd) return false;
    const int32_t begin = layerMngr->getPairIndex(index);
    if (begin < 0 || begin >= index) return false;
    // Every copy is made before any layer is replaced.
    std::vector<LayerPtr> cuts;
    try {
        // Walks all that stands between the two markers, so the raster layers of nested sets are
        // cut too, while markers, text layers and layers within the paper are passed over. With
        // markers at 2 and 6 it looks at 5, 4 and 3.
        for (int32_t j = index - 1; j > begin; --j) {
            const CLayerData* c = getLayerData(j);
            if (c->FLayerType != ltRaster || !c->hasExtendSize()) continue;
            cuts.push_back(copyLayerBox(*c, m_paperSize, 0, 0));
            // The copies made so far are freed with the vector, and no layer has been replaced
            // yet.
            if (!cuts.back()) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto list = std::make_unique<LayerList>();
    // With the room reserved, push_back cannot fail after release() has given up ownership, which
    // would leave an old layer without an owner.
    list->reserve(cuts.size());
    for (LayerPtr& c : cuts) {
        // Relies on the copy carrying its source's index, and reads it before c is moved. Each
        // replacement is one for one, so the indexes of the remaining copies stay right.
        const int32_t at = c->index;
        list->push_back(layerMngr->__replaceLayerData(at, std::move(c)).release());
    }
    if (record) {
        recordOp(eventMngr.get(), 142, {index, index});
        SUndoArgs a;
        a.val[0] = SUndoArg(index);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexCutOutsideLayerset, std::move(a));
    } else {
        // The list holds raw pointers, so without an undo entry to take them over the old layers
        // have to be deleted by hand.
        for (CLayerData* old : *list) delete old;
    }
    return true;
}

// ======================================================================
// Clipping

bool TPaper::eventLayerClipping(int32_t index, bool record) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    // The call toggles, so its outcome depends on the layer's present flag. The new state is
    // worked out once, before the flag changes, because the entry, the change and the choice
    // between packets 52 and 53 must agree.
    const bool clip = !l->FClipped;
    if (record) pushUndo(SUndoArg::lend(l), SUndoArg(clip ? 1 : 0), SUndoArg(0), udcnValueLayerClipping);
    l->ChangeUnderLyrClip(clip);
    if (record) recordOp(eventMngr.get(), clip ? 52 : 53, {index});
    FLastUpdateRect = layerArea(*this, index);
    return true;
}

bool TPaper::eventReleaseClippingGroup(int32_t index, bool record) {
    // The index comes from replayed files as well.
    if (!isIndexValid(index)) return false;
    const int32_t base = layerMngr->getClipParent(index);
    CLayerData* bl = getLayerData(base);
    if (!bl) return false;
    TMergeStopGuard hold(*this);
    // Kept before the flag may be cleared below, since both the test for a change and the undo
    // entry need its earlier value.
    const bool baseClipped = bl->FClipped;
    int32_t n = layerMngr->countClipMember(base);
    if (n == 0 && base == 0 && baseClipped) {
        // A stray flag on the bottom layer hides the group above it.
        bl->ChangeUnderLyrClip(false);
        // Counted again because the members show up only once the base is no longer flagged. The
        // count has to be final before the release: the packet, the undo entry and the area below
        // use it, and afterwards the members are no longer clipped.
        n = layerMngr->countClipMember(base);
    }
    // Nothing to release and no stray flag taken off: a change of nothing.
    if (n == 0 && !(base == 0 && baseClipped)) return false;
    if (!layerMngr->releaseClipGroup(base)) return false;
    if (record) {
        recordOp(eventMngr.get(), 54, {index, n, getLayerCount(), 0});
        SUndoArgs a;
        a.val[0] = SUndoArg(base);
        a.val[1] = SUndoArg(baseClipped ? 1 : 0);
        a.val[2] = SUndoArg(n);
        pushUndo(SUndoArg(), udcnComplexLayerReleaseClippingGroup, std::move(a));
    }
    // The base (a begin marker by its set) and its members, which stand
    // above the set when the base is one.
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(bl->FLayerType == ltSetBegin ? layerMngr->getPairIndex(base) : base, r, false))
        growRect(area, has, r);
    const int32_t first = paper_util::firstClipMember(*layerMngr, base);
    for (int32_t i = first; i < first + n; ++i)
        if (calcLayerRect(i, r, false)) growRect(area, has, r);
    // When neither the base nor a member has an area, the last update rectangle is left as it was.
    if (has) FLastUpdateRect = area;
    return true;
}

// Members stand directly above their base, and for a set that means above its end marker. A begin
// marker at 3 whose end is at 6 gives 7; an ordinary layer at 3 gives 4, and so does a begin
// marker without a pair above it.
int32_t paper_util::firstClipMember(const CLayerMngr& layers, int32_t base) {
    const CLayerData* l = layers.getLayer(base);
    if (l && l->FLayerType == ltSetBegin) {
        const int32_t end = layers.getPairIndex(base);
        if (end > base) return end + 1;
    }
    return base + 1;
}

bool TPaper::eventBindClippingGroupEx(int32_t index, uint32_t version, bool record) {
    if (!isIndexValid(index)) return false;
    const int32_t base = layerMngr->getClipParent(index);
    const int32_t n = layerMngr->countClipMember(base);
    if (n == 0) return false;
    // The range to be replaced runs from the base, or the begin marker of a base set, up to the
    // top member. For a set at 2 to 5 with two layers clipped to it, base is 5, n is 2, first is 2
    // and last is 7, so six layers leave.
    int32_t first = base;
    if (getLayerData(base)->FLayerType == ltSetEnd) first = layerMngr->getPairIndex(base);
    const int32_t last = base + n;
    if (first < 0 || last > MaxLayerIndex()) return false;
    TMergeStopGuard hold(*this);
    LayerPtr merged = layerMngr->getBindClippingGroupLayer(index, version);
    if (!merged) return false;
    std::unique_ptr<LayerList> list;
    try {
        list = std::make_unique<LayerList>();
        // Room for the whole range is made before the first layer leaves the list, so running out
        // of memory here changes nothing and the pushes below cannot fail halfway.
        list->reserve(size_t(last - first + 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    merged->imageTC->shrinkMemory(false);
    merged->updateMipmapCaches();
    merged->updatePreview();
    // Taken from the top down, so that removing one does not shift those still to go. Once the
    // range is out, first is the place where the merged layer belongs.
    for (int32_t i = last; i >= first; --i) list->push_back(layerMngr->popAt(i).release());
    layerMngr->insertAt(first, std::move(merged));
    layerMngr->chkCurIndex();
    layerMngr->renumberIndex();
    if (record) {
        SUndoArgs a;
        a.val[0] = SUndoArg(first);
        a.val[1] = SUndoArg(index);
        a.val[2] = SUndoArg(last);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexBindClippingGroupEx, std::move(a));
        recordOp(eventMngr.get(), 86, {index, n, int32_t(version), 0});
    } else {
        // Without an entry to own them, the layers taken out end here.
        for (CLayerData* old : *list) delete old;
    }
    EventLayerActive(FFlowImage.get(), first);
    FLastUpdateRect = layerArea(*this, first);
    return true;
}

// ======================================================================
// Visibility

int32_t TPaper::getVisibleLayerCount() const {
    return layerMngr->getVisibleCountEx();
}

namespace {

// The entries of the whole-list visibility changes read every layer's
// visibility when pushed: before the change.
void pushVisibility(TPaper& P, udCmdName cmd, int32_t index, int32_t value) {
    SUndoArgs a;
    a.val[0] = SUndoArg(index);
    a.val[1] = SUndoArg(value);
    P.pushUndo(SUndoArg(), cmd, std::move(a));
}

} // namespace

bool TPaper::eventLayerVisOnly(int32_t index, bool record) {
    const CLayerData* active = getActiveLayerData();
    if (!isIndexValid(index) || !active) return false;
    // Refused when the active layer is the one layer shown, as nothing else is left to hide. If
    // the one shown layer is another, the call goes on.
    if (layerMngr->getVisibleCount() < 2 && active->Visible()) return false;
    TMergeStopGuard hold(*this);
    if (record) pushVisibility(*this, udcnComplexVisOnlyLayer, index, 0);
    const bool ok = layerMngr->visOnly(index);
    if (ok && record) recordOp(eventMngr.get(), kViewEventBase + 25, {index, 0});
    FLastUpdateRect = paperRect();
    return ok;
}

// Works like eventLayerVisOnly, but counts with getVisibleCountEx, changes through visOnlyEx and
// writes packet 227 instead of 225. The undo command is shared, since its entry keeps the whole
// list's visibility however it was changed.
bool TPaper::eventLayerVisOnlyEx(int32_t index, bool record) {
    const CLayerData* active = getActiveLayerData();
    if (!isIndexValid(index) || !active) return false;
    if (layerMngr->getVisibleCountEx() < 2 && active->Visible()) return false;
    TMergeStopGuard hold(*this);
    if (record) pushVisibility(*this, udcnComplexVisOnlyLayer, index, 0);
    const bool ok = layerMngr->visOnlyEx(index);
    if (ok && record) recordOp(eventMngr.get(), kViewEventBase + 27, {index, 0});
    FLastUpdateRect = paperRect();
    return ok;
}

bool TPaper::eventLayerVisAll(int32_t index, bool visible, bool record) {
    const int32_t shown = layerMngr->getVisibleCount();
    if (visible) {
        // Older drawings asked for two hidden layers before showing all.
        const uint8_t version = eventMngr ? eventMngr->fileVersion : EV_FILE_VERSION;
        // With five layers, a file of version 36 gives a limit of 4, so four shown layers are
        // refused and three are accepted; from version 37 the limit is 5 and four are accepted.
        // Replay has to refuse the same calls as when the file was drawn. Without a recorder the
        // current version applies.
        const int32_t limit = version < kVisAllCountVersion ? getLayerCount() - 1 : getLayerCount();
        if (shown >= limit) return false;
    } else if (shown < 1) {
        return false;
    }
    TMergeStopGuard hold(*this);
    if (record) pushVisibility(*this, udcnComplexVisAllLayer, index, visible ? 1 : 0);
    const bool ok = layerMngr->visAll(visible);
    if (ok && record) recordOp(eventMngr.get(), kViewEventBase + 24, {index, visible ? 1 : 0});
    FLastUpdateRect = paperRect();
    return ok;
}

void TPaper::eventLayerVisFlip(int32_t index, bool record) {
    TMergeStopGuard hold(*this);
    // The index takes no part in the flip; it is just carried into the entry and the packet.
    if (record) pushVisibility(*this, udcnComplexVisFlipLayer, index, 0);
    const bool ok = layerMngr->visFlip();
    if (ok && record) recordOp(eventMngr.get(), kViewEventBase + 26, {index, 0});
    FLastUpdateRect = paperRect();
}

void TPaper::SetLayerTrans(int32_t index, int32_t opacity) {
    // Clamped before it is narrowed to a byte: 300 becomes 255, where a bare cast would wrap to
    // 44. An index without a layer is ignored.
    if (CLayerData* l = getLayerData(index)) l->setOpacity(uint8_t(std::clamp(opacity, 0, 255)));
}

bool TPaper::EventLayerVisible(int32_t index, bool visible, bool record) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    // Already as asked counts as success, but leaves no undo entry or packet.
    if (l->Visible() == visible) return true;
    TMergeStopGuard hold(*this);
    if (record) pushUndo(SUndoArg::lend(l), SUndoArg(visible ? 1 : 0), SUndoArg(0), udcnValueLayerVisible);
    layerMngr->SetLayerVisible(index, visible);
    if (record) recordOp(eventMngr.get(), 18, {index, visible ? 1 : 0});
    FLastUpdateRect = layerArea(*this, index);
    return true;
}

bool TPaper::GetVisibleBackup(std::vector<uint8_t>& buffer) const {
    return layerMngr->makeVisBackup(buffer);
}

// Sets all flagged layers to one state. The layers change before the undo entry is built, and that
// entry keeps the contents of backup, so backup must be filled beforehand, as GetVisibleBackup
// does. On success with an entry, backup comes back empty.
bool TPaper::EventLayersVisible(bool visible, std::span<const uint8_t> flags, std::vector<uint8_t>& backup,
                                bool record) {
    // Flags and layers may differ in number; flags beyond the last layer are ignored.
    const int32_t n = std::min(int32_t(flags.size()), getLayerCount());
    TMergeStopGuard hold(*this);
    int32_t selected = 0, last = -1;
    sRect area{0, 0, 0, 0};
    bool has = false;
    for (int32_t i = 0; i < n; ++i) {
        CLayerData* l = getLayerData(i);
        // A begin marker is passed over and not counted, so a set is addressed by its end marker.
        if (!flags[size_t(i)] || l->FLayerType == ltSetBegin) continue;
        l->setVisible(visible);
        sRect r;
        if (calcLayerRect(i, r, false)) growRect(area, has, r);
        ++selected;
        last = i;
    }
    if (selected == 0) return false;
    FLastUpdateRect = has ? area : sRect{0, 0, 0, 0};
    if (record) {
        // A single layer is written as the same packet 18 that EventLayerVisible uses; last holds
        // its index.
        if (selected == 1) {
            recordOp(eventMngr.get(), 18, {last, visible ? 1 : 0});
        } else {
            // The list is padded with zeros to one flag per layer. Showing with flags 1, 0, 1 in a
            // document of four plain layers writes 1, 4, 1, 0, 1, 0.
            std::vector<int32_t> values{visible ? 1 : 0, getLayerCount()};
            for (int32_t i = 0; i < getLayerCount(); ++i)
                values.push_back(i < int32_t(flags.size()) ? flags[size_t(i)] : 0);
            if (eventMngr) paperRecorder().pushEventLayerOp(*eventMngr, 81, values, {});
        }
        std::unique_ptr<CUndoBlock> kept;
        try {
            kept = std::make_unique<CUndoBlock>(int32_t(backup.size()), 1);
            std::copy(backup.begin(), backup.end(), kept->buf.ptr);
        } catch (const std::bad_alloc&) {
            kept.reset();
        }
        // If the block could not be allocated, the change stands without an undo entry and backup
        // keeps its contents.
        if (kept) {
            backup.clear();
            SUndoArgs a;
            a.val[0] = SUndoArg(ActiveLayer());
            a.data = SUndoArg::give(std::move(kept));
            pushUndo(SUndoArg(), udcnComplexVisible, std::move(a), rectToBox(FLastUpdateRect));
        }
    }
    return true;
}

bool TPaper::eventLayerDither(int32_t index, bool enable, int32_t density, bool record) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    const uint8_t d = uint8_t(std::clamp(density, 0, 255));
    // The new state is packed into one value, the switch in bit 0 and the density from bit 8:
    // enabled at 128 gives 1 + 32768 = 32769. The entry is pushed while the layer still has its
    // old settings, so the two assignments must stay below it.
    if (record)
        pushUndo(SUndoArg::lend(l), SUndoArg(int32_t(enable ? 1 : 0) | int32_t(d) << 8),
                 SUndoArg(int32_t(l->dizRand.val)), udcnValueLayerDither);
    l->ditherEnable = enable;
    l->dither = d;
    if (record) recordOp(eventMngr.get(), 21, {index, enable ? 1 : 0, d, int32_t(l->dizRand.seed)});
    FLastUpdateRect = layerArea(*this, index);
    return true;
}
