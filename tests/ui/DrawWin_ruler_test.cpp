// Rulers on a document window driven with synthesised mouse input: editing
// each kind with the ruler-edit tool (what is recorded, what marks the
// document), the Ruler menu's commands, strokes and boxes pulled onto the
// rulers, and the overlay laid over the view at the ruler's density.
#include "document/Paper.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "document/PaperServices.h"
#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/strkmngr.h"
#include "platform/Clock.h"
#include "rulerWindow.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/ui/RulerDialogs.h"
#include "settings/appPrf.h"
#include "support/RecordingPaperRecorder.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"

namespace {

// The Windows virtual-key code for Shift, used to set the key state in the recording UI services.
constexpr int32_t VK_SHIFT_ = 0x10;

using DrawWinRuler = RulerWindowTest;

// Widens to double before multiplying, so the conversion adds no float rounding to the angle under
// test.
double degreesOf(float rad) {
    return double(rad) * 180 / std::numbers::pi;
}

} // namespace

// ---- editing ----

TEST_F(DrawWinRuler, APerspectivePointPressedWithoutMovingRecordsNothing) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    ASSERT_NE(p, nullptr);
    // A copy, not a reference: the drag further down changes the stored point, and the last
    // comparison needs the old one.
    const sFPos vp = p->vanishingPoints()[0].vanishingPoint.pos;
    const QPoint at = viewOf(vp);
    move(at);
    press(at);
    release(at);
    EXPECT_TRUE(rec.rulerEdits.empty());
    EXPECT_FALSE(win->isModified());
    EXPECT_FALSE(win->FIsRulerEditing);

    // A real drag of the same point is one recorded move that marks the
    // document and moves the stored point.
    dragTo(at, at + QPoint(0, 20));
    // Comparing the whole list, not just its last entry, shows that the intermediate mouse moves
    // of the drag recorded nothing of their own.
    EXPECT_EQ(rec.rulerEdits, std::vector<int32_t>{16});
    EXPECT_TRUE(win->isModified());
    EXPECT_NE(p->vanishingPoints()[0].vanishingPoint.pos, vp);
    ASSERT_FALSE(palette.optionRefreshes.empty());
    EXPECT_FALSE(palette.optionRefreshes.back()) << "the frame shows the stored record after the release";
}

TEST_F(DrawWinRuler, AParallelRulerTurnedWithShiftSettlesOnFifteenDegreeSteps) {
    auto* l = made<TParallelData>(&TDrawWindow::createParallelRuler);
    ASSERT_NE(l, nullptr);
    struct Case {
        double towards, settles;
    };
    // The expected value is the nearest multiple of 15: 50 is 5 away from 45 and 10 from 60, while
    // 53 is 8 from 45 and 7 from 60. The direction -20 goes to -15, written as 345. The ruler is
    // not reset between cases, so each result must come from the drag's direction and not from the
    // angle left before.
    for (const Case c : {Case{50, 45}, Case{53, 60}, Case{37, 30}, Case{-20, 345}}) {
        const QPoint from(200, 200);
        const double a = c.towards * std::numbers::pi / 180;
        // The end lies about 100 pixels from the start, far enough for rounding to whole pixels
        // not to cross a step's midpoint. For 53 degrees the offset is (60, 80), which is 53.13
        // degrees and still above 52.5.
        const QPoint to =
            from + QPoint(int(std::lround(100 * std::cos(a))), int(std::lround(100 * std::sin(a))));
        // Shift is given twice, as key state in the UI services and as the modifier on the Qt
        // mouse events.
        services.ui.pressKey(VK_SHIFT_);
        dragTo(from, to, 3, Qt::ShiftModifier);
        services.ui.releaseKey(VK_SHIFT_);
        // Angles are brought to 0..360 and then compared modulo 180, because a line turned by half
        // a circle is the same line. An angle of -15 becomes 345 and then 165, which equals the
        // expected 345 modulo 180.
        double got = degreesOf(l->rulerData().angle);
        if (got < 0) got += 360;
        // The angle the ruler took for the drag, not a replay value.
        EXPECT_NEAR(std::fmod(got, 180), std::fmod(c.settles, 180), 0.01) << c.towards;
    }
    EXPECT_TRUE(win->isModified());
}

