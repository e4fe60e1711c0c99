// Selection by colour range on a 4096 x 4096 layer with 1, 16 and 256
// picked colours, beside a plain loop of the same formula over a flat
// buffer of the same pixels (the floor: every colour divides at every
// pixel). The ratio is the floor's time over ours; the goal is at least 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "document/ColorMask.h"
#include "image/channel.h"
#include "image/vtc.h"
#include "support/anchorPair.h"

namespace {

constexpr int32_t kSide = 4096;

// An illustration-like layer: flat areas of a few dozen colours, soft
// noise over them, some transparent and half-transparent pixels.
struct SSource {
    std::unique_ptr<CBlockVMTC> tiled;
    std::vector<uint32_t> flat;
};

const SSource& source() {
    static const SSource s = [] {
        SSource r;
        r.tiled = std::make_unique<CBlockVMTC>(kSide, kSide);
        r.flat.resize(size_t(kSide) * kSide);
        std::mt19937 rng(140);
        uint32_t palette[48];
        for (uint32_t& c : palette) c = rng() & 0x00FFFFFFu;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t base = palette[((x / 96) * 7 + (y / 80) * 13) % 48];
                const uint32_t noise = rng() & 0x00070707u;
                const uint32_t a = (x / 64 + y / 64) % 11 == 0  ? 0u
                                   : (x / 64 + y / 64) % 7 == 0 ? 128u
                                                                : 255u;
                const uint32_t c = (a << 24) | ((base ^ noise) & 0x00FFFFFFu);
                r.flat[size_t(y) * kSide + size_t(x)] = c;
                r.tiled->setPixel(x, y, c);
            }
        return r;
    }();
    return s;
}

std::vector<SPicCol> picks(int32_t n) {
    std::vector<SPicCol> v(static_cast<size_t>(n));
    std::mt19937 rng{static_cast<uint32_t>(n)};
    for (int32_t i = 0; i < n; ++i) {
        v[size_t(i)].col = source().flat[rng() % source().flat.size()] | 0xFF000000u;
        v[size_t(i)].sign = i % 5 == 4 ? 0 : 1;
        v[size_t(i)].range = uint8_t(10 + rng() % 90);
    }
    return v;
}

// The floor: the formula as written, one division per colour and pixel.
void plainLoop(const std::vector<uint32_t>& src, std::vector<uint8_t>& out,
               const std::vector<SPicCol>& cols) {
    for (size_t i = 0; i < src.size(); ++i) {
        const uint32_t p = src[i], a = p >> 24;
        if (a < 2) continue;
        int32_t v = out[i];
        for (const SPicCol& c : cols) {
            const int32_t R = 2 * c.range * c.range;
            const int32_t db = int32_t(p & 255) - int32_t(c.col & 255);
            const int32_t dg = int32_t((p >> 8) & 255) - int32_t((c.col >> 8) & 255);
            const int32_t dr = int32_t((p >> 16) & 255) - int32_t((c.col >> 16) & 255);
            const float t = float(1.5 - double(db * db + dg * dg + dr * dr) / double(R));
            int32_t f = t <= 0.0f ? 0 : t >= 0.5f ? 255 : int32_t(t * 512.0f);
            if (f > 0 && f < 255 && a < 255) f = std::min(255, f + f * int32_t(255 - a) / 255);
            v = c.sign ? std::min(255, v + f) : std::max(0, v - f);
        }
        out[i] = uint8_t(v);
    }
}

void BM_ColorRangeRendering(benchmark::State& state) {
    const SSource& s = source();
    const std::vector<SPicCol> cols = picks(int32_t(state.range(0)));
    TChannel ch(kSide, kSide);
    std::vector<uint8_t> floor(s.flat.size());
    benchpx::Pair pair;
    for (auto _ : state) {
        pair.run(
            [&] {
                CColorMask cm;
                cm.setParam(SColorMask{}, s.tiled.get(), &ch, nullptr, TPoint{0, 0});
                cm.Rendering(cols.data(), int32_t(cols.size()));
                benchmark::DoNotOptimize(ch.m_pBuffer);
            },
            [&] {
                plainLoop(s.flat, floor, cols);
                benchmark::DoNotOptimize(floor.data());
            },
            [&] {
                ch.PixelFill(0);
                std::fill(floor.begin(), floor.end(), uint8_t(0));
            });
    }
    pair.report(state, double(kSide) * kSide / 1e6);
}
BENCHMARK(BM_ColorRangeRendering)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
