// The store of tile memory: blocks of each size handed out once at a time,
// taken back and handed out again before new memory is taken, blocks it did
// not give refused, the same under several threads, and the regions nothing
// is handed out from given back to the system when asked.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "image/blocks.h"
#include "image/tileMemory.h"
#include "platform/BatchRender.h"

TEST(TileMemory, HandsOutDistinctBlocksAndReusesFreedOnesFirst) {
    for (size_t bytes : {size_t(1024), size_t(3072), size_t(4096), kTileMemoryLargest}) {
        SCOPED_TRACE(bytes);
        const STileMemoryStats before = tileMemoryStats();
        // More than one region's worth, so that a second region is taken.
        const size_t n = (size_t(2) << 20) / bytes + 3;
        std::vector<uint8_t*> blocks;
        for (size_t i = 0; i < n; ++i) {
            auto* p = static_cast<uint8_t*>(allocTileMemory(bytes));
            ASSERT_NE(p, nullptr);
            std::memset(p, int(i & 0xFF), bytes);
            blocks.push_back(p);
        }
        EXPECT_EQ(tileMemoryStats().inUse, before.inUse + n * bytes);
        // No two blocks overlap, and each kept what was written into it.
        std::vector<uint8_t*> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < n; ++i) ASSERT_GE(size_t(sorted[i] - sorted[i - 1]), bytes);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(blocks[i][0], uint8_t(i & 0xFF));
            ASSERT_EQ(blocks[i][bytes - 1], uint8_t(i & 0xFF));
        }
        // Blocks freed by earlier tests may have served some of these.
        const size_t reserved = tileMemoryStats().reserved;
        EXPECT_GE(reserved, tileMemoryStats().inUse);
        // Freed blocks come back before any new memory is taken.
        for (size_t i = 0; i < n; i += 2) ASSERT_TRUE(freeTileMemory(blocks[i]));
        std::set<uint8_t*> freed;
        for (size_t i = 0; i < n; i += 2) freed.insert(blocks[i]);
        for (size_t i = 0; i < n; i += 2) {
            auto* p = static_cast<uint8_t*>(allocTileMemory(bytes));
            ASSERT_EQ(freed.erase(p), 1u);
            blocks[i] = p;
        }
        EXPECT_EQ(tileMemoryStats().reserved, reserved);
        for (uint8_t* p : blocks) ASSERT_TRUE(freeTileMemory(p));
        EXPECT_EQ(tileMemoryStats().inUse, before.inUse);
        // Kept for the next drawing, never returned.
        EXPECT_EQ(tileMemoryStats().reserved, reserved);
    }
}

TEST(TileMemory, ServesOnlyItsSizesAndTakesBackOnlyItsBlocks) {
    EXPECT_EQ(allocTileMemory(0), nullptr);
    EXPECT_EQ(allocTileMemory(kTileMemoryLargest + 1), nullptr);
    EXPECT_FALSE(freeTileMemory(nullptr));
    void* heap = std::malloc(4096);
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(freeTileMemory(heap));
    std::free(heap);
    int onStack = 0;
    EXPECT_FALSE(freeTileMemory(&onStack));
}

// Threads taking and giving back blocks at once never share one: each fills
// its blocks with its own mark and finds it there when it gives them back.
TEST(TileMemory, ThreadsNeverShareABlock) {
    constexpr int kThreads = 4, kRounds = 300, kHeld = 16;
    constexpr size_t kBytes = 4096;
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &bad] {
            std::vector<uint8_t*> held;
            for (int r = 0; r < kRounds; ++r) {
                while (int(held.size()) < kHeld) {
                    auto* p = static_cast<uint8_t*>(allocTileMemory(kBytes));
                    if (!p) {
                        ++bad[size_t(t)];
                        return;
                    }
                    std::memset(p, t + 1, kBytes);
                    held.push_back(p);
                }
                for (int k = 0; k < kHeld / 2; ++k) {
                    uint8_t* p = held.back();
                    held.pop_back();
                    if (p[0] != t + 1 || p[kBytes - 1] != t + 1 || p[kBytes / 2] != t + 1) ++bad[size_t(t)];
                    if (!freeTileMemory(p)) ++bad[size_t(t)];
                }
            }
            for (uint8_t* p : held) freeTileMemory(p);
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[size_t(t)], 0) << "thread " << t;
}

