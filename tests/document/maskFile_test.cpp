// Mask blocks: a document's mask written and read back byte for byte with
// mixed fill and packed runs, blocks laid out by hand from the record
// tables, tiles of 256 pixels, names of both file versions, and every error
// code of the reader from a small crafted block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/mask2.h"
#include "document/maskFile.h"
#include "image/vch.h"
#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "support/BlockTestSupport.h"
#include "support/testPaths.h"

namespace {

// The QMSK block by hand: head, the 72-byte header, the name bytes.
std::vector<uint8_t> maskBlock(int32_t index, uint16_t flags, int32_t across, int32_t down, int32_t w,
                               int32_t h, int32_t vx, int32_t vy, const std::vector<uint8_t>& name,
                               uint16_t version = 0) {
    // The size field counts what follows the 8-byte head: 72 header bytes plus the name, but not
    // the runs, which callers append as blocks of their own. With the head included, flags sit at
    // byte 12, the grid at 24 and 28, the name length at 60 and the version at 62. Tests that
    // patch a finished block rely on these offsets.
    ByteWriter b;
    b.bytes("QMSK", 4);
    b.u32(72 + uint32_t(name.size()));
    b.s32(index);
    b.u16(flags);
    b.zeros(2);
    b.s32(64);
    b.s32(64);
    b.s32(across);
    b.s32(down);
    b.s32(w);
    b.s32(h);
    b.s32(vx);
    b.s32(vy);
    b.zeros(12);
    // The length field has 16 bits, while the block size above has 32. A name of 65536 bytes
    // therefore stores 0 here, and only the block size still tells its real length.
    b.u16(uint16_t(name.size()));
    b.u16(version);
    b.zeros(16);
    b.bytes(name.data(), name.size());
    return b.data();
}

// A QBMK run by hand.
std::vector<uint8_t> runBlock(uint32_t encoding, int32_t n, const std::vector<uint8_t>& data,
                              uint32_t unpacked, int32_t tw = 64, int32_t th = 64) {
    // The size field counts 32 header bytes plus the data, so the data starts at byte 40 of the
    // block. The encoding lies at byte 16, the tile count at 20, the packed size at 24 and the
    // unpacked size at 28.
    ByteWriter b;
    b.bytes("QBMK", 4);
    b.u32(32 + uint32_t(data.size()));
    b.s32(tw);
    b.s32(th);
    b.u32(encoding);
    b.s32(n);
    // Only encoding 1 carries a packed size. Runs with other encodings store 0, and a fill run's
    // data length follows from its tile count, four bytes for each tile.
    b.u32(encoding == 1 ? uint32_t(data.size()) : 0);
    b.u32(unpacked);
    b.zeros(8);
    b.bytes(data.data(), data.size());
    return b.data();
}

// Each fill value takes four bytes, low byte first, so {90, 200} becomes 5A 00 00 00 C8 00 00 00.
std::vector<uint8_t> fillValues(std::initializer_list<uint8_t> v) {
    std::vector<uint8_t> out;
    for (uint8_t x : v) out.insert(out.end(), {x, 0, 0, 0});
    return out;
}

// Tile k of a pixel run: byte (x, row from the bottom r) = k * 50 + x + 3r.
std::vector<uint8_t> tileBytes(int32_t tiles, int32_t first) {
    // Each tile gives 64 x 64 = 4096 bytes, bottom row first, and sums wrap at 256: tile 3, x 0,
    // row 63 gives 150 + 189 = 339, stored as 83. Tiles differ by 50, so a tile placed in the
    // wrong position shows up.
    std::vector<uint8_t> out;
    for (int32_t k = 0; k < tiles; ++k)
        for (int32_t r = 0; r < 64; ++r)
            for (int32_t x = 0; x < 64; ++x) out.push_back(uint8_t((first + k) * 50 + x + 3 * r));
    return out;
}

// Writes each unit low byte first and adds a two-byte terminator, so the result is always 2 *
// (units + 1) bytes long. A character outside the basic plane counts as two units.
std::vector<uint8_t> utf16(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    out.insert(out.end(), {0, 0});
    return out;
}

// Keeps the mask list alive together with the result code. The pointer from mask() belongs to that
// list, so the LoadResult has to outlive every use of it.
struct LoadResult {
    int32_t code;
    int32_t countBefore;
    std::unique_ptr<CMaskMngr> mngr;
    // A loaded mask is looked for at the end of the list, where the reader appends it. After a
    // failed load the answer is null, so tests check the code before they use the mask.
    CMaskData* mask() const { return code == 0 ? mngr->getMask(mngr->getMaskCount() - 1) : nullptr; }
};

LoadResult load(const std::vector<uint8_t>& bytes, int32_t fileVersion = 2,
                IBlockProgress* progress = nullptr) {
    LoadResult r;
    r.mngr = std::make_unique<CMaskMngr>(nullptr, sSize{200, 150});
    r.countBefore = r.mngr->getMaskCount();
    TMemoryStream s;
    loadBytes(s, bytes);
    // The reader is handed the block's body: the stream stands just past tag and size, and the
    // size goes in as an argument. The tag is not checked here.
    uint8_t head[8];
    s.ReadBuffer(head, 8);
    r.code = loadMaskFile(s, r.mngr.get(), getLE32(head + 4), fileVersion, progress);
    return r;
}

// Records what the reader reports, so that a test can check both the wording of the message and
// the number of steps.
struct RecordingProgress : IBlockProgress {
    std::vector<std::string> lines;
    int steps = 0;
    void setMsg2(const std::string& t) override { lines.push_back(t); }
    void stepIt() override { ++steps; }
};

} // namespace

