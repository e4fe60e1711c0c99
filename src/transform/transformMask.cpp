// The selection transformed: the marching-ants view at any zoom, the mask of
// a transform event, and the apply step of the first transform generation.
#include <algorithm>
#include <cmath>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "transform/transformSampling.h"

namespace xform {

// Gives the box around the frame's corners in pixels of the level, rounded outwards so that no
// touched pixel is lost: x from 10.5 to 21.2 at level 1 becomes 5 to 11, then the shift is taken
// off. On false, out is left untouched.
bool cornerRect(const TStdTransformPoints& p, int32_t level, bool clipToPaper, const sSize& paper,
                int32_t shiftX, int32_t shiftY, sRect& out) {
    // Level 30 is the last one for which 1 << level still fits a signed 32-bit int.
    if (level < 0 || level > 30) return false;
    SCornerBounds b = cornerMinMax(p);
    // Tested before the casts to int32_t below: converting a NaN or a float beyond the integer's
    // range is undefined.
    if (!usableCoordinate(b.x0) || !usableCoordinate(b.y0) || !usableCoordinate(b.x1) ||
        !usableCoordinate(b.y1))
        return false;
    // The paper size is in level 0 pixels, so the clip comes before the division. A frame wholly
    // beyond the paper comes out reversed and still returns true: x from 120 to 150 on a paper 100
    // wide gives x0 = 120 and x1 = 100, and the caller's intersection has to settle it.
    if (clipToPaper) {
        b.x0 = std::max(0.0f, b.x0);
        b.y0 = std::max(0.0f, b.y0);
        b.x1 = std::min(float(paper.x), b.x1);
        b.y1 = std::min(float(paper.y), b.y1);
    }
    const float s = float(1 << level);
    out = {int32_t(std::floor(b.x0 / s)) - shiftX, int32_t(std::floor(b.y0 / s)) - shiftY,
           int32_t(std::ceil(b.x1 / s)) - shiftX, int32_t(std::ceil(b.y1 / s)) - shiftY};
    return true;
}

namespace {
// One count per thread, and nothing sets it back, so a value tells something only against an
// earlier one read on the same thread. A failure noted on another thread does not show here.
thread_local uint32_t tlsWorkFailures = 0;
} // namespace

void noteWorkFailure() {
    ++tlsWorkFailures;
}

// A larger buffer is kept together with its old pixels, so callers have to clear it and must not
// take its size for the one asked for. If the new buffer cannot be had, img still holds the former
// one.
bool ensureSize(std::unique_ptr<TMTC>& img, int32_t w, int32_t h) {
    // An empty size is refused but not counted as a work failure.
    if (w <= 0 || h <= 0) return false;
    if (img && img->isEnable() && img->m_dwWidth >= w && img->m_dwHeight >= h) return true;
    auto made = std::make_unique<TMTC>(w, h);
    if (!made->isEnable()) {
        noteWorkFailure();
        return false;
    }
    img = std::move(made);
    return true;
}

// A replacement has exactly the size asked for, not the larger of both: a 100 x 50 channel asked
// for 60 x 80 becomes 60 x 80, so its width can shrink.
bool ensureSize(std::unique_ptr<TChannel>& ch, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    if (ch && ch->isEnable() && ch->m_dwWidth >= w && ch->m_dwHeight >= h) return true;
    auto made = std::make_unique<TChannel>(w, h);
    if (!made->isEnable()) {
        noteWorkFailure();
        return false;
    }
    ch = std::move(made);
    return true;
}

} // namespace xform

uint32_t transformWorkFailures() {
    return xform::tlsWorkFailures;
}

using namespace xform;

namespace {

bool prepareBox(const sBox* given, const CDibCore& dst, sBox& box) {
    box = given ? *given : sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight};
    return clipBoxToSize(box, sSize{dst.m_dwWidth, dst.m_dwHeight});
}

} // namespace

