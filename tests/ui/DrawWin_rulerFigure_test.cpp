// Figures, figure fills and selection shapes drawn with synthesised mouse
// input while a ruler is the snapping target: a perspective ruler pulls
// lines, polygon vertices and boxes onto its lines at once, the ellipse
// ruler leaves figures as drawn, the ellipse ruler's handles show their cursors,
// and the snapped figures replay from a saved event file into the same
// layers and masks.
#include "document/Paper.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controls/cursors.h"
#include "events/evntFile.h"
#include "events/evntRecord.h"
#include "events/renderOut.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "rulerWindow.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "settings/appPrf.h"
#include "support/PaperHash.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;

class DrawWinRulerFigure : public RulerWindowTest {
protected:
    sFPos paperOf(QPoint v) const { return win->view.ViewPos2PaperPos(sPos{v.x(), v.y()}, 0); }
    void click(QPoint p) {
        move(p);
        press(p);
        release(p);
    }
    void doubleClick(QPoint p) {
        click(p);
        QTest::mouseDClick(win, Qt::LeftButton, Qt::NoModifier, p);
        settle();
    }
    void useTool(TToolDetail d, TToolSubKind k) {
        palette.detail = d;
        RulerWindowTest::useTool(k);
    }
    // Where the perspective ruler puts the end of a straight stroke from
    // start: the line chosen by the direction of the movement, the end
    // dropped onto it.
    sFPos persEnd(TPerspectiveData& p, const sFPos& start, sFPos end) {
        win->setPersViewPos(false);
        p.setSnapPaint(start, end);
        p.snapPaint(start, end);
        return end;
    }
    // The box a drag from a to b becomes: both corners on whole pixels (the
    // far one away from the first), the ruler's four corners truncated.
    std::vector<sFPos> persBox(TPerspectiveData& p, sFPos a, sFPos b) {
        a = sFPos{std::floor(a.x + 0.5f), std::floor(a.y + 0.5f)};
        b = sFPos{b.x > a.x ? std::ceil(b.x) : std::floor(b.x), b.y > a.y ? std::ceil(b.y) : std::floor(b.y)};
        sFPos c[4];
        p.setSnapBox(a, b);
        p.snapBox(a, b, c[0], c[1], c[2], c[3]);
        std::vector<sFPos> out;
        for (const sFPos& q : c) out.push_back(sFPos{std::trunc(q.x), std::trunc(q.y)});
        return out;
    }
    static bool axisParallel(const std::vector<sFPos>& c) {
        return c[1] == (sFPos{c[2].x, c[0].y}) && c[3] == (sFPos{c[0].x, c[2].y});
    }
};

} // namespace

// ---- a perspective ruler ----

TEST_F(DrawWinRulerFigure, ALineSnapsToThePerspectiveAtOnceWithoutTheStartDistance) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    ASSERT_NE(p, nullptr);
    useTool(tdPencil5, tskDrawLine);
    ASSERT_TRUE(win->canSnapRuler());
    struct Case {
        sFPos from;
        QPoint d;
    };
    // Far from the start, and well inside the ten pixels a freehand stroke
    // would wait for; Shift adds no angle steps to the ruler's line.
    for (const Case c : {Case{{40, 120}, {70, -25}}, Case{{90, 60}, {5, 2}}, Case{{150, 40}, {-30, 40}}}) {
        for (bool shift : {false, true}) {
            rec.points.clear();
            if (shift) services.ui.pressKey(VK_SHIFT_);
            const QPoint from = viewOf(c.from);
            dragTo(from, from + c.d);
            services.ui.releaseKey(VK_SHIFT_);
            const std::vector<sFPos> pts = strokePoints();
            ASSERT_EQ(pts.size(), 2u) << c.from.x;
            const sFPos start = paperOf(from), raw = paperOf(from + c.d);
            EXPECT_EQ(pts[0], start);
            EXPECT_EQ(pts[1], persEnd(*p, start, raw)) << c.from.x << " shift " << shift;
            EXPECT_NE(pts[1], raw) << "the end left the mouse for the ruler's line";
        }
    }
    EXPECT_FALSE(win->FIsSnapping) << "a figure never fixes a line for the next one";
}

