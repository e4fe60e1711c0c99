// The older layered file: runs of a few bytes that fill whole paper-sized
// layers are charged what each layer keeps, and a file past the budget
// leaves a blank document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/kmbFile.h"
#include "document/readBudget.h"
#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "image/vtc.h"
#include "platform/Bytes.h"
#include "platform/blockFile.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

constexpr int64_t MiB = 1 << 20;

int64_t g_physical = 0;
SMachineMemory fakeMachine() {
    return {g_physical, 0};
}

// A 512 x 512 file of `layers` layers, each runs of 124 pixels alternating
// two colours, so that no 32 x 32 tile is uniform.
std::vector<uint8_t> stripedKmb(int32_t layers) {
    const int32_t side = 512;
    ByteWriter run;
    for (int64_t at = 0, k = 0; at < int64_t(side) * side; at += 124, ++k) {
        run.u8(124);
        const uint8_t v = k & 1 ? 0x20 : 0xC0;
        run.bytes(std::vector<uint8_t>{v, uint8_t(v + 1), uint8_t(v + 2)}.data(), 3);
    }
    ByteWriter b;
    b.bytes("KMB2", 4);
    b.u32(0);
    b.s32(side);
    b.s32(side);
    b.u32(0x00FFFFFF);
    b.u8(uint8_t(layers - 1));
    b.zeros(3);
    b.u32(0); // no events
    b.u32(0);
    for (int32_t i = 0; i < layers; ++i) {
        b.u8(3); // LM_STD
        b.u8(255);
        b.u8(1);
        b.zeros(5);
        b.u32(uint32_t(run.size()));
        b.bytes(run.data().data(), run.size());
    }
    return b.data();
}

} // namespace

TEST(KmbBudget, LayersAreChargedWhatTheyKeep) {
    // Each layer keeps 256 tiles, 1.3 MiB with the reduced levels; a machine
    // of 14 MiB gives the read 7 MiB less 4 MiB for the paper's own images.
    struct Case {
        int32_t layers;
        int32_t code;
    } cases[] = {{2, KMB_OK}, {3, KMB_ERR_MEMORY_BUDGET}, {200, KMB_ERR_MEMORY_BUDGET}};
    struct Restore {
        TMachineMemoryFunc prev = setMachineMemoryFunc(&fakeMachine);
        ~Restore() { setMachineMemoryFunc(prev); }
    } restore;
    g_physical = 14 * MiB;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        TempDir dir;
        const std::string path = dir.file("old.kmb");
        writeFileBytes(path, stripedKmb(c.layers));
        ScopedUiServices ui;
        auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        SKmbLoad out;
        EXPECT_EQ(loadKmbFile(*p, path, out), c.code);
        if (c.code == KMB_OK) {
            ASSERT_EQ(p->getLayerCount(), c.layers);
            EXPECT_EQ(p->getLayerData(0)->imageTC->getCommitBlockCount(), 256);
            continue;
        }
        ASSERT_EQ(p->getLayerCount(), 1);
        EXPECT_EQ(p->getLayerData(0)->imageTC->getCommitBlockCount(), 0);
        EXPECT_TRUE(p->fileName().empty());
        bool warned = false;
        for (const auto& w : ui.ui.warnings) warned |= w == kMemoryBudgetText;
        EXPECT_TRUE(warned);
    }
}

