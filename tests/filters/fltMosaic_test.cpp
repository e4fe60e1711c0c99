// Mosaic cells on the layer's grid and the per-channel median, each against
// a plain computation from the layer before the filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "filters/filterSimd.h"
#include "fltBlurSupport.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"

namespace {

// Runs the mosaic and median filters on small test documents and compares the layer afterwards
// with an expected picture built in the test. Most expectations start as a copy of the layer, take
// their colours from the flow, which is the filters' source, and are mixed in with the same put
// helpers at the selection's strength. A test that repaints the layer first must call RefreshFlow
// before it binds a FltBound, or the filter would work from the old picture. The median is checked
// on bare histograms, against sorted windows, and across thread counts and vector forms.
class FltCells : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

TEST_F(FltCells, mosaicCellsStartOnTheGridAndPaintOnlyTheSelection) {
    // keep selects the put helper for the expectation as well as the flag in the record:
    // pixelPutAlpha leaves the layer's alpha alone, while putPixelMixAlpha mixes alpha too.
    for (const bool keep : {false, true}) {
        FltDocument doc{50, 24};
        doc.select({15, 3, 25, 14}); // x 15..40, y 3..17
        FltBound b(doc);
        const auto src = flowPixels(doc);
        auto want = pixelsOf(*doc.layer().imageTC);
        const TMTC& flow = *doc.flow()->m_image;
        for (int32_t y = 3; y < 17; ++y)
            for (int32_t x = 15; x < 40; ++x) {
                // Cells at 10, 20 and 30 across; the first reaches back to 10.
                const int32_t cx = x / 10 * 10, cy = y / 10 * 10;
                sBGRA avg{};
                // A cell starts on the layer's grid even left of or above the selection, but ends
                // at the selection's right and bottom edge. Pixel (15, 12) has cx = 10 and cy =
                // 10, so its colour is the average of x 10..19 and y 10..16, because min(20, 17)
                // cuts the last three rows.
                averageColorRows(avg, flow, sRect{cx, cy, std::min(cx + 10, 40), std::min(cy + 10, 17)});
                (keep ? pixelPutAlpha : putPixelMixAlpha)(reinterpret_cast<sBGRA*>(&want[size_t(y) * 50 + x]),
                                                          avg.all, 255);
            }
        const sFltObj2 rec = obj2(10, keep);
        ASSERT_TRUE(fltMosaic4(&b.p, &rec, kFltObj2Size));
        const auto got = pixelsOf(*doc.layer().imageTC);
        EXPECT_EQ(got, want);
        sBGRA first{};
        averageColorRows(first, flow, sRect{10, 10, 20, 17});
        // One pixel is checked apart from the loop's own cell arithmetic, so a mistake shared by
        // the filter and the loop would still show. Alpha is masked off because it depends on
        // keep.
        EXPECT_EQ(got[size_t(12) * 50 + 15] & 0xFFFFFFu, first.all & 0xFFFFFFu) << "the cell from 10 to 19";
    }
}

TEST_F(FltCells, aMosaicWithoutACellSizeFailsUntouched) {
    FltDocument doc{20, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // INT32_MIN stands beside -1 because negating it overflows, so a size check built on an
    // absolute value would miss it.
    for (int32_t s : {0, -1, INT32_MIN}) {
        const sFltObj2 rec = obj2(s);
        EXPECT_FALSE(fltMosaic4(&b.p, &rec, kFltObj2Size)) << s;
    }
    const sFltObj2 rec = obj2(4);
    // The size argument must match the record type: a valid cell size passed with the length of
    // the larger record is still refused.
    EXPECT_FALSE(fltMosaic4(&b.p, &rec, kFltObj4Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    // This call may paint, so it comes after the comparison with before. Adding INT32_MAX to a
    // cell's start overflows 32 bits for any start above 0, yet the call has to succeed.
    const sFltObj2 huge = obj2(INT32_MAX);
    EXPECT_TRUE(fltMosaic4(&b.p, &huge, kFltObj2Size)) << "one cell over everything";
}

TEST_F(FltCells, medianPicksTheMiddleNearerItsEnd) {
    const struct {
        std::vector<uint8_t> values;
        uint8_t want;
    } cases[] = {{{10, 250}, 250}, {{10, 200}, 10}, {{1, 2, 3}, 2}, {{0, 255, 255, 7, 9}, 9}, {{}, 0}};
    for (const auto& c : cases) {
        uint32_t h[256] = {}, a[256] = {};
        for (uint8_t v : c.values) ++h[v];
        // The alpha histogram holds a single entry at 255, which is why the expected result is
        // opaque even when no colour was counted.
        a[255] = 1;
        const uint32_t n = uint32_t(c.values.size());
        sBGRA out{};
        // The colour rank is half the count rounded up: 1 of 2, 2 of 3, 3 of 5, and 0 when nothing
        // is visible. All three colour channels share h, so they must come out equal.
        medianFromHistograms(out, h, 1, (n >> 1) + (n & 1), a, h, h);
        EXPECT_EQ(out.all, 0xFF000000u | c.want * 0x010101u) << int(c.want);
    }
}

// The colour median of the visible pixels by sorting; an even count takes
// the middle value nearer its own end, the lower on a tie.
uint8_t sortedMedian(std::vector<uint8_t> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t c = v.size();
    if (c & 1) return v[c / 2];
    const uint8_t m1 = v[c / 2 - 1], m2 = v[c / 2];
    // The middle values 10 and 245 tie, since 10 <= 255 - 245, and the lower one is returned. With
    // 10 and 246 the test fails and 246 is returned.
    return m1 <= 255 - m2 ? m1 : m2;
}

TEST_F(FltCells, medianMatchesSortedWindowsWithEdgesRepeated) {
    // The last case's window holds more pixels than 16-bit counts do.
    const struct {
        // selW is less than w, so windows near the selection's right edge read pixels outside it.
        // Radius 128 gives a window of 257 by 257, which is 66049 entries against the 65535 that a
        // 16-bit count can reach.
        int32_t r, w, h, selW;
    } cases[] = {{1, 23, 17, 15}, {2, 23, 17, 15}, {4, 23, 17, 15}, {8, 23, 17, 15}, {128, 7, 5, 6}};
    for (const auto& k : cases)
        for (const int32_t threads : {1, 3}) {
            const int32_t r = k.r, W = k.w, H = k.h;
            CPixelThreadsScope scope(threads);
            FltDocument doc{W, H};
            // The thread count also picks the picture: one thread runs on the document as built,
            // three threads on random pixels.
            if (threads == 3) {
                // Random colours, a third of them transparent: even counts
                // whose middle values lie anywhere.
                std::mt19937 rng{static_cast<uint32_t>(r)};
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x) {
                        const uint32_t c = rng();
                        // A transparent pixel keeps its random colour bits, so a median that
                        // wrongly counted it would come out different. The others have bit 30 set,
                        // which puts their alpha at 64 or more.
                        doc.layer().imageTC->setPixel(x, y, c % 3 == 0 ? c & 0x00FFFFFFu : c | 0x40000000u);
                    }
                doc.P->RefreshFlow(*doc.flow(), 0, false);
            }
            doc.select({0, 0, k.selW, H}, 200);
            FltBound b(doc);
            const auto src = flowPixels(doc);
            auto want = pixelsOf(*doc.layer().imageTC);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < k.selW; ++x) {
                    std::vector<uint8_t> ch[4];
                    for (int32_t j = -r; j <= r; ++j)
                        for (int32_t i = -r; i <= r; ++i) {
                            // Clamping both coordinates repeats the edge pixels. At radius 128 on
                            // a 7 by 5 layer, most of the window consists of such repeats.
                            const sBGRA c{.all = src[size_t(std::clamp(y + j, 0, H - 1)) * W +
                                                     std::clamp(x + i, 0, W - 1)]};
                            ch[3].push_back(c.A);
                            // Alpha is collected for the whole window, whose count (2r + 1)
                            // squared is odd, so its median is a plain middle value. The colours
                            // skip transparent pixels, so their count can be even or zero.
                            if (!c.A) continue;
                            ch[0].push_back(c.B), ch[1].push_back(c.G), ch[2].push_back(c.R);
                        }
                    sBGRA m;
                    m.B = sortedMedian(ch[0]), m.G = sortedMedian(ch[1]), m.R = sortedMedian(ch[2]);
                    m.A = sortedMedian(ch[3]);
                    putPixelMixAlpha(reinterpret_cast<sBGRA*>(&want[size_t(y) * W + x]), m.all, 200);
                }
            const sFltObj2 rec = obj2(r);
            ASSERT_TRUE(fltMedian4(&b.p, &rec, kFltObj2Size));
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want) << "radius " << r << ", threads " << threads;
        }
}

TEST_F(FltCells, everyVectorFormOfTheMedianGivesThePlainBytes) {
    for (const int32_t r : {3, 128}) {
        // Filled by the Plain run, which comes first in the list, and compared with the later
        // levels at the same radius.
        std::vector<uint32_t> plain;
        for (const EFilterSimd level : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512}) {
            const CFilterSimdLimit limit(level);
            FltDocument doc{23, 17};
            // The generator is seeded again for each level, so all forms work on the same picture.
            std::mt19937 rng{11};
            for (int32_t y = 0; y < 17; ++y)
                for (int32_t x = 0; x < 23; ++x) {
                    const uint32_t c = rng();
                    doc.layer().imageTC->setPixel(x, y, c % 3 == 0 ? c & 0x00FFFFFFu : c | 0x40000000u);
                }
            doc.P->RefreshFlow(*doc.flow(), 0, false);
            FltBound b(doc);
            const sFltObj2 rec = obj2(r);
            ASSERT_TRUE(fltMedian4(&b.p, &rec, kFltObj2Size));
            if (plain.empty())
                plain = pixelsOf(*doc.layer().imageTC);
            else
                EXPECT_EQ(pixelsOf(*doc.layer().imageTC), plain) << "radius " << r << " form " << int(level);
        }
    }
}

