// The palette's keys offscreen with the program's test clock: tool keys with
// their hold time, auto-repeat and cycling, the brush steps, the density and
// colour keys, and the temporary input modes of held modifier keys.
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "app/MainForm.h"
#include "app/uiLibrary.h"
#include "controls/ColorMngr.h"
#include "controls/NumMngr.h"
#include "paint/paintParam.h"
#include "paint/presetFolders.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "platform/Clock.h"
#include "platform/VirtualKeys.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

namespace {

// The main window's side: a few bindings of the default shortcut set.
struct KeyHost : IToolFormHost {
    // The lookup key is the virtual key, then Shift, Alt and Ctrl; the value is the command
    // number. The modifiers must match exactly: OEM_6 gives 1356 plain and 1373 with Shift, while
    // Shift+A has no entry at all, which the cycling test relies on.
    std::map<std::tuple<int32_t, bool, bool, bool>, int32_t> commands{
        {{'A', false, false, false}, 512},        {{'S', false, false, false}, 528},
        {{'I', false, false, false}, 768},        {{'X', false, false, false}, 816},
        {{'3', false, false, false}, 1346},       {{'E', false, false, false}, 1354},
        {{'R', false, false, false}, 1355},       {{vk::OEM_6, false, false, false}, 1356},
        {{vk::OEM_4, false, false, false}, 1357}, {{vk::OEM_6, true, false, false}, 1373},
        {{'Q', false, false, false}, 1358},       {{'W', false, false, false}, 1359},
        {{'7', false, false, false}, 1371},
    };
    int32_t toggles = 0;
    // Returns 0 for a combination that is not bound, as for 'Z'.
    int32_t commandFromKey(int32_t vkey, bool shift, bool alt, bool ctrl) override {
        const auto it = commands.find({vkey, shift, alt, ctrl});
        return it == commands.end() ? 0 : it->second;
    }
    void toggleToolWindows() override { ++toggles; }
    // The way back from a tool to its key. Any pencil detail answers 'A', but among the erasers
    // only tdEraser5 has a key; 0 means none.
    uint16_t keyOfToolDetail(TToolDetail d) const override {
        switch (toolDetailToToolKind(d)) {
        case tkPencil:
            return 'A';
        case tkEraser:
            return d == tdEraser5 ? 'S' : 0;
        case tkSpuit:
            return 'I';
        default:
            return 0;
        }
    }
    // The pencils form a ring, 5 to 4 to 3 and back to 5. Any other detail is its own successor,
    // so cycling leaves it as it is.
    TToolDetail nextToolDetail(TToolKind, TToolDetail d) const override {
        switch (d) {
        case tdPencil5:
            return tdPencil4;
        case tdPencil4:
            return tdPencil3;
        case tdPencil3:
            return tdPencil5;
        default:
            return d;
        }
    }
};

// Runs a tool form on its own against KeyHost, with a clock that moves only when a test advances
// it. A press without its release stands for a held key, so hold times are exact to the
// millisecond.
class ToolKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        acquireUiLibrary();
        saved = appProfile();
        // The clock and the profile are replaced before make(), so the form is built and shown
        // under the test's settings. The old clock is kept for TearDown.
        prevClock = setClock(&clock);
        CAppProfile& p = appProfile();
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.AutoFreeHand = false;
        p.UseToolShift = true;
        // The hold time in milliseconds that separates a short press from a held one; the numbers
        // in the tests are chosen around it.
        p.ToolShiftStartTime = 250;
        p.ToolFindNext = true;
        p.UseOldShortCut = false;
        p.layerMoveWithCtrlKey = false;
        make();
    }
    // The form goes first, while its clock, its profile and the UI library are still in place;
    // only then are those put back.
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
        releaseUiLibrary();
    }
    // Resetting first destroys an existing form before the next is built; the assignment alone
    // would build the new one while the old still lived.
    void make() {
        form.reset();
        form = std::make_unique<TToolForm>(&host, SPresetFolders{dir.path().string(), std::string(), false});
        form->show();
        form->SetPlayMode(false);
        form->setLastTools();
        form->setNextDetails();
    }
    // A key press as the main window routes it, and its release.
    bool down(uint32_t key, uint16_t shift = 0) {
        // The hook marks a fresh press. A test that wants an auto-repeat, or a second key during a
        // hold, calls ProcessKey without it.
        form->HookKey();
        return form->ProcessKey(key, shift);
    }
    void up() { form->UnhookKey(); }
    // The clock stands still between press and release, so a tap lasts 0 ms and a tool chosen by
    // it stays.
    bool tap(uint32_t key, uint16_t shift = 0) {
        const bool taken = down(key, shift);
        up();
        return taken;
    }

    CAppProfile saved;
    TManualClock clock{5000};
    IClock* prevClock = nullptr;
    ScopedUiServices services;
    TempDir dir;
    KeyHost host;
    std::unique_ptr<TToolForm> form;
};

