#include "tools/viewGeom.h"

#include "viewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 301 x 201 document in a 200 x 150 viewport, centred.
TViewGeom makeView(int32_t scale, float degree, bool flip, sSize viewport = {200, 150}) {
    return makeTestView(scale, degree, flip, {301, 201}, viewport);
}

const float kAngles[] = {0.0f, 30.0f, 90.0f, 217.0f};

} // namespace

TEST(ViewGeom, ImageIndexAtBoundaries) {
    struct Row {
        int32_t s, level;
        float z;
    };
    const Row rows[] = {{1152000, 0, 32.0f}, {18001, 0, 18001 / 36000.0f},
                        {18000, 1, 1.0f},    {9001, 1, 9001 / 18000.0f},
                        {9000, 2, 1.0f},     {4501, 2, 4501 / 9000.0f},
                        {4500, 3, 1.0f},     {2251, 3, 2251 / 4500.0f},
                        {2250, 4, 1.0f},     {1125, 4, 0.5f}};
    for (const Row& r : rows) {
        EXPECT_EQ(imageIndexOfScale(r.s), r.level) << r.s;
        EXPECT_FLOAT_EQ(zoomLevelOfScale(r.s, r.level), r.z) << r.s;
    }
    EXPECT_TRUE(isSimpleScaleValue(18000));
    EXPECT_TRUE(isSimpleScaleValue(72000));
    EXPECT_FALSE(isSimpleScaleValue(27000));
    EXPECT_FALSE(isSimpleScaleValue(1125));
}

TEST(ViewGeom, ZoomStepsAndEnds) {
    EXPECT_EQ(zoomStepDown(3000), 2250);
    EXPECT_EQ(zoomStepUp(3000), 4500);
    EXPECT_EQ(zoomStepUp(1152000), 1152000);
    EXPECT_EQ(zoomStepDown(1125), 1125);
    EXPECT_EQ(zoomStepUp(30000), 36000); // a scale between steps goes to the next step
    TViewGeom g = makeView(1152000, 0, false);
    const sPos c = g.FViewCenter;
    EXPECT_FALSE(g.ZoomIn(37, 50));
    EXPECT_EQ(g.FViewScale, 1152000);
    EXPECT_EQ(g.FViewCenter, c);
    g = makeView(1125, 0, false);
    EXPECT_FALSE(g.ZoomOut(37, 50));
    EXPECT_EQ(g.FViewScale, 1125);
    // Walking up through every step and down again visits all 23.
    g = makeView(1125, 0, false);
    int steps = 1;
    while (g.ZoomIn(100, 75)) ++steps;
    EXPECT_EQ(steps, kZoomStepCount);
    EXPECT_EQ(g.FViewScale, kViewScaleMax);
}

// The document point under the mouse stays there across every zoom step,
// flipped or not, at odd and even viewport widths and across level changes.
TEST(ViewGeom, ZoomInKeepsPointUnderMouse) {
    for (sSize vp : {sSize{200, 150}, sSize{201, 151}})
        for (bool flip : {false, true})
            for (float deg : kAngles) {
                TViewGeom g = makeView(1125, deg, flip, vp);
                while (g.CanZoomIn()) {
                    const int32_t s0 = g.FViewScale;
                    const sFPos before = g.ViewPos2PaperPos(sPos{37, 50}, 0);
                    ASSERT_TRUE(g.ZoomIn(37, 50));
                    const sFPos after = g.ViewPos2PaperPos(sPos{37, 50}, 0);
                    // The centre is kept in 1/4096 level pixels and one view
                    // pixel's step is truncated to that unit.
                    EXPECT_NEAR(after.x, before.x, 0.05) << s0 << " " << deg << " " << flip << " " << vp.x;
                    EXPECT_NEAR(after.y, before.y, 0.05) << s0 << " " << deg << " " << flip << " " << vp.x;
                }
                while (g.CanZoomOut()) {
                    const sFPos before = g.ViewPos2PaperPos(sPos{37, 50}, 0);
                    ASSERT_TRUE(g.ZoomOut(37, 50));
                    const sFPos after = g.ViewPos2PaperPos(sPos{37, 50}, 0);
                    EXPECT_NEAR(after.x, before.x, 0.1) << g.FViewScale << " " << deg << " " << flip;
                    EXPECT_NEAR(after.y, before.y, 0.1) << g.FViewScale << " " << deg << " " << flip;
                }
            }
}