TEST(MaskFile, HandMadeRunsLandInRowMajorOrderWithRowsFromTheBottom) {
    // A 3 x 2 grid read as a packed run of 4 and a fill run of 2: the second
    // run covers tiles (1, 1) and (2, 1).
    std::vector<uint8_t> f = maskBlock(5, 1, 3, 2, 150, 100, 7, -3, utf16(u"選択"));
    // The four packed tiles have numbers 0 to 3. In a grid three tiles wide, number 3 is already
    // the first tile of the second row.
    const auto run1 = runBlock(1, 4, packBytes(tileBytes(4, 0)), 4 * 4096);
    const auto run2 = runBlock(2, 2, fillValues({90, 200}), 0);
    f.insert(f.end(), run1.begin(), run1.end());
    f.insert(f.end(), run2.begin(), run2.end());
    RecordingProgress progress;
    const LoadResult r = load(f, 2, &progress);
    ASSERT_EQ(r.code, BLK_OK);
    CMaskData* m = r.mask();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->title, "選択");
    EXPECT_EQ(m->viewPos.x, 7);
    EXPECT_EQ(m->viewPos.y, -3);
    // The block says index 5, yet the mask takes its position in the list. The stored index does
    // not decide where a mask lands.
    EXPECT_EQ(m->index, r.countBefore);
    const CBlockVCH& img = *m->maskTC;
    const int32_t pos[4][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t y = 0; y < 64; y += 5)
            for (int32_t x = 0; x < 64; x += 3) {
                const int32_t ix = pos[k][0] * 64 + x, iy = pos[k][1] * 64 + y;
                // 150 x 100 pixels do not fill the 192 x 128 pixels of the grid. Samples in the
                // overhanging part of the right and bottom tiles are not pixels of the image and
                // are skipped.
                if (ix >= 150 || iy >= 100) continue;
                // The image counts rows from the top and the run from the bottom, hence 63 - y.
                // For tile 1 at x 3, y 0 the stored row is 63 and the value 50 + 3 + 189 = 242.
                ASSERT_EQ(img.getColor(ix, iy), uint32_t(uint8_t(k * 50 + x + 3 * (63 - y))));
            }
    EXPECT_EQ(img.getColor(64 + 10, 64 + 10), 90u);
    EXPECT_EQ(img.getColor(128 + 20, 64 + 35), 200u);
    ASSERT_EQ(progress.lines.size(), 1u);
    EXPECT_EQ(progress.lines[0], "選択をロードしています...");
    EXPECT_EQ(progress.steps, 1);
}

