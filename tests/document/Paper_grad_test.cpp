// The document's gradient: its points in the three forms, the kind and stops
// it takes from the gradient tool's working copy or from the player, the line
// a new picture starts with, and a stroke's coverage painted with it.
#include <gtest/gtest.h>

#include <vector>

#include "Paper_testSupport.h"
#include "image/colorSpace.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/gradMngr.h"
#include "paint/gradate.h"

namespace {

class GradHost : public DefaultPaperHost {
public:
    CGradMngr* mngr = nullptr;
    TStroke* stroke = nullptr;
    CGradMngr* gradMngr() override { return mngr; }
    TStroke* activeStroke(const TPaper&) override { return stroke; }
};

class PaperGrad : public ::testing::Test {
protected:
    void SetUp() override {
        initPixelPutUnit();
        prevHost = setPaperHost(&host);
        host.stroke = &stroke;
    }
    void TearDown() override {
        P.reset();
        setPaperHost(prevHost);
    }

    // Making a picture activates its layer, which sets up the installed
    // context's puts for the stroke: give it a context of its own.
    SPutContext putCtx;
    CPutContextScope usePut{putCtx};
    ScopedUiServices ui;
    GradHost host;
    IPaperHost* prevHost = nullptr;
    TStroke stroke{0};
    std::unique_ptr<TPaper> P;
};

TEST_F(PaperGrad, PointsInTheirThreeForms) {
    P = makeTestPaper(40, 30);
    sPos a{}, b{};
    // A new document's gradient runs from (0, 0) to (100, 0), linear.
    ASSERT_TRUE(P->getGradationFX(a, b));
    EXPECT_EQ(a, (sPos{0, 0}));
    EXPECT_EQ(b, (sPos{100 << 16, 0}));
    SGradAttr attr;
    attr.enbAttr = 1;
    P->getGradType(attr);
    EXPECT_EQ(attr.gradType, gtLinear);
    EXPECT_EQ(attr.gradRepCnt, 1);
    EXPECT_EQ(attr.enbAttr, 1);

    P->setGradation(sPos{3, -2}, sPos{40000, 7});
    P->getGradationFX(a, b);
    EXPECT_EQ(a, (sPos{3 << 16, -(2 << 16)}));
    EXPECT_EQ(b, (sPos{int32_t(uint32_t(40000) << 16), 7 << 16}));
    // Float points round half to even into 16.16.
    P->setGradation(sFPos{1.5f, 2.25f}, sFPos{1.5f / 65536.0f, 2.5f / 65536.0f});
    P->getGradationFX(a, b);
    EXPECT_EQ(a, (sPos{98304, 147456}));
    EXPECT_EQ(b, (sPos{2, 2}));
    P->setGradationFX(sPos{-5, 123456}, sPos{7, 8});
    P->getGradationFX(a, b);
    EXPECT_EQ(a, (sPos{-5, 123456}));
    EXPECT_EQ(b, (sPos{7, 8}));
}

TEST_F(PaperGrad, ANewPictureStartsItsLineAcrossThePaper) {
    P = makeNewPicture(64, 48);
    sPos a{}, b{};
    ASSERT_TRUE(P->getGradationFX(a, b));
    EXPECT_EQ(a, (sPos{0, 0}));
    EXPECT_EQ(b, (sPos{64 << 16, 0}));
}

// The gradient tool's working copy gives the stops and the kind; during
// replay the player's stops are used instead.
TEST_F(PaperGrad, StopsAndKindComeFromTheToolOrThePlayer) {
    CGradMngr mngr(false, SGradAttr{});
    mngr.makeDefault();
    mngr.setCurGrad(2);
    SGradAttr rot;
    rot.enbAttr = 1;
    rot.gradType = gtRot;
    rot.gradRepCnt = 3;
    mngr.changeModGradAttr(rot, false);
    host.mngr = &mngr;
    P = makeTestPaper(40, 30);
    CGradation& g = *TPaperTestAccess(*P).m_grad;
    EXPECT_EQ(g.getGradGroup(), &mngr.getModifiedGrad()->crsg);
    EXPECT_EQ(g.getGradAttr().gradType, gtRot);
    EXPECT_EQ(g.getGradAttr().gradRepCnt, 3);
    P->setGradation(sPos{0, 0}, sPos{10, 0});
    ASSERT_TRUE(P->dispatchDefaultGradType());
    EXPECT_EQ(P->calcGradColor(sPos{0, 5}), mngr.getModifiedGrad()->crsg.getColor(0));
    EXPECT_EQ(P->calcGradColor(sPos{5, 5}), mngr.getModifiedGrad()->crsg.getColor(32768));
    EXPECT_FALSE(P->setGradType(gtLinear, gmNormal, grTimes, 0));

    CEventMngr& rec = *P->recorder();
    ASSERT_NE(rec.curGradGroup, nullptr);
    const eEvStat before = rec.curStatus;
    rec.curStatus = esPlaying;
    EXPECT_EQ(P->getCurGradColorGroup(), rec.curGradGroup.get());
    ASSERT_TRUE(P->dispatchGradType());
    EXPECT_EQ(g.getGradGroup(), rec.curGradGroup.get());
    rec.curStatus = before;
    ASSERT_TRUE(P->dispatchGradType());
    EXPECT_EQ(g.getGradGroup(), &mngr.getModifiedGrad()->crsg);
}

TEST_F(PaperGrad, WithoutAToolTheDefaultsAndNoStops) {
    P = makeTestPaper(10, 10);
    EXPECT_EQ(P->getCurGradColorGroup(), nullptr);
    EXPECT_EQ(P->calcGradColor(sPos{1, 1}), 0u);
    ASSERT_TRUE(P->dispatchGradType());
    SGradAttr attr;
    P->getGradType(attr);
    EXPECT_EQ(attr, SGradAttr{});
}

// A stroke that uses the gradient paints it through its coverage, over the
// layer's own pixels each time, with the stroke's opacity and the gradient's
// own alpha.
TEST_F(PaperGrad, TheCoverageOfAGradientStrokeIsPaintedWithTheGradient) {
    CGradMngr mngr(false, SGradAttr{});
    mngr.makeDefault();
    mngr.setCurGrad(2);
    // A half-transparent middle stop, so the stop alpha shows.
    mngr.getModifiedGrad()->crsg.getSlot(1)->opaque = 100;
    host.mngr = &mngr;
    P = makeTestPaper(50, 40);
    std::vector<SNode> doc = {raster(LM_STD, 255, 3)};
    doc[0].alphaKind = 1;
    buildDocument(*P, doc);
    TFlowImage& f = *P->getActiveFlow();
    ASSERT_TRUE(P->SetFlow(f, 0, false));
    stroke.m_drawLayer = 0;
    stroke.switchGradation(true, false);
    stroke.setOpaque(0.75f);
    const uint32_t opacity = stroke.OpaqueDWORD();
    P->setGradation(sPos{5, 0}, sPos{45, 10});
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 50; ++x)
            f.m_alpha->setColor(x, y, uint8_t((x * 7 + y * 3) % 5 == 0 ? 0 : x * 5), 255);
    const sBox box{4, 6, 40, 30};
    for (int round = 0; round < 2; ++round) {
        P->flowBltAlphaStd(f, stroke, box);
        const CBlockVMTC& src = *doc[0].layer->imageTC;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 50; ++x) {
                const bool inBox = x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
                if (!inBox) continue;
                sBGRA want;
                want.all = src.getColor(x, y);
                const uint32_t c = f.m_alpha->getColor(x, y);
                if (c != 0) {
                    const uint32_t g = mngr.getModifiedGrad()->crsg.getColor(
                        TPaperTestAccess(*P).m_grad->positionAt(float(x), float(y)));
                    pixelPutAlpha(&want, rgbaToBGRA(g), mul255(mul255(c, opacity), g >> 24));
                }
                ASSERT_EQ(f.m_image->getColor(x, y), want.all) << round << " " << x << "," << y;
            }
    }
}

} // namespace
