// A free transform shown by the document's merge: the merge thread draws
// from a preview that the user-interface thread hands the frame to only
// while the merge is held, so moving corners during a merge races nothing
// (the threaded tests also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/paperTransform.h"
#include "transform/selectTransform.h"
#include "transform/transformPreview.h"

namespace {

class PaperTransform : public ::testing::Test {
protected:
    ScopedUiServices ui;

    std::unique_ptr<TPaper> P = makeNewPicture(64, 64);
    CLayerData* L = nullptr;
    std::unique_ptr<TSelectTransform> live;

    void SetUp() override {
        CLayerMngr& LM = P->layers();
        L = LM.getLayer(LM.ActiveIndex());
        ASSERT_NE(L, nullptr);
        std::mt19937 rng(94);
        for (int32_t y = 8; y < 48; ++y)
            for (int32_t x = 10; x < 50; ++x)
                L->imageTC->setPixel(x + L->viewPos.x, y + L->viewPos.y, rng() | 0x80000000u);
        L->updateMipmapCaches();
        live = std::make_unique<TSelectTransform>(&LM, LM.ActiveIndex(), nullptr);
        ASSERT_TRUE(live->setFirstParam(sRect{10, 8, 50, 48}, transTargetLayer, mmAnisotropic, {64, 64}, 0));
    }

    // The frame turned by deg about its centre.
    void turn(TSelectTransform& t, double deg) {
        const sFPos c = t.FFirstPoints[mtCenter];
        const double a = deg * M_PI / 180.0;
        for (size_t i = 0; i < 4; ++i) {
            const double x = t.FFirstPoints[i].x - c.x, y = t.FFirstPoints[i].y - c.y;
            t.FViewPoints[i] = {float(c.x + x * std::cos(a) - y * std::sin(a)),
                                float(c.y + x * std::sin(a) + y * std::cos(a))};
        }
    }

    // What a transformer of its own draws for the frame of live.
    uint64_t direct(eMappingMethod kind, int32_t level) {
        CLayerMngr& LM = P->layers();
        TSelectTransform t(&LM, LM.ActiveIndex(), nullptr);
        EXPECT_TRUE(t.setFirstParam(sRect{10, 8, 50, 48}, transTargetLayer, kind, {64, 64}, 0));
        t.FViewPoints = live->FViewPoints;
        t.SnapViewPoints();
        TMTC dst(64 >> level, 64 >> level);
        dst.PixelFill(0);
        t.CopyTransformImage(dst, *L, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, level, 255);
        return hashOf(dst);
    }
    uint64_t viaPreview(int32_t level) {
        TMTC dst(64 >> level, 64 >> level);
        dst.PixelFill(0);
        P->freeTransformer()->CopyTransformImage(dst, *L, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, level,
                                                 255);
        return hashOf(dst);
    }
    static uint64_t hashOf(const TMTC& img) {
        uint64_t h = 1469598103934665603ull;
        for (int32_t y = 0; y < img.m_dwHeight; ++y)
            for (int32_t x = 0; x < img.m_dwWidth; ++x) h = (h ^ img.getColor(x, y)) * 1099511628211ull;
        return h;
    }
};

} // namespace

TEST_F(PaperTransform, PreviewDrawsTheHandedOverFrameWithTheKindOfItsLevel) {
    ASSERT_TRUE(beginTransformPreview(*P, *live));
    ASSERT_TRUE(P->isTransformImage());
    turn(*live, 20);
    // Not handed over yet: the merge still draws the untouched frame.
    const uint64_t before = viaPreview(0);
    ASSERT_TRUE(handOverTransformPreview(*P, *live));
    EXPECT_NE(viaPreview(0), before);
    EXPECT_EQ(viaPreview(0), direct(mmAnisotropic, 0));
    // Above level 0, and at every level while dragging, nearest sampling.
    EXPECT_EQ(viaPreview(1), direct(mmNearestNeighbor, 1));
    ASSERT_TRUE(setTransformPreviewDragging(*P, true));
    EXPECT_EQ(viaPreview(0), direct(mmNearestNeighbor, 0));
    ASSERT_TRUE(setTransformPreviewDragging(*P, false));
    EXPECT_EQ(viaPreview(0), direct(mmAnisotropic, 0));
    // The document's stop flag reaches the preview.
    auto* preview = dynamic_cast<TTransformPreview*>(P->freeTransformer());
    ASSERT_NE(preview, nullptr);
    P->setStopMergeFlag(true);
    EXPECT_TRUE(preview->renderer().FStopMergeFlag.load());
    P->setStopMergeFlag(false);
    endTransformPreview(*P);
    EXPECT_EQ(P->freeTransformer(), nullptr);
    EXPECT_FALSE(handOverTransformPreview(*P, *live)) << "nothing to hand over to";
}

TEST_F(PaperTransform, MergeThreadComposesWhileTheCornersMove) {
    ASSERT_TRUE(beginTransformPreview(*P, *live));
    std::atomic<bool> done{false};
    std::atomic<int32_t> renders{0};
    std::thread merge([&] {
        TMTC dst(64, 64);
        while (!done.load()) {
            if (!P->beginMergeWork()) {
                std::this_thread::yield();
                continue;
            }
            for (int32_t level : {1, 0}) {
                P->freeTransformer()->BltTransformImage(dst, *L, sBox{0, 0, 64 >> level, 64 >> level}, level,
                                                        255);
                if (P->StopMergeFlag()) break;
            }
            P->endMergeWork();
            ++renders;
        }
    });
    for (int32_t i = 0; i < 60; ++i) {
        turn(*live, 3.0 * i);
        live->FViewPoints[1].x -= float(i % 5);
        ASSERT_TRUE(handOverTransformPreview(*P, *live));
        if (i % 10 == 0) setTransformPreviewDragging(*P, (i / 10) % 2 == 0);
        std::this_thread::yield();
    }
    setTransformPreviewDragging(*P, false);
    while (renders.load() < 3) std::this_thread::yield();
    done = true;
    merge.join();
    // However the renders were cut short, the last frame draws whole.
    EXPECT_EQ(viaPreview(0), direct(mmAnisotropic, 0));
    endTransformPreview(*P);
}
