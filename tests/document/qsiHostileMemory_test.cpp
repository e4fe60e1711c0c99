// What reading a document may claim: one figure whatever the machine, a
// layer's grid charged by the rows its tiles use rather than by its size,
// and a layer block that names no place in the list refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/qsiFile.h"
#include "document/readBudget.h"
#include "image/blocks.h"
#include "platform/Bytes.h"
#include "support/BlockTestSupport.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

constexpr int64_t GiB = int64_t(1) << 30;

int64_t g_physical = 0;
SMachineMemory fakeMachine() {
    return {g_physical, 0};
}
class ScopedMachine {
public:
    explicit ScopedMachine(int64_t physical) : m_prev(setMachineMemoryFunc(&fakeMachine)) {
        g_physical = physical;
    }
    ~ScopedMachine() { setMachineMemoryFunc(m_prev); }

private:
    TMachineMemoryFunc m_prev;
};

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

// A layer block (record table of the layer head) and its runs: fills of one
// colour a tile, at most 4096 tiles a run; `painted` of them (from the
// first) opaque red, the rest `blank`.
std::vector<uint8_t> filledLayer(int32_t index, int32_t w, int32_t h, int64_t painted,
                                 uint32_t blank = 0x00FFFFFFu) {
    ByteWriter b;
    b.bytes("QLYR", 4);
    b.u32(72 + 4);
    b.s32(index);
    b.u16(1 | 0x80);
    b.u8(3); // LM_STD
    b.u8(255);
    b.s32(32);
    b.s32(32);
    b.s32((w + 31) / 32);
    b.s32((h + 31) / 32);
    b.s32(w);
    b.s32(h);
    b.zeros(16);
    b.u32(0);
    b.u16(4);
    b.u16(0);
    b.u8(255);
    b.zeros(3);
    b.u32(1);
    b.u16(0);
    b.u8(0);
    b.u32(0);
    b.u8(0);
    b.bytes("L\0\0\0", 4);
    const int64_t tiles = int64_t((w + 31) / 32) * ((h + 31) / 32);
    for (int64_t at = 0; at < tiles;) {
        const int32_t n = int32_t(std::min<int64_t>(4096, tiles - at));
        b.bytes("QBIM", 4);
        b.u32(uint32_t(32 + 4 * n));
        b.s32(32);
        b.s32(32);
        b.u32(2);
        b.s32(n);
        b.u32(0);
        b.u32(0);
        b.zeros(8);
        for (int32_t i = 0; i < n; ++i) b.u32(at + i < painted ? 0xFFFF0000u : blank);
        at += n;
    }
    return b.data();
}

struct Loaded {
    int32_t code = -1;
    int32_t blockCode = -1;
    std::vector<std::string> warnings;
    std::unique_ptr<TPaper> paper;
};
Loaded loadBytes(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    const std::string path = dir.file("d.qsi");
    writeFileBytes(path, bytes);
    ScopedUiServices scope;
    Loaded out;
    out.paper = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    out.code = loadDocumentFile(*out.paper, path, &out.blockCode);
    out.warnings = scope.ui.warnings;
    return out;
}

} // namespace

