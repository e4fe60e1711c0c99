// Edits of a perspective ruler's vanishing points, lines, grid handles and
// floor corners: the targets each handle may reach, how the rest follows, and
// that a drag ends in the same bits as a replay of its recorded target.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "rulers/Perspective.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr float kHalfDegree = 0.008726646f;

// A ruler of the given type (1 to 3) over (0, 0, 1000, 500), turned by
// angle, with the handles the window places before an edit: the eye's
// rotation handles 100 to either side, each line's 50 to either side of its
// move point, the level handles on the eye and under the near corner.
std::unique_ptr<TPerspectiveData> editable(int type, float angle = 0) {
    auto p = std::make_unique<TPerspectiveData>(false);
    const sRect r{0, 0, 1000, 500};
    if (type == 1)
        p->initOnePointParam(r);
    else if (type == 2)
        p->initTwoPointParam(r);
    else
        p->initThreePointParam(r);
    if (angle != 0) {
        p->prepareMovePoint();
        p->rotEyeLevel(angle, persCmdEyeAngle);
        p->completeMovePoint();
    }
    auto along = [](const sFPos& p0, long double a, long double l) {
        return sFPos{float(p0.x + l * cosl(a)), float(p0.y + l * sinl(a))};
    };
    SPersLineData& eye = p->eyeLevel();
    eye.rotPoint1.pos = along(eye.movePoint.pos, eye.angle, 100);
    eye.rotPoint2.pos = along(eye.movePoint.pos, eye.angle, -100);
    for (SVanishingPoint& v : p->vanishingPoints())
        for (SPersLineData* l : {&v.persLine1, &v.persLine2}) {
            l->rotPoint1.pos = along(l->movePoint.pos, l->angle, 50);
            l->rotPoint2.pos = along(l->movePoint.pos, l->angle, -50);
        }
    SPersGridData& g = p->gridPoint();
    g.horizonLevel.pos = eye.movePoint.pos;
    g.groundLevel.pos = {eye.movePoint.pos.x, g.floorPoint1.pos.y};
    p->prepareMovePoint();
    return p;
}

// The committed geometry of two rulers, compared bit for bit.
void expectSameCommitted(const TPerspectiveData& a, const TPerspectiveData& b) {
    EXPECT_EQ(a.eyeLevel(), b.eyeLevel());
    EXPECT_EQ(a.vanishingPoints(), b.vanishingPoints());
    EXPECT_EQ(a.gridPoint(), b.gridPoint());
}

void expectSameTmp(const TPerspectiveData& a, const TPerspectiveData& b) {
    EXPECT_EQ(a.tmpEyeLevel(), b.tmpEyeLevel());
    EXPECT_EQ(a.tmpVanishings(), b.tmpVanishings());
    EXPECT_EQ(a.tmpGridPoint(), b.tmpGridPoint());
}

// Twice the signed area of the triangle abc: zero when the three lie on one
// line.
long double crossArea(const sFPos& a, const sFPos& b, const sFPos& c) {
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
}

// Whether c lies on the line ab, to a relative tolerance (geometry in
// Single, not replay).
bool onLine(const sFPos& a, const sFPos& b, const sFPos& c, long double tol = 1e-4L) {
    const long double ab = std::hypot(double(b.x - a.x), double(b.y - a.y));
    const long double ac = std::hypot(double(c.x - a.x), double(c.y - a.y));
    return std::fabs(static_cast<double>(crossArea(a, b, c))) <= tol * ab * std::max<long double>(ac, 1);
}

// One drag step as the window makes it: correct the offset, then apply it.
// For a floor command the four corners are the target.
struct Target {
    sFPos pos{0, 0};
    sFPos f[4]{};
};

bool dragStep(TPerspectiveData& p, int cmd, int idx, sFSize mv, uint8_t shift, Target& t) {
    if (TPerspectiveData::isFloorCommand(cmd)) {
        if (!p.getCorrectposFLoor(&t.f[0], &t.f[1], &t.f[2], &t.f[3], mv, cmd, shift)) return false;
        return p.movePointFloor(t.f[0], t.f[1], t.f[2], t.f[3], cmd);
    }
    if (!p.getCorrectpos(mv, idx, cmd, shift, t.pos)) return false;
    return p.movePoint(t.pos, idx, cmd);
}

// What replay does with a recorded target.
void replayStep(TPerspectiveData& p, int cmd, int idx, const Target& t) {
    p.prepareMovePoint();
    if (TPerspectiveData::isFloorCommand(cmd))
        ASSERT_TRUE(p.movePointFloor(t.f[0], t.f[1], t.f[2], t.f[3], cmd));
    else
        ASSERT_TRUE(p.movePoint(t.pos, idx, cmd));
    p.completeMovePoint();
}

