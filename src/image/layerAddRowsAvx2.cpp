#include "image/layerAddRowsAvx2.h"

#include <immintrin.h>

namespace {

#define ZUL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// The effective alpha of eight source pixels, div255(source alpha * opacity)
// in each 32-bit lane; at full opacity the source alpha itself.
template <bool kFull> ZUL_AVX2 __m256i strengthOf(__m256i s, __m256i opacity) {
    const __m256i sa = _mm256_srli_epi32(s, 24);
    if constexpr (kFull) return sa;
    const __m256i x = _mm256_mullo_epi32(sa, opacity);
    return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(32897)), 23);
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
    const __m256i op = _mm256_set1_epi32(int(opacity));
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
// (ad, a), a channel of eight pixels at a time, and the quotient is the
// product with the float reciprocal of an raised by 8 units in its last
// place, truncated: for numerators below 2^17 and divisors 1..255 that is
// exactly the integer quotient (the tests run every pair).
//
// The division that forms the reciprocal is the long pole of a group, so a
// run of groups is pipelined: the next group's reciprocal is under way
// while this group's channels are formed.

struct SAddMixConsts {
    __m256i opacity, one, eight, toPixels;
    __m256 oneF;
};

ZUL_AVX2 SAddMixConsts addMixConsts(uint32_t opacity) {
    return {_mm256_set1_epi32(int(opacity)), _mm256_set1_epi32(1), _mm256_set1_epi32(8),
            _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13,
                             2, 6, 10, 14, 3, 7, 11, 15),
            _mm256_set1_ps(1.0f)};
}

struct SMixGroup {
    __m256i d, s, a, an;
    __m256 r;
};

template <bool kFull>
ZUL_AVX2 SMixGroup mixBegin(const SAddMixConsts& k, const sBGRA* dst, const sBGRA* src) {
    SMixGroup g;
    g.s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    g.d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    g.a = strengthOf<kFull>(g.s, k.opacity);
    const __m256i ad = _mm256_srli_epi32(g.d, 24);
    // ad * a fits a 16-bit lane and the high halves stay 0.
    g.an = _mm256_sub_epi32(_mm256_add_epi32(ad, g.a), div255x16(_mm256_mullo_epi16(ad, g.a)));
    // an is 0 only where a is, and those pixels are put back below.
    const __m256 den = _mm256_cvtepi32_ps(_mm256_max_epu32(g.an, k.one));
    g.r = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(_mm256_div_ps(k.oneF, den)), k.eight));
    return g;
}

// Byte c of each pixel of d in the low half of its lane and of s in the high
// half.
template <int c> ZUL_AVX2 __m256i pairs(__m256i d, __m256i s) {
    constexpr char z = char(0x80);
    const __m256i toLow = _mm256_setr_epi8(c, z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z, z, z, c, z,
                                           z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z, z, z);
    const __m256i toHigh = _mm256_setr_epi8(z, z, c, z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z, z, z,
                                            c, z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z);
    return _mm256_or_si256(_mm256_shuffle_epi8(d, toLow), _mm256_shuffle_epi8(s, toHigh));
}

template <int c> ZUL_AVX2 __m256i quotient(const SMixGroup& g, __m256i w) {
    const __m256 x = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs<c>(g.d, g.s), w));
    return _mm256_cvttps_epi32(_mm256_mul_ps(x, g.r));
}

ZUL_AVX2 void mixEnd(const SAddMixConsts& k, const SMixGroup& g, sBGRA* dst) {
    const __m256i w = _mm256_or_si256(_mm256_srli_epi32(g.d, 24), _mm256_slli_epi32(g.a, 16));
    // Packing with unsigned saturation clamps each quotient to 255 on the
    // way back to bytes: words (blue, green) and (red, alpha), then bytes,
    // lay out four pixels of a 128-bit half channel by channel, which one
    // shuffle turns back into pixels.
    const __m256i bg = _mm256_packus_epi32(quotient<0>(g, w), quotient<1>(g, w));
    const __m256i ra = _mm256_packus_epi32(quotient<2>(g, w), g.an);
    const __m256i out = _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), k.toPixels);
    const __m256i a0 = _mm256_cmpeq_epi32(g.a, _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(out, g.d, a0));
}

