// The thumbnail a saved document carries for the open dialog: its pixels
// against a reduction computed here, a block laid out by hand from the record
// table, the reader's answer to every kind of damage, and documents of older
// writers, which have none.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "support/BlockTestSupport.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// A thumbnail pixel as its definition reads: the plain mean (truncated) of
// a 4 x 4 grid of samples, sample (i, j) of pixel (x, y) taken at source
// column (4x + i) W / 4w and row (4y + j) H / 4h, alpha then made opaque.
// Exact rationals: the thumbnails here have sides of 128 or 256, where the
// fixed-point steps of the program lose nothing.
std::unique_ptr<TMTC> naiveThumbnail(const TMTC& src, int32_t tw, int32_t th) {
    auto out = std::make_unique<TMTC>(tw, th);
    const int64_t W = src.m_dwWidth, H = src.m_dwHeight;
    for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i) {
                    const int64_t sx = std::min<int64_t>((4 * x + i) * W / (4 * tw), W - 1);
                    const int64_t sy = std::min<int64_t>((4 * y + j) * H / (4 * th), H - 1);
                    const uint32_t c = src.getColor(int32_t(sx), int32_t(sy));
                    for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
                }
            out->pixelAt(x, y)->all = (sum[0] / 16) | (sum[1] / 16) << 8 | (sum[2] / 16) << 16 | 0xFF000000u;
        }
    return out;
}

// The first pixel where two images differ, as text; empty when none does.
std::string firstDifference(const TMTC& got, const TMTC& want) {
    if (got.m_dwWidth != want.m_dwWidth || got.m_dwHeight != want.m_dwHeight)
        return "size " + std::to_string(got.m_dwWidth) + "x" + std::to_string(got.m_dwHeight);
    for (int32_t y = 0; y < want.m_dwHeight; ++y)
        for (int32_t x = 0; x < want.m_dwWidth; ++x)
            if (got.getColor(x, y) != want.getColor(x, y)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d, %d): %08X, want %08X", x, y, got.getColor(x, y),
                              want.getColor(x, y));
                return buf;
            }
    return {};
}

void paintOpaque(CLayerData& l, uint32_t seed) {
    CBlockVMTC& img = *l.imageTC;
    uint32_t s = seed;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, testRand(s) | 0xFF000000u);
    l.updateMipmapCaches();
}

std::vector<uint8_t> docHeader(int32_t w, int32_t h) {
    ByteWriter b;
    b.bytes("QPIM", 4);
    b.u32(48);
    b.s32(w);
    b.s32(h);
    b.s32(2);
    b.u32(0);
    b.u32(0);
    b.u32(0x00FFFFFF);
    b.zeros(24);
    return b.data();
}

// A picture block from the record table, every field given; the payload is
// the pixels packed, padded with zeros to a multiple of 4.
struct BlockSpec {
    uint16_t kind = 1, content = 0;
    int32_t w = 6, h = 3;
    int64_t dataSize = -1;          // -1: w x h x 4
    int64_t payloadSize = -1;       // -1: the packed length
    int64_t blockSize = -1;         // -1: 40 + payload + padding
    std::vector<uint8_t> payload{}; // empty: the pixels below, packed
};

std::vector<uint8_t> pixelBytes(int32_t w, int32_t h) {
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            raw.push_back(uint8_t(40 * x));       // B
            raw.push_back(uint8_t(70 * y + 5));   // G
            raw.push_back(uint8_t(200 - 30 * x)); // R
            raw.push_back(255);
        }
    return raw;
}

