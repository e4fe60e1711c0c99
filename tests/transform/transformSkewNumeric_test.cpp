// Skew angles typed into the older tool options: the frame is sheared about
// its anchor in its own axes, exactly as dragging a skew handle would, and
// each entry is absolute.
#include <array>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "transform/selectTransform.h"

namespace {

constexpr double kDegD = 0.017453292519943295;

std::unique_ptr<TSelectTransform> makeFrame(const sRect& r = {0, 0, 200, 100}) {
    auto t = std::make_unique<TSelectTransform>(nullptr, 0, nullptr);
    EXPECT_TRUE(t->setFirstParam(r, transTargetLayer, mmNearestNeighbor, {1000, 1000}, 0));
    return t;
}

std::array<sFPos, 4> corners(const TSelectTransform& t) {
    return {t.FViewPoints[mtTopLeft], t.FViewPoints[mtTopRight], t.FViewPoints[mtBottomRight],
            t.FViewPoints[mtBottomLeft]};
}

// A drag of one marker by (dx, dy) with the given command, as the window
// does it.
void dragBy(TSelectTransform& t, eMarkerType marker, eTransformCommand cmd, float dx, float dy) {
    const sFPos p = t.FViewPoints[size_t(marker)];
    t.FMarkerTypeNow = marker;
    t.FTransformCommand = cmd;
    t.dragStart(p);
    t.transform({p.x + dx, p.y + dy});
    t.dragEnd();
}

// The naive shear of a point about c: vertical first (the right side
// rises for a positive v), then horizontal (the top leans right for a
// positive h), then the frame's turn by `turn` about c.
sFPos naive(sFPos p, sFPos c, double h, double v, double turn = 0) {
    double x = p.x - c.x, y = p.y - c.y;
    y -= std::tan(v) * x;
    x -= std::tan(h) * y;
    const double xr = std::cos(turn) * x - std::sin(turn) * y, yr = std::sin(turn) * x + std::cos(turn) * y;
    return {float(c.x + xr), float(c.y + yr)};
}

void expectNear(const std::array<sFPos, 4>& got, const std::array<sFPos, 4>& want, float tol,
                const char* what) {
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << what << " corner " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << what << " corner " << i;
    }
}

} // namespace

// A typed skew about an anchor on the opposite edge equals dragging the skew
// handle of the edge by the same amount: the corners land on the same
// whole pixels.
TEST(TransformSkewNumeric, TypedSkewEqualsTheDragOfTheSkewHandle) {
    const struct {
        const char* what;
        sFPos anchorOn; // a marker point the anchor attaches to
        eMarkerType handle;
        float h, v;   // typed angles
        float dx, dy; // the equal drag
    } cases[] = {
        // A 200 x 100 frame: the top leans right by tan(45) x 100.
        {"horizontal", {100, 100}, mtTop, float(45 * kDegD), 0, 100, 0},
        {"horizontal back", {100, 100}, mtTop, float(-std::atan(0.25)), 0, -25, 0},
        // The right side rises by tan(v) x 200 about the left side.
        {"vertical", {0, 50}, mtRight, 0, float(std::atan(0.5)), 0, -100},
        {"vertical down", {0, 50}, mtRight, 0, float(-std::atan(0.1)), 0, 20},
    };
    for (const auto& c : cases) {
        auto typed = makeFrame(), dragged = makeFrame();
        for (TSelectTransform* t : {typed.get(), dragged.get()})
            ASSERT_TRUE(t->changeTransformParam(tcAnchor, c.anchorOn.x, c.anchorOn.y, 0)) << c.what;
        dragBy(*dragged, c.handle, tcSkew, c.dx, c.dy);
        ASSERT_TRUE(typed->changeTransformParam(tcSkew, c.h, c.v, 0)) << c.what;
        EXPECT_EQ(corners(*typed), corners(*dragged)) << c.what;
        EXPECT_EQ(typed->FTransformCommand, tcSkew);
        EXPECT_FALSE(typed->FIsSimpleTrans);
        EXPECT_TRUE(typed->FModify);
        // The update box covers the sheared frame, as after the drag.
        EXPECT_EQ(typed->FLastUdtBox.x, dragged->FLastUdtBox.x) << c.what;
        EXPECT_EQ(typed->FLastUdtBox.w, dragged->FLastUdtBox.w) << c.what;
        EXPECT_EQ(typed->FLastUdtBox.h, dragged->FLastUdtBox.h) << c.what;
    }
}

// Both shears at once about the centre, and on a turned frame, against the
// naive computation; entries are absolute, so typing the same values again
// changes nothing and typing 0 and 0 gives the frame back.
TEST(TransformSkewNumeric, BothShearsAreAbsoluteAndFollowTheFrameAxes) {
    const sFPos c{100, 50};
    const std::array<sFPos, 4> first{sFPos{0, 0}, sFPos{200, 0}, sFPos{200, 100}, sFPos{0, 100}};
    const struct {
        const char* what;
        double turn;
    } cases[] = {{"upright", 0}, {"turned 30", 30 * kDegD}};
    for (const auto& k : cases) {
        auto t = makeFrame();
        if (k.turn != 0) {
            ASSERT_TRUE(t->changeTransformParam(tcRotate, 0, 0, float(k.turn)));
        }
        const auto before = corners(*t);
        const double h = 20 * kDegD, v = -10 * kDegD;
        ASSERT_TRUE(t->changeTransformParam(tcSkew, float(h), 0, 0)) << k.what;
        ASSERT_TRUE(t->changeTransformParam(tcSkew, float(h), float(v), 0)) << k.what;
        std::array<sFPos, 4> want;
        for (size_t i = 0; i < 4; ++i) want[i] = naive(first[i], c, h, v, k.turn);
        expectNear(corners(*t), want, 2e-3f, k.what);
        EXPECT_EQ(t->FDistortionH, float(h));
        EXPECT_EQ(t->FDistortionV, float(v));

        const auto once = corners(*t);
        ASSERT_TRUE(t->changeTransformParam(tcSkew, float(h), float(v), 0));
        expectNear(corners(*t), once, 1e-3f, k.what);

        ASSERT_TRUE(t->changeTransformParam(tcSkew, 0, 0, 0));
        expectNear(corners(*t), before, 1e-3f, k.what);
    }
}

// A shear that would throw the corners away, or a value that is no number,
// changes nothing and says so.
TEST(TransformSkewNumeric, SteepOrBrokenAnglesAreRefused) {
    const float bad[][2] = {
        {float(90 * kDegD), 0}, {0, float(-89.9 * kDegD)}, {std::nanf(""), 0}, {0, INFINITY}};
    for (const auto& b : bad) {
        auto t = makeFrame();
        const auto points = t->FViewPoints;
        EXPECT_FALSE(t->changeTransformParam(tcSkew, b[0], b[1], 0)) << b[0] << "," << b[1];
        EXPECT_EQ(t->FViewPoints, points);
        EXPECT_FALSE(t->FModify);
        EXPECT_EQ(t->FDistortionH, 0);
        EXPECT_EQ(t->FDistortionV, 0);
    }
    // 89 degrees still builds.
    auto t = makeFrame();
    EXPECT_TRUE(t->changeTransformParam(tcSkew, float(89 * kDegD), 0, 0));
}
