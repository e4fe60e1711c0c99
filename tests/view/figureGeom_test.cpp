// The figure and grid geometry: the line constraint, boxes, the curve, the
// ellipse gate and the grid's point snap, skip and stroke lock, each held
// to a plain computation of what the user should see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "view/figureGeom.h"

namespace {
constexpr double kPi = std::numbers::pi;
sFPos polar(const sFPos& o, double deg, double len) {
    return sFPos{float(o.x + len * std::cos(deg * kPi / 180)), float(o.y + len * std::sin(deg * kPi / 180))};
}
double angleOf(const sFPos& o, const sFPos& p) {
    double a = std::atan2(double(p.y) - o.y, double(p.x) - o.x) * 180 / kPi;
    return a < -1e-6 ? a + 360 : a;
}
} // namespace

TEST(FigureGeom, TheLineConstraintTakesTheNearestFifteenDegreesAtTheSameLength) {
    struct Case {
        double deg, want;
    } cases[] = {{50, 45}, {7.4, 0}, {7.6, 15}, {-50, 315}, {181, 180}, {352.6, 0}, {90, 90}};
    const sFPos o{100, 100};
    for (const Case& c : cases) {
        sFPos p = polar(o, c.deg, 80);
        constrainLineAngle(o, p);
        EXPECT_NEAR(std::fmod(angleOf(o, p), 360.0), c.want, 1e-3) << c.deg;
        EXPECT_NEAR(std::hypot(p.x - o.x, p.y - o.y), 80, 1e-3) << c.deg;
    }
    sFPos same = o;
    constrainLineAngle(o, same);
    EXPECT_EQ(same, o) << "a segment of no length stays";
}

TEST(FigureGeom, SquareAndCentredBoxesFollowTheShortSidesDrag) {
    struct Case {
        sFPos a, b;
        bool square, centre;
        sFPos wantA, wantB;
    } cases[] = {
        {{10, 10}, {40, 20}, true, false, {10, 10}, {40, 40}}, // 30 x 10 grows down
        {{10, 10}, {40, 0}, true, false, {10, 10}, {40, -20}}, // ... or up
        {{10, 10}, {0, 40}, true, false, {10, 10}, {-20, 40}}, // the x side grows left
        {{10, 10}, {40, 20}, false, true, {-20, 0}, {40, 20}}, // the press is the centre
        {{10, 10}, {40, 20}, true, true, {-20, -20}, {40, 40}},
        {{10, 10}, {10, 25}, true, false, {10, 10}, {25, 25}}, // zero difference counts positive
    };
    for (const Case& c : cases) {
        sFPos a = c.a, b = c.b;
        shapeBox(a, b, c.square, c.centre);
        EXPECT_EQ(a, c.wantA);
        EXPECT_EQ(b, c.wantB);
    }
}

TEST(FigureGeom, BoxPointsBecomeWholePixelsAwayFromThePress) {
    sFPos a{10.4f, 10.6f}, b{20.2f, 5.5f};
    wholeBoxPoints(a, b);
    EXPECT_EQ(a, (sFPos{10, 11}));
    EXPECT_EQ(b, (sFPos{21, 5})) << "ceiling right of the press, floor above it";
    sFPos c[4];
    boxCorners(a, b, c);
    EXPECT_EQ(c[1], (sFPos{21, 11}));
    EXPECT_EQ(c[3], (sFPos{10, 5}));
}

TEST(FigureGeom, TheFlattenedCurveStaysOnTheCurveAndWithinHalfAPixelOfIt) {
    const sFPos p0{0, 0}, c{50, 100}, p2{100, 0};
    std::vector<sFPos> pts;
    flattenQuadCurve(p0, c, p2, pts);
    ASSERT_GE(pts.size(), 10u);
    EXPECT_EQ(pts.front(), p2) << "t = 0 is the far end point";
    EXPECT_EQ(pts.back(), p0);
    // Every chord lies close to the curve at its middle parameter: sample
    // the true curve densely and check its distance to the polyline.
    auto B = [&](double t) {
        const double u = 1 - t;
        return sFPos{float(t * t * p0.x + 2 * t * u * c.x + u * u * p2.x),
                     float(t * t * p0.y + 2 * t * u * c.y + u * u * p2.y)};
    };
    for (int i = 0; i <= 1000; ++i) {
        const sFPos q = B(i / 1000.0);
        double best = 1e9;
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
            const double vx = pts[k + 1].x - pts[k].x, vy = pts[k + 1].y - pts[k].y;
            const double wx = q.x - pts[k].x, wy = q.y - pts[k].y;
            double t = (vx * wx + vy * wy) / std::max(vx * vx + vy * vy, 1e-12);
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(wx - t * vx, wy - t * vy));
        }
        ASSERT_LT(best, 0.5) << i;
    }
    flattenQuadCurve(p0, sFPos{50, 0}, p2, pts);
    EXPECT_EQ(pts.size(), 2u) << "a straight curve is its chord";
}

