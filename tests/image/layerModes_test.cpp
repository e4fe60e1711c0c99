// The layer blend modes: every compositing kernel against a plain per-channel
// computation written here from the blend rules (integer division, extended
// precision for the hue), over every pair of destination and source values;
// the row functions against the per-pixel kernels; and the mode table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/Numeric.h"
#include "image/colorSpace.h"
#include "image/layerModes.h"
#include "image/pixelOps.h"

namespace {

// ---- the reference ----

struct Px {
    int b, g, r, a;
};

Px unpack(uint32_t v) {
    return {int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), int(v >> 24)};
}

uint32_t pack(const Px& p) {
    return uint32_t(p.b) | uint32_t(p.g) << 8 | uint32_t(p.r) << 16 | uint32_t(p.a) << 24;
}

int& chan(Px& p, int c) {
    return c == 0 ? p.b : c == 1 ? p.g : p.r;
}
int chan(const Px& p, int c) {
    return c == 0 ? p.b : c == 1 ? p.g : p.r;
}

// The rules call for the multiply-and-shift division by 255 by name where a
// product may pass 255 * 255 + 1273; everywhere else a plain division is the
// same thing.
int mulShift255(int x) {
    return int((uint32_t(x) * 32897u) >> 23);
}

int clampByte(int v) {
    return std::clamp(v, 0, 255);
}

// Per-channel mode functions B(d, s).
int naiveSeparable(int mode, int d, int s) {
    switch (mode) {
    case LM_SCR:
        return (65025 - (255 - d) * (255 - s)) / 255;
    case LM_OVLY:
        return d >= 128 ? (65025 - 2 * (255 - d) * (255 - s)) / 255 : (2 * d * s) / 255;
    case LM_HARDLIGHT:
        return s >= 128 ? 2 * (d + s) - 255 - mulShift255(2 * d * s) : mulShift255(2 * d * s);
    case LM_SOFTLIGHT:
        return SoftLightTable[s * 256 + d];
    case LM_DIF:
        return std::abs(d - s);
    case LM_EXCLUSION:
        return d + s - mulShift255(2 * d * s);
    case LM_DARK:
        return std::min(d, s);
    case LM_LIGHT:
        return std::max(d, s);
    case LM_BURN:
        if (s == 0) return d == 255 ? 255 : 0;
        return 255 - std::min(255, ((255 - d) * 255) / s);
    case LM_DODGE:
        if (s == 255) return d > 0 ? 255 : 0;
        return std::min(255, (d * 255) / (255 - s));
    case LM_VIVIDLIGHT:
        if (s == 255) return 255;
        if (s >= 128) return std::min(255, ((d * 255) / (255 - s)) >> 1);
        if (s >= 1) return 255 - std::min(255, (((255 - d) * 255) / s) >> 1);
        return 0;
    case LM_LINEARLIGHT:
        return clampByte(d + 2 * s - 256);
    case LM_PINLIGHT:
        return std::min(std::max(d, 2 * s - 255), 2 * s);
    case LM_SUB:
    case LM_SUBNEG:
        return std::max(0, d - s);
    default:
        ADD_FAILURE() << "no mode function for mode " << mode;
        return 0;
    }
}

bool isNonSeparable(int mode) {
    return mode == LM_HUE || mode == LM_SATURATION || mode == LM_COLOR || mode == LM_LUMINOSITY;
}

struct Hcy {
    int h, c, y;
};

Hcy naiveHcy(const Px& p) {
    const int mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    Hcy out{0, mx - mn, (19595 * p.r + 38469 * p.g + 7472 * p.b) >> 16};
    if (mx == mn) return out;
    const long double range = mx - mn;
    int h;
    if (p.r == mx) {
        h = int(Round(static_cast<long double>((p.g - p.b) * 60) / range));
    } else if (p.g != mx) {
        h = int(Round(static_cast<long double>((p.r - p.g) * 60) / range)) + 240;
    } else {
        h = int(Round(static_cast<long double>((p.b - p.r) * 60) / range)) + 120;
    }
    out.h = h < 0 ? h + 360 : h;
    return out;
}

Px fromHcy(int h, int c, int y) {
    uint8_t bgr[3];
    hcyToRGB(sHCY{h, c, y}, bgr);
    return {bgr[0], bgr[1], bgr[2], 0};
}

