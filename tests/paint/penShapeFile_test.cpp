// Nib collection files (".psh") and the nib manager.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paint/penShapeFile.h"
#include "paint/penShapeMngr.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "presetFileTestSupport.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

using presettest::Bytes;
using presettest::cat;
using presettest::utf16;
using presettest::writeFile;

// ---- files built by hand from the record tables ----

Bytes fileHeader(uint16_t count, int16_t current, uint32_t version = 1, uint32_t headerSize = 24,
                 const char* tag = "PSST") {
    // A default header takes 32 bytes in the file: 8 bytes of tag and size field, then the 24 that
    // headerSize states. The defaults form a header the reader accepts, so an error case changes
    // one argument at a time.
    return presettest::presetFileHeader(tag, count, current, version, headerSize);
}

// One nib entry in the units of the file: degree is in tenths, so 450 is 45 degrees, and type 0 is
// a standard nib, 1 an image nib. The defaults give a readable nib with an empty name. Tests set
// just the fields they are about, and the two override fields let the stated lengths disagree with
// the bytes really written.
struct Entry {
    uint8_t type = 0;
    uint16_t version = 2;
    uint8_t mapType = GMAP_LINEAR;
    uint16_t mapFlat = 0, mapAdd = 0;
    uint16_t radius = 1000, radiusMin = 1000, flat = 1000, degree = 0;
    uint32_t antiOff = 0;
    uint8_t airMap = 0, smooth = 0;
    uint32_t zoom = 0;
    Bytes name;
    uint32_t extra = 0;        // bytes after the name inside the block
    // Any negative value means that nibBlock works the size out; 0 and up is written as it stands,
    // whatever the block really holds.
    int32_t sizeOverride = -1; // the block's size field
    int32_t nameLenOverride = -1;
};

// Lays out tag, size, the 120-byte entry header, the name and the extra bytes. The offsets on h
// count from after the 8-byte block head, so h + 40 is byte 48 of the block. An image nib needs
// its channel block appended by the caller.
Bytes nibBlock(const Entry& e, const char* tag = "PSHP") {
    // Zero filled, so the gaps between the fields set below have a known content.
    Bytes b(8 + 120, 0);
    std::memcpy(b.data(), tag, 4);
    // The size leaves out the 8 bytes of tag and size field: a 6-byte name with 6 extra bytes
    // gives 132 in a block of 140.
    const uint32_t size = uint32_t(120 + e.name.size() + e.extra);
    putLE32(b.data() + 4, e.sizeOverride >= 0 ? uint32_t(e.sizeOverride) : size);
    uint8_t* h = b.data() + 8;
    h[0] = e.type;
    // The length is in bytes, not characters: three UTF-16 units are stored as 6.
    putLE16(h + 2, e.nameLenOverride >= 0 ? uint16_t(e.nameLenOverride) : uint16_t(e.name.size()));
    putLE16(h + 4, e.version);
    h[16] = e.mapType;
    putLE16(h + 20, e.mapFlat);
    putLE16(h + 22, e.mapAdd);
    putLE16(h + 40, e.radius);
    putLE16(h + 42, e.radiusMin);
    putLE16(h + 44, e.flat);
    putLE16(h + 46, e.degree);
    putLE32(h + 64, e.antiOff);
    h[76] = e.airMap;
    h[77] = e.smooth;
    putLE32(h + 88, e.zoom);
    b.insert(b.end(), e.name.begin(), e.name.end());
    // A filler other than zero, so that a reader running past the name picks up visible rubbish
    // instead of harmless zeros.
    b.insert(b.end(), e.extra, 0xEE);
    return b;
}

int32_t readBytes(const Bytes& b, SPenShapeCollection& out) {
    return presettest::readBytes(b, out, readPenShapeCollection);
}

Bytes writeBytes(const std::vector<const CPenShapeObj*>& entries, int32_t cur) {
    return presettest::writeBytes(entries, cur, writePenShapeCollection);
}

