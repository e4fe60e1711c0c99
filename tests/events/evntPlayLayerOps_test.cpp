// Replay of the layer operations that replace, turn, cut, merge and reorder
// layers: each session is recorded on one document by its own recorder and
// played into a new one by the group handlers; after every event and at the
// end both documents hash the same (layer list, attributes, pixels, masks).
// Then packets cut short or naming what the document does not hold.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/Paper_testSupport.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "support/ReplaySession.h"

namespace {

using SOp = SReplayStep;

// Appends the record as it lies in memory, so R must be trivially copyable and the packet takes
// the byte order of the host. sizeof r is the size of the object referred to: a uint16_t adds two
// bytes.
template <class R> void append(std::vector<uint8_t>& out, const R& r) {
    // Grown then copied: GCC 12 misreads a range insert as an overflow.
    const size_t at = out.size();
    // The resize may move the buffer, so the write position is kept as an offset and data() is
    // read afterwards.
    out.resize(at + sizeof r);
    std::memcpy(out.data() + at, &r, sizeof r);
}

// Base of the recorded sessions: record() brings A to a known state and runs the operations, then
// the test calls replay(), which plays the events into another document. The operations reach A
// through the fixture when they run, so they work on the document record() has just opened.
class LayerOpReplay : public ReplaySessionTest {
protected:
    // A picture of 48 x 32 with a filled background, two painted layers
    // and a selection; then the operations, each of which must record one
    // event.
    void record(const std::vector<SOp>& ops) {
        openRecording("ops", 48, 32, kSetUp, kSetUp);
        // Marks the end of what openRecording wrote, so that hashEventsSince covers the set-up
        // events below.
        const uint32_t opened = A->recorder()->eventCnt;
        // The set-up is recorded too (the last argument is true), because the replayed document
        // has to get its layers, fills and selection from the events.
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00335577u, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true));
        // Layer 2 differs from layer 1 in size, mode and opacity, so an operation that took the
        // wrong layer or the size of the picture would leave another document.
        ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_MUL, 200, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 2, 1, sFPos{10, 3}, sFPos{36, 26}, true, true));
        // Gives the operations that name getActiveMaskIndex() a mask to work in.
        ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{6, 4}, sFPos{26, 22}, matNew, true));
        // Deals with the set-up events before the first operation, so that recordSteps can tie
        // each further event to its own step.
        hashEventsSince(opened, kSetUp);
        recordSteps(ops);
    }

    // A copy of layer index of A, for a paste.
    std::unique_ptr<CLayerData> copyOf(int32_t index) {
        const CLayerData& src = *A->getLayerData(index);
        auto l = std::make_unique<CLayerData>(0, false);
        // The layer is first created after the source and then filled from it. A failure of either
        // gives null instead of a half-made copy.
        if (!l->createLayer(src) || !l->copy(src)) return nullptr;
        return l;
    }
};

// The labels give the group and code of the expected packet. All steps share one document, so each
// works on what the previous ones left; the cut stands last, since it takes away content of layer
// 2 that the others turn and scale.
TEST_F(LayerOpReplay, singleLayerTurnsFlipsScalesAndCutsReplayAlike) {
    record({
        {"4/32 flip LR", [&] { return A->eventLayerCmd(flow(), 1, udcnCmdFlipLR, true); }},
        {"4/33 flip TB", [&] { return A->eventLayerCmd(flow(), 1, udcnCmdFlipTB, true); }},
        {"4/34 half turn", [&] { return A->eventLayerCmd(flow(), 2, udcnCmdRot180, true); }},
        {"4/35 invert", [&] { return A->eventLayerCmd(flow(), 2, udcnCmdNot, true); }},
        {"4/48 flip LR in mask",
         [&] { return A->eventLayerCmdEx(flow(), 2, -1, udcnCmdFlipLR, true, true); }},
        {"4/49 flip TB in mask",
         [&] { return A->eventLayerCmdEx(flow(), 2, -1, udcnCmdFlipTB, false, true); }},
        {"4/50 half turn in mask",
         [&] { return A->eventLayerCmdEx(flow(), 1, -1, udcnCmdRot180, true, true); }},
        {"4/51 invert in mask", [&] { return A->eventLayerCmdEx(flow(), 1, -1, udcnCmdNot, true, true); }},
        {"4/36 quarter turn", [&] { return A->eventLayerRotate90(flow(), 1, true, true); }},
        {"4/37 quarter turn back", [&] { return A->eventLayerRotate90(flow(), 2, false, true); }},
        {"4/38 rotate", [&] { return A->eventLayerRotate(flow(), 1, 30.0f, true); }},
        {"4/40 rotate 2", [&] { return A->eventLayerRotate2(flow(), 2, -17.5f, true); }},
        {"4/39 zoom", [&] { return A->eventLayerZoom(flow(), 1, 40, 20, true); }},
        {"4/41 zoom 2", [&] { return A->eventLayerZoom2(flow(), 2, 25, 33, true); }},
        {"4/9 cut", [&] { return A->eventEditCutLayer(flow(), 2, -1, true); }},
    });
    // Checked before replay(), so it counts the copies of the recording alone: one, from the cut.
    EXPECT_EQ(host.clipboardCopies, 1);
    // Replaying a recording that already failed would only bury the first failure under
    // mismatches.
    if (HasFailure()) return;
    replay();
}

