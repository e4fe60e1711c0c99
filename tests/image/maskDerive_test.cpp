// Masks from layers, alpha masking and selection grow and shrink. Results
// are compared with plain per-pixel loops over flat copies of the images.
#include "image/maskDerive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/RecordingUiServices.h"

namespace {

// Integer luma of the program: (19595 r + 38469 g + 7472 b) >> 16.
uint32_t lumaOfColor(uint32_t c) {
    const uint32_t b = c & 255u, g = (c >> 8) & 255u, r = (c >> 16) & 255u;
    return (19595 * r + 38469 * g + 7472 * b) >> 16;
}

uint32_t expectedValue(uint32_t c, bool inv) {
    const uint32_t v = inv ? 255 - lumaOfColor(c) : lumaOfColor(c);
    return v * (c >> 24) / 255;
}

// Random committed tiles, uncommitted tiles of random backgrounds.
void paintLayer(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        if (rng() % 3 == 0) {
            p.bgCol.all = rng();
            continue;
        }
        for (int32_t y = img.blockBox(p).y; y < img.blockBox(p).y + img.blockBox(p).h; ++y)
            for (int32_t x = img.blockBox(p).x; x < img.blockBox(p).x + img.blockBox(p).w; ++x)
                img.setPixel(x, y, rng());
    }
}

void paintImage(TMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) img.pixelAt(x, y)->all = rng();
}

// Masks as selections look: empty tiles, full tiles, committed tiles with
// blobs of 255 and scattered partial bytes.
void paintSelection(CBlockVCH& m, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < m.getBlockCount(); ++i) {
        SBlockPack& p = m.getBlockBase()[i];
        switch (rng() % 5) {
        case 0:
        case 1:
            break;
        case 2:
            p.bgCol.all = rng() % 2 ? 255u : rng() % 256;
            break;
        default:
            for (int32_t k = 0; k < 12; ++k) {
                const int32_t cx = m.blockBox(p).x + int32_t(rng() % uint32_t(m.blockBox(p).w));
                const int32_t cy = m.blockBox(p).y + int32_t(rng() % uint32_t(m.blockBox(p).h));
                const int32_t r = int32_t(rng() % 6);
                for (int32_t y = cy - r; y <= cy + r; ++y)
                    for (int32_t x = cx - r; x <= cx + r; ++x)
                        if (x >= 0 && y >= 0 && x < m.imageSize.x && y < m.imageSize.y) m.setPixel(x, y, 255);
            }
            for (int32_t k = 0; k < 40; ++k)
                m.setPixel(m.blockBox(p).x + int32_t(rng() % uint32_t(m.blockBox(p).w)),
                           m.blockBox(p).y + int32_t(rng() % uint32_t(m.blockBox(p).h)), uint8_t(rng()));
        }
    }
}

std::vector<uint32_t> flatten(const CBlockVCH& m) {
    std::vector<uint32_t> v(size_t(m.imageSize.x) * m.imageSize.y);
    for (int32_t y = 0; y < m.imageSize.y; ++y)
        for (int32_t x = 0; x < m.imageSize.x; ++x) v[size_t(y) * m.imageSize.x + x] = m.getColor(x, y);
    return v;
}

void expectMask(const CBlockVCH& m, const std::vector<uint32_t>& ref, const char* what) {
    for (int32_t y = 0; y < m.imageSize.y; ++y)
        for (int32_t x = 0; x < m.imageSize.x; ++x)
            ASSERT_EQ(m.getColor(x, y), ref[size_t(y) * m.imageSize.x + x])
                << what << " at " << x << "," << y;
}

} // namespace

// ======================================================================
// Masks from layers

TEST(MakeFromValue, ColoursOfAWholeLayer) {
    struct {
        uint32_t colour;
        bool inv;
        uint32_t expected;
    } const cases[] = {
        {0xFFFFFFFFu, false, 255}, {0x00FFFFFFu, false, 0},  {0xFF000000u, true, 255},
        {0xFF000000u, false, 0},   {0x80808080u, false, 64}, {0x80808080u, true, 63},
    };
    for (const auto& c : cases) {
        CBlockVMTC layer(100, 70);
        layer.PixelFill(c.colour);
        CBlockVCH mask(100, 70);
        ASSERT_TRUE(makeFromValue(mask, layer, c.inv));
        EXPECT_EQ(mask.getColor(0, 0), c.expected) << std::hex << c.colour << " inv " << c.inv;
        EXPECT_EQ(mask.getColor(99, 69), c.expected);
        // Reading a layer never gives it tile memory.
        EXPECT_EQ(layer.getCommitBlockCount(), 0);
    }
}

