// The screentone generator: geometry, periodicity, the percent table and the
// thresholds, checked against a naive evaluation of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "paint/tone.h"

namespace {

// The pattern is a plain integer so that a number outside the named shapes can be listed as well.
struct ToneCase {
    int32_t pattern;
    float cell;
    float degree;
};

// Most cells and angles do not fall on whole pixels, so the generator has to adjust them. Pattern
// 12 has no named shape and takes the fallback.
const ToneCase kCases[] = {
    {tptRound, 8.0f, 45.0f},    {tptSimpleDot, 5.4545f, 0.0f},
    {tptCosDot, 6.0f, 30.0f},   {tptLine, 10.0f, 15.0f},
    {tptLineX, 7.0f, 60.0f},    {tptLineY, 12.0f, 90.0f},
    {tptSquare, 9.5f, 22.5f},   {tptCross, 4.0f, 75.0f},
    {tptDiamond, 16.0f, 45.0f}, {tptRhomboid, 20.0f, 10.0f},
    {12, 6.5f, 37.0f},
};

// Label for SCOPED_TRACE, so a failure inside the loops says which case it belongs to.
std::string name(const ToneCase& c) {
    return "pattern " + std::to_string(c.pattern) + " cell " + std::to_string(c.cell) + " degree " +
           std::to_string(c.degree);
}

// The spot functions once more, straight from their definitions.
double naiveSpot(int32_t pattern, double x, double y) {
    // x and y run from -1 to 1 across a cell with 0 at its centre. raw() negates the result, so
    // the highest spot value is inked first.
    const double ax = std::fabs(x), ay = std::fabs(y), pi = std::acos(-1.0);
    switch (pattern) {
    case 0:
        // The value falls from 1 at the centre to -1 at the corners. On the line ax + ay = 1 the
        // two formulas are negatives of each other: at (0.5, 0.5) the inner one gives 0.5, the
        // outer one -0.5. Dots thus grow from the centre first, then the holes at the corners
        // close.
        return ax + ay <= 1 ? 1 - (x * x + y * y) : (ax - 1) * (ax - 1) + (ay - 1) * (ay - 1) - 1;
    case 1:
        return 1 - (x * x + y * y);
    case 2:
        return (std::cos(pi * x) + std::cos(pi * y)) / 2;
    case 3:
        return -ay;
    case 4:
        return x;
    case 5:
        return y;
    case 6:
        return -std::max(ax, ay);
    case 7:
        return -std::min(ax, ay);
    case 8:
        // The tests must run in this order, as each relies on the one before. The middle zone
        // weighs x less than y: (1, 0) gives 0.15 and (0, 1) gives 0, so neighbouring dots meet
        // along x first.
        if (ax + ay <= 0.75) return 1 - (x * x + y * y);
        if (ax + ay <= 1.23) return 1 - (0.85 * ax + ay);
        return (ax - 1) * (ax - 1) + (ay - 1) * (ay - 1) - 1;
    default:
        // The rhomboid and unknown numbers share this formula. It grows outwards from 0 at the
        // centre to 0.95 at the corners.
        return (0.9 * ax + ay) / 2;
    }
}

// The ink at a canvas pixel computed without the tile: the cell coordinates
// of the pixel centre from the super-cell geometry, the spot value,
// normalised over the screen, and the generator's thresholds.
class NaiveScreen {
public:
    // Takes the geometry and the two thresholds from the generator but computes the spot values
    // anew. The generator must have been built already, and a later rebuild does not reach this
    // copy.
    explicit NaiveScreen(const CToneMaker& m)
        : A(m.stepA()), B(m.stepB()), n(m.periodCells()), pat(m.patternType()) {
        // Every class of pixels the screen repeats lies in one super-cell.
        lo = 1e30;
        hi = -1e30;
        // The super-cell is the square with corners (0, 0), (B, -A), (A, B) and (A + B, B - A).
        // These loops cover the box around it, so the extremes are complete before ink() uses
        // them.
        for (int32_t y = -A; y <= B; ++y)
            for (int32_t x = 0; x <= A + B; ++x) {
                const double v = raw(x, y);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        limL = m.limitLow();
        limR = m.limitHigh();
    }
    // Projects the pixel centre on the two lattice directions, in cells. A step of (B, -A) adds
    // exactly n to u and nothing to v, which is why the screen repeats. With A = 0 and B = 6n, u
    // is px / 6: pixel 0 gives 0.083, and so x = -0.83 within the cell.
    double raw(int32_t x, int32_t y) const {
        const double U2 = double(A) * A + double(B) * B;
        const double px = x + 0.5, py = y + 0.5;
        const double u = n * (px * B - py * A) / U2, v = n * (px * A + py * B) / U2;
        // floor, unlike a cast, also gives a fraction from 0 to 1 left of and above the origin.
        const double fx = u - std::floor(u), fy = v - std::floor(v);
        return -naiveSpot(pat, 2 * fx - 1, 2 * fy - 1);
    }
    int32_t ink(int32_t x, int32_t y) const {
        const float v = float((raw(x, y) - lo) / (hi - lo));
        // A value equal to the lower limit is full ink. With band 0 both limits are equal, so
        // these two tests settle the result before the division by their difference.
        if (v <= limL) return 255;
        if (v >= limR) return 0;
        // Ink fades linearly between the limits: halfway, 127.5 is cut to 127 and the result is
        // 128.
        return 255 - int32_t((v - limL) * 255.0f / (limR - limL));
    }

private:
    int32_t A, B, n, pat;
    double lo, hi;
    float limL, limR;
};

} // namespace

TEST(ToneMaker, GeometryIsRationalAndCellWithinLimits) {
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(name(c));
        CToneMaker m;
        ASSERT_TRUE(m.buildTone(c.pattern, 0, c.cell, c.degree, 40.0f));
        EXPECT_GE(m.cellSize(), TONE_CELL_MIN);
        EXPECT_LE(m.cellSize(), TONE_CELL_MAX);
        // Cell and angle are requests. The generator shifts both slightly so that a whole number
        // of cells spans whole pixel steps A and B.
        EXPECT_NEAR(m.cellSize(), c.cell, 0.1f);
        EXPECT_NEAR(m.trueDegree(), c.degree, 1.0f);
        // A period holds A * A + B * B pixels, and this rectangle is at least as large: A = 3 and
        // B = 4 give 7 by 4, 28 pixels for 25. Some of them therefore show up twice in the tile.
        EXPECT_EQ(m.tile().m_dwWidth, m.stepA() + m.stepB());
        EXPECT_EQ(m.tile().m_dwHeight, std::max(m.stepA(), m.stepB()));
    }
}

