// The cubic samples of a row of transform records, worked eight at a time.
//
// sampleCubicTC sums its sixteen taps in a fixed order in single precision,
// one pixel at a time. The fast form here keeps that order and those
// operations for every sample but puts eight samples side by side, one in
// each lane, so that each lane computes exactly what the one-pixel form
// computes: the same products in the same order, no fused multiply-add, the
// same division and rounding. A tap outside the image is read as the pixel
// 0, which adds nothing (every sum starts from +0 and a sum of a +0 or -0
// term leaves it as it was) and takes every channel's lower bound to 0,
// as the one-pixel form does.
#include "transform/transformCubicRow.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "image/Numeric.h"
#include "transform/transformSampling.h"

// GCC 12's AVX-512 intrinsics pass a self-initialised "undefined" vector as
// the unused merge source of unmasked operations, which some builds report
// as maybe uninitialised where the intrinsics are inlined; it is not read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace xform {

namespace {

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool hasAvx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return hasAvx2() && __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }();
    return has;
}

std::atomic<bool> simdAllowed{true};
std::atomic<int> simdLimit{int(eSimdLevel::Best)};

// The sixteen taps of a sample, rows top-down, as the one-pixel form reads
// them: a tap off the image is 0, one on a tile without memory its
// background. The reader keeps the tile of its last sample: the samples of
// a row of pixels come mostly from one tile after another.
class CTapFetch {
public:
    void fetch(const CBlockVMTC& img, int32_t x0, int32_t y0, uint32_t taps[16]) {
        const int32_t sh = img.BLOCK_SHIFT, mask = img.BLOCK_UNIT_MASK;
        const int32_t tx = x0 >> sh, ty = y0 >> sh;
        if (&img != FImg || tx != FTx || ty != FTy) look(img, x0, y0, tx, ty);
        // Inside a tile that lies wholly inside the image.
        if (FWhole && (x0 & mask) <= mask - 3 && (y0 & mask) <= mask - 3) {
            if (FBase) {
                const sBGRA* row = FBase + ((y0 & mask) << sh) + (x0 & mask);
                for (int32_t j = 0; j < 4; ++j, row += size_t(1) << sh) std::memcpy(taps + 4 * j, row, 16);
            } else {
                std::fill(taps, taps + 16, FBg);
            }
            return;
        }
        fetchSlow(img, x0, y0, taps);
    }

private:
    void look(const CBlockVMTC& img, int32_t x0, int32_t y0, int32_t tx, int32_t ty) {
        FImg = &img;
        FTx = tx;
        FTy = ty;
        FWhole = false;
        FBase = nullptr;
        const int32_t unit = img.BLOCK_UNIT;
        if (x0 < 0 || y0 < 0 || int64_t(tx + 1) * unit > img.imageSize.x ||
            int64_t(ty + 1) * unit > img.imageSize.y)
            return;
        const SBlockPack* p = img.blockOfPixel(x0, y0);
        if (!p) return;
        FWhole = true;
        if (p->commit)
            FBase = img.tilePixel(*p, tx * unit, ty * unit);
        else
            FBg = p->bgCol.all;
    }

