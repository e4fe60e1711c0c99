// The document's recorder: starting and stopping a recording, the
// application status record, the end packet of a save, and the flags the
// document keeps across an event undo.
#include <gtest/gtest.h>

#include <vector>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "events/evntMngr.h"

namespace {

// A recorder without a document, whose segment allocation can be made to fail and whose stored
// stream can be read back as bytes or as a list of group and code pairs.
class TestMngr : public CEventMngr {
public:
    TestMngr(uint32_t unitLen = 0x10000, uint32_t limit = 0x100000) : CEventMngr(nullptr, unitLen, limit) {}
    // Segments that may still be allocated: a negative number sets no limit, 0 refuses the next
    // one, and a positive number counts down to 0.
    int segmentsLeft = -1;

    // Takes everything up to curLength, so status records that no event has taken in yet are
    // included.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(curLength);
        if (!b.empty()) readData(0, b.data(), curLength);
        return b;
    }
    std::vector<std::pair<int, int>> headers() const {
        std::vector<std::pair<int, int>> h;
        auto b = bytes();
        CEvSpanWalker w(b.data(), b.size());
        SEvPacketView v;
        while (w.next(v)) h.push_back({v.hdr.group, v.hdr.code});
        return h;
    }

protected:
    std::unique_ptr<CMemSeg> newSegment(uint32_t len) override {
        if (segmentsLeft == 0) return nullptr;
        if (segmentsLeft > 0) --segmentsLeft;
        return CEventMngr::newSegment(len);
    }
};

// Capacity of the event table as the document asks for it (undo steps + 34).
constexpr int32_t kRing = 8 + 34;

TEST(CEventMngr, newRecorderIsIdle) {
    TestMngr m;
    EXPECT_EQ(m.fileVersion, 71);
    EXPECT_EQ(m.curStatus, esNothing);
    EXPECT_FALSE(m.isRecording());
    EXPECT_FALSE(m.canRecord());
    EXPECT_FALSE(m.isPlaying());
    EXPECT_TRUE(m.isInitOK());
    EXPECT_FALSE(m.isActive());
    EXPECT_EQ(m.getUndoCnt(), 0);
    EXPECT_EQ(m.getRedoCnt(), 0);
    EXPECT_FALSE(m.undoEvent());
    // The document's operations may call in before recording starts.
    EXPECT_TRUE(m.writeEventPacket(EVG_PAPER, 16, nullptr, 0));
    // The call above reports success although nothing is stored, so an operation need not ask
    // first whether a recording runs.
    EXPECT_EQ(m.curLength, 0u);
}

TEST(CEventMngr, recordingBeginsWithTheApplicationStatus) {
    TestMngr m;
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    EXPECT_TRUE(m.isRecording());
    EXPECT_TRUE(m.canRecord());
    EXPECT_TRUE(m.evEnbStat.has(enbAppStat));
    // Two header bytes, group 0 and code 0, then twelve bytes of payload: the 14 bytes that the
    // length checks in these tests count on.
    const std::vector<uint8_t> want = {0, 0, 5, 0, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m.bytes(), want);
    // A status record lengthens the store but is no event: the count and topEventPos stay at 0
    // until an event follows.
    EXPECT_EQ(m.eventCnt, 0u);
    EXPECT_EQ(m.topEventPos, 0u);
    EXPECT_EQ(m.evTopTable.backMax, kRing);
    EXPECT_EQ(m.evTopTable.foreMax, kRing);
    // Unchanged, so not written twice.
    EXPECT_TRUE(m.writeControlStatus());
    EXPECT_EQ(m.curLength, 14u);

    // The first event takes the status record in.
    ASSERT_TRUE(m.writeEventPacket(EVG_PAPER, EVP_BEGIN, nullptr, 0));
    EXPECT_EQ(m.eventCnt, 1u);
    // The event's start is noted as 0, before the status record, and not as 14, where its own
    // packet begins. The undo therefore removes both, and clears the flag so that the record will
    // be written again.
    EXPECT_EQ(m.evTopTable.getTopValue(), 0u);
    ASSERT_TRUE(m.undoEvent());
    EXPECT_EQ(m.curLength, 0u);
    EXPECT_FALSE(m.evEnbStat.has(enbAppStat));
}

