// The PNG writer: exact round trips through the reader in both row orders
// and both depths, the resolution, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/vorsa/vorsa.h"
#include "support/TempDir.h"

namespace {

// A w x h DIB whose pixel (x, y) (top row first) is B = x*7, G = y*11,
// R = x^y; 24-bit rows padded to 4 bytes.
std::vector<uint8_t> makeDib(BITMAPINFOHEADER& h, int w, int rows, int bpp, bool topDown) {
    const size_t stride = bpp == 24 ? (size_t(w) * 3 + 3) & ~size_t(3) : size_t(w) * 4;
    h = {40, w, topDown ? -rows : rows, 1, uint16_t(bpp), BI_RGB, uint32_t(stride * rows), 13780, 13780,
         0,  0};
    std::vector<uint8_t> bits(stride * size_t(rows), 0xEE);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bits[stride * size_t(topDown ? y : rows - 1 - y) + size_t(x) * (bpp / 8)];
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 11);
            p[2] = uint8_t(x ^ y);
            if (bpp == 32) p[3] = uint8_t(x); // dropped by the writer
        }
    return bits;
}

} // namespace

TEST(PngSaveImage, RoundTripsExactlyInEveryLayout) {
    for (int bpp : {24, 32})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bpp) + (topDown ? " top-down" : " bottom-up"));
            const int w = 13, rows = 9; // odd width: padded 24-bit rows
            BITMAPINFOHEADER src{};
            const std::vector<uint8_t> bits = makeDib(src, w, rows, bpp, topDown);
            uint8_t* out = nullptr;
            size_t size = 0;
            ASSERT_EQ(pngSaveImageMem(&src, bits.data(), &out, &size), VDLLERR_NOTHING);
            BITMAPINFOHEADER* h = nullptr;
            uint8_t* px = nullptr;
            ASSERT_EQ(pngGetImageMem(out, size, &h, &px), VDLLERR_NOTHING);
            vdllFree(out);
            ASSERT_EQ(h->biWidth, w);
            ASSERT_EQ(h->biHeight, -rows);
            EXPECT_EQ(h->biXPelsPerMeter, 13780);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = px + (size_t(y) * w + x) * 4;
                    ASSERT_EQ(p[0], uint8_t(x * 7)) << x << "," << y;
                    ASSERT_EQ(p[1], uint8_t(y * 11)) << x << "," << y;
                    ASSERT_EQ(p[2], uint8_t(x ^ y)) << x << "," << y;
                    ASSERT_EQ(p[3], 255) << x << "," << y;
                }
            vdllFree(h);
            vdllFree(px);
        }
}

TEST(PngSaveImage, WritesFilesAndRefusesWhatItCannotWrite) {
    TempDir dir;
    BITMAPINFOHEADER h{};
    std::vector<uint8_t> bits = makeDib(h, 4, 4, 32, true);
    ASSERT_EQ(pngSaveImage(dir.file("a.png"), &h, bits.data()), VDLLERR_NOTHING);
    EXPECT_GT(std::filesystem::file_size(dir.file("a.png")), 8u);
    EXPECT_EQ(pngSaveImage(dir.file("none/a.png"), &h, bits.data()), VDLLERR_FILE_OPEN);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t n = 5;
    BITMAPINFOHEADER bad = h;
    bad.biBitCount = 8;
    EXPECT_EQ(pngSaveImageMem(&bad, bits.data(), &out, &n), VDLLERR_COLORMODE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0u);
    bad = h;
    bad.biWidth = 0;
    EXPECT_EQ(pngSaveImageMem(&bad, bits.data(), &out, &n), VDLLERR_RANGE);
    bad = h;
    bad.biCompression = 3;
    EXPECT_EQ(pngSaveImageMem(&bad, bits.data(), &out, &n), VDLLERR_NO_SUPPORT);
    EXPECT_EQ(pngSaveImageMem(nullptr, bits.data(), &out, &n), VDLLERR_PARAM);
}
