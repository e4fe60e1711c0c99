// Tablet samples through the whole road of a freehand stroke: the document
// window's tablet event, the tablet wrapper, thinning, the level-5 brush
// engine into the flow image, and the merge and redraw of the changed box.
// Reported as samples per second at dab radius 20 and 100; a user's tablet
// sends a few hundred a second, so this has to stay well above 500.
//
// BM_TabletSamplesPacedThroughTheWindow sends them as a 240 Hz tablet does,
// one every 4.2 ms, onto a stack of ten painted layers, with the window's
// merge thread running and the window's messages handled between samples:
// p50_ms / p99_ms time a sample's handler (its step, the merge of the level
// in view over its box and the view image), busy_p99_ms until the window
// has also painted and made the looks of the next steps, each from the
// sample's slot on the 4.2 ms grid (or from when the system woke the idle
// thread for it); queued_p99_ms is the part of that the sample waited for
// the window's messages before it. The same in the thread's processor time:
// cpu_p99_ms for the handler, queued_cpu_p99_ms for the messages that held
// a sample up (the rest of a long wait is the machine's load). merge_cycles
// counts the merge thread's cycles during the stroke.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QTabletEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <time.h>
#include <vector>

#include "document/Layer.h"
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

// A document window in an MDI area with a pen installed, the clock and the
// window's host and palette replaced for as long as it lives; send() gives
// the window sample i of the path as a tablet event.
struct TabletWindow {
    SPutContext base;
    CPutContextScope useBase{base};
    TManualClock clock{1000};
    IClock* prevClock;
    BenchPen pen;
    TWinTab32 tablet{true, 0};
    InputHost host;
    IDrawWinHost* prevHost;
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette;
    // Goes before the host and palette are put back, as the window may ask
    // them on its way out.
    std::optional<QMdiArea> area;
    TDrawWindow* win = nullptr;
    QPointingDevice device{"pen",
                           4711,
                           QInputDevice::DeviceType::Stylus,
                           QPointingDevice::PointerType::Pen,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                           1,
                           2};
    QPointF origin;

    explicit TabletWindow(float radius) : prevClock(setClock(&clock)), pen(radius) {
        host.stroke = &pen.stroke;
        host.tab = &tablet;
        prevHost = setDrawWinHost(&host);
        prevPalette = setDrawWinPalette(&palette);
        area.emplace();
        area->resize(1300, 900);
        area->show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(*area, win);
        sub->resize(1240, 840);
        sub->show();
        TPaper& P = *win->paper;
        P.LayerCreate("bench", P.getActiveFlow(), 2000, 1500);
    }
    ~TabletWindow() {
        tablet.Close();
        win->setModified(false); // closing asks nothing
        area->closeAllSubWindows();
        area.reset();
        setDrawWinPalette(prevPalette);
        setDrawWinHost(prevHost);
        setClock(prevClock);
    }

    // Paint mode on, the view at 360 % in the middle, the tablet open.
    void startPainting() {
        win->paper->startPaintModeQS5();
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        win->resetScrollBars();
    }
    void openTablet() {
        tablet.Open(reinterpret_cast<uintptr_t>(win));
        origin = QPointF(win->mapToGlobal(QPoint(0, 0)));
    }