TEST(ToneMaker, ZeroDegreesGivesAnAxisAlignedSquareTile) {
    CToneMaker m;
    ASSERT_TRUE(m.buildTone(tptRound, 0, 6.0f, 0.0f, 50.0f));
    EXPECT_EQ(m.stepA(), 0);
    // A whole cell of 6 pixels at 0 degrees needs no adjustment, so the side is exactly 6 per
    // cell.
    EXPECT_EQ(m.stepB(), m.periodCells() * 6);
    EXPECT_EQ(m.tile().m_dwWidth, m.stepB());
    EXPECT_EQ(m.tile().m_dwHeight, m.stepB());
    EXPECT_EQ(m.trueDegree(), 0.0f);
    // Aligned with the canvas: the screen repeats every cell along both axes.
    for (int32_t y = -20; y < 20; ++y)
        for (int32_t x = -20; x < 20; ++x) {
            EXPECT_EQ(m.getTone(x, y), m.getTone(x + 6, y));
            EXPECT_EQ(m.getTone(x, y), m.getTone(x, y + 6));
        }
}

TEST(ToneMaker, GetToneIsPeriodicUnderBothLatticeVectors) {
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(name(c));
        CToneMaker m;
        ASSERT_TRUE(m.buildTone(c.pattern, 5, c.cell, c.degree, 35.0f));
        const int32_t A = m.stepA(), B = m.stepB();
        int32_t mismatches = 0;
        // Steps of 7 and 3 sample the area on both sides of the origin without visiting each
        // pixel. Mismatches are counted so that a broken case reports once, not thousands of
        // times.
        for (int32_t y = -150; y < 150; y += 7)
            for (int32_t x = -150; x < 150; x += 3) {
                const uint8_t t = m.getTone(x, y);
                mismatches += t != m.getTone(x + B, y - A);
                mismatches += t != m.getTone(x + A, y + B);
                // Three steps back along (A, B) and two forward along (B, -A), to check that
                // combined shifts hold too.
                mismatches += t != m.getTone(x - 3 * A + 2 * B, y - 3 * B - 2 * A);
            }
        EXPECT_EQ(mismatches, 0);
        // Far from the origin too.
        EXPECT_EQ(m.getTone(1000000, -999999), m.getTone(1000000 + 7 * B, -999999 - 7 * A));
    }
}