// B for all three channels.
Px naiveMode(int mode, const Px& d, const Px& s) {
    if (isNonSeparable(mode)) {
        const Hcy hd = naiveHcy(d), hs = naiveHcy(s);
        switch (mode) {
        case LM_HUE:
            if (hs.c == 0) return {hd.y, hd.y, hd.y, 0};
            return fromHcy(hs.h, hd.c, hd.y);
        case LM_SATURATION:
            return fromHcy(hd.h, hs.c, hd.y);
        case LM_COLOR:
            return fromHcy(hs.h, hs.c, hd.y);
        default:
            return fromHcy(hd.h, hd.c, hs.y);
        }
    }
    Px t{0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) chan(t, c) = naiveSeparable(mode, chan(d, c), chan(s, c));
    return t;
}

Px invertColour(Px p) {
    for (int c = 0; c < 3; ++c) chan(p, c) = 255 - chan(p, c);
    return p;
}

// p moved towards q by w / 255.
int lerp(int p, int q, int w) {
    return ((255 - w) * p + w * q) / 255;
}

// fnBlt of mode: the new destination pixel.
Px naiveBlt(int mode, Px d, Px s, int a) {
    a &= 255;
    if (a == 0) return d;
    if (mode == LM_SUBNEG) s = invertColour(s);
    for (int c = 0; c < 3; ++c) {
        const int dc = chan(d, c), sc = chan(s, c);
        int v;
        switch (mode) {
        case LM_MUL:
            v = a == 255 ? dc * sc / 255 : dc * (255 - (255 - sc) * a / 255) / 255;
            break;
        case LM_ADD:
            v = std::min(255, a == 255 ? dc + sc : dc + sc * a / 255);
            break;
        case LM_SUB:
        case LM_SUBNEG:
            v = std::max(0, a == 255 ? dc - sc : dc - sc * a / 255);
            break;
        case LM_STD:
        case LM_PASSTHROUGH:
            v = lerp(dc, sc, a);
            break;
        default:
            v = -1;
            break;
        }
        if (v >= 0) chan(d, c) = v;
    }
    if (mode <= LM_STD || mode == LM_SUBNEG || mode == LM_PASSTHROUGH) return d;
    const Px t = naiveMode(mode, d, s);
    for (int c = 0; c < 3; ++c) chan(d, c) = lerp(chan(d, c), chan(t, c), a);
    return d;
}

Px withAlpha(Px p, int a) {
    p.a = a;
    return p;
}

// The shared rule of fnMix for the modes with a mode function.
Px naiveFramedMix(int mode, const Px& d, const Px& s, int a) {
    const int ad = d.a;
    const int an = ad + a - ad * a / 255;
    const Px b = naiveMode(mode, d, s);
    Px out{0, 0, 0, an};
    for (int c = 0; c < 3; ++c) {
        const int t = lerp(chan(b, c), chan(s, c), 255 - ad);
        chan(out, c) = ((chan(d, c) * ad) / 255 * (255 - a) + t * a) / an;
    }
    return out;
}

// fnMix of mode.
Px naiveMix(int mode, const Px& d, const Px& s, int a) {
    a &= 255;
    const int ad = d.a;
    if (mode == LM_PASSTHROUGH) {
        if (a == 0 || s.a == 0) return d;
        if (a == 255 || ad == 0) return withAlpha(s, s.a * a / 255);
        Px out = d;
        for (int c = 0; c < 3; ++c) chan(out, c) = lerp(chan(d, c), chan(s, c), a);
        if (ad != 255) out.a = lerp(d.a, s.a, a);
        return out;
    }
    if (a == 0) return d;
    if (mode == LM_STD) {
        if (a == 255 || ad == 0) return withAlpha(s, a);
        if (ad == 255) return naiveBlt(mode, d, s, a);
        const int an = ad + a - ad * a / 255;
        const int wd = ad * (255 - a) / 255;
        Px out{0, 0, 0, an};
        for (int c = 0; c < 3; ++c) chan(out, c) = (chan(d, c) * wd + chan(s, c) * a) / an;
        return out;
    }
    if (ad == 0) return withAlpha(s, a);
    if (ad == 255) return naiveBlt(mode, d, s, a);
    const int an = ad + a - ad * a / 255;
    Px out{0, 0, 0, an};
    switch (mode) {
    case LM_MUL: {
        const int m = ad * a / 255;
        for (int c = 0; c < 3; ++c) {
            const int64_t dc = chan(d, c), sc = chan(s, c);
            chan(out, c) = int((dc * ad + sc * a + m * (dc * sc / 255 - dc - sc)) / an);
        }
        return out;
    }
    case LM_ADD:
        for (int c = 0; c < 3; ++c) chan(out, c) = std::min(255, (chan(d, c) * ad + chan(s, c) * a) / an);
        return out;
    case LM_SUBNEG:
        return naiveFramedMix(LM_SUB, d, invertColour(s), a);
    default:
        return naiveFramedMix(mode, d, s, a);
    }
}

