// One frame of a view drag on a 2560 x 1440 viewport: while the view turns or
// zooms under the pointer it is drawn by the nearest-pixel path, composed
// over the checkerboard and copied out to the window's image, on one thread
// and on eight. Goal: well under 16 ms, so a drag keeps pace with the
// screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "image/dibSection.h"
#include "image/pixelThreads.h"
#include "support/viewBench.h"
#include "view/viewResample.h"

namespace {

constexpr int32_t kW = 2560, kH = 1440;

TViewGeom dragView(int32_t scale, float degree) {
    TViewGeom g = makeBenchView(scale, degree);
    g.FViewportSize = {kW, kH};
    g.MoveToCenter();
    return g;
}

// rotate: each frame a degree further; zoom: each frame one zoom step
// further, between 50 % and 400 %.
// range(0): the threads the pool may use.
void dragFrame(benchmark::State& state, bool rotate) {
    CPixelThreadsScope threads(int32_t(state.range(0)));
    const TViewGeom base = dragView(36000, 0.0f);
    TMTC level(base.levelSize(0));
    paintBenchLevel(level);
    TTC view(kW, kH, true);
    std::vector<uint32_t> window(size_t(kW) * kH);
    int32_t frame = 0;
    for (auto _ : state) {
        const int32_t step = frame++ % 8;
        static constexpr int32_t kScales[8] = {18000, 24000, 36000, 48000, 72000, 108000, 144000, 72000};
        const TViewGeom g = rotate ? dragView(36000, float(step) * 7.5f) : dragView(kScales[step], 0.0f);
        // Reduced views read the level they were made for; the benchmark
        // keeps level 0, the worst case for a reduction.
        const SViewResampleJob job{g, level, view, true};
        StretchZoomRot(job, sBox{0, 0, kW, kH}, false, false);
        for (int32_t y = 0; y < kH; ++y)
            std::memcpy(&window[size_t(y) * kW], view.pixelAt(0, y), size_t(kW) * 4);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(dragFrame, rotate_2560x1440, true)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dragFrame, zoom_2560x1440, false)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
