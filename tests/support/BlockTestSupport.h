// Small helpers of the block-file tests: the bytes of a memory stream, a
// stream loaded with bytes, and data packed as the writers pack it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/vorsaWrap.h"
#include "platform/Stream.h"

inline std::vector<uint8_t> bytesOf(TMemoryStream& s) {
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// s := exactly b, positioned at its start.
inline void loadBytes(TMemoryStream& s, const std::vector<uint8_t>& b) {
    s.Clear();
    s.WriteBuffer(b.data(), int64_t(b.size()));
    s.Seek(0, soBeginning);
}

inline std::vector<uint8_t> packBytes(const std::vector<uint8_t>& data) {
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    const uint32_t n = vdllCompress(data.data(), uint32_t(data.size()), buf, cap);
    std::vector<uint8_t> out(buf, buf + n);
    std::free(buf);
    return out;
}
