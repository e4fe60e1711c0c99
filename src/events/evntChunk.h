// The event chunk: how a recorded stream leaves memory, inside a native
// document or an event file. "QEVP" holds the stream in packed segments
// ("QBEV" blocks following its head), "QEVS" holds it raw.
//
// The readers treat the bytes as hostile: every size is checked against
// what remains and against the recorder's own segment size before anything
// is allocated, and a failed read leaves the stream where the chunk began.
#pragma once

#include <cstdint>

#include "platform/blockFile.h"

class TStream;
class CEventMngr;

inline constexpr uint32_t QEVP_TAG = blockTag("QEVP");
inline constexpr uint32_t QEVS_TAG = blockTag("QEVS");
inline constexpr uint32_t QBEV_TAG = blockTag("QBEV");
inline constexpr uint32_t EV_CHUNK_HEAD_QEVP = 56;
inline constexpr uint32_t EV_CHUNK_HEAD_QEVS = 40;
inline constexpr uint32_t EV_SEGMENT_HEAD = 28;
// Newest stream version this program reads for playback.
inline constexpr uint32_t EV_CHUNK_MAX_VERSION = 71;

// Codes of the chunk readers and writers beside the shared block-file codes.
enum TEvChunkCode : int32_t {
    EVC_ERR_FLAGS = 15, // a raw chunk with flags other than 0
    EVC_ERR_NO_RECORDER = 40,
    EVC_ERR_SHORT_DATA = 41, // fewer stream bytes than the head states
    EVC_ERR_NOTHING = 42,    // nothing to write, or a segmented chunk without segments
    EVC_ERR_SEGMENT = 43,    // a segment could not be read completely
    EVC_ERR_SEGMENT_SIZE = 44,
    EVC_ERR_STORE = 45, // unpacked data could not be stored completely
    // The head's counts contradict each other (segments for more or less
    // than the data length, a segment beyond it).
    EVC_ERR_INCONSISTENT = 46,
};

// What the chunk head tells about the stream.
struct SEvChunkInfo {
    uint32_t tag = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t version = 0;
    uint16_t flags = 0;
    uint32_t eventCount = 0;
    uint32_t dataLength = 0;
};

// Packed bytes one segment may take in a file: what the packer can make of
// a segment of unitLen bytes, and the padding.
uint32_t evSegmentPackedCap(uint32_t unitLen);

// The stream a chunk carries: the recorder's bytes 0 .. storeLength - 1,
// then `tail` (the end packet that closes an event file, which never enters
// the recorder), `events` events in all.
struct SEvChunkSource {
    CEventMngr& rec;
    uint32_t storeLength = 0;
    uint32_t events = 0;
    const uint8_t* tail = nullptr;
    uint32_t tailLength = 0;

    // The recorder's complete events.
    explicit SEvChunkSource(CEventMngr& r);
    uint64_t length() const { return uint64_t(storeLength) + tailLength; }
    // Copies n bytes from position pos of the stream; the number copied.
    uint32_t read(uint32_t pos, void* out, uint32_t n) const;
};

// The "QEVP" head and one "QBEV" block per segment. version: 0..71 as
// given, else the recorder's fileVersion but at least 71; flags -1: 0x4000.
// EVC_ERR_NOTHING without complete events, BLK_SHORT_WRITE, BLK_NO_MEMORY.
int32_t writeEventChunkSegmented(TStream& s, const SEvChunkSource& src, int32_t width, int32_t height,
                                 int32_t version, int32_t flags, IBlockProgress* progress);
int32_t writeEventChunkSegmented(TStream& s, CEventMngr& rec, int32_t width, int32_t height, int32_t version,
                                 int32_t flags, IBlockProgress* progress);
// The "QEVS" head, the stream, the padding.
int32_t writeEventChunkRaw(TStream& s, const SEvChunkSource& src, int32_t width, int32_t height);
int32_t writeEventChunkRaw(TStream& s, CEventMngr& rec, int32_t width, int32_t height);

// Reads 40 bytes of a chunk head (passing over a "QTNL" block first); the
// tag must then be "QEVP" or "QEVS". The stream stays behind the 40 bytes.
int32_t readChunkHead(TStream& s, uint8_t (&head)[40]);
// Reads one chunk into the recorder, replacing its stream. With
// checkVersion a version above 71 is refused (BLK_BAD_VERSION). Every
// segment must lie where its offset field says and hold no more packed
// bytes than a segment can need. A segmented chunk that breaks off keeps the
// bytes that arrived, counted as the complete events among them. A stream
// longer than the current read budget allows is refused whole
// (BLK_MEMORY_BUDGET) before a byte of it is stored.
int32_t readEventChunk(TStream& s, CEventMngr& rec, IBlockProgress* progress, bool checkVersion,
                       SEvChunkInfo* info = nullptr);
// The document reader's form: no version check; on failure the stream is
// put back where the chunk began and the recorder holds no stream.
int32_t loadDocumentEvents(TStream& s, CEventMngr& rec, IBlockProgress* progress);
