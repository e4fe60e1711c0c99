// The layer record: creation, identity, set partners, geometry of the
// levels, previews, copies, derived layers, text layers and the pyramid
// rebuild. Pixel results are compared with plain per-pixel computations over
// flat copies of the images.
#include "document/Layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/halving.h"
#include "platform/Clock.h"

namespace {

// The check on createLayer is an EXPECT because ASSERT macros need a function returning void. A
// failed creation is therefore recorded, but the layer is still returned and the calling test goes
// on with it.
std::unique_ptr<CLayerData> makeLayer(int32_t w, int32_t h, TLayerMode mode = LM_STD,
                                      eLayerType t = ltRaster) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, mode, t));
    return l;
}

// Random pixels in roughly half the tiles of level 0; the rest keep their
// background (some made visible).
void paintSparse(CBlockVMTC& img, uint32_t seed) {
    // The standard fixes the output of mt19937 for a given seed, so a seed gives the same tiles
    // and pixels on each platform. The plain remainders below keep that property, while the
    // library's distributions may differ between implementations.
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        // Set before the choice to skip, so the visible background can fall on a tile that stays
        // uncommitted as well as on one that gets painted.
        if (rng() % 4 == 0) p.bgCol.all = 0xFF204080u;
        if (rng() % 2) continue;
        for (int32_t y = img.blockBox(p).y; y < img.blockBox(p).y + img.blockBox(p).h; ++y)
            for (int32_t x = img.blockBox(p).x; x < img.blockBox(p).x + img.blockBox(p).w; ++x) {
                uint32_t c = rng();
                // About a third of the pixels lose their alpha but keep a random colour, which
                // shows whether hidden colour leaks into an average or gets lost in a copy.
                if (rng() % 3 == 0) c &= 0x00FFFFFFu;
                img.setPixel(x, y, c);
            }
    }
}

// The pyramid average of four pixels: alpha rounded up from the quarter
// sum, colours weighted by alpha; nothing visible keeps the old colour.
uint32_t refAverageFour(uint32_t old, const uint32_t (&p)[4]) {
    // The sums fit easily in 32 bits: alpha reaches at most 4 * 255 = 1020 and a weighted colour 4
    // * 255 * 255 = 260100.
    uint32_t sumA = 0, sumC[3] = {0, 0, 0};
    for (uint32_t v : p) {
        const uint32_t a = v >> 24;
        sumA += a;
        for (int c = 0; c < 3; ++c) sumC[c] += ((v >> (8 * c)) & 255u) * a;
    }
    // This also guards the divisions below. Any visible pixel makes sumA at least 1, and rounding
    // up then gives an alpha of at least 1, so a result of alpha 0 means that all four pixels were
    // invisible.
    if (sumA == 0) return old & 0x00FFFFFFu;
    return (((sumA + 3) / 4) << 24) | ((sumC[2] / sumA) << 16) | ((sumC[1] / sumA) << 8) | (sumC[0] / sumA);
}

// Every pixel of every tile of each upper level, against the level below:
// a committed lower tile gives the halved pixels, an uncommitted one an
// uncommitted upper tile with its background.
void expectPyramidBuilt(const CLayerData& l) {
    // Each level is compared with the actual level below it and not with one recomputed from level
    // 0, so a failure names the step that went wrong.
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) {
        const CBlockVMTC& lo = *l.getMipmapImage(n - 1);
        const CBlockVMTC& up = *l.getMipmapImage(n);
        // The loop pairs tiles by index, which is valid only while both levels share one tile
        // grid.
        ASSERT_EQ(lo.repSize, up.repSize);
        for (int32_t i = 0; i < lo.getBlockCount(); ++i) {
            const SBlockPack& s = lo.getBlockBase()[i];
            const SBlockPack& d = up.getBlockBase()[i];
            if (!s.commit) {
                EXPECT_FALSE(d.commit) << "level " << n << " tile " << i;
                EXPECT_EQ(d.bgCol.all, s.bgCol.all) << "level " << n << " tile " << i;
                continue;
            }
            const int32_t u = up.BLOCK_UNIT;
            for (int32_t y = 0; y < u; ++y)
                for (int32_t x = 0; x < u; ++x) {
                    const int32_t X = up.blockPos(d).x * u + x, Y = up.blockPos(d).y * u + y;
                    // The last tiles may reach past the image, and upper pixels out there are not
                    // compared. The four lower pixels of one inside the image can still lie past
                    // the lower edge: with widths 101 and 51, upper column 50 reads lower columns
                    // 100 and 101.
                    if (X >= up.imageSize.x || Y >= up.imageSize.y) continue;
                    // Tile memory past the image edge counts too.
                    const uint32_t q[4] = {lo.getColor(2 * X, 2 * Y), lo.getColor(2 * X + 1, 2 * Y),
                                           lo.getColor(2 * X + 1, 2 * Y + 1), lo.getColor(2 * X, 2 * Y + 1)};
                    const uint32_t got = up.getColor(X, Y);
                    // A transparent result may have been given back as the
                    // default background by the shrink.
                    if ((refAverageFour(got, q) >> 24) == 0) {
                        // The old colour of the upper pixel is no longer known here, so the result
                        // itself is passed as the old colour and just the alpha is compared. For
                        // visible averages that argument has no effect.
                        EXPECT_EQ(got >> 24, 0u);
                        continue;
                    }
                    ASSERT_EQ(got, refAverageFour(got, q)) << "level " << n << " at " << X << "," << Y;
                }
        }
    }
}

// A text engine that needs no fonts: every character is a 10 x 20 block of
// its colour, laid out left to right from the position.
int g_renderCalls = 0;
// The box and the drawing use the same 10 x 20 cells, so a test can work out each text pixel by
// hand. Font size is ignored: scaling the fonts leaves the box as large as before.
class BlockTextEngine : public ILayerTextEngine {
public:
    bool renderGlyphRange(TFontList&, int32_t, int32_t) override {
        // Counts the requests and draws nothing, which lets a test check how often a layout asks
        // for glyphs.
        ++g_renderCalls;
        return true;
    }
    bool refreshMetrics(TFontList&) override { return true; }
    bool calcTextBox(const TFontList& list, const sPos& pos, sBox& box) override {
        box = {pos.x, pos.y, 10 * list.Count(), 20};
        return true;
    }
    bool drawText(const TFontList& list, const sPos& pos, sRect& rect, TMTC& img) override {
        for (int32_t i = 0; i < list.Count(); ++i)
            img.fillBoxC({pos.x + 10 * i, pos.y, 10, 20}, list.getTextData(i)->FStyleData.color.all);
        // Right and bottom are exclusive. Two characters at (21, 33) give {21, 33, 41, 53}, the
        // same area as the box {21, 33, 20, 20}.
        rect = {pos.x, pos.y, pos.x + 10 * list.Count(), pos.y + 20};
        return true;
    }
};

// The block engine, installed for the scope.
struct BlockTextEngineScope {
    // The order of the members matters. The engine is constructed before the installer that refers
    // to it, and destroyed after the installer has put the previous engine back, so the installed
    // engine is never a dead object.
    BlockTextEngine engine;
    TScopedLayerTextEngine installed{engine};
};

TEditTextData textChar(char16_t c, uint32_t colour, int32_t size = 12) {
    TEditTextData t;
    t.FCharacter = c;
    t.FStyleData.color.all = colour;
    t.FFontData.size = size;
    return t;
}

// A text layer holding "ab" in red and green, laid out at (dx, dy).
std::unique_ptr<CLayerData> makeTextLayer(int32_t dx, int32_t dy) {
    // An engine must be installed before this is called, since resizeText gets the box and the
    // glyphs from the current one. The characters must also be in the list by then, because
    // resizeText does nothing for an empty list.
    auto l = makeLayer(100, 80, LM_STD, ltText);
    l->FTextList = std::make_unique<TFontList>();
    l->FTextList->add(textChar(u'a', 0xFFFF0000u));
    l->FTextList->add(textChar(u'b', 0xFF00FF00u));
    l->FTextDstPos = {dx, dy};
    l->resizeText(false, false, 1.0f, 1.0f);
    return l;
}

} // namespace

