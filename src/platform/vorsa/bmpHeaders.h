// The records at the head of a BMP file and of a device-independent bitmap
// (clipboard CF_DIB, decoded pictures).
//
// The structs keep the on-disk layout so they can describe a record, but bytes
// on disk or on the clipboard always go through the little-endian helpers
// below, never through a memcpy of the struct.
#pragma once

#include <cstdint>

#include "platform/Bytes.h"

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

inline constexpr uint16_t BMP_SIGNATURE = 0x4D42; // "BM" read as a little-endian word
inline constexpr uint32_t BI_RGB = 0;

inline void putBitmapFileHeader(ByteWriter& w, const BITMAPFILEHEADER& h) {
    w.u16(h.bfType);
    w.u32(h.bfSize);
    w.u16(h.bfReserved1);
    w.u16(h.bfReserved2);
    w.u32(h.bfOffBits);
}

inline void putBitmapInfoHeader(ByteWriter& w, const BITMAPINFOHEADER& h) {
    w.u32(h.biSize);
    w.s32(h.biWidth);
    w.s32(h.biHeight);
    w.u16(h.biPlanes);
    w.u16(h.biBitCount);
    w.u32(h.biCompression);
    w.u32(h.biSizeImage);
    w.s32(h.biXPelsPerMeter);
    w.s32(h.biYPelsPerMeter);
    w.u32(h.biClrUsed);
    w.u32(h.biClrImportant);
}

// Both readers leave r.ok() false when the record is cut short.
inline BITMAPFILEHEADER getBitmapFileHeader(ByteReader& r) {
    BITMAPFILEHEADER h;
    h.bfType = r.u16();
    h.bfSize = r.u32();
    h.bfReserved1 = r.u16();
    h.bfReserved2 = r.u16();
    h.bfOffBits = r.u32();
    return h;
}

inline BITMAPINFOHEADER getBitmapInfoHeader(ByteReader& r) {
    BITMAPINFOHEADER h;
    h.biSize = r.u32();
    h.biWidth = r.s32();
    h.biHeight = r.s32();
    h.biPlanes = r.u16();
    h.biBitCount = r.u16();
    h.biCompression = r.u32();
    h.biSizeImage = r.u32();
    h.biXPelsPerMeter = r.s32();
    h.biYPelsPerMeter = r.s32();
    h.biClrUsed = r.u32();
    h.biClrImportant = r.u32();
    return h;
}
