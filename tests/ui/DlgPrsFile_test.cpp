// The preset-set editor: its first page, its two menus, copies by dragging
// across, the list types it keeps per side, the wheel, the round trip of a
// set of every kind through its files, and its reach from the Edit menu.
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "controls/Appearance.h"
#include "controls/MenuExec.h"
#include "controls/TabControl.h"
#include "dialogAnswer.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "panels/DlgPrsFile.h"
#include "panels/PresetSets.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

// Fixture that swaps two pieces of program-wide state, the application profile and the hook behind
// the set file dialogs, and puts both back in TearDown. SetUp points presetPath at a temporary
// folder and blanks the five set file names, so the editor opens on the start-up sets and not on
// files named in the saved profile.
struct SetEditor : ::testing::Test {
    TempDir dir;
    CAppProfile saved;
    TPresetSetDialog dialogBefore;
    void SetUp() override {
        // Made before a test body builds its dialog. The dialogs are locals of the test bodies, so
        // they are gone when TearDown frees the manager.
        createAppearanceManager();
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        dialogBefore = presetSetDialogHook();
    }
    void TearDown() override {
        presetSetDialogHook() = dialogBefore;
        appProfile() = saved;
        freeAppearanceManager();
    }
    // The file dialogs answer with path.
    void answerFiles(const std::string& path) {
        // The path is captured by value, so the hook stays good after the caller's string is gone.
        // Filter type and suggested name are ignored, so saving and opening both get this path
        // until the next call.
        presetSetDialogHook() = [path](TOpenFilterType, const std::string&, std::string& out) {
            out = path;
            return true;
        };
    }
};

// Opens a side's menu from its drop-down button and chooses item (nil: none).
void choose(TDropDownMenu* button, QAction* item, std::function<void(QMenu&)> look = nullptr) {
    // The answer must be in place before the click, because the menu runs inside the click. It
    // stands in for showing the menu, so aboutToShow is emitted by hand to let its slots set the
    // items before look reads them.
    TScopedMenuAnswer answer([&](QMenu& menu, const QPoint&, const TRect&) -> QAction* {
        Q_EMIT menu.aboutToShow();
        if (look) look(menu);
        // A disabled or hidden item is returned but not triggered, as a person could not pick it;
        // choosing one changes nothing, and a test notices by the result it expects.
        if (item && item->isEnabled() && item->isVisible()) item->trigger();
        return item;
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
}

// Item names in list order, so a comparison checks the order as well as the contents.
std::vector<std::string> names(TQsListView& v) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < v.ItemCount(); ++i) {
        std::string n;
        v.GetItemName(i, n);
        out.push_back(n);
    }
    return out;
}

// The item rectangle is relative to the inner rectangle, so its origin is added to get widget
// coordinates: an inner x0 of 2 and an item from 10 to 50 give 2 + 30 = 32.
QPoint rowCentre(TQsListView& v, int32_t i) {
    TRect r;
    v.GetGridItemRect(i, r);
    return QPoint(v.InnerRect().x0 + (r.x0 + r.x1) / 2, v.InnerRect().y0 + (r.y0 + r.y1) / 2);
}

