// A layer transformed for the transform events: the whole layer, or the
// layer whose selected part moves while the rest stays, rendered once at
// level 0 into a plain image the document turns into the new layer.
#include <algorithm>
#include <climits>
#include <cmath>

#include "document/Layer.h"
#include "document/mask2.h"
#include "image/layerModes.h"
#include "image/maskDerive.h"
#include "image/scaleImage.h"
#include "image/vtcComposite.h"
#include "transform/transformAreaRow.h"
#include "transform/transformCubicRow.h"
#include "transform/transformSampling.h"

using namespace xform;

namespace {

sSize sizeOf(const CDibCore& img) {
    return {img.m_dwWidth, img.m_dwHeight};
}

// Corner points come from recordings too, where they can be anything: a
// rectangle's edge is held inside what an int holds (NaN goes to 0).
int32_t edgeOf(double v) {
    // Both limits are exact as doubles, so the cast runs on values an int can hold: 3e9 gives
    // INT32_MAX and -3e9 gives INT32_MIN. NaN fails both v >= lo and v < lo and so reaches the
    // final 0; a plain cast of such values would be undefined behaviour.
    constexpr double lo = double(INT32_MIN), hi = double(INT32_MAX);
    return v >= lo ? (v <= hi ? int32_t(v) : INT32_MAX) : (v < lo ? INT32_MIN : 0);
}

} // namespace

// The low edges are rounded down and the high edges up, so a pixel the shape touches only in part
// still belongs to the rectangle: x from 10.2 to 20.1 gives 10 to 21, with 21 itself outside.
void TSelectTransform::calcTransformRect(sRect& r) const {
    const SCornerBounds b = cornerMinMax(FViewPoints);
    r = {edgeOf(std::floor(b.x0)), edgeOf(std::floor(b.y0)), edgeOf(std::ceil(b.x1)),
         edgeOf(std::ceil(b.y1))};
}

// Two opposite corners are enough here because the first points are taken as an upright rectangle;
// with a turned one, the other two corners would be missed.
void TSelectTransform::calcFirstRect(sRect& r) const {
    const sFPos f0 = FFirstPoints[mtTopLeft], f1 = FFirstPoints[mtBottomRight];
    r = {edgeOf(std::floor(f0.x)), edgeOf(std::floor(f0.y)), edgeOf(std::ceil(f1.x)),
         edgeOf(std::ceil(f1.y))};
}

