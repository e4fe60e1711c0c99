// A scanned frame into an opaque image: every depth and kind a device
// delivers, and a device that lies about its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/dibSection.h"
#include "image/scanImage.h"

namespace {

// Delivers its bytes in pieces of at most chunk, then the end (or an error).
struct FakeDevice : IScannerDevice {
    std::vector<uint8_t> bytes;
    // Position of the next byte to deliver; it only moves forward, so a device serves one frame
    // and each case makes its own.
    size_t at = 0;
    // Seven does not divide the lines of four or nine bytes used below, so pieces end in the
    // middle of a line and the reader has to join them.
    int32_t chunk = 7;
    // Turns the normal end, 0, into the error result -1 once the bytes have run out.
    bool errorAtEnd = false;
    // Overrides the stored bytes: reads never end, so the reader itself must stop at its size
    // limit.
    bool endless = false;
    bool setColorMode(bool) override { return true; }
    bool start(SScanParams&) override { return true; }
    // A positive result is the number of bytes written to buf, 0 is the end of the frame and a
    // negative one is an error.
    int32_t read(uint8_t* buf, int32_t max) override {
        if (endless) {
            // Fills the whole buffer and ignores chunk, which gets the test to the size limit in
            // fewer reads.
            std::memset(buf, 0x55, size_t(max));
            return max;
        }
        // Tested before the subtraction below, which is unsigned and relies on at being less than
        // the size.
        if (at >= bytes.size()) return errorAtEnd ? -1 : 0;
        const int32_t n = std::min<int32_t>({max, chunk, int32_t(bytes.size() - at)});
        std::memcpy(buf, bytes.data() + at, size_t(n));
        at += size_t(n);
        return n;
    }
    void cancel() override {}
};

uint32_t pixel(const TTC& img, int32_t x, int32_t y) {
    uint32_t v;
    // Copies the four bytes of the pixel into an integer, which reads as 0xAARRGGBB, without
    // casting the row pointer to another type.
    std::memcpy(&v, img.seek(x, y), 4);
    return v;
}

TEST(ScanFrame, EveryKindAndDepthBecomesOpaquePixels) {
    // Three pixels a line, two lines, with a padding byte at the end of each line.
    struct Case {
        const char* what;
        // Filled by position: colour flag, bits per sample, pixels a line, lines, bytes a line.
        // Grey 8 has 4 bytes for 3 pixels, so the fourth, a 9, must not show up in the picture.
        SScanParams p;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> want; // 0xAARRGGBB, row by row
    };
    // The high byte alone is kept: 0x1234 gives 0x12, 0xABCD gives 0xAB, and 0x00FF gives 0x00
    // because nothing is rounded up.
    const uint16_t a = 0x1234, b = 0xABCD, c = 0x00FF;
    // Two lines of seven bytes: three samples of two bytes and one padding byte left at zero.
    std::vector<uint8_t> grey16(14);
    for (int row = 0; row < 2; ++row) {
        // The second line starts at the odd offset 7, where a direct 16-bit store would be
        // misaligned, hence the copies.
        std::memcpy(&grey16[size_t(row * 7)], &a, 2);
        std::memcpy(&grey16[size_t(row * 7 + 2)], &b, 2);
        std::memcpy(&grey16[size_t(row * 7 + 4)], &c, 2);
    }
    // In line art the top bit is the leftmost pixel: 0xA0 starts with bits 1, 0, 1 and gives
    // black, white, black; 0x40 starts with 0, 1, 0 and gives the reverse.
    const Case cases[] = {
        {"grey 8",
         {false, 8, 3, 2, 4},
         {0, 128, 255, 9, 10, 20, 30, 9},
         {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E}},
        {"colour 8",
         {true, 8, 3, 2, 9},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A141E, 0xFF28323C, 0xFF46505A}},
        {"grey 16 takes the high byte",
         {false, 16, 3, 2, 7},
         grey16,
         {0xFF121212, 0xFFABABAB, 0xFF000000, 0xFF121212, 0xFFABABAB, 0xFF000000}},
        {"line art: a set bit is black",
         {false, 1, 3, 2, 1},
         {0xA0, 0x40},
         {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
    };
    for (const Case& k : cases) {
        FakeDevice d;
        d.bytes = k.bytes;
        std::unique_ptr<TTC> img;
        ASSERT_EQ(readScanFrame(d, k.p, img), scanOK) << k.what;
        ASSERT_TRUE(img);
        ASSERT_EQ(img->FPSZ(), (sSize{3, 2})) << k.what;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(pixel(*img, x, y), k.want[size_t(y * 3 + x)]) << k.what << " " << x << "," << y;
    }
}

TEST(ScanFrame, UnknownLineCountReadsToTheEnd) {
    FakeDevice d;
    d.bytes.assign(4 * 5, 200); // five lines of four grey pixels
    std::unique_ptr<TTC> img;
    // A line count of -1 means unknown, so the height comes from the data: 20 bytes in lines of 4
    // make 5 lines.
    ASSERT_EQ(readScanFrame(d, {false, 8, 4, -1, 4}, img), scanOK);
    EXPECT_EQ(img->FPSZ(), (sSize{4, 5}));
    EXPECT_EQ(pixel(*img, 3, 4), 0xFFC8C8C8u);
}

TEST(ScanFrame, ADeviceThatLiesGivesNoImage) {
    struct Case {
        const char* what;
        SScanParams p;
        // How many bytes really arrive, whatever the parameters announce. Three lines of 4 need
        // 12, so 11 is short; with an unknown count, 10 bytes end halfway through the third line.
        // The oversized frames deliver nothing and still give scanTooLarge, not scanShort, so the
        // size is judged before the data. Likewise a read error gives scanFailed although bytes
        // are missing too.
        size_t bytes;
        bool errorAtEnd, endless;
        TScanResult want;
    } cases[] = {
        {"fewer bytes than announced", {false, 8, 4, 3, 4}, 11, false, false, scanShort},
        {"a line cut short at the end", {false, 8, 4, -1, 4}, 10, false, false, scanShort},
        {"more bytes than announced", {false, 8, 4, 2, 4}, 12, false, false, scanLong},
        {"an error mid-frame", {false, 8, 4, 3, 4}, 4, true, false, scanFailed},
        {"no lines at all", {false, 8, 4, -1, 4}, 0, false, false, scanNoLines},
        {"zero lines announced", {false, 8, 4, 0, 4}, 0, false, false, scanNoLines},
        {"line shorter than its pixels", {true, 8, 4, 2, 11}, 22, false, false, scanBadFrame},
        {"padding beyond reason", {false, 8, 4, 2, 1000}, 2000, false, false, scanBadFrame},
        {"a depth no device sends", {false, 4, 4, 2, 2}, 4, false, false, scanBadFrame},
        {"no pixels a line", {false, 8, 0, 2, 0}, 0, false, false, scanBadFrame},
        {"a line too wide", {false, 8, kScanMaxSide + 1, 2, kScanMaxSide + 1}, 0, false, false, scanTooLarge},
        {"too many lines announced", {false, 8, 4, kScanMaxSide + 1, 4}, 0, false, false, scanTooLarge},
        {"too many pixels announced", {false, 8, 30000, 30000, 30000}, 0, false, false, scanTooLarge},
        {"an endless frame of unknown length", {false, 8, 16, -1, 16}, 0, false, true, scanTooLarge},
    };
    for (const Case& c : cases) {
        FakeDevice d;
        d.bytes.assign(c.bytes, 0x40);
        d.errorAtEnd = c.errorAtEnd;
        d.endless = c.endless;
        std::unique_ptr<TTC> img;
        EXPECT_EQ(readScanFrame(d, c.p, img), c.want) << c.what;
        // No failure hands out a partly filled image.
        EXPECT_FALSE(img) << c.what;
    }
}

// Frames one after another: each start announces the next, reads give its
// bytes; a start after the last fails.
struct FrameDevice : IScannerDevice {
    struct Frame {
        SScanParams p;
        std::vector<uint8_t> bytes;
    };
    std::vector<Frame> frames;
    // next is the frame the coming start will announce, so the one being read is next - 1; at
    // counts within that frame and goes back to zero at each start.
    size_t next = 0, at = 0;
    // Counts failed starts too, so a test can tell that no further frame was asked for.
    int32_t starts = 0;
    bool setColorMode(bool) override { return true; }
    bool start(SScanParams& p) override {
        ++starts;
        if (next >= frames.size()) return false;
        // The announcement goes back through p. When no frame is left, p and the read position
        // stay as they were.
        p = frames[next++].p;
        at = 0;
        return true;
    }
    int32_t read(uint8_t* buf, int32_t max) override {
        // Relies on a successful start before it, since until then there is no frame at next - 1.
        const auto& b = frames[next - 1].bytes;
        if (at >= b.size()) return 0;
        // Five bytes at most against lines of four, so a piece runs over from one line into the
        // next.
        const int32_t n = std::min<int32_t>({max, 5, int32_t(b.size() - at)});
        std::memcpy(buf, b.data() + at, size_t(n));
        at += size_t(n);
        return n;
    }
    void cancel() override {}
};

// One colour of a 3 x 2 picture, a padding byte after each line: the
// sample of pixel (x, y) is base + 10 y + x.
FrameDevice::Frame plane(int32_t which, uint8_t base, bool last, int32_t lines = 2, int32_t ppl = 3) {
    FrameDevice::Frame f;
    // A line is one byte longer than its pixels, for the padding. A negative line count is
    // announced as it stands.
    f.p = {false, 8, ppl, lines, ppl + 1, which, last};
    // With an unknown count the frame still carries two lines, so the same picture can be sent
    // with and without its height.
    for (int32_t y = 0; y < (lines < 0 ? 2 : lines); ++y) {
        for (int32_t x = 0; x < ppl; ++x) f.bytes.push_back(uint8_t(base + 10 * y + x));
        // A value that the samples of these tests do not reach, so padding taken for a pixel would
        // spoil the comparison.
        f.bytes.push_back(0xEE);
    }
    return f;
}

TEST(ScanFrame, ThreePassesMakeOneColourPictureInAnyOrder) {
    // The same picture sent as red, green, blue and as blue, red, green, and
    // with the line count known only at the end.
    const std::vector<std::vector<FrameDevice::Frame>> orders = {
        {plane(scanPlaneRed, 100, false), plane(scanPlaneGreen, 50, false), plane(scanPlaneBlue, 1, true)},
        {plane(scanPlaneBlue, 1, false), plane(scanPlaneRed, 100, false), plane(scanPlaneGreen, 50, true)},
        {plane(scanPlaneRed, 100, false, -1), plane(scanPlaneGreen, 50, false, -1),
         plane(scanPlaneBlue, 1, true, -1)},
    };
    for (size_t o = 0; o < orders.size(); ++o) {
        FrameDevice d;
        d.frames = orders[o];
        std::unique_ptr<TTC> img;
        ASSERT_EQ(readScan(d, img), scanOK) << o;
        ASSERT_TRUE(img);
        // The frame marked as last ends the scan; a fourth start would be one too many.
        EXPECT_EQ(d.starts, 3);
        ASSERT_EQ(img->FPSZ(), (sSize{3, 2}));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                // The three colours share this offset and differ in their base. Pixel (2, 1) has
                // 12, giving red 112, green 62 and blue 13, or 0xFF703E0D. The sums stay below
                // 256, so no channel runs into its neighbour.
                const uint32_t v = uint32_t(10 * y + x);
                EXPECT_EQ(pixel(*img, x, y), 0xFF000000u | (100 + v) << 16 | (50 + v) << 8 | (1 + v))
                    << o << " " << x << "," << y;
            }
    }
    // A single frame still reads as before.
    FrameDevice d;
    // The plane and the last-frame flag are left at their defaults, and such a frame alone makes a
    // complete picture.
    d.frames = {{{true, 8, 1, 1, 3}, {7, 8, 9}}};
    std::unique_ptr<TTC> img;
    ASSERT_EQ(readScan(d, img), scanOK);
    EXPECT_EQ(pixel(*img, 0, 0), 0xFF070809u);
}

TEST(ScanFrame, ThreePassesThatDisagreeGiveNoImage) {
    using F = FrameDevice::Frame;
    // Red and green promise a further frame and blue is the last. The rows combine these three
    // with copies that differ in one field each, so a result can be traced to that field.
    const F r = plane(scanPlaneRed, 1, false), g = plane(scanPlaneGreen, 1, false),
            b = plane(scanPlaneBlue, 1, true);
    F grey = r;
    grey.p.plane = scanPlaneAll;
    F notLast = b;
    notLast.p.lastFrame = false;
    // Says it holds interleaved colour and a single plane at once, which contradict each other.
    F colourPlane = g;
    colourPlane.p.color = true;
    const struct {
        const char* what;
        std::vector<F> frames;
        // The order of events decides the result: a last frame with a colour missing is scanShort,
        // a promised frame that does not start is scanFailed, and a fourth frame after three
        // complete colours is scanLong. A different announced height is refused even if the bytes
        // match it, while an unknown height passes if it comes out the same.
        TScanResult want;
    } cases[] = {
        {"a colour twice", {r, r, b}, scanBadFrame},
        {"a colour missing at the last frame", {r, b}, scanShort},
        {"no further frame where one was promised", {r, g}, scanFailed},
        {"a grey frame among the colours", {r, grey, b}, scanBadFrame},
        {"an interleaved frame claiming a colour", {r, colourPlane, b}, scanBadFrame},
        {"a frame after the three colours", {r, g, notLast, plane(scanPlaneRed, 1, true)}, scanLong},
        {"a narrower later frame", {r, g, plane(scanPlaneBlue, 1, true, 2, 2)}, scanBadFrame},
        {"more lines announced later", {r, g, plane(scanPlaneBlue, 1, true, 3)}, scanBadFrame},
        {"an unknown line count that comes out the same", {r, g, plane(scanPlaneBlue, 1, true, -1)}, scanOK},
        {"fewer lines announced later", {r, g, plane(scanPlaneBlue, 1, true, 1)}, scanBadFrame},
        {"a plane the device cannot send", {plane(7, 1, true)}, scanBadFrame},
        {"a plane far past the colours", {r, plane(81, 1, true)}, scanBadFrame},
    };
    for (const auto& c : cases) {
        FrameDevice d;
        d.frames = c.frames;
        std::unique_ptr<TTC> img;
        EXPECT_EQ(readScan(d, img), c.want) << c.what;
        // An image is there exactly when the result is scanOK, so colours already read are not
        // handed out after a failure.
        EXPECT_EQ(img != nullptr, c.want == scanOK) << c.what;
    }
    // Lines of unknown count: a later frame that runs longer or stops
    // shorter than the first.
    for (int32_t extra : {-1, 1}) {
        FrameDevice d;
        d.frames = {plane(scanPlaneRed, 1, false, -1), plane(scanPlaneGreen, 1, false, -1),
                    plane(scanPlaneBlue, 1, true, -1)};
        // A line is 4 bytes, so blue gets one line (4 bytes) or three (12, the added ones filled
        // with 3) against the two lines of red and green. The heights are announced as unknown, so
        // the mismatch shows only while reading.
        d.frames[2].bytes.resize(size_t(4 * (2 + extra)), 3);
        std::unique_ptr<TTC> img;
        EXPECT_EQ(readScan(d, img), extra > 0 ? scanLong : scanShort) << extra;
        EXPECT_FALSE(img);
    }
    FrameDevice none;
    std::unique_ptr<TTC> img;
    // A first start that fails has its own result, unlike a later one that fails after a frame was
    // promised.
    EXPECT_EQ(readScan(none, img), scanNoStart);
}

} // namespace
