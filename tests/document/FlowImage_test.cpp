// The flow image: binding to a layer, sizing, its reduced copies, writing it
// back, and colouring a stroke's coverage into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Paper_testSupport.h"
#include "image/fillMappedImage.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "image/sharedRowImage.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"
#include "paint/Stroke.h"
#include "platform/BatchRender.h"

namespace {

class StrokeHost : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    bool coverage = false;
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel) override { return coverage; }
};

class FlowImage : public ::testing::Test {
protected:
    void SetUp() override {
        initPixelPutUnit();
        prevHost = setPaperHost(&host);
        host.stroke = &stroke;
        P = makeTestPaper(50, 40);
        doc = {raster(LM_STD, 255, 1), raster(LM_MUL, 200, 2)};
        doc[0].alphaKind = 1;
        doc[1].size = {70, 45};
        doc[1].viewPos = {6, 3};
        buildDocument(*P, doc);
    }
    void TearDown() override {
        P.reset();
        setPaperHost(prevHost);
    }
    TFlowImage& flow() { return *P->getActiveFlow(); }

    ScopedUiServices ui;
    StrokeHost host;
    IPaperHost* prevHost = nullptr;
    TStroke stroke{0};
    std::unique_ptr<TPaper> P;
    std::vector<SNode> doc;
};

TEST(FlowImageOrigin, RoundsAwayFromZeroPerLevel) {
    struct Case {
        int32_t v, level, want;
    };
    const Case cases[] = {{5, 2, 2},   {-5, 2, -2}, {5, 0, 5}, {-5, 0, -5}, {7, 1, 4},
                          {-7, 1, -4}, {8, 3, 1},   {0, 3, 0}, {17, 9, 2},  {-3, -1, -3}};
    TFlowImage f(nullptr);
    for (const Case& c : cases) {
        f.viewPos = {c.v, -c.v};
        EXPECT_EQ(f.GetMipmapOriginX(c.level), c.want) << c.v << " " << c.level;
        EXPECT_EQ(f.GetMipmapOriginY(c.level), -c.want) << c.v << " " << c.level;
    }
}

TEST_F(FlowImage, BindingLoadsAllLevelsInWholeTiles) {
    ASSERT_TRUE(P->SetFlow(flow(), 1, false));
    TFlowImage& f = flow();
    EXPECT_EQ(f.m_layerIdx, 1);
    EXPECT_EQ(f.m_imageType, fitActiveLayer);
    EXPECT_EQ(f.m_image->FPSZ(), (sSize{96, 64})) << "the 70 x 45 layer's tile grid";
    EXPECT_EQ(f.m_alpha->FPSZ(), (sSize{96, 64}));
    EXPECT_EQ(f.getMipmapImage(4)->FPSZ(), (sSize{6, 4}));
    EXPECT_EQ(f.viewPos, (TPoint{6, 3}));
    EXPECT_EQ(f.viewSize, (sSize{50, 40}));
    EXPECT_EQ(stroke.m_drawLayer, 1);
    const CLayerData& l = *doc[1].layer;
    for (int32_t level = 0; level < FLOW_MIPMAP_COUNT; ++level) {
        const CBlockVMTC& img = *l.getMipmapImage(level);
        for (int32_t y = 0; y < img.imageSize.y; ++y)
            for (int32_t x = 0; x < img.imageSize.x; ++x)
                ASSERT_EQ(f.getMipmapImage(level)->getColor(x, y), img.getColor(x, y)) << level;
    }
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 96; ++x) ASSERT_EQ(f.m_alpha->getColor(x, y), 0);
}

