// The preset editors' common base on a small test editor over gradients and
// pen nibs: its menu, Apply that never closes and Close that answers OK.
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/Appearance.h"
#include "controls/MenuExec.h"
#include "controls/TabControl.h"
#include "dialogAnswer.h"
#include "panels/DlgPreset.h"
#include "panels/PresetLV.h"
#include "support/RecordingUiServices.h"

namespace {

// The smallest concrete editor: the base brings the menu and the buttons, V is the preset list
// under test. V has to be a TQsListView that can be built from a parent alone. The list is created
// with the editor as its parent and laid over the area that the base keeps for it.
template <class V> struct TestEditor : TFormPresetEditor {
    V* L;
    int applied = 0;
    TestEditor() {
        L = new V(this);
        L->setSupportCommand({lvcSelect});
        L->setGeometry(BoxListView->geometry());
        L->show();
    }
    // The way in which the base reaches the list for its menu commands. L is set in the
    // constructor's body, so it is valid from the end of construction on.
    TQsListView* GetListView() override { return L; }
    // The base does its own work first; the count then lets a test see how often Apply ran.
    void ButtonOKClick() override {
        TFormPresetEditor::ButtonOKClick();
        ++applied;
    }
};

// Chooses an item of the editor's menu as the drop-down button opens it.
void choose(TFormPresetEditor& e, QAction* item) {
    // Takes the place of the menu on the screen, which would otherwise wait for a user. It has to
    // be in place before the click below and lasts until this function returns.
    TScopedMenuAnswer answer([item](QMenu& menu, const QPoint&, const TRect&) -> QAction* {
        // Sent by hand because the menu never really opens: the editor gets its chance to update
        // the items before the next line asks whether the chosen one is enabled and visible. A
        // grey or hidden item is not run, just as a user could not pick it.
        Q_EMIT menu.aboutToShow();
        if (item && item->isEnabled() && item->isVisible()) item->trigger();
        return item;
    });
    QTest::mouseClick(e.Menu, Qt::LeftButton, {}, QPoint(5, 5));
}

// The editors of a test are local to its body and so are gone before TearDown frees the appearance
// manager.
struct EditorBase : ::testing::Test {
    void SetUp() override { createAppearanceManager(); }
    void TearDown() override { freeAppearanceManager(); }
};

std::unique_ptr<CGradMngr> gradients(int32_t n) {
    SGradAttr a;
    initGradAttr(a);
    auto m = std::make_unique<CGradMngr>(false, a);
    for (int32_t i = 0; i < n; ++i) {
        // Gives each gradient a colour of its own: 255 * (i + 1) / 4 is 63, 127 and 191 for the
        // first three. From the fifth on the value would exceed one byte and run into the next
        // colour.
        m->appendGrad(0x000000FFu * uint32_t(i + 1) / 4, 0x00FF0000u);
        m->getGrad(i)->crsg.setName("g" + std::to_string(i));
    }
    m->setCurGrad(0);
    // Filling the set counts as a change, so the flag is cleared: what a test finds modified later
    // comes from the editor.
    m->setModified(false);
    return m;
}

TEST_F(EditorBase, DeleteAndDuplicateFromTheMenuWithoutAQuestion) {
    ScopedUiServices ui;
    auto m = gradients(3);
    TestEditor<TGradientListView> e;
    e.L->Attach(m.get());
    e.show();
    e.L->setSelectIndex(1);
    choose(e, e.MenuItemDelete);
    ASSERT_EQ(m->count(), 2);
    // With "g1" gone, "g2" has moved up from 2 to 1, which shows that the selected entry was
    // deleted and not another.
    EXPECT_EQ(m->getGrad(1)->crsg.getName(), "g2");
    EXPECT_TRUE(ui.ui.messages.empty()) << "the editors delete at once";
    choose(e, e.MenuItemDuplicate);
    EXPECT_EQ(m->count(), 3);
    // The copy becomes the selected entry, last of the three.
    EXPECT_EQ(e.L->SelectIndex(), 2);
    EXPECT_TRUE(e.L->Modified());
}

TEST_F(EditorBase, OnlySupportedListTypesAreOfferedAndApplied) {
    CPenShapeMngr nibs;
    nibs.appendDefaultShapes();
    TestEditor<TPenNibListView> e;
    e.L->Attach(&nibs, false);
    e.show();
    ASSERT_EQ(e.L->ListType(), lvIconM);
    // Updates the items directly, without opening the menu, so their visibility can be read.
    e.PopupPopup();
    EXPECT_FALSE(e.MenuDispIconS->isVisible());
    EXPECT_FALSE(e.MenuDispText->isVisible());
    EXPECT_TRUE(e.MenuDispListL->isVisible());
    EXPECT_TRUE(e.MenuDispIconM->isChecked());
    // Run directly, an item the list cannot show changes nothing.
    e.MenuDispClick(e.MenuDispIconS);
    EXPECT_EQ(e.L->ListType(), lvIconM);
    choose(e, e.MenuDispListL);
    EXPECT_EQ(e.L->ListType(), lvListL);
}

TEST_F(EditorBase, SetItemsFollowTheSetAndItsFile) {
    TestEditor<TGradientListView> e;
    CGradMngr empty(false, SGradAttr{});
    e.L->Attach(&empty);
    e.PopupPopup();
    EXPECT_FALSE(e.MenuItemDuplicate->isEnabled());
    EXPECT_FALSE(e.MenuItemDelete->isEnabled());
    EXPECT_FALSE(e.MenuSetRevert->isEnabled()) << "no file";
    EXPECT_FALSE(e.MenuSetSave->isEnabled()) << "nothing to save";
    // Adding and opening need neither an entry nor a file, so they stay available for an empty
    // set.
    EXPECT_TRUE(e.MenuSetAppend->isEnabled());
    EXPECT_TRUE(e.MenuSetOpen->isEnabled());
}

TEST_F(EditorBase, ApplyStaysOpenCloseAnswersOk) {
    auto m = gradients(2);
    TestEditor<TGradientListView> e;
    e.L->Attach(m.get());
    EXPECT_EQ(e.ButtonOK->text().toStdString(), "適用(&A)");
    EXPECT_EQ(e.ButtonCancel->text().toStdString(), "閉じる(&C)");
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    bool openAfterApply = false, openAfterEscape = false;
    // The dialog handed to the answer is e itself, so the clicks made in it can be read from e
    // afterwards. What happens while it is open is noted in flags and checked after it has closed.
    answerModal<TestEditor<TGradientListView>>([&](TestEditor<TGradientListView>& f) {
        f.ButtonOK->setEnabled(true); // as an edit of the subclass does
        QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
        openAfterApply = f.isVisible();
        // Escape would close an ordinary dialog; here it must leave the window open.
        QTest::keyClick(&f, Qt::Key_Escape);
        openAfterEscape = f.isVisible();
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    // Close answers OK, since what was applied stays applied.
    EXPECT_EQ(e.ShowModal(), mrOK);
    EXPECT_TRUE(openAfterApply);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(e.applied, 1);
    // Apply switches itself off again and waits for the next edit. It also leaves the set marked
    // as modified, which the path label shows.
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    EXPECT_TRUE(e.LblPath->Modified());

    // The window's close box answers Cancel.
    answerModal<TestEditor<TGradientListView>>([](TestEditor<TGradientListView>& f) { f.close(); });
    EXPECT_EQ(e.ShowModal(), mrCancelResult);
}

} // namespace
