// Byte helpers of the preset collection file tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace presettest {

using Bytes = std::vector<uint8_t>;

// The 32-byte header of a collection file.
inline Bytes presetFileHeader(const char* tag, uint16_t count, int16_t current, uint32_t version,
                              uint32_t headerSize) {
    Bytes b(32, 0);
    std::memcpy(b.data(), tag, 4);
    putLE32(b.data() + 4, headerSize);
    putLE32(b.data() + 8, version);
    putLE16(b.data() + 12, count);
    putLE16(b.data() + 14, uint16_t(current));
    return b;
}

// The characters as UTF-16LE bytes, without a terminator.
inline Bytes utf16(const char16_t* s) {
    Bytes b;
    for (; *s; ++s) {
        b.push_back(uint8_t(*s & 0xFF));
        b.push_back(uint8_t(*s >> 8));
    }
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A whole collection read from bytes by read(stream, out).
template <class Coll, class Read> int32_t readBytes(const Bytes& b, Coll& out, Read read) {
    CFixedMemStream s(b.data(), int64_t(b.size()));
    return read(s, out);
}

// The bytes write(stream, entries, current) produces; it must succeed.
template <class Obj, class Write>
Bytes writeBytes(const std::vector<const Obj*>& entries, int32_t cur, Write write) {
    TMemoryStream s;
    EXPECT_EQ(write(s, entries, cur), 0);
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

template <class Obj> std::vector<const Obj*> view(const std::vector<std::unique_ptr<Obj>>& owned) {
    std::vector<const Obj*> v;
    for (const auto& o : owned) v.push_back(o.get());
    return v;
}

} // namespace presettest
