// Air dabs, anti-aliased circle spans, the round blur and the coverage blit
// against naive per-pixel computations written here from their rules, and
// against properties of the shapes they stand for (areas, symmetry, where
// the colours come from).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"
#include "paint/roundDab.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

// ---------------------------------------------------------------------------
// Air dabs

// The alpha of every pixel of a w x h image, straight from the rule: inside
// the box floor(x - r) .. ceil(x + r), e from the air map by the distance of
// the pixel centre, (e * o) >> 32.
std::vector<Call> naiveAirDab(int32_t w, int32_t h, uint32_t colour, float x, float y, float r,
                              float opacity) {
    std::vector<Call> out;
    // Written as a negated comparison so that a NaN opacity, which compares false with everything,
    // also yields no calls, just like zero and negative ones.
    if (!(opacity > 0.0f)) return out;
    // The opacity becomes a 16.16 factor, held at 1.0: 0.5 gives 32768, and 2.0 gives the same
    // 65536 as 1.0.
    const uint64_t o = uint64_t(std::llrint(double(std::min(opacity, 1.0f) * 65536.0f)));
    // The table is read from the current air map, the one the dab itself is set up with. The
    // comparison therefore tests the geometry, the index and the scaling, not the table's own
    // values.
    const uint32_t* table = getAirMapTable();
    for (int32_t py = 0; py < h; ++py) {
        for (int32_t px = 0; px < w; ++px) {
            // The box is half open. For x = 10.3 and r = 5.2 the bounds are floor(5.1) = 5 and
            // ceil(15.5) = 16, so columns 5 to 15 belong to it.
            if (px < std::floor(x - r) || px >= std::ceil(x + r) || py < std::floor(y - r) ||
                py >= std::ceil(y + r))
                continue;
            const float dx = float(px) + 0.5f - x, dy = float(py) + 0.5f - y;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Pixels of the box outside the circle are not dropped but get alpha 0, because the
            // dab calls its put for them too. Inside, the distance picks a table entry by
            // truncation: d = 2.6 with r = 5.2 is 1023.5, so entry 1023. The test d < r also keeps
            // the division away from a zero radius.
            const uint32_t e = d < r ? table[int32_t(2047.0f * d / r)] : 0;
            // The product needs 64 bits. At full opacity o is 65536, so the shift by 32 leaves e
            // >> 16; at half opacity it leaves e >> 17.
            out.push_back({px, py, colour, uint32_t((uint64_t(e) * o) >> 32)});
        }
    }
    return out;
}

struct AirDabCase {
    float x, y, r, opacity;
};
// The cases cover each way the box can meet the image, plus an opacity that has to be held at 1.
const AirDabCase kAirDabs[] = {
    {10.3f, 12.7f, 5.2f, 0.8f}, // inside
    {0.5f, 0.5f, 3.0f, 1.0f},   // cut at the top-left corner
    {31.9f, 2.1f, 7.5f, 0.33f}, // cut at the right and top
    {16.25f, 9.5f, 0.4f, 0.6f}, // smaller than a pixel
    {12.0f, 12.0f, 20.0f, 2.0f} // larger than the image, opacity above 1
};

// Whole call lists are compared, so the order of the puts counts as well: rows from top to bottom,
// each from left to right, with no put missing or made twice.
TEST(DrawAirDab, MatchesTheNaiveDabThroughTheCurrentPut) {
    SPutContext ctx;
    CPutContextScope use(ctx);
    for (eAirMap kind : {ABMAP_LINEAR, ABMAP_ROUNDTOP, ABMAP_FLAT90}) {
        // The air map has to be chosen before either side runs, as both the dab and naiveAirDab
        // take their alphas from it.
        setAirMap(nullptr, kind, true);
        for (const AirDabCase& c : kAirDabs) {
            TMTC img(32, 24);
            fillPattern(img, 1);
            ScopedRecorder s;
            s.rec.image = &img;
            strokePutSlots().SetPixelEx4 = recordEx4;
            drawAirDab(img, 0x123456u, c.x, c.y, c.r, c.opacity);
            EXPECT_EQ(s.rec.calls, naiveAirDab(32, 24, 0x123456u, c.x, c.y, c.r, c.opacity))
                << int(kind) << " at " << c.x << "," << c.y << " r " << c.r << "\n"
                << show(s.rec.calls);
            EXPECT_EQ(s.rec.wrongAddress, 0);
        }
    }
}

TEST(DrawAirDab, CentreTakesTheFullOpacityAndTheRimNothing) {
    SPutContext ctx; // the linear air map
    CPutContextScope use(ctx);
    TMTC img(40, 40);
    ScopedRecorder s;
    strokePutSlots().SetPixelEx4 = recordEx4;
    drawAirDab(img, 0, 20.0f, 20.0f, 10.0f, 1.0f);
    // Keyed by position so single pixels can be looked up. A missing key would read as 0, which is
    // why the number of calls is checked separately: the box runs from 10 to 29 both ways, 400
    // pixels.
    std::map<std::pair<int32_t, int32_t>, uint32_t> at;
    for (const Call& c : s.rec.calls) at[{c.x, c.y}] = c.a;
    EXPECT_EQ(s.rec.calls.size(), 20u * 20u);
    // Pixel 19 has its centre at 19.5, half a pixel from 20 on each axis, so the distance is
    // sqrt(0.5) = 0.71 and the table entry is 2047 * 0.071, truncated to 144.
    EXPECT_GE((at[{19, 19}]), 237u); // distance 0.71 of 10
    // The centre of this pixel is 9.5 away on both axes, a distance of 13.4. It is still put, with
    // alpha 0.
    EXPECT_EQ((at[{10, 10}]), 0u);   // a corner of the box, outside the circle
    // Here the distance is about 9.51 of 10, entry 1947 of the table.
    EXPECT_LT((at[{29, 19}]), 20u);  // near the rim
}

