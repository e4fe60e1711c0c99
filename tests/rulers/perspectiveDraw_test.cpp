// The perspective ruler in the overlay: its lines and handles, the hit test
// and edit commands, the whole-ruler colour setters, and the floor and wall
// grid, each against the geometry computed the plain way.
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "overlayTestSupport.h"
#include "rulers/Perspective.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;
// Colours are 0xAARRGGBB, compared whole, so a blended or dimmed shade does not count as a match.
constexpr uint32_t kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kBlue = 0xFF0000FFu, kGrey = 0xFF888888u;
constexpr uint32_t kWallHandle = 0xFFFCA23Cu;

// A ruler of the type over r, its view copy the committed copy at scale,
// mirrored across the scaled width when flipped (what the window places).
TPerspectiveData makeRuler(int type, const sRect& r, float scale = 1, bool flip = false) {
    // A type other than 1, 2 or 3 would skip every init call below. The prepare and complete pair
    // then runs without a move between them, to bring the other copies in line with the fresh
    // points before the view copy is scaled.
    TPerspectiveData p(false);
    if (type == 1) p.initOnePointParam(r);
    if (type == 2) p.initTwoPointParam(r);
    if (type == 3) p.initThreePointParam(r);
    p.prepareMovePoint();
    p.completeMovePoint();
    // This width is already scaled, so the mirror acts on scaled positions: with a width of 600, a
    // scale of 0.5 and x = 100, the point lands at 300 - 50 = 250. The y coordinate is scaled but
    // never mirrored.
    const float w = float(r.x1 - r.x0) * scale;
    auto sc = [=](SControlPoint& c) {
        c.pos = {flip ? w - c.pos.x * scale : c.pos.x * scale, c.pos.y * scale};
    };
    SPersLineData& e = p.viewEyeLevel();
    for (SControlPoint* c : {&e.movePoint, &e.rotPoint1, &e.rotPoint2}) sc(*c);
    for (SVanishingPoint& v : p.viewVanishings()) {
        sc(v.vanishingPoint);
        for (SPersLineData* l : {&v.persLine1, &v.persLine2})
            for (SControlPoint* c : {&l->movePoint, &l->rotPoint1, &l->rotPoint2}) sc(*c);
    }
    // The grid points need the same treatment as the lines. A point left out would stay at scale 1
    // and unmirrored while the rest of the ruler moved.
    SPersGridData& g = p.viewGridPoint();
    for (SControlPoint* c : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint, &g.horizonLevel, &g.groundLevel})
        sc(*c);
    return p;
}

// Only the eye level and the perspective lines, in colours of their own.
void linesOnly(TPerspectiveData& p) {
    p.setFloorVisible(false);
    p.setWall1Visible(false);
    p.setWall2Visible(false);
}

bool anyOf(const TMTC& img, std::initializer_list<uint32_t> colours) {
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x)
            for (uint32_t c : colours)
                if (img.getColor(x, y) == c) return true;
    return false;
}

// The ideal eye level and perspective lines of the view copy.
std::vector<IdealLine> idealLines(TPerspectiveData& p, double viewRad, bool flip) {
    std::vector<IdealLine> out;
    // The view's rotation is taken off first. Mirroring then turns an angle a into pi - a, which
    // negates the cosine and keeps the sine: 0.2 becomes about 2.94.
    auto va = [&](double t) { return flip ? kPiD - (t - viewRad) : t - viewRad; };
    const SPersLineData& e = p.viewEyeLevel();
    if (e.visible) {
        const double a = va(e.angle);
        out.push_back({e.movePoint.pos.x, e.movePoint.pos.y, std::cos(a), std::sin(a)});
    }
    for (const SVanishingPoint& v : p.viewVanishings())
        for (const SPersLineData* l : {&v.persLine1, &v.persLine2}) {
            if (!l->visible) continue;
            // The direction runs from the vanishing point through the line's move point, so
            // mirrored or scaled points need no correction of the angle. The two points must
            // differ, otherwise n is 0 and the direction is undefined.
            const double dx = l->movePoint.pos.x - v.vanishingPoint.pos.x,
                         dy = l->movePoint.pos.y - v.vanishingPoint.pos.y, n = std::hypot(dx, dy);
            out.push_back({v.vanishingPoint.pos.x, v.vanishingPoint.pos.y, dx / n, dy / n, true, 0});
        }
    return out;
}

} // namespace

// ---- drawing ----

