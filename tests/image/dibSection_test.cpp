// The screen image and the BMP reading and writing of 32-bit images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "events/MyStream.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes. A file that can't be opened yields an empty vector, so a
// missing file shows up as a size mismatch in the caller.
Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const Bytes& b) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete on return.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A picture with a different value in every byte, alpha included.
void paint(TMTC& img) {
    // Each term has to stay below 256, or it carries into the channel above it. The largest
    // picture painted here is 7 x 5, where 20 * 6 and 30 * 4 both give 120, so the channels stay
    // apart.
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x)
            img.pixelAt(x, y)->all = 0x01000000u * uint32_t(7 * x + 3 * y + 1) + 0x10000u * uint32_t(20 * x) +
                                     0x100u * uint32_t(30 * y) + uint32_t(x * y + 5);
}

// ======================================================================
// TTC

TEST(TTC, RowsAreStoredBottomUp) {
    TTC img(2, 3, true);
    ASSERT_TRUE(img.isEnable());
    // The table holds byte offsets. A row is 2 pixels of 4 bytes, so the top row of three starts
    // at 2 * 8 = 16 and the bottom row at 0.
    EXPECT_EQ(img.m_pTable[0], 16);
    EXPECT_EQ(img.m_pTable[1], 8);
    EXPECT_EQ(img.m_pTable[2], 0);
    // Counted in pixels, not bytes: going down one image row moves back by one row of 2 pixels.
    EXPECT_EQ(img.getSkipLineSize(), -2);
    EXPECT_FALSE(img.isTopDown());
    // The image operations reach the pixels through the table.
    img.PixelFill(0);
    img.fillBox(0, 0, 2, 1, 0xFF112233u);
    EXPECT_EQ(img.getColor(1, 0), 0xFF112233u);
    // Row 0 starts at byte 16, which is element 4 when the buffer is read as 32-bit pixels.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(img.m_pBuffer)[4], 0xFF112233u); // the last row in memory
}

TEST(TTC, ResizeKeepsEqualSizesAndMakesSmallSidesOne) {
    TTC fresh;
    EXPECT_TRUE(fresh.Resize(0, 0)); // the size it already has: nothing happens
    EXPECT_FALSE(fresh.isEnable());
    EXPECT_TRUE(fresh.getMakeDC());

    TTC img(3, 3, false);
    EXPECT_FALSE(img.getMakeDC());
    const uint8_t* before = img.m_pBuffer;
    EXPECT_TRUE(img.Resize(3, 3));
    // An unchanged size keeps the same buffer, so pointers taken before the call remain usable.
    EXPECT_EQ(img.m_pBuffer, before);
    // Sides of zero or less become 1 instead of failing; the other side is taken as given.
    ASSERT_TRUE(img.Resize(0, 5));
    EXPECT_EQ(img.m_dwWidth, 1);
    EXPECT_EQ(img.m_dwHeight, 5);
    EXPECT_TRUE(img.isEnable());
    ASSERT_TRUE(img.Resize(-4, 1));
    EXPECT_EQ(img.m_dwWidth, 1);
}

TEST(TTC, ResizeFailureIsReported) {
    ScopedUiServices ui;
    TTC img(4, 4, true);
    // 100000 * 100000 pixels of 4 bytes are 40,000,000,000 bytes, far past 2^32.
    EXPECT_FALSE(img.Resize(100000, 100000)); // beyond what 32-bit row offsets address
    // After a failed resize the old 4 x 4 picture is gone as well: the image is disabled and its
    // width is 0, so callers must check the result before using the pixels.
    EXPECT_FALSE(img.isEnable());
    EXPECT_EQ(img.m_dwWidth, 0);
    EXPECT_EQ(ui.ui.debugOutput, std::vector<std::string>{"TTC::Resize: caught an exception!\n"});
}

