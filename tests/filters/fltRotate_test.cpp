// Flips, rotation and scaling, and polar coordinates: exact permutations
// where pixel centres land on pixel centres, the special cases handed to
// the flips, and the recorded transparency lock.
#include <gtest/gtest.h>

#include <cmath>

#include "filters/fltGeometry.h"
#include "filters/scaleImageFilter.h"
#include "fltBlurSupport.h"
#include "image/layerModes.h"
#include "image/scaleImage.h"
#include "image/strokePut.h"

namespace {

class FltRotate : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// The angle is in degrees. keep is the recorded lock, which must agree with the layer's lock
// unless the turn comes out as the identity. current chooses between the two generations of the
// routine.
sFltObj2 rotateRecord(float angle, bool keep, bool current) {
    sFltObj2 r{};
    r.data0._float = angle;
    r.data1.b0 = keep, r.data1.b1 = current;
    return r;
}
// Width and height are the wanted size in pixels, and a negative one mirrors that axis. The flags
// are the same two as for rotation but sit in data2, after the two sizes.
sFltObj4 scaleRecord(int32_t w, int32_t h, bool keep, bool current) {
    sFltObj4 r{};
    r.data0.all = w, r.data1.all = h;
    r.data2.b0 = keep, r.data2.b1 = current;
    return r;
}

// Sets every alpha to 255 and keeps the colours. Tests that compare a result directly with a
// source pixel need this, as a partly transparent source would be blended with what lies beneath
// it.
void makeOpaque(FltDocument& doc) {
    CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, img.getColor(x, y) | 0xFF000000u);
    // The filters read the flow image, not the layer, so it has to be refreshed or they would
    // still see the old alphas.
    doc.P->RefreshFlow(*doc.flow(), 0, false);
}

// Works out each flip by hand, pixel by pixel, and compares the whole layer, so pixels outside the
// selection must stay as they were.
TEST_F(FltRotate, flipsMapEachPixelAcrossTheRectangleAndWeighItsSource) {
    const struct {
        fptrFilter4 fn;
        bool h, v;
    } cases[] = {
        {fltFlipHorizontal4, true, false}, {fltFlipVertical4, false, true}, {fltRotateHalfTurn4, true, true}};
    for (const auto& c : cases)
        for (const bool locked : {false, true}) {
            FltDocument doc{30, 20};
            doc.select({3, 2, 21, 15}, 170);
            doc.layer().setMaskProtected(locked);
            FltBound b(doc);
            const auto src = flowPixels(doc);
            // The expectation starts as the layer itself, while the source pixels come from the
            // flow image. Keeping the two apart matters because the result is put over the layer's
            // present contents.
            auto want = pixelsOf(*doc.layer().imageTC);
            for (int32_t y = 2; y < 17; ++y)
                for (int32_t x = 3; x < 24; ++x) {
                    // The selection covers columns 3 to 23, so the mirrored column is 26 - x:
                    // column 3 reads 23 and column 23 reads 3. Rows 2 to 16 mirror as 18 - y.
                    const int32_t sx = c.h ? 3 + 24 - 1 - x : x, sy = c.v ? 2 + 17 - 1 - y : y;
                    sBGRA s{.all = src[size_t(sy) * 30 + sx]};
                    // The selection strength counts twice: here it scales the source's alpha,
                    // rounding down, and below it is the strength of the put. A source alpha of
                    // 255 becomes 170, and 100 becomes 66.
                    s.A = uint8_t(s.A * 170u / 255u);
                    (locked ? pixelPutAlpha : putPixelMixAlpha)(
                        reinterpret_cast<sBGRA*>(&want[size_t(y) * 30 + x]), s.all, 170);
                }
            ASSERT_TRUE(c.fn(&b.p, nullptr, 0));
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want) << c.h << c.v << locked;
        }
    FltDocument doc{12, 8};
    FltBound b(doc);
    const auto src = flowPixels(doc);
    ASSERT_TRUE(fltFlipHorizontal4(&b.p, nullptr, 0));
    sBGRA got{.all = doc.layer().imageTC->getColor(0, 3)}, from{.all = src[3 * 12 + 11]};
    EXPECT_EQ(got.A, from.A) << "column 0 takes column 11";
    // A fully transparent result need not keep its source's colour, so the colour is compared only
    // where there is some alpha.
    if (from.A) {
        EXPECT_EQ(got.all, from.all);
    }
    // The flips take no record, and being given one is a reason to refuse, even if it is all
    // zeros.
    const sFltObj2 junk{};
    EXPECT_FALSE(fltFlipHorizontal4(&b.p, &junk, kFltObj2Size));
}

