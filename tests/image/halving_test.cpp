// Tile halving and pyramids, whole-image halving, the area reductions and
// the previews. Results are compared with per-pixel computations written
// out plainly over flat copies of the images.
#include "image/halving.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/pixelThreads.h"
#include "support/RecordingUiServices.h"

namespace {

// ---- reference rules ----

// The pyramid average: alpha rounded up from the quarter sum, colours
// weighted by alpha; no alpha at all makes the pixel transparent and keeps
// its colour.
uint32_t refAverageFour(uint32_t old, const uint32_t (&p)[4]) {
    uint32_t sumA = 0, sumC[3] = {0, 0, 0};
    for (uint32_t v : p) {
        const uint32_t a = v >> 24;
        sumA += a;
        for (int c = 0; c < 3; ++c) sumC[c] += ((v >> (8 * c)) & 255u) * a;
    }
    // Adding 3 before the division rounds up, so a single pixel of alpha 1 among three clear ones
    // still gives alpha 1, and one opaque pixel gives (255 + 3) / 4 = 64.
    const uint32_t alpha = (sumA + 3) / 4;
    // This return has to come before the colour divisions, which would otherwise divide by zero.
    // The old colour survives but its alpha is cleared, so 0xFF123456 becomes 0x00123456.
    if (sumA == 0) return old & 0x00FFFFFFu;
    // Dividing by the alpha sum rather than by 4 keeps invisible pixels from tinting the result.
    // The largest weighted sum is 4 * 255 * 255 = 260100, far inside 32 bits.
    return (alpha << 24) | ((sumC[2] / sumA) << 16) | ((sumC[1] / sumA) << 8) | (sumC[0] / sumA);
}

// The whole-image rules: n pixels (1, 2 or 4) averaged, alpha rounded down;
// one pixel is copied; nothing visible leaves old.
uint32_t refAverage32(uint32_t old, const std::vector<uint32_t>& p) {
    // The copy comes before the alpha test on purpose: a lone transparent pixel replaces old with
    // its own hidden colour, while two or four transparent pixels leave old as it was.
    if (p.size() == 1) return p[0];
    uint32_t sumA = 0, sumC[3] = {0, 0, 0};
    for (uint32_t v : p) {
        const uint32_t a = v >> 24;
        sumA += a;
        for (int c = 0; c < 3; ++c) sumC[c] += ((v >> (8 * c)) & 255u) * a;
    }
    if (sumA == 0) return old;
    // Alpha is divided by the number of pixels and rounded down, so an alpha sum of 3 over four
    // pixels gives 0 although the colour is still computed from the visible three.
    return ((sumA / uint32_t(p.size())) << 24) | ((sumC[2] / sumA) << 16) | ((sumC[1] / sumA) << 8) |
           (sumC[0] / sumA);
}

// The unnamed first argument gives this the same call shape as refAverage32, so refHalveBlock can
// choose between them in one expression. The list must hold at least one value, since its size is
// the divisor.
uint32_t refAverage8(uint32_t, const std::vector<uint32_t>& p) {
    uint32_t s = 0;
    for (uint32_t v : p) s += v;
    return s / uint32_t(p.size());
}

// ---- random images ----

// Committed tiles of random pixels (a third of them fully transparent with
// random colours, a third opaque) and uncommitted ones whose background is
// either the initial transparent white or a visible colour.
void paintLayer(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        // One tile in four on average keeps its initial background, one gets a new background and
        // two are painted pixel by pixel, so a test image mixes tiles with and without memory.
        switch (rng() % 4) {
        case 0:
            break;
        case 1:
            // The OR sets the lowest alpha bit and both masks keep it, so the background is
            // visible in either case. The second mask cuts alpha down to exactly 1, the faintest
            // value that still counts.
            p.bgCol.all = (rng() | 0x01000000u) & (rng() % 2 ? 0xFFFFFFFFu : 0x01FFFFFFu);
            break;
        default:
            for (int32_t y = img.blockBox(p).y; y < img.blockBox(p).y + img.blockBox(p).h; ++y)
                for (int32_t x = img.blockBox(p).x; x < img.blockBox(p).x + img.blockBox(p).w; ++x) {
                    uint32_t c = rng();
                    // The kind is drawn separately from the colour. Transparent pixels keep random
                    // colour bits, so an average that forgot to weight by alpha would show a wrong
                    // colour, and the remaining third keeps its random alpha.
                    const uint32_t kind = rng() % 3;
                    if (kind == 0)
                        c &= 0x00FFFFFFu;
                    else if (kind == 1)
                        c |= 0xFF000000u;
                    img.setPixel(x, y, c);
                }
        }
    }
}

void paintMask(CBlockVCH& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        switch (rng() % 4) {
        case 0:
            break;
        case 1:
            // Both choices are non-zero, 255 or a value from 1 to 254, because refHalveBlock
            // treats a mask background of 0 as nothing to write. Zero backgrounds come from the
            // tiles left alone in case 0.
            p.bgCol.all = rng() % 2 ? 255u : 1u + rng() % 254;
            break;
        default:
            for (int32_t y = img.blockBox(p).y; y < img.blockBox(p).y + img.blockBox(p).h; ++y)
                for (int32_t x = img.blockBox(p).x; x < img.blockBox(p).x + img.blockBox(p).w; ++x) {
                    // A quarter of the pixels are forced to 0 and a quarter to 255, so the ends of
                    // the range turn up far more often than plain random bytes would give them.
                    const uint32_t kind = rng() % 4;
                    img.setPixel(x, y, uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : rng()));
                }
        }
    }
}

template <class Img> std::vector<uint32_t> flatten(const Img& img) {
    // The copy is row by row with the image width as stride, the layout that the reference
    // functions and expectImage index. Mask bytes are widened to 32 bits, so layers and masks
    // share the same code.
    std::vector<uint32_t> v(size_t(img.imageSize.x) * img.imageSize.y);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) v[size_t(y) * img.imageSize.x + x] = img.getColor(x, y);
    return v;
}

template <class Img> void expectImage(const Img& img, const std::vector<uint32_t>& ref, const char* what) {
    // The size is compared first because the loop indexes ref without a bound check. A failed
    // ASSERT leaves this helper at the first wrong pixel, but the calling test goes on with its
    // next statement.
    ASSERT_EQ(ref.size(), size_t(img.imageSize.x) * img.imageSize.y);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x)
            ASSERT_EQ(img.getColor(x, y), ref[size_t(y) * img.imageSize.x + x])
                << what << " at " << x << "," << y;
}

