// Layers drawn transformed while the document is composed: during a free
// transform no layer changes; the merge draws the layers that take part
// through these operations instead of their own pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/Layer.h"
#include "document/mask2.h"
#include "image/layerModes.h"
#include "image/scaleImage.h"
#include "image/vtcComposite.h"
#include "transform/transformAreaRow.h"
#include "transform/transformSampling.h"

using namespace xform;

namespace {

sSize sizeOf(const CDibCore& img) {
    return {img.m_dwWidth, img.m_dwHeight};
}

// The right and bottom edges are outside, so a rectangle of four zeros contains no pixel; the
// masked drawing below relies on that to switch the moved part off.
bool inRect(const sRect& r, int32_t x, int32_t y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

} // namespace

// Maps the four corners of src and takes the bounds of the results. Both src and out are in pixels
// of the given level. On false, out keeps its old value, as it is assigned in one step at the end.
bool TSelectTransform::transformedRectBounds(const sRect& src, sRect& out, int32_t level) const {
    if (level < 0 || level > 30) return false;
    const float s = float(1 << level);
    const sFPos corners[4] = {{float(src.x0), float(src.y0)},
                              {float(src.x1), float(src.y0)},
                              {float(src.x1), float(src.y1)},
                              {float(src.x0), float(src.y1)}};
    const sFPos snap[4] = {FSnapViewPoints[0], FSnapViewPoints[1], FSnapViewPoints[2], FSnapViewPoints[3]};
    const sFPos first[4] = {FFirstPoints[0], FFirstPoints[1], FFirstPoints[2], FFirstPoints[3]};
    const int32_t R = FPerspectiveRatio;
    // The ratio runs from the bilinear mapping at 0 to the perspective one at 100. A shape that is
    // not convex uses the bilinear mapping whatever the ratio is, and then no homography is worked
    // out.
    const bool useH = R != 0 && transformPointsIsConvex();
    float h[8] = {};
    if (useH && !calcHomography(snap, first, level, h)) return false;
    const sFPos F0{FFirstPoints[mtTopLeft].x / s, FFirstPoints[mtTopLeft].y / s};
    const sFPos F1{FFirstPoints[mtBottomRight].x / s, FFirstPoints[mtBottomRight].y / s};
    // Places c by its share of the first rectangle, then carries that share over to the snapped
    // corners: with edges at 0 and 100, x = 25 gives u = 0.25, and a top edge from 0 to 200 puts
    // it at 50. Points outside the rectangle are extrapolated. A rectangle without width divides
    // by zero, and the result then goes to the usableCoordinate test below.
    auto bilinear = [&](const sFPos& c) {
        const float u = (c.x - F0.x) / (F1.x - F0.x), v = (c.y - F0.y) / (F1.y - F0.y);
        const sFPos& TL = snap[0];
        const sFPos& TR = snap[1];
        const sFPos& BR = snap[2];
        const sFPos& BL = snap[3];
        const sFPos top{TL.x + (TR.x - TL.x) * u, TL.y + (TR.y - TL.y) * u};
        const sFPos bottom{BL.x + (BR.x - BL.x) * u, BL.y + (BR.y - BL.y) * u};
        return sFPos{(top.x + (bottom.x - top.x) * v) / s, (top.y + (bottom.y - top.y) * v) / s};
    };
    // The ninth coefficient is fixed at 1, so h has eight. The division by d makes the
    // perspective: with h[6] = 0.001, h[7] = 0 and x = 500, d is 1.5, and a numerator of 300 ends
    // at 200.
    auto forward = [&](const sFPos& c) {
        const float d = h[6] * c.x + h[7] * c.y + 1.0f;
        return sFPos{(h[0] * c.x + h[1] * c.y + h[2]) / d, (h[3] * c.x + h[4] * c.y + h[5]) / d};
    };
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int32_t i = 0; i < 4; ++i) {
        sFPos p;
        if (!useH) {
            p = bilinear(corners[i]);
        } else if (R == 100) {
            p = forward(corners[i]);
        } else {
            const sFPos H = forward(corners[i]), B = bilinear(corners[i]);
            // A mix by percent: at a ratio of 25, H = 100 and B = 60 give (25 * 100 + 75 * 60) *
            // 0.01 = 70.
            const long double r = R, q = 100 - R;
            p = {float((r * H.x + q * B.x) * 0.01L), float((r * H.y + q * B.y) * 0.01L)};
        }
        // One unusable corner spoils the whole result. The test has to come before the bounds are
        // taken and turned into ints, where a NaN or a huge value would have no valid conversion.
        if (!usableCoordinate(p.x) || !usableCoordinate(p.y)) return false;
        if (i == 0) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
        } else {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    out = {int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)), int32_t(std::ceil(y1))};
    return true;
}

