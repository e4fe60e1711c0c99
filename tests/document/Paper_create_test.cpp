// Making a new picture, the canvas colour as an event, and taking every
// layer out of its groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "support/RecordingPaperRecorder.h"

namespace {

// Installs recording UI services and packet writers for the length of a test; each test makes its
// own paper, which as a local is gone before they are.
class PaperCreate : public ::testing::Test {
protected:
    ScopedUiServices ui;
    RecordingPaperRecorder rec;
    TScopedPaperRecorder installed{rec};
};

// One row of the creation test: what is asked for, then what the first layer must be. With ctp the
// canvas colour is hidden; with ltp the layer starts at alpha 0, unless the first paint level
// overrides it.
struct SCreateCase {
    const char* name;
    ePaintLevel level;
    sSize paper, layer;
    int32_t dpi;
    bool ctp, ltp;
    TLayerMode wantMode;
    sSize wantLayer;
    uint8_t wantAlpha;
};

TEST_F(PaperCreate, NewPictureTakesItsFirstLayerFromThePaintLevel) {
    const SCreateCase cases[] = {
        {"transparent layer of its own size",
         PAINT_LEVEL_Qs2,
         {40, 30},
         {20, 10},
         72,
         false,
         true,
         LM_STD,
         {20, 10},
         0},
        {"opaque layer", PAINT_LEVEL_Qs2, {40, 30}, {40, 30}, 0, false, false, LM_STD, {40, 30}, 255},
        {"canvas hidden", PAINT_LEVEL_Qs4, {33, 17}, {33, 17}, 350, true, true, LM_STD, {33, 17}, 0},
        // The first paint level multiplies a background of the paper size,
        // whatever layer size and transparency were asked for.
        {"first paint level", PAINT_LEVEL_Qs1, {40, 30}, {20, 10}, 96, false, true, LM_MUL, {40, 30}, 255},
    };
    for (const SCreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        rec.packets.clear();
        std::vector<bool> ready; // outlives the document, which reports its end too
        TPaper P(nullptr, nextTestDocumentNumber());
        // Set before the picture is made, since creation picks the first layer's mode, size and
        // alpha by this level.
        inside(P).actPaintLevel = c.level;
        P.setOnChangeReadyState([&](TPaper&, bool v) { ready.push_back(v); });

        ASSERT_TRUE(P.eventEditCreate("a/b.zul", P.getActiveFlow(), c.paper.x, c.paper.y, c.layer.x,
                                      c.layer.y, c.dpi, c.ctp, c.ltp));
        EXPECT_TRUE(P.isReady());
        // Exactly one report, so the document does not announce itself ready and then change its
        // mind during creation.
        EXPECT_EQ(ready, std::vector<bool>{true});
        EXPECT_EQ(P.fileName(), "a/b.zul");
        EXPECT_EQ(P.paperDPI(), c.dpi);
        EXPECT_EQ(P.isCanvasColorVisible(), !c.ctp);
        EXPECT_EQ(P.paperSize(), c.paper);
        EXPECT_EQ(P.LastUpdateRect(), P.paperRect());
        ASSERT_EQ(P.getLayerCount(), 1);
        EXPECT_EQ(P.ActiveLayer(), 0);
        EXPECT_EQ(P.selectedLayerIndexList(), std::vector<int32_t>{0});
        const CLayerData& l = *P.getLayerData(0);
        EXPECT_EQ(l.FLayerMode, c.wantMode);
        EXPECT_EQ(l.imageTC->imageSize, c.wantLayer);
        EXPECT_FALSE(l.title.empty());
        EXPECT_TRUE(l.Visible());
        EXPECT_EQ(l.Opacity(), 255);
        // The expected pixel takes its colour bytes from the mode's neutral colour and its top
        // byte from the wanted alpha, so even a fully transparent layer must hold the right
        // colour.
        const uint32_t neutral =
            (getLayerModeBgColor(c.wantMode).all & 0x00FFFFFFu) | (uint32_t(c.wantAlpha) << 24);
        for (int32_t y = 0; y < c.wantLayer.y; ++y)
            for (int32_t x = 0; x < c.wantLayer.x; ++x)
                ASSERT_EQ(l.imageTC->getColor(x, y), neutral) << x << "," << y;
        EXPECT_EQ(P.getActiveFlow()->m_layerIdx, 0);

        // The packet carries the sizes and flags as they were asked for, not as they were applied.
        // The first paint level records "create 40 30 20 10 96 0 1 1" although its layer comes out
        // 40 x 30 and opaque.
        const std::string create = "create " + std::to_string(c.paper.x) + " " + std::to_string(c.paper.y) +
                                   " " + std::to_string(c.layer.x) + " " + std::to_string(c.layer.y) + " " +
                                   std::to_string(c.dpi) + " " + std::to_string(c.ctp) + " " +
                                   std::to_string(c.ltp) + " 1";
        EXPECT_EQ(rec.packets, (std::vector<std::string>{create, "begin"}));
    }
}

TEST_F(PaperCreate, ShortFormsUseOneSizeForPaperAndLayer) {
    TPaper P(nullptr, nextTestDocumentNumber());
    // This form takes one size, the resolution and the two flags; the packet below shows the size
    // written twice, for paper and layer.
    ASSERT_TRUE(P.eventEditCreate("x", P.getActiveFlow(), 5, 3, 0, false, false));
    EXPECT_EQ(P.getLayerData(0)->imageTC->imageSize, (sSize{5, 3}));
    EXPECT_EQ(rec.packets.front(), "create 5 3 5 3 0 0 0 1");
    // Pyramid levels round up.
    const sSize want[] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}};
    // Each level is half the one before, rounded up, so the width goes 5, 3, 2, 1, 1 and never
    // reaches 0. The table has five entries, so a larger level count needs more of them.
    for (int32_t k = 0; k < MERGED_IMAGE_LEVEL_COUNT; ++k)
        EXPECT_EQ(P.getMergedImageLevel(k)->FPSZ(), want[k]);
}

