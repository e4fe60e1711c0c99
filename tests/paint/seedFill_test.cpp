// The seed fill against a brute-force search when its list has room, its
// overflow on a maze that needs more seeds than the document gives it (the
// partial area checked against the same rules run over a plain first-in-
// first-out list), the colour distances with transparency, and the
// selection limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "fillTestSupport.h"
#include "paint/seedFill.h"

using namespace filltest;

namespace {

int rgbDist(uint32_t a, uint32_t b) {
    int d = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const int c = int((a >> sh) & 255) - int((b >> sh) & 255);
        d += c * c;
    }
    return d;
}

// 4-connected pixels within limit of the start pixel's colour (alpha not
// looked at), inside clip.
std::vector<uint8_t> bruteForce(const TMTC& img, sPos start, int limit, sRect clip) {
    const int w = img.m_dwWidth, h = img.m_dwHeight;
    const uint32_t key = img.getColor(start.x, start.y);
    return filltest::connectedArea(w, h, start, [&](int x, int y) {
        return x >= clip.x0 && y >= clip.y0 && x < clip.x1 && y < clip.y1 &&
               rgbDist(img.getColor(x, y), key) <= limit;
    });
}

// A random maze: walls of one colour, paths of colours near another.
void paintMaze(TMTC& img, uint32_t seed) {
    std::mt19937 rnd(seed);
    for (int y = 0; y < img.m_dwHeight; ++y)
        for (int x = 0; x < img.m_dwWidth; ++x) {
            const bool wall = rnd() % 100 < 38;
            img.pixelAt(x, y)->all = wall ? 0xFF202020u : 0xFFC0C0C0u + uint32_t(rnd() % 4) * 0x010101u;
        }
}

TEST(SeedFill, FillsWhatABruteForceSearchFindsWhenGivenRoom) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        TMTC img(96, 72);
        paintMaze(img, seed);
        img.pixelAt(40, 30)->all = 0xFFC0C0C0u;
        for (sRect clip : {sRect{0, 0, 96, 72}, sRect{10, 5, 80, 60}}) {
            auto res = clearedChannel(96, 72);
            CSeedFillTC f(1 << 16, img, *res, clip);
            ASSERT_TRUE(f.start(sPos{40, 30}, 2 * 3 * 3));
            EXPECT_FALSE(f.overflow);
            EXPECT_EQ(channelBytes(*res), bruteForce(img, sPos{40, 30}, 18, clip)) << seed;
        }
    }
}

// Every open column of a comb wants its own seed at once: more than the
// document's 8192.
TEST(SeedFill, AMazeBeyondTheSeedCapacityOverflows) {
    const int w = 2 * 9000 + 1, h = 6;
    TMTC img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.pixelAt(x, y)->all = (y == 0 || x % 2 == 0) ? 0xFFFFFFFFu : 0xFF000000u;
    auto res = clearedChannel(w, h);
    CSeedFillTC small(SEED_FILL_DOCUMENT_CAPACITY, img, *res, sRect{0, 0, w, h});
    EXPECT_TRUE(small.start(sPos{0, 0}, 10));
    EXPECT_TRUE(small.overflow);
    EXPECT_EQ(small.maxCount(), SEED_FILL_DOCUMENT_CAPACITY);
    // The top row went in; the columns below it did not all.
    EXPECT_EQ(res->getColor(w - 1, 0), 255);
    EXPECT_EQ(res->getColor(w - 1, h - 1), 0);

    auto room = clearedChannel(w, h);
    CSeedFillTC big(1 << 15, img, *room, sRect{0, 0, w, h});
    ASSERT_TRUE(big.start(sPos{0, 0}, 10));
    EXPECT_FALSE(big.overflow);
    EXPECT_EQ(channelBytes(*room), bruteForce(img, sPos{0, 0}, 10, sRect{0, 0, w, h}));
}

