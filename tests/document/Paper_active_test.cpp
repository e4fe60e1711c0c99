// The selected layers and their tests, the layer under a point, and the
// opacity, transparency lock and clipping of several layers with their undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Paper_selfillSupport.h"

namespace {

// Layer operations that act on a selection are run against small documents built for each test. A
// test activates one layer, adds others with selectLayer, calls an operation on the paper P and
// checks the layers' state; the changes to opacity, lock and clipping are also checked through the
// packets collected in rec, the redraw rectangle or undo. Activation comes first because it starts
// the selection afresh from the active layer. Indices count a set's begin and end markers as
// entries of their own.
class PaperActive : public SelFillTest {
protected:
    // Sorted so that expected lists do not depend on the order in which layers were selected.
    std::vector<int32_t> selected() {
        std::vector<int32_t> s = P->selectedLayerIndexList();
        std::sort(s.begin(), s.end());
        return s;
    }
};

TEST_F(PaperActive, SelectionListKeepsTheActiveLayerAndSkipsBeginMarkers) {
    // 0 raster, 1 begin, 2 and 3 members, 4 end, 5..7 rasters.
    std::vector<SNode> doc = {raster(LM_STD, 255, 1),
                              layerSet(LM_PASSTHROUGH, 255, {raster(LM_STD, 255, 2), raster(LM_STD, 255, 3)}),
                              raster(LM_STD, 255, 4), raster(LM_STD, 255, 5), raster(LM_STD, 255, 6)};
    document(doc);
    // Activating begin marker 1 lands on the set's end marker, 4, which stands for the whole set.
    P->EventLayerActive(P->getActiveFlow(), 1);
    EXPECT_EQ(P->ActiveLayer(), 4);
    EXPECT_EQ(selected(), (std::vector<int32_t>{4}));
    EXPECT_FALSE(P->SelectedMultipleLayers());
    // The range is given backwards and still covers both ends; only begin marker 1 is left out.
    P->selectLayers(7, 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 2, 3, 4, 5, 6, 7}));
    // Index 9 lies past the last layer and 3 is already selected, so the count has to stay at 7.
    P->selectLayer(9);
    P->selectLayer(3);
    EXPECT_EQ(selected().size(), 7u);
    P->deselectLayer(4);
    EXPECT_TRUE(P->SelectedLayer(4)) << "the active layer stays";
    P->deselectLayer(5);
    EXPECT_FALSE(P->SelectedLayer(5));
    P->deselectLayersExceptActive();
    EXPECT_EQ(selected(), (std::vector<int32_t>{4}));
    // Unlike deselectLayer, this drops the active layer too, so the selection can be empty.
    P->deselectAllLayers();
    EXPECT_TRUE(selected().empty());
}

// A drop position is the gap below the layer of that index, so 8 is above the top layer. Layer 4
// alone is refused gaps 4 and 5, since both leave it where it is. The neighbours 2 and 3 are
// refused only gap 3, between them, while 3 and 5, which are apart, may go anywhere.
TEST_F(PaperActive, CanMoveSelectedLayersMatrix) {
    std::vector<SNode> doc;
    for (uint32_t i = 0; i < 8; ++i) doc.push_back(raster(LM_STD, 255, i + 1));
    document(doc);
    struct SCase {
        std::vector<int32_t> selection; // the first is made active
        std::vector<bool> allowed;      // for drop positions 0 .. 8
    };
    const SCase cases[] = {
        {{4}, {true, true, true, true, false, false, true, true, true}},
        {{0}, {false, false, true, true, true, true, true, true, true}},
        {{2, 3}, {true, true, true, false, true, true, true, true, true}},
        {{3, 5}, {true, true, true, true, true, true, true, true, true}},
        {{0, 1}, {false, false, true, true, true, true, true, true, true}},
        {{6, 7}, {true, true, true, true, true, true, true, false, true}},
    };
    for (const SCase& c : cases) {
        // All cases share one document, so activation must replace the selection left by the
        // previous case.
        P->EventLayerActive(nullptr, c.selection[0]);
        for (int32_t s : c.selection) P->selectLayer(s);
        for (int32_t t = 0; t <= 8; ++t)
            EXPECT_EQ(P->CanMoveSelectedLayers(t), c.allowed[size_t(t)])
                << "selection starting " << c.selection[0] << " of " << c.selection.size() << ", drop at "
                << t;
    }
}