TEST(MakeFromValue, LayerPixelsOverTheSharedAreaOnly) {
    CBlockVMTC layer(150, 90);
    paintLayer(layer, 1);
    for (bool inv : {false, true}) {
        CBlockVCH mask(130, 140);
        mask.fillArea(sBox{0, 0, 130, 140}, 77);
        ASSERT_TRUE(makeFromValue(mask, layer, inv));
        for (int32_t y = 0; y < 140; ++y)
            for (int32_t x = 0; x < 130; ++x) {
                const uint32_t want = y < 90 ? expectedValue(layer.getColor(x, y), inv) : 77u;
                ASSERT_EQ(mask.getColor(x, y), want) << x << "," << y << " inv " << inv;
            }
    }
}

TEST(MakeFromMask, AlphaOverTheSharedAreaOnly) {
    CBlockVMTC layer(150, 90);
    paintLayer(layer, 2);
    CBlockVCH mask(130, 140);
    mask.fillArea(sBox{0, 0, 130, 140}, 77);
    ASSERT_TRUE(makeFromMask(mask, layer));
    for (int32_t y = 0; y < 140; ++y)
        for (int32_t x = 0; x < 130; ++x)
            ASSERT_EQ(mask.getColor(x, y), y < 90 ? layer.getColor(x, y) >> 24 : 77u) << x << "," << y;
}

// The plain-image forms clear the whole mask, then cover the image placed
// at dpos; the placements run over each edge.
TEST(MakeFromValue, PlainImageAtAnOffsetOverAClearedMask) {
    TMTC img(90, 70);
    paintImage(img, 3);
    const sPos placements[] = {{10, 20}, {-30, -15}, {100, 90}};
    for (const sPos& at : placements) {
        for (int kind = 0; kind < 3; ++kind) {
            CBlockVCH mask(130, 110);
            mask.fillArea(sBox{0, 0, 130, 110}, 77);
            const bool any =
                kind == 2 ? makeFromMask(mask, img, at) : makeFromValue(mask, img, at, kind == 1);
            EXPECT_EQ(any, at.x < 130 && at.y < 110);
            for (int32_t y = 0; y < 110; ++y)
                for (int32_t x = 0; x < 130; ++x) {
                    const int32_t ix = x - at.x, iy = y - at.y;
                    uint32_t want = 0;
                    if (ix >= 0 && iy >= 0 && ix < 90 && iy < 70) {
                        const uint32_t c = img.getColor(ix, iy);
                        want = kind == 2 ? c >> 24 : expectedValue(c, kind == 1);
                    }
                    ASSERT_EQ(mask.getColor(x, y), want) << x << "," << y << " kind " << kind;
                }
        }
    }
}

// ======================================================================
// Alpha masking

TEST(EffectToAlphaChannel, MultipliesAlphaOnlyByTheMaskByte) {
    struct {
        uint32_t alpha;
        bool invert;
        uint32_t expected;
    } const cases[] = {{255, false, 128}, {100, false, 50}, {255, true, 127}, {100, true, 49}, {0, false, 0}};
    for (const auto& c : cases) {
        CBlockVCH mask(8, 8);
        mask.setPixel(2, 3, 128);
        TMTC plain(8, 8);
        plain.PixelFill((c.alpha << 24) | 0x123456u);
        ASSERT_TRUE(effectToAlphaChannel(mask, plain, {0, 0}, {0, 0, 8, 8}, c.invert));
        EXPECT_EQ(plain.getColor(2, 3), (c.expected << 24) | 0x123456u);

        CBlockVMTC tiled(8, 8);
        tiled.PixelFill((c.alpha << 24) | 0x123456u);
        ASSERT_TRUE(effectToAlphaChannel(mask, tiled, {0, 0}, {0, 0, 8, 8}, c.invert));
        EXPECT_EQ(tiled.getColor(2, 3), (c.expected << 24) | 0x123456u);
    }
}

namespace {

// What the alpha of dst pixel (x, y) becomes when box of mask is applied at
// pos: the source pixel under it must lie in the box and in the mask.
uint32_t expectedAlpha(const CBlockVCH& mask, const sPos& pos, const sBox& box, bool invert, int32_t x,
                       int32_t y, uint32_t alpha) {
    const int32_t mx = x - pos.x + box.x, my = y - pos.y + box.y;
    if (mx < box.x || my < box.y || mx >= box.x + box.w || my >= box.y + box.h) return alpha;
    if (mx < 0 || my < 0 || mx >= mask.imageSize.x || my >= mask.imageSize.y) return alpha;
    uint32_t m = mask.getColor(mx, my);
    if (invert) m = 255 - m;
    return alpha * m / 255;
}

struct SPlacement {
    sPos pos;
    sBox box;
};

// Offsets that are not multiples of either tile size, boxes running past
// the mask and the layer.
const SPlacement kPlacements[] = {
    {{0, 0}, {0, 0, 400, 300}},
    {{37, 21}, {5, 70, 180, 150}},
    {{-20, -45}, {50, 10, 300, 300}},
    {{100, 3}, {-10, -10, 60, 500}},
};

} // namespace

