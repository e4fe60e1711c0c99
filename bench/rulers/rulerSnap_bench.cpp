// Ruler snapping as a stroke meets it: nanoseconds per snapped position for
// every kind of ruler (a tablet sends a few hundred positions a second, and
// each one passes through here before it is painted), and the snap table the
// ellipse ruler builds at the first move of each stroke.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"

namespace {

const sRect kPaper{0, 0, 2000, 1500};

// A wandering pen path of n positions over the paper.
std::vector<sFPos> penPath(size_t n) {
    std::vector<sFPos> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / double(n);
        v[i] = {float(1000 + 700 * std::cos(6.1 * t) + 37 * std::sin(97 * t)),
                float(750 + 500 * std::sin(4.3 * t) + 29 * std::cos(71 * t))};
    }
    return v;
}

template <class F> void perPosition(benchmark::State& state, F snapOne) {
    const std::vector<sFPos> path = penPath(4096);
    size_t i = 0;
    for (auto _ : state) {
        sFPos p = path[i];
        snapOne(p);
        benchmark::DoNotOptimize(p);
        i = (i + 1) & (path.size() - 1);
    }
    // One iteration is one position: the time per iteration is the figure.
    state.SetItemsProcessed(state.iterations());
}

const sFPos kStart{800, 900};

void BM_SnapParallel(benchmark::State& state) {
    TParallelData r(false);
    r.setAngle(0.4f, false);
    r.setSnapWay(proWay3, false);
    r.setSnapType(kStart, {900, 950});
    perPosition(state, [&](sFPos& p) { r.snapPaint(kStart, p); });
}
BENCHMARK(BM_SnapParallel);

void BM_SnapRadiant(benchmark::State& state) {
    TRadiantData r(kPaper, false);
    perPosition(state, [&](sFPos& p) { r.snapPaint(kStart, p); });
}
BENCHMARK(BM_SnapRadiant);

// The window's work for each position on an ellipse ruler: the table index
// it has reached and the point on the snap ellipse.
void BM_SnapEllipse(benchmark::State& state) {
    TCircleRulerData r(kPaper, false);
    r.setRadius({400, 250}, false);
    r.setAngle(0.3f, false);
    r.makeSnapPoints(kStart);
    perPosition(state, [&](sFPos& p) {
        benchmark::DoNotOptimize(r.getSnapIndex(p));
        p = r.getSnapPos(p);
    });
}
BENCHMARK(BM_SnapEllipse);

// range(0): the ruler type. range(1): 0 projects onto a line chosen once
// (a freehand stroke), 1 chooses anew at every position (a straight figure
// being dragged).
void BM_SnapPerspective(benchmark::State& state) {
    TPerspectiveData r(false);
    if (state.range(0) == 1) r.initOnePointParam(kPaper);
    if (state.range(0) == 2) r.initTwoPointParam(kPaper);
    if (state.range(0) == 3) r.initThreePointParam(kPaper);
    r.setSnapPaint(kStart, {700, 880});
    const bool choose = state.range(1) != 0;
    perPosition(state, [&](sFPos& p) {
        if (choose) r.setSnapPaint(kStart, p);
        r.snapPaint(kStart, p);
    });
}
BENCHMARK(BM_SnapPerspective)->ArgsProduct({{1, 2, 3}, {0, 1}});

// A dragged box on a two-point floor: the decision and the four corners.
void BM_SnapPerspectiveBox(benchmark::State& state) {
    TPerspectiveData r(false);
    r.initTwoPointParam(kPaper);
    const sFPos start{900, 1000};
    perPosition(state, [&](sFPos& p) {
        sFPos c1, c2, c3, c4;
        r.setSnapBox(start, p);
        r.snapBox(start, p, c1, c2, c3, c4);
        benchmark::DoNotOptimize(c2);
        p = c4;
    });
}
BENCHMARK(BM_SnapPerspectiveBox);

void BM_EllipseMakeSnapPoints(benchmark::State& state) {
    TCircleRulerData r(kPaper, false);
    r.setRadius({400, 250}, false);
    r.setAngle(0.3f, false);
    const std::vector<sFPos> path = penPath(64);
    size_t i = 0;
    for (auto _ : state) {
        r.makeSnapPoints(path[i]);
        benchmark::DoNotOptimize(r.snapPoints().data());
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_EllipseMakeSnapPoints)->Unit(benchmark::kMicrosecond);

} // namespace
