#include "image/layerModes.h"

#include <algorithm>

#include "image/colorSpace.h"
#include "image/paintKernels.h"
#include "image/strokePut.h"

// Each mode is a small struct of pure inline functions on one pixel. The
// per-pixel kernels of the table and the row loops both call those same
// functions, so the two give the same bytes by construction. The functions of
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
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return div255(65025 - (255 - d) * (255 - s)); }
};

struct OverlayFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) {
        return d >= 128 ? div255(65025 - 2 * (255 - d) * (255 - s)) : div255(2 * d * s);
    }
};

struct HardLightFn : SeparableFn {
    // 2 * d * s reaches 130050 here; the multiply-and-shift still fits 32 bits
    // and its rounding is the one drawings were made with.
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) {
        return s >= 128 ? 2 * (d + s) - 255 - div255(2 * d * s) : div255(2 * d * s);
    }
};

// A table lookup per channel: nothing for the vectoriser to work with.
struct SoftLightFn : SeparableFn {
    static constexpr bool kVector = false;
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return SoftLightTable[s * 256 + d]; }
};

struct DifferenceFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return d > s ? d - s : s - d; }
};

struct ExclusionFn : SeparableFn {
    [[gnu::always_inline]] inline static u32 f(u32 d, u32 s) { return d + s - div255(2 * d * s); }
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
};

struct SaturationFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hd.h, hs.c, hd.y, t);
    }
};

struct ColorFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hs.h, hs.c, hd.y, t);
    }
};

