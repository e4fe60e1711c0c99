// The area-averaging resampler, the transform's area samplers, the fitting,
// rotating and halving routines.
//
// Scaled layers and masks end up in replayed drawings, so every byte is held
// exactly, never to a tolerance. The reference written here walks each
// destination pixel's source area on its own, in single precision and in
// the order the resampling rules give (a partial first row's span scaled by
// its coverage, whole rows added, a partial last row's span scaled), and
// stores by each class's rule: the 32-bit store adds a bias of a hundredth,
// the one-byte stores truncate the plain mean. Golden hashes per scaler and
// ratio pin the results as well; each was reviewed once against this
// reference (the test checks both).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "image/scaleImage.h"

namespace {

// Holds the scalers and samplers to a second, plainly written calculation. A test loads seeded
// random pixels, runs the routine on a target filled with a sentinel, and then works out the
// expected value of a target pixel: area1616 gives its source area, walk1616 limits that to the
// source, walk adds it up through a reader, and a store function turns the sums into bytes. The
// additions are in single precision, so their order belongs to the expected result and must match
// the resampler's. Later tests cover the 1/64-pixel box samplers, halving, rotation and fitting.
constexpr uint32_t kSentinel = 0x5A3C1E0Fu;
// The one-byte counterpart. A random result can happen to equal it, so it serves to show untouched
// bytes, not written ones.
constexpr uint8_t kSentinel8 = 0xA5;

// Pixels from a seed; a quarter fully transparent, a quarter opaque, so the
// alpha-weighted paths meet both ends.
std::vector<uint32_t> randomPixels(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(size_t(w) * size_t(h));
    for (auto& c : v) {
        c = rng();
        const uint32_t k = rng() % 4;
        if (k == 0)
            c &= 0x00FFFFFFu;
        else if (k == 1)
            c |= 0xFF000000u;
    }
    return v;
}

// Keeps the low eight bits of a draw, one draw a byte.
std::vector<uint8_t> randomBytes(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// px must hold w * h pixels, row by row. A failed Resize leaves this helper alone; the calling
// test goes on.
void load(TMTC& img, int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    ASSERT_TRUE(img.Resize(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img.pixelAt(x, y)->all = px[size_t(y) * w + x];
}

void load(TChannel& ch, int32_t w, int32_t h, const std::vector<uint8_t>& px) {
    ASSERT_TRUE(ch.Resize(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch.seek(x, y) = px[size_t(y) * w + x];
}

// The cast drops the bits above the wanted byte: for 0x80405060 a shift of 24 gives 0x80 and a
// shift of 16 gives 0x40.
uint8_t byteOf(uint32_t c, int shift) {
    return uint8_t(c >> shift);
}

// ---- the naive reference ----

// An area in source pixels.
struct Area {
    double x0, y0, x1, y1;
};

// Length of the part of [a0, a1) that lies in pixel [i, i + 1). For 0.25 to 3.75, pixel 0 gives
// 0.75, pixel 1 gives 1, and pixel 4 would give -0.25, which the outer max turns into 0.
double overlap(double a0, double a1, int64_t i) {
    return std::max(0.0, std::min(a1, double(i + 1)) - std::max(a0, double(i)));
}

// sum over the area of weight * f(x, y) and of weight.
struct Sums {
    double value = 0, weight = 0;
};

// Adds f over the area in double precision, a pixel counting by its covered fraction and, if
// weightOf is given, by that too. For 0.25 to 3.75 across and 0.5 to 2.5 down the weights add up
// to 3.5 * 2 = 7. An empty weightOf tests false and counts as 1.
Sums integrate(const Area& a, const std::function<double(int64_t, int64_t)>& f,
               const std::function<double(int64_t, int64_t)>& weightOf = nullptr) {
    Sums s;
    // The bounds take in the rows the area touches and no more: 0.5 to 2.5 visits rows 0, 1 and 2,
    // while 1 to 3 visits rows 1 and 2.
    for (int64_t j = int64_t(std::floor(a.y0)); j < int64_t(std::ceil(a.y1)); ++j) {
        const double wy = overlap(a.y0, a.y1, j);
        for (int64_t i = int64_t(std::floor(a.x0)); i < int64_t(std::ceil(a.x1)); ++i) {
            const double w = overlap(a.x0, a.x1, i) * wy * (weightOf ? weightOf(i, j) : 1.0);
            s.value += w * f(i, j);
            s.weight += w;
        }
    }
    return s;
}

// ---- the exact reference ----

// Sums of up to four channels of one area.
using Val = std::array<float, 4>;
using ReadFn = std::function<Val(int64_t, int64_t)>;

// One axis of an area: the pixel it starts in, the first whole pixel, the
// count of whole pixels (-1 inside one pixel), the pixel of the trailing
// border, the covered fractions of the border pixels and the extent.
struct Axis {
    // When n is -1 the extent has no inner pixel edge, and w0 and w1 no longer describe covered
    // parts; walk does not use them then.
    int64_t first, whole, n, last;
    float w0, w1, len;
};

// An extent with `shift` fraction bits (16 for the resampler, 6 for the box
// samplers).
Axis axisFixed(int64_t a0, int64_t a1, int shift) {
    // Positions must not be negative, since the integer divisions round towards zero. With 6
    // fraction bits, 70 to 200 gives up = 128 and down = 192: first pixel 1, one whole pixel 2,
    // trailing pixel 3, borders 58/64 and 8/64, length 130/64. For 70 to 100, up = 128 lies beyond
    // down = 64, so n is -1.
    const int64_t one = int64_t(1) << shift;
    const int64_t up = (a0 + one - 1) / one * one, down = a1 / one * one;
    const float unit = 1.0f / float(one);
    return {a0 / one,
            up / one,
            (down - up) / one,
            down / one,
            float(up - a0) * unit,
            float(a1 - down) * unit,
            float(a1 - a0) * unit};
}

// The same split for positions already in pixels. 2.2 to 2.7 rounds up to 3 and down to 2, so n is
// -1: inside one pixel.
Axis axisFloat(float a0, float a1) {
    const float up = std::ceil(a0), down = std::floor(a1);
    return {int64_t(std::floor(a0)),
            int64_t(up),
            int64_t(down) - int64_t(up),
            int64_t(down),
            up - a0,
            a1 - down,
            a1 - a0};
}

// Single-precision additions are not associative, so the order in which callers add decides the
// last bits of a sum, and through the truncating stores it can decide a byte.
void addTo(Val& sum, const Val& v, float w) {
    for (int k = 0; k < 4; ++k) sum[k] += v[k] * w;
}
void addTo(Val& sum, const Val& v) {
    for (int k = 0; k < 4; ++k) sum[k] += v[k];
}

// Adds one row of the area onto sum: the covered part of the first pixel, the whole pixels, the
// covered part of the last one. Passing a running sum in continues it pixel by pixel, which can
// round differently from adding a finished row total.
Val span(const Axis& X, int64_t row, const ReadFn& read, Val sum = {}) {
    if (X.w0 > 0) addTo(sum, read(X.first, row), X.w0);
    for (int64_t i = 0; i < X.n; ++i) addTo(sum, read(X.whole + i, row));
    // An extent ending on a pixel edge has w1 = 0 and last one pixel past it. At the right edge of
    // the source that pixel does not exist, so it must not be read.
    if (X.w1 > 0) addTo(sum, read(X.last, row), X.w1);
    return sum;
}

// The sums of an area and the covered area the mean divides by.
struct Walk {
    Val sum{};
    float total = 0;
};

Walk walk(const Axis& X, const Axis& Y, const ReadFn& read) {
    Walk r;
    // Inside one pixel in both directions the value is the pixel itself with a total of 1. No
    // division by a tiny area takes place.
    if (X.n < 0 && Y.n < 0) {
        r.sum = read(X.first, Y.first);
        r.total = 1;
    } else if (X.n < 0) {
        // Inside one column the covered width would be a factor of both the sum and the total, so
        // it is left out of both, and the total is the height alone.
        if (Y.w0 > 0) addTo(r.sum, read(X.first, Y.first), Y.w0);
        for (int64_t j = 0; j < Y.n; ++j) addTo(r.sum, read(X.first, Y.whole + j));
        if (Y.w1 > 0) addTo(r.sum, read(X.first, Y.last), Y.w1);
        r.total = Y.len;
    } else if (Y.n < 0) {
        // Inside one row the same holds for the covered height: the total is the width.
        r.sum = span(X, Y.first, read);
        r.total = X.len;
    } else {
        // A partial row is summed from zero and then scaled by its coverage, whereas a whole row
        // goes straight into the running sum. Scaling the pixels one by one, or adding row totals,
        // would round differently.
        if (Y.w0 > 0) addTo(r.sum, span(X, Y.first, read), Y.w0);
        for (int64_t j = 0; j < Y.n; ++j) r.sum = span(X, Y.whole + j, read, r.sum);
        if (Y.w1 > 0) addTo(r.sum, span(X, Y.last, read), Y.w1);
        r.total = X.len * Y.len;
    }
    return r;
}

// The resampler's area of a 16.16 rectangle over a source of size src:
// right and bottom edges limited to the source, an area left empty by that
// taking the one pixel it starts in.
Walk walk1616(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const sSize& src, const ReadFn& read) {
    // Limits the far edges in 64 bits. The near edges are expected not to be negative, which holds
    // for areas made from clipped boxes.
    x1 = std::min(x1, int64_t(src.x) << 16);
    y1 = std::min(y1, int64_t(src.y) << 16);
    // A rate rounded up can push the start past the source. For 1 to 1000 the rate is 66, so pixel
    // 999 starts at 65934 and the limit of 65536 puts the end at 65536; the start is moved back to
    // pixel 0 and the whole pixel is taken. A rate of 0 gives an area without width, which ends up
    // here too.
    if (x1 <= x0) {
        x0 = std::clamp<int64_t>(x0 >> 16, 0, src.x - 1) << 16;
        x1 = x0 + 65536;
    }
    if (y1 <= y0) {
        y0 = std::clamp<int64_t>(y0 >> 16, 0, src.y - 1) << 16;
        y1 = y0 + 65536;
    }
    return walk(axisFixed(x0, x1, 16), axisFixed(y0, y1, 16), read);
}

// Drops the fraction and limits the value to 0 to 255. The comparison v > 0 is false for a NaN, so
// that gives 0 as well and is not cast to int.
int truncClamp(float v) {
    return v > 0 ? (v >= 255 ? 255 : int(v)) : 0;
}
// Rounds to the nearest whole number; in the default rounding mode a half goes to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int roundClamp(float v) {
    return v > 0 ? (v >= 255 ? 255 : int(std::nearbyint(v))) : 0;
}

// The stores. 32-bit plain: the bias before dividing, or after it for an
// area below one pixel.
int storePlain(float sum, float total) {
    // Dividing the bias by a small area would blow it up: for an area of 66/65536 of a pixel, 0.01
    // becomes nearly ten levels. So below one pixel it is added after the division.
    return total >= 1 ? truncClamp((0.01f + sum) / total) : truncClamp(sum / total + 0.01f);
}
// 32-bit alpha-weighted, from c * A and A sums.
uint32_t storePremul(const Val& s, float total) {
    // Without alpha there is nothing to divide the colours by, so the result is a fixed white with
    // alpha 0.
    if (s[3] == 0) return 0x00FFFFFFu;
    // Alpha is averaged over the area, the colours over the alpha. For a transparent pixel beside
    // an opaque red one the sums are 65025 of red and 255 of alpha over an area of 2: alpha 127.5
    // is cut to 127 and red stays 255.
    return uint32_t(truncClamp(s[3] / total + 0.01f)) << 24 |
           uint32_t(truncClamp(s[0] / s[3] + 0.01f)) << 16 | uint32_t(truncClamp(s[1] / s[3] + 0.01f)) << 8 |
           uint32_t(truncClamp(s[2] / s[3] + 0.01f));
}
// One byte: the plain mean truncated.
int storeByte(float sum, float total) {
    return truncClamp(sum / total);
}

ReadFn plainReader(const std::vector<uint32_t>& px, int32_t w) {
    // Holds the pixel vector by reference, so the vector must outlive the reader. The four sums
    // are in the order R, G, B, A, which the stores rely on.
    return [&px, w](int64_t i, int64_t j) {
        const uint32_t p = px[size_t(j) * w + i];
        return Val{float(byteOf(p, 16)), float(byteOf(p, 8)), float(byteOf(p, 0)), float(p >> 24)};
    };
}
ReadFn premulReader(const std::function<sBGRA(int64_t, int64_t)>& read) {
    // Keeps a copy of the read function, but what that function itself refers to must still be
    // alive. A product is at most 255 * 255 = 65025, which a float holds exactly.
    return [read](int64_t i, int64_t j) {
        const sBGRA p = read(i, j);
        return Val{float(uint32_t(p.R) * p.A), float(uint32_t(p.G) * p.A), float(uint32_t(p.B) * p.A),
                   float(p.A)};
    };
}
ReadFn byteReader(const std::vector<uint8_t>& px, int32_t w) {
    // Fills the first of the four sums and leaves the others at 0, so one walk serves pixels and
    // bytes alike.
    return [&px, w](int64_t i, int64_t j) { return Val{float(px[size_t(j) * w + i]), 0, 0, 0}; };
}

uint32_t refPlainPixel(const Walk& r) {
    // Alpha is averaged like a fourth colour here, with no weighting of the others by it.
    return uint32_t(storePlain(r.sum[3], r.total)) << 24 | uint32_t(storePlain(r.sum[0], r.total)) << 16 |
           uint32_t(storePlain(r.sum[1], r.total)) << 8 | uint32_t(storePlain(r.sum[2], r.total));
}

// The 16.16 area of destination pixel (dx, dy) of a scale from sb to db.
struct Area1616 {
    int64_t x0, y0, x1, y1;
};
// Steps from the box's own corner by the 16.16 rate. From 9 to 4 pixels the rate is 147456 (2.25),
// so the second pixel covers 2.25 to 4.5. Both boxes must already be clipped, because the rate
// comes from their sizes.
Area1616 area1616(const sBox& sb, const sBox& db, int32_t dx, int32_t dy) {
    const int64_t rx = fixDiv(sb.w, db.w), ry = fixDiv(sb.h, db.h);
    const int64_t x0 = (int64_t(sb.x) << 16) + int64_t(dx - db.x) * rx;
    const int64_t y0 = (int64_t(sb.y) << 16) + int64_t(dy - db.y) * ry;
    return {x0, y0, x0 + rx, y0 + ry};
}

// The whole path for one destination pixel: its area, limited to the source, then summed through
// the given reader.
Walk walkScale(const sBox& sb, const sBox& db, const sSize& src, int32_t dx, int32_t dy, const ReadFn& read) {
    const Area1616 a = area1616(sb, db, dx, dy);
    return walk1616(a.x0, a.y0, a.x1, a.y1, src, read);
}

// The box samplers' rounded alpha-weighted mean; false when no alpha.
bool refBox(sBGRA& out, const Axis& X, const Axis& Y, const ReadFn& premul) {
    // Colours are divided by the alpha sum and alpha by the covered area, then rounded, not
    // truncated. When the alpha sum is 0, out is left as it was.
    const Walk r = walk(X, Y, premul);
    if (r.sum[3] == 0) return false;
    out.R = uint8_t(roundClamp(r.sum[0] / r.sum[3]));
    out.G = uint8_t(roundClamp(r.sum[1] / r.sum[3]));
    out.B = uint8_t(roundClamp(r.sum[2] / r.sum[3]));
    out.A = uint8_t(roundClamp(r.sum[3] / r.total));
    return true;
}

// Mixes a byte in by xor before the multiplication, wrapping in 64 bits, so the order of the bytes
// matters. Passing an earlier result as h continues the hash over another buffer.
uint64_t fnv1a(const void* data, size_t n, uint64_t h = 14695981039346656037ull) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

std::string at(int32_t x, int32_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The source box as the scaler clips it.
sBox clipped(sBox b, const sSize& s) {
    // Cuts the box to the image: {-2, -1, 8, 6} on 6 x 5 becomes {0, 0, 6, 5}. A box that misses
    // the image would come out with a size of 0 or less, so the callers pass boxes that overlap.
    const int32_t x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
    const int32_t x1 = std::min(b.x + b.w, s.x), y1 = std::min(b.y + b.h, s.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

struct ScaleCase {
    const char* name;
    sSize src, dst;
    sBox srcBox, dstBox;
};

// The last three entries use part boxes. Clipping changes the ratio as well as the place: {2, 1,
// 5, 5} on a 4 x 4 target leaves {2, 1, 2, 3}, so the 6 x 6 source is reduced 3 : 1 across and 2 :
// 1 down.
const ScaleCase kScaleCases[] = {
    {"2x reduction", {8, 6}, {4, 3}, {0, 0, 8, 6}, {0, 0, 4, 3}},
    {"1.5x enlargement", {4, 4}, {6, 6}, {0, 0, 4, 4}, {0, 0, 6, 6}},
    {"3:1", {9, 9}, {3, 3}, {0, 0, 9, 9}, {0, 0, 3, 3}},
    {"odd reduction", {7, 5}, {3, 2}, {0, 0, 7, 5}, {0, 0, 3, 2}},
    {"odd enlargement", {5, 3}, {8, 7}, {0, 0, 5, 3}, {0, 0, 8, 7}},
    {"reduce x, enlarge y", {10, 4}, {3, 9}, {0, 0, 10, 4}, {0, 0, 3, 9}},
    {"1xN reduction", {1, 9}, {1, 4}, {0, 0, 1, 9}, {0, 0, 1, 4}},
    {"1xN enlargement", {1, 3}, {1, 7}, {0, 0, 1, 3}, {0, 0, 1, 7}},
    {"Nx1 reduction", {9, 1}, {4, 1}, {0, 0, 9, 1}, {0, 0, 4, 1}},
    {"Nx1 enlargement", {3, 1}, {7, 1}, {0, 0, 3, 1}, {0, 0, 7, 1}},
    {"1x1 to 5x3", {1, 1}, {5, 3}, {0, 0, 1, 1}, {0, 0, 5, 3}},
    {"sub-boxes", {12, 10}, {9, 9}, {3, 2, 7, 5}, {1, 2, 6, 4}},
    {"source box clipped", {6, 5}, {5, 5}, {-2, -1, 8, 6}, {0, 0, 4, 3}},
    {"destination box clipped", {6, 6}, {4, 4}, {0, 0, 6, 6}, {2, 1, 5, 5}},
};

// Runs scale (or scale2) of a case over random images and holds every
// destination pixel to the naive mean; pixels outside the clipped
// destination box keep their sentinel.
template <class Run> void forEachCase(Run run) {
    // The seed counts up with the table, so a case added at the end leaves the pixels of the
    // earlier ones alone. A fatal assertion in run returns from that call, and the next case is
    // still tried.
    uint32_t seed = 11;
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        run(c, seed++);
    }
}

} // namespace

// ------------------------------------------------------------ CScaleImage

TEST(CScaleImage, StartsWithEmptySizesAndUnitRate) {
    // Even a scaler without pixels must start from defined sizes, and from a rate of 1.0 in both
    // directions.
    CScaleImageBYTE s(nullptr, {0, 0}, {0, 0});
    EXPECT_EQ(s.srcSize, (sSize{0, 0}));
    EXPECT_EQ(s.dstSize, (sSize{0, 0}));
    EXPECT_EQ(s.rate, (sFXPos{FIX_ONE, FIX_ONE}));
}

// Holds scale to the reference over the whole table. Besides the pixels it checks the boxes and
// the rate the scaler leaves in its fields, which must be those of the clipped boxes.
TEST(CScaleImage, PlainScaleMatchesTheAreaWeightedMean) {
    forEachCase([](const ScaleCase& c, uint32_t seed) {
        const auto px = randomPixels(c.src.x, c.src.y, seed);
        TMTC src, dst(c.dst);
        load(src, c.src.x, c.src.y, px);
        dst.PixelFill(kSentinel);
        CScaleImageTMTC s(&src, &dst);
        ASSERT_TRUE(s.scale(c.srcBox, c.dstBox));
        // Clipped here on its own, so the scaler's clipping is tested against a separate
        // calculation.
        const sBox sb = clipped(c.srcBox, c.src), db = clipped(c.dstBox, c.dst);
        EXPECT_EQ(s.srcBox, sb);
        EXPECT_EQ(s.dstBox, db);
        EXPECT_EQ(s.rate, (sFXPos{fixDiv(sb.w, db.w), fixDiv(sb.h, db.h)}));
        for (int32_t y = 0; y < c.dst.y; ++y)
            for (int32_t x = 0; x < c.dst.x; ++x) {
                const uint32_t got = dst.getColor(x, y);
                // Outside the clipped box the sentinel must still be there: the scaler may not
                // clear the rest of the target.
                if (!ptInBox(db, {x, y})) {
                    EXPECT_EQ(got, kSentinel) << at(x, y);
                    continue;
                }
                EXPECT_EQ(got, refPlainPixel(walkScale(sb, db, c.src, x, y, plainReader(px, c.src.x))))
                    << at(x, y);
            }
    });
}

// The same procedure for scale2, where a pixel's colour counts by its alpha, so the reader
// delivers products and the store divides by the alpha sum.
TEST(CScaleImage, AlphaWeightedScaleMatchesTheAlphaWeightedMean) {
    forEachCase([](const ScaleCase& c, uint32_t seed) {
        const auto px = randomPixels(c.src.x, c.src.y, seed);
        TMTC src, dst(c.dst);
        load(src, c.src.x, c.src.y, px);
        dst.PixelFill(kSentinel);
        CScaleImageTMTC s(&src, &dst);
        ASSERT_TRUE(s.scale2(c.srcBox, c.dstBox));
        const sBox sb = clipped(c.srcBox, c.src), db = clipped(c.dstBox, c.dst);
        for (int32_t y = 0; y < c.dst.y; ++y)
            for (int32_t x = 0; x < c.dst.x; ++x) {
                const uint32_t got = dst.getColor(x, y);
                if (!ptInBox(db, {x, y})) {
                    EXPECT_EQ(got, kSentinel) << at(x, y);
                    continue;
                }
                const Walk w = walkScale(sb, db, c.src, x, y, premulReader([&](int64_t i, int64_t j) {
                                             sBGRA p;
                                             p.all = px[size_t(j) * c.src.x + i];
                                             return p;
                                         }));
                // A transparent area gives white with alpha 0.
                EXPECT_EQ(got, storePremul(w.sum, w.total)) << at(x, y);
            }
    });
}

// At rate 1 an area is exactly one whole pixel, so the plain store computes (c + 0.01) / 1 and
// truncates back to c. In the weighted path c * A / A gives c again, provided A is not 0.
TEST(CScaleImage, EqualBoxesReproduceEveryPixel) {
    const auto px = randomPixels(7, 5, 3);
    TMTC src, plain(7, 5), weighted(7, 5);
    load(src, 7, 5, px);
    CScaleImageTMTC a(&src, &plain), b(&src, &weighted);
    ASSERT_TRUE(a.scale({0, 0, 7, 5}, {0, 0, 7, 5}));
    ASSERT_TRUE(b.scale2({0, 0, 7, 5}, {0, 0, 7, 5}));
    EXPECT_EQ(a.rate, (sFXPos{FIX_ONE, FIX_ONE}));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const uint32_t p = px[size_t(y) * 7 + x];
            EXPECT_EQ(plain.getColor(x, y), p) << at(x, y);
            // Without alpha a pixel has no colour to keep.
            EXPECT_EQ(weighted.getColor(x, y), (p >> 24) ? p : 0x00FFFFFFu) << at(x, y);
        }
}

// Four times 255 with the bias is 1020.01, and a quarter of it is just over 255. The store must
// stop at 255 and not wrap.
TEST(CScaleImage, HalvingWhiteKeepsFullValues) {
    TMTC src(2, 2), dst(1, 1);
    src.PixelFill(0xFFFFFFFFu);
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale({0, 0, 2, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(dst.getColor(0, 0), 0xFFFFFFFFu);
}

TEST(CScaleImage, UniformImagesStayUniformAtAwkwardRatios) {
    // Weighted borders make float sums land just below the whole value; the
    // 32-bit store's bias lifts them back. The one-byte stores have no bias:
    // they give the truncated single-precision mean, one level lower where
    // the sum falls short.
    const sSize sizes[] = {{7, 3}, {10, 10}, {13, 5}, {100, 33}, {3, 7}};
    // Pairs the sizes with one another in both directions, equal ones included, so whole,
    // fractional and mixed ratios meet the same three levels.
    for (const sSize& s : sizes)
        for (const sSize& d : sizes) {
            SCOPED_TRACE(std::to_string(s.x) + "x" + std::to_string(s.y) + " -> " + std::to_string(d.x) +
                         "x" + std::to_string(d.y));
            for (uint8_t v : {uint8_t(255), uint8_t(1), uint8_t(173)}) {
                TMTC src(s), dst(d), dst2(d), grey(d);
                TChannel ch(s), chDst(d);
                // The product puts v into all four bytes, alpha too, so one comparison checks the
                // four channels at once.
                src.PixelFill(0x01010101u * v);
                ch.PixelFill(v);
                CScaleImageTMTC a(&src, &dst), b(&src, &dst2);
                CScaleImageCH c(&ch, &chDst);
                CScaleImageCH2TMTC g(&ch, &grey);
                const std::vector<uint8_t> flat(size_t(s.x) * s.y, v);
                ASSERT_TRUE(a.scale(boxFromSize(s), boxFromSize(d)));
                ASSERT_TRUE(b.scale2(boxFromSize(s), boxFromSize(d)));
                ASSERT_TRUE(c.scale(boxFromSize(s), boxFromSize(d)));
                ASSERT_TRUE(g.scale(boxFromSize(s), boxFromSize(d)));
                for (int32_t y = 0; y < d.y; ++y)
                    for (int32_t x = 0; x < d.x; ++x) {
                        ASSERT_EQ(dst.getColor(x, y), 0x01010101u * v) << at(x, y);
                        ASSERT_EQ(dst2.getColor(x, y), 0x01010101u * v) << at(x, y);
                        // The expected byte is worked out from a flat array instead of being v
                        // itself, since without a bias the truncated mean may lie a level below.
                        const Walk w =
                            walkScale(boxFromSize(s), boxFromSize(d), s, x, y, byteReader(flat, s.x));
                        const uint32_t b = uint32_t(storeByte(w.sum[0], w.total));
                        ASSERT_EQ(chDst.getColor(x, y), b) << at(x, y);
                        ASSERT_EQ(grey.getColor(x, y), 0xFF000000u | 0x010101u * b) << at(x, y);
                    }
            }
        }
}

// In the plain mean (0.01 + 255) / 2 gives 127 for red and for alpha alike. In the weighted one
// only alpha halves: the transparent pixel adds nothing to the red sum, which divided by its alpha
// gives 255 again.
TEST(CScaleImage, PlainScaleAveragesAlphaLikeAColourAlphaWeightedDoesNot) {
    // Transparent black beside opaque red.
    TMTC src(2, 1), plain(1, 1), weighted(1, 1);
    src.pixelAt(0, 0)->all = 0x00000000u;
    src.pixelAt(1, 0)->all = 0xFFFF0000u;
    CScaleImageTMTC a(&src, &plain), b(&src, &weighted);
    ASSERT_TRUE(a.scale({0, 0, 2, 1}, {0, 0, 1, 1}));
    ASSERT_TRUE(b.scale2({0, 0, 2, 1}, {0, 0, 1, 1}));
    // The transparent pixel's black bleeds into the plain mean.
    EXPECT_EQ(plain.getColor(0, 0), 0x7F7F0000u);
    EXPECT_EQ(weighted.getColor(0, 0), 0x7FFF0000u);
}

// The colour 0x123456 under the zero alpha must not come through.
TEST(CScaleImage, AlphaWeightedScaleOfATransparentAreaGivesTransparentWhite) {
    TMTC src(4, 4), dst(2, 2);
    src.PixelFill(0x00123456u);
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale2({0, 0, 4, 4}, {0, 0, 2, 2}));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(dst.getColor(x, y), 0x00FFFFFFu);
}

// A box that is empty, or becomes empty by clipping, makes both calls return false. {3, 0, 2, 2}
// begins right at the edge of the 3-wide target, and the source box {-5, 0, 5, 4} ends at column
// 0.
TEST(CScaleImage, EmptyAreasAreRefusedWithoutWriting) {
    TMTC src(4, 4), dst(3, 3);
    src.PixelFill(0xFF102030u);
    struct {
        const char* name;
        sBox srcBox, dstBox;
    } const cases[] = {
        {"empty destination box", {0, 0, 4, 4}, {1, 1, 0, 2}},
        {"destination box outside", {0, 0, 4, 4}, {3, 0, 2, 2}},
        {"negative destination box", {0, 0, 4, 4}, {0, 0, -2, 2}},
        {"empty source box", {1, 1, 2, 0}, {0, 0, 3, 3}},
        {"source box outside", {-5, 0, 5, 4}, {0, 0, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dst.PixelFill(kSentinel);
        CScaleImageTMTC s(&src, &dst);
        EXPECT_FALSE(s.scale(c.srcBox, c.dstBox));
        EXPECT_FALSE(s.scale2(c.srcBox, c.dstBox));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(dst.getColor(x, y), kSentinel);
    }
    // No destination image, or a source without pixels: nothing to scale.
    CScaleImageTMTC noDst(&src, nullptr);
    EXPECT_FALSE(noDst.scale({0, 0, 4, 4}, {0, 0, 1, 1}));
    // An image made without a size has no pixels, so the source box clips to nothing.
    TMTC empty;
    dst.PixelFill(kSentinel);
    CScaleImageTMTC noSrc(&empty, &dst);
    EXPECT_FALSE(noSrc.scale({0, 0, 4, 4}, {0, 0, 3, 3}));
    EXPECT_EQ(dst.getColor(0, 0), kSentinel);
}

// One row, one column and a full square, reduced to a single pixel. In the square a channel's sum
// can pass 2^24, beyond which a float no longer holds every whole number, so the result agrees
// only if the additions run in the same order.
TEST(CScaleImage, ExtremeReductionsAverageTheWholeSource) {
    struct {
        sSize src;
    } const cases[] = {{{1000, 1}}, {{1, 1000}}, {{1000, 1000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.src.x) + "x" + std::to_string(c.src.y));
        const auto px = randomPixels(c.src.x, c.src.y, 77);
        TMTC src, dst(1, 1);
        load(src, c.src.x, c.src.y, px);
        CScaleImageTMTC s(&src, &dst);
        ASSERT_TRUE(s.scale(boxFromSize(c.src), {0, 0, 1, 1}));
        // A million single-precision additions, row by row, as the rules add them.
        EXPECT_EQ(dst.getColor(0, 0), refPlainPixel(walkScale(boxFromSize(c.src), {0, 0, 1, 1}, c.src, 0, 0,
                                                              plainReader(px, c.src.x))));
    }
}

TEST(CScaleImage, ExtremeEnlargementsStayInsideTheSource) {
    // 1 : 1000 rounds the rate up (66 / 65536 for 1 / 1000), so the last
    // destination pixels start past the source's end; 1 : 200000 rounds it
    // to 0. Both must repeat the edge pixel, not read beyond it.
    struct {
        int32_t src, dst;
    } const cases[] = {{1, 1000}, {2, 1000}, {2, 2000}, {3, 997}, {1, 200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.src) + " -> " + std::to_string(c.dst));
        // The column images hold the same levels as the row images, so both directions of the
        // resampler face the same ratio.
        TMTC src(c.src, 1), dst(c.dst, 1), col(1, c.src), colDst(1, c.dst);
        TChannel ch(c.src, 1), chDst(c.dst, 1);
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < c.src; ++i) {
            // The levels are 40, 90 and 140 for up to three source pixels: rising, so a step back
            // can be seen, and clear of 0 and 255, where clamping would hide an error.
            const uint8_t v = uint8_t(40 + 50 * i);
            bytes.push_back(v);
            src.pixelAt(i, 0)->all = 0x01010101u * v;
            col.pixelAt(0, i)->all = 0x01010101u * v;
            *ch.seek(i, 0) = v;
        }
        CScaleImageTMTC a(&src, &dst), b(&col, &colDst);
        CScaleImageCH k(&ch, &chDst);
        ASSERT_TRUE(a.scale({0, 0, c.src, 1}, {0, 0, c.dst, 1}));
        ASSERT_TRUE(b.scale({0, 0, 1, c.src}, {0, 0, 1, c.dst}));
        ASSERT_TRUE(k.scale({0, 0, c.src, 1}, {0, 0, c.dst, 1}));
        int prev = 0;
        for (int32_t x = 0; x < c.dst; ++x) {
            const uint32_t p = dst.getColor(x, 0);
            const int v = byteOf(p, 0);
            // A straddling pixel lies between its two neighbours: no bias
            // blown up by the tiny area, values never fall back.
            ASSERT_EQ(p, 0x01010101u * v) << x;
            ASSERT_GE(v, prev) << x;
            ASSERT_LE(v, 40 + 50 * (c.src - 1)) << x;
            // Turning the image must not change the result: the column scaled down its length
            // gives the bytes of the row scaled across.
            ASSERT_EQ(colDst.getColor(0, x), p) << x;
            // The channel's bytes are the unbiased mean.
            const Walk w =
                walkScale({0, 0, c.src, 1}, {0, 0, c.dst, 1}, {c.src, 1}, x, 0, byteReader(bytes, c.src));
            ASSERT_EQ(chDst.getColor(x, 0), storeByte(w.sum[0], w.total)) << x;
            prev = v;
        }
        // The two ends must show the first and the last source level unmixed, even where the
        // rounded rate runs past the source.
        EXPECT_EQ(byteOf(dst.getColor(0, 0), 0), 40);
        EXPECT_EQ(byteOf(dst.getColor(c.dst - 1, 0), 0), 40 + 50 * (c.src - 1));
    }
}

// Column 753 at a rate of 87 covers 65511 to 65598 and so straddles the two source pixels. Its
// area is about 0.0013, and a bias added before dividing by that would lift black by some seven
// levels.
TEST(CScaleImage, BlackStaysBlackWhereEnlargedPixelsStraddle) {
    TMTC src(2, 2), dst(1500, 1500);
    src.PixelFill(0xFF000000u);
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale({0, 0, 2, 2}, {0, 0, 1500, 1500}));
    for (int32_t y = 0; y < 1500; y += 7)
        for (int32_t x = 0; x < 1500; ++x) ASSERT_EQ(dst.getColor(x, y), 0xFF000000u) << at(x, y);
}

TEST(CScaleImage, SourcesWiderThan32767PixelsAreAddressed) {
    // 16.16 positions of such a source pass 2^31; the resampler steps in 64 bits.
    constexpr int32_t kW = 40000;
    TMTC src(kW, 2), dst(4, 1);
    // Blue rises by 60 every 10000 columns, and odd columns add 1. A quarter therefore averages 60
    // * k + 0.5, which the truncating store brings back to 60 * k.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < kW; ++x)
            src.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x / 10000 * 60 + (x & 1));
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale({0, 0, kW, 2}, {0, 0, 4, 1}));
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.getColor(x, 0), 0xFF000000u | uint32_t(x * 60)) << x;
    // A box at the far end of the source.
    TMTC one(1, 1);
    CScaleImageTMTC t(&src, &one);
    // The last four columns are in the fourth band, with blue values 180, 181, 180 and 181; the
    // mean of 180.5 is cut to 180.
    ASSERT_TRUE(t.scale2({kW - 4, 0, 4, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(one.getColor(0, 0), 0xFF000000u | 180u);
}

// Compares the clipping forms with the NC forms, which are handed the rectangle already cut to the
// source. The two must agree on the pixel; the plain result is also held to the reference.
TEST(CScaleImage, CalcSrcRectClipsToTheSource) {
    const auto px = randomPixels(6, 5, 5);
    TMTC src;
    load(src, 6, 5, px);
    CScaleImageTMTC s(&src, nullptr);
    // The rectangles are corners in 16.16, so 98304 is 1.5 pixels. The first row reaches out at
    // the left and top, the second at the right and bottom, and the last two need no clipping.
    struct {
        sRect rect, inside;
    } const cases[] = {
        {{-70000, -3 << 16, 2 << 16, 98304}, {0, 0, 2 << 16, 98304}},
        {{5 << 16, 4 << 16, 9 << 16, 9 << 16}, {5 << 16, 4 << 16, 6 << 16, 5 << 16}},
        {{12345, 23456, 200000, 150000}, {12345, 23456, 200000, 150000}},
        // Inside one source pixel.
        {{70000, 70000, 80000, 90000}, {70000, 70000, 80000, 90000}},
    };
    for (const auto& c : cases) {
        sBGRA a{}, b{}, a2{}, b2{};
        ASSERT_TRUE(s.calcSrcRect(&a, c.rect));
        ASSERT_TRUE(s.calcSrcRect2(&a2, c.rect));
        s.calcSrcRectNC(&b, c.inside);
        s.calcSrcRectNC2(&b2, c.inside);
        EXPECT_EQ(a.all, b.all);
        EXPECT_EQ(a2.all, b2.all);
        EXPECT_EQ(a.all, refPlainPixel(walk1616(c.inside.x0, c.inside.y0, c.inside.x1, c.inside.y1, {6, 5},
                                                plainReader(px, 6))));
    }
    // Beginning at the right edge, ending at the top edge, and without width: the calls must
    // report false and leave the output as it was.
    for (const sRect& outside : {sRect{6 << 16, 0, 7 << 16, 65536}, sRect{0, -65536, 65536, 0},
                                 sRect{65536, 65536, 65536, 131072}}) {
        sBGRA out;
        out.all = kSentinel;
        EXPECT_FALSE(s.calcSrcRect(&out, outside));
        EXPECT_FALSE(s.calcSrcRect2(&out, outside));
        EXPECT_EQ(out.all, kSentinel);
    }
}

// --------------------------------------------------------- 8-bit scalers

TEST(CScaleImageCH, ScaleMatchesTheAreaWeightedMean) {
    // Runs both sets on the same bytes. The reference is the truncated mean without a bias, so an
    // area whose float sum falls short must lose a level here exactly as in the reference.
    forEachCase([](const ScaleCase& c, uint32_t seed) {
        const auto px = randomBytes(c.src.x, c.src.y, seed);
        TChannel src, dst(c.dst), dst2(c.dst);
        load(src, c.src.x, c.src.y, px);
        dst.PixelFill(kSentinel8);
        dst2.PixelFill(kSentinel8);
        CScaleImageCH s(&src, &dst), s2(&src, &dst2);
        ASSERT_TRUE(s.scale(c.srcBox, c.dstBox));
        // One channel has no alpha: the second set gives the same bytes.
        ASSERT_TRUE(s2.scale2(c.srcBox, c.dstBox));
        const sBox sb = clipped(c.srcBox, c.src), db = clipped(c.dstBox, c.dst);
        for (int32_t y = 0; y < c.dst.y; ++y)
            for (int32_t x = 0; x < c.dst.x; ++x) {
                const uint8_t got = dst.getColor(x, y);
                EXPECT_EQ(dst2.getColor(x, y), got) << at(x, y);
                if (!ptInBox(db, {x, y})) {
                    EXPECT_EQ(got, kSentinel8) << at(x, y);
                    continue;
                }
                const Walk w = walkScale(sb, db, c.src, x, y, byteReader(px, c.src.x));
                EXPECT_EQ(got, storeByte(w.sum[0], w.total)) << at(x, y);
            }
    });
}

// A single whole pixel is divided by an area of 1, so even the store without a bias gives the byte
// back unchanged.
TEST(CScaleImageCH, EqualBoxesReproduceEveryByte) {
    const auto px = randomBytes(5, 6, 9);
    TChannel src, dst(5, 6);
    load(src, 5, 6, px);
    CScaleImageCH s(&src, &dst);
    ASSERT_TRUE(s.scale({0, 0, 5, 6}, {0, 0, 5, 6}));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(dst.getColor(x, y), px[size_t(y) * 5 + x]) << at(x, y);
}

TEST(CScaleImageCH2TMTC, WritesOpaqueGreyOfTheMean) {
    forEachCase([](const ScaleCase& c, uint32_t seed) {
        const auto px = randomBytes(c.src.x, c.src.y, seed);
        TChannel src;
        TMTC dst(c.dst);
        load(src, c.src.x, c.src.y, px);
        dst.PixelFill(kSentinel);
        CScaleImageCH2TMTC s(&src, &dst);
        ASSERT_TRUE(s.scale(c.srcBox, c.dstBox));
        const sBox sb = clipped(c.srcBox, c.src), db = clipped(c.dstBox, c.dst);
        for (int32_t y = 0; y < c.dst.y; ++y)
            for (int32_t x = 0; x < c.dst.x; ++x) {
                const uint32_t got = dst.getColor(x, y);
                if (!ptInBox(db, {x, y})) {
                    EXPECT_EQ(got, kSentinel) << at(x, y);
                    continue;
                }
                // Takes the lowest byte as the grey level and first checks that the pixel is that
                // grey with alpha 255; the level itself is then held to the reference.
                const uint8_t v = byteOf(got, 0);
                EXPECT_EQ(got, 0xFF000000u | 0x010101u * v) << at(x, y) << " always opaque grey";
                const Walk w = walkScale(sb, db, c.src, x, y, byteReader(px, c.src.x));
                EXPECT_EQ(v, storeByte(w.sum[0], w.total)) << at(x, y);
            }
    });
    // A black channel gives opaque black, not transparency.
    TChannel black(2, 2);
    black.PixelFill(0);
    TMTC out(1, 1);
    CScaleImageCH2TMTC s(&black, &out);
    // This part goes through scale2, so the alpha-weighted set is shown to write an opaque result
    // too.
    ASSERT_TRUE(s.scale2({0, 0, 2, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(out.getColor(0, 0), 0xFF000000u);
}

TEST(CScaleImageBYTE, ScalesPlainByteArrays) {
    const auto px = randomBytes(9, 4, 21);
    std::vector<uint8_t> out(size_t(4) * 3, kSentinel8);
    // The constructor takes the destination size before the source size, as the two checks below
    // confirm. Swapping them would still compile, since the types are the same.
    CScaleImageBYTE s(px.data(), {4, 3}, {9, 4}, out.data());
    EXPECT_EQ(s.srcSize, (sSize{9, 4}));
    EXPECT_EQ(s.dstSize, (sSize{4, 3}));
    ASSERT_TRUE(s.scale({0, 0, 9, 4}, {0, 0, 4, 3}));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const Walk w = walkScale({0, 0, 9, 4}, {0, 0, 4, 3}, {9, 4}, x, y, byteReader(px, 9));
            EXPECT_EQ(out[size_t(y) * 4 + x], storeByte(w.sum[0], w.total)) << at(x, y);
        }
    // Without a destination only calcSrcRect serves.
    CScaleImageBYTE noDst(px.data(), {4, 3}, {9, 4});
    // Without an output array the given destination size is not kept: it reads as 0 x 0, and scale
    // refuses.
    EXPECT_EQ(noDst.dstSize, (sSize{0, 0}));
    EXPECT_FALSE(noDst.scale({0, 0, 9, 4}, {0, 0, 4, 3}));
    uint8_t b = 0;
    // The rectangle is exactly the pixel in column 2 of row 1, which is entry 9 + 2 of the 9-wide
    // array.
    ASSERT_TRUE(noDst.calcSrcRect(&b, {2 << 16, 1 << 16, 3 << 16, 2 << 16}));
    EXPECT_EQ(b, px[9 + 2]);
}

TEST(CScaleImageCH_fixp, GivesCoverageAsA1616Fraction) {
    TChannel ch(4, 2);
    // Left half 255, right half 0; (2, 1) is 128.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) *ch.seek(x, y) = x < 2 ? 255 : 0;
    *ch.seek(2, 1) = 128;
    CScaleImageCH_fixp s(&ch, nullptr);
    // A mean of 255 becomes 65536, that is 1.0. The third rectangle covers one column of 255 and
    // one of 0 in the top row, hence half of it. The last lies within one pixel and takes that
    // pixel's full value.
    struct {
        sRect rect;
        int32_t want;
    } const cases[] = {
        {{0, 0, 2 << 16, 2 << 16}, 65536},
        {{3 << 16, 0, 4 << 16, 1 << 16}, 0},
        {{1 << 16, 0, 3 << 16, 1 << 16}, 32768},
        // 128 / 255 of 65536 is 32896.5; in single precision it rounds up.
        {{2 << 16, 1 << 16, 3 << 16, 2 << 16}, 32897},
        {{10000, 5000, 20000, 9000}, 65536},
    };
    for (const auto& c : cases) {
        int32_t v = -1;
        ASSERT_TRUE(s.calcSrcRect(&v, c.rect));
        EXPECT_EQ(v, c.want) << c.rect.x0 << "," << c.rect.y0;
    }
    // The rectangle starts at column 4 of a 4-wide channel, so the value must stay as it was.
    int32_t untouched = -7;
    EXPECT_FALSE(s.calcSrcRect(&untouched, {4 << 16, 0, 5 << 16, 65536}));
    EXPECT_EQ(untouched, -7);
}

// ------------------------------------------------------- golden results

namespace {

// The whole source is scaled into the whole destination, so sizes are enough and no boxes are
// needed.
struct GoldenRatio {
    const char* name;
    sSize src, dst;
};

// Down and up, by whole and by fractional ratios, and both at once.
const GoldenRatio kGoldenRatios[] = {
    {"down 2:1", {16, 12}, {8, 6}},    {"down 3:1", {18, 12}, {6, 4}},     {"down 7:3", {21, 14}, {9, 6}},
    {"down 1.6:1", {16, 13}, {10, 8}}, {"up 1:2", {5, 4}, {10, 8}},        {"up 1:3", {4, 3}, {12, 9}},
    {"up 3:7", {6, 3}, {14, 7}},       {"down x, up y", {13, 5}, {7, 11}},
};

// The order is used as an index: it picks the name below and the row of kGolden, and gScalers is
// the number of rows. A new scaler needs an entry in all three places.
enum GoldenScaler { gTMTC, gTMTC2, gCH, gCH2TMTC, gBYTE, gScalers };
const char* const kGoldenScalerNames[gScalers] = {"TMTC scale", "TMTC scale2", "CH", "CH2TMTC", "BYTE"};

// fnv1a of the destination bytes, reviewed once against the reference.
const uint64_t kGolden[gScalers][std::size(kGoldenRatios)] = {
    {0xf75fb8e78bb918abull, 0x5006f2e4b5125784ull, 0xc3714f6e9efb4feeull, 0xbaf9381bb78012e4ull,
     0x6e8646fe82a6fd8dull, 0xf1ec32a580289025ull, 0x4d433815daf5d9d0ull, 0xe8e115ebd85f7deeull},
    {0x4b3ef8f3a0cd8c4ull, 0x5a89e9f1a6e571a3ull, 0xc6b40f00c865b5ull, 0x636f16d230f0d706ull,
     0xa2f68d9fae05cd95ull, 0xd758ddd15961bfc4ull, 0xd250d116ada075c7ull, 0xf084554c017da26full},
    {0x7747c53a2127affbull, 0x718679ffb6129007ull, 0x4fe1a10821675877ull, 0x9f7f6d6b457e587eull,
     0x72d999f30f548a89ull, 0x7ffd3c1670d351c0ull, 0x6f704cde3074e1caull, 0x6fc16d2b58a31de7ull},
    {0xbca927f524b08423ull, 0xff93d739a6d5a249ull, 0xf6a8ff81435a9a3bull, 0xf267df7c15365c84ull,
     0xc413bee85967a4f5ull, 0x816feb82fae11e06ull, 0x1ed9b3a222dcd914ull, 0x754133bbdbf7942aull},
    {0x7747c53a2127affbull, 0x718679ffb6129007ull, 0x4fe1a10821675877ull, 0x9f7f6d6b457e587eull,
     0x72d999f30f548a89ull, 0x7ffd3c1670d351c0ull, 0x6f704cde3074e1caull, 0x6fc16d2b58a31de7ull},
};

} // namespace

// Two separate holds on one result. The comparison with the reference shows which bytes differ;
// the hash still notices if the scaler and the reference should change together.
TEST(CScaleImage, GoldenResultsPerScalerAndRatio) {
    for (size_t r = 0; r < std::size(kGoldenRatios); ++r) {
        const GoldenRatio& g = kGoldenRatios[r];
        const sBox sb = boxFromSize(g.src), db = boxFromSize(g.dst);
        // The seeds come from the position in the table. Inserting a ratio before others would
        // give those new pixels and make their hashes wrong, so new ones belong at the end.
        const auto px = randomPixels(g.src.x, g.src.y, 100 + uint32_t(r));
        const auto bytes = randomBytes(g.src.x, g.src.y, 200 + uint32_t(r));
        for (int k = 0; k < gScalers; ++k) {
            SCOPED_TRACE(std::string(kGoldenScalerNames[k]) + ", " + g.name);
            std::vector<uint8_t> got, want;
            // Writes the bytes lowest first by shifting, so the hash does not depend on the byte
            // order of the machine.
            auto put32 = [](std::vector<uint8_t>& v, uint32_t c) {
                for (int shift : {0, 8, 16, 24}) v.push_back(byteOf(c, shift));
            };
            if (k == gTMTC || k == gTMTC2) {
                TMTC src, dst(g.dst);
                load(src, g.src.x, g.src.y, px);
                CScaleImageTMTC s(&src, &dst);
                ASSERT_TRUE(k == gTMTC ? s.scale(sb, db) : s.scale2(sb, db));
                const ReadFn read =
                    k == gTMTC ? plainReader(px, g.src.x) : premulReader([&](int64_t i, int64_t j) {
                        sBGRA p;
                        p.all = px[size_t(j) * g.src.x + i];
                        return p;
                    });
                for (int32_t y = 0; y < g.dst.y; ++y)
                    for (int32_t x = 0; x < g.dst.x; ++x) {
                        put32(got, dst.getColor(x, y));
                        const Walk w = walkScale(sb, db, g.src, x, y, read);
                        put32(want, k == gTMTC ? refPlainPixel(w) : storePremul(w.sum, w.total));
                    }
            } else {
                TChannel ch;
                load(ch, g.src.x, g.src.y, bytes);
                TChannel chDst(g.dst);
                TMTC grey(g.dst);
                std::vector<uint8_t> plain(size_t(g.dst.x) * g.dst.y);
                // One of the three targets is filled, depending on the scaler. CH and BYTE get the
                // same bytes and follow the same store, which is why their rows in kGolden are
                // equal.
                if (k == gCH) {
                    CScaleImageCH s(&ch, &chDst);
                    ASSERT_TRUE(s.scale(sb, db));
                } else if (k == gCH2TMTC) {
                    CScaleImageCH2TMTC s(&ch, &grey);
                    ASSERT_TRUE(s.scale(sb, db));
                } else {
                    CScaleImageBYTE s(bytes.data(), g.dst, g.src, plain.data());
                    ASSERT_TRUE(s.scale(sb, db));
                }
                for (int32_t y = 0; y < g.dst.y; ++y)
                    for (int32_t x = 0; x < g.dst.x; ++x) {
                        const Walk w = walkScale(sb, db, g.src, x, y, byteReader(bytes, g.src.x));
                        const uint8_t v = uint8_t(storeByte(w.sum[0], w.total));
                        if (k == gCH2TMTC) {
                            put32(got, grey.getColor(x, y));
                            put32(want, 0xFF000000u | 0x010101u * v);
                        } else {
                            // For the one-byte scalers a pixel gives a single byte, for the 32-bit
                            // ones four, so hashes of the two groups cover different lengths.
                            got.push_back(k == gCH ? chDst.getColor(x, y) : plain[size_t(y) * g.dst.x + x]);
                            want.push_back(v);
                        }
                    }
            }
            EXPECT_EQ(got, want);
            // On a mismatch the hash found is printed in hexadecimal, in the form used in the
            // table.
            EXPECT_EQ(fnv1a(got.data(), got.size()), kGolden[k][r])
                << "0x" << std::hex << fnv1a(got.data(), got.size());
        }
    }
}

// --------------------------------------------------------- area samplers

namespace {

// The naive 1/64-pixel box average: weights are the covered fractions of
// each pixel; a box inside one pixel copies it.
struct BoxRef {
    // Whether the sampler should report a result, and the pixel expected in its output either way.
    bool written;
    sBGRA out;
};

// Geometrically: the box's first and last covered 1/64 lie in one pixel.
bool insideOnePixel(const sRect& box) {
    // The far edges are exclusive, hence the 1 taken off: 64 to 128 is still pixel 1 alone. The
    // count from axisFixed would not do here, because a box from 64 to 100 starts on an edge and
    // gets n = 0 there, not -1.
    return (box.x0 >> 6) == ((box.x1 - 1) >> 6) && (box.y0 >> 6) == ((box.y1 - 1) >> 6);
}

// Here out is the value the output held before; it comes back unchanged when the box has no alpha.
// A box inside one pixel skips the mean, so a transparent pixel still counts as written and keeps
// its colour.
BoxRef naiveBox(const std::function<sBGRA(int64_t, int64_t)>& read, const sRect& box, sBGRA out) {
    if (insideOnePixel(box)) return {true, read(box.x0 >> 6, box.y0 >> 6)};
    sBGRA r;
    if (!refBox(r, axisFixed(box.x0, box.x1, 6), axisFixed(box.y0, box.y1, 6), premulReader(read)))
        return {false, out};
    return {true, r};
}

// The end is at least 1 past the start and at most w * 64 or h * 64, so a random box is neither
// empty nor outside. The fixed boxes at the end reach into column 3 and row 3, so the image must
// be at least 4 x 4.
std::vector<sRect> randomBoxes(int32_t w, int32_t h, uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::vector<sRect> v;
    for (int i = 0; i < count; ++i) {
        const int32_t x0 = int32_t(rng() % (w * 64)), y0 = int32_t(rng() % (h * 64));
        const int32_t x1 = x0 + 1 + int32_t(rng() % (w * 64 - x0)),
                      y1 = y0 + 1 + int32_t(rng() % (h * 64 - y0));
        v.push_back({x0, y0, x1, y1});
    }
    // Inside one pixel, one column, one row, whole pixels.
    v.push_back({70, 75, 100, 120});
    v.push_back({70, 10, 100, 200});
    v.push_back({10, 70, 200, 100});
    v.push_back({64, 64, 192, 256});
    return v;
}

} // namespace

// Checks the return value as well as the pixel. Where the reference finds no alpha, the sentinel
// in the output must survive the call.
TEST(AreaSamplers, AverageBoxTCMatchesTheAlphaWeightedMean) {
    constexpr int32_t kW = 7, kH = 6;
    const auto px = randomPixels(kW, kH, 31);
    TMTC img;
    load(img, kW, kH, px);
    auto read = [&](int64_t x, int64_t y) {
        sBGRA p;
        p.all = px[size_t(y) * kW + x];
        return p;
    };
    for (const sRect& box : randomBoxes(kW, kH, 4, 60)) {
        const std::string what = "box " + std::to_string(box.x0) + "," + std::to_string(box.y0) + "," +
                                 std::to_string(box.x1) + "," + std::to_string(box.y1);
        sBGRA out;
        out.all = kSentinel;
        const bool written = averageBoxTC(out, img, box);
        sBGRA init;
        init.all = kSentinel;
        const BoxRef want = naiveBox(read, box, init);
        ASSERT_EQ(written, want.written) << what;
        if (!written) {
            EXPECT_EQ(out.all, kSentinel) << what;
            continue;
        }
        EXPECT_EQ(out.all, want.out.all) << what;
    }
}

TEST(AreaSamplers, AverageBoxTCLeavesTheOutputWithoutAlpha) {
    TMTC img(4, 4);
    img.PixelFill(0x00FFFFFFu);
    img.pixelAt(3, 3)->all = 0xFF00FF00u;
    sBGRA out;
    out.all = kSentinel;
    // The box stops just short of pixel (3, 3), the one with alpha, so it covers transparent
    // pixels alone.
    EXPECT_FALSE(averageBoxTC(out, img, {0, 0, 3 * 64, 3 * 64}));
    EXPECT_EQ(out.all, kSentinel);
    // Inside one pixel the pixel is copied, alpha 0 or not.
    EXPECT_TRUE(averageBoxTC(out, img, {10, 10, 20, 20}));
    EXPECT_EQ(out.all, 0x00FFFFFFu);
    // Past the image: nothing, and a box reaching out averages what is inside.
    out.all = kSentinel;
    EXPECT_FALSE(averageBoxTC(out, img, {4 * 64, 0, 5 * 64, 64}));
    EXPECT_EQ(out.all, kSentinel);
    // Cut to the 4 x 4 image, the box is the single pixel (3, 3), so its green comes out unmixed.
    EXPECT_TRUE(averageBoxTC(out, img, {3 * 64, 3 * 64, 9 * 64, 9 * 64}));
    EXPECT_EQ(out.all, 0xFF00FF00u);
}

TEST(AreaSamplers, MaskedBoxWeighsAlphaByTheMask) {
    constexpr int32_t kW = 5, kH = 5;
    const auto px = randomPixels(kW, kH, 8);
    const auto mk = randomBytes(kW, kH, 9);
    TMTC img;
    TChannel mask;
    load(img, kW, kH, px);
    load(mask, kW, kH, mk);
    auto read = [&](int64_t x, int64_t y) {
        sBGRA p;
        p.all = px[size_t(y) * kW + x];
        // The mask scales the alpha first, cut to a whole number, and the weighting then uses that
        // result. Doing it in one step without the cut would give other sums.
        p.A = uint8_t(p.A * mk[size_t(y) * kW + x] / 255);
        return p;
    };
    for (const sRect& box : randomBoxes(kW, kH, 12, 40)) {
        sBGRA out;
        out.all = kSentinel;
        const bool written = averageBoxTCMasked(out, img, mask, box);
        sBGRA init;
        init.all = kSentinel;
        const BoxRef want = naiveBox(read, box, init);
        ASSERT_EQ(written, want.written);
        if (!written) continue;
        EXPECT_EQ(out.all, want.out.all);
    }
    // Inside one pixel: the pixel with its alpha scaled by the mask, truncated.
    img.pixelAt(1, 1)->all = 0xC8102030u;
    *mask.seek(1, 1) = 100;
    sBGRA out{};
    ASSERT_TRUE(averageBoxTCMasked(out, img, mask, {70, 70, 80, 80}));
    // 200 * 100 / 255 is 78.4, cut to 78; the colour is not touched by the mask.
    EXPECT_EQ(out.all, (uint32_t(200 * 100 / 255) << 24) | 0x102030u);
}

// The image form is held to the reference in another test, so agreeing with it is enough for the
// three forms that take plain pixel pointers.
TEST(AreaSamplers, RawRowAndColumnFormsAgreeWithTheImageForm) {
    constexpr int32_t kW = 6, kH = 5;
    const auto px = randomPixels(kW, kH, 41);
    TMTC img;
    load(img, kW, kH, px);
    std::vector<sBGRA> raw(px.size());
    for (size_t i = 0; i < px.size(); ++i) raw[i].all = px[i];
    for (const sRect& box : randomBoxes(kW, kH, 5, 40)) {
        sBGRA a, b;
        a.all = b.all = kSentinel;
        EXPECT_EQ(averageBoxRaw(a, raw.data(), kW, box), averageBoxTC(b, img, box));
        EXPECT_EQ(a.all, b.all);
        // The same box flattened into row 2, and into column 3.
        const sRect rowBox{box.x0, 2 * 64 + 5, box.x1, 2 * 64 + 40};
        a.all = b.all = kSentinel;
        // The pointer already stands at the start of row 2, while the box keeps its position in
        // the image; its height must not move the pointer again.
        EXPECT_EQ(averageRowSpan(a, raw.data() + 2 * kW, rowBox), averageBoxTC(b, img, rowBox));
        EXPECT_EQ(a.all, b.all);
        const sRect colBox{3 * 64 + 9, box.y0, 3 * 64 + 50, box.y1};
        a.all = b.all = kSentinel;
        // The pointer stands at the top of column 3, and kW is the step from one row to the next.
        EXPECT_EQ(averageColumnSpan(a, raw.data() + 3, kW, colBox), averageBoxTC(b, img, colBox));
        EXPECT_EQ(a.all, b.all);
    }
}

TEST(AreaSamplers, AverageBoxCHRoundsTheWeightedMean) {
    constexpr int32_t kW = 6, kH = 6;
    auto px = randomBytes(kW, kH, 17);
    TChannel ch;
    load(ch, kW, kH, px);
    for (const sRect& box : randomBoxes(kW, kH, 6, 50)) {
        uint8_t out = kSentinel8;
        const bool written = averageBoxCH(out, ch, box);
        // A box inside one pixel is reported as written even if the byte is 0, unlike a larger box
        // of zeros.
        if (insideOnePixel(box)) {
            ASSERT_TRUE(written);
            EXPECT_EQ(out, px[size_t(box.y0 >> 6) * kW + (box.x0 >> 6)]);
            continue;
        }
        // A byte has no alpha to tell empty from full, so the sum itself decides: a box over zeros
        // returns false and leaves the output alone. A caller that wants 0 there has to set it
        // beforehand.
        const Walk w = walk(axisFixed(box.x0, box.x1, 6), axisFixed(box.y0, box.y1, 6), byteReader(px, kW));
        ASSERT_EQ(written, w.sum[0] != 0);
        if (written)
            EXPECT_EQ(out, roundClamp(w.sum[0] / w.total));
        else
            EXPECT_EQ(out, kSentinel8);
    }
    TChannel zero(3, 3);
    zero.PixelFill(0);
    uint8_t out = kSentinel8;
    EXPECT_FALSE(averageBoxCH(out, zero, {0, 0, 192, 192}));
    EXPECT_EQ(out, kSentinel8);
}

TEST(AreaSamplers, AverageRectFReplacesOrLaysOver) {
    constexpr int32_t kW = 5, kH = 4;
    const auto px = randomPixels(kW, kH, 23);
    TMTC img;
    load(img, kW, kH, px);
    auto A = [&](int64_t i, int64_t j) { return double(px[size_t(j) * kW + i] >> 24); };
    auto read = [&](int64_t i, int64_t j) {
        sBGRA p;
        p.all = px[size_t(j) * kW + i];
        return p;
    };
    // Inside the image across several pixels, on whole pixels, within one column, within one row,
    // within one pixel, and two that reach out of the image. The last one is left with part of the
    // corner pixel (4, 3).
    const sFRect rects[] = {
        {0.25f, 0.5f, 3.75f, 2.5f}, {1.0f, 1.0f, 3.0f, 3.0f}, {2.2f, 0.1f, 2.7f, 3.9f},
        {0.3f, 1.2f, 4.6f, 1.7f},   {3.1f, 2.2f, 3.4f, 2.9f}, {-1.5f, -2.0f, 1.5f, 1.25f},
        {4.5f, 3.5f, 9.0f, 9.0f},
    };
    for (const sFRect& r : rects) {
        // The rectangle cut to the image, in double precision; it serves just to decide whether
        // there is any alpha to write.
        const Area a{std::max(0.0, double(r.x0)), std::max(0.0, double(r.y0)),
                     std::min(double(kW), double(r.x1)), std::min(double(kH), double(r.y1))};
        // Inside one pixel or not, the mean of c * A and of A over the area.
        const Sums sa = integrate(a, A);
        // An output of 0 is replaced by the mean; one that already holds something has the mean
        // laid over it. The two starts take the two ways.
        for (uint32_t start : {0x00000000u, 0x80405060u}) {
            sBGRA out;
            out.all = start;
            const bool written = averageRectF(out, img, r);
            ASSERT_EQ(written, sa.value > 0);
            if (!written) {
                EXPECT_EQ(out.all, start);
                continue;
            }
            const float fx0 = std::max(0.0f, r.x0), fy0 = std::max(0.0f, r.y0);
            const float fx1 = std::min(float(kW), r.x1), fy1 = std::min(float(kH), r.y1);
            const Walk w = walk(axisFloat(fx0, fx1), axisFloat(fy0, fy1), premulReader(read));
            const float k = w.total > 0 ? 1.0f / w.total : 1.0f;
            // The mean alpha of the area, from 0 to 255. It sets how much of the old pixel
            // remains: (255 - ka) / 255.
            const float ka = w.sum[3] * k;
            const int shifts[3] = {16, 8, 0}; // R, G, B sums
            for (int c = 0; c < 3; ++c) {
                const float old = float(byteOf(start, shifts[c]));
                // Laid over, the old colour fades by the mean alpha and the mean of c * A is
                // added. Replacing divides by the alpha sum instead, which keeps the colour at
                // full strength however little is covered.
                const int want =
                    start == 0 ? truncClamp(w.sum[c] / w.sum[3] + 0.001f)
                               : truncClamp((255.0f - ka) * old / 255.0f + w.sum[c] * k / 255.0f + 0.001f);
                EXPECT_EQ(byteOf(out.all, shifts[c]), want) << "colour " << c;
            }
            // With a mean alpha of 51 over an old alpha of 128, 204 * 128 / 255 = 102.4 of the old
            // one remains, and the result is 153.
            const int wantA = start == 0
                                  ? truncClamp(ka + 0.001f)
                                  : truncClamp((255.0f - ka) * float(start >> 24) / 255.0f + ka + 0.001f);
            EXPECT_EQ(out.A, wantA) << "alpha";
        }
    }
    sBGRA out;
    out.all = kSentinel;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN edge, a right edge left of the left one, and a rectangle beyond the image must all be
    // refused with the output unchanged.
    EXPECT_FALSE(averageRectF(out, img, {nan, 0.0f, 2.0f, 2.0f}));
    EXPECT_FALSE(averageRectF(out, img, {3.0f, 0.0f, 2.0f, 2.0f}));
    EXPECT_FALSE(averageRectF(out, img, {6.0f, 0.0f, 8.0f, 2.0f}));
    EXPECT_EQ(out.all, kSentinel);
}

// ------------------------------------------------------------ halveTMTC

TEST(HalveTMTC, AveragesBlocksOfFourForEveryOffset) {
    constexpr int32_t kW = 7, kH = 5;
    const auto px = randomPixels(kW, kH, 61);
    TMTC src;
    load(src, kW, kH, px);
    // Outside the source a pixel reads as 0, which is transparent black. With an odd offset the
    // first block starts at -1 and takes in such pixels, as do blocks past the right and bottom
    // edges.
    auto read = [&](int64_t x, int64_t y) -> uint32_t {
        return (x >= 0 && y >= 0 && x < kW && y < kH) ? px[size_t(y) * kW + x] : 0u;
    };
    // The three low bits go through the eight combinations of odd row, odd column and alpha
    // weighting.
    for (int flags = 0; flags < 8; ++flags) {
        const bool oddY = flags & 1, oddX = flags & 2, weighted = flags & 4;
        SCOPED_TRACE("oddY " + std::to_string(oddY) + " oddX " + std::to_string(oddX) + " weighted " +
                     std::to_string(weighted));
        TMTC dst(5, 4);
        dst.PixelFill(kSentinel);
        // The box reaches past the destination: only its inside is written.
        halveTMTC(dst, src, {0, 1, 6, 9}, oddY, oddX, weighted);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const uint32_t got = dst.getColor(x, y);
                if (y < 1) {
                    EXPECT_EQ(got, kSentinel) << at(x, y);
                    continue;
                }
                // Destination pixel x takes source columns 2x and 2x + 1, or 2x - 1 and 2x with
                // the odd offset; rows work the same way.
                const int64_t sx = 2 * x - (oddX ? 1 : 0), sy = 2 * y - (oddY ? 1 : 0);
                const uint32_t p[4] = {read(sx, sy), read(sx + 1, sy), read(sx, sy + 1),
                                       read(sx + 1, sy + 1)};
                uint32_t want = 0;
                if (weighted) {
                    uint32_t sa = 0;
                    for (uint32_t q : p) sa += q >> 24;
                    // The alpha mean is rounded up, so a block whose alphas add up to just 1 still
                    // gets alpha 1 and does not vanish. It follows that a is 0 exactly when the
                    // sum is 0, which makes the division by sa below valid.
                    const uint32_t a = (sa + 3) / 4;
                    // In a block without alpha just the alpha byte is written; the colour already
                    // in the destination stays.
                    want = a << 24 | (kSentinel & 0x00FFFFFFu);
                    if (a != 0) {
                        want = a << 24;
                        for (int shift : {0, 8, 16}) {
                            uint32_t sc = 0;
                            for (uint32_t q : p) sc += byteOf(q, shift) * (q >> 24);
                            want |= (sc / sa) << shift;
                        }
                    }
                } else {
                    // Without weighting the destination keeps its own alpha, and the colours are
                    // plain means cut to whole numbers.
                    want = kSentinel & 0xFF000000u;
                    for (int shift : {0, 8, 16}) {
                        uint32_t sc = 0;
                        for (uint32_t q : p) sc += byteOf(q, shift);
                        want |= (sc / 4) << shift;
                    }
                }
                EXPECT_EQ(got, want) << at(x, y);
            }
    }
}

// The alphas 0, 0, 255 and 255 add up to 510, and (510 + 3) / 4 is 128. The colour is divided by
// the alpha sum and stays as it was.
TEST(HalveTMTC, OddXAtColumnZeroMixesInATransparentColumn) {
    TMTC src(2, 2), dst(1, 1);
    src.PixelFill(0xFF804020u);
    halveTMTC(dst, src, {0, 0, 1, 1}, false, true, true);
    // Two transparent black pixels and two opaque ones: half coverage, colour kept.
    EXPECT_EQ(dst.getColor(0, 0), 0x80804020u);
    // The target is not cleared in between: alpha 0x80 is left from the first call, while the
    // colours, now averaged with two black pixels, are halved.
    halveTMTC(dst, src, {0, 0, 1, 1}, false, true, false);
    EXPECT_EQ(dst.getColor(0, 0), 0x80402010u);
}

// ------------------------------------------------- rotateScaleByteImage

TEST(RotateScaleByteImage, UnitScaleWithoutTurnCopies) {
    const auto px = randomBytes(6, 4, 3);
    std::vector<uint8_t> out(px.size(), kSentinel8);
    // Without a turn and at scale 1 the output must be the input. Neither the fill value 9 nor the
    // sentinel may take the place of a pixel.
    ASSERT_TRUE(rotateScaleByteImage(out.data(), px.data(), {6, 4}, {6, 4}, {3, 2}, 0.0f, 1.0f, 1.0f, 9));
    EXPECT_EQ(out, px);
}

// Output pixel (x, y) comes from source column kN - 1 - y and row x: the top left one shows the
// source's top right corner, so the picture turns anticlockwise. The centre is the middle of an
// even-sided square, so pixels land exactly on pixels.
TEST(RotateScaleByteImage, QuarterTurnMovesPixels) {
    constexpr int32_t kN = 6;
    const auto px = randomBytes(kN, kN, 4);
    std::vector<uint8_t> out(px.size(), kSentinel8);
    ASSERT_TRUE(rotateScaleByteImage(out.data(), px.data(), {kN, kN}, {kN, kN}, {kN / 2, kN / 2},
                                     float(std::numbers::pi / 2), 1.0f, 1.0f, 9));
    for (int32_t y = 0; y < kN; ++y)
        for (int32_t x = 0; x < kN; ++x)
            EXPECT_EQ(out[size_t(y) * kN + x], px[size_t(x) * kN + (kN - 1 - y)]) << at(x, y);
}

TEST(RotateScaleByteImage, HalfScaleAveragesBlocksAndFillsOutside) {
    constexpr int32_t kW = 8, kH = 4;
    const auto px = randomBytes(kW, kH, 5);
    // A destination as large as the source, showing the source halved in
    // its middle and fill around it.
    std::vector<uint8_t> out(px.size(), kSentinel8);
    ASSERT_TRUE(rotateScaleByteImage(out.data(), px.data(), {kW, kH}, {kW, kH}, {kW / 2, kH / 2}, 0.0f, 0.5f,
                                     0.5f, 7));
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint8_t got = out[size_t(y) * kW + x];
            // Start of the 2 x 2 source block seen by this pixel, measured from the centre. For
            // the 8 x 4 image the blocks lie inside for x from 2 to 5 and y from 1 to 2; the rest
            // shows the fill value 7.
            const int32_t sx = 2 * x - kW / 2, sy = 2 * y - kH / 2;
            if (sx < 0 || sy < 0 || sx + 2 > kW || sy + 2 > kH) {
                EXPECT_EQ(got, 7) << at(x, y);
                continue;
            }
            // Whole pixels: the exact mean, truncated.
            const int sum = px[size_t(sy) * kW + sx] + px[size_t(sy) * kW + sx + 1] +
                            px[size_t(sy + 1) * kW + sx] + px[size_t(sy + 1) * kW + sx + 1];
            EXPECT_EQ(got, sum / 4) << at(x, y);
        }
}

// A scale of 0, a scale too close to 0, a size without width and a missing output are refused, and
// the output array must then be untouched.
TEST(RotateScaleByteImage, RefusesWhatItCannotSample) {
    const std::vector<uint8_t> src(16, 200);
    std::vector<uint8_t> out(16, kSentinel8);
    EXPECT_FALSE(rotateScaleByteImage(out.data(), src.data(), {4, 4}, {4, 4}, {2, 2}, 0.0f, 0.0f, 1.0f, 0));
    EXPECT_FALSE(rotateScaleByteImage(out.data(), src.data(), {4, 4}, {4, 4}, {2, 2}, 0.0f, 1.0f, 1e-6f, 0));
    EXPECT_FALSE(rotateScaleByteImage(out.data(), src.data(), {4, 4}, {0, 4}, {2, 2}, 0.0f, 1.0f, 1.0f, 0));
    EXPECT_FALSE(rotateScaleByteImage(nullptr, src.data(), {4, 4}, {4, 4}, {2, 2}, 0.0f, 1.0f, 1.0f, 0));
    EXPECT_EQ(out, std::vector<uint8_t>(16, kSentinel8));
    // A centre far outside the source samples nothing: fill everywhere.
    ASSERT_TRUE(rotateScaleByteImage(out.data(), src.data(), {4, 4}, {4, 4}, {100, 2}, 0.3f, 1.0f, 1.0f, 3));
    EXPECT_EQ(out, std::vector<uint8_t>(16, 3));
}

// ------------------------------------------------------------- fitting

TEST(ScaleToFit, WholeTargetOrCentredPlacement) {
    const auto px = randomPixels(8, 4, 71);
    TMTC src;
    load(src, 8, 4, px);
    constexpr uint32_t kBg = 0xFF0000FFu;

    // Whole target: the same as scaling all of src into all of dst.
    TMTC whole(4, 4), ref(4, 4);
    ASSERT_TRUE(scaleTMTCToFit(whole, src, false, kBg));
    CScaleImageTMTC s(&src, &ref);
    ASSERT_TRUE(s.scale({0, 0, 8, 4}, {0, 0, 4, 4}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(whole.getColor(x, y), ref.getColor(x, y)) << at(x, y);

    // Fit: a wide source takes the middle rows, background above and below.
    TMTC fit(4, 4), halfRef(4, 2);
    // 8 x 4 fits a 4 x 4 target at half size as 4 x 2, which leaves one background row above and
    // one below.
    ASSERT_TRUE(scaleTMTCToFit(fit, src, true, kBg));
    CScaleImageTMTC h(&src, &halfRef);
    ASSERT_TRUE(h.scale({0, 0, 8, 4}, {0, 0, 4, 2}));
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(fit.getColor(x, 0), kBg);
        EXPECT_EQ(fit.getColor(x, 1), halfRef.getColor(x, 0));
        EXPECT_EQ(fit.getColor(x, 2), halfRef.getColor(x, 1));
        EXPECT_EQ(fit.getColor(x, 3), kBg);
    }

    // A source that fits keeps its size, centred.
    TMTC small(2, 2), big(6, 5);
    small.PixelFill(0xFF123456u);
    // The spare space is 4 across and 3 down. Half of it, cut to a whole number, puts the image at
    // (2, 1), so the odd row ends up below.
    ASSERT_TRUE(scaleTMTCToFit(big, small, true, kBg));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(big.getColor(x, y), (x >= 2 && x < 4 && y >= 1 && y < 3) ? 0xFF123456u : kBg)
                << at(x, y);

    // Channels become opaque grey.
    TChannel ch(2, 2);
    ch.PixelFill(90);
    // Reuses the same target: the 2 x 2 channel lands at (2, 1) like the image before it, 90 is
    // 0x5A in the three colours, and the old content is overwritten by the background.
    ASSERT_TRUE(scaleChannelToFitTMTC(big, ch, true, kBg));
    EXPECT_EQ(big.getColor(2, 1), 0xFF5A5A5Au);
    EXPECT_EQ(big.getColor(0, 0), kBg);

    TMTC empty;
    big.PixelFill(kSentinel);
    // An image without pixels is refused as a source and as a target, and the background must not
    // be painted before that is known.
    EXPECT_FALSE(scaleTMTCToFit(big, empty, true, kBg));
    EXPECT_FALSE(scaleTMTCToFit(empty, small, true, kBg));
    EXPECT_EQ(big.getColor(0, 0), kSentinel);
}

// The source has a single colour, so the test is about size and placement, not about filtering:
// the content box must show that colour and the rest the background.
TEST(ScaleToFit, CreateScaledPlacesAndCrops) {
    TMTC src(8, 4);
    src.PixelFill(0xFF336699u);
    constexpr uint32_t kBg = 0x00000000u;
    // With crop the image returned is just as large as the content; without it the image has the
    // size asked for. With always a source that would fit is enlarged as well: 8 x 4 in 12 x 8
    // grows by 1.5 to 12 x 6, one row down from the top.
    struct {
        const char* name;
        sSize size;
        bool crop, always;
        sSize want;
        sBox content;
    } const cases[] = {
        {"fit into a square", {4, 4}, false, false, {4, 4}, {0, 1, 4, 2}},
        {"cropped to the fit", {4, 4}, true, false, {4, 2}, {0, 0, 4, 2}},
        {"fits: own size, centred", {12, 8}, false, false, {12, 8}, {2, 2, 8, 4}},
        {"fits, cropped: a copy", {12, 8}, true, false, {8, 4}, {0, 0, 8, 4}},
        {"always fitted: enlarged", {12, 8}, false, true, {12, 8}, {0, 1, 12, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = createScaledTMTC(c.size, src, c.crop, c.always, kBg);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->FPSZ(), c.want);
        for (int32_t y = 0; y < c.want.y; ++y)
            for (int32_t x = 0; x < c.want.x; ++x)
                EXPECT_EQ(img->getColor(x, y), ptInBox(c.content, {x, y}) ? 0xFF336699u : kBg) << at(x, y);
    }
    TMTC empty;
    // A source without pixels, or a requested size with a zero side, gives a null pointer, so
    // callers must check the result.
    EXPECT_EQ(createScaledTMTC({4, 4}, empty, false, false, kBg), nullptr);
    EXPECT_EQ(createScaledTMTC({0, 4}, src, false, false, kBg), nullptr);
}
