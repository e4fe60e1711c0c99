// The level-4 standard dab beside libmypaint's round dab of the same radius
// on the same 1024 x 1024 image, one thread each; covered megapixels (pi r^2
// a dab) per second and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <omp.h>

#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "threadClock.h"

namespace {

using Clock = ThreadCpuClock;

// Returns the seconds that one call of fn takes on Clock, which counts the calling thread's
// processor time, so work handed to other threads would go uncounted.
template <class F> double timed(F&& fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Pen4DabVsLibmypaint(benchmark::State& state) {
    constexpr int kDabs = 64;
    constexpr int kImage = 1024;
    const float radius = float(state.range(0));
    SPutContext ctx;
    CPutContextScope use(ctx);
    TStroke stroke(0);
    CPenRender render(&stroke, false);
    SPenParam p{};
    initPenParam(p, radius);
    render.changePenParam(p);
    render.changeGradeParam({GMAP_LINEAR, 0, 0});
    TMTC img(kImage, kImage);
    img.PixelFill(0xFF808080u);
    MyPaintFixedTiledSurface* mp = mypaint_fixed_tiled_surface_new(kImage, kImage);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(mp);
    // Keeps libmypaint's tile work on the calling thread, where timed() can see it.
    omp_set_num_threads(1);
    // Both sides share these centres. The periods 17 and 13 first coincide at 221, so all 64
    // differ; x stays within 482 to 541.2 and y within 492 to 526.8, which keeps even a radius of
    // 100 inside the image.
    auto at = [](int i, float& x, float& y) {
        x = 512.0f + float(i % 17) * 3.7f - 30.0f;
        y = 512.0f + float(i % 13) * 2.9f - 20.0f;
    };
    double ours = 0, anchor = 0;
    for (auto _ : state) {
        ours += timed([&] {
            for (int i = 0; i < kDabs; ++i) {
                float x, y;
                at(i, x, y);
                render.render(img, SStrokeData{x, y, 0.5f}, 0xFF336699u, radius);
            }
        });
        // The atomic pair belongs inside the timing, because libmypaint renders the queued dabs at
        // its end.
        anchor += timed([&] {
            mypaint_surface_begin_atomic(surface);
            for (int i = 0; i < kDabs; ++i) {
                float x, y;
                at(i, x, y);
                mypaint_surface_draw_dab(surface, x, y, radius, 0.6f, 0.4f, 0.2f, 0.5f, 0.5f, 1.0f, 1.0f,
                                         0.0f, 0.0f, 0.0f);
            }
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        });
        benchmark::ClobberMemory();
    }
    mypaint_surface_unref(surface);
    // Overlaps count in full: at radius 20 an iteration covers 64 * pi * 400, about 0.08
    // megapixels.
    const double n = double(state.iterations()) * kDabs * double(M_PI) * radius * radius / 1e6;
    state.counters["ours"] = n / ours;
    state.counters["anchor"] = n / anchor;
    // The covered area cancels out, leaving time over time; above 1 ours is faster.
    state.counters["ratio"] = anchor / ours;
}
BENCHMARK(BM_Pen4DabVsLibmypaint)->Arg(20)->Arg(100)->UseRealTime();

} // namespace
