// The oldest filter bodies on a seeded picture under a graded selection,
// against naive computations written here and values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "filters/fltLegacy.h"
#include "fltSeeded.h"
#include "image/colorSpace.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"

namespace {

// Checks each legacy body by running it on a layer and recomputing the result from pixels saved
// beforehand. expectBody does this for the seeded picture: it hands the body a backup to read, the
// layer to write and the active mask, then asks a per-pixel lambda for the expected value. Those
// lambdas share px for edge repetition and avgOf for alpha-weighted means. Other tests look at the
// lookup tables directly, at parameters that must be refused without touching the layer, and at
// mosaic cells that reach past the layer, which have their own reference in naiveMosaic.
sBGRA px(const std::vector<uint32_t>& img, int32_t x, int32_t y) {
    x = std::clamp(x, 0, kSide - 1);
    y = std::clamp(y, 0, kSide - 1);
    return sBGRA{.all = img[size_t(y) * kSide + x]};
}

// Runs body on a fresh seeded picture and compares every pixel with want
// (old pixel, coverage, x, y), which answers the pixel after the body.
void expectBody(bool locked,
                const std::function<bool(const CBlockVMTC&, CLayerData&, const CMaskData*)>& body,
                const std::function<sBGRA(const std::vector<uint32_t>&, uint32_t, int32_t, int32_t)>& want) {
    SeededPicture pic(locked);
    CLayerData& layer = pic.doc.layer();
    // The backup is a separate copy, so a body that looks at neighbours can read old pixels while
    // it overwrites the layer.
    const CBlockVMTC backup(*layer.imageTC);
    const auto before = pixelsOf(*layer.imageTC);
    ASSERT_TRUE(body(backup, layer, pic.doc.P->getActiveMaskData()));
    // The scan runs row by row from the top left, and want is called once per pixel in that order.
    // The noise test depends on it, because its lambda carries a random seed from pixel to pixel.
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            ASSERT_EQ(layer.imageTC->getColor(x, y), want(before, pic.weight(x, y), x, y).all)
                << x << "," << y;
}

// Colours are divided by the alpha sum, alpha by the number of samples. One opaque sample of 200
// and one transparent sample give colour 200 and alpha 255 / 2 = 127. If no sample has alpha, ok
// turns false and the fallback is returned, so callers must test ok before they blend.
sBGRA avgOf(const std::vector<sBGRA>& s, sBGRA fallback, bool& ok) {
    uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (sBGRA c : s) sa += c.A, sr += c.R * c.A, sg += c.G * c.A, sb += c.B * c.A;
    ok = sa != 0;
    if (!ok) return fallback;
    return sBGRA{
        .B = uint8_t(sb / sa), .G = uint8_t(sg / sa), .R = uint8_t(sr / sa), .A = uint8_t(sa / s.size())};
}

TEST(FltLegacyBodies, sharpenWorksVerticallyOnly) {
    expectBody(
        false, [](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) { return legacySharpen(b, l, m); },
        [](const std::vector<uint32_t>& img, uint32_t m, int32_t x, int32_t y) {
            sBGRA w = px(img, x, y);
            if (!m) return w;
            const sBGRA u = px(img, x, y - 1), c = px(img, x, y), d = px(img, x, y + 1);
            // The weights 9, -1 and -1 sum to 7, so a flat column keeps its value. A 100 between
            // two 60s becomes (900 - 120) / 7 = 111. Left and right neighbours do not enter, and
            // neither does alpha.
            auto f = [](int a, int b, int e) { return uint8_t(std::clamp((9 * b - a - e) / 7, 0, 255)); };
            pixelPutAlpha(
                &w, sBGRA{.B = f(u.B, c.B, d.B), .G = f(u.G, c.G, d.G), .R = f(u.R, c.R, d.R), .A = 0}.all,
                m);
            return w;
        });
}

TEST(FltLegacyBodies, sharpenMoreOfTwoHundredBetweenWhiteRowsGivesNinety) {
    ScopedUiServices ui;
    FltDocument doc(5, 3);
    for (int32_t x = 0; x < 5; ++x) {
        doc.layer().imageTC->setPixel(x, 0, 0xFFFFFFFFu);
        doc.layer().imageTC->setPixel(x, 1, 0xFFC8C8C8u);
        doc.layer().imageTC->setPixel(x, 2, 0xFFFFFFFFu);
    }
    const CBlockVMTC backup(*doc.layer().imageTC);
    ASSERT_TRUE(legacySharpenMore(backup, doc.layer(), nullptr));
    // 3 x 200 - 255 - 255 = 90, which is 0x5A; the weights sum to 1, so there is no division.
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(doc.layer().imageTC->getColor(x, 1), 0xFF5A5A5Au) << x;
    // The white rows see themselves repeated above or below: 3w - w - 200.
    EXPECT_EQ(doc.layer().imageTC->getColor(2, 0), 0xFFFFFFFFu);
}

TEST(FltLegacyBodies, motionBlurAtAngleZeroAveragesItsSevenSamples) {
    for (bool keep : {false, true})
        expectBody(
            false,
            [keep](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
                return legacyMotionBlur(b, l, m, 2.0f, 0.0f, keep);
            },
            [keep](const std::vector<uint32_t>& img, uint32_t m, int32_t x, int32_t y) {
                sBGRA w = px(img, x, y);
                if (!m) return w;
                // x0 = 2 << 16 and dx = -43690: offsets 2, 1, 0, 0, 0, -1, -1.
                std::vector<sBGRA> s;
                // The steps are 16.16 fixed point and truncate towards zero. From 131072 in steps
                // of -43690 the fifth position is -43688, still offset 0, and the seventh is
                // -131068, just short of -2, so it reads offset -1. Offset 0 therefore counts
                // three times and the blur leans to the right.
                for (int o : {2, 1, 0, 0, 0, -1, -1}) s.push_back(px(img, x + o, y));
                bool ok;
                const sBGRA a = avgOf(s, w, ok);
                // When the seven samples are fully transparent there is no colour to put, and the
                // pixel stays as it was.
                if (ok) keep ? pixelPutAlpha(&w, a.all, m) : putPixelMixAlpha(&w, a.all, m);
                return w;
            });
}

TEST(FltLegacyBodies, mosaicAveragesEachCellAndRepeatsTheEdge) {
    expectBody(
        false,
        [](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
            sRect out{};
            const bool r = legacyMosaic(b, l, m, 7, false, &out);
            // The reported rectangle is the full layer, although the selection covers only part of
            // it.
            EXPECT_EQ(out, (sRect{0, 0, kSide, kSide}));
            return r;
        },
        [](const std::vector<uint32_t>& img, uint32_t m, int32_t x, int32_t y) {
            sBGRA w = px(img, x, y);
            if (!m) return w;
            // Integer division finds the cell's top left corner: x = 16 gives 14, so the cell
            // spans 14 to 20. Where a cell passes the picture's edge, px repeats the last row or
            // column, and those repeats count in the average.
            const int32_t bx = x / 7 * 7, by = y / 7 * 7;
            std::vector<sBGRA> s;
            for (int j = 0; j < 7; ++j)
                for (int i = 0; i < 7; ++i) s.push_back(px(img, bx + i, by + j));
            bool ok;
            const sBGRA a = avgOf(s, w, ok);
            if (ok) putPixelMixAlpha(&w, a.all, m);
            return w;
        });
}

TEST(FltLegacyBodies, noiseDrawsOnlyForVisibleSelectedPixels) {
    for (bool grey : {false, true})
        expectBody(
            false,
            [grey](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
                return legacyNoise(b, l, m, 60, grey, 12345u, nullptr);
            },
            [grey, seed = uint32_t(12345u)](const std::vector<uint32_t>& img, uint32_t m, int32_t x,
                                            int32_t y) mutable {
                sBGRA w = px(img, x, y);
                // This must return before any draw. Skipped pixels consume no random numbers, and
                // a single extra draw would shift the noise of every later pixel.
                if (!m || w.A == 0) return w;
                auto draw = [&seed] {
                    // The seed wraps modulo 2^32, which the unsigned type provides. The high half
                    // of 60 x seed is a number from 0 to 59, so after subtracting 30 the offset
                    // lies between -30 and 29.
                    seed = seed * 134775813u + 1u;
                    return int(uint32_t((uint64_t(60) * seed) >> 32)) - 30;
                };
                int d[3];
                // Grey noise takes one draw for the three channels, coloured noise takes three, in
                // the order red, green, blue. The order is part of the expected result.
                if (grey)
                    d[0] = d[1] = d[2] = draw();
                else
                    for (int& v : d) v = draw();
                sBGRA c = w;
                c.R = uint8_t(std::clamp(c.R + d[0], 0, 255));
                c.G = uint8_t(std::clamp(c.G + d[1], 0, 255));
                c.B = uint8_t(std::clamp(c.B + d[2], 0, 255));
                pixelPutAlpha(&w, c.all, m);
                return w;
            });
}

TEST(FltLegacyBodies, greyscaleAndColourTablesSkipTransparentPixels) {
    expectBody(
        true, [](const CBlockVMTC&, CLayerData& l, const CMaskData* m) { return legacyGrayscale(l, m); },
        [](const std::vector<uint32_t>& img, uint32_t m, int32_t x, int32_t y) {
            sBGRA w = px(img, x, y);
            if (!m || w.A == 0) return w;
            // The three weights add up to 65536, so after the shift white stays at 255 and an
            // already grey pixel keeps its value.
            const uint8_t g = uint8_t((19595u * w.R + 38469u * w.G + 7472u * w.B) >> 16);
            pixelPutAlpha(&w, sBGRA{.B = g, .G = g, .R = g, .A = 0}.all, m);
            return w;
        });
    expectBody(
        false,
        [](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
            return legacyPosterize(l, m, 4, nullptr);
        },
        [](const std::vector<uint32_t>& img, uint32_t m, int32_t x, int32_t y) {
            sBGRA w = px(img, x, y);
            if (!m || w.A == 0) return w;
            // Four levels lie 255 / 3 = 85 apart. The upper bound of each band belongs to the
            // lower level: 64 gives 0 and 65 gives 85.
            auto f = [](int v) { return uint8_t(v <= 64 ? 0 : v <= 128 ? 85 : v <= 192 ? 170 : 255); };
            pixelPutAlpha(&w, sBGRA{.B = f(w.B), .G = f(w.G), .R = f(w.R), .A = 0}.all, m);
            return w;
        });
}

TEST(FltLegacyBodies, hueSaturationEqualsItsTablesAndFixedPointSteps) {
    const int hue = -40, sat = 35, light = 20;
    // Tables straight from the formulas, in doubles where they are exact.
    int A[256] = {}, B[256] = {};
    const int t = 89; // Trunc(35 x 2.55)
    // A stretches saturation so that it is full from 256 - 89 = 167 upwards: entry 167 is exactly
    // 255 in 16.16, and higher entries stay there.
    for (int i = 0; i < 256; ++i) A[i] = i <= 256 - t ? int(i * 255.0L / (256 - t) * 65536) : 255 * 65536;
    // The exponents are rounded to float before use, and so are the ratios below, because the
    // comparison is exact and a different rounding could change a table entry.
    const float up = float(1.0L / float(1 - 0.007L * 20)), down = float(1 - 0.007L * 20);
    int j = 0;
    // B bends lightness around a split at 128 - 20 = 108. Entries 0 to 108 climb to 128, and the
    // other 147 climb from there to 255, so an input of 108 comes out as 128 and the picture gets
    // lighter.
    for (int i = 0; i <= 108; ++i)
        B[j++] = int(std::pow((long double)float(i / 108.0L), (long double)up) * 128 * 65536);
    for (int i = 1; i <= 147; ++i)
        B[j++] = int((std::pow((long double)float(i / 147.0L), (long double)down) * 127 + 128) * 65536);
    ASSERT_EQ(j, 256);
    expectBody(
        false,
        [&](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
            return legacyHueSaturation(l, m, hue, sat, light, nullptr);
        },
        [&](const std::vector<uint32_t>& img, uint32_t m, int32_t x, int32_t y) {
            sBGRA w = px(img, x, y);
            if (!m || w.A == 0) return w;
            const uint8_t rgb[3] = {w.R, w.G, w.B};
            sHSLFixed h;
            rgbToHSLFixed(rgb, h);
            // The hue shift is added in 16.16 without wrapping, so hslToRGBFixed may be handed a
            // hue below zero.
            h.h += hue * 65536;
            // The tables are indexed by the whole part of a 16.16 value but hold 16.16 results, so
            // the fraction is dropped on the way in only.
            h.l = B[h.l >> 16];
            h.s = A[h.s >> 16];
            uint8_t o[3];
            hslToRGBFixed(h, o);
            pixelPutAlpha(&w, sBGRA{.B = o[2], .G = o[1], .R = o[0], .A = 0}.all, m);
            return w;
        });
}

TEST(FltLegacyTables, posterizeLevelsAndBrightnessEnds) {
    SLegacyColorTables t;
    ASSERT_TRUE(buildLegacyPosterizeTables(t, 4));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t.red[i], i <= 64 ? 0 : i <= 128 ? 85 : i <= 192 ? 170 : 255) << i;
    // With 254 levels the first three entries are 0 and the top one is 254, so full white is not
    // reached, unlike with four levels.
    ASSERT_TRUE(buildLegacyPosterizeTables(t, 254));
    EXPECT_EQ((std::vector<int>{t.green[0], t.green[1], t.green[2], t.green[3], t.green[4]}),
              (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(t.green[255], 254);
    ASSERT_TRUE(buildLegacyLevelsTables(t, 0, 128, 255, 0, 255));
    // The middle input maps to half of 255, and 127.5 truncates to 127.
    EXPECT_EQ(t.blue[128], 127);
    EXPECT_EQ(t.blue[255], 255);
    EXPECT_EQ(t.blue[0], 0);
    buildLegacyBrightnessContrastTables(t, 0, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.red[i], i) << i;
    int32_t a[256], b[256];
    ASSERT_TRUE(buildLegacyHueSaturationTables(a, b, 100, 0));
    // By the formula for A in the test above, an entry 1 below full and an entry 2 at full put the
    // cut at 2. That means 100 x 2.55 truncates to 254 here, not 255.
    EXPECT_LT(a[1], 255 * 65536);
    for (int i = 2; i < 256; ++i) ASSERT_EQ(a[i], 255 * 65536) << i;
    ASSERT_TRUE(buildLegacyHueSaturationTables(a, b, 0, 0));
    // Saturation 0 is therefore not an identity: entry 255 is about 254.004, whose whole part is
    // 254.
    EXPECT_EQ(a[255], int(255 * 255.0 / 256 * 65536)) << "saturation 0 shrinks by 255/256";
}

TEST(FltLegacyTables, damagedValuesFailAndLeaveTheLayer) {
    ScopedUiServices ui;
    SeededPicture pic(false);
    CLayerData& l = pic.doc.layer();
    const CMaskData* m = pic.doc.P->getActiveMaskData();
    const CBlockVMTC backup(*l.imageTC);
    const auto before = pixelsOf(*l.imageTC);
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    // The limits sit just outside the usable ranges. A distance or amount of 32768 is 2^31 in
    // 16.16, one more than a signed 32-bit value can hold.
    const Case cases[] = {
        {"posterize 1", [&] { return legacyPosterize(l, m, 1, nullptr); }},
        {"posterize 255", [&] { return legacyPosterize(l, m, 255, nullptr); }},
        {"levels mid at low", [&] { return legacyLevels(l, m, 10, 10, 200, 0, 255, nullptr); }},
        {"levels mid at high", [&] { return legacyLevels(l, m, 10, 200, 200, 0, 255, nullptr); }},
        {"hue/saturation lightness 128", [&] { return legacyHueSaturation(l, m, 0, 0, 128, nullptr); }},
        {"hue/saturation lightness -128", [&] { return legacyHueSaturation(l, m, 0, 0, -128, nullptr); }},
        {"hue/saturation saturation 101", [&] { return legacyHueSaturation(l, m, 0, 101, 0, nullptr); }},
        {"motion distance 0", [&] { return legacyMotionBlur(backup, l, m, 0.0f, 1.0f, true); }},
        {"motion distance NaN", [&] { return legacyMotionBlur(backup, l, m, std::nanf(""), 1.0f, true); }},
        {"radial amount 0", [&] { return legacyRadialBlur(backup, l, m, 0.0f, 5, 5, true); }},
        {"motion distance past 16.16", [&] { return legacyMotionBlur(backup, l, m, 32768.0f, 1.0f, true); }},
        {"motion distance far past 16.16",
         [&] { return legacyMotionBlur(backup, l, m, -5.5e8f, 1.0f, true); }},
        {"radial amount past 16.16", [&] { return legacyRadialBlur(backup, l, m, 32768.0f, 5, 5, true); }},
        {"mosaic cell 1", [&] { return legacyMosaic(backup, l, m, 1, true, nullptr); }},
    };
    // The cases share one picture, so the layer is compared after each of them; the first one that
    // writes is then named.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run()) << c.name;
        ASSERT_EQ(pixelsOf(*l.imageTC), before) << c.name;
    }
    // A clip that misses the selection fails too; one inside is cut to it.
    sRect clip{230, 240, 250, 250};
    // The clip is read and written: on success it comes back as the area actually processed. Its
    // last two numbers are the right and bottom edges, so cutting 0,0,30,20 to a selection that
    // starts at 17,9 leaves 17,9,30,20. This call changes the layer, so it has to follow the
    // comparisons with before.
    EXPECT_FALSE(legacyPosterize(l, m, 4, &clip));
    clip = sRect{0, 0, 30, 20};
    EXPECT_TRUE(legacyPosterize(l, m, 4, &clip));
    EXPECT_EQ(clip, (sRect{17, 9, 30, 20}));
}

TEST(FltLegacyBodies, radialBlurLeavesTransparentAreasAndTheCentre) {
    ScopedUiServices ui;
    FltDocument doc(21, 21);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 21; ++x)
            doc.layer().imageTC->setPixel(x, y, x < 10 ? 0u : 0xFF000000u | uint32_t(x * 9 + y));
    const CBlockVMTC backup(*doc.layer().imageTC);
    const auto before = pixelsOf(*doc.layer().imageTC);
    ASSERT_TRUE(legacyRadialBlur(backup, doc.layer(), nullptr, 8.0f, 15, 10, false));
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 21; ++x) {
            const uint32_t got = doc.layer().imageTC->getColor(x, y);
            // Columns 6 to 9 are left unchecked, because streaks from the opaque half may reach
            // into them.
            if (x < 6) {
                ASSERT_EQ(got, 0u) << x << "," << y << " far from the opaque half";
            }
        }
    EXPECT_EQ(doc.layer().imageTC->getColor(15, 10), before[10 * 21 + 15]) << "no streak at the centre";
}

} // namespace

