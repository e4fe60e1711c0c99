// A group and a clipping group merged into one layer, a clipping group
// released above a set, the selected part of a layer cut, and the older
// selections from a layer and a set: pixels against a naive computation,
// what each records (the packets also byte by byte through the real
// writers), the refusals, and undo and redo of each to the same document
// hash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "image/layerModes.h"
#include "image/pixelOps.h"

namespace {

using doc_hash::documentHash;

// A host whose clipboard copy can be refused, remembering what it copied.
class CutHost : public SelFillHost {
public:
    bool accept = true;
    std::vector<std::pair<int32_t, int32_t>> copied;
    // A new picture records with the test's stroke.
    TStroke* mainStroke() override { return stroke; }
    bool copyLayerToClipboardWithMask(TPaper&, int32_t layer, int32_t mask) override {
        copied.emplace_back(layer, mask);
        return accept;
    }
};

class PaperGroupMerge : public SelFillTest {
protected:
    void SetUp() override {
        SelFillTest::SetUp();
        cutHost.stroke = &stroke;
        setPaperHost(&cutHost);
    }
    void roundTrip(const std::function<bool()>& change) {
        doc_hash::expectRoundTrip(
            *P, change, [&] { return undo(); }, [&] { return redo(); });
    }
    // The colour of a layer's image at a paper point; false outside it.
    static bool at(const CLayerData& l, int32_t x, int32_t y, sBGRA& c) {
        const int32_t ix = x + l.viewPos.x, iy = y + l.viewPos.y;
        if (!isInsideSize(ix, iy, l.imageTC->imageSize.x, l.imageTC->imageSize.y)) return false;
        c.all = l.imageTC->getColor(ix, iy);
        return true;
    }
    CutHost cutHost;
    std::vector<SNode> nodes;
};

// ---- a group into one layer ----

TEST_F(PaperGroupMerge, GroupMergeBlendsEachMemberAtItsGroupsOpacity) {
    // 0 below the group (its opacity must not reach the group), 1 head, 2
    // multiply, 3 hidden (its opacity still weighs on 4), 4 inside 3, 5 an
    // image beyond the paper on every side, 6 after the group.
    nodes = {raster(LM_STD, 100, 3), raster(LM_STD, 200, 4), raster(LM_MUL, 180, 5), raster(LM_STD, 150, 6),
             raster(LM_SCR, 255, 7), raster(LM_STD, 255, 8), raster(LM_STD, 255, 9)};
    const int32_t levels[] = {0, 1, 2, 3, 4, 2, 1};
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i].groupLevel = levels[i];
    nodes[3].visible = false;
    nodes[5].size = {24, 20};
    nodes[5].viewPos = {2, 1};
    document(nodes);
    P->EventLayerActive(nullptr, 1);
    ASSERT_EQ(P->getActiveLayerGroupCount(), 5);
    EXPECT_TRUE(P->canLayerGroupBind(1));

    // The naive merge, before the layers leave.
    const sRect area{-2, -1, 22, 19};
    // Each level's opacity from the member's own outwards, as the group
    // table gives it.
    const uint32_t effective[] = {mul255(200, 255), mul255(mul255(180, 200), 255), 0,
                                  mul255(mul255(mul255(mul255(255, 150), 180), 200), 255),
                                  mul255(mul255(255, 200), 255)};
    std::vector<uint32_t> want;
    for (int32_t y = area.y0; y < area.y1; ++y)
        for (int32_t x = area.x0; x < area.x1; ++x) {
            sBGRA d;
            d.all = getLayerModeBgColor(LM_STD).all & 0xFFFFFFu;
            for (int32_t k = 0; k < 5; ++k) {
                const CLayerData& l = *P->getLayerData(1 + k);
                sBGRA c;
                if (effective[k] == 0 || !at(l, x, y, c)) continue;
                getLayerParam(l.FLayerMode)->fnMix(&d, c.all, mul255(c.A, effective[k]));
            }
            want.push_back(d.all);
        }
    const std::string title = P->getLayerData(1)->title;

