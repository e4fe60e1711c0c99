/*
 * Checks an undo and redo history kept in a ring of fixed-size values. The top is the present
 * value; last steps back and leaves that value ahead as redo, next steps forward again, and adding
 * or deleting throws the redo values away. RingModel states the same rules with two deques, and
 * expectSameHistory compares the two by peeking around the top without moving it. Fixed sequences
 * cover the limits, the changes of size and the memoryless state, and a random run then applies
 * the same operations to ring and model and compares them after each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>

#include "image/ringBuf.h"

namespace {

// A plain history: back holds the values at and behind the top, oldest first
// (back.back() is the top); fore holds the undone values, nearest first.
struct RingModel {
    int32_t backMax = 0, foreMax = 0;
    std::deque<uint32_t> back, fore;

    // Back and fore values share one set of places, so it is this sum, not foreMax, that limits
    // how many redo values can stay when a value is set.
    int32_t slots() const { return backMax + foreMax; }
    void add(uint32_t v) {
        back.push_back(v);
        // Just the oldest value gives way; with backMax 3, adding 4 to 1, 2, 3 leaves 2, 3, 4.
        if (int32_t(back.size()) > backMax) back.pop_front();
        fore.clear();
    }
    void set(uint32_t v) {
        // With a present value it is simply replaced, and neither the count nor the redo values
        // change.
        if (!back.empty()) {
            back.back() = v;
            return;
        }
        // With everything undone the value starts a new history in front of the redo values. It
        // needs a place of its own, so redo may fill at most slots() - 1, and the farthest values
        // go first.
        back.push_back(v);
        while (int32_t(fore.size()) > slots() - 1) fore.pop_back();
    }
    bool del() {
        if (back.empty()) return false;
        back.pop_back();
        // The redo values followed the deleted one, so they go with it.
        fore.clear();
        return true;
    }
    bool last() {
        if (back.empty()) return false;
        // The value left behind becomes the nearest redo value, which is why it goes to the front
        // and next takes it from there.
        fore.push_front(back.back());
        back.pop_back();
        return true;
    }
    bool next() {
        if (fore.empty()) return false;
        back.push_back(fore.front());
        fore.pop_front();
        return true;
    }
    bool realloc(int32_t nb, int32_t nf) {
        // This comes before the range checks: unchanged sizes succeed whatever the history looks
        // like, even with redo values and no present one.
        if (nb == backMax && nf == foreMax) return true;
        if (nb < 1 || nf < 0) return false;
        // What is kept is limited by the new sizes: the newest back values and the nearest redo
        // values.
        int32_t kb = std::min(int32_t(back.size()), nb), kf = std::min(int32_t(fore.size()), nf);
        // As nb is at least 1 here, this is true when everything has been undone and some redo
        // would be kept. It is refused before anything changes.
        if (kf >= 1 && kb < 1) return false;
        while (int32_t(back.size()) > kb) back.pop_front();
        while (int32_t(fore.size()) > kf) fore.pop_back();
        backMax = nb;
        foreMax = nf;
        return true;
    }
};

// Every value the ring can reach without moving must be the model's.
void expectSameHistory(const CRingBufDWORD& r, const RingModel& m) {
    ASSERT_EQ(r.backCnt, int32_t(m.back.size()));
    ASSERT_EQ(r.foreCnt, int32_t(m.fore.size()));
    ASSERT_EQ(r.backMax, m.backMax);
    ASSERT_EQ(r.foreMax, m.foreMax);
    uint32_t v = 0;
    if (!m.back.empty()) {
        ASSERT_EQ(r.getTopValue(), m.back.back());
    }
    // Offset -k is k values older than the top. The top is at index size() - 1 of the model, so -1
    // is at size() - 2, and the oldest is reached at k = size() - 1.
    for (int32_t k = 1; k < int32_t(m.back.size()); ++k) {
        ASSERT_TRUE(r.getValue(-k, v)) << -k;
        ASSERT_EQ(v, m.back[m.back.size() - 1 - k]) << -k;
    }
    for (int32_t k = 1; k <= int32_t(m.fore.size()); ++k) {
        ASSERT_TRUE(r.getValue(k, v)) << k;
        ASSERT_EQ(v, m.fore[k - 1]) << k;
    }
    // One step past either end must be refused. With two back values that is -2; with none the
    // maximum makes it -1, as offset 0 would ask for the top.
    ASSERT_FALSE(r.getValue(int32_t(m.fore.size()) + 1, v));
    ASSERT_FALSE(r.getValue(-std::max<int32_t>(int32_t(m.back.size()), 1), v));
}

} // namespace

TEST(CRingBuf, FiveAddsIntoThreeBackPlacesKeepTheNewestThree) {
    CRingBufDWORD r(3, 2);
    ASSERT_TRUE(r.isValid());
    // Five places of four bytes, 3 back and 2 fore.
    EXPECT_EQ(r.bufLen, 20u);
    for (uint32_t v = 1; v <= 5; ++v) ASSERT_TRUE(r.addValue(v));
    EXPECT_EQ(r.backCnt, 3);
    EXPECT_EQ(r.foreCnt, 0);
    EXPECT_EQ(r.getTopValue(), 5u);

    uint32_t v = 0;
    for (uint32_t want : {4u, 3u}) {
        ASSERT_TRUE(r.last());
        EXPECT_EQ(r.getTopValue(), want);
    }
    // The third step undoes the only value left, so there is no present value, and the history
    // can't go back further.
    ASSERT_TRUE(r.last());
    EXPECT_EQ(r.backCnt, 0);
    // All three values now lie ahead although foreMax is 2: undoing doesn't discard values to meet
    // that limit.
    EXPECT_EQ(r.foreCnt, 3);
    EXPECT_FALSE(r.last());
    EXPECT_FALSE(r.getTopValue(v));
    for (uint32_t want : {3u, 4u, 5u}) {
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.getTopValue(), want);
    }
    EXPECT_FALSE(r.next());

    ASSERT_TRUE(r.last());
    EXPECT_EQ(r.foreCnt, 1);
    // With 5 undone, the new value takes its place in the history: the ring holds 3, 4, 6, and 5
    // can't be redone.
    ASSERT_TRUE(r.addValue(6));
    EXPECT_EQ(r.foreCnt, 0);
    EXPECT_EQ(r.backCnt, 3);
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.getTopValue(), 6u);
}

TEST(CRingBuf, GetValueReachesOnlyHeldValues) {
    CRingBufDWORD r(4, 2);
    ASSERT_TRUE(r.addValue(10));
    ASSERT_TRUE(r.addValue(20));
    uint32_t v = 0;
    EXPECT_FALSE(r.getValue(-2, v)); // behind the top only backCnt - 1 values
    ASSERT_TRUE(r.getValue(-1, v));
    EXPECT_EQ(v, 10u);
    ASSERT_TRUE(r.getValue(0, v));
    EXPECT_EQ(v, 20u);
    EXPECT_FALSE(r.getValue(1, v));
    ASSERT_TRUE(r.last());
    ASSERT_TRUE(r.getValue(1, v));
    EXPECT_EQ(v, 20u);
    // After the step back 10 is the top and also the oldest value, so there is nothing behind it,
    // while 20 is now one ahead.
    EXPECT_FALSE(r.getValue(-1, v));
    EXPECT_EQ(r.getTopValue(), 10u); // the top did not move
}

TEST(CRingBuf, SetValueStartsTheHistoryAndOverwritesTheTop) {
    CRingBufDWORD r(3, 1);
    // Setting a value in an empty ring counts as adding the first one.
    ASSERT_TRUE(r.setValue(7));
    EXPECT_EQ(r.backCnt, 1);
    EXPECT_EQ(r.getTopValue(), 7u);
    ASSERT_TRUE(r.addValue(8));
    // This replaces 8, so the count stays at 2 and the 7 behind it is untouched.
    ASSERT_TRUE(r.setValue(9));
    EXPECT_EQ(r.backCnt, 2);
    EXPECT_EQ(r.getTopValue(), 9u);
    uint32_t v = 0;
    ASSERT_TRUE(r.getValue(-1, v));
    EXPECT_EQ(v, 7u);
}

TEST(CRingBuf, SetValueAfterUndoingAFullRingKeepsTheRedoValuesIntact) {
    // Without places ahead, undoing everything leaves the top on the place of
    // the farthest redo value; writing there may only cost that one value.
    CRingBufDWORD r(3, 0);
    for (uint32_t v : {1u, 2u, 3u}) r.addValue(v);
    // The condition does the work: each call undoes one value until none is left.
    while (r.last()) {
    }
    ASSERT_TRUE(r.setValue(9));
    EXPECT_EQ(r.backCnt, 1);
    // The ring has three places and the new value needs one, so 3 is lost while 1 and 2 can still
    // be redone.
    EXPECT_EQ(r.foreCnt, 2);
    for (uint32_t want : {1u, 2u}) {
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.getTopValue(), want);
    }
    EXPECT_FALSE(r.next());
}

TEST(CRingBuf, DelValueDropsTopAndRedo) {
    CRingBufDWORD r(3, 2);
    for (uint32_t v : {1u, 2u, 3u}) r.addValue(v);
    ASSERT_TRUE(r.last());
    // Before this the top is 2 with 3 ahead of it; both go, and 1 becomes the top.
    ASSERT_TRUE(r.delValue());
    EXPECT_EQ(r.backCnt, 1);
    EXPECT_EQ(r.foreCnt, 0);
    EXPECT_EQ(r.getTopValue(), 1u);
    ASSERT_TRUE(r.delValue());
    EXPECT_FALSE(r.delValue());
    // With no redo values the call has nothing to clear and returns 0.
    EXPECT_EQ(r.clearForeCnt(), 0);
}

TEST(CRingBuf, ClearForeCntReturnsTheOldCount) {
    CRingBufDWORD r(4, 4);
    for (uint32_t v : {1u, 2u, 3u}) r.addValue(v);
    r.last();
    r.last();
    // The return value is the number of values dropped, here 2 and 3, and the present value 1
    // stays.
    EXPECT_EQ(r.clearForeCnt(), 2);
    EXPECT_EQ(r.foreCnt, 0);
    EXPECT_FALSE(r.next());
}

TEST(CRingBuf, AllocRefusesBadSizesWithoutChange) {
    CRingBufDWORD r(2, 2);
    r.addValue(5);
    struct Case {
        int32_t elm, back, fore;
    };
    // In the fourth case the sum of the places exceeds INT32_MAX. In the last, 65536 places of
    // 65536 bytes make 2^32, which would wrap to 0 in 32 bits.
    for (Case c :
         {Case{0, 2, 2}, Case{4, 0, 2}, Case{4, 2, -1}, Case{4, INT32_MAX, 1}, Case{65536, 65536, 0}}) {
        SCOPED_TRACE(testing::Message() << c.elm << " " << c.back << " " << c.fore);
        // The cast picks the alloc that takes the value size as well, so a bad size can be passed;
        // the call on r further down gives just the places.
        EXPECT_FALSE(static_cast<CRingBuf&>(r).alloc(c.elm, c.back, c.fore));
        EXPECT_TRUE(r.isValid());
        EXPECT_EQ(r.backCnt, 1);
        EXPECT_EQ(r.getTopValue(), 5u);
    }
    // A successful alloc drops the history, unlike realloc. The length is (3 + 1) * 4 = 16 bytes.
    ASSERT_TRUE(r.alloc(3, 1));
    EXPECT_EQ(r.backCnt, 0);
    EXPECT_EQ(r.bufLen, 16u);
}

TEST(CRingBuf, WithoutMemoryNothingIsStoredOrRead) {
    CRingBufDWORD r;
    EXPECT_FALSE(r.isValid());
    EXPECT_FALSE(r.addValue(1));
    EXPECT_FALSE(r.setValue(1));
    EXPECT_FALSE(r.restart());
    EXPECT_FALSE(r.last());
    EXPECT_FALSE(r.next());
    // This form has no way to report failure and returns 0, which looks like a stored 0; the form
    // with an output argument tells the two apart.
    EXPECT_EQ(r.getTopValue(), 0u);
    uint32_t v = 0;
    EXPECT_FALSE(r.getValue(0, v));
    // A ring that knows its value size can be sized by realloc.
    ASSERT_TRUE(r.realloc(2, 1));
    ASSERT_TRUE(r.addValue(4));
    EXPECT_EQ(r.getTopValue(), 4u);
    r.freeBuf();
    // Freeing also forgets the value size, so the later realloc can't work out how much memory it
    // needs.
    EXPECT_EQ(r.elmLen, 0u);
    EXPECT_FALSE(r.realloc(3, 3));
}

TEST(CRingBuf, RestartEmptiesButKeepsTheMemory) {
    CRingBufDWORD r(3, 3);
    for (uint32_t v : {1u, 2u, 3u, 4u}) r.addValue(v);
    r.last();
    uint8_t* mem = r.bufPtr;
    ASSERT_TRUE(r.restart());
    EXPECT_EQ(r.bufPtr, mem);
    // The top goes back to the first place, so it doesn't depend on where the old history had
    // wrapped to.
    EXPECT_EQ(r.topPtr, mem);
    EXPECT_EQ(r.backCnt, 0);
    EXPECT_EQ(r.foreCnt, 0);
}

TEST(CRingBuf, ReallocKeepsNewestBackAndNearestForeInOrder) {
    CRingBufDWORD r(5, 3);
    RingModel m{5, 3, {}, {}};
    for (uint32_t v = 1; v <= 12; ++v) {
        r.addValue(v);
        m.add(v);
    }
    for (int i = 0; i < 3; ++i) {
        r.last();
        m.last();
    }
    // back 8, 9 (top); fore 10, 11, 12
    ASSERT_TRUE(r.realloc(1, 2));
    ASSERT_TRUE(m.realloc(1, 2));
    expectSameHistory(r, m);
    EXPECT_EQ(r.getTopValue(), 9u);
    // Twelve adds had wrapped around the old ring; the values are laid out anew from the first
    // place, and with one back value that place is the top.
    EXPECT_EQ(r.topPtr, r.bufPtr);
    EXPECT_EQ(r.bufLen, 12u);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.getTopValue(), 10u);
}

TEST(CRingBuf, ReallocRefusesRedoWithoutAPresentValue) {
    CRingBufDWORD r(2, 2);
    r.addValue(1);
    r.last();
    // The one redo value would have no present value in front of it, so the call fails and leaves
    // sizes and history alone.
    EXPECT_FALSE(r.realloc(3, 3));
    EXPECT_EQ(r.foreCnt, 1);
    EXPECT_EQ(r.backMax, 2);
    EXPECT_FALSE(r.realloc(0, 3));
    EXPECT_FALSE(r.realloc(3, -1));
    EXPECT_TRUE(r.realloc(2, 2)); // unchanged sizes are accepted at once
}

TEST(CRingBuf, ReallocOfAnEmptyHistoryPutsTheNextValueFirst) {
    CRingBufDWORD r(2, 2);
    ASSERT_TRUE(r.realloc(3, 1));
    ASSERT_TRUE(r.setValue(5)); // must land inside the new ring
    EXPECT_EQ(r.getTopValue(), 5u);
    r.restart();
    // The restart left the ring empty, so there is nothing to carry over, and the next add must
    // use the first place.
    ASSERT_TRUE(r.realloc(4, 1));
    ASSERT_TRUE(r.addValue(6));
    EXPECT_EQ(r.topPtr, r.bufPtr);
}

TEST(CRingBuf, WideValuesKeepEveryByte) {
    using V = std::array<uint8_t, 7>;
    CRingBuf r(7, 2, 1);
    const V a{1, 2, 3, 4, 5, 6, 7}, b{8, 9, 10, 11, 12, 13, 14}, c{15, 16, 17, 18, 19, 20, 21};
    r.addValue(a.data());
    r.addValue(b.data());
    r.addValue(c.data());
    V out{};
    ASSERT_TRUE(r.getTopValue(out.data()));
    EXPECT_EQ(out, c);
    ASSERT_TRUE(r.getValue(-1, out.data()));
    EXPECT_EQ(out, b);
    ASSERT_TRUE(r.last());
    // The resize has to move b as the present value and c as redo, with all seven bytes of each.
    ASSERT_TRUE(r.realloc(3, 2));
    ASSERT_TRUE(r.getValue(1, out.data()));
    EXPECT_EQ(out, c);
    ASSERT_TRUE(r.getTopValue(out.data()));
    EXPECT_EQ(out, b);
}

TEST(CRingBuf, MatchesAPlainHistoryUnderRandomOperations) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // From 1 to 5 back places and 0 to 3 fore places: small rings wrap and overflow often, and
        // rings with no places ahead are included.
        int32_t b = 1 + int32_t(rng() % 5), f = int32_t(rng() % 4);
        CRingBufDWORD r(b, f);
        RingModel m{b, f, {}, {}};
        // A counter gives each stored value a number of its own, so a stale or misplaced value
        // can't pass for the right one.
        uint32_t next = 1;
        for (int step = 0; step < 2000; ++step) {
            SCOPED_TRACE(step);
            uint32_t v = 0;
            switch (rng() % 12) {
            case 0:
            case 1:
            case 2:
                ASSERT_TRUE(r.addValue(next));
                // The counter advances here, after the ring has received the same number.
                m.add(next++);
                break;
            case 3:
                ASSERT_TRUE(r.setValue(next));
                m.set(next++);
                break;
            case 4:
                ASSERT_EQ(r.delValue(), m.del());
                break;
            case 5:
            case 6:
                ASSERT_EQ(r.last(), m.last());
                break;
            case 7:
            case 8:
                ASSERT_EQ(r.next(), m.next());
                break;
            case 9:
                ASSERT_EQ(r.getTopValue(v), !m.back.empty());
                break;
            case 10: {
                // The ranges are 0 to 6 and -1 to 4, so sizes that must be refused are drawn as
                // well, and both sides have to agree on the refusal.
                int32_t nb = int32_t(rng() % 7), nf = int32_t(rng() % 6) - 1;
                ASSERT_EQ(r.realloc(nb, nf), m.realloc(nb, nf)) << nb << " " << nf;
                break;
            }
            default:
                // Clearing comes up about once in 48 steps, which leaves redo values alive long
                // enough for the other operations to meet them.
                if (rng() % 4 == 0) {
                    ASSERT_EQ(r.clearForeCnt(), int32_t(m.fore.size()));
                    m.fore.clear();
                }
            }
            // Without this wrapper a fatal failure in the helper would end just the helper, and
            // the loop would run on with ring and model out of step.
            ASSERT_NO_FATAL_FAILURE(expectSameHistory(r, m));
            // The top must lie inside the buffer even when the history is empty, because the next
            // value is placed relative to it.
            ASSERT_GE(r.topPtr, r.bufPtr);
            ASSERT_LT(r.topPtr, r.bufPtr + r.bufLen);
        }
    }
}
