// Dissolve (dither) seeds of a document's layers and the merged picture of a
// dissolved layer: both follow the document alone, never the clock, so that
// a replay, a saved file and a redraw all dissolve alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/qsiFile.h"
#include "image/exUtils.h"
#include "image/paintKernels.h"
#include "platform/Clock.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// A clock that moves on every reading, as a real one does between layers.
class TTickingClock : public IClock {
public:
    TTickingClock(uint32_t start, uint32_t step) : m_now(start), m_step(step) {}
    uint32_t now() override { return m_now += m_step; }
    void sleep(uint32_t ms) override { m_now += ms; }

private:
    uint32_t m_now, m_step;
};

// The clock replaced for the life of the scope.
class ScopedClock {
public:
    explicit ScopedClock(IClock& c) : m_prev(setClock(&c)) {}
    ~ScopedClock() { setClock(m_prev); }

private:
    IClock* m_prev;
};

std::vector<uint32_t> seedsOf(const TPaper& P) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < P.getLayerCount(); ++i) out.push_back(P.getLayerData(i)->dizRand.seed);
    return out;
}

// New layers, a set, a merge of two layers and a merge of every visible
// layer; the seeds after each step.
std::vector<std::vector<uint32_t>> seedsOfASession() {
    auto P = makeNewPicture(40, 30);
    TFlowImage* flow = P->getActiveFlow();
    std::vector<std::vector<uint32_t>> seen;
    const auto step = [&](bool ok) {
        EXPECT_TRUE(ok);
        seen.push_back(seedsOf(*P));
    };
    step(true);
    step(P->eventLayerAdd(flow, 1, 40, 30, LM_STD, 255, true, true));
    step(P->eventLayerAdd(flow, 2, 40, 30, LM_STD, 255, true, true));
    step(P->eventLayerAdd(flow, 1, 40, 30, LM_SCR, 200, true, true));
    step(P->eventLayersetCreate(4, LM_STD, "set", true));
    step(P->eventLayerBindBelowEx(flow, 2, P->LayerBindVersion(), true));
    step(P->eventLayerBindBelow(flow, 2, 0x60001, true));
    step(P->eventAllVisibleLayerMerge(flow, true, P->LayerBindVersion(), true));
    return seen;
}

TEST(PaperDissolve, SeedsOfNewAndMergedLayersDoNotFollowTheClock) {
    std::vector<std::vector<uint32_t>> first, second;
    {
        TTickingClock clock(1000, 17);
        ScopedClock use(clock);
        first = seedsOfASession();
    }
    {
        TTickingClock clock(0x7FFF0000u, 40503);
        ScopedClock use(clock);
        second = seedsOfASession();
    }
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first, second);

    // Layers added one after another, and the two markers of a set, each
    // get a pattern of their own.
    const std::vector<uint32_t>& withSet = first[4];
    ASSERT_EQ(withSet.size(), 6u);
    EXPECT_EQ(std::set<uint32_t>(withSet.begin(), withSet.end()).size(), withSet.size());
    // The merged layer of the last step is no older layer's.
    const std::vector<uint32_t>& before = first[6];
    ASSERT_EQ(first[7].size(), 1u);
    EXPECT_EQ(std::set<uint32_t>(before.begin(), before.end()).count(first[7][0]), 0u);
}

TEST(PaperDissolve, AnUndoneLayerMadeAgainGetsItsSeedBack) {
    auto P = makeNewPicture(20, 20);
    TFlowImage* flow = P->getActiveFlow();
    ASSERT_TRUE(P->eventLayerAdd(flow, 1, 20, 20, LM_STD, 255, true, true));
    const uint32_t seed = P->getLayerData(1)->dizRand.seed;
    int32_t index = 0;
    sRect rect{0, 0, 0, 0};
    uint16_t update = 0;

    ASSERT_TRUE(P->eventLayerUndo(flow, index, rect, update));
    ASSERT_EQ(P->getLayerCount(), 1);
    ASSERT_TRUE(P->eventLayerRedo(flow, index, rect, update));
    ASSERT_EQ(P->getLayerCount(), 2);
    EXPECT_EQ(P->getLayerData(1)->dizRand.seed, seed) << "redone";

    ASSERT_TRUE(P->eventLayerUndo(flow, index, rect, update));
    TManualClock clock(55555);
    ScopedClock use(clock);
    ASSERT_TRUE(P->eventLayerAdd(flow, 1, 20, 20, LM_STD, 255, true, true));
    EXPECT_EQ(P->getLayerData(1)->dizRand.seed, seed) << "made again";
}

