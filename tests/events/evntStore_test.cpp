// The segmented event store: segment splits, packet writes that roll back,
// event undo and redo, the status flag walk, saving and stroke batches.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "events/evntStore.h"
#include "platform/Bytes.h"
#include "support/RecordingUiServices.h"

namespace {

// A store whose segment allocations can be made to fail or throw.
class TestStore : public CEventStore {
public:
    // A small unitLen such as 16 puts segment boundaries within reach of a few bytes. back and
    // fore size the undo and redo sides of the event table.
    explicit TestStore(uint32_t unitLen = 65536, int32_t back = 8, int32_t fore = 8)
        : CEventStore(unitLen, 16 * unitLen) {
        evTopTable.alloc(back, fore);
        // This runs in the constructor body, when segmentsLeft is already -1 and throwOnSegment
        // false, so the first segment is allocated normally and a test can set its limits
        // afterwards.
        addSegment();
        // Packet writes outside esRecording report success but store nothing, so without this line
        // the tests would run on an empty stream.
        curStatus = esRecording;
    }
    // Zero makes newSegment return null; a positive value allows that many more segments, counting
    // down. The segment from the constructor is not counted, since the limit is set later.
    int segmentsLeft = -1; // -1: unlimited
    bool throwOnSegment = false;

    using CEventStore::checkStatusSpan;

