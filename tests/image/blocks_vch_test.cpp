// CBlockVCH: pixel access, copies to and from plain channels, the tiled
// combine, fills, content rectangles, rows and the BMP writer. Results are
// compared with plain TChannels or per-pixel loops.
#include "image/vch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Committed tiles with random bytes and uncommitted ones with 0, 255 or a
// grey background.
void paintMixed(CBlockVCH& m, uint32_t seed) {
    // The standard fixes the number sequence of mt19937 for a seed, so a failing picture can be
    // built again from its seed.
    std::mt19937 rng(seed);
    const uint32_t bgs[] = {0, 255, 0, 90};
    for (int32_t i = 0; i < m.getBlockCount(); ++i) {
        // The background has to be set before the first setPixel of the tile, because committing
        // fills the new tile memory from it.
        SBlockPack& p = m.getBlockBase()[i];
        p.bgCol.all = bgs[rng() % 4];
        // Roughly one tile in three stays uncommitted, so readers must take its value from bgCol
        // and not from memory.
        if (rng() % 3 == 0) continue;
        // At most 60 pixels of a 4096-byte tile are written, and a third of those are 0. Committed
        // tiles therefore still show much of their background.
        for (int32_t k = 0; k < 60; ++k)
            m.setPixel(m.blockBox(p).x + int32_t(rng() % uint32_t(m.blockBox(p).w)),
                       m.blockBox(p).y + int32_t(rng() % uint32_t(m.blockBox(p).h)),
                       uint8_t(rng() % 3 == 0 ? 0 : rng()));
    }
}

// Reads through getColor, so backgrounds and tile memory both end up as ordinary bytes. The helper
// returns void because ASSERT_TRUE leaves the function with a plain return.
void toPlain(const CBlockVCH& m, TChannel& out) {
    ASSERT_TRUE(out.Resize(m.imageSize.x, m.imageSize.y));
    for (int32_t y = 0; y < m.imageSize.y; ++y)
        for (int32_t x = 0; x < m.imageSize.x; ++x) *out.seek(x, y) = uint8_t(m.getColor(x, y));
}

// The sizes are compared first because the loops run over ref and would otherwise ask m for pixels
// it may not have.
void expectSame(const CBlockVCH& m, const TChannel& ref) {
    ASSERT_EQ(m.FPSZ(), ref.FPSZ());
    for (int32_t y = 0; y < ref.m_dwHeight; ++y)
        for (int32_t x = 0; x < ref.m_dwWidth; ++x)
            ASSERT_EQ(m.getColor(x, y), ref.getColor(x, y)) << "at " << x << "," << y;
}

} // namespace

// ======================================================================
// Pixels

TEST(CBlockVCH, NewMaskReadsZeroEverywhereAndHasNoContent) {
    // The grid rounds up: 300 / 64 needs 5 columns and 200 / 64 needs 4 rows, which gives the 20
    // tiles expected below.
    CBlockVCH m(300, 200);
    ASSERT_TRUE(m.isEnable());
    EXPECT_EQ(m.getBlockCount(), 20);
    EXPECT_EQ(m.getCommitBlockCount(), 0);
    // A step of 7 shares no factor with 64, so the samples fall on different offsets from one tile
    // to the next.
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x < 300; x += 7) ASSERT_EQ(m.getColor(x, y), 0u);
    sRect r;
    // An uncommitted tile with background 0 counts neither as content nor as a written tile.
    EXPECT_FALSE(m.findRect(r));
    EXPECT_FALSE(m.findBlockRect(r));
}

TEST(CBlockVCH, FullSelectionCostsNoMemory) {
    CBlockVCH m(300, 200);
    // The fill covers the clipped part of each edge tile as well, so setting backgrounds is enough
    // and no memory is taken.
    EXPECT_TRUE(m.fillArea(sBox{0, 0, 300, 200}, 255));
    EXPECT_EQ(m.getImageDataBytes(), 0u);
    for (int32_t y = 0; y < 200; y += 3)
        for (int32_t x = 0; x < 300; x += 3) ASSERT_EQ(m.getColor(x, y), 255u);
    sRect r;
    ASSERT_TRUE(m.findRect(r));
    EXPECT_EQ(r, (sRect{0, 0, 300, 200}));
    ASSERT_TRUE(m.findBlockRect(r));
    // findBlockRect answers in whole tiles: 5 * 64 = 320 and 4 * 64 = 256, which reaches past the
    // 300 by 200 mask.
    EXPECT_EQ(r, (sRect{0, 0, 320, 256}));
}

