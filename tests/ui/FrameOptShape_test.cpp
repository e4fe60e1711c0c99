// The option frames of the figure-fill and selection tools: which boxes a
// shape shows and where, the settings they load, and the palette writing
// each box back into the settings the tools read.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "app/MainForm.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptShape.h"
#include "palette/ToolForm.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

// Checks the figure-fill and selection option frames at two levels. The first test uses bare
// frames without a palette: initView lays out the boxes for a shape and loads them from the global
// profile, and FOnChange reports later edits. The fixture tests use a full main form, where
// choosing a tool shows its frame and ticking a box writes the profile. The last one follows a
// button click through to pixels painted on a layer. Every test changes the global profile or
// works on a changed one, so the old copy is put back afterwards.
TEST(FrameOptShape, EachShapeShowsItsBoxesInTheirPlaces) {
    // There is no fixture here, so the test restores the profile itself on its last line. It uses
    // EXPECT throughout, which carries on after a failure and so reaches that line.
    const CAppProfile saved = appProfile();
    TFrameOptFillFigure fill;
    TFrameOptSelect sel;
    // isVisible is true only when the widget and all its parents are shown, so both frames must be
    // shown before their boxes are tested.
    fill.show();
    sel.show();
    struct Case {
        TFrameOptShape* f;
        TToolSubKind sk;
        // fix stands for the aspect box and the centre box, which appear and vanish together; aa
        // stands for the antialias box.
        bool fix, aa;
        bool aaFirstRow; // else below the centre box
    } cases[] = {
        {&fill, tskFillRectangle, true, false, false},  {&fill, tskFillEllipse, true, true, false},
        {&fill, tskFillPolygon, false, true, true},     {&fill, tskFillLasso, false, true, true},
        {&sel, tskSelectRectangle, true, false, false}, {&sel, tskSelectEllipse, true, true, false},
        {&sel, tskSelectPolygon, false, true, true},    {&sel, tskSelectLasso, false, true, true},
    };
    // The same two frames serve all rows, so initView must undo the previous shape's layout. The
    // fill frame goes from rectangle (fix boxes only) to ellipse (all three) to polygon (antialias
    // only).
    for (const Case& c : cases) {
        c.f->initView(c.sk);
        EXPECT_EQ(c.f->chkFixRaito()->isVisible(), c.fix) << int(c.sk);
        EXPECT_EQ(c.f->chkCenter()->isVisible(), c.fix) << int(c.sk);
        EXPECT_EQ(c.f->chkAntiAlias()->isVisible(), c.aa) << int(c.sk);
        // The position of a box that is not shown does not matter.
        if (!c.aa) continue;
        // Without the fix boxes, antialias moves up to the aspect box's row; a hidden widget still
        // keeps its geometry to compare with. Otherwise it sits 6 pixels below the centre box.
        // Qt's bottom() is y + height - 1, hence the extra 1: a centre box at y 20 with height 18
        // has bottom 37, and antialias belongs at 44.
        if (c.aaFirstRow)
            EXPECT_EQ(c.f->chkAntiAlias()->y(), c.f->chkFixRaito()->y()) << int(c.sk);
        else
            EXPECT_EQ(c.f->chkAntiAlias()->y(), c.f->chkCenter()->geometry().bottom() + 1 + 6) << int(c.sk);
    }
    // The selection frame's drag move has no box of its own.
    sel.initView(tskSelectDragMove);
    EXPECT_FALSE(sel.chkFixRaito()->isVisible());
    EXPECT_FALSE(sel.chkAntiAlias()->isVisible());
    EXPECT_FALSE(sel.btnExecute()->isEnabled()) << "nothing waits to be placed";

    // The boxes load the settings of their family, and loading reports nothing.
    int changes = 0;
    // The counter is attached before the settings are loaded, so a load that called back would be
    // counted.
    fill.FOnChange = [&](const void*) { ++changes; };
    appProfile().fillAspectRock = true;
    appProfile().fillCenter = false;
    appProfile().fillFigureAntiAlias = true;
    // The selection's setting is the opposite of the fill's, so reading the wrong family would
    // leave the aspect box clear.
    appProfile().selectAspectRock = false;
    fill.initView(tskFillEllipse);
    EXPECT_TRUE(fill.chkFixRaito()->isChecked());
    EXPECT_FALSE(fill.chkCenter()->isChecked());
    EXPECT_TRUE(fill.chkAntiAlias()->isChecked());
    EXPECT_EQ(changes, 0);
    // The box was loaded clear, so this is one real change and must give one report.
    fill.chkCenter()->setChecked(true);
    EXPECT_EQ(changes, 1);
    appProfile() = saved;
}

namespace {
// Opens a main form with a 120 x 80 paper for tests that go through the palette. The profile is
// prepared before the form is created, and the manual clock stands still until a test advances it.
class ShapeOptionPane : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.UseOldOptionView = false;
        p.DrawToolAutoSave = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        f = form->toolForm();
        ASSERT_TRUE(form->createNewPaper(120, 80, "t", true, 72));
        ASSERT_NE(f->FrameOptFillFigure(), nullptr);
        ASSERT_NE(f->FrameOptSelect(), nullptr);
    }
    void TearDown() override {
        // The form is destroyed before the clock and the profile are put back, so it never
        // outlives the clock it was running with.
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    CAppProfile saved;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TToolForm* f = nullptr;
};
} // namespace

