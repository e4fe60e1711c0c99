// The packed image block: a block laid out by hand from the record table,
// byte-exact round trips of image and channel blocks, the size and padding
// rules, every error the reader answers, and the document thumbnail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../document/Paper_testSupport.h"
#include "document/docHeader.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/vorsaWrap.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "support/BlockTestSupport.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

// The unsigned product wraps modulo 2^32 and the multiplier is odd, so different sums give
// different pixels. Up to a width of 131 no two positions share a sum, so a swapped row or column
// shows. The seed makes images of equal size differ.
std::unique_ptr<TMTC> patternImage(int32_t w, int32_t h, uint32_t seed) {
    auto img = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img->pixelAt(x, y)->all = (uint32_t(x * 7 + y * 131) * 2654435761u) ^ seed;
    return img;
}

// A stream that takes no bytes beyond limit, to make writers fail midway.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(int64_t limit) : m_limit(limit) {}
    // The limit applies to the stream position, not to the bytes written so far. A write that
    // crosses it stores what fits and returns the smaller count, which is how the writers notice
    // the failure. The lower bound of 0 covers a position already past the limit.
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t room = m_limit - Position();
        return TMemoryStream::Write(buffer, std::max<int64_t>(0, std::min(count, room)));
    }

private:
    int64_t m_limit;
};

// The 48-byte head of an image block with every field given, as the record
// table lays it out.
std::vector<uint8_t> handHeader(uint32_t blockSize, uint16_t kind, uint16_t content, int32_t ex, int32_t ey,
                                int32_t w, int32_t h, uint32_t payload, uint32_t dataSize) {
    // Resulting byte offsets, which the tests below patch directly: tag 0, block size 4, kind 8,
    // content 10, extents 16 and 20, width 24, height 28, payload size 32, data size 36, and zeros
    // from 40 to 47.
    ByteWriter b;
    b.bytes("QTNL", 4);
    b.u32(blockSize);
    b.u16(kind);
    b.u16(content);
    b.u32(0);
    b.s32(ex);
    b.s32(ey);
    b.s32(w);
    b.s32(h);
    b.u32(payload);
    b.u32(dataSize);
    b.zeros(8);
    return b.data();
}

// A whole image block by hand: head, payload, padding from a stream start
// that is a multiple of 4.
std::vector<uint8_t> handImageBlock(const TMTC& img, int32_t ex, int32_t ey, uint16_t content = 0) {
    // Pixels go in from the top row down, each as four bytes with the lowest first, whatever the
    // byte order of the machine.
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            const uint32_t v = img.getColor(x, y);
            for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(v >> (8 * k)));
        }
    const std::vector<uint8_t> payload = packBytes(raw);
    // The outer mask turns a result of 4 into 0: 13 payload bytes need 3 more, 16 need none. The
    // 48-byte head is itself a multiple of 4, so only the payload length counts.
    const uint32_t pad = (4 - (payload.size() & 3)) & 3;
    // The block size counts what follows the tag and the size field: 40 remaining head bytes, the
    // payload and its padding.
    std::vector<uint8_t> out =
        handHeader(40 + uint32_t(payload.size()) + pad, 1, content, ex, ey, img.m_dwWidth, img.m_dwHeight,
                   uint32_t(payload.size()), uint32_t(raw.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), pad, 0);
    return out;
}

// Sizes are compared first, so the loops never ask one image for a pixel that only the other has.
bool sameImage(const TMTC& a, const TMTC& b) {
    if (a.m_dwWidth != b.m_dwWidth || a.m_dwHeight != b.m_dwHeight) return false;
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x)
            if (a.getColor(x, y) != b.getColor(x, y)) return false;
    return true;
}

} // namespace

