// Brush presets, brush collection files (".pmt") and the brush list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "paint/penShapeFile.h"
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
                 const char* tag = "PMST") {
    return presettest::presetFileHeader(tag, count, current, version, headerSize);
}

// Field values for one entry, later laid out by methodBlock. The defaults make a valid version 4
// entry with no nib, icon or name, so a test sets just what it is about.
struct Entry {
    uint16_t version = 4;
    uint32_t flags = 0;
    uint8_t renderMode = PRMODE_Std, subRenderMode = 0, shapeMode = 0, renderVersion = prVersion5;
    // In the tests param1 carries two 16-bit effects, the first in the low half: 0x00140032 is
    // 0x0032 = 50 and 0x0014 = 20.
    uint32_t param1 = 0, param2 = 0, param3 = 0;
    uint16_t opaque = 1000, prsGamma = 100, spacing = 100, everyFreqR = 0, highDensityR = 0;
    uint8_t smooth = 0, interpolate = 0;
    // Raw bytes as stored in the file, so the caller picks the encoding: UTF-16 for version 4
    // entries here, code page 932 for the version 2 ones.
    Bytes name;
    // Number of filler bytes after the name. They count towards the block size, so a reader has to
    // step over them by size and not by name length.
    uint32_t extra = 0;
    // A negative value means the true size is stored; zero or more is stored as given, to build a
    // block that lies about itself.
    int32_t sizeOverride = -1;
    // Same convention as sizeOverride, for the name length in bytes.
    int32_t nameLenOverride = -1;
};

// Builds one block: 8 bytes of tag and size, a 72-byte entry header, the name, then filler. The
// size field leaves out the first 8 bytes: a 4-byte name stores 76 and the vector is 84 bytes
// long. Header bytes not set below stay zero.
Bytes methodBlock(const Entry& e, const char* tag = "PMTD") {
    Bytes b(8 + 72, 0);
    std::memcpy(b.data(), tag, 4);
    const uint32_t size = uint32_t(72 + e.name.size() + e.extra);
    // An override changes this number alone; the bytes that follow stay as long as before, which
    // is what makes the mismatch.
    putLE32(b.data() + 4, e.sizeOverride >= 0 ? uint32_t(e.sizeOverride) : size);
    uint8_t* h = b.data() + 8;
    putLE16(h + 2, e.nameLenOverride >= 0 ? uint16_t(e.nameLenOverride) : uint16_t(e.name.size()));
    putLE16(h + 4, e.version);
    putLE32(h + 8, e.flags);
    h[16] = e.renderMode;
    h[17] = e.subRenderMode;
    h[18] = e.shapeMode;
    h[19] = e.renderVersion;
    putLE32(h + 20, e.param1);
    putLE32(h + 24, e.param2);
    putLE32(h + 28, e.param3);
    putLE16(h + 40, e.opaque);
    putLE16(h + 42, e.prsGamma);
    putLE16(h + 44, e.spacing);
    putLE16(h + 46, e.everyFreqR);
    putLE16(h + 48, e.highDensityR);
    h[50] = e.smooth;
    h[51] = e.interpolate;
    b.insert(b.end(), e.name.begin(), e.name.end());
    // The filler is non-zero so that a reader running past the name would pick up visible rubbish
    // instead of harmless zeros.
    b.insert(b.end(), e.extra, 0xEE);
    return b;
}

int32_t readBytes(const Bytes& b, SPenMethodCollection& out) {
    return presettest::readBytes(b, out, readPenMethodCollection);
}

// The entries are borrowed pointers and must stay alive for the call; cur is stored as the current
// index.
Bytes writeBytes(const std::vector<const CPenMethodObj*>& entries, int32_t cur) {
    return presettest::writeBytes(entries, cur, writePenMethodCollection);
}

// The pointers belong to c, so the result may be used only while c keeps its presets.
std::vector<const CPenMethodObj*> view(const SPenMethodCollection& c) {
    return presettest::view(c.presets);
}

// Opaque image whose pixels all differ at the sizes used here, as x * 3 stays below the row step
// of 5000. At 300 x 150 the largest colour is 897 + 745000, well under 24 bits, so it never spills
// into the alpha byte.
std::unique_ptr<TMTC> patternedImage(int32_t w, int32_t h) {
    auto im = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) im->pixelAt(x, y)->all = 0xFF000000u | uint32_t(x * 3 + y * 5000);
    return im;
}

