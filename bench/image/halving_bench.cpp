// Halving for the image pyramids: tiles a second through the single tile
// routines, through a whole pyramid update of a 4000 x 3000 layer and mask
// (every level-0 tile committed), and through the whole-image halving of
// the selection transform.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "image/halving.h"

namespace {

constexpr int32_t kW = 4000, kH = 3000;

void reportTiles(benchmark::State& state, int64_t tilesPerIteration) {
    state.counters["tiles"] = benchmark::Counter(double(state.iterations()) * double(tilesPerIteration),
                                                 benchmark::Counter::kIsRate);
}

// Random pixels, a third of them transparent, in every tile.
void fillRandom(CBlockVMTC& img) {
    std::mt19937 rng(1);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            const uint32_t c = rng();
            img.setPixel(x, y, rng() % 3 ? c : c & 0x00FFFFFFu);
        }
}

void fillRandom(CBlockVCH& img) {
    std::mt19937 rng(2);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, uint8_t(rng() % 4 ? 0 : rng()));
}

void BM_HalveTileVMTC(benchmark::State& state) {
    CBlockVMTC lower(32, 32, 32), upper(16, 16, 16);
    fillRandom(lower);
    SBlockPack* d = upper.seekBlockBP(0, 0, true);
    const SBlockPack* s = lower.blockAt(0, 0);
    for (auto _ : state) {
        halveTileVMTC(*d, *s);
        benchmark::DoNotOptimize(d->vAddr);
        benchmark::ClobberMemory();
    }
    reportTiles(state, 1);
}
BENCHMARK(BM_HalveTileVMTC);

void BM_HalveTileVCH(benchmark::State& state) {
    CBlockVCH lower(64, 64, 64), upper(32, 32, 32);
    fillRandom(lower);
    SBlockPack* d = upper.seekBlockBP(0, 0, true);
    const SBlockPack* s = lower.blockAt(0, 0);
    for (auto _ : state) {
        halveTileVCH(*d, *s);
        benchmark::DoNotOptimize(d->vAddr);
        benchmark::ClobberMemory();
    }
    reportTiles(state, 1);
}
BENCHMARK(BM_HalveTileVCH);

// Levels 1 .. 4 rebuilt from level 0; "tiles" counts level-0 tiles, each
// carried up four levels.
template <class Img, bool (*Update)(Img&, const Img&, int32_t, int32_t)>
void pyramid(benchmark::State& state, int32_t unit) {
    std::vector<std::unique_ptr<Img>> levels;
    for (int32_t n = 0; n < 5; ++n)
        levels.push_back(
            std::make_unique<Img>((kW + (1 << n) - 1) >> n, (kH + (1 << n) - 1) >> n, unit >> n));
    fillRandom(*levels[0]);
    for (auto _ : state)
        for (int32_t n = 0; n < 4; ++n)
            for (int32_t row = 0; row < levels[n]->repSize.y; ++row)
                for (int32_t col = 0; col < levels[n]->repSize.x; ++col)
                    Update(*levels[n + 1], *levels[n], col, row);
    reportTiles(state, levels[0]->getBlockCount());
}

void BM_LayerPyramid(benchmark::State& state) {
    pyramid<CBlockVMTC, updatePyramidTileVMTC>(state, 32);
}
BENCHMARK(BM_LayerPyramid)->Unit(benchmark::kMillisecond);

void BM_MaskPyramid(benchmark::State& state) {
    pyramid<CBlockVCH, updatePyramidTileVCH>(state, 64);
}
BENCHMARK(BM_MaskPyramid)->Unit(benchmark::kMillisecond);

// The whole layer halved both ways; "tiles" counts source tiles.
void BM_HalveBlockVMTCXY(benchmark::State& state) {
    CBlockVMTC src(kW, kH), dst(kW / 2, kH / 2);
    fillRandom(src);
    for (auto _ : state) halveBlockVMTCXY(dst, src, {0, 0, kW, kH});
    reportTiles(state, src.getBlockCount());
}
BENCHMARK(BM_HalveBlockVMTCXY)->Unit(benchmark::kMillisecond);

void BM_HalveBlockVCHXY(benchmark::State& state) {
    CBlockVCH src(kW, kH), dst(kW / 2, kH / 2);
    fillRandom(src);
    for (auto _ : state) halveBlockVCHXY(dst, src, {0, 0, kW, kH});
    reportTiles(state, src.getBlockCount());
}
BENCHMARK(BM_HalveBlockVCHXY)->Unit(benchmark::kMillisecond);

} // namespace
