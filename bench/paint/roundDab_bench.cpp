// Air dabs per second by radius, through the stroke put as a brush stroke
// draws them (plain slots: no mask, no screentone), the centre wandering over
// a 512 x 512 image so that every dab lands inside it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/strokePut.h"
#include "paint/roundDab.h"

namespace {

void BM_DrawAirDab(benchmark::State& state) {
    const float radius = static_cast<float>(state.range(0));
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
BENCHMARK(BM_DrawAirDab)->Arg(1)->Arg(5)->Arg(20)->Arg(50)->Arg(200);

} // namespace
