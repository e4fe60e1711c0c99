// Dragging the transform frame as the document window does: which marker a
// press hits, which command it performs, the steps of a drag, the geometry
// of each command, and values typed into the tool options.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "transform/selectTransform.h"

namespace {

// Pi / 180. The tests write angles in degrees, while the frame's angles are in radians.
constexpr float kDeg = 0.017453292519943295f;

// Builds a frame with no layer manager behind it, which is enough for pure geometry. The default
// is 200 x 100 with its centre at (100, 50), the numbers most expectations below start from. The
// check is EXPECT because ASSERT returns without a value and so cannot be used in a function that
// returns one.
std::unique_ptr<TSelectTransform> makeFrame(const sRect& r = {0, 0, 200, 100}) {
    auto t = std::make_unique<TSelectTransform>(nullptr, 0, nullptr);
    EXPECT_TRUE(t->setFirstParam(r, transTargetLayer, mmNearestNeighbor, {1000, 1000}, 0));
    return t;
}

sFPos view(const TSelectTransform& t, eMarkerType m) {
    return t.FViewPoints[size_t(m)];
}

sFPos add(const sFPos& p, float dx, float dy) {
    return {p.x + dx, p.y + dy};
}

// One drag: press on the marker's point (or at `from`), the moves, release.
void drag(TSelectTransform& t, eMarkerType marker, eTransformCommand cmd, const sFPos& from,
          const std::vector<sFPos>& moves) {
    // Marker and command are written directly, past the hit test and the key table, so a test can
    // pair a marker with a command of its choice. Both are in place before dragStart, as they are
    // when a real press has been resolved.
    t.FMarkerTypeNow = marker;
    t.FTransformCommand = cmd;
    t.dragStart(from);
    for (const sFPos& p : moves) t.transform(p);
    t.dragEnd();
}

// Presses exactly on the marker's current view point, so (dx, dy) is the whole step of the
// pointer, with no offset between the press and the marker.
void dragBy(TSelectTransform& t, eMarkerType marker, eTransformCommand cmd, float dx, float dy) {
    const sFPos p = view(t, marker);
    drag(t, marker, cmd, p, {add(p, dx, dy)});
}

// The order runs round the frame from the top-left, and the tests index it as 0 to 3. The points
// are returned by value, so a saved result stays as it was while the frame goes on changing.
std::array<sFPos, 4> corners(const TSelectTransform& t) {
    return {t.FViewPoints[mtTopLeft], t.FViewPoints[mtTopRight], t.FViewPoints[mtBottomRight],
            t.FViewPoints[mtBottomLeft]};
}

} // namespace

// ---- hit test ----

TEST(TransformMarkers, HitTestOrderAndHalfOpenRadius) {
    auto t = makeFrame();
    // The anchor attached to the top-left corner is tested before the corner.
    t->MoveAnchor({3, 2});
    // MoveAnchor was given (3, 2) but the anchor lands on (0, 0), because it snaps to the corner
    // nearby. The first case below relies on the two points coinciding.
    ASSERT_EQ(view(*t, mtAnchor), (sFPos{0, 0}));
    ASSERT_EQ(t->FMarkerTypeOnAnchor, mtTopLeft);

    // A marker at m is hit from m - r up to, but not including, m + r on each axis. For the corner
    // at x = 200 with r = 10, that takes in 190 and leaves out 210. In the last case the left
    // marker is 5 away with a radius of 4, so the point counts as outside.
    const struct {
        sFPos p;
        float r;
        eMarkerType want;
    } cases[] = {
        {{0, 0}, 10, mtAnchor},
        {{210, 0}, 10, mtOuterBoundary}, // exactly r to the right of the top-right corner
        {{190, 0}, 10, mtTopRight},      // exactly r to the left
        {{200, 90}, 10, mtBottomRight},  // exactly r above the bottom-right corner
        {{200, 110}, 10, mtOuterBoundary},
        {{100, 0}, 0, mtTop},
        {{100.5f, 0}, 0, mtInnerBoundary}, // radius 0: only an exact hit, else the inside
        {{200, 50}, 0, mtRight},
        {{100, 50}, 10, mtInnerBoundary}, // the centre is never a marker
        {{150, 25}, 10, mtInnerBoundary},
        {{250, 50}, 10, mtOuterBoundary},
        {{-5, 50}, 4, mtOuterBoundary},
    };
    for (const auto& c : cases) {
        t->setMarkerTypeInPos(c.p, c.r);
        EXPECT_EQ(t->FMarkerTypeNow, c.want) << c.p.x << "," << c.p.y << " r " << c.r;
    }
}

