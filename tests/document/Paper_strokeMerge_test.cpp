// The pixels a stroke leaves on screen and in the document, pinned: a brush
// stroke of radius 5, 50 and 200 on a layer in the middle of a stack of
// modes, sets and clipping groups, with the shown level merged over each
// step's box as the window does, then the whole pyramid merged at the end.
// Every level agrees with the naive composite of the test description, and
// the hashes of what was shown step by step and of the pyramid are the same
// on one thread and on eight, and the same as they have always been: replay
// depends on them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/mergeBelowCache.h"
#include "document/strokeLooks.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "support/StrokePenHost.h"

namespace {

struct SFnv {
    uint64_t h = 1469598103934665603ull;
    void add(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void addBox(const TTC& img, const sBox& b) {
        for (int32_t y = b.y; y < b.y + b.h; ++y)
            for (int32_t x = b.x; x < b.x + b.w; ++x) add(img.getColor(x, y));
    }
};

// Where the painted layer sits: on its own in the middle of the stack, as
// the base of a clipping group, as a member clipped onto the layer below,
// inside a set.
enum class eWhere { Middle, ClipBase, ClipMember, InSet };

// The stack, with the painted layer marked by seed 100.
std::vector<SNode> strokeStack(eWhere where) {
    SNode active = raster(LM_STD, 255, 100);
    active.paint = sBox{60, 40, 200, 120};
    std::vector<SNode> doc;
    SNode base = raster(LM_STD, 255, 1);
    base.alphaKind = 1;
    doc.push_back(base);
    doc.push_back(raster(LM_MUL, 200, 2));
    doc.push_back(layerSet(LM_STD, 220, {raster(LM_SCR, 255, 3), clippedCopy(raster(LM_ADD, 150, 4))}));
    doc.push_back(hiddenCopy(raster(LM_DIF, 255, 5)));
    switch (where) {
    case eWhere::Middle:
        doc.push_back(active);
        break;
    case eWhere::ClipBase:
        doc.push_back(active);
        doc.push_back(clippedCopy(raster(LM_OVLY, 255, 6)));
        break;
    case eWhere::ClipMember:
        doc.push_back(raster(LM_SOFTLIGHT, 255, 7));
        doc.push_back(clippedCopy(active));
        break;
    case eWhere::InSet:
        doc.push_back(layerSet(LM_SCR, 230, {raster(LM_HARDLIGHT, 255, 8), active}));
        break;
    }
    doc.push_back(raster(LM_SOFTLIGHT, 180, 9));
    doc.push_back(layerSet(LM_PASSTHROUGH, 255, {raster(LM_ADD, 100, 10)}));
    SNode top = raster(LM_STD, 90, 11);
    top.paint = sBox{200, 0, 280, 300};
    doc.push_back(top);
    return doc;
}

struct SStrokeResult {
    uint64_t shown;   // the shown level over each step's box
    uint64_t pyramid; // every merged level after the stroke
};

// One stroke across the paper on a fresh document; checks the pyramid
// against the naive composite on the way.
SStrokeResult strokeAndMerge(eWhere where, float radius, int32_t threads, bool canvas) {
    CPixelThreadsScope use(threads);
    StrokePenHost pen(radius);
    SPutContext ctx;
    CPutContextScope put(ctx);
    auto P = makeTestPaper(480, 300);
    inside(*P).bVisCanvasCol = canvas;
    std::vector<SNode> doc = strokeStack(where);
    buildDocument(*P, doc);
    int32_t idx = -1;
    // The painted layer is the node with seed 100, wherever it was put.
    std::vector<const SNode*> todo;
    for (const SNode& n : doc) todo.push_back(&n);
    while (!todo.empty()) {
        const SNode* n = todo.back();
        todo.pop_back();
        if (n->kind == SNode::Raster && n->seed == 100)
            for (int32_t i = 0; i < P->getLayerCount(); ++i)
                if (P->getLayerData(i) == n->layer) idx = i;
        for (const SNode& c : n->children) todo.push_back(&c);
    }
    EXPECT_GE(idx, 0);
    if (idx < 0) return {};
    P->makeMergedImage();
    EXPECT_TRUE(P->startPaintModeQS5());
    EXPECT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
    TFlowImage& flow = *P->getActiveFlow();
    EXPECT_TRUE(P->SetFlow(flow, idx, true));
    pen.stroke.m_drawLayer = idx;
    P->buildPutContext(ctx, &pen.stroke);

    SFnv shown;
    auto at = [](int32_t i, float& x, float& y) {
        const double t = double(i) * 0.05;
        x = float(240.0 + 200.0 * std::sin(t));
        y = float(150.0 + 120.0 * std::sin(1.7 * t));
    };
    float x, y;
    at(0, x, y);
    EXPECT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, x, y, 1.0f, false));
    for (int32_t i = 1; i <= 40; ++i) {
        at(i, x, y);
        EXPECT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, x, y, 0.5f + float(i % 7) * 0.07f, false));
        sBox box{0, 0, 0, 0};
        P->getLastUpdateBox(pen.stroke, box);
        if (!clipBoxToSize(box, P->paperSize())) continue;
        P->UpdateMergedImage(0, &box);
        shown.addBox(*P->getMergedImageLevel(0), box);
    }
    sBox all;
    EXPECT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
    P->makeMergedImage();

    SFnv pyramid;
    for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
        const TTC& img = *P->getMergedImageLevel(level);
        pyramid.addBox(img, boxFromSize(img.FPSZ()));
        EXPECT_EQ(firstNaiveMismatch(*P, doc, level), "") << "level " << level;
    }
    return {shown.h, pyramid.h};
}

