// Conversion of a device-independent bitmap to the rows of a 32-bit image.
#include <cstring>

#include "platform/Bytes.h"
#include "platform/vorsa/bgr24Rows.h"
#include "platform/vorsa/vorsa.h"

namespace {

constexpr uint32_t BI_BITFIELDS = 3;

// Bit fields are accepted only when they are the plain byte layout, which is
// what the platform's own 32-bit bitmaps announce, and only inside a header
// that holds them (a 40-byte header gives no size for what follows it).
bool plainMasks(const BITMAPINFOHEADER* h) {
    if (h->biSize < 52) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(h);
    return getLE32(b + 40) == 0x00FF0000u && getLE32(b + 44) == 0x0000FF00u && getLE32(b + 48) == 0x000000FFu;
}

} // namespace

VDllErr bmpCheckConv32(const BITMAPINFOHEADER* header, size_t bitsSize, int32_t width, int32_t height) {
    if (!header) return VDLLERR_PARAM;
    const BITMAPINFOHEADER& h = *header;
    if (h.biSize < 40) return VDLLERR_NO_SUPPORT;
    if (h.biHeight == INT32_MIN) return VDLLERR_RANGE;
    const int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biWidth != width || rows != height || width <= 0 || height <= 0) return VDLLERR_PARAM;
    if (h.biBitCount != 24 && h.biBitCount != 32) return VDLLERR_COLORMODE;
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount != 32 || !plainMasks(header)) return VDLLERR_NO_SUPPORT;
    } else if (h.biCompression != BI_RGB) {
        return VDLLERR_NO_SUPPORT;
    }
    const uint64_t stride =
        h.biBitCount == 24 ? (uint64_t(width) * 3 + 3) & ~uint64_t(3) : uint64_t(width) * 4;
    const uint64_t rowBytes = uint64_t(width) * (h.biBitCount / 8);
    // Every row inside the block (the last row's padding may be missing);
    // divided, as the product of two large sizes can overflow.
    if (rowBytes > bitsSize || (height > 1 && stride > (bitsSize - rowBytes) / uint64_t(height - 1)))
        return VDLLERR_NO_DATA;
    return VDLLERR_NOTHING;
}

VDllErr bmpConv32(const BITMAPINFOHEADER* header, const void* bits, size_t bitsSize, int32_t width,
                  int32_t height, void* dest) {
    if (!header || !bits || !dest) return VDLLERR_PARAM;
    if (VDllErr e = bmpCheckConv32(header, bitsSize, width, height)) return e;
    const BITMAPINFOHEADER& h = *header;
    const uint64_t stride =
        h.biBitCount == 24 ? (uint64_t(width) * 3 + 3) & ~uint64_t(3) : uint64_t(width) * 4;
    const uint64_t rowBytes = uint64_t(width) * (h.biBitCount / 8);

    const auto* src = static_cast<const uint8_t*>(bits);
    auto* dst = static_cast<uint8_t*>(dest);
    const bool topDown = h.biHeight < 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + stride * uint64_t(topDown ? y : height - 1 - y);
        uint8_t* d = dst + uint64_t(y) * uint64_t(width) * 4;
        if (h.biBitCount == 32) {
            std::memcpy(d, s, static_cast<size_t>(rowBytes));
        } else {
            vorsa_rows::bgr24ToBgra32(s, d, width);
        }
    }
    return VDLLERR_NOTHING;
}
