// Wave and twirl against a per-pixel computation of each displacement.
#include <gtest/gtest.h>

#include <cmath>

#include "filters/Filters4.h"
#include "filters/fltGeometry.h"
#include "fltBlurSupport.h"
#include "image/strokePut.h"

namespace {

class FltWave : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// nU and nV count full waves across the rectangle's width and height, sU and sV are their
// strengths in pixels, and phase is an angle in radians added to both. The four integers are cut
// to bytes.
sFltObj2 waveRecord(int nU, int nV, int sU, int sV, float phase) {
    sFltObj2 r{};
    r.data0.b0 = uint8_t(nU), r.data0.b1 = uint8_t(nV), r.data0.b2 = uint8_t(sU), r.data0.b3 = uint8_t(sV);
    r.data1._float = phase;
    return r;
}

// One pixel's wave source, from the column's and the row's angle directly.
std::vector<uint32_t> waveReference(FltDocument& doc, const sFlt4Params& p, const sFltObj2& r, int gen) {
    // The expected pixels start from the layer as it stands, so this must be called before the
    // filter changes it.
    auto want = pixelsOf(*doc.layer().imageTC);
    const int32_t LW = doc.layer().imageTC->imageSize.x, LH = doc.layer().imageTC->imageSize.y;
    const sRect R = p.maskRect;
    const double tau = 2 * 3.14159265358979323846;
    const int32_t W = R.x1 - R.x0, H = R.y1 - R.y0;
    const TMTC& flow = *doc.flow()->m_image;
    // The sampler is given only an image, so the source is copied into one of exactly the layer's
    // size. That makes its wrap fall on the layer's edges.
    TMTC img(LW, LH);
    for (int32_t y = 0; y < LH; ++y)
        for (int32_t x = 0; x < LW; ++x) *img.pixelAt(x, y) = *flow.pixelAt(x, y);
    for (int32_t y = p.dstRect.y0; y < p.dstRect.y1; ++y)
        for (int32_t x = p.dstRect.x0; x < p.dstRect.x1; ++x) {
            const uint32_t m = p.fnEffectMask(p.maskData, &p.layerPos, x, y);
            if (!m) continue;
            const int32_t i = x - R.x0, j = y - R.y0;
            // The last column lies b0 full turns after the first, hence W - 1. A rectangle one
            // pixel wide would divide by zero, so its angle is the phase alone. The narrowing to
            // float is part of the expected result.
            const float th =
                float(posMod(tau, (W > 1 ? i * tau / (W - 1) * r.data0.b0 : 0) + r.data1._float));
            const float ph =
                float(posMod(tau, (H > 1 ? j * tau / (H - 1) * r.data0.b1 : 0) + r.data1._float));
            // A negative shift becomes its positive equivalent: -9 on a layer 48 wide is 39, and x
            // + 39 modulo 48 is x - 9 again.
            const int64_t a1 = floatToFix(float(posMod(LW, std::sin(double(th)) * r.data0.b2)));
            // Generation 0 wraps this vertical shift by the width, and a3 below by the height. On
            // a 48 by 30 layer a shift of -9 becomes 39, which modulo 30 moves by +9, while the
            // later generations get 21 and move by -9. Shifts that are not negative come out the
            // same.
            const int64_t a2 =
                floatToFix(float(posMod(gen == 0 ? LW : LH, std::cos(double(th)) * r.data0.b2)));
            const int64_t a3 =
                floatToFix(float(posMod(gen == 0 ? LH : LW, std::cos(double(ph)) * r.data0.b3)));
            const int64_t a4 = floatToFix(float(posMod(LH, std::sin(double(ph)) * r.data0.b3)));
            // Positions have 16 fraction bits. The sum of three terms, each up to the layer's
            // width, is taken in 64 bits so that it does not overflow on wide layers before the
            // remainder brings it back.
            int64_t u = (a1 + (int64_t(x) << 16) + a3) % (int64_t(LW) << 16);
            int64_t v = (a2 + (int64_t(y) << 16) + a4) % (int64_t(LH) << 16);
            const uint32_t c =
                (gen == 2 ? sampleBilinearWrapSat : sampleBilinearWrap)(img, int32_t(u), int32_t(v));
            (p.layerPrt ? pixelPutAlpha
                        : putPixelMixAlpha)(reinterpret_cast<sBGRA*>(&want[size_t(y) * LW + x]), c, m);
        }
    return want;
}

TEST_F(FltWave, eachGenerationShiftsPixelsByItsWrappedWaves) {
    // The second record has a strength of 0, the third a wave count of 0, which leaves a constant
    // angle, and the fourth a strength above the layer's height of 30 together with a negative
    // phase.
    const sFltObj2 recs[] = {waveRecord(3, 2, 9, 5, 0.7f), waveRecord(1, 4, 0, 12, 2.f),
                             waveRecord(0, 2, 7, 4, 0.f), waveRecord(5, 1, 40, 30, -1.f)};
    std::vector<uint32_t> byGen[3];
    for (const auto& r : recs)
        for (const int gen : {0, 1, 2})
            for (const bool locked : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(r.data0.b0) << "/" << int(r.data0.b1) << " gen " << gen
                                                << " locked " << locked);
                FltDocument doc{48, 30};
                doc.select({4, 3, 37, 24}, 210);
                doc.layer().setMaskProtected(locked);
                FltBound b(doc);
                const auto want = waveReference(doc, b.p, r, gen);
                ASSERT_TRUE(fltWave4(&b.p, &r, kFltObj2Size, gen));
                const auto got = pixelsOf(*doc.layer().imageTC);
                EXPECT_EQ(got, want);
                // The loop runs by reference, so comparing addresses picks out the first record.
                // Its unlocked results are kept for the comparison after the loops.
                if (&r == &recs[0] && !locked) byGen[gen] = got;
            }
    EXPECT_NE(byGen[0], byGen[1]) << "the oldest wrap differs on a layer that is not square";
}

