// The second filter generation's replay commands, its lighting and its
// infinite plane: values that change nothing, the stop rule of the lights,
// the horizon row, refused records, and the floor without staged images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "events/evnt.h"
#include "filters/FilterReplay2.h"
#include "filters/InfinitePlane.h"
#include "filters/blurFilters.h"
#include "filters/fltLighting2.h"
#include "fltTestSupport.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "support/LayerHash.h"

namespace {

uint32_t bitsOf(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// A small layer on which the replay commands are played through the same entry points as recorded
// ones. The sides differ, so a mix-up of width and height shows in the pixel comparisons.
class FltGen2 : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc{24, 20};
    // Built anew for each call from the fixture's document, so no command can pass changed
    // arguments on to the next one.
    SFltReplayArgs args() {
        SFltReplayArgs a;
        a.drawWindow = &doc.win;
        a.flow = doc.flow();
        a.layerIndex = 0;
        return a;
    }
    // Returns a copy, so a snapshot taken before a command stays valid after the layer has been
    // changed in place.
    std::vector<uint32_t> pixels() const { return pixelsOf(*doc.layer().imageTC); }
};

TEST_F(FltGen2, valuesThatChangeNothingLeaveTheLayerAndStillRefreshIt) {
    const auto before = pixels();
    // Each row holds a value that switches its filter off, with the other words left plausible, so
    // that the one value is what stops the change. In the tiles row the low byte is a valid count
    // of 1 and the upper half, the size, is 0.
    struct {
        const char* name;
        bool (*play)(const SFltReplayArgs&, const uint32_t*);
        std::vector<uint32_t> v;
    } const cases[] = {
        {"Gaussian sigma 0", playGen2GaussianBlur, {bitsOf(0.0f), 0}},
        {"wave Ax = Ay = 0",
         playGen2Wave,
         {bitsOf(0.0f), bitsOf(0.0f), bitsOf(3.0f), bitsOf(2.0f), bitsOf(0.5f), 0}},
        {"twist of 0 turns", playGen2Twist, {bitsOf(0.0f), 1, bitsOf(0.5f), bitsOf(0.5f)}},
        {"emboss distance 0", playGen2Emboss, {bitsOf(1.0f), bitsOf(0.0f)}},
        {"clouds density 0", playGen2CloudsRocks37, {0xFF0000FFu, 0xFFFFFFFFu, 7, 0x00080008u, 0, 0}},
        {"tiles of size 0", playGen2Tiles, {0x00000001u, 0xFF0000FFu, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, since the cases share one window. A command that changes
        // nothing still reports success and refreshes the view exactly once.
        const int updates = doc.win.viewUpdates;
        // Six words whatever the command needs. The rest stay zero, so a command that reads more
        // words than its row lists finds a defined value.
        uint32_t v[6] = {};
        for (size_t i = 0; i < c.v.size(); ++i) v[i] = c.v[i];
        EXPECT_TRUE(c.play(args(), v));
        EXPECT_EQ(pixels(), before);
        EXPECT_EQ(doc.win.viewUpdates, updates + 1) << "refreshed";
    }
}

TEST_F(FltGen2, aGaussianAndAWaveDoChangeTheLayer) {
    const auto before = pixels();
    const uint32_t g[6] = {bitsOf(1.5f)};
    ASSERT_TRUE(playGen2GaussianBlur(args(), g));
    EXPECT_NE(pixels(), before);
    // The wave is compared with the blurred layer and not with the first snapshot, which would
    // differ even if the wave did nothing.
    const auto blurred = pixels();
    const uint32_t w[6] = {bitsOf(2.0f), bitsOf(1.0f), bitsOf(2.0f), bitsOf(1.0f), 0};
    ASSERT_TRUE(playGen2Wave(args(), w));
    EXPECT_NE(pixels(), blurred);
}

TEST_F(FltGen2, tilesOfOneColourPaintEveryTileInItAndBadCountsAreRefused) {
    const auto before = pixels();
    // The first word packs the count into its low byte and the tile size into its upper half.
    // Three colour words follow, so a count of 4 would have no colour for its last tile, and 0 has
    // none to paint. Refusal must come before any pixel is written.
    for (uint32_t count : {0u, 4u, 255u}) {
        const uint32_t v[6] = {count | (4u << 16), 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
        EXPECT_FALSE(playGen2Tiles(args(), v)) << count;
        EXPECT_EQ(pixels(), before) << count;
    }
    // The second and third colours are set although the count is 1, so using either of them would
    // show at once.
    const uint32_t one[6] = {1u | (5u << 16), 0xFF2040C0u, 0xFF00FF00u, 0xFFFF0000u};
    ASSERT_TRUE(playGen2Tiles(args(), one));
    for (uint32_t p : pixels()) ASSERT_EQ(p, 0xFF2040C0u);
    // A tile far larger than the layer costs no more than the layer.
    const uint32_t huge[6] = {1u | (65535u << 16), 0xFF102030u, 0, 0};
    ASSERT_TRUE(playGen2Tiles(args(), huge));
    for (uint32_t p : pixels()) ASSERT_EQ(p, 0xFF102030u);
    // Bit 8 selects the other tile shape. Only success is checked here; the next command paints
    // over the layer.
    const uint32_t hugeTriangles[6] = {2u | (1u << 8) | (65535u << 16), 0xFF405060u, 0xFF00FF00u, 0};
    ASSERT_TRUE(playGen2Tiles(args(), hugeTriangles));
    // Two colours alternate like a chequerboard from the layer's corner.
    const uint32_t two[6] = {2u | (5u << 16), 0xFF2040C0u, 0xFF00FF00u, 0};
    ASSERT_TRUE(playGen2Tiles(args(), two));
    const CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x)
            ASSERT_EQ(img.getColor(x, y), ((x / 5 + y / 5) % 2) ? 0xFF00FF00u : 0xFF2040C0u) << x << "," << y;
}

TEST_F(FltGen2, cloudsTilesLargerThanTheDocumentStayInsideIt) {
    // The record states a tile far larger than the layer: the noise tile is
    // cut to the layer and read only where it was made.
    const uint32_t v[6] = {0xFF102030u, 0xFFF0E0D0u, 12345, (300u << 16) | 400u, 40, 0};
    ASSERT_TRUE(playGen2CloudsRocks37(args(), v));
    const auto first = pixels();
    for (uint32_t p : first) EXPECT_EQ(p >> 24, 0xFFu);
    // The second run starts from a layer already covered with clouds, so equal bytes also show
    // that these opaque clouds do not depend on what lay beneath.
    ASSERT_TRUE(playGen2CloudsRocks37(args(), v));
    EXPECT_EQ(pixels(), first) << "the same seed draws the same clouds";
    // Here the upper half of the fifth word is used as well; the command for code 37 above had it
    // at 0.
    const uint32_t rocks[6] = {0xFF102030u, 0xFFF0E0D0u, 12345, (300u << 16) | 400u, 40u | (60u << 16), 0};
    ASSERT_TRUE(playGen2CloudsRocks38(args(), rocks));
}

// The blur of one axis at pixel i of n, taps dropped outside the image and
// outside the table: colour weighted by alpha, alpha a plain mean.
struct SAxisBlur {
    bool ok = false;
    uint32_t colour = 0;
};
template <class Get>
SAxisBlur axisBlur(const std::vector<float>& k, int32_t n, int32_t r, int32_t i, int32_t limit, Get get) {
    double w = 0, a = 0, aw = 0, c[3] = {0, 0, 0};
    int32_t count = 0;
    for (int32_t d = -r; d <= r; ++d) {
        const int32_t ki = n / 2 + d, j = i + d;
        if (ki < 0 || ki >= n || j < 0 || j >= n || j >= limit) continue;
        const sBGRA p{.all = get(j)};
        const double kw = k[size_t(ki)];
        w += kw, a += p.A, ++count, aw += p.A * kw;
        c[0] += p.B * kw * p.A, c[1] += p.G * kw * p.A, c[2] += p.R * kw * p.A;
    }
    SAxisBlur out;
    if (w == 0 || a == 0 || count == 0) return out;
    out.ok = true;
    out.colour = uint32_t(c[0] / aw) | uint32_t(c[1] / aw) << 8 | uint32_t(c[2] / aw) << 16 |
                 uint32_t(a / count) << 24;
    return out;
}

TEST_F(FltGen2, theGaussianAveragesColourByAlphaAndAlphaPlainly) {
    const auto before = pixels();
    const int32_t W = 24, H = 20;
    const float sigma = 1.3f;
    const uint32_t v[6] = {bitsOf(sigma)};
    ASSERT_TRUE(playGen2GaussianBlur(args(), v));
    std::vector<float> kx(W), ky(H);
    int32_t rx = 0, ry = 0;
    // The reference uses the same table routine as its source of weights, so this test covers the
    // two passes and not the tables, which have tests of their own.
    makeGaussTablesFloat(kx.data(), W, ky.data(), H, sigma, rx, ry);
    // Pixels with nothing visible in their column keep this transparent white. They still count in
    // the horizontal pass, where they lower the mean alpha but add no colour.
    std::vector<uint32_t> T(before.size(), 0x00FFFFFFu);
    for (int32_t x = 0; x < W; ++x)
        for (int32_t y = 0; y < H; ++y) {
            const SAxisBlur b =
                axisBlur(ky, H, ry, y, H, [&](int32_t j) { return before[size_t(j) * W + x]; });
            if (b.ok) T[size_t(y) * W + x] = b.colour;
        }
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            sBGRA want{.all = before[size_t(y) * W + x]};
            const SAxisBlur b = axisBlur(kx, W, rx, x, W, [&](int32_t i) { return T[size_t(y) * W + i]; });
            // The result is put over the original pixel, not over the strip, and without a visible
            // tap the original stays as it was.
            if (b.ok) putPixelMixAlpha(&want, b.colour, 255);
            ASSERT_EQ(doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
        }
}

TEST_F(FltGen2, sharpenCustomIsTheNormalisedCrossKernelOverClampedReads) {
    const auto before = pixels();
    const float amount = 0.35f;
    const uint32_t v[6] = {bitsOf(amount)};
    ASSERT_TRUE(playGen2SharpenCustom(args(), v));
    const int32_t W = 24, H = 20;
    // For 0.35 this gives c = 0.274625 * 15.9 + 4.1 = 8.467, so the centre weighs about 1.896 and
    // each arm about -0.224. The five weights add up to 1, which keeps flat areas unchanged. For
    // amounts from 0 to 1, c is at least 4.1 and the divisor c - 4 stays above zero.
    const double c = std::pow(1.0 - amount, 3) * 15.9 + 4.1;
    const double w[5] = {-1 / (c - 4), -1 / (c - 4), c / (c - 4), -1 / (c - 4), -1 / (c - 4)};
    const auto at = [&](int32_t x, int32_t y) {
        // Reads beyond the border repeat the edge pixel, so the corner (0, 0) serves as its own
        // upper and left neighbour and the weights still add up to 1.
        x = std::clamp(x, 0, W - 1), y = std::clamp(y, 0, H - 1);
        return sBGRA{.all = before[size_t(y) * W + size_t(x)]};
    };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const sBGRA n[5] = {at(x, y - 1), at(x - 1, y), at(x, y), at(x + 1, y), at(x, y + 1)};
            const auto ch = [&](auto get) {
                double s = 0;
                for (int i = 0; i < 5; ++i) s += w[i] * get(n[i]);
                // The sum can leave the byte range on both sides, so it is clamped before the
                // fraction is cut off. Alpha is not filtered and is taken from the source below.
                return uint32_t(int32_t(std::clamp(s, 0.0, 255.0)));
            };
            const uint32_t want =
                ch([](sBGRA p) { return double(p.B); }) | ch([](sBGRA p) { return double(p.G); }) << 8 |
                ch([](sBGRA p) { return double(p.R); }) << 16 | (before[size_t(y) * W + x] & 0xFF000000u);
            ASSERT_EQ(doc.layer().imageTC->getColor(x, y), want) << x << "," << y;
        }
}

TEST_F(FltGen2, aCircleTwistLeavesEverythingOutsideItsCentredSquare) {
    const auto before = pixels();
    // Centre (12, 10) of 24 x 20: r = min(24, 20) / 2 = 10.
    const uint32_t v[6] = {bitsOf(0.4f), 1, bitsOf(0.5f), bitsOf(0.5f)};
    ASSERT_TRUE(playGen2Twist(args(), v));
    const auto after = pixels();
    EXPECT_NE(after, before);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x)
            if (std::abs(12 - x) >= 10 || std::abs(10 - y) >= 10) {
                ASSERT_EQ(after[size_t(y) * 24 + x], before[size_t(y) * 24 + x]) << x << "," << y;
            }
}

TEST(FltLighting2, aPointLightFallsOffAsTheSquaredCosineOfItsReach) {
    CBlockVMTC src(16, 8), dst(16, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            src.setPixel(x, y, 0x80204060u);
            dst.setPixel(x, y, 0x80204060u);
        }
    SFltLight s{};
    s.kind = flkPoint, s.power = 80, s.range = 50, s.posz = 10, s.posx = 0.25f, s.posy = 0.5f;
    s.color.all = 0xFF10C0F0u;
    TLighting l;
    l.SetAmb(sBGRA{.all = 0xFF808080u}, 150); // 128 * 1.5 - 255 = -63
    l.AddLight(s, 16, 8);
    ASSERT_TRUE(l.Rendering(&src, &dst, TPoint{0, 0}, nullptr));
    // Light at (4, 4, 1.6) with reach 8 (16 * 50 / 100).
    const double lx = 4, ly = 4, lz = double(int32_t(10 * 16)) / 100, range = 8;
    // Half the colour byte plus 128, times the power, in the order blue, green, red: for blue (120
    // + 128) * 0.8 = 198.4. At pixel (4, 4) the squared cosine is about 0.9045, so blue becomes 96
    // + 179.45 - 63 = 212 after truncation.
    const double amp[3] = {(0xF0 / 2.0 + 128) * 0.8, (0xC0 / 2.0 + 128) * 0.8, (0x10 / 2.0 + 128) * 0.8};
    const double base[3] = {0x60, 0x40, 0x20};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const double d =
                std::sqrt((lx - x) * (lx - x) + (ly - y) * (ly - y) + double(float(lz)) * float(lz));
            uint32_t want = 0x80000000u;
            for (int c = 0; c < 3; ++c) {
                double v = base[c];
                // The cut at the reach is needed because the squared cosine is 0 there and would
                // rise again beyond it, giving a second ring of light. Clamping comes only after
                // light and ambient have both been added, since the sum may pass 255 on the way.
                if (d < range) v += amp[c] * std::pow(std::cos(3.14159265358979 / 2 * d / range), 2);
                v -= 63;
                want |= uint32_t(std::clamp(v, 0.0, 255.0)) << (8 * c);
            }
            ASSERT_EQ(dst.getColor(x, y), want) << x << "," << y;
        }
}

