// The framing shared by every block file of the program (documents, preset
// collections, event files): a four-character tag, a 32-bit size of what
// follows, the body; all integers little-endian.
//
// Readers and writers of these files answer a small code, 0 for success.
// The codes below mean the same thing in every file kind; each reader adds
// its own above them.
#pragma once

#include <cstdint>
#include <string>

class TStream;

enum TBlockFileCode : int32_t {
    BLK_OK = 0,
    BLK_NO_MEMORY = 1,
    BLK_EXCEPTION = 3,
    BLK_NO_FILE = 4,
    BLK_CANNOT_OPEN = 6,
    BLK_SHORT_WRITE = 8, // also a header that could not be read whole
    BLK_SHORT_READ = 9,
    BLK_SEEK_FAILED = 10,
    BLK_PAST_END = 11, // a block runs past the end of the stream
    BLK_BAD_VERSION = 12,
    BLK_BAD_KIND = 14,
    BLK_BAD_CONTENT = 15,
    BLK_BAD_TAG = 16,
    BLK_BAD_SIZE = 17,
    // Packed data that does not unpack to the size stored beside it, or
    // sizes of a block that contradict each other.
    BLK_INCONSISTENT = 33,
    // What the file's blocks declare would take more memory than the read
    // may claim (readBudget.h); nothing of the file is kept.
    BLK_MEMORY_BUDGET = 71,
    // Opening the file would composite more pixels than its bytes can
    // account for (readBudget.h); nothing of the file is kept.
    BLK_WORK_BUDGET = 72,
};

// The message shown when a file is refused with BLK_MEMORY_BUDGET.
inline constexpr const char* kMemoryBudgetText =
    "ファイルが必要とするメモリが多すぎるため、読み込みを中止しました";

// The message shown when a file is refused with BLK_WORK_BUDGET.
inline constexpr const char* kWorkBudgetText =
    "ファイルが必要とする処理が多すぎるため、読み込みを中止しました";

// The four characters as the 32-bit value they are stored as.
constexpr uint32_t blockTag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}

// head: the 8 bytes of a block head. 0 or BLK_BAD_TAG.
int32_t blockTagIs(const uint8_t* head, uint32_t tag);
// 0, BLK_BAD_TAG or BLK_BAD_SIZE.
int32_t blockTagAndSizeAre(const uint8_t* head, uint32_t tag, uint32_t size);

// n bytes of a name area as text ending at its first terminator (or at the
// end of the bytes): 8-bit text in code page 932, or UTF-16LE; out in
// UTF-8. 0, BLK_NO_MEMORY or BLK_SHORT_READ.
int32_t readAnsiString(TStream& s, uint32_t n, std::string& out);
int32_t readWideString(TStream& s, uint32_t n, std::string& out);
// text cut to at most units UTF-16 units, never between the two halves of
// a surrogate pair: what a name field of a fixed width can hold.
std::string cutToUtf16Units(const std::string& text, size_t units);

// Moves to pos, a block end that the caller computed: BLK_PAST_END when it
// lies beyond the stream's end, BLK_SEEK_FAILED when the seek does not
// arrive, else 0.
int32_t seekBlockEnd(TStream& s, int64_t pos);
// Writes count zero bytes; false when the stream takes fewer.
bool writeZeros(TStream& s, int64_t count);

// What a block reader tells the progress dialog of a document load: the
// second message line and one step per block read. Readers take it as a
// pointer that may be null.
class IBlockProgress {
public:
    virtual ~IBlockProgress() = default;
    virtual void setMsg2(const std::string& text) = 0;
    virtual void stepIt() = 0;
};
// The application's progress dialog as a document load drives it: one step
// per item read; the dialog shows no second line.
class CLoadProgress : public IBlockProgress {
public:
    void setMsg2(const std::string&) override {}
    void stepIt() override;

private:
    int32_t m_pos = 0;
};
// The second line while an item loads, with the item's name.
inline constexpr const char* kLoadingItemText = "%sをロードしています...";
