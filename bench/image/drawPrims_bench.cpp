// Throughput of the rasterisers: round dabs a second at brush-like radii
// (sub-pixel positions, so the rim is sampled as in a stroke), and pixels a
// second of anti-aliased and plain lines.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/drawPrims.h"

namespace {

constexpr int32_t kSide = 512;

// Dab centres walk a fixed pseudo-random path over the middle of the image,
// so every dab lies wholly inside and the rim position varies.
struct DabPath {
    uint32_t seed = 77;
    float next(float margin) {
        seed = seed * 1664525u + 1013904223u;
        return margin + static_cast<float>(seed >> 8) / 16777216.0f * (kSide - 2.0f * margin);
    }
};

void reportDabs(benchmark::State& state) {
    state.counters["dabs"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_exDrawCircle8(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    TChannel ch(kSide, kSide);
    ch.PixelFill(0);
    DabPath path;
    for (auto _ : state) {
        const float x = path.next(r + 1), y = path.next(r + 1);
        exDrawCircle8(ch, x, y, r, 255, 0.8f, true, false);
        benchmark::ClobberMemory();
    }
    reportDabs(state);
}

void BM_qs11_DrawCircle8(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    TChannel ch(kSide, kSide);
    ch.PixelFill(0);
    DabPath path;
    for (auto _ : state) {
        const float x = path.next(r + 1), y = path.next(r + 1);
        qs11_DrawCircle(ch, x, y, r, 255, 0.8f, true, true);
        benchmark::ClobberMemory();
    }
    reportDabs(state);
}

void BM_exDrawCircle32(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    TMTC img(kSide, kSide);
    img.PixelFill(0xFF808080u);
    DabPath path;
    for (auto _ : state) {
        const float x = path.next(r + 1), y = path.next(r + 1);
        exDrawCircle(img, x, y, r, 0xFF2050A0u, 0.8f, true, true);
        benchmark::ClobberMemory();
    }
    reportDabs(state);
}

// Lines across the image in a fan of directions; the counter is the pixels
// the lines cover (one per step of the major axis).
template <class Draw> void runLines(benchmark::State& state, Draw&& draw) {
    TMTC img(kSide, kSide);
    img.PixelFill(0xFF000000u);
    int64_t pixels = 0;
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t t = (i++ * 37) % kSide;
        const int32_t x0 = 0, y0 = t, x1 = kSide - 1, y1 = kSide - 1 - t;
        draw(img, i & 1 ? x0 : y0, i & 1 ? y0 : x0, i & 1 ? x1 : y1, i & 1 ? y1 : x1);
        pixels += kSide;
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

void BM_drawAALine(benchmark::State& state) {
    runLines(state, [](TMTC& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        drawAALine(img, x0, y0, x1, y1, 0xFFFFFFFFu, 200, pixelPutAlphaSIMD);
    });
}

void BM_drawLine(benchmark::State& state) {
    runLines(state, [](TMTC& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        drawLine(img, x0, y0, 255, x1, y1, 255, 0xFFFFFFFFu, pixelPutAlpha);
    });
}

void BM_DrawLineAntialias(benchmark::State& state) {
    runLines(state, [](TMTC& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        DrawLine(img, float(x0) + 0.3f, float(y0) + 0.6f, float(x1), float(y1), 0xFFFFFFFFu, true);
    });
}

// A 200-pixel-wide triangle filled with soft edges; the counter is its area.
void BM_DrawPolygonTriangle(benchmark::State& state) {
    TChannel ch(kSide, kSide);
    const sPos tri[3] = {{40, 60}, {240, 90}, {120, 260}};
    for (auto _ : state) {
        ch.PixelFill(0);
        DrawPolygon(ch, tri, 3);
        benchmark::ClobberMemory();
    }
    const double area = 0.5 * ((240.0 - 40) * (260 - 60) - (120.0 - 40) * (90 - 60));
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * area, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_exDrawCircle8)->Arg(2)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_qs11_DrawCircle8)->Arg(2)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_exDrawCircle32)->Arg(2)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_drawAALine);
BENCHMARK(BM_drawLine);
BENCHMARK(BM_DrawLineAntialias);
BENCHMARK(BM_DrawPolygonTriangle);
