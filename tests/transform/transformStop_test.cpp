// The stop flag of composition: raised while a layer is drawn, the render
// gives up before the next pixel; raised while the positions are computed,
// none are kept; either way the next render draws the whole layer.
#include <atomic>
#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "image/layerModes.h"
#include "image/pixelThreads.h"
#include "transform/selectTransform.h"

namespace {

// The put below raises the flag of this transformer once it has drawn
// g_left pixels.
TSelectTransform* g_stopping = nullptr;
// Counts down with each put and must be set above zero before a render. The flag goes up when it
// reaches exactly 0, so puts after that take it below zero and do not raise the flag a second
// time.
int32_t g_left = 0;
// Goes on counting after the flag is up, so a put that comes too late shows in the total.
int32_t g_puts = 0;

// Stores the pixel before it counts, so the put that raises the flag still draws: with g_left at
// 57, the 57th pixel is written and then the flag goes up. The counters are plain integers, so
// renders through this put must run on one thread.
void stoppingPut(sBGRA* d, uint32_t c, uint32_t a) {
    storePixel32(d, c, a);
    ++g_puts;
    if (--g_left == 0) g_stopping->FStopMergeFlag.store(true);
}

// A document of one 48 x 48 layer with opaque noise at x 4 to 43 and y 6 to 39. The seed is fixed,
// so every SDoc holds the same picture.
struct SDoc {
    CLayerMngr layers;
    int32_t li = -1;
    CLayerData* layer = nullptr;
    CMaskData mask{0, 48, 48};
    SDoc() {
        auto l = std::make_unique<CLayerData>(0, false);
        EXPECT_TRUE(l->createLayer(48, 48, LM_STD, ltRaster));
        std::mt19937 rng(112);
        for (int32_t y = 6; y < 40; ++y)
            for (int32_t x = 4; x < 44; ++x) l->imageTC->setPixel(x, y, rng() | 0xFF000000u);
        l->updateMipmapCaches();
        // The layer list takes ownership here and leaves l empty, so the pointer is fetched again
        // by its index.
        li = layers.insertLayer(0, std::move(l));
        layer = layers.getLayer(li);
        mask.maskTC->fillArea(sBox{10, 10, 20, 20}, 255);
    }
    // Sets the same frame and corner offsets on each call, so the renders of two transformers can
    // be compared pixel by pixel. For transTargetBoth the caller's copy owns the mask and the
    // transformer gets a bare pointer to it; for the other target copy stays null.
    std::unique_ptr<TSelectTransform> transformer(eTransformTarget target, std::unique_ptr<CMaskData>& copy) {
        auto t = std::make_unique<TSelectTransform>(&layers, li, nullptr);
        sRect first{4, 6, 44, 40};
        if (target == transTargetBoth) {
            copy = std::make_unique<CMaskData>(mask);
            EXPECT_TRUE(t->setSrcMask(copy.get()));
        }
        EXPECT_TRUE(t->setFirstParam(first, target, mmAnisotropic, {48, 48}, 0));
        // Each corner moves by its own amount, so opposite sides no longer match and the frame is
        // a general quadrilateral, not just a shifted or sheared one.
        const float d[4][2] = {{3, 1}, {-2, 4}, {-4, -3}, {2, -1}};
        for (size_t i = 0; i < 4; ++i)
            t->FViewPoints[i] = {t->FFirstPoints[i].x + d[i][0], t->FFirstPoints[i].y + d[i][1]};
        t->SnapViewPoints();
        return t;
    }
};

// Adds 1 for each pixel that is not v. On an image first filled with v this counts the pixels
// drawn, except those drawn in v itself.
int32_t countDiffering(const TMTC& a, uint32_t v) {
    int32_t n = 0;
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x) n += a.getColor(x, y) != v;
    return n;
}

// Walks the size of a, so b must be at least as large.
bool sameImage(const TMTC& a, const TMTC& b) {
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x)
            if (a.getColor(x, y) != b.getColor(x, y)) return false;
    return true;
}

} // namespace

TEST(TransformStop, FlagRaisedMidRowAbandonsTheRenderAndTheNextOneIsWhole) {
    // One thread, so that the count of pixels drawn before the flag is exact.
    CPixelThreadsScope threads(1);
    for (eTransformTarget target : {transTargetLayer, transTargetBoth}) {
        SDoc doc;
        std::unique_ptr<CMaskData> c1, c2;
        auto ref = doc.transformer(target, c1);
        TMTC want(48, 48);
        want.PixelFill(0x11111111u);
        ref->CopyTransformImage(want, *doc.layer, sBox{0, 0, 48, 48}, 0, 255);
        // Makes sure a whole render covers far more than 57 pixels, so that the stop below really
        // falls partway.
        ASSERT_GT(countDiffering(want, 0x11111111u), 1000);

        auto t = doc.transformer(target, c2);
        TMTC dst(48, 48);
        dst.PixelFill(0x11111111u);
        g_stopping = t.get();
        g_left = 57; // inside the second row of the box
        g_puts = 0;
        t->TransformLayer(dst, *doc.layer, sBox{0, 0, 48, 48}, 0, 255, stoppingPut);
        // The flag is still up from the first call, so this second pass must draw nothing: the 57
        // puts are the total of both calls.
        if (target == transTargetBoth)
            t->TransformLayerWithMask(dst, *doc.layer, sBox{0, 0, 48, 48}, 0, 255, stoppingPut);
        EXPECT_EQ(g_puts, 57) << "nothing drawn after the flag, target " << target;
        EXPECT_TRUE(t->FStopMergeFlag.load()) << "the flag is the document's to lower";
        g_stopping = nullptr;

        t->FStopMergeFlag.store(false);
        // Wipes the 57 pixels of the abandoned render, so the comparison shows that the next one
        // draws everything by itself.
        dst.PixelFill(0x11111111u);
        t->CopyTransformImage(dst, *doc.layer, sBox{0, 0, 48, 48}, 0, 255);
        EXPECT_TRUE(sameImage(dst, want)) << "target " << target;
    }
}

TEST(TransformStop, FlagRaisedBeforeThePositionsKeepsNoneAndTheNextRenderMakesThem) {
    SDoc doc;
    std::unique_ptr<CMaskData> c1, c2;
    auto ref = doc.transformer(transTargetLayer, c1);
    TMTC want(48, 48);
    want.PixelFill(0);
    ref->CopyTransformImage(want, *doc.layer, sBox{0, 0, 48, 48}, 0, 255);

    auto t = doc.transformer(transTargetLayer, c2);
    TMTC dst(48, 48);
    dst.PixelFill(0);
    // Raised before this transformer's first render, so no positions from an earlier one can be
    // there to draw with.
    t->FStopMergeFlag.store(true);
    t->CopyTransformImage(dst, *doc.layer, sBox{0, 0, 48, 48}, 0, 255);
    EXPECT_EQ(countDiffering(dst, 0), 0);
    EXPECT_FALSE(t->FPosCalculated);
    t->FStopMergeFlag.store(false);
    // The same transformer renders again without being set up anew. A half-filled table taken for
    // finished would show as a difference from want.
    t->CopyTransformImage(dst, *doc.layer, sBox{0, 0, 48, 48}, 0, 255);
    EXPECT_TRUE(sameImage(dst, want));
    EXPECT_TRUE(t->FPosCalculated);
}
