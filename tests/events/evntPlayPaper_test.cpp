// Replay of the whole-document packets: canvas size, resolution, crop,
// quarter turns and the flips and turns of every (visible) layer. Each
// operation is recorded on one document by the document itself and played
// into a fresh one; the packets only earlier builds wrote are made by hand
// and compared with the operation called directly. Packets whose sizes or
// indexes the document cannot take are refused with the document untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "playSession.h"
#include "support/PlayDriver.h"
#include "support/RulerTestSupport.h"

namespace {

// One operation of the recording test. op gets the document and its active flow image and returns
// whether the document accepted the operation; name labels the failure messages, both while
// recording and while replaying.
struct SStep {
    std::string name;
    std::function<bool(TPaper&, TFlowImage*)> op;
};

// Builds one packet as it lies in the stream: group byte, code byte, then the raw bytes of r from
// offset 2 on, so the result is 2 + sizeof r bytes long. Because r is copied with memcpy, R has to
// be a plain record whose memory layout is the stored layout.
template <class R> std::vector<uint8_t> packet(uint8_t code, const R& r, uint8_t group = EVG_PAPER) {
    std::vector<uint8_t> b{group, code};
    b.resize(2 + sizeof r);
    std::memcpy(b.data() + 2, &r, sizeof r);
    return b;
}

// A is the document that records or takes the direct call, B the one that replays. The tests
// compare the two, or B with its own earlier state.
class PlayPaper : public ::testing::Test {
protected:
    PlaySession S;
    // Declared after S, so both documents are destroyed before the session that made them.
    std::unique_ptr<TPaper> A, B;

