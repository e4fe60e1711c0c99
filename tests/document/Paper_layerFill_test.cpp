// Clearing and filling layers, rectangles and polygons, and the straight
// line of older drawings.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_testSupport.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "support/RecordingPaperRecorder.h"

namespace {

// Drives the paper's layer commands (clear, fill, cut, line, combine) and checks single pixels,
// the returned flag and the reported update area. SetUp gives each test a fresh 64 by 48 picture
// with three layers: the picture's own at index 0, a multiplying raster at 1 and a text layer at
// 2. Layer 1 is shifted by 32 in both directions, so a layer pixel (40, 40) is paper pixel (8, 8),
// and mixing up the two coordinate systems makes a check fail.
class PaperLayerFill : public ::testing::Test {
protected:
    // Order matters: the scope refers to ctx, and members are destroyed in reverse, so the paper
    // goes first, then the scope, then ctx.
    SPutContext ctx;
    CPutContextScope use{ctx};
    RecordingPaperRecorder rec;
    std::unique_ptr<TPaper> P;
    std::vector<SNode> doc;

    void SetUp() override {
        P = makeNewPicture(64, 48);
        // A raster layer larger than the paper, shifted, and a text layer.
        doc = {raster(LM_MUL, 255, 4)};
        doc[0].size = {128, 96};
        doc[0].viewPos = {32, 32};
        doc[0].paint = {40, 40, 1, 1};
        doc[0].alphaKind = 1;
        SNode text = raster(LM_STD, 255, 5);
        text.kind = SNode::Text;
        text.textBox = {2, 2, 10, 8};
        doc.push_back(text);
        buildDocument(*P, doc);
    }
    TFlowImage& flow() { return *P->getActiveFlow(); }
};

TEST_F(PaperLayerFill, ClearTakesTheNeutralColourAndReportsThePaintedArea) {
    TScopedPaperRecorder writers(rec);
    CLayerData& l = *P->getLayerData(1);
    ASSERT_EQ(l.viewPos.x, 32);
    // A stale value is planted first: the clear has to replace it, not merge with it. The one
    // painted pixel at 40 - 32 = 8 gives the rectangle from 8 to 9.
    P->setLastUpdateRect(sRect{0, 0, 1, 1});
    ASSERT_TRUE(P->EventLayerClear(&flow(), 1, true));
    EXPECT_EQ(P->LastUpdateRect(), (sRect{8, 8, 9, 9}));
    const uint32_t neutral = getLayerModeBgColor(LM_MUL).all & 0xFFFFFFu;
    EXPECT_EQ(l.imageTC->getColor(40, 40), neutral); // transparent above level 1
    EXPECT_EQ(flow().m_image->getColor(40, 40), neutral);
    ASSERT_EQ(rec.packets.size(), 1u);
    EXPECT_EQ(rec.packets[0], "layer command 1 1 2");
    int32_t index = 0;
    sRect rect{};
    uint16_t update = 0;
    ASSERT_TRUE(P->eventLayerUndo(&flow(), index, rect, update));
    // The clear left the top byte at 0, so 255 here shows that undo brought the painted pixel
    // back.
    EXPECT_EQ(l.imageTC->getColor(40, 40) >> 24, 255u);

    // Text layers, and indices the list does not have, are refused.
    rec.packets.clear();
    // Index 2 is the text layer and 3 is one past the end. A refused clear must not record a
    // packet either.
    for (int32_t bad : {2, 3, -1, 1 << 20}) EXPECT_FALSE(P->EventLayerClear(&flow(), bad, true)) << bad;
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerFill, ClearAtTheFirstLevelIsOpaque) {
    inside(*P).actPaintLevel = PAINT_LEVEL_Qs1;
    ASSERT_TRUE(P->EventLayerClear(&flow(), 1, false));
    const CLayerData& l = *P->getLayerData(1);
    // Row 90 lies below the paper (90 - 32 = 58, height 48), so this also shows that the whole
    // layer is cleared, not just the part over the paper.
    EXPECT_EQ(l.imageTC->getColor(3, 90), getLayerModeBgColor(LM_MUL).all | 0xFF000000u);
    EXPECT_EQ(P->LastUpdateRect(), P->paperRect());
}

TEST_F(PaperLayerFill, FillsAndCuts) {
    const TSelect none; // disabled: the whole layer, opaque
    ASSERT_TRUE(P->EventLayerFill(flow(), none, 1, 0x00123456u));
    const CLayerData& l = *P->getLayerData(1);
    // The colour comes in with a zero top byte and is stored opaque. Row 7 is above the paper, so
    // the fill reaches hidden parts too.
    EXPECT_EQ(l.imageTC->getColor(100, 7), 0xFF123456u);
    EXPECT_EQ(flow().m_image->getColor(100, 7), 0xFF123456u);

    // Rectangles are in layer coordinates, unlike the polygon below. This one covers columns 10 to
    // 14, so 12 is cut and 15 keeps the fill. The cut leaves the neutral colour opaque, where a
    // clear at this same level leaves it transparent.
    ASSERT_TRUE(P->EventLayerRectCut(flow(), 1, 10, 12, 5, 4));
    EXPECT_EQ(l.imageTC->getColor(12, 13), getLayerModeBgColor(LM_MUL).all | 0xFF000000u);
    EXPECT_EQ(l.imageTC->getColor(15, 13), 0xFF123456u);
    ASSERT_TRUE(P->EventLayerRectFill(flow(), 1, 10, 12, 2, 2, 0x00ABCDEFu));
    EXPECT_EQ(l.imageTC->getColor(11, 13), 0xFFABCDEFu);
    EXPECT_FALSE(P->EventLayerRectFill(flow(), 24, 0, 0, 4, 4, 0));
    EXPECT_FALSE(P->EventLayerRectCut(flow(), -3, 0, 0, 4, 4));

    // A polygon on the paper lands on the layer at its viewPos.
    TSelectMng& sel = *P->selection();
    const sPos tri[] = {{4, 4}, {20, 4}, {4, 20}};
    ASSERT_TRUE(P->EventLayerPolyFill(flow(), 1, sel, tri, 3, 0x00FF0000u));
    EXPECT_EQ(l.imageTC->getColor(32 + 6, 32 + 6), 0xFFFF0000u);
    // Inside the triangle's bounding box but beyond its slanted edge (x + y = 24), so a fill of
    // the box alone would fail here.
    EXPECT_EQ(l.imageTC->getColor(32 + 18, 32 + 18), 0xFF123456u);
    // The selection passed in is disabled again after the fill.
    EXPECT_TRUE(sel.SelectDisabled(0));
    EXPECT_FALSE(P->EventLayerPolyFill(flow(), 1, sel, tri, 0, 0));
    EXPECT_FALSE(P->EventLayerPolyCut(flow(), 30, sel, tri, 3));

    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(TPaper::calcPointsBox(tri, 3, x, y, w, h));
    // The points span 4 to 20; the box adds a margin of 2 on each side, giving origin 2 and size
    // 16 + 4 = 20.
    EXPECT_EQ((sBox{x, y, w, h}), (sBox{2, 2, 20, 20}));
    EXPECT_FALSE(TPaper::calcPointsBox(tri, 0, x, y, w, h));
}

TEST_F(PaperLayerFill, LineIsAOneSegmentStroke) {
    TScopedPaperRecorder writers(rec);
    TStroke stroke(1);
    stroke.m_drawMode = DM_PEN;
    stroke.m_penWidth = 2.0f;
    stroke.m_drawColor = 0x000000FFu;
    // The target layer travels in the stroke, as EventLayerLine takes no index. Setting it to 9
    // further down makes the call fail.
    stroke.m_drawLayer = 0;
    const uint32_t before = P->getLayerData(0)->imageTC->getColor(30, 20);
    ASSERT_TRUE(P->EventLayerLine(flow(), stroke, 10, 20, 50, 20));
    EXPECT_NE(P->getLayerData(0)->imageTC->getColor(30, 20), before);
    // Twenty rows away from a line of width 2, so it must stay untouched.
    EXPECT_EQ(P->getLayerData(0)->imageTC->getColor(30, 40), before);
    ASSERT_EQ(rec.packets.size(), 2u);
    EXPECT_EQ(rec.packets[1], "stroke end");
    stroke.m_drawLayer = 9;
    EXPECT_FALSE(P->EventLayerLine(flow(), stroke, 10, 20, 50, 20));
}

TEST_F(PaperLayerFill, CombineNeedsOneModeForEveryVisibleLayer) {
    // The picture's layer is standard, the shifted one multiplies.
    TLayerMode mode = LM_STD;
    int32_t first = -1, count = 0;
    EXPECT_FALSE(P->CanLayerCombine(mode, first, count));
    // The count and the first index are filled in even when the answer is no, and the visible text
    // layer is counted.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 0);
    const int32_t layers = P->getLayerCount();
    EXPECT_FALSE(P->EventLayerCombine(&flow()));
    EXPECT_EQ(P->getLayerCount(), layers);
}

TEST_F(PaperLayerFill, CombineMergesTheVisibleLayersIntoTheLowest) {
    // Hiding the text layer takes it out of the merge; it survives, so three layers become two.
    P->getLayerData(2)->setVisible(false);
    P->getLayerData(1)->FLayerMode = LM_STD;
    CLayerData& top = *P->getLayerData(1);
    top.imageTC->setPixel(40, 40, 0xFF0A0B0Cu); // paper (8, 8)
    top.updateMipmapCaches();
    // Starts as a different mode, so that reading LM_STD afterwards proves the call wrote it.
    TLayerMode mode = LM_MUL;
    int32_t first = -1, count = 0;
    ASSERT_TRUE(P->CanLayerCombine(mode, first, count));
    EXPECT_EQ(mode, LM_STD);
    ASSERT_TRUE(P->EventLayerCombine(&flow()));
    EXPECT_EQ(P->getLayerCount(), 2);
    // The upper layer's offset is applied in the merge: its pixel (40, 40) arrives at (8, 8) in
    // the lowest layer.
    EXPECT_EQ(P->getLayerData(0)->imageTC->getColor(8, 8), 0xFF0A0B0Cu);
}

TEST_F(PaperLayerFill, CombineThatCannotMergeEveryLayerChangesNothing) {
    struct Case {
        const char* name;
        std::vector<SNode> nodes;
        int32_t damaged; // layer whose image is gone, -1: none
    };
    // The merge would stop at the third visible layer, after the first two
    // were merged.
    const Case cases[] = {
        {"damaged layer", {raster(LM_STD, 255, 3), raster(LM_STD, 200, 4), raster(LM_STD, 255, 5)}, 2},
        {"set",
         {raster(LM_STD, 255, 3), raster(LM_STD, 200, 4), layerSet(LM_STD, 255, {raster(LM_STD, 255, 5)})},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P = makeTestPaper(64, 48);
        std::vector<SNode> nodes = c.nodes;
        buildDocument(*P, nodes);
        if (c.damaged >= 0) {
            P->getLayerData(c.damaged)->destroyLayer();
            // The layer must be visible to take part, since hidden ones are left out of the merge.
            P->getLayerData(c.damaged)->setVisible(true);
        }
        TLayerMode mode = LM_MUL;
        int32_t first = -1, count = 0;
        // This check passes in both cases, so its yes does not promise that the merge succeeds;
        // EventLayerCombine must refuse by itself.
        ASSERT_TRUE(P->CanLayerCombine(mode, first, count));
        // Hashed after the damage is done, so the comparison covers only what the refused merge
        // might change. The layer count alone would miss altered pixels.
        const uint64_t before = doc_hash::documentHash(*P);
        const int32_t layers = P->getLayerCount();
        EXPECT_FALSE(P->EventLayerCombine(&flow()));
        EXPECT_EQ(P->getLayerCount(), layers);
        EXPECT_EQ(doc_hash::documentHash(*P), before);
    }
}

} // namespace
