// Throughput of the paint kernels and the layer-merge kernels over one
// 4096-pixel row, each called once per pixel through its function pointer as
// the brushes, fills and layer merges call them. The paint kernels put one
// brush colour at a varying opacity; the merge kernels bind a row of a half
// transparent upper layer into a row of a lower layer with alphas of every
// kind.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/layerModes.h"
#include "image/paintKernels.h"

namespace {

constexpr int kRow = 4096;

const char* const kModeNames[LM_MAX_NUM] = {
    "Mul",       "Add",         "Sub",        "Std",        "Screen",      "Overlay",
    "HardLight", "SoftLight",   "Difference", "Exclusion",  "Darken",      "Lighten",
    "Burn",      "Dodge",       "Hue",        "Saturation", "Color",       "Luminosity",
    "SubNeg",    "LinearLight", "VividLight", "PinLight",   "PassThrough",
};

struct Rows {
    std::vector<sBGRA> dst, src;
    std::vector<uint32_t> opacity;

    Rows() : dst(kRow), src(kRow), opacity(kRow) {
        uint32_t seed = 2025;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (int i = 0; i < kRow; ++i) {
            dst[i].all = next();
            src[i].all = (next() & 0x00FFFFFFu) | 0x80000000u;
            opacity[i] = next() >> 24;
        }
    }
};

void reportMegapixels(benchmark::State& state) {
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRow / 1e6, benchmark::Counter::kIsRate);
}

// Painting in place again and again keeps the row in cache, as a dab is.
void runPaint(benchmark::State& state, TLayerMode mode, bool withColourAlpha) {
    Rows rows;
    const SLayerParam* row = getLayerParam(mode);
    fptrPixelPut4core kernel = withColourAlpha ? row->fnPutA.pixel : row->fnPut;
    benchmark::DoNotOptimize(kernel);
    const uint32_t colour = 0xC0A05030u;
    for (auto _ : state) {
        for (int i = 0; i < kRow; ++i) kernel(&rows.dst[i], colour, rows.opacity[i]);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}

void runMerge(benchmark::State& state, TLayerMode mode) {
    Rows rows;
    fptrPixelPut4core kernel = getLayerMergeKernel(mode);
    benchmark::DoNotOptimize(kernel);
    for (auto _ : state) {
        for (int i = 0; i < kRow; ++i) kernel(&rows.dst[i], rows.src[i].all, 200);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}

[[maybe_unused]] const bool registered = [] {
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const TLayerMode mode = static_cast<TLayerMode>(m);
        const std::string name = std::string("/") + kModeNames[m];
        benchmark::RegisterBenchmark(("PaintPut" + name).c_str(),
                                     [=](benchmark::State& s) { runPaint(s, mode, false); });
        benchmark::RegisterBenchmark(("PaintPutA" + name).c_str(),
                                     [=](benchmark::State& s) { runPaint(s, mode, true); });
        benchmark::RegisterBenchmark(("LayerMerge" + name).c_str(),
                                     [=](benchmark::State& s) { runMerge(s, mode); });
    }
    return true;
}();

} // namespace