TEST_F(FlowImage, BindingTheSameLayerAgainCopiesNothing) {
    ASSERT_TRUE(P->SetFlow(flow(), 1, false));
    flow().m_image->pixelAt(2, 2)->all = 0x01020304u;
    doc[1].layer->viewPos = {9, 9};
    stroke.m_drawLayer = 0;
    EXPECT_FALSE(P->SetFlow(flow(), 1, false));
    EXPECT_EQ(flow().m_image->getColor(2, 2), 0x01020304u);
    EXPECT_EQ(flow().viewPos, (TPoint{9, 9}));
    EXPECT_EQ(stroke.m_drawLayer, 1);
    // Forced, or another layer: reloaded.
    EXPECT_TRUE(P->SetFlow(flow(), 1, true));
    EXPECT_EQ(flow().m_image->getColor(2, 2), doc[1].layer->imageTC->getColor(2, 2));
    EXPECT_TRUE(P->SetFlow(flow(), 0, false));
    EXPECT_EQ(flow().m_layerIdx, 0);
    EXPECT_EQ(flow().m_image->getColor(2, 2), doc[0].layer->imageTC->getColor(2, 2));
    EXPECT_FALSE(P->SetFlow(flow(), 7, true)) << "no such layer";
}

// What a brush left past the layer's edge goes, in the box asked for and
// nowhere else: beyond the right edge in the layer's rows, and whole rows
// below it.
TEST_F(FlowImage, ClearingBeyondTheLayerTouchesOnlyWhatLiesPastItsEdges) {
    ASSERT_TRUE(P->SetFlow(flow(), 1, false));
    TFlowImage& f = flow();
    const sSize layer{70, 45}, img = f.m_image->FPSZ();
    ASSERT_EQ(img, (sSize{96, 64}));
    const struct {
        const char* name;
        sBox box;
    } cases[] = {
        {"across the right edge", {60, 10, 20, 8}},
        {"across the bottom edge", {5, 40, 30, 10}},
        {"across the corner, off the image", {50, 30, 80, 80}},
        {"every pixel", {0, 0, 96, 64}},
        {"full rows from inside the layer", {0, 20, 96, 44}},
        {"inside the layer", {3, 3, 40, 30}},
        {"off the image", {-20, -20, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t y = 0; y < img.y; ++y)
            for (int32_t x = 0; x < img.x; ++x)
                f.m_image->pixelAt(x, y)->all = 0x80000000u | uint32_t(x * 97 + y);
        f.clearBeyondLayer(c.box, layer);
        for (int32_t y = 0; y < img.y; ++y)
            for (int32_t x = 0; x < img.x; ++x) {
                const bool inBox =
                    x >= c.box.x && x < c.box.x + c.box.w && y >= c.box.y && y < c.box.y + c.box.h;
                const bool beyond = x >= layer.x || y >= layer.y;
                const uint32_t want =
                    inBox && beyond ? FLOW_BEYOND_LAYER : 0x80000000u | uint32_t(x * 97 + y);
                ASSERT_EQ(f.m_image->getColor(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(FlowImage, ChangeSizeFollowsTheLargestLayerAndForgetsTheBinding) {
    ASSERT_TRUE(P->SetFlow(flow(), 0, false));
    EXPECT_EQ(flow().m_image->FPSZ(), (sSize{64, 64})) << "layer 0's tile grid";
    ASSERT_TRUE(flow().changeSize(false)) << "grows to the largest layer";
    EXPECT_EQ(flow().m_image->FPSZ(), (sSize{96, 64}));
    EXPECT_FALSE(flow().changeSize(false)) << "already covers the largest layer";
    inside(*P).layerMngr->deleteLayer(1);
    EXPECT_FALSE(flow().changeSize(false)) << "never shrinks unless told";
    ASSERT_TRUE(flow().changeSize(true));
    EXPECT_EQ(flow().m_image->FPSZ(), (sSize{64, 64}));
    EXPECT_EQ(flow().m_alpha->FPSZ(), (sSize{64, 64}));
    EXPECT_EQ(flow().getMipmapImage(1)->FPSZ(), (sSize{32, 32}));
    EXPECT_EQ(flow().m_imageType, fitEmpty);
    EXPECT_EQ(flow().viewPos, (TPoint{0, 0}));
    EXPECT_EQ(flow().m_image->getColor(5, 5), 0x00FFFFFFu);
    // Nothing loaded any more: the same layer reloads.
    EXPECT_TRUE(P->SetFlow(flow(), 0, false));
    EXPECT_EQ(flow().m_image->getColor(5, 5), doc[0].layer->imageTC->getColor(5, 5));
}

TEST_F(FlowImage, ImagesThatCannotGrowLeaveNothingBound) {
    // A wide layer, then a tall tiled image: together more than one image
    // can address.
    std::vector<SNode> wide{raster(LM_STD, 255, 5)};
    wide[0].size = {40000, 32};
    wide[0].paint = {0, 0, 64, 32};
    buildDocument(*P, wide);
    ASSERT_TRUE(P->SetFlow(flow(), 2, false));
    EXPECT_EQ(flow().m_image->FPSZ(), (sSize{40000, 32}));
    CBlockVMTC tall(32, 16000);
    ASSERT_TRUE(tall.isEnable());
    EXPECT_FALSE(flow().SetFlow(0, &tall, false));
    EXPECT_EQ(flow().m_layerIdx, 2);
    EXPECT_EQ(flow().m_alpha->FPSZ(), (sSize{40000, 32}));
    EXPECT_EQ(flow().m_imageType, fitEmpty) << "the half-grown images show nothing";
    // The next binding loads again.
    EXPECT_TRUE(P->SetFlow(flow(), 2, false));
    EXPECT_EQ(flow().m_image->getColor(3, 3), wide[0].layer->imageTC->getColor(3, 3));
}

TEST_F(FlowImage, UpdateMipmapRebuildsTheTouchedTilesOnly) {
    ASSERT_TRUE(P->SetFlow(flow(), 0, false));
    TFlowImage& f = flow();
    f.m_image->fillBoxC(sBox{0, 0, 96, 64}, 0xFF336699u);
    const sRect r{3, 5, 4, 6}; // inside tile (0, 0)
    f.updateMipmap(&r);
    for (int32_t level = 1; level < FLOW_MIPMAP_COUNT; ++level) {
        const TMTC& lo = *f.getMipmapImage(level - 1);
        const TMTC& up = *f.getMipmapImage(level);
        const int32_t tile = 32 >> level;
        for (int32_t y = 0; y < up.m_dwHeight; ++y)
            for (int32_t x = 0; x < up.m_dwWidth; ++x) {
                sBGRA want;
                if (x < tile && y < tile) {
                    want.all = 0;
                    averageFourPixels(want, *lo.pixelAt(2 * x, 2 * y), *lo.pixelAt(2 * x + 1, 2 * y),
                                      *lo.pixelAt(2 * x, 2 * y + 1), *lo.pixelAt(2 * x + 1, 2 * y + 1));
                } else {
                    want.all = doc[0].layer->getMipmapImage(level)->getColor(x, y);
                }
                ASSERT_EQ(up.getColor(x, y), want.all) << level << " " << x << " " << y;
            }
    }
}

// A whole picture's levels are made on several threads; each level is the
// average of the one below, whatever the thread count.
TEST_F(FlowImage, WholeImageMipmapsAreTheAveragesAtAnyThreadCount) {
    std::vector<SNode> big{raster(LM_STD, 255, 5)};
    big[0].size = {1030, 770};
    buildDocument(*P, big);
    ASSERT_TRUE(P->SetFlow(flow(), 2, false));
    TFlowImage& f = flow();
    for (const int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        CPixelThreadsScope use(threads);
        uint32_t seed = 77;
        for (int32_t y = 0; y < f.m_image->m_dwHeight; ++y)
            for (int32_t x = 0; x < f.m_image->m_dwWidth; ++x) f.m_image->pixelAt(x, y)->all = testRand(seed);
        // A pixel that averages to alpha 0 keeps the colour it had: start
        // every level from 0.
        for (int32_t level = 1; level < FLOW_MIPMAP_COUNT; ++level) f.getMipmapImage(level)->PixelFill(0);
        const sRect all = rectFromSize(f.m_image->FPSZ());
        f.updateMipmap(&all);
        for (int32_t level = 1; level < FLOW_MIPMAP_COUNT; ++level) {
            const TMTC& lo = *f.getMipmapImage(level - 1);
            const TMTC& up = *f.getMipmapImage(level);
            const int32_t w = std::min(up.m_dwWidth, lo.m_dwWidth / 2),
                          h = std::min(up.m_dwHeight, lo.m_dwHeight / 2);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    sBGRA want{};
                    averageFourPixels(want, *lo.pixelAt(2 * x, 2 * y), *lo.pixelAt(2 * x + 1, 2 * y),
                                      *lo.pixelAt(2 * x, 2 * y + 1), *lo.pixelAt(2 * x + 1, 2 * y + 1));
                    ASSERT_EQ(up.getColor(x, y), want.all) << level << " " << x << " " << y;
                }
        }
    }
}

TEST_F(FlowImage, RefreshWritesBackOrReloads) {
    ASSERT_TRUE(P->SetFlow(flow(), 0, false));
    TFlowImage& f = flow();
    f.m_image->fillBoxC(sBox{10, 10, 8, 8}, 0xFF00FF00u);
    f.m_alpha->fillBox(sBox{0, 0, 4, 4}, 9);
    P->RefreshFlow(f, 0, sRect{10, 10, 18, 18}, true);
    const CLayerData& l = *doc[0].layer;
    EXPECT_EQ(l.imageTC->getColor(12, 12), 0xFF00FF00u);
    EXPECT_EQ(l.getMipmapImage(1)->getColor(6, 6), 0xFF00FF00u) << "the layer's pyramid follows";
    EXPECT_EQ(f.getMipmapImage(1)->getColor(6, 6), 0xFF00FF00u);
    EXPECT_EQ(f.m_alpha->getColor(1, 1), 0) << "coverage cleared";

    f.m_image->fillBoxC(sBox{0, 0, 96, 64}, 0u);
    P->RefreshFlow(f, 0, false);
    EXPECT_EQ(f.m_image->getColor(12, 12), 0xFF00FF00u);
    EXPECT_EQ(f.m_image->getColor(30, 2), l.imageTC->getColor(30, 2));
}

// The coloured result of coverage c over layer pixel d: the default put
// keeps the layer's alpha.
uint32_t coloured(uint32_t d, uint32_t colour, uint8_t c, uint32_t opacity) {
    sBGRA p;
    p.all = d;
    pixelPutAlpha(&p, colour, mul255(c, opacity));
    return p.all;
}

TEST_F(FlowImage, StandardCompositionColoursTheCoverageWithoutAddingUp) {
    ASSERT_TRUE(P->SetFlow(flow(), 1, false));
    TFlowImage& f = flow();
    stroke.SetDrawColor(0x00FF8000u);
    stroke.setOpaque(0.5f);
    const uint32_t opacity = stroke.OpaqueDWORD();
    EXPECT_EQ(opacity, 127u);
    for (int32_t x = 0; x < 20; ++x) f.m_alpha->setColor(x + 10, 12, uint8_t(x * 13), 255);
    // Paper box (4, 9, 30, 5) is layer box (10, 12, 30, 5).
    const sBox paperBox{4, 9, 30, 5};
    for (int round = 0; round < 2; ++round) {
        P->updateFlowArea(f, stroke, paperBox);
        const CBlockVMTC& src = *doc[1].layer->imageTC;
        for (int32_t x = 10; x < 40; ++x)
            ASSERT_EQ(f.m_image->getColor(x, 12),
                      coloured(src.getColor(x, 12), 0x00FF8000u, f.m_alpha->getColor(x, 12), opacity))
                << round << " " << x;
    }
    // The cache follows the step.
    sBGRA want;
    want.all = 0;
    const TMTC& lo = *f.m_image;
    averageFourPixels(want, *lo.pixelAt(20, 12), *lo.pixelAt(21, 12), *lo.pixelAt(20, 13),
                      *lo.pixelAt(21, 13));
    EXPECT_EQ(f.getMipmapImage(1)->getColor(10, 6), want.all);
}

TEST_F(FlowImage, EraseCompositionLowersAlphaUnlessProtected) {
    ASSERT_TRUE(P->SetFlow(flow(), 0, false));
    TFlowImage& f = flow();
    stroke.setOpaque(1.0f);
    f.m_alpha->setColor(5, 5, 200, 255);
    const sBox box{0, 0, 16, 16};
    const uint32_t before = doc[0].layer->imageTC->getColor(5, 5);
    P->flowBltAlphaEraseMask(f, stroke, box);
    const uint32_t a = before >> 24;
    EXPECT_EQ(f.m_image->getColor(5, 5) >> 24, a - mul255(a, 200));
    EXPECT_EQ(f.m_image->getColor(5, 5) & 0xFFFFFFu, before & 0xFFFFFFu);
    EXPECT_EQ(strokePutSlots().innerPut32, pixelPutAlpha) << "put restored";
    stroke.m_bProtectMask = true;
    P->flowBltAlphaEraseMask(f, stroke, box);
    EXPECT_EQ(f.m_image->getColor(5, 5) >> 24, a)
        << "protected: the layer's neutral colour is painted instead";
}

TEST_F(FlowImage, WhichStrokesPaintThroughCoverage) {
    struct Case {
        ePaintLevel level;
        TDrawMode mode;
        bool renderCoverage;
        bool want;
    };
    const Case cases[] = {
        {PAINT_LEVEL_Qs2, DM_PEN, false, true},    {PAINT_LEVEL_Qs2, DM_BLUR2, false, true},
        {PAINT_LEVEL_Qs2, DM_WC, true, false},     {PAINT_LEVEL_Qs1, DM_PEN, false, true},
        {PAINT_LEVEL_Qs1, DM_ERASE, false, false}, {PAINT_LEVEL_Qs4, DM_PEN, false, false},
        {PAINT_LEVEL_Qs4, DM_WC, true, true},      {PAINT_LEVEL_Qs5, DM_PEN, true, true},
    };
    for (const Case& c : cases) {
        inside(*P).actPaintLevel = c.level;
        stroke.m_drawMode = c.mode;
        host.coverage = c.renderCoverage;
        EXPECT_EQ(P->isUsingAlphaPaint(stroke), c.want) << int(c.level) << " " << int(c.mode);
    }
    // A water-colour stroke at level 2 writes the image itself: nothing is composed.
    ASSERT_TRUE(P->SetFlow(flow(), 0, false));
    inside(*P).actPaintLevel = PAINT_LEVEL_Qs2;
    stroke.m_drawMode = DM_WC;
    flow().m_image->pixelAt(1, 1)->all = 0x11223344u;
    flow().m_alpha->setColor(1, 1, 255, 255);
    EXPECT_FALSE(P->effectAlphaPaint(flow(), stroke, sBox{0, 0, 4, 4}));
    EXPECT_EQ(flow().m_image->getColor(1, 1), 0x11223344u);
}

} // namespace

namespace {

// An image as a plain one.
std::unique_ptr<TMTC> plainCopy(const TMTC& img) {
    auto c = std::make_unique<TMTC>(img.FPSZ());
    c->copyArea(img, sPos{0, 0}, boxFromSize(img.FPSZ()));
    return c;
}

} // namespace

// Binding a layer of mostly empty tiles reads on every level exactly as the
// plain copy of the layer over clear white: painted and empty tiles inside
// the layer, and nothing of what was painted beyond the layer's edge
// (inside its last tiles, and below it), which a brush near the edge would
// otherwise pick up.
TEST_F(FlowImage, ReloadReadsAsTheLayerCopiedOverNothing) {
    const int32_t idx = P->CreateLayer(P->getLayerCount(), LM_STD, 255, true);
    ASSERT_GE(idx, 0);
    CLayerData& l = *P->getLayerData(idx);
    const sSize size = l.imageTC->imageSize;
    ASSERT_TRUE(P->SetFlow(flow(), idx, true));
    TFlowImage& f = flow();
    ASSERT_GT(f.m_image->m_dwWidth, size.x) << "the grid reaches past the layer";
    // Marks beyond the layer that a reload must clear, on every level.
    for (int32_t level = 0; level < FLOW_MIPMAP_COUNT; ++level) {
        TMTC& img = *f.getMipmapImage(level);
        const int32_t w = l.getMipmapImage(level)->imageSize.x, h = l.getMipmapImage(level)->imageSize.y;
        if (w < img.m_dwWidth) img.pixelAt(img.m_dwWidth - 1, 0)->all = 0x11223344u;
        if (h < img.m_dwHeight) img.pixelAt(0, img.m_dwHeight - 1)->all = 0x55667788u;
        img.pixelAt(0, 0)->all = 0x99AABBCCu; // inside: the layer's wins
    }
    for (int32_t y = 3; y < 9; ++y)
        for (int32_t x = 20; x < 27; ++x) l.imageTC->setPixel(x, y, 0xC0000000u | uint32_t(x * 5 + y));
    l.updateMipmapCaches();

    std::vector<std::unique_ptr<TMTC>> want;
    for (int32_t level = 0; level < FLOW_MIPMAP_COUNT; ++level) {
        want.push_back(plainCopy(*f.getMipmapImage(level)));
        TMTC& w = *want.back();
        for (int32_t y = 0; y < w.m_dwHeight; ++y)
            for (int32_t x = 0; x < w.m_dwWidth; ++x) w.pixelAt(x, y)->all = FLOW_BEYOND_LAYER;
        const CBlockVMTC& img = *l.getMipmapImage(level);
        CopyToEx(img, *want.back(), sPos{0, 0}, boxFromSize(img.imageSize));
    }
    ASSERT_TRUE(P->SetFlow(flow(), idx, true));
    for (int32_t level = 0; level < FLOW_MIPMAP_COUNT; ++level) {
        const TMTC& got = *f.getMipmapImage(level);
        for (int32_t y = 0; y < got.m_dwHeight; ++y)
            for (int32_t x = 0; x < got.m_dwWidth; ++x)
                ASSERT_EQ(got.getColor(x, y), want[size_t(level)]->getColor(x, y))
                    << level << ": " << x << " " << y;
    }
}

// A new paper of 10000 x 10000 costs its images a few hundred megabytes at
// most, counted by what each holds of its own (the paper-sized working
// copy of the layer took 635 MB when it was filled in full), and a stroke
// box written into the working copy costs about its own rows' pages.
TEST(FlowImageMemory, LargeNewPaperCostsLittleUntilPainted) {
    ScopedUiServices ui;
    auto P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    ASSERT_TRUE(P->eventEditCreate("large", P->getActiveFlow(), 10000, 10000, 350, false, false));
    const TFlowImage& f = *P->getActiveFlow();
    ASSERT_EQ(f.m_layerIdx, 0);
    int64_t bytes = f.heldBytes();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        bytes += P->mergedLevel(l)->heldBytes();
        for (const TMTC* s : {P->mergeScratch(l), P->clippingScratch(l), P->targetScratch(l)})
            bytes += s->getImageDataBytes();
    }
    const CLayerData& layer = *P->getLayerData(0);
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l)
        if (const CBlockVMTC* img = layer.getMipmapImage(l)) bytes += int64_t(img->getImageDataBytes());
    if (layer.previewTC) bytes += layer.previewTC->getImageDataBytes();
    EXPECT_LT(bytes, int64_t(300) << 20);
    EXPECT_LT(f.heldBytes(), int64_t(64) << 20);

    const int64_t before = f.heldBytes();
    TMTC& img = *f.m_image;
    for (int32_t y = 5000; y < 5200; ++y)
        for (int32_t x = 3000; x < 3200; ++x) img.pixelAt(x, y)->all = 0xFF102030u;
    const int64_t added = f.heldBytes() - before;
    EXPECT_GE(added, int64_t(200) * 800);
    EXPECT_LE(added, int64_t(200) * 3 * 4096);
}

// A render holds the whole working copy of an ordinary paper from the start
// (its strokes reach most of it, and a page taken on first touch costs a
// fault each); the pixels are the layer's either way.
TEST(FlowImageMemory, ARenderHoldsTheWholeWorkingCopyOfAnOrdinaryPaper) {
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "render" : "window");
        const CBatchRenderingScope scope(batch);
        ScopedUiServices ui;
        auto P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(P->eventEditCreate("held", P->getActiveFlow(), 900, 700, 350, false, false));
        const TFlowImage& f = *P->getActiveFlow();
        const TMTC& img = *f.m_image;
        const int64_t bytes = img.getImageDataBytes();
        if (batch) {
            EXPECT_GE(f.heldBytes(), bytes);
        }
        const CBlockVMTC& layer = *P->getLayerData(0)->imageTC;
        for (int32_t y = 0; y < 700; y += 37)
            for (int32_t x = 0; x < 900; x += 41)
                ASSERT_EQ(img.getColor(x, y), layer.getColor(x, y)) << x << " " << y;
    }
}

