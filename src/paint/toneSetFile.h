// Tone-set files (".qts"): the patterns of a tone manager, each with its
// name, offset, zoom, negative flag and 8-bit image, and for a screentone its
// description. A screentone is loaded from its stored image and description
// and is not regenerated while loading.
//
// Layout (little-endian): a 32-bit header {"PTST", u32 24, u16 kind 0, u16
// version 0 or 1, u16 count, i16 current index, 16 bytes reserved}; per
// pattern a block {"QPAT", u32 size = 72 + name bytes (+ bytes a newer writer
// appended), the 72-byte pattern block header (patBlockHeader.h), the name
// (8-bit code page 932 below entry version 2, UTF-16 from it)} followed,
// outside the block size, by the pattern's image as an 8-bit image block.
//
// Readers treat the file as hostile: every size is checked against what
// remains before anything is read or allocated; a pattern that cannot be
// read is skipped and counted as missing.
#pragma once

#include <cstdint>
#include <string>

class TStream;
class CToneMngr;

// Result codes (0 success).
enum : int32_t {
    TONESET_NO_MEMORY = 1,
    TONESET_NO_FILE = 4,
    TONESET_CANNOT_OPEN = 6,
    TONESET_SHORT_WRITE = 8,
    TONESET_SHORT_READ = 9,
    TONESET_PAST_END = 10,
    TONESET_ENTRY_TOO_SMALL = 11,
    TONESET_BAD_VERSION = 12,
    TONESET_BAD_FORMAT = 15,
    TONESET_BAD_TAG = 16,
    TONESET_BAD_SIZE = 17,
    TONESET_EMPTY = 37,
    TONESET_ADD_FAILED = 48,
    // The patterns together would hold more than kToneSetBudget: the whole
    // set is refused and nothing of it is kept.
    TONESET_MEMORY_BUDGET = 71,
};

// The pattern memory one tone set may hold, summed over its images as each
// image block declares them, checked before each image is made. Hundreds of
// patterns of 1024 x 1024 fit; a small file whose packed images unfold to
// gigabytes does not.
inline constexpr int64_t kToneSetBudget = int64_t(512) << 20;
// The line that names memory as the reason of a refused set (the readers'
// own wording).
const char* toneSetMemoryText();

// Reads the tone set into mngr, replacing its list (the list is emptied
// before the entries are read, once the set passed its budget) or adding
// to it. missing (when given) gets
// the number of patterns the header promised but that could not be read.
// With at least one pattern read: unless appending, the header's current
// index clamped into the list becomes current and the path the manager's
// last path; Modified becomes append. The result is 0, or 9 / 10 when the
// file ended inside a block (the patterns before it stay); 37 when no
// pattern could be read; 71 (TONESET_MEMORY_BUDGET, the list untouched)
// or 1 (memory ran out while reading: nothing of the set stays, the list
// is empty when replacing and as before when appending) when the set is
// refused as a whole.
int32_t loadToneCollection(const std::string& path, CToneMngr& mngr, bool append, int32_t* missing = nullptr);
// The same from the stream's position; path only becomes the last path.
int32_t readToneCollection(TStream& s, CToneMngr& mngr, bool append, const std::string& path,
                           int32_t* missing);

// Writes mngr's patterns in list order with its current index. The file is
// written beside path and replaces it only when everything was written.
int32_t saveToneCollection(const std::string& path, const CToneMngr& mngr);
int32_t writeToneCollection(TStream& s, const CToneMngr& mngr);
