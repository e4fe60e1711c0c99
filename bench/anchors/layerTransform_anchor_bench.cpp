// A 4000 x 3000 layer turned by any angle and scaled, as the layer commands
// build their replacement layers, beside libvips' affine transform of the
// same pixels (bicubic, on as many threads as ours; its one-thread figure
// on this machine is the one to beat). Every iteration makes the whole new layer on our side and writes the
// whole transformed image to memory on the anchor's; the counters report
// megapixels of the result per second and anchor time / ours.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/layerGeometry.h"
#include "image/pixelThreads.h"
#include "support/anchorPair.h"

namespace {

using benchpx::Pair;

constexpr int32_t kW = 4000, kH = 3000;

struct SSource {
    std::unique_ptr<CLayerData> layer;
    std::vector<uint32_t> raw; // the same pixels, rows top-down, for libvips
};

const SSource& source() {
    static const SSource s = [] {
        SSource out;
        out.layer = std::make_unique<CLayerData>(0, false);
        out.layer->createLayer(kW, kH, LM_STD, ltRaster);
        out.layer->viewSize = {kW, kH};
        out.raw.resize(size_t(kW) * kH);
        std::mt19937 rng(11);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // Soft shapes rather than noise: what layers hold.
                const uint32_t c =
                    (uint32_t(x / 7) * 0x010203u + uint32_t(y / 5) * 0x030201u + (rng() & 0x0F0F0Fu)) &
                    0x00FFFFFFu;
                const uint32_t a = ((x / 64 + y / 64) & 3) == 0 ? 0u : 255u;
                out.raw[size_t(y) * kW + x] = c | a << 24;
                out.layer->imageTC->setPixel(x, y, c | a << 24);
            }
        return out;
    }();
    return s;
}

void runAffine(benchmark::State& state, bool rotate, int threads) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const SSource& src = source();
    CPixelThreadsScope ourThreads(threads);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(src.raw.data(), src.raw.size() * 4, kW, kH, 4, VIPS_FORMAT_UCHAR);
    VipsInterpolate* bicubic = vips_interpolate_new("bicubic");
    constexpr double kAngle = 30.0, kScale = 0.75;
    const double rad = kAngle * 3.14159265358979323846 / 180.0;
    const double m[4] = {rotate ? std::cos(rad) : kScale, rotate ? -std::sin(rad) : 0.0,
                         rotate ? std::sin(rad) : 0.0, rotate ? std::cos(rad) : kScale};
    double pixels = 0;
    Pair t;
    const auto ours = [&] {
        return rotate ? makeRotateLayer(sSize{kW, kH}, *src.layer, float(kAngle), eRotateKernel::plain)
                      : makeZoomedLayer(sSize{kW, kH}, *src.layer, int32_t(kW * kScale), int32_t(kH * kScale),
                                        false);
    };
    const auto anchor = [&] {
        VipsImage* out = nullptr;
        if (!vips_affine(in, &out, m[0], m[1], m[2], m[3], "interpolate", bicubic, nullptr)) {
            size_t size = 0;
            g_free(vips_image_write_to_memory(out, &size));
            g_object_unref(out);
        }
    };
    // Once each untimed: an iteration takes long enough that the case may
    // run only one, which would then time the first touch of fresh memory
    // on both sides rather than the work.
    ours();
    anchor();
    for (auto _ : state) {
        std::unique_ptr<CLayerData> made;
        t.run([&] { made = ours(); }, anchor);
        if (!made) {
            state.SkipWithError("the layer could not be made");
            break;
        }
        pixels = double(made->imageTC->imageSize.x) * made->imageTC->imageSize.y;
    }
    g_object_unref(bicubic);
    g_object_unref(in);
    vips_concurrency_set(1);
    t.report(state, pixels / 1e6);
}

[[maybe_unused]] const bool registered = [] {
    for (int threads : {1, 8}) {
        const std::string th = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(
            ("Anchor/LayerRotate30_4000x3000/vs_libvips_affine_bicubic" + th).c_str(),
            [threads](benchmark::State& s) { runAffine(s, true, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Anchor/LayerZoom75_4000x3000/vs_libvips_affine_bicubic" + th).c_str(),
                                     [threads](benchmark::State& s) { runAffine(s, false, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
