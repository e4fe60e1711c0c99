// The scanline flood fill against a naive 4-connected search written here,
// with and without a selection, its anti-aliased edge values on small
// hand-drawn areas, and its growing range queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fillTestSupport.h"
#include "image/pixelThreads.h"
#include "paint/floodFill.h"

using namespace filltest;

namespace {

// The pixels 4-connected to start whose premultiplied colour and alpha lie
// within tol of the start pixel's, limited by allowed (the start pixel is
// always in).
std::vector<uint8_t> naiveFill(const TMTC& img, sPos start, int tol,
                               const std::vector<uint8_t>* allowed = nullptr, sRect range = {0, 0, -1, -1}) {
    const int w = img.m_dwWidth, h = img.m_dwHeight;
    if (range.x1 < range.x0) range = {0, 0, w - 1, h - 1};
    const auto pm = [&](int x, int y, int c) {
        const sBGRA p = *img.pixelAt(x, y);
        const int v = c == 0 ? p.B : c == 1 ? p.G : c == 2 ? p.R : 255;
        return c == 3 ? int(p.A) : v * p.A / 255;
    };
    const auto ok = [&](int x, int y) {
        if (x < range.x0 || x > range.x1 || y < range.y0 || y > range.y1) return false;
        if (allowed && !(*allowed)[size_t(y * w + x)]) return false;
        for (int c = 0; c < 4; ++c)
            if (std::abs(pm(x, y, c) - pm(start.x, start.y, c)) > tol) return false;
        return true;
    };
    return filltest::connectedArea(w, h, start, ok);
}

// Pixels from a few colours (one of them in two alphas, one transparent in
// several stored colours), with a little noise when noise > 0.
void paintBlobs(TMTC& img, uint32_t seed, int noise) {
    std::mt19937 rnd(seed);
    const uint32_t palette[] = {0xFF204060u, 0xFF204060u, 0x80204060u, 0x00FFFFFFu, 0x00000000u, 0xFFC0C0C0u};
    for (int y = 0; y < img.m_dwHeight; ++y)
        for (int x = 0; x < img.m_dwWidth; ++x) {
            sBGRA p;
            p.all = palette[rnd() % 6];
            if (noise > 0 && p.A != 0)
                p.G = uint8_t(std::clamp<int>(p.G + int(rnd() % (2 * noise + 1)) - noise, 0, 255));
            img.pixelAt(x, y)->all = p.all;
        }
}

TEST(FloodFill, MatchesTheNaiveSearch) {
    struct Case {
        uint32_t seed;
        int noise, tol;
        sPos start;
    };
    const Case cases[] = {
        {1, 0, 0, {5, 5}}, {2, 0, 0, {0, 0}}, {3, 6, 4, {20, 11}}, {4, 6, 0, {39, 29}}, {5, 10, 40, {17, 3}}};
    for (const Case& c : cases) {
        TMTC img(40, 30);
        paintBlobs(img, c.seed, c.noise);
        auto resp = clearedChannel(40, 30);
        TChannel& res = *resp;
        CQLFloodFiller f(img, res, sPos{0, 0}, sRect{0, 0, 40, 30}, uint8_t(c.tol));
        ASSERT_TRUE(f.FloodFill(c.start));
        EXPECT_EQ(f.getVersion(), 0);
        EXPECT_EQ(channelBytes(res), naiveFill(img, c.start, c.tol)) << "seed " << c.seed;
    }
}

// Every transparent pixel matches a transparent start whatever its stored
// colour; the result lands at the view offset, cut to the channel.
TEST(FloodFill, TransparentPixelsMatchWhateverTheirColourAndTheResultIsOffset) {
    TMTC img(8, 6);
    img.PixelFill(0xFF000000u);
    for (int x = 1; x < 7; ++x) img.pixelAt(x, 2)->all = 0x00000000u + uint32_t(x * 0x10203);
    auto resp = clearedChannel(8, 6);
    TChannel& res = *resp;
    CQLFloodFiller f(img, res, sPos{2, 1}, sRect{0, 0, 8, 6}, 0);
    ASSERT_TRUE(f.FloodFill(sPos{3, 2}));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = y == 3 && x >= 3 && x < 8; // image x 1..5 (6 is cut off)
            EXPECT_EQ(res.getColor(x, y), in ? 255 : 0) << x << "," << y;
        }
}