// Both forms of the dab are watched at once: the stroke slot and the inner put record into the
// same list, so one call from either would make it non-empty.
TEST(DrawAirDab, NoOpacityPaintsNothing) {
    TMTC img(16, 16);
    ScopedRecorder s;
    strokePutSlots().SetPixelEx4 = recordEx4;
    strokePutSlots().innerPut32 = recordInner32;
    // The NaN matters on its own: a test such as opacity <= 0 would let it through.
    for (float o : {0.0f, -0.5f, std::nanf("")}) {
        drawAirDab(img, 0, 8.0f, 8.0f, 4.0f, o);
        drawAirDabDirect(img, 0, 8.0f, 8.0f, 4.0f, o);
    }
    // Outside the image, and a hostile centre.
    drawAirDab(img, 0, -20.0f, 8.0f, 4.0f, 1.0f);
    drawAirDab(img, 0, std::nanf(""), 8.0f, 4.0f, 1.0f);
    drawAirDab(img, 0, 1e30f, -1e30f, 1e30f, 1.0f);
    EXPECT_TRUE(s.rec.calls.empty()) << show(s.rec.calls);
}

TEST(DrawAirDabDirect, GoesThroughTheDefaultPutNotTheStrokeSlot) {
    SPutContext ctx;
    CPutContextScope use(ctx);
    setAirMap(nullptr, ABMAP_CIRCLE, true);
    TMTC img(20, 20);
    ScopedRecorder s;
    // Only innerPut32 records here. If the dab went through SetPixelEx4 instead, the recorded list
    // would no longer match the expected one.
    strokePutSlots().SetPixelEx4 = putEx4Mask; // would be wrong here
    strokePutSlots().innerPut32 = recordInner32;
    drawAirDabDirect(img, 0xABCDEFu, 7.5f, 9.25f, 4.0f, 0.5f);
    std::vector<Call> want = naiveAirDab(20, 20, 0xABCDEFu, 7.5f, 9.25f, 4.0f, 0.5f);
    // The inner put is handed a pixel, a colour and an alpha but no coordinates, and its records
    // carry -1 for both. The expected positions are blanked to match, while the number, order,
    // colour and alpha of the puts are still compared.
    for (Call& c : want) c.x = c.y = -1;
    EXPECT_EQ(s.rec.calls, want);
}

TEST(DrawAirDabFromImage, TakesEachColourFromThePixelUnderIt) {
    SPutContext ctx; // the linear air map
    CPutContextScope use(ctx);
    struct Case {
        float x, y, r;
    };
    // Equal fractions in x and y: the copy is placed by the x fraction.
    for (const Case& c : {Case{12.25f, 9.25f, 5.0f}, Case{1.5f, 2.5f, 4.0f}, Case{38.75f, 28.75f, 6.5f}}) {
        TMTC img(40, 30);
        fillPattern(img, 7);
        // The transparent pixels move across the image with the row: column 0 in row 0, 21 in row
        // 3, 2 in row 6. They exercise the fallback to the colour passed in.
        for (int32_t y = 0; y < 30; y += 3) img.pixelAt((y * 7) % 40, y)->A = 0; // a few transparent pixels
        CPenTC tc;
        // The copy has to be taken from the image before the dab, with the same centre and radius,
        // since the dab reads its colours from tc.
        ASSERT_TRUE(tc.init(img, c.x, c.y, c.r));
        ScopedRecorder s;
        strokePutSlots().SetPixelEx4 = recordEx4;
        drawAirDabFromImage(img, 0x00C0FFEEu, tc, c.x, c.y, c.r, 0.9f);
        // Only the positions and alphas of this list are used, so its colour is left at 0; the
        // expected colour comes from the image below.
        const std::vector<Call> shape = naiveAirDab(40, 30, 0, c.x, c.y, c.r, 0.9f);
        // This must stop the test on a mismatch, because the loop indexes both lists with the same
        // i.
        ASSERT_EQ(s.rec.calls.size(), shape.size()) << c.x;
        for (size_t i = 0; i < shape.size(); ++i) {
            const Call& got = s.rec.calls[i];
            const sBGRA under = *img.pixelAt(got.x, got.y);
            EXPECT_EQ(got.x, shape[i].x);
            EXPECT_EQ(got.y, shape[i].y);
            EXPECT_EQ(got.a, shape[i].a);
            // A pixel with alpha 0 has no colour worth taking, so the dab's own colour stands in
            // for it. Any other alpha, however small, passes the pixel on whole, alpha byte
            // included.
            EXPECT_EQ(got.col, under.A != 0 ? under.all : 0x00C0FFEEu) << got.x << "," << got.y;
        }
    }
}

