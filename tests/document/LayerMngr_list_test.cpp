// The flat layer list: inserting, removing and moving records, the active
// index, default and copy captions, list-view rows, nesting and visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerMngr_testSupport.h"
#include "document/LayerMngr.h"
#include "support/RecordingUiServices.h"

namespace {

// Each test starts with an empty list on a square paper of side kTestPaper. The preview limit of 8
// and the UI services are declared before the list, so they are in place when it is constructed
// and outlive it.
class LayerMngrListTest : public ::testing::Test {
protected:
    LayerMngrListTest() { m.setPaperSize(kTestPaper, kTestPaper); }
    ScopedPreviewMax preview{8};
    ScopedUiServices services;
    CLayerMngr m;

    // Appends a visible, fully opaque standard layer and returns its index, or -1 on failure, so
    // callers can check the position directly.
    int32_t addRaster() { return m.addLayer(kTestPaper, kTestPaper, LM_STD, false, 255, true); }
};

// ---- creation and insertion ----

TEST_F(LayerMngrListTest, NewListIsEmptyWithNoActiveLayer) {
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.ActiveIndex(), -1);
    EXPECT_EQ(m.limitNum, 10000);
    EXPECT_EQ(m.prevSize, (sSize{8, 8}));
    EXPECT_TRUE(m.canAddLayer());
    // Asking an empty list for a layer answers null, so callers have to test the result before
    // using it.
    EXPECT_EQ(m.getLayer(0), nullptr);
}

TEST_F(LayerMngrListTest, InsertLayerRejectsNegativeIndexAndAppendsBeyondTheEnd) {
    // The two ends are treated differently: a negative index is refused with -1, while 7 in a list
    // of three is accepted and becomes index 3.
    EXPECT_EQ(m.insertLayer(-5, kTestPaper, kTestPaper, LM_STD, false, 255, true), -1);
    // The list reports why and shows nothing; the caller decides what to show.
    ASSERT_EQ(m.lastFailure(), eLayerListFailure::InvalidIndex);
    EXPECT_STREQ(layerListFailureText(m.lastFailure()), "不正なレイヤーインデックスです");
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(m.Count(), 0);

    for (int k = 0; k < 3; ++k) ASSERT_EQ(addRaster(), k);
    EXPECT_EQ(m.ActiveIndex(), 0); // the first layer became active
    // Read before the insertion, the counter holds the ID the next layer will get. Creating
    // another layer between this line and the insertion would break the comparison below.
    const int32_t id = layerUniqueIDCounter();
    EXPECT_EQ(m.insertLayer(7, kTestPaper, kTestPaper, LM_MUL, false, 128, false), 3);
    const CLayerData* l = m.getLayer(3);
    EXPECT_EQ(l->uniqueID, id);
    EXPECT_EQ(l->FOpacity, 128);
    EXPECT_FALSE(l->FVisible);
    EXPECT_EQ(l->FLayerMode, LM_MUL);
    EXPECT_EQ(l->viewSize, (sSize{kTestPaper, kTestPaper}));
    expectConsistent(m);
}

TEST_F(LayerMngrListTest, InsertLayerInMiddleShiftsAndRenumbers) {
    for (int k = 0; k < 3; ++k) addRaster();
    // The ID stays with the record while its index changes, so the old top layer can be followed
    // from 2 to 3 after the insertion at 1.
    const int32_t top = m.index2id(2);
    EXPECT_EQ(m.insertLayer(1, kTestPaper, kTestPaper, LM_STD, false, 255, true), 1);
    EXPECT_EQ(m.Count(), 4);
    EXPECT_EQ(m.findLayer(top), 3);
    expectConsistent(m);
}

TEST_F(LayerMngrListTest, FailedCreationReportsWhyAndLeavesTheListAlone) {
    addRaster();
    // Index 0 is valid here, so the refusal comes from the -1 x -1 size alone. The count must
    // still be 1 afterwards: no half-made record stays in the list.
    EXPECT_EQ(m.insertLayer(0, -1, -1, LM_STD, false, 255, true), -1);
    ASSERT_EQ(m.lastFailure(), eLayerListFailure::InitFailed);
    EXPECT_STREQ(layerListFailureText(m.lastFailure()), "レイヤーの初期化に失敗しました");
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(m.Count(), 1);
}