TEST(PerspectiveDraw, LinesRunThroughTheirPointsToTheBorderAtEveryTypeZoomAndFlip) {
    for (int type : {1, 2, 3})
        for (float scale : {1.0f, 0.5f})
            for (bool flip : {false, true}) {
                TPerspectiveData p = makeRuler(type, sRect{0, 0, 600, 400}, scale, flip);
                linesOnly(p);
                // The overlay is smaller than the 600 x 400 ruler at full scale, so lines have to
                // be clipped at the border.
                auto img = makeOverlay(320, 240);
                p.drawPers(*img, 0, scale, flip, false);
                SCOPED_TRACE(testing::Message() << "type " << type << " scale " << scale << " flip " << flip);
                const auto ideal = idealLines(p, 0, flip);
                // The two checks complement each other: the first finds pixels that belong to no
                // line, the second finds lines or parts of lines that are missing. Either one
                // alone would accept an empty or an overfilled overlay.
                expectPixelsOnLines(*img, ideal, 2.0);
                expectLinesDrawn(*img, ideal, 2.0);
                // drawPers also records the scale and the mirroring it was given, which the ruler
                // can report afterwards.
                EXPECT_EQ(p.canvasViewScale(), scale);
                EXPECT_EQ(p.canvasFlipHorizon(), flip);
            }
}

TEST(PerspectiveDraw, GoldenOverlaysOfEveryTypeAtTwoZoomsAndFlipped) {
    // Reviewed once: the lines against the plain geometry above, the grid
    // against its own tests below, and the pictures by eye.
    struct Case {
        int type;
        float scale;
        bool flip;
        uint64_t hash;
    };
    const Case cases[] = {
        {1, 1, false, 9047937130441981537ull},  {1, 2, false, 9685918650646828868ull},
        {1, 1, true, 16873333424799769430ull},  {2, 1, false, 12389124568010520301ull},
        {2, 2, false, 11069658608175230780ull}, {2, 1, true, 1833901633851481959ull},
        {3, 1, false, 18202886809368785222ull}, {3, 2, false, 3480713018602702890ull},
        {3, 1, true, 10319725087256535426ull},
    };
    for (const Case& c : cases) {
        TPerspectiveData p = makeRuler(c.type, sRect{0, 0, 600, 400}, c.scale, c.flip);
        auto img = makeOverlay(640, 480);
        p.drawPers(*img, 0, c.scale, c.flip, true);
        // The hash takes in each pixel's colour in reading order. A mismatch says that something
        // in the picture changed but not where, and an intended change of the drawing needs new
        // values in the table.
        EXPECT_EQ(overlayHash(*img), c.hash)
            << "type " << c.type << " scale " << c.scale << " flip " << c.flip;
    }
}

TEST(PerspectiveDraw, HandlesOnlyWithShowCp) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    auto lines = makeOverlay(600, 400), handles = makeOverlay(600, 400);
    p.drawPers(*lines, 0, 1, false, false);
    p.drawPers(*handles, 0, 1, false, true);
    // The colours looked for belong to handles, so none may appear while the last argument is
    // false. The second overlay comes from the same ruler and differs in that flag alone.
    EXPECT_FALSE(anyOf(*lines, {kRed, kWhite, kBlue, kGrey}));
    EXPECT_TRUE(anyOf(*handles, {kWhite}));
    EXPECT_TRUE(anyOf(*handles, {kBlue}));
    EXPECT_TRUE(anyOf(*handles, {kGrey}));
    EXPECT_TRUE(anyOf(*handles, {kWallHandle}));
    // The eye level's move point is a dotted handle: black centre, white ring.
    const sFPos m = p.viewEyeLevel().movePoint.pos;
    EXPECT_EQ(handles->getColor(int32_t(m.x), int32_t(m.y)), 0xFF000000u);
    // The offset (4, -3) lies exactly 5 pixels from the centre, which puts the sample on the ring.
    EXPECT_EQ(handles->getColor(int32_t(m.x) + 4, int32_t(m.y) - 3), kWhite);
}

TEST(PerspectiveDraw, HiddenEyeLevelDrawsNothingOfItself) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    linesOnly(p);
    p.setEyeLevelColor(0xFF123456u);
    // Hidden in the view copy, which is the one drawn. Handles are switched on in the call below,
    // so they would show up if visibility governed the line alone.
    p.viewEyeLevel().visible = false;
    auto img = makeOverlay(600, 400);
    p.drawPers(*img, 0, 1, false, true);
    // Two shades are looked for: the line's own, and the one with its alpha halved, 0xFF to 0x7F,
    // which the circle around the move point uses while no rotation handle is active.
    EXPECT_FALSE(anyOf(*img, {0xFF123456u, 0x7F123456u}));
    const sFPos m = p.viewEyeLevel().movePoint.pos;
    // The move point and the places 37 pixels to either side of it, where the rotation handles
    // would sit.
    for (int32_t dx : {-37, 0, 37}) EXPECT_FALSE(isSet(*img, int32_t(m.x) + dx, int32_t(m.y))) << dx;
}

TEST(PerspectiveDraw, EyeLevelSpansTheOverlayLevelOrUpright) {
    TPerspectiveData p = makeRuler(1, sRect{0, 0, 600, 400});
    linesOnly(p);
    // With the perspective lines hidden as well, the eye level is the one thing left to draw, so
    // the loops below can demand an exact colour for each pixel.
    for (SVanishingPoint& v : p.viewVanishings()) v.persLine1.visible = v.persLine2.visible = false;
    p.setEyeLevelColor(0xFF123456u);
    const sFPos m = p.viewEyeLevel().movePoint.pos;
    auto level = makeOverlay(300, 200);
    p.drawPers(*level, 0, 1, false, false);
    // The line fills one whole row, the truncated y of its move point, at full colour and without
    // softened neighbours.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(level->getColor(x, y), y == int32_t(m.y) ? 0xFF123456u : kClearOverlay)
                << x << "," << y;

    // pi / 2 as a float is not exact, so the computed direction leans very slightly. The line must
    // still stay in a single column from top to bottom.
    p.viewEyeLevel().angle = static_cast<float>(kPiD / 2);
    auto upright = makeOverlay(300, 200);
    p.drawPers(*upright, 0, 1, false, false);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(upright->getColor(x, y), x == int32_t(m.x) ? 0xFF123456u : kClearOverlay)
                << x << "," << y;
}

TEST(PerspectiveDraw, ColourOfAlphaZeroLeavesTransparentPixels) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    // These colours have alpha 0 but differ from the cleared overlay in their RGB part, so pixels
    // written with them can be told from untouched ones.
    p.setEyeLevelColor(0x00123456u);
    p.setVanishingsColor(0, 0x00654321u);
    auto img = makeOverlay(600, 400);
    p.drawPers(*img, 0, 1, false, false);
    const int32_t y = int32_t(p.viewEyeLevel().movePoint.pos.y);
    EXPECT_EQ(img->getColor(5, y), 0x00123456u);
    // Counts the lines of vanishing point 0. More than 100 pixels means that they were really
    // drawn and not dropped for being transparent.
    int64_t lines = 0;
    for (int32_t yy = 0; yy < 400; ++yy)
        for (int32_t x = 0; x < 600; ++x)
            if (img->getColor(x, yy) == 0x00654321u) ++lines;
    EXPECT_GT(lines, 100);
}

TEST(PerspectiveDraw, ActiveRotationHandleDrawsItsCircleAtFullOpacity) {
    for (bool active : {false, true}) {
        TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
        linesOnly(p);
        p.setEyeLevelColor(0x80123456u);
        // Just one of the two handles is marked, yet both must turn red and grow. The mark is set
        // on the view copy, as a hover would leave it.
        p.viewEyeLevel().rotPoint2.isActive = active;
        auto img = makeOverlay(600, 400);
        p.drawPers(*img, 0, 1, false, true);
        const sFPos m = p.viewEyeLevel().movePoint.pos;
        const int32_t cx = int32_t(m.x), cy = int32_t(m.y);
        // The top of the circle of radius 37, and both handles red and larger.
        EXPECT_EQ(img->getColor(cx, cy - 37), active ? 0x80123456u : 0x40123456u);
        for (int32_t side : {-1, 1}) {
            EXPECT_EQ(img->getColor(cx + side * 37, cy) == kRed, active) << side;
            // 41 is 4 pixels beyond the handle's centre at 37. Red there shows that the active
            // handle is larger, since the inactive one must not be red at that spot.
            EXPECT_EQ(img->getColor(cx + side * 41, cy) == kRed, active) << side;
        }
    }
}

TEST(PerspectiveDraw, LineLevelWithItsPointRunsToTheSideOfItsMovePoint) {
    TPerspectiveData p = makeRuler(1, sRect{0, 0, 600, 400});
    linesOnly(p);
    p.viewEyeLevel().visible = false;
    // The lines of this one point are placed by hand, and the second line is hidden, so what is
    // drawn comes from persLine1 alone.
    SVanishingPoint& v = p.viewVanishings()[0];
    v.vanishingPoint.pos = {100, 50};
    v.persLine1.movePoint.pos = {100, 50}; // on the point: to the right
    v.persLine2.movePoint.pos = {60, 80};
    v.persLine2.visible = false;
    v.persLine1.color = 0xFF00FF00u;
    auto img = makeOverlay(200, 100);
    p.drawPers(*img, 0, 1, false, false);
    // The ray must reach the right border at x = 199 and leave the left side at x = 50 clear.
    EXPECT_TRUE(isSet(*img, 199, 50));
    EXPECT_FALSE(isSet(*img, 50, 50));
    // Half a pixel to the left is enough to turn the ray round: it now reaches x = 0 and leaves x
    // = 150 clear. The side is therefore chosen from the exact position, before any rounding.
    v.persLine1.movePoint.pos = {99.5f, 50};
    auto left = makeOverlay(200, 100);
    p.drawPers(*left, 0, 1, false, false);
    EXPECT_TRUE(isSet(*left, 0, 50));
    EXPECT_FALSE(isSet(*left, 150, 50));
}

// ---- hit test and commands ----

