// Flipping and turning a layer's content: every worker is checked against a
// per-pixel mirror or turn of the source computed on the paper, with layers
// whose images lie at different view positions, rectangles that cut tiles
// and leave the source image, and targets that already hold pixels (which
// must be replaced, alpha included).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "document/Layer.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

void makeSparse(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t bgs[] = {0x00FFFFFFu, 0xFF336699u, 0x80C0A040u, 0x00000000u};
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        p.bgCol.all = bgs[rng() % 4];
        if (rng() % 2) continue;
        ASSERT_TRUE(img.commitBlock(&p));
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        for (uint32_t k = 0; k < img.unitBytes / 4; ++k) {
            uint32_t c = rng();
            if (rng() % 3 == 0) c &= 0x00FFFFFFu;
            px[k] = c;
        }
    }
}

std::unique_ptr<CLayerData> makeLayer(int32_t w, int32_t h, TPoint viewPos, uint32_t seed) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, LM_STD, ltRaster));
    if (seed != 0) makeSparse(*l->imageTC, seed);
    l->viewPos = viewPos;
    return l;
}

// A layer's pixel at a paper point; transparent white where the image does
// not reach (what the scratch images start as).
uint32_t sourcePixel(const CLayerData& l, int32_t x, int32_t y) {
    const CBlockVMTC& img = *l.imageTC;
    const int32_t ix = x + l.viewPos.x, iy = y + l.viewPos.y;
    return isInsideSize(ix, iy, img.imageSize.x, img.imageSize.y) ? img.getColor(ix, iy) : kTransparentWhite;
}

// The whole target image as the paper sees it, with fn(x, y, old) giving
// the expected colour at each paper point of the target image.
using Expect = std::function<uint32_t(int32_t x, int32_t y, uint32_t old)>;
void expectTarget(const CLayerData& got, const CLayerData& before, const Expect& fn,
                  const std::string& what) {
    const CBlockVMTC& img = *got.imageTC;
    for (int32_t iy = 0; iy < img.imageSize.y; ++iy)
        for (int32_t ix = 0; ix < img.imageSize.x; ++ix) {
            const int32_t x = ix - got.viewPos.x, y = iy - got.viewPos.y;
            ASSERT_EQ(img.getColor(ix, iy), fn(x, y, before.imageTC->getColor(ix, iy)))
                << what << " at paper " << x << "," << y;
        }
}

std::unique_ptr<CLayerData> copyOf(const CLayerData& l) {
    auto c = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(c->createLayer(l));
    return c;
}

bool inRect(const sRect& r, int32_t x, int32_t y) {
    return ptInRect(r, sPos{x, y});
}

struct FlipCase {
    sRect src;
    sRect dst;
};

} // namespace

TEST(LayerFlip, HorizontalFlipMirrorsEachRowOfTheRectangle) {
    // Rectangles cutting tiles, leaving the source image, and mirrored
    // within the union of a content spread.
    const FlipCase cases[] = {
        {{10, 5, 80, 60}, {20, 5, 90, 60}},
        {{-7, -9, 45, 70}, {30, -9, 82, 70}},
        {{0, 0, 128, 96}, {-20, 3, 108, 99}},
        {{33, 31, 34, 33}, {50, 31, 51, 33}},
    };
    for (const FlipCase& c : cases) {
        auto source = makeLayer(120, 90, {6, -4}, 1);
        auto target = makeLayer(150, 130, {25, 20}, 2);
        auto before = copyOf(*target);
        ASSERT_TRUE(flipLayerHorizontally(*target, *source, c.src, c.dst));
        expectTarget(
            *target, *before,
            [&](int32_t x, int32_t y, uint32_t old) {
                if (!inRect(c.dst, x, y)) return old;
                return sourcePixel(*source, c.src.x1 - 1 - (x - c.dst.x0), y - c.dst.y0 + c.src.y0);
            },
            "flip horizontally");
    }
}

TEST(LayerFlip, VerticalFlipMirrorsEachColumnOfTheRectangle) {
    const FlipCase cases[] = {
        {{10, 5, 80, 60}, {10, 15, 80, 70}},
        {{-7, -9, 45, 70}, {-7, 30, 45, 109}},
        {{31, 0, 33, 96}, {60, -10, 62, 86}},
    };
    for (const FlipCase& c : cases) {
        auto source = makeLayer(120, 90, {-3, 7}, 3);
        auto target = makeLayer(150, 130, {25, 20}, 4);
        auto before = copyOf(*target);
        ASSERT_TRUE(flipLayerVertically(*target, *source, c.src, c.dst));
        expectTarget(
            *target, *before,
            [&](int32_t x, int32_t y, uint32_t old) {
                if (!inRect(c.dst, x, y)) return old;
                return sourcePixel(*source, x - c.dst.x0 + c.src.x0, c.src.y1 - 1 - (y - c.dst.y0));
            },
            "flip vertically");
    }
}