// ---------------------------------------------------------------------
// Creation and identity

TEST(CLayerData, NewRecordStartsHiddenOpaqueAndExpanded) {
    CLayerData l(7, false);
    EXPECT_EQ(l.index, 7);
    EXPECT_FALSE(l.Visible());
    EXPECT_FALSE(l.MaskProtected());
    EXPECT_EQ(l.Opacity(), 255);
    // A bare record starts in LM_MUL; the mode passed to createLayer replaces it later.
    EXPECT_EQ(l.Mode(), LM_MUL);
    EXPECT_EQ(l.dither, 255);
    EXPECT_FALSE(l.ditherEnable);
    EXPECT_TRUE(l.FIsExpand);
    EXPECT_EQ(l.groupLevel, 0);
    EXPECT_EQ(l.linkIndex, 0);
    EXPECT_EQ(l.FSheetColor, (TLayerSheetColorInfo{lscNone, 0}));
    EXPECT_EQ(l.imageTC, nullptr);
    // Asking a record without images for a level gives null, so callers can test for images this
    // way before createLayer has run.
    EXPECT_EQ(l.getMipmapImage(0), nullptr);
    EXPECT_EQ(l.FLayerSetPair, nullptr);
    EXPECT_EQ(l.viewPos, (TPoint{0, 0}));
    EXPECT_EQ(l.viewSize, (sSize{0, 0}));
}

TEST(CLayerData, LayersCreatedOneAfterTheOtherHaveConsecutiveIDs) {
    // The counter is shared by all layers of the process, so the expected IDs are taken relative
    // to its present value and do not depend on which tests ran earlier.
    const int32_t next = layerUniqueIDCounter();
    CLayerData a(0, false), b(0, true);
    EXPECT_EQ(a.uniqueID, next);
    EXPECT_EQ(b.uniqueID, next + 1);
    EXPECT_EQ(layerUniqueIDCounter(), next + 2);
    EXPECT_TRUE(b.wantsOwnUndo());
    // Taking over an identity does not touch the counter.
    a.__setUniqueID(b.uniqueID);
    // Two live layers now carry the same ID: __setUniqueID accepts a value that is already in use.
    EXPECT_EQ(a.uniqueID, b.uniqueID);
    EXPECT_EQ(layerUniqueIDCounter(), next + 2);
}

TEST(CLayerData, DitherGeneratorStartsFromTheFixedSeedWhateverTheClock) {
    TManualClock clock(123456);
    // The manual clock lives on this stack frame, so the previous one is put back as soon as both
    // layers exist. They are created at two different times, and a seed taken from the clock would
    // differ between them.
    IClock* prev = setClock(&clock);
    CLayerData a(0, false);
    clock.set(987654);
    CLayerData b(0, false);
    setClock(prev);
    for (const CLayerData* l : {&a, &b}) {
        EXPECT_EQ(l->dizRand.seed, kLayerDitherSeed);
        EXPECT_EQ(l->dizRand.val, kLayerDitherSeed);
        EXPECT_EQ(l->dizRand.cnt, 0u);
        EXPECT_EQ(l->dizRand.range, (sRange{0, 255}));
    }
    // Setting the state restarts the generator: the seed and the current value both become the
    // given number.
    a.setDitherState(9);
    EXPECT_EQ(a.dizRand.seed, 9u);
    EXPECT_EQ(a.dizRand.val, 9u);
}

TEST(CLayerData, ReplacementsOfALayerKeepItsDitherSeed) {
    CLayerData l(0, false);
    ASSERT_TRUE(l.createLayer(20, 10, LM_STD, ltRaster));
    // A seed other than the fixed starting one is needed here, or a new layer that merely kept its
    // default would pass as well.
    l.setDitherState(0xC0FFEEu);
    auto resized = l.createResizeLayer(sSize{30, 12}, TPoint{2, 1});
    auto base = l.getBindBaseLayer(sSize{24, 16}, TPoint{0, 0});
    ASSERT_TRUE(resized && base);
    EXPECT_EQ(resized->dizRand.seed, 0xC0FFEEu);
    EXPECT_EQ(base->dizRand.seed, 0xC0FFEEu);
}

TEST(CLayerData, CreateLayerBuildsFiveLevelsOnOneTileGrid) {
    struct Case {
        int32_t w, h;
    };
    // The sizes cover an image smaller than a tile, partly filled edge tiles, an exact multiple of
    // 32, and a width of 33 that needs a second tile for one column.
    for (const Case c : {Case{1, 1}, Case{100, 70}, Case{64, 64}, Case{33, 1000}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto l = makeLayer(c.w, c.h, LM_SCR);
        ASSERT_NE(l->imageTC, nullptr);
        EXPECT_EQ(l->imageTC, l->getMipmapImage(0));
        EXPECT_EQ(l->imageTC->imageSize, (sSize{c.w, c.h}));
        EXPECT_EQ(l->viewSize, (sSize{c.w, c.h}));
        EXPECT_TRUE(l->Visible());
        const sSize tiles = l->imageTC->repSize;
        for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
            const CBlockVMTC* img = l->getMipmapImage(n);
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->BLOCK_UNIT, 32 >> n);
            EXPECT_EQ(img->repSize, tiles);
            if (n > 0) {
                // createLayer sizes the upper levels by whole tiles, not by halving the image. 100
                // x 70 needs 4 x 3 tiles, so level 1 is 64 x 48 and not 50 x 35. Resize and
                // replaceImage halve the sizes instead.
                EXPECT_EQ(img->imageSize, (sSize{tiles.x * (32 >> n), tiles.y * (32 >> n)}));
            }
        }
        // Level 0 holds the mode's neutral colour, invisible.
        sBGRA bg = getLayerModeBgColor(LM_SCR);
        bg.A = 0;
        EXPECT_EQ(l->imageTC->getColor(0, 0), bg.all);
        // The neutral colour is read from the tile backgrounds; a new layer has no tile with pixel
        // memory of its own.
        EXPECT_EQ(l->imageTC->getCommitBlockCount(), 0);
        // Five empty text images for every kind.
        for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) EXPECT_NE(l->getTextImage(n), nullptr);
        ASSERT_NE(l->previewTC, nullptr);
        EXPECT_TRUE(l->previewTC->isEnable());
    }
}

TEST(CLayerData, CreateLayerThatCannotBeMadeLeavesNoImages) {
    CLayerData l(0, false);
    // A negative width makes the creation fail. The record then stays as a bare one, without
    // images and still hidden, although a successful createLayer makes it visible.
    EXPECT_FALSE(l.createLayer(-5, 10, LM_STD, ltRaster));
    EXPECT_EQ(l.imageTC, nullptr);
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) EXPECT_EQ(l.getMipmapImage(n), nullptr);
    EXPECT_FALSE(l.Visible());
}

TEST(CLayerData, CreateLayerFromAnotherCopiesItsSizeModeKindAndPixels) {
    auto src = makeLayer(70, 40, LM_DIF);
    paintSparse(*src->imageTC, 3);
    // Builds the upper levels first, so that the comparison below covers painted levels and not
    // just backgrounds.
    src->updateMipmapCaches();
    src->title = "src";
    CLayerData copy(1, false);
    // The target may be a bare record, because this overload makes the images itself. copy()
    // differs: it needs them to exist and fails otherwise.
    ASSERT_TRUE(copy.createLayer(*src));
    EXPECT_EQ(copy.Mode(), LM_DIF);
    EXPECT_EQ(copy.title, "src");
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        const CBlockVMTC& a = *copy.getMipmapImage(n);
        const CBlockVMTC& b = *src->getMipmapImage(n);
        ASSERT_EQ(a.imageSize, b.imageSize);
        for (int32_t y = 0; y < a.imageSize.y; ++y)
            for (int32_t x = 0; x < a.imageSize.x; ++x) ASSERT_EQ(a.getColor(x, y), b.getColor(x, y));
    }
}