template <class F> void forEachPos(const TPerspectiveData& p, F f) {
    auto line = [&](const SPersLineData& l) {
        f(l.movePoint.pos);
        f(l.rotPoint1.pos);
        f(l.rotPoint2.pos);
        f(sFPos{l.angle, 0});
    };
    auto grid = [&](const SPersGridData& g) {
        for (const SControlPoint* c : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4,
                                       &g.heightPoint1, &g.heightPoint2, &g.widthPoint})
            f(c->pos);
    };
    line(p.tmpEyeLevel());
    line(p.eyeLevel());
    for (const TArrayVanishingPoint* a : {&p.tmpVanishings(), &p.vanishingPoints()})
        for (const SVanishingPoint& v : *a) {
            f(v.vanishingPoint.pos);
            line(v.persLine1);
            line(v.persLine2);
        }
    grid(p.tmpGridPoint());
    grid(p.gridPoint());
}

} // namespace

// ---- vanishing points and lines ----

TEST(PerspectiveVanishingEdit, LeftPointMovesUntilTheFloorWouldTurnInsideOut) {
    auto p = editable(2);
    const SPersGridData committed = p->gridPoint();
    ASSERT_EQ(committed.floorPoint1.pos.x, 500);
    sFPos t;
    // Off the eye level the pointer is projected back onto it.
    ASSERT_TRUE(p->getCorrectpos(sFSize{280, 40}, 0, persCmdVanishing, 0, t));
    EXPECT_EQ(t, (sFPos{480, 250}));
    ASSERT_TRUE(p->movePoint(t, 0, persCmdVanishing));
    const SVanishingPoint& v = p->tmpVanishings()[0];
    const SPersGridData& g = p->tmpGridPoint();
    EXPECT_EQ(v.vanishingPoint.pos, t);
    // The far corners slid along point 1's lines onto the new point's lines.
    EXPECT_TRUE(onLine(t, g.floorPoint1.pos, g.floorPoint3.pos));
    EXPECT_TRUE(onLine(t, g.floorPoint2.pos, g.floorPoint4.pos));
    const sFPos v1 = p->tmpVanishings()[1].vanishingPoint.pos;
    EXPECT_TRUE(onLine(v1, committed.floorPoint3.pos, g.floorPoint3.pos));
    EXPECT_EQ(g.floorPoint1, committed.floorPoint1);
    EXPECT_EQ(v.persLine1.angle, vectorAngle(t, g.floorPoint1.pos));
    EXPECT_TRUE(onLine(t, g.floorPoint1.pos, v.persLine1.movePoint.pos));
    EXPECT_EQ(p->viewVanishings(), p->tmpVanishings());

    // Past floorPoint1's x the third corner would pass it: refused, the
    // point and the grid stay.
    ASSERT_TRUE(p->getCorrectpos(sFSize{320, 0}, 0, persCmdVanishing, 0, t));
    EXPECT_EQ(t, (sFPos{520, 250}));
    ASSERT_TRUE(p->movePoint(t, 0, persCmdVanishing));
    EXPECT_EQ(p->tmpVanishings(), p->vanishingPoints());
    EXPECT_EQ(p->tmpGridPoint(), committed);
}

TEST(PerspectiveVanishingEdit, TurnedLineOfTheLeftPointStaysBetweenEyeLevelAndVertical) {
    struct Case {
        int cmd;
        long double degrees; // direction of the dragged handle from the line's move point
        float want;          // line 1's direction after the move
    } cases[] = {
        {persCmdLine1Rot1, -10, kHalfDegree},       // past the eye level
        {persCmdLine1Rot1, 100, 1.5620697f},        // past the vertical
        {persCmdLine1Rot2, -10 + 180, kHalfDegree}, // the handle on the other side
        {persCmdLine1Rot1, 30, 0},                  // inside: free (checked below)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd * 1000 + int(c.degrees));
        auto p = editable(2);
        const SPersLineData& l = p->vanishingPoints()[0].persLine1;
        const sFPos M = l.movePoint.pos;
        const sFPos base = c.cmd == persCmdLine1Rot1 ? l.rotPoint1.pos : l.rotPoint2.pos;
        const long double r = c.degrees * kPi / 180;
        const sFPos want{float(M.x + 50 * cosl(r)), float(M.y + 50 * sinl(r))};
        sFPos t;
        ASSERT_TRUE(p->getCorrectpos(sFSize{want.x - base.x, want.y - base.y}, 0, c.cmd, 0, t));
        ASSERT_TRUE(p->movePoint(t, 0, c.cmd));
        const SVanishingPoint& v = p->tmpVanishings()[0];
        // The point slid along the eye level to where the turned line meets it.
        EXPECT_EQ(v.vanishingPoint.pos.y, 250);
        EXPECT_TRUE(onLine(t, M, v.vanishingPoint.pos));
        if (c.want != 0)
            EXPECT_NEAR(v.persLine1.angle, c.want, 2e-5);
        else
            EXPECT_NEAR(v.persLine1.angle, float(r), 2e-5);
        EXPECT_TRUE(onLine(v.vanishingPoint.pos, p->tmpGridPoint().floorPoint1.pos, M));
    }
}

