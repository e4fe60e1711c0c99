// Brush strokes on the document at each paint level: a stroke paints the
// target layer, writes its packets in order around the drawing, and undoes
// to the exact pixels before it; strokes whose target is missing fail
// without drawing, and one its layer cannot take fails and leaves nothing; the paint levels switch only as
// far as the managers go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "image/blocks.h"
#include "image/fillMappedImage.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "support/LayerHash.h"
#include "support/RecordingPaperRecorder.h"

namespace {

class StrokeHost : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    CPenRender* render4 = nullptr;
    CPenRender5* render5 = nullptr;
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel level) override {
        return level == PAINT_LEVEL_Qs4 ? render4 && render4->isEnbRender1()
                                        : render5 && render5->isEnbRender1();
    }
    CPenRender* activePenRender(const TPaper&) override { return render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return render5; }
};

// A stroke with both renderers, served by a host installed for the
// struct's life, and a put context of its own installed meanwhile.
struct HostedPens {
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    StrokeHost host;
    IPaperHost* prev;
    SPutContext ctx;
    CPutContextScope use{ctx};
    HostedPens() {
        host.stroke = &stroke;
        host.render4 = &render4;
        host.render5 = &render5;
        prev = setPaperHost(&host);
    }
    ~HostedPens() { setPaperHost(prev); }
};

bool flowAlphaClear(const TFlowImage& f) {
    for (int32_t y = 0; y < f.m_alpha->m_dwHeight; ++y)
        for (int32_t x = 0; x < f.m_alpha->m_dwWidth; ++x)
            if (f.m_alpha->getColor(x, y) != 0) return false;
    return true;
}

// The packet writers, noting at each packet what the document had done by
// then: whether the flow image was bound for the stroke, the flow image's
// pixels, and how many undo steps the history held.
class OrderRecorder : public RecordingPaperRecorder {
public:
    TPaper* paper = nullptr;
    struct Seen {
        bool flowShown;
        uint64_t flowHash;
        int32_t undoSteps;
    };
    std::vector<Seen> seen;

    bool pushEventStrokeBegin(CEventMngr& r, float x, float y, float p) override {
        note();
        return RecordingPaperRecorder::pushEventStrokeBegin(r, x, y, p);
    }
    bool pushEventStrokeAdd(CEventMngr& r, float x, float y, float p) override {
        note();
        return RecordingPaperRecorder::pushEventStrokeAdd(r, x, y, p);
    }
    bool pushEventStrokeEnd(CEventMngr& r) override {
        note();
        return RecordingPaperRecorder::pushEventStrokeEnd(r);
    }

private:
    void note() {
        const TFlowImage& f = *paper->getActiveFlow();
        uint64_t h = 1469598103934665603ull;
        for (int32_t y = 0; y < f.m_image->m_dwHeight; ++y)
            for (int32_t x = 0; x < f.m_image->m_dwWidth; ++x) {
                h ^= f.m_image->getColor(x, y);
                h *= 1099511628211ull;
            }
        const CUndoMngrEx* u = paper->undoMngr();
        seen.push_back({paper->useFlowImage(), h, u ? u->getUndoCnt() : -1});
    }
};

class PaperStroke : public ::testing::TestWithParam<ePaintLevel> {
protected:
    StrokeHost host;
    IPaperHost* prevHost = nullptr;
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    OrderRecorder rec;
    std::unique_ptr<TPaper> P;
    ScopedUiServices ui;
    // Making a picture chooses the stroke's puts on the installed context.
    SPutContext baseCtx;
    std::unique_ptr<CPutContextScope> baseUse;

    void SetUp() override {
        baseUse = std::make_unique<CPutContextScope>(baseCtx);
        initPixelPutUnit();
        prevHost = setPaperHost(&host);
        host.stroke = &stroke;
        host.render4 = &render4;
        host.render5 = &render5;
        SPenParam pp{};
        initPenParam(pp, 6.0f);
        render4.changePenParam(pp);
        render5.changePenParam(pp);
        render4.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        render5.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        stroke.m_drawMode = DM_PEN;
        stroke.m_penWidth = 6.0f;
        stroke.m_drawColor = 0x00E01030u;
        stroke.m_drawLayer = 0;
        render4.updatePenColor();
        render5.updatePenColor();
    }
    void TearDown() override {
        P.reset();
        setPaperHost(prevHost);
        baseUse.reset();
    }