// The pointers are borrowed from the collection, which has to outlive the view.
std::vector<const CPenShapeObj*> view(const SPenShapeCollection& c) {
    return presettest::view(c.nibs);
}

// Neighbouring pixels differ along both axes, so a shifted row or swapped sides would show: (10,
// 3) gives 310 + 21 = 331, stored as 75.
std::unique_ptr<TChannel> patterned(int32_t w, int32_t h) {
    auto ch = std::make_unique<TChannel>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch->seek(x, y) = uint8_t((x * 31 + y * 7) & 0xFF);
    return ch;
}

// Built with the channel writer, not by hand; the image tests that use it check the nib entry
// around the channel, not the channel layout itself. EXPECT is used because ASSERT needs a
// function that returns void.
Bytes channelBlock(const TChannel& ch) {
    TMemoryStream s;
    EXPECT_EQ(writeChannelBlock(s, ch, QTNL_CONTENT_CHANNEL, sSize{0, 0}), BLK_OK);
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Compares row by row through seek, over the width only, so bytes a channel may keep between its
// rows play no part.
bool sameChannel(const TChannel& a, const TChannel& b) {
    if (a.m_dwWidth != b.m_dwWidth || a.m_dwHeight != b.m_dwHeight) return false;
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        if (std::memcmp(a.seek(0, y), b.seek(0, y), size_t(a.m_dwWidth)) != 0) return false;
    return true;
}

} // namespace

TEST(PenShapeFile, ReadsAStandardEntryBuiltFromTheRecordTable) {
    Entry e;
    e.mapType = GMAP_PINTOP;
    e.mapFlat = 250;
    e.mapAdd = 125;
    e.radius = 2345;
    e.radiusMin = 600;
    e.flat = 700;
    e.degree = 3301; // an angle stored by an older build stays as stored
    e.antiOff = 1;
    e.airMap = ABMAP_ROUNDTOP;
    e.smooth = 1;
    e.name = utf16(u"丸ペン");
    e.extra = 6; // a newer writer's bytes, skipped
    SPenShapeCollection c;
    ASSERT_EQ(readBytes(cat({fileHeader(1, 0), nibBlock(e)}), c), PSH_OK);
    ASSERT_EQ(c.nibs.size(), 1u);
    const CPenShapeObj& n = *c.nibs[0];
    EXPECT_TRUE(n.enable);
    EXPECT_EQ(n.shapeType, pstStd);
    EXPECT_EQ(n.gradMap, (SGradeMapParam{GMAP_PINTOP, 250, 125}));
    EXPECT_EQ(n.penParam, (SPenParam{2345, 700, 3301, 600}));
    EXPECT_EQ(n.penAttr.antiOff, 1);
    EXPECT_EQ(n.Qs2PenAttr, (TQs2PenAttr{ABMAP_ROUNDTOP, true}));
    EXPECT_EQ(n.Fname, "丸ペン");
    // This is the count promised by the file header, not the number of nibs read; the two differ
    // once a nib is skipped.
    EXPECT_EQ(c.expected, 1);
}

TEST(PenShapeFile, OlderEntriesHaveCodePageNames) {
    // File version and entry version are both 0 here. The name length still counts bytes: five for
    // three characters.
    Entry e;
    e.version = 0;
    e.name = {0x83, 0x79, 0x83, 0x93, 'A'}; // "ペンA" in code page 932
    SPenShapeCollection c;
    ASSERT_EQ(readBytes(cat({fileHeader(1, 0, 0), nibBlock(e)}), c), PSH_OK);
    EXPECT_EQ(c.nibs[0]->Fname, "ペンA");
}

TEST(PenShapeFile, StoredFlatZeroIsReadAsTheSmallestFlat) {
    Entry e;
    e.flat = 0;
    SPenShapeCollection c;
    ASSERT_EQ(readBytes(cat({fileHeader(1, 0), nibBlock(e)}), c), PSH_OK);
    EXPECT_EQ(c.nibs[0]->penParam.flatRate, PEN_FLAT_RATE_MIN);
}