TEST_F(DrawWinRuler, TheParallelRulersDoubleClickResetIsRecordedAndMarksTheDocument) {
    auto* l = made<TParallelData>(&TDrawWindow::createParallelRuler);
    ASSERT_NE(l, nullptr);
    // Turns the ruler away from zero first; otherwise the reset would have nothing to show.
    ASSERT_TRUE(P().eventParallelRulerEdit(P().getActiveRulerIndex(), 0.5f, false));
    QTest::mouseDClick(win, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    settle();
    EXPECT_EQ(l->rulerData().angle, 0.0f);
    ASSERT_FALSE(rec.rulerEdits.empty());
    EXPECT_EQ(rec.rulerEdits.back(), 33);
    EXPECT_TRUE(win->isModified());
}

TEST_F(DrawWinRuler, AClickWithTheRadialRulerMovesItsCentreThereAsOneEvent) {
    auto* d = made<TRadiantData>(&TDrawWindow::createRadiantRuler);
    ASSERT_NE(d, nullptr);
    const sFPos target{40, 30};
    const QPoint at = viewOf(target);
    press(at);
    release(at);
    EXPECT_EQ(rec.rulerEdits, std::vector<int32_t>{35});
    const sFPos c = d->rulerData().pos;
    // The expected centre is computed back from the whole view pixel that was clicked, not taken
    // from target, since rounding to a pixel may shift it slightly. That allows an exact
    // comparison.
    const sFPos expect = win->view.ViewPos2PaperPos(sPos{at.x(), at.y()}, 0);
    EXPECT_EQ(c, expect);
    EXPECT_TRUE(win->isModified());
}

TEST_F(DrawWinRuler, AnEllipseReleasedWhereItWasPressedRecordsNothingAndADragOneEvent) {
    auto* c = made<TCircleRulerData>(&TDrawWindow::createCircleRuler);
    ASSERT_NE(c, nullptr);
    const QPoint centre = viewOf(c->rulerData().ctrlCenter.pos);
    move(centre);
    press(centre);
    release(centre);
    EXPECT_TRUE(rec.rulerEdits.empty());
    EXPECT_FALSE(win->isModified());

    const sFPos before = c->rulerData().ctrlCenter.pos;
    move(centre);
    dragTo(centre, centre + QPoint(15, 10));
    EXPECT_EQ(rec.rulerEdits, std::vector<int32_t>{38});
    EXPECT_TRUE(win->isModified()) << "a recorded drag marks the document";
    // The drag is given in view pixels and compared in document pixels, so this relies on the view
    // showing the paper at 1:1. The tolerance of 1 takes up the rounding.
    EXPECT_NEAR(c->rulerData().ctrlCenter.pos.x - before.x, 15, 1);
    EXPECT_NEAR(c->rulerData().ctrlCenter.pos.y - before.y, 10, 1);
}

TEST_F(DrawWinRuler, LevellingTheEyeLineByDoubleClickIsRecordedAndUndoable) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createOnePointPers);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(P().eventPersRot(P().getActiveRulerIndex(), *p, 0.3f, false));
    // The eye line was tilted behind the window's back, so the overlay and the control points are
    // recomputed before the handle's view position is read. Without this the double-click could
    // miss the handle.
    win->makeRulerImage();
    p->calcRelativeControlPoint();
    const QPoint handle = viewOfView(p->viewEyeLevel().rotPoint1.pos);
    move(handle);
    QTest::mouseDClick(win, Qt::LeftButton, Qt::NoModifier, handle);
    release(handle);
    settle();
    EXPECT_EQ(p->eyeLevel().angle, 0.0f);
    ASSERT_FALSE(rec.rulerEdits.empty());
    EXPECT_EQ(rec.rulerEdits.back(), 16);
    EXPECT_TRUE(win->isModified());
    uint16_t ut = 0;
    ASSERT_TRUE(P().CanLayerUndo(P().ActiveLayer()));
    ASSERT_TRUE(win->Undo(ut));
    // The ruler is fetched again instead of using p, so the check does not depend on the object
    // surviving the undo. The angle must return exactly to the value set before the double-click.
    EXPECT_EQ(active<TPerspectiveData>()->eyeLevel().angle, 0.3f);
}