TEST(CEventMngr, startRefusesWhatItCannotAllocate) {
    TestMngr noRing;
    // A table for undo steps with no room is refused, even though the one for redo is fine.
    EXPECT_FALSE(noRing.startRecording(nullptr, nullptr, 0, kRing));
    EXPECT_FALSE(noRing.isRecording());

    TestMngr noSegment;
    // The tables can be had but the first segment cannot; the recorder must not be left recording.
    noSegment.segmentsLeft = 0;
    EXPECT_FALSE(noSegment.startRecording(nullptr, nullptr, kRing, kRing));
    EXPECT_FALSE(noSegment.isRecording());

    TestMngr noUnit(0, 0x100000);
    EXPECT_FALSE(noUnit.isInitOK());
    EXPECT_FALSE(noUnit.startRecording(nullptr, nullptr, kRing, kRing));
}

TEST(CEventMngr, stopAndRestartEmptyTheStore) {
    TestMngr m;
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    ASSERT_TRUE(m.writeEventPacket(EVG_PAPER, 16, nullptr, 0));
    // Put in by hand, to show that stopping clears this map along with the store.
    m.mapToneObj[3] = 0;
    m.stopRecording();
    EXPECT_FALSE(m.isRecording());
    EXPECT_FALSE(m.canRecord());
    EXPECT_EQ(m.curLength, 0u);
    EXPECT_EQ(m.eventCnt, 0u);
    EXPECT_TRUE(m.segments.empty());
    EXPECT_TRUE(m.evEnbStat.empty());
    EXPECT_TRUE(m.mapToneObj.empty());
    EXPECT_TRUE(m.writeEventPacket(EVG_PAPER, 16, nullptr, 0));
    EXPECT_EQ(m.curLength, 0u);

    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    // Only the new status record is there; the 16 bytes of the first recording are gone and do not
    // count as undo steps either.
    EXPECT_EQ(m.curLength, 14u);
    EXPECT_EQ(m.getUndoCnt(), 0);
    EXPECT_EQ(m.segments.size(), 1u);
}

TEST(CEventMngr, disableEnbStatMakesTheNextEventStateItsTarget) {
    TestMngr m;
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    m.evEnbStat.include(enbTrgtObj);
    m.evEnbStat.include(enbPenAttr);
    bEvEnbF saved;
    // saved receives the flags as they were before the call. Of the two set here only the target
    // flag is then dropped, so the pen attributes are not written again needlessly.
    m.disableEnbStat(saved);
    EXPECT_TRUE(saved.has(enbTrgtObj));
    EXPECT_TRUE(saved.has(enbPenAttr));
    EXPECT_FALSE(m.evEnbStat.has(enbTrgtObj));
    EXPECT_TRUE(m.evEnbStat.has(enbPenAttr));
}

TEST(CEventMngr, statusRecordsAreWrittenWhenTheyChange) {
    // Segments of 64 bytes, small enough for a few records to fill one.
    TestMngr m(64, 64);
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    SEvPenSize stored = {};
    SEvPenSize rec = {3.5f, 1.0f};
    // The result is 1 for a record written, 0 for one that has not changed and 2 for one that
    // could not be stored.
    EXPECT_EQ(m.writeStatusIfChanged(EVS_PEN_SIZE, enbPenSize, &stored, &rec, sizeof rec), 1);
    EXPECT_EQ(m.writeStatusIfChanged(EVS_PEN_SIZE, enbPenSize, &stored, &rec, sizeof rec), 0);
    rec.size = 4.0f;
    EXPECT_EQ(m.writeStatusIfChanged(EVS_PEN_SIZE, enbPenSize, &stored, &rec, sizeof rec), 1);
    EXPECT_EQ(float(stored.size), 4.0f);
    EXPECT_EQ(m.headers(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 17}, {0, 17}}));

    // A record that could not be written does not count as written.
    ASSERT_EQ(m.curLength, 34u);
    // The first two bytes give the length of the 16 that follow. With its header the packet takes
    // 20 bytes, which brings the store from 34 to 54; ten more make exactly 64.
    const uint8_t text[18] = {16, 0};
    ASSERT_TRUE(m.writeStatusPacket(EVG_STATUS, EVS_FONT_TEXT, text, sizeof text));
    ASSERT_EQ(m.curLength, 54u); // the next record reaches the segment end: a new one is needed
    m.segmentsLeft = 0;
    rec.size = 5.0f;
    const uint32_t len = m.curLength;
    EXPECT_EQ(m.writeStatusIfChanged(EVS_PEN_SIZE, enbPenSize, &stored, &rec, sizeof rec), 2);
    // The cleared flag is what lets the same value be written on the next try, once a segment can
    // be had again.
    EXPECT_FALSE(m.evEnbStat.has(enbPenSize));
    EXPECT_EQ(m.curLength, len);
    m.segmentsLeft = -1;
    EXPECT_EQ(m.writeStatusIfChanged(EVS_PEN_SIZE, enbPenSize, &stored, &rec, sizeof rec), 1);
    EXPECT_EQ(m.headers().back(), (std::pair<int, int>{0, 17}));
}