TEST(PenShapeFile, WriteReadWriteIsByteIdenticalForTheDefaultNibs) {
    CPenShapeMngr m;
    ASSERT_EQ(m.appendDefaultShapes(), 7);
    for (int32_t i = 0; i < 7; ++i) m.getObj(i)->Fname = "nib " + std::to_string(i) + (i == 3 ? " 円" : "");
    m.getObj(2)->setFormerData({ABMAP_CIRCLE, true});
    SPenParam p = m.getObj(4)->penParam;
    setPenParamDegree(p, -30.0f);
    setPenParamFlat(p, 0.35f);
    m.getObj(4)->setData(nullptr, &p, nullptr);
    std::vector<const CPenShapeObj*> nibs;
    for (int32_t i = 0; i < 7; ++i) nibs.push_back(m.getObj(i));
    const Bytes first = writeBytes(nibs, 3);
    // The 32-byte file header, seven blocks of 8 + 120 bytes, and the names at two bytes a unit:
    // six names of 5 units and one of 7 make 37 units, 74 bytes, so 1002 in total.
    ASSERT_EQ(first.size(), 32u + 7u * 128u + 2u * (6 * 5 + 7));

    SPenShapeCollection c;
    ASSERT_EQ(readBytes(first, c), PSH_OK);
    ASSERT_EQ(c.nibs.size(), 7u);
    EXPECT_EQ(c.curIndex, 3);
    for (int32_t i = 0; i < 7; ++i) {
        SPenShapeData a, b;
        ASSERT_TRUE(m.getObj(i)->getData(a));
        ASSERT_TRUE(c.nibs[size_t(i)]->getData(b));
        EXPECT_EQ(a.map, b.map) << i;
        EXPECT_EQ(a.param, b.param) << i;
        EXPECT_EQ(a.attr, b.attr) << i;
        EXPECT_EQ(c.nibs[size_t(i)]->Fname, m.getObj(i)->Fname);
        EXPECT_EQ(c.nibs[size_t(i)]->Qs2PenAttr, m.getObj(i)->Qs2PenAttr);
    }
    // The angle set as -30 degrees is kept as a positive turn in tenths: 360 - 30 = 330, stored as
    // 3300.
    EXPECT_EQ(c.nibs[4]->penParam.degree, 3300);
    // Writing what was read has to give the same bytes again. This also catches a stored value
    // that the reader drops and that the comparisons above do not look at.
    EXPECT_EQ(writeBytes(view(c), c.curIndex), first);
}

TEST(PenShapeFile, ReadsAnImageEntryBuiltFromTheRecordTable) {
    auto ch = patterned(300, 100);
    Entry e;
    e.type = 1;
    e.zoom = 50;
    e.flat = 600;
    e.degree = 450;
    e.radius = 1; // replaced by the zoom
    e.name = utf16(u"img");
    SPenShapeCollection c;
    ASSERT_EQ(readBytes(cat({fileHeader(1, 0), nibBlock(e), channelBlock(*ch)}), c), PSH_OK);
    ASSERT_EQ(c.nibs.size(), 1u);
    const CPenShapeObj& n = *c.nibs[0];
    ASSERT_TRUE(n.hasImage());
    EXPECT_TRUE(sameChannel(*n.shapeCH, *ch));
    // The entry sets no zoom range, so the reader has to work it out from the size of the image.
    EXPECT_EQ(n.zoomRng, (sRange{4, 170}));
    EXPECT_EQ(n.zoomRate, 50);
    // The stored radius 1 gives way to 100 times the zoom: 50 becomes 5000. Flat, degree and
    // smallest radius are still taken from the entry.
    EXPECT_EQ(n.penParam, (SPenParam{5000, 600, 450, 1000}));
    EXPECT_EQ(n.Fname, "img");
}

