// The second paint level's dab walk: how many steps a segment takes, which
// steps get a dab, the dab sizes, and what the dab routines leave behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "paint/draw2.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

struct Rig {
    TStroke stroke{1};
    TMTC image{64, 48};
    TChannel alpha{64, 48};
    CBlockVMTC layer{64, 48};
    SDraw2State state;
    ScopedRecorder s;

    Rig(TDrawMode mode, float width) {
        image.PixelFill(0xFF204060u);
        fillChannel(alpha, 0);
        stroke.m_drawMode = mode;
        stroke.m_penWidth = width;
        stroke.m_drawColor = 0x00FF0000u;
        // As the document sets a stroke up: the dab puts go through the slots.
        setupStrokePutFunctions(s.ctx, &stroke);
    }
    SDraw2Target target() { return SDraw2Target{image, alpha, &layer, LM_STD}; }
    // The segment from (x0, y0, p0) to (x1, y1, p1), as the history holds it.
    void walk(float x0, float y0, float p0, float x1, float y1, float p1) {
        stroke.setStrokePos(x0, y0, p0, x1, y1, p1);
        Draw2(target(), stroke, state);
    }
};

TEST(Draw2Walk, StepsAndDabsPerSegment) {
    struct Case {
        const char* what;
        TDrawMode mode;
        float width, length;
        int32_t steps, dabs;
    };
    const Case cases[] = {
        {"short pen segment: one step, halved below size 2", DM_PEN, 1.5f, 0.4f, 2, 2},
        {"short eraser segment: one step", DM_ERASE, 5.0f, 0.4f, 1, 1},
        {"thin pen: half steps, a dab on each", DM_PEN, 1.5f, 10.0f, 20, 20},
        {"pen below size 8: a dab on every step", DM_PEN, 5.0f, 10.0f, 10, 10},
        {"pen of size 12: every ceil(12 / 6) = 2nd step", DM_PEN, 12.0f, 12.0f, 12, 6},
        {"eraser 3.5: whole steps, a dab on each", DM_ERASE, 3.5f, 10.0f, 10, 10},
        {"eraser below 3: half steps", DM_ERASE, 2.5f, 10.0f, 20, 20},
        {"eraser of size 8: every 2nd step", DM_ERASE, 8.0f, 10.0f, 10, 5},
        {"second blur: counters only", DM_BLUR2, 10.0f, 8.0f, 8, 3},
        {"air brush without a width: spacing held at 1", DM_AIRBRUSH, 0.0f, 5.0f, 5, 5},
        {"water colour without a width", DM_WC, 0.0f, 3.0f, 3, 3},
    };
    for (const Case& c : cases) {
        Rig rig(c.mode, c.width);
        rig.stroke.setPenSpacing(0.5f);
        rig.walk(10.0f, 10.0f, 1.0f, 10.0f + c.length, 10.0f, 1.0f);
        EXPECT_EQ(rig.stroke.m_penCount, c.steps) << c.what;
        EXPECT_EQ(int32_t(rig.stroke.m_penPutCount), c.dabs) << c.what;
    }
}

TEST(Draw2Walk, ZeroLengthDrawsNothingAndKeepsTheDirection) {
    Rig rig(DM_PEN, 4.0f);
    rig.state.dirW = true;
    rig.walk(5.0f, 5.0f, 1.0f, 5.0f, 5.0f, 0.5f);
    EXPECT_EQ(rig.stroke.m_penCount, 0);
    EXPECT_TRUE(rig.state.dirW);
    EXPECT_EQ(rig.state.dirWold, -1);
    rig.walk(5.0f, 5.0f, 1.0f, 5.0f, 9.0f, 1.0f); // y-major
    EXPECT_FALSE(rig.state.dirW);
    EXPECT_EQ(rig.state.dirWold, 0);
    EXPECT_FLOAT_EQ(rig.state.lastPos.y, 9.5f);
    EXPECT_FLOAT_EQ(rig.state.lastPos.x, 5.5f);
}

TEST(Draw2Walk, DamagedSegmentsDrawNothing) {
    Rig rig(DM_PEN, 4.0f);
    rig.walk(0.0f, 0.0f, 1.0f, 1.0e9f, 0.0f, 1.0f);
    rig.walk(0.0f, 0.0f, 1.0f, NAN, 3.0f, 1.0f);
    rig.stroke.m_drawMode = TDrawMode(12);
    rig.walk(0.0f, 0.0f, 1.0f, 3.0f, 3.0f, 1.0f);
    EXPECT_EQ(rig.stroke.m_penCount, 0);
}

