// The blocks a running stroke keeps per tile: zeroed when asked, handed out
// again once let go, and sizes the store does not serve come from the heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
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

} // namespace
