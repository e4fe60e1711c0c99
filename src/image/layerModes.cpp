#include "image/layerModes.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "image/colorSpace.h"
#include "image/layerAddRowsAvx2.h"
#include "image/layerAddRowsAvx512.h"
#include "image/layerAddRowsSse2.h"
#include "image/layerRowsAvx2.h"
#include "image/strokePut.h"

// Each mode is a small struct of pure inline functions on one pixel. The
// per-pixel kernels of the table and the row loops both call those same
// functions, so the two give the same bytes by construction. A mode whose
// paint kernel rounds differently from its compositing kernel carries the
// paint form beside the other (paint); every other mode paints with its
// compositing kernel. The functions of
// the modes that vectorise are branch-free: cases are computed side by side
// and chosen with selects, which the compiler turns into vector blends.
//
// The row loops are written for the vectoriser; this file is compiled with
// -fvect-cost-model=dynamic and -fno-trapping-math (src/image/CMakeLists.txt):
// the vectoriser may then weigh a vector loop with a scalar tail instead of
// refusing every loop whose trip count is not a known multiple of the vector
// length, and a possible floating-point trap does not keep it from computing
// both sides of a choice (the kernels never trap and never read the exception
// flags). Neither option changes a result.
#include "image/blendFns.h"

namespace {

using u32 = uint32_t;

// Every per-mode function below is forced inline: they must melt into the row
// loops, however large they are, or the loops cannot vectorise.

// Calls fn(0), fn(1), fn(2) for blue, green and red as straight-line code, so
// the vectoriser sees one flat body per pixel.
template <class Fn> [[gnu::always_inline]] inline void eachColour(Fn&& fn) {
    fn(0);
    fn(1);
    fn(2);
}

using blendfn::divFloor;

// p moved towards q by w / 255: the per-channel result of pixelPutAlphaSIMD.
[[gnu::always_inline]] inline u32 lerp255(u32 p, u32 q, u32 w) {
    return div255((255 - w) * p + w * q);
}

// ---- mode functions B(d, s) ----
//
// Separable modes give f(d, s) per channel; the others fill all three
// channels at once with blend3. kVector tells the row loops whether the mode
// is worth running branch-free (it is not when each pixel looks up a table).

struct SeparableFn {
    static constexpr bool kVector = true;
    static constexpr bool kOwnBlt = false;
    static constexpr bool kInvertSource = false;
};

struct ScreenFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::screenWholeFloor(d, s); }
    static int32_t paint(int32_t d, int32_t s) { return blendfn::screenProductFloor(d, s); }
};

struct OverlayFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::overlay(d, s); }
};

struct HardLightFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::hardLightProductFloor(d, s); }
    static int32_t paint(int32_t d, int32_t s) { return blendfn::hardLightWholeFloor(d, s); }
};

// The brightening curve of soft light painting, D(d), in 16.16: a cubic below
// a quarter, the square root above it.
int32_t softLightCurveAt(int32_t d) {
    const fixp i = (d << 16) / 255;
    const fixp v = i < 16385 ? fixMul(fixMul(16 * i - 786432, i) + 262144, i) : fixSqrt(i);
    return (v * 255) >> 16;
}

// Built before main; painting reads it without a guard.
const std::array<int32_t, 256> kSoftLightCurve = [] {
    std::array<int32_t, 256> t{};
    for (int32_t d = 0; d < 256; ++d) t[d] = softLightCurveAt(d);
    return t;
}();

// Compositing looks the power curve up, one table lookup per channel that
// leaves nothing for the vectoriser to work with; painting darkens by
// d * (255 - d) below the middle and lightens along D above it.
struct SoftLightFn : SeparableFn {
    static constexpr bool kVector = false;
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return SoftLightTable[s * 256 + d]; }
    static int32_t paint(int32_t d, int32_t s) {
        if (s < 128) return (255 * d - (255 - 2 * s) * static_cast<int32_t>(mul255(d, 255 - d))) / 255;
        return (255 * d + (kSoftLightCurve[d] - d) * (2 * s - 255)) / 255;
    }
};

struct DifferenceFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return d > s ? d - s : s - d; }
};

struct ExclusionFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) {
        return blendfn::exclusionDoubleProductFloor(d, s);
    }
    static int32_t paint(int32_t d, int32_t s) { return blendfn::exclusionProductFloorDoubled(d, s); }
};

struct DarkenFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return std::min<u32>(d, s); }
};

struct LightenFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return std::max<u32>(d, s); }
};

struct BurnFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::burn(d, s); }
};

struct DodgeFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::dodge(d, s); }
};

struct VividLightFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::vividLight(d, s); }
};

struct LinearLightFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::linearLight(d, s); }
};

struct PinLightFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return blendfn::pinLight(d, s); }
};

[[gnu::always_inline]] inline u32 subtractClamped(u32 d, u32 v) {
    return d > v ? d - v : 0;
}

struct SubFn : SeparableFn {
    static constexpr bool kOwnBlt = true;
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return subtractClamped(d, s); }
    [[gnu::always_inline]] inline static u32 blt(u32 d, u32 s, u32 a) {
        return subtractClamped(d, div255(s * a));
    }
};

// Subtracts the negative of the source: a white source is neutral.
struct SubNegFn : SubFn {
    static constexpr bool kInvertSource = true;
};

// ---- non-separable modes: hue, chroma and luma ----
//
// The hue, chroma and luma of a pixel and hcyToRGB, written out so that the
// row loops vectorise: every case is computed side by side and chosen with
// selects, and the per-sector table lookups become selects on the sector.
// The float operations are those of hcyToRGB, one by one and in the same
// order, and IEEE single precision gives the same result for them in any
// lane of any instruction set (no contraction into fused multiply-adds), so
// the bytes are those of hcyToRGB. A test holds both pieces to their
// out-of-line definitions over every input the modes can give them.

