// The recorder's segmented byte store and its event history.
//
// A recording is one byte stream kept in fixed-size segments (64 KiB for a
// document) that are added as the stream grows and never moved, so a write
// touches at most two segments and recorded bytes are never copied. Packets
// are appended at the write position; status packets (the state an event
// needs) collect after the last complete event and become part of the next
// event when its packet is written. The table of event start positions lets
// undo and redo move the end of the stream back and forth by whole events
// without erasing anything.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "image/ringBuf.h"

// The recorder's trace for internal failures (a refused write, an unknown
// packet): text for a developer watching the process, nothing else.
void evDebugTrace(const char* text);

// One segment of the stream.
class CMemSeg {
public:
    uint8_t* buffer = nullptr;
    uint32_t length = 0;

    // A segment of `length` bytes; invalid when the memory cannot be had.
    explicit CMemSeg(uint32_t length);
    ~CMemSeg();
    CMemSeg(const CMemSeg&) = delete;
    CMemSeg& operator=(const CMemSeg&) = delete;

    // Replaces the buffer by a new one of n bytes; false (old buffer kept)
    // when memory is short.
    bool alloc(uint32_t n);
    void freeBuf();
    bool isValid() const { return buffer != nullptr; }

    // Copy min(n, length - offset) bytes; 0 when invalid or offset >= length.
    uint32_t writeData(const void* source, uint32_t offset, uint32_t n);
    uint32_t readData(uint32_t offset, void* target, uint32_t n) const;
};

// Where saveData puts the stream: an event file or a document being saved.
class IEvByteSink {
public:
    virtual ~IEvByteSink() = default;
    // Returns the number of bytes taken; fewer than n ends the save.
    virtual uint32_t write(const void* data, uint32_t n) = 0;
};

// A sink appending to a byte vector, optionally refusing past a limit.
class CEvVectorSink : public IEvByteSink {
public:
    std::vector<uint8_t> bytes;
    size_t limit = SIZE_MAX;

    uint32_t write(const void* data, uint32_t n) override;
};

class CEventStore {
public:
    // Segments of unitLen bytes; room in the segment list for `limit` bytes
    // (at least 10 segments) before the list itself grows.
    CEventStore(uint32_t unitLen, uint32_t limit);
    virtual ~CEventStore();
    CEventStore(const CEventStore&) = delete;
    CEventStore& operator=(const CEventStore&) = delete;

    std::vector<std::unique_ptr<CMemSeg>> segments;
    uint32_t unitLen = 0;     // segment size
    uint32_t limitLen = 0;    // bytes allocated: segments * unitLen
    uint32_t curLength = 0;   // write position
    uint32_t topEventPos = 0; // end of the last complete event
    uint32_t eventCnt = 0;    // events before topEventPos
    CRingBufDWORD evTopTable; // start offsets of events
    bEvEnbF evEnbStat;        // status records written, player flags
    eEvStat curStatus = esNothing;
    // While recording: serial of a tone or nib image -> stream position of the
    // status packet that carried it, so that later events refer to it by id.
    std::unordered_map<uint32_t, uint32_t> mapToneObj;
    std::unordered_map<uint32_t, uint32_t> mapPenShapeObj;

    bool isInitOK() const { return unitLen > 0; }
    bool isActive() const { return isInitOK() && evTopTable.isValid() && limitLen > 0 && !segments.empty(); }
    bool canRecord() const { return curStatus == esRecording; }
    bool isRecording() const { return isActive() && canRecord(); }
    uint32_t getDataSegCount() const;

    // Frees every segment and zeroes the positions, counters, flags and maps;
    // the status becomes esNothing. The event table keeps its memory.
    void clearStore();
    // Appends one segment; false (nothing changed) when memory is short.
    bool addSegment();

    // Writes at most unitLen bytes at position (not beyond curLength), adding
    // a segment when the write reaches limitLen. Does not move curLength.
    uint32_t writeAt(uint32_t position, const void* source, uint32_t n);
    // Writes n bytes in pieces of at most unitLen; curLength follows each
    // complete piece. Returns the bytes written.
    uint32_t writeDataEx(uint32_t position, const void* source, uint32_t n);
    // Reads n bytes lying within 0 .. curLength; returns the bytes read (0
    // when the range is outside).
    uint32_t readData(uint32_t position, void* target, uint32_t n) const;

    // Payload length of the packet whose header is hdr and whose payload
    // starts at position; -1 for an unknown header or unreadable count fields.
    int32_t getPacketLength(const SEventHdr& hdr, uint32_t position) const;
    // Reads the packet header at position; false when it does not lie below curLength.
    bool readHeader(uint32_t position, SEventHdr& hdr) const;

