// The brush setting frames and the brush option panel offscreen: which rows
// each paint mode shows and where, the radius and image-scale ranges, the
// stroke-method buttons, the pressure curve bound to its number, the
// distribution rows, the collapsed panels kept in the settings, the save
// button and the panel's wheel.
#include "options/FrameOptBrush.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/uiLibrary.h"
#include "controls/GraphicTrackbar.h"
#include "controls/ItemPicker.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
#include "controls/PressureGamma.h"
#include "options/FrameOptBrushUtil.h"
#include "paint/paintParam.h"
#include "platform/Registry.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Saves the whole profile, not single fields, because these tests load it from a store and flip
// many of its flags. The UI library is acquired before the profile is copied and released after it
// is put back, and the services member outlives both steps.
class OptFrames : public ::testing::Test {
protected:
    void SetUp() override {
        acquireUiLibrary();
        saved = appProfile();
    }
    void TearDown() override {
        appProfile() = saved;
        releaseUiLibrary();
    }
    CAppProfile saved;
    ScopedUiServices services;
};

// Gathers the visible rows into one mask, so a test can compare the full set at once and a row too
// many fails just like a missing one.
TBrushOptRows shownRows(const TFrameOptBrush& f) {
    TBrushOptRows rows = 0;
    for (int32_t i = 0; i < BRUSH_OPT_ROW_COUNT; ++i)
        if (f.Row(TBrushOptRow(i)).isVisible()) rows |= optRowBit(TBrushOptRow(i));
    return rows;
}

// Joins the rows with OR, so their order and any repeats in the list make no difference.
constexpr TBrushOptRows bits(std::initializer_list<TBrushOptRow> rs) {
    TBrushOptRows b = 0;
    for (TBrushOptRow r : rs) b |= optRowBit(r);
    return b;
}

TEST_F(OptFrames, EachPaintModeShowsItsRowsWithSpacingUnderTheLastEffect) {
    QWidget host;
    // The host deletes the frame as its Qt child, which is why no delete follows.
    TFrameOptBrush& f = *new TFrameOptBrush(&host);
    const TBrushOptRows base = bits({borMaxRadius, borMinRadius, borDensity});
    // Each row: mode, rows shown, the row the frame ends with.
    struct Case {
        TPaintMode mode;
        TBrushOptRows rows;
        TBrushOptRow last;
    } cases[] = {
        {pmWaterColor3, base | bits({borExtend, borBlur, borReach}), borReach},
        {pmWaterColor5, base | bits({borExtend, borBlur, borReach, borSpace}), borSpace},
        {pmAirBrush5, base | bits({borSpace}), borSpace},
        {pmPencil3, base, borDensity},
        {pmBlur3, base | bits({borBlurStrength}), borBlurStrength},
        {pmBlur4, base | bits({borBlurStrength, borSpace}), borSpace},
        {pmBurn4, base | bits({borExposure, borSpace}), borSpace},
    };
    // One frame runs through all the modes in turn, so each case also checks that rows left over
    // from the mode before are hidden again and that the height is worked out anew.
    for (const Case& c : cases) {
        f.initView(c.mode, TPaintParam(c.mode));
        EXPECT_EQ(shownRows(f), c.rows) << int(c.mode);
        // The height ends 10 pixels below the last visible row, so a wrong last row shows up here
        // even when the set of rows is right.
        EXPECT_EQ(f.getOptHeight(), f.Row(c.last).bottom() + 10) << int(c.mode);
    }
    f.initView(pmWaterColor3, TPaintParam(pmWaterColor3));
    // The host is never shown, so plain isVisible on the slider would be false in any mode.
    // isVisibleTo asks whether it would appear if the host did.
    EXPECT_FALSE(f.Row(borSpace).slider->isVisibleTo(&host));
    f.initView(pmAirBrush5, TPaintParam(pmAirBrush5));
    // Rows are 22 pixels apart. The airbrush has no effect rows, so spacing sits directly under
    // density, while in pmBurn4 below it sits under exposure: its place depends on the mode.
    EXPECT_EQ(f.Row(borSpace).slider->y(), f.Row(borDensity).slider->y() + 22);
    EXPECT_EQ(f.Row(borSpace).edit->y(), f.Row(borDensity).edit->y() + 22);
    EXPECT_EQ(f.Row(borSpace).unit->y(), f.Row(borSpace).slider->y() + 3);
    f.initView(pmBurn4, TPaintParam(pmBurn4));
    EXPECT_EQ(f.Row(borSpace).slider->y(), f.Row(borExposure).slider->y() + 22);
    // Rows that replace each other share one place.
    EXPECT_EQ(f.Row(borExposure).slider->y(), f.Row(borExtend).slider->y());
    EXPECT_EQ(f.Row(borBrushScale).slider->y(), f.Row(borMaxRadius).slider->y());
    // A hidden frame asks for no height, whatever rows it last laid out.
    f.hide();
    EXPECT_EQ(f.getOptHeight(), 0);
}