struct HcyProps {
    int32_t h, c, y;
};

// x rounded to the nearest whole number with ties to even, for |x| < 2^22:
// past 1.5 * 2^23 a float has no fraction bits, so the addition rounds in the
// default rounding mode (as Round does), and taking the constant away again is
// exact. Unlike a call to the rounding functions this vectorises on every
// instruction set.
[[gnu::always_inline]] inline int32_t roundSmallHalfEven(float x) {
    constexpr float kShift = 12582912.0f;
    return static_cast<int32_t>((x + kShift) - kShift);
}

// cond ? a : b as masks. Nested selects between the sectors' cases merge
// into one many-way choice the vectoriser gives up on; masks stay flat.
[[gnu::always_inline]] inline u32 pick(bool cond, u32 a, u32 b) {
    const u32 m = 0u - static_cast<u32>(cond);
    return (a & m) | (b & ~m);
}

[[gnu::always_inline]] inline int32_t pick(bool cond, int32_t a, int32_t b) {
    return static_cast<int32_t>(pick(cond, static_cast<u32>(a), static_cast<u32>(b)));
}

// Grey pixels have hue 0 and chroma 0. The hue is 60 * n / c rounded to
// nearest with ties to even, taken from a float quotient: the quotient is at
// most 60 in size, and one that is not a half lies at least 1 / 510 from one,
// far beyond the rounding error of the division, so the float rounds as the
// exact quotient would; a half (or a whole number) is exact in a float. The
// hue is 0..359.
[[gnu::always_inline]] inline HcyProps hcyOf(u32 px) {
    const int32_t b = static_cast<int32_t>(px & 0xFFu), g = static_cast<int32_t>((px >> 8) & 0xFFu),
                  r = static_cast<int32_t>((px >> 16) & 0xFFu);
    const int32_t mx = std::max(std::max(r, g), b), mn = std::min(std::min(r, g), b);
    const int32_t c = mx - mn;
    // Ties go to red, then green.
    const bool redMax = r == mx, greenMax = (r != mx) & (g == mx);
    const int32_t n = pick(redMax, g - b, pick(greenMax, b - r, r - g));
    const int32_t base = pick(redMax, 0, pick(greenMax, 120, 240));
    const int32_t h0 =
        roundSmallHalfEven(static_cast<float>(n * 60) / static_cast<float>(pick(c != 0, c, 1))) + base;
    const int32_t h = h0 + (h0 < 0 ? 360 : 0);
    return {pick(c != 0, h, 0), c, lumaOf(r, g, b)};
}

// hcyToRGB(h, c, y) for h 0..359 into t (blue, green, red). Each flag below
// is taken straight from h: a flag derived from another select becomes a
// choice between masks, which the vectoriser cannot do either.
[[gnu::always_inline]] inline void fromHcy(int32_t h, int32_t c, int32_t y, u32* t) {
    const float cf = static_cast<float>(c) / 255.0f;
    const float yf = static_cast<float>(y) / 255.0f;
    const int32_t h120 = h - 120 * ((h >= 120 ? 1 : 0) + (h >= 240 ? 1 : 0)); // h % 120
    const float x = 1.0f - __builtin_fabsf(static_cast<float>(h120) / 60.0f - 1.0f);

    // Which channel carries the chroma (the largest) and which the hue's
    // slope (the middle one) in each 60-degree sector.
    const bool redLargest = (h < 60) | (h >= 300), greenLargest = (h >= 60) & (h < 180);
    const bool blueLargest = (h >= 180) & (h < 300);
    const bool greenMid = (h < 60) | ((h >= 180) & (h < 240));
    const bool redMid = ((h >= 60) & (h < 120)) | ((h >= 240) & (h < 300));
    const bool blueMid = ((h >= 120) & (h < 180)) | (h >= 300);
    // Their luma weights.
    const float wMax = redLargest ? 0.2989f : (greenLargest ? 0.5866f : 0.1145f);
    const float oneMinusWMax = redLargest ? 0.7011f : (greenLargest ? 0.4134f : 0.8855f);
    const float wMid = greenMid ? 0.5866f : (redMid ? 0.2989f : 0.1145f);
    const float wMidX = wMid * x;

    const float m = yf - (wMax * cf + wMidX * cf);
    // Too dark for this chroma at this hue: keep the luma, lower the chroma.
    const float c1 = cf + m / (wMax + wMidX);
    // Too light: the largest channel would pass white.
    const float c2 = (1.0f - yf) / (oneMinusWMax - wMidX);
    const float m2 = yf - (wMax + wMidX) * c2;
    const float plainMax = cf + m;
    const bool dark = m < 0.0f, light = (m >= 0.0f) & (plainMax > 1.0f);
    const float vMax = dark ? c1 : (light ? c2 + m2 : plainMax);
    const float vMid = dark ? x * c1 : (light ? x * c2 + m2 : x * cf + m);
    const float vMin = dark ? 0.0f : (light ? m2 : m);

    // Round gives an int64 that the byte cast wraps; the values stay far
    // inside the float trick's range.
    const u32 bMax = static_cast<u32>(roundSmallHalfEven(vMax * 255.0f)) & 0xFFu;
    const u32 bMid = static_cast<u32>(roundSmallHalfEven(vMid * 255.0f)) & 0xFFu;
    const u32 bMin = static_cast<u32>(roundSmallHalfEven(vMin * 255.0f)) & 0xFFu;

    const u32 grey = static_cast<u32>(y) & 0xFFu;
    const bool chroma = c != 0;
    t[0] = pick(chroma, pick(blueLargest, bMax, pick(blueMid, bMid, bMin)), grey);
    t[1] = pick(chroma, pick(greenLargest, bMax, pick(greenMid, bMid, bMin)), grey);
    t[2] = pick(chroma, pick(redLargest, bMax, pick(redMid, bMid, bMin)), grey);
}

