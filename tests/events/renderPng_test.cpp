// The banded PNG writer of a batch render: its files read back as the
// pixels they were given, through the library's reader and through a plain
// walk of the chunks with their sums checked and the rows unfiltered by
// hand; the bytes do not depend on the thread count; failures leave nothing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "events/renderPng.h"
#include "image/pixelThreads.h"
#include "platform/vorsa/vorsa.h"
#include "support/TempDir.h"

namespace {

// A picture of B,G,R,X rows: noise, flat runs and repeats, so that the
// packer finds matches within rows, between rows and across the bands.
struct SPicture {
    int32_t w, h;
    std::vector<uint32_t> px;
    SPicture(int32_t width, int32_t height, uint32_t seed) : w(width), h(height), px(size_t(w) * size_t(h)) {
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t& p = px[size_t(y) * size_t(w) + size_t(x)];
                const int32_t kind = (x / 37 + y / 11) % 3;
                p = kind == 0   ? rng()
                    : kind == 1 ? 0xFF2060A0u
                                : uint32_t(x) * 0x010203u + uint32_t(y) * 0x030100u;
            }
    }
    TPngRowFunc rows() const {
        // Every other row comes through the scratch row, as a hidden canvas
        // gives them.
        return [this](int32_t y, uint8_t* scratch) -> const uint8_t* {
            const auto* row = reinterpret_cast<const uint8_t*>(px.data() + size_t(y) * size_t(w));
            if (y % 2 == 0) return row;
            std::memcpy(scratch, row, size_t(w) * 4);
            return scratch;
        };
    }
    // The R,G,B a file holds for pixel x, y.
    uint32_t rgb(int32_t x, int32_t y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; }
};

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// CRC-32 of the PNG chunks, bit by bit.
uint32_t plainCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

struct SChunk {
    std::string type;
    std::vector<uint8_t> data;
};

// The chunks of a file, each one's sum checked; empty when the file is not
// a PNG of well-formed chunks ending with IEND.
std::vector<SChunk> chunksOf(const std::vector<uint8_t>& f) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<SChunk> out;
    if (f.size() < 8 || std::memcmp(f.data(), sig, 8) != 0) return {};
    size_t at = 8;
    while (at + 12 <= f.size()) {
        const uint32_t n = be32(&f[at]);
        if (n > f.size() - at - 12) return {};
        if (plainCrc(&f[at + 4], n + 4) != be32(&f[at + 8 + n])) return {};
        out.push_back({std::string(reinterpret_cast<const char*>(&f[at + 4]), 4),
                       std::vector<uint8_t>(f.begin() + std::ptrdiff_t(at + 8),
                                            f.begin() + std::ptrdiff_t(at + 8 + n))});
        at += 12 + n;
        if (out.back().type == "IEND") return at == f.size() ? out : std::vector<SChunk>{};
    }
    return {};
}

// The picture a file's IDAT stream holds, unfiltered by hand (None and Up,
// the filters the writer uses; anything else fails), as 0xRRGGBB.
std::vector<uint32_t> plainDecode(const std::vector<SChunk>& chunks, int32_t w, int32_t h) {
    std::vector<uint8_t> packed;
    for (const SChunk& c : chunks)
        if (c.type == "IDAT") packed.insert(packed.end(), c.data.begin(), c.data.end());
    const size_t line = size_t(w) * 3 + 1;
    std::vector<uint8_t> raw(line * size_t(h) + 1);
    uLongf n = uLongf(raw.size());
    if (uncompress(raw.data(), &n, packed.data(), uLong(packed.size())) != Z_OK || n != line * size_t(h))
        return {};
    std::vector<uint8_t> prev(line - 1, 0), cur(line - 1);
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = &raw[size_t(y) * line];
        if (r[0] != 0 && r[0] != 2) return {};
        for (size_t i = 0; i + 1 < line; ++i) cur[i] = uint8_t(r[i + 1] + (r[0] == 2 ? prev[i] : 0));
        for (int32_t x = 0; x < w; ++x)
            px.push_back(uint32_t(cur[size_t(x) * 3]) << 16 | uint32_t(cur[size_t(x) * 3 + 1]) << 8 |
                         cur[size_t(x) * 3 + 2]);
        prev = cur;
    }
    return px;
}