TEST_F(OptFrames, AnImageNibGetsItsScaleRangeAndTheRadiusLimitFollowsTheMode) {
    TFrameOptBrush f;
    TPaintParam p(pmPencil5);
    p.FUseShapeImage = true;
    p.FShapeImageSize = {64, 16};
    p.FShapeImageScale = 1.5f;
    f.initView(pmPencil5, p);
    // The row works in percent, so an image scale of 1.5 reads 150 and a factor of 5 reads 500.
    const TNumMngr& s = f.Num(borBrushScale);
    EXPECT_EQ(s.ValueMin(), 25.0f);
    EXPECT_EQ(s.ValueMax(), 500.0f) << "512 / 64 = 8 is capped at 5";
    EXPECT_EQ(s.ValueCenter(), 200.0f) << "the middle, 262.5, is capped";
    EXPECT_EQ(s.Value(), 150.0f);
    // The slider holds a place between 0 and 1 rather than the value, so it is compared with the
    // number's Position and not with 150.
    EXPECT_FLOAT_EQ(f.Row(borBrushScale).slider->GetPosition(), s.Position());
    EXPECT_TRUE(f.Row(borBrushScale).isVisible());
    EXPECT_FALSE(f.Row(borMaxRadius).isVisible());

    struct Case {
        TPaintMode mode;
        float max;
    } cases[] = {{pmSpread4, 200}, {pmBlur1, 200}, {pmDodge3, 200}, {pmAirBrush3, 500}, {pmPencil5, 500}};
    // The limit is changed without an initView, so changeNumLimit alone must set the range. Only
    // the maximum depends on the mode; the minimum and the centre stay the same.
    for (const Case& c : cases) {
        f.changeNumLimit(c.mode);
        EXPECT_EQ(f.Num(borMaxRadius).ValueMax(), c.max) << int(c.mode);
        EXPECT_EQ(f.Num(borMaxRadius).ValueMin(), 0.1f);
        EXPECT_EQ(f.Num(borMaxRadius).ValueCenter(), 20.0f);
    }
}

