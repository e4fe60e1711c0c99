// The rows the merge spends its time in beside pixman doing the same kind of
// work on the same pixels, a row at a time on one thread: Add with the source
// at half opacity onto an opaque destination (pixman ADD through a solid half
// mask), Add and soft light mixed onto a destination with alpha (pixman ADD
// and SOFT_LIGHT on premultiplied pixels), the Add mix also on pixels in runs
// as layers hold them. Megapixels per second of both and
// the ratio (above 1 we are faster), in processor time of the thread.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/layerModes.h"
#include "image/pixelThreads.h"
#include "support/anchorPair.h"
#include "support/benchPixels.h"

namespace {

using benchpx::Pair;

constexpr int32_t kSide = 2048;

uint32_t premultiply(uint32_t c) {
    const uint32_t a = c >> 24;
    auto ch = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (ch((c >> 16) & 255) << 16) | (ch((c >> 8) & 255) << 8) | ch(c & 255);
}

// Pixels as a layer holds them: a third clear, a third opaque, the rest in
// between.
uint32_t layerPixel(std::mt19937& rng) {
    const uint32_t c = rng() & 0x00FFFFFFu;
    switch (rng() % 3) {
    case 0:
        return c;
    case 1:
        return c | 0xFF000000u;
    default:
        return c | ((rng() % 254 + 1) << 24);
    }
}

// The same kinds in runs of 1 to 64 pixels, as strokes and fills leave them:
// whole groups of eight clear, opaque or in between.
struct SRunPixels {
    uint32_t left = 0, kind = 0;
    uint32_t next(std::mt19937& rng) {
        if (left == 0) {
            left = 1 + rng() % 64;
            kind = rng() % 3;
        }
        --left;
        const uint32_t c = rng() & 0x00FFFFFFu;
        return kind == 0 ? c : kind == 1 ? (c | 0xFF000000u) : (c | ((rng() % 254 + 1) << 24));
    }
};

enum class eRow { AddHalfSource, AddMix, AddMixRuns, SoftLightMix };

void runRow(benchmark::State& state, eRow which) {
    CPixelThreadsScope one(1);
    std::mt19937 rng(77);
    const size_t n = size_t(kSide) * kSide;
    benchpx::TAlignedPixels src(n), srcPm(n), dst0(n), dst0Pm(n), dst(n), dstPm(n);
    const bool mix = which != eRow::AddHalfSource;
    SRunPixels srcRuns, dstRuns;
    for (size_t i = 0; i < n; ++i) {
        const bool runs = which == eRow::AddMixRuns;
        src[i] = runs ? srcRuns.next(rng) : layerPixel(rng);
        srcPm[i] = premultiply(src[i]);
        dst0[i] = runs ? dstRuns.next(rng) : mix ? layerPixel(rng) : (rng() | 0xFF000000u);
        dst0Pm[i] = premultiply(dst0[i]);
    }
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, srcPm.data(), kSide * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dstPm.data(), kSide * 4);
    const pixman_color_t half{0, 0, 0, 0x8080};
    pixman_image_t* mask = which == eRow::AddHalfSource ? pixman_image_create_solid_fill(&half) : nullptr;
    const TLayerMode mode = which == eRow::SoftLightMix ? LM_SOFTLIGHT : LM_ADD;
    const pixman_op_t op = which == eRow::SoftLightMix ? PIXMAN_OP_SOFT_LIGHT : PIXMAN_OP_ADD;
    const uint32_t opacity = which == eRow::AddHalfSource ? 128 : 255;
    Pair t;
    t.threadTime = true;
    for (auto _ : state) {
        t.run(
            [&] {
                for (int32_t y = 0; y < kSide; ++y) {
                    const size_t o = size_t(y) * kSide;
                    auto* d = reinterpret_cast<sBGRA*>(dst.data() + o);
                    const auto* s = reinterpret_cast<const sBGRA*>(src.data() + o);
                    if (mix)
                        layerMixRow(mode, d, s, kSide, opacity);
                    else
                        layerBlendRow(mode, d, s, kSide, opacity);
                }
            },
            [&] { pixman_image_composite32(op, ps, mask, pd, 0, 0, 0, 0, 0, 0, kSide, kSide); },
            [&] {
                std::memcpy(dst.data(), dst0.data(), n * 4);
                std::memcpy(dstPm.data(), dst0Pm.data(), n * 4);
            });
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(dstPm.data());
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    t.report(state, double(n) / 1e6);
}

void BM_AddHalfSourceRow(benchmark::State& state) {
    runRow(state, eRow::AddHalfSource);
}
void BM_AddMixRow(benchmark::State& state) {
    runRow(state, eRow::AddMix);
}
void BM_AddMixRowRuns(benchmark::State& state) {
    runRow(state, eRow::AddMixRuns);
}
void BM_SoftLightMixRow(benchmark::State& state) {
    runRow(state, eRow::SoftLightMix);
}
BENCHMARK(BM_AddHalfSourceRow)
    ->Name("Anchor/AddHalfSource/vs_pixman_ADD_half_mask")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMixRow)->Name("Anchor/AddMixRow/vs_pixman_ADD")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMixRowRuns)
    ->Name("Anchor/AddMixRow_runs/vs_pixman_ADD")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftLightMixRow)
    ->Name("Anchor/SoftLightMixRow/vs_pixman_SOFT_LIGHT")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