// ---- the same four modes painted: integer chroma and luma ----

struct ColourProps {
    int32_t r, g, b, chroma, luma;
};

inline int32_t byteAt(u32 px, int c) {
    return static_cast<int32_t>((px >> (8 * c)) & 0xFFu);
}

inline ColourProps propsOf(u32 px) {
    const int32_t b = byteAt(px, 0), g = byteAt(px, 1), r = byteAt(px, 2);
    return {r, g, b, std::max({r, g, b}) - std::min({r, g, b}), lumaOf(r, g, b)};
}

inline int32_t clampByte(int32_t v) {
    return std::clamp(v, 0, 255);
}

// colour's hue at chroma C and luma L, keeping colour's alpha byte. Where the
// luma would push the brightest channel past white the channels are pulled
// towards white instead of being cut off.
u32 setChromaLum(u32 colour, int32_t C, int32_t L) {
    const ColourProps p = propsOf(colour);
    const int32_t mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    int32_t r, g, b;
    if (C == 0 || mx == mn) {
        r = g = b = L;
    } else {
        const int32_t span = mx - mn;
        r = ((p.r - mn) * C) / span;
        g = ((p.g - mn) * C) / span;
        b = ((p.b - mn) * C) / span;
        const int32_t y = lumaOf(r, g, b);
        if (mx + (L - y) > 255) {
            const int32_t k = std::max(1, lumaOf(mx - r, mx - g, mx - b));
            r = 255 - ((mx - r) * (255 - L)) / k;
            g = 255 - ((mx - g) * (255 - L)) / k;
            b = 255 - ((mx - b) * (255 - L)) / k;
        } else if (L < y) {
            r = (r * L) / y;
            g = (g * L) / y;
            b = (b * L) / y;
        } else {
            r += L - y;
            g += L - y;
            b += L - y;
        }
    }
    return (colour & 0xFF000000u) | static_cast<u32>(clampByte(r)) << 16 |
           static_cast<u32>(clampByte(g)) << 8 | static_cast<u32>(clampByte(b));
}

// Compositing works in hue, chroma and luma (blend3); painting in integer
// chroma and luma (paint), which rounds differently.
struct NonSeparableFn {
    static constexpr bool kVector = true;
    static constexpr bool kOwnBlt = false;
    static constexpr bool kInvertSource = false;
};

struct HueFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hs.h, hd.c, hd.y, t);
        // A grey source has no hue to give.
        const u32 grey = static_cast<u32>(hd.y);
        const bool hasHue = hs.c != 0;
        t[0] = pick(hasHue, t[0], grey);
        t[1] = pick(hasHue, t[1], grey);
        t[2] = pick(hasHue, t[2], grey);
    }
    static u32 paint(u32 d, u32 s) {
        const ColourProps pd = propsOf(d);
        return setChromaLum(s, pd.chroma, pd.luma);
    }
};

struct SaturationFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hd.h, hs.c, hd.y, t);
    }
    static u32 paint(u32 d, u32 s) { return setChromaLum(d, propsOf(s).chroma, propsOf(d).luma); }
};

struct ColorFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hs.h, hs.c, hd.y, t);
    }
    static u32 paint(u32 d, u32 s) { return setChromaLum(s, propsOf(s).chroma, propsOf(d).luma); }
};

struct LuminosityFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hd.h, hd.c, hs.y, t);
    }
    static u32 paint(u32 d, u32 s) {
        const ColourProps pd = propsOf(d);
        return setChromaLum(d, pd.chroma, propsOf(s).luma);
    }
};

// ---- pixel kernels of a mode ----
//
// blt(d, s, a): the colour of d blended with s at effective alpha a, d's
// alpha kept. mix(d, s, a): the same onto a destination with its own alpha.
// d and s are whole pixels (blue in the low byte) and the result is the new
// destination pixel: one load and one unconditional store per pixel suit the
// vectoriser far better than byte accesses, some of them conditional.

[[gnu::always_inline]] inline u32 channel(u32 px, int c) {
    return (px >> (8 * c)) & 0xFFu;
}

// Source alpha times layer opacity: the effective alpha the row loops pass.
struct ScaledAlpha {
    static u32 rowAlpha(u32 sourceAlpha, u32 opacity) { return div255(sourceAlpha * opacity); }
};

template <class F> [[gnu::always_inline]] inline void modeBlend3(u32 d, u32 s, u32* t) {
    if constexpr (requires { F::f(0u, 0u); }) {
        eachColour([&](int c) __attribute__((always_inline)) { t[c] = F::f(channel(d, c), channel(s, c)); });
    } else {
        F::blend3(d, s, t);
    }
}

// The modes with a mode function B(d, s).
//
// blt: the colour moves from d towards B(d, s) by a.
// mix: where the destination is transparent the mode result is pulled
// towards the plain source, then source-over by the composite alpha an.
// With ad = 255 that is exactly blt and with ad = 0 exactly the source, so
// only a = 0 (and the modes with their own blt or an inverted source) need
// cases of their own.
template <class F> struct FramedMode : ScaledAlpha {
    static constexpr bool kVector = F::kVector;

    [[gnu::always_inline]] inline static u32 blt(u32 d, u32 s, u32 a) {
        if constexpr (F::kInvertSource) s ^= 0x00FFFFFFu;
        u32 out = d & 0xFF000000u;
        if constexpr (F::kOwnBlt) {
            eachColour([&](int c) __attribute__((always_inline)) {
                out |= F::blt(channel(d, c), channel(s, c), a) << (8 * c);
            });
        } else {
            u32 t[3];
            modeBlend3<F>(d, s, t);
            eachColour([&](int c) __attribute__((always_inline)) {
                out |= lerp255(channel(d, c), t[c], a) << (8 * c);
            });
        }
        return out;
    }

    [[gnu::always_inline]] inline static u32 mix(u32 d, u32 s0, u32 a) {
        const u32 ad = d >> 24;
        // At a = 0 this is ad, and the colour is kept below.
        const u32 an = ad + a - mul255(ad, a);
        const u32 den = an != 0 ? an : 1;
        const u32 s = F::kInvertSource ? s0 ^ 0x00FFFFFFu : s0;
        // The colour the result is pulled to where the destination is
        // transparent; onto nothing that is the source itself, not its
        // negative.
        const u32 pullTo = F::kInvertSource && ad == 0 ? s0 : s;
        u32 t[3];
        modeBlend3<F>(d, s, t);
        u32 out = an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c);
            const u32 pulled = lerp255(t[c], channel(pullTo, c), 255 - ad);
            // a = 0 keeps the colour: dc * den / den is dc.
            const u32 num = a != 0 ? div255(dc * ad) * (255 - a) + pulled * a : dc * den;
            u32 v = divFloor(num, den);
            if constexpr (F::kOwnBlt) v = ad == 255 ? F::blt(dc, channel(s, c), a) : v;
            out |= v << (8 * c);
        });
        return out;
    }
};

