// Air dabs per second by radius, through the stroke put as a brush stroke
// draws them (plain slots: no mask, no screentone), the centre wandering over
// a 512 x 512 image so that every dab lands inside it, on one thread and on
// eight: the rows of a dab of 32768 pixels or more (radius 90 and up) are
// shared out, and a smaller one stays on the calling thread.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "paint/roundDab.h"

namespace {

void BM_DrawAirDab(benchmark::State& state) {
    const float radius = static_cast<float>(state.range(0));
    const CPixelThreadsScope threads(int32_t(state.range(1)));
    TMTC img(512, 512);
    img.PixelFill(0xFF808080u);
    SPutContext ctx;
    CPutContextScope use(ctx);
    setupStrokePutFunctions(nullptr);
    setAirMap(nullptr, ABMAP_ROUNDTOP, true);
    int32_t i = 0;
    for (auto _ : state) {
        const float x = 256.0f + float(i % 17) * 0.37f - 3.0f;
        const float y = 256.0f + float(i % 13) * 0.29f - 2.0f;
        drawAirDab(img, 0x00336699u, x, y, radius, 0.5f);
        ++i;
        benchmark::ClobberMemory();
    }
    state.counters["dabs"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                      (2.0 * radius + 1.0) * (2.0 * radius + 1.0),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawAirDab)
    ->ArgNames({"r", "threads"})
    ->ArgsProduct({{1, 5, 20, 40, 50, 64, 80, 100, 200}, {1, 8}})
    ->UseRealTime();

} // namespace
