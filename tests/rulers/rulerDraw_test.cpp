// The parallel, radial and ellipse rulers drawn into a plain overlay, each
// checked against the ideal lines computed the plain way, and the ellipse's
// handle hit test.
#include <cmath>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "image/drawPrims.h"
#include "overlayTestSupport.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerDraw.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

// The field of lines at angle a, space apart, one through the overlay's
// centre: as many as can cross it.
std::vector<IdealLine> field(const TMTC& img, double a, double space) {
    const double cx = img.m_dwWidth / 2.0, cy = img.m_dwHeight / 2.0;
    const double nx = -std::sin(a), ny = std::cos(a);
    const int n = static_cast<int>((img.m_dwWidth + img.m_dwHeight) / space) + 2;
    std::vector<IdealLine> out;
    for (int k = -n; k <= n; ++k)
        out.push_back({cx + k * space * nx, cy + k * space * ny, std::cos(a), std::sin(a)});
    return out;
}

// A new ruler starts hidden, so it has to be made visible before a drawing shows anything. The
// angle is in radians and the spacing in pixels of the overlay at scale 1.
TParallelData visibleParallel(float angle, uint16_t space, TParallelRulerSnapWay way) {
    TParallelData p(false);
    p.setVisible(true);
    p.setAngle(angle, false);
    p.setSpace(space, false);
    p.setSnapWay(way, false);
    return p;
}

} // namespace

// ---- parallel ----

TEST(ParallelDraw, NewRulerDrawsFullRowsFiftyApartThroughTheCentreRow) {
    TParallelData p(false);
    p.setVisible(true);
    auto img = makeOverlay(301, 211);
    p.drawRuler(*img, 0, 1, false, false);
    // Rows y = 105 + 50k below H - 1, each across the whole width, in the
    // ruler's colour; nothing else.
    for (int32_t y = 0; y < 211; ++y)
        for (int32_t x = 0; x < 301; ++x) {
            // Here the centre row is 211 / 2 = 105, which gives rows 5, 55, 105, 155 and 205. Rows
            // above the centre make y - 105 negative, but C++ still leaves a remainder of 0 for
            // exact multiples, so one test serves both sides.
            const bool row = (y - 105) % 50 == 0 && y < 210;
            ASSERT_EQ(img->getColor(x, y), row ? kDefaultRulerColor : kClearOverlay) << x << "," << y;
        }
}

TEST(ParallelDraw, HiddenRulerDrawsNothing) {
    // No call to setVisible here: the hidden state a new ruler starts with is the thing under
    // test.
    TParallelData p(false);
    auto img = makeOverlay(64, 64);
    p.drawRuler(*img, 0.3f, 1, false, false);
    EXPECT_EQ(countSet(*img), 0);
}

TEST(ParallelDraw, HalfADegreeStaysLevelUntilTheViewTurns) {
    // Over the 100 pixels from the centre to the edge, half a degree drifts by about 0.87 of a
    // pixel. A true slanted line would show a step there, so equal hashes mean the small angle was
    // drawn as level rows.
    const float half = static_cast<float>(0.5 * kPiD / 180);
    auto level = makeOverlay(200, 150), small = makeOverlay(200, 150), turned = makeOverlay(200, 150);
    visibleParallel(0, 50, proWay1).drawRuler(*level, 0, 1, false, false);
    visibleParallel(half, 50, proWay1).drawRuler(*small, 0, 1, false, false);
    EXPECT_EQ(overlayHash(*small), overlayHash(*level));
    visibleParallel(half, 50, proWay1).drawRuler(*turned, 0.2f, 1, false, false);
    EXPECT_NE(overlayHash(*turned), overlayHash(*level));
    // On a turned view the lines run at the ruler's angle less the view's.
    const auto lines = field(*turned, half - 0.2, 50);
    expectPixelsOnLines(*turned, lines, 2.0);
    expectLinesDrawn(*turned, lines, 2.0);
}