// A preset of a mode's defaults with a name.
std::unique_ptr<CPenMethodObj> presetOf(TPaintMode mode, const std::string& name) {
    TPaintParam p(mode);
    p.FItemName = name;
    auto preset = std::make_unique<CPenMethodObj>();
    // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void. After a
    // failure the preset is still returned.
    EXPECT_TRUE(p.Write(preset.get()));
    return preset;
}

} // namespace

// The large icon keeps its size and pixels, while the small one is scaled to fit a 32 x 32 square
// and centred: 64 x 48 halves to 32 x 24, leaving (32 - 24) / 2 = 4 rows free above and below.
TEST(PenMethodObj, IconOf64By48) {
    CPenMethodObj preset;
    auto image = patternedImage(64, 48);
    ASSERT_TRUE(preset.setIcon(image.get()));
    ASSERT_TRUE(preset.hasIcon());
    EXPECT_EQ(preset.orgIconTC->FPSZ(), (sSize{64, 48}));
    // Compares the first row alone, 64 pixels of 4 bytes.
    EXPECT_EQ(std::memcmp(preset.orgIconTC->seek(0, 0), image->seek(0, 0), 64 * 4), 0);
    const TMTC& small = *preset.curIconTC;
    ASSERT_EQ(small.FPSZ(), (sSize{32, 32}));
    // The icon shows at 32 x 24, 4 rows below the top; the rest is
    // transparent black.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const bool inside = y >= 4 && y < 28;
            // Alpha alone tells the icon from the border, since the pattern is opaque throughout
            // and scaling may mix its colours.
            EXPECT_EQ(small.getColor(x, y) >> 24, inside ? 0xFFu : 0u) << x << "," << y;
        }
}

// The large icon is limited to 128 a side and the small one to 32, both keeping the proportions.
// 300 x 150 becomes 128 x 64, then 32 x 16 at y = (32 - 16) / 2 = 8. 10 x 20 fits both, so it is
// just centred at x = 11, y = 6.
TEST(PenMethodObj, IconSizes) {
    struct Case {
        sSize in, large;
        sBox small; // where the large icon shows in the small one
    } cases[] = {
        {{300, 150}, {128, 64}, {0, 8, 32, 16}},
        {{128, 128}, {128, 128}, {0, 0, 32, 32}},
        {{10, 20}, {10, 20}, {11, 6, 10, 20}}, // never enlarged
    };
    for (const Case& c : cases) {
        CPenMethodObj preset;
        auto image = patternedImage(c.in.x, c.in.y);
        ASSERT_TRUE(preset.setIcon(image.get()));
        EXPECT_EQ(preset.orgIconTC->FPSZ(), c.large);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const bool inside = x >= c.small.x && x < c.small.x + c.small.w && y >= c.small.y &&
                                    y < c.small.y + c.small.h;
                EXPECT_EQ(preset.curIconTC->getColor(x, y) >> 24, inside ? 0xFFu : 0u) << x << "," << y;
            }
    }
    CPenMethodObj preset;
    auto image = patternedImage(4, 4);
    ASSERT_TRUE(preset.setIcon(image.get()));
    // Null is a valid argument that removes the icon and reports success. An icon is set first so
    // that the removal shows.
    EXPECT_TRUE(preset.setIcon(nullptr));
    EXPECT_FALSE(preset.hasIcon());
}

// A fresh preset is disabled and holds no data, so reading from it, copying it and setting null
// data all report failure.
TEST(PenMethodObj, DataCopyAndNib) {
    CPenMethodObj empty;
    EXPECT_FALSE(empty.enable);
    SPenMethodData d;
    EXPECT_FALSE(empty.getData(d));
    EXPECT_FALSE(empty.setData(nullptr, nullptr, nullptr));
    CPenMethodObj copy;
    EXPECT_FALSE(copy.copy(empty));

    auto source = presetOf(pmWaterColor5, "水");
    auto icon = patternedImage(16, 16);
    source->setIcon(icon.get());
    ASSERT_TRUE(copy.copy(*source));
    EXPECT_EQ(copy.methodName, "水");
    EXPECT_TRUE(copy.hasIcon());
    EXPECT_TRUE(copy.hasShape());
    // The copy gets a nib object of its own, so changing one preset's nib leaves the other's
    // alone.
    EXPECT_NE(copy.shapeObj.get(), source->shapeObj.get());
    // Ids are not copied: lists look presets up by Fid, and a duplicate would make that ambiguous.
    EXPECT_NE(copy.Fid, source->Fid);
    const int32_t old = copy.Fid;
    // setNewID returns the id being given up; the new one is larger.
    EXPECT_EQ(copy.setNewID(), old);
    EXPECT_GT(copy.Fid, old);
}