TEST(LayerFlip, FlippingEmptyTransparentTilesLeavesThemUnwritten) {
    auto source = makeLayer(128, 96, {0, 0}, 0);
    source->imageTC->setPixel(5, 5, 0xFF00FF00u);
    auto target = makeLayer(128, 96, {0, 0}, 0);
    ASSERT_TRUE(flipLayerHorizontally(*target, *source, {0, 0, 128, 96}, {0, 0, 128, 96}));
    EXPECT_EQ(target->imageTC->getColor(122, 5), 0xFF00FF00u);
    // Only the tile that received the pixel holds memory.
    EXPECT_EQ(target->imageTC->getCommitBlockCount(), 1);
    ASSERT_TRUE(flipLayerVertically(*target, *source, {40, 40, 100, 90}, {40, 40, 100, 90}));
    EXPECT_EQ(target->imageTC->getCommitBlockCount(), 1);
}

TEST(LayerFlip, EmptyRectangleOrMissingImageDoesNothing) {
    auto source = makeLayer(64, 64, {0, 0}, 5);
    auto target = makeLayer(64, 64, {0, 0}, 6);
    EXPECT_FALSE(flipLayerHorizontally(*target, *source, {10, 10, 10, 20}, {10, 10, 10, 20}));
    EXPECT_FALSE(flipLayerVertically(*target, *source, {10, 20, 30, 20}, {10, 20, 30, 20}));
    EXPECT_FALSE(rotateLayer180(*target, *source, {10, 20, 30, 20}, {10, 20, 30, 20}));
    CLayerData bare(0, false);
    EXPECT_FALSE(flipLayerHorizontally(bare, *source, {0, 0, 8, 8}, {0, 0, 8, 8}));
}

// ---------------------------------------------------------------------
// In the mask

namespace {

// A mask with every kind of byte: empty, full and partial, in committed and
// uncommitted tiles.
void makeMask(CBlockVCH& mask, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < mask.getBlockCount(); ++i) {
        SBlockPack& p = mask.getBlockBase()[i];
        p.bgCol.all = rng() % 2 ? 255u : 0u;
        if (rng() % 3 == 0) continue;
        ASSERT_TRUE(mask.commitBlock(&p));
        for (uint32_t k = 0; k < mask.unitBytes; ++k) {
            const uint32_t r = rng() % 4;
            p.vAddr[k] = uint8_t(r == 0 ? 0 : r == 1 ? 255 : rng());
        }
    }
}

// The mask byte at a paper point, 0 outside the mask image.
uint32_t maskByte(const CBlockVCH& mask, const sPos& vp, int32_t x, int32_t y) {
    return mask.pixelGet2(x + vp.x, y + vp.y);
}

// The unselected part of the pixel stays; the selected part of the pixel
// at the mirrored place is laid over it with the normal mix.
uint32_t maskedFlipPixel(const CLayerData& source, const CBlockVCH& mask, const sPos& mvp, int32_t x,
                         int32_t y, int32_t mx, int32_t my) {
    sBGRA keep;
    keep.all = sourcePixel(source, x, y);
    keep.A = uint8_t(mul255(keep.A, 255 - maskByte(mask, mvp, x, y)));
    sBGRA moved;
    moved.all = sourcePixel(source, mx, my);
    moved.A = uint8_t(mul255(moved.A, maskByte(mask, mvp, mx, my)));
    getLayerParam(LM_STD)->fnMix(&keep, moved.all, moved.A);
    return keep.all;
}

} // namespace

TEST(LayerFlip, MaskedFlipsMirrorOnlyTheSelectedPixels) {
    const sRect areas[] = {{10, 5, 80, 60}, {-5, -8, 70, 100}, {33, 30, 64, 31}};
    for (bool horz : {true, false}) {
        for (const sRect& m : areas) {
            SCOPED_TRACE(std::string(horz ? "horizontal " : "vertical ") + std::to_string(m.x0) + "," +
                         std::to_string(m.y0));
            auto source = makeLayer(120, 90, {6, -4}, 7);
            auto target = makeLayer(130, 120, {15, 20}, 8);
            auto before = copyOf(*target);
            CBlockVCH mask(110, 100);
            ASSERT_TRUE(mask.isEnable());
            makeMask(mask, 9);
            const sPos mvp{-2, 3};
            ASSERT_TRUE(horz ? flipLayerHorizontallyInMask(*target, *source, m, mask, mvp)
                             : flipLayerVerticallyInMask(*target, *source, m, mask, mvp));
            expectTarget(
                *target, *before,
                [&](int32_t x, int32_t y, uint32_t old) {
                    if (!inRect(m, x, y)) return old;
                    const int32_t mx = horz ? m.x0 + m.x1 - 1 - x : x;
                    const int32_t my = horz ? y : m.y0 + m.y1 - 1 - y;
                    return maskedFlipPixel(*source, mask, mvp, x, y, mx, my);
                },
                "masked flip");
        }
    }
}

