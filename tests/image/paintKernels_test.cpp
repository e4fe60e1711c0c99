// The paint and layer-merge kernels against a plain computation written here
// from the blend rules (integer arithmetic, the soft-light curve and the
// square root worked out exactly), over every pair of destination and source
// values at a few opacities and alphas; and the tables of the older builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "image/paintKernels.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"

namespace {

// ---- the reference ----

struct Px {
    // Channels are held as ints so the reference can pass through values outside 0..255 before
    // clamping.
    int c[3]; // blue, green, red
    int a;
};

// Blue sits in the low byte: 0xFF2080E0 gives c = {0xE0, 0x80, 0x20} and a = 255.
Px unpack(uint32_t v) {
    return {{int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)}, int(v >> 24)};
}

// Nothing is masked here, so each channel must already be 0..255. A 256 in blue would spill into
// green, and a negative value would set the bytes above it.
uint32_t pack(const Px& p) {
    return uint32_t(p.c[0]) | uint32_t(p.c[1]) << 8 | uint32_t(p.c[2]) << 16 | uint32_t(p.a) << 24;
}

int clampByte(int v) {
    return std::clamp(v, 0, 255);
}

// pixelPutAlpha per channel: ((255 - a) * p + a * q) / 255.
int lerp(int p, int q, int a) {
    // The division truncates, but the ends are exact: a = 0 gives p and a = 255 gives q. With p =
    // 10, q = 20, a = 128 the sum is 3830 and the result 15.
    return ((255 - a) * p + a * q) / 255;
}

// (a * b) >> 16 of a signed 64-bit product: floor of the quotient.
int64_t fixMulFloor(int64_t a, int64_t b) {
    // Integer division rounds towards zero, while the shift rounds down, so a negative product is
    // negated and rounded up instead: p = -1 gives -1, and p = -65536 gives -1 as well.
    const int64_t p = a * b;
    return p >= 0 ? p / 65536 : -((-p + 65535) / 65536);
}

