/*
 * Small helpers for memory, paths, text conversion, input state and scanning. They share no state,
 * and the scanners work on zero-terminated text, reporting how far they went so that the caller
 * can advance.
 */
#include "events/MyStream.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/UiServices.h"

// ======================================================================
// small services

bool tryGetMem(void*& p, size_t size) {
    p = std::malloc(size ? size : 1);
    return p != nullptr;
}

std::string fileTitle(const std::string& path) {
    // Only the last dot counts: "a/b.tar.gz" gives "b.tar", and a path ending in '/' gives an
    // empty title.
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, it is not an extension.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + '/' + name;
}

char* newAnsiBuffer(const std::string& s) {
    std::string out;
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out = s; // no converter on this system: keep the bytes
    } else {
        out.reserve(s.size() + 8);
        char* in = const_cast<char*>(s.data());
        size_t inLeft = s.size();
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            // E2BIG only means that buf is full; iconv has already advanced in and inLeft, so the
            // next round goes on with an empty buf.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                // A character the code page lacks, or broken UTF-8: one '?'
                // for the whole character, as the platform converter does.
                out.push_back('?');
                size_t skip = 1;
                const auto lead = static_cast<unsigned char>(*in);
                // The lead byte tells the length of a UTF-8 character, so a 4-byte one (lead 0xF0
                // or above) that the code page lacks gives one '?' and not four. The min below
                // keeps the skip inside the input.
                if (errno == EILSEQ && lead >= 0xC0) skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                skip = std::min(skip, inLeft);
                in += skip;
                inLeft -= skip;
            }
        }
        ::iconv_close(cd);
    }
    auto* p = static_cast<char*>(std::malloc(out.size() + 2));
    if (!p) return nullptr;
    std::memcpy(p, out.data(), out.size());
    p[out.size()] = 0;
    p[out.size() + 1] = 0;
    return p;
}

uint32_t getInputState_() {
    // Virtual-key codes of the keys and buttons, as the key-state query knows them.
    struct Key {
        int32_t vk;
        uint32_t bit;
    };
    static constexpr Key keys[] = {{0x10, INPUT_SHIFT},   {0x12, INPUT_ALT},     {0x11, INPUT_CTRL},
                                   {0x01, INPUT_LBUTTON}, {0x02, INPUT_RBUTTON}, {0x04, INPUT_MBUTTON}};
    uint32_t r = 0;
    // A negative key state means held, so the sign alone is tested.
    for (const Key& k : keys)
        if (GetKeyState(k.vk) < 0) r |= k.bit;
    return r;
}

int32_t skipSpaces(const char*& p) {
    int32_t n = 0;
    while (*p == ' ') {
        ++p;
        ++n;
    }
    return n;
}

bool parseUInt(const char* p, uint32_t& value, int32_t& consumed) {
    value = 0;
    // p is a copy, so the caller advances by consumed: "  42x" gives value 42 and consumed 4, two
    // spaces plus two digits.
    consumed = skipSpaces(p);
    if (!isDigit(*p)) return false;
    while (isDigit(*p)) {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++consumed;
        ++p;
    }
    return true;
}

int32_t scanToChar(const char* p, char c) {
    int32_t n = 0;
    while (p[n] != 0 && p[n] != c) ++n;
    return n;
}