TEST_F(PaperCreate, LayerCreateMakesTheSelectionAndATransparentLayerOverTheCanvas) {
    auto P = makeNewPicture(24, 16);
    ASSERT_NE(P->selection(), nullptr);
    EXPECT_TRUE(P->isCanvasColorVisible());
    EXPECT_EQ(P->paperDPI(), 0);
    EXPECT_EQ(rec.packets.front(), "create 24 16 24 16 0 0 1 1");
    // The merged picture has to be composed before VRAM() is read. The layer is transparent, so
    // each pixel must be the white canvas.
    P->makeMergedImage();
    const TTC& v = *P->VRAM();
    for (int32_t y = 0; y < v.m_dwHeight; ++y)
        for (int32_t x = 0; x < v.m_dwWidth; ++x)
            ASSERT_EQ(v.getColor(x, y), 0xFFFFFFFFu) << "white canvas shows";
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST_F(PaperCreate, WithoutPacketWritersThePictureIsStillMade) {
    NoPaperRecorder none;
    // Replaces the fixture's writers until the end of the test, which is why rec must stay empty
    // below.
    TScopedPaperRecorder noWriters(none);
    auto P = makeNewPicture(8, 8);
    EXPECT_TRUE(P->isReady());
    EXPECT_FALSE(P->eventBeginRecording()) << "nothing was recorded, and it says so";
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperCreate, APictureThatCannotBeMadeLeavesTheDocumentEmptyAndNotReady) {
    TPaper P(nullptr, nextTestDocumentNumber());
    // The layer width is 0 while the paper is a valid 8 x 8, so it is the layer that cannot be
    // made. The failed call must leave no half-built layer and no packet.
    EXPECT_FALSE(P.eventEditCreate("x", P.getActiveFlow(), 8, 8, 0, 8, 0, false, false));
    EXPECT_FALSE(P.isReady());
    EXPECT_EQ(P.getLayerCount(), 0);
    EXPECT_EQ(P.lastFailure(), pfOutOfMemory);
    EXPECT_TRUE(rec.packets.empty());
}

// Records what a pushed entry would keep instead of keeping it.
class PushLog : public IUndoHandlers {
public:
    std::vector<std::pair<udCmdName, int32_t>> pushed;
    // Notes the command and the value offered for the entry, then returns false so that no entry
    // is made from it.
    bool makeValueEntry(CUndoMngrEx&, CUndoData& e, SUndoArg&, SUndoArg& value, SUndoArg&) override {
        pushed.emplace_back(e.cmdName, value.num.all);
        return false;
    }
    bool makeEntry(CUndoMngrEx&, CUndoData& e, SUndoArg&, SUndoArgs& args) override {
        pushed.emplace_back(e.cmdName, args.val[0].num.all);
        return false;
    }
    bool applyEntry(CUndoMngrEx&, std::unique_ptr<CUndoData>&, int32_t&, CLayerData*, sBox&) override {
        return false;
    }
};

TEST_F(PaperCreate, PaperColourIsRecordedAndPushedOnlyWithUndo) {
    auto P = makeNewPicture(10, 6);
    PushLog handlers;
    ASSERT_NE(P->undoMngr(), nullptr);
    P->undoMngr()->setHandlers(&handlers);
    rec.packets.clear();
    // A small rectangle is planted first, so the check below passes only if the event itself
    // widens it to the whole paper.
    inside(*P).FLastUpdateRect = {0, 0, 1, 1};

    P->EventEditPC(0x123456u, true);
    EXPECT_EQ(P->canvasColor(), 0x123456u);
    EXPECT_EQ(P->LastUpdateRect(), P->paperRect());
    EXPECT_EQ(rec.packets, std::vector<std::string>{"paper colour " + std::to_string(0x123456u)});
    EXPECT_EQ(handlers.pushed, (std::vector<std::pair<udCmdName, int32_t>>{{udcnValuePaperColor, 0x123456}}));

    // Without undo the colour still changes, but both lists keep the single item from the first
    // call.
    P->EventEditPC(0x00FF00u, false);
    EXPECT_EQ(P->canvasColor(), 0x00FF00u);
    EXPECT_EQ(rec.packets.size(), 1u);
    EXPECT_EQ(handlers.pushed.size(), 1u);
    // The handlers object is declared after P and is destroyed before it, so it is taken out here;
    // otherwise the undo manager would be left with a pointer to a dead object.
    P->undoMngr()->setHandlers(nullptr);
}

TEST_F(PaperCreate, OpacityEventRefusesAnUnchangedValue) {
    auto P = makeNewPicture(10, 6);
    rec.packets.clear();
    // A new layer is at 255 already, so this changes nothing. The next call names layer 3 in a
    // document of one layer.
    EXPECT_FALSE(P->EventLayerTrans(0, 255, true));
    EXPECT_FALSE(P->EventLayerTrans(3, 10, true));
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_TRUE(P->EventLayerTrans(0, 90, true));
    EXPECT_EQ(P->getLayerData(0)->Opacity(), 90);
    EXPECT_EQ(rec.packets, std::vector<std::string>{"opacity 0 90"});
}

// The opacity a layer shows through its groups, found a second way: walk
// down to each head in turn, then multiply from the outermost level in.
int32_t naiveUngroupedOpacity(const std::vector<int32_t>& levels, const std::vector<int32_t>& opacity,
                              int32_t i) {
    std::vector<int32_t> heads; // innermost first
    int32_t level = levels[size_t(i)];
    // A head is the nearest earlier layer with a lower level. For layer 4 with levels 0 0 1 1 2 0
    // the walk takes layer 3, skips layer 2 at the same level, takes layer 1 and stops at level 0.
    for (int32_t j = i - 1; j >= 0 && level > 0; --j)
        if (levels[size_t(j)] < level) {
            heads.push_back(opacity[size_t(j)]);
            level = levels[size_t(j)];
        }
    int32_t v = opacity[size_t(i)];
    // The order counts because each division truncates. Layer 4 from the outside in gives 100 *
    // 200 / 255 = 78, then 78 * 180 / 255 = 55; from the inside out it would give 70 and then 54.
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) v = v * *it / 255;
    return v;
}

