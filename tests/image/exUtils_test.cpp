/*
 * Checks rectangle, vector, fixed-point, bit, random, sort, input and SIMD helpers against
 * hand-worked values or slower reference code. Each test builds its own inputs, so they can run in
 * any order. Where many inputs matter, fixed seeds feed the helper and a plain model alike, which
 * makes a failure repeatable. The sort checks go furthest: besides sortedness they pin comparison
 * counts and the final place of equal keys, against a step-by-step model kept here.
 */
#include "image/exUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/RecordingUiServices.h"

namespace {

// Rectangles are half-open, so an overlap needs x0 < x1 and y0 < y1. The output is written even
// when the result is false, and may then be inverted.
bool naiveIntersect(sRect a, const sRect& b, sRect& out) {
    out = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return out.x0 < out.x1 && out.y0 < out.y1;
}

} // namespace

TEST(exUtilsRect, IntersectTouchingAndSelf) {
    sRect r{0, 0, 10, 10};
    // The shared edge gives x from 10 to 10, which holds no pixel and so counts as no overlap.
    EXPECT_FALSE(intersectRect(r, {10, 0, 20, 10}));
    r = {3, 4, 9, 12};
    // The same object is both the target and the other operand.
    EXPECT_TRUE(intersectRect(r, r));
    EXPECT_EQ(r, (sRect{3, 4, 9, 12}));
}

TEST(exUtilsRect, IntersectMatchesNaiveWhenNonEmpty) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-20, 20);
    for (int i = 0; i < 20000; ++i) {
        sRect a{d(rng), d(rng), 0, 0}, b{d(rng), d(rng), 0, 0};
        // The side may come out as 0, so empty rectangles are drawn too.
        a.x1 = a.x0 + std::abs(d(rng));
        a.y1 = a.y0 + std::abs(d(rng));
        b.x1 = b.x0 + std::abs(d(rng));
        b.y1 = b.y0 + std::abs(d(rng));
        sRect expect;
        bool want = naiveIntersect(a, b, expect);
        sRect got = a;
        ASSERT_EQ(intersectRect(got, b), want);
        // Coordinates are compared for real overlaps only; what the target holds after a false
        // result is left open.
        if (want) {
            ASSERT_EQ(got, expect);
        }
    }
}

TEST(exUtilsRect, RectDifferenceBands) {
    sRect out[4];
    EXPECT_EQ(rectDifference({0, 0, 10, 10}, {0, 0, 10, 10}, out), 0);
    // The order is top, left, right, bottom. Top and bottom take the full width, while the side
    // bands span only the inner rows 3 to 8: 30 + 10 + 15 + 20 = 75 pixels, which is 100 - 25.
    ASSERT_EQ(rectDifference({2, 3, 7, 8}, {0, 0, 10, 10}, out), 4);
    EXPECT_EQ(out[0], (sRect{0, 0, 10, 3}));
    EXPECT_EQ(out[1], (sRect{0, 3, 2, 8}));
    EXPECT_EQ(out[2], (sRect{7, 3, 10, 8}));
    EXPECT_EQ(out[3], (sRect{0, 8, 10, 10}));
    // The bands cover outer minus inner exactly once.
    int cover[10][10] = {};
    for (auto& r : out)
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) ++cover[y][x];
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(cover[y][x], (x >= 2 && x < 7 && y >= 3 && y < 8) ? 0 : 1);
}

TEST(exUtilsRect, ConversionsAndExtension) {
    // The corners may come in any order and the far one is exclusive: width 5 - 2 = 3, height 9 -
    // 5 = 4.
    EXPECT_EQ(boxFromPoints({5, 5}, {2, 9}), (sBox{2, 5, 3, 4}));
    EXPECT_EQ(rectToBox(boxToRect({1, 2, 3, 4})), (sBox{1, 2, 3, 4}));
    // Left and top round down and right and bottom round up, so the integer rectangle covers the
    // whole float one.
    EXPECT_EQ(fRectToRect({0.5f, -0.5f, 2.1f, 3.0f}), (sRect{0, -1, 3, 3}));
    // Unlike the box above, this one includes the far point: 3 + 1 = 4 and 2 + 1 = 3.
    EXPECT_EQ(fRectFromPoints({3, 1}, {1, 2}), (sFRect{1, 1, 4, 3}));
    sRect r{5, 5, 6, 6};
    // The point counts as a pixel, so y1 becomes 9 + 1 = 10 while x1 stays 6.
    extendRectByPoint(r, {2, 9});
    EXPECT_EQ(r, (sRect{2, 5, 6, 10}));
    sBox b{0, 0, 2, 2};
    unionBox(b, {5, 5, 1, 1});
    EXPECT_EQ(b, (sBox{0, 0, 6, 6}));
}

TEST(exUtilsRect, BoxClippingNearTheIntegerLimits) {
    // Here x + w is INT32_MAX + 90, which does not fit in 32 bits.
    sBox b{INT32_MAX - 10, 5, 100, 10};
    EXPECT_FALSE(intersectBoxRect(b, {0, 0, 100, 100}));
    // The height runs from -50 to 10, so 10 rows remain; the width reaches far past 100 and is cut
    // there.
    b = {-50, -50, INT32_MAX, 60};
    EXPECT_TRUE(clipBoxToSize(b, {100, 100}));
    EXPECT_EQ(b, (sBox{0, 0, 100, 10}));
    b = {10, 10, 5, 5};
    EXPECT_TRUE(intersectBox(b, {0, 0, 12, 100}));
    EXPECT_EQ(b, (sBox{10, 10, 2, 5}));
}

TEST(exUtilsRect, ClampsAndFits) {
    // With the lower bound 10 above the upper bound 0, the upper one wins.
    EXPECT_EQ(clampInt(5, 10, 0), 0);
    EXPECT_EQ(clampInt(-5, 0, 10), 0);
    sPos p{-3, 50};
    clampPosToSize(p, {10, 10});
    EXPECT_EQ(p, (sPos{0, 9}));
    p = {4, 4};
    // A zero size has no valid position; its last index, 0 - 1 = -1, is the result.
    clampPosToSize(p, {0, 0});
    EXPECT_EQ(p, (sPos{-1, -1}));

    EXPECT_FALSE(isInsideSize(-1, 0, 10, 10));
    EXPECT_TRUE(isInsideSizeInclusive(10, 10, 10, 10));

    sBox fit;
    fitRectCentered(fit, {100, 100}, {100, 50});
    EXPECT_EQ(fit, (sBox{0, 25, 100, 50}));
    // Scaling 1000 down to 10 would make the width 0.01; it is held at 1 so the box does not
    // vanish.
    fitRectCentered(fit, {10, 10}, {1, 1000});
    EXPECT_EQ(fit.w, 1);
    EXPECT_EQ(fit.h, 10);
    // Products of large sides do not wrap.
    fitRectCentered(fit, {60000, 60000}, {50000, 40000});
    // 60000 * 40000 is 2.4 billion, beyond int32_t. The height is that over 50000 = 48000, and the
    // offset (60000 - 48000) / 2 = 6000.
    EXPECT_EQ(fit, (sBox{0, 6000, 60000, 48000}));
    fitBoxNoEnlarge(fit, {100, 100}, {20, 10});
    EXPECT_EQ(fit, (sBox{40, 45, 20, 10}));
}

// A box that fits is shifted without resizing. One wider than the bound is refused and must stay
// unchanged, as the last case shows.
TEST(exUtilsRect, MoveBoxInsideReachesEveryEdge) {
    struct Case {
        sBox box;
        bool ok;
        sBox want;
    } cases[] = {
        {{150, 5, 10, 10}, true, {90, 5, 10, 10}},  // flush with the right edge
        {{-7, 95, 10, 10}, true, {0, 90, 10, 10}},  // flush with left and bottom
        {{0, 0, 100, 100}, true, {0, 0, 100, 100}}, // exactly as large as the bound
        {{30, 30, 101, 10}, false, {30, 30, 101, 10}},
    };
    for (const auto& c : cases) {
        sBox b = c.box;
        EXPECT_EQ(moveBoxInside(b, {0, 0, 100, 100}), c.ok);
        EXPECT_EQ(b, c.want);
    }
}

TEST(exUtilsVector, AnglesAndPoints) {
    // Straight towards negative y reads 3π/2 and not -π/2, yet the nearly horizontal case below
    // stays near -π. Callers cannot assume one range for the results.
    EXPECT_FLOAT_EQ(vectorAngle({0, 0}, {0, -1}), 4.712389f);
    EXPECT_FLOAT_EQ(vectorAngle({0, 0}, {0, 1}), 1.5707964f);
    EXPECT_EQ(vectorAngle({0, 0}, {0, 0}), 0.0f);
    EXPECT_NEAR(vectorAngle({0, 0}, {-1, -0.0001f}), -3.14159f, 1e-3);
    // Neither truncation, which gives 2 for 2.995, nor rounding down, which gives -1 for -0.005,
    // would pass.
    EXPECT_EQ(fposToPos({2.995f, -0.005f}), (sPos{3, 0}));
    sFPos p{2, 1};
    rotatePoint(p, {1, 1}, 1.5707964f);
    EXPECT_NEAR(p.x, 1.0f, 1e-6);
    EXPECT_NEAR(p.y, 2.0f, 1e-6);
    // The middle argument is the vertex; the arm lengths 1 and 5 do not affect the angle.
    EXPECT_NEAR(vectorAngleBetween({1, 0}, {0, 0}, {0, 5}), 1.5707964f, 1e-6);

    sFPos hit;
    EXPECT_TRUE(linesIntersect(hit, {0, 0}, {2, 2}, {0, 2}, {2, 0}));
    EXPECT_FLOAT_EQ(hit.x, 1.0f);
    EXPECT_FLOAT_EQ(hit.y, 1.0f);
    EXPECT_FALSE(linesIntersect(hit, {0, 0}, {1, 0}, {0, 1}, {1, 1}));
    // A failed call overwrites the earlier hit (1, 1) with zeros.
    EXPECT_EQ(hit, (sFPos{0, 0}));
    // Nearly parallel lines meet far away; the limit keeps the point finite.
    EXPECT_TRUE(lineIntersection(hit, {0, 0}, {1000, 0}, {0, 1}, {1000, 1.0001f}, 5000.0f));
    // The second line falls by 1 only over about ten million units, so the true crossing lies near
    // x = -10000000 and is cut to the limit.
    EXPECT_EQ(hit.x, -5000.0f);
}

TEST(exUtilsVector, BicubicWeight) {
    EXPECT_EQ(bicubicWeight(0), 1.0f);
    EXPECT_EQ(bicubicWeight(1), 0.0f);
    EXPECT_EQ(bicubicWeight(-2), 0.0f);
    // Two cubics make up the kernel, chosen by |x|: below 1 it is |x|³ - 2x² + 1, here 0.625; from
    // 1 to 2 it is -|x|³ + 5x² - 8|x| + 4, which gives -0.125 at -1.5.
    EXPECT_FLOAT_EQ(bicubicWeight(0.5f), 0.125f - 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(bicubicWeight(-1.5f), -3.375f + 11.25f - 12.0f + 4.0f);
}

TEST(exUtilsFixed, Examples) {
    // Values are 16.16, so 1.0 is 65536. The quotient is 65536 / 3 = 21845.33, rounded to 21845.
    EXPECT_EQ(fixDiv(1, 3), 21845);
    EXPECT_EQ(fixCeilInt(65537), 2);
    EXPECT_EQ(fixCeilInt(-65535), 0);
    // The product is -1/65536 of a unit and goes down to -1; rounding to nearest would give 0.
    EXPECT_EQ(fixMul(-1, 1), -1);
    EXPECT_EQ(fixFloorInt(-1), -1);
    EXPECT_EQ(fixCeil(65536), 65536);
    // The fraction is measured up from the floor: -1 is -65536 + 65535.
    EXPECT_EQ(fixFrac(-1), 0xFFFF);
    EXPECT_EQ(fixSqrt(4 << 16), 2 << 16);
    EXPECT_EQ(fixHypot(3 << 16, 4 << 16), 5 << 16);
    EXPECT_EQ(floatToFix(1.5f), 98304);
}

TEST(exUtilsFixed, RoundingTiesGoToEven) {
    // x.5 cases: the nearest even integer wins.
    struct Case {
        double v;
        int64_t want;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {3.5, 4}, {2.4999, 2}};
    for (auto c : cases) EXPECT_EQ(Round(c.v), c.want) << c.v;
    EXPECT_EQ(roundToInt(2.5f), 2);
    EXPECT_EQ(roundToInt(3.5f), 4);
    // 0.5 / 65536 and 1.5 / 65536 land on ties in 16.16.
    EXPECT_EQ(floatToFix(0.5f / 65536.0f), 0);
    EXPECT_EQ(floatToFix(1.5f / 65536.0f), 2);
    EXPECT_EQ(fixDiv(1, 131072), 0); // 0.5 ties to 0
    EXPECT_EQ(Trunc(-2.7), -2);
}

TEST(exUtilsBits, BitsAndMemory) {
    EXPECT_EQ(popCount(0xF0F0u), 8);
    // Zero has no logarithm; it gives the same 0 as an input of 1.
    EXPECT_EQ(log2Floor(0), 0);
    EXPECT_EQ(log2Floor(1), 0);
    EXPECT_EQ(log2Floor(0x80000000u), 31);
    EXPECT_EQ(floatExponent(8.0f), 3);
    // The shift count wraps at 32, so 33 acts as 1 and -8 becomes -4.
    EXPECT_EQ(shiftRightArith(-8, 33), -4);
    // A zero denominator yields this finite value, not infinity.
    EXPECT_EQ(fractionToFloat({300, 0}), 32767.0f);
    EXPECT_EQ(fractionToFloat({1, 4}), 0.25f);

    uint8_t b[7];
    fillDWordPattern(b, 0x44332211u, 7);
    // One whole dword goes in low byte first. The three bytes left over repeat the low byte 0x11
    // and do not continue with 0x22 and 0x33.
    const uint8_t want[7] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x11, 0x11};
    EXPECT_EQ(std::memcmp(b, want, 7), 0);

    uint8_t r[5] = {1, 2, 3, 4, 5};
    reverseBytes(r, 5);
    EXPECT_EQ(r[0], 5);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r[4], 1);

    // An overlapping forward copy repeats the leading bytes.
    uint8_t o[6] = {7, 8, 0, 0, 0, 0};
    // Bytes 4 and 5 read what bytes 2 and 3 have just received. A memmove would leave 7 8 7 8 0 0.
    copyBytes(o + 2, o, 4);
    const uint8_t wantO[6] = {7, 8, 7, 8, 7, 8};
    EXPECT_EQ(std::memcmp(o, wantO, 6), 0);

    LDATA l;
    l.all = 0x12345678;
    EXPECT_EQ(l.w0, 0x5678);
    EXPECT_EQ(l.b3, 0x12);
}