    roundTrip([&] { return P->eventLayerGroupBind(nullptr, 1, 5, true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(P->getLayerCount(), 3);
    const CLayerData& m = *P->getLayerData(1);
    EXPECT_EQ(m.title, title);
    EXPECT_EQ(m.groupLevel, 1);
    EXPECT_EQ(m.Opacity(), 255);
    EXPECT_EQ(m.viewPos, (TPoint{2, 1}));
    EXPECT_EQ(m.imageTC->imageSize, (sSize{24, 20}));
    EXPECT_EQ(P->ActiveLayer(), 1);
    size_t k = 0;
    for (int32_t y = area.y0; y < area.y1; ++y)
        for (int32_t x = area.x0; x < area.x1; ++x, ++k) {
            sBGRA c;
            ASSERT_TRUE(at(m, x, y, c));
            ASSERT_EQ(c.all, want[k]) << x << "," << y;
        }
    // Group, count, head level and layer count before the merge.
    EXPECT_EQ(rec.packets.front(), "layer op 512 1 5 " + std::to_string(1 | 7 << 16) + " 0");
}

TEST_F(PaperGroupMerge, GroupMergeRefusesRunsThatDoNotFit) {
    // 0 raster, 1 head, 2 begin, 3 inside, 4 end, 5 raster.
    nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4), layerSet(LM_STD, 255, {raster(LM_STD, 255, 5)}),
             raster(LM_STD, 255, 6)};
    nodes[1].groupLevel = 0;
    nodes[2].groupLevel = 1;
    nodes[2].children[0].groupLevel = 1;
    document(nodes);
    P->EventLayerActive(nullptr, 1);
    const uint64_t before = documentHash(*P);
    // A single layer, a run beyond the list, a run that takes half a set.
    EXPECT_FALSE(P->eventLayerGroupBind(nullptr, 1, 1, true));
    EXPECT_FALSE(P->eventLayerGroupBind(nullptr, 1, 6, true));
    EXPECT_FALSE(P->eventLayerGroupBind(nullptr, 1, 2, true));
    EXPECT_FALSE(P->eventLayerGroupBind(nullptr, -1, 2, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
    // A whole set goes in whole.
    ASSERT_TRUE(P->eventLayerGroupBind(nullptr, 1, 4, false));
    EXPECT_EQ(P->getLayerCount(), 3);
    EXPECT_TRUE(rec.packets.empty()) << "replay records nothing";
    // Only a shown head in normal mode with members may be merged.
    nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4), raster(LM_STD, 255, 5)};
    nodes[2].groupLevel = 1;
    document(nodes);
    P->EventLayerActive(nullptr, 1);
    EXPECT_TRUE(P->canLayerGroupBind(1));
    P->getLayerData(1)->setMode(LM_MUL);
    EXPECT_FALSE(P->canLayerGroupBind(1));
    P->getLayerData(1)->setMode(LM_STD);
    P->getLayerData(1)->setVisible(false);
    EXPECT_FALSE(P->canLayerGroupBind(1));
    P->EventLayerActive(nullptr, 2);
    EXPECT_FALSE(P->canLayerGroupBind(1)) << "the active layer heads no group";
}

// ---- clipping groups ----

TEST_F(PaperGroupMerge, OlderClippingMergeComposesShownMembersOntoTheBase) {
    nodes = {raster(LM_STD, 255, 3), raster(LM_MUL, 200, 4), raster(LM_STD, 255, 5), raster(LM_STD, 120, 6),
             raster(LM_STD, 255, 7)};
    nodes[0].paint = {2, 2, 12, 9};
    for (int32_t i : {1, 2, 3}) nodes[size_t(i)].clipped = true;
    nodes[2].visible = false;
    nodes[3].size = {26, 18};
    nodes[3].viewPos = {3, 1};
    document(nodes);
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            sBGRA d;
            ASSERT_TRUE(at(*P->getLayerData(0), x, y, d));
            // The older clipped put, only where the base shows.
            for (int32_t i : {1, 3}) {
                const CLayerData& l = *P->getLayerData(i);
                sBGRA c;
                if (d.A != 0 && at(l, x, y, c)) getLayerParam(l.FLayerMode)->fnPutA(&d, c.all, l.Opacity());
            }
            want.push_back(d.all);
        }
    roundTrip([&] { return P->eventBindClippingGroup(2, true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(P->getLayerCount(), 2);
    EXPECT_EQ(P->ActiveLayer(), 0);
    EXPECT_EQ(layerPixels(*P->getLayerData(0)), want);
    EXPECT_FALSE(P->getLayerData(1)->FClipped);
    // The asked index, the member count and the layer count before.
    EXPECT_EQ(rec.packets.front(), "layer op 55 2 3 5 0");
}

TEST_F(PaperGroupMerge, OlderClippingMergeRefusesWhatItCannotMerge) {
    // 0 raster, 1 begin, 2 inside, 3 end, 4 clipped onto the set, 5 raster.
    nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {raster(LM_STD, 255, 4)}), raster(LM_STD, 255, 5),
             raster(LM_STD, 255, 6)};
    nodes[2].clipped = true;
    document(nodes);
    const uint64_t before = documentHash(*P);
    for (int32_t index : {-1, 6, 5, 4, 3})
        EXPECT_FALSE(P->eventBindClippingGroup(index, true)) << index; // outside, no members, a set as base
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperGroupMerge, ReleasingAboveASetBeginMarkerReleasesTheLayersAboveTheSet) {
    // 0 raster, 1 begin, 2 inside, 3 end, 4 clipped onto the set, 5 raster.
    // Asked at the begin marker (the base of a layer clipped first in its
    // set), the members stand above the set's end marker.
    for (const bool firstClipped : {false, true}) {
        SCOPED_TRACE(firstClipped);
        nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {raster(LM_STD, 255, 4)}),
                 raster(LM_STD, 255, 5), raster(LM_STD, 255, 6)};
        nodes[1].children[0].paint = {1, 1, 3, 3};
        nodes[1].children[0].alphaKind = 1;
        nodes[1].children[0].clipped = firstClipped;
        nodes[2].clipped = true;
        nodes[2].size = {30, 20};
        nodes[2].viewPos = {4, 2};
        document(nodes);
        P->setLastUpdateRect({0, 0, 0, 0});
        roundTrip([&] { return P->eventReleaseClippingGroup(firstClipped ? 2 : 1, true); });
        ASSERT_TRUE(redo());
        EXPECT_FALSE(P->getLayerData(4)->FClipped);
        EXPECT_EQ(P->getLayerData(2)->FClipped, firstClipped) << "the set's inside is left alone";
        ASSERT_TRUE(undo());
        EXPECT_TRUE(P->getLayerData(4)->FClipped);
        EXPECT_EQ(P->getLayerData(2)->FClipped, firstClipped);
        ASSERT_TRUE(redo());
        // The update covers the member above the set.
        sRect member;
        ASSERT_TRUE(P->calcLayerRect(4, member, false));
        const sRect& r = P->LastUpdateRect();
        EXPECT_TRUE(r.x0 <= std::max(member.x0, 0) && r.y0 <= std::max(member.y0, 0) &&
                    r.x1 >= std::min(member.x1, 20) && r.y1 >= std::min(member.y1, 16))
            << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
    }
}

