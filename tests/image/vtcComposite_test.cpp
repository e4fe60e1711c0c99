// Composites of the tiled layer image: every operation is checked against a
// naive computation on flat copies of the images, one kernel call a pixel,
// over random sparse layers (committed tiles with pixels of every alpha,
// uncommitted tiles with visible and invisible backgrounds) placed at
// random, partly outside, and on the tile grid so that whole tiles take the
// background shortcuts.
#include "image/vtcComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TrueCnvs_testImages.h"
#include "image/layerModes.h"
#include "image/paintKernels.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "support/RecordingUiServices.h"

using tctest::Pix;

namespace {

// ---------------------------------------------------------------------
// Fixtures

// Backgrounds of uncommitted tiles: the layer default and transparent
// black (invisible), opaque, half transparent and barely visible ones.
constexpr uint32_t kBackgrounds[] = {0x00FFFFFFu, 0x00000000u, 0xFF336699u,
                                     0x80C0A040u, 0xFFFFFFFFu, 0x01102030u};

// Of four equally likely cases one clears the alpha, one forces it to 255 and two keep the random
// alpha. The transparent case keeps its random colour, so a composite that lets the colour of
// invisible pixels through gives a visible difference.
uint32_t randomPixel(std::mt19937& rng) {
    uint32_t c = rng();
    switch (rng() % 4) {
    case 0:
        return c & 0x00FFFFFFu;
    case 1:
        return c | 0xFF000000u;
    default:
        return c;
    }
}

// A layer with every kind of tile. Committed tiles hold random pixels,
// sometimes one opaque colour or all transparent; the whole tile memory is
// written, also the part past the image edge.
void makeSparse(CBlockVMTC& img, uint32_t seed, int32_t commitPercent = 55) {
    // The generator is seeded from the argument alone, so two images of equal size and tile size
    // filled with the same seed and percentage hold the same pixels and the same committed tiles.
    // Several tests rely on this to start two destinations from one state.
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        // The background is drawn before the commit decision, so committed tiles carry a random
        // one too. A composite that wrongly reads the background of a committed tile is then
        // likely to differ from the reference.
        p.bgCol.all = kBackgrounds[rng() % std::size(kBackgrounds)];
        // The draw lies in 0 to 99, so a percentage of 100 commits every tile and 0 commits none.
        if (int32_t(rng() % 100) >= commitPercent) continue;
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with a
        // partly filled image but be reported as failed.
        ASSERT_TRUE(img.commitBlock(&p));
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        // Of the six kinds, 0 fills the tile with one opaque colour and 1 makes every pixel
        // transparent with random colours; the other four take randomPixel for each pixel. The
        // count comes from the tile's byte size, so it holds for other tile sizes as well.
        const uint32_t n = img.unitBytes / 4, kind = rng() % 6;
        const uint32_t one = rng() | 0xFF000000u;
        for (uint32_t k = 0; k < n; ++k)
            px[k] = kind == 0 ? one : kind == 1 ? rng() & 0x00FFFFFFu : randomPixel(rng);
    }
}

// Reading through getColor hides whether a pixel comes from tile memory or from a background.
// Comparisons of flat copies therefore check pixels only, and tests that care about memory also
// look at the commit count.
Pix flat(const CBlockVMTC& img) {
    Pix p(img.imageSize.x, img.imageSize.y);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) p.at(x, y) = img.getColor(x, y);
    return p;
}

// Pixels of source tiles that the layer composites skip: uncommitted with
// an invisible background.
std::vector<bool> skippedPixels(const CBlockVMTC& img) {
    // The result is indexed row by row with the image width, which is why tests with a source 100
    // pixels wide look it up as y * 100 + x.
    std::vector<bool> skip(size_t(img.imageSize.x) * size_t(img.imageSize.y));
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            const SBlockPack* p = img.blockOfPixel(x, y);
            // A committed tile is never marked, even if all its pixels are transparent: the kernel
            // still runs over it, and a kernel that ignores the source alpha changes the
            // destination there.
            skip[size_t(y) * size_t(img.imageSize.x) + size_t(x)] = !p->commit && p->bgCol.A == 0;
        }
    return skip;
}

// fn(dst pixel, source pixel, source x, source y) over the clipped area,
// naive.
Pix refEach(Pix dst, const Pix& src, sPos p, sBox b,
            const std::function<void(sBGRA*, uint32_t, int32_t, int32_t)>& fn) {
    // clipBltRect changes p and b in place and returns false when nothing is left; the loops below
    // rely on the clipped values to stay inside both images.
    if (!clipBltRect({dst.w, dst.h}, {src.w, src.h}, p, b)) return dst;
    for (int32_t y = 0; y < b.h; ++y)
        for (int32_t x = 0; x < b.w; ++x) {
            sBGRA d;
            d.all = dst.at(p.x + x, p.y + y);
            // The callback also receives the source coordinates, so that a test can look up the
            // tile a pixel came from and skip it or treat it differently.
            fn(&d, src.at(b.x + x, b.y + y), b.x + x, b.y + y);
            dst.at(p.x + x, p.y + y) = d.all;
        }
    return dst;
}

// The value a goes to the kernel as it is, not multiplied by the source alpha. Composites that
// scale it need refEach with their own callback.
Pix refPut(const Pix& dst, const Pix& src, sPos p, sBox b, const SPixelOp& put, uint32_t a) {
    return refEach(dst, src, p, b, [&](sBGRA* d, uint32_t s, int32_t, int32_t) { put(d, s, a); });
}

const SPixelOp& bltOf(TLayerMode m) {
    return getLayerParam(m)->fnBlt;
}
const SPixelOp& mixOf(TLayerMode m) {
    return getLayerParam(m)->fnMix;
}

// Each pixel goes through setPixel, so the tiles written hold memory afterwards and the composite
// takes the per-pixel path instead of the background shortcuts.
void load(CBlockVMTC& img, const Pix& p) {
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) img.setPixel(x, y, p.at(x, y));
}

// The sizes are compared first because the loops index both images with the bounds of got. The
// first differing pixel ends the helper, so a broken composite gives one message instead of
// thousands.
void expectSame(const Pix& got, const Pix& want, const std::string& what) {
    ASSERT_EQ(got.w, want.w);
    ASSERT_EQ(got.h, want.h);
    for (int32_t y = 0; y < got.h; ++y)
        for (int32_t x = 0; x < got.w; ++x)
            ASSERT_EQ(got.at(x, y), want.at(x, y)) << what << " at " << x << "," << y;
}

// One placement of a source box in a destination.
struct Placement {
    sPos pos;
    sBox box;
};

// Random placements, partly outside either image, then two on the tile grid
// that cover whole destination tiles.
std::vector<Placement> placements(uint32_t seed, int32_t count) {
    std::mt19937 rng(seed);
    std::vector<Placement> v;
    // Both ends are included: r(1, 130) never gives an empty box, while r(-40, 60) can put the
    // position left of or above the destination.
    auto r = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    for (int32_t i = 0; i < count; ++i)
        v.push_back({{r(-40, 60), r(-40, 60)}, {r(-20, 50), r(-20, 50), r(1, 130), r(1, 130)}});
    // The oversized box relies on clipping to shrink it to the images; from origin to origin, the
    // grids of two images with equal tiles coincide.
    v.push_back({{0, 0}, {0, 0, 1000, 1000}});
    // With tiles of 32 pixels, source tile (1, 0) lands exactly on destination tile (1, 1), so the
    // shortcuts for whole tiles are also used between tiles with different indices.
    v.push_back({{32, 32}, {32, 0, 64, 96}});
    return v;
}

// A plain image holding p.
struct Plain : TMTC {
    explicit Plain(const Pix& p) { tctest::load(*this, p); }
};

// The mode is a plain number so that tests can loop up to LM_MAX_NUM and also pass that value
// itself as an invalid mode. Fields not set here keep the defaults of SLayerBlendAttr.
SLayerBlendAttr layerAttr(uint32_t mode, uint8_t opacity) {
    SLayerBlendAttr a;
    a.FLayerMode = uint8_t(mode);
    a.FOpacity = opacity;
    return a;
}

// Whether anything of the placement remains after clipping.
bool overlaps(const sSize& dst, const sSize& src, const Placement& pl) {
    // clipBltRect writes into its arguments, so it gets copies and the placement stays usable for
    // the composite and its reference.
    sPos p = pl.pos;
    sBox b = pl.box;
    return clipBltRect(dst, src, p, b);
}

std::string modeLabel(uint32_t m, uint32_t op, size_t placement) {
    return "mode " + std::to_string(m) + " opacity " + std::to_string(op) + " placement " +
           std::to_string(placement);
}