TEST_F(LayerMngrListTest, NewLayerUnderAClippedLayerJoinsItsClippingGroup) {
    // Inserting at 1 pushes the clipped layer up to 2 and puts the new one between it and its
    // base. Left unclipped, the new layer would take over as the base.
    buildLayers(m, "R Rc");
    ASSERT_EQ(m.insertLayer(1, kTestPaper, kTestPaper, LM_STD, false, 255, true), 1);
    EXPECT_TRUE(m.getLayer(1)->FClipped);
    // The form with a kind skips the rule.
    ASSERT_EQ(m.insertLayer(1, kTestPaper, kTestPaper, LM_STD, ltRaster, false, 255, true), 1);
    // The layer now above it, at 2, is the clipped one from the first insertion, so the form
    // without a kind would have clipped this one too.
    EXPECT_FALSE(m.getLayer(1)->FClipped);
}

TEST_F(LayerMngrListTest, NewLayerUnderClippedSetOrPassThroughDoesNotClip) {
    for (const char* desc : {"R [ R ]c", "R Rcp"}) {
        CLayerMngr list;
        list.setPaperSize(kTestPaper, kTestPaper);
        buildLayers(list, desc);
        // The index of the top record, 3 (the clipped end marker) in the first list and 1 in the
        // second. Inserting there puts the new layer directly beneath it.
        const int32_t below = list.Count() - 1;
        ASSERT_EQ(list.insertLayer(below, kTestPaper, kTestPaper, LM_STD, false, 255, true), below);
        EXPECT_FALSE(list.getLayer(below)->FClipped) << desc;
    }
}

TEST_F(LayerMngrListTest, InsertRecordWithNegativeIndexLeavesItWithTheCaller) {
    auto l = makeTestLayer(ltRaster);
    // Passing the pointer with std::move only offers the record. A refused insertion must leave it
    // in l, which the second call relies on when it offers the same record again; only success
    // empties l.
    EXPECT_EQ(m.insertLayer(-1, std::move(l)), -1);
    EXPECT_EQ(m.lastFailure(), eLayerListFailure::InvalidIndex);
    EXPECT_TRUE(services.ui.warnings.empty());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(m.insertLayer(5, std::move(l)), 0);
    EXPECT_EQ(l, nullptr);
}

// ---- removing, replacing, moving ----

TEST_F(LayerMngrListTest, RemovingPullsTheActiveIndexBack) {
    buildLayers(m, "R R R");
    m.setCurIndex(2);
    // removeAt hands the record to the caller, whereas deleteLayer below only reports success.
    // With index 2 gone, the active index falls to the new top, 1.
    auto l = m.removeAt(2);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(m.ActiveIndex(), 1);
    EXPECT_TRUE(m.deleteLayer(1));
    EXPECT_EQ(m.ActiveIndex(), 0);
    // Two layers are gone and one is left, so 5 and 3 are both out of range: deleteLayer answers
    // false and popAt null, with nothing removed.
    EXPECT_FALSE(m.deleteLayer(5));
    EXPECT_EQ(m.popAt(3), nullptr);
    m.deleteAll();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.ActiveIndex(), -1);
}

TEST_F(LayerMngrListTest, ActiveIndexNeverRestsOnABeginMarker) {
    buildLayers(m, "R [ R ]");
    // Index 1 is the begin marker. After chkCurIndex the active index must be 3, which in this
    // list is both the set's end marker and the top record.
    m.setCurIndex(1);
    m.chkCurIndex();
    EXPECT_EQ(m.ActiveIndex(), 3);
    // Removing a layer below leaves the index past the end; it comes back
    // onto the top.
    m.setCurIndex(3);
    m.removeAt(0);
    EXPECT_EQ(m.ActiveIndex(), 2);
}

TEST_F(LayerMngrListTest, SetCurIndexIgnoresInvalidIndexes) {
    buildLayers(m, "R R");
    // The return value is the active index after the call, not a success flag: the refused 2 and
    // -1 both answer with the 1 that was kept.
    EXPECT_EQ(m.setCurIndex(1), 1);
    EXPECT_EQ(m.setCurIndex(2), 1);
    EXPECT_EQ(m.setCurIndex(-1), 1);
}

