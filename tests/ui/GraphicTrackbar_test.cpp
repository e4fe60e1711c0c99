// The sliders: position arithmetic, the position setter and its filters,
// mouse input, and what the pictures show.
#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"

namespace {

// A shown parent, so that a resize reaches the sliders at once.
struct Trackbars : ::testing::Test {
    QWidget panel;
    void SetUp() override {
        createAppearanceManager();
        panel.resize(200, 200);
        panel.show();
    }
    void TearDown() override { freeAppearanceManager(); }
};

TEST(TrackbarMaths, PointToPosition) {
    const struct {
        TGraphicTrackbarOrientation o;
        TGraphicTrackbarAlignRot a;
        int32_t X, Y, inset;
        float p;
    } cases[] = {
        // 109 x 15 horizontal: 100 pixels of travel from x = 3.
        {gtHorizontal, gtTop, 0, 5, 0, 0.0f},
        {gtHorizontal, gtTop, 53, 5, 0, 0.5f},
        {gtHorizontal, gtTop, 108, 5, 0, 1.0f},
        {gtHorizontal, gtTop, 19, 5, 16, 0.0f}, // an icon moves the start
        {gtHorizontal, gtTop, 61, 5, 16, 0.5f},
        // 15 x 107 vertical: 100 pixels from y = 3, top is 1.
        {gtVertical, gtTop, 7, 0, 0, 1.0f},
        {gtVertical, gtTop, 7, 53, 0, 0.5f},
        {gtVertical, gtTop, 7, 106, 0, 0.0f},
        // 31 x 31 dial around (15.5, 15.5).
        {gtClockWise, gtTop, 15, 0, 0, 0.5f},
        {gtClockWise, gtTop, 0, 15, 0, 0.25f},
        {gtClockWise, gtTop, 31, 15, 0, 0.75f},
        {gtCounterClockWise, gtTop, 0, 15, 0, 0.25f},
        {gtClockWise, gtRight, 31, 15, 0, 0.5f},
        {gtClockWise, gtBottom, 15, 31, 0, 0.5f},
        {gtClockWise, gtLeft, 0, 15, 0, 0.5f},
    };
    for (auto c : cases) {
        int32_t W = c.o == gtHorizontal ? 109 : c.o == gtVertical ? 15 : 31;
        int32_t H = c.o == gtHorizontal ? 15 : c.o == gtVertical ? 107 : 31;
        float p = trackbarPointToPosition(c.o, c.a, W, H, c.X, c.Y, c.inset);
        // The dial points sit half a pixel off the centre line.
        EXPECT_NEAR(p, c.p, c.o >= gtClockWise ? 0.02f : 0.0f) << c.o << " " << c.X << "," << c.Y;
    }
    // Straight below a top-aligned dial's centre lies 0 or 1.
    float below = trackbarPointToPosition(gtClockWise, gtTop, 31, 31, 15, 31, 0);
    EXPECT_TRUE(below < 0.02f || below > 0.98f) << below;
}

TEST(TrackbarMaths, InnerRectangles) {
    EXPECT_EQ(trackbarInnerRect(gtHorizontal, 100, 20, false), (TRect{3, 0, 97, 8}));
    EXPECT_EQ(trackbarInnerRect(gtHorizontal, 149, 21, true), (TRect{3, 0, 142, 16}));
    EXPECT_EQ(trackbarInnerRect(gtVertical, 20, 100, true), (TRect{6, 2, 14, 98}));
    EXPECT_EQ(trackbarInnerRect(gtClockWise, 40, 30, false), (TRect{1, 1, 29, 29}));
}

TEST_F(Trackbars, PositionIsClampedFilteredAndNotifiedOnce) {
    TGraphicTrackbar t;
    int changes = 0;
    t.OnChange = [&](TTrackbarBase&) { ++changes; };
    t.SetPosition(1.5f);
    EXPECT_EQ(t.GetPosition(), 1);
    t.SetPosition(-0.2f);
    EXPECT_EQ(t.GetPosition(), 0);
    t.SetPosition(0);
    EXPECT_EQ(changes, 2);
    // The filters convert between the owner's scale and 0..1.
    t.OnInFilter = [](TTrackbarBase&, float& p) { p = p / 2; };
    t.OnOutFilter = [](TTrackbarBase&, float& p) { p = p * 100; };
    t.SetPosition(0.5f);
    EXPECT_FLOAT_EQ(t.GetPosition(), 25);
}

TEST_F(Trackbars, PressAndDragFollowTheMouse) {
    TGraphicTrackbar t(&panel);
    t.setGeometry(0, 0, 109, 15);
    t.show();
    QWidget focus(&panel);
    focus.setFocusPolicy(Qt::StrongFocus);
    t.FocusControl = &focus;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    int changes = 0;
    t.OnChange = [&](TTrackbarBase&) { ++changes; };
    QTest::mousePress(&t, Qt::LeftButton, {}, QPoint(0, 5));
    EXPECT_TRUE(t.Down());
    EXPECT_EQ(t.GetPosition(), 0);
    QTest::mouseMove(&t, QPoint(53, 5));
    EXPECT_FLOAT_EQ(t.GetPosition(), 0.5f);
    QTest::mouseRelease(&t, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_FALSE(t.Down());
    EXPECT_EQ(changes, 2);

    t.SetOrientation(gtVertical);
    t.setGeometry(0, 0, 15, 107);
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(7, 0));
    EXPECT_EQ(t.GetPosition(), 1);
    t.setEnabled(false);
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(7, 106));
    EXPECT_EQ(t.GetPosition(), 1) << "a disabled slider ignores the mouse";
}

