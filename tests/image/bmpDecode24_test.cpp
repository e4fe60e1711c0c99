// The 24-bit paths of the BMP reader and of the bitmap-to-image conversion
// against a plain per-pixel copy written here: every width from 1 to past a
// few vector widths (so that each row padding and each tail shows), both row
// orders, the file's last row without its padding, and files one byte short.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/vorsa/vorsa.h"

namespace {

struct SBmp24 {
    int32_t width = 0, height = 0;
    bool topDown = false;
    std::vector<uint8_t> pixels; // B, G, R per pixel, row by row top-down, no padding
};

uint32_t strideOf(int32_t width) {
    return (uint32_t(width) * 3 + 3) & ~3u;
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The pixel block as a file holds it: rows padded to four bytes (padding
// bytes set, so that a reader taking them shows), bottom row first unless
// top-down; the last row in the file may go without its padding.
std::vector<uint8_t> pixelBlock(const SBmp24& p, bool lastRowPadded) {
    const uint32_t stride = strideOf(p.width);
    std::vector<uint8_t> block(size_t(stride) * size_t(p.height), 0xA5);
    for (int32_t y = 0; y < p.height; ++y) {
        const int32_t fileRow = p.topDown ? y : p.height - 1 - y;
        std::memcpy(&block[size_t(fileRow) * stride], &p.pixels[size_t(y) * size_t(p.width) * 3],
                    size_t(p.width) * 3);
    }
    if (!lastRowPadded) block.resize(block.size() - (stride - uint32_t(p.width) * 3));
    return block;
}

// A file: 14-byte file header, 40-byte info header, then the pixels.
std::vector<uint8_t> bmpFile(const SBmp24& p, bool lastRowPadded) {
    const std::vector<uint8_t> block = pixelBlock(p, lastRowPadded);
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(54 + block.size()));
    put32(f, 10, 54);
    put32(f, 14, 40);
    put32(f, 18, uint32_t(p.width));
    put32(f, 22, uint32_t(p.topDown ? -p.height : p.height));
    put16(f, 26, 1);
    put16(f, 28, 24);
    f.insert(f.end(), block.begin(), block.end());
    return f;
}

// What both readers must give: top-down B, G, R, 255.
std::vector<uint8_t> naiveBgra(const SBmp24& p) {
    std::vector<uint8_t> out(size_t(p.width) * size_t(p.height) * 4);
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i) {
        out[4 * i] = p.pixels[3 * i];
        out[4 * i + 1] = p.pixels[3 * i + 1];
        out[4 * i + 2] = p.pixels[3 * i + 2];
        out[4 * i + 3] = 255;
    }
    return out;
}

SBmp24 randomPicture(int32_t width, int32_t height, bool topDown, std::mt19937& rng) {
    SBmp24 p{width, height, topDown, {}};
    p.pixels.resize(size_t(width) * size_t(height) * 3);
    for (uint8_t& b : p.pixels) b = uint8_t(rng());
    return p;
}

TEST(BmpDecode24, EveryWidthAndRowOrderGivesThePlainCopy) {
    std::mt19937 rng(24);
    for (int32_t width = 1; width <= 70; ++width)
        for (bool topDown : {false, true})
            for (bool lastRowPadded : {true, false}) {
                const int32_t height = 1 + (width % 4);
                const SBmp24 p = randomPicture(width, height, topDown, rng);
                const std::vector<uint8_t> file = bmpFile(p, lastRowPadded);
                const std::vector<uint8_t> want = naiveBgra(p);

                BITMAPINFOHEADER* h = nullptr;
                uint8_t* bits = nullptr;
                ASSERT_EQ(bmpGetImageMem(file.data(), file.size(), &h, &bits), VDLLERR_NOTHING)
                    << "width " << width;
                ASSERT_NE(bits, nullptr);
                EXPECT_EQ(std::memcmp(bits, want.data(), want.size()), 0)
                    << "reader, width " << width << " top-down " << topDown << " padded " << lastRowPadded;
                vdllFree(h);
                vdllFree(bits);

                // The conversion of a bitmap already in memory, into a block
                // with one guard pixel past its end.
                BITMAPINFOHEADER info{};
                std::memcpy(&info, file.data() + 14, 40);
                std::vector<uint8_t> out(want.size() + 4, 0x5A);
                ASSERT_EQ(bmpConv32(&info, file.data() + 54, file.size() - 54, width, height, out.data()),
                          VDLLERR_NOTHING)
                    << "width " << width;
                EXPECT_EQ(std::memcmp(out.data(), want.data(), want.size()), 0)
                    << "conversion, width " << width << " top-down " << topDown << " padded "
                    << lastRowPadded;
                EXPECT_EQ(out[want.size()], 0x5A) << "written past the image, width " << width;
            }
}

// A pixel block one byte short of the last row is refused by both, and the
// reader hands nothing out.
TEST(BmpDecode24, OneByteShortIsRefused) {
    std::mt19937 rng(7);
    for (int32_t width : {1, 5, 16, 33}) {
        const SBmp24 p = randomPicture(width, 3, false, rng);
        std::vector<uint8_t> file = bmpFile(p, false);
        file.pop_back();
        BITMAPINFOHEADER* h = nullptr;
        uint8_t* bits = nullptr;
        EXPECT_EQ(bmpGetImageMem(file.data(), file.size(), &h, &bits), VDLLERR_NO_DATA) << "width " << width;
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(bits, nullptr);
        vdllFree(h);
        vdllFree(bits);

        BITMAPINFOHEADER info{};
        std::memcpy(&info, file.data() + 14, 40);
        std::vector<uint8_t> out(size_t(width) * 3 * 4);
        EXPECT_EQ(bmpConv32(&info, file.data() + 54, file.size() - 54, width, 3, out.data()), VDLLERR_NO_DATA)
            << "width " << width;
    }
}

} // namespace
