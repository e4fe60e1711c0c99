// Creation, set-up, snapshot and properties of the transformer.
#include "transform/selectTransform.h"

#include <bit>
#include <new>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"

// Prepares a transform and gives the renderers indexed access to its work products. For a target
// that includes the selection, setSrcMask must succeed before setFirstParam, which validates,
// allocates into locals and then commits, leaving the first, view and working points equal. It
// does not fill the snapshot, so SnapViewPoints has to run before positions are computed from it.
// The property setters clear FPosCalculated on a real change, and the lookups at the end turn
// coordinates into row-major indexes, answering nullptr outside the covered area.
TSelectTransform::TSelectTransform(CLayerMngr* layers, int32_t activeLayerIndex, CMaskMngr* masks)
    : FMaskMngr(masks), FActiveLayerIndex(activeLayerIndex), FLayerMngr(layers) {}

TSelectTransform::~TSelectTransform() = default;

bool TSelectTransform::setSrcMask(CMaskData* mask) {
    sRect r;
    if (mask == nullptr || !mask->getMaskEnbRect(r)) return false;
    // The copy is taken before the mask's viewPos is zeroed below, so the base mask keeps the
    // original position. setFirstParam needs that position to place the selection on the paper.
    auto copy = std::make_unique<CMaskData>(*mask);
    if (!copy->hasMask()) return false;
    FModify = false;
    FBaseMask = std::move(copy);
    mask->viewPos = {0, 0};
    FIsTransformSelect = true;
    return true;
}

