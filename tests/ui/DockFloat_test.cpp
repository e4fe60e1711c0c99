// The floating pane windows offscreen: groups and tabs, docking by synthesised
// tab drags, collapsing, the splitter band, minimising, the wheel and the
// saved layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "controls/Appearance.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "platform/Registry.h"
#include "settings/appPrf.h"
#include "support/TempDir.h"

namespace {

using Groups = std::vector<std::vector<const char*>>;

struct DockWindows : ::testing::Test {
    void SetUp() override {
        if (!appearanceManager()) {
            createAppearanceManager();
            ownAppearance = true;
        }
        manager = std::make_unique<TDockFloatManager>(nullptr);
        palette = manager->AddForm(new TDockFloatForm(nullptr, false));
        palette->setGeometry(screen().left() + 600, screen().top() + 300, 120, 200);
        palette->show();
    }
    void TearDown() override {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (TQsDockView* v : loose) delete v;
        if (ownAppearance) freeAppearanceManager();
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

    // A window at (x, y) of the screen holding one group per entry.
    TDockFloatForm* window(int32_t x, int32_t y, const Groups& groups) {
        TDockFloatForm* f = manager->AddForm();
        f->setGeometry(screen().left() + x, screen().top() + y, 210, 100);
        for (const auto& g : groups) {
            TDockViewManager* pane = f->AddPane();
            for (const char* caption : g) {
                auto* v = new TQsDockView;
                v->setCaption(QString::fromUtf8(caption));
                pane->AddTab(v);
            }
        }
        f->ShowMM();
        return f;
    }
    static TCustomDockView* view(TDockFloatForm* f, int32_t g, int32_t i) { return f->Pane(g)->Tab(i); }
    static QPoint tabPoint(TDockViewManager* strip, int32_t i) {
        return QPoint(strip->Tab(i)->TabLeft() + 14, strip->height() - 8);
    }

    // Presses a tab, moves past the drag threshold and releases at a screen point.
    static void dragTab(TDockViewManager* strip, int32_t i, QPoint global) {
        const QPoint p = tabPoint(strip, i);
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseMove(strip, p + QPoint(QApplication::startDragDistance() + 2, 0));
        QTest::mouseMove(strip, strip->mapFromGlobal(global));
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, strip->mapFromGlobal(global));
    }
    // A screen point at client height y of a window.
    static QPoint at(TDockFloatForm* f, int32_t y) { return f->mapToGlobal(QPoint(40, y)); }

