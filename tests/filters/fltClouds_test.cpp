// The plasma generators against a plain diamond-square on arrays, and the
// clouds, rocks and plasma filters built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/blurFilters.h"
#include "filters/fltTextures.h"
#include "fltBlurSupport.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "paint/modedef2.h"

namespace {

// Holds ui for the length of a test, so it is set up before any document or filter core is built.
// The generator tests use plain TEST and do without it.
class FltClouds : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// The generator's draws: min + ((max - min) * val) >> 32 after each step.
struct PlainRand {
    uint32_t val = 0;
    int32_t lo = 0, hi = 0;
    void init(uint32_t seed, int32_t l, int32_t h) { val = seed, lo = l, hi = h; }
    int32_t next() {
        // The unsigned product wraps at 32 bits, which is the generator's modulus. The state steps
        // before it is used, so seed 0 gives val 1 and a first draw of lo.
        val = val * 134775813u + 1u;
        // The width is taken as unsigned and the product in 64 bits, so nothing overflows. The
        // result lies from lo to hi - 1: with -20 and 20 the draws run from -20 to 19. Equal
        // bounds give lo each time.
        return lo + int32_t((uint64_t(uint32_t(hi - lo)) * val) >> 32);
    }
};

// Diamond-square over nch channels of plain arrays, straight from the
// description of the steps.
struct PlainPlasma {
    // Both sides are powers of two, as at() wraps by masking with side - 1.
    int32_t cx = 1, cy = 1;
    std::vector<std::vector<int32_t>> ch;
    // Coordinates wrap round the tile: with cx 64, x = 64 reads column 0. This is what lets the
    // steps below name the right and bottom corners of the last cell.
    int32_t& at(int c, int32_t x, int32_t y) {
        return ch[size_t(c)][size_t(y & (cy - 1)) * size_t(cx) + size_t(x & (cx - 1))];
    }
    PlainPlasma(int nch, int32_t w, int32_t h, uint32_t seed, float rough) {
        while (cx < w) cx *= 2;
        while (cy < h) cy *= 2;
        // Starting at 128 matters beyond roughness 0: on oblong sizes the first passes find no
        // whole cell, so later ones average corners that were never seeded and still hold 128.
        ch.assign(size_t(nch), std::vector<int32_t>(size_t(cx) * size_t(cy), 128));
        int32_t s = std::max(cx, cy), hf = s / 2;
        PlainRand g;
        // Rounds to nearest for positive values, so 3.5 gives a range of 4 and 255.9 gives 256.
        int32_t R = int32_t(rough + 0.5f);
        g.init(seed, -R, R);
        const int32_t pts[4][2] = {{0, 0}, {cx / 2, 0}, {0, cy / 2}, {cx / 2, cy / 2}};
        // The seeds sit half a side apart, which is why the first pass below already works at half
        // the larger side. Channels take draws in turn at each point, so a three-channel run does
        // not repeat the one-channel values. With a side of 1 the points coincide and the later
        // draw replaces the earlier.
        for (const auto& pt : pts)
            for (int c = 0; c < nch; ++c) {
                const int32_t v = 128 + g.next();
                // The wrap is not symmetric: 268 becomes 12 by taking off 256, while -12 becomes
                // 243 by adding 255.
                at(c, pt[0], pt[1]) = v < 0 ? 255 + v : v > 255 ? v - 256 : v;
            }
        // The mean of the four neighbours is rounded to nearest, so 10, 10, 11 and 11 give 11. The
        // draw is added before clamping, unlike the seeds, which wrap.
        const auto put = [&](int c, int32_t x, int32_t y, int32_t a, int32_t b, int32_t cc, int32_t d) {
            at(c, x, y) = std::clamp(g.next() + ((a + b + cc + d + 2) >> 2), 0, 255);
        };
        while (s > 1) {
            // The spacing is halved before the pass. A 64 square starts with cells of 32 and
            // centres 16 in; a larger side of 2 gives one pass with s 1 and hf 0, in which each
            // put lands on the cell's own corner.
            s /= 2, hf /= 2;
            // The range shrinks with the cell: roughness 20 gives 453 at s 32 and 28 at s 2. The
            // same seed is set again, so each step scales the same number sequence to its own
            // range.
            R = int32_t(std::trunc(s * (long double)rough / std::sqrt(2.0L) + 0.5L));
            g.init(seed, -R, R);
            // All centres are filled before any edge midpoint, because the edge step reads the
            // centres of neighbouring cells too. Cells taller or wider than the tile are skipped.
            for (int32_t y = 0; y + s <= cy; y += s)
                for (int32_t x = 0; x + s <= cx; x += s)
                    for (int c = 0; c < nch; ++c)
                        put(c, x + hf, y + hf, at(c, x, y), at(c, x + s, y), at(c, x, y + s),
                            at(c, x + s, y + s));
            // The edge step uses the already rounded range divided by the root of two, so 453
            // becomes 320. Starting again from roughness could round differently.
            R = int32_t(std::trunc(R / std::sqrt(2.0L) + 0.5L));
            g.init(seed, -R, R);
            for (int32_t y = 0; y + s <= cy; y += s)
                for (int32_t x = 0; x + s <= cx; x += s) {
                    // A cell sets just the middle of its top and left edges; the other two belong
                    // to its neighbours, across the wrap at the border. Both channel loops must
                    // stay in this order, since it fixes which draw goes to which sample.
                    for (int c = 0; c < nch; ++c)
                        put(c, x + hf, y, at(c, x + hf, y - hf + cy), at(c, x, y), at(c, x + s, y),
                            at(c, x + hf, y + hf));
                    for (int c = 0; c < nch; ++c)
                        put(c, x, y + hf, at(c, x, y + s), at(c, x, y), at(c, x - hf + cx, y + hf),
                            at(c, x + hf, y + hf));
                }
            // After the pass at s 2 all samples are set. One more round would run with hf 0 and
            // draw over them again.
            if (s <= 2) break;
        }
    }
};

// Rows follow one another without padding, the same layout as the plain arrays, so the two can be
// compared element by element.
std::vector<uint8_t> bytesOf(const TChannel& c) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < c.m_dwHeight; ++y)
        for (int32_t x = 0; x < c.m_dwWidth; ++x) v.push_back(c.getColor(x, y));
    return v;
}