// A tile image hands its tiles back whichever way they were taken: from the
// store, or from an allocation function a caller installed (heap memory).
TEST(TileMemory, TileImagesGiveBackTilesFromEitherSource) {
    struct HeapTiles {
        static void* take(size_t bytes) { return std::malloc(bytes); }
    };
    for (bool heap : {false, true}) {
        SCOPED_TRACE(heap ? "heap" : "default");
        const TBlockAllocFunc prev = heap ? setBlockAllocFunc(&HeapTiles::take) : nullptr;
        {
            CBlockImage img(100, 70, 4, 32, 0x11223344u);
            ASSERT_TRUE(img.Resize(100, 70));
            for (int32_t y = 0; y < 70; y += 32)
                for (int32_t x = 0; x < 100; x += 32) {
                    SBlockPack* p = img.seekBlock(x, y, true);
                    ASSERT_NE(p, nullptr);
                    ASSERT_TRUE(p->commit);
                    EXPECT_EQ(reinterpret_cast<const uint32_t*>(p->vAddr)[5], 0x11223344u);
                }
            EXPECT_EQ(img.getCommitBlockCount(), 12);
        }
        if (heap) setBlockAllocFunc(prev);
    }
}

// Row kernels load whole vectors of up to 64 bytes: a block of that size
// or more starts on a 64-byte boundary, a smaller one on the power of two
// at or above its size, so that no block straddles a cache line for
// nothing. Sizes that are no multiple of 64 show it from the second block
// of a region on.
TEST(TileMemory, BlocksStartOnCacheLineBoundaries) {
    for (size_t bytes : {size_t(12), size_t(16), size_t(48), size_t(64), size_t(96), size_t(768),
                         size_t(1000), size_t(3072), size_t(4100), kTileMemoryLargest - 8}) {
        SCOPED_TRACE(bytes);
        size_t align = 64;
        if (bytes < 64)
            for (align = 1; align < bytes; align *= 2) {
            }
        std::vector<void*> blocks;
        for (int i = 0; i < 40; ++i) {
            void* p = allocTileMemory(bytes);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << "block " << i;
            std::memset(p, 0x5A, bytes);
            blocks.push_back(p);
        }
        // The padding never makes two blocks overlap.
        std::vector<void*> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_GE(size_t(static_cast<uint8_t*>(sorted[i]) - static_cast<uint8_t*>(sorted[i - 1])), bytes);
        for (void* p : blocks) ASSERT_TRUE(freeTileMemory(p));
    }
}

// Whichever way a tile is served (the store or the heap, as for tiles
// larger than the store's sizes and in address-checked builds), its memory
// starts on a cache line.
TEST(TileMemory, TilesOfEveryUnitStartOnACacheLine) {
    for (const int32_t unit : {8, 16, 32, 64, 128, 256, 512})
        for (const uint32_t pixelBytes : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << unit << " x " << unit << " x " << pixelBytes);
            CBlockImage img(4 * unit, 2 * unit, pixelBytes, unit, 0);
            ASSERT_TRUE(img.Resize(4 * unit, 2 * unit));
            for (int32_t row = 0; row < 2; ++row)
                for (int32_t col = 0; col < 4; ++col) {
                    SBlockPack* p = img.seekBlockBP(col, row, true);
                    ASSERT_TRUE(p && p->commit);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->vAddr) % 64, 0u);
                }
        }
}

// The store keeps its freed blocks without bookkeeping of its own on the
// heap: freeing the tiles of a large document (a million small blocks on
// the reduced levels) must not leave megabytes of lists behind for good.
TEST(TileMemory, FreedBlocksCostNoHeapMemory) {
    constexpr size_t kBlocks = 200000;
    std::vector<void*> blocks(kBlocks);
    for (void*& p : blocks) {
        p = allocTileMemory(16);
        ASSERT_NE(p, nullptr);
    }
    const size_t heapBefore = mallinfo2().uordblks;
    for (void* p : blocks) ASSERT_TRUE(freeTileMemory(p));
    EXPECT_LT(mallinfo2().uordblks, heapBefore + 64 * 1024);
    // And they come back, each once.
    std::set<void*> again;
    for (size_t i = 0; i < kBlocks; ++i) again.insert(allocTileMemory(16));
    EXPECT_EQ(again.size(), kBlocks);
    EXPECT_EQ(again.count(nullptr), 0u);
    for (void* p : again) freeTileMemory(p);
}