class PaperStrokeMerge : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

struct SGoldenCase {
    eWhere where;
    float radius;
    bool canvas;
    uint64_t shown, pyramid;
};

TEST_F(PaperStrokeMerge, StrokeAndPyramidKeepTheirBytesOnOneAndEightThreads) {
    // Reviewed once: each pyramid agrees with the naive composite below.
    const SGoldenCase cases[] = {
        {eWhere::Middle, 5.0f, true, 0xDE657B27C785EC47ull, 0x087E6B602A9975D8ull},
        {eWhere::Middle, 50.0f, true, 0x678DEA9639429166ull, 0x11F291F4FDA0BA7Eull},
        {eWhere::Middle, 200.0f, true, 0x8E94AD0B438747E6ull, 0xC88311A3847654C8ull},
        {eWhere::Middle, 50.0f, false, 0x678DEA9639429166ull, 0xC20DC68D9B110DE1ull},
        {eWhere::ClipBase, 50.0f, true, 0xABB613975A177B1Dull, 0xD0BC19CCDDC139F7ull},
        {eWhere::ClipMember, 50.0f, true, 0x7BB62E7DB23E4B91ull, 0x655AC66BA4A98BFFull},
        {eWhere::InSet, 50.0f, true, 0x2DE193781D3E5310ull, 0x39F6D78CDD6B0384ull},
        {eWhere::InSet, 200.0f, false, 0xB711AC827304CAD1ull, 0x995DE3033EEB852Bull},
    };
    for (const SGoldenCase& c : cases) {
        SCOPED_TRACE("where " + std::to_string(int(c.where)) + ", radius " + std::to_string(c.radius) +
                     (c.canvas ? ", canvas" : ", no canvas"));
        const SStrokeResult one = strokeAndMerge(c.where, c.radius, 1, c.canvas);
        const SStrokeResult eight = strokeAndMerge(c.where, c.radius, 8, c.canvas);
        EXPECT_EQ(one.shown, eight.shown);
        EXPECT_EQ(one.pyramid, eight.pyramid);
        EXPECT_EQ(one.shown, c.shown);
        EXPECT_EQ(one.pyramid, c.pyramid);
    }
}

// While a stroke runs, its merges start from a composite of the layers
// below its own, made once per tile: each step's box reads as the merge of
// one pixel at a time does (which walks every layer); a change below the
// stroke's layer between steps shows at the next step; the stroke's end
// lets go of the kept tiles.
TEST_F(PaperStrokeMerge, StepsStartFromTheLayersBelowKeptForTheStroke) {
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CPixelThreadsScope use(threads);
        StrokePenHost pen(30.0f);
        SPutContext ctx;
        CPutContextScope put(ctx);
        auto P = makeTestPaper(300, 200);
        std::vector<SNode> doc = strokeStack(eWhere::ClipBase);
        buildDocument(*P, doc);
        const int32_t idx = 7; // the painted layer, the base of the clipping group above it
        ASSERT_EQ(P->getLayerData(idx), doc[4].layer);
        P->makeMergedImage();
        ASSERT_TRUE(P->startPaintModeQS5());
        ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        TFlowImage& flow = *P->getActiveFlow();
        ASSERT_TRUE(P->SetFlow(flow, idx, true));
        pen.stroke.m_drawLayer = idx;
        P->buildPutContext(ctx, &pen.stroke);

        auto firstWrongPixel = [&](const sBox& box) -> std::string {
            const TTC& img = *P->getMergedImageLevel(0);
            for (int32_t y = box.y; y < box.y + box.h; ++y)
                for (int32_t x = box.x; x < box.x + box.w; ++x)
                    if (img.getColor(x, y) != P->GetMergedColor(sPos{x, y}))
                        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            return "";
        };
        ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 40.0f, 60.0f, 1.0f, false));
        for (int32_t i = 1; i <= 24; ++i) {
            if (i == 12) {
                // The multiplied layer below fades half way through.
                P->getLayerData(1)->setOpacity(60);
            }
            ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, 40.0f + float(i) * 9.0f,
                                           60.0f + float(i % 5) * 17.0f, 0.9f, false));
            sBox box{0, 0, 0, 0};
            P->getLastUpdateBox(pen.stroke, box);
            if (!clipBoxToSize(box, P->paperSize())) continue;
            P->UpdateMergedImage(0, &box);
            EXPECT_EQ(firstWrongPixel(box), "") << "step " << i;
        }
        EXPECT_GT(P->mergeBelowCache().madeTiles(0), 0);
        sBox all;
        ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
        EXPECT_EQ(P->mergeBelowCache().madeTiles(0), 0);
    }
}