// The sizes cover rounding up to powers of two (300 by 40 becomes 512 by 64), both oblong
// directions, a side of 1, and roughness high enough to wrap seeds.
TEST(FltPlasma, channelsMatchAPlainDiamondSquareForSquareAndOblongSizes) {
    const struct {
        int32_t w, h;
        uint32_t seed;
        float rough;
    } cases[] = {
        {64, 64, 7, 20.f}, {300, 40, 123456, 3.5f}, {5, 33, 99, 150.f}, {2, 1, 4, 60.f}, {17, 17, 1, 255.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TPlasma one;
        const TChannel* ch = one.Generate(c.w, c.h, c.seed, c.rough);
        ASSERT_NE(ch, nullptr);
        const PlainPlasma want1(1, c.w, c.h, c.seed, c.rough);
        // The size checks must stop the test on failure: std::equal below takes its length from
        // got and would otherwise read past the plain array.
        ASSERT_EQ(ch->m_dwWidth, want1.cx);
        ASSERT_EQ(ch->m_dwHeight, want1.cy);
        const auto got = bytesOf(*ch);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), want1.ch[0].begin()));
        TPlasma3 three;
        ASSERT_NE(three.Generate(c.w, c.h, c.seed, c.rough), nullptr);
        // Computed afresh for three channels, as the interleaved draws make even the first channel
        // differ from the single one.
        const PlainPlasma want3(3, c.w, c.h, c.seed, c.rough);
        const TChannel* chs[3] = {three.FChannel1.get(), three.FChannel2.get(), three.FChannel3.get()};
        for (int k = 0; k < 3; ++k) {
            const auto g3 = bytesOf(*chs[k]);
            EXPECT_TRUE(std::equal(g3.begin(), g3.end(), want3.ch[size_t(k)].begin())) << "channel " << k;
        }
    }
}

