// The palette as a floating window of the main window: the pane windows
// beside it, Tab hiding and showing them all.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "app/appPrf.h"
#include "palette/ToolForm.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "platform/Clock.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

class PaletteWindows : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        start();
    }
    void TearDown() override {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setClock(prevClock);
        appProfile() = saved;
    }
    void start() {
        form = std::make_unique<TMainForm>();
        form->setGeometry(100, 80, 1000, 720);
        form->show();
        form->firstActivateSetup();
        QCoreApplication::processEvents();
    }
    TDockFloatManager& manager() { return *form->floatManager(); }
    std::vector<bool> shown() {
        std::vector<bool> v;
        for (int32_t i = 0; i < manager().Count(); ++i) v.push_back(manager().GetForm(i)->isVisible());
        return v;
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
};

TEST_F(PaletteWindows, ThePaletteIsTheFirstFloatingWindowAndNoDockSite) {
    TToolForm* f = form->toolForm();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(form->floatManager(), nullptr);
    EXPECT_EQ(manager().GetForm(0), f);
    EXPECT_TRUE(f->isWindow());
    EXPECT_FALSE(f->DockSite());
    EXPECT_EQ(f->DockView(-1, nullptr), nullptr);
    auto* loose = new TQsDockView;
    EXPECT_EQ(f->DockView(-1, loose), nullptr) << "the palette takes no panes";
    EXPECT_EQ(f->Count(), 0);
    delete loose;
    const QSize size = f->size();
    EXPECT_FALSE(f->CaptionDoubleClick());
    EXPECT_EQ(f->size(), size);
    // Escape in a floating window does not hide it.
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_TRUE(f->isVisible());
}

// Tab (through the main window's key road) hides every floating window and
// shows again exactly those that were shown.
TEST_F(PaletteWindows, TabHidesEveryFloatingWindowAndShowsThoseShownBefore) {
    ASSERT_GE(manager().Count(), 2);
    manager().GetForm(manager().Count() - 1)->hide();
    const std::vector<bool> before = shown();
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_TRUE(manager().Minimized());
    for (bool v : shown()) EXPECT_FALSE(v);
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_FALSE(manager().Minimized());
    EXPECT_EQ(shown(), before);
}

// A palette freed while its manager lives leaves no entry behind.
TEST(PaletteWindow, AFreedWindowLeavesItsManager) {
    TDockFloatManager m(nullptr);
    TDockFloatForm* a = m.AddForm();
    TDockFloatForm* b = m.AddForm();
    ASSERT_EQ(m.Count(), 2);
    delete a;
    ASSERT_EQ(m.Count(), 1);
    EXPECT_EQ(m.GetForm(0), b);
}

} // namespace
