// Tone-set files: a byte-exact round trip, files built by hand from the
// record tables, and the damaged and partial files the reader must survive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "paint/patBlockHeader.h"
#include "paint/patMngr.h"
#include "paint/toneSetFile.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/vorsa/vorsa.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void putTag(Bytes& b, const char* tag) {
    // Grown then copied: GCC 12 misreads a range insert as an overflow.
    const size_t at = b.size();
    b.resize(at + 4);
    std::memcpy(b.data() + at, tag, 4);
}
void putFloat(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}

// The file header: tag, header size, kind, version, count, current index.
Bytes fileHeader(uint16_t count, int16_t current, uint16_t version = 1, uint16_t kind = 0,
                 const char* tag = "PTST", uint32_t size = 24) {
    Bytes b;
    putTag(b, tag);
    put32(b, size);
    put16(b, kind);
    put16(b, version);
    put16(b, count);
    put16(b, uint16_t(current));
    b.resize(32, 0);
    return b;
}

struct Entry {
    uint16_t kind = 0;
    uint16_t version = 2;
    uint16_t bits = 8;
    uint32_t flags = 256;
    int32_t zoom = 100;
    int32_t ofsX = 0, ofsY = 0;
    int32_t width = 4, height = 3;
    // screentone fields
    int32_t pattern = 0;
    float dpi = 0, line = 0, percent = 0, degree = 0;
    int32_t band = 0;
    Bytes name;          // as stored
    Bytes extra;         // bytes after the name inside the block
    int32_t sizeFix = 0; // added to the block size field
};

// A "QPAT" block as the record table lays it out.
Bytes entryBlock(const Entry& e) {
    Bytes b;
    putTag(b, "QPAT");
    put32(b, uint32_t(72 + int32_t(e.name.size()) + int32_t(e.extra.size()) + e.sizeFix));
    put16(b, e.bits);
    put16(b, e.kind);
    put16(b, uint16_t(e.name.size()));
    put16(b, e.version);
    put32(b, e.flags);
    put32(b, uint32_t(e.zoom));
    put32(b, uint32_t(e.ofsX));
    put32(b, uint32_t(e.ofsY));
    put32(b, uint32_t(e.width));
    put32(b, uint32_t(e.height));
    b.resize(b.size() + 8, 0);
    put32(b, uint32_t(e.pattern));
    putFloat(b, e.dpi);
    putFloat(b, e.line);
    putFloat(b, e.percent);
    putFloat(b, e.degree);
    put32(b, uint32_t(e.band));
    b.resize(b.size() + 8, 0);
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.extra.begin(), e.extra.end());
    return b;
}

// The bytes of a w x h channel whose pixel (x, y) is f(x, y), in the
// channel's own row order (bottom row first).
template <class F> Bytes channelBytes(int32_t w, int32_t h, F f) {
    Bytes b;
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = 0; x < w; ++x) b.push_back(uint8_t(f(x, y)));
    return b;
}

// An image block: "QTNL", block size, the 40-byte descriptor {kind 1,
// content type, reserved, extent, width, height, payload size, data size,
// reserved}, the packed data, zeros to a multiple of 4 of the file position.
Bytes imageBlock(size_t filePos, int32_t w, int32_t h, const Bytes& data, uint16_t content = 2) {
    uint8_t* packed = nullptr;
    uint32_t capacity = 0;
    VDllCompressParam param{nullptr, nullptr, [](void* b, size_t n) { return std::realloc(b, n); }, 0};
    EXPECT_EQ(vdllPack(data.data(), uint32_t(data.size()), &packed, &capacity, &param), VDLLERR_NOTHING);
    const uint32_t n = param.result;
    Bytes b;
    putTag(b, "QTNL");
    const size_t end = filePos + 48 + n;
    const uint32_t pad = uint32_t((4 - end % 4) % 4);
    put32(b, 40 + n + pad);
    put16(b, 1);
    put16(b, content);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    put32(b, n);
    put32(b, uint32_t(data.size()));
    b.resize(b.size() + 8, 0);
    b.insert(b.end(), packed, packed + n);
    b.resize(b.size() + pad, 0);
    std::free(packed);
    return b;
}

Bytes utf16(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) put16(b, uint16_t(c));
    return b;
}