TColor32 px(const TTrackbarBase& t, int32_t x, int32_t y) {
    EXPECT_TRUE(t.Image().GetContains(x, y)) << x << "," << y;
    return t.Image().GetPixelClamped(x, y);
}

TEST_F(Trackbars, DialPictureShowsThePosition) {
    TGraphicTrackbar t(&panel);
    t.show();
    t.SetOrientation(gtClockWise);
    t.resize(31, 31);
    t.SetPosition(0.5f); // straight up with gtTop
    EXPECT_NE(px(t, 15, 6).all, clBtnFace32.all);
    EXPECT_EQ(px(t, 15, 25).all, clBtnFace32.all);
    t.SetPosition(1.0f); // straight down
    EXPECT_EQ(px(t, 15, 6).all, clBtnFace32.all);
    EXPECT_NE(px(t, 15, 25).all, clBtnFace32.all);
    t.SetAlignRot(gtLeft); // 1.0 now points right
    EXPECT_NE(px(t, 25, 15).all, clBtnFace32.all);
    EXPECT_EQ(px(t, 15, 25).all, clBtnFace32.all);
}

TEST_F(Trackbars, HorizontalThumbFollowsThePosition) {
    TGraphicTrackbar t(&panel);
    t.show();
    t.resize(109, 20);
    const TMemoryGraphic& thumb = appearanceManager()->GetPosImage(1);
    for (float p : {0.0f, 0.3f, 1.0f}) {
        t.SetPosition(p);
        // The thumb's first opaque column sits at trunc((W - w) * p + 0.5).
        int32_t expected = int32_t((109 - thumb.Width()) * p + 0.5f);
        int32_t firstOpaque = -1;
        for (int32_t x = 0; x < thumb.Width() && firstOpaque < 0; ++x)
            for (int32_t y = 0; y < thumb.Height(); ++y)
                if (thumb.Seek(x, y)->A == 255) {
                    firstOpaque = x;
                    EXPECT_EQ(px(t, expected + x, 2 + y).all & 0xFFFFFF, thumb.Seek(x, y)->all & 0xFFFFFF)
                        << p;
                    break;
                }
        ASSERT_GE(firstOpaque, 0);
    }
}

