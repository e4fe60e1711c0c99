#include "image/layerAddRowsAvx2.h"

#include <immintrin.h>

#include "image/exactQuotient.h"

namespace {

#define ZUL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// floor(p / 255) of 16-bit lanes p <= 255 * 255, the div255 of the kernels
// ((p * 32897) >> 23 gives the same for every such p): the high half of
// (p + 1) * 257.
ZUL_AVX2 __m256i div255Words(__m256i p) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(p, _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
}

// The effective alpha of eight source pixels, div255(source alpha * opacity)
// in each 32-bit lane; at full opacity the source alpha itself. Below it
// opacity holds the multiplier of opacityMultiplier.
template <bool kFull> ZUL_AVX2 __m256i strengthOf(__m256i s, __m256i opacity) {
    const __m256i sa = _mm256_srli_epi32(s, 24);
    if constexpr (kFull) return sa;
    // The high halves stay 0.
    return _mm256_mulhi_epu16(sa, opacity);
}

// For opacities o below 255, div255(c * o) of every byte c is the high half
// of c * (257 * o + 1), one multiply (the tests run every pair): the
// multiplier the rows below full opacity scale source alphas by.
inline uint32_t opacityMultiplier(uint32_t opacity) {
    return 257u * opacity + 1u;
}

// div255 of 16-bit lanes holding at most 255 * 255: the high half of the
// product with 32897, shifted by 7 more.
ZUL_AVX2 __m256i div255x16(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(32897))), 7);
}

// ---- onto an opaque destination ----
//
// Per channel min(255, d + div255(s * a)), the destination alpha kept. The
// strength is spread over the three colour words of its pixel and the alpha
// word gets 0, so the scaled source has alpha 0 and the saturating add
// leaves the destination alpha as it was.
template <bool kHigh> ZUL_AVX2 __m256i colourLanes(__m256i a) {
    constexpr char z = char(0x80), p = kHigh ? 8 : 0, q = kHigh ? 12 : 4;
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(p, z, p, z, p, z, z, z, q, z, q, z, q, z, z, z, p, z, p, z,
                                                   p, z, z, z, q, z, q, z, q, z, z, z));
}

ZUL_AVX2 __m256i addScaled(__m256i d, __m256i s, __m256i a) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), colourLanes<false>(a)));
    const __m256i hi = div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), colourLanes<true>(a)));
    return _mm256_adds_epu8(d, _mm256_packus_epi16(lo, hi));
}

template <bool kFull>
[[gnu::target("avx2")]] int32_t addBlendGroups(sBGRA* dst, const sBGRA* src, int32_t count,
                                               uint32_t opacity) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i op = _mm256_set1_epi32(int(kFull ? opacity : opacityMultiplier(opacity)));
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if constexpr (kFull) {
            // At full opacity the alpha bytes alone tell an opaque group (the
            // plain saturating add of the colours) and an invisible one.
            if (_mm256_testz_si256(s, alpha)) continue;
            const __m256i d = _mm256_loadu_si256(dp);
            if (_mm256_testc_si256(s, alpha))
                _mm256_storeu_si256(dp, _mm256_adds_epu8(d, _mm256_andnot_si256(alpha, s)));
            else
                _mm256_storeu_si256(dp, addScaled(d, s, _mm256_srli_epi32(s, 24)));
        } else {
            const __m256i a = strengthOf<false>(s, op);
            if (_mm256_testz_si256(a, a)) continue;
            _mm256_storeu_si256(dp, addScaled(_mm256_loadu_si256(dp), s, a));
        }
    }
    return whole;
}

// ---- onto a destination with alpha ----
//
// Per channel min(255, floor((d * ad + s * a) / an)), alpha
// an = ad + a - div255(ad * a); where a = 0 the pixel stays as it was. The
// two products and their sum are one multiply-add of 16-bit (d, s) pairs by
// (ad, a), a channel of eight pixels at a time, and the quotient is exactq's.

// The two 16-bit halves of each 32-bit lane swapped.
ZUL_AVX2 __m256i swapHalves(__m256i v) {
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3,
                                                   0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
}

