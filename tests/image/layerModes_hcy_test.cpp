// The hue, saturation, color and luminosity modes compute hue, chroma and luma
// and hcyToRGB in an inline, branch-free form of their own so that the rows
// vectorise. Replayed drawings hold them to the bytes of the plain integer hue
// and of hcyToRGB; these tests compare both pieces over every input the modes
// can give them, and the rows at every instruction-set level over a spread of
// pixel pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/colorSpace.h"
#include "image/layerModes.h"

namespace {

// n / m (m > 0) rounded to nearest, ties to even, in exact integers.
int32_t divRoundHalfEven(int32_t n, int32_t m) {
    int32_t q = n / m, r = n % m;
    if (r < 0) {
        r += m;
        --q;
    }
    if (2 * r > m || (2 * r == m && (q & 1) != 0)) ++q;
    return q;
}

sHCY naiveHcy(uint32_t px) {
    const int32_t b = px & 0xFF, g = (px >> 8) & 0xFF, r = (px >> 16) & 0xFF;
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int32_t c = mx - mn;
    int32_t h = 0;
    if (c != 0) {
        if (r == mx) {
            h = divRoundHalfEven((g - b) * 60, c);
        } else if (g != mx) {
            h = divRoundHalfEven((r - g) * 60, c) + 240;
        } else {
            h = divRoundHalfEven((b - r) * 60, c) + 120;
        }
        if (h < 0) h += 360;
    }
    return {h, c, lumaOf(r, g, b)};
}

uint32_t naiveColor(const sHCY& hcy) {
    uint8_t bgr[3];
    hcyToRGB(hcy, bgr);
    return bgr[0] | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16;
}

TEST(LayerHcy, HueChromaLumaOfEveryColour) {
    constexpr int32_t kChunk = 1 << 16;
    std::vector<uint32_t> px(kChunk);
    std::vector<sHCY> got(kChunk);
    int32_t mismatches = 0;
    for (uint32_t base = 0; base < (1u << 24); base += kChunk) {
        // A varying alpha byte must not matter.
        for (int32_t i = 0; i < kChunk; ++i) px[i] = (base + i) | ((base + i) * 37u) << 24;
        layerHcyOfRow(px.data(), got.data(), kChunk);
        for (int32_t i = 0; i < kChunk; ++i) {
            const sHCY want = naiveHcy(px[i]);
            if (got[i].h != want.h || got[i].c != want.c || got[i].y != want.y) {
                if (++mismatches <= 5) {
                    ADD_FAILURE() << std::hex << "pixel 0x" << px[i] << std::dec << ": got (" << got[i].h
                                  << ", " << got[i].c << ", " << got[i].y << "), want (" << want.h << ", "
                                  << want.c << ", " << want.y << ")";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every hue, chroma and luma, reachable by one pixel or not: the hue of one
// pixel meets the chroma and luma of another in the blends.
TEST(LayerHcy, ColourOfEveryHueChromaLuma) {
    constexpr int32_t kPerHue = 256 * 256;
    std::vector<sHCY> in(kPerHue);
    std::vector<uint32_t> got(kPerHue);
    int32_t mismatches = 0;
    for (int32_t h = 0; h < 360; ++h) {
        for (int32_t i = 0; i < kPerHue; ++i) in[i] = sHCY{h, i >> 8, i & 0xFF};
        layerHcyToColorRow(in.data(), got.data(), kPerHue);
        for (int32_t i = 0; i < kPerHue; ++i) {
            const uint32_t want = naiveColor(in[i]);
            if (got[i] != want && ++mismatches <= 5) {
                ADD_FAILURE() << "(" << in[i].h << ", " << in[i].c << ", " << in[i].y << "): got 0x"
                              << std::hex << got[i] << ", want 0x" << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct HcyModeCase {
    TLayerMode mode;
    const char* name;
};

class LayerHcyRows : public ::testing::TestWithParam<HcyModeCase> {};

// The mode's target colour, the old way: integer hue, then hcyToRGB.
uint32_t naiveTarget(TLayerMode mode, uint32_t d, uint32_t s) {
    const sHCY hd = naiveHcy(d), hs = naiveHcy(s);
    switch (mode) {
    case LM_HUE:
        if (hs.c == 0) return uint32_t(hd.y) * 0x010101u;
        return naiveColor({hs.h, hd.c, hd.y});
    case LM_SATURATION:
        return naiveColor({hd.h, hs.c, hd.y});
    case LM_COLOR:
        return naiveColor({hs.h, hs.c, hd.y});
    default:
        return naiveColor({hd.h, hd.c, hs.y});
    }
}

// Opaque pixels at full opacity: the blend row writes the mode's target colour
// itself, so each row pixel shows one (d, s) pair whole.
TEST_P(LayerHcyRows, OpaqueBlendGivesTheTargetColour) {
    const TLayerMode mode = GetParam().mode;
    // Black, white, greys, saturated, dark and pale colours: all the branches
    // of the conversion on the destination side.
    const uint32_t dests[] = {0x000000, 0xFFFFFF, 0x808080, 0x010101, 0xFE0000, 0x00FF00,
                              0x0000FF, 0x102030, 0xF0E0D0, 0x7F00FF, 0x3CB371, 0xFFFF01};
    // Every 251st colour of the cube, which meets every hue sector and chroma.
    std::vector<uint32_t> sources;
    for (uint32_t c = 0; c < (1u << 24); c += 251) sources.push_back(c | 0xFF000000u);
    const int32_t n = static_cast<int32_t>(sources.size());
    std::vector<sBGRA> src(n), dst(n);
    for (int32_t i = 0; i < n; ++i) src[i].all = sources[i];

    std::vector<uint32_t> want(n);
    for (uint32_t d : dests) {
        for (int32_t i = 0; i < n; ++i) want[i] = naiveTarget(mode, d, sources[i]) | 0xFF000000u;
        for (TLayerRowIsa isa : {TLayerRowIsa::Baseline, TLayerRowIsa::Avx2}) {
            if (!isLayerRowIsaAvailable(isa)) continue;
            for (sBGRA& p : dst) p.all = d | 0xFF000000u;
            layerBlendRowIsa(isa, mode, dst.data(), src.data(), n, 255);
            int32_t mismatches = 0;
            for (int32_t i = 0; i < n; ++i) {
                if (dst[i].all != want[i] && ++mismatches <= 3) {
                    ADD_FAILURE() << std::hex << "isa " << int(isa) << " d 0x" << d << " s 0x" << sources[i]
                                  << ": got 0x" << dst[i].all << ", want 0x" << want[i];
                }
            }
            EXPECT_EQ(mismatches, 0) << "destination 0x" << std::hex << d;
        }
    }
}

const HcyModeCase kHcyModes[] = {
    {LM_HUE, "Hue"},
    {LM_SATURATION, "Saturation"},
    {LM_COLOR, "Color"},
    {LM_LUMINOSITY, "Luminosity"},
};

INSTANTIATE_TEST_SUITE_P(NonSeparable, LayerHcyRows, ::testing::ValuesIn(kHcyModes),
                         [](const ::testing::TestParamInfo<HcyModeCase>& info) { return info.param.name; });

} // namespace
