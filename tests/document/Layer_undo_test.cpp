// The layer's own pixel history (layers of the oldest documents): steps of
// level 0 pushed whole or in part, undone and redone, the limits, the memory
// it holds, copies of layers that carry one, and the layer list's handling
// of every layer's history. Expected pixels are worked out per pixel from
// flat copies taken before and after each change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/undoUty.h"

namespace {

constexpr int32_t kW = 100, kH = 70; // not whole tiles, so edge tiles are cut

using Pixels = std::vector<uint32_t>;

Pixels snapshot(const CBlockVMTC& img) {
    Pixels p;
    p.reserve(size_t(img.imageSize.x) * size_t(img.imageSize.y));
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) p.push_back(img.getColor(x, y));
    return p;
}

// Per tile the box (clipped to the image) meets: random pixels, or a new
// background for an uncommitted tile the box covers wholly, or nothing; so
// that committed tiles and uncommitted ones with a visible background both
// go through the history.
void paint(CBlockVMTC& img, sBox box, uint32_t seed) {
    std::mt19937 rng(seed);
    ASSERT_TRUE(img.clipping(box));
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        const int32_t x0 = std::max(img.blockBox(p).x, box.x),
                      x1 = std::min(img.blockBox(p).x + img.blockBox(p).w, box.x + box.w);
        const int32_t y0 = std::max(img.blockBox(p).y, box.y),
                      y1 = std::min(img.blockBox(p).y + img.blockBox(p).h, box.y + box.h);
        if (x0 >= x1 || y0 >= y1) continue;
        const bool whole = x1 - x0 == img.blockBox(p).w && y1 - y0 == img.blockBox(p).h;
        const uint32_t pick = rng() % 4;
        if (pick == 0) continue;
        if (pick == 1 && whole && !p.commit) {
            p.bgCol.all = rng() | 0x80000000u;
            continue;
        }
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) img.setPixel(x, y, rng());
    }
}

std::unique_ptr<CLayerData> makeUndoLayer(bool withUndo = true) {
    auto l = std::make_unique<CLayerData>(3, withUndo);
    EXPECT_TRUE(l->createLayer(kW, kH, LM_STD, ltRaster));
    // Some tiles hold pixels, the rest keep the background they were made with.
    paint(*l->imageTC, {0, 0, kW, kH}, 99);
    l->updateMipmapCaches();
    return l;
}

uint64_t committedTileBytes(const CBlockVMTC& img, const sBox& box) {
    uint64_t n = 0;
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        const SBlockPack& p = img.getBlockBase()[i];
        const bool meets = img.blockBox(p).x < box.x + box.w &&
                           box.x < img.blockBox(p).x + img.blockBox(p).w &&
                           img.blockBox(p).y < box.y + box.h && box.y < img.blockBox(p).y + img.blockBox(p).h;
        if (meets && p.commit) n += uint64_t(32 * 32 * 4);
    }
    return n;
}

// box widened outward to the 32-pixel grid.
// The box a step keeps: b clipped to the layer, then widened to whole tiles.
sBox tileBox(sBox b) {
    const int32_t x1 = std::min(b.x + b.w, kW), y1 = std::min(b.y + b.h, kH);
    b.x = std::max(b.x, 0);
    b.y = std::max(b.y, 0);
    b.w = std::max(x1 - b.x, 0);
    b.h = std::max(y1 - b.y, 0);
    alignBoxTo32(b);
    return b;
}

bool inBox(const sBox& b, int32_t x, int32_t y) {
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

// after, with the pixels inside box taken from before.
Pixels restoredIn(const Pixels& before, const Pixels& after, const sBox& box) {
    Pixels p = after;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (inBox(box, x, y)) p[size_t(y * kW + x)] = before[size_t(y * kW + x)];
    return p;
}

// Levels 1..4 of l match what a full rebuild from its level 0 gives.
void expectPyramidFresh(const CLayerData& l) {
    CLayerData ref(0, false);
    ASSERT_TRUE(ref.createLayer(l));
    ref.updateMipmapCaches();
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n)
        EXPECT_EQ(snapshot(*l.getMipmapImage(n)), snapshot(*ref.getMipmapImage(n))) << "level " << n;
}

struct PushCase {
    const char* name;
    bool whole;
    sBox box; // the part pushed; also where the step paints
};

const PushCase kPushCases[] = {
    {"whole", true, {0, 0, kW, kH}},
    {"inside one tile", false, {5, 7, 10, 10}},
    {"across tile edges", false, {20, 25, 50, 20}},
    {"cut by the right and bottom edges", false, {60, 40, 80, 80}},
    {"starting left of and above the image", false, {-20, -10, 45, 30}},
};

void PrintTo(const PushCase& c, std::ostream* os) {
    *os << c.name;
}

class LayerUndoPush : public testing::TestWithParam<PushCase> {};

