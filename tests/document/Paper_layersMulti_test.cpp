// Several layers moved in the list, dropped into a set, deleted, duplicated
// and pasted: the resulting order against a hand-worked one, whole sets
// moving as units, the layer activated afterwards, copied sets pairing their
// own markers, the packets, and undo and redo of each to the same document
// hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"

namespace {

using doc_hash::documentHash;

class PaperLayersMulti : public SelFillTest {
protected:
    TPaper& flat(int32_t n) {
        nodes.clear();
        for (int32_t i = 0; i < n; ++i) nodes.push_back(raster(LM_STD, 255, uint32_t(20 + i)));
        return built();
    }
    // 0 raster, 1 begin, 2 raster, 3 raster, 4 end, 5 raster, 6 raster.
    TPaper& withSet() {
        nodes = {raster(LM_STD, 255, 3),
                 layerSet(LM_STD, 255, {raster(LM_STD, 200, 5), raster(LM_MUL, 255, 6)}),
                 raster(LM_STD, 255, 7), raster(LM_STD, 255, 8)};
        return built();
    }
    TPaper& built() {
        document(nodes);
        ids.clear();
        for (int32_t i = 0; i < P->getLayerCount(); ++i) ids.push_back(P->getLayerData(i)->uniqueID);
        return *P;
    }
    // The layers now, each by its index before the operation.
    std::vector<int32_t> order() const {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < P->getLayerCount(); ++i) {
            const int32_t id = P->getLayerData(i)->uniqueID;
            const auto it = std::find(ids.begin(), ids.end(), id);
            v.push_back(it == ids.end() ? -1 : int32_t(it - ids.begin()));
        }
        return v;
    }
    void select(int32_t active, std::initializer_list<int32_t> others) {
        P->EventLayerActive(P->getActiveFlow(), active);
        for (int32_t i : others) P->selectLayer(i);
        rec.packets.clear();
    }
    // The change is made; expectUndoRedo then takes the document back and
    // forth through it.
    void change(const std::function<bool()>& op) {
        hashBefore = documentHash(*P);
        ASSERT_TRUE(op());
        hashAfter = documentHash(*P);
        EXPECT_NE(hashBefore, hashAfter);
    }
    void expectUndoRedo() {
        ASSERT_TRUE(undo());
        EXPECT_EQ(documentHash(*P), hashBefore);
        ASSERT_TRUE(redo());
        EXPECT_EQ(documentHash(*P), hashAfter);
        ASSERT_TRUE(undo());
        EXPECT_EQ(documentHash(*P), hashBefore);
    }
    bool pairs(int32_t begin, int32_t end) const {
        return P->layers().getPairIndex(begin) == end && P->layers().getPairIndex(end) == begin &&
               P->getLayerData(begin)->FLayerSetPair == P->getLayerData(end);
    }
    static std::string packet(int32_t code, int32_t first, const std::vector<int32_t>& list) {
        // The writer takes the 32-bit value first, then the 16-bit head.
        std::string s = "layers " + std::to_string(code) + " 0 " + std::to_string(first) + " of";
        for (int32_t i : list) s += " " + std::to_string(i);
        return s;
    }

    std::vector<SNode> nodes;
    std::vector<int32_t> ids;
    uint64_t hashBefore = 0, hashAfter = 0;
};

// ---- moving in the list ----

TEST_F(PaperLayersMulti, SelectedLayersMoveToAPositionKeepingTheirOrder) {
    struct Case {
        const char* name;
        bool sets;
        int32_t active;
        std::vector<int32_t> list;
        int32_t dst;
        std::vector<int32_t> want;
        int32_t activeAt;
    };
    const Case cases[] = {
        // Both come from below 5: they go back at 3 of the shortened list.
        {"below", false, 1, {1, 3}, 5, {0, 2, 4, 1, 3, 5}, 3},
        {"above", false, 4, {4, 5}, 1, {0, 4, 5, 1, 2, 3}, 1},
        {"either side", false, 0, {0, 5}, 3, {1, 2, 0, 5, 3, 4}, 2},
        {"to the top", false, 2, {0, 2}, 6, {1, 3, 4, 5, 0, 2}, 5},
        // A set's end marker takes the set along, markers included; a layer
        // listed inside it moves with it only.
        {"a set", true, 4, {4, 2, 6}, 0, {1, 2, 3, 4, 6, 0, 5}, 3},
        {"a set upward", true, 4, {4}, 7, {0, 5, 6, 1, 2, 3, 4}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.sets ? withSet() : flat(6);
        select(c.active, {});
        change([&] { return P->EventMultipleLayersInsert(P->getActiveFlow(), c.list, c.dst, true); });
        EXPECT_EQ(order(), c.want);
        EXPECT_EQ(P->ActiveLayer(), c.activeAt);
        if (c.sets) {
            EXPECT_TRUE(pairs(P->layers().getPairIndex(c.activeAt), c.activeAt));
        }
        EXPECT_EQ(rec.packets, (std::vector<std::string>{packet(112, c.dst, c.list)}));
        expectUndoRedo();
    }
}

TEST_F(PaperLayersMulti, TheEntryMovesTheSelectionOrTheActiveLayer) {
    flat(6);
    select(1, {3});
    ASSERT_TRUE(P->InsertLayers(5));
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 2, 4, 1, 3, 5}));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{packet(112, 5, {1, 3})}));
    // Both stay selected at their new places.
    EXPECT_TRUE(P->SelectedLayer(3));
    EXPECT_TRUE(P->SelectedLayer(4));
    // One layer alone moves by the single-layer event: to 4, below 5.
    flat(6);
    select(1, {});
    ASSERT_TRUE(P->InsertLayers(5));
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 2, 3, 4, 1, 5}));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 4 1 4"}));
}

