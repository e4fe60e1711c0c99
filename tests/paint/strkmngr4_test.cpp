// The level-4 stroke manager: the three-point correction, the walk along
// the major axis with its dab interval and sub-steps, the update boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/strkmngr4.h"
#include "paintTestSupport.h"

namespace {

// Where the dabs went: the renderer's dab centre whenever a put comes from
// a new dab.
struct DabLog {
    const CPenRender* render = nullptr;
    std::vector<sFXPos> centres;
};
DabLog*& dabLog() {
    static DabLog* log = nullptr;
    return log;
}
void logPut(uint8_t*, int32_t, int32_t, uint32_t, uint32_t) {
    DabLog& l = *dabLog();
    const sFXPos p = l.render->renderParam.pos;
    if (l.centres.empty() || !(l.centres.back() == p)) l.centres.push_back(p);
}

struct Rig {
    TStroke stroke{0};
    CPenRender render{&stroke, false};
    CStrokeMngr mngr{&stroke, &render};
    TMTC image{64, 64};
    TChannel channel{64, 64};
    painttest::ScopedRecorder sr;
    DabLog log;

    explicit Rig(float radius, int32_t spacing) {
        SPenParam p{};
        initPenParam(p, radius);
        render.changePenParam(p);
        // Pencil: the flow alpha, where every put is logged.
        render.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        SStrokeParam sp{};
        initStrokeParam(sp);
        sp.spacing = spacing;
        mngr.setParam(sp);
        image.PixelFill(0);
        painttest::fillChannel(channel, 0);
        log.render = &render;
        dabLog() = &log;
        sr.ctx.slots.SetPixelEx1 = logPut;
        mngr.reset(0, &image, &channel, nullptr, &stroke);
    }
    ~Rig() { dabLog() = nullptr; }
    void param(void (*edit)(SStrokeParam&)) {
        SStrokeParam p;
        mngr.getParam(p);
        edit(p);
        mngr.setParam(p);
    }
};

} // namespace

TEST(Correct4, AveragingAndRawPoints) {
    CCorrect c;
    EXPECT_EQ(c.getType(), corAvr);
    EXPECT_FALSE(c.add({1, 1, 1}));
    SStrokeData p;
    EXPECT_FALSE(c.getP0(p));
    ASSERT_TRUE(c.start());
    ASSERT_TRUE(c.add({2, 4, 0.8f}));
    SStrokeData p0, p1;
    ASSERT_TRUE(c.getP0(p0) && c.getP1(p1));
    EXPECT_EQ(p0.x, 2.0f);
    EXPECT_EQ(p0.p, 0.0f); // the first point starts without pressure
    ASSERT_TRUE(c.add({6, 8, 1.0f}));
    ASSERT_TRUE(c.getP0(p0) && c.getP1(p1) && c.getLast(p));
    // From the start point to the mean of the start and the new point.
    EXPECT_EQ(p0.x, 2.0f);
    EXPECT_EQ(p1.x, 4.0f);
    EXPECT_EQ(p1.y, 6.0f);
    EXPECT_EQ(p1.p, 0.5f);
    EXPECT_EQ(p.x, 6.0f);
    ASSERT_TRUE(c.add({10, 8, 1.0f}));
    ASSERT_TRUE(c.getP0(p0) && c.getP1(p1));
    EXPECT_EQ(p0.x, 4.0f); // the corrected point
    EXPECT_EQ(p1.x, 7.0f); // (6, 8) became the mean of (10, 8) and (4, 6)
    EXPECT_EQ(p1.y, 7.0f);
    EXPECT_EQ(c.getCount(), 3);

    EXPECT_TRUE(c.setType(corRaw));
    EXPECT_FALSE(c.setType(corRaw));
    ASSERT_TRUE(c.start());
    c.add({1, 1, 0.5f});
    c.add({3, 1, 0.5f});
    c.add({7, 1, 0.5f});
    ASSERT_TRUE(c.getP0(p0) && c.getP1(p1));
    EXPECT_EQ(p0.x, 3.0f);
    EXPECT_EQ(p1.x, 7.0f);
    EXPECT_TRUE(c.setType(corMaxNum));
    EXPECT_FALSE(c.isEnable());
}

TEST(StrokeMngr4, DabsOnEveryKthStepAlongTheMajorAxis) {
    // Radius 10 at spacing 0.2: a dab every second step.
    Rig rig(10.0f, 200);
    rig.mngr.setCorrection(corRaw);
    ASSERT_TRUE(rig.mngr.start({0, 0, 1.0f}, 0));
    rig.mngr.add({10, 3, 1.0f});
    EXPECT_EQ(rig.mngr.stroker(), 5);
    EXPECT_EQ(rig.mngr.getPenCount(), 10);
    ASSERT_EQ(rig.log.centres.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(rig.log.centres[i].x / 65536.0, 0.25 + 2.0 * double(i), 1e-4) << i;
        EXPECT_NEAR(rig.log.centres[i].y / 65536.0, 0.25 + 0.6 * double(i), 1e-4) << i;
    }
    // The interval runs on across segments: 10 steps walked, so the next
    // segment starts with a dab at its first step.
    rig.mngr.add({10, 10, 1.0f});
    EXPECT_EQ(rig.mngr.stroker(), 4); // steps 10, 12, 14, 16 of 10..16
    EXPECT_EQ(rig.mngr.getPenPutCount(), 9);
    EXPECT_EQ(rig.stroke.m_penProgress > 0.0f, true);
}