// The library reader's picture of a PNG in memory, as 0xRRGGBB.
std::vector<uint32_t> libraryDecode(const std::vector<uint8_t>& file, int32_t& w, int32_t& h) {
    BITMAPINFOHEADER* hdr = nullptr;
    uint8_t* bits = nullptr;
    std::vector<uint32_t> px;
    if (pngGetImageMem(file.data(), file.size(), &hdr, &bits) != VDLLERR_NOTHING) return px;
    w = hdr->biWidth;
    h = hdr->biHeight < 0 ? -hdr->biHeight : hdr->biHeight;
    const int32_t bytes = hdr->biBitCount / 8;
    const int32_t stride = (w * bytes + 3) & ~3;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bits + size_t(hdr->biHeight > 0 ? h - 1 - y : y) * size_t(stride);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * bytes;
            px.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    }
    vdllFree(hdr);
    vdllFree(bits);
    return px;
}

} // namespace

// Pictures of one band, of several, of bands one row high (the widest
// picture) and of a last band of one row: both readers give back every
// pixel; the header and resolution chunks hold the fields as written; the
// bytes are the same on one thread and on several.
TEST(RenderPng, FilesHoldThePixelsTheirFieldsAndTheSameBytesAtAnyThreadCount) {
    const int32_t wideRows =
        int32_t((kRenderPngBandBytes + VDLL_MAX_IMAGE_SIDE * 3) / (VDLL_MAX_IMAGE_SIDE * 3 + 1));
    const struct {
        int32_t w, h;
    } cases[] = {{1, 1}, {7, 3}, {300, 1300}, {VDLL_MAX_IMAGE_SIDE, 2 * wideRows + 1}, {1000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const SPicture pic(c.w, c.h, uint32_t(c.w * 31 + c.h));
        std::vector<uint8_t> one, many;
        {
            CPixelThreadsScope threads(1);
            ASSERT_EQ(renderPngEncode(c.w, c.h, 3780, 2835, pic.rows(), one), VDLLERR_NOTHING);
        }
        {
            CPixelThreadsScope threads(8);
            ASSERT_EQ(renderPngEncode(c.w, c.h, 3780, 2835, pic.rows(), many), VDLLERR_NOTHING);
        }
        EXPECT_EQ(one, many);

        const std::vector<SChunk> chunks = chunksOf(many);
        ASSERT_GE(chunks.size(), 5u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        const std::vector<uint8_t> ihdr = {uint8_t(c.w >> 24),
                                           uint8_t(c.w >> 16),
                                           uint8_t(c.w >> 8),
                                           uint8_t(c.w),
                                           uint8_t(c.h >> 24),
                                           uint8_t(c.h >> 16),
                                           uint8_t(c.h >> 8),
                                           uint8_t(c.h),
                                           8,
                                           2,
                                           0,
                                           0,
                                           0};
        EXPECT_EQ(chunks[0].data, ihdr);
        EXPECT_EQ(chunks[1].type, "pHYs");
        EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{0, 0, 0x0E, 0xC4, 0, 0, 0x0B, 0x13, 1}));
        // The packed stream's header at the fastest level.
        EXPECT_EQ(chunks[2].type, "IDAT");
        EXPECT_EQ(chunks[2].data, (std::vector<uint8_t>{0x78, 0x01}));
        for (size_t i = 2; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT") << i;

        std::vector<uint32_t> want;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) want.push_back(pic.rgb(x, y));
        EXPECT_TRUE(plainDecode(chunks, c.w, c.h) == want);
        int32_t w = 0, h = 0;
        EXPECT_TRUE(libraryDecode(many, w, h) == want);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// The line of a row, in every form the processor has, against the bytes
// worked out one by one: the filter byte, then R,G,B as the differences to
// the row above (Up) or as they are (None, the top row). Widths about the
// wide form's steps, rows at odd addresses; nothing is written past the
// slack the packer leaves.
TEST(RenderPng, LinesMatchTheirBytesWorkedOutOneByOne) {
    std::mt19937 rng(77);
    for (const TRenderPngRowIsa isa : {TRenderPngRowIsa::Plain, TRenderPngRowIsa::Avx2}) {
        if (!isRenderPngRowIsaAvailable(isa)) continue;
        for (const int32_t w : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 1000, 4003}) {
            for (const bool up : {false, true}) {
                SCOPED_TRACE(std::to_string(int(isa)) + " " + std::to_string(w) + (up ? " up" : " none"));
                std::vector<uint8_t> rowBuf(size_t(w) * 4 + 1), aboveBuf(size_t(w) * 4 + 3);
                for (uint8_t& b : rowBuf) b = uint8_t(rng());
                for (uint8_t& b : aboveBuf) b = uint8_t(rng());
                const uint8_t* row = rowBuf.data() + 1;
                const uint8_t* above = up ? aboveBuf.data() + 3 : nullptr;
                const size_t n = size_t(w) * 3 + 1;
                std::vector<uint8_t> want(n);
                want[0] = up ? 2 : 0;
                for (int32_t x = 0; x < w; ++x)
                    for (int32_t c = 0; c < 3; ++c)
                        want[1 + size_t(x) * 3 + size_t(c)] =
                            uint8_t(row[x * 4 + 2 - c] - (up ? above[x * 4 + 2 - c] : 0));
                constexpr uint8_t kGuard = 0xA5;
                std::vector<uint8_t> line(n + kRenderPngLineSlack + 16, kGuard);
                renderPngLine(isa, row, above, w, line.data());
                EXPECT_TRUE(std::equal(want.begin(), want.end(), line.begin()));
                for (size_t i = n + kRenderPngLineSlack; i < line.size(); ++i)
                    EXPECT_EQ(line[i], kGuard) << i;
            }
        }
    }
}

// Without a resolution the file has no pHYs chunk; a height alone takes the
// width's resolution.
TEST(RenderPng, ResolutionChunkOnlyWhenGiven) {
    const SPicture pic(5, 4, 3);
    std::vector<uint8_t> f;
    ASSERT_EQ(renderPngEncode(5, 4, 0, 0, pic.rows(), f), VDLLERR_NOTHING);
    std::vector<SChunk> chunks = chunksOf(f);
    ASSERT_FALSE(chunks.empty());
    for (const SChunk& c : chunks) EXPECT_NE(c.type, "pHYs");
    ASSERT_EQ(renderPngEncode(5, 4, 100, 0, pic.rows(), f), VDLLERR_NOTHING);
    chunks = chunksOf(f);
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{0, 0, 0, 100, 0, 0, 0, 100, 1}));
}