TEST_F(FltWave, idleWavesAndOnePixelRectangles) {
    FltDocument doc{30, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // In the first record one direction has no waves and the other no strength. waveReference
    // would still shift it by a constant, as the angle stays at the phase, so the expected result
    // is the snapshot instead.
    for (const sFltObj2& r : {waveRecord(0, 3, 9, 0, 1.f), waveRecord(0, 0, 0, 0, 0.f)})
        EXPECT_TRUE(fltWave4Gen2(&b.p, &r, kFltObj2Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    const sFltObj2 bad = waveRecord(2, 2, 3, 3, std::nanf(""));
    EXPECT_FALSE(fltWave4Gen1(&b.p, &bad, kFltObj2Size));
    EXPECT_FALSE(fltWave4Gen1(&b.p, &bad, kFltObj4Size));

    // One column, one row and one pixel: the cases where W - 1 or H - 1 is zero. Each gets its own
    // document because the filter alters the layer.
    for (const sBox& line : {sBox{6, 2, 1, 15}, sBox{2, 9, 20, 1}, sBox{5, 5, 1, 1}}) {
        FltDocument d{30, 20};
        d.select(line);
        FltBound lb(d);
        const sFltObj2 r = waveRecord(4, 4, 6, 6, 0.5f);
        const auto want = waveReference(d, lb.p, r, 2);
        ASSERT_TRUE(fltWave4Gen2(&lb.p, &r, kFltObj2Size));
        EXPECT_EQ(pixelsOf(*d.layer().imageTC), want);
    }
}

// The angle is in whole degrees and may be negative or exceed a full turn. sat chooses the
// saturating sampler.
sFltObj2 twirlRecord(int16_t angle, bool sat) {
    sFltObj2 r{};
    r.data0.s0 = angle;
    r.data0.b2 = sat;
    return r;
}

TEST_F(FltWave, twirlTurnsTheInsideOfTheEllipseAndLeavesTheRest) {
    for (const int16_t angle : {int16_t(90), int16_t(-360), int16_t(999)})
        for (const bool sat : {false, true}) {
            SCOPED_TRACE(testing::Message() << angle << " sat " << sat);
            FltDocument doc{44, 32};
            doc.select({3, 2, 36, 26}, 240);
            FltBound b(doc);
            const sRect R = b.p.maskRect;
            const TMTC& flow = *doc.flow()->m_image;
            TMTC img(44, 32);
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 44; ++x) *img.pixelAt(x, y) = *flow.pixelAt(x, y);
            auto want = pixelsOf(*doc.layer().imageTC);
            // The turn in the fixed point of the recorded events: offsets
            // from the pixel centres, the angle growing as (1 - d)^2.
            const long double pi = 3.14159265358979323846264338327950288L;
            // The angle is negated because the turn is applied to the place a pixel is read from,
            // not to where it is written.
            const double A = double(float(-angle * pi / 180));
            // The centre moves back half a pixel, 0x8000 in 16 fraction bits. A box from 3 to 39
            // has its centre at 21, stored as 20.5, so columns 20 and 21 lie half a pixel to
            // either side.
            const fixp cx = floatToFix(float((R.x0 + R.x1) / 2.0L)) - 0x8000;
            const fixp cy = floatToFix(float((R.y0 + R.y1) / 2.0L)) - 0x8000;
            const fixp rx = floatToFix(float((R.x1 - R.x0) / 2.0L)),
                       ry = floatToFix(float((R.y1 - R.y0) / 2.0L));
            // The ratios bring one axis to the scale of the other before they are mixed, so the
            // turn follows the ellipse rather than a circle. Here kx is 18 / 13.
            const fixp kx = floatToFix(float((long double)rx / ry)),
                       ky = floatToFix(float((long double)ry / rx));
            int inside = 0;
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 44; ++x) {
                    const fixp vx = (x << 16) - cx, vy = (y << 16) - cy;
                    const double nx = double(vx) / rx, ny = double(vy) / ry, d = std::sqrt(nx * nx + ny * ny);
                    const uint32_t m = b.weight(x, y);
                    if (d >= 1 || d <= 0 || !m) continue;
                    ++inside;
                    // The full angle applies at the centre and fades to nothing at the rim:
                    // halfway out, a 90 degree twirl turns by 22.5.
                    const double t = (1 - d) * (1 - d) * A;
                    const double sx = double(vx) * std::cos(t) - double(fixMul(vy, kx)) * std::sin(t);
                    const double sy = double(fixMul(vx, ky)) * std::sin(t) + double(vy) * std::cos(t);
                    // The source position is rounded once, after narrowing to float, and then held
                    // to the last column so that nothing outside the image is read.
                    const int32_t fx = std::clamp(int32_t(std::nearbyint(float(sx))) + cx, 0, 43 << 16);
                    const int32_t fy = std::clamp(int32_t(std::nearbyint(float(sy))) + cy, 0, 31 << 16);
                    const uint32_t c = (sat ? sampleBilinearClampedSat : sampleBilinearClamped)(img, fx, fy);
                    putPixelMixAlpha(reinterpret_cast<sBGRA*>(&want[size_t(y) * 44 + x]), c, m);
                }
            // The ellipse covers about 735 pixels. This keeps the comparison from passing because
            // the reference skipped nearly everything.
            ASSERT_GT(inside, 500);
            const auto before = pixelsOf(*doc.layer().imageTC);
            const sFltObj2 rec = twirlRecord(angle, sat);
            ASSERT_TRUE(fltTwirl4(&b.p, &rec, kFltObj2Size));
            const auto got = pixelsOf(*doc.layer().imageTC);
            EXPECT_EQ(got, want);
            // A second check that does not rely on the fixed point above: pixels beyond the
            // ellipse keep their value. The slack of 0.0001 leaves those right on the rim to the
            // exact comparison.
            const double hx = (R.x1 - R.x0) / 2.0, hy = (R.y1 - R.y0) / 2.0;
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 44; ++x) {
                    const double nx = (x - (R.x0 + R.x1) / 2.0 + 0.5) / hx,
                                 ny = (y - (R.y0 + R.y1) / 2.0 + 0.5) / hy;
                    if (nx * nx + ny * ny >= 1.0001) {
                        ASSERT_EQ(got[size_t(y) * 44 + x], before[size_t(y) * 44 + x])
                            << "outside " << x << "," << y;
                    }
                }
        }
    FltDocument doc{20, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // An angle of 0 counts as success and changes nothing, even with the saturating sampler asked
    // for.
    const sFltObj2 none = twirlRecord(0, true);
    EXPECT_TRUE(fltTwirl4(&b.p, &none, kFltObj2Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

} // namespace