TEST_F(DrawWinRuler, CreatingARulerSwitchesSnappingToRulersAndDuplicateAndDeleteAreRecorded) {
    // Starts from grid snapping, so that ruler snapping found after the creation is a real switch
    // and not the state the test began with.
    win->setSnapGrid(true);
    ASSERT_TRUE(win->isSnapGrid());
    const int32_t before = P().getRulerCount();
    ASSERT_TRUE(win->createRadiantRuler());
    EXPECT_TRUE(win->isSnapRuler());
    EXPECT_EQ(P().getRulerCount(), before + 1);
    EXPECT_EQ(rec.rulerCreates.size(), 1u);
    ASSERT_TRUE(win->duplicateRuler(true));
    EXPECT_EQ(P().getRulerCount(), before + 2);
    ASSERT_TRUE(win->removeRuler(true));
    EXPECT_EQ(P().getRulerCount(), before + 1);
    // One entry for the duplicate and one for the delete; the creation is counted separately in
    // rulerCreates.
    EXPECT_EQ(rec.rulerEdits.size(), 2u);
    // Without any ruler the commands refuse and record nothing.
    while (P().getRulerCount() > 0) ASSERT_TRUE(win->removeRuler(false));
    EXPECT_FALSE(win->duplicateRuler(true));
    EXPECT_FALSE(win->removeRuler(true));
}

// ---- snapping ----

TEST_F(DrawWinRuler, AStrokeFollowsAOneWayParallelRulerFromItsFirstMovement) {
    auto* l = made<TParallelData>(&TDrawWindow::createParallelRuler);
    ASSERT_NE(l, nullptr);
    // The check on y below needs a one-way ruler; another snap way could pull the stroke along a
    // different line.
    ASSERT_EQ(l->rulerData().snapWay, proWay1);
    useTool(tskDrawLocus);
    const QPoint from = viewOf({60, 70});
    press(from);
    // The path slopes down and jitters: the offsets run (6, 5), (12, 4), (18, 9) and so on.
    // Unsnapped points would therefore leave the starting height at once.
    for (int i = 1; i <= 6; ++i) move(from + QPoint(6 * i, 2 * i + (i % 2) * 3));
    release(from + QPoint(36, 12));
    settle();
    const std::vector<sFPos> pts = strokePoints();
    ASSERT_GE(pts.size(), 3u);
    const sFPos start = win->view.ViewPos2PaperPos(sPos{from.x(), from.y()}, 0);
    EXPECT_EQ(pts.front().x, start.x) << "the stroke begins where it was pressed";
    EXPECT_EQ(pts.front().y, start.y);
    // The new ruler lies level, so snapped points keep the height of the start. The first point is
    // checked above, and the last one is left out of this test.
    for (size_t i = 1; i + 1 < pts.size(); ++i) EXPECT_NEAR(pts[i].y, start.y, 1e-3) << i;
    EXPECT_FALSE(win->FIsSnapBegin);
}

TEST_F(DrawWinRuler, APerspectiveStrokeWaitsUntilThePenIsTenDocumentPixelsAway) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createOnePointPers);
    ASSERT_NE(p, nullptr);
    win->ChangeZoom(2 * kViewScaleOne, false);
    settle();
    useTool(tskDrawLocus);
    const QPoint from = viewOf({100, 100});
    const sFPos start = win->view.ViewPos2PaperPos(sPos{from.x(), from.y()}, 0);
    press(from);
    // Four screen pixels a step are two document pixels at zoom 2.
    for (int i = 1; i <= 12; ++i) move(from + QPoint(4 * i, 0));
    release(from + QPoint(48, 0));
    settle();
    const std::vector<sFPos> pts = strokePoints();
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.front(), start);
    // Squared distances avoid a root: 10 pixels give 100. The comparison is strict, so a point at
    // exactly 10, where the unsnapped fifth move lies, would not pass; the sixth, at 12, gives
    // 144.
    const float dx = pts[1].x - start.x, dy = pts[1].y - start.y;
    EXPECT_GT(dx * dx + dy * dy, 100.0f) << "nothing nearer than 10 document pixels was taken";
}

