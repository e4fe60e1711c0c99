// The Gaussian blurs against a literal scatter of every source pixel into
// the targets its kernel reaches, summed in 64 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filters/filterSimd.h"
#include "fltBlurSupport.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"

namespace {

// Running totals for one target pixel. Colours are weighted by alpha times kernel weight and alpha
// by the kernel weight alone, so a transparent source pixel thins the alpha but cannot tint the
// colour. With weights 2048 and 2048 and alphas 255 and 0, the colour is that of the first pixel
// and the alpha is 255 * 2048 / 4096 = 127.
struct Sums {
    uint64_t a = 0, r = 0, g = 0, b = 0, w = 0;
    void add(sBGRA p, uint64_t wt) {
        const uint64_t q = p.A * wt;
        a += q, r += p.R * q, g += p.G * q, b += p.B * q, w += wt;
    }
    // Needs a > 0, which also implies w > 0, so callers test a first. The quotients are weighted
    // means of bytes, so they fit a byte, and the division cuts the fraction off instead of
    // rounding.
    uint32_t colour() const {
        sBGRA c;
        c.B = uint8_t(b / a), c.G = uint8_t(g / a), c.R = uint8_t(r / a), c.A = uint8_t(a / w);
        return c.all;
    }
};

// What the blur must give: the horizontal sums scattered over R, stored,
// then the vertical ones, put under the selection.
std::vector<uint32_t> naiveGauss(const std::vector<uint32_t>& src, int32_t W, int32_t H, const sRect& D,
                                 float sigma, bool locked, const FltBound& b) {
    // Three sigmas, rounded to the nearest pixel: sigma 2.2 gives trunc(7.1) = 7 and sigma 2.5
    // gives 8.
    const int32_t r = int32_t(std::trunc(sigma * 3.0 + 0.5));
    std::vector<int64_t> k;
    for (int32_t i = -r; i <= r; ++i)
        k.push_back(
            int64_t(std::trunc(double(float(std::exp(-double(i * i) / (2.0 * sigma * sigma)))) * 2048)));
    // The target rectangle grown by the radius and clipped to the image. The vertical pass reads
    // rows up to r above and below D, so those rows need their horizontal sums too.
    const sRect R{std::max(D.x0 - r, 0), std::max(D.y0 - r, 0), std::min(D.x1 + r, W), std::min(D.y1 + r, H)};
    std::vector<uint32_t> mid(size_t(W) * H, 0);
    for (int32_t y = R.y0; y < R.y1; ++y) {
        std::vector<Sums> s(static_cast<size_t>(W));
        // Each source pixel is pushed into its targets, and targets outside the image are dropped
        // together with their weights. A border pixel is therefore divided by the weights that
        // really reached it: at sigma 1, column 0 gets at most 2048 + 1242 + 277 + 22 = 3589, so a
        // flat colour does not darken at the edge.
        for (int32_t x = R.x0; x < R.x1; ++x)
            for (int32_t j = -r; j <= r; ++j)
                if (x + j >= 0 && x + j < W)
                    s[size_t(x + j)].add(sBGRA{.all = src[size_t(y) * W + x]}, k[size_t(j + r)]);
        // A target that no visible pixel reached stays 0, which avoids a division by zero. It
        // still counts in the vertical pass, where its weight lowers the alpha without touching
        // the colour. Storing the row as bytes is part of the expected result, because the
        // truncation here carries into the second pass.
        for (int32_t t = R.x0; t < R.x1; ++t)
            if (s[size_t(t)].a) mid[size_t(y) * W + t] = s[size_t(t)].colour();
    }
    // Starting from the source keeps the bytes of every pixel that the loop below skips. The sums
    // read only mid, so writing to out cannot disturb later columns.
    std::vector<uint32_t> out = src;
    for (int32_t x = R.x0; x < R.x1; ++x) {
        std::vector<Sums> s(static_cast<size_t>(H));
        for (int32_t y = R.y0; y < R.y1; ++y)
            for (int32_t j = -r; j <= r; ++j)
                if (y + j >= 0 && y + j < H)
                    s[size_t(y + j)].add(sBGRA{.all = mid[size_t(y) * W + x]}, k[size_t(j + r)]);
        for (int32_t y = R.y0; y < R.y1; ++y) {
            const uint32_t m = b.weight(x, y);
            // Two separate reasons to leave a pixel alone: the selection gives it no weight, or no
            // visible pixel reaches it and colour() would divide by zero.
            if (m && s[size_t(y)].a) {
                sBGRA* d = reinterpret_cast<sBGRA*>(&out[size_t(y) * W + x]);
                (locked ? pixelPutAlpha : putPixelMixAlpha)(d, s[size_t(y)].colour(), m);
            }
        }
    }
    return out;
}

// The weights are 2048 * exp(-i * i / 2), truncated: i = 1 gives 1242.2, i = 2 gives 277.2 and i =
// 3 gives 22.8, which becomes 22. The centre is exactly 2048, so the table is not normalised and
// users must divide by the sum of weights.
TEST(FltGaussKernel, sigmaOneReachesThreePixelsWithTheseWeights) {
    EXPECT_EQ(gaussRadius(1.0f, 1000), 3);
    EXPECT_EQ(makeGaussKernel2048(3, 1.0f), (std::vector<int32_t>{22, 277, 1242, 2048, 1242, 277, 22}));
    // Small, zero and negative sigmas all give radius 0, since even 0.1 * 3 + 0.5 = 0.8 truncates
    // to 0. The limit caps the rest: sigma 5 would reach 15 but stops at 4. At 1e30 the product is
    // far beyond int32_t, so the cap has to act before any conversion to an integer.
    const struct {
        float sigma;
        int32_t limit, want;
    } cases[] = {{0.1f, 100, 0},   {0.0f, 100, 0},    {-3.0f, 100, 0},
                 {10.0f, 100, 30}, {1e30f, 500, 500}, {5.0f, 4, 4}};
    for (const auto& c : cases) EXPECT_EQ(gaussRadius(c.sigma, c.limit), c.want) << c.sigma;
}

TEST(FltGaussKernel, theNormalisedTablesOfAThousandEntriesReachThreeAtSigmaOne) {
    std::vector<int32_t> a(1000), b(7);
    // Starting at -1 makes a radius that is never stored show up as a failure.
    int32_t ra = -1, rb = -1;
    makeGaussTablesFixed(a.data(), 1000, b.data(), 7, 1.0f, ra, rb);
    EXPECT_EQ(ra, 3);
    EXPECT_EQ(rb, 3);
    // The peak sits at index n / 2 and is the normal density at 0 in 16-bit fixed point: 0.39894 *
    // 65536 + 0.5 truncates to 26145.
    EXPECT_EQ(a[500], int32_t(std::trunc(double(float(1.0 / std::sqrt(2 * M_PI))) * 65536 + 0.5)));
    EXPECT_EQ(a[499], a[501]);
    // A radius can be larger than its table: five entries have their centre at index 2, yet the
    // reach is 3. Code that walks from -r to r must therefore check the table index as well as the
    // pixel index, as the reference passes do. A null table of length 0 gets reach 0.
    std::vector<float> fa(5);
    makeGaussTablesFloat(fa.data(), 5, nullptr, 0, 100.0f, ra, rb);
    EXPECT_EQ(ra, 3) << "a flat table: every entry reaches 0.01";
    EXPECT_EQ(rb, 0);
}

// The services are declared before the document, so they exist when it is built and outlive it.
// The blur works in place, so tests that need fresh pixels for each case build a document of their
// own inside the loop.
class FltGauss : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc{46, 37};
};

