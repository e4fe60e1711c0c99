// Fall-off table builds per second for both engines, and image-nib builds
// (makeShape) in dabs per second for 256 x 256 and 512 x 512 nibs at zoom
// 50, 100 and 300 %. Mode 0 keeps the zoom (a stroke without pressure);
// mode 1 moves it over 4 neighbouring values (pressure wavering along a
// stroke), which the nib answers from its kept fills; mode 2 moves it over
// more values than are kept, so that every dab fills the array again.
//
// Zoom 300 lies beyond the zoom range of such large images (the range ends
// at 200 and 100 %); the bench sets it directly to measure the cost of an
// array of that size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "paint/gradeMap.h"
#include "paint/gradeMap5.h"
#include "paint/penShp.h"

namespace {

// Level 4: 2048 entries, two tables; the newest engine: 1024 entries.
template <class Map, int32_t Entries> void BM_GradeMapBuild(benchmark::State& state) {
    Map m(Entries);
    uint8_t type = 0;
    for (auto _ : state) {
        type = uint8_t((type + 1) % GMAP_MAX_NUM);
        m.setParam({type, 200, 100});
        benchmark::ClobberMemory();
    }
    state.counters["tables"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GradeMapBuild<CGradeMapObj, 2048>);
BENCHMARK(BM_GradeMapBuild<CGradeMapObj5, 1024>);

std::unique_ptr<CPenShapeObj> makeNib(int32_t side) {
    auto nib = std::make_unique<CPenShapeObj>();
    SGradeMapParam map{GMAP_LINEAR, 0, 0};
    SPenParam param{10000, 800, 300, 1000};
    nib->setData(&map, &param, nullptr);
    auto ch = std::make_unique<TChannel>(side, side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) *ch->seek(x, y) = uint8_t((x * x + y * 3) & 0xFF);
    nib->attachImage(std::move(ch), false);
    return nib;
}

// Args: image side, zoom, mode.
void BM_MakeShape(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0)), zoom = int32_t(state.range(1));
    const int32_t spread = state.range(2) == 0   ? 1
                           : state.range(2) == 1 ? 4
                                                 : int32_t(CPenBitmapShape5::kCachedFills) + 2;
    auto nib = makeNib(side);
    nib->zoomRate = zoom;
    CGradeMapObj5 map(1024);
    map.setParam({GMAP_LINEAR, 0, 0});
    CPenBitmapShape5 shape(&map);
    if (!shape.buildImage(nib.get())) {
        state.SkipWithError("buildImage failed");
        return;
    }
    int64_t i = 0;
    for (auto _ : state) {
        nib->zoomRate = zoom - int32_t(i % spread);
        shape.makeShape();
        benchmark::DoNotOptimize(shape.FPenShapeArray.data());
        ++i;
    }
    state.counters["dabs"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells"] = double(shape.FShapeSize.x) * double(shape.FShapeSize.y);
}
BENCHMARK(BM_MakeShape)
    ->ArgNames({"side", "zoom", "mode"})
    ->ArgsProduct({{256, 512}, {50, 100, 300}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