namespace {

// The mosaic as first written: every position of a cell read and written,
// reads clamped into the image and writes past it landing on the edge.
std::vector<uint32_t> naiveMosaic(const std::vector<uint32_t>& img, int32_t W, int32_t H, int32_t s,
                                  bool keep, const std::function<uint32_t(int64_t, int64_t)>& cov) {
    std::vector<uint32_t> out = img;
    // The last cell index is (W - 1) / s: a width of 23 with cells of 7 gives 22 / 7 = 3, so four
    // cells, the last one partly outside. A cell larger than the image leaves index 0 alone.
    for (int32_t cy = 0; cy <= (H - 1) / s; ++cy)
        for (int32_t cx = 0; cx <= (W - 1) / s; ++cx) {
            const int64_t bx = int64_t(cx) * s, by = int64_t(cy) * s;
            uint32_t sa = 0, sr = 0, sg = 0, sb = 0, n = 0;
            for (int64_t j = 0; j < s; ++j)
                for (int64_t i = 0; i < s; ++i) {
                    const sBGRA c{.all = img[size_t(std::min<int64_t>(by + j, H - 1)) * size_t(W) +
                                             size_t(std::min<int64_t>(bx + i, W - 1))]};
                    sa += c.A, sr += uint32_t(c.R) * c.A, sg += uint32_t(c.G) * c.A,
                        sb += uint32_t(c.B) * c.A;
                    ++n;
                }
            // A cell without any alpha has no colour to spread and stays untouched.
            if (sa == 0) continue;
            const sBGRA a{
                .B = uint8_t(sb / sa), .G = uint8_t(sg / sa), .R = uint8_t(sr / sa), .A = uint8_t(sa / n)};
            for (int64_t j = 0; j < s; ++j)
                for (int64_t i = 0; i < s; ++i) {
                    // Coverage is asked at the true position, before clamping, so a selection
                    // beyond the layer still counts.
                    const uint32_t m = cov(bx + i, by + j);
                    if (m == 0) continue;
                    // Positions past the edge blend again onto the same edge pixel. With W = 23
                    // and s = 17 the second cell covers columns 17 to 33, so column 22 is blended
                    // 12 times in each row, each time with its own coverage. A fast version has to
                    // reproduce this build-up.
                    auto* d =
                        reinterpret_cast<sBGRA*>(&out[size_t(std::min<int64_t>(by + j, H - 1)) * size_t(W) +
                                                      size_t(std::min<int64_t>(bx + i, W - 1))]);
                    keep ? pixelPutAlpha(d, a.all, m) : putPixelMixAlpha(d, a.all, m);
                }
        }
    return out;
}

TEST(FltLegacyBodies, mosaicCellsLargerThanTheLayerCountTheirEdgeWithoutVisitingIt) {
    ScopedUiServices ui;
    for (bool selected : {false, true})
        for (bool keep : {false, true})
            for (int32_t s : {3, 7, 17, 40, 300}) {
                SCOPED_TRACE(testing::Message() << selected << keep << " " << s);
                // A layer smaller than the paper, so that a selection
                // reaches past its right and bottom edges.
                FltDocument doc{40, 30};
                ASSERT_TRUE(doc.P->eventLayerAdd(doc.flow(), 1, 23, 17, LM_STD, 255, true, false));
                CLayerData& l = *doc.P->getLayerData(1);
                for (int32_t y = 0; y < 17; ++y)
                    for (int32_t x = 0; x < 23; ++x)
                        l.imageTC->setPixel(x, y,
                                            (uint32_t(40 + (x * 13 + y * 7) % 216) << 24) |
                                                uint32_t(x * 11) << 16 | uint32_t(y * 15) << 8 |
                                                uint32_t(x ^ y));
                // The selection is given as x, y, width and height and ends at the paper's corner
                // 40,30. Its coverage is then overwritten with values from 60 to 249, so repeated
                // blends onto one edge pixel differ in strength.
                if (selected) {
                    doc.select({5, 3, 35, 27});
                    CMaskData* mk = doc.P->getActiveMaskData();
                    for (int32_t y = 3; y < 30; ++y)
                        for (int32_t x = 5; x < 40; ++x)
                            mk->maskTC->setPixel(x, y, uint8_t(60 + (x * 5 + y) % 190));
                }
                const CMaskData* mask = doc.P->getActiveMaskData();
                const auto before = pixelsOf(*l.imageTC);
                const TPoint vp = l.viewPos;
                const auto cov = [&](int64_t x, int64_t y) -> uint32_t {
                    // Without a selection each position counts as fully covered, which matches the
                    // null mask passed to the body below.
                    if (!mask || !mask->hasMask()) return 255;
                    return mask->effectMask(int32_t(x + mask->viewPos.x - vp.x),
                                            int32_t(y + mask->viewPos.y - vp.y), 255);
                };
                const auto want = naiveMosaic(before, 23, 17, s, keep, cov);
                const CBlockVMTC backup(*l.imageTC);
                ASSERT_TRUE(legacyMosaic(backup, l, mask && mask->hasMask() ? mask : nullptr, s, keep));
                EXPECT_EQ(pixelsOf(*l.imageTC), want);
            }
    // A cell of a million pixels a side costs what the layer costs.
    FltDocument doc{40, 30};
    const CBlockVMTC backup(*doc.layer().imageTC);
    // The cell has 2^40 positions, so a body that visited each of them would not finish in
    // practical time.
    EXPECT_TRUE(legacyMosaic(backup, doc.layer(), nullptr, 1 << 20, false));
}

} // namespace