TEST_P(LayerUndoPush, UndoAndRedoRestoreExactlyThePixelsOfTheStep) {
    const PushCase& c = GetParam();
    auto l = makeUndoLayer();
    const Pixels before = snapshot(*l->imageTC);
    ASSERT_TRUE(c.whole ? l->pushImageAll() : l->pushImagePart(c.box));
    EXPECT_TRUE(l->canUndo());
    EXPECT_FALSE(l->canRedo());
    // The step paints its box; something outside the kept tiles changes too
    // and must survive the undo of a part.
    paint(*l->imageTC, c.box, 7);
    const sBox kept = tileBox(c.box);
    if (!inBox(kept, kW - 1, kH - 1)) l->imageTC->setPixel(kW - 1, kH - 1, 0x12345678u);
    l->updateMipmapCaches();
    const Pixels after = snapshot(*l->imageTC);
    ASSERT_NE(after, before);

    sBox box{};
    ASSERT_TRUE(l->doUndo(nullptr, box));
    EXPECT_EQ(box, kept);
    EXPECT_EQ(snapshot(*l->imageTC), restoredIn(before, after, kept));
    expectPyramidFresh(*l);
    EXPECT_FALSE(l->canUndo());
    EXPECT_TRUE(l->canRedo());

    sBox rbox{};
    ASSERT_TRUE(l->doRedo(nullptr, rbox));
    EXPECT_EQ(rbox, kept);
    EXPECT_EQ(snapshot(*l->imageTC), after);
    expectPyramidFresh(*l);

    ASSERT_TRUE(l->doUndo(nullptr, box));
    EXPECT_EQ(snapshot(*l->imageTC), restoredIn(before, after, kept));
    EXPECT_FALSE(l->doUndo(nullptr, box)); // nothing left
}

INSTANTIATE_TEST_SUITE_P(CLayerData, LayerUndoPush, testing::ValuesIn(kPushCases),
                         [](const testing::TestParamInfo<PushCase>& i) {
                             std::string s;
                             for (const char* p = i.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

TEST(CLayerData, RestoredBoxIsCopiedIntoTheGivenImageOnly) {
    auto l = makeUndoLayer();
    const sBox part{40, 30, 20, 20};
    ASSERT_TRUE(l->pushImagePart(part));
    paint(*l->imageTC, part, 3);
    TMTC flow(kW, kH);
    constexpr uint32_t kSentinel = 0x5A5A5A5Au;
    flow.PixelFill(kSentinel);
    sBox box{};
    ASSERT_TRUE(l->doUndo(&flow, box));
    const Pixels now = snapshot(*l->imageTC);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t want = inBox(box, x, y) ? now[size_t(y * kW + x)] : kSentinel;
            ASSERT_EQ(flow.pixelAt(x, y)->all, want) << x << "," << y;
        }
}

TEST(CLayerData, StepsUndoInTurnAndANewStepDropsTheRedoSteps) {
    auto l = makeUndoLayer();
    std::vector<Pixels> states{snapshot(*l->imageTC)};
    const sBox boxes[] = {{0, 0, 50, 40}, {30, 20, 60, 40}, {0, 0, kW, kH}};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(l->pushImagePart(boxes[i]));
        paint(*l->imageTC, boxes[i], 20 + i);
        states.push_back(snapshot(*l->imageTC));
    }
    sBox box{};
    for (int i = 2; i >= 0; --i) {
        ASSERT_TRUE(l->doUndo(nullptr, box));
        EXPECT_EQ(snapshot(*l->imageTC), states[size_t(i)]) << "undo to state " << i;
    }
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(l->doRedo(nullptr, box));
        EXPECT_EQ(snapshot(*l->imageTC), states[size_t(i)]) << "redo to state " << i;
    }
    ASSERT_TRUE(l->canRedo());
    ASSERT_TRUE(l->pushImageAll());
    EXPECT_FALSE(l->canRedo());
    EXPECT_EQ(l->undoMngr->getUndoCnt(), 3);
}