// The inside test has to follow the turned outline and not the upright rectangle, so the points
// are chosen where the two disagree or nearly do.
TEST(TransformMarkers, HitTestInsideATurnedFrame) {
    auto t = makeFrame();
    ASSERT_TRUE(t->changeTransformParam(tcRotate, 0, 0, 45 * kDeg));
    // (170, 50) lies inside the upright rectangle but outside the frame
    // turned by 45 degrees about its centre.
    t->setMarkerTypeInPos({170, 50}, 1);
    // The point is 70 to the right of the centre. Measured along the turned axes that is about
    // 49.5 each way, just within the half height of 50.
    EXPECT_EQ(t->FMarkerTypeNow, mtInnerBoundary);
    // This point is inside the upright rectangle, but it lies about 92 across the turned frame,
    // well beyond the half height of 50.
    t->setMarkerTypeInPos({190, 10}, 1);
    EXPECT_EQ(t->FMarkerTypeNow, mtOuterBoundary);
    // The reverse case: 20 below the upright rectangle, yet about 49.5 along each turned axis and
    // therefore inside.
    t->setMarkerTypeInPos({100, 120}, 1);
    EXPECT_EQ(t->FMarkerTypeNow, mtInnerBoundary);
}

// ---- command table ----

TEST(TransformMarkers, CommandByModeMarkerAndKeys) {
    // One frame serves the whole table, so each row sets mode, marker and the proportional flag
    // before asking. Otherwise a value from the row before would leak into the result.
    auto t = makeFrame();
    // The same keys can mean different things by marker: Shift in free transform scales a corner
    // proportionally but leaves an edge with plain scaling. Outside the frame the mode decides,
    // with rotation in the rotate and free transform modes and nothing in the scale mode.
    const struct {
        eTransformMode mode;
        eMarkerType marker;
        eCommandShiftType keys;
        bool forceProportional;
        eTransformCommand want;
    } cases[] = {
        {tmFreeTransform, mtTopLeft, csNone, false, tcScale},
        {tmFreeTransform, mtTopLeft, csNone, true, tcScaleProportionally},
        {tmFreeTransform, mtTop, csShift, false, tcScale},
        {tmFreeTransform, mtTopLeft, csShift, false, tcScaleProportionally},
        {tmFreeTransform, mtBottomRight, csCtrlAlt, false, tcDistortSymmetry},
        {tmFreeTransform, mtLeft, csCtrlAlt, false, tcDistortAnchor},
        {tmFreeTransform, mtRight, csShiftCtrlAlt, false, tcSkewAnchor},
        {tmFreeTransform, mtBottomLeft, csShiftCtrlAlt, false, tcPerspective},
        {tmScale, mtRight, csShiftAlt, false, tcScaleAnchorProportionally},
        {tmRotate, mtTop, csShiftCtrl, false, tcRotate},
        {tmSkew, mtTopRight, csAlt, false, tcSkewSymmetry},
        {tmSkew, mtTopRight, csShiftAlt, false, tcPerspective},
        {tmPerspective, mtBottom, csNone, false, tcSkew},
        {tmDistort, mtTopLeft, csShift, false, tcSkew},
        {tmDistort, mtTop, csAlt, false, tcDistortAnchor},
        {tmScale, mtAnchor, csShift, false, tcAnchor},
        {tmScale, mtInnerBoundary, csNone, false, tcMove},
        {tmScale, mtInnerBoundary, csShiftAlt, false, tcMoveOneSide},
        {tmScale, mtOuterBoundary, csNone, false, tcDoNothing},
        {tmRotate, mtOuterBoundary, csNone, false, tcRotate},
        {tmFreeTransform, mtOuterBoundary, csCtrl, false, tcRotate},
        {tmFreeTransform, mtCenter, csNone, false, tcDoNothing},
        {tmFreeTransform, mtNone, csNone, false, tcDoNothing},
    };
    for (const auto& c : cases) {
        t->FTransformMode = c.mode;
        t->FMarkerTypeNow = c.marker;
        t->FForceScaleProportionally = c.forceProportional;
        t->SetTransformCommand(c.keys);
        EXPECT_EQ(t->FTransformCommand, c.want)
            << "mode " << c.mode << " marker " << c.marker << " keys " << c.keys;
    }
}

// ---- drag protocol ----

TEST(TransformDrag, MoveBackToTheLastPositionChangesNothingButMarksModified) {
    // The first step moves by (10.5, 3), which counts as (10, 3) in whole pixels. The second goes
    // to the same position and must leave points and offsets alone while still marking the frame
    // as modified.
    auto t = makeFrame();
    t->FMarkerTypeNow = mtInnerBoundary;
    t->FTransformCommand = tcMove;
    t->dragStart({50, 50});
    t->transform({60.5f, 53});
    const auto points = t->FViewPoints;
    const float mx = t->FMoveDx, my = t->FMoveDy;
    // Cleared between the two steps, so the flag seen afterwards can only come from the repeated
    // one.
    t->FModify = false;
    t->transform({60.5f, 53});
    EXPECT_TRUE(t->FModify);
    EXPECT_EQ(t->FViewPoints, points);
    EXPECT_EQ(t->FMoveDx, mx);
    EXPECT_EQ(t->FMoveDy, my);
    EXPECT_EQ(view(*t, mtTopLeft), (sFPos{10, 3}));
}