TEST(PenShapeFile, AnImageOfNoSizeIsSkipped) {
    // A channel block whose width field says 0 (the zoom range would divide
    // by it).
    Bytes image = channelBlock(*patterned(4, 4));
    // Only the width is changed, not the length of the block, so the following nib still starts
    // where the reader looks for it.
    putLE32(image.data() + 8 + 16, 0);
    Entry e;
    e.type = 1;
    e.zoom = 100;
    Entry good;
    good.radius = 555;
    SPenShapeCollection c;
    ASSERT_EQ(readBytes(cat({fileHeader(2, 0), nibBlock(e), image, nibBlock(good)}), c), PSH_OK);
    ASSERT_EQ(c.nibs.size(), 1u);
    EXPECT_EQ(c.nibs[0]->penParam.radius, 555);
}

TEST(PenShapeFile, ImageNibsSurviveTheRoundTrip) {
    CPenShapeMngr m;
    m.makeDefault();
    auto nib = std::make_unique<CPenShapeObj>();
    // In order: radius, flat, degree, smallest radius. The radius can stay 0 because for an image
    // nib it follows from the zoom.
    SPenParam p{0, 500, 300, 400};
    nib->setData(nullptr, &p, nullptr);
    ASSERT_TRUE(nib->attachImage(patterned(300, 100), false));
    ASSERT_TRUE(nib->changeZoom(120));
    nib->Fname = "墨";
    // The manager takes the nib over, so nib is empty from here on and is reached through
    // getObj(2).
    ASSERT_EQ(m.insertShape(2, std::move(nib)), 2);
    auto tiny = std::make_unique<CPenShapeObj>();
    tiny->setData(nullptr, nullptr, nullptr);
    ASSERT_TRUE(tiny->attachImage(patterned(2, 3), true));
    m.appendShape(std::move(tiny));
    std::vector<const CPenShapeObj*> nibs;
    for (int32_t i = 0; i < m.count(); ++i) nibs.push_back(m.getObj(i));
    const Bytes first = writeBytes(nibs, 2);

    SPenShapeCollection c;
    ASSERT_EQ(readBytes(first, c), PSH_OK);
    ASSERT_EQ(int32_t(c.nibs.size()), m.count());
    for (int32_t i = 0; i < m.count(); ++i) {
        const CPenShapeObj& a = *m.getObj(i);
        const CPenShapeObj& b = *c.nibs[size_t(i)];
        ASSERT_EQ(a.hasImage(), b.hasImage()) << i;
        // The reader derives an image nib's radius from its zoom, so this holds only if the source
        // nib's radius was already in step with its zoom when it was written.
        EXPECT_EQ(a.penParam, b.penParam) << i;
        EXPECT_EQ(a.gradMap, b.gradMap) << i;
        // A standard nib has no channel, and the comparison below dereferences both.
        if (!a.hasImage()) continue;
        EXPECT_TRUE(sameChannel(*a.shapeCH, *b.shapeCH)) << i;
        EXPECT_EQ(a.zoomRate, b.zoomRate) << i;
        EXPECT_EQ(a.zoomRng, b.zoomRng) << i;
    }
    EXPECT_EQ(c.nibs[2]->zoomRate, 120);
    EXPECT_EQ(c.nibs[2]->Fname, "墨");
    EXPECT_EQ(writeBytes(view(c), c.curIndex), first);
}