TEST(EffectToAlphaChannel, PlainImageMatchesPerPixelProducts) {
    CBlockVCH mask(250, 190);
    paintSelection(mask, 5);
    for (const SPlacement& pl : kPlacements)
        for (bool invert : {false, true}) {
            TMTC img(230, 170);
            paintImage(img, 6);
            TMTC before(img);
            ASSERT_TRUE(effectToAlphaChannel(mask, img, pl.pos, pl.box, invert));
            for (int32_t y = 0; y < 170; ++y)
                for (int32_t x = 0; x < 230; ++x) {
                    const uint32_t b = before.getColor(x, y);
                    const uint32_t a = expectedAlpha(mask, pl.pos, pl.box, invert, x, y, b >> 24);
                    ASSERT_EQ(img.getColor(x, y), (a << 24) | (b & 0xFFFFFFu)) << x << "," << y;
                }
        }
}

TEST(EffectToAlphaChannel, TiledLayerMatchesPerPixelProducts) {
    CBlockVCH mask(250, 190);
    paintSelection(mask, 7);
    for (const SPlacement& pl : kPlacements)
        for (bool invert : {false, true}) {
            CBlockVMTC layer(230, 170);
            paintLayer(layer, 8);
            const CBlockVMTC before(layer);
            ASSERT_TRUE(effectToAlphaChannel(mask, layer, pl.pos, pl.box, invert));
            for (int32_t y = 0; y < 170; ++y)
                for (int32_t x = 0; x < 230; ++x) {
                    const uint32_t b = before.getColor(x, y);
                    const uint32_t a = expectedAlpha(mask, pl.pos, pl.box, invert, x, y, b >> 24);
                    ASSERT_EQ(layer.getColor(x, y), (a << 24) | (b & 0xFFFFFFu)) << x << "," << y;
                }
        }
}

TEST(EffectToAlphaChannel, EmptyMaskOverAWholeTileChangesOnlyItsBackground) {
    CBlockVCH mask(64, 64);
    CBlockVMTC layer(64, 64);
    layer.PixelFill(0xFF204080u);
    ASSERT_TRUE(effectToAlphaChannel(mask, layer, {0, 0}, {0, 0, 64, 64}, false));
    EXPECT_EQ(layer.getCommitBlockCount(), 0);
    EXPECT_EQ(layer.getColor(10, 10), 0x00204080u);
    // Half a tile covered: that tile needs memory.
    layer.PixelFill(0xFF204080u);
    ASSERT_TRUE(effectToAlphaChannel(mask, layer, {0, 0}, {0, 0, 16, 32}, false));
    EXPECT_EQ(layer.getCommitBlockCount(), 1);
    EXPECT_EQ(layer.getColor(15, 31), 0x00204080u);
    EXPECT_EQ(layer.getColor(16, 31), 0xFF204080u);
}