// 255 and 1 are the ends of the range in which something is painted; opacity 0 returns early and
// has tests of its own.
constexpr uint8_t kOpacities[] = {255, 128, 1, 200};

// Installs an allocator for the test's thread and puts the default back.
struct ScopedBlockAlloc {
    // The previous allocator is what setBlockAllocFunc returns, and the destructor puts it back
    // even when an ASSERT leaves the test early. Declare the scope after the images whose setup
    // needs memory.
    explicit ScopedBlockAlloc(TBlockAllocFunc fn) : prev(setBlockAllocFunc(fn)) {}
    ~ScopedBlockAlloc() { setBlockAllocFunc(prev); }
    TBlockAllocFunc prev;
};

void* refuseAll(size_t) {
    return nullptr;
}

} // namespace

// ======================================================================
// Layer composites in all modes

TEST(CBlockVMTCComposite, LayerBltToGivesTheModesPaintKernelOnEveryPixel) {
    // At 100 x 70 the grid has 4 x 3 tiles of 32 pixels, and the last column and row reach past
    // the image edge, so partly used tiles are covered too.
    CBlockVMTC src(100, 70);
    makeSparse(src, 11);
    const Pix s = flat(src);
    const auto places = placements(5, 3);
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const SLayerParam* row = getLayerParam(m);
        for (const uint8_t op : kOpacities)
            for (size_t k = 0; k < places.size(); ++k) {
                // The seed depends on mode, opacity and placement, so the runs meet varied
                // destinations while a failing one can be repeated exactly.
                const Pix d0 = tctest::randomPix(90, 80, m * 131 + op + uint32_t(k));
                Plain dst(d0);
                const Placement& pl = places[k];
                // The return value must say whether anything was left after clipping, so a
                // placement that misses the image has to give false.
                EXPECT_EQ(layerBltTo(src, dst, layerAttr(m, op), pl.pos, pl.box, false),
                          overlaps(dst.FPSZ(), src.imageSize, pl));
                // The reference runs the kernel over invisible tiles as well, which the composite
                // skips. The two agree only if every mode's fnPutA leaves the destination
                // unchanged for a source alpha of 0, so this comparison checks that rule too.
                expectSame(tctest::snapshot(dst), refPut(d0, s, pl.pos, pl.box, row->fnPutA, op),
                           modeLabel(m, op, k));
            }
    }
}

// Every pair of channel values meets in one committed layer: source blue
// and green run over all values against all destination values.
TEST(CBlockVMTCComposite, LayerBltToMatchesTheKernelOnEveryChannelPair) {
    CBlockVMTC src(256, 256);
    Pix s(256, 256), d0(256, 256);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            // Pixel (10, 3) has source blue 10, green 3, red 245 and alpha (70 + 39) & 255 = 109,
            // against destination blue 3, green 10 and red 10 ^ 3 = 9. For a fixed x, x ^ y takes
            // each of the 256 values once, so red meets all pairs too.
            s.at(x, y) = uint32_t(x) | uint32_t(y) << 8 | uint32_t(255 - x) << 16 |
                         uint32_t((x * 7 + y * 13) & 255) << 24;
            // Every fifth diagonal is made opaque, so that the opaque case of the kernels is met
            // often and not just where the alpha formula happens to give 255.
            if ((x + y) % 5 == 0) s.at(x, y) |= 0xFF000000u;
            d0.at(x, y) = uint32_t(y) | uint32_t(x) << 8 | uint32_t(x ^ y) << 16 | 0xFF000000u;
        }
    load(src, s);
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m)
        for (const uint8_t op : {uint8_t(255), uint8_t(77)}) {
            Plain dst(d0);
            layerBltTo(src, dst, layerAttr(m, op), {0, 0}, {0, 0, 256, 256}, false);
            expectSame(tctest::snapshot(dst),
                       refPut(d0, s, {0, 0}, {0, 0, 256, 256}, getLayerParam(m)->fnPutA, op),
                       modeLabel(m, op, 0));
        }
}

// The three refusals are opacity 0, a mode just past the table and a position right of the 40
// pixel wide destination. All run on the same image, so the single comparison at the end shows
// that none of them wrote.
TEST(CBlockVMTCComposite, LayerBltToWithoutOpacityOrModeDoesNothing) {
    CBlockVMTC src(64, 64);
    makeSparse(src, 3);
    const Pix d0 = tctest::randomPix(40, 40, 9);
    Plain dst(d0);
    EXPECT_FALSE(layerBltTo(src, dst, layerAttr(LM_STD, 0), {0, 0}, {0, 0, 64, 64}, false));
    EXPECT_FALSE(layerBltTo(src, dst, layerAttr(LM_MAX_NUM, 255), {0, 0}, {0, 0, 64, 64}, false));
    EXPECT_FALSE(layerBltTo(src, dst, layerAttr(LM_STD, 255), {100, 0}, {0, 0, 64, 64}, false));
    EXPECT_EQ(tctest::snapshot(dst), d0);
}

TEST(CBlockVMTCComposite, LayerBltGivesTheModesPaintKernelOnEveryPixel) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 21);
    const Pix s = flat(src);
    const auto places = placements(6, 3);
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const SLayerParam* row = getLayerParam(m);
        for (const uint8_t op : kOpacities)
            for (size_t k = 0; k < places.size(); ++k) {
                CBlockVMTC dst(130, 96);
                makeSparse(dst, m * 17 + op + uint32_t(k));
                // The flat copy must be taken before the composite, which changes dst in place.
                const Pix d0 = flat(dst);
                const Placement& pl = places[k];
                EXPECT_TRUE(layerBlt(dst, src, layerAttr(m, op), pl.pos, pl.box));
                // Comparing flat copies leaves open whether a tile was committed or only had its
                // background changed; either way the pixels must equal one kernel call each.
                expectSame(flat(dst), refPut(d0, s, pl.pos, pl.box, row->fnPutA, op), modeLabel(m, op, k));
            }
    }
}

TEST(CBlockVMTCComposite, BltWithExGivesTheKernelOnEveryPixel) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 31);
    const Pix s = flat(src);
    const auto places = placements(7, 2);
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const SLayerParam* row = getLayerParam(m);
        // Both kernels of a mode are tried, since a row may hold different ones for blt and mix;
        // the label tells them apart by comparing with fnMix.
        for (const SPixelOp& put : {row->fnBlt, row->fnMix})
            for (const uint32_t alpha : {255u, 100u, 1u})
                for (size_t k = 0; k < places.size(); ++k) {
                    CBlockVMTC dst(96, 100);
                    makeSparse(dst, m * 7 + alpha + uint32_t(k));
                    const Pix d0 = flat(dst);
                    const Placement& pl = places[k];
                    EXPECT_TRUE(bltWithEx(dst, src, pl.pos, pl.box, alpha, put));
                    const Pix want =
                        refEach(d0, s, pl.pos, pl.box, [&](sBGRA* d, uint32_t c, int32_t, int32_t) {
                            // Unlike layerBlt, bltWithEx multiplies the opacity by the source
                            // alpha before calling the kernel: a source alpha of 128 with opacity
                            // 100 reaches the kernel as about 50.
                            put(d, c, mul255(c >> 24, alpha));
                        });
                    expectSame(flat(dst), want,
                               modeLabel(m, alpha, k) + (put == row->fnMix ? " mix" : " blt"));
                }
    }
}

// The tiled images of the mipmap levels have smaller tiles; composites
// between levels of different tile sizes cut along both grids.
TEST(CBlockVMTCComposite, CompositesBetweenDifferentTileSizes) {
    // The third argument is the tile size. A source with tiles of 16 goes first into the default
    // tiles of 32, then into tiles of 8, so the source tile is once the smaller and once the
    // larger of the two.
    CBlockVMTC src(70, 50, 16);
    makeSparse(src, 41);
    const Pix s = flat(src);
    for (const Placement& pl : placements(8, 4)) {
        CBlockVMTC dst(90, 90);
        makeSparse(dst, 42);
        const Pix d0 = flat(dst);
        layerBlt(dst, src, layerAttr(LM_SCR, 180), pl.pos, pl.box);
        expectSame(flat(dst), refPut(d0, s, pl.pos, pl.box, getLayerParam(LM_SCR)->fnPutA, 180), "layerBlt");
        CBlockVMTC dst2(90, 90, 8);
        makeSparse(dst2, 43);
        const Pix d2 = flat(dst2);
        copyArea(dst2, src, pl.pos, pl.box);
        // With storePixel32 the reference is a plain overwrite, transparent pixels included, and
        // the opacity 0 passed along plays no part in it.
        expectSame(flat(dst2), refPut(d2, s, pl.pos, pl.box, storePixel32, 0), "copyArea");
    }
}

