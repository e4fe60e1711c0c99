// Swatches and palette files: the default palette against its rule, each
// palette kind from small files written here byte by byte, the warnings
// and the CMYK question, the own palette's writer, and where the default
// palette comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paint/paletteFile.h"
#include "paint/swatchMngr.h"
#include "platform/Bytes.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of this statement and the
// bytes are on disk before a test loads them. A former file of that name is replaced. The parent
// folder must exist already, since ofstream creates none.
void writeFile(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
void writeFile(const std::string& path, const std::string& s) {
    writeFile(path, std::vector<uint8_t>(s.begin(), s.end()));
}

// Reads raw bytes without skipping blanks. A file that cannot be opened gives an empty vector,
// which then fails the caller's comparison.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// R, G, B of a swatch.
std::vector<int> rgb(const TSwatchMngr& m, int32_t i) {
    // The index must be valid, as the item is dereferenced at once. Alpha is left out of the
    // result because after an ACO load it holds a PAL_SPACE_ tag rather than opacity.
    const TColor32 c = m.GetItem(i)->FColor;
    return {c.R, c.G, c.B};
}

// One colour of an ACO file: five 16-bit words, so 10 bytes. What the four values mean depends on
// the space.
struct AcoRecord {
    uint16_t space, w, x, y, z;
};
// Builds a version 1 style image: a 4-byte header of version and count, then the records, with
// every word big-endian. Eight records make 84 bytes.
std::vector<uint8_t> aco(uint16_t version, const std::vector<AcoRecord>& recs, int extraCount = 0) {
    ByteWriter b;
    b.u16be(version);
    b.u16be(uint16_t(recs.size() + size_t(extraCount)));
    for (const AcoRecord& r : recs) {
        b.u16be(r.space);
        b.u16be(r.w);
        b.u16be(r.x);
        b.u16be(r.y);
        b.u16be(r.z);
    }
    return b.data();
}

// Builds a QPAL image with a 20-byte header, so the colours start at byte 20. The count is passed
// apart from the colours, which lets a test announce more than the file holds.
std::vector<uint8_t> qpl(uint8_t cw, uint8_t ch, uint8_t cols, uint8_t rows, uint32_t count,
                         const std::vector<uint32_t>& colours) {
    ByteWriter b;
    b.bytes("QPAL", 4);
    b.u32(0);
    b.u8(cw);
    b.u8(ch);
    b.u8(cols);
    b.u8(rows);
    b.u32(count);
    b.u32(0);
    for (uint32_t c : colours) b.u32(c);
    return b.data();
}

} // namespace

