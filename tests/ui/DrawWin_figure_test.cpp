// Figures, figure fills and selections laid out with synthesised mouse
// input on a document window: what the shapes become (the points of the
// recorded stroke, the corners handed to the recorded fill and selection),
// the rubber band, the right button on an open figure, and the grid's point
// snap, stroke lock and drawing.
#include "document/Paper.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/PaperServices.h"
#include "document/mask2.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/RecordingPaperRecorder.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"
#include "view/figureGeom.h"

namespace {

// The modifier keys reach the window through the UI services by these codes: the synthesised mouse
// events carry Qt::NoModifier, so a test that wants Shift or Ctrl must press it on services.ui and
// release it there again.
constexpr int32_t VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11;

// Hands a paper the fixture's stroke and pen renders. The pointers start null and are filled in by
// SetUp before this host is installed.
struct PenHost : DefaultPaperHost {
    TStroke* stroke = nullptr;
    CPenRender* render4 = nullptr;
    CPenRender5* render5 = nullptr;
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    // The paint level picks which render answers: PAINT_LEVEL_Qs4 asks render4, and any other
    // level asks render5. Both pointers must therefore be set before a paper asks.
    bool renderDrawsCoverage(const TPaper&, ePaintLevel level) override {
        return level == PAINT_LEVEL_Qs4 ? render4->isEnbRender1() : render5->isEnbRender1();
    }
    CPenRender* activePenRender(const TPaper&) override { return render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return render5; }
};

struct Host : TDefaultDrawWinHost {
    TStroke* stroke = nullptr;
    TStroke* GetStroke() override { return stroke; }
};

// Stands in for the tool palette. useTool writes sub, and the window learns of the change when
// updateEventProcs runs.
struct Palette : TMinimalDrawWinPalette {
    TToolSubKind sub = tskDrawLine;
    TToolSubKind toolSubKind() const override { return sub; }
};

// The recorded stroke packets as numbers, beside the logged fills and
// selections.
struct Recorder : RecordingPaperRecorder {
    // One stroke packet: kind is 'b' for begin, 'a' for an added point and 'e' for the end. An end
    // has no position and stores zeros, so code that reads coordinates must skip it.
    struct Point {
        char kind;
        float x, y, p;
    };
    std::vector<Point> points;
    // The point is noted before the base class is called and the base's result is handed back
    // unchanged, so the note is there even when the base answers false.
    bool pushEventStrokeBegin(CEventMngr& r, float x, float y, float p) override {
        points.push_back({'b', x, y, p});
        return RecordingPaperRecorder::pushEventStrokeBegin(r, x, y, p);
    }
    bool pushEventStrokeAdd(CEventMngr& r, float x, float y, float p) override {
        points.push_back({'a', x, y, p});
        return RecordingPaperRecorder::pushEventStrokeAdd(r, x, y, p);
    }
    bool pushEventStrokeEnd(CEventMngr& r) override {
        points.push_back({'e', 0, 0, 0});
        return RecordingPaperRecorder::pushEventStrokeEnd(r);
    }
    // Counts the begin packets, so a figure split into several strokes shows up as more than one
    // even when its points are right.
    int32_t strokes() const {
        int32_t n = 0;
        for (const Point& p : points) n += p.kind == 'b';
        return n;
    }
    // Keeps the packets that start with the prefix, in recorded order. The space that callers put
    // at the end of the prefix matters: "select " does not match a text that starts with
    // "selections".
    std::vector<std::string> logged(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& s : packets)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
};

class DrawWinFigure : public ::testing::Test {
protected:
    // Builds the whole surroundings by hand: first the profile, clock, hosts and palette, then the
    // pen, and the window last, so that it finds them in place from its construction on. A fatal
    // failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        baseUse = std::make_unique<CPutContextScope>(baseCtx);
        // A full copy is taken before the first change, since the profile is shared by the whole
        // process and TearDown writes this copy back.
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().UseOldShortCut = false;
        appProfile().gridSize = TSizeI{16, 16};
        initPixelPutUnit();
        prevClock = setClock(&clock);
        penHost.stroke = &stroke;
        penHost.render4 = &render4;
        penHost.render5 = &render5;
        prevPaperHost = setPaperHost(&penHost);
        host.stroke = &stroke;
        prevHost = setDrawWinHost(&host);
        prevPalette = setDrawWinPalette(&palette);
        SPenParam pp{};
        initPenParam(pp, 4.0f);
        render4.changePenParam(pp);
        render5.changePenParam(pp);
        render4.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        render5.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        stroke.m_drawMode = DM_PEN;
        stroke.m_penWidth = 4.0f;
        stroke.m_drawColor = 0x00E01030u;
        stroke.SetPenIfTrans(true);
        stroke.SetPenIfSize(true);
        // Refreshed only after the stroke has its colour, as both renders were built on this
        // stroke.
        render4.updatePenColor();
        render5.updatePenColor();

        area.resize(700, 500);
        area.show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(560, 440);
        sub->show();
        TPaper& P = *win->paper;
        ASSERT_TRUE(P.LayerCreate("figures", P.getActiveFlow(), 120, 90));
        ASSERT_TRUE(P.startPaintModeQS5());
        // At this scale one view pixel is one paper pixel, which lets the tests add view offsets
        // straight to paper coordinates. Tests that change the zoom must not do so.
        win->ChangeZoom(kViewScaleOne, false);
        win->MoveToCenter();
        win->resetScrollBars();
        settle();
        palette.SetWindow(win);
        win->updateEventProcs(false);
    }
    // Undoes SetUp in reverse. The windows go first, while the palette, hosts and clock they were
    // made with are still installed; the put context goes last.
    void TearDown() override {
        area.closeAllSubWindows();
        // subWindowList returns a list of its own, so deleting the windows does not disturb the
        // loop.
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        setDrawWinPalette(prevPalette);
        setDrawWinHost(prevHost);
        setPaperHost(prevPaperHost);
        setClock(prevClock);
        appProfile() = savedProfile;
        baseUse.reset();
    }
    // Waits for the merge thread and then runs the pending Qt events, to be called before results
    // are read. The assertion leaves only this helper: after a timeout the test is marked failed
    // but its body goes on.
    void settle() {
        ASSERT_TRUE(win->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    // The kind has to be written before updateEventProcs is called, because the window asks the
    // palette for it.
    void useTool(TToolSubKind k) {
        palette.sub = k;
        win->updateEventProcs(false);
    }
    // The result is a whole view pixel, so mapping it back with paperOf need not give x and y
    // again. Tests that compare exact positions therefore expect paperOf of the view point and not
    // the numbers they began with.
    QPoint viewOf(float x, float y) const {
        const sPos v = win->view.PaperPos2ViewPosInt(sFPos{x, y}, 0);
        return QPoint(v.x, v.y);
    }
    sFPos paperOf(QPoint v) const { return win->view.ViewPos2PaperPos(sPos{v.x(), v.y()}, 0); }
    void press(QPoint p) { QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p); }
    // The manual clock stands still unless it is advanced, so it goes 30 ahead before each move;
    // otherwise successive moves would carry the same time.
    void move(QPoint p) {
        clock.advance(30);
        QTest::mouseMove(win, p);
    }
    void release(QPoint p) { QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p); }
    // A press, three moves along the way and the release at to.
    void dragTo(QPoint from, QPoint to) {
        press(from);
        // The last step lands on the end point itself, so the release adds no new position. For an
        // offset of (30, 10) the moves go to (10, 3), (20, 7) and (30, 10).
        for (int i = 1; i <= 3; ++i) move(from + (to - from) * i / 3);
        release(to);
        settle();
    }
    // Does not settle, so that several clicks can build up one open figure; a caller that reads
    // pixels or masks afterwards settles first.
    void click(QPoint p) {
        press(p);
        release(p);
    }
    void doubleClick(QPoint p) {
        // Qt delivers an ordinary press and release ahead of a double-click event, while the
        // widget form of mouseDClick sends the double-click alone, so the first click is sent
        // here.
        click(p);
        QTest::mouseDClick(win, Qt::LeftButton, Qt::NoModifier, p);
        settle();
    }
    CLayerData& layer() { return *win->paper->getLayerData(0); }
    // The stroke's painted points: begin and adds, in order.
    std::vector<sFPos> painted() const {
        std::vector<sFPos> out;
        for (const Recorder::Point& p : rec.points)
            if (p.kind != 'e') out.push_back({p.x, p.y});
        return out;
    }

    // The order of the fields matters: the renders take the address of stroke, and useRec refers
    // to rec, so each must come after what it uses. Destruction runs the other way and takes the
    // users away first.
    SPutContext baseCtx;
    std::unique_ptr<CPutContextScope> baseUse;
    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    PenHost penHost;
    IPaperHost* prevPaperHost = nullptr;
    Host host;
    IDrawWinHost* prevHost = nullptr;
    Palette palette;
    IDrawWinPalette* prevPalette = nullptr;
    Recorder rec;
    TScopedPaperRecorder useRec{rec};
    QMdiArea area;
    // Held without ownership: the window sits in a subwindow of area, which TearDown deletes.
    TDrawWindow* win = nullptr;
};