    // from must not exceed curLength, because the subtraction is unsigned and would wrap to a huge
    // size.
    std::vector<uint8_t> bytes(uint32_t from = 0) const {
        std::vector<uint8_t> b(curLength - from);
        if (!b.empty()) readData(from, b.data(), uint32_t(b.size()));
        return b;
    }
    // Headers of the packets in [0, curLength), or empty when the walk fails.
    std::vector<std::pair<int, int>> headers() const {
        // An empty store also gives an empty list, so a test that expects no packets cannot tell
        // that case from a failed walk by this result alone.
        std::vector<std::pair<int, int>> h;
        auto b = bytes();
        CEvSpanWalker w(b.data(), b.size());
        SEvPacketView v;
        while (w.next(v)) h.push_back({v.hdr.group, v.hdr.code});
        // next also returns false on bytes it cannot parse; done tells a clean end from a walk
        // that stopped early.
        if (!w.done()) h.clear();
        return h;
    }
    // An event without payload (one of the paper operations that have none).
    bool event(uint8_t code = 16) { return writeEventPacket(EVG_PAPER, code, nullptr, 0); }
    // The packet takes len + 2 bytes in the stream, as a group byte and a code byte precede the
    // record. A 4-byte record therefore moves curLength by 6.
    bool status(uint8_t code, uint32_t len, uint8_t fill = 0) {
        std::vector<uint8_t> rec(len, fill);
        return writeStatusPacket(EVG_STATUS, code, rec.data(), len);
    }
    // A tone object (or nib image) status packet with this serial.
    bool imageStatus(uint8_t code, uint32_t serial) {
        // The serial sits in the first four bytes of both kinds of record. The rest stays zero,
        // and no variable part is passed.
        uint32_t head = code == EVS_TONE_OBJ ? 160 : 40;
        std::vector<uint8_t> rec(head, 0);
        putLE32(rec.data(), serial);
        return writeStatusPacket(EVG_STATUS, code, rec.data(), head);
    }

protected:
    std::unique_ptr<CMemSeg> newSegment(uint32_t len) override {
        // The throw is checked before the counter, so it wins when both are set and does not use
        // up an allowance.
        if (throwOnSegment) throw std::runtime_error("segment");
        if (segmentsLeft == 0) return nullptr;
        if (segmentsLeft > 0) --segmentsLeft;
        return CEventStore::newSegment(len);
    }
};

// Segment copies are clipped to the buffer and return the count copied. At offset 5 of 8 bytes, a
// request for 6 gets 3; at offset 8 nothing fits.
TEST(CMemSeg, copiesOnlyWhatFits) {
    CMemSeg seg(8);
    ASSERT_TRUE(seg.isValid());
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(seg.writeData(src, 5, 6), 3u);
    EXPECT_EQ(seg.writeData(src, 8, 1), 0u);
    uint8_t out[6] = {};
    EXPECT_EQ(seg.readData(5, out, 6), 3u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    seg.freeBuf();
    EXPECT_FALSE(seg.isValid());
    // With the buffer freed, reads and writes copy nothing and return 0 instead of failing.
    EXPECT_EQ(seg.writeData(src, 0, 1), 0u);
    EXPECT_EQ(seg.readData(0, out, 1), 0u);
}

TEST(CEventStore, packetCrossingASegmentIsSplit) {
    TestStore s;
    // Filling 65530 of 65536 bytes leaves room for 6. The filler goes in as raw bytes, not as a
    // packet, which is enough to move the write position.
    std::vector<uint8_t> fill(65530, 0x11);
    ASSERT_EQ(s.writeDataEx(0, fill.data(), 65530), 65530u);
    ASSERT_EQ(s.segments.size(), 1u);

    // A 10-byte packet at 65530: 6 bytes in segment 0, 4 in segment 1.
    const uint8_t order[8] = {1, 0, 2, 0, 9, 9, 9, 9};
    ASSERT_TRUE(s.writeEventPacket(EVG_RULER, 3, order, 8));
    EXPECT_EQ(s.curLength, 65540u);
    ASSERT_EQ(s.segments.size(), 2u);
    // limitLen is the total capacity of the segments, not the number of bytes written.
    EXPECT_EQ(s.limitLen, 2u * 65536);
    const uint8_t* seg0 = s.segments[0]->buffer;
    const uint8_t* seg1 = s.segments[1]->buffer;
    const uint8_t want[10] = {EVG_RULER, 3, 1, 0, 2, 0, 9, 9, 9, 9};
    EXPECT_EQ(std::memcmp(seg0 + 65530, want, 6), 0);
    EXPECT_EQ(std::memcmp(seg1, want + 6, 4), 0);

    uint8_t back[10];
    // readData joins the pieces from both segments, so callers need not know where a boundary
    // falls.
    ASSERT_EQ(s.readData(65530, back, 10), 10u);
    EXPECT_EQ(std::memcmp(back, want, 10), 0);
    SEventHdr hdr;
    ASSERT_TRUE(s.readHeader(65530, hdr));
    // The second argument is the position just after the 2-byte header, 65530 + 2. The result is
    // the payload length alone: 8 of the packet's 10 bytes.
    EXPECT_EQ(s.getPacketLength(hdr, 65532), 8);
}

// 65526 + 10 is exactly 65536. The next segment is added at once, not at the following write,
// which keeps curLength strictly below limitLen.
TEST(CEventStore, packetEndingAtTheSegmentEndAddsTheNextSegment) {
    TestStore s;
    std::vector<uint8_t> fill(65526, 0);
    s.writeDataEx(0, fill.data(), 65526);
    const uint8_t order[8] = {};
    ASSERT_TRUE(s.writeEventPacket(EVG_RULER, 3, order, 8));
    EXPECT_EQ(s.curLength, 65536u);
    EXPECT_EQ(s.segments.size(), 2u);
    EXPECT_LT(s.curLength, s.limitLen);
}

TEST(CEventStore, longWritesGoInPiecesAcrossManySegments) {
    TestStore s(16);
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    ASSERT_EQ(s.writeDataEx(0, data.data(), 100), 100u);
    EXPECT_EQ(s.curLength, 100u);
    // Seven 16-byte segments hold 112 bytes; six would hold only 96.
    EXPECT_EQ(s.segments.size(), 7u);
    EXPECT_EQ(s.bytes(), data);
    // A single positioned write is at most one segment long.
    EXPECT_EQ(s.writeAt(0, data.data(), 17), 0u);
    // Overwriting inside the stream does not move the write position.
    EXPECT_EQ(s.writeDataEx(10, data.data(), 20), 20u);
    EXPECT_EQ(s.curLength, 100u);
}

// Unlike CMemSeg, the store does not clip a read. With 40 bytes written, a read of 2 bytes at 39
// would end at 41, so it gives 0 and not 1.
TEST(CEventStore, readsOutsideTheWrittenBytesGiveNothing) {
    TestStore s(16);
    std::vector<uint8_t> data(40, 5);
    s.writeDataEx(0, data.data(), 40);
    uint8_t buf[64];
    EXPECT_EQ(s.readData(0, buf, 40), 40u);
    EXPECT_EQ(s.readData(39, buf, 2), 0u);
    EXPECT_EQ(s.readData(41, buf, 1), 0u);
    EXPECT_EQ(s.readData(0, buf, 0), 0u);
    // In 32 bits 0xFFFFFFF0 + 32 wraps to 16, which would look like a position inside the 40
    // bytes. The range check must not be fooled by that sum.
    EXPECT_EQ(s.readData(0xFFFFFFF0u, buf, 32), 0u);
}

// An event owns the status packets written since the previous event. A status packet moves
// curLength only; eventCnt and topEventPos wait for the event packet.
TEST(CEventStore, eventsTakeInTheStatusPacketsBeforeThem) {
    TestStore s;
    ASSERT_TRUE(s.status(EVS_TRGT_OBJ, 4));
    EXPECT_EQ(s.eventCnt, 0u);
    EXPECT_EQ(s.topEventPos, 0u);
    ASSERT_TRUE(s.event());
    // First event: stored over the empty table's top.
    EXPECT_EQ(s.eventCnt, 1u);
    // 6 bytes of status packet plus a 2-byte event header.
    EXPECT_EQ(s.topEventPos, 8u);
    EXPECT_EQ(s.evTopTable.backCnt, 1);
    // The table holds the start position of an event, including its leading status packets, so
    // undo can cut the stream back to that value.
    EXPECT_EQ(s.evTopTable.getTopValue(), 0u);
    ASSERT_TRUE(s.status(EVS_TRGT_OBJ, 4));
    ASSERT_TRUE(s.event());
    // Second event: added, starting where the first ended.
    EXPECT_EQ(s.evTopTable.backCnt, 2);
    EXPECT_EQ(s.evTopTable.getTopValue(), 8u);
    EXPECT_EQ(s.topEventPos, 16u);
    EXPECT_EQ(s.getDataSegCount(), 1u);
}

// Each event here is 8 bytes: a 6-byte status packet and a 2-byte event packet. Undo and redo step
// through 24, 16 and 8.
TEST(CEventStore, undoAndRedoMoveByWholeEvents) {
    TestStore s;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.status(EVS_TRGT_OBJ, 4));
        ASSERT_TRUE(s.event());
    }
    ASSERT_EQ(s.topEventPos, 24u);
    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.topEventPos, 16u);
    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.topEventPos, 8u);
    // curLength falls back together with topEventPos, so the next write lands on the undone bytes.
    // Those bytes stay in the segments, which is what makes redo possible.
    EXPECT_EQ(s.curLength, 8u);
    ASSERT_TRUE(s.redoEvent());
    EXPECT_EQ(s.eventCnt, 2u);
    EXPECT_EQ(s.getUndoCnt(), 2);
    EXPECT_EQ(s.getRedoCnt(), 1);
    EXPECT_EQ(s.topEventPos, 16u);
    EXPECT_EQ(s.curLength, 16u);

    // A new event drops what could be redone.
    ASSERT_TRUE(s.event());
    EXPECT_EQ(s.getRedoCnt(), 0);
    EXPECT_FALSE(s.redoEvent());
    EXPECT_EQ(s.eventCnt, 3u);
    // Two events with a status packet give four headers, and the last event, written without one,
    // gives the fifth.
    EXPECT_EQ(s.headers().size(), 5u);
}

