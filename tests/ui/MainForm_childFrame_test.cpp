// The frame of a document window: maximising and restoring it is kept in
// the settings for the next window, the square between the scroll bars is a
// size grip, and the end of a move or size drops the tablet's stale packet.
#include "document/Paper.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "mainWindowTest.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {

class ChildFrameTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().childWinMax = false;
        openForm();
        ASSERT_TRUE(form->createNewPaper(64, 48, "frame", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        sub = w->frame();
        ASSERT_NE(sub, nullptr);
        settle(w);
    }
    TDrawWindow* w = nullptr;
    QMdiSubWindow* sub = nullptr;
};

TEST_F(ChildFrameTest, MaximisingAndRestoringIsRememberedForTheNextWindow) {
    sub->showMaximized();
    EXPECT_TRUE(appProfile().childWinMax);
    sub->showNormal();
    EXPECT_FALSE(appProfile().childWinMax);

    // Restoring a minimised window tells nothing about the choice.
    sub->showMaximized();
    ASSERT_TRUE(appProfile().childWinMax);
    sub->showMinimized();
    sub->showNormal();
    EXPECT_TRUE(appProfile().childWinMax);

    // While a file is read the state is not the user's choice.
    sub->showNormal();
    appProfile().childWinMax = false;
    w->FLoadingFromFile = true;
    sub->showMaximized();
    EXPECT_FALSE(appProfile().childWinMax);
    w->FLoadingFromFile = false;
    sub->showNormal();

    // The setting opens the next first window maximised.
    appProfile().childWinMax = true;
    sub->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->createNewPaper(64, 48, "next", true, 72));
    ASSERT_NE(form->AC(), nullptr);
    EXPECT_TRUE(form->AC()->frame()->isMaximized());
}

TEST_F(ChildFrameTest, TheSquareBetweenTheScrollBarsSizesTheWindow) {
    QScrollBar* h = w->horzScrollBar();
    QScrollBar* v = w->vertScrollBar();
    ASSERT_TRUE(h && v && w->sizeGrip());
    h->hide();
    v->hide();
    EXPECT_TRUE(w->sizeGrip()->isHidden());
    h->setGeometry(0, w->height() - 15, w->width() - 15, 15);
    v->setGeometry(w->width() - 15, 0, 15, w->height() - 15);
    h->show();
    EXPECT_TRUE(w->sizeGrip()->isHidden()) << "one bar alone leaves no square";
    v->show();
    ASSERT_FALSE(w->sizeGrip()->isHidden());
    EXPECT_EQ(w->sizeGrip()->geometry(), QRect(v->x(), h->y(), v->width(), h->height()));

    // Dragging the grip grows the frame.
    const QSize before = sub->size();
    QSizeGrip* g = w->sizeGrip();
    const QPoint c = g->rect().center();
    QTest::mousePress(g, Qt::LeftButton, Qt::NoModifier, c);
    EXPECT_TRUE(w->FNowResizeWindow);
    QMouseEvent moveEv(QEvent::MouseMove, QPointF(c + QPoint(30, 20)),
                       g->mapToGlobal(QPointF(c + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(g, &moveEv);
    QTest::mouseRelease(g, Qt::LeftButton, Qt::NoModifier, c + QPoint(30, 20));
    EXPECT_FALSE(w->FNowResizeWindow);
    EXPECT_EQ(sub->size(), before + QSize(30, 20));
}

// A pen resting on the tablet while the frame moved must not paint with
// the pressure it had: the packet is dropped when the move ends.
TEST_F(ChildFrameTest, TheEndOfAFrameMoveDropsTheTabletPacket) {
    TWinTab32* t = form->tabletWrapper();
    ASSERT_NE(t, nullptr);
    if (!t->isOpened()) {
        t->m_enabled = true;
        ASSERT_TRUE(t->Open(1));
    }
    TTabletSample s;
    s.pressure = 0.75;
    bool got = false;
    ASSERT_TRUE(t->GetPacket(s, got));
    ASSERT_GT(t->Pressure(), 0.0f);

    // A press on the frame's caption (outside the window) starts the move.
    const QPoint caption(sub->width() / 2, w->geometry().top() / 2);
    ASSERT_FALSE(w->geometry().contains(caption));
    QTest::mousePress(sub, Qt::LeftButton, Qt::NoModifier, caption);
    EXPECT_TRUE(w->FNowResizeWindow);
    EXPECT_GT(t->Pressure(), 0.0f);
    QTest::mouseRelease(sub, Qt::LeftButton, Qt::NoModifier, caption);
    EXPECT_FALSE(w->FNowResizeWindow);
    EXPECT_EQ(t->Pressure(), 0.0f);

    // A press inside the window is the canvas's, not the frame's.
    ASSERT_TRUE(t->GetPacket(s, got));
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(w->geometry().center()),
                       sub->mapToGlobal(QPointF(w->geometry().center())), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(sub, &inside);
    EXPECT_FALSE(w->FNowResizeWindow);
    EXPECT_GT(t->Pressure(), 0.0f);
}

} // namespace