TEST(ParallelDraw, GeneralCaseMatchesTheIdealFieldsOfEveryWay) {
    struct Case {
        float angle, viewRad;
        bool flip;
        TParallelRulerSnapWay way;
        uint16_t space;
    };
    // The cases mix turned and flipped views, angles outside the first quadrant, a nearly upright
    // field (1.5707964 less 0.01) and a level one in three directions.
    const Case cases[] = {
        {0.3f, 0, false, proWay1, 37},          {-2.0f, 0.5f, true, proWay1, 9},
        {1.2f, 0.1f, false, proWay2, 25},       {0, 0, false, proWay3, 40},
        {0.3f, 0, true, proWay1, 30},           {-2.0f, 0.5f, true, proWay3, 1},
        {1.5707964f, 0.01f, false, proWay1, 9},
    };
    for (const Case& c : cases) {
        auto img = makeOverlay(160, 120);
        visibleParallel(c.angle, c.space, c.way).drawRuler(*img, c.viewRad, 1, c.flip, false);
        // The view's turn is taken off first and the mirror applied after it. With angle -2.0,
        // view 0.5 and a flip, a = -2.5 and then pi + 2.5. Swapping the two steps would turn the
        // view's share the wrong way.
        double a = c.angle - c.viewRad;
        if (c.flip) a = kPiD - a;
        std::vector<IdealLine> lines;
        const int families = c.way == proWay1 ? 1 : c.way == proWay2 ? 2 : 3;
        for (int f = 0; f < families; ++f) {
            // Two ways are 90 degrees apart and three ways 60 degrees apart. For a single way f
            // stays 0, so the step chosen has no effect.
            const double af = a + f * (c.way == proWay2 ? kPiD / 2 : kPiD / 3);
            const auto one = field(*img, af, c.space);
            lines.insert(lines.end(), one.begin(), one.end());
        }
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " way " << int(c.way));
        expectPixelsOnLines(*img, lines, 2.0);
        // At spacing 1 the neighbours are closer together than the tolerance of 2, so a missing
        // line could not be told from the one beside it. That case still has its pixels checked.
        if (c.space > 1) expectLinesDrawn(*img, lines, 2.0);
    }
}

// Angle 0 on an unturned view would qualify for level rows, but rows alone cannot show the two
// slanted families. The test samples the 60 degree line through the centre (60, 50).
TEST(ParallelDraw, ThreeWaysNeverTakeTheRowPath) {
    auto img = makeOverlay(120, 100);
    visibleParallel(0, 30, proWay3).drawRuler(*img, 0, 1, false, false);
    // The 60-degree family crosses the centre.
    const double a = kPiD / 3;
    int onSlant = 0;
    // This takes 21 samples along the line, all inside the overlay. Level rows at y = 20, 50 and
    // 80 would meet just the one at t = 0, so a count of 19 can come only from the slanted line,
    // with two samples to spare for rounding.
    for (int t = -40; t <= 40; t += 4) {
        const int32_t x = static_cast<int32_t>(60 + t * std::cos(a)),
                      y = static_cast<int32_t>(50 + t * std::sin(a));
        // The columns on either side count as well, since the drawn line may round to a neighbour.
        // The || chain yields 0 or 1, so a sample adds at most one.
        onSlant += isSet(*img, x, y) || isSet(*img, x + 1, y) || isSet(*img, x - 1, y);
    }
    EXPECT_GE(onSlant, 19);
}

TEST(ParallelDraw, SpacingZeroDrawsTheCentralLineOrCrossAndEnds) {
    // A damaged record's spacing of 0 must still give a finite drawing.
    auto rows = makeOverlay(90, 70);
    visibleParallel(0, 0, proWay1).drawRuler(*rows, 0, 1, false, false);
    // One full row of 90 pixels, at y = 70 / 2 = 35.
    EXPECT_EQ(countSet(*rows), 90);
    for (int32_t x = 0; x < 90; ++x) EXPECT_TRUE(isSet(*rows, x, 35));

    auto cross = makeOverlay(90, 70);
    visibleParallel(0, 0, proWay2).drawRuler(*cross, 0, 1, false, false);
    // The row and the column share the centre pixel, hence the 1 taken off: 159 in all.
    EXPECT_EQ(countSet(*cross), 90 + 70 - 1);
    for (int32_t y = 0; y < 70; ++y) EXPECT_TRUE(isSet(*cross, 45, y));

    for (TParallelRulerSnapWay way : {proWay1, proWay2, proWay3}) {
        auto slant = makeOverlay(90, 70);
        visibleParallel(0.4f, 0, way).drawRuler(*slant, 0.1f, 1, false, false);
        std::vector<IdealLine> lines;
        for (int f = 0; f < 3; ++f) {
            // The ruler's 0.4 less the view's 0.1 gives 0.3. Three directions are always built and
            // the resize below keeps those the way has; for two ways the third, at 180 degrees,
            // would repeat the first.
            const double af = 0.3 + f * (way == proWay2 ? kPiD / 2 : kPiD / 3);
            lines.push_back({45, 35, std::cos(af), std::sin(af)});
        }
        lines.resize(way == proWay1 ? 1 : way == proWay2 ? 2 : 3);
        expectPixelsOnLines(*slant, lines, 2.0);
        expectLinesDrawn(*slant, lines, 2.0);
    }
}