TEST_F(DrawWinRulerFigure, ARectangleBecomesTheRulersBoxInBothDrawingAndGlyph) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    ASSERT_NE(p, nullptr);
    useTool(tdPencil5, tskDrawRectangle);
    const QPoint from = viewOf({60, 100}), to = viewOf({140, 135});
    press(from);
    for (int i = 1; i <= 4; ++i) move(from + (to - from) * i / 4);
    const std::vector<sFPos> box = persBox(*p, paperOf(from), paperOf(to));
    ASSERT_FALSE(axisParallel(box)) << "the box lies on the floor of the perspective";
    // The rubber band shows the box as it will be painted.
    ASSERT_EQ(win->fposNum, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(win->fposList[size_t(i)], box[size_t(i)]) << i;
    release(to);
    settle();
    EXPECT_EQ(strokePoints(), (std::vector<sFPos>{box[0], box[1], box[2], box[3], box[0]}));
}

TEST_F(DrawWinRulerFigure, PolygonVerticesSnapAgainstThePreviousOneAndTheRubberBandIsLeftOut) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    ASSERT_NE(p, nullptr);
    useTool(tdPencil5, tskDrawPolygon);
    const QPoint a = viewOf({30, 40}), b = viewOf({90, 52}), c = viewOf({80, 110});
    click(a);
    const sFPos v0 = paperOf(a);
    const sFPos v1 = persEnd(*p, v0, paperOf(b));
    move(b);
    EXPECT_EQ(win->fposList[1], v1) << "the rubber band follows the ruler";
    click(b);
    const sFPos v2 = persEnd(*p, v1, paperOf(c));
    move(c + QPoint(3, 7));
    doubleClick(c);
    EXPECT_EQ(strokePoints(), (std::vector<sFPos>{v0, v1, v2, v0}));

    // The open figure paints the clicked vertices alone as well.
    rec.points.clear();
    useTool(tdPencil5, tskDrawMultiLine);
    click(a);
    move(b);
    click(b);
    move(c);
    doubleClick(c);
    EXPECT_EQ(strokePoints(), (std::vector<sFPos>{v0, v1, v2}));
}

TEST_F(DrawWinRulerFigure, FillAndSelectionRectanglesAreRecordedAsTheRulersQuadrilateral) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    ASSERT_NE(p, nullptr);
    struct Case {
        TToolDetail detail;
        TToolSubKind kind;
        const char* recorded;
        int32_t polygonCode;
    };
    const QPoint from = viewOf({50, 95}), to = viewOf({130, 140});
    const std::vector<sFPos> box = persBox(*p, paperOf(from), paperOf(to));
    ASSERT_FALSE(axisParallel(box));
    for (const Case& c : {Case{tdFillRectangle, tskFillRectangle, "fill", 11},
                          Case{tdSelectRectangle, tskSelectRectangle, "select", 28}}) {
        rec.shapes.clear();
        useTool(c.detail, c.kind);
        ASSERT_TRUE(win->canSnapRuler()) << c.recorded;
        dragTo(from, to);
        ASSERT_EQ(rec.shapes.size(), 1u) << c.recorded;
        EXPECT_EQ(rec.shapes[0].kind, c.recorded);
        EXPECT_EQ(rec.shapes[0].code, c.polygonCode) << "a snapped box is a polygon";
        EXPECT_EQ(rec.shapes[0].points, box) << c.recorded;
    }
}

TEST_F(DrawWinRulerFigure, FillAndSelectionPolygonsSnapTheirVerticesAndRefuseNearOnes) {
    auto* p = made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    ASSERT_NE(p, nullptr);
    const QPoint a = viewOf({30, 40}), b = viewOf({100, 65}), c = viewOf({70, 120});
    for (TToolDetail d : {tdFillPolygon, tdSelectPolygon}) {
        rec.shapes.clear();
        useTool(d, d == tdFillPolygon ? tskFillPolygon : tskSelectPolygon);
        ASSERT_TRUE(win->canSnapRuler());
        click(a);
        const sFPos v0 = paperOf(a);
        // A fill or selection is no drawn figure: a vertex nearer than ten
        // document pixels to the last one is refused and adds nothing.
        click(a + QPoint(4, 3));
        EXPECT_EQ(win->fposNum, 2) << "one vertex and the rubber band";
        const sFPos v1 = persEnd(*p, v0, paperOf(b));
        click(b);
        const sFPos v2 = persEnd(*p, v1, paperOf(c));
        move(c);
        doubleClick(c);
        ASSERT_EQ(rec.shapes.size(), 1u);
        EXPECT_EQ(rec.shapes[0].code, d == tdFillPolygon ? 11 : 28);
        // The snapped vertices, as the packet holds points: whole pixels.
        EXPECT_EQ(rec.shapes[0].points,
                  (std::vector<sFPos>{evRecordedPoint(v0), evRecordedPoint(v1), evRecordedPoint(v2)}));
        EXPECT_NE(evRecordedPoint(v1), evRecordedPoint(paperOf(b))) << "the vertex left the mouse";
    }
}