TEST(PenMethodFile, ReadsAnEntryBuiltFromTheRecordTable) {
    Entry e;
    // Bit 0 stays clear, which says that no nib follows the entry, hence hasShape is false below.
    e.flags = (1u << 4) | (1u << 8) | (1u << 17);
    e.renderMode = PRMODE_WC;
    e.renderVersion = prVersion4;
    e.param1 = 0x00140032; // effects 50 and 20
    e.param2 = 30;
    // Stored in thousandths: 500 comes out as an FDensity of 0.5, and the spacing of 250 as an
    // FSpace of 0.25.
    e.opaque = 500;
    e.prsGamma = 150;
    e.spacing = 250;
    e.everyFreqR = 4;
    e.highDensityR = 6;
    e.smooth = 3;
    e.interpolate = iptBSpline;
    e.name = utf16(u"水彩ブラシ");
    // Five filler bytes follow the name; the exact name check below shows that they are not taken
    // into it.
    e.extra = 5;
    SPenMethodCollection c;
    ASSERT_EQ(readBytes(cat({fileHeader(1, 0), methodBlock(e)}), c), PRESET_OK);
    ASSERT_EQ(c.presets.size(), 1u);
    const CPenMethodObj& p = *c.presets[0];
    EXPECT_TRUE(p.enable);
    EXPECT_EQ(p.methodName, "水彩ブラシ");
    const SPenMethodData& d = p.methodData;
    EXPECT_EQ(d.renderAttr.renderVersion, prVersion4);
    EXPECT_EQ(d.renderAttr.renderMode, PRMODE_WC);
    EXPECT_EQ(d.renderAttr.renderType, 1);
    EXPECT_EQ(d.renderOpt, (SPenRenderOpt{true, false}));
    EXPECT_FALSE(d.strokeParam.enbPrsRadius);
    EXPECT_TRUE(d.strokeParam.enbPrsOpaque);
    EXPECT_EQ(d.strokeParam.opaque, 500);
    EXPECT_EQ(d.strokeParam.prsGamma, 150);
    EXPECT_EQ(d.strokeParam.spacing, 250);
    EXPECT_EQ(d.strokeParam.everyFreqR, 4);
    EXPECT_EQ(d.strokeParam.highDensityR, 6);
    EXPECT_EQ(d.strokeParam.smooth, 3);
    EXPECT_EQ(d.strokeParam.interpolateType, iptBSpline);
    EXPECT_FALSE(p.hasShape());
    EXPECT_FALSE(p.hasIcon());

    // Starts in another mode, so the mode found after Read must come from the preset. It follows
    // from render mode and render version together: PRMODE_WC with prVersion4 gives pmWaterColor4.
    TPaintParam param(pmPencil5);
    ASSERT_TRUE(param.Read(&p));
    EXPECT_EQ(param.FMode, pmWaterColor4);
    EXPECT_FLOAT_EQ(param.FEffect1, 50);
    EXPECT_FLOAT_EQ(param.FEffect2, 20);
    EXPECT_FLOAT_EQ(param.FEffect3, 30);
    EXPECT_FLOAT_EQ(param.FDensity, 0.5f);
    EXPECT_FLOAT_EQ(param.FSpace, 0.25f);
}

