// The merge thread of a document window, driven without a window: requests,
// their union, interruption by a stop guard, and the pyramid it leaves
// behind compared with a full rebuild. The suite names say Thread, so the
// ThreadSanitizer stage runs them.
#include "view/mergeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper_testSupport.h"
#include "document/mergeBelowCache.h"
#include "document/qsiFile.h"
#include "image/dibSection.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "support/LayerHash.h"
#include "support/PaperTestAccess.h"
#include "support/StrokePenHost.h"
#include "support/TempDir.h"

namespace {

struct SRecordingOwner : IMergeThreadOwner {
    std::atomic<int> ready{0}, navigator{0}, failures{0};
    std::mutex lock;
    TPaperFailure failure = pfNone;
    std::string message;
    void postMergeReady() override { ++ready; }
    void postNavigatorUpdate(bool) override { ++navigator; }
    void postMergeFailure(TPaperFailure f, const std::string& m) override {
        const std::lock_guard<std::mutex> g(lock);
        failure = f;
        message = m;
        ++failures;
    }
};

class MergeThread : public ::testing::Test {
protected:
    void SetUp() override { build(160, 120, 3); }
    void build(int32_t w, int32_t h, int32_t layers) {
        P = makeTestPaper(w, h);
        doc.clear();
        for (int32_t i = 0; i < layers; ++i) {
            doc.push_back(raster(i % 3 == 1 ? LM_MUL : LM_STD, uint8_t(255 - 20 * (i % 4)), uint32_t(i + 1)));
            doc.back().alphaKind = i == 0 ? 1 : 0;
        }
        doc.push_back(layerSet(LM_STD, 200, {raster(LM_SCR, 255, 77)}));
        buildDocument(*P, doc);
        P->makeMergedImage();
    }
    // Paints box of the first layer, held as a document change is.
    void change(const sBox& box, uint32_t colour) {
        TMergeStopGuard hold(*P);
        CLayerData& l = *doc[0].layer;
        l.imageTC->fillImage(box, colour);
        l.updateMipmapCaches(box);
    }
    void request(TUpdateMergedImageThread& t, const sRect& r, const sRect& visible = {0, 0, 0, 0},
                 int32_t level = 0) {
        t.SetUpdatePaperRect(&r);
        t.SetMergedMipmapRect(visible, level);
        t.SetAllDoneMerge(false);
        t.SetStartMergeFlag();
    }
    // Every level equals what a full rebuild makes of it.
    void expectLevelsRebuilt() {
        std::vector<std::unique_ptr<TMTC>> seen;
        for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
            seen.push_back(std::make_unique<TMTC>(*P->getMergedImageLevel(l)));
        // Compared while still held: the hold's end may start the thread
        // on the pyramid again.
        TMergeStopGuard hold(*P);
        P->makeMergedImage();
        for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
            const TTC& want = *P->getMergedImageLevel(l);
            int32_t bad = 0;
            sRect where{1 << 30, 1 << 30, -1, -1};
            for (int32_t y = 0; y < want.m_dwHeight; ++y)
                for (int32_t x = 0; x < want.m_dwWidth; ++x)
                    if (seen[size_t(l)]->getColor(x, y) != want.getColor(x, y)) {
                        ++bad;
                        extendRectByPoint(where, sPos{x, y});
                    }
            EXPECT_EQ(bad, 0) << "level " << l << " within " << where.x0 << ", " << where.y0 << " .. "
                              << where.x1 << ", " << where.y1;
        }
    }

    ScopedUiServices ui;
    std::unique_ptr<TPaper> P;
    std::vector<SNode> doc;
    SRecordingOwner owner;
};

} // namespace

TEST_F(MergeThread, ARequestBringsEveryLevelToAFullRebuild) {
    TUpdateMergedImageThread t(false, &owner, *P, nextTestDocumentNumber());
    ASSERT_TRUE(t.SetViewMipmapIndex(1));
    const sBox box{21, 13, 57, 41};
    change(box, 0xFF3060A0u);
    // The caller merged the visible part of level 1 itself, as the window does.
    const sRect visible{0, 0, 40, 30};
    P->UpdateMergedImage(1, &(const sBox&)sBox{0, 0, 40, 30});
    t.SetUpdateViewFlag();
    request(t, boxToRect(box), visible, 1);
    ASSERT_TRUE(t.waitUntilSettled(10000));
    EXPECT_TRUE(t.allDoneMerge());
    EXPECT_EQ(t.cycles(), 1u);
    EXPECT_EQ(owner.ready, 1) << "once, when level 1 was done";
    EXPECT_EQ(owner.navigator, 1);
    EXPECT_FALSE(t.UpdateViewFlag());
    expectLevelsRebuilt();
}

