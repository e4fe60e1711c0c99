// What the picture readers of the library share: the output blocks, the
// limits, and reading a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vorsa/vorsa.h"

// The two blocks a reader hands out, owned until release() gives them to the
// caller; whatever is still held is freed when the object goes.
class TDecodedImage {
public:
    TDecodedImage() = default;
    TDecodedImage(const TDecodedImage&) = delete;
    TDecodedImage& operator=(const TDecodedImage&) = delete;
    ~TDecodedImage();

    // Checks the size against the limits and allocates both blocks for a
    // top-down 32-bit picture: VDLLERR_RANGE for an empty or too large size,
    // VDLLERR_NO_MEMORY when memory is short.
    VDllErr allocate(int32_t width, int32_t height, int32_t pelsPerMeterX, int32_t pelsPerMeterY);
    uint8_t* row(int32_t y) const { return m_bits + size_t(y) * size_t(m_width) * 4; }
    uint8_t* bits() const { return m_bits; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // Hands both blocks over; both out pointers are null when nothing is held.
    void release(BITMAPINFOHEADER** header, uint8_t** bits);

private:
    BITMAPINFOHEADER* m_header = nullptr;
    uint8_t* m_bits = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// VDLLERR_NOTHING when a picture of this size may be decoded.
VDllErr checkImageSize(int64_t width, int64_t height);

// Pixels a metre for dots an inch, truncated as every writer of the program
// does (so 72 dpi is 2834).
int32_t pelsPerMeterFromDpi(double dpi);

// The whole file, or VDLLERR_FILE_OPEN / VDLLERR_FILE_READ / VDLLERR_RANGE.
VDllErr readWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Writes size bytes beside path and renames them over it (a failed write
// keeps the earlier file), then releases data with vdllFree whatever happened.
VDllErr writeWholeFileAndFree(const std::string& path, uint8_t* data, size_t size);

// Clears both out pointers (so that a failing reader leaves null), and
// answers VDLLERR_PARAM when either is missing.
VDllErr beginDecode(BITMAPINFOHEADER** header, uint8_t** bits);
