// The framing that brush and nib collection files share: a 32-byte file
// header (tag, header size 24, version 0 or 1, 16-bit count and current
// index at 12 and 14) and a run of blocks, of which those with the
// collection's entry tag hold one preset each. Blocks of other tags are
// passed over by their size. Codes are those of every block file; 10 is a
// block that runs past the end, 37 a collection with no preset read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"

// Result codes of the collection readers and writers: those of every block
// file and their own (whose 10 and 11 mean other things than in the image
// blocks).
enum TPresetFileCode : int32_t {
    PRESET_OK = BLK_OK,
    PRESET_NO_MEMORY = BLK_NO_MEMORY,
    PRESET_WRITE_FAILED = BLK_EXCEPTION,
    PRESET_NO_FILE = BLK_NO_FILE,
    PRESET_CANNOT_OPEN = BLK_CANNOT_OPEN,
    PRESET_SHORT_WRITE = BLK_SHORT_WRITE,
    PRESET_SHORT_READ = BLK_SHORT_READ,
    PRESET_BLOCK_PAST_END = 10,
    PRESET_BAD_ENTRY = 11, // an entry smaller than its header, or a name past it
    PRESET_BAD_VERSION = BLK_BAD_VERSION,
    PRESET_BAD_TYPE = BLK_BAD_CONTENT,
    PRESET_BAD_TAG = BLK_BAD_TAG,
    PRESET_BAD_HEADER_SIZE = BLK_BAD_SIZE,
    PRESET_NONE_READ = 37, // no entry in the file, or none could be read
    PRESET_APPEND_FAILED = 48,
};

inline constexpr int32_t PRESET_FILE_HEADER_SIZE = 32;
inline constexpr int32_t PRESET_BLOCK_HEADER_SIZE = 8;

// An entry's fixed header of headerSize bytes (its 16-bit name length at
// offset 2, its version at 4) and its name, at the stream's position inside
// a block of blockSize bytes; the stream then moves to the block's end.
// PRESET_BLOCK_PAST_END, PRESET_BAD_ENTRY, PRESET_SHORT_READ, and
// PRESET_BAD_VERSION above maxVersion.
int32_t readPresetEntry(TStream& s, uint32_t blockSize, uint8_t* header, uint32_t headerSize,
                        uint16_t maxVersion, std::string& rawName);
// The file header: BLK_SHORT_READ, BLK_BAD_TAG, BLK_BAD_SIZE,
// BLK_BAD_VERSION (above 1), PRESET_NONE_READ for a count of 0.
int32_t readPresetFileHeader(TStream& s, uint32_t tag, int32_t& count, int32_t& curIndex);
// Version 1; BLK_EXCEPTION for more than 65535 entries.
int32_t writePresetFileHeader(TStream& s, uint32_t tag, size_t count, int32_t curIndex);
// A stored 16-bit field: v held in 0..65535.
inline uint16_t presetField16(int32_t v) {
    return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}
// A collection file opened for reading: BLK_NO_FILE when path is no
// regular file, BLK_CANNOT_OPEN when it cannot be opened.
int32_t openPresetFile(const std::string& path, std::unique_ptr<TFileStream>& file);
// write into a temporary file beside path, which then replaces path; a
// failed write leaves path as it was. BLK_CANNOT_OPEN, the writer's code,
// or BLK_SHORT_WRITE when the replacement fails.
int32_t savePresetFile(const std::string& path, const std::function<int32_t(TStream&)>& write);
// A name as UTF-16LE bytes, cut at a whole character so that its byte
// length fits a 16-bit field.
std::string presetNameBytes(const std::string& name);

// Reads blocks while entries are still expected and bytes remain. An entry
// block goes to readBlock(stream, blockSize, out object); an entry that
// cannot be read is skipped by moving to its block's end. A broken block
// header ends the read with its code.
template <class Obj, class ReadBlock>
int32_t readPresetBlocks(TStream& s, uint32_t entryTag, int32_t count, ReadBlock readBlock,
                         std::vector<std::unique_ptr<Obj>>& out) {
    int32_t attempted = 0;
    while (attempted < count && s.Remaining() > 0) {
        uint8_t bh[PRESET_BLOCK_HEADER_SIZE];
        if (!s.ReadBuffer(bh, sizeof bh)) return BLK_SHORT_READ;
        const uint32_t size = getLE32(bh + 4);
        if (int64_t(size) > s.Remaining()) return PRESET_BLOCK_PAST_END;
        const int64_t end = s.Position() + int64_t(size);
        if (blockTagIs(bh, entryTag) != BLK_OK) {
            if (!s.SetPosition(end)) return PRESET_BLOCK_PAST_END;
            continue;
        }
        ++attempted;
        std::unique_ptr<Obj> obj;
        if (readBlock(s, size, obj) != BLK_OK || !obj) {
            // Whatever the failed entry read, the next block starts at this
            // block's end.
            if (!s.SetPosition(end)) return PRESET_BLOCK_PAST_END;
            continue;
        }
        try {
            out.push_back(std::move(obj));
        } catch (const std::bad_alloc&) {
            return PRESET_APPEND_FAILED;
        }
    }
    return out.empty() ? PRESET_NONE_READ : PRESET_OK;
}

// The file header, then writeBlock(stream, entry) for every entry; a null
// entry gives BLK_EXCEPTION.
template <class Obj, class WriteBlock>
int32_t writePresetCollection(TStream& s, uint32_t fileTag, const std::vector<const Obj*>& entries,
                              int32_t curIndex, WriteBlock writeBlock) {
    if (const int32_t code = writePresetFileHeader(s, fileTag, entries.size(), curIndex)) return code;
    for (const Obj* e : entries) {
        if (!e) return BLK_EXCEPTION;
        if (const int32_t code = writeBlock(s, *e)) return code;
    }
    return BLK_OK;
}