void TSelectTransform::CopyTransformMask(TChannel& dst, const sBox* given, int32_t level) {
    if (!dst.isEnable() || !FBaseMask || !FBaseMask->hasMask()) return;
    sBox box;
    if (!prepareBox(given, dst, box)) return;
    // Cleared before the remaining checks, so that a return further down leaves an empty selection
    // in the box and not the previous picture.
    dst.fillBox(box, 0);
    sRect bounds;
    if (!cornerRect(FSnapViewPoints, level, true, FPaperSize, 0, 0, bounds)) return;
    if (!intersectBoxRect(box, bounds)) return;
    const CBlockVCH* src = FBaseMask->getMipmapMask(level);
    if (src == nullptr) return;
    const int32_t vx = FBaseMask->getViewX(level), vy = FBaseMask->getViewY(level);
    const float s = float(1 << level);
    const sFPos f0 = FFirstPoints[mtTopLeft], f1 = FFirstPoints[mtBottomRight];
    // The first rectangle in pixels of the reduced mask, ends exclusive: x from 10 to 21 at level
    // 1 with vx = 3 gives 8 to 14.
    const sRect srcRect{int32_t(std::floor(f0.x / s + float(vx))), int32_t(std::floor(f0.y / s + float(vy))),
                        int32_t(std::ceil(f1.x / s + float(vx))), int32_t(std::ceil(f1.y / s + float(vy)))};
    // The view asks for the same level again and again while the ants
    // crawl: the centres stay until the frame or the level changes.
    if (!(FPosCalculated && FCalcPosIndex == level)) {
        // The flag and the level are stored only after success, so a failed computation is tried
        // again on the next call.
        if (!calcCenterPositions(level, true)) return;
        FPosCalculated = true;
        FCalcPosIndex = level;
    }
    // The centres are in 1/64 pixel of level 0: six bits drop the fraction and one more per level
    // reaches the reduced mask. At level 1, 1000 >> 7 is 7. The shift rounds down for negative
    // positions too, where a division would pull -1 to 0 and into the source.
    const int32_t sh = 6 + level;
    forRows(box.y, box.y + box.h, [&](int32_t y) {
        CPixelReader<CBlockVCH> rd(*src);
        uint8_t* out = dst.seek(0, y);
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            const TTransformInfo* r = transformInfoAt(x, y);
            if (!r || r->tiTransformCenter.x == kNoSource) continue;
            const int32_t sx = (r->tiTransformCenter.x >> sh) + vx, sy = (r->tiTransformCenter.y >> sh) + vy;
            // Pixels whose centre falls outside the source keep the 0 of the fill above.
            if (sx < srcRect.x0 || sx >= srcRect.x1 || sy < srcRect.y0 || sy >= srcRect.y1) continue;
            out[x] = uint8_t(rd.get(sx, sy));
        }
    });
}