TEST_F(SetEditor, StartsWithTheStartupBrushesLeftAndAnEmptyRight) {
    TFormPresetFile d;
    d.show();
    ASSERT_TRUE(d.HasType());
    EXPECT_EQ(d.PresetType(), ptPenMtd);
    EXPECT_EQ(d.LstPage->currentRow(), 0);
    EXPECT_EQ(d.LstPage->count(), 5);
    EXPECT_EQ(d.windowTitle().toStdString(), "プリセットファイルの編集");

    // The start-up set, read the same way on its own.
    CPenMethodMngr startup;
    std::string file;
    // Reads from the same temporary folder as the dialog, so the counts can be compared. The check
    // for more than zero keeps two empty sets from passing as equal.
    ASSERT_TRUE(startup.loadDefault(true, file, SPresetFolders{dir.path().string(), "", false}));
    ASSERT_GT(startup.count(), 0);
    EXPECT_EQ(d.ListViewL()->ItemCount(), startup.count());
    EXPECT_EQ(d.ListViewR()->ItemCount(), 0);
    EXPECT_NE(dynamic_cast<TPenMethodListView*>(d.ListViewL()), nullptr);

    // Set inside the callback, so the test fails if the menu never opened and the expectations in
    // it never ran.
    bool looked = false;
    choose(d.MenuR, nullptr, [&](QMenu&) {
        looked = true;
        // Both buttons use the same menu items, and LastMenu tells which list they act on. The
        // right set is empty and unchanged, so there is nothing to duplicate, delete, save or
        // revert, but a set can still be opened or appended.
        EXPECT_EQ(d.LastMenu(), d.ListViewR());
        EXPECT_FALSE(d.MenuItemDuplicate->isEnabled());
        EXPECT_FALSE(d.MenuItemDelete->isEnabled());
        EXPECT_FALSE(d.MenuSetRevert->isEnabled());
        EXPECT_FALSE(d.MenuSetSave->isEnabled());
        EXPECT_TRUE(d.MenuSetAppend->isEnabled());
        EXPECT_TRUE(d.MenuSetOpen->isEnabled());
        EXPECT_EQ(d.MenuSetAppend->text().toStdString(), "セットを追加(&A)...");
        EXPECT_EQ(d.MenuSetOpen->text().toStdString(), "セットの置き換え(&O)...");
        for (QAction* a : {d.MenuDispText, d.MenuDispIconS, d.MenuDispListM, d.MenuDispListL})
            EXPECT_TRUE(a->isEnabled() && a->isVisible()) << a->text().toStdString();
        EXPECT_TRUE(d.MenuDispListS->isChecked());
    });
    EXPECT_TRUE(looked);
    // The same items again, now for the filled left list: opening this menu has to enable what the
    // right one left disabled.
    choose(d.MenuL, nullptr, [&](QMenu&) {
        EXPECT_EQ(d.LastMenu(), d.ListViewL());
        EXPECT_TRUE(d.MenuItemDuplicate->isEnabled());
        EXPECT_TRUE(d.MenuSetSave->isEnabled());
    });
}

TEST_F(SetEditor, ABrushDraggedAcrossIsCopiedAtTheDropPosition) {
    TFormPresetFile d;
    d.resize(576, 448);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    TQsListView& L = *d.ListViewL();
    TQsListView& R = *d.ListViewR();
    const std::vector<std::string> left = names(L);
    ASSERT_GE(left.size(), 3u);
    // All the events go to L, since the widget that took the press keeps the mouse until release.
    // The target in R is therefore turned into dialog coordinates and then into L's: (300, 100) in
    // the dialog with L at (10, 40) becomes (290, 60).
    auto drag = [&](int32_t from, QPoint toInR) {
        const QPoint to = R.mapTo(&d, toInR) - L.pos();
        QTest::mousePress(&L, Qt::LeftButton, {}, rowCentre(L, from));
        // A first move inside the left list, to row 1 from row 0 and to row 0 from any other, so
        // the pointer has left the pressed row before it crosses over.
        QTest::mouseMove(&L, rowCentre(L, from == 0 ? 1 : 0));
        QTest::mouseMove(&L, to);
        QTest::mouseRelease(&L, Qt::LeftButton, {}, to);
    };
    drag(2, QPoint(R.width() / 2, R.height() / 2));
    ASSERT_EQ(R.ItemCount(), 1);
    EXPECT_EQ(names(R)[0], left[2]);
    // Into the gap before the first row: the copy goes first.
    drag(0, QPoint(20, R.InnerRect().y0 + 2));
    ASSERT_EQ(R.ItemCount(), 2);
    EXPECT_EQ(names(R), (std::vector<std::string>{left[0], left[2]}));
    // Dragging across copies: the receiving set and its label are marked as changed, while the
    // source keeps its names, their order and its unmarked state.
    EXPECT_TRUE(d.PenMtdMngrR.Modified());
    EXPECT_TRUE(d.LblPathR->Modified()) << "the right path label shows the mark";
    EXPECT_EQ(names(L), left);
    EXPECT_FALSE(d.PenMtdMngrL.Modified());
    EXPECT_FALSE(d.LblPathL->Modified());
}