TEST_F(OptFrames, StrokeMethodButtonsAnswerTheirOrdinal) {
    TFrameOptStrokeMethod orphan;
    // Button 2 is the curve method, as the click below shows, yet a frame without a parent answers
    // the locus method even with that button down.
    orphan.Button(2)->SetDown(true);
    EXPECT_EQ(orphan.getSubMode(), tskDrawLocus) << "no parent window yet";

    QWidget host;
    auto* f = new TFrameOptStrokeMethod(&host);
    host.show();
    int32_t fired = 0;
    f->FOnChange = [&](const void* s) {
        ++fired;
        // Senders are compared by address. The cast to TItemPicker comes first because a base part
        // can have another address than the whole object once both are void pointers.
        EXPECT_EQ(s, static_cast<const TItemPicker*>(f->Button(2)));
    };
    QTest::mouseClick(f->Button(2), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(f->getSubMode(), tskDrawCurve);
    EXPECT_EQ(f->getSubPaintMode(), spmDrawCurve);
    EXPECT_EQ(fired, 1);
    f->setSubmode(int32_t(5));
    EXPECT_EQ(f->getSubMode(), tskDrawEllipse);
    // No button has the ordinal 7, so all of them come up, and with none down getSubMode falls
    // back to tskDrawLocus.
    f->setSubmode(int32_t(7));
    for (int32_t i = 0; i < SUB_PAINT_MODE_COUNT; ++i) EXPECT_FALSE(f->Button(i)->GetDown()) << i;
    EXPECT_EQ(f->getSubMode(), tskDrawLocus);
    EXPECT_EQ(fired, 1) << "setting the method is no click";
}

TEST_F(OptFrames, ThePressureCurveAndItsNumberMoveTogetherWithOneChangeEach) {
    QWidget host;
    auto* f = new TFrameOptGamma(&host);
    host.resize(220, 120);
    host.show();
    std::vector<const void*> senders;
    f->FOnChange = [&](const void* s) { senders.push_back(s); };
    TPressureGamma& curve = *f->PrsGamma();
    TNumMngr& m = f->NumGamma();
    TLabeledGraphicTrackbar& slider = *f->GammaRow().slider;

    // A drag to the right raises the curve.
    const QPoint from(20, 40);
    // The events go straight to the curve. The number and the slider must follow it without
    // reporting themselves, or the owner would hear of one drag from several senders.
    QTest::mousePress(&curve, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&curve, from + QPoint(12, 0));
    QTest::mouseRelease(&curve, Qt::LeftButton, Qt::NoModifier, from + QPoint(12, 0));
    ASSERT_FALSE(senders.empty());
    EXPECT_NE(curve.Gamma(), 1.0f);
    EXPECT_EQ(m.Value(), curve.Gamma());
    EXPECT_FLOAT_EQ(slider.GetPosition(), m.Position());
    for (const void* s : senders) EXPECT_EQ(s, &curve) << "only the curve reports";

    senders.clear();
    // Now the number leads. Exactly one report is expected, because three controls that update
    // each other could otherwise echo the change back and forth.
    m.setValue(2.5f);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &m);
    EXPECT_EQ(curve.Gamma(), 2.5f);
    EXPECT_FLOAT_EQ(slider.GetPosition(), m.Position());
    EXPECT_GT(slider.GetPosition(), 0.5f) << "above the centre";

    senders.clear();
    slider.SetPosition(0.25f);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &slider);
    // The slider's lower half covers 0.05 to 1 and its upper half the values above 1. Position
    // 0.25 is halfway through the lower half: 0.05 + 0.95 * 0.5 = 0.525.
    EXPECT_FLOAT_EQ(m.Value(), 0.05f + (1.0f - 0.05f) * 0.5f);
    EXPECT_EQ(curve.Gamma(), m.Value());

    // A sender of no control of the frame changes nothing and reports nothing.
    int other = 0;
    senders.clear();
    // ValueChange tells its senders apart by address, and the address of this int matches none of
    // the frame's controls.
    f->ValueChange(&other);
    EXPECT_TRUE(senders.empty());
}

TEST_F(OptFrames, DistributionRowsOnlyForBrushesWithFourAirMaps) {
    QWidget host;
    TFrameOptDistribute& f = *new TFrameOptDistribute(&host);
    struct Case {
        TPaintMode mode;
        TPaintAirMapType maps;
        // The mode decides whether the frame shows at all, and the number of air maps decides only
        // about the rows inside it. A pencil of the third engine stays hidden even with four maps.
        bool frame, rows;
    } cases[] = {{pmAirBrush5, pamtNo, true, false},
                 {pmAirBrush5, pamt2, true, false},
                 {pmAirBrush5, pamt4, true, true},
                 {pmPencil3, pamt4, false, false}};
    for (const Case& c : cases) {
        TPaintParam p(c.mode);
        p.FSupportAirMaps = c.maps;
        f.initView(c.mode, p);
        EXPECT_EQ(!f.isHidden(), c.frame) << int(c.maps);
        EXPECT_EQ(f.FlatRow().slider->isVisibleTo(&host) && f.AddRow().edit->isVisibleTo(&host), c.rows)
            << int(c.maps);
        // The height depends on the frame alone: with its rows hidden it still reaches to 10
        // pixels below the second row.
        EXPECT_EQ(f.getOptHeight(), c.frame ? f.AddRow().bottom() + 10 : 0);
    }
    EXPECT_FALSE(f.canShow(pmAirBrush3));
    EXPECT_TRUE(f.canShow(pmPencil4));
}

