// The main window's actions follow the live windows and documents: without a
// document only the file commands run, undo comes with the first change,
// the idle loop brings the actions up to date by itself, and a trigger asks
// the rule again before anything runs.
#include "document/Paper.h"

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <QMenuBar>
#include <gtest/gtest.h>

#include <functional>

#include <memory>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "document/Layer.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

namespace {

// The fixture builds a real main window for each test under a manual clock and a profile that it
// puts back afterwards. A test changes state through newDocument, stroke or a direct call on the
// window, lets the merge thread settle, calls updateActions and then reads the flags on the
// actions.
class MainFormEnableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The profile and the untitled counter are global, so they are copied before the lines
        // below or any new document change them.
        savedProfile = appProfile();
        savedUntitled = untitledDocumentCounter();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().mainWinMax = false;
        // The manual clock goes in before the window is built, so nothing in the window's setup
        // reads the real one. The clock it replaces is kept for TearDown.
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        // The window goes first, while the manual clock is still installed. Anything its
        // destruction writes to the profile is then overwritten by the restore below.
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
        untitledDocumentCounter() = savedUntitled;
    }
    // Returns null when the paper is refused or no window is active afterwards, so callers assert
    // on the result. It relies on the new window being the active one.
    TDrawWindow* newDocument() {
        if (!form->createNewPaper(300, 200, "", false, 300)) return nullptr;
        TDrawWindow* w = form->AC();
        if (w) settle(w);
        return w;
    }
    void settle(TDrawWindow* w) {
        // A failed ASSERT leaves this helper alone and not the test calling it: the failure is
        // recorded and the caller runs on. The events are processed after the wait, so whatever
        // was queued for the main thread by then is delivered before a test looks.
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    // A drag with the mouse across the first layer.
    void stroke(TDrawWindow* w) {
        w->updateEventProcs(false);
        dragThrough(w, clock, sFPos{60, 50}, QPoint(8, 4), 6);
        settle(w);
    }
    // Reads the flag as it was last set and does not ask the rule, so a test calls updateActions
    // first unless it is checking another way of updating.
    bool enabled(eMainAction a) const { return form->action(a)->isEnabled(); }

    CAppProfile savedProfile;
    int32_t savedUntitled = 0;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(MainFormEnableTest, WithoutADocumentOnlyTheFileCommandsRun) {
    form->updateActions();
    // The actions share one expectation, so the streamed name tells which of them failed. The
    // table is indexed by the enum value and must keep its order.
    for (eMainAction a : {ActFileNew, ActFileOpen, ActEventOpen, ActFileExit})
        EXPECT_TRUE(enabled(a)) << kMainActionDefs[a].name;
    for (eMainAction a :
         {ActFileSave, ActFileSaveAs, ActFileClose, ActFileRevert, ActEditUndo, ActEditRedo, ActEditUndoClear,
          ActViewZoomI, ActViewRot90, ActViewSel, actWindowCascade, actWindowMinimizeAll, ActLyrNew})
        EXPECT_FALSE(enabled(a)) << kMainActionDefs[a].name;
}

TEST_F(MainFormEnableTest, UndoComesWithTheFirstStrokeAndRedoWithTheFirstUndo) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    form->updateActions();
    EXPECT_FALSE(enabled(ActEditUndo)) << "a fresh document has nothing to undo";
    EXPECT_FALSE(enabled(ActEditRedo));
    EXPECT_FALSE(enabled(ActEditUndoClear));
    for (eMainAction a : {ActFileNew, ActFileClose, ActFileSave, ActFileSaveAs, ActViewZoomI, ActViewRot90})
        EXPECT_TRUE(enabled(a)) << kMainActionDefs[a].name;
    EXPECT_FALSE(enabled(ActFileRevert)) << "no file to go back to";

    stroke(w);
    form->updateActions();
    EXPECT_TRUE(enabled(ActEditUndo));
    EXPECT_FALSE(enabled(ActEditRedo));
    EXPECT_TRUE(enabled(ActEditUndoClear));

    uint16_t ut = 0;
    // Undo is called on the window and not through the action, so the flags below depend on the
    // document's state alone. With one stroke made and taken back, undo goes off and redo comes
    // on.
    ASSERT_TRUE(w->Undo(ut));
    settle(w);
    form->updateActions();
    EXPECT_FALSE(enabled(ActEditUndo));
    EXPECT_TRUE(enabled(ActEditRedo));
}

