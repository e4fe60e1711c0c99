// What recording costs a stroke: the time per recorded point (buffered, a
// batch of sixteen written as one packet) beside the time per drawn point
// of the newest engine, with the recorder off and on. The recording share
// of a drawn point is the difference of the last two over the second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "support/benchPen.h"

namespace {

void pathPoint(int64_t i, float& x, float& y) {
    const double t = double(i % 600) * 0.01;
    x = float(500.0 + 300.0 * std::sin(t));
    y = float(400.0 + 250.0 * std::sin(1.7 * t));
}

// A document of the newest level recording with the pen and renderers.
struct BenchDoc {
    BenchPen pen;
    TStroke& stroke = pen.stroke;
    SPutContext ctx;
    CPutContextScope use{ctx};
    std::unique_ptr<TPaper> P;

    explicit BenchDoc(float radius) : pen(radius) {
        P = std::make_unique<TPaper>(nullptr, 881000);
        P->recorder()->setOwnerRenderers(&pen.render4, &pen.render5);
        P->LayerCreate("bench", P->getActiveFlow(), 1000, 800);
        P->startPaintModeQS5();
        P->switchPaintLevel(PAINT_LEVEL_Qs5);
        P->buildPutContext(ctx, &stroke);
    }
    ~BenchDoc() { P.reset(); }
    // Starts the stream afresh when it grew large, outside the timing.
    void keepSmall(benchmark::State& state, bool open) {
        CEventMngr& rec = *P->recorder();
        if (rec.curLength < (64u << 20)) return;
        state.PauseTiming();
        rec.startRecording(&stroke, nullptr, 42, 42);
        if (open) rec.pushEventStrokeBegin(0, 0, 1);
        state.ResumeTiming();
    }
};

// The recorder alone: one point added to the open stroke.
void BM_RecordDocumentStrokePoint(benchmark::State& state) {
    BenchDoc doc(5.0f);
    CEventMngr& rec = *doc.P->recorder();
    rec.pushEventStrokeBegin(0, 0, 1);
    int64_t i = 0;
    for (auto _ : state) {
        float x, y;
        pathPoint(i++, x, y);
        benchmark::DoNotOptimize(rec.pushEventStrokeAdd(x, y, 0.8f));
        if ((i & 0xFFFF) == 0) doc.keepSmall(state, true);
    }
    rec.pushEventStrokeEnd();
    state.counters["points/s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordDocumentStrokePoint);

// One point drawn through the document, the recorder off (0) or on (1),
// at dab radius 3 (where recording weighs most) and 20.
void BM_DrawStrokePoint(benchmark::State& state) {
    const bool record = state.range(0) != 0;
    BenchDoc doc(float(state.range(1)));
    TFlowImage& flow = *doc.P->getActiveFlow();
    float x, y;
    pathPoint(0, x, y);
    doc.P->eventStrokeBegin5(flow, doc.stroke, x, y, 1.0f, record);
    int64_t i = 1;
    for (auto _ : state) {
        pathPoint(i++, x, y);
        doc.P->eventStrokeAdd5(flow, doc.stroke, x, y, 0.8f, record);
        if (record && (i & 0xFFFF) == 0) doc.keepSmall(state, true);
    }
    sBox all;
    doc.P->eventStrokeEnd5(flow, doc.stroke, all, false);
    state.counters["points/s"] = benchmark::Counter(double(i - 1), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawStrokePoint)->ArgsProduct({{0, 1}, {3, 20}})->Unit(benchmark::kMicrosecond);

// The share itself: the same points recorded, then drawn without the
// recorder, 64 at a time; "record/draw %" is the recorder's cost over the
// drawing's (the target is under 5).
void BM_RecordShareOfDrawnPoint(benchmark::State& state) {
    BenchDoc doc(float(state.range(0)));
    CEventMngr& rec = *doc.P->recorder();
    TFlowImage& flow = *doc.P->getActiveFlow();
    float x, y;
    pathPoint(0, x, y);
    doc.P->eventStrokeBegin5(flow, doc.stroke, x, y, 1.0f, false);
    rec.pushEventStrokeBegin(x, y, 1.0f);
    using clock = std::chrono::steady_clock;
    clock::duration recorded{}, drawn{};
    int64_t i = 1;
    for (auto _ : state) {
        const int64_t first = i;
        const auto t0 = clock::now();
        for (int32_t k = 0; k < 64; ++k) {
            pathPoint(first + k, x, y);
            benchmark::DoNotOptimize(rec.pushEventStrokeAdd(x, y, 0.8f));
        }
        const auto t1 = clock::now();
        for (int32_t k = 0; k < 64; ++k) {
            pathPoint(first + k, x, y);
            doc.P->eventStrokeAdd5(flow, doc.stroke, x, y, 0.8f, false);
        }
        recorded += t1 - t0;
        drawn += clock::now() - t1;
        i += 64;
        if ((i & 0xFFFF) < 64) doc.keepSmall(state, true);
    }
    sBox all;
    doc.P->eventStrokeEnd5(flow, doc.stroke, all, false);
    rec.pushEventStrokeEnd();
    state.counters["record/draw %"] =
        drawn.count() > 0 ? 100.0 * double(recorded.count()) / double(drawn.count()) : 0.0;
    state.counters["points/s"] = benchmark::Counter(double(i - 1), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordShareOfDrawnPoint)->Arg(3)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace
