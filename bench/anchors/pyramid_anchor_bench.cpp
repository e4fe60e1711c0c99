// A layer's four reduced levels rebuilt after the whole layer changed (an
// opened picture, a whole-layer filter) beside libvips halving the same
// pixels four times in a row with its box average (vips_shrink: the same
// two-by-two average as ours, which weights the colours by alpha), on the
// same number of threads. Both sides write each level into memory they
// touched before: ours the layer's kept levels, libvips a buffer kept for
// each level, from which the next level is halved. The counters give
// megapixels of level 0 a second, anchor time / ours, and the page faults of
// each side an iteration.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anchors/vipsWarmOutput.h"
#include "document/Layer.h"
#include "image/pixelThreads.h"
#include "support/anchorPair.h"

namespace {

using benchpx::Pair;

constexpr int32_t kSide = 4096;

struct SSource {
    std::unique_ptr<CLayerData> layer;
    std::vector<uint32_t> raw; // the same pixels, rows top-down, for libvips
};

// A painting: smooth colour with noise, opaque but for clear squares and a
// band of half-transparent pixels, as layers hold.
const SSource& source() {
    static const SSource s = [] {
        SSource out;
        out.layer = std::make_unique<CLayerData>(0, false);
        if (!out.layer->createLayer(kSide, kSide, LM_STD, ltRaster)) return out;
        out.raw.resize(size_t(kSide) * kSide);
        std::mt19937 rng(41);
        CBlockVMTC& img = *out.layer->imageTC;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t c =
                    (uint32_t(x / 7) * 0x010203u + uint32_t(y / 5) * 0x030201u + (rng() & 0x0F0F0Fu)) &
                    0x00FFFFFFu;
                const uint32_t band = uint32_t((x + y) / 97 % 5);
                const uint32_t a = ((x / 96 + y / 96) & 3) == 0 ? 0u : band == 0 ? (rng() & 255u) : 255u;
                out.raw[size_t(y) * kSide + size_t(x)] = c | a << 24;
                img.setPixel(x, y, c | a << 24);
            }
        return out;
    }();
    return s;
}

void runPyramid(benchmark::State& state, int threads) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const SSource& src = source();
    if (!src.layer || !src.layer->imageTC) {
        state.SkipWithError("no layer");
        return;
    }
    vips_cache_set_max(0);
    CPixelThreadsScope ourThreads(threads);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(src.raw.data(), src.raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    const auto ours = [&] { src.layer->updateMipmapCaches(); };
    // Each level's output is kept; the next level reads it where it lies.
    std::vector<benchpx::CVipsWarmOutput> levels(LAYER_MIPMAP_COUNT - 1);
    // check: also that each level's kept bytes are those libvips writes to
    // fresh memory (untimed, once).
    const auto pyramid = [&](bool check) {
        VipsImage* level = in;
        g_object_ref(level);
        bool ok = true;
        for (size_t l = 0; l < levels.size() && ok; ++l) {
            VipsImage* out = nullptr;
            if (vips_shrink(level, &out, 2.0, 2.0, nullptr)) out = nullptr;
            g_object_unref(level);
            level = nullptr;
            ok = out && (check ? benchpx::sameAsWriteToMemory(out, levels[l]) : levels[l].write(out));
            if (ok)
                level = vips_image_new_from_memory(levels[l].data(), VIPS_IMAGE_SIZEOF_IMAGE(out), out->Xsize,
                                                   out->Ysize, 4, VIPS_FORMAT_UCHAR);
            if (out) g_object_unref(out);
            ok = ok && level;
        }
        if (level) g_object_unref(level);
        return ok;
    };
    bool anchorOk = true;
    const auto anchor = [&] { anchorOk = pyramid(false) && anchorOk; };
    ours();
    anchorOk = pyramid(true);
    Pair t;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state)
        t.run([&] { benchpx::countFaults(oursFaults, ours); },
              [&] { benchpx::countFaults(anchorFaults, anchor); });
    g_object_unref(in);
    vips_concurrency_set(1);
    if (!anchorOk) {
        state.SkipWithError("libvips did not write every level");
        return;
    }
    t.report(state, double(kSide) * kSide / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    for (int threads : {1, 8}) {
        const std::string name =
            "Anchor/Pyramid4Levels_4096x4096/vs_libvips_shrink/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(name.c_str(), [threads](benchmark::State& s) { runPyramid(s, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
