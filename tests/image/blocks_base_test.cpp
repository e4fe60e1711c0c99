// CBlockImage: the grid, the commit bookkeeping, the walkers and the
// whole-tile copies, seen through the two concrete images. Piece lists are
// checked against a brute-force cut (every pixel's tile) rather than the
// walker's own arithmetic.
#include "image/blocks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/vch.h"
#include "image/vtc.h"
#include "support/RecordingUiServices.h"

namespace {

std::vector<sBox> gPieces;

bool recordPiece(CBlockImage*, const sBox* box, uintptr_t v1, uintptr_t v2) {
    EXPECT_EQ(v1, uintptr_t(11));
    EXPECT_EQ(v2, uintptr_t(22));
    gPieces.push_back(*box);
    return false; // ignored by the walker
}

struct PieceAt {
    sPos pos;
    sBox box;
    bool operator==(const PieceAt&) const = default;
};
std::vector<PieceAt> gPairs;

bool recordTo(CDibCore*, CBlockImage*, const sPos* p, const sBox* b, uintptr_t, uintptr_t) {
    gPairs.push_back({*p, *b});
    return true;
}
bool recordFrom(CBlockImage*, CDibCore*, const sPos* p, const sBox* b, uintptr_t, uintptr_t) {
    gPairs.push_back({*p, *b});
    return true;
}
bool recordBoth(CBlockImage*, CBlockImage*, const sPos* p, const sBox* b, uintptr_t, uintptr_t) {
    gPairs.push_back({*p, *b});
    return true;
}

// Every pixel of a walk is visited once, and each piece lies inside one tile
// (of unit u) in the coordinates given.
void expectTilesPartition(const std::vector<sBox>& pieces, const sBox& area, int32_t u) {
    std::vector<int> hits(size_t(area.w) * size_t(area.h), 0);
    for (const sBox& p : pieces) {
        ASSERT_GT(p.w, 0);
        ASSERT_GT(p.h, 0);
        EXPECT_EQ(p.x / u, (p.x + p.w - 1) / u);
        EXPECT_EQ(p.y / u, (p.y + p.h - 1) / u);
        for (int32_t y = p.y; y < p.y + p.h; ++y)
            for (int32_t x = p.x; x < p.x + p.w; ++x) {
                ASSERT_TRUE(ptInBox(area, {x, y}));
                ++hits[size_t(y - area.y) * size_t(area.w) + size_t(x - area.x)];
            }
    }
    for (int h : hits) ASSERT_EQ(h, 1);
}

void* refuseAll(size_t) {
    return nullptr;
}

int gAllowed = 0;
void* allowSome(size_t n) {
    if (gAllowed <= 0) return nullptr;
    --gAllowed;
    return std::malloc(n);
}

// Installs an allocator for the test's thread and puts the default back.
struct ScopedBlockAlloc {
    explicit ScopedBlockAlloc(TBlockAllocFunc fn) : prev(setBlockAllocFunc(fn)) {}
    ~ScopedBlockAlloc() { setBlockAllocFunc(prev); }
    TBlockAllocFunc prev;
};

} // namespace

// ======================================================================
// The grid

TEST(CBlockImage, GridOfA100x70ImageHasCutEdgeTilesOfFullUnitSize) {
    CBlockVMTC img(100, 70);
    ASSERT_TRUE(img.isEnable());
    EXPECT_EQ(img.repSize, (sSize{4, 3}));
    EXPECT_EQ(img.getBlockCount(), 12);
    EXPECT_EQ(img.unitBytes, 4096u);
    EXPECT_EQ(img.BLOCK_UNIT, 32);
    EXPECT_EQ(img.BLOCK_UNIT_MASK, 31);
    EXPECT_EQ(img.BLOCK_SHIFT, 5);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            const SBlockPack* p = img.blockAt(c, r);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p, img.getBlockBase() + c + r * 4);
            EXPECT_EQ(img.blockPos(*p), (sPos{c, r}));
            EXPECT_EQ(p->unit(), 32);
            EXPECT_EQ(img.blockBox(*p), (sBox{c * 32, r * 32, c == 3 ? 4 : 32, r == 2 ? 6 : 32}));
            EXPECT_FALSE(p->commit);
            EXPECT_EQ(p->bgCol.all, 0x00FFFFFFu);
            EXPECT_EQ(p->vAddr, nullptr);
            EXPECT_EQ(img.viewOf(*p)->getImageDataBytes(), 4096);
        }
}

