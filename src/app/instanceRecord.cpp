/*
 * Parses one request from the front of a byte buffer that may still be filling. The first byte
 * picks the record kind; a short record asks for more with used at 0, and a whole one reports its
 * length so the caller can drop those bytes and parse again.
 */
#include "app/instanceRecord.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::u16string handOverNameOf(const uint8_t* data, size_t size, bool* cut) {
    std::u16string name;
    bool runsOn = false;
    // An odd last byte stands alone as a low byte: 41 00 42 gives A, then B.
    for (size_t at = 0; at < size; at += 2) {
        const char16_t u = char16_t(data[at] | (at + 1 < size ? uint32_t(data[at + 1]) << 8 : 0u));
        if (u == 0) break;
        if (name.size() == kHandOverNameUnits) {
            runsOn = true;
            break;
        }
        name.push_back(u);
    }
    if (cut) *cut = runsOn;
    return name;
}

TInstanceParse parseInstanceRequest(const uint8_t* data, size_t size, SInstanceRequest& out, size_t& used) {
    used = 0;
    if (size == 0) return ipNeedMore;
    out = SInstanceRequest{};
    switch (data[0]) {
    case 'Q':
        if (size < 9) return ipNeedMore;
        out.kind = SInstanceRequest::rqQuery;
        out.wParam = le32(data + 1);
        out.lParam = le32(data + 5);
        used = 9;
        return ipTaken;
    case 'F': {
        if (size < 5) return ipNeedMore;
        const uint32_t cb = le32(data + 1);
        // Refused as soon as the head is in: waiting for the rest would let
        // a peer make the receiver hold any amount it names.
        if (cb > kHandOverMaxRecord) return ipRefused;
        // size is at least 5 here, so the subtraction cannot wrap. With cb 3, 8 bytes are a whole
        // record.
        if (size - 5 < cb) return ipNeedMore;
        out.kind = SInstanceRequest::rqOpenFile;
        out.name = handOverNameOf(data + 5, cb, &out.nameCut);
        used = 5 + size_t(cb);
        return ipTaken;
    }
    case 'A':
        out.kind = SInstanceRequest::rqRestore;
        used = 1;
        return ipTaken;
    default:
        return ipRefused;
    }
}