// A status packet alone is not an event, so undo must refuse and leave the pending packet in the
// stream.
TEST(CEventStore, undoWithoutEventsChangesNothing) {
    TestStore s;
    ASSERT_TRUE(s.status(EVS_TRGT_OBJ, 4));
    uint32_t len = s.curLength;
    EXPECT_FALSE(s.undoEvent());
    EXPECT_EQ(s.curLength, len);
    EXPECT_EQ(s.evTopTable.backCnt, 0);
    EXPECT_EQ(s.evTopTable.foreCnt, 0);
    EXPECT_FALSE(s.redoEvent());
}

// A set flag means the status is already in the stream. When undo removes the packet, the flag
// must go too, or later events would rely on a status that is no longer there.
TEST(CEventStore, undoClearsTheFlagsOfTheStatusPacketsItDrops) {
    TestStore s;
    ASSERT_TRUE(s.status(EVS_PEN_ATTR, 8));
    // The flags are set by hand here, to stand for what the stream contains.
    s.evEnbStat.include(enbPenAttr);
    ASSERT_TRUE(s.event());
    ASSERT_TRUE(s.status(EVS_PEN_SIZE, 8));
    ASSERT_TRUE(s.status(EVS_GRAD_GROUP, 12)); // slotlen 0
    s.evEnbStat.include(enbPenSize);
    s.evEnbStat.include(enbGradGroup);
    s.evEnbStat.include(enbTrgtObj); // not in the span: stays
    ASSERT_TRUE(s.event(17));

    ASSERT_TRUE(s.undoEvent());
    EXPECT_TRUE(s.evEnbStat.has(enbPenAttr));
    EXPECT_TRUE(s.evEnbStat.has(enbTrgtObj));
    EXPECT_FALSE(s.evEnbStat.has(enbPenSize));
    EXPECT_FALSE(s.evEnbStat.has(enbGradGroup));
    ASSERT_TRUE(s.undoEvent());
    EXPECT_FALSE(s.evEnbStat.has(enbPenAttr));

    // Redo does not put the flags back: the next event writes them again.
    ASSERT_TRUE(s.redoEvent());
    EXPECT_FALSE(s.evEnbStat.has(enbPenAttr));
}

