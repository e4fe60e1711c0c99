// The image code's side of the in-house image library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "events/MyStream.h"
#include "image/vorsaWrap.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a library double: records which reader ran and every block it handed out ----

struct FakeLibrary {
    std::string called;
    VDllErr result = VDLLERR_NOTHING;
    // Set apart from result, so a reader can fail and still leave blocks behind, or report success
    // with one missing.
    bool giveHeader = true, giveBits = true;
    uint16_t bitCount = 32;
    int32_t width = 2;
    // Pixels per metre: 2834 * 0.0254 is 71.98, which the tests expect to come back rounded as 72
    // dpi.
    int32_t ppm = 2834;
    std::set<void*> live; // handed out, not yet given back
    int handedOut = 0;
};
// The readers are plain functions with no argument for state, so they share this one object. The
// fixture resets it before each test.
FakeLibrary g_lib;

// Every block the double gives out must come from here: fakeFree accepts only pointers recorded in
// live, and handedOut keeps counting after they are given back.
void* hand(size_t n) {
    void* p = std::malloc(n);
    g_lib.live.insert(p);
    ++g_lib.handedOut;
    return p;
}

// The fatal assertion returns from this function when it fails, so a pointer that is unknown or
// was already given back is reported and never reaches std::free.
void fakeFree(void* p) {
    ASSERT_EQ(g_lib.live.erase(p), 1u) << "a block given back twice, or not the library's";
    std::free(p);
}

// Common body of the fake readers. The blocks are handed out according to giveHeader and giveBits
// whatever result says, and an out pointer whose block is withheld is left as the caller set it.
VDllErr fakeRead(const char* name, BITMAPINFOHEADER** header, uint8_t** bits) {
    g_lib.called = name;
    if (g_lib.giveHeader) {
        auto* h = static_cast<BITMAPINFOHEADER*>(hand(sizeof(BITMAPINFOHEADER)));
        // A 2 x 1 top-down picture, whose bits block holds just that.
        *h = {40, g_lib.width, -1, 1, g_lib.bitCount, BI_RGB, 8, g_lib.ppm, g_lib.ppm, 0, 0};
        *header = h;
    }
    if (g_lib.giveBits) {
        auto* b = static_cast<uint8_t*>(hand(8));
        const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::memcpy(b, px, 8);
        *bits = b;
    }
    return g_lib.result;
}

VDllErr fakeBmp(const std::string&, BITMAPINFOHEADER** h, uint8_t** b) {
    return fakeRead("bmp", h, b);
}
VDllErr fakeJpeg(const std::string&, BITMAPINFOHEADER** h, uint8_t** b) {
    return fakeRead("jpeg", h, b);
}
VDllErr fakePng(const std::string&, BITMAPINFOHEADER** h, uint8_t** b) {
    return fakeRead("png", h, b);
}
VDllErr fakePsd(const std::string&, BITMAPINFOHEADER** h, uint8_t** b) {
    return fakeRead("psd", h, b);
}
// The document size is written before the blocks are made and differs from the 2 x 1 picture, so a
// test can tell which of the two sizes it was given.
VDllErr fakePsdEx(const std::string&, BITMAPINFOHEADER** h, uint8_t** b, int32_t* size) {
    size[0] = 640;
    size[1] = 480;
    return fakeRead("psdEx", h, b);
}

// Filled by position. The first four readers have the same signature, so a swapped pair would
// still compile; the name each one records in called is what shows it.
const TImageReaders kFake{fakeBmp, fakeJpeg, fakePng, fakePsd, fakePsdEx, fakeFree};

class LoadImageByExt : public ::testing::Test {
protected:
    void SetUp() override { g_lib = FakeLibrary{}; }
    // Runs after the test body, when images local to it are already gone, and catches a block
    // leaked by any load in the test.
    void TearDown() override {
        EXPECT_TRUE(g_lib.live.empty()) << g_lib.live.size() << " blocks never given back";
    }
};