// Cleared coverage reads 0 everywhere. A render keeps its pages for the
// next layer's strokes, which would take them again one fault at a time.
TEST(FlowImageMemory, ClearedCoverageReadsZeroAndARenderKeepsItsPages) {
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "render" : "window");
        const CBatchRenderingScope scope(batch);
        ScopedUiServices ui;
        auto P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(P->eventEditCreate("coverage", P->getActiveFlow(), 900, 700, 350, false, false));
        TFlowImage& f = *P->getActiveFlow();
        TChannel& a = *f.m_alpha;
        ASSERT_TRUE(a.isEnable());
        const size_t bytes = size_t(a.getImageDataBytes());
        a.fillBox(sBox{0, 100, a.m_dwWidth, 300}, 77);
        a.setColor(3, 699, 5, 255);
        const int64_t written = privatePageBytes(a.m_pBuffer, bytes);
        ASSERT_GE(written, int64_t(a.m_dwWidth) * 300);
        f.clearAlpha();
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(a.m_pBuffer[i], 0) << i;
        const int64_t held = privatePageBytes(a.m_pBuffer, bytes);
        if (batch) {
            EXPECT_GE(held, written);
        }
    }
}

// A window loads a layer that has pixels in every tile (an opened picture)
// by taking the working copy's pages all at once. The pixels are the
// layer's at every level, and the pages go back as a window's always do.
TEST(FlowImageMemory, AWindowGivesBackThePagesOfALayerLoadedWhole) {
    const CBatchRenderingScope scope(false);
    ScopedUiServices ui;
    auto P = makeTestPaper(900, 700);
    std::vector<SNode> doc = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4)};
    doc[0].alphaKind = 1;
    doc[1].paint = {10, 10, 20, 20}; // one tile of pixels, the rest empty
    buildDocument(*P, doc);
    TFlowImage& f = *P->getActiveFlow();
    const CLayerData& full = *P->getLayerData(0);
    ASSERT_TRUE(f.SetFlow(0, full.imageTC, true));
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l) {
        const CBlockVMTC& img = *full.getMipmapImage(l);
        const TMTC& level = *f.m_mipmapCache[size_t(l)];
        for (int32_t y = 0; y < img.imageSize.y; y += 7)
            for (int32_t x = 0; x < img.imageSize.x; x += 5)
                ASSERT_EQ(level.getColor(x, y), img.getColor(x, y)) << l << ": " << x << " " << y;
    }
    // The image levels' pages only: the coverage is held whole while a
    // layer is bound, made ahead for the first stroke.
    auto levelsHeld = [&f] {
        int64_t held = 0;
        for (auto& level : f.m_mipmapCache) held += static_cast<TFillMappedTC&>(*level).heldBytes();
        return held;
    };
    const int64_t bytes = f.m_image->getImageDataBytes();
    EXPECT_GE(levelsHeld(), bytes);
    // Once loaded, a reset gives the pages back, as a window's always does.
    for (auto& level : f.m_mipmapCache) static_cast<TFillMappedTC&>(*level).resetAll(FLOW_BEYOND_LAYER);
    EXPECT_LT(levelsHeld(), bytes / 8);
    // So does binding a layer without pixels in most of its tiles.
    ASSERT_TRUE(f.SetFlow(0, full.imageTC, true));
    ASSERT_TRUE(f.SetFlow(1, P->getLayerData(1)->imageTC, true));
    EXPECT_LT(levelsHeld(), bytes / 8);
}