TEST(CEventMngr, endPacketOfASaveIsTakenOutAgain) {
    TestMngr m;
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    ASSERT_TRUE(m.writeEventPacket(EVG_PAPER, 16, nullptr, 0));
    const uint32_t top = m.topEventPos;
    SEvTrgtObj target = {1, 0};
    // This record lies behind the last event, so the end packet takes it in as part of its own
    // event. The flag is set by hand because writeStatusPacket is called directly.
    ASSERT_TRUE(m.writeStatusPacket(EVG_STATUS, EVS_TRGT_OBJ, &target, sizeof target));
    m.evEnbStat.include(enbTrgtObj);

    // Refused while the recording still runs, as no end packet has been pushed.
    EXPECT_FALSE(m.removeEventFin());
    ASSERT_TRUE(m.pushEventFin());
    EXPECT_EQ(m.curStatus, esEnd);
    // The end packet counts as an event until it is taken out.
    EXPECT_EQ(m.eventCnt, 2u);
    EXPECT_FALSE(m.canRecord());
    // No more packets while the save runs.
    EXPECT_TRUE(m.writeEventPacket(EVG_PAPER, 17, nullptr, 0));
    EXPECT_EQ(m.topEventPos, m.curLength);
    EXPECT_EQ(m.headers().back(), (std::pair<int, int>{EVG_PAPER, EVP_END}));

    ASSERT_TRUE(m.removeEventFin());
    EXPECT_EQ(m.curStatus, esRecording);
    EXPECT_EQ(m.eventCnt, 1u);
    EXPECT_EQ(m.topEventPos, top);
    // The store is cut back to the end of the last real event, which drops the target record as
    // well as the end packet.
    EXPECT_EQ(m.curLength, top);
    // The target record went with the end event, so it is written again.
    EXPECT_FALSE(m.evEnbStat.has(enbTrgtObj));
    EXPECT_EQ(m.getUndoCnt(), 1);
    ASSERT_TRUE(m.writeEventPacket(EVG_PAPER, 17, nullptr, 0));
    EXPECT_EQ(m.headers(), (std::vector<std::pair<int, int>>{{0, 0}, {2, 16}, {2, 17}}));
}

TEST(CEventMngr, removeEventFinRefusesAnotherLastEvent) {
    TestMngr m;
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    ASSERT_TRUE(m.writeEventPacket(EVG_PAPER, 16, nullptr, 0));
    // The status alone claims that an end packet was pushed. The last packet is another one, so
    // the call must refuse and leave the status, length and count as they are.
    m.curStatus = esEnd;
    const uint32_t len = m.curLength;
    EXPECT_FALSE(m.removeEventFin());
    EXPECT_EQ(m.curStatus, esEnd);
    EXPECT_EQ(m.curLength, len);
    EXPECT_EQ(m.eventCnt, 1u);
}

TEST(CEventMngr, endPacketOfAnEmptyRecording) {
    TestMngr m;
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    ASSERT_TRUE(m.pushEventFin());
    EXPECT_EQ(m.eventCnt, 1u);
    CEvVectorSink sink;
    // 14 bytes of application status and the two of the end packet.
    EXPECT_EQ(m.saveDataAll(sink), 16u);
    ASSERT_TRUE(m.removeEventFin());
    // The end packet was the first event and had taken the status record in, so removing it
    // empties the store.
    EXPECT_EQ(m.curLength, 0u);
    EXPECT_EQ(m.eventCnt, 0u);
    // The application record left with it and comes back with the next event.
    EXPECT_TRUE(m.writeControlStatus());
    EXPECT_EQ(m.curLength, 14u);
}

TEST(CEventMngr, pushEventFinWhileNotRecordingDoesNothing) {
    TestMngr m;
    // True although no end packet was added; the unchanged status shows that, and there is nothing
    // for removeEventFin to take out.
    EXPECT_TRUE(m.pushEventFin());
    EXPECT_EQ(m.curStatus, esNothing);
    EXPECT_FALSE(m.removeEventFin());
}

} // namespace
