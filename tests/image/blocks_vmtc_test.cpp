// CBlockVMTC: tiles, pixel access, fills, memory shrinking, content
// rectangles, rows, flips and turns, and the alpha buffers. Results are
// compared with a plain TMTC holding the same picture, or with a naive scan.
#include "image/vtc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "image/colorSpace.h"
#include "image/dibSection.h"
#include "image/layerModes.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// A picture with every kind of tile: committed ones with random pixels,
// uncommitted ones with transparent, visible and opaque backgrounds.
void paintMixed(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    // The top byte is alpha. Two entries are transparent with different colours, so code that
    // treats all transparent pixels as white is caught.
    const uint32_t bgs[] = {0x00FFFFFFu, 0xFF336699u, 0x7F000000u, 0x00123456u};
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        // Set before any setPixel, since the commit copies this background into the new tile
        // memory.
        p.bgCol.all = bgs[rng() % 4];
        if (rng() % 3 == 0) continue;
        for (int32_t k = 0; k < 40; ++k) {
            // Each coordinate is drawn in its own statement, which fixes the order of the random
            // numbers and so the picture for a seed. The tile box is clipped to the image, so the
            // pixels stay visible to toPlain.
            const int32_t x = img.blockBox(p).x + int32_t(rng() % uint32_t(img.blockBox(p).w));
            const int32_t y = img.blockBox(p).y + int32_t(rng() % uint32_t(img.blockBox(p).h));
            uint32_t c = rng();
            // Half of the pixels lose their alpha but keep a random colour. Operations must carry
            // such hidden colours along and not treat them as empty.
            if (rng() % 2) c &= 0x00FFFFFFu;
            img.setPixel(x, y, c);
        }
    }
}

// The image part as a plain image.
void toPlain(const CBlockVMTC& img, TMTC& out) {
    // A failed assertion only leaves this helper and not the test that called it. The same holds
    // for the compare helpers below.
    ASSERT_TRUE(out.Resize(img.imageSize.x, img.imageSize.y));
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) out.pixelAt(x, y)->all = img.getColor(x, y);
}

// Compares all 32 bits, so a changed colour under alpha 0 counts as a difference. The reference
// size sets the range, and grid memory beyond the image is not looked at.
void expectSamePixels(const CBlockVMTC& img, const TMTC& ref) {
    ASSERT_EQ(img.FPSZ(), ref.FPSZ());
    for (int32_t y = 0; y < ref.m_dwHeight; ++y)
        for (int32_t x = 0; x < ref.m_dwWidth; ++x)
            ASSERT_EQ(img.getColor(x, y), ref.getColor(x, y)) << "at " << x << "," << y;
}

void expectSamePlain(const TMTC& a, const TMTC& b) {
    ASSERT_EQ(a.FPSZ(), b.FPSZ());
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x)
            ASSERT_EQ(a.getColor(x, y), b.getColor(x, y)) << x << "," << y;
}

// A pixel is visible when its alpha is not 0, whatever its colour. When none is found, r is left
// as it was.
bool naiveVisibleRect(const TMTC& ref, sRect& r) {
    bool found = false;
    for (int32_t y = 0; y < ref.m_dwHeight; ++y)
        for (int32_t x = 0; x < ref.m_dwWidth; ++x) {
            if ((ref.getColor(x, y) >> 24) == 0) continue;
            // The first hit sets the rectangle to one pixel with exclusive far edges, and later
            // hits only widen it.
            if (!found) r = {x, y, x + 1, y + 1};
            extendRectByPoint(r, {x, y});
            r.x1 = std::max(r.x1, x + 1);
            r.y1 = std::max(r.y1, y + 1);
            found = true;
        }
    return found;
}

} // namespace

// ======================================================================
// Tiles and pixels

TEST(CBlockVMTC, NewImageIsSixteenUncommittedTransparentWhiteTiles) {
    // The default unit here is 32, so 100 pixels need 4 tiles each way and the grid covers 128 by
    // 128.
    CBlockVMTC img(100, 100);
    ASSERT_TRUE(img.isEnable());
    EXPECT_EQ(img.getBlockCount(), 16);
    EXPECT_EQ(img.getCommitBlockCount(), 0);
    EXPECT_EQ(img.getColor(50, 50), 0x00FFFFFFu);
    EXPECT_EQ(img.getImageDataBytes(), 0u);
    EXPECT_EQ(img.initColor.all, 0x00FFFFFFu);
    // The last argument false asks for the tile without committing it. The view then knows its
    // size but has no buffer, so it is not enabled and refuses to be resized.
    auto view = img.viewOf(*img.seekBlockBP(1, 1, false));
    EXPECT_EQ(view->m_dwWidth, 32);
    EXPECT_EQ(view->m_pBuffer, nullptr);
    EXPECT_FALSE(view->isEnable());
    EXPECT_FALSE(view->Resize(10, 10));
}