TEST(DrawAirDabFromImage, NothingWhenTheCopyIsTooSmallForTheRadius) {
    TMTC img(30, 30);
    fillPattern(img, 3);
    CPenTC tc;
    ASSERT_TRUE(tc.init(img, 15.0f, 15.0f, 2.0f)); // half size 5
    ScopedRecorder s;
    strokePutSlots().SetPixelEx4 = recordEx4;
    // The limit is inclusive: 5.5 exceeds the copy's half size of 5 and paints nothing, while the
    // 5.0 below just fits.
    drawAirDabFromImage(img, 0, tc, 15.0f, 15.0f, 5.5f, 1.0f);
    EXPECT_TRUE(s.rec.calls.empty());
    drawAirDabFromImage(img, 0, tc, 15.0f, 15.0f, 5.0f, 1.0f);
    EXPECT_FALSE(s.rec.calls.empty());
}

// ---------------------------------------------------------------------------
// Anti-aliased circles

// The spans of the row pass written out from the rule, pixel by pixel.
std::vector<Call> naiveRows(int32_t w, int32_t h, uint8_t value, float x, float y, float r, float cov) {
    std::vector<Call> out;
    // Holds the value in 0..255 and truncates without rounding: 0.7 * 255 = 178.5 becomes 178.
    auto byteOf = [](float v) { return uint32_t(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v)); };
    // One horizontal span on row i, from c - hl to c + hl, at coverage v. Inner pixels take v; the
    // two end pixels take the share of their width that the span covers.
    auto span = [&](int32_t i, float c, float hl, float v) {
        if (v == 0.0f || i < 0 || i >= h) return;
        // The first and last pixels touched. For c = 10.4 and hl = 4.3 the span is 6.1 to 14.7, so
        // x0 = 6, x1 = 14 and n = 9.
        const int32_t x0 = int32_t(std::floor(c - hl)), x1 = int32_t(std::ceil(c + hl)) - 1;
        int32_t n = x1 - x0 + 1;
        float f0, f1 = 0.0f;
        // A span within a single pixel has no separate ends: its share is its whole length, so
        // 10.2 to 10.8 gives 0.6.
        if (n <= 1) {
            n = 1;
            f0 = 2.0f * hl;
        } else {
            // The covered share of each end pixel. For 6.1 to 14.7 the left one is 7 - 6.1 = 0.9
            // and the right one is 1 - (15 - 14.7) = 0.7.
            f0 = float(x0 + 1) - (c - hl);
            f1 = 1.0f - (std::ceil(c + hl) - (c + hl));
        }
        // Clipping skips pixels but leaves k and the end shares as they are. When the true first
        // pixel lies left of the image, column 0 is therefore an inner pixel with f = 1. The last
        // pixel takes f1 only if n > 1, since f1 stays 0 for a one-pixel span.
        for (int32_t k = 0; k < n; ++k) {
            const int32_t px = x0 + k;
            if (px < 0 || px > w - 1) continue;
            float f = 1.0f;
            if (k == n - 1 && n > 1)
                f = f1;
            else if (k == 0 && x0 >= 0)
                f = f0;
            out.push_back({px, i, value, f == 1.0f ? byteOf(v * 255.0f) : byteOf(f * v * 255.0f)});
        }
    };
    if (!(cov > 0.0f)) return out;
    // Below half a pixel the circle is not scanned by rows. It becomes one span on the row holding
    // the centre, with the radius as half length and half the coverage.
    if (r < 0.5f) {
        span(int32_t(std::floor(y)), x, r, cov * 0.5f);
        return out;
    }
    const int32_t first = int32_t(std::floor(y - r)), last = int32_t(std::ceil(y + r)) - 1;
    for (int32_t i = first; i <= last; ++i) {
        // The half chord is measured at the row's upper edge i, not at its middle. With y = 10 and
        // r = 3.2, row 11 gives 10.24 - 1 = 9.24, a half length of 3.04; row 6 gives 10.24 - 16
        // and is dropped before the square root could see a negative number.
        const float h2 = r * r - (float(i) - y) * (float(i) - y);
        if (h2 <= 0.0f) continue;
        // The last row is weakened by the share of its height the circle reaches: with y + r =
        // 13.2 it is row 13, at 0.2 of the coverage. Inner rows keep the full coverage.
        const float v =
            i == first ? (float(i) + 1.0f - (y - r)) * cov : (i == last ? ((y + r) - float(i)) * cov : cov);
        span(i, x, std::sqrt(h2), v);
    }
    return out;
}

struct CircleCase {
    float x, y, r, cov;
};
// Circles within the channel, cut at its edges, covering all of it, and one of radius 0.3 that
// takes the single-span path.
const CircleCase kCircles[] = {
    {10.4f, 8.6f, 4.3f, 1.0f}, {3.0f, 3.0f, 6.0f, 0.7f}, {0.2f, 5.5f, 2.2f, 0.5f},
    {18.7f, 1.2f, 0.8f, 1.0f}, {9.5f, 9.5f, 0.3f, 1.0f}, {21.0f, 13.9f, 3.5f, 0.25f},
    {5.0f, 5.0f, 30.0f, 1.0f},
};

