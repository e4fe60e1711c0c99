// Layer sets, groups, links and clipping groups in the flat layer list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LayerMngr_testSupport.h"
#include "document/LayerMngr.h"
#include "support/RecordingUiServices.h"

namespace {

class LayerMngrSetsTest : public ::testing::Test {
protected:
    LayerMngrSetsTest() { m.setPaperSize(kTestPaper, kTestPaper); }
    ScopedPreviewMax preview{8};
    ScopedUiServices services;
    CLayerMngr m;
};

// ---- layer sets ----

TEST_F(LayerMngrSetsTest, InsertLayerSetMakesAPairedEmptySet) {
    buildLayers(m, "R R R");
    EXPECT_EQ(m.InsertLayerSet(2, LM_SCR, "set", false), 3);
    ASSERT_EQ(m.Count(), 5);
    const CLayerData* b = m.getLayer(2);
    const CLayerData* e = m.getLayer(3);
    EXPECT_EQ(b->FLayerType, ltSetBegin);
    EXPECT_EQ(e->FLayerType, ltSetEnd);
    EXPECT_EQ(b->title, "</Layer Set>");
    EXPECT_EQ(e->title, "set");
    EXPECT_EQ(b->FLayerSetPair, e);
    EXPECT_EQ(e->FLayerSetPair, b);
    EXPECT_FALSE(b->FVisible);
    EXPECT_FALSE(e->FVisible);
    EXPECT_EQ(e->FLayerMode, LM_SCR);
    EXPECT_EQ(m.getLayer(4)->title, "L2");
    EXPECT_EQ(m.FTotalLayerset, 1);
    expectConsistent(m);

    EXPECT_EQ(m.InsertLayerSet(-1, LM_STD, "x", true), -1);
    EXPECT_EQ(m.InsertLayerSet(99, LM_STD, "top", true), 6); // appended
    EXPECT_EQ(m.FTotalLayerset, 2);
    expectConsistent(m);
}

TEST_F(LayerMngrSetsTest, InsertLayerSetReportsWhyMarkersCannotBeMade) {
    m.setPaperSize(-1, -1);
    EXPECT_EQ(m.InsertLayerSet(0, LM_STD, "set", true), -1);
    ASSERT_EQ(m.lastFailure(), eLayerListFailure::InitFailed);
    EXPECT_STREQ(layerListFailureText(m.lastFailure()), "レイヤーの初期化に失敗しました");
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.FTotalLayerset, 0);
}

struct MoveSetCase {
    int32_t dst;
    bool ok;
    std::vector<std::string> order;
};

TEST_F(LayerMngrSetsTest, MoveLayerSetKeepsTheSetInOrder) {
    // Positions: L0 L1 [ L3 ] L5 L6 L7, the set at 2..4.
    const MoveSetCase cases[] = {
        {0, true, {"</Layer Set>", "L3", "L4", "L0", "L1", "L5", "L6", "L7"}},
        {7, true, {"L0", "L1", "L5", "L6", "L7", "</Layer Set>", "L3", "L4"}},
        {5, true, {"L0", "L1", "L5", "</Layer Set>", "L3", "L4", "L6", "L7"}},
        {20, true, {"L0", "L1", "L5", "L6", "L7", "</Layer Set>", "L3", "L4"}},
        {3, false, {"L0", "L1", "</Layer Set>", "L3", "L4", "L5", "L6", "L7"}},
        {-1, false, {"L0", "L1", "</Layer Set>", "L3", "L4", "L5", "L6", "L7"}},
    };
    for (const MoveSetCase& c : cases) {
        CLayerMngr list;
        buildLayers(list, "R R [ R ] R R R");
        EXPECT_EQ(list.MoveLayerSet(4, c.dst), c.ok) << c.dst;
        EXPECT_EQ(titlesOf(list), c.order) << c.dst;
        expectConsistent(list);
    }
    EXPECT_FALSE(m.MoveLayerSet(0, 0));
}

TEST_F(LayerMngrSetsTest, ExtractAndDeleteTakeTheWholeSet) {
    buildLayers(m, "R [ R [ R ] ] R");
    CLayerMngr::LayerList out = m.ExtractLayerSet(3);
    EXPECT_TRUE(out.empty()); // a begin marker is not a set's index
    out = m.ExtractLayerSet(6);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out.front()->FLayerType, ltSetBegin);
    EXPECT_EQ(out.back()->FLayerType, ltSetEnd);
    EXPECT_EQ(titlesOf(m), (std::vector<std::string>{"L0", "L7"}));
    expectConsistent(m);

    buildLayers(m, "[ R ]");
    EXPECT_FALSE(m.DeleteLayerSet(2));
    EXPECT_TRUE(m.DeleteLayerSet(4));
    EXPECT_EQ(titlesOf(m), (std::vector<std::string>{"L0", "L7"}));
}