// ---- sweeps ----

struct ModeCase {
    TLayerMode mode;
    const char* id; // test name
};

const std::vector<ModeCase> kModes = [] {
    std::vector<ModeCase> v;
    for (int32_t m = 0; m < LM_MAX_NUM; ++m) v.push_back({TLayerMode(m), getLayerModeIdent(m)});
    return v;
}();

void PrintTo(const ModeCase& m, std::ostream* os) {
    *os << m.id;
}

constexpr int kAlphas[] = {0, 1, 128, 254, 255};
constexpr int kDstAlphas[] = {0, 77, 255};

// Pixels built from one byte value v. For the separable modes blue runs over
// v and green and red over two other permutations of 0..255, so each channel
// meets every (d, s) pair. The hue modes instead get colours that vary in
// hue, chroma and lightness, with a grey every seventeenth value.
uint32_t dstPixel(int mode, int v, int alpha) {
    Px p{v, (v + 85) & 255, 255 - v, alpha};
    if (isNonSeparable(mode)) {
        p = v % 17 == 0 ? Px{v, v, v, alpha} : Px{v, (v * 37 + 11) & 255, (v * 101 + 200) & 255, alpha};
    }
    return pack(p);
}

uint32_t srcPixel(int mode, int v, int alpha) {
    Px p{v, (v * 7 + 3) & 255, (v * 251 + 90) & 255, alpha};
    if (isNonSeparable(mode)) {
        p = v % 17 == 0 ? Px{v, v, v, alpha} : Px{v, (v * 59 + 7) & 255, (v * 13 + 90) & 255, alpha};
    }
    return pack(p);
}

std::string hex(uint32_t v) {
    std::ostringstream o;
    o << "0x" << std::hex << v;
    return o.str();
}

// Runs kernel against expect over the whole sweep; returns a description of
// the first difference and how many there were, or "" when all agree. An
// empty list of source alphas alternates the colour's alpha byte between 0
// and 200 from pixel to pixel, for kernels that must not read it.
template <class Expect>
std::string sweep(int mode, const SPixelOp& kernel, const std::vector<int>& sourceAlphas, Expect expect) {
    const std::vector<int> alphas = sourceAlphas.empty() ? std::vector<int>{-1} : sourceAlphas;
    std::string first;
    long failures = 0;
    for (int ad : kDstAlphas) {
        for (int a : kAlphas) {
            for (int sa : alphas) {
                for (int d = 0; d < 256; ++d) {
                    for (int s = 0; s < 256; ++s) {
                        const int colAlpha = sa >= 0 ? sa : ((d + s) & 1) * 200;
                        const uint32_t dst0 = dstPixel(mode, d, ad), col = srcPixel(mode, s, colAlpha);
                        sBGRA px;
                        px.all = dst0;
                        kernel(&px, col, uint32_t(a));
                        const uint32_t want = pack(expect(unpack(dst0), unpack(col), a));
                        if (px.all == want) continue;
                        if (failures++ == 0) {
                            first = "dst " + hex(dst0) + " col " + hex(col) + " a " + std::to_string(a) +
                                    ": got " + hex(px.all) + ", expected " + hex(want);
                        }
                    }
                }
            }
        }
    }
    return failures == 0 ? std::string() : first + " (" + std::to_string(failures) + " differences)";
}

class LayerKernels : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LayerKernels, BltMatchesReference) {
    const int mode = GetParam().mode;
    const SLayerParam* row = getLayerParam(uint32_t(mode));
    ASSERT_NE(row, nullptr);
    // The alpha byte of the colour plays no part.
    EXPECT_EQ(
        sweep(mode, row->fnBlt, {}, [&](const Px& d, const Px& s, int a) { return naiveBlt(mode, d, s, a); }),
        "");
}