// A uniform mask over a layer whose right and bottom tiles are cut by the
// image edge (70 x 50 in 32-pixel tiles: tiles 6 wide in the last column,
// 18 high in the last row). Only pieces spanning a whole unit keep a layer
// tile uniform; an edge tile's piece never does, so those tiles take memory,
// and their part beyond the image edge keeps the alpha it had.
TEST(EffectToAlphaChannel, EdgeTilesOfTheLayerAreCommittedUnderAUniformMask) {
    struct SCase {
        uint8_t maskBg;
        bool invert;
    };
    const SCase cases[] = {{128, false}, {128, true}, {0, false}, {255, true}, {77, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(int(c.maskBg) * 2 + int(c.invert));
        CBlockVCH mask(70, 50);
        ASSERT_TRUE(mask.fillArea(sBox{0, 0, 70, 50}, c.maskBg));
        ASSERT_EQ(mask.getCommitBlockCount(), 0);
        CBlockVMTC layer(70, 50);
        layer.PixelFill(0xFF204080u);
        const CBlockVMTC before(layer);
        ASSERT_TRUE(effectToAlphaChannel(mask, layer, {0, 0}, {0, 0, 70, 50}, c.invert));

        for (int32_t row = 0; row < 2; ++row)
            for (int32_t col = 0; col < 3; ++col) {
                const bool edge = col == 2 || row == 1;
                const SBlockPack& p = *layer.blockAt(col, row);
                EXPECT_EQ(p.commit, edge) << col << "," << row;
                if (!edge) continue;
                // Beyond the image edge the tile still holds its old background.
                const sBox b = layer.blockBox(p);
                if (b.w < 32) {
                    EXPECT_EQ(layer.tilePixel(p, b.x + 31, b.y)->all, 0xFF204080u);
                }
                if (b.h < 32) {
                    EXPECT_EQ(layer.tilePixel(p, b.x, b.y + 31)->all, 0xFF204080u);
                }
            }
        // Every pixel of the image against the naive product.
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 70; ++x) {
                const uint32_t b = before.getColor(x, y);
                const uint32_t m = c.invert ? 255u - c.maskBg : c.maskBg;
                const uint32_t a = (b >> 24) * m / 255;
                ASSERT_EQ(layer.getColor(x, y), (a << 24) | (b & 0xFFFFFFu)) << x << "," << y;
                ASSERT_EQ(a, expectedAlpha(mask, {0, 0}, {0, 0, 70, 50}, c.invert, x, y, b >> 24));
            }
    }
}

TEST(EffectToAlphaChannel, TileWithoutMemoryStopsTheTiledForm) {
    ScopedUiServices ui;
    // Mask tile 0 is empty, tile 1 holds a byte.
    CBlockVCH mask(128, 64);
    mask.setPixel(100, 40, 9);
    CBlockVMTC layer(128, 64);
    layer.PixelFill(0xFF000000u);
    const TBlockAllocFunc prev = setBlockAllocFunc([](size_t) -> void* { return nullptr; });
    const bool ok = effectToAlphaChannel(mask, layer, {0, 0}, {0, 0, 128, 64}, false);
    setBlockAllocFunc(prev);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ui.ui.warnings.empty()) << "the caller decides what to show";
    EXPECT_EQ(layer.getCommitBlockCount(), 0);
    // The layer tiles under the empty mask tile were done through their
    // backgrounds; the first one needing memory stopped the walk.
    EXPECT_EQ(layer.getColor(63, 63), 0x00000000u);
    EXPECT_EQ(layer.getColor(64, 0), 0xFF000000u);
    EXPECT_EQ(layer.getColor(127, 63), 0xFF000000u);
    EXPECT_FALSE(effectToAlphaChannel(mask, layer, {128, 0}, {0, 0, 64, 64}, false)) << "misses the layer";
}

// ======================================================================
// Grow and shrink

namespace {

// The 3 x 3 maximum or minimum of the flat mask, reading clamped at the edge.
std::vector<uint32_t> bruteForce(const std::vector<uint32_t>& m, int32_t w, int32_t h, bool grow) {
    std::vector<uint32_t> out(m.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = grow ? 0 : 255;
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i) {
                    const int32_t sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
                    const uint32_t s = m[size_t(sy) * w + sx];
                    v = grow ? std::max(v, s) : std::min(v, s);
                }
            out[size_t(y) * w + x] = v;
        }
    return out;
}

// A mask of the size of m, a copy of m when copy is set.
std::unique_ptr<CBlockVCH> target(const CBlockVCH& m, bool copy) {
    return copy ? std::make_unique<CBlockVCH>(m) : std::make_unique<CBlockVCH>(m.imageSize.x, m.imageSize.y);
}

} // namespace

TEST(MakeInflateFast, SinglePixelOnATileCornerGrowsIntoThreeTiles) {
    CBlockVCH src(200, 200);
    src.setPixel(64, 64, 255);
    CBlockVCH grown(200, 200), old(200, 200);
    ASSERT_TRUE(makeInflateFast(grown, src));
    ASSERT_TRUE(makeInflateFast_Old(old, src));
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const bool block = x >= 63 && x <= 65 && y >= 63 && y <= 65;
            // The older form stays inside the content tile (64 .. 127).
            const bool inTile = block && x >= 64 && y >= 64;
            ASSERT_EQ(grown.getColor(x, y), block ? 255u : 0u) << x << "," << y;
            ASSERT_EQ(old.getColor(x, y), inTile ? 255u : 0u) << x << "," << y;
        }
}