TEST_F(LayerOpReplay, movesPropertyMovesAndGroupHeadDeletesReplayAlike) {
    // The dialog hands every field as the layer has it; only the position
    // changes.
    const auto moveTo = [&](int32_t index, int16_t x, int16_t y) {
        // The layer is looked up when the step runs, so the fields carried along are those the
        // earlier steps left.
        const CLayerData& l = *A->getLayerData(index);
        TLayerOptionValue v;
        v.X = x;
        v.Y = y;
        v.LayerMode = l.Mode();
        v.Opaque = l.Opacity();
        v.Dither = l.ditherEnable;
        v.DitherDensity = l.dither;
        v.SheetColor = l.FSheetColor;
        // LOV_POSITION marks the position as the changed field; the other members of v only repeat
        // the layer's state.
        return A->eventLayerProperty(index, v, LOV_POSITION, true);
    };
    record({
        {"4/160 position beyond the paper", [&] { return moveTo(1, 5, -3); }},
        {"4/160 position back", [&] { return moveTo(1, 0, 0); }},
        {"4/7 move out", [&] { return A->eventLayerMove(flow(), 2, 30, 0, true); }},
        {"4/7 move back", [&] { return A->eventLayerMove(flow(), 2, -30, 0, true); }},
        {"4/7 move up", [&] { return A->eventLayerMove(flow(), 1, 0, -20, true); }},
        {"5/0 group in", [&] { return A->eventLayerGroup(flow(), 2, true, true); }},
        {"5/8 group head deleted", [&] { return A->doLayerDelete(flow(), 1, true); }},
    });
    replay();
    // Moving out and back leaves the painted tiles and the paper, not the
    // 100 columns the two moves added.
    ASSERT_EQ(A->getLayerCount(), 2);
    // Index 1 is the layer that began as 2, moved down when the group head below it was deleted.
    // It started 40 columns wide, and two moves by 30 that each only widened it would have given
    // 40 + 30 + 30 = 100.
    EXPECT_EQ(A->getLayerData(1)->imageTC->imageSize, (sSize{66, 32}));
    // With its head deleted, the member must no longer count as being inside a group.
    EXPECT_EQ(A->getLayerData(1)->groupLevel, 0);
}

