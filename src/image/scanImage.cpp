#include "image/scanImage.h"

#include <cstring>

#include "image/dibSection.h"

namespace {

// Bytes one line of the frame needs at least.
int64_t minLineBytes(const SScanParams& p) {
    const int64_t bits = int64_t(p.pixelsPerLine) * (p.color ? 3 : 1) * p.depth;
    return (bits + 7) / 8;
}

uint8_t sample(const uint8_t* line, int32_t index, int32_t depth) {
    switch (depth) {
    case 1:
        // Line art: a set bit is black, the first pixel in the high bit.
        return (line[index >> 3] >> (7 - (index & 7))) & 1 ? 0 : 255;
    case 16: {
        // Sixteen-bit samples come in the machine's own order.
        uint16_t v;
        std::memcpy(&v, line + size_t(index) * 2, 2);
        return uint8_t(v >> 8);
    }
    default:
        return line[index];
    }
}

void convertLine(const uint8_t* line, const SScanParams& p, uint32_t* dst) {
    for (int32_t x = 0; x < p.pixelsPerLine; ++x) {
        uint32_t r, g, b;
        if (p.color) {
            r = sample(line, x * 3, p.depth);
            g = sample(line, x * 3 + 1, p.depth);
            b = sample(line, x * 3 + 2, p.depth);
        } else {
            r = g = b = sample(line, x, p.depth);
        }
        dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

} // namespace

TScanResult readScanFrame(IScannerDevice& device, const SScanParams& p, std::unique_ptr<TTC>& out) {
    out.reset();
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return scanBadFrame;
    if (p.pixelsPerLine <= 0 || p.lines < -1) return scanBadFrame;
    if (p.pixelsPerLine > kScanMaxSide || p.lines > kScanMaxSide) return scanTooLarge;
    if (p.lines == 0) return scanNoLines;
    const int64_t need = minLineBytes(p);
    // A line may carry padding, but not more than a line's worth of it.
    if (p.bytesPerLine < need || p.bytesPerLine > need * 2 + 64) return scanBadFrame;
    const int32_t maxLines = p.lines > 0 ? p.lines : kScanMaxSide;
    if (int64_t(p.pixelsPerLine) * maxLines > kScanMaxPixels && p.lines > 0) return scanTooLarge;

    std::vector<uint8_t> line(size_t(p.bytesPerLine));
    std::vector<uint32_t> pixels;
    if (p.lines > 0) pixels.reserve(size_t(p.pixelsPerLine) * size_t(p.lines));
    int32_t rows = 0;
    int32_t filled = 0;
    for (;;) {
        const int32_t n = device.read(line.data() + filled, p.bytesPerLine - filled);
        if (n < 0) return scanFailed;
        if (n == 0) {
            if (filled != 0) return scanShort;
            if (p.lines > 0 && rows < p.lines) return scanShort;
            break;
        }
        if (n > p.bytesPerLine - filled) return scanFailed;
        if (p.lines > 0 && rows >= p.lines) return scanLong;
        filled += n;
        if (filled < p.bytesPerLine) continue;
        filled = 0;
        if (rows >= maxLines || int64_t(p.pixelsPerLine) * (rows + 1) > kScanMaxPixels) return scanTooLarge;
        const size_t at = pixels.size();
        pixels.resize(at + size_t(p.pixelsPerLine));
        convertLine(line.data(), p, pixels.data() + at);
        ++rows;
    }
    if (rows == 0) return scanNoLines;
    auto img = std::make_unique<TTC>(false);
    if (!img->Resize(p.pixelsPerLine, rows)) return scanFailed;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(img->seek(0, y), pixels.data() + size_t(y) * size_t(p.pixelsPerLine),
                    size_t(p.pixelsPerLine) * 4);
    out = std::move(img);
    return scanOK;
}
