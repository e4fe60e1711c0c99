// The ripmap grids of the anisotropic transform (the source reduced by
// powers of two separately in x and y) and the samplers that read one value
// at a 1/64-pixel position from one ripmap.
#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "image/halving.h"
#include "image/maskDerive.h"
#include "image/pixelThreads.h"
#include "image/vtcComposite_rows.h"
#include "transform/selectTransform.h"
#include "transform/transformSampling.h"

// ---- samplers ----

namespace {

// Tiles are looked up once per tap row run: the sampler keeps the pack of
// the last pixel it read.
template <class Img> class CTapReader {
public:
    explicit CTapReader(const Img& img) : FImg(img) {}
    uint32_t get(int32_t x, int32_t y) {
        const int32_t bx = int32_t(uint32_t(x) >> FImg.BLOCK_SHIFT),
                      by = int32_t(uint32_t(y) >> FImg.BLOCK_SHIFT);
        if (bx != FBx || by != FBy) {
            FPack = FImg.blockOfPixel(x, y);
            FBx = bx;
            FBy = by;
        }
        if (!FPack) return 0;
        return FPack->commit ? STilePixel<typename Img::Pixel>::value(*FImg.tilePixel(*FPack, x, y))
                             : FPack->bgCol.all;
    }

private:
    const Img& FImg;
    const SBlockPack* FPack = nullptr;
    int32_t FBx = -1, FBy = -1;
};

} // namespace

void sampleCubicCH(uint8_t& out, const CBlockVCH& img, int32_t px, int32_t py) {
    const int32_t x0 = xform::cubicTapStart(px), y0 = xform::cubicTapStart(py);
    const auto& wx = bicubicWeightTable[xform::cubicPhase(px)];
    const auto& wy = bicubicWeightTable[xform::cubicPhase(py)];
    const int32_t W = img.imageSize.x, H = img.imageSize.y;
    CTapReader<CBlockVCH> rd(img);
    int32_t mn = 255, mx = 0;
    float sum = 0;
    for (int32_t j = 0; j < 4; ++j) {
        const int32_t y = y0 + j;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = x0 + i;
            int32_t v = 0;
            if (x < 0 || y < 0 || x >= W || y >= H) {
                mn = 0;
            } else {
                v = int32_t(rd.get(x, y) & 0xFF);
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            sum += wy[size_t(j)] * wx[size_t(i)] * float(v);
        }
    }
    const int32_t r = int32_t(std::floor(sum + 0.5f));
    out = uint8_t(std::clamp(r, mn, mx));
}

void sampleCubicTCScalar(TColor32& out, const CBlockVMTC& img, int32_t px, int32_t py) {
    const int32_t x0 = xform::cubicTapStart(px), y0 = xform::cubicTapStart(py);
    const auto& wx = bicubicWeightTable[xform::cubicPhase(px)];
    const auto& wy = bicubicWeightTable[xform::cubicPhase(py)];
    const int32_t W = img.imageSize.x, H = img.imageSize.y;
    CTapReader<CBlockVMTC> rd(img);
    int32_t mn[4] = {255, 255, 255, 255}, mx[4] = {0, 0, 0, 0};
    float A = 0, C[3] = {0, 0, 0};
    for (int32_t j = 0; j < 4; ++j) {
        const int32_t y = y0 + j;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = x0 + i;
            if (x < 0 || y < 0 || x >= W || y >= H) {
                // The pixel 0: nothing to add, but the range reaches 0.
                std::fill(mn, mn + 4, 0);
                continue;
            }
            sBGRA p;
            p.all = rd.get(x, y);
            const int32_t ch[4] = {p.B, p.G, p.R, p.A};
            for (int32_t k = 0; k < 4; ++k) {
                mn[k] = std::min(mn[k], ch[k]);
                mx[k] = std::max(mx[k], ch[k]);
            }
            const float wa = wy[size_t(j)] * wx[size_t(i)] * float(p.A);
            A += wa;
            C[0] += wa * float(p.B);
            C[1] += wa * float(p.G);
            C[2] += wa * float(p.R);
        }
    }
    if (!(A > 0)) return;
    auto clampTo = [&](int64_t v, int32_t k) { return uint8_t(std::clamp<int64_t>(v, mn[k], mx[k])); };
    out.A = clampTo(Trunc(A + 0.5f), 3);
    out.B = clampTo(Trunc(C[0] / A + 0.5f), 0);
    out.G = clampTo(Trunc(C[1] / A + 0.5f), 1);
    out.R = clampTo(Trunc(C[2] / A + 0.5f), 2);
}