TEST(CBlockVMTC, SetPixelCommitsOneTileFilledWithItsBackground) {
    CBlockVMTC img(100, 100);
    img.setPixel(0, 0, 0xFF000000u);
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    // One tile takes 32 * 32 pixels of 4 bytes, which is 4096.
    EXPECT_EQ(img.getImageDataBytes(), 4096u);
    EXPECT_EQ(img.getColor(0, 0), 0xFF000000u);
    // Row 0 starts at column 1 to leave out the pixel that was just set. The rest must show the
    // background the tile had before the commit.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = (y == 0 ? 1 : 0); x < 32; ++x) ASSERT_EQ(img.getColor(x, y), 0x00FFFFFFu);
    // The view now sees the tile memory, top-down with the unit as stride.
    const SBlockPack& p = *img.blockAt(0, 0);
    auto view = img.viewOf(p);
    EXPECT_EQ(view->m_pBuffer, p.vAddr);
    EXPECT_EQ(view->getSkipLineSize(), 32);
    EXPECT_EQ(view->getImageDataBytes(), 4096);
    // The address follows from stride and pixel size: (2 * 32 + 3) * 4 = 268 bytes into the tile.
    EXPECT_EQ(view->seek(3, 2), p.vAddr + (2 * 32 + 3) * 4);

    // Outside the grid nothing is written; beyond the image but inside the
    // grid the tile memory takes it.
    img.setPixel(-1, 0, 0);
    // Column 128 is the first one past the 4 * 32 grid, so there is no tile to commit.
    img.setPixel(128, 0, 0);
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    // Column 110 is past the image width of 100 but belongs to the last tile column, 96 to 127.
    img.setPixel(110, 5, 0x01020304u);
    EXPECT_EQ(img.getColor(110, 5), 0x01020304u);
}

TEST(CBlockVMTC, ReadsOutsideTheImage) {
    CBlockVMTC img(100, 100);
    img.setPixel(0, 0, 0xFF102030u);
    img.setPixel(99, 99, 0xFF405060u);
    // getColor2 tests against the image size: column 100 has a tile behind it and still gives
    // initColor.
    EXPECT_EQ(img.getColor2(-1, 0), img.initColor.all);
    EXPECT_EQ(img.getColor2(100, 0), img.initColor.all);
    EXPECT_EQ(img.getColor2(0, 0), 0xFF102030u);
    // PixelGet clamps both coordinates, so far positions give the nearest corner pixel.
    EXPECT_EQ(img.PixelGet(-1, 0), 0xFF102030u);
    EXPECT_EQ(img.PixelGet(500, 500), 0xFF405060u);
    // getColor gives 0 only outside the grid. Row 200 is past the 128 rows that the tiles cover.
    EXPECT_EQ(img.getColor(-1, 0), 0u);
    EXPECT_EQ(img.getColor(0, 200), 0u);
    EXPECT_EQ(img.seekPixel(-7, -7), img.seekPixelNC(0, 0));
    EXPECT_EQ(img.seekPixel(1000, 1000), img.seekPixelNC(99, 99));
}

TEST(CBlockVMTC, PixelGetYIsTheLuminanceOfPixelOrBackground) {
    CBlockVMTC img(64, 64);
    // This covers tile (1, 0) completely and leaves it uncommitted, so the read at x 40 has to use
    // the background.
    img.fillImage({32, 0, 32, 32}, 0x00336699u);
    // The other tile gets memory here, which makes the read at (3, 3) take the committed path.
    img.setPixel(3, 3, 0xFF8040C0u);
    sBGRA a, b;
    a.all = 0xFF8040C0u;
    b.all = 0x00336699u;
    EXPECT_EQ(img.PixelGetY(3, 3), uint8_t(luminance(&a)));
    EXPECT_EQ(img.PixelGetY(40, 3), uint8_t(luminance(&b)));
    EXPECT_EQ(img.PixelGetY(-1, 3), 0);
}

TEST(CBlockVMTC, FillOverAWholeTileChangesTheBackgroundOverHalfATileCommits) {
    CBlockVMTC img(100, 100);
    EXPECT_TRUE(img.fillImage({32, 32, 32, 32}, 0x00FF0000u));
    // The box is exactly tile (1, 1), so one write to bgCol replaces 1024 pixel writes.
    EXPECT_EQ(img.getImageDataBytes(), 0u);
    EXPECT_EQ(img.blockAt(1, 1)->bgCol.all, 0x00FF0000u);
    EXPECT_EQ(img.getColor(40, 40), 0x00FF0000u);

    // Half a tile cannot be expressed by a background, so the tile is committed and its other half
    // keeps the old colour.
    EXPECT_TRUE(img.fillImage({0, 0, 16, 32}, 0x00FF0000u));
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    EXPECT_EQ(img.getColor(15, 0), 0x00FF0000u);
    EXPECT_EQ(img.getColor(16, 0), 0x00FFFFFFu);

    // An edge tile is whole when its clipped part is covered.
    EXPECT_TRUE(img.setAlpha({96, 96, 4, 4}, 255));
    // Tile (3, 3) has only 100 - 96 = 4 visible pixels each way. The box covers them, so the count
    // stays at the one tile from before.
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    EXPECT_EQ(img.getColor(99, 99), 0xFFFFFFFFu);
    // Column 100 is the image width, so nothing overlaps and the call reports false.
    EXPECT_FALSE(img.fillImage({100, 0, 10, 10}, 0));
}