// Comparing with a block built by hand catches a layout mistake that the writer and the reader
// share, which a round trip would let through.
TEST(QtnlBlock, WriterLaysOutTheRecordTableExactly) {
    const auto img = patternImage(5, 3, 0x12345678u);
    TMemoryStream s;
    ASSERT_EQ(writeImageBlock(s, sSize{500, 300}, *img), BLK_OK);
    EXPECT_EQ(bytesOf(s), handImageBlock(*img, 500, 300));
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(QtnlBlock, ReaderTakesAHandMadeBlockAndStopsAtItsEnd) {
    const auto img = patternImage(4, 6, 0xA5A5A5A5u);
    std::vector<uint8_t> bytes = handImageBlock(*img, 7, 9);
    const size_t blockEnd = bytes.size();
    // Foreign bytes right behind the block show whether the reader stops at the block's end or
    // runs on into what follows.
    bytes.insert(bytes.end(), {'N', 'E', 'X', 'T'});
    TMemoryStream s;
    loadBytes(s, bytes);
    std::unique_ptr<TMTC> got;
    SQtnlDescriptor d;
    ASSERT_EQ(readImageBlock(s, got, &d), BLK_OK);
    EXPECT_TRUE(sameImage(*got, *img));
    EXPECT_EQ(d.extentX, 7);
    EXPECT_EQ(d.extentY, 9);
    EXPECT_EQ(s.Position(), int64_t(blockEnd));
}

TEST(QtnlBlock, ImageAndChannelBlocksRoundTripByteForByte) {
    // At stream starts 0 and 2, so the padding to the stream's multiple of 4
    // differs between the two.
    for (int64_t lead : {0, 2}) {
        SCOPED_TRACE(lead);
        const auto img = patternImage(17, 9, 0x0F0F0F0Fu);
        TMemoryStream first;
        writeZeros(first, lead);
        ASSERT_EQ(writeImageBlock(first, sSize{1, 2}, *img), BLK_OK);
        // The padding aligns the position in the whole stream, not the length of the block. With a
        // lead of 2 the block itself is therefore not a multiple of 4 long.
        EXPECT_EQ(first.Size() % 4, 0);
        // Reading starts at the lead, because the reader expects the tag at the current position.
        first.Seek(lead, soBeginning);
        std::unique_ptr<TMTC> back;
        ASSERT_EQ(readImageBlock(first, back), BLK_OK);
        TMemoryStream second;
        writeZeros(second, lead);
        ASSERT_EQ(writeImageBlock(second, sSize{1, 2}, *back), BLK_OK);
        EXPECT_EQ(bytesOf(first), bytesOf(second));
        // A bottom-up image gives the same block: rows from the top.
        TTC upside(17, 9, false);
        // The same pixels now lie in memory in reverse row order. Equal bytes below prove that the
        // writer goes by row number and not by memory order.
        upside.copyArea(0, 0, *img);
        TMemoryStream third;
        writeZeros(third, lead);
        ASSERT_EQ(writeImageBlock(third, sSize{1, 2}, upside), BLK_OK);
        EXPECT_EQ(bytesOf(first), bytesOf(third));

        for (uint16_t content : {QTNL_CONTENT_CHANNEL, QTNL_CONTENT_CHANNEL_ALT}) {
            TChannel ch(13, 7);
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 13; ++x) *ch.seek(x, y) = uint8_t(x * 19 + y * 7);
            TMemoryStream a;
            writeZeros(a, lead);
            ASSERT_EQ(writeChannelBlock(a, ch, content, sSize{3, 4}), BLK_OK);
            a.Seek(lead, soBeginning);
            SQtnlDescriptor d;
            std::unique_ptr<TChannel> got;
            int64_t len = 0;
            ASSERT_EQ(readChannelBlock(a, d, got, &len), BLK_OK);
            // The reported length runs from the tag to the end of the padding, so a caller can add
            // it to the block's start to reach the next block.
            EXPECT_EQ(len, a.Size() - lead);
            EXPECT_EQ(d.contentType, content);
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(got->getColor(x, y), ch.getColor(x, y));
            // The data is the channel's memory: the bottom row first.
            std::vector<uint8_t> data;
            SQtnlDescriptor d2;
            // The first read left the stream at the block's end, so it is rewound to fetch the
            // same data unconverted.
            a.Seek(lead, soBeginning);
            ASSERT_EQ(readQtnlBlock(a, d2, data, nullptr), BLK_OK);
            // The channel has 7 rows, so row 6 is the bottom one. Image blocks start with the top
            // row instead, and the two orders must not be mixed up.
            EXPECT_EQ(data[0], ch.getColor(0, 6));
            TMemoryStream b;
            writeZeros(b, lead);
            ASSERT_EQ(writeChannelBlock(b, *got, content, sSize{3, 4}), BLK_OK);
            EXPECT_EQ(bytesOf(a), bytesOf(b));
        }
    }
}

