// The area-averaging resampler, the transform's area samplers, the fitting,
// rotating and halving routines.
//
// Pixel results are held to a naive computation written here: for every
// destination pixel the overlap of each source pixel with its source area is
// measured in double precision and the weighted mean taken directly. The
// resampler sums in single precision and stores with a bias of at most a
// hundredth of a level, so a result must lie between the truncated mean and
// the truncated mean plus that bias, give or take float noise.

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr uint32_t kSentinel = 0x5A3C1E0Fu;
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

std::vector<uint8_t> randomBytes(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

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

uint8_t byteOf(uint32_t c, int shift) {
    return uint8_t(c >> shift);
}

// ---- the naive reference ----

// An area in source pixels.
struct Area {
    double x0, y0, x1, y1;
};

// The source area of destination pixel (dx, dy): the 16.16 rate rounded as
// the scaler rounds it, positions stepping from the source box's corner,
// right and bottom edges limited to the source.
Area areaOf(const sBox& sb, const sBox& db, const sSize& src, int32_t dx, int32_t dy) {
    const int64_t rx = fixDiv(sb.w, db.w), ry = fixDiv(sb.h, db.h);
    const int64_t x0 = (int64_t(sb.x) << 16) + int64_t(dx - db.x) * rx;
    const int64_t y0 = (int64_t(sb.y) << 16) + int64_t(dy - db.y) * ry;
    const int64_t x1 = std::min(x0 + rx, int64_t(src.x) << 16);
    const int64_t y1 = std::min(y0 + ry, int64_t(src.y) << 16);
    return {x0 / 65536.0, y0 / 65536.0, x1 / 65536.0, y1 / 65536.0};
}

double overlap(double a0, double a1, int64_t i) {
    return std::max(0.0, std::min(a1, double(i + 1)) - std::max(a0, double(i)));
}

// sum over the area of weight * f(x, y) and of weight.
struct Sums {
    double value = 0, weight = 0;
};

Sums integrate(const Area& a, const std::function<double(int64_t, int64_t)>& f,
               const std::function<double(int64_t, int64_t)>& weightOf = nullptr) {
    Sums s;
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

// A stored byte of the mean m: trunc(m) lifted by a bias of at most bias.
void expectTrunc(int actual, double m, double bias, const std::string& what) {
    const int lo = std::clamp(int(std::floor(m - 1e-3)), 0, 255);
    const int hi = std::clamp(int(std::floor(m + bias + 1e-3)), 0, 255);
    EXPECT_TRUE(lo <= actual && actual <= hi) << what << ": got " << actual << ", mean " << m;
}

void expectRound(int actual, double m, const std::string& what) {
    const int lo = std::clamp(int(std::nearbyint(m - 1e-3)), 0, 255);
    const int hi = std::clamp(int(std::nearbyint(m + 1e-3)), 0, 255);
    EXPECT_TRUE(lo <= actual && actual <= hi) << what << ": got " << actual << ", mean " << m;
}

std::string at(int32_t x, int32_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The source box as the scaler clips it.
sBox clipped(sBox b, const sSize& s) {
    const int32_t x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
    const int32_t x1 = std::min(b.x + b.w, s.x), y1 = std::min(b.y + b.h, s.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

struct ScaleCase {
    const char* name;
    sSize src, dst;
    sBox srcBox, dstBox;
};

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
    uint32_t seed = 11;
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        run(c, seed++);
    }
}

} // namespace

// ------------------------------------------------------------ CScaleImage

TEST(CScaleImage, StartsWithEmptySizesAndUnitRate) {
    CScaleImageBYTE s(nullptr, {0, 0}, {0, 0});
    EXPECT_EQ(s.srcSize, (sSize{0, 0}));
    EXPECT_EQ(s.dstSize, (sSize{0, 0}));
    EXPECT_EQ(s.rate, (sFXPos{FIX_ONE, FIX_ONE}));
}

TEST(CScaleImage, PlainScaleMatchesTheAreaWeightedMean) {
    forEachCase([](const ScaleCase& c, uint32_t seed) {
        const auto px = randomPixels(c.src.x, c.src.y, seed);
        TMTC src, dst(c.dst);
        load(src, c.src.x, c.src.y, px);
        dst.PixelFill(kSentinel);
        CScaleImageTMTC s(&src, &dst);
        ASSERT_TRUE(s.scale(c.srcBox, c.dstBox));
        const sBox sb = clipped(c.srcBox, c.src), db = clipped(c.dstBox, c.dst);
        EXPECT_EQ(s.srcBox, sb);
        EXPECT_EQ(s.dstBox, db);
        EXPECT_EQ(s.rate, (sFXPos{fixDiv(sb.w, db.w), fixDiv(sb.h, db.h)}));
        for (int32_t y = 0; y < c.dst.y; ++y)
            for (int32_t x = 0; x < c.dst.x; ++x) {
                const uint32_t got = dst.getColor(x, y);
                if (!ptInBox(db, {x, y})) {
                    EXPECT_EQ(got, kSentinel) << at(x, y);
                    continue;
                }
                const Area a = areaOf(sb, db, c.src, x, y);
                for (int shift : {0, 8, 16, 24}) {
                    const Sums m = integrate(
                        a, [&](int64_t i, int64_t j) { return byteOf(px[size_t(j) * c.src.x + i], shift); });
                    expectTrunc(byteOf(got, shift), m.value / m.weight, 0.01,
                                at(x, y) + " byte " + std::to_string(shift / 8));
                }
            }
    });
}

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
                const Area a = areaOf(sb, db, c.src, x, y);
                auto alpha = [&](int64_t i, int64_t j) { return double(px[size_t(j) * c.src.x + i] >> 24); };
                const Sums sa = integrate(a, alpha);
                if (sa.value == 0) {
                    EXPECT_EQ(got, 0x00FFFFFFu) << at(x, y) << " transparent area gives white";
                    continue;
                }
                expectTrunc(byteOf(got, 24), sa.value / sa.weight, 0.01, at(x, y) + " alpha");
                for (int shift : {0, 8, 16}) {
                    const Sums sc = integrate(a, [&](int64_t i, int64_t j) {
                        return byteOf(px[size_t(j) * c.src.x + i], shift) * alpha(i, j);
                    });
                    expectTrunc(byteOf(got, shift), sc.value / sa.value, 0.01,
                                at(x, y) + " byte " + std::to_string(shift / 8));
                }
            }
    });
}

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