TEST_F(FltGauss, matchesTheScatterReferenceOnAHalfTransparentLayer) {
    // The fourth case has a kernel far wider than its selection: radius 60 around an 8 x 9 box, so
    // the source area is clipped on all four sides. The second has a partial selection value, so
    // the result is blended by weight.
    const struct {
        float sigma;
        sBox sel;
        uint8_t v;
    } cases[] = {{5.0f, {3, 4, 30, 20}, 255},
                 {1.0f, {2, 0, 44, 37}, 180},
                 {2.5f, {0, 0, 46, 37}, 255},
                 {20.0f, {10, 10, 8, 9}, 255},
                 // The widest kernel whose sums still fit 32 bits.
                 {12.8f, {0, 0, 46, 37}, 255}};
    for (const auto& c : cases) {
        FltDocument d{46, 37};
        d.select(c.sel, c.v);
        FltBound b(d);
        // The reference must be computed before the blur runs, because the blur overwrites the
        // layer. The selection is likewise set before b is built from the document.
        const auto want = naiveGauss(flowPixels(d), 46, 37, b.p.dstRect, c.sigma, false, b);
        const sFltObj2 rec = sigmaRecord(c.sigma);
        ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
        EXPECT_EQ(pixelsOf(*d.layer().imageTC), want) << "sigma " << c.sigma;
    }
}

