// Mask levels over blank tiles: the rebuild of the reduced levels gives the
// same tiles as a walk that runs the pyramid step on every tile, and a large
// mask that a file declares but fills with backgrounds only loads without
// committing a single tile on any level.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "document/mask2.h"
#include "document/maskFile.h"
#include "image/halving.h"
#include "image/vch.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"
#include "support/BlockTestSupport.h"

namespace {

// The rebuild as a walk over every tile of every level, the pyramid step
// run on each: the reference the skipping rebuild is held to.
bool fullWalkMipmap(CMaskData& m) {
    bool ok = true;
    for (int32_t n = 1; n < m.getMipmapCount(); ++n) {
        const CBlockVCH& lower = *m.getMipmapMask(n - 1);
        CBlockVCH& upper = *m.getMipmapMask(n);
        for (int32_t row = 0; row < lower.repSize.y; ++row)
            for (int32_t col = 0; col < lower.repSize.x; ++col)
                ok = updatePyramidTileVCH(upper, lower, col, row) && ok;
        upper.shrinkMemory();
    }
    return ok;
}

// Level 0 of a w x h mask with every kind of tile, the same for one seed:
// tiles with content (some at the right and bottom edges), committed
// uniform tiles, uncommitted tiles with a background of their own and
// untouched ones.
void paintTiles(CMaskData& m, uint32_t seed) {
    std::mt19937 rng(seed);
    CBlockVCH& img = *m.maskTC;
    const int32_t u = img.BLOCK_UNIT;
    for (int32_t row = 0; row < img.repSize.y; ++row)
        for (int32_t col = 0; col < img.repSize.x; ++col) {
            const uint32_t kind = rng() % 5;
            const sBox tile{col * u, row * u, u, u};
            if (kind == 0) {
                for (int32_t k = 0; k < 40; ++k) {
                    const int32_t x = tile.x + int32_t(rng() % uint32_t(u));
                    const int32_t y = tile.y + int32_t(rng() % uint32_t(u));
                    if (x < img.imageSize.x && y < img.imageSize.y) img.setPixel(x, y, 1u + rng() % 255u);
                }
            } else if (kind == 1) {
                img.fillArea(tile, uint8_t(rng()));
            } else if (kind == 2) {
                img.seekBlockBP(col, row, false)->bgCol.all = 1u + rng() % 255u;
            }
        }
}

// Every tile record of every level: commit state, background and, for a
// committed tile, its whole memory.
void expectSameLevels(const CMaskData& a, const CMaskData& b) {
    ASSERT_EQ(a.getMipmapCount(), b.getMipmapCount());
    for (int32_t n = 0; n < a.getMipmapCount(); ++n) {
        const CBlockVCH& x = *a.getMipmapMask(n);
        const CBlockVCH& y = *b.getMipmapMask(n);
        ASSERT_EQ(x.getBlockCount(), y.getBlockCount());
        ASSERT_EQ(x.getImageDataBytes(), y.getImageDataBytes()) << "level " << n;
        for (int32_t i = 0; i < x.getBlockCount(); ++i) {
            const SBlockPack& p = x.getBlockBase()[i];
            const SBlockPack& q = y.getBlockBase()[i];
            ASSERT_EQ(p.commit, q.commit) << "level " << n << " tile " << i;
            ASSERT_EQ(p.bgCol.all, q.bgCol.all) << "level " << n << " tile " << i;
            if (p.commit) {
                ASSERT_EQ(std::memcmp(p.vAddr, q.vAddr, size_t(p.unit()) * size_t(p.unit())), 0)
                    << "level " << n << " tile " << i;
            }
        }
    }
}

struct SMipmapCase {
    int32_t w, h;
    uint32_t seed;
};
void PrintTo(const SMipmapCase& c, std::ostream* os) {
    *os << c.w << " x " << c.h << " seed " << c.seed;
}

class MaskLevels : public ::testing::TestWithParam<SMipmapCase> {};

} // namespace

TEST_P(MaskLevels, SkippingBlankTilesMatchesTheFullWalk) {
    const SMipmapCase c = GetParam();
    CMaskData fast(0, c.w, c.h), full(0, c.w, c.h);
    ASSERT_TRUE(fast.hasMask());
    ASSERT_TRUE(full.hasMask());
    // Levels built once from other content, then level 0 painted anew: the
    // rebuild must also give back upper tiles whose lower tile went blank.
    paintTiles(fast, c.seed);
    paintTiles(full, c.seed);
    ASSERT_EQ(fast.updateMipmap(), fullWalkMipmap(full));
    expectSameLevels(fast, full);
    for (CMaskData* m : {&fast, &full}) {
        m->maskTC->FilterXor(255);
        paintTiles(*m, c.seed + 1);
        m->maskTC->shrinkMemory();
    }
    ASSERT_EQ(fast.updateMipmap(), fullWalkMipmap(full));
    expectSameLevels(fast, full);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MaskLevels,
                         ::testing::Values(SMipmapCase{1, 1, 3}, SMipmapCase{64, 64, 4},
                                           SMipmapCase{65, 129, 5}, SMipmapCase{300, 141, 6},
                                           SMipmapCase{513, 77, 7}, SMipmapCase{1000, 999, 8}));

