// Throughput of the layer blend modes over one 4096-pixel row: the row
// functions the compositor uses (at the best instruction-set level, and at the
// baseline level for machines without AVX2), and for comparison the per-pixel
// kernel called through the mode table once per pixel. Sources are opaque or half
// transparent; the destinations of the mix carry alphas of every kind.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/layerModes.h"

namespace {

constexpr int kRow = 4096;

struct ModeName {
    TLayerMode mode;
    const char* name;
};

std::vector<ModeName> allModes() {
    std::vector<ModeName> v;
    for (int32_t m = 0; m < LM_MAX_NUM; ++m) v.push_back({TLayerMode(m), getLayerModeIdent(m)});
    return v;
}

struct Rows {
    std::vector<sBGRA> dst, src;

    Rows(uint32_t sourceAlpha, bool opaqueDestination) : dst(kRow), src(kRow) {
        uint32_t seed = 2024;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (int i = 0; i < kRow; ++i) {
            dst[i].all = next();
            if (opaqueDestination) dst[i].A = 255;
            src[i].all = (next() & 0x00FFFFFFu) | sourceAlpha << 24;
        }
    }
};

void reportMegapixels(benchmark::State& state) {
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRow / 1e6, benchmark::Counter::kIsRate);
}

// The blend goes onto an opaque destination, the mix onto one with alpha.
// Blending in place again and again keeps the data in cache, as a tile row is.
void runRow(benchmark::State& state, TLayerMode mode, bool mix, uint32_t sourceAlpha, bool baseline) {
    Rows rows(sourceAlpha, !mix);
    for (auto _ : state) {
        if (baseline) {
            (mix ? layerMixRowIsa : layerBlendRowIsa)(TLayerRowIsa::Baseline, mode, rows.dst.data(),
                                                      rows.src.data(), kRow, 255);
        } else {
            (mix ? layerMixRow : layerBlendRow)(mode, rows.dst.data(), rows.src.data(), kRow, 255);
        }
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}

void runPerPixel(benchmark::State& state, TLayerMode mode, bool mix, uint32_t sourceAlpha) {
    Rows rows(sourceAlpha, !mix);
    const SLayerParam* row = getLayerParam(mode);
    fptrPixelPut4core kernel = (mix ? row->fnMix : row->fnBlt).pixel;
    benchmark::DoNotOptimize(kernel);
    for (auto _ : state) {
        for (int i = 0; i < kRow; ++i) kernel(&rows.dst[i], rows.src[i].all, rows.src[i].A);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}

void add(const std::string& name, void (*run)(benchmark::State&, TLayerMode, bool, uint32_t, bool),
         TLayerMode mode, bool mix, uint32_t alpha, bool baseline) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) { run(state, mode, mix, alpha, baseline); });
}

void runPerPixelEntry(benchmark::State& state, TLayerMode mode, bool mix, uint32_t alpha, bool) {
    runPerPixel(state, mode, mix, alpha);
}

[[maybe_unused]] const bool registered = [] {
    for (const ModeName& m : allModes()) {
        for (bool mix : {false, true}) {
            const std::string kind = mix ? "LayerMix" : "LayerBlend";
            const std::string mode = std::string("/") + m.name;
            add(kind + "Row" + mode + "/opaque", runRow, m.mode, mix, 255, false);
            add(kind + "Row" + mode + "/half", runRow, m.mode, mix, 128, false);
            add(kind + "RowBaseline" + mode + "/half", runRow, m.mode, mix, 128, true);
            add(kind + "PerPixel" + mode + "/half", runPerPixelEntry, m.mode, mix, 128, false);
        }
    }
    return true;
}();

} // namespace