TEST(TransformDrag, MovementCountsInWholePixels) {
    // Fractions are cut towards zero: 0.9 and -0.9 both give 0, and 2.75 gives 2. The one-sided
    // move keeps the larger component and drops the other. A tie such as (7, 7) goes to the
    // vertical, while (8, 7) is horizontal.
    const struct {
        eTransformCommand cmd;
        sFPos step;
        sFPos want;
    } cases[] = {
        {tcMove, {0.9f, -0.9f}, {0, 0}},   {tcMove, {1.0f, -1.0f}, {1, -1}}, {tcMove, {2.75f, 0.5f}, {2, 0}},
        {tcMoveOneSide, {5, -7}, {0, -7}}, {tcMoveOneSide, {7, 7}, {0, 7}},  {tcMoveOneSide, {8, 7}, {8, 0}},
    };
    for (const auto& c : cases) {
        auto t = makeFrame();
        drag(*t, mtInnerBoundary, c.cmd, {50, 50}, {add({50, 50}, c.step.x, c.step.y)});
        EXPECT_EQ(view(*t, mtTopLeft), c.want)
            << "command " << c.cmd << " step " << c.step.x << "," << c.step.y;
        // The opposite corner and the anchor must shift by the same amount, which shows that the
        // frame moved as a whole and was not stretched.
        EXPECT_EQ(view(*t, mtBottomRight), add({200, 100}, c.want.x, c.want.y));
        EXPECT_EQ(view(*t, mtAnchor), add({100, 50}, c.want.x, c.want.y));
    }
}

TEST(TransformDrag, ShiftInsideTheFrameMovesAlongOneAxisOnly) {
    // The document asks the table with Shift held inside the frame.
    auto t = makeFrame();
    // Here the command comes from the key table, so this covers the path from Shift to the axis
    // choice. The step is (5, -7), and the vertical part wins.
    t->FMarkerTypeNow = mtInnerBoundary;
    t->SetTransformCommand(csShift);
    ASSERT_EQ(t->FTransformCommand, tcMoveOneSide);
    t->dragStart({50, 50});
    t->transform({55, 43});
    EXPECT_EQ(view(*t, mtTopLeft), (sFPos{0, -7}));
    t->dragEnd();
}

// Eight drags of 45 degrees add up to a full turn. The frame angle must stay within -pi to pi
// throughout, and the corners must come back to their start without visible drift.
TEST(TransformDrag, FullTurnInSeveralDragsKeepsTheFrameAngleInRange) {
    auto t = makeFrame();
    const sFPos c{100, 50};
    const float r = 300;
    for (int32_t i = 0; i < 8; ++i) {
        const float a0 = float(i) * 45 * kDeg, a1 = float(i + 1) * 45 * kDeg;
        const sFPos from{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
        const sFPos to{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
        // The pointer circles 300 from the centre while the corners are about 112 away, so the hit
        // test finds the outside however far the frame has turned.
        t->setMarkerTypeInPos(from, 10);
        ASSERT_EQ(t->FMarkerTypeNow, mtOuterBoundary);
        t->SetTransformCommand(csNone);
        ASSERT_EQ(t->FTransformCommand, tcRotate);
        t->dragStart(from);
        t->transform(to);
        t->dragEnd();
        EXPECT_GE(t->FFrameAngle, -std::numbers::pi_v<float>) << "drag " << i;
        EXPECT_LE(t->FFrameAngle, std::numbers::pi_v<float>) << "drag " << i;
        // The remainder brings the expected total into the same range: after the fifth drag 225
        // degrees is expected as -135.
        EXPECT_NEAR(t->FLastOptAngle, std::remainder(float(i + 1) * 45 * kDeg, 2 * std::numbers::pi_v<float>),
                    1e-4)
            << "drag " << i;
    }
    EXPECT_NEAR(t->FFrameAngle, 0, 1e-4);
    const std::array<sFPos, 4> start{sFPos{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    const auto end = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(end[i].x, start[i].x, 0.05) << i;
        EXPECT_NEAR(end[i].y, start[i].y, 0.05) << i;
    }
    EXPECT_EQ(view(*t, mtAnchor), c);
}

TEST(TransformDrag, ViewCoordinatesNearAWholeNumberSnapToIt) {
    const struct {
        float in, want;
    } cases[] = {
        {10.003f, 10},    {10.004f, 10.004f}, {9.997f, 10},
        {9.996f, 9.996f}, {-4.0039f, -4},     {-4.0041f, -4.0041f},
    };
    for (const auto& c : cases) {
        auto t = makeFrame();
        t->FTransformCommand = tcScale;
        // The values are planted in the frame's own points and updateViewPoints derives the view
        // from them without a drag. One goes into an x and the other into a y, so both axes are
        // checked.
        t->FTransPoints[mtTopLeft].x = c.in;
        t->FTransPoints[mtBottomRight].y = c.in;
        t->updateViewPoints();
        EXPECT_EQ(view(*t, mtTopLeft).x, c.want) << c.in;
        EXPECT_EQ(view(*t, mtBottomRight).y, c.want) << c.in;
    }
}

TEST(TransformDrag, TwoFlipsAboutAnUnmovedAnchorRestoreTheCorners) {
    auto t = makeFrame({10, 20, 211, 120});
    dragBy(*t, mtTopLeft, tcDistort, 13, -4); // not a rectangle any more
    const auto before = corners(*t);
    // The anchor is read after the distortion, because the flips mirror about the place where it
    // lies then. This one reading serves the horizontal and the vertical checks, so the anchor
    // must not wander in between.
    const sFPos anchor = view(*t, mtAnchor);
    t->flipHorizontal();
    auto mirrored = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mirrored[i].x, 2 * anchor.x - before[i].x) << i;
        EXPECT_EQ(mirrored[i].y, before[i].y) << i;
    }
    EXPECT_TRUE(t->FModify);
    t->flipHorizontal();
    // Mirroring takes x to 2a - x, and a second time gives x back. The comparison is exact, so a
    // flip may not leave even a rounding error behind.
    EXPECT_EQ(corners(*t), before);
    t->flipVertical();
    mirrored = corners(*t);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mirrored[i].y, 2 * anchor.y - before[i].y) << i;
    t->flipVertical();
    EXPECT_EQ(corners(*t), before);
}

