// Walking a drawing-event stream. Input: the raw bytes of a stream, as an
// event file or a document carries them. The walk over memory and the walk
// over the segmented store (small segments, so packets straddle segment ends)
// must agree packet for packet, never read outside the bytes, and the status
// walk of event undo must cope with whatever the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "events/evntStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(buf.get(), data, size);

    CEvSpanWalker walker(buf.get(), size);
    SEvPacketView v;
    size_t packets = 0;
    size_t end = 0;
    while (walker.next(v)) {
        if (size_t(v.pos) + 2 + v.len > size) __builtin_trap();
        if (v.hdr.group == EVG_STROKE_BATCH || v.hdr.group == EVG_STROKE_LAST) {
            SEvStrokePoint pts[255];
            if (!evReadStrokePoints(v.payload, v.len, v.hdr.code, pts)) __builtin_trap();
        }
        ++packets;
        end = size_t(v.pos) + 2 + v.len;
    }

    if (size > (1u << 20)) return 0;
    CEventStore store(64, 1024);
    store.evTopTable.alloc(8, 8);
    store.addSegment();
    store.curStatus = esRecording;
    if (size && store.writeDataEx(0, buf.get(), uint32_t(size)) != size) return 0;

    uint32_t pos = 0;
    size_t storePackets = 0;
    for (;;) {
        SEventHdr hdr;
        if (!store.readHeader(pos, hdr)) break;
        int32_t len = store.getPacketLength(hdr, pos + 2);
        if (len < 0 || uint64_t(pos) + 2 + uint32_t(len) > store.curLength) break;
        pos += 2 + uint32_t(len);
        ++storePackets;
    }
    if (storePackets != packets || pos != end) __builtin_trap();

    // Treat the walkable part as one recorded event and undo it: the status
    // walk runs over everything written, damaged tail included.
    store.clearStatusFlags(0, pos);
    if (pos > 0) {
        store.evTopTable.setValue(0);
        store.eventCnt = 1;
        store.topEventPos = pos;
        if (store.undoEvent() && (store.curLength != 0 || store.eventCnt != 0)) __builtin_trap();
    }
    return 0;
}
