/*
 * Reads the fixed head of a PSD file, finds its length-prefixed sections and image resources, and
 * unpacks rows of pixel planes. readPsdHead has to run first, because readPsdSections needs its
 * wide flag, and the resource lookups need the offsets that readPsdSections stores in the same
 * SPsdFileHead. CPsdPlanes works on its own: init turns a plane area into row positions, and row
 * then hands out single rows, through psdUnpackBits when they are packed. It keeps a pointer to
 * the caller's bytes, which must outlive it.
 */
#include "platform/vorsa/psdFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

uint64_t psdU64be(ByteReader& r) {
    const uint64_t hi = r.u32be();
    // The high half is read in a statement of its own, since the operands of one expression have
    // no fixed order.
    return (hi << 32) | r.u32be();
}

bool psdSection(ByteReader& r, bool wide, size_t& start, uint64_t& len) {
    len = wide ? psdU64be(r) : r.u32be();
    if (!r.ok() || len > r.remaining()) return false;
    start = r.pos();
    return r.skip(static_cast<size_t>(len));
}

VDllErr readPsdHead(const uint8_t* data, size_t size, SPsdFileHead& h) {
    if (size < 4 || std::memcmp(data, "8BPS", 4) != 0) return VDLLERR_NO_SUPPORT;
    ByteReader r(data, size);
    r.skip(4);
    h.version = r.u16be();
    r.skip(6);
    h.channels = r.u16be();
    h.height = r.u32be();
    h.width = r.u32be();
    h.depth = r.u16be();
    h.mode = r.u16be();
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (h.version != 1 && h.version != 2) return VDLLERR_NO_SUPPORT;
    h.wide = h.version == 2;
    return VDLLERR_NOTHING;
}

VDllErr readPsdSections(const uint8_t* data, size_t size, SPsdFileHead& h) {
    ByteReader r(data, size);
    // The head takes 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes.
    r.seek(26);
    if (!psdSection(r, false, h.modeAt, h.modeLen) || !psdSection(r, false, h.resAt, h.resLen) ||
        !psdSection(r, h.wide, h.layerAt, h.layerLen))
        return VDLLERR_NO_DATA;
    h.imageAt = r.pos();
    return VDLLERR_NOTHING;
}

bool findPsdResource(const uint8_t* data, const SPsdFileHead& h, uint16_t id, size_t& at, uint32_t& size) {
    ByteReader r(data + h.resAt, static_cast<size_t>(h.resLen));
    // The smallest resource has 4 bytes of signature, 2 of id, 2 of empty padded name and 4 of
    // size.
    while (r.ok() && r.remaining() >= 12) {
        r.skip(4); // signature: "8BIM", or another vendor's
        const uint16_t key = r.u16be();
        const uint8_t nameLen = r.u8();
        // Length byte and name are even together: a name of 4 skips 5 bytes, one of 3 skips 3.
        r.skip(nameLen + ((nameLen + 1) & 1)); // the name and its padding to an even length
        const uint32_t n = r.u32be();
        if (!r.ok() || n > r.remaining()) return false;
        if (key == id) {
            at = h.resAt + r.pos();
            size = n;
            return true;
        }
        if (!r.skip(n + (n & 1))) return false;
    }
    return false;
}

double psdResolution(const uint8_t* data, const SPsdFileHead& h) {
    size_t at;
    uint32_t size;
    // 16.16 pixels an inch whatever unit the user chose for display.
    if (!findPsdResource(data, h, kPsdResolutionInfo, at, size) || size < 4) return 0;
    // 0x00480000 gives 72.
    return static_cast<double>(getBE32(data + at)) / 65536.0;
}

// A header byte of 0 to 127 copies that many bytes plus one, -1 to -127 repeats the next byte 1 -
// hd times, and -128 does nothing. FE AA 02 80 00 2A gives AA AA AA 80 00 2A.
void psdUnpackBits(const uint8_t* s, size_t n, uint8_t* dst, size_t rowBytes) {
    size_t i = 0, o = 0;
    while (i < n && o < rowBytes) {
        const int8_t hd = static_cast<int8_t>(s[i++]);
        if (hd >= 0) {
            size_t len = size_t(hd) + 1;
            if (len > n - i) len = n - i;
            const size_t put = std::min(len, rowBytes - o);
            std::memcpy(dst + o, s + i, put);
            o += put;
            i += len;
        } else if (hd != -128) {
            if (i >= n) break;
            const size_t put = std::min(size_t(1 - hd), rowBytes - o);
            std::memset(dst + o, s[i++], put);
            o += put;
        }
    }
    if (o < rowBytes) std::memset(dst + o, 0, rowBytes - o);
}