// The indices depend on the order of the steps. From three layers the duplicate makes five, the
// insert moves indices 3 and 4 to the bottom, the delete of 0 and 3 leaves three and the paste
// adds two. A step that changes the count, added or removed in between, shifts what the later ones
// name.
TEST_F(LayerOpReplay, severalLayerOperationsAndMergesReplayAlike) {
    // Declared outside the steps because the paste step refers to it, and so has to outlive the
    // record() call.
    std::vector<std::unique_ptr<CLayerData>> paste;
    record({
        {"4/144 flip H",
         [&] {
             return A->EventMultipleLayersFlipHorizontally({1, 2}, true);
         }},
        {"4/145 flip H in mask",
         [&] {
             return A->EventMultipleLayersFlipHorizontally({1, 2}, A->getActiveMaskIndex(), true);
         }},
        {"4/146 flip V", [&] { return A->EventMultipleLayersFlipVertically({1}, true); }},
        {"4/147 flip V in mask",
         [&] { return A->EventMultipleLayersFlipVertically({2}, A->getActiveMaskIndex(), true); }},
        {"4/148 turn 90",
         [&] {
             return A->EventMultipleLayersRotate90({1, 2}, true);
         }},
        {"4/149 turn 180",
         [&] {
             return A->EventMultipleLayersRotate180({1, 2}, true);
         }},
        {"4/150 turn 270", [&] { return A->EventMultipleLayersRotate270({2}, true); }},
        {"4/132 flip H, older",
         [&] {
             // The older operations have codes of their own, 132 here against 144 above, so both
             // forms are recorded to reach both ways of replaying a flip.
             return A->EventMultipleLayersFlipHorizontallyBefore5512({1, 2}, true);
         }},
        {"4/133 flip H in mask, older",
         [&] {
             return A->EventMultipleLayersFlipHorizontallyBefore5512({1}, A->getActiveMaskIndex(), true);
         }},
        {"4/134 flip V, older", [&] { return A->EventMultipleLayersFlipVerticallyBefore5512({2}, true); }},
        {"4/135 flip V in mask, older",
         [&] {
             return A->EventMultipleLayersFlipVerticallyBefore5512({1, 2}, A->getActiveMaskIndex(), true);
         }},
        {"4/136 turn 90, older", [&] { return A->EventMultipleLayersRotate90Before5512({1}, true); }},
        {"4/138 turn 180, older",
         [&] {
             return A->EventMultipleLayersRotate180Before5512({1, 2}, true);
         }},
        {"4/140 turn 270, older", [&] { return A->EventMultipleLayersRotate270Before5512({2}, true); }},
        {"4/128 move",
         [&] {
             // The argument before the last tells the two moves apart: false here gives 4/128,
             // true in the next step takes the mask along and gives 4/129.
             return A->EventMultipleLayersMove(flow(), {1, 2}, 7, -5, false, true);
         }},
        {"4/129 move with mask",
         [&] {
             return A->EventMultipleLayersMove(flow(), {1, 2}, -3, 4, true, true);
         }},
        {"4/115 duplicate",
         [&] {
             return A->EventMultipleLayersDuplicate(flow(), {1, 2}, true);
         }},
        {"4/112 insert",
         [&] {
             return A->EventMultipleLayersInsert(flow(), {3, 4}, 0, true);
         }},
        {"4/114 delete",
         [&] {
             return A->EventMultipleLayersDelete(flow(), {0, 3}, true);
         }},
        {"4/119 paste",
         [&] {
             paste.clear();
             // Copied when the step runs, so the pasted layers carry the turns, flips and moves
             // made so far.
             paste.push_back(copyOf(1));
             paste.push_back(copyOf(2));
             // Different titles tell the two copies apart in the layer list.
             paste[0]->title = "上";
             paste[1]->title = "下";
             return paste[0] && paste[1] && A->EventPasteLayers(paste, 1, true);
         }},
        {"7/16 set",
         [&] {
             // Makes the set that the next two steps need. They call topSetEnd() inside their
             // lambdas and so find its place in the list as it is then, not as it was when the
             // steps were listed; the clipping steps take getLayerCount() - 1 in the same way.
             return A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "組", {1, 2}, true);
         }},
        {"4/113 drop", [&] { return A->EventMultipleLayersDrop(flow(), {0}, topSetEnd(), true); }},
        {"10/34 from set, older",
         [&] { return A->eventSelectFromLayersetBefore5504(flow(), topSetEnd(), -1, true); }},
        {"4/52 clip", [&] { return A->eventLayerClipping(A->getLayerCount() - 1, true); }},
        {"4/55 bind clipping", [&] { return A->eventBindClippingGroup(A->getLayerCount() - 1, true); }},
        {"5/0 group in", [&] { return A->eventLayerGroup(flow(), 2, true, true); }},
        {"5/12 group bind", [&] { return A->eventLayerGroupBind(flow(), 1, 2, true); }},
    });
    if (HasFailure()) return;
    replay();
}

// ---- packets built by hand ----

// A picture of 32 x 24 with two painted layers and a selection whose player
// holds only the given bytes, at their start.
class LayerOpPacket : public LayerOpReplay {
protected:
    // The picture has layers 0, 1 and 2, so packets name 3 or more for a missing one. The set-up
    // passes false for recording, which keeps its events away from the given bytes. Each call
    // replaces A, so hashes and counts of the former document must be saved before.
    void load(const std::vector<uint8_t>& bytes) {
        A = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(A->LayerCreate("packet", flow(), 32, 24));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 32, 24, LM_STD, 255, true, false));
        ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{2, 2}, sFPos{20, 14}, false, false));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 32, 24, LM_STD, 255, true, false));
        ASSERT_TRUE(A->eventFillRect(flow(), 2, sFPos{8, 6}, sFPos{28, 20}, false, false));
        ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{4, 4}, sFPos{18, 12}, matNew, false));
        loadStream(*A, bytes);
    }
    // Asks A on every call, since load() exchanges the document and a reference kept across it
    // would dangle.
    CEventMngr& player() { return *A->recorder(); }
    // Calls the group's handler directly, without the player reading a header, so the loaded bytes
    // are the payload alone. Any group but the first two goes to playSelect; a case of another
    // group needs its own branch.
    bool play(uint8_t group, uint8_t code) {
        CEventMngr& m = player();
        if (group == EVG_LAYER) return m.playLayer(code);
        if (group == EVG_LAYERGROUP) return m.playLayerGroup(code);
        return m.playSelect(code);
    }
};

