#include "image/layerRowsAvx2.h"

#include <immintrin.h>

#include "image/exactQuotient.h"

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

// div255 of 32-bit lanes holding at most 255 * 255.
ZUL_AVX2 __m256i div255x32(__m256i x) {
    return _mm256_srli_epi32(_mm256_mulhi_epu16(x, _mm256_set1_epi32(32897)), 7);
}

// Byte c of each pixel of v moved to byte k of its lane, the other bytes 0.
template <int c, int k> ZUL_AVX2 __m256i byteTo(__m256i v) {
    constexpr char z = char(0x80);
    auto at = [](int lane, int byte) { return byte == k ? char(4 * lane + c) : z; };
    return _mm256_shuffle_epi8(
        v, _mm256_setr_epi8(at(0, 0), at(0, 1), at(0, 2), at(0, 3), at(1, 0), at(1, 1), at(1, 2), at(1, 3),
                            at(2, 0), at(2, 1), at(2, 2), at(2, 3), at(3, 0), at(3, 1), at(3, 2), at(3, 3),
                            at(0, 0), at(0, 1), at(0, 2), at(0, 3), at(1, 0), at(1, 1), at(1, 2), at(1, 3),
                            at(2, 0), at(2, 1), at(2, 2), at(2, 3), at(3, 0), at(3, 1), at(3, 2), at(3, 3)));
}

// Soft light onto a destination with alpha (fnMix of LM_SOFTLIGHT), per
// channel with t = table[s * 256 + d]:
//   pulled = div255(ad * t + (255 - ad) * s)
//   num    = div255(d * ad) * (255 - a) + pulled * a   (d * den where a = 0)
//   result = floor(num / den), den = an or 1,
// alpha an = ad + a - div255(ad * a). Every product and sum stays within
// 255 * 255, so each pair of products is one multiply-add of 16-bit pairs,
// and num is below 2^17 for exactq's quotient. The table is read
// four bytes at a time at the aligned word holding the entry, so no lookup
// reaches past its end.
struct SoftLightMixGroup {
    template <int c>
    ZUL_AVX2 static __m256i channel(const int* table, __m256i d, __m256i s, __m256i ad, __m256i wPull,
                                    __m256i wMix, __m256i a0, __m256i den, __m256 r) {
        const __m256i dc = byteTo<c, 0>(d);
        const __m256i index = _mm256_or_si256(dc, byteTo<c, 1>(s));
        const __m256i word = _mm256_i32gather_epi32(table, _mm256_srli_epi32(index, 2), 4);
        const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
        const __m256i t = _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(255));
        const __m256i pulled = div255x32(_mm256_madd_epi16(_mm256_or_si256(t, byteTo<c, 2>(s)), wPull));
        const __m256i kept = div255x32(_mm256_mullo_epi16(dc, ad));
        const __m256i num =
            _mm256_blendv_epi8(_mm256_madd_epi16(_mm256_or_si256(kept, _mm256_slli_epi32(pulled, 16)), wMix),
                               _mm256_mullo_epi16(dc, den), a0);
        return _mm256_slli_epi32(exactq::quotient8(num, r), 8 * c);
    }
    ZUL_AVX2 static __m256i mixed(const int* table, __m256i d, __m256i s, __m256i a) {
        const __m256i ad = _mm256_srli_epi32(d, 24);
        const __m256i all = _mm256_set1_epi32(255);
        const __m256i an = _mm256_sub_epi32(_mm256_add_epi32(ad, a), div255x32(_mm256_mullo_epi16(ad, a)));
        const __m256i empty = _mm256_srli_epi32(_mm256_cmpeq_epi32(an, _mm256_setzero_si256()), 31);
        const __m256i den = _mm256_add_epi32(an, empty);
        const __m256 r = exactq::reciprocal8(den);
        const __m256i wPull = _mm256_or_si256(ad, _mm256_slli_epi32(_mm256_sub_epi32(all, ad), 16));
        const __m256i wMix = _mm256_or_si256(_mm256_sub_epi32(all, a), _mm256_slli_epi32(a, 16));
        const __m256i a0 = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
        const __m256i colour =
            _mm256_or_si256(_mm256_or_si256(channel<0>(table, d, s, ad, wPull, wMix, a0, den, r),
                                            channel<1>(table, d, s, ad, wPull, wMix, a0, den, r)),
                            channel<2>(table, d, s, ad, wPull, wMix, a0, den, r));
        return _mm256_or_si256(colour, _mm256_slli_epi32(an, 24));
    }
};

// ---- AVX-512 (F and BW) ----
//
// GCC 12's AVX-512 intrinsics pass a self-initialised "undefined" vector as
// the unused merge source of unmasked operations, which some builds report
// as maybe uninitialised where the intrinsics are inlined; it is not read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define Z512 [[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline

namespace x512 {

// A 16-byte pattern repeated in each 128-bit quarter, as the byte shuffles
// and packs work quarter by quarter.
Z512 __m512i lanes4(char a0, char a1, char a2, char a3, char a4, char a5, char a6, char a7, char a8, char a9,
                    char a10, char a11, char a12, char a13, char a14, char a15) {
    auto word = [](char b0, char b1, char b2, char b3) {
        return int(uint32_t(uint8_t(b0)) | uint32_t(uint8_t(b1)) << 8 | uint32_t(uint8_t(b2)) << 16 |
                   uint32_t(uint8_t(b3)) << 24);
    };
    // Four words repeated, lowest first, as the bytes lie in memory.
    return _mm512_set4_epi32(word(a12, a13, a14, a15), word(a8, a9, a10, a11), word(a4, a5, a6, a7),
                             word(a0, a1, a2, a3));
}
Z512 __m512i div255x16(__m512i x) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(int16_t(32897))), 7);
}
template <bool kHigh> Z512 __m512i alphaLanes(__m512i a) {
    constexpr char z = char(0x80), p = kHigh ? 8 : 0, q = kHigh ? 12 : 4;
    return _mm512_shuffle_epi8(a, lanes4(p, z, p, z, p, z, p, z, q, z, q, z, q, z, q, z));
}
// Colour bytes of c with the alpha bytes of d: bitwise (m ? d : c).
Z512 __m512i keepAlpha(__m512i c, __m512i d) {
    return _mm512_ternarylogic_epi32(c, d, _mm512_set1_epi32(int(0xFF000000u)), 0xD8);
}
// The same arithmetic as AddGroup, sixteen pixels at a time.
Z512 __m512i addMixed(__m512i d, __m512i s, __m512i a) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = div255x16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), alphaLanes<false>(a)));
    const __m512i hi = div255x16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), alphaLanes<true>(a)));
    return keepAlpha(_mm512_adds_epu8(d, _mm512_packus_epi16(lo, hi)), d);
}
// NormalGroup::half and NormalGroup::mixed on sixteen pixels.
Z512 __m512i normalHalf(__m512i d16, __m512i s16, __m512i a16) {
    const __m512i scaled = _mm512_sub_epi16(_mm512_slli_epi16(d16, 8), d16);
    return div255x16(_mm512_add_epi16(scaled, _mm512_mullo_epi16(a16, _mm512_sub_epi16(s16, d16))));
}
Z512 __m512i normalMixed(__m512i d, __m512i s, __m512i a) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo =
        normalHalf(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(s, zero), alphaLanes<false>(a));
    const __m512i hi =
        normalHalf(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(s, zero), alphaLanes<true>(a));
    return keepAlpha(_mm512_packus_epi16(lo, hi), d);
}

// The effective alpha of sixteen source pixels, as effectiveAlpha.
Z512 __m512i strength(__m512i s, uint32_t opacity) {
    const __m512i sa = _mm512_srli_epi32(s, 24);
    if (opacity == 255) return sa;
    const __m512i x = _mm512_mullo_epi32(sa, _mm512_set1_epi32(int(opacity)));
    return _mm512_srli_epi32(_mm512_mullo_epi32(x, _mm512_set1_epi32(32897)), 23);
}
} // namespace x512

} // namespace

[[gnu::target("avx2")]] int32_t softLightMixRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count,
                                                    uint32_t opacity) {
    opacity &= 255u;
    const int* table = reinterpret_cast<const int*>(getSoftLightTable());
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8) {
        auto* dp = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i a = effectiveAlpha(s, opacity);
        // A group the source does not reach is left as it is, unread.
        if (lanesEqual(a, 0) == kAllLanes) continue;
        _mm256_storeu_si256(dp, SoftLightMixGroup::mixed(table, _mm256_loadu_si256(dp), s, a));
    }
    return whole;
}

int32_t normalBltRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    return groupsOfEight<NormalGroup>(dst, src, count, opacity & 255u);
}

// floor(x / den) through the quotient of the mixes onto a destination with
// alpha.
[[gnu::target("avx2")]] void floorDivideAvx2(const int32_t* x, const int32_t* den, int32_t* q,
                                             int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        const __m256 r = exactq::reciprocal8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(den + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + i), exactq::quotient8(n, r));
    }
    for (; i < count; ++i) q[i] = x[i] / den[i];
}

// normalBltRowAvx2 on sixteen pixels a step: a group the source does not
// reach is left alone and, at full opacity, one of opaque sources is copied
// with the destination alpha kept. That copy goes through 256-bit halves:
// on rows not aligned to 64 bytes, streaming whole 64-byte vectors split
// every access across two cache lines and ran slower than the AVX2 row.
[[gnu::target("avx512f,avx512bw")]] int32_t normalBltRowAvx512(sBGRA* dst, const sBGRA* src, int32_t count,
                                                               uint32_t opacity) {
    opacity &= 255u;
    const int32_t whole = count & ~15;
    for (int32_t i = 0; i < whole; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __m512i a = x512::strength(s, opacity);
        if (_mm512_testn_epi32_mask(a, a) == 0xFFFF) continue;
        if (opacity == 255 && _mm512_cmpeq_epi32_mask(a, _mm512_set1_epi32(255)) == 0xFFFF) {
            for (int32_t h = i; h < i + 16; h += 8) {
                auto* dp = reinterpret_cast<__m256i*>(dst + h);
                const __m256i sh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + h));
                _mm256_storeu_si256(dp, NormalGroup::full(_mm256_loadu_si256(dp), sh));
            }
            continue;
        }
        const __m512i d = _mm512_loadu_si512(dst + i);
        _mm512_storeu_si512(dst + i, x512::normalMixed(d, s, a));
    }
    return whole;
}

// The Add blend on sixteen pixels a step: a group the source does not reach
// is left alone, one of opaque sources at full opacity takes the saturated
// add.
[[gnu::target("avx512f,avx512bw")]] int32_t addBltRowAvx512(sBGRA* dst, const sBGRA* src, int32_t count,
                                                            uint32_t opacity) {
    opacity &= 255u;
    const int32_t whole = count & ~15;
    for (int32_t i = 0; i < whole; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __m512i a = x512::strength(s, opacity);
        if (_mm512_testn_epi32_mask(a, a) == 0xFFFF) continue;
        const __m512i d = _mm512_loadu_si512(dst + i);
        const bool full = opacity == 255 && _mm512_cmpeq_epi32_mask(a, _mm512_set1_epi32(255)) == 0xFFFF;
        _mm512_storeu_si512(dst + i,
                            full ? x512::keepAlpha(_mm512_adds_epu8(d, s), d) : x512::addMixed(d, s, a));
    }
    return whole;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
