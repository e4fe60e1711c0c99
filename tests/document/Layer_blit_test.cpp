// Blits and mixes of a layer: every form is checked against a naive
// composite over flat copies of the images, one kernel call a pixel, over
// random sparse layers (committed tiles with pixels of every alpha,
// uncommitted tiles with visible and invisible backgrounds) placed partly
// outside the target, in every blend mode and on every mipmap level.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "image/paintKernels.h"
#include "platform/Clock.h"

namespace {

// The version argument selects which blending rules a call follows. The tests below expect the
// current one to use the fnBlt and fnMix kernels, and the legacy one to use fnPutA when blitting.
constexpr uint32_t kCurrent = kLayerBindVersionCurrent;
constexpr uint32_t kLegacy = kLayerBindVersionLegacy;

// Backgrounds of uncommitted tiles: invisible ones, opaque, half and barely
// visible ones.
constexpr uint32_t kBackgrounds[] = {0x00FFFFFFu, 0x00000000u, 0xFF336699u, 0x80C0A040u, 0x01102030u};

// Takes two draws a pixel, first the colour and then the kind. About a quarter come out with alpha
// 0, a quarter opaque and half with any alpha. Alpha 0 pixels keep their random colour, so a
// kernel that lets the colour of an invisible pixel through shows up in the comparison.
uint32_t randomPixel(std::mt19937& rng) {
    const uint32_t c = rng();
    switch (rng() % 4) {
    case 0:
        return c & 0x00FFFFFFu;
    case 1:
        return c | 0xFF000000u;
    default:
        return c;
    }
}

// The same seed and image size give the same tiles, and some tests build two equal layers that
// way. Adding, dropping or reordering a draw changes the content of every test image made here. A
// failed assertion leaves only this helper; the calling test runs on.
void makeSparse(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        // The background is set on tiles that get committed as well, so a blit that read it in
        // place of the pixels of such a tile would give a different result.
        p.bgCol.all = kBackgrounds[rng() % std::size(kBackgrounds)];
        // The draw is 0 to 99, so 55 of 100 values commit the tile and the other 45 leave it with
        // nothing but its background.
        if (rng() % 100 >= 55) continue;
        ASSERT_TRUE(img.commitBlock(&p));
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        // Fills the whole block, unitBytes / 4 pixels of 4 bytes, whether or not the image edge
        // cuts through the tile.
        for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = randomPixel(rng);
    }
}

// A layer in mode with random content on level 0 and its pyramid built.
std::unique_ptr<CLayerData> makeLayer(int32_t w, int32_t h, TLayerMode mode, uint32_t seed,
                                      uint8_t opacity = 255) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, mode, ltRaster));
    makeSparse(*l->imageTC, seed);
    // Has to follow makeSparse, which writes straight into the tile memory: the higher levels are
    // derived from level 0, and tests draw from levels 1 and 2.
    l->updateMipmapCaches();
    l->setOpacity(opacity);
    return l;
}