TEST(PenMethodFile, OlderEntriesTakeTheRenderVersionFromFlagBit20) {
    Entry e;
    e.version = 2;
    e.renderVersion = 0xAA;            // not read below version 4
    e.name = {0x89, 0x94, 0x95, 0x4D}; // "鉛筆" in code page 932
    // Copied before the flag is set, so the two entries differ in bit 20 alone: clear gives
    // prVersion4, set gives prVersion5.
    Entry e5 = e;
    e5.flags = 1u << 20;
    SPenMethodCollection c;
    // The file header is version 0 here, not the usual 1, and the entry names are read as code
    // page 932.
    ASSERT_EQ(readBytes(cat({fileHeader(2, 0, 0), methodBlock(e), methodBlock(e5)}), c), PRESET_OK);
    ASSERT_EQ(c.presets.size(), 2u);
    EXPECT_EQ(c.presets[0]->methodData.renderAttr.renderVersion, prVersion4);
    EXPECT_EQ(c.presets[1]->methodData.renderAttr.renderVersion, prVersion5);
    EXPECT_EQ(c.presets[0]->methodName, "鉛筆");
}

TEST(PenMethodFile, WriteReadWriteIsByteIdentical) {
    // Every mode's default, one with an icon and an image nib, one with a
    // standard nib and no icon, one with no nib at all.
    std::vector<std::unique_ptr<CPenMethodObj>> owned;
    // Walks the modes as consecutive integers, giving 21 presets; the fixed indexes below are
    // positions in this run.
    for (int32_t m = pmPencil3; m <= pmAirBrush5; ++m)
        owned.push_back(presetOf(TPaintMode(m), "b" + std::to_string(m)));
    auto icon = patternedImage(64, 48);
    owned[3]->setIcon(icon.get());
    auto ch = std::make_unique<TChannel>(30, 20);
    ch->PixelFill(40);
    ASSERT_TRUE(owned[19]->shapeObj->attachImage(std::move(ch), true));
    owned[19]->setIcon(icon.get());
    // Dropping the nib must survive the trip too: the preset reads back with none, not with its
    // mode's default.
    owned[5]->shapeObj.reset();
    // Kanji together with ü, which code page 932 lacks, so the name survives only if it is stored
    // as Unicode.
    owned[6]->methodName = "名前 ü";
    std::vector<const CPenMethodObj*> presets;
    for (const auto& p : owned) presets.push_back(p.get());
    const Bytes first = writeBytes(presets, 7);

    SPenMethodCollection c;
    ASSERT_EQ(readBytes(first, c), PRESET_OK);
    ASSERT_EQ(c.presets.size(), owned.size());
    EXPECT_EQ(c.curIndex, 7);
    EXPECT_EQ(c.expected, int32_t(owned.size()));
    EXPECT_TRUE(c.presets[3]->hasIcon());
    EXPECT_TRUE(c.presets[19]->shapeObj->hasImage());
    EXPECT_FALSE(c.presets[5]->hasShape());
    EXPECT_EQ(c.presets[6]->methodName, "名前 ü");
    for (size_t i = 0; i < owned.size(); ++i) {
        // Both start from the same mode, so anything Read leaves untouched is equal on both sides
        // and cannot cause a false difference.
        TPaintParam a(pmPencil5), b(pmPencil5);
        ASSERT_TRUE(a.Read(owned[i].get()));
        ASSERT_TRUE(b.Read(c.presets[i].get()));
        b.FShapeId = a.FShapeId; // a nib read from a file takes a new id
        EXPECT_TRUE(a.isSameParameters(b)) << i;
    }
    // Comparing bytes also covers what the parameter check may leave out, such as the icon pixels.
    EXPECT_EQ(writeBytes(view(c), c.curIndex), first);
}

