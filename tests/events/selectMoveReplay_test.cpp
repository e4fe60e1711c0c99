// Moving a layer's selected pixels: the drags move only the selection until
// the move is applied, and the older recorded move replays from its packet,
// checked pixel by pixel against the picture before it. The applied move of
// several layers is recorded, undone, redone and replayed, and its packet
// is held against bytes written from the record table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "document/paperSelectMove.h"
#include "events/evntMngr.h"
#include "image/pixelThreads.h"
#include "support/LayerHash.h"
#include "support/ReplaySession.h"
#include "support/testPaths.h"

namespace {

class SelectMoveReplay : public ReplaySessionTest {
protected:
    // Builds the picture the tests start from: a filled background and a 40x30 layer 1 on 48x32
    // paper, with an ellipse and a rectangular selection. Layer 1 is smaller than the paper, so
    // moved pixels can land outside its first image. The last check matters because the
    // hand-written packets name layer 1 as the active one.
    void openPicture() {
        openRecording("mv", 48, 32, kSetUp, kSetUp);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00335577u, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{36, 26}, true, true));
        ASSERT_TRUE(A->eventSelectRect(flow(), 1, sFPos{6, 4}, sFPos{26, 22}, matNew, true));
        hashEventsSince(opened, kSetUp);
        ASSERT_EQ(A->ActiveLayer(), 1);
    }
    // Layer index's pixel at paper point (x, y); transparent white outside.
    uint32_t pixel(int32_t index, int32_t x, int32_t y) const {
        const CLayerData& l = *A->getLayerData(index);
        // viewPos is the paper's origin seen from the layer, so it is added to go from paper to
        // layer. With viewPos (-3, -2) the layer starts at paper (3, 2), and paper point (5, 5)
        // reads layer pixel (2, 3).
        const int32_t lx = x + l.viewPos.x, ly = y + l.viewPos.y;
        const sSize s = l.imageTC->imageSize;
        return lx >= 0 && ly >= 0 && lx < s.x && ly < s.y ? l.imageTC->getColor(lx, ly) : 0x00FFFFFFu;
    }
    // Drags of the selected pixels, each held and released, then applied.
    bool dragAndEnd(bool copy, const std::vector<TPoint>& drags) {
        // Any refused step makes the whole helper return false, so a test can expect failure
        // without knowing which call refused.
        if (!startMoveLayerSelectArea(*A, copy)) return false;
        for (const TPoint& d : drags) {
            // Hold and release get the same offset, measured from where this drag began and not
            // from the first one; the releases are what add up.
            if (!mouseHoldMoveLayerSelectArea(*A, d.x, d.y)) return false;
            if (!mouseUpMoveLayerSelectArea(*A, d.x, d.y)) return false;
        }
        return endMoveLayerSelectArea(*A);
    }
    // Copies everything the recorder of A holds so far, so a caller that wants one packet has to
    // look at the tail.
    std::vector<uint8_t> stream() const {
        CEventMngr& m = *A->recorder();
        std::vector<uint8_t> b(m.curLength);
        EXPECT_EQ(m.readData(0, b.data(), uint32_t(b.size())), b.size());
        return b;
    }
    // Steps A back once. The index, rectangle and update value handed back are dropped, since the
    // tests judge the result by hashes and positions.
    bool undo() {
        int32_t index;
        sRect rect;
        uint16_t update;
        return A->eventLayerUndo(flow(), index, rect, update);
    }
    bool redo() {
        int32_t index;
        sRect rect;
        uint16_t update;
        return A->eventLayerRedo(flow(), index, rect, update);
    }
    // Pixels go in row by row, with x1 and y1 exclusive, and points outside the layer are included
    // as transparent white. Point (x, y) is therefore found at (y - y0) * (x1 - x0) + (x - x0),
    // which the pixel test below relies on.
    std::vector<uint32_t> paperPixels(int32_t index, const sRect& r) const {
        std::vector<uint32_t> v;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) v.push_back(pixel(index, x, y));
        return v;
    }
};

