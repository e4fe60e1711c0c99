// The round blur dab of the second paint level at radius 50 with a box of
// half the radius (effect 50 %): the sliding-sum kernels beside the plain
// ones that sum every pixel's square anew, on the same layer. Dabs per
// second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/blurDab.h"
#include "paint/roundDab.h"

namespace {

struct BlurRig {
    CBlockVMTC layer{512, 512};
    TMTC image{512, 512};
    SPutContext ctx;
    CPutContextScope use{ctx};
    BlurRig() {
        std::mt19937 rng(5);
        for (int32_t y = 0; y < 512; ++y)
            for (int32_t x = 0; x < 512; ++x) layer.setPixel(x, y, rng() | 0x80000000u);
        image.PixelFill(0xFF808080u);
    }
};

template <bool Fast, bool Weighted> void blurDabs(benchmark::State& state) {
    BlurRig rig;
    const float r = 50.0f;
    const int32_t k = int32_t(state.range(0));
    int64_t n = 0;
    for (auto _ : state) {
        const float x = 100.0f + float(n % 300), y = 256.0f;
        if constexpr (Fast)
            benchmark::DoNotOptimize(Weighted ? blurCircleAlphaFast(rig.image, rig.layer, k, x, y, r, 0.8f)
                                              : blurCircleFast(rig.image, rig.layer, k, x, y, r, 0.8f));
        else
            benchmark::DoNotOptimize(Weighted ? blurCircleAlpha(rig.image, rig.layer, k, x, y, r, 0.8f)
                                              : blurCircle(rig.image, rig.layer, k, x, y, r, 0.8f));
        ++n;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}

BENCHMARK(blurDabs<true, false>)
    ->Name("BM_BlurCircleFast_r50")
    ->Arg(25)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(blurDabs<true, true>)
    ->Name("BM_BlurCircleAlphaFast_r50")
    ->Arg(25)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(blurDabs<false, false>)
    ->Name("BM_BlurCirclePlain_r50")
    ->Arg(25)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(blurDabs<false, true>)
    ->Name("BM_BlurCircleAlphaPlain_r50")
    ->Arg(25)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace
