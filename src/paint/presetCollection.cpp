/*
 * Checks and builds the fixed parts of a preset collection on disk: the file header, an entry's
 * header with its name, and the name's stored form. Nothing is kept between calls; the stream's
 * position carries the progress, so the file header must be read or written before the entries. A
 * save hands its stream to a callback and commits only when that answers 0.
 */
#include "paint/presetCollection.h"

#include <filesystem>
#include <system_error>

#include "image/exUtils.h"
#include "platform/TextConv.h"

namespace {
constexpr uint32_t kFileVersion = 1;
}

int32_t readPresetEntry(TStream& s, uint32_t blockSize, uint8_t* header, uint32_t headerSize,
                        uint16_t maxVersion, std::string& rawName) {
    const int64_t start = s.Position();
    if (start < 0) return PRESET_SHORT_READ;
    if (int64_t(blockSize) > s.Remaining()) return PRESET_BLOCK_PAST_END;
    if (blockSize < headerSize) return PRESET_BAD_ENTRY;
    if (!s.ReadBuffer(header, headerSize)) return PRESET_SHORT_READ;
    const uint32_t nameLen = getLE16(header + 2);
    // The subtraction cannot wrap because blockSize was checked against headerSize above: a block
    // of 40 bytes with a header of 32 allows a name of at most 8.
    if (nameLen > blockSize - headerSize) return PRESET_BAD_ENTRY;
    if (getLE16(header + 4) > maxVersion) return PRESET_BAD_VERSION;
    try {
        rawName.assign(nameLen, '\0');
    } catch (const std::bad_alloc&) {
        return PRESET_NO_MEMORY;
    }
    if (!s.ReadBuffer(rawName.data(), nameLen)) return PRESET_SHORT_READ;
    // Counted from the entry's start, so bytes behind the name are passed over.
    return seekBlockEnd(s, start + int64_t(blockSize));
}

int32_t readPresetFileHeader(TStream& s, uint32_t tag, int32_t& count, int32_t& curIndex) {
    uint8_t fh[PRESET_FILE_HEADER_SIZE];
    if (!s.ReadBuffer(fh, sizeof fh)) return BLK_SHORT_READ;
    if (const int32_t code = blockTagAndSizeAre(fh, tag, PRESET_FILE_HEADER_SIZE - 8)) return code;
    if (getLE32(fh + 8) > kFileVersion) return BLK_BAD_VERSION;
    count = getLE16(fh + 12);
    // The cast brings back the sign: -1 is stored as 0xFFFF.
    curIndex = int16_t(getLE16(fh + 14));
    return count == 0 ? PRESET_NONE_READ : PRESET_OK;
}

int32_t writePresetFileHeader(TStream& s, uint32_t tag, size_t count, int32_t curIndex) {
    if (count > 65535) return BLK_EXCEPTION;
    uint8_t fh[PRESET_FILE_HEADER_SIZE] = {};
    putLE32(fh, tag);
    putLE32(fh + 4, uint32_t(PRESET_FILE_HEADER_SIZE - 8));
    putLE32(fh + 8, kFileVersion);
    putLE16(fh + 12, uint16_t(count));
    // An index above 32767 is held there, as it would otherwise read back negative.
    putLE16(fh + 14, uint16_t(int16_t(clampInt(curIndex, -1, 32767))));
    return s.WriteBuffer(fh, sizeof fh) ? BLK_OK : BLK_SHORT_WRITE;
}

std::string presetNameBytes(const std::string& name) {
    std::u16string wide = utf8ToUtf16(name);
    if (wide.size() > 32767) {
        size_t n = 32767;
        // 32767 units make 65534 bytes. If the last unit kept is the first half of a surrogate
        // pair, it goes too, leaving 65532.
        if (wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
        wide.resize(n);
    }
    std::string bytes(wide.size() * 2, '\0');
    for (size_t i = 0; i < wide.size(); ++i) putLE16(bytes.data() + 2 * i, uint16_t(wide[i]));
    return bytes;
}

int32_t openPresetFile(const std::string& path, std::unique_ptr<TFileStream>& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return BLK_NO_FILE;
    file = createFileStream(path, fmOpenRead | fmShareDenyWrite);
    return file ? BLK_OK : BLK_CANNOT_OPEN;
}

int32_t savePresetFile(const std::string& path, const std::function<int32_t(TStream&)>& write) {
    TSafeFileStream file(path);
    if (!file.isOpen()) return BLK_CANNOT_OPEN;
    if (const int32_t code = write(file)) return code;
    return file.Commit() ? BLK_OK : BLK_SHORT_WRITE;
}