// Plain counterpart of makeSparse: there are no tiles, so each pixel gets its own random value,
// row by row.
std::unique_ptr<TMTC> randomImage(int32_t w, int32_t h, uint32_t seed) {
    auto img = std::make_unique<TMTC>(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img->pixelAt(x, y)->all = randomPixel(rng);
    return img;
}

// What a layer composite does with one source pixel: nothing for a pixel of
// an empty tile whose background is invisible; otherwise fn(destination,
// source colour).
using PixelFn = std::function<void(sBGRA*, uint32_t)>;
// p is the place in the target and b the box in the source. Both are passed by value because
// clipBltRect trims them to what the two images share; when nothing is left the target stays as it
// was, which is then also the expected result.
void refComposite(TMTC& dst, const CBlockVMTC& src, sPos p, sBox b, bool skipInvisible, const PixelFn& fn) {
    if (!clipBltRect(dst.FPSZ(), src.imageSize, p, b)) return;
    for (int32_t y = 0; y < b.h; ++y)
        for (int32_t x = 0; x < b.w; ++x) {
            const SBlockPack* pack = src.blockOfPixel(b.x + x, b.y + y);
            // Only a tile without pixels is skipped here. A committed pixel of alpha 0 still
            // reaches fn, which matters for kernels that get an alpha not scaled by the pixel, as
            // in a pass-through mix.
            if (skipInvisible && !pack->commit && pack->bgCol.A == 0) continue;
            fn(dst.pixelAt(p.x + x, p.y + y), src.getColor(b.x + x, b.y + y));
        }
}

// The same between two tiled images, for every source pixel of the clipped
// area: fn(destination, source colour, whether its tile is committed).
using TiledPixelFn = std::function<void(sBGRA*, uint32_t, bool)>;
// Works on a copy of each target pixel and writes it back with setPixel, since a target tile may
// have no pixel memory to point into; getColor then yields the background. Nothing is skipped
// here, so fn itself decides what an empty source tile does.
void refCompositeTiled(CBlockVMTC& dst, const CBlockVMTC& src, sPos p, sBox b, const TiledPixelFn& fn) {
    if (!clipBltRect(dst.imageSize, src.imageSize, p, b)) return;
    for (int32_t y = 0; y < b.h; ++y)
        for (int32_t x = 0; x < b.w; ++x) {
            sBGRA d;
            d.all = dst.getColor(p.x + x, p.y + y);
            fn(&d, src.getColor(b.x + x, b.y + y), src.blockOfPixel(b.x + x, b.y + y)->commit);
            dst.setPixel(p.x + x, p.y + y, d.all);
        }
}

// The assertions end this helper at the first differing pixel, so a wrong blit reports one
// position instead of thousands. The calling test goes on to its next case.
void expectSame(const TMTC& got, const TMTC& want, const std::string& what) {
    ASSERT_EQ(got.FPSZ(), want.FPSZ());
    for (int32_t y = 0; y < got.m_dwHeight; ++y)
        for (int32_t x = 0; x < got.m_dwWidth; ++x)
            ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << what << " at " << x << "," << y;
}

// Compares colours as read, not how they are stored: a tile filled with its background colour
// equals an uncommitted tile with that background.
void expectSameTiled(const CBlockVMTC& got, const CBlockVMTC& want, const std::string& what) {
    ASSERT_EQ(got.imageSize, want.imageSize);
    for (int32_t y = 0; y < got.imageSize.y; ++y)
        for (int32_t x = 0; x < got.imageSize.x; ++x)
            ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << what << " at " << x << "," << y;
}

// Placements of a source box in a 90 x 70 target: inside, across every
// edge, and on the tile grid.
struct Placement {
    sPos pos;
    sBox box;
};
// The second box is larger than the 120 x 90 layers it is used with and hangs over the left and
// top edges. The third runs past the right and bottom of both images, as 10 + 120 exceeds 120 and
// 40 + 80 exceeds 90. The last starts at a corner of the 32-pixel tile grid.
const Placement kPlacements[] = {
    {{5, 7}, {3, 2, 60, 50}},
    {{-20, -9}, {0, 0, 130, 100}},
    {{40, 30}, {10, 20, 120, 80}},
    {{0, 0}, {32, 32, 64, 64}},
};

std::string modeName(uint32_t mode) {
    std::string s;
    getLayerModeName(mode, s);
    return std::to_string(mode) + " " + s;
}

} // namespace

// ---------------------------------------------------------------------
// Onto plain images

TEST(CLayerDataBlit, BltToExGivesTheModesCompositingKernelInEveryMode) {
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        // The seed depends on the mode, so each mode meets different tiles and pixels, yet a
        // failure repeats exactly on the next run.
        auto l = makeLayer(120, 90, TLayerMode(m), 100 + m, 200);
        const SLayerParam& row = *getLayerParam(m);
        // The layer's opacity and the one passed in are joined first, 200 and 180 giving 141, and
        // that is then scaled by each pixel's alpha. Since each step rounds, another order could
        // be off by one.
        const uint32_t o = mul255(200, 180);
        for (int32_t level : {0, 2}) {
            for (const Placement& pl : kPlacements) {
                SCOPED_TRACE(modeName(m) + " level " + std::to_string(level));
                auto dst = randomImage(90, 70, m * 7 + uint32_t(level));
                // The expected image must be copied before the blit, because both composites have
                // to start from the same target pixels.
                TMTC want(*dst);
                l->bltToEx(*dst, level, pl.pos, pl.box, kCurrent, 180);
                // The reference reads the same mipmap level as the blit, so this checks the
                // compositing and not how the level was scaled down.
                refComposite(want, *l->getMipmapImage(level), pl.pos, pl.box, true,
                             [&](sBGRA* d, uint32_t s) { row.fnBlt(d, s, mul255(s >> 24, o)); });
                expectSame(*dst, want, "bltToEx");
            }
        }
    }
}

