// Arithmetic and lookup tables of the pixel code, each against a plain
// computation with real division (or the C library's power function).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "image/pixelOps.h"

namespace {

// Runs the 255-based arithmetic helpers and the lookup tables over their input ranges and compares
// them with plain division or std::pow. The two-operand tables are flat arrays read as row * 256 +
// column, and their tests first assert that the global pointer equals what its getter returns.
// Apart from the last test nothing here calls a builder, so the tables must already be filled when
// the tests read them. The last test rebuilds them in place, which the others tolerate only as
// long as the contents stay the same.
TEST(Div255, EqualsFloorDivisionOverItsExactRange) {
    // Every product of two bytes lies inside this range.
    for (uint32_t x = 0; x <= 66298; ++x) {
        ASSERT_EQ(div255(x), x / 255) << "x = " << x;
    }
}

TEST(Div255, EdgeValues) {
    struct Case {
        uint32_t x, expected;
    };
    // The pairs sit on either side of a step, where an approximate division would slip first: 509
    // is still 1 and 510 is 2, 65024 is 254 and 65025 is 255.
    const Case cases[] = {{0, 0}, {254, 0}, {255, 1}, {509, 1}, {510, 2}, {65024, 254}, {65025, 255}};
    for (const Case& c : cases) EXPECT_EQ(div255(c.x), c.expected) << "x = " << c.x;
}

TEST(Mul255, AllBytePairs) {
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) ASSERT_EQ(mul255(a, b), a * b / 255) << a << " * " << b;
    }
}

// t is the weight of the first argument, so t = 255 yields a and t = 0 yields b. For a = 10, b =
// 20, t = 128 the result is (1280 + 2540) / 255 = 14.
TEST(Mix255, AllBytePairsAtEveryWeight) {
    for (uint32_t t = 0; t < 256; ++t) {
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t b = 0; b < 256; ++b) {
                ASSERT_EQ(mix255(a, b, t), (a * t + b * (255 - t)) / 255) << a << ", " << b << ", t " << t;
            }
        }
    }
}

// Here t weighs the new value and not the stored byte, the reverse of mix255's first argument: a
// byte of 10 moved towards 20 with t = 128 becomes (1270 + 2560) / 255 = 15.
TEST(MixByteInPlace, MovesTowardsValueByWeight) {
    for (uint32_t t = 0; t < 256; ++t) {
        for (uint32_t d = 0; d < 256; ++d) {
            for (uint32_t v = 0; v < 256; ++v) {
                uint8_t b = static_cast<uint8_t>(d);
                mixByteInPlace(&b, v, t);
                ASSERT_EQ(b, (d * (255 - t) + v * t) / 255) << "d " << d << " v " << v << " t " << t;
            }
        }
    }
}

TEST(MulTable, ProductOverTwoFiftyFive) {
    ASSERT_EQ(MulTable, getMulTable());
    for (uint32_t x = 0; x < 256; ++x) {
        for (uint32_t y = 0; y < 256; ++y) ASSERT_EQ(MulTable[x * 256 + y], x * y / 255) << x << ", " << y;
    }
}

TEST(InvMulTable, ColourFadedTowardsWhiteByOpacity) {
    ASSERT_EQ(InvMulTable, getInvMulTable());
    for (uint32_t o = 0; o < 256; ++o) {
        for (uint32_t c = 0; c < 256; ++c) {
            // The division rounds down the amount taken from 255, so the faded value itself rounds
            // up: o = 128, c = 100 takes away 77 and leaves 178, where the exact value is about
            // 177.2.
            const int faded = 255 - static_cast<int>((255 - c) * o / 255);
            ASSERT_EQ(InvMulTable[o * 256 + c], faded) << "o " << o << " c " << c;
        }
    }
    // The row for full opacity is the identity and the row for opacity 0 is all white, which is
    // neutral in a multiply.
    for (uint32_t c = 0; c < 256; ++c) {
        EXPECT_EQ(InvMulTable[255 * 256 + c], c);
        EXPECT_EQ(InvMulTable[0 * 256 + c], 255);
    }
}

// The entry's exponent, as the soft-light curve defines it.
long double softLightExponent(int s) {
    // Both branches give 1 where they meet, at s = 127 and s = 128. The exponent runs from about
    // 1.99 at s = 0 down to about 0.5 at s = 255, and the first branch also keeps s = 0 away from
    // the division.
    return s < 128 ? static_cast<long double>(255 - s) / 128.0L : 128.0L / static_cast<long double>(s);
}

TEST(SoftLightTable, PowerCurvesInExtendedPrecision) {
    ASSERT_EQ(SoftLightTable, getSoftLightTable());
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            const long double v = std::floor(255.0L * std::pow(d / 255.0L, softLightExponent(s)) + 0.5L);
            const int expected = v > 255.0L ? 255 : static_cast<int>(v);
            ASSERT_EQ(SoftLightTable[s * 256 + d], expected) << "s " << s << " d " << d;
        }
    }
}