// ---------------------------------------------------------------------
// Set partners

TEST(CLayerData, SetMarkersAgreeOnVisibilityModeOpacityLockAndClipping) {
    CLayerData begin(0, false), end(1, false);
    begin.FLayerSetPair = &end;
    // The link must be set on both sides, since each setter passes its value on through its own
    // pointer. The pointers do not own the partner; both markers are locals here, and the first
    // one destroyed clears the link of the other.
    end.FLayerSetPair = &begin;

    begin.setOpacity(100);
    EXPECT_EQ(end.Opacity(), 100);
    end.setOpacity(30);
    EXPECT_EQ(begin.Opacity(), 30);
    begin.setVisible(true);
    EXPECT_TRUE(end.Visible());
    end.setMode(LM_OVLY);
    EXPECT_EQ(begin.Mode(), LM_OVLY);
    begin.setMaskProtected(true);
    EXPECT_TRUE(end.MaskProtected());
    // In both calls the result is the state before the change: false when clipping is turned on,
    // true when it is turned off again. Either marker may be the one called.
    EXPECT_FALSE(end.ChangeUnderLyrClip(true));
    EXPECT_TRUE(begin.FClipped);
    EXPECT_TRUE(begin.ChangeUnderLyrClip(false));
    EXPECT_FALSE(end.FClipped);

    // The sheet colour and the parent's visibility are each marker's own.
    begin.SetSheetColor(lscCustomRGB, 0x123456);
    EXPECT_EQ(begin.FSheetColor, (TLayerSheetColorInfo{lscCustomRGB, 0x123456}));
    EXPECT_EQ(end.FSheetColor.SheetColor, lscNone);
    begin.setParentVisible(true);
    EXPECT_FALSE(end.ParentVisible());
}

TEST(CLayerData, DestroyingAMarkerUnlinksItsPartner) {
    auto begin = std::make_unique<CLayerData>(0, false);
    CLayerData end(1, false);
    begin->FLayerSetPair = &end;
    end.FLayerSetPair = begin.get();
    begin.reset();
    // Without this the surviving marker would keep a dangling pointer, and its next setVisible or
    // setOpacity would write through it.
    EXPECT_EQ(end.FLayerSetPair, nullptr);
}

TEST(CLayerData, DestroyingAMarkerLeavesAPartnerPairedElsewhereAlone) {
    auto old = std::make_unique<CLayerData>(0, false);
    CLayerData begin(1, false), end(2, false);
    begin.FLayerSetPair = &end;
    end.FLayerSetPair = &begin;
    begin.setVisible(true);
    old->FLayerSetPair = &end; // a stale link from before end was paired anew
    // The destructor may clear the partner's link only if that link points back at the dying
    // layer. Here end points at begin, so clearing it would break a valid pair.
    old.reset();
    EXPECT_EQ(end.FLayerSetPair, &begin);
    EXPECT_TRUE(end.Visible());
}

TEST(CLayerData, KindChangeDropsOrMakesTheTextData) {
    auto l = makeLayer(10, 10, LM_STD, ltText);
    l->FTextList = std::make_unique<TFontList>();
    l->FTextMaskList = std::make_unique<TFontList>();
    l->FTextBox = {1, 2, 3, 4};
    // Turning into a raster layer frees both lists and the text images and empties the box. Code
    // holding pointers into them must drop these before the change.
    l->setLayerType(ltRaster);
    EXPECT_EQ(l->FTextList, nullptr);
    EXPECT_EQ(l->FTextMaskList, nullptr);
    EXPECT_EQ(l->FTextImages, nullptr);
    EXPECT_EQ(l->FTextBox, (sBox{0, 0, 0, 0}));
    EXPECT_TRUE(l->isDrawable());
    l->setLayerType(ltText);
    EXPECT_NE(l->FTextImages, nullptr);
    EXPECT_FALSE(l->isDrawable());
    // setTextLayer only relabels.
    l->setTextLayer(false);
    EXPECT_EQ(l->LayerType(), ltRaster);
    // A layer labelled as raster can thus still own text images, so their presence does not tell
    // the kind of a layer.
    EXPECT_NE(l->FTextImages, nullptr);
}

TEST(CLayerData, OnlyRasterLayersAreDrawable) {
    EXPECT_TRUE(LayerTypeDrawable[ltRaster]);
    EXPECT_FALSE(LayerTypeDrawable[ltText]);
    EXPECT_FALSE(LayerTypeDrawable[ltSetBegin]);
    EXPECT_FALSE(LayerTypeDrawable[ltSetEnd]);
    // The table has an entry for ltMax as well, so a lookup with it stays inside the array and
    // answers false.
    EXPECT_FALSE(LayerTypeDrawable[ltMax]);
}

// ---------------------------------------------------------------------
// Group levels

TEST(CLayerData, GroupLevelStaysWithinZeroTo250) {
    CLayerData l(0, false);
    // The return value is the level actually stored after clamping, not the one asked for.
    EXPECT_EQ(l.setGroupLevel(300), 250);
    EXPECT_EQ(l.addGroupLevel(1), 250);
    EXPECT_EQ(l.setGroupLevel(0), 0);
    // Leaving a group at the top level must not reach -1 (255 once stored).
    EXPECT_EQ(l.addGroupLevel(-1), 0);
    EXPECT_EQ(l.groupLevel, 0);
    EXPECT_EQ(l.addGroupLevel(3), 3);
    EXPECT_EQ(l.addGroupLevel(-1), 2);
}

// ---------------------------------------------------------------------
// Geometry

TEST(CLayerData, MipmapOriginRoundsTheMagnitudeUp) {
    struct Case {
        int32_t v, level, want;
    };
    // The position is divided by 2 to the power of the level and rounded away from zero: 5 / 4 =
    // 1.25 gives 2 and -5 gives -2. A plain right shift would turn 5 into 1 but -5 into -2, so
    // opposite moves would land differently.
    const Case cases[] = {{5, 2, 2},   {-5, 2, -2}, {4, 2, 1},    {0, 2, 0}, {1, 0, 1},
                          {-1, 4, -1}, {17, 4, 2},  {-16, 4, -1}, {7, 1, 4}, {7, 9, 1} /* clamped to 4 */,
                          {3, -2, 3} /* clamped to 0 */};
    CLayerData l(0, false);
    for (const Case& c : cases) {
        // The vertical position gets the opposite sign, so each case tests the rounding in both
        // directions.
        l.viewPos = {c.v, -c.v};
        EXPECT_EQ(l.GetMipmapOriginX(c.level), c.want) << c.v << " at level " << c.level;
        EXPECT_EQ(l.GetMipmapOriginY(c.level), -c.want) << -c.v << " at level " << c.level;
    }
    TPoint p;
    l.viewPos = {5, -5};
    l.GetMipmapOriginPos(2, p);
    EXPECT_EQ(p, (TPoint{2, -2}));
}

TEST(CLayerData, MipmapOriginOfATextLayerFollowsItsTextBox) {
    CLayerData l(0, false);
    l.setTextLayer(true);
    l.viewPos = {100, 100};
    l.FTextBox = {-5, 9, 10, 10};
    // The origin is the negated corner of the text box, divided and rounded as before: 5 / 4 gives
    // 2, and -9 / 4 gives -3. The view position of 100 would have given 25, so it plays no part.
    EXPECT_EQ(l.GetMipmapOriginX(2), 2);
    EXPECT_EQ(l.GetMipmapOriginY(2), -3);
}