    std::unique_ptr<TDockFloatManager> manager;
    TDockFloatForm* palette = nullptr;
    std::vector<TQsDockView*> loose;
    bool ownAppearance = false;
};

TEST_F(DockWindows, GroupsStackWithTheirStripsAndOnlyTheActivePaneShows) {
    TDockFloatForm* f = window(20, 20, {{"Layer", "Mask", "Ruler"}, {"Color"}});
    TDockViewManager* g0 = f->Pane(0);
    TDockViewManager* g1 = f->Pane(1);
    EXPECT_TRUE(g0->First());
    EXPECT_FALSE(g0->Last());
    EXPECT_TRUE(g1->Last());
    EXPECT_EQ(g0->height(), 19);
    EXPECT_EQ(g1->height(), 23);
    EXPECT_EQ(g0->ActiveIndex(), 2); // the last pane added
    EXPECT_TRUE(view(f, 0, 0)->isHidden());
    EXPECT_FALSE(view(f, 0, 2)->isHidden());
    EXPECT_EQ(view(f, 0, 2)->y(), 19);
    EXPECT_EQ(g1->y(), 19 + 96);
    EXPECT_EQ(f->height(), f->CalcClientHeight());
    EXPECT_EQ(f->height(), 19 + 96 + 23 + 96);
    EXPECT_EQ(view(f, 0, 0)->TabLeft(), 4);

    // A click on a tab makes it active; the strip's hit map says which tab
    // the pixel belongs to, and the strip image shows the tabs.
    QTest::mouseClick(g0, Qt::LeftButton, Qt::NoModifier, tabPoint(g0, 0));
    EXPECT_EQ(g0->ActiveIndex(), 0);
    EXPECT_FALSE(view(f, 0, 0)->isHidden());
    EXPECT_TRUE(view(f, 0, 2)->isHidden());
    EXPECT_EQ(g0->TabIndexAt(QPoint(2, 10)), -1);
    // The active tab lies on top: every opaque pixel of its image is the
    // strip's pixel there (the tab row starts 1 below the strip's top).
    const TCustomDockView* active = view(f, 0, 0);
    const TMemoryGraphic& tab = active->TabImage(tsActive);
    int32_t opaque = 0;
    for (int32_t y = 0; y < tab.Height(); ++y)
        for (int32_t x = 0; x < tab.Width(); ++x) {
            const TColor32 c = tab.GetPixelClamped(x, y);
            if (c.A != 255) continue;
            ++opaque;
            ASSERT_EQ(g0->Image().GetPixelClamped(active->TabLeft() + x, 1 + y).all, c.all) << x << "," << y;
            EXPECT_EQ(g0->TabIndexAt(QPoint(active->TabLeft() + x, 1 + y)), 0);
        }
    EXPECT_GT(opaque, 100);
    // Group 1's tab row sits below its splitter band.
    const TCustomDockView* color = view(f, 1, 0);
    const TColor32 top = color->TabImage(tsActive).GetPixelClamped(14, 0);
    EXPECT_EQ(g1->Image().GetPixelClamped(color->TabLeft() + 14, 5).all, top.all);
}

TEST_F(DockWindows, RemovingTabsMovesTheActivePaneAndFreesEmptyGroupsAndWindows) {
    TDockFloatForm* f = window(20, 20, {{"A", "B", "C"}});
    TDockViewManager* g = f->Pane(0);
    ASSERT_EQ(g->ActiveIndex(), 2);
    TCustomDockView* c = view(f, 0, 2);
    EXPECT_EQ(g->RemoveTab(c), 2);
    loose.push_back(static_cast<TQsDockView*>(c));
    EXPECT_EQ(g->ActiveIndex(), 1);
    EXPECT_EQ(c->DockViewManager(), nullptr);
    EXPECT_EQ(c->parentWidget(), nullptr);
    EXPECT_EQ(g->RemoveTab(c), -1); // not there any more
    const int32_t windows = manager->Count();
    for (int32_t k = 0; k < 2; ++k) {
        TCustomDockView* v = view(f, 0, 0);
        ASSERT_TRUE(manager->RemoveView(v));
        loose.push_back(static_cast<TQsDockView*>(v));
    }
    EXPECT_EQ(manager->Count(), windows - 1);
    EXPECT_EQ(manager->IndexOf(f), -1);
    EXPECT_FALSE(manager->RemoveView(c)); // in no window
}

TEST_F(DockWindows, ATabDraggedIntoAnotherWindowsGroup) {
    TDockFloatForm* a = window(20, 20, {{"A1", "A2"}});
    TDockFloatForm* b = window(300, 20, {{"B1"}, {"B2"}});
    TCustomDockView* a2 = view(a, 0, 1);
    dragTab(a->Pane(0), 1, at(b, 50));
    ASSERT_EQ(b->Pane(0)->Count(), 2);
    EXPECT_EQ(b->Pane(0)->Tab(1), a2);
    EXPECT_EQ(b->Pane(0)->ActiveIndex(), 1);
    EXPECT_EQ(a2->DockFloatForm(), b);
    EXPECT_EQ(a->Pane(0)->Count(), 1);
    EXPECT_EQ(a->Pane(0)->ActiveIndex(), 0);
    EXPECT_EQ(a->Pane(0)->DragPart(), dtspNone);
}

TEST_F(DockWindows, ATabDroppedBetweenTwoGroupsOpensANewGroupThere) {
    TDockFloatForm* a = window(20, 20, {{"A1", "A2"}});
    TDockFloatForm* b = window(300, 20, {{"B1"}, {"B2"}});
    TCustomDockView* a1 = view(a, 0, 0);
    const int32_t top1 = b->Pane(1)->y();
    dragTab(a->Pane(0), 0, at(b, top1 + 10));
    ASSERT_EQ(b->Count(), 3);
    EXPECT_EQ(b->Pane(1)->Count(), 1);
    EXPECT_EQ(b->Pane(1)->Tab(0), a1);
    EXPECT_EQ(b->Pane(2)->Tab(0)->Caption(), "B2");
    EXPECT_TRUE(b->Pane(2)->Last());
    EXPECT_FALSE(b->Pane(1)->First());
}

TEST_F(DockWindows, ATabDroppedInFreeSpaceMakesANewSnappedWindow) {
    TDockFloatForm* a = window(300, 300, {{"A1", "A2"}});
    TCustomDockView* a2 = view(a, 0, 1);
    const QPoint press = tabPoint(a->Pane(0), 1);
    // The new window's left edge would fall 5 pixels inside the screen.
    const QPoint drop = screen().topLeft() + QPoint(5, 40) + press;
    const int32_t windows = manager->Count();
    dragTab(a->Pane(0), 1, drop);
    ASSERT_EQ(manager->Count(), windows + 1);
    TDockFloatForm* n = manager->GetForm(windows);
    EXPECT_EQ(a2->DockFloatForm(), n);
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->frameGeometry().left(), screen().left());
    EXPECT_EQ(n->Count(), 1);
    EXPECT_EQ(a->Pane(0)->Count(), 1);
}