TEST(CBlockVCH, FillOutsideLeavesTheSelectedRectangle) {
    CBlockVCH m(300, 200);
    m.fillArea(sBox{0, 0, 300, 200}, 255);
    // The rectangle ends inside tiles, so those tiles now hold both 0 and 255 and can no longer be
    // described by a background alone.
    EXPECT_TRUE(m.fillOutside(sRect{10, 10, 290, 190}, 0));
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            // Rectangles are half open: column 289 is still selected and column 290 is already
            // cleared.
            const bool in = x >= 10 && x < 290 && y >= 10 && y < 190;
            ASSERT_EQ(m.getColor(x, y), in ? 255u : 0u) << x << "," << y;
        }
    sRect r;
    ASSERT_TRUE(m.findRect(r));
    EXPECT_EQ(r, (sRect{10, 10, 290, 190}));
    // A rectangle covering the whole mask leaves no band; one far outside fills all.
    EXPECT_FALSE(m.fillOutside(sRect{-5, 0, 300, 400}, 9));
    // x + w would pass the int32_t range here. The box must still count as lying outside, so that
    // the whole mask becomes 7.
    EXPECT_TRUE(m.fillOutside(sBox{INT32_MAX - 5, INT32_MAX - 5, 100, 100}, 7));
    EXPECT_EQ(m.getColor(150, 100), 7u);
    EXPECT_EQ(m.getColor(299, 199), 7u);
}

TEST(CBlockVCH, ReadsOutsideTheMask) {
    CBlockVCH m(100, 100);
    // The value 42 in column 0 tells the readers apart: those that clamp to the edge return 42,
    // those that reject the position return 0.
    m.setPixel(0, 5, 42);
    EXPECT_EQ(m.pixelGet2(-1, 5), 0u);
    EXPECT_EQ(m.PixelGet(-1, 5), 42u);
    EXPECT_EQ(m.pixelGet2(0, 5), 42u);
    EXPECT_EQ(m.getColor(-1, 5), 0u);
    // seekPixel clamps like PixelGet, so x -3 leads to the address of column 0.
    EXPECT_EQ(m.seekPixel(-3, 5), m.seekPixelNC(0, 5));
    EXPECT_EQ(*m.seekPixel(-3, 5), 42);
    // 100 pixels need two tiles, which makes the grid 128 wide. Column 128 is the first one
    // without a tile, and seekPixelNC does not clamp.
    EXPECT_EQ(m.seekPixelNC(128, 0), nullptr);
}

TEST(CBlockVCH, TileViewsAreTopDownChannelsOverTheTileMemory) {
    CBlockVCH m(100, 100);
    // x 70 is column 6 of tile (1, 0), since 70 - 64 = 6. The write also commits the tile, which
    // gives the view a buffer to point at.
    m.setPixel(70, 3, 1);
    const SBlockPack& p = *m.blockAt(1, 0);
    auto v = m.viewOf(p);
    EXPECT_EQ(v->m_pBuffer, p.vAddr);
    EXPECT_EQ(v->getSkipLineSize(), 64);
    EXPECT_TRUE(v->isTopDown());
    EXPECT_EQ(v->getImageDataBytes(), 4096);
    // The stride is the tile unit, so row 3, column 6 lies 3 * 64 + 6 = 198 bytes into the tile.
    EXPECT_EQ(v->seek(6, 3), p.vAddr + 3 * 64 + 6);
    EXPECT_EQ(v->getColor(6, 3), 1);
}

// ======================================================================
// Copies

