// Gradient sets: a block laid out by hand, sets of each version read in
// replace and append mode, the current gradient of a version 2 set read back,
// and the blocks the reader refuses.
#include <gtest/gtest.h>

#include <cstring>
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

} // namespace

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

TEST(GradSetFile, UnreadableGradientsAreCountedInAWarning) {
    TempDir dir;
    const std::string path = dir.file("five.qgs");
    writeFile(path, cat({setHeader(2, 5, 0, 0), gradBlock(2, {}, kTwo), gradBlock(2, {}, {1}),
                         gradBlock(2, {}, kTwo), gradBlock(2, {}, kTwo), gradBlock(2, {}, kTwo)}));
    ScopedUiServices ui;
    CGradMngr m(false, SGradAttr{});
    EXPECT_EQ(loadGradientSetFile(path, m, false, 0, 0), BLK_OK);
    EXPECT_EQ(m.count(), 4);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "1個のグラデーション集が読み込めませんでした");

    writeFile(path, cat({setHeader(2, 1, 0, 0), gradBlock(2, {}, {1})}));
    EXPECT_EQ(loadGradientSetFile(path, m, false, 0, 0), GRD_ERR_EMPTY_SET);
    EXPECT_EQ(m.count(), 0);
    writeFile(path, setHeader(2, 0, 0, 0));
    EXPECT_EQ(loadGradientSetFile(path, m, false, 0, 0), GRD_ERR_EMPTY_SET);
    writeFile(path, setHeader(3, 1, 0, 0));
    EXPECT_EQ(loadGradientSetFile(path, m, false, 0, 0), BLK_BAD_VERSION);
    EXPECT_EQ(loadGradientSetFile(dir.file("none.qgs"), m, false, 0, 0), BLK_NO_FILE);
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