TEST(PenShapeFile, HeaderAndBlockErrors) {
    Entry good;
    const Bytes block = nibBlock(good);
    const Bytes header = fileHeader(1, 0);
    Bytes truncatedBlock = block;
    // Cuts inside the entry header: 42 bytes are left after the block head, while the size field
    // still says 120.
    truncatedBlock.resize(50);
    Entry tooBig;
    tooBig.sizeOverride = 5000;
    struct Case {
        const char* what;
        Bytes file;
        int32_t code;
    } cases[] = {
        {"short header", Bytes(header.begin(), header.begin() + 20), PSH_SHORT_READ},
        {"wrong tag", cat({fileHeader(1, 0, 1, 24, "PMST"), block}), PSH_BAD_TAG},
        {"wrong header size", cat({fileHeader(1, 0, 1, 32), block}), PSH_BAD_HEADER_SIZE},
        {"file version 2", cat({fileHeader(1, 0, 2), block}), PSH_BAD_VERSION},
        {"no nibs", cat({fileHeader(0, 0), block}), PSH_EMPTY},
        {"header only", fileHeader(1, 0), PSH_EMPTY},
        {"block past the end", cat({fileHeader(1, 0), nibBlock(tooBig)}), PSH_BAD_SIZE},
        {"short block header", cat({fileHeader(2, 0), block, Bytes{'P', 'S'}}), PSH_SHORT_READ},
        {"entry cut short", cat({fileHeader(1, 0), truncatedBlock}), PSH_BAD_SIZE},
    };
    for (const Case& c : cases) {
        SPenShapeCollection out;
        EXPECT_EQ(readBytes(c.file, out), c.code) << c.what;
        // An error in the file's structure discards the nibs already read too: in the "short block
        // header" case the first block is complete, yet the list must come back empty.
        EXPECT_TRUE(out.nibs.empty()) << c.what;
    }
}

TEST(PenShapeFile, UnreadableNibsAreSkippedAndCounted) {
    Entry type2;
    type2.type = 2;
    Entry version3;
    version3.version = 3;
    Entry small;
    // Smaller than the 120-byte entry header. Skipping by the stated 100 leaves 20 zero bytes of
    // that header; with the 20 appended in the table they make 40, which read as five empty
    // foreign blocks of 8 bytes, and the reader arrives exactly at the good nib. Change either
    // number and the blocks no longer line up.
    small.sizeOverride = 100;
    small.extra = 0;
    Entry longName;
    longName.name = utf16(u"ab");
    // The entry holds 4 bytes of name, so a length of 9 would reach 5 bytes past its end.
    longName.nameLenOverride = 9;
    Entry good;
    good.radius = 777;
    Entry image; // an image nib whose image block is broken
    image.type = 1;
    image.zoom = 100;
    // A channel block head with the right tag and a size of 0: there is nothing after it to build
    // an image from.
    Bytes brokenImage(8, 0);
    std::memcpy(brokenImage.data(), "QTNL", 4);
    struct Case {
        const char* what;
        Bytes blocks;
        int32_t promised;
    } cases[] = {
        {"type 2", nibBlock(type2), 2},
        {"entry version 3", nibBlock(version3), 2},
        {"entry smaller than its header", cat({nibBlock(small), Bytes(20, 0)}), 2},
        {"name past the entry", nibBlock(longName), 2},
        {"image block broken", cat({nibBlock(image), brokenImage}), 2},
    };
    for (const Case& c : cases) {
        SPenShapeCollection out;
        // The good nib comes after the broken one, so the test also proves that the reader finds
        // its place again after a skip.
        ASSERT_EQ(readBytes(cat({fileHeader(uint16_t(c.promised), 1), c.blocks, nibBlock(good)}), out),
                  PSH_OK)
            << c.what;
        ASSERT_EQ(out.nibs.size(), 1u) << c.what;
        EXPECT_EQ(out.nibs[0]->penParam.radius, 777) << c.what;
        // The skipped nib stays in the promised count; the difference to nibs.size() is the number
        // lost.
        EXPECT_EQ(out.expected, 2) << c.what;
        // Alone in its file, nothing is read at all.
        EXPECT_EQ(readBytes(cat({fileHeader(1, 0), c.blocks}), out), PSH_EMPTY) << c.what;
    }
}

TEST(PenShapeFile, ForeignBlocksAreSkippedWithoutCounting) {
    Entry a, b;
    a.radius = 100;
    b.radius = 200;
    Bytes foreign(8 + 12, 0x55);
    std::memcpy(foreign.data(), "XTRA", 4);
    putLE32(foreign.data() + 4, 12);
    SPenShapeCollection out;
    // The header promises two nibs and three blocks follow. If the foreign block counted as one of
    // the two, the second nib would never be read.
    ASSERT_EQ(readBytes(cat({fileHeader(2, 0), nibBlock(a), foreign, nibBlock(b)}), out), PSH_OK);
    ASSERT_EQ(out.nibs.size(), 2u);
    EXPECT_EQ(out.nibs[1]->penParam.radius, 200);
}