// The point under the mouse is the one a naive rotation of the view offset
// gives: checks the direction of the rotation and the mirror.
TEST(ViewGeom, ViewToPaperMatchesNaiveRotation) {
    for (bool flip : {false, true})
        for (float deg : kAngles) {
            TViewGeom g = makeView(72000, deg, flip);
            const double r = deg * M_PI / 180, z = 2.0;
            for (sPos v : {sPos{37, 50}, sPos{0, 0}, sPos{199, 149}}) {
                double dx = v.x - 100, dy = v.y - 75;
                if (flip) dx = -dx;
                const double px = 150.5 + (dx * std::cos(r) - dy * std::sin(r)) / z;
                const double py = 100.5 + (dx * std::sin(r) + dy * std::cos(r)) / z;
                const sFPos p = g.ViewPos2PaperPos(v, 0);
                // A view pixel's step is truncated to 1/4096 level pixel.
                EXPECT_NEAR(p.x, px, 0.05) << deg << " " << flip;
                EXPECT_NEAR(p.y, py, 0.05) << deg << " " << flip;
            }
        }
}

TEST(ViewGeom, ViewPaperViewRoundTrip) {
    for (int32_t s : kZoomSteps)
        for (bool flip : {false, true})
            for (float deg : kAngles) {
                const TViewGeom g = makeView(s, deg, flip);
                for (int32_t y = 0; y < 150; y += 13)
                    for (int32_t x = 0; x < 200; x += 17) {
                        const sFPos p = g.ViewPos2PaperPos(sPos{x, y}, 0);
                        const sFPos v = g.PaperPos2ViewPos(p, 0);
                        ASSERT_NEAR(v.x, x, 1.0)
                            << s << " " << deg << " " << flip << " (" << x << "," << y << ")";
                        ASSERT_NEAR(v.y, y, 1.0)
                            << s << " " << deg << " " << flip << " (" << x << "," << y << ")";
                        // The integer forms agree with the float ones.
                        const sPos pi = g.ViewPos2PaperPosInt(sPos{x, y}, 0);
                        ASSERT_EQ(pi.x, int32_t(std::floor(p.x)));
                        ASSERT_EQ(pi.y, int32_t(std::floor(p.y)));
                        // Level 1 is half of level 0.
                        const sFPos p1 = g.ViewPos2PaperPos(sPos{x, y}, 1);
                        ASSERT_NEAR(p1.x * 2, p.x, 1e-3);
                    }
            }
}

TEST(ViewGeom, BoxesCoverTheirCornersWithMargin) {
    const TViewGeom g = makeView(54000, 30, true);
    const sBox v{10, 20, 50, 40};
    const sBox p = g.ViewBox2PaperBox(v, 0);
    for (sPos c : {sPos{10, 20}, sPos{60, 20}, sPos{10, 60}, sPos{60, 60}}) {
        const sFPos q = g.ViewPos2PaperPos(c, 0);
        EXPECT_GE(q.x, p.x + 5);
        EXPECT_LE(q.x, p.x + p.w - 5);
        EXPECT_GE(q.y, p.y + 5);
        EXPECT_LE(q.y, p.y + p.h - 5);
    }
    const sBox back = g.PaperBox2ViewBox(p, 0);
    EXPECT_LE(back.x, v.x);
    EXPECT_GE(back.x + back.w, v.x + v.w);
}