// dst is the record's place in the finished list, counted after it has been taken out of src.
// Moving 1 to 3 gives L0 L2 L3 L1 L4, with L1 really at 3. A result of -1 means the order is
// unchanged, either because dst equals src or because src is not in the list.
struct MoveCase {
    int32_t dst, src, result;
    std::vector<std::string> order;
};

TEST_F(LayerMngrListTest, MoveLayer) {
    const MoveCase cases[] = {
        {10, 2, 4, {"L0", "L1", "L3", "L4", "L2"}}, // clamped to the top
        {0, 4, 0, {"L4", "L0", "L1", "L2", "L3"}},  {1, 3, 1, {"L0", "L3", "L1", "L2", "L4"}},
        {3, 1, 3, {"L0", "L2", "L3", "L1", "L4"}},  {2, 2, -1, {"L0", "L1", "L2", "L3", "L4"}},
        {0, 5, -1, {"L0", "L1", "L2", "L3", "L4"}},
    };
    for (const MoveCase& c : cases) {
        CLayerMngr list;
        buildLayers(list, "R R R R R");
        EXPECT_EQ(list.moveLayer(c.dst, c.src), c.result) << c.dst << " <- " << c.src;
        EXPECT_EQ(titlesOf(list), c.order) << c.dst << " <- " << c.src;
        expectConsistent(list);
    }
}

TEST_F(LayerMngrListTest, ReplaceSwapAndCopy) {
    buildLayers(m, "R R");
    auto fresh = makeTestLayer(ltRaster);
    fresh->title = "new";
    // The replaced record comes back to the caller, and the new one is given the index of its
    // slot, as the check on index 1 shows.
    auto old = m.__replaceLayerData(1, std::move(fresh));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->title, "L1");
    EXPECT_EQ(m.getLayer(1)->title, "new");
    EXPECT_EQ(m.getLayer(1)->index, 1);

    CLayerMngr other;
    buildLayers(other, "R");
    other.getLayer(0)->title = "other";
    EXPECT_TRUE(m.swapLayer(0, other, 0, true));
    EXPECT_EQ(m.getLayer(0)->title, "other");
    EXPECT_EQ(other.getLayer(0)->title, "L0");
    // The other list holds a single layer, so its index 1 does not exist and the swap is refused.
    EXPECT_FALSE(m.swapLayer(0, other, 1, true));

    m.getLayer(0)->imageTC->setPixel(3, 4, 0xFF102030u);
    m.getLayer(0)->setOpacity(77);
    // The destination comes first: layer 1 receives the pixels and opacity just set on layer 0. In
    // the last call the source index 2 is out of range.
    EXPECT_TRUE(m.copyLayer(1, 0));
    EXPECT_EQ(m.getLayer(1)->imageTC->getColor(3, 4), 0xFF102030u);
    EXPECT_EQ(m.getLayer(1)->FOpacity, 77);
    EXPECT_FALSE(m.copyLayer(1, 2));
}

TEST_F(LayerMngrListTest, LookupByIdentity) {
    buildLayers(m, "R T R");
    const int32_t id = m.index2id(1);
    EXPECT_EQ(m.findLayer(id), 1);
    // Starts at a value that neither a hit (1) nor a miss (-1) produces, so the check proves that
    // the call wrote it.
    int32_t index = -2;
    CLayerData* layer = nullptr;
    EXPECT_TRUE(m.findLayer(id, index, layer));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(layer, m.getLayer(1));
    // A miss must overwrite both outputs. Otherwise index and layer would still hold the hit from
    // the call before.
    EXPECT_FALSE(m.findLayer(-7, index, layer));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(m.index2id(3), -1);
    EXPECT_EQ(m.getTextLayerCount(), 1);
}

// ---- captions ----

TEST_F(LayerMngrListTest, DefaultCaptionsCountOnTheCounter) {
    addRaster();
    EXPECT_TRUE(m.setDefaultCaption(0, 1));
    EXPECT_EQ(m.getLayer(0)->title, "レイヤー1");
    std::string next;
    // Looking at the next caption does not use it up: the text says 2 while totalNum stays 1. The
    // refused index 3 below leaves the counter alone as well.
    m.getNextCaption(next);
    EXPECT_EQ(next, "レイヤー2");
    EXPECT_EQ(m.totalNum, 1);
    EXPECT_FALSE(m.setDefaultCaption(3, 1));
    EXPECT_EQ(m.totalNum, 1);
}