// Uses the plain store as the pixel operation, so the layer's blend mode plays no part and the
// destination is overwritten. Unlike the two methods below, it does not ask for a convex shape
// here. A target other than the two named draws nothing.
void TSelectTransform::CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                          uint32_t opacity) {
    if (FTransformTarget == transTargetLayer)
        TransformLayer(dst, layer, box, level, opacity, storePixel32);
    else if (FTransformTarget == transTargetBoth)
        TransformLayerWithMask(dst, layer, box, level, opacity, storePixel32);
}

// The pixel operation comes from the layer mode's parameters, and a mode without an entry draws
// nothing. The shape must be convex, or the layer is missing from this composition.
void TSelectTransform::BltTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                         uint32_t opacity) {
    const SLayerParam* p = getLayerParam(layer.FLayerMode);
    if (p == nullptr || !transformPointsIsConvex()) return;
    if (FTransformTarget == transTargetLayer)
        TransformLayer(dst, layer, box, level, opacity, p->fnBlt.pixel);
    else if (FTransformTarget == transTargetBoth)
        TransformLayerWithMask(dst, layer, box, level, opacity, p->fnBlt.pixel);
}

// Works like BltTransformImage but takes the mode's mix operation instead of its blit operation;
// the version argument has no influence.
void TSelectTransform::MixTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                         uint32_t /*version*/, uint32_t opacity) {
    const SLayerParam* p = getLayerParam(layer.FLayerMode);
    if (p == nullptr || !transformPointsIsConvex()) return;
    if (FTransformTarget == transTargetLayer)
        TransformLayer(dst, layer, box, level, opacity, p->fnMix.pixel);
    else if (FTransformTarget == transTargetBoth)
        TransformLayerWithMask(dst, layer, box, level, opacity, p->fnMix.pixel);
}