TEST(FltPlasma, sizeRoughnessAndSeedValues) {
    TPlasma g;
    const TChannel* flat = g.Generate(37, 20, 5, 0.0f);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->m_dwWidth, 64);
    EXPECT_EQ(flat->m_dwHeight, 32);
    const auto v = bytesOf(*flat);
    // With range 0 each draw is 0, and the mean of four 128s is (512 + 2) >> 2 = 128.
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 128; })) << "roughness 0";
    EXPECT_EQ(g.Generate(300, 3, 5, 1.0f)->m_dwWidth, 512);

    // Seeds whose first draw at range 150 is 140 and -140: the corner (0, 0)
    // keeps its seed value, wrapped rather than clamped.
    for (const int32_t draw : {140, -140}) {
        // The multiplier is odd, so each 32-bit state is reached from some seed and the search
        // ends. Roughly one seed in 300 gives a wanted draw.
        uint32_t seed = 0;
        for (;; ++seed) {
            PlainRand r;
            r.init(seed, -150, 150);
            if (r.next() == draw) break;
        }
        TPlasma p;
        ASSERT_NE(p.Generate(64, 64, seed, 150.0f), nullptr);
        EXPECT_EQ(p.FChannel1->getColor(0, 0), draw > 0 ? 12 : 243) << draw;
    }

    // One pixel: the last of the four seed draws, which all land on it.
    TPlasma one;
    const TChannel* c = one.Generate(1, 1, 77, 40.0f);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->m_dwWidth, 1);
    PlainRand r;
    r.init(77, -40, 40);
    int32_t last = 0;
    // At range 40 the values stay between 88 and 167, so no wrapping has to be repeated here.
    for (int i = 0; i < 4; ++i) last = 128 + r.next();
    EXPECT_EQ(c->getColor(0, 0), last);
}

sFltObj6 cloudsRecord(uint32_t c0, uint32_t c1, uint32_t seed, int W, int H, int amount, int T) {
    sFltObj6 r{};
    r.data0.all = int32_t(c0), r.data1.all = int32_t(c1), r.data2.all = int32_t(seed);
    r.data3.w0 = uint16_t(W), r.data3.w1 = uint16_t(H), r.data4.w0 = uint16_t(amount),
    r.data4.w1 = uint16_t(T);
    return r;
}

void fillLayer(FltDocument& doc, uint32_t c) {
    CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, c);
    // Refreshed after the pixels are written, because the filter cores are built on this flow.
    doc.P->RefreshFlow(*doc.flow(), 0, false);
}

TEST_F(FltClouds, cloudsWithOptionsColourTheTextureBetweenTheTwoColours) {
    for (const int T : {0, 40}) {
        FltDocument doc{70, 50};
        FltBound b(doc);
        const sFltObj6 rec = cloudsRecord(0xFF102030u, 0xFFF0E0D0u, 42, 32, 24, 150, T);
        auto want = pixelsOf(*doc.layer().imageTC);
        // The texture's strength is the record's amount over 100, halved when T is set: 150 gives
        // 1.5 or 0.75.
        const auto tex = makeCloudTexture(42, 32, 24, T ? 0.75f : 1.5f);
        ASSERT_TRUE(tex);
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 70; ++x) {
                // The tile repeats from the document's origin, as nothing is selected here.
                const int32_t v = tex->getColor(x % 32, y % 24);
                int32_t w = v;
                if (T) {
                    const int32_t d = std::abs(v - 128);
                    // T picks out a band around mid grey. At T 40 a distance of 0 gives 0, 10
                    // gives 128, and 20 or more gives 255, so the second colour shows along the
                    // mid-grey lines and the first elsewhere.
                    w = 2 * d < T ? int32_t(std::trunc(float(d) * float(510.0 / T) + 0.5f)) : 255;
                }
                sBGRA c{.all = 0xFFF0E0D0u};
                pixelPutAlpha(&c, 0xFF102030u, uint32_t(w));
                putPixelAlphaOver(reinterpret_cast<sBGRA*>(&want[size_t(y) * 70 + x]), c.all, b.weight(x, y));
            }
        ASSERT_TRUE(fltCloudsRocks4(&b.p, &rec, kFltObj6Size));
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want) << T;
    }
}