TEST(ToneMaker, TileLookupMatchesANaiveEvaluationOfTheScreen) {
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(name(c));
        CToneMaker m;
        ASSERT_TRUE(m.buildTone(c.pattern, 8, c.cell, c.degree, 45.0f));
        // Must follow buildTone, since it copies the steps and limits of the screen just built.
        const NaiveScreen ref(m);
        int32_t off = 0;
        // One level of difference is allowed, because the reference normalises in double before it
        // rounds to float.
        for (int32_t y = -60; y < 60; ++y)
            for (int32_t x = -60; x < 60; ++x) off += std::abs(int32_t(m.getTone(x, y)) - ref.ink(x, y)) > 1;
        EXPECT_EQ(off, 0);
    }
}

TEST(ToneMaker, FillIsGetToneFromItsOrigin) {
    CToneMaker m;
    ASSERT_TRUE(m.buildTone(tptCosDot, 3, 7.5f, 33.0f, 60.0f));
    TChannel ch(40, 30);
    // The last two arguments are the canvas position of the channel's pixel (0, 0), here left of
    // the origin.
    ASSERT_TRUE(m.fill(ch, -13, 21));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(ch.getColor(x, y), m.getTone(x - 13, y + 21));
}

TEST(ToneMaker, SpotValuesAreNormalisedOverTheirTrueRange) {
    // Rhomboid values are all at or below zero before normalising, and the
    // first value scanned is not always the smallest: both ends must still
    // reach exactly 0 and 1.
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(name(c));
        CToneMaker m;
        ASSERT_TRUE(m.buildTone(c.pattern, 0, c.cell, c.degree, 50.0f));
        // Both start outside 0..1 on the far side, so the first value read replaces them.
        float lo = 2.0f, hi = -2.0f;
        for (int32_t j = 0; j < m.tile().m_dwHeight; ++j)
            for (int32_t i = 0; i < m.tile().m_dwWidth; ++i) {
                lo = std::min(lo, m.spotValue(i, j));
                hi = std::max(hi, m.spotValue(i, j));
            }
        // Exact equality is meant: the smallest value less itself is 0, and the full range divided
        // by itself is 1, with no rounding left over.
        EXPECT_EQ(lo, 0.0f);
        EXPECT_EQ(hi, 1.0f);
    }
}

TEST(ToneMaker, PercentTableIsMonotoneAndHitsTheCoverageWithinOneLevel) {
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(name(c));
        CToneMaker m;
        ASSERT_TRUE(m.buildTone(c.pattern, 0, c.cell, c.degree, 0.0f));
        // One value for each tile pixel, sorted so that a position in the list is a count of
        // pixels. Rebuilding with another percentage below leaves these values as they are.
        std::vector<float> values;
        for (int32_t j = 0; j < m.tile().m_dwHeight; ++j)
            for (int32_t i = 0; i < m.tile().m_dwWidth; ++i) values.push_back(m.spotValue(i, j));
        std::sort(values.begin(), values.end());
        const double count = double(values.size());
        for (int32_t p = 0; p <= 100; ++p) {
            SCOPED_TRACE(p);
            // Refers into the generator's own table, so it is read before the rebuild further down
            // and fetched again for the next percentage.
            const CToneMaker::SMapEntry& e = m.mapEntry(p);
            if (p > 0) {
                EXPECT_GE(e.value, m.mapEntry(p - 1).value);
            }
            // The share below the level is at most the coverage asked for,
            // the share up to and including it at least: the coverage lies
            // within the level's run of equal values.
            const double below =
                double(std::lower_bound(values.begin(), values.end(), e.value) - values.begin());
            const double upTo =
                double(std::upper_bound(values.begin(), values.end(), e.value) - values.begin());
            // Take 28 pixels at 50 percent, so 14 wanted, and a run of equal values from rank 12
            // to 16. Then 12 lie below and 16 up to the level, and 14 is between them. The small
            // term absorbs rounding.
            EXPECT_LE(below / count, p / 100.0 + 1e-9);
            EXPECT_GE(upTo / count, std::min(p / 100.0, 1.0) - 1.0 / count);
            // With band 0 the fully inked pixels are exactly those up to the level.
            ASSERT_TRUE(m.buildTone(c.pattern, 0, m.cellSize(), c.degree, float(p)));
            // The tile stores the inverse of getTone(): 0 is full ink here, while getTone()
            // returns 255 for it.
            int32_t inked = 0;
            for (int32_t j = 0; j < m.tile().m_dwHeight; ++j)
                for (int32_t i = 0; i < m.tile().m_dwWidth; ++i) inked += m.tile().getColor(i, j) == 0;
            EXPECT_EQ(inked, int32_t(upTo));
        }
    }
}