TEST(CBlockImage, MaskGridUses64PixelTilesOfOneByte) {
    CBlockVCH m(300, 200);
    ASSERT_TRUE(m.isEnable());
    EXPECT_EQ(m.repSize, (sSize{5, 4}));
    EXPECT_EQ(m.BLOCK_SHIFT, 6);
    EXPECT_EQ(m.unitBytes, 4096u);
    EXPECT_EQ(m.blockBox(*m.blockAt(4, 3)), (sBox{256, 192, 44, 8}));
    EXPECT_EQ(m.blockAt(0, 0)->bgCol.all, 0u);
}

TEST(CBlockImage, ImagesWithoutPixelsOrWithUnusableTilesBuildNoGrid) {
    struct Case {
        int32_t w, h, unit;
    };
    const Case cases[] = {{0, 10, 32},
                          {10, 0, 32},
                          {-5, 10, 32},
                          {10, -1, 32},
                          {10, 10, 0},
                          {10, 10, 24},
                          {10, 10, -32},
                          {10, 10, 8192},
                          // Far more tiles than the grid's 32-bit counts can hold.
                          {INT32_MAX, INT32_MAX, 2}};
    for (const Case& c : cases) {
        CBlockVMTC img(c.w, c.h, c.unit);
        EXPECT_FALSE(img.isEnable()) << c.w << " x " << c.h << " / " << c.unit;
        EXPECT_EQ(img.getBlockCount(), 0);
        EXPECT_EQ(img.getColor(0, 0), 0u);
        EXPECT_EQ(img.seekPixelNC(0, 0), nullptr);
        EXPECT_FALSE(img.fillImage({0, 0, 5, 5}, 0));
        CBlockVCH m(c.w, c.h, c.unit);
        EXPECT_FALSE(m.isEnable());
        EXPECT_EQ(m.seekPixelNC(0, 0), nullptr);
    }
}

TEST(CBlockImage, MipmapTileSizesSetTheirGeometry) {
    for (int32_t u : {2, 4, 8, 16, 32, 64}) {
        CBlockVMTC img(50, 30, u);
        ASSERT_TRUE(img.isEnable());
        EXPECT_EQ(img.BLOCK_UNIT, u);
        EXPECT_EQ(1 << img.BLOCK_SHIFT, u);
        EXPECT_EQ(img.unitBytes, uint32_t(u * u * 4));
        EXPECT_EQ(img.repSize, (sSize{(50 + u - 1) / u, (30 + u - 1) / u}));
        EXPECT_EQ(static_cast<int32_t*>(img.ytblArray.ptr)[0], 0);
        EXPECT_EQ(static_cast<int32_t*>(img.ytblArray.ptr)[u - 1], (u - 1) * u * 4);
    }
}

TEST(CBlockImage, SeekBlockBPRefusesIndicesOutsideTheGrid) {
    CBlockVMTC img(100, 70);
    EXPECT_EQ(img.seekBlockBP(-1, 0, true), nullptr);
    EXPECT_EQ(img.seekBlockBP(0, -1, true), nullptr);
    EXPECT_EQ(img.seekBlockBP(4, 0, true), nullptr);
    EXPECT_EQ(img.seekBlockBP(0, 3, true), nullptr);
    EXPECT_EQ(img.getCommitBlockCount(), 0);
    SBlockPack* p = img.seekBlockBP(3, 2, false);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->commit);
    EXPECT_EQ(img.seekBlockBP(3, 2, true), p);
    EXPECT_TRUE(p->commit);
    // Pixel lookups shift unsigned: negative coordinates are outside too.
    EXPECT_EQ(img.seekBlock(-1, 5, true), nullptr);
    EXPECT_EQ(img.seekBlock(5, -40, true), nullptr);
    EXPECT_EQ(img.seekBlock(127, 95, false), p); // beyond the image, inside the grid
    EXPECT_EQ(img.seekBlock(128, 0, false), nullptr);
}

