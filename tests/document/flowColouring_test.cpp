// A stroke step's colouring of the flow image, done only where the coverage
// moved, leaves every byte as colouring the step's whole box does: checked
// step by step against the naive colouring (the layer's pixels copied in,
// the colour put pixel by pixel), on a layer with uncommitted tiles, tiles
// past its edge and a tile the flow image disagrees with, with small boxes
// and boxes of many tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "document/flowColouring.h"
#include "image/Numeric.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace {

// The layer, the flow image (whole tiles) and the scale of the dabs' path:
// boxes of a few tiles, and boxes of many.
struct SGeometry {
    const char* name;
    int32_t w, h, fw, fh;
    float scale;
};
constexpr SGeometry kGeometries[] = {{"small", 100, 70, 128, 96, 1.0f}, {"large", 600, 420, 640, 448, 6.0f}};

// A layer of random pixels (alpha too), with one tile left uncommitted.
void fillLayer(CBlockVMTC& layer, std::mt19937& rng) {
    for (int32_t r = 0; r < layer.repSize.y; ++r)
        for (int32_t c = 0; c < layer.repSize.x; ++c) {
            if (r == 1 && c == 2) continue;
            SBlockPack* p = layer.seekBlockBP(c, r, true);
            ASSERT_TRUE(p && p->commit);
            auto* px = reinterpret_cast<uint32_t*>(p->vAddr);
            for (uint32_t k = 0; k < layer.unitBytes / 4; ++k) px[k] = rng();
        }
}

// The coverage of a soft round dab at (cx, cy), kept by the maximum as the
// brush engine keeps it; the dab's box.
sBox putDab(TChannel& cov, float cx, float cy, float r) {
    const int32_t x0 = std::max(0, int32_t(std::floor(cx - r))),
                  x1 = std::min(cov.m_dwWidth, int32_t(std::ceil(cx + r)));
    const int32_t y0 = std::max(0, int32_t(std::floor(cy - r))),
                  y1 = std::min(cov.m_dwHeight, int32_t(std::ceil(cy + r)));
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / r;
            const auto v = uint8_t(d >= 1.0f ? 0 : int32_t((1.0f - d) * 255.0f));
            uint8_t* p = cov.seek(x, y);
            *p = std::max(*p, v);
        }
    return sBox{x0, y0, x1 - x0, y1 - y0};
}

// The whole box coloured the plain way: the layer's pixels copied in, the
// colour put over each pixel on its own.
void colourNaively(TMTC& flow, const TChannel& cov, const CBlockVMTC& layer, const sBox& box,
                   const CFlowColouring::SKey& key) {
    bltTo(layer, flow, box.pos(), box, 255, false);
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            const uint32_t a = mul255(*cov.seek(x, y), key.opacity);
            if (a != 0) key.put(flow.pixelAt(x, y), key.colour, a);
        }
}

std::string firstDifference(const TMTC& a, const TMTC& b) {
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x)
            if (a.getColor(x, y) != b.getColor(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

TEST(FlowColouring, StepsGiveTheBytesOfColouringTheirWholeBoxes) {
    struct SCase {
        const char* name;
        fptrPixelPut4core put;
        bool staleTile;  // the flow image differs from the layer in one tile
        int32_t keyStep; // the step whose opacity differs; -1: none
    };
    const SCase cases[] = {
        {"source-over", putPixelAlphaOver, false, -1},
        {"alpha put", pixelPutAlpha, false, -1},
        {"a tile not the layer's", putPixelAlphaOver, true, -1},
        {"opacity changes", putPixelAlphaOver, false, 12},
    };
    for (const SGeometry& g : kGeometries)
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + g.name);
            const int32_t kFW = g.fw, kFH = g.fh;
            const float k = g.scale;
            std::mt19937 rng(5);
            CBlockVMTC layer(g.w, g.h);
            ASSERT_TRUE(layer.isEnable());
            fillLayer(layer, rng);
            TMTC flow(kFW, kFH), naive(kFW, kFH);
            TChannel cov(kFW, kFH);
            ASSERT_TRUE(flow.isEnable() && naive.isEnable() && cov.isEnable());
            flow.PixelFill(0x00FFFFFFu);
            bltTo(layer, flow, 0, 0, 255, false);
            for (int32_t y = 0; y < kFH; ++y) std::fill_n(cov.seek(0, y), kFW, uint8_t(0));
            // A pixel in the corner of the first step's box, where its dab
            // leaves no coverage.
            if (c.staleTile) flow.pixelAt(4, 1)->all = 0x80102030u;
            for (int32_t y = 0; y < kFH; ++y)
                for (int32_t x = 0; x < kFW; ++x) naive.pixelAt(x, y)->all = flow.getColor(x, y);

            CFlowColouring colouring;
            bool wentWhole = false;
            for (int32_t step = 0; step < 30; ++step) {
                const float t = float(step) * 0.21f;
                // A path that crosses the layer's edge and comes back.
                const sBox box = putDab(cov, k * (20.0f + 90.0f * std::fabs(std::sin(t))),
                                        k * (15.0f + float(step) * 2.4f), k * 17.0f);
                CFlowColouring::SKey key{&layer, 0x00C04020u, step == c.keyStep ? 120u : 200u, c.put};
                colourNaively(naive, cov, layer, box, key);
                if (!colouring.colourBox(flow, cov, layer, box, key)) {
                    // As the document does then: the whole box, the old way.
                    wentWhole = true;
                    colourNaively(flow, cov, layer, box, key);
                }
                ASSERT_EQ(firstDifference(flow, naive), "") << "step " << step;
                if (step == 5) {
                    EXPECT_GT(colouring.keptTiles(), 0) << "steps colour only what changed";
                }
            }
            EXPECT_EQ(wentWhole, c.keyStep >= 0);
            EXPECT_EQ(colouring.isOff(), c.keyStep >= 0) << "off for the rest of the stroke";
            colouring.reset();
            EXPECT_FALSE(colouring.isOff());
            EXPECT_EQ(colouring.keptTiles(), 0);
        }
}

