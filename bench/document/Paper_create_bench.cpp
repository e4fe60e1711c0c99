// What an empty document costs to make and what a first stroke adds: the
// document made as File > New makes it, one stroke painted through the
// level-5 engine, and the stroke's box merged into the pyramid, at 4000 x
// 3000 and 10000 x 10000. Milliseconds per case, with the resident memory
// the case added (MB) and the process's peak (MB).
//
// The peak is a high-water mark of the whole process, so it means something
// only for the first case run: run one case a process for it, e.g.
//   bench_document --benchmark_filter='BM_CreateEmpty/10000'
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "support/benchPen.h"
#include "support/processMemory.h"

namespace {

using benchmem::residentMB;

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

std::unique_ptr<TPaper> createDocument(int32_t w, int32_t h) {
    auto P = std::make_unique<TPaper>(nullptr, 881000);
    if (!P->eventEditCreate("bench", P->getActiveFlow(), w, h, 350, false, false)) return nullptr;
    return P;
}

// Makes the document and frees it again.
void BM_CreateEmpty(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const double before = residentMB();
    double added = 0;
    for (auto _ : state) {
        auto P = createDocument(w, h);
        if (!P) {
            state.SkipWithError("the document could not be made");
            return;
        }
        added = residentMB() - before;
    }
    state.counters["addedMB"] = added;
    state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_CreateEmpty)
    ->Args({4000, 3000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Makes the document, paints one stroke of radius 20 across 1000 pixels and
// merges what it changed on every level.
void BM_CreateStrokeMerge(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const double before = residentMB();
    double added = 0;
    for (auto _ : state) {
        BenchPen pen(20.0f);
        TStroke& stroke = pen.stroke;
        SPutContext ctx;
        CPutContextScope use(ctx);
        auto P = createDocument(w, h);
        if (!P) {
            state.SkipWithError("the document could not be made");
            return;
        }
        P->startPaintModeQS5();
        P->switchPaintLevel(PAINT_LEVEL_Qs5);
        P->buildPutContext(ctx, &stroke);
        TFlowImage& flow = *P->getActiveFlow();
        P->eventStrokeBegin5(flow, stroke, 500.0f, 500.0f, 1.0f, false);
        for (int32_t i = 1; i <= 333; ++i) {
            const float x = 500.0f + 3.0f * float(i);
            const float y = 500.0f + 100.0f * std::sin(float(i) * 0.05f);
            P->eventStrokeAdd5(flow, stroke, x, y, 0.8f, false);
        }
        sBox all{0, 0, 0, 0};
        P->eventStrokeEnd5(flow, stroke, all, false);
        P->UpdateMergedImages(&all);
        added = residentMB() - before;
    }
    state.counters["addedMB"] = added;
    state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_CreateStrokeMerge)
    ->Args({4000, 3000})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
