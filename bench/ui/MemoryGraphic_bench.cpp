// The colour pickers redraw their hue-saturation circle and their
// saturation-value rectangle on every drag of the mouse, so these two fills
// decide how smooth the picker feels. Reported in frames per second of a
// 256 x 256 fill.
#include <benchmark/benchmark.h>

#include "controls/MemoryGraphic.h"

namespace {

constexpr int32_t kSide = 256;

void framesPerSecond(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FillHueSaturationCircle(benchmark::State& state) {
    TMemoryGraphic g(kSide, kSide, color32(0xFFFFFFFFu));
    float h = 0;
    for (auto _ : state) {
        g.FillHueSaturationCircle(TPoint{0, 0}, kSide, h, 1.0f, 1.0f, lerpChannel, lerpChannel,
                                  state.range(0) != 0);
        h += 0.01f; // the drag turns the wheel a little each time
        benchmark::DoNotOptimize(*g.Seek(kSide / 2, kSide / 2));
    }
    framesPerSecond(state);
}
BENCHMARK(BM_FillHueSaturationCircle)->Arg(1)->Arg(0)->ArgName("hsv");

void BM_FillSaturationValueRectangle(benchmark::State& state) {
    TMemoryGraphic g(kSide, kSide, color32(0xFFFFFFFFu));
    float h = 0;
    for (auto _ : state) {
        g.FillSaturationValueRectangle(TRect{0, 0, kSide, kSide}, h, 1.0f, adLeftRight, adBottomTop,
                                       blendReplace, blendReplace, state.range(0) != 0);
        h += 0.01f;
        benchmark::DoNotOptimize(*g.Seek(kSide / 2, kSide / 2));
    }
    framesPerSecond(state);
}
BENCHMARK(BM_FillSaturationValueRectangle)->Arg(1)->Arg(0)->ArgName("hsv");

} // namespace