// Renders the mask at level 0 into a channel whose pixel (0, 0) lies at (shiftX, shiftY) on the
// paper. Only integration and anisotropic mapping draw; with another kind dst stays as it was.
void TSelectTransform::CopyTransformMask(TChannel& dst, const sBox* given, int32_t shiftX, int32_t shiftY,
                                         int32_t level) {
    if (level != 0 || !dst.isEnable() || !FBaseMask || !FBaseMask->hasMask()) return;
    sBox box = given ? *given : sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight};
    // From the third generation the document hands its box in paper
    // coordinates; no box means the whole channel, in its own.
    if (given && FTransformProcVersion >= 2) offsetPos(box, -shiftX, -shiftY);
    if (!clipBoxToSize(box, sSize{dst.m_dwWidth, dst.m_dwHeight})) return;
    sRect bounds;
    // Not clipped to the paper, so parts of the frame beyond its edge are rendered as far as dst
    // reaches. The bounds are already in dst's coordinates.
    if (!cornerRect(FSnapViewPoints, 0, false, FPaperSize, shiftX, shiftY, bounds)) return;
    if (!intersectBoxRect(box, bounds)) return;

    const CBlockVCH& mask = *FBaseMask->maskTC;
    const int32_t vx = FBaseMask->viewPos.x, vy = FBaseMask->viewPos.y;
    const sFPos f0 = FFirstPoints[mtTopLeft], f1 = FFirstPoints[mtBottomRight];
    const sFRect srcF{std::floor(f0.x), std::floor(f0.y), std::ceil(f1.x), std::ceil(f1.y)};
    // srcF stays in paper coordinates, while srcBox adds the view offset to address the mask's own
    // pixels.
    const sRect srcBox{vx + int32_t(srcF.x0), vy + int32_t(srcF.y0), vx + int32_t(srcF.x1),
                       vy + int32_t(srcF.y1)};

    if (FMappingType == mmIntegration) {
        // Clears the whole channel, not just the box; the anisotropic branch leaves the pixels it
        // does not write as they are.
        dst.PixelFill(0);
        const int32_t w = srcBox.x1 - srcBox.x0, h = srcBox.y1 - srcBox.y0;
        if (!ensureSize(FBaseChannel, w, h)) return;
        // The buffer may be larger than w x h and hold an earlier selection. The source goes to
        // its origin, which is why the footprints below are taken relative to srcF.x0 and srcF.y0.
        FBaseChannel->PixelFill(0);
        mask.copyTo(*FBaseChannel, sPos{0, 0}, rectToBox(srcBox), false);
        // Each pixel needs the grid points at its four corners, so the grid has one more column
        // and row than there are pixels. In paper coordinates, bounds from 2 to 12 with shiftX = 5
        // need a grid from 7 to 18: 11 points for 10 pixels.
        if (!(FAllPosCalculated && FCalcPosIndex == 0 &&
              calcPosRect() == sRect{bounds.x0 + shiftX, bounds.y0 + shiftY, bounds.x1 + shiftX + 1,
                                     bounds.y1 + shiftY + 1}) &&
            !CalcAllTransformPos(0)) {
            FAllPosCalculated = false;
            return;
        }
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            uint8_t* out = dst.seek(0, y);
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const sFPos *c00, *c10, *c01, *c11;
                if (!gridCorners(*this, x + shiftX, y + shiftY, c00, c10, c01, c11)) continue;
                SFootprint f;
                if (clipFootprint(*c00, *c10, *c01, *c11, srcF, srcF.x0, srcF.y0, f) != eFootprint::Value)
                    continue;
                uint8_t v = 0;
                if (averageBoxCH(v, *FBaseChannel, f.box64)) out[x] = coveredByte(v, f);
            }
        });
    } else if (FMappingType == mmAnisotropic) {
        // The records are made afresh: the arrays are shared with the
        // paper-layout computations of the preview.
        int32_t maxU = 0, maxV = 0;
        if (!calcBoundsTransformInfo(maxU, maxV)) {
            FAllPosCalculated = false;
            return;
        }
        FMaxXRipmapLevel = maxU;
        FMaxYRipmapLevel = maxV;
        // The arguments are the last levels to build, not counts: maxU = 2 asks for levels 0 to 3,
        // cut to what the grid holds.
        if (!buildMaskRipmaps(maxU + 1, maxV + 1)) {
            FAllPosCalculated = false;
            return;
        }
        auto entry = [this](int32_t u, int32_t v) { return static_cast<const CBlockVCH*>(ripmapMask(u, v)); };
        auto sample = [](uint8_t& o, const CBlockVCH& img, int32_t px, int32_t py) {
            sampleCubicCH(o, img, px, py);
        };
        // Limits in 1/64 pixel, widened to 64 bits because the multiplication could overflow an
        // int32_t.
        const int64_t lx = int64_t(srcBox.x0) * 64, hx = int64_t(srcBox.x1) * 64;
        const int64_t ly = int64_t(srcBox.y0) * 64, hy = int64_t(srcBox.y1) * 64;
        forRows(box.y, box.y + box.h, [&](int32_t y) {
            uint8_t* out = dst.seek(0, y);
            for (int32_t x = box.x; x < box.x + box.w; ++x) {
                const TTransformInfo* r = transformInfoAt(x + shiftX, y + shiftY);
                if (!r || r->tiTransformCenter.x == kNoSource) continue;
                // The centre moved into mask pixels for the range test alone; the sampler gets the
                // record unchanged. With the first rectangle at 10 and vx = 3, lx is 832, and a
                // centre of 640 becomes 832, the first one accepted.
                const int64_t px = int64_t(r->tiTransformCenter.x) + int64_t(vx) * 64;
                const int64_t py = int64_t(r->tiTransformCenter.y) + int64_t(vy) * 64;
                if (px < lx || px >= hx || py < ly || py >= hy) continue;
                uint8_t v = 0;
                if (anisotropicSample(*this, *r, entry, sample, v)) out[x] = v;
            }
        });
    }
    // The reuse test of the integration branch fails from here on, until a computation sets the
    // flag again.
    FAllPosCalculated = false;
}