TEST_F(FltGauss, wideKernelsOnAnOpaqueWhiteLayerStayWhite) {
    // Sums of white at sigma 13 and more pass 2^32 in 32 bits.
    doc.layer().imageTC->fillImageAll(0xFFFFFFFFu);
    doc.layer().imageTC->setAlphaAll(255);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    FltBound b(doc);
    // The four blurs run one after another on the same layer, each reading the last result. At
    // sigma 13 the weights sum to roughly 66,600, and times 255 * 255 that is about 4.33e9, just
    // over 2^32 = 4.29e9. At 12.8 the product is still about 4.26e9, so the first two values sit
    // on either side of the limit.
    for (float s : {12.8f, 13.0f, 40.0f, 1e30f}) {
        const sFltObj2 rec = sigmaRecord(s);
        ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size)) << s;
        for (uint32_t px : pixelsOf(*doc.layer().imageTC)) ASSERT_EQ(px, 0xFFFFFFFFu) << s;
    }
}

TEST_F(FltGauss, sigmaTooSmallChangesNothingAndANonNumberFails) {
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // Radius 0 is a success with nothing to do, unlike the values that are not finite, which are
    // refused. One comparison at the end covers every call in this test, since none of them may
    // write.
    sFltObj2 rec = sigmaRecord(0.1f);
    EXPECT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
    EXPECT_TRUE(fltGaussianBlurOld4(&b.p, &(rec = sigmaRecord(0.0f)), kFltObj2Size));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        rec = sigmaRecord(bad);
        EXPECT_FALSE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
        EXPECT_FALSE(fltGaussianBlurOld4(&b.p, &rec, kFltObj2Size));
    }
    // The sigma is now a valid one that would change the layer, so only the record size can be the
    // cause of the refusal.
    rec = sigmaRecord(2.0f);
    EXPECT_FALSE(fltGaussianBlur4(&b.p, &rec, kFltObj4Size)) << "wrong record size";
    EXPECT_FALSE(fltGaussianBlurOld4(&b.p, &rec, 0));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

TEST_F(FltGauss, aTransparentNeighbourhoodIsNotWrittenAndAFlatColourStaysAtTheBorder) {
    CBlockVMTC& img = *doc.layer().imageTC;
    // The transparent side carries colour bytes that are not zero, so a write of an empty result
    // would be noticed even though the pixel is invisible. Columns 14 to 25 see both sides and are
    // not checked.
    for (int32_t y = 0; y < 37; ++y)
        for (int32_t x = 0; x < 46; ++x) img.setPixel(x, y, x < 20 ? 0x00123456u : 0xFF4080C0u);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    FltBound b(doc);
    const sFltObj2 rec = sigmaRecord(2.0f);
    ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
    for (int32_t y = 0; y < 37; ++y) {
        // r = 6: columns up to 13 see nothing visible and keep their bytes;
        // the opaque side, edges included, averages its own colour only.
        for (int32_t x = 0; x < 14; ++x) ASSERT_EQ(img.getColor(x, y), 0x00123456u) << x << "," << y;
        for (int32_t x = 26; x < 46; ++x) ASSERT_EQ(img.getColor(x, y), 0xFF4080C0u) << x << "," << y;
    }
}