    static void fetchSlow(const CBlockVMTC& img, int32_t x0, int32_t y0, uint32_t taps[16]) {
        const int32_t W = img.imageSize.x, H = img.imageSize.y;
        if (x0 >= W || y0 >= H || x0 < -3 || y0 < -3) {
            std::memset(taps, 0, 16 * sizeof(uint32_t));
            return;
        }
        if (x0 >= 0 && y0 >= 0 && x0 + 3 < W && y0 + 3 < H) {
            fetchAcross(img, x0, y0, taps);
            return;
        }
        // Each tap from its own tile.
        const SBlockPack* pack = nullptr;
        int32_t bx = -1, by = -1;
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t x = x0 + i, y = y0 + j;
                uint32_t v = 0;
                if (x >= 0 && y >= 0 && x < W && y < H) {
                    const int32_t tx = x >> img.BLOCK_SHIFT, ty = y >> img.BLOCK_SHIFT;
                    if (tx != bx || ty != by) {
                        pack = img.blockOfPixel(x, y);
                        bx = tx;
                        by = ty;
                    }
                    if (pack) v = pack->commit ? img.tilePixel(*pack, x, y)->all : pack->bgCol.all;
                }
                taps[4 * j + i] = v;
            }
    }

    // Inside the image, over up to two columns and two rows of tiles: each
    // row of taps from one tile or from two. Both loads stay inside their
    // tile's row (the left one ends at the row's last pixel, the right one
    // starts at its first); one turn of the lanes puts either in place.
    [[gnu::target("avx2")]] static void fetchAcross(const CBlockVMTC& img, int32_t x0, int32_t y0,
                                                    uint32_t taps[16]) {
        const int32_t sh = img.BLOCK_SHIFT, mask = img.BLOCK_UNIT_MASK, unit = img.BLOCK_UNIT;
        const int32_t left = std::min(4, unit - (x0 & mask)), top = std::min(4, unit - (y0 & mask));
        uint32_t bg[2][2][4] = {};
        const uint32_t* base[2][2] = {}; // pixel (0, 0) of a committed tile
        for (int32_t r = 0; r < (top < 4 ? 2 : 1); ++r)
            for (int32_t c = 0; c < (left < 4 ? 2 : 1); ++c) {
                const SBlockPack* p = img.blockOfPixel(c ? x0 + left : x0, r ? y0 + top : y0);
                if (p && p->commit)
                    base[r][c] = &img.tilePixel(*p, 0, 0)->all;
                else
                    std::fill(bg[r][c], bg[r][c] + 4, p ? p->bgCol.all : 0u);
            }
        // Lane i takes tap i - left (modulo 4) of either load: of the left
        // one (its last four pixels, or the four from x0 when the row does
        // not cross) when i < left, else of the right one.
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i fromLeft = _mm_cmpgt_epi32(_mm_set1_epi32(left), lane);
        const __m128i turn = _mm_and_si128(_mm_sub_epi32(lane, _mm_set1_epi32(left)), _mm_set1_epi32(3));
        const size_t leftStart = size_t(x0 & mask) + size_t(left) - 4;
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t r = j >= top, y = y0 + j;
            const size_t row = size_t((y & mask) << sh);
            const uint32_t* a = base[r][0] ? base[r][0] + row + leftStart : bg[r][0];
            const uint32_t* b = base[r][1] ? base[r][1] + row : bg[r][1];
            const __m128 va = _mm_permutevar_ps(_mm_loadu_ps(reinterpret_cast<const float*>(a)), turn);
            const __m128 vb = _mm_permutevar_ps(_mm_loadu_ps(reinterpret_cast<const float*>(b)), turn);
            _mm_storeu_ps(reinterpret_cast<float*>(taps + 4 * j),
                          _mm_blendv_ps(vb, va, _mm_castsi128_ps(fromLeft)));
        }
    }

    const CBlockVMTC* FImg = nullptr;
    int32_t FTx = 0, FTy = 0;
    bool FWhole = false;
    const sBGRA* FBase = nullptr; // pixel (0, 0) of a committed tile
    uint32_t FBg = 0;
};

void manyPlain(const SCubicRequest* req, int32_t n, uint32_t* out) {
    for (int32_t i = 0; i < n; ++i) {
        sBGRA s{};
        if (req[i].img) sampleCubicTC(s, *req[i].img, req[i].px, req[i].py);
        out[i] = s.all;
    }
}

// ---- eight samples side by side ----

