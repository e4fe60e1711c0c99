// The shortcut editor driven by synthesised keys and clicks: what the key
// cell and the message show, what the working copy holds afterwards, and
// that only OK reaches the program's bindings.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/DlgShortCut.h"
#include "app/shortCutFile.h"
#include "app/shortCutManager.h"
#include "platform/VirtualKeys.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// A key with its modifiers in the order shift, ctrl, alt, so {'G', false, true, false} is Ctrl+G.
// The defaulted comparison covers all four fields and lets whole vectors be compared.
struct Key {
    uint16_t key;
    bool shift, ctrl, alt;
    bool operator==(const Key&) const = default;
};

// Every key a command holds in a manager, in list order; {0,...} for an
// unbound entry.
std::vector<Key> keysOf(const CShortCutMngr& m, uint16_t command) {
    std::vector<Key> keys;
    // Goes through the whole list, as a command may hold several entries, one for each of its
    // keys.
    for (int i = 0; i < m.count(); ++i) {
        const CShortCutObj& o = *m.getObj(i);
        if (o.FCommand == command) keys.push_back({o.FKey, o.FShift, o.FCtrl, o.FAlt});
    }
    return keys;
}

// Every binding of a manager as text, to compare whole managers.
std::vector<std::string> bindings(const CShortCutMngr& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i) {
        const CShortCutObj& o = *m.getObj(i);
        // Command number, a colon and the key text, so an entry for Save starts with "21:". Two
        // managers match only with the same entries in the same order.
        out.push_back(std::to_string(o.FCommand) + ":" + m.getKeyString(i));
    }
    return out;
}

// Command numbers whose default keys the tests rely on: Save has Ctrl+S, Revert has none, Delete
// has Delete and Backspace, the pause has Enter and the image flip Ctrl+R.
constexpr uint16_t kSave = 21, kRevert = 24, kDelete = 55, kZoomIn = 208, kPause = 225, kImageFlip = 68,
                   kLayerFlip = 96;

// Here main plays the program's bindings, and the form edits a copy of them, reached through
// working(). The tests compare the two to see which steps stay in the copy and which get through
// to main.
class ShortCutDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The defaults are passed through makeViewList and copied back. The tests then count on
        // main holding an entry even for a command without a key, such as {0, false, false, false}
        // for Revert.
        main.initShortCutAll();
        CShortCutMngr view;
        main.makeViewList(view);
        main.copyAll(view, false);
    }

    void open() {
        // Replaces any earlier form, so the new one starts again from main and edits that were not
        // accepted are gone. The tests use this to begin afresh without calling SetUp.
        form = std::make_unique<TShortCutSetupForm>(main);
        form->show();
        grid()->setFocus();
    }
    QTableWidget* grid() const { return form->valueListEditor; }
    // Column 1 holds the key text and column 0 the command name; the cell read is the one in the
    // current row.
    QString cell() const { return grid()->item(grid()->currentRow(), 1)->text(); }
    QString message() const { return form->lblMessage->text(); }

    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(grid(), key, mods);
    }
    // Ctrl held down, then the key with it: the way a person types Ctrl+key.
    void pressCtrl(Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier) {
        // The event for Ctrl itself carries only the other modifiers; the key after it reports
        // Ctrl as held. No release of Ctrl is sent.
        QTest::keyPress(grid(), Qt::Key_Control, more);
        QTest::keyClick(grid(), key, Qt::ControlModifier | more);
    }
    // The group is chosen first, because the command's row is looked for among the rows it shows.
    // A failed assertion ends this helper but not the test that called it.
    void show(TShortCutMainType m, TShortCutSubType s, uint16_t command) {
        form->selectNode(m, s);
        ASSERT_TRUE(form->selectCommandRow(command)) << command;
    }

    // Declared before form and so destroyed after it, since the form was built on main and writes
    // back to it on OK.
    CShortCutMngr main;
    std::unique_ptr<TShortCutSetupForm> form;
};

} // namespace

