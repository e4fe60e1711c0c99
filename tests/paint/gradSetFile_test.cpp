// Gradient sets: a block and a whole set laid out by hand, sets of each
// version read in replace and append mode, the current gradient of a version
// 2 set read back, the blocks the reader refuses, damaged sets that must
// leave the list alone, and the manager's loads (picked, appended, default).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "paint/gradMngr.h"
#include "paint/gradSetFile.h"
#include "paint/gradate.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "support/BlockTestSupport.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A QGRD block by hand: version, attribute words, an 8-bit or UTF-16 name,
// stops of the given colours.
std::vector<uint8_t> gradBlock(uint16_t version, const std::vector<uint8_t>& name,
                               const std::vector<uint32_t>& colours, uint16_t type = 0, uint16_t map = 0,
                               int32_t sizeOverride = -1) {
    const uint32_t pad = (4 - (name.size() & 3)) & 3;
    ByteWriter b;
    b.bytes("QGRD", 4);
    b.u32(sizeOverride >= 0 ? uint32_t(sizeOverride)
                            : uint32_t(28 + name.size() + pad + 24 * colours.size()));
    b.u16(1);
    b.u16(version);
    b.u16(type);
    b.u16(map);
    b.u16(0);
    b.u16(3);
    b.zeros(10);
    b.u16(uint16_t(colours.size()));
    b.u16(24);
    b.u16(uint16_t(name.size()));
    b.bytes(name.data(), name.size());
    b.zeros(pad);
    for (size_t i = 0; i < colours.size(); ++i) {
        b.u8(1);
        b.u8(1);
        b.u8(0);
        b.u8(255);
        b.s32(int32_t(i));
        b.u32(colours[i]);
        b.s32(65536);
        b.s32(0);
        b.s32(0);
    }
    return b.data();
}

std::vector<uint8_t> setHeader(uint16_t version, uint16_t count, uint32_t flags, uint16_t current) {
    ByteWriter b;
    b.bytes("GRST", 4);
    b.u32(24);
    b.u16(version);
    b.u16(count);
    b.u32(flags);
    b.u16(current);
    b.zeros(14);
    return b.data();
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> kAnsiName = {'g', '1'};
const std::vector<uint32_t> kTwo = {0x000000FFu, 0x00FF0000u};

// What a manager shows to the user, to tell that a load changed nothing.
struct ListState {
    int32_t count, current;
    std::vector<std::string> names;
    std::string lastPath;
    bool modified;
    bool operator==(const ListState&) const = default;
};

ListState stateOf(const CGradMngr& m) {
    ListState s{m.count(), m.curIndex(), {}, m.LastPath(), m.Modified()};
    for (int32_t i = 0; i < m.count(); ++i) s.names.push_back(m.getGrad(i)->crsg.getName());
    return s;
}

// A set of two gradients written field by field from the record tables:
// "ab" (version 2, own attribute: rotational, return map, endless, 3) with a
// foreground stop, a half-opaque green stop and a background stop, and "赤"
// (a version 1 block, its name in code page 932, no own attribute) from
// black to white. The stored left and rate are the refreshed ones.
const std::vector<uint8_t> kTwoGradients = {
    // GRST: tag, 24, version 2, 2 gradients, flags 0, current 1, reserved
    'G', 'R', 'S', 'T', 24, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 1, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      //
    // QGRD "ab": tag, size 28 + 4 + 3 x 24, flags 1, version 2, type 1,
    // map 1, repeat 1, count 3, reserved, 3 stops of 24, name length 4
    'Q', 'G', 'R', 'D', 104, 0, 0, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 3, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 24, 0, 4, 0,                      //
    'a', 0, 'b', 0,                                                       //
    // enable, used, union, opaque; id; col (R, G, B, kind); width; left; rate
    1, 1, 0, 255, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0,      //
    1, 1, 1, 128, 1, 0, 0, 0, 0x00, 0xFF, 0x00, 255, 0, 0xC0, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, //
    1, 1, 0, 255, 2, 0, 0, 0, 0x00, 0x00, 0x00, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0,            //
    // QGRD "赤": size 28 + 4 + 2 x 24, flags 0, version 1, linear, normal,
    // times, count 1, reserved, 2 stops of 24, name length 2 (and 2 padding)
    'Q', 'G', 'R', 'D', 80, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,                 //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 24, 0, 2, 0,                                     //
    0x90, 0xD4, 0, 0,                                                                    //
    1, 1, 0, 255, 0, 0, 0, 0, 0x00, 0x00, 0x00, 255, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, //
    1, 1, 0, 255, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 255, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, //
};

std::string fixture(const char* name) {
    return std::string(zulFixturesDir()) + "/gradset/" + name;
}

} // namespace

