// One preview update of a filter dialog on a 4096 x 4096 layer, as a slider
// move causes it: the dialog's pane (the routine over the 206 x 206 part it
// shows, the part restored, the view scaled and composed) and the canvas
// (the whole layer restored from the backup and filtered again), in ms per
// update on eight pixel threads. Goals: posterize under 100 ms and the
// Gaussian blur (sigma 3) under 250 ms on the canvas.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include <time.h>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filterdlg/PrevCtrl.h"
#include "filters/FilterUtil4.h"
#include "filters/blurFilters.h"
#include "filters/fltColorFilters.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"

namespace {

constexpr int32_t kSide = 4096;

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

struct BenchWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}
};

struct SBenchFilter {
    fptrFilter4 routine;
    sFltObj2 record;
};

SBenchFilter benchFilter(int64_t which) {
    SBenchFilter f{};
    switch (which) {
    case 0:
        f.routine = fltPosterize4;
        f.record.data0.all = 4;
        break;
    case 1: {
        f.routine = fltGaussianBlur4;
        const float sigma = 3;
        std::memcpy(&f.record.data0, &sigma, 4);
        break;
    }
    default:
        f.routine = fltMedian4;
        f.record.data0.b0 = 8;
        break;
    }
    return f;
}

const char* benchName(int64_t which) {
    return which == 0 ? "posterize 4" : which == 1 ? "Gaussian sigma 3" : "median radius 8";
}

// A document of one opaque layer of noise.
std::unique_ptr<TPaper> noiseDocument() {
    auto P = std::make_unique<TPaper>(nullptr, 89);
    if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) return nullptr;
    CBlockVMTC& img = *P->getLayerData(0)->imageTC;
    std::mt19937 rng(89);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& pk = img.getBlockBase()[i];
        if (!img.commitBlock(&pk)) return nullptr;
        auto* px = reinterpret_cast<uint32_t*>(pk.vAddr);
        for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = rng() | 0xFF000000u;
    }
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    return P;
}

