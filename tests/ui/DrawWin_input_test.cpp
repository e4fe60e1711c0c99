// Input on the document window: tablet and mouse drags through the window's
// own event handling become strokes of the document (thinned by time and
// distance on the test clock), presses go to the handler set of the input
// mode, the edit gate refuses what may not run now, and undo and redo give
// back the exact layer pixels.
#include "document/Paper.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/PaperServices.h"
#include "document/mask2.h"
#include "document/mergeBelowCache.h"
#include "document/undoUty.h"
#include "image/blocks.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/RecordingPaperRecorder.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"
#include "view/WinTab32Qt.h"
#include "view/strokeAheadEvent.h"
#include "view/strokeThin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;

// The document's side: the brush every stroke paints with.
struct PenHost : DefaultPaperHost {
    TStroke* stroke = nullptr;
    CPenRender* render4 = nullptr;
    CPenRender5* render5 = nullptr;
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel level) override {
        return level == PAINT_LEVEL_Qs4 ? render4->isEnbRender1() : render5->isEnbRender1();
    }
    CPenRender* activePenRender(const TPaper&) override { return render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return render5; }
};

// The main window's side: the stroke, the tablet and the status notes.
struct InputHost : TDefaultDrawWinHost {
    TStroke* stroke = nullptr;
    TWinTab32* tab = nullptr;
    // The shortcut table: virtual key -> command.
    std::map<int32_t, int32_t> keyCommands;
    TStroke* GetStroke() override { return stroke; }
    TWinTab32* tablet() override { return tab; }
    int32_t commandFromKey(int32_t vkey, bool, bool, bool) override {
        const auto it = keyCommands.find(vkey);
        return it == keyCommands.end() ? 0 : it->second;
    }
};

// The palette: a tool sub kind, a temporary mode on demand, and what the
// window asked of it.
struct InputPalette : TMinimalDrawWinPalette {
    TToolSubKind sub = tskDrawLocus;
    TToolSubKind hookedFrom = tskDrawLocus;
    bool wantTemporary = false;
    eSYSMODE temporaryMode = SYSMODE_GRABBER;
    int32_t temporaryCode = 0;
    std::vector<std::string> calls;
    std::vector<TStylusSwitch> stylus;

    TToolSubKind toolSubKind() const override { return sub; }
    bool CheckSysMode(eSYSMODE& mode, int32_t& code, bool = false) const override {
        if (!wantTemporary) return false;
        mode = temporaryMode;
        code = temporaryCode;
        return true;
    }
    void HookSysMode(eSYSMODE mode, int32_t code) override {
        calls.push_back("hook " + std::to_string(mode) + " " + std::to_string(code));
        hookedFrom = sub;
        const uint8_t k = sysModeToToolSubKind(mode, uint8_t(code));
        if (k != TOOL_SUB_KIND_NONE) sub = TToolSubKind(k);
        if (window()) window()->updateEventProcs(false);
    }
    void UnhookSysMode() override {
        calls.push_back("unhook");
        sub = hookedFrom;
        if (window()) window()->updateEventProcs(false);
    }
    void HookMouse() override { calls.push_back("mouse"); }
    void UnhookMouse() override { calls.push_back("unmouse"); }
    void switchStylus(TStylusSwitch end) override { stylus.push_back(end); }
    float radius = 20.0f;
    float SelectNibRadius() const override { return radius; }
    void SetPenRadius(float r) override { radius = r; }
};

// Stroke packets as the numbers they carry.
struct StrokeRecorder : RecordingPaperRecorder {
    struct Point {
        char kind; // 'b', 'a', 'e'
        float x, y, p;
    };
    std::vector<Point> points;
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
};

class DrawWinInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Making a picture chooses the stroke's puts on the installed context.
        baseUse = std::make_unique<CPutContextScope>(baseCtx);
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().mouseMBtnFunc = 0;
        initPixelPutUnit();
        prevClock = setClock(&clock);
        penHost.stroke = &stroke;
        penHost.render4 = &render4;
        penHost.render5 = &render5;
        prevPaperHost = setPaperHost(&penHost);
        host.stroke = &stroke;
        host.tab = &tablet;
        prevHost = setDrawWinHost(&host);
        prevPalette = setDrawWinPalette(&palette);
        SPenParam pp{};
        initPenParam(pp, 6.0f);
        render4.changePenParam(pp);
        render5.changePenParam(pp);
        render4.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        render5.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        stroke.m_drawMode = DM_PEN;
        stroke.m_penWidth = 6.0f;
        stroke.m_drawColor = 0x00E01030u;
        render4.updatePenColor();
        render5.updatePenColor();

        area.resize(700, 500);
        area.show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(520, 400);
        sub->show();
        TPaper& P = *win->paper;
        ASSERT_TRUE(P.LayerCreate("input", P.getActiveFlow(), 300, 200));
        ASSERT_TRUE(P.startPaintModeQS5());
        ASSERT_EQ(P.paintLevel(), PAINT_LEVEL_Qs5);
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        win->resetScrollBars();
        settle();
        ASSERT_EQ(palette.window(), win);
        win->updateEventProcs(false);
    }
    void TearDown() override {
        area.closeAllSubWindows();
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        setDrawWinPalette(prevPalette);
        setDrawWinHost(prevHost);
        setPaperHost(prevPaperHost);
        setClock(prevClock);
        appProfile() = savedProfile;
        baseUse.reset();
    }
    void settle() {
        ASSERT_TRUE(win->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    CLayerData& layer() { return *win->paper->getLayerData(0); }
    // The brush to a round pen of the given radius.
    void useRadius(float radius) {
        SPenParam pp{};
        initPenParam(pp, radius);
        render5.changePenParam(pp);
        stroke.m_penWidth = radius;
        render5.updatePenColor();
    }
    // A new layer 1 of the mode and opacity, every pixel a hash of its place
    // under the alpha bits; the merged levels made again, the thread settled.
    void paintedLayerAbove(TLayerMode mode, uint8_t opacity, uint32_t alpha, uint32_t mul) {
        TPaper& P = *win->paper;
        const int32_t top = P.CreateLayer(1, mode, opacity, true);
        ASSERT_EQ(top, 1);
        CBlockVMTC& img = *P.getLayerData(top)->imageTC;
        for (int32_t row = 0; row < img.repSize.y; ++row)
            for (int32_t col = 0; col < img.repSize.x; ++col)
                if (SBlockPack* b = img.seekBlockBP(col, row, true); b && b->commit) {
                    auto* px = reinterpret_cast<uint32_t*>(b->vAddr);
                    for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = alpha | (k * mul >> 8);
                }
        P.getLayerData(top)->updateMipmapCaches(sRect{0, 0, 300, 200});
        ASSERT_EQ(P.ActiveLayer(), 0);
        P.makeMergedImage();
        settle();
    }
    // The view position of a document point.
    QPoint viewOf(float x, float y) {
        const sPos v = win->view.PaperPos2ViewPosInt(sFPos{x, y}, 0);
        return QPoint(v.x, v.y);
    }
    // One tablet event on the window at view position (x, y).
    void tabletAt(QEvent::Type type, double x, double y, double pressure, bool eraser = false) {
        const QPointF local(x, y);
        const QPointF global = QPointF(win->mapToGlobal(QPoint(0, 0))) + local;
        QPointingDevice* dev = eraser ? &eraserDevice : &penDevice;
        const Qt::MouseButton b = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QTabletEvent e(type, dev, local, global, pressure, 0, 0, 0, 0, 0, Qt::NoModifier, b, held);
        QCoreApplication::sendEvent(win, &e);
    }
    void proximity(bool enter) {
        QTabletEvent e(enter ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity, &penDevice,
                       QPointF(), QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &e);
    }
    std::vector<StrokeRecorder::Point> strokePackets() const { return rec.points; }

    SPutContext baseCtx;
    std::unique_ptr<CPutContextScope> baseUse;
    CAppProfile savedProfile;
    ScopedUiServices ui;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    PenHost penHost;
    IPaperHost* prevPaperHost = nullptr;
    InputHost host;
    IDrawWinHost* prevHost = nullptr;
    InputPalette palette;
    IDrawWinPalette* prevPalette = nullptr;
    StrokeRecorder rec;
    TScopedPaperRecorder useRec{rec};
    TWinTab32 tablet{true, 0};
    QPointingDevice penDevice{"pen",
                              4711,
                              QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                              1,
                              2};
    QPointingDevice eraserDevice{"eraser",
                                 4712,
                                 QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Eraser,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                                 1,
                                 2};
    QMdiArea area;
    TDrawWindow* win = nullptr;
};

} // namespace