TEST_F(DrawWinRuler, AFigureSnapsAtOnceWithoutTheStartTest) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createOnePointPers);
    ASSERT_NE(p, nullptr);
    // The sub tool is set directly, without mouse input, so that the same two points can be tried
    // once as a figure and once as a freehand stroke.
    palette.sub = tskDrawLine;
    win->initRulerSnap();
    sFPos cur{103, 101};
    EXPECT_TRUE(win->snapPaint(sFPos{100, 100}, cur, 1.0f, true)) << "3 pixels away is enough for a figure";
    palette.sub = tskDrawLocus;
    win->initRulerSnap();
    // snapPaint takes the point by reference and may have moved it onto a line, so it is set again
    // for the second try.
    cur = sFPos{103, 101};
    EXPECT_FALSE(win->snapPaint(sFPos{100, 100}, cur, 1.0f, true));
    win->initRulerSnap();
}

TEST_F(DrawWinRuler, ASnappedStrokeGivesTheInterpolationBackWhenSnappingStopsMidway) {
    made<TParallelData>(&TDrawWindow::createParallelRuler);
    CStrokeMngr5* m = P().strokeManager5();
    ASSERT_NE(m, nullptr);
    // Set before the press, so that both the change to linear and the return to this type can be
    // seen.
    m->setInterpolateType(iptBSpline);
    useTool(tskDrawLocus);
    const QPoint from = viewOf({50, 50});
    press(from);
    move(from + QPoint(10, 0));
    move(from + QPoint(20, 3));
    EXPECT_EQ(m->getInterpolateType(), iptLinear) << "the snapped stroke runs without a curve";
    win->changeSnap(); // switched off while the stroke runs
    move(from + QPoint(30, 5));
    release(from + QPoint(30, 5));
    settle();
    EXPECT_EQ(m->getInterpolateType(), iptBSpline);
    EXPECT_FALSE(win->FIsSnapBegin);
    // changeSnap toggles, so this second call puts back the snapping that was switched off midway.
    win->changeSnap();
}

