// The information pane while the user drags in a document window of the
// main window: a figure, a fill or a selection shape shows where it started
// and how large it is, a layer move shows how far the layer has gone.
#include "document/Paper.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/MainForm.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// Drags with real mouse events in a document window and reads the labels of the information pane
// while the button is still down. The fixture opens the main form, makes a document the active
// window and can press and move without releasing, so the pane is checked in mid-drag and the
// release comes afterwards. Expected values go through the same one-decimal formatting as the
// labels, so the comparisons are between strings such as "50.0". The last test skips the mouse and
// calls the pane's update directly for two windows.
QString number1(float v) {
    return QString::asprintf("%0.1f", double(v));
}

class InfoPaneDrags : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openForm();
    }
    // A document at 100 %, whose view pixels fall on whole document pixels.
    TDrawWindow* newPaper(int32_t w, int32_t h) {
        // Both failures return null, so a caller has to check the pointer before it goes on.
        if (!form->createNewPaper(w, h, "info", false, 72)) return nullptr;
        TDrawWindow* win = form->AC();
        if (!win->createLayer(LM_STD)) return nullptr;
        win->ChangeZoom(kViewScaleOne, false);
        settle(win);
        return win;
    }
    SViewPanes& V() { return form->toolForm()->viewPanes(); }
    sFPos paperOf(TDrawWindow* w, QPoint v) const { return w->view.ViewPos2PaperPos(sPos{v.x(), v.y()}, 0); }
    // The button held and the mouse moved in four steps; not released.
    void pressAndMove(TDrawWindow* w, QPoint from, QPoint to) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        // QPoint division rounds to whole pixels, so a drag of (50, 25) passes (13, 6), (25, 13)
        // and (38, 19). The fourth step is the full distance, so the drag ends exactly on the
        // target whatever the rounding before it.
        for (int i = 1; i <= 4; ++i) {
            clock.advance(30);
            const QPointF p(from + (to - from) * i / 4);
            // A move event names no button as its cause and carries the held one in the button
            // state, which is how the window can tell a drag from a plain move.
            QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        }
    }
};

} // namespace

TEST_F(InfoPaneDrags, FiguresFillsAndSelectionsShowTheirStartAndSize) {
    TDrawWindow* w = newPaper(200, 150);
    ASSERT_NE(w, nullptr);
    // The pane listens only to the window the tool form is attached to, so the new document must
    // be that window before a label is worth reading.
    ASSERT_EQ(form->toolForm()->window(), w);
    ASSERT_TRUE(V().LblSelW);
    struct Case {
        TToolDetail detail;
        TToolSubKind kind;
    };
    const QPoint from = at(w, 20, 30), to = at(w, 70, 55);
    const sFPos start = paperOf(w, from), end = paperOf(w, to);
    ASSERT_EQ(start, (sFPos{20, 30})) << "whole document pixels under the view pixels";
    ASSERT_EQ(end, (sFPos{70, 55}));
    for (const Case c :
         {Case{tdPencil5, tskDrawLine}, Case{tdPencil5, tskDrawRectangle}, Case{tdPencil5, tskDrawEllipse},
          Case{tdFillRectangle, tskFillRectangle}, Case{tdFillEllipse, tskFillEllipse},
          Case{tdSelectRectangle, tskSelectRectangle}, Case{tdSelectEllipse, tskSelectEllipse}}) {
        SCOPED_TRACE(int(c.kind));
        form->toolForm()->ChangeToolMode(c.detail);
        useTool(c.kind);
        // Blanks the pane first, so that the numbers of the previous shape, which are the same,
        // cannot pass for this one's.
        form->toolForm()->UpdateInfomationView(nullptr, 0, 0, 0);
        pressAndMove(w, from, to);
        EXPECT_EQ(V().LblSelX->text(), number1(start.x));
        EXPECT_EQ(V().LblSelY->text(), number1(start.y));
        // The size is end minus start: 70 - 20 gives "50.0" here and 55 - 30 gives "25.0" below.
        EXPECT_EQ(V().LblSelW->text(), number1(end.x - start.x));
        EXPECT_EQ(V().LblSelH->text(), number1(end.y - start.y));
        EXPECT_TRUE(V().StaticOpt1->text().isEmpty()) << "no offset while a shape is drawn";
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
        settle(w);
        // The next press is no press inside a selection.
        w->paper->eventSelectDelete(w->paper->getActiveFlow(), w->paper->ActiveLayer(), false);
        settle(w);
    }
}