// ---- the thinning rules ----

TEST(StrokeThin, NewestLevelDropsCloseSamplesWithinTheTimeWindow) {
    struct Case {
        uint32_t dt;
        float dx, dy;
        bool kept;
    } cases[] = {
        {10, 0.9f, 0.0f, false}, {10, 1.1f, 0.0f, true}, {10, 1.0f, 1.0f, false}, {10, 0.0f, -1.5f, true},
        {24, 0.5f, 0.5f, false}, {25, 0.0f, 0.0f, true}, {0, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepStrokeSample5(5000 + c.dt, 40.0f + c.dx, 60.0f + c.dy, 5000, 40.0f, 60.0f), c.kept)
            << c.dt << " ms, " << c.dx << ", " << c.dy;
    // The clock wraps: a sample after the wrap is later, not earlier.
    EXPECT_TRUE(keepStrokeSample5(20, 0, 0, 0xFFFFFFF0u, 0, 0));
    EXPECT_FALSE(keepStrokeSample5(4, 0, 0, 0xFFFFFFF0u, 0, 0));
}

TEST(StrokeThin, OlderLevelsKeepPointsFartherThanTheirDistance) {
    EXPECT_EQ(minStrokeDistance12(0.5f), 3.0f);
    EXPECT_EQ(minStrokeDistance12(0.25f), 4.0f);
    EXPECT_EQ(minStrokeDistance12(1.0f), 2.0f);
    EXPECT_EQ(minStrokeDistance4(2.0f), 1.0f);
    EXPECT_EQ(minStrokeDistance4(8.0f), 0.5f);
    EXPECT_FALSE(keepStrokePointByDistance(2, 3.0f, 0.0f, 3.0f));
    EXPECT_TRUE(keepStrokePointByDistance(2, 3.01f, 0.0f, 3.0f));
    // The first two points after the begin are taken wherever they lie.
    EXPECT_TRUE(keepStrokePointByDistance(0, 0.0f, 0.0f, 3.0f));
    EXPECT_TRUE(keepStrokePointByDistance(1, 0.0f, 0.0f, 3.0f));
}

// ---- the tablet ----

TEST(WinTab32, SamplesScaleToTheAxesTheDeviceReports) {
    TWinTab32 t(true, 0);
    bool got = true;
    TTabletSample s;
    s.pressure = 0.5;
    EXPECT_FALSE(t.GetPacket(s, got)) << "not open";
    EXPECT_FALSE(got);
    EXPECT_FALSE(t.flushPackets());
    ASSERT_TRUE(t.Open(1));
    EXPECT_FALSE(t.Open(1)) << "already open";
    ASSERT_TRUE(t.GetPacket(s, got));
    EXPECT_TRUE(got);
    EXPECT_TRUE(t.m_recognition);
    EXPECT_EQ(t.m_packet.Pressure, 32768);
    EXPECT_EQ(t.Pressure(), 32768.0f / 65535.0f);
    // No tilt or rotation: the flags are clear and the values divide by 65535.
    EXPECT_FALSE(t.m_ifAltitude || t.m_ifAzimuth || t.m_ifTwist);
    EXPECT_EQ(t.m_maxAltitude, 65535);
    EXPECT_EQ(t.Altitude(), 1.0f);
    s.eraser = true;
    t.GetPacket(s, got);
    EXPECT_EQ(t.Altitude(), -1.0f) << "the tail";
    // Tilt: upright is 90 degrees, leaning 45 degrees to the right is 45
    // degrees at azimuth 90.
    s = TTabletSample{};
    s.hasTilt = s.hasRotation = true;
    s.xTilt = 45.0;
    s.rotation = -90.0;
    t.GetPacket(s, got);
    EXPECT_TRUE(t.m_ifAltitude && t.m_ifTwist);
    EXPECT_EQ(t.m_packet.Altitude, 450);
    EXPECT_EQ(t.m_packet.Azimuth, 900);
    EXPECT_EQ(t.m_packet.Twist, 2700);
    EXPECT_EQ(t.Altitude(), 0.5f);
    EXPECT_EQ(t.m_packet.Pressure, 0);
    // Leaving: the pen no longer paints through packets.
    s.kind = tsLeaveProximity;
    EXPECT_TRUE(t.GetPacket(s, got));
    EXPECT_FALSE(got);
    EXPECT_FALSE(t.m_recognition);
    s.pressure = 1.0;
    s.kind = tsMove;
    t.GetPacket(s, got);
    EXPECT_TRUE(t.flushPackets());
    EXPECT_EQ(t.Pressure(), 0.0f);
    t.Close();
    EXPECT_FALSE(t.isOpened());
}

TEST_F(DrawWinInput, TabletDragPaintsAThinnedStrokeThatUndoTakesBack) {
    ASSERT_TRUE(tablet.Open(reinterpret_cast<uintptr_t>(win)));
    TTabletProximityFilter filter(tablet);
    proximity(true);
    EXPECT_TRUE(tablet.m_recognition);
    const uint64_t before = layerHash(layer());
    rec.points.clear();

    // 200 samples 2 ms apart; pressure 0 -> 1 -> 0 along a slanted line,
    // 0.75 view pixels a sample.
    constexpr int32_t kSamples = 200;
    const QPointF origin = QPointF(win->mapToGlobal(QPoint(0, 0)));
    struct Want {
        float x, y, p;
    };
    std::vector<Want> want; // the points a naive rule takes, begin first
    bool began = false;
    float lastX = 0, lastY = 0;
    uint32_t lastT = 0;
    const QPoint start = viewOf(60, 50);
    for (int32_t i = 0; i < kSamples; ++i) {
        clock.advance(2);
        const double x = start.x() + 0.75 * i, y = start.y() + 0.3 * i;
        const double p = std::sin(3.14159265358979 * i / (kSamples - 1));
        const QEvent::Type type =
            i == 0 ? QEvent::TabletPress : (i == kSamples - 1 ? QEvent::TabletRelease : QEvent::TabletMove);
        tabletAt(type, x, y, i == kSamples - 1 ? 0.0 : p);
        // What the rule expects, on the same numbers the window sees.
        const float gx = float(origin.x() + x), gy = float(origin.y() + y);
        const float rawP = float(std::nearbyint((i == kSamples - 1 ? 0.0 : p) * 65535)) / 65535.0f;
        const sFPos paperPos =
            win->view.ViewPos2PaperPos(sFPos{gx - float(origin.x()), gy - float(origin.y())}, 0);
        if (rawP == 0.0f) {
            if (began) want.push_back({std::trunc(paperPos.x), std::trunc(paperPos.y), 0.0f});
            continue;
        }
        if (!began) {
            began = true;
            want.push_back({paperPos.x, paperPos.y, 0.0f});
            lastX = gx, lastY = gy, lastT = clock.now();
            continue;
        }
        if (clock.now() - lastT < 25 && std::fabs(gx - lastX) <= 1.0f && std::fabs(gy - lastY) <= 1.0f)
            continue;
        want.push_back({paperPos.x, paperPos.y, rawP});
        lastX = gx, lastY = gy, lastT = clock.now();
    }
    const auto got = strokePackets();
    ASSERT_EQ(got.size(), want.size() + 1);
    EXPECT_EQ(got.front().kind, 'b');
    EXPECT_EQ(got.back().kind, 'e');
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].kind, k == 0 ? 'b' : 'a') << k;
        EXPECT_EQ(got[k].x, want[k].x) << k;
        EXPECT_EQ(got[k].y, want[k].y) << k;
        EXPECT_EQ(got[k].p, want[k].p) << k;
    }
    // Roughly every other sample was close enough to drop.
    EXPECT_LT(want.size(), size_t(kSamples * 2 / 3));
    EXPECT_GT(want.size(), size_t(kSamples / 3));
    EXPECT_FALSE(win->isStrokingNow());
    EXPECT_TRUE(win->isModified());
    // The pen lifted at its nib.
    ASSERT_EQ(palette.stylus.size(), 2u) << "the first sample had no pressure either";
    EXPECT_EQ(palette.stylus.back(), ssNib);

    // The stroke is in the layer and on the screen.
    const uint64_t after = layerHash(layer());
    EXPECT_NE(after, before);
    const uint32_t mid =
        layer().imageTC->getColor(int32_t(want[want.size() / 2].x), int32_t(want[want.size() / 2].y));
    EXPECT_GT(mid >> 24, 0u) << "the path is painted";
    settle();
    const QPoint at = viewOf(want[want.size() / 2].x, want[want.size() / 2].y);
    const QImage shot = win->grab().toImage();
    EXPECT_NE(shot.pixel(at) & 0xFFFFFFu, 0xFFFFFFu);
    if (const char* dir = std::getenv("ZUL_SCREENSHOT_DIR")) shot.save(QString(dir) + "/tablet_stroke.png");

    // The same points given to the document directly paint the same pixels.
    {
        auto P = std::make_unique<TPaper>(nullptr, 99123);
        ASSERT_TRUE(P->LayerCreate("direct", P->getActiveFlow(), 300, 200));
        ASSERT_TRUE(P->startPaintModeQS5());
        SPutContext ctx;
        P->buildPutContext(ctx, &stroke);
        CPutContextScope use(ctx);
        TFlowImage& f = *P->getActiveFlow();
        stroke.SetDrawLayer(0);
        ASSERT_TRUE(P->eventStrokeBegin5(f, stroke, got[0].x, got[0].y, got[0].p, false));
        for (size_t k = 1; k + 1 < got.size(); ++k)
            P->eventStrokeAdd5(f, stroke, got[k].x, got[k].y, got[k].p, false);
        sBox box;
        ASSERT_TRUE(P->eventStrokeEnd5(f, stroke, box, false));
        EXPECT_EQ(layerHash(*P->getLayerData(0)), after);
    }

    uint16_t ut = 0;
    ASSERT_TRUE(win->canUndo());
    ASSERT_TRUE(win->Undo(ut));
    EXPECT_EQ(layerHash(layer()), before);
    ASSERT_TRUE(win->Redo(ut));
    EXPECT_EQ(layerHash(layer()), after);
}