// Each code runs through a store of its own with all flags set, so the test catches a flag that
// was wrongly cleared as well as one that was missed.
TEST(CEventStore, statusFlagWalkMapsEveryStatusCode) {
    struct Case {
        uint8_t code;
        uint32_t len;
        int flag; // -1: none
    };
    // Several codes may share a flag: 32, 34 and 46 all clear enbFontAttr. Codes 128, 129 and 136
    // must be walked over without touching a flag. The lengths matter, since the walk steps by
    // them.
    const Case k[] = {
        {0, 12, enbAppStat},
        {1, 16, enbPaperStat},
        {2, 4, enbPaperColor},
        {3, 4, enbBgColor},
        {4, 16, enbGradPos},
        {5, 12, enbGradType},
        {8, 4, enbTrgtObj},
        {12, 2, enbEvFlags},
        {13, 2, enbPenFlags},
        {16, 8, enbPenAttr},
        {17, 8, enbPenSize},
        {18, 22, enbPenEffect},
        {32, 68, enbFontAttr},
        {34, 100, enbFontAttr},
        {46, 12, enbFontAttr},
        {33, 2, enbFontText},
        {47, 234, enbFontText},
        {96, 234, enbFontText},
        {35, 14, enbTextLayer},
        {37, 20, enbToneObj},
        {40, 12, enbGradGroup},
        {45, 24, enbPen4ShapeID},
        {48, 8, enbPen4Map},
        {50, 8, enbPen4Color},
        {52, 12, enbPen4Param},
        {53, 12, enbPen4Attr},
        {56, 8, enbPen4RenderMode},
        {57, 16, enbPen4RenderParam},
        {58, 4, enbPen4RenderOpt},
        {60, 16, enbPen4StrokeParam},
        {64, 8, enbPen5Map},
        {65, 8, enbPen5Color},
        {66, 12, enbPen5Param},
        {67, 12, enbPen5Attr},
        {68, 8, enbPen5RenderMode},
        {69, 16, enbPen5RenderParam},
        {70, 4, enbPen5RenderOpt},
        {71, 32, enbPen5StrokeParam},
        {75, 24, enbPen5ShapeID},
        {80, 10, enbRulerAttr},
        {97, 54, enbPasteLayers},
        {128, 22, -1},
        {129, 22, -1},
        {136, 4, -1},
    };
    for (const Case& c : k) {
        SCOPED_TRACE(int(c.code));
        TestStore s;
        ASSERT_TRUE(s.status(c.code, c.len));
        // Sets the lowest enbFlagCount bits, one for each flag. The shift is done in 64 bits, so
        // enbFlagCount must stay below 64.
        s.evEnbStat.bits = (uint64_t(1) << enbFlagCount) - 1;
        ASSERT_TRUE(s.clearStatusFlags(0, s.curLength));
        bEvEnbF want;
        want.bits = (uint64_t(1) << enbFlagCount) - 1;
        if (c.flag >= 0) want.exclude(eEvEnbF(c.flag));
        EXPECT_EQ(s.evEnbStat.bits, want.bits);
    }
}

TEST(CEventStore, statusFlagWalkRefusesWhatItCannotWalk) {
    // A status code that does not exist.
    TestStore a;
    // Raw bytes go in through writeDataEx, so that a header the packet writers would not be asked
    // for can be placed in the stream.
    ASSERT_TRUE(a.writeDataEx(0, "\x00\x09", 2));
    a.evEnbStat.include(enbAppStat);
    EXPECT_FALSE(a.clearStatusFlags(0, 2));
    EXPECT_TRUE(a.evEnbStat.has(enbAppStat));
    // A packet running past the span.
    TestStore b;
    ASSERT_TRUE(b.status(EVS_PEN_ATTR, 8));
    // The packet is 10 bytes with its header, so a span of 6 ends inside the payload.
    EXPECT_FALSE(b.clearStatusFlags(0, 6));
    // Other groups are skipped by their length.
    TestStore c;
    SEvLayerMove mv = {1, 0, 3, 4};
    // This packet comes first, so the flag behind it is cleared only if the walk steps over the
    // right number of bytes.
    ASSERT_TRUE(c.writeEventPacket(EVG_LAYER, 6, &mv, sizeof mv));
    ASSERT_TRUE(c.status(EVS_PEN_ATTR, 8));
    c.evEnbStat.include(enbPenAttr);
    EXPECT_TRUE(c.clearStatusFlags(0, c.curLength));
    EXPECT_FALSE(c.evEnbStat.has(enbPenAttr));
}

