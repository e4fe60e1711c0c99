// Holding a document's merge thread while the user-interface thread works.
// The merge thread of the document window is stood in for by a worker that
// follows the same protocol (beginMergeWork, merge, endMergeWork).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Paper_testSupport.h"

namespace {

class PaperThread : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

TEST_F(PaperThread, GuardRaisesTheFlagAndWaitsForABusyMergeToGiveUp) {
    auto P = makeTestPaper(8, 8);
    std::atomic<bool> busy{false}, sawFlag{false};
    std::thread worker([&] {
        ASSERT_TRUE(P->beginMergeWork());
        busy = true;
        // A merge in progress that only ends once told to, then lingers
        // long enough for the waiter to handle messages.
        while (!P->StopMergeFlag()) std::this_thread::yield();
        sawFlag = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * MERGE_WAIT_SLICE_MS));
        P->endMergeWork();
    });
    while (!busy) std::this_thread::yield();
    {
        TMergeStopGuard hold(*P);
        EXPECT_TRUE(sawFlag);
        EXPECT_FALSE(P->StopMergeFlag()) << "lowered again once the thread is idle";
        EXPECT_TRUE(P->isMergeHeld());
        EXPECT_FALSE(P->beginMergeWork()) << "no new work while held";
    }
    worker.join();
    EXPECT_GE(ui.ui.pumps, 1) << "messages handled while waiting";
    EXPECT_FALSE(P->isMergeHeld());
    EXPECT_TRUE(P->beginMergeWork());
    P->endMergeWork();
}

TEST_F(PaperThread, NoMessagesAreHandledWhileEventsPlay) {
    auto P = makeTestPaper(8, 8);
    ASSERT_TRUE(P->eventMngr);
    P->eventMngr->curStatus = esPlaying;
    std::atomic<bool> busy{false};
    std::thread worker([&] {
        ASSERT_TRUE(P->beginMergeWork());
        busy = true;
        while (!P->StopMergeFlag()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * MERGE_WAIT_SLICE_MS));
        P->endMergeWork();
    });
    while (!busy) std::this_thread::yield();
    { TMergeStopGuard hold(*P); }
    worker.join();
    EXPECT_EQ(ui.ui.pumps, 0);
}

TEST_F(PaperThread, NestedGuardsRestartOnceWithTheChangedRectangle) {
    auto P = makeTestPaper(20, 20);
    std::vector<sRect> restarts;
    P->setOnRestartMerge([&](TPaper&, const sRect& r) { restarts.push_back(r); });
    {
        TMergeStopGuard outer(*P);
        {
            TMergeStopGuard inner(*P);
            P->FLastUpdateRect = {1, 2, 3, 4};
        }
        EXPECT_TRUE(restarts.empty());
        EXPECT_TRUE(P->isMergeHeld());
        P->FLastUpdateRect = {5, 6, 7, 8};
    }
    EXPECT_EQ(restarts, (std::vector<sRect>{{5, 6, 7, 8}}));
}

TEST_F(PaperThread, OperationsThatRebuildTheMergedImagesHoldTheMerge) {
    auto P = makeTestPaper(20, 20);
    int restarts = 0;
    P->setOnRestartMerge([&](TPaper&, const sRect&) { ++restarts; });
    P->changePaperSize(P->getActiveFlow(), 30, 10);
    EXPECT_EQ(restarts, 1);
    P->setLayerBindVersion(kLayerBindVersionLegacy);
    EXPECT_EQ(restarts, 2);
    EXPECT_TRUE(P->switchVisCanvasColor(false));
    EXPECT_EQ(restarts, 3);
}

// A merge thread merging all the time while the user-interface thread
// repaints a layer under the guard and merges on its own: the two never
// touch the layers or the merged images together (run under
// ThreadSanitizer to see it), and the picture ends up right.
TEST_F(PaperThread, WorkerMergesNeverOverlapTheHolder) {
    auto P = makeTestPaper(96, 64);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), layerSet(LM_STD, 180, {raster(LM_MUL, 255, 2)}),
                           clippedCopy(raster(LM_SCR, 200, 3))};
    doc[0].alphaKind = 1;
    buildDocument(*P, doc);

    std::atomic<bool> quit{false};
    std::atomic<int> merges{0};
    std::thread worker([&] {
        while (!quit) {
            if (!P->beginMergeWork()) {
                std::this_thread::yield();
                continue;
            }
            for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) P->UpdateMergedImage(l, nullptr);
            ++merges;
            P->endMergeWork();
        }
    });
    while (merges < 2) std::this_thread::yield();
    for (uint32_t round = 0; round < 20; ++round) {
        TMergeStopGuard hold(*P);
        const int before = merges;
        CLayerData& l = *doc[0].layer;
        l.imageTC->fillImage(sBox{int32_t(round), 0, 8, 8}, 0x00102030u + round);
        l.updateMipmapCaches(sBox{int32_t(round), 0, 8, 8});
        const sBox box{0, 0, 40, 20};
        P->UpdateMergedImages(&box);
        EXPECT_EQ(merges, before);
    }
    quit = true;
    worker.join();
    P->makeMergedImage();
    const TTC& v = *P->VRAM();
    for (int32_t y = 0; y < v.m_dwHeight; ++y)
        for (int32_t x = 0; x < v.m_dwWidth; ++x) ASSERT_EQ(v.getColor(x, y), P->GetMergedColor(sPos{x, y}));
}

} // namespace
