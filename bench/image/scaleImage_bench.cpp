// Throughput of the area-averaging resampler between two 32-bit images, in
// destination pixels a second: a 2x reduction (four source pixels a
// destination pixel, the preview and navigator case) and a 1.5x enlargement
// (most destination pixels straddle source pixels, the layer zoom case),
// each for the plain and the alpha-weighted set.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/scaleImage.h"

namespace {

void fillNoise(TMTC& img) {
    uint32_t seed = 2024;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.pixelAt(x, y)->all = seed;
        }
}

void runScale(benchmark::State& state, sSize src, sSize dst, bool alphaWeighted) {
    TMTC s(src), d(dst);
    fillNoise(s);
    CScaleImageTMTC scaler(&s, &d);
    for (auto _ : state) {
        const bool ok = alphaWeighted ? scaler.scale2(boxFromSize(src), boxFromSize(dst))
                                      : scaler.scale(boxFromSize(src), boxFromSize(dst));
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    const double pixels = double(dst.x) * double(dst.y) * double(state.iterations());
    state.counters["Mpixels"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_ScaleHalve(benchmark::State& state) {
    runScale(state, {2048, 2048}, {1024, 1024}, false);
}
void BM_ScaleHalveAlphaWeighted(benchmark::State& state) {
    runScale(state, {2048, 2048}, {1024, 1024}, true);
}
void BM_ScaleEnlarge1_5(benchmark::State& state) {
    runScale(state, {1024, 1024}, {1536, 1536}, false);
}
void BM_ScaleEnlarge1_5AlphaWeighted(benchmark::State& state) {
    runScale(state, {1024, 1024}, {1536, 1536}, true);
}

} // namespace

BENCHMARK(BM_ScaleHalve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleHalveAlphaWeighted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleEnlarge1_5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleEnlarge1_5AlphaWeighted)->Unit(benchmark::kMillisecond);