// The angle from a to b in degrees, with y growing downwards as on the screen: an offset of (1, 1)
// gives 45 and (1, -1) gives -45.
double degreesOf(const sFPos& a, const sFPos& b) {
    return std::atan2(double(b.y) - a.y, double(b.x) - a.x) * 180 / std::numbers::pi;
}

} // namespace

// ---- figures ----

TEST_F(DrawWinFigure, AShiftLineEndsOnTheNearestFifteenDegreesAtItsLength) {
    useTool(tskDrawLine);
    services.ui.pressKey(VK_SHIFT_);
    // The offsets lie at about 49.9, 7.4 and 7.6 degrees. The last two stand on either side of
    // 7.5, the middle between 0 and 15, so they show rounding to the nearest step and not merely
    // downwards.
    struct Case {
        QPoint d;
        double want;
    } cases[] = {{{32, 38}, 45}, {{77, 10}, 0}, {{75, 10}, 15}};
    for (const Case& c : cases) {
        rec.points.clear();
        const QPoint from = viewOf(10, 10);
        dragTo(from, from + c.d);
        const std::vector<sFPos> pts = painted();
        ASSERT_EQ(pts.size(), 2u) << "one segment";
        EXPECT_EQ(rec.strokes(), 1);
        EXPECT_NEAR(degreesOf(pts[0], pts[1]), c.want, 1e-3);
        // Only the direction may change: (32, 38) is about 49.7 long, and the line turned to 45
        // degrees must be just as long.
        EXPECT_NEAR(std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y), std::hypot(c.d.x(), c.d.y()), 1e-3);
    }
}

// With Shift the shorter extent grows to the longer one and keeps its own direction: (30, 10)
// becomes (30, 30), and (30, -10) becomes (30, -30). With Ctrl the pressed point is the centre, so
// (20, 10) gives a box of 40 by 20.
TEST_F(DrawWinFigure, ARectangleIsSquaredTowardsTheShortSideAndCentredWithCtrl) {
    useTool(tskDrawRectangle);
    const QPoint from = viewOf(40, 40);
    // The expected corners are built from the pressed view pixel mapped back to the paper, which
    // allows the exact comparisons below.
    const sFPos f = paperOf(from);
    struct Case {
        bool shift, ctrl;
        QPoint d;
        sFPos a, c; // first and opposite corner
    } cases[] = {
        {true, false, {30, 10}, f, {f.x + 30, f.y + 30}},
        {true, false, {30, -10}, f, {f.x + 30, f.y - 30}},
        {false, true, {20, 10}, {f.x - 20, f.y - 10}, {f.x + 20, f.y + 10}},
        {false, false, {30, 10}, f, {f.x + 30, f.y + 10}},
    };
    for (const Case& c : cases) {
        rec.points.clear();
        if (c.shift) services.ui.pressKey(VK_SHIFT_);
        if (c.ctrl) services.ui.pressKey(VK_CONTROL_);
        dragTo(from, from + c.d);
        // Both keys are let go whichever were pressed, so that no modifier leaks into the next
        // case.
        services.ui.releaseKey(VK_SHIFT_);
        services.ui.releaseKey(VK_CONTROL_);
        const std::vector<sFPos> pts = painted();
        // The four corners, back to the first, and the closing point.
        ASSERT_EQ(pts.size(), 5u);
        EXPECT_EQ(pts[0], c.a);
        EXPECT_EQ(pts[1], (sFPos{c.c.x, c.a.y}));
        EXPECT_EQ(pts[2], c.c);
        EXPECT_EQ(pts[3], (sFPos{c.a.x, c.c.y}));
        EXPECT_EQ(pts[4], c.a);
        EXPECT_EQ(rec.strokes(), 1);
    }
}