TEST_F(PaperActive, CanMoveSelectedSetsNeverIntoThemselves) {
    // 0 raster, 1 begin, 2 member, 3 end, 4 raster.
    std::vector<SNode> doc = {raster(LM_STD, 255, 1), layerSet(LM_PASSTHROUGH, 255, {raster(LM_STD, 255, 2)}),
                              raster(LM_STD, 255, 4)};
    document(doc);
    P->EventLayerActive(nullptr, 3);
    P->selectLayer(0);
    // Gaps 2 and 3 lie between begin marker 1 and end marker 3, inside the set being moved.
    for (int32_t t : {2, 3}) EXPECT_FALSE(P->CanMoveSelectedLayers(t)) << t;
    EXPECT_TRUE(P->CanMoveSelectedLayers(4));
    EXPECT_TRUE(P->CanMoveSelectedLayers(1)) << "the place of the begin marker itself";
    // Alone, the set asks the layer list.
    P->deselectLayersExceptActive();
    for (int32_t t = 0; t <= 5; ++t)
        EXPECT_EQ(P->CanMoveSelectedLayers(t), P->layers().CanMoveLayerset(t, 3)) << t;
}

TEST_F(PaperActive, TopLayerUnderAPoint) {
    SNode zeroOpacity = opaque({0, 0, 0, 0});
    zeroOpacity.opacity = 0;
    std::vector<SNode> doc = {opaque({0, 0, 8, 8}), zeroOpacity, clippedCopy(opaque({0, 0, 0, 0})),
                              hiddenCopy(opaque({0, 0, 0, 0})), opaque({10, 10, 4, 2})};
    document(doc);
    // Layer 1 shows nothing, and nothing clipped onto it; 3 is hidden.
    EXPECT_EQ(P->getTopLevelLayerIndex(2, 2), 0);
    // The box of layer 4 spans x 10 to 13 and y 10 to 11, so it holds (12, 10) but not (12, 4).
    EXPECT_EQ(P->getTopLevelLayerIndex(12, 10), 4);
    EXPECT_EQ(P->getTopLevelLayerIndex(12, 4), -1) << "only the hidden layer has colour there";
    EXPECT_EQ(P->getTopLevelLayerIndex(-1, 2), -1);
    bool found = false;
    P->EventLayerActive(12, 10, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(P->ActiveLayer(), 4);
    // A miss reports false through found and keeps the earlier active layer.
    P->EventLayerActive(12, 4, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(P->ActiveLayer(), 4);
}

TEST_F(PaperActive, OpacityOfSeveralLayersWithLivePreview) {
    std::vector<SNode> doc = {opaque({0, 0, 4, 4}), opaque({2, 2, 4, 4}), opaque({0, 0, 0, 0}),
                              opaque({8, 6, 3, 3})};
    document(doc);
    // Layer 2 stays unselected with an opacity of its own, which shows up any change or undo that
    // reaches beyond the selection.
    P->getLayerData(2)->setOpacity(77);
    P->EventLayerActive(nullptr, 3);
    P->selectLayer(1);
    // The backup has to precede the previews, because it holds the values that
    // RestoreAllLayersOpacity puts back.
    P->BackupAllLayersOpacity();
    ASSERT_TRUE(P->ChangeLayersOpacity(10, false));
    ASSERT_TRUE(P->ChangeLayersOpacity(20, false));
    EXPECT_EQ(P->getLayerData(1)->Opacity(), 20);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);
    // Without this step the committed change would start from the previewed 20, and undo could not
    // be expected to return to 255.
    P->RestoreAllLayersOpacity();
    ASSERT_TRUE(P->ChangeLayersOpacity(128, true));
    // Exactly one packet: neither previews nor restore sent any. Its layers stand in selection
    // order, active layer first.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layers 116 3 128 of 3 1"}));
    const std::vector<uint8_t> want = {255, 128, 77, 128};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(P->getLayerData(i)->Opacity(), want[size_t(i)]) << i;
    // Edges, not sizes: the union of layer 1 (2,2 to 6,6) and layer 3 (8,6 to 11,9).
    EXPECT_EQ(P->LastUpdateRect(), (sRect{2, 2, 11, 9}));
    ASSERT_TRUE(undo());
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(P->getLayerData(i)->Opacity(), i == 2 ? 77 : 255) << i;
    ASSERT_TRUE(redo());
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(P->getLayerData(i)->Opacity(), want[size_t(i)]) << i;
}

TEST_F(PaperActive, TransparencyLockOnlyOnRasterLayers) {
    SNode text;
    text.kind = SNode::Text;
    text.textBox = {1, 1, 4, 3};
    std::vector<SNode> doc = {opaque({0, 0, 4, 4}), text, opaque({0, 0, 4, 4})};
    document(doc);
    P->EventLayerActive(nullptr, 0);
    P->selectLayer(1);
    // One text layer is enough to make the answer false, yet ProtectLayers below still succeeds
    // and locks just the raster layer.
    EXPECT_FALSE(P->CanSelectedLayersMaskProtect());
    ASSERT_TRUE(P->ProtectLayers(true, true));
    EXPECT_TRUE(P->getLayerData(0)->MaskProtected());
    EXPECT_FALSE(P->getLayerData(1)->MaskProtected());
    EXPECT_TRUE(P->SelectedLayersIsProtectedMask());
    EXPECT_TRUE(stroke.m_bProtectMask) << "the stroke follows the active layer";
    // The packet names the text layer as well, although its lock did not change.
    EXPECT_EQ(rec.packets.back(), "layers 117 0 1 of 0 1");
    ASSERT_TRUE(undo());
    EXPECT_FALSE(P->getLayerData(0)->MaskProtected());
}

TEST_F(PaperActive, ClippingOfSeveralLayers) {
    std::vector<SNode> doc = {opaque({0, 0, 4, 4}), opaque({3, 3, 2, 2}), opaque({6, 6, 2, 2}),
                              opaque({9, 1, 2, 2})};
    document(doc);
    P->EventLayerActive(nullptr, 1);
    P->selectLayer(2);
    EXPECT_FALSE(P->SelectedLayersIsCliped());
    ASSERT_TRUE(P->ChangeLayersClipping(true, true));
    EXPECT_TRUE(P->SelectedLayersIsCliped());
    EXPECT_TRUE(P->getLayerData(1)->FClipped && P->getLayerData(2)->FClipped);
    EXPECT_FALSE(P->getLayerData(3)->FClipped);
    // Layer 1 covers 3,3 to 5,5 and layer 2 covers 6,6 to 8,8; their union is redrawn.
    EXPECT_EQ(P->LastUpdateRect(), (sRect{3, 3, 8, 8}));
    EXPECT_EQ(rec.packets.back(), "layers 118 1 1 of 1 2");
    // Unclipping layer 1 alone redraws it; what stays clipped onto it comes
    // with it.
    P->deselectLayersExceptActive();
    ASSERT_TRUE(P->ChangeLayersClipping(false, true));
    EXPECT_FALSE(P->getLayerData(1)->FClipped);
    EXPECT_TRUE(P->getLayerData(2)->FClipped);
    EXPECT_EQ(P->LastUpdateRect(), (sRect{3, 3, 8, 8}));
    // The first undo clips layer 1 again, the second releases both layers, so two steps are needed
    // to reach the starting state.
    ASSERT_TRUE(undo());
    ASSERT_TRUE(undo());
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(P->getLayerData(i)->FClipped) << i;
}

} // namespace