TEST_F(DrawWinInput, ThePenInReachLeavesThePaintingToItsPackets) {
    ASSERT_TRUE(tablet.Open(reinterpret_cast<uintptr_t>(win)));
    TTabletProximityFilter filter(tablet);
    proximity(true);
    const QPoint p = viewOf(100, 100);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(win, p + QPoint(20, 5));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 5));
    EXPECT_TRUE(strokePackets().empty());
    // Away from the tablet, the mouse paints again.
    proximity(false);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(win, p + QPoint(20, 5));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 5));
    EXPECT_FALSE(strokePackets().empty());
    // The eraser end lifted: the palette takes the tail's tool.
    proximity(true);
    tabletAt(QEvent::TabletPress, p.x(), p.y(), 0.6, true);
    tabletAt(QEvent::TabletRelease, p.x() + 9, p.y(), 0.0, true);
    ASSERT_FALSE(palette.stylus.empty());
    EXPECT_EQ(palette.stylus.back(), ssTail);
}

TEST_F(DrawWinInput, AMouseDragPaintsWithFullPressure) {
    const uint64_t before = layerHash(layer());
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    for (int32_t i = 1; i <= 10; ++i) {
        clock.advance(30);
        QTest::mouseMove(win, p + QPoint(6 * i, 3 * i));
    }
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(60, 30));
    const auto got = strokePackets();
    ASSERT_EQ(got.size(), 13u) << "begin, ten moves, the closing point, end";
    EXPECT_EQ(got[0].kind, 'b');
    EXPECT_EQ(got[0].p, 0.0f);
    for (size_t k = 1; k <= 10; ++k) EXPECT_EQ(got[k].p, 1.0f) << k;
    EXPECT_EQ(got[11].p, 0.0f);
    EXPECT_EQ(got[11].x, std::trunc(got[11].x)) << "whole pixels";
    EXPECT_EQ(got[12].kind, 'e');
    EXPECT_NE(layerHash(layer()), before);
    EXPECT_EQ(win->FDrawWindowState & (stLBtn | stFirst), 0);
    EXPECT_EQ(palette.calls, (std::vector<std::string>{"mouse", "unmouse"}));
}

TEST_F(DrawWinInput, ALargeBrushShowsItsStepsFromTheKeptLooksAndEndsAsTheExactMerge) {
    // A brush large enough that its steps show from the looks the merge
    // keeps, under a layer whose mode bends them; once the stroke has ended
    // and the merge thread settled, the shown level is the exact merge.
    useRadius(40.0f);
    paintedLayerAbove(LM_OVLY, 255, 0xC0000000u, 2654435761u);
    if (HasFatalFailure()) return;
    TPaper& P = *win->paper;

    const QPoint p = viewOf(40, 100);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    int32_t madeWhileDrawing = 0;
    for (int32_t i = 1; i <= 16; ++i) {
        clock.advance(30);
        QTest::mouseMove(win, p + QPoint(14 * i, (i % 3) * 5));
        madeWhileDrawing =
            std::max(madeWhileDrawing, P.mergeBelowCache().madeTiles(0, CMergeBelowCache::Painted));
    }
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(224, 0));
    EXPECT_GT(madeWhileDrawing, 0) << "the steps showed from the kept looks";
    EXPECT_FALSE(P.mergeBelowCache().showKept());
    settle();
    const TTC& shown = *P.getMergedImageLevel(0);
    std::vector<uint32_t> after;
    for (int32_t y = 0; y < shown.m_dwHeight; ++y)
        for (int32_t x = 0; x < shown.m_dwWidth; ++x) after.push_back(shown.getColor(x, y));
    P.UpdateMergedImage(0, nullptr);
    size_t k = 0, differ = 0;
    for (int32_t y = 0; y < shown.m_dwHeight; ++y)
        for (int32_t x = 0; x < shown.m_dwWidth; ++x) differ += after[k++] != shown.getColor(x, y);
    EXPECT_EQ(differ, 0u);
}