TEST(FltInfinitePlane, clearDrawingWithFullAlphaGivesTheTextureItself) {
    // A texture of a single colour gives the same sample wherever the plane is read, so the result
    // depends on how pixels are put and not on the geometry. The image starts half transparent in
    // another colour, so any mixing with it would show.
    TMTC tex(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) *tex.pixelAt(x, y) = sBGRA{.all = 0xFF3080C0u};
    CBlockVMTC img(20, 14);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) img.setPixel(x, y, 0x40112233u);
    // The plane is set up in order: the grid size first, then the camera, then the heading and
    // textures, and drawing last. The second part repeats the size with a new far limit, so it
    // sets the heading again before drawing.
    CInfinitePlane p;
    ASSERT_TRUE(p.Initialize(20, 14, 30));
    p.SetCamera(0, 5, 0, 0.3, 0.1, 0);
    p.SetHeadingPitch(&tex, &tex, 10, 12);
    ASSERT_TRUE(p.Rendering(img, sBGRA{.all = 0xFF000000u}, sRect{0, 0, 20, 14}, false, TPoint{0, 0}, nullptr,
                            true, false, true, 255));
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(img.getColor(x, y), 0xFF3080C0u) << x << "," << y;
    // Without the far rows drawn, a row at the far limit is cleared in the
    // replacing mode.
    ASSERT_TRUE(p.Initialize(20, 14, 1));
    p.SetHeadingPitch(&tex, &tex, 10, 12);
    ASSERT_TRUE(p.Rendering(img, sBGRA{.all = 0xFF000000u}, sRect{0, 0, 20, 14}, false, TPoint{0, 0}, nullptr,
                            false, false, false, 0));
    // Counts the rows that were tested. Without the check after the loop, a plane with no far row
    // would let the test succeed without comparing a pixel.
    int32_t farRows = 0;
    for (int32_t y = 0; y < 14; ++y)
        if (p.m_morphz[size_t(y) * size_t(p.m_bx)] >= double(p.m_maxfar)) {
            ++farRows;
            for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(img.getColor(x, y), 0x00FFFFFFu) << x << "," << y;
        }
    EXPECT_GT(farRows, 0);
}

