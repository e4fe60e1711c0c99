// TPaper: merging a layer into the one below it (the three forms event
// streams of the builds replay through) and merging every visible layer
// into one new layer at the bottom.
//
// The merged layer keeps the lower layer's identifier; the undo entry holds
// both source layers and puts them back in its place.
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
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
#include "image/vtcComposite.h"
#include "platform/UiServices.h"
#include "platform/uiText.h"

namespace {

using LayerPtr = CLayerMngr::LayerPtr;

// The two source layers of a merge below go to the history (lower first),
// with their indices and identifiers; without a history they are freed.
void pushBindBelow(TPaper& P, LayerPtr lower, LayerPtr upper, int32_t i) {
    const int32_t upperID = upper->uniqueID, lowerID = lower->uniqueID;
    auto list = std::make_unique<std::vector<CLayerData*>>();
    list->reserve(2);
    list->push_back(lower.release());
    list->push_back(upper.release());
    SUndoArgs a;
    a.val[0] = SUndoArg(i);
    a.val[1] = SUndoArg(upperID);
    a.val[2] = SUndoArg(i - 1);
    a.val[3] = SUndoArg(lowerID);
    P.pushUndo(SUndoArg::give(std::move(list)), udcnComplexBindLayer, std::move(a));
}

// Packets of the global group go through the layer-op writer as 200 + code.
constexpr int32_t kGlobalEventBase = 200;
constexpr const char* kOutOfMemoryText = "メモリ不足により正常に実行できませんでした";

void recordMerge(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values) {
    if (rec)
        paperRecorder().pushEventLayerOp(*rec, code, std::span<const int32_t>(values.begin(), values.size()),
                                         {});
}

// Layer i merged into i - 1 in place; with undo, the sources go to the
// history, else they are freed. The merged layer becomes active.
bool bindBelowInPlace(TPaper& P, TFlowImage* flow, int32_t i, uint32_t ver, int32_t code, bool undo) {
    CLayerMngr& layers = P.layers();
    TMergeStopGuard hold(P);
    LayerPtr lower;
    if (!layers.bindLayer(i - 1, i, ver, &lower)) return false;
    LayerPtr upper = layers.removeAt(i);
    layers.renumberIndex();
    layers.chkCurIndex();
    if (undo && lower && upper) {
        if (code == 5)
            recordMerge(P.recorder(), code, {i, i - 1});
        else
            recordMerge(P.recorder(), code, {i, i - 1, int32_t(ver), 0});
        pushBindBelow(P, std::move(lower), std::move(upper), i);
    }
    sRect r{0, 0, 0, 0};
    P.calcLayerRect(i - 1, r, false);
    P.setLastUpdateRect(r);
    P.EventLayerActive(flow, i - 1);
    return true;
}

} // namespace

bool TPaper::CanLayerCombLower(int32_t index) {
    if (isPaintLevelQs1()) return index > 0 && index <= MaxLayerIndex();
    return layerMngr->canBindBelow(index);
}

bool TPaper::EventLayerCombLower(TFlowImage* flow, int32_t index, bool undo) {
    if (!CanLayerCombLower(index)) return false;
    TWaitCursor wait;
    if (isPaintLevelQs1()) {
        CLayerData* upper = getLayerData(index);
        CLayerData* lower = getLayerData(index - 1);
        if (!upper || !lower || !lower->imageTC) return false;
        TMergeStopGuard hold(*this);
        if (!upper->oldBltTo(*lower->imageTC, 0, 0)) return false;
        layerMngr->deleteLayer(index);
        layerMngr->renumberIndex();
        layerMngr->chkCurIndex();
        lower->updateMipmapCaches();
        lower->updatePreview();
        FLastUpdateRect = paperRect();
        EventLayerActive(flow, index - 1);
        return true;
    }
    if (!bindBelowInPlace(*this, flow, index, 0, 5, undo)) return false;
    if (CLayerData* l = getLayerData(index - 1)) {
        l->updateMipmapCaches();
        l->updatePreview();
    }
    return true;
}

bool TPaper::eventLayerBindBelow(TFlowImage* flow, int32_t idx, uint32_t ver, bool undo) {
    if (idx <= 0 || !CanLayerCombLower(idx)) return false;
    return bindBelowInPlace(*this, flow, idx, ver, 10, undo);
}

bool TPaper::eventLayerBindBelowEx(TFlowImage* /*AFlowImage*/, int32_t AIndex, uint32_t ABindVersion,
                                   bool AUndo) {
    if (!CanLayerCombLower(AIndex)) return false;
    TWaitCursor wait;
    TMergeStopGuard hold(*this);
    LayerPtr merged = layerMngr->getBindLayer(AIndex - 1, AIndex, ABindVersion);
    if (!merged) return false;
    LayerPtr upper = layerMngr->removeAt(AIndex);
    LayerPtr lower = layerMngr->removeAt(AIndex - 1);
    layerMngr->insertLayer(AIndex - 1, std::move(merged));
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    if (AUndo) {
        recordMerge(eventMngr.get(), 85, {AIndex, AIndex - 1, int32_t(ABindVersion), 0});
        pushBindBelow(*this, std::move(lower), std::move(upper), AIndex);
    }
    EventLayerActive(FFlowImage.get(), AIndex - 1);
    CLayerData* l = getLayerData(AIndex - 1);
    l->updatePreview();
    sRect r{0, 0, 0, 0};
    calcLayerRect(AIndex - 1, r, false);
    FLastUpdateRect = r;
    return true;
}

