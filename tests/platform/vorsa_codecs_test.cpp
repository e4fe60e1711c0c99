// The library's picture readers, its JPEG writer and the conversion of
// decoded bitmaps. PNG and JPEG against fixture files (see
// tests/fixtures/png/README.txt and tests/fixtures/jpeg/README.txt); BMP and
// PSD against files built here field by field from the format's records.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/vorsa/vorsa.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

} // namespace

// Result codes by name in failure messages.
static void PrintTo(VDllErr e, std::ostream* os) {
    *os << vdllErrName(e);
}

namespace {

Bytes fixture(const std::string& rel) {
    std::ifstream f(std::string(zulFixturesDir()) + "/" + rel, std::ios::binary);
    EXPECT_TRUE(f.good()) << rel;
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Px {
    int b, g, r, a;
};

// A decoded picture copied out of the library's blocks, which are freed.
struct Decoded {
    VDllErr err = VDLLERR_FAILED;
    int32_t w = 0, h = 0, ppmX = 0, ppmY = 0;
    std::vector<Px> px;
    Px at(int x, int y) const { return px[size_t(y) * w + x]; }
};

using MemReader = VDllErr (*)(const uint8_t*, size_t, BITMAPINFOHEADER**, uint8_t**);

Decoded take(VDllErr e, BITMAPINFOHEADER* h, uint8_t* bits) {
    Decoded d;
    d.err = e;
    if (e == VDLLERR_NOTHING) {
        EXPECT_NE(h, nullptr);
        EXPECT_NE(bits, nullptr);
        // The library's promise: 40-byte header, 32 bits, top-down, exact size.
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biBitCount, 32);
        EXPECT_EQ(h->biCompression, BI_RGB);
        EXPECT_LT(h->biHeight, 0);
        d.w = h->biWidth;
        d.h = -h->biHeight;
        EXPECT_EQ(h->biSizeImage, uint32_t(d.w) * uint32_t(d.h) * 4);
        d.ppmX = h->biXPelsPerMeter;
        d.ppmY = h->biYPelsPerMeter;
        for (int i = 0; i < d.w * d.h; ++i)
            d.px.push_back({bits[4 * i], bits[4 * i + 1], bits[4 * i + 2], bits[4 * i + 3]});
    } else {
        // A failing reader hands out nothing.
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    vdllFree(h);
    vdllFree(bits);
    return d;
}

Decoded decode(MemReader reader, const Bytes& file) {
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(1); // must be cleared by the reader
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    const VDllErr e = reader(file.data(), file.size(), &h, &bits);
    return take(e, h, bits);
}

Decoded decodePsd(const Bytes& file, int32_t* docSize = nullptr) {
    BITMAPINFOHEADER* h = nullptr;
    uint8_t* bits = nullptr;
    const VDllErr e = psdGetImageMem(file.data(), file.size(), &h, &bits, docSize);
    return take(e, h, bits);
}

void expectPixels(const Decoded& d, int w, int h, const std::function<Px(int, int)>& want,
                  int tolerance = 0) {
    ASSERT_EQ(d.err, VDLLERR_NOTHING) << vdllErrName(d.err);
    ASSERT_EQ(d.w, w);
    ASSERT_EQ(d.h, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Px g = d.at(x, y), e = want(x, y);
            EXPECT_NEAR(g.b, e.b, tolerance) << "blue at " << x << "," << y;
            EXPECT_NEAR(g.g, e.g, tolerance) << "green at " << x << "," << y;
            EXPECT_NEAR(g.r, e.r, tolerance) << "red at " << x << "," << y;
            EXPECT_EQ(g.a, e.a) << "alpha at " << x << "," << y;
        }
    }
}

// Every prefix of a good file is refused, with nothing handed out; only
// the last `trailer` bytes (an end marker, the padding of the last row) may be
// missing from a picture that is otherwise complete, which then decodes the
// same as the whole file.
void expectEveryCutFails(MemReader reader, const Bytes& file, size_t trailer = 0) {
    const Decoded whole = decode(reader, file);
    ASSERT_EQ(whole.err, VDLLERR_NOTHING);
    for (size_t n = 0; n < file.size(); ++n) {
        const Decoded d = decode(reader, Bytes(file.begin(), file.begin() + n));
        if (n >= file.size() - trailer && d.err == VDLLERR_NOTHING) {
            ASSERT_EQ(d.px.size(), whole.px.size());
            EXPECT_EQ(std::memcmp(d.px.data(), whole.px.data(), d.px.size() * sizeof(Px)), 0)
                << "cut at " << n;
            continue;
        }
        EXPECT_NE(d.err, VDLLERR_NOTHING) << "cut at " << n;
    }
}

// ======================================================================
// PNG fixtures

TEST(PngGetImage, RgbaFixtureWithResolution) {
    const Decoded d = decode(pngGetImageMem, fixture("png/rgba_4x3.png"));
    expectPixels(d, 4, 3, [](int x, int y) { return Px{200 - 50 * x, 80 * y, 60 * x, 255 - 60 * x}; });
    EXPECT_EQ(d.ppmX, 11811); // 300 dpi
    EXPECT_EQ(d.ppmY, 11811);
}

TEST(PngGetImage, PaletteWithTransparency) {
    const Px colours[4] = {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 255}, {255, 255, 255, 0}};
    const Decoded d = decode(pngGetImageMem, fixture("png/palette_trns_3x2.png"));
    expectPixels(d, 3, 2, [&](int x, int y) { return colours[(x + y) % 4]; });
    EXPECT_EQ(d.ppmX, 0); // no pHYs chunk
}