    // Two layers besides the first (the upper one smaller, multiplying and
    // hidden), some paint and a selection: every size change has layers of
    // different rectangles, a hidden layer and a mask to carry along.
    void build() {
        // Assigning A drops the document of an earlier call, so a test can call build once per
        // case and start from the same state.
        A = S.newPicture(48, 32);
        ASSERT_TRUE(A);
        TFlowImage* f = A->getActiveFlow();
        ASSERT_TRUE(A->eventLayerAdd(f, 1, 48, 32, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillRect(f, 1, sFPos{4, 5}, sFPos{30, 20}, true, true));
        ASSERT_TRUE(A->eventLayerAdd(f, 2, 30, 20, LM_MUL, 200, true, true));
        ASSERT_TRUE(A->eventFillRect(f, 2, sFPos{1, 2}, sFPos{17, 11}, true, true));
        ASSERT_TRUE(A->EventLayerVisible(2, false, true));
        ASSERT_TRUE(A->eventSelectRect(f, 1, sFPos{6, 4}, sFPos{25, 18}, matNew, true));
    }

    // Reads the whole recording from offset 0 up to curLength. A short read is reported but does
    // not stop the test, as this method returns a value and so cannot use the ASSERT macros.
    std::vector<uint8_t> bytesOf(TPaper& P) {
        CEventMngr& src = *P.recorder();
        std::vector<uint8_t> bytes(src.curLength);
        EXPECT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        return bytes;
    }

    // B: a new document whose player holds bytes, played from the start.
    CEventMngr& loadB(const std::vector<uint8_t>& bytes) {
        // This destroys the previous B, so a recorder reference from an earlier call must not be
        // used after the next one.
        B = S.newDocument();
        CEventMngr& m = *B->recorder();
        // Empties the store first, so that the stream holds the given bytes alone and the first
        // packet sits at offset 0, where playTopPos points.
        m.clearStore();
        EXPECT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        m.curStatus = esPlaying;
        m.playTopPos = 0;
        // The paint level the window opens a document at.
        EXPECT_TRUE(B->startPaintModeQS5());
        return m;
    }

    // Compares the hash first, then size, titles and layer positions one by one, so that a
    // mismatch names what differs and on which layer.
    void expectSameDocuments() {
        EXPECT_EQ(doc_hash::documentHash(*B), doc_hash::documentHash(*A));
        EXPECT_EQ(B->paperSize().x, A->paperSize().x);
        EXPECT_EQ(B->paperSize().y, A->paperSize().y);
        // Fatal on purpose: the loop below runs over A's layers and would index past B's list if
        // the counts differed.
        ASSERT_EQ(B->getLayerCount(), A->getLayerCount());
        for (int32_t k = 0; k < A->getLayerCount(); ++k) {
            const CLayerData &a = *A->getLayerData(k), &b = *B->getLayerData(k);
            EXPECT_EQ(b.title, a.title) << k;
            EXPECT_EQ(b.viewPos.x, a.viewPos.x) << k;
            EXPECT_EQ(b.viewPos.y, a.viewPos.y) << k;
        }
    }
};

// Every whole-document operation the recorder writes, one after another on
// one document; the replay matches the recording after each event.
TEST_F(PlayPaper, RecordedOperationsReplayAlike) {
    // The steps build on each other, so their order matters: the paper goes from 48x32 to 61x41,
    // then 50x36, and the crop leaves 38x27, which the two quarter turns swap and swap back. The
    // numbers in the names are group and code, as in the message about where playback stopped.
    const std::vector<SStep> steps = {
        {"2/37 grow about the centre",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResize2(f, 61, 41, 4, 1, true); }},
        {"2/37 shrink to the far corner",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResize2(f, 50, 36, 8, 0, true); }},
        {"2/36 crop",
         [](TPaper& P, TFlowImage* f) {
             // The box is left, top, width and height. It ends at 43,30 and so lies inside the
             // 50x36 paper left by the step before.
             return P.eventEditCrop2(f, 1, sBox{5, 3, 38, 27}, true, 1);
         }},
        {"2/4 clockwise", [](TPaper& P, TFlowImage* f) { return P.EventEditRotate(f, true, true); }},
        {"2/5 counter-clockwise", [](TPaper& P, TFlowImage* f) { return P.EventEditRotate(f, false, true); }},
        {"2/16 visible mirror",
         [](TPaper& P, TFlowImage* f) { return P.eventVisLayerCmd(f, udcnCmdVisFlipLR, true); }},
        {"2/17 visible upside down",
         [](TPaper& P, TFlowImage* f) { return P.eventVisLayerCmd(f, udcnCmdVisFlipTB, true); }},
        {"2/18 visible half turn",
         [](TPaper& P, TFlowImage* f) { return P.eventVisLayerCmd(f, udcnCmdVisRot180, true); }},
        {"2/19 visible negative",
         [](TPaper& P, TFlowImage* f) { return P.eventVisLayerCmd(f, udcnCmdVisNot, true); }},
        {"2/32 all mirror",
         [](TPaper& P, TFlowImage* f) { return P.eventAllLayerCmd(f, udcnCmdVisFlipLR, true); }},
        {"2/33 all upside down",
         [](TPaper& P, TFlowImage* f) { return P.eventAllLayerCmd(f, udcnCmdVisFlipTB, true); }},
        {"2/34 all half turn",
         [](TPaper& P, TFlowImage* f) { return P.eventAllLayerCmd(f, udcnCmdVisRot180, true); }},
        {"2/35 all negative",
         [](TPaper& P, TFlowImage* f) { return P.eventAllLayerCmd(f, udcnCmdVisNot, true); }},
        {"2/3 resolution, old method",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionOld(f, 19, 14, 1, true); }},
        {"2/9 resolution, first HQ",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ(f, 45, 29, 1, true); }},
        {"2/39 resolution, HQ with text",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ3(f, 33, 52, 0, true, true); }},
    };
    build();
    // An ASSERT that fails inside build returns from build alone, so the test has to stop itself
    // here.
    ASSERT_FALSE(HasFatalFailure());
    CEventMngr& rec = *A->recorder();
    std::vector<uint64_t> hashes;
    std::vector<std::string> names;
    // The events build recorded come first in the stream. Their number is the offset between a
    // replayed event and its entry in hashes.
    const uint32_t setupEvents = rec.eventCnt;
    for (const SStep& s : steps) {
        const uint32_t before = rec.eventCnt;
        EXPECT_TRUE(s.op(*A, A->getActiveFlow())) << s.name;
        // The replay pairs events with steps by counting, so a step that recorded none or two
        // would shift each later comparison.
        ASSERT_EQ(rec.eventCnt, before + 1) << s.name << " records one event";
        hashes.push_back(doc_hash::documentHash(*A));
        names.push_back(s.name);
    }
    CEventMngr& m = loadB(bytesOf(*A));
    uint32_t played = 0;
    const SPlayDriverResult res = playAll(m, [&](const SEventHdr& h) {
        // With 6 setup events, the first six calls see 0 to 5 and return. The seventh sees 6,
        // leaves played at 7 and gets i = 7 - 6 - 1 = 0, the first step.
        if (played++ < setupEvents) return;
        const size_t i = played - setupEvents - 1;
        // Guards the two vectors against surplus events. A failure here leaves this callback, not
        // the test.
        ASSERT_LT(i, hashes.size());
        EXPECT_EQ(h.group, EVG_PAPER) << names[i];
        EXPECT_EQ(doc_hash::documentHash(*B), hashes[i]) << "after " << names[i];
    });
    EXPECT_TRUE(res.ok) << "stopped at " << int(res.failed.group) << "/" << int(res.failed.code);
    // Catches a replay that ends early without reporting an error, in which case the last hashes
    // would never have been compared.
    EXPECT_EQ(played, setupEvents + steps.size());
    expectSameDocuments();
}