TEST_F(MergeThread, TwoQuickRequestsMergeTheirUnion) {
    TUpdateMergedImageThread t(true, &owner, *P, nextTestDocumentNumber());
    const sBox a{3, 4, 20, 10}, b{100, 90, 30, 25};
    change(a, 0xFF102030u);
    change(b, 0x80F0E0D0u);
    request(t, boxToRect(a));
    // The first request has not run, so the second one adds to it.
    request(t, boxToRect(b));
    EXPECT_EQ(t.UpdatePaperRect(), (sRect{3, 4, 130, 115}));
    t.Start();
    ASSERT_TRUE(t.waitUntilSettled(10000));
    EXPECT_EQ(t.cycles(), 1u);
    expectLevelsRebuilt();
}

TEST_F(MergeThread, UpdateRectanglesAddWhileLevelsArePending) {
    TUpdateMergedImageThread t(true, &owner, *P, nextTestDocumentNumber());
    t.SetAllDoneMerge(true);
    const sRect r1{1, 2, 3, 4}, r2{10, 0, 12, 2}, empty{5, 5, 5, 9};
    t.SetUpdatePaperRect(&r1);
    EXPECT_EQ(t.UpdatePaperRect(), r1);
    t.SetUpdatePaperRect(&r2);
    EXPECT_EQ(t.UpdatePaperRect(), r2) << "every level merged: replaced";
    t.setDoneMerge(3, false);
    t.SetUpdatePaperRect(&r1);
    EXPECT_EQ(t.UpdatePaperRect(), (sRect{1, 0, 12, 4})) << "a level pending: added";
    t.AddUpdatePaperRect(&empty);
    EXPECT_EQ(t.UpdatePaperRect(), (sRect{1, 0, 12, 4})) << "an empty rectangle is ignored";
    t.AddUpdatePaperRect(static_cast<const sRect*>(nullptr));
    EXPECT_EQ(t.UpdatePaperRect(), (sRect{0, 0, 160, 120})) << "nullptr: the whole document";
}

TEST_F(MergeThread, AGuardStopsARunningMergeAndTheChangeIsMergedAfterwards) {
    build(1024, 768, 20);
    TUpdateMergedImageThread t(false, &owner, *P, nextTestDocumentNumber());
    // As the window does: the end of a hold asks for the changed rectangle.
    P->setOnRestartMerge([&](TPaper&, const sRect& r) { request(t, r); });
    for (int round = 0; round < 3; ++round) {
        request(t, P->paperRect());
        // Until the thread is busy, then the document changes under it.
        while (t.isIdle()) std::this_thread::yield();
        const sBox box{37 * round, 50, 300, 200};
        {
            TMergeStopGuard hold(*P);
            EXPECT_TRUE(t.isIdle()) << "the guard returned only once the merge gave up";
            CLayerData& l = *doc[size_t(round)].layer;
            l.imageTC->fillImage(box, 0xC0405060u + uint32_t(round));
            l.updateMipmapCaches(box);
            P->setLastUpdateRect(boxToRect(box));
        }
    }
    ASSERT_TRUE(t.waitUntilSettled(60000));
    // The restart merged the last change; the earlier whole-document
    // requests were cut short and folded in, since levels stayed pending.
    EXPECT_TRUE(t.allDoneMerge());
    expectLevelsRebuilt();
}

TEST_F(MergeThread, AStopWithoutAHoldGivesTheRequestUp) {
    build(1024, 768, 8);
    TUpdateMergedImageThread t(false, &owner, *P, nextTestDocumentNumber());
    // The stop has to land while the cycle still has levels to merge; a
    // fast run can finish the whole cycle first, so the request is repeated
    // until one is cut short.
    bool cutShort = false;
    for (int attempt = 0; attempt < 20 && !cutShort; ++attempt) {
        request(t, P->paperRect());
        while (t.isIdle()) std::this_thread::yield();
        P->setStopMergeFlag(true);
        P->waitForMergeIdle();
        P->setStopMergeFlag(false);
        ASSERT_TRUE(t.waitUntilSettled(10000));
        cutShort = !t.allDoneMerge();
    }
    ASSERT_TRUE(cutShort) << "the cut-short cycle left levels pending";
    // The next request covers what the stopped one left.
    const sRect small{0, 0, 4, 4};
    request(t, small);
    EXPECT_EQ(t.UpdatePaperRect(), P->paperRect());
    ASSERT_TRUE(t.waitUntilSettled(60000));
    EXPECT_TRUE(t.allDoneMerge());
    expectLevelsRebuilt();
}