// The texture of clouds with options on plain arrays: six octaves of
// eased random grids added around mid grey, then the wrapped smoothing in
// which brighter samples weigh more.
std::vector<uint8_t> plainCloudTexture(uint32_t seed, int32_t w, int32_t h, float k) {
    const long double pi = 3.14159265358979323846264338327950288L;
    float e[256];
    for (int i = 0; i < 256; ++i) e[i] = float((1 - std::cos(i * pi / 256)) / 2);
    // One number stream runs through all octaves without a new seed, so the size and fill order of
    // each grid affect the ones after it.
    uint32_t val = seed;
    std::vector<int32_t> acc(size_t(w) * h, 128);
    std::vector<uint8_t> grid;
    const int div[6] = {64, 32, 16, 8, 3, 1};
    const float weight[6] = {2, 3, 4, 8, 12, 8};
    int32_t cw = 1, ch = 1;
    for (int o = 0; o < 6; ++o) {
        // A grid side below 2 becomes 1. At width 32 the first two octaves have one column, which
        // adds the same amount all along a row.
        cw = w / div[o] < 2 ? 1 : w / div[o];
        ch = h / div[o] < 2 ? 1 : h / div[o];
        grid.assign(size_t(cw) * ch, 0);
        for (auto& g : grid) {
            val = val * 134775813u + 1u;
            g = uint8_t((uint64_t(255) * val) >> 32);
        }
        // The strength k leaves the last octave alone: its amplitude stays at 1/8. The first
        // octave has k / 2, so 0.75 at k 1.5.
        const long double amp = (o == 5 ? 1.0f : k) / weight[o];
        // Grid steps per pixel in 16.16 fixed point, cut down rather than rounded: 4 cells over
        // 300 pixels give 873.
        const int32_t sx = int32_t(double(int64_t(cw) << 16) / w),
                      sy = int32_t(double(int64_t(ch) << 16) / h);
        for (int32_t y = 0; y < h; ++y) {
            // The next grid row is taken modulo the grid's height, so the last row blends into the
            // first and the texture has no seam. Columns do the same below.
            const int32_t py = y * sy, gy0 = (py >> 16) % ch, gy1 = ((py >> 16) + 1) % ch;
            const long double ey = e[(py & 0xFFFF) >> 8];
            for (int32_t x = 0; x < w; ++x) {
                const int32_t px = x * sx, gx0 = (px >> 16) % cw, gx1 = ((px >> 16) + 1) % cw;
                const long double ex = e[(px & 0xFFFF) >> 8];
                const int32_t p00 = grid[size_t(gy0) * cw + gx0], p10 = grid[size_t(gy0) * cw + gx1];
                const int32_t p01 = grid[size_t(gy1) * cw + gx0], p11 = grid[size_t(gy1) * cw + gx1];
                const long double v =
                    (p11 - p01 - p10 + p00) * ex * ey + (p01 - p00) * ey + (p10 - p00) * ex + p00;
                int32_t& a = acc[size_t(y) * w + x];
                // Clamped after each octave, so the octaves cannot be summed in another order. A
                // grid value of 200 at amplitude 0.75 lifts 128 to 182.
                a = int32_t(std::clamp<long double>(std::trunc((v - 128) * amp + a + 0.5L), 0, 255));
            }
        }
    }
    std::vector<int32_t> X(static_cast<size_t>(w)), Y(static_cast<size_t>(h));
    int32_t rX = 0, rY = 0;
    makeGaussTablesFixed(X.data(), w, Y.data(), h, 1.5f, rX, rY);
    const auto wrap = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
    std::vector<uint8_t> mid(size_t(w) * h, 0);
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            // Each sample is weighted by its own value as well as by the table, so the quotient
            // leans to the bright side: 100 and 200 with equal weights give 50000 / 300 = 166, not
            // 150. A window of zeros makes s1 0 and must skip the division.
            uint32_t s1 = 0, s2 = 0;
            for (int32_t j = -rY; j <= rY; ++j) {
                const uint32_t q = uint32_t(acc[size_t(wrap(y + j, h)) * w + x]),
                               g = uint32_t(Y[size_t(wrap(h / 2 + j, h))]);
                s1 += q * g, s2 += q * q * g;
            }
            if (s1) mid[size_t(y) * w + x] = uint8_t(s2 / s1);
        }
    // Where nothing is written the last octave's random fill stays.
    std::vector<uint8_t> out = cw == w && ch == h ? grid : std::vector<uint8_t>(size_t(w) * h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t s1 = 0, s2 = 0;
            for (int32_t j = -rX; j <= rX; ++j) {
                // The row pass reads the finished column pass, not out, so samples already written
                // in this pass do not feed into later ones.
                const uint32_t q = mid[size_t(y) * w + wrap(x + j, w)],
                               g = uint32_t(X[size_t(wrap(w / 2 + j, w))]);
                s1 += q * g, s2 += q * q * g;
            }
            if (s1) out[size_t(y) * w + x] = uint8_t(s2 / s1);
        }
    return out;
}

