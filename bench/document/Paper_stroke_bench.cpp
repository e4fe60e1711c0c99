// Brush strokes through the document, end to end: each point goes through
// the stroke engine of its paint level into the flow image, the coverage is
// coloured into it, and the changed box is merged into the displayed
// pyramid, as the window does for every point. Points per second at dab
// radius 20 and 100, at the newest level (the level-5 engine) and at the
// second level (the document's own dab walk).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "support/benchPen.h"

namespace {

// A path across the paper that loops back, one point every 3 pixels.
void pathPoint(int64_t i, float& x, float& y) {
    const double t = double(i % 600) * 0.01;
    x = float(1000.0 + 700.0 * std::sin(t));
    y = float(750.0 + 500.0 * std::sin(1.7 * t));
}

void strokePoints(benchmark::State& state, ePaintLevel level) {
    BenchPen pen(float(state.range(0)));
    TStroke& stroke = pen.stroke;
    SPutContext ctx;
    CPutContextScope use(ctx);
    {
        auto P = std::make_unique<TPaper>(nullptr, 880000 + int32_t(level));
        P->LayerCreate("bench", P->getActiveFlow(), 2000, 1500);
        P->startPaintModeQS5();
        P->switchPaintLevel(level);
        P->buildPutContext(ctx, &stroke);
        TFlowImage& flow = *P->getActiveFlow();
        float x, y;
        pathPoint(0, x, y);
        if (level == PAINT_LEVEL_Qs5)
            P->eventStrokeBegin5(flow, stroke, x, y, 1.0f, false);
        else
            P->eventStrokeBegin2(flow, stroke, x, y, 1.0f, false);
        int64_t i = 1;
        for (auto _ : state) {
            pathPoint(i++, x, y);
            sBox box{0, 0, 0, 0};
            if (level == PAINT_LEVEL_Qs5) {
                P->eventStrokeAdd5(flow, stroke, x, y, 0.8f, false);
                P->getLastUpdateBox(stroke, box);
            } else {
                P->EventStrokeAdd2(flow, stroke, x, y, 0.8f, false, &box);
            }
            P->UpdateMergedImages(&box);
        }
        sBox all;
        if (level == PAINT_LEVEL_Qs5)
            P->eventStrokeEnd5(flow, stroke, all, false);
        else
            P->EventStrokeEnd(flow, stroke, all, false);
        state.counters["points/s"] = benchmark::Counter(double(i - 1), benchmark::Counter::kIsRate);
    }
}

void BM_StrokePointsLevel5(benchmark::State& state) {
    strokePoints(state, PAINT_LEVEL_Qs5);
}
BENCHMARK(BM_StrokePointsLevel5)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_StrokePointsLevel2(benchmark::State& state) {
    strokePoints(state, PAINT_LEVEL_Qs2);
}
BENCHMARK(BM_StrokePointsLevel2)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