TEST(CLayerDataBlit, MixToExGivesTheModesMixKernelInEveryMode) {
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        auto l = makeLayer(120, 90, TLayerMode(m), 300 + m, 230);
        const SLayerParam& row = *getLayerParam(m);
        // A passed opacity of 255 leaves the layer's own 230 unchanged.
        const uint32_t o = mul255(230, 255);
        for (const Placement& pl : kPlacements) {
            SCOPED_TRACE(modeName(m));
            auto dst = randomImage(90, 70, m * 3 + 1);
            TMTC want(*dst);
            EXPECT_TRUE(l->mixToEx(*dst, 1, pl.pos, pl.box, kCurrent, 255));
            // Pass-through fades the target by the layer's opacity as it is.
            refComposite(want, *l->getMipmapImage(1), pl.pos, pl.box, true, [&](sBGRA* d, uint32_t s) {
                row.fnMix(d, s, m == LM_PASSTHROUGH ? o : mul255(s >> 24, o));
            });
            expectSame(*dst, want, "mixToEx");
        }
    }
}

TEST(CLayerDataBlit, BltToGivesTheModesPaintKernelAtTheLayersOpacity) {
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        SCOPED_TRACE(modeName(m));
        auto l = makeLayer(70, 60, TLayerMode(m), 500 + m, 150);
        const SLayerParam& row = *getLayerParam(m);
        auto dst = randomImage(90, 70, m);
        TMTC want(*dst);
        // This form takes neither a version nor a second opacity. The paint kernel gets the
        // layer's 150 as it is and accounts for the pixel's alpha itself, unlike fnBlt above,
        // which is handed the product.
        EXPECT_TRUE(l->bltTo(*dst, 30, -10));
        // At 30, -10 the first 10 rows and the last 10 columns of the 70 x 60 layer fall outside
        // the 90 x 70 target.
        refComposite(want, *l->imageTC, {30, -10}, {0, 0, 70, 60}, true,
                     [&](sBGRA* d, uint32_t s) { row.fnPutA(d, s, 150); });
        expectSame(*dst, want, "bltTo");

        // A part is drawn at its own place.
        auto part = randomImage(90, 70, m + 50);
        TMTC wantPart(*part);
        EXPECT_TRUE(l->bltPartTo(*part, 10, 5, 40, 30));
        refComposite(wantPart, *l->imageTC, {10, 5}, {10, 5, 40, 30}, true,
                     [&](sBGRA* d, uint32_t s) { row.fnPutA(d, s, 150); });
        expectSame(*part, wantPart, "bltPartTo");
    }
}

// All forms draw onto the same image, which is compared once at the end. A failure therefore tells
// that one of them drew, not which. The return values differ between the forms and are part of
// what is pinned.
TEST(CLayerDataBlit, LayerOfOpacityZeroDrawsNothingInAnyForm) {
    auto l = makeLayer(80, 60, LM_SCR, 9, 0);
    auto dst = randomImage(90, 70, 1);
    TMTC before(*dst);
    EXPECT_FALSE(l->bltTo(*dst, 0, 0));
    l->bltToEx(*dst, 0, {0, 0}, {0, 0, 80, 60}, kCurrent, 255);
    l->bltToEx(*dst, 0, {0, 0}, {0, 0, 80, 60}, kLegacy, 255);
    l->mixToEx(*dst, 0, {0, 0}, {0, 0, 80, 60}, kCurrent, 255);
    EXPECT_FALSE(l->mixToEx(*dst, 0, {0, 0}, {0, 0, 80, 60}, kLegacy, 255));
    EXPECT_TRUE(mixImageWithLayerMode(*dst, before, *l, {0, 0}, {0, 0, 90, 70}, kCurrent, 255));
    blendImageWithLayerMode(*dst, before, {0, 0}, {0, 0, 90, 70}, *l, kCurrent, 255);
    expectSame(*dst, before, "opacity 0");
}

TEST(CLayerDataBlit, DitherOfFullDensityOverOpaquePixelsDrawsEverything) {
    auto plain = makeLayer(64, 64, LM_STD, 1, 255);
    // Opaque pixels are needed because the chance of being drawn is the density scaled by the
    // pixel's alpha. With 255 and 255 it stays 255; at alpha 128 it would be 128 and the dither
    // would leave some pixels out.
    plain->imageTC->setAlphaAll(255);
    auto dithered = std::make_unique<CLayerData>(0, false);
    // Copying the layer first and then switching on the dither leaves that as the only difference
    // between the two.
    ASSERT_TRUE(dithered->createLayer(*plain));
    dithered->ditherEnable = true;
    dithered->dither = 255;
    auto a = randomImage(64, 64, 2);
    TMTC b(*a);
    plain->bltToEx(*a, 0, {0, 0}, {0, 0, 64, 64}, kCurrent, 255);
    dithered->bltToEx(b, 0, {0, 0}, {0, 0, 64, 64}, kCurrent, 255);
    expectSame(b, *a, "dither 255");
}

