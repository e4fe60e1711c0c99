// The light classes at the points their description pins down, and the
// lighting routine against a per-pixel computation over the flow image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "filters/fltLighting.h"
#include "fltBlurSupport.h"
#include "image/strokePut.h"

namespace {

// Checks the light classes first on their own and then inside fltLighting4. The class tests build
// a lamp from an SFltLight and the size of the lit area, and ask CalcPixel for the red, green and
// blue light at single points. The routine tests pack the same light into a record with an ambient
// colour and a lightness, run the filter and compare it with the lamp's output plus the ambient
// offset, added to the source colour, clamped and blended through the selection.
class FltLighting : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// Positions are fractions of the lit area, so 0.5 on a width of 100 is pixel 50. Range and height
// are percentages of the longer side, power is a percentage of the colour, and wide is the full
// cone angle in degrees.
SFltLight lightOf(int kind, int power, uint32_t colour, int range, float px, float py, int pz,
                  float theta = 0, float phi = 0, int wide = 0) {
    SFltLight l{};
    l.kind = kind, l.power = power, l.color.all = colour, l.range = range;
    l.posx = px, l.posy = py, l.posz = pz, l.theta = theta, l.phi = phi, l.wide = wide;
    return l;
}

TEST(FltLights, aPointLightAddsItsPowerAtItsFootAndNothingAtItsReach) {
    const TLight4 lamp(lightOf(flkPoint, 300, 0x00FC8040u, 20, 0.5f, 0.5f, 0), 100, 60);
    int32_t r, g, b;
    // The light's share is returned unclamped, so that an ambient offset below zero can still be
    // added to it before the final clamp.
    ASSERT_TRUE(lamp.CalcPixel(r, g, b, 50, 30));
    EXPECT_EQ(r, 756) << "252 at 300 percent, before any clamping";
    EXPECT_EQ(g, 384);
    EXPECT_EQ(b, 192);
    // Reach: 20 percent of the longer side, 20 pixels, height included.
    const TLight4 high(lightOf(flkPoint, 100, 0x00FFFFFFu, 20, 0.5f, 0.5f, 12), 100, 60);
    EXPECT_FALSE(high.CalcPixel(r, g, b, 50 + 16, 30)) << "3-4-5: exactly at the reach";
    EXPECT_EQ(r + g + b, 0);
    EXPECT_FALSE(high.CalcPixel(r, g, b, 90, 30));
    // At 15 across and 12 up the distance is about 19.2 of 20. The falloff leaves 255 x 0.00385,
    // which truncates to 0, yet the call returns true: the result tells whether the point is in
    // reach, not whether any light arrives.
    ASSERT_TRUE(high.CalcPixel(r, g, b, 50 + 15, 30));
    const double t = std::sqrt(15.0 * 15 + 12 * 12) / 20, f = std::cos(t * M_PI / 2) * std::cos(t * M_PI / 2);
    EXPECT_EQ(r, int32_t(255 * f));
}

TEST(FltLights, directionalLightsStayInsideTheirConeAndSkipTheirOwnSpot) {
    for (const int kind : {flkWarm, flkSpot}) {
        // Straight down from 50 percent height, a 60 degree cone.
        const SFltLight l = lightOf(kind, 100, 0x00FFFFFFu, 300, 0.5f, 0.5f, 50, 0, 0, 60);
        std::unique_ptr<TLight4> lamp;
        if (kind == flkWarm)
            lamp = std::make_unique<TWarmLight>(l, 100, 100);
        else
            lamp = std::make_unique<TSpotLight>(l, 100, 100);
        int32_t r, g, b;
        ASSERT_TRUE(lamp->CalcPixel(r, g, b, 50, 50)) << kind;
        EXPECT_GT(r, 200);
        // 30 degrees off the axis at height 50 is 28.9 pixels out.
        EXPECT_TRUE(lamp->CalcPixel(r, g, b, 50 + 28, 50));
        EXPECT_FALSE(lamp->CalcPixel(r, g, b, 50 + 30, 50)) << "outside the cone";
        const SFltLight flat = lightOf(kind, 100, 0x00FFFFFFu, 300, 0.5f, 0.5f, 0, 0, 1.2f, 60);
        std::unique_ptr<TLight4> low;
        // Both branches are converted by hand, because unique_ptrs to two different derived
        // classes have no common type for the conditional operator.
        low = kind == flkWarm ? std::unique_ptr<TLight4>(std::make_unique<TWarmLight>(flat, 100, 100))
                              : std::unique_ptr<TLight4>(std::make_unique<TSpotLight>(flat, 100, 100));
        EXPECT_FALSE(low->CalcPixel(r, g, b, 50, 50)) << "its own spot at height 0";
    }
    // The spot's three pieces meet at 0.9 and 0.95.
    const TSpotLight spot;
    // Just below 0.9 and exactly at it the value has to agree, so a jump between the first two
    // pieces would show here.
    EXPECT_NEAR(spot.Filter(0, 0.8999f), 0.8f, 1e-4);
    EXPECT_NEAR(spot.Filter(0, 0.9f), 0.8f, 1e-4);
    EXPECT_NEAR(spot.Filter(0, 0.95f), 0.2f, 1e-4);
    EXPECT_FLOAT_EQ(TWarmLight().Filter(0, 0), 1.0f);
}

TEST(FltLights, aReachOrConeOfZeroLightsNothing) {
    // The colours start at 1, so the sum of 0 below proves that a refused point is written as zero
    // rather than left alone.
    int32_t r = 1, g = 1, b = 1;
    EXPECT_FALSE(
        TLight4(lightOf(flkPoint, 100, 0x00FFFFFFu, 0, 0.5f, 0.5f, 0), 10, 10).CalcPixel(r, g, b, 5, 5));
    EXPECT_EQ(r + g + b, 0);
    EXPECT_FALSE(TSpotLight(lightOf(flkSpot, 100, 0x00FFFFFFu, 100, 0.5f, 0.5f, 50, 0, 0, 0), 10, 10)
                     .CalcPixel(r, g, b, 5, 5));
    EXPECT_FALSE(TWarmLight(lightOf(flkWarm, 100, 0x00FFFFFFu, 100, 0.5f, 0.5f, 50, 0, 0, 0), 10, 10)
                     .CalcPixel(r, g, b, 5, 5));
}

sFltObjComplex lightingRecord(const SFltLight& l, uint32_t ambient, int32_t lightness) {
    sFltObjComplex r{};
    initFltObjComplex(r, 1, 56);
    r.data0.all = int32_t(ambient), r.data1.all = lightness;
    // Only the address is stored, so the light must outlive the record; a temporary passed in
    // would leave it dangling.
    r.data = &l;
    return r;
}

TEST_F(FltLighting, eachPixelTakesTheLightAndTheAmbientOffsetOverItsOwnColourAndKeepsItsAlpha) {
    const SFltLight lights[] = {lightOf(flkPoint, 250, 0x0080C0FFu, 60, 0.3f, 0.6f, 10),
                                lightOf(flkWarm, 400, 0x00FFFFFFu, 200, 0.5f, 0.2f, 40, 0.5f, 0.6f, 90),
                                lightOf(flkSpot, 120, 0x00FF2040u, 150, 1.2f, 0.5f, 30, -2.f, 0.9f, 45)};
    for (const SFltLight& l : lights)
        for (const bool locked : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << l.kind << " locked " << locked);
            FltDocument doc{40, 30};
            doc.select({4, 3, 30, 22}, 190);
            doc.layer().setMaskProtected(locked);
            FltBound b(doc);
            const sFltObjComplex rec = lightingRecord(l, 0x00406080u, 70);
            const auto src = flowPixels(doc);
            auto want = pixelsOf(*doc.layer().imageTC);
            std::unique_ptr<TLight4> lamp;
            // The lamp is sized to the selection, 30 by 22, not to the document, and is asked for
            // coordinates relative to the selection's corner at 4,3.
            if (l.kind == flkPoint) lamp = std::make_unique<TLight4>(l, 30, 22);
            if (l.kind == flkWarm) lamp = std::make_unique<TWarmLight>(l, 30, 22);
            if (l.kind == flkSpot) lamp = std::make_unique<TSpotLight>(l, 30, 22);
            // Ambient colour times lightness, minus 255, in the order blue, green, red: 128 x 70 /
            // 100 = 89 gives -166. Without light a blue of 200 falls to 34, and the lamp has to
            // make up the difference.
            const int32_t amb[3] = {0x80 * 70 / 100 - 255, 0x60 * 70 / 100 - 255, 0x40 * 70 / 100 - 255};
            for (int32_t y = 3; y < 25; ++y)
                for (int32_t x = 4; x < 34; ++x) {
                    int32_t rgb[3];
                    // The return value can be ignored, because a point out of reach yields zeros.
                    // The swapped indices bring the colours into the same blue, green, red order
                    // as amb.
                    lamp->CalcPixel(rgb[2], rgb[1], rgb[0], float(x - 4), float(y - 3));
                    sBGRA s{.all = src[size_t(y) * 40 + x]}, o{};
                    o.B = uint8_t(std::clamp(s.B + rgb[0] + amb[0], 0, 255));
                    o.G = uint8_t(std::clamp(s.G + rgb[1] + amb[1], 0, 255));
                    o.R = uint8_t(std::clamp(s.R + rgb[2] + amb[2], 0, 255));
                    o.A = 255;
                    pixelPutAlpha(reinterpret_cast<sBGRA*>(&want[size_t(y) * 40 + x]), o.all, 190);
                }
            const auto before = pixelsOf(*doc.layer().imageTC);
            ASSERT_TRUE(fltLighting4(&b.p, &rec, kFltObjComplexSize));
            const auto got = pixelsOf(*doc.layer().imageTC);
            EXPECT_EQ(got, want);
            // This compares alpha with the untouched layer directly, so it holds even if the blend
            // used for want were to change.
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i] >> 24, before[i] >> 24) << "alpha of " << i;
        }
}