#define ZUL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// Eight rows of four values, one a lane, turned so that vector k holds
// element k of every lane.
template <class T> ZUL_AVX2 __m256i twoRows(const T* lo, const T* hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

template <class T> ZUL_AVX2 void transpose4(const T* const* rows, __m256i out[4]) {
    const __m256i r0 = twoRows(rows[0], rows[4]), r1 = twoRows(rows[1], rows[5]);
    const __m256i r2 = twoRows(rows[2], rows[6]), r3 = twoRows(rows[3], rows[7]);
    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
    out[0] = _mm256_unpacklo_epi64(t0, t2);
    out[1] = _mm256_unpackhi_epi64(t0, t2);
    out[2] = _mm256_unpacklo_epi64(t1, t3);
    out[3] = _mm256_unpackhi_epi64(t1, t3);
}

// t within the 32-bit range (not a number is not).
ZUL_AVX2 __m256 inRange(__m256 t) {
    return _mm256_and_ps(_mm256_cmp_ps(t, _mm256_set1_ps(-2147483648.0f), _CMP_GE_OQ),
                         _mm256_cmp_ps(t, _mm256_set1_ps(2147483648.0f), _CMP_LT_OQ));
}

// t truncated and held within the channel's bytes of mn and mx, back at its
// place in the pixel.
ZUL_AVX2 __m256i fitChannel(__m256 t, __m256i mn, __m256i mx, int32_t shift) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m128i sh = _mm_cvtsi32_si128(shift);
    const __m256i lo = _mm256_and_si256(_mm256_srl_epi32(mn, sh), byte);
    const __m256i hi = _mm256_and_si256(_mm256_srl_epi32(mx, sh), byte);
    return _mm256_sll_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(t), lo), hi), sh);
}

// Eight samples whose taps are rows taps[0] .. taps[7] and whose weights
// are the table rows of phases (px, py), into out[0 .. 7]. Returns the
// lanes (a bit each) whose value the one-pixel form must give instead.
[[gnu::target("avx2")]] int32_t many8(const uint32_t (*taps)[16], const uint8_t* phx, const uint8_t* phy,
                                      uint32_t* out) {
    __m256i wxv[4], wyv[4];
    {
        const float* x[8];
        const float* y[8];
        for (int32_t l = 0; l < 8; ++l) {
            x[l] = bicubicWeightTable[phx[l]].data();
            y[l] = bicubicWeightTable[phy[l]].data();
        }
        transpose4(x, wxv);
        transpose4(y, wyv);
    }
    const __m256i byte = _mm256_set1_epi32(0xFF);
    __m256 A = _mm256_setzero_ps(), B = A, G = A, R = A;
    __m256i mn = _mm256_set1_epi32(-1), mx = _mm256_setzero_si256();
    for (int32_t j = 0; j < 4; ++j) {
        __m256i v[4];
        const uint32_t* rows[8];
        for (int32_t l = 0; l < 8; ++l) rows[l] = &taps[l][4 * j];
        transpose4(rows, v);
        const __m256 wyj = _mm256_castsi256_ps(wyv[j]);
        for (int32_t i = 0; i < 4; ++i) {
            // wy[j] * wx[i] * alpha, then the alpha-weighted channels.
            const __m256 wa = _mm256_mul_ps(_mm256_mul_ps(wyj, _mm256_castsi256_ps(wxv[i])),
                                            _mm256_cvtepi32_ps(_mm256_srli_epi32(v[i], 24)));
            A = _mm256_add_ps(A, wa);
            B = _mm256_add_ps(B, _mm256_mul_ps(wa, _mm256_cvtepi32_ps(_mm256_and_si256(v[i], byte))));
            G = _mm256_add_ps(
                G, _mm256_mul_ps(wa, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v[i], 8), byte))));
            R = _mm256_add_ps(R, _mm256_mul_ps(wa, _mm256_cvtepi32_ps(
                                                       _mm256_and_si256(_mm256_srli_epi32(v[i], 16), byte))));
            mn = _mm256_min_epu8(mn, v[i]);
            mx = _mm256_max_epu8(mx, v[i]);
        }
    }
    const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    const __m256 valid = _mm256_cmp_ps(A, zero, _CMP_GT_OQ);
    const __m256 tA = _mm256_add_ps(A, half);
    const __m256 tB = _mm256_add_ps(_mm256_div_ps(B, A), half);
    const __m256 tG = _mm256_add_ps(_mm256_div_ps(G, A), half);
    const __m256 tR = _mm256_add_ps(_mm256_div_ps(R, A), half);
    // Truncation in 32 bits agrees with the one-pixel form's 64-bit one
    // only inside the 32-bit range; a lane beyond it (a colour sum over an
    // alpha sum that nearly cancels) is worked by the one-pixel form.
    const __m256 ok =
        _mm256_and_ps(_mm256_and_ps(inRange(tA), inRange(tB)), _mm256_and_ps(inRange(tG), inRange(tR)));
    const int32_t outOfRange = _mm256_movemask_ps(_mm256_andnot_ps(ok, valid));
    __m256i res = _mm256_or_si256(_mm256_or_si256(fitChannel(tB, mn, mx, 0), fitChannel(tG, mn, mx, 8)),
                                  _mm256_or_si256(fitChannel(tR, mn, mx, 16), fitChannel(tA, mn, mx, 24)));
    res = _mm256_and_si256(res, _mm256_castps_si256(valid));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), res);
    return outOfRange;
}