TEST(CLayerData, KeepsTheNewestEightStepsEachWay) {
    auto l = makeUndoLayer();
    ASSERT_TRUE(l->undoMngr);
    EXPECT_EQ(l->undoMngr->undoMaxCnt, LAYER_UNDO_LIMIT);
    EXPECT_EQ(l->undoMngr->redoMaxCnt, LAYER_UNDO_LIMIT);
    std::vector<Pixels> states{snapshot(*l->imageTC)};
    constexpr int32_t kSteps = LAYER_UNDO_LIMIT + 3;
    for (int32_t i = 0; i < kSteps; ++i) {
        const sBox b{(i * 9) % 60, (i * 5) % 40, 40, 30};
        ASSERT_TRUE(l->pushImagePart(b));
        paint(*l->imageTC, b, uint32_t(100 + i));
        states.push_back(snapshot(*l->imageTC));
    }
    EXPECT_EQ(l->undoMngr->getUndoCnt(), LAYER_UNDO_LIMIT);
    sBox box{};
    for (int32_t k = 1; k <= LAYER_UNDO_LIMIT; ++k) {
        ASSERT_TRUE(l->doUndo(nullptr, box));
        EXPECT_EQ(snapshot(*l->imageTC), states[size_t(kSteps - k)]);
    }
    EXPECT_FALSE(l->doUndo(nullptr, box)); // the oldest steps are gone
    EXPECT_EQ(l->undoMngr->getRedoCnt(), LAYER_UNDO_LIMIT);
    for (int32_t k = 0; k < LAYER_UNDO_LIMIT; ++k) ASSERT_TRUE(l->doRedo(nullptr, box));
    EXPECT_FALSE(l->doRedo(nullptr, box));
    EXPECT_EQ(snapshot(*l->imageTC), states.back());
}

TEST(CLayerData, MemoryIsTheCommittedTileBytesOfEveryStep) {
    auto l = makeUndoLayer();
    EXPECT_EQ(l->calcUndoMemSize(), 0u);
    const sBox a{10, 10, 40, 40}, b{0, 0, kW, kH};
    // Each step keeps as many committed tiles as the layer has under it.
    const uint64_t stepA = committedTileBytes(*l->imageTC, a);
    ASSERT_TRUE(l->pushImagePart(a));
    paint(*l->imageTC, b, 5);
    const uint64_t stepB = committedTileBytes(*l->imageTC, b);
    ASSERT_TRUE(l->pushImageAll());
    ASSERT_GT(stepA, 0u);
    EXPECT_EQ(l->calcUndoMemSize(), stepA + stepB);
    // Undo trades the step for the pixels it replaced.
    paint(*l->imageTC, {0, 0, 64, 32}, 6);
    const uint64_t redoB = committedTileBytes(*l->imageTC, b);
    sBox box{};
    ASSERT_TRUE(l->doUndo(nullptr, box));
    EXPECT_EQ(l->calcUndoMemSize(), stepA + redoB);
    l->disposeUndo();
    EXPECT_EQ(l->calcUndoMemSize(), 0u);
    EXPECT_TRUE(l->hasUndo());
}

TEST(CLayerData, CopyCarriesAnIndependentHistory) {
    auto src = makeUndoLayer();
    const Pixels s0 = snapshot(*src->imageTC);
    ASSERT_TRUE(src->pushImagePart({0, 0, 60, 60}));
    paint(*src->imageTC, {0, 0, 60, 60}, 11);
    const Pixels s1 = snapshot(*src->imageTC);
    ASSERT_TRUE(src->pushImageAll());
    paint(*src->imageTC, {30, 10, 70, 60}, 12);
    src->updateMipmapCaches();
    const Pixels s2 = snapshot(*src->imageTC);
    sBox box{};
    ASSERT_TRUE(src->doUndo(nullptr, box)); // one step waits for redo
    ASSERT_EQ(snapshot(*src->imageTC), s1);

    auto dst = std::make_unique<CLayerData>(0, true);
    ASSERT_TRUE(dst->createLayer(*src));
    EXPECT_EQ(dst->undoMngr->getUndoCnt(), 1);
    EXPECT_EQ(dst->undoMngr->getRedoCnt(), 1);
    EXPECT_EQ(dst->calcUndoMemSize(), src->calcUndoMemSize());
    // Stepping through the copy's history leaves the source's alone.
    ASSERT_TRUE(dst->doUndo(nullptr, box));
    EXPECT_EQ(snapshot(*dst->imageTC), s0);
    EXPECT_EQ(snapshot(*src->imageTC), s1);
    EXPECT_EQ(src->undoMngr->getUndoCnt(), 1);
    EXPECT_EQ(src->undoMngr->getRedoCnt(), 1);
    // The source and its history go; the copy's history still works.
    src.reset();
    ASSERT_TRUE(dst->doRedo(nullptr, box));
    EXPECT_EQ(snapshot(*dst->imageTC), s1);
    ASSERT_TRUE(dst->doRedo(nullptr, box));
    EXPECT_EQ(snapshot(*dst->imageTC), s2);
    EXPECT_FALSE(dst->canRedo());
    expectPyramidFresh(*dst);
}

TEST(CLayerData, CopyFromALayerWithoutHistoryDropsTheStepsThatNoLongerFit) {
    auto plain = makeUndoLayer(false);
    auto l = makeUndoLayer();
    ASSERT_TRUE(l->pushImageAll());
    ASSERT_TRUE(l->copy(*plain));
    EXPECT_TRUE(l->hasUndo());
    EXPECT_FALSE(l->canUndo());
    // A layer without a history does not get one from a copy.
    ASSERT_TRUE(plain->copy(*l));
    EXPECT_FALSE(plain->hasUndo());
}