// ---- cutting the selected part ----

TEST_F(PaperGroupMerge, CutErasesTheSelectedPartAfterTheClipboardTookIt) {
    nodes = {opaque({0, 0, 0, 0}), raster(LM_STD, 255, 4)};
    nodes[0].viewPos = {1, 2};
    nodes[0].size = {22, 18};
    document(nodes);
    maskOver({3, 2, 9, 7}, 128);
    sRect full{5, 4, 6, 5};
    masks().getActiveMask()->maskTC->fillArea(full, 255);
    const std::vector<uint32_t> was = layerPixels(*P->getLayerData(0));
    sRect area{0, 0, 0, 0};
    roundTrip([&] {
        const bool ok = P->eventEditCutLayer(nullptr, 0, -1, true);
        area = P->LastUpdateRect();
        return ok;
    });
    EXPECT_EQ(area, (sRect{3, 2, 9, 7}));
    ASSERT_TRUE(redo());
    EXPECT_EQ(cutHost.copied, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(P->ActiveLayer(), 0);
    const std::vector<uint32_t> now = layerPixels(*P->getLayerData(0));
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 22; ++x) {
            const size_t i = size_t(y * 22 + x);
            const int32_t px = x - 1, py = y - 2;
            const bool in = px >= 3 && px < 9 && py >= 2 && py < 7;
            // The older erase: 255 - m at full alpha.
            const uint32_t alpha = !in ? 255 : px == 5 && py == 4 ? 0 : 127;
            ASSERT_EQ(now[i] >> 24, alpha) << x << "," << y;
            ASSERT_EQ(now[i] & 0xFFFFFFu, was[i] & 0xFFFFFFu);
        }
    EXPECT_EQ(rec.packets.front(), "layer op 9 0 0");
}