TEST(TransformDrag, ScalePercentagesFollowTheDrag) {
    auto t = makeFrame();
    t->FMarkerTypeNow = mtRight;
    t->FTransformCommand = tcScale;
    t->dragStart({200, 50});
    // The right edge goes from 200 to 150, leaving 150 of 200, or 75 percent. The height is
    // untouched because an edge marker scales one axis.
    t->transform({150, 50});
    EXPECT_EQ(t->FScaleW, 75.0f);
    EXPECT_EQ(t->FScaleH, 100.0f);
    // Steps are measured from the press and not from the step before, so returning to the press
    // point brings back exactly 100 percent.
    t->transform({200, 50});
    EXPECT_EQ(t->FScaleW, 100.0f);
    EXPECT_EQ(t->FScaleH, 100.0f);
    t->dragEnd();
}

TEST(TransformDrag, ReleaseAfterATurnAboutAMovedAnchorKeepsTheView) {
    auto t = makeFrame();
    dragBy(*t, mtAnchor, tcAnchor, 40, 15); // the anchor off every marker
    ASSERT_EQ(t->FMarkerTypeOnAnchor, mtNone);
    // The anchor is now at (140, 65). The press lies straight to its right and the release
    // straight below it, so this is a quarter turn, although the two distances, 260 and 300,
    // differ.
    drag(*t, mtOuterBoundary, tcRotate, {400, 65}, {{140, 365}});
    ASSERT_NE(t->FFrameAngle, 0);
    const auto turned = corners(*t);
    // A step that moves nothing derives the view from the frame's own
    // points again; it must land where the release left it.
    drag(*t, mtTopLeft, tcScale, view(*t, mtTopLeft), {add(view(*t, mtTopLeft), 0.5f, 0.5f)});
    const auto again = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        // The drag of half a pixel counts as no movement, but the view was worked out afresh from
        // the turned points. The tolerance leaves room for float rounding and for nothing larger.
        EXPECT_NEAR(again[i].x, turned[i].x, 2e-3) << i;
        EXPECT_NEAR(again[i].y, turned[i].y, 2e-3) << i;
    }
    // And a move of a turned frame moves the view by the pointer's step.
    drag(*t, mtInnerBoundary, tcMove, {150, 60}, {{160, 55}});
    // The pointer went from (150, 60) to (160, 55). The view has to shift by (10, -5) on the
    // paper, not along the frame's turned axes.
    const auto moved = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(moved[i].x, turned[i].x + 10, 2e-3) << i;
        EXPECT_NEAR(moved[i].y, turned[i].y - 5, 2e-3) << i;
    }
}

// One frame gets a thousand steps of (0.25, -0.125), the other a single jump to the same end.
// Taken one by one the small steps would each truncate to nothing, so equal results prove that
// movement is counted from the press.
TEST(TransformDrag, ManySmallStepsEndWhereOneStepDoes) {
    const struct {
        eMarkerType marker;
        eTransformCommand cmd;
    } cases[] = {
        {mtBottomRight, tcScale},  {mtRight, tcScaleAnchor},  {mtTopLeft, tcPerspective},
        {mtLeft, tcDistortAnchor}, {mtInnerBoundary, tcMove}, {mtTopRight, tcScaleAnchorProportionally},
    };
    for (const auto& c : cases) {
        auto a = makeFrame({3, 7, 131, 90});
        auto b = makeFrame({3, 7, 131, 90});
        const sFPos from = c.marker == mtInnerBoundary ? sFPos{60, 40} : view(*a, c.marker);
        std::vector<sFPos> steps;
        for (int32_t i = 1; i <= 1000; ++i) steps.push_back(add(from, 0.25f * float(i), -0.125f * float(i)));
        drag(*a, c.marker, c.cmd, from, steps);
        drag(*b, c.marker, c.cmd, from, {steps.back()});
        EXPECT_EQ(a->FViewPoints, b->FViewPoints) << "command " << c.cmd;
        EXPECT_EQ(a->FTransPoints, b->FTransPoints) << "command " << c.cmd;
        EXPECT_EQ(a->FScaleW, b->FScaleW);
        EXPECT_EQ(a->FScaleH, b->FScaleH);
        // Without this check the test would also pass if both frames had stayed where they were.
        EXPECT_NE(a->FViewPoints, a->FFirstPoints) << "command " << c.cmd << " moved nothing";
    }
}