TEST(PerspectiveVanishingEdit, LineMoveHandleOfTheLeftPointKeepsHalfADegreeFromTheOther) {
    auto p = editable(2);
    const SVanishingPoint& v = p->vanishingPoints()[0];
    const sFPos V = v.vanishingPoint.pos;
    // Line 2 (at 15 degrees) dragged above line 1's direction and over the
    // eye level: it stays under the level and half a degree inside line 1.
    const sFPos M2 = v.persLine2.movePoint.pos;
    sFPos t;
    ASSERT_TRUE(p->getCorrectpos(sFSize{0, -200}, 0, persCmdLine2Move, 0, t));
    EXPECT_GE(t.y, V.y + 1);
    EXPECT_LE(vectorAngle(V, t), v.persLine1.angle - kHalfDegree + 1e-6f);
    // Line 1 dragged below line 2 stops half a degree beyond it.
    const sFPos M1 = v.persLine1.movePoint.pos;
    ASSERT_TRUE(p->getCorrectpos(sFSize{400, M2.y - M1.y}, 0, persCmdLine1Move, 0, t));
    EXPECT_NEAR(vectorAngle(V, t), v.persLine2.angle + kHalfDegree, 1e-5);
    ASSERT_TRUE(p->movePoint(t, 0, persCmdLine1Move));
    // Both floor corners on line 1 moved onto it along point 1's lines.
    const SPersGridData& g = p->tmpGridPoint();
    EXPECT_TRUE(onLine(V, t, g.floorPoint1.pos));
    EXPECT_TRUE(onLine(V, t, g.floorPoint3.pos));
    EXPECT_EQ(p->tmpVanishings()[0].persLine1.angle, vectorAngle(V, t));
}

TEST(PerspectiveVanishingEdit, ThirdPointMovesFreelyAndShiftLocksItsAxis) {
    auto p = editable(3);
    const SVanishingPoint& v = p->vanishingPoints()[2];
    const sFPos P = v.vanishingPoint.pos;
    sFPos t;
    ASSERT_TRUE(p->getCorrectpos(sFSize{30, 10}, 2, persCmdVanishing, 0, t));
    EXPECT_EQ(t, (sFPos{P.x + 30, P.y + 10}));
    ASSERT_TRUE(p->movePoint(t, 2, persCmdVanishing));
    const SVanishingPoint& m = p->tmpVanishings()[2];
    EXPECT_EQ(m.vanishingPoint.pos, t);
    EXPECT_EQ(m.persLine1.movePoint, v.persLine1.movePoint);
    EXPECT_EQ(m.persLine2.movePoint, v.persLine2.movePoint);
    EXPECT_EQ(m.persLine1.angle, vectorAngle(t, v.persLine1.movePoint.pos));
    EXPECT_EQ(m.persLine2.angle, vectorAngle(t, v.persLine2.movePoint.pos));
    // The floor does not depend on the third point.
    EXPECT_EQ(p->tmpGridPoint().floorPoint3, p->gridPoint().floorPoint3);

    ASSERT_TRUE(p->getCorrectpos(sFSize{30, 10}, 2, persCmdVanishing, persShift, t));
    EXPECT_NEAR(t.x, P.x + 30, 1e-3);
    EXPECT_NEAR(t.y, P.y, 1e-3);
    ASSERT_TRUE(p->getCorrectpos(sFSize{10, 30}, 2, persCmdVanishing, persShift, t));
    EXPECT_NEAR(t.x, P.x, 1e-3);
    EXPECT_NEAR(t.y, P.y + 30, 1e-3);
}

TEST(PerspectiveVanishingEdit, OnePointLineStaysAPixelOffTheEyeLevel) {
    for (int cmd : {persCmdLine1Move, persCmdLine2Move}) {
        SCOPED_TRACE(cmd);
        auto p = editable(1);
        const float eyeY = p->eyeLevel().movePoint.pos.y;
        const SVanishingPoint& v = p->vanishingPoints()[0];
        const sFPos M = (cmd == persCmdLine1Move ? v.persLine1 : v.persLine2).movePoint.pos;
        ASSERT_GT(M.y, eyeY);
        sFPos t;
        ASSERT_TRUE(p->getCorrectpos(sFSize{5, eyeY - M.y}, 0, cmd, 0, t));
        EXPECT_EQ(t, (sFPos{M.x + 5, eyeY + 1}));
        ASSERT_TRUE(p->movePoint(t, 0, cmd));
        // The corners on that line slid sideways onto it.
        const SPersGridData& g = p->tmpGridPoint();
        const sFPos& a = cmd == persCmdLine1Move ? g.floorPoint1.pos : g.floorPoint2.pos;
        const sFPos& b = cmd == persCmdLine1Move ? g.floorPoint3.pos : g.floorPoint4.pos;
        EXPECT_TRUE(onLine(v.vanishingPoint.pos, t, a));
        EXPECT_TRUE(onLine(v.vanishingPoint.pos, t, b));
        EXPECT_EQ(a.y,
                  (cmd == persCmdLine1Move ? p->gridPoint().floorPoint1 : p->gridPoint().floorPoint2).pos.y);
    }
}