TEST_F(ShortCutDialog, CtrlThenAKeyShowsInTheCellAndEnterBindsIt) {
    open();
    show(smMenu, sbFile, kRevert);
    EXPECT_EQ(cell(), "");
    // Ctrl alone is already shown as an unfinished key, and the G that follows completes it in the
    // same cell.
    QTest::keyPress(grid(), Qt::Key_Control);
    EXPECT_EQ(cell(), "Ctrl+");
    QTest::keyClick(grid(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(cell(), "Ctrl+G");
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(form->btnDecision->isEnabled());
    EXPECT_TRUE(form->btnCancel1->isEnabled());
    EXPECT_FALSE(form->btnDelete->isEnabled()) << "no removal while a key is pending";
    press(Qt::Key_Return);
    EXPECT_EQ(cell(), "Ctrl+G");
    // State 0 means that no key is pending: Enter has moved it into the working copy, where it
    // replaces Revert's unbound entry.
    EXPECT_EQ(form->state(), 0u);
    EXPECT_EQ(keysOf(form->working(), kRevert), (std::vector<Key>{{'G', false, true, false}}));
    EXPECT_EQ(keysOf(main, kRevert), (std::vector<Key>{{0, false, false, false}}))
        << "only OK reaches the program";
}

// A key another command holds is named with that command's place; Enter or
// the duplicate button moves it here. The other command keeps an unbound
// entry when the key was its only one, and loses the entry otherwise.
TEST_F(ShortCutDialog, AKeyInUseMovesHereByEnterOrTheDuplicateButton) {
    // One key pressed on Revert: other is the command that holds it beforehand, otherAfter the
    // keys that command must be left with, and place the path the message names.
    struct Case {
        Qt::Key key;
        bool ctrl;
        uint16_t other;
        bool byButton;
        std::vector<Key> otherAfter;
        const char* place;
    };
    // Save loses its one key and keeps {0, ...}. Delete goes from two keys to Backspace alone, and
    // zooming in from three to two, with no unbound entry added.
    const std::vector<Case> cases = {
        {Qt::Key_S, true, kSave, false, {{0, false, false, false}}, "[メニュー] - [ファイル] - [上書き保存]"},
        {Qt::Key_S, true, kSave, true, {{0, false, false, false}}, "[メニュー] - [ファイル] - [上書き保存]"},
        {Qt::Key_Delete,
         false,
         kDelete,
         false,
         {{vk::BACK, false, false, false}},
         "[メニュー] - [編集] - [消去]"},
        {Qt::Key_Delete,
         false,
         kDelete,
         true,
         {{vk::BACK, false, false, false}},
         "[メニュー] - [編集] - [消去]"},
        {Qt::Key_F5,
         false,
         kZoomIn,
         true,
         {{vk::ADD, false, true, false}, {vk::OEM_PLUS, false, true, false}},
         "[メニュー] - [表示] - [拡大表示]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.place) + (c.byButton ? " by button" : " by Enter"));
        // Back to the defaults with a new form, since the case before has already moved a key in
        // its working copy.
        SetUp();
        open();
        show(smMenu, sbFile, kRevert);
        // The key code the manager should store. Letters are stored as their capital, and the
        // function keys' codes follow one another, so F1 + 4 is F5.
        const Key moved{uint16_t(c.key == Qt::Key_S        ? 'S'
                                 : c.key == Qt::Key_Delete ? vk::DELETE_
                                                           : vk::F1 + 4),
                        false, c.ctrl, false};
        if (c.ctrl)
            pressCtrl(c.key);
        else
            press(c.key);
        const std::string keyText = shortCutText(moved.key, false, c.ctrl, false);
        EXPECT_EQ(cell().toStdString(), keyText);
        EXPECT_EQ(message().toStdString(),
                  keyText + " は既に使用されています。\r\n\r\n重複先：\r\n" + c.place);
        // Asks whether the button would show within the form, which does not depend on the window
        // being on the screen.
        EXPECT_TRUE(form->btnDup->isVisibleTo(form.get()));
        EXPECT_EQ(form->errorType(), seDuplication);
        if (c.byButton)
            QTest::mouseClick(form->btnDup, Qt::LeftButton);
        else
            press(Qt::Key_Return);
        // Exactly one entry: the moved key takes the place of Revert's unbound entry and does not
        // stand beside it.
        EXPECT_EQ(keysOf(form->working(), kRevert), std::vector<Key>{moved});
        EXPECT_EQ(keysOf(form->working(), c.other), c.otherAfter);
        EXPECT_FALSE(form->btnDup->isVisibleTo(form.get()));
        EXPECT_EQ(message(), "");
        EXPECT_EQ(cell().toStdString(), keyText);
    }
}

TEST_F(ShortCutDialog, TheRowsOwnKeyIsNoErrorAndTheFixedKeyCannotChange) {
    open();
    show(smMenu, sbFile, kSave);
    // Ctrl+S is in use, but by the very row being edited, so it must not count as a duplicate.
    pressCtrl(Qt::Key_S);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(form->errorType(), seNone);
    EXPECT_EQ(cell(), "Ctrl+S");

    // The playback pause keeps Enter, whatever key is pressed on it.
    show(smMenu, sbView, kPause);
    EXPECT_EQ(cell(), "Enter");
    // A key with Ctrl, a plain function key and Enter itself. Even the key the row already holds
    // gets the message, and Enter does not act as a confirmation here.
    for (Qt::Key k : {Qt::Key_A, Qt::Key_F3, Qt::Key_Return}) {
        if (k == Qt::Key_A)
            pressCtrl(k);
        else
            press(k);
        EXPECT_EQ(message(), "このショートカットキーは変更できません。") << k;
        EXPECT_EQ(cell(), "Enter") << k;
    }
    EXPECT_EQ(keysOf(form->working(), kPause), (std::vector<Key>{{vk::RETURN, false, false, false}}));
}

TEST_F(ShortCutDialog, EscapeDropsThePendingKey) {
    open();
    show(smMenu, sbFile, kRevert);
    pressCtrl(Qt::Key_G);
    EXPECT_EQ(cell(), "Ctrl+G");
    press(Qt::Key_Escape);
    EXPECT_EQ(cell(), "");
    EXPECT_EQ(form->state(), 0u);
    EXPECT_TRUE(form->isVisible()) << "Escape on the grid belongs to the grid";
    // With the pending key dropped, Enter has nothing to bind, and Revert stays unbound.
    press(Qt::Key_Return);
    EXPECT_EQ(keysOf(form->working(), kRevert), (std::vector<Key>{{0, false, false, false}}));
}

TEST_F(ShortCutDialog, ANameInTwoGroupsIsTheShownGroupsCommand) {
    open();
    show(smMenu, sbLayer, kLayerFlip);
    // The image and layer groups each have a command of this name, so the name in the row is not
    // enough to find the command; the group shown has to decide. Binding the layer one must leave
    // the image one on Ctrl+R.
    EXPECT_EQ(form->selectedCommand(), kLayerFlip);
    pressCtrl(Qt::Key_H, Qt::ShiftModifier);
    EXPECT_EQ(cell(), "Shift+Ctrl+H");
    press(Qt::Key_Return);
    EXPECT_EQ(keysOf(form->working(), kLayerFlip), (std::vector<Key>{{'H', true, true, false}}));
    EXPECT_EQ(keysOf(form->working(), kImageFlip), (std::vector<Key>{{'R', false, true, false}}));
    show(smMenu, sbImage, kImageFlip);
    EXPECT_EQ(form->selectedCommand(), kImageFlip);
    EXPECT_EQ(cell(), "Ctrl+R");
}

TEST_F(ShortCutDialog, AddAKeyThenDeleteIt) {
    open();
    show(smMenu, sbFile, kSave);
    ASSERT_TRUE(form->btnAdd->isEnabled());
    // Kept because the added key gets the row right below it, with an empty name cell to show that
    // it belongs to the same command.
    const int saveRow = grid()->currentRow();
    QTest::mouseClick(form->btnAdd, Qt::LeftButton);
    EXPECT_EQ(grid()->currentRow(), saveRow + 1);
    EXPECT_EQ(grid()->item(saveRow + 1, 0)->text(), "");
    pressCtrl(Qt::Key_G);
    press(Qt::Key_Return);
    EXPECT_EQ(keysOf(form->working(), kSave),
              (std::vector<Key>{{'S', false, true, false}, {'G', false, true, false}}));
    EXPECT_EQ(grid()->item(saveRow + 1, 1)->text(), "Ctrl+G");

    // The second key goes with its row; the last key leaves the command an
    // unbound entry.
    grid()->setCurrentCell(saveRow + 1, 1);
    ASSERT_TRUE(form->btnDelete->isEnabled());
    QTest::mouseClick(form->btnDelete, Qt::LeftButton);
    EXPECT_EQ(keysOf(form->working(), kSave), (std::vector<Key>{{'S', false, true, false}}));
    EXPECT_EQ(grid()->currentRow(), saveRow);
    // The first click removed Ctrl+G with its row and put the selection back on saveRow. This one
    // takes the last key, so the row and its name stay and only the key is cleared.
    QTest::mouseClick(form->btnDelete, Qt::LeftButton);
    EXPECT_EQ(keysOf(form->working(), kSave), (std::vector<Key>{{0, false, false, false}}));
    EXPECT_EQ(grid()->item(saveRow, 0)->text(), QString::fromUtf8("上書き保存"));
    EXPECT_EQ(keysOf(main, kSave), (std::vector<Key>{{'S', false, true, false}}));
}

TEST_F(ShortCutDialog, OkCopiesTheWorkingCopyBackAndCancelLeavesTheBindings) {
    const std::vector<std::string> before = bindings(main);
    open();
    show(smMenu, sbFile, kRevert);
    // Takes Ctrl+S away from Save, so a cancel that let anything through would show up in two
    // commands of main.
    pressCtrl(Qt::Key_S);
    press(Qt::Key_Return);
    QTest::mouseClick(form->btnCancel2, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(bindings(main), before);

    open();
    show(smMenu, sbFile, kRevert);
    pressCtrl(Qt::Key_S);
    press(Qt::Key_Return);
    // A key pending when OK is pressed is taken too.
    show(smMenu, sbFile, kSave);
    // No Enter follows: OK has to bind the pending key itself before it copies the working copy to
    // main.
    pressCtrl(Qt::Key_G);
    QTest::mouseClick(form->btnOk, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(keysOf(main, kRevert), (std::vector<Key>{{'S', false, true, false}}));
    EXPECT_EQ(keysOf(main, kSave), (std::vector<Key>{{'G', false, true, false}}));
    // No entry is added or lost. Ctrl+S fills Revert's unbound entry, and Ctrl+G fills the one
    // Save was left with when its key moved.
    EXPECT_EQ(bindings(main).size(), before.size());
}

TEST_F(ShortCutDialog, ResetAndImportChangeOnlyTheWorkingCopy) {
    TempDir dir;
    ScopedUiServices ui;
    main.shortCutPath = dir.file("keyConfig.qsl");
    // Makes main differ from the defaults, so that a reset can be seen: Save is unbound until the
    // question is answered with yes, and then has Ctrl+S again in the working copy alone.
    main.deleteKey(kSave, 'S', true, false, true, false);
    const std::vector<std::string> before = bindings(main);
    open();

    ui.ui.answers = {mrNo};
    QTest::mouseClick(form->btnInit, Qt::LeftButton);
    EXPECT_EQ(keysOf(form->working(), kSave), (std::vector<Key>{{0, false, false, false}}));
    ui.ui.answers = {mrYes};
    QTest::mouseClick(form->btnInit, Qt::LeftButton);
    EXPECT_EQ(ui.ui.messages.back(), "ショートカット設定を初期化しますか?");
    EXPECT_EQ(keysOf(form->working(), kSave), (std::vector<Key>{{'S', false, true, false}}));
    EXPECT_EQ(bindings(main), before);

    // Export the defaults with one change, then import them into a fresh
    // editor: the same bindings, the program's still untouched.
    show(smMenu, sbFile, kRevert);
    pressCtrl(Qt::Key_G);
    press(Qt::Key_Return);
    const std::vector<std::string> exported = bindings(form->working());
    const std::string file = dir.file("mine.qsl");
    // Queued before the click, because the click returns only when the file dialog is closed. The
    // timer fires in that dialog's own event loop and answers it from there.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        d->selectFile(QString::fromStdString(file));
        // QFileDialog makes accept protected while QDialog has it public, so the call goes through
        // the base class; being virtual, it still runs the file dialog's version.
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form->btnExport, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(ui.ui.warnings.empty());

    open();
    // The new form comes from main, which never had Ctrl+G on Revert, so finding that key after
    // the import proves that it came from the file.
    EXPECT_EQ(keysOf(form->working(), kRevert), (std::vector<Key>{{0, false, false, false}}));
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form->btnImport, Qt::LeftButton);
    EXPECT_EQ(bindings(form->working()), exported);
    EXPECT_EQ(bindings(main), before);

    // A file that cannot be read is reported and brings nothing in.
    { std::ofstream(dir.file("bad.qsl")) << "<ShortCuts"; }
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // This file holds just the start of a tag that is never closed, so reading it has to fail.
        d->selectFile(QString::fromStdString(dir.file("bad.qsl")));
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(form->btnImport, Qt::LeftButton);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "ショートカット集の読み込みに失敗しました (err=9)");
    // The failed import leaves the working copy as the earlier, successful one made it, neither
    // emptied nor half replaced.
    EXPECT_EQ(bindings(form->working()), exported);
}

// Not a check: pictures for a person to look at (ZUL_SHOT_DIR).
TEST_F(ShortCutDialog, Picture) {
    const char* shots = std::getenv("ZUL_SHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: a picture for a person to look at";
    open();
    show(smMenu, sbFile, kRevert);
    // Save already holds Ctrl+S, so the picture shows the duplicate message and its button. The
    // key stays pending, as no Enter follows.
    pressCtrl(Qt::Key_S);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->grab().save(QString(shots) + "/shortCutDuplicate.png");
}
