// The level-4 brush engine: nib map builds per second at several radii,
// dabs per second of every render mode at radius 20 and 100, and blur dabs
// at radius 50 (the sliding window's own case).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/penShape4.h"

namespace {

// Centred round maps, rebuilt every time (as at every new radius step of a
// pressure stroke). Arg: radius in pixels.
void BM_Pen4NibBuild(benchmark::State& state) {
    CGradeMapObj map(PEN4_GRADE_MAP_ENTRIES);
    map.setParam({GMAP_ROUNDTOP, 100, 0});
    CPenShape shape(&map);
    shape.switchAreaMap(true);
    const fixp r = fixp(state.range(0)) << 16;
    for (auto _ : state) {
        shape.enable = false;
        if (!shape.buildRound(r)) state.SkipWithError("buildRound failed");
        benchmark::DoNotOptimize(shape.dataAry.data());
    }
    state.counters["nibs"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pen4NibBuild)->Arg(2)->Arg(10)->Arg(49)->Arg(50)->Arg(200);

// Real-time maps: one per dab of a pencil. Arg: radius.
void BM_Pen4RealTimeMap(benchmark::State& state) {
    CGradeMapObj map(PEN4_GRADE_MAP_ENTRIES);
    CPenShape shape(&map);
    shape.switchAreaMap(true);
    const fixp r = fixp(state.range(0)) << 16;
    fixp x = 100 << 16;
    for (auto _ : state) {
        x += 13107; // a fifth of a pixel further every dab
        shape.makeCircleMap(x, 100 << 16, true, r);
        benchmark::DoNotOptimize(shape.dataAry.data());
    }
    state.counters["maps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pen4RealTimeMap)->Arg(2)->Arg(10)->Arg(50);

// Args: render mode (7 = the flow-alpha pencil), radius. Dabs move a
// quarter pixel each, so a centred nib is reused as along a stroke.
void BM_Pen4Dab(benchmark::State& state) {
    const int32_t mode = int32_t(state.range(0));
    const float radius = float(state.range(1));
    const bool flow = mode == 7;
    SPutContext ctx;
    CPutContextScope use(ctx);
    TStroke stroke(0);
    stroke.m_drawColor = 0xFF2050C0u;
    CPenRender render(&stroke, false);
    SPenParam p{};
    initPenParam(p, radius);
    render.changePenParam(p);
    render.changeGradeParam({GMAP_ROUNDTOP, 100, 0});
    render.changeMode(flow ? uint8_t(PRMODE_Std) : uint8_t(mode), PSMODE_Std, flow ? 1 : 0, 0);
    SPenRenderAttr a{};
    a.param1.w0 = 20;
    a.param1.w1 = 30;
    render.changeRenderParam(a, 3);
    render.updatePenColor();
    const int32_t side = int32_t(radius) * 4 + 64;
    TMTC img(side, side);
    img.PixelFill(0xFF806040u);
    TChannel ch(side, side);
    ch.PixelFill(0);
    CBlockVMTC layer(side, side);
    layer.fillImageAll(0xFF406080u);
    const float c = float(side) / 2.0f;
    render.startRender(img, 0xFFFFFFFFu, c, c, 1.0f);
    float x = c;
    int64_t drawn = 0;
    for (auto _ : state) {
        x += 0.25f;
        if (x > c + 8.0f) x = c;
        const SStrokeData d{x, c, 0.5f};
        render.setBlurParam(&layer, radius);
        drawn += flow ? render.renderPen1(ch, d, 255, radius) : render.render(img, d, 0xFF2050C0u, radius);
    }
    // The double rub pen draws from its second capture on.
    if (drawn == 0 && state.iterations() > 16) state.SkipWithError("no dab drawn");
    state.counters["dabs"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pen4Dab)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {20, 100}});
BENCHMARK(BM_Pen4Dab)->Args({2, 50});

} // namespace