TEST_F(ShapeOptionPane, TheToolShowsItsFrameAndEachBoxStoresItsSetting) {
    f->ChangeToolMode(tdFillRectangle);
    EXPECT_EQ(f->OptionFrameKind(), ofkFillFigure);
    EXPECT_TRUE(f->FrameOptFillFigure()->isVisibleTo(f->OptionHost()));
    EXPECT_FALSE(f->FrameOptSelect()->isVisibleTo(f->OptionHost()));
    EXPECT_FALSE(f->FrameOptBrush()->isVisibleTo(f->OptionHost()));

    // Each row pairs a box with its setting through member pointers: box is the accessor to call
    // on the frame, setting the profile flag that must follow it. Rows differ in tool because a
    // rectangle has no antialias box.
    struct Case {
        TToolDetail tool;
        QCheckBox* (TFrameOptShape::*box)() const;
        bool CAppProfile::*setting;
        bool select;
    } cases[] = {
        {tdFillRectangle, &TFrameOptShape::chkFixRaito, &CAppProfile::fillAspectRock, false},
        {tdFillRectangle, &TFrameOptShape::chkCenter, &CAppProfile::fillCenter, false},
        {tdFillEllipse, &TFrameOptShape::chkAntiAlias, &CAppProfile::fillFigureAntiAlias, false},
        {tdSelectRectangle, &TFrameOptShape::chkFixRaito, &CAppProfile::selectAspectRock, true},
        {tdSelectEllipse, &TFrameOptShape::chkCenter, &CAppProfile::selectCenter, true},
        {tdSelectEllipse, &TFrameOptShape::chkAntiAlias, &CAppProfile::selectAntiAlias, true},
    };
    for (const Case& c : cases) {
        f->ChangeToolMode(c.tool);
        // The two frames are different classes, and the conditional operator needs one common
        // type, hence the casts to the base.
        TFrameOptShape* frame = c.select ? static_cast<TFrameOptShape*>(f->FrameOptSelect())
                                         : static_cast<TFrameOptShape*>(f->FrameOptFillFigure());
        ASSERT_TRUE(frame->isVisibleTo(f->OptionHost())) << int(c.tool);
        QCheckBox* box = (frame->*c.box)();
        // The box is flipped and flipped back, so both directions are tested whatever the initial
        // value, and the profile is left as it was for the next row.
        const bool before = appProfile().*c.setting;
        box->setChecked(!before);
        EXPECT_EQ(appProfile().*c.setting, !before) << int(c.tool);
        box->setChecked(before);
        EXPECT_EQ(appProfile().*c.setting, before) << int(c.tool);
    }

    // The fill frame's opacity is the tool opacity.
    f->ChangeToolMode(tdFillRectangle);
    // Changing the frame's number is enough to move the palette's own opacity; no handler is
    // called by hand.
    f->FrameOptFillFigure()->NumMngrDens().setValue(40);
    EXPECT_EQ(f->NumToolDens().Value(), 40.0f);
}

// The stroke-method frame's figure buttons choose the figure tools: a drag
// then paints the outline of a rectangle, not a freehand line.
TEST_F(ShapeOptionPane, TheStrokeMethodFramesRectangleButtonDrawsARectangle) {
    // The stroke-method frame sits inside the brush frame, so a brush tool is chosen first.
    f->ChangeToolMode(tdPencil5);
    TFrameOptStrokeMethod* sm = f->FrameOptBrush()->FrameOptStrokeMethod();
    ASSERT_NE(sm, nullptr);
    // The pane that shows the frames may be closed: show their host alone.
    f->OptionHost()->resize(220, 400);
    f->OptionHost()->show();
    QTest::mouseClick(sm->Button(tskDrawRectangle), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // If the click did not change the sub kind, the drag below would draw with the wrong tool, so
    // the test stops here.
    ASSERT_EQ(f->toolSubKind(), tskDrawRectangle);
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    const sPos a = w->view.PaperPos2ViewPosInt(sFPos{20, 20}, 0),
               b = w->view.PaperPos2ViewPosInt(sFPos{90, 60}, 0);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(a.x, a.y));
    // Four moves lead from a to b, with the clock advanced before each. Multiplying before
    // dividing keeps the integer steps even and the end exact: a distance of 70 gives 17, 35, 52
    // and 70.
    for (int i = 1; i <= 4; ++i) {
        clock.advance(30);
        QTest::mouseMove(w, QPoint(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4));
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(b.x, b.y));
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    // Pixels are read from the layer's own image rather than the merged view. Alpha is the top
    // byte of the colour, so the shift leaves 0 to 255.
    const CLayerData& la = *w->paper->getLayerData(0);
    auto alphaAt = [&](int32_t x, int32_t y) { return la.imageTC->getColor(x, y) >> 24; };
    // View points are whole pixels, so converting them back gives the paper positions the drag
    // really had, which may differ slightly from 20, 20 and 90, 60.
    const sFPos pa = w->view.ViewPos2PaperPos(a, 0), pb = w->view.ViewPos2PaperPos(b, 0);
    // The start is rounded to the nearest pixel and the end is rounded up. If the points come back
    // exactly as 20, 20 and 90, 60, the sides are sampled at (55, 20), (55, 60), (20, 40) and (90,
    // 40).
    const int32_t x0 = int32_t(std::floor(pa.x + 0.5f)), y0 = int32_t(std::floor(pa.y + 0.5f));
    const int32_t x1 = int32_t(std::ceil(pb.x)), y1 = int32_t(std::ceil(pb.y));
    // Every side is painted; the inside and the diagonal are not.
    EXPECT_GT(alphaAt((x0 + x1) / 2, y0), 0u);
    EXPECT_GT(alphaAt((x0 + x1) / 2, y1), 0u);
    EXPECT_GT(alphaAt(x0, (y0 + y1) / 2), 0u);
    EXPECT_GT(alphaAt(x1, (y0 + y1) / 2), 0u);
    // The centre also lies on the straight line from a to b, so this one sample rules out both a
    // filled rectangle and a freehand line.
    EXPECT_EQ(alphaAt((x0 + x1) / 2, (y0 + y1) / 2), 0u);
}