TEST(ToneMaker, PercentEndsAndBandLimits) {
    CToneMaker m;
    ASSERT_TRUE(m.buildTone(tptRound, 0, 8.0f, 45.0f, 0.0f));
    float lowest = 2.0f;
    for (int32_t j = 0; j < m.tile().m_dwHeight; ++j)
        for (int32_t i = 0; i < m.tile().m_dwWidth; ++i) lowest = std::min(lowest, m.spotValue(i, j));
    int32_t inked = 0, lowestCount = 0;
    for (int32_t j = 0; j < m.tile().m_dwHeight; ++j)
        for (int32_t i = 0; i < m.tile().m_dwWidth; ++i) {
            inked += m.tile().getColor(i, j) == 0;
            lowestCount += m.spotValue(i, j) == lowest;
        }
    // Even at 0 percent the pixels with the lowest value are inked, because a value equal to the
    // limit counts as ink.
    EXPECT_EQ(inked, lowestCount);
    EXPECT_GT(inked, 0);

    ASSERT_TRUE(m.buildTone(tptRound, 0, m.cellSize(), 45.0f, 100.0f));
    for (int32_t y = -30; y < 30; ++y)
        for (int32_t x = -30; x < 30; ++x) ASSERT_EQ(m.getTone(x, y), 255);

    // A band beyond the ends of the table is cut there.
    ASSERT_TRUE(m.buildTone(tptRound, 60, m.cellSize(), 45.0f, 10.0f));
    // The band reaches to both sides of the percentage: 10 - 60 is cut to 0, and 10 + 60 gives 70.
    EXPECT_EQ(m.limitLow(), m.mapEntry(0).value);
    EXPECT_EQ(m.limitHigh(), m.mapEntry(70).value);
    ASSERT_TRUE(m.buildTone(tptRound, 60, m.cellSize(), 45.0f, 95.0f));
    // At the other end 95 - 60 gives 35, and 95 + 60 is cut to 100.
    EXPECT_EQ(m.limitLow(), m.mapEntry(35).value);
    EXPECT_EQ(m.limitHigh(), m.mapEntry(100).value);
}

