// Compositing a whole layer: layerBltTo of a fully committed 4096 x 4096
// layer onto an opaque plain image of the same size, in every blend mode,
// and for comparison the tile-to-tile composites of the normal mode
// (layerBlt, bltWithEx with the normal mix). Source pixels carry every
// alpha, a quarter of them opaque and a quarter transparent, as painted
// layers do. Reported in megapixels per second on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/layerModes.h"
#include "image/vtcComposite.h"
#include "support/benchPixels.h"

namespace {

constexpr int32_t kSide = 4096;

struct ModeName {
    TLayerMode mode;
    const char* name;
};

std::vector<ModeName> allModes() {
    std::vector<ModeName> v;
    for (int32_t m = 0; m < LM_MAX_NUM; ++m) v.push_back({TLayerMode(m), getLayerModeIdent(m)});
    return v;
}

using benchpx::painted;

// Built once and shared by every benchmark: the images are large.
const CBlockVMTC& layer() {
    static const CBlockVMTC* img = [] {
        auto* l = new CBlockVMTC(kSide, kSide);
        std::mt19937 rng(2024);
        for (int32_t i = 0; i < l->getBlockCount(); ++i) {
            SBlockPack& p = l->getBlockBase()[i];
            l->commitBlock(&p);
            auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
            for (uint32_t k = 0; k < l->unitBytes / 4; ++k) px[k] = painted(rng);
        }
        return l;
    }();
    return *img;
}

void fillOpaque(TMTC& dst) {
    std::mt19937 rng(7);
    for (int32_t y = 0; y < dst.m_dwHeight; ++y)
        for (int32_t x = 0; x < dst.m_dwWidth; ++x) dst.pixelAt(x, y)->all = rng() | 0xFF000000u;
}

void reportMegapixels(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void runLayerBltTo(benchmark::State& state, TLayerMode mode) {
    const CBlockVMTC& src = layer();
    static TMTC dst(kSide, kSide);
    fillOpaque(dst);
    SLayerBlendAttr attr;
    attr.FLayerMode = mode;
    attr.FOpacity = 200;
    for (auto _ : state) {
        layerBltTo(src, dst, attr, sPos{0, 0}, sBox{0, 0, kSide, kSide}, false);
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}

// Destination tiles committed and opaque, as a layer that was painted all over.
void runTiled(benchmark::State& state, bool layerForm) {
    const CBlockVMTC& src = layer();
    CBlockVMTC dst(kSide, kSide);
    dst.PixelFill(0xFF808080u);
    for (int32_t i = 0; i < dst.getBlockCount(); ++i) dst.commitBlock(dst.getBlockBase() + i);
    SLayerBlendAttr attr;
    attr.FOpacity = 200;
    for (auto _ : state) {
        if (layerForm)
            layerBlt(dst, src, attr, 0, 0);
        else
            bltWithEx(dst, src, sPos{0, 0}, sBox{0, 0, kSide, kSide}, 200, getLayerParam(LM_STD)->fnMix);
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}

[[maybe_unused]] const bool registered = [] {
    for (const ModeName& m : allModes()) {
        const TLayerMode mode = m.mode;
        benchmark::RegisterBenchmark((std::string("LayerBltTo4096/") + m.name).c_str(),
                                     [mode](benchmark::State& state) { runLayerBltTo(state, mode); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("LayerBlt4096/Std", [](benchmark::State& state) {
        runTiled(state, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BltWithEx4096/NormalMix", [](benchmark::State& state) {
        runTiled(state, false);
    })->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