std::vector<uint8_t> thumbnailBlock(const BlockSpec& b) {
    const std::vector<uint8_t> raw =
        pixelBytes(b.w > 0 && b.w <= 300 ? b.w : 1, b.h > 0 && b.h <= 300 ? b.h : 1);
    const std::vector<uint8_t> payload = b.payload.empty() ? packBytes(raw) : b.payload;
    const uint32_t pad = (4 - (payload.size() & 3)) & 3;
    ByteWriter w;
    w.bytes("QTNL", 4);
    w.u32(b.blockSize >= 0 ? uint32_t(b.blockSize) : uint32_t(40 + payload.size() + pad));
    w.u16(b.kind);
    w.u16(b.content);
    w.u32(0);
    w.s32(640); // extent: the document's size
    w.s32(320);
    w.s32(b.w);
    w.s32(b.h);
    w.u32(b.payloadSize >= 0 ? uint32_t(b.payloadSize) : uint32_t(payload.size()));
    w.u32(b.dataSize >= 0 ? uint32_t(b.dataSize) : uint32_t(int64_t(b.w) * b.h * 4));
    w.zeros(8);
    w.bytes(payload.data(), payload.size());
    w.zeros(pad);
    return w.data();
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Preview {
    int32_t code = -1;
    std::unique_ptr<TMTC> image;
    sSize size{0, 0};
};
Preview previewOf(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    writeFileBytes(dir.file("d.qsi"), bytes);
    Preview p;
    p.code = loadDocumentThumbnail(dir.file("d.qsi"), p.image, p.size);
    return p;
}

struct Loaded {
    int32_t code = -1, blockCode = -1;
    std::vector<std::string> warnings;
    bool keepsName = false;
};
Loaded loadAsDocument(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    writeFileBytes(dir.file("d.qsi"), bytes);
    ScopedUiServices ui;
    TPaper paper(nullptr, nextTestDocumentNumber());
    Loaded l;
    l.code = loadDocumentFile(paper, dir.file("d.qsi"), &l.blockCode);
    l.warnings = ui.ui.warnings;
    l.keepsName = !paper.fileName().empty();
    return l;
}

} // namespace

// Documents whose thumbnails come from level 0 (also enlarged), 1 and, for
// a tall one, from the level its height decides. The layers are painted
// after the document's merged pictures were made and never merged again:
// the save must merge what it shows.
TEST(DocumentThumbnail, SavedBlockIsTheReducedMergedPicture) {
    struct Case {
        const char* what;
        int32_t w, h;
        int32_t level, tw, th;
    } cases[] = {
        {"wide, level 0", 512, 256, 0, 256, 128},
        {"small, enlarged", 100, 50, 0, 256, 128},
        {"wide, level 1", 1000, 500, 1, 256, 128},
        {"tall, level 1", 300, 600, 1, 128, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedUiServices ui;
        auto paper = makeNewPicture(c.w, c.h);
        std::vector<SNode> nodes{raster(LM_STD, 255, 3), raster(LM_MUL, 160, 8),
                                 layerSet(LM_STD, 200, {raster(LM_SCR, 255, 5)})};
        buildDocument(*paper, nodes);
        EXPECT_EQ(documentThumbnailLevel(*paper), c.level);
        TempDir dir;
        const std::string path = dir.file("doc.qsi");
        ASSERT_EQ(saveDocumentFile(*paper, path), BLK_OK);

        // The merged level as the document merges it, checked against the
        // naive merge of the layer tree, then reduced here.
        paper->makeMergedImage();
        ASSERT_EQ(firstNaiveMismatch(*paper, nodes, c.level), "");
        const auto want = naiveThumbnail(*paper->getMergedImageLevel(c.level), c.tw, c.th);

        // Right behind the header, with the document's size as its extent.
        const std::vector<uint8_t> bytes = readFileBytes(path);
        ASSERT_GT(bytes.size(), 56u + 48u);
        EXPECT_EQ(std::memcmp(&bytes[56], "QTNL", 4), 0);
        EXPECT_EQ(getLE16(&bytes[64]), 1); // kind
        EXPECT_EQ(getLE16(&bytes[66]), 0); // a picture
        EXPECT_EQ(getLE32(&bytes[72]), uint32_t(c.w));
        EXPECT_EQ(getLE32(&bytes[76]), uint32_t(c.h));
        EXPECT_EQ(getLE32(&bytes[92]), uint32_t(c.tw * c.th * 4)); // unpacked bytes

        std::unique_ptr<TMTC> got;
        sSize size{0, 0};
        ASSERT_EQ(loadDocumentThumbnail(path, got, size), BLK_OK);
        EXPECT_EQ(size, (sSize{c.w, c.h}));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(firstDifference(*got, *want), "");

        // The document itself reads back whole past its thumbnail.
        const Loaded l = loadAsDocument(bytes);
        EXPECT_EQ(l.code, BLK_OK);
        EXPECT_EQ(l.blockCode, BLK_OK);
        EXPECT_TRUE(l.warnings.empty());
        EXPECT_TRUE(l.keepsName);
    }
}

// A plain opaque layer exactly halved: each thumbnail pixel the mean of its
// 2 x 2 layer pixels, computed without the merged picture at all.
TEST(DocumentThumbnail, OpaqueLayerHalvesIntoTheThumbnail) {
    ScopedUiServices ui;
    auto paper = makeNewPicture(512, 256);
    CLayerData& l = *paper->getLayerData(0);
    paintOpaque(l, 99);
    TMemoryStream s;
    ASSERT_EQ(writeDocument(s, *paper), BLK_OK);
    s.Seek(56, soBeginning);
    std::unique_ptr<TMTC> got;
    ASSERT_EQ(readDocumentThumbnail(s, got), BLK_OK);
    ASSERT_NE(got, nullptr);
    TMTC want(256, 128);
    const CBlockVMTC& img = *l.imageTC;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            uint32_t px = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                uint32_t sum = 0;
                for (int32_t j = 0; j < 2; ++j)
                    for (int32_t i = 0; i < 2; ++i)
                        sum += (img.getColor(2 * x + i, 2 * y + j) >> (8 * k)) & 0xFF;
                px |= (sum / 4) << (8 * k);
            }
            want.pixelAt(x, y)->all = px;
        }
    EXPECT_EQ(firstDifference(*got, want), "");
}