TEST_F(SelectMoveReplay, dragsMoveOnlyTheSelectionAndRecordNothing) {
    openPicture();
    const uint64_t layerBefore = layerHash(*A->getLayerData(1));
    const TPoint pos = A->masks()->getActiveMask()->viewPos;
    const uint32_t events = A->recorder()->eventCnt;
    ASSERT_TRUE(startMoveLayerSelectArea(*A, false));
    EXPECT_TRUE(A->isMoveLayerSelectArea());
    ASSERT_TRUE(mouseHoldMoveLayerSelectArea(*A, 3, 2));
    // Holding leaves the mask where it was; the release with the same offset is what moves it.
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, pos);
    ASSERT_TRUE(mouseUpMoveLayerSelectArea(*A, 3, 2));
    // The mask's viewPos falls as the selection moves right or down, so a drag by (3, 2) subtracts
    // 3 and 2.
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - 3, pos.y - 2}));
    ASSERT_TRUE(mouseUpMoveLayerSelectArea(*A, -1, 4));
    // Releases add up: (3, 2) and then (-1, 4) make (2, 6), the offset that is read back below.
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - 2, pos.y - 6}));
    int32_t dx = 0, dy = 0;
    ASSERT_TRUE(moveLayerSelectAreaOffset(*A, dx, dy));
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, 6);
    EXPECT_EQ(layerHash(*A->getLayerData(1)), layerBefore);
    EXPECT_EQ(A->recorder()->eventCnt, events);
    cancelMoveLayerSelectArea(*A);
    EXPECT_FALSE(A->isMoveLayerSelectArea());
    EXPECT_FALSE(mouseUpMoveLayerSelectArea(*A, 1, 1)) << "no mover, nothing moves";
}

TEST_F(SelectMoveReplay, withoutASelectionNoMoveStarts) {
    openPicture();
    ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
    EXPECT_FALSE(startMoveLayerSelectArea(*A, false));
    EXPECT_FALSE(A->isMoveLayerSelectArea());
}

// 4/96 {u16 layer, u16 mask, i32 dx, i32 dy, u8 copy, 7 bytes 0}: the
// selected pixels land at the offset, cut out of their place or copied.
TEST_F(SelectMoveReplay, anOlderMovePacketReplaysPixelForPixel) {
    const int32_t dx = 9, dy = 5;
    for (uint8_t copy : {0, 1}) {
        SCOPED_TRACE(int(copy));
        openPicture();
        sRect sel;
        // The bounds are used below as paper coordinates. Every mask value inside them must be
        // 255, because the expected picture knows only selected and unselected pixels and has no
        // case for partly selected ones.
        ASSERT_TRUE(A->masks()->getActiveMask()->getMaskEnbRect(sel));
        for (int32_t y = sel.y0; y < sel.y1; ++y)
            for (int32_t x = sel.x0; x < sel.x1; ++x)
                ASSERT_EQ(A->masks()->getActiveMask()->getMaskValue(x, y), 255) << "a plain rectangle";
        // The 48x32 paper widened by 8 on every side, which makes 64x48 points. Pixels that land
        // or change just outside the paper are compared too.
        const sRect all{-8, -8, 56, 40};
        const std::vector<uint32_t> before = paperPixels(1, all);
        const TPoint pos = A->masks()->getActiveMask()->viewPos;
        // The zeroed 20 bytes already hold the high bytes of the small numbers and the closing
        // padding, so only the low bytes, the two offsets and the copy flag are filled in.
        std::vector<uint8_t> body(20, 0);
        body[0] = 1;
        body[2] = uint8_t(A->masks()->curIndex);
        std::memcpy(body.data() + 4, &dx, 4);
        std::memcpy(body.data() + 8, &dy, 4);
        body[12] = copy;
        loadStream(*A, body);
        // The loaded stream holds the packet's body alone; its code is passed as the argument.
        ASSERT_TRUE(A->recorder()->playLayer(96));
        EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - dx, pos.y - dy}));
        const CLayerData& l = *A->getLayerData(1);
        // The layer's left edge on the paper is -viewPos.x. The image must start at or before
        // paper x 0 and reach the right edge of the moved selection, or the landed pixels would
        // have no place in it.
        EXPECT_LE(-l.viewPos.x, 0);
        EXPECT_GE(-l.viewPos.x + l.imageTC->imageSize.x, sel.x1 + dx);
        size_t k = 0;
        for (int32_t y = all.y0; y < all.y1; ++y)
            for (int32_t x = all.x0; x < all.x1; ++x, ++k) {
                const auto in = [&](int32_t px, int32_t py) {
                    return px >= sel.x0 && px < sel.x1 && py >= sel.y0 && py < sel.y1;
                };
                // Reads the picture as it was before the move. Paper point (0, 0) is entry (0 + 8)
                // * 64 + (0 + 8) = 520.
                const auto at = [&](int32_t px, int32_t py) {
                    return before[size_t((py - all.y0) * (all.x1 - all.x0) + (px - all.x0))];
                };
                // The order matters where the old and new places overlap: the cut comes first and
                // the landing pixel then replaces it. With offset (9, 5), point (20, 12) lies in
                // the selection, but so does its source (11, 7), so it takes the pixel from there.
                uint32_t want = before[k];
                // Cutting clears the alpha and keeps the colour bits, so a cut pixel still differs
                // from transparent white unless it was white.
                if (!copy && in(x, y)) want = 0x00FFFFFFu & want; // cut out
                if (in(x - dx, y - dy)) {
                    const uint32_t s = at(x - dx, y - dy);
                    if (s >> 24 == 255)
                        want = s; // opaque pixels land whole
                    else
                        continue; // edge pixels blend; the kernel's own test holds them
                }
                ASSERT_EQ(pixel(1, x, y), want) << x << "," << y;
            }
    }
}