TEST_F(PaperGroupMerge, CutRefusedByTheClipboardOrWithoutSelectionChangesNothing) {
    nodes = {opaque({0, 0, 0, 0}), raster(LM_STD, 255, 4)};
    document(nodes);
    maskOver({3, 2, 9, 7}, 255);
    const uint64_t before = documentHash(*P);
    cutHost.accept = false;
    EXPECT_FALSE(P->eventEditCutLayer(nullptr, 0, -1, true));
    cutHost.accept = true;
    P->setMaskState(true, false);
    EXPECT_FALSE(P->eventEditCutLayer(nullptr, 0, -1, true));
    P->setMaskState(true, true);
    EXPECT_FALSE(P->eventEditCutLayer(nullptr, 7, -1, true));
    EXPECT_FALSE(P->eventEditCutLayer(nullptr, 0, 5, true));
    // A selection beside the layer's image cuts nothing.
    P->getLayerData(0)->viewPos = {-12, 0};
    EXPECT_FALSE(P->eventEditCutLayer(nullptr, 0, -1, true));
    P->getLayerData(0)->viewPos = {0, 0};
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(cutHost.copied.size(), 1u);
    // Replayed, the cut leaves the clipboard alone and keeps no history.
    const int32_t steps = P->undoMngr()->getUndoCnt();
    ASSERT_TRUE(P->eventEditCutLayer(nullptr, 0, -1, false));
    EXPECT_EQ(cutHost.copied.size(), 1u);
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), steps);
    EXPECT_EQ(P->getLayerData(0)->imageTC->getColor(4, 4) >> 24, 0u);
}

// ---- the older selections from a layer and a set ----

TEST_F(PaperGroupMerge, OlderSelectionFromALayerPlacesItAtTheLayerAndNamesItByLightness) {
    SNode text;
    text.kind = SNode::Text;
    text.seed = 11;
    text.textBox = {3, 2, 9, 7};
    nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 17), text};
    nodes[1].viewPos = {2, 1};
    nodes[1].size = {24, 20};
    nodes[2].viewPos = {1, 1};
    document(nodes);
    for (const int32_t layer : {1, 2}) {
        SCOPED_TRACE(layer);
        const CLayerData& l = *P->getLayerData(layer);
        const int32_t count = P->getMaskCount();
        rec.packets.clear();
        // Undo leaves the mask state as it is.
        P->EnableSelection();
        roundTrip(
            [&] { return P->eventSelectFromLayerBefore5507(nullptr, layer, -1, mlcMask, matNew, true); });
        ASSERT_TRUE(redo());
        ASSERT_EQ(P->getMaskCount(), count + 1);
        const CMaskData& m = *masks().getActiveMask();
        EXPECT_EQ(m.viewPos, l.viewPos) << "every kind of layer at its view position";
        EXPECT_EQ(m.title, "明度(" + l.title + ")");
        EXPECT_TRUE(P->isMaskEnabled() && P->isMaskVisible());
        EXPECT_EQ(rec.packets.front(),
                  "mask 22 " + std::to_string(layer) + " " + std::to_string(m.index) + " 1 0");
        if (layer == 1) {
            for (int32_t y = 0; y < 20; ++y)
                for (int32_t x = 0; x < 24; ++x)
                    ASSERT_EQ(uint32_t(m.maskTC->getColor(x, y)), l.imageTC->getColor(x, y) >> 24);
        }
    }
    // A set marker: the current form leaves a mask without image, the older
    // one fails.
    nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {raster(LM_STD, 255, 4)})};
    document(nodes);
    const uint64_t before = documentHash(*P);
    EXPECT_FALSE(P->eventSelectFromLayerBefore5507(nullptr, 3, -1, mlcMask, matNew, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(P->eventSelectFromLayer(nullptr, 3, -1, mlcMask, matNew, true));
}

TEST_F(PaperGroupMerge, OlderSelectionFromASetRecordsItsFormAndFallsBackForOtherLayers) {
    // 0 raster, 1 begin, 2 member, 3 end.
    SNode member = opaque({2, 3, 6, 5});
    nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {member})};
    document(nodes);
    P->EnableSelection();
    roundTrip([&] { return P->eventSelectFromLayersetBefore5504(nullptr, 3, -1, true); });
    ASSERT_TRUE(redo());
    EXPECT_EQ(rec.packets.front(), "mask 34 3 1 0 0");
    const std::vector<uint8_t> older = maskBytes();
    ASSERT_TRUE(undo());
    ASSERT_TRUE(P->eventSelectFromLayerset(nullptr, 3, -1, true));
    EXPECT_EQ(maskBytes(), older) << "one opaque member: both forms agree";
    // Another layer: its alpha, one mask further up than asked.
    document(nodes);
    ASSERT_TRUE(P->eventSelectInsert(nullptr, 0, 0, false));
    ASSERT_EQ(P->getMaskCount(), 2);
    masks().setCurIndex(0);
    ASSERT_TRUE(P->eventSelectFromLayersetBefore5504(nullptr, 2, 0, true));
    EXPECT_EQ(P->getActiveMaskIndex(), 2);
    EXPECT_EQ(rec.packets.back(), "mask 22 2 2 1 0");
}