TEST(FigureGeom, TheEllipseNeedsSixteenViewPixelsAndABoxWithArea) {
    EXPECT_EQ(ellipseMinDistance(2.0f), 8.0f);
    EXPECT_EQ(ellipseMinDistance(1.0f), 16.0f);
    EXPECT_EQ(ellipseMinDistance(0.25f), 16.0f);
    std::vector<sFPos> pts;
    EXPECT_FALSE(boxEllipseOutline(sFPos{5, 5}, sFPos{6, 20}, pts));
    EXPECT_TRUE(pts.empty());
    ASSERT_TRUE(boxEllipseOutline(sFPos{0, 0}, sFPos{41, 21}, pts));
    for (const sFPos& p : pts) {
        const double ex = (p.x - 20.0) / 20.0, ey = (p.y - 10.0) / 10.0;
        EXPECT_NEAR(ex * ex + ey * ey, 1.0, 0.08) << p.x << "," << p.y;
    }
}

TEST(GridGeom, ThePointSnapTakesTheNearerLineWithinItsTolerance) {
    const SGridGeom g100{16, 16, 400, 300, 1.0f};
    const SGridGeom g200{16, 16, 400, 300, 2.0f};
    struct Case {
        SGridGeom g;
        sFPos in;
        bool near;
        sFPos want;
    } cases[] = {
        {g100, {23.9f, 104.0f}, false, {16, 104}}, // y is farther from its line: x snaps
        {g100, {24.1f, 104.0f}, false, {32, 104}},
        {g100, {21, 70}, true, {16, 70}},  // tolerance 5 at 100 %; y = 70 is 6 from 64
        {g200, {21, 70}, true, {21, 70}},  // a quarter cell (4) at 200 %
        {g100, {18, 63}, true, {16, 64}},  // both lines near: both taken
        {g100, {40, 40}, false, {32, 40}}, // a tie takes x, and half a cell is not past it
        {g100, {51, 34}, false, {51, 32}}, // the nearer line is the row
    };
    for (const Case& c : cases) {
        sFPos p = c.in;
        snapGridPos(p, c.g, c.near);
        EXPECT_EQ(p, c.want) << c.in.x << "," << c.in.y << " near " << c.near;
    }
}

TEST(GridGeom, LinesCloserThanFourViewPixelsAreSkipped) {
    EXPECT_EQ(gridSkipCount(32, 1.0f / 8), 0);
    EXPECT_EQ(gridSkipCount(32, 1.0f / 16), 1);
    EXPECT_EQ(gridSkipCount(8, 1.0f), 0);
    EXPECT_EQ(gridSkipCount(1, 0.5f), 7);
    EXPECT_EQ(gridFirstLine(32, 1), 32) << "never on the document's edge";
    EXPECT_EQ(gridFirstLine(32, 64), 64);
    EXPECT_EQ(gridFirstLine(32, 65), 96);
}

TEST(GridGeom, TheStrokeLockChoosesADrawnLine) {
    // Every second line of 32 drawn from 64: 64, 128, 192 ...
    EXPECT_EQ(gridNearestDrawnLine(100, 64, 64, 1000), 128);
    EXPECT_EQ(gridNearestDrawnLine(95, 64, 64, 1000), 64);
    EXPECT_EQ(gridNearestDrawnLine(10, 64, 64, 1000), 64);
    EXPECT_EQ(gridNearestDrawnLine(40, 0, 32, 1000), 32);
    for (float q = 0; q < 600; q += 3.5f) {
        const int32_t g = gridNearestDrawnLine(q, 64, 64, 1000);
        EXPECT_EQ((g - 64) % 64, 0) << q;
    }
}

TEST(GridGeom, TheLockAxisFollowsTheFirstMoveAndTheView) {
    struct Case {
        float dx, dy, rad;
        bool flip, row;
    } cases[] = {
        {100, -57.7f, 0, false, true}, // 30 degrees: along a row
        {10, 10, 0, false, false},     // exactly 45: along a column
        {-10, 10, 0, false, false},
        {-100, 20, 0, false, true}, // leftwards is the same row
        {0, 50, 0, false, false},
        {100, 0, float(kPi / 2), false, false}, // the turned view makes it vertical
        {100, 30, float(kPi / 4), true, true},  // mirrored: the turn counts backwards
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridLockRow(c.dx, c.dy, c.rad, c.flip), c.row) << c.dx << "," << c.dy;
}
