// Throughput of the single-pixel puts over one 4096-pixel row, called through
// a function pointer once per pixel as the compositors call them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/pixelOps.h"

namespace {

// Each BM_ function for a 32-bit put hands it to runPut, which builds a fresh Row and applies the
// put in place over that row until the library ends the timing. The byte mixer has its own arrays
// and loop, and both paths end in reportPixels, so their rates share one counter.
constexpr int kRow = 4096;

struct Row {
    std::vector<sBGRA> dst;
    std::vector<uint32_t> col;
    std::vector<uint32_t> alpha;

    Row() : dst(kRow), col(kRow), alpha(kRow) {
        // The fixed seed and wrapping unsigned arithmetic give every put the same pixels and
        // colours, alpha bytes included.
        uint32_t seed = 2024;
        for (int i = 0; i < kRow; ++i) {
            seed = seed * 1664525u + 1013904223u;
            dst[i].all = seed;
            seed = seed * 1664525u + 1013904223u;
            col[i] = seed;
            // Partial opacities: the arithmetic path, not the copy or skip.
            alpha[i] = 1 + (static_cast<uint32_t>(i) * 37u) % 254u;
        }
    }
};

void reportPixels(benchmark::State& state) {
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRow, benchmark::Counter::kIsRate);
}

void runPut(benchmark::State& state, fptrPixelPut4core put) {
    Row row;
    // Hides the pointer's value from the optimiser, so the put can't be inlined into the loop.
    benchmark::DoNotOptimize(put);
    for (auto _ : state) {
        // The row is not reset between iterations, so each pass blends onto the previous pass's
        // output.
        for (int i = 0; i < kRow; ++i) put(&row.dst[i], row.col[i], row.alpha[i]);
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

void BM_PixelPutAlpha(benchmark::State& state) {
    runPut(state, pixelPutAlpha);
}
void BM_PixelPutAlphaSIMD(benchmark::State& state) {
    runPut(state, pixelPutAlphaSIMD);
}
void BM_PixelPutColorAlphaSIMD(benchmark::State& state) {
    runPut(state, pixelPutColorAlphaSIMD);
}
void BM_PutMulTable(benchmark::State& state) {
    runPut(state, putMulTable);
}
void BM_PutAddTable(benchmark::State& state) {
    runPut(state, putAddTable);
}
void BM_PutSubTable(benchmark::State& state) {
    runPut(state, putSubTable);
}

void BM_DissolvePut(benchmark::State& state) {
    SRand rand;
    initRand(rand, 12345, 0, 255);
    // Must come before runPut, as the three put arguments can't carry the inner put, the generator
    // or the 160.
    setupDissolvePut(pixelPutAlphaSIMD, rand, 160);
    runPut(state, dissolvePut);
}

void BM_MixByteInPlace(benchmark::State& state) {
    std::vector<uint8_t> dst(kRow), value(kRow), weight(kRow);
    for (int i = 0; i < kRow; ++i) {
        dst[i] = static_cast<uint8_t>(i * 7);
        // The cast wraps modulo 256, so i = 256 gives 255 again.
        value[i] = static_cast<uint8_t>(255 - i);
        weight[i] = static_cast<uint8_t>(1 + (i * 37) % 254);
    }
    for (auto _ : state) {
        // Called directly, not through a hidden pointer as in runPut; each "pixel" counted here is
        // one byte.
        for (int i = 0; i < kRow; ++i) mixByteInPlace(&dst[i], value[i], weight[i]);
        benchmark::ClobberMemory();
    }
    reportPixels(state);
}

} // namespace

BENCHMARK(BM_PixelPutAlpha);
BENCHMARK(BM_PixelPutAlphaSIMD);
BENCHMARK(BM_PixelPutColorAlphaSIMD);
BENCHMARK(BM_PutMulTable);
BENCHMARK(BM_PutAddTable);
BENCHMARK(BM_PutSubTable);
BENCHMARK(BM_MixByteInPlace);
BENCHMARK(BM_DissolvePut);
