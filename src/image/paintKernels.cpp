#include "image/paintKernels.h"

#include "image/blendFns.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "image/Numeric.h"
#include "image/colorSpace.h"
#include "image/strokePut.h"

// Each paint mode is a small struct with its result P(d, s): per channel for
// the separable modes, for the whole colour for the others. One template
// turns it into the kernel: the colour bytes move towards P by the opacity
// with pixelPutAlpha's own arithmetic, the alpha stays. Pixels are handled as
// whole 32-bit words, read once and written once.

namespace {

using u32 = uint32_t;
using i32 = int32_t;

[[gnu::always_inline]] inline i32 channel(u32 px, int c) {
    return static_cast<i32>((px >> (8 * c)) & 0xFFu);
}

[[gnu::always_inline]] inline u32 packColour(i32 b, i32 g, i32 r, u32 alphaFrom) {
    return (alphaFrom & 0xFF000000u) | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 |
           static_cast<u32>(b);
}

inline i32 clampByte(i32 v) {
    return std::clamp(v, 0, 255);
}

// pixelPutAlpha on a whole pixel: div255((255 - a) * d + a * t) per colour
// channel, written with the weights it uses; a = 255 gives t exactly. The
// alpha of d is kept.
[[gnu::always_inline]] inline u32 putAlphaPixel(u32 d, u32 t, u32 a) {
    const u32 ws = a * 32897u, wd = 8388735u - ws;
    u32 out = d & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const u32 v = (wd * static_cast<u32>(channel(d, c)) + ws * static_cast<u32>(channel(t, c))) >> 23;
        out |= v << (8 * c);
    }
    return out;
}

// ---- paint functions P(d, s) ----

struct Separable {};

struct ScreenP : Separable {
    static i32 f(i32 d, i32 s) { return d + s - static_cast<i32>(mul255(d, s)); }
};

struct OverlayP : Separable {
    static i32 f(i32 d, i32 s) {
        return d >= 128 ? (65025 - 2 * (255 - d) * (255 - s)) / 255 : (2 * d * s) / 255;
    }
};

struct HardLightP : Separable {
    static i32 f(i32 d, i32 s) {
        return s >= 128 ? (65025 - 2 * (255 - d) * (255 - s)) / 255 : (2 * d * s) / 255;
    }
};

// The brightening curve of soft light, D(d), in 16.16: a cubic below a
// quarter, the square root above it.
i32 softLightCurveAt(i32 d) {
    const fixp i = (d << 16) / 255;
    const fixp v = i < 16385 ? fixMul(fixMul(16 * i - 786432, i) + 262144, i) : fixSqrt(i);
    return (v * 255) >> 16;
}

const std::array<i32, 256>& softLightCurve() {
    static const std::array<i32, 256> table = [] {
        std::array<i32, 256> t{};
        for (i32 d = 0; d < 256; ++d) t[d] = softLightCurveAt(d);
        return t;
    }();
    return table;
}

struct SoftLightP : Separable {
    static i32 f(i32 d, i32 s) {
        if (s < 128) return (255 * d - (255 - 2 * s) * static_cast<i32>(mul255(d, 255 - d))) / 255;
        return (255 * d + (softLightCurve()[d] - d) * (2 * s - 255)) / 255;
    }
};

struct DifferenceP : Separable {
    static i32 f(i32 d, i32 s) { return d > s ? d - s : s - d; }
};

struct ExclusionP : Separable {
    static i32 f(i32 d, i32 s) { return d + s - 2 * static_cast<i32>(mul255(d, s)); }
};

struct DarkenP : Separable {
    static i32 f(i32 d, i32 s) { return std::min(d, s); }
};

struct LightenP : Separable {
    static i32 f(i32 d, i32 s) { return std::max(d, s); }
};

// The next five are the layer kernels' mode functions.
struct BurnP : Separable {
    static i32 f(i32 d, i32 s) { return static_cast<i32>(blendfn::burn(u32(d), u32(s))); }
};

struct DodgeP : Separable {
    static i32 f(i32 d, i32 s) { return static_cast<i32>(blendfn::dodge(u32(d), u32(s))); }
};

struct VividLightP : Separable {
    static i32 f(i32 d, i32 s) { return static_cast<i32>(blendfn::vividLight(u32(d), u32(s))); }
};

struct LinearLightP : Separable {
    static i32 f(i32 d, i32 s) { return static_cast<i32>(blendfn::linearLight(u32(d), u32(s))); }
};

struct PinLightP : Separable {
    static i32 f(i32 d, i32 s) { return static_cast<i32>(blendfn::pinLight(u32(d), u32(s))); }
};

// ---- the non-separable modes ----

struct ColourProps {
    i32 r, g, b, chroma, luma;
};

inline ColourProps propsOf(u32 px) {
    const i32 b = channel(px, 0), g = channel(px, 1), r = channel(px, 2);
    return {r, g, b, std::max({r, g, b}) - std::min({r, g, b}), lumaOf(r, g, b)};
}

// colour's hue at chroma C and luma L, keeping colour's alpha byte. Where the
// luma would push the brightest channel past white the channels are pulled
// towards white instead of being cut off.
u32 setChromaLum(u32 colour, i32 C, i32 L) {
    const ColourProps p = propsOf(colour);
    const i32 mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    i32 r, g, b;
    if (C == 0 || mx == mn) {
        r = g = b = L;
    } else {
        const i32 span = mx - mn;
        r = ((p.r - mn) * C) / span;
        g = ((p.g - mn) * C) / span;
        b = ((p.b - mn) * C) / span;
        const i32 y = lumaOf(r, g, b);
        if (mx + (L - y) > 255) {
            const i32 k = std::max(1, lumaOf(mx - r, mx - g, mx - b));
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
    return packColour(clampByte(b), clampByte(g), clampByte(r), colour);
}

struct HueP {
    static u32 blend(u32 d, u32 s) {
        const ColourProps pd = propsOf(d);
        return setChromaLum(s, pd.chroma, pd.luma);
    }
};

struct SaturationP {
    static u32 blend(u32 d, u32 s) { return setChromaLum(d, propsOf(s).chroma, propsOf(d).luma); }
};

struct ColorP {
    static u32 blend(u32 d, u32 s) { return setChromaLum(s, propsOf(s).chroma, propsOf(d).luma); }
};

struct LuminosityP {
    static u32 blend(u32 d, u32 s) {
        const ColourProps pd = propsOf(d);
        return setChromaLum(d, pd.chroma, propsOf(s).luma);
    }
};

// ---- kernels from the paint functions ----

template <class P> [[gnu::always_inline]] inline u32 paintResult(u32 d, u32 s) {
    if constexpr (std::is_base_of_v<Separable, P>) {
        return packColour(P::f(channel(d, 0), channel(s, 0)), P::f(channel(d, 1), channel(s, 1)),
                          P::f(channel(d, 2), channel(s, 2)), 0);
    } else {
        return P::blend(d, s);
    }
}

template <class P> inline void paintPut(sBGRA* dst, u32 col, u32 a) {
    a &= 0xFFu;
    if (a == 0) return;
    const u32 d = dst->all;
    dst->all = putAlphaPixel(d, paintResult<P>(d, col), a);
}

// The opacity scaled by the colour's own alpha.
inline u32 colourOpacity(u32 col, u32 a) {
    return div255((a & 0xFFu) * (col >> 24));
}

template <class P> inline void paintPutA(sBGRA* dst, u32 col, u32 a) {
    paintPut<P>(dst, col, colourOpacity(col, a));
}

} // namespace

// ---- paint kernels ----

void putScreen(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<ScreenP>(dst, col, a);
}
void putOverlay(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<OverlayP>(dst, col, a);
}
void putHardLight(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<HardLightP>(dst, col, a);
}
void putSoftLight(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<SoftLightP>(dst, col, a);
}
void putDifference(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<DifferenceP>(dst, col, a);
}
void putExclusion(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<ExclusionP>(dst, col, a);
}
void putDarken(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<DarkenP>(dst, col, a);
}
void putLighten(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<LightenP>(dst, col, a);
}
void putBurn(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<BurnP>(dst, col, a);
}
void putDodge(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<DodgeP>(dst, col, a);
}
void putHue(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<HueP>(dst, col, a);
}
void putSaturation(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<SaturationP>(dst, col, a);
}
void putColor(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<ColorP>(dst, col, a);
}
void putLuminosity(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<LuminosityP>(dst, col, a);
}
void putLinearLight(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<LinearLightP>(dst, col, a);
}
void putVividLight(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<VividLightP>(dst, col, a);
}
void putPinLight(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPut<PinLightP>(dst, col, a);
}

void putSubNeg(sBGRA* dst, uint32_t col, uint32_t a) {
    a &= 0xFFu;
    if (a == 0) return;
    const u32 d = dst->all;
    i32 v[3];
    for (int c = 0; c < 3; ++c) {
        v[c] = std::max(0, channel(d, c) - static_cast<i32>(div255((255u - (col >> (8 * c) & 0xFFu)) * a)));
    }
    dst->all = packColour(v[0], v[1], v[2], d);
}

void putMulTableA(sBGRA* dst, uint32_t col, uint32_t a) {
    putMulTable(dst, col, colourOpacity(col, a));
}
void putAddTableA(sBGRA* dst, uint32_t col, uint32_t a) {
    putAddTable(dst, col, colourOpacity(col, a));
}
void putSubTableA(sBGRA* dst, uint32_t col, uint32_t a) {
    putSubTable(dst, col, colourOpacity(col, a));
}
void putScreenA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<ScreenP>(dst, col, a);
}
void putOverlayA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<OverlayP>(dst, col, a);
}
void putHardLightA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<HardLightP>(dst, col, a);
}
void putSoftLightA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<SoftLightP>(dst, col, a);
}
void putDifferenceA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<DifferenceP>(dst, col, a);
}
void putExclusionA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<ExclusionP>(dst, col, a);
}
void putDarkenA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<DarkenP>(dst, col, a);
}
void putLightenA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<LightenP>(dst, col, a);
}
void putBurnA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<BurnP>(dst, col, a);
}
void putDodgeA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<DodgeP>(dst, col, a);
}
void putHueA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<HueP>(dst, col, a);
}
void putSaturationA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<SaturationP>(dst, col, a);
}
void putColorA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<ColorP>(dst, col, a);
}
void putLuminosityA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<LuminosityP>(dst, col, a);
}
void putSubNegA(sBGRA* dst, uint32_t col, uint32_t a) {
    putSubNeg(dst, col, colourOpacity(col, a));
}
void putLinearLightA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<LinearLightP>(dst, col, a);
}
void putVividLightA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<VividLightP>(dst, col, a);
}
void putPinLightA(sBGRA* dst, uint32_t col, uint32_t a) {
    paintPutA<PinLightP>(dst, col, a);
}