// The first drag stays at (10, 11), below the limit of 16 in both directions, and must leave the
// glyph, the recorder, the pixels and the modified flag untouched. The same press point with a
// larger drag then paints.
TEST_F(DrawWinFigure, ASmallEllipseLeavesNoGlyphAndPaintsNothing) {
    useTool(tskDrawEllipse);
    const uint64_t before = layerHash(layer());
    const QPoint from = viewOf(40, 40);
    press(from);
    move(from + QPoint(8, 6));
    move(from + QPoint(10, 11));
    EXPECT_EQ(win->fposNum, 0) << "no outline under 16 view pixels";
    release(from + QPoint(10, 11));
    settle();
    EXPECT_TRUE(rec.points.empty());
    EXPECT_EQ(layerHash(layer()), before);
    EXPECT_FALSE(win->isModified());

    // A larger one paints one closed stroke round its box.
    dragTo(from, from + QPoint(40, 20));
    EXPECT_EQ(rec.strokes(), 1);
    const std::vector<sFPos> pts = painted();
    ASSERT_GT(pts.size(), 8u);
    for (const sFPos& p : pts) {
        // The drag of 40 by 20 leaves out its far edge, so the ellipse spans 39 by 19, with its
        // centre and radii at 19.5 and 9.5. Subtracting viewOf(0, 0) turns view positions into
        // paper ones. The rightmost point, 39 from the start, gives (39 - 19.5) / 19.5 = 1; the
        // tolerance leaves room for the flattened outline.
        const double ex = (p.x - (from.x() + 19.5 - viewOf(0, 0).x())) / 19.5;
        const double ey = (p.y - (from.y() + 9.5 - viewOf(0, 0).y())) / 9.5;
        EXPECT_NEAR(ex * ex + ey * ey, 1.0, 0.15);
    }
    EXPECT_NE(layerHash(layer()), before);
}

// The double click fixes the last vertex once and ends the figure. Three vertices are closed by
// repeating the first, whereas two stay a single open segment, with no way back to A.
TEST_F(DrawWinFigure, APolygonClosedByDoubleClickPaintsOneClosedStroke) {
    useTool(tskDrawPolygon);
    const QPoint a = viewOf(20, 20), b = viewOf(70, 25), c = viewOf(50, 70);
    click(a);
    move(b);
    click(b);
    move(c);
    doubleClick(c);
    EXPECT_EQ(rec.strokes(), 1);
    const std::vector<sFPos> pts = painted();
    // A, B, C and back to A.
    EXPECT_EQ(pts, (std::vector<sFPos>{paperOf(a), paperOf(b), paperOf(c), paperOf(a)}));
    EXPECT_FALSE(win->inMultiSelect());

    // Two clicked points paint one open segment.
    rec.points.clear();
    click(a);
    move(b);
    doubleClick(b);
    EXPECT_EQ(rec.strokes(), 1);
    EXPECT_EQ(painted(), (std::vector<sFPos>{paperOf(a), paperOf(b)}));
}

TEST_F(DrawWinFigure, TheRightButtonTakesBackTheLastVertexBeforeItCancels) {
    useTool(tskDrawMultiLine);
    const QPoint a = viewOf(20, 20), b = viewOf(60, 20), c = viewOf(60, 60);
    click(a);
    move(b);
    click(b);
    move(c);
    // Two clicked vertices and the one that follows the mouse. The right click removes B and
    // leaves A with the moving point, which makes 2.
    ASSERT_EQ(win->fposNum, 3);
    QTest::mouseClick(win, Qt::RightButton, Qt::NoModifier, c);
    EXPECT_TRUE(win->inMultiSelect()) << "the polyline is still open";
    EXPECT_EQ(win->fposNum, 2);
    doubleClick(c);
    EXPECT_EQ(painted(), (std::vector<sFPos>{paperOf(a), paperOf(c)})) << "B was taken back";

    rec.points.clear();
    click(a);
    move(b);
    QTest::mouseClick(win, Qt::RightButton, Qt::NoModifier, b);
    EXPECT_FALSE(win->inMultiSelect()) << "with the first vertex alone the figure goes";
    EXPECT_FALSE(win->FDrawWindowState & stShowGlyph);
    EXPECT_TRUE(rec.points.empty());

    // Starting again after the cancelled polyline also shows that nothing of it was left behind;
    // here Escape ends the figure instead of the right button.
    click(a);
    move(b);
    QTest::keyClick(win, Qt::Key_Escape);
    EXPECT_FALSE(win->inMultiSelect());
    EXPECT_TRUE(rec.points.empty());
}

