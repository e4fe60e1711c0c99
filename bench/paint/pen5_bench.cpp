// The newest engine's dabs and strokes: dabs per second and nanoseconds per
// covered pixel by radius, nib and target, and input points per second of
// whole strokes. A tablet sends a sample every 5 ms or so; a stroke's point
// must cost far less than that.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"
#include "paint/strkmngr.h"
#include "pen5BenchSupport.h"

namespace {

using pen5bench::kDabs;
using pen5bench::kImage;

// Soft dabs at opacity 0.5 through the default puts of a stroke.
void BM_Pen5Dab(benchmark::State& state) {
    pen5bench::DabRig rig(float(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    for (auto _ : state) {
        rig.round();
        benchmark::ClobberMemory();
    }
    const double covered = double(state.iterations()) * rig.coveredMP();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDabs);
    state.counters["covered_MP/s"] = benchmark::Counter(covered, benchmark::Counter::kIsRate);
    state.counters["ns/covered_px"] =
        benchmark::Counter(covered * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pen5Dab)
    ->ArgNames({"r", "elliptic", "4ch"})
    ->ArgsProduct({{1, 5, 20, 50, 200}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A whole stroke of 400 input points, 1.5 pixels apart along a wave, at
// spacing 0.1 with pressure on the radius: input points per second.
void BM_Pen5Stroke(benchmark::State& state) {
    const float radius = float(state.range(0));
    constexpr int kPoints = 400;
    SPutContext ctx;
    CPutContextScope use(ctx);
    setupStrokePutFunctions(nullptr);
    TStroke stroke(0);
    stroke.m_drawColor = 0xFF336699u;
    CPenRender5 r(&stroke, false);
    pen5bench::setNib(r, radius, false);
    CStrokeMngr5 m(&stroke, &r);
    SStrokeParam p{};
    m.getParam(p);
    p.enbPrsRadius = true;
    p.smooth = 2;
    m.setParam(p);
    TMTC img(kImage, kImage);
    img.PixelFill(0xFF808080u);
    TChannel ch(kImage, kImage);
    std::vector<SStrokeData> pts;
    for (int i = 0; i < kPoints; ++i)
        pts.push_back({200.0f + 1.5f * float(i), 512.0f + 150.0f * std::sin(float(i) * 0.02f),
                       0.3f + 0.7f * std::fabs(std::sin(float(i) * 0.01f))});
    for (auto _ : state) {
        m.InitStroke(0, &img, &ch, &stroke);
        m.start(pts[0], nullptr, 0, 0, 0xFFFFFFFFu);
        for (int i = 1; i < kPoints; ++i) {
            m.add(pts[size_t(i)]);
            m.stroker();
        }
        for (int i = 0; i <= p.smooth; ++i) {
            m.add({pts.back().x, pts.back().y, 0.0f});
            m.stroker();
        }
        m.endStroke();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
    state.counters["us/point"] =
        benchmark::Counter(double(state.iterations()) * kPoints / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pen5Stroke)->ArgName("r")->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
