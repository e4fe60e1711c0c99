// Strokes and dragged boxes pulled onto a perspective ruler: which line a
// stroke follows, where its positions land, and which quadrilateral a box
// becomes. Positions are checked against plain double-precision geometry.
// Also the parallel, radial and ellipse rulers' snapped positions, which
// keep the trigonometry of their line between positions, against the plain
// computation.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "tools/mode.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

double rad(double deg) {
    return deg * kPiD / 180;
}

sFPos towardsDeg(const sFPos& p, double deg, double len = 50) {
    return {float(p.x + len * std::cos(rad(deg))), float(p.y + len * std::sin(rad(deg)))};
}

// The crossing of lines AB and CD, in doubles.
sFPos meet(sFPos A, sFPos B, sFPos C, sFPos D) {
    const double den = double(A.x - B.x) * (C.y - D.y) - double(A.y - B.y) * (C.x - D.x);
    const double t = (double(A.x - C.x) * (C.y - D.y) - double(A.y - C.y) * (C.x - D.x)) / den;
    return {float(A.x + t * (B.x - A.x)), float(A.y + t * (B.y - A.y))};
}

// The foot of the perpendicular from p onto the line through s along u.
sFPos foot(sFPos s, double ux, double uy, sFPos p) {
    const double l = std::hypot(ux, uy);
    ux /= l;
    uy /= l;
    const double t = (p.x - s.x) * ux + (p.y - s.y) * uy;
    return {float(s.x + t * ux), float(s.y + t * uy)};
}

void expectNearPos(const sFPos& got, const sFPos& want, float tol = 2e-3f) {
    EXPECT_NEAR(got.x, want.x, tol) << "y " << got.y << " want " << want.y;
    EXPECT_NEAR(got.y, want.y, tol) << "x " << got.x << " want " << want.x;
}

// What a stroke follows after setSnapPaint: "H", "V", "VP0".."VP2" or ""
// for nothing; more than one choice fails the test.
std::string choice(const TPerspectiveData& p) {
    std::string c;
    int set = 0;
    if (p.isSnapEyeHorizon()) c = "H", ++set;
    if (p.isSnapEyeVetical()) c = "V", ++set;
    for (size_t i = 0; i < p.vanishingPoints().size(); ++i)
        if (p.vanishingPoints()[i].isSnap) c = "VP" + std::to_string(i), ++set;
    EXPECT_LE(set, 1);
    return c;
}

TPerspectiveData ruler(int type) {
    TPerspectiveData p(false);
    const sRect r{0, 0, 1000, 500};
    if (type == 1) p.initOnePointParam(r);
    if (type == 2) p.initTwoPointParam(r);
    if (type == 3) p.initThreePointParam(r);
    return p;
}

// A level one-point ruler whose vanishing point lies 300 right of and 200
// above (500, 500).
TPerspectiveData onePointAt500() {
    TPerspectiveData p = ruler(1);
    p.eyeLevel().angle = 0;
    p.vanishingPoints()[0].vanishingPoint.pos = {800, 300};
    return p;
}

} // namespace

// ---- strokes ----

TEST(PerspectiveSnap, FirstMovementChoosesTheNearestLine) {
    const sFPos start{500, 500};
    struct Case {
        double deg; // y down: negative is up
        const char* want;
    } cases[] = {
        {180, "H"},      // left
        {180 + 15, "H"}, // up and left at 15 degrees
        {60, "V"},       // down and right at 60 degrees
        {-30, "VP0"},    // up and right at 30 degrees: towards the point
        {146, "VP0"},    // away from the point
        {-90, "V"},      // straight up (vectorAngle's 3 pi / 2)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deg);
        TPerspectiveData p = onePointAt500();
        p.setSnapPaint(start, towardsDeg(start, c.deg));
        EXPECT_EQ(choice(p), c.want);
    }
}

