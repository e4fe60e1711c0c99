// The channel table pass over runs of whole pixels in two forms: plain
// lookups, and AVX-512 byte permutes that look up sixteen pixels' colours
// from tables held in registers. AVX2 has no byte permute wider than 16
// entries, and its gathers measured no faster than the plain lookups: it
// takes the plain form.
#include "filters/fltTableRows.h"

#include <immintrin.h>

namespace {

bool hasVbmi() {
    static const bool has = __builtin_cpu_supports("avx512vbmi");
    return has;
}

EFilterSimd runnable(EFilterSimd want) {
    const EFilterSimd level = filterSimdLevel();
    return want >= EFilterSimd::Avx512 && level >= EFilterSimd::Avx512 && hasVbmi() ? EFilterSimd::Avx512
                                                                                    : EFilterSimd::Plain;
}

void rowsPlain(const uint32_t* tb, const uint32_t* tg, const uint32_t* tr, uint32_t* px, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = px[i];
        px[i] = (v & 0xFF000000u) | tb[v & 0xFF] | tg[(v >> 8) & 0xFF] | tr[(v >> 16) & 0xFF];
    }
}

// Sixteen pixels: each channel's bytes through its table, looked up at
// every byte and kept where that channel lies. A permute of two registers
// reads 128 entries by an index's low seven bits; its top bit picks the
// upper half's answer.
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512i
lookUp16(__m512i v, const __m512i (&t)[3][4]) {
    constexpr __mmask64 kB = 0x1111111111111111ull;
    const __mmask64 upper = _mm512_movepi8_mask(v);
    __m512i out = v;
    for (int c = 0; c < 3; ++c) {
        const __m512i lo = _mm512_permutex2var_epi8(t[c][0], v, t[c][1]);
        const __m512i hi = _mm512_permutex2var_epi8(t[c][2], v, t[c][3]);
        out = _mm512_mask_mov_epi8(out, kB << c, _mm512_mask_blend_epi8(upper, lo, hi));
    }
    return out;
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void rowsVbmi(const uint8_t (*bytes)[256], uint32_t* px,
                                                             int32_t n) {
    __m512i t[3][4];
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q) t[c][q] = _mm512_load_si512(bytes[c] + 64 * q);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m512i* p = reinterpret_cast<__m512i*>(px + i);
        const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 1);
        _mm512_storeu_si512(p, lookUp16(a, t));
        _mm512_storeu_si512(p + 1, lookUp16(b, t));
    }
    for (; i < n; i += 16) {
        const __mmask16 k = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
        const __m512i v = _mm512_maskz_loadu_epi32(k, px + i);
        _mm512_mask_storeu_epi32(px + i, k, lookUp16(v, t));
    }
}

} // namespace

CChannelTableRows::CChannelTableRows(const sBGRA table[256])
    : CChannelTableRows(table, EFilterSimd::Avx512) {}

CChannelTableRows::CChannelTableRows(const sBGRA table[256], EFilterSimd form) : FForm(runnable(form)) {
    for (int32_t i = 0; i < 256; ++i) {
        FB[i] = table[i].B, FG[i] = uint32_t(table[i].G) << 8, FR[i] = uint32_t(table[i].R) << 16;
        FBytes[0][i] = table[i].B, FBytes[1][i] = table[i].G, FBytes[2][i] = table[i].R;
    }
}

void CChannelTableRows::operator()(uint32_t* px, int32_t n) const {
    if (FForm == EFilterSimd::Avx512)
        rowsVbmi(FBytes, px, n);
    else
        rowsPlain(FB, FG, FR, px, n);
}