TEST_F(DrawWinInput, AStrokeLeavesTheMergeThreadIdleUntilItEndsThenEveryLevelIsTheStraightMerge) {
    // Each sample merges the level in view over its own box; the thread,
    // woken after every step, would merge the same boxes again on every
    // level between samples and hold the next sample up while it gave up.
    useRadius(30.0f);
    paintedLayerAbove(LM_SCR, 200, 0x90000000u, 2246822519u);
    if (HasFatalFailure()) return;
    TPaper& P = *win->paper;
    TUpdateMergedImageThread& thread = *win->mergeThread();
    const uint32_t before = thread.cycles();

    const QPoint p = viewOf(50, 90);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    for (int32_t i = 1; i <= 14; ++i) {
        clock.advance(30);
        QTest::mouseMove(win, p + QPoint(13 * i, (i % 4) * 6));
        QCoreApplication::processEvents();
        // Time a woken thread would have used.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_TRUE(win->isStrokingNow());
    EXPECT_EQ(thread.cycles(), before) << "no merge cycle ran while the stroke was drawn";
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(182, 0));
    settle();
    EXPECT_GT(thread.cycles(), before) << "the stroke's end woke the thread";
    EXPECT_TRUE(thread.allDoneMerge());
    std::vector<std::vector<uint32_t>> after(MERGED_IMAGE_LEVEL_COUNT);
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        const TTC& m = *P.getMergedImageLevel(l);
        for (int32_t y = 0; y < m.m_dwHeight; ++y)
            for (int32_t x = 0; x < m.m_dwWidth; ++x) after[size_t(l)].push_back(m.getColor(x, y));
    }
    TMergeStopGuard hold(P, false);
    P.makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        const TTC& m = *P.getMergedImageLevel(l);
        size_t k = 0, differ = 0;
        for (int32_t y = 0; y < m.m_dwHeight; ++y)
            for (int32_t x = 0; x < m.m_dwWidth; ++x) differ += after[size_t(l)][k++] != m.getColor(x, y);
        EXPECT_EQ(differ, 0u) << "level " << l;
    }
}

// Notes, in the order they are delivered, the samples sent ('S'), the
// window system's paint requests and paints ('P') and the work a sample
// leaves for later ('A').
struct EventOrder : QObject {
    std::string seen;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint)
            seen += 'P';
        else if (e->type() == CStrokeAheadEvent::kType)
            seen += 'A';
        return false;
    }
};

TEST_F(DrawWinInput, ALargeBrushStepIsPaintedBeforeTheLooksOfTheNextStepsAreMade) {
    // A brush whose steps span many tiles: each sample leaves the looks of
    // the steps to come for after its own pixels are painted.
    useRadius(90.0f);
    EventOrder order;
    QCoreApplication::instance()->installEventFilter(&order);
    const QPoint p = viewOf(60, 100);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    for (int32_t i = 1; i <= 12; ++i) {
        clock.advance(30);
        order.seen += 'S';
        QTest::mouseMove(win, p + QPoint(12 * i, (i % 2) * 4));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(144, 0));
    QCoreApplication::instance()->removeEventFilter(&order);
    settle();
    // Between one sample and the next, the work ahead comes after a paint.
    size_t samplesWithWorkAhead = 0;
    for (size_t s = order.seen.find('S'); s != std::string::npos;) {
        const size_t next = order.seen.find('S', s + 1);
        const std::string span =
            order.seen.substr(s, next == std::string::npos ? std::string::npos : next - s);
        if (const size_t a = span.find('A'); a != std::string::npos) {
            ++samplesWithWorkAhead;
            EXPECT_NE(span.find('P'), std::string::npos) << span;
            EXPECT_LT(span.find('P'), a) << span;
        }
        s = next;
    }
    EXPECT_GT(samplesWithWorkAhead, 0u) << order.seen;
}

TEST_F(DrawWinInput, APressDuringPlaybackPaintsNothing) {
    const uint64_t before = layerHash(layer());
    win->setEventPlaying(true);
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(win, p + QPoint(30, 10));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(30, 10));
    // Nor does the tablet.
    ASSERT_TRUE(tablet.Open(reinterpret_cast<uintptr_t>(win)));
    tabletAt(QEvent::TabletPress, p.x(), p.y(), 0.8);
    tabletAt(QEvent::TabletMove, p.x() + 20, p.y(), 0.8);
    tabletAt(QEvent::TabletRelease, p.x() + 20, p.y(), 0.0);
    win->setEventPlaying(false);
    EXPECT_TRUE(strokePackets().empty());
    EXPECT_EQ(layerHash(layer()), before);
    EXPECT_EQ(host.beeps, 1) << "the refused press";
    EXPECT_EQ(win->FDrawWindowState & stLBtn, 0) << "the refused press ended its operation";
    EXPECT_TRUE(palette.stylus.empty()) << "playback keeps the tool";
}

TEST_F(DrawWinInput, AStrokeNeverStartsWithShiftHeldButShiftDoesNotStopOne) {
    const QPoint p = viewOf(50, 40);
    ui.ui.pressKey(VK_SHIFT_);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(win, p + QPoint(20, 0));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 0));
    EXPECT_TRUE(strokePackets().empty());
    ui.ui.releaseKey(VK_SHIFT_);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    ui.ui.pressKey(VK_SHIFT_);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(20, 0));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 0));
    ui.ui.releaseKey(VK_SHIFT_);
    const auto got = strokePackets();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].p, 1.0f);
}

TEST_F(DrawWinInput, PressesFollowTheButtonStateBits) {
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_TRUE(win->FDrawWindowState & stLBtn);
    // A right press during the left operation is ignored.
    QTest::mousePress(win, Qt::RightButton, Qt::NoModifier, p);
    EXPECT_FALSE(win->FDrawWindowState & stRBtn);
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(win->FDrawWindowState & (stLBtn | stRBtn), 0);
    // A release of a button that is not down changes nothing.
    QTest::mouseRelease(win, Qt::RightButton, Qt::NoModifier, p);
    EXPECT_EQ(win->FDrawWindowState & (stLBtn | stRBtn | stMBtn), 0);
}

TEST_F(DrawWinInput, TheMiddleButtonHooksItsFunctionForOneOperation) {
    appProfile().mouseMBtnFunc = 4; // the gradient drag
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::MiddleButton, Qt::NoModifier, p);
    EXPECT_TRUE(win->isHookSysMode());
    EXPECT_EQ(win->currentSysMode(), SYSMODE_DRAG);
    EXPECT_EQ(palette.calls.front(), "hook 5 4");
    // Another button ends the middle operation and its hook, with a beep.
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_FALSE(win->FDrawWindowState & stMBtn);
    EXPECT_EQ(palette.sub, tskDrawLocus);
    EXPECT_TRUE(win->FDrawWindowState & stLBtn);
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p);
    // A plain middle operation ends with its release.
    QTest::mousePress(win, Qt::MiddleButton, Qt::NoModifier, p);
    QTest::mouseRelease(win, Qt::MiddleButton, Qt::NoModifier, p);
    EXPECT_FALSE(win->isHookSysMode());
    EXPECT_EQ(win->currentSysMode(), SYSMODE_PAINT);
    EXPECT_EQ(palette.calls.back(), "unhook");
}

TEST_F(DrawWinInput, AForcedEndFinishesTheRunningStroke) {
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(20, 0));
    ASSERT_TRUE(win->isStrokingNow());
    palette.sub = tskSelectRectangle;
    win->updateEventProcs(true);
    EXPECT_FALSE(win->isStrokingNow());
    EXPECT_EQ(strokePackets().back().kind, 'e');
    EXPECT_EQ(win->currentSysMode(), SYSMODE_SELECT);
    EXPECT_EQ(win->FDrawWindowState & stLBtn, 0);
}

