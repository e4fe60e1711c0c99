// The PNG writer: exact round trips through the reader in both row orders
// and both depths, the resolution, and the refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/vorsa/pngRows.h"
#include "platform/vorsa/vorsa.h"
#include "support/TempDir.h"

namespace {

// A w x h DIB whose pixel (x, y) (top row first) is B = x*7, G = y*11,
// R = x^y; 24-bit rows padded to 4 bytes.
std::vector<uint8_t> makeDib(BITMAPINFOHEADER& h, int w, int rows, int bpp, bool topDown) {
    // A 24-bit row is rounded up to a multiple of 4: 13 pixels take 39 bytes, and (39 + 3) & ~3
    // gives 40. A 32-bit row is a multiple of 4 already.
    const size_t stride = bpp == 24 ? (size_t(w) * 3 + 3) & ~size_t(3) : size_t(w) * 4;
    // A negative height marks a DIB whose first stored row is the top one. 13780 pixels per metre
    // is about 350 dpi.
    h = {40, w, topDown ? -rows : rows, 1, uint16_t(bpp), BI_RGB, uint32_t(stride * rows), 13780, 13780,
         0,  0};
    // The fill stays behind in the padding bytes, so a writer that took padding for pixels would
    // give values that differ from the formula.
    std::vector<uint8_t> bits(stride * size_t(rows), 0xEE);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            // Bottom-up images store the last row first: with 9 rows, y = 0 goes to stored row 8
            // and y = 8 to stored row 0.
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
            // The encoded file can go as soon as it is decoded. The header and the pixels are two
            // blocks of their own and are released one by one at the end of the loop body.
            vdllFree(out);
            ASSERT_EQ(h->biWidth, w);
            // The reader gives top-down rows whichever order the source had, hence the negative
            // height. Its pixels are 32-bit, so the rows below are w * 4 bytes apart for 24-bit
            // sources too.
            ASSERT_EQ(h->biHeight, -rows);
            EXPECT_EQ(h->biXPelsPerMeter, 13780);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = px + (size_t(y) * w + x) * 4;
                    ASSERT_EQ(p[0], uint8_t(x * 7)) << x << "," << y;
                    ASSERT_EQ(p[1], uint8_t(y * 11)) << x << "," << y;
                    ASSERT_EQ(p[2], uint8_t(x ^ y)) << x << "," << y;
                    // The 32-bit sources carry x as their fourth byte. Reading 255 back shows that
                    // this byte did not reach the file.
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
    // A PNG signature alone takes 8 bytes, so the file must hold more than that.
    EXPECT_GT(std::filesystem::file_size(dir.file("a.png")), 8u);
    EXPECT_EQ(pngSaveImage(dir.file("none/a.png"), &h, bits.data()), VDLLERR_FILE_OPEN);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    // Start values that are neither null nor 0, so that the first refusal has to clear both
    // outputs itself.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t n = 5;
    // Each refusal starts from a fresh copy of the good header with one field changed, so the
    // error code belongs to that field alone: bit depth, width, then compression.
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

namespace {

// The pixels of a PNG in memory as 0x00RRGGBB, top row first.
std::vector<uint32_t> decodedPixels(const uint8_t* png, size_t size, int32_t& w, int32_t& h) {
    BITMAPINFOHEADER* hdr = nullptr;
    uint8_t* px = nullptr;
    std::vector<uint32_t> out;
    // On failure the result is empty and w and h keep their old values. Callers compare with a
    // picture that has pixels, so a failed decode shows up as a mismatch.
    if (pngGetImageMem(png, size, &hdr, &px) != VDLLERR_NOTHING) return out;
    w = hdr->biWidth;
    h = -hdr->biHeight;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        out.push_back(uint32_t(px[i * 4 + 2]) << 16 | uint32_t(px[i * 4 + 1]) << 8 | px[i * 4]);
    vdllFree(hdr);
    vdllFree(px);
    return out;
}

} // namespace

// Rows taken one at a time give the file the DIB writer gives (the library's
// own packing); every level and filter choice gives the same pixels; rows may
// come from the caller's memory or from the scratch row.
TEST(PngSaveRows, SameFileAsTheDibWriterAndSamePixelsAtEveryPacking) {
    const int w = 37, rows = 23;
    BITMAPINFOHEADER h{};
    const std::vector<uint8_t> bits = makeDib(h, w, rows, 32, true);
    uint8_t* ref = nullptr;
    size_t refSize = 0;
    ASSERT_EQ(pngSaveImageMem(&h, bits.data(), &ref, &refSize), VDLLERR_NOTHING);
    int32_t rw = 0, rh = 0;
    const std::vector<uint32_t> want = decodedPixels(ref, refSize, rw, rh);
    // 37 * 23 = 851 pixels. Without this check a failed decode would leave want empty, and later
    // failures would compare equal to it.
    ASSERT_EQ(want.size(), size_t(w * rows));

    // Two kinds of source: own points straight into bits and ignores the scratch row, copied fills
    // the scratch row and returns it. bits is captured by reference and has to outlive both.
    const TPngRowFunc own = [&bits](int32_t y, uint8_t*) { return bits.data() + size_t(y) * w * 4; };
    const TPngRowFunc copied = [&bits](int32_t y, uint8_t* scratch) {
        std::memcpy(scratch, bits.data() + size_t(y) * w * 4, size_t(w) * 4);
        return const_cast<const uint8_t*>(scratch);
    };
    uint8_t* out = nullptr;
    size_t size = 0;
    // The files can only match byte for byte if the resolution passed here equals the one makeDib
    // puts into the header.
    ASSERT_EQ(pngSaveRowsMem(w, rows, 13780, 13780, own, VDllPngParam{}, &out, &size), VDLLERR_NOTHING);
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), std::vector<uint8_t>(ref, ref + refSize));
    vdllFree(out);
    vdllFree(ref);