TEST(CBlockVMTC, AreaOperationsAgreeWithThePlainImage) {
    // Pairs a tiled operation with the plain one that must give the same pixels. Lambdas without
    // captures convert to these function pointers.
    struct Op {
        const char* name;
        bool (*tiled)(CBlockVMTC&, const sBox&);
        void (*plain)(TMTC&, const sBox&);
    };
    // fillImage leaves alpha alone, so the 0xAB in its colour has no effect and the plain side
    // writes only the low 24 bits. For clear, LM_MUL with 128 added must select the same
    // background colour as LM_MUL alone.
    const Op ops[] = {
        {"xor", [](CBlockVMTC& i, const sBox& b) { return i.effectXor(b, 0x80FF00FFu); },
         [](TMTC& t, const sBox& b) { t.effectXor(b, 0x80FF00FFu); }},
        {"mask", [](CBlockVMTC& i, const sBox& b) { return i.maskImage(b, 0xF0F0F0F0u, 0x12345678u); },
         [](TMTC& t, const sBox& b) { t.maskImage(b, 0xF0F0F0F0u, 0x12345678u); }},
        {"fill", [](CBlockVMTC& i, const sBox& b) { return i.fillImage(b, 0xAB123456u); },
         [](TMTC& t, const sBox& b) { t.maskImage(b, 0x00FFFFFFu, 0x00123456u); }},
        {"alpha", [](CBlockVMTC& i, const sBox& b) { return i.setAlpha(b, 77); },
         [](TMTC& t, const sBox& b) { t.setAlphaPart(b, 77); }},
        {"clear", [](CBlockVMTC& i, const sBox& b) { return i.clearImage(b, LM_MUL | 128); },
         [](TMTC& t, const sBox& b) { t.maskImage(b, 0x00FFFFFFu, getLayerModeBgColor(LM_MUL).all); }},
    };
    // In order: the whole image, an overhang at the top left, exactly two whole tiles, a single
    // column, and an overhang at the bottom right.
    const sBox boxes[] = {
        {0, 0, 100, 70}, {-5, -5, 50, 50}, {32, 32, 64, 32}, {17, 3, 1, 60}, {90, 60, 40, 40}};
    for (const Op& op : ops)
        for (const sBox& box : boxes) {
            // Each run starts from a fresh image. At 100 by 70 the last tile column is 4 pixels
            // wide and the last tile row 6 high, so clipped tiles take part.
            CBlockVMTC img(100, 70);
            paintMixed(img, 7);
            TMTC ref;
            // The reference is read before the operation, while both pictures are still equal.
            toPlain(img, ref);
            EXPECT_TRUE(op.tiled(img, box));
            op.plain(ref, box);
            SCOPED_TRACE(op.name);
            expectSamePixels(img, ref);
        }
}

TEST(CBlockVMTC, WholeImageFormsCoverEveryPixel) {
    // This size gives 3 by 2 tiles, with the last column 6 pixels wide and the last row 8 high.
    CBlockVMTC img(70, 40);
    paintMixed(img, 3);
    TMTC ref;
    toPlain(img, ref);
    EXPECT_TRUE(img.FilterXor(0xFFFFFFFFu));
    ref.FilterXor(0xFFFFFFFFu);
    EXPECT_TRUE(img.fillImageAll(0x00010203u));
    ref.fillImageAll(0x00010203u);
    EXPECT_TRUE(img.setAlphaAll(9));
    ref.setAlphaAll(9);
    expectSamePixels(img, ref);
    // Both images carry on from the state checked above. A clear that treated alpha differently
    // from fillImageAll would therefore show up in the last comparison.
    EXPECT_TRUE(img.clearImage(LM_SCR));
    ref.fillImageAll(getLayerModeBgColor(LM_SCR).all);
    expectSamePixels(img, ref);
}

TEST(CBlockVMTC, PixelFillAndClearAllNeverCommitOrFree) {
    CBlockVMTC img(40, 40);
    img.setPixel(35, 35, 0xFF000000u); // edge tile: memory beyond the image too
    img.PixelFill(0x11223344u);
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    // The loop runs over the 64 by 64 grid and not only the 40 by 40 image. PixelFill has to set
    // the committed memory beyond the edge and the three backgrounds alike.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(img.getColor(x, y), 0x11223344u);
    img.ClearAll();
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    EXPECT_EQ(img.getColor(63, 63), 0x00FFFFFFu);
    // Tile (0, 0) has no memory, so clearing it means putting its background back to the initial
    // colour.
    EXPECT_EQ(img.blockAt(0, 0)->bgCol.all, 0x00FFFFFFu);
}

// ======================================================================
// Memory

