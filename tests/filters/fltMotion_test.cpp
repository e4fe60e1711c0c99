// Motion and radial blur: direction, the pass schedule and what they keep.
#include <gtest/gtest.h>

#include <cstring>

#include "fltBlurSupport.h"
#include "image/pixelThreads.h"

namespace {

class FltMotion : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

sFltObj2 motionRecord(uint8_t distance, uint8_t method, int16_t angle) {
    sFltObj2 r{};
    r.data0.b0 = distance, r.data0.b1 = method, r.data0.s1 = angle;
    const float f = angle;
    std::memcpy(&r.data1, &f, 4);
    return r;
}

void fill(FltDocument& doc, uint32_t (*colour)(int32_t x, int32_t y)) {
    CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, colour(x, y));
    doc.P->RefreshFlow(*doc.flow(), 0, false);
}

// Columns alternating 0 and 200: one pass at half a pixel averages each
// pixel with its neighbours to 100; a pass at a whole pixel swaps the
// stripes instead. Distance 2 is two passes, 1.0 then 0.5, and must show
// the second.
TEST_F(FltMotion, shortDistancesAverageNeighboursAtHalfPixelOffsets) {
    const struct { uint8_t distance, method; } cases[] = {{1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 0}};
    for (const auto& c : cases) {
        FltDocument doc{24, 10};
        fill(doc, [](int32_t x, int32_t) { return x % 2 ? 0xFFC8C8C8u : 0xFF000000u; });
        FltBound b(doc);
        const sFltObj2 rec = motionRecord(c.distance, c.method, 0);
        ASSERT_TRUE(fltMotionBlur4(&b.p, &rec, kFltObj2Size));
        const CBlockVMTC& img = *doc.layer().imageTC;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 3; x < 21; ++x)
                ASSERT_EQ(img.getColor(x, y), 0xFF646464u) << "distance " << int(c.distance) << " method "
                                                           << int(c.method) << " at " << x << "," << y;
    }
}

// A white dot on black smeared at 45 degrees: method 0 counts the angle
// one way, methods 1 and 2 the other (y grows downward).
TEST_F(FltMotion, methodZeroAndTheNewerMethodsBlurAlongMirroredDirections) {
    const struct {
        uint8_t method;
        int32_t litDy; // the diagonal that lights up
    } cases[] = {{0, +1}, {1, -1}, {2, -1}};
    for (const auto& c : cases) {
        FltDocument doc{40, 40};
        fill(doc, [](int32_t x, int32_t y) { return x == 20 && y == 20 ? 0xFFFFFFFFu : 0xFF000000u; });
        FltBound b(doc);
        const sFltObj2 rec = motionRecord(12, c.method, 45);
        ASSERT_TRUE(fltMotionBlur4(&b.p, &rec, kFltObj2Size));
        const CBlockVMTC& img = *doc.layer().imageTC;
        for (int32_t k : {2, 3, -2, -3}) {
            EXPECT_NE(img.getColor(20 + k, 20 + c.litDy * k) & 0xFFu, 0u)
                << "method " << int(c.method) << " " << k;
            EXPECT_EQ(img.getColor(20 + k, 20 - c.litDy * k) & 0xFFu, 0u)
                << "method " << int(c.method) << " " << k;
        }
    }
}

TEST_F(FltMotion, aLockedLayerKeepsEveryAlpha) {
    const sFltObj2 radial = [] {
        sFltObj2 r{};
        r.data0.s0 = 3, r.data0.s1 = -2, r.data1.b0 = 20;
        return r;
    }();
    const struct {
        fptrFilter4 fn;
        sFltObj2 rec;
    } cases[] = {{fltMotionBlur4, motionRecord(9, 0, 30)},
                 {fltMotionBlur4, motionRecord(9, 1, 30)},
                 {fltMotionBlur4, motionRecord(40, 2, -70)},
                 {fltRadialBlur4, radial}};
    for (const auto& c : cases) {
        FltDocument doc{30, 22};
        doc.select({2, 3, 25, 17}, 190);
        FltBound b(doc);
        b.p.layerPrt = true;
        const auto before = pixelsOf(*doc.layer().imageTC);
        ASSERT_TRUE(c.fn(&b.p, &c.rec, kFltObj2Size));
        const auto after = pixelsOf(*doc.layer().imageTC);
        EXPECT_NE(after, before);
        for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
    }
}

TEST_F(FltMotion, radialBlurSmearsAlongRaysFromTheCentre) {
    FltDocument doc{41, 41};
    // A ring of white pixels around the middle, black elsewhere.
    fill(doc, [](int32_t x, int32_t y) {
        const int32_t d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
        return d2 >= 100 && d2 <= 121 ? 0xFFFFFFFFu : 0xFF000000u;
    });
    FltBound b(doc);
    sFltObj2 rec{};
    rec.data1.b0 = 30;
    ASSERT_TRUE(fltRadialBlur4(&b.p, &rec, kFltObj2Size));
    const CBlockVMTC& img = *doc.layer().imageTC;
    // Along the ray the ring spreads inward and outward; the centre and the
    // ring's own pixels on the axis keep some white.
    EXPECT_NE(img.getColor(20 + 13, 20) & 0xFFu, 0u);
    EXPECT_NE(img.getColor(20 + 8, 20) & 0xFFu, 0u);
    EXPECT_EQ(img.getColor(20, 20), 0xFF000000u) << "the centre does not move";
}

TEST_F(FltMotion, aRadialBlurOfAnEmptySelectionChangesNothing) {
    FltDocument doc{20, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    sFltObj2 rec{};
    rec.data1.b0 = 10;
    sFlt4Params flat = b.p;
    flat.maskRect.x1 = flat.maskRect.x0;
    EXPECT_TRUE(fltRadialBlur4(&flat, &rec, kFltObj2Size));
    flat = b.p;
    flat.maskRect.y1 = flat.maskRect.y0;
    EXPECT_TRUE(fltRadialBlur4(&flat, &rec, kFltObj2Size));
    EXPECT_FALSE(fltRadialBlur4(&b.p, &rec, kFltObj4Size));
    const sFltObj2 m = motionRecord(5, 1, 0);
    EXPECT_FALSE(fltMotionBlur4(&b.p, &m, 0));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

TEST_F(FltMotion, theNewerPassesGiveTheSameBytesOnOneAndFiveThreads) {
    sFltObj2 radial{};
    radial.data0.s0 = -4, radial.data1.b0 = 37, radial.data1.b2 = 1;
    const sFltObj2 records[] = {motionRecord(23, 1, 33), motionRecord(17, 2, -120), radial};
    for (const auto& rec : records) {
        std::vector<uint32_t> first;
        for (int32_t n : {1, 5}) {
            CPixelThreadsScope scope(n);
            FltDocument doc{45, 38};
            doc.select({4, 3, 33, 30}, 210);
            FltBound b(doc);
            ASSERT_TRUE((rec.data1.b0 ? fltRadialBlur4 : fltMotionBlur4)(&b.p, &rec, kFltObj2Size));
            if (first.empty())
                first = pixelsOf(*doc.layer().imageTC);
            else
                EXPECT_EQ(pixelsOf(*doc.layer().imageTC), first);
        }
    }
}

} // namespace