TEST(FltGen2Clouds, theSameBytesAtEveryThreadCount) {
    ScopedUiServices ui;
    // The thread count is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const int32_t threads = pixelThreadCount();
    // Hashes of the plain form of the routine (every tap wrapped and read
    // one at a time, one thread), which the banded form must keep.
    const uint64_t want[2] = {0xbaf24f5086e913f6ull, 0x296255a3d34e1894ull};
    for (int32_t n : {1, 3, 8})
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << n << " threads, code " << 37 + k);
            setPixelThreadCount(n);
            FltDocument doc{150, 110};
            SFltReplayArgs a;
            a.drawWindow = &doc.win;
            a.flow = doc.flow();
            a.layerIndex = 0;
            // Only code 38 gets the upper half of the fifth word; code 37 is played with 0 there.
            // Each run has its own document, so the hash covers one drawing only.
            const uint32_t band = k ? 60u : 0u;
            const uint32_t v[6] = {0xFF102030u, 0xC0F0E0D0u, 777, (90u << 16) | 130u, 35u | (band << 16), 0};
            ASSERT_TRUE(k ? playGen2CloudsRocks38(a, v) : playGen2CloudsRocks37(a, v));
            EXPECT_EQ(layerHash(doc.layer()), want[k]);
        }
    setPixelThreadCount(threads);
}