TEST(CBlockVCH, CopyFromAndToPlainChannels) {
    std::mt19937 rng(5);
    TChannel src(150, 90);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 150; ++x) *src.seek(x, y) = uint8_t(rng());
    CBlockVCH m(130, 140);
    paintMixed(m, 8);
    TChannel ref;
    // The plain reference is taken before the copy, so that both sides start from the same bytes.
    toPlain(m, ref);
    // The 120 by 85 box overhangs on two sides: 7 columns are lost on the left, and rows 60 to 144
    // stop at the mask height of 140.
    const sPos dpos{-7, 60};
    const sBox box{10, 5, 120, 85};
    EXPECT_TRUE(m.copy(src, dpos, box));
    EXPECT_TRUE(src.BltPart(ref, dpos, box));
    expectSame(m, ref);

    // Both outputs start at 33, so a byte written outside the overlap shows up as a difference
    // too.
    TChannel out(200, 160), refOut(200, 160);
    out.PixelFill(33);
    refOut.PixelFill(33);
    EXPECT_TRUE(m.copyTo(out, {40, -10}, {0, 0, 130, 140}, false));
    EXPECT_TRUE(ref.BltPart(refOut, {40, -10}, {0, 0, 130, 140}));
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(out.getColor(x, y), refOut.getColor(x, y)) << x << "," << y;
    // Column 130 is the mask width and column 200 the output width. With no overlap left, both
    // copies return false.
    EXPECT_FALSE(m.copy(src, {130, 0}, box));
    EXPECT_FALSE(m.copyTo(out, {200, 0}, box, false));
}

TEST(CBlockVCH, FastCopyToSkipsEmptyTiles) {
    CBlockVCH m(128, 64);
    m.setPixel(70, 10, 5);             // tile (1, 0) committed
    m.fillArea(sBox{0, 0, 64, 64}, 0); // still background 0
    TChannel out(128, 64);
    out.PixelFill(77);
    // With the last argument true, tile (0, 0) is passed over and leaves the 77 in place. Tile (1,
    // 0) is committed and is copied whole, its zeros included.
    EXPECT_TRUE(m.copyTo(out, 0, 0, true));
    EXPECT_EQ(out.getColor(3, 3), 77);
    EXPECT_EQ(out.getColor(70, 10), 5);
    EXPECT_EQ(out.getColor(71, 10), 0);
    // Without the skip the background 0 is written like any other value.
    EXPECT_TRUE(m.copyTo(out, 0, 0, false));
    EXPECT_EQ(out.getColor(3, 3), 0);
}

TEST(CBlockVCH, CopyAreaCombinesByteByByte) {
    struct Put {
        const char* name;
        fptrMixPixel1 fn;
    };
    const Put puts[] = {{"store", &storeByte}, {"max", &maxByte}, {"mul", &mulByte}};
    // The places are tile-aligned, shifted by one whole tile, unaligned with a negative x, and
    // overhanging at the lower right.
    const sPos places[] = {{0, 0}, {64, 0}, {-20, 37}, {100, 100}};
    for (const Put& put : puts)
        for (const sPos& at : places) {
            SCOPED_TRACE(put.name);
            CBlockVCH dst(200, 180), src(150, 170);
            paintMixed(dst, 1);
            paintMixed(src, 2);
            TChannel ref, srcPlain;
            // The reference has to be read before copyArea changes dst, because max and mul depend
            // on the old bytes.
            toPlain(dst, ref);
            toPlain(src, srcPlain);
            EXPECT_TRUE(dst.copyArea(src, at, {0, 0, 150, 170}, put.fn));
            for (int32_t y = 0; y < 170; ++y)
                for (int32_t x = 0; x < 150; ++x) {
                    const int32_t dx = at.x + x, dy = at.y + y;
                    // Source pixels that land outside dst are dropped. At x -20, for example,
                    // source column 20 is the first to arrive.
                    if (dx < 0 || dy < 0 || dx >= 200 || dy >= 180) continue;
                    put.fn(ref.seek(dx, dy), srcPlain.getColor(x, y));
                }
            expectSame(dst, ref);
        }
}

TEST(CBlockVCH, CopyAreaOfUniformTilesOntoWholeTilesCommitsNothing) {
    CBlockVCH dst(128, 128), src(128, 128);
    // Both masks are 2 by 2 tiles, and these fills only set backgrounds, so the combine works on
    // uniform tiles on both sides.
    src.fillArea(sBox{0, 0, 128, 128}, 200);
    dst.fillArea(sBox{0, 0, 64, 64}, 100);
    EXPECT_TRUE(dst.copyArea(src, {0, 0}, {0, 0, 128, 128}, &mulByte));
    EXPECT_EQ(dst.getImageDataBytes(), 0u);
    // Integer division gives 20000 / 255 = 78. The other three tiles have background 0, and
    // multiplying leaves them 0.
    EXPECT_EQ(dst.getColor(10, 10), uint32_t(100 * 200 / 255));
    EXPECT_EQ(dst.getColor(100, 100), 0u);
    // Shifted by 10, every piece is part of a destination tile: each is committed.
    EXPECT_TRUE(dst.copyArea(src, 10, 10));
    EXPECT_EQ(dst.getCommitBlockCount(), 4);
    // Pixel (9, 9) lies just before the shifted source. Its tile was filled with the old
    // background 78 when it was committed.
    EXPECT_EQ(dst.getColor(9, 9), uint32_t(100 * 200 / 255));
    EXPECT_EQ(dst.getColor(10, 10), 200u);
    EXPECT_EQ(dst.getColor(127, 127), 200u);
    // Tiles of 32 do not line up with tiles of 64, so copyArea refuses the pair.
    CBlockVCH other(128, 128, 32);
    EXPECT_FALSE(dst.copyArea(other, 0, 0));
}

