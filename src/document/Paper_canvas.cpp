// TPaper: the whole document changes size. The body every form of the
// canvas size, crop and resolution changes runs through, and the canvas
// size forms themselves. Crop is in Paper_crop.cpp, resolution in
// Paper_resolution.cpp, the layer builders in paperCanvas.cpp.
#include <cstdio>
#include <utility>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperCanvas.h"
#include "document/undoUty.h"
#include "platform/UiServices.h"
#include "rulers/rulerMngr.h"

using namespace paper_canvas;

TPoint TPaper::calcAnchorOffset(const sSize& newSize, const sSize& oldSize, int32_t anchor) {
    if (anchor < 0 || anchor >= 9) return {0, 0};
    auto place = [](int32_t part, int32_t n, int32_t o) {
        return part == 0 ? 0 : part == 1 ? (n - o) / 2 : n - o;
    };
    return {place(anchor / 3, newSize.x, oldSize.x), place(anchor % 3, newSize.y, oldSize.y)};
}

bool TPaper::moveMask(const TPoint& offset) {
    if (!maskMngr || !maskMngr->hasMask()) return false;
    for (int32_t i = 0; i < maskMngr->getMaskCount(); ++i) {
        CMaskData* m = maskMngr->getMask(i);
        m->viewPos = {m->viewPos.x - offset.x, m->viewPos.y - offset.y};
    }
    return true;
}

void TPaper::__exchangeLists(TFlowImage* flow, CLayerMngr& layers, CMaskMngr* masks,
                             std::unique_ptr<TRulerMngr>* rulers) {
    TMergeStopGuard hold(*this);
    exchangeLayerLists(*layerMngr, layers);
    if (masks && maskMngr) exchangeMaskLists(*maskMngr, *masks);
    if (rulers) std::swap(FRulerMngr, *rulers);
    changePaperSize(flow, layerMngr->wholeSize.x, layerMngr->wholeSize.y);
}

namespace {

using TChange = TPaper::SWholeChange;

std::unique_ptr<CMaskMngr> resampledMasks(const CMaskMngr* masks, const TChange& c) {
    if (!masks || !masks->hasMask()) return nullptr;
    return c.masks == TChange::masksResampleOld ? makeResizeMaskMngrOld(*masks, c.newSize)
                                                : makeResizeMaskMngrHQ(*masks, c.newSize);
}

bool resamplesMasks(const TChange& c) {
    return c.masks == TChange::masksResampleHQ || c.masks == TChange::masksResampleOld;
}

} // namespace

bool TPaper::__changeWhole(TFlowImage* flow, const SWholeChange& c, bool undo) {
    if (c.newSize.x <= 0 || c.newSize.y <= 0 || !c.build || getLayerCount() == 0) return false;
    TWaitCursor wait;
    TMergeStopGuard hold(*this);
    const int32_t active = ActiveLayer();
    const bool keepUndo = undo && isUndoEnable();

    // New lists, unless the change goes in place.
    std::unique_ptr<CLayerMngr> list;
    std::unique_ptr<CMaskMngr> masks;
    std::unique_ptr<TRulerMngr> rulers;
    bool built = false;
    if (keepUndo || c.alwaysBuild) {
        list = buildLayerList(*layerMngr, c.newSize, c.build, c.progressCaption);
        built = list != nullptr;
        if (built && resamplesMasks(c) && maskMngr && maskMngr->hasMask()) {
            masks = resampledMasks(maskMngr.get(), c);
            built = masks != nullptr;
        }
        if (built && c.rulers != SWholeChange::rulersStay && FRulerMngr) {
            rulers = c.rulers == SWholeChange::rulersMove ? FRulerMngr->movePosAll(c.rulerOffset, true)
                                                          : FRulerMngr->changeSizeAll(c.rulerScale, true);
            built = rulers != nullptr;
        }
        if (!built) {
            if (c.alwaysBuild) {
                char text[256];
                std::snprintf(text, sizeof text, kCropFailedText, kCropWhatText);
                showWarning(text);
                return false;
            }
            // Memory is short for undo data: the user may go on without it.
            if (!askGoOnWithoutUndo(FIsModified)) return false;
            list.reset();
            masks.reset();
            rulers.reset();
        }
    }

    // The packet is written once the change is sure to happen and before
    // the document changes, so that it states what the player starts from
    // (the texts a resolution change lays out anew).
    if (undo && c.packet) c.packet();

    if (built) {
        __exchangeLists(flow, *list, masks.get(), c.rulers != SWholeChange::rulersStay ? &rulers : nullptr);
        if (c.masks == SWholeChange::masksMove) moveMask(c.maskOffset);
        if (undo) {
            // The entry keeps the old lists; where it refuses them they go,
            // and so does the history that led to them.
            SUndoArgs a;
            a.val[0] = masks ? SUndoArg::give(std::move(masks)) : SUndoArg();
            a.val[0].num.all = active;
            a.val[1] = SUndoArg(c.masks == SWholeChange::masksMove ? c.maskOffset.x : 0);
            a.val[2] = SUndoArg(c.masks == SWholeChange::masksMove ? c.maskOffset.y : 0);
            if (rulers) a.data = SUndoArg::give(std::move(rulers));
            if (!pushUndo(SUndoArg::give(std::move(list)), c.cmd, std::move(a))) disposeUndoAll();
        }
    } else {
        if (resamplesMasks(c) && maskMngr) {
            if (c.masks == SWholeChange::masksResampleOld)
                maskMngr->changeResolutionOld(c.newSize);
            else
                maskMngr->changeResolutionHQ(c.newSize);
        }
        const bool ok = rebuildLayersInPlace(*layerMngr, c.newSize, c.build);
        changePaperSize(flow, c.newSize.x, c.newSize.y);
        if (c.masks == SWholeChange::masksMove) moveMask(c.maskOffset);
        if (FRulerMngr && c.rulers == SWholeChange::rulersMove) FRulerMngr->movePosAll(c.rulerOffset, false);
        if (FRulerMngr && c.rulers == SWholeChange::rulersScale)
            FRulerMngr->changeSizeAll(c.rulerScale, false);
        EventEditUndoDispose();
        if (!ok) err_memHandler();
    }
    if (c.remergeAfter) makeMergedImage();
    EventLayerActive(flow, active);
    FLastUpdateRect = paperRect();
    updateMaskPreview();
    return true;
}