// A new picture's default rulers are not in its recording; its create
// packet makes them again, so the replay has the recorded picture's rulers.
TEST_F(PlayPaper, ANewPicturesDefaultRulersReplayWithItsCreate) {
    A = S.newPicture(48, 32);
    ASSERT_TRUE(A);
    ASSERT_EQ(A->rulers()->Count(), 6);
    const SPlayDriverResult res = playAll(loadB(bytesOf(*A)));
    EXPECT_TRUE(res.ok) << "stopped at " << int(res.failed.group) << "/" << int(res.failed.code);
    expectSameRulers(*A->rulers(), *B->rulers());
    EXPECT_EQ(doc_hash::documentHash(*B), doc_hash::documentHash(*A));
}

// The create packet of a recording made by 5.405 or later makes the default
// rulers of the version it states (version 0 has no ellipse); earlier
// recordings, and those that state no application, had none.
TEST_F(PlayPaper, CreatePacketMakesTheDefaultRulersOfItsVersion) {
    using SRuler = std::pair<TRulerType, std::string>;
    // Listed in the order of creation, which is the order the expected rulers are made in below.
    const std::vector<SRuler> all = {{typeRulerParallel, "平行線"}, {typeRulerRadiation, "放射線"},
                                     {typeRulerCircle, "同心円"},   {typeRulerPersOne, "1点透視"},
                                     {typeRulerPersTwo, "2点透視"}, {typeRulerPersThree, "3点透視"}};
    std::vector<SRuler> noEllipse = all;
    // Index 2 is the circle ruler; the other five keep their order.
    noEllipse.erase(noEllipse.begin() + 2);
    struct SCase {
        const char* name;
        bool appStat;
        uint16_t major, minor, rulerVersion;
        std::vector<SRuler> want;
    };
    // The cases sit on both sides of the 5.405 boundary. Ruler version 2 expects the same six
    // rulers as version 1.
    const std::vector<SCase> cases = {
        {"no application status", false, 0, 0, 1, {}},    {"5.404", true, 5, 404, 1, {}},
        {"5.405, version 0", true, 5, 405, 0, noEllipse}, {"5.405, version 1", true, 5, 405, 1, all},
        {"5.517, version 1", true, 5, 517, 1, all},       {"6.0, version 2", true, 6, 0, 2, all},
    };
    // The same 40x30 as in the create packet, because the expected rulers, apart from the parallel
    // one, are laid out over this rectangle.
    const sRect paper{0, 0, 40, 30};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        // The status packet goes ahead of the create packet, so the player has met the application
        // version by the time it makes the rulers. Without it the stream starts with the create
        // packet.
        if (c.appStat) bytes = packet(EVS_APP_STAT, SEvAppStat{c.major, c.minor, 0, 0, 0}, EVG_STATUS);
        const std::vector<uint8_t> create =
            packet(8, SEvCreatePaperEx{40, 30, 40, 30, 96, 0, 0, c.rulerVersion, 0});
        bytes.insert(bytes.end(), create.begin(), create.end());
        const SPlayDriverResult res = playAll(loadB(bytes));
        EXPECT_TRUE(res.ok) << "stopped at " << int(res.failed.group) << "/" << int(res.failed.code);
        // The same rulers made one by one over the paper.
        TRulerMngr want;
        for (const SRuler& r : c.want) {
            TRulerData* made = nullptr;
            switch (r.first) {
            case typeRulerParallel:
                made = want.createParallelRuler(true);
                break;
            case typeRulerRadiation:
                made = want.createRadiantRuler(paper, true);
                break;
            case typeRulerCircle:
                made = want.createCircleRuler(paper, true);
                break;
            case typeRulerPersOne:
                made = want.createOnePointPers(paper, true);
                break;
            case typeRulerPersTwo:
                made = want.createTwoPointPers(paper, true);
                break;
            default:
                made = want.createThreePointPers(paper, true);
                break;
            }
            ASSERT_NE(made, nullptr);
            // The switch sends any type without a case of its own to the three-point ruler; this
            // check makes such an entry fail instead of comparing the wrong ruler.
            ASSERT_EQ(made->rulerType(), r.first);
            made->setTitle(r.second);
        }
        // The ruler made last is expected to be the active one. An empty list is skipped, as its
        // last index would be -1.
        if (want.Count() > 0) want.setActiveIndex(want.Count() - 1);
        expectSameRulers(want, *B->rulers());
    }
}