TEST_F(ToolKeysTest, AToolKeyHeldPastTheTimeLendsItsTool) {
    TToolForm& f = *form;
    ASSERT_EQ(f.ToolMode(), tdPencil5);
    struct Case {
        uint32_t heldMs;
        TToolDetail after;
    } cases[] = {{300, tdPencil5}, {100, tdEraser5}, {250, tdPencil5}, {249, tdEraser5}};
    // The limit itself counts as held: 250 ms gives the pencil back, 249 ms keeps the eraser.
    for (const Case& c : cases) {
        // A short press leaves the eraser selected, so each case has to start again from the
        // pencil.
        f.ChangeToolMode(tdPencil5);
        ASSERT_TRUE(down('S'));
        EXPECT_EQ(f.ToolMode(), tdEraser5) << c.heldMs;
        clock.advance(c.heldMs);
        up();
        EXPECT_EQ(int(f.ToolMode()), int(c.after)) << "held " << c.heldMs << " ms";
        EXPECT_EQ(f.ToolWindowStatus(), 0) << c.heldMs;
    }
}

TEST_F(ToolKeysTest, AKeyReleasedDuringAStrokeReturnsAtTheButtonRelease) {
    TToolForm& f = *form;
    ASSERT_TRUE(down('S'));
    clock.advance(300);
    // With the mouse hooked as for a stroke, the key's release must not change the tool; the
    // return waits for UnhookMouse.
    f.HookMouse();
    up();
    EXPECT_EQ(f.ToolMode(), tdEraser5) << "the stroke keeps its tool";
    f.UnhookMouse();
    EXPECT_EQ(f.ToolMode(), tdPencil5);
    // A second tool key during a shift still returns to the first tool.
    ASSERT_TRUE(down('S'));
    clock.advance(300);
    // Sent without HookKey because S is still down. Were it accepted, the eyedropper would replace
    // the eraser.
    f.ProcessKey('I', 0);
    EXPECT_EQ(f.ToolMode(), tdEraser5) << "a held key swallows other tool keys until released";
    up();
    EXPECT_EQ(f.ToolMode(), tdPencil5);
}

TEST_F(ToolKeysTest, AutoRepeatNeitherCyclesNorRestartsTheTimer) {
    TToolForm& f = *form;
    ASSERT_TRUE(down('A'));
    // The cycle happens on the press itself, before it is known whether the key will be held.
    EXPECT_EQ(f.ToolMode(), tdPencil4) << "the key of the current kind cycles";
    for (int i = 0; i < 5; ++i) {
        clock.advance(60);
        EXPECT_TRUE(f.ProcessKey('A', 0)) << "a repeat is swallowed";
        EXPECT_EQ(f.ToolMode(), tdPencil4);
    }
    // 300 ms since the press, not since the last repeat: the shift fired.
    up();
    // A held key undoes its cycle too, going back to the detail in use before the press.
    EXPECT_EQ(f.ToolMode(), tdPencil5);
}

TEST_F(ToolKeysTest, CyclingFollowsToolFindNextOrShift) {
    TToolForm& f = *form;
    tap('A');
    EXPECT_EQ(f.ToolMode(), tdPencil4);
    tap('A');
    EXPECT_EQ(f.ToolMode(), tdPencil3);
    appProfile().ToolFindNext = false;
    tap('A');
    EXPECT_EQ(f.ToolMode(), tdPencil3) << "the plain key keeps the remembered detail";
    // Shift+A is not bound, so the form has to look the key up again without Shift and take Shift
    // as the wish to cycle. From tdPencil3 the ring leads to tdPencil5.
    tap('A', ssShift);
    EXPECT_EQ(f.ToolMode(), tdPencil5) << "Shift cycles, found through the key without Shift";
    // Going through the eraser makes the next 'A' a change of kind, which restores the remembered
    // pencil and does not cycle.
    tap('S');
    tap('A');
    EXPECT_EQ(f.ToolMode(), tdPencil5) << "from another kind the key brings back its detail";
}

