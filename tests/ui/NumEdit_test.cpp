// Number edits, number labels and the in-place label edits, driven by
// synthesised keys and clicks on the offscreen platform.
#include <QApplication>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "controls/BaseForms.h"
#include "controls/ModCtrls.h"

namespace {

// Gives each test a visible, active window and a fresh model. Controls made in a test body are
// destroyed before both of them, so they can still unregister from the model.
struct Panel : ::testing::Test {
    QWidget panel;
    TNumMngr model;
    void SetUp() override {
        panel.setGeometry(100, 100, 300, 200);
        panel.show();
        panel.activateWindow();
        // Waits until the window is really on screen before any input is sent. A failure here is
        // fatal in SetUp, so the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // The capture edits are global and would outlive a test. TearDown runs before the fixture's
    // members are destroyed, so the edits go while the panel and the labels still exist.
    void TearDown() override { freeGlobalCaptureEdits(); }
    // Asks for the shared edit on each call instead of keeping a pointer, since the edit is freed
    // after each test.
    TCaptureNumEdit* edit() { return GlobalCaptureNumEdit(); }
};

TEST_F(Panel, NumberEditWritesWhileTypingAndCommitsOnLeaving) {
    // The upper limit of 100 makes the last key overshoot: the keys give 1, 12 and 125, and the
    // model holds the last at 100.
    model.setValueMax(100);
    TNumEdit e(&panel);
    TNumLabel mirror(&panel);
    e.setAssociate(&model);
    mirror.setAssociate(&model);
    int changes = 0;
    e.OnChange = [&](TCustomNumEdit&) { ++changes; };
    e.clear();
    QTest::keyClicks(&e, "125");
    EXPECT_EQ(model.Value(), 100);
    EXPECT_EQ(e.text(), "125") << "the edit keeps what was typed";
    EXPECT_EQ(mirror.text(), "100") << "other bound controls follow at once";
    // One change for each key. The handler was already set when the text was cleared, so clear
    // must not raise a change of its own.
    EXPECT_EQ(changes, 3);
    // The event is sent directly, so the commit on leaving runs whether or not the edit really had
    // the focus. It rewrites the text from the model, turning 125 into 100.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&e, &out);
    EXPECT_EQ(model.Value(), 100);
    EXPECT_EQ(e.text(), "100");
}

TEST_F(Panel, NumberEditRefusesWhatCannotBeANumber) {
    TNumEdit e(&panel);
    e.setAssociate(&model);
    e.clear();
    // The minus, the second point and the x are each refused as they are typed while the keys
    // around them go through, which leaves 1.23.
    QTest::keyClicks(&e, "-1.2.3x");
    EXPECT_EQ(e.text(), "1.23") << "no sign in an unsigned range, one separator";
    // Lowering the minimum below zero takes effect on an edit that is already bound: the next
    // minus is accepted.
    model.setValueMin(-10);
    e.clear();
    QTest::keyClicks(&e, "-4");
    EXPECT_EQ(e.text(), "-4");
    EXPECT_EQ(model.Value(), -4);
    TNumEdit unbound(&panel);
    unbound.clear();
    QTest::keyClicks(&unbound, "-7");
    EXPECT_EQ(unbound.text(), "-7") << "without a model the sign is allowed";
}

TEST_F(Panel, ArrowsAndWheelStepTheModel) {
    TNumEdit e(&panel);
    e.setAssociate(&model);
    model.setValue(5);
    // Shift makes the step ten instead of one, so 5 becomes 15. The plain arrow below then takes
    // one off.
    QTest::keyClick(&e, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(model.Value(), 15);
    QTest::keyClick(&e, Qt::Key_Down);
    EXPECT_EQ(model.Value(), 14);
    EXPECT_EQ(e.text(), "14");
    // The typed text is committed before the step.
    e.setText("40");
    QTest::keyClick(&e, Qt::Key_Up);
    // 41 shows the order: the typed 40 reaches the model first and is then stepped. Stepping first
    // would have started from 14.
    EXPECT_EQ(model.Value(), 41);
    // An angle delta of -120 is one wheel notch towards the user and steps the model down by one,
    // from 41 to 40.
    QWheelEvent wheel(QPointF(5, 5), e.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&e, &wheel);
    EXPECT_EQ(model.Value(), 40);
}

TEST_F(Panel, UnbindingAndDestroyingShowZero) {
    // The model is held by pointer so that it can be destroyed while two controls are still bound
    // to it.
    auto owned = std::make_unique<TNumMngr>();
    owned->setValue(33);
    TNumLabel label(&panel);
    TNumEdit e(&panel);
    label.setAssociate(owned.get());
    e.setAssociate(owned.get());
    EXPECT_EQ(label.text(), "33");
    // The dying model has to detach its controls. Afterwards the label must hold a null pointer,
    // not the old address, and both texts fall back to 0.
    owned.reset();
    EXPECT_EQ(label.Associate(), nullptr);
    EXPECT_EQ(label.text(), "0");
    EXPECT_EQ(e.text(), "0");
    {
        // The other direction: a control that dies first takes itself off the model's list. The
        // count goes from 1 to 0, so the model does not notify a destroyed label.
        TNumLabel gone(&panel);
        gone.setAssociate(&model);
        EXPECT_EQ(model.AssociateCount(), 1);
    }
    EXPECT_EQ(model.AssociateCount(), 0);
}

// Three labels share one model and, while editing, one global edit. The two counters show whether
// each opening of the edit is matched by a closing.
struct LabelEdits : Panel {
    // Members of the derived fixture are destroyed before those of the base, so the labels leave
    // the panel before its destructor would delete its children.
    TNumLabelEdit a{&panel}, b{&panel}, c{&panel};
    int enters = 0, exits = 0;
    void SetUp() override {
        Panel::SetUp();
        int x = 10;
        for (TNumLabelEdit* l : {&a, &b, &c}) {
            l->setAssociate(&model);
            // The labels start at x 10, 60 and 110 and do not overlap. Their different geometries
            // let the tests tell which label the shared edit currently covers.
            l->setGeometry(x, 10, 40, 18);
            l->show();
            l->OnEditEnter = [this](auto&) { ++enters; };
            l->OnEditExit = [this](auto&) { ++exits; };
            x += 50;
        }
        // Set after binding, so the labels pick up 20 through the model's notification.
        model.setValue(20);
    }
    void type(const char* text) {
        // Selecting everything first makes the keys replace the old number instead of being added
        // to it.
        edit()->selectAll();
        QTest::keyClicks(edit(), text);
    }
};

TEST_F(LabelEdits, EscapeRestoresTheValueReturnCommitsIt) {
    QTest::mouseClick(&a, Qt::LeftButton);
    ASSERT_TRUE(a.IsEditing());
    // The edit becomes a sibling of the label, not its child, and covers it exactly.
    EXPECT_EQ(edit()->parentWidget(), &panel);
    EXPECT_EQ(edit()->geometry(), a.geometry());
    EXPECT_EQ(edit()->text(), "20");
    type("77");
    EXPECT_EQ(model.Value(), 77) << "the model follows the typing";
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_FALSE(a.IsEditing());
    // The model had already followed the typing to 77, so cancelling has to write back the 20 it
    // held when the editing began.
    EXPECT_EQ(model.Value(), 20);
    EXPECT_EQ(a.text(), "20");
    EXPECT_EQ(edit()->EditResult(), mrCancelResult);
    // Once an editing ends, the edit is left without parent and model, ready for whichever label
    // opens it next.
    EXPECT_EQ(edit()->parentWidget(), nullptr);
    EXPECT_EQ(edit()->Associate(), nullptr);

    QTest::mouseClick(&a, Qt::LeftButton);
    type("66");
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(model.Value(), 66);
    EXPECT_EQ(b.text(), "66");
    EXPECT_EQ(enters, 2);
    // Cancelled and accepted endings both count as an exit.
    EXPECT_EQ(exits, 2);
}

TEST_F(LabelEdits, TabMovesThroughTheChain) {
    // The chain runs a, b, c forwards and has one link back from b to a. The missing links of c
    // are what the last Tab relies on.
    a.TabNext = &b;
    b.TabNext = &c;
    b.TabPrev = &a;
    QTest::mouseClick(&a, Qt::LeftButton);
    type("30");
    QTest::keyClick(edit(), Qt::Key_Tab);
    EXPECT_EQ(model.Value(), 30);
    ASSERT_TRUE(b.IsEditing());
    EXPECT_EQ(edit()->geometry(), b.geometry());
    // The Tab that closed a set a result on the shared edit. Opening b must reset it, or b would
    // start out looking finished.
    EXPECT_EQ(edit()->EditResult(), mrNoneResult) << "a fresh editing";
    type("31");
    QTest::keyClick(edit(), Qt::Key_Tab);
    EXPECT_EQ(edit()->geometry(), c.geometry());
    QTest::keyClick(edit(), Qt::Key_Tab); // c has no TabNext: the editing just ends
    EXPECT_FALSE(c.IsEditing());
    EXPECT_EQ(model.Value(), 31);
    // Shift+Tab goes back.
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::keyClick(edit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(edit()->geometry(), a.geometry());
    QTest::keyClick(edit(), Qt::Key_Return);
    // Five openings: a, b and c going forwards, then b by click and a by Shift+Tab. Each of them
    // also has its exit.
    EXPECT_EQ(enters, 5);
    EXPECT_EQ(exits, 5);
}

TEST_F(LabelEdits, ClickingAnotherLabelCommitsAndOpensIt) {
    QTest::mouseClick(&a, Qt::LeftButton);
    type("44");
    // One click does two things in order: it commits 44 and closes a, then opens c. Hence one exit
    // and two enters afterwards.
    QTest::mouseClick(&c, Qt::LeftButton);
    EXPECT_EQ(model.Value(), 44);
    ASSERT_TRUE(c.IsEditing());
    EXPECT_EQ(edit()->geometry(), c.geometry());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(enters, 2);
    // A click inside the edit keeps the editing open.
    QTest::mouseClick(edit(), Qt::LeftButton);
    EXPECT_TRUE(c.IsEditing());
    QTest::keyClick(edit(), Qt::Key_Escape);
}

TEST_F(LabelEdits, ReadOnlyAndEnabledWorkAfterAnyOrderOfToggles) {
    // Every order of switching read-only and enabled on and off again ends
    // with a label that opens its edit.
    const char* orders[] = {"RrEe", "REre", "REer", "ReRr", "EeRr", "ERre", "ERer", "ERrReRr"};
    for (const char* order : orders) {
        for (const char* op = order; *op; ++op) {
            switch (*op) {
            case 'R':
                a.setReadOnly(true);
                break;
            case 'r':
                a.setReadOnly(false);
                break;
            case 'E':
                a.setEnabled(false);
                break;
            case 'e':
                a.setEnabled(true);
                break;
            }
        }
        // A transparency flag left behind by some order would let clicks fall through to the
        // panel, although the label itself looked usable.
        EXPECT_FALSE(a.testAttribute(Qt::WA_TransparentForMouseEvents)) << order;
        EXPECT_TRUE(isUsableControl(&a)) << order;
        // Through the window, so the hit test decides who gets the click.
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, a.geometry().center());
        EXPECT_TRUE(a.IsEditing()) << order;
        // Closes the edit so that the next order starts with no editing open.
        QTest::keyClick(edit(), Qt::Key_Escape);
    }
    a.setReadOnly(true);
    EXPECT_FALSE(isUsableControl(&a));
    EXPECT_FALSE(a.BeginEdit());
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, a.geometry().center());
    EXPECT_FALSE(a.IsEditing());
    // The two restrictions block editing independently: lifting read-only on a disabled label is
    // not enough, and the edit opens only once both are gone.
    a.setEnabled(false);
    a.setReadOnly(false);
    EXPECT_FALSE(a.BeginEdit()) << "disabled";
    a.setEnabled(true);
    EXPECT_TRUE(a.BeginEdit());
    QTest::keyClick(edit(), Qt::Key_Return);
}

TEST_F(LabelEdits, FocusLossEndsTheEditingByItsReason) {
    // A context menu lends the focus out and back: the editing goes on.
    QTest::mouseClick(&a, Qt::LeftButton);
    type("50");
    // The events are built by hand because the reason they carry decides what happens to the
    // editing.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(edit(), &popup);
    EXPECT_TRUE(a.IsEditing());
    // Another window taking over accepts, as the application's deactivation does.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit(), &away);
    EXPECT_FALSE(a.IsEditing());
    EXPECT_EQ(model.Value(), 50);
    // Any other loss of focus ends it without accepting.
    QTest::mouseClick(&a, Qt::LeftButton);
    type("60");
    QFocusEvent other(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(edit(), &other);
    EXPECT_FALSE(a.IsEditing());
    // Typing had moved the model to 60. Ending without accepting puts back 50, the value from when
    // this editing began.
    EXPECT_EQ(model.Value(), 50);
}

TEST_F(LabelEdits, ShortcutsStayQuietWhileEditing) {
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &panel);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    // Firing once without an edit open proves that the shortcut works, so the unchanged count
    // later means that the edit held it back.
    QTest::keyClick(&panel, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(fired, 1);
    QTest::mouseClick(&a, Qt::LeftButton);
    QTest::keyClick(edit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    QTest::keyClick(edit(), Qt::Key_Return);
}

TEST_F(LabelEdits, DestroyedWhileEditingHandsTheEditBack) {
    // Held by pointer so that the label can be destroyed while its edit is still open.
    auto lone = std::make_unique<TNumLabelEdit>(&panel);
    lone->setAssociate(&model);
    lone->setGeometry(10, 40, 40, 18);
    lone->show();
    ASSERT_TRUE(lone->BeginEdit());
    lone.reset();
    // The shared edit has to outlive the label: hidden, without a parent, and usable again, which
    // opening it from another label confirms.
    EXPECT_FALSE(edit()->isVisible());
    EXPECT_EQ(edit()->parentWidget(), nullptr);
    EXPECT_TRUE(a.BeginEdit());
    QTest::keyClick(edit(), Qt::Key_Return);
}

TEST_F(Panel, TextLabelEditTakesTheTextOnlyWhenAccepted) {
    TLabelEdit label(&panel);
    label.setText("Layer 1");
    label.setGeometry(10, 10, 100, 18);
    label.show();
    int changes = 0;
    label.OnChange = [&](TCustomLabelEdit&) { ++changes; };
    QTest::mouseClick(&label, Qt::LeftButton);
    // The same edit serves each opening in this test, so the pointer stays good until TearDown.
    TCaptureEdit* e = GlobalCaptureEdit();
    ASSERT_TRUE(label.IsEditing());
    EXPECT_EQ(e->text(), "Layer 1");
    e->setText("Sky");
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_EQ(label.text(), "Layer 1");
    // Unlike a number label, the text label leaves its own text alone during editing, so Escape
    // has nothing to undo and no change is reported.
    EXPECT_EQ(changes, 0);
    QTest::mouseClick(&label, Qt::LeftButton);
    e->setText("Sky");
    QTest::keyClick(e, Qt::Key_Tab); // Tab accepts like Return
    EXPECT_EQ(label.text(), "Sky");
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_Return); // unchanged text: no change event
    EXPECT_EQ(changes, 1);
    label.setReadOnly(true);
    EXPECT_FALSE(label.BeginEdit());
}

TEST(LabelEditText, CaptionInsets) {
    // The second QRect is built from inclusive corners. A 40 by 18 rectangle ends at (39, 17), so
    // the insets are 3 left, 2 top, 4 right and none at the bottom. With true, both side edges
    // move one pixel to the right.
    EXPECT_EQ(labelEditTextRect(QRect(0, 0, 40, 18), false), QRect(QPoint(3, 2), QPoint(35, 17)));
    EXPECT_EQ(labelEditTextRect(QRect(0, 0, 40, 18), true), QRect(QPoint(4, 2), QPoint(36, 17)));
}

} // namespace