TEST(CBlockImage, CommittedBytesFollowEveryCommitAndDecommit) {
    CBlockVMTC img(100, 70);
    EXPECT_EQ(img.getImageDataBytes(), 0u);
    int32_t n = 0;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            img.seekBlockBP(c, r, true);
            img.seekBlockBP(c, r, true); // committing twice costs nothing more
            ++n;
            EXPECT_EQ(img.getImageDataBytes(), uint64_t(n) * 4096u);
            EXPECT_EQ(img.getCommitBlockCount(), n);
        }
    SBlockPack* p = img.seekBlockBP(1, 1, false);
    p->bgCol.all = 0x12345678u;
    EXPECT_TRUE(img.decommitBlock(p));
    EXPECT_FALSE(p->commit);
    EXPECT_EQ(p->vAddr, nullptr);
    EXPECT_EQ(p->bgCol.all, 0x12345678u); // the caller's to set
    EXPECT_EQ(img.getImageDataBytes(), 11u * 4096u);
    EXPECT_TRUE(img.decommitBlock(p)); // nothing to free: nothing changes
    EXPECT_EQ(img.getImageDataBytes(), 11u * 4096u);
    // Memory without the fill counts the same, and a tile that holds memory
    // keeps its pixels.
    EXPECT_TRUE(img.commitBlockUnfilled(p));
    EXPECT_TRUE(p->commit);
    EXPECT_EQ(img.getImageDataBytes(), 12u * 4096u);
    SBlockPack* q = img.seekBlockBP(2, 1, false);
    img.fillBlock(*q, 0xCAFEF00Du);
    EXPECT_TRUE(img.commitBlockUnfilled(q));
    EXPECT_EQ(img.getColor(70, 40), 0xCAFEF00Du);
    EXPECT_EQ(img.getImageDataBytes(), 12u * 4096u);
    {
        ScopedBlockAlloc refuse([](size_t) -> void* { return nullptr; });
        img.decommitBlock(p);
        EXPECT_FALSE(img.commitBlockUnfilled(p));
        EXPECT_FALSE(p->commit);
        EXPECT_EQ(img.getImageDataBytes(), 11u * 4096u);
    }
}

TEST(CBlockImage, ResizeFreesEveryTileAndRebuildsTheGrid) {
    CBlockVMTC img(100, 70);
    img.setPixel(5, 5, 0xFF0000FFu);
    img.fillImage({0, 32, 32, 32}, 0x00123456u);
    ASSERT_TRUE(img.Resize(40, 40));
    EXPECT_EQ(img.repSize, (sSize{2, 2}));
    EXPECT_EQ(img.getImageDataBytes(), 0u);
    EXPECT_EQ(img.getColor(5, 5), 0x00FFFFFFu);
    EXPECT_EQ(img.getColor(0, 32), 0x00FFFFFFu);
    EXPECT_FALSE(img.Resize(0, 40));
    EXPECT_FALSE(img.isEnable());
    EXPECT_TRUE(img.Resize(10, 10));
    EXPECT_TRUE(img.isEnable());
}

TEST(CBlockImage, ValidateBlockBoundsTheCommittedTiles) {
    CBlockVMTC img(200, 150);
    EXPECT_EQ(img.getValidateBlock(), (sRect{7, 5, 0, 0}));
    img.setPixel(70, 40, 0);
    EXPECT_EQ(img.getValidateBlock(), (sRect{2, 1, 3, 2}));
    img.setPixel(199, 149, 0);
    img.fillImage({0, 0, 32, 32}, 0x00000000u); // a whole tile: background only
    EXPECT_EQ(img.getValidateBlock(), (sRect{2, 1, 7, 5}));
}