// What the special angles and sizes hand on, run on a layer that differs
// from its flow image so that a put from the flow shows.
TEST_F(FltRotate, specialAnglesAndSizesAreTheIdentityPutAndTheFlips) {
    // Builds the same document for every call, so any two results can be compared directly and a
    // difference can come only from the routine.
    const auto runOn = [](bool locked, auto&& fn) {
        FltDocument doc{26, 18};
        doc.select({2, 3, 20, 12}, 220);
        doc.layer().setMaskProtected(locked);
        FltBound b(doc);
        // Row 7 lies inside the selection and is changed on the layer only. The flow image keeps
        // the old row, which a put from the flow brings back.
        for (int32_t x = 0; x < 26; ++x) doc.layer().imageTC->setPixel(x, 7, 0x80406080u);
        EXPECT_TRUE(fn(&b.p));
        return pixelsOf(*doc.layer().imageTC);
    };
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        // These four results come from the plain routines and are what the special angles and
        // sizes below must reproduce.
        const auto identity = runOn(locked, [](sFlt4Params* p) { return restoreFromFlow(p, nullptr, 0); });
        const auto halfTurn = runOn(locked, [](sFlt4Params* p) { return fltRotateHalfTurn4(p, nullptr, 0); });
        const auto flipH = runOn(locked, [](sFlt4Params* p) { return fltFlipHorizontal4(p, nullptr, 0); });
        const auto flipV = runOn(locked, [](sFlt4Params* p) { return fltFlipVertical4(p, nullptr, 0); });
        // Whole turns, forwards, backwards and none at all.
        for (const float a : {360.f, -720.f, 0.f})
            for (const bool current : {false, true}) {
                // The recorded lock does not matter to the identity.
                const sFltObj2 r = rotateRecord(a, !locked, current);
                EXPECT_EQ(runOn(locked, [&](sFlt4Params* p) { return fltRotate4(p, &r, kFltObj2Size); }),
                          identity)
                    << a;
            }
        // Odd multiples of a half turn: 540 is one full turn plus 180, and -180 ends in the same
        // place as 180.
        for (const float a : {540.f, -180.f, 180.f}) {
            const sFltObj2 r = rotateRecord(a, locked, true);
            EXPECT_EQ(runOn(locked, [&](sFlt4Params* p) { return fltRotate4AA2(p, &r, kFltObj2Size); }),
                      halfTurn)
                << a;
        }
        // The selection is 20 by 12, so these sizes keep the scale at one and only their signs
        // differ. Both signs negative is the same as a half turn.
        const struct {
            int32_t w, h;
            const std::vector<uint32_t>* want;
        } sizes[] = {{20, 12, &identity}, {-20, 12, &flipH}, {20, -12, &flipV}, {-20, -12, &halfTurn}};
        for (const auto& s : sizes) {
            const sFltObj4 r = scaleRecord(s.w, s.h, locked, true);
            EXPECT_EQ(runOn(locked, [&](sFlt4Params* p) { return fltScale4(p, &r, kFltObj4Size); }), *s.want)
                << s.w;
            // The first generation compares with the whole layer's size.
            const sFltObj4 g1 = scaleRecord(s.w * 26 / 20, s.h * 18 / 12, locked, false);
            EXPECT_EQ(runOn(locked, [&](sFlt4Params* p) { return fltScale4AA2(p, &g1, kFltObj4Size); }),
                      *s.want)
                << s.w;
        }
        const auto cleared = runOn(locked, [](sFlt4Params* p) { return clearSelection(p, nullptr, 0); });
        // One zero side is enough to leave no image, so the selection is cleared. The zero width
        // runs in the older generation and the zero height in the current one.
        for (const auto& [w, h] : {std::pair{0, 12}, std::pair{7, 0}}) {
            const sFltObj4 r = scaleRecord(w, h, locked, w != 0);
            EXPECT_EQ(runOn(locked, [&](sFlt4Params* p) { return fltScale4(p, &r, kFltObj4Size); }), cleared);
        }
    }
}