// Three coordinate systems meet here. A destination pixel x lies at paper position x + shiftX, and
// a paper position p lies at layer pixel p + viewPos. With a shift of 20 and a viewPos of 10,
// destination column 5 is paper column 25 and layer column 35. Pixels that get no sample keep what
// the caller put in the destination.
void TSelectTransform::CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& given,
                                          int32_t shiftX, int32_t shiftY, int32_t level) {
    if (level != 0 || !dst.isEnable() || layer.imageTC == nullptr || !layer.imageTC->isEnable()) return;
    sBox box = given;
    if (!clipBoxToSize(box, sizeOf(dst))) return;
    sRect bounds;
    // The bounds come back in destination coordinates, which is why the shift is added again
    // wherever they are compared with the position grid.
    if (!cornerRect(FViewPoints, 0, false, FPaperSize, shiftX, shiftY, bounds)) return;
    if (!intersectBoxRect(box, bounds)) return;
    const int32_t ox = layer.viewPos.x, oy = layer.viewPos.y;
    sRect used;
    if (!layer.findRect(&used)) return;
    const CBlockVMTC& img = *layer.imageTC;

    if (FMappingType == mmIntegration) {
        // The used rectangle in paper coordinates, the system the grid corners are in. The work
        // image starts at its top left corner, so srcF.x0 and srcF.y0 also serve as the origin
        // when a footprint is turned into a box of FBaseImage.
        const sFRect srcF{float(used.x0 - ox), float(used.y0 - oy), float(used.x1 - ox), float(used.y1 - oy)};
        if (!ensureSize(FBaseImage, used.x1 - used.x0, used.y1 - used.y0)) return;
        // The copy writes every pixel of the used area, and no footprint
        // reaches beyond it: the rest of the work image is never read.
        CopyToEx(img, *FBaseImage, sPos{0, 0}, rectToBox(used));
        // The grid of an earlier call is reused if it was made for level 0 and for just this
        // rectangle. It has one more column and row than there are pixels, because a pixel needs
        // the corners on both of its sides: 10 pixels across take 11 grid columns.
        if (!(FAllPosCalculated && FCalcPosIndex == 0 &&
              calcPosRect() == sRect{bounds.x0 + shiftX, bounds.y0 + shiftY, bounds.x1 + shiftX + 1,
                                     bounds.y1 + shiftY + 1}) &&
            !CalcAllTransformPos(0))
            return;
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            // The grid rows above and below the pixels, looked up once.
            const sFPos* top = gridRow(*this, box.x + shiftX, box.x + box.w + shiftX + 1, y + shiftY);
            const sFPos* bottom = gridRow(*this, box.x + shiftX, box.x + box.w + shiftX + 1, y + shiftY + 1);
            if (top && bottom) {
                // The whole row at once, straight into the destination.
                integrateRow(top, bottom, box.w, srcF, srcF.x0, srcF.y0, *FBaseImage, dst.pixelAt(box.x, y));
                return;
            }
            // Reached when a grid row cannot be had as one run: each pixel then looks up its own
            // four corners, and those without corners or without a Value footprint are left as
            // they are.
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const sFPos *c00, *c10, *c01, *c11;
                if (!gridCorners(*this, x + shiftX, y + shiftY, c00, c10, c01, c11)) continue;
                SFootprint f;
                if (clipFootprint(*c00, *c10, *c01, *c11, srcF, srcF.x0, srcF.y0, f) != eFootprint::Value)
                    continue;
                sBGRA c{};
                if (!averageBoxTC(c, *FBaseImage, f.box64)) continue;
                c.A = coveredByte(c.A, f);
                *dst.pixelAt(x, y) = c;
            }
        });
    } else if (FMappingType == mmAnisotropic) {
        // These are the highest ripmap indices in use, while the build takes counts, hence the + 1
        // below: a highest index of 3 needs 4 levels. The indices have to be known before the
        // ripmaps are built.
        int32_t maxU = 0, maxV = 0;
        if (!calcBoundsTransformInfo(maxU, maxV)) return;
        FMaxXRipmapLevel = maxU;
        FMaxYRipmapLevel = maxV;
        // The ripmaps of the layer being rendered: an event of several
        // selected layers renders each from its own pixels.
        if (!buildLayerRipmaps(layer, maxU + 1, maxV + 1)) return;
        // A centre counts when, moved by the layer origin, it lies in the
        // used rectangle.
        const SSourceWindow win{int64_t(ox) * 64,      int64_t(oy) * 64,      int64_t(used.x0) * 64,
                                int64_t(used.y0) * 64, int64_t(used.x1) * 64, int64_t(used.y1) * 64};
        forSpans(box, [&](int32_t y, int32_t x0, int32_t x1) {
            // The preview renders at rest with its merge's stop flag; an
            // apply's transformer never has it set.
            if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
            // The buffer belongs to the thread, so rows worked at the same time do not share it,
            // and its capacity is kept from one row to the next. The record pointer is used within
            // this call and must not outlive it, as the buffer may be filled again for the next
            // span.
            thread_local std::vector<TTransformInfo> scratch;
            const TTransformInfo* rec = recordsOfRow(*this, x0 + shiftX, x1 + shiftX, y + shiftY, scratch);
            // The samples go straight into the destination row.
            anisotropicCubicRow(*this, rec, win, x1 - x0, dst.pixelAt(x0, y));
        });
    }
}

