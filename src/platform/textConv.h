// Conversions between the program's UTF-8 strings and the encodings stored
// in files: UTF-16 little-endian, and the 8-bit code page (932) of older
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-16LE bytes (an odd last byte is ignored) as UTF-8. Unpaired surrogates
// become U+FFFD, so any byte string gives valid UTF-8.
std::string utf16leToUtf8(const uint8_t* data, size_t bytes);
// UTF-8 as UTF-16LE bytes, without a terminator. Broken UTF-8 sequences
// become U+FFFD.
std::string utf8ToUtf16le(const std::string& s);
// Text in code page 932 as UTF-8; bytes the code page cannot map become '?'.
std::string ansiToUtf8(const char* data, size_t bytes);