TEST(PngGetImage, GreyFixtures) {
    const int g16[4] = {0, 64, 128, 255};
    expectPixels(decode(pngGetImageMem, fixture("png/gray16_2x2.png")), 2, 2, [&](int x, int y) {
        const int v = g16[y * 2 + x];
        return Px{v, v, v, 255};
    });
    expectPixels(decode(pngGetImageMem, fixture("png/gray_alpha_2x1.png")), 2, 1, [](int x, int) {
        return x == 0 ? Px{100, 100, 100, 255} : Px{200, 200, 200, 50};
    });
}

TEST(PngGetImage, InterlacedFixture) {
    expectPixels(decode(pngGetImageMem, fixture("png/adam7_rgb_9x9.png")), 9, 9, [](int x, int y) {
        return Px{(3 * x * y) & 255, 28 * y, 28 * x, 255};
    });
}

TEST(PngGetImage, BadFilesAreRefused) {
    struct Case {
        const char* file;
        VDllErr err;
    };
    const Case cases[] = {
        {"png/rgba_4x3_cut.png", VDLLERR_NO_DATA},
        {"png/rgba_4x3_badcrc.png", VDLLERR_EXTRACT},
        {"png/huge_claim.png", VDLLERR_NO_DATA}, // 16000 x 16000 from 10 bytes of data
        {"png/not_a_png.png", VDLLERR_NO_SUPPORT},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(pngGetImageMem, fixture(c.file)).err, c.err) << c.file;
    expectEveryCutFails(pngGetImageMem, fixture("png/rgba_4x3.png"), 12); // the IEND chunk
}

// Pictures of odd sizes of every colour type the reader widens, interlaced
// or not, and one the size of a photograph. The expected pixels are worked
// out from the samples written, and a file cut short hands out nothing.
struct LargePng {
    const char* what;
    int colorType, depth;
    bool interlaced;
    int w, h;
};

void appendPngBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void noPngFlush(png_structp) {}

uint32_t largeSample(int x, int y, int c) {
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(c + 1) * 2246822519u;
    return v ^ (v >> 15);
}

// The file, and its pixels as B, G, R, A.
std::pair<Bytes, std::vector<Px>> makeLargePng(const LargePng& s) {
    const int ch = s.colorType == PNG_COLOR_TYPE_RGB ? 3 : s.colorType == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    const size_t sampleBytes = s.depth == 16 ? 2 : 1;
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {png_byte(largeSample(i, 0, 9)), png_byte(largeSample(i, 1, 9)),
                              png_byte(largeSample(i, 2, 9))};
    Bytes rows(size_t(s.w) * s.h * ch * sampleBytes);
    std::vector<Px> want(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            uint32_t v[4] = {};
            for (int c = 0; c < ch; ++c) {
                // Smooth with a little noise, so that the file packs as a
                // photograph does; full 16-bit range in the deep cases.
                const uint32_t base = uint32_t((x * (c + 1) + y * (3 - c)) & 0xFF);
                v[c] = s.depth == 16 ? (base << 8 | (largeSample(x, y, c) & 0xFF))
                                     : (base ^ (largeSample(x, y, c) & 3));
                uint8_t* at = &rows[((size_t(y) * s.w + x) * ch + c) * sampleBytes];
                if (sampleBytes == 2) {
                    at[0] = uint8_t(v[c] >> 8);
                    at[1] = uint8_t(v[c]);
                } else {
                    at[0] = uint8_t(v[c]);
                }
            }
            const auto to8 = [&](uint32_t u) { return int(s.depth == 16 ? (u + 128) / 257 : u); };
            Px& p = want[size_t(y) * s.w + x];
            if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
                const png_color& c = palette[v[0]];
                p = {c.blue, c.green, c.red, 255};
            } else {
                p = {to8(v[2]), to8(v[1]), to8(v[0]), ch == 4 ? to8(v[3]) : 255};
            }
        }
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, appendPngBytes, noPngFlush);
    png_set_IHDR(png, info, png_uint_32(s.w), png_uint_32(s.h), s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), 256);
    png_write_info(png, info);
    std::vector<png_bytep> rowPtrs(size_t(s.h));
    for (int y = 0; y < s.h; ++y) rowPtrs[size_t(y)] = &rows[size_t(y) * s.w * ch * sampleBytes];
    png_write_image(png, rowPtrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return {file, want};
}

