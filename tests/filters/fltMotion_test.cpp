// Motion and radial blur: direction, the pass schedule and what they keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/scaleImageFilter.h"
#include "fltBlurSupport.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "image/strokePut.h"

namespace {

// Runs fltMotionBlur4 and fltRadialBlur4 on pictures whose blurred result can be predicted, and
// checks direction, alpha and independence from the thread count. A typical test paints the layer
// with fill, which also refreshes the flow the filters read, binds a FltBound, passes a record and
// reads the layer back. For method 0, naiveMotionZero repeats all passes on full copies of the
// picture and gives the exact bytes to expect. The newer methods and the radial blur have no such
// model here; their runs on one and on five threads are compared with each other.
class FltMotion : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

sFltObj2 motionRecord(uint8_t distance, uint8_t method, int16_t angle) {
    sFltObj2 r{};
    r.data0.b0 = distance, r.data0.b1 = method, r.data0.s1 = angle;
    const float f = angle;
    // The angle is stored twice, as a 16-bit integer in data0 and as the bits of a float in data1.
    // memcpy moves the bits unchanged, where an assignment to an integer field would convert the
    // value.
    std::memcpy(&r.data1, &f, 4);
    return r;
}

void fill(FltDocument& doc, uint32_t (*colour)(int32_t x, int32_t y)) {
    CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, colour(x, y));
    // The filters take their source from the flow, so without this refresh they would blur the
    // picture from before the fill.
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
        // 0xC8 is 200. A sample half a pixel to either side lies between a 0 and a 200 column and
        // gives 100, and the mean of two such samples is again 100, or 0x64.
        fill(doc, [](int32_t x, int32_t) { return x % 2 ? 0xFFC8C8C8u : 0xFF000000u; });
        FltBound b(doc);
        const sFltObj2 rec = motionRecord(c.distance, c.method, 0);
        ASSERT_TRUE(fltMotionBlur4(&b.p, &rec, kFltObj2Size));
        const CBlockVMTC& img = *doc.layer().imageTC;
        // The three columns at each side are left out, because the stripes have no neighbour
        // beyond the layer's edge.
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
        // Both arms of the smear are probed. For method 0 and k = 2 the pixel (22, 22) must be lit
        // and (22, 18) must stay black; for methods 1 and 2 the two change places.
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
        // The lock is set on the bound parameters rather than in the record, so it has to be in
        // place before the filter runs.
        b.p.layerPrt = true;
        const auto before = pixelsOf(*doc.layer().imageTC);
        ASSERT_TRUE(c.fn(&b.p, &c.rec, kFltObj2Size));
        const auto after = pixelsOf(*doc.layer().imageTC);
        // A filter that did nothing would pass the alpha check below, so the picture must have
        // changed somewhere.
        EXPECT_NE(after, before);
        for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
    }
}

