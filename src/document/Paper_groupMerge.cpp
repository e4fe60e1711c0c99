// TPaper: a group of the older group model merged into one layer, and the
// older merge of a clipping group onto its base.
//
// Both make the merged layer before the list changes, so a layer that
// cannot be made leaves the document as it was. The layers that leave the
// list go to the history lowest first (or are freed without it).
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
#include "image/layerModes.h"
#include "image/vtc.h"

using paper_util::pack16;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using LayerList = std::vector<CLayerData*>;

// Layer group packets go through the layer-op writer as 500 + code.
constexpr int32_t kGroupBindCode = 500 + 12;
constexpr int32_t kClipBindCode = 55;

void recordOp(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values) {
    if (rec)
        paperRecorder().pushEventLayerOp(*rec, code, std::span<const int32_t>(values.begin(), values.size()),
                                         {});
}

// Every set marker of first..last has its partner inside the run too, so
// taking the run out leaves whole sets behind.
bool holdsWholeSets(const CLayerMngr& layers, int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i) {
        const eLayerType t = layers.getLayer(i)->FLayerType;
        if (t != ltSetBegin && t != ltSetEnd) continue;
        const int32_t pair = layers.getPairIndex(i);
        if (pair < first || pair > last) return false;
    }
    return true;
}

// Layers first..last leave the list into a new list, lowest first.
std::unique_ptr<LayerList> takeRun(CLayerMngr& layers, int32_t first, int32_t last) {
    auto list = std::make_unique<LayerList>();
    list->reserve(size_t(last - first + 1));
    for (int32_t i = last; i >= first; --i) list->push_back(layers.popAt(i).release());
    std::reverse(list->begin(), list->end());
    return list;
}

// The merged layer stands at first in place of first..last; the history
// takes the run back out (lowest first) with its count and place, or the
// run is freed.
void replaceRun(TPaper& P, LayerPtr merged, int32_t first, int32_t last, udCmdName cmd, int32_t extra,
                bool record) {
    CLayerMngr& layers = P.layers();
    std::unique_ptr<LayerList> list = takeRun(layers, first, last);
    layers.insertAt(first, std::move(merged));
    layers.chkCurIndex();
    layers.renumberIndex();
    if (record) {
        const int32_t n = last - first + 1;
        P.pushUndo(SUndoArg::give(std::move(list)), cmd,
                   paper_util::undoValues({n, first, P.getLayerCount(), extra}));
    } else {
        for (CLayerData* l : *list) delete l;
    }
}

// Gives a layer the opacity of its group for one merge and its own back,
// whatever happens meanwhile.
class CLentOpacity {
public:
    CLentOpacity(CLayerData& l, uint8_t o) : m_layer(l), m_own(l.FOpacity) { l.FOpacity = o; }
    ~CLentOpacity() { m_layer.FOpacity = m_own; }
    CLentOpacity(const CLentOpacity&) = delete;
    CLentOpacity& operator=(const CLentOpacity&) = delete;

private:
    CLayerData& m_layer;
    const uint8_t m_own;
};

} // namespace

bool TPaper::canLayerGroupBind(int32_t index) {
    const CLayerData* l = getLayerData(index);
    return l && getLayerGroupCount(index) > 1 && l->Visible() && TLayerMode(l->Mode() & 127) == LM_STD;
}

bool TPaper::eventLayerGroupBind(TFlowImage* flow, int32_t index, int32_t count, bool record) {
    const CLayerData* head = getLayerData(index);
    // The count comes from replayed files: the run must lie in the list and
    // take no set apart.
    if (!head || count < 2 || count > getLayerCount() - index ||
        !holdsWholeSets(*layerMngr, index, index + count - 1))
        return false;
    TMergeStopGuard hold(*this);
    calcLayerGroupRect(index, FLastUpdateRect);
    const int32_t headLevel = head->groupLevel;
    const int32_t headID = head->uniqueID;
    try {
        sRect area;
        findMaxVisRect(index, count, area, true);
        auto merged = std::make_unique<CLayerData>(index, false);
        if (!merged->createLayer(area.x1 - area.x0, area.y1 - area.y0, LM_STD, ltRaster)) return false;
        merged->viewPos = {-area.x0, -area.y0};
        merged->viewSize = m_paperSize;
        merged->setDitherState(layerMngr->newDitherSeed(index));
        merged->title = head->title;
        merged->setGroupLevel(headLevel);
        merged->imageTC->fillImageAll(getLayerModeBgColor(head->Mode() & 127).all & 0xFFFFFFu);

        // Each member blends at its opacity through the groups it sits in,
        // the groups around the head counting as fully opaque.
        tblLyrGrpAttr groups{};
        for (int32_t i = 0; i < index; ++i) updtGrpLyrTbl(i, groups);
        for (int32_t k = 0; k <= std::clamp(headLevel, 0, PAPER_GROUP_LEVEL_MAX); ++k)
            groups[size_t(k)].trans = 255;
        for (int32_t i = index; i < index + count; ++i) {
            CLayerData& l = *getLayerData(i);
            const uint8_t e = updtGrpLyrTbl(i, groups);
            if (e == 0 || !l.Visible() || !l.imageTC || l.FLayerType == ltSetBegin ||
                l.FLayerType == ltSetEnd)
                continue;
            CLentOpacity lent(l, e);
            merged->mixWithEx(l, sPos{merged->viewPos.x - l.viewPos.x, merged->viewPos.y - l.viewPos.y},
                              boxFromSize(l.imageTC->imageSize), FLayerBindVersion);
        }
        merged->resizePreview();
        merged->updateMipmapCaches();
        merged->updatePreview();
        if (record)
            recordOp(eventMngr.get(), kGroupBindCode, {index, count, pack16(headLevel, getLayerCount()), 0});
        replaceRun(*this, std::move(merged), index, index + count - 1, udcnComplexBindLayerGroup, headID,
                   record);
    } catch (const std::bad_alloc&) {
        err_memHandler();
        return false;
    }
    EventLayerActive(flow, index);
    return true;
}

bool TPaper::eventBindClippingGroup(int32_t index, bool record) {
    // The index comes from replayed files as well.
    if (!isIndexValid(index)) return false;
    const int32_t base = layerMngr->getClipParent(index);
    const int32_t n = layerMngr->countClipMember(base);
    const CLayerData* bl = getLayerData(base);
    // The older merge knows no sets: a set as base would leave one of its
    // markers behind, and the members of another base do not stand right
    // above it.
    if (n < 1 || !bl || bl->FLayerType != ltRaster || base + n > MaxLayerIndex() ||
        !holdsWholeSets(*layerMngr, base, base + n))
        return false;
    TMergeStopGuard hold(*this);
    try {
        LayerPtr merged = layerMngr->bindClipGroup(base);
        if (!merged) return false;
        merged->updateMipmapCaches();
        merged->updatePreview();
        if (record) recordOp(eventMngr.get(), kClipBindCode, {index, n, getLayerCount(), 0});
        replaceRun(*this, std::move(merged), base, base + n, udcnComplexLayerBindClippingGroup, index,
                   record);
    } catch (const std::bad_alloc&) {
        err_memHandler();
        return false;
    }
    EventLayerActive(FFlowImage.get(), base);
    calcLayerRect(base, FLastUpdateRect, false);
    return true;
}
