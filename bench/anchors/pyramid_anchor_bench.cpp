// A layer's four reduced levels rebuilt after the whole layer changed (an
// opened picture, a whole-layer filter) beside libvips halving the same
// pixels four times in a row, each level written to memory, on the same
// number of threads. Megapixels of level 0 a second and anchor time / ours.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
    CPixelThreadsScope ourThreads(threads);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(src.raw.data(), src.raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    const auto ours = [&] { src.layer->updateMipmapCaches(); };
    const auto anchor = [&] {
        VipsImage* level = in;
        g_object_ref(level);
        std::vector<void*> kept;
        for (int l = 0; l < LAYER_MIPMAP_COUNT - 1 && level; ++l) {
            VipsImage* out = nullptr;
            if (vips_shrink(level, &out, 2.0, 2.0, nullptr)) out = nullptr;
            g_object_unref(level);
            level = nullptr;
            if (!out) break;
            size_t size = 0;
            void* mem = vips_image_write_to_memory(out, &size);
            // The next level is halved from this one's pixels in memory.
            if (mem) {
                kept.push_back(mem);
                level = vips_image_new_from_memory(mem, size, out->Xsize, out->Ysize, 4, VIPS_FORMAT_UCHAR);
            }
            g_object_unref(out);
        }
        if (level) g_object_unref(level);
        for (void* m : kept) g_free(m);
    };
    ours();
    anchor();
    Pair t;
    for (auto _ : state) t.run(ours, anchor);
    g_object_unref(in);
    vips_concurrency_set(1);
    t.report(state, double(kSide) * kSide / 1e6);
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