// A render puts the steps' colouring off until something reads the flow
// image: whenever it is then coloured (at the end, or every few steps as a
// merge reading the stroke would ask), the bytes are those of colouring
// every step's box at its step; a step that cannot be put off (the colour's
// opacity changed) colours what waited first, and the caller colours its
// box whole.
TEST(FlowColouring, StepsPutOffGiveTheBytesOfColouringEachAtItsStep) {
    struct SCase {
        const char* name;
        bool staleTile;
        int32_t keyStep;    // the step whose opacity differs; -1: none
        int32_t flushEvery; // steps between reads; 0: read at the end only
    };
    const SCase cases[] = {
        {"read at the end", false, -1, 0},
        {"read every seven steps", false, -1, 7},
        {"a tile not the layer's", true, -1, 0},
        {"opacity changes", false, 12, 0},
    };
    for (const SGeometry& g : kGeometries)
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + g.name);
            const int32_t kFW = g.fw, kFH = g.fh;
            const float k = g.scale;
            std::mt19937 rng(7);
            CBlockVMTC layer(g.w, g.h);
            ASSERT_TRUE(layer.isEnable());
            fillLayer(layer, rng);
            TMTC flow(kFW, kFH), naive(kFW, kFH);
            TChannel cov(kFW, kFH);
            ASSERT_TRUE(flow.isEnable() && naive.isEnable() && cov.isEnable());
            flow.PixelFill(0x00FFFFFFu);
            bltTo(layer, flow, 0, 0, 255, false);
            for (int32_t y = 0; y < kFH; ++y) std::fill_n(cov.seek(0, y), kFW, uint8_t(0));
            if (c.staleTile) flow.pixelAt(4, 1)->all = 0x80102030u;
            for (int32_t y = 0; y < kFH; ++y)
                for (int32_t x = 0; x < kFW; ++x) naive.pixelAt(x, y)->all = flow.getColor(x, y);
            const TMTC before(flow);

            CFlowColouring colouring;
            for (int32_t step = 0; step < 30; ++step) {
                const float t = float(step) * 0.21f;
                const sBox box = putDab(cov, k * (20.0f + 90.0f * std::fabs(std::sin(t))),
                                        k * (15.0f + float(step) * 2.4f), k * 17.0f);
                CFlowColouring::SKey key{&layer, 0x00C04020u, step == c.keyStep ? 120u : 200u,
                                         putPixelAlphaOver};
                colourNaively(naive, cov, layer, box, key);
                if (!colouring.deferBox(flow, cov, layer, box, key)) {
                    // What waited was coloured first, at the coverage it has
                    // now; the box coloured whole makes up the rest.
                    EXPECT_FALSE(colouring.hasDeferred());
                    colourNaively(flow, cov, layer, box, key);
                    ASSERT_EQ(firstDifference(flow, naive), "") << "step " << step;
                }
                if (step == 0 && c.keyStep < 0) {
                    EXPECT_TRUE(colouring.hasDeferred());
                    EXPECT_EQ(firstDifference(flow, before), "") << "nothing coloured yet";
                }
                if (c.flushEvery > 0 && step % c.flushEvery == c.flushEvery - 1) {
                    colouring.flushDeferred();
                    ASSERT_EQ(firstDifference(flow, naive), "") << "step " << step;
                }
            }
            colouring.flushDeferred();
            EXPECT_FALSE(colouring.hasDeferred());
            EXPECT_EQ(firstDifference(flow, naive), "");
            EXPECT_EQ(colouring.isOff(), c.keyStep >= 0);
        }
}

} // namespace
