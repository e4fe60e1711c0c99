/*
 * Keeps a second transformer, set up from the one being edited, and draws the document's
 * transformed layers with it. Creation copies the setup that stays fixed during a transform;
 * handOver then brings over the frame, perspective ratio and kind, and can be repeated. Each
 * drawing call first picks the sampling kind for its level and then forwards to the copy. Layers
 * rendered at rest are cached by index under a lock until a hand-over brings a change.
 */
#include "transform/transformPreview.h"

#include <cmath>

#include "document/Layer.h"
#include "document/mask2.h"
#include "document/paperTransform.h"

std::unique_ptr<TTransformPreview> TTransformPreview::create(const TSelectTransform& live) {
    if (!live.FIsSetFirstParam) return nullptr;
    auto t = std::make_unique<TSelectTransform>(live.FLayerMngr, live.FActiveLayerIndex, live.FMaskMngr);
    if (live.FBaseMask) {
        // A live transform without a base mask is fine, but a copy that ends up without mask data
        // gives up the whole preview.
        auto mask = std::make_unique<CMaskData>(*live.FBaseMask);
        if (!mask->hasMask()) return nullptr;
        t->FBaseMask = std::move(mask);
        t->FIsTransformSelect = live.FIsTransformSelect;
    }
    const sFPos f0 = live.FFirstPoints[mtTopLeft], f1 = live.FFirstPoints[mtBottomRight];
    // The setup takes whole pixels, so the rectangle is widened: 10.4 to 20.2 becomes 10 to 21.
    const sRect first{int32_t(std::floor(f0.x)), int32_t(std::floor(f0.y)), int32_t(std::ceil(f1.x)),
                      int32_t(std::ceil(f1.y))};
    if (!t->setFirstParam(first, live.FTransformTarget, live.FMappingType, live.FPaperSize, 0))
        return nullptr;
    // Put back after setFirstParam, which only saw the widened rectangle; the exact corners and
    // sizes of live must win.
    t->FFirstPoints = live.FFirstPoints;
    t->FFirstWidth = live.FFirstWidth;
    t->FFirstHeight = live.FFirstHeight;
    t->FTransformProcVersion = live.FTransformProcVersion;
    std::unique_ptr<TTransformPreview> p(new TTransformPreview(std::move(t)));
    // Without this first hand-over the copy would not have the current frame.
    p->handOver(live);
    return p;
}

TTransformPreview::TTransformPreview(std::unique_ptr<TSelectTransform> render) : FRender(std::move(render)) {}

TTransformPreview::~TTransformPreview() = default;

void TTransformPreview::handOver(const TSelectTransform& live) {
    TSelectTransform& r = *FRender;
    r.FViewPoints = live.FViewPoints;
    r.FPerspectiveRatio = live.FPerspectiveRatio;
    bool changed = false;
    r.SnapViewPoints(changed);
    // Both position caches belong to the old frame.
    if (changed) r.FPosCalculated = r.FAllPosCalculated = false;
    if (changed || FKind != live.FMappingType) {
        const std::lock_guard<std::mutex> lock(FRestingLock);
        // Destroys the cached layers, so pointers handed out by restingLayer end here.
        FResting.clear();
    }
    FKind = live.FMappingType;
}

// The cache owns the returned layer; nullptr means there is none to use, as while dragging.
const CLayerData* TTransformPreview::restingLayer(const TPaper& paper, int32_t index) {
    if (FDragging.load() || index < 0) return nullptr;
    // Held during the build as well, so two callers cannot render the same index twice.
    const std::lock_guard<std::mutex> lock(FRestingLock);
    auto it = FResting.find(index);
    if (it != FResting.end()) return it->second.get();
    std::unique_ptr<CLayerData> made = buildAppliedLayer(paper, *FRender, index);
    // Not kept when it could not be made or the merge was stopped: the next
    // merge tries again.
    if (!made) return nullptr;
    return FResting.emplace(index, std::move(made)).first->second.get();
}

eMappingMethod TTransformPreview::kindFor(int32_t level) const {
    return level > 0 || FDragging.load() ? mmNearestNeighbor : FKind;
}

// A target that is neither selection alone nor layer alone answers true here and in
// isTransformingSelection.
bool TTransformPreview::isTransformingImage() const {
    return FRender->FIsSetFirstParam && FRender->FTransformTarget != transTargetSelection;
}

bool TTransformPreview::isTransformingSelection() const {
    return FRender->FIsSetFirstParam && FRender->FTransformTarget != transTargetLayer;
}

bool TTransformPreview::transformPointsIsConvex() const {
    return FRender->transformPointsIsConvex();
}

void TTransformPreview::setStopMergeFlag(bool value) {
    FRender->FStopMergeFlag.store(value);
}

void TTransformPreview::CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                           uint32_t opacity) {
    // Set before each drawing, because the copy keeps the kind of the last call, which may have
    // been for another level or during a drag.
    FRender->setMappingType(kindFor(level));
    FRender->CopyTransformImage(dst, layer, box, level, opacity);
}

void TTransformPreview::BltTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                          uint32_t opacity) {
    FRender->setMappingType(kindFor(level));
    FRender->BltTransformImage(dst, layer, box, level, opacity);
}

void TTransformPreview::MixTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                          uint32_t version, uint32_t opacity) {
    FRender->setMappingType(kindFor(level));
    FRender->MixTransformImage(dst, layer, box, level, version, opacity);
}