// Packets of earlier builds: the same document change as the operation
// the player calls for them.
TEST_F(PlayPaper, OlderPacketsReplayAsTheirOperations) {
    // bytes is a single hand-made packet and op the direct call it should equal. The calls pass
    // false for recording, so A changes while its recording stays as build left it.
    struct SCase {
        std::string name;
        std::vector<uint8_t> bytes;
        std::function<bool(TPaper&, TFlowImage*)> op;
    };
    const int32_t active = 2; // the layer added last stays active
    // The 2/2 packet holds two options in one 16-bit field: 1 << 8 | 2 is 258, whose low byte 2
    // and high byte 1 are the last two options of the direct call.
    const std::vector<SCase> cases = {
        {"2/2 resize", packet(2, SEvResize{uint16_t(1 << 8 | 2), 57, 30}),
         [](TPaper& P, TFlowImage* f) { return P.eventEditResize(f, 57, 30, 2, 1, false); }},
        {"2/6 crop", packet(6, SEvCropOld{0, SEvRect{4, 3, 34, 23}}),
         [&](TPaper& P, TFlowImage* f) {
             // The old crop packet stores edges, the call takes a size: 34 - 4 = 30 wide and 23 -
             // 3 = 20 high.
             return P.eventEditCrop(f, active, sBox{4, 3, 30, 20}, false, 0);
         }},
        {"2/11 crop with option", packet(11, SEvCropOld2{1, 0, SEvRect{-2, 5, 40, 31}}),
         [&](TPaper& P, TFlowImage* f) {
             // The left edge lies off the paper at -2, so the width is 40 - (-2) = 42; the height
             // is 31 - 5 = 26.
             return P.eventEditCrop(f, active, sBox{-2, 5, 42, 26}, false, 1);
         }},
        {"2/12 resolution, second HQ", packet(12, SEvResize{1, 40, 27}),
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ2(f, 40, 27, 1, false); }},
        {"2/38 resolution, HQ without text", packet(38, SEvResize{0, 70, 21}),
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ3(f, 70, 21, 0, false, false); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        ASSERT_FALSE(HasFatalFailure());
        // The crop cases name this layer in their direct call, so it has to be the active one when
        // they run.
        ASSERT_EQ(A->ActiveLayer(), active);
        std::vector<uint8_t> bytes = bytesOf(*A);
        // The stream for B is the recorded setup followed by the old packet, so B reaches A's
        // state before the packet is played.
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        const uint32_t before = A->recorder()->eventCnt;
        ASSERT_TRUE(c.op(*A, A->getActiveFlow()));
        // Shows that A changed through the direct call alone, without adding an event of its own.
        ASSERT_EQ(A->recorder()->eventCnt, before) << "the direct call records nothing";
        const SPlayDriverResult res = playAll(loadB(bytes));
        EXPECT_TRUE(res.ok) << "stopped at " << int(res.failed.group) << "/" << int(res.failed.code);
        expectSameDocuments();
    }
}