TEST_F(LayerMngrSetsTest, ExpandTogglesBothMarkers) {
    buildLayers(m, "[ R ]");
    m.ExpandLayerSet(2);
    EXPECT_FALSE(m.getLayer(0)->FIsExpand);
    EXPECT_FALSE(m.getLayer(2)->FIsExpand);
    m.ExpandLayerSet(0); // not a set's index
    EXPECT_FALSE(m.getLayer(0)->FIsExpand);
    m.ExpandLayerSet(2);
    EXPECT_TRUE(m.getLayer(0)->FIsExpand);
}

TEST_F(LayerMngrSetsTest, SetAreaCoversThePaperAndTheContentButNotClippedLayers) {
    buildLayers(m, "[ R Rc T [ R ] ]");
    m.getLayer(3)->FTextBox = {10, 10, 5, 5};
    sBox box{1, 1, 1, 1};
    m.calcLayersetArea(0, box);
    EXPECT_EQ(box, (sBox{0, 0, kTestPaper, kTestPaper}));

    // A layer reaching out to the left and below the paper.
    CLayerData& wide = *m.getLayer(1);
    wide.Resize(60, 50);
    wide.viewPos = {5, 0};
    // A clipped layer far out cannot paint outside its base.
    m.getLayer(2)->viewPos = {500, 500};
    // A text box above the paper and a layer in the nested set to the right.
    m.getLayer(3)->FTextBox = {10, -8, 5, 5};
    m.getLayer(5)->viewPos = {-30, 0};
    m.calcLayersetArea(0, box);
    EXPECT_EQ(box, (sBox{-5, -8, 75, 58}));

    m.calcLayersetArea(4, box);
    EXPECT_EQ(box, (sBox{0, 0, 70, kTestPaper}));
    m.calcLayersetArea(1, box);
    EXPECT_EQ(box, (sBox{0, 0, 0, 0}));
}

TEST_F(LayerMngrSetsTest, WhereSetsCanMoveAndDrop) {
    buildLayers(m, "R [ R ] R [ R ]");
    EXPECT_TRUE(m.CanMoveLayerset(0, 3));
    EXPECT_TRUE(m.CanMoveLayerset(7, 3));
    EXPECT_TRUE(m.CanMoveLayerset(8, 3)); // the end position
    EXPECT_FALSE(m.CanMoveLayerset(9, 3));
    EXPECT_FALSE(m.CanMoveLayerset(2, 3));
    EXPECT_FALSE(m.CanMoveLayerset(1, 3));
    EXPECT_FALSE(m.CanMoveLayerset(0, 2)); // not an end marker

    EXPECT_TRUE(m.CanDropIntoLayerset(3, 2));
    EXPECT_TRUE(m.CanDropIntoLayerset(3, 7));
    EXPECT_FALSE(m.CanDropIntoLayerset(2, 7));
    EXPECT_FALSE(m.CanDropIntoLayerset(3, 3));
    buildLayers(m, "[ [ R ] ]");
    // Outer set 8..12, inner 9..11: the inner set may go into the outer
    // one, not the outer one into the inner set it holds.
    EXPECT_TRUE(m.CanDropIntoLayerset(12, 11));
    EXPECT_FALSE(m.CanDropIntoLayerset(11, 12));
}