// The maps lead from an image's serial to the stream position of its packet. Undo must erase the
// entries of the dropped span and no others: serial 5 goes with the second event, while 77 belongs
// to the first.
TEST(CEventStore, undoForgetsTheImagesOfTheUndoneEvent) {
    TestStore s;
    ASSERT_TRUE(s.imageStatus(EVS_TONE_OBJ, 77));
    s.mapToneObj[77] = 0;
    ASSERT_TRUE(s.event());
    uint32_t nibPos = s.curLength;
    ASSERT_TRUE(s.imageStatus(EVS_PEN5_SHAPE_IMG, 5));
    s.mapPenShapeObj[5] = nibPos;
    ASSERT_TRUE(s.event());

    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.mapPenShapeObj.count(5), 0u);
    EXPECT_EQ(s.mapToneObj.count(77), 1u);
    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.mapToneObj.count(77), 0u);
}

// Undo is all or nothing. The pen size packet comes before the image that makes undo fail, yet its
// flag must survive, so nothing may be cleared until the whole span has been accepted.
TEST(CEventStore, undoOfAnImageWithAnUnknownSerialChangesNothing) {
    TestStore s;
    ASSERT_TRUE(s.status(EVS_PEN_SIZE, 8));
    ASSERT_TRUE(s.imageStatus(EVS_PEN4_SHAPE_IMG, 9)); // never mapped
    s.evEnbStat.include(enbPenSize);
    ASSERT_TRUE(s.event());
    const auto before = s.evTopTable.backCnt;
    EXPECT_FALSE(s.undoEvent());
    EXPECT_EQ(s.eventCnt, 1u);
    EXPECT_EQ(s.topEventPos, s.curLength);
    EXPECT_EQ(s.evTopTable.backCnt, before);
    EXPECT_EQ(s.evTopTable.foreCnt, 0);
    EXPECT_TRUE(s.evEnbStat.has(enbPenSize));
}

TEST(CEventStore, redoMapsTheImagesOfTheRedoneEventAgain) {
    TestStore s;
    ASSERT_TRUE(s.event());
    // The position is taken before the write, so it is the start of the packet header. Redo must
    // restore exactly this value, not the payload position.
    uint32_t tonePos = s.curLength;
    ASSERT_TRUE(s.imageStatus(EVS_TONE_OBJ, 41));
    s.mapToneObj[41] = tonePos;
    ASSERT_TRUE(s.event());

    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.mapToneObj.count(41), 0u);
    ASSERT_TRUE(s.redoEvent());
    // The tone is in the stream again, so it is known again: a later stroke
    // refers to it instead of writing a second object with the same serial,
    // and undoing the event once more works.
    ASSERT_EQ(s.mapToneObj.count(41), 1u);
    EXPECT_EQ(s.mapToneObj[41], tonePos);
    EXPECT_TRUE(s.undoEvent());
    EXPECT_EQ(s.mapToneObj.count(41), 0u);
}

// The first event is stored over the empty table's top instead of being added, so this path has to
// drop the redo entries too. Otherwise redo would lead to bytes the new event has overwritten.
TEST(CEventStore, firstEventAfterEverythingWasUndoneDropsTheRedoEntries) {
    TestStore s;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.event(uint8_t(16 + i)));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.undoEvent());
    ASSERT_EQ(s.eventCnt, 0u);
    ASSERT_GT(s.getRedoCnt(), 0);

    ASSERT_TRUE(s.event(19));
    EXPECT_EQ(s.getRedoCnt(), 0);
    EXPECT_FALSE(s.redoEvent());
    EXPECT_EQ(s.eventCnt, 1u);
    EXPECT_EQ(s.headers(), (std::vector<std::pair<int, int>>{{EVG_PAPER, 19}}));
    // And it undoes and redoes as an event of its own.
    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.curLength, 0u);
    ASSERT_TRUE(s.redoEvent());
    // The event has no payload, so its header is the whole stream.
    EXPECT_EQ(s.curLength, 2u);
}

TEST(CEventStore, writingOverUndoneEventsDropsTheirRedo) {
    TestStore s;
    ASSERT_TRUE(s.event(16));
    ASSERT_TRUE(s.event(17));
    ASSERT_TRUE(s.undoEvent());
    ASSERT_EQ(s.getRedoCnt(), 1);
    // A status packet lands on the bytes of the undone event.
    ASSERT_TRUE(s.status(EVS_TRGT_OBJ, 4));
    EXPECT_EQ(s.getRedoCnt(), 0);
    EXPECT_FALSE(s.redoEvent());
}