// A curve takes two gestures: the drag sets its ends without painting, then moves bend it until a
// click records it. In between FIsCurveMode stays set.
TEST_F(DrawWinFigure, TheCurveBendsWithTheMouseAndPaintsAtTheNextClick) {
    useTool(tskDrawCurve);
    const QPoint a = viewOf(10, 60), b = viewOf(100, 60), bend = viewOf(55, 10);
    dragTo(a, b);
    EXPECT_TRUE(win->FIsCurveMode);
    EXPECT_TRUE(rec.points.empty());
    move(bend);
    std::vector<sFPos> want;
    // The bend point goes in the middle, between the two ends. The expected points come from the
    // flattening function itself, so the test checks which points the window passes and paints,
    // not how finely the curve is divided.
    flattenQuadCurve(paperOf(a), paperOf(bend), paperOf(b), want);
    ASSERT_EQ(win->fposNum, int32_t(want.size())) << "the glyph follows the bend";
    click(bend);
    settle();
    EXPECT_EQ(rec.strokes(), 1);
    EXPECT_EQ(painted(), want);
    EXPECT_FALSE(win->FIsCurveMode);
    EXPECT_FALSE(win->inMultiSelect());

    // A tool change while the curve bends drops it: the next click starts
    // a new curve and paints nothing.
    rec.points.clear();
    dragTo(a, b);
    move(bend);
    ASSERT_TRUE(win->FIsCurveMode);
    // The palette still names the curve tool, so the click that follows goes to the same tool. It
    // would paint the curve if the bend had survived the call.
    win->updateEventProcs(true);
    EXPECT_FALSE(win->FIsCurveMode);
    EXPECT_FALSE(win->inMultiSelect());
    click(bend);
    settle();
    EXPECT_TRUE(rec.points.empty());
}

TEST_F(DrawWinFigure, TheFigureStrokeUsesTheStrokesOpacityAndRestoresThePressureSwitches) {
    useTool(tskDrawRectangle);
    stroke.setOpaque(0.5f);
    // Read back from the stroke and not written as 0.5, so the exact comparison holds whatever
    // form the stroke keeps it in.
    const float want = stroke.getOpaque();
    dragTo(viewOf(20, 20), viewOf(60, 50));
    ASSERT_FALSE(rec.points.empty());
    // Starts at 1 to leave out the begin packet, whose pressure is not checked here; the end
    // packet is skipped by its kind.
    for (size_t i = 1; i < rec.points.size(); ++i) {
        if (rec.points[i].kind == 'a') {
            EXPECT_EQ(rec.points[i].p, want) << i;
        }
    }
    // SetUp switched both pressure flags on. They must be on again after the figure, and the two
    // shape flags off, or the next freehand stroke would inherit the figure's settings.
    EXPECT_TRUE(stroke.m_penIfTrans);
    EXPECT_TRUE(stroke.m_penIfSize);
    EXPECT_FALSE(stroke.m_bDrawShape);
    EXPECT_FALSE(stroke.m_bRawPoint);
}

TEST_F(DrawWinFigure, TheRubberBandIsPaintedWhileDragging) {
    useTool(tskFillRectangle);
    const QPoint from = viewOf(20, 20);
    press(from);
    move(from + QPoint(50, 30));
    ASSERT_TRUE(win->FDrawWindowState & stShowGlyph);
    // Taken before the release, as the glyph lives only during the drag. The second picture has
    // the same window with the fill done.
    const QImage shot = win->grab().toImage();
    release(from + QPoint(50, 30));
    settle();
    const QImage after = win->grab().toImage();
    // Inside the box the glyph greys the view; after the release the filled
    // layer shows instead.
    const QPoint mid = from + QPoint(25, 15);
    EXPECT_NE(shot.pixel(mid), after.pixel(mid));
    EXPECT_EQ(qGray(shot.pixel(from + QPoint(50, 15))), 0) << "its black edge";
}

// ---- fills and selections ----

TEST_F(DrawWinFigure, AFillRectangleTakesItsCornersToWholePixelsAndPullsInTheFarOne) {
    // Five view pixels to a paper pixel make positions such as 10.4 and 10.6 reachable, on either
    // side of the rounding limit.
    win->ChangeZoom(5 * kViewScaleOne, false);
    win->MoveToCenter();
    settle();
    useTool(tskFillRectangle);
    const QPoint a = viewOf(10.4f, 10.6f), b = viewOf(20.2f, 20.4f);
    // The view reaches the document in fifths of a pixel, less a little.
    ASSERT_NEAR(paperOf(a).x, 10.4f, 0.05f);
    ASSERT_NEAR(paperOf(a).y, 10.6f, 0.05f);
    ASSERT_NEAR(paperOf(b).x, 20.2f, 0.05f);
    ASSERT_NEAR(paperOf(b).y, 20.4f, 0.05f);
    dragTo(a, b);
    // The corners round to the nearest whole pixel: (10.4, 10.6) to (10, 11) and (20.2, 20.4) to
    // (20, 20). The far corner then moves in by one, to (19, 19). The tolerance of 0.05 asserted
    // above keeps each value on its side of one half.
    EXPECT_EQ(rec.logged("fill "), (std::vector<std::string>{"fill 1 0 0 1 (10, 11) (19, 19)"}));
}