    void send(QEvent::Type type, int64_t i, double pressure) {
        const QPointF local = pathPoint(i);
        QTabletEvent e(type, &device, local, origin + local, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
        QCoreApplication::sendEvent(win, &e);
    }
};

void tabletSamples(benchmark::State& state) {
    app();
    appProfile().showScrollBar = false;
    appProfile().BrushGhost = false;
    initPixelPutUnit();
    TabletWindow w(float(state.range(0)));
    w.startPainting();
    w.openTablet();
    int64_t i = 0;
    w.send(QEvent::TabletPress, i++, 0.8);
    for (auto _ : state) {
        w.clock.advance(2);
        // A new stroke every 300 samples, as a hand would lift the pen.
        if (i % 300 == 0) {
            w.send(QEvent::TabletRelease, i++, 0.0);
            w.send(QEvent::TabletPress, i++, 0.8);
        } else {
            w.send(QEvent::TabletMove, i++, 0.8);
        }
    }
    w.send(QEvent::TabletRelease, i++, 0.0);
    state.counters["samples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TabletSamplesThroughTheWindow(benchmark::State& state) {
    tabletSamples(state);
}
BENCHMARK(BM_TabletSamplesThroughTheWindow)
    ->Arg(20)
    ->Arg(100)
    ->ArgName("radius")
    ->Unit(benchmark::kMicrosecond);

// The calling thread's processor time in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[k];
}

void BM_TabletSamplesPacedThroughTheWindow(benchmark::State& state) {
    app();
    appProfile().showScrollBar = false;
    appProfile().BrushGhost = false;
    initPixelPutUnit();
    TabletWindow w(float(state.range(0)));
    TPaper& P = *w.win->paper;
    // Nine more layers of mixed modes over most of the paper, the
    // painted one in the middle.
    const TLayerMode modes[] = {LM_MUL,       LM_SCR, LM_OVLY, LM_STD,  LM_ADD,
                                LM_SOFTLIGHT, LM_DIF, LM_STD,  LM_COLOR};
    std::mt19937 rng(5);
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t idx = P.CreateLayer(i + 1, modes[i], i % 3 == 0 ? 200 : 255, true);
        CBlockVMTC& img = *P.getLayerData(idx)->imageTC;
        for (int32_t row = 0; row < img.repSize.y; ++row)
            for (int32_t col = 0; col < img.repSize.x; ++col)
                if (SBlockPack* b = img.seekBlockBP(col, row, true); b && b->commit) {
                    auto* px = reinterpret_cast<uint32_t*>(b->vAddr);
                    for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = rng();
                }
        P.getLayerData(idx)->updateMipmapCaches(sRect{0, 0, 2000, 1500});
    }
    P.EventLayerActive(P.getActiveFlow(), 4);
    P.makeMergedImage();
    w.startPainting();
    w.win->mergeThread()->waitUntilSettled(60000);
    QCoreApplication::processEvents();
    w.openTablet();
    using steady = std::chrono::steady_clock;
    constexpr auto kPeriod = std::chrono::microseconds(4200);
    auto ms = [](steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> handler, busy, queued, handlerCpu, queuedCpu;
    int64_t i = 0;
    w.send(QEvent::TabletPress, i++, 0.8);
    const uint32_t cycles = w.win->mergeThread()->cycles();
    steady::time_point next = steady::now() + kPeriod;
    for (auto _ : state) {
        // The window's messages until the sample comes.
        bool slept = false;
        double lastCpu = 0.0;
        while (steady::now() < next) {
            const double c0 = threadCpuMs();
            QCoreApplication::processEvents();
            lastCpu = threadCpuMs() - c0;
            slept = steady::now() < next;
            if (slept) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        const steady::time_point came = slept ? std::max(next, steady::now()) : next;
        next += kPeriod;
        w.clock.advance(4);
        queued.push_back(ms(steady::now() - came));
        queuedCpu.push_back(slept ? 0.0 : lastCpu);
        const double c1 = threadCpuMs();
        w.send(QEvent::TabletMove, i++, 0.8);
        handlerCpu.push_back(threadCpuMs() - c1);
        handler.push_back(ms(steady::now() - came));
        QCoreApplication::processEvents();
        busy.push_back(ms(steady::now() - came));
    }
    state.counters["merge_cycles"] = double(w.win->mergeThread()->cycles() - cycles);
    w.send(QEvent::TabletRelease, i++, 0.0);
    state.counters["p50_ms"] = percentile(handler, 0.50);
    state.counters["p99_ms"] = percentile(handler, 0.99);
    state.counters["busy_p99_ms"] = percentile(busy, 0.99);
    state.counters["queued_p99_ms"] = percentile(queued, 0.99);
    state.counters["cpu_p99_ms"] = percentile(handlerCpu, 0.99);
    state.counters["queued_cpu_p99_ms"] = percentile(queuedCpu, 0.99);
}
BENCHMARK(BM_TabletSamplesPacedThroughTheWindow)
    ->ArgName("radius")
    ->Arg(5)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(600)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