TEST(PutAACircleRows, MatchesTheNaiveSpansThroughTheCurrentPut) {
    for (const CircleCase& c : kCircles) {
        TChannel ch(24, 16);
        ScopedRecorder s;
        s.rec.channel = &ch;
        strokePutSlots().SetPixelEx1 = recordEx1;
        putAACircleRows(ch, 200, 0, c.x, c.y, c.r, c.cov);
        EXPECT_EQ(s.rec.calls, naiveRows(24, 16, 200, c.x, c.y, c.r, c.cov))
            << c.x << "," << c.y << " r " << c.r << "\n"
            << show(s.rec.calls);
        EXPECT_EQ(s.rec.wrongAddress, 0);
    }
}

// The column pass gets a channel of exchanged size and an exchanged centre. Once x and y of its
// calls are swapped back, the lists must agree in order too, so it has to walk column by column
// just as the other walks row by row.
TEST(PutAACircleColumns, AreTheRowsWithTheAxesExchanged) {
    for (const CircleCase& c : kCircles) {
        TChannel rows(24, 16), cols(16, 24);
        std::vector<Call> r, k;
        {
            // Each pass has its own recorder in its own block, so neither list can hold calls of
            // the other; the list is copied out before the recorder goes.
            ScopedRecorder s;
            strokePutSlots().SetPixelEx1 = recordEx1;
            putAACircleRows(rows, 9, 0, c.x, c.y, c.r, c.cov);
            r = s.rec.calls;
        }
        {
            ScopedRecorder s;
            s.rec.channel = &cols;
            strokePutSlots().SetPixelEx1 = recordEx1;
            putAACircleColumns(cols, 9, 0, c.y, c.x, c.r, c.cov);
            EXPECT_EQ(s.rec.wrongAddress, 0);
            k = s.rec.calls;
        }
        for (Call& call : k) std::swap(call.x, call.y);
        EXPECT_EQ(k, r) << c.x << "," << c.y << " r " << c.r;
    }
}

TEST(PutAACircleRows, TinyRadiusIsOneSpanAtHalfTheCoverage) {
    TChannel ch(20, 20);
    ScopedRecorder s;
    strokePutSlots().SetPixelEx1 = recordEx1;
    // The span 10.2 to 10.8 lies within column 10 and the centre within row 7. The alpha is 0.6 *
    // 0.5 * 255 = 76.5, truncated to 76.
    putAACircleRows(ch, 255, 0, 10.5f, 7.6f, 0.3f, 1.0f);
    ASSERT_EQ(s.rec.calls.size(), 1u) << show(s.rec.calls);
    // One pixel holding the span: 2h of half the coverage.
    EXPECT_EQ(s.rec.calls[0], (Call{10, 7, 255, uint32_t(0.6f * 0.5f * 255.0f)}));
}

TEST(PutAACircleRows, SpanCutAtColumnZeroStartsAtTheInnerValue) {
    TChannel ch(20, 20);
    ScopedRecorder s;
    strokePutSlots().SetPixelEx1 = recordEx1;
    // On row 10 the span runs from -2.5 to 3.9, so its partly covered first pixel is column -3,
    // outside the channel.
    putAACircleRows(ch, 255, 0, 0.7f, 10.0f, 3.2f, 1.0f);
    ASSERT_FALSE(s.rec.calls.empty());
    for (const Call& c : s.rec.calls) EXPECT_GE(c.x, 0);
    // Every row starts at column 0 with the row's full value.
    std::map<int32_t, uint32_t> firstOfRow;
    for (const Call& c : s.rec.calls)
        if (c.x == 0) firstOfRow[c.y] = c.a;
    ASSERT_FALSE(firstOfRow.empty());
    // Rows 10 and 11 lie well inside the circle's height of 6.8 to 13.2, so no share of a row's
    // height lowers their value.
    EXPECT_EQ(firstOfRow[10], 255u);
    EXPECT_EQ(firstOfRow[11], 255u);
}

TEST(DrawAACircleRows, CoverageAddsUpToTheDiscArea) {
    // Through the default put (the max put): each pixel of the row pass holds
    // its share once, so the bytes sum to about the disc's area.
    for (float r : {6.0f, 10.5f}) {
        TChannel ch(40, 40);
        // The max put keeps the larger of old and new, so anything but a zero background would be
        // added to the sum.
        fillChannel(ch, 0);
        drawAACircleRows(ch, 255, 0, 20.3f, 19.8f, r, 1.0f);
        int64_t sum = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) sum += ch.getColor(x, y);
        const double area = 3.14159265358979 * r * r;
        // The sum only approximates the area: chords are taken at the upper edges of the rows and
        // each byte is truncated. For r = 6 the margin is 6.8 pixels of 113.
        EXPECT_NEAR(double(sum) / 255.0, area, area * 0.06) << r;
    }
}