// A quarter turn of a square with an even side moves pixel centres onto
// pixel centres: every kernel gives the source pixel itself.
TEST_F(FltRotate, aQuarterTurnOfASquareIsAnExactPermutation) {
    for (const bool current : {false, true})
        for (const fptrFilter4 fn : {fltRotate4, fltRotate4AA2}) {
            FltDocument doc{24, 24};
            // Must come before the filter is bound and run. With opaque pixels and a full-strength
            // selection the put replaces the old pixel, so results can be compared with the source
            // exactly.
            makeOpaque(doc);
            doc.select({4, 4, 16, 16});
            FltBound b(doc);
            const auto src = flowPixels(doc);
            const sFltObj2 r = rotateRecord(90.f, false, current);
            ASSERT_TRUE(fn(&b.p, &r, kFltObj2Size));
            // The turn is clockwise: the top left pixel takes the bottom left one, column 4 of row
            // 19, and going right along a result row walks up a source column.
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    ASSERT_EQ(doc.layer().imageTC->getColor(4 + x, 4 + y),
                              src[size_t(4 + 15 - x) * 24 + 4 + y])
                        << x << "," << y << " current " << current;
        }
}

TEST_F(FltRotate, theFirstGenerationScalesByTheRectanglesFarEdges) {
    FltDocument doc{200, 100};
    makeOpaque(doc);
    doc.select({100, 0, 100, 100});
    FltBound b(doc);
    // 100 by 100 is the selection's own size, which the current generation would treat as the
    // identity. Only with current off does the width of 200 enter and give a factor of 2.
    const sFltObj4 r = scaleRecord(100, 100, false, false);
    ASSERT_TRUE(fltScale4(&b.p, &r, kFltObj4Size));
    // rx 2: x = 150 reads columns 150 and 151, x = 110 reads 70 .. 72,
    // which lie outside the rectangle: the mode's neutral colour.
    sBGRA bg = getLayerModeBgColor(doc.layer().Mode());
    bg.A = 255;
    EXPECT_EQ(doc.layer().imageTC->getColor(110, 40), bg.all);
    sBGRA avg{};
    CScaleImageTMTC s(doc.flow()->m_image, nullptr);
    // Coordinates are 16.16 fixed point and the far edges are exclusive, so this averages columns
    // 150 and 151 of row 40.
    s.calcSrcRectNC(&avg, sRect{150 << 16, 40 << 16, 152 << 16, 41 << 16});
    EXPECT_EQ(doc.layer().imageTC->getColor(150, 40), avg.all);
}

// Shrinks a 40 pixel wide layer to 20, which leaves columns 10 to 29 for the image. With the lock
// on, the space around it keeps its alpha and takes the neutral colour; with the lock off, it
// turns transparent.
TEST_F(FltRotate, outsideTheScaledImagePixelsTurnTransparentOrNeutral) {
    for (const bool locked : {false, true}) {
        FltDocument doc{40, 20};
        doc.layer().setMaskProtected(locked);
        FltBound b(doc);
        const auto before = pixelsOf(*doc.layer().imageTC);
        const sFltObj4 r = scaleRecord(20, 20, locked, true);
        ASSERT_TRUE(fltScale4AA2(&b.p, &r, kFltObj4Size));
        const sBGRA bg = getLayerModeBgColor(doc.layer().Mode());
        // Columns 9 and 30 are the first ones outside the image on either side, so an edge that is
        // off by one shows up here.
        for (const int32_t x : {0, 5, 9, 30, 39}) {
            sBGRA got{.all = doc.layer().imageTC->getColor(x, 10)}, was{.all = before[10 * 40 + size_t(x)]};
            if (locked) {
                EXPECT_EQ(got.A, was.A);
                // The top byte is masked off because it holds the alpha, which the line above
                // compares with the old pixel and not with the neutral colour.
                EXPECT_EQ(got.all & 0xFFFFFFu, bg.all & 0xFFFFFFu) << x;
            } else {
                EXPECT_EQ(got.A, 0) << x;
            }
        }
    }
}

