// The newest engine's soft dabs beside libmypaint's on the same 1024 x 1024
// pixels, one thread: covered megapixels (pi r^2, times the aspect for an
// elliptic nib) per second of each, and ours / libmypaint.
//
// Both draw 64 dabs of one colour at half opacity whose centres wander
// around the middle; libmypaint renders what was queued at end_atomic.
//
// BM_Pen5DabThreadsVsLibmypaint gives both sides the same number of threads
// (our pixel threads, libmypaint's OpenMP threads) and times a round by the
// wall clock: a dab must draw no slower on eight threads than on one.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <chrono>
#include <cmath>

extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
}

#include "../paint/pen5BenchSupport.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"
#include "threadClock.h"

namespace {

using pen5bench::kDabs;
using pen5bench::kImage;

double seconds(ThreadCpuClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// range(0) radius, range(1) elliptic (30 % at 37 degrees), range(2) our
// four-channel dab (else the flow-alpha one).
void BM_Pen5DabVsLibmypaint(benchmark::State& state) {
    const float radius = float(state.range(0));
    const bool elliptic = state.range(1) != 0;
    const bool four = state.range(2) != 0;
    omp_set_num_threads(1);
    pen5bench::DabRig rig(radius, elliptic, four);
    MyPaintFixedTiledSurface* mp = mypaint_fixed_tiled_surface_new(kImage, kImage);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(mp);
    const float aspect = elliptic ? 1.0f / 0.3f : 1.0f;
    const float angle = elliptic ? 37.0f : 0.0f;

    double ours = 0, anchor = 0;
    bool oursFirst = true;
    auto runOurs = [&] {
        const auto t0 = ThreadCpuClock::now();
        rig.round();
        ours += seconds(ThreadCpuClock::now() - t0);
    };
    auto runAnchor = [&] {
        const auto t0 = ThreadCpuClock::now();
        mypaint_surface_begin_atomic(surface);
        for (int i = 0; i < kDabs; ++i) {
            float x, y;
            pen5bench::dabAt(i, x, y);
            mypaint_surface_draw_dab(surface, x, y, radius, 0.6f, 0.4f, 0.2f, 0.5f, 0.5f, 1.0f, aspect, angle,
                                     0.0f, 0.0f);
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
        anchor += seconds(ThreadCpuClock::now() - t0);
    };
    for (auto _ : state) {
        // In turns first, so that neither always finds the caches as the
        // other left them.
        if (oursFirst) runOurs();
        runAnchor();
        if (!oursFirst) runOurs();
        oursFirst = !oursFirst;
        benchmark::ClobberMemory();
    }
    mypaint_surface_unref(surface);
    const double covered = double(state.iterations()) * rig.coveredMP();
    state.counters["ours_MP/s"] = covered / ours;
    state.counters["anchor_MP/s"] = covered / anchor;
    state.counters["ratio"] = anchor / ours;
}
BENCHMARK(BM_Pen5DabVsLibmypaint)
    ->ArgNames({"r", "elliptic", "4ch"})
    ->ArgsProduct({{5, 20, 50, 200}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0) radius, range(1) threads on both sides; round dabs into the
// flow-alpha channel, as a stroke draws them.
void BM_Pen5DabThreadsVsLibmypaint(benchmark::State& state) {
    const float radius = float(state.range(0));
    const int32_t threads = int32_t(state.range(1));
    omp_set_num_threads(threads);
    const CPixelThreadsScope use(threads);
    pen5bench::DabRig rig(radius, false, false);
    MyPaintFixedTiledSurface* mp = mypaint_fixed_tiled_surface_new(kImage, kImage);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(mp);
    using wall = std::chrono::steady_clock;
    double ours = 0, anchor = 0;
    bool oursFirst = true;
    auto runOurs = [&] {
        const auto t0 = wall::now();
        rig.round();
        ours += std::chrono::duration<double>(wall::now() - t0).count();
    };
    auto runAnchor = [&] {
        const auto t0 = wall::now();
        mypaint_surface_begin_atomic(surface);
        for (int i = 0; i < kDabs; ++i) {
            float x, y;
            pen5bench::dabAt(i, x, y);
            mypaint_surface_draw_dab(surface, x, y, radius, 0.6f, 0.4f, 0.2f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f,
                                     0.0f, 0.0f);
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
        anchor += std::chrono::duration<double>(wall::now() - t0).count();
    };
    for (auto _ : state) {
        if (oursFirst) runOurs();
        runAnchor();
        if (!oursFirst) runOurs();
        oursFirst = !oursFirst;
        benchmark::ClobberMemory();
    }
    mypaint_surface_unref(surface);
    omp_set_num_threads(1);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours * 1e3 / n;
    state.counters["anchor_ms"] = anchor * 1e3 / n;
    state.counters["ratio"] = anchor / ours;
}
BENCHMARK(BM_Pen5DabThreadsVsLibmypaint)
    ->ArgNames({"r", "threads"})
    ->ArgsProduct({{20, 50, 200}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