TEST(TTC, MakeDC) {
    TTC img(false);
    ASSERT_TRUE(img.Resize(4, 2));
    // The size already matches, but the image was created with the flag off, so a matching size
    // alone does not let makeDC return early.
    EXPECT_TRUE(img.makeDC(4, 2)); // not yet with a surface: made anew
    EXPECT_TRUE(img.getMakeDC());
    EXPECT_TRUE(img.isEnable());
    const uint8_t* now = img.m_pBuffer;
    EXPECT_TRUE(img.makeDC(4, 2)); // nothing to do
    EXPECT_EQ(img.m_pBuffer, now);
    EXPECT_TRUE(img.makeDC(5, 6));
    EXPECT_EQ(img.m_dwWidth, 5);
    EXPECT_EQ(img.m_dwHeight, 6);
}

// ======================================================================
// BMP files

TEST(DpiFromInfoHeader, PixelsAMetreToDotsAnInch) {
    struct Case {
        uint32_t biSize;
        int32_t ppm;
        int32_t dpi;
    };
    // The result is rounded: 2834 pixels a metre is 71.98 dots an inch and must give 72, where
    // truncation would give 71. Header sizes 40, 108 and 124 are accepted; 12 and 56 give 0
    // whatever the resolution field holds.
    const Case cases[] = {{40, 2834, 72}, {40, 2835, 72}, {108, 11811, 300}, {124, 3780, 96},
                          {40, 0, 0},     {12, 2834, 0},  {56, 2834, 0}};
    for (const Case& c : cases) {
        BITMAPINFOHEADER h{};
        h.biSize = c.biSize;
        h.biXPelsPerMeter = c.ppm;
        EXPECT_EQ(dpiFromInfoHeader(h), c.dpi) << c.biSize << " " << c.ppm;
    }
}

TEST(SaveBitmap, TwentyFourBitFileLayout) {
    TempDir dir;
    TMTC img(5, 2);
    paint(img);
    ASSERT_TRUE(saveBitmap(img, dir.file("a.bmp"), 72));
    const Bytes f = readFile(dir.file("a.bmp"));
    // Five pixels take 15 bytes and are padded to 16, so the file is 54 + 2 * 16 = 86 bytes.
    ASSERT_EQ(f.size(), 86u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(getLE32(&f[2]), 86u); // bfSize: 54 + 2 rows of 16 bytes
    EXPECT_EQ(getLE32(&f[10]), 54u);
    EXPECT_EQ(getLE32(&f[14]), 40u);
    EXPECT_EQ(int32_t(getLE32(&f[18])), 5);
    EXPECT_EQ(int32_t(getLE32(&f[22])), 2);
    EXPECT_EQ(getLE16(&f[28]), 24);
    EXPECT_EQ(getLE32(&f[34]), 32u);   // biSizeImage
    // 72 * 100 / 2.54 is 2834.6, truncated on writing. Reading rounds, so the value still comes
    // back as 72.
    EXPECT_EQ(getLE32(&f[38]), 2834u); // 72 dpi
    EXPECT_EQ(getLE32(&f[42]), 2834u);
    // The first stored row is the image's last, narrowed to B, G, R.
    for (int x = 0; x < 5; ++x) {
        const sBGRA p = *img.pixelAt(x, 1);
        EXPECT_EQ(f[54 + 3 * x], p.B);
        EXPECT_EQ(f[54 + 3 * x + 1], p.G);
        EXPECT_EQ(f[54 + 3 * x + 2], p.R);
    }
}

// Saves with `save`, reads back with loadBitmap, flips, compares.
void roundTrip(TMTC& out, const TMTC& img, const std::function<bool(const TMTC&, const std::string&)>& save,
               int32_t* dpi) {
    // The ASSERT macros return from this function only. After a failure here the calling test goes
    // on and reports its own mismatches too.
    TempDir dir;
    ASSERT_TRUE(save(img, dir.file("t.bmp")));
    ASSERT_TRUE(loadBitmap(out, dir.file("t.bmp"), dpi));
    // loadBitmap leaves the file's bottom row as row 0; without this flip the comparisons would
    // meet the rows in reverse.
    ASSERT_TRUE(out.flipTB());
}

TEST(LoadBitmap, RoundTripsTwentyFourBits) {
    TMTC img(7, 5); // 21-byte rows: padding on every row
    paint(img);
    TMTC back;
    int32_t dpi = 0;
    roundTrip(
        back, img, [](const TMTC& i, const std::string& n) { return saveBitmap(i, n, 72); }, &dpi);
    EXPECT_EQ(dpi, 72);
    ASSERT_EQ(back.m_dwWidth, 7);
    ASSERT_EQ(back.m_dwHeight, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(back.getColor(x, y), img.getColor(x, y) | 0xFF000000u) << x << "," << y; // opaque
}

TEST(LoadBitmap, RoundTripsThirtyTwoBitsWithAlpha) {
    TMTC img(6, 4);
    paint(img);
    TTC back; // the screen image reads through its own (bottom-up) rows
    int32_t dpi = 0;
    roundTrip(
        back, img, [](const TMTC& i, const std::string& n) { return saveBitmap32(i, n, 300); }, &dpi);
    EXPECT_EQ(dpi, 300);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(back.getColor(x, y), img.getColor(x, y)) << x << "," << y;
}

TEST(LoadBitmap, RoundTripsEightBitChannelsThroughTheLibrary) {
    // The 8-bit writer belongs to the channel; its files are read back by
    // the library's reader, as picture files are.
    TempDir dir;
    TChannel ch(5, 3);
    // The largest value is 40 * 4 + 17 * 2 = 194, so nothing wraps, and the 5-byte rows make the
    // file carry padding.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) *ch.seek(x, y) = uint8_t(40 * x + 17 * y);
    ASSERT_TRUE(ch.save(dir.file("g.bmp"), 72));
    int32_t dpi = 0;
    // No flip follows: this path returns the picture the right way up, unlike loadBitmap.
    auto img = loadImageByExt(dir.file("g.bmp"), &dpi);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(dpi, 72);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint32_t v = ch.getColor(x, y);
            EXPECT_EQ(img->getColor(x, y), 0xFF000000u | v << 16 | v << 8 | v) << x << "," << y;
        }
    }
    // The image code's own reader takes only 24 and 32 bits.
    TMTC own;
    EXPECT_FALSE(loadBitmap(own, dir.file("g.bmp"), nullptr));
}

