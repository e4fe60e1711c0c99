// The option frames of seed fill, the magic wand and the layer move: which
// settings the seed-fill frame shows and writes by tool, the layer move
// frame's key box by key scheme, and its button placing a pending move.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "controls/NumMngr.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "options/FrameOptSeedFill.h"
#include "palette/ToolForm.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {
// Runs the seed-fill and layer-move option frames inside a real main form that holds a 120 x 80
// paper. Each test picks a tool through the palette, which swaps the frame in the option host and
// loads it from the global profile; the test then edits a control and reads the profile, or drags
// on the canvas. The profile and the clock are shared by the whole process, so SetUp keeps the old
// ones and TearDown puts them back. Settings must be in place before the form is created.
class ToolOptionPane : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.UseOldOptionView = false;
        p.DrawToolAutoSave = false;
        p.UseOldShortCut = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        // Fill and wand get different values for each pair (10 and 20, 0 and 1, false and true),
        // so a frame that loaded the wrong tool's settings shows it at once.
        p.fillLimit = 10;
        p.wandLimit = 20;
        p.fillTarget = 0;
        p.wandTarget = 1;
        p.fillAntiAlias = false;
        p.wandAntiAlias = true;
        // setClock hands back the clock it replaces; TearDown needs that pointer because the
        // manual clock is a member and dies with the fixture.
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        f = form->toolForm();
        // A failed ASSERT here makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(form->createNewPaper(120, 80, "t", true, 72));
        ASSERT_NE(f->FrameOptSeedFill(), nullptr);
        ASSERT_NE(f->FrameOptLayerMove(), nullptr);
    }
    void TearDown() override {
        // The form goes first, while the manual clock is still installed. Restoring the profile
        // last also undoes whatever was written to it up to then.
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

TEST_F(ToolOptionPane, TheSeedFillFrameShowsTheFillsOrTheWandsSettings) {
    TFrameOptSeedFill& frame = *f->FrameOptSeedFill();
    // The wand comes first and the fill second, so the second switch has to replace values already
    // on show: 20 becomes 10 and both boxes lose their ticks.
    f->ChangeToolMode(tdMagicWand);
    ASSERT_EQ(f->OptionFrameKind(), ofkSeedFill);
    ASSERT_TRUE(frame.isVisibleTo(f->OptionHost()));
    EXPECT_FALSE(frame.DensRow().isVisible()) << "the wand has no opacity";
    EXPECT_EQ(int32_t(frame.NumMngrColorDiff().Value()), 20);
    // The box mirrors the target setting: ticked for the wand's 1, clear for the fill's 0.
    EXPECT_TRUE(frame.chkDispImage()->isChecked());
    EXPECT_TRUE(frame.chkAntiAlias()->isChecked());

    f->ChangeToolMode(tdSeedFill);
    EXPECT_TRUE(frame.DensRow().isVisible());
    EXPECT_EQ(int32_t(frame.NumMngrColorDiff().Value()), 10);
    EXPECT_FALSE(frame.chkDispImage()->isChecked());
    EXPECT_FALSE(frame.chkAntiAlias()->isChecked());

    // A sub kind of another tool loads nothing.
    frame.initView(tskDrawLocus);
    // Both the remembered sub kind and the tolerance must survive the foreign call, since later
    // edits are stored according to the tool the frame believes it serves.
    EXPECT_EQ(frame.subKind(), tskSeedFill);
    EXPECT_EQ(int32_t(frame.NumMngrColorDiff().Value()), 10);
}

TEST_F(ToolOptionPane, TheToleranceWritesTheSettingOfTheFramesToolOnly) {
    TFrameOptSeedFill& frame = *f->FrameOptSeedFill();
    f->ChangeToolMode(tdMagicWand);
    frame.NumMngrColorDiff().setValue(77);
    // The handler is called directly with the address of the control that changed. With the wand
    // active, 77 lands in wandLimit and fillLimit keeps its 10.
    frame.ValueChange(&frame.NumMngrColorDiff());
    EXPECT_EQ(appProfile().wandLimit, 77);
    EXPECT_EQ(appProfile().fillLimit, 10);
    // The wand's target of 1 loaded the box as ticked, so this is a real change; Qt emits no
    // toggled signal when a box is set to the state it already has.
    frame.chkDispImage()->setChecked(false);
    EXPECT_EQ(appProfile().wandTarget, 0);
    EXPECT_EQ(appProfile().fillTarget, 0);

    // With the pencil the frame is hidden and its edits write nothing.
    f->ChangeToolMode(tdPencil5);
    // 5 differs from both stored limits, 77 and 10, so a write to either one would be noticed.
    frame.NumMngrColorDiff().setValue(5);
    frame.ValueChange(&frame.NumMngrColorDiff());
    EXPECT_EQ(appProfile().wandLimit, 77);
    EXPECT_EQ(appProfile().fillLimit, 10);
}

TEST_F(ToolOptionPane, TheOpacityReachesTheVisibleSeedFillFrame) {
    f->ChangeToolMode(tdSeedFill);
    // This goes the other way round: the palette sets the opacity and the frame's own control has
    // to follow.
    ASSERT_TRUE(f->SetToolDensity(50));
    EXPECT_EQ(int32_t(f->FrameOptSeedFill()->NumMngrDens().Value()), 50);
}

TEST_F(ToolOptionPane, TheLayerMoveKeyBoxFollowsTheKeyScheme) {
    TFrameOptLayerMove& frame = *f->FrameOptLayerMove();
    struct Case {
        bool old;
        const char* text;
    } cases[] = {{true, "Shift+Ctrl でレイヤー移動にシフト"}, {false, "Ctrl でレイヤー移動にシフト"}};
    for (const Case& c : cases) {
        appProfile().UseOldShortCut = c.old;
        // The caption is refreshed by initView, so the frame is initialised again after each
        // change of the scheme. The last row leaves the scheme as SetUp had it.
        frame.initView();
        EXPECT_EQ(frame.checkLayerMoveWithKey()->text(), QString::fromUtf8(c.text));
    }
    f->ChangeToolMode(tdLayerMove);
    ASSERT_EQ(f->OptionFrameKind(), ofkLayerMove);
    // The new state is derived from the stored setting, so the check does not depend on the
    // profile's default.
    frame.checkLayerMoveClickSelect()->setChecked(!appProfile().layerMoveClickSelect);
    EXPECT_EQ(appProfile().layerMoveClickSelect, frame.checkLayerMoveClickSelect()->isChecked());
}

TEST_F(ToolOptionPane, TheLayerMoveButtonPlacesAPendingMove) {
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->createLayer(LM_STD));
    TPaper& P = *w->paper;
    // Paints a block over x 10 to 29 and y 10 to 19, giving the move something to pick up; the
    // drag below starts inside it.
    ASSERT_TRUE(
        P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{10, 10}, sFPos{29, 19}, true, true));
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    f->ChangeToolMode(tdLayerMove);
    TFrameOptLayerMove& frame = *f->FrameOptLayerMove();
    // Choosing the tool alone leaves nothing to place, so the button starts disabled.
    EXPECT_FALSE(frame.btnExecute()->isEnabled());
    // Mouse events need view coordinates. The two points lie ten paper pixels apart on the same
    // row.
    const sPos a = w->view.PaperPos2ViewPosInt(sFPos{15, 15}, 0),
               b = w->view.PaperPos2ViewPosInt(sFPos{25, 15}, 0);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(a.x, a.y));
    QTest::mouseMove(w, QPoint(b.x, b.y));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(b.x, b.y));
    // Releasing the mouse does not place the layer; the moved object stays pending until the
    // button is pressed.
    ASSERT_TRUE(w->hasDragMoveObject());
    // Refreshing the palette and the menus asks whether commands may run;
    // asking records nothing.
    f->ChangeToolMode(tdLayerMove);
    form->updateActions();
    ASSERT_TRUE(w->hasDragMoveObject());
    EXPECT_TRUE(frame.btnExecute()->isEnabled());
    // The click goes through the real button, so it also covers the wiring from the frame to the
    // window that holds the pending object.
    QTest::mouseClick(frame.btnExecute(), Qt::LeftButton);
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_FALSE(frame.btnExecute()->isEnabled());
    // Lets the merge thread settle before TearDown destroys the form.
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
}
