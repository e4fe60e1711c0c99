/*
 * Moves bytes for an abstract stream and for streams held in one memory block. TStream builds
 * size, remainder and copying out of Seek, Read and Write, which subclasses supply. In
 * TMemoryStream, Write and SetSize ask ensureCapacity for room, which picks a size and leaves the
 * allocation to the virtual Realloc. CFixedMemStream overrides Realloc to hand back the same
 * block, so the shared code finds no growth and stops at the block's edge. The size stays within
 * the capacity, while the position may lie beyond both.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FileStream.h"

// ======================================================================
// TStream

TStream::~TStream() = default;

int64_t TStream::Size() {
    const int64_t pos = Seek(0, soCurrent);
    if (pos < 0) return -1;
    const int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

int64_t TStream::Remaining() {
    const int64_t pos = Position();
    const int64_t size = Size();
    if (pos < 0 || size < 0 || pos >= size) return 0;
    return size - pos;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        if (!source.SetPosition(0)) return 0;
        count = source.Size();
    }
    if (count <= 0) return 0;
    constexpr int64_t kChunk = 64 * 1024;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, kChunk)));
    int64_t copied = 0;
    // 150000 bytes go as 65536, 65536 and 18928. A short read or a short write ends the loop at
    // once; after a short write, source has already moved past bytes that were not stored here.
    while (copied < count) {
        const int64_t want = std::min(count - copied, kChunk);
        const int64_t got = source.Read(chunk.data(), want);
        if (got <= 0) break;
        const int64_t put = Write(chunk.data(), got);
        copied += std::max<int64_t>(put, 0);
        if (put != got || got != want) break;
    }
    return copied;
}

// ======================================================================
// TMemoryStream

TMemoryStream::~TMemoryStream() {
    if (m_owns) std::free(m_memory);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || m_position >= m_size) return 0;
    const int64_t n = std::min(count, m_size - m_position);
    std::memcpy(buffer, m_memory + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || m_readOnly) return 0;
    // Positions and sizes stay at or below MaxSize, so pos + count cannot wrap.
    if (count > MaxSize - m_position) return 0;
    int64_t end = m_position + count;
    if (end > m_capacity && !ensureCapacity(end)) {
        // A block that cannot grow takes what fits.
        end = std::min(end, m_capacity);
        // With capacity 10 and position 8, a write of 5 bytes is cut to 2; from position 12
        // nothing fits.
        if (end <= m_position) return 0;
    }
    const int64_t n = end - m_position;
    // Bytes between size and capacity may be left over from a cut or uninitialised after realloc,
    // so the gap is cleared before the size takes it in.
    if (m_position > m_size) std::memset(m_memory + m_size, 0, static_cast<size_t>(m_position - m_size));
    std::memcpy(m_memory + m_position, buffer, static_cast<size_t>(n));
    m_position = end;
    if (end > m_size) m_size = end;
    return n;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base;
    switch (origin) {
    case soBeginning:
        base = 0;
        break;
    case soCurrent:
        base = m_position;
        break;
    case soEnd:
        base = m_size;
        break;
    default:
        return -1;
    }
    // Neither test can overflow: base is at least 0, so a negative offset can simply be added,
    // while a positive one is compared with the room left below MaxSize.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > MaxSize - base)) return -1;
    m_position = base + offset;
    return m_position;
}

bool TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0 || newSize > MaxSize) return false;
    if (newSize > m_capacity && !ensureCapacity(newSize)) return false;
    if (newSize > m_size) std::memset(m_memory + m_size, 0, static_cast<size_t>(newSize - m_size));
    m_size = newSize;
    if (m_position > m_size) m_position = m_size;
    return true;
}

void TMemoryStream::Clear() {
    int64_t cap = 0;
    uint8_t* p = Realloc(cap);
    // A block that may not be released stays; the stream is empty either way.
    if (p || cap == 0) {
        m_memory = p;
        m_capacity = cap;
    }
    m_size = 0;
    m_position = 0;
}

uint8_t* TMemoryStream::Realloc(int64_t& newCapacity) {
    if (newCapacity <= 0) {
        std::free(m_memory);
        newCapacity = 0;
        return nullptr;
    }
    // Round up to whole 8 KiB steps so that a run of small writes does not
    // reallocate each time.
    constexpr int64_t kDelta = 0x2000;
    if (newCapacity > MaxSize) return nullptr;
    const int64_t rounded = (newCapacity + (kDelta - 1)) & ~(kDelta - 1);
    if (static_cast<uint64_t>(rounded) > SIZE_MAX) return nullptr;
    // After a success the old pointer must not be used again, so the caller has to store the
    // returned block and capacity at once.
    void* p = std::realloc(m_memory, static_cast<size_t>(rounded));
    if (!p) return nullptr;
    newCapacity = rounded;
    return static_cast<uint8_t*>(p);
}

bool TMemoryStream::ensureCapacity(int64_t n) {
    if (n <= m_capacity) return true;
    if (n > MaxSize) return false;
    // Grow by half again at least, so appending stays linear overall. The
    // present capacity is below n here, so the sum cannot wrap.
    int64_t want = std::min(std::max(n, m_capacity + m_capacity / 2), MaxSize);
    // From a capacity of 16384, a need for 16385 bytes asks for 24576.
    uint8_t* p = Realloc(want);
    if (!p) {
        want = n;
        p = Realloc(want);
        if (!p) return false;
    }
    m_memory = p;
    m_capacity = want;
    // A fixed block comes back as a valid pointer with its old capacity, so this comparison is
    // what reports that it did not grow.
    return m_capacity >= n;
}

bool TMemoryStream::LoadFromStream(TStream& source) {
    if (m_readOnly) return false;
    const int64_t n = source.Remaining();
    m_size = 0;
    m_position = 0;
    // ReadBuffer fills the block directly, not through Write, so SetSize must make the room first
    // and the position stays 0.
    if (!SetSize(n) || !source.ReadBuffer(m_memory, n)) {
        SetSize(0);
        return false;
    }
    return true;
}

bool TMemoryStream::LoadFromFile(const std::string& fileName) {
    auto f = createFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    if (!f) {
        SetSize(0);
        m_position = 0;
        return false;
    }
    return LoadFromStream(*f);
}

bool TMemoryStream::SaveToStream(TStream& dst) const {
    return m_size == 0 || dst.WriteBuffer(m_memory, m_size);
}

bool TMemoryStream::SaveToFile(const std::string& fileName) const {
    TSafeFileStream f(fileName);
    return f.isOpen() && SaveToStream(f) && f.Commit();
}

// ======================================================================
// CFixedMemStream

CFixedMemStream::CFixedMemStream(void* buffer, int64_t size) {
    m_owns = false;
    SetPointer(static_cast<uint8_t*>(buffer), buffer ? std::max<int64_t>(size, 0) : 0);
}

CFixedMemStream::CFixedMemStream(const void* buffer, int64_t size)
    : CFixedMemStream(const_cast<void*>(buffer), size) {
    // The const was cast away only to share the other constructor; this flag makes Write, SetSize
    // and LoadFromStream refuse to change the block.
    m_readOnly = true;
}

CFixedMemStream::~CFixedMemStream() = default;

void* CFixedMemStream::Detach() {
    void* p = m_memory;
    SetPointer(nullptr, 0);
    m_position = 0;
    return p;
}

bool CFixedMemStream::SetSize(int64_t newSize) {
    // Within the block only, and never on a read-only block: loading a longer
    // stream into a fixed block must fail rather than write past it.
    if (m_readOnly) return newSize == m_size;
    if (newSize < 0 || newSize > m_capacity) return false;
    // The base zeroes what it adds: cutting a 10-byte block to 4 and extending it again clears
    // bytes 4 to 9.
    return TMemoryStream::SetSize(newSize);
}

uint8_t* CFixedMemStream::Realloc(int64_t& newCapacity) {
    // The real capacity is reported even for a request of 0, so Clear keeps the block usable
    // instead of recording a capacity of 0.
    newCapacity = m_capacity;
    return m_memory;
}