TEST_P(LayerKernels, MixMatchesReference) {
    const int mode = GetParam().mode;
    const SLayerParam* row = getLayerParam(uint32_t(mode));
    ASSERT_NE(row, nullptr);
    // Only the pass-through mix reads the colour's alpha.
    const std::vector<int> sourceAlphas = mode == LM_PASSTHROUGH
                                              ? std::vector<int>(std::begin(kAlphas), std::end(kAlphas))
                                              : std::vector<int>{0, 200};
    EXPECT_EQ(sweep(mode, row->fnMix, sourceAlphas,
                    [&](const Px& d, const Px& s, int a) { return naiveMix(mode, d, s, a); }),
              "");
}

TEST_P(LayerKernels, OnlyTheLowByteOfTheOpacityCounts) {
    const SLayerParam* row = getLayerParam(GetParam().mode);
    ASSERT_NE(row, nullptr);
    for (const SPixelOp& kernel : {row->fnBlt, row->fnMix}) {
        for (uint32_t a : {0u, 77u, 255u}) {
            sBGRA lowOnly, withHigh;
            lowOnly.all = withHigh.all = 0x80336699u;
            kernel(&lowOnly, 0xC0A05010u, a);
            kernel(&withHigh, 0xC0A05010u, a + 0x100u);
            EXPECT_EQ(withHigh.all, lowOnly.all) << "a " << a;
        }
    }
}