TEST(GradSetFile, HandBuiltSetLoadsToTheStopsOfItsRecords) {
    const std::string path = fixture("two_gradients.qgs");
    ASSERT_EQ(readFileBytes(path), kTwoGradients) << "the seed file and this listing went apart";

    SGradAttr shared;
    shared.gradType = gtGrade;
    shared.gradRepCnt = 5;
    CGradMngr m(false, shared);
    m.setColors(0x00336699u, 0x00CCBBAAu); // the stops that follow them take these
    ASSERT_TRUE(m.load(path, false));
    EXPECT_EQ(m.lastLoadWarning(), "");
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.curIndex(), 1);
    EXPECT_EQ(m.LastPath(), path);
    EXPECT_FALSE(m.Modified());

    const CGradObj& ab = *m.getGrad(0);
    EXPECT_EQ(ab.crsg.getName(), "ab");
    EXPECT_EQ(ab.attr, (SGradAttr{1, gtRot, gmReturn, grEndless, 3}));
    const sCRSlot abStops[] = {
        {1, 1, 0, 255, 0, 0x00336699u, 16384, 0, 16384},
        {1, 1, 1, 128, 1, 0xFF00FF00u, 49152, 16384, 49152},
        {1, 1, 0, 255, 2, 0x01CCBBAAu, 65536, 65536, 0},
    };
    const CGradObj& red = *m.getGrad(1);
    EXPECT_EQ(red.crsg.getName(), "赤");
    EXPECT_EQ(red.attr, (SGradAttr{0, gtGrade, gmNormal, grTimes, 5})) << "no own attribute: the shared one";
    const sCRSlot redStops[] = {
        {1, 1, 0, 255, 0, 0xFF000000u, 65536, 0, 65536},
        {1, 1, 0, 255, 1, 0xFFFFFFFFu, 65536, 65536, 0},
    };
    auto expectStops = [](const CGradObj& g, const sCRSlot* want, int32_t n) {
        ASSERT_EQ(g.crsg.enbNum, n);
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const sCRSlot* got = g.crsg.getSlot(i);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::memcmp(got, &want[i], sizeof(sCRSlot)), 0)
                << std::hex << "col " << got->col << " width " << std::dec << got->width << " left "
                << got->left << " rate " << got->rate;
        }
    };
    expectStops(ab, abStops, 3);
    expectStops(red, redStops, 2);
    // The working copy the tools paint with is the current gradient.
    ASSERT_NE(m.getModifiedGrad(), nullptr);
    EXPECT_TRUE(m.getModifiedGrad()->crsg.compare(red.crsg));
}