// The window's live stroke is shown from two kept looks of the whole stack,
// without and with its colour, mixed by its coverage. Where nothing was
// painted the step shows the exact merge; under layers whose modes are
// straight lines in what lies below, the mix is the exact merge but for
// rounding; once the stroke has ended, merging the area it showed again
// leaves the level byte for byte as a whole exact merge makes it.
TEST_F(PaperStrokeMerge, ALiveStrokeShownFromKeptLooksEndsAsTheExactMerge) {
    struct SCase {
        const char* name;
        uint8_t opacity; // of the painted layer: below it shows through under 255
        std::vector<SNode> above;
        int32_t tolerance; // per channel, for painted pixels; -1: not checked
    };
    const std::vector<SNode> straight{raster(LM_MUL, 200, 21), raster(LM_SCR, 255, 22),
                                      raster(LM_STD, 150, 23)};
    const SCase cases[] = {
        {"straight modes", 255, straight, 3},
        {"straight modes, layer at 180", 180, straight, 3},
        {"bent modes",
         255,
         {raster(LM_OVLY, 255, 31), raster(LM_SOFTLIGHT, 180, 32), raster(LM_DIF, 255, 33),
          raster(LM_COLOR, 255, 34), raster(LM_ADD, 120, 35)},
         -1},
    };
    for (const SCase& c : cases)
        for (const int32_t threads : {1, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            CPixelThreadsScope use(threads);
            StrokePenHost pen(30.0f);
            SPutContext ctx;
            CPutContextScope put(ctx);
            auto P = makeTestPaper(300, 200);
            SNode base = raster(LM_STD, 255, 1);
            base.alphaKind = 1;
            SNode active = raster(LM_STD, c.opacity, 100);
            active.paint = sBox{40, 30, 200, 120};
            std::vector<SNode> doc{base, raster(LM_MUL, 200, 2), active};
            doc.insert(doc.end(), c.above.begin(), c.above.end());
            buildDocument(*P, doc);
            const int32_t idx = 2;
            ASSERT_EQ(P->getLayerData(idx), doc[2].layer);
            P->makeMergedImage();
            ASSERT_TRUE(P->startPaintModeQS5());
            ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
            TFlowImage& flow = *P->getActiveFlow();
            ASSERT_TRUE(P->SetFlow(flow, idx, true));
            pen.stroke.m_drawLayer = idx;
            P->buildPutContext(ctx, &pen.stroke);
            P->mergeBelowCache().setShowKept(true);

            const TTC& shown = *P->getMergedImageLevel(0);
            ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 40.0f, 60.0f, 1.0f, false));
            int32_t unpainted = 0, painted = 0;
            for (int32_t i = 1; i <= 24; ++i) {
                ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, 40.0f + float(i) * 9.0f,
                                               60.0f + float(i % 5) * 17.0f, 0.5f + float(i % 4) * 0.15f,
                                               false));
                sBox box{0, 0, 0, 0};
                P->getLastUpdateBox(pen.stroke, box);
                if (!clipBoxToSize(box, P->paperSize())) continue;
                P->UpdateMergedImage(0, &box);
                for (int32_t y = box.y; y < box.y + box.h; y += 3)
                    for (int32_t x = box.x; x < box.x + box.w; x += 3) {
                        const uint32_t got = shown.getColor(x, y), want = P->GetMergedColor(sPos{x, y});
                        const bool bare = *flow.m_alpha->seek(x, y) == 0;
                        if (bare) {
                            ++unpainted;
                            ASSERT_EQ(got, want) << "unpainted (" << x << ", " << y << ") step " << i;
                        } else if (c.tolerance >= 0) {
                            ++painted;
                            for (int32_t sh = 0; sh < 32; sh += 8)
                                ASSERT_LE(std::abs(int32_t((got >> sh) & 255) - int32_t((want >> sh) & 255)),
                                          c.tolerance)
                                    << "(" << x << ", " << y << ") step " << i;
                        }
                    }
            }
            EXPECT_GT(unpainted, 0);
            if (c.tolerance >= 0) {
                EXPECT_GT(painted, 0);
            }
            EXPECT_GT(P->mergeBelowCache().madeTiles(0, CMergeBelowCache::Painted), 0)
                << "shown from the looks";
            sBox all;
            ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
            EXPECT_EQ(P->mergeBelowCache().madeTiles(0, CMergeBelowCache::Painted), 0) << "let go at the end";
            // The window merges what the stroke showed again once it ends.
            const sBox again = P->mergeBelowCache().takeShown();
            ASSERT_GT(again.w, 0);
            P->UpdateMergedImage(0, &all);
            P->UpdateMergedImage(0, &again);
            EXPECT_EQ(P->mergeBelowCache().takeShown().w, 0) << "noted only while a stroke shows";
            std::vector<uint32_t> after;
            for (int32_t y = 0; y < shown.m_dwHeight; ++y)
                for (int32_t x = 0; x < shown.m_dwWidth; ++x) after.push_back(shown.getColor(x, y));
            P->UpdateMergedImage(0, nullptr);
            size_t k = 0, differ = 0;
            for (int32_t y = 0; y < shown.m_dwHeight; ++y)
                for (int32_t x = 0; x < shown.m_dwWidth; ++x) differ += after[k++] != shown.getColor(x, y);
            EXPECT_EQ(differ, 0u);
            P->mergeBelowCache().setShowKept(false);
        }
}