TEST(CLayerDataBlit, DitheredBlitsRepeatTheirPatternAndLeavePixelsOut) {
    auto l = makeLayer(64, 64, LM_STD, 4, 255);
    l->imageTC->setAlphaAll(255);
    l->ditherEnable = true;
    l->dither = 128;
    l->setDitherState(777);
    // The blits must work on a copy of the generator: the state is compared with this one
    // afterwards, and an advanced state would also give the second run another pattern.
    const SRand before = l->dizRand;
    auto dst = std::make_unique<TMTC>(64, 64);
    dst->PixelFill(0xFF000000u);
    TMTC again(*dst);
    l->bltToEx(*dst, 0, {0, 0}, {0, 0, 64, 64}, kCurrent, 255);
    l->bltToEx(again, 0, {0, 0}, {0, 0, 64, 64}, kCurrent, 255);
    expectSame(again, *dst, "second run");
    EXPECT_EQ(l->dizRand.val, before.val);
    EXPECT_EQ(l->dizRand.cnt, before.cnt);
    int32_t untouched = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) untouched += dst->getColor(x, y) == 0xFF000000u ? 1 : 0;
    // Density 128 of 255 leaves out about half of the 4096 pixels; the bounds are 1024 and 3072. A
    // pixel drawn in opaque black counts as untouched too, so the limits are wide and the count
    // depends on the seed.
    EXPECT_GT(untouched, 64 * 64 / 4);
    EXPECT_LT(untouched, 64 * 64 * 3 / 4);
}

// ---------------------------------------------------------------------
// Older forms

TEST(CLayerDataBlit, OlderBltToExPutsThePaintKernelOnPixelsAndVisibleBackgrounds) {
    for (uint32_t m : {uint32_t(LM_MUL), uint32_t(LM_STD), uint32_t(LM_OVLY), uint32_t(LM_HUE)}) {
        SCOPED_TRACE(modeName(m));
        auto l = makeLayer(120, 90, TLayerMode(m), 40 + m, 190);
        const SLayerParam& row = *getLayerParam(m);
        for (const Placement& pl : kPlacements) {
            auto dst = randomImage(90, 70, m + 11);
            TMTC want(*dst);
            l->bltToEx(*dst, 0, pl.pos, pl.box, kLegacy, 200);
            // Opacities 190 and 200 join to 149. The older rule passes that to fnPutA without the
            // pixel's alpha, where the current rule passes fnBlt an alpha already scaled by it.
            refComposite(want, *l->imageTC, pl.pos, pl.box, true,
                         [&](sBGRA* d, uint32_t s) { row.fnPutA(d, s, mul255(190, 200)); });
            expectSame(*dst, want, "bltToEx_Before55");
        }
    }
}

TEST(CLayerDataBlit, OlderBltToExOfAnEmptyTileWithOpaqueBackgroundFillsIt) {
    auto l = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(l->createLayer(64, 32, LM_STD, ltRaster));
    // Only the background is set and the tile is not committed, so the blit has no pixels to read
    // there and must take the colour from the tile record.
    l->imageTC->getBlockBase()[0].bgCol.all = 0xFF0000FFu; // opaque blue, tile 0
    auto dst = std::make_unique<TMTC>(64, 32);
    dst->PixelFill(0xFF000000u);
    l->bltToEx_Before55(*dst, 0, {0, 0}, {0, 0, 64, 32}, 255);
    EXPECT_EQ(dst->getColor(0, 0), 0xFF0000FFu);
    // Pixel 31, 31 is the last one of tile 0, so the two checks span the tile from corner to
    // corner.
    EXPECT_EQ(dst->getColor(31, 31), 0xFF0000FFu);
    // Tile 1 keeps its invisible default and contributes nothing.
    EXPECT_EQ(dst->getColor(32, 0), 0xFF000000u);
}