TEST(PerspectiveVanishingEdit, AnIndexNamingNoPointIsRefusedAndChangesNothing) {
    struct Case {
        int type, idx;
    } cases[] = {{1, 1}, {2, 2}, {2, -1}, {3, 3}, {3, 1000}};
    for (const Case& c : cases) {
        for (int cmd = persCmdVanishing; cmd <= persCmdLine2Rot2; ++cmd) {
            SCOPED_TRACE(c.type * 10000 + cmd * 100 + c.idx);
            auto p = editable(c.type);
            sFPos t{1, 1};
            EXPECT_FALSE(p->getCorrectpos(sFSize{5, 5}, c.idx, cmd, 0, t));
            EXPECT_EQ(t, (sFPos{0, 0}));
            const TArrayVanishingPoint view = p->viewVanishings();
            EXPECT_FALSE(p->movePoint(sFPos{5, 5}, c.idx, cmd));
            expectSameTmp(*p, *editable(c.type));
            EXPECT_EQ(p->viewVanishings(), view);
        }
    }
}

// ---- grid handles ----

TEST(PerspectiveGridEdit, LockedWallHandleStaysOnItsTopEdgeBetweenTheTopCorners) {
    for (bool viaFlag : {false, true}) {
        SCOPED_TRACE(viaFlag);
        auto p = editable(2);
        p->setLockHeight(viaFlag);
        const uint8_t shift = viaFlag ? 0 : persCtrl;
        const SPersGridData& g = p->gridPoint();
        const sFPos H = g.heightPoint1.pos, P1 = p->vanishingPoints()[1].vanishingPoint.pos;
        sFPos t;
        // A little to the right: on the line from the handle to point 1.
        ASSERT_TRUE(p->getCorrectpos(sFSize{40, 70}, -1, persCmdHeight1, shift, t));
        EXPECT_NEAR(t.x, H.x + 40, 1e-3);
        EXPECT_TRUE(onLine(H, P1, t));
        // Far past either corner: the top corner over that floor corner.
        ASSERT_TRUE(p->getCorrectpos(sFSize{5000, 0}, -1, persCmdHeight1, shift, t));
        EXPECT_TRUE(onLine(H, P1, t));
        EXPECT_NEAR(t.x, g.floorPoint2.pos.x, 1e-3);
        ASSERT_TRUE(p->getCorrectpos(sFSize{-5000, 0}, -1, persCmdHeight1, shift, t));
        EXPECT_NEAR(t.x, g.floorPoint1.pos.x, 1e-3);
        EXPECT_NEAR(t.y, H.y, 1e-3);
    }
    // Unlocked, only the x stays between the wall's floor corners.
    auto p = editable(2);
    sFPos t;
    const SPersGridData& g = p->gridPoint();
    ASSERT_TRUE(p->getCorrectpos(sFSize{5000, 30}, -1, persCmdHeight1, 0, t));
    EXPECT_EQ(t, (sFPos{g.floorPoint2.pos.x, g.heightPoint1.pos.y + 30}));
    ASSERT_TRUE(p->getCorrectpos(sFSize{-5000, 0}, -1, persCmdHeight2, 0, t));
    EXPECT_EQ(t.x, g.floorPoint3.pos.x);
}

TEST(PerspectiveGridEdit, RaisingOneWallCarriesTheOtherWallsTop) {
    auto p = editable(2);
    const sFPos H = p->gridPoint().heightPoint1.pos;
    const sFPos pos{H.x + 30, H.y - 60};
    ASSERT_TRUE(p->movePoint(pos, -1, persCmdHeight1));
    const SPersGridData& g = p->tmpGridPoint();
    EXPECT_EQ(g.heightPoint1.pos, pos);
    // The two walls meet in one top over floorPoint1, and wall 2's handle
    // stayed over the same spot of its floor edge.
    const sFPos P0 = p->tmpVanishings()[0].vanishingPoint.pos, P1 = p->tmpVanishings()[1].vanishingPoint.pos;
    const sFPos F1 = g.floorPoint1.pos;
    const long double y1 = pos.y + (F1.x - pos.x) * (static_cast<long double>(P1.y) - pos.y) / (P1.x - pos.x);
    const long double y2 =
        g.heightPoint2.pos.y + (F1.x - g.heightPoint2.pos.x) *
                                   (static_cast<long double>(P0.y) - g.heightPoint2.pos.y) /
                                   (P0.x - g.heightPoint2.pos.x);
    EXPECT_NEAR(double(y1), double(y2), 1e-2);
    EXPECT_EQ(g.heightPoint2.pos.x, p->gridPoint().heightPoint2.pos.x);
}

