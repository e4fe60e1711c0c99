// Byte streams and the small file, memory and text services of the image and
// file code. The streams themselves live in platform/ (the image and codec
// code below this layer uses them too); this header brings them together
// with the services, and with the buffer and file of the older event format
// (MyMemory.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "events/MyMemory.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"

// ---- small services ----

// An empty hook for failure paths that have nothing to do.
inline void noOperation() {}

// p := size bytes from std::malloc (free them with std::free); false, p
// none, when memory is short. A size of 0 still gives a valid block.
bool tryGetMem(void*& p, size_t size);
// The file name of path without its folder and without its extension.
std::string fileTitle(const std::string& path);
// dir with a trailing '/' added when missing, then name.
std::string joinPath(const std::string& dir, const std::string& name);
// s (UTF-8) in the 8-bit code page of the program's older files (932),
// zero-terminated, in new memory (std::malloc; the caller frees it with
// std::free) of the converted byte count + 2 bytes. Characters the code page
// lacks become '?'. None when memory is short.
char* newAnsiBuffer(const std::string& s);

// Bits of the held modifier keys and mouse buttons.
enum : uint32_t {
    INPUT_SHIFT = 1,
    INPUT_ALT = 2,
    INPUT_CTRL = 4,
    INPUT_LBUTTON = 8,
    INPUT_RBUTTON = 16,
    INPUT_MBUTTON = 32,
};
// The held modifier keys and mouse buttons as a set of the bits above, read
// from the key states. (getInputState without the underscore is the "input
// is waiting" query of the UI services.)
uint32_t getInputState_();

// ---- scanners over 8-bit text ----

// Moves p past space characters (code 32 only); the number skipped.
int32_t skipSpaces(const char*& p);
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// consumed := the spaces skipped; false (value 0) when no digit follows them.
// Otherwise the decimal digits are read (value * 10 + digit, wrapping without
// a check), each adding 1 to consumed; true.
bool parseUInt(const char* p, uint32_t& value, int32_t& consumed);
// The number of characters before the first c or the terminating zero.
int32_t scanToChar(const char* p, char c);
