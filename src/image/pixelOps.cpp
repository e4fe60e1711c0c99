#include "image/pixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "image/dissolvePass.h"

namespace {

// Zero-initialised storage, filled once by the builders below before main.
alignas(64) uint8_t g_mulTable[256 * 256];
alignas(64) uint8_t g_invMulTable[256 * 256];
// Written into the build from the curve (softLightCurve.h), the same bytes
// the powers give.
alignas(64) const uint8_t g_softLightTable[256 * 256] = {
#include "image/softLightTable.inc"
};
alignas(64) SAlphaDiv g_alphaDivTable[256];

inline uint32_t blueOf(uint32_t c) {
    return c & 0xFFu;
}
inline uint32_t greenOf(uint32_t c) {
    return (c >> 8) & 0xFFu;
}
inline uint32_t redOf(uint32_t c) {
    return (c >> 16) & 0xFFu;
}

void fillMulTables() {
    for (uint32_t x = 0; x < 256; ++x) {
        for (uint32_t y = 0; y < 256; ++y) {
            g_mulTable[x * 256 + y] = static_cast<uint8_t>(x * y / 255);
            g_invMulTable[x * 256 + y] = static_cast<uint8_t>(255 - (255 - y) * x / 255);
        }
    }
}

void fillAlphaDivTable() {
    g_alphaDivTable[0] = {0, 0, 0};
    g_alphaDivTable[1] = {1, 65535, 16};
    g_alphaDivTable[2] = {0, 32768, 16};
    for (uint32_t a = 3; a < 256; ++a) {
        const uint32_t k = 16 + static_cast<uint32_t>(log2Floor(a));
        if ((a & (a - 1)) == 0) {
            // A power of two divides exactly with a plain shift.
            g_alphaDivTable[a] = {0, 32768, k - 1};
            continue;
        }
        // The reciprocal is taken in single precision: the stored multipliers
        // must stay those that recorded drawings were made with.
        const float f = static_cast<float>(1u << k) / static_cast<float>(a);
        const double fd = f;
        const double whole = std::floor(fd);
        const uint32_t mult = static_cast<uint32_t>(std::floor(fd + 0.5));
        // A multiplier rounded down falls short; adding one to the dividend
        // makes up for it over the whole range 0 .. 255 * a.
        const uint32_t bias = fd - whole >= 0.5 ? 0 : 1;
        g_alphaDivTable[a] = {bias, mult, k};
    }
}

// Built before main, so that every thread finds the tables ready.
[[maybe_unused]] const bool g_tablesBuilt = (initPixelTables(), true);

struct DissolveState {
    fptrPixelPut4core inner = nullptr;
    SRand rand{};
    uint8_t level = 0;
};
// Per thread: a composite on the merge thread must never move the generator
// of one on the user-interface thread.
thread_local DissolveState t_dissolve;

} // namespace

const uint8_t* const MulTable = g_mulTable;
const uint8_t* const InvMulTable = g_invMulTable;
const uint8_t* const SoftLightTable = g_softLightTable;
const SAlphaDiv* const AlphaDivTable = g_alphaDivTable;

void initMulTables() {
    static const bool done = (fillMulTables(), true);
    (void)done;
}

void buildSoftLightTable() {
    // A constant of the build: nothing to fill.
}

void buildAlphaDivTable() {
    static const bool done = (fillAlphaDivTable(), true);
    (void)done;
}

void initPixelTables() {
    initMulTables();
    buildSoftLightTable();
    buildAlphaDivTable();
}

const uint8_t* getMulTable() {
    initMulTables();
    return g_mulTable;
}

const uint8_t* getInvMulTable() {
    initMulTables();
    return g_invMulTable;
}

const uint8_t* getSoftLightTable() {
    buildSoftLightTable();
    return g_softLightTable;
}

const SAlphaDiv* getAlphaDivTable() {
    buildAlphaDivTable();
    return g_alphaDivTable;
}

// ---- 32-bit puts ----

void pixelPutAlpha(sBGRA* dst, uint32_t col, uint32_t a) {
    pixelPutAlphaInline(dst, col, a);
}

void pixelPutAlphaSIMD(sBGRA* dst, uint32_t col, uint32_t a) {
    a &= 0xFFu;
    if (a == 0) return;
    if (a == 255) {
        copyColourKeepAlpha(dst, col);
        return;
    }
    // (255 - a) * d + a * s never exceeds 255 * 255, so the sum stays exact in
    // 16-bit lanes, and (t * 32897) >> 23 is the high half of the 16-bit
    // product shifted by 7 more: the scalar formula to the bit.
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst->all)), zero);
    const __m128i s = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(col)), zero);
    const __m128i ws = _mm_set1_epi16(static_cast<short>(a));
    const __m128i wd = _mm_set1_epi16(static_cast<short>(255 - a));
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, wd), _mm_mullo_epi16(s, ws));
    t = _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<short>(32897))), 7);
    const uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(t, zero)));
    copyColourKeepAlpha(dst, r);
}

