// The frame set from a recorded event, and a transform given up.
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "image/Numeric.h"
#include "image/scaleImage.h"
#include "image/vtcComposite.h"
#include "transform/selectTransform.h"

// Sets the frame of a running transform, cuts the selection mask for it, and then either commits
// it or puts the mask back. The corner points in FViewPoints drive everything: transformImage
// shifts them into layer pixels, restores the touched area from FDelLayer and draws the pixels of
// FBaseImage into the new quad. FLastUdtBox carries the touched area from one draw to the next.
// FIsTransformSelect and FIsTransformImage say which half is active. transformApply and
// transformCancel both clear them, so either one ends the transform.
void TSelectTransform::setTransformPoints(const sFPos& tl, const sFPos& tr, const sFPos& br,
                                          const sFPos& bl) {
    FViewPoints[mtTopLeft] = tl;
    FViewPoints[mtTopRight] = tr;
    FViewPoints[mtBottomRight] = br;
    FViewPoints[mtBottomLeft] = bl;
    // Midpoints and centre are worked out from the corners, so the four corners must be stored
    // first.
    updateMidpoints(FViewPoints);
    FViewPoints[mtCenter] = quadCentre(FViewPoints);
    // The anchor follows the centre until it has been moved by itself; after that its place is
    // kept.
    if (!FIsMovedAnchor) FViewPoints[mtAnchor] = FViewPoints[mtCenter];
}