TEST(FltLighting2, aLightThatReachesNothingFirstKeepsEveryLaterLightOut) {
    CBlockVMTC src(8, 6), dst(8, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            src.setPixel(x, y, 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30));
    SFltLight dead{}, bright{};
    dead.kind = flkPoint, dead.power = 100, dead.range = 0, dead.posz = 50, dead.posx = 0.5f,
    dead.posy = 0.5f;
    bright.kind = flkPoint, bright.power = 100, bright.range = 200, bright.posz = 0, bright.posx = 0.5f;
    bright.posy = 0.5f, bright.color.all = 0xFFFFFFFFu;
    // Renders the given lights in order over a fresh copy of the source. The copy is needed
    // because drawing writes into dst, which would otherwise keep the light of the previous call.
    const auto render = [&](std::initializer_list<const SFltLight*> lights) {
        TLighting l;
        l.ClearLight();
        l.SetAmb(sBGRA{.all = 0xFFFFFFFFu}, 100); // white at 100 adds nothing
        for (const SFltLight* s : lights) l.AddLight(*s, 8, 6);
        dst.simpleCopy(src);
        EXPECT_TRUE(l.Rendering(&src, &dst, TPoint{0, 0}, nullptr));
        return pixelsOf(dst);
    };
    // The same two lights in both orders. With the dead one first, the bright one adds nothing and
    // the image equals the source; with the bright one first, it does light the image. The order
    // of AddLight calls is therefore part of the result.
    EXPECT_EQ(render({&dead, &bright}), pixelsOf(src));
    EXPECT_NE(render({&bright, &dead}), pixelsOf(src));
    // Ambient 0 % turns what no light reaches black.
    TLighting black;
    // The ambient term is 255 * 0 - 255 = -255, which takes every colour channel down to 0 while
    // alpha stays 255.
    black.SetAmb(sBGRA{.all = 0xFFFFFFFFu}, 0);
    dst.simpleCopy(src);
    ASSERT_TRUE(black.Rendering(&src, &dst, TPoint{0, 0}, nullptr));
    for (uint32_t p : pixelsOf(dst)) EXPECT_EQ(p, 0xFF000000u);
}

