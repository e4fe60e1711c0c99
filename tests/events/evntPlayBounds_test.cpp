// The work one replayed event may ask for: no event takes a layer image past
// the largest side a saved document can hold. Each bound is shown on a
// packet that passes it by a little, refused before any work with the
// document untouched, and on the same packet within it, which still plays.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"
#include "playSession.h"
#include "support/PlayDriver.h"

namespace {

template <class R> std::vector<uint8_t> packet(uint8_t group, uint8_t code, const R& r) {
    std::vector<uint8_t> b{group, code};
    b.resize(2 + sizeof r);
    std::memcpy(b.data() + 2, &r, sizeof r);
    return b;
}

std::vector<uint8_t> resolution(uint8_t code, uint32_t w, uint32_t h) {
    return packet(EVG_PAPER, code, SEvResize{1, w, h});
}

std::vector<uint8_t> resize(uint16_t anchor, uint32_t w, uint32_t h) {
    return packet(EVG_PAPER, 37, SEvResize{uint16_t(3 << 8 | anchor), w, h});
}

std::vector<uint8_t> turn(uint8_t code, float degrees) {
    return packet(EVG_LAYER, code, SEvIdxData2{0, 0, std::bit_cast<uint32_t>(degrees), 0});
}

class PlayBounds : public ::testing::Test {
protected:
    PlaySession S;
    std::unique_ptr<TPaper> P;

    // An 8 x 8 paper whose one layer reaches width pixels from its left edge:
    // what canvas resizes leave of a layer once the paper shrank.
    void prepare(int32_t width) {
        P = S.newPicture(8, 8);
        ASSERT_TRUE(P);
        CLayerData* l = P->getLayerData(0);
        ASSERT_TRUE(l && l->imageTC);
        ASSERT_TRUE(l->Resize(width, 8));
        ASSERT_EQ(l->imageTC->imageSize, (sSize{width, 8}));
        ASSERT_EQ(l->viewPos, (TPoint{0, 0}));
    }

    // One packet through the player's dispatch, as a replay step plays it.
    bool play(const std::vector<uint8_t>& bytes) {
        CEventMngr& m = *P->recorder();
        m.clearStore();
        EXPECT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        m.curStatus = esPlaying;
        m.playTopPos = 0;
        SEventHdr h{};
        const bool ok = m.playEventPacket(h);
        // A refused packet leaves the position at its header.
        EXPECT_EQ(m.playTopPos, ok ? bytes.size() : 0u);
        return ok;
    }