TEST_F(SetEditor, SmallIconsBecomeWhatEachKindCanShow) {
    TFormPresetFile d;
    d.show();
    choose(d.MenuL, d.MenuDispIconS);
    EXPECT_EQ(d.ListViewL()->ListType(), lvIconS);
    EXPECT_EQ(d.LastListType(0), lvIconS);
    // The right side keeps small rows, where the kind has them.
    const struct {
        // What each side shows after small icons were chosen on the left. Nibs fall back to medium
        // rows and swatches to large rows, while gradients and tones do have small icons. On the
        // right, nibs alone leave the small rows.
        TPresetType kind;
        TListViewType left, right;
    } cases[] = {{ptPenNib, lvListM, lvListM},
                 {ptSwatch, lvListL, lvListS},
                 {ptGrad, lvIconS, lvListS},
                 {ptTone, lvIconS, lvListS}};
    for (const auto& c : cases) {
        // The kind serves as the row number, so the page list must keep the order of TPresetType.
        d.LstPage->setCurrentRow(c.kind);
        ASSERT_EQ(d.PresetType(), c.kind);
        EXPECT_EQ(d.ListViewL()->ListType(), c.left) << c.kind;
        EXPECT_EQ(d.ListViewR()->ListType(), c.right) << c.kind;
        // A filled list starts with its first item selected, an empty one with -1 for none.
        EXPECT_EQ(d.ListViewL()->SelectIndex(), d.ListViewL()->ItemCount() > 0 ? 0 : -1) << c.kind;
    }
    d.SetPresetType(ptSwatch);
    choose(d.MenuL, nullptr, [&](QMenu&) {
        EXPECT_FALSE(d.MenuDispIconS->isVisible());
        EXPECT_FALSE(d.MenuDispIconM->isVisible());
        EXPECT_TRUE(d.MenuDispIconL->isVisible());
        EXPECT_TRUE(d.MenuDispListL->isChecked());
    });
}

