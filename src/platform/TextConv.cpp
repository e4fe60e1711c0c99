/*
 * Converts stored UTF-16LE and code page 932 text to UTF-8, and UTF-8 to UTF-16. The two Unicode
 * directions go through single code points: utf16leToUtf8 joins surrogates and passes the result
 * to appendUtf8, while utf8ToUtf16 draws from nextUtf8 and splits again. cp932ToUtf8 leaves
 * decoding to iconv and needs appendUtf8 just for the replacement marks.
 */
#include "platform/TextConv.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// One code point from UTF-8 at s[i], i advanced past it; U+FFFD for a bad
// sequence (one byte consumed).
char32_t nextUtf8(const std::string& s, size_t& i) {
    const auto b0 = uint8_t(s[i]);
    int n = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        n = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3;
        c = b0 & 0x07;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end gives one mark per byte: a final E3 81 fails here, then 81
    // alone is refused as a lead byte.
    if (i + size_t(n) >= s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= n; ++k) {
        const auto b = uint8_t(s[i + size_t(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    i += size_t(n) + 1;
    // Refuses overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), surrogates and
    // values past the Unicode range. The index has already moved, so the whole sequence yields one
    // mark.
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

} // namespace

std::string utf16leToUtf8(const uint8_t* data, size_t bytes) {
    std::string out;
    const size_t n = bytes / 2;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char16_t v = char16_t(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                ++i;
                continue;
            }
        }
        // After an unpaired high surrogate the next unit is not skipped; it is judged by itself in
        // the next round.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t(u));
    }
    return out;
}

std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = nextUtf8(s, i);
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string cp932ToUtf8(const uint8_t* data, size_t bytes) {
    // An empty name (a file's length 0) may come with no buffer at all.
    if (bytes == 0) return {};
    const void* zero = std::memchr(data, 0, bytes);
    const size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : bytes;
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) {
        // Without the converter the ASCII part is still right.
        for (size_t i = 0; i < len; ++i)
            if (data[i] < 0x80)
                out += char(data[i]);
            else
                appendUtf8(out, kReplacement);
        return out;
    }
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
    size_t inLeft = len;
    char buf[256];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Whatever was converted before iconv stopped is kept, also on an error. With E2BIG the
        // buffer was merely full, and the loop continues from the advanced input pointer.
        out.append(buf, size_t(o - buf));
        if (r == size_t(-1) && errno != E2BIG) {
            // A byte that is not text in the code page: mark it and go on.
            appendUtf8(out, kReplacement);
            // iconv stops at the offending byte without consuming it, so stepping over it keeps
            // the loop from running forever. A lead byte cut off at the end takes this path too.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}