// What a and b mean depends on the code: width and height for the zooms 39 and 41, the bits of a
// float angle in a for the turns 38 and 40, the kind of selection in a for 10/22.
std::vector<uint8_t> idxData2(uint16_t idx, uint16_t v16, uint32_t a, uint32_t b) {
    std::vector<uint8_t> out;
    append(out, SEvIdxData2{idx, v16, a, b});
    return out;
}

// The several-layer head {position or active layer, count, value}.
std::vector<uint8_t> layersCmd(uint16_t dst, std::vector<uint16_t> list, uint16_t count, uint32_t value = 0) {
    // count is given apart from the list so that a packet can contradict itself: layersCmd(0, {1},
    // 40) claims forty layers and carries one index of two bytes.
    SEvLayersCmd r{};
    r.dst = dst;
    r.data = value;
    r.count = count;
    std::vector<uint8_t> out;
    append(out, r);
    for (uint16_t i : list) append(out, i);
    return out;
}

std::vector<uint8_t> layersMove(int32_t dx, int32_t dy, std::vector<uint16_t> list) {
    SEvLayersMove r{};
    r.dx = dx;
    r.dy = dy;
    // Here the count follows the list, so these packets go wrong only by their distance or by the
    // layers they name.
    r.count = uint16_t(list.size());
    std::vector<uint8_t> out;
    append(out, r);
    for (uint16_t i : list) append(out, i);
    return out;
}

// One packet record as its bytes.
template <class T> std::vector<uint8_t> packetOf(const T& r) {
    std::vector<uint8_t> out;
    append(out, r);
    return out;
}

// For a cut the first number is the layer and the second the mask: idxPair(2, 9) names a layer
// that exists and a mask that does not.
std::vector<uint8_t> idxPair(uint16_t a, uint16_t b) {
    std::vector<uint8_t> out;
    append(out, SEvIdxPair{a, b});
    return out;
}