TEST_F(ToolKeysTest, TabTogglesThePaletteWindowsAndPlaybackLeavesOtherKeys) {
    TToolForm& f = *form;
    EXPECT_TRUE(tap(vk::TAB));
    EXPECT_TRUE(tap(vk::TAB));
    EXPECT_EQ(host.toggles, 2);
    EXPECT_FALSE(tap(vk::TAB, ssCtrl));
    EXPECT_EQ(host.toggles, 2);
    ASSERT_TRUE(down(vk::TAB));
    // The repeat is still reported as taken, so it goes no further, but the count moves only by
    // the first press.
    EXPECT_TRUE(f.ProcessKey(vk::TAB, 0));
    up();
    EXPECT_EQ(host.toggles, 3) << "a repeat of Tab does not toggle back";
    f.SetPlayMode(true);
    // 'S' and 'X' are both bound, so it is playback that turns them away; Tab still works.
    EXPECT_FALSE(tap('S'));
    EXPECT_FALSE(tap('X'));
    EXPECT_TRUE(tap(vk::TAB));
    f.SetPlayMode(false);
    // Asked after playback has ended, so the refusal can come only from the missing binding.
    EXPECT_FALSE(tap('Z')) << "an unbound key is not consumed";
}

TEST_F(ToolKeysTest, ColourDensityAndBrushKeys) {
    TToolForm& f = *form;
    const uint32_t fg = f.brushColor();
    ASSERT_TRUE(tap('X'));
    EXPECT_NE(f.brushColor(), fg);
    tap('X');
    EXPECT_EQ(f.brushColor(), fg);

    ASSERT_TRUE(tap('3'));
    // The slider counts in percent and the brush stores a fraction, so 30 becomes 0.3.
    EXPECT_EQ(f.NumToolDens().Value(), 30.0f);
    EXPECT_FLOAT_EQ(f.AliasParam()->FDensity, 0.3f) << "a painting tool's brush takes the density";

    // Three brushes of the pencil's kind.
    TPenMethodListView* list = f.DrpPenMtd();
    ASSERT_TRUE(list->DuplicateItem(1, 0, false));
    ASSERT_TRUE(list->DuplicateItem(2, 0, false));
    // Three after two duplicates means the list began with one brush; the indices below run from 0
    // to 2.
    ASSERT_EQ(list->ItemCount(), 3);
    list->SelectItem(0, true);
    ASSERT_TRUE(tap('E'));
    EXPECT_EQ(list->SelectIndex(), 0) << "nothing before the first brush";
    ASSERT_TRUE(tap('R'));
    EXPECT_EQ(list->SelectIndex(), 1);
    ASSERT_TRUE(tap('R'));
    // At the end of the list the key is still taken, though the selection stays on 2.
    ASSERT_TRUE(tap('R'));
    EXPECT_EQ(list->SelectIndex(), 2) << "nothing after the last brush";
    ASSERT_TRUE(tap('E'));
    EXPECT_EQ(list->SelectIndex(), 1);

    f.ChangeToolMode(tdSpuit);
    // Here the key is not even taken, unlike at the ends of the list.
    EXPECT_FALSE(tap('E')) << "the eyedropper has no brush to step";
    EXPECT_FALSE(tap('R'));
}

TEST_F(ToolKeysTest, RadiusStepsSpanTheSliderAndStopAtItsEnds) {
    TToolForm& f = *form;
    TPaintParam& p = *f.AliasParam();
    // With an image nib the same keys would step the image's scale and leave the radius alone, so
    // the loop below would never reach its end.
    ASSERT_FALSE(p.FUseShapeImage);
    p.setRadius(0.1f);
    ASSERT_TRUE(tap(vk::OEM_4));
    EXPECT_FLOAT_EQ(f.AliasParam()->FRadius, 0.1f) << "Prev at the minimum";
    int presses = 0;
    // The cap on presses ends the loop should a step stop short of 500; the count check after it
    // then fails and the test does not hang.
    while (f.AliasParam()->FRadius < 500.0f && presses < 100) {
        tap(vk::OEM_6);
        ++presses;
    }
    // About 36 presses lead from 0.1 to 500; a press either way allows for rounding in the steps.
    EXPECT_GE(presses, 35);
    EXPECT_LE(presses, 37);
    EXPECT_FLOAT_EQ(f.AliasParam()->FRadius, 500.0f);
    tap(vk::OEM_6);
    EXPECT_FLOAT_EQ(f.AliasParam()->FRadius, 500.0f) << "Next at the maximum";
    // The minimum radius takes big steps of its own model.
    f.AliasParam()->setMinRadius(0.0f);
    tap(vk::OEM_6, ssShift);
    // From 0, one big step adds a tenth of the model's Amount. The radius, still at 500, must not
    // move with it.
    EXPECT_FLOAT_EQ(f.AliasParam()->FMinRadius, f.NumNibMinRad().Amount * 10 / 100);
    EXPECT_FLOAT_EQ(f.AliasParam()->FRadius, 500.0f);
}