// ---- merge kernels ----

namespace {

struct MergeAlphas {
    i32 ad, as, an;
};

// The union of the two coverages goes to the destination alpha first; false
// when it is empty and nothing more happens.
inline bool mergeAlpha(sBGRA* dst, u32 col, u32 a, MergeAlphas& m) {
    const u32 as = mul255(col >> 24, a & 0xFFu);
    const u32 ad = dst->A;
    const u32 an = as + ad - mul255(ad, as);
    dst->A = static_cast<uint8_t>(an);
    m = {static_cast<i32>(ad), static_cast<i32>(as), static_cast<i32>(an)};
    return an >= 1;
}

// Each colour channel := fn(d, s) clamped to a byte.
template <class Fn> inline void mergeChannels(sBGRA* dst, u32 col, Fn&& fn) {
    const u32 d = dst->all;
    dst->all = packColour(clampByte(fn(channel(d, 0), channel(col, 0))),
                          clampByte(fn(channel(d, 1), channel(col, 1))),
                          clampByte(fn(channel(d, 2), channel(col, 2))), d);
}

constexpr sBGRA rgb(uint32_t v) {
    sBGRA c{};
    c.all = v;
    return c;
}

// The generic rule's record: start from c0, put the lower pixel with
// pixelPutAlpha at its alpha, then the upper one in the mode.
constexpr sTCMixParam mergeRecord(uint32_t c0, fptrPixelPut4core put) {
    return {rgb(c0), 0, pixelPutAlpha, put};
}

const sTCMixParam kOverlayMerge = mergeRecord(0x7F7F7F, putOverlay);
const sTCMixParam kHardLightMerge = mergeRecord(0x7F7F7F, putHardLight);
const sTCMixParam kSoftLightMerge = mergeRecord(0x7F7F7F, putSoftLight);
const sTCMixParam kExclusionMerge = mergeRecord(0, putExclusion);
const sTCMixParam kBurnMerge = mergeRecord(0xFFFFFF, putBurn);
const sTCMixParam kDodgeMerge = mergeRecord(0, putDodge);
const sTCMixParam kHueMerge = mergeRecord(0xFFFFFF, putHue);
const sTCMixParam kSaturationMerge = mergeRecord(0xFFFFFF, putSaturation);
const sTCMixParam kColorMerge = mergeRecord(0xFFFFFF, putColor);
const sTCMixParam kLuminosityMerge = mergeRecord(0xFFFFFF, putLuminosity);
const sTCMixParam kSubNegMerge = mergeRecord(0xFFFFFF, putSubNeg);
const sTCMixParam kLinearLightMerge = mergeRecord(0x7F7F7F, putLinearLight);
const sTCMixParam kVividLightMerge = mergeRecord(0xFFFFFF, putVividLight);
const sTCMixParam kPinLightMerge = mergeRecord(0x7F7F7F, putPinLight);

constexpr const sTCMixParam* kMergeRecords[LM_MAX_NUM] = {
    nullptr,           nullptr,          nullptr,           nullptr,       nullptr,
    &kOverlayMerge,    &kHardLightMerge, &kSoftLightMerge,  nullptr,       &kExclusionMerge,
    nullptr,           nullptr,          &kBurnMerge,       &kDodgeMerge,  &kHueMerge,
    &kSaturationMerge, &kColorMerge,     &kLuminosityMerge, &kSubNegMerge, &kLinearLightMerge,
    &kVividLightMerge, &kPinLightMerge,  nullptr,
};

inline void genericMerge(sBGRA* dst, u32 col, u32 a, const sTCMixParam& record) {
    mixPixelEx(dst, col, a & 0xFFu, record);
}

} // namespace

