// A document window in an MDI area with a test palette, stroke and pen,
// whose recorder keeps the stroke points, the fill and selection shapes and
// the ruler packets it was asked to record: the ground on which rulers are
// edited and strokes and figures snapped to them with synthesised input.
#pragma once

#include "document/Paper.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/PaperServices.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingPaperRecorder.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"

namespace {

// The pointers start out null and renderDrawsCoverage follows them without a check, so SetUp fills
// all three before it hands the host to setPaperHost.
struct RulerPenHost : DefaultPaperHost {
    TStroke* stroke = nullptr;
    CPenRender* render4 = nullptr;
    CPenRender5* render5 = nullptr;
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel level) override {
        // Only the Qs4 level asks render4; every other level is answered by render5.
        return level == PAINT_LEVEL_Qs4 ? render4->isEnbRender1() : render5->isEnbRender1();
    }
    CPenRender* activePenRender(const TPaper&) override { return render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return render5; }
};

// Gives the window the same stroke that RulerPenHost gives the paper, so one change to the
// fixture's stroke reaches both.
struct RulerWinHost : TDefaultDrawWinHost {
    TStroke* stroke = nullptr;
    TStroke* GetStroke() override { return stroke; }
};

// Tests set sub and detail directly, but a change of sub takes effect in the window through
// updateEventProcs, which useTool calls. The two update methods only record that they were called.
struct RulerPalette : TMinimalDrawWinPalette {
    TToolSubKind sub = tskRuler;
    uint8_t detail = tdPencil5;
    int32_t rulerViews = 0;
    std::vector<bool> optionRefreshes;
    TToolSubKind toolSubKind() const override { return sub; }
    uint8_t toolDetail() const override { return detail; }
    void UpdateRulerView() override { ++rulerViews; }
    void updateOptionRuler(bool useEditData) override { optionRefreshes.push_back(useEditData); }
};

// Stroke points and ruler packets as they were asked to be recorded.
struct RulerRecorder : RecordingPaperRecorder {
    // kind is 'b' for the begin of a stroke, 'a' for an added point and 'e' for its end. An end
    // has no position and is kept with zeros, so readers of the list must skip it.
    struct Point {
        char kind;
        float x, y, p;
    };
    std::vector<Point> points;
    // rulerEdits takes the codes of commands and of edits alike, in call order; rulerCreates takes
    // ruler indexes instead.
    std::vector<int32_t> rulerEdits, rulerCreates;
    // One more event in the stream, as undo counts them.
    bool note(std::string s) {
        // The ruler methods below return through here and not through the base class, so the
        // packet list and both counters have to be kept by hand.
        packets.push_back(std::move(s));
        ++back;
        fore = 0;
        return true;
    }
    bool pushEventStrokeBegin(CEventMngr& r, float x, float y, float p) override {
        // Kept before the call is passed on, so the point stays in the list whatever the base
        // class returns.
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
    // The fill and selection shapes as they were asked to be recorded.
    struct Shape {
        std::string kind;
        int32_t code;
        std::vector<sFPos> points;
    };
    std::vector<Shape> shapes;
    bool pushEventSelectFigure(CEventMngr& r, int32_t code, int32_t layer, int32_t mask, uint8_t addType,
                               std::span<const sFPos> pts, bool antiAlias) override {
        // The points are copied, because a span only looks into the caller's memory, which may be
        // gone when the test reads the shape.
        shapes.push_back({"select", code, {pts.begin(), pts.end()}});
        return RecordingPaperRecorder::pushEventSelectFigure(r, code, layer, mask, addType, pts, antiAlias);
    }
    bool pushEventFill(CEventMngr& r, int32_t code, int32_t layer, uint32_t color, std::span<const sFPos> pts,
                       bool antiAlias) override {
        shapes.push_back({"fill", code, {pts.begin(), pts.end()}});
        return RecordingPaperRecorder::pushEventFill(r, code, layer, color, pts, antiAlias);
    }
    bool pushEventRulerCreate(CEventMngr&, int32_t index, const TRulerData&, const sRect&) override {
        rulerCreates.push_back(index);
        return note("ruler create " + std::to_string(index));
    }
    bool pushEventRulerCmd(CEventMngr&, int32_t, const TRulerData&, int32_t, int32_t, int32_t code) override {
        // A command and an edit with code 3 both add 3 to rulerEdits; only the packet text, "ruler
        // command 3" or "ruler edit 3", tells them apart.
        rulerEdits.push_back(code);
        return note("ruler command " + std::to_string(code));
    }
    bool pushEventRulerEdit(CEventMngr&, const TRulerData&, int32_t code, const SRulerEditArgs&) override {
        rulerEdits.push_back(code);
        return note("ruler edit " + std::to_string(code));
    }
};

// SetUp replaces program-wide state (profile, clock, both hosts, palette) and keeps what was
// there; TearDown destroys the windows first and then puts everything back.
class RulerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entered first and left last in TearDown, so the whole life of the window lies inside
        // this scope.
        baseUse = std::make_unique<CPutContextScope>(baseCtx);
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().UseOldShortCut = false;
        initPixelPutUnit();
        // From here time moves only when a test advances the clock, as move does, so results don't
        // depend on the speed of the machine.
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
        // Comes after the stroke has its colour: updatePenColor takes no argument, and both
        // renderers were built on this stroke.
        render4.updatePenColor();
        render5.updatePenColor();