TEST(FltLighting2, aLightOnAPixelAddsItsFullColourThereAndNoLaterLight) {
    SFltLight on{};
    on.kind = flkPoint, on.power = 50, on.range = 100, on.posz = 0, on.posx = 0.25f, on.posy = 0.5f;
    on.color.all = 0xFF000000u; // amplitude (0 / 2 + 128) * 50 / 100 = 64 per channel
    // The position fractions are scaled by the image size: 0.25 * 8 and 0.5 * 4 put the light
    // exactly on pixel (2, 2). A black light still adds 64, because half of the range does not
    // depend on its colour.
    TLight l;
    l.setParam(on, 8, 4);
    EXPECT_DOUBLE_EQ(l.m_r, 64.0);
    EXPECT_DOUBLE_EQ(l.m_x, 2.0);
    EXPECT_DOUBLE_EQ(l.m_y, 2.0);
    CBlockVMTC src(8, 4), dst(8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) src.setPixel(x, y, 0xFF101010u), dst.setPixel(x, y, 0xFF101010u);
    TLighting L;
    L.SetAmb(sBGRA{.all = 0xFFFFFFFFu}, 100);
    // Two equal lights on the same pixel. Adding both would give 16 + 128 = 144, or 0x90, instead
    // of the 0x50 expected below.
    L.AddLight(on, 8, 4);
    L.AddLight(on, 8, 4);
    ASSERT_TRUE(L.Rendering(&src, &dst, TPoint{0, 0}, nullptr));
    EXPECT_EQ(dst.getColor(2, 2), 0xFF505050u) << "0x10 + 64 once";
}