namespace {

// Every point of the view copy far out of the way, so that a test places
// only the points it looks at.
void clearTheWay(TPerspectiveData& p) {
    auto away = [](SControlPoint& c) { c.pos = {-9000, -9000}; };
    SPersLineData& e = p.viewEyeLevel();
    for (SControlPoint* c : {&e.movePoint, &e.rotPoint1, &e.rotPoint2}) away(*c);
    for (SVanishingPoint& v : p.viewVanishings()) {
        away(v.vanishingPoint);
        for (SPersLineData* l : {&v.persLine1, &v.persLine2})
            for (SControlPoint* c : {&l->movePoint, &l->rotPoint1, &l->rotPoint2}) away(*c);
    }
    // horizonLevel and groundLevel are not moved here, so a test has to pick its places clear of
    // them.
    SPersGridData& g = p.viewGridPoint();
    for (SControlPoint* c : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint})
        away(*c);
}

// idx is the vanishing point a command applies to, or -1 when it concerns the eye level, the grid
// or nothing. cmd is 0 when no point was hit.
struct Command {
    int32_t idx, cmd;
};

Command commandAt(TPerspectiveData& p, TPoint at, uint8_t shift = 0) {
    // The order matters: the hit test marks a point in the view copy, prepareMovePoint carries the
    // mark over to the committed copy, and getEditCommand then turns the marks into a command.
    p.isInsideControlPoints(at);
    p.prepareMovePoint();
    // 99 is not expected by any of the tests, so an output that getEditCommand left unset would be
    // noticed.
    Command c{99, 99};
    p.getEditCommand(c.idx, c.cmd, shift);
    return c;
}

} // namespace

TEST(PerspectiveHit, NearerPointWinsAndTheEarlierAtEqualDistance) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    clearTheWay(p);
    p.viewGridPoint().floorPoint1.pos = {100, 100};
    p.viewGridPoint().floorPoint2.pos = {104, 100};
    struct Case {
        int32_t x;
        int32_t cmd;
    };
    // The points stand at 100 and 104. 101 and 103 each have a nearer one, and 102 is 2 away from
    // both, so the earlier wins. The reach is 7 to the left and 6 to the right: 93 hits and 92
    // misses, 110 is 6 past the second point and hits, 111 is 7 past it and misses.
    for (const Case c : {Case{101, 11}, {103, 12}, {102, 11}, {93, 11}, {92, 0}, {110, 12}, {111, 0}}) {
        const Command got = commandAt(p, TPoint{c.x, 100});
        EXPECT_EQ(got.cmd, c.cmd) << c.x;
        EXPECT_EQ(got.idx, -1);
    }
    // The marks reach the committed copy, one point only.
    commandAt(p, TPoint{101, 100});
    // A hit at 101 lies within reach of both points, but just the winner may carry the mark, or a
    // later command could pick the wrong corner.
    EXPECT_TRUE(p.gridPoint().floorPoint1.isActive);
    EXPECT_FALSE(p.gridPoint().floorPoint2.isActive);
    EXPECT_FALSE(p.viewGridPoint().floorPoint2.isActive);
}

TEST(PerspectiveHit, RotationHandleSquareIsHalfOpen) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    clearTheWay(p);
    // Only the move point is placed. The rotation handles have to be found 37 pixels to either
    // side of it, at 337 and 263.
    p.viewEyeLevel().movePoint.pos = {300, 300};
    // The handle at (337, 300): 7 to the left hits, 7 to the right misses.
    EXPECT_EQ(commandAt(p, TPoint{330, 300}).cmd, 2);
    // 343 is 6 to the right of the handle, the last column that still hits. 263 is the centre of
    // the other handle and gives command 3 instead of 2.
    EXPECT_EQ(commandAt(p, TPoint{343, 300}).cmd, 2);
    EXPECT_EQ(commandAt(p, TPoint{344, 300}).cmd, 0);
    EXPECT_EQ(commandAt(p, TPoint{263, 300}).cmd, 3);
    EXPECT_EQ(commandAt(p, TPoint{300, 300}).cmd, 1);
    // A double click on either handle levels the eye.
    EXPECT_EQ(commandAt(p, TPoint{337, 300}, persDouble).cmd, 20);
    EXPECT_EQ(commandAt(p, TPoint{263, 300}, persDouble).cmd, 20);
}

TEST(PerspectiveHit, HiddenEyeLevelGivesNoneOfItsCommands) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    clearTheWay(p);
    p.viewEyeLevel().movePoint.pos = {300, 300};
    // While visible, the point does answer. Without this the zeros below could also come from a
    // badly placed point.
    EXPECT_EQ(commandAt(p, TPoint{300, 300}).cmd, 1);
    // Hidden now, with the marks of the last hover still on it.
    p.viewEyeLevel().visible = false;
    // The old mark is set by hand. Hiding must win over it both in the command and in what
    // prepareMovePoint passes to the committed copy, with and without a double click.
    p.viewEyeLevel().movePoint.isActive = true;
    for (TPoint at : {TPoint{300, 300}, TPoint{337, 300}, TPoint{263, 300}})
        for (uint8_t shift : {uint8_t(0), uint8_t(persDouble)}) {
            EXPECT_FALSE(p.isInsideControlPoints(at));
            p.prepareMovePoint();
            int32_t idx = 0, cmd = 0;
            p.getEditCommand(idx, cmd, shift);
            EXPECT_EQ(cmd, 0);
            EXPECT_FALSE(p.eyeLevel().movePoint.isActive);
        }
}