// The same sums as the scalar form, four channels a lane each: every lane
// does the scalar's multiply and add in the scalar's order (no fused
// operations), so the bytes are the scalar's. Taps are read straight from
// the tile when all sixteen lie in one committed tile.
void sampleCubicTC(TColor32& out, const CBlockVMTC& img, int32_t px, int32_t py) {
    const int32_t x0 = xform::cubicTapStart(px), y0 = xform::cubicTapStart(py);
    const auto& wx = bicubicWeightTable[xform::cubicPhase(px)];
    const auto& wy = bicubicWeightTable[xform::cubicPhase(py)];
    const int32_t W = img.imageSize.x, H = img.imageSize.y;
    uint32_t taps[16];
    bool inside[16];
    bool anyOutside = false;
    const int32_t mask = img.BLOCK_UNIT_MASK;
    const SBlockPack* one = nullptr;
    if (x0 >= 0 && y0 >= 0 && x0 + 3 < W && y0 + 3 < H && (x0 & mask) <= mask - 3 &&
        (y0 & mask) <= mask - 3) {
        one = img.blockOfPixel(x0, y0);
        if (one && !one->commit) {
            std::fill(taps, taps + 16, one->bgCol.all);
            std::fill(inside, inside + 16, true);
        } else if (one) {
            for (int32_t j = 0; j < 4; ++j) {
                const sBGRA* row = img.tilePixel(*one, x0, y0 + j);
                for (int32_t i = 0; i < 4; ++i) {
                    taps[j * 4 + i] = row[i].all;
                    inside[j * 4 + i] = true;
                }
            }
        }
    }
    if (!one) {
        CTapReader<CBlockVMTC> rd(img);
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t x = x0 + i, y = y0 + j;
                const bool in = !(x < 0 || y < 0 || x >= W || y >= H);
                inside[j * 4 + i] = in;
                taps[j * 4 + i] = in ? rd.get(x, y) : 0u;
                anyOutside = anyOutside || !in;
            }
    }
    const __m128i zero = _mm_setzero_si128();
    __m128i mn = _mm_set1_epi8(char(0xFF)), mx = zero;
    const __m128 keepColour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 oneInAlpha = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    __m128 acc = _mm_setzero_ps(); // blue, green, red sums and the alpha sum
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t k = j * 4 + i;
            if (!inside[k]) continue;
            const __m128i v = _mm_cvtsi32_si128(int32_t(taps[k]));
            mn = _mm_min_epu8(mn, v);
            mx = _mm_max_epu8(mx, v);
            const float wa = wy[size_t(j)] * wx[size_t(i)] * float(taps[k] >> 24);
            const __m128 ch = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
            acc = _mm_add_ps(acc,
                             _mm_mul_ps(_mm_set1_ps(wa), _mm_or_ps(_mm_and_ps(ch, keepColour), oneInAlpha)));
        }
    alignas(16) float sums[4];
    _mm_store_ps(sums, acc);
    const float A = sums[3];
    if (!(A > 0)) return;
    sBGRA lo, hi;
    lo.all = anyOutside ? 0u : uint32_t(_mm_cvtsi128_si32(mn));
    hi.all = uint32_t(_mm_cvtsi128_si32(mx));
    auto fit = [](int64_t v, uint8_t l, uint8_t h) { return uint8_t(std::clamp<int64_t>(v, l, h)); };
    out.A = fit(Trunc(A + 0.5f), lo.A, hi.A);
    out.B = fit(Trunc(sums[0] / A + 0.5f), lo.B, hi.B);
    out.G = fit(Trunc(sums[1] / A + 0.5f), lo.G, hi.G);
    out.R = fit(Trunc(sums[2] / A + 0.5f), lo.R, hi.R);
}

void sampleBilinearTC(TColor32& out, const CBlockVMTC& img, int32_t px, int32_t py) {
    const int32_t W = img.imageSize.x, H = img.imageSize.y;
    if (W <= 0 || H <= 0) return;
    // Both columns are clamped from the unclamped one, so that a position
    // beyond the edge reads the edge pixel alone instead of blending in its
    // inner neighbour.
    const int32_t rx = xform::cubicTapStart(px) + 1, ry = xform::cubicTapStart(py) + 1;
    const int32_t x0 = std::clamp(rx, 0, W - 1), x1 = std::clamp(rx + 1, 0, W - 1);
    const int32_t y0 = std::clamp(ry, 0, H - 1), y1 = std::clamp(ry + 1, 0, H - 1);
    const uint32_t fx = uint32_t(px) & 63u, fy = uint32_t(py) & 63u;
    const uint32_t ax = fx < 32 ? 32 - fx : 96 - fx, ay = fy < 32 ? 32 - fy : 96 - fy;
    CTapReader<CBlockVMTC> rd(img);
    sBGRA p00, p10, p01, p11;
    p00.all = rd.get(x0, y0);
    p10.all = rd.get(x1, y0);
    p01.all = rd.get(x0, y1);
    p11.all = rd.get(x1, y1);
    const uint32_t w00 = ax * ay, w10 = (64 - ax) * ay, w01 = ax * (64 - ay), w11 = (64 - ax) * (64 - ay);
    uint32_t r = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t sh = uint32_t(k) * 8;
        const uint32_t v = (((p00.all >> sh) & 0xFF) * w00 + ((p10.all >> sh) & 0xFF) * w10 +
                            ((p01.all >> sh) & 0xFF) * w01 + ((p11.all >> sh) & 0xFF) * w11) >>
                           12;
        r |= v << sh;
    }
    out.all = r;
}

