// The panes' popup menus (their item states as they open, and what the
// items do), the new and delete buttons as drop targets for list items
// dragged onto them, and the size and count dialogs the menus open.
#include "document/Paper.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controls/ItemPicker.h"
#include "controls/LoupeCtrl.h"
#include "dialogAnswer.h"
#include "dialogs/DlgForce.h"
#include "dialogs/DlgValue.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "paint/penShp.h"
#include "palette/ViewPanes.h"
#include "paletteWindow.h"
#include "panels/LayerListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"

namespace {

// A new nib opens its editor on it: the user closes the editor unchanged.
void closeTheEditor() {
    QTimer::singleShot(0, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
}

// The layer, mask and ruler panes with the brush, nib and swatch lists.
class PaneMenuTest : public PaletteWindow {
protected:
    void SetUp() override {
        PaletteWindow::SetUp();
        open({tpLayer, tpMask, tpRuler, tpBrushList, tpNibList, tpSwatch});
    }
    static QAction* item(QMenu* m, const char* name) {
        QAction* a = m->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    static bool enabled(QMenu* m, const char* name) {
        QAction* a = item(m, name);
        return a && a->isEnabled();
    }
    static bool checked(QMenu* m, const char* name) {
        QAction* a = item(m, name);
        return a && a->isChecked();
    }
    // A point inside the list's item index, in the list's coordinates.
    static QPoint pointOf(TQsListView& l, int32_t index) {
        for (int32_t y = 0; y < l.height(); y += 2)
            for (int32_t x = 0; x < l.width(); x += 2)
                if (l.GetIndexAt(x, y) == index) return {x + 1, y + 1};
        ADD_FAILURE() << "item " << index << " not shown";
        return {};
    }
    // A list item carried onto a widget and let go there, as the list's
    // drag reports it to the widget: asked first, then dropped.
    bool dragTo(TQsListView& l, QWidget* target) {
        if (!tf->PaneButtonDragOver(target, &l)) return false;
        return tf->PaneButtonDragDrop(target, &l);
    }
};

// ---- menu states ----

// With no document the list menus follow their lists alone; the ruler menu
// offers only its two display items.
TEST_F(PaneMenuTest, WithoutADocumentListItemsFollowTheListsAndRulerItemsAreOff) {
    ASSERT_EQ(form->AC(), nullptr);
    TPenMethodListView& brushes = *tf->LstPenMtd();
    tf->PopBrushPopup();
    const int32_t sel = brushes.SelectIndex();
    EXPECT_EQ(enabled(tf->PopBrush, "MenuBrushNew"), brushes.CanPutItem(brushes.ItemCount()));
    EXPECT_EQ(enabled(tf->PopBrush, "MenuBrushDelete"), brushes.CanDeleteItem(sel));
    EXPECT_EQ(enabled(tf->PopBrush, "MenuBrushEdit"), brushes.CanEditItem(sel));
    EXPECT_TRUE(enabled(tf->PopBrush, "MenuPMTAppend"));
    TPenNibListView& nibs = *tf->LstPenNib();
    tf->PopPenNibPopup();
    EXPECT_EQ(enabled(tf->PopPenNib, "MenuPenNibNew"), nibs.CanPutItem(nibs.ItemCount()));
    tf->PopRulerPopup();
    for (const char* n : {"MenuRulerNew", "MenuRulerParallel", "MenuRulerPers", "MenuRulerPersThree",
                          "MenuRulerDuplicate", "MenuRulerDelete", "MenuRulerProperty"})
        EXPECT_FALSE(enabled(tf->PopRuler, n)) << n;
    EXPECT_TRUE(enabled(tf->PopRuler, "MenuRulerIconM"));
    EXPECT_TRUE(enabled(tf->PopRuler, "MenuRulerListM"));

    // A document offers new rulers; the ruler commands wait for a ruler.
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    tf->PopRulerPopup();
    EXPECT_TRUE(enabled(tf->PopRuler, "MenuRulerParallel"));
    EXPECT_EQ(enabled(tf->PopRuler, "MenuRulerDelete"), w->paper->getActiveRulerData() != nullptr);
    ASSERT_TRUE(w->paper->eventCreateParallelRuler(true));
    tf->PopRulerPopup();
    EXPECT_TRUE(enabled(tf->PopRuler, "MenuRulerDelete"));
    // The layer menu's submenus need a window that takes edits.
    tf->PopLayerPopup();
    EXPECT_TRUE(enabled(tf->PopLayer, "MenuLayerAlpha"));
}

// A collection's revert item waits for a change to a collection that has a
// file, and goes off again when the file is gone.
TEST_F(PaneMenuTest, RevertNeedsAChangedCollectionWhoseFileExists) {
    CPenShapeMngr& m = *tf->PenNibMngr();
    const std::string file = dir.file("nibs.psh");
    ASSERT_EQ(m.save(file), PRESET_OK);
    m.setLastPath(file);
    m.setModified(false);
    tf->PopPenNibPopup();
    EXPECT_FALSE(enabled(tf->PopPenNib, "MenuPSHRevert")) << "unchanged";
    m.setModified(true);
    tf->PopPenNibPopup();
    EXPECT_TRUE(enabled(tf->PopPenNib, "MenuPSHRevert"));
    std::filesystem::remove(file);
    tf->PopPenNibPopup();
    EXPECT_FALSE(enabled(tf->PopPenNib, "MenuPSHRevert")) << "the file is gone";
}

// The loupe's zoom items check the zoom nearest below the magnification.
TEST_F(PaneMenuTest, LoupeZoomItemsFollowTheMagnification) {
    struct SCase {
        float magnification;
        const char* checkedItem; // null: none
    };
    const SCase cases[] = {{1.0f, "MenuLoupe1"},
                           {0.5f, "MenuLoupe2"},
                           {0.3f, "MenuLoupe4"},
                           {0.15f, "MenuLoupe8"},
                           {0.7f, nullptr}};
    SViewPanes& V = tf->viewPanes();
    const float saved = V.FLoupe ? V.FLoupe->Magnification() : V.FLoupeMagnification;
    for (const SCase& c : cases) {
        V.FLoupeMagnification = c.magnification;
        if (V.FLoupe) V.FLoupe->setMagnification(c.magnification);
        tf->PopLoupePopup();
        for (const char* n : {"MenuLoupe1", "MenuLoupe2", "MenuLoupe4", "MenuLoupe8"})
            EXPECT_EQ(checked(tf->PopLoupe, n), c.checkedItem && std::string(n) == c.checkedItem)
                << c.magnification << " " << n;
    }
    V.FLoupeMagnification = saved;
    if (V.FLoupe) V.FLoupe->setMagnification(saved);
    // A zoom item sets its magnification.
    item(tf->PopLoupe, "MenuLoupe8")->trigger();
    EXPECT_FLOAT_EQ(V.FLoupe ? V.FLoupe->Magnification() : V.FLoupeMagnification, 0.125f);
}

// The custom size: cancelled, the forced size is still switched on, with
// the size it had; confirmed, it takes the dialog's size.
TEST_F(PaneMenuTest, CustomNavigatorSizeCancelledStillSwitchesTheForcedSizeOn) {
    SViewPanes& V = tf->viewPanes();
    item(tf->PopNavigator, "MenuNavigatorFree")->trigger();
    item(tf->PopNavigator, "MenuNavigator64")->trigger();
    item(tf->PopNavigator, "MenuNavigatorFree")->trigger();
    tf->PopNavigatorPopup();
    EXPECT_TRUE(checked(tf->PopNavigator, "MenuNavigatorFree"));
    answerModal<TFormForce>([](TFormForce&) {});
    item(tf->PopNavigator, "MenuNavigatorCustom")->trigger();
    EXPECT_TRUE(V.FNavUseForce);
    EXPECT_EQ(V.FNavForceSize, (sSize{64, 64}));
    tf->PopNavigatorPopup();
    EXPECT_TRUE(checked(tf->PopNavigator, "MenuNavigator64"));
    answerModal<TFormForce>([](TFormForce& f) {
        f.NumWidth.setValue(100);
        f.NumHeight.setValue(40);
        clickOK(f.ButtonOK);
    });
    item(tf->PopNavigator, "MenuNavigatorCustom")->trigger();
    EXPECT_EQ(V.FNavForceSize, (sSize{100, 40}));
    tf->PopNavigatorPopup();
    EXPECT_TRUE(checked(tf->PopNavigator, "MenuNavigatorCustom"));
}

// ---- items' actions ----

// The option pane's delete button with Alt deletes at once; without, it
// asks and No keeps the brush.
TEST_F(PaneMenuTest, OptionPaneDeleteWithAltDeletesAtOnce) {
    tf->ChangeToolMode(tdPencil4);
    TQsListView& l = *reinterpret_cast<TQsListView*>(tf->DrpPenMtd());
    ASSERT_TRUE(l.DuplicateItem(l.ItemCount(), l.SelectIndex(), true));
    const int32_t count = l.ItemCount();
    ASSERT_TRUE(l.CanDeleteItem(l.SelectIndex()));
    services.ui.answers = {mrNo};
    tf->FBtnToolDelClick();
    EXPECT_EQ(l.ItemCount(), count);
    EXPECT_EQ(services.ui.messages.size(), 1u);
    services.ui.pressKey(VK_MENU);
    tf->FBtnToolDelClick();
    services.ui.releaseKey(VK_MENU);
    EXPECT_EQ(l.ItemCount(), count - 1);
    EXPECT_EQ(services.ui.messages.size(), 1u);
}

// Deleting a nib from the menu asks; No keeps it, Yes deletes it.
TEST_F(PaneMenuTest, NibMenuDeleteAsksFirst) {
    TPenNibListView& l = *tf->LstPenNib();
    l.setUseAlias(false);
    item(tf->PopPenNib, "MenuPenNibNew")->setEnabled(true);
    closeTheEditor();
    item(tf->PopPenNib, "MenuPenNibNew")->trigger();
    const int32_t count = l.ItemCount();
    ASSERT_TRUE(l.CanDeleteItem(l.SelectIndex()));
    QAction* del = item(tf->PopPenNib, "MenuPenNibDelete");
    del->setEnabled(true);
    services.ui.answers = {mrNo};
    del->trigger();
    EXPECT_EQ(l.ItemCount(), count);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(services.ui.messages[0], "選択されたペン先を削除してよろしいですか？");
    services.ui.answers = {mrYes};
    del->trigger();
    EXPECT_EQ(l.ItemCount(), count - 1);
}

// A new nib made while the brush list shows the second-generation brushes
// takes the newer fall-off kinds; otherwise it keeps the brush's own.
TEST_F(PaneMenuTest, NewNibFromAnOlderBrushTakesTheNewerFallOffKinds) {
    TPenMethodListView& brushes = *tf->LstPenMtd();
    TPenNibListView& nibs = *tf->LstPenNib();
    nibs.setUseAlias(false);
    const TPaintLevel savedLevel = brushes.PaintLevel();
    for (TPaintLevel level : {pl2, pl4}) {
        brushes.setPaintLevel(level);
        const CPenMethodObj* brush = brushes.GetPenMtdObjRef(brushes.SelectIndex());
        const CPenShapeObj* source =
            brush && brush->shapeObj ? brush->shapeObj.get() : tf->SelectPenNibObjRef();
        ASSERT_NE(source, nullptr);
        CPenShapeObj expected;
        ASSERT_TRUE(expected.copy(*source));
        if (level == pl2) expected.ConvertToNewAirMapType();
        const int32_t count = nibs.ItemCount();
        item(tf->PopPenNib, "MenuPenNibNew")->setEnabled(true);
        closeTheEditor();
        item(tf->PopPenNib, "MenuPenNibNew")->trigger();
        ASSERT_EQ(nibs.ItemCount(), count + 1) << int(level);
        const CPenShapeObj* made = tf->PenNibMngr()->getObj(tf->PenNibMngr()->count() - 1);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->gradMap.mapType, expected.gradMap.mapType) << int(level);
        EXPECT_EQ(made->gradMap.flatRate, expected.gradMap.flatRate) << int(level);
    }
    brushes.setPaintLevel(savedLevel);
}

// The ruler list as icons runs top down; back to a list it keeps that order.
TEST_F(PaneMenuTest, RulerListToIconsAndBackKeepsItsOrder) {
    TRulerListView& l = *tf->LstRuler();
    l.setDirection(lvdBottomUp);
    item(tf->PopRuler, "MenuRulerIconM")->trigger();
    EXPECT_EQ(l.ListType(), lvIconM);
    EXPECT_EQ(l.Direction(), lvdTopDown);
    item(tf->PopRuler, "MenuRulerListM")->trigger();
    EXPECT_EQ(l.ListType(), lvListM);
    EXPECT_EQ(l.Direction(), lvdTopDown);
    tf->PopRulerPopup();
    EXPECT_TRUE(checked(tf->PopRuler, "MenuRulerListM"));
    EXPECT_FALSE(checked(tf->PopRuler, "MenuRulerIconM"));
}

// ---- drops ----

// Each button takes only its own pane's items: a brush is refused by the
// nib pane's new button, and a brush dropped on its own delete button goes
// without a question.
TEST_F(PaneMenuTest, ButtonsTakeOnlyTheirOwnListsItems) {
    TPenMethodListView& brushes = *tf->LstPenMtd();
    EXPECT_FALSE(tf->PaneButtonDragOver(B().FBtnPenNibNew, &brushes));
    EXPECT_FALSE(tf->PaneButtonDragOver(B().FBtnPenNibDel, &brushes));
    EXPECT_FALSE(tf->PaneButtonDragDrop(B().FBtnPenNibNew, &brushes));
    ASSERT_TRUE(brushes.DuplicateItem(brushes.ItemCount(), brushes.SelectIndex(), true));
    const int32_t count = brushes.ItemCount();
    ASSERT_TRUE(brushes.CanDeleteItem(brushes.SelectIndex()));
    EXPECT_TRUE(tf->PaneButtonDragOver(B().FBtnBrushDel, &brushes));
    services.ui.messages.clear();
    EXPECT_TRUE(dragTo(brushes, B().FBtnBrushDel));
    EXPECT_EQ(brushes.ItemCount(), count - 1);
    EXPECT_TRUE(services.ui.messages.empty());
    // Onto the new button: a copy at the end, selected.
    const int32_t sel = brushes.SelectIndex();
    EXPECT_TRUE(dragTo(brushes, B().FBtnBrushNew));
    EXPECT_EQ(brushes.ItemCount(), count);
    EXPECT_EQ(brushes.SelectIndex(), brushes.ItemCount() - 1) << "the copy is selected";
    (void)sel;
}

// The swatch delete button offers itself only while a swatch it may delete
// is carried.
TEST_F(PaneMenuTest, SwatchDeleteButtonIsOnlyOnDuringADragOfADeletableSwatch) {
    TSwatchListView& l = *tf->LstSwt();
    EXPECT_FALSE(B().FBtnSwtDel->isEnabled());
    ASSERT_GT(l.ItemCount(), 0);
    // A drag start of an item the list may not delete (none clicked).
    l.OnStartDrag(l);
    EXPECT_EQ(B().FBtnSwtDel->isEnabled(), l.CanDeleteItem(l.LastIndex()));
    l.OnEndDrag(l);
    EXPECT_FALSE(B().FBtnSwtDel->isEnabled());
    const int32_t count = l.ItemCount();
    l.setSelectIndex(0);
    QTest::mouseClick(&l, Qt::LeftButton, {}, pointOf(l, l.SelectIndex()));
    ASSERT_GE(l.LastIndex(), 0);
    l.OnStartDrag(l);
    EXPECT_TRUE(B().FBtnSwtDel->isEnabled());
    EXPECT_TRUE(dragTo(l, B().FBtnSwtDel));
    l.OnEndDrag(l);
    EXPECT_EQ(l.ItemCount(), count - 1);
    EXPECT_FALSE(B().FBtnSwtDel->isEnabled()) << "off again after the drop";
}

TEST_F(PaneMenuTest, ALayerDroppedOnTheSetButtonWithoutAWindowIsRefused) {
    ASSERT_EQ(form->AC(), nullptr);
    EXPECT_FALSE(tf->PaneButtonDragOver(B().FBtnSetNew, tf->LstLayer()));
    EXPECT_FALSE(tf->PaneButtonDragDrop(B().FBtnSetNew, tf->LstLayer()));
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(tf->PaneButtonDragOver(B().FBtnSetNew, tf->LstLayer()));
    EXPECT_TRUE(tf->PaneButtonDragDrop(B().FBtnSetNew, tf->LstLayer()));
    EXPECT_EQ(w->paper->getLayerCount(), 3) << "the layer inside a new set";
}

// ---- dialogs ----

TEST(SizeDialogs, ForcedSizeClampsAndWritesBackOnlyOnOK) {
    sSize size{300, 10};
    answerModal<TFormForce>([](TFormForce& f) {
        EXPECT_FLOAT_EQ(f.NumWidth.Value(), 256.0f);
        EXPECT_FLOAT_EQ(f.NumHeight.Value(), 16.0f);
        EXPECT_EQ(f.findChild<QLineEdit*>("EdtWidth")->text().toStdString(), "256");
        EXPECT_EQ(f.windowTitle().toStdString(), "最大サイズの指定");
        clickOK(f.ButtonOK);
    });
    EXPECT_TRUE(doForceWin(size));
    EXPECT_EQ(size, (sSize{256, 16}));
    size = {300, 10};
    answerModal<TFormForce>([](TFormForce& f) {
        f.NumWidth.setValue(100);
        f.ButtonCancel->click();
    });
    EXPECT_FALSE(doForceWin(size));
    EXPECT_EQ(size, (sSize{300, 10}));
    // A typed width with a half rounds up.
    size = {32, 32};
    answerModal<TFormForce>([](TFormForce& f) {
        typeInto(f.findChild<QLineEdit*>("EdtWidth"), "40.5");
        f.ButtonOK->setFocus();
        clickOK(f.ButtonOK);
    });
    EXPECT_TRUE(doForceWin(size));
    EXPECT_EQ(size, (sSize{41, 32}));
}

TEST(SizeDialogs, LogCountTypedWithAHalfRoundsUp) {
    int32_t count = 80;
    answerModal<TFormLogCount>([](TFormLogCount& f) {
        EXPECT_FLOAT_EQ(f.NumValue.Value(), 50.0f);
        typeInto(f.findChild<QLineEdit*>(), "12.5");
        f.ButtonOK->setFocus();
        clickOK(f.ButtonOK);
    });
    EXPECT_TRUE(doLogCountWin(count));
    EXPECT_EQ(count, 13);
}

} // namespace