TEST(CLayerData, LayerRectAndViewChecks) {
    auto l = makeLayer(120, 90);
    // The image stays 120 x 90 while the paper becomes a 100 x 80 window on it. The view position
    // may then run from 0 to 20 across and from 0 to 10 down.
    l->viewSize = {100, 80};
    EXPECT_TRUE(l->hasExtendSize());
    l->viewPos = {10, 5};
    sRect r;
    l->getLayerRect(r);
    // The rectangle is in paper coordinates: it starts at the negated view position and spans the
    // whole image, so -10 + 120 = 110 and -5 + 90 = 85.
    EXPECT_EQ(r, (sRect{-10, -5, 110, 85}));
    EXPECT_TRUE(l->checkViewPos(false));

    struct Case {
        TPoint pos, clamped;
        bool ok;
    };
    for (const Case& c :
         {Case{{20, 10}, {20, 10}, true}, Case{{21, 3}, {20, 3}, false}, Case{{-1, 11}, {0, 10}, false}}) {
        l->viewPos = c.pos;
        // The result tells whether the position was in range before the call; with true, one that
        // was not is also moved to the nearest bound.
        EXPECT_EQ(l->checkViewPos(true), c.ok);
        EXPECT_EQ(l->viewPos, c.clamped);
    }
    // A layer smaller than the paper: the range is empty and its upper
    // bound wins.
    l->viewSize = {150, 80};
    l->viewPos = {3, 0};
    EXPECT_FALSE(l->checkViewPos(true));
    // The upper bound is 120 - 150 = -30, and it applies even though it lies below the lower bound
    // of 0.
    EXPECT_EQ(l->viewPos.x, -30);
}

TEST(CLayerData, MoveParallelShiftsTheLayerOnThePaper) {
    auto l = makeLayer(100, 100);
    // The view position moves against the layer. With an image as large as its paper only (0, 0)
    // is in range, so the result is false here and true once the layer is moved back. The position
    // itself is not clamped.
    EXPECT_FALSE(l->moveParallel({5, -3}));
    EXPECT_EQ(l->viewPos, (TPoint{-5, 3}));
    sRect r;
    l->getLayerRect(r);
    EXPECT_EQ(r, (sRect{5, -3, 105, 97}));
    EXPECT_TRUE(l->moveParallel({-5, 3}));
}

TEST(CLayerData, ResizeAndReplaceHalveTheUpperLevels) {
    auto l = makeLayer(64, 64);
    // Each level is half the one below, rounded up: 101, 51, 26, 13, 7. Rounding up keeps the last
    // odd column, and all levels still need the same 4 x 2 tiles.
    ASSERT_TRUE(l->Resize(101, 37));
    const sSize want[] = {{101, 37}, {51, 19}, {26, 10}, {13, 5}, {7, 3}};
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        EXPECT_EQ(l->getMipmapImage(n)->imageSize, want[n]) << n;
        EXPECT_EQ(l->getMipmapImage(n)->repSize, l->imageTC->repSize) << n;
    }
    auto img = std::make_unique<CBlockVMTC>(40, 300);
    CBlockVMTC* raw = img.get();
    // Ownership changes hands in both directions: the layer takes the new level 0 and the caller
    // gets the old one. The raw pointer was taken beforehand because img is empty after the move.
    std::unique_ptr<CBlockVMTC> old = l->replaceImage(std::move(img));
    EXPECT_EQ(old->imageSize, (sSize{101, 37}));
    EXPECT_EQ(l->imageTC, raw);
    EXPECT_EQ(l->getMipmapImage(0), raw);
    EXPECT_EQ(l->getMipmapImage(1)->imageSize, (sSize{20, 150}));
    EXPECT_EQ(l->getMipmapImage(4)->imageSize, (sSize{3, 19}));
    EXPECT_EQ(l->getMipmapImage(4)->repSize, raw->repSize);
}

// ---------------------------------------------------------------------
// Previews

TEST(CLayerData, PreviewKeepsThePapersShapeInsideTheBound) {
    struct Case {
        sSize paper, want;
    };
    // The longer side gets 64 pixels and the other follows the paper's shape, but never drops
    // below 1: 10 * 64 / 1000 is less than one pixel and gives 1. Small papers are enlarged, and
    // an empty paper still yields a valid image.
    const Case cases[] = {{{1000, 10}, {64, 1}},  {{10, 1000}, {1, 64}}, {{100, 100}, {64, 64}},
                          {{200, 100}, {64, 32}}, {{30, 60}, {32, 64}},  {{0, 0}, {1, 64}}};
    CLayerData l(0, false);
    for (const Case& c : cases) {
        // The size comes from viewSize and not from an image, so a bare record can have a preview
        // too.
        l.viewSize = c.paper;
        EXPECT_TRUE(l.resizePreview(64, 64));
        EXPECT_EQ(l.previewTC->FPSZ(), c.want) << c.paper.x << "x" << c.paper.y;
        EXPECT_EQ(l.previewTC->getColor(0, 0), 0x00FFFFFFu);
    }
}

TEST(CLayerData, PreviewBoundComesFromTheLayerList) {
    const int32_t saved = getLayerPreviewMax();
    setLayerPreviewMax(40);
    // The layer must be made after the bound is set, because createLayer sizes the preview. 200 x
    // 100 within 40 gives 40 x 20.
    auto l = makeLayer(200, 100);
    EXPECT_EQ(l->previewTC->FPSZ(), (sSize{40, 20}));
    setLayerPreviewMax(0);
    // A bound below 1 is raised to 1, so a preview cannot be asked to have no pixels.
    EXPECT_EQ(getLayerPreviewMax(), 1);
    // The bound is shared by all layers, and leaving it changed would alter the preview sizes in
    // later tests.
    setLayerPreviewMax(saved);
}

TEST(CLayerData, PreviewIsDrawnFromTheSmallestLevelThatFits) {
    // A paper 100 wide and a 64-pixel preview: level 1 (50 wide) is the
    // first that fits, so only its colour reaches the preview.
    auto l = makeLayer(100, 100);
    // Level 0 becomes red and level 1 green, and the pyramid is deliberately not rebuilt. The
    // colour in the preview then tells which level it was drawn from.
    l->imageTC->fillImageAll(0x00FF0000u);
    l->imageTC->setAlphaAll(255);
    l->getMipmapImage(1)->PixelFill(0xFF00FF00u);
    l->updatePreview();
    // This reference is used across several later updates, so updatePreview and initPreview have
    // to draw into the existing image and not replace it.
    const TMTC& p = *l->previewTC;
    ASSERT_EQ(p.FPSZ(), (sSize{64, 64}));
    for (int32_t y = 0; y < p.m_dwHeight; ++y)
        for (int32_t x = 0; x < p.m_dwWidth; ++x) ASSERT_EQ(p.getColor(x, y), 0xFF00FF00u);

    // The source area starts at the level's mipmap origin: a layer moved by
    // (-8, 0) shows level 1 from x = 4.
    l->getMipmapImage(1)->fillImage({0, 0, 4, 64}, 0x000000FFu);
    l->viewPos = {8, 0};
    // Columns 0 to 3 of level 1 are blue now. An origin of 8 / 2 = 4 skips them and shows green,
    // while an origin of 0 shows blue at the corner.
    l->updatePreview();
    EXPECT_EQ(p.getColor(0, 0), 0xFF00FF00u);
    l->viewPos = {0, 0};
    l->updatePreview();
    EXPECT_EQ(p.getColor(0, 0), 0xFF0000FFu);

    l->initPreview(false);
    sBGRA c = getLayerModeBgColor(LM_STD);
    c.A = 255;
    EXPECT_EQ(p.getColor(3, 3), c.all);
}

// ---------------------------------------------------------------------
// Attributes and copies

