// Megapixels per second of each gradient form drawn over a 1024 x 1024 image
// (four stops, the points inside the image), and of a gradient painted
// through a coverage channel as a gradient stroke does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/pixelOps.h"
#include "paint/gradate.h"

namespace {

constexpr int32_t kSide = 1024;

void fillStops(CColorSlotGroup& g) {
    g.setColor(0, 0xFF0000FFu, 255, 3);
    g.setColor(1, 0xFF00FF00u, 200, 5);
    g.setColor(2, 0xFFFF0000u, 255, 2);
    g.setColor(3, 0xFF808080u, 255, 1);
    g.refresh();
}

void setPixels(benchmark::State& state, double pixelsPerIteration) {
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * pixelsPerIteration / 1e6,
                                                benchmark::Counter::kIsRate);
}

// Arguments: type, map, repeat mode, count.
void BM_DrawGradation(benchmark::State& state) {
    CColorSlotGroup g(4);
    fillStops(g);
    CGradation grad(sPos{100 << 16, 200 << 16}, sPos{700 << 16, 500 << 16}, &g);
    grad.setGradType(uint8_t(state.range(0)), uint8_t(state.range(1)), uint8_t(state.range(2)),
                     int32_t(state.range(3)));
    TMTC img(kSide, kSide);
    for (auto _ : state) {
        grad.drawGradation(img, sBox{0, 0, kSide, kSide});
        benchmark::ClobberMemory();
    }
    setPixels(state, double(kSide) * kSide);
}
BENCHMARK(BM_DrawGradation)
    ->ArgNames({"type", "map", "rep", "count"})
    ->Args({gtLinear, gmNormal, grTimes, 1})
    ->Args({gtLinear, gmReturn, grEndless, 1})
    ->Args({gtRot, gmNormal, grTimes, 4})
    ->Args({gtGrade, gmNormal, grTimes, 3})
    ->Unit(benchmark::kMillisecond);

// Every coverage byte non-zero, so each pixel takes the gradient.
void BM_GradientThroughCoverage(benchmark::State& state) {
    CColorSlotGroup g(4);
    fillStops(g);
    CGradation grad(sPos{0, 0}, sPos{kSide << 16, 300 << 16}, &g);
    TChannel cov(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) *channelPixelAddr(cov, x, y) = uint8_t(1 + (x * 7 + y) % 255);
    TMTC img(kSide, kSide);
    img.PixelFill(0xFF808080u);
    for (auto _ : state) {
        bltGradientThroughAlpha(img, cov, grad, pixelPutAlpha, sPos{0, 0}, sBox{0, 0, kSide, kSide}, 200);
        benchmark::ClobberMemory();
    }
    setPixels(state, double(kSide) * kSide);
}
BENCHMARK(BM_GradientThroughCoverage)->Unit(benchmark::kMillisecond);

} // namespace