namespace {

// The title the merged layer takes: that of the lowest shown layer (a set
// by its end marker), a hidden set passed over whole; else the next
// default caption.
std::string visibleMergeTitle(const CLayerMngr& layers) {
    for (int32_t i = 0; i < layers.Count(); ++i) {
        const CLayerData* l = layers.getLayer(i);
        const bool begin = l->FLayerType == ltSetBegin;
        if (!l->Visible()) {
            if (begin) i = std::max(i, layers.getPairIndex(i));
            continue;
        }
        const CLayerData* named = begin ? layers.getLayer(layers.getPairIndex(i)) : l;
        if (named) return named->title;
        break;
    }
    std::string caption;
    layers.getNextCaption(caption);
    return caption;
}

} // namespace

bool TPaper::eventAllVisibleLayerMerge(TFlowImage* /*AFlowImage*/, bool AFillCanvas, uint32_t AVersion,
                                       bool AUndo) {
    TWaitCursor wait;
    TMergeStopGuard hold(*this);
    const int32_t active = ActiveLayer();
    const CLayerData* activeLayer = getLayerData(active);
    const int32_t activeID = activeLayer ? activeLayer->uniqueID : -1;

    LayerPtr fresh;
    try {
        fresh = std::make_unique<CLayerData>(0, false);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!fresh->createLayer(m_paperSize.x, m_paperSize.y, LM_STD, ltRaster)) return false;
    // Dissolved layers merge into it with its generator.
    fresh->setDitherState(layerMngr->newDitherSeed(0));
    fresh->title = visibleMergeTitle(*layerMngr);
    // The canvas colour under transparent pixels, so that whatever is later
    // painted with alpha blends towards it.
    fresh->imageTC->fillImageAll(m_canvascolor & 0xFFFFFFu);
    if (AFillCanvas) fresh->imageTC->setAlphaAll(255);
    LayerPtr merged = layerMngr->mergeVisibleLayers(std::move(fresh), AVersion);
    if (!merged) return false;

    // Which layers leave is decided on the list as it stands, before any
    // of them is taken out.
    const int32_t count = getLayerCount();
    std::vector<bool> shown(size_t(count), false);
    for (int32_t i = 0; i < count; ++i) shown[size_t(i)] = layerMngr->isLayerVisible(i);
    auto list = std::make_unique<std::vector<CLayerData*>>(size_t(count), nullptr);
    for (int32_t i = count; i-- > 0;) {
        if (!shown[size_t(i)]) continue;
        LayerPtr out = layerMngr->popAt(i);
        if (AUndo) (*list)[size_t(i)] = out.release();
    }
    CLayerData* raw = merged.get();
    layerMngr->insertAt(0, std::move(merged));
    layerMngr->renumberIndex();
    layerMngr->chkCurIndex();
    if (AUndo) {
        SUndoArgs a;
        a.val[0] = SUndoArg(active);
        a.val[1] = SUndoArg(activeID);
        a.data = SUndoArg::lend(raw);
        pushUndo(SUndoArg::give(std::move(list)), udcnComplexBindAllLayers, std::move(a));
        recordMerge(eventMngr.get(), kGlobalEventBase + 13, {0, int32_t(AFillCanvas), int32_t(AVersion), 0});
    }
    EventLayerActive(FFlowImage.get(), 0);
    FLastUpdateRect = paperRect();
    return true;
}

bool TPaper::canBindLayerAll(int32_t& top, int32_t tp, uint32_t ver) const {
    top = -1;
    int32_t shown = 0;
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        if (!layerMngr->isLayerVisible(i)) continue;
        if (top < 0) top = i;
        ++shown;
    }
    if (shown < 2 || top != 0) return false;
    if (tp != 0) return true;
    const TLayerMode mode = TLayerMode(getLayerData(0)->Mode() & 127);
    if (ver == 0) return mode != LM_ADD && mode != LM_SUB;
    return mode == LM_MUL || mode == LM_STD;
}