TEST(CScaleImage, HalvingWhiteKeepsFullValues) {
    TMTC src(2, 2), dst(1, 1);
    src.PixelFill(0xFFFFFFFFu);
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale({0, 0, 2, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(dst.getColor(0, 0), 0xFFFFFFFFu);
}

TEST(CScaleImage, UniformImagesStayUniformAtAwkwardRatios) {
    // Weighted borders make float sums land just below the whole value; the
    // store's bias must lift them back for every kind of image.
    const sSize sizes[] = {{7, 3}, {10, 10}, {13, 5}, {100, 33}, {3, 7}};
    for (const sSize& s : sizes)
        for (const sSize& d : sizes) {
            SCOPED_TRACE(std::to_string(s.x) + "x" + std::to_string(s.y) + " -> " + std::to_string(d.x) +
                         "x" + std::to_string(d.y));
            for (uint8_t v : {uint8_t(255), uint8_t(1), uint8_t(173)}) {
                TMTC src(s), dst(d), dst2(d), grey(d);
                TChannel ch(s), chDst(d);
                src.PixelFill(0x01010101u * v);
                ch.PixelFill(v);
                CScaleImageTMTC a(&src, &dst), b(&src, &dst2);
                CScaleImageCH c(&ch, &chDst);
                CScaleImageCH2TMTC g(&ch, &grey);
                ASSERT_TRUE(a.scale(boxFromSize(s), boxFromSize(d)));
                ASSERT_TRUE(b.scale2(boxFromSize(s), boxFromSize(d)));
                ASSERT_TRUE(c.scale(boxFromSize(s), boxFromSize(d)));
                ASSERT_TRUE(g.scale(boxFromSize(s), boxFromSize(d)));
                for (int32_t y = 0; y < d.y; ++y)
                    for (int32_t x = 0; x < d.x; ++x) {
                        ASSERT_EQ(dst.getColor(x, y), 0x01010101u * v) << at(x, y);
                        ASSERT_EQ(dst2.getColor(x, y), 0x01010101u * v) << at(x, y);
                        ASSERT_EQ(chDst.getColor(x, y), v) << at(x, y);
                        ASSERT_EQ(grey.getColor(x, y), 0xFF000000u | 0x010101u * v) << at(x, y);
                    }
            }
        }
}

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

TEST(CScaleImage, AlphaWeightedScaleOfATransparentAreaGivesTransparentWhite) {
    TMTC src(4, 4), dst(2, 2);
    src.PixelFill(0x00123456u);
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale2({0, 0, 4, 4}, {0, 0, 2, 2}));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(dst.getColor(x, y), 0x00FFFFFFu);
}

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
    TMTC empty;
    dst.PixelFill(kSentinel);
    CScaleImageTMTC noSrc(&empty, &dst);
    EXPECT_FALSE(noSrc.scale({0, 0, 4, 4}, {0, 0, 3, 3}));
    EXPECT_EQ(dst.getColor(0, 0), kSentinel);
}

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
        for (int shift : {0, 8, 16, 24}) {
            double sum = 0;
            for (uint32_t p : px) sum += byteOf(p, shift);
            // A million single-precision additions may drift by a few hundredths.
            const double mean = sum / double(px.size());
            const int got = byteOf(dst.getColor(0, 0), shift);
            EXPECT_TRUE(got == int(std::floor(mean - 0.05)) || got == int(std::floor(mean + 0.05)))
                << "byte " << shift / 8 << ": got " << got << ", mean " << mean;
        }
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
        TMTC src(c.src, 1), dst(c.dst, 1), col(1, c.src), colDst(1, c.dst);
        TChannel ch(c.src, 1), chDst(c.dst, 1);
        for (int32_t i = 0; i < c.src; ++i) {
            const uint8_t v = uint8_t(40 + 50 * i);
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
            ASSERT_EQ(colDst.getColor(0, x), p) << x;
            ASSERT_EQ(chDst.getColor(x, 0), v) << x;
            prev = v;
        }
        EXPECT_EQ(byteOf(dst.getColor(0, 0), 0), 40);
        EXPECT_EQ(byteOf(dst.getColor(c.dst - 1, 0), 0), 40 + 50 * (c.src - 1));
    }
}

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
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < kW; ++x)
            src.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x / 10000 * 60 + (x & 1));
    CScaleImageTMTC s(&src, &dst);
    ASSERT_TRUE(s.scale({0, 0, kW, 2}, {0, 0, 4, 1}));
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.getColor(x, 0), 0xFF000000u | uint32_t(x * 60)) << x;
    // A box at the far end of the source.
    TMTC one(1, 1);
    CScaleImageTMTC t(&src, &one);
    ASSERT_TRUE(t.scale2({kW - 4, 0, 4, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(one.getColor(0, 0), 0xFF000000u | 180u);
}

TEST(CScaleImage, CalcSrcRectClipsToTheSource) {
    const auto px = randomPixels(6, 5, 5);
    TMTC src;
    load(src, 6, 5, px);
    CScaleImageTMTC s(&src, nullptr);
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
        const Area area{c.inside.x0 / 65536.0, c.inside.y0 / 65536.0, c.inside.x1 / 65536.0,
                        c.inside.y1 / 65536.0};
        for (int shift : {0, 8, 16, 24}) {
            const Sums m =
                integrate(area, [&](int64_t i, int64_t j) { return byteOf(px[size_t(j) * 6 + i], shift); });
            expectTrunc(byteOf(a.all, shift), m.value / m.weight, 0.01, "byte " + std::to_string(shift / 8));
        }
    }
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
                const Sums m = integrate(areaOf(sb, db, c.src, x, y),
                                         [&](int64_t i, int64_t j) { return px[size_t(j) * c.src.x + i]; });
                expectTrunc(got, m.value / m.weight, 0.01, at(x, y));
            }
    });
}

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
                const uint8_t v = byteOf(got, 0);
                EXPECT_EQ(got, 0xFF000000u | 0x010101u * v) << at(x, y) << " always opaque grey";
                const Sums m = integrate(areaOf(sb, db, c.src, x, y),
                                         [&](int64_t i, int64_t j) { return px[size_t(j) * c.src.x + i]; });
                expectTrunc(v, m.value / m.weight, 0.01, at(x, y));
            }
    });
    // A black channel gives opaque black, not transparency.
    TChannel black(2, 2);
    black.PixelFill(0);
    TMTC out(1, 1);
    CScaleImageCH2TMTC s(&black, &out);
    ASSERT_TRUE(s.scale2({0, 0, 2, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(out.getColor(0, 0), 0xFF000000u);
}

TEST(CScaleImageBYTE, ScalesPlainByteArrays) {
    const auto px = randomBytes(9, 4, 21);
    std::vector<uint8_t> out(size_t(4) * 3, kSentinel8);
    CScaleImageBYTE s(px.data(), {4, 3}, {9, 4}, out.data());
    EXPECT_EQ(s.srcSize, (sSize{9, 4}));
    EXPECT_EQ(s.dstSize, (sSize{4, 3}));
    ASSERT_TRUE(s.scale({0, 0, 9, 4}, {0, 0, 4, 3}));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const Sums m = integrate(areaOf({0, 0, 9, 4}, {0, 0, 4, 3}, {9, 4}, x, y),
                                     [&](int64_t i, int64_t j) { return px[size_t(j) * 9 + i]; });
            expectTrunc(out[size_t(y) * 4 + x], m.value / m.weight, 0.01, at(x, y));
        }
    // Without a destination only calcSrcRect serves.
    CScaleImageBYTE noDst(px.data(), {4, 3}, {9, 4});
    EXPECT_EQ(noDst.dstSize, (sSize{0, 0}));
    EXPECT_FALSE(noDst.scale({0, 0, 9, 4}, {0, 0, 4, 3}));
    uint8_t b = 0;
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
    struct {
        sRect rect;
        int32_t want;
    } const cases[] = {
        {{0, 0, 2 << 16, 2 << 16}, 65536},
        {{3 << 16, 0, 4 << 16, 1 << 16}, 0},
        {{1 << 16, 0, 3 << 16, 1 << 16}, 32768},
        // 128 / 255 of 65536 is 32896.5; float noise may land either side.
        {{2 << 16, 1 << 16, 3 << 16, 2 << 16}, 32897},
        {{10000, 5000, 20000, 9000}, 65536},
    };
    for (const auto& c : cases) {
        int32_t v = -1;
        ASSERT_TRUE(s.calcSrcRect(&v, c.rect));
        EXPECT_NEAR(v, c.want, 1) << c.rect.x0 << "," << c.rect.y0;
    }
    int32_t untouched = -7;
    EXPECT_FALSE(s.calcSrcRect(&untouched, {4 << 16, 0, 5 << 16, 65536}));
    EXPECT_EQ(untouched, -7);
}

// --------------------------------------------------------- area samplers

namespace {

// The naive 1/64-pixel box average: weights are the covered fractions of
// each pixel; a box inside one pixel copies it.
struct BoxRef {
    bool written;
    sBGRA out;
};

// Geometrically: the box's first and last covered 1/64 lie in one pixel.
bool insideOnePixel(const sRect& box) {
    return (box.x0 >> 6) == ((box.x1 - 1) >> 6) && (box.y0 >> 6) == ((box.y1 - 1) >> 6);
}

BoxRef naiveBox(const std::function<sBGRA(int64_t, int64_t)>& read, const sRect& box, sBGRA out) {
    const Area a{box.x0 / 64.0, box.y0 / 64.0, box.x1 / 64.0, box.y1 / 64.0};
    if (insideOnePixel(box)) return {true, read(box.x0 >> 6, box.y0 >> 6)};
    auto alpha = [&](int64_t i, int64_t j) { return double(read(i, j).A); };
    const Sums sa = integrate(a, alpha);
    if (sa.value == 0) return {false, out};
    sBGRA r;
    r.A = uint8_t(std::clamp(std::nearbyint(sa.value / sa.weight), 0.0, 255.0));
    const Sums sr = integrate(a, [&](int64_t i, int64_t j) { return read(i, j).R * alpha(i, j); });
    const Sums sg = integrate(a, [&](int64_t i, int64_t j) { return read(i, j).G * alpha(i, j); });
    const Sums sb = integrate(a, [&](int64_t i, int64_t j) { return read(i, j).B * alpha(i, j); });
    r.R = uint8_t(std::clamp(std::nearbyint(sr.value / sa.value), 0.0, 255.0));
    r.G = uint8_t(std::clamp(std::nearbyint(sg.value / sa.value), 0.0, 255.0));
    r.B = uint8_t(std::clamp(std::nearbyint(sb.value / sa.value), 0.0, 255.0));
    return {true, r};
}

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
        // Rounded means: allow float noise at the .5 boundary only.
        const Area a{box.x0 / 64.0, box.y0 / 64.0, box.x1 / 64.0, box.y1 / 64.0};
        if (want.out.all == out.all) continue;
        auto alpha = [&](int64_t i, int64_t j) { return double(read(i, j).A); };
        const Sums sa = integrate(a, alpha);
        expectRound(out.A, sa.value / sa.weight, what + " alpha");
        expectRound(out.R,
                    integrate(a, [&](int64_t i, int64_t j) { return read(i, j).R * alpha(i, j); }).value /
                        sa.value,
                    what + " red");
        expectRound(out.G,
                    integrate(a, [&](int64_t i, int64_t j) { return read(i, j).G * alpha(i, j); }).value /
                        sa.value,
                    what + " green");
        expectRound(out.B,
                    integrate(a, [&](int64_t i, int64_t j) { return read(i, j).B * alpha(i, j); }).value /
                        sa.value,
                    what + " blue");
    }
}

