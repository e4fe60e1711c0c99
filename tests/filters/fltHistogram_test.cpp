// The histogram counts against a direct count of the pixels, the empty and
// single-valued cases the automatic ends depend on, and the picture's bars
// against a plain computation of their heights and colours.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "filterdlg/fltHistogram.h"
#include "image/TrueCnvs.h"
#include "image/colorSpace.h"
#include "image/vtc.h"

namespace {

std::unique_ptr<TMTC> imageOf(int32_t w, int32_t h, auto&& colourAt) {
    auto img = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img->pixelAt(x, y)->all = colourAt(x, y);
    return img;
}

uint32_t nothingSelected(const CMaskData*, const TPoint*, int32_t, int32_t) {
    return 0;
}
uint32_t everythingSelected(const CMaskData*, const TPoint*, int32_t, int32_t) {
    return 255;
}
// The left half at full weight, the right half at 51.
uint32_t halfSelected(const CMaskData*, const TPoint*, int32_t x, int32_t) {
    return x < 8 ? 255 : 51;
}

uint64_t hashOf(const TMTC& img) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.FPSZ().y; ++y)
        for (int32_t x = 0; x < img.FPSZ().x; ++x) {
            h ^= img.pixelAt(x, y)->all;
            h *= 1099511628211ull;
        }
    return h;
}

TEST(FltHistogram, countsEqualADirectCountOfTheRectangle) {
    const auto img = imageOf(16, 12, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 13 % 256) << 16 | uint32_t(y * 7) << 8 | uint32_t((x * y) % 256);
    });
    const sRect rect{2, 1, 14, 11};
    SHistogramCounts h;
    ASSERT_TRUE(computeHistogram(img.get(), TPoint{0, 0}, nullptr, rect, fullMaskEffect, h));
    std::vector<std::vector<int32_t>> direct(4, std::vector<int32_t>(256, 0));
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            const sBGRA* p = img->pixelAt(x, y);
            ++direct[0][p->R], ++direct[1][p->G], ++direct[2][p->B], ++direct[3][luminance(p)];
        }
    for (int t = 0; t < 4; ++t) {
        int32_t lo = 255, hi = 0, levels = 0;
        for (int i = 0; i < 256; ++i) {
            // Opaque pixels under a full selection weigh exactly one each.
            ASSERT_EQ(h.table[t][i], float(direct[t][i])) << t << " " << i;
            if (direct[t][i]) lo = std::min(lo, i), hi = i, ++levels;
        }
        EXPECT_EQ(h.minColor[t], lo);
        EXPECT_EQ(h.maxColor[t], hi);
        EXPECT_EQ(h.levels[t], levels);
    }
    EXPECT_EQ(h.sum, 120.0f);
}

// Opaque and clear pixels without a selection are counted in whole numbers;
// the sums must be the very floats the pixel-by-pixel additions give.
TEST(FltHistogram, wholeNumberCountsEqualThePixelByPixelSums) {
    // The second image has one translucent pixel near its end, which sends
    // the count back to the pixel-by-pixel sums.
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent);
        uint32_t seed = 99;
        const auto img = imageOf(64, 48, [&](int32_t x, int32_t y) {
            seed = seed * 1664525u + 1013904223u;
            if (translucent && x == 50 && y == 40) return 0x80123456u;
            return (seed & 0x10000u ? 0xFF000000u : 0u) | (seed >> 8 & 0xFFFFFFu);
        });
        const sRect rect{3, 2, 61, 47};
        SHistogramCounts fast, slow;
        ASSERT_TRUE(computeHistogram(img.get(), TPoint{0, 0}, nullptr, rect, fullMaskEffect, fast));
        ASSERT_TRUE(computeHistogram(img.get(), TPoint{0, 0}, nullptr, rect, everythingSelected, slow));
        EXPECT_GT(fast.sum, 0.0f);
        EXPECT_EQ(fast.sum, slow.sum);
        for (int t = 0; t < 4; ++t) {
            for (int i = 0; i < 256; ++i) ASSERT_EQ(fast.table[t][i], slow.table[t][i]) << t << " " << i;
            EXPECT_EQ(fast.max[t], slow.max[t]);
            EXPECT_EQ(fast.levels[t], slow.levels[t]);
            EXPECT_EQ(fast.minColor[t], slow.minColor[t]);
            EXPECT_EQ(fast.maxColor[t], slow.maxColor[t]);
        }
    }
}

TEST(FltHistogram, selectionWeightTimesAlphaWeighsEachPixel) {
    const auto img =
        imageOf(16, 4, [](int32_t x, int32_t) { return (x % 2 ? 0x80u : 0xFFu) << 24 | 0x404040u; });
    SHistogramCounts h;
    ASSERT_TRUE(computeHistogram(img.get(), TPoint{0, 0}, nullptr, sRect{0, 0, 16, 4}, halfSelected, h));
    double expected = 0;
    for (int32_t x = 0; x < 16; ++x) expected += 4.0 * (x < 8 ? 255 : 51) * (x % 2 ? 0x80 : 0xFF) / 65025.0;
    EXPECT_NEAR(h.table[0][0x40], expected, 1e-4);
    EXPECT_EQ(h.table[0][0x40], h.sum);
}