// Every pixel set, so a destination starts with something to keep or lose.
void scribble(CBlockVMTC& img, uint32_t seed) {
    // A fixed seed makes mt19937 repeat the same sequence on every run, so a failing pixel can be
    // reproduced.
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, rng());
}
void scribble(CBlockVCH& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, uint8_t(rng()));
}

} // namespace

// ======================================================================
// Pyramid tiles

struct SAverageCase {
    // The name becomes part of the test name through the lambda in the instantiation, so it must
    // be unique and made of letters and digits. The field before is what the upper pixel holds
    // when the halving starts.
    const char* name;
    uint32_t tl, tr, bl, br, before, expected;
};

class HalveTileVMTCCases : public ::testing::TestWithParam<SAverageCase> {};

TEST_P(HalveTileVMTCCases, AveragesTheTwoByTwoBlock) {
    const SAverageCase& c = GetParam();
    // Image side and tile side are halved together, so both images have a 2 x 2 grid and tile (1,
    // 1) of one covers tile (1, 1) of the other. In image pixels 38 = 32 + 6 lands on 19 = 16 + 3,
    // and 42 = 32 + 10 on 21 = 16 + 5.
    CBlockVMTC lower(64, 64, 32), upper(32, 32, 16);
    // The block at (6, 10) of tile (1, 1) lands on (3, 5) of its tile above.
    lower.setPixel(38, 42, c.tl);
    lower.setPixel(39, 42, c.tr);
    lower.setPixel(38, 43, c.bl);
    lower.setPixel(39, 43, c.br);
    // The old value matters when the whole block is transparent: NothingVisible expects its colour
    // back with alpha 0.
    upper.setPixel(19, 21, c.before);
    SBlockPack* d = upper.seekBlockBP(1, 1, true);
    ASSERT_TRUE(halveTileVMTC(*d, *lower.blockAt(1, 1)));
    EXPECT_EQ(upper.getColor(19, 21), c.expected);
}