TEST_F(LoadImageByExt, ChoosesTheReaderByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        const char* reader; // "" for none
    };
    // Only the last extension counts, so "a.jpg.gif" finds no reader, and a dot in a directory
    // name is no extension, as in "/dir.jpg/file". An extension must match whole: "a.jpgx" is not
    // a JPEG.
    const Case cases[] = {
        {"a.bmp", "bmp"},      {"a.BMP", "bmp"},  {"x.jpg", "jpeg"},  {"x.JPG", "jpeg"}, {"x.Jpeg", "jpeg"},
        {"x.jpe", "jpeg"},     {"x.jif", "jpeg"}, {"x.jfif", "jpeg"}, {"x.JFI", "jpeg"}, {"p.Png", "png"},
        {"/d/doc.PSD", "psd"}, {"a.gif", ""},     {"a.jpg.gif", ""},  {"a.tiff", ""},    {"noext", ""},
        {"/dir.jpg/file", ""}, {"a.jpgx", ""},    {"", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since a path that runs no reader would otherwise still show the
        // name from the case before.
        g_lib.called.clear();
        // No load gives -1, so finding it afterwards shows that dpi was not written.
        int32_t dpi = -1;
        auto img = loadImageByExt(c.path, &dpi, kFake);
        EXPECT_EQ(g_lib.called, c.reader) << c.path;
        if (*c.reader) {
            ASSERT_NE(img, nullptr) << c.path;
            EXPECT_EQ(img->m_dwWidth, 2);
            EXPECT_EQ(img->m_dwHeight, 1);
            // The bytes 1, 2, 3, 4 are B, G, R, A in memory and read as one little-endian value,
            // 0x04030201. The second pixel follows from bytes 5 to 8 in the same way.
            EXPECT_EQ(img->getColor(0, 0), 0x04030201u);
            EXPECT_EQ(img->getColor(1, 0), 0x08070605u);
            EXPECT_EQ(dpi, 72);
        } else {
            EXPECT_EQ(img, nullptr) << c.path;
            EXPECT_EQ(dpi, -1) << c.path;
        }
    }
}

TEST_F(LoadImageByExt, GivesBothBlocksBackOnEveryPath) {
    struct Case {
        const char* what;
        VDllErr result;
        bool header, bits;
        uint16_t bitCount;
        int32_t width;
    };
    // Only the first case may yield an image. In the last one the header claims 1000 pixels of 4
    // bytes, 4000 in all, while its size field says 8, so the load must refuse before reading past
    // the block.
    const Case cases[] = {
        {"success", VDLLERR_NOTHING, true, true, 32, 2},
        {"reader failed, both blocks left", VDLLERR_FAILED, true, true, 32, 2},
        {"reader failed, header left", VDLLERR_NO_MEMORY, true, false, 32, 2},
        {"success without bits", VDLLERR_NOTHING, true, false, 32, 2},
        {"success without header", VDLLERR_NOTHING, false, true, 32, 2},
        {"a depth the conversion refuses", VDLLERR_NOTHING, true, true, 8, 2},
        {"a size the bits do not hold", VDLLERR_NOTHING, true, true, 32, 1000},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test and not once per case, so each field a case depends
        // on is set anew here.
        g_lib.result = c.result;
        g_lib.giveHeader = c.header;
        g_lib.giveBits = c.bits;
        g_lib.bitCount = c.bitCount;
        g_lib.width = c.width;
        g_lib.handedOut = 0;
        int32_t dpi = -1;
        auto img = loadImageByExt("pic.png", &dpi, kFake);
        EXPECT_EQ(img != nullptr,
                  c.result == VDLLERR_NOTHING && c.header && c.bits && c.bitCount == 32 && c.width == 2)
            << c.what;
        EXPECT_EQ(dpi, img ? 72 : -1) << c.what;
        // Confirms that the double really handed out what the case describes; without this, an
        // empty live set could just mean that no reader ran.
        EXPECT_EQ(g_lib.handedOut, int(c.header) + int(c.bits)) << c.what;
        // The image of the success case is still alive here although both blocks have gone back,
        // so with these readers its pixels must be a copy.
        EXPECT_TRUE(g_lib.live.empty()) << c.what;
    }
}

TEST_F(LoadImageByExt, PsdWithDocumentSizeOnlyForPsdFiles) {
    sSize size{0, 0};
    // A path with another extension is turned down before any reader runs, which the empty called
    // confirms.
    EXPECT_EQ(loadPsdImageEx("a.png", &size, kFake), nullptr);
    EXPECT_EQ(g_lib.called, "");
    auto img = loadPsdImageEx("a.Psd", &size, kFake);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(g_lib.called, "psdEx");
    // The size comes from the reader's own output, not from the header, which says 2 x 1.
    EXPECT_EQ(size, (sSize{640, 480}));
}

// ---- blocks in the library's own layout ----

// A 2 x 1 picture in std::malloc blocks that vdllFree releases, top-down or
// bottom-up as g_bottomUp says; g_handedBits is the bits block handed out.
uint8_t* g_handedBits = nullptr;
bool g_bottomUp = false;

