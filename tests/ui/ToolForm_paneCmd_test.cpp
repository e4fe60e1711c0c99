// The list panes' buttons as the user meets them in the main window: the
// layer pane's blend menu and opacity edit with their undo steps and
// recorded events, the states of the layer, mask and ruler buttons, the
// ruler edit mode, the brush and nib buttons with their questions, and a
// session of pane commands that replays into the same document.
#include "document/Paper.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/MainForm.h"
#include "controls/ItemPicker.h"
#include "controls/MenuExec.h"
#include "controls/NumPopup.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "paint/modedef2.h"
#include "paint/penMethod.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panels/LayerListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"
#include "panes/QsDockView.h"
#include "rulers/Perspective.h"
#include "rulers/rulerData.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_MENU = 0x12;
constexpr int32_t W = 48, H = 32;

// What the layer and mask lists show and store, with each layer's pixels.
std::string describe(TPaper& P) {
    std::ostringstream s;
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData& l = *P.getLayerData(i);
        s << i << " type " << int(l.FLayerType) << " '" << l.title << "' mode " << int(l.Mode()) << " op "
          << int(l.Opacity()) << " vis " << l.Visible() << " clip " << l.FClipped << " lock "
          << l.MaskProtected();
        if (l.imageTC) s << " px " << layerHash(l);
        s << "\n";
    }
    s << "masks " << P.getMaskCount() << " rulers " << P.getRulerCount();
    for (int32_t i = 0; i < P.getRulerCount(); ++i) s << " " << P.getRulerData(i)->visible();
    return s.str();
}

class PaneCmdTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().eventWait = 0;
        appProfile().presetPath = dir.path().string();
        openForm();
        tf = form->toolForm();
        ASSERT_NE(tf, nullptr);
        ASSERT_TRUE(form->createNewPaper(W, H, "t", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
        // The panes as the user has them: shown in their windows.
        for (TToolPaneKind k : {tpLayer, tpMask, tpRuler, tpBrushList, tpNibList, tpSwatch}) {
            TQsDockView* pane = tf->PaneOf(k);
            ASSERT_NE(pane, nullptr);
            pane->window()->show();
            pane->show();
        }
        QCoreApplication::processEvents();
        tf->UpdatePaperLists(nullptr);
    }
    TPaper& paper() { return *w->paper; }
    SPaneButtons& B() { return tf->paneButtons(); }
    int32_t undoSteps() { return paper().undoMngr()->getUndoCnt(); }
    uint32_t events() { return paper().recorder()->eventCnt; }
    static void click(QWidget* b) {
        ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << (b ? b->objectName().toStdString() : "none");
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    }

    TToolForm* tf = nullptr;
    TDrawWindow* w = nullptr;
};

// ---- layer pane ----

// The blend menu opened over the drop-down: hovering over another mode
// previews it, closing without a choice leaves the layer, the history and
// the recording as they were; choosing a mode is one step and one event.
TEST_F(PaneCmdTest, BlendMenuBrowsedAndClosedChangesNothingAndAChoiceIsOneStep) {
    TBlendModeDropDown* d = B().FDrpLyrMode;
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isEnabled());
    const TLayerMode before = paper().getLayerData(0)->Mode();
    const int32_t steps = undoSteps();
    const uint32_t recorded = events();
    int hovered = 0;
    auto browse = [&](TBlendMode pick, bool choose) {
        TScopedMenuAnswer answer([&](QMenu& m, const QPoint&, const TRect&) -> QAction* {
            QAction* target = nullptr;
            for (QAction* a : m.actions())
                if (a->data().toInt() == PICKER_MENU_COMMAND_BASE + pick) target = a;
            EXPECT_NE(target, nullptr);
            if (!target) return nullptr;
            Q_EMIT m.hovered(target);
            ++hovered;
            return choose ? target : nullptr;
        });
        QTest::mousePress(d, Qt::LeftButton, {}, QPoint(d->width() / 2, d->height() / 2));
        QTest::mouseRelease(d, Qt::LeftButton, {}, QPoint(d->width() / 2, d->height() / 2));
        settle(w);
    };
    browse(bmMultiple, false);
    EXPECT_EQ(hovered, 1);
    EXPECT_EQ(paper().getLayerData(0)->Mode(), before);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(events(), recorded);
    EXPECT_EQ(d->BlendMode(), layerModeToBlendMode(before)) << "the drop-down shows the layer's mode";

    browse(bmMultiple, true);
    EXPECT_EQ(paper().getLayerData(0)->Mode(), blendModeToLayerMode(bmMultiple));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(events(), recorded + 1);
}

// The opacity slider dragged from 100 to 40 follows live and leaves one
// undo step and one event at 40; a reset to the shown value records nothing,
// a reset from 40 records the way back.
TEST_F(PaneCmdTest, OpacityDragIsOneStepAndResetRecordsOnlyAChange) {
    TNumLabelEditPopup* e = B().EdtLyrDens;
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->isEnabled());
    EXPECT_FLOAT_EQ(B().NumLyrDens.Value(), 100.0f);
    const int32_t steps = undoSteps();
    const uint32_t recorded = events();
    e->OnPopupOpen(*e);
    for (float v : {90.0f, 75.0f, 60.0f, 40.0f}) {
        B().NumLyrDens.setValue(v);
        EXPECT_EQ(paper().getLayerData(0)->Opacity(), uint8_t(std::trunc(v * 255 / 100 + 0.5f))) << v;
    }
    EXPECT_EQ(undoSteps(), steps) << "nothing is kept while the slider moves";
    EXPECT_EQ(events(), recorded);
    e->OnPopupClose(*e);
    settle(w);
    EXPECT_EQ(paper().getLayerData(0)->Opacity(), 102); // 40 % of 255, rounded half up
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(events(), recorded + 1);

    // Back to 100 % by a reset: one more step; a reset at 100 % none.
    tf->LayerDensityReset();
    settle(w);
    EXPECT_EQ(paper().getLayerData(0)->Opacity(), 255);
    EXPECT_EQ(events(), recorded + 2);
    const int32_t after = undoSteps();
    tf->LayerDensityReset();
    settle(w);
    EXPECT_EQ(events(), recorded + 2);
    EXPECT_EQ(undoSteps(), after);
}

// With two layers selected the blend drop-down offers nothing (it shows one
// layer's mode) while the opacity edit still acts on all of them.
TEST_F(PaneCmdTest, TwoSelectedLayersDisableTheBlendDropDownOnly) {
    click(B().FBtnLyrNew);
    settle(w);
    ASSERT_EQ(paper().getLayerCount(), 2);
    tf->UpdateLayerView();
    EXPECT_TRUE(B().FDrpLyrMode->isEnabled());
    paper().selectLayer(0);
    ASSERT_TRUE(paper().SelectedMultipleLayers());
    tf->UpdateLayerView();
    EXPECT_FALSE(B().FDrpLyrMode->isEnabled());
    EXPECT_TRUE(B().EdtLyrDens->isEnabled());
    EXPECT_TRUE(B().FBtnClipping->isEnabled());
}

// The layer buttons: new (Alt opens the dialog instead), set, delete only
// while a layer may go, protection and clipping as the document has them.
TEST_F(PaneCmdTest, LayerButtonsMakeAndDeleteLayersAndFollowTheDocument) {
    EXPECT_FALSE(B().FBtnLyrDel->isEnabled()) << "the last layer stays";
    click(B().FBtnLyrNew);
    settle(w);
    EXPECT_EQ(paper().getLayerCount(), 2);
    EXPECT_TRUE(B().FBtnLyrDel->isEnabled());
    click(B().FBtnSetNew);
    settle(w);
    EXPECT_EQ(paper().getLayerCount(), 4);
    click(B().FBtnLyrDel);
    settle(w);
    EXPECT_EQ(paper().getLayerCount(), 2);
    // Protection by the button, shown down; clipping likewise.
    EXPECT_FALSE(B().FBtnPrtLyrA->GetDown());
    click(B().FBtnPrtLyrA);
    settle(w);
    EXPECT_TRUE(paper().getLayerData(paper().ActiveLayer())->MaskProtected());
    EXPECT_TRUE(B().FBtnPrtLyrA->GetDown());
    click(B().FBtnClipping);
    settle(w);
    EXPECT_TRUE(paper().getLayerData(paper().ActiveLayer())->FClipped);
    EXPECT_TRUE(B().FBtnClipping->GetDown());
}