TEST(PerspectiveHit, FloorCornersWithCtrlKeepTheVanishingPoints) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    clearTheWay(p);
    SPersGridData& g = p.viewGridPoint();
    // The order of the corners fixes their commands: corner k gives 11 + k, or 22 + k with Ctrl.
    const SControlPoint* corners[] = {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4};
    g.floorPoint1.pos = {100, 100};
    g.floorPoint2.pos = {200, 100};
    g.floorPoint3.pos = {100, 200};
    g.floorPoint4.pos = {200, 200};
    struct Case {
        uint8_t shift;
        int32_t base;
    };
    for (int k = 0; k < 4; ++k)
        for (const Case c : {Case{0, 11},
                             {persCtrl, 22},
                             {persCtrl | persShift, 11},
                             {persCtrl | persAlt, 11},
                             {persShift, 11},
                             {persCtrl | persDouble, 22}}) {
            const sFPos at = corners[k]->pos;
            EXPECT_EQ(commandAt(p, TPoint{int32_t(at.x), int32_t(at.y)}, c.shift).cmd, c.base + k)
                << k << " shift " << int(c.shift);
        }
}

TEST(PerspectiveHit, EveryPointGivesItsCommandAndIndex) {
    TPerspectiveData p = makeRuler(3, sRect{0, 0, 600, 400});
    clearTheWay(p);
    // Move points far apart; their rotation handles follow at 37.
    p.viewEyeLevel().movePoint.pos = {1000, 1000};
    // The vanishing points get rows of their own at y = 2000, 2400 and 2800, with 200 pixels
    // between the points of a row. That leaves room for the handles at 37 on either side, so no
    // two points compete for a hit.
    int32_t k = 0;
    for (SVanishingPoint& v : p.viewVanishings()) {
        const float y = 2000 + 400 * float(k++);
        v.vanishingPoint.pos = {1000, y};
        v.persLine1.movePoint.pos = {1200, y};
        v.persLine2.movePoint.pos = {1400, y};
    }
    SPersGridData& g = p.viewGridPoint();
    g.heightPoint1.pos = {3000, 100};
    g.heightPoint2.pos = {3100, 100};
    g.widthPoint.pos = {3200, 100};
    g.floorPoint1.pos = {3300, 100};
    // The rotation handles and the two level handles are not placed above. This call works them
    // out from the points that were, and has to come before their positions are read below.
    p.calcRelativeControlPoint();
    struct Case {
        // A pointer into the view copy of p, so the position is read when the case runs and p has
        // to stay in place until then.
        const SControlPoint* at;
        int32_t idx, cmd;
    };
    std::vector<Case> cases = {{&p.viewEyeLevel().movePoint, -1, 1},
                               {&p.viewEyeLevel().rotPoint1, -1, 2},
                               {&p.viewEyeLevel().rotPoint2, -1, 3},
                               {&g.heightPoint1, -1, 15},
                               {&g.heightPoint2, -1, 16},
                               {&g.widthPoint, -1, 17},
                               {&g.horizonLevel, -1, 18},
                               {&g.groundLevel, -1, 19}};
    for (int32_t i = 0; i < 3; ++i) {
        SVanishingPoint& v = p.viewVanishings()[i];
        const SControlPoint* pts[] = {&v.vanishingPoint,      &v.persLine1.movePoint, &v.persLine1.rotPoint1,
                                      &v.persLine1.rotPoint2, &v.persLine2.movePoint, &v.persLine2.rotPoint1,
                                      &v.persLine2.rotPoint2};
        for (int32_t j = 0; j < 7; ++j) cases.push_back({pts[j], i, 4 + j});
    }
    for (const Case& c : cases) {
        const sFPos at = c.at->pos;
        // floor moves a fractional position to the left or up for negative values too, by less
        // than one pixel, which stays well inside the reach of the hit test.
        const Command got = commandAt(p, TPoint{int32_t(std::floor(at.x)), int32_t(std::floor(at.y))});
        EXPECT_EQ(got.cmd, c.cmd) << at.x << "," << at.y;
        EXPECT_EQ(got.idx, c.idx) << at.x << "," << at.y;
    }
}

// ---- whole-ruler setters ----

