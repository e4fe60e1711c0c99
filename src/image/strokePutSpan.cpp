// The span forms of the stroke puts (strokePut.h). The plain puts blend eight
// pixels at once with AVX2 where the processor has it, four with SSE2 and fall back to their per-pixel bodies
// where a group does not fit the fast case; every other put runs per pixel.
#include <immintrin.h>
// GCC 12 sees the deliberately undefined source of the AVX-512 masked
// intrinsics inside its own headers as maybe uninitialised once inlined
// here; every lane it warns about is masked off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <atomic>
#include <cstring>
#include <vector>

#include "image/strokePut.h"

namespace {

// pixelPutAlpha on four pixels at their own opacities. (255 - a) * d + a * s
// never exceeds 255 * 255, so it is exact in 16-bit lanes, and
// (t * 32897) >> 23 is the high half of the 16-bit product shifted by 7
// more: the scalar formula to the bit. An opacity of 0 gives the pixel back
// unchanged and 255 gives the colour, as the scalar put does; the alpha
// byte is always the destination's.
inline __m128i blendFour(__m128i d, __m128i s16, const uint8_t* alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_set1_epi16(static_cast<short>(32897));
    const __m128i c255 = _mm_set1_epi16(255);
    int32_t packed;
    std::memcpy(&packed, alpha, 4);
    const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero); // a0 a1 a2 a3
    const __m128i a2 = _mm_unpacklo_epi16(a16, a16);                        // a0 a0 a1 a1 ..
    const __m128i wsLo = _mm_unpacklo_epi32(a2, a2);                        // a0 x4, a1 x4
    const __m128i wsHi = _mm_unpackhi_epi32(a2, a2);                        // a2 x4, a3 x4
    const __m128i dLo = _mm_unpacklo_epi8(d, zero);
    const __m128i dHi = _mm_unpackhi_epi8(d, zero);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(c255, wsLo)), _mm_mullo_epi16(s16, wsLo));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(c255, wsHi)), _mm_mullo_epi16(s16, wsHi));
    lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, k), 7);
    hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, k), 7);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i r = _mm_packus_epi16(lo, hi);
    return _mm_or_si128(_mm_andnot_si128(alphaBytes, r), _mm_and_si128(alphaBytes, d));
}

// putPixelAlphaOver on one pixel, its division looked up: a pixel that is
// neither opaque nor untouched costs a division otherwise, which is most of
// a span over a layer of soft edges. q[an * 256 + a] = a * 255 / an, a <= an.
const uint8_t* overQuotients() {
    static const std::vector<uint8_t> q = [] {
        std::vector<uint8_t> t(size_t(256) * 256, 0);
        for (uint32_t an = 1; an < 256; ++an)
            for (uint32_t a = 0; a <= an; ++a) t[size_t(an) * 256 + a] = uint8_t(a * 255u / an);
        return t;
    }();
    return q.data();
}

inline void overPixel(sBGRA* dst, uint32_t col, uint32_t a, const uint8_t* q) {
    a &= 255u;
    if (a == 0) return;
    if (a == 255) {
        dst->all = col | 0xFF000000u;
        return;
    }
    const uint32_t ad = dst->A;
    if (ad == 255) {
        pixelPutAlphaInline(dst, col, a);
        return;
    }
    const uint32_t an = ad + MulTable[a * 256u + (255u - ad)];
    dst->A = static_cast<uint8_t>(an);
    pixelPutAlphaInline(dst, col, q[an * 256u + a]);
}

// The colour in 16-bit lanes twice over, for blendFour.
inline __m128i colourLanes(uint32_t col) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(col)), _mm_setzero_si128());
}

// ---- eight pixels at once, on processors with AVX2 ----

#define ZUL_AVX2 __attribute__((target("avx2")))

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// blendFour on eight pixels: the same 16-bit arithmetic lane by lane.
ZUL_AVX2 __attribute__((always_inline)) inline __m256i blendEight(__m256i d, __m256i s16,
                                                                  const uint8_t* alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k = _mm256_set1_epi16(static_cast<short>(32897));
    const __m256i c255 = _mm256_set1_epi16(255);
    // Each pixel's opacity in the four bytes of its pixel, then in the
    // 16-bit lanes its channels unpack to.
    const __m256i a32 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha)));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4,
                                            4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i aRep = _mm256_shuffle_epi8(a32, spread);
    const __m256i wsLo = _mm256_unpacklo_epi8(aRep, zero);
    const __m256i wsHi = _mm256_unpackhi_epi8(aRep, zero);
    const __m256i dLo = _mm256_unpacklo_epi8(d, zero);
    const __m256i dHi = _mm256_unpackhi_epi8(d, zero);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(c255, wsLo)),
                                  _mm256_mullo_epi16(s16, wsLo));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(c255, wsHi)),
                                  _mm256_mullo_epi16(s16, wsHi));
    lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, k), 7);
    hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, k), 7);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i r = _mm256_packus_epi16(lo, hi);
    return _mm256_or_si256(_mm256_andnot_si256(alphaBytes, r), _mm256_and_si256(alphaBytes, d));
}