TEST(QtnlBlock, ThirteenPackedBytesGetThreeBytesOfPadding) {
    // Empty data packs to the smallest frame, 13 bytes.
    SQtnlDescriptor d;
    d.dataSize = 0;
    // Gives the writer a valid pointer although a data size of 0 leaves nothing to read from it.
    uint8_t none = 0;
    TMemoryStream s;
    ASSERT_EQ(writeQtnlBlock(s, d, &none), BLK_OK);
    // The writer fills in the payload size in the caller's descriptor. Here 40 + 13 + 3 = 56 is
    // the stored block size, and the 8 bytes of tag and size field bring the total to 64.
    ASSERT_EQ(d.payloadSize, 13u);
    EXPECT_EQ(getLE32(s.Memory() + 4), 56u);
    EXPECT_EQ(s.Size(), 64);
    s.Seek(0, soBeginning);
    std::vector<uint8_t> data;
    int64_t len = 0;
    ASSERT_EQ(readQtnlBlock(s, d, data, &len), BLK_OK);
    EXPECT_EQ(len, 64);
    EXPECT_EQ(s.Position(), 64);
}

TEST(QtnlBlock, ReaderSkipsBytesANewerWriterAppended) {
    const auto img = patternImage(3, 3, 1);
    std::vector<uint8_t> bytes = handImageBlock(*img, 0, 0);
    // The block size grows by 12 to cover the added bytes while the payload size stays the same,
    // so the reader must use the first to find the end and the second to unpack.
    putLE32(bytes.data() + 4, getLE32(bytes.data() + 4) + 12);
    bytes.insert(bytes.end(), 12, 0xEE);
    bytes.insert(bytes.end(), {'Q', 'T', 'N', 'L'});
    TMemoryStream s;
    loadBytes(s, bytes);
    std::unique_ptr<TMTC> got;
    ASSERT_EQ(readImageBlock(s, got), BLK_OK);
    // The four bytes of the following tag must still be unread.
    EXPECT_EQ(s.Position(), int64_t(bytes.size()) - 4);
    EXPECT_TRUE(sameImage(*got, *img));
}

TEST(QtnlBlock, WriterRefusesAKindOtherThanOne) {
    SQtnlDescriptor d;
    d.kind = 2;
    uint8_t b = 0;
    TMemoryStream s;
    EXPECT_EQ(writeQtnlBlock(s, d, &b), BLK_BAD_KIND);
    // The kind is checked before anything is written, so a refused block leaves no partial head
    // behind.
    EXPECT_EQ(s.Size(), 0);
}

