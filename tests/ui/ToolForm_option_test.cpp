// The option pane of the tool palette through the main window: which frame a
// tool's sub kind shows, the pane's caption and menu, the fixed size during a
// free transform, and the brush option panel's edits written into the brush
// being edited, saved at once when asked and painted by the next stroke.
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "controls/GraphicTrackbar.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "options/FrameOptBrushUtil.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "panes/QsDockView.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

namespace {

class OptionPane : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.AutoFreeHand = false;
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
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->FrameOptBrush(), nullptr);
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    TDrawWindow* newDocument() {
        EXPECT_TRUE(form->createNewPaper(120, 80, "t", true, 72));
        TDrawWindow* w = form->AC();
        if (w) settle(w);
        return w;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    // Opaque pixels of the first layer.
    int32_t covered(TDrawWindow* w) {
        const CLayerData& la = *w->paper->getLayerData(0);
        int32_t n = 0;
        for (int32_t y = 0; y < la.imageTC->imageSize.y; ++y)
            for (int32_t x = 0; x < la.imageTC->imageSize.x; ++x)
                n += (la.imageTC->getColor(x, y) >> 24) != 0;
        return n;
    }
    void stroke(TDrawWindow* w, sFPos at) {
        w->updateEventProcs(false);
        dragThrough(w, clock, at, QPoint(7, 0), 6);
        settle(w);
    }
    TFrameOptBrush& rows() { return *f->FrameOptBrush()->FrameOptBrush(); }
    CPenMethodObj* preset() { return f->PenMtdMngr()->getCurObj(); }
    float presetRadius() {
        TPaintParam stored(pmPencil5);
        EXPECT_TRUE(stored.Read(preset()));
        return stored.FRadius;
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TToolForm* f = nullptr;
};

TEST_F(OptionPane, TheSubKindChoosesTheFrameAndTheToolNamesThePane) {
    f->ChangeToolMode(tdAirBrush5);
    ASSERT_EQ(f->ToolMode(), tdAirBrush5);
    TFrameOptBrushUtil& panel = *f->FrameOptBrush();
    EXPECT_EQ(f->OptionFrameKind(), ofkBrush);
    EXPECT_TRUE(panel.isVisibleTo(f->OptionHost()));
    EXPECT_EQ(panel.PaintMode(), pmAirBrush5);
    EXPECT_EQ(f->OptionCaption(), QString::fromStdString(toolNameOf(tdAirBrush5)));
    EXPECT_TRUE(f->OptionHasMenu());

    // An update that is not asked for changes nothing.
    f->SetToolSubMode(tskTrim);
    f->UpdateOptionView(false);
    EXPECT_EQ(f->OptionFrameKind(), ofkBrush);
    EXPECT_TRUE(panel.isVisibleTo(f->OptionHost()));

    struct Case {
        TToolSubKind sk;
        TOptionFrameKind kind;
    } cases[] = {{tskChangePenSize, ofkBrush}, {tskDrawRectangle, ofkBrush}, {tskDrawLocus, ofkBrush},
                 {tskFillText, ofkNone},       {tskTrim, ofkNone},           {tskZoomIn, ofkNone},
                 {tskSeedErase, ofkSeedFill},  {tskRuler, ofkNone}};
    for (const Case& c : cases) {
        f->SetToolSubMode(c.sk);
        f->UpdateOptionView(true);
        EXPECT_EQ(f->OptionFrameKind(), c.kind) << int(c.sk);
        EXPECT_EQ(panel.isVisibleTo(f->OptionHost()), c.kind == ofkBrush) << int(c.sk);
    }

    // Only painting tools and the gradient have the pane's menu.
    struct MenuCase {
        TToolDetail d;
        bool menu;
    } menus[] = {{tdPencil3, true},   {tdGradient, true}, {tdSelectRectangle, false},
                 {tdSeedFill, false}, {tdSpuit, false},   {tdBurn4, true}};
    for (const MenuCase& c : menus) {
        f->ChangeToolMode(c.d);
        EXPECT_EQ(f->OptionHasMenu(), c.menu) << int(c.d);
        EXPECT_EQ(f->OptionCaption(), QString::fromStdString(toolNameOf(c.d))) << int(c.d);
    }
}

TEST_F(OptionPane, AFreeTransformFixesThePaneOnceAndGivesItsSizeBack) {
    // What is fixed is the pane the frames sit in, where there is one.
    QWidget* host = f->FOptionView ? static_cast<QWidget*>(f->FOptionView) : f->OptionHost();
    host->resize(260, 500);
    f->ChangeToolMode(tdPencil5);
    for (int32_t i = 0; i < 2; ++i) {
        f->SetToolSubMode(tskTransformLayer);
        f->UpdateOptionView(true);
        EXPECT_EQ(host->size(), QSize(210, 340));
        EXPECT_EQ(host->minimumSize(), host->maximumSize()) << "fixed";
        EXPECT_EQ(f->OptionCaption(), QString::fromUtf8("自由変形"));
        EXPECT_FALSE(f->OptionHasMenu());
    }
    f->SetToolSubMode(tskDrawLocus);
    f->UpdateOptionView(true);
    EXPECT_EQ(host->size(), QSize(260, 500));
    EXPECT_NE(host->minimumSize(), host->maximumSize());
}

TEST_F(OptionPane, ARadiusEditIsSavedAtOnceAndTheNextStrokeIsWider) {
    appProfile().DrawToolAutoSave = true;
    f->ChangeToolMode(tdPencil5);
    TDrawWindow* a = newDocument();
    ASSERT_NE(a, nullptr);
    f->ChangeToolMode(tdPencil5);
    const float before = f->AliasParam()->FRadius;
    stroke(a, sFPos{10, 20});
    const int32_t thin = covered(a);
    ASSERT_GT(thin, 0);

    // The radius slider, dragged as the mouse does.
    TLabeledGraphicTrackbar& slider = *rows().Row(borMaxRadius).slider;
    const float target = before * 4 + 4;
    TNumMngr& model = rows().Num(borMaxRadius);
    TNumMngr probe;
    probe.SetValues(target, model.ValueMin(), model.ValueMax());
    probe.UseCenter = true;
    probe.setValueCenter(model.ValueCenter());
    slider.SetPosition(probe.Position());
    const float radius = model.Value();
    EXPECT_NE(radius, before);
    EXPECT_EQ(f->AliasParam()->FRadius, radius);
    EXPECT_EQ(presetRadius(), radius) << "saved into the preset at once";
    EXPECT_EQ(f->Stroke()->m_penWidth, radius) << "the shared brush paints with it";

    const int32_t beforeSecond = covered(a);
    stroke(a, sFPos{10, 55});
    EXPECT_GT(covered(a) - beforeSecond, thin) << "the wider nib covers more";

    // The saved collection read back holds the new radius.
    const std::string file = dir.file("saved.pmt");
    ASSERT_EQ(f->PenMtdMngr()->save(file), 0);
    CPenMethodMngr back;
    int32_t missing = 0;
    ASSERT_EQ(back.loadBrushCollection(file, false, missing), 0);
    EXPECT_EQ(missing, 0);
    bool found = false;
    for (int32_t i = 0; i < back.count(); ++i) {
        TPaintParam p(pmPencil5);
        if (p.Read(back.getObj(i)) && p.FMode == pmPencil5 && p.FItemName == f->AliasParam()->FItemName)
            found = found || p.FRadius == radius;
    }
    EXPECT_TRUE(found);
}

TEST_F(OptionPane, OnlyRealDifferencesOfSupportedValuesReachTheBrush) {
    appProfile().DrawToolAutoSave = true;
    f->ChangeToolMode(tdPencil5);
    TPaintParam& alias = *f->AliasParam();
    ASSERT_TRUE(hasPaintParam(alias.FSupportParams, ppDensity));

    // An equal value neither marks nor saves: the alias is edited behind the
    // panel's back, then the panel shows that same value.
    const float stored = presetRadius();
    f->DrpPenMtd()->SetAliasParam(ppRadius, stored + 3);
    ASSERT_EQ(presetRadius(), stored) << "a direct edit is not saved";
    rows().Num(borMaxRadius).setValue(stored + 3);
    EXPECT_EQ(presetRadius(), stored) << "the same value is no edit";
    rows().Num(borMaxRadius).setValue(stored + 4);
    EXPECT_EQ(presetRadius(), stored + 4);

    // Anti-alias toggled always counts for a mode that digitizes.
    ASSERT_TRUE(hasPaintParam(alias.FSupportParams, ppDigitize));
    QCheckBox& aa = *f->FrameOptBrush()->FrameOptStroke()->chkAntiAlias();
    const bool digitized = alias.FDigitize;
    aa.setChecked(digitized);
    EXPECT_EQ(alias.FDigitize, !digitized);
    TPaintParam p(pmPencil5);
    ASSERT_TRUE(p.Read(preset()));
    EXPECT_EQ(p.FDigitize, !digitized);

    // A brush whose mode offers no density keeps it when the density row
    // moves (every mode offers it today, so the brush is narrowed here).
    const TPaintParamTypes offered = alias.FSupportParams;
    alias.FSupportParams &= ~paintParamBit(ppDensity);
    const float dens = alias.FDensity;
    rows().Num(borDensity).setValue(dens * 100 == 40 ? 60 : 40);
    EXPECT_EQ(alias.FDensity, dens);
    EXPECT_EQ(rows().Num(borDensity).Value(), dens * 100) << "the row shows the brush again";
    alias.FSupportParams = offered;

    // A change arriving while another is applied is ignored: the list's
    // change event, fired by the radius write, brings a spacing edit along.
    f->ChangeToolMode(tdPencil5);
    const float space = f->AliasParam()->FSpace;
    auto original = f->DrpPenMtd()->OnChange;
    bool injected = false;
    f->DrpPenMtd()->OnChange = [&](TQsListView& v) {
        if (!injected) {
            injected = true;
            rows().Num(borSpace).setValue(space * 100 + 7);
        }
        original(v);
    };
    rows().Num(borMaxRadius).setValue(f->AliasParam()->FRadius + 1);
    f->DrpPenMtd()->OnChange = original;
    EXPECT_TRUE(injected);
    EXPECT_EQ(f->AliasParam()->FSpace, space);
    EXPECT_EQ(rows().Num(borSpace).Value(), space * 100) << "the panel shows the brush again";
}

TEST_F(OptionPane, TheWheelOverTheDocumentZoomsItWhileThePanelHasTheFocus) {
    f->ChangeToolMode(tdPencil5);
    TDrawWindow* a = newDocument();
    ASSERT_NE(a, nullptr);
    QWidget* host = f->OptionHost();
    host->show();
    TFrameOptBrushUtil& panel = *f->FrameOptBrush();
    panel.setFocus();
    const int32_t scale = a->view.FViewScale;
    const QPoint over = a->mapToGlobal(a->rect().center());
    TCategoryPanelGroup& group = *panel.CategoryPanelGroupBrush();
    const int32_t scroll = group.scrollPosition();
    QWheelEvent up(QPointF(10, 10), QPointF(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(group.viewport(), &up);
    EXPECT_NE(a->view.FViewScale, scale) << "the document zoomed";
    EXPECT_EQ(group.scrollPosition(), scroll);
    host->hide();
}

TEST_F(OptionPane, MethodKeysButtonsAndBrushesOfAnotherKindReachThePanel) {
    f->ChangeToolMode(tdPencil5);
    QWidget* host = f->OptionHost();
    host->show();
    TFrameOptStrokeMethod& methods = *f->FrameOptBrush()->FrameOptStrokeMethod();
    ASSERT_TRUE(f->SetStrokeOpt(spmDrawEllipse));
    EXPECT_EQ(methods.getSubMode(), tskDrawEllipse);
    QTest::mouseClick(methods.Button(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(f->toolSubKind(), tskDrawLine);
    EXPECT_EQ(f->SubPaintMode(), spmDrawLine);

    // A watercolour brush chosen in the brush pane shows its effect rows.
    ASSERT_FALSE(rows().Row(borReach).isVisible());
    int32_t index = -1;
    for (int32_t i = 0; i < f->PenMtdMngr()->count() && index < 0; ++i) {
        TPaintMode m;
        if (paintModeOfPenMethod(m, f->PenMtdMngr()->getObj(i)) && m == pmWaterColor5) index = i;
    }
    ASSERT_GE(index, 0);
    f->LstPenMtd()->setShowAll(true);
    f->LstPenMtd()->setSelectIndex(index);
    ASSERT_EQ(f->ToolMode(), tdWaterColor5);
    EXPECT_EQ(f->FrameOptBrush()->PaintMode(), pmWaterColor5);
    EXPECT_TRUE(rows().Row(borReach).isVisible());
    EXPECT_EQ(rows().Num(borReach).Value(), f->AliasParam()->FEffect3);
    host->hide();
}

// Not a check: pictures of the option pane for a person to look at, written
// where ZUL_SCREENSHOT_DIR says (best under a real X server).
TEST_F(OptionPane, PicturesOfThePaneForThreeBrushesAndAWiderStroke) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    QWidget* host = f->OptionHost();
    host->resize(220, 520);
    host->move(form->x() + form->width() + 10, form->y());
    host->show();
    auto shoot = [&](const char* name) {
        QCoreApplication::processEvents();
        QTest::qWait(100);
        host->grab().save(QString(shots) + "/" + name);
    };
    f->ChangeToolMode(tdPencil5);
    shoot("option_pencil.png");
    f->ChangeToolMode(tdWaterColor5);
    shoot("option_watercolor.png");
    f->ChangeToolMode(tdAirBrush5);
    TDrawWindow* a = newDocument();
    ASSERT_NE(a, nullptr);
    f->ChangeToolMode(tdAirBrush5);
    stroke(a, sFPos{10, 20});
    rows().Num(borMaxRadius).setValue(f->AliasParam()->FRadius * 3 + 6);
    stroke(a, sFPos{10, 55});
    shoot("option_airbrush.png");
    form->grab().save(QString(shots) + "/option_airbrush_stroke.png");
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QString(shots) + "/option_screen.png");
}

TEST_F(OptionPane, TheOptionPaneTakesTheHostAndFollowsTheTool) {
    TQsDockView pane;
    QMenu popOption;
    pane.resize(230, 400);
    f->AttachOptionView(&pane, &popOption);
    EXPECT_EQ(f->OptionHost()->parentWidget(), &pane);
    struct Case {
        TToolDetail d;
        bool menu;
    } cases[] = {{tdWaterColor5, true}, {tdSelectEllipse, false}, {tdGradient, true}};
    for (const Case& c : cases) {
        f->ChangeToolMode(c.d);
        EXPECT_EQ(pane.Caption(), QString::fromStdString(toolNameOf(c.d))) << int(c.d);
        EXPECT_EQ(pane.PopupMenu(), c.menu ? &popOption : nullptr) << int(c.d);
    }
    // During a free transform the pane itself is held at its fixed size.
    f->SetToolSubMode(tskTransformSelection);
    f->UpdateOptionView(true);
    EXPECT_EQ(pane.size(), QSize(210, 340));
    EXPECT_EQ(pane.Caption(), QString::fromUtf8("自由変形"));
    f->SetToolSubMode(tskGradient);
    f->UpdateOptionView(true);
    EXPECT_EQ(pane.size(), QSize(230, 400));
    // Given back, the host is the palette's again.
    f->AttachOptionView(nullptr, nullptr);
    EXPECT_EQ(f->OptionHost()->parentWidget(), nullptr);
    // A pane freed with the host in it takes the frames along; the palette
    // then has none to update and frees nothing twice.
    auto* gone = new TQsDockView;
    f->AttachOptionView(gone, nullptr);
    delete gone;
    EXPECT_EQ(f->OptionHost(), nullptr);
    EXPECT_EQ(f->FrameOptBrush(), nullptr);
    f->ChangeToolMode(tdPencil5);
    f->UpdateOptionView(true);
    // The brush still reaches the shared stroke without them.
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    f->DrpPenMtd()->SetAliasParam(ppRadius, 7.0f);
    EXPECT_EQ(f->Stroke()->m_penWidth, 7.0f);
}

} // namespace
