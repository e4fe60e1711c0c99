// The rows the merge spends its time in beside pixman doing the same kind of
// work on the same pixels, a row at a time on one thread: Add onto an opaque
// destination and mixed onto one with alpha at every opacity (pixman ADD on
// premultiplied pixels, the opacity as a solid mask), and the soft light mix
// (pixman SOFT_LIGHT). Megapixels per second of both and the ratio (above 1
// we are faster), in processor time of the thread.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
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

// What one case composes: the row kind (onto an opaque destination, or
// mixed onto one with alpha), the sources and the layer opacity.
enum class eSource { Opaque, Half, Layer, Runs };
struct SCase {
    TLayerMode mode;
    bool mix;
    eSource source;
    uint32_t opacity;
    // The instruction-set level of our rows: the best the processor has, or
    // a lower one, to see what machines without the wider forms get.
    TLayerRowIsa isa = TLayerRowIsa::Avx512Vbmi;
};

uint32_t sourcePixel(eSource kind, std::mt19937& rng, SRunPixels& runs) {
    switch (kind) {
    case eSource::Opaque:
        return rng() | 0xFF000000u;
    case eSource::Half:
        return (rng() & 0x00FFFFFFu) | 0x80000000u;
    case eSource::Layer:
        return layerPixel(rng);
    default:
        return runs.next(rng);
    }
}

void runCase(benchmark::State& state, const SCase& c) {
    CPixelThreadsScope one(1);
    std::mt19937 rng(77);
    const size_t n = size_t(kSide) * kSide;
    benchpx::TAlignedPixels src(n), srcPm(n), dst0(n), dst0Pm(n), dst(n), dstPm(n);
    SRunPixels srcRuns, dstRuns;
    for (size_t i = 0; i < n; ++i) {
        src[i] = sourcePixel(c.source, rng, srcRuns);
        srcPm[i] = premultiply(src[i]);
        dst0[i] = !c.mix                      ? (rng() | 0xFF000000u)
                  : c.source == eSource::Runs ? dstRuns.next(rng)
                                              : layerPixel(rng);
        dst0Pm[i] = premultiply(dst0[i]);
    }
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, srcPm.data(), kSide * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dstPm.data(), kSide * 4);
    // The layer opacity is pixman's solid mask; at full opacity there is none.
    const uint16_t m = uint16_t(c.opacity * 257u);
    const pixman_color_t solid{0, 0, 0, m};
    pixman_image_t* mask = c.opacity < 255 ? pixman_image_create_solid_fill(&solid) : nullptr;
    const pixman_op_t op = c.mode == LM_SOFTLIGHT ? PIXMAN_OP_SOFT_LIGHT : PIXMAN_OP_ADD;
    Pair t;
    t.threadTime = true;
    for (auto _ : state) {
        t.run(
            [&] {
                for (int32_t y = 0; y < kSide; ++y) {
                    const size_t o = size_t(y) * kSide;
                    auto* d = reinterpret_cast<sBGRA*>(dst.data() + o);
                    const auto* s = reinterpret_cast<const sBGRA*>(src.data() + o);
                    if (c.mix)
                        layerMixRowIsa(c.isa, c.mode, d, s, kSide, c.opacity);
                    else
                        layerBlendRowIsa(c.isa, c.mode, d, s, kSide, c.opacity);
                }
            },
            [&] { pixman_image_composite32(op, ps, mask, pd, 0, 0, 0, 0, 0, 0, kSide, kSide); },
            [&] {
                // Row by row in turns, so that the cache holds as much of
                // either side's destination when its run starts.
                for (size_t o = 0; o < n; o += kSide) {
                    std::memcpy(dst.data() + o, dst0.data() + o, size_t(kSide) * 4);
                    std::memcpy(dstPm.data() + o, dst0Pm.data() + o, size_t(kSide) * 4);
                }
            });
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(dstPm.data());
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    t.report(state, double(n) / 1e6);
}

const char* sourceName(eSource s) {
    switch (s) {
    case eSource::Opaque:
        return "opaque";
    case eSource::Half:
        return "half";
    case eSource::Layer:
        return "layer";
    default:
        return "runs";
    }
}

// The add rows at every opacity where they change form, with opaque
// sources, sources at half alpha and sources as layers hold them, onto an
// opaque destination (Blend) and onto one with alpha (Mix); pixman ADD with
// the opacity as a solid mask. The soft light mix beside pixman SOFT_LIGHT.
[[maybe_unused]] const bool registered = [] {
    for (bool mix : {false, true})
        for (eSource source : {eSource::Opaque, eSource::Half, eSource::Layer, eSource::Runs})
            for (uint32_t opacity : {255u, 254u, 128u, 1u, 0u}) {
                if (source == eSource::Runs && !mix) continue;
                const SCase c{LM_ADD, mix, source, opacity};
                const std::string name = std::string("Anchor/Add") + (mix ? "Mix" : "Blend") + "Row/" +
                                         sourceName(source) + "/opacity:" + std::to_string(opacity) +
                                         "/vs_pixman_ADD";
                benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) { runCase(s, c); })
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
    // The rows again at the lower levels, where the processor has a higher
    // one: what a machine with AVX2 only, with AVX-512 but without the byte
    // permutes, or with neither (the plain row) gets on the same pixels. At
    // full opacity pixman's add has no mask to scale by and runs at its
    // fastest, and at half opacity with one. pixman picks its own level at
    // run time and is the same on every row here: its add is SSE2 where it
    // has no wider form, so the plain row stands beside a like anchor.
    for (TLayerRowIsa isa : {TLayerRowIsa::Baseline, TLayerRowIsa::Avx2, TLayerRowIsa::Avx512}) {
        // Only where a level above it runs by default.
        if (!isLayerRowIsaAvailable(TLayerRowIsa(int(isa) + 1))) continue;
        const char* level = isa == TLayerRowIsa::Baseline ? "Plain/"
                            : isa == TLayerRowIsa::Avx2   ? "Avx2/"
                                                          : "Avx512/";
        for (bool mix : {false, true})
            for (eSource source : {eSource::Opaque, eSource::Half, eSource::Layer, eSource::Runs})
                for (uint32_t opacity : {255u, 128u}) {
                    if (source == eSource::Runs && !mix) continue;
                    const SCase c{LM_ADD, mix, source, opacity, isa};
                    const std::string name = std::string("Anchor/Add") + (mix ? "Mix" : "Blend") + "Row" +
                                             level + sourceName(source) +
                                             "/opacity:" + std::to_string(opacity) + "/vs_pixman_ADD";
                    benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) { runCase(s, c); })
                        ->UseRealTime()
                        ->Unit(benchmark::kMillisecond);
                }
    }
    const SCase soft{LM_SOFTLIGHT, true, eSource::Layer, 255};
    benchmark::RegisterBenchmark("Anchor/SoftLightMixRow/vs_pixman_SOFT_LIGHT",
                                 [soft](benchmark::State& s) { runCase(s, soft); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
