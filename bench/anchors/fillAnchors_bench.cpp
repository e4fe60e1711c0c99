// The figure fills beside pixman on the same outline: ours fills an ellipse
// 4000 pixels wide and a star of 1000 vertices with anti-aliased coverage
// into an 8-bit channel; pixman adds the same outline, as a fan of triangles
// from its centre, into an a8 image. Both rates are in megapixels of the
// figure's box a second; the ratio is ours / anchor.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/fillMngr.h"

namespace {

constexpr int32_t kEllipseW = 4000, kEllipseH = 2400;
constexpr int32_t kStarVertices = 1000, kStarSize = 2000;

// The n points are evenly spaced in angle, and the first is not repeated at the end, so whoever
// uses the outline has to close it. Coordinates run from 0 to the full 4000 by 2400, about the
// centre (2000, 1200).
std::vector<sFPos> ellipseOutline(int32_t n) {
    std::vector<sFPos> pts;
    const double pi = std::acos(-1.0);
    for (int32_t i = 0; i < n; ++i) {
        const double t = 2 * pi * i / n;
        pts.push_back(
            {float(kEllipseW / 2.0 * (1 + std::cos(t))), float(kEllipseH / 2.0 * (1 + std::sin(t)))});
    }
    return pts;
}

// The radius swings seven times a turn between 0.65 and 0.95 of c, that is 650 to 950 pixels, so
// the figure stays inside its 2000-pixel box. Each angle has one radius, which lets a fan from the
// centre cover the star without overlaps.
std::vector<sFPos> starOutline() {
    std::vector<sFPos> pts;
    const double pi = std::acos(-1.0), c = kStarSize / 2.0;
    for (int32_t i = 0; i < kStarVertices; ++i) {
        const double t = 2 * pi * i / kStarVertices, r = c * (0.8 + 0.15 * std::sin(7 * t));
        pts.push_back({float(c + r * std::cos(t)), float(c + r * std::sin(t))});
    }
    return pts;
}

// Needs an outline that every ray from the centre crosses once. The triangles are added up, so any
// overlap would count its coverage twice.
std::vector<pixman_triangle_t> fan(const std::vector<sFPos>& pts, sFPos centre) {
    std::vector<pixman_triangle_t> tris;
    auto fx = [](double v) { return pixman_double_to_fixed(v); };
    for (size_t i = 0; i < pts.size(); ++i) {
        const sFPos& a = pts[i];
        // The modulo joins the last point back to the first, giving as many triangles as points.
        const sFPos& b = pts[(i + 1) % pts.size()];
        tris.push_back({{fx(centre.x), fx(centre.y)}, {fx(a.x), fx(a.y)}, {fx(b.x), fx(b.y)}});
    }
    return tris;
}

template <class F> double seconds(F&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ours(channel) fills the figure; pixman gets the fan.
template <class Ours>
void runFill(benchmark::State& state, int32_t w, int32_t h, const std::vector<pixman_triangle_t>& tris,
             Ours&& ours) {
    TStroke stroke(0);
    SPutContext ctx;
    CPutContextScope use(ctx);
    TChannel ch(w, h);
    // With null bits pixman allocates the pixels itself and frees them with the last unref.
    pixman_image_t* a8 = pixman_image_create_bits(PIXMAN_a8, w, h, nullptr, 0);
    double tOurs = 0, tAnchor = 0;
    for (auto _ : state) {
        // Clearing our channel stays outside the timed call.
        ch.PixelFill(0);
        tOurs += seconds([&] { ours(stroke, ch); });
        tAnchor += seconds([&] { pixman_add_triangles(a8, 0, 0, int(tris.size()), tris.data()); });
        benchmark::ClobberMemory();
    }
    const double mp = double(state.iterations()) * w * h / 1e6;
    state.counters["ours"] = mp / tOurs;
    state.counters["anchor"] = mp / tAnchor;
    // The megapixels cancel out, so this equals ours / anchor: 20 ms against our 10 ms gives 2.
    state.counters["ratio"] = tAnchor / tOurs;
    pixman_image_unref(a8);
}

void BM_AnchorEllipseFillPixmanFan(benchmark::State& state) {
    // With 4000 chords the polygon strays less than 0.001 pixel from the true ellipse, so both
    // sides fill practically the same figure.
    const auto tris = fan(ellipseOutline(4000), {kEllipseW / 2.0f, kEllipseH / 2.0f});
    runFill(state, kEllipseW + 2, kEllipseH + 2, tris, [](TStroke& stroke, TChannel& ch) {
        // The filler is built inside the timed call, so its setup counts towards our time.
        SFillLimits limits;
        limits.layerSize = {ch.m_dwWidth, ch.m_dwHeight};
        CEllipseFiller f(limits, &stroke, true, 0);
        f.initEllipseFill({0.0f, 0.0f}, {float(kEllipseW - 1), float(kEllipseH - 1)});
        f.setAlphaMode(255);
        f.ellipseFill(ch);
    });
}
BENCHMARK(BM_AnchorEllipseFillPixmanFan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorPolygonFillPixmanFan(benchmark::State& state) {
    const std::vector<sFPos> pts = starOutline();
    const auto tris = fan(pts, {kStarSize / 2.0f, kStarSize / 2.0f});
    // The same points feed both sides; capturing them by reference is fine because runFill calls
    // the lambda before it returns.
    runFill(state, kStarSize, kStarSize, tris, [&](TStroke& stroke, TChannel& ch) {
        SFillLimits limits;
        limits.layerSize = {ch.m_dwWidth, ch.m_dwHeight};
        CPolygonFiller f(limits, &stroke, true);
        f.initPolygonFill(pts.data(), int32_t(pts.size()));
        f.setAlphaMode(255);
        f.polygonFill(ch);
    });
}
BENCHMARK(BM_AnchorPolygonFillPixmanFan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