// index picks the title being copied. The expected caption is the plain copy name if that is free,
// otherwise the lowest free number from 2 up: with the plain name, (2) and (4) taken, the answer
// is (3).
struct CopyCaptionCase {
    std::vector<std::string> titles;
    int32_t index;
    std::string expected;
};

TEST_F(LayerMngrListTest, GetCopyCaption) {
    const CopyCaptionCase cases[] = {
        {{"a"}, 0, "a - コピー"},
        {{"a", "a - コピー", "a - コピー(3)"}, 0, "a - コピー(2)"},
        // A copy of a numbered copy counts on the original's name.
        {{"a", "a - コピー", "a - コピー(3)"}, 2, "a - コピー(2)"},
        {{"a", "a - コピー"}, 1, "a - コピー(2)"},
        {{"a", "a - コピー", "a - コピー(2)", "a - コピー(4)"}, 0, "a - コピー(3)"},
        // Numbered copies without the plain one leave the plain name free.
        {{"a", "a - コピー(2)"}, 0, "a - コピー"},
        // A leading zero is not a copy number.
        {{"a", "a - コピー", "a - コピー(02)"}, 0, "a - コピー(2)"},
        // A number too large for any list is passed over, not a failure.
        {{"a", "a - コピー", "a - コピー(99999999999999999999)"}, 0, "a - コピー(2)"},
        // Titles starting with another character are not counted ...
        {{"a", "ba - コピー"}, 0, "a - コピー"},
        // ... but the name is not anchored at the start of the title.
        {{"a", "aa - コピー"}, 0, "a - コピー(2)"},
        // Characters with a meaning in patterns stand for themselves.
        {{"a.b(1)", "a.b(1) - コピー", "axb1 - コピー(2)"}, 0, "a.b(1) - コピー(2)"},
        {{"[x", "[x - コピー"}, 0, "[x - コピー(2)"},
        {{"x\\E.*", "x\\E.* - コピー", "x\\Eq - コピー(2)"}, 0, "x\\E.* - コピー(2)"},
        {{"線画", "線画 - コピー"}, 0, "線画 - コピー(2)"},
        {{"", " - コピー"}, 0, " - コピー(2)"},
        // Bytes that are not UTF-8 still match as themselves.
        {{"a\xff", "a\xff - コピー"}, 0, "a\xff - コピー(2)"},
        {{"a", "a - コピー"}, 9, "a - コピー(2)"}, // the index is clamped
    };
    for (const CopyCaptionCase& c : cases) {
        CLayerMngr list;
        // Every title is appended, so its position in the row is its layer index, which c.index
        // depends on.
        for (const std::string& t : c.titles) {
            auto l = makeTestLayer(ltRaster);
            l->title = t;
            list.insertLayer(list.Count(), std::move(l));
        }
        std::string caption;
        list.GetCopyCaption(c.index, caption);
        EXPECT_EQ(caption, c.expected) << c.titles[0] << " (" << c.titles.size() << " titles)";
    }
}

// ---- list-view rows ----

TEST_F(LayerMngrListTest, CollapsedSetShowsOnlyItsEndMarker) {
    buildLayers(m, "R [ R R ]x");
    EXPECT_EQ(m.getListviewableLayerCount(), 2);
    EXPECT_EQ(m.ListviewIndex2LayerIndex(0), 0);
    EXPECT_EQ(m.ListviewIndex2LayerIndex(1), 4);
    // Row 2 is past the last row and maps to 5, the layer count, while a negative row maps to
    // layer 0. A caller must check the result before using it as an index.
    EXPECT_EQ(m.ListviewIndex2LayerIndex(2), 5);
    EXPECT_EQ(m.ListviewIndex2LayerIndex(-3), 0);
    EXPECT_EQ(m.LayerIndex2ListviewIndex(0), 0);
    EXPECT_EQ(m.LayerIndex2ListviewIndex(4), 1);
    EXPECT_EQ(m.LayerIndex2ListviewIndex(3), 2); // hidden in the set: the row count
    EXPECT_EQ(m.LayerIndex2ListviewIndex(1), 2); // a begin marker has no row
    // Two different answers mean "no row": the row count for a record that exists but is not
    // shown, and -1 for an index outside the list.
    EXPECT_EQ(m.LayerIndex2ListviewIndex(5), -1);
}

