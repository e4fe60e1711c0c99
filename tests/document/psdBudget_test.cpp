// A layered PSD file opens no more layers than a document holds, and one
// whose layers and channels together claim more memory than the read may
// take leaves nothing of itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "document/psdLoad.h"
#include "document/qsiFile.h"
#include "document/readBudget.h"
#include "platform/blockFile.h"
#include "support/PsdTestWriter.h"
#include "support/RecordingUiServices.h"

namespace {

constexpr int64_t MiB = 1 << 20;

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

PsdLayerSpec flatLayer(int32_t w, int32_t h, uint8_t v) {
    PsdLayerSpec L;
    L.right = w;
    L.bottom = h;
    for (int16_t id : {-1, 0, 1, 2}) L.channels.push_back({id, psdPlane(w, h, v), 1});
    return L;
}

PsdDocSpec rgbDoc(int32_t w, int32_t h) {
    PsdDocSpec s;
    s.w = w;
    s.h = h;
    s.merged = psdPlane(w, h * 3, 0);
    return s;
}

struct Opened {
    uint8_t code = 0xFF;
    std::vector<std::string> warnings;
    std::unique_ptr<TPaper> paper;
};
Opened open(const PsdBytes& file) {
    ScopedUiServices ui;
    Opened o;
    o.paper = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    o.code = loadPsdMem(file.data(), file.size(), "/some/where/doc.psd", *o.paper);
    o.warnings = ui.ui.warnings;
    return o;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

} // namespace

TEST(PsdBudget, LayersAndChannelsThatTogetherClaimTooMuchLeaveABlankDocument) {
    // Each 1024 x 1024 layer keeps up to 5.4 MiB with its reduced levels,
    // each 1024 x 1024 alpha channel 1.3 MiB. A machine of 48 MiB gives the
    // read 24 MiB less 16 MiB for the paper's own images: room for one layer,
    // not two; for six channels, not seven.
    PsdDocSpec layers = rgbDoc(1024, 1024);
    layers.layers = {flatLayer(1024, 1024, 1), flatLayer(1024, 1024, 2)};
    PsdDocSpec one = rgbDoc(1024, 1024);
    one.layers = {flatLayer(1024, 1024, 1)};
    PsdDocSpec channels = rgbDoc(1024, 1024);
    channels.channels = 3 + 7;
    channels.merged = psdPlane(1024, 1024 * 10, 0);
    struct Case {
        const char* what;
        PsdBytes file;
        int64_t physical;
        uint8_t code;
    } cases[] = {
        {"two layers on 48 MiB", psdLayeredFile(layers), 48 * MiB, PSD_ERR_MEMORY_BUDGET},
        {"seven alpha channels on 48 MiB", psdLayeredFile(channels), 48 * MiB, PSD_ERR_MEMORY_BUDGET},
        {"one layer on 48 MiB", psdLayeredFile(one), 48 * MiB, PSD_OK},
        {"two layers on 128 MiB", psdLayeredFile(layers), 128 * MiB, PSD_OK},
        {"seven alpha channels on 128 MiB", psdLayeredFile(channels), 128 * MiB, PSD_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedMachine machine(c.physical);
        const Opened o = open(c.file);
        EXPECT_EQ(o.code, c.code);
        TPaper& p = *o.paper;
        if (c.code == PSD_OK) {
            EXPECT_FALSE(p.fileName().empty());
            continue;
        }
        EXPECT_TRUE(contains(o.warnings, kMemoryBudgetText));
        ASSERT_EQ(p.getLayerCount(), 1);
        EXPECT_EQ(p.getLayerData(0)->imageTC->getCommitBlockCount(), 0);
        ASSERT_EQ(p.masks()->getMaskCount(), 1);
        EXPECT_FALSE(p.masks()->getMask(0)->hasMask());
        EXPECT_TRUE(p.fileName().empty());
    }
}

TEST(PsdBudget, NoMoreLayersThanTheDocumentHolds) {
    PsdDocSpec s = rgbDoc(1, 1);
    for (int32_t i = 0; i < LAYER_COUNT_LIMIT + 1; ++i) s.layers.push_back(flatLayer(1, 1, uint8_t(i)));
    const Opened o = open(psdLayeredFile(s));
    EXPECT_EQ(o.code, PSD_OK);
    EXPECT_EQ(o.paper->getLayerCount(), LAYER_COUNT_LIMIT);
    EXPECT_TRUE(contains(o.warnings, kLayerCountText));
    // A partial document keeps no name.
    EXPECT_TRUE(o.paper->fileName().empty());
}