// WeightedByAlpha has alphas 192 and 64, sum 256: alpha is 259 / 4 = 64, red 255 * 192 / 256 = 191
// (0xBF) and blue 255 * 64 / 256 = 63 (0x3F). WhiteAndBlack gives 255 * 510 / 1020 = 127 for each
// colour.
INSTANTIATE_TEST_SUITE_P(
    HalveTileVMTC, HalveTileVMTCCases,
    ::testing::Values(
        // (255 + 3) >> 2: one opaque pixel still shows a quarter strong.
        SAverageCase{"OneRedThreeClear", 0xFFFF0000u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00000000u, 0u, 0x40FF0000u},
        SAverageCase{"NothingVisible", 0x00FF0000u, 0x0000FF00u, 0x00000000u, 0x000000FFu, 0xFF123456u,
                     0x00123456u},
        SAverageCase{"FaintestPixel", 0x01204060u, 0u, 0u, 0u, 0u, 0x01204060u},
        SAverageCase{"WhiteAndBlack", 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0u, 0xFF7F7F7Fu},
        SAverageCase{"WeightedByAlpha", 0xC0FF0000u, 0x400000FFu, 0u, 0u, 0u, 0x40BF003Fu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HalveTileVMTC, WholeTileMatchesTheBlockAverage) {
    CBlockVMTC lower(32, 32, 32), upper(16, 16, 16);
    std::mt19937 rng(7);
    // At least a third of the pixels are made transparent, so a block of four is wholly so about
    // once in 81. That is roughly 3 of the 256 blocks, enough to reach the branch that keeps the
    // old colour.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) lower.setPixel(x, y, rng() % 3 ? rng() : rng() & 0x00FFFFFFu);
    scribble(upper, 8);
    // The snapshot must be taken before the halving, because the reference needs the old upper
    // colour wherever the block below is fully transparent.
    const std::vector<uint32_t> before = flatten(upper);
    ASSERT_TRUE(halveTileVMTC(*upper.seekBlockBP(0, 0, true), *lower.blockAt(0, 0)));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t q[4] = {lower.getColor(2 * x, 2 * y), lower.getColor(2 * x + 1, 2 * y),
                                   lower.getColor(2 * x, 2 * y + 1), lower.getColor(2 * x + 1, 2 * y + 1)};
            ASSERT_EQ(upper.getColor(x, y), refAverageFour(before[size_t(y) * 16 + x], q)) << x << "," << y;
        }
}

TEST(HalveTileVMTC, RefusesTilesThatDoNotFit) {
    CBlockVMTC lower(64, 64, 32), same(64, 64, 32), upper(32, 32, 16);
    lower.setPixel(0, 0, 0xFFFFFFFFu);
    // Passing false asks for the tile's record without giving it memory. This check has to run
    // before the next one, which requests the same tile with true.
    SBlockPack* up = upper.seekBlockBP(0, 0, false);
    EXPECT_FALSE(halveTileVMTC(*up, *lower.blockAt(0, 0))) << "destination without memory";
    EXPECT_FALSE(halveTileVMTC(*upper.seekBlockBP(0, 0, true), *lower.blockAt(1, 0)))
        << "source without memory";
    // A known pixel in the refused destination shows that the call returned false before writing
    // anything; the white source pixel would otherwise show up here.
    same.setPixel(0, 0, 0x12345678u);
    EXPECT_FALSE(halveTileVMTC(*same.seekBlockBP(0, 0, true), *lower.blockAt(0, 0))) << "same size";
    EXPECT_EQ(same.getColor(0, 0), 0x12345678u);
}

TEST(HalveTileVCH, OrsTheTwoByTwoBlock) {
    struct {
        // Masks are combined by OR rather than averaged, so a lone 1 among zeros stays 1 where a
        // mean would round it to 0. Bits from different pixels merge: 0x80 and 3 give 0x83.
        uint8_t tl, tr, bl, br, expected;
    } const cases[] = {{1, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0x0F, 0xF0, 0, 0, 0xFF}, {0, 0, 0x80, 3, 0x83}};
    for (const auto& c : cases) {
        CBlockVCH lower(128, 128, 64), upper(64, 64, 32);
        // Pixel (70, 100) is (6, 36) inside tile (1, 1) of side 64. Halved, that is (3, 18) in a
        // tile of side 32, which is image pixel (35, 50).
        lower.setPixel(70, 100, c.tl);
        lower.setPixel(71, 100, c.tr);
        lower.setPixel(70, 101, c.bl);
        lower.setPixel(71, 101, c.br);
        ASSERT_TRUE(halveTileVCH(*upper.seekBlockBP(1, 1, true), *lower.blockAt(1, 1)));
        EXPECT_EQ(upper.getColor(35, 50), c.expected) << int(c.tl) << " " << int(c.tr);
    }
}

TEST(HalveTileVCH, WholeTileMatchesTheBlockOr) {
    CBlockVCH lower(64, 64, 64), upper(32, 32, 32);
    std::mt19937 rng(3);
    // Three values in four are forced to zero, so about a third of the blocks are empty. Dense
    // random bytes would mostly OR to values with nearly all bits set and hide a wrongly chosen
    // neighbour.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) lower.setPixel(x, y, uint8_t(rng() % 4 ? 0 : rng()));
    ASSERT_TRUE(halveTileVCH(*upper.seekBlockBP(0, 0, true), *lower.blockAt(0, 0)));
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(upper.getColor(x, y), lower.getColor(2 * x, 2 * y) | lower.getColor(2 * x + 1, 2 * y) |
                                                lower.getColor(2 * x, 2 * y + 1) |
                                                lower.getColor(2 * x + 1, 2 * y + 1));
}

// ======================================================================
// Pyramids

namespace {

// The flat image one level up, each pixel from the 2 x 2 pixels below;
// start is what an untouched upper pixel holds.
std::vector<uint32_t> flatHalveLayer(const std::vector<uint32_t>& lo, int32_t w, int32_t h, uint32_t start) {
    // Both sides must be even, since an odd last column or row would be dropped by the integer
    // division. The result is fed back in for the next level, so rounding builds up level by level
    // just as it does in the pyramid.
    std::vector<uint32_t> up(size_t(w / 2) * (h / 2), start);
    for (int32_t y = 0; y < h / 2; ++y)
        for (int32_t x = 0; x < w / 2; ++x) {
            const uint32_t q[4] = {lo[size_t(2 * y) * w + 2 * x], lo[size_t(2 * y) * w + 2 * x + 1],
                                   lo[size_t(2 * y + 1) * w + 2 * x], lo[size_t(2 * y + 1) * w + 2 * x + 1]};
            up[size_t(y) * (w / 2) + x] = refAverageFour(start, q);
        }
    return up;
}

// No start value is needed here: the OR of four zeros is 0 and overwrites the upper pixel, while a
// layer keeps the old colour when nothing is visible.
std::vector<uint32_t> flatHalveMask(const std::vector<uint32_t>& lo, int32_t w, int32_t h) {
    std::vector<uint32_t> up(size_t(w / 2) * (h / 2));
    for (int32_t y = 0; y < h / 2; ++y)
        for (int32_t x = 0; x < w / 2; ++x)
            up[size_t(y) * (w / 2) + x] = lo[size_t(2 * y) * w + 2 * x] | lo[size_t(2 * y) * w + 2 * x + 1] |
                                          lo[size_t(2 * y + 1) * w + 2 * x] |
                                          lo[size_t(2 * y + 1) * w + 2 * x + 1];
    return up;
}

template <class Img, class Update> void updateAllTiles(std::vector<Img*>& levels, Update update) {
    // Levels run from the largest image to the smallest, and each step reads what the step before
    // wrote, so a level must be complete before the next is built from it.
    for (size_t n = 0; n + 1 < levels.size(); ++n) {
        // The step addresses both levels with one column and row, so their tile grids must have
        // the same size. This holds while the tile side is halved along with the image.
        ASSERT_EQ(levels[n]->repSize, levels[n + 1]->repSize);
        for (int32_t row = 0; row < levels[n]->repSize.y; ++row)
            for (int32_t col = 0; col < levels[n]->repSize.x; ++col)
                ASSERT_TRUE(update(*levels[n + 1], *levels[n], col, row));
    }
}

} // namespace

// Sides divisible by 16, so that every level holds exactly half the pixels
// of the one below, but not by the tile size, so that edge tiles are cut.
TEST(LayerPyramid, EqualsHalvingTheFlatImageLevelByLevel) {
    // 208 = 13 * 16 and 144 = 9 * 16 can be halved four times without a remainder. With tiles of
    // 32 the grid is 7 x 5, and the last column and row are cut to half a tile.
    constexpr int32_t W = 208, H = 144;
    std::vector<std::unique_ptr<CBlockVMTC>> owned;
    std::vector<CBlockVMTC*> levels;
    for (int32_t n = 0; n < 5; ++n) {
        // Tile sides go 32, 16, 8, 4, 2 as the image shrinks, which keeps the 7 x 5 grid on each
        // level. The unique_ptr list owns the images; levels holds plain pointers into it for the
        // helpers.
        owned.push_back(std::make_unique<CBlockVMTC>(W >> n, H >> n, 32 >> n));
        levels.push_back(owned.back().get());
    }
    paintLayer(*levels[0], 11);
    updateAllTiles(levels, updatePyramidTileVMTC);

    // The reference is rebuilt from the present contents of level 0 at each call, so the same
    // check serves both after the first build and after a tile has been changed.
    auto check = [&](const char* when) {
        std::vector<uint32_t> ref = flatten(*levels[0]);
        for (int32_t n = 1; n < 5; ++n) {
            // A new level starts as transparent white everywhere.
            ref = flatHalveLayer(ref, W >> (n - 1), H >> (n - 1), 0x00FFFFFFu);
            expectImage(*levels[n], ref, when);
        }
    };
    check("built");

    // A committed tile turned uniform: its column of tiles passes the
    // background up and gives its memory back.
    SBlockPack* t = nullptr;
    for (int32_t i = 0; i < levels[0]->getBlockCount() && !t; ++i)
        if (levels[0]->getBlockBase()[i].commit) t = levels[0]->getBlockBase() + i;
    ASSERT_NE(t, nullptr);
    // The tile one level up must hold memory beforehand, or finding it without memory later would
    // prove nothing.
    ASSERT_TRUE(levels[1]->blockAt(levels[0]->blockPos(*t).x, levels[0]->blockPos(*t).y)->commit);
    levels[0]->decommitBlock(t);
    t->bgCol.all = 0xFF000000u;
    // The four steps go upwards in order, because each level learns of the change from the one
    // directly below. Tile position is the same on each level, so the position found in level 0
    // serves for all.
    for (int32_t n = 0; n < 4; ++n)
        ASSERT_TRUE(updatePyramidTileVMTC(*levels[n + 1], *levels[n], levels[0]->blockPos(*t).x,
                                          levels[0]->blockPos(*t).y));
    for (int32_t n = 1; n < 5; ++n) {
        EXPECT_FALSE(levels[n]->blockAt(levels[0]->blockPos(*t).x, levels[0]->blockPos(*t).y)->commit);
        EXPECT_EQ(levels[n]->blockAt(levels[0]->blockPos(*t).x, levels[0]->blockPos(*t).y)->bgCol.all,
                  0xFF000000u);
    }
    // Comparing whole levels again also shows that the neighbours of the changed column of tiles
    // were left as they were.
    check("after the change");
}

TEST(MaskPyramid, EqualsOringTheFlatImageLevelByLevel) {
    // 400 = 25 * 16 and 272 = 17 * 16 allow four exact halvings. Neither is a multiple of 64, so
    // the 7 x 5 grid ends in tiles a quarter as wide or as high as the rest.
    constexpr int32_t W = 400, H = 272;
    std::vector<std::unique_ptr<CBlockVCH>> owned;
    std::vector<CBlockVCH*> levels;
    for (int32_t n = 0; n < 5; ++n) {
        owned.push_back(std::make_unique<CBlockVCH>(W >> n, H >> n, 64 >> n));
        levels.push_back(owned.back().get());
    }
    paintMask(*levels[0], 5);
    updateAllTiles(levels, updatePyramidTileVCH);
    std::vector<uint32_t> ref = flatten(*levels[0]);
    for (int32_t n = 1; n < 5; ++n) {
        ref = flatHalveMask(ref, W >> (n - 1), H >> (n - 1));
        expectImage(*levels[n], ref, "mask level");
    }
}

TEST(LayerPyramid, StepOutsideTheGridOrWithoutMemoryFails) {
    ScopedUiServices ui;
    CBlockVMTC lower(64, 64, 32), upper(32, 32, 16);
    // The grid is 2 x 2, so columns 2 and -1 lie just past either end.
    EXPECT_FALSE(updatePyramidTileVMTC(upper, lower, 2, 0));
    EXPECT_FALSE(updatePyramidTileVMTC(upper, lower, -1, 0));
    // The source pixel is set while allocation still works, so tile (0, 0) below has memory and
    // the later failure comes from the upper tile being unable to get any.
    lower.setPixel(1, 1, 0xFFFFFFFFu);
    TBlockAllocFunc prev = setBlockAllocFunc([](size_t) -> void* { return nullptr; });
    // EXPECT rather than ASSERT lets the test go on after a failure and reach the next line. The
    // allocator is shared by the process, so leaving the failing one installed would break the
    // tests that follow.
    EXPECT_FALSE(updatePyramidTileVMTC(upper, lower, 0, 0));
    setBlockAllocFunc(prev);
    EXPECT_TRUE(ui.ui.warnings.empty()) << "the caller decides what to show";
}

// ======================================================================
// Whole-image halving

namespace {

enum EDir { dX, dY, dXY };

// The halving of the worked area written out pixel by pixel: each
// destination pixel from the 1, 2 or 4 source pixels above it that exist;
// a source tile without memory whose background is invisible leaves its
// pixels alone.
template <class Img>
std::vector<uint32_t> refHalveBlock(const Img& src, std::vector<uint32_t> dst, int32_t dW, sRect r, EDir dir,
                                    bool layer) {
    const int32_t u = src.BLOCK_UNIT, W = src.imageSize.x, H = src.imageSize.y;
    const bool hx = dir != dY, hy = dir != dX;
    // Clipping comes first, so a rectangle that starts at -10 is handled as starting at 0 and one
    // that ends at 400 ends at the image side.
    r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, W), std::min(r.y1, H)};
    // On a halved axis one destination tile is fed by two source tiles, so the worked area grows
    // to whole pairs of source tiles there and to single tiles on the other axis.
    const int32_t spanX = hx ? 2 * u : u, spanY = hy ? 2 * u : u;
    // With tiles of 32 halved in x, a range of 37 to 100 widens to 0 to 128. A right edge already
    // on a multiple takes in one span more, 128 becoming 192, before the image side limits it.
    const int32_t x0 = r.x0 / spanX * spanX, x1 = std::min(W, (r.x1 + spanX) / spanX * spanX);
    const int32_t y0 = r.y0 / spanY * spanY, y1 = std::min(H, (r.y1 + spanY) / spanY * spanY);
    // The end is rounded up so that an odd last row gets a destination row of its own: 141 source
    // rows give 71. The start is a multiple of two tile sides and halves exactly.
    for (int32_t Y = hy ? y0 / 2 : y0; Y < (hy ? (y1 + 1) / 2 : y1); ++Y)
        for (int32_t X = hx ? x0 / 2 : x0; X < (hx ? (x1 + 1) / 2 : x1); ++X) {
            const int32_t xs = hx ? 2 * X : X, ys = hy ? 2 * Y : Y;
            // The tile of the top left source pixel decides for the whole group. Tile sides are
            // even, so its partners to the right and below lie in the same tile.
            const SBlockPack* t = src.blockOfPixel(xs, ys);
            // Visible means a non-zero alpha for a layer but any non-zero value for a mask.
            const bool visibleBg = layer ? (t->bgCol.all >> 24) != 0 : t->bgCol.all != 0;
            // Skipping leaves the destination value in place. A mask tile that has memory and
            // holds zeros is different: it goes through refAverage8 and writes 0.
            if (!t->commit && !visibleBg) continue;
            std::vector<uint32_t> p;
            // A partner is taken if it lies before the end of the worked area, which is either
            // even or the image side. The groups therefore hold four pixels, two along an odd
            // edge, or one in an odd corner.
            for (int32_t j = 0; j < (hy && ys + 1 < y1 ? 2 : 1); ++j)
                for (int32_t i = 0; i < (hx && xs + 1 < x1 ? 2 : 1); ++i)
                    p.push_back(src.getColor(xs + i, ys + j));
            uint32_t& d = dst[size_t(Y) * dW + X];
            d = layer ? refAverage32(d, p) : refAverage8(d, p);
        }
    return dst;
}

