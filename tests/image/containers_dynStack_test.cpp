/*
 * Checks a fixed-capacity stack of raw elements that can be emptied from both ends: pop takes the
 * newest and unshift the oldest. The first tests fix the rules for a full, an empty and a
 * memoryless stack, and the last one runs long random sequences against a std::deque. The overflow
 * flag is sticky throughout: a refused push sets it, and a reset clears it.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>

#include "image/dynStack.h"

namespace {

// An element wider than a machine word, so partial copies would show.
using Elem = std::array<uint32_t, 3>;

// The three words differ from each other for the values used, so a copy that stops early or starts
// at the wrong word changes the result.
Elem elem(uint32_t v) {
    return {v, ~v, v * 2654435761u};
}

} // namespace

TEST(CDynStack, CreateGivesAnEmptyStackOfTheCapacity) {
    CDynStack s(8, 4);
    EXPECT_TRUE(s.isOk());
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.isFull());
    EXPECT_FALSE(s.overflow);
    EXPECT_EQ(s.dataTop, s.dataAry.ptr);
    EXPECT_EQ(s.dataAry.num, 4);
}

TEST(CDynStack, PushIntoAFullStackIsRefusedUntilReset) {
    CDynStack s(sizeof(Elem), 3);
    // The element is a temporary that dies at the end of the statement, so the stack has to copy
    // its bytes and not keep the pointer.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(s.push(elem(i).data()));
    EXPECT_TRUE(s.isFull());
    Elem e = elem(99);
    EXPECT_FALSE(s.push(e.data()));
    EXPECT_TRUE(s.overflow);
    EXPECT_EQ(s.count, 3);
    // The refused element must not have landed anywhere.
    Elem out{};
    ASSERT_TRUE(s.pop(out.data()));
    EXPECT_EQ(out, elem(2));
    // Room again, but the refusal is remembered until the reset.
    EXPECT_TRUE(s.push(e.data()));
    EXPECT_TRUE(s.overflow);
    EXPECT_TRUE(s.resetStack());
    EXPECT_FALSE(s.overflow);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.dataTop, s.dataAry.ptr);
    // A reset stack has nothing to pop, even though its memory is still there.
    EXPECT_FALSE(s.pop(out.data()));
}

TEST(CDynStack, UnshiftTakesTheOldest) {
    CDynStack s(sizeof(Elem), 5);
    for (uint32_t v : {10u, 20u, 30u}) ASSERT_TRUE(s.push(elem(v).data()));
    Elem out{};
    // Taking 10 leaves 20 and 30 in their order, so the following pops still give the newest
    // first.
    ASSERT_TRUE(s.unshift(out.data()));
    EXPECT_EQ(out, elem(10));
    EXPECT_EQ(s.count, 2);
    ASSERT_TRUE(s.pop(out.data()));
    EXPECT_EQ(out, elem(30));
    ASSERT_TRUE(s.pop(out.data()));
    EXPECT_EQ(out, elem(20));
    EXPECT_FALSE(s.unshift(out.data()));
}

TEST(CDynStack, WithoutMemoryEverythingIsRefused) {
    // A negative capacity can't be allocated, and the object has to stay usable in that state.
    CDynStack s(8, -1);
    EXPECT_FALSE(s.isOk());
    EXPECT_FALSE(s.resetStack());
    Elem e = elem(1);
    EXPECT_FALSE(s.push(e.data()));
    // A push without memory counts as an overflow too, so checking the flag once after many pushes
    // also reveals this case.
    EXPECT_TRUE(s.overflow);
    EXPECT_FALSE(s.pop(e.data()));
    EXPECT_FALSE(s.unshift(e.data()));
}

TEST(CDynStack, MatchesADequeUnderRandomOperations) {
    constexpr int32_t kCap = 7;
    CDynStack s(sizeof(Elem), kCap);
    std::deque<Elem> model;
    bool overflow = false;
    // The fixed seed repeats the same sequence on each run, so the step number in the trace is
    // enough to find a failure again.
    std::mt19937 rng(12345);
    for (uint32_t step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        Elem out{};
        // Out of eight draws three push and four remove, which with a capacity of 7 visits both
        // limits often; a reset comes about once in 64 steps.
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
            Elem e = elem(step);
            bool fits = model.size() < size_t(kCap);
            ASSERT_EQ(s.push(e.data()), fits);
            if (fits)
                model.push_back(e);
            else
                overflow = true;
            break;
        }
        case 3:
        case 4:
            ASSERT_EQ(s.pop(out.data()), !model.empty());
            if (!model.empty()) {
                ASSERT_EQ(out, model.back());
                model.pop_back();
            }
            break;
        case 5:
        case 6:
            ASSERT_EQ(s.unshift(out.data()), !model.empty());
            if (!model.empty()) {
                ASSERT_EQ(out, model.front());
                model.pop_front();
            }
            break;
        default:
            if (rng() % 8 == 0) {
                ASSERT_TRUE(s.resetStack());
                model.clear();
                overflow = false;
            }
        }
        ASSERT_EQ(s.count, int32_t(model.size()));
        ASSERT_EQ(s.overflow, overflow);
        ASSERT_EQ(s.isEmpty(), model.empty());
        ASSERT_EQ(s.isFull(), model.size() == size_t(kCap));
        // The top pointer is the next free place, counted from the start of the memory. After an
        // unshift the remaining elements must therefore have moved down by one.
        ASSERT_EQ(s.dataTop, static_cast<uint8_t*>(s.dataAry.ptr) + model.size() * sizeof(Elem));
    }
}