TEST(GradSetFile, BlockByHand) {
    CGradObj g(0xFF112233u, 0xFF445566u, "ab"); // own colours, not following fg or bg
    g.attr.enbAttr = 1;
    g.attr.gradType = gtRot;
    g.attr.gradRepCnt = 7;
    TMemoryStream s;
    ASSERT_EQ(writeGradientBlock(s, g.crsg, g.attr), BLK_OK);
    const std::vector<uint8_t> b = bytesOf(s);
    ASSERT_EQ(b.size(), 36u + 4 + 2 * 24);
    EXPECT_EQ(std::memcmp(b.data(), "QGRD", 4), 0);
    EXPECT_EQ(getLE32(&b[4]), 28u + 4 + 2 * 24);
    EXPECT_EQ(getLE16(&b[8]), 1);
    EXPECT_EQ(getLE16(&b[10]), 2);
    EXPECT_EQ(getLE16(&b[12]), 1);
    EXPECT_EQ(getLE16(&b[18]), 7);
    EXPECT_EQ(getLE16(&b[30]), 2);
    EXPECT_EQ(getLE16(&b[32]), 24);
    EXPECT_EQ(getLE16(&b[34]), 4);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 36, b.begin() + 40), (std::vector<uint8_t>{'a', 0, 'b', 0}));
    EXPECT_EQ(getLE32(&b[40 + 8]), 0xFF112233u);
    EXPECT_EQ(getLE32(&b[64 + 8]), 0xFF445566u);

    s.Seek(0, soBeginning);
    CColorSlotGroup back(4);
    SGradAttr attr;
    ASSERT_EQ(readGradientBlock(s, back, attr), BLK_OK);
    back.refresh();
    EXPECT_TRUE(back.compare(g.crsg));
    EXPECT_EQ(back.getName(), "ab");
    EXPECT_EQ(attr, g.attr);
}

TEST(GradSetFile, AttributesAreClampedAndBadBlocksRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    } cases[] = {
        {"type 7 and map 5", gradBlock(2, {}, kTwo, 7, 5), BLK_OK},
        {"one stop", gradBlock(2, {}, {1}), GRD_ERR_GRADIENT},
        {"version 3", gradBlock(3, {}, kTwo), BLK_BAD_VERSION},
        {"block shorter than its name", gradBlock(1, {'a', 'b', 'c', 'd', 'e'}, {}, 0, 0, 30), BLK_BAD_SIZE},
        {"stops without end", gradBlock(2, {}, kTwo, 0, 0, 28 + 24 * 5000), GRD_ERR_TOO_MANY_STOPS},
        {"stops beyond the stream", gradBlock(2, {}, kTwo, 0, 0, 28 + 24 * 5), BLK_SHORT_READ},
        {"wrong tag",
         [] {
             auto b = gradBlock(2, {}, kTwo);
             b[0] = 'X';
             return b;
         }(),
         BLK_BAD_TAG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream s;
        loadBytes(s, c.bytes);
        CColorSlotGroup g(4);
        SGradAttr attr;
        EXPECT_EQ(readGradientBlock(s, g, attr), c.code);
        if (c.code != BLK_OK) {
            EXPECT_EQ(s.Position(), 0);
            continue;
        }
        EXPECT_EQ(attr.gradType, gtGrade);
        EXPECT_EQ(attr.gradMap, gmReturn);
    }
}

