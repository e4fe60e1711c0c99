// The pen state: setters and their limits, what each draw mode offers, the
// sample history, touched areas, stroke begin and the rub-pen captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "paint/Stroke.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

// Answers a fixed paint level for the active document for the scope.
class ScopedPaintLevel {
public:
    explicit ScopedPaintLevel(int32_t level) {
        s_level = level;
        setActiveDocumentPaintLevelQuery(&answer);
    }
    ~ScopedPaintLevel() { setActiveDocumentPaintLevelQuery(nullptr); }

private:
    static bool answer(ePaintLevel& level) {
        if (s_level < 0) return false;
        level = ePaintLevel(s_level);
        return true;
    }
    static inline int32_t s_level = -1;
};

TEST(TStroke, StartsWithTheDocumentedDefaults) {
    TStroke s(7);
    EXPECT_EQ(s.m_versionID, 7);
    EXPECT_EQ(s.m_opaque, 1.0f);
    EXPECT_EQ(s.m_drawMode, DM_PEN);
    EXPECT_EQ(s.m_abMap, ABMAP_LINEAR);
    EXPECT_EQ(s.m_penGamma, 1.0f);
    EXPECT_EQ(s.m_bgCol, 0x00FFFFFFu);
    EXPECT_EQ(s.m_drawColor, 0u);
    EXPECT_EQ(s.actPenTC, -1);
    EXPECT_FALSE(s.m_bUseTone || s.m_bUseGradation || s.m_bProtectMask || s.m_penIfSize || s.m_penIfTrans ||
                 s.m_penIfEdge || s.m_changed);
    EXPECT_EQ(s.getPenTC(0), &s.penTC[0]);
    EXPECT_EQ(s.getPenTC(2), nullptr);
    EXPECT_EQ(s.getPenTC(-1), nullptr);
}

TEST(TStroke, SettersClampAndMarkChanges) {
    TStroke s(0);
    s.SetPenWidth(5.0f);
    s.SetChanged(false);
    s.SetPenWidth(0.0f);
    EXPECT_FLOAT_EQ(s.m_penWidth, 0.1f);
    EXPECT_TRUE(s.m_changed);
    s.SetPenWidth(900.0f);
    EXPECT_EQ(s.m_penWidth, 500.0f);
    s.SetPenGamma(10.0f);
    EXPECT_EQ(s.m_penGamma, 6.0f);
    s.SetPenGamma(0.0f);
    EXPECT_FLOAT_EQ(s.m_penGamma, 0.01f);
    s.setOpaque(3.0f);
    EXPECT_EQ(s.m_opaque, 1.0f);
    s.setOpaque(0.0f);
    EXPECT_FLOAT_EQ(s.m_opaque, 0.01f);

    // Storing the same value again is no change.
    s.SetPenMin(40.0f);
    s.SetDrawColor(0x112233u);
    s.SetDrawMode(DM_WC);
    s.SetChanged(false);
    s.SetPenMin(40.0f);
    s.SetDrawColor(0x112233u);
    s.SetDrawMode(DM_WC);
    s.SetPenIfEdge(false);
    EXPECT_FALSE(s.m_changed);
    s.SetPenSpeed(5.0f);
    EXPECT_TRUE(s.m_changed);

    // The stepping setters clamp and leave the flag alone.
    s.SetChanged(false);
    s.SetPenMinAdd(90.0f);
    s.SetPenEffectAdd(-5.0f);
    s.SetPenEnvAdd(30.0f);
    s.SetPenSpeedAdd(200.0f);
    s.SetPenWidthAdd(-1000.0f);
    EXPECT_EQ(s.m_penMin, 100.0f);
    EXPECT_EQ(s.m_penEffect, 0.0f);
    EXPECT_EQ(s.m_penEnv, 30.0f);
    EXPECT_EQ(s.m_penSpeed, 100.0f);
    EXPECT_FLOAT_EQ(s.m_penWidth, 0.1f);
    EXPECT_FALSE(s.m_changed);
}

