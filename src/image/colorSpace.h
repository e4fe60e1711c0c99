// Colour records and the conversions between RGB and the other colour spaces
// the program works in: integer and 16.16 HSL, 16.16 HSV, 16.16 CMYK and the
// hue-chroma-luma form of the non-separable blend modes.
//
// Filters, palette readers, the lightness-curve put and the blend kernels all
// call these, and their results end up in replayed drawings, so every formula
// keeps its exact integer or single-precision arithmetic.
//
// Every routine is reentrant. The HSV pair keeps its sector and intermediate
// values in per-thread scratch, so the merge thread and the user-interface
// thread may convert at the same time.
#pragma once

#include <cstdint>

#include "image/Numeric.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"

// ---- pixel records (field order is byte order) ----

// The same colour as sBGRA with red first (gradient stops, colour slots).
union sRGBA {
    struct {
        uint8_t R, G, B, A;
    };
    uint32_t all;
};
// Three-byte pixel of 24-bit rows and event colours.
struct sBGR {
    uint8_t B, G, R;
};
// Wide per-channel accumulator.
struct sdRGBA {
    uint32_t r, g, b, a;
};
// Floating-point per-channel accumulator.
struct sfRGBA {
    float r, g, b, a;
};
static_assert(sizeof(sRGBA) == 4 && sizeof(sBGR) == 3 && sizeof(sdRGBA) == 16 && sizeof(sfRGBA) == 16);

using asBGRA = sBGRA[];
using pasBGRA = sBGRA*;
using psRGBA = sRGBA*;
using psBGR = sBGR*;

// ---- conversion records ----

// hue 0..359 degrees, lightness and saturation 0..255.
struct sHSL {
    int32_t h, l, s;
};
// 16.16: hue in degrees (0 .. 360 << 16), lightness and saturation 0 .. 0xFF0000.
struct sHSLFixed {
    int32_t h, l, s;
};
// 16.16: hue in degrees, saturation and value 0 .. 0xFF0000.
struct sHSVFixed {
    int32_t h, s, v;
};
// 16.16 ink amounts 0 .. 0xFF0000 (0 is no ink).
struct sCMYKFixed {
    int32_t c, m, y, k;
};
// hue 0..359 degrees, chroma 0..255, luma 0..255.
struct sHCY {
    int32_t h, c, y;
};
static_assert(sizeof(sHSL) == 12 && sizeof(sHSLFixed) == 12 && sizeof(sHSVFixed) == 12 &&
              sizeof(sCMYKFixed) == 16 && sizeof(sHCY) == 12);

// ---- simple measures ----

// dB*dB + dG*dG + dR*dR of two colours (B in the low byte); alpha is ignored.
int32_t colorDistanceSq(uint32_t c1, uint32_t c2);
// (19595*r + 38469*g + 7472*b) >> 16 for channels 0..255.
inline int32_t lumaOf(int32_t r, int32_t g, int32_t b) {
    return Shr(19595 * r + 38469 * g + 7472 * b, 16);
}
inline int32_t luminance(const sBGR* p) {
    return lumaOf(p->R, p->G, p->B);
}
inline int32_t luminance(const sBGRA* p) {
    return lumaOf(p->R, p->G, p->B);
}

// ---- integer HSL ----

void rgbToHSL(const sBGR& c, sHSL& hsl);
inline void rgbToHSL(const sBGRA& c, sHSL& hsl) {
    rgbToHSL(sBGR{c.B, c.G, c.R}, hsl);
}
// A hue whose sector is 6 or more (hue above 360, or negative) leaves c as it was.
void hslToRGB(const sHSL& hsl, sBGR& c);

// ---- 16.16 HSL ----
// The "RGB bytes" below are three bytes in the order red, green, blue.

// Channels scaled to fractions of 255 by an exact division.
void rgbBytesToHSLFixed(const uint8_t* rgb, sHSLFixed& hsl);
void hslFixedToRGBBytes(const sHSLFixed& hsl, uint8_t* rgb);
// The 32-bit pixel col (blue in the low byte) through rgbBytesToHSLFixed.
void colorToHSLFixed(uint32_t col, sHSLFixed& hsl);
// Writes blue, green and red of *dst; its alpha stays.
void hslFixedToColor(const sHSLFixed& hsl, sBGRA* dst);
// Twins of the above for the hue and saturation filter: the channels and
// fractions are scaled by a multiply and shift instead of a division, so the
// results may differ in the last bit from the pair above.
void rgbToHSLFixed(const uint8_t* rgb, sHSLFixed& hsl);
void hslToRGBFixed(const sHSLFixed& hsl, uint8_t* rgb);

// ---- 16.16 HSV and CMYK ----

void rgbToHSVFixed(const uint8_t* rgb, sHSVFixed& hsv);
// The hue may lie outside one turn; whole turns do not change the colour.
void hsvToRGBFixed(const sHSVFixed& hsv, uint8_t* rgb);
void cmykToRGB(const sCMYKFixed& cmyk, uint8_t* rgb);

// ---- hue, chroma, luma ----

// hcy.h is 0..359. Writes blue, green, red (pixel order) to bgr[0..2]. A luma that cannot be
// reached at the requested chroma lowers the chroma, so no channel leaves 0..255.
void hcyToRGB(const sHCY& hcy, uint8_t* bgr);

// ---- byte order and rows ----

// Copy three bytes with the first and third swapped (src may equal dst); return dst.
uint8_t* bgrToRGB(const uint8_t* src, uint8_t* dst);
uint8_t* rgbToBGR(const uint8_t* src, uint8_t* dst);
// Swaps bytes 0 and 2 of *col.
void swapRBInPlace(uint32_t* col);
inline uint32_t rgbaToBGRA(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}
inline uint32_t bgraToRGBA(uint32_t c) {
    return rgbaToBGRA(c);
}
// count 3-byte pixels to 4-byte pixels; every destination alpha byte stays.
void row24To32(sBGRA* dst, const sBGR* src, int32_t count);
// count 4-byte pixels to 3-byte pixels, alpha dropped.
void row32To24(sBGR* dst, const sBGRA* src, int32_t count);

// ---- interpolation and fills ----

// Per byte of four: a + ((b - a) * num) / den, the quotient truncated toward
// zero. den must not be 0.
void lerpColor(uint32_t* dst, uint32_t a, uint32_t b, int32_t num, int32_t den);
// The same with each channel widened to 16.16 and a 64-bit product, so num and
// den may be large; the byte is the whole part of the 16.16 result.
void lerpColorFixed(uint32_t* dst, uint32_t a, uint32_t b, int32_t num, int32_t den);
// count 4-byte entries of the grey ramp (i * 255) / (count - 1) in blue, green
// and red, alpha untouched; a count below 2 writes nothing.
void fillGreyRamp(sBGRA* dst, int32_t count);
// Stores the 32-bit value at src count times.
void fillDWordsFrom(void* dst, const void* src, int32_t count);
// Copies count 32-bit values (the two blocks may overlap).
void copyDWords(void* dst, const void* src, int32_t count);