TEST(CBlockImage, BlockBoundWidensBoxesToWholeTiles) {
    struct Case {
        sBox in, out32, out64;
    };
    const Case cases[] = {
        {{40, 10, 30, 5}, {32, 0, 64, 32}, {0, 0, 128, 64}},
        {{0, 0, 32, 32}, {0, 0, 32, 32}, {0, 0, 64, 64}},
        {{31, 31, 2, 2}, {0, 0, 64, 64}, {0, 0, 64, 64}},
        {{64, 64, 1, 1}, {64, 64, 32, 32}, {64, 64, 64, 64}},
    };
    CBlockVMTC img(10, 10);
    CBlockVCH m(10, 10);
    for (const Case& c : cases) {
        sBox a = c.in, b = c.in, d = c.in;
        img.convToBlockBound(a);
        alignBoxTo32(b);
        m.convToBlockBound(d);
        EXPECT_EQ(a, c.out32);
        EXPECT_EQ(b, c.out32);
        EXPECT_EQ(d, c.out64);
    }
    sPos p{70, 33};
    img.convToBlockOffset(p);
    EXPECT_EQ(p, (sPos{6, 1}));
}

// Boxes at the ends of the int range: the aligned box starts on a tile edge
// at or before the box, and ends on one at or after it unless that edge
// would leave the int range, where it stops at the last edge inside it.
TEST(CBlockImage, BlockBoundOfBoxesAtTheEndsOfTheIntRangeStaysInIt) {
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    constexpr int32_t kLast32 = 2147483616, kLast64 = 2147483584; // last edges below INT_MAX
    struct Case {
        sBox in, out32, out64;
    };
    const Case cases[] = {
        // Ends exactly on INT_MAX: nothing of it lies before the last edge.
        {{kMax - 10, kMax - 10, 10, 10}, {kLast32, kLast32, 0, 0}, {kLast64, kLast64, 0, 0}},
        {{kMax - 100, 0, 50, 1}, {2147483520, 0, 96, 32}, {2147483520, 0, 64, 64}},
        // The end overflows int: clipped at the last edge.
        {{0, 0, kMax, kMax}, {0, 0, kLast32, kLast32}, {0, 0, kLast64, kLast64}},
        {{100, 100, kMax, kMax}, {96, 96, kLast32 - 96, kLast32 - 96}, {64, 64, kLast64 - 64, kLast64 - 64}},
        {{kMax, kMax, kMax, kMax}, {kLast32, kLast32, 0, 0}, {kLast64, kLast64, 0, 0}},
        // From INT_MIN: the start is already an edge; a width of 2^31 does
        // not fit and stops at the widest aligned one.
        {{kMin, kMin, kMax, kMax}, {kMin, kMin, kLast32, kLast32}, {kMin, kMin, kLast64, kLast64}},
        {{kMin + 5, kMin + 40, 10, 1}, {kMin, kMin + 32, 32, 32}, {kMin, kMin, 64, 64}},
        {{-40, -1, 30, 1}, {-64, -32, 64, 32}, {-64, -64, 64, 64}},
    };
    CBlockVMTC img(10, 10);
    CBlockVCH m(10, 10);
    for (const Case& c : cases) {
        sBox a = c.in, b = c.in, d = c.in;
        img.convToBlockBound(a);
        alignBoxTo32(b);
        m.convToBlockBound(d);
        EXPECT_EQ(a, c.out32) << c.in.x << "," << c.in.y;
        EXPECT_EQ(b, c.out32) << c.in.x << "," << c.in.y;
        EXPECT_EQ(d, c.out64) << c.in.x << "," << c.in.y;
    }
}

TEST(CBlockImage, BlkpkCheckAllNeedsTheTilesWholeClippedBox) {
    CBlockVMTC img(100, 70);
    const SBlockPack& inner = *img.blockAt(1, 1);
    const SBlockPack& corner = *img.blockAt(3, 2);
    EXPECT_TRUE(img.blkpkCheckAll(inner, {32, 32, 32, 32}));
    EXPECT_FALSE(img.blkpkCheckAll(inner, {33, 32, 31, 32}));
    EXPECT_FALSE(img.blkpkCheckAll(inner, {32, 32, 32, 31}));
    EXPECT_TRUE(img.blkpkCheckAll(corner, {96, 64, 4, 6}));
    EXPECT_FALSE(img.blkpkCheckAll(corner, {96, 64, 4, 5}));
}

// ======================================================================
// Walkers