// ---- mask pane ----

TEST_F(PaneCmdTest, MaskDeleteStaysDisabledWithOneMask) {
    ASSERT_EQ(paper().getMaskCount(), 1);
    EXPECT_TRUE(B().FBtnMskNew->isEnabled());
    EXPECT_FALSE(B().FBtnMskDel->isEnabled());
    tf->BtnMskDelClick();
    EXPECT_EQ(paper().getMaskCount(), 1) << "a click that reaches it anyway deletes nothing";
    click(B().FBtnMskNew);
    settle(w);
    ASSERT_EQ(paper().getMaskCount(), 2);
    EXPECT_TRUE(B().FBtnMskDel->isEnabled());
    click(B().FBtnMskDel);
    settle(w);
    EXPECT_EQ(paper().getMaskCount(), 1);
    EXPECT_FALSE(B().FBtnMskDel->isEnabled());
}

// ---- ruler pane ----

// The edit button takes the ruler tool and gives the previous one back;
// hiding the rulers while editing ends the edit, by the show button or by
// the document hiding its active ruler.
TEST_F(PaneCmdTest, HidingTheRulersEndsTheirEditModeAndGivesTheToolBack) {
    EXPECT_EQ(B().FBtnRuler->isEnabled(), paper().getRulerCount() > 0) << "nothing to edit without a ruler";
    ASSERT_TRUE(paper().eventCreateParallelRuler(true));
    tf->UpdateRulerView(true);
    ASSERT_TRUE(B().FBtnRuler->isEnabled());
    EXPECT_TRUE(B().FBtnRulerDisp->GetDown());
    EXPECT_FALSE(B().FBtnRulerFloor->isEnabled()) << "planes belong to perspective rulers";
    const TToolDetail before = tf->ToolMode();
    ASSERT_NE(before, tdRuler);

    for (bool byButton : {true, false}) {
        click(B().FBtnRuler);
        EXPECT_EQ(tf->ToolMode(), tdRuler);
        EXPECT_TRUE(B().FBtnRuler->GetDown());
        if (byButton) {
            click(B().FBtnRulerDisp);
        } else {
            ASSERT_TRUE(paper().eventRulerActivate(paper().getActiveRulerIndex(), false, true));
            tf->UpdateRulerView(true);
        }
        EXPECT_FALSE(paper().getActiveRulerData()->visible()) << byButton;
        EXPECT_EQ(tf->ToolMode(), before) << byButton;
        EXPECT_FALSE(B().FBtnRuler->GetDown()) << byButton;
        // Shown again for the next round.
        ASSERT_TRUE(paper().eventRulerActivate(paper().getActiveRulerIndex(), true, true));
        tf->UpdateRulerView(true);
    }
}

// The pane's snap button and the View menu's snap items are one switch.
TEST_F(PaneCmdTest, TheRulerSnapButtonAndTheViewMenuAgree) {
    ASSERT_TRUE(paper().eventCreateParallelRuler(true));
    tf->UpdateRulerView(true);
    w->bSnap = false;
    tf->UpdateRulerView(true);
    click(B().FBtnRulerSnap);
    EXPECT_TRUE(w->bSnap);
    EXPECT_TRUE(w->isSnapRuler());
    EXPECT_TRUE(B().FBtnRulerSnap->GetDown());
    form->updateActions();
    EXPECT_TRUE(form->action(ActViewSnap)->isChecked());
    EXPECT_TRUE(form->action(ActViewSnapRuler)->isChecked());
    click(B().FBtnRulerSnap);
    EXPECT_FALSE(w->bSnap);
    EXPECT_FALSE(B().FBtnRulerSnap->GetDown());
    form->updateActions();
    EXPECT_FALSE(form->action(ActViewSnap)->isChecked());
}

TEST_F(PaneCmdTest, PerspectivePlaneButtonsFixAndReleaseThePlane) {
    ASSERT_TRUE(paper().eventCreateTwoPointPers(sRect{4, 4, 40, 28}, true));
    tf->UpdateRulerView(true);
    ASSERT_TRUE(B().FBtnRulerFloor->isEnabled());
    click(B().FBtnRulerWall1);
    auto* pers = static_cast<TPerspectiveData*>(paper().getActiveRulerData());
    EXPECT_EQ(pers->snapState(), 1u << pssWall1);
    click(B().FBtnRulerWall1);
    EXPECT_EQ(pers->snapState(), 0u) << "the fixed plane clicked again lets go";
}

