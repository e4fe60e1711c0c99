// The ruler kinds' models: their defaults, the perspective layout over a
// rectangle, the ellipse's drags and snap indices, the parallel ruler's
// directions, and the whole-list scaling and moving with every kind.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"
#include "support/RulerTestSupport.h"
#include "tools/mode.h"

namespace {

// Held in long double so that an expected value computed from it is rounded once, by the final
// cast to float. The exact comparisons below depend on that.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// The end of a line of length l at angle a from v, computed the plain way.
sFPos lineEnd(sFPos v, float l, float a) {
    // The sum is formed in long double because cosl and sinl widen it, and only the finished
    // coordinate is cast. Rounding the product to float first could change the last bit and break
    // the EXPECT_EQ checks that use this helper.
    return {float(v.x + l * cosl(a)), float(v.y + l * sinl(a))};
}

// For points that come out of trigonometry or line intersections, where the last bits may differ.
// Layout corners pass a wider tolerance of 0.05.
void expectNear(const sFPos& got, float x, float y, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
}

} // namespace

// ---- perspective ----

TEST(TPerspectiveData, TwoPointLayoutOverARectangle) {
    TPerspectiveData p(false);
    EXPECT_EQ(p.rulerType(), typeRulerUnknown);
    // The type is unknown until an init call sets it. For this rectangle the eye is at the centre
    // (500, 250), and the two vanishing points lie 300 to either side of it at the same height.
    p.initTwoPointParam(sRect{0, 0, 1000, 500});
    EXPECT_EQ(p.rulerType(), typeRulerPersTwo);
    EXPECT_EQ(p.eyeLevel().movePoint.pos, (sFPos{500, 250}));
    EXPECT_EQ(p.eyeLevel().rotPoint1.pos, (sFPos{500, 250}));
    EXPECT_EQ(p.eyeLevel().color, 0xFF000000u);
    EXPECT_TRUE(p.eyeLevel().visible);
    ASSERT_EQ(p.vanishingPoints().size(), 2u);
    const SVanishingPoint& v0 = p.vanishingPoints()[0];
    const SVanishingPoint& v1 = p.vanishingPoints()[1];
    EXPECT_EQ(v0.vanishingPoint.pos, (sFPos{200, 250}));
    EXPECT_EQ(v1.vanishingPoint.pos, (sFPos{800, 250}));
    // The angles are radians measured towards growing y: 60 and 15 degrees for the left point,
    // mirrored as 120 and 165 degrees for the right one. Each line's move handle sits 200 along
    // its line.
    EXPECT_EQ(v0.persLine1.movePoint.pos, lineEnd({200, 250}, 200, 1.0471976f));
    EXPECT_EQ(v0.persLine2.movePoint.pos, lineEnd({200, 250}, 200, 0.2617994f));
    EXPECT_EQ(v1.persLine1.movePoint.pos, lineEnd({800, 250}, 200, 2.0943952f));
    EXPECT_EQ(v1.persLine2.angle, 2.8797932f);
    // Line 1 of each point meet on the vertical through the eye, 300 tan 60
    // below it; the other corners pair the lines as the floor needs.
    const SPersGridData& g = p.gridPoint();
    // Both 60-degree lines run 300 sideways to x 500, so they drop 300 * 1.732 = 519.6 to y 769.6.
    // The 15-degree lines meet at 250 + 300 * 0.268 = 330.4.
    expectNear(g.floorPoint1.pos, 500, float(250 + 300 * std::sqrt(3.0L)), 0.05f);
    expectNear(g.floorPoint4.pos, 500, float(250 + 300 * std::tan(15 * kPi / 180)), 0.05f);
    // The second corner has no symmetric position, so it is only checked to lie on the left
    // point's 15-degree line, with x derived from its own y.
    EXPECT_NEAR(g.floorPoint2.pos.x, 200 + (g.floorPoint2.pos.y - 250) / std::tan(15 * kPi / 180), 0.05);
    EXPECT_EQ(g.heightPoint1.pos, (sFPos{g.floorPoint1.pos.x, float(g.floorPoint1.pos.y - 500.0L / 3)}));
    EXPECT_EQ(g.heightPoint2.pos, g.heightPoint1.pos);
    // Signed: the corner is below the eye level, so this is negative, about (250 - 769.6) / 2 =
    // -259.8.
    EXPECT_EQ(g.screenDistance, (250 - g.floorPoint1.pos.y) / 2);
    EXPECT_EQ(g.floorColor, 0xFF67C764u);
    EXPECT_EQ(g.wall1Color, 0xFFFCA23Cu);
    EXPECT_EQ(g.wall2Color, 0xFF75ADD1u);
    EXPECT_EQ(g.horizonLevel.pos, (sFPos{0, 0}));
    // The width handle keeps its height, 100 above the first corner; the
    // symmetric layout puts the centre of vision on the corner's vertical.
    EXPECT_EQ(g.widthPoint.pos.y, float(g.floorPoint1.pos.y - 100.0L));
    EXPECT_NEAR(g.widthPoint.pos.x, 500, 0.05);
    // Temporary and view copies follow.
    EXPECT_EQ(p.tmpVanishings(), p.vanishingPoints());
    EXPECT_EQ(p.viewVanishings().size(), 2u);
    EXPECT_EQ(p.viewVanishings()[1].persLine1.angle, v1.persLine1.angle);
    EXPECT_EQ(p.viewGridPoint().floorColor, g.floorColor);
}

TEST(TPerspectiveData, OnePointEyeHandleIsBesideTheVanishingPoint) {
    TPerspectiveData p(false);
    // The vanishing point is at (500, 100) and the eye's handle is 100 to its right, so the two
    // can be grabbed separately.
    p.initOnePointParam(sRect{0, 0, 1000, 1000});
    EXPECT_EQ(p.rulerType(), typeRulerPersOne);
    EXPECT_EQ(p.eyeLevel().movePoint.pos, (sFPos{600, 100}));
    ASSERT_EQ(p.vanishingPoints().size(), 1u);
    EXPECT_EQ(p.vanishingPoints()[0].vanishingPoint.pos, (sFPos{500, 100}));
    EXPECT_EQ(p.vanishingPoints()[0].persLine1.movePoint.pos, lineEnd({500, 100}, 100, 1.8325957f));
    // Near edge at y 900, far edge at y 300, lines at 105 and 75 degrees.
    const SPersGridData& g = p.gridPoint();
    // The near edge is 800 below the vanishing point, and 800 / 3.732 = 214.4, giving x 285.6 and
    // 714.4. The far edge is 200 below, and 200 / 3.732 = 53.6, giving 446.4 and 553.6.
    const double t = std::tan(75 * kPi / 180);
    expectNear(g.floorPoint1.pos, float(500 - 800 / t), 900, 0.05f);
    expectNear(g.floorPoint2.pos, float(500 + 800 / t), 900, 0.05f);
    expectNear(g.floorPoint3.pos, float(500 - 200 / t), 300, 0.05f);
    expectNear(g.floorPoint4.pos, float(500 + 200 / t), 300, 0.05f);
}

TEST(TPerspectiveData, ThreePointAddsAThirdPointOffTheEyeLevel) {
    TPerspectiveData p(false);
    // The rectangle starts at (10, 20), so a layout that forgot to add the origin would fail. The
    // first two points lie on the eye level at y 270, and the third is 200 above it at (510, 70).
    p.initThreePointParam(sRect{10, 20, 1010, 520});
    ASSERT_EQ(p.vanishingPoints().size(), 3u);
    EXPECT_EQ(p.vanishingPoints()[2].vanishingPoint.pos, (sFPos{510, 70}));
    EXPECT_EQ(p.vanishingPoints()[0].vanishingPoint.pos, (sFPos{210, 270}));
    EXPECT_EQ(p.vanishingPoints()[2].persLine2.movePoint.pos, lineEnd({510, 70}, 100, 1.3089969f));
}

TEST(TPerspectiveData, EmptyRectangleLeavesTheFloorAtZero) {
    TPerspectiveData p(false);
    // With no width or height the vanishing points coincide, so the floor intersections have no
    // spread to work with. They must come out as plain zeros; a NaN would compare unequal and fail
    // here.
    p.initTwoPointParam(sRect{0, 0, 0, 0});
    const SPersGridData& g = p.gridPoint();
    for (const SControlPoint* c : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4})
        EXPECT_EQ(c->pos, (sFPos{0, 0}));
}

TEST(TPerspectiveData, InitTmpViewDataSizesTheViewArrayOnlyForPerspectiveTypes) {
    TPerspectiveData p(false);
    p.initThreePointParam(sRect{0, 0, 100, 100});
    // An argument of 4 leaves the view array at the three entries made by the init call, while 1
    // below cuts it to a single entry.
    p.initTmpViewData(4);
    EXPECT_EQ(p.viewVanishings().size(), 3u);
    p.initTmpViewData(1);
    EXPECT_EQ(p.viewVanishings().size(), 1u);
}

TEST(TPerspectiveData, EditCopiesAndCopyAll) {
    TPerspectiveData p(false);
    p.initTwoPointParam(sRect{0, 0, 400, 200});
    p.setDens(90);
    // Loads the temporary copy from the committed one, the density included, so it comes after
    // setDens.
    p.prepareMovePoint();
    EXPECT_EQ(p.tmpDens(), 90);
    // The active flags are written to the view copy for every handle down to the nested line ends.
    // The committed grid stays unmarked, so highlighting alone cannot alter saved data.
    p.setActiveStatusAll(true);
    EXPECT_TRUE(p.viewVanishings()[1].persLine2.rotPoint2.isActive);
    EXPECT_TRUE(p.viewGridPoint().groundLevel.isActive);
    EXPECT_FALSE(p.gridPoint().groundLevel.isActive);
    p.setActiveStatusAll(false);
    EXPECT_FALSE(p.viewEyeLevel().movePoint.isActive);

    TPerspectiveData q(false);
    q.initOnePointParam(sRect{0, 0, 50, 50});
    q.setTitle("q");
    // Replaces the geometry and leaves the identity alone. Here q goes from one vanishing point to
    // two, yet keeps its title and its one-point type.
    q.copyAll(p);
    EXPECT_EQ(q.vanishingPoints(), p.vanishingPoints());
    EXPECT_EQ(q.gridPoint(), p.gridPoint());
    EXPECT_EQ(q.title(), "q"); // the shared fields stay
    EXPECT_EQ(q.rulerType(), typeRulerPersOne);
    // Independent storage.
    q.vanishingPoints()[0].vanishingPoint.pos.x += 1;
    EXPECT_NE(q.vanishingPoints(), p.vanishingPoints());

    // Unlike copyAll, this builds a new object that carries the unique ID too. The caller owns the
    // result through the base pointer, and the cast below relies on the copy having the concrete
    // type of its source.
    const std::unique_ptr<TRulerData> c = copyRulerData(p);
    ASSERT_NE(c, nullptr);
    const auto& cp = static_cast<const TPerspectiveData&>(*c);
    EXPECT_EQ(cp.uniqueID(), p.uniqueID());
    EXPECT_EQ(cp.vanishingPoints(), p.vanishingPoints());
}

TEST(TPerspectiveData, AngleHelpersOfSnapping) {
    // The angle is folded in place by one bound's worth: 3.2 becomes about 0.058, and -3.3 becomes
    // about -0.158.
    float a = 3.2f;
    TPerspectiveData::foldLineAngle(a, 3.1415927f);
    EXPECT_EQ(a, 3.2f - 3.1415927f);
    a = 3.14159f; // at the bound by four decimals: left
    TPerspectiveData::foldLineAngle(a, 3.1415927f);
    EXPECT_EQ(a, 3.14159f);
    a = -3.3f;
    TPerspectiveData::foldLineAngle(a, 3.1415927f);
    EXPECT_EQ(a, -3.3f + 3.1415927f);
    a = NAN; // no geometry makes it; it must not trap
    TPerspectiveData::foldLineAngle(a, 3.1415927f);
    // The sums of these first two pairs are 1.0 and 1.6, on either side of a right angle's 1.5707.
    // In the third pair 2.0 is first reduced to 0.4293.
    EXPECT_TRUE(TPerspectiveData::isNarrowAnglePair(0.5f, 0.5f));
    EXPECT_FALSE(TPerspectiveData::isNarrowAnglePair(0.8f, 0.8f));
    EXPECT_TRUE(TPerspectiveData::isNarrowAnglePair(2.0f, -0.2f)); // 2.0 reduced by 1.5707
    // The limit itself counts as not narrow, so the reduction applied to 2.0 must not be applied
    // to an angle of exactly 1.5707.
    EXPECT_FALSE(TPerspectiveData::isNarrowAnglePair(1.5707f, 0.0f));
}

// ---- ellipse ----

TEST(TCircleRulerData, DefaultsForARectangle) {
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    const SCircleRulerData& d = c.rulerData();
    EXPECT_EQ(c.rulerType(), typeRulerCircle);
    EXPECT_EQ(c.dens(), kDefaultRulerDens);
    EXPECT_FALSE(c.visible());
    EXPECT_EQ(d.radius.x, 200);
    EXPECT_EQ(d.radius.y, 200);
    EXPECT_EQ(d.ctrlCenter.pos, (sFPos{400, 300}));
    // The top handle has the smaller y, since y grows downwards. Each handle is one radius of 200
    // from the centre (400, 300).
    EXPECT_EQ(d.ctrlTop.pos, (sFPos{400, 100}));
    EXPECT_EQ(d.ctrlBottom.pos, (sFPos{400, 500}));
    EXPECT_EQ(d.ctrlRight.pos, (sFPos{600, 300}));
    EXPECT_EQ(d.ctrlLeft.pos, (sFPos{200, 300}));
    EXPECT_EQ(d.color, 0xFFFF8080u);
    // All three copies start equal, so the ruler can be drawn or edited without a prior commit.
    EXPECT_EQ(c.tmpRulerData(), d);
    EXPECT_EQ(c.viewRulerData(), d);
}

TEST(TCircleRulerData, DraggingHandles) {
    // The move as the mouse gives it, whether the axis lock is on, and the move expected after
    // correction. With the lock, an axis handle keeps only the part along its own axis, so the
    // right handle loses a purely vertical move. The centre keeps its larger component, and with
    // no command the move becomes zero.
    struct Case {
        TCircleRulerEditCommand cmd;
        sFSize move;
        bool shift;
        sFSize corrected;
    } cases[] = {
        {cmdRight, {0, 200}, false, {0, 200}}, {cmdRight, {0, 200}, true, {0, 0}},
        {cmdCenter, {30, 10}, true, {30, 0}},  {cmdCenter, {10, 30}, true, {0, 30}},
        {cmdTop, {25, -40}, true, {0, -40}},   {cmdNone, {5, 5}, false, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.cmd));
        TCircleRulerData c(sRect{0, 0, 800, 600}, false);
        c.prepareEdit();
        // Set after prepareEdit, which picks a command itself from the active handles and so could
        // replace one chosen earlier.
        c.setEditCommand(k.cmd);
        sFSize m = k.move;
        // Corrects m in place, hence the fresh copy of the table entry above.
        c.correctMoveVal(m, k.shift);
        EXPECT_NEAR(m.x, k.corrected.x, 1e-4);
        EXPECT_NEAR(m.y, k.corrected.y, 1e-4);
    }
    // Right handle up by 200: it turns and stretches the circle.
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    c.prepareEdit();
    c.setEditCommand(cmdRight);
    // The handle goes from (600, 300) to (600, 500), which is (200, 200) from the centre. That
    // gives an x radius of 282.8 and an angle of 45 degrees, while the y radius stays 200.
    c.move(sFSize{0, 200});
    EXPECT_EQ(c.tmpRulerData().radius.x, float(std::sqrt(2.0L) * 200));
    EXPECT_EQ(c.tmpRulerData().radius.y, 200);
    EXPECT_NEAR(c.tmpRulerData().angle, kPi / 4, 1e-6);
    expectNear(c.tmpRulerData().ctrlRight.pos, 600, 500);
    EXPECT_EQ(c.rulerData().angle, 0); // committed only by endEdit
    c.endEdit();
    EXPECT_EQ(c.rulerData(), c.tmpRulerData());
    // The centre moves the whole ellipse.
    c.prepareEdit();
    // The edit continues from the committed, turned ellipse, so the right handle starts at (600,
    // 500) and must travel by the same (-100, 50) as the centre.
    c.setEditCommand(cmdCenter);
    c.move(sFSize{-100, 50});
    EXPECT_EQ(c.tmpRulerData().ctrlCenter.pos, (sFPos{300, 350}));
    expectNear(c.tmpRulerData().ctrlRight.pos, 500, 550);
}