TEST(PerspectiveColours, LineOpacityDimsTheTemporaryCopyOnly) {
    TPerspectiveData p = makeRuler(3, sRect{0, 0, 600, 400});
    p.setEyeLevelColor(0xF0102030u);
    p.vanishingPoints()[1].persLine2.color = 0x11223344u; // line 1's colour wins
    p.setFloorColor(0xE0405060u);
    p.setWall2Color(0xD0708090u);
    const SPersOptions before = p.tmpOptions();
    // 0x100 has a low byte of 0, so the temporary colours end up with alpha 0 and keep their RGB
    // part.
    p.setLineOpacityAll(0x100); // the low byte counts
    EXPECT_EQ(p.tmpEyeLevel().color, 0x00102030u);
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t want = p.vanishingPoints()[i].persLine1.color & 0x00FFFFFFu;
        EXPECT_EQ(p.tmpVanishings()[i].persLine1.color, want);
        EXPECT_EQ(p.tmpVanishings()[i].persLine2.color, want);
    }
    EXPECT_EQ(p.tmpGridPoint().floorColor, 0x00405060u);
    EXPECT_EQ(p.tmpGridPoint().wall2Color, 0x00708090u);
    EXPECT_EQ(p.eyeLevel().color, 0xF0102030u);
    EXPECT_EQ(p.gridPoint().floorColor, 0xE0405060u);
    EXPECT_EQ(p.vanishingPoints()[1].persLine2.color, 0x11223344u);
    EXPECT_NE(before.color[0], p.tmpOptions().color[0]);
}

TEST(PerspectiveColours, SettersReachAllThreeCopiesAndRefuseAMissingPoint) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    EXPECT_TRUE(p.setVanishingsColor(1, 0x12345678u));
    // The const reference picks the const accessors. The view copy has to be cast to the same
    // pointer type, because the elements of an initializer list must agree.
    const TPerspectiveData& cp = p;
    for (const TArrayVanishingPoint* v : {&cp.vanishingPoints(), &cp.tmpVanishings(),
                                          static_cast<const TArrayVanishingPoint*>(&p.viewVanishings())}) {
        EXPECT_EQ((*v)[1].persLine1.color, 0x12345678u);
        EXPECT_EQ((*v)[1].persLine2.color, 0x12345678u);
    }
    // A two-point ruler has the indexes 0 and 1, so 2 is one past the end. Both bad indexes are
    // answered with false.
    EXPECT_FALSE(p.setVanishingsColor(2, 0));
    EXPECT_FALSE(p.setVanishingsColor(-1, 0));
    p.setWall1Visible(false);
    p.setFloorVisible(false);
    for (const SPersGridData* g :
         {&cp.gridPoint(), &cp.tmpGridPoint(), static_cast<const SPersGridData*>(&p.viewGridPoint())}) {
        EXPECT_FALSE(g->wall1Visible);
        EXPECT_FALSE(g->floorVisible);
        // The second wall was not touched, so it must still be visible in each copy.
        EXPECT_TRUE(g->wall2Visible);
    }
}

// ---- floor and wall grid ----

namespace {

// The colour is the one thing that tells a floor segment from a wall segment, so floor and walls
// need different colours in these tests.
struct Segment {
    sFPos p, q;
    uint32_t colour;
};

void collect(void* ctx, const sFPos& p, const sFPos& q, uint32_t colour) {
    // ctx must be the address of a vector of Segment, as segmentsOf passes it. Segments are
    // appended in the order in which gridLines reports them.
    static_cast<std::vector<Segment>*>(ctx)->push_back({p, q, colour});
}

std::vector<Segment> segmentsOf(const TPerspectiveData& p, int32_t i, SPersGridPass* pass = nullptr) {
    std::vector<Segment> out;
    const SPersGridPass got = p.gridLines(i, collect, &out);
    if (pass) *pass = got;
    return out;
}

std::vector<Segment> coloured(const std::vector<Segment>& all, uint32_t colour) {
    std::vector<Segment> out;
    for (const Segment& s : all)
        if (s.colour == colour) out.push_back(s);
    return out;
}

// The floor's rows of a one-point ruler with a level eye: the floor
// segments that run level, in drawing order (near edge, first far edge,
// the rows, the far side).
std::vector<Segment> levelRows(const std::vector<Segment>& floor) {
    std::vector<Segment> out;
    // Level means that the ends differ by at most 1 in y, which allows for rounding. More than 2
    // in x keeps out very short segments that would look level in any direction.
    for (const Segment& s : floor)
        if (std::fabs(s.p.y - s.q.y) <= 1 && std::fabs(s.p.x - s.q.x) > 2) out.push_back(s);
    return out;
}

double gap(const Segment& a, const Segment& b) {
    // Measures between the first ends alone, so it is meaningful for rows that start on the same
    // side of the floor.
    return std::hypot(double(a.p.x) - b.p.x, double(a.p.y) - b.p.y);
}

} // namespace