// A row that cannot be given, a size beyond the library's or no row
// function fail with their codes and leave no bytes; a save that cannot be
// written leaves no file, and one that can reads back.
TEST(RenderPng, FailuresLeaveNothing) {
    const SPicture pic(300, 1300, 9);
    for (const int32_t bad : {0, 700, 1299}) {
        SCOPED_TRACE(bad);
        const TPngRowFunc rows = [&pic, bad](int32_t y, uint8_t* s) -> const uint8_t* {
            return y == bad ? nullptr : pic.rows()(y, s);
        };
        std::vector<uint8_t> f{1, 2, 3};
        CPixelThreadsScope threads(4);
        EXPECT_EQ(renderPngEncode(300, 1300, 0, 0, rows, f), VDLLERR_PARAM);
        EXPECT_TRUE(f.empty());
    }
    std::vector<uint8_t> f{1};
    EXPECT_EQ(renderPngEncode(0, 5, 0, 0, pic.rows(), f), VDLLERR_RANGE);
    EXPECT_EQ(renderPngEncode(5, -1, 0, 0, pic.rows(), f), VDLLERR_RANGE);
    EXPECT_EQ(renderPngEncode(VDLL_MAX_IMAGE_SIDE + 1, 1, 0, 0, pic.rows(), f), VDLLERR_RANGE);
    EXPECT_EQ(renderPngEncode(5, 5, 0, 0, TPngRowFunc{}, f), VDLLERR_PARAM);
    EXPECT_TRUE(f.empty());

    TempDir dir;
    EXPECT_EQ(renderPngSave(dir.file("no/such/out.png"), 300, 1300, 0, 0, pic.rows()), VDLLERR_FILE_WRITE);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
    ASSERT_EQ(renderPngSave(dir.file("out.png"), 300, 1300, 0, 0, pic.rows()), VDLLERR_NOTHING);
    std::vector<uint8_t> mem;
    ASSERT_EQ(renderPngEncode(300, 1300, 0, 0, pic.rows(), mem), VDLLERR_NOTHING);
    EXPECT_EQ(readFileBytes(dir.file("out.png")), mem);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}