// A merge of the shown level that takes the running stroke's paint in (the
// merge thread redrawing the view, a step merged before the looks were
// shown) does not leak into the look without the stroke: every kept tile of
// that look is the level as it was before the stroke began.
TEST_F(PaperStrokeMerge, TheLookWithoutTheStrokeStaysFreeOfItsPaint) {
    for (const uint8_t opacity : {uint8_t(255), uint8_t(180)})
        for (const int32_t threads : {1, 8}) {
            SCOPED_TRACE("layer opacity " + std::to_string(opacity) + ", threads " + std::to_string(threads));
            CPixelThreadsScope use(threads);
            StrokePenHost pen(30.0f);
            SPutContext ctx;
            CPutContextScope put(ctx);
            auto P = makeTestPaper(300, 200);
            SNode base = raster(LM_STD, 255, 1);
            base.alphaKind = 1;
            SNode active = raster(LM_STD, opacity, 100);
            active.paint = sBox{40, 30, 200, 120};
            std::vector<SNode> doc{base, raster(LM_MUL, 200, 2), active, raster(LM_SCR, 255, 22),
                                   raster(LM_STD, 150, 23)};
            buildDocument(*P, doc);
            const int32_t idx = 2;
            P->makeMergedImage();
            const TTC& shown = *P->getMergedImageLevel(0);
            std::vector<uint32_t> before;
            for (int32_t y = 0; y < shown.m_dwHeight; ++y)
                for (int32_t x = 0; x < shown.m_dwWidth; ++x) before.push_back(shown.getColor(x, y));
            ASSERT_TRUE(P->startPaintModeQS5());
            ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
            TFlowImage& flow = *P->getActiveFlow();
            ASSERT_TRUE(P->SetFlow(flow, idx, true));
            pen.stroke.m_drawLayer = idx;
            P->buildPutContext(ctx, &pen.stroke);
            CMergeBelowCache& C = P->mergeBelowCache();

            ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 60.0f, 80.0f, 1.0f, false));
            // The first steps merged exactly, as the merge thread redraws
            // the view; then the stroke turns back over what they painted,
            // shown from the looks.
            int32_t exactSteps = 0;
            for (int32_t i = 1; i <= 16; ++i) {
                const float x = i <= 8 ? 60.0f + float(i) * 12.0f : 156.0f - float(i - 8) * 10.0f;
                ASSERT_TRUE(
                    P->eventStrokeAdd5(flow, pen.stroke, x, 80.0f + float(i % 3) * 6.0f, 0.9f, false));
                sBox box{0, 0, 0, 0};
                P->getLastUpdateBox(pen.stroke, box);
                if (!clipBoxToSize(box, P->paperSize())) continue;
                C.setShowKept(i > 8);
                P->UpdateMergedImage(0, &box);
                exactSteps += i <= 8 ? 1 : 0;
            }
            ASSERT_GT(exactSteps, 0);
            ASSERT_GT(C.madeTiles(0, CMergeBelowCache::Bare), 0);
            constexpr int32_t T = CMergeBelowCache::TILE;
            int32_t checked = 0;
            for (int32_t r = 0; r * T < shown.m_dwHeight; ++r)
                for (int32_t c = 0; c * T < shown.m_dwWidth; ++c) {
                    const CMergeBelowCache::Tile bare = C.tile(0, c, r, CMergeBelowCache::Bare);
                    if (!bare) continue;
                    ++checked;
                    for (int32_t y = r * T; y < std::min((r + 1) * T, shown.m_dwHeight); ++y)
                        for (int32_t x = c * T; x < std::min((c + 1) * T, shown.m_dwWidth); ++x)
                            ASSERT_EQ(bare[size_t(y - r * T) * T + size_t(x - c * T)],
                                      before[size_t(y) * size_t(shown.m_dwWidth) + size_t(x)])
                                << "tile (" << c << ", " << r << ") pixel (" << x << ", " << y << ")";
                }
            EXPECT_GT(checked, 0) << "the stroke was shown from the looks";
            sBox all;
            ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
            C.takeShown();
            C.setShowKept(false);
        }
}

// A step shown from the looks writes only the pixels whose weight it moved;
// every pixel of its box still reads as the mix of the looks by the weight
// of its coverage, also after a merge of the shown level in between wrote
// the exact merge there.
TEST_F(PaperStrokeMerge, StepsShownFromTheLooksReadAsTheirMix) {
    for (const int32_t threads : {1, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CPixelThreadsScope use(threads);
        StrokePenHost pen(30.0f);
        SPutContext ctx;
        CPutContextScope put(ctx);
        auto P = makeTestPaper(300, 200);
        SNode base = raster(LM_STD, 255, 1);
        base.alphaKind = 1;
        SNode active = raster(LM_STD, 255, 100);
        active.paint = sBox{40, 30, 200, 120};
        std::vector<SNode> doc{base, active, raster(LM_SCR, 255, 22), raster(LM_STD, 150, 23)};
        buildDocument(*P, doc);
        const int32_t idx = 1;
        P->makeMergedImage();
        ASSERT_TRUE(P->startPaintModeQS5());
        ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        TFlowImage& flow = *P->getActiveFlow();
        ASSERT_TRUE(P->SetFlow(flow, idx, true));
        pen.stroke.m_drawLayer = idx;
        P->buildPutContext(ctx, &pen.stroke);
        CMergeBelowCache& C = P->mergeBelowCache();
        const TTC& shown = *P->getMergedImageLevel(0);
        constexpr int32_t T = CMergeBelowCache::TILE;

        // Each byte of the look without the stroke moved towards the look
        // with it by w / 255 of the way, rounded.
        auto firstUnmixed = [&](const sBox& box) -> std::string {
            uint32_t colour = 0, opacity = 0;
            if (!C.strokeColour(colour, opacity)) return "no plain colour";
            for (int32_t y = box.y; y < box.y + box.h; ++y)
                for (int32_t x = box.x; x < box.x + box.w; ++x) {
                    const auto bare = C.tile(0, x / T, y / T, CMergeBelowCache::Bare);
                    const auto painted = C.tile(0, x / T, y / T, CMergeBelowCache::Painted);
                    if (!bare || !painted)
                        return "no looks at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    const size_t k = size_t(y % T) * T + size_t(x % T);
                    const uint32_t w = (*flow.m_alpha->seek(x, y) * opacity * 32897u) >> 23;
                    uint32_t want = 0;
                    for (int32_t sh = 0; sh < 32; sh += 8) {
                        const uint32_t u = (bare[k] >> sh) & 255u, v = (painted[k] >> sh) & 255u;
                        want |= uint32_t(std::lround(double(u * (255u - w) + v * w) / 255.0)) << sh;
                    }
                    if (shown.getColor(x, y) != want)
                        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            return "";
        };
        ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 60.0f, 80.0f, 1.0f, false));
        C.setShowKept(true);
        int32_t checked = 0;
        for (int32_t i = 1; i <= 20; ++i) {
            const float x = i <= 10 ? 60.0f + float(i) * 12.0f : 180.0f - float(i - 10) * 9.0f;
            ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, x, 80.0f + float(i % 4) * 5.0f,
                                           0.4f + float(i % 5) * 0.15f, false));
            sBox box{0, 0, 0, 0};
            P->getLastUpdateBox(pen.stroke, box);
            if (!clipBoxToSize(box, P->paperSize())) continue;
            if (i == 12) {
                // The merge thread redraws the painted part exactly.
                C.setShowKept(false);
                const sBox most{0, 0, 300, 200};
                P->UpdateMergedImage(0, &most);
                C.setShowKept(true);
                continue;
            }
            P->UpdateMergedImage(0, &box);
            ASSERT_EQ(firstUnmixed(box), "") << "step " << i;
            ++checked;
        }
        EXPECT_GT(checked, 10);
        sBox all;
        ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
        C.takeShown();
        C.setShowKept(false);
    }
}

// Stacks the looks cannot stand for are merged step by step as before: a
// hidden or dissolved painted layer, one in another mode, a set or a
// clipped layer above, a stroke the window did not ask to show so.
TEST_F(PaperStrokeMerge, StacksTheLooksCannotStandForMergeEveryStep) {
    struct SCase {
        const char* name;
        std::function<void(TPaper&, std::vector<SNode>&)> change;
        bool ask;
    };
    const SCase cases[] = {
        {"plain", [](TPaper&, std::vector<SNode>&) {}, true},
        {"not asked", [](TPaper&, std::vector<SNode>&) {}, false},
        {"hidden", [](TPaper& P, std::vector<SNode>&) { P.getLayerData(1)->setVisible(false); }, true},
        {"dissolved", [](TPaper& P, std::vector<SNode>&) { P.getLayerData(1)->ditherEnable = true; }, true},
        {"multiplied", [](TPaper& P, std::vector<SNode>&) { P.getLayerData(1)->setMode(LM_MUL); }, true},
        {"clipped above", [](TPaper& P, std::vector<SNode>&) { P.getLayerData(2)->FClipped = true; }, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        StrokePenHost pen(30.0f);
        SPutContext ctx;
        CPutContextScope put(ctx);
        auto P = makeTestPaper(240, 160);
        SNode base = raster(LM_STD, 255, 1);
        base.alphaKind = 1;
        std::vector<SNode> doc{base, raster(LM_STD, 255, 100), raster(LM_OVLY, 255, 2)};
        buildDocument(*P, doc);
        c.change(*P, doc);
        P->makeMergedImage();
        ASSERT_TRUE(P->startPaintModeQS5());
        ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        TFlowImage& flow = *P->getActiveFlow();
        ASSERT_TRUE(P->SetFlow(flow, 1, true));
        pen.stroke.m_drawLayer = 1;
        P->buildPutContext(ctx, &pen.stroke);
        P->mergeBelowCache().setShowKept(c.ask);
        ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 40.0f, 80.0f, 1.0f, false));
        for (int32_t i = 1; i <= 8; ++i) {
            ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, 40.0f + float(i) * 15.0f, 80.0f, 1.0f, false));
            sBox box{0, 0, 0, 0};
            P->getLastUpdateBox(pen.stroke, box);
            if (clipBoxToSize(box, P->paperSize())) P->UpdateMergedImage(0, &box);
        }
        const bool shown = P->mergeBelowCache().madeTiles(0, CMergeBelowCache::Painted) > 0;
        EXPECT_EQ(shown, std::string(c.name) == "plain");
        sBox all;
        ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
        EXPECT_EQ(P->mergeBelowCache().takeShown().w > 0, shown);
        P->mergeBelowCache().setShowKept(false);
    }
}

// Between the steps of a large brush, the looks are made where the next
// step will show: the step that paints there then makes nothing itself.
TEST_F(PaperStrokeMerge, LooksAreMadeAheadWhereTheNextStepShows) {
    StrokePenHost pen(40.0f);
    SPutContext ctx;
    CPutContextScope put(ctx);
    auto P = makeTestPaper(400, 200);
    SNode base = raster(LM_STD, 255, 1);
    base.alphaKind = 1;
    SNode active = raster(LM_STD, 255, 100);
    active.paint = sBox{0, 0, 400, 200};
    std::vector<SNode> doc{base, active, raster(LM_SCR, 200, 2)};
    buildDocument(*P, doc);
    P->makeMergedImage();
    ASSERT_TRUE(P->startPaintModeQS5());
    ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
    TFlowImage& flow = *P->getActiveFlow();
    ASSERT_TRUE(P->SetFlow(flow, 1, true));
    pen.stroke.m_drawLayer = 1;
    P->buildPutContext(ctx, &pen.stroke);
    CMergeBelowCache& C = P->mergeBelowCache();
    C.setShowKept(true);
    const sBox none{0, 0, 0, 0};
    EXPECT_FALSE(makeStrokeLooksAhead(*P, none, 100)) << "no steps to go by yet";

    ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 60.0f, 100.0f, 1.0f, false));
    // Steps along a line until two have painted boxes of their own.
    float x = 60.0f;
    auto step = [&]() {
        x += 12.0f;
        EXPECT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, x, 100.0f, 1.0f, false));
        sBox box{0, 0, 0, 0};
        P->getLastUpdateBox(pen.stroke, box);
        if (clipBoxToSize(box, P->paperSize())) P->UpdateMergedImage(0, &box);
        return box;
    };
    std::vector<sBox> painted;
    while (painted.size() < 2 && x < 200.0f)
        if (const sBox b = step(); b.w > 0 && b.h > 0) painted.push_back(b);
    ASSERT_EQ(painted.size(), 2u);
    const sBox first = painted[0], second = painted[1];
    sBox next;
    ASSERT_TRUE(C.nextStep(next));
    EXPECT_EQ(next.x - second.x, second.x - first.x);
    EXPECT_GT(next.x, second.x);
    sBox after;
    ASSERT_TRUE(C.nextStep(after, 2));
    EXPECT_EQ(after.x - next.x, second.x - first.x) << "two steps on";
    EXPECT_FALSE(C.nextStep(after, 0));
    EXPECT_FALSE(makeStrokeLooksAhead(*P, second, 100)) << "a step that painted a box did its share";
    const int32_t before = C.madeTiles(0, CMergeBelowCache::Painted);
    EXPECT_FALSE(makeStrokeLooksAheadUntil(*P, std::chrono::steady_clock::now() + std::chrono::hours(1)))
        << "a small brush's steps make their own";
    EXPECT_EQ(C.madeTiles(0, CMergeBelowCache::Painted), before);
    EXPECT_TRUE(makeStrokeLooksAhead(*P, none, 100));
    const int32_t ahead = C.madeTiles(0, CMergeBelowCache::Painted);
    EXPECT_GT(ahead, before);
    // The next steps as far as the predicted box reaches.
    while (x + 12.0f <= float(next.x + next.w / 2) + (second.x - first.x) / 2) step();
    EXPECT_EQ(C.madeTiles(0, CMergeBelowCache::Painted), ahead) << "the steps found their looks made";
    sBox all;
    ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
    EXPECT_FALSE(C.nextStep(next)) << "forgotten with the stroke";
    C.takeShown();
    C.setShowKept(false);
}

// Ahead work between the samples of a large brush goes by the clock: past
// its time it makes nothing; given time, it makes the tiles of the next two
// steps, so that the steps of a straight stroke make none themselves; and
// what the steps show is the same, byte for byte, as without it. A small
// brush's steps make their own.
TEST_F(PaperStrokeMerge, LooksMadeAheadUntilATimeShowTheSameBytes) {
    using clock = std::chrono::steady_clock;
    struct SRun {
        std::vector<uint64_t> shown; // the whole shown level after each step
        int32_t madeBySteps = 0;     // tiles the steps' merges made, once ahead work began
        bool aheadMadeSome = false;
    };
    auto run = [](uint8_t opacity, int32_t threads, bool ahead) {
        SRun out;
        CPixelThreadsScope use(threads);
        StrokePenHost pen(90.0f);
        SPutContext ctx;
        CPutContextScope put(ctx);
        auto P = makeTestPaper(640, 260);
        SNode base = raster(LM_STD, 255, 1);
        base.alphaKind = 1;
        SNode active = raster(LM_STD, opacity, 100);
        active.paint = sBox{0, 0, 640, 260};
        std::vector<SNode> doc{base, raster(LM_MUL, 200, 2), active, raster(LM_SOFTLIGHT, 255, 3),
                               raster(LM_SCR, 150, 4)};
        buildDocument(*P, doc);
        EXPECT_EQ(P->getLayerData(2), doc[2].layer);
        P->makeMergedImage();
        EXPECT_TRUE(P->startPaintModeQS5());
        EXPECT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        TFlowImage& flow = *P->getActiveFlow();
        EXPECT_TRUE(P->SetFlow(flow, 2, true));
        pen.stroke.m_drawLayer = 2;
        P->buildPutContext(ctx, &pen.stroke);
        CMergeBelowCache& C = P->mergeBelowCache();
        C.setShowKept(true);
        const TTC& shown = *P->getMergedImageLevel(0);
        EXPECT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 100.0f, 130.0f, 1.0f, false));
        bool aheadBegan = false;
        for (int32_t i = 1; i <= 30; ++i) {
            EXPECT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, 100.0f + float(i) * 14.0f, 130.0f, 0.8f, false));
            sBox box{0, 0, 0, 0};
            P->getLastUpdateBox(pen.stroke, box);
            if (clipBoxToSize(box, P->paperSize())) {
                const int32_t before = C.madeTiles(0, CMergeBelowCache::Painted);
                P->UpdateMergedImage(0, &box);
                if (aheadBegan) out.madeBySteps += C.madeTiles(0, CMergeBelowCache::Painted) - before;
            }
            SFnv h;
            h.addBox(shown, boxFromSize(shown.FPSZ()));
            out.shown.push_back(h.h);
            if (!ahead) continue;
            const int32_t before = C.madeTiles(0, CMergeBelowCache::Painted);
            EXPECT_FALSE(makeStrokeLooksAheadUntil(*P, clock::now() - std::chrono::milliseconds(1)));
            EXPECT_EQ(C.madeTiles(0, CMergeBelowCache::Painted), before) << "out of time, nothing made";
            sBox next;
            if (!C.nextStep(next)) continue;
            aheadBegan = true;
            out.aheadMadeSome |= makeStrokeLooksAheadUntil(*P, clock::now() + std::chrono::hours(1));
            // Both steps ahead are ready, as far as they lie on the paper.
            for (int32_t k = 1; k <= 2; ++k) {
                sBox b;
                EXPECT_TRUE(C.nextStep(b, k));
                if (!clipBoxToSize(b, P->paperSize())) continue;
                constexpr int32_t T = CMergeBelowCache::TILE;
                for (int32_t r = b.y / T; r <= (b.y + b.h - 1) / T; ++r)
                    for (int32_t c = b.x / T; c <= (b.x + b.w - 1) / T; ++c)
                        EXPECT_TRUE(C.tile(0, c, r, CMergeBelowCache::Painted) &&
                                    C.tile(0, c, r, CMergeBelowCache::Bare))
                            << "step " << i << " ahead " << k << " tile " << c << ", " << r;
            }
        }
        sBox all;
        EXPECT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
        C.takeShown();
        C.setShowKept(false);
        return out;
    };
    for (const uint8_t opacity : {uint8_t(255), uint8_t(180)})
        for (const int32_t threads : {1, 8}) {
            SCOPED_TRACE("opacity " + std::to_string(opacity) + ", threads " + std::to_string(threads));
            const SRun plain = run(opacity, threads, false), ahead = run(opacity, threads, true);
            EXPECT_TRUE(ahead.aheadMadeSome);
            EXPECT_EQ(ahead.madeBySteps, 0) << "the steps found their looks made";
            ASSERT_EQ(plain.shown.size(), ahead.shown.size());
            ASSERT_GT(plain.shown.size(), 20u);
            for (size_t k = 0; k < plain.shown.size(); ++k)
                EXPECT_EQ(plain.shown[k], ahead.shown[k]) << "step " << k + 1;
        }
}