TEST(PerspectiveGrid, HiddenFloorStillYieldsTheWalls) {
    for (int type : {1, 2, 3}) {
        TPerspectiveData p = makeRuler(type, sRect{0, 0, 600, 400});
        // gridLines takes no view arguments, so rotation, scale and mirroring have to be set
        // before it is called. drawPers receives them as parameters instead.
        p.setCanvasView(0, 1, false);
        SPersGridPass shown, hidden;
        const auto all = segmentsOf(p, 0, &shown);
        const uint32_t floor = p.viewGridPoint().floorColor, wall = p.viewGridPoint().wall1Color;
        EXPECT_FALSE(coloured(all, floor).empty()) << type;
        EXPECT_FALSE(coloured(all, wall).empty()) << type;
        p.setFloorVisible(false);
        const auto noFloor = segmentsOf(p, 0, &hidden);
        EXPECT_TRUE(coloured(noFloor, floor).empty()) << type;
        // What remains is as many segments as the wall had before, so hiding the floor removes
        // nothing else. The row count and the step must match too: the floor is still worked out,
        // because the wall relies on it.
        EXPECT_EQ(noFloor.size(), coloured(all, wall).size()) << type;
        EXPECT_TRUE(hidden.built);
        EXPECT_EQ(hidden.rowCount, shown.rowCount);
        EXPECT_EQ(hidden.step, shown.step);
    }
}

TEST(PerspectiveGrid, WallTwoOnlyFromTheSecondPointOfTwoAndThreePointRulers) {
    TPerspectiveData one = makeRuler(1, sRect{0, 0, 600, 400});
    // The second wall is switched on and given a colour found nowhere else, so its absence is due
    // to the ruler's type and not to a hidden wall.
    one.setWall2Visible(true);
    one.setWall2Color(0xFF0A0B0Cu);
    SPersGridPass pass;
    EXPECT_TRUE(segmentsOf(one, 1, &pass).empty());
    EXPECT_FALSE(pass.built);
    auto img = makeOverlay(600, 400);
    one.drawPers(*img, 0, 1, false, true);
    EXPECT_FALSE(anyOf(*img, {0xFF0A0B0Cu}));

    for (int type : {2, 3}) {
        TPerspectiveData p = makeRuler(type, sRect{0, 0, 600, 400});
        p.setCanvasView(0, 1, false);
        const SPersGridData& g = p.viewGridPoint();
        const auto first = segmentsOf(p, 0), second = segmentsOf(p, 1);
        EXPECT_TRUE(coloured(first, g.wall2Color).empty());
        EXPECT_FALSE(coloured(first, g.wall1Color).empty());
        EXPECT_TRUE(coloured(second, g.wall1Color).empty());
        EXPECT_FALSE(coloured(second, g.wall2Color).empty());
        // The third vanishing point yields no grid at all, not even in a three-point ruler, and
        // asking for index 2 of a two-point ruler is answered with nothing as well.
        EXPECT_TRUE(segmentsOf(p, 2).empty());
    }
}

TEST(PerspectiveGrid, RowsStopWhereTheyCrowdByTheZoom) {
    struct Case {
        float scale;
        double crowd;
    };
    int32_t rowsAtOne = 0;
    for (const Case c : {Case{1, 2.25}, {4, 6}}) {
        TPerspectiveData p = makeRuler(1, sRect{0, 0, 600, 400});
        // The far side almost at the vanishing point: only crowding stops.
        SPersGridData& g = p.viewGridPoint();
        const sFPos v = p.viewVanishings()[0].vanishingPoint.pos;
        // Moves a point to 1/200 of its distance from the vanishing point: a corner 200 pixels
        // away ends up 1 pixel away.
        auto nearV = [&](const sFPos& f) { return sFPos{v.x + (f.x - v.x) / 200, v.y + (f.y - v.y) / 200}; };
        g.floorPoint3.pos = nearV(g.floorPoint1.pos);
        g.floorPoint4.pos = nearV(g.floorPoint2.pos);
        p.setCanvasView(0, c.scale, false);
        SPersGridPass pass;
        auto rows = levelRows(coloured(segmentsOf(p, 0, &pass), g.floorColor));
        ASSERT_GE(rows.size(), 5u);
        rows.pop_back(); // the far side
        // Neighbouring rows must stay further apart than the limit, with 1.5 pixels allowed for
        // ends cut to whole pixels. That is 0.75 at scale 1 and 4.5 at scale 4.
        for (size_t k = 1; k < rows.size(); ++k)
            EXPECT_GT(gap(rows[k - 1], rows[k]), c.crowd - 1.5) << c.scale << " row " << k;
        // The last gap must already be near the limit, at most 4.875 at scale 1 and 10.5 at scale
        // 4. A larger one would mean that the rows ended too soon.
        EXPECT_LE(gap(rows[rows.size() - 2], rows.back()), 1.5 * c.crowd + 1.5) << c.scale;
        EXPECT_LE(pass.rowCount, 1024);
        // The count at scale 1 is kept for the comparison in the next round, so that case has to
        // stay first in the list.
        if (c.scale == 1)
            rowsAtOne = pass.rowCount;
        else
            EXPECT_LT(pass.rowCount, rowsAtOne);
    }
}