bool TPaper::eventBindLayerAll(TFlowImage* flow, int32_t tp, uint32_t ver, bool undo) {
    // The event keeps one byte of the blend version, and the replay merges
    // with what that byte says; a recorded merge does the same, or a version
    // such as 0x60000 would record as 0 and replay with the older kernels.
    if (undo) ver &= 0xFFu;
    int32_t top = -1;
    if (!canBindLayerAll(top, tp, ver)) return false;
    TWaitCursor wait;
    TMergeStopGuard hold(*this);
    const int32_t active = ActiveLayer();
    const int32_t count = getLayerCount();
    const CLayerData& bottom = *getLayerData(0);

    // The result covers every shown layer's image.
    sRect area{0, 0, 0, 0};
    bool has = false;
    for (int32_t i = 0; i < count; ++i) {
        const CLayerData& l = *getLayerData(i);
        if (!layerMngr->isLayerVisible(i) || !l.imageTC) continue;
        const sSize sz = l.imageTC->imageSize;
        paper_util::growRect(area, has,
                             sRect{-l.viewPos.x, -l.viewPos.y, sz.x - l.viewPos.x, sz.y - l.viewPos.y});
    }
    try {
        auto result = std::make_unique<CLayerData>(0, false);
        if (!result->createLayer(area.x1 - area.x0, area.y1 - area.y0, LM_STD, ltRaster)) {
            showWarning(kLayerInitFailedText);
            return false;
        }
        result->viewPos = {-area.x0, -area.y0};
        result->viewSize = m_paperSize;
        result->setDitherState(layerMngr->newDitherSeed(0));
        result->title = bottom.title;
        sBGRA neutral = getLayerModeBgColor(TLayerMode(bottom.Mode() & 127));
        result->imageTC->fillImageAll(neutral.all & 0xFFFFFFu);

        tblLyrGrpAttr groups{};
        for (int32_t i = 0; i < count;) {
            CLayerData& l = *getLayerData(i);
            const int32_t c = layerMngr->countClipMember(i);
            const uint8_t opacity = updtGrpLyrTbl(i, groups);
            if (opacity == 0 || !l.Visible() || !l.imageTC || l.FLayerType != ltRaster) {
                i += c + 1;
                continue;
            }
            LayerPtr copy;
            if (c > 0) {
                copy = std::make_unique<CLayerData>(i, false);
                if (!copy->createLayer(l)) {
                    showWarning(kLayerInitFailedText);
                    return false;
                }
                for (int32_t j = i + 1; j <= i + c; ++j) {
                    const CLayerData& m = *getLayerData(j);
                    if (!m.Visible() || !m.imageTC) continue;
                    clipBltBlkTCToLyr(*copy->imageTC, *m.imageTC, m.blendAttr(),
                                      sPos{copy->viewPos.x - m.viewPos.x, copy->viewPos.y - m.viewPos.y},
                                      boxFromSize(m.imageTC->imageSize), false);
                }
            }
            CLayerData& src = copy ? *copy : l;
            // The layer lends its record at the group's opacity and gets its
            // own back at once.
            const uint8_t own = src.FOpacity;
            src.FOpacity = opacity;
            const sPos at{result->viewPos.x - src.viewPos.x, result->viewPos.y - src.viewPos.y};
            const sBox box = boxFromSize(src.imageTC->imageSize);
            if (tp != 0)
                result->mixWithEx(src, at, box, ver);
            else
                layerBlt(*result->imageTC, *src.imageTC, src.blendAttr(), at, box);
            src.FOpacity = own;
            i += c + 1;
        }
        if (tp == 0) result->imageTC->setAlphaAll(255);
        result->imageTC->shrinkMemory(false);
        result->resizePreview();
        result->updateMipmapCaches();
        result->updatePreview();

        // The old bottom and every shown layer above it leave, each kept
        // at its old index for undo.
        std::vector<bool> shown(size_t(count), false);
        for (int32_t i = 1; i < count; ++i) shown[size_t(i)] = layerMngr->isLayerVisible(i);
        shown[0] = true;
        auto list = std::make_unique<std::vector<CLayerData*>>(size_t(count), nullptr);
        const int32_t bottomID = bottom.uniqueID;
        for (int32_t i = count; i-- > 0;) {
            if (!shown[size_t(i)]) continue;
            LayerPtr out = layerMngr->popAt(i);
            if (undo) (*list)[size_t(i)] = out.release();
        }
        CLayerData* raw = result.get();
        layerMngr->insertAt(0, std::move(result));
        layerMngr->chkCurIndex();
        layerMngr->renumberIndex();
        if (undo) {
            SUndoArgs a;
            a.val[0] = SUndoArg(0);
            a.val[1] = SUndoArg(bottomID);
            a.data = SUndoArg::lend(raw);
            pushUndo(SUndoArg::give(std::move(list)), udcnComplexBindAllLayers, std::move(a));
            recordMerge(eventMngr.get(), kGlobalEventBase + 10,
                        {active, top, int32_t(uint32_t(tp & 0xFF) | (uint32_t(ver & 0xFF) << 8)), 0});
        }
    } catch (const std::bad_alloc&) {
        showWarning(kOutOfMemoryText);
        return false;
    } catch (const std::exception&) {
        showWarning(uiText(txExceptionNotDone));
        return false;
    }
    FLastUpdateRect = paperRect();
    EventLayerActive(flow, 0);
    return true;
}