TEST(TCircleRulerData, PrepareEditTakesTheFirstActiveHandle) {
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    SCircleRulerData d = c.rulerData();
    // Two handles are marked so that the search order decides: the bottom handle is found before
    // the left one. Marking order plays no part.
    d.ctrlLeft.isActive = true;
    d.ctrlBottom.isActive = true;
    c.copyData(d);
    c.prepareEdit();
    EXPECT_EQ(c.editCommand(), cmdBottom);
}

TEST(TCircleRulerData, SnapIndicesAndEllipse) {
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    // A point 100 from the centre at the given angle. Its distance does not matter for a circle's
    // index, only its direction.
    const auto at = [](long double deg) {
        return sFPos{float(400 + 100 * cosl(deg * kPi / 180)), float(300 + 100 * sinl(deg * kPi / 180))};
    };
    // A turn has 1024 indices of about 0.352 degrees. 359.9 degrees is index 1023.7, which rounds
    // to 1024 and must wrap to 0, or it would run past the last index.
    EXPECT_EQ(c.getSnapIndex(at(359.9L)), 0);
    EXPECT_EQ(c.getSnapIndex(at(180)), 512);
    EXPECT_EQ(c.getSnapIndex(at(90)), 256);
    // From a point on the ruler's own outline the snap ellipse is the ruler's.
    c.makeSnapPoints(sFPos{600, 300});
    EXPECT_NEAR(c.snapRadius().x, 200, 1e-3);
    EXPECT_NEAR(c.snapRadius().y, 200, 1e-3);
    expectNear(c.snapPoints()[256], 400, 500);
    // (400, 50) is straight above the centre, so it goes to the top of the snap ellipse, at y 300
    // - 200 = 100.
    expectNear(c.getSnapPos(sFPos{400, 50}), 400, 100);
    EXPECT_EQ(c.snapLastIndex(), 0);
    // A flattened, turned ellipse keeps its proportions.
    c.setRadius(sFSize{200, 100}, false);
    c.setAngle(float(kPi / 2), false);
    c.makeSnapPoints(sFPos{400, 400}); // 100 along the turned x axis
    // The start is 100 out along an axis whose radius is 200, a factor of 0.5, so the radii (200,
    // 100) become (100, 50).
    EXPECT_NEAR(c.snapRadius().x, 100, 1e-3);
    EXPECT_NEAR(c.snapRadius().y, 50, 1e-3);
    // A circle of no size has no angle to index.
    c.setRadius(sFSize{0, 0}, false);
    EXPECT_EQ(c.getSnapIndex(sFPos{1, 1}), 0);
}

TEST(TCircleRulerData, ColourKeepsItsOpacityByte) {
    TCircleRulerData c(sRect{0, 0, 8, 6}, false);
    // The two colours carry top bytes of 80 and 00, and neither gets through: only the lower three
    // bytes are taken and the top byte stays FF.
    c.setColor(0x80123456u, false);
    c.setColor(0x00ABCDEFu, false);
    EXPECT_EQ(c.rulerData().color, 0xFFABCDEFu);
    // Opacity is kept as the density, apart from the colour. Passing true writes the temporary
    // copy only, so the committed density keeps its default.
    c.setOpacity(7, true);
    EXPECT_EQ(c.tmpDens(), 7);
    EXPECT_EQ(c.dens(), kDefaultRulerDens);
}

// ---- parallel and radial ----

TEST(TParallelData, DefaultsAndCommit) {
    TParallelData p(false);
    EXPECT_EQ(p.rulerType(), typeRulerParallel);
    EXPECT_EQ(p.rulerData(), (SParallelData{0, 0xFFFF8080u, 50, proWay1}));
    EXPECT_EQ(p.tmpRulerData(), p.rulerData());
    // The angle and the density are both changed in the temporary copy, and one copyDataTmpToOrg
    // call must commit the two together.
    p.setAngle(1.5f, true);
    p.setTmpDens(40);
    EXPECT_EQ(p.rulerData().angle, 0);
    p.copyDataTmpToOrg();
    EXPECT_EQ(p.rulerData().angle, 1.5f);
    EXPECT_EQ(p.dens(), 40);
}

TEST(TParallelData, RotationByDrag) {
    TParallelData p(false);
    p.prepareRot();
    p.rotRuler(sFPos{0, 0}, sFPos{0, -10}, 0, false, false);
    // The drag points to 270 degrees. Angles beyond pi are brought back by a full turn, so the
    // result is about -1.5708.
    EXPECT_EQ(p.tmpRulerData().angle, float(4.712389f - 2 * kPi));
    p.rotRuler(sFPos{0, 0}, sFPos{100, 52}, 0, false, true);
    EXPECT_EQ(p.tmpRulerData().angle, float(27 * kPi / 180)); // 27.47 degrees, whole
    p.rotRuler(sFPos{0, 0}, sFPos{10, 0}, 0.25f, true, false);
    // Flipped: pi - (0 - 0.25) lies beyond pi and comes back by one turn.
    EXPECT_EQ(p.tmpRulerData().angle, float(static_cast<long double>(float(kPi + 0.25L)) - 2 * kPi));
}