// ======================================================================
// Fills, memory and content

TEST(CBlockVCH, FillsAgreeWithThePlainChannel) {
    // In order: the whole mask, a box overhanging left and bottom, exactly one tile, exactly the
    // clipped corner tile (150 - 128 = 22 by 100 - 64 = 36), and a single pixel.
    const sBox boxes[] = {
        {0, 0, 150, 100}, {-3, 60, 90, 90}, {64, 0, 64, 64}, {128, 64, 22, 36}, {5, 5, 1, 1}};
    for (const sBox& box : boxes) {
        CBlockVCH m(150, 100);
        paintMixed(m, 6);
        TChannel ref;
        toPlain(m, ref);
        EXPECT_TRUE(m.effectXor(box, 0x5A));
        ref.effectXor(box, 0x5A);
        expectSame(m, ref);
        EXPECT_TRUE(m.fillArea(box, 17));
        ref.fillBox(box, 17);
        expectSame(m, ref);
    }
    CBlockVCH m(150, 100);
    // This form of fillArea takes the rectangle by reference and hands it back clipped to the
    // mask.
    sRect r{-10, 90, 20, 200};
    EXPECT_TRUE(m.fillArea(r, 3));
    EXPECT_EQ(r, (sRect{0, 90, 20, 100}));
    EXPECT_TRUE(m.FilterXor(0xFF));
    // The filled area gives 3 ^ 0xFF = 0xFC, the untouched background 0 ^ 0xFF = 0xFF.
    EXPECT_EQ(m.getColor(0, 95), 0xFCu);
    EXPECT_EQ(m.getColor(30, 95), 0xFFu);
    sRect outside{200, 0, 300, 10};
    EXPECT_FALSE(m.fillArea(outside, 1));
}

TEST(CBlockVCH, ShrinkMemoryReturnsTilesOfOneByte) {
    CBlockVCH m(128, 64);
    m.setPixel(3, 3, 0);                // all 0: returned
    m.setPixel(70, 3, 9);               // one byte differs: kept
    m.fillArea(sBox{64, 0, 64, 64}, 9); // now all 9 (the tile is committed, so it is written)
    m.setPixel(0, 0, 0);
    EXPECT_EQ(m.getCommitBlockCount(), 2);
    // Each tile is uniform by now, and its single value moves into bgCol, so reads give the same
    // result as before.
    EXPECT_EQ(m.shrinkMemory(), 2);
    EXPECT_EQ(m.getImageDataBytes(), 0u);
    EXPECT_EQ(m.blockAt(1, 0)->bgCol.all, 9u);
    EXPECT_EQ(m.getColor(100, 50), 9u);
    // This commits tile (0, 0) again with a single 1 among zeros, and a tile of two values has to
    // stay.
    m.setPixel(1, 1, 1);
    EXPECT_EQ(m.shrinkMemory(), 0);
}

TEST(CBlockVCH, FindRectMatchesANaiveScan) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        CBlockVCH m(int32_t(1 + rng() % 200), int32_t(1 + rng() % 150));
        // n can be 0, so empty masks are among the cases.
        const int n = int(rng() % 5);
        for (int k = 0; k < n; ++k)
            m.setPixel(int32_t(rng() % uint32_t(m.imageSize.x)), int32_t(rng() % uint32_t(m.imageSize.y)),
                       uint8_t(1 + rng() % 255));
        // The box may lie partly or wholly outside a small mask. The scan below reads the result
        // back and needs no special case.
        if (rng() % 3 == 0) m.fillArea(sBox{int32_t(rng() % 100), int32_t(rng() % 100), 64, 64}, 1);
        if (rng() % 3 == 0) m.setPixel(0, 0, 0); // committed, nothing visible
        bool any = false;
        sRect expected{};
        for (int32_t y = 0; y < m.imageSize.y; ++y)
            for (int32_t x = 0; x < m.imageSize.x; ++x) {
                if (m.getColor(x, y) == 0) continue;
                if (!any) expected = {x, y, x + 1, y + 1};
                extendRectByPoint(expected, {x, y});
                // The right and bottom edges are exclusive, so they must be one past the pixel.
                expected.x1 = std::max(expected.x1, x + 1);
                expected.y1 = std::max(expected.y1, y + 1);
                any = true;
            }
        sRect got{};
        ASSERT_EQ(m.findRect(got), any) << seed;
        if (any) {
            EXPECT_EQ(got, expected) << seed;
        }
    }
}

