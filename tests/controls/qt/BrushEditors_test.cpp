// The pressure curve, the brush-shape control and the gradient stop editor
// through synthesised mouse input and what they paint.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/AspectRotation.h"
#include "controls/GradientEdit.h"
#include "controls/PressureGamma.h"

namespace {

void drag(QWidget& w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(&w, Qt::LeftButton, mods, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     mods);
    QApplication::sendEvent(&w, &move);
    QTest::mouseRelease(&w, Qt::LeftButton, mods, to);
}

TEST(PressureGamma, DragsStopAtOneThenMoveFaster) {
    TPressureGamma c;
    c.resize(60, 40);
    c.show();
    int changes = 0;
    c.OnChange = [&](TPressureGamma&) { ++changes; };
    c.setGamma(0.95f);
    drag(c, {10, 10}, {20, 10});
    EXPECT_EQ(c.Gamma(), 1.0f);
    drag(c, {10, 10}, {11, 10});
    EXPECT_FLOAT_EQ(c.Gamma(), 1.05f);
    drag(c, {10, 10}, {10, 11}); // down counts as right
    EXPECT_FLOAT_EQ(c.Gamma(), 1.10f);
    c.setGamma(0.47f);
    drag(c, {10, 10}, {11, 10}, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(c.Gamma(), 0.50f);
    changes = 0;
    c.setGamma(c.Gamma());
    EXPECT_EQ(changes, 0);
    c.setGamma(-1);
    EXPECT_EQ(c.Gamma(), 0.0f);
    QTest::mouseDClick(&c, Qt::LeftButton, Qt::NoModifier, {5, 5});
    EXPECT_EQ(c.Gamma(), 1.0f);

    c.setReadOnly(true);
    c.setGamma(2.0f);
    drag(c, {10, 10}, {30, 10});
    QTest::mouseDClick(&c, Qt::LeftButton, Qt::NoModifier, {5, 5});
    EXPECT_EQ(c.Gamma(), 2.0f);
}

TEST(PressureGamma, CurveTintsBelowIt) {
    TPressureGamma c;
    c.resize(44, 44); // inner 40 x 40, work 160 x 160
    c.show();
    c.setGamma(1.0f);
    const TMemoryGraphic& img = c.Image();
    // Gamma 1: the diagonal. Far below it the tint, far above it the face.
    const TColor32 below = *img.Seek(2 + 35, 2 + 35), above = *img.Seek(2 + 5, 2 + 30 - 25);
    TColor32 tint = clBtnFace32;
    const float a = alphaFactor(128);
    tint.R = lerpChannel(tint.R, clHighlight32.R, a);
    tint.G = lerpChannel(tint.G, clHighlight32.G, a);
    tint.B = lerpChannel(tint.B, clHighlight32.B, a);
    EXPECT_EQ(below.R, tint.R);
    EXPECT_EQ(below.B, tint.B);
    EXPECT_EQ(above.R, clBtnFace32.R);
    EXPECT_EQ(img.Seek(0, 0)->all, clGrayText32.all);
    EXPECT_EQ(img.Seek(1, 1)->all, clWindow32.all);
}

TEST(AspectRotation, SetParamsBringsValuesIntoRange) {
    TAspectRotation c;
    c.setMaxRadius(20);
    int changes = 0;
    c.OnChange = [&](TAspectRotation&) { ++changes; };
    c.SetParams(5, 50, 10, 540, 0, 0, true);
    EXPECT_EQ(c.Rotation(), -180.0f);
    EXPECT_EQ(changes, 1);
    c.SetParams(5, 50, 10, 180, 0, 0, true);
    EXPECT_EQ(c.Rotation(), -180.0f);
    c.SetParams(0, 0.5f, 10, 0, 0, 0, true);
    EXPECT_FLOAT_EQ(c.Radius(), 0.1f);
    EXPECT_EQ(c.MinRadius(), 1.0f);
    c.SetParams(80, 50, 10, 0, 0, 0, true);
    EXPECT_EQ(c.Radius(), 20.0f);
    // Unchanged values tell nobody, unless an image nib is in use.
    changes = 0;
    c.SetParams(80, 50, 10, 0, 0, 0, true);
    EXPECT_EQ(changes, 0);
    c.SetShapeImage(true, {32, 32}, 100);
    changes = 0;
    c.SetParams(80, 50, 10, 0, 0, 0, true);
    EXPECT_EQ(changes, 1);
}

TEST(AspectRotation, HandleDragsWithShiftStep) {
    TAspectRotation c;
    c.resize(86, 88);
    c.show();
    c.SetAspectRotation(0, 0);
    const TPointSingle h = c.HandlePoint(8);
    const QPoint start(int(h.x + 0.5f), int(h.y + 0.5f));
    ASSERT_EQ(c.GetAreaType(start), arAspectRotation);
    drag(c, start, start + QPoint(13, -9), Qt::ShiftModifier);
    EXPECT_EQ(std::fmod(c.Aspect(), 5.0f), 0.0f);
    EXPECT_EQ(std::fmod(c.Rotation(), 15.0f), 0.0f);
    EXPECT_NE(c.Aspect(), 0.0f);
    EXPECT_NE(c.Rotation(), 0.0f);
    // The radius handle moves by the step of the current radius.
    c.SetParams(10, 50, 0, 0, 0, 0, true);
    const TPointSingle r = c.HandlePoint(0);
    const QPoint rs(int(r.x + 0.5f), int(r.y + 0.5f));
    ASSERT_EQ(c.GetAreaType(rs), arRadius);
    drag(c, rs, rs + QPoint(3, 0));
    EXPECT_EQ(c.Radius(), 13.0f); // one pixel per pixel below 20
    // A double click on the picture resets aspect and rotation.
    c.SetAspectRotation(30, 45);
    QTest::mouseDClick(&c, Qt::LeftButton, Qt::NoModifier, {40, 20});
    EXPECT_EQ(c.Aspect(), 0.0f);
    EXPECT_EQ(c.Rotation(), 0.0f);
}

TEST(AspectRotation, WithoutAspectTheHandleAndNumbersAreGrey) {
    TAspectRotation c;
    c.resize(86, 88);
    c.SetAspectRotation(0, 0);
    const TPointSingle h = c.HandlePoint(8);
    const QPoint hp(int(h.x + 0.5f), int(h.y + 0.5f));
    const TRect a = c.AspectRect();
    const QPoint ap((a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2);
    EXPECT_EQ(c.GetAreaType(ap), arAspectLabel);
    auto textColours = [&](TColor32 want) {
        int n = 0;
        for (int32_t y = a.y0; y < a.y1; ++y)
            for (int32_t x = a.x0; x < a.x1; ++x) n += c.Image().Seek(x, y)->all == want.all;
        return n;
    };
    EXPECT_GT(textColours(clWindowText32), 0);
    c.setSupportAspect(false);
    EXPECT_NE(c.GetAreaType(hp), arAspectRotation);
    EXPECT_NE(c.GetAreaType(ap), arAspectLabel);
    EXPECT_EQ(textColours(clWindowText32), 0);
    EXPECT_GT(textColours(clGrayText32), 0);
}

TEST(AspectRotation, CancelledEditRestoresTheValue) {
    QWidget host;
    host.resize(200, 200);
    TAspectRotation c(&host);
    c.resize(86, 88);
    host.show();
    c.SetAspectRotation(20, 30);
    const TRect a = c.AspectRect();
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, {(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2});
    TCaptureNumEdit* e = c.Editor();
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, "77");
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_EQ(c.Editor(), nullptr);
    EXPECT_EQ(c.Aspect(), 20.0f);
    // Accepted, the typed value stays.
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, {(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2});
    e = c.Editor();
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, "77");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(c.Aspect(), 77.0f);
}

TEST(GradientEdit, ClicksAddAndSelectDragsMoveAndRemove) {
    TGradientEdit g;
    g.resize(115, 20); // bar 100 wide
    g.show();
    ASSERT_EQ(g.BarWidth(), 100);
    QTest::mouseClick(&g, Qt::LeftButton, Qt::NoModifier, {7 + 50, 10});
    ASSERT_EQ(g.Count(), 3);
    EXPECT_EQ(g.Stop(1).FPosition, 0.5f);
    EXPECT_EQ(g.SelectIndex(), 1);
    EXPECT_EQ(g.DisplayColor(1).all, 0xFF808080u);
    // A second stop, then drag the first past it: it stops at its neighbour.
    QTest::mouseClick(&g, Qt::LeftButton, Qt::NoModifier, {7 + 80, 10});
    ASSERT_EQ(g.Count(), 4);
    drag(g, {7 + 50, 10}, {7 + 95, 10});
    EXPECT_EQ(g.Stop(1).FPosition, 0.8f);
    // Released below the control, the inner stop goes; an end stop stays.
    drag(g, {7 + 80, 10}, {7 + 80, 60});
    EXPECT_EQ(g.Count(), 3);
    EXPECT_EQ(g.SelectIndex(), 0);
    drag(g, {7, 10}, {7, 60});
    EXPECT_EQ(g.Count(), 3);
}

TEST(GradientEdit, SmallSizesGrowAndTheRampShowsTheStops) {
    TGradientEdit g;
    g.show();
    g.resize(20, 10);
    EXPECT_EQ(g.Image().Width(), 32);
    EXPECT_EQ(g.Image().Height(), 17);
    g.resize(115, 20);
    // The ramp from black to white, computed the naive way: x = 1 + i over
    // an inner width of 100, colour i / 99 of the way.
    const TMemoryGraphic& w = g.Work();
    for (int32_t i = 0; i < 100; i += 11) {
        const uint8_t want = lerpChannel(0, 255, float(i) / 99.0f);
        EXPECT_EQ(w.Seek(1 + i, 1)->R, want) << i;
    }
    // The selected end marker is drawn in the highlight colour at its core.
    EXPECT_EQ(g.Image().Seek(g.MarkerX(0) + 7, g.MarkerY() + 7)->R, clHighlight32.R);
}

} // namespace

