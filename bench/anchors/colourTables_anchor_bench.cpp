// The colour table filters (levels, brightness/contrast, posterize) over a
// whole 4096 x 4096 layer beside libvips' maplut with the same table on the
// same pixels, on one thread and on eight. Our side runs the filter routine
// through the driver in place, in the layer's tiles; libvips writes its
// result into one buffer made and touched once, so that neither side pays
// for fresh pages (64 MB new every call would cost libvips some 16,000 page
// faults that a real caller pays once). The counters report megapixels per
// second and anchor time / ours.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/filterSimd.h"
#include "filters/fltColorFilters.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"
#include "support/anchorPair.h"

namespace {

using benchpx::Pair;

constexpr int32_t kSide = 4096;

struct BenchWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}
};

enum class TableCase { Levels, BrightnessContrast, Posterize };

struct SCase {
    fptrFilter4 routine;
    std::vector<uint8_t> record;
    sBGRA table[256];
};

SCase makeCase(TableCase c) {
    SCase s{};
    if (c == TableCase::Levels) {
        const uint8_t rec[24] = {12,  0, 20, 0, 80, 120, 100, 100, 240, 255, 230,
                                 250, 0, 10, 0, 0,  255, 245, 255, 255, 0};
        s.routine = fltLevels4;
        s.record.assign(rec, rec + 24);
        buildLevelsTable(s.table, rec);
    } else if (c == TableCase::BrightnessContrast) {
        const int32_t rec[4] = {12, 35, 1, 0};
        s.routine = fltBrightnessContrast4;
        s.record.resize(16);
        std::memcpy(s.record.data(), rec, 16);
        buildBrightnessContrastLinearTable(s.table, 12, 35);
    } else {
        const int32_t rec[2] = {5, 0};
        s.routine = fltPosterize4;
        s.record.resize(8);
        std::memcpy(s.record.data(), rec, 8);
        buildPosterizeTable(s.table, 5);
    }
    return s;
}

void runTable(benchmark::State& state, TableCase which, int threads, EFilterSimd form) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    auto P = std::make_unique<TPaper>(nullptr, 7);
    if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) {
        state.SkipWithError("no document");
        return;
    }
    CBlockVMTC& img = *P->getLayerData(0)->imageTC;
    std::vector<uint32_t> raw(size_t(kSide) * kSide), outBuf(size_t(kSide) * kSide, 0u);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t c = rng() | 0xFF000000u;
            img.setPixel(x, y, c);
            raw[size_t(y) * kSide + x] = c;
        }
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    BenchWindow win;
    win.P = P.get();
    SCase c = makeCase(which);
    CFlt4Core core(&win, P->getActiveFlow(), 0, c.routine);
    if (!core.CheckParams()) {
        state.SkipWithError("driver not bound");
        return;
    }
    CPixelThreadsScope ourThreads(threads);
    const CFilterSimdLimit limit(form);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(raw.data(), raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    VipsImage* lut = vips_image_new_from_memory(c.table, sizeof c.table, 256, 1, 4, VIPS_FORMAT_UCHAR);
    const auto ours = [&] {
        if (!core.Filter(c.record.data(), int32_t(c.record.size()))) state.SkipWithError("filter failed");
    };
    const auto anchor = [&] {
        VipsImage* out = nullptr;
        if (vips_maplut(in, &out, lut, nullptr)) {
            state.SkipWithError("libvips failed");
            return;
        }
        // An image over foreign memory is written once: the buffer is
        // wrapped anew each call.
        VipsImage* to =
            vips_image_new_from_memory(outBuf.data(), outBuf.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
        if (!to || vips_image_write(out, to)) state.SkipWithError("libvips failed");
        if (to) g_object_unref(to);
        g_object_unref(out);
    };
    ours();
    anchor();
    // libvips did write the buffer: every pixel is the table's.
    for (size_t i = 0; i < raw.size(); ++i) {
        const sBGRA v{.all = raw[i]};
        const sBGRA want{.B = c.table[v.B].B, .G = c.table[v.G].G, .R = c.table[v.R].R, .A = c.table[v.A].A};
        if (outBuf[i] != want.all) {
            state.SkipWithError("libvips' output is not the table's");
            break;
        }
    }
    Pair t;
    for (auto _ : state) t.run(ours, anchor);
    g_object_unref(lut);
    g_object_unref(in);
    vips_concurrency_set(1);
    t.report(state, double(kSide) * kSide / 1e6);
}

[[maybe_unused]] const bool registered = [] {
    const std::pair<const char*, TableCase> cases[] = {{"Levels", TableCase::Levels},
                                                       {"BrightnessContrast", TableCase::BrightnessContrast},
                                                       {"Posterize", TableCase::Posterize}};
    const auto reg = [](const std::string& name, TableCase which, int threads, EFilterSimd form) {
        benchmark::RegisterBenchmark(
            ("Anchor/ColourTable_" + name + "_4096x4096/vs_libvips_maplut/threads:" + std::to_string(threads))
                .c_str(),
            [=](benchmark::State& s) { runTable(s, which, threads, form); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (int threads : {1, 8})
        for (const auto& [name, which] : cases) reg(name, which, threads, EFilterSimd::Avx512);
    // The plain form, which a processor without AVX-512's byte permutes
    // (any AVX2 one among them) takes.
    for (int threads : {1, 8}) reg("Levels_plain", TableCase::Levels, threads, EFilterSimd::Plain);
    return true;
}();

} // namespace