TEST_F(LayerMngrListTest, RowsMapBothWaysForNestedSets) {
    // An expanded set holding a collapsed one, and one more layer on top.
    buildLayers(m, "R [ R [ R R ]x R ] R");
    // Rows: 0 R0, 1 R2, 2 end 6, 3 R7, 4 end 8, 5 R9.
    const std::vector<int32_t> rowToLayer = {0, 2, 6, 7, 8, 9};
    EXPECT_EQ(m.getListviewableLayerCount(), int32_t(rowToLayer.size()));
    for (size_t r = 0; r < rowToLayer.size(); ++r) {
        EXPECT_EQ(m.ListviewIndex2LayerIndex(int32_t(r)), rowToLayer[r]) << r;
        EXPECT_EQ(m.LayerIndex2ListviewIndex(rowToLayer[r]), int32_t(r)) << r;
    }
    // Begin markers 1 and 3 and the hidden layers 4 and 5 have no row, so each answers with the
    // row count, 6.
    for (int32_t i : {1, 3, 4, 5}) EXPECT_EQ(m.LayerIndex2ListviewIndex(i), 6) << i;
}

// ---- nesting ----

// The nest level by walking the whole list with a depth counter.
std::vector<int32_t> naiveNestLevels(const CLayerMngr& list) {
    std::vector<int32_t> levels;
    int32_t open = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const eLayerType t = list.getLayer(i)->FLayerType;
        // An end marker lowers the depth before its level is stored, and a begin marker raises it
        // afterwards. Both markers thus get the level of their surroundings: "R [ R ]" gives 0 0 1
        // 0.
        if (t == ltSetEnd) --open;
        levels.push_back(open);
        if (t == ltSetBegin) ++open;
    }
    return levels;
}

TEST_F(LayerMngrListTest, NestLevelIsTheSameFromEitherSide) {
    // The sets lie near the bottom in some lists and near the top in others, so a count started
    // from either end is exercised. The third list reaches level 3; the lone empty set stays at 0,
    // as nothing lies inside it.
    for (const char* desc : {"R [ R [ R ] R ] R", "R R R R R [ R ] R", "[ [ [ R ] ] ] R R R R R R R", "[ ]",
                             "R [ ] [ R [ ] ] R R R R"}) {
        CLayerMngr list;
        buildLayers(list, desc);
        const std::vector<int32_t> expected = naiveNestLevels(list);
        int32_t best = 0;
        for (int32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.getNestLevel(i), expected[size_t(i)]) << desc << " at " << i;
            best = std::max(best, expected[size_t(i)]);
        }
        EXPECT_EQ(list.getMaxNestLevel(), best) << desc;
    }
    EXPECT_EQ(m.getMaxNestLevel(), 0);
}

TEST_F(LayerMngrListTest, ParentSetIsTheInnermostEndMarker) {
    buildLayers(m, "R [ R [ R ] R ] R");
    // A record outside every set answers with its own index, as the outermost end marker 7 does
    // below. A result equal to the index asked for therefore means there is no enclosing set.
    EXPECT_EQ(m.getParentSet(0), 0);
    EXPECT_EQ(m.getParentSet(2), 7);
    EXPECT_EQ(m.getParentSet(4), 5);
    EXPECT_EQ(m.getParentSet(5), 7); // a nested set's own parent
    EXPECT_EQ(m.getParentSet(6), 7);
    EXPECT_EQ(m.getParentSet(7), 7);
    EXPECT_EQ(m.getParentSet(50), 8); // clamped to the top
}

// ---- visibility ----

