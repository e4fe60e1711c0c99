// A 4000 x 3000 layer turned by any angle and scaled, as the layer commands
// build their replacement layers, beside libvips on the same pixels and as
// many threads as ours (its one-thread figure on this machine is the one to
// beat), each with the kernel nearest to ours: the turn (bilinear samples)
// beside libvips' bilinear affine over an output of our layer's size, the
// scaling (area averaging) beside its reduce with the linear kernel. Every
// iteration makes the whole new layer on our side (its tiles come back
// from the tile store) and writes the whole result into memory the anchor
// keeps from one iteration to the next; the counters report megapixels of
// the result per second, anchor time / ours and the page faults of each
// side an iteration.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anchors/vipsWarmOutput.h"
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
    vips_cache_set_max(0);
    const SSource& src = source();
    CPixelThreadsScope ourThreads(threads);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(src.raw.data(), src.raw.size() * 4, kW, kH, 4, VIPS_FORMAT_UCHAR);
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    constexpr double kAngle = 30.0, kScale = 0.75;
    const double rad = kAngle * 3.14159265358979323846 / 180.0, ca = std::cos(rad), sa = std::sin(rad);
    const int32_t zw = int32_t(kW * kScale), zh = int32_t(kH * kScale);
    const auto ours = [&] {
        return rotate ? makeRotateLayer(sSize{kW, kH}, *src.layer, float(kAngle), eRotateKernel::plain)
                      : makeZoomedLayer(sSize{kW, kH}, *src.layer, zw, zh, false);
    };
    // Once untimed: an iteration takes long enough that the case may run
    // only one, which would then time the first touch of fresh memory
    // rather than the work. Our turned layer's size is the anchor's output
    // (about the turned centre); the scaled picture is zw x zh on both
    // sides (our new layer keeps the paper's size around it).
    const std::unique_ptr<CLayerData> first = ours();
    if (!first) {
        state.SkipWithError("the layer could not be made");
        return;
    }
    const int32_t ow = rotate ? first->imageTC->imageSize.x : zw,
                  oh = rotate ? first->imageTC->imageSize.y : zh;
    const double cx = (ca * kW - sa * kH) / 2, cy = (sa * kW + ca * kH) / 2;
    VipsArrayInt* area =
        vips_array_int_newv(4, int(std::lround(cx - ow / 2.0)), int(std::lround(cy - oh / 2.0)), ow, oh);
    const auto build = [&] {
        VipsImage* out = nullptr;
        const int failed =
            rotate ? vips_affine(in, &out, ca, -sa, sa, ca, "interpolate", bilinear, "oarea", area, nullptr)
                   : vips_reduce(in, &out, 1.0 / kScale, 1.0 / kScale, "kernel", VIPS_KERNEL_LINEAR, nullptr);
        return failed ? nullptr : out;
    };
    benchpx::CVipsWarmOutput warm;
    bool anchorOk = false;
    if (VipsImage* out = build()) {
        anchorOk = benchpx::sameAsWriteToMemory(out, warm);
        g_object_unref(out);
    }
    const auto anchor = [&] {
        VipsImage* out = build();
        anchorOk = anchorOk && out && out->Xsize == ow && out->Ysize == oh && warm.write(out);
        if (out) g_object_unref(out);
    };
    Pair t;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state) {
        std::unique_ptr<CLayerData> made;
        t.run([&] { benchpx::countFaults(oursFaults, [&] { made = ours(); }); },
              [&] { benchpx::countFaults(anchorFaults, anchor); });
        if (!made) {
            state.SkipWithError("the layer could not be made");
            break;
        }
    }
    vips_area_unref(VIPS_AREA(area));
    g_object_unref(bilinear);
    g_object_unref(in);
    vips_concurrency_set(1);
    if (!anchorOk) {
        state.SkipWithError("libvips did not write the whole output");
        return;
    }
    t.report(state, double(ow) * double(oh) / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    for (int threads : {1, 8}) {
        const std::string th = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(
            ("Anchor/LayerRotate30_4000x3000/vs_libvips_affine_bilinear" + th).c_str(),
            [threads](benchmark::State& s) { runAffine(s, true, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Anchor/LayerZoom75_4000x3000/vs_libvips_reduce_linear" + th).c_str(),
                                     [threads](benchmark::State& s) { runAffine(s, false, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