// First narrows the box to where transformed pixels can land, so that the costly position records
// are not made for a layer that is out of view. The mapping type then decides how a pixel gets its
// colour, and all three kinds hand it to putSample, which applies the opacity.
void TSelectTransform::TransformLayer(TMTC& dst, const CLayerData& layer, const sBox& given, int32_t level,
                                      uint32_t opacity, fptrPixelPut4core put) {
    if (!dst.isEnable() || put == nullptr || layer.imageTC == nullptr || !layer.imageTC->isEnable()) return;
    if (level < 0 || level >= LAYER_MIPMAP_COUNT) return;
    sBox box = given;
    if (!clipBoxToSize(box, sizeOf(dst))) return;
    const uint32_t k = mul255(layer.FOpacity, opacity & 0xFFu);
    if (k == 0) return;
    // Multiplying by 32897 and shifting right by 23 divides by 255 without a division. For k = 128
    // and an alpha of 128, 16384 * 32897 >> 23 is 64. The largest product, 255 * 255 * 32897, is
    // about 2.14e9 and fits in 32 unsigned bits.
    const uint32_t K = k * 32897u;
    const int32_t ox = layer.viewPos.x, oy = layer.viewPos.y;
    sRect used;
    if (!layer.findRect(&used)) return;
    sRect rect;
    // The bounds are taken at level 0 and scaled down afterwards, rounded outwards: at level 2 a
    // span from 5 to 13 becomes 1 to 4.
    if (!transformedRectBounds(sRect{used.x0 - ox, used.y0 - oy, used.x1 - ox, used.y1 - oy}, rect, 0))
        return;
    const int32_t s = 1 << level;
    rect = {int32_t(std::floor(float(rect.x0) / float(s))), int32_t(std::floor(float(rect.y0) / float(s))),
            int32_t(std::ceil(float(rect.x1) / float(s))), int32_t(std::ceil(float(rect.y1) / float(s)))};
    sRect onPaper;
    if (!cornerRect(FSnapViewPoints, level, true, FPaperSize, 0, 0, onPaper)) return;
    if (!intersectRect(rect, onPaper) || !intersectBoxRect(box, rect)) return;
    const CBlockVMTC& img = *layer.imageTC;
    auto putSample = [&](int32_t x, int32_t y, sBGRA c) {
        // Fully transparent samples are skipped, so with the storing operation the destination
        // keeps its old pixel there instead of being cleared.
        if (c.A > 0) put(dst.pixelAt(x, y), c.all, (K * c.A) >> 23);
    };

    if (FMappingType == mmNearestNeighbor) {
        // Records made for this level are used again until the flag is cleared. When making them
        // fails, the flag is cleared so that half-made records are not taken for good ones at the
        // next composition.
        if (!(FPosCalculated && FCalcPosIndex == level) && !CalcTransformPos(level)) {
            FPosCalculated = false;
            return;
        }
        // Above level 0 the preview reads the layer's own mipmap of the
        // level: a sample of every 2^level-th pixel of level 0 would pull in
        // the whole layer and show its aliasing.
        const CBlockVMTC* src = layer.FImages[size_t(level)].get();
        if (src == nullptr) return;
        const int32_t lx = layer.GetMipmapOriginX(level), ly = layer.GetMipmapOriginY(level);
        // Adding s - 1 before the shift rounds the right and bottom edges up, while the left and
        // top ones round down: at level 2, 5 to 13 becomes 1 to 4, so a mipmap pixel that is only
        // partly in use still counts.
        const int32_t s1 = s - 1;
        const sRect usedL{used.x0 >> level, used.y0 >> level, (used.x1 + s1) >> level,
                          (used.y1 + s1) >> level};
        // Centres are in 1/64 pixel of level 0 at every level, so 6 bits take off the fraction and
        // the rest go down to the level: at level 1 a centre of 1000 becomes 1000 >> 7 = 7. The
        // shift rounds down for negative values too, so -1 gives -1 and not pixel 0.
        const int32_t sh = 6 + level;
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            CPixelReader<CBlockVMTC> rd(*src);
            // The preview draws this every frame: the row's records are
            // looked up once.
            const TTransformInfo* row = recordRow(*this, box.x, box.x + box.w, y);
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const TTransformInfo* r = row ? row + (x - box.x) : transformInfoAt(x, y);
                if (!r || r->tiTransformCenter.x == kNoSource) continue;
                const int32_t sx = (r->tiTransformCenter.x >> sh) + lx,
                              sy = (r->tiTransformCenter.y >> sh) + ly;
                if (!inRect(usedL, sx, sy)) continue;
                putSample(x, y, sBGRA{.all = rd.get(sx, sy)});
            }
        });
    } else if (FMappingType == mmIntegration) {
        if (level != 0) return;
        if (!(FPosCalculated && FCalcPosIndex == 0) && !CalcTransformPos(0)) {
            FPosCalculated = false;
            return;
        }
        // Just the used pixels are copied, so the work image starts at the corner of the used
        // rectangle, and srcF.x0 and srcF.y0 are passed along as its origin.
        if (!ensureSize(FBaseImage, used.x1 - used.x0, used.y1 - used.y0)) return;
        CopyToEx(img, *FBaseImage, sPos{0, 0}, rectToBox(used));
        const sFRect srcF{float(used.x0 - ox), float(used.y0 - oy), float(used.x1 - ox), float(used.y1 - oy)};
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            // The grid rows above and below the pixels, looked up once: the
            // whole row is sampled at once, then laid on.
            const sFPos* top = gridRow(*this, box.x, box.x + box.w + 1, y);
            const sFPos* bottom = gridRow(*this, box.x, box.x + box.w + 1, y + 1);
            if (top && bottom) {
                thread_local std::vector<sBGRA> samples;
                thread_local std::vector<uint8_t> written;
                samples.resize(size_t(box.w));
                written.resize(size_t(box.w));
                integrateRow(top, bottom, box.w, srcF, srcF.x0, srcF.y0, *FBaseImage, samples.data(),
                             written.data());
                // The sample buffer is kept between rows, so an entry that was not written may
                // still have the colour of an earlier row. The written flags decide which entries
                // are drawn.
                for (int32_t i = 0; i < box.w; ++i)
                    if (written[size_t(i)]) putSample(box.x + i, y, samples[size_t(i)]);
                return;
            }
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const sFPos *c00, *c10, *c01, *c11;
                if (!gridCorners(*this, x, y, c00, c10, c01, c11)) continue;
                SFootprint f;
                if (clipFootprint(*c00, *c10, *c01, *c11, srcF, srcF.x0, srcF.y0, f) != eFootprint::Value)
                    continue;
                sBGRA c{};
                if (!averageBoxTC(c, *FBaseImage, f.box64)) continue;
                c.A = coveredByte(c.A, f);
                putSample(x, y, c);
            }
        });
    } else if (FMappingType == mmAnisotropic) {
        if (level != 0) return;
        // The highest ripmap levels are found together with the records and stored with them,
        // because a later composition that reuses the records skips this block and still needs
        // both numbers.
        if (!(FPosCalculated && FCalcPosIndex == 0)) {
            int32_t maxU = 0, maxV = 0;
            if (!calcLayerTransformInfo(maxU, maxV)) {
                // Stopped or failed: the next composition starts afresh.
                FPosCalculated = false;
                return;
            }
            FMaxXRipmapLevel = maxU;
            FMaxYRipmapLevel = maxV;
        }
        if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
        if (!buildLayerRipmaps(layer, FMaxXRipmapLevel + 1, FMaxYRipmapLevel + 1)) return;
        // The flag is read again because building the ripmaps can take long. Stopping here leaves
        // FPosCalculated set, so the next composition can use the finished records again.
        if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
        auto entry = [this](int32_t u, int32_t v) { return static_cast<const CBlockVMTC*>(ripmap(u, v)); };
        // The composed view samples its ripmaps bilinearly, while the transform that makes the new
        // layer image uses the cubic sampler, so the two can differ slightly in their pixels.
        auto sample = [](sBGRA& o, const CBlockVMTC& im, int32_t px, int32_t py) {
            sampleBilinearTC(o, im, px, py);
        };
        const int64_t lx = int64_t(used.x0) * 64, hx = int64_t(used.x1) * 64;
        const int64_t ly = int64_t(used.y0) * 64, hy = int64_t(used.y1) * 64;
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
                const TTransformInfo* r = transformInfoAt(x, y);
                if (!r || r->tiTransformCenter.x == kNoSource) continue;
                // The centre is moved from paper to layer coordinates, still in 1/64 pixel, and
                // compared with the used rectangle on that scale. It is widened before the sum so
                // that a large offset cannot overflow. The record itself is sampled unmoved.
                const int64_t px = int64_t(r->tiTransformCenter.x) + int64_t(ox) * 64;
                const int64_t py = int64_t(r->tiTransformCenter.y) + int64_t(oy) * 64;
                if (px < lx || px >= hx || py < ly || py >= hy) continue;
                sBGRA c{};
                if (anisotropicSample(*this, *r, entry, sample, c)) putSample(x, y, c);
            }
        });
    }
}