// The rules of the fill run over a plain double-ended list, oldest seed
// first: the partial area of an overflowing fill is the same byte for byte,
// so the order in which seeds are used is the one of the list.
std::vector<uint8_t> referencePartial(const TMTC& img, sPos start, int limit, int capacity, bool& overflow) {
    const int w = img.m_dwWidth, h = img.m_dwHeight;
    const uint32_t key = img.getColor(start.x, start.y);
    std::vector<uint8_t> out(size_t(w * h), 0);
    const auto fillable = [&](int x, int y) {
        return !out[size_t(y * w + x)] && rgbDist(img.getColor(x, y), key) <= limit;
    };
    std::deque<sPos> seeds{start};
    overflow = false;
    const auto scan = [&](int y, int x0, int x1) {
        if (y < 0 || y >= h) return;
        int run = -1;
        for (int x = x0; x <= x1; ++x) {
            if (fillable(x, y)) {
                if (run < 0) run = x;
                continue;
            }
            if (run >= 0) {
                if (int(seeds.size()) < capacity)
                    seeds.push_back({run, y});
                else
                    overflow = true;
                run = -1;
            }
        }
        if (run >= 0) {
            if (int(seeds.size()) < capacity)
                seeds.push_back({run, y});
            else
                overflow = true;
        }
    };
    while (!overflow && !seeds.empty()) {
        const sPos s = seeds.front();
        seeds.pop_front();
        if (!fillable(s.x, s.y)) continue;
        int l = s.x, r = s.x;
        while (r + 1 < w && fillable(r + 1, s.y)) ++r;
        while (l - 1 >= 0 && fillable(l - 1, s.y)) --l;
        for (int x = l; x <= r; ++x) {
            const int v = (limit - rgbDist(img.getColor(x, s.y), key)) * 255 / limit;
            out[size_t(s.y * w + x)] = uint8_t(v <= 1 ? 1 : v);
        }
        scan(s.y - 1, l, r);
        scan(s.y + 1, l, r);
    }
    return out;
}

TEST(SeedFill, TheOverflowingPartialAreaFollowsFirstInFirstOut) {
    TMTC img(300, 200);
    paintMaze(img, 7);
    img.pixelAt(150, 100)->all = 0xFFC0C0C0u;
    for (int capacity : {16, 64, 150}) {
        auto res = clearedChannel(300, 200);
        CSeedFillTC f(capacity, img, *res, sRect{0, 0, 300, 200});
        ASSERT_TRUE(f.start(sPos{150, 100}, 30));
        bool refOverflow = false;
        const auto want = referencePartial(img, sPos{150, 100}, 30, capacity, refOverflow);
        ASSERT_TRUE(refOverflow) << capacity;
        EXPECT_TRUE(f.overflow);
        EXPECT_EQ(channelBytes(*res), want) << capacity;
    }
}

// Reads the result channel as the fill left it, before the finishing step.
class UnfinishedFill : public CSeedFillTC {
public:
    using CSeedFillTC::CSeedFillTC;

protected:
    bool finishFill() override { return true; }
};

TEST(SeedFill, FilledBytesFallWithDistanceAndNeverReachZero) {
    TMTC img(5, 1);
    const uint32_t px[] = {0xFF000000u, 0xFF000001u, 0xFF000003u, 0xFF000101u, 0xFF000004u};
    for (int x = 0; x < 5; ++x) img.pixelAt(x, 0)->all = px[x];
    auto res = clearedChannel(5, 1);
    UnfinishedFill f(16, img, *res, sRect{0, 0, 5, 1});
    // A limit of 0 keeps the 10 of a new filler.
    ASSERT_TRUE(f.start(sPos{0, 0}, 0));
    EXPECT_EQ(f.limitVal, 10);
    // Distances 0, 1, 9, 2, then 16 beyond the limit.
    EXPECT_EQ(res->getColor(0, 0), 255);
    EXPECT_EQ(res->getColor(1, 0), 229);
    EXPECT_EQ(res->getColor(2, 0), 25);
    EXPECT_EQ(res->getColor(3, 0), 204);
    EXPECT_EQ(res->getColor(4, 0), 0);
    EXPECT_EQ(f.FFillRect, (sRect{0, 0, 3, 0}));

    TMTC exact(2, 1);
    exact.pixelAt(0, 0)->all = 0xFF000000u;
    exact.pixelAt(1, 0)->all = 0xFF000003u; // distance 9 = the limit
    auto r2 = clearedChannel(2, 1);
    UnfinishedFill g(16, exact, *r2, sRect{0, 0, 2, 1});
    ASSERT_TRUE(g.start(sPos{0, 0}, 9));
    EXPECT_EQ(r2->getColor(1, 0), 1);
}