// A marker moved alone may bring layers into its set or leave them out, but
// never cross another marker: two sets overlapping have no order to merge,
// delete or move them by. Each answer is checked against the list the move
// actually leaves, read as brackets.
TEST_F(LayerMngrSetsTest, AMarkerMovesAloneOnlyWhereSetsStayNested) {
    const auto nested = [](const CLayerMngr& list) {
        std::vector<const CLayerData*> open;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const CLayerData* l = list.getLayer(i);
            if (l->FLayerType == ltSetBegin) open.push_back(l);
            if (l->FLayerType != ltSetEnd) continue;
            if (open.empty() || open.back() != l->FLayerSetPair) return false;
            open.pop_back();
        }
        return open.empty();
    };
    struct {
        const char* layers;
        int32_t src, dst;
        bool ok;
    } cases[] = {
        // 0 R, 1 [, 2 R, 3 ], 4 R, 5 [, 6 R, 7 ]
        {"R [ R ] R [ R ]", 2, 7, true},  // no marker: anywhere
        {"R [ R ] R [ R ]", 1, 0, true},  // a begin takes the layer below in
        {"R [ R ] R [ R ]", 1, 2, true},  // a begin leaves its member out
        {"R [ R ] R [ R ]", 1, 3, false}, // a begin above its own end
        {"R [ R ] R [ R ]", 3, 2, true},  // an end leaves its member out
        {"R [ R ] R [ R ]", 3, 1, false}, // an end below its own begin
        {"R [ R ] R [ R ]", 3, 4, true},  // an end takes the layer above in
        {"R [ R ] R [ R ]", 3, 5, false}, // an end past the next set's begin
        {"R [ R ] R [ R ]", 5, 3, false}, // a begin into the set below
        {"R [ R ] R [ R ]", 5, 4, true},  // a begin takes the layer below in
        {"R [ R ] R [ R ]", 7, 99, true}, // held at the top: where it is
        {"R [ R ] R [ R ]", 0, -5, true}, // held at the bottom: where it is
        {"[ [ R ] R ]", 3, 4, true},      // the inner end takes the layer above in
        {"[ [ R ] R ]", 3, 5, false},     // the inner end above the outer end
        {"[ [ R ] R ]", 1, 0, false},     // the inner begin below the outer begin
        {"[ [ R ] R ]", 3, 2, true},      // inside its outer set
        {"R [ R ]", -1, 0, false},        // no layer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layers) + " " + std::to_string(c.src) + " to " + std::to_string(c.dst));
        CLayerMngr list;
        list.setPaperSize(kTestPaper, kTestPaper);
        buildLayers(list, c.layers);
        EXPECT_EQ(list.keepsSetsNested(c.src, c.dst), c.ok);
        if (c.src >= 0 && c.src != std::clamp(c.dst, 0, list.Count() - 1)) {
            ASSERT_GE(list.moveLayer(c.dst, c.src), 0);
            EXPECT_EQ(nested(list), c.ok) << "the moved list";
        }
    }
}

// ---- groups ----

TEST_F(LayerMngrSetsTest, GroupQueriesOnLevels) {
    buildLayers(m, "R#0 R#1 R#1 R#0");
    EXPECT_EQ(m.countGroupMember(0, true), 2);
    EXPECT_EQ(m.countGroupMember(1, false), 0);
    EXPECT_EQ(m.countGroupMember(4, false), -1);
    EXPECT_EQ(m.findGroupParent(2, nullptr, true), 0);
    EXPECT_EQ(m.findGroupParent(0, nullptr, false), -1);
    EXPECT_TRUE(m.canGroupIn(3, true));
    EXPECT_TRUE(m.canGroupOut(1, true));
    EXPECT_FALSE(m.canGroupOut(3, true));
    EXPECT_FALSE(m.canGroupIn(0, true));
    EXPECT_EQ(m.getMaxGroupLevel(), 1);
}

TEST_F(LayerMngrSetsTest, GroupParentReportsTheDeepestLevelOnTheWay) {
    buildLayers(m, "R#0 R#1 R#3 R#2 R#2");
    int32_t maxLevel = -1;
    EXPECT_EQ(m.findGroupParent(4, &maxLevel, true), 1);
    EXPECT_EQ(maxLevel, 3);
    EXPECT_EQ(m.findGroupParent(0, &maxLevel, false), -1);
    EXPECT_EQ(maxLevel, 0);
}

TEST_F(LayerMngrSetsTest, GroupingInIsRefusedNearTheLevelLimit) {
    buildLayers(m, "R#0 R#0 R#249");
    EXPECT_FALSE(m.canGroupIn(1, true));
    m.getLayer(2)->setGroupLevel(248);
    EXPECT_TRUE(m.canGroupIn(1, true));
}

TEST_F(LayerMngrSetsTest, DoGroupMovesAWholeGroup) {
    buildLayers(m, "R#0 R#0 R#1 R#2 R#0");
    ASSERT_TRUE(m.doGroup(1, true, true));
    std::vector<int32_t> levels;
    for (int32_t i = 0; i < m.Count(); ++i) levels.push_back(m.getLayer(i)->groupLevel);
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    ASSERT_TRUE(m.doGroup(1, false, true));
    levels.clear();
    for (int32_t i = 0; i < m.Count(); ++i) levels.push_back(m.getLayer(i)->groupLevel);
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 0, 1, 2, 0}));
    EXPECT_FALSE(m.doGroup(0, true, true));
    EXPECT_FALSE(m.doGroup(1, false, true));
}