TEST_F(FltLighting, fullLightnessOfWhiteKeepsUnlitPixelsAndZeroTurnsThemBlack) {
    // The light stands outside the picture with a reach of 1 percent of 20 pixels, so no pixel is
    // lit and only the ambient offset acts: 255 - 255 = 0 for white at 100, and -255 at lightness
    // 0, whatever the ambient colour.
    const SFltLight far = lightOf(flkPoint, 100, 0x00FFFFFFu, 1, -0.5f, -0.5f, 0);
    for (const int32_t L : {100, 0}) {
        FltDocument doc{20, 16};
        FltBound b(doc);
        const auto before = pixelsOf(*doc.layer().imageTC);
        const sFltObjComplex rec = lightingRecord(far, L == 100 ? 0x00FFFFFFu : 0x00123456u, L);
        ASSERT_TRUE(fltLighting4(&b.p, &rec, kFltObjComplexSize));
        const auto got = pixelsOf(*doc.layer().imageTC);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], L == 100 ? before[i] : (before[i] & 0xFF000000u)) << i;
    }
}

TEST_F(FltLighting, unknownKindsWrongSizesAndMissingLightsFailUntouched) {
    FltDocument doc{20, 16};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // flkMaxNum serves as a kind without a light class. The next two calls use a valid light, so
    // they can fail only because of the record size and the null pointer.
    const SFltLight odd = lightOf(flkMaxNum, 100, 0x00FFFFFFu, 100, 0.5f, 0.5f, 0);
    const sFltObjComplex rec = lightingRecord(odd, 0x00FFFFFFu, 50);
    EXPECT_FALSE(fltLighting4(&b.p, &rec, kFltObjComplexSize));
    const SFltLight ok = lightOf(flkPoint, 100, 0x00FFFFFFu, 100, 0.5f, 0.5f, 0);
    sFltObjComplex r2 = lightingRecord(ok, 0x00FFFFFFu, 50);
    EXPECT_FALSE(fltLighting4(&b.p, &r2, kFltObj4Size));
    r2.data = nullptr;
    EXPECT_FALSE(fltLighting4(&b.p, &r2, kFltObjComplexSize));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

} // namespace