TEST(DrawAACircleRows, UsesTheDefaultPutNotTheStrokeSlot) {
    TChannel ch(16, 16);
    fillChannel(ch, 0);
    ScopedRecorder s;
    // The recorder sits in the stroke slot as a trap: it must stay empty while the channel itself
    // receives the circle.
    strokePutSlots().SetPixelEx1 = recordEx1;
    drawAACircleRows(ch, 255, 0, 8.0f, 8.0f, 3.0f, 1.0f);
    drawAACircleColumns(ch, 255, 0, 8.0f, 8.0f, 3.0f, 1.0f);
    EXPECT_TRUE(s.rec.calls.empty());
    EXPECT_EQ(ch.getColor(8, 8), 255);
    // No coverage, nothing at all.
    TChannel blank(16, 16);
    fillChannel(blank, 0);
    drawAACircleRows(blank, 255, 0, 8.0f, 8.0f, 3.0f, 0.0f);
    // Comparing hashes with a fresh zero channel covers every pixel, where reading a single one
    // could miss a stray write.
    EXPECT_EQ(hashChannel(blank), [] {
        TChannel z(16, 16);
        fillChannel(z, 0);
        return hashChannel(z);
    }());
}

// ---------------------------------------------------------------------------
// Round blur

// The blur of one dab from its rule, through the 32-bit dab put.
std::vector<Call> naiveBlur(bool weighted, const TMTC& target, const CBlockVMTC& src, int32_t k, float x,
                            float y, float r, float opacity) {
    std::vector<Call> out;
    // A sample size below 1 counts as 1, so the smallest blur averages 3 x 3 pixels. The first
    // case of BothFormsMatchTheNaiveBlur relies on this with k = 0.
    if (k < 1) k = 1;
    const int64_t x16 = std::llrint(double(x) * 65536.0), y16 = std::llrint(double(y) * 65536.0);
    const int64_t r16 = std::llrint(double(r) * 65536.0);
    // Truncated, not rounded: an opacity of 0.5 gives 127 and 0.77 gives 196.
    const uint32_t ob = uint32_t(opacity * 255.0f);
    for (int32_t py = 0; py < target.m_dwHeight; ++py) {
        for (int32_t px = 0; px < target.m_dwWidth; ++px) {
            if (px < std::floor(x - r) || px >= std::ceil(x + r) || py < std::floor(y - r) ||
                py >= std::ceil(y + r))
                continue;
            // 32768 is half a pixel in 16.16, so distances run from the pixel's centre and not
            // from its corner.
            const int64_t dx = int64_t(px) * 65536 + 32768 - x16, dy = int64_t(py) * 65536 + 32768 - y16;
            // Each square is shifted back to 16.16 on its own before the sum, and this truncation
            // is part of the rule. Three pixels across give dx = 196608, a shifted square of 9 *
            // 65536, and a distance of 196608 again.
            const int64_t d = std::llrint(
                std::sqrt((long double)((dx * dx >> 16) + (dy * dy >> 16)) / 65536.0L) * 65536.0L);
            // Unlike an air dab, the blur makes no put at all outside the circle. What passes has
            // d below r16, so r16 is above 0 when the weight is divided by it.
            if (d >= r16) continue;
            int64_t sb = 0, sg = 0, sr = 0, sa = 0, n = 0;
            uint32_t last = 0;
            for (int32_t j = -k; j <= k; ++j)
                for (int32_t i = -k; i <= k; ++i) {
                    // Samples beyond the source repeat its border pixel, so n is (2k + 1)^2 even
                    // at the edges. For px = 0 and k = 2 the columns read are 0, 0, 0, 1, 2.
                    const int32_t qx = std::clamp(px + i, 0, src.FPSZ().x - 1);
                    const int32_t qy = std::clamp(py + j, 0, src.FPSZ().y - 1);
                    sBGRA c;
                    c.all = src.getColor(qx, qy);
                    // The weighted form scales each colour by its own alpha, the plain form by
                    // 255, which leaves it unchanged. The division is done per sample; dividing
                    // the sum once would lose less to truncation and give other bytes.
                    const int64_t wa = weighted ? c.A : 255;
                    sb += c.B * wa / 255;
                    sg += c.G * wa / 255;
                    sr += c.R * wa / 255;
                    sa += c.A;
                    ++n;
                    last = c.all;
                }
            sBGRA col;
            if (weighted) {
                // With no alpha under any sample there is no colour to recover, and the divisions
                // below would be by zero, so the pixel is left out.
                if (sa == 0) continue;
                // Dividing by the summed alpha undoes the weighting. A lone blue of 200 at alpha
                // 128 is stored as 100 and comes back as 100 * 255 / 128 = 199, one lower through
                // truncation.
                col.B = uint8_t(std::min<int64_t>(sb * 255 / sa, 255));
                col.G = uint8_t(std::min<int64_t>(sg * 255 / sa, 255));
                col.R = uint8_t(std::min<int64_t>(sr * 255 / sa, 255));
                col.A = uint8_t(sa / n);
            } else {
                col.B = uint8_t(sb / n);
                col.G = uint8_t(sg / n);
                col.R = uint8_t(sr / n);
                // The plain form does not average alpha: it takes that of the last sample read,
                // the one at the lower right of the square.
                col.A = uint8_t(last >> 24);
            }
            // The weight falls linearly from 255 at the centre. At half the radius d * 255 / r16
            // is 127, so w = 128, and with an opacity byte of 127 the put gets 128 * 127 / 255 =
            // 63.
            const uint32_t w = uint32_t(255 - d * 255 / r16);
            out.push_back({px, py, col.all, w * ob / 255});
        }
    }
    return out;
}