void pixelPutColorAlphaSIMD(sBGRA* dst, uint32_t col, uint32_t a) {
    const uint32_t p = a * (col >> 24);
    if (p < 255) return;
    if (p == 255u * 255u) {
        copyColourKeepAlpha(dst, col);
        return;
    }
    pixelPutAlphaSIMD(dst, col, div255(p));
}

void storePixel32(sBGRA* dst, uint32_t col, uint32_t /*a*/) {
    dst->all = col;
}

void storePixelRow(const SPixelOp& /*op*/, sBGRA* d, const sBGRA* s, int32_t n, uint32_t /*opacity*/,
                   TPutAlpha /*rule*/) {
    if (n > 0) std::memmove(d, s, size_t(n) * sizeof(sBGRA));
}

// ---- ops ----

void pixelLoopRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity, TPutAlpha rule) {
    // The source is read pixel by pixel as the loop goes, as the put alone
    // would read it.
    if (rule == TPutAlpha::Scaled) {
        for (int32_t i = 0; i < n; ++i) op.pixel(d + i, s[i].all, mul255(s[i].A, opacity));
    } else {
        for (int32_t i = 0; i < n; ++i) op.pixel(d + i, s[i].all, opacity);
    }
}

void SPixelOp::fillRow(sBGRA* d, uint32_t col, int32_t n, uint32_t opacity, TPutAlpha rule) const {
    constexpr int32_t kChunk = 64;
    sBGRA src[kChunk];
    for (int32_t i = 0; i < std::min(n, kChunk); ++i) src[i].all = col;
    for (int32_t i = 0; i < n; i += kChunk) row(*this, d + i, src, std::min(kChunk, n - i), opacity, rule);
}

// The table puts index by the opacity, so only its low byte may count: a
// larger value would read past the tables.
void putMulTable(sBGRA* dst, uint32_t col, uint32_t a) {
    const uint8_t* inv = g_invMulTable + (a & 0xFFu) * 256;
    dst->B = g_mulTable[dst->B * 256u + inv[blueOf(col)]];
    dst->G = g_mulTable[dst->G * 256u + inv[greenOf(col)]];
    dst->R = g_mulTable[dst->R * 256u + inv[redOf(col)]];
}

void putAddTable(sBGRA* dst, uint32_t col, uint32_t a) {
    const uint8_t* mul = g_mulTable + (a & 0xFFu) * 256;
    const auto add = [](uint8_t& d, uint32_t v) {
        const uint32_t r = d + v;
        d = static_cast<uint8_t>(r > 255 ? 255 : r);
    };
    add(dst->B, mul[blueOf(col)]);
    add(dst->G, mul[greenOf(col)]);
    add(dst->R, mul[redOf(col)]);
}

void putSubTable(sBGRA* dst, uint32_t col, uint32_t a) {
    const uint8_t* mul = g_mulTable + (a & 0xFFu) * 256;
    const auto sub = [](uint8_t& d, uint32_t v) { d = static_cast<uint8_t>(d > v ? d - v : 0); };
    sub(dst->B, mul[blueOf(col)]);
    sub(dst->G, mul[greenOf(col)]);
    sub(dst->R, mul[redOf(col)]);
}

// ---- 8-bit puts ----

void storeByte(uint8_t* dst, uint8_t a) {
    *dst = a;
}

void maxByte(uint8_t* dst, uint8_t a) {
    if (a > *dst) *dst = a;
}

void mulByte(uint8_t* dst, uint8_t a) {
    if (a == 0 || *dst == 0) {
        *dst = 0;
        return;
    }
    *dst = static_cast<uint8_t>(((a * 32897u) * *dst) >> 23);
}

// ---- dissolve ----

void setupDissolvePut(fptrPixelPut4core inner, const SRand& rand, uint8_t level) {
    t_dissolve.inner = inner;
    t_dissolve.rand = rand;
    t_dissolve.level = level;
}

void dissolvePut(sBGRA* dst, uint32_t col, uint32_t a) {
    DissolveState& s = t_dissolve;
    const int32_t threshold = static_cast<int32_t>(mul255(s.level, col >> 24));
    // Drawn on every call, put or not, so the pattern depends only on the
    // pixel's place in the walk.
    const int32_t r = nextRand(s.rand);
    if (threshold > r && s.inner) s.inner(dst, col, a);
}

void passOverPixels(const SPixelOp& op, int64_t n) {
    if (op.pixel != dissolvePut) return;
    if (n > 0) skipRand(t_dissolve.rand, uint64_t(n));
}