TEST_F(SelectMoveReplay, aMovePacketForWhatIsNotThereIsRefused) {
    openPicture();
    const uint64_t before = doc_hash::documentHash(*A);
    const struct {
        const char* name;
        // The picture has layers 0 and 1 only, so 7 names none. Each case has one wrong number and
        // the other one valid.
        uint16_t layer, mask;
    } cases[] = {{"layer", 7, 0}, {"mask", 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body(20, 0);
        std::memcpy(body.data(), &c.layer, 2);
        std::memcpy(body.data() + 2, &c.mask, 2);
        // Sets dx to 3, so the refusal cannot be put down to a move by nothing.
        body[4] = 3;
        loadStream(*A, body);
        EXPECT_FALSE(A->recorder()->playLayer(96));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
    EXPECT_FALSE(eventLayerMoveSelectArea(*A, flow(), 1, 0, 2, 2, false, true))
        << "this move is never recorded";
    EXPECT_EQ(doc_hash::documentHash(*A), before);
}

// ---- the applied move of several layers (4/130) ----

class ScopedPixelThreads {
public:
    // The old count is read in the initialiser, before the body changes it. The destructor puts it
    // back also when a failed ASSERT leaves the test early.
    explicit ScopedPixelThreads(int32_t n) : prev(pixelThreadCount()) { setPixelThreadCount(n); }
    ~ScopedPixelThreads() { setPixelThreadCount(prev); }

private:
    int32_t prev;
};

// Low byte first, whatever the byte order of the machine: 130 gives {130, 0}.
std::vector<uint8_t> le16(uint16_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
std::vector<uint8_t> le32(int32_t v) {
    // Made unsigned first, so the shifts work on the plain bit pattern: -3 is 0xFFFFFFFD and gives
    // FD FF FF FF.
    const uint32_t u = uint32_t(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
void add(std::vector<uint8_t>& out, const std::vector<uint8_t>& b) {
    out.insert(out.end(), b.begin(), b.end());
}

// Cut and copied moves of the background and the painted layer together,
// then of the painted layer alone, replayed into a new document.
TEST_F(SelectMoveReplay, appliedMovesReplayAlikeAtOneAndEightThreads) {
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // Lives until the end of the loop body, so recording and replay both run with this thread
        // count.
        ScopedPixelThreads use(threads);
        openPicture();
        // Adds the background to the picked layers while layer 1 stays active, which makes the
        // next moves take two layers.
        A->selectLayer(0);
        ASSERT_TRUE(A->SelectedMultipleLayers());
        recordSteps({
            {"4/130 cut, two layers",
             [&] {
                 // The drags add up to (7, 1), which takes the selection's corner from (6, 4) to
                 // (13, 5).
                 return dragAndEnd(false, {{3, 2}, {4, -1}});
             }},
            {"4/130 copied, two layers",
             [&] {
                 // Starts from where the first move left the selection, so its corner goes on from
                 // (13, 5) to (8, 8).
                 return dragAndEnd(true, {{-5, 3}});
             }},
        });
        A->deselectLayer(0);
        ASSERT_FALSE(A->SelectedMultipleLayers());
        recordSteps({
            {"4/130 beyond the paper",
             [&] {
                 // From (8, 8) the corner goes to (38, 28), so the 20x18 selection ends at (58,
                 // 46), past the 48x32 paper.
                 return dragAndEnd(false, {{30, 20}});
             }},
        });
        EXPECT_FALSE(A->isMoveLayerSelectArea());
        replay();
    }
}

// The applied move and the older packet make the same layer: the older one
// is held pixel by pixel above.
TEST_F(SelectMoveReplay, theAppliedMoveDrawsAsTheOlderPacket) {
    openPicture();
    const TPoint pos = A->masks()->getActiveMask()->viewPos;
    // Two drags that add up to (9, 5), the offset written into the packet below.
    ASSERT_TRUE(dragAndEnd(false, {{4, 1}, {5, 4}}));
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - 9, pos.y - 5}))
        << "the selection moved once, not again for the drags";
    const uint64_t applied = layerHash(*A->getLayerData(1));
    // The packet has to start from the same layer and the same selection place as the drags did.
    ASSERT_TRUE(undo());
    std::vector<uint8_t> body;
    add(body, le16(1));
    add(body, le16(uint16_t(A->masks()->curIndex)));
    add(body, le32(9));
    add(body, le32(5));
    // The first of these zeros is the copy flag, so the packet cuts as the drags did; the other
    // seven are padding.
    add(body, std::vector<uint8_t>(8, 0));
    loadStream(*A, body);
    ASSERT_TRUE(A->recorder()->playLayer(96));
    EXPECT_EQ(layerHash(*A->getLayerData(1)), applied);
}

// 4/130 {u16 active layer, u16 mask, i32 dx, i32 dy, u16 count, u8 copy,
// 7 bytes 0}, then the layers (u16 each).
TEST_F(SelectMoveReplay, theMovePacketHoldsItsFieldsAndAHandWrittenOnePlaysAsTheRecordedOne) {
    openPicture();
    A->selectLayer(0);
    const uint64_t before = doc_hash::documentHash(*A);
    ASSERT_TRUE(dragAndEnd(true, {{7, -3}}));
    const uint64_t after = doc_hash::documentHash(*A);
    std::vector<uint8_t> body;
    add(body, le16(1));
    add(body, le16(uint16_t(A->masks()->curIndex)));
    add(body, le32(7));
    add(body, le32(-3));
    add(body, le16(2));
    add(body, {1, 0, 0, 0, 0, 0, 0, 0});
    // The layers are listed in ascending order, background first, although layer 1 is the active
    // one.
    add(body, le16(0));
    add(body, le16(1));
    // The recorded stream puts these two bytes before the body. They are left out when the body is
    // played by hand, because playLayer is given the code.
    std::vector<uint8_t> want{4, 130};
    add(want, body);
    const std::vector<uint8_t> s = stream();
    ASSERT_GE(s.size(), want.size());
    // Only the tail is compared, as the events that made the picture come before it in the stream.
    EXPECT_EQ(std::vector<uint8_t>(s.end() - ptrdiff_t(want.size()), s.end()), want);

    ASSERT_TRUE(undo());
    ASSERT_EQ(doc_hash::documentHash(*A), before);
    loadStream(*A, body);
    ASSERT_TRUE(A->recorder()->playLayer(130));
    EXPECT_EQ(doc_hash::documentHash(*A), after);
}

TEST_F(SelectMoveReplay, undoGivesBackTheLayersAndTheSelectionAndRedoTheMovedOnes) {
    openPicture();
    A->selectLayer(0);
    const uint64_t before = doc_hash::documentHash(*A);
    // Separate layer hashes show which layer came back wrong when the document's hash differs.
    const uint64_t l0 = layerHash(*A->getLayerData(0)), l1 = layerHash(*A->getLayerData(1));
    const TPoint pos = A->masks()->getActiveMask()->viewPos;
    ASSERT_TRUE(dragAndEnd(false, {{6, 5}, {-2, 1}}));
    const uint64_t after = doc_hash::documentHash(*A);
    // Without a visible change the undo and redo checks below would pass whatever they did.
    ASSERT_NE(after, before);
    ASSERT_TRUE(undo());
    EXPECT_EQ(doc_hash::documentHash(*A), before);
    EXPECT_EQ(layerHash(*A->getLayerData(0)), l0);
    EXPECT_EQ(layerHash(*A->getLayerData(1)), l1);
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, pos);
    ASSERT_TRUE(redo());
    EXPECT_EQ(doc_hash::documentHash(*A), after);
    // The drags (6, 5) and (-2, 1) make (4, 6), and redo has to move the selection by that sum
    // again.
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - 4, pos.y - 6}));
}

