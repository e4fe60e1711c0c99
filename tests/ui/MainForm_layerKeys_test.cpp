// The keys the palette passes on to the panes, typed on a document window
// of the main window: the layer keys move the active layer or step to a
// visible one through the layer pane, the ruler edit key presses the ruler
// pane's edit button, and the Window menu's pane keys fold a shown pane's
// group or bring a pane that does not show to the front.
#include "document/Paper.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/shortCutManager.h"
#include "app/uiLibrary.h"
#include "controls/ItemPicker.h"
#include "document/Layer.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "paint/presetFolders.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "platform/VirtualKeys.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t W = 48, H = 32;

// The key presses the document window itself was given: a key the main
// window took never reaches it.
struct KeySpy : QObject {
    std::vector<int> pressed;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) pressed.push_back(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
};

class LayerKeysTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().eventWait = 0;
        appProfile().UseToolShift = true;
        appProfile().ToolShiftStartTime = 250;
        appProfile().presetPath = dir.path().string();
        openForm();
        tf = form->toolForm();
        ASSERT_NE(tf, nullptr);
        // The background and two layers above it, A and B; B is active.
        ASSERT_TRUE(form->createNewPaper(W, H, "t", false, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        TPaper& P = paper();
        for (const char* name : {"A", "B"}) {
            ASSERT_TRUE(w->createLayer(LM_STD));
            ASSERT_TRUE(P.eventLayerName(P.getActiveFlow(), P.ActiveLayer(), name, true));
        }
        ASSERT_EQ(P.getLayerCount(), 3);
        settle(w);
        for (TToolPaneKind k : {tpLayer, tpMask, tpRuler}) {
            TQsDockView* pane = tf->PaneOf(k);
            ASSERT_NE(pane, nullptr);
            pane->window()->show();
        }
        QCoreApplication::processEvents();
        tf->UpdatePaperLists(nullptr);
        w->setFocus();
    }
    void TearDown() override {
        services.ui.releaseKey(vk::CONTROL);
        services.ui.releaseKey(vk::MENU);
        MainWindowTest::TearDown();
    }
    TPaper& paper() { return *w->paper; }
    std::vector<std::string> titles() {
        std::vector<std::string> v;
        for (int32_t i = 0; i < paper().getLayerCount(); ++i) v.push_back(paper().getLayerData(i)->title);
        return v;
    }
    std::string activeTitle() { return paper().getActiveLayerData()->title; }
    uint32_t events() { return paper().recorder()->eventCnt; }
    // A key typed on the document window with Ctrl or Alt held, as the
    // keyboard reports both the event's modifier and the held key.
    void typeWith(int32_t modifierVk, Qt::Key key) {
        services.ui.pressKey(modifierVk);
        const Qt::KeyboardModifiers m = modifierVk == vk::CONTROL ? Qt::ControlModifier : Qt::AltModifier;
        QTest::keyClick(w, key, m);
        services.ui.releaseKey(modifierVk);
    }

    TToolForm* tf = nullptr;
    TDrawWindow* w = nullptr;
};

// Ctrl+[ and Ctrl+] move the active layer one place down and up as the
// layer pane would: one recorded event and one undo step each, the ends
// refused, and undo puts the layer back.
TEST_F(LayerKeysTest, TheLayerMoveKeysMoveTheActiveLayerAndUndoPutsItBack) {
    using Titles = std::vector<std::string>;
    const std::string bg = titles()[0];
    ASSERT_EQ(titles(), (Titles{bg, "A", "B"}));
    ASSERT_EQ(activeTitle(), "B");
    const uint32_t e0 = events();
    const int32_t steps = paper().undoMngr()->getUndoCnt();
    w->setModified(false);

    typeWith(vk::CONTROL, Qt::Key_BracketLeft);
    EXPECT_EQ(titles(), (Titles{bg, "B", "A"}));
    EXPECT_EQ(activeTitle(), "B") << "the moved layer stays active";
    EXPECT_EQ(events(), e0 + 1) << "the move is recorded for replay";
    EXPECT_EQ(paper().undoMngr()->getUndoCnt(), steps + 1);
    EXPECT_TRUE(w->isModified());
    settle(w);

    typeWith(vk::CONTROL, Qt::Key_BracketLeft);
    EXPECT_EQ(titles(), (Titles{"B", bg, "A"}));
    typeWith(vk::CONTROL, Qt::Key_BracketLeft);
    EXPECT_EQ(titles(), (Titles{"B", bg, "A"})) << "nothing is below the lowest layer";
    EXPECT_EQ(events(), e0 + 2) << "a refused move records nothing";
    settle(w);

    form->executeAction(ActEditUndo);
    settle(w);
    EXPECT_EQ(titles(), (Titles{bg, "B", "A"}));
    form->executeAction(ActEditUndo);
    settle(w);
    EXPECT_EQ(titles(), (Titles{bg, "A", "B"})) << "undo puts the layer back";

    // Up from the top is refused as well.
    ASSERT_EQ(activeTitle(), "B");
    const uint32_t e1 = events();
    typeWith(vk::CONTROL, Qt::Key_BracketRight);
    EXPECT_EQ(titles(), (Titles{bg, "A", "B"}));
    EXPECT_EQ(events(), e1);
    // From the middle it goes up.
    paper().EventLayerActive(paper().getActiveFlow(), 1);
    typeWith(vk::CONTROL, Qt::Key_BracketRight);
    EXPECT_EQ(titles(), (Titles{bg, "B", "A"}));
    EXPECT_EQ(activeTitle(), "A");
    settle(w);
}