// The wheel through the window: away from the user zooms in, with Ctrl or
// without; the reversing setting turns the plain wheel only; a sideways
// wheel and a wheel outside the view zoom neither way.
TEST_F(DrawWinInput, TheWheelZoomsOnlyOverTheView) {
    struct Case {
        Qt::KeyboardModifiers mods;
        QPoint delta;
        bool reverse;
        int32_t want; // +1 in, -1 out, 0 unchanged
    };
    const Case cases[] = {
        {Qt::NoModifier, {0, 120}, false, +1},      {Qt::NoModifier, {0, -120}, false, -1},
        {Qt::ControlModifier, {0, 120}, false, +1}, {Qt::ControlModifier, {0, -120}, false, -1},
        {Qt::NoModifier, {0, 120}, true, -1},       {Qt::NoModifier, {0, -120}, true, +1},
        {Qt::ControlModifier, {0, 120}, true, +1},  {Qt::NoModifier, {120, 0}, false, 0},
    };
    const bool reverse = appProfile().WheelZoomReverse;
    for (const Case& c : cases) {
        appProfile().WheelZoomReverse = c.reverse;
        const int32_t scale = win->view.FViewScale;
        const QPointF at(100, 100);
        QWheelEvent e(at, win->mapToGlobal(at), QPoint(), c.delta, Qt::NoButton, c.mods, Qt::NoScrollPhase,
                      false);
        QCoreApplication::sendEvent(win, &e);
        EXPECT_TRUE(e.isAccepted());
        const int32_t now = win->view.FViewScale;
        EXPECT_EQ(now > scale   ? 1
                  : now < scale ? -1
                                : 0,
                  c.want)
            << "delta " << c.delta.x() << "," << c.delta.y() << " ctrl " << bool(c.mods) << " reverse "
            << c.reverse;
    }
    appProfile().WheelZoomReverse = reverse;
    const int32_t now = win->view.FViewScale;
    const QPoint outside = win->mapToGlobal(QPoint(-5, 100));
    bool handled = false;
    win->FormMouseWheel(0, 120, sPos{outside.x(), outside.y()}, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(win->view.FViewScale, now);
}

// ---- the edit gate ----

TEST_F(DrawWinInput, TheEditGateFollowsPlaybackStrokesAndPaintLevel) {
    struct Case {
        bool playing, paused;
        bool netOK, playOK, needPause;
        bool accepted;
    } cases[] = {
        {false, false, false, false, true, true}, {true, false, false, false, true, false},
        {true, true, false, true, true, true},    {true, false, false, true, true, false},
        {true, false, false, true, false, true},  {true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        win->setEventPlaying(c.playing);
        win->m_eventPlayPaused = c.paused;
        EXPECT_EQ(win->canAcceptEditCmd(c.netOK, c.playOK, c.needPause, true), c.accepted)
            << c.playing << c.paused << c.netOK << c.playOK << c.needPause;
    }
    win->setEventPlaying(false);
    win->m_eventPlayPaused = false;
    // A stroke in progress refuses only those that ask.
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_TRUE(win->isStrokingNow());
    EXPECT_FALSE(win->canAcceptEditCmd(false, false, true, true));
    EXPECT_TRUE(win->canAcceptEditCmd(true, false, true, false));
    uint16_t ut = 0;
    EXPECT_FALSE(win->Undo(ut)) << "undo while the left button is held";
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(10, 0));
    win->FSavingToFile = true;
    EXPECT_FALSE(win->canAcceptEditCmd(true, true, false, false));
    EXPECT_FALSE(win->canUseTools());
    win->FSavingToFile = false;
}

TEST_F(DrawWinInput, ALayerSetRefusesThePaintingTools) {
    TPaper& P = *win->paper;
    ASSERT_TRUE(P.eventLayersetCreate(0, LM_PASSTHROUGH, "set", false));
    for (int32_t i = 0; i < P.getLayerCount(); ++i)
        if (!P.getLayerData(i)->isDrawable()) P.EventLayerActive(P.getActiveFlow(), i);
    ASSERT_FALSE(P.getActiveLayerData()->isDrawable());
    const std::pair<TToolSubKind, bool> cases[] = {
        {tskDrawLocus, false},      {tskDrawRectangle, false},
        {tskFillRectangle, false},  {tskSeedFill, false},
        {tskSeedErase, false},      {tskGradient, false},
        {tskSelectRectangle, true}, {tskLayerDragMove, true},
        {tskTransformLayer, true},  {tskTrim, true},
        {tskMagicWand, true},       {tskSpuitForeground, true},
        {tskZoomIn, true},          {tskGrabberPosition, true},
        {tskFillText, true},        {tskRuler, true},
    };
    for (const auto& [sub, usable] : cases) {
        palette.sub = sub;
        EXPECT_EQ(win->canUseTools(), usable) << int(sub);
    }
    palette.sub = tskDrawLocus;
    win->UpdateControls(10, 10);
    EXPECT_EQ(win->FCursorNumber, 56);
    // The press is dropped before any handler runs.
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, viewOf(50, 40));
    EXPECT_EQ(win->FDrawWindowState & stLBtn, 0);
    EXPECT_TRUE(strokePackets().empty());
}

TEST_F(DrawWinInput, TransparencyLockAndTextLayersKeepTheirAlpha) {
    EXPECT_TRUE(win->canEditActiveLayerAlpha());
    layer().setMaskProtected(true);
    EXPECT_FALSE(win->canEditActiveLayerAlpha());
    layer().setMaskProtected(false);
    layer().setTextLayer(true);
    EXPECT_FALSE(win->canEditActiveLayerAlpha());
    layer().setTextLayer(false);
}

TEST_F(DrawWinInput, DiscardingTheHistoryAsksFirst) {
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(20, 0));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 0));
    ASSERT_TRUE(win->canUndo());
    ui.ui.answers.push_back(mrNo);
    EXPECT_TRUE(win->disposeUndoAll());
    EXPECT_TRUE(win->canUndo());
    ASSERT_EQ(ui.ui.messages.size(), 1u);
    ui.ui.answers.push_back(mrYes);
    EXPECT_TRUE(win->disposeUndoAll());
    EXPECT_FALSE(win->canUndo());
    win->setEventPlaying(true);
    EXPECT_FALSE(win->disposeUndoAll());
    win->setEventPlaying(false);
}

static void* refuseTiles(size_t) {
    return nullptr;
}

TEST_F(DrawWinInput, AStrokeTheLayerCannotTakeVanishesAndTheUserIsTold) {
    const uint64_t before = layerHash(layer());
    const bool modifiedBefore = win->isModified();
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    for (int32_t i = 1; i <= 6; ++i) {
        clock.advance(30);
        QTest::mouseMove(win, p + QPoint(8 * i, 2 * i));
    }
    {
        // This thread's tiles get no memory while the stroke ends.
        const TBlockAllocFunc prev = setBlockAllocFunc(&refuseTiles);
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(48, 12));
        setBlockAllocFunc(prev);
    }
    EXPECT_FALSE(win->isStrokingNow());
    EXPECT_EQ(layerHash(layer()), before);
    EXPECT_NE(strokePackets().back().kind, 'e');
    EXPECT_EQ(rec.packets.back(), "stroke cancelled");
    EXPECT_FALSE(win->canUndo());
    EXPECT_EQ(win->isModified(), modifiedBefore);
    EXPECT_EQ(ui.ui.warnings, (std::vector<std::string>{kPaperMemErrorText}));
    // With memory the next stroke lands as usual.
    settle();
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(30, 6));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(30, 6));
    EXPECT_NE(layerHash(layer()), before);
    EXPECT_TRUE(win->canUndo());
    EXPECT_TRUE(win->isModified());
}

TEST_F(DrawWinInput, LeavingTheWindowEndsTheStrokeInTheDocument) {
    const uint64_t before = layerHash(layer());
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(25, 5));
    ASSERT_TRUE(win->isStrokingNow());
    EXPECT_EQ(layerHash(layer()), before) << "the stroke is still in the flow image";
    win->FormDeactivate();
    EXPECT_FALSE(win->isStrokingNow());
    EXPECT_EQ(strokePackets().back().kind, 'e');
    EXPECT_NE(layerHash(layer()), before) << "written back into the layer";
    EXPECT_TRUE(win->canUndo());
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(25, 5));
}

