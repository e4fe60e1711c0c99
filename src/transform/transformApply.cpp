// The frame set from a recorded event, and a transform given up.
#include <cmath>

#include "document/mask2.h"
#include "transform/selectTransform.h"

void TSelectTransform::setTransformPoints(const sFPos& tl, const sFPos& tr, const sFPos& br,
                                          const sFPos& bl) {
    FViewPoints[mtTopLeft] = tl;
    FViewPoints[mtTopRight] = tr;
    FViewPoints[mtBottomRight] = br;
    FViewPoints[mtBottomLeft] = bl;
    updateMidpoints(FViewPoints);
    FViewPoints[mtCenter] = quadCentre(FViewPoints);
    if (!FIsMovedAnchor) FViewPoints[mtAnchor] = FViewPoints[mtCenter];
}

bool TSelectTransform::setTransformPoints(const sFPos* pts, int32_t count) {
    if (count < 0 || (count > 0 && pts == nullptr)) return false;
    // A frame holds ten points; anything a packet carries beyond them is
    // not part of the frame.
    const int32_t n = count < int32_t(FViewPoints.size()) ? count : int32_t(FViewPoints.size());
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return false;
    for (int32_t i = 0; i < n; ++i) {
        FViewPoints[size_t(i)] = pts[i];
        FSnapViewPoints[size_t(i)] = pts[i];
        FTransPoints[size_t(i)] = pts[i];
    }
    FPosCalculated = false;
    FAllPosCalculated = false;
    return true;
}

void TSelectTransform::transformCancel() {
    if (FIsTransformSelect && FMaskMngr != nullptr && FBaseMask) {
        const int32_t at = FMaskMngr->curIndex;
        CMaskData* live = FMaskMngr->getMask(at);
        if (live != nullptr) {
            // A fresh copy of the base takes the slot but keeps the live
            // mask's identity, so undo entries naming it still find it.
            auto back = std::make_unique<CMaskData>(*FBaseMask);
            if (back->hasMask() || !FBaseMask->hasMask()) {
                back->__setUniqueID(live->uniqueID);
                back->index = live->index;
                back->title = live->title;
                FMaskMngr->replaceAt(at, std::move(back));
            } else {
                // No memory for a copy: the live mask still holds the
                // pixels, only its position was moved.
                live->viewPos = FBaseMask->viewPos;
            }
        }
    }
    FIsTransformSelect = false;
    FIsTransformImage = false;
}