TEST(CLayerDataBlit, OlderMixOfAMultiplyLayerJoinsTheAlphasAndNormalisesTheColour) {
    // One half-transparent target pixel under one pixel of a multiply layer.
    auto l = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(l->createLayer(1, 1, LM_MUL, ltRaster));
    const uint32_t s = 0x80FFC864u; // alpha 128, red 255, green 200, blue 100
    l->imageTC->setPixel(0, 0, s);
    TMTC dst(1, 1);
    const uint32_t d0 = 0x803264C8u; // alpha 128, red 50, green 100, blue 200
    dst.pixelAt(0, 0)->all = d0;
    // Category 0 has no pair kernel for (normal, multiply): the two-row rule.
    EXPECT_TRUE(l->mixToEx(dst, 0, {0, 0}, {0, 0, 1, 1}, 0x30000, 255));
    const uint32_t a = 128, da = 128;
    // Multiplying by 32897 and shifting right by 23 divides by 255 in integers. Here 128 * 128 /
    // 255 gives 64, so the joined alpha is 128 + 128 - 64 = 192. The largest product, 255 * 255 *
    // 32897, still fits in 32 bits.
    const uint32_t A = da + a - (da * a * 32897u >> 23);
    ASSERT_EQ(A, 192u);
    // The temporary starts at the larger start colour (white, multiply's),
    // takes the target at its alpha, then the source through the multiply
    // paint kernel; the colour is divided back by the joined alpha.
    sBGRA t;
    t.all = std::max(getLayerParam(LM_STD)->c0.all, getLayerParam(LM_MUL)->c0.all);
    pixelPutAlpha(&t, d0, da);
    putMulTable(&t, s, a);
    const sBGRA got = *dst.pixelAt(0, 0);
    EXPECT_EQ(got.A, A);
    // Dividing by the joined alpha can overshoot: at alpha 192 a channel of 192 becomes 255, and
    // one of 200 would become 265 and is held at 255.
    EXPECT_EQ(got.B, std::min(t.B * 255u / A, 255u));
    EXPECT_EQ(got.G, std::min(t.G * 255u / A, 255u));
    EXPECT_EQ(got.R, std::min(t.R * 255u / A, 255u));

    // Category 2 pairs (normal, multiply) with the multiply merge kernel.
    dst.pixelAt(0, 0)->all = d0;
    EXPECT_TRUE(l->mixToEx(dst, 0, {0, 0}, {0, 0, 1, 1}, 0x30002, 255));
    sBGRA want;
    want.all = d0;
    mergeMul(&want, s, 255);
    EXPECT_EQ(dst.getColor(0, 0), want.all);
}

TEST(CLayerDataBlit, OlderMixOverOpaqueTargetsIsThePaintKernel) {
    auto l = makeLayer(120, 90, LM_SCR, 61, 210);
    const SLayerParam& row = *getLayerParam(LM_SCR);
    for (const Placement& pl : kPlacements) {
        auto dst = randomImage(90, 70, 5);
        // Over an opaque target the joined alpha is 255 + a - a = 255, so dividing the colour back
        // changes nothing and the mix comes down to plain painting.
        dst->setAlphaAll(255);
        TMTC want(*dst);
        l->mixToEx_Before55(*dst, 0, pl.pos, pl.box, 0x30003, 255);
        refComposite(want, *l->imageTC, pl.pos, pl.box, true, [&](sBGRA* d, uint32_t s) {
            // fnPut gets the pixel's alpha already joined with the opacity of 210, and source
            // pixels of alpha 0 are left out.
            if ((s >> 24) != 0) row.fnPut(d, s, mul255(s >> 24, 210));
        });
        expectSame(*dst, want, "mixToEx_Before55 opaque");
    }
}

TEST(CLayerDataBlit, OlderWholeLayerMixesUseThePairKernelOrTheMixRule) {
    auto l = makeLayer(96, 64, LM_MUL, 71, 180);
    // Category 2: the pair kernel through the tile mix of the target.
    auto a = randomImage(96, 64, 6);
    TMTC want(*a);
    EXPECT_TRUE(l->mixToEx(*a, {0, 0}, {0, 0, 96, 64}, 0x30002));
    // Invisible backgrounds are not skipped here: the pair kernel is expected to run on every
    // pixel, with the layer's opacity of 180 passed unscaled.
    refComposite(want, *l->imageTC, {0, 0}, {0, 0, 96, 64}, false,
                 [&](sBGRA* d, uint32_t s) { mergeMul(d, s, 180); });
    expectSame(*a, want, "pair kernel");

    // The whole mipmap level with a parent's opacity is the layer at the
    // product of the two.
    auto b = randomImage(48, 32, 7);
    TMTC c(*b);
    EXPECT_TRUE(l->mipmapMixToEx(*b, 1, 0x30000, 128));
    // 180 * 128 / 255 is 90 after integer division. Seed 71 and the same size reproduce the pixels
    // of l, so the opacity is the only difference between the two layers.
    auto same = makeLayer(96, 64, LM_MUL, 71, uint8_t(180 * 128 / 255));
    EXPECT_TRUE(same->mipmapMixToEx(c, 1, 0x30000));
    expectSame(*b, c, "parent alpha");
    // A parent opacity of 0 is reported as nothing drawn.
    EXPECT_FALSE(l->mipmapMixToEx(*b, 1, 0x30000, 0));
}

// ---------------------------------------------------------------------
// Into another layer