TEST(MakeDeflateFast, ShrinksABlockToItsCentreButNotFromTheEdge) {
    CBlockVCH src(100, 80);
    for (int32_t y = 30; y <= 32; ++y)
        for (int32_t x = 40; x <= 42; ++x) src.setPixel(x, y, 255);
    for (int32_t y = 0; y <= 2; ++y)
        for (int32_t x = 10; x <= 12; ++x) src.setPixel(x, y, 200);
    auto dst = target(src, true);
    ASSERT_TRUE(makeDeflateFast(*dst, src));
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint32_t want = 0;
            if (x == 41 && y == 31) want = 255;
            // Row 0 counts as its own neighbour above, so the top row stays.
            if (x == 11 && (y == 0 || y == 1)) want = 200;
            ASSERT_EQ(dst->getColor(x, y), want) << x << "," << y;
        }
}

TEST(MakeInflateFast, EmptySourceDoesNothing) {
    CBlockVCH src(100, 100), dst(100, 100);
    EXPECT_FALSE(makeInflateFast(dst, src));
    EXPECT_FALSE(makeInflateFast_Old(dst, src));
    EXPECT_FALSE(makeDeflateFast(dst, src));
    EXPECT_FALSE(makeInflate(dst, src));
    EXPECT_FALSE(makeDeflate(dst, src));
    EXPECT_FALSE(makeInflateFastCore(dst, src, {200, 0, 300, 10}));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
}

class GrowShrinkRandom : public ::testing::TestWithParam<uint32_t> {};

TEST_P(GrowShrinkRandom, MatchesTheBruteForceNeighbourhood) {
    CBlockVCH src(300, 203);
    paintSelection(src, GetParam());
    // Odd seeds keep a selection away from the image edges, so the content
    // tiles end inside the image and the grown rectangle passes them.
    // Bytes on the corners of those tiles must grow across their edges.
    if (GetParam() % 2) {
        for (int32_t i = 0; i < src.getBlockCount(); ++i) {
            SBlockPack& p = src.getBlockBase()[i];
            if (src.blockPos(p).x >= 1 && src.blockPos(p).x <= 2 && src.blockPos(p).y == 1) continue;
            src.decommitBlock(&p);
            p.bgCol.all = 0;
        }
        src.setPixel(64, 64, 255);
        src.setPixel(191, 127, 200);
    }
    const int32_t w = src.imageSize.x, h = src.imageSize.y;
    const std::vector<uint32_t> flat = flatten(src);
    const std::vector<uint32_t> grown = bruteForce(flat, w, h, true);
    const std::vector<uint32_t> shrunk = bruteForce(flat, w, h, false);

    auto fast = target(src, false);
    ASSERT_TRUE(makeInflateFast(*fast, src));
    expectMask(*fast, grown, "makeInflateFast");

    // Into a copy of the source, as selections are shrunk: outside the
    // content tiles the copy is 0 and so is the minimum.
    auto fastMin = target(src, true);
    ASSERT_TRUE(makeDeflateFast(*fastMin, src));
    expectMask(*fastMin, shrunk, "makeDeflateFast");
    auto slowMin = target(src, true);
    ASSERT_TRUE(makeDeflate(*slowMin, src));
    expectMask(*slowMin, shrunk, "makeDeflate");

    // The older grow and the plain scan stop at the content tiles' edge.
    sRect r;
    ASSERT_TRUE(src.findBlockRect(r));
    std::vector<uint32_t> inside(flat.size(), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                inside[size_t(y) * w + x] = grown[size_t(y) * w + x];
    auto old = target(src, false);
    ASSERT_TRUE(makeInflateFast_Old(*old, src));
    expectMask(*old, inside, "makeInflateFast_Old");
    auto slow = target(src, false);
    ASSERT_TRUE(makeInflate(*slow, src));
    expectMask(*slow, inside, "makeInflate");

    // Working in place gives the same as into another mask.
    CBlockVCH same(src);
    ASSERT_TRUE(makeInflateFast(same, same));
    expectMask(same, grown, "in place");
}

INSTANTIATE_TEST_SUITE_P(MakeInflateFast, GrowShrinkRandom, ::testing::Values(1u, 2u, 3u, 4u));

TEST(MakeInflateFastCore, WritesOnlyTheRectangle) {
    CBlockVCH src(100, 100);
    src.setPixel(50, 50, 255);
    CBlockVCH dst(100, 100);
    dst.fillArea(sBox{0, 0, 100, 100}, 7);
    ASSERT_TRUE(makeInflateFastCore(dst, src, {50, 49, 52, 150}));
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint32_t want = 7;
            if (x >= 50 && x < 52 && y >= 49) want = (y <= 51) ? 255u : 0u;
            ASSERT_EQ(dst.getColor(x, y), want) << x << "," << y;
        }
}
