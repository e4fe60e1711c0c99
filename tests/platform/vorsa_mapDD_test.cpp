// The library's 32-bit integer map, against std::unordered_map.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "platform/vorsa/vorsa.h"

namespace {

// Walks the whole map through its positions.
std::unordered_map<uint32_t, uint32_t> iterate(HMAPDD m) {
    // mapDDGetNextAssoc takes the position by address and moves it on, and 0 stands for the end,
    // so an empty map skips the loop and gives an empty result.
    std::unordered_map<uint32_t, uint32_t> seen;
    VDllMapPos pos = mapDDGetStartPosition(m);
    while (pos != 0) {
        uint32_t k = 0, v = 0;
        EXPECT_EQ(mapDDGetNextAssoc(m, &pos, &k, &v), VDLLERR_NOTHING);
        // emplace refuses a key it already holds. Without this check a key visited twice would
        // merge into one entry and still compare equal to the reference.
        EXPECT_TRUE(seen.emplace(k, v).second) << "key " << k << " visited twice";
    }
    return seen;
}

TEST(MapDD, RandomOperationsMatchAReferenceMap) {
    HMAPDD m = nullptr;
    ASSERT_EQ(mapDDCreate(&m, 0), VDLLERR_NOTHING);
    ASSERT_EQ(mapDDIsValid(m), VDLLERR_NOTHING);
    std::unordered_map<uint32_t, uint32_t> ref;
    std::mt19937 rng(42);
    for (int i = 0; i < 200000; ++i) {
        // A small key space makes removals hit, so probe runs get broken up.
        const uint32_t key = rng() % 3000 * 16; // sequential-ish keys, like serials
        // Half the steps store a value (0 to 4), three in ten remove a key (5 to 7) and two in ten
        // look one up (8 and 9). The fixed seed repeats the same sequence on each run.
        const uint32_t op = rng() % 10;
        if (op < 5) {
            const uint32_t v = rng();
            ASSERT_EQ(mapDDSetAt(m, key, v), VDLLERR_NOTHING);
            ref[key] = v;
        } else if (op < 8) {
            const VDllErr e = mapDDRemoveKey(m, key);
            // The reference is updated inside the assertion: erase returns 1 or 0, which picks the
            // result the map must have given for the same key.
            ASSERT_EQ(e, ref.erase(key) ? VDLLERR_NOTHING : VDLLERR_NO_DATA);
        } else {
            uint32_t v = 0;
            const auto it = ref.find(key);
            ASSERT_EQ(mapDDLookup(m, key, &v) != 0, it != ref.end());
            if (it != ref.end()) {
                ASSERT_EQ(v, it->second);
            }
        }
    }
    uint32_t count = 0;
    ASSERT_EQ(mapDDGetCount(m, &count), VDLLERR_NOTHING);
    EXPECT_EQ(count, ref.size());
    EXPECT_EQ(iterate(m), ref);
    EXPECT_EQ(mapDDDestroy(m), VDLLERR_NOTHING);
}

TEST(MapDD, EmptyAndClearedMaps) {
    HMAPDD m = nullptr;
    // Created with 1000 instead of 0, yet the map must still start out empty, with a start
    // position of 0.
    ASSERT_EQ(mapDDCreate(&m, 1000), VDLLERR_NOTHING);
    EXPECT_EQ(mapDDGetStartPosition(m), 0u);
    for (uint32_t k = 0; k < 100; ++k) mapDDSetAt(m, k, k * 2);
    EXPECT_EQ(iterate(m).size(), 100u);
    EXPECT_EQ(mapDDRemoveAll(m), VDLLERR_NOTHING);
    // Starts at 7, so that the 0 expected below can only come from the call.
    uint32_t count = 7;
    mapDDGetCount(m, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(mapDDGetStartPosition(m), 0u);
    uint32_t v;
    EXPECT_EQ(mapDDLookup(m, 5, &v), 0);
    mapDDDestroy(m);
}

TEST(MapDD, BadHandlesAndPositions) {
    uint32_t v = 0, k = 0, count = 0;
    VDllMapPos pos = 1;
    EXPECT_EQ(mapDDIsValid(nullptr), VDLLERR_HANDLE);
    EXPECT_EQ(mapDDSetAt(nullptr, 1, 1), VDLLERR_HANDLE);
    EXPECT_EQ(mapDDLookup(nullptr, 1, &v), 0);
    EXPECT_EQ(mapDDGetCount(nullptr, &count), VDLLERR_HANDLE);
    EXPECT_EQ(mapDDGetNextAssoc(nullptr, &pos, &k, &v), VDLLERR_HANDLE);
    EXPECT_EQ(mapDDCreate(nullptr, 0), VDLLERR_PARAM);

    HMAPDD m = nullptr;
    mapDDCreate(&m, 0);
    mapDDSetAt(m, 9, 90);
    pos = 0;
    EXPECT_EQ(mapDDGetNextAssoc(m, &pos, &k, &v), VDLLERR_RANGE); // the end
    pos = 1u << 30;
    EXPECT_EQ(mapDDGetNextAssoc(m, &pos, &k, &v), VDLLERR_RANGE); // beyond the table
    mapDDDestroy(m);
}

} // namespace
