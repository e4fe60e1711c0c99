// Groups, links, clipping, visibility, dither and cutting to the paper:
// what each changes and records, the refusals, the version rule of showing
// every layer, failures reported as failures, and undo and redo of each to
// the same document hash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "events/evntMngr.h"

namespace {

using doc_hash::documentHash;

// Fixture with one builder for each kind of layer structure the events act on. The builders make a
// new document, so a test can call them again to start afresh.
class PaperLayerVis : public SelFillTest {
protected:
    TPaper& flat(int32_t n) {
        nodes.clear();
        for (int32_t i = 0; i < n; ++i) nodes.push_back(raster(LM_STD, 255, uint32_t(10 + i)));
        return document(nodes);
    }
    // 0 raster, 1 set begin, 2 3 inside, 4 set end, 5 raster.
    TPaper& withSet() {
        nodes = {raster(LM_STD, 255, 3),
                 layerSet(LM_STD, 255, {raster(LM_STD, 200, 5), raster(LM_MUL, 255, 6)}),
                 raster(LM_STD, 128, 7)};
        return document(nodes);
    }
    // Levels 0, 0, 1, 2, 0 from the bottom: layer 1 heads a group of three in which layer 3 is
    // nested one deeper, and layers 0 and 4 stand alone. The head is made active.
    void grouped() {
        flat(5);
        P->getLayerData(2)->setGroupLevel(1);
        P->getLayerData(3)->setGroupLevel(2);
        P->EventLayerActive(nullptr, 1);
    }
    // Layers 2 and 3 are clipped onto layer 1, and a clipped layer, not the base, is active.
    void clippedGroup() {
        flat(4);
        P->getLayerData(2)->ChangeUnderLyrClip(true);
        P->getLayerData(3)->ChangeUnderLyrClip(true);
        P->EventLayerActive(nullptr, 2);
    }
    // A layer reaching beyond the paper at 1, and one inside a set at 3.
    void extended() {
        // The begin marker takes index 2, so the members are 3 and 4 and the end marker is 5;
        // children[1], the oversized one, is layer 4. Layer 1 covers paper x -4 to 26 and y -2 to
        // 18, layer 4 x -3 to 23 and y -5 to 19, so both stick out on all four sides of the 20 x
        // 16 paper.
        nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4),
                 layerSet(LM_STD, 255, {raster(LM_STD, 255, 5), raster(LM_STD, 255, 6)})};
        nodes[1].size = {30, 20};
        nodes[1].viewPos = {4, 2};
        nodes[2].children[1].size = {26, 24};
        nodes[2].children[1].viewPos = {3, 5};
        document(nodes);
    }
    void roundTrip(const std::function<bool()>& change) {
        doc_hash::expectRoundTrip(
            *P, change, [&] { return undo(); }, [&] { return redo(); });
    }
    int32_t undoCount() { return P->undoMngr()->getUndoCnt(); }
    std::vector<SNode> nodes;
};