TEST(CBlockVMTCComposite, LayerBltOfOpacityZeroChangesNothing) {
    CBlockVMTC src(64, 64), dst(64, 64);
    makeSparse(src, 51);
    makeSparse(dst, 52);
    const Pix d0 = flat(dst);
    // The count is kept because the pixel comparison cannot see a tile that was committed and
    // filled with its own background.
    const int32_t commits = dst.getCommitBlockCount();
    EXPECT_FALSE(layerBlt(dst, src, layerAttr(LM_MUL, 0), 0, 0));
    EXPECT_EQ(flat(dst), d0);
    EXPECT_EQ(dst.getCommitBlockCount(), commits);
}

TEST(CBlockVMTCComposite, LayerBltSkipsInvisibleSourceTilesAndCombinesBackgrounds) {
    // With tiles of 32 pixels both images have exactly two tiles and no partly used ones, so the
    // first composite can be done on backgrounds alone.
    CBlockVMTC src(64, 32), dst(64, 32);
    // Left tile empty with the default background, right tile a visible colour.
    src.getBlockBase()[1].bgCol.all = 0x80204060u;
    dst.getBlockBase()[0].bgCol.all = 0xFF112233u;
    dst.getBlockBase()[1].bgCol.all = 0xFF445566u;
    EXPECT_TRUE(layerBlt(dst, src, layerAttr(LM_STD, 200), 0, 0));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    EXPECT_EQ(dst.getBlockBase()[0].bgCol.all, 0xFF112233u);
    sBGRA want;
    want.all = 0xFF445566u;
    // The background takes the kernel once, with the raw opacity 200, just as each pixel of a
    // committed tile would.
    putPixelColorAlpha(&want, 0x80204060u, 200);
    EXPECT_EQ(dst.getBlockBase()[1].bgCol.all, want.all);
    // A piece that covers part of an uncommitted tile commits it.
    EXPECT_TRUE(layerBlt(dst, src, layerAttr(LM_STD, 200), {0, 0}, {32, 0, 10, 10}));
    EXPECT_EQ(dst.getCommitBlockCount(), 1);
}

TEST(CBlockVMTCComposite, CompositeOfAnImageOntoItselfReadsTheSourceAsItWas) {
    CBlockVMTC img(100, 80);
    makeSparse(img, 61);
    const Pix before = flat(img);
    // The copy is made before the first composite changes img, so both operations start from the
    // same pixels and can share one reference source.
    CBlockVMTC copy(img);
    // Source and destination areas overlap with an offset of (10, 7). A walk that read pixels it
    // had already written would carry them further down and right, which the reference built from
    // the unchanged copy shows.
    const sPos at{10, 7};
    const sBox box{0, 0, 70, 60};
    EXPECT_TRUE(layerBlt(img, img, layerAttr(LM_ADD, 150), at, box));
    expectSame(flat(img), refPut(before, before, at, box, getLayerParam(LM_ADD)->fnPutA, 150), "layerBlt");
    EXPECT_TRUE(copyArea(copy, copy, at, box));
    expectSame(flat(copy), refPut(before, before, at, box, storePixel32, 0), "copyArea");
}

// ======================================================================
// Dissolve

namespace {

// The dissolve put over the source tiles in the order of the walk: bands
// of tiles from the top, tiles from the left, rows and pixels inside. Every
// pixel draws once, those of tiles without memory too.
Pix refDissolve(Pix dst, const CBlockVMTC& src, sPos p, sBox b, const SLayerBlendAttr& a) {
    if (!clipBltRect({dst.w, dst.h}, src.imageSize, p, b)) return dst;
    // This sets the state that dissolvePut works from, and each put uses up a draw. It must come
    // right before the walk, with no other dissolve in between.
    setupDissolvePut(getLayerParam(a.FLayerMode)->fnPutA.pixel, a.dizRand, a.dither);
    // cutPieces yields pieces in source coordinates, hence the subtraction of b and the addition
    // of p below. With p.x = 10 and b.x = 40, source column 45 lands on 10 + 45 - 40 = 15.
    src.cutPieces(b, [&](const sBox& piece) {
        for (int32_t y = piece.y; y < piece.y + piece.h; ++y)
            for (int32_t x = piece.x; x < piece.x + piece.w; ++x) {
                sBGRA d;
                d.all = dst.at(p.x + x - b.x, p.y + y - b.y);
                // Invisible pixels are put as well. Leaving one out would save a draw and shift
                // the pattern for all pixels after it in the walk.
                dissolvePut(&d, src.getColor(x, y), a.FOpacity);
                dst.at(p.x + x - b.x, p.y + y - b.y) = d.all;
            }
    });
    return dst;
}

SLayerBlendAttr dithered(uint32_t mode, uint8_t opacity, uint8_t level, uint32_t seed) {
    SLayerBlendAttr a = layerAttr(mode, opacity);
    a.ditherEnable = true;
    a.dither = level;
    // The generator is seeded here with the range 0 to 255, matching the scale of the dither
    // level. Equal seeds give equal patterns.
    initRand(a.dizRand, seed, 0, 255);
    return a;
}

} // namespace

TEST(CBlockVMTCComposite, DitheredLayerBltToDissolvesInWalkOrderWithTheLayersGenerator) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 71);
    for (const uint32_t m : {uint32_t(LM_STD), uint32_t(LM_SCR), uint32_t(LM_MUL)})
        for (const Placement& pl : placements(9, 2)) {
            // The attributes are const, so the reference and both composites start from the same
            // generator state; a composite cannot pass an advanced generator on to the next.
            const SLayerBlendAttr a = dithered(m, 230, 128, 4321 + m);
            const Pix d0 = tctest::randomPix(90, 80, 5 + m);
            Plain dst(d0), again(d0);
            const Pix want = refDissolve(d0, src, pl.pos, pl.box, a);
            EXPECT_TRUE(layerBltTo(src, dst, a, pl.pos, pl.box, false));
            expectSame(tctest::snapshot(dst), want, "dissolve");
            // The layer's generator is copied, so a redraw (whole or part)
            // gives the same pattern.
            EXPECT_TRUE(layerBltTo(src, again, a, pl.pos, pl.box, true));
            expectSame(tctest::snapshot(again), want, "redraw");
        }
}

// The same pixels held with every tile in memory.
void commitEveryTile(CBlockVMTC& img) {
    // Tiles that already hold memory are passed to commitBlock too, and it must return true for
    // them. New tiles must show their former background, which the calling test checks by
    // comparing flat copies.
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        EXPECT_TRUE(img.commitBlock(&p));
    }
}

// Which pixels a dissolve draws follows their place in the walk, never
// which tiles of the layer hold memory: a layer whose transparent tiles
// were given back composites like the same pixels all held in memory, into
// a plain image and into a tiled one.
TEST(CBlockVMTCComposite, DissolveDrawsForEveryPixelWhicheverTilesHoldMemory) {
    CBlockVMTC sparse(100, 70);
    makeSparse(sparse, 73, 45);
    CBlockVMTC dense(sparse);
    commitEveryTile(dense);
    // These two conditions make the test meaningful: equal pixels, but more tiles in memory in the
    // dense copy. If the counts were equal, the two runs could take the same path and prove
    // nothing.
    ASSERT_EQ(flat(sparse).v, flat(dense).v);
    ASSERT_GT(dense.getCommitBlockCount(), sparse.getCommitBlockCount());
    CBlockVMTC under(90, 80);
    makeSparse(under, 6);
    const SLayerBlendAttr a = dithered(LM_STD, 230, 128, 2024);
    for (const Placement& pl : placements(11, 3)) {
        const Pix d0 = tctest::randomPix(90, 80, 17);
        Plain fromSparse(d0), fromDense(d0);
        EXPECT_TRUE(layerBltTo(sparse, fromSparse, a, pl.pos, pl.box, false));
        EXPECT_TRUE(layerBltTo(dense, fromDense, a, pl.pos, pl.box, false));
        expectSame(tctest::snapshot(fromSparse), tctest::snapshot(fromDense), "layerBltTo");

        CBlockVMTC intoSparse(under), intoDense(under);
        const SPixelOp mix = getLayerParam(LM_STD)->fnMix;
        // bltWithEx knows nothing of the dissolve, so the test sets its state itself. It must be
        // set again before the second run, or that run would continue with the draws where the
        // first one stopped.
        setupDissolvePut(mix.pixel, a.dizRand, a.dither);
        bltWithEx(intoSparse, sparse, pl.pos, pl.box, 200, dissolvePut);
        setupDissolvePut(mix.pixel, a.dizRand, a.dither);
        bltWithEx(intoDense, dense, pl.pos, pl.box, 200, dissolvePut);
        expectSame(flat(intoSparse), flat(intoDense), "bltWithEx");
    }
}