// The pen's road: with the tablet's coordinates off the stroke follows the
// system pointer in whole pixels, with them on the tablet's own position;
// a layer set made active takes no packets at all.
TEST_F(DrawWinInput, TabletPacketsFollowTheCoordinateSettingAndTheActiveLayer) {
    ASSERT_TRUE(tablet.Open(reinterpret_cast<uintptr_t>(win)));
    TTabletProximityFilter filter(tablet);
    proximity(true);
    const bool mode = appProfile().DrawToolMode;
    const QPoint start = viewOf(40, 30);
    for (bool tabletCoordinates : {true, false}) {
        appProfile().DrawToolMode = tabletCoordinates;
        rec.points.clear();
        const double x = start.x() + 0.4, y = start.y() + 0.3;
        tabletAt(QEvent::TabletPress, x, y, 0.5);
        clock.advance(30);
        tabletAt(QEvent::TabletMove, x + 3, y, 0.5);
        tabletAt(QEvent::TabletRelease, x + 6, y, 0.0);
        const auto got = strokePackets();
        ASSERT_FALSE(got.empty()) << tabletCoordinates;
        const sFPos want = win->view.ViewPos2PaperPos(
            tabletCoordinates ? sFPos{float(x), float(y)}
                              : sFPos{float(std::lround(x)), float(std::lround(y))},
            0);
        EXPECT_EQ(got.front().kind, 'b');
        EXPECT_EQ(got.front().x, want.x) << tabletCoordinates;
        EXPECT_EQ(got.front().y, want.y) << tabletCoordinates;
    }
    appProfile().DrawToolMode = mode;

    TPaper& P = *win->paper;
    ASSERT_TRUE(P.eventLayersetCreate(0, LM_PASSTHROUGH, "set", false));
    for (int32_t i = 0; i < P.getLayerCount(); ++i)
        if (!P.getLayerData(i)->isDrawable()) P.EventLayerActive(P.getActiveFlow(), i);
    ASSERT_FALSE(win->canUseTools());
    rec.points.clear();
    tabletAt(QEvent::TabletPress, start.x(), start.y(), 0.5);
    clock.advance(30);
    tabletAt(QEvent::TabletMove, start.x() + 3, start.y(), 0.5);
    tabletAt(QEvent::TabletRelease, start.x() + 6, start.y(), 0.0);
    EXPECT_TRUE(rec.points.empty()) << "a layer set takes no stroke";
    EXPECT_FALSE(win->isStrokingNow());
}

// A press that never moves paints nothing, so it records nothing either: the
// redo step of the undone stroke survives it, on the paper and in the grey
// margin alike, and the document stays unmodified.
TEST_F(DrawWinInput, AClickRecordsNothingAndRedoStillWorksAfterIt) {
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    for (int32_t i = 1; i <= 4; ++i) {
        clock.advance(30);
        QTest::mouseMove(win, p + QPoint(10 * i, 4 * i));
    }
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(40, 16));
    settle();
    const uint64_t drawn = layerHash(layer());
    uint16_t ut = 0;
    ASSERT_TRUE(win->Undo(ut));
    settle();
    const uint64_t undone = layerHash(layer());
    ASSERT_NE(undone, drawn);
    const QPoint margin = viewOf(-12, -12);
    ASSERT_GE(margin.x(), 0);
    ASSERT_GE(margin.y(), 0);
    struct Click {
        const char* where;
        QPoint at;
        Qt::MouseButton button;
    } clicks[] = {{"paper", viewOf(120, 90), Qt::LeftButton},
                  {"margin", margin, Qt::LeftButton},
                  {"paper, twice", viewOf(20, 20), Qt::LeftButton}};
    for (const Click& c : clicks) {
        win->setModified(false);
        const size_t packets = rec.packets.size();
        clock.advance(500);
        QTest::mouseClick(win, c.button, Qt::NoModifier, c.at);
        EXPECT_EQ(rec.packets.size(), packets) << c.where;
        EXPECT_FALSE(win->isModified()) << c.where;
        EXPECT_EQ(layerHash(layer()), undone) << c.where;
        EXPECT_TRUE(win->canRedo()) << c.where;
        EXPECT_EQ(rec.fore, 1) << c.where;
    }
    ASSERT_TRUE(win->Redo(ut));
    settle();
    EXPECT_EQ(layerHash(layer()), drawn);
    EXPECT_TRUE(ui.ui.warnings.empty());
    // And undo and redo go on pairing up.
    ASSERT_TRUE(win->Undo(ut));
    ASSERT_TRUE(win->Redo(ut));
    EXPECT_EQ(layerHash(layer()), drawn);
    EXPECT_TRUE(ui.ui.warnings.empty());
}

// A drag in the grey margin reaches no pixel of the layer: it leaves no
// history step and does not mark the document modified, and the redo steps
// of the history go with those of the recording, so a later redo finds both
// sides agreeing instead of failing.
TEST_F(DrawWinInput, AStrokeInTheMarginLeavesNoStepAndKeepsBothHistoriesTogether) {
    const QPoint p = viewOf(50, 40);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(30, 0));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(30, 0));
    settle();
    uint16_t ut = 0;
    ASSERT_TRUE(win->Undo(ut));
    settle();
    const uint64_t undone = layerHash(layer());
    win->setModified(false);
    const QPoint m = viewOf(-40, -30);
    ASSERT_GE(m.x(), 0);
    ASSERT_GE(m.y(), 0);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, m);
    clock.advance(30);
    QTest::mouseMove(win, m + QPoint(0, 12));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, m + QPoint(0, 12));
    settle();
    EXPECT_EQ(layerHash(layer()), undone);
    EXPECT_FALSE(win->isModified());
    EXPECT_EQ(rec.fore, 0) << "the margin stroke was recorded";
    EXPECT_FALSE(win->canRedo()) << "so the history's redo went with the recording's";
    EXPECT_FALSE(win->Redo(ut));
    EXPECT_TRUE(ui.ui.warnings.empty());
}

// The window's own accelerators: the fills with the background colour fill
// the active layer with it, recorded and undoable, and the new-layer key adds
// an empty normal layer without asking.
TEST_F(DrawWinInput, TheBackgroundFillAndNewLayerKeysActOnTheDocument) {
    stroke.m_bgCol = 0x00336699u;
    host.keyCommands = {{'B', 62}, {'N', 1330}, {'L', 1364}};
    const uint64_t blank = layerHash(layer());
    // What a filled layer hashes to, pixel by pixel: every pixel as the
    // first one after the fill, which must carry the colour.
    auto uniformHash = [&](uint32_t pixel) {
        uint64_t h = 1469598103934665603ull;
        const CBlockVMTC& img = *layer().imageTC;
        for (int32_t i = 0; i < img.imageSize.x * img.imageSize.y; ++i) {
            h ^= pixel;
            h *= 1099511628211ull;
        }
        return h;
    };
    for (const auto key : {Qt::Key_B, Qt::Key_N}) {
        const size_t packets = rec.packets.size();
        QTest::keyClick(win, key);
        settle();
        const uint32_t first = layer().imageTC->getColor(0, 0);
        EXPECT_EQ(first & 0x00FFFFFFu, stroke.m_bgCol) << "the background colour";
        EXPECT_EQ(first >> 24, 255u);
        EXPECT_EQ(layerHash(layer()), uniformHash(first)) << key;
        ASSERT_EQ(rec.packets.size(), packets + 1) << key;
        EXPECT_EQ(rec.packets.back().rfind("fill", 0), 0u) << rec.packets.back();
        uint16_t ut = 0;
        ASSERT_TRUE(win->Undo(ut));
        settle();
        EXPECT_EQ(layerHash(layer()), blank) << key;
    }
    // Not while a playback runs unpaused.
    win->setEventPlaying(true);
    QTest::keyClick(win, Qt::Key_B);
    win->setEventPlaying(false);
    EXPECT_EQ(layerHash(layer()), blank);

    TPaper& P = *win->paper;
    const int32_t layers = P.getLayerCount();
    win->setModified(false);
    QTest::keyClick(win, Qt::Key_L);
    ASSERT_EQ(P.getLayerCount(), layers + 1);
    const CLayerData* added = P.getActiveLayerData();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, &layer());
    EXPECT_EQ(added->Mode(), LM_STD);
    EXPECT_TRUE(win->isModified());
    uint16_t ut = 0;
    ASSERT_TRUE(win->Undo(ut));
    EXPECT_EQ(P.getLayerCount(), layers);
}

