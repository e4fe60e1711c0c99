/*
 * Implements a file handle around a platform stream and a growable byte buffer for little-endian
 * values. New files are written through a stream that takes the target's place only at Commit. In
 * the buffer, writers ask AllocateBuffer for room before storing relative to m_writed, while
 * readers work from m_position and treat m_writed as the end of the data. LoadFromFile and
 * SaveToFile join the two halves and move the whole content in one call.
 */
#include "events/MyMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Bytes.h"
#include "platform/FileStream.h"

// ======================================================================
// TMyFile

TMyFile::TMyFile() = default;

TMyFile::~TMyFile() {
    Close();
}

bool TMyFile::OpenRead(const std::string& path) {
    Close();
    m_file = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    return m_file != nullptr;
}

bool TMyFile::OpenWrite(const std::string& path) {
    // An uncommitted file from an earlier OpenWrite is dropped here, before the new stream is
    // made.
    Close();
    auto f = std::make_unique<TSafeFileStream>(path);
    if (!f->isOpen()) return false;
    m_file = std::move(f);
    m_writing = true;
    return true;
}

bool TMyFile::Commit() {
    // m_writing is what makes the cast valid: only OpenWrite sets it, together with a
    // TSafeFileStream, and Close clears it. The result is kept in ok because Close destroys the
    // stream.
    const bool ok = m_writing && m_file && static_cast<TSafeFileStream&>(*m_file).Commit();
    Close();
    return ok;
}

bool TMyFile::Read(void* target, int32_t n) {
    return m_file && n >= 0 && m_file->ReadBuffer(target, n);
}

bool TMyFile::Write(const void* source, int32_t n) {
    return m_file && n >= 0 && m_file->WriteBuffer(source, n);
}

namespace {

// A little-endian value of n bytes from the file; what was not read is 0.
uint32_t readLE(TFileStream* f, int32_t n) {
    // Zeroed first, so a short read leaves the high bytes 0: if only the byte 0x34 of a WORD
    // arrives, the result is 0x0034. n may be at most 4.
    uint8_t b[4] = {0, 0, 0, 0};
    if (f) f->Read(b, n);
    return getLE32(b);
}

} // namespace

uint8_t TMyFile::ReadBYTE() {
    return uint8_t(readLE(m_file.get(), 1));
}

uint16_t TMyFile::ReadWORD() {
    return uint16_t(readLE(m_file.get(), 2));
}

uint32_t TMyFile::ReadDWORD() {
    return readLE(m_file.get(), 4);
}

bool TMyFile::WriteBYTE(uint8_t v) {
    return Write(&v, 1);
}

bool TMyFile::WriteWORD(uint16_t v) {
    uint8_t b[2];
    putLE16(b, v);
    return Write(b, 2);
}

bool TMyFile::WriteDWORD(uint32_t v) {
    uint8_t b[4];
    putLE32(b, v);
    return Write(b, 4);
}

bool TMyFile::Seek(int32_t n) {
    return m_file && m_file->Seek(n, soCurrent) >= 0;
}

int64_t TMyFile::Size() {
    return m_file ? m_file->Size() : -1;
}

void TMyFile::Close() {
    // An uncommitted new file goes with its stream; the target stays.
    m_file.reset();
    m_writing = false;
}

// ======================================================================
// TMyMemory

TMyMemory::TMyMemory(int32_t size) : m_inc(std::max(size, 0)) {
    if (m_inc > 0) {
        // If this fails, m_allocated stays 0 but m_inc is kept, so a later AllocateBuffer tries
        // again; realloc on a null pointer acts like malloc.
        m_buffer = static_cast<uint8_t*>(std::malloc(size_t(m_inc)));
        if (m_buffer) m_allocated = m_inc;
    }
}

TMyMemory::~TMyMemory() {
    std::free(m_buffer);
}

bool TMyMemory::AllocateBuffer(int32_t n) {
    if (n < 0) return false;
    if (int64_t(m_writed) + n <= m_allocated) return true;
    // Growth is added to the allocated size, not to the written end. With 100 bytes allocated, 90
    // written and a step of 64, a request for 20 gives 164. Growing can move the block, so
    // pointers taken from the buffer earlier are then stale.
    const int64_t grown = int64_t(m_allocated) + std::max(n, m_inc);
    if (grown > std::numeric_limits<int32_t>::max()) return false;
    // The result goes to p first, because a failed realloc leaves the old block valid and m_buffer
    // must keep pointing to it.
    auto* p = static_cast<uint8_t*>(std::realloc(m_buffer, size_t(grown)));
    if (!p) return false;
    m_buffer = p;
    m_allocated = int32_t(grown);
    return true;
}

template <class T> void TMyMemory::writeValue(T v, int32_t offset) {
    constexpr int32_t n = int32_t(sizeof(T));
    const int64_t at = int64_t(m_writed) + offset;
    if (at < 0) return;
    // Room up to the value's end, wherever the offset puts it.
    const int64_t room = at + n - m_writed;
    // With m_writed 10 and a 4-byte value, offset -4 gives room 0 and overwrites bytes 6 to 9
    // without growing, while offset 6 needs 10 bytes behind the end.
    if (room > std::numeric_limits<int32_t>::max() || (room > 0 && !AllocateBuffer(int32_t(room)))) return;
    if (at + n > m_allocated) return;
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, n); // the stream is little-endian, like this machine
    std::memcpy(m_buffer + at, b, n);
    if (offset == 0) m_writed += n;
}