// One ruler through every case, so that what it keeps of one line must not
// leak into the next: each result also equals a fresh ruler's, bit for bit.
TEST(PerspectiveSnap, PositionsDropOntoTheChosenLine) {
    const sFPos far{620, 260};
    struct Case {
        double deg, eye;
        sFPos start, vp;
        double ux, uy; // the line's direction
    } cases[] = {
        {180, 0, {500, 500}, {800, 300}, 1, 0},
        {60, 0, {500, 500}, {800, 300}, 0, 1},
        {-30, 0, {500, 500}, {800, 300}, 300, -200},
        {-30, 0, {500, 500}, {800, 250}, 300, -250}, // the point moved
        {-30, 0, {450, 500}, {800, 250}, 350, -250}, // the start moved
        {0, 0.3, {500, 500}, {800, 300}, std::cos(0.3), std::sin(0.3)},
        {90 + 17, 0.3, {500, 500}, {800, 300}, -std::sin(0.3), std::cos(0.3)},
        {90 + 17, 0.2, {500, 500}, {800, 300}, -std::sin(0.2), std::cos(0.2)},
    };
    TPerspectiveData p = onePointAt500();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deg);
        p.eyeLevel().angle = float(c.eye);
        p.vanishingPoints()[0].vanishingPoint.pos = c.vp;
        p.setSnapPaint(c.start, towardsDeg(c.start, c.deg));
        sFPos pos = far;
        p.snapPaint(c.start, pos);
        expectNearPos(pos, foot(c.start, c.ux, c.uy, far));

        TPerspectiveData fresh = onePointAt500();
        fresh.eyeLevel().angle = float(c.eye);
        fresh.vanishingPoints()[0].vanishingPoint.pos = c.vp;
        fresh.setSnapPaint(c.start, towardsDeg(c.start, c.deg));
        sFPos again = far;
        fresh.snapPaint(c.start, again);
        EXPECT_EQ(pos, again);
    }
}

TEST(PerspectiveSnap, StartDistanceIsTenUnits) {
    TPerspectiveData p = onePointAt500();
    const sFPos s{100, 100};
    EXPECT_FALSE(p.canSnapStart(s, {109.9f, 100}));
    EXPECT_FALSE(p.canSnapStart(s, {100, 90.1f}));
    EXPECT_TRUE(p.canSnapStart(s, {110, 100}));
    EXPECT_TRUE(p.canSnapStart(s, {106, 108})); // 6-8-10
    EXPECT_TRUE(p.canSnapStart(s, {100, 90}));
}

// A freehand stroke chooses once and keeps the line when the pen turns; a
// straight figure chooses again at every move.
TEST(PerspectiveSnap, ChoiceIsKeptUntilChosenAgain) {
    TPerspectiveData p = onePointAt500();
    const sFPos start{500, 500};
    p.setSnapPaint(start, towardsDeg(start, 180));
    sFPos turned = towardsDeg(start, 80, 200); // the pen now heads down
    p.snapPaint(start, turned);
    EXPECT_FLOAT_EQ(turned.y, 500);
    EXPECT_EQ(choice(p), "H");

    const sFPos dragged = towardsDeg(start, 80, 200);
    p.setSnapPaint(start, dragged);
    EXPECT_EQ(choice(p), "V");
    sFPos pos = dragged;
    p.snapPaint(start, pos);
    EXPECT_NEAR(pos.x, 500, 1e-3);
}

TEST(PerspectiveSnap, SnapModeKeepsOnePlane) {
    TPerspectiveData p = ruler(1);
    struct Case {
        bool f, w1, w2;
        TPersSnapStateSet want;
    } cases[] = {
        {true, true, true, 1u << pssFloor},
        {false, true, true, 1u << pssWall1},
        {false, false, true, 1u << pssWall2},
        {true, false, true, 1u << pssFloor},
        {false, false, false, 0},
    };
    for (const Case& c : cases) {
        p.setSnapMode(true, false, false); // something to clear first
        p.setSnapMode(c.f, c.w1, c.w2);
        EXPECT_EQ(p.snapState(), c.want) << c.f << c.w1 << c.w2;
    }
}