// ---- radial ----

namespace {

// Angles run in degrees and become radians at the end. The view's turn comes off before the flip
// mirrors the ray, as for the parallel field. The step must be above zero or the loop never ends.
// A step that does not divide 360 leaves a narrower last gap: 7 gives rays 0 to 357, 52 of them,
// with 3 degrees left over.
std::vector<IdealLine> rays(const sFPos& c, double stepDeg, double viewRad, bool flip) {
    std::vector<IdealLine> out;
    for (double th = 0; th < 360; th += stepDeg) {
        double d = th - viewRad * 180 / kPiD;
        if (flip) d = 180 - d;
        const double t = d * kPiD / 180;
        // The last two values make this a half line that starts 20 pixels from the centre, not a
        // full line through it.
        out.push_back({c.x, c.y, std::cos(t), std::sin(t), true, 20});
    }
    return out;
}

// The number of separate runs of set pixels on the circle of radius r.
int runsOnCircle(const TMTC& img, const sFPos& c, double r) {
    // At radius 200 neighbouring samples are about 0.3 of a pixel apart, so the circle does not
    // step over a pixel.
    const int n = 4096;
    std::vector<bool> on(n);
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPiD * i / n;
        // A curve can slip between the corners of a diagonal line's
        // pixels: the neighbourhood counts.
        const int32_t x = static_cast<int32_t>(std::floor(c.x + r * std::cos(t))),
                      y = static_cast<int32_t>(std::floor(c.y + r * std::sin(t)));
        on[i] = isSet(img, x, y) || isSet(img, x + 1, y) || isSet(img, x, y + 1) || isSet(img, x + 1, y + 1);
    }
    int runs = 0;
    // A run is counted at its first sample, one that is set after one that is not. The index
    // wraps, so a ray lying across angle 0 counts once. A circle set all the way round would give
    // 0.
    for (int i = 0; i < n; ++i) runs += on[i] && !on[(i + n - 1) % n];
    return runs;
}

// The cross of half length 5 at c.
bool onCross(const sFPos& c, int32_t x, int32_t y) {
    // For a whole-numbered centre this is 11 pixels across and 11 down sharing one, 21 in all. The
    // ideal rays start farther out, so the checks need this to excuse the cross.
    return (y == int32_t(c.y) && std::abs(x - c.x) <= 5) || (x == int32_t(c.x) && std::abs(y - c.y) <= 5);
}

} // namespace

TEST(RadiantDraw, NewRulerDrawsThirtySixRaysFromTwentyOut) {
    TRadiantData r(sRect{0, 0, 1000, 800}, false);
    r.setVisible(true);
    // The ruler's own position starts at the middle of the rectangle. The drawing takes its centre
    // as an argument, so the tests pass it separately.
    EXPECT_EQ(r.rulerData().pos, (sFPos{500, 400}));
    auto img = makeOverlay(1000, 800);
    const sFPos c{500, 400};
    r.drawRuler(*img, c, 0, 1, false, false);
    // No spacing was set, so this also pins the default of 10 degrees. At radius 150 the rays are
    // about 26 pixels apart and cannot merge into one run.
    EXPECT_EQ(runsOnCircle(*img, c, 150), 36);
    // Nothing between the cross and the rays' start, the first ray pointing right.
    EXPECT_EQ(runsOnCircle(*img, c, 12), 0);
    EXPECT_TRUE(isSet(*img, 520, 400));
    EXPECT_FALSE(isSet(*img, 518, 400));
    EXPECT_TRUE(isSet(*img, 999, 400));
    const auto ideal = rays(c, 10, 0, false);
    expectPixelsOnLines(*img, ideal, 2.0, [&](int32_t x, int32_t y) { return onCross(c, x, y); });
    expectLinesDrawn(*img, ideal, 2.0);
}