TEST_F(DrawWinRuler, TheEllipseStrokePaintsEverySnapPointBetweenInputsWithRampedPressure) {
    auto* c = made<TCircleRulerData>(&TDrawWindow::createCircleRuler);
    ASSERT_NE(c, nullptr);
    // A circle inside the layer, so that the stroke lands on it.
    ASSERT_TRUE(P().eventCircleRulerEditOpt(P().getActiveRulerIndex(), 0, sFSize{40, 40}, false));
    useTool(tskDrawLocus);
    ASSERT_TRUE(win->canSnapRuler());
    // Centre and radius are read after the size edit, so the points below lie on the resized
    // circle.
    const sFPos centre = c->rulerData().ctrlCenter.pos;
    const float r = c->rulerData().radius.x;
    // Gives a paper point at an angle around the centre. The horizontal radius serves both axes,
    // which works because the edit above asked for equal sides of 40.
    auto onCircle = [&](double deg) {
        const double a = deg * std::numbers::pi / 180;
        return sFPos{float(centre.x + r * std::cos(a)), float(centre.y + r * std::sin(a))};
    };
    // Stands in for the mouse press: the snap state and the start point are set by hand, so that
    // the inputs can be placed exactly at 10, 12 and 20 degrees.
    win->setRulerSnapBegin(0, 0);
    win->FSnapBeginPos = onCircle(10);
    sFPos first = onCircle(12);
    ASSERT_TRUE(win->snapPaint(win->FSnapBeginPos, first, 0.5f, true));
    ASSERT_TRUE(win->isSnapFigure());
    ASSERT_EQ(rec.points.size(), 1u) << "the first input only begins the stroke";
    EXPECT_EQ(rec.points[0].kind, 'b');
    // Read before the next input, because snapCircle advances the index and the old value marks
    // where the new run of points starts.
    const int32_t last = c->snapLastIndex();
    win->snapCircle(onCircle(20), 0.8f, false);
    const int32_t idx = c->snapLastIndex();
    // Fatal, because the difference becomes a container size and a divisor below and has to be
    // positive.
    ASSERT_GT(idx, last);
    const TArrayCircleRulerList& pts = c->snapPoints();
    // Every snap point from the last index to the new one, the pressure
    // ramped from 0 (the first input's) to 0.8, then the input itself.
    const int32_t n = idx - last;
    // One point for the beginning, n snap points and the input itself.
    ASSERT_EQ(rec.points.size(), size_t(1 + n + 1));
    for (int32_t k = 0; k < n; ++k) {
        const RulerRecorder::Point& q = rec.points[size_t(1 + k)];
        EXPECT_EQ(q.x, pts[size_t(last + k)].x) << k;
        EXPECT_EQ(q.y, pts[size_t(last + k)].y) << k;
        // With n = 4 the ramp would be 0, 0.2, 0.4 and 0.6, and the 0.8 belongs to the input that
        // follows. The comparison is exact, so the order of the float operations matters here.
        EXPECT_EQ(q.p, 0.0f + (0.8f - 0.0f) * (float(k) / float(n))) << k;
    }
    EXPECT_EQ(rec.points.back().p, 0.8f);
    const size_t before = rec.points.size();
    // The same position with the last argument true is the release. Only points added after this
    // moment are searched for the end, so earlier ones cannot satisfy the count.
    win->snapCircle(onCircle(20), 0.0f, true);
    int32_t ends = 0;
    for (size_t i = before; i < rec.points.size(); ++i) ends += rec.points[i].kind == 'e';
    EXPECT_EQ(ends, 1) << "the release ends the stroke";
    EXPECT_FALSE(win->isStrokingNow());
    win->setSnapEnd();
    settle();
}