TEST_F(OptFrames, TheAntiAliasBoxMovesUpWithoutSmoothingAndIgnoresTheSpaceBar) {
    QWidget host;
    auto* f = new TFrameOptStroke(&host);
    host.show();
    f->initView(pmPencil5);
    // Taken while the smoothing row is shown, as the mark that the box must rise above once
    // pmPencil4 drops that row.
    const int32_t low = f->chkAntiAlias()->y();
    EXPECT_TRUE(f->SmoothRow().isVisible());
    f->initView(pmPencil4);
    EXPECT_FALSE(f->SmoothRow().isVisible());
    EXPECT_LT(f->chkAntiAlias()->y(), low);
    // QRect::bottom() is the last pixel inside the box, so 1 is added to get its edge before the
    // margin of 10. A box at y 40 with height 20 has bottom 59, edge 60 and gives a frame height
    // of 70.
    EXPECT_EQ(f->getOptHeight(), f->chkAntiAlias()->geometry().bottom() + 1 + 10);
    f->initView(pmAirBrush3);
    EXPECT_EQ(f->getOptHeight(), 0) << "the third engine has no anti-alias box";
    f->initView(pmBlur1);
    EXPECT_TRUE(f->chkAntiAlias()->isVisibleTo(f));

    // The box gets the focus and a real key press. A plain QCheckBox toggles on the space bar, so
    // an unchanged state shows that this one drops the key.
    f->chkAntiAlias()->setFocus();
    const bool was = f->chkAntiAlias()->isChecked();
    QTest::keyClick(f->chkAntiAlias(), Qt::Key_Space);
    EXPECT_EQ(f->chkAntiAlias()->isChecked(), was);
}

// ---- the panel ----

TEST_F(OptFrames, ACollapsedPressurePanelComesBackCollapsedAfterARestart) {
    // The restart is played in one process: load the profile, collapse a panel by a click, save,
    // then load again through a second store on the same file and build a new panel.
    TempDir dir;
    TSystemFacts facts;
    facts.exePath = dir.file("bin/zul");
    facts.tmpPath = "/tmp/";
    facts.documents = dir.file("docs");
    TRegistryStore store(dir.file("settings.ini"));
    appProfile().loadAppProfile(facts, store);
    // The panel has to start open, because a click on the header toggles it and would otherwise
    // expand it.
    appProfile().OptGammaCollapsed = false;
    {
        TFrameOptBrushUtil panel;
        panel.show();
        TCategoryPanel* g = panel.Panel(TFrameOptBrushUtil::cpGamma);
        ASSERT_FALSE(g->Collapsed());
        // The point (20, 8) lies in the header, the part that remains when the panel is collapsed,
        // so the same point serves to expand it again further down.
        QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
        EXPECT_TRUE(g->Collapsed());
        EXPECT_EQ(g->height(), TCategoryPanelGroup::HeaderHeight);
        EXPECT_TRUE(appProfile().OptGammaCollapsed);
        ASSERT_TRUE(appProfile().saveAppProfile(store));
    }
    // Cleared in memory, so a collapsed panel below can only come from the saved file.
    appProfile().OptGammaCollapsed = false;
    TRegistryStore again(dir.file("settings.ini"));
    ASSERT_TRUE(again.load());
    appProfile().loadAppProfile(facts, again);
    TFrameOptBrushUtil panel;
    EXPECT_TRUE(panel.Panel(TFrameOptBrushUtil::cpGamma)->Collapsed());
    EXPECT_FALSE(panel.Panel(TFrameOptBrushUtil::cpBrush)->Collapsed());

    // Expanding takes the frame's height back.
    panel.show();
    QTest::mouseClick(panel.Panel(TFrameOptBrushUtil::cpGamma), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, 8));
    EXPECT_EQ(panel.Panel(TFrameOptBrushUtil::cpGamma)->height(),
              panel.FrameOptGamma()->getOptHeight() + TCategoryPanelGroup::HeaderHeight);
    EXPECT_FALSE(appProfile().OptGammaCollapsed);
}