TEST(CBlockVMTC, ShrinkMemoryReturnsUniformTiles) {
    struct Case {
        const char* name;
        uint32_t fill;    // the whole tile
        uint32_t odd;     // then one pixel, when not 0
        bool transparent; // AShrinkTransparent
        bool shrinks;
        uint32_t bg; // the background afterwards
    };
    // Where a tile does not shrink, the last value is not looked at. With the flag set, a tile of
    // different transparent colours is dropped and its hidden colours become transparent white. A
    // single pixel of alpha 1 is enough to prevent that.
    const Case cases[] = {
        {"one opaque colour", 0xFF102030u, 0, false, true, 0xFF102030u},
        {"one opaque colour, transparent set", 0xFF102030u, 0, true, true, 0xFF102030u},
        {"mixed transparent colours kept", 0x00102030u, 0x00405060u, false, false, 0},
        {"mixed transparent colours dropped", 0x00102030u, 0x00405060u, true, true, 0x00FFFFFFu},
        {"transparent first, one visible pixel", 0x00102030u, 0x01405060u, true, false, 0},
        {"one transparent colour, kept as it is", 0x00102030u, 0, false, true, 0x00102030u},
        {"opaque with one other pixel", 0xFF102030u, 0xFF102031u, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockVMTC img(64, 64);
        // Passing true commits the tile up front, so the pixel loop writes into existing memory.
        img.seekBlockBP(0, 0, true);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) img.setPixel(x, y, c.fill);
        // The odd pixel is the last one in the tile, so a comparison that stops early would take
        // the tile for uniform.
        if (c.odd != 0) img.setPixel(31, 31, c.odd);
        EXPECT_EQ(img.shrinkMemory(c.transparent), c.shrinks ? 1 : 0);
        EXPECT_EQ(img.blockAt(0, 0)->commit, !c.shrinks);
        if (c.shrinks) {
            EXPECT_EQ(img.blockAt(0, 0)->bgCol.all, c.bg);
            EXPECT_EQ(img.getColor(5, 5), c.bg);
            EXPECT_EQ(img.getImageDataBytes(), 0u);
        }
    }
}

TEST(CBlockVMTC, ShrinkMemoryComparesTheWholeTileMemoryOfEdgeTiles) {
    CBlockVMTC img(40, 40);
    // Tile (1, 1) holds pixels 32..39 of the image; the rest of its memory
    // keeps the background it was committed with.
    img.setPixel(35, 35, 0xFF000000u);
    // fillImage writes black and keeps alpha, then setAlpha makes it opaque. Together they turn
    // the image part of tile (1, 1) into one value.
    img.fillImage({32, 32, 8, 8}, 0);
    img.setAlpha({32, 32, 8, 8}, 255);
    for (int32_t y = 32; y < 40; ++y)
        for (int32_t x = 32; x < 40; ++x) ASSERT_EQ(img.getColor(x, y), 0xFF000000u);
    // Only 8 * 8 = 64 of the 1024 pixels are opaque black; the other 960 are still transparent
    // white. Returning the tile would lose one of the two values.
    EXPECT_EQ(img.shrinkMemory(false), 0);
    EXPECT_TRUE(img.blockAt(1, 1)->commit);
}

TEST(CBlockVMTC, ShrinkMemoryOfARectangleTreatsOnlyTheTilesItTouches) {
    CBlockVMTC img(100, 100);
    // A freshly committed tile holds nothing but its background, so each of the 16 could be
    // returned.
    for (int32_t i = 0; i < img.getBlockCount(); ++i) img.commitBlock(img.getBlockBase() + i);
    const sRect r{40, 33, 70, 34}; // tiles (1, 1) and (2, 1)
    // Columns 40 to 69 touch tile columns 1 and 2, and row 33 touches tile row 1. Two tiles go and
    // 14 stay.
    img.shrinkMemory(&r, false);
    EXPECT_EQ(img.getCommitBlockCount(), 14);
    EXPECT_FALSE(img.blockAt(1, 1)->commit);
    EXPECT_FALSE(img.blockAt(2, 1)->commit);
    const sRect outside{200, 200, 300, 300};
    img.shrinkMemory(&outside, false);
    EXPECT_EQ(img.getCommitBlockCount(), 14);
    // A null rectangle stands for the whole image.
    img.shrinkMemory(nullptr, true);
    EXPECT_EQ(img.getCommitBlockCount(), 0);
}

// ======================================================================
// Content rectangles

TEST(CBlockVMTC, FindRectOfOneVisiblePixel) {
    CBlockVMTC img(100, 100);
    sRect r{};
    EXPECT_FALSE(img.findRect(r));
    EXPECT_FALSE(img.findBlockRect(r));
    // Alpha 1 is the smallest value that still counts as visible.
    img.setPixel(40, 7, 0x01000000u);
    ASSERT_TRUE(img.findRect(r));
    EXPECT_EQ(r, (sRect{40, 7, 41, 8}));
    ASSERT_TRUE(img.findBlockRect(r));
    EXPECT_EQ(r, (sRect{32, 0, 64, 32}));
    // A committed tile without visible pixels counts as written, not as visible.
    img.setPixel(70, 70, 0x00000000u);
    ASSERT_TRUE(img.findBlockRect(r));
    // The transparent pixel committed tile (2, 2), which widens the block rectangle from 64 by 32
    // to 96 by 96.
    EXPECT_EQ(r, (sRect{32, 0, 96, 96}));
    ASSERT_TRUE(img.findVisibleRect(r));
    // findVisibleRect also answers in whole tiles, but it leaves out the tile whose pixels all
    // have alpha 0.
    EXPECT_EQ(r, (sRect{32, 0, 64, 32}));
}

