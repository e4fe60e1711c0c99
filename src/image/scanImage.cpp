#include "image/scanImage.h"

#include <algorithm>
#include <cstring>

#include "image/dibSection.h"

namespace {

constexpr int64_t kScanReserveAheadPixels = int64_t(1) << 22;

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
    if (p.plane != scanPlaneAll) {
        // One colour of a three-pass scan: its channel alone.
        const int shift = 16 - 8 * p.plane;
        const uint32_t keep = ~(0xFFu << shift);
        for (int32_t x = 0; x < p.pixelsPerLine; ++x)
            dst[x] = (dst[x] & keep) | (uint32_t(sample(line, x, p.depth)) << shift);
        return;
    }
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

TScanResult checkFrame(const SScanParams& p) {
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return scanBadFrame;
    if (p.plane < scanPlaneAll || p.plane > scanPlaneBlue || (p.plane != scanPlaneAll && p.color))
        return scanBadFrame;
    if (p.pixelsPerLine <= 0 || p.lines < -1) return scanBadFrame;
    if (p.pixelsPerLine > kScanMaxSide || p.lines > kScanMaxSide) return scanTooLarge;
    if (p.lines == 0) return scanNoLines;
    const int64_t need = minLineBytes(p);
    // A line may carry padding, but not more than a line's worth of it.
    if (p.bytesPerLine < need || p.bytesPerLine > need * 2 + 64) return scanBadFrame;
    const int32_t maxLines = p.lines > 0 ? p.lines : kScanMaxSide;
    if (int64_t(p.pixelsPerLine) * maxLines > kScanMaxPixels && p.lines > 0) return scanTooLarge;
    return scanOK;
}

// Reads the lines of one started frame into pixels (opaque black where a
// line is new). A later frame of the same picture (rows already known, of
// pixels already allocated) must bring exactly as many lines.
TScanResult readLines(IScannerDevice& device, const SScanParams& p, std::vector<uint32_t>& pixels,
                      int32_t& rows, int32_t knownRows) {
    if (const TScanResult r = checkFrame(p); r != scanOK) return r;
    if (knownRows >= 0 && p.lines > 0 && p.lines != knownRows) return scanBadFrame;
    const int32_t maxLines = knownRows >= 0 ? knownRows : p.lines > 0 ? p.lines : kScanMaxSide;
    std::vector<uint8_t> line(size_t(p.bytesPerLine));
    // Room for the announced lines, but no more than a modest picture's
    // ahead of the data: a device that announces a huge frame and sends
    // little must not take the memory of the whole announcement.
    if (knownRows < 0 && p.lines > 0)
        pixels.reserve(
            size_t(std::min<int64_t>(int64_t(p.pixelsPerLine) * p.lines, kScanReserveAheadPixels)));
    rows = 0;
    int32_t filled = 0;
    for (;;) {
        const int32_t n = device.read(line.data() + filled, p.bytesPerLine - filled);
        if (n < 0) return scanFailed;
        if (n == 0) {
            if (filled != 0) return scanShort;
            if (p.lines > 0 && rows < p.lines) return scanShort;
            if (knownRows >= 0 && rows < knownRows) return scanShort;
            break;
        }
        if (n > p.bytesPerLine - filled) return scanFailed;
        if (p.lines > 0 && rows >= p.lines) return scanLong;
        if (knownRows >= 0 && rows >= knownRows) return scanLong;
        filled += n;
        if (filled < p.bytesPerLine) continue;
        filled = 0;
        if (rows >= maxLines || int64_t(p.pixelsPerLine) * (rows + 1) > kScanMaxPixels) return scanTooLarge;
        const size_t at = size_t(rows) * size_t(p.pixelsPerLine);
        if (knownRows < 0) pixels.resize(at + size_t(p.pixelsPerLine), 0xFF000000u);
        convertLine(line.data(), p, pixels.data() + at);
        ++rows;
    }
    if (rows == 0) return scanNoLines;
    return scanOK;
}

TScanResult makeImage(const std::vector<uint32_t>& pixels, int32_t width, int32_t rows,
                      std::unique_ptr<TTC>& out) {
    auto img = std::make_unique<TTC>(false);
    if (!img->Resize(width, rows)) return scanFailed;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(img->seek(0, y), pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
    out = std::move(img);
    return scanOK;
}

} // namespace

TScanResult readScanFrame(IScannerDevice& device, const SScanParams& p, std::unique_ptr<TTC>& out) {
    out.reset();
    if (p.plane != scanPlaneAll) return scanBadFrame;
    std::vector<uint32_t> pixels;
    int32_t rows = 0;
    if (const TScanResult r = readLines(device, p, pixels, rows, -1); r != scanOK) return r;
    return makeImage(pixels, p.pixelsPerLine, rows, out);
}

TScanResult readScan(IScannerDevice& device, std::unique_ptr<TTC>& out) {
    out.reset();
    SScanParams p;
    if (!device.start(p)) return scanNoStart;
    if (p.plane == scanPlaneAll) return readScanFrame(device, p, out);
    // Three passes, one colour each, in whatever order the device sends
    // them; the first fixes the picture's size, the last closes it.
    std::vector<uint32_t> pixels;
    int32_t rows = 0, width = p.pixelsPerLine;
    unsigned seen = 0;
    for (int32_t pass = 0;; ++pass) {
        if (p.plane < scanPlaneRed || p.plane > scanPlaneBlue || (seen >> p.plane & 1)) return scanBadFrame;
        if (pass > 0 && p.pixelsPerLine != width) return scanBadFrame;
        int32_t got = 0;
        if (const TScanResult r = readLines(device, p, pixels, got, pass == 0 ? -1 : rows); r != scanOK)
            return r;
        if (pass == 0) rows = got;
        seen |= 1u << p.plane;
        if (p.lastFrame) break;
        // Three colours make the picture: a further frame is more than the
        // picture holds.
        if (seen == 7) return scanLong;
        p = SScanParams{};
        if (!device.start(p)) return scanFailed;
    }
    if (seen != 7) return scanShort;
    return makeImage(pixels, width, rows, out);
}