TEST_F(SetEditor, WheelScrollsTheListUnderThePointer) {
    TFormPresetFile d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Both sides hold more brushes than they show.
    for (int32_t i = 0, n = d.PenMtdMngrL.count(); i < n; ++i) {
        // The count n is taken before the loop, since the left set grows while it runs. With 10
        // brushes the left ends with 20 and the right with 10.
        d.PenMtdMngrL.appendMethodDup(*d.PenMtdMngrL.getObj(i));
        d.PenMtdMngrR.appendMethodDup(*d.PenMtdMngrL.getObj(i));
    }
    for (TQsListView* v : {d.ListViewL(), d.ListViewR()}) {
        v->setListType(lvListL);
        // The brushes went straight into the managers, so the list must work out its scroll range
        // again before GetScrollMax means anything.
        v->UpdateDisplayPosition(true);
        ASSERT_GT(v->GetScrollMax(), 1);
    }
    // Focus stays on the left while the right list is tried first, so a wheel that followed the
    // focus would fail at once.
    d.ListViewL()->setFocus();
    for (TQsListView* v : {d.ListViewR(), d.ListViewL()}) {
        const int32_t before = v->GetScrollPos();
        // The wheel reaches the dialog as a list passes it on.
        const QPoint at = v->mapTo(&d, rowCentre(*v, 0));
        // An angle delta of -120 is one notch towards the user, which scrolls down and so raises
        // the position.
        QWheelEvent wheel(QPointF(at), QPointF(d.mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&d, &wheel);
        EXPECT_GT(v->GetScrollPos(), before) << (v == d.ListViewL() ? "left" : "right");
    }
}

TEST_F(SetEditor, EveryKindSavesLoadsBackAndSavesTheSameBytes) {
    ScopedUiServices ui;
    TFormPresetFile d;
    d.show();
    for (TPresetType kind : {ptPenMtd, ptPenNib, ptSwatch, ptGrad, ptTone}) {
        d.SetPresetType(kind);
        TQsListView& L = *d.ListViewL();
        TQsListView& R = *d.ListViewR();
        ASSERT_GT(L.ItemCount(), 0) << kind;
        // Indexed by kind, so the order must match TPresetType, with brushes at 0 and tones at 4.
        const char* ext[] = {".pmt", ".psh", ".qpl", ".qgs", ".qts"};
        const std::string first = dir.file("first" + std::string(ext[kind])),
                          second = dir.file("second" + std::string(ext[kind]));
        answerFiles(first);
        choose(d.MenuL, d.MenuSetSave);
        ASSERT_TRUE(std::filesystem::exists(first)) << kind;
        EXPECT_EQ(presetSetPath(L), first);
        EXPECT_FALSE(L.Modified());
        EXPECT_EQ(d.LblPathL->Path().toStdString(), first);

        // The right side opens the file the left has just written, then saves what it read under
        // the second name. Equal bytes then show that reading lost nothing that writing puts out.
        choose(d.MenuR, d.MenuSetOpen);
        ASSERT_EQ(names(R), names(L)) << kind;
        EXPECT_EQ(R.SelectIndex(), 0) << kind;
        answerFiles(second);
        choose(d.MenuR, d.MenuSetSave);
        std::vector<uint8_t> a = readFileBytes(first), b = readFileBytes(second);
        ASSERT_GT(a.size(), 12u) << kind;
        // A palette file carries the cell and grid size of the list that
        // showed it (bytes 8 to 11); the colours after them must match.
        if (kind == ptSwatch)
            std::fill(a.begin() + 8, a.begin() + 12, 0), std::fill(b.begin() + 8, b.begin() + 12, 0);
        EXPECT_EQ(a, b) << kind;
    }
    // Warnings raised along the way are recorded, not shown, so they are turned into failures
    // here.
    for (const std::string& w : ui.ui.warnings) ADD_FAILURE() << w;
}

TEST_F(SetEditor, RevertReadsTheChangedSetAgain) {
    ScopedUiServices ui;
    TFormPresetFile d;
    d.show();
    d.SetPresetType(ptGrad);
    TQsListView& L = *d.ListViewL();
    const std::string file = dir.file("g.qgs");
    answerFiles(file);
    choose(d.MenuL, d.MenuSetSave);
    const int32_t n = L.ItemCount();
    // Just after a save nothing differs from the file, so there is nothing to revert to. Deleting
    // one item takes the count from n to n - 1 and makes the next revert possible.
    choose(d.MenuL, nullptr, [&](QMenu&) { EXPECT_FALSE(d.MenuSetRevert->isEnabled()); });
    choose(d.MenuL, d.MenuItemDelete);
    EXPECT_EQ(L.ItemCount(), n - 1) << "deleted without a question";
    EXPECT_TRUE(ui.ui.messages.empty());
    choose(d.MenuL, d.MenuSetRevert);
    EXPECT_EQ(L.ItemCount(), n);
    EXPECT_FALSE(L.Modified());
    // The pages keep their sets: leaving and coming back shows them again.
    choose(d.MenuL, d.MenuItemDuplicate);
    // The duplicate is not saved, so the n + 1 items seen after the return come from the set in
    // memory, not from the file.
    d.SetPresetType(ptTone);
    d.SetPresetType(ptGrad);
    EXPECT_EQ(d.ListViewL()->ItemCount(), n + 1);
    EXPECT_EQ(d.ListViewL()->SelectIndex(), 0);
}

TEST_F(SetEditor, OpensFromTheEditMenuAndLeavesThePalettesSetsAlone) {
    NoDialogs dialogs;
    TMinimalDrawWinPalette palette;
    // Installed before the main form is built and put back after the inner block has destroyed it,
    // so the form never outlives the palette it was given.
    IDrawWinPalette* prevPalette = setDrawWinPalette(&palette);
    {
        TMainForm form(&dialogs);
        form.show();
        form.firstActivateSetup();
        TToolForm* tools = form.toolForm();
        ASSERT_NE(tools, nullptr);
        const int32_t brushes = tools->PenMtdMngr()->count();
        const bool modified = tools->PenMtdMngr()->Modified();
        bool opened = false;
        // Set up before the action is triggered, because the trigger does not return until the
        // modal editor is closed.
        answerModal<TFormPresetFile>([&](TFormPresetFile& d) {
            opened = true;
            // Deleting one and duplicating one leaves the number as it was (n - 1 + 1 = n), so the
            // Modified flag is compared below along with the count.
            choose(d.MenuL, d.MenuItemDelete);
            choose(d.MenuL, d.MenuItemDuplicate);
            EXPECT_NE(&d.PenMtdMngrL, tools->PenMtdMngr());
            // Closed with OK and not cancelled: even an accepted edit must not reach the tool
            // palette's own brushes.
            QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
        });
        form.action(ActEditPresetFile)->trigger();
        EXPECT_TRUE(opened);
        EXPECT_EQ(tools->PenMtdMngr()->count(), brushes);
        EXPECT_EQ(tools->PenMtdMngr()->Modified(), modified);
    }
    setDrawWinPalette(prevPalette);
}

} // namespace