// Undo cuts back to the start of the last complete event, not merely to its end. The 10 loose
// status bytes and the 2-byte event before them go in a single step.
TEST(CEventStore, undoAlsoDropsStatusPacketsOfAnUnfinishedEvent) {
    TestStore s;
    ASSERT_TRUE(s.event());
    // Status written for an event whose packet then never came.
    ASSERT_TRUE(s.status(EVS_PEN_ATTR, 8));
    s.evEnbStat.include(enbPenAttr);
    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.curLength, 0u);
    EXPECT_FALSE(s.evEnbStat.has(enbPenAttr));
}

TEST(CEventStore, failedVariablePartIsRolledBackToThePacketStart) {
    TestStore s(64);
    ASSERT_TRUE(s.event());
    ASSERT_TRUE(s.status(EVS_PEN_ATTR, 8));
    const uint32_t before = s.curLength;
    // The first segment exists already. The 200-byte name cannot fit in its 64 bytes, so the write
    // needs a segment it will not get.
    s.segmentsLeft = 0;
    SEvLayerCreateEx head = {};
    head.nameLen = 200;
    std::vector<uint8_t> name(200, 0x41);
    EXPECT_FALSE(s.writeEventPacket(EVG_LAYER, 14, &head, sizeof head, name.data(), 200));
    // A partly written packet would leave a header whose length runs past the stream, and later
    // walks would fail on it.
    EXPECT_EQ(s.curLength, before);
    EXPECT_EQ(s.topEventPos, 2u);
    EXPECT_EQ(s.eventCnt, 1u);
    EXPECT_EQ(s.evTopTable.backCnt, 1);
    // The stream still walks; the status packet stays and leads the next event.
    EXPECT_EQ(s.headers(), (std::vector<std::pair<int, int>>{{EVG_PAPER, 16}, {EVG_STATUS, EVS_PEN_ATTR}}));
    s.segmentsLeft = -1;
    ASSERT_TRUE(s.event(17));
    // The new event starts at 2, where the first one ended, and so takes in the status packet that
    // was kept. It ends at 12 + 2 = 14.
    EXPECT_EQ(s.evTopTable.getTopValue(), 2u);
    EXPECT_EQ(s.topEventPos, before + 2);
}

TEST(CEventStore, failedStatusPacketIsRolledBack) {
    TestStore s(64);
    ASSERT_TRUE(s.event());
    s.segmentsLeft = 0;
    std::vector<uint8_t> big(100, 0);
    // The record states the length of its own variable part: 60 at offset 36, matching the 60
    // bytes passed after the 40-byte head.
    putLE32(big.data() + 36, 60);
    // The packet needs 2 + 40 + 60 = 102 bytes, more than the 64-byte segment holds.
    EXPECT_FALSE(s.writeStatusPacket(EVG_STATUS, EVS_PEN5_SHAPE_IMG, big.data(), 40, big.data(), 60));
    EXPECT_EQ(s.curLength, 2u);
    EXPECT_EQ(s.headers().size(), 1u);
}

// An exception while a packet is written warns the user, fails the write
// and leaves the stream as it was before the packet.
TEST(CEventStore, exceptionWhileWritingWarnsAndRollsBack) {
    ScopedUiServices ui;
    TestStore s(64);
    ASSERT_TRUE(s.event());
    s.throwOnSegment = true;
    std::vector<uint8_t> big(80, 0);
    // The exception is caught within the write, so the caller sees only a false return.
    EXPECT_FALSE(s.writeEventPacket(EVG_FILTER_COMPLEX, 99, big.data(), 80));
    EXPECT_EQ(s.curLength, 2u);
    EXPECT_EQ(s.eventCnt, 1u);
    EXPECT_EQ(ui.ui.warnings, (std::vector<std::string>{
                                  "イベント記録中に例外が発生しました\r以降のイベント記録は停止します..."}));
    EXPECT_TRUE(ui.ui.messages.empty());
    // The trace for a developer still says what happened.
    ASSERT_FALSE(ui.ui.debugOutput.empty());
    // The store records on after the failure.
    s.throwOnSegment = false;
    EXPECT_TRUE(s.event());
    EXPECT_EQ(s.eventCnt, 2u);
}