        area.resize(700, 500);
        area.show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(560, 440);
        sub->show();
        TPaper& P = *win->paper;
        // A fatal failure here skips the test body but still runs TearDown; by now every previous
        // host, clock and palette is stored, so they can be put back.
        ASSERT_TRUE(P.LayerCreate("rulers", P.getActiveFlow(), 200, 150));
        ASSERT_TRUE(P.startPaintModeQS5());
        win->ChangeZoom(kViewScaleOne, false);
        win->MoveToCenter();
        win->resetScrollBars();
        settle();
        palette.SetWindow(win);
        win->updateEventProcs(false);
    }
    void TearDown() override {
        area.closeAllSubWindows();
        // Deletes what closing left in the area. The list is a copy, so it doesn't change under
        // the loop, and the hosts and palette are still installed while the windows go.
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        setDrawWinPalette(prevPalette);
        setDrawWinHost(prevHost);
        setPaperHost(prevPaperHost);
        setClock(prevClock);
        appProfile() = savedProfile;
        baseUse.reset();
    }
    void settle() {
        // A failed wait leaves only this method; the calling method or test carries on.
        ASSERT_TRUE(win->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    void useTool(TToolSubKind k) {
        palette.sub = k;
        win->updateEventProcs(false);
    }
    TPaper& P() { return *win->paper; }
    // Null when the active ruler is of another type than T, or when there is none.
    template <class T> T* active() { return dynamic_cast<T*>(P().getActiveRulerData()); }
    QPoint viewOf(const sFPos& p) const {
        // Takes a point in paper coordinates; viewOfView is for points already in view coordinates
        // and only rounds them, 10.5 becoming 11.
        const sPos v = win->view.PaperPos2ViewPosInt(p, 0);
        return QPoint(v.x, v.y);
    }
    QPoint viewOfView(const sFPos& v) const { return QPoint(int(std::lround(v.x)), int(std::lround(v.y))); }
    void press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mousePress(win, Qt::LeftButton, m, p);
    }
    void move(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Advanced before the event, so each move comes 30 later than the one before.
        // QTest::mouseMove has no parameter for modifiers, which is why m goes unused.
        clock.advance(30);
        QTest::mouseMove(win, p);
        (void)m;
    }
    void release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mouseRelease(win, Qt::LeftButton, m, p);
    }
    void dragTo(QPoint from, QPoint to, int steps = 4, Qt::KeyboardModifiers m = Qt::NoModifier) {
        press(from, m);
        // Multiplies before it divides, so the last move lands exactly on the end point. From x 0
        // to 10 in 4 steps the moves go to 3, 5, 8 and 10, as QPoint rounds its quotients.
        for (int i = 1; i <= steps; ++i) move(from + (to - from) * i / steps, m);
        release(to, m);
        settle();
    }
    // A new ruler made through the window's command, its creation not
    // counted among the edits that follow, the document unmarked.
    template <class T> T* made(bool (TDrawWindow::*create)()) {
        // T has to be the type that create makes; otherwise active gives null, the expectation
        // below fails and the test receives null.
        EXPECT_TRUE((win->*create)());
        T* r = active<T>();
        EXPECT_NE(r, nullptr);
        if (r && !r->visible()) {
            EXPECT_TRUE(P().eventRulerVisible(P().getActiveRulerIndex(), true, false));
        }
        // Cleared after the visibility change as well, so that its command isn't counted either.
        // The packets and rulerCreates are kept.
        rec.rulerEdits.clear();
        win->setModified(false);
        win->makeRulerImage();
        return r;
    }
    std::vector<sFPos> strokePoints() const {
        std::vector<sFPos> out;
        // Begin and added points in order, without their pressure; strokes that follow one another
        // run together into one list.
        for (const RulerRecorder::Point& p : rec.points)
            if (p.kind != 'e') out.push_back({p.x, p.y});
        return out;
    }

    SPutContext baseCtx;
    std::unique_ptr<CPutContextScope> baseUse;
    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    TStroke stroke{1};
    // Both renderers point to stroke, so it is declared before them and outlives them.
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    RulerPenHost penHost;
    IPaperHost* prevPaperHost = nullptr;
    RulerWinHost host;
    IDrawWinHost* prevHost = nullptr;
    RulerPalette palette;
    IDrawWinPalette* prevPalette = nullptr;
    RulerRecorder rec;
    // Declared after rec, so it is destroyed while rec still exists.
    TScopedPaperRecorder useRec{rec};
    QMdiArea area;
    TDrawWindow* win = nullptr;
};

} // namespace