// Each result pixel is built from two parts: the layer with its alpha cut by the mask, and the
// moved selection blended over it. Version 0 of the procedure has its own branch that ends the
// call; later versions go by mapping type, and a type other than integration or anisotropic leaves
// the destination as it is.
void TSelectTransform::CopyTransformImageWithMask(TMTC& dst, const CLayerData& layer, const sBox& given,
                                                  int32_t shiftX, int32_t shiftY, int32_t level) {
    if (!dst.isEnable() || layer.imageTC == nullptr || !layer.imageTC->isEnable() || !FBaseMask ||
        !FBaseMask->hasMask())
        return;
    sBox box = given;
    if (!clipBoxToSize(box, sizeOf(dst))) return;
    const sFPos f0 = FFirstPoints[mtTopLeft], f1 = FFirstPoints[mtBottomRight];

    if (FTransformProcVersion == 0) {
        // The first generation: always area integration. Its other kinds
        // drew nothing at all, so a replay erased the whole layer.
        if (level != 0) return;
        sRect bounds;
        if (!cornerRect(FViewPoints, 0, false, FPaperSize, shiftX, shiftY, bounds)) return;
        const CBlockVMTC& img = *layer.imageTC;
        const CBlockVCH& mask = *FBaseMask->maskTC;
        const int32_t ox = layer.viewPos.x, oy = layer.viewPos.y;
        const int32_t mx = FBaseMask->viewPos.x, my = FBaseMask->viewPos.y;
        sRect used;
        // Nothing painted: the transparent white the document prepared.
        if (!layer.findRect(&used)) return;
        const int32_t uw = used.x1 - used.x0, uh = used.y1 - used.y0;
        if (!ensureSize(FBaseImage, uw, uh) || !ensureSize(FSplitChannel, uw, uh)) return;
        FBaseImage->PixelFill(0);
        // The mask may cover less than the used rectangle. Clearing the channel first makes the
        // pixels its copy does not reach count as unselected, instead of keeping selection values
        // from an earlier use of the buffer.
        FSplitChannel->PixelFill(0);
        CopyToEx(img, *FBaseImage, sPos{0, 0}, rectToBox(used));
        // The used rectangle goes from layer to paper by - ox and from paper to mask by + mx: with
        // used.x0 = 30, ox = 10 and mx = 4, the copy starts at mask column 24. Both work images
        // then share one origin, so one footprint box fits both.
        mask.copyTo(*FSplitChannel, sPos{0, 0}, sBox{used.x0 - ox + mx, used.y0 - oy + my, uw, uh}, false);
        const sFRect srcF{float(used.x0 - ox), float(used.y0 - oy), float(used.x1 - ox), float(used.y1 - oy)};
        const sRect srcI{used.x0 - ox, used.y0 - oy, used.x1 - ox, used.y1 - oy};
        if (!(FAllPosCalculated && FCalcPosIndex == 0 &&
              calcPosRect() == sRect{bounds.x0 + shiftX, bounds.y0 + shiftY, bounds.x1 + shiftX + 1,
                                     bounds.y1 + shiftY + 1}) &&
            !CalcAllTransformPos(0))
            return;
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const int32_t px = x + shiftX, py = y + shiftY;
                sBGRA c{.all = 0x00FFFFFFu};
                if (px >= srcI.x0 && px < srcI.x1 && py >= srcI.y0 && py < srcI.y1) {
                    const int32_t bx = px - srcI.x0, by = py - srcI.y0;
                    c = *FBaseImage->pixelAt(bx, by);
                    // What the selection takes is removed from the alpha: an alpha of 200 under a
                    // mask value of 51 leaves 200 * 204 / 255 = 160, and under 255 leaves 0.
                    c.A = uint8_t(mul255(c.A, 255u - FSplitChannel->getColor(bx, by)));
                }
                // The bounds are in destination coordinates and are tested with x and y, while the
                // source rectangle above is in paper coordinates and is tested with px and py.
                if (x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1) {
                    const sFPos *c00, *c10, *c01, *c11;
                    SFootprint f;
                    const eFootprint k =
                        gridCorners(*this, px, py, c00, c10, c01, c11)
                            ? clipFootprint(*c00, *c10, *c01, *c11, srcF, srcF.x0, srcF.y0, f)
                            : eFootprint::NoSource;
                    // The two kinds without a value differ: Empty leaves the destination pixel as
                    // it was, while NoSource goes on and stores the part that stayed behind.
                    if (k == eFootprint::Empty) continue;
                    sBGRA t{};
                    if (k == eFootprint::Value &&
                        averageBoxTCMasked(t, *FBaseImage, *FSplitChannel, f.box64)) {
                        t.A = coveredByte(t.A, f);
                        blendPixelNormal(&c, t.all, t.A);
                    }
                }
                *dst.pixelAt(x, y) = c;
            }
        });
        return;
    }

    if (FMappingType == mmIntegration) {
        if (level < 0 || level >= LAYER_MIPMAP_COUNT) return;
        const CBlockVMTC* img = layer.FImages[size_t(level)].get();
        const CBlockVCH* mask = FBaseMask->getMipmapMask(level);
        if (img == nullptr || mask == nullptr) return;
        sRect bounds;
        if (!cornerRect(FViewPoints, level, false, FPaperSize, shiftX, shiftY, bounds)) return;
        const int32_t ox = layer.GetMipmapOriginX(level), oy = layer.GetMipmapOriginY(level);
        const int32_t mx = FBaseMask->getViewX(level), my = FBaseMask->getViewY(level);
        // The part outside the selection stays where it was.
        bltToEx(*img, dst, box.pos(), sBox{box.x + shiftX + ox, box.y + shiftY + oy, box.w, box.h}, 255,
                opStorePixel32);
        // The first rectangle at this level, in destination coordinates: at level 1 an edge at 101
        // becomes floor(50.5) = 50, and a shift of 20 makes that 30.
        const float s = float(1 << level);
        const sRect first{int32_t(std::floor(f0.x / s)) - shiftX, int32_t(std::floor(f0.y / s)) - shiftY,
                          int32_t(std::ceil(f1.x / s)) - shiftX, int32_t(std::ceil(f1.y / s)) - shiftY};
        // The mask box is worked out from the clipped rectangle, so mask and destination stay
        // aligned when the left or top part is cut off. This step changes the alpha of pixels the
        // blit above has just stored, so it has to come after it.
        sRect firstIn = first;
        if (clipRectToSize(firstIn, sizeOf(dst)))
            effectToAlphaChannel(*mask, dst, firstIn.p0(),
                                 sBox{firstIn.x0 + shiftX + mx, firstIn.y0 + shiftY + my,
                                      firstIn.x1 - firstIn.x0, firstIn.y1 - firstIn.y0},
                                 true);
        // Work copies laid out like the destination.
        if (!ensureSize(FBaseImage, dst.m_dwWidth, dst.m_dwHeight) ||
            !ensureSize(FSplitChannel, dst.m_dwWidth, dst.m_dwHeight))
            return;
        FBaseImage->PixelFill(0);
        FSplitChannel->PixelFill(0);
        // Layer pixel 0 lies at paper position -ox and so at destination position -ox - shiftX:
        // with ox = 10 and shiftX = 5 the image starts at -15, and its pixel 15 lands in column 0.
        // The mask is placed the same way with its own origin.
        bltToEx(*img, *FBaseImage, sPos{-ox - shiftX, -oy - shiftY}, boxFromSize(img->imageSize), 255,
                opStorePixel32);
        mask->copyTo(*FSplitChannel, sPos{-mx - shiftX, -my - shiftY}, boxFromSize(mask->imageSize), false);
        if (!(FAllPosCalculated && FCalcPosIndex == level &&
              calcPosRect() == sRect{bounds.x0 + shiftX, bounds.y0 + shiftY, bounds.x1 + shiftX + 1,
                                     bounds.y1 + shiftY + 1}) &&
            !CalcAllTransformPos(level))
            return;
        // The source edges are paper positions at this level, but the work copies start at
        // destination pixel 0. That is why the footprints below are given the shift as their
        // origin, and not the corner of the source as in the other integration paths.
        const sFRect srcF{f0.x / s, f0.y / s, f1.x / s, f1.y / s};
        sRect area = bounds;
        if (!clipRectToSize(area, sizeOf(dst))) return;
        forRows(area.y0, area.y1, [&](int32_t y) {
            for (int32_t x = area.x0; x < area.x1; ++x) {
                const sFPos *c00, *c10, *c01, *c11;
                if (!gridCorners(*this, x + shiftX, y + shiftY, c00, c10, c01, c11)) continue;
                SFootprint f;
                if (clipFootprint(*c00, *c10, *c01, *c11, srcF, float(shiftX), float(shiftY), f) !=
                    eFootprint::Value)
                    continue;
                sBGRA t{};
                if (!averageBoxTCMasked(t, *FBaseImage, *FSplitChannel, f.box64)) continue;
                t.A = coveredByte(t.A, f);
                blendPixelNormal(dst.pixelAt(x, y), t.all, t.A);
            }
        });
    } else if (FMappingType == mmAnisotropic) {
        if (level != 0) return;
        int32_t maxU = 0, maxV = 0;
        if (!calcBoundsTransformInfo(maxU, maxV)) return;
        FMaxXRipmapLevel = maxU;
        FMaxYRipmapLevel = maxV;
        if (!buildMaskedImageRipmaps(maxU + 1, maxV + 1)) return;
        // These bounds stay in paper coordinates, so rows are compared through py, and the shift
        // is subtracted when the column run is worked out.
        const SCornerBounds sb = cornerMinMax(FSnapViewPoints);
        const sRect bounds{int32_t(std::floor(sb.x0)), int32_t(std::floor(sb.y0)), int32_t(std::ceil(sb.x1)),
                           int32_t(std::ceil(sb.y1))};
        // The edges are rounded to whole pixels before they are scaled: 10.3 gives 10 * 64 = 640,
        // and 20.2 gives 21 * 64 = 1344. Scaling first would put the limits inside a pixel.
        const int64_t fx0 = int64_t(std::floor(f0.x)) * 64, fx1 = int64_t(std::ceil(f1.x)) * 64;
        const int64_t fy0 = int64_t(std::floor(f0.y)) * 64, fy1 = int64_t(std::ceil(f1.y)) * 64;
        const int32_t ox = layer.viewPos.x, oy = layer.viewPos.y;
        const int32_t mx = FBaseMask->viewPos.x, my = FBaseMask->viewPos.y;
        // A centre counts when it lies in the first rectangle (paper
        // coordinates, nothing added).
        const SSourceWindow win{0, 0, fx0, fy0, fx1, fy1};
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
            thread_local std::vector<TTransformInfo> scratch;
            thread_local std::vector<sBGRA> samples;
            CPixelReader<CBlockVMTC> lrd(*layer.imageTC);
            CPixelReader<CBlockVCH> mrd(*FBaseMask->maskTC);
            const int32_t py = y + shiftY;
            const bool midRow = py >= bounds.y0 && py < bounds.y1;
            // The samples of the columns inside the bounds, the whole run at
            // once.
            int32_t m0 = box.x, m1 = box.x;
            // Columns m0 to m1 are those of the box that lie in the bounds: a box from 0 to 100,
            // bounds from 50 to 90 and a shift of 20 give 30 to 70. Where they do not meet, the
            // outer max keeps m1 at m0, so the run is empty and never negative.
            if (midRow) {
                m0 = std::max(box.x, bounds.x0 - shiftX);
                m1 = std::max(m0, std::min(box.x + box.w, bounds.x1 - shiftX));
            }
            const TTransformInfo* rec = nullptr;
            bool sampled = false;
            if (m1 > m0) {
                rec = recordsOfRow(*this, m0 + shiftX, m1 + shiftX, py, scratch);
                // Resizing does not reset elements that are already there, so a record the window
                // rejects still has a sample from an earlier row in its place. The blend below
                // therefore has to repeat the window's test before it uses a sample.
                samples.resize(size_t(m1 - m0));
                sampled = anisotropicCubicRow(*this, rec, win, m1 - m0, samples.data());
            }
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const int32_t px = x + shiftX;
                const bool mid = x >= m0 && x < m1;
                sBGRA c{.all = 0x00FFFFFFu};
                if (lrd.inGrid(px + ox, py + oy)) {
                    c.all = lrd.get(px + ox, py + oy);
                    if (mrd.inGrid(px + mx, py + my))
                        c.A = uint8_t(mul255(c.A, 255u - mrd.get(px + mx, py + my)));
                } else if (!mid) {
                    // Outside both the layer and the sampled run there is nothing to store, and
                    // the destination keeps its pixel. Inside the run the pixel is written even
                    // when no sample is found, as transparent white.
                    continue;
                }
                if (mid && sampled) {
                    const TTransformInfo& r = rec[x - m0];
                    const int64_t cx = r.tiTransformCenter.x, cy = r.tiTransformCenter.y;
                    // This must stay the same test as the one described by win. If it took a
                    // record that win leaves out, an old colour from the buffer would be blended
                    // in.
                    if (r.tiTransformCenter.x != kNoSource && cx >= fx0 && cx < fx1 && cy >= fy0 &&
                        cy < fy1) {
                        const sBGRA t = samples[size_t(x - m0)];
                        blendPixelNormal(&c, t.all, t.A);
                    }
                }
                *dst.pixelAt(x, y) = c;
            }
            if (FStopMergeFlag.load(std::memory_order_relaxed)) return;
        });
    }
}