TEST(CBlockVMTCComposite, DissolveLeavesPartOfTheLayerOut) {
    CBlockVMTC src(64, 64);
    // Colour and alpha are set in two calls, giving opaque blue. At opacity 255 a put pixel
    // becomes exactly 0xFF0000FF over the opaque black destination, so the count below can test
    // for equality.
    src.fillImageAll(0x000000FFu);
    src.setAlphaAll(255);
    const Pix d0(64, 64, 0xFF000000u);
    Plain dst(d0);
    layerBltTo(src, dst, dithered(LM_STD, 255, 128, 99), {0, 0}, {0, 0, 64, 64}, false);
    int32_t put = 0;
    for (const uint32_t c : tctest::snapshot(dst).v) put += c == 0xFF0000FFu ? 1 : 0;
    // Level 128 of 255 puts about half of the pixels.
    EXPECT_GT(put, 64 * 64 * 2 / 5);
    // The bounds are 4096 * 2 / 5 = 1638 and 4096 * 3 / 5 = 2457, both exclusive, around the
    // expected 2048. A dissolve that puts everything or nothing falls far outside.
    EXPECT_LT(put, 64 * 64 * 3 / 5);
}

// ======================================================================
// From the tiled image into a plain image

TEST(CBlockVMTCComposite, BltToCopiesCommittedTilesWithAlphaAndStoresBackgrounds) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 81);
    const Pix s = flat(src);
    const auto skip = skippedPixels(src);
    for (const uint32_t alpha : {255u, 128u, 0u})
        for (const bool fast : {false, true})
            for (const Placement& pl : placements(10, 3)) {
                // The seed depends on the opacity alone, so the fast and the slow run start from
                // equal destinations.
                const Pix d0 = tctest::randomPix(90, 80, alpha + 3);
                Plain dst(d0);
                EXPECT_TRUE(bltTo(src, dst, pl.pos, pl.box, alpha, fast));
                const Pix want =
                    refEach(d0, s, pl.pos, pl.box, [&](sBGRA* d, uint32_t c, int32_t x, int32_t y) {
                        const SBlockPack* t = src.blockOfPixel(x, y);
                        // An uncommitted tile stores its background as it is and ignores the
                        // opacity, so even alpha 0 writes it; only fast leaves invisible
                        // backgrounds out. A committed tile is copied raw at 255, transparent
                        // pixels included, and otherwise goes through pixelPutAlpha.
                        if (!t->commit) {
                            if (!fast || !skip[size_t(y) * 100 + size_t(x)]) d->all = c;
                        } else if (alpha == 255) {
                            d->all = c;
                        } else {
                            pixelPutAlpha(d, c, alpha);
                        }
                    });
                expectSame(tctest::snapshot(dst), want, "alpha " + std::to_string(alpha));
            }
}

TEST(CBlockVMTCComposite, BltToOfAnEmptyImageFillsTheDefaultUnlessFast) {
    CBlockVMTC src(64, 64);
    const Pix d0(40, 40, 0xFF102030u);
    Plain slow(d0), fast(d0);
    // The position is given without a box, so the whole source is meant. From (5, 5) only 35 of
    // its 64 columns and rows fit into the destination, and opacity 128 must not weaken the stored
    // background.
    EXPECT_TRUE(bltTo(src, slow, 5, 5, 128, false));
    EXPECT_TRUE(bltTo(src, fast, 5, 5, 128, true));
    EXPECT_EQ(tctest::snapshot(fast), d0);
    Pix want = d0;
    for (int32_t y = 5; y < 40; ++y)
        for (int32_t x = 5; x < 40; ++x) want.at(x, y) = 0x00FFFFFFu;
    EXPECT_EQ(tctest::snapshot(slow), want);
}

TEST(CBlockVMTCComposite, CopyToExCopiesPixelsAndEveryBackground) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 91);
    const Pix s = flat(src);
    for (const Placement& pl : placements(11, 4)) {
        const Pix d0 = tctest::randomPix(80, 90, 1);
        Plain dst(d0);
        CopyToEx(src, dst, pl.pos, pl.box);
        // No tile is left out: an invisible background also overwrites the destination, colour and
        // zero alpha alike, where a fast bltTo would keep the old pixels.
        expectSame(tctest::snapshot(dst), refPut(d0, s, pl.pos, pl.box, storePixel32, 0), "CopyToEx");
    }
}

TEST(CBlockVMTCComposite, BltToExScalesAndBlendToExPassesTheOpacity) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 101);
    const Pix s = flat(src);
    const auto skip = skippedPixels(src);
    // The list mixes kernels that heed the source alpha with ones like pixelPutAlpha that do not,
    // so wrong scaling or a missing skip shows in at least some of them.
    std::vector<SPixelOp> puts = {bltOf(LM_SCR), mixOf(LM_STD), opPixelPutAlpha, SPixelOp{putAddTable},
                                  mixOf(LM_PASSTHROUGH)};
    // Every mode's paint kernel: the ones with a row twin take the row path.
    for (int32_t m = 0; m < LM_MAX_NUM; ++m) puts.push_back(getLayerParam(TLayerMode(m))->fnPutA);
    for (const SPixelOp& put : puts)
        for (const uint32_t alpha : {255u, 90u})
            for (const Placement& pl : placements(12, 2)) {
                const Pix d0 = tctest::randomPix(90, 80, alpha);
                Plain scaled(d0), fixed(d0);
                bltToEx(src, scaled, pl.pos, pl.box, alpha, put);
                blendToEx(src, fixed, pl.pos, pl.box, alpha, put);
                // One reference serves both calls. bltToEx multiplies the opacity by the source
                // alpha, blendToEx hands it over unchanged: source alpha 0 with opacity 90 gives
                // the kernel 0 in the first and 90 in the second.
                const auto refWith = [&](bool scale) {
                    return refEach(d0, s, pl.pos, pl.box, [&](sBGRA* d, uint32_t c, int32_t x, int32_t y) {
                        // The skip has to be explicit, because with the unscaled opacity a kernel
                        // that ignores the source alpha would paint the colour of an invisible
                        // background.
                        if (skip[size_t(y) * 100 + size_t(x)]) return;
                        put(d, c, scale ? mul255(c >> 24, alpha) : alpha);
                    });
                };
                expectSame(tctest::snapshot(scaled), refWith(true), "bltToEx");
                expectSame(tctest::snapshot(fixed), refWith(false), "blendToEx");
            }
    const Pix d0 = tctest::randomPix(90, 80, 4);
    Plain dst(d0);
    bltToEx(src, dst, {0, 0}, {0, 0, 100, 70}, 0, bltOf(LM_SCR));
    // storePixel32 overwrites whatever opacity it is given, so the destination survives only if
    // blendToEx returns before any kernel call at opacity 0.
    blendToEx(src, dst, {0, 0}, {0, 0, 100, 70}, 0, storePixel32);
    EXPECT_EQ(tctest::snapshot(dst), d0);
}

TEST(CBlockVMTCComposite, MixToMixesPixelsAndBackgroundsLikeThePlainImage) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 111);
    // The reference is the plain image's own mixWith and mixWithEx on the flattened source, so
    // invisible backgrounds count as ordinary pixels here and are not skipped. A change to the
    // plain image's mixing changes what is expected.
    const Plain s(flat(src));
    const sTCMixParam mix = makeOldLayerMixParam(*getLayerParam(LM_STD), *getLayerParam(LM_OVLY), false);
    for (const Placement& pl : placements(13, 3))
        for (const uint32_t dA : {255u, 128u}) {
            const Pix d0 = tctest::randomPix(90, 80, dA);
            Plain got(d0), want(d0), gotEx(d0), wantEx(d0);
            EXPECT_TRUE(mixTo(src, got, pl.pos, pl.box, dA, 200, putPixelAlphaOver));
            want.mixWith(s, pl.pos, pl.box, dA, 200, putPixelAlphaOver);
            expectSame(tctest::snapshot(got), tctest::snapshot(want), "mixTo");
            EXPECT_TRUE(mixToEx(src, gotEx, pl.pos, pl.box, dA, 200, mix));
            wantEx.mixWithEx(s, pl.pos, pl.box, dA, 200, mix);
            expectSame(tctest::snapshot(gotEx), tctest::snapshot(wantEx), "mixToEx");
        }
}

