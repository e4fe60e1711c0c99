// Undo and redo steps applied through the layer list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LayerMngr_testSupport.h"
#include "document/LayerMngr.h"
#include "document/undoUty.h"
#include "support/RecordingUiServices.h"

namespace {

class LayerMngrUndoTest : public ::testing::Test {
protected:
    LayerMngrUndoTest() {
        m.setPaperSize(kTestPaper, kTestPaper);
        buildLayers(m, "R R");
    }
    ScopedPreviewMax preview{8};
    ScopedUiServices services;
    CLayerMngr m;
    CUndoMngrEx undo{nullptr, &m, 10, 10, 32};

    // Keeps the pixels of the top-left tile of layer i for undo.
    void pushPixels(int32_t i) {
        const CLayerData& l = *m.getLayer(i);
        ASSERT_TRUE(undo.pushUndo(i, l.uniqueID, sBox{0, 0, 32, 32}, *l.imageTC));
    }
    // A step of a kind only the document can apply; here nobody can.
    void pushValueStep(int32_t i) {
        auto e = std::make_unique<CUndoData>(uddtValue, udcnValueLayerMode);
        e->layerID = m.getLayer(i)->uniqueID;
        e->enable = true;
        undo.addToUndoList(std::move(e));
    }
};

TEST_F(LayerMngrUndoTest, PixelStepGoesBackAndForth) {
    CBlockVMTC& img = *m.getLayer(1)->imageTC;
    img.setPixel(3, 3, 0xFF112233u);
    pushPixels(1);
    img.setPixel(3, 3, 0xFF445566u);
    // The active layer moved since; the step still finds its own layer.
    m.moveLayer(0, 1);

    int32_t index = -1;
    sBox box{};
    uint16_t update = 0xFFFF;
    ASSERT_TRUE(m.doUndo(undo, index, box, update));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(box, (sBox{0, 0, 32, 32}));
    EXPECT_EQ(update, 0);
    EXPECT_EQ(img.getColor(3, 3), 0xFF112233u);
    ASSERT_TRUE(m.doRedo(undo, index, box, update));
    EXPECT_EQ(img.getColor(3, 3), 0xFF445566u);
    EXPECT_TRUE(services.ui.warnings.empty());
}

TEST_F(LayerMngrUndoTest, StepOfALayerThatLeftTheListIsDropped) {
    pushPixels(0);
    pushPixels(1);
    m.deleteLayer(1);
    int32_t index = 0;
    sBox box{};
    uint16_t update = 0;
    EXPECT_FALSE(m.doUndo(undo, index, box, update));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(undo.getUndoCnt(), 1); // only that step went
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_TRUE(m.doUndo(undo, index, box, update));
    EXPECT_FALSE(m.doUndo(undo, index, box, update)); // nothing left
}

TEST_F(LayerMngrUndoTest, FailedUndoEmptiesTheHistoryAndSaysSo) {
    pushPixels(0);
    pushValueStep(1);
    int32_t index = -1;
    sBox box{};
    uint16_t update = 0;
    const SUndoResult r = m.doUndo(undo, index, box, update);
    EXPECT_FALSE(r);
    // The caller tells the user, with the text kept for it.
    EXPECT_TRUE(r == udStatus::historyCleared);
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(std::string(kLayerUndoFailedText), "アンドゥに失敗しました\rすべてのアンドゥはクリアされます");
    EXPECT_EQ(undo.getUndoCnt(), 0);
    EXPECT_EQ(undo.getRedoCnt(), 0);
}

TEST_F(LayerMngrUndoTest, FailedRedoKeepsTheRestQuietly) {
    pushPixels(0);
    int32_t index = -1;
    sBox box{};
    uint16_t update = 0;
    ASSERT_TRUE(m.doUndo(undo, index, box, update));
    auto e = std::make_unique<CUndoData>(uddtValue, udcnValueLayerMode);
    e->layerID = m.getLayer(1)->uniqueID;
    e->enable = true;
    e->bNowRedo = true;
    undo.addToRedoList(std::move(e));
    ASSERT_EQ(undo.getRedoCnt(), 2);
    EXPECT_FALSE(m.doRedo(undo, index, box, update));
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(undo.getRedoCnt(), 1);
    EXPECT_TRUE(m.doRedo(undo, index, box, update));
}

} // namespace
