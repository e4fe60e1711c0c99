// One redraw of the ruler overlay per kind at its worst, at full HD and 4K:
// parallel lines one pixel apart (rows, two slanted families, three
// families), radial rays every degree, an ellipse at 32 x zoom, a receding
// perspective grid zoomed out and in, and one line with ends billions of
// pixels out.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/TrueCnvs.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerDraw.h"

namespace {

constexpr int32_t kSizes[2][2] = {{1920, 1080}, {3840, 2160}};

TMTC& overlay(int32_t which) {
    static TMTC img[2] = {TMTC(kSizes[0][0], kSizes[0][1]), TMTC(kSizes[1][0], kSizes[1][1])};
    return img[which];
}

void clear(TMTC& img) {
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) img.pixelAt(x, y)->all = 0x00FFFFFFu;
}

void BM_ParallelSpacing1(benchmark::State& state) {
    TMTC& img = overlay(int32_t(state.range(0)));
    const auto way = static_cast<TParallelRulerSnapWay>(state.range(1));
    TParallelData p(false);
    p.setVisible(true);
    p.setSpace(1, false);
    p.setSnapWay(way, false);
    // Rows for one way, slanted families otherwise.
    p.setAngle(way == proWay1 ? 0.0f : 0.3f, false);
    clear(img);
    for (auto _ : state) {
        p.drawRuler(img, 0, 1, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ParallelSpacing1)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

void BM_RadialStep1(benchmark::State& state) {
    TMTC& img = overlay(int32_t(state.range(0)));
    TRadiantData r(sRect{0, 0, img.m_dwWidth, img.m_dwHeight}, false);
    r.setVisible(true);
    r.setSpace(1, false);
    clear(img);
    const sFPos c{img.m_dwWidth / 2.0f, img.m_dwHeight / 2.0f};
    for (auto _ : state) {
        r.drawRuler(img, c, 0.1f, 1, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RadialStep1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EllipseZoom32(benchmark::State& state) {
    TMTC& img = overlay(int32_t(state.range(0)));
    TCircleRulerData e(sRect{0, 0, 400, 300}, false);
    e.viewRulerData().ctrlCenter.pos = {img.m_dwWidth / 2.0f, img.m_dwHeight / 2.0f};
    clear(img);
    for (auto _ : state) {
        e.drawRuler(img, 0.2f, 32, false, false, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EllipseZoom32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A one-point ruler whose floor runs almost to its vanishing point, so the
// rows go on until they crowd, placed in the view at the zoom.
TPerspectiveData recedingRuler(float scale, const TMTC& img) {
    TPerspectiveData p(false);
    p.initOnePointParam(sRect{0, 0, 1000, 800});
    p.prepareMovePoint();
    p.completeMovePoint();
    const float ox = img.m_dwWidth / 2.0f - 500 * scale, oy = img.m_dwHeight / 2.0f - 400 * scale;
    auto place = [&](SControlPoint& c) { c.pos = {ox + c.pos.x * scale, oy + c.pos.y * scale}; };
    SPersGridData& g = p.viewGridPoint();
    const sFPos v = p.viewVanishings()[0].vanishingPoint.pos;
    g.floorPoint3.pos = {v.x + (g.floorPoint1.pos.x - v.x) / 500, v.y + (g.floorPoint1.pos.y - v.y) / 500};
    g.floorPoint4.pos = {v.x + (g.floorPoint2.pos.x - v.x) / 500, v.y + (g.floorPoint2.pos.y - v.y) / 500};
    SPersLineData& eye = p.viewEyeLevel();
    for (SControlPoint* c : {&eye.movePoint, &eye.rotPoint1, &eye.rotPoint2}) place(*c);
    for (SVanishingPoint& vp : p.viewVanishings()) {
        place(vp.vanishingPoint);
        for (SPersLineData* l : {&vp.persLine1, &vp.persLine2})
            for (SControlPoint* c : {&l->movePoint, &l->rotPoint1, &l->rotPoint2}) place(*c);
    }
    for (SControlPoint* c : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint})
        place(*c);
    return p;
}

void BM_PerspectiveGrid(benchmark::State& state) {
    TMTC& img = overlay(int32_t(state.range(0)));
    const float scale = state.range(1) == 0 ? 1.0f / 32 : 32.0f;
    TPerspectiveData p = recedingRuler(scale, img);
    clear(img);
    for (auto _ : state) {
        p.drawPers(img, 0, scale, false, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PerspectiveGrid)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_LineFromFarOutside(benchmark::State& state) {
    TMTC& img = overlay(1);
    for (auto _ : state) {
        drawOverlayLine(img, {-2147483648.0f, -2147483648.0f}, {2147483648.0f, 2147483648.0f}, 0xFF000000u,
                        255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineFromFarOutside)->Unit(benchmark::kMicrosecond);

} // namespace