TEST(CBlockImage, FilterAreaCutsA40By40BoxAt30IntoNinePiecesInOrder) {
    CBlockVMTC img(100, 100);
    gPieces.clear();
    EXPECT_TRUE(img.filterArea({30, 30, 40, 40}, 11, 22, &recordPiece));
    const std::vector<sBox> expected = {{30, 30, 2, 2},  {32, 30, 32, 2},  {64, 30, 6, 2},
                                        {30, 32, 2, 32}, {32, 32, 32, 32}, {64, 32, 6, 32},
                                        {30, 64, 2, 6},  {32, 64, 32, 6},  {64, 64, 6, 6}};
    EXPECT_EQ(gPieces, expected);
}

TEST(CBlockImage, FilterAreaClipsToTheImageAndCallsNothingWhenEmpty) {
    CBlockVMTC img(70, 50);
    gPieces.clear();
    EXPECT_TRUE(img.filterArea({-10, 40, 200, 30}, 11, 22, &recordPiece));
    expectTilesPartition(gPieces, {0, 40, 70, 10}, 32);
    EXPECT_EQ(gPieces.front(), (sBox{0, 40, 32, 10}));

    const sBox empty[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {70, 0, 5, 5},
                          {-5, 0, 5, 5}, {0, 50, 5, 5}, {INT32_MAX - 2, 0, 100, 5}};
    for (const sBox& b : empty) {
        gPieces.clear();
        EXPECT_FALSE(img.filterArea(b, 11, 22, &recordPiece));
        EXPECT_TRUE(gPieces.empty());
    }
}

TEST(CBlockImage, WalkerPiecesCoverTheAreaOnceInsideOneTileEach) {
    for (int32_t u : {4, 32, 64}) {
        CBlockVCH m(150, 130, u);
        ASSERT_TRUE(m.isEnable());
        for (const sBox b : {sBox{3, 5, 140, 100}, sBox{0, 0, 150, 130}, sBox{u, u, u, u}}) {
            gPieces.clear();
            ASSERT_TRUE(m.filterArea(b, 11, 22, &recordPiece));
            expectTilesPartition(gPieces, b, u);
        }
    }
}

TEST(CBlockImage, EffectAreaToCutsTheSourceAndPlacesPiecesInTheDestination) {
    CBlockVMTC img(100, 100);
    TMTC dst(50, 40);
    gPairs.clear();
    // The box's left 10 columns fall before the destination's edge and are clipped away.
    ASSERT_TRUE(img.effectAreaTo(dst, {-10, 5}, {20, 28, 60, 10}, 0, 0, &recordTo));
    std::vector<sBox> src;
    for (const auto& p : gPairs) {
        src.push_back(p.box);
        EXPECT_EQ(p.pos.x, p.box.x - 30);
        EXPECT_EQ(p.pos.y, p.box.y - 23);
    }
    expectTilesPartition(src, {30, 28, 50, 10}, 32);
    gPairs.clear();
    EXPECT_FALSE(img.effectAreaTo(dst, {50, 0}, {0, 0, 10, 10}, 0, 0, &recordTo));
    EXPECT_TRUE(gPairs.empty());
}

TEST(CBlockImage, EffectAreaFromCutsTheDestinationGrid) {
    CBlockVMTC img(100, 100);
    TMTC src(60, 60);
    gPairs.clear();
    ASSERT_TRUE(img.effectAreaFrom(src, {20, 25}, {5, 7, 50, 40}, 0, 0, &recordFrom));
    std::vector<sBox> dst;
    for (const auto& p : gPairs) {
        dst.push_back({p.pos.x, p.pos.y, p.box.w, p.box.h});
        EXPECT_EQ(p.box.x, p.pos.x - 15);
        EXPECT_EQ(p.box.y, p.pos.y - 18);
    }
    expectTilesPartition(dst, {20, 25, 50, 40}, 32);
}

TEST(CBlockImage, EffectAreaPiecesLieInOneSourceAndOneDestinationTile) {
    CBlockVMTC dstImg(120, 110);
    CBlockVMTC srcImg(90, 100);
    gPairs.clear();
    ASSERT_TRUE(dstImg.effectArea(srcImg, {13, 40}, {7, 3, 80, 60}, 0, 0, &recordBoth));
    std::vector<sBox> inDst, inSrc;
    for (const auto& p : gPairs) {
        inDst.push_back({p.pos.x, p.pos.y, p.box.w, p.box.h});
        inSrc.push_back(p.box);
        EXPECT_EQ(p.pos.x - p.box.x, 6);
        EXPECT_EQ(p.pos.y - p.box.y, 37);
    }
    expectTilesPartition(inDst, {13, 40, 80, 60}, 32);
    expectTilesPartition(inSrc, {7, 3, 80, 60}, 32);
    // Source rows are cut first: the pieces come source tile by source tile.
    EXPECT_EQ(gPairs.front().box, (sBox{7, 3, 19, 24}));
}