// Showing and hiding the selection edge is a recorded, undoable step: the
// packet carries the state before and after (shown in the low half, enabled
// in the high half), and undo and redo bring the edge and its outline back.
TEST_F(DrawWinInput, TheSelectionEdgeToggleIsRecordedAndUndoable) {
    TPaper& P = *win->paper;
    CMaskData* m = P.masks()->getActiveMask();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->createMask(301, 201));
    m->maskTC->setPixel(150, 100, 255);
    m->updateMipmap();
    P.setMaskState(true, true);
    win->UpdatePaperView(nullptr, true);
    auto antsOn = [&] {
        int32_t on = 0;
        const sSize vp = win->view.FViewportSize;
        for (int32_t y = 0; y < vp.y; ++y)
            for (int32_t x = 0; x < vp.x; ++x) on += win->FAnts.at(x, y) != 0;
        return on;
    };
    const int32_t outline = antsOn();
    ASSERT_GT(outline, 0);
    win->setModified(false);
    const std::string mask = std::to_string(P.getActiveMaskIndex());
    win->SwitchSelectionEdgeVisibility();
    EXPECT_FALSE(P.isMaskVisible());
    ASSERT_FALSE(rec.packets.empty());
    EXPECT_EQ(rec.packets.back(), "mask 13 0 " + mask + " 65537 65536");
    EXPECT_TRUE(win->isModified());
    ASSERT_TRUE(win->canUndo());
    uint16_t ut = 0;
    ASSERT_TRUE(win->Undo(ut));
    EXPECT_TRUE(P.isMaskVisible());
    EXPECT_TRUE(P.isMaskEnabled());
    EXPECT_EQ(antsOn(), outline) << "the outline is drawn again";
    ASSERT_TRUE(win->Redo(ut));
    EXPECT_FALSE(P.isMaskVisible());
    win->SwitchSelectionEdgeVisibility();
    EXPECT_TRUE(P.isMaskVisible());
    EXPECT_EQ(rec.packets.back(), "mask 13 0 " + mask + " 65536 65537");
    EXPECT_TRUE(ui.ui.warnings.empty());
}

// The default middle button is the hand tool, also with the program's own
// palette: a middle drag moves the view with the pointer, so the document
// point under the pointer stays under it, and paints nothing.
TEST_F(DrawWinInput, AMiddleDragScrollsTheViewWithThePointer) {
    TMinimalDrawWinPalette own;
    own.SetWindow(win);
    setDrawWinPalette(&own);
    win->updateEventProcs(false);
    appProfile().mouseMBtnFunc = 0;
    win->ChangeZoom(144000, false);
    settle();
    const uint64_t before = layerHash(layer());
    const QPoint p(200, 150);
    const sFPos grabbed = win->view.ViewPos2PaperPos(sPos{p.x(), p.y()}, 0);
    QTest::mousePress(win, Qt::MiddleButton, Qt::NoModifier, p);
    EXPECT_EQ(win->currentSysMode(), SYSMODE_GRABBER);
    const QPoint steps[] = {{10, 5}, {25, 12}, {-30, 40}};
    for (const QPoint& d : steps) {
        clock.advance(30);
        QTest::mouseMove(win, p + d);
        const sFPos under = win->view.ViewPos2PaperPos(sPos{p.x() + d.x(), p.y() + d.y()}, 0);
        EXPECT_FLOAT_EQ(under.x, grabbed.x) << d.x() << "," << d.y();
        EXPECT_FLOAT_EQ(under.y, grabbed.y) << d.x() << "," << d.y();
    }
    QTest::mouseRelease(win, Qt::MiddleButton, Qt::NoModifier, p + steps[2]);
    EXPECT_EQ(win->currentSysMode(), SYSMODE_PAINT);
    EXPECT_EQ(own.toolSubKind(), tskDrawLocus);
    settle();
    EXPECT_TRUE(strokePackets().empty());
    EXPECT_EQ(layerHash(layer()), before);
    // The left button paints again afterwards.
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    clock.advance(30);
    QTest::mouseMove(win, p + QPoint(20, 0));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 0));
    EXPECT_FALSE(strokePackets().empty());
    setDrawWinPalette(&palette);
    own.SetWindow(nullptr);
}

// Scrolling moves the cached view and draws only the strips that come into
// view; what the window shows afterwards must be what a view drawn whole
// from the document shows, with no pixel left unpainted.
TEST_F(DrawWinInput, AMiddleDragRepaintsTheWholeViewportLikeAFreshView) {
    TMinimalDrawWinPalette own;
    own.SetWindow(win);
    setDrawWinPalette(&own);
    win->updateEventProcs(false);
    win->ChangeZoom(72000, false);
    settle();
    // Something to recognise on the paper: a stroke across it.
    const QPoint a = viewOf(40, 60), b = viewOf(260, 140);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, a);
    for (int k = 1; k <= 8; ++k) {
        clock.advance(30);
        QTest::mouseMove(win, a + (b - a) * k / 8);
    }
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, b);
    settle();
    win->update();
    QCoreApplication::processEvents();
    const sSize vp = win->view.FViewportSize;
    const QPoint p(vp.x / 2, vp.y / 2);
    // Drags in every direction, the last one off the paper into the desk.
    const QPoint steps[] = {{37, 0}, {37, 23}, {-15, 51}, {-80, -30}, {150, 120}};
    for (const QPoint& d : steps) {
        QTest::mousePress(win, Qt::MiddleButton, Qt::NoModifier, p);
        clock.advance(30);
        QTest::mouseMove(win, p + d / 2);
        clock.advance(30);
        QTest::mouseMove(win, p + d);
        QTest::mouseRelease(win, Qt::MiddleButton, Qt::NoModifier, p + d);
        settle();
        const QImage scrolled =
            win->grab(QRect(0, 0, vp.x, vp.y)).toImage().convertToFormat(QImage::Format_RGB32);
        // The same view drawn whole from the merged document.
        win->BltPaperView(nullptr);
        const QImage fresh =
            win->grab(QRect(0, 0, vp.x, vp.y)).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(scrolled.size(), fresh.size());
        int32_t differing = 0, first = -1;
        for (int32_t y = 0; y < vp.y; ++y)
            for (int32_t x = 0; x < vp.x; ++x)
                if (scrolled.pixel(x, y) != fresh.pixel(x, y)) {
                    if (first < 0) first = y * vp.x + x;
                    ++differing;
                }
        EXPECT_EQ(differing, 0) << "after " << d.x() << "," << d.y() << " first at " << first % vp.x << ","
                                << first / vp.x;
        // No pixel of the viewport is left black: the paper is white, the
        // stroke red, the desk its own colour.
        int32_t black = 0;
        for (int32_t y = 0; y < vp.y; ++y)
            for (int32_t x = 0; x < vp.x; ++x) black += (scrolled.pixel(x, y) & 0xFFFFFFu) == 0;
        EXPECT_EQ(black, 0) << "after " << d.x() << "," << d.y();
    }
    setDrawWinPalette(&palette);
    own.SetWindow(nullptr);
}