TEST(PenShapeFile, WriterRefusesMoreNibsThanTheCountHolds) {
    CPenShapeObj nib;
    // One more than the 65535 a 16-bit count can hold. The same nib is repeated, since only the
    // number matters.
    std::vector<const CPenShapeObj*> many(65536, &nib);
    TMemoryStream s;
    EXPECT_EQ(writePenShapeCollection(s, many, 0), PSH_WRITE_FAILED);
}

// ---- the manager ----

TEST(PenShapeMngr, CurrentIndexMayBeNoneOnlyThroughTheExForm) {
    // Runs as one sequence on a single manager, so each step relies on the list and the current
    // index left by the ones before it.
    CPenShapeMngr m;
    int32_t fired = 0;
    m.FOnChange = [&fired] { ++fired; };
    EXPECT_TRUE(m.setCurIndexEx(-1));
    EXPECT_FALSE(m.setCurIndex(-1));
    EXPECT_EQ(fired, 2); // the handler fires in any case
    // Index 0 is refused while the list is empty; only -1 is valid then.
    EXPECT_FALSE(m.setCurIndexEx(0));
    EXPECT_EQ(m.appendDefaultShapes(), 7);
    // Appending to an empty list moves the current index from none to the first nib.
    EXPECT_EQ(m.getCurIndex(), 0);
    SPenShapeData d;
    ASSERT_TRUE(m.getCurData(d));
    EXPECT_EQ(d.param.radius, 100);
    ASSERT_TRUE(m.setCurIndex(6));
    ASSERT_TRUE(m.deleteShape(6));
    // Deleting the current nib at the end of the list moves the index back to the new last one.
    EXPECT_EQ(m.getCurIndex(), 5);
    EXPECT_FALSE(m.deleteShape(6));
    EXPECT_TRUE(m.Modified());
    // Six nibs are left, so position 7 would leave a gap; nothing is inserted.
    EXPECT_EQ(m.insertShape(7, std::make_unique<CPenShapeObj>()), -1);
    const int32_t id = m.getObj(2)->Fid;
    int32_t index = -1;
    EXPECT_EQ(m.getObjFromID(id, index), m.getObj(2));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(m.appendShapeDup(*m.getObj(1)), 6);
    EXPECT_NE(m.getObj(6)->Fid, m.getObj(1)->Fid);
    // The number of nibs removed: seven defaults, less the deleted one, plus the duplicate.
    EXPECT_EQ(m.reset(), 7);
    EXPECT_EQ(m.getCurIndex(), -1);
    EXPECT_TRUE(m.makeDefault());
    EXPECT_FALSE(m.Modified());
}

TEST(PenShapeMngr, SaveAndLoadThroughAFile) {
    TempDir dir;
    const std::string path = dir.file("set.psh");
    CPenShapeMngr a;
    a.makeDefault();
    a.setCurIndex(4);
    ASSERT_EQ(a.save(path), PSH_OK);
    CPenShapeMngr b;
    b.makeDefault();
    ScopedUiServices ui;
    // Appending changes the list against any file, so it counts as modified; the replacing load
    // below takes over the file's current index and path and clears the flag.
    ASSERT_TRUE(b.load(path, true)); // appended
    EXPECT_EQ(b.count(), 14);
    EXPECT_TRUE(b.Modified());
    ASSERT_TRUE(b.load(path, false));
    EXPECT_EQ(b.count(), 7);
    EXPECT_EQ(b.getCurIndex(), 4);
    EXPECT_EQ(b.LastPath(), path);
    EXPECT_FALSE(b.Modified());
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST(PenShapeMngr, AFailedLoadLeavesTheListAndWarns) {
    TempDir dir;
    const std::string path = dir.file("bad.psh");
    Entry e;
    e.type = 2;
    writeFile(path, cat({fileHeader(1, 0), nibBlock(e)}));
    CPenShapeMngr m;
    m.makeDefault();
    // A count of 7 would also fit a list rebuilt from the defaults. The id shows that the first
    // nib is still the same object.
    const int32_t first = m.getObj(0)->Fid;
    ScopedUiServices ui;
    // The only nib is skipped as unreadable, which makes the file count as empty, and that is a
    // failure, not a partial load.
    EXPECT_FALSE(m.load(path, false));
    EXPECT_EQ(m.count(), 7);
    EXPECT_EQ(m.getObj(0)->Fid, first);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "ペン先集の読み込みに失敗しました (err=37)");
    EXPECT_FALSE(m.load(dir.file("missing.psh"), false));
    EXPECT_EQ(ui.ui.warnings.back(), "ペン先集の読み込みに失敗しました (err=4)");
}