// ---- sixteen samples side by side ----

#define ZUL_AVX512 [[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline

ZUL_AVX512 __m512i join16(__m256i lo, __m256i hi) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

ZUL_AVX512 __mmask16 inRange16(__m512 t) {
    return _mm512_cmp_ps_mask(t, _mm512_set1_ps(-2147483648.0f), _CMP_GE_OQ) &
           _mm512_cmp_ps_mask(t, _mm512_set1_ps(2147483648.0f), _CMP_LT_OQ);
}

ZUL_AVX512 __m512i fitChannel16(__m512 t, __m512i mn, __m512i mx, int32_t shift) {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m128i sh = _mm_cvtsi32_si128(shift);
    const __m512i lo = _mm512_and_si512(_mm512_srl_epi32(mn, sh), byte);
    const __m512i hi = _mm512_and_si512(_mm512_srl_epi32(mx, sh), byte);
    return _mm512_sll_epi32(_mm512_min_epi32(_mm512_max_epi32(_mm512_cvttps_epi32(t), lo), hi), sh);
}

// many8 over sixteen samples: the same operations in the same order in
// every lane, each half of the taps and weights turned as many8 turns them.
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] int32_t
many16(const uint32_t (*taps)[16], const uint8_t* phx, const uint8_t* phy, uint32_t* out) {
    __m512 wx[4], wy[4];
    {
        const float* x[16];
        const float* y[16];
        for (int32_t l = 0; l < 16; ++l) {
            x[l] = bicubicWeightTable[phx[l]].data();
            y[l] = bicubicWeightTable[phy[l]].data();
        }
        __m256i xl[4], xh[4], yl[4], yh[4];
        transpose4(x, xl);
        transpose4(x + 8, xh);
        transpose4(y, yl);
        transpose4(y + 8, yh);
        for (int32_t i = 0; i < 4; ++i) {
            wx[i] = _mm512_castsi512_ps(join16(xl[i], xh[i]));
            wy[i] = _mm512_castsi512_ps(join16(yl[i], yh[i]));
        }
    }
    const __m512i byte = _mm512_set1_epi32(0xFF);
    __m512 A = _mm512_setzero_ps(), B = A, G = A, R = A;
    __m512i mn = _mm512_set1_epi32(-1), mx = _mm512_setzero_si512();
    for (int32_t j = 0; j < 4; ++j) {
        const uint32_t* rows[16];
        for (int32_t l = 0; l < 16; ++l) rows[l] = &taps[l][4 * j];
        __m256i lo[4], hi[4];
        transpose4(rows, lo);
        transpose4(rows + 8, hi);
        for (int32_t i = 0; i < 4; ++i) {
            const __m512i v = join16(lo[i], hi[i]);
            // wy[j] * wx[i] * alpha, then the alpha-weighted channels.
            const __m512 wa =
                _mm512_mul_ps(_mm512_mul_ps(wy[j], wx[i]), _mm512_cvtepi32_ps(_mm512_srli_epi32(v, 24)));
            A = _mm512_add_ps(A, wa);
            B = _mm512_add_ps(B, _mm512_mul_ps(wa, _mm512_cvtepi32_ps(_mm512_and_si512(v, byte))));
            G = _mm512_add_ps(
                G, _mm512_mul_ps(wa, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(v, 8), byte))));
            R = _mm512_add_ps(
                R, _mm512_mul_ps(wa, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(v, 16), byte))));
            mn = _mm512_min_epu8(mn, v);
            mx = _mm512_max_epu8(mx, v);
        }
    }
    const __m512 half = _mm512_set1_ps(0.5f);
    const __mmask16 valid = _mm512_cmp_ps_mask(A, _mm512_setzero_ps(), _CMP_GT_OQ);
    const __m512 tA = _mm512_add_ps(A, half);
    const __m512 tB = _mm512_add_ps(_mm512_div_ps(B, A), half);
    const __m512 tG = _mm512_add_ps(_mm512_div_ps(G, A), half);
    const __m512 tR = _mm512_add_ps(_mm512_div_ps(R, A), half);
    // As in many8: a lane beyond the 32-bit range goes to the one-pixel form.
    const __mmask16 ok = inRange16(tA) & inRange16(tB) & inRange16(tG) & inRange16(tR);
    const __m512i res =
        _mm512_or_si512(_mm512_or_si512(fitChannel16(tB, mn, mx, 0), fitChannel16(tG, mn, mx, 8)),
                        _mm512_or_si512(fitChannel16(tR, mn, mx, 16), fitChannel16(tA, mn, mx, 24)));
    _mm512_storeu_si512(out, _mm512_maskz_mov_epi32(valid, res));
    return int32_t(valid & ~ok & 0xFFFF);
}