// Loads the points as they come, deriving nothing from them. A count of zero is accepted even with
// a null pointer, and a short array leaves the remaining points as they were.
bool TSelectTransform::setTransformPoints(const sFPos* pts, int32_t count) {
    if (count < 0 || (count > 0 && pts == nullptr)) return false;
    // A frame holds ten points; anything a packet carries beyond them is
    // not part of the frame.
    const int32_t n = count < int32_t(FViewPoints.size()) ? count : int32_t(FViewPoints.size());
    // All points are checked before any is written, so one NaN or infinity near the end cannot
    // leave a half-changed frame.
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

// Only the mask at the manager's current index is put back; layer pixels are not touched here. The
// flags are cleared even when there was no mask to restore.
void TSelectTransform::transformCancel() {
    if (FIsTransformSelect && FMaskMngr != nullptr && FBaseMask) {
        const int32_t at = FMaskMngr->curIndex;
        CMaskData* live = FMaskMngr->getMask(at);
        if (live != nullptr) {
            // The live mask takes back a fresh copy of the base's images
            // and place and stays the object it is: undo entries hold a
            // pasted or inserted mask by its address as well as by its
            // identity, and must still find it.
            auto back = std::make_unique<CMaskData>(*FBaseMask);
            // An empty copy of a base that has pixels means the copy failed. An empty copy of an
            // empty base is correct and is swapped in like any other.
            if (back->hasMask() || !FBaseMask->hasMask()) {
                std::swap(live->FMasks, back->FMasks);
                std::swap(live->maskTC, back->maskTC);
                std::swap(live->previewTC, back->previewTC);
                live->viewPos = back->viewPos;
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

// ======================================================================
// The older events' apply

namespace {

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The box of U grown by V.
sBox unitedBox(const sBox& a, const sBox& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    // Works on edges, then turns back to a size: {10,10,5,5} with {12,8,10,4} spans x 10 to 22 and
    // y 8 to 15, giving {10,8,12,7}. Empty boxes were returned early because their position would
    // otherwise stretch the result.
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// Starts a mask transform by cutting the selected rectangle into its own channel. Everything that
// can fail happens on locals first, so a false return has changed no member except FModify.
bool TSelectTransform::setTransMask(CMaskData* mask) {
    FModify = false;
    if (mask == nullptr) return false;
    auto base = std::make_unique<CMaskData>(*mask);
    if (mask->hasMask() && !base->hasMask()) return false;
    sRect r;
    if (!mask->hasMask() || !mask->getMaskEnbRect(r) || r.x1 <= r.x0 || r.y1 <= r.y0) return false;
    const int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    auto cut = std::make_unique<TChannel>(w, h);
    auto result = std::make_unique<TChannel>(mask->maskTC->imageSize.x, mask->maskTC->imageSize.y);
    if (!cut->isEnable() || !result->isEnable()) return false;
    cut->PixelFill(0);
    result->PixelFill(0);
    // Adding viewPos turns the rectangle into the mask's own pixels: x0 = 10 with viewPos.x = 5
    // reads from column 15. This must run before viewPos is zeroed below.
    mask->maskTC->copyTo(*cut, sPos{0, 0}, sBox{r.x0 + mask->viewPos.x, r.y0 + mask->viewPos.y, w, h}, false);
    FTrnsMaskViewPos = mask->viewPos;
    // The base was copied while viewPos still had its old value, which is what lets
    // transformCancel restore the position.
    FBaseMask = std::move(base);
    mask->viewPos = {0, 0};
    FBeforeMaskRect = r;
    FTrnsMaskRect = {0, 0, w, h};
    FTrnsChannel = std::move(cut);
    FTrnsResultChannel = std::move(result);
    FTrnsMaskPos = {r.x0, r.y0};
    // The layer's cut-out lines up with the selected rectangle.
    if (!FIsSetFirstParam) {
        FFirstPoints[mtTopLeft] = {float(r.x0), float(r.y0)};
        FFirstPoints[mtTopRight] = {float(r.x1), float(r.y0)};
        FFirstPoints[mtBottomRight] = {float(r.x1), float(r.y1)};
        FFirstPoints[mtBottomLeft] = {float(r.x0), float(r.y1)};
    }
    FIsTransformSelect = true;
    return true;
}

// Sets the first area that transformImage will restore: the content's rectangle joined with the
// frame. With no content in either layer the earlier box stays.
void TSelectTransform::setLastUpdateBox() {
    sRect R;
    // The base layer is made empty, so the area the pixels are cut from is
    // the active layer's content; without it the old place of the pixels
    // would never be redrawn from the cut layer and they would stay there.
    const CLayerData* active = FLayerMngr ? FLayerMngr->getActiveLayer() : nullptr;
    const bool fromBase = FBaseLayer && FBaseLayer->imageTC && FBaseLayer->imageTC->findRect(R);
    if (!fromBase && !(active && active->imageTC && active->imageTC->findRect(R))) return;
    float minX = FViewPoints[0].x, maxX = minX, minY = FViewPoints[0].y, maxY = minY;
    for (size_t i = 1; i < 4; ++i) {
        minX = std::min(minX, FViewPoints[i].x), maxX = std::max(maxX, FViewPoints[i].x);
        minY = std::min(minY, FViewPoints[i].y), maxY = std::max(maxY, FViewPoints[i].y);
    }
    // Rounds outwards so partly covered pixels are included: a frame from 10.4 to 20.2 gives 10 to
    // 21.
    const int32_t x0 = std::min(R.x0, int32_t(std::floor(minX))),
                  y0 = std::min(R.y0, int32_t(std::floor(minY)));
    const int32_t x1 = std::max(R.x1, int32_t(std::ceil(maxX))),
                  y1 = std::max(R.y1, int32_t(std::ceil(maxY)));
    FLastUdtBox = {x0, y0, x1 - x0, y1 - y0};
}

void TSelectTransform::blendPixelOver(sBGRA& d, sBGRA s) {
    // A fully transparent target has no colour worth mixing, so the source is taken whole, alpha
    // included.
    if (d.A == 0) {
        d = s;
        return;
    }
    const int32_t a = s.A;
    // Each term is divided and truncated separately: target 100, source 200 and alpha 128 give 49
    // + 100 = 149.
    auto mix = [a](int32_t dv, int32_t sv) { return clampTo((255 - a) * dv / 255 + sv * a / 255, 0, 255); };
    d.B = uint8_t(mix(d.B, s.B));
    d.G = uint8_t(mix(d.G, s.G));
    d.R = uint8_t(mix(d.R, s.R));
    d.A = uint8_t(clampTo((255 - a) * d.A / 255 + a, 0, 255));
}

// Draws the cut at its own size, one source pixel for each target pixel. It reads its place from
// FViewPoints, which must hold layer pixels at that moment.
void TSelectTransform::simpleMoveImage(CBlockVMTC& dst, const TMTC& cut) {
    if (!FIsSimpleTrans || !cut.isEnable()) return;
    const sFPos corners[4] = {FViewPoints[mtTopLeft], FViewPoints[mtTopRight], FViewPoints[mtBottomRight],
                              FViewPoints[mtBottomLeft]};
    const sRect r = roundedBounds(corners);
    const int32_t W = dst.imageSize.x, H = dst.imageSize.y;
    // Both ends are drawn: the rounded maximum is a pixel of the move.
    const int32_t x0 = clampTo(r.x0, 0, W - 1), x1 = clampTo(r.x1, 0, W - 1);
    const int32_t y0 = clampTo(r.y0, 0, H - 1), y1 = clampTo(r.y1, 0, H - 1);
    // A frame wholly off one side clamps to the same edge pixel at both ends: 120 to 150 on a
    // width of 100 gives 99 and 99, and nothing is drawn.
    if (x0 == x1 || y0 == y1) return;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            // Measured from the unclamped corner, so a frame hanging off the layer still lines up:
            // with r.x0 = -5, layer column 0 reads cut column 6.
            const int32_t sx = x - r.x0 + 1, sy = y - r.y0 + 1; // past the margin
            if (sx < 0 || sy < 0 || sx >= cut.m_dwWidth || sy >= cut.m_dwHeight) continue;
            sBGRA d;
            d.all = dst.getColor(x, y);
            sBGRA s;
            s.all = cut.getColor(sx, sy);
            blendPixelOver(d, s);
            dst.setPixel(x, y, d.all);
        }
}

// Redraws the moved pixels, as a quick preview or, with apply set, as the final result. Both start
// from FDelLayer's pixels, so repeated calls do not pile up on each other.
void TSelectTransform::transformImage(bool apply) {
    if (!FIsTransformImage || FMarkerTypeNow == mtAnchor) return;
    CLayerData* layer = FLayerMngr ? FLayerMngr->getActiveLayer() : nullptr;
    if (!layer || !layer->imageTC || !FDelLayer || !FDelLayer->imageTC || !FBaseImage) return;
    FModify = true;
    CBlockVMTC& img = *layer->imageTC;
    const TMTC& cut = *FBaseImage;
    const sFPos corners0[4] = {FViewPoints[mtTopLeft], FViewPoints[mtTopRight], FViewPoints[mtBottomRight],
                               FViewPoints[mtBottomLeft]};
    sBox B = rectToBox(roundedBounds(corners0));
    if (apply) {
        B.x += FTrnsImageViewPos.x;
        B.y += FTrnsImageViewPos.y;
    }
    const sBox U = unitedBox(B, FLastUdtBox);
    // The layer under the old and new frame starts again from what the cut
    // left.
    copyArea(img, *FDelLayer->imageTC, sPos{U.x, U.y}, U);

    // The corners in the layer's own pixels.
    sFPos c[4];
    for (size_t i = 0; i < 4; ++i)
        c[i] = {corners0[i].x + float(layer->viewPos.x), corners0[i].y + float(layer->viewPos.y)};

    if (apply && FIsSimpleTrans) {
        // simpleMoveImage takes no corners, so the layer-pixel ones are lent to it through
        // FViewPoints and the real frame is put back afterwards.
        const TStdTransformPoints kept = FViewPoints;
        for (size_t i = 0; i < 4; ++i) FViewPoints[i] = c[i];
        simpleMoveImage(img, cut);
        FViewPoints = kept;
    } else {
        const sRect r = roundedBounds(c);
        const int32_t W = img.imageSize.x, H = img.imageSize.y;
        const int32_t x0 = clampTo(r.x0, 0, W - 1), x1 = clampTo(r.x1, 0, W - 1);
        const int32_t y0 = clampTo(r.y0, 0, H - 1), y1 = clampTo(r.y1, 0, H - 1);
        if (x0 != x1 && y0 != y1) {
            const int32_t Wc = cut.m_dwWidth, Hc = cut.m_dwHeight;
            const int32_t m = apply ? 0 : 1;
            // Source pixels per target pixel, rounded: a cut 202 wide in a frame 50 wide gives 200
            // / 50 = 4, so apply averages over that step. The divisor cannot be zero, since
            // differing clamped ends mean differing unclamped ones.
            const int32_t sw = apply ? int32_t(Trunc(float(Wc - 2) / float(r.x1 - r.x0) + 0.5f)) : 1;
            const int32_t sh = apply ? int32_t(Trunc(float(Hc - 2) / float(r.y1 - r.y0) + 0.5f)) : 1;
            const TBilinearQuad d = bilinearQuad(c);
            const int32_t tlx = roundHalfAway(c[0].x), tly = roundHalfAway(c[0].y);
            auto unit = [](const sFPos& p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; };
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    sFPos uv1, uv2;
                    inverseBilinearInt(d, sFPos{float(x - tlx), float(y - tly)}, uv1, uv2);
                    // Inverting a bilinear quad gives two candidates. The first inside the unit
                    // square is used; if neither is, the pixel lies outside the quad and keeps its
                    // restored value.
                    const sFPos* uv = unit(uv1) ? &uv1 : unit(uv2) ? &uv2 : nullptr;
                    if (!uv) continue;
                    const float sx = float(Wc - 1 - m) * uv->x + float(m);
                    const float sy = float(Hc - 1 - m) * uv->y + float(m);
                    sBGRA dpx;
                    dpx.all = img.getColor(x, y);
                    if (apply) {
                        const int32_t ix = int32_t(Trunc(sx)), iy = int32_t(Trunc(sy));
                        sBGRA avg = dpx;
                        if (averageBoxTC(avg, cut, sRect{ix, iy, ix + sw, iy + sh}))
                            img.setPixel(x, y, avg.all);
                    } else {
                        // The preview takes the nearest source pixel and blends it, which costs
                        // less than averaging.
                        const int32_t ix = clampTo(roundHalfAway(sx), 0, Wc - 1);
                        const int32_t iy = clampTo(roundHalfAway(sy), 0, Hc - 1);
                        sBGRA s;
                        s.all = cut.getColor(ix, iy);
                        blendPixelOver(dpx, s);
                        img.setPixel(x, y, dpx.all);
                    }
                }
        }
    }
    // The union is stored, not just the new box, so the next call also restores everything drawn
    // so far.
    FLastUdtBox = U;
}

// Commits the mask, unless skipMask is set, and then the image. The working buffers are released
// whether or not anything was drawn, so transformCancel can no longer bring the mask back.
void TSelectTransform::transformApply(bool skipMask) {
    if (FIsTransformSelect && !skipMask) transformMask();
    if (FIsTransformImage) {
        CLayerData* layer = FLayerMngr ? FLayerMngr->getActiveLayer() : nullptr;
        if (layer && layer->imageTC) {
            // Must be set before transformImage, which adds the layer's viewPos to the corners.
            layer->viewPos = FTrnsImageViewPos;
            transformImage(true);
            layer->imageTC->shrinkMemory(false);
            // Caches and preview are refreshed last, once the pixels have been drawn and the image
            // shrunk.
            layer->updateMipmapCaches();
            layer->updatePreview();
        }
    }
    FIsTransformSelect = false;
    FIsTransformImage = false;
    FTrnsChannel.reset();
    FTrnsResultChannel.reset();
    FBaseMask.reset();
    FTrnsImage.reset();
    FBaseLayer.reset();
    FDelLayer.reset();
}