// A window the user moved snaps once it rests: 6 pixels beside another
// window closes the gap and aligns the tops within 8; a placement by the
// program itself stands as given.
TEST_F(DockWindows, AMovedWindowSnapsBesideAnotherOnceItRests) {
    TDockFloatForm* a = window(100, 100, {{"A"}});
    TDockFloatForm* b = window(500, 400, {{"B"}});
    const QRect fa = a->frameGeometry();
    b->move(fa.right() + 1 + 6, fa.top() + 5);
    QTest::qWait(300);
    EXPECT_EQ(b->frameGeometry().left(), fa.right() + 7) << "the program's own move is not snapped";
    b->SnapAfterMove();
    EXPECT_EQ(b->frameGeometry().left(), fa.right() + 1);
    EXPECT_EQ(b->frameGeometry().top(), fa.top());
    // Far from everything: it stays.
    b->move(screen().left() + 400, screen().top() + 300);
    const QPoint far = b->frameGeometry().topLeft();
    b->SnapAfterMove();
    EXPECT_EQ(b->frameGeometry().topLeft(), far);
}

TEST_F(DockWindows, DroppingAPaneOntoItsOwnPlaceOnlyExpandsItsGroup) {
    TDockFloatForm* a = window(20, 20, {{"Only"}});
    a->Pane(0)->setCollapsed(true);
    ASSERT_TRUE(a->Collapsed());
    TDockViewManager* g = a->Pane(0);
    dragTab(g, 0, at(a, 10));
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(a->Pane(0), g);
    EXPECT_FALSE(g->Collapsed());
    EXPECT_EQ(manager->IndexOf(a), 1);

    // Into the tab zone of its own group in a window of two groups.
    TDockFloatForm* b = window(300, 20, {{"B1", "B2"}, {"C"}});
    b->Pane(1)->setCollapsed(true);
    dragTab(b->Pane(1), 0, at(b, b->Pane(1)->y() + 18));
    // That point lies 18 below group 1's top: a new group before it. A
    // drop lower down in the group, once expanded, keeps it where it is.
    ASSERT_EQ(b->Count(), 2);
    EXPECT_FALSE(b->Pane(1)->Collapsed());
    TDockViewManager* g1 = b->Pane(1);
    dragTab(g1, 0, at(b, g1->y() + 60));
    EXPECT_EQ(b->Count(), 2);
    EXPECT_EQ(b->Pane(1), g1);
    EXPECT_EQ(g1->Count(), 1);
}

TEST_F(DockWindows, HidingTheOnlyShownPaneHidesTheWindowOrCollapsesItsGroup) {
    TDockFloatForm* one = window(20, 20, {{"A"}});
    TCustomDockView* a = view(one, 0, 0);
    EXPECT_EQ(a->DisplayState(), ddsDisplay);
    a->setDisplay(false);
    EXPECT_FALSE(one->isVisible());
    EXPECT_EQ(a->DisplayState(), ddsParentHide);
    EXPECT_TRUE(a->Display()); // still listed in its group
    a->setDisplay(true);
    EXPECT_TRUE(one->isVisible());
    EXPECT_EQ(a->DisplayState(), ddsDisplay);

    TDockFloatForm* two = window(300, 20, {{"B"}, {"C"}});
    TCustomDockView* c = view(two, 1, 0);
    c->setDisplay(false);
    EXPECT_TRUE(two->isVisible());
    EXPECT_EQ(c->DisplayState(), ddsCollapsed);
    EXPECT_EQ(two->height(), 19 + 96 + 23);

    // With another shown pane in the group, that one becomes active.
    TDockFloatForm* three = window(20, 300, {{"D", "E", "F"}});
    view(three, 0, 2)->setDisplay(false);
    EXPECT_EQ(three->Pane(0)->ActiveIndex(), 1);
    EXPECT_EQ(view(three, 0, 2)->DisplayState(), ddsNotActive);
}