TEST_F(DrawWinRuler, SnapBoxFollowsOnlyAPerspectiveRuler) {
    made<TParallelData>(&TDrawWindow::createParallelRuler);
    // Four distinct marker values, so that a corner written by mistake under the parallel ruler is
    // noticed.
    sFPos q[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    EXPECT_FALSE(win->snapBox({10, 10}, {50, 40}, q[0], q[1], q[2], q[3]));
    EXPECT_EQ(q[0], (sFPos{1, 1}));
    EXPECT_EQ(q[3], (sFPos{4, 4}));
    made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    // The return value is false here as well, so the corners tell the two rulers apart: the
    // perspective ruler writes them. Corners 0 and 2 are the two given points.
    EXPECT_FALSE(win->snapBox({60, 60}, {90, 80}, q[0], q[1], q[2], q[3]));
    EXPECT_EQ(q[0], (sFPos{60, 60}));
    EXPECT_EQ(q[2], (sFPos{90, 80}));
}

// ---- the overlay ----

TEST_F(DrawWinRuler, TheOverlayIsBlendedAtTheRulersDensityAndNotWhenHidden) {
    auto* d = made<TRadiantData>(&TDrawWindow::createRadiantRuler);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(win->makeRulerImage());
    // Held by reference to the end of the test, where the same overlay is looked at again after
    // hiding the ruler.
    const TMTC& ov = *win->FRulerImage;
    TMTC& vram = win->FViewCache.vram();
    // The view as composed without the ruler, then with it: every pixel is
    // the plain blend of the overlay's colour at alpha x density / 255.
    win->BltPaperView(nullptr);
    const sBox all{0, 0, win->view.FViewportSize.x, win->view.FViewportSize.y};
    win->FViewCache.beginCompose(all);
    // Taken after the view is composed and before the mix, which changes vram in place; this is
    // the only moment that gives the background without the ruler.
    const TMTC before(vram);
    ASSERT_TRUE(win->mixRulerImage());
    int32_t changed = 0;
    for (int32_t y = 0; y < all.h; ++y)
        for (int32_t x = 0; x < all.w; ++x) {
            const sBGRA s = *ov.pixelAt(x, y), b = *before.pixelAt(x, y), g = *vram.pixelAt(x, y);
            // Multiplying by 32897 and shifting by 23 divides by 255 in integers. Alpha 255 at
            // density 128 gives 32640, and so 128. The largest product, 255 x 255 x 32897, still
            // fits in 32 bits.
            const uint32_t a = (uint32_t(s.A) * d->dens() * 32897u) >> 23;
            // The constant 8388735 is 255 x 32897, so the two weights stand for 255 - a and a, and
            // the shift divides by 255 again. With a = 128, a background of 0 and an overlay of
            // 200 give 100.
            auto mix = [a](uint32_t dc, uint32_t sc) {
                return a == 255 ? sc : ((8388735u - a * 32897u) * dc + a * 32897u * sc) >> 23;
            };
            const bool skip = a == 0;
            ASSERT_EQ(g.B, skip ? b.B : mix(b.B, s.B)) << x << "," << y;
            ASSERT_EQ(g.G, skip ? b.G : mix(b.G, s.G)) << x << "," << y;
            ASSERT_EQ(g.R, skip ? b.R : mix(b.R, s.R)) << x << "," << y;
            ASSERT_EQ(g.A, b.A);
            // Counts the pixels that differ, because the comparisons above would also hold for an
            // empty overlay.
            changed += g.all != b.all;
        }
    EXPECT_GT(changed, 100) << "the rays show";

    // Density 0: drawn but invisible.
    const Byte dens = d->dens();
    d->setDens(0);
    win->FViewCache.beginCompose(all);
    EXPECT_FALSE(win->mixRulerImage());
    // The density is restored before the ruler is hidden, so that the refusal below comes from the
    // hiding and not from a density of 0.
    d->setDens(dens);

    // Hidden: nothing blended and the overlay cleared.
    ASSERT_TRUE(P().eventRulerVisible(P().getActiveRulerIndex(), false, false));
    EXPECT_FALSE(win->makeRulerImage());
    EXPECT_FALSE(win->mixRulerImage());
    // Samples one pixel in seven each way, which is enough to notice rays left in the overlay.
    for (int32_t y = 0; y < ov.m_dwHeight; y += 7)
        for (int32_t x = 0; x < ov.m_dwWidth; x += 7) ASSERT_EQ(ov.getColor(x, y), 0u);
}

TEST_F(DrawWinRuler, TheOptionsDialogPreviewFollowsTheTemporaryDensity) {
    auto* d = made<TRadiantData>(&TDrawWindow::createRadiantRuler);
    ASSERT_NE(d, nullptr);
    // Each flag starts at the opposite of what is expected, so the test fails if the dialog's
    // answer function is never run.
    bool editing = false, mixedAtZero = true, mixedAtFull = false;
    // Runs in place of the user while the dialog is open, so it sees the window in its editing
    // state and can try temporary densities there.
    rulerDialogAnswerSlot() = [&](QDialog&) {
        editing = win->FIsRulerEditing;
        d->setTmpDens(0);
        win->makeRulerImage();
        mixedAtZero = win->mixRulerImage();
        // The overlay is not drawn again for the second density: it is applied while mixing, so
        // the same image shows at 255 and vanishes at 0.
        d->setTmpDens(255);
        mixedAtFull = win->mixRulerImage();
        return int32_t(mrCancelResult);
    };
    EXPECT_FALSE(doRulerOptionWin(*win));
    // The function captures locals of this test by reference and must not stay installed after
    // they are gone.
    rulerDialogAnswerSlot() = nullptr;
    EXPECT_TRUE(editing);
    EXPECT_FALSE(mixedAtZero);
    EXPECT_TRUE(mixedAtFull);
    EXPECT_FALSE(win->FIsRulerEditing);
    EXPECT_EQ(d->tmpDens(), d->dens()) << "a cancelled preview leaves the stored density";
}