TEST(SoftLightTable, AgreesWithDoublePrecisionAwayFromTies) {
    // A second way of computing the curve, in double: the entries may only
    // differ where the unrounded value lies on a rounding boundary.
    for (int s = 0; s < 256; ++s) {
        const double e = s < 128 ? (255.0 - s) / 128.0 : 128.0 / s;
        for (int d = 0; d < 256; ++d) {
            const double v = 255.0 * std::pow(d / 255.0, e) + 0.5;
            const double frac = v - std::floor(v);
            // Next to a whole number a tiny error in pow could tip floor to the neighbouring
            // entry, so such values are left to the extended-precision test.
            if (frac < 1e-9 || frac > 1.0 - 1e-9) continue;
            ASSERT_EQ(SoftLightTable[s * 256 + d], static_cast<int>(std::floor(v)))
                << "s " << s << " d " << d;
        }
    }
}

TEST(SoftLightTable, ShapeOfTheCurves) {
    for (int d = 0; d < 256; ++d) {
        // Exponent 1 in the middle leaves the destination alone.
        EXPECT_EQ(SoftLightTable[127 * 256 + d], d);
        EXPECT_EQ(SoftLightTable[128 * 256 + d], d);
        // Darkening below the middle, lightening above.
        EXPECT_LE(SoftLightTable[0 * 256 + d], d);
        EXPECT_GE(SoftLightTable[255 * 256 + d], d);
    }
    for (int s = 0; s < 256; ++s) {
        EXPECT_EQ(SoftLightTable[s * 256 + 0], 0) << "s " << s;
        EXPECT_EQ(SoftLightTable[s * 256 + 255], 255) << "s " << s;
        // Starts at 1 because it looks back one entry. The curves may stay flat between neighbours
        // but must not fall.
        for (int d = 1; d < 256; ++d) EXPECT_LE(SoftLightTable[s * 256 + d - 1], SoftLightTable[s * 256 + d]);
    }
    // Roughly the square and the square root at the ends.
    EXPECT_EQ(SoftLightTable[0 * 256 + 128], 65);
    // The exponents are not exactly 2 and 1/2, and it shows: a true square root gives about 127.7
    // here and would round to 128, while 128/255 gives about 127.4. Likewise a true square would
    // make the entry above 64.
    EXPECT_EQ(SoftLightTable[255 * 256 + 64], 127);
}

TEST(AlphaDivTable, DividesExactlyOverTheWholeRangeIn32Bits) {
    ASSERT_EQ(AlphaDivTable, getAlphaDivTable());
    // Starts at 1 since x / a is undefined for 0. The upper bound 255 * a is the largest x whose
    // quotient still fits a byte.
    for (uint32_t a = 1; a < 256; ++a) {
        const SAlphaDiv e = AlphaDivTable[a];
        for (uint32_t x = 0; x <= 255 * a; ++x) {
            const uint32_t q = ((x + e.bias) * e.mult) >> e.shift;
            ASSERT_EQ(q, x / a) << "a " << a << " x " << x;
            ASSERT_EQ(alphaDivide(x, e), q);
        }
    }
}

// Goes past the 255 * a range of the test above. The largest product, 65536 * 65535, still lies
// below 2^32, so the 32-bit multiplication does not overflow.
TEST(AlphaDivTable, DivisorOneIsExactBelow65536) {
    const SAlphaDiv e = AlphaDivTable[1];
    for (uint32_t x = 0; x < 65536; ++x) ASSERT_EQ(((x + e.bias) * e.mult) >> e.shift, x);
}

TEST(AlphaDivTable, Entries) {
    // Hand-computed from 2^shift / a: rounded up (bias 0) when the fraction is
    // at least one half, else rounded down with bias 1.
    struct Case {
        uint32_t a, bias, mult, shift;
    };
    // For a = 7, 2^18 / 7 is about 37449.14, so mult is rounded down and bias 1 makes up for it: x
    // = 7 gives 8 * 37449 >> 18 = 1, while without the bias 7 * 37449 = 262143 falls just short of
    // 2^18 and gives 0. The row for a = 1 has 65535 with bias 1 although 2^16 / 1 is exact. The
    // all-zero row for a = 0 turns any x into 0.
    const Case cases[] = {
        {0, 0, 0, 0},       {1, 1, 65535, 16},   {2, 0, 32768, 16},   {3, 0, 43691, 17},
        {4, 0, 32768, 17},  {5, 0, 52429, 18},   {7, 1, 37449, 18},   {8, 0, 32768, 18},
        {9, 1, 58254, 19},  {11, 0, 47663, 19},  {16, 0, 32768, 19},  {32, 0, 32768, 20},
        {64, 0, 32768, 21}, {128, 0, 32768, 22}, {129, 0, 65028, 23}, {255, 0, 32897, 23},
    };
    for (const Case& c : cases) {
        const SAlphaDiv e = AlphaDivTable[c.a];
        EXPECT_EQ(e.bias, c.bias) << "a " << c.a;
        EXPECT_EQ(e.mult, c.mult) << "a " << c.a;
        EXPECT_EQ(e.shift, c.shift) << "a " << c.a;
    }
}

TEST(PixelTables, BuildersAreIdempotent) {
    // Read before the rebuild so that old and new contents can be compared; the literal 100 below,
    // from 25600 / 255, also rules out an entry that was wrong both times.
    const uint8_t before = MulTable[200 * 256 + 128];
    initPixelTables();
    initMulTables();
    buildSoftLightTable();
    buildAlphaDivTable();
    EXPECT_EQ(MulTable[200 * 256 + 128], before);
    EXPECT_EQ(MulTable[200 * 256 + 128], 100);
}

} // namespace