TEST_F(LayerMngrListTest, VisOnlyOfALayerInASetHidesTheSetButVisOnlyExKeepsIt) {
    buildLayers(m, "R [ R R ] [ R ]");
    // Only layer 2 keeps its flag among the loose layers and its own set. Markers 1 and 4 are
    // switched off too, which is why isLayerVisible(2) is false although the layer's own flag is
    // set.
    ASSERT_TRUE(m.visOnly(2));
    // The other set is hidden with its content as it was.
    EXPECT_EQ(visibilityOf(m), (std::vector<bool>{false, false, true, false, false, false, true, false}));
    EXPECT_FALSE(m.isLayerVisible(2));

    // Switches every flag back on, so the second result does not depend on what visOnly left
    // behind.
    m.visAll(true);
    ASSERT_TRUE(m.visOnlyEx(2));
    EXPECT_EQ(visibilityOf(m), (std::vector<bool>{false, true, true, false, true, false, true, false}));
    EXPECT_TRUE(m.isLayerVisible(2));
    EXPECT_FALSE(m.visOnly(8));
}

TEST_F(LayerMngrListTest, VisOnlyOfASetKeepsItsContent) {
    buildLayers(m, "R [ R Rh ] R");
    // Index 4 is the set's end marker. Both markers and layer 2 stay visible, and layer 3 stays
    // hidden as it was, since showing a set alone does not reveal its hidden layers.
    ASSERT_TRUE(m.visOnly(4));
    EXPECT_EQ(visibilityOf(m), (std::vector<bool>{false, true, true, false, true, false}));
}

TEST_F(LayerMngrListTest, VisFlipInvertsVisibleSetsAndShowsHiddenOnes) {
    buildLayers(m, "R Rh [ R Rh [ R ]h ] [ Rh ]h");
    // Visible and hidden sets follow different rules, so a second flip need not restore the first
    // state: set 9..11 is merely shown here, and as a visible set it would have its content
    // flipped next time.
    ASSERT_TRUE(m.visFlip());
    // Visible set 2..8: its content flips, the hidden nested set 5..7 is
    // shown with its content as it was; hidden set 9..11 is shown alone.
    EXPECT_EQ(visibilityOf(m),
              (std::vector<bool>{false, true, true, false, true, true, true, true, true, true, false, true}));
    CLayerMngr empty;
    EXPECT_FALSE(empty.visFlip());
}

TEST_F(LayerMngrListTest, LayerVisibilityFollowsSetsAndClippingBase) {
    buildLayers(m, "Rh Rc [ R [ R ] ]");
    EXPECT_FALSE(m.isLayerVisible(0));
    EXPECT_FALSE(m.isLayerVisible(1)); // its base is hidden
    EXPECT_TRUE(m.isLayerVisible(5));
    // Hiding the end marker also clears the begin marker at 2. Layer 5 then counts as hidden
    // although its own set 4..6 is still switched on, because every enclosing set matters.
    m.SetLayerVisible(7, false); // the outer set's end marker
    EXPECT_FALSE(m.getLayer(2)->FVisible);
    EXPECT_FALSE(m.isLayerVisible(5));
    EXPECT_FALSE(m.isParentLayersetVisible(5));
    EXPECT_TRUE(m.isParentLayersetVisible(2)); // the set's own marker
    // Index 4 is the inner set's begin marker. Its parent is the hidden outer set, whereas marker
    // 2 above has no parent that could hide it.
    EXPECT_FALSE(m.isParentLayersetVisible(4));
    EXPECT_FALSE(m.isParentLayersetVisible(9));
    EXPECT_FALSE(m.isLayerVisible(-1));
}

TEST_F(LayerMngrListTest, VisibleCounts) {
    buildLayers(m, "R Rh [ R T ]h [ R ] R");
    // The seven are the ones in the backup below: indexes 0, 3, 4, 6, 7, 8 and 9. The stricter
    // count drops the markers and the content of hidden set 2..5, leaving 0, 7 and 9.
    EXPECT_EQ(m.getVisibleCount(), 7);   // every kind, hidden sets' content too
    EXPECT_EQ(m.getVisibleCountEx(), 3); // raster and text outside hidden sets
    std::vector<uint8_t> backup;
    ASSERT_TRUE(m.makeVisBackup(backup));
    EXPECT_EQ(backup, (std::vector<uint8_t>{1, 0, 0, 1, 1, 0, 1, 1, 1, 1}));
    // Five records are asked for from index 8, but only 8 and 9 exist, so the range is cut off at
    // the end and 2 is returned. Starting at 10, just past the list, gives 0.
    EXPECT_EQ(m.changeVis(8, 5, false), 2);
    EXPECT_FALSE(m.getLayer(9)->FVisible);
    EXPECT_EQ(m.changeVis(10, 1, false), 0);
    EXPECT_EQ(m.changeVis(0, 0, false), 0);
    CLayerMngr empty;
    EXPECT_FALSE(empty.makeVisBackup(backup));
    EXPECT_FALSE(empty.visAll(true));
}