// The direction picks one of three functions and their result is passed straight through, so one
// parameterised test body can cover them all.
bool halveLayer(CBlockVMTC& d, const CBlockVMTC& s, const sRect& r, EDir dir) {
    return dir == dX   ? halveBlockVMTCX(d, s, r)
           : dir == dY ? halveBlockVMTCY(d, s, r)
                       : halveBlockVMTCXY(d, s, r);
}
bool halveMask(CBlockVCH& d, const CBlockVCH& s, const sRect& r, EDir dir) {
    return dir == dX   ? halveBlockVCHX(d, s, r)
           : dir == dY ? halveBlockVCHY(d, s, r)
                       : halveBlockVCHXY(d, s, r);
}

struct SHalveCase {
    // The rectangle is in source pixels and may reach past the image on any side. Two tests with
    // images of different sizes share these cases, so the same rectangle can touch the edge of one
    // and lie inside the other.
    const char* name;
    EDir dir;
    sRect r;
};

const char* dirName(EDir d) {
    return d == dX ? "X" : d == dY ? "Y" : "XY";
}

} // namespace

class HalveBlockCases : public ::testing::TestWithParam<SHalveCase> {};

// Odd sides, so the last column and row have no partner; the destination
// starts scribbled over, so untouched pixels are seen to stay.
TEST_P(HalveBlockCases, LayerMatchesThePixelRules) {
    const SHalveCase& c = GetParam();
    constexpr int32_t W = 203, H = 141;
    CBlockVMTC src(W, H);
    paintLayer(src, 21);
    // The halved side is rounded up to make room for the column or row without a partner: 203
    // gives 102 and 141 gives 71. The other side keeps its length.
    const int32_t dW = c.dir == dY ? W : (W + 1) / 2, dH = c.dir == dX ? H : (H + 1) / 2;
    CBlockVMTC dst(dW, dH);
    scribble(dst, 22);
    // The reference starts from the scribbled destination, so it must be computed before the
    // halving overwrites those pixels.
    const std::vector<uint32_t> ref = refHalveBlock(src, flatten(dst), dW, c.r, c.dir, true);
    ASSERT_TRUE(halveLayer(dst, src, c.r, c.dir));
    expectImage(dst, ref, dirName(c.dir));
}

