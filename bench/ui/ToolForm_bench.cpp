// The stroke road of DrawWin_input_bench (tablet samples through the window,
// the brush engine, the merge and the redraw) painted with the tool palette's
// brush at paint levels 2, 4 and 5, beside the plain round brush the main
// window kept before the palette existed. Both brushes have radius 6; the
// palette's pencil of each generation is chosen from its menu, as a user
// would. Reported as samples per second; the palette's rows should stay
// within a few percent of the plain brush's.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QTabletEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/uiLibrary.h"
#include "controls/ColorMngr.h"
#include "image/strokePut.h"
#include "paint/paintParam.h"
#include "paint/presetFolders.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/benchApplication.h"
#include "support/benchPen.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {

QApplication& app() {
    return benchApplication();
}

// Hands the window the stroke and the tablet of the current run. It owns neither; strokeRoad sets
// both before the window is created.
struct RoadHost : TDefaultDrawWinHost {
    TStroke* stroke = nullptr;
    TWinTab32* tab = nullptr;
    TStroke* GetStroke() override { return stroke; }
    TWinTab32* tablet() override { return tab; }
};

// The documents paint with the palette's brush, as under the main window.
struct PaletteDocHost : DefaultPaperHost {
    // Not owned, and used without a null check by the overrides below, so it has to be set before
    // this host is installed.
    TToolForm* palette = nullptr;
    ePaintLevel level = PAINT_LEVEL_Qs5;
    TStroke* mainStroke() override { return palette->Stroke(); }
    TStroke* activeStroke(const TPaper&) override { return palette->Stroke(); }
    // Only level 4 asks the older pen renderer; levels 2 and 5 both take the answer from
    // PenRender5.
    bool renderDrawsCoverage(const TPaper&, ePaintLevel l) override {
        return l == PAINT_LEVEL_Qs4 ? palette->PenRender()->isEnbRender1()
                                    : palette->PenRender5()->isEnbRender1();
    }
    CPenRender* activePenRender(const TPaper&) override { return palette->PenRender(); }
    CPenRender5* activePenRender5(const TPaper&) override { return palette->PenRender5(); }
    ePaintLevel mainPaintLevel() override { return level; }
};

// A smooth curve within x 150 to 1050 and y 100 to 700, which fits the 1240 x 840 subwindow.
// Neighbouring samples lie less than 3 pixels apart, except where the index wraps: sample 2000
// jumps back to the start at (600, 400).
QPointF pathPoint(int64_t i) {
    const double t = double(i % 2000) * 0.004;
    return QPointF(600.0 + 450.0 * std::sin(t), 400.0 + 300.0 * std::sin(1.7 * t));
}

constexpr float kRadius = 6.0f;