TEST(MaskFile, MixedFillAndPackedTilesRoundTripByteForByte) {
    CMaskData mask(3, 300, 140);
    ASSERT_TRUE(mask.hasMask());
    CBlockVCH& img = *mask.maskTC;
    // Packed tiles with content, a committed uniform tile, a background-only
    // tile and untouched ones.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 200; ++x) img.setPixel(x, y, uint8_t(x ^ (y * 3)));
    img.fillArea(sBox{0, 64, 64, 64}, 255);
    img.fillArea(sBox{64, 64, 64, 64}, 77);
    // Row 139 is the last of the image and lies in the third tile row, 11 rows below that tile's
    // top. It makes the round trip cover tiles that the image fills only in part.
    for (int32_t x = 130; x < 300; ++x) img.setPixel(x, 139, uint8_t(x));
    mask.title = "Mask 3";
    mask.viewPos = TPoint{-12, 40};
    TMemoryStream first;
    ASSERT_EQ(writeMaskFile(first, mask), BLK_OK);
    const std::vector<uint8_t> bytes = bytesOf(first);
    const LoadResult r = load(bytes);
    ASSERT_EQ(r.code, BLK_OK);
    CMaskData* back = r.mask();
    EXPECT_EQ(back->title, "Mask 3");
    EXPECT_EQ(back->viewPos.x, -12);
    for (int32_t y = 0; y < 140; ++y)
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(back->maskTC->getColor(x, y), img.getColor(x, y)) << x << "," << y;
    // The upper levels were rebuilt from the loaded image.
    EXPECT_EQ(back->getMipmapMask(1)->getColor(10, 40), 255u);
    TMemoryStream second;
    // Loading replaced the index with the list position. It has to be set back to the 3 of the
    // first mask, because the index is part of the header and the two files are compared byte by
    // byte.
    back->index = 3;
    ASSERT_EQ(writeMaskFile(second, *back), BLK_OK);
    EXPECT_EQ(bytesOf(second), bytes);
    // Both encodings were used.
    bool sawPacked = false, sawFill = false;
    // The walk starts after the mask block and moves on by 8 plus each run's own size. The bound
    // of 40 bytes makes sure that a whole run header is there before its encoding at byte 16 is
    // read.
    for (size_t at = 8 + getLE32(bytes.data() + 4); at + 40 <= bytes.size();
         at += 8 + getLE32(&bytes[at + 4])) {
        ASSERT_EQ(getLE32(&bytes[at]), QBMK_TAG);
        sawPacked |= getLE32(&bytes[at + 16]) == 1;
        sawFill |= getLE32(&bytes[at + 16]) == 2;
    }
    EXPECT_TRUE(sawPacked);
    EXPECT_TRUE(sawFill);
}

TEST(MaskFile, WithoutTheTileFlagEveryTileShowsTheBackground) {
    // Flags are 0 and no run follows, although the grid is 2 x 2. The load must succeed without
    // looking for tile data and must not commit any tile.
    const LoadResult r = load(maskBlock(0, 0, 2, 2, 100, 100, 0, 0, utf16(u"a")));
    ASSERT_EQ(r.code, BLK_OK);
    EXPECT_EQ(r.mask()->maskTC->getCommitBlockCount(), 0);
    EXPECT_EQ(r.mask()->maskTC->getColor(50, 50), 0u);
}

TEST(MaskFile, AMaskWithoutImageKeepsItsTitle) {
    CMaskData empty(2);
    empty.title = "gone";
    TMemoryStream s;
    ASSERT_EQ(writeMaskFile(s, empty), BLK_OK);
    const LoadResult r = load(bytesOf(s));
    ASSERT_EQ(r.code, BLK_OK);
    EXPECT_FALSE(r.mask()->hasMask());
    EXPECT_EQ(r.mask()->title, "gone");
}

TEST(MaskFile, OlderFilesStore8BitNames) {
    // "マスク1" in code page 932.
    const std::vector<uint8_t> name = {0x83, 0x7D, 0x83, 0x58, 0x83, 0x4E, '1', 0, 0, 0};
    // The 1 is the file version, and it selects the 8-bit name; the version field inside the block
    // header stays 0. The zero bytes after the text must not become part of the title.
    const LoadResult r = load(maskBlock(0, 0, 1, 1, 10, 10, 0, 0, name), 1);
    ASSERT_EQ(r.code, BLK_OK);
    EXPECT_EQ(r.mask()->title, "マスク1");
}