// Alt+[ and Alt+] make the next visible layer below or above active, going
// round at the ends and passing over a hidden layer.
TEST_F(LayerKeysTest, TheLayerSelectKeysStepOverHiddenLayers) {
    TPaper& P = paper();
    ASSERT_TRUE(P.EventLayerVisible(1, false, true));
    settle(w);
    ASSERT_EQ(P.ActiveLayer(), 2);
    struct Step {
        Qt::Key key;
        int32_t active;
        const char* why;
    };
    const Step steps[] = {
        {Qt::Key_BracketLeft, 0, "below B, past the hidden A"},
        {Qt::Key_BracketLeft, 2, "below the lowest: round to the top"},
        {Qt::Key_BracketRight, 0, "above the top: round to the lowest"},
        {Qt::Key_BracketRight, 2, "above the background, past the hidden A"},
    };
    for (const Step& s : steps) {
        typeWith(vk::MENU, s.key);
        EXPECT_EQ(P.ActiveLayer(), s.active) << s.why;
    }
    // Shown again, A is a stop.
    ASSERT_TRUE(P.EventLayerVisible(1, true, true));
    typeWith(vk::MENU, Qt::Key_BracketLeft);
    EXPECT_EQ(P.ActiveLayer(), 1);
    settle(w);
}

// While the window refuses edits (a playback running) the layer keys change
// nothing, and still do not reach the document window as typed keys.
TEST_F(LayerKeysTest, TheLayerKeysChangeNothingWhileTheWindowRefusesEdits) {
    TPaper& P = paper();
    const std::vector<std::string> before = titles();
    const uint32_t e0 = events();
    KeySpy spy;
    w->installEventFilter(&spy);
    w->m_eventPlaying = true;
    typeWith(vk::CONTROL, Qt::Key_BracketLeft);
    typeWith(vk::MENU, Qt::Key_BracketLeft);
    w->m_eventPlaying = false;
    w->removeEventFilter(&spy);
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(P.ActiveLayer(), 2);
    EXPECT_EQ(events(), e0);
    for (int k : spy.pressed) EXPECT_NE(k, Qt::Key_BracketLeft);
}

// The ruler edit key (bound here to Q; it has no default key) presses the
// ruler pane's edit button: ruler editing starts, and the key again gives
// the tool back.
TEST_F(LayerKeysTest, TheRulerEditKeySwitchesRulerEditing) {
    CShortCutMngr& keys = *form->shortCutMngr();
    ASSERT_EQ(form->commandFromKey('Q', false, false, false), 0);
    constexpr uint16_t kRulerEdit = 832;
    keys.setData(keys.count(), smOther, false, false, false, false, uint16_t('Q'), kRulerEdit, sbOther);
    ASSERT_EQ(form->commandFromKey('Q', false, false, false), kRulerEdit);
    SPaneButtons& B = tf->paneButtons();
    ASSERT_NE(B.FBtnRuler, nullptr);
    const TToolDetail before = tf->ToolMode();
    ASSERT_NE(before, tdRuler);

    if (paper().getRulerCount() == 0) {
        ASSERT_TRUE(paper().eventCreateParallelRuler(true));
    }
    tf->UpdateRulerView(true);
    ASSERT_TRUE(B.FBtnRuler->isEnabled());
    QTest::keyClick(w, Qt::Key_Q);
    EXPECT_EQ(tf->ToolMode(), tdRuler);
    EXPECT_TRUE(B.FBtnRuler->GetDown());
    EXPECT_EQ(w->currentSysMode(), SYSMODE_RULER);
    QTest::keyClick(w, Qt::Key_Q);
    EXPECT_EQ(tf->ToolMode(), before) << "the key again ends ruler editing";
    EXPECT_FALSE(B.FBtnRuler->GetDown());
    settle(w);
}

// Ctrl+8 and Ctrl+9 are the layer and mask pane items of the Window menu;
// the two panes share a group, the layer tab in front.
TEST_F(LayerKeysTest, PaneKeysFoldAShownPaneAndBringAHiddenOneForward) {
    TQsDockView* layer = tf->PaneOf(tpLayer);
    TQsDockView* mask = tf->PaneOf(tpMask);
    TDockViewManager* group = layer->DockViewManager();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(mask->DockViewManager(), group) << "the default layout groups layers and masks";
    ASSERT_EQ(layer->DisplayState(), ddsDisplay);
    ASSERT_EQ(mask->DisplayState(), ddsNotActive);
    auto tabs = [&] {
        std::vector<std::string> v;
        for (int32_t i = 0; i < group->Count(); ++i)
            if (group->Tab(i)->Display()) v.push_back(group->Tab(i)->objectName().toStdString());
        return v;
    };
    const std::vector<std::string> allTabs = tabs();
    ASSERT_EQ(allTabs.size(), 2u);
    QAction* layerItem = form->action(actShowLayerWindow);

    // Shown: the group folds, the tab stays.
    typeWith(vk::CONTROL, Qt::Key_8);
    EXPECT_TRUE(group->Collapsed());
    EXPECT_EQ(layer->DisplayState(), ddsCollapsed);
    EXPECT_EQ(tabs(), allTabs) << "no tab is removed";
    EXPECT_EQ(group->ActiveView(), layer);
    EXPECT_TRUE(layer->window()->isVisible());
    form->updateActions();
    EXPECT_FALSE(layerItem->isChecked());

    // Folded: it unfolds with the same tab in front.
    typeWith(vk::CONTROL, Qt::Key_8);
    EXPECT_FALSE(group->Collapsed());
    EXPECT_EQ(layer->DisplayState(), ddsDisplay);
    EXPECT_EQ(tabs(), allTabs);
    form->updateActions();
    EXPECT_TRUE(layerItem->isChecked());

    // Behind another tab: brought to the front, the other tab kept.
    typeWith(vk::CONTROL, Qt::Key_9);
    EXPECT_EQ(mask->DisplayState(), ddsDisplay);
    EXPECT_EQ(layer->DisplayState(), ddsNotActive);
    EXPECT_EQ(tabs(), allTabs);
    // Behind a folded group's front tab: unfolded and brought forward.
    typeWith(vk::CONTROL, Qt::Key_9);
    ASSERT_TRUE(group->Collapsed());
    typeWith(vk::CONTROL, Qt::Key_8);
    EXPECT_FALSE(group->Collapsed());
    EXPECT_EQ(layer->DisplayState(), ddsDisplay);
    EXPECT_EQ(tabs(), allTabs);

    // A pane whose window is closed comes back with its window.
    TQsDockView* ruler = tf->PaneOf(tpRuler);
    ruler->window()->hide();
    ASSERT_EQ(ruler->DisplayState(), ddsParentHide);
    form->executeAction(actShowRulerWindow);
    EXPECT_EQ(ruler->DisplayState(), ddsDisplay);
    EXPECT_TRUE(ruler->window()->isVisible());
}

// A palette whose panes are not built has nothing that could carry out the
// layer and ruler keys: it leaves them to others instead of swallowing them.
// With the panes and no document the keys are the palette's and do nothing.
TEST(LayerKeysPalette, WithoutItsPanesThePaletteLeavesTheLayerAndRulerKeys) {
    struct Host : IToolFormHost {
        int32_t moves = 0, selects = 0;
        int32_t commandFromKey(int32_t vkey, bool, bool, bool) override {
            return vkey == 'M' ? 1360 : vkey == 'N' ? 1362 : vkey == 'Q' ? 832 : 0;
        }
        void moveActiveLayer(int32_t) override { ++moves; }
        void selectVisibleLayer(int32_t) override { ++selects; }
    } host;
    acquireUiLibrary();
    const CAppProfile saved = appProfile();
    ScopedUiServices services;
    TempDir dir;
    appProfile().presetPath = dir.path().string();
    appProfile().brushFile = appProfile().nibFile = appProfile().gradFile = appProfile().toneFile =
        appProfile().palFile = std::string();
    {
        TToolForm f(&host, SPresetFolders{dir.path().string(), std::string(), false});
        f.SetPlayMode(false);
        for (const uint32_t key : {uint32_t('M'), uint32_t('N'), uint32_t('Q')}) {
            EXPECT_FALSE(f.ProcessKey(key, 0)) << char(key);
            f.UnhookKey();
        }
        f.CreatePanes();
        for (const uint32_t key : {uint32_t('M'), uint32_t('N'), uint32_t('Q')}) {
            EXPECT_TRUE(f.ProcessKey(key, 0)) << char(key);
            f.UnhookKey();
        }
        EXPECT_EQ(host.moves + host.selects, 0) << "no document window: nothing to move";
        f.DestroyPanes();
    }
    appProfile() = saved;
    releaseUiLibrary();
}

} // namespace