// Every direction of a full turn, from a start where every candidate line
// points its own way: the lines a stroke can follow by type and plane.
TEST(PerspectiveSnap, CandidateLinesByTypeAndPlane) {
    using S = std::set<std::string>;
    struct Case {
        int type;
        bool f, w1, w2;
        S want;
    } cases[] = {
        {1, false, false, false, {"H", "V", "VP0"}},     {1, true, false, false, {"H", "VP0"}},
        {1, false, true, false, {"V", "VP0"}},           {1, false, false, true, {"H", "V"}},
        {2, false, false, false, {"V", "VP0", "VP1"}},   {2, true, false, false, {"VP0", "VP1"}},
        {2, false, true, false, {"V", "VP0"}},           {2, false, false, true, {"V", "VP1"}},
        {3, false, false, false, {"VP0", "VP1", "VP2"}}, {3, true, false, false, {"VP0", "VP1"}},
        {3, false, true, false, {"VP0", "VP2"}},         {3, false, false, true, {"VP1", "VP2"}},
    };
    const sFPos start{300, 400};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << c.f << c.w1 << c.w2);
        TPerspectiveData p = ruler(c.type);
        p.setSnapMode(c.f, c.w1, c.w2);
        S got;
        for (int d = 0; d < 720; ++d) {
            p.setSnapPaint(start, towardsDeg(start, d * 0.5));
            got.insert(choice(p));
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST(PerspectiveSnap, OnlyStraightEdgedToolsSnap) {
    const TPerspectiveData p = ruler(2);
    for (TToolDetail t :
         {tdPencil5, tdEraser3, tdDodge3, tdFillRectangle, tdFillPolygon, tdSelectRectangle, tdSelectPolygon})
        EXPECT_TRUE(p.canSnap(t, TToolSubKind(0))) << int(t);
    for (TToolDetail t : {tdFillEllipse, tdFillLasso, tdSelectEllipse, tdSelectLasso, tdSeedFill, tdGradient,
                          tdMagicWand, tdRuler, tdFillText})
        EXPECT_FALSE(p.canSnap(t, TToolSubKind(0))) << int(t);
}

TEST(PerspectiveSnap, StartOnVanishingPointLeavesPositions) {
    TPerspectiveData p = ruler(2);
    const sFPos start = p.vanishingPoints()[0].vanishingPoint.pos;
    p.setSnapPaint(start, towardsDeg(start, 6));
    ASSERT_EQ(choice(p), "VP0");
    for (sFPos pos : {sFPos{400, 300}, start, sFPos{-50, 900}}) {
        const sFPos before = pos;
        p.snapPaint(start, pos);
        EXPECT_EQ(pos, before);
    }
}

TEST(PerspectiveSnap, NothingChosenLeavesPositions) {
    TPerspectiveData p = ruler(3);
    for (SVanishingPoint& v : p.vanishingPoints()) v.isSnap = false;
    sFPos pos{123.5f, 77};
    p.snapPaint({10, 10}, pos);
    EXPECT_EQ(pos, (sFPos{123.5f, 77}));
}

// The ellipse ruler meets the same start case: a stroke whose first move
// lands on its centre.
TEST(CircleRulerSnap, StrokeFromTheCentreWritesNoNaN) {
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    const sFPos centre = c.rulerData().ctrlCenter.pos;
    c.makeSnapPoints(centre);
    EXPECT_TRUE(std::isfinite(c.snapRadius().x) && std::isfinite(c.snapRadius().y));
    for (int i = 0; i < kCirclePoints; ++i)
        ASSERT_TRUE(std::isfinite(c.snapPoints()[size_t(i)].x) && std::isfinite(c.snapPoints()[size_t(i)].y))
            << i;
    EXPECT_EQ(c.getSnapPos(centre), centre);
}

// The snap table's points and a snapped position are the ruler's outline
// formula worked out point by point (cos and sin of the parameter angle,
// then the turn about the centre), bit for bit, also after the ruler turns.
TEST(CircleRulerSnap, SnapPointsAreTheOutlineFormula) {
    constexpr long double kPi = 3.141592653589793238462643383279502884L;
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    c.setRadius({300, 120}, false);
    const sFPos centre = c.rulerData().ctrlCenter.pos;
    const sFPos cursors[] = {{520, 233}, {100, 410}, {401, 299}};
    for (const float angle : {0.0f, 0.3f, 1.5707964f, -2.0f, -0.0f}) {
        c.setAngle(angle, false);
        c.makeSnapPoints({520, 233});
        const sFSize r = c.snapRadius();
        const auto outline = [&](long double t) {
            sFPos p{float(centre.x + r.x * cosl(t)), float(centre.y + r.y * sinl(t))};
            rotatePoint(p, centre, angle);
            return p;
        };
        for (int i = 0; i < kCirclePoints; ++i) {
            float t = float(i * 0.3515625L * kPi / 180);
            normalizeAngle(t);
            ASSERT_EQ(c.snapPoints()[size_t(i)], outline(t)) << angle << " " << i;
        }
        for (const sFPos& q0 : cursors) {
            sFPos q = q0;
            if (angle != 0) rotatePoint(q, centre, -angle);
            const float t = vectorAngle(centre, {centre.x + (q.x - centre.x) / 1.0f,
                                                 centre.y + (q.y - centre.y) / (120.0f / 300.0f)});
            EXPECT_EQ(c.getSnapAngle(q0), t) << angle;
            EXPECT_EQ(c.getSnapPos(q0), outline(t)) << angle;
        }
    }
    // A reshaped ruler answers for its new shape at the same cursor.
    const sFPos q{520, 233};
    const float before = c.getSnapAngle(q);
    c.setRadius({120, 300}, false);
    TCircleRulerData fresh(sRect{0, 0, 800, 600}, false);
    fresh.setRadius({120, 300}, false);
    fresh.setAngle(c.rulerData().angle, false);
    EXPECT_NE(c.getSnapAngle(q), before);
    EXPECT_EQ(c.getSnapAngle(q), fresh.getSnapAngle(q));
}

// One ruler through a sequence of starts, turns and moves: each position
// lands where the plain drop onto the line puts it, bit for bit.
TEST(ParallelRadiantSnap, KeptDirectionsGiveThePlainResult) {
    struct Step {
        float angle; // parallel direction; the radial ruler's centre moves with it
        sFPos start, pos;
    } steps[] = {
        {0.4f, {100, 100}, {300, 220}},  {0.4f, {100, 100}, {-50, 7}},    {0.4f, {101, 100}, {-50, 7}},
        {1.1f, {101, 100}, {-50, 7}},    {-0.0f, {0, 0}, {13, -9}},       {0.0f, {0, 0}, {13, -9}},
        {-2.9f, {640, 480}, {100, 900}}, {-2.9f, {640, 480}, {101, 900}},
    };
    TParallelData par(false);
    par.setSnapWay(proWay1, false);
    TRadiantData rad(sRect{0, 0, 1000, 800}, false);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.angle << " " << s.start.x << " " << s.pos.x);
        par.setAngle(s.angle, false);
        par.setSnapType(s.start, s.pos);
        sFPos got = s.pos, want = s.pos;
        par.snapPaint(s.start, got);
        const long double d = s.angle;
        dropOntoLine(s.start, sFPos{float(s.start.x + cosl(d)), float(s.start.y + sinl(d))}, d, want);
        EXPECT_EQ(got, want);

        const sFPos centre{500 + 100 * s.angle, 400};
        rad.setRulerPos(centre);
        got = want = s.pos;
        rad.snapPaint(s.start, got);
        dropOntoLine(centre, s.start, vectorAngle(centre, s.start), want);
        EXPECT_EQ(got, want);
    }
}