TEST_F(DrawWinRulerFigure, EllipsesAndLassosAreNotSnappedByAPerspectiveRuler) {
    made<TPerspectiveData>(&TDrawWindow::createTwoPointPers);
    const QPoint from = viewOf({40, 40}), to = viewOf({90, 80});
    struct Case {
        TToolDetail detail;
        TToolSubKind kind;
        int32_t code;
    };
    for (const Case& c : {Case{tdFillEllipse, tskFillEllipse, 10}, Case{tdFillLasso, tskFillLasso, 11},
                          Case{tdSelectEllipse, tskSelectEllipse, 27}}) {
        rec.shapes.clear();
        useTool(c.detail, c.kind);
        EXPECT_FALSE(win->canSnapRuler()) << c.code;
        press(from);
        move(from + QPoint(40, 0));
        move(to);
        release(to);
        settle();
        ASSERT_EQ(rec.shapes.size(), 1u) << c.code;
        EXPECT_EQ(rec.shapes[0].code, c.code);
    }
}

// ---- the other kinds ----

// The parallel and radial rulers' figures: DrawWin_snapFigure_test.cpp.
TEST_F(DrawWinRulerFigure, TheEllipseRulerLeavesFiguresAsDrawn) {
    struct Case {
        const char* name;
        bool (TDrawWindow::*create)();
    };
    for (const Case& c : {Case{"ellipse", &TDrawWindow::createCircleRuler}}) {
        ASSERT_NE(made<TRulerData>(c.create), nullptr) << c.name;
        useTool(tdPencil5, tskDrawLine);
        // Their snapping is the freehand stroke's alone.
        EXPECT_FALSE(win->canSnapRuler()) << c.name;
        rec.points.clear();
        const QPoint a = viewOf({30, 30});
        dragTo(a, a + QPoint(50, 19));
        EXPECT_EQ(strokePoints(), (std::vector<sFPos>{paperOf(a), paperOf(a + QPoint(50, 19))})) << c.name;

        rec.points.clear();
        useTool(tdPencil5, tskDrawRectangle);
        dragTo(a, a + QPoint(40, 30));
        const sFPos f = paperOf(a), t = paperOf(a + QPoint(40, 30));
        EXPECT_EQ(strokePoints(), (std::vector<sFPos>{f, {t.x, f.y}, t, {f.x, t.y}, f})) << c.name;
        useTool(tdPencil5, tskRuler);
    }
}

// ---- the ellipse ruler's cursors ----

TEST_F(DrawWinRulerFigure, TheEllipseRulerShowsTheMoveCursorOverItsCentreAndItsOwnElsewhere) {
    auto* c = made<TCircleRulerData>(&TDrawWindow::createCircleRuler);
    ASSERT_NE(c, nullptr);
    useTool(tdRuler, tskRuler);
    win->setCircleRulerViewPos(false);
    const QPoint centre = viewOfView(c->viewRulerData().ctrlCenter.pos);
    const QPoint top = viewOfView(c->viewRulerData().ctrlTop.pos);
    const QPoint right = viewOfView(c->viewRulerData().ctrlRight.pos);
    struct Case {
        const char* where;
        QPoint at;
        int32_t cursor;
    };
    for (const Case& k : {Case{"centre", centre, CR_MOVE}, Case{"top handle", top, 54},
                          Case{"nowhere", centre + QPoint(0, (top.y() - centre.y()) / 2), 54},
                          Case{"centre again", centre, CR_MOVE}, Case{"right handle", right, 54}}) {
        move(k.at);
        EXPECT_EQ(win->FCursorNumber, k.cursor) << k.where;
        // 54 has no picture: the screen's own cursor shows.
        EXPECT_EQ(win->testAttribute(Qt::WA_SetCursor), k.cursor == CR_MOVE) << k.where;
    }
    // A drag from the centre moves the ruler, as the cursor promised.
    const sFPos before = c->rulerData().ctrlCenter.pos;
    move(centre);
    dragTo(centre, centre + QPoint(12, 8));
    EXPECT_NE(c->rulerData().ctrlCenter.pos, before);
}

// ---- replay ----