// The nearest whole number to sqrt(n); never a tie for a whole n.
int64_t sqrtNearest(int64_t n) {
    // The floating-point root is only a first guess. The two loops settle r so that r * r <= n <
    // (r + 1) * (r + 1), whatever the rounding of the double.
    int64_t r = int64_t(std::sqrt(double(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    // The midpoint squared is r * r + r + 1/4, so n lies above it exactly when n - r * r > r. For
    // n = 6 the root is 2 (2 > 2 fails), for n = 7 it is 3.
    return n - r * r > r ? r + 1 : r;
}

// Takes a byte and returns a byte, working in 16.16 fixed point between. The curve is the upper
// target that separableP moves towards when the source is 128 or more.
int softLightCurve(int d) {
    // d = 255 becomes exactly 65536, that is 1.0. The branch below changes between d = 63 (i =
    // 16191, polynomial) and d = 64 (i = 16448, square root).
    const int64_t i = (int64_t(d) << 16) / 255;
    // The polynomial is ((16x - 12)x + 4)x. Its first factor is negative for x below 0.75, which
    // is why the product has to round down and not towards zero. Under the root, i is shifted by
    // 16 more bits so that the root is again 16.16.
    const int64_t v =
        i < 16385 ? fixMulFloor(fixMulFloor(16 * i - 12 * 65536, i) + 4 * 65536, i) : sqrtNearest(i << 16);
    // Truncates back to a byte: d = 64 has the root 32832, and 32832 * 255 >> 16 is 127.
    return int((v * 255) >> 16);
}

// Gives the full-strength result for one channel; paintRef applies the opacity afterwards. Both
// inputs must be bytes. The place of each truncating division is part of the rule, so
// algebraically equal rewrites can differ by one.
int separableP(int mode, int d, int s) {
    switch (mode) {
    case LM_SCR:
        // The product is truncated before it is subtracted: d = s = 1 gives 1 + 1 - 0 = 2.
        return d + s - d * s / 255;
    case LM_OVLY:
        // Overlay picks its half by the destination and hard light, below, by the source; the
        // formulas are otherwise the same. With d = 200, s = 100 this is (65025 - 2 * 55 * 155) /
        // 255 = 188.
        return d >= 128 ? (65025 - 2 * (255 - d) * (255 - s)) / 255 : 2 * d * s / 255;
    case LM_HARDLIGHT:
        return s >= 128 ? (65025 - 2 * (255 - d) * (255 - s)) / 255 : 2 * d * s / 255;
    case LM_SOFTLIGHT:
        // The inner d * (255 - d) / 255 is truncated first, then weighted by 255 - 2 * s, which
        // runs from 255 at s = 0 down to 1 at s = 127.
        if (s < 128) return (255 * d - (255 - 2 * s) * (d * (255 - d) / 255)) / 255;
        // The weight 2 * s - 255 runs from 1 to 255, so at s = 255 the result is the curve value
        // itself.
        return (255 * d + (softLightCurve(d) - d) * (2 * s - 255)) / 255;
    case LM_DIF:
        return std::abs(d - s);
    case LM_EXCLUSION:
        // The product is truncated before it is doubled, so the amount taken away is always even.
        return d + s - 2 * (d * s / 255);
    case LM_DARK:
        return std::min(d, s);
    case LM_LIGHT:
        return std::max(d, s);
    case LM_BURN:
        // A source of 0 would divide by zero. White stays white and any darker value falls to 0.
        if (s == 0) return d == 255 ? 255 : 0;
        return 255 - std::min(255, (255 - d) * 255 / s);
    case LM_DODGE:
        // The mirror of burn: 255 - s would be zero here, black stays black and anything brighter
        // becomes 255.
        if (s == 255) return d > 0 ? 255 : 0;
        return std::min(255, d * 255 / (255 - s));
    case LM_VIVIDLIGHT:
        // Unlike dodge, a full source gives 255 even over black; likewise, a source of 0 gives 0
        // at the end even over white, where burn would keep 255.
        if (s == 255) return 255;
        // Two truncating divisions in a row, with the halving second: d = 100, s = 200 gives 25500
        // / 55 = 463, then 231.
        if (s >= 128) return std::min(255, (d * 255 / (255 - s)) / 2);
        if (s >= 1) return 255 - std::min(255, ((255 - d) * 255 / s) / 2);
        return 0;
    case LM_LINEARLIGHT:
        // The neutral source is 128, which leaves d as it is. The raw sum runs from -256 to 509,
        // hence the clamp.
        return clampByte(d + 2 * s - 256);
    case LM_PINLIGHT:
        // No clamp is needed: 2 * s - 255 is at most 255, and both d and 2 * s are at least 0.
        return std::min(std::max(d, 2 * s - 255), 2 * s);
    default:
        // Reached by a mode without a rule above, such as LM_MUL. A mode added to kPaint needs a
        // case here or its own branch in paintResult or paintRef.
        ADD_FAILURE() << "no paint function for mode " << mode;
        return 0;
    }
}

// Luma with the shift of the 32-bit pattern, as the rule has it.
int luma(int r, int g, int b) {
    // The weights add up to 65536, so a grey keeps its value: luma(v, v, v) is v.
    return int(uint32_t(19595 * r + 38469 * g + 7472 * b) >> 16);
}
int lumaOfPx(const Px& p) {
    return luma(p.c[2], p.c[1], p.c[0]);
}
int chromaOfPx(const Px& p) {
    return std::max({p.c[0], p.c[1], p.c[2]}) - std::min({p.c[0], p.c[1], p.c[2]});
}

// Rescales the channels of colour to a spread of C, then brings their luma to L while fitting them
// into the byte range. The alpha of colour passes through.
Px setChromaLumRef(const Px& colour, int C, int L) {
    Px out = colour;
    const int mx = std::max({colour.c[0], colour.c[1], colour.c[2]});
    const int mn = std::min({colour.c[0], colour.c[1], colour.c[2]});
    int v[3];
    if (C == 0 || mx == mn) {
        // A grey has no hue to stretch and its mx - mn would divide by zero, so the answer is
        // plain grey at L.
        v[0] = v[1] = v[2] = L;
    } else {
        // The smallest channel becomes 0 and the largest C: 10, 60, 110 with C = 100 become 0, 50,
        // 100.
        for (int k = 0; k < 3; ++k) v[k] = (colour.c[k] - mn) * C / (mx - mn);
        const int y = luma(v[2], v[1], v[0]);
        // Here mx is still the maximum of the input colour, while the rescaled maximum is C. Where
        // C exceeds mx a channel can pass 255, and the clamp at the end takes it back.
        if (mx + (L - y) > 255) {
            // Truncation can bring this luma to 0 when mx is just one above y; the floor of 1
            // prevents a division by zero.
            const int k = std::max(1, luma(mx - v[2], mx - v[1], mx - v[0]));
            for (int& c : v) c = 255 - (mx - c) * (255 - L) / k;
        } else if (L < y) {
            // The smallest channel is 0, so subtracting y - L would make it negative; scaling
            // towards black keeps the proportions. L < y with L at least 0 means y is at least 1.
            for (int& c : v) c = c * L / y;
        } else {
            for (int& c : v) c += L - y;
        }
    }
    for (int k = 0; k < 3; ++k) out.c[k] = clampByte(v[k]);
    return out;
}

bool isNonSeparable(int mode) {
    return mode == LM_HUE || mode == LM_SATURATION || mode == LM_COLOR || mode == LM_LUMINOSITY;
}

// The result colour P of a mode for destination d and source s.
Px paintResult(int mode, const Px& d, const Px& s) {
    // The first argument gives the hue, the second the chroma, the third the luma. Luma comes from
    // the destination except in LM_LUMINOSITY, which is LM_COLOR with the two pixels exchanged.
    switch (mode) {
    case LM_HUE:
        return setChromaLumRef(s, chromaOfPx(d), lumaOfPx(d));
    case LM_SATURATION:
        return setChromaLumRef(d, chromaOfPx(s), lumaOfPx(d));
    case LM_COLOR:
        return setChromaLumRef(s, chromaOfPx(s), lumaOfPx(d));
    case LM_LUMINOSITY:
        return setChromaLumRef(d, chromaOfPx(d), lumaOfPx(s));
    default: {
        Px t = d;
        for (int k = 0; k < 3; ++k) t.c[k] = separableP(mode, d.c[k], s.c[k]);
        return t;
    }
    }
}

// fnPut: the colour moves towards P by a, the alpha stays.
uint32_t paintRef(int mode, uint32_t dv, uint32_t sv, int a) {
    Px d = unpack(dv);
    const Px s = unpack(sv);
    // This mode has no target colour to move towards: the opacity scales the amount subtracted.
    // White takes nothing away, and black at 255 takes everything.
    if (mode == LM_SUBNEG) {
        for (int k = 0; k < 3; ++k) d.c[k] = std::max(0, d.c[k] - (255 - s.c[k]) * a / 255);
        return pack(d);
    }
    // P is worked out for all channels before d changes, since the hue, chroma and luma modes read
    // the whole pixel.
    const Px p = paintResult(mode, d, s);
    for (int k = 0; k < 3; ++k) {
        const int v = p.c[k];
        // An out-of-range value would spoil its neighbours in pack. EXPECT is used because gtest's
        // ASSERT macros need a function returning void.
        EXPECT_TRUE(v >= 0 && v <= 255) << "mode " << mode << " leaves the byte range: " << v;
        d.c[k] = lerp(d.c[k], v, a);
    }
    return pack(d);
}

// ---- kernels under test ----

fptrPixelPut4core putOf(TLayerMode m) {
    return getLayerParam(m)->fnPut;
}
fptrPixelPut4core putAOf(TLayerMode m) {
    return getLayerParam(m)->fnPutA.pixel;
}
fptrPixelPut4core bltOf(TLayerMode m) {
    return getLayerParam(m)->fnBlt.pixel;
}
// The modes whose painting rounds differently from their compositing.
bool ownPaintForm(TLayerMode m) {
    switch (m) {
    case LM_SCR:
    case LM_HARDLIGHT:
    case LM_SOFTLIGHT:
    case LM_EXCLUSION:
    case LM_HUE:
    case LM_SATURATION:
    case LM_COLOR:
    case LM_LUMINOSITY:
        return true;
    default:
        return false;
    }
}

struct PaintCase {
    TLayerMode mode;
    fptrPixelPut4core put, putA;
};

// The pointers come from the mode table during static initialisation, so getLayerParam must
// already work then. The table puts, the plain blend and pass-through are absent because the
// reference above has no paint rule for them.
const PaintCase kPaint[] = {
    {LM_SCR, putOf(LM_SCR), putAOf(LM_SCR)},
    {LM_OVLY, putOf(LM_OVLY), putAOf(LM_OVLY)},
    {LM_HARDLIGHT, putOf(LM_HARDLIGHT), putAOf(LM_HARDLIGHT)},
    {LM_SOFTLIGHT, putOf(LM_SOFTLIGHT), putAOf(LM_SOFTLIGHT)},
    {LM_DIF, putOf(LM_DIF), putAOf(LM_DIF)},
    {LM_EXCLUSION, putOf(LM_EXCLUSION), putAOf(LM_EXCLUSION)},
    {LM_DARK, putOf(LM_DARK), putAOf(LM_DARK)},
    {LM_LIGHT, putOf(LM_LIGHT), putAOf(LM_LIGHT)},
    {LM_BURN, putOf(LM_BURN), putAOf(LM_BURN)},
    {LM_DODGE, putOf(LM_DODGE), putAOf(LM_DODGE)},
    {LM_HUE, putOf(LM_HUE), putAOf(LM_HUE)},
    {LM_SATURATION, putOf(LM_SATURATION), putAOf(LM_SATURATION)},
    {LM_COLOR, putOf(LM_COLOR), putAOf(LM_COLOR)},
    {LM_LUMINOSITY, putOf(LM_LUMINOSITY), putAOf(LM_LUMINOSITY)},
    {LM_SUBNEG, putOf(LM_SUBNEG), putAOf(LM_SUBNEG)},
    {LM_LINEARLIGHT, putOf(LM_LINEARLIGHT), putAOf(LM_LINEARLIGHT)},
    {LM_VIVIDLIGHT, putOf(LM_VIVIDLIGHT), putAOf(LM_VIVIDLIGHT)},
    {LM_PINLIGHT, putOf(LM_PINLIGHT), putAOf(LM_PINLIGHT)},
};

// Destination and source pixels for a pair (d, s): every channel sees a
// different pair, and over all (d, s) every channel sees every pair.
uint32_t dstFor(int d, int s, uint32_t alpha) {
    // For d = 10, s = 20 the channels are blue 10, green 245 and red 30. The alpha must fit a
    // byte.
    return uint32_t(d) | uint32_t(255 - d) << 8 | uint32_t((d + s) & 255) << 16 | alpha << 24;
}
uint32_t srcFor(int s, uint32_t alpha) {
    // Multiplying by the odd number 7 modulo 256 reaches each byte value once, so red still covers
    // the full range.
    return uint32_t(s) | uint32_t(255 - s) << 8 | uint32_t((s * 7) & 255) << 16 | alpha << 24;
}

// Colours for the modes that mix channels: a lattice plus extremes.
std::vector<uint32_t> colourLattice() {
    // Eight levels give 512 colours, so a pairwise run covers 262144 pairs per opacity. Alpha is
    // left at 0 for the caller to set.
    const int levels[] = {0, 1, 64, 127, 128, 200, 254, 255};
    std::vector<uint32_t> out;
    for (int r : levels) {
        for (int g : levels) {
            for (int b : levels) out.push_back(uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16);
        }
    }
    return out;
}

const int kOpacities[] = {1, 77, 128, 254, 255};

TEST(PaintKernels, SeparableModesMatchTheReferenceOverAllPairs) {
    for (const PaintCase& k : kPaint) {
        if (isNonSeparable(k.mode)) continue;
        for (int a : kOpacities) {
            for (int d = 0; d < 256; ++d) {
                for (int s = 0; s < 256; ++s) {
                    // The destination alpha varies with d and must come back unchanged. The source
                    // alpha 0x37 must have no effect, as paintRef never reads it.
                    const uint32_t dv = dstFor(d, s, uint32_t((d * 13) & 255)), sv = srcFor(s, 0x37);
                    sBGRA px;
                    px.all = dv;
                    k.put(&px, sv, uint32_t(a));
                    ASSERT_EQ(px.all, paintRef(k.mode, dv, sv, a))
                        << "mode " << int(k.mode) << " d " << d << " s " << s << " a " << a;
                }
            }
        }
    }
}

TEST(PaintKernels, ModesOfHueChromaAndLumaMatchTheReference) {
    const std::vector<uint32_t> colours = colourLattice();
    // A fixed seed yields the same sequence on each run, so a reported failure can be repeated.
    std::mt19937 rng(7);
    for (const PaintCase& k : kPaint) {
        if (!isNonSeparable(k.mode)) continue;
        for (int a : {1, 128, 255}) {
            for (uint32_t d : colours) {
                for (uint32_t s : colours) {
                    sBGRA px;
                    px.all = d | 0x80000000u;
                    k.put(&px, s, uint32_t(a));
                    ASSERT_EQ(px.all, paintRef(k.mode, d | 0x80000000u, s, a)) << std::hex << d << " " << s;
                }
            }
        }
        // The lattice runs at one destination alpha and three opacities; this loop adds arbitrary
        // colours, alphas and opacities, 0 included.
        for (int i = 0; i < 200000; ++i) {
            const uint32_t d = rng(), s = rng();
            const int a = int(rng() & 255);
            sBGRA px;
            px.all = d;
            k.put(&px, s, uint32_t(a));
            ASSERT_EQ(px.all, paintRef(k.mode, d, s, a)) << std::hex << d << " " << s << " " << a;
        }
    }
}

TEST(PaintKernels, OpacityZeroLeavesThePixelAndOnlyTheLowByteCounts) {
    std::mt19937 rng(11);
    for (const PaintCase& k : kPaint) {
        for (int i = 0; i < 2000; ++i) {
            const uint32_t d = rng(), s = rng();
            sBGRA px;
            px.all = d;
            k.put(&px, s, 0);
            ASSERT_EQ(px.all, d) << int(k.mode);
            k.put(&px, s, 256);
            ASSERT_EQ(px.all, d) << int(k.mode);
            const uint32_t a = rng() & 255;
            // The two calls before left the pixel at d, so this one starts from d. The extra 0x300
            // must be dropped, leaving a.
            k.put(&px, s, a + 0x300);
            ASSERT_EQ(px.all, paintRef(k.mode, d, s, int(a))) << int(k.mode);
        }
    }
}

// fnPutA of every row: fnPut at the opacity scaled by the colour's alpha.
TEST(PaintKernels, ColourAlphaVariantsScaleTheOpacity) {
    std::mt19937 rng(3);
    for (uint32_t mode = 0; mode < LM_MAX_NUM; ++mode) {
        const SLayerParam& row = *getLayerParam(mode);
        ASSERT_NE(row.fnPut, nullptr) << mode;
        ASSERT_NE(row.fnPutA.pixel, nullptr) << mode;
        for (int i = 0; i < 20000; ++i) {
            // Nine random bits, so about half the opacities have bit 8 set and the kernel has to
            // ignore it.
            const uint32_t d = rng(), s = rng(), a = rng() & 511;
            sBGRA got, want;
            got.all = want.all = d;
            row.fnPutA(&got, s, a);
            // The scaled opacity is truncated: opacity 200 with a colour alpha of 128 gives 25600
            // / 255 = 100.
            row.fnPut(&want, s, (a & 255) * (s >> 24) / 255);
            ASSERT_EQ(got.all, want.all) << mode;
        }
        for (uint32_t d : {0x80102030u, 0xFFFFFFFFu}) {
            sBGRA got, want;
            got.all = want.all = d;
            row.fnPutA(&got, 0x00FF8040u, 255);
            EXPECT_EQ(got.all, d) << "a colour of alpha 0 changes nothing, mode " << mode;
            // Relies on the previous call having left got at d, so that both kernels start from
            // the same pixel.
            row.fnPutA(&got, 0xFF4080FFu, 200);
            row.fnPut(&want, 0xFF4080FFu, 200);
            EXPECT_EQ(got.all, want.all) << "a colour of alpha 255 is the plain kernel, mode " << mode;
        }
    }
}

TEST(PaintKernels, ScreenPaintsOneAboveTheLayerKernel) {
    sBGRA p, b;
    p.all = b.all = 0xFF010101u;
    putOf(LM_SCR)(&p, 0x00010101u, 255);
    bltOf(LM_SCR)(&b, 0x00010101u, 255);
    EXPECT_EQ(p.all, 0xFF020202u);
    EXPECT_EQ(b.all, 0xFF010101u);
}

TEST(PaintKernels, SubNegChangesNothingAtZeroOpacityOrUnderWhite) {
    for (int a = 0; a < 256; ++a) {
        sBGRA px;
        px.all = 0x7F804020u;
        putOf(LM_SUBNEG)(&px, 0x00FFFFFFu, uint32_t(a));
        ASSERT_EQ(px.all, 0x7F804020u) << a;
    }
    sBGRA px;
    px.all = 0x7F804020u;
    putOf(LM_SUBNEG)(&px, 0, 0);
    EXPECT_EQ(px.all, 0x7F804020u);
    // Black at full opacity subtracts 255 from each channel, which stops at 0, and the alpha 0x7F
    // stays.
    putOf(LM_SUBNEG)(&px, 0, 255);
    EXPECT_EQ(px.all, 0x7F000000u);
}

// Burn, dodge and the three lights paint with the layer kernels' functions:
// at full opacity both give the function itself.
TEST(PaintKernels, SharedModeFunctionsAgreeWithTheLayerKernels) {
    const struct {
        fptrPixelPut4core put, blt;
    } pairs[] = {{putOf(LM_BURN), bltOf(LM_BURN)},
                 {putOf(LM_DODGE), bltOf(LM_DODGE)},
                 {putOf(LM_VIVIDLIGHT), bltOf(LM_VIVIDLIGHT)},
                 {putOf(LM_LINEARLIGHT), bltOf(LM_LINEARLIGHT)},
                 {putOf(LM_PINLIGHT), bltOf(LM_PINLIGHT)},
                 {putOf(LM_DIF), bltOf(LM_DIF)},
                 {putOf(LM_DARK), bltOf(LM_DARK)},
                 {putOf(LM_LIGHT), bltOf(LM_LIGHT)}};
    for (const auto& k : pairs) {
        for (int d = 0; d < 256; ++d) {
            for (int s = 0; s < 256; ++s) {
                sBGRA p, b;
                // Both pixels are opaque, so no alpha weighting comes between the mode function
                // and the result of the layer kernel.
                p.all = b.all = dstFor(d, s, 255);
                k.put(&p, srcFor(s, 255), 255);
                k.blt(&b, srcFor(s, 255), 255);
                ASSERT_EQ(p.all, b.all) << d << " " << s;
            }
        }
    }
}

TEST(PaintKernels, HueOfAGreySourceIsGreyAtTheDestinationLuma) {
    sBGRA px;
    px.all = 0xFF2080E0u; // r 0x20, g 0x80, b 0xE0
    putOf(LM_HUE)(&px, 0x00646464u, 255);
    // The sum is 7224800, which shifts down to 110, so each channel is expected to be 110.
    const int y = luma(0x20, 0x80, 0xE0);
    EXPECT_EQ(px.B, y);
    EXPECT_EQ(px.G, y);
    EXPECT_EQ(px.R, y);
    EXPECT_EQ(px.A, 0xFF);
}

// ---- merge kernels ----

Px mergeAlphaOver(Px d, const Px& s, int as) {
    // Returns the pixel whole, hidden colour included. It also keeps the division below from
    // meeting a zero alpha when both pixels are transparent.
    if (as == 0) return d;
    if (as == 255) {
        Px out = s;
        out.a = 255;
        return out;
    }
    if (d.a == 255) {
        for (int k = 0; k < 3; ++k) d.c[k] = lerp(d.c[k], s.c[k], as);
        return d;
    }
    // Union alpha, then the share of the upper pixel in it: d.a = 128, as = 100 give 128 + 49 =
    // 177 and a weight of 100 * 255 / 177 = 144. Over an empty pixel the weight is 255, so the
    // source colour arrives undiluted.
    const int an = d.a + as * (255 - d.a) / 255;
    for (int k = 0; k < 3; ++k) d.c[k] = lerp(d.c[k], s.c[k], as * 255 / an);
    d.a = an;
    return d;
}

// Expects an opacity already cut to 0..255. It first scales the upper alpha by that opacity, then
// follows the rule of the mode's family: alpha-over, add, the modes with direct formulas, or the
// generic one.
uint32_t mergeRef(int mode, uint32_t dv, uint32_t sv, int a) {
    Px d = unpack(dv);
    const Px s = unpack(sv);
    const int ad = d.a, as = s.a * a / 255;
    if (mode == LM_STD || mode == LM_PASSTHROUGH) return pack(mergeAlphaOver(d, s, as));
    if (mode == LM_ADD || mode == LM_SUB) {
        int an = ad + as - ad * as / 255;
        if (an == 0) return dv;
        // Where both pixels are present the result is opaque and the weighted sum is divided by
        // 255. Where one is absent, an is the alpha of the other and its colour survives
        // unchanged.
        if (ad >= 1 && as >= 1) an = 255;
        for (int k = 0; k < 3; ++k) d.c[k] = std::min(255, (d.c[k] * ad + s.c[k] * as) / an);
        d.a = an;
        return pack(d);
    }
    const int an = as + ad - ad * as / 255;
    d.a = an;
    // The union alpha is 0 only if both alphas are 0; the lower colour is then kept.
    if (an == 0) return pack(d);
    const int m = ad * as / 255;
    // d is overwritten channel by channel, so the untouched input colour is read from this copy.
    const Px lower = unpack(dv);
    switch (mode) {
    case LM_MUL:
    case LM_SCR:
    case LM_DIF:
    case LM_DARK:
    case LM_LIGHT:
        for (int k = 0; k < 3; ++k) {
            const int dc = lower.c[k], sc = s.c[k];
            int v = 0;
            // m is the overlap of the two alphas. With both opaque the d and s terms cancel and dc
            // * sc / 255 remains: 100 and 200 give 78.
            if (mode == LM_MUL) v = (dc * ad + sc * as - (dc + sc - dc * sc / 255) * m) / an;
            if (mode == LM_SCR) v = (dc * ad + sc * as - (dc * sc / 255) * m) / an;
            if (mode == LM_DIF) {
                // The lower colour is weighted by its alpha, so x is on a 255 * 255 scale and sc
                // is multiplied by 255 to match. A transparent lower pixel counts as black.
                const int x = dc * ad;
                v = (std::abs(sc * 255 - x) * as + (255 - as) * x) / (an * 255);
            }
            if (mode == LM_DARK) {
                // The missing part of the lower pixel counts as white here, since black would win
                // each minimum.
                const int x = dc * ad + (255 - ad) * 255;
                v = (std::min(x, sc * 255) * as + (255 - as) * x) / (an * 255);
            }
            if (mode == LM_LIGHT) {
                const int x = dc * ad;
                v = (std::max(x, sc * 255) * as + (255 - as) * x) / (an * 255);
            }
            // Darken needs this: over an empty pixel, a black source with as = 100 gives 155 *
            // 65025 / 25500 = 395, which becomes 255.
            d.c[k] = clampByte(v);
        }
        return pack(d);
    default: {
        // The generic rule: start at c0, lay the lower pixel in at its alpha,
        // paint the upper one in the mode, divide by the union alpha.
        const uint32_t c0 = getLayerParam(uint32_t(mode))->c0.all;
        Px t = unpack(c0);
        for (int k = 0; k < 3; ++k) t.c[k] = lerp(t.c[k], lower.c[k], ad);
        // Only the colour of painted is used afterwards; the alpha of the result is the union
        // already stored in d.
        const Px painted = unpack(paintRef(mode, pack(t), sv, as));
        for (int k = 0; k < 3; ++k) d.c[k] = std::min(255, painted.c[k] * 255 / an);
        return pack(d);
    }
    }
}

// Indexed by mode number, so the order must follow the mode numbering. The named entries fix which
// kernel a mode gets, with LM_SUB sharing mergeAdd; the others check that the table and the getter
// agree. An omitted entry is null and fails the comparison.
const fptrPixelPut4core kExpectedMergeKernels[LM_MAX_NUM] = {
    mergeMul,
    mergeAdd,
    mergeAdd,
    mergeStd,
    mergeScreen,
    getLayerMergeKernel(LM_OVLY),
    getLayerMergeKernel(LM_HARDLIGHT),
    getLayerMergeKernel(LM_SOFTLIGHT),
    mergeDifference,
    getLayerMergeKernel(LM_EXCLUSION),
    mergeDarken,
    mergeLighten,
    getLayerMergeKernel(LM_BURN),
    getLayerMergeKernel(LM_DODGE),
    getLayerMergeKernel(LM_HUE),
    getLayerMergeKernel(LM_SATURATION),
    getLayerMergeKernel(LM_COLOR),
    getLayerMergeKernel(LM_LUMINOSITY),
    getLayerMergeKernel(LM_SUBNEG),
    getLayerMergeKernel(LM_LINEARLIGHT),
    getLayerMergeKernel(LM_VIVIDLIGHT),
    getLayerMergeKernel(LM_PINLIGHT),
    mergeStd,
};

// (lower alpha, upper alpha, upper opacity)
const int kMergeAlphas[][3] = {{0, 255, 255},   {255, 255, 255}, {128, 200, 255}, {77, 128, 200},
                               {255, 100, 128}, {200, 0, 255},   {1, 1, 255},     {254, 254, 254},
                               {0, 0, 255},     {90, 255, 17}};

TEST(MergeKernels, MatchTheReferenceOverAllPairs) {
    for (uint32_t mode = 0; mode < LM_MAX_NUM; ++mode) {
        const fptrPixelPut4core kernel = LayerMergeKernels[mode];
        ASSERT_EQ(kernel, kExpectedMergeKernels[mode]) << mode;
        const bool mixing = isNonSeparable(int(mode));
        // These triples steer the reference into its branches: {0, 0, 255} makes the union alpha
        // 0, {200, 0, 255} the upper alpha 0, and {1, 1, 255} an overlap that truncates to 0.
        for (const auto& al : kMergeAlphas) {
            // The channel-mixing modes use coarser steps, 52 by 86 pairs instead of 65536.
            for (int d = 0; d < 256; d += mixing ? 5 : 1) {
                for (int s = 0; s < 256; s += mixing ? 3 : 1) {
                    const uint32_t dv = dstFor(d, s, uint32_t(al[0])), sv = srcFor(s, uint32_t(al[1]));
                    sBGRA px;
                    px.all = dv;
                    kernel(&px, sv, uint32_t(al[2]));
                    ASSERT_EQ(px.all, mergeRef(int(mode), dv, sv, al[2]))
                        << "mode " << mode << " d " << d << " s " << s << " alphas " << al[0] << " " << al[1]
                        << " " << al[2];
                }
            }
        }
    }
}

TEST(MergeKernels, MatchTheReferenceOnRandomPixels) {
    std::mt19937 rng(5);
    for (uint32_t mode = 0; mode < LM_MAX_NUM; ++mode) {
        for (int i = 0; i < 30000; ++i) {
            const uint32_t dv = rng(), sv = rng(), a = rng() & 511;
            sBGRA px;
            px.all = dv;
            LayerMergeKernels[mode](&px, sv, a);
            // The kernel gets nine bits of opacity and the reference the low eight, so the test
            // also requires that higher bits are ignored.
            ASSERT_EQ(px.all, mergeRef(int(mode), dv, sv, int(a & 255)))
                << "mode " << mode << std::hex << " " << dv << " " << sv << " " << a;
        }
    }
}

TEST(MergeKernels, AddOfTwoPartlyTransparentPixelsIsOpaqueAndSaturates) {
    sBGRA px;
    px.all = 0x40FF8000u;
    mergeAdd(&px, 0x60FF8010u, 255);
    EXPECT_EQ(px.A, 255);
    // Two whites stay white rather than wrapping.
    px.all = 0xFFFFFFFFu;
    mergeAdd(&px, 0xFFFFFFFFu, 255);
    EXPECT_EQ(px.all, 0xFFFFFFFFu);
}

TEST(MergeKernels, StdOntoAnOpaquePixelIsThePlainPut) {
    std::mt19937 rng(9);
    for (int i = 0; i < 5000; ++i) {
        const uint32_t d = rng() | 0xFF000000u, s = rng(), a = rng() & 255;
        sBGRA got, want;
        got.all = want.all = d;
        mergeStd(&got, s, a);
        // The plain put is given the opacity already scaled by the source alpha, the same
        // truncated product mergeStd must form itself.
        pixelPutAlpha(&want, s, (s >> 24) * a / 255);
        ASSERT_EQ(got.all, want.all);
    }
}

TEST(MergeKernels, GenericRecordsComeFromTheModeTable) {
    for (uint32_t mode = 0; mode < LM_MAX_NUM; ++mode) {
        // A record exists just for modes merged by the generic rule; the modes with a kernel of
        // their own must return null.
        const sTCMixParam* p = getLayerMergeMixParam(mode);
        const bool generic = mode == LM_OVLY || mode == LM_HARDLIGHT || mode == LM_SOFTLIGHT ||
                             mode == LM_EXCLUSION || mode == LM_BURN || mode == LM_DODGE ||
                             isNonSeparable(int(mode)) || mode == LM_SUBNEG || mode == LM_LINEARLIGHT ||
                             mode == LM_VIVIDLIGHT || mode == LM_PINLIGHT;
        ASSERT_EQ(p != nullptr, generic) << mode;
        if (!generic) continue;
        const SLayerParam& row = *getLayerParam(mode);
        EXPECT_EQ(p->c0.all, row.c0.all) << mode;
        EXPECT_EQ(p->flags, 0) << mode;
        // The first put lays in the lower pixel and the second paints the upper one, the same two
        // steps as the default branch of mergeRef.
        EXPECT_EQ(p->fnPut1, &pixelPutAlpha) << mode;
        EXPECT_EQ(p->fnPut2, row.fnPut) << mode;
    }
    // Adding 128 to a mode still finds its kernel, while the first number past the table finds
    // none.
    EXPECT_EQ(getLayerMergeKernel(128 + LM_SCR), &mergeScreen);
    EXPECT_EQ(getLayerMergeKernel(LM_MAX_NUM), nullptr);
    EXPECT_EQ(getLayerMergeMixParam(200), nullptr);
}

// ---- the mode table's paint columns ----

TEST(PaintKernels, ModeTableCarriesThePaintKernels) {
    // The table puts and the plain blend paint their modes; a mode painted
    // with its own form has a kernel of its own; every other mode paints
    // with its compositing kernel.
    const struct {
        // Indexed by mode, LM_MUL to LM_STD. A null putA means that the pointer is not checked by
        // name.
        fptrPixelPut4core put, putA;
    } named[] = {
        {putMulTable, nullptr},
        {putAddTable, nullptr},
        {putSubTable, nullptr},
        {pixelPutAlpha, putPixelColorAlpha},
    };
    for (uint32_t mode = 0; mode < LM_MAX_NUM; ++mode) {
        const SLayerParam& row = *getLayerParam(mode);
        // Pass-through is numbered far from the plain blend but shares its kernels, so it is
        // looked up as LM_STD.
        const uint32_t k = mode == LM_PASSTHROUGH ? uint32_t(LM_STD) : mode;
        if (k <= LM_STD) {
            EXPECT_EQ(row.fnPut, named[k].put) << mode;
            if (named[k].putA) {
                EXPECT_EQ(row.fnPutA.pixel, named[k].putA) << mode;
            }
        } else if (ownPaintForm(TLayerMode(mode))) {
            EXPECT_NE(row.fnPut, row.fnBlt.pixel) << mode;
        } else {
            EXPECT_EQ(row.fnPut, row.fnBlt.pixel) << mode;
        }
        EXPECT_NE(row.fnPutA.pixel, row.fnPut) << mode;
    }
}

// ---- older builds ----

TEST(OldMixing, ModePairsAreSearchedWithinTheCategoryLimit) {
    EXPECT_EQ(findModePairKernel(LM_MUL, LM_MUL, 0), &mergeMul);
    EXPECT_EQ(findModePairKernel(LM_SUB, LM_SUB, 1), &mergeAdd);
    for (uint32_t c : {0u, 1u, 2u}) EXPECT_EQ(findModePairKernel(LM_STD, LM_STD, c), nullptr) << c;
    EXPECT_EQ(findModePairKernel(LM_STD, LM_STD, 3), &mergeStd);
    // For a mixed pair the second mode decides the kernel: (LM_STD, LM_MUL) gives mergeMul and the
    // reverse gives mergeStd. Both first appear at category 2.
    EXPECT_EQ(findModePairKernel(LM_STD, LM_MUL, 1), nullptr);
    EXPECT_EQ(findModePairKernel(LM_STD, LM_MUL, 2), &mergeMul);
    EXPECT_EQ(findModePairKernel(LM_MUL, LM_STD, 2), &mergeStd);
    EXPECT_EQ(findModePairKernel(LM_ADD, LM_ADD, 2), nullptr);
    EXPECT_EQ(findModePairKernel(LM_ADD, LM_ADD, 3), &mergeAdd);
    EXPECT_EQ(findModePairKernel(LM_SCR, LM_SCR, 3), nullptr);
    // The low bytes of the modes count; a category beyond the table is the last.
    EXPECT_EQ(findModePairKernel(0x100 + LM_MUL, 0x300 + LM_MUL, 0), &mergeMul);
    EXPECT_EQ(findModePairKernel(LM_ADD, LM_ADD, 0xFFFF), &mergeAdd);
}

TEST(OldMixing, TwoRowParameterTakesTheLargerStartColour) {
    const SLayerParam& mul = *getLayerParam(LM_MUL);
    const SLayerParam& scr = *getLayerParam(LM_SCR);
    const SLayerParam& hue = *getLayerParam(LM_HUE);
    sTCMixParam p = makeOldLayerMixParam(mul, scr, false);
    EXPECT_EQ(p.c0.all, 0xFFFFFFu);
    // The flags come from the second row and each put from its own row; passing true as the last
    // argument adds mtfNopSrcTP.
    EXPECT_EQ(p.flags, scr.flags);
    EXPECT_EQ(p.fnPut1, &putMulTable);
    EXPECT_EQ(p.fnPut2, putOf(LM_SCR));
    p = makeOldLayerMixParam(scr, hue, true);
    EXPECT_EQ(p.c0.all, 0xFFFFFFu);
    EXPECT_EQ(p.flags, hue.flags | mtfNopSrcTP);
    EXPECT_EQ(p.fnPut1, putOf(LM_SCR));
    EXPECT_EQ(p.fnPut2, putOf(LM_HUE));
    p = makeOldLayerMixParam(*getLayerParam(LM_OVLY), *getLayerParam(LM_STD), false);
    EXPECT_EQ(p.c0.all, 0x7F7F7Fu);
    EXPECT_EQ(p.flags, 0);
}

TEST(OldMixing, FirstLevelBlendTableFallsBackToNormal) {
    EXPECT_EQ(getOldLayerBlendParam(LM_MUL).fnPut.pixel, &putMulTable);
    EXPECT_EQ(getOldLayerBlendParam(LM_ADD).fnPut.pixel, &putAddTable);
    EXPECT_EQ(getOldLayerBlendParam(128 + LM_SUB).fnPut.pixel, &putSubTable);
    for (uint32_t mode : {uint32_t(LM_STD), uint32_t(LM_SCR), 22u, 99u, 255u}) {
        // Comparing addresses requires the fourth row itself, not an equal copy.
        EXPECT_EQ(&getOldLayerBlendParam(mode), &OldLayerBlendTable[3]) << mode;
    }
    EXPECT_EQ(OldLayerBlendTable[3].fnPut.pixel, &putPixelColorAlpha);
}

// Fills each pixel, alpha included, from the seed. Equal sizes and seeds give identical images,
// which the test below uses to start got and want alike.
TMTC makeImage(int32_t w, int32_t h, uint32_t seed) {
    TMTC img(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) img.pixelAt(x, y)->all = rng();
    }
    return TMTC(img);
}

TEST(OldMixing, PartBlitsTakeTheWalkersArgumentOrder) {
    const TMTC src = makeImage(6, 5, 1);
    // The box lies inside the 6 by 5 source and, placed at pos, covers columns 2 to 5 and rows 0
    // to 2 of the 7 by 4 destination. The pixels around it must therefore stay as they were.
    const sBox box{1, 1, 4, 3};
    const sPos pos{2, 0};
    using Direct = bool (*)(const TMTC&, TMTC&, const sPos&, uint32_t, const sBox&);
    // The table entries take the box second and the opacity last, while the image methods take the
    // opacity before the box. These captureless lambdas bring the methods to one pointer type.
    const Direct direct[3] = {
        [](const TMTC& s, TMTC& d, const sPos& p, uint32_t o, const sBox& b) {
            return s.BltMulPart(d, p, o, b);
        },
        [](const TMTC& s, TMTC& d, const sPos& p, uint32_t o, const sBox& b) {
            return s.BltAddPart(d, p, o, b);
        },
        [](const TMTC& s, TMTC& d, const sPos& p, uint32_t o, const sBox& b) {
            return s.BltSubPart(d, p, o, b);
        },
    };
    for (int i = 0; i < 3; ++i) {
        TMTC got = makeImage(7, 4, 2), want = makeImage(7, 4, 2);
        EXPECT_TRUE(OldLayerBlendTable[i].fnBltPart(src, box, got, pos, 150));
        direct[i](src, want, pos, 150, box);
        // Compares the whole destination, so a write outside the placed box fails too.
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << i;
        }
    }
    // The normal fallback puts each source pixel with its own alpha.
    TMTC got = makeImage(7, 4, 2), want = makeImage(7, 4, 2);
    EXPECT_TRUE(OldLayerBlendTable[3].fnBltPart(src, box, got, pos, 150));
    // Only the right edge is guarded in this loop; a taller box or a lower pos would need a row
    // check against 4 as well.
    for (int32_t y = 0; y < box.h; ++y) {
        for (int32_t x = 0; x < box.w && pos.x + x < 7; ++x) {
            putPixelColorAlpha(want.pixelAt(pos.x + x, pos.y + y), src.getColor(box.x + x, box.y + y), 150);
        }
    }
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << x << " " << y;
    }
}

} // namespace
