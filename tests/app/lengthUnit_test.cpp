// Length units: the conversion table against a naive computation in long
// double, and the size and resolution ranges of the size dialogs.
#include <gtest/gtest.h>

#include <cmath>

#include "settings/lengthUnit.h"

namespace {

// Pixels per unit at dpi, written out separately from the table.
long double perInch(TUnitType u, long double dpi) {
    switch (u) {
    case utpixel:
        return dpi;
    case utinch:
        return 1.0L;
    case utcm:
        return 2.54L;
    default:
        return 25.4L;
    }
}

TEST(LengthUnit, EveryPairAgreesWithTheNaiveRatioToTheLastFloatBit) {
    const TUnitType units[] = {utpixel, utinch, utcm, utmm};
    for (float dpi : {72.0f, 96.0f, 150.0f, 300.0f, 350.5f})
        for (float v : {8.0f, 100.0f, 297.0f, 1753.937f, 10000.0f})
            for (TUnitType from : units)
                for (TUnitType to : units) {
                    const long double want = (long double)v / perInch(from, dpi) * perInch(to, dpi);
                    const float got = convertUnit(from, to, v, dpi);
                    // Order of operations differs from the naive form only in the
                    // extended digits, so both round to the same float or its neighbour.
                    EXPECT_LE(std::fabs(got - (float)want),
                              std::nextafter((float)want, INFINITY) - (float)want)
                        << from << "->" << to << " v=" << v << " dpi=" << dpi;
                    if (from == to) {
                        EXPECT_EQ(got, v);
                    }
                }
}

TEST(LengthUnit, KnownFigures) {
    // 297 mm at 150 dpi is 297 x 150 / 25.4 = 1753.937, which callers round to 1754.
    const float a4 = convertUnit(utmm, utpixel, 297, 150);
    EXPECT_EQ(a4, (float)(297.0L * 150.0L / 25.4L));
    EXPECT_NEAR(a4, 1753.937f, 1e-3f);
    EXPECT_EQ(roundUnitPixels(a4), 1754);
    EXPECT_EQ(convertUnit(utpixel, utcm, 1000, 300), (float)(2.54L * 1000.0L / 300.0L));
    EXPECT_EQ(convertUnit(utcm, utmm, 2.5f, 1), 25.0f);
    EXPECT_EQ(convertUnit(utmm, utcm, 25, 1), 2.5f);
    EXPECT_EQ(convertUnit(utinch, utinch, 3.3f, 1234), 3.3f);
    // Percent has no conversion: the value is left as it is.
    EXPECT_EQ(convertUnit(utpercent, utpixel, 50, 72), 50.0f);
    EXPECT_EQ(convertUnit(utmm, utpercent, 50, 72), 50.0f);
}

TEST(LengthUnit, RoundingAddsAHalfAndTruncates) {
    EXPECT_EQ(roundUnitPixels(1239.5f), 1240);
    EXPECT_EQ(roundUnitPixels(1240.4999f), 1240);
    EXPECT_EQ(roundUnitPixels(2.5f), 3); // not to even
}

TEST(LengthUnit, SizeRangeInUnit) {
    float lo, hi;
    getSizeRangeInUnit(lo, hi, utinch, 72);
    EXPECT_NEAR(lo, 0.1111111f, 1e-7f);
    EXPECT_NEAR(hi, 138.8889f, 1e-4f);
    getSizeRangeInUnit(lo, hi, utpixel, 300);
    EXPECT_EQ(lo, 8.0f);
    EXPECT_EQ(hi, 10000.0f);
}

TEST(LengthUnit, ResolutionRange) {
    struct Case {
        bool physical;
        float longSide, lo, hi;
    } cases[] = {
        {false, 20, 72, 600}, {true, 20, 72, 500},
        {true, 10, 72, 600},  {true, 0.1f, 80, 600}, // 8 / 0.1: a tiny document needs at least 80 dpi
        {true, 100, 72, 100},
    };
    for (const Case& c : cases) {
        float lo, hi;
        getResolutionRange(lo, hi, c.physical, c.longSide);
        EXPECT_FLOAT_EQ(lo, c.lo) << c.longSide;
        EXPECT_FLOAT_EQ(hi, c.hi) << c.longSide;
    }
}

TEST(LengthUnit, ShortNames) {
    const char* names[] = {"px", "in", "cm", "mm", "%"};
    for (int u = 0; u < kUnitTypeCount; ++u) EXPECT_STREQ(unitShortName(TUnitType(u)), names[u]);
    EXPECT_STREQ(unitShortName(TUnitType(7)), "");
}

} // namespace