TEST_F(ToolKeysTest, AnImageNibStepsItsScaleAroundOneHundredPercent) {
    TToolForm& f = *form;
    TPenMethodListView* list = f.DrpPenMtd();
    const std::vector<uint8_t> nib(64 * 64, 255);
    (void)list;
    f.AliasParam()->SetShapeImage(nib.data(), sSize{64, 64});
    ASSERT_TRUE(f.AliasParam()->FUseShapeImage);
    f.AliasParam()->setShapeImageScale(1.0f);
    // Remembered to show that an image nib is sized by its scale alone.
    const float radius = f.AliasParam()->FRadius;
    tap(vk::OEM_6);
    const float up = f.AliasParam()->FShapeImageScale;
    EXPECT_GT(up, 1.0f);
    EXPECT_EQ(f.AliasParam()->FRadius, radius) << "the radius is not the nib's size";
    tap(vk::OEM_4);
    EXPECT_NEAR(f.AliasParam()->FShapeImageScale, 1.0f, 1e-5f) << "one step back is 100 % again";
    // The slider must stand where 100 % lies between its ends, as a fraction of the range, so the
    // steps have to reach the slider's model as well as the brush.
    EXPECT_NEAR(f.NumNibShpScl().Position(),
                (100 - f.NumNibShpScl().ValueMin()) /
                    (f.NumNibShpScl().ValueMax() - f.NumNibShpScl().ValueMin()),
                1e-6f);
}

TEST_F(ToolKeysTest, RotationStepsWrapAndStrokeMethodsStayInRange) {
    TToolForm& f = *form;
    f.AliasParam()->setRotation(170.0f);
    tap('Q');
    // A step is 15 degrees: 170 + 15 is 185, which wraps to -175. The step back reaches -190 and
    // wraps to 170 again.
    EXPECT_FLOAT_EQ(f.AliasParam()->FRotation, -175.0f);
    tap('W');
    EXPECT_FLOAT_EQ(f.AliasParam()->FRotation, 170.0f);

    ASSERT_TRUE(tap('7'));
    EXPECT_EQ(f.SubPaintMode(), spmDrawPolygon);
    EXPECT_EQ(f.toolSubKind(), subPaintModeToToolSubKind(spmDrawPolygon));
    // A value outside the stroke methods is refused, and both the method and the sub kind derived
    // from it stay as they were.
    EXPECT_FALSE(f.SetStrokeOpt(7));
    EXPECT_EQ(f.SubPaintMode(), spmDrawPolygon);
    EXPECT_EQ(f.toolSubKind(), subPaintModeToToolSubKind(spmDrawPolygon));
    f.SetStrokeOpt(spmDrawLocus);
    EXPECT_EQ(f.toolSubKind(), tskDrawLocus);
}

TEST_F(ToolKeysTest, HeldModifiersGiveTemporaryModesAndPlaybackRefusesEditingOnes) {
    TToolForm& f = *form;
    RecordingUiServices& ui = services.ui;
    eSYSMODE m;
    int32_t s;
    // Only the return value counts here; m and s are not read.
    EXPECT_FALSE(f.CheckSysMode(m, s)) << "without a window nothing";
    // The hook swaps the sub kind for one button operation and back.
    f.HookSysMode(SYSMODE_GRABBER, 0);
    EXPECT_EQ(f.toolSubKind(), tskGrabberPosition);
    // The second hook is ignored, not stacked, so the single unhook below leads straight back to
    // the pencil's own sub kind.
    f.HookSysMode(SYSMODE_ZOOM, 1);
    EXPECT_EQ(f.toolSubKind(), tskGrabberPosition) << "one hook at a time";
    f.UnhookSysMode();
    EXPECT_EQ(f.toolSubKind(), tskDrawLocus);
    // During playback a mode that edits is refused; the hand is not.
    f.SetPlayMode(true);
    const TToolSubKind before = f.toolSubKind();
    f.HookSysMode(SYSMODE_DRAG, 0);
    EXPECT_EQ(f.toolSubKind(), before);
    // A refused mode leaves no hook behind, so the grabber can be hooked next without an unhook
    // between.
    EXPECT_FALSE(f.ToolWindowStatus() & twsHookSysMode);
    f.HookSysMode(SYSMODE_GRABBER, 0);
    EXPECT_EQ(f.toolSubKind(), tskGrabberPosition);
    f.UnhookSysMode();
    (void)ui;
}

