// The screen image and the BMP files of 32-bit images.
//
// TTC is the 32-bit image the merged picture, previews and interface bitmaps
// are drawn into before they go to the screen. Its rows are stored bottom-up
// (the last row first), the layout of a device-independent bitmap, so that
// its bytes are a DIB as they are: m_pTable[y] = width * (height - 1 - y) * 4.
// It owns plain memory; the user interface wraps that memory as its own
// image to paint on it and show it (the rows then read upside down, which
// the wrapper undoes with a flipped painter transform), so nothing here knows
// of a window system.
//
// The BMP readers and writers work on any TMTC (TTC included) through its
// row table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/TrueCnvs.h"
#include "platform/vorsa/bmpHeaders.h"

class TStream;

class TTC : public TMTC {
public:
    // Empty; makeDC says whether a drawing surface is wanted with the pixels
    // (the user interface reads it when it wraps the image).
    TTC();
    explicit TTC(bool makeDC);
    TTC(const sSize& size, bool makeDC);
    TTC(int32_t w, int32_t h, bool makeDC);
    ~TTC() override;

    // The core members, then m_makeDC := true.
    void initMembers() override;
    using TMTC::Resize;
    // Same size: true, nothing changes (also for an image never allocated).
    // Otherwise the old pixels go and a w x h image is made, sides below 1
    // becoming 1, contents undefined. False (0 x 0, not enabled) when memory
    // is short or the size too large; the debugger output says so.
    bool Resize(int32_t w, int32_t h) override;
    int32_t getSkipLineSize() const override { return -m_dwWidth; }

    // True at once when enabled, m_makeDC set and already w x h; otherwise
    // the pixels are released, m_makeDC := true and the image resized.
    bool makeDC(int32_t w, int32_t h);
    bool getMakeDC() const { return m_makeDC; }
    // Bytes from one row to the next in memory order (the bottom row first).
    int32_t bytesPerLine() const { return m_dwWidth * 4; }

private:
    bool m_makeDC = true;
};

// ---- BMP and DIB operations of 32-bit images ----

// Resolution in dots an inch of an information header: trunc(pixels a metre *
// 2.54 / 100 + 0.41) for the 40, 108 and 124-byte headers, else 0. The 0.41
// brings 2834 and 2835 back to 72.
int32_t dpiFromInfoHeader(const BITMAPINFOHEADER& header);

// Reads a 24- or 32-bit uncompressed BMP (40-byte header; bit fields only
// with biClrUsed 3, their masks not read) into image, which is resized to
// the file's size. Row i of the file goes to row i of the image, so the
// picture lands upside down: callers flip it (flipTB). 24-bit pixels keep the
// image's alpha where the image already had the file's size, and get 255
// otherwise; 32-bit pixels are copied whole. dpi (may be null) gets the
// header's resolution. False for anything else: short or damaged files,
// other depths, sizes of 0 or below, a pixel block larger than the bytes the
// stream still holds (checked before the image is resized).
bool loadBitmap(TMTC& image, TStream& stream, int32_t* dpi);
// The file form: false when the file cannot be opened.
bool loadBitmap(TMTC& image, const std::string& fileName, int32_t* dpi);
// Over bytes in memory.
bool loadBitmap(TMTC& image, const void* buffer, size_t size, int32_t* dpi);

// A 24-bit bottom-up DIB of the whole image in new memory (std::malloc; the
// caller frees bits with std::free), alpha dropped, row padding zero. False
// when the image holds no pixels or memory is short.
bool makeBMP24(const TMTC& image, int32_t dpi, BITMAPINFOHEADER& header, uint8_t*& bits);
// A 32-bit bottom-up DIB of box (clipped to the image), alpha included.
// False when nothing of the box remains or memory is short.
bool makeBMP32(const TMTC& image, int32_t dpi, const sBox& box, BITMAPINFOHEADER& header, uint8_t*& bits);

// Write 24-bit (alpha dropped) or 32-bit (alpha bytes as they are,
// compression 0) BMP files. The file is written beside the target and renamed
// over it, so a failed save leaves any previous file intact. False on any
// failure.
bool saveBitmap(const TMTC& image, const std::string& fileName, int32_t dpi);
bool saveBitmap32(const TMTC& image, const std::string& fileName, int32_t dpi);