// Draws FTrnsChannel through the frame into FTrnsResultChannel and then replaces the active mask
// with the result. A false return comes before anything is changed.
bool TSelectTransform::transformMask() {
    if (FMarkerTypeNow == mtAnchor || !FIsTransformSelect) return false;
    CMaskData* mask = FMaskMngr ? FMaskMngr->getActiveMask() : nullptr;
    if (!FTrnsChannel || !FTrnsChannel->isEnable() || !FTrnsResultChannel ||
        !FTrnsResultChannel->isEnable() || mask == nullptr || !mask->hasMask())
        return false;
    FModify = true;
    TChannel& res = *FTrnsResultChannel;
    res.PixelFill(0);
    const sFPos corners[4] = {FViewPoints[mtTopLeft], FViewPoints[mtTopRight], FViewPoints[mtBottomRight],
                              FViewPoints[mtBottomLeft]};
    const sRect rect = roundedBounds(corners);
    const int32_t W = res.m_dwWidth, H = res.m_dwHeight;
    // Both ends are inclusive from here. A frame wholly to one side collapses to a single column:
    // x from 120 to 150 with W = 100 gives 99 and 99, so the drawing is skipped and the mask
    // becomes empty.
    const int32_t cx0 = std::clamp(rect.x0, 0, W - 1), cx1 = std::clamp(rect.x1 - 1, 0, W - 1);
    const int32_t cy0 = std::clamp(rect.y0, 0, H - 1), cy1 = std::clamp(rect.y1 - 1, 0, H - 1);
    const TChannel& src = *FTrnsChannel;
    const int32_t sw = src.m_dwWidth, shh = src.m_dwHeight;
    if (cx0 != cx1 && cy0 != cy1) {
        if (FIsSimpleTrans) {
            // The frame was only moved, so pixels are copied one to one. A frame starting at -5
            // begins with source column 5 in column 0.
            const int32_t sx0 = rect.x0 < 0 ? -rect.x0 : 0, sy0 = rect.y0 < 0 ? -rect.y0 : 0;
            for (int32_t j = 0; cy0 + j <= cy1; ++j) {
                const int32_t sy = sy0 + j;
                if (sy >= shh) break;
                for (int32_t i = 0; cx0 + i <= cx1; ++i) {
                    const int32_t sx = sx0 + i;
                    if (sx >= sw) break;
                    *res.seek(cx0 + i, cy0 + j) = src.getColor(sx, sy);
                }
            }
        } else {
            const TBilinearQuad d = bilinearQuad(corners);
            const sRect& m = FTrnsMaskRect;
            for (int32_t y = cy0; y <= cy1; ++y)
                for (int32_t x = cx0; x <= cx1; ++x) {
                    // The solver takes whole-pixel offsets from the top left corner, so q is
                    // relative to corners[0].
                    const sFPos q{float(roundHalfAway(float(x) - corners[0].x)),
                                  float(roundHalfAway(float(y) - corners[0].y))};
                    sFPos uv1, uv2;
                    // The solver has no failure of its own: a pixel without a
                    // root inside the frame simply stays empty.
                    inverseBilinearInt(d, q, uv1, uv2);
                    auto unit = [](const sFPos& p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; };
                    // The inverse has two solutions; the first one inside the unit square wins.
                    const sFPos* uv = unit(uv1) ? &uv1 : unit(uv2) ? &uv2 : nullptr;
                    if (!uv) continue;
                    // Adding 0.5 before Trunc rounds to the nearest column: for a mask rectangle
                    // from 10 to 30, u = 0.25 gives 15. At u = 1 the result is m.x1, which can lie
                    // one past the channel, hence the clamp.
                    const int32_t sx = std::clamp(
                        int32_t(Trunc(float(m.x1 - m.x0) * uv->x + float(m.x0) + 0.5f)), 0, sw - 1);
                    const int32_t sy = std::clamp(
                        int32_t(Trunc(float(m.y1 - m.y0) * uv->y + float(m.y0) + 0.5f)), 0, shh - 1);
                    *res.seek(x, y) = src.getColor(sx, sy);
                }
        }
    }
    // The result starts at the paper's origin, so the old view offset must go. The mipmap and the
    // preview are derived from the mask and have to follow the copy.
    mask->viewPos = {0, 0};
    mask->maskTC->copy(res, sPos{0, 0}, boxFromSize(mask->maskTC->imageSize));
    mask->updateMipmap();
    const CLayerData* layer = FLayerMngr ? FLayerMngr->getActiveLayer() : nullptr;
    const sSize size = layer && layer->imageTC ? layer->imageTC->imageSize : FPaperSize;
    mask->updatePreview(size.x, size.y);
    return true;
}
