// The event chunk: segmented and raw chunks written and read back, their
// blocks laid out as the record tables give them, and the refusals of the
// readers (version, flags, sizes, a recorder of another segment size).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/evntChunk.h"
#include "events/evntMngr.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "support/BlockTestSupport.h"
#include "support/RecordingUiServices.h"

namespace {

// A recorder holding n bytes of a stream (not real packets: the chunk does
// not look inside) counted as events.
std::unique_ptr<CEventMngr> recorderWith(uint32_t n, uint32_t unitLen = 65536, uint32_t events = 9) {
    auto rec = std::make_unique<CEventMngr>(nullptr, unitLen, 16 * unitLen);
    EXPECT_TRUE(rec->start(nullptr, nullptr, 8, 8));
    rec->curStatus = esRecording;
    std::vector<uint8_t> data(n);
    // The low byte of i * 131 repeats after 256 bytes. The i >> 9 term changes the pattern every
    // 512 bytes, so the first two 65536-byte segments differ and swapping them would be noticed.
    for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t((i * 131) ^ (i >> 9));
    if (n) {
        EXPECT_EQ(rec->writeDataEx(0, data.data(), n), n);
    }
    // The position and the count are set by hand because raw bytes, not packets, were written.
    // streamOf takes the stream's length from topEventPos, so it has to match n.
    rec->topEventPos = n;
    rec->eventCnt = events;
    return rec;
}

std::vector<uint8_t> streamOf(const CEventMngr& rec) {
    std::vector<uint8_t> b(rec.topEventPos);
    // An empty stream is returned without calling readData.
    if (!b.empty()) rec.readData(0, b.data(), uint32_t(b.size()));
    return b;
}

} // namespace

