// The layer list at its limit of 10000 entries: inserting, deleting and
// moving layers and sets, and the walks the layer panel makes on every
// change (rows, copy captions, visibility). Reported in operations a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "document/LayerMngr.h"

namespace {

constexpr int32_t kPaper = 64;

// Every fiftieth entry opens a set of ten layers, so the walks meet sets.
class BigList {
public:
    BigList() {
        m_prevMax = getLayerPreviewMax();
        setLayerPreviewMax(4); // keeps 10000 previews small
        list.setPaperSize(kPaper, kPaper);
        while (list.Count() + 12 <= LAYER_COUNT_LIMIT - 2) {
            if (list.Count() % 50 == 0) {
                const int32_t e = list.InsertLayerSet(list.Count(), LM_STD, "set", true);
                for (int32_t k = 0; k < 10; ++k) list.addLayerAt(e, kPaper, kPaper, LM_STD, false, 255, true);
            } else {
                list.addLayer(kPaper, kPaper, LM_STD, false, 255, true);
            }
        }
        for (int32_t i = 0; i < list.Count(); ++i) list.setDefaultCaption(i, 1);
    }
    ~BigList() { setLayerPreviewMax(m_prevMax); }
    CLayerMngr list;

private:
    int32_t m_prevMax;
};

BigList& bigList() {
    static BigList b;
    return b;
}

void reportOps(benchmark::State& state, int64_t opsPerIteration) {
    state.counters["ops"] =
        benchmark::Counter(double(state.iterations()) * double(opsPerIteration), benchmark::Counter::kIsRate);
}

// A new raster layer made and inserted in the middle, then deleted again.
void BM_InsertDeleteNewLayer(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    const int32_t mid = m.Count() / 2 + 1;
    for (auto _ : state) {
        const int32_t pos = m.insertLayer(mid, kPaper, kPaper, LM_STD, false, 255, true);
        benchmark::DoNotOptimize(pos);
        m.deleteLayer(pos);
    }
    reportOps(state, 2);
}
BENCHMARK(BM_InsertDeleteNewLayer)->Unit(benchmark::kMicrosecond);

// An existing record out at the bottom and back in at the bottom: the
// longest shift of the list, with the renumbering.
void BM_RemoveInsertRecord(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    for (auto _ : state) {
        CLayerMngr::LayerPtr l = m.removeAt(0);
        m.insertLayer(0, std::move(l));
    }
    reportOps(state, 2);
}
BENCHMARK(BM_RemoveInsertRecord)->Unit(benchmark::kMicrosecond);

// The bottom layer to the top and back.
void BM_MoveLayerAcrossTheList(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    const int32_t top = m.Count() - 1;
    for (auto _ : state) {
        m.moveLayer(top, 0);
        m.moveLayer(0, top);
    }
    reportOps(state, 2);
}
BENCHMARK(BM_MoveLayerAcrossTheList)->Unit(benchmark::kMicrosecond);

// The bottom set (12 entries) to the top and back.
void BM_MoveLayerSetAcrossTheList(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    const int32_t top = m.Count() - 1;
    for (auto _ : state) {
        m.MoveLayerSet(11, top);
        m.MoveLayerSet(top, 0);
    }
    reportOps(state, 2);
}
BENCHMARK(BM_MoveLayerSetAcrossTheList)->Unit(benchmark::kMicrosecond);

// The walks behind a redraw of the layer panel.
void BM_ListviewRows(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.getListviewableLayerCount());
        benchmark::DoNotOptimize(m.LayerIndex2ListviewIndex(m.Count() - 1));
    }
    reportOps(state, 2);
}
BENCHMARK(BM_ListviewRows)->Unit(benchmark::kMicrosecond);

// A copy caption checks every title of the list against two patterns.
void BM_GetCopyCaption(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    std::string caption;
    for (auto _ : state) {
        m.GetCopyCaption(m.Count() / 2, caption);
        benchmark::DoNotOptimize(caption);
    }
    reportOps(state, 1);
}
BENCHMARK(BM_GetCopyCaption)->Unit(benchmark::kMicrosecond);

// Show one layer alone, then everything again.
void BM_VisOnlyEx(benchmark::State& state) {
    CLayerMngr& m = bigList().list;
    for (auto _ : state) {
        m.visOnlyEx(m.Count() / 2);
        m.visAll(true);
    }
    reportOps(state, 2);
}
BENCHMARK(BM_VisOnlyEx)->Unit(benchmark::kMicrosecond);

} // namespace
