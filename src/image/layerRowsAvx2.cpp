#include "image/layerRowsAvx2.h"

#include <immintrin.h>

namespace {

#define ZUL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// The effective alpha of eight source pixels, div255(source alpha * opacity)
// in the low byte of each 32-bit lane. At opacity 255 that is the source
// alpha itself.
ZUL_AVX2 __m256i effectiveAlpha(__m256i s, uint32_t opacity) {
    const __m256i sa = _mm256_srli_epi32(s, 24);
    if (opacity == 255) return sa;
    const __m256i x = _mm256_mullo_epi32(sa, _mm256_set1_epi32(int(opacity)));
    return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(32897)), 23);
}

// a (the low byte of each 32-bit lane) in the four 16-bit lanes of its
// pixel, laid out as unpacking the low (kHigh false) or high half of each
// 128-bit lane of the pixels lays out their channels.
template <bool kHigh> ZUL_AVX2 __m256i alphaLanes(__m256i a) {
    constexpr char z = char(0x80), p = kHigh ? 8 : 0, q = kHigh ? 12 : 4;
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(p, z, p, z, p, z, p, z, q, z, q, z, q, z, q, z, p, z, p, z,
                                                   p, z, p, z, q, z, q, z, q, z, q, z));
}

// div255 of 16-bit lanes holding at most 255 * 255: (x * 32897) >> 23 is the
// high 16 bits of the product shifted by 7 more.
ZUL_AVX2 __m256i div255x16(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(32897))), 7);
}

constexpr int kAllLanes = 0xFF;

// Which of the eight lanes have a == v, one bit a lane.
ZUL_AVX2 int lanesEqual(__m256i a, int v) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(v))));
}

// Colour bytes of c with the alpha bytes of d.
ZUL_AVX2 __m256i keepAlpha(__m256i c, __m256i d) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    return _mm256_or_si256(_mm256_andnot_si256(alpha, c), _mm256_and_si256(d, alpha));
}

// At full opacity a pixel's strength is its source alpha, so the alpha bytes
// alone tell a group that is all opaque (Group::full) or all invisible from
// one that needs the arithmetic, without forming the strengths first.
template <class Group>
[[gnu::target("avx2")]] int32_t fullGroupsOfEight(sBGRA* dst, const sBGRA* src, int32_t count) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // One test sets both flags: some alpha bits set and some clear.
        if (_mm256_testnzc_si256(s, alpha))
            _mm256_storeu_si256(dp, Group::mixed(_mm256_loadu_si256(dp), s, _mm256_srli_epi32(s, 24)));
        else if (_mm256_testc_si256(s, alpha))
            _mm256_storeu_si256(dp, Group::full(_mm256_loadu_si256(dp), s));
    }
    return whole;
}

template <class Group>
[[gnu::target("avx2")]] int32_t groupsOfEight(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    if (opacity == 255) return fullGroupsOfEight<Group>(dst, src, count);
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i a = effectiveAlpha(s, opacity);
        if (lanesEqual(a, 0) == kAllLanes) continue;
        // Below full opacity no strength reaches 255: div255(255 * 254) is 254.
        _mm256_storeu_si256(dp, Group::mixed(_mm256_loadu_si256(dp), s, a));
    }
    return whole;
}

// Per channel div255((255 - a) * d + a * s), the destination alpha kept.
// The sum is written 255 * d + a * (s - d): its true value lies in 0..65025,
// so computing it modulo 2^16 in 16-bit lanes, with a negative s - d
// wrapping, gives it exactly, for one multiply a channel instead of two.
struct NormalGroup {
    ZUL_AVX2 static __m256i half(__m256i d, __m256i s, __m256i a) {
        const __m256i scaled = _mm256_sub_epi16(_mm256_slli_epi16(d, 8), d);
        return div255x16(_mm256_add_epi16(scaled, _mm256_mullo_epi16(a, _mm256_sub_epi16(s, d))));
    }
    ZUL_AVX2 static __m256i full(__m256i d, __m256i s) { return keepAlpha(s, d); }
    ZUL_AVX2 static __m256i mixed(__m256i d, __m256i s, __m256i a) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo =
            half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), alphaLanes<false>(a));
        const __m256i hi =
            half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), alphaLanes<true>(a));
        return keepAlpha(_mm256_packus_epi16(lo, hi), d);
    }
};

// Per channel min(255, d + div255(s * a)), the destination alpha kept. At
// a = 255 the scaled source is s itself.
struct AddGroup {
    ZUL_AVX2 static __m256i full(__m256i d, __m256i s) { return keepAlpha(_mm256_adds_epu8(d, s), d); }
    ZUL_AVX2 static __m256i mixed(__m256i d, __m256i s, __m256i a) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo = div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), alphaLanes<false>(a)));
        const __m256i hi = div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), alphaLanes<true>(a)));
        return keepAlpha(_mm256_adds_epu8(d, _mm256_packus_epi16(lo, hi)), d);
    }
};