void mergeStd(sBGRA* dst, uint32_t col, uint32_t a) {
    putPixelAlphaOver(dst, col, mul255(col >> 24, a & 0xFFu));
}

void mergeAdd(sBGRA* dst, uint32_t col, uint32_t a) {
    const i32 as = MulTable[(col >> 24) * 256u + (a & 0xFFu)];
    const i32 ad = dst->A;
    i32 an = ad + as - MulTable[ad * 256 + as];
    if (an == 0) return;
    if (ad >= 1 && as >= 1) an = 255;
    // The sum saturates at white, as adding does everywhere else.
    mergeChannels(dst, col, [&](i32 d, i32 s) { return (d * ad + s * as) / an; });
    dst->A = static_cast<uint8_t>(an);
}

void mergeMul(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    const i32 both = static_cast<i32>(mul255(m.ad, m.as));
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        return (d * m.ad + s * m.as - (d + s - static_cast<i32>(mul255(d, s))) * both) / m.an;
    });
}

void mergeScreen(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    const i32 both = static_cast<i32>(mul255(m.ad, m.as));
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        return (d * m.ad + s * m.as - static_cast<i32>(mul255(d, s)) * both) / m.an;
    });
}

void mergeDifference(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        const i32 x = d * m.ad;
        const i32 diff = s * 255 > x ? s * 255 - x : x - s * 255;
        return (diff * m.as + (255 - m.as) * x) / (m.an * 255);
    });
}

void mergeDarken(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        const i32 x = d * m.ad + (255 - m.ad) * 255;
        const i32 y = std::min(x, s * 255);
        return (y * m.as + (255 - m.as) * x) / (m.an * 255);
    });
}

void mergeLighten(sBGRA* dst, uint32_t col, uint32_t a) {
    MergeAlphas m;
    if (!mergeAlpha(dst, col, a, m)) return;
    mergeChannels(dst, col, [&](i32 d, i32 s) {
        const i32 x = d * m.ad;
        const i32 y = std::max(x, s * 255);
        return (y * m.as + (255 - m.as) * x) / (m.an * 255);
    });
}

