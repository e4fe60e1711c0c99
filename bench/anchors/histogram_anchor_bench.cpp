// Counting the histogram of a whole 4096 x 4096 layer (red, green, blue and
// luminance tables, each pixel weighted by its alpha) beside libvips'
// hist_find over the same four-band pixels (one table a band, unweighted:
// alike work, not the same). Both on one thread: the histogram is counted
// once when a dialog opens. The pixels are made once; each side's tables
// (a few kilobytes) go into memory kept from one iteration to the next. The
// counters report megapixels per second, anchor time / ours, and the page
// faults of each side an iteration.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "anchors/vipsWarmOutput.h"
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
    const auto build = [&] {
        VipsImage* out = nullptr;
        return vips_hist_find(in, &out, nullptr) ? nullptr : out;
    };
    benchpx::CVipsWarmOutput warm;
    bool anchorOk = false;
    if (VipsImage* out = build()) {
        anchorOk = benchpx::sameAsWriteToMemory(out, warm);
        g_object_unref(out);
    }
    const auto anchor = [&] {
        VipsImage* out = build();
        anchorOk = anchorOk && out && warm.write(out);
        if (out) g_object_unref(out);
    };
    ours();
    Pair t;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state)
        t.run([&] { benchpx::countFaults(oursFaults, ours); },
              [&] { benchpx::countFaults(anchorFaults, anchor); });
    g_object_unref(in);
    if (!anchorOk) {
        state.SkipWithError("libvips did not write the whole output");
        return;
    }
    t.report(state, double(kSide) * kSide / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Anchor/Histogram_4096x4096/vs_libvips_hist_find/threads:1", runHistogram)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