TEST(CBlockVMTC, VisibleBackgroundsCountWithoutMemory) {
    CBlockVMTC img(100, 100);
    img.fillImage({96, 96, 4, 4}, 0);
    // Both calls cover the visible 4 by 4 part of the corner tile, so they only change its
    // background, which ends up as opaque black.
    img.setAlpha({96, 96, 4, 4}, 255);
    EXPECT_EQ(img.getImageDataBytes(), 0u);
    sRect r;
    ASSERT_TRUE(img.findBlockRect(r));
    EXPECT_EQ(r, (sRect{96, 96, 128, 128})); // whole units, not clipped
    ASSERT_TRUE(img.findVisibleRect(r));
    EXPECT_EQ(r, (sRect{96, 96, 128, 128}));
    ASSERT_TRUE(img.findRect(r));
    // findRect is limited to the image, so the visible background ends at 100 and not at the tile
    // end of 128.
    EXPECT_EQ(r, (sRect{96, 96, 100, 100}));
}

TEST(CBlockVMTC, FindRectMatchesANaiveScan) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        CBlockVMTC img(int32_t(1 + rng() % 150), int32_t(1 + rng() % 120));
        const int n = int(rng() % 6);
        for (int k = 0; k < n; ++k) {
            const int32_t x = int32_t(rng() % uint32_t(img.imageSize.x));
            const int32_t y = int32_t(rng() % uint32_t(img.imageSize.y));
            // Setting the lowest alpha bit makes the pixel visible whatever the generator returns.
            img.setPixel(x, y, rng() | 0x01000000u);
            // A transparent pixel in the same row must not widen the result. It may also hit and
            // hide the visible one, which the naive scan takes into account.
            img.setPixel(int32_t(rng() % uint32_t(img.imageSize.x)), y, rng() & 0x00FFFFFFu);
        }
        // The box can cover whole tiles, so that visible backgrounds without memory take part in
        // the search.
        if (rng() % 4 == 0) img.setAlpha({int32_t(rng() % 64), int32_t(rng() % 64), 32, 32}, 200);
        TMTC ref;
        toPlain(img, ref);
        // The naive result comes from the plain copy, so it does not depend on which tiles are
        // committed.
        sRect expected{}, got{};
        const bool any = naiveVisibleRect(ref, expected);
        ASSERT_EQ(img.findRect(got), any) << seed;
        if (any) {
            EXPECT_EQ(got, expected) << seed;
        }

        // The searched form only looks inside its rectangle, and commits nothing.
        const sRect search{int32_t(rng() % 60), int32_t(rng() % 60), int32_t(60 + rng() % 100),
                           int32_t(60 + rng() % 100)};
        // The search rectangle can lie completely outside a small image. clipRectToSize then
        // returns false and the expected answer stays "nothing found".
        sRect clipped = search;
        TMTC part;
        bool anyPart = false;
        sRect expectedPart{};
        if (clipRectToSize(clipped, img.FPSZ())) {
            // The clipped area is copied into an image of its own, so the same naive scan can be
            // used for a part.
            ASSERT_TRUE(part.Resize(clipped.x1 - clipped.x0, clipped.y1 - clipped.y0));
            for (int32_t y = 0; y < part.m_dwHeight; ++y)
                for (int32_t x = 0; x < part.m_dwWidth; ++x)
                    part.pixelAt(x, y)->all = img.getColor(clipped.x0 + x, clipped.y0 + y);
            anyPart = naiveVisibleRect(part, expectedPart);
            // The scan gives positions relative to the part, and this moves them back into image
            // coordinates.
            offsetRect(expectedPart, clipped.x0, clipped.y0);
        }
        // Taken right before the search, so that any tile committed by reading would change the
        // number.
        const uint64_t bytes = img.getImageDataBytes();
        ASSERT_EQ(img.findRect(&search, &got), anyPart) << seed;
        if (anyPart) {
            EXPECT_EQ(got, expectedPart) << seed;
        }
        EXPECT_EQ(img.getImageDataBytes(), bytes);
    }
    CBlockVMTC img(10, 10);
    sRect r{0, 0, 10, 10};
    // A missing search rectangle or a missing result is reported as false.
    EXPECT_FALSE(img.findRect(nullptr, &r));
    EXPECT_FALSE(img.findRect(&r, nullptr));
}

// ======================================================================
// Rows