TEST(CBlockImage, LambdaWalkersGiveTheSamePiecesAsTheCallbackForms) {
    CBlockVMTC img(100, 100);
    gPieces.clear();
    img.filterArea({30, 30, 40, 40}, 11, 22, &recordPiece);
    std::vector<sBox> viaLambda;
    EXPECT_TRUE(img.walkArea({30, 30, 40, 40}, [&](const sBox& b) { viaLambda.push_back(b); }));
    EXPECT_EQ(viaLambda, gPieces);
}

// ======================================================================
// Whole-tile copies

TEST(CBlockImage, SimpleCopyCopiesTilesAndBackgrounds) {
    CBlockVMTC src(100, 70);
    src.setPixel(3, 4, 0xFF112233u);
    src.fillImage({32, 0, 32, 32}, 0x00ABCDEFu); // background only
    src.setPixel(40, 40, 0x80000000u);
    src.seekBlockBP(1, 1, false)->bgCol.all = 0x01020304u; // committed and with its own background

    CBlockVMTC dst(100, 70);
    dst.setPixel(99, 69, 0xFFFFFFFFu); // committed here, not in the source: freed by the copy
    ASSERT_TRUE(dst.simpleCopy(src));
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x) ASSERT_EQ(dst.getColor(x, y), src.getColor(x, y)) << x << "," << y;
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(dst.getBlockBase()[i].commit, src.getBlockBase()[i].commit);
        EXPECT_EQ(dst.getBlockBase()[i].bgCol.all, src.getBlockBase()[i].bgCol.all);
    }
    EXPECT_EQ(dst.getImageDataBytes(), 2u * 4096u);

    CBlockVMTC copy(src);
    ASSERT_TRUE(copy.isEnable());
    EXPECT_EQ(copy.getColor(3, 4), 0xFF112233u);
    EXPECT_EQ(copy.getColor(40, 0), 0x00ABCDEFu);
    EXPECT_EQ(copy.getImageDataBytes(), src.getImageDataBytes());
}

TEST(CBlockImage, SimpleCopyRefusesImagesOfAnotherTileOrWithoutGrid) {
    CBlockVMTC a(64, 64), b(64, 64, 16), none(0, 0);
    a.setPixel(0, 0, 1);
    EXPECT_FALSE(b.simpleCopy(a));
    EXPECT_FALSE(a.simpleCopy(b));
    EXPECT_FALSE(a.simpleCopy(none));
    EXPECT_FALSE(none.simpleCopy(a));
    EXPECT_FALSE(b.simpleCopy(a, {0, 0}, {0, 0, 64, 64}));
    // A copy of a mipmap level keeps the level's tiles.
    b.setPixel(20, 20, 0xFF00FF00u);
    CBlockVMTC bCopy(b);
    EXPECT_EQ(bCopy.BLOCK_UNIT, 16);
    EXPECT_EQ(bCopy.getColor(20, 20), 0xFF00FF00u);
}

TEST(CBlockImage, SimpleCopyOfABoxCopiesTheWholeTilesAroundIt) {
    CBlockVCH src(200, 200);
    src.setPixel(70, 70, 9);  // tile (1, 1)
    src.setPixel(130, 70, 7); // tile (2, 1)
    src.fillArea(sBox{0, 128, 64, 64}, 5);
    CBlockVCH dst(200, 200);
    // Box (70, 70)-(140, 75) widens to tiles (1..2, 1); they land at tiles (0..1, 2).
    ASSERT_TRUE(dst.simpleCopy(src, {0, 128}, {70, 70, 70, 5}));
    EXPECT_EQ(dst.getColor(6, 134), 9u);
    EXPECT_EQ(dst.getColor(66, 134), 7u);
    EXPECT_EQ(dst.getCommitBlockCount(), 2);
    EXPECT_EQ(dst.getColor(70, 70), 0u);
    EXPECT_FALSE(dst.simpleCopy(src, {0, 0}, {300, 0, 10, 10}));
}