// The mix of eight pixels: both products of a channel and their sum are one
// multiply-add of its (d, s) words by the alpha words (ad, a), and the
// quotient is exactq's. The division is the long pole of a group, so the
// rows start a group's division (mixBegin) before they form the channels of
// the group ahead of it (mixEnd).
struct SMix {
    __m256i an, a;
    __m256 r;
};
template <bool kFull> ZUL_AVX2 SMix mixBegin(__m256i d, __m256i s, __m256i opacity) {
    const __m256i ad = _mm256_srli_epi32(d, 24), a = strengthOf<kFull>(s, opacity);
    SMix m;
    // The strength is kept for the weights, which below full opacity would
    // form it again.
    m.a = a;
    m.an = _mm256_sub_epi32(_mm256_add_epi32(ad, a), div255Words(_mm256_mullo_epi16(ad, a)));
    // an is 0 only where both alphas are, pixels mixEnd gives back.
    m.r = exactq::reciprocal8(_mm256_max_epu32(m.an, _mm256_set1_epi32(1)));
    return m;
}
template <bool kFull> ZUL_AVX2 __m256i mixEnd(__m256i d, __m256i s, const SMix& m) {
    // Bytes (blue, green, source blue, source green) and (red, alpha, source
    // red, source alpha) of each pixel: masked or shifted by 8 as words, the
    // (d, s) pairs of the channels and (ad, source alpha).
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i bg = _mm256_blend_epi16(d, swapHalves(s), 0xAA);
    const __m256i ra = _mm256_blend_epi16(swapHalves(d), s, 0xAA);
    __m256i w = _mm256_srli_epi16(ra, 8);
    if constexpr (!kFull) w = _mm256_blend_epi16(w, _mm256_slli_epi32(m.a, 16), 0xAA);
    // Where both alphas are 0, weights (1, 0) over the divisor 1 give the
    // destination back; where only a is 0 the weights (ad, 0) do
    // (d * ad / ad), with alpha an = ad.
    w = _mm256_max_epu32(w, _mm256_set1_epi32(1));
    const __m256i b = exactq::quotient8(_mm256_madd_epi16(_mm256_and_si256(bg, lowBytes), w), m.r);
    const __m256i g = exactq::quotient8(_mm256_madd_epi16(_mm256_srli_epi16(bg, 8), w), m.r);
    const __m256i r = exactq::quotient8(_mm256_madd_epi16(_mm256_and_si256(ra, lowBytes), w), m.r);
    // Packing with unsigned saturation clamps each quotient to 255 on the
    // way back to bytes: words (blue, green) and (red, alpha), then bytes,
    // lay out four pixels of a 128-bit half channel by channel, which one
    // shuffle turns back into pixels.
    const __m256i planar = _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, m.an));
    return _mm256_shuffle_epi8(planar,
                               _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

ZUL_AVX2 __m256i at(const sBGRA* p, int32_t group) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * group));
}
ZUL_AVX2 void put(sBGRA* p, int32_t group, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * group), v);
}

// The mix on groups consecutive groups of eight, each group's division
// started one group ahead.
template <bool kFull> ZUL_AVX2 void mixGroups(sBGRA* dst, const sBGRA* src, int32_t groups, __m256i opacity) {
    SMix m = mixBegin<kFull>(at(dst, 0), at(src, 0), opacity);
    for (int32_t g = 1; g < groups; ++g) {
        const SMix next = mixBegin<kFull>(at(dst, g), at(src, g), opacity);
        put(dst, g - 1, mixEnd<kFull>(at(dst, g - 1), at(src, g - 1), m));
        m = next;
    }
    put(dst, groups - 1, mixEnd<kFull>(at(dst, groups - 1), at(src, groups - 1), m));
}

// s with each colour channel scaled by the pixel's own alpha, div255(c * a),
// and alpha 0.
ZUL_AVX2 __m256i premultiplied(__m256i s) {
    constexpr char z = char(0x80);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_mullo_epi16(
        _mm256_unpacklo_epi8(s, zero),
        _mm256_shuffle_epi8(s, _mm256_setr_epi8(3, z, 3, z, 3, z, z, z, 7, z, 7, z, 7, z, z, z, 3, z, 3, z, 3,
                                                z, z, z, 7, z, 7, z, 7, z, z, z)));
    const __m256i hi = _mm256_mullo_epi16(
        _mm256_unpackhi_epi8(s, zero),
        _mm256_shuffle_epi8(s, _mm256_setr_epi8(11, z, 11, z, 11, z, z, z, 15, z, 15, z, 15, z, z, z, 11, z,
                                                11, z, 11, z, z, z, 15, z, 15, z, 15, z, z, z)));
    return _mm256_packus_epi16(div255Words(lo), div255Words(hi));
}

// Onto pixels of alpha 0: an = a and the quotient is s * a / a = s, so the
// source's colour with its strength as alpha where that is above 0.
template <bool kFull> ZUL_AVX2 __m256i ontoEmpty(__m256i d, __m256i s, __m256i opacity) {
    const __m256i a = strengthOf<kFull>(s, opacity);
    const __m256i out =
        _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a, 24));
    return _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
}