TEST(PngGetImage, EveryKindAndAPhotographsSizeMatchTheirSamples) {
    const LargePng cases[] = {
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, 301, 203},
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8, false, 130, 307},
        {"rgba 16", PNG_COLOR_TYPE_RGBA, 16, false, 211, 103},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, 250, 99},
        {"interlaced rgb 8", PNG_COLOR_TYPE_RGB, 8, true, 203, 105},
        // Over 32 MiB decoded: a block of its own, written in large pages.
        {"rgb 8, 8.4 megapixels", PNG_COLOR_TYPE_RGB, 8, false, 2900, 2900},
    };
    for (const LargePng& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [file, want] = makeLargePng(c);
        const Decoded d = decode(pngGetImageMem, file);
        ASSERT_EQ(d.err, VDLLERR_NOTHING);
        ASSERT_EQ(d.w, c.w);
        ASSERT_EQ(d.h, c.h);
        size_t wrong = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            const Px g = d.px[i], e = want[i];
            if ((g.b != e.b || g.g != e.g || g.r != e.r || g.a != e.a) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << i % size_t(c.w) << ", " << i / size_t(c.w) << ": " << g.b << " "
                              << g.g << " " << g.r << " " << g.a << " wanted " << e.b << " " << e.g << " "
                              << e.r << " " << e.a;
        }
        EXPECT_EQ(wrong, 0u);
        // Cut inside the pixel data: an error and nothing handed out.
        EXPECT_EQ(decode(pngGetImageMem, Bytes(file.begin(), file.begin() + long(file.size() * 2 / 3))).err,
                  VDLLERR_NO_DATA);
    }
}

// ======================================================================
// JPEG fixtures

// The four 8 x 8 quadrants of the JPEG fixtures (B, G, R).
Px quadrant(int x, int y) {
    static const Px q[4] = {{30, 30, 220, 255}, {60, 200, 30, 255}, {210, 40, 20, 255}, {128, 128, 128, 255}};
    return q[(y >= 8) * 2 + (x >= 8)];
}

TEST(JpegGetImage, BaselineAndProgressiveFixtures) {
    const Decoded d = decode(jpegGetImageMem, fixture("jpeg/quadrants_16x16.jpg"));
    expectPixels(d, 16, 16, quadrant, 3);
    EXPECT_EQ(d.ppmX, 11811); // 300 dpi in the JFIF header
    const Decoded p = decode(jpegGetImageMem, fixture("jpeg/quadrants_16x16_progressive.jpg"));
    expectPixels(p, 16, 16, quadrant, 3);
    EXPECT_EQ(p.ppmX, 2834); // 72 dpi
}

TEST(JpegGetImage, GreyAndCmykFixtures) {
    expectPixels(
        decode(jpegGetImageMem, fixture("jpeg/gray_8x8.jpg")), 8, 8,
        [](int, int) {
            return Px{77, 77, 77, 255};
        },
        1);
    // Red ink as Photoshop stores CMYK (inverted) behind an Adobe marker.
    expectPixels(
        decode(jpegGetImageMem, fixture("jpeg/cmyk_red_8x8.jpg")), 8, 8,
        [](int, int) {
            return Px{0, 0, 255, 255};
        },
        4);
}

TEST(JpegGetImage, BadFilesAreRefused) {
    EXPECT_EQ(decode(jpegGetImageMem, fixture("jpeg/quadrants_16x16_cut.jpg")).err, VDLLERR_NO_DATA);
    EXPECT_NE(decode(jpegGetImageMem, fixture("jpeg/header_only.jpg")).err, VDLLERR_NOTHING);
    EXPECT_EQ(decode(jpegGetImageMem, fixture("jpeg/not_a_jpeg.jpg")).err, VDLLERR_NO_SUPPORT);
    // Damage inside the scan: decoded or refused, either way nothing leaks.
    decode(jpegGetImageMem, fixture("jpeg/quadrants_16x16_damaged.jpg"));
    expectEveryCutFails(jpegGetImageMem, fixture("jpeg/quadrants_16x16.jpg"), 2); // the EOI marker
}

// Hostile files built from the good fixtures (tests/fixtures/jpeg/README.txt):
// each is refused with its code before the work it asks for is done.
TEST(JpegGetImage, HostileFilesAreRefused) {
    struct Case {
        const char* file;
        VDllErr err;
    };
    const Case cases[] = {
        // A scan broken off by an end marker: the library would fill grey.
        {"jpeg/scan_cut_by_eoi.jpg", VDLLERR_NO_DATA},
        {"jpeg/progressive_cut_by_eoi.jpg", VDLLERR_NO_DATA},
        // 537 bytes claiming 32767 x 8192: picture and coefficient buffers
        // would take 2.6 GB.
        {"jpeg/progressive_huge_claim.jpg", VDLLERR_RANGE},
        // The same few bytes of work bought over and over.
        {"jpeg/repeated_ac_scans.jpg", VDLLERR_RANGE},
        {"jpeg/many_dc_scans.jpg", VDLLERR_RANGE},
        // Coefficient scans without the first scan they refine.
        {"jpeg/no_dc_scan.jpg", VDLLERR_EXTRACT},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(jpegGetImageMem, fixture(c.file)).err, c.err) << c.file;
    // The lawful file they were cut from decodes.
    const Decoded good = decode(jpegGetImageMem, fixture("jpeg/grey_64x64_progressive.jpg"));
    EXPECT_EQ(good.err, VDLLERR_NOTHING);
    EXPECT_EQ(good.w, 64);
    expectEveryCutFails(jpegGetImageMem, fixture("jpeg/quadrants_16x16_progressive.jpg"), 2);
}