// Rows of random pixels, opaque, transparent and in between, at lengths that
// exercise the vector body and its tail, through the default row functions
// and at each instruction-set level the processor has.
TEST_P(LayerKernels, RowsMatchPerPixelKernels) {
    const TLayerMode mode = GetParam().mode;
    const SLayerParam* row = getLayerParam(mode);
    ASSERT_NE(row, nullptr);
    std::mt19937 rng(1234u + mode);
    auto randomPixel = [&] {
        uint32_t v = rng();
        const uint32_t pick = rng() % 4;
        if (pick == 0) v &= 0x00FFFFFFu;
        if (pick == 1) v |= 0xFF000000u;
        return v;
    };
    // Each instruction-set level the processor has, and the default one.
    struct Path {
        bool byDefault;
        TLayerRowIsa isa;
    };
    std::vector<Path> paths = {{true, TLayerRowIsa::Baseline}};
    for (TLayerRowIsa isa :
         {TLayerRowIsa::Baseline, TLayerRowIsa::Avx2, TLayerRowIsa::Avx512, TLayerRowIsa::Avx512Vbmi})
        if (isLayerRowIsaAvailable(isa)) paths.push_back({false, isa});
    for (int32_t count : {0, 1, 3, 7, 16, 31, 100, 1027}) {
        for (uint32_t opacity : {0u, 1u, 128u, 255u, 0x100u + 77u}) {
            std::vector<sBGRA> src(size_t(count) + 1), dst(size_t(count) + 1);
            for (auto& p : src) p.all = randomPixel();
            for (auto& p : dst) p.all = randomPixel();
            for (bool mix : {false, true}) {
                std::vector<sBGRA> byPixel = dst;
                const uint32_t o = opacity & 255u;
                for (int32_t i = 0; i < count; ++i) {
                    const sBGRA s = src[size_t(i)];
                    if (mix) {
                        row->fnMix(&byPixel[size_t(i)], s.all, mode == LM_PASSTHROUGH ? o : div255(s.A * o));
                    } else {
                        row->fnBlt(&byPixel[size_t(i)], s.all, div255(s.A * o));
                    }
                }
                for (Path path : paths) {
                    std::vector<sBGRA> byRow = dst;
                    if (path.byDefault) {
                        (mix ? layerMixRow : layerBlendRow)(mode, byRow.data(), src.data(), count, opacity);
                    } else {
                        (mix ? layerMixRowIsa : layerBlendRowIsa)(path.isa, mode, byRow.data(), src.data(),
                                                                  count, opacity);
                    }
                    for (size_t i = 0; i < byRow.size(); ++i) {
                        ASSERT_EQ(byRow[i].all, byPixel[i].all)
                            << (mix ? "mix" : "blend") << " default " << path.byDefault << " isa "
                            << int(path.isa) << " count " << count << " opacity " << opacity << " pixel "
                            << i;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, LayerKernels, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.id);
                         });

// ---- single cases worth pinning by value ----

fptrPixelPut4core bltOf(TLayerMode m) {
    return getLayerParam(m)->fnBlt.pixel;
}
fptrPixelPut4core mixOf(TLayerMode m) {
    return getLayerParam(m)->fnMix.pixel;
}

struct PixelCase {
    const char* what;
    fptrPixelPut4core kernel;
    uint32_t dst, col, a, expected;
};

TEST(LayerKernelEdges, PinnedCases) {
    const PixelCase cases[] = {
        {"linear light, d 0, s 128: 0 (2 * 128 - 256)", bltOf(LM_LINEARLIGHT), 0xFF000000, 0x00808080, 255,
         0xFF000000},
        {"linear light, d 255, s 128", bltOf(LM_LINEARLIGHT), 0xFFFFFFFF, 0x00808080, 255, 0xFFFFFFFF},
        {"burn with black: white stays white", bltOf(LM_BURN), 0xFFFFFFFF, 0, 255, 0xFFFFFFFF},
        {"burn with black: 254 goes black", bltOf(LM_BURN), 0xFFFEFEFE, 0, 255, 0xFF000000},
        {"dodge with white: black stays black", bltOf(LM_DODGE), 0xFF000000, 0x00FFFFFF, 255, 0xFF000000},
        {"dodge with white: 1 goes white", bltOf(LM_DODGE), 0xFF010101, 0x00FFFFFF, 255, 0xFFFFFFFF},
        {"multiply by white changes nothing", bltOf(LM_MUL), 0xFF123456, 0x00FFFFFF, 200, 0xFF123456},
        {"add black changes nothing", bltOf(LM_ADD), 0xFF123456, 0, 200, 0xFF123456},
        {"screen with black changes nothing", bltOf(LM_SCR), 0xFF123456, 0, 255, 0xFF123456},
        {"blt keeps the destination alpha", bltOf(LM_SCR), 0x40000000, 0xFFFFFFFF, 255, 0x40FFFFFF},
        {"normal at full strength replaces a half-transparent pixel", blendPixelNormal, 0x80102030,
         0x00A0B0C0, 255, 0xFFA0B0C0},
        {"pass-through of a transparent source changes nothing", mixPassThrough, 0x80102030, 0x00A0B0C0, 255,
         0x80102030},
        {"pass-through onto an empty pixel copies it at the scaled alpha", mixPassThrough, 0x00102030,
         0x80A0B0C0, 128, 0x40A0B0C0},
        {"subtract-negative onto nothing stores the colour itself", mixOf(LM_SUBNEG), 0x00102030, 0x00A0B0C0,
         128, 0x80A0B0C0},
        // an = 128 + 128 - 64 = 192. Every channel of d lies below the negative
        // (0x5F, 0x4F, 0x3F), so B is 0, pulled half way to the negative:
        // blue (48 * 128 / 255 * 127 + (127 * 63 / 255) * 128) / 192 = 36.
        {"subtract-negative onto a half-transparent pixel mixes towards the negative", mixOf(LM_SUBNEG),
         0x80102030, 0x00A0B0C0, 128, 0xC0242424},
        {"mix with a = 0 changes nothing, even on an empty pixel", mixOf(LM_SCR), 0x00102030, 0xFFA0B0C0, 0,
         0x00102030},
        // Grey source: hue mode gives grey at the destination's luma,
        // (19595 * 255) >> 16 = 76 for pure red.
        {"hue from a grey source", bltOf(LM_HUE), 0xFFFF0000, 0x00808080, 255, 0xFF4C4C4C},
        {"saturation from a grey source", bltOf(LM_SATURATION), 0xFFFF0000, 0x00808080, 255, 0xFF4C4C4C},
    };
    for (const PixelCase& c : cases) {
        sBGRA px;
        px.all = c.dst;
        c.kernel(&px, c.col, c.a);
        EXPECT_EQ(hex(px.all), hex(c.expected)) << c.what;
    }
}

TEST(LayerKernelEdges, EveryBltWithZeroOpacityLeavesThePixelAlone) {
    for (const ModeCase& m : kModes) {
        const SLayerParam* row = getLayerParam(m.mode);
        for (uint32_t dst : {0x00000000u, 0x80FF7F01u, 0xFF123456u}) {
            sBGRA px;
            px.all = dst;
            row->fnBlt(&px, 0xFFABCDEFu, 0);
            EXPECT_EQ(px.all, dst) << m.id;
            row->fnMix(&px, 0xFFABCDEFu, 0);
            EXPECT_EQ(px.all, dst) << m.id;
        }
    }
}

TEST(LayerKernelEdges, RowWithUnknownModeLeavesTheRowAlone) {
    std::vector<sBGRA> dst(40), src(40);
    for (size_t i = 0; i < dst.size(); ++i) {
        dst[i].all = 0x80000000u + uint32_t(i) * 0x10203u;
        src[i].all = 0xFFFFFFFFu - uint32_t(i);
    }
    const std::vector<sBGRA> before = dst;
    layerBlendRow(TLayerMode(LM_MAX_NUM), dst.data(), src.data(), 40, 255);
    layerMixRow(TLayerMode(200), dst.data(), src.data(), 40, 255);
    for (size_t i = 0; i < dst.size(); ++i) EXPECT_EQ(dst[i].all, before[i].all);
}

TEST(LayerKernelEdges, RowModeIgnoresTheHighBit) {
    std::vector<sBGRA> a(20), b(20), src(20);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i].all = b[i].all = 0xFF000000u + uint32_t(i) * 0x0A0B0Cu;
        src[i].all = 0x80FFFFFFu - uint32_t(i) * 0x030201u;
    }
    layerMixRow(LM_SCR, a.data(), src.data(), 20, 200);
    layerMixRow(TLayerMode(128 + LM_SCR), b.data(), src.data(), 20, 200);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].all, b[i].all);
}