TEST(CBlockVMTCComposite, LayerOldBltToUsesTheOlderTableAndSkipsInvisibleBackgrounds) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 121);
    const Pix s = flat(src);
    const auto skip = skippedPixels(src);
    for (const uint32_t m : {uint32_t(LM_MUL), uint32_t(LM_ADD), uint32_t(LM_SUB), uint32_t(LM_SCR)})
        for (const Placement& pl : placements(14, 2)) {
            const Pix d0 = tctest::randomPix(90, 80, m);
            Plain dst(d0);
            // The older composite takes its kernel from getOldLayerBlendParam instead of the mode
            // table, and passes the opacity 170 without scaling it by the source alpha.
            EXPECT_TRUE(layerOldBltTo(src, dst, layerAttr(m, 170), pl.pos, pl.box));
            const SPixelOp put = getOldLayerBlendParam(m).fnPut;
            const Pix want = refEach(d0, s, pl.pos, pl.box, [&](sBGRA* d, uint32_t c, int32_t x, int32_t y) {
                if (!skip[size_t(y) * 100 + size_t(x)]) put(d, c, 170);
            });
            expectSame(tctest::snapshot(dst), want, "mode " + std::to_string(m));
        }
}

// A layer of a large paper painted in one row of tiles, composited whole
// onto an empty image: the clear tiles of the source change nothing, so the
// destination must get tile records for the painted row alone, on one
// thread and when the rows are shared out.
TEST(CBlockVMTCComposite, AClearSourceGivesTheDestinationNoTileRecords) {
    // With tiles of 32 pixels the grid is 128 x 128, so records for all tiles would be 128 times
    // those of the one painted row.
    constexpr int32_t kSide = 4096, kRow = 50, kCol = 10;
    CBlockVMTC src(kSide, kSide);
    ASSERT_TRUE(src.isEnable());
    SBlockPack* painted = src.seekBlockBP(kCol, kRow, true);
    ASSERT_TRUE(painted && painted->commit);
    // The colour is masked to 24 bits, so every pixel has an alpha of exactly 128 and a colour
    // that varies with k. The painted tile is thus visible everywhere and must reach the
    // destination.
    for (uint32_t k = 0; k < src.unitBytes / 4; ++k)
        reinterpret_cast<uint32_t*>(painted->vAddr)[k] = 0x80000000u | (k * 2654435761u & 0x00FFFFFFu);
    const SPixelOp put = getLayerParam(LM_STD)->fnPutA;
    const struct {
        const char* name;
        std::function<bool(CBlockVMTC&)> run;
    } kComposites[] = {
        {"layerBlt", [&](CBlockVMTC& d) { return layerBlt(d, src, layerAttr(LM_MUL, 200), 0, 0); }},
        {"bltWithEx",
         [&](CBlockVMTC& d) {
             return bltWithEx(d, src, {0, 0}, boxFromSize(src.imageSize), 180, put);
         }},
        {"oldBltTo",
         [&](CBlockVMTC& d) {
             return oldBltTo(src, d, layerAttr(LM_SCR, 255), {0, 0}, boxFromSize(src.imageSize));
         }},
    };
    // A fresh destination is built for each run, since tile records made by one composite would
    // hide those that the next one should not make.
    for (const int32_t threads : {1, 4})
        for (const auto& c : kComposites) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << threads << " threads");
            CPixelThreadsScope use(threads);
            CBlockVMTC dst(kSide, kSide);
            ASSERT_TRUE(dst.isEnable());
            EXPECT_TRUE(c.run(dst));
            // The grid must hold the records of a single row, here 128 of them. Together with the
            // row check below, this fixes which row was made and that no other was.
            EXPECT_EQ(dst.gridHeldBytes(), uint64_t(dst.repSize.x) * sizeof(SBlockPack));
            EXPECT_TRUE(dst.rowReady(kRow));
            EXPECT_EQ(dst.getCommitBlockCount(), 1);
            EXPECT_TRUE(dst.peekBlock(kCol, kRow)->commit);
            // This pixel lies in a row without records; reading it must still give the default
            // background.
            EXPECT_EQ(dst.getColor(0, 0), 0x00FFFFFFu);
        }
}

// ======================================================================
// Into channels

TEST(CBlockVMTCComposite, ChannelFormsScreenPixelsAndDifferOnVisibleBackgroundsOnly) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 131);
    const Pix s = flat(src);
    for (const TChannelType t : {ctBlue, ctGreen, ctRed, ctAlpha})
        for (const Placement& pl : placements(15, 3)) {
            TChannel now, old;
            ASSERT_TRUE(now.Resize(80, 90));
            ASSERT_TRUE(old.Resize(80, 90));
            std::mt19937 rng(t);
            // Both channels get the same random start values, so that the two forms differ only by
            // their handling of backgrounds.
            for (int32_t y = 0; y < 90; ++y)
                for (int32_t x = 0; x < 80; ++x) *now.seek(x, y) = *old.seek(x, y) = uint8_t(rng());
            const tctest::Bytes c0 = tctest::snapshot(now);
            EXPECT_TRUE(bltToChannel(src, now, pl.pos, pl.box, t));
            EXPECT_TRUE(bltToChannelBefore5504(src, old, pl.pos, pl.box, t));
            tctest::Bytes wantNow = c0, wantOld = c0;
            sPos p = pl.pos;
            sBox b = pl.box;
            // Every placement drawn from this seed has to overlap. If placements or its seed
            // change and one misses, the test stops here instead of comparing unclipped boxes.
            ASSERT_TRUE(clipBltRect({80, 90}, {100, 70}, p, b));
            for (int32_t y = 0; y < b.h; ++y)
                for (int32_t x = 0; x < b.w; ++x) {
                    const SBlockPack* tile = src.blockOfPixel(b.x + x, b.y + y);
                    if (!tile->commit && tile->bgCol.A == 0) continue;
                    // The channel type doubles as the byte index in the pixel, so the shift picks
                    // the wanted component; the source alpha does not weight it.
                    const uint32_t v = (s.at(b.x + x, b.y + y) >> (8 * t)) & 255u;
                    uint8_t& n = wantNow.at(p.x + x, p.y + y);
                    // Screen of old and new value. With 100 in the channel and 200 in the pixel
                    // the result is 100 + 200 - 78 = 222.
                    n = uint8_t(n + v - mul255(n, v));
                    uint8_t& o = wantOld.at(p.x + x, p.y + y);
                    // The older form screens only committed tiles and stores the value of a
                    // visible background outright, so the same 100 and 200 end as 200 there and as
                    // 222 in the newer form.
                    o = tile->commit ? uint8_t(o + v - mul255(o, v)) : uint8_t(v);
                }
            EXPECT_EQ(tctest::snapshot(now), wantNow);
            EXPECT_EQ(tctest::snapshot(old), wantOld);
        }
}

TEST(CBlockVMTCComposite, RedTileScreenedIntoZerosGivesFull) {
    CBlockVMTC src(32, 32);
    // Setting one pixel first gives the tile memory, so the fill and the alpha go into real pixels
    // and the committed path is tested; the count below confirms it.
    src.setPixel(0, 0, 0xFFFF0000u);
    src.fillImageAll(0xFF0000u);
    src.setAlphaAll(255);
    ASSERT_EQ(src.getCommitBlockCount(), 1);
    TChannel ch;
    ASSERT_TRUE(ch.Resize(32, 32));
    for (int32_t y = 0; y < 32; ++y) std::fill_n(ch.seek(0, y), 32, uint8_t(0));
    EXPECT_TRUE(bltToChannel(src, ch, {0, 0}, {0, 0, 32, 32}, ctRed));
    EXPECT_EQ(ch.getColor(17, 9), 255);
    // Blue is 0 in the source, and screening with 0 leaves 255 as it was. A form that stored the
    // value would bring the channel back to 0.
    EXPECT_TRUE(bltToChannel(src, ch, {0, 0}, {0, 0, 32, 32}, ctBlue));
    EXPECT_EQ(ch.getColor(17, 9), 255);
}

TEST(CBlockVMTCComposite, CopyToChannelOnlyClips) {
    CBlockVMTC src(64, 64);
    makeSparse(src, 141);
    TChannel ch;
    ASSERT_TRUE(ch.Resize(20, 20));
    // The value 7 makes a write of 0 or of random source values visible in the comparison at the
    // end.
    for (int32_t y = 0; y < 20; ++y) std::fill_n(ch.seek(0, y), 20, uint8_t(7));
    const tctest::Bytes c0 = tctest::snapshot(ch);
    EXPECT_TRUE(copyToChannel(src, ch, {-5, -5}, {0, 0, 64, 64}, ctRed));
    // The position is exactly the channel's width, and in the next call the box starts exactly at
    // the source's width. Both are the first values that leave nothing to copy.
    EXPECT_FALSE(copyToChannel(src, ch, {20, 0}, {0, 0, 64, 64}, ctRed));
    EXPECT_FALSE(copyToChannel(src, ch, {0, 0}, {64, 0, 10, 10}, ctRed));
    EXPECT_EQ(tctest::snapshot(ch), c0);
}