TEST(SeedFill, OneColourCoversExactlyTheClipAndBadStartsTouchNothing) {
    TMTC img(20, 10);
    img.PixelFill(0xFF445566u);
    auto res = clearedChannel(20, 10);
    const sRect clip{3, 2, 15, 9};
    CSeedFillTC f(64, img, *res, clip);
    ASSERT_TRUE(f.start(sPos{5, 5}, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= 3 && x < 15 && y >= 2 && y < 9;
            ASSERT_EQ(res->getColor(x, y), in ? 255 : 0) << x << "," << y;
        }
    auto untouched = clearedChannel(20, 10);
    CSeedFillTC g(64, img, *untouched, clip);
    EXPECT_FALSE(g.start(sPos{2, 5}, 10));
    EXPECT_FALSE(g.start(sPos{15, 5}, 10));
    CSeedFillTC none(0, img, *untouched, clip);
    EXPECT_FALSE(none.start(sPos{5, 5}, 10));
    for (uint8_t v : channelBytes(*untouched)) ASSERT_EQ(v, 0);
    // A clip beyond the image is cut to it.
    auto wide = clearedChannel(20, 10);
    CSeedFillTC h(64, img, *wide, sRect{-5, -5, 100, 100});
    ASSERT_TRUE(h.start(sPos{0, 0}, 10));
    for (uint8_t v : channelBytes(*wide)) ASSERT_EQ(v, 255);
}

TEST(SeedFillAlpha, TransparencyIsJudgedByAlpha) {
    TMTC img(6, 1);
    // Opaque key, then a transparent pixel of the key's own colour, then
    // more key colour behind it.
    const uint32_t px[] = {0xFF808080u, 0xFF808080u, 0x00808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
    for (int x = 0; x < 6; ++x) img.pixelAt(x, 0)->all = px[x];
    auto res = clearedChannel(6, 1);
    CSeedFillTCWithAlpha f(16, img, *res, sRect{0, 0, 6, 1});
    ASSERT_TRUE(f.start(sPos{0, 0}, 2 * 20 * 20));
    EXPECT_EQ(channelBytes(*res), (std::vector<uint8_t>{255, 255, 0, 0, 0, 0}));

    // A transparent key takes every pixel with alpha up to s whatever its
    // colour.
    const uint32_t tp[] = {0x00000000u, 0x14FF00FFu, 0x1500FF00u, 0x0A123456u};
    TMTC t(4, 1);
    for (int x = 0; x < 4; ++x) t.pixelAt(x, 0)->all = tp[x];
    auto r2 = clearedChannel(4, 1);
    CSeedFillTCWithAlpha g(16, t, *r2, sRect{0, 0, 4, 1});
    ASSERT_TRUE(g.start(sPos{0, 0}, 2 * 20 * 20));
    EXPECT_EQ(channelBytes(*r2), (std::vector<uint8_t>{255, 255, 0, 0}));
}

// A half-transparent pixel is judged laid over white for a dark key and
// over black for a light one.
TEST(SeedFillAlpha, HalfTransparentPixelsAreLaidOverTheKeysBackground) {
    struct Case {
        uint32_t key, pixel;
        bool filled;
    };
    const Case cases[] = {
        {0xFF101010u, 0x80101010u, false}, // over white: far from a dark key
        {0xFFF0F0F0u, 0x80F0F0F0u, false}, // over black: far from a light key
        {0xFFFFFFFFu, 0x01FFFFFFu, false}, {0xFF000000u, 0xFEFFFFFFu, false},
        {0xFFF0F0F0u, 0xFEF0F0F0u, true},  {0x80101010u, 0x80101010u, true}, // the key is laid over white too
    };
    for (const Case& c : cases) {
        TMTC img(2, 1);
        img.pixelAt(0, 0)->all = c.key;
        img.pixelAt(1, 0)->all = c.pixel;
        auto res = clearedChannel(2, 1);
        CSeedFillTCWithAlpha f(16, img, *res, sRect{0, 0, 2, 1});
        ASSERT_TRUE(f.start(sPos{0, 0}, 2 * 8 * 8));
        EXPECT_EQ(res->getColor(1, 0) != 0, c.filled) << std::hex << c.key << " " << c.pixel;
    }
}

TEST(SeedFillMask, AFillInsideASelectionRingStaysInside) {
    TMTC img(40, 40);
    img.PixelFill(0xFF777777u);
    // The selection: a ring around (20, 20) with a hole, placed 4 left of
    // the image.
    CBlockVCH sel(50, 50);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int d = (x - 20) * (x - 20) + (y - 20) * (y - 20);
            if (d > 36 && d < 225) sel.setPixel(x + 4, y, 255);
        }
    auto res = clearedChannel(40, 40);
    CSeedFillTCWithMask f(256, img, *res, sRect{0, 0, 40, 40}, sPos{4, 0}, sel);
    ASSERT_TRUE(f.start(sPos{20, 30}, 10));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int d = (x - 20) * (x - 20) + (y - 20) * (y - 20);
            ASSERT_EQ(res->getColor(x, y) != 0, d > 36 && d < 225) << x << "," << y;
        }
}

} // namespace