TEST_F(MainFormEnableTest, ANewLayerCanBeUndone) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    form->updateActions();
    // Pins the starting state, so that undo being enabled at the end can come from the added layer
    // alone.
    ASSERT_FALSE(enabled(ActEditUndo));
    ASSERT_TRUE(w->paper->eventLayerAdd(w->getActiveFlow(), LM_STD, true));
    settle(w);
    form->updateActions();
    EXPECT_TRUE(enabled(ActEditUndo));
}

TEST_F(MainFormEnableTest, TheIdleLoopBringsTheActionsUpToDate) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    form->updateActions();
    ASSERT_FALSE(enabled(ActEditUndo));
    stroke(w);
    // Nobody asks for an update: the loop reaches idle while it waits.
    QEventLoop loop;
    // Ends the loop after 200 ms of real time, since the manual clock does not drive Qt's timers.
    // Without it exec would not return.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(enabled(ActEditUndo));
}

TEST_F(MainFormEnableTest, AStaleEnabledActionIsAskedAgainWhenTriggered) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    // As if the state changed after the last idle update.
    QAction* undo = form->action(ActEditUndo);
    // QAction::trigger does nothing on a disabled action, so the flag is forced on to reach the
    // handler. The fresh document has nothing to undo, so asking the rule again must turn it off.
    undo->setEnabled(true);
    undo->trigger();
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(MainFormEnableTest, WindowArrangementWaitsForASecondWindow) {
    ASSERT_NE(newDocument(), nullptr);
    form->updateActions();
    for (eMainAction a : {actWindowCascade, actWindowTileHorizontal, actWindowTileVertical, actWindowArrange})
        EXPECT_FALSE(enabled(a)) << kMainActionDefs[a].name;
    // One window is enough here, while the four arrangement commands need two.
    EXPECT_TRUE(enabled(actWindowMinimizeAll));
    ASSERT_NE(newDocument(), nullptr);
    form->updateActions();
    for (eMainAction a : {actWindowCascade, actWindowTileHorizontal, actWindowTileVertical, actWindowArrange})
        EXPECT_TRUE(enabled(a)) << kMainActionDefs[a].name;
}

TEST_F(MainFormEnableTest, SwitchesShowTheWindowAndTheSettings) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    // The number in the action's name is not the setting: a wait of 8 checks ActEventWait3, and 2
    // checks ActEventWait2.
    appProfile().eventWait = 8;
    form->updateActions();
    QAction* flip = form->action(ActViewFlipHor);
    EXPECT_TRUE(flip->isCheckable());
    EXPECT_FALSE(flip->isChecked());
    EXPECT_TRUE(form->action(ActEventWait3)->isChecked());
    EXPECT_FALSE(form->action(ActEventWait2)->isChecked());
    EXPECT_FALSE(form->action(ActEventWait6)->isVisible());

    // Set on the window directly, so the check mark can come only from updateActions reading the
    // window's state.
    w->SetViewFlipHorizontal(true);
    appProfile().eventWait = 2;
    form->updateActions();
    EXPECT_TRUE(flip->isChecked());
    EXPECT_TRUE(form->action(ActEventWait2)->isChecked());
    EXPECT_FALSE(form->action(ActEventWait3)->isChecked());
}

TEST_F(MainFormEnableTest, ACaptionFollowsTheLayerAndKeepsItsKey) {
    ASSERT_NE(newDocument(), nullptr);
    QAction* dup = form->action(ActLyrDup);
    // The part before the tab is replaced and the part from the tab on is kept. The second caption
    // below has no tab, and none is added.
    dup->setText(QStringLiteral("複製\tCtrl+J"));
    form->updateActions();
    EXPECT_EQ(dup->text().toStdString(), "レイヤーを複製(&D)\tCtrl+J");
    QAction* del = form->action(ActLyrDel);
    del->setText(QStringLiteral("削除"));
    form->updateActions();
    EXPECT_EQ(del->text().toStdString(), "レイヤーを削除(&E)");
}