TEST(FloodFill, OnePixelAndOutsideStarts) {
    TMTC img(1, 1);
    img.PixelFill(0xFF123456u);
    auto resp = clearedChannel(1, 1);
    TChannel& res = *resp;
    CQLFloodFiller f(img, res, sPos{0, 0}, sRect{0, 0, 1, 1}, 0);
    ASSERT_TRUE(f.FloodFill(sPos{0, 0}));
    EXPECT_EQ(res.getColor(0, 0), 255);
    EXPECT_FALSE(f.FloodFill(sPos{1, 0}));
    EXPECT_FALSE(f.FloodFill(sPos{0, -1}));
}

// The selection limits the fill; the start pixel is filled even where the
// selection is 0.
TEST(FloodFill, TheSelectionStopsTheFill) {
    TMTC img(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) img.pixelAt(x, y)->all = (x + y) % 9 == 0 ? 0xFF00FF00u : 0xFF808080u;
    // The selection lies 3 right and 2 down of the image.
    CBlockVCH sel(80, 60);
    std::vector<uint8_t> allowed(64 * 48, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = (x - 30) * (x - 30) + (y - 20) * (y - 20) < 300 && x != 31;
            if (in) {
                sel.setPixel(x + 3, y + 2, 200);
                allowed[size_t(y * 64 + x)] = 1;
            }
        }
    sRect bounds{64, 48, 0, 0};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (allowed[size_t(y * 64 + x)])
                bounds = {std::min(bounds.x0, x), std::min(bounds.y0, y), std::max(bounds.x1, x),
                          std::max(bounds.y1, y)};
    for (sPos start : {sPos{25, 20}, sPos{31, 20}}) {
        auto resp = clearedChannel(64, 48);
        TChannel& res = *resp;
        CQLFloodFillerWithMask f(img, res, sPos{0, 0}, sPos{3, 2}, sRect{0, 0, 64, 48}, 0, sel);
        ASSERT_TRUE(f.FloodFill(start));
        std::vector<uint8_t> want = naiveFill(img, start, 0, &allowed, bounds);
        EXPECT_EQ(channelBytes(res), want) << start.x;
        EXPECT_EQ(res.getColor(start.x, start.y), 255);
    }
}

TEST(FloodFill, WithoutAntiAliasOnlyFullValues) {
    TMTC img(50, 40);
    paintBlobs(img, 11, 3);
    auto resp = clearedChannel(50, 40);
    TChannel& res = *resp;
    CQLFloodFiller f(img, res, sPos{0, 0}, sRect{0, 0, 50, 40}, 2);
    ASSERT_TRUE(f.FloodFill(sPos{10, 10}));
    for (uint8_t v : channelBytes(res)) ASSERT_TRUE(v == 0 || v == 255);
}

// Curved bands with staircase edges, filled with anti-aliased edges on a
// result channel offset from the image: the edge passes run in bands of rows
// and columns on several threads and must give the bytes of one, with and
// without a selection.
TEST(FloodFillThreads, AntiAliasedEdgesGiveTheBytesOfOneThread) {
    TMTC img(450, 330);
    for (int y = 0; y < img.m_dwHeight; ++y)
        for (int x = 0; x < img.m_dwWidth; ++x) {
            const int band = (x * x / 97 + y * y / 53 + x * y / 71) / 40 % 3;
            img.pixelAt(x, y)->all = band == 0 ? 0xFF204060u : band == 1 ? 0xFFC0C0C0u : 0x80204060u;
        }
    CBlockVCH sel(460, 340);
    for (int y = 0; y < 340; ++y)
        for (int x = 0; x < 460; ++x)
            if ((x - 230) * (x - 230) + (y - 170) * (y - 170) < 150 * 150) sel.setPixel(x, y, 255);
    for (bool masked : {false, true}) {
        auto run = [&](int32_t threads) {
            CPixelThreadsScope use(threads);
            auto res = clearedChannel(470, 340);
            std::unique_ptr<CQLFloodFiller> f =
                masked ? std::make_unique<CQLFloodFillerWithMask>(img, *res, sPos{7, 5}, sPos{4, 3},
                                                                  sRect{0, 0, 450, 330}, 0, sel)
                       : std::make_unique<CQLFloodFiller>(img, *res, sPos{7, 5}, sRect{0, 0, 450, 330}, 0);
            f->FIsAntiAlias = true;
            EXPECT_TRUE(f->FloodFill(sPos{220, 160}));
            return channelBytes(*res);
        };
        const std::vector<uint8_t> one = run(1);
        int partial = 0;
        for (uint8_t v : one) partial += v != 0 && v != 255;
        EXPECT_GT(partial, 100) << "the edges must have ramps to compare";
        for (int32_t threads : {2, 3, 8}) EXPECT_TRUE(run(threads) == one) << masked << " on " << threads;
    }
}