// The height's sign gives the row order: negative is top-down, positive bottom-up. With a single
// row both orders hold the same pixels, so the test can expect equal colours and look only at who
// owns the buffer. g_bottomUp is read during the call and must be set before the load.
VDllErr mallocRead(const std::string&, BITMAPINFOHEADER** header, uint8_t** bits) {
    *header = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER)));
    **header = {40, 2, g_bottomUp ? 1 : -1, 1, 32, BI_RGB, 8, 0, 0, 0, 0};
    *bits = g_handedBits = static_cast<uint8_t*>(std::malloc(8));
    const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(*bits, px, 8);
    return VDLLERR_NOTHING;
}

TEST(LoadImageByExtBlocks, TheImageTakesOverTheLibrarysPixelBlock) {
    const TImageReaders readers{mallocRead, mallocRead, mallocRead, mallocRead, psdGetImageEx, vdllFree};
    for (bool bottomUp : {false, true}) {
        g_bottomUp = bottomUp;
        // A null dpi pointer is allowed when the caller does not want the resolution.
        auto img = loadImageByExt("a.png", nullptr, readers);
        ASSERT_NE(img, nullptr);
        // Top-down rows are the image's own layout: held once, not copied.
        EXPECT_EQ(img->m_pBuffer == g_handedBits, !bottomUp);
        EXPECT_EQ(img->getColor(0, 0), 0x04030201u);
        EXPECT_EQ(img->getColor(1, 0), 0x08070605u);
    }
}

// ---- the real library over the fixture files ----

std::string copyFixture(const TempDir& dir, const std::string& rel, const std::string& as) {
    // The new name decides which reader is chosen, whatever the content is. copy_file throws if
    // the target exists, so each copy within one directory needs its own name.
    const std::string to = dir.file(as);
    std::filesystem::copy_file(std::string(zulFixturesDir()) + "/" + rel, to);
    return to;
}

TEST(LoadImageByExtFiles, ReadsPngAndJpegFiles) {
    TempDir dir;
    int32_t dpi = 0;
    auto png = loadImageByExt(copyFixture(dir, "png/rgba_4x3.png", "A.PNG"), &dpi);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(dpi, 300);
    // Alpha is 255 - 60 = 195, which makes the whole value 0xC33CA096.
    EXPECT_EQ(png->getColor(1, 2), (255u - 60) << 24 | 60u << 16 | 160u << 8 | 150u); // A, R, G, B
    auto jpg = loadImageByExt(copyFixture(dir, "jpeg/quadrants_16x16.jpg", "Q.Jpeg"), &dpi);
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(dpi, 300);
    // The point lies in the middle of the upper right quadrant, away from the edges where JPEG
    // blurs colours together. Compression is lossy, hence the tolerance of 3; JPEG carries no
    // alpha, so that is exactly 255.
    const sBGRA p = *jpg->pixelAt(12, 3); // the green quadrant
    EXPECT_NEAR(p.R, 30, 3);
    EXPECT_NEAR(p.G, 200, 3);
    EXPECT_NEAR(p.B, 60, 3);
    EXPECT_EQ(p.A, 255);
    // A JPEG under a name the loader does not know is not read at all.
    EXPECT_EQ(loadImageByExt(copyFixture(dir, "jpeg/quadrants_16x16.jpg", "q.gif"), &dpi), nullptr);
    EXPECT_EQ(loadImageByExt(dir.file("missing.png"), &dpi), nullptr);
    // The wrong reader for the content fails cleanly.
    EXPECT_EQ(loadImageByExt(copyFixture(dir, "png/rgba_4x3.png", "p.jpg"), &dpi), nullptr);
}

// ---- dibToTMTC ----

TEST(DibToTMTC, MakesATopDownImage) {
    const BITMAPINFOHEADER h{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    // Two pixels of 3 bytes make 6, padded to a multiple of 4, so each row takes 8 bytes and the
    // picture 16. The positive height stores the bottom row first: (0, 0) comes from bytes 7, 8, 9
    // and (1, 1) from 4, 5, 6, with alpha filled in as 0xFF.
    const uint8_t bits[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    auto img = dibToTMTC(&h, bits, sizeof bits);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getColor(0, 0), 0xFF090807u); // the last stored row is the top
    EXPECT_EQ(img->getColor(1, 1), 0xFF060504u);
    // 10 bytes cannot hold the two padded rows, so the given length is checked against the header.
    EXPECT_EQ(dibToTMTC(&h, bits, 10), nullptr);
    BITMAPINFOHEADER empty = h;
    empty.biWidth = 0;
    EXPECT_EQ(dibToTMTC(&empty, bits, sizeof bits), nullptr);
    EXPECT_EQ(dibToTMTC(nullptr, bits, sizeof bits), nullptr);
}

// ---- packer wrappers ----

Bytes sample(size_t n) {
    // A slow ramp with three random bits on top: bytes 64 to 127 lie between 1 and 8, and the ramp
    // wraps at 256. It compresses, but not to almost nothing. The fixed seed gives the same bytes
    // on every run.
    Bytes b(n);
    std::mt19937 rng(9);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i / 64) + (rng() & 7));
    return b;
}