// ---- command geometry ----

TEST(TransformCommands, CornersAfterOneDrag) {
    // Frame 100 x 50 at the origin, anchor at its centre (50, 25).
    using Deltas = std::array<sFPos, 4>; // top-left, top-right, bottom-right, bottom-left
    // Each row gives the offsets expected at the four corners. Proportional scaling puts the
    // pointer's step on the diagonal: (20, 0) against (100, 50) is 2000 / 12500 = 0.16 of it,
    // hence (16, 8). Skew and perspective follow the larger component of the step, so (10, 3) acts
    // as 10 across. The last rows pair a command with a marker it has no effect on and expect an
    // unchanged frame.
    const struct {
        const char* what;
        eTransformCommand cmd;
        eMarkerType marker;
        sFPos d;
        Deltas want;
    } cases[] = {
        {"scale corner", tcScale, mtTopLeft, {10, 5}, {{{10, 5}, {0, 5}, {0, 0}, {10, 0}}}},
        {"scale edge", tcScale, mtTop, {7, 5}, {{{0, 5}, {0, 5}, {0, 0}, {0, 0}}}},
        {"scale edge inward", tcScale, mtLeft, {-4, 9}, {{{-4, 0}, {0, 0}, {0, 0}, {-4, 0}}}},
        {"proportional", tcScaleProportionally, mtBottomRight, {20, 0}, {{{0, 0}, {16, 0}, {16, 8}, {0, 8}}}},
        {"scale about the anchor, edge",
         tcScaleAnchor,
         mtRight,
         {10, 4},
         {{{-10, 0}, {10, 0}, {10, 0}, {-10, 0}}}},
        {"scale about the anchor, corner",
         tcScaleAnchor,
         mtBottomRight,
         {10, 10},
         {{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}}},
        {"skew horizontal", tcSkew, mtTopLeft, {10, 3}, {{{10, 0}, {0, 0}, {0, 0}, {0, 0}}}},
        {"skew vertical", tcSkew, mtTopLeft, {3, 10}, {{{0, 10}, {0, 0}, {0, 0}, {0, 0}}}},
        {"skew edge", tcSkew, mtBottom, {6, 9}, {{{0, 0}, {0, 0}, {6, 0}, {6, 0}}}},
        {"skew symmetric", tcSkewSymmetry, mtTopLeft, {10, 3}, {{{10, 0}, {0, 0}, {-10, 0}, {0, 0}}}},
        {"skew symmetric vertical", tcSkewSymmetry, mtTopRight, {2, -9}, {{{0, 0}, {0, -9}, {0, 0}, {0, 9}}}},
        {"perspective", tcPerspective, mtTopLeft, {6, 0}, {{{6, 0}, {-6, 0}, {0, 0}, {0, 0}}}},
        {"perspective vertical", tcPerspective, mtBottomRight, {1, 5}, {{{0, 0}, {0, -5}, {0, 5}, {0, 0}}}},
        {"distort", tcDistort, mtTopLeft, {4, -3}, {{{4, -3}, {0, 0}, {0, 0}, {0, 0}}}},
        {"distort edge", tcDistort, mtRight, {4, -3}, {{{0, 0}, {4, -3}, {4, -3}, {0, 0}}}},
        {"distort symmetric", tcDistortSymmetry, mtTopLeft, {4, -3}, {{{4, -3}, {0, 0}, {-4, 3}, {0, 0}}}},
        {"distort about the anchor",
         tcDistortAnchor,
         mtRight,
         {5, 3},
         {{{-5, -3}, {5, 3}, {5, 3}, {-5, -3}}}},
        {"scale inside the frame", tcScale, mtInnerBoundary, {9, 9}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
        {"perspective on an edge", tcPerspective, mtTop, {9, 9}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
        {"skew about the anchor, corner",
         tcSkewAnchor,
         mtTopLeft,
         {9, 9},
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    };
    const Deltas start{sFPos{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    for (const auto& c : cases) {
        auto t = makeFrame({0, 0, 100, 50});
        // Markers whose class is above 1 are pressed at (30, 30), a spot inside the 100 x 50
        // frame, instead of at a view point.
        const sFPos from = markerClass(c.marker) <= 1 ? view(*t, c.marker) : sFPos{30, 30};
        drag(*t, c.marker, c.cmd, from, {add(from, c.d.x, c.d.y)});
        const auto got = corners(*t);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], add(start[i], c.want[i].x, c.want[i].y)) << c.what << ", corner " << i;
    }
}

TEST(TransformCommands, ProportionalScaleKeepsTheRatio) {
    // The steps cover pure width, pure height, a shrinking pull and one that lies exactly on the
    // diagonal of the 100 x 50 frame.
    for (const sFPos d : {sFPos{20, 0}, sFPos{0, 30}, sFPos{-40, 7}, sFPos{64, 32}}) {
        auto t = makeFrame({0, 0, 100, 50});
        dragBy(*t, mtBottomRight, tcScaleProportionally, d.x, d.y);
        const sFPos br = view(*t, mtBottomRight);
        // Whole-pixel movement along the diagonal: the height follows the
        // width to within the truncation of one pixel.
        EXPECT_NEAR(br.y * 2, br.x, 2.0f) << d.x << "," << d.y;
        EXPECT_EQ(view(*t, mtTopLeft), (sFPos{0, 0}));
    }
}

TEST(TransformCommands, ScaleFollowsTheVanishingPointsOfAPerspectiveFrame) {
    auto t = makeFrame({0, 0, 100, 50});
    // Pulling one top corner in by 20 brings the other in as well, so the top runs from 20 to 80
    // over a base of 0 to 100. The lines of the two sides meet at (50, -75).
    dragBy(*t, mtTopLeft, tcPerspective, 20, 0); // trapezoid: top 60 wide
    ASSERT_EQ(view(*t, mtTopLeft), (sFPos{20, 0}));
    ASSERT_EQ(view(*t, mtTopRight), (sFPos{80, 0}));
    t->FMarkerTypeNow = mtBottomRight;
    t->FTransformCommand = tcScale;
    t->dragStart(view(*t, mtBottomRight));
    // The meeting point of the sides has to be known once the drag has started, since the scaling
    // step below depends on it.
    ASSERT_TRUE(t->FHasVanishingPoint2);
    t->transform(add(view(*t, mtBottomRight), 0, 50)); // double the height
    t->dragEnd();
    // The side edges keep aiming at the point where they meet.
    const sFPos vp = t->FVanishingPoint2;
    for (const auto& [a, b] : {std::pair{mtTopLeft, mtBottomLeft}, std::pair{mtTopRight, mtBottomRight}}) {
        const sFPos p = view(*t, a), q = view(*t, b);
        // The cross product is 0 when both ends of a side and the vanishing point are on one line.
        // With the base pulled down to y = 100, that means the base widens as it descends and does
        // not keep its width of 100.
        const float cross = (q.x - p.x) * (vp.y - p.y) - (q.y - p.y) * (vp.x - p.x);
        EXPECT_NEAR(cross, 0, 0.05f) << a;
    }
    EXPECT_EQ(view(*t, mtBottomRight).y, 100);
}

// ---- numeric edits ----

TEST(TransformNumeric, WidthHalvedThenRestored) {
    // The centre is at x = 110, so half of the width of 200 leaves 60 to 160 while the height
    // stays.
    auto t = makeFrame({10, 20, 210, 120});
    const auto start = corners(*t);
    ASSERT_TRUE(t->changeTransformParam(tcScale, 50, 100, 0));
    const auto half = corners(*t);
    EXPECT_EQ(half[0], (sFPos{60, 20}));
    EXPECT_EQ(half[2], (sFPos{160, 120}));
    EXPECT_EQ(t->FScaleW, 50);
    // Percentages refer to the original size and not to the current one: typing 100 after 50
    // restores the start, where a relative reading would change nothing.
    ASSERT_TRUE(t->changeTransformParam(tcScale, 100, 100, 0));
    EXPECT_EQ(corners(*t), start);
    EXPECT_TRUE(t->FModify);
}

TEST(TransformNumeric, RotationIsAbsolute) {
    auto t = makeFrame();
    ASSERT_TRUE(t->changeTransformParam(tcRotate, 0, 0, 90 * kDeg));
    const auto once = corners(*t);
    // The corner is (-100, -50) from the centre. A quarter turn takes (x, y) to (-y, x), giving
    // (50, -100) and so (150, -50).
    EXPECT_NEAR(once[0].x, 150, 1e-3);
    EXPECT_NEAR(once[0].y, -50, 1e-3);
    ASSERT_TRUE(t->changeTransformParam(tcRotate, 0, 0, 90 * kDeg));
    EXPECT_EQ(corners(*t), once);
    EXPECT_NEAR(t->FFrameAngle, 90 * kDeg, 1e-6);

    auto u = makeFrame();
    ASSERT_TRUE(u->changeTransformParam(tcRotate, 0, 0, 0));
    ASSERT_TRUE(u->changeTransformParam(tcRotate, 0, 0, 190 * kDeg));
    // The frame angle is wrapped into range, 190 degrees becoming -170, while the last typed angle
    // is kept as entered.
    EXPECT_NEAR(u->FFrameAngle, -170 * kDeg, 1e-5);
    EXPECT_EQ(u->FLastOptAngle, 190 * kDeg);
}

TEST(TransformNumeric, TypedAnchorAttachesToANearCornerAndScalingKeepsIt) {
    // The catch range is half open, like that of the hit test: 8 to the left of and above the
    // corner still attaches, 8 to the right does not. Unlike in the hit test, the centre takes
    // part here.
    const struct {
        sFPos typed;
        eMarkerType on;
        sFPos at;
    } cases[] = {
        {{195, 4}, mtTopRight, {200, 0}}, {{192, -8}, mtTopRight, {200, 0}},
        {{208, 0}, mtNone, {208, 0}}, // exactly 8 to the right: free
        {{104, 47}, mtCenter, {100, 50}}, {{60, 60}, mtNone, {60, 60}},
    };
    for (const auto& c : cases) {
        auto t = makeFrame();
        ASSERT_TRUE(t->changeTransformParam(tcAnchor, c.typed.x, c.typed.y, 0));
        EXPECT_EQ(t->FMarkerTypeOnAnchor, c.on) << c.typed.x << "," << c.typed.y;
        EXPECT_EQ(view(*t, mtAnchor), c.at) << c.typed.x << "," << c.typed.y;
    }
    auto t = makeFrame();
    ASSERT_TRUE(t->changeTransformParam(tcAnchor, 195, 4, 0));
    ASSERT_TRUE(t->changeTransformParam(tcScale, 50, 50, 0));
    // The anchor sits on the top-right corner, so that corner stays and the frame shrinks towards
    // it, from 200 x 100 to 100 x 50.
    EXPECT_EQ(view(*t, mtTopRight), (sFPos{200, 0}));
    EXPECT_EQ(view(*t, mtTopLeft), (sFPos{100, 0}));
    EXPECT_EQ(view(*t, mtBottomLeft), (sFPos{100, 50}));
}

// With the width at 0 no factor can bring it back to 100 percent. The edit has to be refused as a
// whole, leaving points and the modified flag alone and letting no infinity or NaN into the view.
TEST(TransformNumeric, ScaleOfACollapsedFrameIsRefused) {
    auto t = makeFrame();
    dragBy(*t, mtRight, tcScale, -200, 0); // the right edge onto the left one
    ASSERT_EQ(t->FScaleW, 0);
    const auto points = t->FViewPoints;
    const auto trans = t->FTransPoints;
    t->FModify = false;
    EXPECT_FALSE(t->changeTransformParam(tcScale, 100, 100, 0));
    EXPECT_EQ(t->FViewPoints, points);
    EXPECT_EQ(t->FTransPoints, trans);
    EXPECT_FALSE(t->FModify);
    for (const sFPos& p : t->FViewPoints) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    auto u = makeFrame();
    // A percentage that is not a number is refused, and so is distortion as a typed edit. The
    // frame must still equal its first points afterwards.
    EXPECT_FALSE(u->changeTransformParam(tcScale, std::nanf(""), 100, 0));
    EXPECT_FALSE(u->changeTransformParam(tcDistort, 1, 1, 0));
    EXPECT_EQ(u->FViewPoints, u->FFirstPoints);
    EXPECT_FALSE(u->FModify);
}

TEST(TransformDrag, KeyNudgeMovesTheFrameAndItsAnchor) {
    // An anchor on the centre or on a corner goes along with the nudge of (3, -2), but a free one
    // stays: (40, 70) is expected unchanged although the frame moved under it.
    const struct {
        const char* what;
        sFPos anchorTyped; // NaN: the anchor stays on the centre
        sFPos anchorAfter;
    } cases[] = {
        {"centre", {NAN, NAN}, {103, 48}},
        {"on a corner", {198, 2}, {203, -2}},
        {"free", {40, 70}, {40, 70}},
    };
    for (const auto& c : cases) {
        auto t = makeFrame();
        if (!std::isnan(c.anchorTyped.x)) {
            ASSERT_TRUE(t->changeTransformParam(tcAnchor, c.anchorTyped.x, c.anchorTyped.y, 0));
        }
        t->FModify = false;
        // A nudge has no press, so setTransformOfs is called without dragStart, and dragEnd then
        // completes it.
        t->setTransformOfs({3, -2});
        t->dragEnd();
        EXPECT_EQ(t->FTransformCommand, tcDoNothing) << c.what;
        EXPECT_TRUE(t->FModify) << c.what;
        EXPECT_EQ(view(*t, mtTopLeft), (sFPos{3, -2})) << c.what;
        EXPECT_EQ(view(*t, mtBottomRight), (sFPos{203, 98})) << c.what;
        EXPECT_EQ(view(*t, mtAnchor), c.anchorAfter) << c.what;
        EXPECT_EQ(t->FLastUdtBox.x, 3);
        EXPECT_EQ(t->FLastUdtBox.y, -2);
        sRect all;
        t->getAllUpdateRect(all);
        // The area to redraw joins the old place, 0,0 to 200,100, with the new one, 3,-2 to
        // 203,98. Leaving out the old place would leave a trace of the frame on screen.
        EXPECT_EQ(all, (sRect{0, -2, 203, 100})) << c.what;
    }
}

TEST(TransformDrag, NudgeAfterATurnSurvivesTheNextStep) {
    auto t = makeFrame();
    // A turn about the centre, then a nudge: the next step derives the view
    // from the frame's own points and must keep the nudge.
    drag(*t, mtOuterBoundary, tcRotate, {400, 50}, {{100, 350}});
    t->setTransformOfs({7, 5});
    t->dragEnd();
    // Taken after dragEnd, so it shows the turn and the nudge together. If the nudge had reached
    // the view alone, the next drag would throw the frame back by (7, 5).
    const auto nudged = corners(*t);
    drag(*t, mtTopLeft, tcScale, view(*t, mtTopLeft), {add(view(*t, mtTopLeft), 0.5f, 0)});
    const auto after = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(after[i].x, nudged[i].x, 2e-3) << i;
        EXPECT_NEAR(after[i].y, nudged[i].y, 2e-3) << i;
    }
}

TEST(TransformDrag, ChangedKeysRepeatTheStepWithTheNewCommand) {
    auto a = makeFrame({0, 0, 100, 50});
    a->FMarkerTypeNow = mtBottomRight;
    a->SetTransformCommand(csNone);
    ASSERT_EQ(a->FTransformCommand, tcScale);
    a->dragStart({100, 50});
    a->transform({120, 56});
    a->FModify = false;
    a->SetTransformCommand(csShift);
    ASSERT_EQ(a->FTransformCommand, tcScaleProportionally);
    // Without a position the step is repeated at the last pointer place, (120, 56), now under the
    // new command. It must not mark the frame as modified by itself.
    a->transform();
    EXPECT_FALSE(a->FModify);

    // The comparison frame does the whole drag proportionally from the press. Equal points mean
    // that the plain scaling tried first in the other frame left nothing behind.
    auto b = makeFrame({0, 0, 100, 50});
    drag(*b, mtBottomRight, tcScaleProportionally, {100, 50}, {{120, 56}});
    a->dragEnd();
    EXPECT_EQ(a->FViewPoints, b->FViewPoints);
    EXPECT_NE(a->FViewPoints, a->FFirstPoints);
}

TEST(TransformNumeric, ScaleOfATurnedFrameKeepsTheCornerTheAnchorSitsOn) {
    auto t = makeFrame();
    // (2, 3) is close enough to attach the anchor to the top-left corner, so both the turn and the
    // scaling that follow must hold that corner at (0, 0).
    ASSERT_TRUE(t->changeTransformParam(tcAnchor, 2, 3, 0));
    ASSERT_EQ(t->FMarkerTypeOnAnchor, mtTopLeft);
    ASSERT_TRUE(t->changeTransformParam(tcRotate, 0, 0, 30 * kDeg));
    const sFPos corner = view(*t, mtTopLeft);
    ASSERT_NEAR(corner.x, 0, 1e-3);
    ASSERT_NEAR(corner.y, 0, 1e-3);
    ASSERT_TRUE(t->changeTransformParam(tcScale, 50, 50, 0));
    const auto scaled = corners(*t);
    EXPECT_NEAR(scaled[0].x, 0, 2e-3);
    EXPECT_NEAR(scaled[0].y, 0, 2e-3);
    // Half the size along the turned edges.
    EXPECT_NEAR(scaled[1].x, 100 * std::cos(30 * kDeg), 2e-3);
    // The top edge is now 100 long at 30 degrees, ending near (86.6, 50). The positive y shows
    // that a positive turn takes the edge downwards on the right.
    EXPECT_NEAR(scaled[1].y, 100 * std::sin(30 * kDeg), 2e-3);
    // The next drag starts from the frame's own points; it must see the same
    // frame.
    drag(*t, mtBottomRight, tcScale, view(*t, mtBottomRight), {add(view(*t, mtBottomRight), 0.5f, 0)});
    const auto again = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(again[i].x, scaled[i].x, 2e-3) << i;
        EXPECT_NEAR(again[i].y, scaled[i].y, 2e-3) << i;
    }
}

TEST(TransformDrag, FlipOfATurnedFrameSurvivesTheNextStep) {
    auto t = makeFrame();
    ASSERT_TRUE(t->changeTransformParam(tcAnchor, 30, 80, 0)); // off every marker
    ASSERT_TRUE(t->changeTransformParam(tcRotate, 0, 0, 30 * kDeg));
    const auto turned = corners(*t);
    // Read after the turn, as this is the point the flip mirrors about. It lies off the markers,
    // so the flip cannot simply be about the centre.
    const sFPos a = view(*t, mtAnchor);
    t->flipVertical();
    const auto flipped = corners(*t);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(flipped[i].y, 2 * a.y - turned[i].y) << i;
    drag(*t, mtTopLeft, tcScale, view(*t, mtTopLeft), {add(view(*t, mtTopLeft), 0.5f, 0)});
    const auto after = corners(*t);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(after[i].x, flipped[i].x, 2e-3) << i;
        EXPECT_NEAR(after[i].y, flipped[i].y, 2e-3) << i;
    }
    float angle = 0;
    // The angle read back is positive for an edge that rises to the right, the opposite sense to a
    // typed turn, where a positive value lowers the right end.
    ASSERT_TRUE(t->getCurAngle(mtTopRight, mtTopLeft, angle));
    EXPECT_NEAR(angle, 30 * kDeg, 1e-4); // the top edge now runs up to the right
    // The inside of the frame is not a point, so no angle can be taken from it and the call
    // reports failure.
    EXPECT_FALSE(t->getCurAngle(mtInnerBoundary, mtTopLeft, angle));
}