// Each error the reader answers, from a small crafted block.
TEST(QtnlBlock, ReaderAnswersEachErrorFromACraftedBlock) {
    const auto img = patternImage(4, 4, 3);
    const std::vector<uint8_t> good = handImageBlock(*img, 0, 0);
    // The packed length depends on the compressor, so it is read back from the finished block
    // instead of being assumed.
    const uint32_t payload = getLE32(good.data() + 32);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
        int64_t posAfter; // -1: not checked
    };
    std::vector<Case> cases;
    cases.push_back(
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 47), BLK_SHORT_WRITE, -1});
    {
        auto b = good;
        b[3] = 'X';
        cases.push_back({"wrong tag", b, BLK_BAD_TAG, -1});
    }
    {
        auto b = good;
        putLE16(b.data() + 8, 3);
        // The whole head has been consumed by the time the kind is refused, so the position is 48
        // and not the start of the block.
        cases.push_back({"kind not 1", b, BLK_BAD_KIND, 48});
    }
    {
        auto b = good;
        // One byte too few for the payload, even before any padding is counted.
        putLE32(b.data() + 4, 40 + payload - 1);
        cases.push_back({"payload beyond the block size", b, BLK_BAD_SIZE, -1});
    }
    {
        auto b = good;
        putLE32(b.data() + 32, 0);
        cases.push_back({"empty payload", b, BLK_BAD_SIZE, -1});
    }
    {
        auto b = good;
        putLE32(b.data() + 36, QTNL_MAX_DATA_BYTES + 1);
        cases.push_back({"data beyond the cap", b, BLK_BAD_SIZE, -1});
    }
    {
        auto b = good;
        // The block claims four bytes more than the stream holds, although its payload is
        // complete.
        putLE32(b.data() + 4, getLE32(b.data() + 4) + 4);
        cases.push_back({"block past the stream end", b, BLK_PAST_END, -1});
    }
    {
        auto b = good;
        // Added to the 48-byte head in 32 bits this value would wrap to 32 and look like a short
        // block. The reader must still see that it leads past the end.
        putLE32(b.data() + 4, 0xFFFFFFF0u);
        cases.push_back({"huge block size", b, BLK_PAST_END, -1});
    }
    {
        auto b = good;
        // Offset 48 is where the payload starts, so this changes bits in its middle and leaves the
        // head intact.
        b[48 + payload / 2] ^= 0x55;
        cases.push_back({"damaged payload", b, BLK_INCONSISTENT, -1});
    }
    {
        auto b = good;
        // The 4 x 4 image unpacks to 64 bytes while the head now claims 68. The two must agree
        // exactly.
        putLE32(b.data() + 36, getLE32(b.data() + 36) + 4);
        cases.push_back({"stored size differs from the packed one", b, BLK_INCONSISTENT, -1});
    }
    {
        auto b = good;
        putLE32(b.data() + 24, 0);
        cases.push_back({"image width 0", b, BLK_BAD_SIZE, -1});
    }
    {
        auto b = good;
        putLE32(b.data() + 28, uint32_t(-4));
        cases.push_back({"negative image height", b, BLK_BAD_SIZE, -1});
    }
    {
        auto b = good;
        // The packed data is still sound here, so only the check on the image sides can refuse the
        // block.
        putLE32(b.data() + 24, 40000);
        cases.push_back({"image side beyond the cap", b, BLK_BAD_SIZE, -1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        loadBytes(s, c.bytes);
        std::unique_ptr<TMTC> got;
        EXPECT_EQ(readImageBlock(s, got), c.code);
        // A failed read must not hand out a partly built image.
        EXPECT_EQ(got, nullptr);
        if (c.posAfter >= 0) {
            EXPECT_EQ(s.Position(), c.posAfter);
        }
    }
}

TEST(QtnlBlock, ShortDataLeavesTheRestOfTheImageClear) {
    // A 4 x 4 image whose block carries only 3 rows: the last row is 0.
    const auto small = patternImage(4, 3, 9);
    std::vector<uint8_t> bytes = handImageBlock(*small, 0, 0);
    // Only the height in the head is raised. The stored data size still matches the 48 bytes that
    // unpack, so the block is consistent, though a 4 x 4 image would take 64. Missing rows are
    // thus accepted, while a wrong data size is an error.
    putLE32(bytes.data() + 28, 4);
    TMemoryStream s;
    loadBytes(s, bytes);
    std::unique_ptr<TMTC> got;
    ASSERT_EQ(readImageBlock(s, got), BLK_OK);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(got->getColor(x, 2), small->getColor(x, 2));
        EXPECT_EQ(got->getColor(x, 3), 0u);
    }
}

TEST(QtnlBlock, ChannelReaderRefusesAPictureBlock) {
    const auto img = patternImage(2, 2, 5);
    TMemoryStream s;
    loadBytes(s, handImageBlock(*img, 0, 0));
    SQtnlDescriptor d;
    std::unique_ptr<TChannel> ch;
    // A picture block has content type 0, which is neither of the two channel types. The channel
    // writer refuses the same value below, before it writes anything.
    EXPECT_EQ(readChannelBlock(s, d, ch, nullptr), BLK_BAD_CONTENT);
    TChannel c(2, 2);
    TMemoryStream w;
    EXPECT_EQ(writeChannelBlock(w, c, 0, sSize{0, 0}), BLK_BAD_CONTENT);
    EXPECT_EQ(w.Size(), 0);
}

TEST(QtnlBlock, AFailedWriteLeavesTheStreamAsLongAsBefore) {
    const auto img = patternImage(64, 64, 77);
    // After the 12 leading bytes, the limits leave 8 and 38 bytes, both inside the 48-byte head,
    // and 188 bytes, which ends inside the payload. Each stage of the write thus fails once.
    for (int64_t limit : {20, 50, 200}) {
        SCOPED_TRACE(limit);
        TLimitedStream s(limit);
        writeZeros(s, 12);
        EXPECT_EQ(writeImageBlock(s, sSize{64, 64}, *img), BLK_SHORT_WRITE);
        // Both length and position must return to 12, so that the caller can go on writing as if
        // the block had never been started.
        EXPECT_EQ(s.Size(), 12);
        EXPECT_EQ(s.Position(), 12);
    }
}

// ---- thumbnails ----

