// Popup sliders through synthesised presses, drags and keys, with the clock
// driven by hand so the drag-release rule does not depend on real time.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/NumEdit.h"
#include "controls/NumPopup.h"
#include "platform/Clock.h"

namespace {

// Swaps in a hand-driven clock for as long as the object lives. The clock member must stay
// declared before previous, whose initialiser already hands out its address. The destructor body
// puts the old clock back before the manual one is destroyed.
struct ManualTime {
    TManualClock clock{5000};
    IClock* previous;
    ManualTime() : previous(setClock(&clock)) {}
    ~ManualTime() { setClock(previous); }
};

// The time member comes first, so the manual clock is in place before the panel and the model
// exist and outlasts both. Tests declare their button after the fixture: it is destroyed first and
// leaves the panel's child list, so the panel never tries to delete an object on the stack.
struct Fixture {
    ManualTime time;
    QWidget panel;
    TNumMngr model;
    Fixture() {
        model.SetValues(25, 0, 100);
        panel.setGeometry(100, 300, 300, 100);
        panel.show();
    }
};

// Sends the event straight to w, past the hit test and any mouse grab, so the test decides which
// widget receives it. The held argument is the button state after the event, which is why a
// release passes NoButton.
void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(NumPopupButton, QuickClickKeepsItOpenAndALongDragSetsAndCloses) {
    Fixture f;
    TNumPopupButton button(&f.panel);
    button.move(10, 10);
    button.setAssociate(&f.model);
    button.show();
    int32_t opens = 0, closes = 0;
    button.OnPopupOpen = [&](TCustomNumPopupButton&) { ++opens; };
    button.OnPopupClose = [&](TCustomNumPopupButton&) { ++closes; };

    // Press and release at once: the popup stays.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_NE(button.Form(), nullptr);
    EXPECT_EQ(button.Status(), nudPushed);
    EXPECT_EQ(opens, 1);
    EXPECT_FLOAT_EQ(button.Form()->TrackBar().GetPosition(), 0.25f);
    // The clock has not moved since the press, so this counts as a quick click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_NE(button.Form(), nullptr);
    EXPECT_EQ(closes, 0);
    QTest::keyClick(button.Form(), Qt::Key_Return);
    EXPECT_EQ(button.Form(), nullptr);
    EXPECT_EQ(closes, 1);
    // Objects given to deleteLater are freed only when their DeferredDelete events are delivered.
    // No event loop runs here, so the test delivers them itself before it opens the next popup.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Press, drag into the trackbar, release more than a second later.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_NE(button.Form(), nullptr);
    TGraphicTrackbar& tb = button.Form()->TrackBar();
    f.time.clock.advance(1200);
    const QPoint right(tb.width() - 3, tb.height() / 2);
    mouse(&tb, QEvent::MouseMove, right, Qt::LeftButton);
    EXPECT_GT(f.model.Value(), 90.0f);
    // The release goes to the trackbar, not to the button that took the press, and 1200 ms after
    // it. After this the popup is closed, so tb is not used again.
    mouse(&tb, QEvent::MouseButtonRelease, right, Qt::NoButton);
    EXPECT_EQ(button.Form(), nullptr);
    // The value outlives the close, so the release ends the popup with OK and not with a cancel.
    EXPECT_GT(f.model.Value(), 90.0f);
    EXPECT_EQ(closes, 2);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A quick click whose release lands elsewhere than the trackbar (on the
// button, where the press began) still ends the drag the press started:
// moving over the trackbar afterwards with no button held changes nothing.
TEST(NumPopupButton, AQuickClickEndsTheDragWhereverItIsReleased) {
    Fixture f;
    TNumPopupButton button(&f.panel);
    button.move(10, 10);
    button.setAssociate(&f.model);
    button.show();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_NE(button.Form(), nullptr);
    TGraphicTrackbar& tb = button.Form()->TrackBar();
    // The press went to the button, yet a move over the trackbar with the left button held must
    // take the drag over, grab included.
    mouse(&tb, QEvent::MouseMove, QPoint(40, tb.height() / 2), Qt::LeftButton);
    EXPECT_TRUE(tb.Down()) << "the held press drags the thumb";
    EXPECT_EQ(QWidget::mouseGrabber(), &tb);
    const float dragged = f.model.Value();
    f.time.clock.advance(100);
    mouse(&button, QEvent::MouseButtonRelease, QPoint(8, 8), Qt::NoButton);
    ASSERT_NE(button.Form(), nullptr) << "a quick click keeps the popup";
    EXPECT_FALSE(tb.Down());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Were the drag still alive, this point near the right end would lift the value above 90.
    mouse(&tb, QEvent::MouseMove, QPoint(tb.width() - 3, tb.height() / 2), Qt::NoButton);
    EXPECT_FLOAT_EQ(f.model.Value(), dragged);
    // A later press on the trackbar drags as usual.
    mouse(&tb, QEvent::MouseButtonPress, QPoint(tb.width() - 3, tb.height() / 2), Qt::LeftButton);
    EXPECT_GT(f.model.Value(), 90.0f);
    // Only 100 ms have passed on the manual clock since the popup opened, so this release leaves
    // it open.
    mouse(&tb, QEvent::MouseButtonRelease, QPoint(tb.width() - 3, tb.height() / 2), Qt::NoButton);
    ASSERT_NE(button.Form(), nullptr);
    QTest::keyClick(button.Form(), Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(NumPopupButton, EscapeRestoresTheValueBeforeThePopup) {
    Fixture f;
    TNumPopupButton button(&f.panel);
    button.move(10, 10);
    button.setAssociate(&f.model);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_NE(button.Form(), nullptr);
    TGraphicTrackbar& tb = button.Form()->TrackBar();
    // A press with no release: Escape arrives while the thumb is still being dragged.
    QTest::mousePress(&tb, Qt::LeftButton, {}, QPoint(tb.width() - 3, 7));
    EXPECT_GT(f.model.Value(), 90.0f); // the model followed the drag
    QTest::keyClick(button.Form(), Qt::Key_Escape);
    EXPECT_EQ(button.Form(), nullptr);
    // The drag wrote into the model as it went, so Escape has to write the starting 25 back;
    // merely closing would leave the value above 90.
    EXPECT_FLOAT_EQ(f.model.Value(), 25.0f);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(NumPopupButton, VerticalPopupPutsTheThumbUnderThePointer) {
    Fixture f;
    TNumPopupButton button(&f.panel);
    button.move(10, 10);
    button.Orientation = gtVertical;
    button.setAssociate(&f.model);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 6));
    ASSERT_NE(button.Form(), nullptr);
    const QPoint pointer = button.mapToGlobal(QPoint(8, 6));
    // The popup starts 85 pixels above the pointer, so of its 119 rows the pointer meets one in
    // the lower part, where a value of 25 out of 100 belongs.
    EXPECT_EQ(button.Form()->pos().y(), pointer.y() - (8 + 77));
    EXPECT_EQ(button.Form()->size(), QSize(24, 119));
    QTest::keyClick(button.Form(), Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(NumLabelEditPopup, TextLayoutAndPopupFromTheArrow) {
    Fixture f;
    TNumLabelEditPopup popup(&f.panel);
    popup.move(10, 10);
    popup.show();
    EXPECT_EQ(popup.Text(), "0"); // no model
    // The number covers x 2 to 41 and the arrow x 42 to 57, with no gap between. Clicks at x 20
    // and x 50 in these tests therefore hit the number and the arrow.
    EXPECT_EQ(popup.LabelRect(), QRect(2, 2, 40, 16));
    EXPECT_EQ(popup.ButtonRect(), QRect(42, 2, 16, 16));
    popup.setFormatString("%1.1f");
    popup.setAssociate(&f.model);
    EXPECT_EQ(popup.Text(), "25.0");

    int32_t closes = 0, enters = 0;
    popup.OnPopupClose = [&](TCustomNumPopupButton&) { ++closes; };
    popup.OnEditEnter = [&](TNumLabelEditPopup&) { ++enters; };
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(50, 10)); // the arrow
    ASSERT_NE(popup.Form(), nullptr);
    EXPECT_EQ(enters, 0);
    f.model.setValue(40); // as a drag would
    QTest::keyClick(popup.Form(), Qt::Key_Return);
    EXPECT_EQ(popup.Form(), nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_FLOAT_EQ(f.model.Value(), 40.0f); // closed with OK
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shared in-place edit is left as the next test expects it.
struct EditFixture : Fixture {
    // This body runs before the base part is torn down, so the panel still exists when the shared
    // edit is freed, even if a failed assertion left the edit as the panel's child.
    ~EditFixture() { freeGlobalCaptureEdits(); }
};

TEST(NumLabelEditPopup, AClickOnTheNumberEditsItInPlace) {
    EditFixture f;
    TNumLabelEditPopup popup(&f.panel);
    popup.move(10, 10);
    popup.setAssociate(&f.model);
    popup.show();
    int32_t opens = 0, enters = 0, exits = 0;
    popup.OnPopupOpen = [&](TCustomNumPopupButton&) { ++opens; };
    popup.OnEditEnter = [&](TNumLabelEditPopup&) { ++enters; };
    popup.OnEditExit = [&](TNumLabelEditPopup&) { ++exits; };
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(popup.Form(), nullptr) << "the field opens no slider";
    EXPECT_EQ(opens, 0);
    ASSERT_TRUE(popup.IsEditing());
    EXPECT_EQ(enters, 1);
    TCaptureNumEdit* ed = GlobalCaptureNumEdit();
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->parentWidget(), &f.panel);
    // The edit is a sibling of the field, so its place is in panel coordinates: the number at (2,
    // 2) in a field at (10, 10) puts it at (12, 12), still 40 by 16.
    EXPECT_EQ(ed->geometry(), popup.LabelRect().translated(popup.pos()));
    EXPECT_EQ(ed->text(), "25");
    // Selecting first makes the typed 60 replace the 25 instead of joining it.
    ed->selectAll();
    QTest::keyClicks(ed, "60");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_FALSE(popup.IsEditing());
    EXPECT_EQ(exits, 1);
    EXPECT_FLOAT_EQ(f.model.Value(), 60.0f);
    EXPECT_EQ(popup.Text(), "60");
    // With no parent left, the shared edit is not deleted along with this test's panel.
    EXPECT_EQ(ed->parentWidget(), nullptr);
}

TEST(NumLabelEditPopup, AClickOnTheNumberWhileTheSliderIsOpenClosesItWithOkThenEdits) {
    EditFixture f;
    TNumLabelEditPopup popup(&f.panel);
    popup.move(10, 10);
    popup.setAssociate(&f.model);
    popup.show();
    int32_t closes = 0, enters = 0;
    popup.OnPopupClose = [&](TCustomNumPopupButton&) { ++closes; };
    popup.OnEditEnter = [&](TNumLabelEditPopup&) { ++enters; };
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(50, 10));
    ASSERT_NE(popup.Form(), nullptr);
    f.model.setValue(40); // as a drag would
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(popup.Form(), nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_FLOAT_EQ(f.model.Value(), 40.0f) << "closed with OK";
    ASSERT_TRUE(popup.IsEditing());
    EXPECT_EQ(enters, 1);
    // Reading 40 and not 25 proves the order: the slider's OK is settled first, and the edit then
    // takes its text from the model.
    EXPECT_EQ(GlobalCaptureNumEdit()->text(), "40");
    QTest::keyClick(GlobalCaptureNumEdit(), Qt::Key_Escape);
    EXPECT_FALSE(popup.IsEditing());
    EXPECT_FLOAT_EQ(f.model.Value(), 40.0f) << "Escape goes back to the value the editing began with";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
