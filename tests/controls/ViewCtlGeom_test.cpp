// The arithmetic of the navigator, the view dial and the progress bar,
// without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/ViewCtlGeom.h"

namespace {

TNavigatorGeom forced512x256() {
    TNavigatorGeom g;
    g.FDisplaySize = {512, 256};
    g.FUseForce = true;
    g.FForceSize = {64, 64};
    return g;
}

TEST(NavigatorLayout, ForcedSizeFitsTheDocumentAndCentresTheFrame) {
    struct Case {
        int32_t w, h;
    };
    for (const Case c : {Case{68, 36}, Case{100, 80}, Case{69, 37}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        TNavigatorGeom g = forced512x256();
        ASSERT_TRUE(g.CalcLayout(c.w, c.h));
        EXPECT_EQ(g.FPreviewRect.x1 - g.FPreviewRect.x0, 68);
        EXPECT_EQ(g.FPreviewRect.y1 - g.FPreviewRect.y0, 36);
        EXPECT_EQ(g.InnerWidth(), 64);
        EXPECT_EQ(g.InnerHeight(), 32);
        EXPECT_EQ(g.FRate, 0.125f);
        EXPECT_EQ(g.FPreviewRect.x0, (c.w - 68) / 2);
        EXPECT_EQ(g.FPreviewRect.y0, (c.h - 36) / 2);
        // The same layout again reports no change.
        EXPECT_FALSE(g.CalcLayout(c.w, c.h));
    }
    // A control too small for the forced box takes the whole control.
    TNavigatorGeom g = forced512x256();
    ASSERT_TRUE(g.CalcLayout(67, 60));
    EXPECT_EQ(g.FPreviewRect.x1 - g.FPreviewRect.x0, 67);
    EXPECT_EQ(g.FRate, 63.0f / 512);
}

TEST(NavigatorLayout, DocumentWithoutAreaKeepsThePreviousLayout) {
    TNavigatorGeom g = forced512x256();
    ASSERT_TRUE(g.CalcLayout(100, 80));
    const sRect before = g.FPreviewRect;
    const float rate = g.FRate;
    for (const sSize s : {sSize{0, 100}, sSize{100, 0}, sSize{-5, 10}}) {
        g.FDisplaySize = s;
        EXPECT_FALSE(g.CalcLayout(120, 90));
        EXPECT_EQ(g.FPreviewRect, before);
        EXPECT_EQ(g.FRate, rate);
    }
}

TEST(NavigatorBorder, OutlineFollowsCentreScaleAndRotation) {
    TNavigatorGeom g = forced512x256();
    g.FClientSize = {201, 101};
    g.FDisplayScale = 2.0f;
    g.FDisplayCenter = {256, 128};
    ASSERT_TRUE(g.CalcLayout(68, 36));
    // Centre of the picture; the client area is 100 x 50 document pixels.
    const sRect in = g.InnerRect();
    EXPECT_FLOAT_EQ(g.BorderCenter().x, in.x0 + 32.0f);
    EXPECT_FLOAT_EQ(g.BorderCenter().y, in.y0 + 16.0f);
    EXPECT_FLOAT_EQ(g.FBorderPos[2].x - g.FBorderPos[0].x, 200 * 0.0625f);
    EXPECT_FLOAT_EQ(g.FBorderPos[2].y - g.FBorderPos[0].y, 100 * 0.0625f);
    // A quarter turn swaps the outline's sides; corner 0 moves to the top right.
    g.SetRotation(float(M_PI / 2));
    g.CalcBorderPos();
    EXPECT_NEAR(g.FBorderPos[0].x - g.BorderCenter().x, 50 * 0.0625f, 1e-4);
    EXPECT_NEAR(g.FBorderPos[0].y - g.BorderCenter().y, -100 * 0.0625f, 1e-4);
    // The point test turns with it.
    const TPointSingle c = g.BorderCenter();
    EXPECT_TRUE(g.PtInBorder(c.x + 2.5f, c.y + 5.5f));
    EXPECT_FALSE(g.PtInBorder(c.x + 5.5f, c.y + 2.5f));
}

TEST(NavigatorPointer, PointToCenterAndReverseMove) {
    TNavigatorGeom g = forced512x256();
    g.FClientSize = {65, 33}; // 64 x 32 document pixels at scale 1: 8 x 4 in the picture
    ASSERT_TRUE(g.CalcLayout(68, 36));
    g.CalcBorderPos();
    const sRect in = g.InnerRect();
    EXPECT_EQ(g.PointToCenter(sPos{in.x0 + 10, in.y0 + 5}), (sPos{80, 40}));
    // Far outside the picture the point stops where the outline meets its end.
    EXPECT_EQ(g.PointToCenter(sPos{in.x0 - 50, in.y0 - 50}), (sPos{-224, -112}));
    g.FReverseMove = true;
    EXPECT_EQ(g.PointToCenter(sPos{in.x0, in.y0}), (sPos{512, 256}));
    EXPECT_EQ(g.PointToCenter(sPos{in.x1, in.y1}), (sPos{0, 0}));
}

TEST(NavigatorPointer, AngleIsZeroBelowAndAQuarterToTheRight) {
    TNavigatorGeom g = forced512x256();
    ASSERT_TRUE(g.CalcLayout(68, 36));
    const sPos c = g.PictureCenter();
    g.FCounterRotate = false;
    EXPECT_FLOAT_EQ(g.PointToAngle({c.x, c.y + 10}), 0.0f);
    EXPECT_FLOAT_EQ(g.PointToAngle({c.x + 10, c.y}), float(M_PI / 2));
    g.FCounterRotate = true;
    EXPECT_FLOAT_EQ(g.PointToAngle({c.x + 10, c.y}), -float(M_PI / 2));
}

TEST(GrabberValues, RotationIsKeptInOneTurn) {
    const struct {
        float in, out;
    } cases[] = {{180, -180},      {540, -180}, {-190, 170}, {-180, -180},
                 {179.5f, 179.5f}, {720, 0},    {-540, -180}};
    for (const auto& c : cases) EXPECT_EQ(normaliseRotation(c.in), c.out) << c.in;
    // Values far outside one turn end inside it instead of looping for ever.
    EXPECT_GE(normaliseRotation(1e30f), -180.0f);
    EXPECT_LT(normaliseRotation(1e30f), 180.0f);
    EXPECT_TRUE(std::isnan(normaliseRotation(INFINITY)));
    EXPECT_TRUE(std::isnan(normaliseRotation(NAN)));
}

TEST(GrabberValues, ZoomButtonsStepThroughTheViewsSteps) {
    // The steps by hand: the first above 36001 and the last below 35999.
    int32_t above = 0, below = 0;
    for (int32_t s : kZoomSteps)
        if (s > 36001 && above == 0) above = s;
    for (int32_t s : kZoomSteps)
        if (s < 35999) below = s;
    EXPECT_EQ(grabberZoomIn(1.0f), float(above / 36000.0));
    EXPECT_EQ(grabberZoomOut(1.0f), float(below / 36000.0));
    // Past the ends the scale moves by one unit.
    EXPECT_EQ(grabberZoomIn(32.0f), float((32 * 36000 + 1) / 36000.0));
    EXPECT_EQ(grabberZoomOut(1.0f / 32), float((1125 - 1) / 36000.0));
}

TGrabberGeom middleGeom() {
    TGrabberGeom g;
    g.FKnobSize = {13, 13};
    g.Calc(13, 13, 16, 16, 1.2f);
    return g;
}

TEST(GrabberLayout, PartsLieWhereTheLayoutPutsThem) {
    const TGrabberGeom g = middleGeom();
    EXPECT_EQ(g.FCircleRect, (sRect{16, 16, 137, 137}));
    EXPECT_EQ(g.FBarRect, (sRect{16, 161, 137, 174}));
    EXPECT_EQ(g.FGrabberSize, (sSize{153, 200}));
    EXPECT_EQ(g.FButtonRect[0], (sRect{70, 0, 83, 13}));
    EXPECT_EQ(g.FButtonRect[3], (sRect{0, 70, 13, 83}));
    EXPECT_EQ(g.FButtonRect[5], (sRect{140, 161, 153, 174}));
    EXPECT_EQ(g.FIconRect[1], (sRect{68, 182, 84, 198}));
    // The large dial rounds 151.5 to the even 152.
    TGrabberGeom large;
    large.Calc(15, 15, 16, 16, 1.5f);
    EXPECT_EQ(large.FCircleRect.x1 - large.FCircleRect.x0, 152);
}

TEST(GrabberLayout, KnobsSitOnRingAndBar) {
    const TGrabberGeom g = middleGeom();
    const int32_t cx = (g.FCircleRect.x0 + g.FCircleRect.x1) / 2;
    // Angle 0 at the top, 90 right of the centre, left of it when mirrored.
    EXPECT_LT(g.AngleKnobPos(0, false).y, g.FCircleRect.y0 + 5);
    EXPECT_GT(g.AngleKnobPos(90, false).x, cx);
    EXPECT_LT(g.AngleKnobPos(90, true).x + g.FKnobSize.x, cx);
    const int32_t span = g.FBarRect.x1 - g.FBarRect.x0 - g.FKnobSize.x;
    EXPECT_EQ(g.ZoomKnobPos(1.0f / 32).x, g.FBarRect.x0);
    EXPECT_EQ(g.ZoomKnobPos(1.0f).x, g.FBarRect.x0 + span / 2 + (span % 2));
    EXPECT_EQ(g.ZoomKnobPos(32.0f).x, g.FBarRect.x0 + span);
}

TEST(GrabberDrag, BarEndsAndMiddleGiveTheirZooms) {
    for (const float m : {1.0f, 1.2f}) {
        TGrabberGeom g;
        g.Calc(13, 13, 16, 16, m);
        const int32_t l = g.FBarRect.x0, w = g.FBarRect.x1 - l;
        EXPECT_EQ(g.ScaleAtBar(l - 20, false), 1.0f / 32);
        EXPECT_EQ(g.ScaleAtBar(l + 6, false), 1.0f / 32);
        EXPECT_EQ(g.ScaleAtBar(l + 6 + (w - 11) / 2, false), 1.0f);
        EXPECT_EQ(g.ScaleAtBar(l + w - 5, false), 32.0f);
        EXPECT_EQ(g.ScaleAtBar(l + w + 40, false), 32.0f);
        // Snapped, every answer is one of the view's steps.
        for (int32_t x = l; x <= l + w; ++x) {
            const float s = g.ScaleAtBar(x, true);
            bool found = false;
            for (int32_t step : kZoomSteps) found |= s == float(double(step) / 36000);
            EXPECT_TRUE(found) << x << " gives " << s;
        }
    }
}

TEST(GrabberDrag, RotationSnapsToFifteenDegrees) {
    const TGrabberGeom g = middleGeom();
    const float cx = g.FCircleRect.x0 + (g.FCircleRect.x1 - g.FCircleRect.x0) / 2.0f;
    const float cy = g.FCircleRect.y0 + (g.FCircleRect.y1 - g.FCircleRect.y0) / 2.0f;
    const struct {
        float angle, snapped;
    } cases[] = {{37, 30}, {-20, 0}, {0, 0}, {90, 90}, {-97, -90}, {8, 15}};
    for (const auto& c : cases) {
        const double a = c.angle * M_PI / 180;
        const float x = cx + float(50 * std::sin(a)), y = cy - float(50 * std::cos(a));
        // The pointer's angle runs from -90 to 270; the dial's setter brings it into one turn.
        EXPECT_NEAR(normaliseRotation(g.AngleAtPoint(x, y, false)), c.angle, 1e-3) << c.angle;
        EXPECT_EQ(normaliseRotation(g.AngleAtPoint(x, y, true)), c.snapped) << c.angle;
    }
}

TEST(ProgressValues, FillAndPercentText) {
    const struct {
        int32_t pos, max, inner;
        int32_t fill;
        const char* text;
    } cases[] = {
        {50, 200, 100, 25, "25.00%"}, {-5, 200, 100, 0, "0.00%"},    {200, 200, 100, 100, "100.00%"},
        {1, 3, 100, 33, "33.33%"},    {250, 200, 80, 80, "100.00%"}, {7, 0, 96, 96, "100.00%"},
        {0, 0, 96, 96, "100.00%"}, // an empty maximum counts as done, as the fraction says
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " of " << c.max);
        const double f = fractionValue(c.pos, c.max);
        EXPECT_EQ(progressFillWidth(f, c.inner), c.fill);
        EXPECT_EQ(progressPercentText(f), c.text);
    }
}

TEST(ProgressValues, RestTimeDoesNotWrapOnLongRuns) {
    EXPECT_EQ(progressRestTime(0, 100, 5000), 0u);
    EXPECT_EQ(progressRestTime(25, 100, 1000), 3000u);
    EXPECT_EQ(progressRestTime(100, 100, 1000), 0u);
    EXPECT_EQ(progressRestTime(120, 100, 1000), 0u);
    // 3 999 000 steps left after 100 000 ms: the product needs more than 32 bits.
    EXPECT_EQ(progressRestTime(1000, 4000000, 100000), 399900000u);
    EXPECT_EQ(progressRestTime(1, INT32_MAX, UINT32_MAX), UINT32_MAX);
}

TEST(ProgressValues, TimeText) {
    EXPECT_EQ(progressTimeText(((1 * 60 + 2) * 60 + 3) * 1000 + 4), "1:02:03.004");
    EXPECT_EQ(progressTimeText(0), "0:00:00.000");
    EXPECT_EQ(progressTimeText(UINT32_MAX), "1193:02:47.295");
}

TEST(DragLabelValue, HundredPixelsAUnit) {
    EXPECT_EQ(dragLabelValue(250, 1.0f), 3.5f);
    EXPECT_EQ(dragLabelValue(-50, 1.0f), 0.5f);
    EXPECT_EQ(dragLabelValue(0, -2.25f), -2.25f);
}

} // namespace