// A write outside recording returns true, so callers can tell "not recording" from a failed write
// and need no status check of their own.
TEST(CEventStore, nothingIsWrittenWhileNotRecording) {
    for (eEvStat st : {esNothing, esPlaying, esEnd}) {
        TestStore s;
        s.curStatus = st;
        EXPECT_TRUE(s.event());
        EXPECT_TRUE(s.status(EVS_PEN_ATTR, 8));
        EXPECT_EQ(s.curLength, 0u);
        EXPECT_EQ(s.eventCnt, 0u);
    }
}

// The save ends at topEventPos, not at curLength, so a half-drawn stroke does not reach the file.
// Here 10 + 14 bytes are complete and the 6 bytes of the stroke packet are left out.
TEST(CEventStore, savingStopsAtTheLastCompleteEvent) {
    ScopedUiServices ui;
    TestStore s(16);
    ASSERT_TRUE(s.status(EVS_PEN_ATTR, 8));
    SEvLayerMove mv = {2, 0, -5, 7};
    ASSERT_TRUE(s.writeEventPacket(EVG_LAYER, 6, &mv, sizeof mv));
    // A stroke still being drawn.
    ASSERT_TRUE(s.writeStatusPacket(EVG_STROKE5, 0, "\x01\x00\x00\x00", 4));
    ASSERT_EQ(s.topEventPos, 24u);
    ASSERT_EQ(s.curLength, 30u);

    CEvVectorSink sink;
    EXPECT_EQ(s.saveDataAll(sink), 24u);
    auto want = s.bytes();
    want.resize(24);
    EXPECT_EQ(sink.bytes, want);
    // One pump before each segment piece.
    EXPECT_EQ(ui.ui.pumps, 2);

    // A sink that takes fewer bytes ends the save.
    CEvVectorSink tight;
    tight.limit = 20;
    // The first piece passes whole, then 4 of the next 8 bytes reach the limit. The return value
    // counts the bytes actually taken.
    EXPECT_EQ(s.saveData(tight, 0, 24), 20u);
    // Nothing past the written bytes.
    CEvVectorSink all;
    // The request is cut to what is written: 30 - 20 = 10 bytes. A start of 31 is past the end and
    // gives 0.
    EXPECT_EQ(s.saveData(all, 20, 1000), 10u);
    EXPECT_EQ(s.saveData(all, 31, 4), 0u);
}

TEST(CEventStore, shrinkKeepsTheSegmentOfTheWritePosition) {
    TestStore s(16);
    std::vector<uint8_t> name(100, 0);
    ASSERT_TRUE(s.event());
    SEvObjName head = {0, 100};
    ASSERT_TRUE(s.writeEventPacket(EVG_LAYER, 26, &head, sizeof head, name.data(), 100));
    ASSERT_TRUE(s.undoEvent());
    ASSERT_EQ(s.curLength, 2u);
    // Undo alone frees no segments; the long packet's bytes are still held for redo.
    ASSERT_GT(s.segments.size(), 1u);
    // The return value says whether a segment was freed, so a second call gives false.
    EXPECT_TRUE(s.shrinkBuffer());
    EXPECT_EQ(s.segments.size(), 1u);
    EXPECT_EQ(s.limitLen, 16u);
    EXPECT_FALSE(s.shrinkBuffer());
    // The undone bytes are gone, so there is nothing to redo into.
    EXPECT_FALSE(s.redoEvent());
    EXPECT_EQ(s.curLength, 2u);
    ASSERT_TRUE(s.event(17));
    EXPECT_EQ(s.headers().size(), 2u);
}

TEST(CEventStore, historyTableCanBeResizedAndCleared) {
    TestStore s;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.event());
    ASSERT_TRUE(s.undoEvent());
    ASSERT_TRUE(s.undoEvent());
    EXPECT_EQ(s.getRedoCnt(), 2);
    // Resizing must carry over both sides of the table, the undone events as well as the ones
    // still in force.
    EXPECT_TRUE(s.changeBufSize(20, 20));
    EXPECT_EQ(s.getRedoCnt(), 2);
    EXPECT_EQ(s.getUndoCnt(), 2);
    ASSERT_TRUE(s.redoEvent());
    EXPECT_EQ(s.eventCnt, 3u);
    EXPECT_TRUE(s.clearRedo());
    EXPECT_EQ(s.getRedoCnt(), 0);
    // With three events to undo, clearUndo refuses and leaves the count as it was, unlike
    // clearRedo.
    EXPECT_FALSE(s.clearUndo());
    EXPECT_EQ(s.getUndoCnt(), 3);
}