// The sizes include tiles narrower than the coarse grids, a single pixel, and a strength of 10
// that drives the sums into the clamp.
TEST_F(FltClouds, theTextureMatchesAPlainComputationOfItsOctavesAndSmoothing) {
    const struct {
        uint32_t seed;
        int32_t w, h;
        float k;
    } cases[] = {
        {42, 32, 24, 1.5f}, {7, 256, 100, 1.0f}, {99, 5, 70, 10.0f}, {1, 1, 1, 1.0f}, {3, 300, 2, 0.5f}};
    for (const auto& c : cases) {
        const auto tex = makeCloudTexture(c.seed, c.w, c.h, c.k);
        ASSERT_TRUE(tex);
        EXPECT_EQ(bytesOf(*tex), plainCloudTexture(c.seed, c.w, c.h, c.k)) << c.w << "x" << c.h;
    }
}

TEST_F(FltClouds, theTextureIsSmoothSeamlessAndTheSameOnEveryRun) {
    const auto a = makeCloudTexture(9, 64, 48, 1.0f), b = makeCloudTexture(9, 64, 48, 1.0f);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(bytesOf(*a), bytesOf(*b));
    EXPECT_NE(bytesOf(*a), bytesOf(*makeCloudTexture(10, 64, 48, 1.0f)));
    // Neighbours across the wrap differ no more than neighbours inside.
    int32_t inside = 0, across = 0;
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x + 1 < 64; ++x)
            inside = std::max(inside, std::abs(a->getColor(x, y) - a->getColor(x + 1, y)));
        // Only the left and right edges are compared, against the largest step between neighbours
        // in a row.
        across = std::max(across, std::abs(a->getColor(63, y) - a->getColor(0, y)));
    }
    EXPECT_LE(across, inside + 2);
    EXPECT_LT(inside, 40) << "smooth";
    const auto one = makeCloudTexture(9, 1, 1, 1.0f);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->m_dwWidth, 1);
}