TEST_F(FltMotion, radialBlurSmearsAlongRaysFromTheCentre) {
    FltDocument doc{41, 41};
    // A ring of white pixels around the middle, black elsewhere.
    fill(doc, [](int32_t x, int32_t y) {
        const int32_t d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
        // Squared distances from 100 to 121 make a ring of radius 10 to 11 around (20, 20). The
        // pixels probed below at distances 13 and 8 have squares 169 and 64, so they start black
        // and can turn lighter only through the blur.
        return d2 >= 100 && d2 <= 121 ? 0xFFFFFFFFu : 0xFF000000u;
    });
    FltBound b(doc);
    // The fields left at zero put the centre of the rays on the middle pixel of the 41 by 41
    // layer, as the last check confirms.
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
    // Only maskRect is collapsed, first in width and then in height, while dstRect stays as it
    // was. An empty selection counts as success with nothing to do, whereas a wrong record size
    // below is a failure.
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

// Method 0 literally: every pass samples the whole previous state, writes a
// copy of it over the rectangle the offset reaches, and that copy becomes
// the state; the last is put under the selection.
std::vector<uint32_t> naiveMotionZero(const FltDocument& doc, const FltBound& b, int32_t distance,
                                      float angle) {
    const sSize size = doc.layer().imageTC->imageSize;
    const std::vector<uint32_t> flow = flowPixels(doc);
    TMTC state(size.x, size.y);
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x) state.pixelAt(x, y)->all = flow[size_t(y) * size.x + x];
    const float theta = angle * float(M_PI) / 180.0f;
    // Rows grow downward, so a positive sine moves the sample down. This is why method 0 at 45
    // degrees lights the diagonal from top left to bottom right.
    const float c = std::cos(theta), s = std::sin(theta);
    const sRect D = b.p.dstRect, bounds{0, 0, size.x << 16, size.y << 16};
    // Rounds a 16.16 offset up to whole pixels: 0x8000 gives 1, 0x10000 gives 1 and 0x10001 gives
    // 2. The 64-bit value keeps the absolute value and the addition from overflowing.
    const auto reach = [](fixp v) { return int32_t((std::abs(int64_t(v)) + 0xFFFF) >> 16); };
    // The offset starts at half the distance and is halved until it drops below half a pixel.
    // Distance 23 gives five passes, 11.5, 5.75, 2.875, 1.4375 and 0.71875; the next would be
    // 0.359.
    for (float half = float(distance) / 2.0f; half >= 0.5f; half /= 2.0f) {
        const fixp dx = floatToFix(c * half), dy = floatToFix(s * half);
        const int32_t ex = reach(dx), ey = reach(dy);
        // next begins as a full copy, so pixels outside this pass's rectangle carry the previous
        // state into the following, narrower pass.
        TMTC next(size.x, size.y);
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x) *next.pixelAt(x, y) = *state.pixelAt(x, y);
        // The scaler reads state while results go to next. Writing into state directly would let
        // later pixels sample ones this pass has already blurred.
        CScaleImageTMTC scaler(&state, nullptr);
        // The rectangle is the destination grown by the offset's reach and cut to the layer.
        // Pixels beyond the selection are blurred as well, because a later pass samples them from
        // inside it.
        for (int32_t y = std::max(D.y0 - ey, 0); y < std::min(D.y1 + ey, size.y); ++y)
            for (int32_t x = std::max(D.x0 - ex, 0); x < std::min(D.x1 + ex, size.x); ++x) {
                sBGRA a{}, e{};
                // Samples are taken from the pixel's centre: column 3 becomes 3.5 in 16.16 before
                // the offset is added or subtracted.
                const fixp px = (x << 16) + 0x8000, py = (y << 16) + 0x8000;
                samplePointInside(a, scaler, scaleAlphaCover, bounds, sFXPos{px + dx, py + dy});
                samplePointInside(e, scaler, scaleAlphaCover, bounds, sFXPos{px - dx, py - dy});
                sBGRA* t = next.pixelAt(x, y);
                const uint32_t sum = uint32_t(a.A) + e.A;
                // Alpha is the plain mean of both samples, while colour is weighted by alpha.
                // Alphas 255 and 85 with blues 200 and 40 give alpha 170 and blue (51000 + 3400) /
                // 340 = 160. A locked layer keeps the alpha copied from the previous state.
                if (!b.p.layerPrt) t->A = uint8_t(std::min<uint32_t>(sum / 2, 255));
                // Two transparent samples have no colour to offer. Leaving here avoids a division
                // by zero and keeps the previous state's colour under the new alpha.
                if (sum == 0) continue;
                t->B = uint8_t(std::min<uint32_t>((a.B * a.A + e.B * e.A) / sum, 255));
                t->G = uint8_t(std::min<uint32_t>((a.G * a.A + e.G * e.A) / sum, 255));
                t->R = uint8_t(std::min<uint32_t>((a.R * a.A + e.R * e.A) / sum, 255));
            }
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x) *state.pixelAt(x, y) = *next.pixelAt(x, y);
    }
    // The result starts from the layer itself, and the last state is mixed in only inside the
    // destination and by the selection's weight, so unselected pixels stay as they are.
    std::vector<uint32_t> out = pixelsOf(*doc.layer().imageTC);
    for (int32_t y = D.y0; y < D.y1; ++y)
        for (int32_t x = D.x0; x < D.x1; ++x) {
            const uint32_t m = b.weight(x, y);
            if (m == 0) continue;
            sBGRA* d = reinterpret_cast<sBGRA*>(&out[size_t(y) * size.x + x]);
            (b.p.layerPrt ? pixelPutAlpha : putPixelMixAlpha)(d, state.pixelAt(x, y)->all, m);
        }
    return out;
}

// Each pass only writes the rectangle its offset reaches, which shrinks
// pass by pass: the passes must still see everything the previous one
// left, on any number of threads.
TEST_F(FltMotion, methodZeroMatchesTheWholeCopyPassesOnAnyThreadCount) {
    const struct {
        uint8_t distance;
        float angle;
        sBox sel;
        // The cases cover an angle in another quadrant, a small locked selection, and a first
        // offset of 127.5 pixels, far wider than the 45 by 38 layer, where reach and sampling must
        // be cut to the picture.
        bool locked;
    } cases[] = {{23, 33.0f, {4, 3, 29, 27}, false},
                 {40, -120.0f, {0, 0, 45, 38}, false},
                 {9, 90.0f, {10, 12, 6, 5}, true},
                 {255, 10.5f, {2, 30, 40, 8}, false}};
    for (const auto& c : cases)
        for (const int32_t threads : {1, 3, 8}) {
            CPixelThreadsScope scope(threads);
            FltDocument doc{45, 38};
            doc.select(c.sel, 210);
            FltBound b(doc);
            b.p.layerPrt = c.locked;
            // The expectation must be computed before the filter runs, because it copies the
            // layer's pixels, and after layerPrt is set, because it reads the lock from b.
            const auto want = naiveMotionZero(doc, b, c.distance, c.angle);
            sFltObj2 rec{};
            rec.data0.b0 = c.distance;
            // The method byte and the integer angle stay 0, so the angle reaches method 0 through
            // the float alone. 10.5 degrees would not fit the integer field.
            std::memcpy(&rec.data1, &c.angle, 4);
            ASSERT_TRUE(fltMotionBlur4(&b.p, &rec, kFltObj2Size));
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want)
                << "distance " << int(c.distance) << " angle " << c.angle << " on " << threads << " threads";
        }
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
            // data1.b0 tells the records apart. In the radial record it is 37; in a motion record
            // it is the lowest byte of the angle's float, which is 0 for whole angles of 16 bits.
            // A fractional angle here could send a motion record to the radial blur.
            ASSERT_TRUE((rec.data1.b0 ? fltRadialBlur4 : fltMotionBlur4)(&b.p, &rec, kFltObj2Size));
            if (first.empty())
                first = pixelsOf(*doc.layer().imageTC);
            else
                EXPECT_EQ(pixelsOf(*doc.layer().imageTC), first);
        }
    }
}

} // namespace