TEST(MaskFile, RunsIntoTilesOf256FillOnlyTheirPart) {
    CBlockVCH img(300, 300, 256);
    ASSERT_TRUE(img.isEnable());
    // Grid of 5 x 5 64-pixel tiles; tile number 6 is (1, 1), 7 is (2, 1).
    TMemoryStream s;
    loadBytes(s, runBlock(2, 2, fillValues({33, 44}), 0));
    int32_t n = 0;
    // The 6 is the number of the run's first tile in the grid of 64-pixel tiles, whatever the
    // image's own tile size: 1 * 5 + 1 = 6. The last argument receives the number of tiles the run
    // covered.
    ASSERT_EQ(readMaskTileRun(s, img, 6, n), BLK_OK);
    EXPECT_EQ(n, 2);
    for (int32_t y = 0; y < 300; y += 7)
        for (int32_t x = 0; x < 300; x += 7) {
            const bool a = x >= 64 && x < 128 && y >= 64 && y < 128;
            const bool b = x >= 128 && x < 192 && y >= 64 && y < 128;
            // The samples outside both parts matter as much as those inside: a fill that took the
            // whole 256 tile would show 33 or 44 where 0 is expected.
            ASSERT_EQ(img.getColor(x, y), a ? 33u : b ? 44u : 0u) << x << "," << y;
        }
    // Pixel data into the tile (4, 4), the corner of the second 256 tile.
    loadBytes(s, runBlock(1, 1, packBytes(tileBytes(1, 0)), 4096));
    // Tile 24 = 4 * 5 + 4 starts at pixel (256, 256), and only 44 of its 64 columns and rows lie
    // in the image. The row 40 from the top is stored row 23, giving 9 + 69 = 78 below.
    ASSERT_EQ(readMaskTileRun(s, img, 24, n), BLK_OK);
    EXPECT_EQ(img.getColor(256 + 5, 256 + 0), uint32_t(uint8_t(5 + 3 * 63)));
    EXPECT_EQ(img.getColor(256 + 9, 256 + 40), uint32_t(uint8_t(9 + 3 * 23)));
}