TEST(Draw2Walk, DabSizeFollowsPressureAndTheModesMinimum) {
    TStroke s(0);
    s.m_penWidth = 30.0f;
    s.m_penIfSize = true;
    s.m_penMin = 80.0f;
    s.m_drawMode = DM_WC;
    // Version 0: the water colour's 0.333 wins over the stroke's minimum.
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.0f), 30.0f * 0.333f);
    EXPECT_FLOAT_EQ(draw2DabSize(s, 1.0f), 30.0f);
    s.m_versionID = 1;
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.0f), 24.0f);
    s.m_versionID = 0;
    s.m_drawMode = DM_PEN; // no factor of its own
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.5f), 27.0f);
    s.m_penIfSize = false;
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.0f), 30.0f);
}

// Which dab routine drew: full circles go through the channel dab put, the
// row and column passes through the 8-bit slot.
struct PenLog {
    const TStroke* stroke = nullptr;
    std::vector<uint32_t> circleDabs, spanDabs;
};
PenLog* g_penLog = nullptr;
void logCircle(TChannel&, int32_t, int32_t, uint32_t, uint32_t) {
    g_penLog->circleDabs.push_back(g_penLog->stroke->m_penPutCount);
}
void logSpan(uint8_t*, int32_t, int32_t, uint32_t, uint32_t) {
    g_penLog->spanDabs.push_back(g_penLog->stroke->m_penPutCount);
}

TEST(Draw2Walk, FirstFivePenDabsAreWholeCircles) {
    Rig rig(DM_PEN, 4.0f);
    PenLog log;
    log.stroke = &rig.stroke;
    g_penLog = &log;
    rig.s.ctx.channelDabPut = logCircle;
    rig.s.ctx.slots.SetPixelEx1 = logSpan;
    rig.walk(10.0f, 10.0f, 1.0f, 20.0f, 12.0f, 1.0f);
    g_penLog = nullptr;
    ASSERT_EQ(rig.stroke.m_penPutCount, 10u);
    ASSERT_FALSE(log.circleDabs.empty());
    ASSERT_FALSE(log.spanDabs.empty());
    for (uint32_t n : log.circleDabs) EXPECT_LT(n, 5u);
    for (uint32_t n : log.spanDabs) EXPECT_GE(n, 5u);
}

TEST(Draw2Dabs, EraserLowersAlphaAndPutsTheSlotBack) {
    Rig rig(DM_ERASE, 5.0f);
    const fptrPixelPut4core before = strokePutSlots().innerPut32;
    draw2Dab(rig.target(), rig.stroke, rig.state, 5.0f, 1.0f, 30.0f, 20.0f);
    EXPECT_EQ(strokePutSlots().innerPut32, before);
    EXPECT_LT(rig.image.getColor(30, 20) >> 24, 255u);
    EXPECT_EQ(rig.image.getColor(2, 2), 0xFF204060u);
    // With transparency protected the eraser paints the neutral colour.
    Rig kept(DM_ERASE, 5.0f);
    kept.stroke.m_bProtectMask = true;
    draw2Dab(kept.target(), kept.stroke, kept.state, 5.0f, 1.0f, 30.0f, 20.0f);
    EXPECT_EQ(kept.image.getColor(30, 20) >> 24, 255u);
    EXPECT_NE(kept.image.getColor(30, 20), 0xFF204060u);
}

TEST(Draw2Dabs, BlurSmudgesTheLayerAndNeedsIt) {
    Rig rig(DM_BLUR, 6.0f);
    rig.stroke.m_penEffect = 50.0f;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) rig.layer.setPixel(x, y, x < 30 ? 0xFF000000u : 0xFFFFFFFFu);
    rig.stroke.m_bProtectMask = true;
    draw2Dab(rig.target(), rig.stroke, rig.state, 6.0f, 1.0f, 30.0f, 20.0f);
    const uint32_t mid = rig.image.getColor(30, 20);
    EXPECT_NE(mid, 0xFF204060u);
    Rig none(DM_BLUR, 6.0f);
    const SDraw2Target noLayer{none.image, none.alpha, nullptr, LM_STD};
    draw2Dab(noLayer, none.stroke, none.state, 6.0f, 1.0f, 30.0f, 20.0f);
    EXPECT_EQ(hashImage(none.image), [] {
        TMTC t(64, 48);
        t.PixelFill(0xFF204060u);
        return hashImage(t);
    }());
}

} // namespace
