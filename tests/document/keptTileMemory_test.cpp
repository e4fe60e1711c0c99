// The blocks a running stroke keeps per tile: zeroed when asked, handed out
// again once let go, each its own when taken on many threads at once, sizes
// the store does not serve come from the heap, and the slabs none of whose
// blocks is taken given back to the system when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "document/keptTileMemory.h"

namespace {

TEST(KeptTileMemory, BlocksAreZeroedWhenAskedAndReusedOnceLetGo) {
    // A size no other test takes, so that its list is this test's alone.
    constexpr size_t n = 704;
    std::set<const uint8_t*> first;
    {
        std::vector<std::shared_ptr<uint8_t[]>> held;
        for (int32_t k = 0; k < 40; ++k) {
            held.push_back(takeKeptTileMemory<uint8_t>(n, k % 2 == 0));
            ASSERT_TRUE(held.back());
            std::fill_n(held.back().get(), n, uint8_t(0xA5));
            first.insert(held.back().get());
        }
        EXPECT_EQ(first.size(), held.size()) << "every block its own";
    }
    // Let go, the same blocks come back, and a zeroed one is zero again.
    for (int32_t k = 0; k < 40; ++k) {
        auto p = takeKeptTileMemory<uint8_t>(n, true);
        ASSERT_TRUE(p);
        EXPECT_EQ(first.count(p.get()), 1u) << "block " << k;
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << "block " << k << " byte " << i;
    }
}

TEST(KeptTileMemory, BlocksTakenOnManyThreadsAreEachTheirOwnAndSlabsAreMadeAheadAgain) {
    // Sizes no other test takes, and enough of them for more slabs than
    // wait made ahead: some blocks come from slabs made ahead, some from
    // slabs made on the spot.
    static constexpr size_t kSizes[] = {1216, 2240};
    constexpr int32_t kThreads = 4, kEach = 400;
    struct SBlock {
        uint8_t* p;
        size_t bytes;
    };
    std::vector<std::vector<SBlock>> got(kThreads);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int32_t k = 0; k < kEach; ++k) {
                const size_t bytes = kSizes[k % 2];
                auto* p = static_cast<uint8_t*>(takeKeptBlock(bytes));
                if (!p) return;
                std::fill_n(p, bytes, uint8_t(t + 1));
                got[size_t(t)].push_back(SBlock{p, bytes});
            }
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    for (int32_t t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[size_t(t)].size(), size_t(kEach)) << "thread " << t;
        for (const SBlock& b : got[size_t(t)]) {
            // What the thread wrote is still there: no other block overlaps.
            ASSERT_EQ(std::count(b.p, b.p + b.bytes, uint8_t(t + 1)), std::ptrdiff_t(b.bytes))
                << "thread " << t;
            spans.emplace_back(reinterpret_cast<uintptr_t>(b.p), reinterpret_cast<uintptr_t>(b.p) + b.bytes);
        }
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first) << i;
    for (const auto& blocks : got)
        for (const SBlock& b : blocks) giveKeptBlock(b.p, b.bytes);
    // The slabs taken are made again ahead of the next stroke's steps.
    EXPECT_GT(keptSlabsReadyWhenFilled(), 0u);
}

TEST(KeptTileMemory, SizesTheStoreDoesNotServeComeFromTheHeap) {
    struct SCase {
        size_t bytes;
        bool served;
    };
    const SCase cases[] = {{0, false},
                           {100, false},
                           {64, true},
                           {4096, true},
                           {kKeptBlockLargest, true},
                           {kKeptBlockLargest + 64, false}};
    for (const SCase& c : cases) {
        void* p = takeKeptBlock(c.bytes);
        EXPECT_EQ(p != nullptr, c.served) << c.bytes;
        if (p) giveKeptBlock(p, c.bytes);
    }
    // Still usable memory either way.
    auto odd = takeKeptTileMemory<uint32_t>(25, true);
    ASSERT_TRUE(odd);
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(odd[i], 0u);
}

// Asked to, the store gives back exactly the slabs none of whose blocks is
// taken; a slab that still has one taken keeps its bytes and hands out its
// other blocks again before a new slab is cut.
TEST(KeptTileMemory, ReleaseGivesBackTheSlabsWithNoBlockTaken) {
    // The first test's size: it lets all its blocks go, so once the free
    // slabs are gone this size has none and the blocks below fill new ones.
    constexpr size_t kBytes = 704, kSlab = size_t(256) << 10, kPerSlab = kSlab / kBytes;
    releaseFreeKeptSlabs();
    EXPECT_EQ(releaseFreeKeptSlabs(), 0u) << "nothing left to give";
    const size_t base = keptSlabBytes();

    std::vector<uint8_t*> blocks;
    for (size_t i = 0; i < 3 * kPerSlab + 5; ++i) {
        auto* p = static_cast<uint8_t*>(takeKeptBlock(kBytes));
        ASSERT_NE(p, nullptr);
        std::fill_n(p, kBytes, uint8_t(i));
        blocks.push_back(p);
    }
    ASSERT_EQ(keptSlabBytes(), base + 4 * kSlab);
    // The slabs are cut in order: block kPerSlab + 3 lies in the second.
    const size_t kept = kPerSlab + 3;
    uint8_t* const keptSlab = blocks[kPerSlab];
    for (size_t i = 0; i < blocks.size(); ++i)
        if (i != kept) giveKeptBlock(blocks[i], kBytes);
    EXPECT_EQ(keptSlabBytes(), base + 4 * kSlab) << "letting go alone gives nothing back";

    EXPECT_EQ(releaseFreeKeptSlabs(), 3 * kSlab);
    EXPECT_EQ(keptSlabBytes(), base + kSlab);
    EXPECT_EQ(std::count(blocks[kept], blocks[kept] + kBytes, uint8_t(kept)), std::ptrdiff_t(kBytes));

    std::vector<uint8_t*> again;
    for (size_t i = 0; i + 1 < kPerSlab; ++i) {
        auto* p = static_cast<uint8_t*>(takeKeptBlock(kBytes));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p >= keptSlab && p < keptSlab + kSlab) << i;
        again.push_back(p);
    }
    EXPECT_EQ(keptSlabBytes(), base + kSlab);
    auto* fresh = static_cast<uint8_t*>(takeKeptBlock(kBytes));
    ASSERT_NE(fresh, nullptr);
    std::fill_n(fresh, kBytes, uint8_t(0x5A));
    again.push_back(fresh);
    EXPECT_EQ(keptSlabBytes(), base + 2 * kSlab);
    for (uint8_t* p : again) giveKeptBlock(p, kBytes);
    giveKeptBlock(blocks[kept], kBytes);
    EXPECT_EQ(releaseFreeKeptSlabs(), 2 * kSlab);
    EXPECT_EQ(keptSlabBytes(), base);
}

} // namespace