TEST(RadiantDraw, StepsOfSevenDegreesGiveFiftyTwoRaysAndFlipTurnsRayZeroLeft) {
    TRadiantData r(sRect{0, 0, 1000, 800}, false);
    r.setVisible(true);
    r.setSpace(7, false);
    const sFPos c{500, 400};
    auto img = makeOverlay(1000, 800), flipped = makeOverlay(1000, 800);
    r.drawRuler(*img, c, 0, 1, false, false);
    r.drawRuler(*flipped, c, 0, 1, true, false);
    // The narrow gap of 3 degrees between the last ray and the first is still about 10 pixels wide
    // at this radius, so all 52 stay separate.
    EXPECT_EQ(runsOnCircle(*img, c, 200), 52);
    EXPECT_EQ(runsOnCircle(*flipped, c, 200), 52);
    // 180 is no multiple of 7: only the flipped view has a ray pointing left.
    EXPECT_TRUE(isSet(*img, 700, 400));
    EXPECT_FALSE(isSet(*img, 300, 400));
    // Flipping sends ray 0 to 180 degrees. The nearest flipped ray to the right is 2 degrees off,
    // about 7 pixels at this radius, so the pixel at 700 stays clear.
    EXPECT_TRUE(isSet(*flipped, 300, 400));
    EXPECT_FALSE(isSet(*flipped, 700, 400));
    expectPixelsOnLines(*flipped, rays(c, 7, 0, true), 2.0,
                        [&](int32_t x, int32_t y) { return onCross(c, x, y); });
    expectLinesDrawn(*flipped, rays(c, 7, 0, true), 2.0);
}

TEST(RadiantDraw, CentreFarOutsideShowsOnlyTheRaysThatEnter) {
    TRadiantData r(sRect{0, 0, 1000, 800}, false);
    r.setVisible(true);
    r.setSpace(1, false);
    // Seen from here the overlay spans roughly -5.7 to 0 degrees. The view's turn is about 17.2
    // degrees, so of the 360 rays only those at 12 to 17 degrees enter.
    const sFPos c{-3000, 300};
    auto img = makeOverlay(400, 300);
    r.drawRuler(*img, c, 0.3f, 1, false, false);
    // The far ends are truncated and moved onto the border before the walk,
    // which may shift a long ray's pixels by a little more near the border.
    const auto ideal = rays(c, 1, 0.3, false);
    expectPixelsOnLines(*img, ideal, 3.0);
    expectLinesDrawn(*img, ideal, 2.0);
    EXPECT_GT(countSet(*img), 400);
}

TEST(RadiantDraw, SpacingZeroDrawsTheCrossAlone) {
    TRadiantData r(sRect{0, 0, 100, 100}, false);
    r.setVisible(true);
    r.setSpace(0, false);
    auto img = makeOverlay(100, 100);
    r.drawRuler(*img, {50, 50}, 0, 1, false, false);
    // The 21 pixels of the cross: 11 across and 11 down, less the shared centre.
    EXPECT_EQ(countSet(*img), 21);
}

// ---- ellipse ----

namespace {

// The view record laid over the committed one at scale s (the window's job).
void placeView(TCircleRulerData& e, float s) {
    SCircleRulerData& v = e.viewRulerData();
    const SCircleRulerData& d = e.rulerData();
    for (auto [to, from] : {std::pair{&v.ctrlCenter, &d.ctrlCenter},
                            {&v.ctrlTop, &d.ctrlTop},
                            {&v.ctrlBottom, &d.ctrlBottom},
                            {&v.ctrlRight, &d.ctrlRight},
                            {&v.ctrlLeft, &d.ctrlLeft}})
        to->pos = {from->pos.x * s, from->pos.y * s};
}

} // namespace