struct LuminosityFn : NonSeparableFn {
    [[gnu::always_inline]] inline static void blend3(u32 d, u32 s, u32* t) {
        const HcyProps hd = hcyOf(d), hs = hcyOf(s);
        fromHcy(hd.h, hd.c, hs.y, t);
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
        const u32 ad = d >> 24;
        const u32 an = ad + a - mul255(ad, a);
        const u32 empty = an == 0 ? 1 : 0;
        const u32 den = an + empty;
        const u32 wd = mul255(ad, 255 - a);
        u32 out = an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c);
            out |= divFloor(dc * wd + channel(s, c) * a + dc * empty, den) << (8 * c);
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
        const u32 ad = d >> 24;
        const u32 m = mul255(ad, a);
        const u32 an = ad + a - m;
        const u32 empty = an == 0 ? 1 : 0;
        const u32 den = an + empty;
        u32 out = an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c), sc = channel(s, c);
            // Never negative: m <= min(ad, a) and the product is at most d and s.
            const u32 x = dc * ad + sc * a + m * div255(dc * sc) - m * (dc + sc) + dc * empty;
            out |= (ad == 255 ? bltChannel(dc, sc, a) : divFloor(x, den)) << (8 * c);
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
        const u32 ad = d >> 24;
        const u32 an = ad + a - mul255(ad, a);
        const u32 empty = an == 0 ? 1 : 0;
        const u32 den = an + empty;
        u32 out = an << 24;
        eachColour([&](int c) __attribute__((always_inline)) {
            const u32 dc = channel(d, c);
            out |= std::min<u32>(255, divFloor(dc * ad + channel(s, c) * a + dc * empty, den)) << (8 * c);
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

template <class M, bool kMix>
void runRow(TLayerRowIsa isa, sBGRA* dst, const sBGRA* src, int32_t count, u32 opacity) {
    // The modes that do not vectorise gain nothing from a second build.
    if (M::kVector && isa == TLayerRowIsa::Avx2) {
        rowLoopAvx2<M, kMix>(dst, src, count, opacity);
    } else {
        rowLoopBaseline<M, kMix>(dst, src, count, opacity);
    }
}

template <bool kMix>
void rowDispatch(TLayerRowIsa isa, TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count,
                 u32 opacity) {
    if (count <= 0) return;
    if (isa == TLayerRowIsa::Avx2 && !hasAvx2()) isa = TLayerRowIsa::Baseline;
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
    return hasAvx2() ? TLayerRowIsa::Avx2 : TLayerRowIsa::Baseline;
}

} // namespace

// ---- kernels ----

void bltMul(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<MulMode>(dst, col, a);
}
void mixMul(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<MulMode>(dst, col, a);
}
void bltAdd(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<AddMode>(dst, col, a);
}
void mixAdd(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<AddMode>(dst, col, a);
}
void bltSub(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<SubMode>(dst, col, a);
}
void mixSub(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<SubMode>(dst, col, a);
}
void blendPixelNormal(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<NormalMode>(dst, col, a);
}
void bltScreen(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<ScreenMode>(dst, col, a);
}
void mixScreen(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<ScreenMode>(dst, col, a);
}
void bltOverlay(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<OverlayMode>(dst, col, a);
}
void mixOverlay(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<OverlayMode>(dst, col, a);
}
void bltHardLight(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<HardLightMode>(dst, col, a);
}
void mixHardLight(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<HardLightMode>(dst, col, a);
}
void bltSoftLight(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<SoftLightMode>(dst, col, a);
}
void mixSoftLight(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<SoftLightMode>(dst, col, a);
}
void bltDifference(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<DifferenceMode>(dst, col, a);
}
void mixDifference(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<DifferenceMode>(dst, col, a);
}
void bltExclusion(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<ExclusionMode>(dst, col, a);
}
void mixExclusion(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<ExclusionMode>(dst, col, a);
}
void bltDarken(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<DarkenMode>(dst, col, a);
}
void mixDarken(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<DarkenMode>(dst, col, a);
}
void bltLighten(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<LightenMode>(dst, col, a);
}
void mixLighten(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<LightenMode>(dst, col, a);
}
void bltBurn(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<BurnMode>(dst, col, a);
}
void mixBurn(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<BurnMode>(dst, col, a);
}
void bltDodge(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<DodgeMode>(dst, col, a);
}
void mixDodge(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<DodgeMode>(dst, col, a);
}
void bltHue(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<HueMode>(dst, col, a);
}
void mixHue(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<HueMode>(dst, col, a);
}
void bltSaturation(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<SaturationMode>(dst, col, a);
}
void mixSaturation(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<SaturationMode>(dst, col, a);
}
void bltColor(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<ColorMode>(dst, col, a);
}
void mixColor(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<ColorMode>(dst, col, a);
}
void bltLuminosity(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<LuminosityMode>(dst, col, a);
}
void mixLuminosity(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<LuminosityMode>(dst, col, a);
}
void bltSubNeg(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<SubNegMode>(dst, col, a);
}
void mixSubNeg(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<SubNegMode>(dst, col, a);
}
void bltLinearLight(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<LinearLightMode>(dst, col, a);
}
void mixLinearLight(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<LinearLightMode>(dst, col, a);
}
void bltVividLight(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<VividLightMode>(dst, col, a);
}
void mixVividLight(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<VividLightMode>(dst, col, a);
}
void bltPinLight(sBGRA* dst, uint32_t col, uint32_t a) {
    bltPixel<PinLightMode>(dst, col, a);
}
void mixPinLight(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<PinLightMode>(dst, col, a);
}
void mixPassThrough(sBGRA* dst, uint32_t col, uint32_t a) {
    mixPixel<PassThroughMode>(dst, col, a);
}

void layerBlendRow(TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    rowDispatch<false>(bestRowIsa(), mode, dst, src, count, opacity);
}

void layerMixRow(TLayerMode mode, sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity) {
    rowDispatch<true>(bestRowIsa(), mode, dst, src, count, opacity);
}

bool isLayerRowIsaAvailable(TLayerRowIsa isa) {
    return isa == TLayerRowIsa::Baseline || hasAvx2();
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
constexpr SLayerParam kLayerParams[LM_MAX_NUM] = {
    {LM_MUL, "乗算", rgb(0xFFFFFF), putMulTableA, putMulTable, rgb(0xFFFFFF), bltMul, mixMul, mtfNeutral},
    {LM_ADD, "加算", rgb(0), putAddTableA, putAddTable, rgb(0), bltAdd, mixAdd, mtfNeutral},
    {LM_SUB, "減算", rgb(0), putSubTableA, putSubTable, rgb(0xFFFFFF), bltSub, mixSub, mtfNega | mtfNeutral},
    {LM_STD, "標準", rgb(0xFFFFFF), putPixelColorAlpha, pixelPutAlpha, rgb(0), pixelPutAlphaSIMD,
     blendPixelNormal, 0},
    {LM_SCR, "スクリーン", rgb(0), putScreenA, putScreen, rgb(0), bltScreen, mixScreen,
     mtfComplex | mtfNeutral},
    {LM_OVLY, "オーバーレイ", rgb(0x7F7F7F), putOverlayA, putOverlay, rgb(0x7F7F7F), bltOverlay, mixOverlay,
     kGreyNeutral},
    {LM_HARDLIGHT, "ハードライト", rgb(0x7F7F7F), putHardLightA, putHardLight, rgb(0x7F7F7F), bltHardLight,
     mixHardLight, kGreyNeutral},
    {LM_SOFTLIGHT, "ソフトライト", rgb(0x7F7F7F), putSoftLightA, putSoftLight, rgb(0x7F7F7F), bltSoftLight,
     mixSoftLight, kGreyNeutral},
    {LM_DIF, "差の絶対値", rgb(0), putDifferenceA, putDifference, rgb(0), bltDifference, mixDifference,
     mtfComplex | mtfNeutral},
    {LM_EXCLUSION, "除外", rgb(0), putExclusionA, putExclusion, rgb(0), bltExclusion, mixExclusion,
     mtfComplex | mtfNeutral},
    {LM_DARK, "比較(暗)", rgb(0xFFFFFF), putDarkenA, putDarken, rgb(0xFFFFFF), bltDarken, mixDarken,
     mtfComplex | mtfNeutral},
    {LM_LIGHT, "比較(明)", rgb(0), putLightenA, putLighten, rgb(0), bltLighten, mixLighten,
     mtfComplex | mtfNeutral},
    {LM_BURN, "焼き込み", rgb(0xFFFFFF), putBurnA, putBurn, rgb(0xFFFFFF), bltBurn, mixBurn,
     mtfComplex | mtfNeutral},
    {LM_DODGE, "覆い焼き", rgb(0), putDodgeA, putDodge, rgb(0), bltDodge, mixDodge, mtfComplex | mtfNeutral},
    {LM_HUE, "色相", rgb(0), putHueA, putHue, rgb(0xFFFFFF), bltHue, mixHue, kHLS},
    {LM_SATURATION, "彩度", rgb(0), putSaturationA, putSaturation, rgb(0xFFFFFF), bltSaturation,
     mixSaturation, kHLS},
    {LM_COLOR, "カラー", rgb(0), putColorA, putColor, rgb(0xFFFFFF), bltColor, mixColor, kHLS},
    {LM_LUMINOSITY, "輝度", rgb(0), putLuminosityA, putLuminosity, rgb(0xFFFFFF), bltLuminosity,
     mixLuminosity, kHLS},
    {LM_SUBNEG, "減算(ネガ)", rgb(0xFFFFFF), putSubNegA, putSubNeg, rgb(0xFFFFFF), bltSubNeg, mixSubNeg,
     mtfNeutral},
    {LM_LINEARLIGHT, "リニアライト", rgb(0x7F7F7F), putLinearLightA, putLinearLight, rgb(0x7F7F7F),
     bltLinearLight, mixLinearLight, kGreyNeutral},
    {LM_VIVIDLIGHT, "ビビッドライト", rgb(0xFFFFFF), putVividLightA, putVividLight, rgb(0xFFFFFF),
     bltVividLight, mixVividLight, mtfComplex},
    {LM_PINLIGHT, "ピンライト", rgb(0x7F7F7F), putPinLightA, putPinLight, rgb(0x7F7F7F), bltPinLight,
     mixPinLight, kGreyNeutral},
    {LM_PASSTHROUGH, "通過", rgb(0xFFFFFF), putPixelColorAlpha, pixelPutAlpha, rgb(0), pixelPutAlphaSIMD,
     mixPassThrough, 0},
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
