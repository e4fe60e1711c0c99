// Whole quotients floor(x / den) of the mixes onto a destination with alpha,
// eight or sixteen lanes at a time, for numerators x below 2^17 and divisors
// den 1..255: one division a pixel, shared by its channels, and a multiply a
// channel.
//
// r = round((1 + 12 * 2^-24) / den) is off its exact value by at most
// 2^-24 of it, so r = (1 + e) / den with e between 11 and 13 units of 2^-24.
// The product x * r, rounded once, is (1 + f) * x / den with f between 10
// and 14 units: never below x / den, so a whole quotient stays whole, and
// above it by less than x * 15 * 2^-24 / den, which for x below 2^17 is less
// than 1 / den, the least distance from a quotient that is not whole to the
// next whole number. Truncating it gives floor(x / den) exactly, on every
// processor: the conversions are exact and the division and the multiply
// correctly rounded (the tests run every pair).
#pragma once

#include <immintrin.h>

namespace exactq {

// 1 + 12 * 2^-24.
inline constexpr float kOneUp = 0x1.00000cp+0f;

#define ZUL_EXACTQ2 [[gnu::target("avx2"), gnu::always_inline]] inline
#define ZUL_EXACTQ512 [[gnu::target("avx512f"), gnu::always_inline]] inline

// r of eight divisors 1..255 held as 32-bit integers.
ZUL_EXACTQ2 __m256 reciprocal8(__m256i den) {
    return _mm256_div_ps(_mm256_set1_ps(kOneUp), _mm256_cvtepi32_ps(den));
}
// floor(x / den) of eight numerators 0..2^17 - 1 held as 32-bit integers.
ZUL_EXACTQ2 __m256i quotient8(__m256i x, __m256 r) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(x), r));
}

ZUL_EXACTQ512 __m512 reciprocal16(__m512i den) {
    return _mm512_div_ps(_mm512_set1_ps(kOneUp), _mm512_cvtepi32_ps(den));
}
ZUL_EXACTQ512 __m512i quotient16(__m512i x, __m512 r) {
    return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(x), r));
}

#undef ZUL_EXACTQ2
#undef ZUL_EXACTQ512

} // namespace exactq