void fillTiles(CBlockVMTC& img, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the pattern is the same on every run. All four
    // bytes vary, alpha included, which the weighted form needs to differ from the plain one.
    for (int32_t y = 0; y < img.FPSZ().y; ++y)
        for (int32_t x = 0; x < img.FPSZ().x; ++x)
            img.setPixel(x, y, (uint32_t(x) * 2654435761u + uint32_t(y) * 97u + seed) * 2246822519u);
}

TEST(BlurCircle, BothFormsMatchTheNaiveBlur) {
    CBlockVMTC src(48, 40);
    ASSERT_TRUE(src.isEnable());
    fillTiles(src, 5);
    struct Case {
        int32_t k;
        float x, y, r, opacity;
    };
    for (const Case& c : {Case{0, 10.3f, 12.6f, 4.5f, 1.0f}, Case{2, 1.0f, 38.2f, 6.0f, 0.5f},
                          Case{1, 46.5f, 20.0f, 3.1f, 0.77f}}) {
        for (bool weighted : {true, false}) {
            TMTC target(48, 40);
            ScopedRecorder s;
            // The blur puts through tcDabPut of the context, not through the SetPixelEx4 slot that
            // the air dab tests replace.
            s.ctx.tcDabPut = recordTCDab;
            const bool drawn = weighted ? blurCircleAlpha(target, src, c.k, c.x, c.y, c.r, c.opacity)
                                        : blurCircle(target, src, c.k, c.x, c.y, c.r, c.opacity);
            EXPECT_TRUE(drawn);
            EXPECT_EQ(s.rec.calls, naiveBlur(weighted, target, src, c.k, c.x, c.y, c.r, c.opacity))
                << weighted << " k " << c.k << " at " << c.x << "," << c.y << "\n"
                << show(s.rec.calls);
        }
    }
}

TEST(BlurCircle, UniformOpaqueSourceGivesItsOwnColour) {
    CBlockVMTC src(32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) src.setPixel(x, y, 0xFF336699u);
    TMTC target(32, 32);
    ScopedRecorder s;
    s.ctx.tcDabPut = recordTCDab;
    // Both forms record into the same list, so the loop below checks them together. An opaque
    // uniform source loses nothing to truncation: c * 255 / 255 is c, and so is the mean of equal
    // bytes.
    ASSERT_TRUE(blurCircleAlpha(target, src, 3, 16.0f, 16.0f, 8.0f, 1.0f));
    ASSERT_TRUE(blurCircle(target, src, 3, 16.0f, 16.0f, 8.0f, 1.0f));
    ASSERT_FALSE(s.rec.calls.empty());
    for (const Call& c : s.rec.calls) EXPECT_EQ(c.col, 0xFF336699u);
}

TEST(BlurCircle, TransparentAreaPutsNothingWeightedAndTheMeanPlain) {
    CBlockVMTC src(32, 32); // untouched tiles: white with alpha 0
    TMTC target(32, 32);
    ScopedRecorder s;
    s.ctx.tcDabPut = recordTCDab;
    // The result says that the dab met the target, not that a pixel was put: it is true here
    // although the list stays empty.
    EXPECT_TRUE(blurCircleAlpha(target, src, 1, 16.0f, 16.0f, 5.0f, 1.0f));
    EXPECT_TRUE(s.rec.calls.empty());
    EXPECT_TRUE(blurCircle(target, src, 1, 16.0f, 16.0f, 5.0f, 1.0f));
    ASSERT_FALSE(s.rec.calls.empty());
    for (const Call& c : s.rec.calls) EXPECT_EQ(c.col, 0x00FFFFFFu);
}

TEST(BlurCircle, FalseWhenTheDabMissesTheTarget) {
    CBlockVMTC src(16, 16);
    TMTC target(16, 16);
    ScopedRecorder s;
    s.ctx.tcDabPut = recordTCDab;
    // This dab ends at x = -7, left of the target; the next begins at y = 27, below its 16 rows.
    EXPECT_FALSE(blurCircle(target, src, 1, -10.0f, 5.0f, 3.0f, 1.0f));
    EXPECT_FALSE(blurCircleAlpha(target, src, 1, 5.0f, 30.0f, 3.0f, 1.0f));
    EXPECT_TRUE(s.rec.calls.empty());
}

// ---------------------------------------------------------------------------
// Colour through coverage

class BltColorThroughAlphaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cov.isEnable());
        // Every third diagonal has no coverage, so both the zero and the non-zero path run. The
        // largest value is 30 * 7 + 7 * 5 = 245, which still fits the byte.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) *cov.seek(x, y) = uint8_t((x + y) % 3 == 0 ? 0 : 30 * x + 7 * y);
        fillPattern(dst, 11);
        // The alpha tells the column, 0 to 180 in steps of 20, so a recorded alpha shows which
        // target pixel a put was given.
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) dst.pixelAt(x, y)->A = uint8_t(20 * x);
    }
    TChannel cov{8, 6};
    TMTC dst{10, 10};
};

