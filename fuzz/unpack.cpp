// The unpacker of image and event payloads. Input: the expected size as 4
// little-endian bytes, then the packed payload. The destination is exactly
// that size, so a write past it is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Bytes.h"
#include "platform/vorsa/vorsa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Tiles and event segments stay far below this.
    const uint32_t expected = getLE32(data) % (1u << 20);
    std::vector<uint8_t> dest(expected);
    const VDllErr e = vdllUnpack(data + 4, static_cast<uint32_t>(size - 4), dest.data(), expected);
    if (e == VDLLERR_NOTHING) {
        // What unpacked must pack and unpack to the same bytes again.
        uint8_t* buffer = nullptr;
        uint32_t capacity = 0;
        VDllCompressParam param{nullptr, nullptr, [](void* b, size_t n) { return std::realloc(b, n); }, 0};
        if (vdllPack(dest.data(), expected, &buffer, &capacity, &param) == VDLLERR_NOTHING) {
            std::vector<uint8_t> again(expected);
            if (vdllUnpack(buffer, param.result, again.data(), expected) != VDLLERR_NOTHING || again != dest)
                __builtin_trap();
        }
        std::free(buffer);
    }
    return 0;
}
