/*
 * Checks block heads, reads name areas as UTF-8 text, trims names to a fixed width, and places or
 * pads a stream at block ends. The head checks only look at bytes the caller has already read,
 * while the string readers take theirs from the stream's current position.
 */
#include "platform/blockFile.h"

#include <new>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "platform/UiServices.h"

int32_t blockTagIs(const uint8_t* head, uint32_t tag) {
    return getLE32(head) == tag ? BLK_OK : BLK_BAD_TAG;
}

int32_t blockTagAndSizeAre(const uint8_t* head, uint32_t tag, uint32_t size) {
    if (getLE32(head) != tag) return BLK_BAD_TAG;
    return getLE32(head + 4) == size ? BLK_OK : BLK_BAD_SIZE;
}

namespace {

template <class Conv> int32_t readString(TStream& s, uint32_t n, std::string& out, Conv conv) {
    // The area comes from the file: it must be there before it is allocated.
    if (int64_t(n) > s.Remaining()) return BLK_SHORT_READ;
    std::vector<uint8_t> buf;
    try {
        buf.resize(n);
    } catch (const std::bad_alloc&) {
        return BLK_NO_MEMORY;
    }
    // out is assigned only after the whole area has been read, so a short read leaves the caller's
    // string as it was.
    if (!s.ReadBuffer(buf.data(), n)) return BLK_SHORT_READ;
    out = conv(buf.data(), buf.size());
    return BLK_OK;
}

} // namespace

int32_t readAnsiString(TStream& s, uint32_t n, std::string& out) {
    return readString(s, n, out, cp932ToUtf8);
}

int32_t readWideString(TStream& s, uint32_t n, std::string& out) {
    return readString(s, n, out, utf16leToUtf8);
}

std::string cutToUtf16Units(const std::string& text, size_t units) {
    const std::u16string u = utf8ToUtf16(text);
    if (u.size() <= units) return text;
    size_t n = units;
    // With units 3 and the text "ab" plus one emoji (four units), u[2] is a high surrogate, so n
    // drops to 2 and "ab" remains.
    if (n > 0 && u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n; // keep a pair whole
    std::string bytes(n * 2, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Low byte first on any host, since the conversion back expects UTF-16LE.
        bytes[2 * i] = char(u[i] & 0xFF);
        bytes[2 * i + 1] = char(u[i] >> 8);
    }
    return utf16leToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int32_t seekBlockEnd(TStream& s, int64_t pos) {
    if (pos > s.Size()) return BLK_PAST_END;
    return s.Seek(pos, soBeginning) == pos ? BLK_OK : BLK_SEEK_FAILED;
}

bool writeZeros(TStream& s, int64_t count) {
    static const uint8_t zeros[64] = {};
    while (count > 0) {
        // A count of 150 goes out as 64, 64 and 22 bytes; a count of zero or less writes nothing
        // and succeeds.
        const int64_t n = count < int64_t(sizeof zeros) ? count : int64_t(sizeof zeros);
        if (!s.WriteBuffer(zeros, n)) return false;
        count -= n;
    }
    return true;
}

void CLoadProgress::stepIt() {
    uiServices().stepProgress(++m_pos);
}