// The picture and, for a progressive file, the library's coefficient
// buffers (here 3 components x 4 blocks x 128 bytes) must fit the bytes of
// the largest picture allowed.
TEST(JpegGetImage, CoefficientBuffersCountAgainstTheCap) {
    const Bytes baseline = fixture("jpeg/quadrants_16x16.jpg");
    const Bytes progressive = fixture("jpeg/quadrants_16x16_progressive.jpg");
    struct Case {
        int64_t maxPixels;
        VDllErr baseline, progressive;
    };
    const Case cases[] = {
        {255, VDLLERR_RANGE, VDLLERR_RANGE},
        {256, VDLLERR_NOTHING, VDLLERR_RANGE},       // 1024 bytes: the picture alone
        {256 + 383, VDLLERR_NOTHING, VDLLERR_RANGE}, // one byte short of 1024 + 1536
        {256 + 384, VDLLERR_NOTHING, VDLLERR_NOTHING},
    };
    for (const Case& c : cases) {
        vdllSetMaxImagePixels(c.maxPixels);
        EXPECT_EQ(decode(jpegGetImageMem, baseline).err, c.baseline) << c.maxPixels;
        EXPECT_EQ(decode(jpegGetImageMem, progressive).err, c.progressive) << c.maxPixels;
    }
    vdllSetMaxImagePixels(0); // back to the default
}

// ======================================================================
// JPEG writer

struct Dib {
    BITMAPINFOHEADER h{};
    Bytes bits;
};

// A smooth 32-bit picture, as a DIB in either row order.
Dib gradient(int w, int h, bool topDown) {
    Dib d;
    d.h = {40, w, topDown ? -h : h, 1, 32, BI_RGB, uint32_t(w * h * 4), 2834, 2834, 0, 0};
    d.bits.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const int row = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &d.bits[(size_t(row) * w + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(128 + (x - y));
            p[3] = 0; // ignored by the writer
        }
    }
    return d;
}

TEST(JpegSaveImage, QualityRoundTripStaysClose) {
    const int w = 64, h = 48;
    const Dib src = gradient(w, h, false);
    const VDllJpegParam param{75, 0, {0, 0}};
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(jpegSaveImageMem(&src.h, src.bits.data(), &param, &out, &size), VDLLERR_NOTHING);
    const Decoded d = decode(jpegGetImageMem, Bytes(out, out + size));
    vdllFree(out);
    ASSERT_EQ(d.err, VDLLERR_NOTHING);
    ASSERT_EQ(d.w, w);
    ASSERT_EQ(d.h, h);
    EXPECT_EQ(d.ppmX, 2834); // 72 dpi there and back
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &src.bits[(size_t(h - 1 - y) * w + x) * 4]; // bottom-up source
            const Px p = d.at(x, y);
            const int e[3] = {std::abs(p.b - s[0]), std::abs(p.g - s[1]), std::abs(p.r - s[2])};
            for (int c : e) {
                sum += c;
                worst = std::max(worst, c);
            }
            EXPECT_EQ(p.a, 255);
        }
    }
    EXPECT_LT(sum / (w * h * 3), 2.0);
    EXPECT_LE(worst, 16);
}

TEST(JpegSaveImage, RowOrderFollowsTheHeader) {
    const Dib up = gradient(16, 16, false), down = gradient(16, 16, true);
    uint8_t *a = nullptr, *b = nullptr;
    size_t na = 0, nb = 0;
    ASSERT_EQ(jpegSaveImageMem(&up.h, up.bits.data(), nullptr, &a, &na), VDLLERR_NOTHING);
    ASSERT_EQ(jpegSaveImageMem(&down.h, down.bits.data(), nullptr, &b, &nb), VDLLERR_NOTHING);
    EXPECT_EQ(Bytes(a, a + na), Bytes(b, b + nb)); // the same picture either way
    vdllFree(a);
    vdllFree(b);
}

TEST(JpegSaveImage, WritesFilesAndRefusesWhatItCannotWrite) {
    TempDir dir;
    const Dib src = gradient(8, 8, true);
    ASSERT_EQ(jpegSaveImage(dir.file("a.jpg"), &src.h, src.bits.data(), nullptr), VDLLERR_NOTHING);
    BITMAPINFOHEADER* h = nullptr;
    uint8_t* bits = nullptr;
    ASSERT_EQ(jpegGetImage(dir.file("a.jpg"), &h, &bits), VDLLERR_NOTHING);
    EXPECT_EQ(h->biWidth, 8);
    vdllFree(h);
    vdllFree(bits);
    EXPECT_EQ(jpegSaveImage(dir.file("none/a.jpg"), &src.h, src.bits.data(), nullptr), VDLLERR_FILE_OPEN);
    Dib grey = src;
    grey.h.biBitCount = 8;
    uint8_t* out = nullptr;
    size_t n = 0;
    EXPECT_EQ(jpegSaveImageMem(&grey.h, grey.bits.data(), nullptr, &out, &n), VDLLERR_COLORMODE);
    EXPECT_EQ(out, nullptr);
}

// ======================================================================
// BMP, built from the record tables

struct BmpSpec {
    int32_t w = 0, h = 0;
    uint16_t bpp = 0;
    uint32_t compression = BI_RGB;
    Bytes palette = {};   // 4 bytes an entry (3 with the 12-byte header)
    Bytes rows = {};      // as stored, padding included
    uint32_t biSize = 40; // 12, 40, 108, 124
    Bytes masks = {};     // bit fields: inside a larger header, or after a 40-byte one
    int32_t ppm = 2834;
};

