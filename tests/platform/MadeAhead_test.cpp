// A reserve of units made ahead by a thread of its own: what a taker gets,
// when the thread makes the reserve up again, what happens when the system
// has no more to give, and how a reserve stops with a unit being made.
//
// Every test runs under ThreadSanitizer as well (their names say Thread):
// the units pass from the reserve's thread to the takers.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/MadeAhead.h"

namespace {

constexpr size_t kUnit = 4096;

// The maker and giver count what they do; the maker can be told to fail,
// or to hold the unit it makes until the test lets it go.
struct SMaker {
    std::atomic<int> made{0}, given{0};
    std::atomic<bool> refuse{false};
    std::mutex lock;
    std::condition_variable changed;
    bool hold = false, holding = false;
};
SMaker* gMaker = nullptr;

uint8_t* makePage() {
    SMaker& m = *gMaker;
    {
        std::unique_lock<std::mutex> lock(m.lock);
        if (m.hold) {
            m.holding = true;
            m.changed.notify_all();
            m.changed.wait(lock, [&] { return !m.hold; });
            m.holding = false;
        }
    }
    if (m.refuse.load()) return nullptr;
    void* p = mmap(nullptr, kUnit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    ++m.made;
    return static_cast<uint8_t*>(p);
}

void givePage(uint8_t* p) {
    ++gMaker->given;
    munmap(p, kUnit);
}

class MadeAhead : public ::testing::Test {
protected:
    MadeAhead() { gMaker = &m_maker; }
    ~MadeAhead() override {
        // The reserve goes first: its thread may still be making a unit.
        m_reserve.reset();
        for (uint8_t* p : m_taken)
            if (p) munmap(p, kUnit);
        gMaker = nullptr;
    }
    CMadeAhead& reserve(size_t ready = 4, size_t low = 2) {
        if (!m_reserve) m_reserve = std::make_unique<CMadeAhead>(makePage, givePage, ready, low);
        return *m_reserve;
    }
    uint8_t* take() {
        uint8_t* p = reserve().take();
        m_taken.push_back(p);
        return p;
    }
    void hold(bool on) {
        {
            const std::lock_guard<std::mutex> lock(m_maker.lock);
            m_maker.hold = on;
        }
        m_maker.changed.notify_all();
    }
    void waitUntilHolding() {
        std::unique_lock<std::mutex> lock(m_maker.lock);
        m_maker.changed.wait(lock, [&] { return m_maker.holding; });
    }

    SMaker m_maker;
    std::unique_ptr<CMadeAhead> m_reserve;
    std::vector<uint8_t*> m_taken;
};

TEST_F(MadeAhead, AThreadMakesTheReserveUpOnceItRunsLow) {
    reserve();
    // Nothing is made before the first unit is asked for.
    EXPECT_EQ(m_maker.made, 0);
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    EXPECT_EQ(m_maker.made, 4);

    // Units taken are distinct pages the taker may write.
    for (int i = 0; i < 2; ++i) {
        uint8_t* p = take();
        ASSERT_NE(p, nullptr);
        std::memset(p, i + 1, kUnit);
    }
    // Two left, not fewer than the low mark: the thread is not woken.
    EXPECT_EQ(reserve().readyWhenFilled(), 2u);
    EXPECT_EQ(m_maker.made, 4);
    // One more leaves fewer: the reserve is made up to four again, and no
    // further.
    ASSERT_NE(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    EXPECT_EQ(m_maker.made, 7);
    EXPECT_EQ(std::set<uint8_t*>(m_taken.begin() + 1, m_taken.end()).size(), 3u);
    EXPECT_EQ(m_taken[1][kUnit - 1], 1);
    EXPECT_EQ(m_taken[2][0], 2);

    // A unit made elsewhere and kept goes to the next taker.
    uint8_t* own = makePage();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(reserve().keep(own));
    EXPECT_EQ(take(), own);
    EXPECT_EQ(m_maker.given, 0);
}

// A maker that fails leaves the reserve short and the takers with nothing,
// which they see as nothing (they make their own); none of them waits, and
// the thread is not left marked busy.
TEST_F(MadeAhead, ThreadWhoseMakerFailsLeavesTakersWithNothing) {
    m_maker.refuse = true;
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 0u);
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 0u);
    EXPECT_EQ(m_maker.made, 0);

    // Once the system gives again, the next taker has the reserve made up.
    m_maker.refuse = false;
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);

    // Failing when next woken, the thread leaves the reserve short; takers
    // get what is left and then nothing.
    for (int i = 0; i < 2; ++i) ASSERT_NE(take(), nullptr);
    m_maker.refuse = true;
    ASSERT_NE(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 1u);
    ASSERT_NE(take(), nullptr);
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 0u);
    EXPECT_EQ(m_maker.made, 4);
}

// Takers on several threads each get units of their own, and the thread
// never holds more made than the reserve's count: whatever was made was
// taken or still waits.
TEST_F(MadeAhead, ConcurrentTakersEachGetTheirOwnUnits) {
    constexpr int kThreads = 4, kEach = 50;
    reserve(3, 2);
    std::vector<std::vector<uint8_t*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kEach; ++k) {
                uint8_t* p = reserve().take();
                if (!p) continue;
                std::memset(p, t + 1, kUnit);
                got[size_t(t)].push_back(p);
            }
        });
    for (std::thread& t : threads) t.join();
    std::set<uint8_t*> all;
    for (int t = 0; t < kThreads; ++t)
        for (uint8_t* p : got[size_t(t)]) {
            EXPECT_EQ(p[0], t + 1);
            EXPECT_EQ(p[kUnit - 1], t + 1);
            all.insert(p);
            m_taken.push_back(p);
        }
    EXPECT_EQ(all.size(), m_taken.size());
    const size_t ready = reserve().readyWhenFilled();
    EXPECT_LE(ready, 3u);
    EXPECT_EQ(size_t(m_maker.made.load()), m_taken.size() + ready);
}

// A reserve destroyed while its thread sleeps gives back what it holds.
TEST_F(MadeAhead, ThreadAsleepStopsAndTheReserveIsGivenBack) {
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    ASSERT_NE(take(), nullptr);
    m_reserve.reset();
    EXPECT_EQ(m_maker.made, 4);
    EXPECT_EQ(m_maker.given, 3);
}

// Destroyed while its thread is making a unit, the reserve waits for that
// unit, makes no more, and gives back every unit it holds, that one too.
TEST_F(MadeAhead, ThreadMakingAUnitIsWaitedForWhenTheReserveGoes) {
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(reserve().readyWhenFilled(), 4u);
    hold(true);
    for (int i = 0; i < 3; ++i) ASSERT_NE(take(), nullptr);
    waitUntilHolding();
    // The destructor runs on a thread of its own while the unit is held;
    // it cannot finish before the unit is let go.
    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        m_reserve.reset();
        gone = true;
    });
    EXPECT_FALSE(gone.load());
    hold(false);
    destroyer.join();
    EXPECT_TRUE(gone.load());
    // Four at first, then the held one, and at most the rest of a fill if
    // the stop came after the hold was let go.
    EXPECT_GE(m_maker.made, 5);
    EXPECT_LE(m_maker.made, 7);
    EXPECT_EQ(m_maker.given, m_maker.made - 3);
}

} // namespace