void lerpColor(uint8_t& out, uint8_t a, uint8_t b, uint32_t wa, uint32_t wb) {
    out = uint8_t(div255(uint32_t(a) * wa + uint32_t(b) * wb));
}

void lerpColor(TColor32& out, TColor32 a, TColor32 b, uint32_t wa, uint32_t wb) {
    lerpColor(out.B, a.B, b.B, wa, wb);
    lerpColor(out.G, a.G, b.G, wa, wb);
    lerpColor(out.R, a.R, b.R, wa, wb);
    lerpColor(out.A, a.A, b.A, wa, wb);
}

// ---- ripmap grids ----

namespace {

// Level limits as the pyramid walk uses them.
struct SLimits {
    int32_t u, v;
};

// Fills every entry the records can reach from entry (0, 0), which the
// caller has filled over r: first the row and the column of (0, 0), then
// along the diagonal, from each diagonal entry its row and column further.
// Each step halves the working rectangle (its far edge rounded up).
template <class Img, class HX, class HY, class HXY>
void buildPyramid(const std::vector<std::unique_ptr<Img>>& grid, int32_t xCount, SLimits lim, const sRect& r0,
                  HX halveX, HY halveY, HXY halveXY) {
    auto at = [&](int32_t u, int32_t v) -> Img& { return *grid[size_t(v) * size_t(xCount) + size_t(u)]; };
    auto shrinkX = [](sRect& r) {
        r.x0 >>= 1;
        r.x1 = (r.x1 + 1) >> 1;
    };
    auto shrinkY = [](sRect& r) {
        r.y0 >>= 1;
        r.y1 = (r.y1 + 1) >> 1;
    };
    sRect r = r0;
    for (int32_t u = 1; u <= lim.u; ++u) {
        halveX(at(u, 0), at(u - 1, 0), r);
        shrinkX(r);
    }
    r = r0;
    for (int32_t v = 1; v <= lim.v; ++v) {
        halveY(at(0, v), at(0, v - 1), r);
        shrinkY(r);
    }
    sRect rd = r0;
    for (int32_t d = 1; d <= std::min(lim.u, lim.v); ++d) {
        halveXY(at(d, d), at(d - 1, d - 1), rd);
        shrinkX(rd);
        shrinkY(rd);
        r = rd;
        for (int32_t v = d + 1; v <= lim.v; ++v) {
            halveY(at(d, v), at(d, v - 1), r);
            shrinkY(r);
        }
        r = rd;
        for (int32_t u = d + 1; u <= lim.u; ++u) {
            halveX(at(u, d), at(u - 1, d), r);
            shrinkX(r);
        }
    }
}

// Which entries a build clears: those the walk above writes.
bool reached(int32_t u, int32_t v, SLimits lim) {
    if (u > lim.u || v > lim.v) return false;
    return true;
}

// Clears the entries of the grid a build writes to transparent white, the
// entries on the pixel threads (each entry is its own image, cleared by one
// thread alone).
void clearReached(const std::vector<std::unique_ptr<CBlockVMTC>>& grid, int32_t xCount, SLimits lim) {
    std::vector<CBlockVMTC*> entries;
    for (size_t k = 0; k < grid.size(); ++k)
        if (grid[k] && reached(int32_t(k % size_t(xCount)), int32_t(k / size_t(xCount)), lim))
            entries.push_back(grid[k].get());
    parallelPieces(int32_t(entries.size()), 1, [&](int32_t first, int32_t end) {
        for (int32_t i = first; i < end; ++i) entries[size_t(i)]->ClearAll();
    });
}

// box of src (clipped to both) to dpos in dst, tile piece by tile piece. dst
// was cleared to transparent white, so a source tile without memory whose
// background is that value needs nothing. False when a tile of dst could
// not be committed.
bool copyPixels(CBlockVMTC& dst, const CBlockVMTC& src, const sPos& dpos, const sBox& box) {
    bool ok = true;
    vtccomp::walkTiled(dst, src, dpos, box, [&](const sBox& dp, const sBox& sp) {
        const SBlockPack* s = src.blockOfPixel(sp.x, sp.y);
        if (!s || (!s->commit && s->bgCol.all == 0x00FFFFFFu)) return;
        SBlockPack* d = vtccomp::packOf(dst, dp.x, dp.y);
        if (!d || !vtccomp::ensureCommitted(dst, *d)) {
            ok = false;
            return;
        }
        for (int32_t y = 0; y < dp.h; ++y) {
            sBGRA* out = dst.tilePixel(*d, dp.x, dp.y + y);
            if (s->commit)
                std::memcpy(out, src.tilePixel(*s, sp.x, sp.y + y), size_t(dp.w) * sizeof(sBGRA));
            else
                std::fill(out, out + dp.w, s->bgCol);
        }
    });
    return ok;
}

} // namespace