TEST(CBlockVMTC, RowsRoundTripAcrossTileEdges) {
    CBlockVMTC img(100, 10);
    std::vector<uint8_t> src(120), back(120, 0);
    // 7 is odd, so the bytes repeat only after 256 entries and each of the 120 differs from the
    // others.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    for (int32_t ch = 0; ch < 4; ++ch) {
        // From column 13 only 100 - 13 = 87 of the 120 bytes fit the row.
        EXPECT_EQ(img.copyLine(13, 4, ch, src.data(), 120), 87);
        EXPECT_EQ(img.getLine(13, 4, ch, back.data(), 120), 87);
        for (int32_t i = 0; i < 87; ++i) ASSERT_EQ(back[i], src[i]);
        // Channel 0 is the lowest byte of the pixel and channel 3 is alpha, hence the shift by 8 *
        // ch.
        for (int32_t i = 0; i < 87; ++i)
            ASSERT_EQ((img.getColor(13 + i, 4) >> (8 * ch)) & 0xFFu, src[i]) << ch << " " << i;
    }
    EXPECT_EQ(img.getColor(12, 4), 0x00FFFFFFu);
    // Columns 13 to 99 run through the four tiles of the first tile row, and the other tile rows
    // stay without memory.
    EXPECT_EQ(img.getCommitBlockCount(), 4);
}

TEST(CBlockVMTC, RowsOutsideTheImageMoveNothing) {
    CBlockVMTC img(50, 20);
    uint8_t buf[64] = {};
    struct Case {
        int32_t x, y, ch, len;
    };
    // The cases are a row past the end, a negative row, a start at the image width, a negative
    // start, channels 4 and -1, and an empty length.
    const Case cases[] = {{0, 20, 3, 10}, {0, -1, 0, 10}, {50, 0, 0, 10}, {-3, 0, 0, 10},
                          {0, 0, 4, 10},  {0, 0, -1, 10}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(img.copyLine(c.x, c.y, c.ch, buf, c.len), 0);
        EXPECT_EQ(img.getLine(c.x, c.y, c.ch, buf, c.len), 0);
    }
    // The arguments must be checked before a tile is committed, because a refused write may not
    // leave memory behind.
    EXPECT_EQ(img.getImageDataBytes(), 0u);
}

TEST(CBlockVMTC, CopyLine1WritesBlackForSetBitsAndWhiteForClearOnes) {
    CBlockVMTC img(20, 4);
    img.setAlpha({0, 0, 20, 4}, 0x40); // background only: alpha must survive
    // The highest bit is the leftmost pixel, so 0x80 makes only x 0 black.
    const uint8_t first[] = {0x80};
    // The return value counts bytes taken from the buffer, not pixels.
    EXPECT_EQ(img.copyLine1(0, 0, first, 1), 1);
    EXPECT_EQ(img.getColor(0, 0), 0x40000000u);
    for (int32_t x = 1; x < 8; ++x) EXPECT_EQ(img.getColor(x, 0), 0x40FFFFFFu);

    // This fills only row 1, whose alpha of 0x40 has to survive both this call and the bits
    // written next.
    img.fillImage({0, 1, 20, 1}, 0x00123456u);
    // x 13 starts at 8; three bytes are asked for, two reach into the image.
    const uint8_t bits[] = {0x0F, 0xA0, 0xFF};
    // From x 8 there are 12 pixels left, which need two bytes. The low half of the second byte
    // falls beyond the image.
    EXPECT_EQ(img.copyLine1(13, 1, bits, 3), 2);
    const uint32_t b = 0x40000000u, w = 0x40FFFFFFu;
    // 0x0F gives four white and four black pixels, and the upper half of 0xA0, binary 1010, gives
    // black, white, black, white.
    const uint32_t expected[] = {w, w, w, w, b, b, b, b, b, w, b, w};
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(img.getColor(8 + i, 1), expected[i]) << i;
    // The start is rounded down to 8 and no further, so pixel 7 keeps its colour.
    EXPECT_EQ(img.getColor(7, 1), 0x40123456u);
    // The tile memory beyond the image keeps its background.
    EXPECT_EQ(img.getColor(20, 1), 0x40FFFFFFu);
    // The unused third byte is 0xFF and would have turned x 24 to 31 black.
    EXPECT_EQ(img.getColor(24, 1), 0x40FFFFFFu);
    EXPECT_EQ(img.copyLine1(0, 4, bits, 1), 0);
}

// ======================================================================
// Flips and turns