// Tries both directions, a locked layer with an unlocked record and the reverse, since the two
// must be equal and not merely both set.
TEST_F(FltRotate, aRecordedLockOtherThanTheLayersFailsUntouched) {
    for (const bool locked : {false, true}) {
        FltDocument doc{20, 16};
        doc.layer().setMaskProtected(locked);
        FltBound b(doc);
        const auto before = pixelsOf(*doc.layer().imageTC);
        const sFltObj2 rot = rotateRecord(30.f, !locked, true);
        const sFltObj4 sc = scaleRecord(10, 8, !locked, true);
        // The lock agrees here, so the angle that is not a number is the only reason left to
        // refuse.
        const sFltObj2 nan = rotateRecord(std::nanf(""), locked, true);
        EXPECT_FALSE(fltRotate4(&b.p, &rot, kFltObj2Size));
        EXPECT_FALSE(fltScale4(&b.p, &sc, kFltObj4Size));
        EXPECT_FALSE(fltRotate4(&b.p, &nan, kFltObj2Size));
        EXPECT_FALSE(fltRotate4(&b.p, &rot, kFltObj4Size));
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    }
}

// Only success is asked for, not particular pixels. INT32_MIN is the awkward value, as its
// magnitude does not fit in 32 signed bits; 1 by -1 is the strongest shrink that still leaves an
// image. The sign of the width also picks the generation.
TEST_F(FltRotate, hugeRecordedSizesStayWithinFixedPoint) {
    FltDocument doc{20, 16};
    FltBound b(doc);
    for (const auto& [w, h] : {std::pair{INT32_MAX, 3}, std::pair{INT32_MIN, INT32_MIN}, std::pair{1, -1}}) {
        const sFltObj4 r = scaleRecord(w, h, false, w > 0);
        EXPECT_TRUE(fltScale4(&b.p, &r, kFltObj4Size));
    }
}

// ---- polar coordinates ----

sFltObj2 polarRecord(int mode, bool keep) {
    sFltObj2 r{};
    r.data0.b0 = uint8_t(mode), r.data0.b1 = keep;
    return r;
}

// Each pixel's source point worked out from the mapping's description,
// sampled with the shared one-pixel sampler.
std::vector<uint32_t> polarReference(FltDocument& doc, const sFlt4Params& p, int mode, bool second) {
    auto want = pixelsOf(*doc.layer().imageTC);
    const sRect M = p.maskRect;
    const float Mw = float(M.x1 - M.x0), Mh = float(M.y1 - M.y0), hx = Mw / 2, hy = Mh / 2;
    const long double pi = 3.14159265358979323846264338327950288L;
    CScaleImageTMTC scaler(p.flowTC, nullptr);
    const sRect bounds{M.x0 << 16, M.y0 << 16, M.x1 << 16, M.y1 << 16};
    const int32_t W = doc.layer().imageTC->imageSize.x;
    // The loop covers the destination rectangle, but the centre and the half sizes come from the
    // mask rectangle, which alone sets the shape of the mapping.
    for (int32_t y = p.dstRect.y0; y < p.dstRect.y1; ++y)
        for (int32_t x = p.dstRect.x0; x < p.dstRect.x1; ++x) {
            const uint32_t m = p.fnEffectMask(p.maskData, &p.layerPos, x, y);
            // Pixels with no selection strength keep their old value in the expectation.
            if (!m) continue;
            sFXPos s{};
            if (mode == 0) {
                // The distance from the centre as a share of half the width. With the left edge at
                // 5 and a width of 33 the centre is 5 + 16.5 - 0.5 = 21, so column 21 gives 0 and
                // column 5 gives about -0.97.
                const float nx = (float(x) - (float(M.x0) + hx - 0.5f)) * (1 / hx);
                const float ny = (float(y) - (float(M.y0) + hy - 0.5f)) * (1 / hy);
                // The arguments are in the order x, y, not the usual y, x. Angle 0 therefore
                // points straight down, and the seam at plus and minus pi points up.
                const float a = float(std::atan2((long double)nx, (long double)ny));
                // The angle runs from -pi to pi and is stretched to half a width on either side of
                // the middle. The two parts are converted to fixed point separately, as converting
                // their sum could round differently.
                s.x = floatToFix(float(a * (long double)float(hx / pi))) + floatToFix(float(M.x0) + hx);
                // The distance chooses the row: the centre reads the top row and a distance of 1
                // reaches the bottom edge. Corners lie further out than 1, so their point falls
                // below the rectangle and the sampler has to deal with it.
                s.y = floatToFix(float(Mh * std::sqrt((long double)nx * nx + (long double)ny * ny))) +
                      (M.y0 << 16);
            } else {
                // The other direction: the row gives the distance, 0.5 for the first row, and the
                // column gives the angle, 0 in the middle and nearly pi at either side.
                const float r = float(y) - (float(M.y0) - 0.5f);
                const float a = (float(x) - (float(M.x0) - 0.5f + hx)) * float(pi / hx);
                // The distance is scaled by half the width over the full height, so the last row
                // lands close to the edge of the rectangle and the top row close to its centre.
                s.x = floatToFix(float(std::sin((long double)a) * r * (hx / Mh))) +
                      floatToFix(float(M.x0) + hx);
                // The cosine is added downwards, so the middle column of the result reads from the
                // centre towards the bottom, matching the angle used in the other mode.
                s.y = floatToFix(float(std::cos((long double)a) * (r * (hy / Mh)))) +
                      floatToFix(float(M.y0) + hy);
            }
            sBGRA c{};
            (second ? samplePointInside2 : samplePointInside)(c, scaler, nullptr, bounds, s);
            (p.layerPrt ? pixelPutAlpha
                        : putPixelMixAlpha)(reinterpret_cast<sBGRA*>(&want[size_t(y) * W + x]), c.all, m);
        }
    return want;
}