TEST(GradSetFile, OlderSetsInReplaceAndAppendMode) {
    TempDir dir;
    const std::string path = dir.file("v1.qgs");
    writeFile(path, cat({setHeader(1, 3, 0, 1), gradBlock(1, kAnsiName, kTwo), gradBlock(1, {}, kTwo),
                         gradBlock(0, {'x'}, kTwo)}));
    ScopedUiServices ui;
    CGradMngr m(false, SGradAttr{});
    ASSERT_EQ(loadGradientSetFile(path, m, false, 0x0000FF00u, 0x00FFFFFFu), BLK_OK);
    ASSERT_EQ(m.count(), 4);
    EXPECT_EQ(m.curIndex(), 2);
    EXPECT_EQ(m.getGrad(1)->crsg.getName(), "g1");
    EXPECT_EQ(m.getGrad(3)->crsg.getName(), "x");
    EXPECT_EQ(m.LastPath(), path);
    EXPECT_FALSE(m.Modified());

    ASSERT_EQ(loadGradientSetFile(path, m, true, 0, 0), BLK_OK);
    EXPECT_EQ(m.count(), 7);
    EXPECT_EQ(m.curIndex(), 2);
    EXPECT_TRUE(m.Modified());
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST(GradSetFile, UnreadableGradientsAreSkippedAndCounted) {
    TempDir dir;
    const std::string path = dir.file("five.qgs");
    writeFile(path, cat({setHeader(2, 5, 0, 0), gradBlock(2, {}, kTwo), gradBlock(2, {}, {1}),
                         gradBlock(2, {}, kTwo), gradBlock(2, {}, kTwo), gradBlock(2, {}, kTwo)}));
    ScopedUiServices ui;
    CGradMngr m(false, SGradAttr{});
    int32_t missing = -1;
    EXPECT_EQ(loadGradientSetFile(path, m, false, 0, 0, &missing), BLK_OK);
    EXPECT_EQ(m.count(), 4);
    EXPECT_EQ(missing, 1);
    EXPECT_TRUE(ui.ui.warnings.empty()) << "the reader leaves the telling to its caller";

    // Through the manager the count becomes the one warning to show.
    CGradMngr viaLoad(false, SGradAttr{});
    EXPECT_TRUE(viaLoad.load(path, false));
    EXPECT_EQ(viaLoad.count(), 4);
    EXPECT_EQ(viaLoad.lastLoadMissing(), 1);
    EXPECT_EQ(viaLoad.lastLoadWarning(), "1個のグラデーション集が読み込めませんでした");
}

// Every way a set can fail to load, in both modes: the code comes back and
// the list, its current gradient, last path and modified flag stay as they
// were. Before, a replace emptied the list first, so a damaged set cost the
// user theirs, and a file cut short kept the gradients before the cut.
TEST(GradSetFile, ASetThatCannotBeReadWholeLeavesTheListAsItWas) {
    const std::vector<uint8_t> good = cat({setHeader(2, 3, 0, 0), gradBlock(2, {'n', 0}, kTwo),
                                           gradBlock(2, {}, kTwo), gradBlock(2, {}, kTwo)});
    const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    const auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        putLE32(&b[at], v);
        return b;
    };
    const size_t second = 32 + 36 + 4 + 48; // where the second block begins
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    } cases[] = {
        {"empty file", {}, BLK_SHORT_READ},
        {"header cut short", cut(20), BLK_SHORT_READ},
        {"wrong tag", patched(0, blockTag("GRSX")), BLK_BAD_TAG},
        {"wrong header size", patched(4, 25), BLK_BAD_SIZE},
        {"version 3", cat({setHeader(3, 1, 0, 0), gradBlock(2, {}, kTwo)}), BLK_BAD_VERSION},
        {"no gradients announced", setHeader(2, 0, 0, 0), GRD_ERR_EMPTY_SET},
        {"only a one-stop gradient", cat({setHeader(2, 1, 0, 0), gradBlock(2, {}, {1})}), GRD_ERR_EMPTY_SET},
        {"version 1 set without a readable gradient", cat({setHeader(1, 1, 0, 0), gradBlock(1, {}, {1})}),
         GRD_ERR_EMPTY_SET},
        {"cut inside the second block's head", cut(second + 5), BLK_SHORT_READ},
        {"cut inside the second block's stops", cut(second + 50), BLK_SEEK_FAILED},
        {"second block claims more than remains", patched(second + 4, 0x7FFFFFF0u), BLK_SEEK_FAILED},
    };
    TempDir dir;
    const std::string path = dir.file("bad.qgs");
    for (const bool append : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (append ? " (append)" : " (replace)"));
            writeFile(path, c.bytes);
            ScopedUiServices ui;
            CGradMngr m(true, SGradAttr{}); // with the special entry, which a replace would rebuild
            m.makeDefault();
            m.setCurGrad(3);
            m.setLastPath("before.qgs");
            m.setModified(false);
            const ListState before = stateOf(m);
            const CGradObj* current = m.getActiveGrad();
            int changes = 0;
            m.setOnChange([&](CGradMngr&) { ++changes; });

            EXPECT_FALSE(m.load(path, append));
            EXPECT_EQ(m.lastLoadCode(), c.code);
            EXPECT_EQ(stateOf(m), before);
            EXPECT_EQ(m.getActiveGrad(), current);
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(m.lastLoadWarning(),
                      "グラデーション集の読み込みに失敗しました (err=" + std::to_string(c.code) + ")");
            EXPECT_TRUE(ui.ui.warnings.empty());
        }
    }
    // The whole file itself loads, so the cases above fail for their damage.
    writeFile(path, good);
    CGradMngr m(false, SGradAttr{});
    EXPECT_TRUE(m.load(path, false));
    EXPECT_EQ(m.count(), 3);
}

