// Reader of the merged image of a PSD (or PSB) file: the composite that
// Photoshop stores after the layers, so that a reader that knows nothing of
// layers can still show the picture.
//
// Read: bitmap, grey, duotone (as grey), indexed, RGB and CMYK modes at 1, 8,
// 16 or 32 bits a sample, raw or PackBits-compressed. Lab and multichannel
// files, and zip-compressed image data, are refused (VDLLERR_COLORMODE,
// VDLLERR_NO_SUPPORT). 16-bit samples keep their high byte; 32-bit samples
// (linear light) are brought to sRGB. The first extra channel is the
// picture's transparency only when the layer section says so (a negative
// layer count); otherwise the picture is opaque.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Bytes.h"
#include "platform/vorsa/decodedImage.h"

namespace {

enum PsdMode : uint16_t {
    modeBitmap = 0,
    modeGray = 1,
    modeIndexed = 2,
    modeRGB = 3,
    modeCMYK = 4,
    modeMultichannel = 7,
    modeDuotone = 8,
    modeLab = 9,
};

constexpr uint16_t kResolutionInfo = 0x03ED;

uint64_t readU64be(ByteReader& r) {
    const uint64_t hi = r.u32be();
    return (hi << 32) | r.u32be();
}

// Length-prefixed section: its start and size, the reader moved past it.
bool section(ByteReader& r, bool wide, size_t& start, uint64_t& len) {
    len = wide ? readU64be(r) : r.u32be();
    if (!r.ok() || len > r.remaining()) return false;
    start = r.pos();
    return r.skip(static_cast<size_t>(len));
}

// Horizontal resolution (dots an inch) from the image resources, 0 if absent.
double resolutionFrom(const uint8_t* data, size_t start, uint64_t len) {
    ByteReader r(data + start, static_cast<size_t>(len));
    while (r.ok() && r.remaining() >= 12) {
        r.skip(4); // signature: "8BIM", or another vendor's
        const uint16_t id = r.u16be();
        const uint8_t nameLen = r.u8();
        r.skip(nameLen + ((nameLen + 1) & 1)); // the name and its padding to an even length
        const uint32_t size = r.u32be();
        if (!r.ok() || size > r.remaining()) return 0;
        if (id == kResolutionInfo && size >= 4) {
            // 16.16 pixels an inch whatever unit the user chose for display.
            return static_cast<double>(getBE32(r.cursor())) / 65536.0;
        }
        if (!r.skip(size + (size & 1))) return 0;
    }
    return 0;
}

// True when the layer section announces the merged transparency (the layer
// count is negative).
bool mergedAlpha(const uint8_t* data, size_t start, uint64_t len, bool wide) {
    ByteReader r(data + start, static_cast<size_t>(len));
    const uint64_t infoLen = wide ? readU64be(r) : r.u32be();
    if (!r.ok() || infoLen < 2) return false;
    const auto layerCount = static_cast<int16_t>(r.u16be());
    return r.ok() && layerCount < 0;
}

// Linear light to an sRGB byte.
uint8_t linearToSrgb(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(static_cast<double>(v), 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(s * 255 + 0.5);
}

struct Layout {
    int32_t width, height;
    uint16_t depth;
    size_t rowBytes; // bytes of one stored row of one channel
    bool rle;
    bool wide;                      // PSB: 4-byte row counts
    size_t countsAt;                // RLE: the row-count table
    size_t dataAt;                  // first byte of channel data
    std::vector<uint64_t> rowStart; // RLE: offset of every row of every channel
};

// Unpacks one PackBits row into dst (rowBytes). Runs that overshoot the row
// are cut, rows that come out short are zero-filled.
void unpackBits(const uint8_t* s, size_t n, uint8_t* dst, size_t rowBytes) {
    size_t i = 0, o = 0;
    while (i < n && o < rowBytes) {
        const int8_t h = static_cast<int8_t>(s[i++]);
        if (h >= 0) {
            size_t len = size_t(h) + 1;
            if (len > n - i) len = n - i;
            const size_t put = len < rowBytes - o ? len : rowBytes - o;
            std::memcpy(dst + o, s + i, put);
            o += put;
            i += len;
        } else if (h != -128) {
            if (i >= n) break;
            const size_t len = size_t(1 - h);
            const size_t put = len < rowBytes - o ? len : rowBytes - o;
            std::memset(dst + o, s[i++], put);
            o += put;
        }
    }
    if (o < rowBytes) std::memset(dst + o, 0, rowBytes - o);
}

// Row y of channel ch as 8-bit samples (width bytes) in out8, through the
// scratch row raw.
void channelRow(const uint8_t* data, const Layout& L, int32_t ch, int32_t y, std::vector<uint8_t>& raw,
                uint8_t* out8, bool colour) {
    const uint8_t* src;
    if (L.rle) {
        const size_t k = size_t(ch) * L.height + y;
        const uint64_t at = L.rowStart[k], end = L.rowStart[k + 1];
        unpackBits(data + at, static_cast<size_t>(end - at), raw.data(), L.rowBytes);
        src = raw.data();
    } else {
        src = data + L.dataAt + (size_t(ch) * L.height + y) * L.rowBytes;
    }
    switch (L.depth) {
    case 1:
        // 1 is black ink on white paper.
        for (int32_t x = 0; x < L.width; ++x) out8[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        break;
    case 8:
        std::memcpy(out8, src, size_t(L.width));
        break;
    case 16:
        for (int32_t x = 0; x < L.width; ++x) out8[x] = src[2 * x];
        break;
    default:
        for (int32_t x = 0; x < L.width; ++x) {
            const uint32_t bitsValue = getBE32(src + 4 * x);
            float f;
            std::memcpy(&f, &bitsValue, 4);
            out8[x] = colour ? linearToSrgb(f)
                             : (!(f > 0) ? 0
                                : f >= 1 ? 255
                                         : static_cast<uint8_t>(f * 255 + 0.5f));
        }
        break;
    }
}

VDllErr readPsd(const uint8_t* data, size_t size, TDecodedImage& out, int32_t* docSize) {
    ByteReader r(data, size);
    if (size < 4 || std::memcmp(data, "8BPS", 4) != 0) return VDLLERR_NO_SUPPORT;
    r.skip(4);
    const uint16_t version = r.u16be();
    r.skip(6);
    const uint16_t channels = r.u16be();
    const uint32_t height = r.u32be();
    const uint32_t width = r.u32be();
    const uint16_t depth = r.u16be();
    const uint16_t mode = r.u16be();
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (version != 1 && version != 2) return VDLLERR_NO_SUPPORT;
    const bool wide = version == 2;
    if (channels < 1 || channels > 56) return VDLLERR_EXTRACT;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return VDLLERR_EXTRACT;

    // Channels the mode needs for its colour.
    int32_t colourChannels;
    switch (mode) {
    case modeBitmap:
        colourChannels = 1;
        if (depth != 1) return VDLLERR_EXTRACT;
        break;
    case modeGray:
    case modeDuotone:
    case modeIndexed:
        colourChannels = 1;
        break;
    case modeRGB:
        colourChannels = 3;
        break;
    case modeCMYK:
        colourChannels = 4;
        break;
    default:
        return VDLLERR_COLORMODE;
    }
    if (mode != modeBitmap && depth == 1) return VDLLERR_EXTRACT;
    if (mode == modeIndexed && depth != 8) return VDLLERR_EXTRACT;
    if (channels < colourChannels) return VDLLERR_EXTRACT;

    size_t modeAt, resAt, layerAt;
    uint64_t modeLen, resLen, layerLen;
    if (!section(r, false, modeAt, modeLen) || !section(r, false, resAt, resLen) ||
        !section(r, wide, layerAt, layerLen))
        return VDLLERR_NO_DATA;
    if (mode == modeIndexed && modeLen < 768) return VDLLERR_EXTRACT;
    const uint16_t compression = r.u16be();
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (compression == 2 || compression == 3) return VDLLERR_NO_SUPPORT;
    if (compression > 3) return VDLLERR_EXTRACT;
    if (VDllErr e = checkImageSize(width, height)) return e;

    const bool alpha = channels > colourChannels && mergedAlpha(data, layerAt, layerLen, wide);
    const int32_t used = colourChannels + (alpha ? 1 : 0);

    Layout L;
    L.width = static_cast<int32_t>(width);
    L.height = static_cast<int32_t>(height);
    L.depth = depth;
    L.rowBytes = depth == 1 ? (size_t(width) + 7) / 8 : size_t(width) * (depth / 8);
    L.rle = compression == 1;
    L.wide = wide;
    // Everything the channels we read need must be in the file before any
    // picture memory is taken.
    if (L.rle) {
        const size_t countSize = wide ? 4 : 2;
        const uint64_t rows = uint64_t(channels) * height;
        if (rows * countSize > r.remaining()) return VDLLERR_NO_DATA;
        L.countsAt = r.pos();
        L.dataAt = L.countsAt + static_cast<size_t>(rows * countSize);
        // Offsets of the rows of the channels read, and the one after them.
        const size_t needRows = size_t(used) * height;
        try {
            L.rowStart.resize(needRows + 1);
        } catch (const std::bad_alloc&) {
            return VDLLERR_NO_MEMORY;
        }
        uint64_t at = L.dataAt;
        for (size_t k = 0; k < needRows; ++k) {
            L.rowStart[k] = at;
            const uint8_t* c = data + L.countsAt + k * countSize;
            at += wide ? getBE32(c) : getBE16(c);
        }
        L.rowStart[needRows] = at;
        if (at > size) return VDLLERR_NO_DATA;
    } else {
        L.countsAt = 0;
        L.dataAt = r.pos();
        if (uint64_t(used) * height * L.rowBytes > r.remaining()) return VDLLERR_NO_DATA;
    }

    const int32_t ppm = pelsPerMeterFromDpi(resolutionFrom(data, resAt, resLen));
    if (VDllErr e = out.allocate(L.width, L.height, ppm, ppm)) return e;

    std::vector<uint8_t> raw, row8;
    try {
        raw.resize(L.rowBytes);
        row8.resize(size_t(L.width));
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    const uint8_t* palette = data + modeAt; // 256 reds, 256 greens, 256 blues
    for (int32_t y = 0; y < L.height; ++y) {
        uint8_t* d = out.row(y);
        for (int32_t x = 0; x < L.width; ++x) d[4 * x + 3] = 255;
        for (int32_t ch = 0; ch < colourChannels; ++ch) {
            channelRow(data, L, ch, y, raw, row8.data(), true);
            switch (mode) {
            case modeIndexed:
                for (int32_t x = 0; x < L.width; ++x) {
                    const uint8_t i = row8[x];
                    d[4 * x + 0] = palette[512 + i];
                    d[4 * x + 1] = palette[256 + i];
                    d[4 * x + 2] = palette[i];
                }
                break;
            case modeRGB:
                for (int32_t x = 0; x < L.width; ++x) d[4 * x + 2 - ch] = row8[x];
                break;
            case modeCMYK:
                // Ink is stored inverted (255 = no ink); C, M, Y, K gathered
                // first, combined below.
                for (int32_t x = 0; x < L.width; ++x) d[4 * x + ch] = row8[x];
                break;
            default:
                for (int32_t x = 0; x < L.width; ++x) d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = row8[x];
                break;
            }
        }
        if (mode == modeCMYK) {
            for (int32_t x = 0; x < L.width; ++x) {
                uint8_t* p = d + 4 * x;
                const unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
                p[0] = static_cast<uint8_t>(yy * k / 255);
                p[1] = static_cast<uint8_t>(m * k / 255);
                p[2] = static_cast<uint8_t>(c * k / 255);
                p[3] = 255;
            }
        }
        if (alpha) {
            channelRow(data, L, colourChannels, y, raw, row8.data(), false);
            for (int32_t x = 0; x < L.width; ++x) d[4 * x + 3] = row8[x];
        }
    }
    if (docSize) {
        docSize[0] = L.width;
        docSize[1] = L.height;
    }
    return VDLLERR_NOTHING;
}

} // namespace

VDllErr psdGetImageMem(const uint8_t* data, size_t size, BITMAPINFOHEADER** header, uint8_t** bits,
                       int32_t* docSize) {
    if (docSize) docSize[0] = docSize[1] = 0;
    if (VDllErr e = beginDecode(header, bits)) return e;
    if (!data && size) return VDLLERR_PARAM;
    TDecodedImage out;
    if (VDllErr e = readPsd(data, size, out, docSize)) return e;
    out.release(header, bits);
    return VDLLERR_NOTHING;
}

VDllErr psdGetImageEx(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits, int32_t* docSize) {
    if (docSize) docSize[0] = docSize[1] = 0;
    if (VDllErr e = beginDecode(header, bits)) return e;
    std::vector<uint8_t> file;
    if (VDllErr e = readWholeFile(path, file)) return e;
    return psdGetImageMem(file.data(), file.size(), header, bits, docSize);
}

VDllErr psdGetImage(const std::string& path, BITMAPINFOHEADER** header, uint8_t** bits) {
    return psdGetImageEx(path, header, bits, nullptr);
}