TEST(TParallelData, SnapDirectionsAndSnapping) {
    // A direction and its opposite count as one line, so 40 and 220 degrees give the same answer.
    // With two ways the choice changes between 40 and 50 degrees. With three, 55 and 125 degrees
    // pick the second and third, and 175 comes round to the first.
    struct Case {
        TParallelRulerSnapWay way;
        float degrees;
        TParallelRulerSnapType want;
    } cases[] = {
        {proWay2, 40, prsSnap1},  {proWay2, 220, prsSnap1}, {proWay2, 50, prsSnap2}, {proWay3, 55, prsSnap2},
        {proWay3, 125, prsSnap3}, {proWay3, 175, prsSnap1}, {proWay1, 90, prsSnap1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.degrees);
        TParallelData p(false);
        p.setSnapWay(k.way, false);
        const long double r = k.degrees * kPi / 180;
        // The stroke is 20 long, enough for its direction to be meaningful even when several ways
        // compete.
        p.setSnapType(sFPos{0, 0}, sFPos{float(20 * cosl(r)), float(20 * sinl(r))});
        EXPECT_EQ(p.snapType(), k.want);
    }
    TParallelData p(false);
    // With a single way there is no direction to choose, so snapping may start at once, even from
    // a stroke of no length.
    EXPECT_TRUE(p.canSnapStart(sFPos{0, 0}, sFPos{0, 0}));
    p.setSnapWay(proWay2, false);
    // With two ways the stroke must first be 10 long to show its direction. (6, 7) is 9.2 long and
    // too short; (6, 8) is exactly 10 and is enough.
    EXPECT_FALSE(p.canSnapStart(sFPos{0, 0}, sFPos{6, 7}));
    EXPECT_TRUE(p.canSnapStart(sFPos{0, 0}, sFPos{6, 8}));
    // Must come before snapPaint, which uses the chosen direction. The nearly vertical stroke
    // selects the second way, so q keeps its y and takes the start's x.
    p.setSnapType(sFPos{0, 0}, sFPos{1, 30});
    sFPos q{13, 40};
    p.snapPaint(sFPos{10, 10}, q);
    expectNear(q, 10, 40);
}

// The straight rulers take figures and straight-edged shapes point by point;
// the ellipse ruler paints its own stroke and so takes freehand strokes only.
TEST(TRulerKinds, WhichToolsSnapToEachPositionedKind) {
    // Three const rulers serve the whole table, as canSnap depends on the tool and not on earlier
    // calls.
    const TParallelData parallel(false);
    const TRadiantData radial(sRect{0, 0, 100, 100}, false);
    const TCircleRulerData ellipse(sRect{0, 0, 100, 100}, false);
    struct Case {
        TToolDetail detail;
        TToolSubKind kind;
        bool straight, ellipse;
    };
    // The answer depends on how the shape is made, not just its outline: a drawn ellipse snaps to
    // the straight rulers, while filled and selected ellipses do not. Lassos, gradients, seed
    // fills, text and the ruler tool snap to none of the three.
    for (const Case c :
         {Case{tdPencil5, tskDrawLocus, true, true}, Case{tdDodge3, tskChangePenSize, true, true},
          Case{tdPencil5, tskDrawLine, true, false}, Case{tdPencil5, tskDrawCurve, true, false},
          Case{tdWaterColor5, tskDrawPolygon, true, false}, Case{tdPencil5, tskDrawEllipse, true, false},
          Case{tdFillRectangle, tskFillRectangle, true, false},
          Case{tdFillPolygon, tskFillPolygon, true, false},
          Case{tdSelectRectangle, tskSelectRectangle, true, false},
          Case{tdSelectPolygon, tskSelectPolygon, true, false},
          Case{tdFillEllipse, tskFillEllipse, false, false}, Case{tdFillLasso, tskFillLasso, false, false},
          Case{tdSelectEllipse, tskSelectEllipse, false, false},
          Case{tdSelectLasso, tskSelectLasso, false, false}, Case{tdGradient, tskGradient, false, false},
          Case{tdSeedFill, tskSeedFill, false, false}, Case{tdRuler, tskRuler, false, false},
          Case{tdFillText, tskFillText, false, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.detail) << "/" << int(c.kind));
        EXPECT_EQ(parallel.canSnap(c.detail, c.kind), c.straight);
        EXPECT_EQ(radial.canSnap(c.detail, c.kind), c.straight);
        EXPECT_EQ(ellipse.canSnap(c.detail, c.kind), c.ellipse);
    }
}