TEST_F(DrawWinFigure, ALassoOfTwoPointsFillsNothingAndOfMoreFillsThePolygon) {
    useTool(tskFillLasso);
    const uint64_t before = layerHash(layer());
    const QPoint a = viewOf(20, 20);
    press(a);
    move(a + QPoint(30, 0));
    // Released where the last move ended, so no third point comes in by way of the release.
    release(a + QPoint(30, 0));
    settle();
    EXPECT_TRUE(rec.logged("fill ").empty());
    EXPECT_EQ(layerHash(layer()), before);

    press(a);
    move(a + QPoint(30, 0));
    move(a + QPoint(30, 30));
    release(a + QPoint(0, 30));
    settle();
    EXPECT_EQ(rec.logged("fill ").size(), 1u);
    EXPECT_NE(layerHash(layer()), before);
}

// Mask values above 127 count as selected and lower ones as not. The points looked at lie well
// inside or outside the box from (20, 20) to (60, 50), so its exact edges do not matter here.
TEST_F(DrawWinFigure, SelectionClicksAndFlatDrags) {
    useTool(tskSelectRectangle);
    TPaper& P = *win->paper;
    // A drag along one view row selects nothing.
    dragTo(viewOf(20, 20), viewOf(60, 20));
    EXPECT_TRUE(rec.logged("select ").empty());
    EXPECT_FALSE(P.hasActiveMaskImage());

    dragTo(viewOf(20, 20), viewOf(60, 50));
    ASSERT_EQ(rec.logged("select ").size(), 1u);
    ASSERT_TRUE(P.hasActiveMaskImage());
    EXPECT_GT(P.getViewMaskValue(40, 30, 0), 127);
    EXPECT_LT(P.getViewMaskValue(80, 70, 0), 128);

    // A click outside with Shift keeps it; without, clears it.
    services.ui.pressKey(VK_SHIFT_);
    click(viewOf(90, 70));
    settle();
    services.ui.releaseKey(VK_SHIFT_);
    EXPECT_GT(P.getViewMaskValue(40, 30, 0), 127);
    click(viewOf(40, 30));
    settle();
    EXPECT_GT(P.getViewMaskValue(40, 30, 0), 127) << "a click inside keeps it";
    // The whole log is counted, not just the "select " entries, so the check does not depend on
    // how the clearing is written down.
    const size_t packets = rec.packets.size();
    click(viewOf(90, 70));
    settle();
    EXPECT_LT(P.getViewMaskValue(40, 30, 0), 128);
    EXPECT_GT(rec.packets.size(), packets) << "the clearing is recorded";
}

// Zoomed in to a whole factor, a selection's points are taken to the corner
// of the paper pixel they fall in, wherever inside it the mouse is: each
// shape made through points inside pixels records just what the same moves
// through those pixels' corners record at 100 %.
TEST_F(DrawWinFigure, ZoomedInASelectionTakesThePixelsItsPointsFallIn) {
    // The far corner last, so that the rectangle and the ellipse span the
    // whole path.
    const std::vector<sFPos> path = {{10, 12}, {30, 14}, {12, 27}, {33, 25}};
    // The window's size moves the paper's corner in the view: the grid
    // must follow it.
    const auto select = [&](TToolSubKind tool, int32_t scale, float inside, int32_t grow = 0) {
        area.subWindowList().front()->resize(560 + grow, 440 + grow);
        win->ChangeZoom(scale, false);
        win->MoveToCenter();
        settle();
        useTool(tool);
        rec.packets.clear();
        std::vector<QPoint> v;
        for (const sFPos& p : path) v.push_back(viewOf(p.x + inside, p.y + inside));
        if (tool == tskSelectPolygon) {
            // Stops before the last vertex, because doubleClick below sends a click of its own
            // there and then closes the polygon.
            for (size_t i = 0; i + 1 < v.size(); ++i) {
                move(v[i]);
                click(v[i]);
            }
            move(v.back());
            doubleClick(v.back());
        } else {
            press(v[0]);
            for (size_t i = 1; i < v.size(); ++i) move(v[i]);
            release(v.back());
            settle();
        }
        const std::vector<std::string> s = rec.logged("select ");
        return s.size() == 1 ? s[0] : "selections: " + std::to_string(s.size());
    };
    for (TToolSubKind tool : {tskSelectRectangle, tskSelectEllipse, tskSelectLasso, tskSelectPolygon}) {
        SCOPED_TRACE(int(tool));
        const std::string atOne = select(tool, kViewScaleOne, 0);
        // Without this check a tool that recorded nothing at any zoom would give the same count
        // text each time, and the comparisons below would pass.
        ASSERT_EQ(atOne.rfind("select ", 0), 0u) << atOne;
        for (int32_t grow : {0, 1, 3})
            for (int32_t zoom : {1, 2, 4})
                for (float inside : {0.3f, 0.8f})
                    EXPECT_EQ(select(tool, zoom * kViewScaleOne, inside, grow), atOne)
                        << zoom * 100 << " %, " << inside << " inside, window " << grow << " larger";
    }
    // The rectangle from the pixel pressed to the one released, that one
    // left out as at 100 % (the far edge is inclusive).
    EXPECT_EQ(select(tskSelectRectangle, 4 * kViewScaleOne, 0.8f), "select 16 0 0 0 0 (10, 12) (32, 24)");
}