TEST(VdllCompress, GrowsTheCallersBufferAndRoundTrips) {
    const Bytes src = sample(200000);
    // Too small on purpose: three random bits in each of 200000 bytes come to about 75000 bytes,
    // so the packed data cannot fit until the buffer has grown. Buffer and capacity are both
    // updated by the call, and the buffer must come from malloc and be released with free.
    uint32_t capacity = 65536; // as the event writers start
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    const uint32_t n = vdllCompress(src.data(), uint32_t(src.size()), buffer, capacity);
    ASSERT_GT(n, 0u);
    EXPECT_GE(capacity, n);
    Bytes back(src.size());
    EXPECT_TRUE(vdllDecompress(buffer, n, back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, src);
    // The output size must match the packed data; one byte too few is a failure, not a shortened
    // result. It comes after the comparison because it writes to the same vector.
    EXPECT_FALSE(vdllDecompress(buffer, n, back.data(), uint32_t(back.size() - 1)));
    std::free(buffer);
}

TEST(VdllCompressEx, WritesTheSameBytesToAStream) {
    const Bytes src = sample(100000);
    // Null with capacity 0 is a valid start: the call allocates the buffer itself and the caller
    // still frees it.
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    const uint32_t n = vdllCompress(src.data(), uint32_t(src.size()), buffer, capacity);
    const Bytes whole(buffer, buffer + n);
    std::free(buffer);

    TMemoryStream stream;
    stream.Write("head", 4); // the payload is appended where the stream stands
    // Smaller than the packed data, about 37500 bytes by the random bits alone, so the call has to
    // cope with output that exceeds its starting buffer.
    capacity = 16384;
    buffer = static_cast<uint8_t*>(std::malloc(capacity));
    // The return value counts the payload only, without the 4 bytes already in the stream.
    EXPECT_EQ(vdllCompressEx(src.data(), uint32_t(src.size()), buffer, capacity, stream), n);
    ASSERT_EQ(stream.Size(), int64_t(4 + n));
    EXPECT_EQ(Bytes(stream.Memory() + 4, stream.Memory() + 4 + n), whole);

    // A stream that cannot take it all: failure, reported as 0.
    Bytes small(16);
    CFixedMemStream full(static_cast<void*>(small.data()), int64_t(small.size()));
    EXPECT_EQ(vdllCompressEx(src.data(), uint32_t(src.size()), buffer, capacity, full), 0u);
    std::free(buffer);
}

// ---- CMapDD ----

TEST(CMapDD, StoresLooksUpAndIterates) {
    CMapDD map(16);
    ASSERT_TRUE(map.isValid());
    EXPECT_EQ(map.lastErr, VDLLERR_NOTHING);
    // 50 keys go into a map made with 16, so that number does not limit how many it holds.
    for (uint32_t k = 1; k <= 50; ++k) ASSERT_TRUE(map.setAt(k * 1000, k));
    EXPECT_TRUE(map.setAt(3000, 33)); // replaces
    // Setting key 3000 a second time changed its value without adding an entry.
    EXPECT_EQ(map.getCount(), 50u);
    uint32_t v = 0;
    ASSERT_TRUE(map.lookup(3000, v));
    EXPECT_EQ(v, 33u);
    std::set<uint32_t> keys;
    VDllMapPos pos = map.getStartPosition();
    uint32_t key = 0;
    // getNextAssoc returns the pair at pos and moves pos on, with 0 marking the end. The order is
    // left open, so the keys are gathered in a set and only their number is compared.
    while (pos != 0) {
        ASSERT_TRUE(map.getNextAssoc(pos, key, v));
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 50u);
    EXPECT_TRUE(map.removeKey(3000));
    EXPECT_FALSE(map.lookup(3000, v));
    EXPECT_TRUE(map.removeAll());
    EXPECT_EQ(map.getCount(), 0u);
    // An empty map starts at 0, so the loop above would not be entered for it.
    EXPECT_EQ(map.getStartPosition(), 0u);
}

TEST(CMapDD, LookupOfAMissingKeyLeavesLastErr) {
    CMapDD map;
    EXPECT_FALSE(map.removeKey(5));
    EXPECT_EQ(map.lastErr, VDLLERR_NO_DATA);
    uint32_t v = 77;
    EXPECT_FALSE(map.lookup(5, v));
    EXPECT_EQ(map.lastErr, VDLLERR_NO_DATA);
    // A failed lookup leaves the caller's variable as it was.
    EXPECT_EQ(v, 77u);
}

} // namespace