TEST_F(PaperCreate, UngroupingMultipliesOpacitiesThroughTheGroupsAndLevelsEveryLayer) {
    auto P = makeNewPicture(16, 12);
    TFlowImage* flow = P->getActiveFlow();
    for (int32_t i = 1; i <= 5; ++i) ASSERT_EQ(P->CreateLayer(i, LM_STD, 255, true), i);
    // Layer 1 heads 2 and 3; 3 heads 4; 5 stands alone.
    ASSERT_TRUE(P->eventLayerGroup(flow, 2, true, false));
    ASSERT_TRUE(P->eventLayerGroup(flow, 3, true, false));
    ASSERT_TRUE(P->eventLayerGroup(flow, 4, true, false));
    // The second call on layer 4 takes it from level 1 to level 2, under layer 3.
    ASSERT_TRUE(P->eventLayerGroup(flow, 4, true, false));
    EXPECT_FALSE(P->eventLayerGroup(flow, 5, false, false)) << "at level 0 already";
    const std::vector<int32_t> opacity{255, 200, 128, 180, 100, 50};
    // The result is not checked, because layer 0 is already at 255 and an unchanged value is
    // refused.
    for (int32_t i = 0; i < 6; ++i) P->EventLayerTrans(i, opacity[size_t(i)], false);
    std::vector<int32_t> levels;
    for (int32_t i = 0; i < 6; ++i) levels.push_back(P->getLayerData(i)->groupLevel);
    // The levels are kept from before the ungrouping, as the naive opacity needs them and they are
    // all 0 afterwards.
    ASSERT_EQ(levels, (std::vector<int32_t>{0, 0, 1, 1, 2, 0}));

    rec.packets.clear();
    P->ungroupAllLayers();
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(P->getLayerData(i)->groupLevel, 0) << i;
        EXPECT_EQ(P->getLayerData(i)->Opacity(), naiveUngroupedOpacity(levels, opacity, i)) << i;
    }
    EXPECT_EQ(P->getLayerData(4)->Opacity(), 100 * 200 / 255 * 180 / 255);
    // The opacities of the grouped layers come first, then the moves from the lowest index up;
    // layers at level 0 get no packet. Taking layer 3 out also lowers its member 4 from 2 to 1, so
    // one more move is enough for layer 4.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{
                               "opacity 2 100",
                               "opacity 3 141",
                               "opacity 4 55",
                               "group out 2 6 levels 0 0 1 1 2 0 -> 0 0 0 1 2 0",
                               "group out 3 6 levels 0 0 0 1 2 0 -> 0 0 0 0 1 0",
                               "group out 4 6 levels 0 0 0 0 1 0 -> 0 0 0 0 0 0",
                           }));
}

} // namespace