TEST(ViewGeom, CentreAndSimpleScales) {
    // A rotation by 90 degrees at 50 % keeps the centre on whole view pixels.
    TViewGeom g = makeView(36000, 90, false);
    g.FViewCenter = {150 * 4096 + 1234, 100 * 4096 + 77};
    g.ChangeZoom(18000);
    g.adjustViewCenter();
    EXPECT_EQ(g.GetImageIndex(), 1);
    EXPECT_EQ(g.FViewCenter.x % 4096, 0);
    EXPECT_EQ(g.FViewCenter.y % 4096, 0);
    // At 200 % a view pixel is 2048 level units.
    g.ChangeZoom(72000);
    g.FViewCenter.x += 3000;
    g.adjustViewCenter();
    EXPECT_EQ(g.FViewCenter.x % 2048, 0);
    // The centre of the document is its middle in the units of the level,
    // snapped to a whole pixel of the level at 12.5 %.
    g = makeView(4500, 0, false);
    EXPECT_EQ(g.GetImageIndex(), 3);
    EXPECT_EQ(g.FViewCenter, (sPos{18 * 4096, 12 * 4096})); // 37.625 / 2, 25.125 / 2
    g.ZoomReset();
    EXPECT_EQ(g.FViewScale, 36000);
    EXPECT_EQ(g.FViewCenter, (sPos{144 * 4096, 96 * 4096}));
    EXPECT_EQ(g.GetViewCenterPaperPos(), (sPos{144, 96}));
    g = makeView(36000, 0, false);
    EXPECT_EQ(g.GetViewCenterPaperPos(), (sPos{150, 100}));
}

// The centre may go until the document's bounding box just leaves the view.
TEST(ViewGeom, CentreStaysInReach) {
    for (float deg : kAngles) {
        TViewGeom g = makeView(36000, deg, false);
        g.FViewCenter = {100000000, -100000000};
        g.CalcViewCenterPos();
        // The document's bounding box in the view now just touches the
        // viewport's edge on each axis, whichever way the view is turned.
        const sBox vb = g.PaperBox2ViewBox({0, 0, 301, 201}, 0);
        const int32_t l = vb.x + 5, r = vb.x + vb.w - 5, t = vb.y + 5, b = vb.y + vb.h - 5;
        EXPECT_TRUE(std::abs(r) <= 2 || std::abs(l - 200) <= 2) << deg << ": " << l << ".." << r;
        EXPECT_TRUE(std::abs(b) <= 2 || std::abs(t - 150) <= 2) << deg << ": " << t << ".." << b;
        // A centre already in reach stays where it is.
        g = makeView(36000, deg, false);
        const sPos c = g.FViewCenter;
        g.CalcViewCenterPos();
        EXPECT_NEAR(g.FViewCenter.x, c.x, 2) << deg;
        EXPECT_NEAR(g.FViewCenter.y, c.y, 2) << deg;
    }
}

TEST(ViewGeom, FitScale) {
    TViewGeom g = makeView(36000, 0, false, {2000, 1500});
    g.FPaperSize = {100, 100};
    EXPECT_EQ(g.fitScale(24, false), 36000);
    EXPECT_EQ(g.fitScale(24, true), 1476 * 36000 / 100); // height limits
    g = makeView(36000, 0, false);
    // 176 x 126 for 301 x 201: the width limits.
    EXPECT_EQ(g.fitScale(24, false), 176 * 36000 / 301);
    g.SetViewDegree(90);
    // Turned, the document is 201 wide and 301 high.
    EXPECT_EQ(g.fitScale(24, false), 126 * 36000 / 301);
    g.FPaperSize = {0, 201};
    EXPECT_EQ(g.fitScale(24, false), 0);
}

// Scrolling moves the thumbs by the same number of view pixels, at any zoom.
TEST(ViewGeom, ScrollBarsFollowTheCentre) {
    for (int32_t s : {36000, 72000, 12000})
        for (float deg : {0.0f, 30.0f}) {
            TViewGeom g = makeView(s, deg, false);
            TScrollBarParams h0, v0, h1, v1;
            g.scrollBars(h0, v0);
            EXPECT_NEAR(h0.position, (h0.max - h0.pageSize) / 2, 1) << s;
            EXPECT_NEAR(v0.position, (v0.max - v0.pageSize) / 2, 1) << s;
            EXPECT_EQ(h0.pageSize, 50);
            EXPECT_EQ(h0.largeChange, 200);
            g.shiftCenter(30, -20);
            g.scrollBars(h1, v1);
            EXPECT_NEAR(h1.position - h0.position, 30, 1) << s << " " << deg;
            EXPECT_NEAR(v1.position - v0.position, -20, 1) << s << " " << deg;
            EXPECT_EQ(h1.max, h0.max);
        }
}
