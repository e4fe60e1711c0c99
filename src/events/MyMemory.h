// The byte buffer and the file handle of the older event format and the
// older layered files.
//
// TMyMemory is a growable buffer with separate read and write ends: bytes 0
// to m_writed - 1 hold data, reads start at m_position. TMyFile is a thin
// binary file. The current event store does not use them.
//
// Both treat what they read as hostile: a read never leaves the written
// bytes (the bytes it cannot have read as 0), and the written end never
// passes the buffer, whatever a caller moves the positions to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TFileStream;

class TMyFile {
public:
    TMyFile();
    ~TMyFile();
    TMyFile(const TMyFile&) = delete;
    TMyFile& operator=(const TMyFile&) = delete;

    // Opens the file read-only at its start; false when it cannot be opened.
    bool OpenRead(const std::string& path);
    // Starts a new file for path. The bytes go to a temporary file beside it
    // that replaces path only at Commit, so a write that fails half way
    // never leaves a broken file where a good one was; Close without Commit
    // drops them.
    bool OpenWrite(const std::string& path);
    // Replaces the target with what was written; false when that failed or
    // nothing is being written (the file is then closed).
    bool Commit();
    bool isOpen() const { return m_file != nullptr; }

    // True when exactly n bytes moved.
    bool Read(void* target, int32_t n);
    bool Write(const void* source, int32_t n);
    // 1, 2 or 4 bytes; the bytes that could not be read are 0.
    uint8_t ReadBYTE();
    uint16_t ReadWORD();
    uint32_t ReadDWORD();
    bool WriteBYTE(uint8_t v);
    bool WriteWORD(uint16_t v);
    bool WriteDWORD(uint32_t v);
    // Moves by n bytes from the current position; false when that fails.
    bool Seek(int32_t n);
    // The file's size in bytes, -1 when closed.
    int64_t Size();
    void Close();

private:
    std::unique_ptr<TFileStream> m_file;
    bool m_writing = false;
};

class TMyMemory {
public:
    // size bytes, also the growth step.
    explicit TMyMemory(int32_t size);
    ~TMyMemory();
    TMyMemory(const TMyMemory&) = delete;
    TMyMemory& operator=(const TMyMemory&) = delete;

    // Room for n more bytes behind the written end: when it is short, the
    // buffer grows by max(n, the growth step), keeping its content. False
    // when memory is short or the size would pass 2 GiB (nothing changes).
    bool AllocateBuffer(int32_t n);

    // Store a value at m_writed + offset; with offset 0 the written end moves
    // past it. Room is made first; a place before the buffer's start, or
    // room that cannot be had, writes nothing.
    void WriteBYTE(uint8_t v, int32_t offset = 0);
    void WriteShort(int8_t v, int32_t offset = 0);
    void WriteWORD(uint16_t v, int32_t offset = 0);
    void WriteSmall(int16_t v, int32_t offset = 0);
    void WriteDWORD(uint32_t v, int32_t offset = 0);
    void WriteInteger(int32_t v, int32_t offset = 0);
    // Appends n bytes; false (nothing written) when room cannot be had.
    bool WriteFromBuffer(const void* source, int32_t n);

    // The value at m_position + offset; with offset 0 the position moves
    // past it. Bytes outside the written ones read as 0.
    uint8_t ReadBYTE(int32_t offset = 0);
    int8_t ReadShort(int32_t offset = 0);
    uint16_t ReadWORD(int32_t offset = 0);
    int16_t ReadSmall(int32_t offset = 0);
    uint32_t ReadDWORD(int32_t offset = 0);
    int32_t ReadInteger(int32_t offset = 0);
    // Copies n bytes and moves past them when that many remain; otherwise
    // nothing (false).
    bool ReadToBuffer(void* target, int32_t n);
    int32_t ReadRemain() const { return m_writed - m_position; }

    // Moves the read position by n (a positive n first makes room for n
    // bytes behind the written end, as the older writers expect).
    void Seek(int32_t n);
    // Moves the written end by n, held inside the buffer.
    void WritedSeek(int32_t n);
    void SetPosition(int32_t p) { m_position = p; }
    // Held inside the buffer.
    void SetWrited(int32_t w);
    void First() { m_position = 0; }
    void Last() { m_position = m_writed; }
    // Both positions 0; the buffer stays.
    void Clear() { m_position = m_writed = 0; }
    // A new buffer of n bytes, all of them counted as written; false (the
    // old buffer kept) when memory is short.
    bool SetStreamSize(int32_t n);
    // The file's bytes replace the buffer; false (buffer unchanged) when the
    // file cannot be read whole or is 2 GiB or larger.
    bool LoadFromFile(const std::string& path);
    // Writes bytes 0 to m_writed - 1 as a new file (see TMyFile::OpenWrite).
    bool SaveToFile(const std::string& path) const;
    // The read position as a percentage of the written bytes; 100 when
    // nothing is allocated or written.
    float Progress() const;

    uint8_t* BeginBuffer() const { return m_buffer; }
    // Inside the buffer, or null when the position lies outside it.
    uint8_t* PositionBuffer() const;
    uint8_t* WritedBuffer() const { return m_buffer ? m_buffer + m_writed : nullptr; }

    int32_t position() const { return m_position; }
    int32_t writed() const { return m_writed; }
    int32_t allocated() const { return m_allocated; }
    int32_t growth() const { return m_inc; }

private:
    template <class T> void writeValue(T v, int32_t offset);
    template <class T> T readValue(int32_t offset);

    uint8_t* m_buffer = nullptr;
    int32_t m_position = 0;
    int32_t m_allocated = 0;
    int32_t m_writed = 0;
    int32_t m_inc = 0;
};