TEST(ToneMaker, CellOutsideTheLimitsFailsAndKeepsTheFormerScreen) {
    CToneMaker m;
    EXPECT_FALSE(m.buildTone(tptRound, 0, 2.0f, 0.0f, 50.0f));
    EXPECT_FALSE(m.isValid());
    // Without a screen the lookup answers 0, no ink, instead of failing.
    EXPECT_EQ(m.getTone(3, 4), 0);
    ASSERT_TRUE(m.buildTone(tptRound, 0, 9.0f, 20.0f, 50.0f));
    std::vector<uint8_t> before;
    for (int32_t x = 0; x < 50; ++x) before.push_back(m.getTone(x, x / 2));
    // Too small, too large, zero, negative and not finite. Shape, angle and coverage differ from
    // the screen in place, so a half-done change would show in the samples.
    for (float bad : {2.0f, 200.0f, 0.0f, -5.0f, NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(m.buildTone(tptLine, 0, bad, 30.0f, 10.0f));
        for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(m.getTone(x, x / 2), before[size_t(x)]);
    }
    // The cell is valid here, so the refusal is due to the angle alone.
    EXPECT_FALSE(m.buildTone(tptRound, 0, 9.0f, NAN, 10.0f));
    EXPECT_FALSE(m.buildTone(tptRound, 0, 9.0f, -30.0f, 10.0f));
}

TEST(ToneMaker, UnknownShapeRendersAsRhomboid) {
    CToneMaker a, b;
    ASSERT_TRUE(a.buildTone(12, 4, 7.0f, 25.0f, 30.0f));
    ASSERT_TRUE(b.buildTone(tptRhomboid, 4, 7.0f, 25.0f, 30.0f));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(a.getTone(x, y), b.getTone(x, y));
    // Drawing falls back to the rhomboid for an unknown number, but the name does not: it stays
    // marked as unknown.
    EXPECT_STREQ(tonePatTypeName(12), "???");
    EXPECT_STREQ(tonePatTypeName(-1), "???");
    EXPECT_STREQ(tonePatTypeName(tptRound), "円(網)");
    EXPECT_STREQ(tonePatTypeName(tptRhomboid), "菱形");
}

TEST(ToneMaker, ChangingOnlyTheCoverageKeepsTheGeometry) {
    CToneMaker m;
    ASSERT_TRUE(m.buildTone(tptSquare, 0, 8.0f, 30.0f, 20.0f));
    const int32_t A = m.stepA(), B = m.stepB();
    int32_t inked20 = 0, inked60 = 0;
    for (int32_t x = 0; x < 200; ++x) inked20 += m.getTone(x, 3 * x) == 255;
    // Passing back the adjusted cell, not the 8.0 first asked for, has to give the same steps
    // again. Otherwise the pattern would shift with each change of coverage.
    ASSERT_TRUE(m.buildTone(tptSquare, 0, m.cellSize(), 30.0f, 60.0f));
    EXPECT_EQ(m.stepA(), A);
    EXPECT_EQ(m.stepB(), B);
    for (int32_t x = 0; x < 200; ++x) inked60 += m.getTone(x, 3 * x) == 255;
    EXPECT_GT(inked60, inked20);
}

TEST(ToneMaker, SanitizeHoldsDescriptionsFromOutsideToTheEditorsRanges) {
    SToneAttr a;
    initToneAttr(a);
    EXPECT_TRUE(a.genName);
    EXPECT_EQ(a.dpi, 0.0f);
    // The cell in pixels is dpi / line, so both must be positive: 300 dpi at 55 lines gives 5.45.
    EXPECT_FALSE(sanitizeToneAttr(a)); // no resolution: no cell
    a.dpi = 300.0f;
    a.line = 0.0f;
    EXPECT_FALSE(sanitizeToneAttr(a));
    a.line = -55.0f;
    EXPECT_FALSE(sanitizeToneAttr(a));
    a.line = NAN;
    EXPECT_FALSE(sanitizeToneAttr(a));
    a.line = 55.0f;
    a.degree = NAN;
    EXPECT_FALSE(sanitizeToneAttr(a));
    // Finite values out of range are brought to the nearest end. NaN has no nearest end, which is
    // why it was refused above.
    a.degree = 400.0f;
    a.percent = 250.0f;
    a.band = -3;
    ASSERT_TRUE(sanitizeToneAttr(a));
    EXPECT_EQ(a.degree, 90.0f);
    EXPECT_EQ(a.percent, 100.0f);
    EXPECT_EQ(a.band, 0);
    EXPECT_EQ(a.dpi, 300.0f);
    // The cell is held to the editor's line widths by the resolution.
    a.dpi = 60000.0f;
    ASSERT_TRUE(sanitizeToneAttr(a));
    // 60000 / 55 would be a cell of 1091 pixels. It is held to 128 by lowering the resolution to
    // 7040, while the line count stays as given.
    EXPECT_EQ(a.dpi, 55.0f * 128.0f);
    a.dpi = 1e-30f;
    ASSERT_TRUE(sanitizeToneAttr(a));
    // The lower end works the same way: a cell of 4 pixels at 55 lines needs 220 dpi.
    EXPECT_EQ(a.dpi, 55.0f * 4.0f);
    a.line = 1e-38f;
    a.dpi = 1e38f; // a cell beyond every float
    // The quotient of about 1e76 overflows a float to infinity, and the limit of 128 must still
    // apply to it.
    ASSERT_TRUE(sanitizeToneAttr(a));
    EXPECT_EQ(a.dpi, 1e-38f * 128.0f);
}