    for (int32_t level : {-1, 0, 1, 3, 9})
        for (int32_t filters : {0, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH,
                                PNG_FILTER_SUB | PNG_FILTER_UP, PNG_ALL_FILTERS}) {
            SCOPED_TRACE("level " + std::to_string(level) + " filters " + std::to_string(filters));
            // Odd levels, and -1 with them since -1 % 2 is -1, take rows from the caller's memory.
            // Of the levels listed, 0 alone goes through the scratch row.
            ASSERT_EQ(pngSaveRowsMem(w, rows, 13780, 13780, level % 2 ? own : copied,
                                     VDllPngParam{level, filters}, &out, &size),
                      VDLLERR_NOTHING);
            int32_t gw = 0, gh = 0;
            EXPECT_EQ(decodedPixels(out, size, gw, gh), want);
            EXPECT_EQ(gw, w);
            EXPECT_EQ(gh, rows);
            vdllFree(out);
        }
}

TEST(PngSaveRows, RefusesBadRequestsAndARowThatIsNotThere) {
    const TPngRowFunc grey = [](int32_t, uint8_t* scratch) {
        // 16 bytes are one row of 4 pixels, so this source suits images 4 pixels wide.
        std::memset(scratch, 0x80, 16);
        return const_cast<const uint8_t*>(scratch);
    };
    struct Case {
        int32_t w, h;
        VDllPngParam param;
        VDllErr want;
    };
    // One value is wrong in each case. A bad side length gives VDLLERR_RANGE, a bad packing choice
    // VDLLERR_PARAM; 10 and -2 lie just outside the levels -1 to 9.
    const Case cases[] = {
        {0, 4, {}, VDLLERR_RANGE},
        {4, -1, {}, VDLLERR_RANGE},
        {VDLL_MAX_IMAGE_SIDE + 1, 4, {}, VDLLERR_RANGE},
        {4, 4, {10, 0}, VDLLERR_PARAM},
        {4, 4, {-2, 0}, VDLLERR_PARAM},
        {4, 4, {1, 0x04}, VDLLERR_PARAM}, // not a filter flag
    };
    for (const Case& c : cases) {
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        size_t n = 5;
        EXPECT_EQ(pngSaveRowsMem(c.w, c.h, 0, 0, grey, c.param, &out, &n), c.want) << c.w << "x" << c.h;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
    }
    // A row the source cannot give stops the file: nothing is handed out,
    // nothing is written.
    int32_t asked = 0;
    const TPngRowFunc broken = [&](int32_t y, uint8_t* scratch) -> const uint8_t* {
        // Rows are asked for from the top. Rows 0, 1 and 2 make three calls, and after the null
        // for row 2 the last row must not be requested.
        ++asked;
        return y == 2 ? nullptr : grey(y, scratch);
    };
    uint8_t* out = nullptr;
    size_t n = 0;
    EXPECT_EQ(pngSaveRowsMem(4, 4, 0, 0, broken, VDllPngParam{}, &out, &n), VDLLERR_PARAM);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(pngSaveRowsMem(4, 4, 0, 0, TPngRowFunc{}, VDllPngParam{}, &out, &n), VDLLERR_PARAM);
    TempDir dir;
    EXPECT_EQ(pngSaveRows(dir.file("b.png"), 4, 4, 0, 0, broken, VDllPngParam{}), VDLLERR_PARAM);
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.png")));
    // The same size with a working source succeeds, so the refusal above was due to the missing
    // row and not to the request.
    EXPECT_EQ(pngSaveRows(dir.file("g.png"), 4, 4, 0, 0, grey, VDllPngParam{1, PNG_FILTER_SUB}),
              VDLLERR_NOTHING);
    EXPECT_TRUE(std::filesystem::exists(dir.file("g.png")));
}
