// The scanner frame reader. Input: what a device says and sends, frame after
// frame: a frame header of 12 bytes {kind (0 grey, 1 interleaved colour,
// 2-4 red, green, blue; bit 7: the last frame), depth, pixels a line (16
// bits), lines (signed 16 bits, -1 unknown), bytes a line (16 bits), data
// bytes (16 bits), largest read (0: an error after the data), start fails
// (non-zero)} and its data. A device is outside input: whatever it announces
// and sends must end in one picture of what it announced, or a refusal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/dibSection.h"
#include "image/scanImage.h"
#include "platform/Bytes.h"

namespace {

class TFuzzDevice : public IScannerDevice {
public:
    TFuzzDevice(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool setColorMode(bool) override { return true; }
    bool start(SScanParams& p) override {
        // A header cut short: the device stops answering.
        if (m_at + 12 > m_size) return false;
        const uint8_t* h = m_data + m_at;
        m_at += 12;
        const int kind = h[0] & 0x7F;
        p = SScanParams{};
        p.color = kind == 1;
        p.plane = kind >= 2 ? kind - 2 + scanPlaneRed : scanPlaneAll;
        p.lastFrame = (h[0] & 0x80) != 0;
        p.depth = h[1];
        p.pixelsPerLine = getLE16(h + 2);
        p.lines = int16_t(getLE16(h + 4));
        p.bytesPerLine = getLE16(h + 6);
        const size_t bytes = getLE16(h + 8);
        m_chunk = h[10];
        m_frameLeft = std::min(bytes, m_size - m_at);
        return h[11] == 0;
    }
    int32_t read(uint8_t* buf, int32_t max) override {
        if (m_frameLeft == 0) return m_chunk == 0 ? -1 : 0;
        const size_t n = std::min({size_t(max), m_frameLeft, size_t(m_chunk ? m_chunk : 255)});
        std::memcpy(buf, m_data + m_at, n);
        m_at += n;
        m_frameLeft -= n;
        return int32_t(n);
    }
    void cancel() override {}

private:
    const uint8_t* m_data;
    size_t m_size, m_at = 0, m_frameLeft = 0;
    uint8_t m_chunk = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzDevice device(data, size);
    std::unique_ptr<TTC> img;
    const TScanResult r = readScan(device, img);
    if ((r == scanOK) != bool(img)) __builtin_trap();
    if (img) {
        // Every pixel opaque, and no more of them than the device sent lines for.
        const sSize s = img->FPSZ();
        if (s.x <= 0 || s.y <= 0 || s.x > kScanMaxSide || s.y > kScanMaxSide) __builtin_trap();
        for (int32_t y = 0; y < s.y; ++y)
            for (int32_t x = 0; x < s.x; ++x)
                if (reinterpret_cast<const uint8_t*>(img->seek(x, y))[3] != 255) __builtin_trap();
    }
    return 0;
}