// ---- the mode table ----

struct TableRow {
    TLayerMode mode;
    const char* name;
    uint32_t bg, c0;
    uint8_t flags;
    // The named kernels; nullptr for a mode's own, which no other row shares.
    fptrPixelPut4core fnBlt, fnMix;
};

TEST(LayerModeTable, RowsInModeOrder) {
    const TableRow rows[] = {
        {LM_MUL, "乗算", 0xFFFFFF, 0xFFFFFF, 0x20, nullptr, nullptr},
        {LM_ADD, "加算", 0, 0, 0x20, nullptr, nullptr},
        {LM_SUB, "減算", 0, 0xFFFFFF, 0x21, nullptr, nullptr},
        {LM_STD, "標準", 0xFFFFFF, 0, 0, pixelPutAlphaSIMD, blendPixelNormal},
        {LM_SCR, "スクリーン", 0, 0, 0x22, nullptr, nullptr},
        {LM_OVLY, "オーバーレイ", 0x7F7F7F, 0x7F7F7F, 0x26, nullptr, nullptr},
        {LM_HARDLIGHT, "ハードライト", 0x7F7F7F, 0x7F7F7F, 0x26, nullptr, nullptr},
        {LM_SOFTLIGHT, "ソフトライト", 0x7F7F7F, 0x7F7F7F, 0x26, nullptr, nullptr},
        {LM_DIF, "差の絶対値", 0, 0, 0x22, nullptr, nullptr},
        {LM_EXCLUSION, "除外", 0, 0, 0x22, nullptr, nullptr},
        {LM_DARK, "比較(暗)", 0xFFFFFF, 0xFFFFFF, 0x22, nullptr, nullptr},
        {LM_LIGHT, "比較(明)", 0, 0, 0x22, nullptr, nullptr},
        {LM_BURN, "焼き込み", 0xFFFFFF, 0xFFFFFF, 0x22, nullptr, nullptr},
        {LM_DODGE, "覆い焼き", 0, 0, 0x22, nullptr, nullptr},
        {LM_HUE, "色相", 0, 0xFFFFFF, 0x1A, nullptr, nullptr},
        {LM_SATURATION, "彩度", 0, 0xFFFFFF, 0x1A, nullptr, nullptr},
        {LM_COLOR, "カラー", 0, 0xFFFFFF, 0x1A, nullptr, nullptr},
        {LM_LUMINOSITY, "輝度", 0, 0xFFFFFF, 0x1A, nullptr, nullptr},
        {LM_SUBNEG, "減算(ネガ)", 0xFFFFFF, 0xFFFFFF, 0x20, nullptr, nullptr},
        {LM_LINEARLIGHT, "リニアライト", 0x7F7F7F, 0x7F7F7F, 0x26, nullptr, nullptr},
        {LM_VIVIDLIGHT, "ビビッドライト", 0xFFFFFF, 0xFFFFFF, 0x02, nullptr, nullptr},
        {LM_PINLIGHT, "ピンライト", 0x7F7F7F, 0x7F7F7F, 0x26, nullptr, nullptr},
        {LM_PASSTHROUGH, "通過", 0xFFFFFF, 0, 0, pixelPutAlphaSIMD, mixPassThrough},
    };
    ASSERT_EQ(std::size(rows), size_t(LM_MAX_NUM));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const TableRow& want = rows[i];
        ASSERT_EQ(size_t(want.mode), i);
        const SLayerParam* row = getLayerParam(want.mode);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->mode, want.mode);
        EXPECT_STREQ(row->name, want.name) << i;
        EXPECT_EQ(row->bg.all, want.bg) << i;
        EXPECT_EQ(row->c0.all, want.c0) << i;
        EXPECT_EQ(row->flags, want.flags) << i;
        if (want.fnBlt) {
            EXPECT_EQ(row->fnBlt.pixel, want.fnBlt) << i;
        }
        if (want.fnMix) {
            EXPECT_EQ(row->fnMix.pixel, want.fnMix) << i;
        }
        for (size_t j = 0; j < std::size(rows); ++j) {
            if (j == i) continue;
            const SLayerParam* other = getLayerParam(rows[j].mode);
            if (!want.fnBlt) {
                EXPECT_NE(row->fnBlt.pixel, other->fnBlt.pixel) << i << " " << j;
            }
            if (!want.fnMix) {
                EXPECT_NE(row->fnMix.pixel, other->fnMix.pixel) << i << " " << j;
            }
        }
        std::string name;
        getLayerModeName(want.mode, name);
        EXPECT_EQ(name, want.name) << i;
        EXPECT_EQ(getLayerModeBgColor(want.mode).all, want.bg) << i;
    }
}

