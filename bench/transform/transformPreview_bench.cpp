// A frame of the free-transform preview while the handles are dragged: a
// 1920 x 1080 view of a layer turned 30 degrees with perspective, drawn at
// pyramid levels 1 and 2 with nearest sampling; the frame moves every time,
// so every iteration computes its positions afresh. Goal: well under 16 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "image/pixelThreads.h"
#include "transform/selectTransform.h"

namespace {

void BM_TransformPreviewNearest(benchmark::State& state) {
    const int32_t level = int32_t(state.range(0));
    CPixelThreadsScope threads(int32_t(state.range(1)));
    const int32_t W = 1920 << level, H = 1080 << level;
    CLayerMngr layers;
    auto l = std::make_unique<CLayerData>(0, false);
    if (!l->createLayer(W, H, LM_STD, ltRaster)) {
        state.SkipWithError("no layer");
        return;
    }
    // Content over the middle of the paper.
    const sRect first{W / 6, H / 6, W - W / 6, H - H / 6};
    std::mt19937 rng(94);
    for (int32_t y = first.y0; y < first.y1; ++y)
        for (int32_t x = first.x0; x < first.x1; ++x) l->imageTC->setPixel(x, y, rng() | 0xFF000000u);
    l->updateMipmapCaches();
    const int32_t li = layers.insertLayer(0, std::move(l));
    const CLayerData& layer = *layers.getLayer(li);
    TSelectTransform t(&layers, li, nullptr);
    if (!t.setFirstParam(first, transTargetLayer, mmNearestNeighbor, {W, H}, 0)) {
        state.SkipWithError("the transform could not start");
        return;
    }
    TMTC dst(1920, 1080);
    double turn = 30;
    for (auto _ : state) {
        const sFPos c = t.FFirstPoints[mtCenter];
        const double a = turn * 3.14159265358979323846 / 180;
        for (size_t i = 0; i < 4; ++i) {
            const double x = t.FFirstPoints[i].x - c.x, y = t.FFirstPoints[i].y - c.y;
            t.FViewPoints[i] = {float(c.x + x * std::cos(a) - y * std::sin(a)),
                                float(c.y + x * std::sin(a) + y * std::cos(a))};
        }
        t.FViewPoints[1].x -= float(W / 10);
        t.SnapViewPoints();
        t.FPosCalculated = false;
        turn += 0.01;
        dst.PixelFill(0xFFFFFFFFu);
        t.BltTransformImage(dst, layer, sBox{0, 0, 1920, 1080}, level, 255);
        benchmark::DoNotOptimize(dst.pixelAt(0, 0));
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * 1920 * 1080 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransformPreviewNearest)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 8})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