TEST(TRadiantData, DefaultsAndSnapping) {
    TRadiantData r(sRect{0, 0, 1000, 800}, false);
    EXPECT_EQ(r.rulerType(), typeRulerRadiation);
    EXPECT_EQ(r.rulerData(), (SRadiantData{{500, 400}, 0xFFFF8080u, 10}));
    // Odd sides show that the centre is halved in floating point; integer division would give (2,
    // 1).
    TRadiantData odd(sRect{0, 0, 5, 3}, false);
    EXPECT_EQ(odd.rulerData().pos, (sFPos{2.5f, 1.5f}));
    sFPos q{7, 7};
    r.snapPaint(sFPos{500, 400}, q); // the start on the centre: no line
    EXPECT_EQ(q, (sFPos{7, 7}));
    q = {620, 390};
    // The start (600, 400) is level with the centre, so its ray is horizontal and q keeps its x
    // while its y becomes 400.
    r.snapPaint(sFPos{600, 400}, q);
    expectNear(q, 620, 400);
    r.prepareMove();
    // Takes a position, not an offset: the temporary centre becomes (1, 2). It reaches the
    // committed data only through setRulerPos.
    r.move(sFPos{1, 2});
    EXPECT_EQ(r.rulerData().pos, (sFPos{500, 400}));
    r.setRulerPos(r.tmpRulerData().pos);
    EXPECT_EQ(r.rulerData().pos, (sFPos{1, 2}));
}

// ---- the list with every kind ----

TEST(TRulerMngrKinds, CreateOperationsMakeEveryKind) {
    TRulerMngr m;
    const sRect r{0, 0, 1000, 500};
    addEveryRulerKind(m, r, true);
    const TRulerType want[] = {typeRulerParallel, typeRulerRadiation, typeRulerCircle,
                               typeRulerPersOne,  typeRulerPersTwo,   typeRulerPersThree};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.getRulerData(i)->rulerType(), want[i]);
    // The ruler created last is the active one.
    EXPECT_EQ(m.activeIndex(), 5);
    // The duplicate goes in directly after its source, pushing the one-point ruler from index 3 to
    // 4. The cast of index 3 below is valid only because of that, and both references are taken
    // after the insertion.
    ASSERT_TRUE(m.duplicateData(2));
    const auto& a = static_cast<const TCircleRulerData&>(*m.getRulerData(2));
    const auto& b = static_cast<const TCircleRulerData&>(*m.getRulerData(3));
    EXPECT_EQ(a.rulerData(), b.rulerData());
    EXPECT_EQ(a.title(), b.title());
}

TEST(TRulerMngrKinds, ChangeSizeAllAndMovePosAllAgainstHandComputedGeometry) {
    TRulerMngr m;
    const sRect r{0, 0, 1000, 500};
    m.createParallelRuler(false);
    m.createRadiantRuler(r, false);
    m.createCircleRuler(sRect{0, 0, 800, 600}, false);
    m.createTwoPointPers(r, false);
    // A non-zero angle, so that scaling or moving it by mistake would show in the comparisons
    // below.
    static_cast<TParallelData*>(m.getRulerData(0))->setAngle(0.3f, false);

    // With true the result is a new list owned by the caller and m stays as it was. The uneven
    // factors 2 and 0.5 would expose swapped axes.
    const std::unique_ptr<TRulerMngr> scaled = m.changeSizeAll(sFSize{2, 0.5f}, true);
    ASSERT_NE(scaled, nullptr);
    ASSERT_EQ(scaled->Count(), 4);
    EXPECT_EQ(static_cast<TParallelData*>(scaled->getRulerData(0))->rulerData(),
              static_cast<TParallelData*>(m.getRulerData(0))->rulerData());
    EXPECT_EQ(static_cast<TRadiantData*>(scaled->getRulerData(1))->rulerData().pos, (sFPos{1000, 125}));
    const SCircleRulerData& c = static_cast<TCircleRulerData*>(scaled->getRulerData(2))->rulerData();
    EXPECT_EQ(c.radius.x, 400);
    EXPECT_EQ(c.radius.y, 100);
    // (400, 300) becomes (800, 150) and the radii (400, 100), which puts the top handle at 150 -
    // 100 = 50.
    EXPECT_EQ(c.ctrlCenter.pos, (sFPos{800, 150}));
    EXPECT_EQ(c.ctrlTop.pos, (sFPos{800, 50}));
    EXPECT_EQ(c.angle, 0);
    const auto& ps = static_cast<const TPerspectiveData&>(*scaled->getRulerData(3));
    // A reference into m, not a copy, so the checks after movePosAll read the moved ruler through
    // it.
    const auto& po = static_cast<const TPerspectiveData&>(*m.getRulerData(3));
    EXPECT_EQ(ps.eyeLevel().movePoint.pos, (sFPos{1000, 125}));
    EXPECT_EQ(ps.vanishingPoints()[1].vanishingPoint.pos, (sFPos{1600, 125}));
    EXPECT_EQ(ps.gridPoint().floorPoint3.pos,
              (sFPos{po.gridPoint().floorPoint3.pos.x * 2, po.gridPoint().floorPoint3.pos.y * 0.5f}));
    // Only positions are scaled; the line angles are carried over unchanged, even with uneven
    // factors.
    EXPECT_EQ(ps.vanishingPoints()[0].persLine1.angle, po.vanishingPoints()[0].persLine1.angle);
    // The other copies wait for the next edit.
    EXPECT_EQ(ps.tmpEyeLevel().movePoint.pos, (sFPos{500, 250}));
    // The source is untouched.
    EXPECT_EQ(static_cast<TRadiantData*>(m.getRulerData(1))->rulerData().pos, (sFPos{500, 250}));

    // With false the list is moved in place and there is no new list to return. (500, 250) plus
    // (-5, 3) is (495, 253).
    EXPECT_EQ(m.movePosAll(TPoint{-5, 3}, false), nullptr);
    EXPECT_EQ(static_cast<TRadiantData*>(m.getRulerData(1))->rulerData().pos, (sFPos{495, 253}));
    EXPECT_EQ(static_cast<TCircleRulerData*>(m.getRulerData(2))->rulerData().ctrlLeft.pos, (sFPos{195, 303}));
    EXPECT_EQ(po.eyeLevel().rotPoint2.pos, (sFPos{495, 253}));
    EXPECT_EQ(po.gridPoint().groundLevel.pos, (sFPos{-5, 3}));
    EXPECT_EQ(static_cast<TParallelData*>(m.getRulerData(0))->rulerData().angle, 0.3f);
}

