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
#include "platform/vorsa/psdFormat.h"

namespace {

// True when the layer section announces the merged transparency (the layer
// count is negative).
bool mergedAlpha(const uint8_t* data, size_t start, uint64_t len, bool wide) {
    ByteReader r(data + start, static_cast<size_t>(len));
    const uint64_t infoLen = wide ? psdU64be(r) : r.u32be();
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
    CPsdPlanes planes;
};

// Row y of channel ch as 8-bit samples (width bytes) in out8, through the
// scratch row raw.
void channelRow(const Layout& L, int32_t ch, int32_t y, std::vector<uint8_t>& raw, uint8_t* out8,
                bool colour) {
    const uint8_t* src = L.planes.row(ch, y, raw);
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
    SPsdFileHead head;
    if (VDllErr e = readPsdHead(data, size, head)) return e;
    const uint16_t channels = head.channels, depth = head.depth, mode = head.mode;
    const uint32_t height = head.height, width = head.width;
    const bool wide = head.wide;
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

    if (VDllErr e = readPsdSections(data, size, head)) return e;
    if (mode == modeIndexed && head.modeLen < 768) return VDLLERR_EXTRACT;
    ByteReader r(data, size);
    r.seek(head.imageAt);
    const uint16_t compression = r.u16be();
    if (!r.ok()) return VDLLERR_NO_DATA;
    if (compression == 2 || compression == 3) return VDLLERR_NO_SUPPORT;
    if (compression > 3) return VDLLERR_EXTRACT;
    if (VDllErr e = checkImageSize(width, height)) return e;

    const bool alpha = channels > colourChannels && mergedAlpha(data, head.layerAt, head.layerLen, wide);
    const int32_t used = colourChannels + (alpha ? 1 : 0);

    Layout L;
    L.width = static_cast<int32_t>(width);
    L.height = static_cast<int32_t>(height);
    L.depth = depth;
    L.rowBytes = depth == 1 ? (size_t(width) + 7) / 8 : size_t(width) * (depth / 8);
    // Everything the channels we read need must be in the file before any
    // picture memory is taken.
    if (VDllErr e = L.planes.init(data, r.pos(), size, compression == 1, wide, channels, L.height, L.rowBytes,
                                  used, false))
        return e;

    const int32_t ppm = pelsPerMeterFromDpi(psdResolution(data, head));
    if (VDllErr e = out.allocate(L.width, L.height, ppm, ppm)) return e;

    std::vector<uint8_t> raw, row8;
    try {
        raw.resize(L.rowBytes);
        row8.resize(size_t(L.width));
    } catch (const std::bad_alloc&) {
        return VDLLERR_NO_MEMORY;
    }
    const uint8_t* palette = data + head.modeAt; // 256 reds, 256 greens, 256 blues
    for (int32_t y = 0; y < L.height; ++y) {
        uint8_t* d = out.row(y);
        for (int32_t x = 0; x < L.width; ++x) d[4 * x + 3] = 255;
        for (int32_t ch = 0; ch < colourChannels; ++ch) {
            channelRow(L, ch, y, raw, row8.data(), true);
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
            channelRow(L, colourChannels, y, raw, row8.data(), false);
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