TEST_F(LayerOpPacket, packetsNamingWhatTheDocumentLacksChangeNothing) {
    // ok: what the handler answers (the turns and flips of one layer answer
    // true once read, whatever their operation did, unless the packet itself
    // is corrupt or a flip inside a mask lacks its layer or mask).
    struct Case {
        const char* name;
        uint8_t group, code;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // Negative numbers appear as unsigned bits where the field is unsigned: 0xFFFFFFF0u is -16.
    // The smallest int32_t is written as -0x7FFFFFFF - 1; its magnitude does not fit the type, so
    // a range check that negated it would overflow.
    const Case cases[] = {
        {"cut of a missing layer", EVG_LAYER, 9, idxPair(7, 0), false},
        {"cut with a missing mask", EVG_LAYER, 9, idxPair(2, 9), false},
        {"flip of a missing layer", EVG_LAYER, 32, idxPair(40, 0), true},
        {"quarter turn of a missing layer", EVG_LAYER, 36, idxPair(3, 0), true},
        {"zoom to no width", EVG_LAYER, 39, idxData2(1, 0, 0, 10), false},
        {"zoom beyond a document", EVG_LAYER, 41, idxData2(1, 0, 0x7FFFFFFF, 0x7FFFFFFF), false},
        {"zoom to a negative size", EVG_LAYER, 39, idxData2(1, 0, 0xFFFFFFF0u, 12), false},
        // No drawing records a turn by an angle that is no number: corrupt.
        {"rotate by no number", EVG_LAYER, 38, idxData2(1, 0, 0x7FC00000u, 0), false},
        {"rotate by infinity", EVG_LAYER, 40, idxData2(1, 0, 0x7F800000u, 0), false},
        {"flip in a missing mask", EVG_LAYER, 48, idxData2(2, 5, 1, 0), false},
        {"invert in a missing mask", EVG_LAYER, 51, idxData2(1, 9, 0, 0), false},
        {"half turn in a mask of a missing layer", EVG_LAYER, 50, idxData2(3, 0xFFFF, 0, 0), false},
        {"clipping bind of a missing layer", EVG_LAYER, 55, idxData2(9, 0, 0, 0), false},
        {"insert past the list", EVG_LAYER, 112, layersCmd(30, {1}, 1), false},
        {"insert of a missing layer", EVG_LAYER, 112, layersCmd(0, {1, 6}, 2), false},
        {"drop onto no set", EVG_LAYER, 113, layersCmd(2, {1}, 1), false},
        {"delete of every layer", EVG_LAYER, 114, layersCmd(0, {0, 1, 2}, 3), false},
        {"delete of a missing layer", EVG_LAYER, 114, layersCmd(0, {65535}, 1), false},
        {"duplicate of a missing layer", EVG_LAYER, 115, layersCmd(0, {3}, 1), false},
        {"flip in a missing mask, several", EVG_LAYER, 145, layersCmd(2, {1}, 1, 4), false},
        {"older flip in a missing mask", EVG_LAYER, 135, layersCmd(2, {1}, 1, 0xFFFFFFFFu), false},
        {"turn of a missing layer", EVG_LAYER, 148, layersCmd(0, {1, 3}, 2), false},
        {"list longer than the packet", EVG_LAYER, 144, layersCmd(0, {1}, 40), false},
        {"code never written", EVG_LAYER, 137, layersCmd(0, {1}, 1), false},
        {"selected area of a missing layer", EVG_LAYER, 130, layersMove(1, 1, {1, 5}), false},
        {"move of a missing layer", EVG_LAYER, 128, layersMove(2, 2, {1, 5}), false},
        {"move beyond any document", EVG_LAYER, 129, layersMove(0x40000000, 0, {1}), false},
        {"move far up", EVG_LAYER, 128, layersMove(0, -0x7FFFFFFF - 1, {2}), false},
        // One layer, its links or its group moved further than any document reaches.
        {"one layer moved far", EVG_LAYER, 6, packetOf(SEvLayerMove{1, 0, 0x40000000, 0}), false},
        {"linked layers moved far", EVG_LAYER, 66, packetOf(SEvLayerMove{1, 0, 0, -0x40000000}), false},
        {"one layer moved far, with state", EVG_LAYER, 7, packetOf(SEvLayerMoveEx{1, 0, 0, 20001, 0}), false},
        {"selected part moved far", EVG_LAYER, 12, packetOf(SEvLayerSelectMove{1, 0, -20001, 0, 0, {}}),
         false},
        {"group moved far", EVG_LAYERGROUP, 9, packetOf(SEvGroupMovePos{1, -1, 0x7FFFFFFF, 0, 1, 0}), false},
        {"paste with nothing staged", EVG_LAYER, 119, layersCmd(1, {}, 0), false},
        {"group bind past the list", EVG_LAYERGROUP, 12, idxData2(1, 40, 0, 0), false},
        {"group bind of one layer", EVG_LAYERGROUP, 12, idxData2(1, 1, 0, 0), false},
        {"group bind of a missing layer", EVG_LAYERGROUP, 12, idxData2(300, 2, 0, 0), false},
        {"older selection of a missing layer", EVG_SELECT, 22, idxData2(5, 1, mlcMask, 0), true},
        {"older selection of an unknown kind", EVG_SELECT, 22, idxData2(1, 1, 9, 0), true},
        {"older selection above no mask", EVG_SELECT, 22, idxData2(1, 40, mlcMask, 0), true},
        {"older set selection of a missing layer", EVG_SELECT, 34, idxData2(50, 1, 0, 0), true},
    };
    for (const Case& c : cases) {
        load(c.bytes);
        // A failed ASSERT inside load() returns only from load(), so the test has to look for it
        // before it uses the document.
        if (HasFatalFailure()) return;
        const uint64_t before = doc_hash::documentHash(*A);
        // The older selections answer true for these packets, so the answer cannot show whether a
        // mask was added; the count and the hash can.
        const int32_t masks = A->getMaskCount();
        EXPECT_EQ(play(c.group, c.code), c.ok) << c.name;
        EXPECT_EQ(doc_hash::documentHash(*A), before) << c.name;
        EXPECT_EQ(A->getMaskCount(), masks) << c.name;
    }
}

TEST_F(LayerOpPacket, olderSelectionsFromALayerMatchTheirOperation) {
    // 10/22 is written by older builds only: the packet names the new mask,
    // one above the mask it was made against; the document that ran the
    // operation itself is the reference.
    struct Case {
        uint16_t layer;
        uint32_t kind;
    };
    // One case for each kind, on different layers, so a handler that ignored either field would
    // miss the reference.
    for (const Case c : {Case{1, mlcValue}, Case{2, mlcMask}}) {
        // Loaded without bytes, this is the same picture as the one the packet is played into
        // below.
        load({});
        if (HasFatalFailure()) return;
        const int32_t ref = A->getActiveMaskIndex();
        ASSERT_TRUE(A->eventSelectFromLayerBefore5507(flow(), c.layer, ref, int32_t(c.kind), matNew, false));
        const uint64_t expected = doc_hash::documentHash(*A);
        const int32_t masks = A->getMaskCount();
        // Replaces the reference document, whose hash and mask count were saved above. The packet
        // carries ref + 1, and the handler has to come back to ref to combine with the same mask
        // as the direct call did.
        load(idxData2(c.layer, uint16_t(ref + 1), c.kind, 0));
        EXPECT_TRUE(play(EVG_SELECT, 22)) << c.layer;
        EXPECT_EQ(A->getMaskCount(), masks) << c.layer;
        EXPECT_EQ(doc_hash::documentHash(*A), expected) << c.layer;
        // The handler must move past exactly one record, or the next packet of a stream would be
        // read from the wrong place.
        EXPECT_EQ(player().playTopPos, sizeof(SEvIdxData2));
    }
}

TEST_F(LayerOpPacket, packetsCutShortAreRefusedAtEveryLength) {
    struct Case {
        uint8_t group, code;
        std::vector<uint8_t> bytes;
    };
    // Both shapes of packet are here: those of fixed size and those with a list. With {1, 2} the
    // last four bytes are the list, so a cut there leaves a whole head whose count of 2 promises
    // more indices than follow.
    const Case cases[] = {
        {EVG_LAYER, 9, idxPair(2, 0)},
        {EVG_LAYER, 33, idxPair(1, 0)},
        {EVG_LAYER, 37, idxPair(1, 0)},
        {EVG_LAYER, 39, idxData2(1, 0, 20, 10)},
        {EVG_LAYER, 50, idxData2(2, 0, 1, 0)},
        {EVG_LAYER, 55, idxData2(2, 0, 0, 0)},
        {EVG_LAYER, 114, layersCmd(0, {1, 2}, 2)},
        {EVG_LAYER, 146, layersCmd(0, {1, 2}, 2)},
        {EVG_LAYER, 128, layersMove(3, 2, {1, 2})},
        {EVG_LAYER, 119, layersCmd(1, {}, 0)},
        {EVG_LAYERGROUP, 12, idxData2(1, 2, 0, 0)},
        {EVG_SELECT, 22, idxData2(1, 1, mlcMask, 0)},
        {EVG_SELECT, 34, idxData2(2, 1, 0, 0)},
    };
    for (const Case& c : cases)
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            // n runs from no bytes to one less than the whole: an idxPair of four bytes is tried
            // at 0, 1, 2 and 3. The document is built anew for each length, so a change made at
            // one cannot carry over into the next.
            load(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + long(n)));
            if (HasFatalFailure()) return;
            const uint64_t before = doc_hash::documentHash(*A);
            EXPECT_FALSE(play(c.group, c.code)) << int(c.group) << "/" << int(c.code) << " cut at " << n;
            // Catches a handler that starts to change the document and notices the missing bytes
            // only afterwards.
            EXPECT_EQ(doc_hash::documentHash(*A), before);
        }
}

} // namespace

namespace {

// A layer sent past either end of the list lands at that end; the packet
// names where it went, so the replay puts it there too (the 16-bit field
// would read -1 as the top).
TEST_F(LayerOpReplay, layerInsertedPastTheEndsReplaysWhereItWent) {
    // The second step undoes the first: layers 0, 1, 2 become 2, 0, 1, and then index 0, the
    // former layer 2, goes back to the top. The end state equals the start, so it is the
    // comparison after each event that shows where the first insert went.
    record({
        {"4/4 insert below the bottom", [&] { return A->EventLayerInsert(flow(), 2, -1, true); }},
        {"4/4 insert above the top", [&] { return A->EventLayerInsert(flow(), 0, 99, true); }},
    });
    if (HasFailure()) return;
    replay();
}

} // namespace