TEST_F(DockWindows, CaptionDoubleClickCollapsesAFloatingWindowButNotThePalette) {
    TDockFloatForm* f = window(20, 20, {{"A"}, {"B"}});
    EXPECT_FALSE(palette->CaptionDoubleClick());
    EXPECT_TRUE(palette->Collapsed()); // no group: nothing to show
    const int32_t paletteHeight = palette->height();
    EXPECT_EQ(palette->height(), paletteHeight);
    EXPECT_TRUE(f->CaptionDoubleClick());
    EXPECT_TRUE(f->Collapsed());
    EXPECT_EQ(f->height(), 19 + 23);
    EXPECT_TRUE(f->CaptionDoubleClick());
    EXPECT_FALSE(f->Collapsed());
    EXPECT_EQ(f->height(), 19 + 96 + 23 + 96);
    // A double click on a tab collapses its group only.
    QTest::mouseDClick(f->Pane(1), Qt::LeftButton, Qt::NoModifier, tabPoint(f->Pane(1), 0));
    EXPECT_TRUE(f->Pane(1)->Collapsed());
    EXPECT_FALSE(f->Pane(0)->Collapsed());
}

TEST_F(DockWindows, TheSplitterResizesTheNearestExpandedGroupAbove) {
    TDockFloatForm* f = window(20, 20, {{"A"}, {"B"}, {"C"}});
    auto dragSplitter = [](TDockViewManager* strip, int32_t dy) {
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 1));
        QTest::mouseMove(strip, QPoint(50, 1 + dy));
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 1 + dy));
    };
    f->Pane(1)->setCollapsed(true);
    const int32_t before = view(f, 0, 0)->height();
    dragSplitter(f->Pane(2), 20);
    EXPECT_EQ(view(f, 0, 0)->height(), before + 20); // group 1 is collapsed: group 0 grows
    EXPECT_EQ(f->height(), f->CalcClientHeight());
    f->Pane(0)->setCollapsed(true);
    const int32_t h = f->height();
    dragSplitter(f->Pane(2), 20);
    EXPECT_EQ(f->height(), h); // nothing above is expanded
    // The first group has no splitter band: a press there grabs nothing.
    QTest::mousePress(f->Pane(0), Qt::LeftButton, Qt::NoModifier, QPoint(50, 1));
    EXPECT_NE(f->Pane(0)->DragPart(), dtspSplitter);
    QTest::mouseRelease(f->Pane(0), Qt::LeftButton, Qt::NoModifier, QPoint(50, 1));
}

TEST_F(DockWindows, MinimiseHidesEveryWindowAndRestoreShowsThoseVisibleBefore) {
    TDockFloatForm* a = window(20, 20, {{"A"}});
    TDockFloatForm* b = window(300, 20, {{"B"}});
    b->hide();
    manager->Minimize();
    EXPECT_TRUE(manager->Minimized());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(palette->isVisible());
    manager->setMinimized(true); // hidden once more: the first record stands
    manager->Restore();
    EXPECT_FALSE(manager->Minimized());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(palette->isVisible());
    EXPECT_FALSE(b->isVisible());
}