// ---- brush and nib buttons ----

// Delete asks first (No keeps the item); with Alt held it goes at once.
TEST_F(PaneCmdTest, BrushAndNibDeleteAskUnlessAltIsHeld) {
    struct SCase {
        const char* name;
        TQsListView* list;
        QWidget* button;
        const char* question;
    };
    const SCase cases[] = {
        {"brush", tf->LstPenMtd(), B().FBtnBrushDel, "選択されたブラシを削除してよろしいですか？"},
        {"nib", tf->LstPenNib(), B().FBtnPenNibDel, "選択されたペン先を削除してよろしいですか？"},
    };
    for (const SCase& c : cases) {
        ASSERT_NE(c.list, nullptr) << c.name;
        // A fresh item to delete, selected.
        const int32_t count0 = c.list->ItemCount();
        ASSERT_TRUE(c.list->DuplicateItem(count0, c.list->SelectIndex(), true)) << c.name;
        ASSERT_EQ(c.list->ItemCount(), count0 + 1) << c.name;
        services.ui.messages.clear();
        services.ui.answers = {mrNo};
        click(c.button);
        ASSERT_EQ(services.ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(services.ui.messages[0], c.question);
        EXPECT_EQ(c.list->ItemCount(), count0 + 1) << c.name << ": No keeps it";
        services.ui.pressKey(VK_MENU);
        click(c.button);
        services.ui.releaseKey(VK_MENU);
        EXPECT_EQ(services.ui.messages.size(), 1u) << c.name << ": no second question";
        EXPECT_EQ(c.list->ItemCount(), count0) << c.name;
    }
}

// ---- the recording ----

// Every pane command is recorded: played into a fresh window the recording
// gives the same layers, masks and rulers, pixel for pixel.
TEST_F(PaneCmdTest, PaneCommandsReplayIntoTheSameDocument) {
    TPaper& P = paper();
    ASSERT_TRUE(P.eventFillAll(nullptr, 0, 0xFF3060A0u, true, true));
    click(B().FBtnLyrNew);
    settle(w);
    ASSERT_TRUE(P.eventFillAll(nullptr, P.ActiveLayer(), 0x80C04020u, true, true));
    // Blend mode from the menu.
    {
        TScopedMenuAnswer answer([](QMenu& m, const QPoint&, const TRect&) -> QAction* {
            for (QAction* a : m.actions())
                if (a->data().toInt() == PICKER_MENU_COMMAND_BASE + bmScreen) return a;
            return nullptr;
        });
        TBlendModeDropDown* d = B().FDrpLyrMode;
        QTest::mousePress(d, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(d, Qt::LeftButton, {}, QPoint(5, 5));
        settle(w);
    }
    // Opacity drag and reset.
    TNumLabelEditPopup* e = B().EdtLyrDens;
    e->OnPopupOpen(*e);
    B().NumLyrDens.setValue(55);
    e->OnPopupClose(*e);
    settle(w);
    tf->LayerDensityReset();
    settle(w);
    e->OnPopupOpen(*e);
    B().NumLyrDens.setValue(70);
    e->OnPopupClose(*e);
    settle(w);
    click(B().FBtnPrtLyrA);
    click(B().FBtnClipping);
    settle(w);
    click(B().FBtnSetNew);
    settle(w);
    click(B().FBtnLyrNew);
    settle(w);
    click(B().FBtnLyrDel);
    settle(w);
    click(B().FBtnMskNew);
    click(B().FBtnMskNew);
    click(B().FBtnMskDel);
    settle(w);
    ASSERT_TRUE(P.eventCreateParallelRuler(true));
    tf->UpdateRulerView(true);
    click(B().FBtnRulerDisp);
    settle(w);
    w->StopMergeThread();

    const std::string recorded = describe(P);
    ASSERT_NE(recorded.find("mode " + std::to_string(int(blendModeToLayerMode(bmScreen)))), std::string::npos)
        << recorded;
    const std::string file = dir.file("panes.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v, 200000));
    EXPECT_EQ(describe(*v->paper), recorded);
}

} // namespace
