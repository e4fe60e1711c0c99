/*
 * Turns runs of tiles into blocks in a stream and back. Reading takes two calls: readTileRunHead
 * decodes the head and leaves the stream at the data, then, once the caller has checked the
 * fields, readTileRunData fetches and unpacks what they announce. CTileRunWriter gathers like
 * tiles in memory and writes a block when the kind changes, the run is full or finish is called.
 * Its destructor writes nothing, so without finish the last run is lost. The first failure stays
 * in m_result and stops all later output.
 */
#include "document/tileRunBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"

int32_t readTileRunHead(TStream& s, uint32_t tag, STileRunHead& h) {
    h.start = s.Position();
    uint8_t b[TILE_RUN_HEAD_SIZE];
    // A negative position means the stream could not tell where it stands, and end() would be
    // wrong with it.
    if (h.start < 0 || !s.ReadBuffer(b, sizeof b)) return BLK_SHORT_READ;
    if (const int32_t r = blockTagIs(b, tag)) return r;
    ByteReader r(b + 4, sizeof b - 4);
    h.size = r.u32();
    h.tileW = r.s32();
    h.tileH = r.s32();
    h.encoding = r.u32();
    h.count = r.s32();
    h.packed = r.u32();
    h.unpacked = r.u32();
    return BLK_OK;
}

int32_t readTileRunData(TStream& s, const STileRunHead& h, std::vector<uint8_t>& data,
                        std::vector<uint8_t>& tiles, int32_t badPacked) {
    // The size field counts from behind the tag and itself, hence the 8 in end(): 100 bytes of
    // data give size 132 and an end 140 bytes after start.
    if (h.end() > s.Size()) return BLK_SHORT_READ;
    try {
        // The buffers are the caller's, kept from run to run: a large
        // allocation per run costs more than the run's own work. Unpacking
        // writes every byte of tiles or fails.
        data.resize(size_t(h.dataBytes()));
        if (h.encoding == TILE_RUN_PACKED) tiles.resize(size_t(h.unpacked));
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    if (!s.ReadBuffer(data.data(), int64_t(data.size()))) return BLK_SHORT_READ;
    // Reading stopped at the last data byte; the seek passes the padding, so that the next head is
    // read from the right place.
    if (s.Seek(h.end(), soBeginning) != h.end()) return BLK_SEEK_FAILED;
    // Fill runs are not unpacked: their values stay in data and tiles is left as it was.
    if (h.encoding == TILE_RUN_PACKED && !vdllDecompress(data.data(), h.packed, tiles.data(), h.unpacked))
        return badPacked;
    return BLK_OK;
}

CTileRunWriter::CTileRunWriter(TStream& s, uint32_t tag, int32_t tileSide, uint32_t tileBytes, int32_t maxRun)
    : m_s(s), m_tag(tag), m_tileSide(tileSide), m_tileBytes(tileBytes), m_maxRun(maxRun) {
    try {
        // Four bytes a fill for a full run, so the insert in addFill never has to allocate.
        m_fills.reserve(size_t(maxRun) * 4);
    } catch (const std::bad_alloc&) {
        m_result = BLK_NO_MEMORY;
    }
}

CTileRunWriter::~CTileRunWriter() {
    std::free(m_packBuf);
}

int32_t CTileRunWriter::flush() {
    if (m_run == 0 || m_result != BLK_OK) return m_result;
    const uint8_t* data;
    uint32_t dataBytes, unpacked = 0;
    if (m_uniform) {
        data = m_fills.data();
        dataBytes = uint32_t(m_fills.size());
    } else {
        unpacked = uint32_t(m_run) * m_tileBytes;
        dataBytes = vdllCompress(m_pixels.data(), unpacked, m_packBuf, m_packCap);
        data = m_packBuf;
        if (dataBytes == 0) return m_result = BLK_NO_MEMORY;
    }
    // Pads to a multiple of 4: 5 bytes of data get 3 zeros, 8 get none.
    const uint32_t pad = (4 - (dataBytes & 3)) & 3;
    ByteWriter w;
    w.u32(m_tag);
    // 32 is the head without its tag and size fields. With 5 bytes of data and 3 of padding the
    // field holds 40.
    w.u32(32 + dataBytes + pad);
    w.s32(m_tileSide);
    w.s32(m_tileSide);
    w.u32(m_uniform ? TILE_RUN_FILLS : TILE_RUN_PACKED);
    w.s32(m_run);
    // The length without padding, as the unpacker is given exactly this many bytes.
    w.u32(m_uniform ? 0 : dataBytes);
    w.u32(unpacked);
    w.zeros(8);
    if (!m_s.WriteBuffer(w.data().data(), int64_t(w.size())) || !m_s.WriteBuffer(data, dataBytes) ||
        !writeZeros(m_s, pad))
        m_result = BLK_SHORT_WRITE;
    m_run = 0;
    m_fills.clear();
    return m_result;
}

int32_t CTileRunWriter::switchTo(bool uniform) {
    // Must come before m_uniform changes, because flush takes the kind of the pending run from it.
    if (m_run > 0 && (uniform != m_uniform || m_run == m_maxRun)) flush();
    m_uniform = uniform;
    return m_result;
}

int32_t CTileRunWriter::addFill(uint32_t value) {
    if (switchTo(true) != BLK_OK) return m_result;
    uint8_t v[4];
    putLE32(v, value);
    m_fills.insert(m_fills.end(), v, v + 4);
    ++m_run;
    return m_result;
}

int32_t CTileRunWriter::addPixels(const void* tile) {
    if (switchTo(false) != BLK_OK) return m_result;
    // The run buffer comes with the first tile of pixels: an image of
    // uniform tiles (a blank mask of any size) never pays for it.
    if (m_pixels.empty()) {
        try {
            m_pixels.resize(size_t(m_maxRun) * m_tileBytes);
        } catch (const std::bad_alloc&) {
            return m_result = BLK_NO_MEMORY;
        }
    }
    std::memcpy(m_pixels.data() + size_t(m_run) * m_tileBytes, tile, m_tileBytes);
    ++m_run;
    return m_result;
}

int32_t CTileRunWriter::finish() {
    return flush();
}