TEST(Thumbnail, SizeAndSourceLevelFollowTheLongerAxis) {
    const sSize wide{1000, 500};
    EXPECT_EQ(thumbnailSize(wide).x, 256);
    EXPECT_EQ(thumbnailSize(wide).y, 128);
    const sSize levels[5] = {{1000, 500}, {500, 250}, {250, 125}, {125, 62}, {62, 31}};
    // The level chosen is the smallest that still covers the thumbnail along the longer axis: 500
    // is at least 256 and 250 is not, so level 1. The thumbnail is therefore shrunk from its
    // source, not enlarged.
    EXPECT_EQ(thumbnailSourceLevel(wide, thumbnailSize(wide), levels), 1);
    // Taller than wide: heights decide.
    const sSize tall{300, 2000};
    const sSize tallLevels[5] = {{300, 2000}, {150, 1000}, {75, 500}, {37, 250}, {18, 125}};
    EXPECT_EQ(thumbnailSize(tall).y, 256);
    // Heights 2000, 1000 and 500 cover 256 and 250 does not, so level 2 is the last that fits.
    EXPECT_EQ(thumbnailSourceLevel(tall, thumbnailSize(tall), tallLevels), 2);
    // A document smaller than the thumbnail reads level 0.
    const sSize tiny{100, 80};
    const sSize tinyLevels[5] = {{100, 80}, {50, 40}, {25, 20}, {12, 10}, {6, 5}};
    EXPECT_EQ(thumbnailSourceLevel(tiny, thumbnailSize(tiny), tinyLevels), 0);
}

TEST(Thumbnail, ReducesTheChosenLevelAndMakesItOpaque) {
    ScopedUiServices ui;
    auto paper = makeNewPicture(1000, 500);
    // Each level a colour of its own, with partial alpha: the thumbnail
    // shows level 1's colour and alpha 255.
    for (int32_t i = 0; i < 5; ++i) {
        TTC* level = paper->getMergedImageLevel(i);
        ASSERT_NE(level, nullptr);
        // Level i gets the value 40 * i + 10, so the 50 expected below can only come from level 1.
        // The alpha of 0x40 must be replaced without scaling the colour.
        level->PixelFill(0x40000000u | uint32_t(i * 40 + 10));
    }
    const auto thumb = makeDocumentThumbnail(*paper);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->m_dwWidth, 256);
    EXPECT_EQ(thumb->m_dwHeight, 128);
    // Steps of 9 and 7 sample the whole area without visiting each pixel, which is enough for a
    // plain colour.
    for (int32_t y = 0; y < 128; y += 9)
        for (int32_t x = 0; x < 256; x += 7) ASSERT_EQ(thumb->getColor(x, y), 0xFF000000u | 50u);

    TMemoryStream s;
    ASSERT_EQ(writeThumbnailBlock(s, *paper), BLK_OK);
    s.Seek(0, soBeginning);
    SQtnlDescriptor d;
    std::unique_ptr<TMTC> back;
    ASSERT_EQ(readImageBlock(s, back, &d), BLK_OK);
    // The extent carries the size of the document, while width and height describe the 256 x 128
    // thumbnail.
    EXPECT_EQ(d.extentX, 1000);
    EXPECT_EQ(d.extentY, 500);
    EXPECT_TRUE(sameImage(*back, *thumb));
}

TEST(Thumbnail, AFailedWriteLeavesTheStreamAsLongAsBefore) {
    ScopedUiServices ui;
    auto paper = makeNewPicture(300, 300);
    // A plain picture packs to a few bytes: the limit falls inside the payload.
    TLimitedStream s(60);
    writeZeros(s, 8);
    EXPECT_NE(writeThumbnailBlock(s, *paper), BLK_OK);
    EXPECT_EQ(s.Size(), 8);
}