// The opacities of the last r < 8 pixels of a span of n, in the low bytes;
// the bytes above are 0. From a row of eight or more this is one load that
// ends at the span's end.
inline uint64_t tailOpacities(const uint8_t* alpha, int32_t n, int32_t r) {
    uint64_t bytes = 0;
    if (n >= 8) {
        std::memcpy(&bytes, alpha + n - 8, 8);
        return bytes >> (8 * (8 - r));
    }
    for (int32_t i = r - 1; i >= 0; --i) bytes = (bytes << 8) | alpha[n - r + i];
    return bytes;
}

// The two plain spans in groups of eight, the last group (fewer than eight
// pixels) read and written through a lane mask; the pixels past the span
// are never touched. With opaqueOnly, a group that is not all opaque goes
// through the source-over put pixel by pixel.
ZUL_AVX2 void blendEights(sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n, bool opaqueOnly) {
    const __m256i s16 =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(col)), _mm256_setzero_si256());
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(dst + k);
        const __m256i d = _mm256_loadu_si256(p);
        if (opaqueOnly) {
            const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(d, alphaBytes), alphaBytes);
            if (_mm256_movemask_epi8(opaque) != -1) {
                for (int32_t i = k; i < k + 8; ++i) overPixel(dst + i, col, alpha[i], overQuotients());
                continue;
            }
        }
        _mm256_storeu_si256(p, blendEight(d, s16, alpha + k));
    }
    const int32_t r = n - k;
    if (r <= 0) return;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(r), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* p = reinterpret_cast<int*>(dst + k);
    const __m256i d = _mm256_maskload_epi32(p, lanes);
    if (opaqueOnly) {
        // Lanes past the span count as opaque.
        const __m256i opaque = _mm256_cmpeq_epi32(
            _mm256_and_si256(_mm256_or_si256(d, _mm256_andnot_si256(lanes, alphaBytes)), alphaBytes),
            alphaBytes);
        if (_mm256_movemask_epi8(opaque) != -1) {
            for (int32_t i = k; i < n; ++i) overPixel(dst + i, col, alpha[i], overQuotients());
            return;
        }
    }
    const uint64_t bytes = tailOpacities(alpha, n, r);
    uint8_t padded[8];
    std::memcpy(padded, &bytes, 8);
    _mm256_maskstore_epi32(p, lanes, blendEight(d, s16, padded));
}

// ---- the same on processors with AVX-512 (BW and VL) ----

#define ZUL_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

std::atomic<bool> gMaskLanes{true};

bool maskLanes() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0 &&
                            __builtin_cpu_supports("avx512bw") != 0 &&
                            __builtin_cpu_supports("avx512vl") != 0;
    return has && gMaskLanes.load(std::memory_order_relaxed);
}

// blendEight with the 32 channels of eight pixels in one register of 16-bit
// lanes: the same products, sums and shifts lane by lane. The results are
// bytes, which the narrowing keeps as the saturating pack does.
ZUL_AVX512 __attribute__((always_inline)) inline __m256i blendEightZ(__m256i d, __m512i s16, __m128i alpha) {
    const __m512i spread = _mm512_set_epi16(7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2,
                                            2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    const __m512i ws = _mm512_permutexvar_epi16(spread, _mm512_castsi128_si512(_mm_cvtepu8_epi16(alpha)));
    const __m512i d16 = _mm512_cvtepu8_epi16(d);
    __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(d16, _mm512_sub_epi16(_mm512_set1_epi16(255), ws)),
                                 _mm512_mullo_epi16(s16, ws));
    t = _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<short>(32897))), 7);
    // The alpha bytes stay the destination's.
    return _mm256_mask_blend_epi8(0x88888888u, _mm512_cvtepi16_epi8(t), d);
}