// Damage to the file header, or a block running past the end, has its own code. A damaged entry is
// dropped instead, and since it is the only one here, the file ends as PRESET_NONE_READ.
TEST(PenMethodFile, BadFilesGiveTheirCodes) {
    Entry good;
    good.name = utf16(u"ok");
    Entry shortEntry = good;
    // Less than the 72 bytes of the fixed entry header.
    shortEntry.sizeOverride = 40;
    Entry nameTooLong = good;
    // Claims 50 bytes of name, more than the block has left after its header.
    nameTooLong.nameLenOverride = 50;
    Entry newer = good;
    newer.version = 5;
    const Bytes goodBlock = methodBlock(good);
    // One byte short, so the size in the block header reaches past the end of the file.
    const Bytes cutBlock(goodBlock.begin(), goodBlock.end() - 1);
    Entry nibMissing = good;
    nibMissing.flags = 1; // a nib promised, none follows
    struct Case {
        const char* what;
        Bytes file;
        int32_t code;
    } cases[] = {
        {"short header", Bytes(20, 0), PRESET_SHORT_READ},
        {"tag", cat({fileHeader(1, 0, 1, 24, "PSST"), methodBlock(good)}), PRESET_BAD_TAG},
        {"header size", cat({fileHeader(1, 0, 1, 20), methodBlock(good)}), PRESET_BAD_HEADER_SIZE},
        {"version", cat({fileHeader(1, 0, 2), methodBlock(good)}), PRESET_BAD_VERSION},
        {"no presets", cat({fileHeader(0, 0), methodBlock(good)}), PRESET_NONE_READ},
        {"count past the end", fileHeader(3, 0), PRESET_NONE_READ},
        {"block past the end", cat({fileHeader(1, 0), cutBlock}), PRESET_BLOCK_PAST_END},
        {"entry smaller than its header", cat({fileHeader(1, 0), methodBlock(shortEntry)}), PRESET_NONE_READ},
        {"name past the block", cat({fileHeader(1, 0), methodBlock(nameTooLong)}), PRESET_NONE_READ},
        {"entry version", cat({fileHeader(1, 0), methodBlock(newer)}), PRESET_NONE_READ},
        {"nib missing", cat({fileHeader(1, 0), methodBlock(nibMissing)}), PRESET_NONE_READ},
    };
    for (const Case& c : cases) {
        SPenMethodCollection out;
        EXPECT_EQ(readBytes(c.file, out), c.code) << c.what;
        EXPECT_TRUE(out.presets.empty()) << c.what;
    }

    // The entry reader itself names what is wrong with an entry.
    struct EntryCase {
        Entry e;
        int32_t code;
    } entries[] = {
        {shortEntry, PRESET_BAD_ENTRY},
        {nameTooLong, PRESET_BAD_ENTRY},
        {newer, PRESET_BAD_VERSION},
        {nibMissing, PRESET_SHORT_READ},
    };
    for (const EntryCase& c : entries) {
        const Bytes b = methodBlock(c.e);
        CFixedMemStream s(b.data(), int64_t(b.size()));
        // Skips the tag and size, as the entry reader starts at the 72-byte header and is given
        // the size as an argument.
        s.SetPosition(8);
        std::unique_ptr<CPenMethodObj> preset;
        // The size comes from the block itself, so shortEntry passes its false 40.
        EXPECT_EQ(readPenMethodBlock(s, getLE32(b.data() + 4), preset), c.code);
        // On failure the caller's pointer stays empty; no half-read preset is handed out.
        EXPECT_FALSE(preset);
    }
}

// Cuts a two-preset file at each length from 0 up to one byte short. The full length is left out
// because it would give both presets.
TEST(PenMethodFile, EveryTruncationFailsCleanly) {
    std::vector<std::unique_ptr<CPenMethodObj>> owned;
    owned.push_back(presetOf(pmPencil5, "a"));
    owned.push_back(presetOf(pmAirBrush5, "b"));
    auto icon = patternedImage(20, 10);
    // The icon makes the second preset longer, so cuts also fall inside image data.
    owned[1]->setIcon(icon.get());
    const Bytes full = writeBytes({owned[0].get(), owned[1].get()}, 1);
    for (size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        SPenMethodCollection c;
        const int32_t code = readBytes(cut, c);
        // Either an error with nothing read, or the first preset alone.
        if (code == PRESET_OK)
            EXPECT_EQ(c.presets.size(), 1u) << n;
        else
            EXPECT_TRUE(c.presets.empty()) << n;
    }
}

// A block with an unknown tag is stepped over and reading goes on behind it. The header promises 5
// presets and 4 are read, so 1 is reported missing.
TEST(PenMethodMngr, AForeignBlockLeavesOnePresetUnreadAndWarns) {
    TempDir dir;
    Entry e;
    e.name = utf16(u"p");
    const Bytes file = cat({fileHeader(5, 1), methodBlock(e), methodBlock(e), methodBlock(e, "XXXX"),
                            methodBlock(e), methodBlock(e)});
    writeFile(dir.file("a.pmt"), file);
    ScopedUiServices ui;
    CPenMethodMngr m;
    // Starts at a value the call would not give, so the check shows that it was written.
    int32_t missing = -1;
    ASSERT_EQ(m.loadBrushCollection(dir.file("a.pmt"), false, missing), PRESET_OK);
    EXPECT_EQ(m.count(), 4);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(m.getCurIndex(), 1);
    EXPECT_EQ(m.LastPath(), dir.file("a.pmt"));
    EXPECT_FALSE(m.Modified());

    CPenMethodMngr m2;
    ASSERT_TRUE(m2.load(dir.file("a.pmt"), false));
    // Exactly one warning after both calls: load raises it, while loadBrushCollection just returns
    // the count.
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "1個のブラシ集が読み込めませんでした");
}

