// The free transform's per-pixel work on a 4096 x 4096 layer turned by 30
// degrees with perspective: the records of every paper pixel the frame
// covers (megapixels of paper a second), and the ripmap grid those records
// ask for (megapixels of source a second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "document/Layer.h"
#include "image/pixelThreads.h"
#include "transform/selectTransform.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr sSize kPaper{6400, 6400};

// The first rectangle turned by 30 degrees about the paper centre, its top
// edge pulled in for the perspective.
std::unique_ptr<TSelectTransform> makeFrame(uint32_t ratio) {
    auto t = std::make_unique<TSelectTransform>(nullptr, 0, nullptr);
    const sRect r{1152, 1152, 1152 + kSide, 1152 + kSide};
    if (!t->setFirstParam(r, transTargetLayer, mmAnisotropic, kPaper, 0)) return nullptr;
    const double a = 30 * 3.14159265358979323846 / 180, cs = std::cos(a), sn = std::sin(a);
    const double c = 3200, half = kSide / 2.0;
    const double pts[4][2] = {{-half * 0.7, -half}, {half * 0.7, -half}, {half, half}, {-half, half}};
    for (size_t i = 0; i < 4; ++i)
        t->FViewPoints[i] = {float(c + pts[i][0] * cs - pts[i][1] * sn),
                             float(c + pts[i][0] * sn + pts[i][1] * cs)};
    t->setPerspectiveRatio(ratio);
    t->SnapViewPoints();
    return t;
}

void BM_CalcLayerTransformInfo(benchmark::State& state) {
    CPixelThreadsScope threads(int32_t(state.range(1)));
    auto t = makeFrame(uint32_t(state.range(0)));
    if (!t) {
        state.SkipWithError("the transform could not start");
        return;
    }
    int32_t u = 0, v = 0;
    // Once untimed, so that the first touch of the record memory is not
    // what is measured.
    t->calcLayerTransformInfo(u, v);
    for (auto _ : state) {
        if (!t->calcLayerTransformInfo(u, v)) {
            state.SkipWithError("no records");
            break;
        }
        benchmark::DoNotOptimize(t->FTransformInfoArray.data());
    }
    const sRect& a = t->transformInfoRect();
    const double mp = double(a.x1 - a.x0) * double(a.y1 - a.y0) / 1e6;
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * mp, benchmark::Counter::kIsRate);
}
// Ratio 100: projective; 50: the blend, which also inverts the bilinear map.
// Arguments: the ratio, the threads.
BENCHMARK(BM_CalcLayerTransformInfo)
    ->Args({100, 1})
    ->Args({50, 1})
    ->Args({100, 8})
    ->Args({50, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const CLayerData& sourceLayer() {
    static const std::unique_ptr<CLayerData> layer = [] {
        auto l = std::make_unique<CLayerData>(0, false);
        l->createLayer(kPaper.x, kPaper.y, LM_STD, ltRaster);
        std::mt19937 rng(93);
        for (int32_t y = 1152; y < 1152 + kSide; ++y)
            for (int32_t x = 1152; x < 1152 + kSide; ++x) {
                const uint32_t col =
                    (uint32_t(x / 7) * 0x010203u + uint32_t(y / 5) * 0x030201u + (rng() & 0x0F0F0Fu)) &
                    0x00FFFFFFu;
                const uint32_t alpha = ((x / 64 + y / 64) & 3) == 0 ? 0u : 255u;
                l->imageTC->setPixel(x, y, col | alpha << 24);
            }
        return l;
    }();
    return *layer;
}

void BM_BuildLayerRipmaps(benchmark::State& state) {
    CPixelThreadsScope threads(int32_t(state.range(0)));
    const CLayerData& layer = sourceLayer();
    auto t = makeFrame(100);
    int32_t u = 0, v = 0;
    if (!t || !t->calcLayerTransformInfo(u, v)) {
        state.SkipWithError("the transform could not start");
        return;
    }
    state.counters["uLevels"] = u + 1;
    state.counters["vLevels"] = v + 1;
    for (auto _ : state) {
        if (!t->buildLayerRipmaps(layer, u + 1, v + 1)) {
            state.SkipWithError("no ripmaps");
            break;
        }
    }
    const double mp = double(kSide) * kSide / 1e6;
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * mp, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildLayerRipmaps)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