// The flow image's upper levels follow the stroke lazily: a merge of an
// upper level mid-stroke first brings them to what rebuilding the whole
// cache from the working image gives, and so does the stroke's end.
TEST_F(PaperStrokeMerge, FlowLevelsAreUpToDateWhenAMergeReadsThem) {
    StrokePenHost pen(20.0f);
    SPutContext ctx;
    CPutContextScope put(ctx);
    auto P = makeTestPaper(300, 200);
    std::vector<SNode> doc = strokeStack(eWhere::Middle);
    buildDocument(*P, doc);
    const int32_t idx = 7; // after the base, the multiplied layer, a set of three entries and a hidden layer
    ASSERT_EQ(P->getLayerData(idx), doc[4].layer);
    ASSERT_TRUE(P->startPaintModeQS5());
    ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
    TFlowImage& flow = *P->getActiveFlow();
    ASSERT_TRUE(P->SetFlow(flow, idx, true));
    pen.stroke.m_drawLayer = idx;
    P->buildPutContext(ctx, &pen.stroke);

    // Each upper level as a rebuild of the whole cache makes it, against
    // what the flow holds.
    auto firstStaleLevel = [&]() -> int32_t {
        std::vector<std::vector<uint32_t>> held;
        for (int32_t l = 1; l < FLOW_MIPMAP_COUNT; ++l) {
            const TMTC& img = *flow.getMipmapImage(l);
            std::vector<uint32_t> px;
            for (int32_t y = 0; y < img.m_dwHeight; ++y)
                for (int32_t x = 0; x < img.m_dwWidth; ++x) px.push_back(img.getColor(x, y));
            held.push_back(std::move(px));
        }
        const sRect all{0, 0, flow.m_image->m_dwWidth, flow.m_image->m_dwHeight};
        flow.updateMipmap(&all);
        for (int32_t l = 1; l < FLOW_MIPMAP_COUNT; ++l) {
            const TMTC& img = *flow.getMipmapImage(l);
            size_t k = 0;
            for (int32_t y = 0; y < img.m_dwHeight; ++y)
                for (int32_t x = 0; x < img.m_dwWidth; ++x)
                    if (img.getColor(x, y) != held[size_t(l - 1)][k++]) return l;
        }
        return -1;
    };
    ASSERT_TRUE(P->eventStrokeBegin5(flow, pen.stroke, 30.0f, 40.0f, 1.0f, false));
    for (int32_t i = 1; i <= 30; ++i) {
        ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, 30.0f + float(i) * 7.0f,
                                       40.0f + float(i % 6) * 19.0f, 0.9f, false));
        if (i % 10 == 0) {
            P->UpdateMergedImage(2, nullptr);
            EXPECT_EQ(firstStaleLevel(), -1) << "step " << i;
        }
    }
    ASSERT_TRUE(P->eventStrokeAdd5(flow, pen.stroke, 280.0f, 20.0f, 0.9f, false));
    sBox all;
    ASSERT_TRUE(P->eventStrokeEnd5(flow, pen.stroke, all, false));
    EXPECT_EQ(firstStaleLevel(), -1);
}

} // namespace
