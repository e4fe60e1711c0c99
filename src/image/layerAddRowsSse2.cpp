#include "image/layerAddRowsSse2.h"

#include <emmintrin.h>

#include "image/exactQuotient.h"

namespace {

// floor(p / 255) of 16-bit lanes p <= 255 * 255, the div255 of the kernels:
// the high half of the product with 32897, shifted by 7 more.
inline __m128i div255x16(__m128i p) {
    return _mm_srli_epi16(_mm_mulhi_epu16(p, _mm_set1_epi16(int16_t(32897))), 7);
}

// Each pixel's strength in both of its 16-bit words: at full opacity the
// source alpha, else div255(source alpha * opacity) with opacity as
// opacityWords gives it. odd holds the words (green, alpha) of each source
// pixel.
template <bool kFull> inline __m128i strengthWords(__m128i odd, __m128i opacity) {
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(odd, 0xF5), 0xF5);
    if constexpr (kFull) return sa;
    return _mm_mulhi_epu16(sa, opacity);
}

// For opacities o below 255, div255(c * o) of every byte c is the high half
// of c * (257 * o + 1), one multiply (the tests run every pair): the words
// of opacity that strengthWords takes below full opacity.
inline __m128i opacityWords(uint32_t opacity) {
    return _mm_set1_epi16(int16_t(uint16_t(257u * opacity + 1u)));
}

// Per channel min(255, d + div255(s * a)), the destination alpha kept. The
// even bytes of s (blue, red) and the odd ones (green, alpha) as 16-bit
// words, each scaled by the strength a2 in both words; the scaled alpha is
// dropped so that the saturating add leaves the destination alpha as it
// was.
inline __m128i scaledColours(__m128i s, __m128i odd, __m128i a2) {
    const __m128i even = _mm_mullo_epi16(_mm_and_si128(s, _mm_set1_epi16(0xFF)), a2);
    const __m128i green = _mm_and_si128(_mm_mullo_epi16(odd, a2), _mm_set1_epi32(0xFFFF));
    return _mm_or_si128(div255x16(even), _mm_slli_epi16(div255x16(green), 8));
}
inline __m128i addScaled(__m128i d, __m128i s, __m128i odd, __m128i a2) {
    return _mm_adds_epu8(d, scaledColours(s, odd, a2));
}

inline bool allSet(__m128i v) {
    return _mm_movemask_epi8(v) == 0xFFFF;
}

// Eight pixels a step, told apart from their alpha bytes: none visible
// (left alone), at full opacity all opaque (the plain saturating add of the
// colours), or anything else.
template <bool kFull> int32_t addBlendGroups(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    const __m128i op = opacityWords(kFull ? 0 : opacity);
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

// ---- onto a destination with alpha ----
//
// Per channel min(255, floor((d * ad + s * a) / an)), alpha
// an = ad + a - div255(ad * a); where a = 0 the pixel stays as it was. Each
// channel's two products and their sum are one multiply-add of its (d, s)
// words by the alpha words (ad, a), four pixels at a time, and the quotient
// is the exact one of the AVX2 row: one division a pixel, a multiply a
// channel.
// a2 holds each pixel's strength in both of its words.
inline __m128i mixAny(__m128i d, __m128i s, __m128i a2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowWord = _mm_set1_epi32(0xFFFF), lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i ad = _mm_srli_epi32(d, 24), a = _mm_and_si128(a2, lowWord);
    const __m128i an = _mm_sub_epi32(_mm_add_epi32(ad, a), div255x16(_mm_mullo_epi16(ad, a)));
    // an is 0 only where both alphas are. There the weights (1, 0) over the
    // divisor 1 give the destination back; where only a is 0 the weights
    // (ad, 0) do (d * ad / ad), with alpha an = ad.
    const __m128i den = _mm_sub_epi32(an, _mm_cmpeq_epi32(an, zero));
    __m128i w = _mm_or_si128(ad, _mm_andnot_si128(lowWord, a2));
    w = _mm_sub_epi32(w, _mm_cmpeq_epi32(w, zero));
    const __m128 r = _mm_div_ps(_mm_set1_ps(exactq::kOneUp), _mm_cvtepi32_ps(den));
    // The (d, s) words of each channel: blue and red from the even bytes,
    // green from the odd ones.
    const __m128i dE = _mm_and_si128(d, lowBytes), sE = _mm_and_si128(s, lowBytes);
    const __m128i pb = _mm_or_si128(_mm_and_si128(dE, lowWord), _mm_slli_epi32(sE, 16));
    const __m128i pr = _mm_or_si128(_mm_srli_epi32(dE, 16), _mm_andnot_si128(lowWord, sE));
    const __m128i pg =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(d, 8), lowWord), _mm_slli_epi32(_mm_srli_epi16(s, 8), 16));
    auto quotient = [&](__m128i pair) {
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pair, w)), r));
    };
    // The quotients are at most 510, so the signed packs keep them; the
    // unsigned one clamps them to 255 on the way to bytes (blue, red, green,
    // alpha, four of each), which two interleaves turn back into pixels.
    const __m128i x =
        _mm_packus_epi16(_mm_packs_epi32(quotient(pb), quotient(pr)), _mm_packs_epi32(quotient(pg), an));
    const __m128i y = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
    return _mm_unpacklo_epi16(y, _mm_srli_si128(y, 8));
}

