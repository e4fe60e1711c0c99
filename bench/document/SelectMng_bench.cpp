// Growing and shrinking a 4000 x 4000 selection by r = 1, 10 and 50: the
// time per call should stay nearly the same whatever r is. The selection is
// soft-edged discs of many sizes spread over the whole mask, with a band of
// noise, so both the uniform and the busy cases are in it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "document/SelectMng.h"
#include "image/drawPrims.h"

namespace {

constexpr int32_t kSide = 4000;

const CMaskData& selection() {
    static const std::unique_ptr<CMaskData> mask = [] {
        auto m = std::make_unique<CMaskData>(0, kSide, kSide);
        TChannel ch(kSide, kSide);
        ch.PixelFill(0);
        std::mt19937 rng(7);
        for (int32_t i = 0; i < 400; ++i) {
            const float x = float(rng() % kSide), y = float(rng() % kSide), r = float(4 + rng() % 180);
            exDrawCircle8(ch, x, y, r, 255, 1.0f, true, true);
        }
        for (int32_t y = 1800; y < 2200; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                if (rng() % 8 == 0) *ch.seek(x, y) = uint8_t(rng());
        *ch.seek(0, 0) = 255; // the content spans the whole mask
        *ch.seek(kSide - 1, kSide - 1) = 255;
        m->maskTC->copy(ch, 0, 0);
        m->maskTC->shrinkMemory();
        return m;
    }();
    return *mask;
}

void report(benchmark::State& state) {
    state.counters["Mpx"] = benchmark::Counter(double(state.iterations()) * double(kSide) * kSide / 1e6,
                                               benchmark::Counter::kIsRate);
}

void BM_expandMaskImage(benchmark::State& state) {
    const CMaskData& m = selection();
    TChannel dst;
    TPoint pos{};
    for (auto _ : state) {
        if (!expandMaskImage(dst, &m, int32_t(state.range(0)), 0, pos)) state.SkipWithError("expand failed");
        benchmark::DoNotOptimize(dst.m_pBuffer);
    }
    report(state);
}
BENCHMARK(BM_expandMaskImage)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_contractMaskImage(benchmark::State& state) {
    const CMaskData& m = selection();
    TChannel dst;
    TPoint pos{};
    for (auto _ : state) {
        if (!contractMaskImage(dst, &m, int32_t(state.range(0)), 0, pos))
            state.SkipWithError("contract failed");
        benchmark::DoNotOptimize(dst.m_pBuffer);
    }
    report(state);
}
BENCHMARK(BM_contractMaskImage)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