// A packet whose size, place or index the document cannot take, or that is
// cut short, stops the replay and leaves the document as it was.
TEST_F(PlayPaper, BadPacketsAreRefusedUntouched) {
    struct SCase {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // Takes the packet by value and drops its last n bytes, leaving the header whole; n must not
    // exceed the packet's length.
    const auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // The sizes probe both ends: 0, 10001, and unsigned values such as 0xFFFFFFF0, which is -16
    // when read as a signed 32-bit number. Layer index 2 is the first one past the two layers made
    // below. The old crop rectangles hold edges, so 30 to 4 is inverted, and -2147483648 to
    // 2147483647 is 4294967295 wide, more than a signed 32-bit width can hold.
    const std::vector<SCase> cases = {
        {"2/37 short", cut(packet(37, SEvResize{4, 40, 30}), 1)},
        {"2/37 width 0", packet(37, SEvResize{4, 0, 30})},
        {"2/37 too high", packet(37, SEvResize{4, 40, 10001})},
        {"2/37 anchor 9", packet(37, SEvResize{9, 40, 30})},
        {"2/2 width past 32 bits", packet(2, SEvResize{4, 0xFFFFFFF0u, 30})},
        {"2/3 short", cut(packet(3, SEvResize{1, 40, 30}), 4)},
        {"2/9 height 0", packet(9, SEvResize{1, 40, 0})},
        {"2/12 too wide", packet(12, SEvResize{1, 20000, 30})},
        {"2/38 negative height", packet(38, SEvResize{1, 40, 0x80000000u})},
        {"2/39 too wide", packet(39, SEvResize{1, 10001, 30})},
        {"2/36 short", cut(packet(36, SEvCropEx{0, 0, SEvRect{0, 0, 10, 10}}), 2)},
        {"2/36 layer past the list", packet(36, SEvCropEx{2, 0, SEvRect{0, 0, 10, 10}})},
        {"2/36 empty box", packet(36, SEvCropEx{0, 0, SEvRect{2, 2, 0, 10}})},
        {"2/36 box far off the paper", packet(36, SEvCropEx{0, 0, SEvRect{-2000000000, 0, 10, 10}})},
        {"2/36 box too large", packet(36, SEvCropEx{0, 0, SEvRect{0, 0, 10001, 10}})},
        {"2/6 inverted rectangle", packet(6, SEvCropOld{0, SEvRect{30, 3, 4, 23}})},
        {"2/6 rectangle wider than 32 bits",
         packet(6, SEvCropOld{0, SEvRect{-2147483647 - 1, 0, 2147483647, 10}})},
        {"2/11 short", cut(packet(11, SEvCropOld2{0, 0, SEvRect{0, 0, 10, 10}}), 8)},
        {"2/14 no such code", std::vector<uint8_t>{EVG_PAPER, 14}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh picture, so a packet that did change something could not affect
        // the next case.
        B = S.newPicture(48, 32);
        ASSERT_TRUE(B);
        // A second, smaller layer, so that a resize or crop that was partly applied would have
        // more than one layer to show it in the hash.
        ASSERT_TRUE(B->eventLayerAdd(B->getActiveFlow(), 1, 30, 20, LM_STD, 255, true, false));
        const uint64_t before = doc_hash::documentHash(*B);
        CEventMngr& m = *B->recorder();
        m.clearStore();
        ASSERT_EQ(m.writeDataEx(0, c.bytes.data(), uint32_t(c.bytes.size())), c.bytes.size());
        m.curStatus = esPlaying;
        // playPaper is called directly instead of through playAll, so the position is set past the
        // header by hand, and the code is passed from the packet's second byte.
        m.playTopPos = sizeof(SEventHdr);
        EXPECT_FALSE(m.playPaper(c.bytes[1]));
        // The hash was taken before the packet was loaded, so equality means the refusal came
        // before any change the hash covers; size and layer count are checked apart from it.
        EXPECT_EQ(doc_hash::documentHash(*B), before);
        EXPECT_EQ(B->paperSize().x, 48);
        EXPECT_EQ(B->getLayerCount(), 2);
    }
}

} // namespace