// Every tap is read first, then the sums are worked from the copies: the
// reads of many samples are under way at once instead of each batch's
// waiting for its own.
[[gnu::target("avx2")]] void manyAvx2(const SCubicRequest* req, int32_t n, uint32_t* out, bool wide) {
    struct SWork {
        std::vector<uint32_t> taps;
        std::vector<uint8_t> phx, phy;
    };
    thread_local SWork w;
    const size_t n8 = (size_t(n) + 7) & ~size_t(7);
    w.taps.resize(n8 * 16);
    w.phx.assign(n8, 0);
    w.phy.assign(n8, 0);
    auto* taps = reinterpret_cast<uint32_t(*)[16]>(w.taps.data());
    CTapFetch rd;
    for (int32_t i = 0; i < n; ++i) {
        const SCubicRequest& r = req[i];
        if (!r.img) {
            std::memset(taps[i], 0, sizeof taps[i]);
            continue;
        }
        rd.fetch(*r.img, cubicTapStart(r.px), cubicTapStart(r.py), taps[i]);
        w.phx[size_t(i)] = uint8_t(cubicPhase(r.px));
        w.phy[size_t(i)] = uint8_t(cubicPhase(r.py));
    }
    for (size_t i = size_t(n); i < n8; ++i) std::memset(taps[i], 0, sizeof taps[i]);
    alignas(32) uint32_t last[8];
    int32_t i = 0;
    for (; wide && i + 16 <= n; i += 16) {
        const int32_t redo = many16(taps + i, &w.phx[size_t(i)], &w.phy[size_t(i)], out + i);
        for (int32_t l = 0; l < 16; ++l)
            if (redo >> l & 1) {
                sBGRA s{};
                sampleCubicTC(s, *req[i + l].img, req[i + l].px, req[i + l].py);
                out[i + l] = s.all;
            }
    }
    for (; i < n; i += 8) {
        const bool whole = i + 8 <= n;
        uint32_t* to = whole ? out + i : last;
        const int32_t redo = many8(taps + i, &w.phx[size_t(i)], &w.phy[size_t(i)], to);
        if (!whole) std::copy(last, last + (n - i), out + i);
        for (int32_t l = 0; l < 8 && i + l < n; ++l)
            if (redo >> l & 1) {
                sBGRA s{};
                sampleCubicTC(s, *req[i + l].img, req[i + l].px, req[i + l].py);
                out[i + l] = s.all;
            }
    }
}