// Onto pixels of alpha 0: an = a and the quotient is s * a / a = s, so the
// source's colour with its strength as alpha where that is above 0. a2 holds
// the strength in both words of each pixel.
inline __m128i ontoEmpty(__m128i d, __m128i s, __m128i a2) {
    const __m128i out = _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(a2, 24));
    const __m128i none = _mm_cmpeq_epi32(a2, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, out));
}

// Eight pixels a step, told apart from their alpha bytes and run in one
// straight form: no source strength (left alone); at full opacity both sides
// opaque (the plain saturating add), or opaque sources (an = 255, the
// destination scaled by its alpha added to the source); onto opaque pixels
// (an = 255, the add onto an opaque destination); onto pixels of alpha 0
// (the source's colour); anything else the arithmetic. Which form a group
// takes changes nothing in its bytes.
template <bool kFull> int32_t addMixGroups(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    const __m128i op = opacityWords(kFull ? 0 : opacity);
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
        const __m128i odd0 = _mm_srli_epi16(s0, 8), odd1 = _mm_srli_epi16(s1, 8);
        const __m128i a0 = strengthWords<kFull>(odd0, op), a1 = strengthWords<kFull>(odd1, op);
        if (allSet(_mm_cmpeq_epi16(_mm_or_si128(a0, a1), zero))) continue;
        const __m128i d0 = _mm_loadu_si128(dp), d1 = _mm_loadu_si128(dp + 1);
        const __m128i allD = _mm_and_si128(_mm_and_si128(d0, d1), alpha);
        const bool opaqueD = allSet(_mm_cmpeq_epi32(allD, alpha));
        if constexpr (kFull) {
            if (allSet(_mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(s0, s1), alpha), alpha))) {
                if (opaqueD) {
                    _mm_storeu_si128(dp, _mm_adds_epu8(d0, s0));
                    _mm_storeu_si128(dp + 1, _mm_adds_epu8(d1, s1));
                } else {
                    const __m128i e0 = _mm_srli_epi16(d0, 8), e1 = _mm_srli_epi16(d1, 8);
                    _mm_storeu_si128(dp, addScaled(s0, d0, e0, strengthWords<true>(e0, op)));
                    _mm_storeu_si128(dp + 1, addScaled(s1, d1, e1, strengthWords<true>(e1, op)));
                }
                continue;
            }
        }
        if (opaqueD) {
            _mm_storeu_si128(dp, addScaled(d0, s0, odd0, a0));
            _mm_storeu_si128(dp + 1, addScaled(d1, s1, odd1, a1));
            continue;
        }
        if (allSet(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(d0, d1), alpha), zero))) {
            _mm_storeu_si128(dp, ontoEmpty(d0, s0, a0));
            _mm_storeu_si128(dp + 1, ontoEmpty(d1, s1, a1));
            continue;
        }
        _mm_storeu_si128(dp, mixAny(d0, s0, a0));
        _mm_storeu_si128(dp + 1, mixAny(d1, s1, a1));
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

int32_t addMixRowSse2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    opacity &= 255u;
    if (opacity == 0) return count & ~7;
    return opacity == 255 ? addMixGroups<true>(dst, src, count, opacity)
                          : addMixGroups<false>(dst, src, count, opacity);
}
