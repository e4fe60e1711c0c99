// The loupe, the navigator, the view dial, the progress bar and the drag
// label through their pictures and synthesised mouse input.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "controls/Appearance.h"
#include "controls/GrabberCtrl.h"
#include "controls/Hover.h"
#include "controls/LoupeCtrl.h"
#include "controls/ProgressCtrl.h"
#include "platform/Clock.h"
#include "platform/uiText.h"

namespace {

// ---------------------------------------------------------------------------
// Loupe

// Every pixel its own opaque colour.
void numberImage(TMTC& img) {
    // Packs y and x into the colour above a shift of 4, so pixel (3, 2) becomes 0xFF002030.
    // Colours stay distinct while x is below 256 and y below 4096, which lets a test tell from a
    // colour which source pixel it came from.
    const int32_t w = img.m_dwWidth, h = img.m_dwHeight;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img.pixelAt(x, y)->all = 0xFF000000u | uint32_t(y << 8 | x) << 4;
}

TEST(LoupeControl, BoundsKeepOrRenewThePicture) {
    TLoupeControl loupe;
    loupe.setGrid(false);
    loupe.SetBounds(0, 0, 40, 30);
    TMTC src(16, 16);
    numberImage(src);
    loupe.DrawImages(src, 8, 8, 0);
    const uint32_t drawn = loupe.Image().getColor(20, 15);
    // Makes sure the probe pixel shows the source and not the empty face; otherwise the comparison
    // after the repeated SetBounds would hold trivially.
    ASSERT_NE(drawn, 0xFFCCCCCCu);
    // The same bounds again must leave the drawn picture alone.
    loupe.SetBounds(0, 0, 40, 30);
    EXPECT_EQ(loupe.Image().getColor(20, 15), drawn);
    // A width of 3 gives a picture 4 wide, while the height of 30 is taken as it is.
    loupe.SetBounds(0, 0, 3, 30);
    EXPECT_EQ(loupe.Image().m_dwWidth, 4);
    EXPECT_EQ(loupe.Image().m_dwHeight, 30);
    // A new size shows the empty face.
    loupe.DrawImages(src, 8, 8, 0);
    loupe.SetBounds(0, 0, 50, 40);
    EXPECT_EQ(loupe.Image().getColor(20, 15) & 0xFFFFFF, 0xCCCCCCu);
}

TEST(LoupeControl, QuarterMagnificationEnlargesEachPixelFourTimes) {
    TLoupeControl loupe;
    loupe.setGrid(false);
    loupe.setMagnification(0.25f);
    loupe.SetBounds(0, 0, 64, 64);
    TMTC src(16, 16);
    numberImage(src);
    loupe.DrawImages(src, 8, 8, 0);
    // By hand: loupe pixel x shows source column floor((x - 31.5) / 4 + 8.5);
    // outside the source the white ground shows.
    std::vector<int32_t> cover(16 * 16, 0);
    // Covers the 60 by 60 pixels inside the 2 pixel frame. At x = 2 the formula gives 1.125, so
    // column 1, and at x = 61 it gives 15.875, so column 15. Column 8 fills x 30 to 33, four
    // pixels.
    for (int32_t y = 2; y < 62; ++y)
        for (int32_t x = 2; x < 62; ++x) {
            const int32_t u = int32_t(std::floor((x - 31.5) * 0.25 + 8.5));
            const int32_t v = int32_t(std::floor((y - 31.5) * 0.25 + 8.5));
            const bool in = u >= 0 && u < 16 && v >= 0 && v < 16;
            const uint32_t want = in ? src.getColor(u, v) : 0xFFFFFFFFu;
            // An assertion, so that one wrong mapping stops at its first pixel instead of
            // reporting up to 3600.
            ASSERT_EQ(loupe.Image().getColor(x, y), want) << x << ", " << y;
            if (in) ++cover[size_t(v * 16 + u)];
        }
    // Counts how often each source pixel was met: 4 by 4 loupe pixels make 16. Column 0 and row 0
    // would fall under the frame, so the count starts at 1.
    for (int32_t v = 1; v < 15; ++v)
        for (int32_t u = 1; u < 15; ++u) EXPECT_EQ(cover[size_t(v * 16 + u)], 16) << u << ", " << v;
    // The frame outside the picture stays.
    EXPECT_EQ(loupe.Image().getColor(0, 0), clBtnShadow32.all);
}

TEST(LoupeControl, BackgroundShowsUnderClearPixels) {
    TMTC clear(8, 8);
    clear.fillAll(0x00000000u);
    TLoupeControl loupe;
    loupe.setGrid(false);
    loupe.SetBounds(0, 0, 40, 40);
    // The two probes lie 8 pixels apart on one row, hence in neighbouring cells of the checker.
    // The last row has both switches on and shows that the canvas wins over the checker.
    const struct {
        bool canvas, checker;
        uint32_t at2x2, at10x2;
    } cases[] = {
        {false, false, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {false, true, 0xFFC8C8C8u, 0xFFE0E0E0u}, // cells of 8 from the image's corner
        {true, true, 0x00808080u, 0x00808080u},  // the canvas colour is the document's own
    };
    for (const auto& c : cases) {
        loupe.SetBGStatus(c.canvas, c.checker);
        loupe.DrawImages(clear, 100, 100, 0); // all outside: grey at alpha 0
        EXPECT_EQ(loupe.Image().getColor(2, 2), c.at2x2);
        EXPECT_EQ(loupe.Image().getColor(10, 2), c.at10x2);
    }
}

// ---------------------------------------------------------------------------
// Navigator

struct Navigator {
    // The window is declared before the control that points to it, so it is destroyed after it.
    QWidget window; // stands for the document window
    TPreviewControl nav;
    std::vector<sPos> centres;
    std::vector<float> rotations;

    Navigator() {
        // 68 by 36 leaves 64 by 32 inside a 2 pixel frame. The document of 512 by 256 is then
        // shown at 1 to 8, so a step of one control pixel is 8 document pixels in the tests below.
        nav.SetBounds(0, 0, 68, 36);
        nav.setWindow(&window);
        nav.setUseForce(true);
        nav.setForceSize({64, 64});
        nav.setClientSize({65, 33}); // 8 x 4 control pixels at scale 1
        nav.setDisplaySize({512, 256});
        nav.setDisplayCenter({256, 128});
        // Connected after the setters above, so the logs start empty. The handlers hold this
        // pointer, so a Navigator must not be copied or moved.
        nav.OnDisplayCenterChange = [this](TPreviewControl&, int32_t x, int32_t y) {
            centres.push_back({x, y});
        };
        nav.OnDisplayRotationChange = [this](TPreviewControl&, float v) { rotations.push_back(v); };
        nav.OnDrawImage = [](TPreviewControl&, TMTC& img, int32_t, int32_t) { img.fillAll(0xFF000000u); };
        nav.setBorderColor(color32(0xFFFFFFFFu));
        nav.show(); // only a visible control takes the mouse
    }
    // Turns a point of the picture into control coordinates by adding the corner of the inner
    // rectangle.
    QPoint inner(int32_t x, int32_t y) const { return {nav.InnerRect().x0 + x, nav.InnerRect().y0 + y}; }
};

TEST(PreviewControl, LayoutOfAForcedSize) {
    Navigator n;
    EXPECT_EQ(n.nav.Geom().FPreviewRect, (sRect{0, 0, 68, 36}));
    // The forced box of 64 by 64 is limited by the width: 64 / 512 = 0.125, where the height alone
    // would allow 64 / 256 = 0.25. The picture is thus 64 by 32.
    EXPECT_EQ(n.nav.Geom().FRate, 0.125f);
    EXPECT_EQ(n.nav.Preview().m_dwWidth, 64);
    EXPECT_EQ(n.nav.Preview().m_dwHeight, 32);
    // A document without width yields no rate, so the earlier layout has to stay.
    n.nav.setDisplaySize({0, 100});
    EXPECT_EQ(n.nav.Geom().FPreviewRect, (sRect{0, 0, 68, 36}));
    EXPECT_EQ(n.nav.Preview().m_dwWidth, 64);
}

// Pixels of the picture that are neither the black picture nor the white
// outline: the outline's anti-aliasing. The dot on the top edge is always
// smooth, so its surroundings are left out.
int32_t blendedPixels(const Navigator& n) {
    // Counts colours other than pure black and pure white, so it relies on the black picture and
    // white outline set by Navigator. The dot sits midway between corners 0 and 1, and a square
    // reaching 5 pixels each way from it is skipped.
    const sRect in = n.nav.InnerRect();
    const TPointSingle* b = n.nav.Geom().FBorderPos;
    const float dx = (b[0].x + b[1].x) / 2, dy = (b[0].y + b[1].y) / 2;
    int32_t count = 0;
    for (int32_t y = in.y0; y < in.y1; ++y)
        for (int32_t x = in.x0; x < in.x1; ++x) {
            if (std::fabs(x - dx) < 5 && std::fabs(y - dy) < 5) continue;
            const uint32_t c = n.nav.Image().getColor(x, y) & 0xFFFFFF;
            count += c != 0 && c != 0xFFFFFF;
        }
    return count;
}

TEST(PreviewControl, OutlineIsSmoothOnlyWhenTurned) {
    Navigator n;
    // At 1 to 8 the outline is about 20 by 12 pixels round (25, 15), so its edges can lie on whole
    // pixel rows and columns and need no blending.
    n.nav.setClientSize({161, 97});
    n.nav.setDisplayCenter({200, 120});
    n.nav.UpdatePreview(psModifyImage | psModifyBorder);
    EXPECT_EQ(blendedPixels(n), 0);
    // The crisp outline lies on its corners.
    const TPointSingle p0 = n.nav.Geom().FBorderPos[0];
    EXPECT_EQ(n.nav.Image().getColor(int32_t(p0.x), int32_t(p0.y) + 2) & 0xFFFFFF, 0xFFFFFFu);
    // 0.3 radians is about 17 degrees, so the edges now cross pixel rows and have to be smoothed.
    n.nav.setDisplayRotation(0.3f);
    EXPECT_GT(blendedPixels(n), 0);
    // The frame round the picture.
    EXPECT_EQ(n.nav.Image().getColor(0, 0) & 0xFFFFFF, clBtnShadow32.all & 0xFFFFFF);
}

TEST(PreviewControl, RightClickPutsTheViewUpright) {
    Navigator n;
    n.nav.setDisplayRotation(0.5f);
    // Drops whatever the setter itself reported, so that only the click is counted.
    n.rotations.clear();
    const QPoint at = n.inner(10, 10);
    QTest::mousePress(&n.nav, Qt::RightButton, {}, at);
    QTest::mouseMove(&n.nav, at + QPoint(1, 1)); // within the drag distance
    // The pointer moved by one pixel each way, too little for a drag, so the release still counts
    // as a click and resets the angle.
    QTest::mouseRelease(&n.nav, Qt::RightButton, {}, at + QPoint(1, 1));
    EXPECT_EQ(n.nav.DisplayRotation(), 0.0f);
    ASSERT_EQ(n.rotations.size(), 1u);
    EXPECT_EQ(n.rotations[0], 0.0f);
    // Already upright: nothing to report.
    QTest::mouseClick(&n.nav, Qt::RightButton, {}, at);
    EXPECT_EQ(n.rotations.size(), 1u);
}

TEST(PreviewControl, RightDragTurnsTheView) {
    Navigator n;
    const sPos c = n.nav.Geom().PictureCenter();
    const QPoint below(c.x, c.y + 15), right(c.x + 15, c.y);
    QTest::mousePress(&n.nav, Qt::RightButton, {}, below);
    // Built by hand so that the event carries the right button as held while it jumps a quarter
    // turn round the centre.
    QMouseEvent move(QEvent::MouseMove, QPointF(right), n.nav.mapToGlobal(QPointF(right)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&n.nav, &move);
    // After a real drag the release must not act as the click that puts the view upright.
    QTest::mouseRelease(&n.nav, Qt::RightButton, {}, right);
    // Counter-rotated angles: below is 0, right is -pi/2; the report is
    // their difference and stays after the release.
    ASSERT_FALSE(n.rotations.empty());
    // The start angle minus the present one: 0 - (-pi/2) = pi/2.
    EXPECT_FLOAT_EQ(n.rotations.back(), float(M_PI / 2));
    EXPECT_FLOAT_EQ(n.nav.DisplayRotation(), float(M_PI / 2));
}

TEST(PreviewControl, LeftPressesMoveTheView) {
    Navigator n;
    // Outside the outline: the view centre jumps there on the press.
    QTest::mousePress(&n.nav, Qt::LeftButton, {}, n.inner(8, 4));
    // Picture point (8, 4) times 8 is document point (64, 32). The outline spans about 4 by 2
    // pixels either way from (32, 16), so the press is well outside it.
    EXPECT_EQ(n.nav.DisplayCenter(), (sPos{64, 32}));
    ASSERT_EQ(n.centres.size(), 1u);
    // The same press goes on as a drag: (10, 6) times 8 is (80, 48).
    QTest::mouseMove(&n.nav, n.inner(10, 6));
    EXPECT_EQ(n.nav.DisplayCenter(), (sPos{80, 48}));
    QTest::mouseRelease(&n.nav, Qt::LeftButton, {}, n.inner(10, 6));
    EXPECT_EQ(n.nav.DragState(), pdsNone);

    // Inside it: the outline keeps its offset from the pointer.
    n.nav.setDisplayCenter({200, 100}); // outline centre at inner (25, 12.5)
    const QPoint grab = n.inner(26, 13);
    QTest::mousePress(&n.nav, Qt::LeftButton, {}, grab);
    // (26, 13) is inside the outline, which reaches from about 21 to 29 across and 10.5 to 14.5
    // down. The press alone must not move the centre.
    EXPECT_EQ(n.nav.DisplayCenter(), (sPos{200, 100}));
    EXPECT_EQ(n.nav.DragState(), pdsInnerBorderMove);
    QTest::mouseMove(&n.nav, grab + QPoint(5, 2));
    // Moving by (5, 2) adds (40, 16) to (200, 100). The offset between pointer and centre is kept,
    // so the centre does not jump to the pointer.
    EXPECT_EQ(n.nav.DisplayCenter(), (sPos{240, 116}));
    QTest::mouseRelease(&n.nav, Qt::LeftButton, {}, grab + QPoint(5, 2));
}

TEST(PreviewControl, ReverseMoveMirrorsThePointer) {
    Navigator n;
    n.nav.ReverseMove() = true;
    QTest::mousePress(&n.nav, Qt::LeftButton, {}, n.inner(0, 0));
    // The top left corner of the picture stands for the opposite corner of the document, (512,
    // 256), instead of (0, 0).
    EXPECT_EQ(n.nav.DisplayCenter(), (sPos{512, 256}));
    QTest::mouseRelease(&n.nav, Qt::LeftButton, {}, n.inner(0, 0));
}

TEST(PreviewControl, PressOnTheFrameDoesNothing) {
    Navigator n;
    // (0, 0) would be the control's centre to QTest.
    for (const QPoint p : {QPoint(0, 1), QPoint(1, 20), QPoint(67, 35), QPoint(66, 10), QPoint(30, 34)}) {
        for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
            QTest::mousePress(&n.nav, b, {}, p);
            EXPECT_EQ(n.nav.DragState(), pdsNone);
            QTest::mouseRelease(&n.nav, b, {}, p);
        }
    }
    EXPECT_TRUE(n.centres.empty());
    EXPECT_TRUE(n.rotations.empty());
    EXPECT_EQ(n.nav.DisplayCenter(), (sPos{256, 128}));
}

// ---------------------------------------------------------------------------
// View dial

struct Document : QWidget {
    // Counts the presses that get past the dial to the widget beneath it.
    int32_t presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QPoint centreOf(const sRect& r) {
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

TEST(GrabberControl, MouseReachesTheDocumentBetweenTheParts) {
    Document doc;
    doc.resize(300, 300);
    TGrabberControl dial(&doc);
    doc.show();
    // The clicks below go through the native window, which must be up before it can pass them on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&doc));
    QCoreApplication::processEvents();
    // The dial sits in the middle of its window; its parts are in its own
    // coordinates, the clicks in the window's.
    const TGrabberGeom& g = dial.Geom();
    // The hollow middle of the ring, a corner of the dial and a spot in the zoom bar's rectangle
    // beside its knob.
    const QPoint gaps[] = {centreOf(g.FCircleRect), {2, 2}, {g.FBarRect.x0 + 30, g.FBarRect.y0 + 3}};
    for (const QPoint p : gaps) {
        EXPECT_EQ(dial.GetAreaType(p.x(), p.y()), gcNone);
        const QPoint at = dial.mapTo(&doc, p);
        EXPECT_NE(doc.childAt(at), &dial);
        // Clicking the window and not the dial leaves it to Qt to pick the widget under the point.
        // An event sent straight to the dial could not show that the gaps let the mouse through.
        QTest::mouseClick(doc.windowHandle(), Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(doc.presses, 3);
    const QPoint button = centreOf(g.FButtonRect[1]);
    EXPECT_EQ(dial.GetAreaType(button.x(), button.y()), gcButton090);
    const QPoint at = dial.mapTo(&doc, button);
    EXPECT_EQ(doc.childAt(at), &dial);
    QTest::mouseClick(doc.windowHandle(), Qt::LeftButton, {}, at);
    // The count is still 3, so the dial kept this press for itself.
    EXPECT_EQ(doc.presses, 3);
    EXPECT_EQ(dial.Rotation(), 90.0f);
}

TEST(GrabberControl, RotationIsStoredInOneTurn) {
    TGrabberControl dial;
    int32_t changes = 0;
    dial.OnChange = [&](TGrabberControl&) { ++changes; };
    const struct {
        float set, stored;
        int32_t changes;
    } cases[] = {{180, -180, 1}, {540, -180, 1}, {-190, 170, 2}, {530, 170, 2}, {NAN, 170, 2}};
    for (const auto& c : cases) {
        dial.setRotation(c.set);
        EXPECT_EQ(dial.Rotation(), c.stored) << c.set;
        EXPECT_EQ(changes, c.changes) << c.set;
    }
}

TEST(GrabberControl, ButtonsTurnAndZoom) {
    TGrabberControl dial;
    dial.show();
    const TGrabberGeom& g = dial.Geom();
    // Entries 0 to 3 set the angle to 0, 90, 180 and 270 degrees, entry 4 zooms out and entry 5
    // zooms in.
    auto click = [&](int entry) {
        QTest::mouseClick(&dial, Qt::LeftButton, {}, centreOf(g.FButtonRect[entry]));
    };
    click(2);
    EXPECT_EQ(dial.Rotation(), -180.0f);
    click(3);
    // The 270 degree button, folded into the stored range: 270 - 360 = -90.
    EXPECT_EQ(dial.Rotation(), -90.0f);
    click(0);
    EXPECT_EQ(dial.Rotation(), 0.0f);
    click(5);
    EXPECT_EQ(dial.Scale(), 48000 / 36000.0f);
    click(4);
    click(4);
    // Two steps down from 48000: first 36000, which is scale 1, then 27000.
    EXPECT_EQ(dial.Scale(), 27000 / 36000.0f);
    dial.setScale(32);
    click(5);
    // Scale 32 is 1152000 / 36000. A step up from there adds a single unit, and likewise a step
    // down from 1 / 32, which is 1125 / 36000, gives 1124.
    EXPECT_EQ(dial.Scale(), float(1152001 / 36000.0));
    dial.setScale(1.0f / 32);
    click(4);
    EXPECT_EQ(dial.Scale(), float(1124 / 36000.0));
    // A double click on a button acts on the press and again on the double click.
    dial.setScale(1.0f);
    const QPointF plus(centreOf(g.FButtonRect[5]));
    // The order in which Qt delivers a double click: the second press arrives as
    // MouseButtonDblClick and not as another press. A dial that ignored it would lose every second
    // click of fast clicking.
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                 QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, plus, dial.mapToGlobal(plus), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dial, &e);
    }
    // Two steps up from 36000: 48000, then 54000. The steps are not one fixed factor.
    EXPECT_EQ(dial.Scale(), 54000 / 36000.0f);
}

TEST(GrabberControl, MirroredViewSwapsTheQuarterTurns) {
    TGrabberControl dial;
    dial.show();
    dial.setReverse(true);
    const QPoint b90 = centreOf(dial.Geom().FButtonRect[1]);
    // A move with no button held, which makes the dial choose the hint for the part under the
    // pointer. The hint has to agree with what the click then does.
    QMouseEvent hover(QEvent::MouseMove, QPointF(b90), dial.mapToGlobal(QPointF(b90)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dial, &hover);
    EXPECT_EQ(dial.HintText(), QString::fromUtf8(uiText(txGrabberHint270)));
    QTest::mouseClick(&dial, Qt::LeftButton, {}, b90);
    // In a mirrored view the button at the 90 degree place turns to 270, stored as -90.
    EXPECT_EQ(dial.Rotation(), -90.0f);
    // The knob for 90 degrees sits left of the ring's centre.
    dial.setRotation(90);
    const sRect knob = dial.Geom().AngleKnobRect(90, true);
    EXPECT_LT(knob.x1, (dial.Geom().FCircleRect.x0 + dial.Geom().FCircleRect.x1) / 2);
}

TEST(GrabberControl, KnobDragsSetZoomAndAngle) {
    TGrabberControl dial;
    dial.show();
    int32_t enters = 0, exits = 0;
    dial.OnGrabberEnter = [&](TGrabberControl&) { ++enters; };
    dial.OnGrabberExit = [&](TGrabberControl&) { ++exits; };
    const TGrabberGeom& g = dial.Geom();
    const int32_t barY = (g.FBarRect.y0 + g.FBarRect.y1) / 2, w = g.FBarRect.x1 - g.FBarRect.x0;
    const struct {
        int32_t x;
        float scale;
    } bar[] = {{g.FBarRect.x0, 1.0f / 32}, {g.FBarRect.x0 + 6 + (w - 11) / 2, 1.0f}, {g.FBarRect.x1, 32.0f}};
    for (const auto& c : bar) {
        // The knob moves with the scale, so its place is looked up anew before each press.
        const QPoint knob = centreOf(g.ZoomKnobRect(dial.Scale()));
        QTest::mousePress(&dial, Qt::LeftButton, {}, knob);
        EXPECT_EQ(dial.DragPart(), gcRoundScale);
        QTest::mouseMove(&dial, {c.x, barY});
        EXPECT_EQ(dial.Scale(), c.scale) << c.x;
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, {c.x, barY});
    }
    EXPECT_EQ(enters, 3);
    EXPECT_EQ(exits, 3);
    EXPECT_EQ(dial.DragPart(), gcNone);

    // The angle knob with Shift held snaps to 15 degrees.
    const float cx = g.FCircleRect.x0 + (g.FCircleRect.x1 - g.FCircleRect.x0) / 2.0f;
    const float cy = g.FCircleRect.y0 + (g.FCircleRect.y1 - g.FCircleRect.y0) / 2.0f;
    // Each pair holds the angle of the pointer and the angle expected while Shift is held.
    for (const auto& c : {std::pair{37.0, 30.0f}, std::pair{-20.0, 0.0f}}) {
        // The whole pixel whose angle lies nearest the wanted one.
        QPoint to;
        double best = 1e9;
        // Rounding to whole pixels bends the angle, by an amount that depends on the radius.
        // Trying radii 30 to 55 finds a pixel that comes closest. Angles count clockwise from the
        // top, hence sine for x and minus cosine for y.
        for (int r = 30; r <= 55; ++r) {
            const double a = c.first * M_PI / 180;
            const QPoint q(int(std::lround(cx + r * std::sin(a))), int(std::lround(cy - r * std::cos(a))));
            const double got = std::atan2(q.x() - cx, cy - q.y()) * 180 / M_PI;
            if (std::fabs(got - c.first) < best) best = std::fabs(got - c.first), to = q;
        }
        // Keeps the pixel within half a degree of the wanted angle, the scale of the tolerance
        // used below for the free drag.
        ASSERT_LT(best, 0.5);
        const QPoint knob = centreOf(g.AngleKnobRect(dial.Rotation(), false));
        QTest::mousePress(&dial, Qt::LeftButton, Qt::ShiftModifier, knob);
        EXPECT_EQ(dial.DragPart(), gcRoundRotation);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), dial.mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&dial, &move);
        EXPECT_EQ(dial.Rotation(), c.second) << c.first;
        // Without Shift the angle follows the pointer freely.
        QMouseEvent free(QEvent::MouseMove, QPointF(to), dial.mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // The same point, without Shift this time: the modifier is read on each move and not
        // remembered from the press.
        QApplication::sendEvent(&dial, &free);
        EXPECT_NEAR(dial.Rotation(), c.first, 0.5);
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, to);
    }
}

TEST(GrabberControl, PaintsOverTheDocumentOnlyWhereItsPartsAre) {
    TGrabberControl dial;
    QImage doc(300, 300, QImage::Format_ARGB32);
    doc.fill(QColor(10, 200, 30));
    {
        QPainter p(&doc);
        dial.PaintTo(p, 20, 10);
    }
    const TGrabberGeom& g = dial.Geom();
    const QPoint centre = centreOf(g.FCircleRect) + QPoint(20, 10);
    EXPECT_EQ(doc.pixel(centre), QColor(10, 200, 30).rgb());
    // x = 5 is left of the paint offset of 20, so it is outside the dial altogether.
    EXPECT_EQ(doc.pixel(5, 250), QColor(10, 200, 30).rgb());
    // The ring's band (half grey over green) and the knob at the top.
    const QPoint ring(centre.x(), g.FCircleRect.y1 + 10 - 5);
    EXPECT_NE(doc.pixel(ring), QColor(10, 200, 30).rgb());
    // The angle knob lies at the top at 0 degrees and leaves with the angle.
    const QPoint knob = centreOf(g.AngleKnobRect(0, false)) + QPoint(20, 10);
    const QRgb atZero = doc.pixel(knob);
    dial.setRotation(180);
    {
        QPainter p(&doc);
        dial.PaintTo(p, 20, 10);
    }
    EXPECT_NE(doc.pixel(knob), atZero);
}

TEST(GrabberControl, ChangeSizeRelaysOutOnlyForANewSize) {
    QWidget parent;
    TGrabberControl dial(&parent);
    dial.move(40, 40);
    // The dial starts out at the middle size, so this request changes nothing and must keep the
    // position set by hand.
    EXPECT_FALSE(dial.changeSize(gsMiddle));
    EXPECT_EQ(dial.pos(), QPoint(40, 40));
    const int32_t middle = dial.width();
    EXPECT_TRUE(dial.changeSize(gsLarge));
    // A new size places the dial afresh, so the earlier move to (40, 40) is gone.
    EXPECT_EQ(dial.pos(), QPoint(0, 0));
    EXPECT_GT(dial.width(), middle);
    EXPECT_EQ(dial.Image().Width(), dial.width());
}

// ---------------------------------------------------------------------------
// Progress bar and drag label

// Restores the clock a test replaced.
struct ClockScope {
    // Declared before previous, which is set up by handing out this member's address.
    TManualClock clock{0};
    IClock* previous;
    ClockScope() : previous(setClock(&clock)) {}
    ~ClockScope() { setClock(previous); }
};

// The filled run of the inner rectangle's top row, by comparing with the
// half highlight laid over the face by hand.
int32_t filledRun(const TGraphicProgressBar& bar) {
    // Returns the number of filled pixels from the left, stopping at the first one that is not the
    // highlight blended over the face. The count starts at x = 2 inside the frame and compares
    // colour only, not alpha.
    const TColor32 face = clBtnFace32, hl = clHighlightHalf32;
    const float a = alphaFactor(hl.A);
    const TColor32 fill = color32(lerpChannel(face.B, hl.B, a), lerpChannel(face.G, hl.G, a),
                                  lerpChannel(face.R, hl.R, a), face.A);
    int32_t run = 0;
    for (int32_t x = 2; x < bar.Image().Width() - 2; ++x) {
        const TColor32 c = *bar.Image().Seek(x, 2);
        if (c.B != fill.B || c.G != fill.G || c.R != fill.R) break;
        ++run;
    }
    return run;
}

TEST(GraphicProgressBar, FillAndPercent) {
    TGraphicProgressBar bar;
    // 104 less the 2 pixel frame on both sides leaves 100 pixels, so the filled run equals the
    // percentage.
    bar.resize(104, 24);
    bar.show();
    const struct {
        int32_t pos, max, run;
        const char* text;
    } cases[] = {
        {50, 200, 25, "25.00%"}, {-10, 200, 0, "0.00%"}, {7, 0, 100, "100.00%"}, {300, 200, 100, "100.00%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bar.SetPositions(c.pos, c.max, 0);
        EXPECT_EQ(bar.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(filledRun(bar), c.run);
        // The frame stays whole whatever the fraction.
        EXPECT_EQ(bar.Image().Seek(103, 2)->all & 0xFFFFFF, clGrayText32.all & 0xFFFFFF);
        EXPECT_EQ(bar.Image().Seek(102, 2)->all & 0xFFFFFF, clWindow32.all & 0xFFFFFF);
    }
    bar.setTextType(gpbPosition);
    // Only the fill and the percentage are limited; the position itself is kept as the 300 that
    // was set last.
    EXPECT_EQ(bar.Text(), "300 / 200");
}

TEST(GraphicProgressBar, TimeTexts) {
    ClockScope scope;
    TGraphicProgressBar bar;
    bar.resize(200, 24);
    scope.clock.set(5000);
    // The third argument is the start time. The elapsed time runs from this 1000, not from the
    // clock's 5000 at the moment of the call.
    bar.SetPositions(0, 100, 1000);
    scope.clock.set(1000 + ((1 * 60 + 2) * 60 + 3) * 1000 + 4);
    bar.setTextType(gpbPastTime);
    EXPECT_EQ(bar.Text(), QString::fromUtf8("経過: 1:02:03.004"));
    bar.setTextType(gpbRestTime);
    // At position 0 there is no speed to judge by, so the remaining time is 0.
    EXPECT_EQ(bar.RestTime(), 0u);
    EXPECT_EQ(bar.Text(), QString::fromUtf8("残り: 0:00:00.000"));
    bar.setPosition(25);
    scope.clock.set(1000 + 1000);
    // A quarter took 1000 ms, so the other 75 of 100 need 1000 * 75 / 25 = 3000 ms. The clock
    // moved after setPosition, so the text is worked out when it is asked for.
    EXPECT_EQ(bar.Text(), QString::fromUtf8("残り: 0:00:03.000"));
}

struct LabelLog {
    int32_t begins = 0;
    std::vector<float> drags, ends;
    // The begin handler writes the starting value through its reference argument; the label then
    // adds the distance dragged to it. The handlers keep a pointer to this log, so it must stay
    // where it is.
    void attach(TGraphicLabel& l, float start) {
        l.OnBeginDrag = [this, start](TGraphicLabel&, float& p) {
            ++begins;
            p = start;
        };
        l.OnDrag = [this](TGraphicLabel&, float p) { drags.push_back(p); };
        l.OnEndDrag = [this](TGraphicLabel&, float p) { ends.push_back(p); };
    }
};

TEST(GraphicLabel, DragsAHundredPixelsAUnit) {
    TGraphicLabel label;
    label.resize(400, 20);
    LabelLog log;
    log.attach(label, 1.0f);
    QTest::mousePress(&label, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(&label, {260, 10});
    QTest::mouseRelease(&label, Qt::LeftButton, {}, {260, 10});
    EXPECT_EQ(log.begins, 1);
    ASSERT_FALSE(log.drags.empty());
    // 250 pixels at 100 to the unit are 2.5, added to the starting 1.0.
    EXPECT_EQ(log.drags.back(), 3.5f);
    ASSERT_EQ(log.ends.size(), 1u);
    EXPECT_EQ(log.ends[0], 3.5f);
    EXPECT_FALSE(label.Dragging());
}

TEST(GraphicLabel, DoubleClickStartsNoDrag) {
    TGraphicLabel label;
    label.resize(400, 20);
    LabelLog log;
    log.attach(label, 1.0f);
    int32_t doubles = 0;
    label.OnDblClick = [&](TGraphicLabel&) { ++doubles; };
    // Only the double click event is sent, with no press before it, so any drag seen afterwards
    // could have come from nowhere else.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), label.mapToGlobal(QPointF(10, 10)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &dbl);
    QTest::mouseMove(&label, {120, 10});
    QTest::mouseRelease(&label, Qt::LeftButton, {}, {120, 10});
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(log.begins, 0);
    EXPECT_TRUE(log.drags.empty());
    EXPECT_TRUE(log.ends.empty());
}

TEST(GraphicLabel, ReadOnlyAndEnabledInAnyOrderEndHearing) {
    // Each sequence of switches ends enabled and editable.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3}, // disable, read-only on, read-only off, enable
        {1, 0, 2, 3}, // read-only on, disable, read-only off, enable
        {1, 0, 3, 2}, // read-only on, disable, enable, read-only off
    };
    for (const auto& order : orders) {
        TGraphicLabel label;
        for (int step : order) {
            if (step == 0) label.setEnabled(false);
            if (step == 1) label.setReadOnly(true);
            if (step == 2) label.setReadOnly(false);
            if (step == 3) label.setEnabled(true);
        }
        EXPECT_FALSE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    TGraphicLabel label;
    label.setReadOnly(true);
    // Shows that read-only does set the attribute; without this the loop above would also pass if
    // it were never set.
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(GraphicLabel, DisabledPictureIsGreyByDarkness) {
    QImage png(4, 1, QImage::Format_ARGB32);
    png.setPixel(0, 0, qRgba(0, 0, 0, 255));
    png.setPixel(1, 0, qRgba(255, 255, 255, 255));
    png.setPixel(2, 0, qRgba(0, 0, 0, 128));
    png.setPixel(3, 0, qRgba(30, 60, 90, 200));
    TGraphicLabel label;
    label.SetImage(png);
    const TMemoryGraphic& d = label.PictureDisabled();
    ASSERT_EQ(d.Width(), 4);
    // The new alpha is (255 - grey) * alpha / 255, cut to a whole number. Opaque black gives 255,
    // white gives 0 and half clear black keeps 128. The last pixel has grey 60, the mean of its
    // channels: 195 * 200 / 255 = 152.9, so 152.
    const uint8_t want[4] = {255, 0, 128, uint8_t(int((255 - 60.0) * 200 / 255))};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(d.Seek(x, 0)->A, want[x]) << x;
        // The colour is the same for every pixel, even a fully clear one, so the shape lives in
        // the alpha alone.
        EXPECT_EQ(d.Seek(x, 0)->all & 0xFFFFFF, clGrayText32.all & 0xFFFFFF) << x;
    }
}

} // namespace