TEST_F(FltClouds, aRunOverPartOfTheSelectionEqualsThatPartOfAFullRunAndTilesRepeat) {
    const sFltObj6 rec = cloudsRecord(0xFF000000u, 0xFFFFFFFFu, 5, 20, 16, 100, 0);
    std::vector<uint32_t> full, part;
    for (const bool preview : {false, true}) {
        FltDocument doc{64, 40};
        fillLayer(doc, 0xFF808080u);
        // The selection is given as origin and size, so it ends at x 58 and y 37. The cut below is
        // given by its edges, from 21 to 40 and 9 to 30.
        doc.select({3, 2, 55, 35});
        auto core = std::make_unique<CFlt4Core>(&doc.win, doc.flow(), 0, restoreFromFlow);
        sFlt4Params p;
        // The cut starts 18 columns and 7 rows into a 20 by 16 tile, so a texture laid from the
        // cut's corner instead of the selection's would not match the full run.
        const sRect cut{21, 9, 40, 30};
        ASSERT_TRUE(makeFlt4Params(p, *core, preview ? &cut : nullptr));
        ASSERT_TRUE(fltCloudsRocks4(&p, &rec, kFltObj6Size));
        (preview ? part : full) = pixelsOf(*doc.layer().imageTC);
    }
    for (int32_t y = 9; y < 30; ++y)
        for (int32_t x = 21; x < 40; ++x) ASSERT_EQ(part[size_t(y) * 64 + x], full[size_t(y) * 64 + x]);
    // Pixels one tile width of 20 apart must be equal. The even grey fill keeps the layer's own
    // content out of this comparison.
    for (int32_t y = 2; y < 37; ++y)
        for (int32_t x = 3; x + 20 < 58; ++x)
            ASSERT_EQ(full[size_t(y) * 64 + x], full[size_t(y) * 64 + x + 20]);
}