TEST_F(FltGauss, theSameBytesOnOneTwoAndEightThreads) {
    std::vector<uint32_t> first;
    // The single-thread run comes first and fills the baseline; the others are compared with it.
    // Each run gets a new document, or it would blur the output of the run before.
    for (int32_t n : {1, 2, 8}) {
        CPixelThreadsScope threads(n);
        FltDocument d{46, 37};
        d.select({5, 3, 33, 30}, 220);
        FltBound b(d);
        const sFltObj2 rec = sigmaRecord(3.0f);
        ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
        if (first.empty())
            first = pixelsOf(*d.layer().imageTC);
        else
            EXPECT_EQ(pixelsOf(*d.layer().imageTC), first) << n << " threads";
    }
}

TEST_F(FltGauss, everyVectorFormGivesThePlainBytes) {
    // One sigma on each side of the point where 32-bit sums overflow on opaque white, so narrow
    // and wide kernels are both compared. Plain has to stay first in the list below, because its
    // result is the baseline.
    for (const float sigma : {3.0f, 13.0f}) {
        std::vector<uint32_t> plain;
        for (const EFilterSimd level : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512}) {
            const CFilterSimdLimit limit(level);
            FltDocument d{46, 37};
            d.select({5, 3, 33, 30}, 220);
            FltBound b(d);
            const sFltObj2 rec = sigmaRecord(sigma);
            ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
            if (plain.empty())
                plain = pixelsOf(*d.layer().imageTC);
            else
                EXPECT_EQ(pixelsOf(*d.layer().imageTC), plain) << "sigma " << sigma << " form " << int(level);
        }
    }
}

// A mostly empty layer: one painted patch. Tiles that no visible pixel
// reaches must not be written, or even given memory, and every vector
// form must still match the reference.
TEST(FltGaussSparse, tilesOutOfReachOfAnyVisiblePixelStayEmpty) {
    ScopedUiServices ui;
    for (const EFilterSimd level : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512}) {
        const CFilterSimdLimit limit(level);
        FltDocument d{200, 130};
        CBlockVMTC& img = *d.layer().imageTC;
        // Every block gives up its memory and gets a transparent background colour, so a block
        // that has memory after the blur was given it by the painting or by the blur.
        for (int32_t i = 0; i < img.getBlockCount(); ++i) {
            SBlockPack& pk = img.getBlockBase()[i];
            img.decommitBlock(&pk);
            pk.bgCol.all = 0x00FFFFFFu;
        }
        // The alpha runs through many values, 0 included. The colour term is at most 100 * 1237 +
        // 57 * 71 = 127747, well under 2^24, so it cannot spill into the alpha byte.
        for (int32_t y = 40; y < 58; ++y)
            for (int32_t x = 70; x < 101; ++x)
                img.setPixel(x, y, (uint32_t((x * 7 + y) % 256) << 24) | uint32_t(x * 1237 + y * 71));
        d.P->RefreshFlow(*d.flow(), 0, false);
        FltBound b(d);
        const auto want = naiveGauss(flowPixels(d), 200, 130, b.p.dstRect, 2.2f, false, b);
        const sFltObj2 rec = sigmaRecord(2.2f);
        ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
        EXPECT_EQ(pixelsOf(img), want) << "form " << int(level);
        // r = 7: the patch over tiles 2..3 x 1 reaches tiles 1..4 x 0..2 only.
        for (int32_t row = 0; row < 5; ++row)
            for (int32_t col = 0; col < 7; ++col) {
                // The patch's own tiles and one more on each side may have memory. Only tiles
                // outside that set are checked, and nothing here demands that a tile inside it was
                // written.
                const bool reached = col >= 1 && col <= 4 && row <= 2;
                if (!reached) {
                    EXPECT_FALSE(img.blockAt(col, row)->commit) << col << "," << row;
                }
            }
    }
}

