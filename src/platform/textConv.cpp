/*
 * Decodes UTF-8 by hand into UTF-16LE, and has iconv turn code page 932 text into UTF-8. Neither
 * conversion reports an error: bad input leaves a substitute character and work resumes one byte
 * on. No state is kept between calls.
 */
#include "platform/textConv.h"

#include <cerrno>
#include <iconv.h>

namespace {

void appendUtf16le(std::string& out, uint32_t c) {
    auto unit = [&out](uint32_t u) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        // U+1F600 leaves 0xF600 here, giving the pair D83D DE00, stored as 3D D8 00 DE.
        c -= 0x10000;
        unit(0xD800 | (c >> 10));
        unit(0xDC00 | (c & 0x3FF));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

} // namespace

std::string utf8ToUtf16le(const std::string& s) {
    std::string out;
    out.reserve(s.size() * 2);
    size_t i = 0;
    while (i < s.size()) {
        const auto b = uint8_t(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len != 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto t = uint8_t(s[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (t & 0x3F);
        }
        // The smallest value each length may encode, which refuses overlong forms: C0 80 decodes
        // to 0, below 0x80.
        static constexpr uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) ok = false;
        appendUtf16le(out, ok ? c : kReplacement);
        // A bad sequence costs one byte, so a good character after it survives: E3 41 gives U+FFFD
        // and "A".
        i += ok ? len : 1;
    }
    return out;
}

std::string ansiToUtf8(const char* data, size_t bytes) {
    std::string out;
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(data, bytes);
    char* in = const_cast<char*>(data);
    size_t inLeft = bytes;
    char buf[256];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, size_t(o - buf));
        // E2BIG only means buf is full; the next round continues from where in stopped.
        if (r == size_t(-1) && errno != E2BIG) {
            // A byte the code page cannot map, or a lead byte cut short.
            out.push_back('?');
            ++in;
            --inLeft;
        }
    }
    ::iconv_close(cd);
    return out;
}