TEST_P(HalveBlockCases, MaskMatchesThePixelRules) {
    const SHalveCase& c = GetParam();
    constexpr int32_t W = 331, H = 203;
    CBlockVCH src(W, H);
    paintMask(src, 31);
    const int32_t dW = c.dir == dY ? W : (W + 1) / 2, dH = c.dir == dX ? H : (H + 1) / 2;
    CBlockVCH dst(dW, dH);
    scribble(dst, 32);
    const std::vector<uint32_t> ref = refHalveBlock(src, flatten(dst), dW, c.r, c.dir, false);
    ASSERT_TRUE(halveMask(dst, src, c.r, c.dir));
    expectImage(dst, ref, dirName(c.dir));
}

// The 400 x 400 rectangles exceed both test images and clip to the whole of each. The ones
// starting at -10 clip to 0 to 30 and 0 to 20, then grow to whole tiles like the rest.
INSTANTIATE_TEST_SUITE_P(HalveBlock, HalveBlockCases,
                         ::testing::Values(SHalveCase{"WholeX", dX, {0, 0, 400, 400}},
                                           SHalveCase{"WholeY", dY, {0, 0, 400, 400}},
                                           SHalveCase{"WholeXY", dXY, {0, 0, 400, 400}},
                                           SHalveCase{"InsideX", dX, {37, 45, 100, 90}},
                                           SHalveCase{"InsideY", dY, {37, 45, 100, 90}},
                                           SHalveCase{"InsideXY", dXY, {37, 45, 100, 90}},
                                           SHalveCase{"CornerXY", dXY, {150, 100, 203, 141}},
                                           SHalveCase{"OverTheTopLeftY", dY, {-10, -10, 30, 20}},
                                           SHalveCase{"OverTheTopLeftXY", dXY, {-10, -10, 30, 20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HalveBlockVMTC, PixelRulesOfPairsAndQuads) {
    struct {
        const char* name;
        EDir dir;
        // Three alphas of 1 sum to 3, and 3 / 4 rounds down to 0, yet red is still (0x30 + 0x60 +
        // 0x90) / 3 = 0x60. The pyramid rule would give alpha 1 here. Red over clear gives 255 / 2
        // = 127 and keeps full red.
        uint32_t tl, tr, bl, br, expected;
    } const cases[] = {
        {"opaque white and black", dX, 0xFFFFFFFFu, 0xFF000000u, 0, 0, 0xFF7F7F7Fu},
        {"two transparent keep the pixel", dX, 0x00FF0000u, 0x0000FF00u, 0, 0, 0x5A5A5A5Au},
        {"alphas 1 1 1 0: alpha 0, colour of the three", dXY, 0x01300000u, 0x01600000u, 0x01900000u,
         0x00FFFFFFu, 0x00600000u},
        {"red over clear", dY, 0xFFFF0000u, 0, 0x0000FF00u, 0, 0x7FFF0000u},
    };
    for (const auto& c : cases) {
        CBlockVMTC src(64, 64), dst(64, 64);
        src.setPixel(0, 0, c.tl);
        src.setPixel(1, 0, c.tr);
        src.setPixel(0, 1, c.bl);
        src.setPixel(1, 1, c.br);
        // The filler has to come through unchanged, alpha included, when both source pixels are
        // transparent; the other cases must overwrite it.
        dst.setPixel(0, 0, 0x5A5A5A5Au);
        ASSERT_TRUE(halveLayer(dst, src, {0, 0, 2, 2}, c.dir)) << c.name;
        EXPECT_EQ(dst.getColor(0, 0), c.expected) << c.name;
    }
}

TEST(HalveBlockVMTC, TilesWithoutMemoryGiveTheirVisibleBackground) {
    CBlockVMTC src(64, 32), dst(32, 32);
    // Setting the background in the record gives the tile no memory. Source tile 1 covers columns
    // 32 to 63, so it fills destination columns 16 to 31 with black.
    src.getBlockBase()[1].bgCol.all = 0xFF000000u; // tile (0, 0) keeps transparent white
    scribble(dst, 4);
    const std::vector<uint32_t> before = flatten(dst);
    ASSERT_TRUE(halveBlockVMTCX(dst, src, {0, 0, 64, 32}));
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(dst.getColor(x, y), x < 16 ? before[size_t(y) * 32 + x] : 0xFF000000u) << x << "," << y;
}

TEST(HalveBlockVCH, TilesWithoutMemoryGiveANonZeroBackground) {
    CBlockVCH src(64, 128, 32), dst(64, 64, 32);
    // The grid is two tiles wide, so index 2 is the first tile of the second row, source rows 32
    // to 63. Halving in y puts it on rows 16 to 31, with columns 0 to 31 unchanged.
    src.getBlockBase()[2].bgCol.all = 200; // tile (0, 1); the others stay 0
    scribble(dst, 6);
    const std::vector<uint32_t> before = flatten(dst);
    ASSERT_TRUE(halveBlockVCHY(dst, src, {0, 0, 64, 128}));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const bool filled = x < 32 && y >= 16 && y < 32;
            ASSERT_EQ(dst.getColor(x, y), filled ? 200u : before[size_t(y) * 64 + x]) << x << "," << y;
        }
}

TEST(HalveBlockVMTC, RefusesWhatDoesNotFit) {
    CBlockVMTC src(128, 128), other(64, 64, 16), small(32, 32);
    src.PixelFill(0xFF102030u);
    EXPECT_FALSE(halveBlockVMTCXY(other, src, {0, 0, 128, 128})) << "tile sizes differ";
    EXPECT_FALSE(halveBlockVMTCXY(small, src, {200, 0, 300, 50})) << "rectangle outside";
    // Only the first destination tile exists: it is done, the rest reported.
    EXPECT_FALSE(halveBlockVMTCXY(small, src, {0, 0, 128, 128}));
    // A false result does not mean an untouched destination here. Halving 128 x 128 needs 64 x 64
    // pixels and small has a quarter of that; its last pixel shows that the tile was filled
    // completely.
    EXPECT_EQ(small.getColor(31, 31), 0xFF102030u);
}

// ======================================================================
// Reductions

namespace {

// Alpha is averaged like any other channel and colours are not weighted by it, unlike in the
// halving rules above, so hidden colours of transparent pixels do count. The list must not be
// empty.
uint32_t boxAverage(const std::vector<uint32_t>& p) {
    uint64_t s[4] = {0, 0, 0, 0};
    for (uint32_t v : p)
        for (int c = 0; c < 4; ++c) s[c] += (v >> (8 * c)) & 255u;
    uint32_t r = 0;
    for (int c = 0; c < 4; ++c) r |= uint32_t(s[c] / p.size()) << (8 * c);
    return r;
}

} // namespace

TEST(FilterSmallenPart, LayerAveragesBlocksOverTheRectangleOnly) {
    CBlockVMTC src(256, 192);
    paintLayer(src, 41);
    struct {
        int32_t sx, sy, sw, sh, k; // k: source pixels per destination pixel
    } const cases[] = {{0, 0, 256, 192, 4}, {10, 20, 128, 96, 2}, {200, 150, 64, 48, 1}};
    for (const auto& c : cases) {
        TMTC dst(64, 48);
        dst.PixelFill(0x77777777u);
        // The source rectangle is mapped onto the whole 64 x 48 destination, not onto the 40 x 100
        // area, which merely selects the pixels to write. Its height runs past the bottom and is
        // clipped, leaving rows 4 to 47.
        ASSERT_TRUE(FilterSmallenPart(src, dst, 8, 4, 40, 100, c.sx, c.sy, c.sw, c.sh));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                uint32_t want = 0x77777777u;
                if (x >= 8 && x < 48 && y >= 4) {
                    // k + 1 pixels each way from the mapped corner, clamped
                    // to the image.
                    std::vector<uint32_t> p;
                    // Including both ends gives (k + 1) squared samples, 25 for k = 4, so
                    // neighbouring boxes share a column or row. In the last case the positions
                    // reach 264 and 198, and the clamp repeats the edge pixels.
                    for (int32_t j = 0; j <= c.k; ++j)
                        for (int32_t i = 0; i <= c.k; ++i)
                            p.push_back(src.getColor(std::min(c.sx + c.k * x + i, 255),
                                                     std::min(c.sy + c.k * y + j, 191)));
                    want = boxAverage(p);
                }
                ASSERT_EQ(dst.getColor(x, y), want) << x << "," << y << " k " << c.k;
            }
    }
}

TEST(FilterSmallenPart, MaskGivesGreyWithAlphaZeroAndZeroOutside) {
    CBlockVCH src(100, 100);
    for (int32_t i = 0; i < src.getBlockCount(); ++i) src.getBlockBase()[i].bgCol.all = 200;
    TMTC dst(10, 10);
    ASSERT_TRUE(FilterSmallenPart(src, dst, 0, 0, 10, 10, 50, 50, 100, 100));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // 11 x 11 bytes from (50 + 10x, 50 + 10y); those past 99 read 0.
            const int32_t inX = std::max(0, std::min(11, 100 - (50 + 10 * x)));
            const int32_t inY = std::max(0, std::min(11, 100 - (50 + 10 * y)));
            // The divisor stays 121 even where part of the box lies outside, so the edge darkens:
            // pixel (4, 0) has 10 x 11 bytes inside and gives 200 * 110 / 121 = 181. From x = 5 on
            // nothing is inside and the result is 0.
            const uint32_t v = uint32_t(200 * inX * inY / 121);
            ASSERT_EQ(dst.getColor(x, y), v * 0x010101u) << x << "," << y;
        }
}

