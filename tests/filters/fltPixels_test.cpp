// The shared pixel helpers of the filter routines, each against a value
// worked out by hand or a naive computation in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filters/FilterUtil4.h"
#include "filters/fltUtil.h"
#include "fltTestSupport.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"

namespace {

// Tests the pixel helpers that the filters share, first on tiny images with hand-worked values and
// then as passes over a document. The free tests write pixels with put, call one helper and
// compare the bytes, which fixes details such as truncation, wrap-around and rounding. The
// FltPasses tests set up a selection, call bind to build the filter parameters and run a pass over
// the layer. Their expectations come from a copy of the layer or from the flow. The last tests fix
// the rounding of coverage ratios and the first values of the random generator.
void put(TMTC& img, int32_t x, int32_t y, uint32_t c) {
    *reinterpret_cast<uint32_t*>(img.seek(x, y)) = c;
}
uint32_t at(const TMTC& img, int32_t x, int32_t y) {
    return *reinterpret_cast<const uint32_t*>(img.seek(x, y));
}

TEST(FltBilinear, aNegativeQuarterPixelWeightsTheFirstTwoPixelsSixtyThreeAndOneNinetyTwo) {
    TMTC img(2, 1);
    put(img, 0, 0, 0x00000000u);
    put(img, 1, 0, 0xFFFFFFFFu);
    // ix truncates to 0, the fraction bits of -16384 are 192: pixel 0 gets
    // 63 of 255 and pixel 1 gets 192; the row below lies outside.
    const sBGRA c = sampleBilinear(img, -16384, 0, false);
    EXPECT_EQ(c.R, (0 * 63 + 255 * 192) / 255);
    EXPECT_EQ(c.all, 0xC0C0C0C0u);

    // The block image must give the same bytes as the plain one for the same position.
    CBlockVMTC tiled(2, 1);
    tiled.setPixel(0, 0, 0);
    tiled.setPixel(1, 0, 0xFFFFFFFFu);
    EXPECT_EQ(sampleBilinear(tiled, -16384, 0, false).all, 0xC0C0C0C0u);
}

TEST(FltBilinear, cornersOutsideTheImageCountForNothing) {
    TMTC img(2, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) put(img, x, y, 0xC8C8C8C8u);
    // Three of the four neighbours lie outside: their weight is dropped, not
    // counted as black.
    EXPECT_EQ(sampleBilinear(img, 1 * 65536 + 32768, 1 * 65536 + 32768, false).all, 0xC8C8C8C8u);
    // With no neighbour inside the image the total weight is 0, and the result must be 0 rather
    // than a division by it.
    EXPECT_EQ(sampleBilinear(img, 5 * 65536, 0, false).all, 0u) << "no weight at all";
    // Wrapped, the far neighbours are the first column and row.
    put(img, 0, 0, 0x00000000u);
    put(img, 1, 0, 0x000000FFu);
    put(img, 0, 1, 0x00000000u);
    put(img, 1, 1, 0x000000FFu);
    // The fraction 0.5 becomes weight 128 for the right neighbour, which wraps to column 0, and
    // leaves 127 for column 1, so blue is 127. Without wrapping, column 0 would be dropped and
    // blue would stay 255.
    const sBGRA w = sampleBilinear(img, 1 * 65536 + 32768, 0, true); // between column 1 and column 0
    EXPECT_EQ(w.B, (255 * 127 + 0 * 128) / 255);
}

TEST(FltBilinear, wrapModAndKernelsOfThreeByThree) {
    const struct {
        int32_t v, n, want;
    } cases[] = {{5, 3, 2}, {0, 3, 0}, {-1, 3, 2}, {-3, 3, 0}, {-4, 3, 2}, {-7, 7, 0}};
    for (const auto& c : cases) EXPECT_EQ(wrapMod(c.v, c.n), c.want) << c.v << " mod " << c.n;

    // The weights add up to 0, so there is nothing to divide by; the box kernel below adds up to 9
    // and each weight becomes a ninth.
    TKernel3x3 k = {1, -2, 1, 0, 0, 0, -1, 2, -1};
    TKernel3x3 n;
    normalizeKernel3x3(n, k);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(n[i], k[i]) << "a kernel summing to 0 stays as it is";
    TKernel3x3 box = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    normalizeKernel3x3(n, box);
    EXPECT_DOUBLE_EQ(n[4], 1.0 / 9.0);
    clearKernel3x3(k);
    EXPECT_EQ(std::count(k, k + 9, 0.0), 9);

    sBGRA block[9];
    for (int i = 0; i < 9; ++i) block[i].all = 0x10FF0080u + uint32_t(i);
    // Only the middle weight counts, and it meets block[4], 0x10FF0084. Alpha passes through the
    // kernel like a colour: 3 * 0x10 is 0x30.
    TKernel3x3 sharp = {0, 0, 0, 0, 3, 0, 0, 0, 0};
    const sBGRA r = applyKernel3x3(sharp, block);
    EXPECT_EQ(r.B, 255) << "3 * 0x84 is clamped";
    EXPECT_EQ(r.G, 0);
    EXPECT_EQ(r.R, 255);
    EXPECT_EQ(r.A, 0x30);
}

TEST(FltAverages, transparentRowsDarkenTheOlderAverageOnly) {
    TMTC img(4, 4);
    // The lower half is transparent white, so any leak of hidden colour would brighten the
    // averages.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) put(img, x, y, y < 2 ? 0xFFC86432u : 0x00FFFFFFu);
    sBGRA rows{}, all{};
    averageColorRows(rows, img, {0, 0, 4, 4});
    averageColor(all, img, {0, 0, 4, 4});
    // averageColorRows lets the two transparent rows count as 0, so red is 200 / 2 = 100.
    // averageColor weighs by visibility and keeps 200. Both give alpha 2040 / 16, cut down to 127.
    EXPECT_EQ(rows.R, 100);
    EXPECT_EQ(rows.G, 50);
    EXPECT_EQ(rows.B, 25);
    EXPECT_EQ(all.R, 200);
    EXPECT_EQ(all.G, 100);
    EXPECT_EQ(all.B, 50);
    EXPECT_EQ(rows.A, 8 * 255 / 16);
    EXPECT_EQ(all.A, 8 * 255 / 16);
    // Nothing visible, or a rectangle off the image: 0.
    averageColor(all, img, {0, 2, 4, 4});
    EXPECT_EQ(all.all, 0u);
    averageColorRows(rows, img, {9, 9, 12, 12});
    EXPECT_EQ(rows.all, 0u);
}

TEST(FltKernels, trimKeepsTheNonZeroWeights) {
    const int32_t w[] = {0, 0, 0, 0, //
                         0, 5, 0, 0, //
                         0, 0, 7, 0};
    int32_t out[12] = {};
    sBox ob{};
    // The box gives the offset of the first weight and the size. The 5 in column 1, row 1 sits at
    // (-2 + 1, -1 + 1) = (-1, 0) and the 7 at (0, 1), so the trimmed box starts at (-1, 0) and is
    // 2 by 2, with the zeros between them kept.
    trimKernel(out, ob, w, {-2, -1, 4, 3});
    EXPECT_EQ(ob, (sBox{-1, 0, 2, 2}));
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{5, 0, 0, 7}));
    const int32_t zero[4] = {};
    trimKernel(out, ob, zero, {0, 0, 2, 2});
    // A kernel without weights trims to a box with no area, which callers can test by its size.
    EXPECT_FALSE(ob.w > 0 && ob.h > 0);
}