// ======================================================================
// From a plain image into the tiled image

TEST(CBlockVMTCComposite, BltFromBlitsAndCommitsEveryTileTouched) {
    const Pix s = tctest::randomPix(70, 60, 151);
    const Plain src(s);
    for (const uint32_t alpha : {255u, 99u})
        for (const Placement& pl : placements(16, 3)) {
            CBlockVMTC dst(100, 90);
            makeSparse(dst, alpha);
            const Pix d0 = flat(dst);
            Plain want(d0);
            // The plain image's bltEx gives both the expected pixels and the expected return
            // value, so bltFrom has to agree with it on misses too.
            const bool any = src.bltEx(want, pl.pos, pl.box, alpha);
            EXPECT_EQ(bltFrom(dst, src, pl.pos, pl.box, alpha), any);
            expectSame(flat(dst), tctest::snapshot(want), "bltFrom");
            sPos p = pl.pos;
            sBox b = pl.box;
            // The commit check needs the clipped area; a placement that misses touches no tile and
            // has nothing more to check.
            if (!clipBltRect({100, 90}, {70, 60}, p, b)) continue;
            // Each tile reached must hold memory afterwards, even where the source pixels put
            // nothing visible. Skipping transparent source areas would fail here although the
            // pixels agree.
            for (int32_t y = p.y; y < p.y + b.h; ++y)
                for (int32_t x = p.x; x < p.x + b.w; ++x) ASSERT_TRUE(dst.blockOfPixel(x, y)->commit);
        }
}

TEST(CBlockVMTCComposite, BltFromExPutsScaledSourcePixels) {
    const Pix s = tctest::randomPix(70, 60, 161);
    const Plain src(s);
    for (const SPixelOp& put : {mixOf(LM_STD), bltOf(LM_OVLY), mixOf(LM_HUE), SPixelOp{putMulTable}})
        for (const Placement& pl : placements(17, 3)) {
            CBlockVMTC dst(100, 90);
            makeSparse(dst, 162);
            const Pix d0 = flat(dst);
            EXPECT_TRUE(bltFromEx(dst, src, pl.pos, pl.box, 180, put));
            Pix want = d0;
            sPos p = pl.pos;
            sBox b = pl.box;
            if (clipBltRect({100, 90}, {70, 60}, p, b))
                for (int32_t y = 0; y < b.h; ++y)
                    for (int32_t x = 0; x < b.w; ++x) {
                        sBGRA d;
                        d.all = want.at(p.x + x, p.y + y);
                        const uint32_t c = s.at(b.x + x, b.y + y);
                        // The opacity 180 is scaled by each source pixel's alpha, as in bltWithEx,
                        // so a transparent source pixel calls the kernel with 0.
                        put(&d, c, mul255(c >> 24, 180));
                        want.at(p.x + x, p.y + y) = d.all;
                    }
            expectSame(flat(dst), want, "bltFromEx");
        }
}

TEST(CBlockVMTCComposite, BltFromExWithoutOpacityOrMemory) {
    const Plain src(tctest::randomPix(40, 40, 171));
    CBlockVMTC dst(64, 64);
    // Opacity 0 and a position outside the image count as success with nothing to do; neither may
    // commit a tile. False is kept for tiles that got no memory.
    EXPECT_TRUE(bltFromEx(dst, src, {0, 0}, {0, 0, 40, 40}, 0, blendPixelNormal));
    EXPECT_TRUE(bltFromEx(dst, src, {100, 0}, {0, 0, 40, 40}, 255, blendPixelNormal));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    ScopedUiServices ui;
    // The allocator is replaced only after dst has been built, so the refusal concerns just the
    // tiles that the write asks for.
    ScopedBlockAlloc refuse(&refuseAll);
    EXPECT_FALSE(bltFromEx(dst, src, {0, 0}, {0, 0, 40, 40}, 255, blendPixelNormal));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    // The failure reaches the caller; the tile store shows nothing.
    EXPECT_TRUE(ui.ui.warnings.empty());
}

// Refuses every tile after the first n it is asked for.
int32_t g_tilesLeft = 0;
// The counter falls with every request, refused ones too, and goes below zero. It must be set anew
// before each use: with 2, the first two requests get memory and the third and later ones get
// null.
void* someTiles(size_t bytes) {
    return g_tilesLeft-- > 0 ? std::malloc(bytes) : nullptr;
}

TEST(CBlockVMTCComposite, WritesIntoTilesWithoutMemoryReportTheLoss) {
    const Plain src(tctest::randomPix(64, 64, 173));
    TChannel ch;
    ASSERT_TRUE(ch.Resize(64, 64));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) *ch.seek(x, y) = uint8_t(x * 4 + y);
    using Write = std::function<bool(CBlockVMTC&)>;
    const std::pair<const char*, Write> writes[] = {
        {"bltFrom",
         [&](CBlockVMTC& d) {
             return bltFrom(d, src, {0, 0}, {0, 0, 64, 64}, 255);
         }},
        {"mixFrom",
         [&](CBlockVMTC& d) {
             return mixFrom(d, src, {0, 0}, {0, 0, 64, 64}, 255);
         }},
        {"bltFromCH",
         [&](CBlockVMTC& d) {
             return bltFromCH(d, ch, {0, 0}, {0, 0, 64, 64}, 0xFF102030u, putPixelAlphaOver);
         }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        CBlockVMTC whole(64, 64), part(64, 64);
        // The complete write runs first with the normal allocator and gives the pixels that the
        // cut write is measured against.
        EXPECT_TRUE(write(whole));
        // Two of the four tiles get memory: the answer says the area did not
        // arrive whole, and the tiles that had memory hold what the
        // uncut write put there.
        g_tilesLeft = 2;
        {
            // The inner scope puts the normal allocator back before the checks below.
            ScopedBlockAlloc some(&someTiles);
            EXPECT_FALSE(write(part));
        }
        ASSERT_EQ(part.getCommitBlockCount(), 2);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const SBlockPack* p = part.blockOfPixel(x, y);
                // Which two tiles got memory is left open; the check asks each tile instead of
                // assuming an order of the walk. Tiles without memory are passed over, since their
                // pixels were lost.
                if (p && p->commit) {
                    ASSERT_EQ(part.getColor(x, y), whole.getColor(x, y)) << x << "," << y;
                }
            }
    }
}

TEST(CBlockVMTCComposite, MixFromMergesAndBltFromCHPutsTheChannel) {
    const Pix s = tctest::randomPix(70, 60, 181);
    const Plain src(s);
    TChannel ch;
    ASSERT_TRUE(ch.Resize(70, 60));
    std::mt19937 rng(182);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 70; ++x) *ch.seek(x, y) = uint8_t(rng() % 3 == 0 ? 0 : rng());
    for (const Placement& pl : placements(18, 3)) {
        CBlockVMTC merged(100, 90), painted(100, 90);
        makeSparse(merged, 183);
        makeSparse(painted, 184);
        Plain wantMerged(flat(merged)), wantPainted(flat(painted));
        mixFrom(merged, src, pl.pos, pl.box, 17);
        // The reference merges at 255 while mixFrom is given 17, so equality requires that this
        // argument does not weaken the merge.
        src.bltPartEx2(wantMerged, pl.pos, pl.box, 255, mergeStd);
        expectSame(flat(merged), tctest::snapshot(wantMerged), "mixFrom");
        bltFromCH(painted, ch, pl.pos, pl.box, 0xFF2080C0u, putPixelAlphaOver);
        wantPainted.copyArea(ch, pl.pos, pl.box, 0xFF2080C0u, putPixelAlphaOver);
        expectSame(flat(painted), tctest::snapshot(wantPainted), "bltFromCH");
    }
}

// ======================================================================
// Between tiled images

