// The bilinear samplers of the geometric filters, against values worked
// out by hand from the tap weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "filters/Filters4.h"
#include "filters/filterSimd.h"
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

namespace {

// The two-point sample written out: four clamped bilinear taps per point,
// each weighted by alpha and an integer near 1 / 255, plain divisions.
uint32_t naiveTwoPoint(const TMTC& img, sFXPos a, sFXPos b, bool sat) {
    uint64_t c[3] = {0, 0, 0}, alpha = 0, weight = 0;
    for (const sFXPos& p : {a, b}) {
        const int32_t x0 = p.x >> 16, y0 = p.y >> 16;
        const int32_t x1 = std::min(x0 + 1, int32_t(img.m_dwWidth) - 1);
        const int32_t y1 = std::min(y0 + 1, int32_t(img.m_dwHeight) - 1);
        const uint32_t fx = samplerFraction(p.x), fy = samplerFraction(p.y);
        const struct {
            int32_t x, y;
            uint32_t w;
        } taps[] = {{x0, y0, (4096 - fx) * (4096 - fy)},
                    {x1, y0, fx * (4096 - fy)},
                    {x0, y1, (4096 - fx) * fy},
                    {x1, y1, fx * fy}};
        for (const auto& t : taps) {
            const uint32_t v = *reinterpret_cast<const uint32_t*>(img.seek(t.x, t.y));
            const uint32_t q = (v >> 24) * (t.w >> 1);
            uint32_t wn = (q >> 8) + (q >> 16) + (q >> 24);
            wn += wn >> 23;
            alpha += q, weight += wn;
            for (int i = 0; i < 3; ++i) c[i] += ((v >> (8 * i)) & 0xFF) * wn;
        }
    }
    if (weight == 0) return kNoSample;
    uint64_t out[4];
    for (int i = 0; i < 3; ++i) out[i] = (c[i] + 0x800000u) / weight;
    out[3] = (alpha + 0x800000u) >> 24;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t((sat ? std::min<uint64_t>(out[i], 255) : out[i]) & 0xFF) << (8 * i);
    return v;
}

// The row sampler against the two-point sampler pixel by pixel, with each
// point clamped into the image first: offsets that keep the whole row
// inside, reach past either edge or the last row, fractions of every kind,
// transparent pixels and colours that saturate; in every vector form.
TEST(FltSamplers, aRowOfTwoPointSamplesEqualsThePointByPointSamples) {
    constexpr int32_t W = 41, H = 9;
    TMTC img(W, H);
    uint32_t seed = 7;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t a = (seed >> 7) % 4 == 0 ? 0u : (seed >> 24) | 1u;
            put(img, x, y, (seed & 0x00FFFFFFu) | (a << 24));
        }
    const auto clampFix = [](int64_t v, int32_t n) {
        return int32_t(std::clamp<int64_t>(v, 0, (int64_t(n) << 16) - 1));
    };
    const struct {
        int32_t dx, dy;
    } offsets[] = {{0, 0},
                   {px(3), 0},
                   {-px(3), 0},
                   {px(50), 0},
                   {0x8000, 0},
                   {0x1234, -0x7000},
                   {-px(2) - 0x4321, px(1) + 0x8000},
                   {px(7) + 1, px(4)},
                   {0xFFFF, 0xFFFF},
                   {-px(1) + 3, -px(8)}};
    for (const EFilterSimd level : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512})
        for (const auto& o : offsets)
            for (const bool sat : {false, true})
                for (int32_t y = 0; y < H; ++y)
                    for (const auto& [x0, x1] : {std::pair{0, W}, std::pair{5, 30}, std::pair{39, 41}}) {
                        std::vector<uint32_t> row(size_t(x1 - x0));
                        const CFilterSimdLimit limit(level);
                        sampleTwoPointRow(img, y, x0, x1, o.dx, o.dy, sat, row.data());
                        for (int32_t x = x0; x < x1; ++x) {
                            const int64_t px0 = int64_t(x) << 16, py0 = int64_t(y) << 16;
                            const sFXPos a{clampFix(px0 + o.dx, W), clampFix(py0 + o.dy, H)};
                            const sFXPos b{clampFix(px0 - o.dx, W), clampFix(py0 - o.dy, H)};
                            const uint32_t want =
                                sat ? sampleTwoPointSat(img, a, b) : sampleTwoPoint(img, a, b);
                            ASSERT_EQ(want, naiveTwoPoint(img, a, b, sat)) << o.dx << "," << o.dy << " " << x;
                            ASSERT_EQ(row[size_t(x - x0)], want) << "offset " << o.dx << "," << o.dy
                                                                 << " sat " << sat << " at " << x << "," << y;
                        }
                    }
}

} // namespace
