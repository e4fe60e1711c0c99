// Megapixels per second of the flood fill and the seed fill over a 4096 x
// 4096 image, flat (one colour) and noisy (every pixel a little off a grey,
// within the tolerance), each filling the whole image from its centre.
//
// The floor is a plain scanline fill written here: a stack of seeds, the
// same premultiplied per-channel test, one byte a pixel for the result and
// nothing else (no queue of ranges, no edge passes, no limiting channel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "paint/floodFill.h"
#include "paint/seedFill.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr uint8_t kTolerance = 8;

const TMTC& testImage(bool noisy) {
    static TMTC* images[2] = {nullptr, nullptr};
    TMTC*& img = images[noisy ? 1 : 0];
    if (!img) {
        img = new TMTC(kSide, kSide);
        std::mt19937 rnd(12345);
        for (int32_t y = 0; y < kSide; ++y) {
            sBGRA* row = img->pixelAt(0, y);
            for (int32_t x = 0; x < kSide; ++x) {
                const auto jitter = [&] { return noisy ? int(rnd() % 7) - 3 : 0; };
                row[x].B = uint8_t(120 + jitter());
                row[x].G = uint8_t(128 + jitter());
                row[x].R = uint8_t(136 + jitter());
                row[x].A = 255;
            }
        }
    }
    return *img;
}

void setPixels(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

// The floor: a plain scanline fill with a stack of seeds.
void plainScanlineFill(const TMTC& img, std::vector<uint8_t>& out, sPos start, uint8_t tol) {
    const int32_t w = img.m_dwWidth, h = img.m_dwHeight;
    const sBGRA s = *img.pixelAt(start.x, start.y);
    const int32_t sb = int32_t(div255(s.B * s.A)), sg = int32_t(div255(s.G * s.A)),
                  sr = int32_t(div255(s.R * s.A));
    const auto match = [&](int32_t x, int32_t y) {
        const sBGRA& p = *img.pixelAt(x, y);
        return std::abs(int32_t(p.A) - s.A) <= tol && std::abs(int32_t(div255(p.B * p.A)) - sb) <= tol &&
               std::abs(int32_t(div255(p.G * p.A)) - sg) <= tol &&
               std::abs(int32_t(div255(p.R * p.A)) - sr) <= tol;
    };
    std::vector<sPos> stack{start};
    while (!stack.empty()) {
        const sPos p = stack.back();
        stack.pop_back();
        uint8_t* row = &out[size_t(p.y) * size_t(w)];
        if (row[p.x]) continue;
        int32_t l = p.x, r = p.x;
        while (l > 0 && !row[l - 1] && match(l - 1, p.y)) --l;
        while (r + 1 < w && !row[r + 1] && match(r + 1, p.y)) ++r;
        for (int32_t x = l; x <= r; ++x) row[x] = 255;
        for (int32_t ny : {p.y - 1, p.y + 1}) {
            if (ny < 0 || ny >= h) continue;
            const uint8_t* nrow = &out[size_t(ny) * size_t(w)];
            bool inRun = false;
            for (int32_t x = l; x <= r; ++x) {
                const bool ok = !nrow[x] && match(x, ny);
                if (ok && !inRun) stack.push_back({x, ny});
                inRun = ok;
            }
        }
    }
}

void BM_PlainScanlineFill(benchmark::State& state) {
    const TMTC& img = testImage(state.range(0) != 0);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.assign(size_t(kSide) * kSide, 0);
        plainScanlineFill(img, out, sPos{kSide / 2, kSide / 2}, kTolerance);
        benchmark::DoNotOptimize(out.data());
    }
    setPixels(state);
}
BENCHMARK(BM_PlainScanlineFill)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: noisy, anti-aliased edges.
void BM_FloodFill(benchmark::State& state) {
    const TMTC& img = testImage(state.range(0) != 0);
    TChannel res(kSide, kSide);
    for (auto _ : state) {
        res.PixelFill(0);
        CQLFloodFiller f(img, res, sPos{0, 0}, sRect{0, 0, kSide, kSide}, kTolerance);
        f.FIsAntiAlias = state.range(1) != 0;
        f.FloodFill(sPos{kSide / 2, kSide / 2});
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_FloodFill)
    ->ArgNames({"noisy", "aa"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Limit 2 s^2 for s = 8, as the document passes it.
void BM_SeedFill(benchmark::State& state) {
    const TMTC& img = testImage(state.range(0) != 0);
    TChannel res(kSide, kSide);
    for (auto _ : state) {
        res.PixelFill(0);
        CSeedFillTCWithAlpha f(SEED_FILL_DOCUMENT_CAPACITY, img, res, sRect{0, 0, kSide, kSide});
        f.start(sPos{kSide / 2, kSide / 2}, 2 * 8 * 8);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_SeedFill)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