TEST(CLayerData, CopyAttrTakesTheAttributesButNotTheViewOrIdentity) {
    auto src = makeLayer(40, 40, LM_OVLY);
    src->title = "ink";
    src->setOpacity(77);
    src->setMaskProtected(true);
    src->groupLevel = 3;
    src->dither = 12;
    src->ditherEnable = true;
    src->setDitherState(42);
    src->FClipped = true;
    src->linkIndex = 5;
    src->FIsExpand = false;
    src->SetSheetColor(lscBlue, 0);
    // The view position and the index get values that a new record does not have, so copying
    // either by mistake would show in the checks below.
    src->viewPos = {3, 4};
    src->index = 9;
    CLayerData dst(2, false);
    dst.copyAttr(*src, true);
    EXPECT_EQ(dst.title, "ink");
    EXPECT_EQ(dst.Opacity(), 77);
    EXPECT_TRUE(dst.MaskProtected());
    EXPECT_TRUE(dst.Visible());
    EXPECT_EQ(dst.Mode(), LM_OVLY);
    EXPECT_EQ(dst.groupLevel, 3);
    EXPECT_EQ(dst.dither, 12);
    EXPECT_TRUE(dst.ditherEnable);
    EXPECT_EQ(dst.dizRand.seed, 42u);
    EXPECT_TRUE(dst.FClipped);
    EXPECT_EQ(dst.linkIndex, 5);
    EXPECT_FALSE(dst.FIsExpand);
    EXPECT_EQ(dst.FSheetColor.SheetColor, lscBlue);
    EXPECT_EQ(dst.viewPos, (TPoint{0, 0}));
    EXPECT_EQ(dst.index, 2);
    EXPECT_NE(dst.uniqueID, src->uniqueID);
    // Attributes are copied without touching images, so the target needs none.
    EXPECT_EQ(dst.imageTC, nullptr);
}

TEST(CLayerData, CopyOfARasterLayerCopiesEveryLevelAndThePreview) {
    auto src = makeLayer(90, 50, LM_MUL);
    paintSparse(*src->imageTC, 11);
    src->updateMipmapCaches();
    src->updatePreview();
    // Changed after the preview was drawn. The comparison at the end thus holds for a preview
    // copied as it is, whereas one redrawn at the new position would start elsewhere.
    src->viewPos = {-4, 6};
    auto dst = makeLayer(90, 50, LM_STD);
    ASSERT_TRUE(dst->copy(*src));
    EXPECT_EQ(dst->viewPos, src->viewPos);
    EXPECT_EQ(dst->Mode(), LM_MUL);
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        const CBlockVMTC& a = *dst->getMipmapImage(n);
        const CBlockVMTC& b = *src->getMipmapImage(n);
        // Tiles without memory must stay so in the copy. Writing out their background would give
        // equal pixels but use more memory.
        EXPECT_EQ(a.getCommitBlockCount(), b.getCommitBlockCount()) << n;
        for (int32_t y = 0; y < a.imageSize.y; ++y)
            for (int32_t x = 0; x < a.imageSize.x; ++x) ASSERT_EQ(a.getColor(x, y), b.getColor(x, y)) << n;
    }
    for (int32_t y = 0; y < src->previewTC->m_dwHeight; ++y)
        for (int32_t x = 0; x < src->previewTC->m_dwWidth; ++x)
            ASSERT_EQ(dst->previewTC->getColor(x, y), src->previewTC->getColor(x, y));
}

TEST(CLayerData, CopyOfALayerWithoutImagesFails) {
    auto src = makeLayer(10, 10);
    CLayerData dst(0, false);
    // The target has no images, and copy() writes into existing ones. Call createLayer on the
    // target first.
    EXPECT_FALSE(dst.copy(*src));
}

TEST(CLayerData, CopyOfASetMarkerTakesOnlyAttributesViewAndPreview) {
    auto src = makeLayer(64, 64, LM_STD, ltSetBegin);
    src->imageTC->setPixel(1, 1, 0xFF112233u);
    src->previewTC->PixelFill(0xFF445566u);
    src->viewPos = {2, 2};
    auto dst = makeLayer(64, 64, LM_STD, ltRaster);
    EXPECT_TRUE(dst->copy(*src));
    EXPECT_EQ(dst->LayerType(), ltSetBegin);
    EXPECT_EQ(dst->viewPos, (TPoint{2, 2}));
    // The pixel set in the marker's level 0 does not arrive: for set markers copy() leaves the
    // pixel levels alone, although the kind, the view and the preview are taken over.
    EXPECT_EQ(dst->imageTC->getCommitBlockCount(), 0);
    EXPECT_EQ(dst->previewTC->getColor(0, 0), 0xFF445566u);
}

TEST(CLayerData, CopyOfATextLayerCopiesTheTextAndItsImages) {
    BlockTextEngineScope engine;
    auto src = makeTextLayer(20, 30);
    auto dst = makeLayer(100, 80);
    EXPECT_TRUE(dst->copy(*src));
    EXPECT_TRUE(dst->isTextLayer());
    ASSERT_NE(dst->FTextList, nullptr);
    EXPECT_EQ(dst->FTextList->getText(), u"ab");
    // The characters are duplicated, not shared, so editing the text of one layer leaves the other
    // as it was.
    EXPECT_NE(dst->FTextList->getTextData(0), src->FTextList->getTextData(0));
    EXPECT_EQ(dst->FTextBox, src->FTextBox);
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        const TMTC& a = *dst->getTextImage(n);
        const TMTC& b = *src->getTextImage(n);
        // The target started as a raster layer without laid-out text, so its text images have to
        // take the source's sizes before the pixels can match.
        ASSERT_EQ(a.FPSZ(), b.FPSZ());
        for (int32_t y = 0; y < a.m_dwHeight; ++y)
            for (int32_t x = 0; x < a.m_dwWidth; ++x) ASSERT_EQ(a.getColor(x, y), b.getColor(x, y));
    }
}

TEST(CLayerData, CreateResizeLayerMovesThePixelsAndTheView) {
    auto src = makeLayer(50, 40, LM_SCR);
    src->title = "keep out";
    src->setOpacity(10);
    paintSparse(*src->imageTC, 5);
    src->viewPos = {1, 2};
    src->viewSize = {45, 35};
    auto n = src->createResizeLayer({80, 70}, {16, 7});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->imageTC->imageSize, (sSize{80, 70}));
    // The view moves by the same offset as the pixels, 1 + 16 = 17 and 2 + 7 = 9, so the paper
    // still shows the same part of the drawing.
    EXPECT_EQ(n->viewPos, (TPoint{17, 9}));
    EXPECT_EQ(n->viewSize, (sSize{45, 35}));
    EXPECT_EQ(n->Mode(), LM_SCR);
    // Opacity and title start afresh here; mode, index, dither seed and view are what the new
    // layer takes over. A caller that wants the other attributes must copy them itself.
    EXPECT_EQ(n->Opacity(), 255);
    EXPECT_EQ(n->title, "");
    EXPECT_EQ(n->index, src->index);
    sBGRA bg = getLayerModeBgColor(LM_SCR);
    bg.A = 0;
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            // The old 50 x 40 image now covers columns 16 to 65 and rows 7 to 46; the rest is
            // invisible background.
            const bool inside = x >= 16 && x < 66 && y >= 7 && y < 47;
            ASSERT_EQ(n->imageTC->getColor(x, y), inside ? src->imageTC->getColor(x - 16, y - 7) : bg.all)
                << x << "," << y;
        }
}