TEST_F(LayerMngrSetsTest, ModifyGroupAndChangeGroupLevel) {
    buildLayers(m, "R#1 R#2 R#3");
    EXPECT_EQ(m.modifyGroup(1, 10, 2, true), 2);
    EXPECT_EQ(m.getLayer(1)->groupLevel, 4);
    EXPECT_EQ(m.getLayer(2)->groupLevel, 5);
    EXPECT_EQ(m.getLayer(0)->groupLevel, 1);
    EXPECT_EQ(m.modifyGroup(3, 1, 1, true), 0);
    const std::vector<uint8_t> levels = {7, 8};
    EXPECT_TRUE(m.changeGroupLevel(levels, 0, 5)); // cut to what levels holds
    EXPECT_EQ(m.getLayer(0)->groupLevel, 7);
    EXPECT_EQ(m.getLayer(1)->groupLevel, 8);
    EXPECT_EQ(m.getLayer(2)->groupLevel, 5);
    EXPECT_FALSE(m.changeGroupLevel({}, 0, 1));
    EXPECT_FALSE(m.changeGroupLevel(levels, 3, 1));
}

TEST_F(LayerMngrSetsTest, GroupCopyIsRefreshedWhenTheListChangedSize) {
    buildLayers(m, "R#0 R#1");
    ASSERT_TRUE(m.initGroupAry(true));
    buildLayers(m, "R#2 R#3");
    // A stale copy would be read past its end here.
    EXPECT_EQ(m.countGroupMember(3, false), 0);
    EXPECT_EQ(m.countGroupMember(2, false), 1);
    EXPECT_EQ(m.__getGroupAry().size(), 4u);
}

TEST_F(LayerMngrSetsTest, VisibleParentsInTheGroupChain) {
    buildLayers(m, "R#0 Rh#1 R#2 R#3");
    EXPECT_EQ(m.findGroupVisibleParent(3, true), 2);
    m.getLayer(2)->setVisible(false);
    EXPECT_EQ(m.findGroupVisibleParent(3, true), 0);
    EXPECT_FALSE(m.isTopParentVis(3, true)); // heads 2 and 1 are hidden
    m.getLayer(1)->setVisible(true);
    m.getLayer(2)->setVisible(true);
    EXPECT_TRUE(m.isTopParentVis(3, true));
    EXPECT_FALSE(m.isTopParentVis(0, true));
}

struct MoveGroupCase {
    int32_t dst, src, n, result;
    std::vector<std::string> order;
    std::vector<int32_t> levels;
};

TEST_F(LayerMngrSetsTest, MoveLayersMovesAGroupAndRelevelsIt) {
    // L0#0  L1#1 (heads L2)  L2#2  L3#0 (heads L4)  L4#1  L5#0
    const MoveGroupCase cases[] = {
        // The group L1..L2 to the top: levelled like L5, the layer below.
        {6, 1, 2, 4, {"L0", "L3", "L4", "L5", "L1", "L2"}, {0, 0, 1, 0, 0, 1}},
        // Down to the bottom: level 0.
        {0, 1, 2, 0, {"L1", "L2", "L0", "L3", "L4", "L5"}, {0, 1, 0, 0, 1, 0}},
        // Just above L3, which heads a group: one level deeper than L3.
        {4, 1, 2, 2, {"L0", "L3", "L1", "L2", "L4", "L5"}, {0, 0, 1, 2, 1, 0}},
        // Not a whole group, or a place inside it.
        {6, 1, 1, -1, {"L0", "L1", "L2", "L3", "L4", "L5"}, {0, 1, 2, 0, 1, 0}},
        {2, 1, 2, -1, {"L0", "L1", "L2", "L3", "L4", "L5"}, {0, 1, 2, 0, 1, 0}},
        {7, 1, 2, -1, {"L0", "L1", "L2", "L3", "L4", "L5"}, {0, 1, 2, 0, 1, 0}},
    };
    for (const MoveGroupCase& c : cases) {
        CLayerMngr list;
        buildLayers(list, "R#0 R#1 R#2 R#0 R#1 R#0");
        EXPECT_EQ(list.moveLayers(c.dst, c.src, c.n), c.result) << c.dst << " <- " << c.src;
        EXPECT_EQ(titlesOf(list), c.order) << c.dst << " <- " << c.src;
        std::vector<int32_t> levels;
        for (int32_t i = 0; i < list.Count(); ++i) levels.push_back(list.getLayer(i)->groupLevel);
        EXPECT_EQ(levels, c.levels) << c.dst << " <- " << c.src;
        expectConsistent(list);
    }
}