// A small area drawn as text: '#' is the colour filled from the first '#'.
struct Area {
    TMTC img;
    sPos start{-1, -1};
    explicit Area(const std::vector<std::string>& rows) : img(int32_t(rows[0].size()), int32_t(rows.size())) {
        for (int y = 0; y < img.m_dwHeight; ++y)
            for (int x = 0; x < img.m_dwWidth; ++x) {
                const bool in = rows[size_t(y)][size_t(x)] == '#';
                img.pixelAt(x, y)->all = in ? 0xFF0000FFu : 0xFFFFFFFFu;
                if (in && start.x < 0) start = {x, y};
            }
    }
    std::unique_ptr<TChannel> fill() {
        auto res = clearedChannel(img.m_dwWidth, img.m_dwHeight);
        CQLFloodFiller f(img, *res, sPos{0, 0}, sRect{0, 0, img.m_dwWidth, img.m_dwHeight}, 0);
        f.FIsAntiAlias = true;
        EXPECT_TRUE(f.FloodFill(start));
        return res;
    }
};

TEST(FloodFillEdges, ARunUnderAFilledRowRampsUpTowardsItsFilledEnd) {
    Area a({"..........", "....#####.", "........#.", ".........."});
    auto resp = a.fill();
    const TChannel& res = *resp;
    EXPECT_EQ(res.getColor(4, 2), 31);
    EXPECT_EQ(res.getColor(5, 2), 95);
    EXPECT_EQ(res.getColor(6, 2), 159);
    EXPECT_EQ(res.getColor(7, 2), 223);
    // Filled pixels keep 255.
    for (int x = 4; x < 9; ++x) EXPECT_EQ(res.getColor(x, 1), 255);
    EXPECT_EQ(res.getColor(8, 2), 255);
}

TEST(FloodFillEdges, ANotchWithThreeFilledNeighboursGets192) {
    Area a({".....", ".###.", ".#.#.", "....."});
    auto resp = a.fill();
    const TChannel& res = *resp;
    EXPECT_EQ(res.getColor(2, 2), 192);
}

TEST(FloodFillEdges, OnlyUnfilledPixelsChange) {
    TMTC img(60, 50);
    paintBlobs(img, 21, 0);
    auto plainp = clearedChannel(60, 50), aap = clearedChannel(60, 50);
    TChannel &plain = *plainp, &aa = *aap;
    CQLFloodFiller f1(img, plain, sPos{0, 0}, sRect{0, 0, 60, 50}, 0);
    CQLFloodFiller f2(img, aa, sPos{0, 0}, sRect{0, 0, 60, 50}, 0);
    f2.FIsAntiAlias = true;
    ASSERT_TRUE(f1.FloodFill(sPos{30, 25}));
    ASSERT_TRUE(f2.FloodFill(sPos{30, 25}));
    const auto p = channelBytes(plain), q = channelBytes(aa);
    int softened = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == 255) {
            ASSERT_EQ(q[i], 255) << i;
        }
        if (p[i] == 0 && q[i] != 0) ++softened;
    }
    EXPECT_GT(softened, 0);
}

// The queue grows instead of losing ranges, and keeps their order.
TEST(FloodFillQueue, GrowsAndKeepsOrder) {
    CFloodFillRangeQueue q(3);
    int next = 0, expect = 0;
    for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < 7; ++k) ASSERT_TRUE(q.Enqueue(SFloodFillRange{next, next, next++, 0}));
        for (int k = 0; k < 4; ++k) {
            SFloodFillRange r;
            ASSERT_TRUE(q.first(r));
            EXPECT_EQ(r.startX, expect);
            ASSERT_TRUE(q.Dequeue(r));
            ASSERT_EQ(r.y, expect++);
        }
    }
    EXPECT_EQ(q.size(), uint32_t(next - expect));
    EXPECT_GE(q.capacity(), q.size());
    SFloodFillRange r;
    while (q.Dequeue(r)) ASSERT_EQ(r.y, expect++);
    EXPECT_EQ(expect, next);
    EXPECT_FALSE(q.Dequeue(r));
}

} // namespace
