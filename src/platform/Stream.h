// Byte streams: the interface the readers and writers of the image and file
// code work against, and streams over memory.
//
// The streams keep the semantics the readers and writers were written
// against: Read and Write return how many bytes they moved (a short read at
// the end of the data is not an error, the caller compares the count),
// ReadBuffer and WriteBuffer answer whether the whole count moved, Seek
// returns the new position. Nothing here throws; a failure is a count, a -1
// position or a false.
//
// TMemoryStream grows in its own heap block; CFixedMemStream reads (and
// writes inside) a block the caller owns and never moves or frees it. The
// file streams are in platform/FileStream.h.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // No position or size goes beyond this, so that sums of positions, counts
    // and the block's rounding never wrap; a larger size is refused.
    static constexpr int64_t MaxSize = INT64_MAX / 2;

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