// Installs its own clock, hosts and palette globally, paints strokes by sending tablet events to a
// real window, then puts the former ones back. The installed objects are locals of this function,
// so an early return added here must restore them too.
void strokeRoad(benchmark::State& state) {
    app();
    acquireUiLibrary();
    // A full copy, written back at the end, so the settings changed here don't reach other
    // benchmarks.
    const CAppProfile savedProfile = appProfile();
    appProfile().showScrollBar = false;
    appProfile().BrushGhost = false;
    appProfile().presetPath.clear();
    const ePaintLevel level = state.range(0) == 2   ? PAINT_LEVEL_Qs2
                              : state.range(0) == 4 ? PAINT_LEVEL_Qs4
                                                    : PAINT_LEVEL_Qs5;
    const bool usePalette = state.range(1) != 0;
    SPutContext base;
    CPutContextScope useBase(base);
    initPixelPutUnit();
    // Time moves only by the clock.advance call in the loop, so the times read from this clock
    // don't depend on how fast the machine runs.
    TManualClock clock(1000);
    IClock* prevClock = setClock(&clock);
    TWinTab32 tablet(true, 0);
    RoadHost host;
    host.tab = &tablet;
    IDrawWinHost* prevHost = setDrawWinHost(&host);

    // The former brush, or the palette with its brush.
    std::unique_ptr<BenchPen> plain;
    std::unique_ptr<TToolForm> palette;
    PaletteDocHost docHost;
    IPaperHost* prevPaperHost = nullptr;
    TMinimalDrawWinPalette minimal;
    IDrawWinPalette* prevPalette = nullptr;
    // Either branch sets the stroke and installs a palette before the window is created. The paper
    // host is replaced only for the palette.
    if (usePalette) {
        palette = std::make_unique<TToolForm>(nullptr, SPresetFolders{});
        palette->SetPlayMode(false);
        palette->ChangeToolMode(level == PAINT_LEVEL_Qs2   ? tdPencil3
                                : level == PAINT_LEVEL_Qs4 ? tdPencil4
                                                           : tdPencil5);
        // Set after the tool is chosen, so that the radius goes to the chosen pencil and matches
        // the plain brush.
        palette->DrpPenMtd()->SetAliasParam(ppRadius, kRadius);
        palette->setForegroundColor(color32ToPickerColor(TColor32{{0x80, 0x40, 0x20, 0xFF}}));
        docHost.palette = palette.get();
        docHost.level = level;
        prevPaperHost = setPaperHost(&docHost);
        host.stroke = palette->Stroke();
        prevPalette = setDrawWinPalette(palette.get());
    } else {
        plain = std::make_unique<BenchPen>(kRadius);
        host.stroke = &plain->stroke;
        prevPalette = setDrawWinPalette(&minimal);
    }
    {
        // The inner scope destroys the area and its windows while the hosts, palette and brush
        // they use are still alive.
        QMdiArea area;
        area.resize(1300, 900);
        area.show();
        auto* win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(1240, 840);
        sub->show();
        TPaper& P = *win->paper;
        P.LayerCreate("bench", P.getActiveFlow(), 2000, 1500);
        P.startPaintModeQS5();
        P.switchPaintLevel(level);
        if (palette) palette->SetWindow(win);
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        win->resetScrollBars();
        tablet.Open(reinterpret_cast<uintptr_t>(win));
        QPointingDevice pen("pen", 4712, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
        // Taken once, so the window must not move during the run; each event's global position is
        // this origin plus its local point.
        const QPointF origin = QPointF(win->mapToGlobal(QPoint(0, 0)));
        // sendEvent delivers at once and returns after the window has handled the event, so that
        // work falls inside the timed loop and the event can live on the stack. A move names no
        // changed button but holds the left one; a release names the left one and holds none.
        auto send = [&](QEvent::Type type, int64_t i, double pressure) {
            const QPointF local = pathPoint(i);
            QTabletEvent e(type, &pen, local, origin + local, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                           type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
            QCoreApplication::sendEvent(win, &e);
        };
        // Counts samples, not loop passes: the first press takes 0, so the loop starts at 1.
        int64_t i = 0;
        send(QEvent::TabletPress, i++, 0.8);
        for (auto _ : state) {
            clock.advance(2);
            // Ends one stroke and begins the next in a single pass: at i = 300 the release takes
            // 300 and the press 301, and the moves go on from 302.
            if (i % 300 == 0) {
                send(QEvent::TabletRelease, i++, 0.0);
                send(QEvent::TabletPress, i++, 0.8);
            } else {
                send(QEvent::TabletMove, i++, 0.8);
            }
        }
        // The loop always leaves the pen down, so the last stroke is finished here, outside the
        // timing.
        send(QEvent::TabletRelease, i++, 0.0);
        // Counts loop passes; a pass that lifts the pen and sets it down again counts once.
        state.counters["samples/s"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        tablet.Close();
        win->setModified(false);
        // The palette lets go of the window before the window is closed.
        if (palette) palette->SetWindow(nullptr);
        area.closeAllSubWindows();
    }
    // The global pointers are put back first, and only then are the palette and brush they led to
    // destroyed. The UI library is released last, after the palette is gone.
    setDrawWinPalette(prevPalette);
    if (usePalette) setPaperHost(prevPaperHost);
    palette.reset();
    plain.reset();
    setDrawWinHost(prevHost);
    setClock(prevClock);
    appProfile() = savedProfile;
    releaseUiLibrary();
}

void BM_StrokeRoadByBrush(benchmark::State& state) {
    strokeRoad(state);
}
// level 2, 4, 5; brush 0 the former plain brush, 1 the palette's.
BENCHMARK(BM_StrokeRoadByBrush)
    ->ArgsProduct({{2, 4, 5}, {0, 1}})
    ->ArgNames({"level", "palette"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