TEST_F(MergeThread, ASliceAStopCutShortIsMergedAgainInsideTheVisiblePart) {
    TUpdateMergedImageThread t(true, &owner, *P, nextTestDocumentNumber());
    const sBox box{20, 10, 60, 40};
    change(box, 0xFF3060A0u);
    // The stop is raised just as the thread starts on level 0 (one slice
    // here): the merge gives up before the layers and leaves it half made.
    bool first = true;
    t.setSliceHook([&](int32_t level) {
        if (level == 0 && std::exchange(first, false)) P->setStopMergeFlag(true);
    });
    request(t, boxToRect(box));
    t.Start();
    ASSERT_TRUE(t.waitUntilSettled(10000));
    P->setStopMergeFlag(false);
    EXPECT_FALSE(t.isDoneMerge(0)) << "a slice cut short is not merged";
    EXPECT_EQ(owner.ready, 0);
    // The next change, as the stroke path asks: its caller merged its own
    // box of the visible part (the whole document) and leaves the rest.
    const sBox mine{100, 80, 10, 10};
    change(mine, 0xFF00C000u);
    P->UpdateMergedImage(0, &mine);
    request(t, boxToRect(mine), P->paperRect(), 0);
    ASSERT_TRUE(t.waitUntilSettled(10000));
    EXPECT_TRUE(t.allDoneMerge());
    EXPECT_EQ(owner.ready, 1) << "the window is told to show the mended level in view";
    expectLevelsRebuilt();
}

TEST_F(MergeThread, AHoldEndingAsTheThreadIsRefusedKeepsTheRequest) {
    TUpdateMergedImageThread t(true, &owner, *P, nextTestDocumentNumber());
    // The window's own hold: its end asks for nothing, so the request made
    // before it is the only one.
    auto hold = std::make_unique<TMergeStopGuard>(*P);
    const sBox box{20, 10, 60, 40};
    CLayerData& l = *doc[0].layer;
    l.imageTC->fillImage(box, 0xFF3060A0u);
    l.updateMipmapCaches(box);
    std::promise<void> refused, ended;
    std::future<void> endedSeen = ended.get_future();
    bool first = true;
    t.setHeldOffHook([&] {
        if (!std::exchange(first, false)) return;
        refused.set_value();
        endedSeen.wait();
    });
    request(t, boxToRect(box));
    t.Start();
    // The thread was refused for the hold; the hold ends before it looks why.
    refused.get_future().wait();
    hold.reset();
    ended.set_value();
    ASSERT_TRUE(t.waitUntilSettled(10000));
    EXPECT_EQ(t.cycles(), 1u) << "the request ran once the hold was over";
    EXPECT_TRUE(t.allDoneMerge());
    expectLevelsRebuilt();
}

TEST_F(MergeThread, NothingIsMergedWhileEventsPlay) {
    TUpdateMergedImageThread t(false, &owner, *P, nextTestDocumentNumber());
    t.SetPlaying(true);
    change(sBox{0, 0, 50, 50}, 0xFF000000u);
    request(t, sRect{0, 0, 50, 50});
    ASSERT_TRUE(t.waitUntilSettled(10000));
    EXPECT_EQ(t.cycles(), 0u);
    EXPECT_FALSE(t.isDoneMerge(0)) << "the done flags are left as they were";
}

// A merge that throws (a huge document out of memory) must not take the
// program down: the thread reports it once, stays out of the way of the
// document's stop guards and merges nothing more, and the document can
// still be saved whole.
TEST_F(MergeThread, AMergeThatThrowsIsReportedOnceAndTheDocumentStaysUsable) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        TPaperFailure failure;
        std::string message;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, pfOutOfMemory, ""},
        {"another exception", [] { throw std::runtime_error("tile store broken"); }, pfException,
         "tile store broken"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(160, 120, 3);
        SRecordingOwner own;
        std::atomic<int> calls{0};
        inside(*P).FMergeLayerFunction = [&](int32_t, const sBox*) {
            ++calls;
            c.raise();
        };
        TUpdateMergedImageThread t(false, &own, *P, nextTestDocumentNumber());
        request(t, P->paperRect());
        ASSERT_TRUE(t.waitUntilSettled(10000)) << "the thread is idle again after the failure";
        EXPECT_EQ(t.failure(), c.failure);
        EXPECT_EQ(own.failures, 1);
        EXPECT_EQ(own.failure, c.failure);
        EXPECT_EQ(own.message, c.message);
        EXPECT_EQ(t.cycles(), 0u);

        // The document still changes under a stop guard, and later requests
        // neither merge nor report again.
        change(sBox{5, 5, 30, 20}, 0xFF20C040u);
        const int seen = calls;
        request(t, P->paperRect());
        ASSERT_TRUE(t.waitUntilSettled(10000));
        EXPECT_EQ(calls, seen);
        EXPECT_EQ(own.failures, 1);

        // Saving goes on without the preview the merge cannot make, and the
        // file holds every layer as it stands.
        const std::string path = dir.file(std::string(c.name) + ".qsi");
        ASSERT_EQ(saveDocumentFile(*P, path), 0);
        std::unique_ptr<TPaper> back = makeTestPaper(8, 8);
        ASSERT_EQ(loadDocumentFile(*back, path), 0);
        ASSERT_EQ(back->getLayerCount(), P->getLayerCount());
        for (int32_t i = 0; i < P->getLayerCount(); ++i)
            EXPECT_EQ(layerHash(*back->getLayerData(i)), layerHash(*P->getLayerData(i))) << "layer " << i;
    }
}