TEST(ReadBudget, OneFigureHoweverLargeTheMachine) {
    struct Case {
        int64_t physical, addressLimit;
        int32_t w, h;
        int64_t expected;
    };
    const Case cases[] = {
        {24 * GiB, 0, 1, 1, kDocumentMemoryCap - 16},
        {256 * GiB, 0, 100, 100, kDocumentMemoryCap - 100 * 100 * 16},
        // A small machine keeps its half.
        {2 * GiB, 0, 1, 1, GiB - 16},
        {24 * GiB, 2 * GiB, 1, 1, GiB - 16},
        // The largest paper still leaves room for its layers.
        {24 * GiB, 0, 10000, 10000, kDocumentMemoryCap - int64_t(10000) * 10000 * 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentReadBudget(c.w, c.h, {c.physical, c.addressLimit}), c.expected) << c.physical;
    // Two hostile files read at once stay well inside a 24 GiB machine.
    EXPECT_LE(2 * documentReadBudget(1, 1, {24 * GiB, 0}), 24 * GiB / 2);
    // What a document grown by editing may hold in all is the machine's
    // half, past the cap, and never more than one read's budget below it.
    EXPECT_EQ(documentMachineShare(1, 1, {24 * GiB, 0}), 12 * GiB - 16);
    EXPECT_EQ(documentMachineShare(1, 1, {24 * GiB, 2 * GiB}), GiB - 16);
    EXPECT_EQ(documentMachineShare(1, 1, {2 * GiB, 0}), documentReadBudget(1, 1, {2 * GiB, 0}));
}

TEST(ReadBudget, RowsOfALargeGridAreChargedOnlyOnceWritten) {
    // 8000 x 8000: 250 x 250 tiles, a grid mapped row by row.
    EXPECT_EQ(layerGridFixedCost(8000, 8000), 250 * LAYER_MIPMAP_COUNT);
    EXPECT_EQ(layerGridRowCost(8000, 8000, 2), (2 * 250 * 16 + 4096) * LAYER_MIPMAP_COUNT);
    EXPECT_LE(layerGridRowCost(8000, 8000, 250), layerGridCost(8000, 8000) + 5 * 4096);
    // A small grid is allocated whole, at once.
    EXPECT_EQ(layerGridFixedCost(64, 64), (2 + 4 * 16) * LAYER_MIPMAP_COUNT);
    EXPECT_EQ(layerGridRowCost(64, 64, 2), 0);
}

// Many layers much larger than the paper, each with a little paint: what
// they keep is their painted rows, far below their sizes' worth of records.
TEST(QsiHostileMemory, LargeMostlyEmptyLayersAreChargedTheRowsTheyUse) {
    const int32_t paper = 256, side = 8000, layers = 24;
    std::vector<uint8_t> bytes = docHeader(paper, paper);
    // The writer stores an untouched tile as a fill of what it reads as.
    CLayerData fresh(0, false);
    ASSERT_TRUE(fresh.createLayer(64, 64, LM_STD, ltRaster));
    const uint32_t blank = fresh.imageTC->blankPack().bgCol.all;
    const auto layer = filledLayer(0, side, side, 3, blank);
    for (int32_t i = 0; i < layers; ++i) bytes.insert(bytes.end(), layer.begin(), layer.end());
    // Room for about twice what they keep, and a quarter of their full grids.
    const int64_t keep = layers * (layerGridFixedCost(side, side) + layerGridRowCost(side, side, 1));
    ASSERT_LT(2 * keep, layers * layerGridCost(side, side) / 4);
    ScopedMachine machine(2 * (2 * keep + int64_t(paper) * paper * 16));
    const Loaded l = loadBytes(bytes);
    EXPECT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, BLK_OK);
    ASSERT_EQ(l.paper->getLayerCount(), layers);
    // The paint came through, and the untouched rows hold no records (the
    // active layer's are walked whole when it becomes the flow's).
    const int32_t quiet = l.paper->ActiveLayer() == 0 ? 1 : 0;
    const CBlockVMTC& img = *l.paper->getLayerData(quiet)->imageTC;
    EXPECT_EQ(img.getColor(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.getColor(100, 0) & 0xFF000000u, 0u);
    EXPECT_TRUE(img.rowReady(0));
    EXPECT_FALSE(img.rowReady(1));
    EXPECT_FALSE(img.rowReady(249));
}

// Paint on every row is charged every row: the same layers painted
// throughout pass the same budget and are refused whole.
TEST(QsiHostileMemory, LayersPaintedOnEveryRowAreRefusedPastTheBudget) {
    const int32_t paper = 256, side = 8000, layers = 24;
    std::vector<uint8_t> bytes = docHeader(paper, paper);
    const auto layer = filledLayer(0, side, side, int64_t(250) * 250);
    for (int32_t i = 0; i < layers; ++i) bytes.insert(bytes.end(), layer.begin(), layer.end());
    const int64_t keep = layers * (layerGridFixedCost(side, side) + layerGridRowCost(side, side, 1));
    ScopedMachine machine(2 * (2 * keep + int64_t(paper) * paper * 16));
    const Loaded l = loadBytes(bytes);
    EXPECT_EQ(l.code, BLK_MEMORY_BUDGET);
    EXPECT_EQ(l.paper->getLayerCount(), 1);
    ASSERT_FALSE(l.warnings.empty());
    EXPECT_EQ(l.warnings.back(), kMemoryBudgetText);
}

TEST(QsiHostileMemory, ALayerWithANegativeIndexIsRefusedWithItsCode) {
    std::vector<uint8_t> bytes = docHeader(64, 64);
    for (const int32_t index : {0, -1, INT32_MIN, 1}) {
        const auto layer = filledLayer(index, 64, 64, index == 1 ? 4 : 0);
        bytes.insert(bytes.end(), layer.begin(), layer.end());
    }
    const Loaded l = loadBytes(bytes);
    EXPECT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, QSI_LAYER_CREATE);
    // The refused layers' runs are passed over; the layers around them load.
    ASSERT_EQ(l.paper->getLayerCount(), 2);
    EXPECT_EQ(l.paper->getLayerData(1)->imageTC->getColor(0, 0), 0xFFFF0000u);
    EXPECT_EQ(l.paper->getLayerData(0)->imageTC->getColor(0, 0) & 0xFF000000u, 0u);
    EXPECT_TRUE(l.paper->fileName().empty());
}