TEST_F(InfoPaneDrags, APolygonShowsEachNewVertexAndTheSizeOfItsRubberBand) {
    TDrawWindow* w = newPaper(200, 150);
    ASSERT_NE(w, nullptr);
    form->toolForm()->ChangeToolMode(tdFillPolygon);
    useTool(tskFillPolygon);
    click(w, at(w, 10, 12));
    EXPECT_EQ(V().LblSelX->text(), number1(10));
    EXPECT_EQ(V().LblSelY->text(), number1(12));
    click(w, at(w, 60, 20));
    EXPECT_EQ(V().LblSelX->text(), number1(60));
    EXPECT_EQ(V().LblSelY->text(), number1(20));
    // The rubber band from the last vertex to the pointer.
    move(w, at(w, 45, 70));
    // The size is signed and measured from the last vertex, not the first: 45 - 60 is -15 across
    // and 70 - 20 is 50 down.
    EXPECT_EQ(V().LblSelW->text(), number1(-15));
    EXPECT_EQ(V().LblSelH->text(), number1(50));
    QTest::keyClick(w, Qt::Key_Escape);
}

TEST_F(InfoPaneDrags, ALayerMoveShowsItsOffsetAsUAndV) {
    TDrawWindow* w = newPaper(200, 150);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    form->GetStroke()->SetDrawColor(0x00C03010u);
    // The filled area covers (40, 40) to (90, 80), so both drags below start on painted pixels.
    ASSERT_TRUE(
        P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{40, 40}, sFPos{90, 80}, true, true));
    settle(w);
    form->toolForm()->ChangeToolMode(tdLayerMove);
    useTool(tskLayerDragMove);
    pressAndMove(w, at(w, 50, 50), at(w, 57, 46));
    EXPECT_EQ(V().StaticOpt1->text(), QStringLiteral("U"));
    EXPECT_EQ(V().StaticOpt2->text(), QStringLiteral("V"));
    // The offset is pointer minus press point: 57 - 50 is 7 and 46 - 50 is -4.
    EXPECT_EQ(V().LblOpt1->text(), number1(7));
    EXPECT_EQ(V().LblOpt2->text(), number1(-4));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(w, 57, 46));
    settle(w);
    // A second drag of the pending move adds to the offset.
    pressAndMove(w, at(w, 60, 60), at(w, 63, 62));
    // The second drag alone is (3, 2); added to the pending (7, -4) it gives (10, -2).
    EXPECT_EQ(V().LblOpt1->text(), number1(10));
    EXPECT_EQ(V().LblOpt2->text(), number1(-2));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(w, 63, 62));
    settle(w);
}

TEST_F(InfoPaneDrags, AnotherWindowsDragDoesNotReachThePane) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TDrawWindow* other = newPaper(120, 90);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(form->toolForm()->window(), other);
    form->toolForm()->UpdateInfomationView(nullptr, 0, 0, 0);
    // The values are valid but come from the window that is not attached, so the blanked label
    // must stay empty.
    form->toolForm()->updateInfomation(w, 5, 6, 2);
    EXPECT_TRUE(V().LblSelX->text().isEmpty());
    // The same values from the attached window do show, which proves that the window decided it
    // and not the arguments.
    form->toolForm()->updateInfomation(other, 5, 6, 2);
    EXPECT_EQ(V().LblSelX->text(), number1(5));
}