TEST(FltLighting2, theSeventeenthLightIsIgnored) {
    SFltLight s{};
    s.kind = flkPoint;
    TLighting l;
    // One call more than the list holds. The extra light is dropped without an error and the count
    // stays at 16.
    for (int i = 0; i < 17; ++i) l.AddLight(s, 4, 4);
    EXPECT_EQ(l.m_lightnum, 16);
}

TEST(FltInfinitePlane, theHorizonRowSamplesSlotOneFarAway) {
    CInfinitePlane p;
    ASSERT_TRUE(p.Initialize(4, 3, 30));
    p.SetCamera(0, 10, 0, 0, 0, 0);
    p.SetHeadingPitch(nullptr, nullptr, 5, 20);
    // Pitch 0: the centre row j = m_by / 2 looks straight ahead.
    const int32_t j = 2;
    for (int32_t i = 0; i < p.m_bx; ++i) {
        // A level ray never meets a plane, so the row cannot be computed by intersection and gets
        // fixed values instead: u at 0, v at -2^30 and the depth at the far limit. That keeps the
        // coordinates finite.
        const size_t k = size_t(j * p.m_bx + i);
        EXPECT_EQ(p.m_texindex[k], 1);
        EXPECT_EQ(p.m_morphu[k], 0.0);
        EXPECT_EQ(p.m_morphv[k], -1073741824.0);
        EXPECT_EQ(p.m_morphz[k], double(p.m_maxfar));
    }
    EXPECT_EQ(p.m_texindex[0], 0) << "rows above the centre see the lower plane";
}