// The whole road: keys sent to a document window of the main window reach
// the palette in its order (hooked, offered to the shortcuts and the window,
// processed, unhooked), and a held Space turns a press into the hand.
class ToolKeysRoad : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.UseToolShift = true;
        p.ToolShiftStartTime = 250;
        p.UseOldShortCut = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        // A failed assertion here skips the test body, but TearDown still runs and restores the
        // clock and the profile.
        ASSERT_TRUE(form->createNewPaper(400, 300, "t", true, 72));
        win = form->AC();
        ASSERT_NE(win, nullptr);
        // Waits for the merge thread to finish with the new document, so that no work left from
        // its creation overlaps the keys and drags of the test.
        ASSERT_TRUE(win->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
        // Key events go to the window with the focus, so the document window has to hold it before
        // a test starts.
        win->setFocus();
    }
    void TearDown() override {
        // The form goes while the test clock is still set; the window pointer came from the form
        // and is not used after this.
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TDrawWindow* win = nullptr;
};

TEST_F(ToolKeysRoad, AHeldToolKeyThroughTheMainWindowLendsItsTool) {
    TToolForm* f = form->toolForm();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->window(), win);
    const TToolDetail before = f->ToolMode();
    ASSERT_EQ(toolDetailToToolKind(before), tkPencil);
    TColor32 white{};
    white.R = white.G = white.B = white.A = 255;
    // The swap can be seen only if the two colours differ, so the background is made white and the
    // check below makes sure that the pen is not.
    f->setBackgroundColor(color32ToPickerColor(white));
    const uint32_t fg = f->brushColor();
    ASSERT_NE(fg, 0xFFFFFFu);
    QTest::keyClick(win, Qt::Key_X);
    EXPECT_NE(f->brushColor(), fg) << "X swaps the colours";
    QTest::keyClick(win, Qt::Key_X);
    ASSERT_EQ(f->brushColor(), fg);
    QTest::keyPress(win, Qt::Key_S);
    EXPECT_EQ(toolDetailToToolKind(f->ToolMode()), tkEraser);
    // 300 ms is past the 250 set above, so the release gives the pencil back; the 100 ms further
    // down are not.
    clock.advance(300);
    QTest::keyRelease(win, Qt::Key_S);
    EXPECT_EQ(int(f->ToolMode()), int(before)) << "held past the time: the tool was lent";
    EXPECT_EQ(f->ToolWindowStatus(), 0);

    QTest::keyPress(win, Qt::Key_S);
    clock.advance(100);
    QTest::keyRelease(win, Qt::Key_S);
    EXPECT_EQ(toolDetailToToolKind(f->ToolMode()), tkEraser) << "a short press keeps it";
}

TEST_F(ToolKeysRoad, SpaceHeldOverTheDocumentDragsTheViewWithTheHand) {
    TToolForm* f = form->toolForm();
    ASSERT_NE(f, nullptr);
    win->ChangeZoom(144000, false);
    win->updateEventProcs(false);
    QCoreApplication::processEvents();
    const QPoint p(120, 90);
    // The paper point under the pointer before the drag, which the hand must keep under it.
    const sFPos grabbed = win->view.ViewPos2PaperPos(sPos{p.x(), p.y()}, 0);
    // The test sends the window no key event for Space; it is only marked as held in the recording
    // services, and the mouse press has to find it there.
    services.ui.pressKey(vk::SPACE);
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(f->toolSubKind(), tskGrabberPosition);
    EXPECT_EQ(win->currentSysMode(), SYSMODE_GRABBER);
    clock.advance(20);
    QTest::mouseMove(win, p + QPoint(-30, -20));
    // The pointer has moved by (-30, -20), so the view must have scrolled by as much for the same
    // paper point to lie under it.
    const sFPos under = win->view.ViewPos2PaperPos(sPos{p.x() - 30, p.y() - 20}, 0);
    EXPECT_FLOAT_EQ(under.x, grabbed.x) << "the picture follows the pointer";
    EXPECT_FLOAT_EQ(under.y, grabbed.y);
    // The button is released while Space is still held, and the hand ends with the button
    // operation it was lent for.
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p + QPoint(-30, -20));
    services.ui.releaseKey(vk::SPACE);
    EXPECT_EQ(f->toolSubKind(), tskDrawLocus) << "the pencil is back after the release";
    EXPECT_EQ(win->currentSysMode(), SYSMODE_PAINT);
}

} // namespace