TEST(FltKernels, alphaKernelOverTransparentPixelsFallsBackToTheSourcePlusOffset) {
    TMTC img(3, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) put(img, x, y, 0x00102030u + uint32_t(x));
    const int32_t w[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    sBGRA out{};
    // The last argument is the column: the pixel there is 0x00102032. With no visible pixel under
    // the kernel, the offset 5 is added to each of its bytes, alpha included, which gives
    // 0x05152537.
    ASSERT_TRUE(kernelPixelAlpha(out, img, {3, 3}, 5, {-1, -1, 3, 3}, w, 1, 2));
    EXPECT_EQ(out.all, 0x05152537u);
    EXPECT_FALSE(kernelPixelAlpha(out, img, {3, 3}, 0, {10, 10, 3, 3}, w, 1, 1)) << "the kernel misses";
}

TEST(FltKernels, sumsOfHugeWeightsWrapAtThirtyTwoBits) {
    TMTC img(3, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) put(img, x, y, 0xFF000000u | 2u << 16 | 3u << 8 | 1u);
    // Only the centre weighs: 2 * (2^31 - 1) wraps to -2, 3 * (2^31 - 1) to
    // 2^31 - 3, 1 * (2^31 - 1) stays.
    const int32_t w[9] = {0, 0, 0, 0, INT32_MAX, 0, 0, 0, 0};
    sBGRA out{.all = 0x44000000u};
    // The wrapped sums are then clamped: -2 becomes 0 for red, while the large positive sums for
    // green and blue become 255. The alpha 0x44 was already in out and is not touched.
    kernelPixel(out, img, {3, 3}, 0, 1, {-1, -1, 3, 3}, w, 1, 1);
    EXPECT_EQ(out.all, 0x4400FFFFu);
    // A divisor of -1 on the most negative sum has a defined answer.
    const int32_t m[9] = {0, 0, 0, 0, INT32_MIN, 0, 0, 0, 0};
    kernelPixel(out, img, {3, 3}, 0, -1, {-1, -1, 3, 3}, m, 1, 1);
    EXPECT_EQ(out.all, 0x4400FFFFu) << "R: 2 * -2^31 wraps to 0; G and B: -2^31 / -1 clamps to 255";
}

class FltPasses : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc;
    std::unique_ptr<CFlt4Core> core;
    sFlt4Params p;
    // Call this after the selection and its mask are set up, as the tests do. The core is kept as
    // a member because p is made from it. Members are destroyed in reverse order, so the core goes
    // before the document it points to.
    void bind() {
        core = std::make_unique<CFlt4Core>(&doc.win, doc.flow(), 0, restoreFromFlow);
        ASSERT_TRUE(makeFlt4Params(p, *core));
    }
    uint32_t weight(int32_t x, int32_t y) { return p.fnEffectMask(p.maskData, &p.layerPos, x, y); }
};

