// Shared 8-bit pixel arithmetic, the single-pixel put routines that callers
// keep in function pointers, the dissolve (dither) put, and the lookup tables
// built once at start-up.
//
// Drawings are replayed from recorded events, so the rounding of every formula
// here is fixed: division by 255 is always div255 ((x * 32897) >> 23), never a
// division instruction, and the vector put gives exactly the bytes of the
// scalar one.
#pragma once

#include <cstdint>

#include "image/Numeric.h"
#include "image/exUtils.h"

// One 32-bit pixel: blue, green, red, alpha in memory order; `all` reads the
// same four bytes as one little-endian value, so blue is the low byte. Alpha is
// straight, not premultiplied. Colours passed by value use the same layout.
union sBGRA {
    struct {
        uint8_t B, G, R, A;
    };
    uint32_t all;
};
static_assert(sizeof(sBGRA) == 4);

using TColor32 = sBGRA;
using psBGRA = sBGRA*;

// Every 32-bit put routine and blend kernel: dst, colour, opacity 0..255.
using fptrPixelPut4core = void (*)(sBGRA* dst, uint32_t col, uint32_t a);
// Every 8-bit put routine: dst, value.
using fptrMixPixel1 = void (*)(uint8_t* dst, uint8_t a);

// ---- ops: a put with its whole-row form ----

// How a row derives each pixel's opacity from the one it is handed.
enum class TPutAlpha : uint8_t {
    Fixed,  // every pixel takes the opacity as it is
    Scaled, // each pixel takes mul255(its source alpha, opacity)
};

struct SPixelOp;
// An op's row: op.pixel(d + i, s[i], a) for i = 0 .. n - 1 in turn, with a
// taken by rule from opacity, or something that gives the same bytes. d and
// s must not overlap.
using fptrPixelRow4core = void (*)(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity,
                                   TPutAlpha rule);

// The row of a put that has no row form of its own: a loop over op.pixel.
void pixelLoopRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity, TPutAlpha rule);

// A put and its whole-row function side by side, so that a blit or a
// composite runs whole rows without asking what the put is. A bare put
// converts to an op whose row is the loop above.
struct SPixelOp {
    fptrPixelPut4core pixel = nullptr;
    fptrPixelRow4core row = nullptr;
    // The op stores the source pixel whole, alpha included: a blit may move
    // its rows as memory.
    bool copies = false;

    constexpr SPixelOp() = default;
    constexpr SPixelOp(fptrPixelPut4core put) // NOLINT: a bare put is an op
        : pixel(put), row(put != nullptr ? pixelLoopRow : nullptr) {}
    constexpr SPixelOp(fptrPixelPut4core put, fptrPixelRow4core rowFn, bool copiesWhole = false)
        : pixel(put), row(rowFn), copies(copiesWhole) {}

    constexpr explicit operator bool() const { return pixel != nullptr; }
    constexpr bool operator==(const SPixelOp&) const = default;
    void operator()(sBGRA* d, uint32_t col, uint32_t a) const { pixel(d, col, a); }
    void runRow(sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity, TPutAlpha rule) const {
        row(*this, d, s, n, opacity, rule);
    }
    // The op with colour col over n pixels, each taking its opacity by rule.
    void fillRow(sBGRA* d, uint32_t col, int32_t n, uint32_t opacity, TPutAlpha rule) const;
};

// ---- arithmetic ----

// a * b / 255, rounded down (exact while a * b <= 66298).
inline constexpr uint32_t mul255(uint32_t a, uint32_t b) {
    return div255(a * b);
}

// (a * t + b * (255 - t)) / 255, rounded down; t is 0..255.
inline constexpr uint32_t mix255(uint32_t a, uint32_t b, uint32_t t) {
    return (a * (t * 32897u) + b * (8388735u - t * 32897u)) >> 23;
}

// Moves *dst towards v by t / 255 (t = 255 gives v, t = 0 keeps *dst).
inline void mixByteInPlace(uint8_t* dst, uint32_t v, uint32_t t) {
    *dst = static_cast<uint8_t>((*dst * (8388735u - t * 32897u) + v * (t * 32897u)) >> 23);
}

// ---- 32-bit puts (fptrPixelPut4core); the destination alpha is kept unless stated ----

// Blue, green and red towards col by a / 255; only the low byte of a counts.
void pixelPutAlpha(sBGRA* dst, uint32_t col, uint32_t a);

// Blue, green and red of col replace the pixel's; its alpha stays.
inline void copyColourKeepAlpha(sBGRA* dst, uint32_t col) {
    dst->all = (dst->all & 0xFF000000u) | (col & 0x00FFFFFFu);
}