TEST(TStroke, SpacingIsTheModesOwnWhereItHasOne) {
    TStroke s(0);
    s.setPenSpacing(0.9f);
    for (TDrawMode dm : {DM_PEN, DM_WC, DM_BLUR, DM_ERASE, DM_BLUR2}) {
        s.SetDrawMode(dm);
        EXPECT_EQ(s.getPenSpacing(), drawModeInfo(dm)->fixedSpacing) << int(dm);
    }
    s.SetDrawMode(DM_PEN);
    EXPECT_FLOAT_EQ(s.getPenSpacing(), 1.0f / 6.0f);
    s.SetDrawMode(DM_AIRBRUSH);
    EXPECT_FLOAT_EQ(s.getPenSpacing(), 0.9f);
    s.setPenSpacing(0.001f);
    EXPECT_FLOAT_EQ(s.getPenSpacing(), 0.02f);
    s.setPenSpacing(7.0f);
    EXPECT_FLOAT_EQ(s.getPenSpacing(), 2.0f);
}

TEST(TStroke, OpacityIsFullAtTheFirstPaintLevel) {
    TStroke s(0);
    s.setOpaque(0.5f);
    EXPECT_EQ(s.getOpaque(), 0.5f);
    EXPECT_EQ(s.OpaqueDWORD(), 127u);
    {
        ScopedPaintLevel level(PAINT_LEVEL_Qs1);
        EXPECT_EQ(s.getOpaque(), 1.0f);
        EXPECT_EQ(s.OpaqueDWORD(), 255u);
    }
    {
        ScopedPaintLevel level(PAINT_LEVEL_Qs5);
        EXPECT_EQ(s.getOpaque(), 0.5f);
    }
    {
        ScopedPaintLevel none(-1); // no document window
        EXPECT_EQ(s.OpaqueDWORD(), 127u);
    }
}