TEST(PenMethodMngr, ACollectionWithoutTheNewestWaterColourGetsItsDefaultAppended) {
    TempDir dir;
    std::vector<std::unique_ptr<CPenMethodObj>> owned;
    std::vector<const CPenMethodObj*> presets;
    for (int32_t m = pmPencil3; m <= pmAirBrush5; ++m) {
        // Leaves 20 of the 21 modes, so load has one gap to fill.
        if (m == pmWaterColor5) continue;
        owned.push_back(presetOf(TPaintMode(m), "mine"));
        presets.push_back(owned.back().get());
    }
    writeFile(dir.file("b.pmt"), writeBytes(presets, 0));
    ScopedUiServices ui;
    CPenMethodMngr m;
    EXPECT_TRUE(m.load(dir.file("b.pmt"), false));
    EXPECT_TRUE(ui.ui.warnings.empty());
    ASSERT_EQ(m.count(), 21);
    EXPECT_TRUE(m.check());
    // Presets from the file keep their places and names; the added default goes behind them at
    // index 20.
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(m.getObj(i)->methodName, "mine");
    TPaintMode mode;
    ASSERT_TRUE(paintModeOfPenMethod(mode, m.getObj(20)));
    EXPECT_EQ(mode, pmWaterColor5);
    EXPECT_EQ(m.getObj(20)->methodName, "透明水彩");
    EXPECT_TRUE(m.getObj(20)->hasShape());
    EXPECT_EQ(m.getItemCount(pmWaterColor5), 1);
}

TEST(PenMethodMngr, AFailedLoadWarnsAndCompletesTheList) {
    TempDir dir;
    writeFile(dir.file("bad.pmt"), fileHeader(1, 0, 7));
    ScopedUiServices ui;
    CPenMethodMngr m;
    // True although the file was refused for its version 7: load then fills the list with the 21
    // defaults, and the warning is the one sign of the failure.
    EXPECT_TRUE(m.load(dir.file("bad.pmt"), false));
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "ブラシ集の読み込みに失敗しました (err=12)");
    EXPECT_EQ(m.count(), 21);
    int32_t missing;
    EXPECT_EQ(m.loadBrushCollection(dir.file("none.pmt"), false, missing), PRESET_NO_FILE);
}

TEST(PenMethodMngr, ListOperations) {
    CPenMethodMngr m;
    // Adds a default for each mode the list lacks, so an empty list gets all 21 and a second call
    // adds none. Filling the list does not count as a modification.
    EXPECT_TRUE(m.makeDefault());
    EXPECT_EQ(m.count(), 21);
    EXPECT_EQ(m.getCurIndex(), 0);
    EXPECT_FALSE(m.Modified());
    EXPECT_TRUE(m.check());
    EXPECT_TRUE(m.makeDefault()); // nothing missing: nothing added
    EXPECT_EQ(m.count(), 21);

    // Makes the last preset current, so deleting it forces the current index back to 19, the new
    // last one.
    ASSERT_TRUE(m.setCurIndex(20));
    ASSERT_TRUE(m.deleteMethod(20));
    EXPECT_EQ(m.getCurIndex(), 19);
    EXPECT_TRUE(m.Modified());
    // One mode now has no preset, which is what check looks for.
    EXPECT_FALSE(m.check());
    // With 20 presets left, index 20 is past the end and the call is refused.
    EXPECT_FALSE(m.deleteMethod(20));

    const int32_t id = m.getObj(3)->Fid;
    int32_t index = -1;
    EXPECT_EQ(m.getObjFromID(id, index), m.getObj(3));
    EXPECT_EQ(index, 3);
    // Appending returns the new preset's index, which equals the count before the call: 20 here,
    // 21 for the next one.
    EXPECT_EQ(m.appendMethodDup(*m.getObj(3)), 20);
    EXPECT_EQ(m.getObj(20)->methodName, m.getObj(3)->methodName);

    SPenMethodData d;
    ASSERT_TRUE(m.getObj(0)->getData(d));
    SPenShapeData nib;
    initShapeData(nib);
    EXPECT_EQ(m.appendMethod(d, &nib, u"名"), 21);
    EXPECT_EQ(m.getObj(21)->methodName, "名");
    EXPECT_TRUE(m.getObj(21)->hasShape());
    // The list holds 22, so 30 is out of range: -1, and nothing is inserted, as the count from
    // reset confirms.
    EXPECT_EQ(m.insertMethod(30, std::make_unique<CPenMethodObj>()), -1);
    // Returns how many presets were removed; an empty list has -1 as its current index.
    EXPECT_EQ(m.reset(), 22);
    EXPECT_EQ(m.getCurIndex(), -1);
}