TEST(CircleDraw, OutlineCrossAndHandlesLieOnTheEllipse) {
    TCircleRulerData e(sRect{0, 0, 400, 300}, false);
    e.setRadius({100, 60}, true);
    e.setAngle(0.4f, true);
    e.endEdit();
    placeView(e, 1);
    auto img = makeOverlay(400, 300);
    e.drawRuler(*img, 0.1f, 1, false, false, false);
    // The outline at angle 0.3 about (200, 150), in the colour at the density;
    // the cross (11 pixels each way) besides.
    std::vector<sFPos> outline;
    // The ruler's 0.4 less the view's 0.1.
    const double a = 0.3;
    for (int i = 0; i < 2048; ++i) {
        // Points of the unturned ellipse, turned and moved to the centre below. Neighbours are at
        // most about 0.31 of a pixel apart, fine enough for the 1.5 pixel distance test.
        const double t = 2 * kPiD * i / 2048, ex = 100 * std::cos(t), ey = 60 * std::sin(t);
        outline.push_back({float(200 + ex * std::cos(a) - ey * std::sin(a)),
                           float(150 + ex * std::sin(a) + ey * std::cos(a))});
    }
    int64_t stray = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            if (!isSet(*img, x, y)) continue;
            // The colour keeps its low 24 bits and the density replaces its top byte.
            EXPECT_EQ(img->getColor(x, y),
                      (kDefaultRulerColor & 0xFFFFFFu) | (uint32_t(kDefaultRulerDens) << 24));
            // Distances are taken from the pixel's middle, hence the 0.5. The whole square around
            // the centre is excused, not just the arms of the cross.
            bool near = std::abs(x + 0.5 - 200) <= 11 && std::abs(y + 0.5 - 150) <= 11;
            for (const sFPos& p : outline)
                if (std::hypot(p.x - x - 0.5, p.y - y - 0.5) <= 1.5) near = true;
            stray += !near;
        }
    EXPECT_EQ(stray, 0);
    EXPECT_GT(countSet(*img), 400);

    // Handles: white discs with black rims; the active one red and larger.
    auto withCp = makeOverlay(400, 300);
    // This call is what makes ctrlRight the active handle, so it has to come before the drawing
    // that expects it in red.
    EXPECT_TRUE(e.isInsideControlPoints(
        TPoint{int32_t(e.viewRulerData().ctrlRight.pos.x), int32_t(e.viewRulerData().ctrlRight.pos.y)}, 1));
    e.prepareEdit();
    e.drawRuler(*withCp, 0.1f, 1, false, true, true);
    const auto px = [](float v) { return static_cast<int32_t>(v + 0.5f); };
    const SCircleRulerData& v = e.viewRulerData();
    EXPECT_EQ(withCp->getColor(px(v.ctrlRight.pos.x), px(v.ctrlRight.pos.y)), 0xFFFF0000u);
    EXPECT_EQ(withCp->getColor(px(v.ctrlTop.pos.x), px(v.ctrlTop.pos.y)), 0xFFFFFFFFu);
    // The black rim is 5 pixels left of the middle for an ordinary handle and 6 for the active
    // one, which is how the larger size is checked.
    EXPECT_EQ(withCp->getColor(px(v.ctrlTop.pos.x) - 5, px(v.ctrlTop.pos.y)), 0xFF000000u);
    EXPECT_EQ(withCp->getColor(px(v.ctrlRight.pos.x) - 6, px(v.ctrlRight.pos.y)), 0xFF000000u);
}