TEST(PerspectiveGrid, RowsStopAtTheFarSideWhileStillApart) {
    TPerspectiveData p = makeRuler(1, sRect{0, 0, 600, 400});
    p.setCanvasView(0, 1, false);
    const SPersGridData& g = p.viewGridPoint();
    auto rows = levelRows(coloured(segmentsOf(p, 0), g.floorColor));
    ASSERT_GE(rows.size(), 4u);
    // The last segment lies on the far side itself. Segment ends are whole pixels, hence the
    // trunc.
    EXPECT_EQ(rows.back().p.y, std::trunc(g.floorPoint3.pos.y));
    for (size_t k = 0; k + 1 < rows.size(); ++k) EXPECT_GT(rows[k].p.y, g.floorPoint3.pos.y) << k;
    // The last two rows before the far side are still more than 4 pixels apart, above the 2.25 at
    // which crowding stops them at this scale. So it was the far side that ended the rows.
    EXPECT_GT(gap(rows[rows.size() - 3], rows[rows.size() - 2]), 4.0);
}

TEST(PerspectiveGrid, OnePointTileWidthFromTheViewingDistance) {
    // The tile width against the distance point computed the plain way.
    TPerspectiveData p = makeRuler(1, sRect{0, 0, 600, 400});
    p.setCanvasView(0, 1, false);
    SPersGridPass pass;
    segmentsOf(p, 0, &pass);
    const SPersGridData& g = p.viewGridPoint();
    const double e = p.viewEyeLevel().movePoint.pos.y, f = g.floorPoint1.pos.y, w = g.widthPoint.pos.y;
    // By similar triangles the viewing distance shrinks with the height of the width point above
    // or below the floor line. With a distance of 600, e = 100, f = 300 and w = 310 the tile would
    // be 600 * 10 / 210, about 28.6 wide.
    const double want = std::fabs(p.tmpGridPoint().screenDistance * (w - f) / (w - e));
    ASSERT_TRUE(pass.built);
    EXPECT_NEAR(pass.step, want, 1e-3 * want);
    // 10 is the fallback used further down, so a step of exactly 10 here would mean that nothing
    // had been computed.
    EXPECT_NE(pass.step, 10.0f);

    // An eye level at the floor's height has no distance point: the default.
    TPerspectiveData level(false);
    level.initOnePointParam(sRect{0, 0, 600, 400});
    // The change is made on the committed copy, so the prepare and complete pair has to follow
    // before gridLines can see it.
    level.eyeLevel().movePoint.pos.y = level.gridPoint().floorPoint1.pos.y;
    level.prepareMovePoint();
    level.completeMovePoint();
    level.setCanvasView(0, 1, false);
    SPersGridPass flat;
    segmentsOf(level, 0, &flat);
    EXPECT_EQ(flat.step, 10.0f);
}

TEST(PerspectiveGrid, FailedFirstRowDrawsNothingForThatPoint) {
    TPerspectiveData p = makeRuler(2, sRect{0, 0, 600, 400});
    p.setCanvasView(0, 1, false);
    // The width point on the other vanishing point: point 0's row line is a
    // single point.
    p.viewGridPoint().widthPoint.pos = p.viewVanishings()[1].vanishingPoint.pos;
    SPersGridPass first, second;
    EXPECT_TRUE(segmentsOf(p, 0, &first).empty());
    EXPECT_FALSE(first.built);
    // The vanishing points are handled independently: a failure at the first must not keep the
    // second from drawing its part.
    EXPECT_FALSE(segmentsOf(p, 1, &second).empty());
    EXPECT_TRUE(second.built);
}

TEST(PerspectiveGrid, NearZeroTileWidthEnds) {
    // A stored viewing distance near zero makes the tile width vanish; the
    // cross lines and the wall rows must still come to an end.
    TPerspectiveData p(false);
    p.initOnePointParam(sRect{0, 0, 600, 400});
    // Set before the prepare and complete pair, which carries the value on to the copies the grid
    // is computed from.
    p.gridPoint().screenDistance = 1e-30f;
    p.prepareMovePoint();
    p.completeMovePoint();
    p.setCanvasView(0, 1, false);
    SPersGridPass pass;
    const auto all = segmentsOf(p, 0, &pass);
    EXPECT_TRUE(pass.built);
    EXPECT_LT(pass.step, 1e-6f);
    // The number of segments must stay bounded although the step is almost 0; dividing the floor
    // by such a step would otherwise ask for an enormous number of lines.
    EXPECT_LT(all.size(), 5000u);
    auto img = makeOverlay(600, 400);
    // No pixels are checked here. The test is that the full drawing path also returns.
    p.drawPers(*img, 0, 1, false, false);
}