// ---- boxes ----

namespace {

struct Box {
    sFPos c[4];
};

Box snapped(TPerspectiveData& p, sFPos s, sFPos e) {
    Box b;
    p.setSnapBox(s, e);
    p.snapBox(s, e, b.c[0], b.c[1], b.c[2], b.c[3]);
    return b;
}

void expectRectangle(const Box& b, sFPos s, sFPos e) {
    EXPECT_EQ(b.c[0], s);
    EXPECT_EQ(b.c[1], (sFPos{e.x, s.y}));
    EXPECT_EQ(b.c[2], e);
    EXPECT_EQ(b.c[3], (sFPos{s.x, e.y}));
}

} // namespace

TEST(PerspectiveBoxSnap, SideTest) {
    TPerspectiveData p = ruler(1);
    p.eyeLevel().angle = 0;
    struct Case {
        float sa, ea;
        bool h, v;
    } cases[] = {
        {0.5f, 1.0f, true, true},        {0.5f, 2.0f, true, false},     {0.5f, -0.5f, false, true},
        {2.0f, 3.0f, true, true},        {2.0f, -2.0f, false, true},    {2.0f, 1.0f, true, false},
        {-0.5f, -1.0f, true, true},      {-0.5f, 1.0f, false, true},    {-2.0f, -3.0f, true, true},
        {-2.0f, 2.5f, false, true},      {-2.0f, -1.0f, true, false},   {0.0f, 0.5f, false, false},
        {-1.5707f, -0.5f, false, false}, {3.1415f, 3.0f, false, false},
    };
    for (const Case& c : cases) {
        bool h = !c.h, v = !c.v;
        EXPECT_EQ(p.checkCanSnapBox(c.sa, c.ea, h, v), c.h || c.v) << c.sa << " " << c.ea;
        EXPECT_EQ(h, c.h) << c.sa << " " << c.ea;
        EXPECT_EQ(v, c.v) << c.sa << " " << c.ea;
    }
    // The same pair seen against a tilted eye level.
    p.eyeLevel().angle = 1.0f;
    bool h, v;
    EXPECT_TRUE(p.checkCanSnapBox(1.5f, 2.0f, h, v));
    EXPECT_TRUE(h && v);
}