TEST_F(FltCells, medianOfACornerCountsTheCornerFourTimesAndAFlatAreaStays) {
    FltDocument doc{6, 6};
    CBlockVMTC& img = *doc.layer().imageTC;
    img.fillImageAll(0x00102030u);
    img.setAlphaAll(255);
    // Around the corner: itself four times, (1, 0) and (0, 1) twice, (1, 1)
    // once. Four corner votes of 9 lose to five dark ones.
    img.setPixel(0, 0, 0xFFFFFFFFu);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    FltBound b(doc);
    const sFltObj2 rec = obj2(1);
    ASSERT_TRUE(fltMedian4(&b.p, &rec, kFltObj2Size));
    for (uint32_t px : pixelsOf(img)) ASSERT_EQ(px, 0xFF102030u);

    // The first median turned the corner dark, so it is painted white again together with its
    // right neighbour. Seen from the corner, clamping counts (1, 0) twice, which gives white the
    // majority.
    img.setPixel(0, 0, 0xFFFFFFFFu);
    img.setPixel(1, 0, 0xFFFFFFFFu);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    FltBound b2(doc);
    ASSERT_TRUE(fltMedian4(&b2.p, &rec, kFltObj2Size));
    EXPECT_EQ(img.getColor(0, 0), 0xFFFFFFFFu) << "4 + 2 of 9 votes";
    EXPECT_FALSE(fltMedian4(&b2.p, &rec, 0));
}

} // namespace