// The cursor number depends on the keys and, when none is down, on whether the pointer is over the
// selection: 9 inside, 5 outside. Shift gives 6, Alt 7 and both together 8, the last tried inside
// the selection.
TEST_F(DrawWinFigure, TheSelectionCursorShowsTheCombineModeOfTheKeys) {
    useTool(tskSelectRectangle);
    TPaper& P = *win->paper;
    const QPoint inside = viewOf(40, 30), outside = viewOf(90, 70);
    move(inside);
    EXPECT_EQ(win->FCursorNumber, 5) << "no selection yet";
    dragTo(viewOf(20, 20), viewOf(60, 50));
    ASSERT_TRUE(P.hasActiveMaskImage());
    struct Case {
        QPoint at;
        bool shift, alt;
        int32_t cursor;
    } cases[] = {{inside, false, false, 9},
                 {outside, false, false, 5},
                 {outside, true, false, 6},
                 {outside, false, true, 7},
                 {inside, true, true, 8}};
    for (const Case& c : cases) {
        if (c.shift) services.ui.pressKey(VK_SHIFT_);
        if (c.alt) services.ui.pressKey(0x12);
        // Several cases in a row use the same point, so the pointer steps one pixel aside and
        // back, to give the window real moves while the keys are down.
        move(c.at + QPoint(1, 0));
        move(c.at);
        services.ui.releaseKey(VK_SHIFT_);
        services.ui.releaseKey(0x12);
        EXPECT_EQ(win->FCursorNumber, c.cursor) << c.shift << c.alt;
    }
}

// ---- grid ----

TEST_F(DrawWinFigure, FigurePointsSnapToTheShownGrid) {
    win->paper->SwitchVisibleGrid();
    win->FSnapType = sntSnapGrid;
    useTool(tskDrawLine);
    dragTo(viewOf(17, 15), viewOf(62, 50));
    EXPECT_EQ(painted(), (std::vector<sFPos>{{16, 16}, {64, 48}}));
    win->FSnapType = sntSnapRuler;
    rec.points.clear();
    dragTo(viewOf(17, 15), viewOf(62, 50));
    EXPECT_EQ(painted().front(), paperOf(viewOf(17, 15))) << "only grid snapping snaps";
}

TEST_F(DrawWinFigure, AFreehandStrokeLocksToTheGridLineItsFirstMovePointsAt) {
    win->paper->SwitchVisibleGrid();
    win->FSnapType = sntSnapGrid;
    useTool(tskDrawLocus);
    // From (37, 37) the first sample past the circle is at (47, 31) or
    // (44, 44): the nearest lines there are the row 32 and the column 48.
    struct Case {
        QPoint step;
        bool row;
        float line;
    } cases[] = {{{10, -6}, true, 32}, {{7, 7}, false, 48}};
    // The first step decides the axis: (10, -6) runs more sideways and locks y to a row, while the
    // even (7, 7) locks x to a column. Both are longer than the 5-pixel circle, at about 11.7 and
    // 9.9.
    for (const Case& c : cases) {
        rec.points.clear();
        const QPoint from = viewOf(37, 37);
        press(from);
        for (int i = 1; i <= 5; ++i) move(from + c.step * i);
        release(from + c.step * 5);
        settle();
        ASSERT_GE(rec.points.size(), 3u);
        for (const Recorder::Point& p : rec.points) {
            if (p.kind == 'e') continue;
            // The begin point is held to the line as well, although the press was at (37, 37): the
            // stroke starts on the grid line and not at the pointer.
            EXPECT_EQ(c.row ? p.y : p.x, c.line);
        }
        EXPECT_EQ(rec.points.front().kind, 'b');
    }
    // Inside the 5-pixel circle nothing is painted.
    rec.points.clear();
    const QPoint from = viewOf(37, 37);
    press(from);
    // Both positions are about 3.6 from the press, but 5.1 from each other, so it is the distance
    // from the press that has to stay within the circle.
    move(from + QPoint(3, 2));
    move(from + QPoint(-2, 3));
    release(from + QPoint(-2, 3));
    settle();
    EXPECT_TRUE(rec.points.empty());
    EXPECT_FALSE(win->FIsSnapping);
}

