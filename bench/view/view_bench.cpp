// The document window's view: a full redraw of a 1920 x 1080 viewport from
// the merged level in use, and the merge thread's latency for one stroke box.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "image/dibSection.h"
#include "support/viewBench.h"
#include "view/mergeThread.h"
#include "view/viewResample.h"

namespace {

// A 3000 x 2000 document; scale in 1/36000, degree, the canvas hidden.
void redraw(benchmark::State& state, int32_t scale, float degree, bool checker) {
    const TViewGeom g = makeBenchView(scale, degree);
    const sSize ls = g.levelSize(g.GetImageIndex());
    TMTC level(ls);
    paintBenchLevel(level);
    TTC view(1920, 1080, true);
    const SViewResampleJob job{g, level, view, checker};
    for (auto _ : state) {
        StretchZoomRot(job, sBox{0, 0, 1920, 1080}, true, true);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * 1920 * 1080 / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(redraw, 100, 36000, 0.0f, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, 33, 12000, 0.0f, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, 400_30deg, 144000, 30.0f, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, 400_30deg_checker, 144000, 30.0f, true)->Unit(benchmark::kMillisecond);

struct SNoOwner : IMergeThreadOwner {
    void postMergeReady() override {}
    void postNavigatorUpdate(bool) override {}
    void postMergeFailure(TPaperFailure, const std::string&) override {}
};

// One 256 x 256 stroke box over 20 layers: from the request until the
// thread is idle with every level merged.
void BM_MergeLatency_StrokeBox_20Layers(benchmark::State& state) {
    static int32_t number = 70000;
    TPaper P(nullptr, ++number);
    P.changePaperSize(P.getActiveFlow(), 2000, 1500);
    for (int32_t i = 0; i < 20; ++i) {
        const int32_t idx = P.CreateLayer(i, i % 3 == 1 ? LM_MUL : LM_STD, 255 - 5 * i, true);
        CLayerData& l = *P.getLayerData(idx);
        l.imageTC->fillImage(sBox{50 * i, 40 * i, 900, 700}, 0xC0000000u | uint32_t(0x10305 * (i + 1)));
        l.updateMipmapCaches();
    }
    P.makeMergedImage();
    SNoOwner owner;
    TUpdateMergedImageThread t(false, &owner, P, number);
    const sRect r{600, 500, 856, 756};
    for (auto _ : state) {
        t.SetUpdatePaperRect(&r);
        t.SetMergedMipmapRect(sRect{0, 0, 0, 0}, 0);
        t.SetAllDoneMerge(false);
        t.SetStartMergeFlag();
        t.waitUntilSettled(60000);
    }
}
BENCHMARK(BM_MergeLatency_StrokeBox_20Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