TEST(StrokeMngr4, ShortAndEmptySegments) {
    Rig rig(4.0f, 100);
    rig.mngr.setCorrection(corRaw);
    ASSERT_TRUE(rig.mngr.start({5, 5, 1.0f}, 0));
    rig.mngr.add({5, 5, 1.0f});
    EXPECT_EQ(rig.mngr.stroker(), 0); // two points at the same place
    rig.mngr.add({5.4f, 5.3f, 1.0f});
    EXPECT_EQ(rig.mngr.stroker(), 1);
    ASSERT_EQ(rig.log.centres.size(), 1u);
    EXPECT_EQ(rig.log.centres[0], (sFXPos{int32_t(5.25 * 65536), int32_t(5.25 * 65536)}));
    EXPECT_EQ(rig.mngr.getPenCount(), 1);
    // A segment no image can hold draws nothing.
    rig.mngr.add({5e9f, 5, 1.0f});
    EXPECT_EQ(rig.mngr.stroker(), 0);
}

TEST(StrokeMngr4, SmallBrushesWalkSubSteps) {
    struct Case {
        float radius;
        int32_t highDensity;
        int32_t steps;
    } cases[] = {{4.0f, 0, 8}, {4.0f, 5, 16}, {0.5f, 5, 24}, {0.7f, 5, 24}, {0.8f, 5, 16}};
    for (const Case& c : cases) {
        Rig rig(c.radius, 10);
        static int32_t hd;
        hd = c.highDensity;
        rig.param([](SStrokeParam& p) {
            p.highDensityR = hd;
            p.everyFreqR = 100; // a dab on every step
        });
        rig.mngr.setCorrection(corRaw);
        ASSERT_TRUE(rig.mngr.start({10, 10, 1.0f}, 0));
        rig.mngr.add({18, 12, 1.0f});
        EXPECT_EQ(rig.mngr.stroker(), c.steps) << c.radius << " " << c.highDensity;
        EXPECT_EQ(rig.mngr.getPenCount(), c.steps);
    }
}

TEST(StrokeMngr4, PressureDrivesRadiusAndOpacity) {
    Rig rig(8.0f, 100);
    rig.param([](SStrokeParam& p) {
        p.enbPrsRadius = true;
        p.enbPrsOpaque = true;
        p.prsGamma = 200;
    });
    SPenParam pp{};
    rig.render.getPenParam(pp);
    pp.radiusMin = 250;
    rig.render.changePenParam(pp);
    rig.mngr.setCorrection(corRaw);
    ASSERT_TRUE(rig.mngr.start({20, 20, 0.5f}, 0));
    // The start point carries no pressure: its dab is not drawn.
    rig.mngr.add({20, 20.5f, 0.5f});
    ASSERT_EQ(rig.mngr.stroker(), 1);
    EXPECT_EQ(rig.log.centres.size(), 0u);
    rig.mngr.add({20, 21, 0.5f});
    ASSERT_EQ(rig.mngr.stroker(), 1);
    ASSERT_EQ(rig.log.centres.size(), 1u);
    // Pressure 0.5 at gamma 2: 0.25. Radius 2 + 6 x 0.25, opacity 0.25.
    EXPECT_EQ(rig.render.renderParam.sizeR.x, int32_t(3.5 * 65536));
    EXPECT_EQ(rig.render.renderParam.pres, 16384);
}

TEST(StrokeMngr4, UpdateBoxesAndFlowAlpha) {
    Rig rig(3.0f, 100);
    rig.mngr.setCorrection(corRaw);
    ASSERT_TRUE(rig.mngr.start({20, 20, 1.0f}, 0));
    rig.mngr.add({21, 20, 1.0f});
    ASSERT_GT(rig.mngr.stroker(), 0);
    // The one dab, at (20.25, 20.25) rounded to (20, 20), with half size 3
    // and two pixels of margin.
    EXPECT_EQ(rig.mngr.getUpdateRect(), (sRect{15, 15, 25, 25}));
    sBox box;
    rig.mngr.getUpdateBox(box);
    EXPECT_EQ(box, (sBox{14, 14, 12, 12}));
    rig.mngr.getUpdateAllBox(box);
    EXPECT_EQ(box.x % 2, 0);
    // The pencil painted through the flow alpha, so the stroke's box is
    // cleared; a brush that paints the image leaves the channel unless forced.
    painttest::fillChannel(rig.channel, 9);
    EXPECT_TRUE(rig.mngr.clearFlowAlpha(&box, false));
    EXPECT_EQ(*rig.channel.seek(box.x, box.y), 0);
    EXPECT_EQ(*rig.channel.seek(0, 0), 9);
    rig.render.changeMode(255, 255, 0, -1);
    EXPECT_FALSE(rig.mngr.clearFlowAlpha(nullptr, false));
    EXPECT_TRUE(rig.mngr.clearFlowAlpha(nullptr, true));
    EXPECT_EQ(*rig.channel.seek(0, 0), 0);
    rig.mngr.endStroke();
}

TEST(StrokeMngr4, StartNeedsItsParts) {
    TStroke s(0);
    CPenRender r(&s, false);
    CStrokeMngr m(&s, nullptr);
    EXPECT_FALSE(m.start({1, 1, 1}, 0));
    m.setRender(&r);
    EXPECT_FALSE(m.start({1, 1, 1}, 0)); // no target image
    EXPECT_EQ(m.stroker(), 0);
    EXPECT_FALSE(m.clearFlowAlpha(nullptr, true));
    EXPECT_FALSE(m.setCorrection(corAvr));
    EXPECT_TRUE(m.setCorrection(corRaw));
    EXPECT_EQ(m.getLayerIndex(), -1);
}
