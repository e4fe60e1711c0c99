// A reserve of units made ahead by a thread of its own: what a taker gets,
// when the thread makes the reserve up again, and what happens when the
// system has no more to give.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/MadeAhead.h"

namespace {

constexpr size_t kUnit = 4096;

std::atomic<int> gMade{0};
std::atomic<bool> gRefuse{false};

uint8_t* makePage() {
    if (gRefuse.load()) return nullptr;
    void* m = mmap(nullptr, kUnit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    ++gMade;
    return static_cast<uint8_t*>(m);
}

// Reserves live as long as the process, as the stores that use them do:
// each run of the test makes its own (a repeated run finds the last one's
// thread asleep with its units), and counts what is made from its start.
CMadeAhead* freshReserve() {
    static std::vector<CMadeAhead*> all;
    all.push_back(new CMadeAhead(makePage, kUnit, 4, 2));
    return all.back();
}

TEST(MadeAhead, AThreadMakesTheReserveUpOnceItRunsLow) {
    gRefuse = false;
    CMadeAhead* const r = freshReserve();
    auto reserve = [r]() -> CMadeAhead& { return *r; };
    const int made0 = gMade.load();
    auto made = [made0] { return gMade.load() - made0; };
    // Nothing is made before the first unit is asked for.
    EXPECT_EQ(made(), 0);
    EXPECT_EQ(reserve().take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    EXPECT_EQ(made(), 4);

    // Units taken are distinct pages the taker may write.
    std::vector<uint8_t*> taken;
    for (int i = 0; i < 2; ++i) {
        uint8_t* p = reserve().take();
        ASSERT_NE(p, nullptr);
        std::memset(p, i + 1, kUnit);
        taken.push_back(p);
    }
    // Two left, not fewer than the low mark: the thread is not woken.
    EXPECT_EQ(reserve().readyWhenFilled(), 2u);
    EXPECT_EQ(made(), 4);
    // One more leaves fewer: the reserve is made up to four again.
    taken.push_back(reserve().take());
    ASSERT_NE(taken.back(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    EXPECT_EQ(made(), 7);
    EXPECT_EQ(std::set<uint8_t*>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(taken[0][kUnit - 1], 1);
    EXPECT_EQ(taken[1][0], 2);

    // A unit made elsewhere and kept goes to the next taker.
    uint8_t* own = makePage();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(reserve().keep(own));
    EXPECT_EQ(reserve().take(), own);

    // When the system gives no more, the thread stops short and takers get
    // what is left, then nothing; none of them waits.
    gRefuse = true;
    for (int i = 0; i < 4; ++i) taken.push_back(reserve().take());
    EXPECT_EQ(reserve().readyWhenFilled(), 0u);
    EXPECT_EQ(reserve().take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 0u);
    // The next taker, finding none, has the reserve made up again.
    gRefuse = false;
    EXPECT_EQ(reserve().take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    for (uint8_t* p : taken)
        if (p) munmap(p, kUnit);
}

} // namespace