namespace {

constexpr int64_t GiB = int64_t(1) << 30;

// A file of w x h whose layers are given as (mode, runs).
std::vector<uint8_t> kmbOf(int32_t w, int32_t h, const std::vector<std::pair<uint8_t, ByteWriter>>& layers) {
    ByteWriter b;
    b.bytes("KMB2", 4);
    b.u32(0);
    b.s32(w);
    b.s32(h);
    b.u32(0x00FFFFFF);
    b.u8(uint8_t(layers.size() - 1));
    b.zeros(3);
    b.u32(0);
    b.u32(0);
    for (const auto& [mode, runs] : layers) {
        b.u8(mode);
        b.u8(255);
        b.u8(1);
        b.zeros(5);
        b.u32(uint32_t(runs.size()));
        b.bytes(runs.data().data(), runs.size());
    }
    return b.data();
}

struct SLoadedKmb {
    int32_t code = -1;
    std::unique_ptr<TPaper> paper;
};
SLoadedKmb loadKmbBytes(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    const std::string path = dir.file("old.kmb");
    writeFileBytes(path, bytes);
    ScopedUiServices ui;
    SLoadedKmb out;
    out.paper = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    SKmbLoad load;
    out.code = loadKmbFile(*out.paper, path, load);
    return out;
}

} // namespace

// 256 layers of a large paper without a run each (a file of 3 KB): no
// layer is decoded, written or given a row of tile records, so on a 4 GB
// and an 8 GB machine the file opens with its layers empty, costing the
// paper and a few records a layer.
TEST(KmbBudget, EmptyLayersOfALargePaperCostNoRowsAndNoTiles) {
    const int32_t w = 3000, h = 2000;
    std::vector<std::pair<uint8_t, ByteWriter>> layers(256);
    for (auto& l : layers) l.first = 3; // LM_STD
    const std::vector<uint8_t> bytes = kmbOf(w, h, layers);
    EXPECT_LT(bytes.size(), 3200u);
    struct Restore {
        TMachineMemoryFunc prev = setMachineMemoryFunc(&fakeMachine);
        ~Restore() { setMachineMemoryFunc(prev); }
    } restore;
    for (const int64_t machine : {4 * GiB, 8 * GiB}) {
        SCOPED_TRACE(machine);
        g_physical = machine;
        const SLoadedKmb l = loadKmbBytes(bytes);
        ASSERT_EQ(l.code, KMB_OK);
        ASSERT_EQ(l.paper->getLayerCount(), 256);
        for (int32_t i = 0; i < 256; ++i) {
            const CBlockVMTC& img = *l.paper->getLayerData(i)->imageTC;
            EXPECT_EQ(img.getCommitBlockCount(), 0) << i;
            // The active layer's rows are walked when the flow binds it.
            if (i != l.paper->ActiveLayer()) EXPECT_FALSE(img.rowReady(img.repSize.y - 1)) << i;
        }
    }
}