// ======================================================================
// Tile memory that cannot be had

// The store shows nothing: the failure goes back to the operation that
// asked for the memory, which decides what the user sees.
TEST(CBlockImage, FailedCommitReachesTheCallerAndLeavesTheTileUncommitted) {
    ScopedUiServices ui;
    ScopedBlockAlloc refuse(&refuseAll);
    CBlockVMTC img(100, 70);
    ASSERT_TRUE(img.isEnable()); // the grid does not need tile memory

    EXPECT_FALSE(img.commitBlock(img.seekBlockBP(0, 0, false)));
    img.setPixel(5, 5, 0xFF0000FFu);
    const SBlockPack* p = img.blockAt(0, 0);
    EXPECT_FALSE(p->commit);
    EXPECT_EQ(p->vAddr, nullptr);
    EXPECT_EQ(img.getImageDataBytes(), 0u);
    EXPECT_EQ(img.getColor(5, 5), 0x00FFFFFFu);
    // The address lookup tries to commit too, and answers with no address.
    EXPECT_EQ(img.seekPixelNC(5, 5), nullptr);
    EXPECT_EQ(img.seekBlockPixel(5, 5, true), nullptr);
    // seekBlockBP still hands out the pack: writers check commit.
    EXPECT_EQ(img.seekBlockBP(0, 0, true), p);
    EXPECT_FALSE(p->commit);
    // Row writers report the pixels they could not move.
    const uint8_t row[4] = {1, 2, 3, 4};
    EXPECT_EQ(img.copyLine(0, 0, 3, row, 4), 0);

    // A fill over a whole uncommitted tile needs no memory at all.
    EXPECT_TRUE(img.fillImage({32, 0, 32, 32}, 0x00000011u));
    EXPECT_EQ(img.getColor(40, 5), 0x00000011u);
    // A part of a tile does: the piece is left as it was.
    EXPECT_TRUE(img.fillImage({64, 0, 10, 10}, 0x00000022u));
    EXPECT_EQ(img.getColor(64, 0), 0x00FFFFFFu);

    CBlockVCH m(100, 100);
    m.setPixel(1, 1, 200);
    EXPECT_EQ(m.getColor(1, 1), 0u);
    EXPECT_EQ(m.getImageDataBytes(), 0u);
    EXPECT_EQ(m.copyLine(0, 0, row, 4), 0);
    EXPECT_TRUE(ui.ui.warnings.empty());
    EXPECT_TRUE(ui.ui.messages.empty());
}

TEST(CBlockImage, FailedCommitInTheMiddleOfAFillSkipsOnlyThatTile) {
    ScopedUiServices ui;
    ScopedBlockAlloc some(&allowSome);
    CBlockVMTC img(128, 32);
    gAllowed = 2;
    // Four partial pieces (one row short of whole tiles): the third commit fails.
    EXPECT_TRUE(img.fillImage({0, 0, 128, 31}, 0x00000000u));
    EXPECT_TRUE(ui.ui.warnings.empty()); // tiles 2 and 3 failed without a word
    EXPECT_EQ(img.getColor(10, 10), 0x00000000u);
    EXPECT_EQ(img.getColor(40, 10), 0x00000000u);
    EXPECT_EQ(img.getColor(70, 10), 0x00FFFFFFu);
    EXPECT_EQ(img.getColor(100, 10), 0x00FFFFFFu);
    EXPECT_EQ(img.getCommitBlockCount(), 2);
    EXPECT_EQ(img.getImageDataBytes(), 2u * 4096u);

    // The whole-tile copy stops at the first tile it cannot commit.
    gAllowed = 100;
    CBlockVMTC src(128, 32);
    for (int32_t x = 0; x < 128; x += 32) src.setPixel(x, 0, 0xFF000000u);
    CBlockVMTC dst(128, 32);
    gAllowed = 1;
    EXPECT_FALSE(dst.simpleCopy(src));
    EXPECT_EQ(dst.getCommitBlockCount(), 1);
}