TEST(PerspectiveGridEdit, OnePointWidthHandleStopsJustInsideTheFloorEdges) {
    auto p = editable(1);
    const SPersGridData& g = p->gridPoint();
    const sFPos V = p->vanishingPoints()[0].vanishingPoint.pos;
    const sFPos W = g.widthPoint.pos;
    auto mid = [](const sFPos& a, const sFPos& b) {
        return sFPos{float((static_cast<long double>(a.x) + b.x) / 2),
                     float((static_cast<long double>(a.y) + b.y) / 2)};
    };
    const sFPos far = mid(g.floorPoint3.pos, g.floorPoint4.pos),
                near = mid(g.floorPoint1.pos, g.floorPoint2.pos);
    sFPos t;
    // Towards the point, past the far edge.
    ASSERT_TRUE(p->getCorrectpos(sFSize{V.x - W.x, V.y + 5 - W.y}, -1, persCmdWidth, 0, t));
    EXPECT_EQ(t, (sFPos{far.x, float(far.y + 0.1L)}));
    // Past the near edge.
    ASSERT_TRUE(p->getCorrectpos(sFSize{0, 1000}, -1, persCmdWidth, 0, t));
    EXPECT_EQ(t, (sFPos{near.x, float(near.y - 0.1L)}));
    // Inside: projected onto the line from the point through the handle.
    ASSERT_TRUE(p->getCorrectpos(sFSize{40, 0}, -1, persCmdWidth, 0, t));
    EXPECT_TRUE(onLine(V, W, t));
    ASSERT_TRUE(p->movePoint(t, -1, persCmdWidth));
    EXPECT_EQ(p->tmpGridPoint().widthPoint.pos, t);
}

TEST(PerspectiveGridEdit, LevelHandlesMoveOnlyAcrossTheEyeLevel) {
    for (float angle : {0.0f, 0.3f}) {
        SCOPED_TRACE(angle);
        auto p = editable(2, angle);
        const SPersGridData& g = p->gridPoint();
        const sFPos C = p->eyeLevel().movePoint.pos;
        for (int cmd : {persCmdHorizon, persCmdGround}) {
            const sFPos base = cmd == persCmdHorizon ? g.horizonLevel.pos : g.groundLevel.pos;
            const sFPos through = cmd == persCmdHorizon ? C : base;
            sFPos t;
            ASSERT_TRUE(p->getCorrectpos(sFSize{70, -20}, -1, cmd, 0, t));
            // On the perpendicular to the eye level through its anchor...
            const long double along = (t.x - through.x) * cosl(angle) + (t.y - through.y) * sinl(angle);
            EXPECT_NEAR(double(along), 0, 1e-3);
            // ...at the offset's distance across the level.
            const long double across = -(70.0L) * sinl(angle) + (-20.0L) * cosl(angle);
            const long double got = -(t.x - base.x) * sinl(angle) + (t.y - base.y) * cosl(angle);
            EXPECT_NEAR(double(got), double(across), 1e-3);
        }
    }
}

TEST(PerspectiveGridEdit, HorizonRaisesTheEyeAndGroundMovesTheFloor) {
    auto p = editable(2);
    const SPersGridData& g = p->gridPoint();
    ASSERT_TRUE(p->movePoint(sFPos{g.horizonLevel.pos.x, g.horizonLevel.pos.y - 40}, -1, persCmdHorizon));
    EXPECT_EQ(p->tmpEyeLevel().movePoint.pos.y, p->eyeLevel().movePoint.pos.y - 40);
    EXPECT_EQ(p->tmpVanishings()[0].vanishingPoint.pos.y, 210);
    EXPECT_EQ(p->tmpGridPoint().floorPoint1, g.floorPoint1);
    const SPersGridData& t = p->tmpGridPoint();
    const sFPos P0 = p->tmpVanishings()[0].vanishingPoint.pos, P1 = p->tmpVanishings()[1].vanishingPoint.pos;
    EXPECT_TRUE(onLine(P0, t.floorPoint1.pos, t.floorPoint3.pos));
    EXPECT_TRUE(onLine(P1, t.floorPoint1.pos, t.floorPoint2.pos));
    EXPECT_TRUE(onLine(P0, t.floorPoint2.pos, t.floorPoint4.pos));
    EXPECT_EQ(t.floorPoint3.pos.x, g.floorPoint3.pos.x);

    p->prepareMovePoint();
    ASSERT_TRUE(p->movePoint(sFPos{g.groundLevel.pos.x, g.groundLevel.pos.y + 25}, -1, persCmdGround));
    EXPECT_EQ(p->tmpGridPoint().floorPoint1.pos.y, g.floorPoint1.pos.y + 25);
    EXPECT_EQ(p->tmpVanishings()[0].vanishingPoint, p->vanishingPoints()[0].vanishingPoint);
    EXPECT_EQ(p->tmpEyeLevel(), p->eyeLevel());

    // The eye level moved exactly onto the near corner's height: nothing.
    p->prepareMovePoint();
    const float dy = g.floorPoint1.pos.y - p->vanishingPoints()[0].vanishingPoint.pos.y;
    ASSERT_TRUE(p->movePoint(sFPos{g.horizonLevel.pos.x, g.horizonLevel.pos.y + dy}, -1, persCmdHorizon));
    expectSameTmp(*p, *editable(2));
}

