// Counting the histogram of a whole 4096 x 4096 layer (red, green, blue and
// luminance tables, each pixel weighted by its alpha) beside libvips'
// hist_find over the same four-band pixels. Both on one thread: the
// histogram is counted once when a dialog opens. The counters report
// megapixels per second and anchor time / ours.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "filterdlg/fltHistogram.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "support/anchorPair.h"

namespace {

using benchpx::Pair;

constexpr int32_t kSide = 4096;

void runHistogram(benchmark::State& state) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    auto img = std::make_unique<TMTC>(kSide, kSide);
    std::vector<uint32_t> raw(size_t(kSide) * kSide);
    std::mt19937 rng(11);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t c = rng() | 0xFF000000u;
            img->pixelAt(x, y)->all = c;
            raw[size_t(y) * kSide + x] = c;
        }
    VipsImage* in =
        vips_image_new_from_memory(raw.data(), raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    SHistogramCounts h;
    const auto ours = [&] {
        if (!computeHistogram(img.get(), TPoint{0, 0}, nullptr, sRect{0, 0, kSide, kSide}, fullMaskEffect, h))
            state.SkipWithError("nothing counted");
        benchmark::DoNotOptimize(h.sum);
    };
    const auto anchor = [&] {
        VipsImage* out = nullptr;
        if (!vips_hist_find(in, &out, nullptr)) {
            size_t size = 0;
            g_free(vips_image_write_to_memory(out, &size));
            g_object_unref(out);
        }
    };
    ours();
    anchor();
    Pair t;
    for (auto _ : state) t.run(ours, anchor);
    g_object_unref(in);
    t.report(state, double(kSide) * kSide / 1e6);
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Anchor/Histogram_4096x4096/vs_libvips_hist_find/threads:1", runHistogram)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
