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
#include "image/pixelThreads.h"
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

// A merge of the visible layers with a dissolved layer among them: which
// pixels the dissolve draws is decided by the place of each pixel in the
// walk over the layer's tiles and by the merged layer's generator, never by
// which of the layer's tiles happen to hold memory (an undo, a stroke or a
// shrink leaves the same pixels in other tiles) nor by the thread count.
TEST(PaperDissolve, MergeOfTheVisibleLayersDissolvesAlikeWhicheverTilesHoldMemory) {
    constexpr int32_t W = 80, H = 70;
    constexpr uint8_t kDensity = 128;
    struct SRun {
        std::vector<uint32_t> pixels;
        uint32_t seed = 0, canvas = 0;
        int32_t unit = 0, commits = 0;
    };
    // keepEmptyTile: the first tile, transparent, holds memory all the same.
    const auto mergeOnce = [&](bool keepEmptyTile, int32_t threads) {
        CPixelThreadsScope use(threads);
        SRun run;
        auto P = makeNewPicture(W, H);
        CLayerData& l = *P->getLayerData(0);
        CBlockVMTC& img = *l.imageTC;
        run.unit = img.BLOCK_UNIT;
        img.fillImageAll(0);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                if (x >= run.unit || y >= run.unit)
                    img.setPixel(x, y, 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 3) << 8 | 0x40u);
        img.shrinkMemory(false);
        if (keepEmptyTile) img.setPixel(0, 0, 0);
        run.commits = img.getCommitBlockCount();
        l.updateMipmapCaches();
        EXPECT_TRUE(P->eventLayerDither(0, true, kDensity, false));
        EXPECT_TRUE(P->eventAllVisibleLayerMerge(P->getActiveFlow(), true, P->LayerBindVersion(), false));
        const CLayerData& m = *P->getLayerData(0);
        run.seed = m.dizRand.seed;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) run.pixels.push_back(m.imageTC->getColor(x, y));
        run.canvas = 0xFF000000u | (P->canvasColor() & 0xFFFFFFu);
        return run;
    };
    const SRun plain = mergeOnce(false, 1);
    const SRun kept = mergeOnce(true, 1);
    ASSERT_EQ(plain.commits + 1, kept.commits) << "the two layers must differ in memory alone";
    ASSERT_EQ(plain.seed, kept.seed);

    // One draw of the merged layer's generator for every pixel, tile by
    // tile from the top left and row by row in a tile; a pixel of the layer
    // is put when the density, scaled by its alpha, beats the draw; the
    // canvas shows wherever nothing was put.
    std::vector<uint32_t> want(size_t(W) * H);
    SRand rand;
    initRand(rand, plain.seed, 0, 255);
    const int32_t u = plain.unit;
    int32_t drawn = 0;
    for (int32_t ty = 0; ty < H; ty += u)
        for (int32_t tx = 0; tx < W; tx += u)
            for (int32_t y = ty; y < std::min(H, ty + u); ++y)
                for (int32_t x = tx; x < std::min(W, tx + u); ++x) {
                    const bool opaque = x >= u || y >= u;
                    const uint32_t colour =
                        0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 3) << 8 | 0x40u;
                    const bool put = int32_t(mul255(kDensity, opaque ? 255 : 0)) > nextRand(rand);
                    drawn += put ? 1 : 0;
                    want[size_t(y) * W + x] = put ? colour : plain.canvas;
                }
    EXPECT_GT(drawn, W * H / 4);
    EXPECT_EQ(plain.pixels, want);
    EXPECT_EQ(kept.pixels, want) << "a transparent tile with memory";
    EXPECT_EQ(mergeOnce(false, 8).pixels, want) << "eight threads";
    EXPECT_EQ(mergeOnce(true, 8).pixels, want) << "eight threads, a transparent tile with memory";
}

} // namespace