TEST(EvntChunk, SegmentedChunkSplitsTheStreamIntoUnitLengths) {
    ScopedUiServices ui;
    // Two full units and 10 bytes over give three segments, the last one short.
    auto rec = recorderWith(65536 * 2 + 10);
    TMemoryStream s;
    ASSERT_EQ(writeEventChunkSegmented(s, *rec, 300, 200, -1, -1, nullptr), BLK_OK);
    const std::vector<uint8_t> b = bytesOf(s);
    // The head takes 56 bytes: tag and length field, 8 together, and the 48 bytes that the length
    // field counts.
    ASSERT_GE(b.size(), 56u);
    EXPECT_EQ(std::memcmp(b.data(), "QEVP", 4), 0);
    EXPECT_EQ(getLE32(&b[4]), 48u);
    EXPECT_EQ(getLE32(&b[8]), 300u);
    EXPECT_EQ(getLE32(&b[12]), 200u);
    EXPECT_EQ(getLE16(&b[16]), 71);
    EXPECT_EQ(getLE16(&b[18]), 0x4000);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 24), (std::vector<uint8_t>{5, 0, 5, 2}));
    EXPECT_EQ(getLE32(&b[24]), 9u);
    EXPECT_EQ(getLE32(&b[28]), 65536u * 2 + 10);
    EXPECT_EQ(getLE32(&b[40]), 3u);
    EXPECT_EQ(getLE32(&b[44]), 65536u);
    size_t at = 56;
    const uint32_t raws[] = {65536, 65536, 10}, offsets[] = {0, 65536, 131072};
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(at + 28, b.size());
        EXPECT_EQ(std::memcmp(&b[at], "QBEV", 4), 0);
        // The packed size is stored unrounded, while the block's length field counts the data
        // rounded up to 4 plus the 20 head bytes behind it. A packed size of 10 would give 12 + 20
        // = 32, and the next block would start 40 bytes on.
        const uint32_t packed = getLE32(&b[at + 16]);
        EXPECT_EQ(getLE32(&b[at + 4]), ((packed + 3) & ~3u) + 20);
        EXPECT_EQ(getLE32(&b[at + 8]), offsets[i]);
        EXPECT_EQ(getLE32(&b[at + 12]), raws[i]);
        for (uint32_t p = packed; p < ((packed + 3) & ~3u); ++p) EXPECT_EQ(b[at + 28 + p], 0);
        at += 8 + getLE32(&b[at + 4]);
    }
    // The walk by length fields has to end exactly at the stream's end, so nothing follows the
    // third segment.
    EXPECT_EQ(at, b.size());

    auto back = recorderWith(0);
    s.Seek(0, soBeginning);
    ASSERT_EQ(readEventChunk(s, *back, nullptr, true), BLK_OK);
    EXPECT_EQ(streamOf(*back), streamOf(*rec));
    EXPECT_EQ(back->eventCnt, 9u);
    // The head's flags are handed on to the recorder that loads the chunk.
    EXPECT_EQ(back->fileExtFlags, 0x4000);
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(EvntChunk, RawChunkRoundTripAndLayout) {
    auto rec = recorderWith(10, 65536, 2);
    TMemoryStream s;
    ASSERT_EQ(writeEventChunkRaw(s, *rec, 4, 5), BLK_OK);
    const std::vector<uint8_t> b = bytesOf(s);
    // The raw head is 40 bytes, and the 10 data bytes are padded to 12. The length field counts
    // what follows its own 8 bytes, 32 + 12 = 44, while the data size at byte 28 stays 10.
    ASSERT_EQ(b.size(), 40u + 12);
    EXPECT_EQ(std::memcmp(b.data(), "QEVS", 4), 0);
    EXPECT_EQ(getLE32(&b[4]), 12u + 32);
    EXPECT_EQ(getLE16(&b[16]), 71);
    EXPECT_EQ(getLE16(&b[18]), 0);
    EXPECT_EQ(getLE32(&b[28]), 10u);
    // Bytes 50 and 51 are the padding behind the 10 data bytes, and it has to be 0.
    EXPECT_EQ(b[50], 0);
    EXPECT_EQ(b[51], 0);
    auto back = recorderWith(0);
    s.Seek(0, soBeginning);
    ASSERT_EQ(readEventChunk(s, *back, nullptr, true), BLK_OK);
    EXPECT_EQ(streamOf(*back), streamOf(*rec));
    EXPECT_EQ(back->eventCnt, 2u);
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(EvntChunk, ReadersRefuseWhatTheHeadContradicts) {
    ScopedUiServices ui;
    auto rec = recorderWith(100);
    TMemoryStream seg, raw;
    ASSERT_EQ(writeEventChunkSegmented(seg, *rec, 1, 1, -1, -1, nullptr), BLK_OK);
    ASSERT_EQ(writeEventChunkRaw(raw, *rec, 1, 1), BLK_OK);
    const std::vector<uint8_t> segBytes = bytesOf(seg), rawBytes = bytesOf(raw);
    // Both version cases use this copy, so only checkVersion decides between refusal and success.
    std::vector<uint8_t> seg72 = segBytes;
    putLE16(&seg72[16], 72);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool checkVersion;
        uint32_t unitLen;
        int32_t code;
    } cases[] = {
        {"version 72 for playback", seg72, true, 65536, BLK_BAD_VERSION},
        {"version 72 from a document", seg72, false, 65536, BLK_OK},
        {"segment size of another recorder", segBytes, false, 32768, EVC_ERR_SEGMENT_SIZE},
        {"raw length field 31 + data",
         [&] {
             auto b = rawBytes;
             // The smallest length that fits 100 data bytes is 32 + 100, so this is one byte too
             // few.
             putLE32(&b[4], 31 + 100);
             return b;
         }(),
         true, 65536, BLK_BAD_SIZE},
        {"raw flags",
         [&] {
             auto b = rawBytes;
             putLE16(&b[18], 1);
             return b;
         }(),
         true, 65536, EVC_ERR_FLAGS},
        {"raw data beyond the stream",
         [&] {
             auto b = rawBytes;
             // Data size and length field are raised together, 5000 + 32 = 5032. They still agree
             // with each other, so the refusal comes from the stream running out and not from the
             // size check.
             putLE32(&b[28], 5000);
             putLE32(&b[4], 5032);
             return b;
         }(),
         true, 65536, EVC_ERR_SHORT_DATA},
        {"no segments",
         [&] {
             auto b = segBytes;
             putLE32(&b[40], 0);
             return b;
         }(),
         false, 65536, EVC_ERR_NOTHING},
        {"more segments than the data needs",
         [&] {
             auto b = segBytes;
             // 100 bytes fit into one unit of 65536, so a count of 5 contradicts the data size in
             // the same head.
             putLE32(&b[40], 5);
             return b;
         }(),
         false, 65536, EVC_ERR_INCONSISTENT},
        {"segment of another raw size",
         [&] {
             auto b = segBytes;
             // The first segment block starts at 56, and its raw size is 12 bytes in. The stream
             // holds 100 bytes, so the only segment has to say 100.
             putLE32(&b[56 + 12], 99);
             return b;
         }(),
         false, 65536, EVC_ERR_SEGMENT_SIZE},
        {"packed size beyond the block",
         [&] {
             auto b = segBytes;
             putLE32(&b[56 + 16], 100000);
             return b;
         }(),
         false, 65536, EVC_ERR_SEGMENT},
        {"segment length beyond the stream",
         [&] {
             auto b = segBytes;
             // 60000 is a length a segment could have, so it passes the bound and fails only when
             // the bytes run out. The much larger value further down is refused by the bound
             // itself, with another code.
             putLE32(&b[56 + 4], 60000);
             return b;
         }(),
         false, 65536, BLK_SHORT_READ},
        // The length field once went below zero and the packed size had no
        // bound: both are checked against what a segment can need.
        {"segment length field under its head",
         [&] {
             auto b = segBytes;
             // The segment head has 20 bytes behind the length field, so 19 is the largest value
             // that is too small.
             putLE32(&b[56 + 4], 19);
             return b;
         }(),
         false, 65536, BLK_BAD_SIZE},
        {"segment length beyond what a segment can pack to",
         [&] {
             auto b = segBytes;
             putLE32(&b[56 + 4], 0xFFFFFFF0u);
             return b;
         }(),
         false, 65536, BLK_BAD_SIZE},
        {"segment from another offset",
         [&] {
             auto b = segBytes;
             // The first segment has to start at offset 0 of the stream.
             putLE32(&b[56 + 8], 4);
             return b;
         }(),
         false, 65536, EVC_ERR_INCONSISTENT},
        {"thumbnail block shorter than its head",
         [&] {
             std::vector<uint8_t> b = {'Q', 'T', 'N', 'L', 31, 0, 0, 0};
             b.resize(40);
             b.insert(b.end(), segBytes.begin(), segBytes.end());
             return b;
         }(),
         false, 65536, BLK_BAD_SIZE},
        {"segment of another tag",
         [&] {
             auto b = segBytes;
             b[56] = 'X';
             return b;
         }(),
         false, 65536, BLK_BAD_TAG},
        {"head of another tag",
         [&] {
             auto b = segBytes;
             b[3] = 'X';
             return b;
         }(),
         false, 65536, BLK_BAD_TAG},
        {"short head", std::vector<uint8_t>(segBytes.begin(), segBytes.begin() + 30), false, 65536,
         BLK_SHORT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder's segment size comes from the case, as one row loads a 65536-byte chunk
        // into a recorder with units of 32768.
        auto back = recorderWith(0, c.unitLen);
        TMemoryStream s;
        loadBytes(s, c.bytes);
        EXPECT_EQ(readEventChunk(s, *back, nullptr, c.checkVersion), c.code);
        // The two version cases stop here: their bytes are otherwise whole, and version 72 is
        // accepted from a document, so the refusal expected below does not apply to them.
        if (c.code == BLK_OK || c.code == BLK_BAD_VERSION) continue;
        // The document's form leaves the stream at the chunk and no stream.
        s.Seek(0, soBeginning);
        // The recorder is the one the first read has just used. An end position of 0 therefore
        // also shows that the document's form clears what an earlier attempt may have left.
        EXPECT_NE(loadDocumentEvents(s, *back, nullptr), BLK_OK);
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(back->topEventPos, 0u);
    }
}

TEST(EvntChunk, ThumbnailBeforeTheChunkIsPassedOver) {
    ScopedUiServices ui;
    auto rec = recorderWith(300);
    TMemoryStream s;
    ByteWriter t;
    t.bytes("QTNL", 4);
    // The length field counts only the 60 bytes behind it, so the reader has to pass over 68 bytes
    // to reach the event chunk.
    t.u32(60);
    t.zeros(60);
    s.WriteBuffer(t.data().data(), int64_t(t.size()));
    ASSERT_EQ(writeEventChunkSegmented(s, *rec, 1, 1, -1, -1, nullptr), BLK_OK);
    s.Seek(0, soBeginning);
    auto back = recorderWith(0);
    ASSERT_EQ(readEventChunk(s, *back, nullptr, true), BLK_OK);
    EXPECT_EQ(streamOf(*back), streamOf(*rec));
}

TEST(EvntChunk, NothingToWrite) {
    auto rec = recorderWith(0);
    TMemoryStream s;
    // The recorder claims 9 events but holds no bytes. The refusal goes by the stream, not by the
    // count, and comes before anything is written.
    EXPECT_EQ(writeEventChunkSegmented(s, *rec, 1, 1, -1, -1, nullptr), EVC_ERR_NOTHING);
    EXPECT_EQ(s.Size(), 0);
}

// A chunk that breaks off keeps the segments that arrived and counts only
// the events complete among them, not the head's count.
TEST(EvntChunk, ABrokenOffLoadCountsTheEventsThatArrived) {
    ScopedUiServices ui;
    // Segments of 64 bytes let a handful of packets run across a segment's end.
    auto rec = recorderWith(0, 64);
    const uint8_t idx[4] = {1, 0, 2, 0};
    uint8_t point[12] = {};
    // 6 + 6 + 14 + 14 + 6 + 14 bytes, then a second batch across the first
    // segment's end: four events complete in the first 64 bytes (the stroke
    // of the two batches counts once), the stroke after them still open.
    ASSERT_TRUE(rec->writeEventPacket(EVG_LAYER, 3, idx, 4));
    ASSERT_TRUE(rec->writeEventPacket(EVG_LAYER, 3, idx, 4));
    // An open batch goes in as a status packet and only the closing one as an event packet, which
    // is how a stroke of several batches stays one event.
    ASSERT_TRUE(rec->writeStatusPacket(EVG_STROKE_BATCH, 1, point, 12));
    ASSERT_TRUE(rec->writeEventPacket(EVG_STROKE_LAST, 1, point, 12));
    ASSERT_TRUE(rec->writeEventPacket(EVG_LAYER, 3, idx, 4));
    ASSERT_TRUE(rec->writeStatusPacket(EVG_STROKE_BATCH, 1, point, 12));
    ASSERT_TRUE(rec->writeStatusPacket(EVG_STROKE_BATCH, 1, point, 12));
    ASSERT_TRUE(rec->writeEventPacket(EVG_STROKE_LAST, 1, point, 12));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(rec->writeEventPacket(EVG_LAYER, 3, idx, 4));
    // The 148 bytes split into segments of 64, 64 and 20. The first ends 4 bytes into the batch
    // that starts at 60.
    ASSERT_EQ(rec->topEventPos, 6u + 6 + 14 + 14 + 6 + 14 + 14 + 14 + 60);
    TMemoryStream s;
    ASSERT_EQ(writeEventChunkSegmented(s, *rec, 1, 1, -1, -1, nullptr), BLK_OK);
    const std::vector<uint8_t> whole = bytesOf(s);
    // Cut inside the second segment's block.
    const size_t secondBlock = 56 + 8 + getLE32(&whole[56 + 4]);
    // The 30 bytes keep the second block's 28 head bytes and 2 more, so its sizes can be read but
    // its data breaks off.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(secondBlock + 30));
    auto back = recorderWith(0, 64);
    loadBytes(s, cut);
    EXPECT_EQ(readEventChunk(s, *back, nullptr, true), BLK_SHORT_READ);
    EXPECT_EQ(back->topEventPos, 64u);
    EXPECT_EQ(back->eventCnt, 4u);
    // The stream is left at the start of the block that broke off, not at the cut.
    EXPECT_EQ(s.Position(), int64_t(secondBlock));
    // Whole, the head's count holds.
    loadBytes(s, whole);
    // The recorder still holds the 64 bytes and 4 events of the broken load. The count expected
    // next is the head's alone, so a new load replaces the earlier content instead of adding to
    // it.
    ASSERT_EQ(readEventChunk(s, *back, nullptr, true), BLK_OK);
    EXPECT_EQ(back->eventCnt, rec->eventCnt);
}