// When the named brush file is gone, loadDefault copies the application's default.pmt into the
// user's folder, loads it from there and changes the path to match.
TEST(PenMethodMngr, LoadDefaultSeedsTheUsersFolder) {
    TempDir dir;
    SPresetFolders folders;
    folders.presetPath = dir.file("user");
    folders.appPath = dir.file("app");
    folders.useInstaller = true;
    // Only the application's folder is created; the user's folder does not exist yet and has to be
    // made by the call.
    std::filesystem::create_directories(dir.path() / "app" / "preset");
    std::vector<std::unique_ptr<CPenMethodObj>> owned;
    std::vector<const CPenMethodObj*> presets;
    for (int32_t m = pmPencil3; m <= pmAirBrush5; ++m) {
        owned.push_back(presetOf(TPaintMode(m), "seed"));
        presets.push_back(owned.back().get());
    }
    // A current index of 2 and the name "seed" tell a list read from this file from the built-in
    // one, which starts at 0.
    const Bytes seed = writeBytes(presets, 2);
    writeFile((dir.path() / "app" / "preset" / "default.pmt").string(), seed);

    ScopedUiServices ui;
    CPenMethodMngr m;
    // Both input and output: a path with no file goes in, the path actually loaded comes out.
    std::string brushFile = dir.file("gone.pmt");
    ASSERT_TRUE(m.loadDefault(false, brushFile, folders));
    EXPECT_EQ(brushFile, (dir.path() / "user" / "default.pmt").string());
    EXPECT_TRUE(std::filesystem::exists(brushFile));
    EXPECT_EQ(m.count(), 21);
    EXPECT_EQ(m.getObj(0)->methodName, "seed");
    EXPECT_EQ(m.getCurIndex(), 2);

    // Without a file anywhere the built-in set is made when asked for.
    SPresetFolders none;
    none.presetPath = dir.file("empty");
    std::string other;
    CPenMethodMngr m2;
    // The first argument permits the built-in set. When it is false and no file is found, the call
    // fails and the list stays empty.
    EXPECT_FALSE(m2.loadDefault(false, other, none));
    EXPECT_EQ(m2.count(), 0);
    EXPECT_TRUE(m2.loadDefault(true, other, none));
    EXPECT_EQ(m2.count(), 21);
}

// Saving clears the modified mark, and the second argument of loadBrushCollection chooses between
// replacing the list and adding to it.
TEST(PenMethodMngr, SaveAndLoadThroughAFile) {
    TempDir dir;
    CPenMethodMngr m;
    ASSERT_TRUE(m.makeDefault());
    m.setCurIndex(5);
    ASSERT_EQ(m.save(dir.file("s.pmt")), PRESET_OK);
    EXPECT_FALSE(m.Modified());
    CPenMethodMngr back;
    int32_t missing = -1;
    ASSERT_EQ(back.loadBrushCollection(dir.file("s.pmt"), false, missing), PRESET_OK);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(back.count(), 21);
    EXPECT_EQ(back.getCurIndex(), 5);
    // Loading the same file again with true keeps the 21 presets and adds 21 more. The list no
    // longer matches a file, so it counts as modified.
    ASSERT_EQ(back.loadBrushCollection(dir.file("s.pmt"), true, missing), PRESET_OK);
    EXPECT_EQ(back.count(), 42);
    EXPECT_TRUE(back.Modified());
}