    sSize layerSize() const { return P->getLayerData(0)->imageTC->imageSize; }
};

TEST_F(PlayBounds, EventsThatWouldTakeALayerPastTheLargestImageAreRefusedUntouched) {
    struct Case {
        const char* name;
        int32_t width; // of the prepared layer
        std::vector<uint8_t> bytes;
        bool ok;
        sSize after;           // the layer image when played
        bool untouched = true; // when refused
    };
    const Case cases[] = {
        // The layer scales by the paper's factor: 4095 x 8 = 32760, 4096 x 8 = 32768.
        {"resolution, current form, to the limit", 4095, resolution(39, 64, 8), true, {32760, 8}},
        {"resolution, current form, past it", 4096, resolution(39, 64, 8), false, {}},
        {"resolution, without text scaling, past it", 4096, resolution(38, 64, 8), false, {}},
        {"resolution, second HQ form, past it", 4096, resolution(12, 64, 8), false, {}},
        {"resolution, first HQ form, past it", 4096, resolution(9, 64, 8), false, {}},
        {"resolution, old form, past it", 4096, resolution(3, 64, 8), false, {}},
        {"resolution of a long layer, upwards only", 30000, resolution(39, 8, 16), true, {30000, 16}},
        {"resolution of a long layer, wider", 30000, resolution(39, 9, 8), false, {}},
        // Canvas resize: the layer keeps all it had, and takes the new canvas
        // beside it: on the right of the old paper it stays 30000 wide, at the
        // left it spans 2792 + 30000.
        {"canvas grown to the right", 30000, resize(0, 2800, 8), true, {30000, 8}},
        {"canvas grown to the left", 30000, resize(6, 2800, 8), false, {}},
        // Turns about the paper's centre: a long layer fits unturned, not at 45 degrees.
        {"long layer turned by 0 degrees",
         30000,
         turn(38, 0.0f),
         true,
         {8, 8}}, // refit to what it holds: nothing
        {"long layer turned by 45 degrees", 30000, turn(38, 45.0f), false, {}},
        {"long layer turned by -45 degrees, second form", 30000, turn(40, -45.0f), false, {}},
        {"long layer turned by no number", 30000, turn(40, std::bit_cast<float>(0x7FC00001u)), false, {}},
        // A layer that reached past the limit some other way stops the replay
        // at the event after which it is found: that event has played.
        {"any event after a layer passed the limit",
         32768,
         packet(EVG_PAPER, 1, SEvPaperColorCmd{0x102030}),
         false,
         {},
         false},
        {"any event with a layer at the limit",
         32767,
         packet(EVG_PAPER, 1, SEvPaperColorCmd{0x102030}),
         true,
         {32767, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.width);
        ASSERT_FALSE(HasFatalFailure());
        const uint64_t before = doc_hash::documentHash(*P);
        const sSize paper = P->paperSize();
        ASSERT_EQ(play(c.bytes), c.ok);
        if (c.ok) {
            EXPECT_EQ(layerSize(), c.after);
        } else if (c.untouched) {
            EXPECT_EQ(doc_hash::documentHash(*P), before);
            EXPECT_EQ(P->paperSize(), paper);
            EXPECT_EQ(layerSize(), (sSize{c.width, 8}));
        }
    }
}

// Growing or shrinking a selection costs work in proportion to the width
// as well as the selection: the widths the commands ask for (1 to 32) play,
// others are refused with the selection as it was.
TEST_F(PlayBounds, SelectionsGrowAndShrinkOnlyByTheWidthsTheCommandsAskFor) {
    struct Case {
        uint8_t code;
        uint32_t width;
        bool ok;
    };
    const Case cases[] = {
        {25, 1, true},  {25, 32, true}, {26, 32, true},     {25, 33, false},         {26, 33, false},
        {25, 0, false}, {26, 0, false}, {25, 65535, false}, {25, 0x00010001u, true}, // the shape value above
                                                                                     // the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " by " + std::to_string(c.width));
        P = S.newPicture(96, 96);
        ASSERT_TRUE(P);
        ASSERT_TRUE(P->eventSelectRect(P->getActiveFlow(), 0, sFPos{40, 40}, sFPos{56, 56}, matNew, false));
        const int32_t mask = P->getActiveMaskIndex();
        ASSERT_GE(mask, 0);
        const uint64_t before = doc_hash::documentHash(*P);
        ASSERT_EQ(play(packet(EVG_SELECT, c.code, SEvIdxData2{0, uint16_t(mask), c.width, 0})), c.ok);
        if (c.ok)
            EXPECT_NE(doc_hash::documentHash(*P), before) << "the selection changed";
        else
            EXPECT_EQ(doc_hash::documentHash(*P), before);
    }
}

// A whole recording: a picture whose canvas shrinks leaves its layer larger
// than the paper, and a resolution change that scales that layer past the
// largest image stops the replay there with an error; the same recording
// with a smaller change plays to its end.
TEST_F(PlayBounds, ARecordingStopsAtTheEventThatAsksForTooLargeALayer) {
    const auto recording = [&](uint32_t side) {
        std::unique_ptr<TPaper> A = S.newPicture(64, 64);
        EXPECT_TRUE(A);
        CEventMngr& rec = *A->recorder();
        std::vector<uint8_t> bytes(rec.curLength);
        EXPECT_EQ(rec.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        for (const auto& p : {resize(0, 8, 8), resolution(39, side, side)})
            bytes.insert(bytes.end(), p.begin(), p.end());
        return bytes;
    };
    struct Case {
        uint32_t side;
        bool ok;
    };
    for (const Case c : {Case{16, true}, Case{10000, false}}) {
        SCOPED_TRACE(c.side);
        const std::vector<uint8_t> bytes = recording(c.side);
        P = S.newDocument();
        ASSERT_TRUE(P && P->startPaintModeQS5());
        ASSERT_TRUE(PlaySession::load(*P, bytes, 0x7FFFFFFF));
        const SPlayDriverResult res = playAll(*P->recorder());
        EXPECT_EQ(res.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(P->paperSize(), (sSize{16, 16}));
            EXPECT_EQ(layerSize(), (sSize{128, 128})) << "the layer left outside the paper scales too";
        } else {
            EXPECT_EQ(res.failed.group, EVG_PAPER);
            EXPECT_EQ(res.failed.code, 39);
            EXPECT_EQ(P->paperSize(), (sSize{8, 8}));
            EXPECT_EQ(layerSize(), (sSize{64, 64}));
        }
    }
}

} // namespace