struct File {
    Bytes bytes;
    File& add(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // An entry and its image block.
    File& pattern(const Entry& e, const Bytes* data = nullptr, uint16_t content = 2) {
        add(entryBlock(e));
        const Bytes d =
            data ? *data : channelBytes(e.width, e.height, [](int32_t x, int32_t y) { return x * 40 + y; });
        return add(imageBlock(bytes.size(), e.width, e.height, d, content));
    }
};

int32_t readBytes(const Bytes& b, CToneMngr& m, bool append, int32_t* missing,
                  const std::string& path = "mem") {
    TMemoryStream s;
    s.WriteBuffer(b.data(), int64_t(b.size()));
    s.SetPosition(0);
    return readToneCollection(s, m, append, path, missing);
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Entry toneEntry() {
    Entry e;
    e.kind = 1;
    e.flags = 1;
    e.width = e.height = 64;
    e.pattern = tptDiamond;
    e.dpi = 300;
    e.line = 50;
    e.percent = 20;
    e.degree = 45;
    e.band = 7;
    e.zoom = 150;
    e.ofsX = 5;
    e.ofsY = 9;
    return e;
}

} // namespace

TEST(ToneSetFile, SaveLoadSaveIsByteForByte) {
    TempDir dir;
    CToneMngr a;
    TChannel ch(10, 7);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 10; ++x) *ch.seek(x, y) = uint8_t(x * 25 + y);
    const TPoint ofs{3, 4};
    ASSERT_EQ(a.appendPattern(ch, 150, &ofs), 0);
    a.getPattern(0)->setName("点々");
    static_cast<CPat8*>(a.getPattern(0))->Fnega = true;
    SToneAttr t;
    t.pattern = tptRound;
    t.dpi = 300;
    t.line = 40;
    t.percent = 35;
    t.degree = 30;
    t.band = 4;
    t.genName = true;
    t.name = "網 7.5px";
    ASSERT_EQ(a.appendTone(t, true, nullptr), 1);
    a.getPattern(1)->ofs = {11, 22};
    a.getPattern(1)->setZoom(120);
    ASSERT_EQ(a.appendPattern(64, 64, 16.0f, 3.0f), 2);
    a.setCurPat(1);

    ASSERT_EQ(a.save(dir.file("a.qts")), 0);
    EXPECT_FALSE(a.Modified());
    EXPECT_EQ(a.LastPath(), dir.file("a.qts"));

    CToneMngr b;
    ASSERT_TRUE(b.load(dir.file("a.qts"), false));
    ASSERT_EQ(b.count(), 3);
    EXPECT_EQ(b.curIndex(), 1);
    EXPECT_FALSE(b.Modified());
    EXPECT_EQ(b.LastPath(), dir.file("a.qts"));
    const auto* p0 = static_cast<const CPat8*>(b.getPattern(0));
    EXPECT_EQ(p0->Fname, "点々");
    EXPECT_TRUE(p0->Fnega);
    EXPECT_EQ(p0->zoom, 150);
    EXPECT_EQ(p0->ofs, ofs);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(p0->memCH.getColor(x, y), ch.getColor(x, y));
    const CPat8Tone* t1 = b.getToneObj(1);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->Fname, "網 7.5px");
    EXPECT_EQ(t1->toneAttr.dpi, 300.0f);
    EXPECT_EQ(t1->toneAttr.band, 4);
    EXPECT_TRUE(t1->toneAttr.genName);
    EXPECT_EQ(t1->zoom, 120);
    EXPECT_EQ(t1->ofs, (TPoint{11, 22}));

    ASSERT_EQ(saveToneCollection(dir.file("b.qts"), b), 0);
    EXPECT_EQ(fileBytes(dir.file("a.qts")), fileBytes(dir.file("b.qts")));
}