// 16 bytes would fit, but they would fill the segment, and the next one must then exist. When it
// cannot be had, the write reports 0 and moves nothing. 15 bytes need no new segment and succeed.
TEST(CEventStore, segmentAllocationFailureIsReported) {
    TestStore s(16);
    s.segmentsLeft = 0;
    std::vector<uint8_t> data(16, 1);
    EXPECT_EQ(s.writeDataEx(0, data.data(), 16), 0u);
    EXPECT_EQ(s.curLength, 0u);
    EXPECT_EQ(s.limitLen, 16u);
    EXPECT_EQ(s.writeDataEx(0, data.data(), 15), 15u);
}

// --- Stroke batches ---------------------------------------------------------

struct BatchCase {
    int points;
    // Expected group and code pairs. Group 17 is a full batch within the stroke and 18 the closing
    // one; the code is the number of points.
    std::vector<std::pair<int, int>> packets;
};

// A full buffer is written only when another point arrives, so the closing packet of a 16-point
// stroke carries all 16 instead of following a full batch with an empty one.
TEST(CEvStrokeBatch, pointsGoInBatchesOfSixteen) {
    const BatchCase k[] = {
        {40, {{17, 16}, {17, 16}, {18, 8}}},
        // The sixteenth point does not flush: that waits for a seventeenth.
        {16, {{18, 16}}},
        {17, {{17, 16}, {18, 1}}},
        {32, {{17, 16}, {18, 16}}},
        {1, {{18, 1}}},
    };
    for (const auto& c : k) {
        SCOPED_TRACE(c.points);
        TestStore s;
        CEvStrokeBatch batch;
        for (int i = 0; i < c.points; ++i)
            ASSERT_TRUE(batch.addPoint(s, {float(i), float(-i), float(i % 5) / 4}));
        // strokeTotalCnt includes points already written out, while strokeCnt counts only those
        // still in the buffer.
        EXPECT_EQ(batch.strokeTotalCnt, uint32_t(c.points));
        // Batches of group 17 go out as part of an unfinished event. Only the closing packet from
        // writeLast counts, which is why one undo removes the whole stroke.
        EXPECT_EQ(s.eventCnt, 0u);
        ASSERT_TRUE(batch.writeLast(s));
        EXPECT_EQ(batch.strokeCnt, 0u);
        EXPECT_EQ(batch.strokeTotalCnt, 0u);
        EXPECT_EQ(s.headers(), c.packets);
        EXPECT_EQ(s.eventCnt, 1u);
        EXPECT_EQ(s.topEventPos, s.curLength);

        // The points come back in order.
        auto b = s.bytes();
        CEvSpanWalker w(b.data(), b.size());
        SEvPacketView v;
        int next = 0;
        while (w.next(v)) {
            SEvStrokePoint pts[16];
            // The header code doubles as the point count here, at most 16, which is the size of
            // pts.
            ASSERT_TRUE(evReadStrokePoints(v.payload, v.len, v.hdr.code, pts));
            for (int i = 0; i < v.hdr.code; ++i, ++next) {
                EXPECT_EQ(pts[i].x, float(next));
                // The pressures are multiples of a quarter, which a float holds exactly, so an
                // exact comparison works.
                EXPECT_EQ(pts[i].p, float(next % 5) / 4);
            }
        }
        EXPECT_EQ(next, c.points);
        // The whole stroke is one event for undo.
        ASSERT_TRUE(s.undoEvent());
        EXPECT_EQ(s.curLength, 0u);
    }
}

// The closing packet is written even with no points left, since it is what completes the event.
TEST(CEvStrokeBatch, strokeWithoutBufferedPointsEndsWithAnEmptyBatch) {
    TestStore s;
    CEvStrokeBatch batch;
    ASSERT_TRUE(batch.writeLast(s));
    EXPECT_EQ(s.headers(), (std::vector<std::pair<int, int>>{{18, 0}}));
}

TEST(CEvStrokeBatch, failedBatchKeepsThePoints) {
    TestStore s(64);
    CEvStrokeBatch batch;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(batch.addPoint(s, {1, 2, 0.5f}));
    s.segmentsLeft = 0;
    // The seventeenth point triggers the write of the first 16. When that fails, the new point is
    // not taken either, so the caller can pass the same point again.
    EXPECT_FALSE(batch.addPoint(s, {1, 2, 0.5f}));
    EXPECT_EQ(batch.strokeCnt, 16u);
    EXPECT_EQ(s.curLength, 0u);
    s.segmentsLeft = -1;
    EXPECT_TRUE(batch.addPoint(s, {1, 2, 0.5f}));
    // The retry wrote the 16 kept points as one packet, so nothing was lost or written twice.
    EXPECT_EQ(batch.strokePacketCnt, 1u);
}

} // namespace