TEST(CLayerData, BindBaseLayerBakesTheOpacityIntoThePixels) {
    auto src = makeLayer(40, 40, LM_STD);
    paintSparse(*src->imageTC, 8);
    src->setOpacity(140);
    src->title = "base";
    auto n = src->getBindBaseLayer({64, 50}, {8, 3});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Opacity(), 255);
    // Unlike createResizeLayer, this one keeps the title. The opacity goes back to 255 because it
    // is already in the pixels, and keeping it would apply it twice.
    EXPECT_EQ(n->title, "base");
    EXPECT_EQ(n->viewPos, (TPoint{8, 3}));
    sBGRA bg = getLayerModeBgColor(LM_STD);
    bg.A = 0;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            sBGRA want = bg;
            if (x >= 8 && x < 48 && y >= 3 && y < 43) {
                // Backgrounds of empty tiles count only when they show.
                const uint32_t s = src->imageTC->getColor(x - 8, y - 3);
                const uint32_t a = mul255(s >> 24, 140);
                // An opaque pixel goes in at alpha 140. Pixels of committed tiles pass through the
                // blend even at alpha 0, so the reference must do the same, while an empty tile
                // with an invisible background is skipped altogether.
                if (a > 0 || src->imageTC->blockOfPixel(x - 8, y - 3)->commit) blendPixelNormal(&want, s, a);
            }
            ASSERT_EQ(n->imageTC->getColor(x, y), want.all) << x << "," << y;
        }
}

TEST(CLayerData, BindBaseLayerOfASetMarkerIsEmpty) {
    auto m = makeLayer(40, 40, LM_STD, ltSetEnd);
    auto n = m->getBindBaseLayer({30, 30}, {0, 0});
    ASSERT_NE(n, nullptr);
    // The result is a raster layer whatever the source was, so a caller can merge onto it without
    // checking the kind.
    EXPECT_EQ(n->LayerType(), ltRaster);
    EXPECT_EQ(n->imageTC->getCommitBlockCount(), 0);
}

// ---------------------------------------------------------------------
// Pixels

TEST(CLayerData, FillAlphaReachesEveryLevelAndNotAlphaLevelZeroOnly) {
    auto l = makeLayer(40, 40);
    l->fillAlpha(200);
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n)
        EXPECT_EQ(l->getMipmapImage(n)->getColor(0, 0) >> 24, 200u);
    l->notAlpha();
    // 255 - 200 = 55. The upper levels keep 200 until the pyramid is rebuilt, so a caller that
    // needs them must follow notAlpha with updateMipmapCaches.
    EXPECT_EQ(l->imageTC->getColor(5, 5) >> 24, 55u);
    EXPECT_EQ(l->getMipmapImage(1)->getColor(5, 5) >> 24, 200u);
}

TEST(CLayerData, BltFromWritesLevelZeroAndRebuildsThePyramidOverIt) {
    auto l = makeLayer(100, 100);
    TMTC src(20, 20);
    src.PixelFill(0xFF00FF00u);
    ASSERT_TRUE(l->bltFrom(src, {70, 40}, {0, 0, 20, 20}, 255));
    EXPECT_EQ(l->imageTC->getColor(75, 45), 0xFF00FF00u);
    // Pixel (37, 22) covers columns 74 and 75 and rows 44 and 45, all inside the copied square, so
    // the colour arrives unmixed.
    EXPECT_EQ(l->getMipmapImage(1)->getColor(37, 22), 0xFF00FF00u);
    // One pixel of level 4 stands for 16 x 16 of level 0, here columns 64 to 79 and rows 32 to 47.
    // The square starts at (70, 40) and covers part of them, so the alpha is above zero but not
    // full.
    EXPECT_GT(l->getMipmapImage(4)->getColor(4, 2) >> 24, 0u);
    expectPyramidBuilt(*l);
}

TEST(CLayerData, CopyToCopiesLevelZeroExactly) {
    auto l = makeLayer(50, 50);
    paintSparse(*l->imageTC, 21);
    TMTC dst(50, 50);
    // This filling does not occur in the source by design, so a pixel that copyTo failed to write
    // would stand out. Invisible pixels are copied as they are, not blended.
    dst.PixelFill(0x01020304u);
    l->copyTo(dst);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(dst.getColor(x, y), l->imageTC->getColor(x, y));
    TMTC part(50, 50);
    part.PixelFill(0x01020304u);
    l->copyTo(part, {10, 10, 5, 5});
    EXPECT_EQ(part.getColor(12, 12), l->imageTC->getColor(12, 12));
    EXPECT_EQ(part.getColor(9, 9), 0x01020304u);
}

TEST(CLayerData, MemorySizeCountsCommittedTilesAndThePreview) {
    auto l = makeLayer(100, 100);
    const uint64_t empty = l->calcMemSize();
    // Tiles without memory cost nothing, and neither do the text images of a layer that has no
    // text.
    EXPECT_EQ(empty, uint64_t(l->previewTC->getImageDataBytes()));
    l->imageTC->setPixel(0, 0, 0xFF000000u);
    l->updateMipmapCaches();
    // One painted pixel commits a whole tile on each of the five levels: 4096 + 1024 + 256 + 64 +
    // 16 = 5456 bytes on top of the preview.
    EXPECT_EQ(l->calcMemSize(), empty + 32 * 32 * 4 + 16 * 16 * 4 + 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4);
}

// ---------------------------------------------------------------------
// The pyramid

TEST(CLayerData, PyramidRebuildOfOneTileTouchesThatTileOnEveryLevel) {
    auto l = makeLayer(128, 96);
    // Mark every upper tile so that a touched one shows.
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) l->getMipmapImage(n)->PixelFill(0x11223344u);
    // A rectangle inside tile (2, 1) of level 0, reaching its right and
    // bottom edges.
    for (int32_t y = 40; y < 64; ++y)
        for (int32_t x = 70; x < 96; ++x) l->imageTC->setPixel(x, y, 0xFF0000FFu);
    // Right and bottom are exclusive. 96 and 64 are exactly where the next tiles begin, so
    // treating them as inclusive would also rebuild tile (3, 1) and the row below.
    l->updateMipmapCaches(sRect{70, 40, 96, 64});
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) {
        const CBlockVMTC& img = *l->getMipmapImage(n);
        for (int32_t i = 0; i < img.getBlockCount(); ++i) {
            const SBlockPack& p = img.getBlockBase()[i];
            // All levels share one tile grid, so the same tile position is the right one at each
            // level.
            const bool target = img.blockPos(p) == sPos{2, 1};
            if (target) {
                EXPECT_TRUE(p.commit) << n;
                if (n == 1) {
                    EXPECT_EQ(img.getColor(35, 20), 0xFF0000FFu);
                }
            } else {
                EXPECT_FALSE(p.commit) << n << " tile " << i;
                EXPECT_EQ(p.bgCol.all, 0x11223344u) << n << " tile " << i;
            }
        }
    }
}

TEST(CLayerData, PyramidRebuildOverlappingTilesAndOverloads) {
    auto l = makeLayer(100, 70);
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) l->getMipmapImage(n)->PixelFill(0x11223344u);
    // A box across the corner of four tiles touches exactly those four.
    l->imageTC->setPixel(31, 31, 0xFFFFFFFFu);
    // The box covers columns and rows 31 and 32, and the tile edge runs between them.
    l->updateMipmapCaches(sBox{31, 31, 2, 2});
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) {
        int32_t touched = 0;
        for (int32_t i = 0; i < l->getMipmapImage(n)->getBlockCount(); ++i) {
            const SBlockPack& p = l->getMipmapImage(n)->getBlockBase()[i];
            // Just one of the four tiles has pixels in level 0. The other three stay uncommitted
            // above and are known as touched by their background, which was replaced with the one
            // from the level below.
            touched += p.commit || p.bgCol.all != 0x11223344u ? 1 : 0;
        }
        EXPECT_EQ(touched, 4) << n;
    }
    // An empty or outside rectangle touches nothing.
    CBlockVMTC& level1 = *l->getMipmapImage(1);
    // Wipes out the traces of the rebuild above, so that anything written from here on shows.
    level1.PixelFill(0x11223344u);
    l->updateMipmapCaches(200, 200, 300, 300);
    l->updateMipmapCaches(sRect{10, 10, 10, 20});
    for (int32_t y = 0; y < level1.imageSize.y; ++y)
        for (int32_t x = 0; x < level1.imageSize.x; ++x) ASSERT_EQ(level1.getColor(x, y), 0x11223344u);
}