TEST(FilterSmallenPart, EmptyRectangleOrAreaWritesNothing) {
    CBlockVMTC src(64, 64);
    TMTC dst(8, 8);
    dst.PixelFill(0x12345678u);
    // The three calls are empty in different ways: a left edge equal to the destination width, a
    // drawn width of 0, and a source width of 0.
    EXPECT_FALSE(FilterSmallenPart(src, dst, 8, 0, 4, 4, 0, 0, 64, 64));
    EXPECT_FALSE(FilterSmallenPart(src, dst, 0, 0, 0, 4, 0, 0, 64, 64));
    EXPECT_FALSE(FilterSmallenPart(src, dst, 0, 0, 8, 8, 0, 0, 0, 64));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(dst.getColor(x, y), 0x12345678u);
}

TEST(FilterSmallenHQ, UniformImageEndsUniformWithoutTileMemory) {
    CBlockVMTC src(300, 200), dst(70, 50);
    src.PixelFill(0xFF336699u);
    ASSERT_TRUE(FilterSmallenHQ(src, dst));
    // The uniform result has to be held in the tile backgrounds, which getColor reads for tiles
    // without memory, so the pixel checks below still see the colour.
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 70; ++x) ASSERT_EQ(dst.getColor(x, y), 0xFF336699u);

    // A source never written (its rows without records) scaled up over a
    // painted destination: every tile takes the source's background and
    // gives its memory back.
    {
        CBlockVMTC empty(90, 70), big(1000, 700);
        empty.PixelFill(0x00000000u);
        paintLayer(big, 54);
        // The painted destination must hold memory at the start, otherwise the count of 0
        // afterwards would not show that any was given back.
        ASSERT_GT(big.getCommitBlockCount(), 0);
        ASSERT_TRUE(FilterSmallenHQ(empty, big));
        EXPECT_EQ(big.getCommitBlockCount(), 0);
        for (int32_t y = 0; y < 700; y += 7)
            for (int32_t x = 0; x < 1000; x += 3) ASSERT_EQ(big.getColor(x, y), 0u) << x << "," << y;
    }

    CBlockVCH msrc(300, 200), mdst(70, 50);
    for (int32_t i = 0; i < msrc.getBlockCount(); ++i) msrc.getBlockBase()[i].bgCol.all = 90;
    ASSERT_TRUE(FilterSmallenHQ(msrc, mdst));
    EXPECT_EQ(mdst.getCommitBlockCount(), 0);
    EXPECT_EQ(mdst.getColor(69, 49), 90u);
}