// The name's 16-bit length field counts the UTF-16 text and its two-byte
// terminator: 32766 units is the most it holds.
TEST(MaskFile, NamesKeepToWhatTheLengthFieldHolds) {
    const std::u16string pair = u"\U0001F600";
    struct Case {
        const char* what;
        std::u16string name;
        int32_t code;         // of the writer
        // With the terminator, 32766 units make 65534 bytes, and one unit more makes 65536, too
        // many for 16 bits. In the case of the pair across the limit, a cut at 32766 would leave
        // half a pair, so the reader goes back to 32765 units.
        std::u16string after; // the name read back, or the name the reader makes of a longer one
    } cases[] = {
        {"short", u"マスク1", BLK_OK, u"マスク1"},
        {"longest", std::u16string(32766, u'a'), BLK_OK, std::u16string(32766, u'a')},
        {"pair at the end", std::u16string(32764, u'a') + pair, BLK_OK, std::u16string(32764, u'a') + pair},
        {"one unit too many", std::u16string(32767, u'a'), MASK_ERR_NAME_LENGTH, std::u16string(32766, u'a')},
        {"pair across the limit", std::u16string(32765, u'a') + pair, MASK_ERR_NAME_LENGTH,
         std::u16string(32765, u'a')},
        {"far too long", std::u16string(40000, u'b'), MASK_ERR_NAME_LENGTH, std::u16string(32766, u'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMaskData m(0);
        // The byte count leaves out the terminator that utf16() adds, otherwise the title would
        // end in a zero character.
        m.title = utf16leToUtf8(utf16(c.name).data(), c.name.size() * 2);
        TMemoryStream s;
        EXPECT_EQ(writeMaskFile(s, m), c.code);
        std::vector<uint8_t> written = bytesOf(s);
        if (c.code == BLK_OK) {
            // The field and the block agree: the text, its terminator, padding to 4.
            ASSERT_GE(written.size(), 72u);
            EXPECT_EQ(getLE16(&written[60]), (c.name.size() + 1) * 2);
            // The block size is rounded up to a multiple of 4, while the length field is not. For
            // "マスク1" the field holds (4 + 1) * 2 = 10 and the block size is 72 + 12 = 84.
            EXPECT_EQ(getLE32(&written[4]), 72 + (((c.name.size() + 1) * 2 + 3) & ~size_t(3)));
        } else {
            // A name that is too long is refused before anything reaches the stream, so no partial
            // block is left behind.
            EXPECT_TRUE(written.empty());
            // What another writer might have stored: the reader cuts it.
            written = maskBlock(0, 0, 0, 0, 0, 0, 0, 0, utf16(c.name));
        }
        const LoadResult r = load(written);
        ASSERT_EQ(r.code, BLK_OK);
        EXPECT_EQ(r.mask()->title, utf16leToUtf8(utf16(c.after).data(), c.after.size() * 2));
        // What opened saves again.
        TMemoryStream again;
        // A name the reader has cut must be within the writer's limit, or a file could be opened
        // but not saved.
        EXPECT_EQ(writeMaskFile(again, *r.mask()), BLK_OK);
    }
}

// Each error the reader answers; the list stays as it was.
TEST(MaskFile, ReaderAnswersEachErrorFromACraftedBlock) {
    // The common base is a correct block: two tiles side by side, 128 x 64 pixels, four name
    // bytes, 84 bytes in all. Each case built on it changes one thing, so that the expected code
    // can be traced to that change.
    const std::vector<uint8_t> head = maskBlock(0, 1, 2, 1, 128, 64, 0, 0, utf16(u"m"));
    const auto withRuns = [&](std::vector<std::vector<uint8_t>> runs) {
        std::vector<uint8_t> b = head;
        for (auto& r : runs) b.insert(b.end(), r.begin(), r.end());
        return b;
    };
    const std::vector<uint8_t> packed2 = packBytes(tileBytes(2, 0));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    std::vector<Case> cases;
    // 40 bytes are the 8-byte head and only 32 of the 72 header bytes.
    cases.push_back({"short header", std::vector<uint8_t>(head.begin(), head.begin() + 40), BLK_SHORT_READ});
    {
        auto b = head;
        putLE16(b.data() + 8 + 54, 1);
        cases.push_back({"header version 1", b, BLK_BAD_VERSION});
    }
    {
        auto b = head;
        putLE32(b.data() + 4, 71);
        cases.push_back({"block smaller than its header", b, BLK_BAD_SIZE});
    }
    {
        auto b = head;
        // The block claims 400 name bytes, but the stream holds only four after the header. The
        // size field itself is plausible, so the failure shows up when reading.
        putLE32(b.data() + 4, 72 + 400);
        cases.push_back({"name beyond the stream", b, BLK_SHORT_READ});
    }
    cases.push_back(
        {"image side beyond the limit", maskBlock(0, 0, 0, 0, 40000, 10, 0, 0, {}), MASK_ERR_CREATE});
    cases.push_back({"run tiles of 64 x 32", withRuns({runBlock(2, 2, fillValues({1, 2}), 0, 64, 32)}),
                     MASK_ERR_TILE_SIZE});
    cases.push_back({"run of no tiles", withRuns({runBlock(2, 0, fillValues({1}), 0)}), MASK_ERR_EMPTY_RUN});
    cases.push_back({"encoding 3", withRuns({runBlock(3, 2, fillValues({1, 2}), 0)}), MASK_ERR_ENCODING});
    cases.push_back(
        {"unpacked size not n x 4096", withRuns({runBlock(1, 2, packed2, 2 * 4096 - 1)}), BLK_INCONSISTENT});
    {
        auto run = runBlock(1, 2, packed2, 2 * 4096);
        // Byte 24 is the packed size. It now claims one byte more than the block's own size leaves
        // for data.
        putLE32(run.data() + 24, uint32_t(packed2.size()) + 1);
        cases.push_back({"packed size beyond the block", withRuns({run}), BLK_INCONSISTENT});
    }
    {
        auto bad = packed2;
        // The damage sits in the middle of the packed data, with all sizes still correct, so only
        // unpacking can notice it.
        bad[bad.size() / 2] ^= 0x21;
        cases.push_back(
            {"damaged packed tiles", withRuns({runBlock(1, 2, bad, 2 * 4096)}), BLK_INCONSISTENT});
    }
    {
        auto run = runBlock(2, 2, fillValues({1, 2}), 0);
        // The block now has room for one fill value of four bytes, while the header still
        // announces two tiles.
        putLE32(run.data() + 4, 32 + 4);
        cases.push_back({"fill values beyond the block", withRuns({run}), BLK_INCONSISTENT});
    }
    cases.push_back(
        {"run longer than the grid", withRuns({runBlock(2, 3, fillValues({1, 2, 3}), 0)}), BLK_INCONSISTENT});
    {
        auto b = withRuns({runBlock(2, 2, fillValues({1, 2}), 0)});
        // 8 + 16 is the grid's width in tiles. 128 pixels need two tiles, so a stored 3
        // contradicts the image size.
        putLE32(b.data() + 8 + 16, 3);
        cases.push_back({"grid other than the image's", b, BLK_INCONSISTENT});
    }
    {
        auto run = runBlock(2, 2, fillValues({1, 2}), 0);
        run[3] = 'X';
        cases.push_back({"run with another tag", withRuns({run}), BLK_BAD_TAG});
    }
    {
        auto run = runBlock(2, 2, fillValues({1, 2}), 0);
        // The size field still says 40 bytes, but the last two are gone from the stream. This is a
        // short read, unlike the cases above where the fields contradict each other.
        run.pop_back();
        run.pop_back();
        cases.push_back({"run cut short", withRuns({run}), BLK_SHORT_READ});
    }
    {
        // A grid of 64 x 65 tiles has room, but no run may be that long.
        auto b = maskBlock(0, 1, 64, 65, 4096, 4160, 0, 0, utf16(u"m"));
        const auto run =
            runBlock(2, MASK_MAX_RUN_TILES + 1, std::vector<uint8_t>(4 * (MASK_MAX_RUN_TILES + 1)), 0);
        b.insert(b.end(), run.begin(), run.end());
        cases.push_back({"run longer than a run may be", b, BLK_INCONSISTENT});
    }
    // One of two tiles is filled when the stream ends. The reader wants runs until the grid is
    // full, so it looks for another one and finds no data.
    cases.push_back({"runs stop before the grid is full", withRuns({runBlock(2, 1, fillValues({1}), 0)}),
                     BLK_SHORT_READ});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult r = load(c.bytes);
        EXPECT_EQ(r.code, c.code);
        // A failed load must leave the list as it was, even when the error comes only after the
        // mask's header or some of its tiles were read.
        EXPECT_EQ(r.mngr->getMaskCount(), r.countBefore);
    }
    // Without a mask list.
    TMemoryStream s;
    loadBytes(s, withRuns({runBlock(2, 2, fillValues({1, 2}), 0)}));
    // Skips the 8-byte head by hand, as load() does. The body size 72 + 4 is the header plus "m"
    // and its terminator.
    s.Seek(8, soBeginning);
    EXPECT_EQ(loadMaskFile(s, static_cast<CMaskMngr*>(nullptr), 72 + 4, 2, nullptr), MASK_ERR_NO_MANAGER);
}

// The seed corpus of the fuzz target: its valid files load, its damaged
// ones are refused.
TEST(MaskFile, SeedCorpusLoadsAsNamed) {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(zulFixturesDir()) + "/qmsk")) {
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        TMemoryStream s;
        ASSERT_TRUE(s.LoadFromFile(e.path().string()));
        // The file name carries what the bytes alone do not say: "ansi" means file version 1, and
        // the prefix "valid_" means that the load must succeed.
        const LoadResult r = load(bytesOf(s), name.find("ansi") != std::string::npos ? 1 : 2);
        if (name.rfind("valid_", 0) == 0)
            EXPECT_EQ(r.code, BLK_OK);
        else
            EXPECT_NE(r.code, BLK_OK);
        ++files;
    }
    // Without a lower bound the test would also pass on an empty directory, where the loop checks
    // nothing.
    EXPECT_GE(files, 6);
}

