// The fixed small-window filters on a seeded picture under a graded
// selection, each pixel against a naive convolution written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "filters/fltColorFilters.h"
#include "fltSeeded.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"

namespace {

// Compares the convolution filters, find edges, the 5x5 custom filter and emboss, all run through
// CFlt4Core, with plain reference arithmetic, bit for bit. The seeded tests copy the layer's
// pixels before the run, because the filter overwrites its own input, and rebuild each expected
// pixel from that copy. The selection weight decides the rest: at 0 the old pixel must survive,
// otherwise the reference colour is blended in with that weight. The remaining tests use flat
// colours, a height of zero or single weights, where the answer is a known constant.
sBGRA px(const std::vector<uint32_t>& img, int32_t x, int32_t y) {
    x = std::clamp(x, 0, kSide - 1);
    y = std::clamp(y, 0, kSide - 1);
    return sBGRA{.all = img[size_t(y) * kSide + x]};
}

// The alpha-weighted normalised kernel, edges repeated.
sBGRA naiveAlphaKernel(const std::vector<uint32_t>& img, int32_t x, int32_t y, const std::vector<int32_t>& w,
                       int32_t r) {
    // Colours are weighted by alpha times kernel weight and divided by the alpha sum, so a
    // transparent neighbour adds nothing. Alpha is divided by the plain weight sum: with the blur
    // weights (sum 8) on a flat alpha of 200, sa is 1600 and the result is 200 again.
    const int32_t n = 2 * r + 1;
    int64_t s[3] = {0, 0, 0}, sa = 0, sw = 0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const int32_t k = w[size_t(j * n + i)];
            if (!k) continue;
            const sBGRA c = px(img, x + i - r, y + j - r);
            const int64_t a = int64_t(c.A) * k;
            s[0] += c.B * a, s[1] += c.G * a, s[2] += c.R * a;
            sa += a, sw += k;
        }
    sBGRA c = px(img, x, y);
    // sa is zero when the window is fully transparent or when negative weights cancel it. The
    // source pixel then comes back instead of a division by zero.
    if (sa == 0 || sw == 0) return c;
    auto cl = [](int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); };
    return sBGRA{.B = cl(s[0] / sa), .G = cl(s[1] / sa), .R = cl(s[2] / sa), .A = cl(sa / sw)};
}

// One routine with its reference weights, stored row by row for a square window of 2 x radius + 1.
// An empty record means the routine is called with null and size 0.
struct KernelCase {
    const char* name;
    fptrFilter4 routine;
    std::vector<int32_t> weights;
    int32_t radius;
    std::vector<uint8_t> record;
};

// Puts the raw bytes of the float into the first 4 of 8 bytes and leaves the rest zero.
std::vector<uint8_t> amountRecord(float a) {
    std::vector<uint8_t> r(8, 0);
    std::memcpy(r.data(), &a, 4);
    return r;
}

class FltKernelRoutines : public ::testing::TestWithParam<bool> {
protected:
    ScopedUiServices ui;
};

TEST_P(FltKernelRoutines, everyKernelEqualsANaiveConvolutionUnderTheSelection) {
    const bool locked = GetParam();
    // Custom sharpen has 999 in the centre and minus sharpenCustomWeight of the amount at the four
    // sides. Amount 1.0 gives a sum of 999 - 4 x 240 = 39, and 0.3 gives 999 - 4 x 107 = 571.
    const std::vector<KernelCase> cases = {
        {"blur old", fltBlurOld4, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, {}},
        {"blur", fltBlur4, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 1, {}},
        {"blur more old", fltBlurMoreOld4, std::vector<int32_t>(25, 1), 2, {}},
        {"blur more", fltBlurMore4, {1, 2, 1, 2, 2, 2, 1, 2, 1}, 1, {}},
        {"sharpen", fltSharpen4, {0, -1, 0, -1, 8, -1, 0, -1, 0}, 1, {}},
        {"sharpen more", fltSharpenMore4, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 1, {}},
        {"custom sharpen 1",
         fltSharpenCustom4,
         {0, -240, 0, -240, 999, -240, 0, -240, 0},
         1,
         amountRecord(1.0f)},
        {"custom sharpen 0.3",
         fltSharpenCustom4,
         {0, -107, 0, -107, 999, -107, 0, -107, 0},
         1,
         amountRecord(0.3f)},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh picture, since the previous filter has already changed its own.
        SeededPicture pic(locked);
        const auto before = pixelsOf(*pic.doc.layer().imageTC);
        CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, c.routine);
        ASSERT_TRUE(core.Filter(c.record.empty() ? nullptr : c.record.data(), int32_t(c.record.size())));
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                sBGRA want = px(before, x, y);
                const uint32_t m = pic.weight(x, y);
                if (m) {
                    const uint32_t k = naiveAlphaKernel(before, x, y, c.weights, c.radius).all;
                    // A locked layer keeps its alpha, which pixelPutAlpha leaves alone; an
                    // unlocked one takes the blend that also mixes in the kernel's alpha.
                    locked ? pixelPutAlpha(&want, k, m) : putPixelMixAlpha(&want, k, m);
                }
                ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
            }
        EXPECT_FALSE(core.Filter(nullptr, 4)) << "a record the routine does not take";
    }
}