// Add onto a destination with alpha, per channel
// min(255, floor((d * (ad + empty) + s * a) / den)) with the joined alpha
// an = ad + a - div255(ad * a), den = an (or 1 on an empty pixel, empty = 1,
// where the extra d keeps the colour). The two products and their sum come
// from one multiply-add of 16-bit (d, s) pairs by (ad + empty, a), a channel
// of eight pixels at a time.
//
// The quotient without a division a channel: the numerator x is below
// 2^17, and r, the float reciprocal of den raised by 8 units in its last
// place, lies between 1 + 7 * 2^-24 and 1 + 17 * 2^-24 times 1 / den. The
// rounded product x * r is then never below x / den (so a whole quotient
// stays whole) and exceeds it by less than x * 18 * 2^-24 / den < 1 / den,
// the least distance from a quotient that is not whole to the next whole
// number: truncating it gives floor(x / den), the per-pixel kernel's bytes
// (a check over every x below 2^17 and every den agrees).
struct AddMixGroup {
    // Byte c of each pixel of d in the low half of its lane and of s in the
    // high half.
    template <int c> ZUL_AVX2 static __m256i pairs(__m256i d, __m256i s) {
        constexpr char z = char(0x80);
        const __m256i toLow = _mm256_setr_epi8(c, z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z, z, z, c,
                                               z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z, z, z);
        const __m256i toHigh = _mm256_setr_epi8(z, z, c, z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z,
                                                z, z, c, z, z, z, 4 + c, z, z, z, 8 + c, z, z, z, 12 + c, z);
        return _mm256_or_si256(_mm256_shuffle_epi8(d, toLow), _mm256_shuffle_epi8(s, toHigh));
    }
    template <int c> ZUL_AVX2 static __m256i channel(__m256i d, __m256i s, __m256i w, __m256 r) {
        const __m256 x = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs<c>(d, s), w));
        const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(x, r));
        return _mm256_slli_epi32(_mm256_min_epi32(q, _mm256_set1_epi32(255)), 8 * c);
    }
    ZUL_AVX2 static __m256i mixed(__m256i d, __m256i s, __m256i a) {
        const __m256i ad = _mm256_srli_epi32(d, 24);
        // ad * a fits a 16-bit lane and the high halves stay 0.
        const __m256i both = div255x16(_mm256_mullo_epi16(ad, a));
        const __m256i an = _mm256_sub_epi32(_mm256_add_epi32(ad, a), both);
        const __m256i empty = _mm256_srli_epi32(_mm256_cmpeq_epi32(an, _mm256_setzero_si256()), 31);
        const __m256 den = _mm256_cvtepi32_ps(_mm256_add_epi32(an, empty));
        const __m256 r = _mm256_castsi256_ps(_mm256_add_epi32(
            _mm256_castps_si256(_mm256_div_ps(_mm256_set1_ps(1.0f), den)), _mm256_set1_epi32(8)));
        const __m256i w = _mm256_or_si256(_mm256_add_epi32(ad, empty), _mm256_slli_epi32(a, 16));
        const __m256i colour = _mm256_or_si256(
            _mm256_or_si256(channel<0>(d, s, w, r), channel<1>(d, s, w, r)), channel<2>(d, s, w, r));
        return _mm256_or_si256(colour, _mm256_slli_epi32(an, 24));
    }
};

} // namespace

[[gnu::target("avx2")]] int32_t addMixRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    opacity &= 255u;
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(dp);
        const __m256i a = effectiveAlpha(s, opacity);
        if (lanesEqual(a, 0) == kAllLanes) continue;
        // Onto an opaque destination the mix is the plain add; onto an
        // empty one it is the source at its strength, where there is any.
        if (_mm256_testc_si256(d, alpha)) {
            _mm256_storeu_si256(dp, AddGroup::mixed(d, s, a));
        } else if (_mm256_testz_si256(d, alpha)) {
            const __m256i put = _mm256_or_si256(_mm256_andnot_si256(alpha, s), _mm256_slli_epi32(a, 24));
            _mm256_storeu_si256(dp,
                                _mm256_blendv_epi8(put, d, _mm256_cmpeq_epi32(a, _mm256_setzero_si256())));
        } else {
            _mm256_storeu_si256(dp, AddMixGroup::mixed(d, s, a));
        }
    }
    return whole;
}

int32_t normalBltRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    return groupsOfEight<NormalGroup>(dst, src, count, opacity & 255u);
}

int32_t addBltRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    return groupsOfEight<AddGroup>(dst, src, count, opacity & 255u);
}