// ---- the packets through the real writers ----

class GroupMergeBytes : public PaperGroupMerge {
protected:
    // The last event packet the document's recorder holds.
    SEvPacketView lastEvent(std::vector<uint8_t>& buf) {
        const CEventMngr& m = *P->recorder();
        buf.assign(m.curLength, 0);
        if (!buf.empty()) m.readData(0, buf.data(), uint32_t(buf.size()));
        CEvSpanWalker w(buf.data(), buf.size());
        SEvPacketView v{}, last{};
        while (w.next(v))
            if (v.hdr.group != EVG_STATUS && v.hdr.group != EVG_INFO) last = v;
        EXPECT_TRUE(w.done());
        return last;
    }
    void expectLast(int group, int code, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> buf;
        const SEvPacketView v = lastEvent(buf);
        EXPECT_EQ(int(v.hdr.group), group);
        EXPECT_EQ(int(v.hdr.code), code);
        EXPECT_EQ(std::vector<uint8_t>(v.payload, v.payload + v.len), payload);
    }
    CPaperEventRecorder real;
};

TEST_F(GroupMergeBytes, PacketsMatchTheirRecordTables) {
    TScopedPaperRecorder useReal{real};
    picture(20, 16);
    nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4), raster(LM_STD, 255, 5)};
    buildDocument(*P, nodes);
    // Layers 1..3 a group under layer 1; 2 clipped onto 1 too.
    P->getLayerData(2)->setGroupLevel(1);
    P->getLayerData(3)->setGroupLevel(1);
    P->EventLayerActive(nullptr, 1);
    P->getLayerData(3)->ChangeUnderLyrClip(true);
    // Clipping group: layer index, member count, layer count, 0.
    ASSERT_TRUE(P->eventBindClippingGroup(3, true));
    expectLast(EVG_LAYER, 55, {3, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0});
    // Group: layer index, count, head level | layer count << 16, 0.
    P->EventLayerActive(nullptr, 1);
    ASSERT_TRUE(P->eventLayerGroupBind(nullptr, 1, 2, true));
    expectLast(EVG_LAYERGROUP, 12, {1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0});
    // The cut: a layer command naming the mask.
    maskOver({3, 2, 9, 7}, 255);
    ASSERT_TRUE(P->eventEditCutLayer(nullptr, 1, -1, true));
    expectLast(EVG_LAYER, 9, {1, 0, 0, 0});
    // The older selection from a set names its form in word A.
    ASSERT_TRUE(P->eventLayersetCreateFromSelectedLayers(1, LM_STD, "S", {1}, false));
    const int32_t row = P->getLayerData(3)->FLayerType == ltSetEnd ? 3 : -1;
    ASSERT_EQ(row, 3);
    const int32_t mask = P->getMaskCount();
    ASSERT_TRUE(P->eventSelectFromLayersetBefore5504(nullptr, row, -1, true));
    expectLast(EVG_SELECT, 34, {3, 0, uint8_t(mask), 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

} // namespace
