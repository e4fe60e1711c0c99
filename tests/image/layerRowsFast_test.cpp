// The hand-written rows of the normal and add blends (and of the add and the
// soft light onto a destination with alpha) hold to the per-pixel kernels
// byte for byte: over
// every (destination, source, strength) triple of a channel, over every pair
// of alphas, and over rows built from runs of opaque, invisible and mixed
// pixels, so that whole groups take the copy and skip paths and groups that
// straddle runs take the arithmetic one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/Numeric.h"
#include "image/layerAddRowsAvx512.h"
#include "image/layerModes.h"
#include "image/layerRowsAvx2.h"

namespace {

struct Path {
    bool byDefault;
    TLayerRowIsa isa;
};

// The default rows and every level the processor has, so that on a
// processor with AVX-512 the AVX2 and plain AVX-512 forms are held to the
// kernels as well as the best one.
std::vector<Path> rowPaths() {
    std::vector<Path> v = {{true, TLayerRowIsa::Baseline}};
    for (TLayerRowIsa isa :
         {TLayerRowIsa::Baseline, TLayerRowIsa::Avx2, TLayerRowIsa::Avx512, TLayerRowIsa::Avx512Vbmi})
        if (isLayerRowIsaAvailable(isa)) v.push_back({false, isa});
    return v;
}

void blendRow(const Path& p, TLayerMode mode, std::vector<sBGRA>& dst, const std::vector<sBGRA>& src,
              int32_t count, uint32_t opacity, bool mix = false) {
    if (p.byDefault)
        (mix ? layerMixRow : layerBlendRow)(mode, dst.data(), src.data(), count, opacity);
    else
        (mix ? layerMixRowIsa : layerBlendRowIsa)(p.isa, mode, dst.data(), src.data(), count, opacity);
}

std::vector<sBGRA> byKernel(TLayerMode mode, std::vector<sBGRA> dst, const std::vector<sBGRA>& src,
                            int32_t count, uint32_t opacity, bool mix = false) {
    const SLayerParam* row = getLayerParam(mode);
    const fptrPixelPut4core kernel = mix ? row->fnMix.pixel : row->fnBlt.pixel;
    for (int32_t i = 0; i < count; ++i)
        kernel(&dst[size_t(i)], src[size_t(i)].all, div255(src[size_t(i)].A * (opacity & 255u)));
    return dst;
}

// Every row path over dst against the per-pixel kernel: the first pixel
// that differs, with the path that wrote it, or success.
::testing::AssertionResult rowsMatchKernel(TLayerMode mode, const std::vector<sBGRA>& dst,
                                           const std::vector<sBGRA>& src, int32_t count, uint32_t opacity,
                                           bool mix = false) {
    const std::vector<sBGRA> want = byKernel(mode, dst, src, count, opacity, mix);
    for (const Path& p : rowPaths()) {
        std::vector<sBGRA> got = dst;
        blendRow(p, mode, got, src, count, opacity, mix);
        if (got.size() != want.size()) return ::testing::AssertionFailure() << "the row changed its length";
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].all != want[i].all)
                return ::testing::AssertionFailure() << (p.byDefault ? std::string("the default rows")
                                                                     : "isa " + std::to_string(int(p.isa)))
                                                     << ", pixel " << i << ": 0x" << std::hex << got[i].all
                                                     << ", the kernel's 0x" << want[i].all;
    }
    return ::testing::AssertionSuccess();
}

const TLayerMode kFastModes[] = {LM_STD, LM_ADD, LM_PASSTHROUGH, LM_SOFTLIGHT};
// The pass-through blend runs the normal row. The default path counts too: on
// a processor with AVX-512 the add rows have forms of their own there.
const TLayerMode kExhaustiveModes[] = {LM_STD, LM_ADD};
// The modes whose mix onto a destination with alpha has a row of its own.
const TLayerMode kMixModes[] = {LM_ADD, LM_SOFTLIGHT};

// At opacity 255 the strength of a pixel is its source alpha; one row per
// source alpha holds every (destination, source) pair in its blue and green
// channels, red and the destination alpha from a generator.
TEST(LayerRowsFast, EveryChannelTripleMatchesTheKernel) {
    uint32_t seed = 77;
    auto rng = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<sBGRA> src(65536), dst(65536);
    for (uint32_t sa = 0; sa < 256; ++sa) {
        for (uint32_t j = 0; j < 65536; ++j) {
            src[j].all = (sa << 24) | ((rng() & 255u) << 16) | ((j >> 8) << 8) | (j & 255u);
            dst[j].all = (rng() & 0xFFFF0000u) | ((j & 255u) << 8) | (j >> 8);
        }
        for (TLayerMode mode : kExhaustiveModes) {
            ASSERT_TRUE(rowsMatchKernel(mode, dst, src, 65536, 255))
                << "mode " << int(mode) << " alpha " << sa;
        }
        // Soft light looks every (source, destination) pair up in its table.
        ASSERT_TRUE(rowsMatchKernel(LM_SOFTLIGHT, dst, src, 65536, 255, true))
            << "soft light mix, alpha " << sa;
    }
}