TEST(exUtilsRand, SequenceAndEmptyRange) {
    SRand r;
    initRand(r, 1, 0, 256);
    uint32_t v = 1;
    for (int i = 0; i < 100; ++i) {
        // The state steps modulo 2^32, and the high half of range times state is the result, which
        // keeps it in 0..255. The first state, 134775814, gives 8.
        v = v * 134775813u + 1u;
        int32_t want = int32_t((uint64_t(256) * v) >> 32);
        ASSERT_EQ(nextRand(r), want);
    }
    EXPECT_EQ(r.cnt, 100u);
    // An empty range returns its lower bound on every draw.
    initRand(r, 99, 17, 17);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(nextRand(r), 17);
}

TEST(exUtilsRand, SkippingEqualsDrawingOneByOne) {
    // A skip stands for the draws of pixels a walk passes over: it must
    // leave the generator exactly where the draws would.
    for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 31ull, 32ull, 1000ull, 65537ull, 3000001ull}) {
        SRand drawn, skipped;
        initRand(drawn, 0x9E3779B9u, 0, 255);
        // One draw beforehand makes the count nonzero, so a skip has to add to it and not set it.
        nextRand(drawn);
        skipped = drawn;
        for (uint64_t i = 0; i < n; ++i) nextRand(drawn);
        skipRand(skipped, n);
        EXPECT_EQ(skipped.val, drawn.val) << n;
        EXPECT_EQ(skipped.cnt, drawn.cnt) << n;
        EXPECT_EQ(nextRand(skipped), nextRand(drawn)) << n;
    }
}

