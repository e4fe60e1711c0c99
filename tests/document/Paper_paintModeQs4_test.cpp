// A document started with the second newest brush engine alone: its one
// stroke manager, the levels it can reach, a stroke painted through it, and
// closing it again; a document that runs the newest engine is left to its
// own opening and closing.
#include "document/Paper.h"

#include <gtest/gtest.h>

#include <memory>

#include "Paper_testSupport.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/PaperServices.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"

namespace {

// Stands in as the paper host for as long as it lives. Both renderers work on its single stroke,
// so a test that sets up `stroke` sets up what the document gets from the host as well.
class Level4Host : public DefaultPaperHost {
public:
    // m_prev is declared last, so setPaperHost(this) runs only after the stroke and both renderers
    // are constructed.
    Level4Host() : m_prev(setPaperHost(this)) {
        SPenParam pp{};
        initPenParam(pp, 4.0f);
        render4.changePenParam(pp);
        render4.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
        stroke.m_drawMode = DM_PEN;
        stroke.m_penWidth = 4.0f;
        stroke.m_drawColor = 0x00C04020u;
        // Comes after m_drawColor is set in the stroke that render4 was given.
        render4.updatePenColor();
    }
    // Runs before any member is destroyed, so the previous host is back in place while the stroke
    // and renderers still exist.
    ~Level4Host() override { setPaperHost(m_prev); }
    Level4Host(const Level4Host&) = delete;
    Level4Host& operator=(const Level4Host&) = delete;

    TStroke* mainStroke() override { return &stroke; }
    TStroke* activeStroke(const TPaper&) override { return &stroke; }
    // Each engine answers for its own level: Qs4 asks render4, every other level asks render5.
    bool renderDrawsCoverage(const TPaper&, ePaintLevel level) override {
        return level == PAINT_LEVEL_Qs4 ? render4.isEnbRender1() : render5.isEnbRender1();
    }
    CPenRender* activePenRender(const TPaper&) override { return &render4; }
    CPenRender5* activePenRender5(const TPaper&) override { return &render5; }
    ePaintLevel mainPaintLevel() override { return wanted; }

    // The level the host asks for, which may be above what the document can reach. Set it before
    // the paint mode is started.
    ePaintLevel wanted = PAINT_LEVEL_Qs5;
    // The pixel puts of this test's strokes, put back when it ends.
    SPutContext ctx;
    // Declared after ctx, so the scope ends before the context it refers to is destroyed.
    CPutContextScope put{ctx};
    // Must stay above the renderers, which take its address when they are constructed.
    TStroke stroke{1};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};

private:
    IPaperHost* m_prev;
};

} // namespace

TEST(PaintModeQs4, StartsOneManagerAndPaintsAtTheHighestLevelItReaches) {
    struct Case {
        ePaintLevel hostLevel, expected;
    };
    // The expected level is the lower of the host's wish and Qs4: Qs5 comes down to Qs4, while Qs2
    // stays Qs2 although maxLevel() is still Qs4.
    for (const Case c : {Case{PAINT_LEVEL_Qs5, PAINT_LEVEL_Qs4}, Case{PAINT_LEVEL_Qs4, PAINT_LEVEL_Qs4},
                         Case{PAINT_LEVEL_Qs2, PAINT_LEVEL_Qs2}}) {
        SCOPED_TRACE(int(c.hostLevel));
        // Created before the picture, so the picture is destroyed first, with its host still
        // installed.
        Level4Host host;
        host.wanted = c.hostLevel;
        auto P = makeNewPicture(64, 48);
        ASSERT_TRUE(P->startPaintModeQS4());
        EXPECT_EQ(P->maxLevel(), PAINT_LEVEL_Qs4);
        EXPECT_EQ(P->paintLevel(), c.expected);
        EXPECT_NE(P->strokeManager4(), nullptr);
        EXPECT_EQ(P->strokeManager5(), nullptr);
        EXPECT_FALSE(P->switchPaintLevel(PAINT_LEVEL_Qs5)) << "no newest engine in this document";
        EXPECT_TRUE(P->startPaintModeQS4()) << "started once is started";
    }
}

TEST(PaintModeQs4, AStrokeGoesThroughTheManagerAndClosingTakesTheDocumentBackToLevel2) {
    Level4Host host;
    auto P = makeNewPicture(64, 48);
    ASSERT_TRUE(P->startPaintModeQS4());
    ASSERT_EQ(P->paintLevel(), PAINT_LEVEL_Qs4);
    TFlowImage& flow = *P->getActiveFlow();
    ASSERT_TRUE(P->SetFlow(flow, P->ActiveLayer(), true));
    host.stroke.m_drawLayer = P->ActiveLayer();
    ASSERT_TRUE(P->eventStrokeBegin4(flow, host.stroke, 10, 10, 1.0f, false));
    // After the start at (10, 10), the points run along y = 20 from x = 14 to x = 42, in steps of
    // 4.
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(P->eventStrokeAdd4(flow, host.stroke, 10.0f + 4.0f * float(i), 20, 1.0f, false));
    // Starts empty, so a positive size below can only come from eventStrokeEnd4.
    sBox box{0, 0, 0, 0};
    ASSERT_TRUE(P->eventStrokeEnd4(flow, host.stroke, box, false));
    EXPECT_GT(box.w, 0);
    EXPECT_GT(box.h, 0);
    const CLayerData* l = P->getLayerData(P->ActiveLayer());
    ASSERT_NE(l, nullptr);
    // (26, 20) is the point added at i = 4: 10 + 4 * 4 = 26. Adding viewPos turns paper
    // coordinates into those of the layer's image, and the shift leaves the pixel's top byte.
    EXPECT_NE(l->imageTC->getColor2(26 + l->viewPos.x, 20 + l->viewPos.y) >> 24, 0u)
        << "the stroke reached the layer";

    EXPECT_TRUE(P->closePaintModeQS4());
    EXPECT_EQ(P->strokeManager4(), nullptr);
    EXPECT_EQ(P->maxLevel(), PAINT_LEVEL_Qs2);
    EXPECT_EQ(P->paintLevel(), PAINT_LEVEL_Qs2);
    EXPECT_FALSE(P->closePaintModeQS4()) << "nothing left to close";
    EXPECT_FALSE(P->switchPaintLevel(PAINT_LEVEL_Qs4));
}

TEST(PaintModeQs4, ADocumentOnTheNewestEngineIsLeftAsItIs) {
    Level4Host host;
    auto P = makeNewPicture(32, 32);
    ASSERT_TRUE(P->startPaintModeQS5());
    // Starting the newest engine also creates a level 4 manager; its pointer is kept to show that
    // neither call below replaces it.
    CStrokeMngr* m4 = P->strokeManager4();
    ASSERT_NE(m4, nullptr);
    EXPECT_TRUE(P->startPaintModeQS4());
    EXPECT_EQ(P->strokeManager4(), m4) << "the manager it has serves";
    EXPECT_EQ(P->maxLevel(), PAINT_LEVEL_Qs5);
    // Closing is refused here, and both managers and the maximum level stay as they were.
    EXPECT_FALSE(P->closePaintModeQS4());
    EXPECT_EQ(P->strokeManager4(), m4);
    EXPECT_NE(P->strokeManager5(), nullptr);
    EXPECT_EQ(P->maxLevel(), PAINT_LEVEL_Qs5);
}
