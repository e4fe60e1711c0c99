/*
 * Runs a real main window on a clock that moves only when the helpers advance it. SetUp must come
 * before openForm, which builds the window from the changed profile and lends it the fixture's
 * dialogs and player. Mouse helpers take view pixels, which at() works out from document points.
 * Merging runs on a thread of its own, so pixels are compared only after settle().
 */
#include "mainWindowTest.h"

#include <QCoreApplication>
#include <QTest>

#include "palette/ToolForm.h"
#include "view/DrawWin.h"

void MainWindowTest::SetUp() {
    savedProfile = appProfile();
    CAppProfile& p = appProfile();
    p.showScrollBar = false;
    p.BrushGhost = false;
    p.childWinMax = false;
    prevClock = setClock(&clock);
}

void MainWindowTest::TearDown() {
    // The window goes first, while the manual clock and the changed profile are still in place.
    form.reset();
    setClock(prevClock);
    appProfile() = savedProfile;
}

void MainWindowTest::openForm() {
    form = std::make_unique<TMainForm>(&dialogs, &player);
    form->resize(900, 700);
    form->show();
    form->firstActivateSetup();
}

void MainWindowTest::settle(TDrawWindow* w) {
    ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    QCoreApplication::processEvents();
}

void MainWindowTest::useTool(TToolSubKind k) {
    form->toolForm()->ChangeToolSubMode(k, true);
}

QPoint MainWindowTest::at(TDrawWindow* w, float x, float y) const {
    const sPos v = w->view.PaperPos2ViewPosInt(sFPos{x, y}, 0);
    return QPoint(v.x, v.y);
}

void MainWindowTest::move(TDrawWindow* w, QPoint p) {
    clock.advance(30);
    QTest::mouseMove(w, p);
}

void MainWindowTest::drag(TDrawWindow* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    // From (0, 0) to (40, 20) the moves land on (10, 5), (20, 10), (30, 15) and (40, 20), so the
    // release comes where the last move ended.
    for (int i = 1; i <= 4; ++i) move(w, from + (to - from) * i / 4);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    settle(w);
}

void MainWindowTest::click(TDrawWindow* w, QPoint p) {
    move(w, p);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
}

bool MainWindowTest::playOut(TDrawWindow* w, int32_t limit) {
    for (int32_t i = 0; i < limit && w->m_eventPlaying; ++i) {
        clock.advance(1);
        player.step(*w);
    }
    return !w->m_eventPlaying;
}

// The window comes back through a reference because the ASSERT macros need a function returning
// void.
void MainWindowTest::playFile(const std::string& path, TDrawWindow*& played, int32_t limit) {
    played = form->openEventFile(path, false);
    ASSERT_NE(played, nullptr);
    ASSERT_TRUE(playOut(played, limit));
    EXPECT_EQ(played->FPlayEndStat, epsEnd);
    settle(played);
    played->StopMergeThread();
}