TEST(CBlockVCH, ValidateRectAndBlockPositions) {
    CBlockVCH m(300, 200);
    m.setPixel(70, 130, 1);
    m.setPixel(200, 70, 1);
    // The written tiles are (1, 2) and (3, 1). Their union in tile units is 1 to 4 across and 1 to
    // 3 down, with exclusive ends.
    EXPECT_EQ(m.getValidateBlock(), (sRect{1, 1, 4, 3}));
    // In pixels the far sides come out as 255 and 191, one less than the tile ends 4 * 64 and 3 *
    // 64.
    EXPECT_EQ(m.getValidateRect(), (sRect{64, 64, 255, 191}));
    m.setPixel(299, 199, 1);
    // Tile (4, 3) reaches to 320 by 256, and there the far sides are limited to the mask size
    // instead.
    EXPECT_EQ(m.getValidateRect(), (sRect{64, 64, 300, 200}));
    sPos b;
    m.getBlockPos({130, 64}, b);
    EXPECT_EQ(b, (sPos{2, 1}));
}

// ======================================================================
// Rows and file

TEST(CBlockVCH, RowsRoundTripAcrossTileEdges) {
    CBlockVCH m(200, 3);
    std::vector<uint8_t> src(300), back(300, 0);
    // The factor 3 is odd, so the bytes repeat only after 256 entries, and a piece taken from a
    // wrong tile offset is noticed.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 3 + 1);
    // 300 bytes are offered, but only 200 - 50 = 150 fit the row. They cross the tile edges at 64,
    // 128 and 192.
    EXPECT_EQ(m.copyLine(50, 1, src.data(), 300), 150);
    EXPECT_EQ(m.getLine(50, 1, back.data(), 300), 150);
    for (int32_t i = 0; i < 150; ++i) {
        ASSERT_EQ(back[i], src[i]);
        ASSERT_EQ(m.getColor(50 + i, 1), src[i]);
    }
    EXPECT_EQ(m.getColor(49, 1), 0u);
    EXPECT_EQ(m.copyLine(0, 3, src.data(), 5), 0);
    // A negative start is refused as a whole and not clipped to column 0.
    EXPECT_EQ(m.getLine(-1, 0, back.data(), 5), 0);
    EXPECT_EQ(m.copyLine(0, 0, src.data(), 0), 0);
}

TEST(CBlockVCH, SaveBmpWritesTheWholeMask) {
    TempDir dir;
    CBlockVCH m(70, 9);
    m.fillArea(sBox{0, 0, 64, 9}, 255);
    EXPECT_TRUE(m.saveBmp(dir.file("m.bmp")));
    // The parts are the file header, the info header, 256 palette entries of 4 bytes, and 9 rows
    // of 70 bytes padded to 72.
    EXPECT_EQ(std::filesystem::file_size(dir.file("m.bmp")), 14u + 40u + 1024u + 72u * 9u);
    CBlockVCH none(0, 0);
    EXPECT_FALSE(none.saveBmp(dir.file("n.bmp")));
}

TEST(CBlockVCH, CopyOfAMaskKeepsItsTiles) {
    CBlockVCH m(100, 100, 16);
    paintMixed(m, 12);
    CBlockVCH c(m);
    ASSERT_TRUE(c.isEnable());
    EXPECT_EQ(c.BLOCK_UNIT, 16);
    // With a unit of 16 the grid is 7 * 16 = 112 wide, so the tile memory beyond the 100 pixels is
    // compared as well.
    for (int32_t y = 0; y < 112; ++y)
        for (int32_t x = 0; x < 112; ++x) ASSERT_EQ(c.getColor(x, y), m.getColor(x, y));
    EXPECT_EQ(c.getImageDataBytes(), m.getImageDataBytes());
}