// The mixes onto a destination with alpha divide by the joined alpha: every
// pair of destination and source alpha, at full opacity, at half and at the
// lowest, with colours from a generator and at both ends of a channel.
TEST(LayerRowsFast, MixOverEveryAlphaPairMatchesTheKernel) {
    uint32_t seed = 5;
    auto rng = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<sBGRA> src(65536), dst(65536);
    for (int round = 0; round < 6; ++round) {
        for (uint32_t j = 0; j < 65536; ++j) {
            const uint32_t ends = round == 0 ? 0x00FFFFFFu : round == 1 ? 0x00FF00FFu : rng() & 0x00FFFFFFu;
            src[j].all = ((j & 255u) << 24) | (round < 2 ? ends : rng() & 0x00FFFFFFu);
            dst[j].all = ((j >> 8) << 24) | (round < 2 ? (~ends & 0x00FFFFFFu) : rng() & 0x00FFFFFFu);
        }
        for (TLayerMode mode : kMixModes)
            for (uint32_t opacity : {255u, 128u, 1u}) {
                ASSERT_TRUE(rowsMatchKernel(mode, dst, src, 65536, opacity, true))
                    << "mode " << int(mode) << " round " << round << " opacity " << opacity;
            }
    }
}

// The mixes onto a destination with alpha divide by the joined alpha through
// a float reciprocal: every numerator the rows can form (below 2^17) over
// every divisor gives the integer quotient, eight and sixteen lanes at a time.
TEST(LayerRowsFast, ReciprocalDivisionIsExactForEveryNumeratorAndDivisor) {
    struct SDivide {
        TLayerRowIsa isa;
        void (*divide)(const int32_t*, const int32_t*, int32_t*, int32_t);
    };
    const SDivide divides[] = {{TLayerRowIsa::Avx2, floorDivideAvx2},
                               {TLayerRowIsa::Avx512, floorDivideAvx512}};
    if (!isLayerRowIsaAvailable(TLayerRowIsa::Avx2)) GTEST_SKIP() << "no AVX2";
    constexpr int32_t kNumerators = 1 << 17;
    std::vector<int32_t> x(kNumerators), den(kNumerators), q(kNumerators);
    for (int32_t i = 0; i < kNumerators; ++i) x[size_t(i)] = i;
    for (const SDivide& f : divides) {
        if (!isLayerRowIsaAvailable(f.isa)) continue;
        for (int32_t d = 1; d < 256; ++d) {
            std::fill(den.begin(), den.end(), d);
            f.divide(x.data(), den.data(), q.data(), kNumerators);
            for (int32_t i = 0; i < kNumerators; ++i)
                ASSERT_EQ(q[size_t(i)], i / d)
                    << "numerator " << i << " divisor " << d << " isa " << int(f.isa);
        }
    }
}

// Runs of 1 to 40 pixels, each opaque, invisible or of random alphas, at
// random lengths, offsets and opacities (some above 255: only the low byte
// counts), blended and mixed onto destinations with runs of their own.
TEST(LayerRowsFast, RunsOfOpaqueAndInvisiblePixelsMatchTheKernel) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t count = int32_t(rng() % 300);
        const int32_t offset = int32_t(rng() % 8);
        std::vector<sBGRA> src(size_t(count + offset) + 1), dst(src.size());
        for (size_t i = 0; i < src.size();) {
            const uint32_t kind = rng() % 3, len = 1 + rng() % 40;
            for (uint32_t k = 0; k < len && i < src.size(); ++k, ++i) {
                const uint32_t c = rng();
                src[i].all = kind == 0 ? (c | 0xFF000000u) : kind == 1 ? (c & 0x00FFFFFFu) : c;
                // Opaque destinations in long runs, so that whole groups of
                // the mix take the plain add.
                dst[i].all = kind == 2 && len > 20 ? (rng() | 0xFF000000u) : rng();
            }
        }
        const uint32_t opacities[] = {255u, 0u, 1u, 128u, 254u, 0x100u + 200u, uint32_t(rng())};
        const uint32_t opacity = opacities[rng() % 7];
        const std::vector<sBGRA> s(src.begin() + offset, src.end());
        const std::vector<sBGRA> d(dst.begin() + offset, dst.end());
        for (TLayerMode mode : kFastModes)
            for (bool mix : {false, true}) {
                if (mix && mode == LM_PASSTHROUGH) continue; // its mix takes the opacity alone
                ASSERT_TRUE(rowsMatchKernel(mode, d, s, count, opacity, mix))
                    << "trial " << trial << " mode " << int(mode) << " mix " << mix << " opacity " << opacity;
            }
    }
}

