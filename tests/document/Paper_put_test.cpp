// The document's put context: which mask limits painting and where it lies
// for the active layer, the layer's lock and the paint level the stroke
// set-up reads, and a dab drawn through the context it builds.
#include <gtest/gtest.h>

#include <vector>

#include "Paper_testSupport.h"
#include "image/drawPrims.h"
#include "image/strokePut.h"

namespace {

class PaperPut : public ::testing::Test {
protected:
    std::unique_ptr<TPaper> P;
    std::vector<SNode> doc;
    CMaskData* mask = nullptr;

    // Two layers, the upper one (active) larger than the paper and placed
    // at (2, 4); an active mask whose image the paper origin lies at (5, 1)
    // in, so layer point p is mask point p + (3, -3).
    void SetUp() override {
        P = makeTestPaper(32, 24);
        doc = {raster(LM_STD, 255, 1), raster(LM_STD, 255, 2)};
        doc[1].size = {40, 30};
        doc[1].viewPos = {2, 4};
        buildDocument(*P, doc);
        ASSERT_EQ(inside(*P).layerMngr->setCurIndex(1), 1);
        mask = inside(*P).maskMngr->getActiveMask();
        ASSERT_NE(mask, nullptr);
        ASSERT_TRUE(mask->createMask(40, 30));
        mask->viewPos = {5, 1};
        inside(*P).bEnbMask = true;
    }
};

TEST_F(PaperPut, TheActiveMaskLimitsPaintingOnlyWithTheSwitchOnAndAnImage) {
    enum MaskCase { SwitchOff, NoActiveMask, MaskWithoutImage, MaskWithImage };
    for (MaskCase mc : {SwitchOff, NoActiveMask, MaskWithoutImage, MaskWithImage}) {
        SCOPED_TRACE(testing::Message() << "mask case " << int(mc));
        SetUp();
        inside(*P).bEnbMask = mc != SwitchOff;
        CMaskMngr::MaskPtr old;
        if (mc == NoActiveMask) inside(*P).maskMngr->deleteAll();
        if (mc == MaskWithoutImage) {
            ASSERT_TRUE(inside(*P).maskMngr->deleteMask(inside(*P).maskMngr->curIndex, old));
        }
        CBlockVCH stale(4, 4);
        for (bool tone : {false, true}) {
            TStrokePutSwitches stroke;
            stroke.m_bUseTone = tone;
            SPutContext ctx;
            // What an earlier stroke left must not survive the build.
            ctx.mask = &stale;
            ctx.maskOffset = {9, 9};
            P->buildPutContext(ctx, &stroke);
            const bool masked = mc == MaskWithImage;
            EXPECT_EQ(ctx.mask, masked ? mask->maskTC : nullptr);
            EXPECT_EQ(ctx.maskOffset.x, masked ? 3 : 0);
            EXPECT_EQ(ctx.maskOffset.y, masked ? -3 : 0);
            if (tone) {
                EXPECT_EQ(ctx.slots.SetPixelEx4, masked ? &putEx4MaskTone : &putEx4Tone);
            } else {
                EXPECT_EQ(ctx.slots.SetPixelEx4, masked ? &putEx4Mask : &setPixelEx4Thunk);
            }
            EXPECT_EQ(ctx.tcDabPut, &pixelAtEx4);
        }
    }
}

TEST_F(PaperPut, TheMaskOffsetFollowsTheActiveLayer) {
    SPutContext ctx;
    ASSERT_EQ(inside(*P).layerMngr->setCurIndex(0), 0); // at the paper origin
    P->buildPutContext(ctx, nullptr);
    EXPECT_EQ(ctx.maskOffset.x, 5);
    EXPECT_EQ(ctx.maskOffset.y, 1);
    mask->viewPos = {-4, 7};
    ASSERT_EQ(inside(*P).layerMngr->setCurIndex(1), 1);
    P->buildPutContext(ctx, nullptr);
    EXPECT_EQ(ctx.maskOffset.x, -6);
    EXPECT_EQ(ctx.maskOffset.y, 3);
}

TEST_F(PaperPut, TheStrokeTakesTheLayerLockAndAReplayOfTheFirstLevelKeepsTheAlpha) {
    struct Case {
        bool lock, playing, qs1, protectBefore;
        bool protectAfter;
        fptrPixelPut4core inner;
    };
    const Case cases[] = {
        {true, false, false, false, true, pixelPutAlpha},
        {false, false, false, true, false, putPixelAlphaOver},
        {false, true, true, false, false, pixelPutAlpha},
        {false, true, false, false, false, putPixelAlphaOver},
        {false, false, true, false, false, putPixelAlphaOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << c.playing << c.qs1 << c.protectBefore);
        P->getActiveLayerData()->setMaskProtected(c.lock);
        inside(*P).actPaintLevel = c.qs1 ? PAINT_LEVEL_Qs1 : PAINT_LEVEL_Qs2;
        SPutContext ctx;
        ctx.playingEvents = c.playing; // the window's to say
        TStrokePutSwitches stroke;
        stroke.m_bProtectMask = c.protectBefore;
        P->buildPutContext(ctx, &stroke);
        EXPECT_EQ(ctx.layerCount, 2);
        EXPECT_EQ(ctx.layerLockTransparent, c.lock);
        EXPECT_EQ(ctx.paintLevelQs1, c.qs1);
        EXPECT_EQ(ctx.playingEvents, c.playing);
        EXPECT_EQ(stroke.m_bProtectMask, c.protectAfter);
        EXPECT_EQ(ctx.slots.innerPut32, c.inner);
    }
}

TEST_F(PaperPut, WithoutLayersTheStrokeKeepsItsOwnProtection) {
    auto empty = makeTestPaper(16, 16);
    ASSERT_EQ(empty->getLayerCount(), 0);
    TStrokePutSwitches stroke;
    stroke.m_bProtectMask = true;
    SPutContext ctx;
    empty->buildPutContext(ctx, &stroke);
    EXPECT_EQ(ctx.layerCount, 0);
    EXPECT_EQ(ctx.mask, nullptr);
    EXPECT_TRUE(stroke.m_bProtectMask);
    EXPECT_EQ(ctx.slots.innerPut32, &pixelPutAlpha);
}

// The tone source the window adds stays as it set it, the gradient puts paint
// the document's own gradient, and the context installed on the thread is
// not the one built.
TEST_F(PaperPut, TheWindowsPartAndTheInstalledContextAreLeftAlone) {
    struct Tone final : IToneSource {
        uint32_t effect(int32_t, int32_t, uint32_t a) const override { return a; }
    } tone;
    struct Grad final : IGradSource {
        uint32_t color(int32_t, int32_t) const override { return 0; }
    } grad;
    SPutContext installed;
    CPutContextScope use(installed);
    SPutContext ctx;
    ctx.tone = &tone;
    ctx.grad = &grad;
    TStrokePutSwitches stroke;
    stroke.m_bUseGradation = true;
    P->buildPutContext(ctx, &stroke);
    EXPECT_EQ(ctx.tone, &tone);
    EXPECT_EQ(ctx.grad, TPaperTestAccess(*P).m_grad.get());
    EXPECT_NE(ctx.grad, nullptr);
    EXPECT_FALSE(ctx.playingEvents);
    EXPECT_EQ(ctx.slots.SetPixelEx4, &putEx4MaskGrad);
    EXPECT_EQ(&currentPutContext(), &installed);
    EXPECT_EQ(installed.slots.SetPixelEx4, &setPixelEx4Thunk);
    EXPECT_EQ(installed.mask, nullptr);
}

// A dab through the built context against the selection worked out by hand:
// the mask selects its image columns below 10, which are layer columns below
// 7; with the switch off the whole dab lands.
TEST_F(PaperPut, ADabOnTheActiveLayerIsLimitedByTheDocumentsMask) {
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) mask->maskTC->setPixel(x, y, x < 10 ? 255 : 0);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "mask on" : "mask off");
        inside(*P).bEnbMask = enabled;
        SPutContext ctx;
        TStrokePutSwitches stroke;
        P->buildPutContext(ctx, &stroke);
        CPutContextScope use(ctx);
        TMTC img(16, 16);
        img.PixelFill(0x00000000u);
        exDrawCircle(img, 8.0f, 8.0f, 6.0f, 0x00204080u, 1.0f, false, false);
        for (int32_t x = 3; x < 13; ++x) {
            const bool selected = !enabled || x < 7;
            EXPECT_EQ(img.getColor(x, 8), selected ? 0xFF204080u : 0u) << x;
        }
    }
}

} // namespace