// ---- floor corners ----

TEST(PerspectiveFloorEdit, AltSlidesACornerAlongTheNearerEdge) {
    auto p = editable(2);
    const SPersGridData& g = p->gridPoint();
    const sFPos F1 = g.floorPoint1.pos, F2 = g.floorPoint2.pos, F3 = g.floorPoint3.pos;
    sFPos f[4];
    auto toward = [&](const sFPos& n, float share, float off) {
        return sFSize{(n.x - F1.x) * share + off, (n.y - F1.y) * share};
    };
    // A little off the edge to floorPoint2, then off the one to floorPoint3.
    ASSERT_TRUE(
        p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], toward(F2, 0.3f, 4), persCmdFloor1, persAlt));
    EXPECT_TRUE(onLine(F1, F2, f[0]));
    ASSERT_TRUE(
        p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], toward(F3, 0.3f, 4), persCmdFloor1, persAlt));
    EXPECT_TRUE(onLine(F1, F3, f[0]));
    // Without Alt the corner goes where the pointer goes.
    p->prepareMovePoint();
    const sFSize mv = toward(F3, 0.3f, 4);
    ASSERT_TRUE(p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], mv, persCmdFloor1, 0));
    EXPECT_EQ(f[0], (sFPos{F1.x + mv.x, F1.y + mv.y}));
}

TEST(PerspectiveFloorEdit, TwoPointCornersStopShortOfTheirBounds) {
    auto p = editable(2);
    const SPersGridData& g = p->gridPoint();
    const float eyeY = p->eyeLevel().movePoint.pos.y;
    sFPos f[4];
    // floorPoint1 dragged far up: a pixel below the lowest other corner or
    // the eye level.
    ASSERT_TRUE(p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], sFSize{0, -2000}, persCmdFloor1, 0));
    const float low = std::max({g.floorPoint2.pos.y, g.floorPoint3.pos.y, g.floorPoint4.pos.y, eyeY});
    EXPECT_EQ(f[0].y, low + 1);
    // floorPoint2 dragged below floorPoint1, and left past it.
    p->prepareMovePoint();
    ASSERT_TRUE(p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], sFSize{-2000, 2000}, persCmdFloor1 + 1, 0));
    EXPECT_EQ(f[1].y, float(g.floorPoint1.pos.y - 0.1L));
    EXPECT_EQ(f[1].x, float(g.floorPoint1.pos.x + 0.1L));
    // floorPoint4 dragged far down: 0.1 above the higher of its neighbours
    // (as squared up to the previous step, which the outputs carry).
    p->prepareMovePoint();
    ASSERT_TRUE(p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], sFSize{0, 2000}, persCmdFloor4, 0));
    ASSERT_LT(f[1].y, f[2].y);
    EXPECT_EQ(f[3].y, float(f[1].y - 0.1L));
    // floorPoint3 dragged up past the far corner.
    p->prepareMovePoint();
    ASSERT_TRUE(p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], sFSize{0, -2000}, persCmdFloor1 + 2, 0));
    EXPECT_EQ(f[2].y, float(f[3].y + 0.1L));
}

TEST(PerspectiveFloorEdit, CtrlKeepsBothPointsAndStopsShortOfPointOne) {
    auto p = editable(2);
    const SPersGridData& g = p->gridPoint();
    const float p1x = p->vanishingPoints()[1].vanishingPoint.pos.x;
    Target t;
    ASSERT_TRUE(dragStep(*p, persCmdFloorKeep1 + 1, -1, sFSize{5000, -10}, persCtrl, t));
    EXPECT_EQ(t.f[1].x, float(p1x - 0.1L));
    EXPECT_EQ(p->tmpVanishings()[0].vanishingPoint, p->vanishingPoints()[0].vanishingPoint);
    EXPECT_EQ(p->tmpVanishings()[1].vanishingPoint, p->vanishingPoints()[1].vanishingPoint);
    // A smaller drag: the lines of both points aim at the new corners.
    p->prepareMovePoint();
    ASSERT_TRUE(dragStep(*p, persCmdFloorKeep1 + 1, -1, sFSize{20, 5}, persCtrl, t));
    EXPECT_EQ(p->tmpGridPoint().floorPoint2.pos, (sFPos{g.floorPoint2.pos.x + 20, g.floorPoint2.pos.y + 5}));
    const SVanishingPoint& v0 = p->tmpVanishings()[0];
    EXPECT_EQ(v0.persLine2.angle, vectorAngle(v0.vanishingPoint.pos, p->tmpGridPoint().floorPoint4.pos));
    // Without Ctrl the points follow the floor along the eye level.
    p->prepareMovePoint();
    ASSERT_TRUE(dragStep(*p, persCmdFloor1 + 1, -1, sFSize{20, 5}, 0, t));
    ASSERT_TRUE(dragStep(*p, persCmdFloor1 + 1, -1, sFSize{20, 5}, 0, t));
    const SPersGridData& m = p->tmpGridPoint();
    const sFPos P1 = p->tmpVanishings()[1].vanishingPoint.pos;
    EXPECT_NE(P1, p->vanishingPoints()[1].vanishingPoint.pos);
    EXPECT_EQ(P1.y, p->eyeLevel().movePoint.pos.y);
    EXPECT_TRUE(onLine(P1, m.floorPoint1.pos, m.floorPoint2.pos));
}