TEST(ToneSetFile, HandBuiltFileLoads) {
    File f;
    f.add(fileHeader(3, 1));
    Entry img;
    img.name = utf16(u"ドット");
    img.flags = 256 | 2;
    img.zoom = 150;
    img.ofsX = -2;
    img.ofsY = 3;
    img.extra = {0xEE, 0xEE, 0xEE}; // a newer writer's bytes
    f.pattern(img);
    Entry old = img;
    old.version = 1;
    old.name = {0x83, 0x67, 0x81, 0x5B,
                0x83, 0x93, 0,    'x'}; // "トーン" in code page 932, then junk after the zero
    old.flags = 256;
    old.extra.clear();
    f.pattern(old);
    Entry tone = toneEntry();
    tone.name = utf16(u"ダイヤ");
    const Bytes stored = channelBytes(64, 64, [](int32_t x, int32_t y) { return (x ^ y) & 0x7F; });
    f.pattern(tone, &stored, 4);

    CToneMngr m;
    int32_t missing = -1;
    ASSERT_EQ(readBytes(f.bytes, m, false, &missing), 0);
    EXPECT_EQ(missing, 0);
    ASSERT_EQ(m.count(), 3);
    EXPECT_EQ(m.curIndex(), 1);
    const auto* a = static_cast<const CPat8*>(m.getPattern(0));
    EXPECT_EQ(a->Fname, "ドット");
    EXPECT_TRUE(a->Fnega);
    EXPECT_EQ(a->zoom, 150);
    EXPECT_EQ(a->ofs, (TPoint{-2, 3}));
    EXPECT_EQ(a->size, (sSize{4, 3}));
    EXPECT_EQ(a->memCH.getColor(3, 2), 3 * 40 + 2);
    EXPECT_EQ(m.getPattern(1)->Fname, "トーン");
    EXPECT_FALSE(static_cast<const CPat8*>(m.getPattern(1))->Fnega);
    const CPat8Tone* t = m.getToneObj(2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Fname, "ダイヤ");
    EXPECT_EQ(t->toneAttr.pattern, tptDiamond);
    EXPECT_EQ(t->toneAttr.line, 50.0f);
    EXPECT_TRUE(t->toneAttr.genName);
    EXPECT_EQ(t->zoom, 150);
    EXPECT_EQ(t->ofs, (TPoint{5, 9}));
    // Loaded from its stored image, not regenerated.
    EXPECT_EQ(t->memCH.getColor(10, 3), (10 ^ 3) & 0x7F);
}

TEST(ToneSetFile, DamagedHeadersGiveTheirCodes) {
    struct Case {
        Bytes bytes;
        int32_t code;
    };
    const Case cases[] = {
        {Bytes(20, 0), TONESET_SHORT_READ},
        {fileHeader(1, 0, 1, 0, "PTSX"), TONESET_BAD_TAG},
        {fileHeader(1, 0, 1, 0, "PTST", 28), TONESET_BAD_SIZE},
        {fileHeader(1, 0, 1, 1), TONESET_BAD_FORMAT},
        {fileHeader(1, 0, 2), TONESET_BAD_VERSION},
        {fileHeader(0, 0), TONESET_EMPTY},
        {fileHeader(2, 0), TONESET_EMPTY}, // no entries at all
    };
    for (const Case& c : cases) {
        CToneMngr m;
        m.makeDefault();
        int32_t missing = 0;
        EXPECT_EQ(readBytes(c.bytes, m, false, &missing), c.code);
    }
    TempDir dir;
    CToneMngr m;
    EXPECT_EQ(loadToneCollection(dir.file("none.qts"), m, false), TONESET_NO_FILE);
    EXPECT_FALSE(m.load(dir.file("none.qts"), false));
    EXPECT_EQ(m.lastLoadCode(), TONESET_NO_FILE);
    EXPECT_EQ(toneLoadFailedText(m.lastLoadCode()), "トーン集の読み込みに失敗しました (err=4)");
    EXPECT_EQ(toneItemsMissingText(2), "2個のトーン集が読み込めませんでした");
}

TEST(ToneSetFile, UnreadableEntriesAreSkippedAndCounted) {
    // Count 6: a good pattern, a foreign block, an entry of version 3, a
    // screentone without an image block, an entry too small for its
    // header, a screentone with a 32-bit picture block, a good pattern.
    File f;
    f.add(fileHeader(6, 0));
    Entry good;
    good.name = utf16(u"a");
    f.pattern(good);
    Bytes foreign;
    putTag(foreign, "ABCD");
    put32(foreign, 5);
    foreign.resize(foreign.size() + 5, 0x55);
    f.add(foreign);
    Entry v3 = good;
    v3.version = 3;
    f.pattern(v3);
    f.add(entryBlock(toneEntry()));
    Bytes small;
    putTag(small, "QPAT");
    put32(small, 10);
    small.resize(small.size() + 10, 0);
    f.add(small);
    Entry picture = toneEntry();
    f.pattern(picture, nullptr, 0);
    Entry last = good;
    last.name = utf16(u"z");
    f.pattern(last);

    CToneMngr m;
    int32_t missing = 0;
    ASSERT_EQ(readBytes(f.bytes, m, false, &missing), 0);
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(missing, 4);
    EXPECT_EQ(m.getPattern(0)->Fname, "a");
    EXPECT_EQ(m.getPattern(1)->Fname, "z");
}

