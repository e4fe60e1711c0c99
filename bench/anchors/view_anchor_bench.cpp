// The view's resamplers beside pixman's affine composite on the same level
// pixels: a full 1920 x 1080 redraw with the same fixed-point transform,
// nearest at 100 % and bilinear at 400 % turned by 30 degrees. pixman's
// bilinear weighs by 7-bit fractions and ours by the view's own rules, so
// the pixels differ slightly; the work is the same.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <chrono>
#include <cstdint>

#include "support/viewBench.h"
#include "view/viewResample.h"

namespace {

using Clock = std::chrono::steady_clock;

void viewBeside(benchmark::State& state, int32_t scale, float degree, pixman_filter_t filter) {
    const TViewGeom g = makeBenchView(scale, degree);
    const sSize ls = g.levelSize(g.GetImageIndex());
    TMTC level(ls), ours(1920, 1080), theirs(1920, 1080);
    paintBenchLevel(level);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, ls.x, ls.y,
                                                   reinterpret_cast<uint32_t*>(level.seek(0, 0)), ls.x * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1920, 1080,
                                                   reinterpret_cast<uint32_t*>(theirs.seek(0, 0)), 1920 * 4);
    // Destination pixel to source position: the view's own step, 12 fraction
    // bits widened to pixman's 16.
    const int64_t C = g.FShiftCos, S = g.FShiftSin;
    const int64_t tx = int64_t(g.FViewCenter.x) - 960 * C + 540 * S;
    const int64_t ty = int64_t(g.FViewCenter.y) - 960 * S - 540 * C;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_fixed_t(C * 16);
    t.matrix[0][1] = pixman_fixed_t(-S * 16);
    t.matrix[0][2] = pixman_fixed_t(tx * 16);
    t.matrix[1][0] = pixman_fixed_t(S * 16);
    t.matrix[1][1] = pixman_fixed_t(C * 16);
    t.matrix[1][2] = pixman_fixed_t(ty * 16);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    const SViewResampleJob job{g, level, ours};
    double a = 0, b = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        StretchZoomRot(job, sBox{0, 0, 1920, 1080}, true, true);
        auto t1 = Clock::now();
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1920, 1080);
        auto t2 = Clock::now();
        a += std::chrono::duration<double>(t1 - t0).count();
        b += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_frames/s"] = n / a;
    state.counters["pixman_frames/s"] = n / b;
    state.counters["ours/anchor"] = b / a;
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

BENCHMARK_CAPTURE(viewBeside, 100_nearest, 36000, 0.0f, PIXMAN_FILTER_NEAREST)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewBeside, 400_30deg_bilinear, 144000, 30.0f, PIXMAN_FILTER_BILINEAR)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewBeside, 33_bilinear, 12000, 0.0f, PIXMAN_FILTER_BILINEAR)
    ->Unit(benchmark::kMillisecond);

} // namespace
