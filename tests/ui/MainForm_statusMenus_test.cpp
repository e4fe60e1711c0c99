// The status bar's menus: each panel click opens its menu, checked as the
// view and settings stand; the items zoom, turn, switch the size panel and
// set the tablet's type and mode.
#include "document/Paper.h"

#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/MainForm.h"
#include "mainWindowTest.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {

// Drives the main window's status bar the way a user does: a synthetic click lands on a panel, and
// whatever popup is then active is the menu under test. Each test reads the menu's check marks,
// triggers items and compares the result with the view, the shared application profile or the
// panel's text. The profile and the clock are global, so SetUp saves and replaces them and
// TearDown puts them back. An opened menu stays up until it is closed, so the tests close each one
// before they click the next panel.
class StatusMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // A whole copy is kept because the tablet items write tabletType and DrawToolMode into the
        // shared profile, which would otherwise leak into later tests.
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().childWinMax = false;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with its menu still open; it has to go before the
        // window is destroyed.
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
    }
    // A left click at the middle of a panel, as a user makes it.
    QMenu* clickPanel(int32_t panel) {
        int32_t left = 0, width = 0;
        QStatusBar* bar = form->statusBar();
        // Walks pixel by pixel until the hit test names the wanted panel; left and width then hold
        // that panel's extent, so a panel at 100 that is 60 wide is clicked at x = 130.
        for (int32_t x = 0; x < bar->width(); ++x)
            if (findStatusPart(bar->width(), x, left, width) == panel) break;
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(left + width / 2, bar->height() / 2));
        // Null when the click opened nothing, which is how a panel that stays shut is recognised.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Collects the items' data tags, not their positions in the menu.
    static std::vector<int> checked(QMenu* m) {
        std::vector<int> out;
        for (QAction* a : m->actions())
            if (a->isChecked()) out.push_back(a->data().toInt());
        return out;
    }
    // Also true for a menu without items, whichever state is asked for.
    static bool allEnabled(QMenu* m, bool on) {
        for (QAction* a : m->actions())
            if (a->isEnabled() != on) return false;
        return true;
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    NoDialogs dialogs;
    // Holds a pointer to dialogs, so it must be destroyed before them.
    std::unique_ptr<TMainForm> form;
};