// A clipping group on a dissolved base: the screen merge composes the group
// and dissolves it with the base's generator, one draw a pixel in rows.
class DissolvedClipGroup : public ::testing::Test {
protected:
    static constexpr int32_t W = 37, H = 23;
    static constexpr uint8_t kDensity = 128;

    void SetUp() override {
        P = makeNewPicture(W, H);
        TFlowImage* flow = P->getActiveFlow();
        CLayerData& base = *P->getLayerData(0);
        base.imageTC->fillImageAll(0x00C04020u);
        base.imageTC->setAlphaAll(255);
        base.updateMipmapCaches();
        ASSERT_TRUE(P->eventLayerAdd(flow, 1, W, H, LM_STD, 255, true, false));
        ASSERT_TRUE(P->eventLayerClipping(1, false));
        ASSERT_EQ(P->layers().countClipMember(0), 1);
    }

    std::vector<uint32_t> merged() {
        P->makeMergedImage();
        std::vector<uint32_t> out;
        const TTC& v = *P->VRAM();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) out.push_back(v.getColor(x, y));
        return out;
    }

    std::unique_ptr<TPaper> P;
};

TEST_F(DissolvedClipGroup, MergesOnePatternFromTheBasesGeneratorWhateverTheClock) {
    CLayerData& base = *P->getLayerData(0);
    base.setDitherState(0x1234567u);
    const std::vector<uint32_t> all = merged();
    ASSERT_TRUE(P->EventLayerVisible(0, false, false));
    const std::vector<uint32_t> none = merged();
    ASSERT_TRUE(P->EventLayerVisible(0, true, false));
    ASSERT_NE(all, none);
    ASSERT_TRUE(P->eventLayerDither(0, true, kDensity, false));

    // Each pixel is either the whole group or the canvas, as the base's
    // generator, drawn once a pixel row by row, decides.
    std::vector<uint32_t> want(all.size());
    SRand rand;
    initRand(rand, 0x1234567u, 0, 255);
    int32_t kept = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const bool put = int32_t(mul255(kDensity, 255)) > nextRand(rand);
        want[i] = put ? all[i] : none[i];
        kept += put ? 1 : 0;
    }
    EXPECT_GT(kept, W * H / 4);
    EXPECT_LT(kept, W * H * 3 / 4);

    TManualClock clock(4000);
    ScopedClock use(clock);
    EXPECT_EQ(merged(), want);
    clock.set(91919);
    EXPECT_EQ(merged(), want) << "redrawn later";
}

TEST_F(DissolvedClipGroup, SavedAndReadBackMergesTheSamePicture) {
    ASSERT_TRUE(P->eventLayerDither(0, true, 90, false));
    const std::vector<uint32_t> before = merged();
    TempDir dir;
    const std::string path = dir.file("dissolved.qsi");
    ASSERT_EQ(saveDocumentFile(*P, path), BLK_OK);
    ScopedUiServices ui;
    TManualClock clock(777);
    ScopedClock use(clock);
    const uint32_t seed = P->getLayerData(0)->dizRand.seed;
    P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    ASSERT_EQ(loadDocumentFile(*P, path), BLK_OK);
    ASSERT_EQ(P->getLayerCount(), 2);
    EXPECT_TRUE(P->getLayerData(0)->ditherEnable);
    EXPECT_EQ(P->getLayerData(0)->dizRand.seed, seed);
    EXPECT_EQ(merged(), before);
}

} // namespace