Bytes bmpFile(const BmpSpec& s) {
    const uint32_t masksAfter = s.biSize == 40 ? uint32_t(s.masks.size()) : 0;
    const uint32_t off = 14 + s.biSize + masksAfter + uint32_t(s.palette.size());
    ByteWriter w;
    w.u16(0x4D42);
    w.u32(off + uint32_t(s.rows.size()));
    w.u16(0);
    w.u16(0);
    w.u32(off);
    if (s.biSize == 12) {
        w.u32(12);
        w.u16(uint16_t(s.w));
        w.u16(uint16_t(s.h));
        w.u16(1);
        w.u16(s.bpp);
    } else {
        w.u32(s.biSize);
        w.s32(s.w);
        w.s32(s.h);
        w.u16(1);
        w.u16(s.bpp);
        w.u32(s.compression);
        w.u32(uint32_t(s.rows.size()));
        w.s32(s.ppm);
        w.s32(s.ppm);
        w.u32(s.bpp <= 8 ? uint32_t(s.palette.size() / 4) : 0);
        w.u32(0);
        w.bytes(s.masks.data(), s.masks.size());
        if (w.size() < 14 + s.biSize + masksAfter) w.zeros(14 + s.biSize + masksAfter - w.size());
    }
    w.bytes(s.palette.data(), s.palette.size());
    w.bytes(s.rows.data(), s.rows.size());
    return w.data();
}

TEST(BmpGetImage, TwentyFourBitsInBothRowOrders) {
    // 2 x 2: stored bottom row first, rows padded to 8 bytes.
    BmpSpec s{.w = 2, .h = 2, .bpp = 24};
    s.rows = {1, 2, 3, 4, 5, 6, 0, 0, /* top row: */ 7, 8, 9, 10, 11, 12, 0, 0};
    const Decoded d = decode(bmpGetImageMem, bmpFile(s));
    expectPixels(d, 2, 2, [](int x, int y) {
        const int v = (1 - y) * 6 + x * 3 + 1;
        return Px{v, v + 1, v + 2, 255};
    });
    EXPECT_EQ(d.ppmX, 2834);
    s.h = -2; // the same bytes read top row first
    expectPixels(decode(bmpGetImageMem, bmpFile(s)), 2, 2, [](int x, int y) {
        const int v = y * 6 + x * 3 + 1;
        return Px{v, v + 1, v + 2, 255};
    });
}

TEST(BmpGetImage, ThirtyTwoBitAlpha) {
    BmpSpec s{.w = 2, .h = 1, .bpp = 32};
    s.rows = {10, 20, 30, 40, 50, 60, 70, 0};
    expectPixels(decode(bmpGetImageMem, bmpFile(s)), 2, 1, [](int x, int) {
        return x == 0 ? Px{10, 20, 30, 40} : Px{50, 60, 70, 0};
    });
    // A fourth byte left 0 everywhere is unused, not transparency.
    s.rows = {10, 20, 30, 0, 50, 60, 70, 0};
    expectPixels(decode(bmpGetImageMem, bmpFile(s)), 2, 1, [](int x, int) {
        return x == 0 ? Px{10, 20, 30, 255} : Px{50, 60, 70, 255};
    });
}

// Whole rows are copied: both row orders, and an alpha that appears in one
// pixel of the last row read still makes every other zero a transparency.
TEST(BmpGetImage, ThirtyTwoBitRowsInBothOrders) {
    BmpSpec s{.w = 3, .h = 3, .bpp = 32};
    for (int i = 0; i < 9; ++i)
        s.rows.insert(s.rows.end(), {uint8_t(i), uint8_t(i + 10), uint8_t(i + 20), 0});
    s.rows[3] = 99; // file row 0, pixel 0: the bottom row when stored bottom-up
    const auto expected = [](int fileRow, int x) {
        const int i = fileRow * 3 + x;
        return Px{i, i + 10, i + 20, i == 0 ? 99 : 0};
    };
    expectPixels(decode(bmpGetImageMem, bmpFile(s)), 3, 3, [&](int x, int y) { return expected(2 - y, x); });
    s.h = -3;
    expectPixels(decode(bmpGetImageMem, bmpFile(s)), 3, 3, [&](int x, int y) { return expected(y, x); });
}

TEST(BmpGetImage, IndexedDepths) {
    BmpSpec one{.w = 3, .h = 1, .bpp = 1};
    one.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    one.rows = {0xA0, 0, 0, 0}; // 1, 0, 1
    expectPixels(decode(bmpGetImageMem, bmpFile(one)), 3, 1, [](int x, int) {
        const int v = x == 1 ? 0 : 255;
        return Px{v, v, v, 255};
    });
    BmpSpec four{.w = 3, .h = 1, .bpp = 4};
    for (int i = 0; i < 16; ++i) four.palette.insert(four.palette.end(), {uint8_t(i), uint8_t(2 * i), 9, 0});
    four.rows = {0x3F, 0x70, 0, 0}; // 3, 15, 7
    const int idx[3] = {3, 15, 7};
    expectPixels(decode(bmpGetImageMem, bmpFile(four)), 3, 1, [&](int x, int) {
        return Px{idx[x], 2 * idx[x], 9, 255};
    });
    // OS/2 header, 3-byte entries, a short palette.
    BmpSpec core{.w = 2, .h = 1, .bpp = 8};
    core.biSize = 12;
    core.palette = {1, 2, 3, 4, 5, 6};
    core.rows = {1, 0, 0, 0};
    expectPixels(decode(bmpGetImageMem, bmpFile(core)), 2, 1, [](int x, int) {
        return x == 0 ? Px{4, 5, 6, 255} : Px{1, 2, 3, 255};
    });
}