// While a render plays, regions are made ahead on a thread of their own:
// blocks from them are as good as any (distinct, on cache lines, keeping
// what is written), and the reserve is made up again after they are taken.
// Outside a render no region is made ahead.
TEST(TileMemory, ARenderTakesRegionsAThreadMadeAhead) {
    // A size of its own, so that every block comes from new regions.
    constexpr size_t kBytes = 40000;
    const size_t perRegion = (size_t(2) << 20) / 40000;
    const size_t n = 4 * perRegion + 1;
    std::vector<uint8_t*> blocks;
    {
        const CBatchRenderingScope render(true);
        for (size_t i = 0; i < n; ++i) {
            auto* p = static_cast<uint8_t*>(allocTileMemory(kBytes));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
            std::memset(p, int(i & 0xFF), kBytes);
            blocks.push_back(p);
        }
        EXPECT_EQ(tileRegionsReadyWhenFilled(), 3u);
    }
    std::vector<uint8_t*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < n; ++i) ASSERT_GE(size_t(sorted[i] - sorted[i - 1]), kBytes);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(blocks[i][0], uint8_t(i & 0xFF));
        ASSERT_EQ(blocks[i][kBytes - 1], uint8_t(i & 0xFF));
    }
    // Outside a render new regions are made where needed and the reserve
    // stays as the render left it.
    const size_t reserved = tileMemoryStats().reserved;
    for (size_t i = 0; i < 4 * perRegion; ++i) {
        auto* p = static_cast<uint8_t*>(allocTileMemory(kBytes));
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    EXPECT_GE(tileMemoryStats().reserved, reserved + 3 * (size_t(2) << 20));
    EXPECT_EQ(tileRegionsReadyWhenFilled(), 3u);
    // The blocks stay taken: given back, they would serve a repeated run,
    // which would then take no region at all.
}

// Asked to, the store gives back exactly the regions none of whose blocks is
// handed out, and keeps every block of a region that still hands one out:
// the held block keeps its bytes, the freed blocks beside it are handed out
// again before any new region, and none comes from a region given back.
TEST(TileMemory, ReleaseGivesBackTheRegionsWithNoBlockHandedOut) {
    // A size whose blocks no other test keeps, so that once the free regions
    // are gone the size has no region at all and the blocks below fill new
    // ones from their starts.
    constexpr size_t kBytes = 4100, kStride = 4160;
    constexpr size_t kRegion = size_t(2) << 20, kPerRegion = kRegion / kStride;
    releaseFreeTileRegions();
    EXPECT_EQ(releaseFreeTileRegions(), 0u) << "nothing left to give";
    const STileMemoryStats start = tileMemoryStats();
    const size_t base = start.reserved;

    std::vector<uint8_t*> blocks;
    for (size_t i = 0; i < 3 * kPerRegion + 10; ++i) {
        auto* p = static_cast<uint8_t*>(allocTileMemory(kBytes));
        ASSERT_NE(p, nullptr);
        std::memset(p, int(i & 0xFF), kBytes);
        blocks.push_back(p);
    }
    ASSERT_EQ(tileMemoryStats().reserved, base + 4 * kRegion);
    const auto regionOf = [](const void* p) {
        return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kRegion - 1);
    };
    // One block of the second region stays; every other block goes.
    const size_t kept = kPerRegion + 7;
    std::set<uintptr_t> others;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (regionOf(blocks[i]) != regionOf(blocks[kept])) others.insert(regionOf(blocks[i]));
        if (i != kept) {
            ASSERT_TRUE(freeTileMemory(blocks[i]));
        }
    }
    ASSERT_EQ(others.size(), 3u);
    // Freeing alone gives nothing back: a stroke takes freed tiles again.
    EXPECT_EQ(tileMemoryStats().reserved, base + 4 * kRegion);

    EXPECT_EQ(releaseFreeTileRegions(), 3 * kRegion);
    EXPECT_EQ(tileMemoryStats().reserved, base + kRegion);
    EXPECT_EQ(tileMemoryStats().inUse, start.inUse + kBytes);
    for (size_t k = 0; k < kBytes; ++k) ASSERT_EQ(blocks[kept][k], uint8_t(kept & 0xFF)) << k;

    // The kept region's other blocks come first, then a new region.
    std::vector<uint8_t*> again;
    for (size_t i = 0; i + 1 < kPerRegion; ++i) {
        auto* p = static_cast<uint8_t*>(allocTileMemory(kBytes));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(regionOf(p), regionOf(blocks[kept])) << i;
        again.push_back(p);
    }
    EXPECT_EQ(tileMemoryStats().reserved, base + kRegion);
    for (size_t i = 0; i < kPerRegion + 1; ++i) {
        auto* p = static_cast<uint8_t*>(allocTileMemory(kBytes));
        ASSERT_NE(p, nullptr);
        // A region given back may be mapped again at its old address, but
        // then it was made anew and counts again.
        std::memset(p, 0x3C, kBytes);
        again.push_back(p);
    }
    EXPECT_EQ(tileMemoryStats().reserved, base + 3 * kRegion);
    for (uint8_t* p : again) ASSERT_TRUE(freeTileMemory(p));
    ASSERT_TRUE(freeTileMemory(blocks[kept]));
    EXPECT_EQ(releaseFreeTileRegions(), 3 * kRegion);
    EXPECT_EQ(tileMemoryStats().reserved, base);
}