TEST(PerspectiveFloorEdit, OnePointFarCornerStopsAPixelShortOfTheEyeLevel) {
    auto p = editable(1);
    const float eyeY = p->eyeLevel().movePoint.pos.y;
    for (int cmd : std::initializer_list<int>{persCmdFloor1 + 2, persCmdFloor4}) {
        SCOPED_TRACE(cmd);
        p->prepareMovePoint();
        Target t;
        ASSERT_TRUE(dragStep(*p, cmd, -1, sFSize{0, -5000}, 0, t));
        EXPECT_EQ(t.f[cmd - persCmdFloor1].y, eyeY + 1);
    }
    // The near corner stays a pixel before the far one.
    p->prepareMovePoint();
    Target t;
    ASSERT_TRUE(dragStep(*p, persCmdFloor1, -1, sFSize{0, -5000}, 0, t));
    EXPECT_EQ(t.f[0].y, p->gridPoint().floorPoint3.pos.y + 1);
}

TEST(PerspectiveFloorEdit, OnePointCtrlCornerCarriesThePoint) {
    auto p = editable(1);
    Target t;
    ASSERT_TRUE(dragStep(*p, persCmdFloorKeep1, -1, sFSize{-30, 0}, persCtrl, t));
    ASSERT_TRUE(dragStep(*p, persCmdFloorKeep1, -1, sFSize{-30, 0}, persCtrl, t));
    const SVanishingPoint& v = p->tmpVanishings()[0];
    const SPersGridData& g = p->tmpGridPoint();
    EXPECT_EQ(v.vanishingPoint.pos.y, p->eyeLevel().movePoint.pos.y);
    EXPECT_NE(v.vanishingPoint.pos, p->vanishingPoints()[0].vanishingPoint.pos);
    EXPECT_TRUE(onLine(v.vanishingPoint.pos, g.floorPoint1.pos, g.floorPoint3.pos));
    EXPECT_TRUE(onLine(v.vanishingPoint.pos, g.floorPoint2.pos, g.floorPoint4.pos, 1e-3L));
}

TEST(PerspectiveFloorEdit, OtherCommandsOnlyRefreshTheView) {
    auto p = editable(2);
    sFPos f[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    EXPECT_FALSE(p->getCorrectposFLoor(&f[0], &f[1], &f[2], &f[3], sFSize{5, 5}, persCmdVanishing, 0));
    EXPECT_EQ(f[0], (sFPos{1, 2}));
    p->viewEyeLevel().angle = 9;
    EXPECT_TRUE(p->movePointFloor(f[0], f[1], f[2], f[3], persCmdHeight1));
    expectSameTmp(*p, *editable(2));
    EXPECT_EQ(p->viewEyeLevel(), p->tmpEyeLevel());
    EXPECT_FALSE(p->movePointFloor(f[0], f[1], f[2], f[3], persCmdNone));
    // Through movePoint a floor command changes nothing either.
    EXPECT_TRUE(p->movePoint(f[0], -1, persCmdFloor1));
    expectSameTmp(*p, *editable(2));
}

// ---- replay identity and hostile geometry ----

namespace {

struct DragCase {
    int type, cmd, idx;
    sFSize move;
    uint8_t shift;
};

std::vector<DragCase> everyCommand() {
    std::vector<DragCase> v;
    for (int type = 1; type <= 3; ++type) {
        for (int cmd : {persCmdMoveEye, persCmdRotEye1, persCmdRotEye2})
            v.push_back({type, cmd, -1, {23, 17}, 0});
        for (int idx = 0; idx < type; ++idx)
            for (int cmd = persCmdVanishing; cmd <= persCmdLine2Rot2; ++cmd)
                v.push_back(
                    {type, cmd, idx, {idx == 0 ? 13.5f : -13.5f, cmd == persCmdVanishing ? 0.f : 9.25f}, 0});
        for (int cmd = persCmdHeight1; cmd <= persCmdGround; ++cmd) {
            v.push_back({type, cmd, -1, {11, -7}, 0});
            v.push_back({type, cmd, -1, {11, -7}, persCtrl});
        }
        for (int cmd = persCmdFloor1; cmd <= persCmdFloor4; ++cmd) {
            v.push_back({type, cmd, -1, {6, 4}, 0});
            v.push_back({type, cmd, -1, {6, 4}, persAlt});
            v.push_back({type, cmd + persCmdFloorKeep1 - persCmdFloor1, -1, {6, 4}, persCtrl});
        }
    }
    return v;
}

} // namespace

TEST(PerspectiveEditReplay, ADragEndsInTheBitsOfItsReplayedTarget) {
    for (float angle : {0.0f, 0.2f})
        for (const DragCase& c : everyCommand()) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " cmd " << c.cmd << " idx " << c.idx
                                            << " shift " << int(c.shift) << " angle " << angle);
            auto drag = editable(c.type, angle);
            Target t;
            for (int k = 1; k <= 5; ++k) {
                const sFSize mv{c.move.x * k, c.move.y * k};
                ASSERT_TRUE(dragStep(*drag, c.cmd, c.idx, mv, c.shift, t));
            }
            drag->completeMovePoint();
            auto replay = editable(c.type, angle);
            replayStep(*replay, c.cmd, c.idx, t);
            expectSameCommitted(*drag, *replay);
        }
}

