// The add rows (onto an opaque destination and onto one with its own alpha)
// against a plain per-pixel computation written here from the add rule, at
// the opacities where the rows change form (0, 1, half, 254, full), over
// sources and destinations that are all clear, all partial, all opaque or
// mixed pixel by pixel, at lengths and offsets that leave every kind of
// tail, on the default rows and on every instruction-set level the
// processor has; and every pair of alphas at every opacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/layerModes.h"

namespace {

uint32_t mulShift255(uint32_t x) {
    return (x * 32897u) >> 23;
}

uint32_t byteOf(uint32_t px, int c) {
    return (px >> (8 * c)) & 255u;
}

// The add onto an opaque destination: each colour channel gains the source
// scaled by its strength, clamped; the destination keeps its alpha.
uint32_t naiveAddBlend(uint32_t d, uint32_t s, uint32_t opacity) {
    const uint32_t a = mulShift255((s >> 24) * (opacity & 255u));
    if (a == 0) return d;
    uint32_t out = d & 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        out |= std::min(255u, byteOf(d, c) + mulShift255(byteOf(s, c) * a)) << (8 * c);
    return out;
}

// The add onto a destination with alpha: both colours weighted by their
// alphas, summed and brought back by the joined alpha (rounded down,
// clamped).
uint32_t naiveAddMix(uint32_t d, uint32_t s, uint32_t opacity) {
    const uint32_t a = mulShift255((s >> 24) * (opacity & 255u));
    if (a == 0) return d;
    const uint32_t ad = d >> 24;
    const uint32_t an = ad + a - mulShift255(ad * a);
    uint32_t out = an << 24;
    for (int c = 0; c < 3; ++c) out |= std::min(255u, (byteOf(d, c) * ad + byteOf(s, c) * a) / an) << (8 * c);
    return out;
}

enum class eAlphas { Clear, Partial, Opaque, Mixed };

const char* alphasName(eAlphas k) {
    switch (k) {
    case eAlphas::Clear:
        return "clear";
    case eAlphas::Partial:
        return "partial";
    case eAlphas::Opaque:
        return "opaque";
    default:
        return "mixed";
    }
}

uint32_t pixelOf(eAlphas kind, std::mt19937& rng) {
    // Colours at the ends of a channel as often as in between, so that the
    // clamp and the zero source both show.
    uint32_t c = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t pick = rng() % 4;
        const uint32_t v = pick == 0 ? 0u : pick == 1 ? 255u : rng() & 255u;
        c |= v << (8 * ch);
    }
    uint32_t alpha = 0;
    switch (kind) {
    case eAlphas::Clear:
        alpha = 0;
        break;
    case eAlphas::Partial:
        alpha = 1 + rng() % 254; // 1..254, 1 and 2 giving strength 0 at low opacities
        break;
    case eAlphas::Opaque:
        alpha = 255;
        break;
    case eAlphas::Mixed: {
        const uint32_t pick = rng() % 3;
        alpha = pick == 0 ? 0u : pick == 1 ? 255u : 1 + rng() % 254;
        break;
    }
    }
    return c | alpha << 24;
}

struct SPath {
    bool byDefault;
    TLayerRowIsa isa;
};

std::vector<SPath> paths() {
    std::vector<SPath> v = {{true, TLayerRowIsa::Baseline}};
    for (TLayerRowIsa isa :
         {TLayerRowIsa::Baseline, TLayerRowIsa::Avx2, TLayerRowIsa::Avx512, TLayerRowIsa::Avx512Vbmi})
        if (isLayerRowIsaAvailable(isa)) v.push_back({false, isa});
    return v;
}

void runRow(const SPath& p, bool mix, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity) {
    if (p.byDefault)
        (mix ? layerMixRow : layerBlendRow)(LM_ADD, d, s, n, opacity);
    else
        (mix ? layerMixRowIsa : layerBlendRowIsa)(p.isa, LM_ADD, d, s, n, opacity);
}

const uint32_t kOpacities[] = {0, 1, 128, 254, 255};
const eAlphas kKinds[] = {eAlphas::Clear, eAlphas::Partial, eAlphas::Opaque, eAlphas::Mixed};

// Every row kind, opacity and pair of alpha kinds, on rows long enough for
// whole blocks of 64 and at lengths and offsets that leave every tail.
TEST(LayerAddRows, MatchThePlainAddAtEveryOpacityAndAlphaKind) {
    std::mt19937 rng(132);
    const int32_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 200, 517};
    for (bool mix : {false, true})
        for (uint32_t opacity : kOpacities)
            for (eAlphas sKind : kKinds)
                for (eAlphas dKind : kKinds)
                    for (int32_t n : lengths) {
                        const int32_t offset = int32_t(rng() % 16);
                        // One pixel past the row on each side shows a row that
                        // writes beyond its count.
                        std::vector<sBGRA> src(size_t(n + offset + 1)), dst(src.size());
                        for (size_t i = 0; i < src.size(); ++i) {
                            src[i].all = pixelOf(sKind, rng);
                            dst[i].all = pixelOf(dKind, rng);
                        }
                        std::vector<sBGRA> want = dst;
                        for (int32_t i = 0; i < n; ++i) {
                            const size_t k = size_t(offset + i);
                            want[k].all = mix ? naiveAddMix(dst[k].all, src[k].all, opacity)
                                              : naiveAddBlend(dst[k].all, src[k].all, opacity);
                        }
                        for (const SPath& p : paths()) {
                            std::vector<sBGRA> got = dst;
                            runRow(p, mix, got.data() + offset, src.data() + offset, n, opacity);
                            for (size_t i = 0; i < got.size(); ++i)
                                ASSERT_EQ(got[i].all, want[i].all)
                                    << (mix ? "mix" : "blend") << " opacity " << opacity << " source "
                                    << alphasName(sKind) << " destination " << alphasName(dKind) << " length "
                                    << n << " isa " << (p.byDefault ? -1 : int(p.isa)) << " pixel "
                                    << int(i) - offset;
                        }
                    }
}