// At exactly half size the 4 x 4 samples fall four on each pixel of the
// 2 x 2 block, so every channel is the plain block mean rounded down.
TEST(FilterSmallenHQ, HalfSizeIsThePlainBlockMean) {
    // The step per destination pixel is 2048 / 1024 and the sample step 512 / 1024, so offsets 0,
    // 512, 1024 and 1536 fall on source pixels 0, 0, 1 and 1. Each pixel counts four times, and 4
    // * sum / 16 equals sum / 4.
    CBlockVMTC src(128, 96), dst(64, 48);
    paintLayer(src, 51);
    ASSERT_TRUE(FilterSmallenHQ(src, dst));
    CBlockVCH msrc(128, 96), mdst(64, 48);
    paintMask(msrc, 52);
    ASSERT_TRUE(FilterSmallenHQ(msrc, mdst));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const std::vector<uint32_t> q = {src.getColor(2 * x, 2 * y), src.getColor(2 * x + 1, 2 * y),
                                             src.getColor(2 * x, 2 * y + 1),
                                             src.getColor(2 * x + 1, 2 * y + 1)};
            ASSERT_EQ(dst.getColor(x, y), boxAverage(q)) << x << "," << y;
            const uint32_t m = msrc.getColor(2 * x, 2 * y) + msrc.getColor(2 * x + 1, 2 * y) +
                               msrc.getColor(2 * x, 2 * y + 1) + msrc.getColor(2 * x + 1, 2 * y + 1);
            ASSERT_EQ(mdst.getColor(x, y), m / 4) << x << "," << y;
        }
}

// An odd reduction, tiles painted and tiles left to their backgrounds: the
// 4 x 4 samples of the 22.10 steps, the same at one thread and at eight.
TEST(FilterSmallenHQ, OddSizesAreTheSixteenSampleMeanAtAnyThreadCount) {
    CBlockVMTC src(301, 203);
    paintLayer(src, 53);
    // Taking the memory from every third tile, whatever paintLayer did with it, ensures that
    // samples from tile backgrounds meet samples from painted pixels.
    for (int32_t i = 0; i < src.getBlockCount(); i += 3) src.decommitBlock(&src.getBlockBase()[i]);
    const int32_t W = 97, H = 61;
    // Positions carry 10 fraction bits. For width 97 the step is 308224 / 97 = 3177 and the sample
    // step 77056 / 97 = 794, both rounded down. The last sample is at (3 * 794 + 96 * 3177) >> 10
    // = 300, still the last source column.
    const int64_t sx = (int64_t(301) << 10) / W, sy = (int64_t(203) << 10) / H;
    const int64_t ux = ((int64_t(301) << 10) / 4) / W, uy = ((int64_t(203) << 10) / 4) / H;
    for (const int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The thread count applies for the lifetime of this object, which ends with the loop pass.
        // The destination is created anew in each pass, so nothing of the earlier result can hide
        // a difference.
        CPixelThreadsScope use(threads);
        CBlockVMTC dst(W, H);
        ASSERT_TRUE(FilterSmallenHQ(src, dst));
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (int32_t j = 0; j < 4; ++j)
                    for (int32_t i = 0; i < 4; ++i) {
                        const uint32_t c =
                            src.getColor(int32_t((i * ux + sx * x) >> 10), int32_t((j * uy + sy * y) >> 10));
                        for (int32_t k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
                    }
                // Sixteen samples of at most 255 sum to 4080, and a shift by 4 brings that back to
                // 255, so each mean fits its byte and the channels can be joined by OR.
                const uint32_t want =
                    (sum[0] >> 4) | (sum[1] >> 4) << 8 | (sum[2] >> 4) << 16 | (sum[3] >> 4) << 24;
                ASSERT_EQ(dst.getColor(x, y), want) << x << "," << y;
            }
    }
}

// The 16-sample value of destination pixel (x, y), channel by channel
// (4 channels of a layer, 1 of a mask), read with getColor one sample at
// a time.
template <class Img>
uint32_t hqReference(const Img& src, int32_t dw, int32_t dh, int32_t x, int32_t y, int32_t channels) {
    // The sample step is a quarter of the source size divided by the destination size, rounded
    // down separately. Four of them are never more than one pixel step, so the samples of a pixel
    // stay short of the next one's start.
    const int64_t sx = (int64_t(src.imageSize.x) << 10) / dw, sy = (int64_t(src.imageSize.y) << 10) / dh;
    const int64_t ux = ((int64_t(src.imageSize.x) << 10) / 4) / dw;
    const int64_t uy = ((int64_t(src.imageSize.y) << 10) / 4) / dh;
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t c =
                src.getColor(int32_t((i * ux + sx * x) >> 10), int32_t((j * uy + sy * y) >> 10));
            for (int32_t k = 0; k < channels; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
        }
    uint32_t v = 0;
    for (int32_t k = 0; k < channels; ++k) v |= (sum[k] >> 4) << (8 * k);
    return v;
}