// Here the box is not narrowed to the transformed shape, because the part of the layer that stays
// behind can lie anywhere in it. Each pixel starts as that remainder, gets the moved selection
// blended over it where there is one, and is then put with the layer's opacity as a single colour,
// so the opacity is applied once.
void TSelectTransform::TransformLayerWithMask(TMTC& dst, const CLayerData& layer, const sBox& given,
                                              int32_t level, uint32_t opacity, fptrPixelPut4core put) {
    if (!dst.isEnable() || put == nullptr || layer.imageTC == nullptr || !layer.imageTC->isEnable() ||
        !FBaseMask || !FBaseMask->hasMask())
        return;
    if (level < 0 || level >= LAYER_MIPMAP_COUNT) return;
    sBox box = given;
    if (!clipBoxToSize(box, sizeOf(dst))) return;
    const uint32_t k = mul255(layer.FOpacity, opacity & 0xFFu);
    if (k == 0) return;
    const int32_t ox = layer.viewPos.x, oy = layer.viewPos.y;
    const int32_t mx = FBaseMask->viewPos.x, my = FBaseMask->viewPos.y;
    const CBlockVMTC& img = *layer.imageTC;
    const CBlockVCH& mask = *FBaseMask->maskTC;
    sRect used{0, 0, 0, 0};
    // A layer without painted pixels does not end the call. The flag keeps the code below from
    // reading the used rectangle as a source.
    const bool hasUsed = layer.findRect(&used);
    sRect rect;
    if (!cornerRect(FSnapViewPoints, level, true, FPaperSize, 0, 0, rect)) return;
    // With no overlap the rectangle is made empty, so each later inRect test fails and just the
    // remainder is drawn.
    if (!intersectRect(rect, boxToRect(box))) rect = {0, 0, 0, 0};
    auto putPixel = [&](int32_t x, int32_t y, sBGRA c) {
        put(dst.pixelAt(x, y), c.all, (k * c.A * 32897u) >> 23);
    };
    using CLayerReader = CPixelReader<CBlockVMTC>;
    using CMaskReader = CPixelReader<CBlockVCH>;
    // The layer outside the selection, at paper pixel (px, py) of level 0.
    auto leftover = [&](CLayerReader& lrd, CMaskReader& mrd, int32_t px, int32_t py) {
        sBGRA c{.all = 0x00FFFFFFu};
        if (lrd.inGrid(px + ox, py + oy)) c.all = lrd.get(px + ox, py + oy);
        // Beyond the mask's grid nothing is selected and the alpha stays whole; beyond the layer's
        // grid the colour is transparent white. The layer must be read first, as the mask changes
        // the alpha just loaded.
        if (mrd.inGrid(px + mx, py + my)) c.A = uint8_t(mul255(c.A, 255u - mrd.get(px + mx, py + my)));
        return c;
    };

    if (FMappingType == mmNearestNeighbor) {
        // Without records the moved selection is left out, but the rows are still drawn, so the
        // rest of the layer does not vanish from the composition.
        const bool haveRecords = (FPosCalculated && FCalcPosIndex == level) || CalcTransformPos(level);
        if (!haveRecords) FPosCalculated = false;
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            CLayerReader lrd(img);
            CMaskReader mrd(mask);
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                // Unlike TransformLayer, this path reads level 0 at each level: at level 2, column
                // 5 takes paper column 20. For the same reason the record's centre is shifted by 6
                // alone below, so 1000 gives pixel 15.
                sBGRA c = leftover(lrd, mrd, x << level, y << level);
                const TTransformInfo* r = haveRecords && inRect(rect, x, y) ? transformInfoAt(x, y) : nullptr;
                if (r && r->tiTransformCenter.x != kNoSource && hasUsed) {
                    const int32_t cx = r->tiTransformCenter.x >> 6, cy = r->tiTransformCenter.y >> 6;
                    // Layer and mask have separate origins, so the one centre is tested and read
                    // with each of them. Outside the mask's grid nothing is selected, and there is
                    // nothing to blend.
                    if (inRect(used, cx + ox, cy + oy) && mrd.inGrid(cx + mx, cy + my)) {
                        sBGRA t{.all = lrd.get(cx + ox, cy + oy)};
                        // The mask value scales the alpha of the moved pixel: 200 under a mask of
                        // 128 becomes about 100. This is the counterpart of leftover, which keeps
                        // the other share at the old place.
                        t.A = uint8_t(mul255(t.A, mrd.get(cx + mx, cy + my)));
                        blendPixelNormal(&c, t.all, t.A);
                    }
                }
                putPixel(x, y, c);
            }
        });
    } else if (FMappingType == mmIntegration) {
        if (level != 0) return;
        if (!(FPosCalculated && FCalcPosIndex == 0) && !CalcTransformPos(0)) {
            FPosCalculated = false;
            return;
        }
        // Stays empty when the layer has no painted pixels. The integer rectangle made from it is
        // then empty too, so the work images, which were not prepared in that case, are not read
        // for the remainder.
        sFRect srcF{0, 0, 0, 0};
        if (hasUsed) {
            const int32_t uw = used.x1 - used.x0, uh = used.y1 - used.y0;
            if (!ensureSize(FBaseImage, uw, uh) || !ensureSize(FSplitChannel, uw, uh)) return;
            CopyToEx(img, *FBaseImage, sPos{0, 0}, rectToBox(used));
            // The mask may be smaller than the used area; clearing keeps selection values of an
            // earlier layer out of the uncovered part. The image copy needs no such step, as its
            // source box has the size of the used area.
            FSplitChannel->PixelFill(0);
            mask.copyTo(*FSplitChannel, sPos{0, 0}, sBox{used.x0 - ox + mx, used.y0 - oy + my, uw, uh},
                        false);
            srcF = {float(used.x0 - ox), float(used.y0 - oy), float(used.x1 - ox), float(used.y1 - oy)};
        }
        const sRect srcI{int32_t(srcF.x0), int32_t(srcF.y0), int32_t(srcF.x1), int32_t(srcF.y1)};
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                sBGRA c{.all = 0x00FFFFFFu};
                if (inRect(srcI, x, y)) {
                    const int32_t bx = x - srcI.x0, by = y - srcI.y0;
                    c = *FBaseImage->pixelAt(bx, by);
                    c.A = uint8_t(mul255(c.A, 255u - FSplitChannel->getColor(bx, by)));
                }
                if (!inRect(rect, x, y)) {
                    // Outside the transformed shape a transparent remainder is skipped. Inside it
                    // the pixel is put whatever its alpha is.
                    if (c.A > 0) putPixel(x, y, c);
                    continue;
                }
                const sFPos *c00, *c10, *c01, *c11;
                SFootprint f;
                const eFootprint kind = gridCorners(*this, x, y, c00, c10, c01, c11)
                                            ? clipFootprint(*c00, *c10, *c01, *c11, srcF, srcF.x0, srcF.y0, f)
                                            : eFootprint::NoSource;
                // An Empty footprint skips the pixel altogether, remainder included, while a pixel
                // with NoSource still gets its remainder.
                if (kind == eFootprint::Empty) continue;
                sBGRA t{};
                if (kind == eFootprint::Value &&
                    averageBoxTCMasked(t, *FBaseImage, *FSplitChannel, f.box64)) {
                    t.A = coveredByte(t.A, f);
                    blendPixelNormal(&c, t.all, t.A);
                }
                putPixel(x, y, c);
            }
        });
    } else if (FMappingType == mmAnisotropic) {
        if (level != 0) return;
        if (!(FPosCalculated && FCalcPosIndex == 0)) {
            int32_t maxU = 0, maxV = 0;
            if (!calcLayerTransformInfo(maxU, maxV)) {
                FPosCalculated = false;
                return;
            }
            FMaxXRipmapLevel = maxU;
            FMaxYRipmapLevel = maxV;
        }
        if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
        // The ripmaps are built from the masked image and not from the layer as in TransformLayer,
        // so their samples already have the selection in their alpha and no mask is read when they
        // are blended.
        if (!buildMaskedImageRipmaps(FMaxXRipmapLevel + 1, FMaxYRipmapLevel + 1)) return;
        if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
        const sFPos f0 = FFirstPoints[mtTopLeft], f1 = FFirstPoints[mtBottomRight];
        // The window is the first rectangle in paper coordinates, rounded outwards to whole
        // pixels: edges at 10.3 and 20.2 become 640 and 1344. The centres are compared as they
        // are, without the layer's origin.
        const int64_t fx0 = int64_t(std::floor(f0.x)) * 64, fx1 = int64_t(std::ceil(f1.x)) * 64;
        const int64_t fy0 = int64_t(std::floor(f0.y)) * 64, fy1 = int64_t(std::ceil(f1.y)) * 64;
        auto entry = [this](int32_t u, int32_t v) { return static_cast<const CBlockVMTC*>(ripmap(u, v)); };
        auto sample = [](sBGRA& o, const CBlockVMTC& im, int32_t px, int32_t py) {
            sampleBilinearTC(o, im, px, py);
        };
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            CLayerReader lrd(img);
            CMaskReader mrd(mask);
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
                sBGRA c = leftover(lrd, mrd, x, y);
                const TTransformInfo* r = inRect(rect, x, y) ? transformInfoAt(x, y) : nullptr;
                if (r && r->tiTransformCenter.x != kNoSource) {
                    const int64_t cx = r->tiTransformCenter.x, cy = r->tiTransformCenter.y;
                    sBGRA t{};
                    // The window test stands before the sampler, so a centre outside costs no
                    // ripmap reads. If either fails, c is still the plain remainder and is put as
                    // such.
                    if (cx >= fx0 && cx < fx1 && cy >= fy0 && cy < fy1 &&
                        anisotropicSample(*this, *r, entry, sample, t))
                        blendPixelNormal(&c, t.all, t.A);
                }
                putPixel(x, y, c);
            }
            if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
        });
    }
}