TEST(BmpGetImage, SixteenBitsAndBitFields) {
    BmpSpec s{.w = 2, .h = 1, .bpp = 16};
    s.rows = {0x00, 0x7C, 0x1F, 0x00}; // red, blue in 5-5-5
    expectPixels(decode(bmpGetImageMem, bmpFile(s)), 2, 1, [](int x, int) {
        return x == 0 ? Px{0, 0, 255, 255} : Px{255, 0, 0, 255};
    });
    // 5-6-5 through bit fields after a 40-byte header.
    BmpSpec f{.w = 1, .h = 1, .bpp = 16, .compression = 3};
    ByteWriter m;
    m.u32(0xF800);
    m.u32(0x07E0);
    m.u32(0x001F);
    f.masks = m.data();
    f.rows = {0xE0, 0x07, 0, 0}; // full green
    expectPixels(decode(bmpGetImageMem, bmpFile(f)), 1, 1, [](int, int) { return Px{0, 255, 0, 255}; });
    // A 124-byte header with an alpha mask.
    BmpSpec v5{.w = 2, .h = 1, .bpp = 32, .compression = 3};
    v5.biSize = 124;
    ByteWriter m5;
    m5.u32(0x00FF0000);
    m5.u32(0x0000FF00);
    m5.u32(0x000000FF);
    m5.u32(0xFF000000);
    v5.masks = m5.data();
    v5.rows = {1, 2, 3, 4, 5, 6, 7, 8};
    expectPixels(decode(bmpGetImageMem, bmpFile(v5)), 2, 1, [](int x, int) {
        return x == 0 ? Px{1, 2, 3, 4} : Px{5, 6, 7, 8};
    });
}

TEST(BmpGetImage, BadFilesAreRefused) {
    BmpSpec good{.w = 5, .h = 2, .bpp = 24};
    good.rows.assign(32, 9);
    const Bytes file = bmpFile(good);
    expectEveryCutFails(bmpGetImageMem, file, 1); // the last row's padding

    BmpSpec wide = good;
    wide.w = 30000; // 90 KB of rows announced, 32 bytes present
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(wide)).err, VDLLERR_NO_DATA);
    BmpSpec rle = good;
    rle.bpp = 8;
    rle.compression = 1;
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(rle)).err, VDLLERR_NO_SUPPORT);
    BmpSpec two = good;
    two.bpp = 2;
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(two)).err, VDLLERR_COLORMODE);
    BmpSpec zero = good;
    zero.w = 0;
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(zero)).err, VDLLERR_RANGE);
    BmpSpec odd = good;
    odd.biSize = 20;
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(odd)).err, VDLLERR_NO_SUPPORT);
    Bytes notBmp = file;
    notBmp[0] = 'X';
    EXPECT_EQ(decode(bmpGetImageMem, notBmp).err, VDLLERR_NO_SUPPORT);
}

TEST(BmpGetImage, PictureLimit) {
    BmpSpec s{.w = 20, .h = 20, .bpp = 32};
    s.rows.assign(20 * 20 * 4, 1);
    vdllSetMaxImagePixels(399);
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(s)).err, VDLLERR_RANGE);
    vdllSetMaxImagePixels(400);
    EXPECT_EQ(decode(bmpGetImageMem, bmpFile(s)).err, VDLLERR_NOTHING);
    vdllSetMaxImagePixels(0); // back to the default
    EXPECT_EQ(vdllMaxImagePixels(), int64_t(1) << 28);
}

