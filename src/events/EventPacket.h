// Packet lengths and walking of drawing-event streams.
//
// Packets carry no length of their own: the payload length follows from the
// header and, for packets with a variable part, from one or two count fields
// of the fixed part. getPacketLength knows every layout of evnt.h; it is the
// one place that decides how far a reader skips, so it must never trust a
// field it could not read and never return a length that wrapped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "events/evnt.h"

// How the payload length of one (group, code) is computed: base plus up to
// two terms, each a little-endian count field of the fixed part times a
// factor.
struct SEvLenTerm {
    uint16_t off;  // offset of the field in the payload
    uint8_t width; // 2 or 4 bytes
    uint8_t mul;   // bytes per counted unit
};

struct SEvLenRule {
    bool valid = false;
    int32_t base = 0;
    uint8_t terms = 0;
    SEvLenTerm term[2] = {};

    // Payload bytes a reader must have to evaluate the rule (0 for a fixed length).
    uint32_t fieldBytes() const {
        uint32_t need = 0;
        for (uint8_t i = 0; i < terms; ++i) {
            uint32_t end = uint32_t(term[i].off) + term[i].width;
            if (end > need) need = end;
        }
        return need;
    }
};

// The most payload bytes any rule needs to read its count fields: those of the
// outline glyph record, whose count lies deepest.
constexpr uint32_t EV_LEN_FIELDS_MAX = offsetof(SEvFontText2Head, n) + sizeof(SEvFontText2Head::n);

// The length rule of a header; invalid for an unknown group or code.
SEvLenRule getPacketLenRule(uint8_t group, uint8_t code);

// Payload length of the packet with this header whose payload begins at
// `payload`, of which `avail` bytes can be read. -1 for an unknown group or
// code, when the count fields lie beyond `avail`, or when the length would not
// fit a signed 32-bit value. The payload itself may be longer than `avail`:
// only the fields are read.
int32_t getPacketLength(uint8_t group, uint8_t code, const void* payload, size_t avail);
inline int32_t getPacketLength(const SEventHdr& hdr, const void* payload, size_t avail) {
    return getPacketLength(hdr.group, hdr.code, payload, avail);
}

// Evaluates a rule on the bytes of its count fields (at least fieldBytes()).
int32_t evalPacketLenRule(const SEvLenRule& rule, const uint8_t* fields);

// One packet of a span.
struct SEvPacketView {
    uint32_t pos = 0; // of the header
    SEventHdr hdr = {0, 0};
    uint32_t len = 0; // payload bytes
    const uint8_t* payload = nullptr;
};

// Walks the packets of a byte span in memory. next() stops at the end of the
// span (done() true) or at the first packet whose header, length fields or
// payload do not fit the span or whose group or code is unknown (failed()
// true); it never reads outside the span.
class CEvSpanWalker {
public:
    CEvSpanWalker(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    bool next(SEvPacketView& out);
    bool done() const { return m_pos == m_size && !m_failed; }
    bool failed() const { return m_failed; }
    size_t pos() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

// Stroke point batches: group 17 (a full batch) and group 18 (the last one);
// the code is the number of points, 12 bytes each.
constexpr uint32_t evStrokeBatchLength(uint32_t count) {
    return count * uint32_t(sizeof(SEvStrokePoint));
}

// Copies the points of a batch payload to out (room for `count` points).
// False unless the payload holds exactly `count` points.
bool evReadStrokePoints(const uint8_t* payload, uint32_t len, uint8_t count, SEvStrokePoint* out);

// n rounded up to even, as packed images and names are stored.
constexpr uint32_t evRoundEven(uint32_t n) {
    return n + (n & 1u);
}