TEST(GradSetFile, APickedSetIsAppendedOrReplacesTheList) {
    TempDir dir;
    const std::string path = dir.file("picked.qgs");
    writeFile(path, cat({setHeader(2, 2, 0, 1), gradBlock(2, {'p', 0}, kTwo), gradBlock(2, {'q', 0}, kTwo)}));
    CGradMngr m(false, SGradAttr{});
    m.makeDefault();
    m.setCurGrad(1);
    m.setLastPath(dir.file("earlier.qgs"));

    EXPECT_FALSE(m.load(true)) << "nobody to ask: nothing loads";
    std::string askedWith;
    std::string answer;
    m.setOnAskOpenPath([&](const std::string& last, std::string& chosen) {
        askedWith = last;
        if (answer.empty()) return false;
        chosen = answer;
        return true;
    });
    EXPECT_FALSE(m.load(true)) << "cancelled";
    EXPECT_EQ(askedWith, dir.file("earlier.qgs")) << "the dialog starts at the set last loaded";
    EXPECT_EQ(m.count(), 4);

    answer = path;
    ASSERT_TRUE(m.load(true));
    ASSERT_EQ(m.count(), 6);
    EXPECT_EQ(m.getGrad(3)->crsg.getName(), "untitled4");
    EXPECT_EQ(m.getGrad(4)->crsg.getName(), "p");
    EXPECT_EQ(m.getGrad(5)->crsg.getName(), "q");
    EXPECT_EQ(m.curIndex(), 1) << "appending keeps the current gradient";
    EXPECT_EQ(m.getActiveGrad(), m.getGrad(1));
    EXPECT_EQ(m.LastPath(), dir.file("earlier.qgs"));
    EXPECT_TRUE(m.Modified());

    answer = dir.file("gone.qgs");
    EXPECT_FALSE(m.load(true));
    EXPECT_EQ(m.lastLoadCode(), BLK_NO_FILE);
    EXPECT_EQ(m.count(), 6);

    answer = path;
    ASSERT_TRUE(m.load(false));
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.curIndex(), 1);
    EXPECT_EQ(m.LastPath(), path);
    EXPECT_FALSE(m.Modified());
}