TEST(PenShapeMngr, APartialLoadKeepsWhatWasReadAndSaysHowManyWereLost) {
    TempDir dir;
    const std::string path = dir.file("part.psh");
    Entry bad, good;
    bad.type = 2;
    // Three promised and one read, so two are reported lost. With a bad nib on either side, the
    // load has to carry on past the first one.
    writeFile(path, cat({fileHeader(3, 0), nibBlock(bad), nibBlock(good), nibBlock(bad)}));
    CPenShapeMngr m;
    ScopedUiServices ui;
    EXPECT_TRUE(m.load(path, false));
    EXPECT_EQ(m.count(), 1);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "2個のペン先集が読み込めませんでした");
}

TEST(PenShapeMngr, LoadDefaultSeedsFromTheProgramFolderOnce) {
    TempDir dir;
    SPresetFolders folders{dir.file("user"), dir.file("app"), true};
    std::filesystem::create_directories(dir.file("app/preset"));
    CPenShapeMngr seed;
    seed.makeDefault();
    // Six nibs instead of seven, so that the seed can be told apart from the built-in defaults.
    seed.deleteShape(0);
    ASSERT_EQ(seed.save(dir.file("app/preset/default.psh")), PSH_OK);

    ScopedUiServices ui;
    CPenShapeMngr m;
    std::string nibFile;
    ASSERT_TRUE(m.loadDefault(true, nibFile, folders));
    EXPECT_EQ(nibFile, dir.file("user/default.psh"));
    EXPECT_EQ(m.count(), 6);
    // The user's copy is not overwritten by the seed any more.
    m.deleteShape(0);
    ASSERT_EQ(m.save(nibFile), PSH_OK);
    CPenShapeMngr again;
    std::string none = dir.file("gone.psh");
    ASSERT_TRUE(again.loadDefault(true, none, folders));
    // Five is the user's saved copy; six would mean that the seed was copied again, seven that the
    // built-in nibs were used. The missing path in none does not stop the user's file from being
    // found.
    EXPECT_EQ(again.count(), 5);
}

TEST(PenShapeMngr, LoadDefaultFallsBackToTheBuiltInNibs) {
    TempDir dir;
    SPresetFolders folders{dir.file("user"), dir.file("app"), false};
    ScopedUiServices ui;
    CPenShapeMngr m;
    std::string nibFile = dir.file("nowhere.psh");
    m.setLastPath("x");
    // False means that no file was loaded, even though the list is filled with the built-in nibs.
    // Both the caller's path and the last path are cleared, so neither goes on naming a file these
    // nibs did not come from.
    EXPECT_FALSE(m.loadDefault(true, nibFile, folders));
    EXPECT_EQ(m.count(), 7);
    EXPECT_TRUE(nibFile.empty());
    EXPECT_TRUE(m.LastPath().empty());
    CPenShapeMngr empty;
    std::string f2;
    // With false as first argument there is no fall-back to the built-in nibs, and the list stays
    // empty.
    EXPECT_FALSE(empty.loadDefault(false, f2, folders));
    EXPECT_EQ(empty.count(), 0);
}