// ---- perspective eye-level edits ----

namespace {

// A two-point ruler with its rotation handles placed 100 to either side of
// the eye's move point, as the window places them before an edit.
std::unique_ptr<TPerspectiveData> editableTwoPoint(float angle = 0) {
    auto p = std::make_unique<TPerspectiveData>(false);
    p->initTwoPointParam(sRect{0, 0, 1000, 500});
    SPersLineData& eye = p->eyeLevel();
    // Sets only the eye level's own angle. The vanishing points, the floor and the two handles
    // stay in their level layout, so tests can compute a rotation from known positions.
    eye.angle = angle;
    eye.rotPoint1.pos = {eye.movePoint.pos.x + 100, eye.movePoint.pos.y};
    eye.rotPoint2.pos = {eye.movePoint.pos.x - 100, eye.movePoint.pos.y};
    // Comes last because it copies the committed data into the temporary copy; changes made to eye
    // after it would be missing from the edit.
    p->prepareMovePoint();
    return p;
}

} // namespace

TEST(TPerspectiveEdit, MovingTheEyeMovesTheWholeRuler) {
    auto p = editableTwoPoint();
    sFPos target;
    // Turns a mouse offset into an absolute target, (500, 250) + (30, -12), which movePoint then
    // takes as a position. The index is -1 because the eye is not one of the vanishing points.
    ASSERT_TRUE(p->getCorrectpos(sFSize{30, -12}, -1, persCmdMoveEye, 0, target));
    EXPECT_EQ(target, (sFPos{530, 238}));
    ASSERT_TRUE(p->movePoint(target, -1, persCmdMoveEye));
    EXPECT_EQ(p->tmpEyeLevel().movePoint.pos, (sFPos{530, 238}));
    EXPECT_EQ(p->tmpVanishings()[1].vanishingPoint.pos, (sFPos{830, 238}));
    // Read from the committed copy, which is the fixed base of the edit: the temporary position is
    // the base plus the whole offset.
    const sFPos f = p->gridPoint().widthPoint.pos;
    EXPECT_EQ(p->tmpGridPoint().widthPoint.pos, (sFPos{f.x + 30, f.y - 12}));
    // The rotation handles stay for the window to place again.
    EXPECT_EQ(p->tmpEyeLevel().rotPoint1.pos, (sFPos{600, 250}));
    // The view copy shows the edit; the committed copy waits for completion.
    EXPECT_EQ(p->viewVanishings(), p->tmpVanishings());
    EXPECT_EQ(p->vanishingPoints()[1].vanishingPoint.pos, (sFPos{800, 250}));
    p->completeMovePoint();
    EXPECT_EQ(p->vanishingPoints()[1].vanishingPoint.pos, (sFPos{830, 238}));
}

TEST(TPerspectiveEdit, ShiftLocksTheEyeMoveToItsDirectionOrItsPerpendicular) {
    struct Case {
        float angle;
        sFSize move;
        sFPos want; // offset from the move point
    } cases[] = {
        {0, {30, 10}, {30, 0}},
        {0, {10, 30}, {0, 30}},
        {0, {20, 20}, {20, 0}}, // equal components favour the eye level
        {float(kPi / 4), {20, 0}, {10, 10}},
    };
    // In the last case the eye level runs at 45 degrees. The move (20, 0) has 14.14 along it and
    // 14.14 across it, the tie goes to the eye level, and 14.14 along 45 degrees is (10, 10).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto p = editableTwoPoint(c.angle);
        sFPos t;
        ASSERT_TRUE(p->getCorrectpos(c.move, -1, persCmdMoveEye, persShift, t));
        EXPECT_NEAR(t.x - 500, c.want.x, 1e-3);
        EXPECT_NEAR(t.y - 250, c.want.y, 1e-3);
        // With another key besides Shift nothing is locked.
        ASSERT_TRUE(p->getCorrectpos(c.move, -1, persCmdMoveEye, persShift | persCtrl, t));
        EXPECT_EQ(t, (sFPos{500 + c.move.x, 250 + c.move.y}));
    }
}

TEST(TPerspectiveEdit, ShiftSnapsARotationTo15Degrees) {
    struct Case {
        long double degrees;
        long double want;
    } cases[] = {{7, 0}, {8, 15}, {-1, 360}, {52, 45}};
    // The nearest multiple wins: 52 / 15 = 3.47 gives step 3, or 45 degrees. -1 is treated as 359
    // and so ends at step 24, a full turn, rather than at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.degrees));
        auto p = editableTwoPoint();
        const long double r = c.degrees * kPi / 180;
        // From the handle at (600, 250) to 100 from the centre at that angle.
        const sFSize move{float(500 + 100 * cosl(r) - 600), float(250 + 100 * sinl(r) - 250)};
        sFPos t;
        ASSERT_TRUE(p->getCorrectpos(move, -1, persCmdRotEye1, persShift, t));
        // The number of 15-degree steps, multiplied below by the step in radians.
        const long double k = c.want / 15;
        EXPECT_NEAR(t.x, 500 + 100 * cosl(k * 0.2617994L), 1e-3);
        EXPECT_NEAR(t.y, 250 + 100 * sinl(k * 0.2617994L), 1e-3);
    }
}