// Wide layers of random colours and alphas through every vector form: the
// quotients of the fast forms must be exact for every sum they meet.
TEST(FltGaussForms, randomPixelsMatchTheReferenceInEveryForm) {
    ScopedUiServices ui;
    // The first case selects every pixel and the later ones have no selection at all. The results
    // cover the same area, but the first must still go through a mask, which the check on
    // fnEffectMask below confirms.
    const struct {
        float sigma;
        sBox sel; // empty: no selection, every pixel at full weight
        bool locked;
    } cases[] = {{1.0f, {0, 0, 97, 71}, false}, {0.7f, {3, 5, 60, 40}, false}, {3.3f, {10, 0, 87, 71}, true},
                 {1.0f, {0, 0, 0, 0}, false},   {1.0f, {0, 0, 0, 0}, true},    {4.6f, {0, 0, 0, 0}, false}};
    for (const auto& c : cases)
        for (const EFilterSimd level : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512}) {
            const CFilterSimdLimit limit(level);
            FltDocument d{97, 71};
            CBlockVMTC& img = *d.layer().imageTC;
            // The seed restarts for every case and form, so all forms blur identical pixels. The
            // unsigned arithmetic wraps by definition, which keeps the sequence the same on every
            // platform.
            uint32_t seed = 12345;
            for (int32_t y = 0; y < 71; ++y)
                for (int32_t x = 0; x < 97; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // Alphas of 0, 1, 255 and anything between.
                    const uint32_t a = (seed >> 8) % 4 == 0   ? 0u
                                       : (seed >> 8) % 4 == 1 ? 1u + (seed >> 30)
                                       : (seed >> 8) % 4 == 2 ? 255u
                                                              : seed >> 24;
                    img.setPixel(x, y, (a << 24) | (seed & 0x00FFFFFFu));
                }
            d.P->RefreshFlow(*d.flow(), 0, false);
            const bool whole = c.sel.w == 0;
            if (!whole) d.select(c.sel, 255);
            FltBound b(d);
            ASSERT_EQ(b.p.fnEffectMask == fullMaskEffect, whole);
            // The lock must be set on the parameters and passed to the reference alike, as it
            // decides which put routine each of them uses.
            b.p.layerPrt = c.locked;
            const auto want = naiveGauss(flowPixels(d), 97, 71, b.p.dstRect, c.sigma, c.locked, b);
            const sFltObj2 rec = sigmaRecord(c.sigma);
            ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
            EXPECT_EQ(pixelsOf(img), want) << "sigma " << c.sigma << " form " << int(level) << " whole "
                                           << whole << " locked " << c.locked;
        }
}

TEST_F(FltGauss, aLockedLayerKeepsItsAlpha) {
    FltBound b(doc);
    b.p.layerPrt = true;
    const auto before = pixelsOf(*doc.layer().imageTC);
    const auto want = naiveGauss(flowPixels(doc), 46, 37, b.p.dstRect, 1.5f, true, b);
    const sFltObj2 rec = sigmaRecord(1.5f);
    ASSERT_TRUE(fltGaussianBlur4(&b.p, &rec, kFltObj2Size));
    const auto after = pixelsOf(*doc.layer().imageTC);
    EXPECT_EQ(after, want);
    // The reference writes through pixelPutAlpha itself, so matching it does not prove on its own
    // that alpha is kept. This compares the alpha bytes with the original layer directly.
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24);
}