TEST_F(OptFrames, TheSaveButtonWaitsForManualSavingAndAModeSwitchKeepsTheScroll) {
    // All panels are opened so that their content is taller than the 250 pixel window and there is
    // something to scroll.
    appProfile().OptBrushCollapsed = appProfile().OptStrokeMethodCollapsed = false;
    appProfile().OptStrokeCollapsed = appProfile().OptGammaCollapsed = false;
    appProfile().OptDistributeCollapsed = false;
    TFrameOptBrushUtil panel;
    panel.resize(210, 250);
    panel.show();
    TPaintParam air(pmAirBrush5);
    air.FItemName = "air";
    appProfile().DrawToolAutoSave = true;
    panel.initView(pmAirBrush5, tskDrawLocus, air);
    EXPECT_FALSE(panel.BtnToolSave()->isEnabled());
    EXPECT_EQ(panel.lblToolName()->text(), QString("air"));
    // initView runs again after the flag changes, so that the button can take up the new state.
    appProfile().DrawToolAutoSave = false;
    panel.initView(pmAirBrush5, tskDrawLocus, air);
    EXPECT_TRUE(panel.BtnToolSave()->isEnabled());
    for (auto i : {TFrameOptBrushUtil::cpStroke, TFrameOptBrushUtil::cpDistribute})
        EXPECT_TRUE(panel.Panel(i)->isVisibleTo(&panel)) << i;

    TCategoryPanelGroup& group = *panel.CategoryPanelGroupBrush();
    // Without a range of more than 20 the position set next would be cut short, and the later
    // check that it is kept would say nothing.
    ASSERT_GT(group.verticalScrollBar()->maximum(), 20);
    group.setScrollPosition(20);
    TPaintParam blur(pmBlur3);
    // Switching to blur hides two panels and shortens the content, which could pull the scroll
    // position along. It has to stay at 20.
    panel.initView(pmBlur3, tskDrawLocus, blur);
    EXPECT_FALSE(panel.Panel(TFrameOptBrushUtil::cpStroke)->isVisibleTo(&panel));
    EXPECT_FALSE(panel.Panel(TFrameOptBrushUtil::cpDistribute)->isVisibleTo(&panel));
    EXPECT_TRUE(panel.Panel(TFrameOptBrushUtil::cpGamma)->isVisibleTo(&panel));
    EXPECT_EQ(group.scrollPosition(), 20);
    EXPECT_TRUE(panel.FrameOptBrush()->Row(borBlurStrength).slider->isVisibleTo(&panel));
    EXPECT_EQ(panel.Panel(TFrameOptBrushUtil::cpBrush)->height(),
              panel.FrameOptBrush()->getOptHeight() + TCategoryPanelGroup::HeaderHeight);

    // With no document under the mouse the wheel scrolls the panels.
    bool offered = false;
    // The comma expression notes the call and then returns false, meaning no document took the
    // wheel, so the event goes on to the panels.
    panel.FOnDocumentWheel = [&](int32_t, const QPoint&) { return offered = true, false; };
    // A vertical angle of -120 is one notch of the wheel towards the user. It is sent to the
    // viewport, where a scroll area receives its wheel events, and moves the panels by a single
    // step.
    QWheelEvent down(QPointF(30, 30), QPointF(group.mapToGlobal(QPoint(30, 30))), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(group.viewport(), &down);
    EXPECT_TRUE(offered);
    EXPECT_EQ(group.scrollPosition(), 20 + group.verticalScrollBar()->singleStep());
    // A document window that takes it leaves the panels where they are.
    panel.FOnDocumentWheel = [&](int32_t delta, const QPoint&) { return delta == -120; };
    // The same event again, now answered with true because the callback receives the notch as
    // -120. The position must stay one step below 20, not two.
    QApplication::sendEvent(group.viewport(), &down);
    EXPECT_EQ(group.scrollPosition(), 20 + group.verticalScrollBar()->singleStep());
}

TEST_F(OptFrames, SetParamFillsEveryFrameAndReportsEachValueThatMoved) {
    TFrameOptBrushUtil panel;
    std::vector<const void*> senders;
    panel.FOnChange = [&](const void* s) { senders.push_back(s); };
    panel.init();
    TPaintParam p(pmWaterColor5);
    p.FRadius = 12;
    p.FMinRadius = 0.25f;
    p.FDensity = 0.5f;
    p.FSpace = 0.2f;
    p.FEffect1 = 30, p.FEffect2 = 40, p.FEffect3 = 60;
    p.FSmoothLevel = 5;
    p.FDigitize = true;
    p.FPrsGamma = 1.5f;
    p.FPrsDensity = true;
    p.FPrsRadius = false;
    p.FFlat = 0.1f, p.FAdd = 0.2f;
    // initView prepares the rows for the mode first, then setParam fills in the values.
    panel.initView(pmWaterColor5, tskDrawLocus, p);
    panel.setParam(p);
    const TFrameOptBrush& b = *panel.FrameOptBrush();
    EXPECT_EQ(b.Num(borMaxRadius).Value(), 12.0f);
    // Minimum radius, density, spacing, flat and add are stored as fractions and shown in percent,
    // so 0.25 reads 25. Radius, effects, smoothing and gamma are shown as stored.
    EXPECT_EQ(b.Num(borMinRadius).Value(), 25.0f);
    EXPECT_EQ(b.Num(borDensity).Value(), 50.0f);
    EXPECT_EQ(b.Num(borSpace).Value(), 20.0f);
    EXPECT_EQ(b.Num(borExtend).Value(), 30.0f);
    EXPECT_EQ(b.Num(borBlur).Value(), 40.0f);
    EXPECT_EQ(b.Num(borReach).Value(), 60.0f);
    EXPECT_EQ(panel.FrameOptStroke()->NumSmoothLevel().Value(), 5.0f);
    // The box is the inverse of the stored flag: FDigitize true means no anti-aliasing, so it is
    // unchecked.
    EXPECT_FALSE(panel.FrameOptStroke()->chkAntiAlias()->isChecked());
    EXPECT_EQ(panel.FrameOptGamma()->NumGamma().Value(), 1.5f);
    EXPECT_EQ(panel.FrameOptGamma()->PrsGamma()->Gamma(), 1.5f);
    EXPECT_TRUE(panel.FrameOptGamma()->chkDens()->isChecked());
    EXPECT_FALSE(panel.FrameOptGamma()->chkSize()->isChecked());
    EXPECT_FLOAT_EQ(panel.FrameOptDistribute()->NumFlat().Value(), 10.0f);
    EXPECT_FLOAT_EQ(panel.FrameOptDistribute()->NumAdd().Value(), 20.0f);
    for (TBrushOptRow r : {borMaxRadius, borDensity, borReach})
        EXPECT_FLOAT_EQ(b.Row(r).slider->GetPosition(), b.Num(r).Position()) << int(r);
    EXPECT_FALSE(senders.empty());

    // The same values again move nothing and report nothing.
    senders.clear();
    // The aspect and rotation view is the one sender still allowed on the repeat; a report from
    // any number, slider or check box fails the loop below.
    panel.setParam(p);
    for (const void* s : senders)
        EXPECT_EQ(s, panel.FrameOptBrushImage()->AspRot()) << "only the nib view redraws";
}

// The edit table without a window: which control writes what, and when an
// equal value or an unsupported parameter writes nothing.
TEST_F(OptFrames, AnEditWritesOnlySupportedValuesThatDiffer) {
    TPaintParam a(pmAirBrush5);
    a.FRadius = 10;
    a.FMinRadius = 0.5f;
    a.FAspect = 0.75f;
    a.FRotation = 30;
    a.FFlat = 0.2f;
    a.FSpace = 0.25f;
    // Fills only the value field and leaves the others at their defaults, which is enough for
    // controls that carry a single number.
    auto value = [](float v) {
        SBrushOptValue x;
        x.value = v;
        return x;
    };
    SBrushOptValue nib;
    // The stored nib reads 10, 50, 25 and 30 in these units: minimum radius 0.5 is 50 percent, and
    // aspect 0.75 is shown as the missing quarter, 25. The offsets 50.7 and 25.4 are less than one
    // whole number away and count as equal.
    nib.radius = 10, nib.minRadius = 50.7f, nib.aspect = 25.4f, nib.rotation = 30;
    SBrushOptValue nibTurned = nib;
    // One degree more is a whole step, so it counts as a change, and only the rotation is written,
    // not the rest of the nib.
    nibTurned.rotation = 31;
    SBrushOptValue aaOff;
    aaOff.checked = false;
    // The fields changed and writes are separate answers. Density during a tool switch is written
    // without being reported as changed, and the flat case after the loop is the reverse.
    struct Case {
        const char* what;
        TBrushOptControl c;
        SBrushOptValue v;
        bool changeDisplay, switching;
        bool changed;
        std::vector<std::pair<TPaintParamType, float>> writes;
    } cases[] = {
        {"radius differs", bocMaxRadius, value(12), false, false, true, {{ppRadius, 12}}},
        {"radius equal", bocMaxRadius, value(10), false, false, false, {}},
        {"radius while the frame rearranges", bocMaxRadius, value(12), true, false, false, {}},
        {"spacing in percent", bocSpace, value(30), false, false, true, {{ppSpace, 0.3f}}},
        {"density during a tool switch stores",
         bocDensity,
         value(40),
         false,
         true,
         false,
         {{ppDensity, 0.4f}}},
        {"effect the airbrush lacks", bocEffect1, value(20), false, false, false, {}},
        {"flat", bocFlat, value(30), false, false, true, {{ppFlat, 0.3f}}},
        {"nib within whole numbers", bocNib, nib, false, false, false, {}},
        {"nib turned", bocNib, nibTurned, false, false, true, {{ppRotation, 31}}},
        {"anti-alias", bocAntiAlias, aaOff, false, false, true, {{ppDigitize, 1}}},
        {"stroke method", bocStrokeMethod, {}, false, false, false, {}},
    };
    for (const Case& c : cases) {
        const SBrushOptEdit e = brushOptionEdit(a, c.c, c.v, c.changeDisplay, c.switching);
        // A known control counts as handled even when it writes nothing, such as an equal radius
        // or the stroke method. Only bocNone at the end is not handled.
        EXPECT_TRUE(e.handled) << c.what;
        EXPECT_EQ(e.changed, c.changed) << c.what;
        // The sizes must match before the loop, which indexes the expected writes by the position
        // of the actual ones.
        ASSERT_EQ(e.writes.size(), c.writes.size()) << c.what;
        for (size_t i = 0; i < e.writes.size(); ++i) {
            EXPECT_EQ(e.writes[i].index, c.writes[i].first) << c.what;
            // The table keeps every expected value as a float, so a flag is written as 1 there and
            // compared through != 0. Unchecking anti-alias therefore expects ppDigitize to be set.
            if (e.writes[i].isBool)
                EXPECT_EQ(e.writes[i].flag, c.writes[i].second != 0) << c.what;
            else
                EXPECT_FLOAT_EQ(e.writes[i].value, c.writes[i].second) << c.what;
        }
    }
    // The air map's own flat follows the row even for a brush that does not
    // store it: changed without a write.
    a.FSupportParams &= ~paintParamBit(ppFlat);
    // The new 30 percent differs from the stored 0.2, so the edit is reported as changed, but with
    // the ppFlat bit removed the list of writes stays empty.
    const SBrushOptEdit flat = brushOptionEdit(a, bocFlat, value(30), false, false);
    EXPECT_TRUE(flat.changed);
    EXPECT_TRUE(flat.writes.empty());
    EXPECT_FALSE(brushOptionEdit(a, bocNone, value(1), false, false).handled);
}

} // namespace