TEST(Swatch, MakeDefaultFollowsTheLevelRule) {
    TSwatchMngr m;
    int changes = 0;
    m.setOnChange([&](TSwatchMngr&) { ++changes; });
    ASSERT_TRUE(m.MakeDefault());
    ASSERT_EQ(m.ItemCount(), 256);
    EXPECT_FALSE(m.Modified());
    // Eight even steps over 0 to 255, rounded: step 2 is 2 * 255 / 7 = 72.9, so 73.
    const int levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    int i = 0;
    // Red runs fastest, then green, then blue, so the index is 64 * b + 8 * g + r: entry 7 is full
    // red and entry 8 is {0, 36, 0}. Blue has four levels, 85 apart, which gives 4 * 8 * 8 = 256
    // entries.
    for (int b = 0; b < 4; ++b)
        for (int g = 0; g < 8; ++g)
            for (int r = 0; r < 8; ++r, ++i) {
                ASSERT_EQ(rgb(m, i), (std::vector<int>{levels[r], levels[g], 85 * b})) << i;
                ASSERT_EQ(m.GetItem(i)->FName, "Undefined");
            }
    EXPECT_EQ(rgb(m, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(m, 7), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(m, 255), (std::vector<int>{255, 255, 255}));
    // One call for each of the 256 swatches and none beyond that, so leaving the list unmodified
    // at the end is not reported to the handler.
    EXPECT_EQ(changes, 256);
}

TEST(Swatch, EditsMarkModifiedAndTellTheHandler) {
    TSwatchMngr m;
    int changes = 0;
    m.setOnChange([&](TSwatchMngr&) { ++changes; });
    TColor32 red{};
    red.R = 255;
    // Index -1 appends. The insertion at 0 that follows then pushes this red swatch to index 1.
    ASSERT_TRUE(m.InsertItem(-1, red));
    ASSERT_TRUE(m.InsertItem(0, TSwatchItem(TColor32{}, "first")));
    EXPECT_EQ(m.GetItem(0)->FName, "first");
    EXPECT_EQ(m.GetItem(1)->FColor.R, 255);
    // With two items, index 2 is one past the end: the call is refused and the handler is not
    // told. The count of 3 below is therefore two insertions and one deletion.
    EXPECT_FALSE(m.DeleteItem(2));
    EXPECT_TRUE(m.DeleteItem(0));
    EXPECT_EQ(m.ItemCount(), 1);
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(changes, 3);
    // The flag is already true here, yet the handler is called again. The path below behaves
    // differently: setting the same one twice gives a single call, so the count goes from 4 to 5.
    m.setModified(true);
    EXPECT_EQ(changes, 4);
    m.setLastPath("a");
    m.setLastPath("a");
    EXPECT_EQ(changes, 5);
}

TEST(Palette, AcoColoursOfEachSpace) {
    // The byte vector is a temporary that lives to the end of this statement, so the result has to
    // own its colours. The size passed is eight records of 10 bytes plus the 4-byte header.
    const SPaletteRead r = readAcoData(aco(1, {{0, 65535, 0, 32768, 0},
                                               {1, 0, 65535, 65535, 0},
                                               {2, 65535, 65535, 65535, 65535},
                                               {2, 65535, 65535, 65535, 0},
                                               {8, 5000, 0, 0, 0},
                                               {8, 10000, 0, 0, 0},
                                               {8, 20000, 0, 0, 0},
                                               {8, 0, 0, 0, 0}})
                                           .data(),
                                       8 * 10 + 4);
    ASSERT_EQ(r.result, 8);
    // The fourth number is alpha, where the reader leaves the colour space the swatch came from.
    // Load needs that tag to find the CMYK colours later.
    const auto c = [&](int i) {
        const TColor32 k = r.colours[size_t(i)];
        return std::vector<int>{k.R, k.G, k.B, k.A};
    };
    // 32768 of 65535 is 127.5 of 255 and the fraction is cut, giving 127. Taking the high byte
    // instead would give 128.
    EXPECT_EQ(c(0), (std::vector<int>{255, 0, 127, PAL_SPACE_RGB}));
    EXPECT_EQ(c(1), (std::vector<int>{255, 0, 0, PAL_SPACE_HSB}));
    // CMYK words are stored inverted: 65535 means no ink, so four of them are white, and a last
    // word of 0 is full black.
    EXPECT_EQ(c(2), (std::vector<int>{255, 255, 255, PAL_SPACE_CMYK}));
    EXPECT_EQ(c(3), (std::vector<int>{0, 0, 0, PAL_SPACE_CMYK}));
    // Grey is scaled from 0..10000, not 0..65535: 5000 is 127.5 of 255, cut to 127.
    EXPECT_EQ(c(4), (std::vector<int>{127, 127, 127, PAL_SPACE_GREY}));
    EXPECT_EQ(c(5), (std::vector<int>{255, 255, 255, PAL_SPACE_GREY}));
    // Beyond the grey scale stays white instead of wrapping to 254.
    EXPECT_EQ(c(6), (std::vector<int>{255, 255, 255, PAL_SPACE_GREY}));
    EXPECT_EQ(c(7), (std::vector<int>{0, 0, 0, PAL_SPACE_GREY}));
}

TEST(Palette, AcoWithCmykAndLabWarnsAndAsks) {
    TempDir dir;
    std::vector<AcoRecord> recs;
    for (int i = 0; i < 6; ++i) recs.push_back({0, uint16_t(i * 1000), 0, 0, 0});
    recs.push_back({2, 0, 0, 0, 0});
    recs.push_back({2, 65535, 65535, 65535, 0});
    // Space 7 is the one record here that gives no colour. It is counted in the warning, not in
    // the CMYK question.
    recs.push_back({7, 1, 2, 3, 0});
    // The grey record comes last so that the order can be checked: it sits at index 8 while the
    // CMYK colours are kept and moves up to 6 once they are dropped.
    recs.push_back({8, 100, 0, 0, 0});
    // The upper-case extension checks that the palette kind is found whatever the case.
    writeFile(dir.file("p.ACO"), aco(1, recs));
    // Each answer gets fresh services and a fresh manager, so the recorded warnings and messages
    // belong to one load.
    for (TMsgBoxResult answer : {mrYes, mrNo}) {
        ScopedUiServices ui;
        ui.ui.answers.push_back(answer);
        TSwatchMngr m;
        ASSERT_TRUE(m.Load(dir.file("p.ACO"), false));
        // Ten records less the unreadable one leave nine colours. Answering yes discards the two
        // CMYK ones, leaving seven.
        EXPECT_EQ(m.ItemCount(), answer == mrYes ? 7 : 9);
        ASSERT_EQ(ui.ui.warnings.size(), 1u);
        EXPECT_EQ(ui.ui.warnings[0], "1個のパレットが読み込めませんでした");
        ASSERT_EQ(ui.ui.messages.size(), 1u);
        EXPECT_EQ(ui.ui.messages[0],
                  "CMYKパレットは正常に色を変換できません\rCMYKパレットは破棄してよいですか？ (9色中2色)");
        // The order of the others is kept.
        EXPECT_EQ(m.GetItem(6)->FColor.A, answer == mrYes ? PAL_SPACE_GREY : PAL_SPACE_CMYK);
    }
}

TEST(Palette, AcoOfAnotherVersionIsRefusedWithBothWarnings) {
    TempDir dir;
    // The record itself is a plain RGB one, so the version word alone causes the refusal.
    writeFile(dir.file("v2.aco"), aco(2, {{0, 1, 2, 3, 0}}));
    ScopedUiServices ui;
    TSwatchMngr m;
    EXPECT_FALSE(m.Load(dir.file("v2.aco"), false));
    // The order counts too: the reader's own complaint comes first, the general load failure with
    // its code last.
    EXPECT_EQ(ui.ui.warnings,
              (std::vector<std::string>{"Invalid ACO version!", "扱えないパレットデータ形式でした",
                                        "色見本の読み込みに失敗しました (err=37)"}));
}

TEST(Palette, QplTakesWhatTheFileHoldsWhateverItAnnounces) {
    // 10 announced, 9 and a half held.
    std::vector<uint32_t> nine;
    // The factors 1 to 9 make nine distinct colours without a carry between bytes, as 3 * 9 is
    // only 27.
    for (uint32_t i = 0; i < 9; ++i) nine.push_back(0x00010203u * (i + 1));
    // All four sizes lie outside their ranges to show the limits: cell 2 by 100 becomes 8 by 64,
    // and 0 columns by 70 rows becomes 1 by 64.
    std::vector<uint8_t> b = qpl(2, 100, 0, 70, 10, nine);
    // Half a colour at the end is dropped rather than filled up with zeros.
    b.insert(b.end(), {1, 2});
    SPaletteRead r = readQplData(b.data(), b.size());
    ASSERT_EQ(r.result, 9);
    // The announced count is handed on unchanged, so the caller can work out the shortfall: 10
    // announced less 9 read is the 1 in the warning further down.
    EXPECT_EQ(r.announced, 10);
    EXPECT_EQ(r.colours[8].all, nine[8]);
    EXPECT_EQ(r.itemSize.x, 8);
    EXPECT_EQ(r.itemSize.y, 64);
    EXPECT_EQ(r.repeatSize.x, 1);
    EXPECT_EQ(r.repeatSize.y, 64);
    // A count of four thousand million over two colours sizes nothing by it.
    b = qpl(16, 16, 4, 4, 0xFFFFFFFFu, {1, 2});
    r = readQplData(b.data(), b.size());
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.colours.capacity(), 2u);
    // Another tag, a short header.
    b[0] = 'X';
    // A negative result means the data was refused. Zero is different: a readable palette without
    // colours, as the "SPACING 5" text below gives.
    EXPECT_LT(readQplData(b.data(), b.size()).result, 0);
    EXPECT_LT(readQplData(b.data(), 19).result, 0);

    TempDir dir;
    writeFile(dir.file("p.qpl"), qpl(16, 16, 4, 4, 10, nine));
    ScopedUiServices ui;
    TSwatchMngr m;
    ASSERT_TRUE(m.Load(dir.file("p.qpl"), false));
    EXPECT_EQ(m.ItemCount(), 9);
    EXPECT_EQ(ui.ui.warnings, (std::vector<std::string>{"1個のパレットが読み込めませんでした"}));
}