// With the setting on, the paint mode's right button takes the colour of
// the merged picture under the pointer into the drawing colour (with Shift
// the background colour); off the paper, or with the setting off, nothing.
TEST_F(DrawWinInput, TheRightButtonPicksTheShownColour) {
    TPaper& P = *win->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), 0, 0x00204060u, true, true));
    win->UpdatePaperView(nullptr, true);
    win->StartMergeThread(&P.LastUpdateRect(), true);
    settle();
    // Opaque layer over the paper: the merge shows the layer's pixel.
    const uint32_t shown = layer().imageTC->getColor(120, 90) & 0x00FFFFFFu;
    ASSERT_EQ(shown, P.VRAM()->getColor(120, 90) & 0x00FFFFFFu);
    struct Case {
        const char* what;
        bool setting;
        QPoint at;
        Qt::KeyboardModifiers mods;
        uint32_t draw, bg;
    } cases[] = {
        {"off", false, viewOf(120.5f, 90.5f), Qt::NoModifier, 0x00E01030u, 0x00FFFFFFu},
        {"margin", true, viewOf(-20, -20), Qt::NoModifier, 0x00E01030u, 0x00FFFFFFu},
        {"drawing colour", true, viewOf(80.5f, 50.5f), Qt::NoModifier, shown, 0x00FFFFFFu},
        // Apart from the last click, so that the two never make a double click.
        {"background", true, viewOf(160.5f, 130.5f), Qt::ShiftModifier, 0x00E01030u, shown},
    };
    for (const Case& c : cases) {
        // The picker reads the picture as merged: each click waits for the
        // merge the last one may have started.
        settle();
        appProfile().UseRBtnPicker = c.setting;
        stroke.m_drawColor = 0x00E01030u;
        stroke.m_bgCol = 0x00FFFFFFu;
        if (c.mods & Qt::ShiftModifier) ui.ui.pressKey(VK_SHIFT_);
        QTest::mouseClick(win, Qt::RightButton, c.mods, c.at);
        ui.ui.releaseKey(VK_SHIFT_);
        clock.advance(1000);
        EXPECT_EQ(stroke.m_drawColor, c.draw) << c.what;
        EXPECT_EQ(stroke.m_bgCol, c.bg) << c.what;
        EXPECT_EQ(win->FDrawWindowState & stRBtn, 0) << c.what;
    }
}

// ---- the view tools ----

TEST_F(DrawWinInput, TheZoomToolZoomsAboutThePointerAndItsKeysInvert) {
    palette.sub = tskZoomOut;
    win->updateEventProcs(false);
    ASSERT_EQ(win->currentSysMode(), SYSMODE_ZOOM);
    constexpr int32_t VK_MENU_ = 0x12, VK_CONTROL_ = 0x11;
    struct Case {
        const char* what;
        Qt::MouseButton button;
        int32_t key; // held, 0 for none
        bool oldScheme;
        bool zoomIn;
    } cases[] = {
        {"left zooms out", Qt::LeftButton, 0, false, false},
        {"right zooms in", Qt::RightButton, 0, false, true},
        {"Alt inverts", Qt::LeftButton, VK_MENU_, false, true},
        {"Ctrl does not", Qt::LeftButton, VK_CONTROL_, false, false},
        {"old: Ctrl inverts", Qt::LeftButton, VK_CONTROL_, true, true},
        {"old: Alt does not", Qt::LeftButton, VK_MENU_, true, false},
    };
    const QPoint p(120, 90);
    for (const Case& c : cases) {
        appProfile().UseOldShortCut = c.oldScheme;
        win->ChangeZoom(36000, false);
        const sFPos under = win->view.ViewPos2PaperPos(sPos{p.x(), p.y()}, 0);
        if (c.key) ui.ui.pressKey(c.key);
        QTest::mouseClick(win, c.button, Qt::NoModifier, p);
        if (c.key) ui.ui.releaseKey(c.key);
        EXPECT_EQ(win->view.FViewScale > 36000, c.zoomIn) << c.what;
        EXPECT_NE(win->view.FViewScale, 36000) << c.what;
        const sFPos now = win->view.ViewPos2PaperPos(sPos{p.x(), p.y()}, 0);
        EXPECT_NEAR(now.x, under.x, 1.0f) << c.what << ": the pointer keeps its document point";
        EXPECT_NEAR(now.y, under.y, 1.0f) << c.what;
    }
}

TEST_F(DrawWinInput, ARightButtonHandDragTurnsTheViewAboutItsCentre) {
    palette.sub = tskGrabberPosition;
    win->updateEventProcs(false);
    const sSize vp = win->view.FViewportSize;
    const QPoint c(vp.x / 2, vp.y / 2);
    const sPos centreDoc = win->view.GetViewCenterPaperPos();
    QTest::mousePress(win, Qt::RightButton, Qt::NoModifier, c + QPoint(100, 0));
    QTest::mouseMove(win, c + QPoint(0, 100));
    EXPECT_TRUE(win->isRotating()) << "the drag draws the quick view";
    // A quarter turn clockwise on the screen is -90 degrees.
    EXPECT_NEAR(win->view.FViewDegree, -90.0f, 1e-3f);
    QTest::mouseMove(win, c + QPoint(-100, 0));
    EXPECT_NEAR(std::fabs(win->view.FViewDegree), 180.0f, 1e-3f);
    QTest::mouseRelease(win, Qt::RightButton, Qt::NoModifier, c + QPoint(-100, 0));
    EXPECT_FALSE(win->isRotating()) << "the release redraws the smooth view";
    const sPos after = win->view.GetViewCenterPaperPos();
    EXPECT_EQ(after.x, centreDoc.x);
    EXPECT_EQ(after.y, centreDoc.y);
    // A left drag of the hand scrolls and does not turn.
    const float deg = win->view.FViewDegree;
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseMove(win, c + QPoint(30, 0));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, c + QPoint(30, 0));
    EXPECT_EQ(win->view.FViewDegree, deg);
}

TEST_F(DrawWinInput, RotationStepsWrapAndFlippingTwiceRestoresTheScroll) {
    appProfile().RotateStepAngle = 15;
    win->dispatchRotate(170.0f);
    win->doRotate(false);
    EXPECT_FLOAT_EQ(win->view.FViewDegree, -175.0f);
    win->doRotate(true);
    EXPECT_FLOAT_EQ(win->view.FViewDegree, 170.0f);
    win->dispatchRotate(0.0f);

    win->ChangeZoom(144000, false);
    win->scrollView(37, -21);
    const sPos centre = win->view.FViewCenter;
    win->dispatchReverse(true);
    win->dispatchReverse(false);
    EXPECT_EQ(win->view.FViewCenter.x, centre.x);
    EXPECT_EQ(win->view.FViewCenter.y, centre.y);
}

TEST_F(DrawWinInput, APenSizeDragFollowsTheDistanceFromThePress) {
    palette.sub = tskChangePenSize;
    win->updateEventProcs(false);
    palette.radius = 20.0f;
    const QPoint p(150, 100);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(win, p + QPoint(-10, 3));
    // At 100 % ten pixels are 1000 steps of the radius range 0.1 .. 500.
    EXPECT_FLOAT_EQ(palette.radius, 20.0f + -1000.0f / (500.0f - 0.1f));
    QTest::mouseMove(win, p + QPoint(25, 0));
    EXPECT_GT(palette.radius, 20.0f);
    QTest::mouseMove(win, p + QPoint(0, 9));
    EXPECT_EQ(palette.radius, 20.0f) << "back over the press point: the starting radius exactly";
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p);
}

TEST_F(DrawWinInput, ADragNearTheEdgeScrollsByItsDistance) {
    appProfile().useAutoScroll = true;
    win->ChangeZoom(288000, false);
    settle();
    struct Case {
        sPos at;
        int32_t dx, dy;
    } cases[] = {
        {{10, 100}, 24, 0},  // 6 pixels short of the box
        {{-40, 100}, 64, 0}, // far outside: the most a tick scrolls
        {{100, 100}, 0, 0},  // inside the box: nothing
    };
    const sPos probe{200, 120};
    for (const Case& c : cases) {
        const sFPos before = win->view.ViewPos2PaperPos(probe, 0);
        EXPECT_EQ(win->doAutoScroll(c.at), c.dx != 0 || c.dy != 0) << c.at.x;
        const sFPos moved = win->view.ViewPos2PaperPos(sPos{probe.x + c.dx, probe.y + c.dy}, 0);
        EXPECT_FLOAT_EQ(moved.x, before.x) << c.at.x;
        EXPECT_FLOAT_EQ(moved.y, before.y) << c.at.x;
    }
    appProfile().useAutoScroll = false;
    EXPECT_FALSE(win->doAutoScroll(sPos{10, 100})) << "off in the settings";
}
