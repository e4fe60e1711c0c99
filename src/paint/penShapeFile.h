// The bytes of nib collections (".psh") and of the nib block that brush
// collections embed.
//
// A collection is a 32-byte file header (tag "PSST", header size 24,
// version 0 or 1, 16-bit count and current index at 12 and 14), then one
// "PSHP" block per nib: the tag, the 32-bit size of the entry that follows
// (the 120-byte entry header, the name and any extra bytes) and the entry.
// An image nib's image block follows its block, outside the block's size.
// All integers are little-endian. Entries are written at version 2 (UTF-16
// names); versions 0 and 1 (names in code page 932) are read.
//
// Every function reads a hostile stream: sizes are checked against what
// remains before anything is allocated, and a failure is a code, never a
// half-filled result.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "paint/penShp.h"
#include "paint/presetCollection.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"

// Result codes: the nib collection's names for the codes every preset
// collection shares.
enum : int32_t {
    PSH_OK = PRESET_OK,
    PSH_NO_MEMORY = PRESET_NO_MEMORY,
    PSH_WRITE_FAILED = PRESET_WRITE_FAILED,
    PSH_NO_FILE = PRESET_NO_FILE,
    PSH_CANNOT_OPEN = PRESET_CANNOT_OPEN,
    PSH_SHORT_WRITE = PRESET_SHORT_WRITE,
    PSH_SHORT_READ = PRESET_SHORT_READ,
    PSH_BAD_SIZE = PRESET_BLOCK_PAST_END, // a block runs past the end of the stream
    PSH_BAD_ENTRY = PRESET_BAD_ENTRY,     // an entry smaller than its header, or a name past it
    PSH_BAD_VERSION = PRESET_BAD_VERSION,
    PSH_BAD_TYPE = PRESET_BAD_TYPE, // a nib type or image this reader does not take
    PSH_BAD_TAG = PRESET_BAD_TAG,
    PSH_BAD_HEADER_SIZE = PRESET_BAD_HEADER_SIZE,
    PSH_EMPTY = PRESET_NONE_READ, // no nib in the file, or none could be read
    PSH_APPEND_FAILED = PRESET_APPEND_FAILED,
};

inline constexpr int32_t PSH_FILE_HEADER_SIZE = PRESET_FILE_HEADER_SIZE;
inline constexpr int32_t PSH_ENTRY_HEADER_SIZE = 120;
inline constexpr int32_t PSH_BLOCK_HEADER_SIZE = PRESET_BLOCK_HEADER_SIZE;

inline constexpr uint32_t PSH_FILE_TAG = blockTag("PSST");
inline constexpr uint32_t PSH_BLOCK_TAG = blockTag("PSHP");

// What a collection holds.
struct SPenShapeCollection {
    std::vector<std::unique_ptr<CPenShapeObj>> nibs;
    int32_t expected = 0;  // the count the file header promises
    int32_t curIndex = -1; // the file's current index, as stored
};

// One nib whose "PSHP" block header (tag checked by the caller) has been
// read: the stream stands at the entry, blockSize is the header's size
// field. On success the stream stands after the nib's block and, for an
// image nib, after its image block. On failure the stream's position is
// undefined (callers return to the block's end); nib stays empty.
int32_t readPenShapeBlock(TStream& s, uint32_t blockSize, std::unique_ptr<CPenShapeObj>& nib);
// The nib's "PSHP" block and, for an image nib, its image block.
int32_t writePenShapeBlock(TStream& s, const CPenShapeObj& nib);

// A whole collection from the stream's position. Nibs that cannot be read
// are skipped and the stream moves past their blocks (an image block left
// behind is skipped as a foreign block); out then holds fewer nibs than
// expected. A broken file header or block header ends the read with its code
// and out empty; so does a file in which no nib could be read (37).
int32_t readPenShapeCollection(TStream& s, SPenShapeCollection& out);
// File header version 1 with the count and current index, then every nib.
// More than 65535 nibs cannot be stored (3).
int32_t writePenShapeCollection(TStream& s, const std::vector<const CPenShapeObj*>& nibs, int32_t curIndex);