TEST(CLayerDataBlit, BltWithExAndMixWithExCompositeTheSourceLayerInEveryMode) {
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        SCOPED_TRACE(modeName(m));
        auto src = makeLayer(70, 50, TLayerMode(m), 800 + m, 170);
        const SLayerParam& row = *getLayerParam(m);
        for (bool mix : {false, true}) {
            auto dst = makeLayer(90, 70, LM_STD, 900 + m);
            // Copied before the merge, which changes the tiles of the receiving layer in place.
            auto want = std::make_unique<CBlockVMTC>(*dst->imageTC);
            const sPos pos{30, -6};
            const sBox box{0, 0, 70, 50};
            EXPECT_TRUE(mix ? dst->mixWithEx(*src, pos, box, kCurrent)
                            : dst->bltWithEx(*src, pos, box, kCurrent));
            // Each table entry holds several forms of a kernel; the reference uses the one for a
            // single pixel.
            fptrPixelPut4core k = (mix ? row.fnMix : row.fnBlt).pixel;
            const bool unscaled = mix && m == LM_PASSTHROUGH;
            // A background of an empty tile adds nothing where its scaled
            // alpha is 0; pass-through takes the opacity unscaled everywhere.
            refCompositeTiled(*want, *src->imageTC, pos, box, [&](sBGRA* d, uint32_t s, bool committed) {
                const uint32_t a = unscaled ? 170 : mul255(s >> 24, 170);
                // A committed pixel goes through the kernel even when its scaled alpha is 0, while
                // a background needs an alpha above 0 after scaling. The background of alpha 1
                // sits right at that border, so the rounding of mul255 decides whether it counts.
                if (committed || unscaled || a > 0) k(d, s, a);
            });
            expectSameTiled(*dst->imageTC, *want, mix ? "mixWithEx" : "bltWithEx");
        }
    }
}

TEST(CLayerDataBlit, DitherMergesIntoLayersFromVersion50001) {
    auto src = makeLayer(64, 64, LM_STD, 12, 255);
    src->imageTC->setAlphaAll(255);
    src->ditherEnable = true;
    src->dither = 128;
    auto plainSrc = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(plainSrc->createLayer(*src));
    // The copy was made after the dither was switched on, so it has to be switched off again here.
    plainSrc->ditherEnable = false;

    // All three receivers share one seed and start out equal, so any difference later comes from
    // the merge alone.
    auto plain = makeLayer(64, 64, LM_STD, 13);
    auto older = makeLayer(64, 64, LM_STD, 13);
    auto newer = makeLayer(64, 64, LM_STD, 13);
    ASSERT_TRUE(plain->bltWithEx(*plainSrc, {0, 0}, {0, 0, 64, 64}, 0x50000));
    ASSERT_TRUE(older->bltWithEx(*src, {0, 0}, {0, 0, 64, 64}, 0x50000));
    ASSERT_TRUE(newer->bltWithEx(*src, {0, 0}, {0, 0, 64, 64}, 0x50001));
    expectSameTiled(*older->imageTC, *plain->imageTC, "0x50000 ignores the dither");
    int32_t differ = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            differ += newer->imageTC->getColor(x, y) != plain->imageTC->getColor(x, y) ? 1 : 0;
    // Density 128 leaves out about half the pixels, and those keep the receiver's old colour. More
    // than 1024 of the 4096 must differ from the merge without dither.
    EXPECT_GT(differ, 64 * 64 / 4);
}

TEST(CLayerDataBlit, MixWithMergesAndLeavesTheReceiverOpaque) {
    for (uint32_t m : {uint32_t(LM_STD), uint32_t(LM_MUL), uint32_t(LM_SUB), uint32_t(LM_OVLY)}) {
        SCOPED_TRACE(modeName(m));
        auto ld = makeLayer(60, 40, TLayerMode(m), 20 + m, 160);
        auto dst = makeLayer(64, 64, LM_STD, 30 + m, 90);
        auto want = std::make_unique<CBlockVMTC>(*dst->imageTC);
        EXPECT_TRUE(dst->mixWith(*ld));
        EXPECT_EQ(dst->Opacity(), 255);
        const fptrPixelPut4core k = getLayerMergeKernel(m);
        refCompositeTiled(*want, *ld->imageTC, {0, 0}, {0, 0, 64, 64}, [&](sBGRA* d, uint32_t s, bool) {
            // The receiver's opacity of 90 is folded into its pixels before the kernel runs, so an
            // opaque pixel enters with alpha 90. That is why the layer can end at opacity 255. The
            // scaling sits in the callback and so covers only the area both images share.
            d->A = uint8_t(mul255(d->A, 90));
            k(d, s, 160);
        });
        expectSameTiled(*dst->imageTC, *want, "mixWith");
    }
}