TEST(CLayerData, WholePyramidRebuildHalvesEveryCommittedTile) {
    // 150 x 90 needs 5 x 3 tiles covering 160 x 96, so the rebuild also meets tiles that stick out
    // past the right and bottom edges.
    auto l = makeLayer(150, 90);
    paintSparse(*l->imageTC, 17);
    l->updateMipmapCaches();
    expectPyramidBuilt(*l);
}

TEST(CLayerData, FindRectSearchesTheTilesLevelOneHolds) {
    auto l = makeLayer(200, 150);
    sRect r;
    EXPECT_FALSE(l->findRect(&r));
    // A null pointer is accepted when the caller just wants to know whether anything is there.
    EXPECT_FALSE(l->findRect(nullptr));
    l->imageTC->setPixel(45, 70, 0x80000000u);
    // An alpha of 1 still reaches level 1, because the average rounds up: (1 + 3) / 4 = 1.
    // Rounding down would make that tile look empty, and findRect would miss the pixel.
    l->imageTC->setPixel(130, 99, 0x01FFFFFFu);
    // Until the pyramid knows about them the pixels are not found.
    EXPECT_FALSE(l->findRect(&r));
    l->updateMipmapCaches();
    ASSERT_TRUE(l->findRect(&r));
    // The rectangle runs from the smallest column and row to one past the largest: 130 + 1 = 131
    // and 99 + 1 = 100. It is exact to the pixel, as level 1 merely selects the tiles to search.
    EXPECT_EQ(r, (sRect{45, 70, 131, 100}));
}

// ---------------------------------------------------------------------
// Text layers

// Without a working text engine every step that needs one reports failure;
// the text is laid out as an empty box at its position and nothing is drawn.
TEST(CLayerData, TextStepsFailWithoutATextEngine) {
    ILayerTextEngine* const fontEngine = &layerTextEngine();
    auto l = makeLayer(100, 80, LM_STD, ltText);
    l->FTextList = std::make_unique<TFontList>();
    l->FTextList->add(textChar(u'a', 0xFFFF0000u));
    l->FTextDstPos = {5, 6};
    {
        NoLayerTextEngine none;
        TScopedLayerTextEngine installed{none};
        EXPECT_EQ(&layerTextEngine(), &none);
        // The failure still has an effect: the box is reset to an empty one at the text position,
        // so no stale size remains.
        EXPECT_FALSE(l->resizeText(false, false, 1.0f, 1.0f));
        EXPECT_EQ(l->FTextBox, (sBox{5, 6, 0, 0}));
        EXPECT_FALSE(l->redrawText());
        // The colours are changed before the redraw is tried, so false here does not mean that the
        // text is unchanged. A caller that wants to undo the step must invert again.
        EXPECT_FALSE(l->invertTextColor());
        EXPECT_EQ(l->FTextList->getTextData(0)->FStyleData.color.all, 0xFF00FFFFu)
            << "the colour still turns";
        {
            // Installations nest like a stack: each scope remembers the engine it found, so they
            // have to end in the reverse order of their start.
            BlockTextEngineScope engine;
            EXPECT_EQ(&layerTextEngine(), &engine.engine);
            EXPECT_TRUE(l->resizeText(false, false, 1.0f, 1.0f));
            EXPECT_TRUE(l->redrawText());
            EXPECT_TRUE(l->invertTextColor());
        }
        EXPECT_EQ(&layerTextEngine(), &none) << "the scope puts back the engine it replaced";
    }
    EXPECT_EQ(&layerTextEngine(), fontEngine) << "the font engine is the default";
}

TEST(CLayerData, ResizeTextLaysTheTextOutIntoSixteenPixelImages) {
    BlockTextEngineScope engine;
    // The counter is global and other tests add to it through makeTextLayer, so it must start from
    // zero here.
    g_renderCalls = 0;
    auto l = makeTextLayer(21, 33);
    EXPECT_EQ(g_renderCalls, 1);
    EXPECT_EQ(l->FTextBox, (sBox{21, 33, 20, 20}));
    // Each side of the 20 x 20 box is rounded up to a multiple of 16, giving 32. Four halvings
    // then come out even, down to 2.
    const sSize want[] = {{32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}};
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) EXPECT_EQ(l->getTextImage(n)->FPSZ(), want[n]);
    const TMTC& t0 = *l->getTextImage(0);
    EXPECT_EQ(t0.getColor(0, 0), 0xFFFF0000u);
    // Text images are drawn relative to the box, so (0, 0) is the corner of the text and not of
    // the paper. Column 15 lies in the second cell, columns 10 to 19, and row 19 is its last row.
    EXPECT_EQ(t0.getColor(15, 19), 0xFF00FF00u);
    EXPECT_EQ(t0.getColor(20, 0), 0x00FFFFFFu);
    EXPECT_EQ(t0.getColor(0, 20), 0x00FFFFFFu);
    // Level 1 pixel (0, 0) averages four red pixels, (10, 0) four invisible ones.
    EXPECT_EQ(l->getTextImage(1)->getColor(0, 0), 0xFFFF0000u);
    EXPECT_EQ(l->getTextImage(1)->getColor(10, 0), 0x00FFFFFFu);

    // Scaled by two: the position doubles (rounded half up), fonts follow.
    l->resizeText(false, true, 2.0f, 1.5f);
    // 21 * 2 = 42, and 33 * 1.5 = 49.5 rounds up to 50.
    EXPECT_EQ(l->FTextDstPos, (TPoint{42, 50}));
    // The fonts take one factor for both directions, the one further from 1: 2.0 wins over 1.5, so
    // 12 becomes 24.
    EXPECT_EQ(l->FTextList->getTextData(0)->FFontData.size, 24);
    EXPECT_EQ(l->FTextBox, (sBox{42, 50, 20, 20}));
}

TEST(CLayerData, ResizeTextOfALayerWithoutCharactersDoesNothing) {
    BlockTextEngineScope engine;
    auto l = makeLayer(50, 50, LM_STD, ltText);
    l->FTextDstPos = {3, 3};
    l->resizeText(false, true, 2.0f, 2.0f);
    // Neither a missing list nor an empty one counts as text, and even the position is left
    // unscaled: it stays at 3 and does not become 6.
    EXPECT_EQ(l->FTextDstPos, (TPoint{3, 3}));
    l->FTextList = std::make_unique<TFontList>();
    l->resizeText(false, true, 2.0f, 2.0f);
    EXPECT_EQ(l->FTextDstPos, (TPoint{3, 3}));
}

TEST(CLayerData, TextPyramidAveragesByAlpha) {
    auto l = makeLayer(10, 10, LM_STD, ltText);
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        // No engine is used here, so the images get their sizes and ground by hand before the
        // averaging alone is tested.
        ASSERT_TRUE(l->getTextImage(n)->Resize(32 >> n, 32 >> n));
        l->getTextImage(n)->PixelFill(0x00FFFFFFu);
    }
    // One opaque red pixel among three transparent ones: red at alpha 64.
    l->getTextImage(0)->pixelAt(1, 0)->all = 0xFFFF0000u;
    l->updateTextImageMipmap();
    EXPECT_EQ(l->getTextImage(1)->getColor(0, 0), 0x40FF0000u);
    // The single pixel weakens level by level: (255 + 3) / 4 = 64, or 0x40, then (64 + 3) / 4 =
    // 16, or 0x10. Its red stays full because colours are weighted by alpha; a plain average would
    // pull in the white of the invisible pixels.
    EXPECT_EQ(l->getTextImage(2)->getColor(0, 0), 0x10FF0000u);
    EXPECT_EQ(l->getTextImage(1)->getColor(1, 0), 0x00FFFFFFu);
}