TEST(TPerspectiveEdit, RotationHandleTurnsTheRulerAboutTheEye) {
    auto p = editableTwoPoint();
    const sFPos c{500, 250};
    const sFPos pos{600, 350};
    ASSERT_TRUE(p->movePoint(pos, -1, persCmdRotEye1));
    // pos is (100, 100) from the eye, so the angle is 45 degrees. The handle lands on pos itself,
    // 141 from the centre, and is not pulled back to its former distance of 100.
    const float a = vectorAngle(c, pos);
    EXPECT_EQ(p->tmpEyeLevel().angle, a);
    EXPECT_EQ(p->tmpEyeLevel().rotPoint1.pos, pos);
    sFPos v1 = p->vanishingPoints()[1].vanishingPoint.pos;
    // The expected point is the committed one turned by the same helper, so exact equality holds.
    // It moves from (800, 250) to about (712.1, 462.1).
    rotatePoint(v1, c, a);
    EXPECT_EQ(p->tmpVanishings()[1].vanishingPoint.pos, v1);
    EXPECT_EQ(p->tmpVanishings()[0].persLine2.angle,
              float(p->vanishingPoints()[0].persLine2.angle + (long double)a));
    sFPos h2 = p->gridPoint().heightPoint2.pos;
    rotatePoint(h2, c, a);
    EXPECT_EQ(p->tmpGridPoint().heightPoint2.pos, h2);

    // A handle dropped on the move point: angle 0 for the first, pi for the
    // second.
    ASSERT_TRUE(p->movePoint(c, -1, persCmdRotEye1));
    EXPECT_EQ(p->tmpEyeLevel().angle, 0);
    ASSERT_TRUE(p->movePoint(c, -1, persCmdRotEye2));
    EXPECT_EQ(p->tmpEyeLevel().angle, float(kPi));
}

TEST(TPerspectiveEdit, LevellingAndTheOptionAngle) {
    auto p = editableTwoPoint(0.5f);
    const sFPos c{500, 250};
    // Levelling ignores the position passed in: the ruler is turned by minus its committed angle
    // about the eye, and the view copy is refreshed as well.
    ASSERT_TRUE(p->movePoint(sFPos{0, 0}, -1, persCmdLevelEye));
    EXPECT_EQ(p->tmpEyeLevel().angle, 0);
    sFPos f1 = p->gridPoint().floorPoint1.pos;
    rotatePoint(f1, c, -0.5f);
    EXPECT_EQ(p->tmpGridPoint().floorPoint1.pos, f1);
    EXPECT_EQ(p->viewEyeLevel(), p->tmpEyeLevel());

    // The option pane's angle: the rotation is wrapped into one turn.
    auto q = editableTwoPoint(3.0f);
    q->rotEyeLevel(-3.0f, persCmdEyeAngle);
    EXPECT_EQ(q->tmpEyeLevel().angle, -3.0f);
    // From 3.0 to -3.0 the difference is -6.0, which one added turn makes 0.2832. The lines turn
    // by this short way, while the eye level stores the requested -3.0.
    const long double d = -6.0L + 2 * kPi;
    EXPECT_EQ(q->tmpVanishings()[0].persLine1.angle, float(q->vanishingPoints()[0].persLine1.angle + d));
    // rotEyeLevel leaves the view copy; other commands do nothing.
    EXPECT_NE(q->viewEyeLevel().angle, -3.0f);
    q->rotEyeLevel(1.0f, persCmdRotEye1);
    EXPECT_EQ(q->tmpEyeLevel().angle, -3.0f);
}

TEST(TPerspectiveEdit, UnknownCommandsAreRefused) {
    auto p = editableTwoPoint();
    // A copy by value; a reference would follow the ruler and make the later comparisons
    // meaningless.
    const TArrayVanishingPoint before = p->tmpVanishings();
    // Starts non-zero so that the reset to (0, 0) on refusal can be seen. The levelling and angle
    // commands are refused here too, although movePoint and rotEyeLevel carry them out, because
    // they have no drag target.
    sFPos t{1, 1};
    for (int cmd :
         std::initializer_list<int>{persCmdNone, -3, persCmdFloor1, persCmdLevelEye, persCmdEyeAngle, 26}) {
        SCOPED_TRACE(cmd);
        EXPECT_FALSE(p->getCorrectpos(sFSize{5, 5}, 0, cmd, 0, t));
        EXPECT_EQ(t, (sFPos{0, 0}));
    }
    EXPECT_FALSE(p->movePoint(sFPos{5, 5}, -1, persCmdNone));
    EXPECT_FALSE(p->movePoint(sFPos{5, 5}, -1, -3));
    EXPECT_EQ(p->tmpVanishings(), before);
    // Above 20 (floor commands with Ctrl) nothing changes but the view.
    EXPECT_TRUE(p->movePoint(sFPos{5, 5}, -1, 22));
    EXPECT_EQ(p->tmpVanishings(), before);
    // A target far outside is held to the clamp.
    ASSERT_TRUE(p->getCorrectpos(sFSize{3e9f, -3e9f}, -1, persCmdMoveEye, 0, t));
    EXPECT_EQ(t, (sFPos{2147483648.0f, -2147483648.0f}));
}