TEST(PerspectiveEditReplay, AHundredSmallStepsEndWhereOneStepEnds) {
    for (const DragCase& c : everyCommand()) {
        // A floor drag squares the corners up to the previous step by
        // design; its recorded corners carry that.
        if (TPerspectiveData::isFloorCommand(c.cmd)) continue;
        SCOPED_TRACE(testing::Message() << "type " << c.type << " cmd " << c.cmd << " idx " << c.idx
                                        << " shift " << int(c.shift));
        const sFSize total{c.move.x * 4, c.move.y * 4};
        auto many = editable(c.type);
        Target t;
        for (int k = 1; k <= 100; ++k) {
            const sFSize mv = k == 100 ? total : sFSize{total.x * k / 100, total.y * k / 100};
            ASSERT_TRUE(dragStep(*many, c.cmd, c.idx, mv, c.shift, t));
        }
        auto one = editable(c.type);
        Target u;
        ASSERT_TRUE(dragStep(*one, c.cmd, c.idx, total, c.shift, u));
        EXPECT_EQ(t.pos, u.pos);
        expectSameTmp(*many, *one);
    }
}

TEST(PerspectiveEditDegenerate, MissingCrossingsLeaveThePointUnchanged) {
    // A line turned parallel to the eye level: the point has nowhere to go.
    {
        auto p = editable(2);
        const sFPos M = p->vanishingPoints()[0].persLine1.movePoint.pos;
        ASSERT_TRUE(p->movePoint(sFPos{M.x + 40, M.y}, 0, persCmdLine1Rot1));
        expectSameTmp(*p, *editable(2));
    }
    // The one-point width handle on its vanishing point has no guide line.
    {
        auto p = editable(1);
        p->gridPoint().widthPoint.pos = p->vanishingPoints()[0].vanishingPoint.pos;
        p->prepareMovePoint();
        sFPos t;
        ASSERT_TRUE(p->getCorrectpos(sFSize{30, 30}, -1, persCmdWidth, 0, t));
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y));
        EXPECT_EQ(p->tmpGridPoint().widthPoint, p->gridPoint().widthPoint);
    }
    // A floor of no depth: the width handle keeps its place.
    {
        auto p = editable(1);
        const SPersGridData& g = p->gridPoint();
        p->gridPoint().floorPoint3 = g.floorPoint1;
        p->gridPoint().floorPoint4 = g.floorPoint2;
        p->prepareMovePoint();
        ASSERT_TRUE(p->movePointFloor(g.floorPoint1.pos, g.floorPoint2.pos, g.floorPoint3.pos,
                                      g.floorPoint4.pos, persCmdFloor1));
        EXPECT_EQ(p->tmpGridPoint().widthPoint, g.widthPoint);
        forEachPos(*p, [](const sFPos& q) { EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)); });
    }
}

TEST(PerspectiveEditDegenerate, SeededRandomDragsNeverProduceNaNOrInfinity) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> off(-1500, 1500);
    std::uniform_int_distribution<int> pick(0, 1000000);
    const uint8_t shifts[] = {0, persShift, persAlt, persCtrl, persShift | persCtrl};
    for (int type = 1; type <= 3; ++type) {
        auto p = editable(type, type == 3 ? 0.4f : 0.0f);
        for (int drag = 0; drag < 400; ++drag) {
            int cmd = 1 + pick(rng) % 25;
            if (cmd == persCmdLevelEye || cmd == persCmdEyeAngle) cmd = persCmdMoveEye;
            const int idx = pick(rng) % type;
            const uint8_t shift = shifts[pick(rng) % 5];
            p->prepareMovePoint();
            Target t;
            for (int k = 0; k < 3; ++k) {
                dragStep(*p, cmd, idx, sFSize{off(rng), off(rng)}, shift, t);
                bool finite = true;
                forEachPos(
                    *p, [&](const sFPos& q) { finite = finite && std::isfinite(q.x) && std::isfinite(q.y); });
                ASSERT_TRUE(finite) << "type " << type << " drag " << drag << " cmd " << cmd;
            }
            // Keep some drags, so the geometry wanders.
            if (pick(rng) % 3 == 0) p->completeMovePoint();
        }
    }
}
