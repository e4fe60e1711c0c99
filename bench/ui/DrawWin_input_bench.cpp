// Tablet samples through the whole road of a freehand stroke: the document
// window's tablet event, the tablet wrapper, thinning, the level-5 brush
// engine into the flow image, and the merge and redraw of the changed box.
// Reported as samples per second at dab radius 20 and 100; a user's tablet
// sends a few hundred a second, so this has to stay well above 500.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QTabletEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "image/strokePut.h"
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

struct InputHost : TDefaultDrawWinHost {
    TStroke* stroke = nullptr;
    TWinTab32* tab = nullptr;
    TStroke* GetStroke() override { return stroke; }
    TWinTab32* tablet() override { return tab; }
};

// A loop across the view, 3 view pixels a sample.
QPointF pathPoint(int64_t i) {
    const double t = double(i % 2000) * 0.004;
    return QPointF(600.0 + 450.0 * std::sin(t), 400.0 + 300.0 * std::sin(1.7 * t));
}

void tabletSamples(benchmark::State& state) {
    app();
    appProfile().showScrollBar = false;
    appProfile().BrushGhost = false;
    SPutContext base;
    CPutContextScope useBase(base);
    initPixelPutUnit();
    TManualClock clock(1000);
    IClock* prevClock = setClock(&clock);
    BenchPen pen(float(state.range(0)));
    TWinTab32 tablet(true, 0);
    InputHost host;
    host.stroke = &pen.stroke;
    host.tab = &tablet;
    IDrawWinHost* prevHost = setDrawWinHost(&host);
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette = setDrawWinPalette(&palette);
    {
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
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        win->resetScrollBars();
        tablet.Open(reinterpret_cast<uintptr_t>(win));
        QPointingDevice pen("pen", 4711, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
        const QPointF origin = QPointF(win->mapToGlobal(QPoint(0, 0)));
        auto send = [&](QEvent::Type type, int64_t i, double pressure) {
            const QPointF local = pathPoint(i);
            QTabletEvent e(type, &pen, local, origin + local, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                           type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
            QCoreApplication::sendEvent(win, &e);
        };
        int64_t i = 0;
        send(QEvent::TabletPress, i++, 0.8);
        for (auto _ : state) {
            clock.advance(2);
            // A new stroke every 300 samples, as a hand would lift the pen.
            if (i % 300 == 0) {
                send(QEvent::TabletRelease, i++, 0.0);
                send(QEvent::TabletPress, i++, 0.8);
            } else {
                send(QEvent::TabletMove, i++, 0.8);
            }
        }
        send(QEvent::TabletRelease, i++, 0.0);
        state.counters["samples/s"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        tablet.Close();
        win->setModified(false); // closing asks nothing
        area.closeAllSubWindows();
    }
    setDrawWinPalette(prevPalette);
    setDrawWinHost(prevHost);
    setClock(prevClock);
}

void BM_TabletSamplesThroughTheWindow(benchmark::State& state) {
    tabletSamples(state);
}
BENCHMARK(BM_TabletSamplesThroughTheWindow)
    ->Arg(20)
    ->Arg(100)
    ->ArgName("radius")
    ->Unit(benchmark::kMicrosecond);

} // namespace