TEST(LayerFlip, MaskedFlipWithAFullMaskIsAPlainFlipOverTransparency) {
    // Everything selected: nothing stays, so every pixel of the area is the
    // mirrored source laid over transparency.
    auto source = makeLayer(64, 64, {0, 0}, 10);
    auto target = makeLayer(64, 64, {0, 0}, 11);
    CBlockVCH mask(64, 64);
    mask.fillArea(sBox{0, 0, 64, 64}, 255);
    ASSERT_TRUE(flipLayerHorizontallyInMask(*target, *source, {0, 0, 64, 64}, mask, {0, 0}));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            sBGRA want;
            want.all = source->imageTC->getColor(x, y) & 0x00FFFFFFu;
            const uint32_t s = source->imageTC->getColor(63 - x, y);
            getLayerParam(LM_STD)->fnMix(&want, s, s >> 24);
            ASSERT_EQ(target->imageTC->getColor(x, y), want.all) << x << "," << y;
        }
}

// ---------------------------------------------------------------------
// Turns

TEST(LayerRotate, HalfTurnReversesRowsAndColumns) {
    const FlipCase cases[] = {
        {{10, 5, 80, 60}, {20, 15, 90, 70}},
        {{-7, -9, 45, 70}, {0, 0, 52, 79}},
    };
    for (const FlipCase& c : cases) {
        auto source = makeLayer(120, 90, {6, -4}, 12);
        auto target = makeLayer(150, 130, {25, 20}, 13);
        auto before = copyOf(*target);
        ASSERT_TRUE(rotateLayer180(*target, *source, c.src, c.dst));
        const int32_t w = c.src.x1 - c.src.x0, h = c.src.y1 - c.src.y0;
        const sRect placed{c.dst.x0, c.dst.y0, c.dst.x0 + w, c.dst.y0 + h};
        expectTarget(
            *target, *before,
            [&](int32_t x, int32_t y, uint32_t old) {
                if (!inRect(placed, x, y)) return old;
                return sourcePixel(*source, c.src.x1 - 1 - (x - placed.x0), c.src.y1 - 1 - (y - placed.y0));
            },
            "half turn");
    }
}

TEST(LayerRotate, QuarterTurnsTurnTheContentAboutTheUnionCentre) {
    // Content 0..100 x 0..50 turned a quarter clockwise lands on
    // (25, -25, 75, 75), above the paper; the target image reaches there.
    const sRect src{0, 0, 100, 50};
    const sRect dst{25, -25, 75, 75};
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "90" : "270");
        auto source = makeLayer(100, 50, {0, 0}, 14);
        auto target = makeLayer(100, 100, {0, 25}, 15);
        auto before = copyOf(*target);
        ASSERT_TRUE(clockwise ? rotateLayer90(*target, *source, src, dst)
                              : rotateLayer270(*target, *source, src, dst));
        expectTarget(
            *target, *before,
            [&](int32_t x, int32_t y, uint32_t old) {
                if (!inRect(dst, x, y)) return old;
                const int32_t i = x - dst.x0, j = y - dst.y0;
                return clockwise ? source->imageTC->getColor(src.x0 + j, src.y1 - 1 - i)
                                 : source->imageTC->getColor(src.x1 - 1 - j, src.y0 + i);
            },
            "quarter turn");
    }
}

TEST(LayerRotate, TurnOfARectangleOutsideItsImageReturnsWithoutCompaction) {
    auto source = makeLayer(64, 64, {0, 0}, 16);
    auto target = makeLayer(64, 64, {0, 0}, 0);
    // A committed uniform tile would be given back by a compaction.
    SBlockPack& p = target->imageTC->getBlockBase()[0];
    ASSERT_TRUE(target->imageTC->commitBlock(&p));
    EXPECT_FALSE(rotateLayer90(*target, *source, {100, 100, 120, 110}, {0, 0, 10, 20}));
    EXPECT_FALSE(rotateLayer270(*target, *source, {0, 0, 10, 20}, {-50, -50, -30, -40}));
    EXPECT_TRUE(p.commit);
    EXPECT_TRUE(rotateLayer90(*target, *source, {0, 0, 10, 20}, {40, 40, 60, 50}));
    EXPECT_FALSE(p.commit);
}

TEST(LayerRotate, QuarterTurnReadsTheInitialColourOutsideTheSource) {
    // The target rectangle is larger than the turned source: beyond the
    // source image the image's initial colour is read.
    auto source = makeLayer(10, 10, {0, 0}, 0);
    source->imageTC->PixelFill(0xFF112233u);
    auto target = makeLayer(32, 32, {0, 0}, 0);
    ASSERT_TRUE(rotateLayer90(*target, *source, {0, 0, 10, 10}, {0, 0, 12, 12}));
    EXPECT_EQ(target->imageTC->getColor(0, 0), 0xFF112233u);
    EXPECT_EQ(target->imageTC->getColor(11, 11), source->imageTC->initColor.all);
}