TEST(LayerModeTable, PaintKernelsOfTheTablePuts) {
    EXPECT_EQ(getLayerParam(LM_MUL)->fnPut, putMulTable);
    EXPECT_EQ(getLayerParam(LM_ADD)->fnPut, putAddTable);
    EXPECT_EQ(getLayerParam(LM_SUB)->fnPut, putSubTable);
    EXPECT_EQ(getLayerParam(LM_STD)->fnPut, pixelPutAlpha);
    EXPECT_EQ(getLayerParam(LM_PASSTHROUGH)->fnPut, pixelPutAlpha);
}

TEST(LayerModeTable, LookupTakesTheLowSevenBits) {
    EXPECT_EQ(getLayerParam(23), nullptr);
    EXPECT_EQ(getLayerParam(127), nullptr);
    EXPECT_EQ(getLayerParam(200), nullptr);
    ASSERT_NE(getLayerParam(128 + 4), nullptr);
    EXPECT_EQ(getLayerParam(128 + 4)->mode, LM_SCR);
    EXPECT_EQ(getLayerModeBgColor(128 + LM_OVLY).all, 0x7F7F7Fu);
    std::string name = "stale";
    getLayerModeName(23, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(getLayerModeBgColor(23).all, 0u);
    EXPECT_STREQ(getLayerModeIdent(23), "");
    EXPECT_STREQ(getLayerModeIdent(LM_PASSTHROUGH | 128), "PassThrough");
}

TEST(LayerModeTable, VersionChoosesBltKernel) {
    const SLayerParam& row = *getLayerParam(LM_SCR);
    EXPECT_EQ(getLayerBltKernel(row, kLayerBindVersionCurrent), row.fnBlt);
    EXPECT_EQ(getLayerBltKernel(row, 0x30004), row.fnBlt);
    EXPECT_EQ(getLayerBltKernel(row, kLayerBindVersionLegacy), row.fnPutA);
    EXPECT_FALSE(usesCurrentBlendKernels(0x30003));
    EXPECT_TRUE(usesCurrentBlendKernels(0x60000));
}

} // namespace