// (a (255 - w) + b w) / 255 per byte, by div255 (x * 32897 >> 23 is the
// high half of x * 32897 shifted by 7 for every x up to 65535).
[[gnu::target("avx2")]] inline uint32_t lerpAvx2(uint32_t a, uint32_t b, uint32_t w) {
    const __m128i va = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(int32_t(a)));
    const __m128i vb = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(int32_t(b)));
    const __m128i s = _mm_add_epi16(_mm_mullo_epi16(va, _mm_set1_epi16(int16_t(255 - w))),
                                    _mm_mullo_epi16(vb, _mm_set1_epi16(int16_t(w))));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(s, _mm_set1_epi16(int16_t(32897))), 7);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
}

uint32_t lerpPlain(uint32_t a, uint32_t b, uint32_t w) {
    sBGRA o, x{.all = a}, y{.all = b};
    lerpColor(o, x, y, 255 - w, w);
    return o.all;
}

// What a row keeps between its steps, per thread so that no row allocates:
// the samples of each level in its own list (the pixel's own level, the
// next coarser one across, the next one down, both), each list in the
// order of the pixels, so that the reads of one list walk one ripmap.
struct SRowWork {
    std::vector<SCubicRequest> req[4];
    std::vector<uint32_t> val[4];
    std::vector<uint8_t> blend; // per pixel: 1 across, 2 down, 4 not sampled
};

template <uint32_t (*Lerp)(uint32_t, uint32_t, uint32_t)>
[[gnu::always_inline]] inline void combineRow(const TTransformInfo* rec, const SRowWork& w, int32_t n,
                                              sBGRA* out) {
    const uint32_t* s[4] = {w.val[0].data(), w.val[1].data(), w.val[2].data(), w.val[3].data()};
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = w.blend[size_t(i)];
        if (b & 4) continue;
        const uint32_t wu = rec[i].tiURipmapInterpolate, wv = rec[i].tiVRipmapInterpolate;
        const uint32_t s00 = *s[0]++;
        switch (b) {
        case 0:
            out[i].all = s00;
            break;
        case 1:
            out[i].all = Lerp(s00, *s[1]++, wu);
            break;
        case 2:
            out[i].all = Lerp(s00, *s[2]++, wv);
            break;
        default: {
            const uint32_t top = Lerp(s00, *s[1]++, wu), bottom = Lerp(*s[2]++, *s[3]++, wu);
            out[i].all = Lerp(top, bottom, wv);
        }
        }
    }
}

[[gnu::target("avx2")]] void combineRowAvx2(const TTransformInfo* rec, const SRowWork& w, int32_t n,
                                            sBGRA* out) {
    combineRow<lerpAvx2>(rec, w, n, out);
}

void combineRowPlain(const TTransformInfo* rec, const SRowWork& w, int32_t n, sBGRA* out) {
    combineRow<lerpPlain>(rec, w, n, out);
}

} // namespace

void setTransformSimdAllowed(bool on) {
    simdAllowed.store(on, std::memory_order_relaxed);
}

bool transformSimdAllowed() {
    return simdAllowed.load(std::memory_order_relaxed);
}

bool transformAvx2() {
    return transformSimdLevel() >= eSimdLevel::Avx2;
}

eSimdLevel transformSimdLevel() {
    if (!transformSimdAllowed()) return eSimdLevel::Plain;
    const eSimdLevel has = hasAvx512() ? eSimdLevel::Avx512
                           : hasAvx2() ? eSimdLevel::Avx2
                                       : eSimdLevel::Plain;
    return eSimdLevel(std::min(int(has), simdLimit.load(std::memory_order_relaxed)));
}

eSimdLevel setTransformSimdLimit(eSimdLevel level) {
    return eSimdLevel(simdLimit.exchange(int(level), std::memory_order_relaxed));
}

eSimdLevel usableSimdLevel(eSimdLevel level) {
    if (level == eSimdLevel::Best) return transformSimdLevel();
    if (level == eSimdLevel::Avx512 && !hasAvx512()) level = eSimdLevel::Avx2;
    if (level == eSimdLevel::Avx2 && !hasAvx2()) level = eSimdLevel::Plain;
    return level;
}

namespace {

eSimdLevel levelOf(eCubicForm form) {
    switch (form) {
    case eCubicForm::Plain:
        return eSimdLevel::Plain;
    case eCubicForm::Avx2:
        return usableSimdLevel(eSimdLevel::Avx2);
    case eCubicForm::Avx512:
        return usableSimdLevel(eSimdLevel::Avx512);
    default:
        return transformSimdLevel();
    }
}

} // namespace