TEST(DocumentThumbnail, HandMadeBlockReadsBackAndTheDocumentLoadsPastIt) {
    const std::vector<uint8_t> file = cat({docHeader(640, 320), thumbnailBlock({})});
    // 56 + 48 + payload + padding: the block ends on a multiple of 4.
    ASSERT_EQ(file.size() % 4, 0u);
    const Preview p = previewOf(file);
    ASSERT_EQ(p.code, BLK_OK);
    EXPECT_EQ(p.size, (sSize{640, 320}));
    ASSERT_NE(p.image, nullptr);
    ASSERT_EQ(p.image->m_dwWidth, 6);
    ASSERT_EQ(p.image->m_dwHeight, 3);
    const std::vector<uint8_t> raw = pixelBytes(6, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(p.image->getColor(x, y), getLE32(&raw[size_t(y * 6 + x) * 4])) << x << "," << y;

    const Loaded l = loadAsDocument(file);
    EXPECT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, BLK_OK);
    EXPECT_TRUE(l.warnings.empty());
    EXPECT_TRUE(l.keepsName);
}

// Every kind of damage gets its code and no picture; files without a
// thumbnail preview with their size alone.
TEST(DocumentThumbnail, DamagedBlocksAnswerTheirCode) {
    const std::vector<uint8_t> hdr = docHeader(640, 320);
    const std::vector<uint8_t> good = thumbnailBlock({});
    const std::vector<uint8_t> garbage(24, 0x5A);
    std::vector<uint8_t> layerHead{'Q', 'L', 'Y', 'R', 4, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
        bool image;
    } cases[] = {
        {"header alone", hdr, BLK_OK, false},
        {"an older document: a layer behind the header", cat({hdr, layerHead}), BLK_OK, false},
        {"head cut short", cat({hdr, {'Q', 'T', 'N', 'L', 1, 0}}), BLK_SHORT_READ, false},
        {"descriptor cut short", cat({hdr, std::vector<uint8_t>(good.begin(), good.begin() + 30)}),
         BLK_SHORT_WRITE, false},
        {"payload cut short", cat({hdr, std::vector<uint8_t>(good.begin(), good.end() - 8)}), BLK_PAST_END,
         false},
        {"block size past the end", cat({hdr, thumbnailBlock({.blockSize = 4000})}), BLK_PAST_END, false},
        {"payload larger than the block", cat({hdr, thumbnailBlock({.payloadSize = 5000})}), BLK_BAD_SIZE,
         false},
        {"wider than a thumbnail", cat({hdr, thumbnailBlock({.w = 257, .h = 1})}), BLK_BAD_SIZE, false},
        {"no width", cat({hdr, thumbnailBlock({.w = 0})}), BLK_BAD_SIZE, false},
        {"negative height", cat({hdr, thumbnailBlock({.h = -3})}), BLK_BAD_SIZE, false},
        {"data beyond its pixels", cat({hdr, thumbnailBlock({.dataSize = 0xFFFFFF00})}), BLK_BAD_SIZE, false},
        {"data short of its pixels", cat({hdr, thumbnailBlock({.dataSize = 6 * 3 * 4 - 4})}), BLK_BAD_SIZE,
         false},
        {"a nib image", cat({hdr, thumbnailBlock({.content = 2})}), BLK_BAD_CONTENT, false},
        {"kind 2", cat({hdr, thumbnailBlock({.kind = 2})}), BLK_BAD_KIND, false},
        {"payload that does not unpack", cat({hdr, thumbnailBlock({.payload = garbage})}), BLK_INCONSISTENT,
         false},
        {"whole", cat({hdr, good}), BLK_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Preview p = previewOf(c.bytes);
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(p.image != nullptr, c.image);
        // The header was read: the dialog shows the size either way.
        EXPECT_EQ(p.size, (sSize{640, 320}));
    }
}

// The document reader passes over its own thumbnail, whatever its inside,
// but not a picture block of another kind, nor one that runs past the end.
TEST(DocumentThumbnail, LoaderPassesOverOnlyAThumbnail) {
    const std::vector<uint8_t> hdr = docHeader(640, 320);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t blockCode;
    } cases[] = {
        {"thumbnail", cat({hdr, thumbnailBlock({})}), BLK_OK},
        {"thumbnail of a size no preview takes", cat({hdr, thumbnailBlock({.w = 300})}), BLK_OK},
        {"a nib image", cat({hdr, thumbnailBlock({.content = 2})}), QSI_TOP_LEVEL_THUMBNAIL},
        {"kind 2", cat({hdr, thumbnailBlock({.kind = 2})}), QSI_TOP_LEVEL_THUMBNAIL},
        {"block size past the end", cat({hdr, thumbnailBlock({.blockSize = 4000})}), BLK_PAST_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = loadAsDocument(c.bytes);
        EXPECT_EQ(l.code, BLK_OK);
        EXPECT_EQ(l.blockCode, c.blockCode);
        EXPECT_EQ(l.keepsName, c.blockCode == BLK_OK);
    }
}

// Documents written before thumbnails existed: the kept fixtures preview
// with their size and no picture, rulers and events behind the header
// notwithstanding.
TEST(DocumentThumbnail, OlderDocumentsHaveNoneAndStillPreview) {
    for (const char* name : {"rich.qsi", "raw_events.qsi", "ruler_list_first_1.qsi"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(zulFixturesDir()) + "/qsi/" + name;
        const std::vector<uint8_t> bytes = readFileBytes(path);
        ASSERT_GE(bytes.size(), 56u);
        std::unique_ptr<TMTC> got;
        sSize size{0, 0};
        EXPECT_EQ(loadDocumentThumbnail(path, got, size), BLK_OK);
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(size, (sSize{int32_t(getLE32(&bytes[8])), int32_t(getLE32(&bytes[12]))}));
    }
}