// Tiles that cannot be had end a run; images of other tile sizes are not
// mask images of a document.
TEST(MaskFile, TilesThatCannotBeHadEndTheRun) {
    // Makes every tile allocation fail while the object lives. The destructor puts the former
    // function back even when a failed assertion leaves the test early, so later tests do not
    // inherit the refusal.
    struct RefuseTiles {
        TBlockAllocFunc prev = setBlockAllocFunc([](size_t) -> void* { return nullptr; });
        ~RefuseTiles() { setBlockAllocFunc(prev); }
    };
    const auto pixels = runBlock(1, 1, packBytes(tileBytes(1, 0)), 4096);
    const auto fill = runBlock(2, 1, fillValues({5}), 0);
    struct Case {
        const char* name;
        int32_t unit;
        std::vector<uint8_t> run;
        int32_t code;
    };
    const Case cases[] = {
        {"pixels into a 64 tile", 64, pixels, MASK_ERR_TILE_MISSING},
        {"pixels into a 256 tile", 256, pixels, MASK_ERR_BIG_TILE_MISSING},
        {"fill into a 256 tile", 256, fill, MASK_ERR_TILE_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockVCH img(300, 300, c.unit);
        TMemoryStream s;
        loadBytes(s, c.run);
        // Starts at -1 so that the 0 expected below can only come from the reader.
        int32_t n = -1;
        {
            // The image and the stream are set up before allocation is cut off, and the inner
            // scope restores it before the next case builds its own.
            RefuseTiles refuse;
            EXPECT_EQ(readMaskTileRun(s, img, 0, n), c.code);
        }
        EXPECT_EQ(n, 0);
    }
    // A fill into an uncommitted 64 tile needs no memory.
    {
        CBlockVCH img(300, 300, 64);
        TMemoryStream s;
        loadBytes(s, fill);
        int32_t n = 0;
        RefuseTiles refuse;
        // The same fill fails above in a 256 tile, because it covers only a part of it and needs
        // real pixels for the rest. A whole 64 tile can keep the value alone.
        EXPECT_EQ(readMaskTileRun(s, img, 0, n), BLK_OK);
        EXPECT_EQ(img.getColor(10, 10), 5u);
    }
    // The run itself says 64 x 64 and is correct. Here the image's tile size is what gets refused,
    // with the same code as a run of the wrong tile size.
    CBlockVCH img32(300, 300, 32);
    TMemoryStream s;
    loadBytes(s, fill);
    int32_t n = 0;
    EXPECT_EQ(readMaskTileRun(s, img32, 0, n), MASK_ERR_TILE_SIZE);
}

TEST(MaskFile, ADocumentTakesTheMaskAtTheEndOfItsList) {
    ScopedUiServices ui;
    auto paper = makeNewPicture(120, 80);
    CMaskMngr* masks = paper->masks();
    ASSERT_NE(masks, nullptr);
    const int32_t before = masks->getMaskCount();
    CMaskData mask(0, 120, 80);
    mask.maskTC->fillArea(sBox{0, 0, 60, 80}, 255);
    mask.title = "half";
    TMemoryStream s;
    ASSERT_EQ(writeMaskFile(s, mask), BLK_OK);
    s.Seek(8, soBeginning);
    // The document overload also expects the stream just past the 8-byte head, and the body size
    // is taken from byte 4 of the written block.
    ASSERT_EQ(loadMaskFile(s, *paper, getLE32(s.Memory() + 4), 2, nullptr), BLK_OK);
    ASSERT_EQ(masks->getMaskCount(), before + 1);
    // The count before loading is also the index of the appended mask, which is why it serves for
    // both the lookup and the index check.
    const CMaskData* got = masks->getMask(before);
    EXPECT_EQ(got->title, "half");
    EXPECT_EQ(got->index, before);
    // Columns 59 and 60 lie on either side of the filled box's edge, so a shift by a single pixel
    // would fail.
    EXPECT_EQ(got->maskTC->getColor(59, 40), 255u);
    EXPECT_EQ(got->maskTC->getColor(60, 40), 0u);
    // The preview shows the left half selected.
    ASSERT_NE(got->previewTC, nullptr);
    EXPECT_NE(got->previewTC->getColor(1, got->previewTC->m_dwHeight / 2),
              got->previewTC->getColor(got->previewTC->m_dwWidth - 2, got->previewTC->m_dwHeight / 2));
}