// The row in blocks of 64 pixels, each told apart from its alpha bytes alone
// and run in one straight form:
// - onto opaque pixels: an = 255 and the quotient is d + div255(s * a), the
//   add onto an opaque destination; with opaque sources at full opacity as
//   well, the plain add with saturation;
// - opaque sources at full opacity (a = 255): again an = 255, and the
//   quotient is s + div255(d * ad), the same add with the roles swapped
//   (its alpha is the source's, 255);
// - no source strength (no alpha, or too little for a low opacity): nothing
//   to do;
// - onto pixels of alpha 0: the source's colour with its strength as alpha;
// - anything else: the arithmetic on every pixel.
// Which form a block takes changes nothing in its bytes. Telling the kinds
// apart costs about a tenth of the arithmetic, and where kinds change every
// few pixels, as along the edges of strokes, a branch to each block's form
// mispredicts at almost every change: a block that needs the arithmetic
// leaves the next one or more untested, twice as many (up to eight) while
// they keep needing it, so that layers of partial alphas and the edges of
// strokes pay little for the forms that the wide runs of a painting take.
template <bool kFull>
[[gnu::target("avx2")]] int32_t addMixBlocks(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    const __m256i op = _mm256_set1_epi32(int(kFull ? opacity : opacityMultiplier(opacity)));
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int32_t untested = 0, skip = 0;
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        sBGRA* dp = dst + i;
        const sBGRA* sp = src + i;
        if (untested > 0) {
            --untested;
            mixGroups<kFull>(dp, sp, 8, op);
            continue;
        }
        const int32_t backoff = skip;
        skip = 0;
        // The opaque kinds first, from the bits set in every pixel; the
        // others from the bits set in any.
        __m256i allS = at(sp, 0), allD = at(dp, 0);
        for (int32_t g = 1; g < 8; ++g) {
            allS = _mm256_and_si256(allS, at(sp, g));
            allD = _mm256_and_si256(allD, at(dp, g));
        }
        const bool opaqueS = kFull && _mm256_testc_si256(allS, alpha),
                   opaqueD = _mm256_testc_si256(allD, alpha);
        if (opaqueS && opaqueD) {
            for (int32_t g = 0; g < 8; ++g) put(dp, g, _mm256_adds_epu8(at(dp, g), at(sp, g)));
            continue;
        }
        if (opaqueS) {
            for (int32_t g = 0; g < 8; ++g) put(dp, g, _mm256_adds_epu8(at(sp, g), premultiplied(at(dp, g))));
            continue;
        }
        if (opaqueD) {
            for (int32_t g = 0; g < 8; ++g) {
                const __m256i s = at(sp, g);
                put(dp, g,
                    kFull ? _mm256_adds_epu8(at(dp, g), premultiplied(s))
                          : addScaled(at(dp, g), s, strengthOf<kFull>(s, op)));
            }
            continue;
        }
        __m256i maxS = at(sp, 0), anyD = at(dp, 0);
        for (int32_t g = 1; g < 8; ++g) {
            maxS = _mm256_max_epu8(maxS, at(sp, g));
            anyD = _mm256_or_si256(anyD, at(dp, g));
        }
        // The strength grows with the source alpha: where even the largest
        // alpha of the block gives none, no source reaches a pixel.
        const __m256i most = strengthOf<kFull>(maxS, op);
        if (_mm256_testz_si256(most, most)) continue;
        if (_mm256_testz_si256(anyD, alpha)) {
            for (int32_t g = 0; g < 8; ++g) put(dp, g, ontoEmpty<kFull>(at(dp, g), at(sp, g), op));
            continue;
        }
        skip = backoff == 0 ? 1 : backoff < 8 ? 2 * backoff : 8;
        untested = skip;
        mixGroups<kFull>(dp, sp, 8, op);
    }
    const int32_t groups = (count - i) / 8;
    if (groups > 0) mixGroups<kFull>(dst + i, src + i, groups, op);
    return i + groups * 8;
}

} // namespace

int32_t addBlendRowAvx2Fast(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    opacity &= 255u;
    // At opacity 0 no source reaches a pixel.
    if (opacity == 0) return count & ~7;
    return opacity == 255 ? addBlendGroups<true>(dst, src, count, opacity)
                          : addBlendGroups<false>(dst, src, count, opacity);
}

int32_t addMixRowAvx2Fast(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    opacity &= 255u;
    if (opacity == 0) return count & ~7;
    return opacity == 255 ? addMixBlocks<true>(dst, src, count, opacity)
                          : addMixBlocks<false>(dst, src, count, opacity);
}