TEST_F(Trackbars, LabeledBarFillsUpToThePosition) {
    TLabeledGraphicTrackbar t(&panel);
    t.show();
    t.resize(149, 21);
    t.setDrawType(Type2);
    t.SetPosition(0.5f);
    // R = (3, 0)-(142, 16), B = (4, 1)-(141, 15), the line at 4 + floor(137 * 0.5 + 0.5).
    const int32_t x = 73;
    const TColor32 bg = color32(clBtnFace32.B, clBtnFace32.G, clBtnFace32.R, 255);
    EXPECT_EQ(px(t, 100, 8).all, bg.all) << "right of the position: background";
    EXPECT_NE(px(t, 50, 8).all, bg.all) << "left of it: the bar";
    // The bar's vertical gradation runs from BarColor1 at the left to BarColor2 at the right.
    EXPECT_GT(px(t, 5, 8).R, px(t, 70, 8).R);
    const TColor32 grey = color32(192, 192, 192, 128);
    EXPECT_EQ(px(t, x, 8).R, lerpChannel(bg.R, grey.R, alphaFactor(128)));
    // Hover draws the line in the highlight colour, two pixels wide.
    QEnterEvent enter(QPointF(80, 8), QPointF(80, 8), QPointF(80, 8));
    QApplication::sendEvent(&t, &enter);
    EXPECT_TRUE(t.IsCursorEnter());
    EXPECT_EQ(px(t, x - 1, 8).all & 0xFFFFFF, clHighlight32.all & 0xFFFFFF);
    EXPECT_EQ(px(t, x, 8).all & 0xFFFFFF, clHighlight32.all & 0xFFFFFF);
    // Too low a bar shows nothing but its colour.
    t.resize(149, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t i = 0; i < 149; ++i) ASSERT_EQ(px(t, i, y).all, t.Image().Color().all) << i << "," << y;
}

TEST_F(Trackbars, LabeledIconPressChangesNothing) {
    TLabeledGraphicTrackbar t(&panel);
    t.setGeometry(0, 0, 149, 21);
    t.show();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    t.setIconImage(icon);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(t.HasIconImage());
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_EQ(t.GetPosition(), 0);
    EXPECT_FALSE(t.Down());
    EXPECT_EQ(px(t, 5, 5).R, 255) << "the icon is drawn at the left";
    // The bar starts after the icon: 149 - 9 - 16 = 124 pixels from x = 19.
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(19 + 62, 8));
    EXPECT_FLOAT_EQ(t.GetPosition(), 0.5f);
}

TEST(PngRects, BlendAndCopyByTransparency) {
    TMemoryGraphic dst(4, 2, color32(10, 20, 30, 77));
    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    argb.setPixelColor(1, 0, QColor(255, 255, 255, 0));
    argb.setPixelColor(2, 0, QColor(0, 0, 0, 255));
    // Blend: (dst * (255 - a) + src * a) / 255 on the colours, alpha kept.
    ASSERT_TRUE(blendPngRect(dst, -1, 0, 4, 1, 0, 0, argb)); // starts one pixel into the image
    TColor32 p = *dst.Seek(0, 0);
    EXPECT_EQ(p.R, 30);
    EXPECT_EQ(p.A, 77);
    p = *dst.Seek(1, 0);
    EXPECT_EQ(p.R, (30 * 0 + 0 * 255) / 255);
    EXPECT_EQ(p.A, 77);
    ASSERT_TRUE(blendPngRect(dst, 0, 1, 1, 1, 0, 0, argb));
    p = *dst.Seek(0, 1);
    EXPECT_EQ(p.R, (30 * 127 + 200 * 128) / 255);
    EXPECT_EQ(p.G, (20 * 127 + 100 * 128) / 255);
    EXPECT_EQ(p.B, (10 * 127 + 50 * 128) / 255);
    // Copy takes the alpha too.
    ASSERT_TRUE(copyPngRect(dst, 2, 1, 5, 5, 0, 0, argb));
    EXPECT_EQ(dst.Seek(2, 1)->all, color32(50, 100, 200, 128).all);
    EXPECT_EQ(dst.Seek(3, 1)->all, color32(255, 255, 255, 0).all);
    // Without transparency both copy the colours and keep the alpha.
    QImage rgb(1, 1, QImage::Format_RGB32);
    rgb.fill(QColor(1, 2, 3));
    ASSERT_TRUE(blendPngRect(dst, 3, 0, 1, 1, 0, 0, rgb));
    EXPECT_EQ(dst.Seek(3, 0)->all, color32(3, 2, 1, 77).all);
    // One-bit transparency: blending draws nothing, copying takes the colours.
    QImage pal(1, 1, QImage::Format_Indexed8);
    pal.setColorTable({qRgba(9, 8, 7, 0)});
    pal.fill(0);
    EXPECT_FALSE(blendPngRect(dst, 0, 0, 1, 1, 0, 0, pal));
    ASSERT_TRUE(copyPngRect(dst, 0, 0, 1, 1, 0, 0, pal));
    EXPECT_EQ(dst.Seek(0, 0)->all, color32(7, 8, 9, 77).all);
    EXPECT_FALSE(copyPngRect(dst, 4, 0, 1, 1, 0, 0, pal)) << "outside";
}

} // namespace
