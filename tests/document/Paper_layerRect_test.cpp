// The rectangles of layers, sets, groups and all visible layers, the test
// for visible pixels under the selection, and the blend-mode event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_selfillSupport.h"

namespace {

// Needs nothing beyond the shared fixture; it gives these tests a suite name of their own.
class PaperLayerRect : public SelFillTest {};

TEST_F(PaperLayerRect, LayerTextAndSetRectangles) {
    SNode text;
    text.kind = SNode::Text;
    text.textBox = {5, 6, 3, 2};
    // Painted at image (2, 2) to (5, 5). With viewPos (1, -2) subtracted this is paper (1, 4) to
    // (4, 7), the rectangle expected for layer 4.
    SNode moved = opaque({2, 2, 3, 3});
    moved.viewPos = {1, -2};
    // 0 begin, 1 raster, 2 text, 3 end, 4 moved raster, 5 empty.
    std::vector<SNode> doc = {layerSet(LM_STD, 255, {opaque({1, 1, 2, 2}), text}), moved};
    document(doc);
    // Making a layer empty: all of it transparent.
    const int32_t e = P->CreateLayer(5, 20, 16, LM_STD, 255, true);
    ASSERT_EQ(e, 5);
    sRect r;
    ASSERT_TRUE(P->calcLayerRect(1, r, false));
    EXPECT_EQ(r, (sRect{1, 1, 3, 3}));
    ASSERT_TRUE(P->calcLayerRect(2, r, false));
    EXPECT_EQ(r, (sRect{5, 6, 8, 8}));
    // The end marker answers for the whole set: (1, 1, 3, 3) of the raster joined with (5, 6, 8,
    // 8) of the text box gives (1, 1, 8, 8). The begin marker answers false.
    ASSERT_TRUE(P->calcLayerRect(3, r, false));
    EXPECT_EQ(r, (sRect{1, 1, 8, 8}));
    EXPECT_FALSE(P->calcLayerRect(0, r, false)) << "a begin marker";
    ASSERT_TRUE(P->calcLayerRect(4, r, false));
    EXPECT_EQ(r, (sRect{1, 4, 4, 7})) << "paper = image - viewPos";
    EXPECT_FALSE(P->calcLayerRect(5, r, false)) << "an empty layer";
    EXPECT_FALSE(P->calcLayerRect(6, r, false));

    // Cut to the selection: outside it, an inverted rectangle and true.
    setMaskRect({2, 2, 10, 10});
    ASSERT_TRUE(P->calcLayerRect(1, r, true));
    EXPECT_EQ(r, (sRect{2, 2, 3, 3}));
    setMaskRect({10, 10, 12, 12});
    ASSERT_TRUE(P->calcLayerRect(1, r, true));
    // True does not mean that something is left after the cut. A caller has to test the rectangle
    // itself for being empty.
    EXPECT_TRUE(r.x0 >= r.x1 && r.y0 >= r.y1);
}

TEST_F(PaperLayerRect, GroupRectangleEndsAtTheFirstLayerNotDeeper) {
    std::vector<SNode> doc = {opaque({0, 0, 1, 1}),   opaque({2, 2, 2, 2}),  opaque({5, 5, 2, 2}),
                              opaque({15, 12, 2, 2}), opaque({10, 1, 2, 2}), opaque({18, 0, 1, 1})};
    // A group runs from its head up to the first layer whose level is not greater than the head's.
    // From 1 it takes layers 1 and 2. From 3, at level 0, it takes 4 and 5 as well, although 5 is
    // less deep than 4, since the comparison is with the head.
    const int32_t levels[] = {0, 1, 2, 0, 2, 1};
    for (size_t i = 0; i < doc.size(); ++i) doc[i].groupLevel = levels[i];
    document(doc);
    sRect r;
    ASSERT_TRUE(P->calcLayerGroupRect(1, r));
    // Layer 3 (level 0) lies below the group's level: the group ends there.
    EXPECT_EQ(r, (sRect{2, 2, 7, 7}));
    ASSERT_TRUE(P->calcLayerGroupRect(3, r));
    EXPECT_EQ(r, (sRect{10, 0, 19, 14}));
    EXPECT_FALSE(P->calcLayerGroupRect(9, r));
}

TEST_F(PaperLayerRect, AllVisibleLayersAndTheLayersMovingTogether) {
    SNode beyond = opaque({0, 0, 4, 4});
    // The image reaches paper (25, 17), but its paint covers only (-5, -3) to (-1, 1). The
    // expected rectangle ends at the paper's own 20 and 16, so it is the paint that counts, not
    // the size of the image. The hidden layer would reach -10 and is left out.
    beyond.size = {30, 20};
    beyond.viewPos = {5, 3};
    std::vector<SNode> doc = {opaque({2, 2, 2, 2}), hiddenCopy(opaque({0, 0, 40, 40})), beyond};
    doc[1].size = {40, 40};
    doc[1].viewPos = {10, 10};
    document(doc);
    sRect r;
    P->calcAllViewLayerRect(r);
    EXPECT_EQ(r, (sRect{-5, -3, 20, 16})) << "the paper grown by the visible layer beyond it";
    P->getLayerData(2)->setVisible(false);
    P->calcAllViewLayerRect(r);
    EXPECT_EQ(r, P->paperRect());

    P->layers().linkLayer(0, 2);
    // Joins (2, 2, 4, 4) of layer 0 with (-5, -3, -1, 1) of layer 2. Layer 2 is hidden by now and
    // still counts, because it moves along with its link. Starting from the other end of the link
    // gives the same rectangle.
    ASSERT_TRUE(P->calcMoveLayerRect(0, r));
    EXPECT_EQ(r, (sRect{-5, -3, 4, 4}));
    ASSERT_TRUE(P->calcTransformLayerRect(2, r));
    EXPECT_EQ(r, (sRect{-5, -3, 4, 4}));
    EXPECT_FALSE(P->calcMoveLayerRect(7, r));
}

TEST_F(PaperLayerRect, OpaquePixelInTheSelection) {
    SNode text;
    text.kind = SNode::Text;
    text.textBox = {10, 10, 4, 4};
    std::vector<SNode> doc = {opaque({2, 2, 3, 3}), text, opaque({15, 1, 2, 2})};
    document(doc);
    P->EventLayerActive(nullptr, 0);
    EXPECT_FALSE(P->hasOpaquePixelInSelectArea()) << "no selection";
    setMaskRect({10, 10, 14, 14});
    EXPECT_FALSE(P->hasOpaquePixelInSelectArea()) << "only text lies there";
    setMaskRect({15, 1, 16, 2});
    EXPECT_FALSE(P->hasOpaquePixelInSelectArea()) << "layer 2 does not move with the active one";
    // The selection meets the paint of the active layer, (2, 2) to (5, 5), in the single pixel (4,
    // 4), and that is enough.
    setMaskRect({4, 4, 9, 9});
    EXPECT_TRUE(P->hasOpaquePixelInSelectArea());
}

TEST_F(PaperLayerRect, BlendModeRedrawsTheSetAndWhatIsClippedOntoIt) {
    // 0 begin, 1 member, 2 end, 3 clipped onto the set, 4 on its own.
    std::vector<SNode> doc = {layerSet(LM_STD, 255, {opaque({1, 1, 2, 2})}),
                              clippedCopy(opaque({8, 8, 2, 2})), opaque({14, 1, 2, 2})};
    document(doc);
    // Clears what building the document may have left, so that the rectangle read below comes from
    // the mode event.
    in().FLastUpdateRect = {0, 0, 0, 0};
    ASSERT_TRUE(P->EventLayerMode(2, LM_MUL, true));
    EXPECT_EQ(P->LastUpdateRect(), (sRect{1, 1, 3, 3}));
    EXPECT_EQ(P->getLayerData(0)->Mode(), LM_MUL) << "both markers";
    // Passing through also changes what lies clipped on the set: (1, 1, 3, 3) of the member grows
    // by (8, 8, 10, 10) of layer 3. Layer 4 at x 14 is not clipped and stays out.
    ASSERT_TRUE(P->EventLayerMode(2, LM_PASSTHROUGH, true));
    EXPECT_EQ(P->LastUpdateRect(), (sRect{1, 1, 10, 10}));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer 16 2 " + std::to_string(int(LM_MUL)),
                                                     "layer 16 2 " + std::to_string(int(LM_PASSTHROUGH))}));
    // One undo takes back just the second change, so the set returns to LM_MUL and not to the mode
    // it was built with.
    ASSERT_TRUE(undo());
    EXPECT_EQ(P->getLayerData(2)->Mode(), LM_MUL);
    EXPECT_FALSE(P->EventLayerMode(9, LM_MUL, true));
}

} // namespace