// overPixel on eight pixels at once, whatever their alphas: the new alpha
// an = ad + a (255 - ad) / 255 (floored, as MulTable holds it), then the
// colour blended at a * 255 / an (floored, as the quotient table holds it).
// a * 255 is at most 65025 and an at most 255, so the float quotient, off by
// less than 255 / 2^24 from the true one, truncates to the same integer,
// and to 0 where a and an are 0. At a = 0, ad = 255 and a = 255 the same
// rules give what overPixel's shortcuts give.
ZUL_AVX512 __attribute__((always_inline)) inline __m256i overEightZ(__m256i d, __m512i s16, __m128i alpha) {
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i a16 = _mm_cvtepu8_epi16(alpha);
    const __m128i ad16 = _mm256_cvtepi32_epi16(_mm256_srli_epi32(d, 24));
    const __m128i m = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(a16, _mm_sub_epi16(c255, ad16)),
                                                     _mm_set1_epi16(static_cast<short>(32897))),
                                     7);
    const __m256i an = _mm256_cvtepu16_epi32(_mm_add_epi16(ad16, m));
    const __m256 num = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_mullo_epi16(a16, c255)));
    const __m256 den = _mm256_cvtepi32_ps(_mm256_max_epi32(an, _mm256_set1_epi32(1)));
    const __m128i w16 = _mm256_cvtepi32_epi16(_mm256_cvttps_epi32(_mm256_div_ps(num, den)));
    const __m512i spread = _mm512_set_epi16(7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2,
                                            2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    const __m512i ws = _mm512_permutexvar_epi16(spread, _mm512_castsi128_si512(w16));
    const __m512i d16 = _mm512_cvtepu8_epi16(d);
    __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(d16, _mm512_sub_epi16(_mm512_set1_epi16(255), ws)),
                                 _mm512_mullo_epi16(s16, ws));
    t = _mm512_srli_epi16(_mm512_mulhi_epu16(t, _mm512_set1_epi16(static_cast<short>(32897))), 7);
    return _mm256_mask_blend_epi8(0x88888888u, _mm512_cvtepi16_epi8(t), _mm256_slli_epi32(an, 24));
}

// blendEights with the last group read and written through a mask; groups
// that are not all opaque take overEightZ.
ZUL_AVX512 void blendEightsZ(sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n, bool opaqueOnly) {
    const __m512i s16 = _mm512_cvtepu8_epi16(_mm256_set1_epi32(static_cast<int>(col)));
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (int32_t k = 0; k < n; k += 8) {
        const __mmask8 lanes = n - k >= 8 ? __mmask8(0xFF) : __mmask8((1u << (n - k)) - 1u);
        int* p = reinterpret_cast<int*>(dst + k);
        const __m256i d = _mm256_maskz_loadu_epi32(lanes, p);
        // Lanes past the span count as opaque.
        if (opaqueOnly && __mmask8(_mm256_cmpeq_epi32_mask(_mm256_and_si256(d, alphaBytes), alphaBytes) |
                                   __mmask8(~lanes)) != 0xFF) {
            _mm256_mask_storeu_epi32(p, lanes, overEightZ(d, s16, _mm_maskz_loadu_epi8(lanes, alpha + k)));
            continue;
        }
        const __m128i a = _mm_maskz_loadu_epi8(lanes, alpha + k);
        _mm256_mask_storeu_epi32(p, lanes, blendEightZ(d, s16, a));
    }
}

// maxPutByteSpan thirty-two bytes at a time, the last group through a
// mask: the same product and shifts in 16-bit lanes. A large brush's dab
// puts whole rows of hundreds of bytes.
ZUL_AVX512 void maxPutBytesZ(uint8_t* dst, uint32_t value, const uint8_t* alpha, int32_t n) {
    const __m512i v16 = _mm512_set1_epi16(static_cast<short>(value & 255u));
    const __m512i k = _mm512_set1_epi16(static_cast<short>(32897));
    for (int32_t i = 0; i < n; i += 32) {
        const __mmask32 lanes = n - i >= 32 ? __mmask32(0xFFFFFFFFu) : __mmask32((1u << (n - i)) - 1u);
        const __m512i a16 = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(lanes, alpha + i));
        const __m256i v =
            _mm512_cvtepi16_epi8(_mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(a16, v16), k), 7));
        const __m256i d = _mm256_maskz_loadu_epi8(lanes, dst + i);
        _mm256_mask_storeu_epi8(dst + i, lanes, _mm256_max_epu8(d, v));
    }
}

} // namespace

bool setStrokeSpanMaskLanes(bool on) {
    return gMaskLanes.exchange(on);
}

void pixelPutAlphaSpan(sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n) {
    if (maskLanes()) return blendEightsZ(dst, col, alpha, n, false);
    if (hasAvx2()) return blendEights(dst, col, alpha, n, false);
    const __m128i s16 = colourLanes(col);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + k);
        _mm_storeu_si128(p, blendFour(_mm_loadu_si128(p), s16, alpha + k));
    }
    for (; k < n; ++k) pixelPutAlphaInline(dst + k, col, alpha[k]);
}

