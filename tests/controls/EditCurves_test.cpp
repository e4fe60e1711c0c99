// The slider curves of the palette's wide-ranging edits, checked against
// their defining points and against a plain search of the zoom steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "controls/EditCurves.h"

namespace {

// The zoom step nearest to a zoom in 1/36000, the upper one on a tie,
// found by looking at every step.
int32_t nearestStep(double v) {
    int32_t best = kZoomSteps[0];
    for (int32_t s : kZoomSteps)
        if (std::fabs(s - v) <= std::fabs(best - v)) best = s;
    return best;
}

TEST(EditCurves, ScaleCurvePutsTheZoomRangeOnTheSliderWithOneHundredPercentInTheMiddle) {
    struct Case {
        float zoom, thumb;
    };
    for (const Case c : {Case{0.03125f, 0.0f}, Case{1.0f, 0.5f}, Case{32.0f, 1.0f}}) {
        SCOPED_TRACE(c.zoom);
        EXPECT_NEAR(scaleCurveIn(scaleCurveLinear(c.zoom)), c.thumb, 1e-6);
        EXPECT_NEAR(scaleCurveZoom(c.thumb), c.zoom, 1e-5);
    }
    // 0.25 of the slider: (7.75 + 1) / (32 - 7.75).
    EXPECT_NEAR(scaleCurveZoom(0.25f) * 100, 36.08f, 0.005);
    // Out and in are inverse over the whole run.
    for (int i = 0; i <= 100; ++i) {
        const float p = float(i) / 100;
        EXPECT_NEAR(scaleCurveIn(scaleCurveOut(p)), p, 2e-6) << p;
    }
}

TEST(EditCurves, PositionsOutsideTheSliderAreHeldToItsEnds) {
    for (float bad : {-0.5f, 0.0f, NAN, -INFINITY}) {
        EXPECT_EQ(clampCurvePosition(bad), 0.0f);
        EXPECT_EQ(scaleCurveIn(bad), scaleCurveIn(0.0f));
        EXPECT_EQ(radiusCurveOut(bad), radiusCurveOut(0.0f));
    }
    for (float big : {1.0f, 7.0f, INFINITY}) {
        EXPECT_EQ(clampCurvePosition(big), 1.0f);
        EXPECT_EQ(scaleCurveIn(big), scaleCurveIn(1.0f));
    }
}

TEST(EditCurves, SnappedZoomIsTheNearerStepAndAStepKeepsItself) {
    // Every step snaps to itself.
    for (int32_t s : kZoomSteps) {
        const float z = float(double(s) / kViewScaleOne);
        EXPECT_EQ(Round(double(snapZoomToStep(z)) * kViewScaleOne), s);
    }
    // Every slider position snaps to the step nearest to its zoom.
    for (int i = 0; i <= 400; ++i) {
        const float p = float(i) / 400;
        const double v = double(scaleCurveZoom(p)) * kViewScaleOne;
        const float f = dispScaleCurveOut(p, true);
        const double got = double(f * 31.96875f + 0.03125f) * kViewScaleOne;
        EXPECT_NEAR(got, nearestStep(v), 1.0) << p;
    }
    // 36.08 % lies between 33.33 % and 50 %, nearer the first.
    EXPECT_NEAR(dispScaleCurveOut(0.25f, true), scaleCurveLinear(12000.0f / 36000), 1e-7);
    // Without the snap the zoom passes.
    EXPECT_EQ(dispScaleCurveOut(0.25f, false), scaleCurveOut(0.25f));
}

TEST(EditCurves, RotationSnapsToOneTwentyFourthOnlyWhenAsked) {
    EXPECT_EQ(rotationCurveOut(0.52f, true), 0.5f);
    EXPECT_EQ(rotationCurveOut(0.52f, false), 0.52f);
    EXPECT_FLOAT_EQ(rotationCurveOut(0.03f, true), 1.0f / 24);
    // Shift inverts the setting.
    EXPECT_TRUE(curveSnaps(true, false));
    EXPECT_FALSE(curveSnaps(true, true));
    EXPECT_TRUE(curveSnaps(false, true));
    EXPECT_FALSE(curveSnaps(false, false));
}

TEST(EditCurves, RadiusCurveGivesSmallRadiiTheirShareOfTheSlider) {
    EXPECT_EQ(radiusCurveIn(0.0f), 0.0f);
    const float f20 = (20.0f - 0.1f) / 499.9f;
    EXPECT_NEAR(radiusCurveIn(f20), 15920.0f / 255740.0f, 1e-6);
    EXPECT_NEAR(radiusCurveIn(f20), 0.0623f, 5e-5);
    for (int i = 0; i <= 50; ++i) {
        const float f = float(i) / 50;
        EXPECT_NEAR(radiusCurveOut(radiusCurveIn(f)), f, 2e-6) << f;
    }
    // The far end overshoots a little; the edit's model clamps it.
    EXPECT_GT(radiusCurveOut(1.0f), 1.0f);
}

TEST(EditCurves, ImageScaleCurvePutsOneHundredPercentInTheMiddleOfAnyRange) {
    struct Case {
        float lo, hi;
    };
    for (const Case c : {Case{0.01f, 5.0f}, Case{0.5f, 2.0f}, Case{0.1f, 10.0f}}) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        const float f1 = (1.0f - c.lo) / (c.hi - c.lo);
        EXPECT_NEAR(imageScaleCurveIn(0.0f, c.lo, c.hi), 0.0f, 1e-6);
        EXPECT_NEAR(imageScaleCurveIn(f1, c.lo, c.hi), 0.5f, 1e-6);
        EXPECT_NEAR(imageScaleCurveIn(1.0f, c.lo, c.hi), 1.0f, 1e-6);
        for (int i = 0; i <= 20; ++i) {
            const float p = float(i) / 20;
            EXPECT_NEAR(imageScaleCurveIn(imageScaleCurveOut(p, c.lo, c.hi), c.lo, c.hi), p, 1e-5);
        }
    }
    // A range without 100 % inside it would divide by zero: it stays linear.
    EXPECT_EQ(imageScaleCurveIn(0.3f, 1.0f, 5.0f), 0.3f);
    EXPECT_EQ(imageScaleCurveOut(0.3f, 0.2f, 1.0f), 0.3f);
}

TEST(EditCurves, ZoomButtonsStepAndStopAtTheEnds) {
    EXPECT_FLOAT_EQ(zoomStepInPercent(100), 133.33333f);
    EXPECT_FLOAT_EQ(zoomStepOutPercent(100), 75.0f);
    // Between steps: the next one each way.
    EXPECT_FLOAT_EQ(zoomStepInPercent(36.08f), 50.0f);
    EXPECT_FLOAT_EQ(zoomStepOutPercent(36.08f), 100.0f / 3);
    EXPECT_EQ(zoomStepInPercent(3200), 3200);
    EXPECT_EQ(zoomStepOutPercent(3.125f), 3.125f);
}

} // namespace