TEST(CBlockVMTC, FlipsAgreeWithThePlainImageAndReturnUniformTiles) {
    // The boxes are the whole image, an unaligned part, one overhanging on the left and bottom,
    // exactly one tile, and one that leaves a single column after clipping.
    const sBox boxes[] = {
        {0, 0, 100, 70}, {5, 9, 60, 33}, {-10, 20, 50, 100}, {32, 32, 32, 32}, {99, 0, 5, 5}};
    for (int kind = 0; kind < 3; ++kind)
        for (const sBox& box : boxes) {
            CBlockVMTC img(100, 70);
            paintMixed(img, 11);
            // A committed tile holding one value: the flip returns it to memory.
            SBlockPack* u = img.seekBlockBP(0, 1, false);
            // The tile is released first, so that the commit two lines down fills new memory with
            // the green background.
            img.decommitBlock(u);
            u->bgCol.all = 0xFF00FF00u;
            img.commitBlock(u);
            TMTC ref;
            toPlain(img, ref);
            bool ok = kind == 0 ? img.flipLR(box) : kind == 1 ? img.flipTB(box) : img.rot180(box);
            EXPECT_TRUE(ok);
            // The plain image clips the box by itself, so both sides get the same unclipped box.
            kind == 0 ? ref.flipLR(box) : kind == 1 ? ref.flipTB(box) : ref.rot180(box);
            SCOPED_TRACE(kind);
            expectSamePixels(img, ref);
            // The check runs over the whole grid. The box at (32, 32) does not touch the green
            // tile (0, 1), and that tile must still be returned, so the shrink after a flip is not
            // limited to the box.
            for (int32_t i = 0; i < img.getBlockCount(); ++i) {
                const SBlockPack& p = img.getBlockBase()[i];
                if (!p.commit) continue;
                const auto* px = reinterpret_cast<const uint32_t*>(p.vAddr);
                bool uniform = true;
                // unitBytes / 4 is the number of pixels in the tile, 1024 here, and includes those
                // beyond the image edge.
                for (uint32_t k = 1; k < img.unitBytes / 4; ++k) uniform = uniform && px[k] == px[0];
                EXPECT_FALSE(uniform) << "tile " << i;
            }
        }
}

TEST(CBlockVMTC, QuarterTurnsIntoAPlainImage) {
    CBlockVMTC img(70, 45);
    paintMixed(img, 5);
    // A quarter turn swaps the sides: 70 by 45 becomes 45 by 70.
    TMTC ref, expected, got(45, 70);
    toPlain(img, ref);
    ASSERT_TRUE(expected.Resize(45, 70));
    ASSERT_TRUE(ref.FilterRotateRight(expected));
    ASSERT_TRUE(img.makeRotateRight(got));
    expectSamePlain(got, expected);
    ASSERT_TRUE(ref.FilterRotateLeft(expected));
    // The second argument selects the direction, and false means left. The same output image is
    // used again and has to be overwritten completely.
    ASSERT_TRUE(img.rot90(got, false));
    expectSamePlain(got, expected);
    // One column too few is refused here, unlike the tiled form, which clips to its destination.
    TMTC small(44, 70);
    EXPECT_FALSE(img.makeRotateLeft(small));
}

TEST(CBlockVMTC, QuarterTurnsIntoATiledImageAtAnOffset) {
    CBlockVMTC img(50, 37);
    paintMixed(img, 9);
    // The turned size is 37 by 50, and the expected pixels for both directions come from the plain
    // image.
    TMTC ref, turned(37, 50);
    toPlain(img, ref);
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        ASSERT_TRUE(right ? ref.FilterRotateRight(turned) : ref.FilterRotateLeft(turned));
        CBlockVMTC dst(60, 70);
        // The result occupies columns 10 to 46 and rows 15 to 64, which leaves a margin on all
        // sides of the 60 by 70 destination.
        const sPos ofs{10, 15};
        ASSERT_TRUE(img.rot90(ofs, dst, right));
        for (int32_t y = 0; y < 70; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const bool inside = x >= ofs.x && y >= ofs.y && x < ofs.x + 37 && y < ofs.y + 50;
                // Pixels in the margin must still hold the initial transparent white.
                const uint32_t want = inside ? turned.getColor(x - ofs.x, y - ofs.y) : 0x00FFFFFFu;
                ASSERT_EQ(dst.getColor(x, y), want) << x << "," << y;
            }
        // Too small a destination takes what fits and nothing beyond it.
        CBlockVMTC small(20, 20);
        // Placed at (5, 5), only the first 15 columns and rows fit, so turned pixel (14, 14) lands
        // in the last corner (19, 19).
        ASSERT_TRUE(img.rot90({5, 5}, small, right));
        EXPECT_EQ(small.getColor(19, 19), turned.getColor(14, 14));
        EXPECT_EQ(small.getColor(4, 4), 0x00FFFFFFu);
        // (25, 25) lies beyond the image but inside the 32 by 32 tile. Clipping must follow the
        // image size and not the tile.
        EXPECT_EQ(small.getColor(25, 25), 0x00FFFFFFu);
    }
    // Turning an image into itself is refused, because pixels would be overwritten before they had
    // been read.
    EXPECT_FALSE(img.makeRotateRight({0, 0}, img));
}

// ======================================================================
// Alpha byte buffers