// A BMP file built from the record tables.
struct BmpSpec {
    // The defaults describe a readable 1 x 2 picture of 24 bits once rows are given, so a test
    // changes just the field it is about.
    uint32_t biSize = 40;
    int32_t w = 1, h = 2;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    int32_t ppm = 2834;
    uint32_t offBits = 54; // 0: right after the headers
    Bytes afterHeaders = {};
    Bytes rows = {};
};

// Writes the 14-byte file header and a 40-byte info header, whatever biSize claims. A spec with
// another biSize changes that field only, not the layout. The image size field is taken from the
// rows actually supplied.
Bytes bmpFile(const BmpSpec& s) {
    ByteWriter w;
    w.u16(0x4D42);
    w.u32(uint32_t(54 + s.afterHeaders.size() + s.rows.size()));
    w.u32(0);
    w.u32(s.offBits);
    w.u32(s.biSize);
    w.s32(s.w);
    w.s32(s.h);
    w.u16(1);
    w.u16(s.bpp);
    w.u32(s.compression);
    w.u32(uint32_t(s.rows.size()));
    w.s32(s.ppm);
    w.s32(s.ppm);
    w.u32(s.clrUsed);
    w.u32(0);
    w.bytes(s.afterHeaders.data(), s.afterHeaders.size());
    w.bytes(s.rows.data(), s.rows.size());
    return w.data();
}

// 1 x 2, bottom row red, top row blue (rows padded to 4 bytes).
BmpSpec redUnderBlue() {
    BmpSpec s;
    // One 24-bit pixel is B, G, R plus one padding byte, so 0, 0, 255, 0 is red and 255, 0, 0, 0
    // is blue.
    s.rows = {0, 0, 255, 0, 255, 0, 0, 0};
    return s;
}

TEST(LoadBitmap, LeavesThePictureUpsideDownForTheCaller) {
    const Bytes f = bmpFile(redUnderBlue());
    TMTC img;
    int32_t dpi = 0;
    ASSERT_TRUE(loadBitmap(img, f.data(), f.size(), &dpi));
    EXPECT_EQ(dpi, 72);
    EXPECT_EQ(img.getColor(0, 0), 0xFFFF0000u); // the file's bottom row, red, is row 0
    EXPECT_EQ(img.getColor(0, 1), 0xFF0000FFu);
}