TEST(CLayerData, DestroyingEmptiesAndFreeingEndsTheHistory) {
    auto l = makeUndoLayer();
    ASSERT_TRUE(l->pushImageAll());
    paint(*l->imageTC, {0, 0, kW, kH}, 8);
    ASSERT_TRUE(l->pushImagePart({0, 0, 32, 32}));
    sBox box{};
    ASSERT_TRUE(l->doUndo(nullptr, box));
    // New content: the old steps describe pixels that are gone.
    ASSERT_TRUE(l->createLayer(kW, kH, LM_STD, ltRaster));
    EXPECT_TRUE(l->hasUndo());
    EXPECT_FALSE(l->canUndo());
    EXPECT_FALSE(l->canRedo());
    EXPECT_EQ(l->calcUndoMemSize(), 0u);

    ASSERT_TRUE(l->pushImageAll());
    l->freeUndo();
    EXPECT_FALSE(l->hasUndo());
    EXPECT_FALSE(l->wantsOwnUndo());
    EXPECT_FALSE(l->pushImageAll());
    EXPECT_FALSE(l->doUndo(nullptr, box));
    // The destructor frees a history that still holds steps (the leak
    // checker of the sanitised build watches this).
    auto m = makeUndoLayer();
    ASSERT_TRUE(m->pushImageAll());
    ASSERT_TRUE(m->doUndo(nullptr, box));
    ASSERT_TRUE(m->pushImagePart({10, 10, 5, 5}));
    m.reset();
}

TEST(CLayerData, WithoutAHistoryEveryOperationRefuses) {
    auto l = makeUndoLayer(false);
    EXPECT_FALSE(l->hasUndo());
    EXPECT_FALSE(l->pushImageAll());
    EXPECT_FALSE(l->pushImagePart({0, 0, 10, 10}));
    sBox box{1, 2, 3, 4};
    EXPECT_FALSE(l->doUndo(nullptr, box));
    EXPECT_FALSE(l->doRedo(nullptr, box));
    EXPECT_EQ(box, (sBox{1, 2, 3, 4}));
    EXPECT_FALSE(l->canUndo());
    EXPECT_EQ(l->calcUndoMemSize(), 0u);
    // A record without images has nothing to keep either.
    CLayerData bare(0, true);
    EXPECT_FALSE(bare.pushImageAll());
    EXPECT_FALSE(bare.doUndo(nullptr, box));
}

TEST(CLayerData, DerivedLayersKeepAHistoryOnlyWhenTheirSourceDoes) {
    auto l = makeUndoLayer();
    auto resized = l->createResizeLayer({kW + 10, kH}, {5, 0});
    ASSERT_TRUE(resized);
    EXPECT_TRUE(resized->hasUndo());
    auto base = l->getBindBaseLayer({kW, kH}, {0, 0});
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->hasUndo());
    l->freeUndo();
    EXPECT_FALSE(l->createResizeLayer({kW, kH}, {0, 0})->hasUndo());
    EXPECT_FALSE(l->getBindBaseLayer({kW, kH}, {0, 0})->hasUndo());
}

TEST(CLayerMngr, SumsAndFreesTheLayersOwnHistories) {
    CLayerMngr m;
    m.setPaperSize(kW, kH);
    ASSERT_EQ(m.addLayer(kW, kH, LM_STD, true, 255, true), 0);
    ASSERT_EQ(m.addLayer(kW, kH, LM_STD, false, 255, true), 1);
    ASSERT_EQ(m.addLayer(kW, kH, LM_STD, true, 255, true), 2);
    EXPECT_TRUE(m.hasUndoMngr());
    EXPECT_EQ(m.calcUndoMemSize(), 0u);
    for (int32_t i : {0, 2}) {
        CLayerData* l = m.getLayer(i);
        paint(*l->imageTC, {0, 0, kW, kH}, uint32_t(40 + i));
        ASSERT_TRUE(l->pushImagePart({0, 0, 32 * (i + 1), 32}));
    }
    EXPECT_FALSE(m.getLayer(1)->pushImageAll());
    const uint64_t sum = m.getLayer(0)->calcUndoMemSize() + m.getLayer(2)->calcUndoMemSize();
    EXPECT_GT(m.getLayer(2)->calcUndoMemSize(), m.getLayer(0)->calcUndoMemSize());
    EXPECT_EQ(m.calcUndoMemSize(), sum);
    m.freeUndoMngrAll();
    EXPECT_FALSE(m.hasUndoMngr());
    EXPECT_EQ(m.calcUndoMemSize(), 0u);
    for (int32_t i = 0; i < m.Count(); ++i) EXPECT_FALSE(m.getLayer(i)->hasUndo());
}

} // namespace