TEST_F(BltColorThroughAlphaTest, WithoutMaxAlphaEveryPixelOfTheBoxIsPut) {
    ScopedRecorder s;
    s.rec.image = nullptr;
    strokePutSlots().SetPixelEx4 = recordEx4;
    // The box starts at (1, 1) of the coverage and lands on (3, 2) of the target. The put is
    // handed the coverage position, which is why the expected calls count from 1 while the alphas
    // checked below begin at column 3.
    ASSERT_TRUE(bltColorThroughAlpha(dst, cov, {3, 2}, {1, 1, 6, 4}, 0x445566u, 200, false, false));
    std::vector<Call> want;
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 6; ++i) {
            const uint32_t c = cov.getColor(1 + i, 1 + j);
            // Opacity scales the coverage with truncation: 37 at (1, 1) becomes 37 * 200 / 255 =
            // 29. The zero at (2, 1) is put as well, with alpha 0.
            want.push_back({1 + i, 1 + j, 0x445566u, c * 200 / 255});
        }
    EXPECT_EQ(s.rec.calls, want) << show(s.rec.calls);
    // Alphas were left to the put.
    for (size_t n = 0; n < want.size(); ++n) EXPECT_EQ(s.rec.alphaAtCall[n], 20 * (3 + int32_t(n % 6)));
}

TEST_F(BltColorThroughAlphaTest, MaxAlphaSkipsZeroCoverageAndRaisesTheAlphaFirst) {
    ScopedRecorder s;
    strokePutSlots().SetPixelEx4 = recordEx4;
    // The call raises alphas in dst itself, so the old values have to be kept in a copy.
    const TMTC before(dst);
    ASSERT_TRUE(bltColorThroughAlpha(dst, cov, {2, 3}, {0, 0, 8, 6}, 0x445566u, 255, true, false));
    size_t n = 0;
    for (int32_t j = 0; j < 6; ++j)
        for (int32_t i = 0; i < 8; ++i) {
            const uint32_t c = cov.getColor(i, j);
            const uint8_t oldA = before.pixelAt(2 + i, 3 + j)->A;
            if (c == 0) {
                // A skipped pixel must keep its alpha too, not only its colour.
                EXPECT_EQ(dst.getColor(2 + i, 3 + j), before.getColor(2 + i, 3 + j));
                continue;
            }
            ASSERT_LT(n, s.rec.calls.size());
            EXPECT_EQ(s.rec.calls[n], (Call{i, j, 0x445566u, c}));
            // The recorded alpha is the one the put found in the pixel. Coverage 30 over alpha 60
            // leaves 60; coverage 210 at (7, 0) over alpha 180 has already raised it to 210.
            EXPECT_EQ(s.rec.alphaAtCall[n], std::max<uint32_t>(oldA, c));
            ++n;
        }
    // Catches extra puts after the last expected one, which the loop alone would not notice.
    EXPECT_EQ(n, s.rec.calls.size());
}

TEST_F(BltColorThroughAlphaTest, PlainPutGoesThroughTheDefaultPut) {
    ScopedRecorder s;
    strokePutSlots().SetPixelEx4 = recordEx4;
    strokePutSlots().innerPut32 = recordInner32;
    // The last argument selects the default put, so the calls arrive at innerPut32 without
    // coordinates. Coverage 0 at (0, 0) is still put, as only the max-alpha form skips it.
    ASSERT_TRUE(bltColorThroughAlpha(dst, cov, {0, 0}, {0, 0, 2, 1}, 0x1u, 255, false, true));
    EXPECT_EQ(s.rec.calls,
              (std::vector<Call>{{-1, -1, 1, cov.getColor(0, 0)}, {-1, -1, 1, cov.getColor(1, 0)}}));
}

TEST_F(BltColorThroughAlphaTest, ClipsToBothImagesAndFailsWithoutOverlap) {
    ScopedRecorder s;
    strokePutSlots().SetPixelEx4 = recordEx4;
    ASSERT_TRUE(bltColorThroughAlpha(dst, cov, {7, -2}, {0, 0, 8, 6}, 0, 255, false, false));
    // Columns 0..2 of the coverage land on 7..9, rows 2..5 on 0..3.
    ASSERT_EQ(s.rec.calls.size(), 12u);
    EXPECT_EQ(s.rec.calls.front().x, 0);
    EXPECT_EQ(s.rec.calls.front().y, 2);
    EXPECT_EQ(s.rec.calls.back().x, 2);
    EXPECT_EQ(s.rec.calls.back().y, 5);
    // Cleared so that the final check speaks only for the three failing calls: a target position
    // just past the right edge, a box starting just past the coverage, and a target without
    // pixels.
    s.rec.calls.clear();
    EXPECT_FALSE(bltColorThroughAlpha(dst, cov, {10, 0}, {0, 0, 8, 6}, 0, 255, false, false));
    EXPECT_FALSE(bltColorThroughAlpha(dst, cov, {0, 0}, {8, 0, 4, 4}, 0, 255, true, false));
    TMTC empty;
    EXPECT_FALSE(bltColorThroughAlpha(empty, cov, {0, 0}, {0, 0, 8, 6}, 0, 255, false, false));
    EXPECT_TRUE(s.rec.calls.empty());
}