TEST(LoadBitmap, TwentyFourBitsKeepTheAlphaOfAnImageOfThatSize) {
    const Bytes f = bmpFile(redUnderBlue());
    TMTC img(1, 2);
    // The size matches the file's, so the alpha already in the image survives. An image that
    // starts empty ends up opaque instead.
    img.PixelFill(0x40000000u);
    ASSERT_TRUE(loadBitmap(img, f.data(), f.size(), nullptr));
    EXPECT_EQ(img.getColor(0, 0), 0x40FF0000u);
}

TEST(LoadBitmap, BitFieldsOnlyWithThreeColoursUsed) {
    BmpSpec s = redUnderBlue();
    s.bpp = 32;
    s.compression = 3;
    s.clrUsed = 3;
    // 54 header bytes plus 12 bytes of masks put the pixels at 66.
    s.offBits = 66;
    s.afterHeaders = Bytes(12, 0xEE); // the masks, skipped
    s.rows = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes f = bmpFile(s);
    TMTC img;
    ASSERT_TRUE(loadBitmap(img, f.data(), f.size(), nullptr));
    // The filler masks have no effect: bytes 1, 2, 3, 4 are taken as B, G, R, A.
    EXPECT_EQ(img.getColor(0, 0), 0x04030201u);
    s.clrUsed = 0;
    const Bytes g = bmpFile(s);
    EXPECT_FALSE(loadBitmap(img, g.data(), g.size(), nullptr));
}

TEST(LoadBitmap, PixelsStartAtTheirOffset) {
    BmpSpec s = redUnderBlue();
    s.afterHeaders = {9, 9, 9, 9}; // a gap before the pixels
    s.offBits = 58;
    const Bytes f = bmpFile(s);
    TMTC img;
    ASSERT_TRUE(loadBitmap(img, f.data(), f.size(), nullptr));
    EXPECT_EQ(img.getColor(0, 0), 0xFFFF0000u);
}

TEST(LoadBitmap, RefusesWhatItDoesNotReadBeforeTouchingTheImage) {
    struct Case {
        const char* what;
        std::function<void(BmpSpec&)> change;
    };
    const Case cases[] = {
        {"8 bits", [](BmpSpec& s) { s.bpp = 8; }},
        {"compression 1", [](BmpSpec& s) { s.compression = 1; }},
        {"bit fields, 0 colours", [](BmpSpec& s) { s.compression = 3; }},
        {"108-byte header", [](BmpSpec& s) { s.biSize = 108; }},
        {"width 0", [](BmpSpec& s) { s.w = 0; }},
        {"negative width", [](BmpSpec& s) { s.w = -1; }},
        {"height 0", [](BmpSpec& s) { s.h = 0; }},
        {"negative height", [](BmpSpec& s) { s.h = -2; }},
        {"rows beyond the file", [](BmpSpec& s) { s.h = 3; }},
        {"a huge width", [](BmpSpec& s) { s.w = 0x3FFFFFFF; }},
        {"a huge picture",
         [](BmpSpec& s) {
             // 40000 rows of 120000 bytes are 4,800,000,000 bytes, more than 32 bits can count.
             s.w = 40000;
             s.h = 40000;
         }},
        {"sizes whose product overflows",
         [](BmpSpec& s) {
             // Rows of 0x18000000C bytes times 0x65F70040 rows pass 2^63. As a signed 64-bit
             // number that product is negative, and would compare as smaller than the file.
             s.bpp = 32;
             s.w = 0x60000003;
             s.h = 0x65F70040;
         }},
    };
    for (const Case& c : cases) {
        BmpSpec s = redUnderBlue();
        c.change(s);
        const Bytes f = bmpFile(s);
        // The odd size and the fill value reveal a resize or a write that happens before the
        // refusal.
        TMTC img(3, 3);
        img.PixelFill(0x12345678u);
        EXPECT_FALSE(loadBitmap(img, f.data(), f.size(), nullptr)) << c.what;
        EXPECT_EQ(img.m_dwWidth, 3) << c.what;
        EXPECT_EQ(img.getColor(2, 2), 0x12345678u) << c.what;
    }
    const Bytes good = bmpFile(redUnderBlue());
    // Cuts the 62-byte file at each shorter length, through the headers and the rows. At 61 only
    // the last padding byte is missing, and that is refused too.
    for (size_t n = 0; n < good.size(); ++n) {
        TMTC img;
        EXPECT_FALSE(loadBitmap(img, good.data(), n, nullptr)) << "cut at " << n;
    }
    Bytes notBmp = good;
    notBmp[1] = 'A';
    TMTC img;
    EXPECT_FALSE(loadBitmap(img, notBmp.data(), notBmp.size(), nullptr));
    TempDir dir;
    EXPECT_FALSE(loadBitmap(img, dir.file("missing.bmp"), nullptr));
}