TEST_F(StatusMenus, ZoomMenuChecksTheExactScaleAndZoomsAboutTheCentre) {
    // Without a document the view menus stay shut.
    EXPECT_EQ(clickPanel(stiZoom), nullptr);
    ASSERT_TRUE(form->createNewPaper(400, 300, "z", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);

    QMenu* m = clickPanel(stiZoom);
    ASSERT_EQ(m, form->PopZoom) << "the zoom panel opens the zoom menu";
    EXPECT_EQ(m->actions().size(), 23);
    EXPECT_EQ(m->actions()[11]->text().toStdString(), "100%");
    EXPECT_EQ(m->actions()[0]->text().toStdString(), "3.1%");
    EXPECT_TRUE(allEnabled(m, true));
    const int32_t scale = w->view.FViewScale;
    // The new document's scale need not be in the table; the list is then empty and the menu must
    // show no check at all.
    std::vector<int> exact;
    for (int tag = 0; tag < 23; ++tag)
        if (statusZoomTableValue(tag) == scale) exact.push_back(tag);
    EXPECT_EQ(checked(m), exact);
    m->close();

    // An item: that scale, the point at the viewport's centre staying put.
    const sPos before = w->view.GetViewCenterPaperPos();
    m = clickPanel(stiZoom);
    ASSERT_EQ(m, form->PopZoom);
    m->actions()[14]->trigger(); // 200 %
    m->close();
    // 200 % is 72000, so one percent is 360 units and 100 % is 36000.
    EXPECT_EQ(w->view.FViewScale, 72000);
    const sPos after = w->view.GetViewCenterPaperPos();
    EXPECT_NEAR(after.x, before.x, 1);
    EXPECT_NEAR(after.y, before.y, 1);
    m = clickPanel(stiZoom);
    EXPECT_EQ(checked(m), (std::vector<int>{14}));
    m->close();

    // Between two table values nothing is checked.
    w->ChangeZoom(40000, true, true);
    m = clickPanel(stiZoom);
    EXPECT_TRUE(checked(m).empty());
    m->close();
}

TEST_F(StatusMenus, RotationAndSizePanelMenus) {
    ASSERT_TRUE(form->createNewPaper(200, 100, "r", false, 72));
    TDrawWindow* w = form->AC();
    QMenu* m = clickPanel(stiRot);
    ASSERT_EQ(m, form->PopRotate);
    EXPECT_EQ(checked(m), (std::vector<int>{0}));
    m->actions()[1]->trigger(); // 90°: a clockwise quarter, -90 in the view's convention
    m->close();
    EXPECT_FLOAT_EQ(w->view.FViewDegree, -90.0f);
    m = clickPanel(stiRot);
    EXPECT_EQ(checked(m), (std::vector<int>{1}));
    m->close();
    w->dispatchRotate(-45.0f);
    m = clickPanel(stiRot);
    EXPECT_TRUE(checked(m).empty()) << "no item at -45 degrees";
    m->close();

    m = clickPanel(stiReso);
    ASSERT_EQ(m, form->PopReso);
    // The status type serves both as the item's tag and as its index in the menu.
    EXPECT_EQ(checked(m), (std::vector<int>{int(stSize)}));
    m->actions()[int(stUndo)]->trigger();
    m->close();
    EXPECT_EQ(form->FStatusType, stUndo);
    // rfind from position 0 tests only the prefix, since the amount after it may vary.
    EXPECT_EQ(form->statusText(stiReso).rfind("アンドゥ : ", 0), 0u) << form->statusText(stiReso);
    m = clickPanel(stiReso);
    m->actions()[int(stSize)]->trigger();
    m->close();
    EXPECT_EQ(form->statusText(stiReso), "200 × 100 px");
}

TEST_F(StatusMenus, TabletMenusNeedAnOpenTabletAndReopenIt) {
    TWinTab32* t = form->tabletWrapper();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->isOpened()) << "the offscreen tablet is up while the program is active";

    // Without a document too.
    QMenu* m = clickPanel(stiTabletType);
    ASSERT_EQ(m, form->PopTabletType);
    EXPECT_TRUE(allEnabled(m, true));
    EXPECT_EQ(checked(m), (std::vector<int>{appProfile().tabletType == 0 ? 0 : 1}));
    // The current type again still reopens the tablet: a stale handle is
    // replaced by the main window's.
    const int32_t type = appProfile().tabletType;
    // The type does not change here, so only the replaced handle can show that the tablet was
    // reopened.
    t->m_handle = 0xBAD;
    m->actions()[type == 0 ? 0 : 1]->trigger();
    m->close();
    EXPECT_TRUE(t->isOpened());
    EXPECT_NE(t->m_handle, uintptr_t(0xBAD));
    EXPECT_EQ(form->statusText(stiTabletType), "タブレット " + std::to_string(type + 1));
    m = clickPanel(stiTabletType);
    // Leaves the type at 1, so that the ignored request for type 0 further down would show if it
    // took effect.
    m->actions()[1]->trigger();
    m->close();
    EXPECT_EQ(appProfile().tabletType, 1);
    EXPECT_EQ(t->m_type, 1);
    EXPECT_EQ(form->statusText(stiTabletType), "タブレット 2");

    m = clickPanel(stiTabletMode);
    ASSERT_EQ(m, form->PopTabletMode);
    EXPECT_EQ(checked(m), (std::vector<int>{appProfile().DrawToolMode ? 1 : 0}));
    m->actions()[0]->trigger();
    m->close();
    EXPECT_FALSE(appProfile().DrawToolMode);
    EXPECT_EQ(form->statusText(stiTabletMode), "OS 座標");

    // Closed: both menus disabled and their items change nothing.
    form->closeTablet();
    m = clickPanel(stiTabletMode);
    ASSERT_EQ(m, form->PopTabletMode);
    EXPECT_TRUE(allEnabled(m, false));
    m->close();
    // The handlers are called directly, past the disabled items, to show that they refuse by
    // themselves while the tablet is closed. Both arguments differ from the current settings, mode
    // false and type 1.
    form->MenuTabletModeClick(true);
    form->MenuTabletTypeClick(0);
    EXPECT_FALSE(appProfile().DrawToolMode);
    EXPECT_EQ(appProfile().tabletType, 1);
    EXPECT_FALSE(t->isOpened());
    m = clickPanel(stiTabletType);
    EXPECT_TRUE(allEnabled(m, false));
    m->close();
}

} // namespace