// Enlargements (a resolution change of a small picture samples each source
// pixel many times), reductions, one side of each and the same size, over
// layers and masks with painted tiles, tiles of a background and rows of
// tiles never written (they read as the blank record): every pixel is the
// sample mean read one getColor at a time, at one thread and at several.
TEST(FilterSmallenHQ, EveryScaleIsTheSixteenSampleMeanOfLayersAndMasks) {
    struct Case {
        int32_t sw, sh, dw, dh;
        bool sparse; // only a few pixels set, most rows of tiles never written
    };
    // Equal sizes put all sixteen samples on one pixel and copy it. From 1 x 1 every sample reads
    // pixel 0. From 257 x 3 to one pixel, the columns read are 0, 64, 128 and 192 and the rows 0,
    // 0, 1 and 2.
    const Case cases[] = {
        {8, 8, 200, 150, false},  {7, 5, 131, 97, false},   {3, 200, 250, 2, false}, {64, 64, 64, 64, false},
        {301, 203, 97, 61, true}, {40, 300, 333, 77, true}, {1, 1, 70, 70, false},   {257, 3, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
        CBlockVMTC src(c.sw, c.sh);
        CBlockVCH msrc(c.sw, c.sh);
        if (c.sparse) {
            std::mt19937 rng(uint32_t(c.sw * 31 + c.dw));
            for (int32_t n = 0; n < 40; ++n) {
                // Points are confined to the top third, so the tile rows further down stay
                // unwritten. The source height must be at least 3, or the remainder would be taken
                // by zero; the two sparse cases have 203 and 300.
                const int32_t x = int32_t(rng() % uint32_t(c.sw)), y = int32_t(rng() % uint32_t(c.sh / 3));
                src.setPixel(x, y, rng());
                msrc.setPixel(x, y, uint8_t(rng()));
            }
        } else {
            paintLayer(src, uint32_t(c.sw + c.dh));
            paintMask(msrc, uint32_t(c.sh + c.dw));
        }
        for (const int32_t threads : {1, 5}) {
            SCOPED_TRACE(threads);
            CPixelThreadsScope use(threads);
            CBlockVMTC dst(c.dw, c.dh);
            CBlockVCH mdst(c.dw, c.dh);
            ASSERT_TRUE(FilterSmallenHQ(src, dst));
            ASSERT_TRUE(FilterSmallenHQ(msrc, mdst));
            for (int32_t y = 0; y < c.dh; ++y)
                for (int32_t x = 0; x < c.dw; ++x) {
                    ASSERT_EQ(dst.getColor(x, y), hqReference(src, c.dw, c.dh, x, y, 4)) << x << "," << y;
                    // A mask has a single channel, so the reference sums the low byte alone and
                    // returns the mean without any grey or alpha bits.
                    ASSERT_EQ(mdst.getColor(x, y), hqReference(msrc, c.dw, c.dh, x, y, 1)) << x << "," << y;
                }
        }
    }
}

// ======================================================================
// Previews

TEST(MakePreview, NearestPixelOverTheClippedRectangle) {
    CBlockVMTC src(200, 160);
    paintLayer(src, 61);
    TMTC dst(50, 40);
    dst.PixelFill(0x01020304u);
    // Scale comes from the full sizes, 200 / 50 = 160 / 40 = 4, so destination pixel (5, 5) reads
    // source pixel (20, 20). The two 99s do not enter the expected result, and the height of 100
    // is clipped at row 40.
    ASSERT_TRUE(makePreview(src, dst, 5, 5, 20, 100, 99, 99, 200, 160));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const bool in = x >= 5 && x < 25 && y >= 5;
            ASSERT_EQ(dst.getColor(x, y), in ? src.getColor(4 * x, 4 * y) : 0x01020304u) << x << "," << y;
        }
    // A left edge of 50 lies just past the last column, so nothing is left after clipping and the
    // call reports false.
    EXPECT_FALSE(makePreview(src, dst, 50, 0, 10, 10, 0, 0, 200, 160));
}

TEST(MakePreviewImg, SameSizeCopiesTheBytesAsOpaqueGrey) {
    CBlockVCH src(40, 30);
    paintMask(src, 71);
    TMTC dst(40, 30);
    ASSERT_TRUE(makePreviewImg(src, dst, {0, 0, 40, 30}, {0, 0, 40, 30}));
    // Multiplying by 0x010101 copies the byte into all three colour channels. Alpha is 255 here,
    // whereas the mask form of FilterSmallenPart leaves it at 0.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(dst.getColor(x, y), 0xFF000000u | src.getColor(x, y) * 0x010101u);
}

TEST(MakePreviewImg, InterpolatesAndRepeatsTheLastByte) {
    CBlockVCH src(4, 1);
    const uint8_t bytes[] = {0, 100, 200, 40};
    for (int32_t x = 0; x < 4; ++x) src.setPixel(x, 0, bytes[x]);
    TMTC dst(4, 1);
    // Twice enlarged: positions 0, 0.5, 1, 1.5 of the first two bytes.
    ASSERT_TRUE(makePreviewImg(src, dst, {0, 0, 4, 1}, {0, 0, 2, 1}));
    // The last value is the mean of 100 and 200. The right neighbour is thus read from the image
    // even though it lies outside the two-byte source rectangle.
    const uint32_t grown[] = {0, 50, 100, 150};
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.getColor(x, 0), 0xFF000000u | grown[x] * 0x010101u) << x;
    // From (2, 0) on: positions 2, 2.5, 3 and 3.5, where the right
    // neighbour of the last byte is the byte itself.
    ASSERT_TRUE(makePreviewImg(src, dst, {0, 0, 4, 1}, {2, 0, 2, 1}));
    // Position 2.5 gives (200 + 40) / 2 = 120. At 3.5 both neighbours are the last byte, so 40
    // appears again instead of fading towards zero.
    const uint32_t shifted[] = {200, 120, 40, 40};
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.getColor(x, 0), 0xFF000000u | shifted[x] * 0x010101u) << x;
}