// Ending records nothing when there is nothing to apply; the selection the
// drags carried goes back when the move fails.
TEST_F(SelectMoveReplay, anEndWithNothingToApplyOrNoMemoryChangesAndRecordsNothing) {
    openPicture();
    A->selectLayer(0);
    const uint64_t before = doc_hash::documentHash(*A);
    const uint32_t events = A->recorder()->eventCnt;
    EXPECT_FALSE(endMoveLayerSelectArea(*A)) << "no mover";
    ASSERT_TRUE(startMoveLayerSelectArea(*A, false));
    ASSERT_TRUE(mouseHoldMoveLayerSelectArea(*A, 4, 4));
    // A hold alone gives no offset to apply. The refused end still removes the mover, so a new
    // move can start.
    EXPECT_FALSE(endMoveLayerSelectArea(*A)) << "no drag was released";
    EXPECT_FALSE(A->isMoveLayerSelectArea());
    EXPECT_EQ(doc_hash::documentHash(*A), before);
    EXPECT_EQ(A->recorder()->eventCnt, events);

    // Switches the forced failure off however the test is left, so it cannot reach the tests that
    // run after it.
    struct Restore {
        ~Restore() { setSelectMoveFailAtLayer(-1); }
    } restore;
    // Both picked layers get their turn to fail, so a failure at the second one has to leave the
    // first unchanged too.
    for (int32_t failAt : {0, 1}) {
        SCOPED_TRACE(failAt);
        setSelectMoveFailAtLayer(failAt);
        EXPECT_FALSE(dragAndEnd(false, {{3, 3}, {2, -1}}));
        setSelectMoveFailAtLayer(-1);
        EXPECT_FALSE(A->isMoveLayerSelectArea());
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        EXPECT_EQ(A->recorder()->eventCnt, events);
    }
}