TEST(BltColorThroughAlphaRows, PlainPutsGiveThePerPixelBytesOnAnyThreadCount) {
    // The plain puts run a row at a time, rows shared out; every byte must be
    // that of the put called pixel by pixel, zero coverage and opaque
    // pixels included.
    std::mt19937 rng(5);
    TChannel cov(301, 203);
    for (int32_t y = 0; y < cov.m_dwHeight; ++y)
        for (int32_t x = 0; x < cov.m_dwWidth; ++x) {
            // One random number decides the kind by its low two bits: a quarter zero, a quarter
            // full, the rest taken from higher bits.
            const uint32_t r = rng();
            *cov.seek(x, y) = uint8_t(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : r >> 8);
        }
    TMTC src(320, 220);
    for (int32_t y = 0; y < src.m_dwHeight; ++y)
        for (int32_t x = 0; x < src.m_dwWidth; ++x) {
            // A quarter of the pixels is opaque, a quarter has alpha 0 and the rest any alpha, so
            // each branch a row put may have for these is met.
            const uint32_t r = rng();
            src.pixelAt(x, y)->all = (r & 3) == 0 ? r | 0xFF000000u : (r & 3) == 1 ? r & 0x00FFFFFFu : r;
        }
    // The cases reach the inner put both ways: through setPixelEx4Thunk in the stroke slot and,
    // with plain set, through the default put.
    const struct {
        fptrPixelPut4core inner;
        uint32_t opacity;
        bool plain;
    } cases[] = {{putPixelAlphaOver, 255, false}, {putPixelAlphaOver, 170, true}, {pixelPutAlpha, 99, false}};
    for (const auto& c : cases)
        for (const int32_t threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << " threads " << threads);
            ScopedRecorder s;
            strokePutSlots().SetPixelEx4 = setPixelEx4Thunk;
            strokePutSlots().innerPut32 = c.inner;
            CPixelThreadsScope pool(threads);
            TMTC got(src), want(src);
            // Chosen so that nothing is clipped: 13 + 290 fits in 320 and 2 + 290 in 301, likewise
            // for the rows. The reference loop can therefore do without clipping.
            const sPos at{13, 9};
            const sBox box{2, 1, 290, 200};
            ASSERT_TRUE(bltColorThroughAlpha(got, cov, at, box, 0x00336699u, c.opacity, false, c.plain));
            for (int32_t y = 0; y < box.h; ++y)
                for (int32_t x = 0; x < box.w; ++x)
                    c.inner(want.pixelAt(at.x + x, at.y + y), 0x00336699u,
                            mul255(cov.getColor(box.x + x, box.y + y), c.opacity));
            // Whole rows of the target are compared, beyond the box as well, so a row put that
            // runs past its end is caught.
            for (int32_t y = 0; y < want.m_dwHeight; ++y)
                ASSERT_EQ(0, std::memcmp(got.pixelAt(0, y), want.pixelAt(0, y), size_t(want.m_dwWidth) * 4))
                    << "row " << y;
        }
}

TEST_F(BltColorThroughAlphaTest, RealPutsPaintTheColourByCoverage) {
    // The default puts end to end: pixelPutAlpha moves the colour by the
    // coverage; the max-alpha form leaves the alpha at least the coverage.
    ScopedRecorder s;
    strokePutSlots().innerPut32 = pixelPutAlpha;
    TMTC a(10, 10);
    // Starting from transparent black makes the result readable: white moved in by coverage c
    // leaves c in the colour, and the raised alpha is max(0, c). Skipped pixels stay 0, which
    // equals their coverage.
    a.PixelFill(0x00000000u);
    ASSERT_TRUE(bltColorThroughAlpha(a, cov, {0, 0}, {0, 0, 8, 6}, 0x00FFFFFFu, 255, true, true));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t c = cov.getColor(x, y);
            const sBGRA p = *a.pixelAt(x, y);
            EXPECT_EQ(p.A, c);
            EXPECT_EQ(p.R, c) << x << "," << y;
        }
}

TEST(BlitForwarders, CallThePartBlitsOfTheSecondImage) {
    TMTC src(6, 6), a(6, 6), b(6, 6);
    fillPattern(src, 2);
    // a and b start identical; each forwarder then changes a while the direct call on src changes
    // b in the same way.
    fillPattern(a, 9);
    fillPattern(b, 9);
    const sBox box{1, 1, 3, 3};
    ASSERT_TRUE(fwdBltMulPart(a, src, {2, 2}, 180, box));
    ASSERT_TRUE(src.BltMulPart(b, {2, 2}, 180, box));
    // Compared here already, because the later blits partly cover the area written at (2, 2).
    EXPECT_EQ(hashImage(a), hashImage(b));
    // The last three boxes of 3 x 3 land on separate corners, so none hides a difference left by
    // another, and one comparison at the end is enough.
    ASSERT_TRUE(fwdBltAddPart(a, src, {0, 0}, 99, box));
    ASSERT_TRUE(src.BltAddPart(b, {0, 0}, 99, box));
    ASSERT_TRUE(fwdBltSubPart(a, src, {3, 0}, 255, box));
    ASSERT_TRUE(src.BltSubPart(b, {3, 0}, 255, box));
    ASSERT_TRUE(fwdBltPartEx2(a, src, {0, 3}, box, 140));
    // This form takes its put as an argument; the forwarder has none and must behave as if given
    // putPixelColorAlpha.
    ASSERT_TRUE(src.bltPartEx2(b, {0, 3}, box, 140, putPixelColorAlpha));
    EXPECT_EQ(hashImage(a), hashImage(b));
}

} // namespace