TEST(ToneSetFile, CountAboveTheBlocksAndFilesEndingInsideABlock) {
    File f;
    f.add(fileHeader(3, 0));
    Entry e;
    f.pattern(e).pattern(e);
    CToneMngr m;
    int32_t missing = 0;
    EXPECT_EQ(readBytes(f.bytes, m, false, &missing), 0);
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(missing, 1);

    // A block whose size runs past the end keeps what was read before it.
    File g;
    g.add(fileHeader(3, 0));
    g.pattern(e);
    Entry big = e;
    big.sizeFix = 1000;
    g.add(entryBlock(big));
    CToneMngr n;
    EXPECT_EQ(readBytes(g.bytes, n, false, &missing), TONESET_PAST_END);
    EXPECT_EQ(n.count(), 1);
    // Cut inside the next block head.
    Bytes cut = g.bytes;
    cut.resize(cut.size() - entryBlock(big).size() + 5);
    CToneMngr k;
    EXPECT_EQ(readBytes(cut, k, false, &missing), TONESET_SHORT_READ);
    EXPECT_EQ(k.count(), 1);
}

TEST(ToneSetFile, CurrentIndexIsClampedAndAppendKeepsTheManagersState) {
    File f;
    f.add(fileHeader(2, -1));
    Entry e;
    f.pattern(e).pattern(e);
    CToneMngr m;
    int32_t missing = 0;
    ASSERT_EQ(readBytes(f.bytes, m, false, &missing, "first"), 0);
    EXPECT_EQ(m.curIndex(), 0);
    EXPECT_FALSE(m.Modified());
    EXPECT_EQ(m.LastPath(), "first");

    File g;
    g.add(fileHeader(2, 7));
    g.pattern(e).pattern(e);
    ASSERT_EQ(readBytes(g.bytes, m, true, &missing, "second"), 0);
    EXPECT_EQ(m.count(), 4);
    EXPECT_EQ(m.curIndex(), 0);
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(m.LastPath(), "first");

    ASSERT_EQ(readBytes(g.bytes, m, false, &missing, "third"), 0);
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.curIndex(), 1);
    EXPECT_FALSE(m.Modified());
}

TEST(ToneSetFile, DescriptionsAndZoomsFromTheFileAreHeldToSaneRanges) {
    File f;
    f.add(fileHeader(4, 0));
    Entry noDpi = toneEntry();
    noDpi.dpi = 0.0f; // would divide by zero when painted
    f.pattern(noDpi);
    Entry nanLine = toneEntry();
    nanLine.line = std::numeric_limits<float>::quiet_NaN();
    f.pattern(nanLine);
    Entry zoom0 = toneEntry();
    zoom0.zoom = 0;
    zoom0.degree = 720.0f;
    f.pattern(zoom0);
    Entry imgZoom;
    imgZoom.width = 40;
    imgZoom.height = 40;
    imgZoom.zoom = -5;
    f.pattern(imgZoom);
    CToneMngr m;
    int32_t missing = 0;
    ASSERT_EQ(readBytes(f.bytes, m, false, &missing), 0);
    EXPECT_EQ(missing, 2);
    ASSERT_EQ(m.count(), 2);
    const CPat8Tone* t = m.getToneObj(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->toneAttr.degree, 90.0f);
    EXPECT_EQ(t->zoom, t->getAllowedZoomRange().min);
    EXPECT_GE(t->zoom, 1);
    EXPECT_EQ(m.getPattern(1)->zoom, 25); // 1000 div 40
    // Painting with either never meets a cell outside the generator's limits.
    m.setCurPat(0);
    EXPECT_NE(m.modifiedPattern(), nullptr);
    EXPECT_TRUE(m.generator()->isValid());
    m.setCurPat(1);
    EXPECT_EQ(m.modifiedPattern()->size, (sSize{10, 10}));
}