TEST_F(FltClouds, nothingToDrawAndDamagedRecords) {
    FltDocument doc{30, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    const sFltObj6 none = cloudsRecord(0xFF000000u, 0xFFFFFFFFu, 5, 20, 16, 0, 0);
    EXPECT_TRUE(fltCloudsRocks4(&b.p, &none, kFltObj6Size)) << "amount 0 succeeds without drawing";
    const sFltObj6 noTile = cloudsRecord(0xFF000000u, 0xFFFFFFFFu, 5, 0, 16, 10, 0);
    EXPECT_FALSE(fltCloudsRocks4(&b.p, &noTile, kFltObj6Size));
    sFltObj4 clouds = obj4(int32_t(0xFF0000FFu), -1, 3, 0);
    clouds.data3.w0 = 4000;
    clouds.data3.b2 = 23;
    clouds.data3.b3 = 255;
    EXPECT_FALSE(fltClouds4(&b.p, &clouds, kFltObj4Size)) << "mode past the put table";
    sFltObj4 plasma = obj4(3, 0, 23 | (255 << 8), 0);
    EXPECT_FALSE(fltPlasma4(&b.p, &plasma, kFltObj4Size));
    EXPECT_FALSE(fltClouds4(&b.p, &clouds, kFltObj6Size));
    // One comparison serves all the calls above, so neither the empty run nor the refused ones may
    // change a pixel.
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

// Clouds stretch one plasma channel over the selection and put the colour
// by the blend mode's row of the put table.
TEST_F(FltClouds, cloudsPutThePlasmaColourThroughTheModesPut) {
    const struct {
        int mode, opacity;
        bool locked;
    } cases[] = {{1, 255, false}, {0, 200, false}, {1, 180, true},
                 {7, 255, false}, {17, 128, true}, {22, 90, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " locked " << c.locked);
        FltDocument doc{40, 30};
        doc.select({5, 4, 25, 17}, 180);
        doc.layer().setMaskProtected(c.locked);
        FltBound b(doc);
        sFltObj4 rec = obj4(int32_t(0xC0102030u), int32_t(0xFFE0D0C0u), 31, 0);
        // Roughness is stored in 1/256 steps, so this is the 40.0 given to the generator below.
        rec.data3.w0 = 40 * 256;
        rec.data3.b2 = uint8_t(c.mode | 0x80); // the top bit is not the mode's
        rec.data3.b3 = uint8_t(c.opacity);
        TPlasma g;
        const TChannel* ch = g.Generate(25, 17, 31, 40.0f);
        // No put function is chosen for modes 0 and 1 on an unlocked layer. They go through
        // putPixelAlphaOver, with the colour's own alpha multiplied into the weight.
        const fptrPixelPut4core put =
            c.mode <= 1 ? (c.locked ? pixelPutAlpha : nullptr)
                        : getLayerParam(blendModeToLayerMode(uint32_t(c.mode)))->fnMix.pixel;
        auto want = pixelsOf(*doc.layer().imageTC);
        for (int32_t y = 4; y < 21; ++y)
            for (int32_t x = 5; x < 30; ++x) {
                const uint32_t o = mul255(b.weight(x, y), uint32_t(c.opacity));
                if (!o) continue;
                sBGRA col{.all = 0xC0102030u};
                // The channel is 32 by 32 for this 25 by 17 selection and is read one to one from
                // its top left corner, so the selection's origin is taken off.
                pixelPutAlpha(&col, 0xFFE0D0C0u, ch->getColor(x - 5, y - 4));
                sBGRA* d = reinterpret_cast<sBGRA*>(&want[size_t(y) * 40 + x]);
                if (put)
                    put(d, col.all, o);
                else
                    putPixelAlphaOver(d, col.all, mul255(col.A, o));
            }
        ASSERT_TRUE(fltClouds4(&b.p, &rec, kFltObj4Size));
        const auto got = pixelsOf(*doc.layer().imageTC);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "pixel " << i % 40 << "," << i / 40;
    }
}

TEST_F(FltClouds, plasmaPutsThreeChannelsAndMonochromeEqualsBlackAndWhiteClouds) {
    FltDocument doc{33, 21};
    FltBound b(doc);
    sFltObj4 rec = obj4(808, 0, 0, 0);
    rec.data1.w1 = 70 * 256;
    rec.data2.b0 = 1, rec.data2.b1 = 255;
    TPlasma3 g;
    ASSERT_NE(g.Generate(33, 21, 808, 70.0f), nullptr);
    auto want = pixelsOf(*doc.layer().imageTC);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 33; ++x) {
            // The third channel lands in the red byte and the first in the blue.
            const uint32_t c = 0xFF000000u | uint32_t(g.FChannel3->getColor(x, y)) << 16 |
                               uint32_t(g.FChannel2->getColor(x, y)) << 8 | g.FChannel1->getColor(x, y);
            putPixelAlphaOver(reinterpret_cast<sBGRA*>(&want[size_t(y) * 33 + x]), c, b.weight(x, y));
        }
    ASSERT_TRUE(fltPlasma4(&b.p, &rec, kFltObj4Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);

    // Fresh documents, since doc already carries the colour plasma and both runs must start from
    // the same pixels.
    FltDocument d1{33, 21}, d2{33, 21};
    FltBound b1(d1), b2(d2);
    // Sets the low byte of data1 alone, so the roughness in its upper word stays and can be handed
    // to the clouds record.
    rec.data1.b0 = 1;
    sFltObj4 clouds = obj4(int32_t(0xFF000000u), int32_t(0xFFFFFFFFu), 808, 0);
    clouds.data3.w0 = rec.data1.w1, clouds.data3.b2 = 1, clouds.data3.b3 = 255;
    ASSERT_TRUE(fltPlasma4(&b1.p, &rec, kFltObj4Size));
    ASSERT_TRUE(fltClouds4(&b2.p, &clouds, kFltObj4Size));
    EXPECT_EQ(pixelsOf(*d1.layer().imageTC), pixelsOf(*d2.layer().imageTC));
    // Guards against the monochrome flag being ignored.
    EXPECT_NE(pixelsOf(*d1.layer().imageTC), want);
}

} // namespace