TEST(PerspectiveBoxSnap, OnePointFloorTrapezoid) {
    TPerspectiveData p = ruler(1);
    const sFPos vp{500, 100};
    p.vanishingPoints()[0].vanishingPoint.pos = vp;
    const sFPos s{300, 400}, e{450, 600};
    const Box b = snapped(p, s, e);
    EXPECT_TRUE(p.snapBoxHoriozon());
    EXPECT_EQ(b.c[0], s);
    EXPECT_EQ(b.c[2], e);
    expectNearPos(b.c[1], meet(vp, s, e, {e.x + 10, e.y})); // (166.67, 600)
    expectNearPos(b.c[3], meet(vp, e, s, {s.x + 10, s.y})); // (470, 400)
    EXPECT_NEAR(b.c[1].x, 500 - 200 * 5.0 / 3, 2e-3);
    EXPECT_NEAR(b.c[3].x, 470, 2e-3);
}

TEST(PerspectiveBoxSnap, OnePointSideWall) {
    TPerspectiveData p = ruler(1);
    const sFPos vp{500, 100};
    p.vanishingPoints()[0].vanishingPoint.pos = vp;
    p.setSnapMode(false, true, false);
    const sFPos s{300, 400}, e{450, 600};
    const Box b = snapped(p, s, e);
    EXPECT_FALSE(p.snapBoxHoriozon());
    EXPECT_TRUE(p.snapBoxVertical());
    expectNearPos(b.c[1], meet(vp, s, e, {e.x, e.y + 10}));
    expectNearPos(b.c[3], meet(vp, e, s, {s.x, s.y + 10}));
}

