/*
 * Checks a pool that reserves a region of address space and hands it out as blocks of one unit,
 * committing memory as it goes. Blocks that are given back are kept for reuse and handed out
 * before fresh ones, and they still count as committed. CommitBlock returns null once the region
 * is used up, unless its argument lets it reserve another region. Releasing the pool drops the
 * regions together with the blocks waiting for reuse.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

#include "image/memPool.h"

namespace {

size_t pageSize() {
    return size_t(sysconf(_SC_PAGESIZE));
}

} // namespace

TEST(TMemoryPool, BlocksAreCarvedInOrderAndUsable) {
    // Two pages per block, so committing just the first page of each would crash the memset.
    const size_t unit = 2 * pageSize();
    TMemoryPool pool(10 * unit, unit);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 3; ++i) {
        auto* b = static_cast<uint8_t*>(pool.CommitBlock());
        ASSERT_NE(b, nullptr);
        std::memset(b, i + 1, unit); // the whole block is writable
        blocks.push_back(b);
    }
    EXPECT_EQ(blocks[1], blocks[0] + unit);
    EXPECT_EQ(blocks[2], blocks[1] + unit);
    EXPECT_EQ(pool.GetCommitSize(), 3 * unit);
    EXPECT_EQ(pool.remainingSize(), 7 * unit);
    // Reading the first block's last byte after its neighbours were filled shows that the blocks
    // don't overlap.
    EXPECT_EQ(blocks[0][unit - 1], 1);
}

TEST(TMemoryPool, GivenBackBlocksAreReusedFirstAndStayCounted) {
    const size_t unit = pageSize();
    TMemoryPool pool(8 * unit, unit);
    void* a = pool.CommitBlock();
    void* b = pool.CommitBlock();
    void* c = pool.CommitBlock();
    ASSERT_TRUE(a && b && c);
    std::memset(b, 0x5A, unit);
    EXPECT_TRUE(pool.DecommitBlock(b));
    // The pool has to know which blocks are out: a block accepted twice could later be handed to
    // two users.
    EXPECT_FALSE(pool.DecommitBlock(b)); // already given back
    // An address inside a block is not a block start and is refused.
    EXPECT_FALSE(pool.DecommitBlock(static_cast<uint8_t*>(a) + 1));
    EXPECT_EQ(pool.GetCommitSize(), 3 * unit);

    void* again = pool.CommitBlock();
    EXPECT_EQ(again, b);
    // The bytes survive the round trip, so a reused block is not zeroed and its new user has to
    // initialise it.
    EXPECT_EQ(static_cast<uint8_t*>(again)[unit - 1], 0x5A); // still committed
    EXPECT_EQ(pool.GetCommitSize(), 3 * unit);
    EXPECT_EQ(pool.remainingSize(), 5 * unit);
    EXPECT_TRUE(pool.DecommitBlock(again)); // back in use, so it can be given back again
}

TEST(TMemoryPool, UsedUpRegionGivesNoneUnlessANewOneMayBeReserved) {
    const size_t unit = pageSize();
    TMemoryPool pool(2 * unit, unit);
    ASSERT_NE(pool.CommitBlock(), nullptr);
    ASSERT_NE(pool.CommitBlock(), nullptr);
    EXPECT_EQ(pool.CommitBlock(), nullptr);
    // The argument is the size of a new region to reserve when the present one has run out;
    // without it the call above gave null.
    auto* more = static_cast<uint8_t*>(pool.CommitBlock(4 * unit));
    ASSERT_NE(more, nullptr);
    std::memset(more, 1, unit);
    // The used-up region stays in the sum, 2 + 4 units, while just 3 blocks have been committed.
    EXPECT_EQ(pool.reservedSize(), 6 * unit);
    EXPECT_EQ(pool.GetCommitSize(), 3 * unit);
}

TEST(TMemoryPool, UnitsThatAreNotWholePagesStillGiveWritableBlocks) {
    // Many of these blocks straddle a page border, so a block is writable only if each page it
    // touches has been committed.
    const size_t unit = 1000;
    TMemoryPool pool(pageSize() * 4, unit);
    std::vector<uint8_t*> blocks;
    while (auto* b = static_cast<uint8_t*>(pool.CommitBlock())) {
        if (!blocks.empty()) {
            ASSERT_EQ(b, blocks.back() + unit);
        }
        std::memset(b, 0xEE, unit);
        blocks.push_back(b);
    }
    // The remainder too small for a unit is never handed out. With 4096-byte pages, 16384 / 1000
    // gives 16 blocks and leaves 384 bytes over.
    EXPECT_EQ(blocks.size(), pageSize() * 4 / unit);
    EXPECT_EQ(pool.GetCommitSize(), blocks.size() * unit);
}

TEST(TMemoryPool, ManyBlocksSpanSeveralListsAndAllCanBeReused) {
    const size_t unit = pageSize();
    constexpr size_t kBlocks = 2500;
    TMemoryPool pool(kBlocks * unit, unit);
    std::vector<void*> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        void* b = pool.CommitBlock();
        ASSERT_NE(b, nullptr) << i;
        blocks.push_back(b);
    }
    EXPECT_EQ(pool.CommitBlock(), nullptr);
    EXPECT_EQ(pool.GetCommitSize(), kBlocks * unit);
    for (void* b : blocks) ASSERT_TRUE(pool.DecommitBlock(b));
    // A set shows both kinds of error: a block returned twice makes it smaller, and a null or
    // foreign address makes it differ.
    std::set<void*> seen;
    for (size_t i = 0; i < kBlocks; ++i) seen.insert(pool.CommitBlock());
    EXPECT_EQ(seen, std::set<void*>(blocks.begin(), blocks.end()));
    // The count is unchanged, because all of these blocks came from the reuse list.
    EXPECT_EQ(pool.GetCommitSize(), kBlocks * unit);
}

TEST(TMemoryPool, ReleaseForgetsEveryBlock) {
    const size_t unit = pageSize();
    TMemoryPool pool(4 * unit, unit);
    void* a = pool.CommitBlock();
    pool.CommitBlock();
    ASSERT_TRUE(pool.DecommitBlock(a));
    EXPECT_TRUE(pool.ReleaseAllBlock());
    EXPECT_EQ(pool.reservedSize(), 0u);
    EXPECT_EQ(pool.GetCommitSize(), 0u);
    // The given-back block went with its region and must not come back.
    EXPECT_EQ(pool.CommitBlock(), nullptr);
    // The old address is just a number after the release, and the pool must no longer recognise
    // it.
    EXPECT_FALSE(pool.DecommitBlock(a));
    // The pool itself stays usable, since it still knows its unit and can reserve a new region.
    EXPECT_NE(pool.CommitBlock(4 * unit), nullptr);
}

TEST(TMemoryPool, WithoutARegionOrUnitNothingIsHandedOut) {
    TMemoryPool bare;
    EXPECT_EQ(bare.CommitBlock(), nullptr);
    EXPECT_EQ(bare.CommitBlock(1 << 20), nullptr); // no unit to cut blocks by
    EXPECT_EQ(bare.GetCommitSize(), 0u);
    // Here a region exists but the unit is 0, so the missing unit alone must stop the call.
    TMemoryPool noUnit(1 << 20, 0);
    EXPECT_EQ(noUnit.CommitBlock(), nullptr);
}

TEST(TMemoryPool, CreateRoundsTheRegionUpToWholePages) {
    // One byte is asked for and a whole page is reserved, which is room for exactly one page-sized
    // block.
    TMemoryPool pool(1, pageSize());
    EXPECT_EQ(pool.reservedSize(), pageSize());
    EXPECT_NE(pool.CommitBlock(), nullptr);
    EXPECT_EQ(pool.CommitBlock(), nullptr);
}

TEST(TMemoryPoolDeathTest, ReservedButUncommittedMemoryIsNotBacked) {
    // This style runs the test binary again for the death statement instead of going on in a plain
    // fork, which is the sounder choice if threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t unit = pageSize();
    TMemoryPool pool(4 * unit, unit);
    // Volatile keeps the stores from being optimised away, as their values are never read.
    auto* b = static_cast<volatile uint8_t*>(pool.CommitBlock());
    ASSERT_NE(b, nullptr);
    b[unit - 1] = 1;
    // The first byte of the second unit is reserved but not committed, so writing to it must end
    // the process.
    EXPECT_DEATH(b[unit] = 1, "");
}