// The coverage of source-over: the destination's alpha ad, the part both
// pixels cover, the joined alpha an, and the divisor den that brings
// alpha-weighted colours back: an, or 1 on an empty pixel (empty = 1),
// where adding d once more keeps its colour.
struct Coverage {
    u32 ad, both, an, empty, den;
};

[[gnu::always_inline]] inline Coverage coverageOf(u32 d, u32 a) {
    const u32 ad = d >> 24;
    const u32 both = mul255(ad, a);
    const u32 an = ad + a - both;
    const u32 empty = an == 0 ? 1 : 0;
    return {ad, both, an, empty, an + empty};
}

struct NormalMode : ScaledAlpha {
    static constexpr bool kVector = true;

    [[gnu::always_inline]] inline static u32 blt(u32 d, u32 s, u32 a) {
        u32 out = d & 0xFF000000u;
        eachColour([&](int c) __attribute__((always_inline)) {
            out |= lerp255(channel(d, c), channel(s, c), a) << (8 * c);
        });
        return out;
    }

    // Source-over with straight alpha. The general formula already gives the
    // source at a = 255 or ad = 0, the plain blend at ad = 255 and d back at
    // a = 0, except on an empty pixel (an = 0), where the extra d keeps the
    // colour.
    [[gnu::always_inline]] inline static u32 mix(u32 d, u32 s, u32 a) {
        const Coverage k = coverageOf(d, a);
        const u32 wd = mul255(k.ad, 255 - a);
        u32 out = k.an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c);
            out |= divFloor(dc * wd + channel(s, c) * a + dc * k.empty, k.den) << (8 * c);
        });
        return out;
    }
};

struct MulMode : ScaledAlpha {
    static constexpr bool kVector = true;

    // Multiply by the source faded towards white as a falls.
    [[gnu::always_inline]] inline static u32 bltChannel(u32 d, u32 s, u32 a) {
        return div255(d * (255 - div255((255 - s) * a)));
    }

    [[gnu::always_inline]] inline static u32 blt(u32 d, u32 s, u32 a) {
        u32 out = d & 0xFF000000u;
        eachColour([&](int c) __attribute__((always_inline)) {
            out |= bltChannel(channel(d, c), channel(s, c), a) << (8 * c);
        });
        return out;
    }

    // Source-over with the product where both pixels are opaque (weight m).
    // As in NormalMode, a = 0 gives d back by itself.
    [[gnu::always_inline]] inline static u32 mix(u32 d, u32 s, u32 a) {
        const Coverage k = coverageOf(d, a);
        const u32 m = k.both;
        u32 out = k.an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c), sc = channel(s, c);
            // Never negative: m <= min(ad, a) and the product is at most d and s.
            const u32 x = dc * k.ad + sc * a + m * div255(dc * sc) - m * (dc + sc) + dc * k.empty;
            out |= (k.ad == 255 ? bltChannel(dc, sc, a) : divFloor(x, k.den)) << (8 * c);
        });
        return out;
    }
};

struct AddMode : ScaledAlpha {
    static constexpr bool kVector = true;

    [[gnu::always_inline]] inline static u32 blt(u32 d, u32 s, u32 a) {
        u32 out = d & 0xFF000000u;
        eachColour([&](int c) __attribute__((always_inline)) {
            out |= std::min<u32>(255, channel(d, c) + div255(channel(s, c) * a)) << (8 * c);
        });
        return out;
    }

    // Both alpha-weighted colours summed: at ad = 255 this is blt exactly. As
    // in NormalMode, a = 0 gives d back by itself.
    [[gnu::always_inline]] inline static u32 mix(u32 d, u32 s, u32 a) {
        const Coverage k = coverageOf(d, a);
        u32 out = k.an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c);
            out |= std::min<u32>(255, divFloor(dc * k.ad + channel(s, c) * a + dc * k.empty, k.den))
                   << (8 * c);
        });
        return out;
    }
};

// A layer set that passes its content through: the source is the set's
// composed result with its own alpha, and a is the set's opacity, so the
// target moves towards the composed pixel, alpha included.
struct PassThroughMode {
    static constexpr bool kVector = true;

    static u32 rowAlpha(u32 /*sourceAlpha*/, u32 opacity) { return opacity; }

    [[gnu::always_inline]] inline static u32 blt(u32 d, u32 s, u32 a) { return NormalMode::blt(d, s, a); }