// A command whose dialog or subsystem is still to come keeps its place in
// its menu, greyed, even where its rule would let it run; the others follow
// their rules.
TEST_F(MainFormEnableTest, CommandsStillToComeStayInTheirMenusDisabled) {
    ASSERT_NE(newDocument(), nullptr);
    form->updateActions();
    int waiting = 0;
    for (uint16_t i = 0; i < kMainActionCount; ++i) {
        const auto a = eMainAction(i);
        if (mainCommandAvailable(a)) continue;
        ++waiting;
        EXPECT_FALSE(enabled(a)) << kMainActionDefs[a].name;
        bool inMenu = false;
        // An action's associated objects include the widgets it was added to, so finding a QMenu
        // among them means it sits in a menu.
        for (const QObject* o : form->action(a)->associatedObjects())
            inMenu |= qobject_cast<const QMenu*>(o) != nullptr;
        // These have no menu entry, and the comparison below works both ways: a listed action
        // found in a menu fails too. The two ranges depend on the order of the enum.
        const bool menuless = a == ActLyrGroupI || a == ActLyrGroupO || a == ActLyrMergeG ||
                              a == ActLyrGroupDel || a == actWebHelp ||
                              (a >= actFilterFlipLR && a <= actFilterZoom4) ||
                              (a >= actShowPenMethodWin && a <= actShowPenWindow);
        EXPECT_EQ(inMenu, !menuless) << kMainActionDefs[a].name;
    }
    // Guards against a loop that skipped every action and so checked nothing.
    EXPECT_GT(waiting, 0);
    for (eMainAction a : {actFilterGradateMap, ActFileNew, ActImgFlipH, ActImgInvert, ActEditCopyImage,
                          actOpenHtmlHelp, ActImgSize, ActImgReso, ActLyrNew, ActLyrOpt, ActSelColorRange,
                          ActEditOpt, ActEditShortCutOpt, ActEditPresetFile})
        EXPECT_TRUE(enabled(a)) << kMainActionDefs[a].name;
    // Nothing answers on the web: its pages and the upload stay greyed.
    for (eMainAction a : {actWebHomePage, actWebHelp, ActEventUpload})
        EXPECT_FALSE(enabled(a)) << kMainActionDefs[a].name;
}

// A submenu is greyed exactly when none of its visible items can run, at
// any depth; the menus of the menu bar themselves always open.
TEST_F(MainFormEnableTest, ASubmenuWithNothingToRunIsGreyed) {
    ASSERT_NE(newDocument(), nullptr);
    form->updateActions();
    std::function<bool(const QMenu&)> anyRuns = [&](const QMenu& m) {
        bool any = false;
        for (const QAction* a : m.actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            // A submenu counts by what it holds and not by its own flag, which is the very thing
            // under test. An empty menu gives false.
            any = any || (a->menu() ? anyRuns(*a->menu()) : a->isEnabled());
        }
        return any;
    };
    int greyed = 0, open = 0;
    std::function<void(const QMenu&)> walk = [&](const QMenu& m) {
        for (const QAction* a : m.actions()) {
            const QMenu* sub = a->menu();
            if (!sub) continue;
            EXPECT_EQ(a->isEnabled(), anyRuns(*sub)) << sub->title().toStdString();
            // Nested submenus are counted too, each under the state it shows.
            ++(a->isEnabled() ? open : greyed);
            walk(*sub);
        }
    };
    const auto walkAll = [&] {
        // Both counts start again, so the second walk reports the state during the transform
        // alone.
        greyed = open = 0;
        for (const QAction* top : form->menuBar()->actions()) {
            ASSERT_NE(top->menu(), nullptr);
            EXPECT_TRUE(top->isEnabled()) << top->text().toStdString();
            walk(*top->menu());
        }
    };
    walkAll();
    EXPECT_GT(open, 0);
    // A running free transform leaves nothing to run in the new-ruler menus.
    form->executeAction(ActLyrTrans);
    // Makes sure the transform really started, or the second walk would look at the same state as
    // the first.
    ASSERT_NE(form->AC()->paper->freeTransformer(), nullptr);
    form->updateActions();
    walkAll();
    EXPECT_GT(greyed, 0) << "the new-ruler submenus";
    EXPECT_GT(open, 0) << "the view and playback-speed submenus";
}