namespace {

// The exclusive right and bottom edges are used as they are, so corners lie on pixel borders:
// pixels 10 to 14 give x 10 and 15, with the centre at 12.5.
void setRectPoints(TStdTransformPoints& p, const sRect& r) {
    const float x0 = float(r.x0), y0 = float(r.y0), x1 = float(r.x1), y1 = float(r.y1);
    // The centre keeps its half pixel: an odd size puts it between pixels.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    p[mtTopLeft] = {x0, y0};
    p[mtTopRight] = {x1, y0};
    p[mtBottomRight] = {x1, y1};
    p[mtBottomLeft] = {x0, y1};
    p[mtTop] = {cx, y0};
    p[mtRight] = {x1, cy};
    p[mtBottom] = {cx, y1};
    p[mtLeft] = {x0, cy};
    p[mtAnchor] = {cx, cy};
    p[mtCenter] = {cx, cy};
}

// floor(log2(n)) + 1 levels for n pixels (at least one).
int32_t ripmapCount(int32_t n) {
    // For n = 5 the bit width is 3, giving levels of 5, 3 and 2 pixels; for n = 8 it is 4, giving
    // 8, 4, 2 and 1.
    return n <= 1 ? 1 : int32_t(std::bit_width(uint32_t(n)));
}

// Each halving rounds up, so an odd last pixel still has a place in the next level and a positive
// size never reaches 0.
int32_t reduce(int32_t n, int32_t times) {
    for (int32_t i = 0; i < times; ++i) n = (n + 1) / 2;
    return n;
}

// Reserves room for the records and corner grid of rectangle r on the
// paper; the real arrays grow to the area each computation covers. False
// when the memory cannot be had.
template <class T> bool reserveFor(std::vector<T>& v, const sRect& r, const sSize& paper, int32_t extra) {
    // Only the part on the paper counts: x from -10 to 50 on a paper 40 wide gives 40, or 41 with
    // extra 1. The 64-bit type keeps the product w * h from overflowing.
    const int64_t w = int64_t(std::min(r.x1, paper.x)) - std::max(r.x0, 0) + extra;
    const int64_t h = int64_t(std::min(r.y1, paper.y)) - std::max(r.y0, 0) + extra;
    // A rectangle wholly off the paper needs no room, which is a success and not a failure.
    if (w <= 0 || h <= 0) return true;
    try {
        v.reserve(size_t(w * h));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace

bool TSelectTransform::setFirstParam(const sRect& rect, eTransformTarget target, eMappingMethod kind,
                                     const sSize& paperSize, uint32_t anchorPos) {
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return false;
    // The code below dereferences FBaseMask for both targets that involve the selection; a layer
    // alone needs no mask.
    if ((target != transTargetLayer) && !(FBaseMask && FBaseMask->hasMask())) return false;

    // Everything is made into locals first, so that a failure leaves the
    // transformer as it was.
    sRect r = rect;
    std::unique_ptr<TMTC> baseImage;
    std::unique_ptr<TChannel> baseChannel, splitChannel;
    std::vector<sFPos> calcPos;
    std::vector<TTransformInfo> infos;
    std::vector<std::unique_ptr<CBlockVMTC>> ripmaps;
    std::vector<std::unique_ptr<CBlockVCH>> ripmapMasks;
    int32_t xCount = 0, yCount = 0;

    // A layer transformed with its selection starts from the selected part.
    auto usedMaskRect = [&](sRect& used) {
        // findRect answers in the mask's own pixels, and subtracting viewPos gives paper pixels: a
        // left edge of 30 with viewPos.x 10 becomes 20.
        if (!FBaseMask->maskTC->findRect(used)) return false;
        offsetRect(used, -FBaseMask->viewPos.x, -FBaseMask->viewPos.y);
        return true;
    };

    if (kind == mmIntegration) {
        // Measured before r may be replaced by the selection's bounds: for the combined target the
        // image and split channel have the size of the given rectangle, while the base channel has
        // that of the selection.
        const sSize rs = rectSize(r);
        if (target != transTargetSelection) {
            baseImage = std::make_unique<TMTC>(rs.x, rs.y);
            if (!baseImage->isEnable()) return false;
        }
        if (target == transTargetSelection) {
            baseChannel = std::make_unique<TChannel>(rs.x, rs.y);
            if (!baseChannel->isEnable()) return false;
        } else if (target == transTargetBoth) {
            splitChannel = std::make_unique<TChannel>(rs.x, rs.y);
            if (!splitChannel->isEnable()) return false;
            sRect used;
            if (!FBaseMask->maskTC->findRect(used)) return false;
            baseChannel = std::make_unique<TChannel>(used.x1 - used.x0, used.y1 - used.y0);
            if (!baseChannel->isEnable()) return false;
            offsetRect(used, -FBaseMask->viewPos.x, -FBaseMask->viewPos.y);
            r = used;
        }
        // A row of w pixels has w + 1 corners, hence the extra point on each axis.
        if (!reserveFor(calcPos, r, paperSize, 1)) return false;
    } else if (kind == mmAnisotropic) {
        if (target == transTargetBoth && !usedMaskRect(r)) return false;
        if (!reserveFor(infos, r, paperSize, 0)) return false;
        const int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
        // The counts must follow the replacement of r above, because the ripmaps cover the
        // selected part when both are transformed.
        xCount = ripmapCount(w);
        yCount = ripmapCount(h);
        const size_t n = size_t(xCount) * size_t(yCount);
        try {
            if (target != transTargetSelection) ripmaps.resize(n);
            if (target != transTargetLayer) ripmapMasks.resize(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int32_t v = 0; v < yCount; ++v) {
            for (int32_t u = 0; u < xCount; ++u) {
                // Horizontal levels run fastest, the layout ripmap() and ripmapMask() index. A 5 x
                // 3 rectangle has 3 x 2 levels; u = 2, v = 1 is entry 5, an image of 2 x 2.
                const size_t i = size_t(v) * size_t(xCount) + size_t(u);
                const int32_t rw = reduce(w, u), rh = reduce(h, v);
                if (!ripmaps.empty()) {
                    ripmaps[i] = std::make_unique<CBlockVMTC>(rw, rh);
                    if (!ripmaps[i]->isEnable()) return false;
                }
                if (!ripmapMasks.empty()) {
                    ripmapMasks[i] = std::make_unique<CBlockVCH>(rw, rh);
                    if (!ripmapMasks[i]->isEnable()) return false;
                }
            }
        }
    }

    // Every check and allocation is behind this point, so the members change together or not at
    // all.
    FTransformTarget = target;
    FPaperSize = paperSize;
    FMappingType = kind;
    setRectPoints(FFirstPoints, r);
    if (baseImage) FBaseImage = std::move(baseImage);
    if (baseChannel) FBaseChannel = std::move(baseChannel);
    if (splitChannel) FSplitChannel = std::move(splitChannel);
    if (kind == mmIntegration) {
        FCalcPosArray = std::move(calcPos);
        // Room was only reserved and the array holds no elements yet; the empty rectangle makes
        // calcPosAt answer nullptr until a grid is computed.
        FCalcPosRect = {};
    }
    if (kind == mmAnisotropic) {
        FTransformInfoArray = std::move(infos);
        FTransformInfoRect = {};
        FXRipmapCount = xCount;
        FYRipmapCount = yCount;
        FRipmapArray = std::move(ripmaps);
        FRipmapMaskArray = std::move(ripmapMasks);
    }

    if (anchorPos == 0) {
        FFirstPoints[mtAnchor] = FFirstPoints[mtCenter];
        FMarkerTypeOnAnchor = mtCenter;
        FIsMovedAnchor = false;
    } else if (anchorPos == 1) {
        FFirstPoints[mtAnchor] = {float(paperSize.x) / 2, float(paperSize.y) / 2};
        // A rectangle centred on the paper puts both points in the same place; the anchor then
        // counts as unmoved and stays attached to the centre.
        FIsMovedAnchor = !(FFirstPoints[mtAnchor] == FFirstPoints[mtCenter]);
        FMarkerTypeOnAnchor = FIsMovedAnchor ? mtNone : mtCenter;
    } else {
        // Other values have no meaning; the anchor stays where creation put it.
        FFirstPoints[mtAnchor] = {0, 0};
    }

    FViewPoints = FFirstPoints;
    FTransPoints = FFirstPoints;
    FFirstWidth = int32_t(Trunc(FViewPoints[mtTopRight].x - FViewPoints[mtTopLeft].x));
    FFirstHeight = int32_t(Trunc(FViewPoints[mtBottomRight].y - FViewPoints[mtTopRight].y));
    FDatumPos = FLastDatumPos = FViewPoints[mtCenter];
    FPosCalculated = FAllPosCalculated = false;
    FIsSimpleTrans = true;
    FIsSetFirstParam = true;
    return true;
}

void TSelectTransform::SnapViewPoints() {
    FSnapViewPoints = FViewPoints;
    FSnapPerspectiveRatio = FPerspectiveRatio;
}

void TSelectTransform::SnapViewPoints(bool& changed) {
    // The comparison has to precede the new snapshot, which would make both sides equal. With the
    // initial ratios, 100 live and 0 in the snapshot, the first call reports a change even if the
    // points match.
    changed = !(FSnapViewPoints == FViewPoints) || FSnapPerspectiveRatio != FPerspectiveRatio;
    SnapViewPoints();
}

void TSelectTransform::setMappingType(eMappingMethod v) {
    if (v == FMappingType) return;
    FPosCalculated = false;
    FMappingType = v;
}

void TSelectTransform::setPerspectiveRatio(uint32_t v) {
    // Capping comes before narrowing, since 65536 would otherwise become 0 in 16 bits. It also
    // precedes the comparison: 150 on a present 100 changes nothing and keeps the positions valid.
    const uint16_t capped = uint16_t(std::min<uint32_t>(v, 100));
    if (capped == FPerspectiveRatio) return;
    FPerspectiveRatio = capped;
    FPosCalculated = false;
}

const TTransformInfo* TSelectTransform::transformInfoAt(int32_t x, int32_t y) const {
    const sRect& r = FTransformInfoRect;
    if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1) return nullptr;
    // The stride is the width of the covered area, not of the paper: with x from 10 to 14 and y
    // from 20, pixel (12, 21) is record 1 * 4 + 2 = 6. The array and its rectangle must therefore
    // be updated together.
    return &FTransformInfoArray[size_t(y - r.y0) * size_t(r.x1 - r.x0) + size_t(x - r.x0)];
}

const sFPos* TSelectTransform::calcPosAt(int32_t x, int32_t y) const {
    const sRect& r = FCalcPosRect;
    if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1) return nullptr;
    return &FCalcPosArray[size_t(y - r.y0) * size_t(r.x1 - r.x0) + size_t(x - r.x0)];
}

CBlockVMTC* TSelectTransform::ripmap(int32_t u, int32_t v) const {
    // The counts alone don't prove that images exist: a selection target sets them but leaves this
    // array empty. The returned image stays owned by the array.
    if (u < 0 || v < 0 || u >= FXRipmapCount || v >= FYRipmapCount || FRipmapArray.empty()) return nullptr;
    return FRipmapArray[size_t(v) * size_t(FXRipmapCount) + size_t(u)].get();
}

CBlockVCH* TSelectTransform::ripmapMask(int32_t u, int32_t v) const {
    // The mirror case of ripmap(): a layer target has level counts but no mask images.
    if (u < 0 || v < 0 || u >= FXRipmapCount || v >= FYRipmapCount || FRipmapMaskArray.empty())
        return nullptr;
    return FRipmapMaskArray[size_t(v) * size_t(FXRipmapCount) + size_t(u)].get();
}