namespace {

TChange resizeChange(const TPaper& P, int32_t w, int32_t h, int32_t anchor, int32_t mode, bool withRulers) {
    TChange c;
    c.cmd = udcnComplexResize;
    c.newSize = {w, h};
    const sSize size = c.newSize;
    const TPoint offset = TPaper::calcAnchorOffset(size, P.paperSize(), anchor);
    // In place (a replay, or no memory for undo) the layers are built by the
    // same rule and copy mode as with undo, so that a recorded resize replays
    // to the same layers: attributes, set rows and all.
    c.build = [=](const CLayerData& old, const sSize& prev) {
        return resizedLayer(old, offset, size, mode, prev);
    };
    c.maskOffset = offset;
    CEventMngr* rec = P.recorder();
    c.packet = [=] {
        if (rec) paperRecorder().pushEventResize(*rec, w, h, anchor, mode);
    };
    if (withRulers) {
        c.rulers = TChange::rulersMove;
        c.rulerOffset = offset;
    }
    return c;
}

} // namespace

bool TPaper::eventEditResize2(TFlowImage* flow, int32_t w, int32_t h, int32_t anchor, int32_t mode,
                              bool undo) {
    return __changeWhole(flow, resizeChange(*this, w, h, anchor, mode, true), undo);
}

bool TPaper::eventEditResize(TFlowImage* flow, int32_t w, int32_t h, int32_t anchor, int32_t mode,
                             bool undo) {
    return __changeWhole(flow, resizeChange(*this, w, h, anchor, mode, false), undo);
}

bool TPaper::orgEventEditResize(TFlowImage* flow, int32_t w, int32_t h, int32_t anchor) {
    if (w <= 0 || h <= 0 || getLayerCount() == 0) return false;
    TWaitCursor wait;
    TMergeStopGuard hold(*this);
    // Every layer exactly the new size, its image placed by the anchor.
    const TPoint offset = calcAnchorOffset(sSize{w, h}, m_paperSize, anchor);
    const sBox box{-offset.x, -offset.y, w, h};
    const bool ok =
        rebuildLayersInPlace(*layerMngr, sSize{w, h}, [&](const CLayerData& old, const sSize& prev) {
            return croppedLayer(old, box, 3, prev);
        });
    for (int32_t i = 0; i < getLayerCount(); ++i) chkOldMaskMode(i, getLayerData(i)->Mode());
    changePaperSize(flow, w, h);
    EventLayerActive(flow, ActiveLayer());
    FLastUpdateRect = paperRect();
    if (!ok) err_memHandler();
    return ok;
}
