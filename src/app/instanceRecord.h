// The requests a second start sends to the running instance over the local
// socket, parsed from the bytes as they arrive. Plain code: the socket
// belongs to the caller, and anyone who can reach the socket can send
// anything, so every record is checked before it is believed.
//
// The wire records, all little-endian:
//   query     'Q' u32 wParam u32 lParam
//   hand-over 'F' u32 cbData, cbData bytes (the name as UTF-16, then the
//             first byte of its zero unit: cbData = 2 x length + 1)
//   restore   'A'
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The most units of a handed-over name the receiver keeps.
inline constexpr size_t kHandOverNameUnits = 260;
// A hand-over record larger than this is not ours: the connection is dropped.
inline constexpr uint32_t kHandOverMaxRecord = 64 * 1024;

struct SInstanceRequest {
    enum TKind : uint8_t { rqQuery, rqOpenFile, rqRestore };
    TKind kind = rqQuery;
    uint32_t wParam = 0, lParam = 0;
    // The name up to its first zero unit, or to the record's end (an odd
    // last byte is the low byte of a unit); at most kHandOverNameUnits.
    std::u16string name;
    // The record's name ran on past kHandOverNameUnits: name holds only its
    // start, which names another file.
    bool nameCut = false;
};

enum TInstanceParse {
    ipTaken,    // one whole request; used := its length in bytes
    ipNeedMore, // the request at the front is not whole yet
    ipRefused   // not a request of ours: the connection is to be dropped
};

// The request at the front of size bytes at data.
TInstanceParse parseInstanceRequest(const uint8_t* data, size_t size, SInstanceRequest& out, size_t& used);

// The name of a hand-over record's cbData bytes (see SInstanceRequest).
std::u16string handOverNameOf(const uint8_t* data, size_t size, bool* cut = nullptr);