TEST_F(PaperLayerVis, EveryEventUndoesAndRedoes) {
    // The setups are kept apart from the changes because several events share a document, and each
    // row builds it anew, so no row sees what the one before it did.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<bool(TPaper&)> change;
    };
    const auto flat4 = [this] { flat(4); };
    const auto groups = [this] { grouped(); };
    const auto clipped = [this] { clippedGroup(); };
    const auto beyond = [this] { extended(); };
    const auto set = [this] { withSet(); };
    const Case cases[] = {
        {"group in", flat4, [](TPaper& P) { return P.eventLayerGroup(nullptr, 2, true, true); }},
        {"group out", groups, [](TPaper& P) { return P.eventLayerGroup(nullptr, 3, false, true); }},
        {"group hidden", groups, [](TPaper& P) { return P.eventLayerGroupVisible(1, 3, false, true); }},
        {"group moved in the list", groups,
         [](TPaper& P) { return P.eventLayerGroupInsert(nullptr, 1, 3, 5, true); }},
        {"group head deleted", groups, [](TPaper& P) { return P.eventLayerGroupDelete(nullptr, 1, true); }},
        {"group deleted", groups, [](TPaper& P) { return P.eventGroupDelLayers(nullptr, 1, 3, true); }},
        {"link", flat4, [](TPaper& P) { return P.eventLayerLink(0, 2, true); }},
        {"clipping", flat4, [](TPaper& P) { return P.eventLayerClipping(2, true); }},
        {"clipping group released", clipped, [](TPaper& P) { return P.eventReleaseClippingGroup(3, true); }},
        {"clipping group merged", clipped,
         [](TPaper& P) { return P.eventBindClippingGroupEx(2, P.LayerBindVersion(), true); }},
        {"only one shown", flat4, [](TPaper& P) { return P.eventLayerVisOnly(2, true); }},
        {"only one shown, sets kept", set, [](TPaper& P) { return P.eventLayerVisOnlyEx(2, true); }},
        {"all hidden", flat4, [](TPaper& P) { return P.eventLayerVisAll(0, false, true); }},
        {"inverted", set,
         [](TPaper& P) {
             // The result of this event is not looked at; true is returned in its place, and
             // whether it did its work is left to the comparison of hashes.
             P.eventLayerVisFlip(0, true);
             return true;
         }},
        {"one hidden", flat4, [](TPaper& P) { return P.EventLayerVisible(1, false, true); }},
        {"several hidden", set,
         [](TPaper& P) {
             // The visibility before the change is taken first and handed to the event, which must
             // have emptied the vector when it returns.
             std::vector<uint8_t> backup;
             EXPECT_TRUE(P.GetVisibleBackup(backup));
             // One flag for each of the six places in the list, markers included. It picks layers
             // 0, 2 and 5 for hiding.
             const std::vector<uint8_t> flags{1, 0, 1, 0, 0, 1};
             return P.EventLayersVisible(false, flags, backup, true) && backup.empty();
         }},
        {"dither", flat4, [](TPaper& P) { return P.eventLayerDither(1, true, 90, true); }},
        {"cut to the paper", beyond, [](TPaper& P) { return P.eventLayerCutOutside(nullptr, 1, true); }},
        {"cut to the paper, current form", beyond,
         [](TPaper& P) { return P.eventLayerCutOutsideEx(nullptr, 1, true); }},
        {"set cut to the paper", beyond,
         [](TPaper& P) { return P.eventLayerCutOutsideEx(nullptr, 5, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        roundTrip([&] { return c.change(*P); });
    }
}

TEST_F(PaperLayerVis, ShowingEveryLayerFollowsTheFileVersion) {
    flat(4);
    // With a single hidden layer the two versions differ: 36 refuses to show all, 37 does it and
    // records it. With two hidden layers, as further down, 36 agrees as well.
    P->getLayerData(2)->setVisible(false);
    CEventMngr& events = *P->recorder();
    // The version belongs to the recorder, so it is put back at the end. The checks in between are
    // EXPECTs, which do not leave the test early and skip that.
    const uint8_t kept = events.fileVersion;
    events.fileVersion = 36;
    EXPECT_FALSE(P->eventLayerVisAll(0, true, true));
    EXPECT_TRUE(rec.packets.empty());
    events.fileVersion = 37;
    EXPECT_TRUE(P->eventLayerVisAll(0, true, true));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 224 0 1"}));
    EXPECT_TRUE(P->getLayerData(2)->Visible());
    // Two hidden layers are enough for the older rule too.
    P->getLayerData(1)->setVisible(false);
    P->getLayerData(2)->setVisible(false);
    events.fileVersion = 36;
    EXPECT_TRUE(P->eventLayerVisAll(0, true, true));
    events.fileVersion = kept;
}

TEST_F(PaperLayerVis, RefusedVisibilityChangesRecordNothing) {
    flat(3);
    P->EventLayerActive(nullptr, 1);
    for (int32_t i : {0, 2}) P->getLayerData(i)->setVisible(false);
    // Layer 1 is already the sole visible one, so showing it alone is refused, while making a
    // visible layer visible returns true. Once it is hidden too, hiding all is refused in turn.
    EXPECT_FALSE(P->eventLayerVisOnly(1, true));
    EXPECT_TRUE(P->EventLayerVisible(1, true, true));
    P->getLayerData(1)->setVisible(false);
    EXPECT_FALSE(P->eventLayerVisAll(0, false, true));
    // The active layer hidden: showing it alone proceeds.
    rec.packets.clear();
    EXPECT_TRUE(P->eventLayerVisOnly(1, true));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 225 1 0"}));
    EXPECT_FALSE(P->EventLayerTrans(1, P->getLayerData(1)->Opacity(), true));
    // No flag is set, so no layer is chosen and the event fails. The packet count below stays at
    // the one from showing layer 1 alone, so neither this call nor the unchanged opacity was
    // recorded.
    const std::vector<uint8_t> onlyBegin{0, 0, 0};
    std::vector<uint8_t> backup;
    EXPECT_FALSE(P->EventLayersVisible(true, onlyBegin, backup, true));
    EXPECT_EQ(rec.packets.size(), 1u);
}

TEST_F(PaperLayerVis, ClippingTwiceRecordsOnAndOff) {
    flat(3);
    // The event takes no state to set: it turns the flag over, and the two directions have packets
    // of their own.
    ASSERT_TRUE(P->eventLayerClipping(1, true));
    EXPECT_TRUE(P->getLayerData(1)->FClipped);
    ASSERT_TRUE(P->eventLayerClipping(1, true));
    EXPECT_FALSE(P->getLayerData(1)->FClipped);
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 52 1", "layer op 53 1"}));
}

TEST_F(PaperLayerVis, ClippingGroupOperationsCheckTheirIndex) {
    clippedGroup();
    const uint64_t before = documentHash(*P);
    // Below the list, one past its last index 3, and far beyond it. Both operations have to refuse
    // before they touch a layer.
    for (int32_t bad : {-1, 4, 1000}) {
        EXPECT_FALSE(P->eventReleaseClippingGroup(bad, true)) << bad;
        EXPECT_FALSE(P->eventBindClippingGroupEx(bad, P->LayerBindVersion(), true)) << bad;
    }
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerVis, ReleaseUnclipsAStrayFlagOnTheBottomLayer) {
    flat(3);
    // The flag is set directly because there is no layer below 0 to clip onto. The release has to
    // clear it along with the regular one on layer 1.
    P->getLayerData(0)->FClipped = true;
    P->getLayerData(1)->ChangeUnderLyrClip(true);
    ASSERT_TRUE(P->eventReleaseClippingGroup(0, true));
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(P->getLayerData(i)->FClipped) << i;
}

TEST_F(PaperLayerVis, CutToThePaperFailsWhenItsCopyCannotBeMade) {
    extended();
    const uint64_t before = documentHash(*P);
    // A paper of no size: no copy of it can be made.
    sSize& paper = in().m_paperSize;
    // The size is put back before the hashes are compared, as the document must be found unchanged
    // at its real size, and the cut further down needs a paper it can copy.
    const sSize kept = paper;
    paper = {0, 0};
    EXPECT_FALSE(P->eventLayerCutOutsideEx(nullptr, 1, true));
    EXPECT_FALSE(P->eventLayerCutOutsideEx(nullptr, 5, true));
    paper = kept;
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
    // A layer that fits the paper is refused.
    EXPECT_FALSE(P->eventLayerCutOutside(nullptr, 0, true));
    EXPECT_FALSE(P->eventLayerCutOutsideEx(nullptr, 0, true));
    // The same call that failed before now succeeds. Naming the end marker cuts the member that
    // reaches out, layer 4, down to 20 x 16, and one packet stands for the set.
    ASSERT_TRUE(P->eventLayerCutOutsideEx(nullptr, 5, true));
    const CLayerData& cut = *P->getLayerData(4);
    EXPECT_EQ(cut.imageTC->imageSize.x, 20);
    EXPECT_EQ(cut.imageTC->imageSize.y, 16);
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 142 5 5"}));
}

TEST_F(PaperLayerVis, CutKeepsThePaperPartOfThePixels) {
    extended();
    const CLayerData& old = *P->getLayerData(1);
    // Collected before the cut, while the old image is there to read. With view position (4, 2)
    // paper (0, 0) is image (4, 2), and the 20 x 16 pixels from there on must become the whole new
    // image at view position 0.
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) want.push_back(old.imageTC->getColor(x + 4, y + 2));
    ASSERT_TRUE(P->eventLayerCutOutside(nullptr, 1, true));
    const CLayerData& cut = *P->getLayerData(1);
    EXPECT_EQ(cut.viewPos.x, 0);
    EXPECT_EQ(cut.viewPos.y, 0);
    EXPECT_EQ(layerPixels(cut), want);
}

TEST_F(PaperLayerVis, LinkTakesTheFirstFreeNumberAndUnlinksWhenLinked) {
    flat(5);
    P->getLayerData(1)->setLinkIndex(1);
    P->getLayerData(3)->setLinkIndex(1);
    // Numbers 1 and 3 are taken, which leaves a gap at 2. The new link has to fill the gap rather
    // than follow the highest number.
    P->getLayerData(4)->setLinkIndex(3);
    ASSERT_TRUE(P->eventLayerLink(0, 2, true));
    EXPECT_EQ(P->getLayerData(0)->linkIndex, 2);
    EXPECT_EQ(P->getLayerData(2)->linkIndex, 2);
    EXPECT_TRUE(P->isLinked(0, 2));
    // The same call on two layers already linked with each other undoes the link and records a
    // different packet.
    ASSERT_TRUE(P->eventLayerLink(0, 2, true));
    EXPECT_FALSE(P->isLinked(0));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 64 0 2", "layer op 65 0 2"}));
    // A layer cannot be linked with itself, and 5 is one past the last layer.
    EXPECT_FALSE(P->eventLayerLink(0, 0, true));
    EXPECT_FALSE(P->eventLayerLink(0, 5, true));
    // Layer 4 is linked with no other: its number goes.
    P->optimizeLinkIndex();
    EXPECT_EQ(P->getLayerData(4)->linkIndex, 0);
    EXPECT_EQ(P->getLayerData(1)->linkIndex, 1);
}

TEST_F(PaperLayerVis, GroupQueriesAndTheirEdges) {
    grouped();
    EXPECT_TRUE(P->hasLayerGroup());
    // The count includes the head, so a layer on its own gives 1 and not 0.
    EXPECT_EQ(P->getLayerGroupCount(1), 3);
    EXPECT_EQ(P->getLayerGroupCount(4), 1);
    // Already hidden: nothing to do; a count beyond the list stops at the top.
    P->getLayerData(0)->setVisible(false);
    // Layer 0 decides here: layer 1 falls within the count of 2 and is still visible, yet the call
    // ends with true and no packet.
    EXPECT_TRUE(P->eventLayerGroupVisible(0, 2, false, true));
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_TRUE(P->eventLayerGroupVisible(3, 50, false, true));
    EXPECT_FALSE(P->getLayerData(4)->Visible());
    // The head deleted: its members move up one level.
    ASSERT_TRUE(P->eventLayerGroupDelete(nullptr, 1, true));
    // The former layers 2 and 3 now sit at 1 and 2, and their levels went from 1 and 2 to 0 and 1,
    // so the nesting between them is kept.
    EXPECT_EQ(P->getLayerData(1)->groupLevel, 0);
    EXPECT_EQ(P->getLayerData(2)->groupLevel, 1);
}

TEST_F(PaperLayerVis, DeletingAGroupAtTheBottomActivatesLayerZero) {
    // With the group at 0 there is no layer below it to activate; with the group at 1 that layer
    // is 0. Both have to end with layer 0 active and two of the four layers left.
    for (int32_t at : {0, 1}) {
        SCOPED_TRACE(at);
        flat(4);
        P->getLayerData(at + 1)->setGroupLevel(1);
        P->EventLayerActive(nullptr, at);
        // A count beyond the list (it comes from replayed files) is refused.
        EXPECT_FALSE(P->eventGroupDelLayers(nullptr, at, 7, true));
        ASSERT_TRUE(P->eventGroupDelLayers(nullptr, at, 2, true));
        EXPECT_EQ(P->ActiveLayer(), 0);
        EXPECT_EQ(P->getLayerCount(), 2);
    }
}

// A replayed group delete or merge names its head while another layer may be
// active: the head's own group decides.
TEST_F(PaperLayerVis, AGroupIsDeletedOrMergedByItsHeadWhateverLayerIsActive) {
    grouped();
    P->EventLayerActive(nullptr, 4);
    // Sets up the difference that matters: the active layer's group counts 1, the group of head 1
    // counts 3. A check going by the active layer would refuse the delete and the merge asked for
    // below.
    ASSERT_EQ(P->getActiveLayerGroupCount(), 1);
    EXPECT_TRUE(P->canGroupDelLayers(1));
    EXPECT_TRUE(P->canLayerGroupBind(1));
    EXPECT_FALSE(P->canGroupDelLayers(4)) << "a layer alone is no group";
    // The three layers of the group go and layers 0 and 4 remain, although 4 was the active one.
    ASSERT_TRUE(P->eventGroupDelLayers(nullptr, 1, 3, true));
    EXPECT_EQ(P->getLayerCount(), 2);
}

} // namespace