// The older blur, literally: a vertical pass over the layer into a strip,
// then a horizontal one from the strip, alpha the plain mean of the taps.
TEST_F(FltGauss, theOlderBlurMatchesItsTwoPassReference) {
    doc.select({4, 6, 20, 15}, 255);
    FltBound b(doc);
    const float sigma = 1.5f;
    const int32_t W = 46, H = 37;
    std::vector<int32_t> ht(W), vt(H);
    int32_t rx, ry;
    makeGaussTablesFixed(ht.data(), W, vt.data(), H, sigma, rx, ry);
    const auto src = flowPixels(doc);
    const sRect D = b.p.dstRect;
    // The strip is widened only sideways. The vertical pass reads the layer itself, so it needs no
    // extra rows, but the horizontal pass reads the strip up to rx columns beyond the target.
    const int32_t x0 = std::max(D.x0 - rx, 0), x1 = std::min(D.x1 + rx, W);
    std::vector<uint32_t> V(size_t(W) * H, 0);
    // One blurred pixel from n taps; tap returns false for a tap to leave out. Colour is weighted
    // by alpha and kernel, but alpha is divided by the number of taps, whatever their weights:
    // alphas 255, 0 and 0 give 85. When nothing visible is found it returns false and leaves out
    // as it was.
    auto pass = [](auto&& tap, int32_t n, uint32_t& out) {
        uint64_t c[3] = {0, 0, 0}, w = 0, a = 0, k = 0;
        for (int32_t j = 0; j < n; ++j) {
            sBGRA p;
            uint32_t wt;
            if (!tap(j, p, wt)) continue;
            const uint64_t q = uint64_t(p.A) * wt;
            c[0] += p.B * q, c[1] += p.G * q, c[2] += p.R * q, w += q, a += p.A, ++k;
        }
        if (!w || !k) return false;
        sBGRA o;
        o.B = uint8_t(c[0] / w), o.G = uint8_t(c[1] / w), o.R = uint8_t(c[2] / w), o.A = uint8_t(a / k);
        out = o.all;
        return true;
    };
    // The result of pass is ignored on purpose: a strip pixel without visible taps stays 0 and
    // later counts as a tap of alpha 0, lowering the mean.
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = D.y0; y < D.y1; ++y)
            pass(
                [&](int32_t j, sBGRA& p, uint32_t& wt) {
                    // The table centre H / 2 belongs to the pixel itself, reached at j = ry. The
                    // table and the image are bounded separately, since a tap can leave either one
                    // first. The shift by 5 turns the 16-bit fraction into an 11-bit one, so 65536
                    // would become 2048.
                    const int32_t ki = H / 2 - ry + j, sy = y - ry + j;
                    if (ki < 0 || ki >= H || sy < 0 || sy >= H) return false;
                    p.all = src[size_t(sy) * W + x], wt = uint32_t(vt[size_t(ki)]) >> 5;
                    return true;
                },
                2 * ry + 1, V[size_t(y) * W + x]);
    auto want = src;
    for (int32_t y = D.y0; y < D.y1; ++y)
        for (int32_t x = D.x0; x < D.x1; ++x) {
            uint32_t c;
            if (pass(
                    [&](int32_t j, sBGRA& p, uint32_t& wt) {
                        const int32_t ki = W / 2 - rx + j, sx = x - rx + j;
                        // The bounds are those of the strip, because columns outside it were never
                        // filled and would count as transparent taps.
                        if (ki < 0 || ki >= W || sx < x0 || sx >= x1) return false;
                        p.all = V[size_t(y) * W + sx], wt = uint32_t(ht[size_t(ki)]) >> 5;
                        return true;
                    },
                    2 * rx + 1, c))
                putPixelMixAlpha(reinterpret_cast<sBGRA*>(&want[size_t(y) * W + x]), c, 255);
        }
    const sFltObj2 rec = sigmaRecord(sigma);
    ASSERT_TRUE(fltGaussianBlurOld4(&b.p, &rec, kFltObj2Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);
}

} // namespace