TEST(FltHistogram, anEmptyOrUnselectedRectangleGivesEmptyTablesAndDefaultAutomaticEnds) {
    const auto clear = imageOf(8, 8, [](int32_t, int32_t) { return 0x00FF8040u; });
    const auto opaque = imageOf(8, 8, [](int32_t, int32_t) { return 0xFFFF8040u; });
    struct {
        const char* name;
        const TMTC* img;
        sRect rect;
        fptrEffectMaskOnLayer effect;
    } const cases[] = {
        {"transparent", clear.get(), {0, 0, 8, 8}, fullMaskEffect},
        {"unselected", opaque.get(), {0, 0, 8, 8}, nothingSelected},
        {"outside the image", opaque.get(), {8, 8, 20, 20}, fullMaskEffect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SHistogramCounts h;
        computeHistogram(c.img, TPoint{0, 0}, nullptr, c.rect, c.effect, h);
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(h.minColor[t], 255);
            EXPECT_EQ(h.maxColor[t], 0);
            EXPECT_EQ(h.levels[t], 0);
        }
        for (int t = 0; t < 3; ++t) {
            int32_t lo = -1, hi = -1;
            levelsAutoEnds(h, t, lo, hi);
            EXPECT_EQ(lo, 127);
            EXPECT_EQ(hi, 255);
        }
        EXPECT_EQ(thresholdAuto(h), 128);
    }
}

TEST(FltHistogram, automaticEndsOfOneGreyValueAndOfALuminanceSpan) {
    const struct {
        int32_t v, lo, hi;
    } greys[] = {{1, 0, 2}, {100, 99, 101}, {254, 253, 255}, {255, 254, 255}};
    for (const auto& g : greys) {
        SCOPED_TRACE(g.v);
        const uint32_t v = uint32_t(g.v);
        const auto img = imageOf(4, 4, [v](int32_t, int32_t) { return 0xFF000000u | v << 16 | v << 8 | v; });
        SHistogramCounts h;
        ASSERT_TRUE(computeHistogram(img.get(), TPoint{0, 0}, nullptr, sRect{0, 0, 4, 4}, fullMaskEffect, h));
        for (int t = 0; t < 3; ++t) {
            int32_t lo = -1, hi = -1;
            levelsAutoEnds(h, t, lo, hi);
            EXPECT_EQ(lo, g.lo);
            EXPECT_EQ(hi, g.hi);
        }
    }
    // Greys of luminance 40 and 200: (40 + 200 - 1) div 2 + 1.
    const auto span = imageOf(4, 4, [](int32_t x, int32_t) { return x < 2 ? 0xFF282828u : 0xFFC8C8C8u; });
    SHistogramCounts h;
    ASSERT_TRUE(computeHistogram(span.get(), TPoint{0, 0}, nullptr, sRect{0, 0, 4, 4}, fullMaskEffect, h));
    ASSERT_EQ(h.minColor[3], 40);
    ASSERT_EQ(h.maxColor[3], 200);
    EXPECT_EQ(thresholdAuto(h), 120);
}

TEST(FltHistogram, barsStandAtTheirBinsScaledToTheTallest) {
    // Three pixels of red 10 and one of red 200, green and blue 0: the red
    // table has bars 3 and 1, green and blue one bar of 4 at bin 0.
    const auto img = imageOf(4, 1, [](int32_t x, int32_t) { return x < 3 ? 0xFF0A0000u : 0xFFC80000u; });
    SHistogramCounts h;
    ASSERT_TRUE(computeHistogram(img.get(), TPoint{0, 0}, nullptr, sRect{0, 0, 4, 1}, fullMaskEffect, h));
    TMTC view(kHistogramW, kHistogramH);
    drawHistogramFrame(view);
    drawHistogram(view, h, HISTOGRAM_R);
    // Red: scale = min(3, 4 * 4 / 2) = 3; bin 10 fills rows 1..100, bin 200
    // stands round(100 - 100 / 3) = 67, so rows 68..100.
    const auto red = [&](int32_t x, int32_t y) { return view.pixelAt(x, y)->all & 0xFFFFFFu; };
    for (int32_t y = 1; y <= 100; ++y) {
        EXPECT_EQ(red(11, y), 0xCC5555u) << y;
        EXPECT_EQ(red(201, y), y >= 68 ? 0xCC5555u : 0xFFFFFFu) << y;
        EXPECT_EQ(red(12, y), 0xFFFFFFu) << y;
    }
    EXPECT_EQ(view.pixelAt(0, 0)->all & 0xFFFFFFu, 0xA0A0A0u);
    EXPECT_EQ(view.pixelAt(257, 101)->all & 0xFFFFFFu, 0xFFFFFFu);
    // All three: green and blue both fill bin 0 (column 1), so white is
    // multiplied by both colours: R 85 * 85 / 255, G 204 * 85 / 255, B 85 *
    // 204 / 255, each floored.
    drawHistogram(view, h, HISTOGRAM_RGB);
    EXPECT_EQ(red(1, 1), uint32_t(28 << 16 | 68 << 8 | 68));
    EXPECT_EQ(red(1, 100), uint32_t(28 << 16 | 68 << 8 | 68));
    EXPECT_EQ(red(11, 1), 0xCC5555u);
    // Golden pictures, reviewed against the checks above.
    drawHistogram(view, h, HISTOGRAM_RGB);
    const uint64_t rgb = hashOf(view);
    drawHistogram(view, h, HISTOGRAM_Y);
    const uint64_t y = hashOf(view);
    EXPECT_EQ(rgb, 0x063ab00c7a25bc9aull);
    EXPECT_EQ(y, 0x5a53f27308e3be27ull);
}

} // namespace