TEST(CBlockVMTCComposite, CopyAreaIsExactAndKeepsUniformTilesEmpty) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 191);
    const Pix s = flat(src);
    for (const Placement& pl : placements(19, 4)) {
        CBlockVMTC dst(90, 100);
        makeSparse(dst, 192);
        const Pix d0 = flat(dst);
        copyArea(dst, src, pl.pos, pl.box);
        expectSame(flat(dst), refPut(d0, s, pl.pos, pl.box, storePixel32, 0), "copyArea");
    }
    // Whole uncommitted tiles under uncommitted tiles take the background
    // and stay empty.
    CBlockVMTC empty(96, 64), dst(96, 64);
    // The grid is 3 x 2 tiles, so index 4 is column 1 of row 1. A copy that mixed up rows and
    // columns would put the colour elsewhere.
    empty.getBlockBase()[4].bgCol.all = 0x80112233u;
    EXPECT_TRUE(copyArea(dst, empty));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    EXPECT_EQ(dst.getBlockBase()[4].bgCol.all, 0x80112233u);
}

TEST(CBlockVMTCComposite, CopyAreaOfAnEmptySourceFillsCommittedTilesUntilShrunk) {
    CBlockVMTC empty(64, 64), dst(64, 64);
    // At 100 percent every tile is committed, so the empty source meets only tile memory and the
    // background shortcut cannot apply.
    makeSparse(dst, 201, 100);
    ASSERT_EQ(dst.getCommitBlockCount(), 4);
    EXPECT_TRUE(copyArea(dst, empty));
    // Copying an empty tile over a committed one writes the background into its memory and keeps
    // that memory. Only shrinkMemory finds the tiles uniform and gives all four back.
    EXPECT_EQ(dst.getCommitBlockCount(), 4);
    expectSame(flat(dst), Pix(64, 64, 0x00FFFFFFu), "filled");
    EXPECT_EQ(dst.shrinkMemory(false), 4);
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
}

TEST(CBlockVMTCComposite, CopyAreaWithAlphaIsBltWithExOfTheNormalMix) {
    CBlockVMTC src(100, 70), a(90, 90), b(90, 90);
    makeSparse(src, 211);
    // The same seed makes both destinations equal at the start, so any difference at the end comes
    // from the two calls.
    makeSparse(a, 212);
    makeSparse(b, 212);
    EXPECT_TRUE(copyArea(a, src, {5, -3}, {2, 2, 90, 90}, 140));
    EXPECT_TRUE(bltWithEx(b, src, {5, -3}, {2, 2, 90, 90}, 140, blendPixelNormal));
    expectSame(flat(a), flat(b), "copyArea");
}

TEST(CBlockVMTCComposite, BltWithExAndBlendWithExEdges) {
    CBlockVMTC src(64, 64), dst(64, 64);
    makeSparse(src, 221);
    // No opacity, or nothing left after clipping: true, nothing changes.
    EXPECT_TRUE(bltWithEx(dst, src, {0, 0}, {0, 0, 64, 64}, 0, blendPixelNormal));
    EXPECT_TRUE(blendWithEx(dst, src, {0, 0}, {0, 0, 64, 64}, 0, blendPixelNormal));
    EXPECT_TRUE(bltWithEx(dst, src, {64, 0}, {0, 0, 64, 64}, 255, blendPixelNormal));
    // One check covers the three calls above: had any of them committed a tile, the count would no
    // longer be 0.
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    // Invisible source backgrounds add nothing to bltWithEx.
    CBlockVMTC empty(64, 64);
    EXPECT_TRUE(bltWithEx(dst, empty, {0, 0}, {0, 0, 64, 64}, 255, blendPixelNormal));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    ScopedUiServices ui;
    ScopedBlockAlloc refuse(&refuseAll);
    // The committed tiles of src need memory in the still empty destination, so with every request
    // refused both calls must report failure, unlike the harmless cases above.
    EXPECT_FALSE(bltWithEx(dst, src, {0, 0}, {0, 0, 64, 64}, 255, blendPixelNormal));
    EXPECT_FALSE(blendWithEx(dst, src, {0, 0}, {0, 0, 64, 64}, 255, blendPixelNormal));
}

TEST(CBlockVMTCComposite, BlendWithExPutsTheOpacityUnscaledAlsoForInvisibleBackgrounds) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 231);
    const Pix s = flat(src);
    for (const SPixelOp& put : {opStorePixel32, opPixelPutAlpha, mixOf(LM_DARK), SPixelOp{fadeAlphaPut}})
        for (const Placement& pl : placements(20, 3)) {
            CBlockVMTC dst(90, 100);
            makeSparse(dst, 232);
            const Pix d0 = flat(dst);
            EXPECT_TRUE(blendWithEx(dst, src, pl.pos, pl.box, 150, put));
            // refPut puts every pixel with opacity 150, invisible backgrounds included. This is
            // where blendWithEx parts from bltWithEx, which scales the opacity and skips such
            // tiles, and from blendToEx, which skips them too.
            expectSame(flat(dst), refPut(d0, s, pl.pos, pl.box, put, 150), "blendWithEx");
        }
}

TEST(CBlockVMTCComposite, MixWithAndMixWithExFollowThePlainImageRules) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 241, 30);
    const Plain s(flat(src));
    const sTCMixParam mix = *getLayerMergeMixParam(LM_SOFTLIGHT);
    for (const Placement& pl : placements(21, 4))
        for (const uint32_t dA : {255u, 128u})
            for (const uint32_t sA : {255u, 60u, 0u}) {
                // Mostly empty tiles, so that backgrounds meet backgrounds.
                CBlockVMTC a(90, 100), b(90, 100);
                makeSparse(a, 242, 30);
                makeSparse(b, 243, 30);
                Plain wantA(flat(a)), wantB(flat(b));
                mixWith(a, src, pl.pos, pl.box, dA, sA, putPixelAlphaOver);
                wantA.mixWith(s, pl.pos, pl.box, dA, sA, putPixelAlphaOver);
                expectSame(flat(a), tctest::snapshot(wantA), "mixWith");
                mixWithEx(b, src, pl.pos, pl.box, dA, sA, mix);
                wantB.mixWithEx(s, pl.pos, pl.box, dA, sA, mix);
                expectSame(flat(b), tctest::snapshot(wantB), "mixWithEx");
            }
}

TEST(CBlockVMTCComposite, MixWithOnAWholeEmptyTileScalesItsBackgroundAlone) {
    CBlockVMTC src(32, 32), dst(32, 32);
    src.getBlockBase()[0].bgCol.all = 0x00000000u;
    dst.getBlockBase()[0].bgCol.all = 0xC8405060u; // alpha 200
    // The whole tile is covered and both sides are uncommitted, so the mix works on the two
    // backgrounds only. pixelPutAlpha ignores the source's alpha of 0 and puts its black at full
    // weight, which turns the colour 0x405060 to 0.
    EXPECT_TRUE(mixWith(dst, src, {0, 0}, {0, 0, 32, 32}, 128, 0xFF, pixelPutAlpha));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    // MulTable[200][128] = 100, then the put (which keeps the alpha).
    EXPECT_EQ(dst.getBlockBase()[0].bgCol.all, 0x64000000u);
}

TEST(CBlockVMTCComposite, OldBltToPutsTheOlderKernelAndMakesTheAreaOpaque) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 251);
    const Pix s = flat(src);
    const auto skip = skippedPixels(src);
    for (const uint32_t m : {uint32_t(LM_MUL), uint32_t(LM_SUB), uint32_t(LM_DIF)})
        for (const Placement& pl : placements(22, 3)) {
            // Every destination tile holds memory, so every pixel reached
            // is made opaque.
            CBlockVMTC dst(90, 100);
            makeSparse(dst, 252, 100);
            const Pix d0 = flat(dst);
            EXPECT_EQ(oldBltTo(src, dst, layerAttr(m, 190), pl.pos, pl.box),
                      overlaps(dst.imageSize, src.imageSize, pl));
            const SPixelOp put = getOldLayerBlendParam(m).fnPut;
            const Pix want = refEach(d0, s, pl.pos, pl.box, [&](sBGRA* d, uint32_t c, int32_t x, int32_t y) {
                // Pixels of skipped tiles keep their old alpha. The others become opaque even
                // where the source pixel itself is transparent, since the alpha is set after the
                // put whatever the kernel did.
                if (skip[size_t(y) * 100 + size_t(x)]) return;
                put(d, c, 190);
                d->A = 255;
            });
            expectSame(flat(dst), want, "mode " + std::to_string(m));
        }
    // A whole empty tile under an empty visible tile: the background alone
    // takes the put, its alpha untouched.
    CBlockVMTC empty(32, 32), dst(32, 32);
    empty.getBlockBase()[0].bgCol.all = 0xFF808080u;
    dst.getBlockBase()[0].bgCol.all = 0x40FFFFFFu;
    EXPECT_TRUE(oldBltTo(empty, dst, layerAttr(LM_MUL, 255), {0, 0}, {0, 0, 32, 32}));
    EXPECT_EQ(dst.getCommitBlockCount(), 0);
    sBGRA want;
    want.all = 0x40FFFFFFu;
    // The expected background comes from the put alone, without the step to alpha 255 that the
    // pixels above get.
    putMulTable(&want, 0xFF808080u, 255);
    EXPECT_EQ(dst.getBlockBase()[0].bgCol.all, want.all);
}