TEST(Thumbnail, FinderPassesOverOtherBlocksAndNibImages) {
    ByteWriter w;
    // A foreign block of 4 + 4 + 5 = 13 bytes. The finder can only get past it by its size field,
    // and the next block then starts at 13, which is not a multiple of 4.
    w.bytes("QLYR", 4);
    w.u32(5);
    w.zeros(5);
    TMemoryStream s;
    s.WriteBuffer(w.data().data(), int64_t(w.size()));
    TChannel nib(3, 3);
    nib.PixelFill(9);
    // This block carries the same tag as a picture block, so the finder has to look at the content
    // type to pass over it.
    ASSERT_EQ(writeChannelBlock(s, nib, QTNL_CONTENT_CHANNEL, sSize{0, 0}), BLK_OK);
    const auto img = patternImage(6, 5, 11);
    ASSERT_EQ(writeImageBlock(s, sSize{60, 50}, *img), BLK_OK);
    s.Seek(0, soBeginning);
    std::unique_ptr<TMTC> got;
    ASSERT_EQ(readThumbnailBlock(s, got), BLK_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(sameImage(*got, *img));

    // Without a picture block: 0 and no image.
    TMemoryStream none;
    none.WriteBuffer(w.data().data(), int64_t(w.size()));
    none.Seek(0, soBeginning);
    // The variable still holds the image found before, so the finder must reset it for the null
    // check below to pass. Finding no picture is not an error, and callers have to test the
    // pointer as well as the code.
    EXPECT_EQ(readThumbnailBlock(none, got), BLK_OK);
    EXPECT_EQ(got, nullptr);

    // A block size that leads past the end, and a head cut short.
    std::vector<uint8_t> bad = w.data();
    putLE32(bad.data() + 4, 1000);
    TMemoryStream b;
    loadBytes(b, bad);
    EXPECT_EQ(readThumbnailBlock(b, got), BLK_PAST_END);
    // Six bytes hold the tag and only half of the size field, which is reported apart from a size
    // that points too far.
    loadBytes(b, std::vector<uint8_t>(w.data().begin(), w.data().begin() + 6));
    EXPECT_EQ(readThumbnailBlock(b, got), BLK_SHORT_READ);
}

TEST(Thumbnail, DocumentPreviewReadsHeaderThenThumbnail) {
    TempDir dir;
    const auto img = patternImage(8, 4, 21);
    {
        // The document header comes first and the thumbnail block follows at once, the order in
        // which the loader reads them.
        TMemoryStream s;
        SDocHeader h;
        h.width = 800;
        h.height = 400;
        h.version = 2;
        ASSERT_TRUE(writeDocumentHeader(s, h));
        ASSERT_EQ(writeImageBlock(s, sSize{800, 400}, *img), BLK_OK);
        ASSERT_TRUE(s.SaveToFile(dir.file("doc.qsi")));
        std::vector<uint8_t> bad = bytesOf(s);
        // Breaking the first byte spoils the document header's tag, while the thumbnail block
        // behind it stays intact.
        bad[0] = 'X';
        std::ofstream(dir.file("bad.qsi"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    }
    std::unique_ptr<TMTC> got;
    sSize size{0, 0};
    ASSERT_EQ(loadDocumentThumbnail(dir.file("doc.qsi"), got, size), BLK_OK);
    // The size is that of the document, 800 x 400, not of the 8 x 4 preview.
    EXPECT_EQ(size.x, 800);
    EXPECT_EQ(size.y, 400);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(sameImage(*got, *img));
    // A file that cannot be opened and a file that is no document get different codes, so a caller
    // can tell the two apart.
    EXPECT_EQ(loadDocumentThumbnail(dir.file("missing.qsi"), got, size), BLK_NO_FILE);
    EXPECT_EQ(loadDocumentThumbnail(dir.file("bad.qsi"), got, size), BLK_BAD_TAG);
}

// The seed corpus of the fuzz target: its valid files read, its damaged ones
// are refused.
TEST(QtnlBlock, SeedCorpusReadsAsNamed) {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(zulFixturesDir()) + "/qtnl")) {
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        TMemoryStream s;
        ASSERT_TRUE(s.LoadFromFile(e.path().string()));
        std::unique_ptr<TMTC> img;
        // Files with "thumbnail" in their name go through the finder, the others through the plain
        // block reader, which does not build an image.
        const int32_t r = name.find("thumbnail") != std::string::npos ? readThumbnailBlock(s, img) : [&] {
            SQtnlDescriptor d;
            std::vector<uint8_t> data;
            return readQtnlBlock(s, d, data, nullptr);
        }();
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test.
        if (name.rfind("valid_", 0) == 0) {
            EXPECT_EQ(r, BLK_OK);
        } else if (name != "damaged_huge_width.bin") {
            EXPECT_NE(r, BLK_OK);
        } else {
            // The width matters only when an image is built, so the plain read's result is not
            // judged for this file. The stream is rewound and the image reader must refuse it.
            s.Seek(0, soBeginning);
            EXPECT_EQ(readImageBlock(s, img), BLK_BAD_SIZE);
        }
        ++files;
    }
    // With an empty directory the loop would check nothing and still pass, so a minimum number of
    // files is required.
    EXPECT_GE(files, 6);
}
