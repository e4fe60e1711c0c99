#include "events/evntChunk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "document/readBudget.h"
#include "events/evntMngr.h"
#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/UiServices.h"
#include "platform/blockFile.h"

namespace {

constexpr uint16_t kDefaultChunkFlags = 0x4000;
constexpr uint32_t kPadTo4(uint32_t n) {
    return (4 - (n & 3)) & 3;
}

// The fields both heads share, behind the tag and length.
void putCommon(ByteWriter& w, int32_t width, int32_t height, uint16_t version, uint16_t flags,
               const SEvChunkSource& src) {
    w.u32(uint32_t(width));
    w.u32(uint32_t(height));
    w.u16(version);
    w.u16(flags);
    const uint8_t appVer[4] = {5, 0, 5, 2};
    w.bytes(appVer, 4);
    w.u32(src.events);
    w.u32(uint32_t(src.length()));
    w.zeros(8);
}

SEvChunkInfo decodeCommon(const uint8_t* head) {
    ByteReader r(head, 40);
    SEvChunkInfo i;
    i.tag = r.u32();
    r.skip(4);
    i.width = r.u32();
    i.height = r.u32();
    i.version = r.u16();
    i.flags = r.u16();
    r.skip(4);
    i.eventCount = r.u32();
    i.dataLength = r.u32();
    return i;
}

bool writeAll(TStream& s, const ByteWriter& w) {
    return s.WriteBuffer(w.data().data(), int64_t(w.size()));
}

// The store emptied for a loaded stream: no segments but one, no counters.
bool restartStore(CEventMngr& rec) {
    rec.clearStore();
    return rec.addSegment();
}

// Puts the player at the start of the bytes that arrived.
void setupPlayPos(CEventMngr& rec, uint32_t length, uint32_t events) {
    rec.curLength = length;
    rec.topEventPos = length;
    rec.eventCnt = events;
    rec.playTopPos = rec.playEventTop = rec.playEventCnt = 0;
}

// The complete events among the first `length` bytes of the store, as the
// player counts them: every packet but status, information and stroke
// points is an event, and a stroke (its begin and point batches) counts once,
// when its last batch or the next other packet ends it. A stroke still open
// at the end, and a packet that cannot be walked, end the count.
uint32_t countCompleteEvents(const CEventStore& rec, uint32_t length) {
    uint32_t events = 0, pos = 0;
    bool stroke = false;
    while (pos < length) {
        SEventHdr hdr;
        if (!rec.readHeader(pos, hdr)) break;
        const int32_t len = rec.getPacketLength(hdr, pos + 2);
        if (len < 0 || uint64_t(pos) + 2 + uint32_t(len) > length) break;
        pos += 2 + uint32_t(len);
        if (hdr.group == EVG_STATUS || hdr.group == EVG_INFO) continue;
        if (isStrokeBeginGroup(hdr.group) || hdr.group == EVG_STROKE_BATCH) {
            stroke = true;
        } else if (hdr.group == EVG_STROKE_LAST) {
            stroke = false;
            ++events;
        } else {
            if (stroke) ++events;
            stroke = false;
            ++events;
        }
    }
    return events;
}

class CStreamSink : public IEvByteSink {
public:
    explicit CStreamSink(TStream& s) : m_s(s) {}
    uint32_t write(const void* data, uint32_t n) override { return uint32_t(m_s.Write(data, n)); }

private:
    TStream& m_s;
};

int32_t readRaw(TStream& s, CEventMngr& rec, const SEvChunkInfo& info, uint32_t lengthField,
                bool checkVersion) {
    if (checkVersion && info.version > EV_CHUNK_MAX_VERSION) return BLK_BAD_VERSION;
    if (info.flags != 0) return EVC_ERR_FLAGS;
    if (lengthField < 32 || lengthField - 32 < info.dataLength) return BLK_BAD_SIZE;
    const uint32_t pad = lengthField - 32 - info.dataLength;
    if (!rec.isInitOK()) return EVC_ERR_NO_RECORDER;
    // The stream must hold what the head promises before the store grows.
    if (int64_t(info.dataLength) > s.Remaining()) return EVC_ERR_SHORT_DATA;
    if (!restartStore(rec)) return EVC_ERR_NO_RECORDER;
    std::vector<uint8_t> buf;
    try {
        buf.resize(rec.unitLen);
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    uint32_t done = 0;
    while (done < info.dataLength) {
        const uint32_t n = std::min(info.dataLength - done, rec.unitLen);
        if (!s.ReadBuffer(buf.data(), n)) break;
        if (rec.writeDataEx(done, buf.data(), n) != n) break;
        done += n;
    }
    if (done != info.dataLength) {
        rec.clearStore();
        return EVC_ERR_SHORT_DATA;
    }
    setupPlayPos(rec, done, info.eventCount);
    rec.fileVersion = uint8_t(info.version);
    rec.fileExtFlags = info.flags;
    if (int64_t(pad) > s.Remaining()) return BLK_PAST_END;
    s.Seek(pad, soCurrent);
    return BLK_OK;
}

int32_t readSegmented(TStream& s, CEventMngr& rec, IBlockProgress* progress, bool checkVersion,
                      SEvChunkInfo& info) {
    uint8_t h[EV_CHUNK_HEAD_QEVP];
    if (!s.ReadBuffer(h, sizeof h)) return BLK_SHORT_READ;
    if (const int32_t r = blockTagAndSizeAre(h, QEVP_TAG, EV_CHUNK_HEAD_QEVP - 8)) return r;
    info = decodeCommon(h);
    const uint32_t segCount = getLE32(h + 40), segSize = getLE32(h + 44);
    if (!rec.isInitOK()) return EVC_ERR_NO_RECORDER;
    if (checkVersion && info.version > EV_CHUNK_MAX_VERSION) return BLK_BAD_VERSION;
    if (segCount == 0) return EVC_ERR_NOTHING;
    if (segSize != rec.unitLen) return EVC_ERR_SEGMENT_SIZE;
    // The segments must cover exactly the data length: no more blocks are read
    // than the stream needs, whatever the count says.
    if (uint64_t(segCount) != (uint64_t(info.dataLength) + segSize - 1) / segSize)
        return EVC_ERR_INCONSISTENT;
    if (!restartStore(rec)) return EVC_ERR_NO_RECORDER;

    const uint32_t packedCap = evSegmentPackedCap(rec.unitLen);
    std::vector<uint8_t> packed, raw;
    try {
        raw.resize(rec.unitLen);
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    uint32_t loaded = 0;
    int32_t result = BLK_OK;
    while (loaded < info.dataLength) {
        ProcessMessages();
        const int64_t blockStart = s.Position();
        uint8_t b[EV_SEGMENT_HEAD];
        if (!s.ReadBuffer(b, sizeof b)) {
            result = BLK_SHORT_READ;
        } else if (blockTagIs(b, QBEV_TAG)) {
            result = BLK_BAD_TAG;
        } else {
            const uint32_t length = getLE32(b + 4), offset = getLE32(b + 8), rawSize = getLE32(b + 12),
                           packedSize = getLE32(b + 16);
            const uint32_t want = std::min(info.dataLength - loaded, rec.unitLen);
            if (length < 20 || length - 20 > packedCap) {
                result = BLK_BAD_SIZE;
            } else if (int64_t(length - 20) > s.Remaining()) {
                result = BLK_SHORT_READ;
            } else if (packedSize > length - 20) {
                result = EVC_ERR_SEGMENT;
            } else if (offset != loaded) {
                // Segments follow one another; one from elsewhere would
                // misplace every byte behind it.
                result = EVC_ERR_INCONSISTENT;
            } else if (rawSize != want) {
                // Each segment holds the next unitLen bytes (the last one the
                // rest); another size would misplace the stream.
                result = EVC_ERR_SEGMENT_SIZE;
            } else {
                const uint32_t in = length - 20;
                try {
                    packed.resize(in);
                } catch (const std::bad_alloc&) {
                    result = BLK_NO_MEMORY;
                }
                if (result == BLK_OK) {
                    if (!s.ReadBuffer(packed.data(), in))
                        result = BLK_SHORT_READ;
                    else if (!vdllDecompress(packed.data(), packedSize, raw.data(), rawSize))
                        result = EVC_ERR_SEGMENT;
                    else if (rec.writeDataEx(loaded, raw.data(), rawSize) != rawSize)
                        result = EVC_ERR_STORE;
                }
            }
        }
        if (result != BLK_OK) {
            s.Seek(blockStart, soBeginning);
            break;
        }
        loaded += getLE32(b + 12);
        if (progress) progress->stepIt();
    }
    if (result == BLK_OK) {
        rec.fileVersion = uint8_t(info.version);
        rec.fileExtFlags = info.flags;
    }
    // A stream that broke off holds only the events that arrived whole.
    if (loaded > 0)
        setupPlayPos(rec, loaded, result == BLK_OK ? info.eventCount : countCompleteEvents(rec, loaded));
    return result;
}

} // namespace

uint32_t evSegmentPackedCap(uint32_t unitLen) {
    // Well above what any packer makes of a segment that does not pack (a
    // few bytes per 128 KiB block and a frame head), so only nonsense is
    // refused.
    return unitLen + unitLen / 128 + 1024;
}

SEvChunkSource::SEvChunkSource(CEventMngr& r) : rec(r), storeLength(r.topEventPos), events(r.eventCnt) {}

uint32_t SEvChunkSource::read(uint32_t pos, void* out, uint32_t n) const {
    uint32_t done = 0;
    if (pos < storeLength) {
        const uint32_t k = std::min(n, storeLength - pos);
        done = rec.readData(pos, out, k);
        if (done != k) return done;
    }
    while (done < n && uint64_t(pos) + done < length()) {
        const uint64_t t = uint64_t(pos) + done - storeLength;
        const uint32_t k = uint32_t(std::min<uint64_t>(n - done, tailLength - t));
        std::memcpy(static_cast<uint8_t*>(out) + done, tail + t, k);
        done += k;
    }
    return done;
}

int32_t writeEventChunkSegmented(TStream& s, const SEvChunkSource& src, int32_t width, int32_t height,
                                 int32_t version, int32_t flags, IBlockProgress* progress) {
    const CEventMngr& rec = src.rec;
    if (!rec.isInitOK() || src.length() == 0) return EVC_ERR_NOTHING;
    if (src.length() > UINT32_MAX) return BLK_BAD_SIZE;
    const uint32_t total = uint32_t(src.length());
    const uint32_t segCount = uint32_t((uint64_t(total) + rec.unitLen - 1) / rec.unitLen);
    const uint16_t ver = version >= 0 && version <= int32_t(EV_CHUNK_MAX_VERSION)
                             ? uint16_t(version)
                             : uint16_t(std::max<uint32_t>(rec.fileVersion, EV_CHUNK_MAX_VERSION));
    ByteWriter w;
    w.u32(QEVP_TAG);
    w.u32(EV_CHUNK_HEAD_QEVP - 8);
    putCommon(w, width, height, ver, flags == -1 ? kDefaultChunkFlags : uint16_t(flags), src);
    w.u32(segCount);
    w.u32(rec.unitLen);
    w.zeros(8);
    if (!writeAll(s, w)) return BLK_SHORT_WRITE;

    std::vector<uint8_t> raw;
    try {
        raw.resize(rec.unitLen);
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    uint8_t* packBuf = nullptr;
    uint32_t packCap = 0;
    int32_t result = BLK_OK;
    uint32_t offset = 0;
    while (offset < total && result == BLK_OK) {
        ProcessMessages();
        const uint32_t n = std::min(total - offset, rec.unitLen);
        if (src.read(offset, raw.data(), n) != n) {
            result = EVC_ERR_SEGMENT;
            break;
        }
        const uint32_t p = vdllCompress(raw.data(), n, packBuf, packCap);
        if (p == 0) {
            result = BLK_NO_MEMORY;
            break;
        }
        ByteWriter b;
        b.u32(QBEV_TAG);
        b.u32(p + kPadTo4(p) + 20);
        b.u32(offset);
        b.u32(n);
        b.u32(p);
        b.zeros(8);
        if (!writeAll(s, b) || !s.WriteBuffer(packBuf, p) || !writeZeros(s, kPadTo4(p)))
            result = BLK_SHORT_WRITE;
        offset += n;
        if (progress) progress->stepIt();
    }
    std::free(packBuf);
    return result;
}

int32_t writeEventChunkSegmented(TStream& s, CEventMngr& rec, int32_t width, int32_t height, int32_t version,
                                 int32_t flags, IBlockProgress* progress) {
    return writeEventChunkSegmented(s, SEvChunkSource(rec), width, height, version, flags, progress);
}

int32_t writeEventChunkRaw(TStream& s, const SEvChunkSource& src, int32_t width, int32_t height) {
    CEventMngr& rec = src.rec;
    if (!rec.isInitOK()) return EVC_ERR_NOTHING;
    // The length field holds the data and 32 more bytes.
    if (src.length() > UINT32_MAX - 32 - 3) return BLK_BAD_SIZE;
    const uint32_t n = uint32_t(src.length());
    ByteWriter w;
    w.u32(QEVS_TAG);
    w.u32(n + kPadTo4(n) + 32);
    putCommon(w, width, height, EV_CHUNK_MAX_VERSION, 0, src);
    if (!writeAll(s, w)) return BLK_SHORT_WRITE;
    CStreamSink sink(s);
    if (src.storeLength > 0 && rec.saveData(sink, 0, src.storeLength) != src.storeLength)
        return BLK_SHORT_WRITE;
    if (src.tailLength > 0 && !s.WriteBuffer(src.tail, src.tailLength)) return BLK_SHORT_WRITE;
    return writeZeros(s, kPadTo4(n)) ? BLK_OK : BLK_SHORT_WRITE;
}

int32_t writeEventChunkRaw(TStream& s, CEventMngr& rec, int32_t width, int32_t height) {
    return writeEventChunkRaw(s, SEvChunkSource(rec), width, height);
}

int32_t readChunkHead(TStream& s, uint8_t (&head)[40]) {
    if (!s.ReadBuffer(head, 40)) return BLK_SHORT_READ;
    if (blockTagIs(head, blockTag("QTNL")) == BLK_OK) {
        const uint32_t size = getLE32(head + 4);
        if (size < 32) return BLK_BAD_SIZE;
        if (int64_t(size - 32) > s.Remaining()) return BLK_PAST_END;
        s.Seek(int64_t(size) - 32, soCurrent);
        if (!s.ReadBuffer(head, 40)) return BLK_SHORT_READ;
    }
    const uint32_t tag = getLE32(head);
    return tag == QEVP_TAG || tag == QEVS_TAG ? BLK_OK : BLK_BAD_TAG;
}

int32_t readEventChunk(TStream& s, CEventMngr& rec, IBlockProgress* progress, bool checkVersion,
                       SEvChunkInfo* info) {
    uint8_t head[40];
    if (const int32_t r = readChunkHead(s, head)) return r;
    SEvChunkInfo i = decodeCommon(head);
    // The store keeps the whole stream the head declares, however well its
    // segments pack: a few megabytes of file can declare gigabytes.
    if (!chargeReadBudget(i.dataLength)) return BLK_MEMORY_BUDGET;
    int32_t r;
    if (i.tag == QEVS_TAG) {
        r = readRaw(s, rec, i, getLE32(head + 4), checkVersion);
    } else {
        s.Seek(-40, soCurrent);
        r = readSegmented(s, rec, progress, checkVersion, i);
    }
    if (info) *info = i;
    return r;
}

int32_t loadDocumentEvents(TStream& s, CEventMngr& rec, IBlockProgress* progress) {
    const int64_t start = s.Position();
    const eEvStat status = rec.curStatus;
    // A chunk without a byte of events (never written by this program) is
    // read through, and the document keeps what it recorded while it was
    // read, as it does for a file without a chunk: the next save then
    // writes the same stream again.
    bool empty = false;
    {
        uint8_t head[40];
        empty = readChunkHead(s, head) == BLK_OK && decodeCommon(head).dataLength == 0;
        s.Seek(start, soBeginning);
    }
    int32_t r;
    try {
        if (empty) {
            CEventMngr scratch(nullptr, rec.unitLen, rec.unitLen);
            r = readEventChunk(s, scratch, progress, false);
            if (r != BLK_OK) s.Seek(start, soBeginning);
            return r;
        }
        r = readEventChunk(s, rec, progress, false);
    } catch (const std::bad_alloc&) {
        r = BLK_NO_MEMORY;
    }
    if (r != BLK_OK) {
        // Half a stream is worse than none: the document goes on without it.
        rec.clearStore();
        s.Seek(start, soBeginning);
        return r;
    }
    // Recording goes on (or not) as before, now behind the loaded events.
    rec.curStatus = status;
    rec.fileLoaded = true;
    return BLK_OK;
}