    [[gnu::always_inline]] inline static u32 mix(u32 d, u32 s, u32 a) {
        const u32 ad = d >> 24, sa = s >> 24;
        // A transparent source changes nothing: at weight 0 each formula below
        // gives the destination back.
        const u32 w = sa != 0 ? a : 0;
        // Onto an empty pixel the colour is copied outright.
        const u32 wc = ad != 0 ? w : (w != 0 ? 255u : 0u);
        // The alpha moves towards the source's too, except that an opaque
        // destination stays opaque unless it is replaced outright.
        const u32 opaque = w == 255 ? sa : 255u;
        u32 out = (ad == 255 ? opaque : lerp255(ad, sa, w)) << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            out |= lerp255(channel(d, c), channel(s, c), wc) << (8 * c);
        });
        return out;
    }
};

using ScreenMode = FramedMode<ScreenFn>;
using OverlayMode = FramedMode<OverlayFn>;
using HardLightMode = FramedMode<HardLightFn>;
using SoftLightMode = FramedMode<SoftLightFn>;
using DifferenceMode = FramedMode<DifferenceFn>;
using ExclusionMode = FramedMode<ExclusionFn>;
using DarkenMode = FramedMode<DarkenFn>;
using LightenMode = FramedMode<LightenFn>;
using BurnMode = FramedMode<BurnFn>;
using DodgeMode = FramedMode<DodgeFn>;
using HueMode = FramedMode<HueFn>;
using SaturationMode = FramedMode<SaturationFn>;
using ColorMode = FramedMode<ColorFn>;
using LuminosityMode = FramedMode<LuminosityFn>;
using SubMode = FramedMode<SubFn>;
using SubNegMode = FramedMode<SubNegFn>;
using LinearLightMode = FramedMode<LinearLightFn>;
using VividLightMode = FramedMode<VividLightFn>;
using PinLightMode = FramedMode<PinLightFn>;

// ---- per-pixel entry points ----

template <class M> inline void bltPixel(sBGRA* dst, u32 col, u32 a) {
    a &= 0xFFu;
    if (a == 0) return;
    dst->all = M::blt(dst->all, col, a);
}

template <class M> inline void mixPixel(sBGRA* dst, u32 col, u32 a) {
    a &= 0xFFu;
    if (a == 0) return;
    dst->all = M::mix(dst->all, col, a);
}

// The paint kernel of a mode with a paint form of its own: the colour of d
// moves towards the paint result by a, with the arithmetic of pixelPutAlpha;
// the alpha stays.
template <class F> void paintPixel(sBGRA* dst, u32 col, u32 a) {
    a &= 0xFFu;
    if (a == 0) return;
    const u32 d = dst->all;
    u32 t;
    if constexpr (requires { F::f(0u, 0u); }) {
        t = 0;
        eachColour([&](int c) { t |= static_cast<u32>(F::paint(byteAt(d, c), byteAt(col, c))) << (8 * c); });
    } else {
        t = F::paint(d, col);
    }
    // lerp255 with the weights taken once.
    const u32 ws = a * 32897u, wd = 8388735u - ws;
    u32 out = d & 0xFF000000u;
    eachColour([&](int c) { out |= ((wd * channel(d, c) + ws * channel(t, c)) >> 23) << (8 * c); });
    dst->all = out;
}

// A paint kernel at the opacity scaled by the colour's own alpha: fnPutA.
template <fptrPixelPut4core Put> void scaledByColourAlpha(sBGRA* dst, u32 col, u32 a) {
    Put(dst, col, div255((a & 0xFFu) * (col >> 24)));
}

// ---- row loops ----
//
// One loop body, compiled for the baseline instruction set and again for
// AVX2 (8 lanes and a true 32-bit multiply), the latter chosen at run time
// when the processor has it. Both give the bytes of the per-pixel kernels:
// the arithmetic is integer and exact float division, which no instruction
// set rounds differently.

template <class M, bool kMix>
[[gnu::always_inline]] inline void rowBody(uint32_t* __restrict dst, const uint32_t* __restrict src,
                                           int32_t count, u32 opacity) {
    for (int32_t i = 0; i < count; ++i) {
        const u32 d = dst[i], s = src[i];
        const u32 a = M::rowAlpha(s >> 24, opacity);
        if constexpr (!M::kVector) {
            // Not vectorised: skip what changes nothing.
            if (a == 0) continue;
        }
        dst[i] = kMix ? M::mix(d, s, a) : M::blt(d, s, a);
    }
}

// Rows are taken as plain 32-bit words: the compiler cannot tell apart the
// union members of two pixels and would give up on the loop.
template <class M, bool kMix>
[[gnu::noinline]] void rowLoopBaseline(sBGRA* dst, const sBGRA* src, int32_t count, u32 opacity) {
    rowBody<M, kMix>(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), count,
                     opacity);
}

template <class M, bool kMix>
[[gnu::noinline, gnu::target("avx2")]] void rowLoopAvx2(sBGRA* dst, const sBGRA* src, int32_t count,
                                                        u32 opacity) {
    rowBody<M, kMix>(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), count,
                     opacity);
}

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// The rows with an AVX-512 form of their own (the normal blend, the add onto
// an opaque destination and onto one with alpha) take it on processors that have the
// foundation and the byte and word instructions, the add mix a faster one
// where the byte permutes of VBMI are there too. At these levels the rows
// without such a form run their AVX2 one.
bool hasAvx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return hasAvx2() && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return has;
}