TEST_P(FltKernelRoutines, findEdgesAndCustomFiveByFiveEqualTheirFormulas) {
    const bool locked = GetParam();
    {
        SeededPicture pic(locked);
        const auto before = pixelsOf(*pic.doc.layer().imageTC);
        CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltFindEdges4);
        ASSERT_TRUE(core.Filter(nullptr, 0));
        // The weights add up to 20 but the sum is divided by 5, which amplifies edges: one side
        // neighbour 100 away gives 3 x 100 / 5 = 60 and a result of 195. The total can reach 1020,
        // hence the floor at 0.
        const int wt[3][3] = {{2, 3, 2}, {3, 0, 3}, {2, 3, 2}};
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const sBGRA c = px(before, x, y);
                sBGRA want = c;
                const uint32_t m = pic.weight(x, y);
                if (m) {
                    int s[3] = {0, 0, 0};
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i) {
                            const sBGRA n = px(before, x + i, y + j);
                            s[0] += wt[j + 1][i + 1] * std::abs(c.B - n.B);
                            s[1] += wt[j + 1][i + 1] * std::abs(c.G - n.G);
                            s[2] += wt[j + 1][i + 1] * std::abs(c.R - n.R);
                        }
                    sBGRA e = c;
                    e.B = uint8_t(std::max(255 - s[0] / 5, 0));
                    e.G = uint8_t(std::max(255 - s[1] / 5, 0));
                    e.R = uint8_t(std::max(255 - s[2] / 5, 0));
                    // Unlike the kernels above, this result goes through pixelPutAlpha whether the
                    // picture is locked or not.
                    pixelPutAlpha(&want, e.all, m);
                }
                ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
            }
    }
    {
        SeededPicture pic(locked);
        const auto before = pixelsOf(*pic.doc.layer().imageTC);
        SFltCustom cu{};
        // The matrix sums to 19. With scale 7 and offset -12 a flat 50 becomes 950 / 7 - 12 = 123,
        // while a flat 100 reaches 259 and clamps to 255.
        const int32_t mat[25] = {1, 0,  -2, 0, 1, 0, 3, 0, 3, 0,  -1, 0, 9,
                                 0, -1, 0,  3, 0, 3, 0, 1, 0, -2, 0,  1};
        std::memcpy(cu.matrix, mat, sizeof mat);
        cu.scale = 7;
        cu.offset = -12;
        sFltObjComplex r;
        initFltObjComplex(r, 1, sizeof cu);
        // The record only points at cu, so cu must outlive the calls, and the later change of
        // cu.scale reaches the filter without rebuilding r.
        r.data = &cu;
        CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltCustom4);
        ASSERT_TRUE(core.Filter(&r, kFltObjComplexSize));
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                sBGRA want = px(before, x, y);
                const uint32_t m = pic.weight(x, y);
                if (m) {
                    // Alpha plays no part in these sums: a transparent neighbour's colour counts
                    // as much as an opaque one's.
                    int64_t s[3] = {0, 0, 0};
                    for (int j = 0; j < 5; ++j)
                        for (int i = 0; i < 5; ++i) {
                            const sBGRA n = px(before, x + i - 2, y + j - 2);
                            s[0] += mat[j * 5 + i] * n.B, s[1] += mat[j * 5 + i] * n.G,
                                s[2] += mat[j * 5 + i] * n.R;
                        }
                    sBGRA e = want;
                    e.B = uint8_t(std::clamp<int64_t>(s[0] / 7 - 12, 0, 255));
                    e.G = uint8_t(std::clamp<int64_t>(s[1] / 7 - 12, 0, 255));
                    e.R = uint8_t(std::clamp<int64_t>(s[2] / 7 - 12, 0, 255));
                    pixelPutAlpha(&want, e.all, m);
                }
                ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
            }
        // Scale 0 fails and writes nothing.
        const auto after = pixelsOf(*pic.doc.layer().imageTC);
        cu.scale = 0;
        EXPECT_FALSE(core.Filter(&r, kFltObjComplexSize));
        EXPECT_EQ(pixelsOf(*pic.doc.layer().imageTC), after);
        r.data = nullptr;
        EXPECT_FALSE(core.Filter(&r, kFltObjComplexSize)) << "no matrix";
    }
}

INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, FltKernelRoutines, ::testing::Bool());

TEST(FltKernelEdges, aFlatAreaIsWhiteUnderFindEdgesAndMidGreyUnderEmboss) {
    ScopedUiServices ui;
    struct Case {
        const char* name;
        fptrFilter4 routine;
        float height;
        uint32_t want;
    };
    for (const Case& c :
         {Case{"find edges", fltFindEdges4, 0, 0xC8FFFFFFu}, Case{"emboss", fltEmboss4, 1.0f, 0xC87F7F7Fu},
          Case{"emboss height 0", fltEmboss4, 0.0f, 0xC87F7F7Fu}, Case{"blur", fltBlur4, 0, 0xC8306090u},
          Case{"sharpen more", fltSharpenMore4, 0, 0xC8306090u}}) {
        SCOPED_TRACE(c.name);
        FltDocument doc(9, 7);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x) doc.layer().imageTC->setPixel(x, y, 0xC8306090u);
        // The pixels were written straight into the layer, so the flow is refreshed before the
        // core works on it.
        doc.P->RefreshFlow(*doc.flow(), 0, false);
        CFlt4Core core(&doc.win, doc.flow(), 0, c.routine);
        sFltObj4 r{{.all = 45}, {._float = c.height}, {.all = 100}, {.all = 0}};
        ASSERT_TRUE(core.Filter(c.routine == fltEmboss4 ? &r : nullptr, c.routine == fltEmboss4 ? 16 : 0));
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(doc.layer().imageTC->getColor(x, y), c.want) << x << "," << y;
    }
}

TEST(FltKernelEdges, embossHeightZeroIsMidGreyOnAnyPicture) {
    ScopedUiServices ui;
    SeededPicture pic(false);
    const auto before = pixelsOf(*pic.doc.layer().imageTC);
    CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltEmboss4);
    const sFltObj4 r{{.all = 130}, {._float = 0.0f}, {.all = 350}, {.all = 0}};
    ASSERT_TRUE(core.Filter(&r, 16));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            sBGRA want = px(before, x, y);
            // Partly selected pixels move only part of the way to the grey, so the old pixel is
            // still needed here.
            if (const uint32_t m = pic.weight(x, y)) pixelPutAlpha(&want, 0x7F7F7Fu, m);
            ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
        }
}

TEST(FltKernelEdges, customSharpenWeights) {
    EXPECT_EQ(sharpenCustomWeight(0.0f), 0);
    EXPECT_EQ(sharpenCustomWeight(1.0f), 240);
    EXPECT_EQ(sharpenCustomWeight(0.3f), 107);
    // The cap matters because the centre weight is 999: four sides of 250 would make the sum -1,
    // while 240 leaves 39.
    EXPECT_EQ(sharpenCustomWeight(50.0f), 240) << "a damaged amount keeps the kernel sum positive";
    EXPECT_EQ(sharpenCustomWeight(-1.0f), 0);
}

} // namespace
