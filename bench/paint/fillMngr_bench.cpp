// Figure fills: rows per second for an ellipse 4000 pixels wide and a
// polygon of 1000 vertices, written as coverage into an 8-bit channel (the
// selection form of the fills). bench/anchors runs them beside pixman.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/elps.h"
#include "paint/fillMngr.h"

namespace {

constexpr int32_t kEllipseW = 4000, kEllipseH = 2400;
constexpr int32_t kPolyVertices = 1000, kPolySize = 2000;

// A star-shaped outline: every vertex on a circle with a wobbling radius.
std::vector<sFPos> polygonPoints() {
    std::vector<sFPos> pts;
    const double pi = std::acos(-1.0), c = kPolySize / 2.0;
    for (int32_t i = 0; i < kPolyVertices; ++i) {
        const double t = 2 * pi * i / kPolyVertices, r = c * (0.8 + 0.15 * std::sin(7 * t));
        pts.push_back({float(c + r * std::cos(t)), float(c + r * std::sin(t))});
    }
    return pts;
}

void rowsPerSecond(benchmark::State& state, int64_t rows) {
    state.counters["rows"] =
        benchmark::Counter(double(state.iterations()) * double(rows), benchmark::Counter::kIsRate);
}

void BM_EllipseFill(benchmark::State& state) {
    TStroke stroke(0);
    SPutContext ctx;
    CPutContextScope use(ctx);
    TChannel ch(kEllipseW + 2, kEllipseH + 2);
    ch.PixelFill(0);
    SFillLimits limits;
    limits.layerSize = {ch.m_dwWidth, ch.m_dwHeight};
    int64_t rows = 0;
    for (auto _ : state) {
        CEllipseFiller f(limits, &stroke, true, 0);
        f.initEllipseFill({0.0f, 0.0f}, {float(kEllipseW - 1), float(kEllipseH - 1)});
        f.setAlphaMode(255);
        rows = f.ellipseFill(ch);
        benchmark::ClobberMemory();
    }
    rowsPerSecond(state, rows);
}
BENCHMARK(BM_EllipseFill)->Unit(benchmark::kMillisecond);

void BM_PolygonFill(benchmark::State& state) {
    TStroke stroke(0);
    SPutContext ctx;
    CPutContextScope use(ctx);
    TChannel ch(kPolySize, kPolySize);
    ch.PixelFill(0);
    SFillLimits limits;
    limits.layerSize = {kPolySize, kPolySize};
    const std::vector<sFPos> pts = polygonPoints();
    int64_t rows = 0;
    for (auto _ : state) {
        CPolygonFiller f(limits, &stroke, true);
        f.initPolygonFill(pts.data(), int32_t(pts.size()));
        f.setAlphaMode(255);
        rows = f.polygonFill(ch);
        benchmark::ClobberMemory();
    }
    rowsPerSecond(state, rows);
}
BENCHMARK(BM_PolygonFill)->Unit(benchmark::kMillisecond);

} // namespace