    // A picture at the level with a painted first layer.
    void makePicture(ePaintLevel level) {
        P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        rec.paper = P.get();
        if (level == PAINT_LEVEL_Qs1) {
            ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs1));
        }
        ASSERT_TRUE(P->LayerCreate("stroke", P->getActiveFlow(), 120, 90));
        if (level >= PAINT_LEVEL_Qs4) {
            ASSERT_TRUE(P->startPaintModeQS5());
            ASSERT_TRUE(P->switchPaintLevel(level));
        }
        CLayerData& l = *P->getLayerData(0);
        paintTestPixels(l, sBox{10, 10, 60, 40}, 3, 1);
        TFlowImage& flow = *P->getActiveFlow();
        P->SetFlow(flow, 0, true);
    }

    bool begin(float x, float y, float p) {
        TFlowImage& f = *P->getActiveFlow();
        switch (P->paintLevel()) {
        case PAINT_LEVEL_Qs1:
            return P->EventStrokeBegin(f, stroke, x, y, p, true);
        case PAINT_LEVEL_Qs2:
            return P->eventStrokeBegin2(f, stroke, x, y, p, true);
        case PAINT_LEVEL_Qs4:
            P->SetInfluenceOpaqueStroke4(true);
            return P->eventStrokeBegin4(f, stroke, x, y, p, true);
        default:
            return P->eventStrokeBegin5(f, stroke, x, y, p, true);
        }
    }
    bool add(float x, float y, float p) {
        TFlowImage& f = *P->getActiveFlow();
        switch (P->paintLevel()) {
        case PAINT_LEVEL_Qs1:
            return P->EventStrokeAdd(f, stroke, x, y, p, true, nullptr);
        case PAINT_LEVEL_Qs2:
            return P->EventStrokeAdd2(f, stroke, x, y, p, true, nullptr);
        case PAINT_LEVEL_Qs4:
            return P->eventStrokeAdd4(f, stroke, x, y, p, true);
        default:
            return P->eventStrokeAdd5(f, stroke, x, y, p, true);
        }
    }
    bool end(sBox& box) {
        TFlowImage& f = *P->getActiveFlow();
        switch (P->paintLevel()) {
        case PAINT_LEVEL_Qs1:
        case PAINT_LEVEL_Qs2:
            return P->EventStrokeEnd(f, stroke, box, true);
        case PAINT_LEVEL_Qs4:
            return P->eventStrokeEnd4(f, stroke, box, true);
        default:
            return P->eventStrokeEnd5(f, stroke, box, true);
        }
    }
};

TEST_P(PaperStroke, FortyPointsPaintRecordInOrderAndUndo) {
    const ePaintLevel level = GetParam();
    makePicture(level);
    ASSERT_EQ(P->paintLevel(), level);
    SPutContext ctx;
    P->buildPutContext(ctx, &stroke);
    CPutContextScope use(ctx);
    TScopedPaperRecorder writers(rec);

    const uint64_t before = layerHash(*P->getLayerData(0));
    ASSERT_TRUE(begin(20.0f, 30.0f, 0.9f));
    for (int32_t i = 1; i < 40; ++i) {
        const float p = (level == PAINT_LEVEL_Qs5 && i == 39) ? 0.0f : 0.9f;
        ASSERT_TRUE(add(20.0f + 2.0f * float(i), 30.0f + float(i % 7), p)) << i;
    }
    sBox box{};
    ASSERT_TRUE(end(box));
    EXPECT_FALSE(P->useFlowImage());
    EXPECT_TRUE(flowAlphaClear(*P->getActiveFlow()));

    // The layer holds the stroke: the pen colour along the path.
    const CLayerData& l = *P->getLayerData(0);
    EXPECT_NE(layerHash(l), before);
    const sBGRA on{.all = l.imageTC->getColor(60, 33)};
    EXPECT_GT(on.R, 0x80) << std::hex << on.all;
    EXPECT_LT(on.G, 0x60) << std::hex << on.all;
    EXPECT_GT(box.w, 70);
    EXPECT_GT(box.h, 6);

    // Packets: begin, one add a point, end.
    ASSERT_EQ(rec.packets.size(), 41u);
    EXPECT_EQ(rec.packets.front().rfind("stroke begin", 0), 0u);
    EXPECT_EQ(rec.packets.back(), "stroke end");
    for (size_t i = 1; i < 40; ++i) EXPECT_EQ(rec.packets[i].rfind("stroke add", 0), 0u) << i;
    // Levels 1 and 2 record the begin before the flow image is bound for the
    // stroke, 4 and 5 after their manager started.
    EXPECT_EQ(rec.seen.front().flowShown, level >= PAINT_LEVEL_Qs4);
    // Each add is recorded before its step is drawn: the first add sees the
    // flow image as the begin left it.
    EXPECT_EQ(rec.seen[1].flowHash, rec.seen[0].flowHash);
    bool drawnBetween = false;
    for (size_t i = 1; i + 1 < rec.seen.size(); ++i)
        drawnBetween |= rec.seen[i].flowHash != rec.seen[i + 1].flowHash;
    EXPECT_TRUE(drawnBetween);
    // The end packet precedes the undo copy.
    if (level != PAINT_LEVEL_Qs1) {
        EXPECT_EQ(rec.seen.back().undoSteps + 1, P->undoMngr()->getUndoCnt());
    }

    int32_t index = 0;
    sRect rect{};
    uint16_t update = 0;
    ASSERT_TRUE(P->eventLayerUndo(P->getActiveFlow(), index, rect, update));
    EXPECT_EQ(layerHash(*P->getLayerData(0)), before);
}

INSTANTIATE_TEST_SUITE_P(Levels, PaperStroke,
                         ::testing::Values(PAINT_LEVEL_Qs1, PAINT_LEVEL_Qs2, PAINT_LEVEL_Qs4,
                                           PAINT_LEVEL_Qs5),
                         [](const ::testing::TestParamInfo<ePaintLevel>& i) {
                             return "Level" + std::to_string(i.param == PAINT_LEVEL_Qs1   ? 1
                                                             : i.param == PAINT_LEVEL_Qs2 ? 2
                                                             : i.param == PAINT_LEVEL_Qs4 ? 4
                                                                                          : 5);
                         });

TEST_P(PaperStroke, MissingTargetsFailWithoutDrawing) {
    makePicture(GetParam());
    SPutContext ctx;
    P->buildPutContext(ctx, &stroke);
    CPutContextScope use(ctx);
    TScopedPaperRecorder writers(rec);
    const uint64_t before = layerHash(*P->getLayerData(0));
    sBox box{};
    for (int32_t bad : {-1, 1, 7, 1 << 30}) {
        stroke.m_drawLayer = bad;
        EXPECT_FALSE(begin(10.0f, 10.0f, 1.0f)) << bad;
        EXPECT_FALSE(add(20.0f, 10.0f, 1.0f)) << bad;
        EXPECT_FALSE(end(box)) << bad;
    }
    // A stroke that was never begun neither adds nor ends.
    stroke.m_drawLayer = 0;
    EXPECT_FALSE(add(20.0f, 10.0f, 1.0f));
    EXPECT_FALSE(end(box));
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(layerHash(*P->getLayerData(0)), before);
    // A begun stroke whose layer goes away mid-stroke stops too.
    ASSERT_TRUE(begin(10.0f, 10.0f, 1.0f));
    stroke.m_drawLayer = 3;
    EXPECT_FALSE(add(20.0f, 10.0f, 1.0f));
    EXPECT_FALSE(end(box));
}

// Tile memory is refused on this thread while it lives.
struct ScopedBlockAlloc {
    explicit ScopedBlockAlloc(TBlockAllocFunc fn) : prev(setBlockAllocFunc(fn)) {}
    ~ScopedBlockAlloc() { setBlockAllocFunc(prev); }
    TBlockAllocFunc prev;
};
void* refuseTiles(size_t) {
    return nullptr;
}

TEST_P(PaperStroke, AStrokeTheLayerCannotTakeFailsAndLeavesNoTrace) {
    const ePaintLevel level = GetParam();
    makePicture(level);
    SPutContext ctx;
    P->buildPutContext(ctx, &stroke);
    CPutContextScope use(ctx);
    TScopedPaperRecorder writers(rec);
    const CLayerData& l = *P->getLayerData(0);
    const uint64_t before = layerHash(l);
    const int32_t tilesBefore = l.imageTC->getCommitBlockCount();
    const int32_t stepsBefore = level == PAINT_LEVEL_Qs1 ? 0 : P->undoMngr()->getUndoCnt();

    // Drawn below the painted part, where the layer's tiles hold no memory
    // yet; the end finds none to give them.
    ASSERT_TRUE(begin(20.0f, 75.0f, 0.9f));
    for (int32_t i = 1; i < 30; ++i) {
        const float p = (level == PAINT_LEVEL_Qs5 && i == 29) ? 0.0f : 0.9f;
        ASSERT_TRUE(add(20.0f + 2.5f * float(i), 75.0f + float(i % 3), p)) << i;
    }
    sBox box{};
    {
        ScopedBlockAlloc refuse(&refuseTiles);
        EXPECT_FALSE(end(box));
    }
    // Still the box the stroke was shown in, for the caller to redraw.
    EXPECT_GT(box.w, 60);
    EXPECT_EQ(layerHash(l), before);
    EXPECT_EQ(l.imageTC->getCommitBlockCount(), tilesBefore);
    EXPECT_FALSE(P->useFlowImage());
    const TFlowImage& f = *P->getActiveFlow();
    EXPECT_TRUE(flowAlphaClear(f));
    // The flow image shows the layer again where the stroke was.
    const int32_t w = std::min(f.m_image->m_dwWidth, l.imageTC->imageSize.x);
    const int32_t h = std::min(f.m_image->m_dwHeight, l.imageTC->imageSize.y);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(f.m_image->getColor(x, y), l.imageTC->getColor(x, y)) << x << "," << y;
    // Neither the recording nor the history keeps it.
    ASSERT_FALSE(rec.packets.empty());
    EXPECT_EQ(rec.packets.back(), "stroke cancelled");
    for (const std::string& p : rec.packets) EXPECT_NE(p, "stroke end");
    if (level != PAINT_LEVEL_Qs1) {
        EXPECT_EQ(P->undoMngr()->getUndoCnt(), stepsBefore);
    }

    // With memory back the same stroke lands, and undoes to the picture
    // before either.
    rec.packets.clear();
    ASSERT_TRUE(begin(20.0f, 75.0f, 0.9f));
    for (int32_t i = 1; i < 30; ++i) {
        const float p = (level == PAINT_LEVEL_Qs5 && i == 29) ? 0.0f : 0.9f;
        ASSERT_TRUE(add(20.0f + 2.5f * float(i), 75.0f + float(i % 3), p)) << i;
    }
    ASSERT_TRUE(end(box));
    EXPECT_EQ(rec.packets.back(), "stroke end");
    EXPECT_NE(layerHash(l), before);
    int32_t index = 0;
    sRect rect{};
    uint16_t update = 0;
    ASSERT_TRUE(P->eventLayerUndo(P->getActiveFlow(), index, rect, update));
    EXPECT_EQ(layerHash(*P->getLayerData(0)), before);
}

TEST(PaperPaintLevel, SwitchesOnlyAsFarAsTheManagersGo) {
    HostedPens pens;
    {
        auto P = makeNewPicture(40, 30);
        EXPECT_EQ(P->paintLevel(), PAINT_LEVEL_Qs2);
        EXPECT_FALSE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        EXPECT_FALSE(P->switchPaintLevel(PAINT_LEVEL_Qs4));
        EXPECT_FALSE(P->switchPaintLevel(ePaintLevel(9)));
        ASSERT_TRUE(P->startPaintModeQS5());
        EXPECT_EQ(P->paintLevel(), PAINT_LEVEL_Qs5); // the host's level
        EXPECT_EQ(P->maxLevel(), PAINT_LEVEL_Qs5);
        EXPECT_TRUE(P->startPaintModeQS5()); // once made, kept
        EXPECT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs4));
        EXPECT_TRUE(P->isUsingNewUndo());
        P->closePaintModeQS5();
        EXPECT_EQ(P->paintLevel(), PAINT_LEVEL_Qs2);
        EXPECT_EQ(P->strokeManager4(), nullptr);
        EXPECT_FALSE(P->switchPaintLevel(PAINT_LEVEL_Qs4));
        // Level 1 keeps history in the layers; converting back restores
        // the document's history and the newest engine.
        ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs1));
        EXPECT_FALSE(P->isUsingNewUndo());
        ASSERT_TRUE(P->changePaintModeQS1toQS2());
        EXPECT_TRUE(P->isUsingNewUndo());
        EXPECT_EQ(P->maxLevel(), PAINT_LEVEL_Qs5);
        EXPECT_NE(P->strokeManager5(), nullptr);
        EXPECT_EQ(P->getLayerData(0)->imageTC->getColor(5, 5) >> 24, 255u);
    }
}

// The rectangle left by the last add of a stroke along y = 30 at level 5,
// and how many dabs that add put.
struct LastStep {
    sRect rect;
    int32_t dabs;
};
LastStep strokeAtLevel5(float lastPressure) {
    HostedPens pens;
    TStroke& stroke = pens.stroke;
    SPutContext& ctx = pens.ctx;
    LastStep out{};
    {
        auto P = makeNewPicture(200, 60);
        EXPECT_TRUE(P->startPaintModeQS5());
        SPenParam pp{};
        initPenParam(pp, 3.0f);
        pens.render5.changePenParam(pp);
        P->strokeManager5()->setSmoothLevel(4);
        P->buildPutContext(ctx, &stroke);
        TFlowImage& f = *P->getActiveFlow();
        stroke.m_drawLayer = 0;
        EXPECT_TRUE(P->eventStrokeBegin5(f, stroke, 10.0f, 30.0f, 1.0f, false));
        for (int32_t i = 1; i <= 10; ++i)
            EXPECT_TRUE(P->eventStrokeAdd5(f, stroke, 10.0f + 10.0f * i, 30.0f, 1.0f, false));
        const int32_t before = P->strokeManager5()->getPenPutCount();
        EXPECT_TRUE(P->eventStrokeAdd5(f, stroke, 110.0f, 30.0f, lastPressure, false));
        out = {P->LastUpdateRect(), P->strokeManager5()->getPenPutCount() - before};
        sBox box{};
        EXPECT_TRUE(P->eventStrokeEnd5(f, stroke, box, false));
    }
    return out;
}

// A large brush's stroke on a layer just loaded, drawn while the coverage's
// pages are still being made ahead or after they are made: the layer's
// pixels afterwards, and the coverage's pages held by then (0 when none
// were made ahead), for the chosen wait.
struct SLoadedStroke {
    uint64_t before, hash;
    int64_t coverageHeld;
};
SLoadedStroke strokeAfterLoad(bool waitForCoverage) {
    HostedPens pens;
    TStroke& stroke = pens.stroke;
    auto P = makeNewPicture(900, 700);
    EXPECT_TRUE(P->startPaintModeQS5());
    paintTestPixels(*P->getLayerData(0), sBox{100, 80, 600, 500}, 7, 1);
    SPenParam pp{};
    initPenParam(pp, 120.0f);
    pens.render5.changePenParam(pp);
    stroke.m_penWidth = 120.0f;
    stroke.m_drawColor = 0x00E01030u;
    pens.render5.updatePenColor();
    P->buildPutContext(pens.ctx, &stroke);
    TFlowImage& f = *P->getActiveFlow();
    stroke.m_drawLayer = 0;
    EXPECT_TRUE(P->SetFlow(f, 0, true));
    int64_t held = 0;
    if (waitForCoverage) {
        f.waitCoverageMade();
        held = privatePageBytes(f.m_alpha->m_pBuffer, size_t(f.m_alpha->getImageDataBytes()));
    }
    const uint64_t before = layerHash(*P->getLayerData(0));
    EXPECT_TRUE(P->eventStrokeBegin5(f, stroke, 150.0f, 150.0f, 1.0f, false));
    for (int32_t i = 1; i <= 30; ++i)
        EXPECT_TRUE(P->eventStrokeAdd5(f, stroke, 150.0f + 20.0f * float(i), 150.0f + 12.0f * float(i),
                                       0.4f + 0.02f * float(i), false));
    sBox box{};
    EXPECT_TRUE(P->eventStrokeEnd5(f, stroke, box, false));
    return {before, layerHash(*P->getLayerData(0)), held};
}

TEST(PaperStrokeCoverageAhead, AStrokeRightAfterALoadPaintsAsOneAfterTheCoverageIsMade) {
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        CPixelThreadsScope scope(threads);
        const SLoadedStroke waited = strokeAfterLoad(true);
        const SLoadedStroke racing = strokeAfterLoad(false);
        EXPECT_NE(waited.hash, waited.before);
        EXPECT_EQ(racing.hash, waited.hash);
        // A window's load made the coverage's pages: the first dabs take
        // none one fault at a time.
        EXPECT_GE(waited.coverageHeld, int64_t(900) * 700 - 2 * 4096);
    }
}

// A load's coverage pages still being made when the layer goes and the
// coverage is loaded and cleared again at once, or the document is closed.
TEST(PaperStrokeCoverageAhead, WhatFollowsALoadAtOnceWaitsForItsPages) {
    ScopedUiServices ui;
    {
        auto P = makeNewPicture(900, 700);
        ASSERT_TRUE(P->LayerCreate("second", P->getActiveFlow(), 900, 700));
        TFlowImage& f = *P->getActiveFlow();
        ASSERT_TRUE(P->SetFlow(f, 0, true));
        ASSERT_TRUE(P->DeleteLayer(0));
        P->SetFlow(f, 0, true);
        f.clearAlpha();
        for (int32_t y = 0; y < f.m_alpha->m_dwHeight; y += 7)
            for (int32_t x = 0; x < f.m_alpha->m_dwWidth; x += 5) ASSERT_EQ(f.m_alpha->getColor(x, y), 0u);
    }
    {
        // Closed while the pages are being made.
        auto P = makeNewPicture(900, 700);
        ASSERT_TRUE(P->SetFlow(*P->getActiveFlow(), 0, true));
    }
}

TEST(PaperPaintLevel, ClosingPointFlushesTheSmootherIntoOneRectangle) {
    // Pressure 0 adds the point smoothing level + 1 times: more dabs, and a
    // rectangle holding the one of a single add and reaching further.
    const LastStep once = strokeAtLevel5(0.5f);
    const LastStep closing = strokeAtLevel5(0.0f);
    EXPECT_GT(closing.dabs, once.dabs);
    EXPECT_LE(closing.rect.x0, once.rect.x0);
    EXPECT_LE(closing.rect.y0, once.rect.y0);
    EXPECT_GE(closing.rect.y1, once.rect.y1);
    EXPECT_GT(closing.rect.x1, once.rect.x1);
}

} // namespace

namespace {

// The coverage composers answer true only when one exists for the stroke
// and composed something.
TEST(PaperFlowCompose, TrueOnlyWhenAComposerRan) {
    HostedPens pens;
    TStroke& stroke = pens.stroke;
    {
        auto P = makeNewPicture(64, 48);
        CLayerData& l = *P->getLayerData(0);
        paintTestPixels(l, sBox{0, 0, 0, 0}, 9, 1);
        TFlowImage& f = *P->getActiveFlow();
        P->SetFlow(f, 0, true);
        for (int32_t y = 10; y < 20; ++y)
            for (int32_t x = 10; x < 20; ++x) f.m_alpha->setColor(x, y, 20, 255);
        const sBox box{8, 8, 16, 16};
        stroke.m_drawLayer = 0;

        stroke.m_drawMode = DM_BLUR2; // blurs the layer through the coverage
        const uint32_t under = l.imageTC->getColor(15, 15);
        EXPECT_TRUE(P->effectAlphaPaint(f, stroke, box));
        EXPECT_NE(f.m_image->getColor(15, 15), under);
        EXPECT_EQ(f.m_image->getColor(9, 9), l.imageTC->getColor(9, 9)); // coverage 0: the layer's pixel
        EXPECT_FALSE(P->effectAlphaPaint(f, stroke, sBox{500, 500, 8, 8})) << "nothing to compose";

        stroke.m_drawMode = DM_PEN;
        EXPECT_TRUE(P->effectAlphaPaint(f, stroke, box));
        stroke.m_bUseGradation = true;
        inside(*P).m_grad.reset(); // a gradient stroke without a gradient
        EXPECT_FALSE(P->effectAlphaPaint(f, stroke, box));
        stroke.m_bUseGradation = false;

        for (int32_t bad : {-1, 1, 99}) {
            stroke.m_drawLayer = bad;
            EXPECT_FALSE(P->isUsingAlphaPaint(stroke)) << bad;
            EXPECT_FALSE(P->effectAlphaPaint(f, stroke, box)) << bad;
        }
    }
}

} // namespace