TEST_F(FltRotate, polarCoordinatesSampleTheMappedPointOfEachPixel) {
    for (const int mode : {0, 1})
        for (const bool old : {false, true})
            for (const bool locked : {false, true}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " old " << old << " locked " << locked);
                FltDocument doc{44, 36};
                doc.select({5, 3, 33, 29}, 230);
                doc.layer().setMaskProtected(locked);
                FltBound b(doc);
                // Taken before the filter call, while the layer still holds its original pixels.
                const auto want = polarReference(doc, b.p, mode, !old);
                const sFltObj2 r = polarRecord(mode, locked);
                ASSERT_TRUE((old ? fltPolarCoordinatesOld4 : fltPolarCoordinates4)(&b.p, &r, kFltObj2Size));
                EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);
            }
}

TEST_F(FltRotate, polarCentreShowsTheTopRowAndBelowItTheMiddleColumn) {
    FltDocument doc{32, 32};
    CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            img.setPixel(x, y, 0xFF000000u | uint32_t(y * 8) << 16 | uint32_t(x * 8));
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    FltBound b(doc);
    const sFltObj2 r = polarRecord(0, false);
    ASSERT_TRUE(fltPolarCoordinates4(&b.p, &r, kFltObj2Size));
    // The true centre is at 15.5, so pixel 16,16 lies about 0.044 out and reads about 1.4 rows
    // down. Pixel 16,28 is almost straight below it and reads about 0.2 columns from the middle.
    const sBGRA centre{.all = img.getColor(16, 16)}, below{.all = img.getColor(16, 28)};
    EXPECT_LE(centre.R, 16) << "rows 0 to 2 of the source";
    EXPECT_NEAR(below.B, 16 * 8, 8) << "the middle column";
    EXPECT_GE(sBGRA{.all = img.getColor(0, 0)}.R, 30 * 8) << "corners repeat the bottom row";
}

// Refusing must also be quiet: no warning and no message may reach the user for either the wrong
// lock or an unknown mode.
TEST_F(FltRotate, polarWithAnotherRecordedLockFailsSilentlyAndUntouched) {
    for (const bool locked : {false, true}) {
        // A separate set of services for each pass, so the lists checked at the end hold only what
        // this pass produced.
        ScopedUiServices ui2;
        FltDocument doc{20, 16};
        doc.layer().setMaskProtected(locked);
        FltBound b(doc);
        const auto before = pixelsOf(*doc.layer().imageTC);
        for (const fptrFilter4 fn : {fltPolarCoordinates4, fltPolarCoordinatesOld4}) {
            // Each record has one thing wrong: the first a lock that differs from the layer's, the
            // second a mode of 2 with the right lock.
            const sFltObj2 other = polarRecord(0, !locked), mode2 = polarRecord(2, locked);
            EXPECT_FALSE(fn(&b.p, &other, kFltObj2Size));
            EXPECT_FALSE(fn(&b.p, &mode2, kFltObj2Size));
        }
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
        EXPECT_TRUE(ui2.ui.warnings.empty());
        EXPECT_TRUE(ui2.ui.messages.empty());
    }
}

} // namespace
