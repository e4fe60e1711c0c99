// The dissolve put: which pixels it hands to the inner put, checked against a
// copy of the generator drawn by the test itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "image/pixelOps.h"

namespace {

struct PutCall {
    sBGRA* dst;
    uint32_t col, a;
};
thread_local std::vector<PutCall> t_calls;

void recordPut(sBGRA* dst, uint32_t col, uint32_t a) {
    t_calls.push_back({dst, col, a});
}

SRand makeRand(uint32_t seed) {
    SRand r;
    initRand(r, seed, 0, 255);
    return r;
}

// Calls dissolvePut once per pixel of the row with colour alpha alphas[i % n]
// and returns the indices the inner put received.
std::vector<size_t> runRow(std::vector<sBGRA>& row, const std::vector<uint32_t>& alphas) {
    t_calls.clear();
    for (size_t i = 0; i < row.size(); ++i) {
        dissolvePut(&row[i], alphas[i % alphas.size()] << 24 | 0x123456, 77);
    }
    std::vector<size_t> drawn;
    for (const PutCall& c : t_calls) drawn.push_back(static_cast<size_t>(c.dst - row.data()));
    return drawn;
}

// The indices that should be drawn: one generator draw per call, whatever the
// outcome.
std::vector<size_t> predictRow(SRand rand, uint8_t level, size_t n, const std::vector<uint32_t>& alphas) {
    std::vector<size_t> drawn;
    for (size_t i = 0; i < n; ++i) {
        const int32_t threshold = static_cast<int32_t>(level * alphas[i % alphas.size()] / 255);
        if (threshold > nextRand(rand)) drawn.push_back(i);
    }
    return drawn;
}

TEST(DissolvePut, NeverDrawsAtLevelZeroOrWithTransparentColour) {
    std::vector<sBGRA> row(5000);
    setupDissolvePut(recordPut, makeRand(1), 0);
    EXPECT_TRUE(runRow(row, {255, 128, 1}).empty());
    setupDissolvePut(recordPut, makeRand(2), 255);
    EXPECT_TRUE(runRow(row, {0}).empty());
}

TEST(DissolvePut, AlwaysDrawsAtFullLevelAndOpaqueColour) {
    std::vector<sBGRA> row(5000);
    setupDissolvePut(recordPut, makeRand(3), 255);
    const std::vector<size_t> drawn = runRow(row, {255});
    ASSERT_EQ(drawn.size(), row.size());
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(drawn[i], i);
}

TEST(DissolvePut, HandsTheArgumentsToTheInnerPutUnchanged) {
    sBGRA px{};
    setupDissolvePut(recordPut, makeRand(4), 255);
    t_calls.clear();
    dissolvePut(&px, 0xFFABCDEF, 0x1234);
    ASSERT_EQ(t_calls.size(), 1u);
    EXPECT_EQ(t_calls[0].dst, &px);
    EXPECT_EQ(t_calls[0].col, 0xFFABCDEFu);
    EXPECT_EQ(t_calls[0].a, 0x1234u);
}

TEST(DissolvePut, DrawsTheGeneratorOncePerCall) {
    // Transparent colours in the mix draw nothing but must still advance.
    const std::vector<uint32_t> alphas = {255, 0, 128, 0, 0, 64, 200, 1};
    for (uint8_t level : {uint8_t(1), uint8_t(100), uint8_t(200), uint8_t(255)}) {
        std::vector<sBGRA> row(4096);
        const SRand rand = makeRand(0xC0FFEE + level);
        setupDissolvePut(recordPut, rand, level);
        EXPECT_EQ(runRow(row, alphas), predictRow(rand, level, row.size(), alphas)) << "level " << int(level);
    }
}

TEST(DissolvePut, SameGeneratorStateRepeatsThePattern) {
    SRand rand = makeRand(99);
    const SRand before = rand;
    std::vector<sBGRA> row(2048);
    setupDissolvePut(recordPut, rand, 150);
    const std::vector<size_t> first = runRow(row, {255, 180});
    // The caller's own state is copied, not advanced.
    EXPECT_EQ(rand.val, before.val);
    EXPECT_EQ(rand.cnt, before.cnt);
    setupDissolvePut(recordPut, rand, 150);
    EXPECT_EQ(runRow(row, {255, 180}), first);
    EXPECT_FALSE(first.empty());
    EXPECT_LT(first.size(), row.size());
}

TEST(DissolvePut, EachThreadHasItsOwnState) {
    const std::vector<uint32_t> alphas = {255, 90, 0, 255};
    const size_t n = 20000;

    // This thread's state, set up before the other thread starts.
    const SRand mainRand = makeRand(111);
    setupDissolvePut(recordPut, mainRand, 128);
    std::vector<sBGRA> firstHalf(n);
    const std::vector<size_t> mainFirst = runRow(firstHalf, alphas);

    bool freshStateDrewNothing = false;
    std::vector<size_t> otherDrawn, otherWant;
    std::thread other([&] {
        // A new thread starts without a dissolve put of its own.
        std::vector<sBGRA> row(n);
        freshStateDrewNothing = runRow(row, {255}).empty();
        const SRand rand = makeRand(222);
        setupDissolvePut(recordPut, rand, 255);
        otherDrawn = runRow(row, alphas);
        otherWant = predictRow(rand, 255, n, alphas);
    });
    // Runs at the same time as the other thread.
    std::vector<sBGRA> secondHalf(n);
    std::vector<size_t> mainSecond = runRow(secondHalf, alphas);
    other.join();

    EXPECT_TRUE(freshStateDrewNothing);
    EXPECT_EQ(otherDrawn, otherWant);

    // This thread's pattern runs on as if the other thread had never drawn.
    std::vector<size_t> mainAll = mainFirst;
    for (size_t i : mainSecond) mainAll.push_back(i + n);
    EXPECT_EQ(mainAll, predictRow(mainRand, 128, 2 * n, alphas));
}

} // namespace
