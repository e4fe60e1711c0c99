// BMP reader of the library: the uncompressed and bit-field variants of the
// Windows and OS/2 formats, 1, 4, 8, 16, 24 and 32 bits a pixel, top-down or
// bottom-up. Run-length compressed files are not read (VDLLERR_NO_SUPPORT).
//
// 32-bit files: the fourth byte (or the alpha mask of a bit-field file) is
// the alpha, unless it is 0 in every pixel, which is how most writers leave
// an unused byte; such a picture is opaque.
#include <cstring>
#include <vector>

#include "platform/Bytes.h"
#include "platform/vorsa/bgr24Rows.h"
#include "platform/vorsa/decodedImage.h"

namespace {

constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// One channel of a bit-field pixel: where it sits and how to widen it to a byte.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    void set(uint32_t m) {
        mask = m;
        shift = 0;
        max = 0;
        if (!m) return;
        while (((m >> shift) & 1) == 0) ++shift;
        max = m >> shift;
    }
    uint8_t get(uint32_t px) const {
        if (!mask) return 0;
        const uint64_t v = (px & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

struct BmpInfo {
    int32_t width = 0, height = 0;
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    int32_t ppmX = 0, ppmY = 0;
    uint32_t headerSize = 0;
    Field r, g, b, a;
};

// Whether any pixel of a row of B, G, R, A pixels has a non-zero alpha.
bool rowHasAlpha(const uint8_t* row, int32_t width) {
    uint32_t any = 0;
    for (int32_t x = 0; x < width; ++x) any |= row[4 * x + 3];
    return any != 0;
}

} // namespace

namespace {

// The picture whose info header starts at infoStart. offBits is where the
// pixels start: a file's header says so; in a packed bitmap (no file header)
// they follow the masks and the colour table, offBits < 0.
VDllErr decodeDib(const uint8_t* data, size_t size, size_t infoStart, int64_t offBits,
                  BITMAPINFOHEADER** header, uint8_t** bits) {
    ByteReader r(data, size);
    r.seek(infoStart);
    BmpInfo bi;
    bi.headerSize = r.u32();
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (bi.headerSize == 12) {
        // OS/2 1.x: 16-bit sizes, 3-byte palette entries.
        bi.width = r.u16();
        bi.height = r.u16();
        r.u16(); // planes
        bi.bitCount = r.u16();
    } else if (bi.headerSize >= 40 && bi.headerSize <= 124) {
        bi.width = r.s32();
        bi.height = r.s32();
        r.u16(); // planes
        bi.bitCount = r.u16();
        bi.compression = r.u32();
        r.u32(); // image size: often 0, never trusted
        bi.ppmX = r.s32();
        bi.ppmY = r.s32();
        bi.clrUsed = r.u32();
        r.u32(); // important colours
    } else {
        return VDLLERR_NO_SUPPORT;
    }
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (bi.height < 0) {
        if (bi.height == INT32_MIN) return VDLLERR_RANGE;
        bi.height = -bi.height;
        bi.topDown = true;
    }
    if (VDllErr e = checkImageSize(bi.width, bi.height)) return e;

    const uint16_t bpp = bi.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return VDLLERR_COLORMODE;
    if (bi.compression == BI_RLE8 || bi.compression == BI_RLE4) return VDLLERR_NO_SUPPORT;
    const bool fields = bi.compression == BI_BITFIELDS || bi.compression == BI_ALPHABITFIELDS;
    if (bi.compression != BI_RGB && !fields) return VDLLERR_NO_SUPPORT;
    if (fields && bpp != 16 && bpp != 32) return VDLLERR_EXTRACT;

    // Masks: inside a header of 52 bytes or more, else right after it.
    size_t afterHeader = infoStart + bi.headerSize;
    if (fields) {
        ByteReader m(data, size);
        const bool inHeader = bi.headerSize >= 52;
        // An alpha mask is there when announced, or when the header has room for it.
        const bool alphaMask = bi.compression == BI_ALPHABITFIELDS || bi.headerSize >= 56;
        m.seek(infoStart + 40);
        uint32_t masks[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) masks[i] = m.u32();
        if (alphaMask) masks[3] = m.u32();
        if (!m.ok()) return VDLLERR_NO_DATA;
        if (!inHeader) afterHeader += alphaMask ? 16 : 12;
        bi.r.set(masks[0]);
        bi.g.set(masks[1]);
        bi.b.set(masks[2]);
        bi.a.set(masks[3]);
    } else if (bpp == 16) {
        bi.r.set(0x7C00);
        bi.g.set(0x03E0);
        bi.b.set(0x001F);
    }

    // Palette of an indexed picture: missing entries read as black.
    uint8_t palette[256][4] = {};
    if (bpp <= 8) {
        const uint32_t entrySize = bi.headerSize == 12 ? 3 : 4;
        uint32_t count = bi.clrUsed == 0 ? (1u << bpp) : bi.clrUsed;
        if (count > 256) count = 256;
        // Writers of short palettes say so only through the pixel offset.
        if (offBits > int64_t(afterHeader) && uint64_t(offBits) <= size) {
            const uint64_t room = (uint64_t(offBits) - afterHeader) / entrySize;
            if (room < count) count = uint32_t(room);
        }
        ByteReader p(data, size);
        if (!p.seek(afterHeader) || !p.has(size_t(count) * entrySize)) return VDLLERR_NO_DATA;
        for (uint32_t i = 0; i < count; ++i) {
            p.bytes(palette[i], entrySize);
            palette[i][3] = 255;
        }
    }

    const uint64_t rowBits = uint64_t(bi.width) * bpp;
    const uint64_t stride = ((rowBits + 31) / 32) * 4;
    const uint64_t rowBytes = (rowBits + 7) / 8;
    if (offBits < 0) {
        // A packed bitmap: the colour table is there for indexed pixels and,
        // when its length is given, for deeper ones too.
        const uint64_t entries = bpp <= 8 ? (bi.clrUsed ? bi.clrUsed : (1u << bpp)) : bi.clrUsed;
        const uint64_t at = afterHeader + entries * (bi.headerSize == 12 ? 3 : 4);
        if (at > size) return VDLLERR_NO_DATA;
        offBits = int64_t(at);
    }
    if (uint64_t(offBits) < afterHeader || uint64_t(offBits) > size) return VDLLERR_EXTRACT;
    // The pixel block must be there before anything is allocated; the padding
    // of the last row may be missing.
    const uint64_t need = stride * uint64_t(bi.height - 1) + rowBytes;
    if (need > size - uint64_t(offBits)) return VDLLERR_NO_DATA;

    TDecodedImage out;
    if (VDllErr e = out.allocate(bi.width, bi.height, bi.ppmX, bi.ppmY)) return e;
    const uint8_t* pixels = data + offBits;
    bool anyAlpha = false;
    const bool hasAlpha = bpp == 32 && (!fields || bi.a.mask != 0);
    for (int32_t y = 0; y < bi.height; ++y) {
        const int32_t fileRow = bi.topDown ? y : bi.height - 1 - y;
        const uint8_t* s = pixels + stride * uint64_t(fileRow);
        uint8_t* d = out.row(y);
        if (bpp == 32 && !fields) {
            // Already B, G, R, A: the row as it is.
            std::memcpy(d, s, size_t(bi.width) * 4);
            anyAlpha = anyAlpha || rowHasAlpha(d, bi.width);
            continue;
        }
        if (bpp == 24) {
            // The commonest depth of files from elsewhere: a whole row at a time.
            vorsa_rows::bgr24ToBgra32(s, d, bi.width);
            continue;
        }
        for (int32_t x = 0; x < bi.width; ++x, d += 4) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const uint32_t bitPos = uint32_t(x) * bpp;
                const uint32_t idx = (s[bitPos >> 3] >> (8 - bpp - (bitPos & 7))) & ((1u << bpp) - 1);
                std::memcpy(d, palette[idx], 4);
                d[3] = 255;
                break;
            }
            case 16: {
                const uint32_t px = getLE16(s + 2 * x);
                d[0] = bi.b.get(px);
                d[1] = bi.g.get(px);
                d[2] = bi.r.get(px);
                d[3] = bi.a.mask ? bi.a.get(px) : 255;
                break;
            }
            default: {
                if (fields) {
                    const uint32_t px = getLE32(s + 4 * x);
                    d[0] = bi.b.get(px);
                    d[1] = bi.g.get(px);
                    d[2] = bi.r.get(px);
                    d[3] = bi.a.mask ? bi.a.get(px) : 255;
                } else {
                    std::memcpy(d, s + 4 * x, 4);
                }
                anyAlpha |= d[3] != 0;
                break;
            }
            }
        }
    }
    if (hasAlpha && !anyAlpha) {
        for (int32_t y = 0; y < bi.height; ++y) {
            uint8_t* d = out.row(y);
            for (int32_t x = 0; x < bi.width; ++x) d[4 * x + 3] = 255;
        }
    }
    out.release(header, bits);
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr bmpGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    if (!data && size) return VDLLERR_PARAM;
    ByteReader r(data, size);
    const BITMAPFILEHEADER fh = getBitmapFileHeader(r);
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (fh.bfType != BMP_SIGNATURE) return VDLLERR_NO_SUPPORT;
    return decodeDib(data, size, 14, fh.bfOffBits, header, bits);
}

VDllErr dibGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    if (!data && size) return VDLLERR_PARAM;
    return decodeDib(data, size, 0, -1, header, bits);
}

VDllErr bmpGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits) {
    if (VDllErr e = beginDecode(header, bits)) return e;
    std::vector<uint8_t> file;
    if (VDllErr e = readWholeFile(path, file)) return e;
    return bmpGetImageMem(file.data(), file.size(), header, bits);
}
