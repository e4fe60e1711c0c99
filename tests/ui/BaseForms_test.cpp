// Form bases: the dialog's modes and the popup's closing rules, driven by
// synthesised input on the offscreen platform.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/BaseForms.h"
#include "controls/ProgressDlg.h"
#include "platform/Clock.h"

namespace {

// Sends key and mouse events to the popup, dialog and progress forms and checks the state and
// result each is left with. Popup counts its open, close and settings-load calls, while PopupTest
// keeps a second window with a button, which shows what input still gets past an open popup. A
// popup test opens through open(), acts, then reads Down() and PopupResult(); the result stays
// readable after the popup has closed. The dialog and progress tests use no fixture.
struct Popup : TPopupBaseForm {
    int opened = 0, closed = 0, loads = 0;
    Popup() {
        OnPopupOpen = [this](TPopupBaseForm&) { ++opened; };
        OnPopupClose = [this](TPopupBaseForm&) { ++closed; };
    }
    void LoadSettings() override { ++loads; }
    using TPopupBaseForm::AppDeactivate;
};

struct PopupTest : ::testing::Test {
    Popup popup;
    QWidget other;
    // Owned by other through Qt's parent link, so it is not deleted here.
    QPushButton* target = nullptr;
    int clicks = 0;
    void SetUp() override {
        other.setGeometry(400, 300, 120, 80);
        target = new QPushButton("target", &other);
        target->setGeometry(10, 10, 80, 30);
        QObject::connect(target, &QPushButton::clicked, [this] { ++clicks; });
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }
    void open() {
        popup.ShowPopUp(50, 60);
        // A failed assertion in this helper only leaves open(); the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    }
};

TEST_F(PopupTest, OutsideClickClosesWithOkAndStillReachesItsTarget) {
    open();
    EXPECT_TRUE(popup.Down());
    EXPECT_EQ(popup.opened, 1);
    EXPECT_EQ(popup.loads, 1);
    EXPECT_EQ(popup.pos(), QPoint(50, 60));
    popup.ShowPopUp(70, 80); // already shown: nothing
    EXPECT_EQ(popup.opened, 1);

    // A click on the popup itself keeps it open.
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(popup.Down());

    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup.Down());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.PopupResult(), mrOK);
    // The press and the release both reach the application, yet the close handler must run only
    // once.
    EXPECT_EQ(popup.closed, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupTest, KeysCloseWithOkOrCancel) {
    open();
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_FALSE(popup.Down());
    EXPECT_EQ(popup.PopupResult(), mrCancelResult);
    open();
    QTest::keyClick(&popup, Qt::Key_Space);
    // The last result was mrCancelResult, so this also shows that a new closing replaces the old
    // result.
    EXPECT_EQ(popup.PopupResult(), mrOK);
    open();
    QTest::keyClick(&popup, Qt::Key_A);
    EXPECT_TRUE(popup.Down());
    QTest::keyClick(&popup, Qt::Key_Return);
    EXPECT_EQ(popup.PopupResult(), mrOK);
    // Three openings, three closings: Escape, Space and Return. The A key closed nothing, so no
    // fourth open() was needed.
    EXPECT_EQ(popup.closed, 3);
}

TEST_F(PopupTest, DragReleaseClosesOnlyAfterTheHoldTime) {
    TManualClock clock(5000);
    // The clock must be in place before the popup opens, since the hold time is measured on it.
    IClock* prev = setClock(&clock);
    popup.setDragClose(true);
    open();
    // One millisecond short of the limit: 999 keeps the popup open, 1000 further down closes it.
    clock.advance(999);
    QTest::mouseRelease(&popup, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(popup.Down());
    EXPECT_FALSE(popup.DragClose()); // disarmed by the quick release
    // Closed by hand because ShowPopUp does nothing on a popup that is still shown.
    popup.ClosePopUp();

    // The quick release disarmed the option, so it has to be set again before the next opening.
    popup.setDragClose(true);
    open();
    clock.advance(1000);
    QTest::mouseRelease(&popup, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup.Down());
    EXPECT_EQ(popup.PopupResult(), mrOK);
    // The manual clock lives on this stack frame, so the earlier one must be put back before the
    // test returns.
    setClock(prev);
}

TEST_F(PopupTest, ShortcutsAreSwallowedWhileShown) {
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &other);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    // A window shortcut fires only while its window is active.
    other.activateWindow();
    QTest::keyClick(&other, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(fired, 1) << "the shortcut works without a popup";
    open();
    QTest::keyClick(&other, Qt::Key_S, Qt::ControlModifier);
    // The key goes to the other window, not to the popup, and the count must still stay at 1.
    EXPECT_EQ(fired, 1);
    popup.ClosePopUp();
}

TEST_F(PopupTest, DeactivationClosesWithOk) {
    open();
    // Called directly, which the using declaration in Popup makes possible, instead of switching
    // applications for real.
    popup.AppDeactivate();
    EXPECT_FALSE(popup.Down());
    EXPECT_EQ(popup.PopupResult(), mrOK);
}

TEST(DialogBaseForm, OkModeAnswersEscapeWithOk) {
    TDialogBaseForm d;
    EXPECT_EQ(d.DialogMode(), dmOKCancel);
    d.show();
    EXPECT_TRUE(d.ButtonCancel->isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), mrCancelResult);

    d.setDialogMode(dmOK);
    // A child of a hidden window is never visible, so the check on the Cancel button means
    // something only once the dialog is shown again.
    d.show();
    EXPECT_FALSE(d.ButtonCancel->isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), mrOK);
    d.show();
    QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOK);
    EXPECT_EQ(d.ButtonOK->pos(), QPoint(216, 8));
}

TEST(ProgressDlg, PercentagesAndCaption) {
    auto dlg = openProgressDlg(nullptr, 3, "first", "second", false);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("MARUSKA Fennomar ZUL"));
    EXPECT_EQ(dlg->Label1->text(), "first");
    // Percentages are cut, not rounded: 1 of 3 gives 33, and 2 of 3 gives 66 although 66.67 is
    // nearer 67.
    EXPECT_EQ(dlg->setStep(1), 33);
    EXPECT_EQ(dlg->percentText(), "33%");
    EXPECT_EQ(dlg->setStep(2), 66);
    // Past the end: 100% while the value keeps counting.
    EXPECT_EQ(dlg->setStep(7), 100);
    // 7 of 3 would be 233%; only the percentage is capped, not the stored value.
    EXPECT_EQ(dlg->value(), 7);
    EXPECT_EQ(dlg->getPercent(), 100);
    // Negative steps give a negative figure; the bar stays at 0.
    EXPECT_EQ(dlg->setStep(-3), -100);
    EXPECT_EQ(dlg->getPercent(), 0);
    // A total of 0 is raised to 1, which keeps the division valid and makes the single step below
    // count as 100%.
    EXPECT_EQ(dlg->reset(0, 0), 0);
    EXPECT_EQ(dlg->steps(), 1);
    EXPECT_EQ(dlg->incStep(1), 100);
    EXPECT_EQ(dlg->percentText(), "100%");
    // A long operation's steps do not wrap the percentage.
    dlg->reset(100000000, 0);
    // 50,000,000 x 100 is 5,000,000,000, beyond a 32-bit integer, so the product needs a wider
    // type.
    EXPECT_EQ(dlg->setStep(50000000), 50);
    dlg->setCaption("Saving");
    EXPECT_EQ(dlg->windowTitle(), "Saving");
}

} // namespace
