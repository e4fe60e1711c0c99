// The bilinear samplers of the geometric filters, against values worked
// out by hand from the tap weights.
#include <gtest/gtest.h>

#include "filters/Filters4.h"
#include "image/TrueCnvs.h"

namespace {

void put(TMTC& img, int32_t x, int32_t y, uint32_t c) {
    *reinterpret_cast<uint32_t*>(img.seek(x, y)) = c;
}

constexpr int32_t px(int32_t v) {
    return v * 65536;
}

struct Named {
    const char* name;
    fptrSampler fn;
};
const Named kSamplers[] = {
    {"clamped", sampleBilinearClamped},
    {"clampedSat", sampleBilinearClampedSat},
    {"wrap", sampleBilinearWrap},
    {"wrapSat", sampleBilinearWrapSat},
    {"pow2", sampleBilinearWrapPow2},
    {"pow2Sat", sampleBilinearWrapPow2Sat},
    {"pow2Float", sampleBilinearWrapPow2Float},
};

TEST(FltSamplers, aPointOnAPixelGivesThatPixelAndNoWeightGivesTransparentWhite) {
    TMTC img(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) put(img, x, y, 0xFF000000u | uint32_t(x * 40 + y * 3) * 0x010101u);
    put(img, 2, 1, 0x80C86432u);
    TMTC clear(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) put(clear, x, y, 0x00FF0000u);
    for (const Named& s : kSamplers) {
        SCOPED_TRACE(s.name);
        // The float sampler weights colours by alpha twice: a half
        // transparent pixel comes back with its colour halved.
        EXPECT_EQ(s.fn(img, px(2), px(1)), s.fn == sampleBilinearWrapPow2Float ? 0x80643219u : 0x80C86432u);
        EXPECT_EQ(s.fn(img, px(1), px(3)), 0xFF000000u | uint32_t(49) * 0x010101u);
        EXPECT_EQ(s.fn(clear, px(1) + 0x8000, px(1) + 0x8000), kNoSample);
    }
    EXPECT_EQ(sampleTwoPoint(clear, {px(1), px(1)}, {px(2), px(2)}), kNoSample);
}

TEST(FltSamplers, aHalfFractionWeightsTwoThousandFortySevenAndTwoThousandFortyNine) {
    EXPECT_EQ(samplerFraction(0x8000), 2049u);
    EXPECT_EQ(samplerFraction(0x7FFF), 2047u);
    EXPECT_EQ(samplerFraction(0xFFFF), 4096u);
    EXPECT_EQ(samplerFraction(0x0010), 1u);
    EXPECT_EQ(samplerFraction(0x000F), 0u);
}

TEST(FltSamplers, theLastColumnIsReusedWhenClampedAndColumnZeroWhenWrapped) {
    TMTC img(4, 1);
    put(img, 0, 0, 0xFF0000FFu);
    put(img, 1, 0, 0xFF000000u);
    put(img, 2, 0, 0xFF000000u);
    put(img, 3, 0, 0xFF000000u);
    const int32_t x = px(3) + 0x8000;
    EXPECT_EQ(sampleBilinearClamped(img, x, 0), 0xFF000000u);
    EXPECT_EQ(sampleBilinearWrapPow2(img, x, 0) & 0xFF, 128u) << "2049 of 4096 from column 0, rounded";
    EXPECT_EQ(sampleBilinearWrap(img, x, 0), sampleBilinearWrapPow2(img, x, 0));
}

TEST(FltSamplers, saturationCatchesWhatTheOthersWrapAround) {
    // A barely visible bright neighbour at a tiny fraction: its colour
    // weight is 16, so the fixed rounding term alone is 0x80000 of it.
    TMTC img(2, 1);
    put(img, 0, 0, 0x00000000u);
    put(img, 1, 0, 0x01640000u); // red 100, alpha 1
    const int32_t x = 0x10;      // fraction 1 of 4096
    // (100 * 16 + 0x800000) / 16 = 0x80064: saturated 255, else the low byte.
    EXPECT_EQ((sampleBilinearClampedSat(img, x, 0) >> 16) & 0xFF, 255u);
    EXPECT_EQ((sampleBilinearClamped(img, x, 0) >> 16) & 0xFF, 100u);
    EXPECT_EQ((sampleBilinearWrapSat(img, x, 0) >> 16) & 0xFF, 255u);
    EXPECT_EQ((sampleBilinearWrap(img, x, 0) >> 16) & 0xFF, 100u);
}

TEST(FltSamplers, twoPointsAverageByAlpha) {
    TMTC img(2, 1);
    put(img, 0, 0, 0xFFFF0000u);
    put(img, 1, 0, 0xFF0000FFu);
    // Each tap weight 2^23: both colours 255 * 8388607 over twice that,
    // plus the rounding term, give 128.
    EXPECT_EQ(sampleTwoPoint(img, {px(0), 0}, {px(1), 0}), 0xFF800080u);
    EXPECT_EQ(sampleTwoPointSat(img, {px(0), 0}, {px(1), 0}), 0xFF800080u);
    EXPECT_EQ(sampleTwoPoint(img, {px(1), 0}, {px(1), 0}), 0xFF0000FFu);
}

TEST(FltSamplers, posModBringsTheRemainderIntoRange) {
    const struct {
        double m, v, want;
    } cases[] = {{10, -3, 7}, {10, 23, 3}, {10, 10, 0}, {10, -10, 0}, {2.5, -0.5, 2.0}, {10, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(posMod(c.m, c.v), c.want) << c.m << " " << c.v;
}

} // namespace