TEST(Palette, KeywordTextLines) {
    // Expected reading of one text. A size of 0 means the file gave none, which lets the loader
    // keep the manager's own value.
    struct Case {
        const char* text;
        std::vector<std::vector<int>> colours;
        sSize item, repeat;
    };
    // Keywords match in either case, a channel not named is 0, and a value keeps its low byte:
    // b:300 gives 300 - 256 = 44. Sizes come back as written, 100 and 2, since limiting them is
    // left to Load. HEIGHT with no number on its line sets nothing, and TEXTHEIGHT is not taken
    // for HEIGHT. A lone carriage return ends a line, and the last line needs no ending.
    const Case cases[] = {
        {"R:255,G:0,B:128\r\n", {{255, 0, 128}}, {0, 0}, {0, 0}},
        {"SPACING 5\n", {}, {0, 0}, {0, 0}},
        {"cols 100\nWIDTH 2\nr: 1, b:300\n", {{1, 0, 44}}, {2, 0}, {100, 0}},
        {"name R:9 G:8\nHEIGHT\nTEXTHEIGHT 12 ROWS 3\nB:7", {{9, 8, 0}, {0, 0, 7}}, {0, 0}, {0, 3}},
        // An unknown word runs to the next blank: it swallows the R: after
        // its comma, so only the second line gives a colour.
        {"Swatch1,R:5\rG:6", {{0, 6, 0}}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        const SPaletteRead r = readPaletteText(reinterpret_cast<const uint8_t*>(t.data()), t.size());
        ASSERT_EQ(r.result, int32_t(c.colours.size()));
        for (size_t i = 0; i < c.colours.size(); ++i) {
            const TColor32 k = r.colours[i];
            EXPECT_EQ((std::vector<int>{k.R, k.G, k.B}), c.colours[i]);
        }
        EXPECT_EQ(r.itemSize.x, c.item.x);
        EXPECT_EQ(r.itemSize.y, c.item.y);
        EXPECT_EQ(r.repeatSize.x, c.repeat.x);
        EXPECT_EQ(r.repeatSize.y, c.repeat.y);
    }
}

TEST(Palette, TextSizesReplaceOnlyWhatTheFileGives) {
    TempDir dir;
    writeFile(dir.file("p.pcs"), std::string("COLS 100\nWIDTH 2\nR:1\n"));
    ScopedUiServices ui;
    TSwatchMngr m;
    // These values differ from the file's and lie within the limits, so a size that was kept can
    // be told from one that was replaced.
    m.FItemSize = {20, 30};
    m.FRepeatSize = {5, 6};
    ASSERT_TRUE(m.Load(dir.file("p.pcs"), false));
    // COLS 100 is cut to 64 and WIDTH 2 raised to 8. The y values stay, because the file names
    // neither ROWS nor HEIGHT.
    EXPECT_EQ(m.FRepeatSize.x, 64);
    EXPECT_EQ(m.FRepeatSize.y, 6);
    EXPECT_EQ(m.FItemSize.x, 8);
    EXPECT_EQ(m.FItemSize.y, 30);
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST(Swatch, LoadCodesAppendAndReplace) {
    TempDir dir;
    writeFile(dir.file("a.txt"), std::string("R:1\nR:2\n"));
    writeFile(dir.file("empty.txt"), std::string("SPACING 1\n"));
    // The content is a good text palette. It is refused for its extension, which decides the kind.
    writeFile(dir.file("a.xyz"), std::string("R:1\n"));
    ScopedUiServices ui;
    TSwatchMngr m;
    ASSERT_TRUE(m.MakeDefault());
    EXPECT_EQ(loadSwatchFile(dir.file("missing.txt"), m, false), 4);
    EXPECT_EQ(loadSwatchFile(dir.file("a.xyz"), m, false), SWATCH_ERR_NOT_PALETTE);
    EXPECT_EQ(loadSwatchFile(dir.file("empty.txt"), m, false), SWATCH_ERR_NO_COLOUR);
    // All three failed loads asked to replace the list, yet it is untouched: the old swatches must
    // not go before new colours have been read.
    EXPECT_EQ(m.ItemCount(), 256);
    ASSERT_EQ(loadSwatchFile(dir.file("a.txt"), m, true), 0);
    EXPECT_EQ(m.ItemCount(), 258);
    EXPECT_EQ(m.GetItem(257)->FColor.R, 2);
    EXPECT_EQ(m.LastPath(), dir.file("a.txt"));
    // After appending, the list no longer equals the file, so it counts as modified. Replacing it,
    // as below, makes the two equal again and clears the flag.
    EXPECT_TRUE(m.Modified());
    ASSERT_EQ(loadSwatchFile(dir.file("a.txt"), m, false), 0);
    EXPECT_EQ(m.ItemCount(), 2);
    EXPECT_FALSE(m.Modified());
}

TEST(Swatch, SaveWritesTheOwnPaletteAndLoadsItBack) {
    TempDir dir;
    TSwatchMngr m;
    TColor32 a{}, b{};
    // The top byte is not zero here, so the round trip also proves that all 32 bits are kept.
    a.all = 0x00112233u;
    b.all = 0x01445566u;
    m.InsertItem(-1, a);
    m.InsertItem(-1, b);
    m.FItemSize = {16, 12};
    m.FRepeatSize = {8, 4};
    ASSERT_TRUE(m.Save(dir.file("s.qpl")));
    // Comparing with bytes built by qpl() pins the layout itself. A round trip alone would pass if
    // writer and reader shared the same mistake.
    EXPECT_EQ(readFile(dir.file("s.qpl")), qpl(16, 12, 8, 4, 2, {0x00112233u, 0x01445566u}));
    ScopedUiServices ui;
    TSwatchMngr n;
    ASSERT_TRUE(n.Load(dir.file("s.qpl"), false));
    ASSERT_EQ(n.ItemCount(), 2);
    EXPECT_EQ(n.GetItem(1)->FColor.all, 0x01445566u);
    EXPECT_EQ(n.FItemSize.y, 12);
    EXPECT_EQ(n.FRepeatSize.x, 8);
}

TEST(Swatch, DefaultPaletteComesFromSettingsUserFolderOrSeed) {
    TempDir dir;
    ScopedUiServices ui;
    // The user's folder does not exist yet, nor does its parent, so LoadDefault has to create both
    // before it can copy the seed.
    const std::string preset = dir.file("user/preset"), app = dir.file("app");
    std::filesystem::create_directories(app + "/preset");
    writeFile(app + "/preset/default.qpl", qpl(16, 16, 4, 4, 1, {0x00FF0000u}));
    // Installed: the seed is copied into the user's folder and loaded.
    {
        TSwatchMngr m;
        std::string palFile;
        // palFile goes in as the setting and comes back as the file used. Empty on entry, it
        // leaves the choice to the folders.
        ASSERT_TRUE(m.LoadDefault(true, palFile, SPresetFolders{preset, app, true}));
        EXPECT_EQ(palFile, preset + "/default.qpl");
        EXPECT_EQ(m.ItemCount(), 1);
        EXPECT_TRUE(std::filesystem::exists(preset + "/default.qpl"));
    }
    // The user's own default is never overwritten by the seed.
    writeFile(preset + "/default.qpl", qpl(16, 16, 4, 4, 2, {1, 2}));
    {
        TSwatchMngr m;
        std::string palFile;
        ASSERT_TRUE(m.LoadDefault(true, palFile, SPresetFolders{preset, app, true}));
        EXPECT_EQ(m.ItemCount(), 2);
    }
    // Nothing to load: the built-in palette, the setting cleared.
    {
        TSwatchMngr m;
        // The setting names a file that does not exist and neither folder exists either, so every
        // source fails before the built-in palette is used.
        std::string palFile = dir.file("gone.qpl");
        ASSERT_TRUE(m.LoadDefault(true, palFile, SPresetFolders{dir.file("none"), dir.file("none"), false}));
        EXPECT_TRUE(palFile.empty());
        EXPECT_EQ(m.ItemCount(), 256);
        EXPECT_TRUE(m.LastPath().empty());
        // With false as first argument there is no fallback to the built-in palette, and the same
        // empty search is reported as a failure.
        TSwatchMngr n;
        EXPECT_FALSE(
            n.LoadDefault(false, palFile, SPresetFolders{dir.file("none"), dir.file("none"), false}));
    }
}