TEST(CLayerData, InvertTextColorComplementsEveryCharacterAndRedraws) {
    BlockTextEngineScope engine;
    auto l = makeTextLayer(0, 0);
    // Changed in the list only, so the image still shows the old red until invertTextColor redraws
    // it.
    l->FTextList->getTextData(0)->FStyleData.color.all = 0x10204060u;
    l->invertTextColor();
    // The colour turns, its alpha stays, so a second invert gives it back.
    EXPECT_EQ(l->FTextList->getTextData(0)->FStyleData.color.all, 0x10DFBF9Fu);
    EXPECT_EQ(l->FTextList->getTextData(1)->FStyleData.color.all, 0xFFFF00FFu);
    EXPECT_EQ(l->getTextImage(0)->getColor(12, 5), 0xFFFF00FFu);
    // Redrawing clears to the ground the images are made on.
    EXPECT_EQ(l->getTextImage(0)->getColor(25, 5), 0x00FFFFFFu);
    l->invertTextColor();
    EXPECT_EQ(l->FTextList->getTextData(0)->FStyleData.color.all, 0x10204060u);
}

TEST(CLayerData, MoveTextAndCopyTextImage) {
    BlockTextEngineScope engine;
    auto a = makeTextLayer(5, 5);
    a->moveText(3, -2);
    EXPECT_EQ(a->FTextDstPos, (TPoint{8, 3}));
    // The position and the box move together. The images are relative to the box, so a move needs
    // no redraw.
    EXPECT_EQ(a->FTextBox, (sBox{8, 3, 20, 20}));
    auto b = makeLayer(20, 20, LM_STD, ltText);
    b->copyTextImage(*a);
    // The target's images had no size yet, so copyTextImage has to give them the source's before
    // copying the pixels.
    EXPECT_EQ(b->getTextImage(0)->FPSZ(), (sSize{32, 32}));
    EXPECT_EQ(b->getTextImage(0)->getColor(0, 0), 0xFFFF0000u);
    // A raster layer takes no text images.
    auto c = makeLayer(20, 20);
    c->copyTextImage(*a);
    // A raster layer from createLayer does have text image objects, but they stay without pixels.
    // Test isEnable and not just the pointer.
    EXPECT_FALSE(c->getTextImage(0)->isEnable());
    // The old set is handed to the caller, who now owns it. Passing null leaves the layer with no
    // text images, and getTextImage then returns null.
    auto swapped = b->replaceTextImages(nullptr);
    EXPECT_NE(swapped, nullptr);
    EXPECT_EQ(b->getTextImage(0), nullptr);
}

TEST(CLayerData, RasterizedTextLayerCoversPaperAndText) {
    BlockTextEngineScope engine;
    // The text sticks out of the 100 x 80 paper by 10 pixels on the left and 10 at the bottom, so
    // an image of the paper's size would cut it off.
    auto t = makeTextLayer(-10, 70);
    t->title = "words";
    auto r = t->getRasterizeLayer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->LayerType(), ltRaster);
    EXPECT_EQ(r->FTextList, nullptr);
    EXPECT_EQ(r->title, "words");
    // Paper 100 x 80 united with the box (-10, 70, 20, 20).
    EXPECT_EQ(r->imageTC->imageSize, (sSize{110, 90}));
    // The image starts 10 pixels left of the paper, so the view moves right by as much and the
    // text stays where it was on the paper.
    EXPECT_EQ(r->viewPos, (TPoint{10, 0}));
    EXPECT_EQ(r->viewSize, (sSize{100, 80}));
    sBGRA bg = getLayerModeBgColor(LM_STD);
    bg.A = 0;
    EXPECT_EQ(r->imageTC->getColor(0, 70), 0xFFFF0000u);
    EXPECT_EQ(r->imageTC->getColor(19, 89), 0xFF00FF00u);
    sBGRA clear = bg;
    blendPixelNormal(&clear, 0x00FFFFFFu, 0);
    // Column 20 is past the text but still inside its 32-pixel image, so this pixel has been
    // through a blend at alpha 0. The one checked next lies above the text image and keeps the
    // plain background.
    EXPECT_EQ(r->imageTC->getColor(20, 70), clear.all);
    EXPECT_EQ(r->imageTC->getColor(0, 69), bg.all);
    expectPyramidBuilt(*r);
    // Only text layers rasterize.
    EXPECT_EQ(makeLayer(10, 10)->getRasterizeLayer(), nullptr);
}

TEST(CLayerData, BindBaseLayerOfATextLayerDrawsItsTextAtTheOpacity) {
    BlockTextEngineScope engine;
    auto t = makeTextLayer(4, 6);
    t->setOpacity(128);
    auto n = t->getBindBaseLayer({100, 80}, {1, 2});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->LayerType(), ltRaster);
    EXPECT_EQ(n->Opacity(), 255);
    EXPECT_EQ(n->FTextList, nullptr);
    sBGRA want = getLayerModeBgColor(LM_STD);
    want.A = 0;
    blendPixelNormal(&want, 0xFFFF0000u, 128);
    // The text starts at (4, 6) and the offset adds (1, 2), so its first pixel lands on (5, 8).
    EXPECT_EQ(n->imageTC->getColor(5, 8), want.all);
}

TEST(TFontList, TextCopiesAndFontScaling) {
    TFontList list;
    list.add(textChar(u'x', 0, 10));
    // Line ends are entries of the list and count in Count() and in the indexes, but getText
    // leaves them out. An index into that string is therefore not an index into the list.
    list.add(textChar(u'\r', 0, 10));
    list.add(textChar(u'\n', 0, 10));
    list.add(textChar(u'y', 0, 700));
    list.getTextData(0)->FStyleData.kerning = -5;
    list.getTextData(0)->FStyleData.leading = 7;
    EXPECT_EQ(list.getText(), u"xy");
    // Indexes outside the list give null, on either side, so callers can probe without checking
    // Count() first.
    EXPECT_EQ(list.getTextData(4), nullptr);
    EXPECT_EQ(list.getTextData(-1), nullptr);
    EXPECT_EQ(list.calcMemSize(), 16u);

    // The factor further from 1 wins; sizes round half up and stop at 999.
    list.scaleFontSize(1.25f, 0.5f, true);
    // 0.5 is further from 1 than 1.25 is, so 10 becomes 5 and 700 becomes 350.
    EXPECT_EQ(list.getTextData(0)->FFontData.size, 5);
    list.scaleFontSize(1.25f, 1.0f, false);
    EXPECT_EQ(list.getTextData(0)->FFontData.size, 6);
    // 350 * 1.25 = 437.5 rounds up to 438, while 5 * 1.25 = 6.25 above went down to 6. The scaling
    // builds on the rounded sizes, so errors add up over repeated calls.
    EXPECT_EQ(list.getTextData(3)->FFontData.size, 438);
    list.scaleFontSize(3.0f, 1.0f, false);
    EXPECT_EQ(list.getTextData(3)->FFontData.size, 999);
    // Kerning and leading follow just the call that passed true. They are cut towards zero and not
    // rounded: -2.5 gives -2 and 3.5 gives 3.
    EXPECT_EQ(list.getTextData(0)->FStyleData.kerning, -2);
    EXPECT_EQ(list.getTextData(0)->FStyleData.leading, 3);
    list.scaleFontSize(-2.0f, 1.0f, false);
    // 18 is the 6 * 3 of the call before; a negative factor leaves the sizes as they are.
    EXPECT_EQ(list.getTextData(0)->FFontData.size, 18);

    TFontList other;
    other.FAlign = taRight;
    // Copying from null changes nothing: the list is not cleared and the alignment set above
    // remains.
    other.copyAll(nullptr);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(other.FAlign, taRight);
    list.FVert = true;
    other.copyAll(&list);
    EXPECT_EQ(other.Count(), 4);
    EXPECT_TRUE(other.FVert);
    // The copy takes the layout settings along with the characters, so the alignment set on the
    // target is overwritten by the source's taLeft.
    EXPECT_EQ(other.FAlign, taLeft);
}