#include "controls/PresetPreview.h"
#include "paint/patMngr.h"

namespace {

TEST(SwatchPreview, ClearColourShowsOpaque) {
    TSwatchPreview s;
    s.resize(20, 20);
    s.show();
    s.SetColor(color32(0x00336699u));
    EXPECT_EQ(s.Image().Seek(10, 10)->all, 0xFF336699u);
    EXPECT_EQ(s.Image().Seek(0, 0)->all, clBtnShadow32.all);
}

TEST(GradientPreview, WithoutGradientTheCheckerboardShows) {
    TGradientPreview g;
    g.resize(20, 20);
    g.show();
    g.SetGradient(nullptr, SGradAttr{});
    EXPECT_EQ(g.Image().Seek(2, 2)->all, 0xFFFFFFFFu);
    EXPECT_EQ(g.Image().Seek(6, 2)->all, 0xFFCCCCCCu);
}

TEST(GradientPreview, RedrawsTakeNoGradientId) {
    CGradObj g(0x000000FFu, 0x00FF0000u, "two");
    TGradientPreview v;
    v.resize(40, 20);
    v.show();
    SGradAttr attr;
    initGradAttr(attr);
    attr.gradRepCnt = 0; // shown as one repetition
    for (int i = 0; i < 20; ++i) v.SetGradient(&g, attr);
    CGradObj next;
    EXPECT_EQ(next.Fid, g.Fid + 1);
    // Red at the left, blue at the right, opaque over the checkerboard.
    EXPECT_EQ(v.Image().Seek(2, 10)->all, 0xFFFF0000u);
    EXPECT_EQ(v.Image().Seek(37, 10)->all, 0xFF0000FFu);
}

TEST(PenNibPreview, RoundNibAndAnImageNibThatOutlivesItsSource) {
    TPenNibPreview v;
    v.resize(28, 28);
    v.show();
    TShapeImageParam p;
    initShapeImageParam(p);
    p.Radius = 8;
    v.SetShapeImageParam(p);
    EXPECT_LT(v.Image().Seek(14, 14)->R, 64); // the nib in window text, shaded by its fall-off
    EXPECT_EQ(v.Image().Seek(3, 3)->all, clWindow32.all);

    {
        std::vector<uint8_t> bytes(6 * 6, 0); // full ink
        TShapeImageParam q;
        initShapeImageParam(q);
        q.UseShapeImage = true;
        q.ShapeImage = bytes.data();
        q.ShapeImageSize = {6, 6};
        q.ShapeImageScale = 1.0f;
        q.Digitize = true;
        v.SetShapeImageParam(q);
    }
    v.resize(30, 30); // redrawn after the caller's bytes are gone
    EXPECT_LT(v.Image().Seek(15, 15)->R, 64);
    EXPECT_EQ(v.Image().Seek(4, 4)->all, clWindow32.all);
}

TEST(TonePreview, PatternsTileInvertedUnlessNegative) {
    TTonePreview v;
    v.resize(12, 12);
    v.show();
    v.SetTone(nullptr);
    EXPECT_EQ(v.Image().Seek(5, 5)->all, clWindow32.all); // white multiplied onto the window colour

    CPat8 pat(2, 1, 0);
    *pat.memCH.seek(0, 0) = 0;
    *pat.memCH.seek(1, 0) = 200;
    pat.ofs = {1, 0};
    auto shown = [](uint8_t window, uint8_t v) { return blendMultiply(window, v, 1.0f); };
    struct Case {
        bool nega;
        uint8_t atEven, atOdd; // work columns 0, 2, .. and 1, 3, ..
    } cases[] = {{false, 55, 255}, {true, 200, 0}};
    for (const Case& c : cases) {
        pat.Fnega = c.nega;
        v.SetTone(&pat);
        // Work column x shows pattern column (x - 1) mod 2; the work image
        // starts 2 pixels in.
        EXPECT_EQ(v.Image().Seek(2, 4)->R, shown(clWindow32.R, c.atEven)) << c.nega;
        EXPECT_EQ(v.Image().Seek(3, 4)->R, shown(clWindow32.R, c.atOdd)) << c.nega;
        EXPECT_EQ(v.Image().Seek(4, 9)->G, shown(clWindow32.G, c.atEven)) << c.nega;
    }
}

} // namespace