// Runs of each kind, as strokes leave them, so that runs meet inside the
// groups and blocks the rows test at once: every opacity, both row kinds.
TEST(LayerAddRows, RunsOfEveryKindMatchThePlainAdd) {
    std::mt19937 rng(2026);
    for (int trial = 0; trial < 120; ++trial) {
        const int32_t n = int32_t(rng() % 1500);
        std::vector<sBGRA> src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
        for (size_t i = 0; i < src.size();) {
            const eAlphas sKind = kKinds[rng() % 4], dKind = kKinds[rng() % 4];
            const uint32_t len = 1 + rng() % 150;
            for (uint32_t k = 0; k < len && i < src.size(); ++k, ++i) {
                src[i].all = pixelOf(sKind, rng);
                dst[i].all = pixelOf(dKind, rng);
            }
        }
        for (bool mix : {false, true})
            for (uint32_t opacity : kOpacities) {
                std::vector<sBGRA> want = dst;
                for (size_t i = 0; i < want.size(); ++i)
                    want[i].all = mix ? naiveAddMix(dst[i].all, src[i].all, opacity)
                                      : naiveAddBlend(dst[i].all, src[i].all, opacity);
                for (const SPath& p : paths()) {
                    std::vector<sBGRA> got = dst;
                    runRow(p, mix, got.data(), src.data(), n, opacity);
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i].all, want[i].all)
                            << "trial " << trial << (mix ? " mix" : " blend") << " opacity " << opacity
                            << " isa " << (p.byDefault ? -1 : int(p.isa)) << " pixel " << i;
                }
            }
    }
}

// Every pair of source and destination alphas at every opacity, on every
// level: one row holds each pair once (and a few more, so that its length is
// no multiple of a vector or a block), in order, which puts pixels of one
// destination alpha together in whole blocks; then scattered, which mixes
// the kinds inside every group, at the opacities where the rows change form.
TEST(LayerAddRows, EveryPairOfAlphasAtEveryOpacityMatchesThePlainAdd) {
    constexpr int32_t kPairs = 256 * 256, kLength = kPairs + 13;
    std::mt19937 rng(515);
    for (bool scattered : {false, true}) {
        std::vector<sBGRA> src(kLength), dst(kLength);
        for (int32_t i = 0; i < kLength; ++i) {
            // An odd multiplier permutes the pairs.
            const uint32_t pair = scattered ? (uint32_t(i) * 40503u) & 0xFFFFu : uint32_t(i) & 0xFFFFu;
            src[size_t(i)].all = (pixelOf(eAlphas::Clear, rng) & 0x00FFFFFFu) | (pair & 255u) << 24;
            dst[size_t(i)].all = (pixelOf(eAlphas::Clear, rng) & 0x00FFFFFFu) | (pair >> 8) << 24;
        }
        for (bool mix : {false, true})
            for (uint32_t opacity = 0; opacity < 256; ++opacity) {
                if (scattered &&
                    std::find(std::begin(kOpacities), std::end(kOpacities), opacity) == std::end(kOpacities))
                    continue;
                std::vector<sBGRA> want = dst;
                for (size_t i = 0; i < want.size(); ++i)
                    want[i].all = mix ? naiveAddMix(dst[i].all, src[i].all, opacity)
                                      : naiveAddBlend(dst[i].all, src[i].all, opacity);
                for (const SPath& p : paths()) {
                    std::vector<sBGRA> got = dst;
                    runRow(p, mix, got.data(), src.data(), kLength, opacity);
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i].all, want[i].all)
                            << (scattered ? "scattered" : "in order") << (mix ? " mix" : " blend")
                            << " opacity " << opacity << " isa " << (p.byDefault ? -1 : int(p.isa))
                            << " pixel " << i;
                }
            }
    }
}

// Only the low byte of the opacity counts.
TEST(LayerAddRows, OpacityAboveAByteCountsItsLowByte) {
    std::mt19937 rng(9);
    std::vector<sBGRA> src(300), dst(300);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i].all = pixelOf(eAlphas::Mixed, rng);
        dst[i].all = pixelOf(eAlphas::Mixed, rng);
    }
    for (bool mix : {false, true})
        for (uint32_t opacity : {0x100u, 0x1FFu, 0x180u}) {
            std::vector<sBGRA> want = dst, got = dst;
            (mix ? layerMixRow : layerBlendRow)(LM_ADD, want.data(), src.data(), 300, opacity & 255u);
            (mix ? layerMixRow : layerBlendRow)(LM_ADD, got.data(), src.data(), 300, opacity);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i].all, want[i].all) << "opacity " << opacity << " pixel " << i;
        }
}

} // namespace