TEST_F(LayerMngrSetsTest, CanBindBelow) {
    buildLayers(m, "R#0 R#1 T#1 [ ] R#0 R#1 R#3");
    EXPECT_TRUE(m.canBindBelow(1));  // level 1 onto 0
    EXPECT_TRUE(m.canBindBelow(2));  // text onto raster, same level
    EXPECT_FALSE(m.canBindBelow(3)); // a marker
    EXPECT_FALSE(m.canBindBelow(5)); // a marker below
    EXPECT_FALSE(m.canBindBelow(6)); // heads a group
    EXPECT_FALSE(m.canBindBelow(7)); // two levels apart
    EXPECT_FALSE(m.canBindBelow(0));
}

// ---- links ----

std::vector<int32_t> linksOf(const CLayerMngr& list) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < list.Count(); ++i) v.push_back(list.getLayer(i)->linkIndex);
    return v;
}

TEST_F(LayerMngrSetsTest, LinkTakesTheSmallestFreeNumber) {
    buildLayers(m, "R R R R R R");
    m.setLinkIndex(0, 1);
    m.setLinkIndex(1, 1);
    m.setLinkIndex(2, 2);
    m.setLinkIndex(3, 2);
    EXPECT_FALSE(m.setLinkIndex(0, -1));
    EXPECT_EQ(m.getFreeLinkIndex(), 3);
    ASSERT_TRUE(m.linkLayer(4, 5));
    EXPECT_EQ(linksOf(m), (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(m.isLinked(4, 5));
    EXPECT_FALSE(m.isLinked(3, 4));
    ASSERT_TRUE(m.unlinkLayer(4, 5));
    EXPECT_EQ(linksOf(m), (std::vector<int32_t>{1, 1, 2, 2, 0, 0}));
    EXPECT_FALSE(m.unlinkLayer(4, 5));
}

TEST_F(LayerMngrSetsTest, UnlinkKeepsTheRestOfALinkGroup) {
    buildLayers(m, "R R R");
    m.linkLayer(0, 1);
    m.linkLayer(0, 2);
    EXPECT_EQ(m.countLinkLayers(0), 2);
    ASSERT_TRUE(m.unlinkLayer(0, 2));
    EXPECT_EQ(linksOf(m), (std::vector<int32_t>{1, 1, 0}));
}

TEST_F(LayerMngrSetsTest, LinkBackupsListWhatWillChange) {
    buildLayers(m, "R R R R");
    m.setLinkIndex(1, 5);
    m.setLinkIndex(2, 5);
    // Linking 0 with 1: 1 itself, 2 (left alone by 1), and 0 (not linked).
    std::vector<SLinkBackup> rec = m.makeLinkBackup(0, 1);
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].index, 1);
    EXPECT_EQ(rec[0].linkIndex, 5);
    EXPECT_EQ(rec[1].index, 2);
    EXPECT_EQ(rec[2].index, 0);
    EXPECT_EQ(rec[2].linkIndex, 0);
    // Unlinking 1 from 2: 2, and 1 which has no other partner.
    rec = m.makeUnlinkBackup(1, 2);
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].index, 2);
    EXPECT_EQ(rec[1].index, 1);
    std::vector<int32_t> all;
    ASSERT_TRUE(m.makeAllLinkBackup(all));
    EXPECT_EQ(all, (std::vector<int32_t>{0, 5, 5, 0}));
}

TEST_F(LayerMngrSetsTest, RenumberLinkIndexOfLayersToBeAdded) {
    buildLayers(m, "R R");
    m.setLinkIndex(0, 1);
    m.setLinkIndex(1, 1);
    // Groups 2 and 1 among the new layers, one stale number 9. The old
    // numbers overlap the new ones on purpose.
    std::vector<std::unique_ptr<CLayerData>> added;
    for (int32_t v : {1, 2, 9, 2, 1}) {
        added.push_back(makeTestLayer(ltRaster));
        added.back()->setLinkIndex(v);
    }
    std::vector<CLayerData*> ptrs;
    for (auto& l : added) ptrs.push_back(l.get());
    m.renumberLinkIndex(ptrs);
    std::vector<int32_t> got;
    for (auto* l : ptrs) got.push_back(l->linkIndex);
    // Visited from the last: old group 1 becomes 2, old group 2 becomes 3.
    EXPECT_EQ(got, (std::vector<int32_t>{2, 3, 0, 3, 2}));
}

