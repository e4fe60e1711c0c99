// Byte streams and the small file, memory and text services of the image and
// file code.
//
// The streams keep the semantics the readers and writers were written
// against: Read and Write return how many bytes they moved (a short read at
// the end of the data is not an error, the caller compares the count),
// ReadBuffer and WriteBuffer answer whether the whole count moved, Seek
// returns the new position. Nothing here throws; a failure is a count, a -1
// position or a false.
//
// TMemoryStream grows in its own heap block; CFixedMemStream reads (and
// writes inside) a block the caller owns and never moves or frees it;
// TFileStream is a file descriptor; TSafeFileStream writes a new file beside
// its target and replaces the target only when Commit succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum TSeekOrigin : int32_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream();

    // Up to count bytes into buffer; the number that arrived (0 at the end, or
    // for a count <= 0).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Up to count bytes from buffer; the number taken.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // The new position, or -1 when it cannot be had (a negative target); the
    // position is then unchanged. A position past the end is allowed: reads
    // there return 0, a write there fills the gap with zeros.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // Cuts or extends the stream; false when it cannot. The position is kept
    // unless it lay beyond the new end, when it moves to the end.
    virtual bool SetSize(int64_t newSize) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, soCurrent); }
    bool SetPosition(int64_t pos) { return pos >= 0 && Seek(pos, soBeginning) == pos; }
    // Bytes between the position and the end (0 when the position is past it).
    int64_t Remaining();

    // True when exactly count bytes moved.
    bool ReadBuffer(void* buffer, int64_t count) { return count >= 0 && Read(buffer, count) == count; }
    bool WriteBuffer(const void* buffer, int64_t count) {
        return count >= 0 && Write(buffer, count) == count;
    }
    // Copies count bytes from source's position (count 0: the whole source from
    // its start). Returns the number copied, which is less than asked when
    // source ends early or this stream refuses bytes.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over one contiguous block. The block is the stream's own (it
// grows and shrinks as bytes are written or the size is set) unless a
// subclass says otherwise.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    bool SetSize(int64_t newSize) override;
    int64_t Size() override { return m_size; }

    uint8_t* Memory() const { return m_memory; }
    int64_t Capacity() const { return m_capacity; }
    // Empties the stream and releases its block.
    void Clear();
    // Replaces the content with the rest of source (from its position) or
    // with the file's bytes; the position becomes 0. False, with the stream
    // left empty, when the bytes cannot be had.
    bool LoadFromStream(TStream& source);
    bool LoadFromFile(const std::string& fileName);
    // Writes the whole content (whatever the position) to dst, or to a new
    // file that replaces fileName only when it was written completely.
    bool SaveToStream(TStream& dst) const;
    bool SaveToFile(const std::string& fileName) const;

protected:
    // Asks for a block of at least newCapacity bytes (0 releases the block)
    // and returns it, with newCapacity set to what the block really holds.
    // nullptr means the request failed and the old block is still in place
    // (newCapacity is then left alone). The content up to the old capacity is
    // kept.
    virtual uint8_t* Realloc(int64_t& newCapacity);
    // Makes room for at least n bytes; false when the block cannot grow so far.
    bool ensureCapacity(int64_t n);
    void SetPointer(uint8_t* memory, int64_t size) {
        m_memory = memory;
        m_size = size;
        m_capacity = size;
    }

    uint8_t* m_memory = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
    int64_t m_capacity = 0;
    bool m_owns = true;
    bool m_readOnly = false;
};

// A memory stream over a block the caller owns: the stream never allocates,
// grows, shrinks or frees it. Writes go only inside the block; a write that
// would run past it moves what fits and returns that count. Built over const
// memory the stream refuses every write.
class CFixedMemStream : public TMemoryStream {
public:
    CFixedMemStream(void* buffer, int64_t size);
    CFixedMemStream(const void* buffer, int64_t size);
    ~CFixedMemStream() override;

    // Gives the block back and leaves the stream empty, so that destroying
    // the stream leaves the block alone (it never frees it anyway).
    void* Detach();
    // The size may change within the block only; a read-only block keeps its size.
    bool SetSize(int64_t newSize) override;

protected:
    // The block never moves: the present capacity and block are kept.
    uint8_t* Realloc(int64_t& newCapacity) override;
};

// Open modes, numbered as the stored settings and callers expect them. On
// this system the sharing bits are accepted and not enforced.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// A file. Check isOpen() after construction (createFileStream does).
// fmCreate creates the file or truncates an existing one and opens it for
// reading and writing; the other modes open an existing regular file.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint32_t mode);
    ~TFileStream() override;

    bool isOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    const std::string& FileName() const { return m_fileName; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    bool SetSize(int64_t newSize) override;
    int64_t Size() override;

protected:
    TFileStream() = default;
    void close();

    int m_fd = -1;
    std::string m_fileName;
};

// A new file written beside fileName under a temporary name. Commit flushes
// it and renames it over fileName; without a successful Commit the temporary
// file is removed when the stream goes, so a failed save never destroys the
// previous file.
class TSafeFileStream : public TFileStream {
public:
    explicit TSafeFileStream(const std::string& fileName);
    ~TSafeFileStream() override;

    const std::string& TargetName() const { return m_target; }
    // False (and the target untouched) when anything failed.
    bool Commit();

private:
    std::string m_target;
};

// ---- small services ----

// An empty hook for failure paths that have nothing to do.
inline void noOperation() {}

// p := size bytes from std::malloc (free them with std::free); false, p
// none, when memory is short. A size of 0 still gives a valid block.
bool tryGetMem(void*& p, size_t size);
// An open file stream, or none when the file cannot be created or opened.
std::unique_ptr<TFileStream> createFileStream(const std::string& fileName, uint32_t mode);
// The file name of path without its folder and without its extension.
std::string fileTitle(const std::string& path);
// dir with a trailing '/' added when missing, then name.
std::string joinPath(const std::string& dir, const std::string& name);
// s (UTF-8) in the 8-bit code page of the program's older files (932),
// zero-terminated, in new memory (std::malloc; the caller frees it with
// std::free) of the converted byte count + 2 bytes. Characters the code page
// lacks become '?'. None when memory is short.
char* newAnsiBuffer(const std::string& s);

// Bits of the held modifier keys and mouse buttons.
enum : uint32_t {
    INPUT_SHIFT = 1,
    INPUT_ALT = 2,
    INPUT_CTRL = 4,
    INPUT_LBUTTON = 8,
    INPUT_RBUTTON = 16,
    INPUT_MBUTTON = 32,
};
// The held modifier keys and mouse buttons as a set of the bits above, read
// from the key states. (getInputState without the underscore is the "input
// is waiting" query of the UI services.)
uint32_t getInputState_();

// ---- scanners over 8-bit text ----

// Moves p past space characters (code 32 only); the number skipped.
int32_t skipSpaces(const char*& p);
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// consumed := the spaces skipped; false (value 0) when no digit follows them.
// Otherwise the decimal digits are read (value * 10 + digit, wrapping without
// a check), each adding 1 to consumed; true.
bool parseUInt(const char* p, uint32_t& value, int32_t& consumed);
// The number of characters before the first c or the terminating zero.
int32_t scanToChar(const char* p, char c);