void putPixelAlphaOverSpan(sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n) {
    // Onto an opaque pixel the put is pixelPutAlpha (at 255 as well: the
    // colour with alpha 255 either way), so a group of four opaque pixels
    // takes the blend of four.
    if (maskLanes()) return blendEightsZ(dst, col, alpha, n, true);
    if (hasAvx2()) return blendEights(dst, col, alpha, n, true);
    const __m128i s16 = colourLanes(col);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + k);
        const __m128i d = _mm_loadu_si128(p);
        const __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(d, alphaBytes), alphaBytes);
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            _mm_storeu_si128(p, blendFour(d, s16, alpha + k));
            continue;
        }
        for (int32_t i = k; i < k + 4; ++i) overPixel(dst + i, col, alpha[i], overQuotients());
    }
    for (; k < n; ++k) overPixel(dst + k, col, alpha[k], overQuotients());
}

void maxPutByteSpan(uint8_t* dst, uint32_t value, const uint8_t* alpha, int32_t n) {
    // MulTable holds floor(a v / 255); a v never exceeds 255 * 255, where
    // (t * 32897) >> 23 is that floor: the high half of the 16-bit product
    // shifted by 7 more.
    if (maskLanes()) return maxPutBytesZ(dst, value, alpha, n);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v16 = _mm_set1_epi16(static_cast<short>(value & 255u));
    const __m128i k = _mm_set1_epi16(static_cast<short>(32897));
    auto scale = [&](__m128i a16) {
        return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(a16, v16), k), 7);
    };
    // The maximum put is idempotent: putting a pixel's value a second time
    // changes nothing, so the last group of a row of eight or more may
    // overlap the one before and end at the row's end.
    auto sixteen = [&](int32_t i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        const __m128i v =
            _mm_packus_epi16(scale(_mm_unpacklo_epi8(a, zero)), scale(_mm_unpackhi_epi8(a, zero)));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(d, _mm_max_epu8(_mm_loadu_si128(d), v));
    };
    auto eight = [&](int32_t i) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + i));
        const __m128i v = scale(_mm_unpacklo_epi8(a, zero));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storel_epi64(d, _mm_max_epu8(_mm_loadl_epi64(d), _mm_packus_epi16(v, v)));
    };
    if (n >= 16) {
        int32_t i = 0;
        for (; i + 16 <= n; i += 16) sixteen(i);
        if (i < n) sixteen(n - 16);
        return;
    }
    if (n >= 8) {
        eight(0);
        eight(n - 8);
        return;
    }
    const uint8_t* column = MulTable + (value & 255u);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = column[uint32_t(alpha[i]) * 256u];
        if (v > dst[i]) dst[i] = v;
    }
}

void innerPut32Span(fptrPixelPut4core put, sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n) {
    if (put == putPixelAlphaOver) return putPixelAlphaOverSpan(dst, col, alpha, n);
    if (put == pixelPutAlpha) return pixelPutAlphaSpan(dst, col, alpha, n);
    for (int32_t k = 0; k < n; ++k)
        if (alpha[k] != 0) put(dst + k, col, alpha[k]);
}

void innerPut8Span(fptrPixelPut1core put, uint8_t* dst, uint32_t value, const uint8_t* alpha, int32_t n) {
    if (put == maxPutByte) return maxPutByteSpan(dst, value, alpha, n);
    for (int32_t k = 0; k < n; ++k)
        if (alpha[k] != 0) put(dst + k, value, alpha[k]);
}

void setPixelEx4Span(fptrSetPixelEx4 slot, sBGRA* dst, int32_t x, int32_t y, uint32_t col,
                     const uint8_t* alpha, int32_t n) {
    if (slot == setPixelEx4Thunk) return innerPut32Span(strokePutSlots().innerPut32, dst, col, alpha, n);
    for (int32_t k = 0; k < n; ++k)
        if (alpha[k] != 0) slot(dst + k, x + k, y, col, alpha[k]);
}

void setPixelEx1Span(fptrSetPixelEx1 slot, uint8_t* dst, int32_t x, int32_t y, uint32_t col,
                     const uint8_t* alpha, int32_t n) {
    if (slot == setPixelEx1Thunk) return innerPut8Span(strokePutSlots().innerPut8, dst, col, alpha, n);
    for (int32_t k = 0; k < n; ++k)
        if (alpha[k] != 0) slot(dst + k, x + k, y, col, alpha[k]);
}