bool TSelectTransform::buildMaskRipmaps(int32_t uLevels, int32_t vLevels) {
    if (FRipmapMaskArray.empty() || !FBaseMask || !FBaseMask->hasMask()) return false;
    const SLimits lim{std::min(uLevels, FXRipmapCount - 1), std::min(vLevels, FYRipmapCount - 1)};
    const sFPos f0 = FFirstPoints[mtTopLeft];
    const sBox box{int32_t(f0.x) + FBaseMask->viewPos.x, int32_t(f0.y) + FBaseMask->viewPos.y, FFirstWidth,
                   FFirstHeight};
    CBlockVCH& e00 = *FRipmapMaskArray[0];
    e00.copyArea(*FBaseMask->maskTC, {0, 0}, box);
    buildPyramid(FRipmapMaskArray, FXRipmapCount, lim, sRect{0, 0, FFirstWidth, FFirstHeight}, halveBlockVCHX,
                 halveBlockVCHY, halveBlockVCHXY);
    return true;
}

bool TSelectTransform::buildLayerRipmaps(const CLayerData& layer, int32_t uLevels, int32_t vLevels) {
    if (FRipmapArray.empty() || layer.imageTC == nullptr || !layer.imageTC->isEnable()) return false;
    const SLimits lim{std::min(uLevels, FXRipmapCount - 1), std::min(vLevels, FYRipmapCount - 1)};
    clearReached(FRipmapArray, FXRipmapCount, lim);
    CBlockVMTC& e00 = *FRipmapArray[0];
    sRect used;
    // A layer with nothing visible reduces to nothing: every entry stays clear.
    if (!layer.imageTC->findRect(used)) return true;
    const sFPos f0 = FFirstPoints[mtTopLeft];
    const sPos at{used.x0 - layer.viewPos.x - int32_t(f0.x), used.y0 - layer.viewPos.y - int32_t(f0.y)};
    if (!copyPixels(e00, *layer.imageTC, at, rectToBox(used))) {
        xform::noteWorkFailure();
        return false;
    }
    sRect r{at.x, at.y, at.x + (used.x1 - used.x0), at.y + (used.y1 - used.y0)};
    if (!clipRectToSize(r, e00.imageSize)) return true;
    buildPyramid(FRipmapArray, FXRipmapCount, lim, r, halveBlockVMTCX, halveBlockVMTCY, halveBlockVMTCXY);
    return true;
}

bool TSelectTransform::buildImageRipmaps(int32_t uLevels, int32_t vLevels) {
    const CLayerData* layer = FLayerMngr ? FLayerMngr->getLayer(FActiveLayerIndex) : nullptr;
    if (layer == nullptr) return false;
    return buildLayerRipmaps(*layer, uLevels, vLevels);
}

bool TSelectTransform::buildMaskedImageRipmaps(int32_t uLevels, int32_t vLevels) {
    const CLayerData* layer = FLayerMngr ? FLayerMngr->getLayer(FActiveLayerIndex) : nullptr;
    if (FRipmapArray.empty() || layer == nullptr || layer->imageTC == nullptr ||
        !layer->imageTC->isEnable() || !FBaseMask || !FBaseMask->hasMask())
        return false;
    const SLimits lim{std::min(uLevels, FXRipmapCount - 1), std::min(vLevels, FYRipmapCount - 1)};
    clearReached(FRipmapArray, FXRipmapCount, lim);
    CBlockVMTC& e00 = *FRipmapArray[0];
    const sFPos f0 = FFirstPoints[mtTopLeft];
    const sBox src{int32_t(f0.x) + layer->viewPos.x, int32_t(f0.y) + layer->viewPos.y, FFirstWidth,
                   FFirstHeight};
    if (!copyPixels(e00, *layer->imageTC, {0, 0}, src)) {
        xform::noteWorkFailure();
        return false;
    }
    sRect used;
    if (FBaseMask->maskTC->findRect(used))
        effectToAlphaChannel(*FBaseMask->maskTC, e00, {0, 0}, rectToBox(used), false);
    buildPyramid(FRipmapArray, FXRipmapCount, lim, sRect{0, 0, FFirstWidth, FFirstHeight}, halveBlockVMTCX,
                 halveBlockVMTCY, halveBlockVMTCXY);
    return true;
}