// Prepares a layer for being transformed as an image: a copy without the moving pixels, a cut-out
// of those pixels, and a layer with the same size and attributes. All three are built in locals
// and moved into the members at the end, so a return of false leaves the earlier ones in place,
// though FModify is already cleared.
bool TSelectTransform::setTransImage(const CLayerData& layer) {
    FModify = false;
    if (layer.imageTC == nullptr || !layer.imageTC->isEnable()) return false;
    sRect used;
    if (!layer.imageTC->findRect(used)) return false;
    const int32_t ox = layer.viewPos.x, oy = layer.viewPos.y;
    sRect rect = used;
    if (FIsTransformSelect) {
        if (!FBaseMask || !FBaseMask->getMaskEnbRect(rect)) return false;
        // Brings the mask's rectangle from paper to layer coordinates, so that from here on rect
        // and used can be compared directly.
        offsetRect(rect, ox, oy);
        // The selected pixels come from the cut-out channel.
        if (!FTrnsChannel || !FTrnsChannel->isEnable()) return false;
    }
    auto del = std::make_unique<CLayerData>(0, false);
    if (!del->createLayer(layer)) return false;
    del->copyAttr(layer, false);
    del->viewPos = layer.viewPos;
    // Adds one pixel on each side, which both branches leave transparent: a rectangle from 10 to
    // 20 becomes 9 to 21, and the base image is 12 wide.
    inflateRect(rect, 1);
    const int32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    auto base = std::make_unique<TMTC>(w, h);
    if (!base->isEnable()) return false;
    auto baseLayer = std::make_unique<CLayerData>(0, false);
    if (!baseLayer->createLayer(layer.imageTC->imageSize.x, layer.imageTC->imageSize.y, layer.FLayerMode,
                                layer.FLayerType))
        return false;
    baseLayer->copyAttr(layer, false);
    baseLayer->viewPos = layer.viewPos;

    if (FIsTransformSelect) {
        const sFPos f0 = FFirstPoints[mtTopLeft];
        // The layer pixel at which the cut-out channel starts. With ox = 10 and a first corner at
        // 25.6, cx is 35, so layer column 40 reads channel column 5.
        const int32_t cx = ox + int32_t(std::floor(f0.x)), cy = oy + int32_t(std::floor(f0.y));
        CBlockVMTC& delImg = *del->imageTC;
        for (int32_t y = rect.y0; y < rect.y1; ++y)
            for (int32_t x = rect.x0; x < rect.x1; ++x) {
                sBGRA* out = base->pixelAt(x - rect.x0, y - rect.y0);
                const bool ring = x == rect.x0 || y == rect.y0 || x == rect.x1 - 1 || y == rect.y1 - 1;
                // The used rectangle's right and bottom edges count as inside.
                if (ring || x < used.x0 || x > used.x1 || y < used.y0 || y > used.y1) {
                    out->all = 0x00FFFFFFu;
                    continue;
                }
                const int32_t tx = x - cx, ty = y - cy;
                // The range tests must come before getColor, since rect can reach beyond the
                // channel. Any value but 0 counts as fully selected, so a pixel goes whole to one
                // side and soft mask values are not kept here.
                const bool selected = tx >= 0 && ty >= 0 && tx < FTrnsChannel->m_dwWidth &&
                                      ty < FTrnsChannel->m_dwHeight && FTrnsChannel->getColor(tx, ty) != 0;
                out->all = layer.imageTC->getColor(x, y);
                if (selected) {
                    // A selected pixel keeps its alpha in the base image and loses it in the
                    // remaining layer; for an unselected one it is the other way round. The colour
                    // values stay in both, as just the alpha is set to 0.
                    sBGRA* d = delImg.seekPixelNC(x, y);
                    if (d) d->A = 0;
                } else {
                    out->A = 0;
                }
            }
    } else {
        base->PixelFill(0x00FFFFFFu);
        bltTo(*layer.imageTC, *base, sPos{0, 0}, rectToBox(rect), 255, false);
        del->imageTC->clearImage(layer.FLayerMode);
        del->imageTC->setAlphaAll(0);
    }
    // The pixels of level 0 were changed directly, so the smaller levels have to be brought up to
    // date before the layer is handed over.
    del->updateMipmapCaches();

    FDelLayer = std::move(del);
    FBaseLayer = std::move(baseLayer);
    FBaseImage = std::move(base);
    FTrnsImageViewPos = layer.viewPos;
    // The corners are listed in order around the shape. The box of their rounded bounds gives both
    // the area of the last update and the position of the image.
    const sFPos corners[4] = {FViewPoints[mtTopLeft], FViewPoints[mtTopRight], FViewPoints[mtBottomRight],
                              FViewPoints[mtBottomLeft]};
    FLastUdtBox = rectToBox(roundedBounds(corners));
    FTrnsImagePos = {FLastUdtBox.x, FLastUdtBox.y};
    FLyrTrans = layer.FOpacity;
    FIsTransformImage = true;
    return true;
}