// The arithmetic on groups consecutive groups of eight, each group's
// reciprocal started one group ahead.
template <bool kFull>
ZUL_AVX2 void mixGroups(const SAddMixConsts& k, sBGRA* dst, const sBGRA* src, int32_t groups) {
    SMixGroup g = mixBegin<kFull>(k, dst, src);
    for (int32_t i = 8; i < groups * 8; i += 8) {
        const SMixGroup next = mixBegin<kFull>(k, dst + i, src + i);
        mixEnd(k, g, dst + i - 8);
        g = next;
    }
    mixEnd(k, g, dst + groups * 8 - 8);
}

// Onto pixels of alpha 0: an = a and the quotient is s * a / a = s, so the
// source's colour with its strength as alpha where that is above 0.
template <bool kFull> ZUL_AVX2 void ontoEmpty(const SAddMixConsts& k, sBGRA* dst, const sBGRA* src) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i a = strengthOf<kFull>(s, k.opacity);
    const __m256i out =
        _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a, 24));
    const __m256i a0 = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(out, d, a0));
}

ZUL_AVX2 __m256i at(const sBGRA* p, int32_t group) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * group));
}

// Blocks of 64 pixels are told apart from their alpha bytes alone, and each
// runs one straight form: where sources and destinations change kind every
// few pixels, as along stroke edges, a test a group would mispredict at
// every change.
// - no source strength (no alpha, or too little for a low opacity): nothing
//   to do, the destination unread;
// - onto pixels of alpha 0: the source's colour with its strength as alpha;
// - onto opaque pixels: an = 255 and the quotient is d + div255(s * a), the
//   add onto an opaque destination; with opaque sources at full opacity as
//   well, the plain add with saturation;
// - opaque sources at full opacity (a = 255): again an = 255, and the
//   quotient is s + div255(d * ad), the same add with the roles swapped
//   (its alpha is the source's, 255);
// - anything else: the arithmetic on every pixel.
// Which form a block takes changes nothing in its bytes.
template <bool kFull>
[[gnu::target("avx2")]] int32_t addMixBlocks(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    const SAddMixConsts k = addMixConsts(opacity);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        sBGRA* dp = dst + i;
        const sBGRA* sp = src + i;
        __m256i maxS = at(sp, 0), allS = maxS;
        for (int32_t g = 1; g < 8; ++g) {
            maxS = _mm256_max_epu8(maxS, at(sp, g));
            allS = _mm256_and_si256(allS, at(sp, g));
        }
        // The strength grows with the source alpha: where even the largest
        // alpha of the block gives none, no source reaches a pixel.
        const __m256i most = strengthOf<kFull>(maxS, k.opacity);
        if (_mm256_testz_si256(most, most)) continue;
        __m256i anyD = at(dp, 0), allD = anyD;
        for (int32_t g = 1; g < 8; ++g) {
            anyD = _mm256_or_si256(anyD, at(dp, g));
            allD = _mm256_and_si256(allD, at(dp, g));
        }
        if (_mm256_testz_si256(anyD, alpha)) {
            for (int32_t g = 0; g < 8; ++g) ontoEmpty<kFull>(k, dp + 8 * g, sp + 8 * g);
            continue;
        }
        const bool opaqueS = kFull && _mm256_testc_si256(allS, alpha);
        const bool opaqueD = _mm256_testc_si256(allD, alpha);
        if (opaqueS && opaqueD) {
            for (int32_t g = 0; g < 8; ++g)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 8 * g),
                                    _mm256_adds_epu8(at(dp, g), at(sp, g)));
        } else if (opaqueD) {
            for (int32_t g = 0; g < 8; ++g) {
                const __m256i s = at(sp, g);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 8 * g),
                                    addScaled(at(dp, g), s, strengthOf<kFull>(s, k.opacity)));
            }
        } else if (opaqueS) {
            for (int32_t g = 0; g < 8; ++g) {
                const __m256i d = at(dp, g);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 8 * g),
                                    addScaled(at(sp, g), d, _mm256_srli_epi32(d, 24)));
            }
        } else {
            mixGroups<kFull>(k, dp, sp, 8);
        }
    }
    const int32_t groups = (count - i) / 8;
    if (groups > 0) mixGroups<kFull>(k, dst + i, src + i, groups);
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