// The add mix sorts blocks of 64 pixels by their alphas: runs long enough
// to fill whole blocks with invisible sources, with sources onto pixels of
// alpha 0, with opaque sources onto opaque pixels, and with anything, at
// every offset from the block edges, so that each form meets the others at
// a block's edge and in the groups of sixteen and the pixels left after the
// last block.
TEST(LayerRowsFast, AddMixBlocksOfEveryKindMatchTheKernel) {
    std::mt19937 rng(64);
    enum { Clear, Opaque, Mixed, Faint };
    auto sourcePixel = [&](uint32_t kind) -> uint32_t {
        const uint32_t c = rng() & 0x00FFFFFFu;
        switch (kind) {
        case Clear:
            return c;
        case Opaque:
            return c | 0xFF000000u;
        case Faint: // strength 0 below full opacity although the alpha is not
            return c | ((1u + rng() % 2u) << 24);
        default:
            return c | (rng() & 0xFF000000u);
        }
    };
    auto destPixel = [&](uint32_t kind) -> uint32_t {
        const uint32_t c = rng() & 0x00FFFFFFu;
        return kind == Clear ? c : kind == Opaque ? (c | 0xFF000000u) : (c | (rng() & 0xFF000000u));
    };
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t offset = int32_t(rng() % 64);
        const int32_t count = int32_t(rng() % 700);
        std::vector<sBGRA> src(size_t(count + offset) + 1), dst(src.size());
        for (size_t i = 0; i < src.size();) {
            const uint32_t sKind = rng() % 4, dKind = rng() % 3, len = 64 + rng() % 200;
            for (uint32_t k = 0; k < len && i < src.size(); ++k, ++i) {
                src[i].all = sourcePixel(sKind);
                dst[i].all = destPixel(dKind);
            }
        }
        const uint32_t opacities[] = {255u, 255u, 0u, 1u, 128u, 254u};
        const uint32_t opacity = opacities[rng() % 6];
        const std::vector<sBGRA> s(src.begin() + offset, src.end());
        const std::vector<sBGRA> d(dst.begin() + offset, dst.end());
        ASSERT_TRUE(rowsMatchKernel(LM_ADD, d, s, count, opacity, true))
            << "trial " << trial << " opacity " << opacity;
    }
}

// The add mix tells blocks of 64 pixels apart by their alphas and, after a
// block that needs the arithmetic, leaves the next one to eight untested:
// blocks of each kind after 0 to 10 blocks of mixed alphas, so that each
// kind meets the arithmetic both untested and tested, then a tail of 0 to
// 63 pixels, at full opacity and below.
TEST(LayerRowsFast, AddMixBlockKindsAfterMixedBlocksMatchTheKernel) {
    std::mt19937 rng(4096);
    enum { Mixed, NoSource, OntoEmpty, OpaqueSource, OpaqueDestination, OpaqueBoth, kKinds };
    auto alphaOf = [&](bool clear, bool opaque) -> uint32_t {
        const uint32_t pick = rng() % 3;
        if (clear) return 0;
        if (opaque) return 255;
        return pick == 0 ? 0u : pick == 1 ? 255u : 1 + rng() % 254;
    };
    auto fill = [&](sBGRA* s, sBGRA* d, int32_t n, int kind) {
        for (int32_t i = 0; i < n; ++i) {
            s[i].all = (rng() & 0x00FFFFFFu) |
                       alphaOf(kind == NoSource, kind == OpaqueSource || kind == OpaqueBoth) << 24;
            d[i].all = (rng() & 0x00FFFFFFu) |
                       alphaOf(kind == OntoEmpty, kind == OpaqueDestination || kind == OpaqueBoth) << 24;
        }
    };
    for (int kind = NoSource; kind < kKinds; ++kind)
        for (int32_t mixed = 0; mixed <= 10; ++mixed) {
            // mixed blocks, ten of the kind, three mixed, ten of the kind, a tail.
            const int32_t tail = (mixed * 23 + kind * 7) % 64;
            const int32_t count = 64 * (mixed + 23) + tail;
            std::vector<sBGRA> src(static_cast<size_t>(count)), dst(src.size());
            int32_t at = 0;
            for (const auto& [n, k] : {std::pair{mixed, int(Mixed)}, std::pair{10, kind},
                                       std::pair{3, int(Mixed)}, std::pair{10, kind}}) {
                fill(src.data() + at, dst.data() + at, 64 * n, k);
                at += 64 * n;
            }
            fill(src.data() + at, dst.data() + at, tail, int(rng() % kKinds));
            for (uint32_t opacity : {255u, 128u, 1u}) {
                ASSERT_TRUE(rowsMatchKernel(LM_ADD, dst, src, count, opacity, true))
                    << "kind " << kind << " after " << mixed << " mixed blocks, opacity " << opacity;
            }
        }
}

} // namespace