TEST_F(FltPasses, aBoxKernelRepeatsTheEdgesAndKeepsAlpha) {
    doc.select({0, 0, 12, 9}, 200);
    bind();
    const auto before = pixelsOf(*doc.layer().imageTC);
    const int32_t box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Divisor 0 is refused before any pixel is written, which the comparison on the next line
    // confirms.
    EXPECT_FALSE(applyKernel(&p, box, {-1, -1, 3, 3}, 0, 0)) << "divisor 0";
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);

    ASSERT_TRUE(applyKernel(&p, box, {-1, -1, 3, 3}, 4, 9));
    const TMTC& flow = *doc.flow()->m_image;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            sBGRA want{.all = before[size_t(y) * 40 + x]};
            if (x < 12 && y < 9) {
                int32_t s[3] = {0, 0, 0};
                for (int32_t j = -1; j <= 1; ++j)
                    for (int32_t i = -1; i <= 1; ++i) {
                        // The neighbours come from the flow, which still holds the picture from
                        // before the pass. Reading them from the layer would mix in pixels that
                        // are already blurred.
                        const sBGRA c{.all = at(flow, std::clamp(x + i, 0, 39), std::clamp(y + j, 0, 29))};
                        s[0] += c.B, s[1] += c.G, s[2] += c.R;
                    }
                // k starts from the old pixel so that it carries its alpha. Only the upper bound
                // needs a clamp, because the weights and the offset are positive: nine values of
                // 255 give 255 + 4, cut to 255.
                sBGRA k = want;
                k.B = uint8_t(std::min(s[0] / 9 + 4, 255));
                k.G = uint8_t(std::min(s[1] / 9 + 4, 255));
                k.R = uint8_t(std::min(s[2] / 9 + 4, 255));
                pixelPutAlpha(&want, k.all, 200);
            }
            ASSERT_EQ(doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
        }
}

TEST_F(FltPasses, clearAndRestoreWorkUnderTheSelection) {
    doc.select({4, 4, 6, 5}, 255);
    CMaskData* mask = doc.P->getActiveMaskData();
    // One pixel inside the selection is only partly selected, so the pass has to mix there instead
    // of clearing outright.
    mask->maskTC->setPixel(5, 5, 100);
    bind();
    const auto before = pixelsOf(*doc.layer().imageTC);
    ASSERT_TRUE(clearSelection(&p, nullptr, 0));
    EXPECT_FALSE(clearSelection(&p, nullptr, 4)) << "no record is taken";
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            sBGRA want{.all = before[size_t(y) * 40 + x]};
            // The mask value is raised to at least 0 before the cast, since a negative one would
            // turn into a huge unsigned weight.
            putPixelMixAlpha(&want, 0, uint32_t(std::max(mask->getMaskValue(x, y), 0)));
            ASSERT_EQ(doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
        }
    // Fully selected pixels are transparent now.
    EXPECT_EQ(doc.layer().imageTC->getColor(6, 6) >> 24, 0u);
    // The flow still holds the layer as it was: restoring gives it back
    // wherever the selection is whole.
    ASSERT_TRUE(restoreFromFlow(&p, nullptr, 0));
    EXPECT_EQ(doc.layer().imageTC->getColor(6, 6), before[6 * 40 + 6]);
    // Pixel (3, 3) lies just outside the selection, so neither the clearing nor the restoring may
    // touch it.
    EXPECT_EQ(doc.layer().imageTC->getColor(3, 3), before[3 * 40 + 3]);
}