bool hasAvx512Vbmi() {
    static const bool has = [] {
        __builtin_cpu_init();
        return hasAvx512() && __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return has;
}

// The level asked for, or the best one below it that the processor has.
TLayerRowIsa usableIsa(TLayerRowIsa isa) {
    if (isa > TLayerRowIsa::Avx512Vbmi) isa = TLayerRowIsa::Avx512Vbmi;
    if (isa == TLayerRowIsa::Avx512Vbmi && !hasAvx512Vbmi()) isa = TLayerRowIsa::Avx512;
    if (isa == TLayerRowIsa::Avx512 && !hasAvx512()) isa = TLayerRowIsa::Avx2;
    if (isa == TLayerRowIsa::Avx2 && !hasAvx2()) isa = TLayerRowIsa::Baseline;
    return isa;
}

template <class M, bool kMix>
void runRow(TLayerRowIsa isa, sBGRA* dst, const sBGRA* src, int32_t count, u32 opacity) {
    // The modes that do not vectorise gain nothing from a second build.
    // Rows without an AVX-512 form of their own run their AVX2 one there.
    if (M::kVector && isa != TLayerRowIsa::Baseline) {
        // The two blends that run over whole layers most have rows of their
        // own; they leave a tail of fewer than eight pixels.
        int32_t done = 0;
        if constexpr (!kMix && std::is_same_v<M, NormalMode>) {
            if (isa >= TLayerRowIsa::Avx512) done = normalBltRowAvx512(dst, src, count, opacity);
            done += normalBltRowAvx2(dst + done, src + done, count - done, opacity);
        }
        if constexpr (!kMix && std::is_same_v<M, AddMode>) {
            if (isa >= TLayerRowIsa::Avx512) done = addBltRowAvx512(dst, src, count, opacity);
            done += addBlendRowAvx2Fast(dst + done, src + done, count - done, opacity);
        }
        if constexpr (kMix && std::is_same_v<M, AddMode>) {
            if (isa == TLayerRowIsa::Avx512Vbmi) done = addMixRowAvx512Vbmi(dst, src, count, opacity);
            if (isa == TLayerRowIsa::Avx512) done = addMixRowAvx512(dst, src, count, opacity);
            done += addMixRowAvx2Fast(dst + done, src + done, count - done, opacity);
        }
        if (done < count) rowLoopAvx2<M, kMix>(dst + done, src + done, count - done, opacity);
    } else if (kMix && std::is_same_v<M, SoftLightMode> && isa != TLayerRowIsa::Baseline) {
        // Soft light looks a table up, which only a gather vectorises: its
        // mix has a row of its own, the tail goes the plain way.
        const int32_t done = softLightMixRowAvx2(dst, src, count, opacity);
        if (done < count) rowLoopBaseline<M, kMix>(dst + done, src + done, count - done, opacity);
    } else {
        // The add has rows of its own at the plain level too.
        int32_t done = 0;
        if constexpr (std::is_same_v<M, AddMode>)
            done = kMix ? addMixRowSse2(dst, src, count, opacity) : addBlendRowSse2(dst, src, count, opacity);
        if (done < count) rowLoopBaseline<M, kMix>(dst + done, src + done, count - done, opacity);
    }
}

template <bool kMix>
void rowDispatch(TLayerRowIsa isa, TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count,
                 u32 opacity) {
    if (count <= 0) return;
    isa = usableIsa(isa);
    opacity &= 0xFFu;
    switch (static_cast<u32>(mode) & 127u) {
    case LM_MUL:
        return runRow<MulMode, kMix>(isa, dst, src, count, opacity);
    case LM_ADD:
        return runRow<AddMode, kMix>(isa, dst, src, count, opacity);
    case LM_SUB:
        return runRow<SubMode, kMix>(isa, dst, src, count, opacity);
    case LM_STD:
        return runRow<NormalMode, kMix>(isa, dst, src, count, opacity);
    case LM_SCR:
        return runRow<ScreenMode, kMix>(isa, dst, src, count, opacity);
    case LM_OVLY:
        return runRow<OverlayMode, kMix>(isa, dst, src, count, opacity);
    case LM_HARDLIGHT:
        return runRow<HardLightMode, kMix>(isa, dst, src, count, opacity);
    case LM_SOFTLIGHT:
        return runRow<SoftLightMode, kMix>(isa, dst, src, count, opacity);
    case LM_DIF:
        return runRow<DifferenceMode, kMix>(isa, dst, src, count, opacity);
    case LM_EXCLUSION:
        return runRow<ExclusionMode, kMix>(isa, dst, src, count, opacity);
    case LM_DARK:
        return runRow<DarkenMode, kMix>(isa, dst, src, count, opacity);
    case LM_LIGHT:
        return runRow<LightenMode, kMix>(isa, dst, src, count, opacity);
    case LM_BURN:
        return runRow<BurnMode, kMix>(isa, dst, src, count, opacity);
    case LM_DODGE:
        return runRow<DodgeMode, kMix>(isa, dst, src, count, opacity);
    case LM_HUE:
        return runRow<HueMode, kMix>(isa, dst, src, count, opacity);
    case LM_SATURATION:
        return runRow<SaturationMode, kMix>(isa, dst, src, count, opacity);
    case LM_COLOR:
        return runRow<ColorMode, kMix>(isa, dst, src, count, opacity);
    case LM_LUMINOSITY:
        return runRow<LuminosityMode, kMix>(isa, dst, src, count, opacity);
    case LM_SUBNEG:
        return runRow<SubNegMode, kMix>(isa, dst, src, count, opacity);
    case LM_LINEARLIGHT:
        return runRow<LinearLightMode, kMix>(isa, dst, src, count, opacity);
    case LM_VIVIDLIGHT:
        return runRow<VividLightMode, kMix>(isa, dst, src, count, opacity);
    case LM_PINLIGHT:
        return runRow<PinLightMode, kMix>(isa, dst, src, count, opacity);
    case LM_PASSTHROUGH:
        // Its fnBlt is the plain normal blend.
        if constexpr (kMix) return runRow<PassThroughMode, true>(isa, dst, src, count, opacity);
        return runRow<NormalMode, false>(isa, dst, src, count, opacity);
    default:
        return;
    }
}

TLayerRowIsa bestRowIsa() {
    static const TLayerRowIsa best = usableIsa(TLayerRowIsa::Avx512Vbmi);
    return best;
}

// The row of an op whose kernel, called by kRule, gives the bytes of mode
// M's blend (or mix) row. The row loops count the low byte of the opacity
// only, a kernel called a pixel at a time may see more: anything else runs
// the kernel once a pixel.
template <class M, bool kMix, TPutAlpha kRule>
void modeRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity, TPutAlpha rule) {
    if (rule != kRule || opacity > 255) {
        pixelLoopRow(op, d, s, n, opacity, rule);
        return;
    }
    if (n > 0) runRow<M, kMix>(bestRowIsa(), d, s, n, opacity);
}

