// Conversions between the program's UTF-8 strings and the encodings stored
// in files: UTF-16 little-endian, and the 8-bit code page (932) of older
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// utf16leToUtf8 is the one of TextConv.h.
#include "platform/TextConv.h"
// UTF-8 as UTF-16LE bytes, without a terminator. Broken UTF-8 sequences
// become U+FFFD.
std::string utf8ToUtf16le(const std::string& s);
// Text in code page 932 as UTF-8; bytes the code page cannot map become '?'.
std::string ansiToUtf8(const char* data, size_t bytes);
