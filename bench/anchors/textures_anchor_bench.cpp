// Generated textures and the floor on a 4096 x 4096 layer. Clouds with
// options run beside libvips' perlin noise of the same size (both one
// thread, eight-bit output). The work is alike, not the same: our clouds
// add octaves of value noise over a texture tile (rocks also smooth it) and
// put it on the layer between two colours, perlin gives one band of
// gradient noise; the ratio is a rough yardstick, not a like-for-like one.
// Both sides write into memory they touched before (ours the layer, libvips
// a kept buffer): the counters give both rates, anchor time / ours, the
// page faults of each side an iteration, and the process's peak memory.
// The floor has no anchor; it reports its rate and peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <vips/vips.h>

#include <memory>
#include <string>

#include "anchors/vipsWarmOutput.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/fltGeometry.h"
#include "filters/fltTextures.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "support/anchorPair.h"

namespace {

constexpr int32_t kSide = 4096;

struct BenchWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}
};

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// An opaque grey layer bound to the filter driver.
struct Layer4096 {
    std::unique_ptr<TPaper> P;
    BenchWindow win;
    std::unique_ptr<CFlt4Core> core;
    sFlt4Params params;
    bool make() {
        P = std::make_unique<TPaper>(nullptr, 7);
        if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) return false;
        CBlockVMTC& img = *P->getLayerData(0)->imageTC;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) img.setPixel(x, y, 0xFF808080u);
        P->RefreshFlow(*P->getActiveFlow(), 0, false);
        win.P = P.get();
        core = std::make_unique<CFlt4Core>(&win, P->getActiveFlow(), 0, restoreFromFlow);
        return core->CheckParams() && makeFlt4Params(params, *core);
    }
};

void clouds(benchmark::State& state, int tile, int rocks) {
    Layer4096 l;
    if (!l.make()) {
        state.SkipWithError("no document");
        return;
    }
    sFltObj6 rec{};
    rec.data0.all = int32_t(0xFF203040u), rec.data1.all = int32_t(0xFFF0F0F0u), rec.data2.all = 77;
    rec.data3.w0 = uint16_t(tile), rec.data3.w1 = uint16_t(tile), rec.data4.w0 = 100,
    rec.data4.w1 = uint16_t(rocks);
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    const auto build = [&] {
        VipsImage* out = nullptr;
        return vips_perlin(&out, kSide, kSide, "cell_size", tile, "uchar", TRUE, "seed", 77, nullptr)
                   ? nullptr
                   : out;
    };
    benchpx::CVipsWarmOutput warm;
    bool anchorOk = false;
    if (VipsImage* out = build()) {
        anchorOk = benchpx::sameAsWriteToMemory(out, warm);
        g_object_unref(out);
    }
    const auto ours = [&] {
        if (!fltCloudsRocks4(&l.params, &rec, kFltObj6Size)) state.SkipWithError("filter failed");
    };
    const auto anchor = [&] {
        VipsImage* out = build();
        anchorOk = anchorOk && out && warm.write(out);
        if (out) g_object_unref(out);
    };
    // Once untimed, so that neither side's first touch of its output lands
    // in the timing.
    ours();
    benchpx::Pair t;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state)
        t.run([&] { benchpx::countFaults(oursFaults, ours); },
              [&] { benchpx::countFaults(anchorFaults, anchor); });
    if (!anchorOk) {
        state.SkipWithError("libvips did not write the whole output");
        return;
    }
    t.report(state, double(kSide) * kSide / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
    state.counters["peakMB"] = peakMB();
}

void floorPlanes(benchmark::State& state, bool v3, bool clear) {
    Layer4096 l;
    if (!l.make()) {
        state.SkipWithError("no document");
        return;
    }
    TMTC tex(256, 256);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            *tex.pixelAt(x, y) = sBGRA{.all = ((x / 32 + y / 32) % 2 ? 0xFFE0E0E0u : 0xC02040A0u)};
    SFltFloor rec;
    initFltFloor(rec);
    SFltFloorParam& f = rec.sfloor;
    f.x = 50, f.z = 50, f.y = 100.f, f.head = 0.3f, f.pitch = -0.2f;
    f.eye2scr = 100, f.skyheight = 200, f.alpha = 30, f.farcol.all = 0x00406080u;
    f.texEnbFlag = 3, f.drawfar = 1, f.version = v3 ? 3 : 2, f.maxfar = 40, f.clear = clear;
    f.tex0w = f.tex0h = f.tex1w = f.tex1h = 256;
    rec.stex[0].tc = rec.stex[1].tc = &tex;
    const fptrFilter4 fn = v3 ? fltFloor4v3 : fltFloor4;
    for (auto _ : state)
        if (!fn(&l.params, &rec, kFltFloorSize)) state.SkipWithError("filter failed");
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
    state.counters["peakMB"] = peakMB();
}

[[maybe_unused]] const bool registered = [] {
    if (VIPS_INIT("bench_anchors")) return false;
    for (const int tile : {256, 1024})
        for (const int rocks : {0, 60}) {
            const std::string name =
                std::string("CloudsRocks/") + (rocks ? "rocks" : "clouds") + "/tile" + std::to_string(tile);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { clouds(s, tile, rocks); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5);
        }
    for (const bool v3 : {false, true})
        for (const bool clear : {false, true}) {
            const std::string name =
                std::string("Floor/") + (v3 ? "v3" : "v2") + (clear ? "/transparent_fog" : "/colour_fog");
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& s) { floorPlanes(s, v3, clear); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5);
        }
    return true;
}();

} // namespace