TEST(CircleHit, TopWinsOverTheCentreAndTheCentreRadiusFollowsTheZoom) {
    TCircleRulerData e(sRect{0, 0, 400, 300}, false);
    // With radii of 2 the handles crowd round the centre, well inside one another's reach, so the
    // order of testing decides which is taken.
    e.setRadius({2, 2}, true);
    e.endEdit();
    placeView(e, 1);
    // The top handle 2 above the centre: the pointer on the centre meets both.
    EXPECT_TRUE(e.isInsideControlPoints(TPoint{200, 150}, 1));
    EXPECT_TRUE(e.rulerData().ctrlTop.isActive);
    EXPECT_FALSE(e.rulerData().ctrlCenter.isActive);
    EXPECT_TRUE(e.tmpRulerData().ctrlTop.isActive);

    e.setRadius({100, 100}, true);
    e.endEdit();
    placeView(e, 1);
    // The view record stays as placed at scale 1, so the scale passed in changes just the centre's
    // reach and not its place. The other handles are now 100 pixels away and cannot answer for it.
    // The box is half open: at scale 1 it runs from 189 to 210, so -11 hits and 11 misses.
    struct Case {
        float scale;
        int32_t dx;
        bool hit;
    };
    // At 0.05 the cross is 1 pixel: radius 2, the box 198 .. 201.
    for (const Case c : {Case{0.05f, -2, true},
                         {0.05f, 1, true},
                         {0.05f, 2, false},
                         {0.05f, -3, false},
                         {1, 10, true},
                         {1, 11, false},
                         {1, -11, true},
                         {1, -12, false},
                         {4, 20, true},
                         {4, 21, false}}) {
        EXPECT_EQ(e.isInsideControlPoints(TPoint{200 + c.dx, 150}, c.scale), c.hit) << c.scale << " " << c.dx;
        // The flags must follow each call in both records. A miss straight after a hit, as at 0.05
        // with 1 and then 2, shows that the old flag is cleared.
        EXPECT_EQ(e.rulerData().ctrlCenter.isActive, c.hit);
        EXPECT_EQ(e.tmpRulerData().ctrlCenter.isActive, c.hit);
    }
    // An outer handle: radius 5, half open.
    EXPECT_TRUE(e.isInsideControlPoints(TPoint{295, 150}, 1));
    // The handle is at (300, 150), so its box covers x from 295 to 304. The first pointer is on
    // the included edge; the next one, at 305, is past the end and must also clear the flag.
    EXPECT_TRUE(e.rulerData().ctrlRight.isActive);
    EXPECT_FALSE(e.isInsideControlPoints(TPoint{305, 140}, 1));
    EXPECT_FALSE(e.rulerData().ctrlRight.isActive);
}

TEST(OverlayLine, EndsFarOutsideDrawOnlyTheVisibleDiagonal) {
    // The far end, 2147483648, does not fit a 32-bit integer, so the line has to be cut to the
    // overlay before its ends are converted.
    auto img = makeOverlay(50, 40);
    drawOverlayLine(*img, {-2147483648.0f, -2147483648.0f}, {2147483648.0f, 2147483648.0f}, 0xFF010203u,
                    0x80);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x)
            ASSERT_EQ(img->getColor(x, y), x == y ? 0x80010203u : kClearOverlay) << x << "," << y;
    // Not a number, or a box that misses the overlay: nothing.
    drawOverlayLine(*img, {NAN, 0}, {10, 10}, 0xFF000000u, 255);
    drawOverlayLine(*img, {-50, -3}, {-1, -40}, 0xFF000000u, 255);
    // The 40 pixels are those of the diagonal drawn first, one a row; the two later calls added
    // none.
    EXPECT_EQ(countSet(*img), 40);
}

TEST(OverlayLine, SamePixelsAsTheLibraryLineForEndsNearTheImage) {
    // The ruler walk is a faster form of the library's clipped line; for
    // ends the double-precision cut leaves alone they must agree exactly.
    uint32_t seed = 12345;
    // A fixed seed repeats the same lines in each run. The unsigned product wraps by rule, and the
    // shift drops the low bits, which repeat soonest in such a generator. Both limits are
    // included.
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (int k = 0; k < 3000; ++k) {
        auto ours = makeOverlay(37, 23), theirs = makeOverlay(37, 23);
        // Ends fall on tenths of a pixel, at most about 2 pixels outside the 37 by 23 image. The
        // braces fix the order of the calls, x before y, so the sequence does not depend on the
        // compiler.
        const sFPos p{next(-20, 380) / 10.0f, next(-20, 240) / 10.0f};
        const sFPos q{next(-20, 380) / 10.0f, next(-20, 240) / 10.0f};
        drawOverlayLine(*ours, p, q, 0xFF102030u, 0x77);
        drawLine(*theirs, p, q, 0x77, 0x77, 0xFF102030u, storeRulerPixel, true);
        ASSERT_EQ(overlayHash(*ours), overlayHash(*theirs))
            << p.x << "," << p.y << " - " << q.x << "," << q.y;
    }
}