TEST(AreaSamplers, AverageBoxTCLeavesTheOutputWithoutAlpha) {
    TMTC img(4, 4);
    img.PixelFill(0x00FFFFFFu);
    img.pixelAt(3, 3)->all = 0xFF00FF00u;
    sBGRA out;
    out.all = kSentinel;
    EXPECT_FALSE(averageBoxTC(out, img, {0, 0, 3 * 64, 3 * 64}));
    EXPECT_EQ(out.all, kSentinel);
    // Inside one pixel the pixel is copied, alpha 0 or not.
    EXPECT_TRUE(averageBoxTC(out, img, {10, 10, 20, 20}));
    EXPECT_EQ(out.all, 0x00FFFFFFu);
    // Past the image: nothing, and a box reaching out averages what is inside.
    out.all = kSentinel;
    EXPECT_FALSE(averageBoxTC(out, img, {4 * 64, 0, 5 * 64, 64}));
    EXPECT_EQ(out.all, kSentinel);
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
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(byteOf(out.all, shift), byteOf(want.out.all, shift), 1) << "byte " << shift / 8;
    }
    // Inside one pixel: the pixel with its alpha scaled by the mask, truncated.
    img.pixelAt(1, 1)->all = 0xC8102030u;
    *mask.seek(1, 1) = 100;
    sBGRA out{};
    ASSERT_TRUE(averageBoxTCMasked(out, img, mask, {70, 70, 80, 80}));
    EXPECT_EQ(out.all, (uint32_t(200 * 100 / 255) << 24) | 0x102030u);
}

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
        EXPECT_EQ(averageRowSpan(a, raw.data() + 2 * kW, rowBox), averageBoxTC(b, img, rowBox));
        EXPECT_EQ(a.all, b.all);
        const sRect colBox{3 * 64 + 9, box.y0, 3 * 64 + 50, box.y1};
        a.all = b.all = kSentinel;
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
        const Area a{box.x0 / 64.0, box.y0 / 64.0, box.x1 / 64.0, box.y1 / 64.0};
        if (insideOnePixel(box)) {
            ASSERT_TRUE(written);
            EXPECT_EQ(out, px[size_t(box.y0 >> 6) * kW + (box.x0 >> 6)]);
            continue;
        }
        const Sums m = integrate(a, [&](int64_t i, int64_t j) { return px[size_t(j) * kW + i]; });
        ASSERT_EQ(written, m.value != 0);
        if (written)
            expectRound(out, m.value / m.weight, "mean");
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
    auto C = [&](int shift) {
        return [&, shift](int64_t i, int64_t j) { return byteOf(px[size_t(j) * kW + i], shift) * A(i, j); };
    };
    const sFRect rects[] = {
        {0.25f, 0.5f, 3.75f, 2.5f}, {1.0f, 1.0f, 3.0f, 3.0f}, {2.2f, 0.1f, 2.7f, 3.9f},
        {0.3f, 1.2f, 4.6f, 1.7f},   {3.1f, 2.2f, 3.4f, 2.9f}, {-1.5f, -2.0f, 1.5f, 1.25f},
        {4.5f, 3.5f, 9.0f, 9.0f},
    };
    for (const sFRect& r : rects) {
        const Area a{std::max(0.0, double(r.x0)), std::max(0.0, double(r.y0)),
                     std::min(double(kW), double(r.x1)), std::min(double(kH), double(r.y1))};
        // Inside one pixel or not, the mean of c * A and of A over the area.
        const Sums sa = integrate(a, A);
        const double meanA = sa.value / sa.weight;
        for (uint32_t start : {0x00000000u, 0x80405060u}) {
            sBGRA out;
            out.all = start;
            const bool written = averageRectF(out, img, r);
            ASSERT_EQ(written, sa.value > 0);
            if (!written) {
                EXPECT_EQ(out.all, start);
                continue;
            }
            for (int shift : {0, 8, 16}) {
                const double sc = integrate(a, C(shift)).value;
                const double m =
                    start == 0 ? sc / sa.value
                               : (255.0 - meanA) * byteOf(start, shift) / 255.0 + (sc / sa.weight) / 255.0;
                expectTrunc(byteOf(out.all, shift), m, 0.001, "colour " + std::to_string(shift / 8));
            }
            const double ma = start == 0 ? meanA : (255.0 - meanA) * (start >> 24) / 255.0 + meanA;
            expectTrunc(out.A, ma, 0.001, "alpha");
        }
    }
    sBGRA out;
    out.all = kSentinel;
    const float nan = std::numeric_limits<float>::quiet_NaN();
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
    auto read = [&](int64_t x, int64_t y) -> uint32_t {
        return (x >= 0 && y >= 0 && x < kW && y < kH) ? px[size_t(y) * kW + x] : 0u;
    };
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
                const int64_t sx = 2 * x - (oddX ? 1 : 0), sy = 2 * y - (oddY ? 1 : 0);
                const uint32_t p[4] = {read(sx, sy), read(sx + 1, sy), read(sx, sy + 1),
                                       read(sx + 1, sy + 1)};
                uint32_t want = 0;
                if (weighted) {
                    uint32_t sa = 0;
                    for (uint32_t q : p) sa += q >> 24;
                    const uint32_t a = (sa + 3) / 4;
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

TEST(HalveTMTC, OddXAtColumnZeroMixesInATransparentColumn) {
    TMTC src(2, 2), dst(1, 1);
    src.PixelFill(0xFF804020u);
    halveTMTC(dst, src, {0, 0, 1, 1}, false, true, true);
    // Two transparent black pixels and two opaque ones: half coverage, colour kept.
    EXPECT_EQ(dst.getColor(0, 0), 0x80804020u);
    halveTMTC(dst, src, {0, 0, 1, 1}, false, true, false);
    EXPECT_EQ(dst.getColor(0, 0), 0x80402010u);
}

// ------------------------------------------------- rotateScaleByteImage

TEST(RotateScaleByteImage, UnitScaleWithoutTurnCopies) {
    const auto px = randomBytes(6, 4, 3);
    std::vector<uint8_t> out(px.size(), kSentinel8);
    ASSERT_TRUE(rotateScaleByteImage(out.data(), px.data(), {6, 4}, {6, 4}, {3, 2}, 0.0f, 1.0f, 1.0f, 9));
    EXPECT_EQ(out, px);
}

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
            const int32_t sx = 2 * x - kW / 2, sy = 2 * y - kH / 2;
            if (sx < 0 || sy < 0 || sx + 2 > kW || sy + 2 > kH) {
                EXPECT_EQ(got, 7) << at(x, y);
                continue;
            }
            const double m = (px[size_t(sy) * kW + sx] + px[size_t(sy) * kW + sx + 1] +
                              px[size_t(sy + 1) * kW + sx] + px[size_t(sy + 1) * kW + sx + 1]) /
                             4.0;
            expectTrunc(got, m, 0.01, at(x, y));
        }
}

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
    ASSERT_TRUE(scaleTMTCToFit(big, small, true, kBg));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(big.getColor(x, y), (x >= 2 && x < 4 && y >= 1 && y < 3) ? 0xFF123456u : kBg)
                << at(x, y);

    // Channels become opaque grey.
    TChannel ch(2, 2);
    ch.PixelFill(90);
    ASSERT_TRUE(scaleChannelToFitTMTC(big, ch, true, kBg));
    EXPECT_EQ(big.getColor(2, 1), 0xFF5A5A5Au);
    EXPECT_EQ(big.getColor(0, 0), kBg);

    TMTC empty;
    big.PixelFill(kSentinel);
    EXPECT_FALSE(scaleTMTCToFit(big, empty, true, kBg));
    EXPECT_FALSE(scaleTMTCToFit(empty, small, true, kBg));
    EXPECT_EQ(big.getColor(0, 0), kSentinel);
}

TEST(ScaleToFit, CreateScaledPlacesAndCrops) {
    TMTC src(8, 4);
    src.PixelFill(0xFF336699u);
    constexpr uint32_t kBg = 0x00000000u;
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
    EXPECT_EQ(createScaledTMTC({4, 4}, empty, false, false, kBg), nullptr);
    EXPECT_EQ(createScaledTMTC({0, 4}, src, false, false, kBg), nullptr);
}