TEST(MakeBMP24, BottomUpRowsWithZeroPadding) {
    TMTC img(3, 2);
    paint(img);
    BITMAPINFOHEADER h;
    uint8_t* bits = nullptr;
    ASSERT_TRUE(makeBMP24(img, 96, h, bits));
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biSizeImage, 24u);
    EXPECT_EQ(h.biXPelsPerMeter, 3779); // trunc(96 * 100 / 2.54)
    for (int r = 0; r < 2; ++r) {
        // Nine bytes of pixels are padded to 12, and stored row r holds image row 1 - r.
        const uint8_t* row = bits + 12 * r;
        for (int x = 0; x < 3; ++x) {
            const sBGRA p = *img.pixelAt(x, 1 - r);
            EXPECT_EQ(row[3 * x], p.B);
            EXPECT_EQ(row[3 * x + 1], p.G);
            EXPECT_EQ(row[3 * x + 2], p.R);
        }
        EXPECT_EQ(row[9] | row[10] | row[11], 0);
    }
    // The caller owns the returned buffer and releases it with std::free.
    std::free(bits);
    TMTC empty;
    EXPECT_FALSE(makeBMP24(empty, 72, h, bits));
    // The variable still held the freed address, so the null comes from the failing call and a
    // later free does no harm.
    EXPECT_EQ(bits, nullptr);
}

TEST(MakeBMP32, ClippedBoxWithAlpha) {
    TMTC img(4, 3);
    paint(img);
    BITMAPINFOHEADER h;
    uint8_t* bits = nullptr;
    // The box is x, y, width, height. Columns 2 to 6 and rows 1 to 5 are cut to columns 2 to 3 and
    // rows 1 to 2 of the 4 x 3 image.
    ASSERT_TRUE(makeBMP32(img, 72, {2, 1, 5, 5}, h, bits)); // clipped to 2 x 2 at (2, 1)
    EXPECT_EQ(h.biWidth, 2);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biSizeImage, 16u);
    EXPECT_EQ(h.biXPelsPerMeter, 2834);
    const auto* px = reinterpret_cast<const uint32_t*>(bits);
    EXPECT_EQ(px[0], img.getColor(2, 2)); // bottom row first
    EXPECT_EQ(px[1], img.getColor(3, 2));
    EXPECT_EQ(px[2], img.getColor(2, 1));
    EXPECT_EQ(px[3], img.getColor(3, 1));
    std::free(bits);
    // A box wholly outside the image and a box without width are both refused.
    EXPECT_FALSE(makeBMP32(img, 72, {10, 10, 2, 2}, h, bits));
    EXPECT_FALSE(makeBMP32(img, 72, {0, 0, 0, 2}, h, bits));
}

TEST(SaveBitmap, AFailedSaveLeavesTheOldFile) {
    TempDir dir;
    const std::string name = dir.file("keep.bmp");
    writeFile(name, {'o', 'l', 'd'});
    TMTC empty;
    // An image without pixels must be refused before the target is opened for writing, or the old
    // contents would be lost.
    EXPECT_FALSE(saveBitmap(empty, name, 72));
    EXPECT_FALSE(saveBitmap32(empty, name, 72));
    EXPECT_EQ(readFile(name), Bytes({'o', 'l', 'd'}));
    TMTC img(2, 2);
    paint(img);
    EXPECT_FALSE(saveBitmap(img, dir.file("no/such/dir.bmp"), 72));
    EXPECT_TRUE(saveBitmap32(img, name, 72));
    EXPECT_EQ(readFile(name).size(), 54u + 16u);
}

} // namespace
