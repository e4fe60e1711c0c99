// Holding a document's merge thread while the user-interface thread works.
// The merge thread of the document window is stood in for by a worker that
// follows the same protocol (beginMergeWork, merge, endMergeWork).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "Paper_testSupport.h"

namespace {

class PaperThread : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// Counts the message pumps where the merge thread can see them.
class PumpCounter : public RecordingUiServices {
public:
    std::atomic<int> seen{0};
    void processMessages() override { seen.fetch_add(1); }
};

TEST_F(PaperThread, GuardRaisesTheFlagAndWaitsForABusyMergeToGiveUp) {
    PumpCounter pumps;
    IUiServices* const prev = setUiServices(&pumps);
    auto P = makeNewPicture(8, 8);
    std::atomic<bool> busy{false}, sawFlag{false};
    std::thread worker([&] {
        ASSERT_TRUE(P->beginMergeWork());
        busy = true;
        // A merge in progress that only ends once told to, and then only
        // after the waiter has handled messages at least once: a guard that
        // neither waits nor pumps leaves it to the bound.
        while (!P->StopMergeFlag()) std::this_thread::yield();
        sawFlag = true;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pumps.seen.load() == 0 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        P->endMergeWork();
    });
    while (!busy) std::this_thread::yield();
    {
        TMergeStopGuard hold(*P);
        EXPECT_TRUE(sawFlag);
        EXPECT_GE(pumps.seen.load(), 1) << "messages handled while waiting";
        EXPECT_FALSE(P->StopMergeFlag()) << "lowered again once the thread is idle";
        EXPECT_TRUE(P->isMergeHeld());
        EXPECT_FALSE(P->beginMergeWork()) << "no new work while held";
    }
    worker.join();
    EXPECT_FALSE(P->isMergeHeld());
    EXPECT_TRUE(P->beginMergeWork());
    P->endMergeWork();
    setUiServices(prev);
}

TEST_F(PaperThread, NoMessagesAreHandledWhileEventsPlay) {
    auto P = makeNewPicture(8, 8);
    ASSERT_TRUE(inside(*P).eventMngr);
    inside(*P).eventMngr->curStatus = esPlaying;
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
    auto P = makeNewPicture(20, 20);
    std::vector<sRect> restarts;
    P->setOnRestartMerge([&](TPaper&, const sRect& r) { restarts.push_back(r); });
    {
        TMergeStopGuard outer(*P);
        {
            TMergeStopGuard inner(*P);
            inside(*P).FLastUpdateRect = {1, 2, 3, 4};
        }
        EXPECT_TRUE(restarts.empty());
        EXPECT_TRUE(P->isMergeHeld());
        inside(*P).FLastUpdateRect = {5, 6, 7, 8};
    }
    EXPECT_EQ(restarts, (std::vector<sRect>{{5, 6, 7, 8}}));
}

TEST_F(PaperThread, OperationsThatRebuildTheMergedImagesHoldTheMerge) {
    auto P = makeNewPicture(20, 20);
    int restarts = 0;
    P->setOnRestartMerge([&](TPaper&, const sRect&) { ++restarts; });
    P->changePaperSize(P->getActiveFlow(), 30, 10);
    EXPECT_EQ(restarts, 1);
    P->setLayerBindVersion(kLayerBindVersionLegacy);
    EXPECT_EQ(restarts, 2);
    EXPECT_TRUE(P->switchVisCanvasColor(false));
    EXPECT_EQ(restarts, 3);
}

// A message pump that handles one message: the first time it runs, it calls
// the handler (which may take a guard of its own).
class PumpingUiServices : public RecordingUiServices {
public:
    std::function<void()> onMessage;
    void processMessages() override {
        RecordingUiServices::processMessages();
        if (auto f = std::exchange(onMessage, nullptr)) f();
    }
};

// While the outer guard waits for a long merge it handles a message, and the
// message's handler takes a guard and writes a layer. That guard must wait
// for the merge as well, never return because a hold already exists (run
// under ThreadSanitizer to see the race the early return would be).
TEST(PaperThreadNesting, GuardTakenWhileAnOuterGuardWaitsWaitsForTheMerge) {
    PumpingUiServices ui;
    struct Restore {
        IUiServices* prev;
        ~Restore() { setUiServices(prev); }
    } restore{setUiServices(&ui)};

    auto P = makeNewPicture(64, 48);
    CLayerData& layer = *P->getLayerData(0);

    std::atomic<bool> working{false};
    std::atomic<uint32_t> readSum{0};
    std::thread worker([&] {
        ASSERT_TRUE(P->beginMergeWork());
        working = true;
        // A merge reading the layer that never looks at the stop flag and
        // lasts several wait slices, so the holder's first wait runs out and
        // it pumps messages.
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * MERGE_WAIT_SLICE_MS);
        uint32_t sum = 0;
        while (std::chrono::steady_clock::now() < end)
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) sum += layer.imageTC->getColor(x, y);
        readSum = sum;
        working = false;
        P->endMergeWork();
    });
    while (!working) std::this_thread::yield();

    bool handled = false;
    ui.onMessage = [&] {
        TMergeStopGuard nested(*P);
        EXPECT_FALSE(working) << "the nested guard returned while the merge ran";
        layer.imageTC->fillImage(sBox{0, 0, 16, 16}, 0xFF204060u);
        layer.updateMipmapCaches(sBox{0, 0, 16, 16});
        handled = true;
    };
    {
        TMergeStopGuard outer(*P);
        EXPECT_FALSE(working);
        EXPECT_TRUE(handled) << "the outer wait handled the message";
        EXPECT_FALSE(P->StopMergeFlag());
        EXPECT_FALSE(P->beginMergeWork());
    }
    worker.join();
    EXPECT_FALSE(P->isMergeHeld());
    // A later guard sees the merge idle and returns at once.
    const int pumps = ui.pumps;
    { TMergeStopGuard again(*P); }
    EXPECT_EQ(ui.pumps, pumps);
    EXPECT_EQ(layer.imageTC->getColor(3, 3) & 0x00FFFFFFu, 0x00204060u);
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