void mergeOverlay(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kOverlayMerge);
}
void mergeHardLight(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kHardLightMerge);
}
void mergeSoftLight(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kSoftLightMerge);
}
void mergeExclusion(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kExclusionMerge);
}
void mergeBurn(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kBurnMerge);
}
void mergeDodge(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kDodgeMerge);
}
void mergeHue(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kHueMerge);
}
void mergeSaturation(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kSaturationMerge);
}
void mergeColor(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kColorMerge);
}
void mergeLuminosity(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kLuminosityMerge);
}
void mergeSubNeg(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kSubNegMerge);
}
void mergeLinearLight(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kLinearLightMerge);
}
void mergeVividLight(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kVividLightMerge);
}
void mergePinLight(sBGRA* dst, uint32_t col, uint32_t a) {
    genericMerge(dst, col, a, kPinLightMerge);
}

const fptrPixelPut4core LayerMergeKernels[LM_MAX_NUM] = {
    mergeMul,       mergeAdd,         mergeAdd,        mergeStd,        mergeScreen, mergeOverlay,
    mergeHardLight, mergeSoftLight,   mergeDifference, mergeExclusion,  mergeDarken, mergeLighten,
    mergeBurn,      mergeDodge,       mergeHue,        mergeSaturation, mergeColor,  mergeLuminosity,
    mergeSubNeg,    mergeLinearLight, mergeVividLight, mergePinLight,   mergeStd,
};

fptrPixelPut4core getLayerMergeKernel(uint32_t mode) {
    const uint32_t m = mode & 127u;
    return m < LM_MAX_NUM ? LayerMergeKernels[m] : nullptr;
}

const sTCMixParam* getLayerMergeMixParam(uint32_t mode) {
    const uint32_t m = mode & 127u;
    return m < LM_MAX_NUM ? kMergeRecords[m] : nullptr;
}

// ---- older mixing rules ----

sTCMixParam makeOldLayerMixParam(const SLayerParam& lower, const SLayerParam& upper, bool nopSrcTP) {
    sTCMixParam p;
    p.c0 = lower.c0.all >= upper.c0.all ? lower.c0 : upper.c0;
    p.flags = static_cast<bsMixTypeFlag>(upper.flags | (nopSrcTP ? mtfNopSrcTP : 0));
    p.fnPut1 = lower.fnPut;
    p.fnPut2 = upper.fnPut;
    return p;
}

const SModePairMerge ModePairMergeTable[6] = {
    {LM_MUL, LM_MUL, mergeMul}, {LM_SUB, LM_SUB, mergeAdd}, {LM_STD, LM_MUL, mergeMul},
    {LM_MUL, LM_STD, mergeStd}, {LM_STD, LM_STD, mergeStd}, {LM_ADD, LM_ADD, mergeAdd},
};

const int32_t ModePairSearchLimits[4] = {2, 2, 4, 6};

fptrPixelPut4core findModePairKernel(uint32_t lower, uint32_t upper, uint32_t category) {
    const int32_t limit = ModePairSearchLimits[std::min<uint32_t>(category, 3u)];
    for (int32_t i = 0; i < limit; ++i) {
        const SModePairMerge& e = ModePairMergeTable[i];
        if (e.lower == (lower & 0xFFu) && e.upper == (upper & 0xFFu)) return e.kernel;
    }
    return nullptr;
}

namespace {

bool oldBltMulPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.BltMulPart(dst, pos, opacity, box);
}

bool oldBltAddPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.BltAddPart(dst, pos, opacity, box);
}

bool oldBltSubPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.BltSubPart(dst, pos, opacity, box);
}

bool oldBltNormalPart(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos, uint32_t opacity) {
    return src.bltPartEx2(dst, pos, box, opacity, putPixelColorAlpha);
}

} // namespace

const SOldLayerBlendParam OldLayerBlendTable[4] = {
    {oldBltMulPart, putMulTable},
    {oldBltAddPart, putAddTable},
    {oldBltSubPart, putSubTable},
    {oldBltNormalPart, putPixelColorAlpha},
};

const SOldLayerBlendParam& getOldLayerBlendParam(uint32_t mode) {
    const uint32_t m = mode & 127u;
    return OldLayerBlendTable[m <= LM_SUB ? m : 3u];
}