TEST(BmpGetImage, ReadsFilesByPath) {
    TempDir dir;
    BmpSpec s{.w = 1, .h = 1, .bpp = 24};
    s.rows = {1, 2, 3, 0};
    const Bytes file = bmpFile(s);
    std::ofstream(dir.file("a.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    BITMAPINFOHEADER* h = nullptr;
    uint8_t* bits = nullptr;
    EXPECT_EQ(bmpGetImage(dir.file("a.bmp"), &h, &bits), VDLLERR_NOTHING);
    vdllFree(h);
    vdllFree(bits);
    EXPECT_EQ(bmpGetImage(dir.file("missing.bmp"), &h, &bits), VDLLERR_FILE_OPEN);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(bmpGetImage(dir.path().string(), &h, &bits), VDLLERR_FILE_OPEN);
}

// ======================================================================
// PSD, built from the record tables (big-endian)

struct PsdSpec {
    uint16_t version = 1;
    uint16_t channels = 0;
    int32_t w = 0, h = 0;
    uint16_t depth = 8;
    uint16_t mode = 3;
    Bytes modeData = {};
    Bytes resources = {};
    int layerCount = 0; // 0: an empty layer section
    uint16_t compression = 0;
    std::vector<Bytes> rows = {}; // channel by channel, row by row, as stored (before packing)
};

Bytes packBits(const Bytes& row) {
    // Literal runs only, plus one repeat run when the whole row is one value:
    // both kinds of packet appear in the fixtures.
    Bytes out;
    bool same = row.size() > 1;
    for (uint8_t b : row) same = same && b == row[0];
    if (same) return {uint8_t(1 - int(row.size())), row[0]};
    out.push_back(uint8_t(row.size() - 1));
    out.insert(out.end(), row.begin(), row.end());
    return out;
}

Bytes psdFile(const PsdSpec& s) {
    ByteWriter w;
    w.bytes("8BPS", 4);
    w.u16be(s.version);
    w.zeros(6);
    w.u16be(s.channels);
    w.u32be(uint32_t(s.h));
    w.u32be(uint32_t(s.w));
    w.u16be(s.depth);
    w.u16be(s.mode);
    w.u32be(uint32_t(s.modeData.size()));
    w.bytes(s.modeData.data(), s.modeData.size());
    w.u32be(uint32_t(s.resources.size()));
    w.bytes(s.resources.data(), s.resources.size());
    const bool wide = s.version == 2;
    if (s.layerCount == 0) {
        if (wide) w.u32be(0);
        w.u32be(0);
    } else {
        // Layer section: the layer info length, then its count (enough for a
        // reader of the merged image).
        if (wide) w.u32be(0);
        w.u32be(wide ? 10 : 6);
        if (wide) w.u32be(0);
        w.u32be(2);
        w.u16be(uint16_t(int16_t(s.layerCount)));
    }
    w.u16be(s.compression);
    if (s.compression == 1) {
        std::vector<Bytes> packed;
        for (const Bytes& r : s.rows) packed.push_back(packBits(r));
        for (const Bytes& p : packed) wide ? w.u32be(uint32_t(p.size())) : w.u16be(uint16_t(p.size()));
        for (const Bytes& p : packed) w.bytes(p.data(), p.size());
    } else {
        for (const Bytes& r : s.rows) w.bytes(r.data(), r.size());
    }
    return w.data();
}

Bytes resolutionResource(uint32_t dpi) {
    ByteWriter w;
    w.bytes("8BIM", 4);
    w.u16be(0x03ED);
    w.u16be(0); // empty name, padded
    w.u32be(16);
    w.u32be(dpi << 16);
    w.u16be(1);
    w.u16be(1);
    w.u32be(dpi << 16);
    w.u16be(1);
    w.u16be(1);
    return w.data();
}

// RGB rows of a 3 x 2 picture: channel c, row y, column x holds 100c + 10y + x.
std::vector<Bytes> rgbRows(int channels) {
    std::vector<Bytes> rows;
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < 2; ++y)
            rows.push_back(
                {uint8_t(100 * c + 10 * y), uint8_t(100 * c + 10 * y + 1), uint8_t(100 * c + 10 * y + 2)});
    return rows;
}

Px rgbAt(int x, int y) {
    return {200 + 10 * y + x, 100 + 10 * y + x, 10 * y + x, 255};
}

TEST(PsdGetImage, RawRgbWithResolutionAndDocumentSize) {
    PsdSpec s{.channels = 3, .w = 3, .h = 2};
    s.resources = resolutionResource(72);
    s.rows = rgbRows(3);
    int32_t size[2] = {0, 0};
    const Decoded d = decodePsd(psdFile(s), size);
    expectPixels(d, 3, 2, rgbAt);
    EXPECT_EQ(d.ppmX, 2834);
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(size[1], 2);
    s.version = 2; // the large-document form reads the same
    expectPixels(decodePsd(psdFile(s)), 3, 2, rgbAt);
}

TEST(PsdGetImage, ExtraChannelIsAlphaOnlyWhenTheLayersSaySo) {
    PsdSpec s{.channels = 4, .w = 3, .h = 2, .compression = 1};
    s.rows = rgbRows(3);
    s.rows.push_back({0, 128, 255});
    s.rows.push_back({7, 7, 7}); // a repeat packet
    s.layerCount = -1;
    expectPixels(decodePsd(psdFile(s)), 3, 2, [](int x, int y) {
        Px p = rgbAt(x, y);
        p.a = y == 1 ? 7 : (x == 0 ? 0 : x == 1 ? 128 : 255);
        return p;
    });
    s.layerCount = 1;
    expectPixels(decodePsd(psdFile(s)), 3, 2, rgbAt);
    s.layerCount = 0;
    s.version = 2;
    expectPixels(decodePsd(psdFile(s)), 3, 2, rgbAt);
}

TEST(PsdGetImage, OtherModesAndDepths) {
    PsdSpec g16{.channels = 1, .w = 2, .h = 1, .depth = 16, .mode = 1};
    g16.rows = {{0x12, 0x34, 0xFF, 0x00}};
    expectPixels(decodePsd(psdFile(g16)), 2, 1, [](int x, int) {
        const int v = x == 0 ? 0x12 : 0xFF;
        return Px{v, v, v, 255};
    });
    PsdSpec idx{.channels = 1, .w = 2, .h = 1, .mode = 2};
    idx.modeData.assign(768, 0);
    idx.modeData[1] = 200;       // red of entry 1
    idx.modeData[256 + 1] = 100; // green
    idx.modeData[512 + 1] = 50;  // blue
    idx.rows = {{0, 1}};
    expectPixels(decodePsd(psdFile(idx)), 2, 1, [](int x, int) {
        return x == 0 ? Px{0, 0, 0, 255} : Px{50, 100, 200, 255};
    });
    // Ink stored inverted: cyan at full strength, the rest none.
    PsdSpec cmyk{.channels = 4, .w = 1, .h = 1, .mode = 4};
    cmyk.rows = {{0}, {255}, {255}, {255}};
    expectPixels(decodePsd(psdFile(cmyk)), 1, 1, [](int, int) { return Px{255, 255, 0, 255}; });
    PsdSpec bitmap{.channels = 1, .w = 3, .h = 1, .depth = 1, .mode = 0};
    bitmap.rows = {{0xA0}}; // black, white, black
    expectPixels(decodePsd(psdFile(bitmap)), 3, 1, [](int x, int) {
        const int v = x == 1 ? 255 : 0;
        return Px{v, v, v, 255};
    });
}

TEST(PsdGetImage, BadFilesAreRefused) {
    PsdSpec s{.channels = 3, .w = 3, .h = 2, .compression = 1};
    s.rows = rgbRows(3);
    const Bytes good = psdFile(s);
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_NE(decodePsd(Bytes(good.begin(), good.begin() + n)).err, VDLLERR_NOTHING) << "cut at " << n;

    struct Case {
        const char* what;
        std::function<void(PsdSpec&)> change;
        VDllErr err;
    };
    const Case cases[] = {
        {"zip data", [](PsdSpec& p) { p.compression = 2; }, VDLLERR_NO_SUPPORT},
        {"Lab", [](PsdSpec& p) { p.mode = 9; }, VDLLERR_COLORMODE},
        {"too few channels", [](PsdSpec& p) { p.channels = 2; }, VDLLERR_EXTRACT},
        {"depth 5", [](PsdSpec& p) { p.depth = 5; }, VDLLERR_EXTRACT},
        {"version 3", [](PsdSpec& p) { p.version = 3; }, VDLLERR_NO_SUPPORT},
        {"huge", [](PsdSpec& p) { p.w = 40000; }, VDLLERR_RANGE},
        {"rows announced, not there", [](PsdSpec& p) { p.h = 2000; }, VDLLERR_NO_DATA},
        {"indexed without palette",
         [](PsdSpec& p) {
             p.mode = 2;
             p.channels = 1;
         },
         VDLLERR_EXTRACT},
    };
    for (const Case& c : cases) {
        PsdSpec p = s;
        c.change(p);
        EXPECT_EQ(decodePsd(psdFile(p)).err, c.err) << c.what;
    }
}

// ======================================================================
// bmpConv32

TEST(BmpConv32, BothDepthsAndRowOrders) {
    // 2 x 2, 24 bits, bottom-up, rows of 8 bytes.
    const BITMAPINFOHEADER h24{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    const uint8_t bits24[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    uint8_t out[16];
    ASSERT_EQ(bmpConv32(&h24, bits24, sizeof bits24, 2, 2, out), VDLLERR_NOTHING);
    const uint8_t want24[16] = {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(std::memcmp(out, want24, 16), 0);

    const BITMAPINFOHEADER h32{40, 2, -2, 1, 32, BI_RGB, 16, 0, 0, 0, 0};
    uint8_t bits32[16];
    for (int i = 0; i < 16; ++i) bits32[i] = uint8_t(i);
    ASSERT_EQ(bmpConv32(&h32, bits32, sizeof bits32, 2, 2, out), VDLLERR_NOTHING);
    EXPECT_EQ(std::memcmp(out, bits32, 16), 0); // top-down 32 bits: copied as they are
}

TEST(BmpConv32, RefusesWhatItCannotConvert) {
    const BITMAPINFOHEADER h{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    uint8_t bits[16] = {}, out[16];
    EXPECT_EQ(bmpConv32(&h, bits, 13, 2, 2, out), VDLLERR_NO_DATA); // last row cut short
    EXPECT_EQ(bmpConv32(&h, bits, 14, 2, 2, out), VDLLERR_NOTHING); // its padding may be missing
    EXPECT_EQ(bmpConv32(&h, bits, 16, 3, 2, out), VDLLERR_PARAM);
    BITMAPINFOHEADER h8 = h;
    h8.biBitCount = 8;
    EXPECT_EQ(bmpConv32(&h8, bits, 16, 2, 2, out), VDLLERR_COLORMODE);
    BITMAPINFOHEADER rle = h;
    rle.biCompression = 1;
    EXPECT_EQ(bmpConv32(&rle, bits, 16, 2, 2, out), VDLLERR_NO_SUPPORT);
    EXPECT_EQ(bmpConv32(nullptr, bits, 16, 2, 2, out), VDLLERR_PARAM);
    // Sizes whose product overflows 64 bits are still checked against the block.
    const BITMAPINFOHEADER huge{40, INT32_MAX, INT32_MAX, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(bmpConv32(&huge, bits, 16, INT32_MAX, INT32_MAX, out), VDLLERR_NO_DATA);
}

} // namespace