TEST(CLayerDataBlit, OlderLayerMergeOfAnInvertingModeInvertsTheWholeTarget) {
    auto ld = makeLayer(40, 40, LM_SUB, 41, 200);
    auto dst = makeLayer(64, 48, LM_SUB, 42, 120);
    auto want = std::make_unique<CBlockVMTC>(*dst->imageTC);
    // Category 0 pairs (subtract, subtract) with the additive merge kernel.
    EXPECT_TRUE(dst->bltWithEx(*ld, {10, 4}, {0, 0, 40, 40}, 0x30000));
    EXPECT_EQ(dst->Opacity(), 255);
    // As in mixWith, the receiver's own opacity, here 120, goes into its alpha before the additive
    // kernel runs with the source's 200.
    refCompositeTiled(*want, *ld->imageTC, {10, 4}, {0, 0, 40, 40}, [&](sBGRA* d, uint32_t s, bool) {
        d->A = uint8_t(mul255(d->A, 120));
        mergeAdd(d, s, 200);
    });
    // Comes after the merge and covers the whole image, also outside the 40 x 40 source. The mask
    // flips the three colour channels, 200 becoming 55, and leaves alpha alone.
    want->FilterXor(0x00FFFFFFu);
    expectSameTiled(*dst->imageTC, *want, "mixWithEx_Before55");
}

// ---------------------------------------------------------------------
// Image blends with a layer's settings

TEST(CLayerDataBlit, ImageBlendsFollowTheLayersModeAndVersion) {
    auto src = randomImage(50, 40, 3);
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        SCOPED_TRACE(modeName(m));
        // The layer has no image of its own; the blend takes only its mode and opacity, and the
        // pixels come from src.
        CLayerData layer(0, false);
        layer.setMode(TLayerMode(m));
        layer.setOpacity(220);
        const SLayerParam& row = *getLayerParam(m);
        const uint32_t o = mul255(220, 240);
        for (uint32_t ver : {kCurrent, kLegacy}) {
            auto dst = randomImage(60, 45, m + ver);
            TMTC want(*dst);
            blendImageWithLayerMode(*dst, *src, {15, -5}, {0, 0, 50, 40}, layer, ver, 240);
            // Set anew for each version because clipBltRect changes both. Here the box loses its
            // top 5 rows and its last 5 columns: 45 x 35 pixels from 0, 5 land at 15, 0.
            sPos p{15, -5};
            sBox b{0, 0, 50, 40};
            ASSERT_TRUE(clipBltRect(want.FPSZ(), src->FPSZ(), p, b));
            for (int32_t y = 0; y < b.h; ++y)
                for (int32_t x = 0; x < b.w; ++x) {
                    const uint32_t s = src->getColor(b.x + x, b.y + y);
                    sBGRA* d = want.pixelAt(p.x + x, p.y + y);
                    // The two versions differ in who applies the pixel's alpha: the current one
                    // scales 207, the product of 220 and 240, before the kernel, the older one
                    // leaves it to fnPutA.
                    if (ver == kCurrent)
                        row.fnBlt(d, s, mul255(s >> 24, o));
                    else
                        row.fnPutA(d, s, o);
                }
            expectSame(*dst, want, "blendImageWithLayerMode");
        }

        auto mixDst = randomImage(60, 45, m + 99);
        TMTC mixWant(*mixDst);
        // The layer comes before the position here, but after the box in blendImageWithLayerMode.
        EXPECT_TRUE(mixImageWithLayerMode(*mixDst, *src, layer, {-7, 9}, {0, 0, 50, 40}, kCurrent, 240));
        sPos p{-7, 9};
        sBox b{0, 0, 50, 40};
        ASSERT_TRUE(clipBltRect(mixWant.FPSZ(), src->FPSZ(), p, b));
        for (int32_t y = 0; y < b.h; ++y)
            for (int32_t x = 0; x < b.w; ++x) {
                const uint32_t s = src->getColor(b.x + x, b.y + y);
                row.fnMix(mixWant.pixelAt(p.x + x, p.y + y), s, m == LM_PASSTHROUGH ? o : mul255(s >> 24, o));
            }
        expectSame(*mixDst, mixWant, "mixImageWithLayerMode");
    }
}

