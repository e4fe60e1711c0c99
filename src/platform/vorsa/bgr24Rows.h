// Rows of 24-bit B, G, R pixels widened to B, G, R, 255: the inner loop of
// every 24-bit bitmap the library reads or converts. On processors with AVX2
// eight pixels go at a time, two 128-bit halves of twelve bytes each
// shuffled into four pixels apiece; the rest (and processors without AVX2)
// take the plain loop, which gives the same bytes. No load reaches past the
// row's last pixel, so a file's last row needs no padding after it.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace vorsa_rows {

inline void bgr24ToBgra32Plain(const uint8_t* s, uint8_t* d, int32_t width) {
    for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
        const uint32_t px = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | 0xFF000000u;
        std::memcpy(d, &px, 4);
    }
}

// Writes the leading pixels it can take eight at a time and returns how many.
[[gnu::target("avx2")]] inline int32_t bgr24ToBgra32Avx2(const uint8_t* s, uint8_t* d, int32_t width) {
    // Each 128-bit half holds pixels 0..3 of its twelve bytes (and four
    // bytes of the next pixels, unused); its shuffle spreads them to four
    // words with a zero where the alpha goes, which the or fills.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                            3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    // A step reads bytes 24 * i .. 24 * i + 27 of the row.
    const int64_t bytes = int64_t(width) * 3;
    int32_t x = 0;
    for (; int64_t(x) * 3 + 28 <= bytes; x += 8) {
        const uint8_t* p = s + int64_t(x) * 3;
        const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                               reinterpret_cast<const __m128i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + int64_t(x) * 4),
                            _mm256_or_si256(_mm256_shuffle_epi8(in, spread), alpha));
    }
    return x;
}

inline bool hasAvx2ForRows() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

inline void bgr24ToBgra32(const uint8_t* s, uint8_t* d, int32_t width) {
    int32_t done = 0;
    if (hasAvx2ForRows()) done = bgr24ToBgra32Avx2(s, d, width);
    bgr24ToBgra32Plain(s + int64_t(done) * 3, d + int64_t(done) * 4, width - done);
}

} // namespace vorsa_rows