TEST(PerspectiveBoxSnap, OnePointWall2IsTheTurnedRectangle) {
    TPerspectiveData p = ruler(1);
    p.setSnapMode(false, false, true);
    const sFPos s{300, 400}, e{450, 600};
    expectRectangle(snapped(p, s, e), s, e);

    const double E = 0.4;
    p.eyeLevel().angle = float(E);
    const Box b = snapped(p, s, e);
    expectNearPos(b.c[1], foot(s, std::cos(E), std::sin(E), e));
    expectNearPos(b.c[3], foot(s, -std::sin(E), std::cos(E), e));
}

TEST(PerspectiveBoxSnap, OnePointOppositeSidesStaysRectangle) {
    TPerspectiveData p = ruler(1);
    p.vanishingPoints()[0].vanishingPoint.pos = {500, 100};
    const sFPos s{300, 20}, e{700, 300};
    expectRectangle(snapped(p, s, e), s, e);
    EXPECT_FALSE(p.vanishingPoints()[0].isSnap);
}

TEST(PerspectiveBoxSnap, TwoPointFloor) {
    TPerspectiveData p = ruler(2);
    const sFPos v0 = p.vanishingPoints()[0].vanishingPoint.pos,
                v1 = p.vanishingPoints()[1].vanishingPoint.pos;
    const sFPos s{450, 400}, e{550, 500};
    const Box b = snapped(p, s, e);
    expectNearPos(b.c[1], meet(v0, s, v1, e));
    expectNearPos(b.c[3], meet(v0, e, v1, s));
    EXPECT_NEAR(b.c[1].x, 575, 2e-3);

    // Both corners left of the first point: the lines cross into a bow tie.
    const sFPos s2{-400, 300}, e2{-350, 500};
    expectRectangle(snapped(p, s2, e2), s2, e2);
    EXPECT_TRUE(p.vanishingPoints()[0].isSnap && p.vanishingPoints()[1].isSnap);
}

TEST(PerspectiveBoxSnap, TwoPointWall1) {
    TPerspectiveData p = ruler(2);
    p.setSnapMode(false, true, false);
    const sFPos s{300, 300}, e{400, 450};
    const Box b = snapped(p, s, e);
    EXPECT_TRUE(p.vanishingPoints()[0].isSnap);
    EXPECT_FALSE(p.vanishingPoints()[1].isSnap);
    expectNearPos(b.c[1], {400, 350});
    expectNearPos(b.c[3], {300, 350});
}

TEST(PerspectiveBoxSnap, ThreePointWall2) {
    TPerspectiveData p = ruler(3);
    p.setSnapMode(false, false, true);
    const sFPos v1 = p.vanishingPoints()[1].vanishingPoint.pos,
                v2 = p.vanishingPoints()[2].vanishingPoint.pos;
    const sFPos s{600, 350}, e{700, 450};
    const Box b = snapped(p, s, e);
    EXPECT_TRUE(p.vanishingPoints()[1].isSnap);
    expectNearPos(b.c[1], meet(s, v1, e, v2)); // (640, 330)
    expectNearPos(b.c[3], meet(e, v1, s, v2)); // (660, 530)

    const sFPos s2{250, 100}, e2{300, 400}; // crossed
    expectRectangle(snapped(p, s2, e2), s2, e2);
    EXPECT_TRUE(p.vanishingPoints()[1].isSnap);
}

TEST(PerspectiveBoxSnap, DamagedRulerLeavesTheRectangle) {
    TPerspectiveData p = ruler(3);
    p.vanishingPoints().resize(1);
    const sFPos s{450, 400}, e{550, 500};
    expectRectangle(snapped(p, s, e), s, e);
}