TEST_F(FltPasses, colourTablesLookUpEachChannelOrTheLuminance) {
    bind();
    const auto before = pixelsOf(*doc.layer().imageTC);
    sBGRA identity[256], invert[256], grey[256];
    for (int i = 0; i < 256; ++i) {
        identity[i].all = uint32_t(i) * 0x01010101u;
        invert[i].all = uint32_t(255 - i) * 0x01010101u;
        // The entries carry alpha 0x80, unlike the layer's own. If the table's alpha were used
        // although the last argument is true, the check below would fail.
        grey[i].all = uint32_t(i) * 0x00010101u | 0x80000000u;
    }
    ASSERT_TRUE(applyChannelTables(&p, identity, false));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    ASSERT_TRUE(applyChannelTables(&p, invert, true));
    // 255 - v equals v ^ 0xFF for a byte, so inverting the three colours is a single xor that
    // leaves alpha alone.
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(doc.layer().imageTC->getColor(int32_t(i % 40), int32_t(i / 40)), (before[i] ^ 0x00FFFFFFu))
            << i;

    const auto inverted = pixelsOf(*doc.layer().imageTC);
    // The flow is not refreshed between the two passes, yet the expectation uses the inverted
    // pixels: the table passes work on the layer as it stands, and not on the flow as applyKernel
    // does.
    ASSERT_TRUE(applyGreyTable(&p, grey, true));
    for (size_t i = 0; i < before.size(); ++i) {
        const sBGRA b{.all = inverted[i]};
        // The three weights add up to 65536, so the shift by 16 divides by their sum and white
        // stays exactly 255.
        const uint32_t g = (19595u * b.R + 38469u * b.G + 7472u * b.B) >> 16;
        ASSERT_EQ(doc.layer().imageTC->getColor(int32_t(i % 40), int32_t(i / 40)),
                  (uint32_t(b.A) << 24) | g * 0x010101u)
            << i;
    }
    sFlt4Params bad = p;
    bad.fnEffectMask = nullptr;
    EXPECT_FALSE(applyGreyTable(&bad, grey, true));
}

TEST(FltRatios, coverageCorrectionsRoundHalfToEven) {
    const struct {
        uint8_t c, o;
        float t;
        uint8_t want;
    } cases[] = {
        {100, 200, 0.5f, 150}, {1, 0, 0.5f, 0}, {3, 0, 0.5f, 2}, {255, 255, 1.0f, 255}, {10, 30, 0.0f, 30}};
    for (const auto& c : cases) {
        sBGRA col{.all = 0x7F000000u | uint32_t(c.c) * 0x010101u};
        blendColorByRatio(col, sBGRA{.all = uint32_t(c.o) * 0x010101u}, c.t);
        // Alpha stays 0x7F although the second colour has alpha 0, so the blend covers the colours
        // only.
        EXPECT_EQ(col.all, 0x7F000000u | uint32_t(c.want) * 0x010101u) << int(c.c) << " " << c.t;
    }
    sBGRA a{.all = 0x05000000u};
    scaleAlphaByRatio(a, 0.5f); // 2.5 goes to 2
    EXPECT_EQ(a.A, 2);
    a.A = 7;
    scaleAlphaByRatio(a, 0.5f); // 3.5 goes to 4
    EXPECT_EQ(a.A, 4);
}

TEST(FltRandom, theFirstDrawsFromAFixedSeed) {
    // From seed 1: 1 * 134775813 + 1 = 134775814, and 100 * 134775814 / 2^32
    // is 3.14, so the first draw of 100 is 3.
    TFltRandom r{1};
    EXPECT_EQ(r.Random(100), 3u);
    EXPECT_EQ(r.seed, 134775814u);
    int32_t c[3];
    // The same generator goes on, so c[0] is the second draw: the seed becomes 3698175007, and 100
    // times that over 2^32 is 86.1. One call uses three draws, one for each channel.
    randomColor(r, c, 100);
    EXPECT_EQ(c[0], 86);
    EXPECT_EQ(c[1], 20);
    EXPECT_EQ(c[2], 27);
    TFltRandom g{1};
    // A fresh generator with seed 1 gives 3 again, now in both entries checked. With separate
    // draws c[2] would be the third, 20.
    randomGrey(g, c, 100);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(c[2], 3);
}

} // namespace