// The ops of the mode table. A compositing kernel's row serves the scaled
// opacity (the pass-through mix's the fixed one); a paint kernel that is
// the compositing kernel of its mode at a * (colour alpha) / 255 runs the
// blend row at a fixed opacity.
template <class M> constexpr SPixelOp bltOp{bltPixel<M>, modeRow<M, false, TPutAlpha::Scaled>};
template <class M> constexpr SPixelOp mixOp{mixPixel<M>, modeRow<M, true, TPutAlpha::Scaled>};
template <class M>
constexpr SPixelOp paintOpA{scaledByColourAlpha<bltPixel<M>>, modeRow<M, false, TPutAlpha::Fixed>};
// The table puts of multiplying, adding and subtracting give M's blend bytes.
template <class M, fptrPixelPut4core Put>
constexpr SPixelOp tablePaintOpA{scaledByColourAlpha<Put>, modeRow<M, false, TPutAlpha::Fixed>};
// A paint form of its own has no row twin.
template <class F> constexpr SPixelOp ownPaintOpA{scaledByColourAlpha<paintPixel<F>>, pixelLoopRow};

} // namespace

// ---- kernels and rows that callers name ----

void blendPixelNormal(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<NormalMode>(dst, col, a);
}

void mixPassThrough(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<PassThroughMode>(dst, col, a);
}

void normalBlendRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity,
                    TPutAlpha rule) {
    if (rule == TPutAlpha::Scaled) {
        modeRow<NormalMode, false, TPutAlpha::Scaled>(op, d, s, n, opacity, rule);
        return;
    }
    // At one opacity for every pixel, the plain blend inlined.
    for (int32_t i = 0; i < n; ++i) pixelPutAlphaInline(d + i, s[i].all, opacity);
}

void normalPaintRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity,
                    TPutAlpha rule) {
    modeRow<NormalMode, false, TPutAlpha::Fixed>(op, d, s, n, opacity, rule);
}

void layerBlendRow(TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    rowDispatch<false>(bestRowIsa(), mode, dst, src, count, opacity);
}

void layerMixRow(TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    rowDispatch<true>(bestRowIsa(), mode, dst, src, count, opacity);
}

bool isLayerRowIsaAvailable(TLayerRowIsa isa) {
    return usableIsa(isa) == isa;
}

void layerBlendRowIsa(TLayerRowIsa isa, TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count,
                      uint32_t opacity) {
    rowDispatch<false>(isa, mode, dst, src, count, opacity);
}

void layerMixRowIsa(TLayerRowIsa isa, TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count,
                    uint32_t opacity) {
    rowDispatch<true>(isa, mode, dst, src, count, opacity);
}

void layerHcyOfRow(const uint32_t* px, sHCY* hcy, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const HcyProps p = hcyOf(px[i]);
        hcy[i] = sHCY{p.h, p.c, p.y};
    }
}

void layerHcyToColorRow(const sHCY* hcy, uint32_t* px, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        u32 t[3];
        fromHcy(hcy[i].h, hcy[i].c, hcy[i].y, t);
        px[i] = t[0] | t[1] << 8 | t[2] << 16;
    }
}

// ---- the mode table ----