namespace {
// The counter travels through the context pointer, since a static function has no object of its
// own.
struct CountingCompare {
    int calls = 0;
    static int32_t cmp(const void* a, const void* b, void* ctx) {
        ++static_cast<CountingCompare*>(ctx)->calls;
        int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

} // namespace

TEST(exUtilsSort, AgreesWithStdSort) {
    std::mt19937 rng(11);
    // Sizes 7 to 10 lie around the switch from selection to partitioning at 8 elements. The range
    // of 3 allows just seven values, which forces many ties.
    for (int n : {0, 1, 2, 7, 8, 9, 10, 31, 100, 1000, 5000}) {
        for (int range : {3, 1000000}) {
            std::vector<int32_t> v(n);
            std::uniform_int_distribution<int32_t> d(-range, range);
            for (auto& x : v) x = d(rng);
            auto want = v;
            std::sort(want.begin(), want.end());
            CountingCompare c;
            quickSort(v.data(), n, 4, CountingCompare::cmp, &c);
            ASSERT_EQ(v, want) << n;
        }
    }
    // Already sorted and reversed inputs, the usual worst cases.
    std::vector<int32_t> s(4096);
    std::iota(s.begin(), s.end(), 0);
    auto rev = std::vector<int32_t>(s.rbegin(), s.rend());
    CountingCompare c;
    quickSort(rev.data(), int32_t(rev.size()), 4, CountingCompare::cmp, &c);
    EXPECT_EQ(rev, s);
}

TEST(exUtilsSort, WideElementsAndDegenerateCalls) {
    // The tag repeats the key as text, so a swap that moves only part of an element shows up as a
    // mismatch.
    struct Rec {
        int32_t key;
        char tag[9];
    };
    std::vector<Rec> v;
    // 37 and 50 share no factor, so each key from 0 to 49 occurs once.
    for (int i = 0; i < 50; ++i) v.push_back({(i * 37) % 50, {}});
    for (auto& r : v) std::snprintf(r.tag, sizeof r.tag, "%d", r.key);
    quickSort(
        v.data(), 50, sizeof(Rec),
        [](const void* a, const void* b, void*) -> int32_t {
            return static_cast<const Rec*>(a)->key - static_cast<const Rec*>(b)->key;
        },
        nullptr);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(v[i].key, i);
        EXPECT_EQ(std::atoi(v[i].tag), i);
    }
    CountingCompare c;
    int32_t one = 5;
    quickSort(&one, 1, 4, CountingCompare::cmp, &c);
    quickSort(&one, 0, 4, CountingCompare::cmp, &c);
    // An element size of 0 must return before any comparison, just like counts of 0 and 1.
    quickSort(&one, 5, 0, CountingCompare::cmp, &c);
    EXPECT_EQ(c.calls, 0);
}

TEST(exUtilsSort, EightBySelectionNineByPartition) {
    // Selection sort of n elements compares exactly n(n-1)/2 times; a
    // partition step first compares more than that for 9 elements.
    std::vector<int32_t> eight{5, 3, 8, 1, 7, 2, 6, 4};
    CountingCompare c8;
    quickSort(eight.data(), 8, 4, CountingCompare::cmp, &c8);
    EXPECT_EQ(c8.calls, 28);
    std::vector<int32_t> nine{5, 3, 8, 1, 9, 7, 2, 6, 4};
    CountingCompare c9;
    quickSort(nine.data(), 9, 4, CountingCompare::cmp, &c9);
    // 9 * 8 / 2 = 36 is what selection would need for nine elements.
    EXPECT_NE(c9.calls, 36);
    EXPECT_TRUE(std::is_sorted(nine.begin(), nine.end()));
}

namespace {

// The tag takes no part in the comparison, which makes the order among equal keys visible.
struct SKeyed {
    int32_t key;
    int32_t tag; // where the element started
};

int32_t keyedCompare(const SKeyed& p, const SKeyed& q) {
    return p.key < q.key ? -1 : (p.key > q.key ? 1 : 0);
}

// The sort as its algorithm reads, step by step on whole elements: pending
// ranges on a stack; up to 8 elements by selection (the largest to the end,
// the first of equal ones winning); else the middle element swapped to the
// front as the pivot, i and j moved towards each other and swapped, the
// pivot swapped to j, the larger part pushed and the smaller one sorted on.
void naiveQuickSort(std::vector<SKeyed>& a) {
    if (a.size() < 2) return;
    std::vector<std::pair<int32_t, int32_t>> pending;
    int32_t lo = 0, hi = int32_t(a.size()) - 1;
    // Each turn handles the inclusive range lo..hi, then either goes on with the smaller part or
    // takes a pending range.
    for (;;) {
        const int32_t n = hi - lo + 1;
        bool next = true;
        if (n <= 8) {
            // After each pass a[h] holds the largest of lo..h. The strict comparison keeps the
            // first of equal elements; accepting ties would reorder the tags.
            for (int32_t h = hi; h > lo; --h) {
                int32_t largest = lo;
                for (int32_t p = lo + 1; p <= h; ++p)
                    if (keyedCompare(a[size_t(p)], a[size_t(largest)]) > 0) largest = p;
                std::swap(a[size_t(largest)], a[size_t(h)]);
            }
        } else {
            std::swap(a[size_t(lo + n / 2)], a[size_t(lo)]);
            // The front element is the pivot and equals itself, so i always moves past lo. It can
            // run to hi + 1, while j stops at lo at the latest.
            int32_t i = lo, j = hi + 1;
            for (;;) {
                while (i <= hi && keyedCompare(a[size_t(i)], a[size_t(lo)]) <= 0) ++i;
                do --j; // j starts past the end: it moves before it is read
                while (j > lo && keyedCompare(a[size_t(j)], a[size_t(lo)]) >= 0);
                // Now all below i is at most the pivot and all above j at least the pivot.
                if (j < i) break;
                std::swap(a[size_t(i)], a[size_t(j)]);
            }
            // Either j is lo or a[j] is less than the pivot, so it may go to the front.
            std::swap(a[size_t(lo)], a[size_t(j)]);
            // Anything strictly between j and i equals the pivot and is already in place, so the
            // high part starts at i. With nine equal keys i ends at hi + 1 and j at lo, and both
            // parts are empty.
            const std::pair<int32_t, int32_t> low{lo, j - 1}, high{i, hi};
            // Continuing with the smaller part at most halves the range each time, which keeps the
            // stack to about log2(n) entries.
            const bool lowLarger = (j - lo - 1) >= (hi - i);
            const auto& larger = lowLarger ? low : high;
            const auto& smaller = lowLarger ? high : low;
            if (larger.second > larger.first) pending.push_back(larger);
            if (smaller.second > smaller.first) {
                lo = smaller.first;
                hi = smaller.second;
                next = false;
            }
        }
        if (!next) continue;
        if (pending.empty()) return;
        lo = pending.back().first;
        hi = pending.back().second;
        pending.pop_back();
    }
}

} // namespace

TEST(exUtilsSort, EqualKeysEndWhereTheAlgorithmPutsThem) {
    // Replayed results depend on where equal keys end up, so the final
    // order, not just sortedness, must be the algorithm's.
    std::mt19937 rng(2026);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 199, so empty input and both sort methods occur.
        const int32_t n = int32_t(rng() % 200);
        const int32_t keys = 1 + int32_t(rng() % 6); // few keys: many ties
        std::vector<SKeyed> v(static_cast<size_t>(n), SKeyed{});
        for (int32_t i = 0; i < n; ++i) v[size_t(i)] = {int32_t(rng() % uint32_t(keys)), i};
        std::vector<SKeyed> want = v;
        naiveQuickSort(want);
        quickSort(
            v.data(), n, sizeof(SKeyed),
            [](const void* p, const void* q, void*) {
                return keyedCompare(*static_cast<const SKeyed*>(p), *static_cast<const SKeyed*>(q));
            },
            nullptr);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(v[size_t(i)].key, want[size_t(i)].key) << "round " << round << " at " << i;
            ASSERT_EQ(v[size_t(i)].tag, want[size_t(i)].tag) << "round " << round << " at " << i;
        }
    }
}

TEST(exUtilsInput, KeyStateAndCursor) {
    ScopedUiServices s;
    EXPECT_FALSE(isKeyDown(0x10));
    s.ui.pressKey(0x10);
    EXPECT_TRUE(isKeyDown(0x10));
    // Only the lowest bit is set, and that must not count as held down.
    s.ui.keyStates[0x14] = 1; // toggled but not down
    EXPECT_FALSE(isKeyDown(0x14));
    // The call returns the cursor it replaces, which is handed back below to restore the arrow.
    int32_t prev = setWaitCursor();
    EXPECT_EQ(s.ui.cursor, IDC_WAIT_ID);
    setSystemCursor(prev);
    EXPECT_EQ(s.ui.cursor, IDC_ARROW_ID);
}

TEST(exUtilsSimd, DetectsAtLeastSse2OnX86_64) {
    TSupportSIMDType t = detectSimdSupport();
    // The exact level depends on the machine, so only bounds are checked. SSE2 belongs to the
    // x86-64 baseline, and the comparison relies on the enumerators being in ascending order.
    EXPECT_GE(t, stSSE2);
    EXPECT_LE(t, stSSE42);
}