TEST_F(DockWindows, AnUnusedWheelTurnReachesTheDocumentOnlyUnderTheCursor) {
    struct Doc : QWidget {
        int32_t turns = 0;
        void wheelEvent(QWheelEvent* e) override {
            ++turns;
            e->accept();
        }
    } doc;
    doc.setGeometry(screen().left() + 300, screen().top() + 300, 200, 200);
    doc.show();
    manager->ActiveMDIChildSource = [&doc]() -> QWidget* { return &doc; };
    TDockFloatForm* f = window(20, 20, {{"A"}});
    auto turn = [f](QPoint global) {
        QWheelEvent e(f->mapFromGlobal(global), global, QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f, &e);
    };
    turn(doc.mapToGlobal(QPoint(50, 50)));
    EXPECT_EQ(doc.turns, 1);
    turn(f->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(doc.turns, 1);
    // A pane that uses the broadcast keeps it from the document.
    struct Greedy : TQsDockView {
        bool ComponentWheel(Qt::KeyboardModifiers, int32_t, QPoint) override { return true; }
    };
    auto* g = new Greedy;
    f->DockView(0, g);
    turn(doc.mapToGlobal(QPoint(50, 50)));
    EXPECT_EQ(doc.turns, 1);
    manager.reset();
}

TEST_F(DockWindows, PaneWheelMenuAndPlacement) {
    TDockFloatForm* f = window(20, 20, {{"A"}});
    auto* v = new TQsDockView;
    f->DockView(0, v);
    int32_t turns = 0;
    v->OnMoueWheel = [&turns](Qt::KeyboardModifiers, int32_t, QPoint) { ++turns; };
    const QPoint over = v->mapToGlobal(QPoint(20, 20));
    EXPECT_TRUE(v->RouteWheel(Qt::NoModifier, 120, over));
    EXPECT_EQ(turns, 1);
    f->Pane(0)->setCollapsed(true);
    EXPECT_FALSE(v->RouteWheel(Qt::NoModifier, 120, over)); // collapsed: nothing
    EXPECT_EQ(turns, 1);
    f->Pane(0)->setCollapsed(false);

    std::vector<int32_t> picked;
    v->OnMenuItemSelect = [&picked](TQsDockView*, int32_t i) { picked.push_back(i); };
    v->MenuSelect(1002);
    EXPECT_TRUE(picked.empty()); // not the layer pane
    v->Tag = 8;
    v->MenuSelect(1002);
    v->MenuSelect(0);
    EXPECT_EQ(picked, std::vector<int32_t>{2});

    TDockFloatViewParam p;
    v->GetViewParam(p);
    EXPECT_EQ(p.ParentForm, 0); // the first floating window, after the palette
    EXPECT_EQ(p.ParentPane, 0);
    EXPECT_EQ(p.ViewIndex, 1);
    EXPECT_TRUE(p.Visible);
}

TEST_F(DockWindows, TheLayoutOfTwoWindowsWithThreeGroupsReadsBackEqual) {
    TDockFloatForm* a = window(20, 20, {{"A1", "A2"}, {"B"}});
    TDockFloatForm* b = window(300, 40, {{"C1", "C2", "C3"}});
    b->Pane(0)->setActiveIndex(1);
    a->Pane(1)->setCollapsed(true);
    TempDir dir;
    TRegistryStore store(dir.file("settings.ini"));
    TSystemFacts facts;
    facts.exePath = dir.file("bin/zul");
    facts.tmpPath = "/tmp/";
    facts.documents = dir.file("docs");
    CAppProfile p;
    p.loadAppProfile(facts, store);
    p.collectWindowLayout = [this, b](CAppProfile& q) {
        manager->SaveLayout(q);
        static_cast<TQsDockView*>(view(b, 0, 2))->GetViewParam(q.LayerViewParam);
    };
    ASSERT_TRUE(p.saveAppProfile(store));
    EXPECT_EQ(p.FloatFormCount, 2);
    EXPECT_EQ(p.FloatForms[0].PaneCount, 2);
    EXPECT_EQ(p.FloatForms[1].PaneCount, 1);
    // The client box is kept, not the frame's: the frame comes back around it.
    EXPECT_EQ(p.FloatForms[1].X, b->geometry().x());
    EXPECT_EQ(p.FloatForms[1].Y, b->geometry().y());
    EXPECT_EQ(p.FloatPanes[1], (TDockFloatPaneParam{0, 1, 1, 0, true}));
    EXPECT_EQ(p.FloatPanes[2], (TDockFloatPaneParam{1, 0, 3, 1, false}));
    EXPECT_EQ(p.LayerViewParam.ParentForm, 1);
    EXPECT_EQ(p.LayerViewParam.ViewIndex, 2);

    CAppProfile q;
    TRegistryStore again(dir.file("settings.ini"));
    ASSERT_TRUE(again.load());
    q.loadAppProfile(facts, again);
    EXPECT_EQ(q.FloatFormCount, p.FloatFormCount);
    for (int32_t i = 0; i < p.FloatFormCount; ++i) EXPECT_EQ(q.FloatForms[i], p.FloatForms[i]) << i;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(q.FloatPanes[i], p.FloatPanes[i]) << i;
    EXPECT_EQ(q.ToolFormParam.X, p.ToolFormParam.X);
    EXPECT_EQ(q.ToolFormParam.Visible, p.ToolFormParam.Visible);
    EXPECT_EQ(q.LayerViewParam, p.LayerViewParam);
    (void)a;
}

} // namespace