namespace {

// Counts the tiles committed while it lives, on this thread.
class CountTileCommits {
public:
    CountTileCommits() : m_prev(setBlockAllocFunc(&count)) { s_count = 0; }
    ~CountTileCommits() { setBlockAllocFunc(m_prev); }
    CountTileCommits(const CountTileCommits&) = delete;
    CountTileCommits& operator=(const CountTileCommits&) = delete;
    int64_t commits() const { return s_count; }

private:
    static void* count(size_t bytes) {
        ++s_count;
        return std::malloc(bytes);
    }
    static thread_local int64_t s_count;
    TBlockAllocFunc m_prev;
};
thread_local int64_t CountTileCommits::s_count = 0;

int32_t loadOne(const std::vector<uint8_t>& bytes, CMaskMngr& masks) {
    TMemoryStream s;
    loadBytes(s, bytes);
    uint8_t head[8];
    if (!s.ReadBuffer(head, 8)) return BLK_SHORT_READ;
    return loadMaskFile(s, &masks, getLE32(head + 4), 2, nullptr);
}

} // namespace

TEST(MaskLevels, ALargeBlankMaskLoadsWithoutCommittingATile) {
    // 16384 x 16384 in fill runs alone, a few tiles with a background of
    // their own: the backgrounds climb the levels and no level commits.
    constexpr int32_t kSide = 16384;
    std::vector<uint8_t> bytes;
    {
        CMaskData blank(0, kSide, kSide);
        ASSERT_TRUE(blank.hasMask());
        blank.maskTC->seekBlockBP(0, 0, false)->bgCol.all = 40;
        blank.maskTC->seekBlockBP(255, 255, false)->bgCol.all = 255;
        TMemoryStream s;
        ASSERT_EQ(writeMaskFile(s, blank), BLK_OK);
        bytes = bytesOf(s);
    }
    // The head, the header and a fill value a tile: nothing per pixel.
    EXPECT_LT(bytes.size(), size_t(kSide / 64) * size_t(kSide / 64) * 4 + 64 * 1024);
    CMaskMngr masks(nullptr, sSize{100, 100});
    CountTileCommits counter;
    ASSERT_EQ(loadOne(bytes, masks), BLK_OK);
    EXPECT_EQ(counter.commits(), 0);
    const CMaskData* m = masks.getMask(masks.getMaskCount() - 1);
    ASSERT_TRUE(maskHasImage(m));
    EXPECT_EQ(m->calcMemSize(), 0u);
    const int32_t last = m->getMipmapCount() - 1;
    EXPECT_EQ(m->getMipmapMask(last)->getColor(0, 0), 40u);
    EXPECT_EQ(m->getMipmapMask(last)->getColor(m->getMipmapMask(last)->imageSize.x - 1,
                                               m->getMipmapMask(last)->imageSize.y - 1),
              255u);
    EXPECT_EQ(m->getMipmapMask(last)->getColor(100, 100), 0u);
}

TEST(MaskLevels, ADeclaredSizeWithoutTilesCommitsNothing) {
    // What a short hostile block asks for: a large mask, no tile flag.
    ByteWriter b;
    b.bytes("QMSK", 4);
    b.u32(72 + 2);
    b.zeros(8);
    b.s32(64);
    b.s32(64);
    b.s32(512);
    b.s32(512);
    b.s32(MASK_FILE_MAX_SIDE);
    b.s32(MASK_FILE_MAX_SIDE);
    b.zeros(40); // view position, view size, background, name length, version, reserved
    b.zeros(2);  // the name: its terminator
    CMaskMngr masks(nullptr, sSize{100, 100});
    CountTileCommits counter;
    ASSERT_EQ(loadOne(b.data(), masks), BLK_OK);
    EXPECT_EQ(counter.commits(), 0);
    EXPECT_EQ(masks.getMask(masks.getMaskCount() - 1)->calcMemSize(), 0u);
}

TEST(MaskLevels, TheRebuildGivesRecordsToTheWrittenRowsOfTilesAlone) {
    // A large mask written in two rows of tiles: a painted pixel and a tile
    // background of its own. Every level gets records for those two rows
    // and no other, and reads what the full walk gives.
    constexpr int32_t kSide = 8192;
    CMaskData m(0, kSide, kSide), full(0, kSide, kSide);
    ASSERT_TRUE(m.hasMask());
    ASSERT_TRUE(full.hasMask());
    for (CMaskData* d : {&m, &full}) {
        d->maskTC->setPixel(5000, 3000, 200);
        d->maskTC->seekBlockBP(7, d->maskTC->repSize.y - 1, false)->bgCol.all = 90;
    }
    ASSERT_TRUE(m.updateMipmap());
    ASSERT_TRUE(fullWalkMipmap(full));
    const int32_t u = m.maskTC->BLOCK_UNIT;
    for (int32_t n = 0; n < m.getMipmapCount(); ++n) {
        SCOPED_TRACE(testing::Message() << "level " << n);
        const CBlockVCH& level = *m.getMipmapMask(n);
        EXPECT_EQ(level.gridHeldBytes(), 2 * uint64_t(level.repSize.x) * sizeof(SBlockPack));
        EXPECT_TRUE(level.rowReady(3000 / u));
        EXPECT_TRUE(level.rowReady(level.repSize.y - 1));
        EXPECT_EQ(level.getColor(5000 >> n, 3000 >> n), 200u);
        EXPECT_EQ(level.getColor(7 * level.BLOCK_UNIT, (level.repSize.y - 1) * level.BLOCK_UNIT), 90u);
    }
    expectSameLevels(m, full);
}