    // Writes n bytes from position to the sink, letting the window system
    // process pending messages before each piece; returns the bytes taken.
    uint32_t saveData(IEvByteSink& sink, uint32_t position, uint32_t n);
    // Saves the complete events (bytes 0 .. topEventPos).
    uint32_t saveDataAll(IEvByteSink& sink);
    // Frees the segments behind the one holding curLength; true when any went.
    bool shrinkBuffer();

    // An event packet: header, fixed part and variable part, then the event
    // is registered; it includes every status packet written since the last
    // event. True without writing when not recording. A failed write (short
    // of memory, or an exception while writing) returns false and leaves the
    // stream, the counters and the event table as they were; the caller
    // decides what the user is told.
    bool writeEventPacket(uint8_t group, uint8_t code, const void* fixed, uint32_t fixedLen,
                          const void* var = nullptr, uint32_t varLen = 0);
    // A status, information or stroke batch packet: written whole or not at
    // all, not registered.
    bool writeStatusPacket(uint8_t group, uint8_t code, const void* fixed, uint32_t fixedLen,
                           const void* var = nullptr, uint32_t varLen = 0);

    // Event undo and redo, moved together with the document's own history.
    bool undoEvent();
    bool redoEvent();
    int32_t getUndoCnt() const { return evTopTable.backCnt; }
    int32_t getRedoCnt() const { return evTopTable.foreCnt > 1 ? evTopTable.foreCnt - 1 : 0; }
    bool clearUndo() { return evTopTable.clearForeCnt() > 0; }
    bool clearRedo() { return evTopTable.clearForeCnt() > 0; }
    bool changeBufSize(int32_t backMax, int32_t foreMax) { return evTopTable.realloc(backMax, foreMax); }

    // Clears the written flags of the status packets in [p, p + n) and forgets
    // the tone and nib images they carried, so that later events write them
    // again. False, with nothing changed, when a packet cannot be walked or an
    // image's serial is not known.
    bool clearStatusFlags(uint32_t p, uint32_t n);

protected:
    // A new segment (null or invalid when memory is short). Tests replace it.
    virtual std::unique_ptr<CMemSeg> newSegment(uint32_t len);

    // Calls fn(pos, hdr, payloadPos, len) for each packet in [p, p + n); false
    // when a packet cannot be walked or does not end inside the span, or when
    // fn returns false.
    template <class Fn> bool walkPackets(uint32_t p, uint32_t n, Fn&& fn) const;
    bool writePacket(uint8_t group, uint8_t code, const void* fixed, uint32_t fixedLen, const void* var,
                     uint32_t varLen, bool isEvent);
    bool readSerial(uint32_t payloadPos, uint32_t& serial) const;
    bool checkStatusSpan(uint32_t p, uint32_t n) const;
    void applyStatusClear(uint32_t p, uint32_t n);
    // Puts the serials of the tone and nib images in [p, p + n) back into the
    // maps (a redone event carries them again).
    bool mapStatusObjects(uint32_t p, uint32_t n);
};

template <class Fn> bool CEventStore::walkPackets(uint32_t p, uint32_t n, Fn&& fn) const {
    const uint64_t end = uint64_t(p) + n;
    if (end > curLength) return false;
    uint64_t pos = p;
    while (pos < end) {
        SEventHdr hdr;
        if (!readHeader(uint32_t(pos), hdr)) return false;
        const uint32_t payloadPos = uint32_t(pos + sizeof hdr);
        const int32_t len = getPacketLength(hdr, payloadPos);
        if (len < 0) return false;
        const uint64_t next = uint64_t(payloadPos) + uint32_t(len);
        if (next > end) return false;
        if (!fn(uint32_t(pos), hdr, payloadPos, uint32_t(len))) return false;
        pos = next;
    }
    return true;
}

// The points of the stroke being recorded: the recorder buffers up to 16 and
// writes them as a full batch (17/16) when the next point arrives; the end of
// the stroke writes the rest as the last batch (18/count), which registers the
// whole stroke as one event.
class CEvStrokeBatch {
public:
    SEvStrokePoint strokeList[EV_STROKE_BATCH_MAX] = {};
    uint32_t strokeCnt = 0;       // points in strokeList
    uint32_t strokeTotalCnt = 0;  // points of the stroke so far
    uint32_t strokePacketCnt = 0; // full batches written

    void reset() { strokeCnt = strokeTotalCnt = strokePacketCnt = 0; }
    // Buffers one point, writing the 16 buffered points first when full.
    bool addPoint(CEventStore& store, const SEvStrokePoint& pt);
    // Writes the buffered points as the last batch; the counters start over
    // whatever the result.
    bool writeLast(CEventStore& store);
};
