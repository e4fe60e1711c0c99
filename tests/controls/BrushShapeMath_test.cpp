// The drag and range rules of the pressure-curve and brush-shape controls.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/BrushShapeMath.h"

namespace {

// Steps are 0.01 below 1 and 0.05 above. 0.95 plus ten steps would be 1.05 but stops at 1.00, and
// 1.05 less two steps would be 0.95 but stops there too. With shift, 0.47 goes to 0.50 or 0.40,
// not to 0.52 or 0.42.
TEST(PressureGammaDrag, CrossingOneStopsThereAndAboveMovesFaster) {
    struct Case {
        float from;
        int32_t d;
        bool shift;
        float to;
    } cases[] = {
        {0.95f, 10, false, 1.00f}, {1.00f, 1, false, 1.05f},  {1.05f, 1, false, 1.10f},
        {1.05f, -2, false, 1.00f}, {0.50f, -3, false, 0.47f}, {0.10f, -50, false, 0.05f},
        {5.90f, 10, false, 6.00f}, {0.95f, -1, false, 0.94f}, {1.00f, -1, false, 0.99f},
        {0.47f, 1, true, 0.50f},   {0.47f, -1, true, 0.40f},  {0.07f, -3, true, 0.05f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(pressureGammaDrag(c.from, c.d, c.shift), c.to)
            << c.from << " " << c.d << " " << c.shift;
}

TEST(PressureGammaDrag, NeverLeavesItsRangeAndShiftLandsOnSteps) {
    for (float g = 0.05f; g <= 6.0f; g += 0.37f)
        for (int32_t d = -40; d <= 40; d += 3) {
            const float n = pressureGammaDrag(g, d, false);
            EXPECT_GE(n, 0.05f);
            EXPECT_LE(n, 6.0f);
            const float s = pressureGammaDrag(g, d, true);
            // Multiples of 0.05 are not exact in float, so the step is tested on whole hundredths;
            // the comparison after it catches a value that only rounded to one.
            const long hundredths = std::lround(s * 100);
            EXPECT_EQ(hundredths % 5, 0) << g << " " << d;
            EXPECT_FLOAT_EQ(s, float(hundredths) / 100.0f);
        }
}

// Rotation wraps into -180 up to but not including 180, so 540 and 180 both give -180 and -181
// gives 179. The other fields are clamped, with NaN going to the lower end.
TEST(ShapeParams, ValuesAreBroughtIntoRange) {
    struct Case {
        TShapeParams in, out;
    } cases[] = {
        {{0, 0.5f, -3, 540, -1, 101}, {0.1f, 1, 0, -180, 0, 100}},
        {{30, 50, 99.5f, 180, 0, 0}, {20, 50, 99, -180, 0, 0}},
        {{5, 150, 40, -180, 100, 50}, {5, 100, 40, -180, 100, 50}},
        {{5, 50, 40, -181, 0, 0}, {5, 50, 40, 179, 0, 0}},
        {{5, 50, 40, 1e30f, 0, 0}, {5, 50, 40, std::fmod(1e30f, 360.0f), 0, 0}},
        {{NAN, NAN, NAN, INFINITY, NAN, NAN}, {0.1f, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The second argument is the upper limit for radius, which is why 30 comes back as 20.
        const TShapeParams r = clampShapeParams(c.in, 20);
        EXPECT_FLOAT_EQ(r.radius, c.out.radius);
        EXPECT_FLOAT_EQ(r.minRadius, c.out.minRadius);
        EXPECT_FLOAT_EQ(r.aspect, c.out.aspect);
        EXPECT_FLOAT_EQ(r.rotation, c.out.rotation) << c.in.rotation;
        EXPECT_FLOAT_EQ(r.flat, c.out.flat);
        EXPECT_FLOAT_EQ(r.add, c.out.add);
    }
    EXPECT_EQ(clampMaxRadius(900), 500.0f);
    EXPECT_EQ(clampMaxRadius(0), 0.1f);
}

TEST(ShapeDrag, HandleFollowsThePointer) {
    float a, r;
    // Straight below the centre at the preview radius: round, no rotation.
    aspectRotationFromPoint({0, 40}, 40, false, a, r);
    EXPECT_FLOAT_EQ(a, 0);
    EXPECT_FLOAT_EQ(r, 0);
    // Half way to the right: aspect 50, turned by -90.
    aspectRotationFromPoint({20, 0}, 40, false, a, r);
    // Aspect is the missing share of the preview radius: 100 * (1 - 20 / 40) = 50.
    EXPECT_FLOAT_EQ(a, 50);
    EXPECT_FLOAT_EQ(r, -90);
    // Up and left: -135 degrees wraps by 270.
    aspectRotationFromPoint({-10, -10}, 40, false, a, r);
    EXPECT_FLOAT_EQ(r, -135 + 270);
    // With shift: steps of 5 and of 15 degrees.
    for (float x = -37; x < 37; x += 3.3f) {
        aspectRotationFromPoint({x, 11.7f}, 40, true, a, r);
        // Exact comparison works because multiples of 5 and 15 are whole numbers in float.
        EXPECT_EQ(std::fmod(a, 5.0f), 0.0f) << a;
        EXPECT_EQ(std::fmod(r, 15.0f), 0.0f) << r;
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 99);
    }
    EXPECT_FLOAT_EQ(minRadiusDrag(47, 1, true), 50);
    EXPECT_FLOAT_EQ(minRadiusDrag(47, 1, false), 48);
    EXPECT_FLOAT_EQ(radiusDragFactor(1.9f), 0.1f);
    EXPECT_FLOAT_EQ(radiusDragFactor(50), 5);
    // The factor changes exactly at 100, so both sides of that border are checked.
    EXPECT_FLOAT_EQ(shapeScaleDragFactor(99), 5);
    EXPECT_FLOAT_EQ(shapeScaleDragFactor(100), 10);
}

TEST(ShapeDrag, EllipseHandlesSitOnTheAxes) {
    TPointSingle p[33];
    // 33 points make 32 steps of a full turn, so p[8] is a quarter turn on, at 40 + 10 = 50 in y,
    // and p[32] closes the outline on p[0].
    ellipsePoints(p, 33, {50, 40}, 30, 10, 0);
    EXPECT_FLOAT_EQ(p[0].x, 80);
    EXPECT_FLOAT_EQ(p[0].y, 40);
    EXPECT_NEAR(p[8].x, 50, 1e-4);
    EXPECT_NEAR(p[8].y, 50, 1e-4);
    EXPECT_EQ(p[32].x, p[0].x);
    // Turning by 90 degrees moves the long half axis onto y, putting p[0] at 40 + 30 = 70.
    ellipsePoints(p, 33, {50, 40}, 30, 10, 90);
    EXPECT_NEAR(p[0].x, 50, 1e-4);
    EXPECT_NEAR(p[0].y, 70, 1e-4);
}

} // namespace