VDllErr CPsdPlanes::init(const uint8_t* data, size_t at, size_t end, bool packed, bool wide, int32_t planes,
                         int32_t height, size_t rowBytes, int32_t located, bool partial) {
    m_data = data;
    m_end = end;
    m_packed = packed;
    m_height = height;
    m_rowBytes = rowBytes;
    m_rowStart.clear();
    if (at > end || planes < 0 || height < 0 || located < 0 || located > planes) return VDLLERR_NO_DATA;
    const uint64_t room = end - at;
    try {
        m_rows.assign(size_t(located), height);
        if (!packed) {
            m_rawAt = at;
            const uint64_t plane = uint64_t(height) * rowBytes;
            for (int32_t k = 0; k < located; ++k) {
                const uint64_t first = plane * uint64_t(k);
                // With 10 rows of 100 bytes and room for 1250, plane 0 is whole, plane 1 has 250
                // bytes left and so 2 rows, and plane 2 has none.
                const uint64_t left = room > first ? room - first : 0;
                if (left < plane) {
                    if (!partial) return VDLLERR_NO_DATA;
                    m_rows[size_t(k)] = rowBytes ? int32_t(left / rowBytes) : height;
                }
            }
            return VDLLERR_NOTHING;
        }
        const size_t countSize = wide ? 4 : 2;
        const uint64_t allRows = uint64_t(planes) * uint64_t(height);
        // The table counts the rows of all planes, located or not, and the row data starts behind
        // it. Testing it here also bounds the resize below by the size of the data.
        if (allRows * countSize > room) return VDLLERR_NO_DATA;
        const size_t needRows = size_t(located) * size_t(height);
        m_rowStart.resize(needRows + 1);
        // Row starts are running sums of the counts: with at = 100 and three 2-byte counts 5, 3
        // and 7, they are 106, 111 and 114, and the end is 121.
        uint64_t pos = at + allRows * countSize;
        for (size_t k = 0; k < needRows; ++k) {
            m_rowStart[k] = pos;
            const uint8_t* c = data + at + k * countSize;
            pos += wide ? getBE32(c) : getBE16(c);
        }
        m_rowStart[needRows] = pos;
        // Starts never decrease, so the last end inside means every located row is inside.
        if (pos > end && !partial) return VDLLERR_NO_DATA;
        if (partial) {
            // Rows that begin behind the data are not there, nor is anything
            // from a row of no bytes on: every packed row takes some, and
            // empty ones would make rows of zeros out of nothing.
            for (int32_t p = 0; p < located; ++p) {
                const uint64_t* s = m_rowStart.data() + size_t(p) * height;
                int32_t n = 0;
                while (n < height && s[n] < end && (s[n + 1] > s[n] || rowBytes == 0)) ++n;
                m_rows[size_t(p)] = n;
            }
        }
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    return VDLLERR_NOTHING;
}

int32_t CPsdPlanes::rows(int32_t plane) const {
    return plane >= 0 && size_t(plane) < m_rows.size() ? m_rows[size_t(plane)] : 0;
}

const uint8_t* CPsdPlanes::row(int32_t plane, int32_t y, std::vector<uint8_t>& scratch) const {
    if (!m_packed) return m_data + m_rawAt + (size_t(plane) * m_height + y) * m_rowBytes;
    const size_t k = size_t(plane) * m_height + y;
    // A row cut by the end of the data unpacks from what is there; psdUnpackBits zeroes the rest.
    const uint64_t from = m_rowStart[k], to = std::min<uint64_t>(m_rowStart[k + 1], m_end);
    scratch.resize(m_rowBytes);
    psdUnpackBits(m_data + from, from < to ? size_t(to - from) : 0, scratch.data(), m_rowBytes);
    return scratch.data();
}
