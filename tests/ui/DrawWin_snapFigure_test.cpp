// Figures, figure fills and selection shapes drawn with synthesised mouse
// input while a parallel or a radial ruler is the snapping target: lines and
// polygon vertices land on the ruler's line through their previous point at
// once, and rectangles, which these rulers cannot tilt, are recorded as the
// box that was dragged.
#include "document/Paper.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "events/evntRecord.h"
#include "rulerWindow.h"
#include "rulers/ParallelRuler.h"
#include "rulers/RadiantRuler.h"
#include "view/DrawWin.h"

namespace {

// The ruler kinds under test, and where each puts the end of a straight
// segment from start, computed on a copy of the ruler so that the window's
// own ruler is not touched by the reference.
struct SStraightKind {
    const char* name;
    bool (TDrawWindow::*create)();
};
const SStraightKind kStraightKinds[] = {{"parallel", &TDrawWindow::createParallelRuler},
                                        {"radial", &TDrawWindow::createRadiantRuler}};

sFPos straightEnd(const TRulerData& r, const sFPos& start, sFPos end) {
    if (const auto* p = dynamic_cast<const TParallelData*>(&r)) {
        TParallelData copy(*p);
        if (end == start) return end;
        copy.setSnapType(start, end);
        copy.snapPaint(start, end);
    } else if (const auto* d = dynamic_cast<const TRadiantData*>(&r)) {
        TRadiantData copy(*d);
        copy.snapPaint(start, end);
    }
    return end;
}

class DrawWinSnapFigure : public RulerWindowTest {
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
    // A parallel ruler turned off the axes, so that a snapped point differs
    // from the dragged one in both coordinates; the radial ruler as made.
    TRulerData* makeRuler(const SStraightKind& k) {
        TRulerData* r = made<TRulerData>(k.create);
        if (auto* p = dynamic_cast<TParallelData*>(r)) {
            p->setAngle(0.5f, false);
            win->makeRulerImage();
        }
        return r;
    }
};

} // namespace

TEST_F(DrawWinSnapFigure, ALineFollowsTheRulerFromItsFirstMovement) {
    for (const SStraightKind& k : kStraightKinds) {
        SCOPED_TRACE(k.name);
        TRulerData* r = makeRuler(k);
        ASSERT_NE(r, nullptr);
        useTool(tdPencil5, tskDrawLine);
        ASSERT_TRUE(win->canSnapRuler());
        // Far from the start and well inside the ten pixels a freehand
        // stroke waits for: a figure snaps at once.
        for (const QPoint d : {QPoint(60, -25), QPoint(5, 2), QPoint(-30, 40)}) {
            rec.points.clear();
            const QPoint from = viewOf({90, 70});
            dragTo(from, from + d);
            const std::vector<sFPos> pts = strokePoints();
            ASSERT_EQ(pts.size(), 2u) << d.x();
            const sFPos start = paperOf(from), raw = paperOf(from + d);
            EXPECT_EQ(pts[0], start);
            EXPECT_EQ(pts[1], straightEnd(*r, start, raw)) << d.x();
            EXPECT_NE(pts[1], raw) << "the end left the mouse for the ruler's line";
        }
        EXPECT_FALSE(win->FIsSnapping) << "a figure never fixes a line for the next one";
        useTool(tdPencil5, tskRuler);
        ASSERT_TRUE(win->removeRuler(false));
    }
}

// A radial ruler puts every vertex on the ray of the first one: such a
// polygon has no area, so the parallel ruler alone shows the vertices here.
TEST_F(DrawWinSnapFigure, FillAndSelectionPolygonVerticesSnapAgainstThePreviousVertex) {
    for (const SStraightKind& k : {kStraightKinds[0]}) {
        SCOPED_TRACE(k.name);
        TRulerData* r = makeRuler(k);
        ASSERT_NE(r, nullptr);
        const QPoint a = viewOf({30, 40}), b = viewOf({100, 65}), c = viewOf({70, 120});
        for (TToolDetail d : {tdFillPolygon, tdSelectPolygon}) {
            rec.shapes.clear();
            useTool(d, d == tdFillPolygon ? tskFillPolygon : tskSelectPolygon);
            ASSERT_TRUE(win->canSnapRuler());
            click(a);
            const sFPos v0 = paperOf(a);
            const sFPos v1 = straightEnd(*r, v0, paperOf(b));
            click(b);
            const sFPos v2 = straightEnd(*r, v1, paperOf(c));
            move(c);
            doubleClick(c);
            ASSERT_EQ(rec.shapes.size(), 1u);
            EXPECT_EQ(rec.shapes[0].code, d == tdFillPolygon ? 11 : 28);
            EXPECT_EQ(rec.shapes[0].points,
                      (std::vector<sFPos>{evRecordedPoint(v0), evRecordedPoint(v1), evRecordedPoint(v2)}));
            EXPECT_NE(evRecordedPoint(v1), evRecordedPoint(paperOf(b))) << "the vertex left the mouse";
        }
        useTool(tdPencil5, tskRuler);
        ASSERT_TRUE(win->removeRuler(false));
    }
}

TEST_F(DrawWinSnapFigure, RectanglesStayTheDraggedBoxAsAPolygon) {
    for (const SStraightKind& k : kStraightKinds) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(makeRuler(k), nullptr);
        const QPoint from = viewOf({50, 45}), to = viewOf({130, 100});
        // Both corners on whole pixels, the far one away from the first.
        sFPos f = paperOf(from), t = paperOf(to);
        f = sFPos{std::floor(f.x + 0.5f), std::floor(f.y + 0.5f)};
        t = sFPos{t.x > f.x ? std::ceil(t.x) : std::floor(t.x), t.y > f.y ? std::ceil(t.y) : std::floor(t.y)};
        const std::vector<sFPos> box{f, {t.x, f.y}, t, {f.x, t.y}};
        struct Case {
            TToolDetail detail;
            TToolSubKind kind;
            int32_t polygonCode;
        };
        for (const Case c :
             {Case{tdFillRectangle, tskFillRectangle, 11}, Case{tdSelectRectangle, tskSelectRectangle, 28}}) {
            rec.shapes.clear();
            useTool(c.detail, c.kind);
            ASSERT_TRUE(win->canSnapRuler());
            dragTo(from, to);
            ASSERT_EQ(rec.shapes.size(), 1u);
            EXPECT_EQ(rec.shapes[0].code, c.polygonCode);
            EXPECT_EQ(rec.shapes[0].points, box);
        }
        useTool(tdPencil5, tskRuler);
        ASSERT_TRUE(win->removeRuler(false));
    }
}

TEST_F(DrawWinSnapFigure, EllipsesAndLassosAreLeftAsDrawn) {
    for (const SStraightKind& k : kStraightKinds) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(makeRuler(k), nullptr);
        for (TToolDetail d : {tdFillEllipse, tdFillLasso, tdSelectEllipse, tdSelectLasso}) {
            useTool(d, d == tdFillEllipse     ? tskFillEllipse
                       : d == tdFillLasso     ? tskFillLasso
                       : d == tdSelectEllipse ? tskSelectEllipse
                                              : tskSelectLasso);
            EXPECT_FALSE(win->canSnapRuler()) << int(d);
        }
        useTool(tdPencil5, tskRuler);
        ASSERT_TRUE(win->removeRuler(false));
    }
}