// range(0): 0 posterize, 1 Gaussian, 2 median; range(1): 0 pane, 1 canvas.
void BM_FilterDialogPreviewUpdate(benchmark::State& state) {
    ensureApp();
    CPixelThreadsScope threads(8);
    auto P = noiseDocument();
    if (!P) {
        state.SkipWithError("no document");
        return;
    }
    BenchWindow win;
    win.P = P.get();
    const SBenchFilter f = benchFilter(state.range(0));
    CFlt4Core core(&win, P->getActiveFlow(), 0, f.routine, false);
    if (!core.CheckParams()) {
        state.SkipWithError("driver not bound");
        return;
    }
    TPreviewFilter pane;
    if (!pane.Attach(&core, &f.record, kFltObj2Size)) {
        state.SkipWithError("pane not bound");
        return;
    }
    const bool canvas = state.range(1) != 0;
    // The first pane view of a dialog also copies the unfiltered layer for
    // the pane to work on; it is timed apart from the views that follow.
    if (!canvas) {
        const auto t0 = std::chrono::steady_clock::now();
        pane.DrawViewTC();
        state.counters["firstPane_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    for (auto _ : state) {
        if (canvas)
            benchmark::DoNotOptimize(core.Updates(&f.record, kFltObj2Size));
        else
            pane.DrawViewTC();
    }
    state.SetLabel(std::string(benchName(state.range(0))) + (canvas ? ", canvas" : ", pane"));
}

BENCHMARK(BM_FilterDialogPreviewUpdate)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The first view of the Gaussian blur's pane (sigma 3) and the view after
// it, on a layer of noise and on a mostly empty layer (one painted
// 512 x 512 patch under the pane), in ms of wall time and of processor time
// of the whole process (the pixel threads included). range(0): 1 noise,
// 0 mostly empty.
void BM_GaussianFirstPaneView(benchmark::State& state) {
    ensureApp();
    CPixelThreadsScope threads(8);
    const bool noise = state.range(0) != 0;
    auto P = noise ? noiseDocument() : std::make_unique<TPaper>(nullptr, 89);
    if (!P || (!noise && !P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide))) {
        state.SkipWithError("no document");
        return;
    }
    if (!noise) {
        CLayerData& layer = *P->getLayerData(0);
        std::mt19937 rng(5);
        for (int32_t y = 1800; y < 2312; ++y)
            for (int32_t x = 1800; x < 2312; ++x) layer.imageTC->setPixel(x, y, rng() | 0xFF000000u);
        P->RefreshFlow(*P->getActiveFlow(), 0, false);
    }
    BenchWindow win;
    win.P = P.get();
    const SBenchFilter f = benchFilter(1);
    using Wall = std::chrono::steady_clock;
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    double firstWall = 0, firstCpu = 0, nextWall = 0, nextCpu = 0;
    for (auto _ : state) {
        // A fresh dialog each time: the driver and its pane, as opening it.
        CFlt4Core core(&win, P->getActiveFlow(), 0, f.routine, false);
        TPreviewFilter pane;
        if (!core.CheckParams() || !pane.Attach(&core, &f.record, kFltObj2Size)) {
            state.SkipWithError("pane not bound");
            return;
        }
        auto w0 = Wall::now();
        double c0 = cpuMs();
        pane.DrawViewTC();
        auto w1 = Wall::now();
        double c1 = cpuMs();
        pane.DrawViewTC();
        auto w2 = Wall::now();
        double c2 = cpuMs();
        firstWall += std::chrono::duration<double, std::milli>(w1 - w0).count();
        nextWall += std::chrono::duration<double, std::milli>(w2 - w1).count();
        firstCpu += c1 - c0;
        nextCpu += c2 - c1;
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = firstWall / n;
    state.counters["first_cpu_ms"] = firstCpu / n;
    state.counters["next_ms"] = nextWall / n;
    state.counters["next_cpu_ms"] = nextCpu / n;
    state.SetLabel(noise ? "noise layer" : "mostly empty layer");
}
BENCHMARK(BM_GaussianFirstPaneView)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Where a canvas update of the Gaussian blur (sigma 3) spends its time, in
// ms a pass as counters: the routine alone, the put back of the last
// preview with the refresh of its mipmaps and list preview, a rebuild of
// every mipmap level and the list preview. range(0): 1 a layer of noise,
// 0 a mostly empty layer (one painted 512 x 512 patch), with no selection.
void BM_GaussianCanvasParts(benchmark::State& state) {
    ensureApp();
    CPixelThreadsScope threads(8);
    auto P = state.range(0) ? noiseDocument() : std::make_unique<TPaper>(nullptr, 89);
    if (!P || (!state.range(0) && !P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide))) {
        state.SkipWithError("no document");
        return;
    }
    CLayerData& layer = *P->getLayerData(0);
    if (!state.range(0)) {
        std::mt19937 rng(5);
        for (int32_t y = 1800; y < 2312; ++y)
            for (int32_t x = 1500; x < 2012; ++x) layer.imageTC->setPixel(x, y, rng() | 0xFF000000u);
        layer.updateMipmapCaches();
        P->RefreshFlow(*P->getActiveFlow(), 0, false);
    }
    BenchWindow win;
    win.P = P.get();
    const SBenchFilter f = benchFilter(1);
    CFlt4Core core(&win, P->getActiveFlow(), 0, f.routine, false);
    if (!core.CheckParams()) {
        state.SkipWithError("driver not bound");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double update = 0, routine = 0, putBack = 0, mipmaps = 0, list = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        core.Updates(&f.record, kFltObj2Size);
        auto t1 = Clock::now();
        update += ms(t1 - t0);
        core.Recovery();
        auto t2 = Clock::now();
        putBack += ms(t2 - t1);
        core.Filter(&f.record, kFltObj2Size);
        auto t3 = Clock::now();
        routine += ms(t3 - t2);
        layer.updateMipmapCaches();
        auto t4 = Clock::now();
        mipmaps += ms(t4 - t3);
        layer.updatePreview();
        list += ms(Clock::now() - t4);
        // The routine ran outside the driver: the next pass must start from
        // the unfiltered layer as well.
        layer.imageTC->simpleCopy(*core.FBkupTC);
        layer.updateMipmapCaches();
    }
    const double n = double(state.iterations());
    state.counters["update_ms"] = update / n;
    state.counters["routine_ms"] = routine / n;
    state.counters["putBack_ms"] = putBack / n;
    state.counters["allMipmaps_ms"] = mipmaps / n;
    state.counters["listPreview_ms"] = list / n;
    state.SetLabel(state.range(0) ? "noise layer" : "mostly empty layer");
}
BENCHMARK(BM_GaussianCanvasParts)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
