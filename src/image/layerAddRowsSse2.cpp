#include "image/layerAddRowsSse2.h"

#include <emmintrin.h>

namespace {

// floor(p / 255) of 16-bit lanes p <= 255 * 255, the div255 of the kernels:
// the high half of the product with 32897, shifted by 7 more.
inline __m128i div255x16(__m128i p) {
    return _mm_srli_epi16(_mm_mulhi_epu16(p, _mm_set1_epi16(int16_t(32897))), 7);
}

// Each pixel's strength in both of its 16-bit words: at full opacity the
// source alpha, else div255(source alpha * opacity). odd holds the words
// (green, alpha) of each source pixel.
template <bool kFull> inline __m128i strengthWords(__m128i odd, __m128i opacity) {
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(odd, 0xF5), 0xF5);
    if constexpr (kFull) return sa;
    return div255x16(_mm_mullo_epi16(sa, opacity));
}

// Per channel min(255, d + div255(s * a)), the destination alpha kept. The
// even bytes of s (blue, red) and the odd ones (green, alpha) as 16-bit
// words, each scaled by the strength a2 in both words; the scaled alpha is
// dropped so that the saturating add leaves the destination alpha as it
// was.
inline __m128i addScaled(__m128i d, __m128i s, __m128i odd, __m128i a2) {
    const __m128i even = _mm_mullo_epi16(_mm_and_si128(s, _mm_set1_epi16(0xFF)), a2);
    const __m128i green = _mm_and_si128(_mm_mullo_epi16(odd, a2), _mm_set1_epi32(0xFFFF));
    return _mm_adds_epu8(d, _mm_or_si128(div255x16(even), _mm_slli_epi16(div255x16(green), 8)));
}

inline bool allSet(__m128i v) {
    return _mm_movemask_epi8(v) == 0xFFFF;
}

// Eight pixels a step, told apart from their alpha bytes: none visible
// (left alone), at full opacity all opaque (the plain saturating add of the
// colours), or anything else.
template <bool kFull> int32_t addBlendGroups(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    const __m128i op = _mm_set1_epi16(int16_t(opacity));
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
        const __m128i odd0 = _mm_srli_epi16(s0, 8), odd1 = _mm_srli_epi16(s1, 8);
        __m128i a0, a1;
        if constexpr (kFull) {
            if (allSet(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(s0, s1), alpha), zero))) continue;
            if (allSet(_mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(s0, s1), alpha), alpha))) {
                _mm_storeu_si128(dp, _mm_adds_epu8(_mm_loadu_si128(dp), _mm_andnot_si128(alpha, s0)));
                _mm_storeu_si128(dp + 1, _mm_adds_epu8(_mm_loadu_si128(dp + 1), _mm_andnot_si128(alpha, s1)));
                continue;
            }
            a0 = strengthWords<true>(odd0, op);
            a1 = strengthWords<true>(odd1, op);
        } else {
            a0 = strengthWords<false>(odd0, op);
            a1 = strengthWords<false>(odd1, op);
            if (allSet(_mm_cmpeq_epi16(_mm_or_si128(a0, a1), zero))) continue;
        }
        _mm_storeu_si128(dp, addScaled(_mm_loadu_si128(dp), s0, odd0, a0));
        _mm_storeu_si128(dp + 1, addScaled(_mm_loadu_si128(dp + 1), s1, odd1, a1));
    }
    return whole;
}

} // namespace

int32_t addBlendRowSse2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    opacity &= 255u;
    // At opacity 0 no source reaches a pixel.
    if (opacity == 0) return count & ~7;
    return opacity == 255 ? addBlendGroups<true>(dst, src, count, opacity)
                          : addBlendGroups<false>(dst, src, count, opacity);
}