TEST(OverlayLine, BatchDrawsTheSamePixelsAsSingleLines) {
    uint32_t seed = 777;
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % uint32_t(hi - lo + 1));
    };
    for (int k = 0; k < 200; ++k) {
        auto single = makeOverlay(61, 97), batched = makeOverlay(61, 97);
        {
            // The inner braces end the batch's life before the hashes are compared, so nothing it
            // may put off until then is missed.
            TOverlayLineBatch batch(*batched, 0xFF445566u, 0x90);
            for (int j = 0; j < 20; ++j) {
                // Ends well outside too, steep and flat alike.
                const sFPos p{float(next(-3000, 3000)) / 10, float(next(-3000, 3000)) / 10};
                // Ends reach 300 pixels from the origin on a 61 by 97 overlay, so many lines need
                // cutting or miss it altogether.
                const sFPos q{float(next(-3000, 3000)) / 10, float(next(-3000, 3000)) / 10};
                drawOverlayLine(*single, p, q, 0xFF445566u, 0x90);
                batch.add(p, q);
            }
        }
        ASSERT_EQ(overlayHash(*batched), overlayHash(*single)) << k;
    }
}

TEST(RulerDraw, GoldenOverlays) {
    // Reviewed once: each of these drawings passes the plain-geometry checks
    // of the tests above; the hashes pin their exact pixels.
    std::vector<uint64_t> got;
    // Hashes are collected in drawing order: three parallel, three radial, then two ellipses. The
    // list at the end must keep that order, so a new drawing needs its hash at the matching place.
    auto take = [&](const TMTC& img) { got.push_back(overlayHash(img)); };
    struct P {
        float angle, viewRad;
        bool flip;
        TParallelRulerSnapWay way;
        uint16_t space;
    };
    for (const P c : {P{0.3f, 0, false, proWay1, 37},
                      {1.2f, 0.1f, false, proWay2, 25},
                      {-2.0f, 0.5f, true, proWay3, 9}}) {
        auto img = makeOverlay(160, 120);
        visibleParallel(c.angle, c.space, c.way).drawRuler(*img, c.viewRad, 1, c.flip, false);
        double a = c.angle - c.viewRad;
        if (c.flip) a = kPiD - a;
        std::vector<IdealLine> lines;
        const int families = c.way == proWay1 ? 1 : c.way == proWay2 ? 2 : 3;
        for (int f = 0; f < families; ++f) {
            const auto one = field(*img, a + f * (c.way == proWay2 ? kPiD / 2 : kPiD / 3), c.space);
            lines.insert(lines.end(), one.begin(), one.end());
        }
        expectPixelsOnLines(*img, lines, 2.0);
        take(*img);
    }
    TRadiantData r(sRect{0, 0, 400, 300}, false);
    r.setVisible(true);
    for (const auto& [space, flip, c] : {std::tuple{uint16_t(10), false, sFPos{200, 150}},
                                         {uint16_t(7), true, sFPos{200, 150}},
                                         {uint16_t(1), false, sFPos{-900, 100}}}) {
        // One ruler serves all three drawings, so the spacing is set anew each time.
        r.setSpace(space, false);
        auto img = makeOverlay(400, 300);
        r.drawRuler(*img, c, 0.3f, 1, flip, false);
        // The centre is captured by a copy under a new name because C++17 lambdas cannot capture a
        // structured binding directly.
        expectPixelsOnLines(*img, rays(c, space, 0.3, flip), 3.0,
                            [&, centre = c](int32_t x, int32_t y) { return onCross(centre, x, y); });
        take(*img);
    }
    for (float scale : {1.0f, 32.0f}) {
        TCircleRulerData e(sRect{0, 0, 400, 300}, false);
        e.setRadius({100, 60}, true);
        e.setAngle(0.4f, true);
        e.endEdit();
        placeView(e, scale);
        // At scale 32 placeView moves the centre to (6400, 4800), far off the overlay. Putting it
        // back keeps the middle of the enlarged ellipse in sight; at scale 1 it changes nothing.
        e.viewRulerData().ctrlCenter.pos = {200, 150};
        auto img = makeOverlay(400, 300);
        e.drawRuler(*img, 0.1f, scale, false, false, true);
        take(*img);
    }
    const std::vector<uint64_t> want = {
        11180630825471511741ull, 9918470243089011903ull, 3524247759283924428ull,  17573611812384457930ull,
        5320862664129953203ull,  4321010018423660061ull, 12416137869277278386ull, 11667053843348471170ull};
    // The whole lists are compared, so a drawing added or dropped fails as surely as a changed
    // pixel.
    EXPECT_EQ(got, want);
}