namespace {

constexpr sBGRA rgb(uint32_t v) {
    sBGRA c{};
    c.all = v;
    return c;
}

constexpr bsMixTypeFlag kGreyNeutral = mtfComplex | mtfInitGray | mtfNeutral;
constexpr bsMixTypeFlag kHLS = mtfComplex | mtfInitSrc | mtfHLS;

// Rows in TLayerMode order, fixed at compile time so that any code may read
// them, even during static initialisation. The names are the display names of
// the modes.
constexpr SPixelOp kNormalBlt{pixelPutAlphaSIMD, normalBlendRow};
constexpr SPixelOp kNormalPaintA{putPixelColorAlpha, normalPaintRow};

constexpr SLayerParam kLayerParams[LM_MAX_NUM] = {
    {LM_MUL, "乗算", rgb(0xFFFFFF), tablePaintOpA<MulMode, putMulTable>, putMulTable, rgb(0xFFFFFF),
     bltOp<MulMode>, mixOp<MulMode>, mtfNeutral},
    {LM_ADD, "加算", rgb(0), tablePaintOpA<AddMode, putAddTable>, putAddTable, rgb(0), bltOp<AddMode>,
     mixOp<AddMode>, mtfNeutral},
    {LM_SUB, "減算", rgb(0), tablePaintOpA<SubMode, putSubTable>, putSubTable, rgb(0xFFFFFF), bltOp<SubMode>,
     mixOp<SubMode>, mtfNega | mtfNeutral},
    {LM_STD, "標準", rgb(0xFFFFFF), kNormalPaintA, pixelPutAlpha, rgb(0), kNormalBlt,
     SPixelOp{blendPixelNormal, modeRow<NormalMode, true, TPutAlpha::Scaled>}, 0},
    {LM_SCR, "スクリーン", rgb(0), ownPaintOpA<ScreenFn>, paintPixel<ScreenFn>, rgb(0), bltOp<ScreenMode>,
     mixOp<ScreenMode>, mtfComplex | mtfNeutral},
    {LM_OVLY, "オーバーレイ", rgb(0x7F7F7F), paintOpA<OverlayMode>, bltPixel<OverlayMode>, rgb(0x7F7F7F),
     bltOp<OverlayMode>, mixOp<OverlayMode>, kGreyNeutral},
    {LM_HARDLIGHT, "ハードライト", rgb(0x7F7F7F), ownPaintOpA<HardLightFn>, paintPixel<HardLightFn>,
     rgb(0x7F7F7F), bltOp<HardLightMode>, mixOp<HardLightMode>, kGreyNeutral},
    {LM_SOFTLIGHT, "ソフトライト", rgb(0x7F7F7F), ownPaintOpA<SoftLightFn>, paintPixel<SoftLightFn>,
     rgb(0x7F7F7F), bltOp<SoftLightMode>, mixOp<SoftLightMode>, kGreyNeutral},
    {LM_DIF, "差の絶対値", rgb(0), paintOpA<DifferenceMode>, bltPixel<DifferenceMode>, rgb(0),
     bltOp<DifferenceMode>, mixOp<DifferenceMode>, mtfComplex | mtfNeutral},
    {LM_EXCLUSION, "除外", rgb(0), ownPaintOpA<ExclusionFn>, paintPixel<ExclusionFn>, rgb(0),
     bltOp<ExclusionMode>, mixOp<ExclusionMode>, mtfComplex | mtfNeutral},
    {LM_DARK, "比較(暗)", rgb(0xFFFFFF), paintOpA<DarkenMode>, bltPixel<DarkenMode>, rgb(0xFFFFFF),
     bltOp<DarkenMode>, mixOp<DarkenMode>, mtfComplex | mtfNeutral},
    {LM_LIGHT, "比較(明)", rgb(0), paintOpA<LightenMode>, bltPixel<LightenMode>, rgb(0), bltOp<LightenMode>,
     mixOp<LightenMode>, mtfComplex | mtfNeutral},
    {LM_BURN, "焼き込み", rgb(0xFFFFFF), paintOpA<BurnMode>, bltPixel<BurnMode>, rgb(0xFFFFFF),
     bltOp<BurnMode>, mixOp<BurnMode>, mtfComplex | mtfNeutral},
    {LM_DODGE, "覆い焼き", rgb(0), paintOpA<DodgeMode>, bltPixel<DodgeMode>, rgb(0), bltOp<DodgeMode>,
     mixOp<DodgeMode>, mtfComplex | mtfNeutral},
    {LM_HUE, "色相", rgb(0), ownPaintOpA<HueFn>, paintPixel<HueFn>, rgb(0xFFFFFF), bltOp<HueMode>,
     mixOp<HueMode>, kHLS},
    {LM_SATURATION, "彩度", rgb(0), ownPaintOpA<SaturationFn>, paintPixel<SaturationFn>, rgb(0xFFFFFF),
     bltOp<SaturationMode>, mixOp<SaturationMode>, kHLS},
    {LM_COLOR, "カラー", rgb(0), ownPaintOpA<ColorFn>, paintPixel<ColorFn>, rgb(0xFFFFFF), bltOp<ColorMode>,
     mixOp<ColorMode>, kHLS},
    {LM_LUMINOSITY, "輝度", rgb(0), ownPaintOpA<LuminosityFn>, paintPixel<LuminosityFn>, rgb(0xFFFFFF),
     bltOp<LuminosityMode>, mixOp<LuminosityMode>, kHLS},
    {LM_SUBNEG, "減算(ネガ)", rgb(0xFFFFFF), paintOpA<SubNegMode>, bltPixel<SubNegMode>, rgb(0xFFFFFF),
     bltOp<SubNegMode>, mixOp<SubNegMode>, mtfNeutral},
    {LM_LINEARLIGHT, "リニアライト", rgb(0x7F7F7F), paintOpA<LinearLightMode>, bltPixel<LinearLightMode>,
     rgb(0x7F7F7F), bltOp<LinearLightMode>, mixOp<LinearLightMode>, kGreyNeutral},
    {LM_VIVIDLIGHT, "ビビッドライト", rgb(0xFFFFFF), paintOpA<VividLightMode>, bltPixel<VividLightMode>,
     rgb(0xFFFFFF), bltOp<VividLightMode>, mixOp<VividLightMode>, mtfComplex},
    {LM_PINLIGHT, "ピンライト", rgb(0x7F7F7F), paintOpA<PinLightMode>, bltPixel<PinLightMode>, rgb(0x7F7F7F),
     bltOp<PinLightMode>, mixOp<PinLightMode>, kGreyNeutral},
    {LM_PASSTHROUGH, "通過", rgb(0xFFFFFF), kNormalPaintA, pixelPutAlpha, rgb(0), kNormalBlt,
     SPixelOp{mixPassThrough, modeRow<PassThroughMode, true, TPutAlpha::Fixed>}, 0},
};

} // namespace

const SLayerParam* getLayerParam(uint32_t mode) {
    const uint32_t m = mode & 127u;
    return m < LM_MAX_NUM ? &kLayerParams[m] : nullptr;
}

void getLayerModeName(uint32_t mode, std::string& name) {
    const SLayerParam* row = getLayerParam(mode);
    name = row != nullptr ? row->name : "";
}

sBGRA getLayerModeBgColor(uint32_t mode) {
    const SLayerParam* row = getLayerParam(mode);
    return row != nullptr ? row->bg : rgb(0);
}

const char* getLayerModeIdent(uint32_t mode) {
    static constexpr const char* kIdents[LM_MAX_NUM] = {
        "Mul",       "Add",         "Sub",        "Std",        "Screen",     "Overlay",
        "HardLight", "SoftLight",   "Difference", "Exclusion",  "Darken",     "Lighten",
        "Burn",      "Dodge",       "Hue",        "Saturation", "Color",      "Luminosity",
        "SubNeg",    "LinearLight", "VividLight", "PinLight",   "PassThrough"};
    const uint32_t m = mode & 127u;
    return m < LM_MAX_NUM ? kIdents[m] : "";
}