TEST(TStroke, WhatEachDrawModeOffers) {
    struct Case {
        TDrawMode dm;
        bool min, size, trans, edge, effect, env, speed, tone, grad;
    };
    const Case cases[] = {
        {DM_PEN, 1, 1, 1, 0, 0, 0, 0, 1, 1},     {DM_WC, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {DM_BLUR, 1, 1, 0, 0, 1, 0, 0, 1, 0},    {DM_ERASE, 1, 1, 1, 1, 0, 0, 0, 0, 0},
        {DM_BLUR2, 0, 0, 0, 0, 0, 0, 0, 0, 0},   {DM_AIRBRUSH, 1, 1, 1, 0, 1, 0, 0, 1, 1},
        {DM_RUBPEN, 1, 1, 1, 0, 1, 0, 0, 1, 0},  {DM_DARKEN, 1, 1, 1, 0, 1, 1, 0, 1, 0},
        {DM_LIGHTEN, 1, 1, 1, 0, 1, 1, 0, 1, 0},
    };
    TStroke s(0);
    for (const Case& c : cases) {
        s.SetDrawMode(c.dm);
        EXPECT_EQ(s.IfPenMinEnabled(), c.min) << int(c.dm);
        EXPECT_EQ(s.IfPenIfSizeEnabled(), c.size) << int(c.dm);
        EXPECT_EQ(s.IfPenIfTransEnabled(), c.trans) << int(c.dm);
        EXPECT_EQ(s.IfPenIfEdgeEnabled(), c.edge) << int(c.dm);
        EXPECT_EQ(s.IfPenEffectEnabled(), c.effect) << int(c.dm);
        EXPECT_EQ(s.IfPenEnvEnabled(), c.env) << int(c.dm);
        EXPECT_EQ(s.IfPenSpeedEnabled(), c.speed) << int(c.dm);
        EXPECT_EQ(s.isScreenToneSupported(), c.tone) << int(c.dm);
        EXPECT_EQ(s.isGradationSupported(), c.grad) << int(c.dm);
        EXPECT_TRUE(s.IfPenWidthEnabled() && s.IfPenGammaEnabled());
    }
    s.SetDrawMode(TDrawMode(DM_MAX_NUM));
    EXPECT_FALSE(s.IfPenMinEnabled() || s.isGradationSupported());
    EXPECT_FLOAT_EQ(s.getPenSpacing(), 0.02f); // its own spacing, 0 here, held at the floor
}

TEST(TStroke, PenWidthFollowsPressureOnlyWhereTheModeOffersIt) {
    TStroke s(0);
    s.SetPenWidth(10.0f);
    s.SetPenMin(40.0f);
    s.SetPenIfSize(true);
    EXPECT_FLOAT_EQ(s.GetPenWidth(0.0f), 4.0f);
    EXPECT_FLOAT_EQ(s.GetPenWidth(0.5f), 7.0f);
    EXPECT_FLOAT_EQ(s.GetPenWidth(1.0f), 10.0f);
    s.SetDrawMode(DM_BLUR2);
    EXPECT_FLOAT_EQ(s.GetPenWidth(0.0f), 10.0f);
    s.SetDrawMode(DM_PEN);
    s.SetPenIfSize(false);
    EXPECT_FLOAT_EQ(s.GetPenWidth(0.0f), 10.0f);
}

TEST(TStroke, AveragedHistoryFlattensAZigZagByOneSample) {
    TStroke s(0);
    const float xs[] = {0, 10, 0, 10, 0, 10, 0, 10};
    SStrokeData prev1{0, 0, 0};
    for (int32_t i = 0; i < 8; ++i) {
        s.AddStroke(xs[i], float(i), 0.1f * float(i));
        SStrokeData e0, e1, e2;
        s.getSD(e0, 0);
        s.getSD(e1, 1);
        s.getSD(e2, 2);
        EXPECT_EQ(e0.x, xs[i]);
        // The older samples move down one place, and the one between the
        // newest and the one before it becomes their mean.
        EXPECT_EQ(e2.x, prev1.x) << i;
        EXPECT_EQ(e1.x, (e0.x + e2.x) / 2.0f) << i;
        EXPECT_EQ(e1.y, (e0.y + e2.y) / 2.0f) << i;
        EXPECT_FLOAT_EQ(e1.p, (e0.p + e2.p) / 2.0f) << i;
        if (i >= 3) {
            EXPECT_LT(std::fabs(e1.x - 5.0f), 3.0f) << "flattened: " << e1.x;
        }
        prev1 = e1;
    }
    SStrokeData sd;

    TStroke raw(0);
    raw.m_bRawPoint = true;
    for (int32_t i = 0; i < 5; ++i) raw.AddStroke(xs[i], float(i), 0.0f);
    for (int32_t i = 0; i < 5; ++i) {
        raw.getSD(sd, i);
        EXPECT_EQ(sd.x, xs[4 - i]);
    }
    // Eight samples are kept; an index outside reads the newest.
    for (int32_t i = 0; i < 10; ++i) raw.AddStroke(float(i), 0.0f, 0.0f);
    raw.getSD(sd, 7);
    EXPECT_EQ(sd.x, 2.0f);
    raw.getSD(sd, 8);
    EXPECT_EQ(sd.x, 9.0f);
    raw.getLastSD(sd);
    EXPECT_EQ(sd.x, 9.0f);
}

TEST(TStroke, TouchedAreasGrowByTheWidthAndRoundToEven) {
    TStroke s(0);
    s.SetPenWidth(3.0f);
    s.setStrokePos(10.2f, 20.0f, 0.0f, 15.7f, 12.5f, 1.0f);
    s.updtRangeAll = {65535.0f, -65535.0f, 65535.0f, -65535.0f};
    s.MinimumRectUpdate();
    EXPECT_FLOAT_EQ(s.updtRange.x0, 5.2f);
    EXPECT_FLOAT_EQ(s.updtRange.x1, 20.7f);
    EXPECT_FLOAT_EQ(s.updtRange.y0, 7.5f);
    EXPECT_FLOAT_EQ(s.updtRange.y1, 25.0f);
    sBox box;
    s.GetMinimumMoveRange(box);
    // 5.2 -> 5 -> 4; 7.5 -> 7 -> 6; 20.7 -> 21 + 1 -> 22; 25 -> 26.
    EXPECT_EQ(box, (sBox{4, 6, 18, 20}));
    s.setStrokePos(-3.5f, 0.0f, 0.0f, -3.5f, 0.0f, 0.0f);
    s.MinimumRectUpdate();
    s.GetMinimumMoveRange(box);
    EXPECT_EQ(box.x, -10); // -8.5 -> -9 -> -10
    s.GetMinimumStrokeRange(box);
    EXPECT_EQ(box, (sBox{-10, -6, 32, 32}));
}

TEST(TStroke, BeginningAStrokeResetsCountersAndHistory) {
    TMTC img(16, 16);
    fillPattern(img, 0);
    TStroke s(0);
    s.m_penCount = 9;
    s.m_penPutCount = 4;
    s.m_penProgress = 3.0f;
    s.updtRangeAll = {1, 2, 3, 4};
    sBGRA bg;
    bg.all = 0x01020304u;
    s.InitBeginStrokeOld(img, bg, 3.0f, 4.0f, 0.7f, 100.0f, 200.0f);
    EXPECT_EQ(s.m_penCount, 0);
    EXPECT_EQ(s.m_penPutCount, 0u);
    EXPECT_EQ(s.m_penProgress, 0.0f);
    EXPECT_EQ(s.curLayerBG.all, 0x01020304u);
    EXPECT_EQ(s.updtRangeAll.x0, 65535.0f);
    EXPECT_EQ(s.updtRangeAll.x1, -65535.0f);
    for (const SStrokeData& sd : s.strokeData) {
        EXPECT_EQ(sd.x, 103.0f);
        EXPECT_EQ(sd.y, 204.0f);
        EXPECT_EQ(sd.p, 0.0f);
    }
    s.initBeginStroke(img, bg, 3.0f, 4.0f, 0.7f);
    EXPECT_EQ(s.strokeData[5].x, 3.0f);

    // A preview keeps the stroke's area and starts over white.
    s.updtRangeAll = {1, 2, 3, 4};
    s.m_penCount = 2;
    s.InitPreviewStroke(img, 6.0f, 7.0f, 1.0f);
    EXPECT_EQ(s.m_penCount, 0);
    EXPECT_EQ(s.updtRangeAll.x1, 2.0f);
    EXPECT_EQ(s.curLayerBG.all, 0x00FFFFFFu);
    EXPECT_EQ(s.strokeData[7].y, 7.0f);
}

TEST(TStroke, WaterColourStartPicksUpTheColourUnderTheStart) {
    TMTC img(20, 20);
    fillPattern(img, 3);
    TStroke s(0);
    s.SetDrawMode(DM_WC);
    s.SetDrawColor(0x00204080u);
    s.SetPenEffect(40.0f);
    struct Case {
        float x, y;
    };
    for (const Case& c : {Case{9.7f, 10.2f}, Case{1.0f, 18.9f}}) {
        s.initBeginStroke(img, sBGRA{}, c.x, c.y, 0.5f);
        int32_t r = 0, g = 0, b = 0;
        for (int32_t j = -5; j <= 5; ++j)
            for (int32_t i = -5; i <= 5; ++i) {
                const sBGRA p =
                    *img.pixelAt(std::clamp(int32_t(c.x) + i, 0, 19), std::clamp(int32_t(c.y) + j, 0, 19));
                r += p.R;
                g += p.G;
                b += p.B;
            }
        EXPECT_EQ(s.m_wcWork.firstCol.R, r / 121);
        EXPECT_EQ(s.m_wcWork.firstCol.G, g / 121);
        EXPECT_EQ(s.m_wcWork.firstCol.B, b / 121);
        EXPECT_EQ(s.m_wcWork.penCol.r, float(r / 121));
        sBGRA want = s.m_wcWork.firstCol;
        pixelPutSignedTable(&want, 0x00204080u, 255 - 102);
        EXPECT_EQ(s.m_wcWork.blendCol[0].all, want.all);
    }
    // Effect 0: the start colour is the draw colour itself.
    s.SetPenEffect(0.0f);
    s.initBeginStroke(img, sBGRA{}, 5.0f, 5.0f, 0.5f);
    EXPECT_EQ(s.m_wcWork.blendCol[0].all & 0xFFFFFFu, 0x00204080u);
}

TEST(TStroke, BurnAndDodgeRebuildTheGammaCurveNotTheAirMap) {
    SPutContext ctx;
    CPutContextScope use(ctx);
    setAirMap(nullptr, ABMAP_ROUNDTOP, true);
    const std::vector<uint32_t> air(getAirMapTable(), getAirMapTable() + AIRMAP_SIZE);
    TMTC img(8, 8);
    TStroke s(0);
    s.SetPenEffect(50.0f);
    std::vector<uint32_t> want(AIRMAP_SIZE);
    for (TDrawMode dm : {DM_DARKEN, DM_LIGHTEN}) {
        s.SetDrawMode(dm);
        s.initBeginStroke(img, sBGRA{}, 4.0f, 4.0f, 1.0f);
        buildGammaAirMap(want.data(), dm == DM_DARKEN ? 1.1f : 1.0f / 1.1f);
        EXPECT_EQ(std::vector<uint32_t>(getGammaCurveTable(), getGammaCurveTable() + AIRMAP_SIZE), want);
        EXPECT_EQ(std::vector<uint32_t>(getAirMapTable(), getAirMapTable() + AIRMAP_SIZE), air);
    }
    EXPECT_LT(getGammaCurveTable()[1024], 32768u + 4000u);
    EXPECT_GT(getGammaCurveTable()[1024], 32768u); // dodge lifts the middle
    EXPECT_EQ(getGammaCurveTable(), ctx.gammaCurve.data()) << "built into the installed context";
}

TEST(TStroke, InitPenSettingGivesEachModesDefaults) {
    struct Case {
        TDrawMode dm;
        float min, width, effect, env, speed, opaque, spacing;
        bool size, trans, edge;
        eAirMap airMap;
    };
    const Case cases[] = {
        {DM_PEN, 75, 1, 0, 0, 0, 1, 0.5f, true, true, false, ABMAP_PINTOP},
        {DM_WC, 33.3f, 16, 65, 40, 30, 1, 0.5f, true, true, false, ABMAP_PINTOP},
        {DM_BLUR, 100, 12, 10, 0, 0, 1, 0.5f, false, false, false, ABMAP_PINTOP},
        {DM_ERASE, 100, 12, 0, 0, 0, 1, 0.5f, false, true, true, ABMAP_PINTOP},
        {DM_BLUR2, 0, 0.1f, 0, 0, 0, 1, 0.5f, false, false, false, ABMAP_PINTOP},
        {DM_AIRBRUSH, 60, 30, 0, 0, 0, 0.1f, 0.15f, true, true, false, ABMAP_LINEAR},
        {DM_RUBPEN, 60, 15, 0, 0, 0, 0.6f, 0.04f, false, true, false, ABMAP_LINEAR},
        {DM_DARKEN, 60, 25, 50, 0, 0, 0.2f, 0.15f, true, true, false, ABMAP_CIRCLE},
        {DM_LIGHTEN, 60, 25, 50, 0, 0, 0.2f, 0.15f, true, true, false, ABMAP_CIRCLE},
    };
    SPutContext ctx;
    CPutContextScope use(ctx);
    for (const Case& c : cases) {
        TStroke s(0);
        s.SetPenIfEdge(true);
        s.SetPenEnv(99.0f);
        s.switchScreenTone(true, false);
        s.switchGradation(true, false);
        s.m_abMap = ABMAP_PINTOP;
        s.initPenSetting(c.dm);
        EXPECT_FLOAT_EQ(s.m_penMin, c.min) << int(c.dm);
        EXPECT_FLOAT_EQ(s.m_penWidth, c.width) << int(c.dm);
        EXPECT_FLOAT_EQ(s.m_penEffect, c.effect) << int(c.dm);
        EXPECT_FLOAT_EQ(s.m_penEnv, c.env) << int(c.dm);
        EXPECT_FLOAT_EQ(s.m_penSpeed, c.speed) << int(c.dm);
        EXPECT_FLOAT_EQ(s.m_opaque, c.opaque) << int(c.dm);
        EXPECT_FLOAT_EQ(s.m_penSpacing, c.spacing) << int(c.dm);
        EXPECT_EQ(s.m_penIfSize, c.size) << int(c.dm);
        EXPECT_EQ(s.m_penIfTrans, c.trans) << int(c.dm);
        EXPECT_EQ(s.m_penIfEdge, c.edge) << int(c.dm);
        EXPECT_EQ(s.m_abMap, c.airMap) << int(c.dm);
        EXPECT_EQ(s.m_penGamma, 1.0f);
        EXPECT_FALSE(s.m_bUseTone || s.m_bUseGradation);
        EXPECT_EQ(s.m_drawMode, DM_PEN) << "the draw mode itself is not set";
        if (c.airMap != ABMAP_PINTOP) {
            EXPECT_EQ(getAirMapKind(), c.airMap);
        }
    }
}

TEST(TStroke, SwitchesReportChangesAndChooseThePutsWhenAsked) {
    SPutContext ctx;
    CPutContextScope use(ctx);
    setupStrokePutFunctions(nullptr);
    TStroke s(0);
    EXPECT_TRUE(s.switchScreenTone(true, false));
    EXPECT_TRUE(s.m_changed);
    EXPECT_EQ(strokePutSlots().SetPixelEx4, &setPixelEx4Thunk) << "no notify, no new puts";
    EXPECT_FALSE(s.switchScreenTone(true, true));
    EXPECT_EQ(strokePutSlots().SetPixelEx4, &putEx4Tone);
    EXPECT_TRUE(s.switchGradation(true, true));
    EXPECT_EQ(strokePutSlots().SetPixelEx4, &putEx4ToneGrad);
    s.SetChanged(false);
    EXPECT_TRUE(s.switchMaskProtection(true, true));
    EXPECT_FALSE(s.m_changed) << "protection is not a pen value";
    EXPECT_EQ(strokePutSlots().innerPut32, &pixelPutAlpha);
    EXPECT_FALSE(s.switchMaskProtection(true, false));
    EXPECT_TRUE(s.switchMaskProtection(false, true));
    EXPECT_EQ(strokePutSlots().innerPut32, &putPixelAlphaOver);
}

// ---- rub pens ----

TEST(TStroke, RubPenCapturesOnlyWhenTheRoundedPositionMoves) {
    TMTC img(30, 30);
    fillPattern(img, 8);
    TStroke s(0);
    s.initRubPen(img, 3.0f, 10.2f, 10.4f);
    EXPECT_EQ(s.actPenTC, 0);
    EXPECT_EQ(s.lastPos, (TPoint{10, 10}));
    EXPECT_EQ(s.penTC[0].center, (sFPos{10.2f, 10.4f}));
    EXPECT_EQ(s.getLastPenTC(), nullptr);

    EXPECT_FALSE(s.nextSingleRubPen(img, 3.0f, 9.6f, 10.49f)); // rounds to (10, 10)
    EXPECT_EQ(s.penTC[0].center, (sFPos{10.2f, 10.4f}));
    EXPECT_EQ(s.actPenTC, 0);
    EXPECT_TRUE(s.nextSingleRubPen(img, 3.0f, 11.0f, 10.0f));
    EXPECT_EQ(s.actPenTC, 1);
    EXPECT_EQ(s.penTC[0].center, (sFPos{11.0f, 10.0f}));
}

TEST(TStroke, DoubleRubPenAlternatesItsTwoCaptures) {
    TMTC img(30, 30);
    fillPattern(img, 8);
    TStroke s(0);
    s.SetPenWidth(2.0f);
    s.initRubPen(img, 2.0f, 5.0f, 5.0f);
    ASSERT_TRUE(s.nextDoubleRubPen(img, 6.0f, 5.0f));
    EXPECT_EQ(s.penTC[1].center.x, 6.0f);
    EXPECT_EQ(s.getLastPenTC(), &s.penTC[0]);
    EXPECT_FALSE(s.nextDoubleRubPen(img, 6.3f, 5.2f));
    ASSERT_TRUE(s.nextDoubleRubPen(img, 7.0f, 5.0f));
    EXPECT_EQ(s.penTC[0].center.x, 7.0f);
    EXPECT_EQ(s.getLastPenTC(), &s.penTC[1]);
    EXPECT_EQ(s.getLastPenTC()->center.x, 6.0f);
    EXPECT_EQ(s.penTC[0].iszR.x, 5); // the width as the radius
}

} // namespace
