// Tiled images at the size of a large layer (10000 x 10000, 100 megapixels,
// 97969 tiles of 32 x 32): tiles a second for commit, fills and
// shrinkMemory, and megapixels a second read and written through the tile
// lookup.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/vch.h"
#include "image/vtc.h"

namespace {

constexpr int32_t kSide = 10000;

void reportTiles(benchmark::State& state, int64_t tilesPerIteration) {
    state.counters["tiles"] = benchmark::Counter(double(state.iterations()) * double(tilesPerIteration),
                                                 benchmark::Counter::kIsRate);
}

void reportMegapixels(benchmark::State& state, int64_t pixelsPerIteration) {
    state.counters["Mpixels"] = benchmark::Counter(
        double(state.iterations()) * double(pixelsPerIteration) / 1e6, benchmark::Counter::kIsRate);
}

void commitAll(CBlockImage& img) {
    for (int32_t i = 0; i < img.getBlockCount(); ++i) img.commitBlock(img.getBlockBase() + i);
}

// Commit (memory plus the fill with the background) of every tile.
void BM_CommitTiles(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    for (auto _ : state) {
        commitAll(img);
        state.PauseTiming();
        img.shrinkMemory(false);
        state.ResumeTiming();
    }
    reportTiles(state, img.getBlockCount());
}
BENCHMARK(BM_CommitTiles)->Unit(benchmark::kMillisecond);

// A fill whose pieces cover whole uncommitted tiles: backgrounds only.
void BM_FillBackgroundTiles(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    uint32_t c = 0;
    for (auto _ : state) benchmark::DoNotOptimize(img.fillImage({0, 0, kSide, kSide}, ++c));
    reportTiles(state, img.getBlockCount());
}
BENCHMARK(BM_FillBackgroundTiles)->Unit(benchmark::kMillisecond);

// The same fill over committed tiles: every pixel through the tile views.
void BM_FillCommittedTiles(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    commitAll(img);
    uint32_t c = 0;
    for (auto _ : state) benchmark::DoNotOptimize(img.fillImage({0, 0, kSide, kSide}, ++c));
    reportTiles(state, img.getBlockCount());
}
BENCHMARK(BM_FillCommittedTiles)->Unit(benchmark::kMillisecond);

// Fills of bands one row short of a tile on an empty layer: every piece
// covers only part of its tile, so every tile is committed and filled.
void BM_FillCommittingTiles(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; y += 32) img.fillImage({0, y, kSide, 31}, 0x00336699u);
        state.PauseTiming();
        for (int32_t i = 0; i < img.getBlockCount(); ++i) {
            SBlockPack* p = img.getBlockBase() + i;
            img.decommitBlock(p);
            p->bgCol.all = 0x00FFFFFFu;
        }
        state.ResumeTiming();
    }
    reportTiles(state, img.getBlockCount());
}
BENCHMARK(BM_FillCommittingTiles)->Unit(benchmark::kMillisecond);

// Every tile uniform: each is scanned whole and returned.
void BM_ShrinkMemoryReturnsAll(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    for (auto _ : state) {
        state.PauseTiming();
        commitAll(img);
        state.ResumeTiming();
        benchmark::DoNotOptimize(img.shrinkMemory(false));
    }
    reportTiles(state, img.getBlockCount());
}
BENCHMARK(BM_ShrinkMemoryReturnsAll)->Unit(benchmark::kMillisecond);

// Every tile differs only in its last pixel: the worst case, scanned whole
// and kept.
void BM_ShrinkMemoryKeepsAll(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    commitAll(img);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack* p = img.getBlockBase() + i;
        reinterpret_cast<uint32_t*>(p->vAddr)[img.unitBytes / 4 - 1] = 0xFF000000u;
    }
    for (auto _ : state) benchmark::DoNotOptimize(img.shrinkMemory(false));
    reportTiles(state, img.getBlockCount());
}
BENCHMARK(BM_ShrinkMemoryKeepsAll)->Unit(benchmark::kMillisecond);

// Pixel reads and writes one at a time through the lookup, row by row over
// a 2048 x 2048 area of committed and uncommitted tiles.
constexpr int32_t kArea = 2048;

void BM_GetColorThroughLookup(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    for (int32_t y = 0; y < kArea; y += 64)
        for (int32_t x = 0; x < kArea; x += 64) img.setPixel(x, y, uint32_t(x ^ y));
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int32_t y = 0; y < kArea; ++y)
            for (int32_t x = 0; x < kArea; ++x) acc += img.getColor(x, y);
        benchmark::DoNotOptimize(acc);
    }
    reportMegapixels(state, int64_t(kArea) * kArea);
}
BENCHMARK(BM_GetColorThroughLookup)->Unit(benchmark::kMillisecond);

void BM_SetPixelThroughLookup(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    uint32_t c = 0;
    for (auto _ : state) {
        ++c;
        for (int32_t y = 0; y < kArea; ++y)
            for (int32_t x = 0; x < kArea; ++x) img.setPixel(x, y, c + uint32_t(x));
        benchmark::ClobberMemory();
    }
    reportMegapixels(state, int64_t(kArea) * kArea);
}
BENCHMARK(BM_SetPixelThroughLookup)->Unit(benchmark::kMillisecond);

void BM_MaskGetColorThroughLookup(benchmark::State& state) {
    CBlockVCH m(kSide, kSide);
    for (int32_t y = 0; y < kArea; y += 128)
        for (int32_t x = 0; x < kArea; x += 128) m.setPixel(x, y, uint8_t(x ^ y));
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int32_t y = 0; y < kArea; ++y)
            for (int32_t x = 0; x < kArea; ++x) acc += m.getColor(x, y);
        benchmark::DoNotOptimize(acc);
    }
    reportMegapixels(state, int64_t(kArea) * kArea);
}
BENCHMARK(BM_MaskGetColorThroughLookup)->Unit(benchmark::kMillisecond);

void BM_MaskSetPixelThroughLookup(benchmark::State& state) {
    CBlockVCH m(kSide, kSide);
    uint8_t c = 0;
    for (auto _ : state) {
        ++c;
        for (int32_t y = 0; y < kArea; ++y)
            for (int32_t x = 0; x < kArea; ++x) m.setPixel(x, y, uint8_t(c + x));
        benchmark::ClobberMemory();
    }
    reportMegapixels(state, int64_t(kArea) * kArea);
}
BENCHMARK(BM_MaskSetPixelThroughLookup)->Unit(benchmark::kMillisecond);

} // namespace