TEST(ToneSetFile, LoadDefaultFallsBackInOrder) {
    TempDir dir;
    {
        CToneMngr m;
        SToneDefaultPaths paths{dir.file("missing.qts"), dir.file("preset"), dir.file("app"), false};
        EXPECT_TRUE(m.loadDefault(paths, true));
        EXPECT_EQ(m.count(), 2); // the built-in dots
        EXPECT_TRUE(paths.toneFile.empty());
        EXPECT_EQ(m.LastPath(), "");
        CToneMngr n;
        EXPECT_FALSE(n.loadDefault(paths, false));
        EXPECT_EQ(n.count(), 0);
    }
    // The seed beside the program is copied into the preset folder, and an
    // existing default is never overwritten.
    CToneMngr seed;
    seed.appendPattern(16, 16, 8.0f, 2.0f);
    std::filesystem::create_directories(dir.path() / "app" / "preset");
    ASSERT_EQ(saveToneCollection((dir.path() / "app" / "preset" / "default.qts").string(), seed), 0);
    {
        CToneMngr m;
        SToneDefaultPaths paths{"", dir.file("preset"), dir.file("app"), true};
        EXPECT_TRUE(m.loadDefault(paths, true));
        EXPECT_EQ(m.count(), 1);
        EXPECT_EQ(paths.toneFile, (dir.path() / "preset" / "default.qts").string());
        EXPECT_TRUE(std::filesystem::exists(paths.toneFile));
    }
    seed.appendPattern(8, 8, 4.0f, 1.0f);
    ASSERT_EQ(saveToneCollection((dir.path() / "app" / "preset" / "default.qts").string(), seed), 0);
    {
        CToneMngr m;
        SToneDefaultPaths paths{"", dir.file("preset"), dir.file("app"), true};
        EXPECT_TRUE(m.loadDefault(paths, true));
        EXPECT_EQ(m.count(), 1);
    }
    // A damaged settings' file falls back to the built-in set.
    writeFile(dir.file("bad.qts"), fileHeader(1, 0, 9));
    CToneMngr m;
    SToneDefaultPaths paths{dir.file("bad.qts"), dir.file("nowhere"), dir.file("app"), false};
    EXPECT_TRUE(m.loadDefault(paths, true));
    EXPECT_EQ(m.lastLoadCode(), TONESET_BAD_VERSION);
    EXPECT_EQ(m.count(), 2);
    EXPECT_TRUE(paths.toneFile.empty());
}

TEST(ToneSetFile, SaveFailsCleanly) {
    TempDir dir;
    CToneMngr m;
    m.makeDefault();
    EXPECT_EQ(m.save(dir.file("no/such/folder/x.qts")), TONESET_CANNOT_OPEN);
    EXPECT_EQ(m.LastPath(), "");
}

// A name of length 0 is an unnamed entry in either encoding, never a read
// through a missing buffer.
TEST(ToneSetFile, EntriesWithoutANameLoadUnnamed) {
    File f;
    f.add(fileHeader(2, 0));
    Entry ansi;
    ansi.version = 1;
    f.pattern(ansi);
    Entry wide;
    f.pattern(wide);
    CToneMngr m;
    int32_t missing = -1;
    ASSERT_EQ(readBytes(f.bytes, m, false, &missing), 0);
    EXPECT_EQ(missing, 0);
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.getPattern(0)->Fname, "");
    EXPECT_EQ(m.getPattern(1)->Fname, "");
}

// A set of a few hundred bytes whose patterns unpack to 3072 x 2304 at zoom
// 150: the reader keeps them, and the current one's working copy is made at
// its zoom, 4608 x 3456, as painting through it needs. (Scaling it is much
// work for so small a file, which is why the tone-set fuzz target leaves
// patterns of this size alone; it must still end, and soon.)
TEST(ToneSetFile, LargePatternsGetAWorkingCopyAtTheirZoom) {
    std::ifstream f(std::string(zulFixturesDir()) + "/toneset/large_patterns_at_zoom_150.qts",
                    std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 1406u);
    CFixedMemStream s(static_cast<const void*>(file.data()), int64_t(file.size()));
    CToneMngr m;
    int32_t missing = -1;
    readToneCollection(s, m, false, "large", &missing);
    ASSERT_GE(m.count(), 1);
    const auto* cur = dynamic_cast<const CPat8*>(m.getPattern(m.curIndex()));
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->size, (sSize{3072, 2304}));
    EXPECT_EQ(cur->zoom, 150);
    const auto* work = dynamic_cast<const CPat8*>(m.modifiedPattern());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->memCH.m_dwWidth, 4608);
    EXPECT_EQ(work->memCH.m_dwHeight, 3456);
}
