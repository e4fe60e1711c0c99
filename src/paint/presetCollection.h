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

#include "document/blockFile.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"

inline constexpr int32_t PRESET_FILE_HEADER_SIZE = 32;
inline constexpr int32_t PRESET_BLOCK_HEADER_SIZE = 8;
inline constexpr int32_t PRESET_BLOCK_PAST_END = 10;
inline constexpr int32_t PRESET_NONE_READ = 37;
inline constexpr int32_t PRESET_APPEND_FAILED = 48;

// The file header: BLK_SHORT_READ, BLK_BAD_TAG, BLK_BAD_SIZE,
// BLK_BAD_VERSION (above 1), PRESET_NONE_READ for a count of 0.
int32_t readPresetFileHeader(TStream& s, uint32_t tag, int32_t& count, int32_t& curIndex);
// Version 1; BLK_EXCEPTION for more than 65535 entries.
int32_t writePresetFileHeader(TStream& s, uint32_t tag, size_t count, int32_t curIndex);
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
    return out.empty() ? PRESET_NONE_READ : BLK_OK;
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