TEST_F(DrawWinFigure, TheGridIsDrawnOnlyOnLinesFourViewPixelsApart) {
    appProfile().gridSize = TSizeI{32, 32};
    appProfile().GridColor = 0xFF000000u;
    TPaper& P = *win->paper;
    P.SwitchVisibleGrid();
    struct Case {
        int32_t scale;
        int32_t period;
    } cases[] = {{kViewScaleOne / 8, 32}, {kViewScaleOne / 16, 64}};
    // A document big enough to show many lines at a small zoom.
    ASSERT_TRUE(P.LayerCreate("big", P.getActiveFlow(), 4096, 2048));
    for (const Case& c : cases) {
        win->ChangeZoom(c.scale, false);
        win->MoveToCenter();
        settle();
        TTC& vram = win->FViewCache.vram();
        const sSize vp = win->view.FViewportSize;
        // The view is painted white and only the grid is drawn on it, so a pixel that is not white
        // along the row belongs to a grid line.
        win->FViewCache.fill(sBox{0, 0, vp.x, vp.y}, 0xFFFFFFFFu);
        win->FViewCache.beginCompose(sBox{0, 0, vp.x, vp.y});
        win->drawGrid(sBox{0, 0, vp.x, vp.y});
        // Along a view row through the document: dark exactly at the view
        // columns of the lines the naive rule draws.
        const sSize ps = P.paperSize();
        // The row lies 16 off a multiple of 32, for example 1040 at a height of 2048, so it does
        // not run along a horizontal line, which would darken all of it.
        const int32_t row = win->view.PaperPos2ViewPosInt(sFPos{0, float(ps.y / 2 + 16)}, 0).y;
        std::set<int32_t> want;
        const sBox seen = win->view.ViewBox2PaperBox(sBox{0, 0, vp.x, vp.y}, 0);
        const int32_t lo = std::max(seen.x, 1), hi = std::min(seen.x + seen.w, ps.x - 1);
        // Rounds lo up to a multiple of 32: 1 gives 32, 32 stays 32, and 33 gives 64. The wider
        // spacing is counted from this first visible line, so at a period of 64 the columns need
        // not be multiples of 64.
        const int32_t first = (32 + lo - 1) / 32 * 32;
        for (int32_t x = first; x < hi; x += c.period)
            want.insert(win->view.PaperPos2ViewPosInt(sFPos{float(x), 0}, 0).x);
        std::set<int32_t> got;
        for (int32_t x = 0; x < vp.x; ++x)
            if ((vram.getColor(x, row) & 0xFFFFFFu) != 0xFFFFFFu) got.insert(x);
        EXPECT_EQ(got, want) << "scale " << c.scale;
        EXPECT_FALSE(got.count(win->view.PaperPos2ViewPosInt(sFPos{0, 0}, 0).x))
            << "no line on the left edge";

        // A stroke going down locks to one of the drawn columns.
        win->FSnapType = sntSnapGrid;
        useTool(tskDrawLocus);
        rec.points.clear();
        const QPoint from = viewOf(float(ps.x / 2 + 37), float(ps.y / 3));
        press(from);
        // The first move, (1, 8), is already outside the circle and points down, which locks x to
        // a column.
        for (int i = 1; i <= 4; ++i) move(from + QPoint(1, 8 * i));
        release(from + QPoint(1, 32));
        settle();
        ASSERT_FALSE(rec.points.empty());
        const int32_t lockX = int32_t(rec.points.front().x);
        EXPECT_EQ(rec.points.front().x, float(lockX));
        // Measured from first in steps of the drawn period, so at the smaller scale a lock onto
        // one of the left-out lines between the drawn ones fails.
        EXPECT_EQ((lockX - first) % c.period, 0) << "scale " << c.scale << ": " << lockX << " is not drawn";
        EXPECT_LE(std::abs(float(lockX) - paperOf(from).x), float(c.period))
            << "the line nearest the pointer";
        win->FSnapType = sntSnapRuler;
    }
}