// Runs that end early write only the rows they reach: every level of every
// layer, whatever its mode, holds what decoding the whole picture and
// writing it over the layer gave (the naive reading, done here beside).
TEST(KmbBudget, LayersDecodedRowsFirstMatchTheWholePictureDecode) {
    const int32_t w = 70, h = 45;
    // Runs reaching: nothing, 5 pixels, a row and a bit, a cut literal, and
    // past the whole picture.
    auto runsOf = [](int32_t kind) {
        ByteWriter r;
        auto repeat = [&r](uint8_t n, uint8_t v) {
            r.u8(n);
            r.bytes(std::vector<uint8_t>{v, uint8_t(v ^ 0x55), uint8_t(v + 9)}.data(), 3);
        };
        switch (kind) {
        case 1:
            repeat(5, 0x40);
            break;
        case 2:
            repeat(60, 0x10);
            repeat(17, 0x90);
            r.u8(255); // no pixel
            repeat(3, 0x33);
            break;
        case 3:
            repeat(124, 0x22);
            r.u8(200); // 55 literal pixels, of which 4 are there
            for (int32_t i = 0; i < 13; ++i) r.u8(uint8_t(i * 19));
            break;
        case 4:
            for (int32_t k = 0; k < 30; ++k) repeat(124, uint8_t(k * 8));
            break;
        default:
            break;
        }
        return r;
    };
    const uint8_t modes[] = {0, 1, 3, 4, 8};
    std::vector<std::pair<uint8_t, ByteWriter>> layers;
    for (uint8_t m : modes)
        for (int32_t kind = 0; kind < 5; ++kind) layers.emplace_back(m, runsOf(kind));
    const SLoadedKmb l = loadKmbBytes(kmbOf(w, h, layers));
    ASSERT_EQ(l.code, KMB_OK);
    ASSERT_EQ(l.paper->getLayerCount(), int32_t(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        const uint8_t mode = layers[i].first;
        const ByteWriter& runs = layers[i].second;
        CLayerData ref(0, false);
        ASSERT_TRUE(ref.createLayer(w, h, TLayerMode(mode), ltRaster));
        TMTC work(w, h);
        sBGRA empty = getLayerModeBgColor(mode);
        empty.A = 0;
        work.PixelFill(empty.all);
        const int64_t written = decodeKmbPixels(runs.data().data(), runs.size(), work);
        EXPECT_EQ(countKmbPixels(runs.data().data(), runs.size(), w, h), written);
        ref.bltFrom(work, sPos{0, 0}, sBox{0, 0, w, h}, 255);
        ref.imageTC->shrinkMemory(false);
        if (mode < LM_STD) ref.fillAlpha(255);
        ref.updateMipmapCaches();
        const CLayerData& got = *l.paper->getLayerData(int32_t(i));
        EXPECT_EQ(got.imageTC->getCommitBlockCount(), ref.imageTC->getCommitBlockCount());
        for (int32_t level = 0; level < LAYER_MIPMAP_COUNT; ++level) {
            const CBlockVMTC& a = *got.getMipmapImage(level);
            const CBlockVMTC& b = *ref.getMipmapImage(level);
            ASSERT_EQ(a.imageSize.x, b.imageSize.x);
            ASSERT_EQ(a.imageSize.y, b.imageSize.y);
            int32_t differ = 0;
            for (int32_t y = 0; y < a.imageSize.y; ++y)
                for (int32_t x = 0; x < a.imageSize.x; ++x) differ += a.getColor(x, y) != b.getColor(x, y);
            EXPECT_EQ(differ, 0) << "level " << level;
        }
    }
}

// Layers of an older mask mode show over the whole paper without a stored
// pixel: each costs every merge the paper's pixels. A file of many of them
// is refused once they pass what its bytes account for, with its code and
// warning, and leaves a blank document; the same count of clear layers,
// which show nothing, opens, as does a file within the allowance.
TEST(KmbBudget, LayersThatShowOverThePaperAreChargedTheirCompositing) {
    // The bytes of a file of 256 layers (3 KB) account for some 135 layers
    // of this paper; the floor for 10 more.
    const int32_t w = 1500, h = 1000;
    struct RestoreFloor {
        int64_t prev = setReadWorkFloor(int64_t(10) * 1500 * 1000);
        ~RestoreFloor() { setReadWorkFloor(prev); }
    } floor;
    struct Case {
        uint8_t mode;
        int32_t layers;
        int32_t code;
    } cases[] = {
        {0, 256, KMB_ERR_WORK_BUDGET}, // multiply: opaque white over the paper
        {2, 40, KMB_ERR_WORK_BUDGET},
        {3, 256, KMB_OK}, // normal: clear
        {0, 8, KMB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " x " << c.layers);
        std::vector<std::pair<uint8_t, ByteWriter>> layers(size_t(c.layers));
        for (auto& l : layers) l.first = c.mode;
        TempDir dir;
        const std::string path = dir.file("old.kmb");
        writeFileBytes(path, kmbOf(w, h, layers));
        ScopedUiServices ui;
        auto p = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        SKmbLoad out;
        EXPECT_EQ(loadKmbFile(*p, path, out), c.code);
        if (c.code == KMB_OK) {
            EXPECT_EQ(p->getLayerCount(), c.layers);
            EXPECT_TRUE(ui.ui.warnings.empty());
            continue;
        }
        EXPECT_EQ(p->getLayerCount(), 1);
        EXPECT_TRUE(p->fileName().empty());
        ASSERT_EQ(ui.ui.warnings.size(), 1u);
        EXPECT_EQ(ui.ui.warnings[0], kWorkBudgetText);
    }
}