TEST_F(LayerMngrListTest, SheetColourComesFromTheInnermostTintedSet) {
    buildLayers(m, "[ [ R ] R ] R");
    m.getLayer(5)->SetSheetColor(lscCustomRGB, 0x123456);
    // Filled with values that none of the lookups should give, so a call that left info untouched
    // would fail the comparison.
    TLayerSheetColorInfo info{lscRed, 7};
    m.GetParentLayersetSheetColorInfo(2, info);
    EXPECT_EQ(info, (TLayerSheetColorInfo{lscCustomRGB, 0x123456}));
    // Layer 2 now lies in two tinted sets, 1..3 and 0..5, and the inner one wins. Layer 6 is in
    // neither, so its lookup must replace the green left in info with lscNone.
    m.getLayer(3)->SetSheetColor(lscGreen, 0);
    m.GetParentLayersetSheetColorInfo(2, info);
    EXPECT_EQ(info.SheetColor, lscGreen);
    m.GetParentLayersetSheetColorInfo(6, info);
    EXPECT_EQ(info.SheetColor, lscNone);
}

// ---- previews and sizes ----

TEST_F(LayerMngrListTest, ExtendedSizeOfASetComesFromItsContent) {
    buildLayers(m, "R [ T [ R ] ]");
    EXPECT_FALSE(m.hasExtendSize(6));
    // Ten pixels wider than the paper. Only layer 4 changes, yet both sets around it, ending at 5
    // and 6, must report the larger size, while the text layer at 2 beside the inner set must not.
    m.getLayer(4)->Resize(kTestPaper + 10, kTestPaper);
    EXPECT_TRUE(m.hasExtendSize(4));
    EXPECT_TRUE(m.hasExtendSize(6));
    EXPECT_TRUE(m.hasExtendSize(5));
    EXPECT_FALSE(m.hasExtendSize(2));
    EXPECT_FALSE(m.hasExtendSize(0));
    EXPECT_FALSE(m.hasExtendSize(9));
}

TEST_F(LayerMngrListTest, PreviewResizeAndMemory) {
    buildLayers(m, "R R");
    EXPECT_TRUE(m.resizeLayerPreview(0, 16, 16));
    EXPECT_EQ(m.getLayer(0)->previewTC->m_dwWidth, 16);
    // Without a size the list's own preview size is used, 8 here, whatever layer 0 was given.
    EXPECT_TRUE(m.resizeLayerPreview(1));
    EXPECT_EQ(m.getLayer(1)->previewTC->m_dwWidth, 8);
    EXPECT_FALSE(m.resizeLayerPreview(2));
    const uint64_t before = m.calcMemSize();
    // One painted pixel must raise the total, so the sum has to follow what the layers hold rather
    // than just their dimensions.
    m.getLayer(0)->imageTC->setPixel(1, 1, 0xFF000000u);
    EXPECT_GT(m.calcMemSize(), before);
    m.updatePreviewAll();
    EXPECT_FALSE(m.hasUndoMngr());
}

TEST_F(LayerMngrListTest, MipmapsOfEveryLayerAreRebuilt) {
    buildLayers(m, "R R");
    // Paints the full 2 x 2 block behind pixel (0, 0) of the first reduced level. As all four are
    // the same opaque black, their average is exactly that colour; a block only partly painted
    // would not give it.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) m.getLayer(i)->imageTC->setPixel(x, y, 0xFF000000u);
    m.makeAllLayersMipmap();
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(m.getLayer(i)->getMipmapImage(1)->getColor(0, 0), 0xFF000000u) << i;
}

} // namespace