TEST_F(PaperLayersMulti, DroppedLayersLandAtTheEdgeOfTheSetTheyCameFrom) {
    // 0 raster, 1 begin, 2 raster, 3 end, 4 raster.
    nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {raster(LM_STD, 255, 5)}), raster(LM_STD, 255, 6)};
    built();
    select(4, {0});
    change([&] { return P->DropLayers(3); });
    // From below at the bottom of the content, from above at its top.
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 0, 2, 4, 3}));
    EXPECT_TRUE(pairs(0, 4));
    EXPECT_EQ(rec.packets.front(), packet(113, 3, {4, 0}));
    expectUndoRedo();
    // A set is never dropped into itself, and the target must be a set.
    built();
    EXPECT_FALSE(P->EventMultipleLayersDrop(P->getActiveFlow(), {3}, 3, true));
    EXPECT_FALSE(P->EventMultipleLayersDrop(P->getActiveFlow(), {0}, 2, true));
    EXPECT_FALSE(P->EventMultipleLayersDrop(P->getActiveFlow(), {9}, 3, true));
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(PaperLayersMulti, OneLayerDroppedIntoASetByTheEntry) {
    struct Case {
        int32_t active;
        std::vector<int32_t> want;
    };
    // 0 raster, 1 begin, 2 raster, 3 end, 4 raster.
    const Case cases[] = {{0, {1, 0, 2, 3, 4}}, {4, {0, 1, 2, 4, 3}}, {2, {0, 1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {raster(LM_STD, 255, 5)}),
                 raster(LM_STD, 255, 6)};
        built();
        select(c.active, {});
        P->DropLayers(3);
        EXPECT_EQ(order(), c.want);
    }
}

// ---- deleting ----

TEST_F(PaperLayersMulti, DeletingActivatesTheNearestLayerLeft) {
    struct Case {
        const char* name;
        bool sets;
        int32_t active;
        std::vector<int32_t> list;
        std::vector<int32_t> left;
        int32_t activeAt;
    };
    const Case cases[] = {
        {"all but the bottom", false, 3, {1, 2, 3}, {0}, 0},
        {"the bottom ones", false, 1, {0, 1}, {2, 3}, 0},
        {"below the active", false, 3, {1, 2}, {0, 3}, 1},
        {"a set whole", true, 4, {4, 6}, {0, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.sets ? withSet() : flat(4);
        select(c.active, {});
        change([&] { return P->EventMultipleLayersDelete(P->getActiveFlow(), c.list, true); });
        EXPECT_EQ(order(), c.left);
        EXPECT_EQ(P->ActiveLayer(), c.activeAt);
        EXPECT_EQ(rec.packets.front(), packet(114, c.active, c.list));
        expectUndoRedo();
    }
}

TEST_F(PaperLayersMulti, DeletingEveryLayerIsRefused) {
    flat(3);
    select(2, {0, 1});
    const uint64_t before = documentHash(*P);
    EXPECT_FALSE(P->EventMultipleLayersDelete(P->getActiveFlow(), {0, 1, 2}, true));
    EXPECT_FALSE(P->DeleteLayers());
    EXPECT_FALSE(P->EventMultipleLayersDelete(P->getActiveFlow(), {}, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayersMulti, DeletedLayersLeaveWithoutRecordingWhenReplayed) {
    flat(4);
    select(2, {});
    const int32_t entries = P->undoMngr()->getUndoCnt();
    ASSERT_TRUE(P->EventMultipleLayersDelete(P->getActiveFlow(), {1, 2}, false));
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(P->ActiveLayer(), 0);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), entries);
}

// ---- duplicating ----

TEST_F(PaperLayersMulti, DuplicatesLieAboveTheirSources) {
    withSet();
    select(4, {5});
    change([&] { return P->DuplicateLayers(); });
    // The set's copy with its own markers directly above the set, the
    // layer's copy above the layer.
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3, 4, -1, -1, -1, -1, 5, -1, 6}));
    EXPECT_TRUE(pairs(1, 4));
    EXPECT_TRUE(pairs(5, 8));
    for (int32_t k = 0; k < 4; ++k) {
        const CLayerData& src = *P->getLayerData(1 + k);
        const CLayerData& copy = *P->getLayerData(5 + k);
        EXPECT_EQ(copy.FLayerType, src.FLayerType) << k;
        EXPECT_EQ(copy.Opacity(), src.Opacity()) << k;
        if (src.FLayerType == ltRaster) {
            EXPECT_EQ(layerPixels(copy), layerPixels(src)) << k;
        }
    }
    // The copy of the active set is active, the copies of the listed ones
    // selected.
    EXPECT_EQ(P->ActiveLayer(), 8);
    EXPECT_EQ(P->selectedLayerIndexList(), (std::vector<int32_t>{8, 10}));
    EXPECT_EQ(rec.packets.front(), packet(115, 4, {4, 5}));
    expectUndoRedo();
}