// ======================================================================
// Clipped compositing

namespace {

// The clipped walk, naive: every pixel of the adjusted box whose base tile
// is inside the grid; committed tiles only where the pixel is visible,
// empty tiles when their background is.
Pix refClipped(const CBlockVMTC& base, const CBlockVMTC& src, sPos p, sBox b, uint32_t alpha,
               const SPixelOp& put) {
    Pix out = flat(base);
    // The box must be adjusted before the position is set to 0, as both lines use the negative
    // value. Position -10 with a box at 0 of width 60 becomes position 0, box start 10 and width
    // 50.
    if (p.x < 0) b.x -= p.x, b.w += p.x, p.x = 0;
    if (p.y < 0) b.y -= p.y, b.h += p.y, p.y = 0;
    // A negative box start moves the position instead: position 5 with box start -10 and width 60
    // becomes position 15, box start 0 and width 50.
    if (b.x < 0) p.x -= b.x, b.w += b.x, b.x = 0;
    if (b.y < 0) p.y -= b.y, b.h += b.y, b.y = 0;
    for (int32_t y = 0; y < b.h; ++y)
        for (int32_t x = 0; x < b.w; ++x) {
            // The box is not cut at the right and bottom here, so pixels outside the base are
            // dropped one by one, and reading past the source is left to PixelGet.
            if (!out.inside(p.x + x, p.y + y)) continue;
            const SBlockPack* t = base.blockOfPixel(p.x + x, p.y + y);
            sBGRA d;
            d.all = out.at(p.x + x, p.y + y);
            // Visibility is judged by the base as it was before the put. Invisible pixels keep
            // their colour too, so the layer never spreads beyond what the base already shows.
            if (t->commit ? d.A == 0 : t->bgCol.A == 0) continue;
            put(&d, src.PixelGet(b.x + x, b.y + y), alpha);
            out.at(p.x + x, p.y + y) = d.all;
        }
    return out;
}

} // namespace

TEST(CBlockVMTCComposite, ClipBltBlkTCFromPutsOnlyOnVisibleBasePixels) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 261);
    const SPixelOp puts[] = {getLayerParam(LM_STD)->fnPutA, getLayerParam(LM_SCR)->fnPutA, bltOf(LM_MUL)};
    std::vector<Placement> places = placements(23, 4);
    // Random placements may not reach both kinds of negative start, so one negative position and
    // one negative box start are always added.
    places.push_back({{-10, -10}, {0, 0, 60, 60}});
    places.push_back({{5, 5}, {-10, -20, 60, 60}});
    for (const SPixelOp& put : puts)
        for (size_t k = 0; k < places.size(); ++k) {
            CBlockVMTC base(90, 100);
            makeSparse(base, 262 + uint32_t(k));
            // The reference reads the tiles of base itself, so it has to be computed before the
            // call changes them.
            const Pix want = refClipped(base, src, places[k].pos, places[k].box, 210, put);
            clipBltBlkTCFrom(base, src, places[k].pos, places[k].box, 210, put);
            expectSame(flat(base), want, "placement " + std::to_string(k));
        }
}

TEST(CBlockVMTCComposite, ClipBltBlkTCFromSkipsEmptyInvisibleBaseTilesAndNegativePositions) {
    CBlockVMTC src(64, 64);
    src.fillImageAll(0x0000FF);
    src.setAlphaAll(255);
    CBlockVMTC base(64, 64);
    base.getBlockBase()[1].bgCol.all = 0xFF000000u; // tile (1, 0) visible, the rest invisible
    clipBltBlkTCFrom(base, src, {0, 0}, {0, 0, 64, 64}, 255, putPixelColorAlpha);
    // Only the visible tile may get memory. Committing the invisible ones would waste it, since
    // nothing can be put there.
    EXPECT_EQ(base.getCommitBlockCount(), 1);
    EXPECT_TRUE(base.getBlockBase()[1].commit);
    EXPECT_EQ(base.getColor(40, 3), 0xFF0000FFu);
    EXPECT_EQ(base.getColor(3, 3), 0x00FFFFFFu);

    // (-10, -10): the first ten columns and rows of the box are dropped, so
    // base (0, 0) takes source (10, 10).
    CBlockVMTC ramp(64, 64), opaque(64, 64);
    // Green holds the column and blue the row, so a result pixel tells which source pixel it came
    // from.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) ramp.setPixel(x, y, 0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
    opaque.setAlphaAll(255);
    clipBltBlkTCFrom(opaque, ramp, {-10, -10}, {0, 0, 64, 64}, 255, putPixelColorAlpha);
    EXPECT_EQ(opaque.getColor(0, 0), 0xFF000A0Au);
    // Column 53 takes source column 63 (0x3F), the last one, and row 20 takes source row 30
    // (0x1E). The next column has no source and keeps the opaque white background.
    EXPECT_EQ(opaque.getColor(53, 20), 0xFF003F1Eu);
    EXPECT_EQ(opaque.getColor(54, 20), 0xFFFFFFFFu); // beyond the box
}

TEST(CBlockVMTCComposite, ClipBltBlkTCToLyrCompositesTheClippedLayerWithItsDissolve) {
    CBlockVMTC src(100, 70);
    makeSparse(src, 271);
    for (const uint32_t m : {uint32_t(LM_STD), uint32_t(LM_HARDLIGHT)}) {
        CBlockVMTC base(90, 100), dithBase(90, 100);
        makeSparse(base, 272);
        makeSparse(dithBase, 272);
        const Pix want = refClipped(base, src, {3, 4}, {0, 0, 100, 70}, 160, getLayerParam(m)->fnPutA);
        EXPECT_TRUE(clipBltBlkTCToLyr(base, src, layerAttr(m, 160), {3, 4}, {0, 0, 100, 70}, false));
        expectSame(flat(base), want, "mode " + std::to_string(m));

        // The dissolve walks the tiles of the base row by row.
        const SLayerBlendAttr a = dithered(m, 160, 200, 77);
        // The reference works on a copy, since it changes tiles directly and dithBase must still
        // be untouched when the function under test runs.
        CBlockVMTC refBase(dithBase);
        setupDissolvePut(getLayerParam(m)->fnPutA.pixel, a.dizRand, a.dither);
        // Rows form the outer loop because the order of tiles decides which draw each pixel gets;
        // swapping the loops would give another pattern.
        for (int32_t r = 0; r < refBase.repSize.y; ++r)
            for (int32_t c = 0; c < refBase.repSize.x; ++c) {
                SBlockPack* t = refBase.seekBlockBP(c, r, false);
                // The composite area runs from (3, 4) to (103, 74). Each piece is its overlap with
                // one tile: tile (0, 0) gives 29 x 28 pixels starting at (3, 4), taken from source
                // (0, 0). Pieces are cut by tile and area, not by the image width of 90, so column
                // 2 reaches to 96.
                const sBox piece = sBox{std::max(c * 32, 3), std::max(r * 32, 4), 0, 0};
                const int32_t x1 = std::min(c * 32 + 32, 103), y1 = std::min(r * 32 + 32, 74);
                if (x1 <= piece.x || y1 <= piece.y) continue;
                // Committed tiles use the put that tests each pixel's visibility, while
                // uncommitted ones with a visible background take the plain put over the piece.
                // Invisible empty tiles are left out and use no draws, which matters for the
                // pattern in the tiles after them.
                if (t->commit)
                    clipBltBlkTCToBlk(refBase, *t, src, piece.pos(),
                                      {piece.x - 3, piece.y - 4, x1 - piece.x, y1 - piece.y}, 160,
                                      dissolvePut);
                else if (t->bgCol.A > 0)
                    bltBlkTCToBlk(refBase, *t, src, piece.pos(),
                                  {piece.x - 3, piece.y - 4, x1 - piece.x, y1 - piece.y}, 160, dissolvePut);
            }
        EXPECT_TRUE(clipBltBlkTCToLyr(dithBase, src, a, {3, 4}, {0, 0, 100, 70}, false));
        expectSame(flat(dithBase), flat(refBase), "dissolved mode " + std::to_string(m));
    }
    CBlockVMTC base(32, 32);
    EXPECT_FALSE(clipBltBlkTCToLyr(base, src, layerAttr(LM_STD, 0), {0, 0}, {0, 0, 32, 32}, false));
}
