// The older layered file: runs of a few bytes that fill whole paper-sized
// layers are charged what each layer keeps, and a file past the budget
// leaves a blank document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/kmbFile.h"
#include "document/readBudget.h"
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