namespace {

class RulerFigureReplay : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().eventWait = 0;
        appProfile().UseOldShortCut = false;
        openForm();
    }

    // A two-point perspective over the whole view, shown and the snapping
    // target.
    TPerspectiveData* perspective(TDrawWindow* w) {
        EXPECT_TRUE(w->createTwoPointPers());
        TPaper& P = *w->paper;
        auto* p = dynamic_cast<TPerspectiveData*>(P.getActiveRulerData());
        if (p && !p->visible()) {
            EXPECT_TRUE(P.eventRulerVisible(P.getActiveRulerIndex(), true, true));
        }
        w->makeRulerImage();
        return p;
    }
    // A line, a rectangle, a filled rectangle and a selection polygon pulled
    // onto the perspective, then a fill through the selection.
    void drawSnappedFigures(TDrawWindow* w) {
        TPaper& P = *w->paper;
        form->GetStroke()->SetDrawColor(0x002060C0u);
        useTool(tskDrawLine);
        ASSERT_TRUE(w->canSnapRuler());
        drag(w, at(w, 20, 130), at(w, 110, 112));
        useTool(tskDrawRectangle);
        drag(w, at(w, 40, 100), at(w, 120, 140));
        form->GetStroke()->SetDrawColor(0x00C03010u);
        useTool(tskFillRectangle);
        ASSERT_TRUE(w->canSnapRuler());
        drag(w, at(w, 130, 95), at(w, 185, 130));
        useTool(tskSelectPolygon);
        ASSERT_TRUE(w->canSnapRuler());
        click(w, at(w, 30, 20));
        click(w, at(w, 110, 35));
        move(w, at(w, 60, 80));
        click(w, at(w, 60, 80));
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 60, 80));
        settle(w);
        ASSERT_TRUE(P.hasActiveMaskImage());
        form->GetStroke()->SetDrawColor(0x0030A040u);
        useTool(tskFillEllipse);
        drag(w, at(w, 0, 0), at(w, 199, 149));
        w->StopMergeThread();
    }
};

} // namespace

TEST_F(RulerFigureReplay, SnappedFiguresReplayFromTheSavedFileIntoTheSameLayersAndMasks) {
    ASSERT_TRUE(form->createNewPaper(200, 150, "perspective", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    settle(w);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00E8E0D0u, true, true));
    ASSERT_NE(perspective(w), nullptr);
    drawSnappedFigures(w);
    const std::vector<uint64_t> recorded = paperPixelHashes(P);
    ASSERT_GE(recorded.size(), 2u) << "a layer and the selection";

    const std::string file = dir.file("perspective.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v));
    EXPECT_EQ(paperPixelHashes(*v->paper), recorded);
    // The two snapped boxes went in as polygons, the line and the box as
    // strokes.
    EXPECT_EQ(renderReportText(v->m_info),
              "event.begin\t1\r\nevent.end\t1\r\nimage.create.new\t1\r\nlayer.fill.color\t1\r\n"
              "layer.figure.ellipse\t1\r\nlayer.figure.polygon\t1\r\nlayer.draw.stroke\t2\r\n"
              "mask.figure.polygon\t1\r\nruler.create.new\t1\r\n");
}

// Not a check: a picture for a person to look at, written where
// ZUL_SCREENSHOT_DIR says (best under a real X server): a rectangle, a line
// and a filled box drawn with a two-point perspective as the snapping
// target, the ruler shown over them.
TEST_F(RulerFigureReplay, PictureOfFiguresOnATwoPointPerspective) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: a picture for a person to look at";
    ASSERT_TRUE(form->createNewPaper(400, 300, "perspective", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    settle(w);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00F0E8D8u, true, true));
    ASSERT_NE(perspective(w), nullptr);
    form->GetStroke()->SetDrawColor(0x002060C0u);
    useTool(tskDrawRectangle);
    drag(w, at(w, 80, 200), at(w, 220, 260));
    useTool(tskDrawLine);
    drag(w, at(w, 60, 270), at(w, 330, 230));
    form->GetStroke()->SetDrawColor(0x00C03010u);
    useTool(tskFillRectangle);
    drag(w, at(w, 250, 190), at(w, 360, 250));
    useTool(tskDrawRectangle);
    const QPoint a = at(w, 100, 40), b = at(w, 260, 120);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i) move(w, a + (b - a) * i / 4);
    QCoreApplication::processEvents();
    QTest::qWait(150);
    form->grab().save(QString(shots) + "/perspective_figures.png");
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
    settle(w);
}