namespace {

void* refuseTiles(size_t) {
    return nullptr;
}

// A 64 x 64 layer whose four tiles are stored packed.
std::vector<uint8_t> packedLayer() {
    std::vector<uint8_t> out = filledLayer(0, 64, 64, 0);
    out.resize(out.size() - (8 + 32 + 4 * 4)); // the fill run
    const std::vector<uint8_t> pack = packBytes(std::vector<uint8_t>(4 * 4096, 0x5A));
    ByteWriter b;
    b.bytes("QBIM", 4);
    const uint32_t pad = (4 - (pack.size() & 3)) & 3;
    b.u32(uint32_t(32 + pack.size() + pad));
    b.s32(32);
    b.s32(32);
    b.u32(1);
    b.s32(4);
    b.u32(uint32_t(pack.size()));
    b.u32(4 * 4096);
    b.zeros(8);
    b.bytes(pack.data(), pack.size());
    b.zeros(pad);
    out.insert(out.end(), b.data().begin(), b.data().end());
    return out;
}

} // namespace

TEST(QsiHostileMemory, TilesThatGetNoMemoryAreReportedAsMemory) {
    std::vector<uint8_t> bytes = docHeader(64, 64);
    const auto layer = packedLayer();
    bytes.insert(bytes.end(), layer.begin(), layer.end());
    {
        const Loaded sound = loadBytes(bytes);
        ASSERT_EQ(sound.blockCode, BLK_OK);
        EXPECT_EQ(sound.paper->getLayerData(0)->imageTC->getColor(1, 1), 0x5A5A5A5Au);
    }
    const TBlockAllocFunc prev = setBlockAllocFunc(&refuseTiles);
    const Loaded l = loadBytes(bytes);
    setBlockAllocFunc(prev);
    // The layer's runs are passed over behind it: the document's code is
    // theirs, the layer's warning names the memory.
    EXPECT_EQ(l.blockCode, QSI_SKIPPED);
    ASSERT_FALSE(l.warnings.empty());
    EXPECT_EQ(l.warnings.front(),
              "レイヤーの読み込みに失敗しました (err=1)\rメモリ不足のため実行できませんでした");
    EXPECT_TRUE(l.paper->fileName().empty());
}
