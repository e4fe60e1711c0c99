// Text conversions at the edge of stored records: UTF-16LE names of newer
// files, 8-bit names of older files (code page 932, the system code page the
// files were written under) and the UTF-8 the program keeps inside.
//
// Conversions never fail outright: a byte sequence that does not convert
// leaves a U+FFFD in its place, so a damaged name still loads as a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-16LE bytes up to the first zero character (or the end of the bytes;
// an odd last byte is ignored) as UTF-8. Unpaired surrogates become U+FFFD.
std::string utf16leToUtf8(const uint8_t* data, size_t bytes);
// UTF-8 as UTF-16 characters (invalid sequences become U+FFFD), without a
// terminator.
std::u16string utf8ToUtf16(const std::string& s);
// 8-bit text in code page 932 up to the first zero byte (or the end) as UTF-8.
std::string cp932ToUtf8(const uint8_t* data, size_t bytes);