void sampleCubicTCMany(const SCubicRequest* req, int32_t n, uint32_t* out, eCubicForm form) {
    if (n <= 0) return;
    const eSimdLevel level = levelOf(form);
    if (level >= eSimdLevel::Avx2)
        manyAvx2(req, n, out, level == eSimdLevel::Avx512);
    else
        manyPlain(req, n, out);
}

bool anisotropicCubicRow(const TSelectTransform& t, const TTransformInfo* rec, const SSourceWindow& win,
                         int32_t n, sBGRA* out, eCubicForm form) {
    const int32_t xc = t.FXRipmapCount, yc = t.FYRipmapCount;
    if (xc <= 0 || yc <= 0) return false;
    if (n <= 0) return true;
    thread_local SRowWork work;
    for (auto& r : work.req) r.resize(size_t(n));
    for (auto& v : work.val) v.resize(size_t(n));
    work.blend.resize(size_t(n));
    const sFPos f0 = t.FFirstPoints[mtTopLeft];
    const uint32_t ox = uint32_t(int32_t(std::floor(f0.x)) * 64),
                   oy = uint32_t(int32_t(std::floor(f0.y)) * 64);
    SCubicRequest* q[4] = {work.req[0].data(), work.req[1].data(), work.req[2].data(), work.req[3].data()};
    // Every clamped level lies inside the grid; without one every sample
    // reads as nothing.
    const bool grid = t.FRipmapArray.size() >= size_t(xc) * size_t(yc);
    const std::unique_ptr<CBlockVMTC>* maps = t.FRipmapArray.data();
    auto add = [&](int32_t list, int32_t u, int32_t v, uint32_t dx, uint32_t dy) {
        const CBlockVMTC* img = grid ? maps[size_t(v) * size_t(xc) + size_t(u)].get() : nullptr;
        *q[list]++ = {img, int32_t(dx >> u), int32_t(dy >> v)};
    };
    for (int32_t i = 0; i < n; ++i) {
        const TTransformInfo& r = rec[i];
        const int64_t cx = int64_t(r.tiTransformCenter.x) + win.dx,
                      cy = int64_t(r.tiTransformCenter.y) + win.dy;
        if (r.tiTransformCenter.x == kNoSource || cx < win.x0 || cx >= win.x1 || cy < win.y0 ||
            cy >= win.y1) {
            work.blend[size_t(i)] = 4;
            continue;
        }
        const int32_t u = std::clamp<int32_t>(r.tiURipmapLevel, 0, xc - 1);
        const int32_t v = std::clamp<int32_t>(r.tiVRipmapLevel, 0, yc - 1);
        const bool blendU = r.tiURipmapLevel >= 0 && r.tiURipmapLevel < xc - 1 && r.tiURipmapInterpolate > 64;
        const bool blendV = r.tiVRipmapLevel >= 0 && r.tiVRipmapLevel < yc - 1 && r.tiVRipmapInterpolate > 64;
        work.blend[size_t(i)] = uint8_t(int32_t(blendU) | int32_t(blendV) << 1);
        // Shifted as unsigned: a centre left of the first rectangle lands
        // far outside every ripmap.
        const uint32_t dx = uint32_t(r.tiTransformCenter.x) - ox, dy = uint32_t(r.tiTransformCenter.y) - oy;
        add(0, u, v, dx, dy);
        if (blendU) add(1, u + 1, v, dx, dy);
        if (blendV) {
            add(2, u, v + 1, dx, dy);
            if (blendU) add(3, u + 1, v + 1, dx, dy);
        }
    }
    for (int32_t k = 0; k < 4; ++k)
        sampleCubicTCMany(work.req[k].data(), int32_t(q[k] - work.req[k].data()), work.val[k].data(), form);
    if (levelOf(form) >= eSimdLevel::Avx2)
        combineRowAvx2(rec, work, n, out);
    else
        combineRowPlain(rec, work, n, out);
    return true;
}

} // namespace xform