TEST_F(SelectMoveReplay, aDamagedMovePacketIsRefusedWithTheDocumentUnchanged) {
    openPicture();
    const uint64_t before = doc_hash::documentHash(*A);
    const uint16_t mask = uint16_t(A->masks()->curIndex);
    // Each row breaks one thing and keeps the rest sound. The third counts three layers but lists
    // one, so the stream ends four bytes early. The last offset is the largest int32, to which no
    // positive coordinate can be added without overflow.
    const struct {
        const char* name;
        uint16_t mask, count;
        std::vector<uint16_t> list;
        int32_t dx;
    } cases[] = {
        {"a layer that is not there", mask, 2, {1, 7}, 3},
        {"a mask that is not there", 5, 1, {1}, 3},
        {"fewer layers than counted", mask, 3, {1}, 3},
        {"an offset out of reach", mask, 1, {1}, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body;
        add(body, le16(1));
        add(body, le16(c.mask));
        add(body, le32(c.dx));
        add(body, le32(2));
        add(body, le16(c.count));
        add(body, std::vector<uint8_t>(8, 0));
        for (uint16_t i : c.list) add(body, le16(i));
        loadStream(*A, body);
        EXPECT_FALSE(A->recorder()->playLayer(130));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
    // The last packet is sound apart from the selection it needs, so its refusal comes from that
    // alone. The hash is taken again because removing the selection is itself a change.
    A->eventSelectDelete(flow(), 1, false);
    const uint64_t noSelection = doc_hash::documentHash(*A);
    std::vector<uint8_t> body;
    add(body, le16(1));
    add(body, le16(mask));
    add(body, le32(3));
    add(body, le32(2));
    add(body, le16(1));
    add(body, std::vector<uint8_t>(8, 0));
    add(body, le16(1));
    loadStream(*A, body);
    EXPECT_FALSE(A->recorder()->playLayer(130)) << "without a selection";
    EXPECT_EQ(doc_hash::documentHash(*A), noSelection);
}

// Gives an empty vector when the seed cannot be opened, which the caller checks before playing.
std::vector<uint8_t> readSeed(const std::string& name) {
    std::vector<uint8_t> b;
    FILE* f = std::fopen((std::string(zulFixturesDir()) + "/playpackets/" + name).c_str(), "rb");
    if (!f) return b;
    // An int and not a char, so that the byte 0xFF is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

// The packet fuzz target's seeds of these moves: the sound one plays both
// packets; the damaged one stops at its packet with the picture as it was.
TEST_F(SelectMoveReplay, theFuzzSeedsPlayOrStopAsMeant) {
    const struct {
        const char* name;
        bool plays;
        uint32_t events;
    } seeds[] = {
        {"select_move_packets.bin", true, 2},
        {"damaged_select_move_layers.bin", false, 0},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.name);
        openPicture();
        // A seed is a fixed run of bytes and cannot follow the picture's mask index as the packets
        // built above do.
        ASSERT_EQ(A->masks()->curIndex, 0);
        const std::vector<uint8_t> bytes = readSeed(s.name);
        ASSERT_FALSE(bytes.empty());
        const uint64_t before = doc_hash::documentHash(*A);
        loadStream(*A, bytes);
        // The event count shows how far playing got: both packets of the sound seed, and none of
        // the damaged one.
        const SPlayDriverResult res = playAll(*A->recorder());
        EXPECT_EQ(res.ok, s.plays);
        EXPECT_EQ(res.events, s.events);
        if (s.plays)
            EXPECT_NE(doc_hash::documentHash(*A), before);
        else
            EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
}

} // namespace