TEST(CBlockVMTC, AlphaBytesOutAndBack) {
    CBlockVMTC img(80, 50);
    paintMixed(img, 21);
    TMTC ref;
    toPlain(img, ref);

    SByteBuf buf{};
    // The box is clipped and handed back: 5 columns are lost on the left, leaving 35, and rows 10
    // to 69 end at 50, leaving 40.
    sBox box{-5, 10, 40, 60};
    ASSERT_TRUE(blockVMTCAlphaToByteBuf(buf, img, box));
    EXPECT_EQ(box, (sBox{0, 10, 35, 40}));
    ASSERT_EQ(buf.w, 35);
    ASSERT_EQ(buf.h, 40);
    // The buffer starts at the clipped corner, so its row y belongs to image row y + 10.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 35; ++x) ASSERT_EQ(*byteBufAddr(buf, x, y), ref.getColor(x, y + 10) >> 24);

    // Back at another place: alphas from the buffer, colours kept.
    ASSERT_TRUE(byteBufAlphaToBlockVMTC(buf, img, {60, -5}));
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            uint32_t want = ref.getColor(x, y);
            // At (60, -5) only 80 - 60 = 20 of the 35 columns fit. The first 5 buffer rows are cut
            // off, so image rows 0 to 34 take buffer rows 5 to 39.
            if (x >= 60 && y < 35)
                want = (want & 0x00FFFFFFu) | (uint32_t(*byteBufAddr(buf, x - 60, y + 5)) << 24);
            ASSERT_EQ(img.getColor(x, y), want) << x << "," << y;
        }
    // Column 80 is the image width, so no byte of the buffer would land in the image.
    EXPECT_FALSE(byteBufAlphaToBlockVMTC(buf, img, {80, 0}));
    sBox outside{100, 0, 5, 5};
    EXPECT_FALSE(blockVMTCAlphaToByteBuf(buf, img, outside));
    // The caller owns the memory that the first call put into buf. Once freed, the buffer is
    // refused as a source.
    byteBufFree(buf);
    EXPECT_FALSE(byteBufAlphaToBlockVMTC(buf, img, {0, 0}));
}

TEST(CBlockVMTC, SwapAlphaExchangesEveryAlphaAndShrinks) {
    CBlockVMTC img(40, 40);
    paintMixed(img, 4);
    TMTC ref;
    toPlain(img, ref);
    SByteBuf buf{};
    ASSERT_TRUE(byteBufAlloc(buf, 40, 40));
    // 800 entries are 20 full rows, so the upper half becomes opaque. The lower half counts on
    // modulo 256, starting at 32 for entry 800.
    for (int32_t i = 0; i < 1600; ++i) buf.ptr[i] = uint8_t(i < 800 ? 255 : i);
    // The swap overwrites the buffer with the old alphas, so the new ones have to be kept for the
    // comparison.
    std::vector<uint8_t> given(buf.ptr, buf.ptr + 1600);
    ASSERT_TRUE(swapBlockVMTCAlpha(buf, img));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const size_t i = size_t(y) * 40 + size_t(x);
            // The colours stay and only the top byte changes, while the buffer receives the alpha
            // that was there before.
            ASSERT_EQ(img.getColor(x, y), (ref.getColor(x, y) & 0x00FFFFFFu) | (uint32_t(given[i]) << 24));
            ASSERT_EQ(buf.ptr[i], ref.getColor(x, y) >> 24);
        }
    SByteBuf wrong{};
    // One row less than the image is enough to refuse the swap.
    ASSERT_TRUE(byteBufAlloc(wrong, 40, 39));
    EXPECT_FALSE(swapBlockVMTCAlpha(wrong, img));
    byteBufFree(wrong);
    byteBufFree(buf);
}

TEST(CBlockVMTC, SaveBmpWritesEveryPixelBackgroundsIncluded) {
    TempDir dir;
    CBlockVMTC img(45, 7);
    paintMixed(img, 2);
    TMTC ref, back;
    toPlain(img, ref);
    // Measured after toPlain and before the save, so the comparison covers the save alone.
    const uint64_t bytes = img.getImageDataBytes();
    ASSERT_TRUE(img.saveBmp(dir.file("c.bmp")));
    EXPECT_EQ(img.getImageDataBytes(), bytes); // nothing committed by the save
    // The reader leaves the rows as stored, bottom row first.
    ASSERT_TRUE(loadBitmap(back, dir.file("c.bmp"), nullptr));
    // The flip puts the top row first, which is the order that ref uses.
    back.flipTB();
    ASSERT_EQ(back.FPSZ(), ref.FPSZ());
    // Alpha is masked out on both sides, so only the 24 colour bits have to survive the file.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 45; ++x)
            ASSERT_EQ(back.getColor(x, y) & 0x00FFFFFFu, ref.getColor(x, y) & 0x00FFFFFFu);
}

TEST(CBlockVMTC, AlphaIsSavedAsAGreyBitmap) {
    TempDir dir;
    CBlockVMTC img(33, 5);
    // The box is the whole image, so the alpha of 200 is held in backgrounds and the writer has to
    // take it from there.
    img.setAlpha({0, 0, 33, 5}, 200);
    EXPECT_TRUE(img.saveBmpAlpha(dir.file("a.bmp")));
    // Header, 256-entry palette, rows of 36 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.file("a.bmp")), 14u + 40u + 1024u + 36u * 5u);
    // saveBmp32 reports false for this image and leaves no file behind.
    EXPECT_FALSE(img.saveBmp32(dir.file("b.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.bmp")));
    // Writing the alpha bitmap has read the backgrounds without committing a tile.
    EXPECT_EQ(img.getImageDataBytes(), 0u);
}