template <class T> T TMyMemory::readValue(int32_t offset) {
    constexpr int32_t n = int32_t(sizeof(T));
    const int64_t at = int64_t(m_position) + offset;
    uint8_t b[sizeof(T)] = {};
    // Tested byte by byte, so a value that straddles the end keeps the bytes that exist: with 6
    // bytes written and position 4, a DWORD gets bytes 4 and 5 in its low half and 0 above.
    for (int32_t i = 0; i < n; ++i)
        if (at + i >= 0 && at + i < m_writed) b[i] = m_buffer[at + i];
    if (offset == 0) m_position = int32_t(std::min<int64_t>(at + n, std::numeric_limits<int32_t>::max()));
    T v;
    std::memcpy(&v, b, n);
    return v;
}

void TMyMemory::WriteBYTE(uint8_t v, int32_t offset) {
    writeValue(v, offset);
}
void TMyMemory::WriteShort(int8_t v, int32_t offset) {
    writeValue(v, offset);
}
void TMyMemory::WriteWORD(uint16_t v, int32_t offset) {
    writeValue(v, offset);
}
void TMyMemory::WriteSmall(int16_t v, int32_t offset) {
    writeValue(v, offset);
}
void TMyMemory::WriteDWORD(uint32_t v, int32_t offset) {
    writeValue(v, offset);
}
void TMyMemory::WriteInteger(int32_t v, int32_t offset) {
    writeValue(v, offset);
}

bool TMyMemory::WriteFromBuffer(const void* source, int32_t n) {
    if (n < 0 || !AllocateBuffer(n)) return false;
    if (n > 0) std::memcpy(m_buffer + m_writed, source, size_t(n));
    m_writed += n;
    return true;
}

uint8_t TMyMemory::ReadBYTE(int32_t offset) {
    return readValue<uint8_t>(offset);
}
int8_t TMyMemory::ReadShort(int32_t offset) {
    return readValue<int8_t>(offset);
}
uint16_t TMyMemory::ReadWORD(int32_t offset) {
    return readValue<uint16_t>(offset);
}
int16_t TMyMemory::ReadSmall(int32_t offset) {
    return readValue<int16_t>(offset);
}
uint32_t TMyMemory::ReadDWORD(int32_t offset) {
    return readValue<uint32_t>(offset);
}
int32_t TMyMemory::ReadInteger(int32_t offset) {
    return readValue<int32_t>(offset);
}

bool TMyMemory::ReadToBuffer(void* target, int32_t n) {
    // The sign of m_position is tested before ReadRemain, whose subtraction would otherwise count
    // bytes in front of the buffer as remaining.
    if (n < 0 || m_position < 0 || n > ReadRemain()) return false;
    if (n > 0) std::memcpy(target, m_buffer + m_position, size_t(n));
    m_position += n;
    return true;
}

void TMyMemory::Seek(int32_t n) {
    if (n > 0) AllocateBuffer(n);
    m_position = int32_t(std::clamp<int64_t>(int64_t(m_position) + n, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max()));
}

void TMyMemory::WritedSeek(int32_t n) {
    SetWrited(int32_t(std::clamp<int64_t>(int64_t(m_writed) + n, 0, m_allocated)));
}

void TMyMemory::SetWrited(int32_t w) {
    m_writed = std::clamp(w, 0, m_allocated);
}

bool TMyMemory::SetStreamSize(int32_t n) {
    if (n < 0) return false;
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // requested.
    auto* p = static_cast<uint8_t*>(std::malloc(size_t(n ? n : 1)));
    if (!p) return false;
    std::free(m_buffer);
    m_buffer = p;
    m_allocated = m_writed = n;
    m_position = 0;
    return true;
}

bool TMyMemory::LoadFromFile(const std::string& path) {
    TMyFile f;
    if (!f.OpenRead(path)) return false;
    const int64_t size = f.Size();
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
    auto* p = static_cast<uint8_t*>(std::malloc(size_t(size ? size : 1)));
    if (!p) return false;
    if (!f.Read(p, int32_t(size))) {
        std::free(p);
        return false;
    }
    // The old buffer is freed only after the whole file has been read, so the failure returns
    // above leave the object as it was.
    std::free(m_buffer);
    m_buffer = p;
    m_allocated = m_writed = int32_t(size);
    m_position = 0;
    return true;
}

bool TMyMemory::SaveToFile(const std::string& path) const {
    TMyFile f;
    // A failed Write skips Commit, and the destructor of f then drops the new file.
    return f.OpenWrite(path) && f.Write(m_buffer, m_writed) && f.Commit();
}

float TMyMemory::Progress() const {
    if (m_allocated == 0 || m_writed == 0) return 100.0f;
    return float(m_position) / float(m_writed) * 100.0f;
}

uint8_t* TMyMemory::PositionBuffer() const {
    // The limit is the allocation, not the written end. A position equal to m_allocated gives a
    // pointer just behind the block, which must not be read.
    if (!m_buffer || m_position < 0 || m_position > m_allocated) return nullptr;
    return m_buffer + m_position;
}