TEST(CLayerDataBlit, DissolvedImageBlendDrawsFromTheLayersGeneratorWhateverTheClock) {
    auto src = randomImage(40, 40, 8);
    src->setAlphaAll(255);
    CLayerData layer(0, false);
    layer.setMode(LM_STD);
    layer.setOpacity(230);
    layer.ditherEnable = true;
    layer.dither = 100;
    layer.setDitherState(5);
    auto a = randomImage(40, 40, 9);
    TMTC want(*a), b(*a);

    // One draw of the layer's generator a pixel, row by row; the pixel is
    // put only when the density beats the draw.
    const SLayerParam& row = *getLayerParam(LM_STD);
    // The reference draws from a copy, so the layer's own generator is still at its start when the
    // blends run.
    SRand rand = layer.dizRand;
    const uint32_t o = mul255(230, 255);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t s = src->getColor(x, y);
            // The draw stands inside the condition, so a pixel that is left out uses one up as
            // well and the sequence stays in step. All source pixels are opaque, so the density is
            // 100 throughout; the opacity of 230 affects only how strongly a pixel is put.
            if (int32_t(mul255(100, s >> 24)) > nextRand(rand))
                row.fnBlt(want.pixelAt(x, y), s, mul255(s >> 24, o));
        }

    // The merge thread draws the same box again at other times.
    TManualClock clock(31337);
    // The clock is a local object, so the previous one must be put back before the test ends. No
    // assertion that could leave the test early may stand between the two setClock calls.
    IClock* prev = setClock(&clock);
    blendImageWithLayerMode(*a, *src, {0, 0}, {0, 0, 40, 40}, layer, kCurrent, 255);
    clock.set(4242);
    blendImageWithLayerMode(b, *src, {0, 0}, {0, 0, 40, 40}, layer, kCurrent, 255);
    setClock(prev);
    expectSame(*a, want, "one draw a pixel from the layer's generator");
    expectSame(b, want, "the same at another time");
    // Value 5 and count 0 are the state right after setDitherState(5), so neither blend moved the
    // layer's generator.
    EXPECT_EQ(layer.dizRand.val, 5u);
    EXPECT_EQ(layer.dizRand.cnt, 0u);
}

TEST(CLayerDataBlit, OlderImageMixUsesThePairKernelOrTheMixRule) {
    auto src = randomImage(30, 30, 10);
    CLayerData layer(0, false);
    layer.setMode(LM_MUL);
    layer.setOpacity(200);
    auto dst = randomImage(30, 30, 11);
    TMTC want(*dst);
    EXPECT_TRUE(mixImageWithLayerMode(*dst, *src, layer, {0, 0}, {0, 0, 30, 30}, 0x30002, 255));
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) mergeMul(want.pixelAt(x, y), src->getColor(x, y), 200);
    expectSame(*dst, want, "pair kernel");

    // Without a pair: the two-row rule of the plain image.
    auto dst2 = randomImage(30, 30, 12);
    TMTC want2(*dst2);
    EXPECT_TRUE(mixImageWithLayerMode(*dst2, *src, layer, {0, 0}, {0, 0, 30, 30}, 0x10000, 255));
    // The expected image comes from the image class's own mix, so this checks which rule and
    // opacities are chosen, not the arithmetic. The parameters pair the normal row for the target
    // with the multiply row for the layer.
    want2.mixWithEx(*src, {0, 0}, {0, 0, 30, 30}, 255, 200,
                    makeOldLayerMixParam(*getLayerParam(LM_STD), *getLayerParam(LM_MUL), true));
    expectSame(*dst2, want2, "mix rule");
}

// ---------------------------------------------------------------------
// Small operations

TEST(CLayerDataBlit, ClearImageSetsTheNeutralColourAndKeepsAlpha) {
    auto l = makeLayer(64, 40, LM_OVLY, 55);
    auto before = std::make_unique<CBlockVMTC>(*l->imageTC);
    l->clearImage();
    // Only the colour is taken from the mode; the alpha in the expected value comes from the copy
    // made before clearing.
    const uint32_t bg = getLayerModeBgColor(LM_OVLY).all & 0x00FFFFFFu;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(l->imageTC->getColor(x, y), (before->getColor(x, y) & 0xFF000000u) | bg);
}

TEST(CLayerDataBlit, OldBlitsDrawOnlyTheirPart) {
    auto l = makeLayer(64, 64, LM_MUL, 66, 200);
    auto dst = randomImage(64, 64, 13);
    TMTC before(*dst);
    // The part ends before column and row 30, which is 10 + 20. Only the pixels around it are
    // compared; what is drawn inside is not checked.
    EXPECT_TRUE(l->oldBltPartTo(*dst, 10, 10, 20, 20));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (x < 10 || x >= 30 || y < 10 || y >= 30) {
                ASSERT_EQ(dst->getColor(x, y), before.getColor(x, y));
            }
    auto tiled = makeLayer(64, 64, LM_STD, 67);
    // The overloads for a tiled and for a plain target are checked only for reporting success.
    EXPECT_TRUE(l->oldBltTo(*tiled->imageTC, 0, 0));
    EXPECT_TRUE(l->oldBltTo(*dst, 0, 0));
}