TEST_F(PaperLayersMulti, NestedSetsCopyWithPairsOfTheirOwn) {
    nodes = {
        raster(LM_STD, 255, 3),
        layerSet(LM_STD, 255, {raster(LM_STD, 255, 4), layerSet(LM_MUL, 255, {raster(LM_STD, 255, 5)})})};
    built(); // 0, b1, 2, b3, 4, e5, e6
    select(6, {});
    change([&] { return P->EventMultipleLayersDuplicate(P->getActiveFlow(), {6}, true); });
    ASSERT_EQ(P->getLayerCount(), 13);
    EXPECT_TRUE(pairs(1, 6));
    EXPECT_TRUE(pairs(3, 5));
    EXPECT_TRUE(pairs(7, 12));
    EXPECT_TRUE(pairs(9, 11));
    expectUndoRedo();
}

// ---- pasting ----

TEST_F(PaperLayersMulti, PastedLayersGoAboveTheActiveOneFirstOnTop) {
    flat(5);
    select(4, {});
    std::vector<std::unique_ptr<CLayerData>> list;
    std::vector<const CLayerData*> made;
    for (int32_t k = 0; k < 3; ++k) {
        auto l = std::make_unique<CLayerData>(0, false);
        ASSERT_TRUE(l->createLayer(12 + k, 10, LM_STD, ltRaster));
        paintTestPixels(*l, {0, 0, 0, 0}, uint32_t(40 + k), 0);
        made.push_back(l.get());
        list.push_back(std::move(l));
    }
    change([&] { return P->EventPasteLayers(list, 4, true); });
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(P->getLayerData(7), made[0]);
    EXPECT_EQ(P->getLayerData(6), made[1]);
    EXPECT_EQ(P->getLayerData(5), made[2]);
    EXPECT_EQ(P->ActiveLayer(), 7);
    EXPECT_EQ(P->selectedLayerIndexList(), (std::vector<int32_t>{7, 5, 6}));
    EXPECT_EQ(P->getLayerData(5)->viewSize.x, 20);
    EXPECT_EQ(rec.packets.front(), "paste layers 4 3 0");
    expectUndoRedo();
}

TEST_F(PaperLayersMulti, APasteThatCannotGoInWholeLeavesTheListWithTheCaller) {
    flat(2);
    const uint64_t before = documentHash(*P);
    std::vector<std::unique_ptr<CLayerData>> list;
    EXPECT_FALSE(P->EventPasteLayers(list, 1, true));
    for (eLayerType t : {ltRaster, ltMax}) {
        auto l = std::make_unique<CLayerData>(0, false);
        ASSERT_TRUE(l->createLayer(4, 4, LM_STD, ltRaster));
        l->FLayerType = t;
        list.push_back(std::move(l));
    }
    EXPECT_FALSE(P->EventPasteLayers(list, 1, true));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_NE(list[0], nullptr);
    // A lone end marker would pair with nothing.
    list[1]->FLayerType = ltSetEnd;
    EXPECT_FALSE(P->EventPasteLayers(list, 1, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
}

} // namespace
