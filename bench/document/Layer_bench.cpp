// Layer work that runs on every stroke and every multi-layer turn: the
// pyramid rebuild after a change (microseconds per changed level-0 tile,
// with the four upper levels), and the flips and turns of a layer's content
// (megapixels a second of the turned rectangle).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "document/Layer.h"

namespace {

// Every tile of level 0 committed with random pixels of every alpha.
std::unique_ptr<CLayerData> makePaintedLayer(int32_t w, int32_t h, uint32_t seed) {
    auto l = std::make_unique<CLayerData>(0, false);
    if (!l->createLayer(w, h, LM_STD, ltRaster)) return nullptr;
    std::mt19937 rng(seed);
    CBlockVMTC& img = *l->imageTC;
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        if (!img.commitBlock(&p)) return nullptr;
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = rng();
    }
    l->updateMipmapCaches();
    return l;
}

// Seconds per tile, printed with its SI prefix (u for microseconds).
void reportPerTile(benchmark::State& state, int64_t tilesPerIteration) {
    state.counters["per_tile"] =
        benchmark::Counter(double(tilesPerIteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void reportMegapixels(benchmark::State& state, int64_t pixelsPerIteration) {
    state.counters["Mpixels"] =
        benchmark::Counter(double(pixelsPerIteration) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// A stroke-sized change: a square of state.range(0) tiles a side on a
// painted layer.
void BM_UpdateMipmapCachesPainted(benchmark::State& state) {
    auto l = makePaintedLayer(2048, 2048, 1);
    if (!l) {
        state.SkipWithError("no layer");
        return;
    }
    const int32_t side = int32_t(state.range(0)) * 32;
    const sRect r{512, 512, 512 + side, 512 + side};
    for (auto _ : state) l->updateMipmapCaches(r);
    reportPerTile(state, state.range(0) * state.range(0));
}
BENCHMARK(BM_UpdateMipmapCachesPainted)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// The same over empty tiles: only backgrounds climb the pyramid.
void BM_UpdateMipmapCachesEmpty(benchmark::State& state) {
    auto l = std::make_unique<CLayerData>(0, false);
    if (!l->createLayer(2048, 2048, LM_STD, ltRaster)) {
        state.SkipWithError("no layer");
        return;
    }
    const int32_t side = int32_t(state.range(0)) * 32;
    const sRect r{512, 512, 512 + side, 512 + side};
    for (auto _ : state) l->updateMipmapCaches(r);
    reportPerTile(state, state.range(0) * state.range(0));
}
BENCHMARK(BM_UpdateMipmapCachesEmpty)->Arg(16)->Unit(benchmark::kMicrosecond);

constexpr int32_t kFlipSide = 1024;

enum FlipKind : int64_t { kHorz, kVert, kHorzMask, kRot180, kRot90 };

// One flip or turn of a whole painted 1024 x 1024 layer into another.
void BM_FlipLayer(benchmark::State& state) {
    auto source = makePaintedLayer(kFlipSide, kFlipSide, 2);
    auto target = makePaintedLayer(kFlipSide, kFlipSide, 3);
    if (!source || !target) {
        state.SkipWithError("no layer");
        return;
    }
    CBlockVCH mask(kFlipSide, kFlipSide);
    // Half selected, half not, with a soft band between.
    for (int32_t x = 0; x < kFlipSide; ++x)
        for (int32_t y = 0; y < kFlipSide; ++y) mask.setPixel(x, y, uint8_t(clampInt(x - 384, 0, 255)));
    const sRect r{0, 0, kFlipSide, kFlipSide};
    const auto kind = FlipKind(state.range(0));
    for (auto _ : state) {
        switch (kind) {
        case kHorz:
            flipLayerHorizontally(*target, *source, r, r);
            break;
        case kVert:
            flipLayerVertically(*target, *source, r, r);
            break;
        case kHorzMask:
            flipLayerHorizontallyInMask(*target, *source, r, mask, {0, 0});
            break;
        case kRot180:
            rotateLayer180(*target, *source, r, r);
            break;
        case kRot90:
            rotateLayer90(*target, *source, r, r);
            break;
        }
    }
    reportMegapixels(state, int64_t(kFlipSide) * kFlipSide);
}
BENCHMARK(BM_FlipLayer)
    ->ArgName("kind")
    ->Arg(kHorz)
    ->Arg(kVert)
    ->Arg(kHorzMask)
    ->Arg(kRot180)
    ->Arg(kRot90)
    ->Unit(benchmark::kMillisecond);

} // namespace
