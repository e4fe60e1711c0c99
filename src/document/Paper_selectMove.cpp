// TPaper: the selected area of layers moved with the move tool, and the
// older recorded form of that move.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/paperSelectMove.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/pixelOps.h"
#include "image/vtcComposite.h"
#include "transform/selectMove.h"

namespace {

// Null both when no splitter is set and when the one set is of another type; callers take either
// as no move under way.
TSelectMove* moverOf(const TPaper& P) {
    return dynamic_cast<TSelectMove*>(P.selectSplitter());
}

bool isEmpty(const sRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// Empty rectangles are skipped, or their corners would stretch the result: {0,0,0,0} with
// {50,50,60,60} gives the second alone, not a box from the origin.
sRect united(sRect a, const sRect& b) {
    if (isEmpty(b)) return a;
    if (isEmpty(a)) return b;
    extendRectByCorners(a, b);
    return a;
}

using LayerPtr = CLayerMngr::LayerPtr;

// Builds still allowed before buildMoved throws; negative switches this off. With 2, two layers
// are built and the third throws. It then stays 0, so later builds throw too until it is set
// again.
int32_t gFailAtLayer = -1;

// The layer with its selected pixels moved, as a new layer over area.
LayerPtr buildMoved(const TPaper& P, TSelectMove& mover, const CLayerData& old, const sRect& area) {
    // Widened first, because the difference of two int32 corners can overflow: -2000000000 to
    // 2000000000 is 4000000000 wide. Such an area is reported as bad_alloc, which the callers
    // already handle as a failed move.
    const int64_t w64 = int64_t(area.x1) - area.x0, h64 = int64_t(area.y1) - area.y0;
    if (w64 <= 0 || h64 <= 0 || w64 > INT32_MAX || h64 > INT32_MAX) throw std::bad_alloc();
    const int32_t w = int32_t(w64), h = int32_t(h64);
    if (gFailAtLayer == 0) throw std::bad_alloc();
    if (gFailAtLayer > 0) --gFailAtLayer;
    auto n = std::make_unique<CLayerData>(old.index, false);
    if (!n->createLayer(w, h, old.Mode(), ltRaster)) throw std::bad_alloc();
    n->copyAttr(old, true);
    // viewPos is the paper's origin seen from the layer, hence the sign: an area starting at paper
    // x -20 gives viewPos.x 20, so layer column 20 is paper column 0.
    n->viewPos = {-area.x0, -area.y0};
    n->viewSize = {P.paperSize().x, P.paperSize().y};
    n->resizePreview(P.layers().prevSize.x, P.layers().prevSize.y);
    TMTC work(w, h);
    if (!work.isEnable()) throw std::bad_alloc();
    work.PixelFill(0x00FFFFFFu);
    mover.CopyMoveImage(work, old, 0, area.x0, area.y0, sBox{0, 0, w, h});
    // A failed copy throws too, so a partly filled layer never reaches the document; n frees it on
    // the way out.
    if (!bltFromEx(*n->imageTC, work, sPos{0, 0}, sBox{0, 0, w, h}, 255, opStorePixel32))
        throw std::bad_alloc();
    n->imageTC->shrinkMemory(false);
    n->updateMipmapCaches();
    n->updatePreview();
    return n;
}

} // namespace

bool startMoveLayerSelectArea(TPaper& P, bool copySrc) {
    const CMaskData* mask = P.masks() ? P.masks()->getActiveMask() : nullptr;
    auto mover = std::make_unique<TSelectMove>();
    // A refusal returns before setSelectSplitter, so the splitter the document already had stays
    // in place.
    if (!mover->setParam(mask, P.paperSize(), copySrc)) return false;
    TMergeStopGuard hold(P);
    P.setSelectSplitter(std::move(mover));
    return true;
}

bool mouseHoldMoveLayerSelectArea(TPaper& P, int32_t dx, int32_t dy) {
    TSelectMove* m = moverOf(P);
    if (!m) return false;
    TMergeStopGuard hold(P);
    m->moveOffset(dx, dy);
    return true;
}

bool mouseUpMoveLayerSelectArea(TPaper& P, int32_t dx, int32_t dy) {
    TSelectMove* m = moverOf(P);
    if (!m) return false;
    // The mask moves first, and if it refuses, the mover's sum is left alone. Both must stay in
    // step, since endMoveLayerSelectArea moves the mask back by that sum: releases of (10,0) and
    // (5,-3) are taken back as (-15,3).
    if (!P.eventMoveActiveMask(dx, dy, false)) return false;
    TMergeStopGuard hold(P);
    m->addOffset(dx, dy);
    return true;
}

bool moveLayerSelectAreaOffset(const TPaper& P, int32_t& dx, int32_t& dy) {
    const TSelectMove* m = moverOf(P);
    if (!m) return false;
    dx = m->FSumOffsetX;
    dy = m->FSumOffsetY;
    return true;
}

// Drops only the mover. The mask stays where the releases put it, which is why
// endMoveLayerSelectArea moves it back itself before coming here.
void cancelMoveLayerSelectArea(TPaper& P) {
    TMergeStopGuard hold(P);
    P.setSelectSplitter(nullptr);
}

// Works with a mover of its own, set up from the active mask, and not with the one a drag may have
// left in the document. It takes no undo copy.
bool eventLayerMoveSelectArea(TPaper& P, TFlowImage* flow, int32_t layer, int32_t maskIndex, int32_t dx,
                              int32_t dy, bool copySrc, bool record) {
    // Nothing in this program writes this move; a recording would have no
    // packet to replay it from.
    if (record) return false;
    CLayerMngr& lm = P.layers();
    CMaskMngr* masks = P.masks();
    // -1 names the active layer and the current selection.
    if (layer < 0) layer = P.ActiveLayer();
    if (masks && maskIndex < 0) maskIndex = masks->curIndex;
    if (!lm.chkIndex(layer) || !masks || !masks->chkIndex(maskIndex)) return false;
    const CMaskData* active = masks->getActiveMask();
    sRect R;
    if (!maskHasImage(active) || !active->getMaskEnbRect(R) || isEmpty(R)) return false;
    auto mover = std::make_unique<TSelectMove>();
    if (!mover->setParam(active, P.paperSize(), copySrc)) return false;
    mover->addOffset(dx, dy);
    sRect moved = R;
    offsetRect(moved, dx, dy);
    // The new layers must hold the paper, the layer's own extent and the destination, or pixels
    // dropped outside the paper would be cut. On a 100 by 100 paper, {80,10,95,20} moved by 30 to
    // the right ends at x 125, so A becomes {0,0,125,100}.
    sRect A{0, 0, P.paperSize().x, P.paperSize().y};
    sRect lr;
    if (P.calcMoveLayerRect(layer, lr)) A = united(A, lr);
    A = united(A, moved);

    std::vector<int32_t> members;
    for (int32_t i = 0; i < lm.Count(); ++i) {
        const CLayerData* l = lm.getLayer(i);
        // The named layer takes part even when CanDragMove refuses it. Layers that are not raster
        // or have no image are passed over without failing the move.
        if ((i == layer || P.CanDragMove(i)) && l->FLayerType == ltRaster && l->imageTC) members.push_back(i);
    }
    TMergeStopGuard hold(P);
    std::vector<LayerPtr> made;
    try {
        // All replacements are built before the first is swapped in, so running out of memory at a
        // later layer leaves the document unchanged and frees those already made.
        for (int32_t i : members) made.push_back(buildMoved(P, *mover, *lm.getLayer(i), A));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t k = 0; k < members.size(); ++k) lm.__replaceLayerData(members[k], std::move(made[k]));
    CMaskData* m = masks->getMask(maskIndex);
    // A mask moves right as its viewPos falls, so the offset is subtracted.
    m->viewPos = {m->viewPos.x - dx, m->viewPos.y - dy};
    m->updatePreview(P.paperSize().x, P.paperSize().y);
    P.setLastUpdateRect(united(R, moved));
    paper_util::rebindFlow(P, flow, P.ActiveLayer());
    return true;
}

void setSelectMoveFailAtLayer(int32_t n) {
    gFailAtLayer = n;
}

bool endMoveLayerSelectArea(TPaper& P) {
    TSelectMove* m = moverOf(P);
    if (!m) return false;
    // Copied out now, because a successful move destroys the mover.
    const int32_t dx = m->FSumOffsetX, dy = m->FSumOffsetY;
    const bool copySrc = m->FCopySrc;
    // The releases moved the selection as a preview; the recorded move
    // starts from where the drags began.
    if (dx == 0 && dy == 0) {
        cancelMoveLayerSelectArea(P);
        return false;
    }
    // The move below shifts the mask by the whole offset again; without this step back it would
    // end up twice as far away.
    if (!P.eventMoveActiveMask(-dx, -dy, false)) {
        cancelMoveLayerSelectArea(P);
        return false;
    }
    const int32_t maskIndex = P.masks() ? P.masks()->curIndex : -1;
    // The mover must still be set here, as the recording path refuses to run without it.
    const bool ok = MoveLayersSelectedArea(P, maskIndex, dx, dy, copySrc, true);
    // A failed move leaves the document as it was before the drags.
    cancelMoveLayerSelectArea(P);
    return ok;
}

bool MoveLayersSelectedArea(TPaper& P, int32_t maskIndex, int32_t dx, int32_t dy, bool copySrc, bool record) {
    return EventMultipleLayersMoveSelectedArea(P, P.getActiveFlow(), paper_util::dragMembers(P), maskIndex,
                                               dx, dy, copySrc, record);
}

bool EventMultipleLayersMoveSelectedArea(TPaper& P, TFlowImage* flow, const std::vector<int32_t>& list,
                                         int32_t maskIndex, int32_t dx, int32_t dy, bool copySrc,
                                         bool record) {
    CLayerMngr& lm = P.layers();
    CMaskMngr* masks = P.masks();
    if (!masks || !masks->chkIndex(maskIndex)) return false;
    std::vector<int32_t> members;
    for (int32_t i : list) {
        // One bad index refuses the whole list, before anything has been changed.
        if (!lm.chkIndex(i)) return false; // a list from a damaged packet
        members.push_back(i);
    }
    std::sort(members.begin(), members.end());
    // Duplicates must go: {3,1,3} becomes {1,3}. A second 3 would run the swap below twice and put
    // the old layer back.
    members.erase(std::unique(members.begin(), members.end()), members.end());

    // Recording, the user's mover holds the selection as the drags began;
    // a replay sets one up for the selection as it stands.
    std::unique_ptr<TSelectMove> own;
    TSelectMove* mover = moverOf(P);
    if (record) {
        if (!mover) return false;
        if (mover->FCopySrc != copySrc) return false;
    } else {
        own = std::make_unique<TSelectMove>();
        if (!own->setParam(masks->getActiveMask(), P.paperSize(), copySrc)) return false;
        own->addOffset(dx, dy);
        mover = own.get();
    }
    // Kept for the failure path, so that a refused move leaves the user's mover as it was.
    const TPoint keepMove{mover->FMoveOffsetX, mover->FMoveOffsetY};
    const TPoint keepSum{mover->FSumOffsetX, mover->FSumOffsetY};
    // The layers are drawn with the whole offset, whatever the drags left.
    mover->FMoveOffsetX = mover->FMoveOffsetY = 0;
    mover->FSumOffsetX = dx;
    mover->FSumOffsetY = dy;

    sRect moved = mover->FFirstRect;
    offsetRect(moved, dx, dy);
    // One area covers every member, so all rebuilt layers share the same size and viewPos.
    sRect R{0, 0, P.paperSize().x, P.paperSize().y};
    for (int32_t i : members) {
        sRect lr;
        if (P.calcMoveLayerRect(i, lr)) R = united(R, lr);
    }
    R = united(R, moved);

    std::vector<int32_t> raster;
    for (int32_t i : members) {
        const CLayerData* l = lm.getLayer(i);
        if (l->FLayerType == ltRaster && l->imageTC) raster.push_back(i);
    }
    TMergeStopGuard hold(P);
    std::vector<LayerPtr> slots;
    try {
        // One slot for each layer of the document, at its own index; layers not rebuilt keep a
        // null slot. The resize can run out of memory too, so it sits inside the try.
        slots.resize(size_t(lm.Count()));
        for (int32_t i : raster) slots[size_t(i)] = buildMoved(P, *mover, *lm.getLayer(i), R);
    } catch (const std::bad_alloc&) {
        mover->FMoveOffsetX = keepMove.x;
        mover->FMoveOffsetY = keepMove.y;
        mover->FSumOffsetX = keepSum.x;
        mover->FSumOffsetY = keepSum.y;
        return false;
    }
    // Each slot gives its new layer to the document and takes the replaced one, which the undo
    // step needs.
    for (int32_t i : raster) slots[size_t(i)] = lm.__replaceLayerData(i, std::move(slots[size_t(i)]));
    CMaskData* m = masks->getMask(maskIndex);
    m->viewPos = {m->viewPos.x - dx, m->viewPos.y - dy};
    m->updatePreview(P.paperSize().x, P.paperSize().y);
    P.setLastUpdateRect(R);
    bool ok = true;
    if (record) {
        auto replaced = std::make_unique<std::vector<CLayerData*>>();
        // Reserved ahead so that no push_back has to allocate while a released layer has no owner.
        replaced->reserve(slots.size());
        for (LayerPtr& l : slots) replaced->push_back(l.release());
        SUndoArgs a = paper_util::undoValues({dx, dy, maskIndex, P.ActiveLayer()});
        // A copy of the list, because the recorder's packet below still reads members.
        a.data = SUndoArg::give(std::make_unique<std::vector<int32_t>>(members));
        P.pushUndo(SUndoArg::give(std::move(replaced)), udcnComplexMoveSelectedLayersSelectedArea,
                   std::move(a), rectToBox(R));
        if (CEventMngr* rec = P.recorder())
            ok = paperRecorder().pushEventLayersMove(*rec, 130, P.ActiveLayer(), maskIndex, dx, dy,
                                                     copySrc ? 1 : 0, members);
    }
    paper_util::rebindFlow(P, flow, P.ActiveLayer());
    // The move is done: the document no longer previews it.
    if (moverOf(P)) P.setSelectSplitter(nullptr);
    return ok;
}