// Where the default set comes from: the settings' file, else default.qgs in
// the preset folder, else (installed) that file seeded from the program's
// folder; the built-in four otherwise. Only a set that fails to load leaves
// a warning behind.
TEST(GradSetFile, TheDefaultSetComesFromTheFirstPlaceThatHoldsOne) {
    const std::vector<uint8_t> one = cat({setHeader(2, 1, 0, 0), gradBlock(2, {'o', 0}, kTwo)});
    const std::vector<uint8_t> damaged(one.begin(), one.begin() + 50);
    enum Where { nowhere, settingsFile, presetFolder, programFolder };
    struct Case {
        const char* what;
        Where where;
        bool installed;
        const std::vector<uint8_t>* bytes;
        const char* firstName; // of the list afterwards
        bool keepsFile;        // the settings' name of the set afterwards is the one loaded
        std::string warning;
    } cases[] = {
        {"nothing anywhere", nowhere, true, nullptr, "untitled1", false, ""},
        {"the settings' set", settingsFile, false, &one, "o", true, ""},
        {"the settings' set damaged", settingsFile, false, &damaged, "untitled1", false,
         "グラデーション集の読み込みに失敗しました (err=10)"},
        {"default.qgs in the preset folder", presetFolder, false, &one, "o", true, ""},
        {"seeded from the program folder", programFolder, true, &one, "o", true, ""},
        {"the program folder, not installed", programFolder, false, &one, "untitled1", false, ""},
        {"default.qgs damaged", presetFolder, false, &damaged, "untitled1", false,
         "グラデーション集の読み込みに失敗しました (err=10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SGradDefaultPaths paths;
        paths.presetPath = dir.file("user/preset");
        paths.appPath = dir.file("program");
        paths.useInstaller = c.installed;
        std::filesystem::create_directories(paths.appPath + "/preset");
        std::string expectFile;
        if (c.where == settingsFile) {
            paths.gradFile = dir.file("mine.qgs");
            writeFile(paths.gradFile, *c.bytes);
            expectFile = paths.gradFile;
        } else if (c.where == presetFolder) {
            std::filesystem::create_directories(paths.presetPath);
            writeFile(paths.presetPath + "/default.qgs", *c.bytes);
            expectFile = paths.presetPath + "/default.qgs";
        } else if (c.where == programFolder) {
            writeFile(paths.appPath + "/preset/default.qgs", *c.bytes);
            expectFile = paths.presetPath + "/default.qgs";
        } else {
            paths.gradFile = dir.file("gone.qgs");
        }
        CGradMngr m(false, SGradAttr{});
        EXPECT_TRUE(m.loadDefault(paths, true));
        ASSERT_GE(m.count(), 1);
        EXPECT_EQ(m.getGrad(0)->crsg.getName(), c.firstName);
        EXPECT_EQ(m.count(), c.keepsFile ? 1 : 4) << "never the default set and a loaded one together";
        EXPECT_EQ(m.curIndex(), 0);
        EXPECT_FALSE(m.Modified());
        EXPECT_EQ(paths.gradFile, c.keepsFile ? expectFile : "");
        EXPECT_EQ(m.LastPath(), c.keepsFile ? expectFile : "");
        EXPECT_EQ(m.lastLoadWarning(), c.warning);

        CGradMngr bare(false, SGradAttr{});
        SGradDefaultPaths again = paths;
        if (!c.keepsFile) {
            EXPECT_FALSE(bare.loadDefault(again, false)) << "no built-in set asked for";
        }
    }
}

TEST(GradSetFile, SavedSetReadsBackWithItsCurrentGradient) {
    TempDir dir;
    const std::string path = dir.file("set.qgs");
    CGradMngr m(true, SGradAttr{});
    for (int i = 0; i < 3; ++i) {
        auto g = std::make_unique<CGradObj>(0xFF000000u | (0x00010203u * uint32_t(i + 1)), 0xFFFFFFFFu,
                                            "g" + std::to_string(i));
        g->attr.enbAttr = uint8_t(i & 1);
        g->attr.gradRep = grEndless;
        m.appendGrad(std::move(g));
    }
    m.setCurGrad(2); // the special entry is 0: the second saved gradient
    ASSERT_EQ(saveGradientSetFile(path, m), BLK_OK);

    CGradMngr back(true, SGradAttr{});
    ASSERT_EQ(loadGradientSetFile(path, back, false, 0, 0), BLK_OK);
    ASSERT_EQ(back.count(), m.count());
    EXPECT_EQ(back.curIndex(), 2);
    for (int32_t i = 1; i < m.count(); ++i) {
        EXPECT_TRUE(back.getGrad(i)->crsg.compare(m.getGrad(i)->crsg)) << i;
        EXPECT_EQ(back.getGrad(i)->crsg.getName(), m.getGrad(i)->crsg.getName());
        EXPECT_EQ(back.getGrad(i)->attr.enbAttr, m.getGrad(i)->attr.enbAttr);
    }
}