// A stroke's samples stop the merge thread wherever it is: part way through
// a level, while it makes the composites it keeps below the stroke's layer,
// or as a slice begins. Each step's hold wakes it again for the step's box,
// the next sample cuts that short in turn; once the stroke has ended and the
// thread has merged what it showed, every level is byte for byte the merge
// made straight from the layers.
TEST_F(MergeThread, SamplesThatCutAStrokesMergesShortLeaveTheStraightMerge) {
    struct SCase {
        const char* name;
        int32_t level;     // where a sample cuts the merge short
        bool atSliceStart; // the stop lands before the slice's first layer
    };
    const SCase cases[] = {
        {"level 0, within the slice", 0, false},
        {"level 1, within the slice", 1, false},
        {"level 2, as the slice begins", 2, true},
        {"level 0, as the slice begins", 0, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        build(480, 300, 7);
        const int32_t idx = 3;
        ASSERT_EQ(P->getLayerData(idx), doc[size_t(idx)].layer);
        StrokePenHost pen(40.0f);
        SPutContext ctx;
        CPutContextScope put(ctx);
        ASSERT_TRUE(P->startPaintModeQS5());
        ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        TFlowImage& flow = *P->getActiveFlow();
        ASSERT_TRUE(P->SetFlow(flow, idx, true));
        pen.stroke.m_drawLayer = idx;
        P->buildPutContext(ctx, &pen.stroke);
        P->mergeBelowCache().setShowKept(true);

        // The hook tells the sampling side when the thread has reached a
        // slice of the level, and may hold the slice until the stop is up.
        std::atomic<bool> armed{false}, reached{false};
        TUpdateMergedImageThread t(true, &owner, *P, nextTestDocumentNumber());
        t.setSliceHook([&](int32_t level) {
            if (level != c.level || !armed.exchange(false)) return;
            reached.store(true);
            if (!c.atSliceStart) return;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!P->StopMergeFlag() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        });
        // As a window whose steps wake the thread: each hold's end asks
        // for the step's box, merged by nobody in view.
        P->setOnRestartMerge([&](TPaper&, const sRect& r) {
            t.SetUpdateViewFlag();
            t.SetUpdatePaperRect(&r);
            t.AddUnseenPaperRect(r);
            t.SetMergedMipmapRect(sRect{0, 0, 0, 0}, 0);
            t.SetAllDoneMerge(false);
            t.SetStartMergeFlag();
        });
        t.Start();
        auto at = [](int32_t i, float& x, float& y) {
            const double s = double(i) * 0.09;
            x = float(240.0 + 180.0 * std::sin(s));
            y = float(150.0 + 100.0 * std::sin(1.7 * s));
        };
        float x, y;
        at(0, x, y);
        ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, x, y, 1.0f, false));
        int32_t cut = 0;
        for (int32_t i = 1; i <= 24; ++i) {
            // Every other sample comes while the thread merges the level.
            if (i % 2 == 0) {
                armed.store(true);
                while (!reached.load() && !t.waitUntilSettled(1)) {
                }
                armed.store(false);
                cut += reached.exchange(false) ? 1 : 0;
            }
            at(i, x, y);
            ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, x, y, 0.5f + float(i % 5) * 0.1f, false));
            // The window's own merge of the step in view, under a hold that
            // asks for nothing; the thread refused meanwhile tries again
            // after it.
            sBox box{0, 0, 0, 0};
            P->getLastUpdateBox(pen.stroke, box);
            if (clipBoxToSize(box, P->paperSize())) {
                TMergeStopGuard hold(*P, false);
                P->UpdateMergedImage(0, &box);
            }
            t.SetStartMergeFlag();
        }
        EXPECT_GT(cut, 0) << "samples came while the thread merged the level";
        sBox all;
        ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
        P->mergeBelowCache().setShowKept(false);
        // The end merges what the steps showed from the kept looks, too;
        // as the window asks, with the whole view merged by the caller, so
        // that the part in view comes from what the holds named unseen and
        // what the stops cut short.
        const sBox shown = P->mergeBelowCache().takeShown();
        if (shown.w > 0 && shown.h > 0) unionBox(all, shown);
        request(t, boxToRect(all), P->paperRect(), 0);
        ASSERT_TRUE(t.waitUntilSettled(60000));
        EXPECT_TRUE(t.allDoneMerge());
        P->setOnRestartMerge(nullptr);
        expectLevelsRebuilt();
    }
}