// The body of pixelPutAlpha, for row loops that want it inlined.
inline void pixelPutAlphaInline(sBGRA* dst, uint32_t col, uint32_t a) {
    a &= 0xFFu;
    if (a == 0) return;
    if (a == 255) {
        copyColourKeepAlpha(dst, col);
        return;
    }
    const uint32_t ws = a * 32897u;
    const uint32_t wd = 8388735u - ws;
    dst->B = static_cast<uint8_t>((wd * dst->B + ws * (col & 0xFFu)) >> 23);
    dst->G = static_cast<uint8_t>((wd * dst->G + ws * ((col >> 8) & 0xFFu)) >> 23);
    dst->R = static_cast<uint8_t>((wd * dst->R + ws * ((col >> 16) & 0xFFu)) >> 23);
}
// The same bytes as pixelPutAlpha, the four channels at once with SSE2.
void pixelPutAlphaSIMD(sBGRA* dst, uint32_t col, uint32_t a);
// pixelPutAlphaSIMD at the opacity a scaled by the colour's own alpha.
void pixelPutColorAlphaSIMD(sBGRA* dst, uint32_t col, uint32_t a);
// All four bytes, alpha included; a is not used.
void storePixel32(sBGRA* dst, uint32_t col, uint32_t a);
// storePixel32 over a row: the source row copied.
void storePixelRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity, TPutAlpha rule);
inline constexpr SPixelOp opStorePixel32{storePixel32, storePixelRow, true};
// Multiply by the colour faded towards white by the opacity.
void putMulTable(sBGRA* dst, uint32_t col, uint32_t a);
// Add the colour at the opacity, saturating at 255.
void putAddTable(sBGRA* dst, uint32_t col, uint32_t a);
// Subtract the colour at the opacity, saturating at 0.
void putSubTable(sBGRA* dst, uint32_t col, uint32_t a);

// ---- 8-bit puts (fptrMixPixel1) ----

void storeByte(uint8_t* dst, uint8_t a);
void maxByte(uint8_t* dst, uint8_t a);
// *dst * a / 255, rounded down.
void mulByte(uint8_t* dst, uint8_t a);

// ---- dissolve ----
//
// Dithered layers put a pixel only where the dissolve level, scaled by the
// colour's alpha, beats the next draw of a generator. The state (inner put,
// generator, level) is per thread, so a composite on one thread never disturbs
// the pattern of another; on each thread, set it up and use it within one
// compositing pass.

// Copies inner, rand and level into this thread's dissolve state. Pass a copy
// of a layer's own generator so that a redraw gives the same pattern.
void setupDissolvePut(fptrPixelPut4core inner, const SRand& rand, uint8_t level);
// Advances this thread's generator once; calls the inner put when
// mul255(level, colour alpha) is above the drawn value. Until the thread has
// set the state up, nothing is ever drawn.
void dissolvePut(sBGRA* dst, uint32_t col, uint32_t a);

// ---- lookup tables ----
//
// Built once before main runs and never changed afterwards, so any thread may
// read them. The pointers below are valid at all times; code that itself runs
// during static initialisation must call initPixelTables() (or use the get...
// accessors) before reading through them.

// For a divisor a, floor(x / a) = ((x + bias) * mult) >> shift.
struct SAlphaDiv {
    uint32_t bias, mult, shift;
};
static_assert(sizeof(SAlphaDiv) == 12);

// [x * 256 + y] = x * y / 255, rounded down.
extern const uint8_t* const MulTable;
// [o * 256 + c] = 255 - (255 - c) * o / 255: c faded towards white as o falls.
extern const uint8_t* const InvMulTable;
// [s * 256 + d]: the soft-light power curve of source s applied to d.
extern const uint8_t* const SoftLightTable;
// [a]: the division by a; entry 0 is all zeros and never used.
extern const SAlphaDiv* const AlphaDivTable;

// floor(x / a) through the table entry of a, in 32-bit arithmetic; exact for
// 0 <= x <= 255 * a.
inline uint32_t alphaDivide(uint32_t x, const SAlphaDiv& e) {
    return ((x + e.bias) * e.mult) >> e.shift;
}

// Each builder fills its tables the first time it is called and does nothing
// afterwards; concurrent calls are safe.
void initMulTables();
void buildSoftLightTable();
void buildAlphaDivTable();
// All of the above.
void initPixelTables();

// The tables, built if they were not yet.
const uint8_t* getMulTable();
const uint8_t* getInvMulTable();
const uint8_t* getSoftLightTable();
const SAlphaDiv* getAlphaDivTable();