TEST(FltInfinitePlane, aFarLimitOfZeroOrBelowActsAsOne) {
    CInfinitePlane a, b, c;
    ASSERT_TRUE(a.Initialize(40, 40, 0));
    ASSERT_TRUE(b.Initialize(40, 40, -5));
    ASSERT_TRUE(c.Initialize(40, 40, 1));
    EXPECT_EQ(a.m_maxfar, c.m_maxfar);
    EXPECT_EQ(b.m_maxfar, c.m_maxfar);
    // The near distance is half of the 40 given, and the far one grows with the limit: 100 gives
    // 200 * 20 = 4000. Limits of 0 and -5 must give the same far distance as 1, or no depth would
    // remain to draw.
    EXPECT_EQ(a.m_maxnear, 20u);
    CInfinitePlane d;
    ASSERT_TRUE(d.Initialize(40, 40, 100));
    EXPECT_EQ(d.m_maxfar, 200u * 20u);
}

TEST_F(FltGen2, theFloorsStandInIsTheLayerOrItsSelectedPartScaledTo256) {
    // Left half red, right half blue; the selection covers blue only.
    CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x) img.setPixel(x, y, x < 12 ? 0xFFFF0000u : 0xFF0000FFu);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    // The selection lies wholly in the blue half, so a single red pixel in the scaled image would
    // mean that the crop missed it. It is made before the mask is fetched.
    doc.select({14, 2, 8, 9});
    const CMaskData* mask = doc.P->getActiveMaskData();
    // With the last argument 0 the mask has no effect: the copy keeps the layer's size and both
    // colours.
    const auto copy = makeFloorSubstitute(doc.layer(), mask, doc.flow(), 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_dwWidth, 24);
    ASSERT_EQ(copy->m_dwHeight, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(copy->getColor(x, y), img.getColor(x, y));
    // With 3 only the 8 x 9 selected box is taken and stretched to 256 x 256, whatever its
    // proportions. Every fifth pixel each way is compared.
    const auto scaled = makeFloorSubstitute(doc.layer(), mask, doc.flow(), 3);
    ASSERT_NE(scaled, nullptr);
    ASSERT_EQ(scaled->m_dwWidth, 256);
    ASSERT_EQ(scaled->m_dwHeight, 256);
    for (int32_t y = 0; y < 256; y += 5)
        for (int32_t x = 0; x < 256; x += 5) ASSERT_EQ(scaled->getColor(x, y), 0xFF0000FFu) << x << "," << y;
}

TEST_F(FltGen2, aFloorWithoutItsStagedImagesWarnsOnceAndDrawsWithTheLayer) {
    SFltFloorParam f{};
    f.x = 0, f.y = 30.0f, f.z = 0, f.eye2scr = 50, f.skyheight = 60, f.alpha = 100;
    f.farcol.all = 0xFF808080u, f.drawfar = 1, f.maxfar = 30;
    f.texEnbFlag = 3, f.texTypeFlag = 3, f.version = 0;
    // The header states one record of 63 bytes, and the total must agree with count times record
    // length. The parameter block is passed as raw bytes in that layout.
    SEvFilterComplex h{};
    h.count = 1, h.allLen = 63, h.eachLen = 63;
    const auto before = pixels();
    ASSERT_TRUE(playFilterComplexBlock(99, h, reinterpret_cast<const uint8_t*>(&f), args()));
    // Both textures are switched on, yet a single warning has to cover the two. The command still
    // succeeds and changes the layer.
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_NE(ui.ui.warnings[0].find("(38, 40)"), std::string::npos);
    EXPECT_NE(pixels(), before);
    // Later versions need the current floor routines.
    f.version = 3;
    EXPECT_FALSE(playFilterComplexBlock(99, h, reinterpret_cast<const uint8_t*>(&f), args()));
}

} // namespace