TEST_F(LayerMngrSetsTest, CanMoveTogether) {
    // 0 R, 1 [, 2 R, 3 [, 4 R, 5 ], 6 ], 7 R
    buildLayers(m, "R [ R [ R ] ] R");
    m.linkLayer(7, 6); // layer 7 linked with the outer set
    EXPECT_TRUE(m.canMoveTogether(7, 7));
    EXPECT_TRUE(m.canMoveTogether(7, 4)); // inside the linked set, nested deeper
    EXPECT_TRUE(m.canMoveTogether(7, 2));
    EXPECT_FALSE(m.canMoveTogether(7, 0));
    EXPECT_FALSE(m.canMoveTogether(7, 6)); // markers never move alone
    EXPECT_TRUE(m.canMoveTogether(6, 4));  // content of the set moved
    EXPECT_TRUE(m.canMoveTogether(6, 7));  // linked
    EXPECT_FALSE(m.canMoveTogether(5, 0));
    EXPECT_FALSE(m.canMoveTogether(1, 2)); // a begin marker
    EXPECT_FALSE(m.canMoveTogether(0, 7)); // 0 is not linked
    EXPECT_FALSE(m.canMoveTogether(0, 9));
}

// ---- clipping groups ----

TEST_F(LayerMngrSetsTest, ClippedSetCountsWithItsMarkersAndContent) {
    // A base under a clipped set of three entries and one more clipped layer.
    buildLayers(m, "R R [ R ]c Rc R Rc");
    EXPECT_EQ(m.countClipMember(1), 4);
    EXPECT_EQ(m.getClipParent(5), 1);
    EXPECT_EQ(m.getClipParent(4), 1); // the clipped set, by its end marker
    EXPECT_EQ(m.getClipParent(6), 6);
    EXPECT_EQ(m.countClipMember(6), 1);
    EXPECT_EQ(m.countClipMember(7), 0); // top layer
    EXPECT_EQ(m.countClipMember(5), 0); // itself clipped
    EXPECT_TRUE(m.isClippingGroup(5));
    EXPECT_TRUE(m.isClippingGroup(1));
    EXPECT_FALSE(m.isClippingGroup(0));
    EXPECT_TRUE(m.isClippingOfUpperLayer(1));
    EXPECT_FALSE(m.isClippingOfUpperLayer(3)); // an end marker above
}

TEST_F(LayerMngrSetsTest, ClippingEdgeCases) {
    buildLayers(m, "Rc R");
    EXPECT_EQ(m.getClipParent(0), 0);
    EXPECT_FALSE(m.isClippingGroup(0));
    CLayerMngr pass;
    buildLayers(pass, "Rp Rc Rc");
    EXPECT_EQ(pass.countClipMember(0), 0);
    EXPECT_FALSE(pass.isClippingGroup(1));
    CLayerMngr walk;
    // Clipping ends at a pass-through member and at the set's own end.
    buildLayers(walk, "R Rc Rcp Rc [ R Rc ]");
    EXPECT_EQ(walk.countClipMember(0), 1);
    EXPECT_EQ(walk.countClipMember(5), 1);
    EXPECT_EQ(walk.getClipParent(6), 5);
    EXPECT_EQ(walk.getClipParent(1), 0);
    // Clipping down through a clipped set to the layer below it.
    CLayerMngr viaSet;
    buildLayers(viaSet, "R [ R ]c Rc");
    EXPECT_EQ(viaSet.getClipParent(4), 0);
    // A clipped pass-through set stops the walk.
    CLayerMngr viaPass;
    buildLayers(viaPass, "R [ R ]cp Rc");
    EXPECT_EQ(viaPass.getClipParent(4), 3);
}

TEST_F(LayerMngrSetsTest, ReleaseClipGroupUnclipsMembersButNotSetContent) {
    buildLayers(m, "R R [ Rc R ]c Rc R");
    // The content's own clipping (3 onto the set's begin) is the set's affair.
    ASSERT_TRUE(m.releaseClipGroup(6));
    EXPECT_FALSE(m.getLayer(2)->FClipped);
    EXPECT_FALSE(m.getLayer(5)->FClipped);
    EXPECT_FALSE(m.getLayer(6)->FClipped);
    EXPECT_TRUE(m.getLayer(3)->FClipped);
    EXPECT_FALSE(m.isClippingGroup(1));
    EXPECT_FALSE(m.releaseClipGroup(20));
}

} // namespace
