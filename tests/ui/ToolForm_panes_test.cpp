// The palette as a floating window of the main window: its twelve panes,
// the default layout, the saved layout read back, the remembered tools, the
// Window menu's items, Tab, and the close check of modified presets.
#include "document/Paper.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controls/ItemPicker.h"
#include "controls/LoupeCtrl.h"
#include "controls/NumPopup.h"
#include "paint/penMethod.h"
#include "paint/presetFolders.h"
#include "paint/swatchMngr.h"
#include "palette/ToolForm.h"
#include "panels/EventListView.h"
#include "panels/PresetLV.h"
#include "panes/DockFloat.h"
#include "panes/QsDockView.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// One floating window as the user sees it: where, its groups' panes by
// name, each group's active tab and collapse, shown or not.
struct WindowShape {
    QRect frame;
    std::vector<std::vector<std::string>> groups;
    std::vector<int32_t> active;
    std::vector<bool> collapsed;
    bool visible = false;
    bool operator==(const WindowShape&) const = default;
};

std::ostream& operator<<(std::ostream& os, const WindowShape& w) {
    os << "[" << w.frame.x() << "," << w.frame.y() << " " << w.frame.width() << "x" << w.frame.height()
       << (w.visible ? "" : " hidden");
    for (size_t g = 0; g < w.groups.size(); ++g) {
        os << " {";
        for (const std::string& n : w.groups[g]) os << n << " ";
        os << "active " << w.active[g] << (w.collapsed[g] ? " collapsed" : "") << "}";
    }
    return os << "]";
}

std::vector<WindowShape> shapeOf(const TDockFloatManager& m) {
    std::vector<WindowShape> out;
    for (int32_t i = 1; i < m.Count(); ++i) {
        const TDockFloatForm* f = m.GetForm(i);
        WindowShape w;
        w.frame = f->frameGeometry();
        w.visible = f->isVisible();
        for (int32_t g = 0; g < f->Count(); ++g) {
            const TDockViewManager* pane = f->Pane(g);
            std::vector<std::string> names;
            for (int32_t t = 0; t < pane->Count(); ++t)
                names.push_back(pane->Tab(t)->objectName().toStdString());
            w.groups.push_back(names);
            w.active.push_back(pane->ActiveIndex());
            w.collapsed.push_back(pane->Collapsed());
        }
        out.push_back(w);
    }
    return out;
}

using Names = std::vector<std::vector<std::string>>;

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
        form->setGeometry(100, 80, 1000, 820);
        form->show();
        form->firstActivateSetup();
        QCoreApplication::processEvents();
    }
    void restart() {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        start();
    }
    TToolForm& palette() { return *form->toolForm(); }
    QRect client() { return QRect(form->mdiArea()->mapToGlobal(QPoint(0, 0)), form->mdiArea()->size()); }
    std::vector<WindowShape> shape() { return shapeOf(manager()); }
    // Drags a pane by its tab into the first group of another window.
    void dragInto(TQsDockView* v, TDockFloatForm* target) {
        const QPoint p = target->mapToGlobal(QPoint(40, 40));
        dockViewDrop(v, target, p, QRect());
    }
    const WindowShape* windowWith(const std::string& name) {
        static std::vector<WindowShape> all;
        all = shape();
        for (const WindowShape& w : all)
            for (const auto& g : w.groups)
                for (const std::string& n : g)
                    if (n == name) return &w;
        return nullptr;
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
    // Escape in a floating window does not hide it; Enter presses no button
    // of a pane.
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_TRUE(f->isVisible());
    TDockFloatForm* w = manager().GetForm(1);
    auto* button = new QPushButton(palette().FNavigatorView);
    button->setDefault(true);
    int32_t pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    button->show();
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(pressed, 0);
    delete button;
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

// First run: the palette at the client area's top left, the panes in six
// windows along the right edge.
TEST_F(PaletteWindows, AFirstRunBuildsTheDefaultLayout) {
    const QRect r = client();
    EXPECT_EQ(palette().frameGeometry().topLeft(), r.topLeft());
    const std::vector<WindowShape> w = shape();
    ASSERT_EQ(w.size(), 6u);
    const Names expect[] = {
        {{"NavigatorView", "LoupeView", "InfomationView", "EventView"}},
        {{"ColorView", "SwatchView"}},
        {{"RulerView"}},
        {{"LayerView", "MaskView"}},
        {{"BrushListView", "PenNibListView"}},
        {{"OptionView"}},
    };
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].groups, expect[i]) << i;
        EXPECT_EQ(w[i].active, std::vector<int32_t>{0}) << i;
        EXPECT_TRUE(w[i].visible) << i;
    }
    // The right column, stacked from the top down to the bottom.
    EXPECT_EQ(w[0].frame.right(), r.right());
    EXPECT_EQ(w[0].frame.top(), r.top());
    EXPECT_EQ(w[0].frame.height(), 150);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(w[i].frame.left(), w[0].frame.left()) << i;
        EXPECT_EQ(w[i].frame.top(), w[i - 1].frame.bottom() + 1) << i;
    }
    EXPECT_EQ(w[1].frame.height(), 150);
    EXPECT_EQ(w[2].frame.height(), 150);
    EXPECT_EQ(w[3].frame.bottom(), r.bottom());
    // The brush and nib lists left of it, 200 high, the option pane below
    // them down to the bottom.
    EXPECT_EQ(w[4].frame.right() + 1, w[0].frame.left());
    EXPECT_EQ(w[4].frame.top(), r.top());
    EXPECT_EQ(w[4].frame.height(), 200);
    EXPECT_EQ(w[5].frame.left(), w[4].frame.left());
    EXPECT_EQ(w[5].frame.top(), w[4].frame.bottom() + 1);
    EXPECT_EQ(w[5].frame.bottom(), r.bottom());
    // Every tab of a group took the group's height, not only the active one.
    EXPECT_EQ(palette().FPenNibView->height(), palette().FPenMtdView->height());
    EXPECT_EQ(palette().FMaskView->height(), palette().FLayerView->height());
    EXPECT_EQ(palette().FSwatchView->height(), palette().FColorView->height());
    if (const char* dir = std::getenv("ZUL_SCREENSHOT_DIR")) {
        QPixmap shot = form->grab();
        shot.save(QString(dir) + "/palette_default_main.png");
    }
}

// A pane dragged into another window, a collapsed group and another active
// tab are there again after the settings are written and the program
// starts anew.
TEST_F(PaletteWindows, TheLayoutWrittenToTheSettingsComesBackAfterARestart) {
    TToolForm& f = palette();
    dragInto(f.FSwatchView, manager().GetForm(1));
    manager().GetForm(3)->Pane(0)->setCollapsed(true);
    manager().GetForm(4)->Pane(0)->setActiveIndex(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<WindowShape> before = shape();
    ASSERT_EQ(before[0].groups,
              (Names{{"NavigatorView", "LoupeView", "InfomationView", "EventView", "SwatchView"}}));
    const QPoint palettePos = f.pos();

    TRegistryStore store(dir.file("settings.ini"));
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(appProfile().saveAppProfile(store));
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CAppProfile restored = appProfile();
    restored.FloatFormCount = 0;
    ASSERT_TRUE(restored.loadAppProfile(TSystemFacts{}, store));
    ASSERT_EQ(restored.FloatFormCount, 6);
    appProfile() = restored;
    appProfile().presetPath = dir.path().string();
    start();
    EXPECT_EQ(shape(), before);
    EXPECT_EQ(palette().pos(), palettePos);
}

// Panes hidden (a closed window, a tab taken off) stay hidden after a
// restart, and the Window menu shows them again where they were.
TEST_F(PaletteWindows, HiddenPanesStayHiddenAfterARestart) {
    palette().FRulerView->window()->hide();
    palette().FLayerView->setDisplay(false);
    ASSERT_EQ(palette().FRulerView->DisplayState(), ddsParentHide);
    palette().SaveSettings();
    restart();
    EXPECT_NE(palette().FRulerView->DisplayState(), ddsDisplay);
    EXPECT_NE(palette().FLayerView->DisplayState(), ddsDisplay);
    EXPECT_EQ(palette().FMaskView->DisplayState(), ddsDisplay);
    form->updateActions();
    EXPECT_FALSE(form->action(actShowRulerWindow)->isChecked());
    form->action(actShowRulerWindow)->trigger();
    EXPECT_EQ(palette().FRulerView->DisplayState(), ddsDisplay);
    EXPECT_EQ(palette().FRulerView->DockFloatForm(), manager().GetForm(3));
}

// A stored layout that leaves one pane out still shows that pane, alone in
// a window of its own; the rest is as stored.
TEST_F(PaletteWindows, APaneTheStoredLayoutLeavesOutShowsAloneInItsOwnWindow) {
    palette().SaveSettings();
    std::vector<WindowShape> before = shape();
    // Window 1's group held four tabs; the last, the event pane, is left out.
    ASSERT_EQ(appProfile().FloatPanes[0].ViewCount, 4);
    appProfile().FloatPanes[0].ViewCount = 3;
    restart();
    const std::vector<WindowShape> after = shape();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after[0].groups, (Names{{"NavigatorView", "LoupeView", "InfomationView"}}));
    for (size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(after.back().groups, (Names{{"EventView"}}));
    EXPECT_TRUE(after.back().visible);
}

// A stored layout that cannot be used gives the default layout, whatever
// is wrong with it; the arrays of 16 windows and groups are never read past.
TEST_F(PaletteWindows, AStoredLayoutThatCannotBeUsedGivesTheDefaultLayout) {
    const std::vector<WindowShape> defaults = shape();
    struct Case {
        const char* name;
        std::function<void(CAppProfile&)> spoil;
    };
    const Case cases[] = {
        {"a place no window holds", [](CAppProfile& p) { p.NavigatorViewParam.ViewIndex = 9; }},
        {"a pane with no place", [](CAppProfile& p) { p.LayerViewParam.ParentForm = -1; }},
        {"a pane without width", [](CAppProfile& p) { p.MaskViewParam.Width = 0; }},
        {"the older option pane's place", [](CAppProfile& p) { p.QS5OptionViewParam = p.OptionViewParam; }},
        {"more windows than the table holds", [](CAppProfile& p) { p.FloatFormCount = kFloatFormMax + 1; }},
        {"more groups than the table holds",
         [](CAppProfile& p) { p.FloatForms[5].PaneCount = kFloatPaneMax; }},
        {"a group longer than the panes", [](CAppProfile& p) { p.FloatPanes[0].ViewCount = 40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A layout unlike the default: the swatch pane moved to window 1.
        dragInto(palette().FSwatchView, manager().GetForm(1));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(shape(), defaults);
        palette().SaveSettings();
        c.spoil(appProfile());
        restart();
        EXPECT_EQ(shape(), defaults);
    }
}

// The Window menu: each pane item folds a shown pane's group and shows a
// pane that does not show, checked while it shows; the palette item shows
// and hides the palette; the reset item puts everything back.
TEST_F(PaletteWindows, TheWindowMenuFoldsAndShowsPanesAndResetsTheLayout) {
    const std::vector<WindowShape> defaults = shape();
    QAction* layer = form->action(actShowLayerWindow);
    form->updateActions();
    ASSERT_TRUE(layer->isEnabled());
    EXPECT_TRUE(layer->isChecked());
    EXPECT_FALSE(form->action(actShowSelectWindow)->isChecked()) << "the mask tab is behind the layer tab";
    layer->trigger();
    EXPECT_EQ(palette().FLayerView->DisplayState(), ddsCollapsed);
    EXPECT_TRUE(palette().FLayerView->Display()) << "the tab stays";
    EXPECT_EQ(palette().FMaskView->DisplayState(), ddsCollapsed) << "the whole group folds";
    form->updateActions();
    EXPECT_FALSE(layer->isChecked());
    EXPECT_FALSE(form->action(actShowSelectWindow)->isChecked());
    layer->trigger();
    EXPECT_EQ(palette().FLayerView->DisplayState(), ddsDisplay);

    // The only pane of its window: its group folds, the window stays.
    QAction* ruler = form->action(actShowRulerWindow);
    ruler->trigger();
    EXPECT_EQ(palette().FRulerView->DisplayState(), ddsCollapsed);
    EXPECT_TRUE(palette().FRulerView->window()->isVisible());
    form->updateActions();
    EXPECT_FALSE(ruler->isChecked());
    ruler->trigger();
    EXPECT_EQ(palette().FRulerView->DisplayState(), ddsDisplay);

    QAction* box = form->action(actShowToolBox);
    form->updateActions();
    EXPECT_TRUE(box->isChecked());
    box->trigger();
    EXPECT_FALSE(palette().isVisible());
    form->updateActions();
    EXPECT_FALSE(box->isChecked());
    box->trigger();
    EXPECT_TRUE(palette().isVisible());

    dragInto(palette().FSwatchView, manager().GetForm(1));
    manager().GetForm(5)->Pane(0)->setActiveIndex(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(shape(), defaults);
    form->action(actWindowInitAllPos)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shape(), defaults);
}

// Loading bits 21 and 12 of the remembered tools: the level-4 pencil is
// current, the figure-fill kind remembers the ellipse and shows it.
TEST_F(PaletteWindows, TheRememberedToolsAreLoadedAndSaved) {
    appProfile().ToolSubMode = (1u << 21) | (1u << 12);
    restart();
    TToolForm& f = palette();
    EXPECT_EQ(f.ToolMode(), tdPencil4);
    EXPECT_EQ(f.state().FLastTools[tkFillFigure], tdFillEllipse);
    EXPECT_EQ(f.GetToolButton(tkFillFigure)->GlyphType(), toolDetailToGlyph(tdFillEllipse));
    f.ChangeToolKind(tkFillFigure, false);
    EXPECT_EQ(f.ToolMode(), tdFillEllipse);

    // Back to the first detail of every kind: nothing is stored.
    for (TToolDetail d : {tdPencil5, tdFillRectangle}) f.ChangeToolMode(d);
    f.SaveSettings();
    EXPECT_EQ(appProfile().ToolSubMode, 0u);
    // The tail's watercolour level-4 detail.
    f.setStylusSwitch(ssTail);
    f.ChangeToolMode(tdWaterColor4);
    f.setStylusSwitch(ssNib);
    f.SaveSettings();
    EXPECT_EQ(appProfile().ToolSubMode, 1u << 23);
}

// The main window's close query asks the palette: Cancel at a modified
// collection's question keeps the program open.
TEST_F(PaletteWindows, CancelAtTheModifiedPresetsQuestionKeepsTheProgramOpen) {
    appProfile().PresetSaveAsQuit = 0;
    palette().SwtMngr()->setLastPath(dir.file("colours.qpl"));
    palette().SwtMngr()->setModified(true);
    services.ui.answers = {mrCancel};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(services.ui.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("colours.qpl")));
    services.ui.answers = {mrNo};
    EXPECT_TRUE(form->close());
    // Closed, the main window takes the floating windows along (else the
    // program would stay open behind them); they are still saved as shown.
    for (bool v : shown()) EXPECT_FALSE(v);
    palette().SaveSettings();
    EXPECT_TRUE(appProfile().ToolFormParam.Visible);
    ASSERT_EQ(appProfile().FloatFormCount, 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(appProfile().FloatForms[i].Visible) << i;
}

// ---- the palette alone ----

struct PathHost : IToolFormHost {
    std::string path;
    int32_t asked = 0;
    QAction* newLayer = nullptr;
    QAction* mainAction(const char* name) const override {
        return std::string(name) == "ActLyrNew" ? newLayer : nullptr;
    }
    std::string askPresetPath(TOpenFilterType) override {
        ++asked;
        return path;
    }
};

class PalettePanes : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        appProfile().presetPath = dir.path().string();
        appProfile().brushFile = appProfile().nibFile = appProfile().gradFile = appProfile().toneFile =
            appProfile().palFile = std::string();
        form = std::make_unique<TToolForm>(&host, SPresetFolders{dir.path().string(), std::string(), false});
        form->CreatePanes();
    }
    void TearDown() override {
        form.reset();
        appProfile() = saved;
    }
    static std::string bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    PathHost host;
    std::unique_ptr<TToolForm> form;
};

TEST_F(PalettePanes, EveryPaneHasItsCaptionTagMenuAndLimits) {
    struct Case {
        TQsDockView* TToolForm::*pane;
        int32_t tag;
        const char* caption;
        const char* menu;
    };
    const Case cases[] = {
        {&TToolForm::FOptionView, 1, nullptr, "PopOption"},
        {&TToolForm::FNavigatorView, 2, "ナビゲータ", "PopNavigator"},
        {&TToolForm::FInfomationView, 3, "情報", nullptr},
        {&TToolForm::FEventView, 4, "イベント", "PopLog"},
        {&TToolForm::FSwatchView, 5, "色見本", "PopSwatch"},
        {&TToolForm::FColorView, 6, "カラー", "PopColor"},
        {&TToolForm::FPenMtdView, 7, "ブラシ集", "PopBrush"},
        {&TToolForm::FLayerView, 8, "レイヤー", "PopLayer"},
        {&TToolForm::FMaskView, 9, "マスク", "PopMask"},
        {&TToolForm::FRulerView, 10, "定規", "PopRuler"},
        {&TToolForm::FLoupeView, 11, "ルーペ", "PopLoupe"},
        {&TToolForm::FPenNibView, 12, "ペン先集", "PopPenNib"},
    };
    for (const Case& c : cases) {
        const TQsDockView* v = (*form).*c.pane;
        ASSERT_NE(v, nullptr) << c.tag;
        EXPECT_EQ(v->Tag, c.tag);
        if (c.caption) {
            EXPECT_EQ(v->Caption(), QString::fromUtf8(c.caption)) << c.tag;
        }
        if (c.menu) {
            ASSERT_NE(v->PopupMenu(), nullptr) << c.tag;
            EXPECT_EQ(v->PopupMenu()->objectName(), QLatin1String(c.menu));
        } else {
            EXPECT_EQ(v->PopupMenu(), nullptr);
        }
        EXPECT_EQ(v->DockViewManager(), nullptr) << "built, not docked";
    }
    EXPECT_EQ(form->FOptionView->Caption(), QString::fromStdString(toolNameOf(form->ToolMode())));
    EXPECT_EQ(form->FOptionView->minimumHeight(), 162);
    EXPECT_EQ(form->FInfomationView->minimumHeight(), form->FInfomationView->maximumHeight())
        << "the information pane is never resized vertically";
    EXPECT_EQ(form->FColorView->maximumHeight(), 266);
    EXPECT_EQ(form->FLoupeView->maximumHeight(), 320);
    // The lists of today's panes sit in them.
    EXPECT_EQ(form->LstPenMtd()->parentWidget(), form->FPenMtdView);
    EXPECT_EQ(form->LstPenNib()->parentWidget(), form->FPenNibView);
    EXPECT_EQ(form->LstSwt()->parentWidget(), form->FSwatchView);
    ASSERT_NE(form->LstEvent(), nullptr);
    EXPECT_EQ(form->LstEvent()->parentWidget(), form->FEventView);
}

TEST_F(PalettePanes, TheLoupeKeepsToItsLimitCentredInItsPane) {
    TQsDockView* pane = form->FLoupeView;
    auto* loupe = pane->findChild<TLoupeControl*>();
    ASSERT_NE(loupe, nullptr) << "the loupe pane holds its loupe";
    pane->setMaximumHeight(QWIDGETSIZE_MAX);
    pane->show();
    pane->resize(500, 200);
    EXPECT_EQ(loupe->geometry(), QRect(90, 0, 320, 200));
    pane->resize(210, 420);
    EXPECT_EQ(loupe->geometry(), QRect(0, 50, 210, 320));
}

TEST_F(PalettePanes, UpdateSettingsTurnsTheSlidersAndTheSaveButton) {
    auto* edit = new TNumLabelEditPopup(form->FOptionView);
    edit->setObjectName(QStringLiteral("EdtToolDens"));
    auto* other = new TNumLabelEditPopup(form->FOptionView);
    other->setObjectName(QStringLiteral("EdtSomethingElse"));
    other->Orientation = gtClockWise;
    auto* save = new QPushButton(form->FOptionView);
    save->setObjectName(QStringLiteral("FBtnToolSave"));
    for (bool on : {true, false}) {
        appProfile().UseVertSlider = on;
        appProfile().DrawToolAutoSave = on;
        EXPECT_TRUE(form->UpdateSettings());
        EXPECT_EQ(edit->Orientation, on ? gtVertical : gtHorizontal);
        EXPECT_EQ(save->isEnabled(), !on);
        EXPECT_EQ(other->Orientation, gtClockWise);
    }
}

// The close check by the settings' choice: 2 leaves modified collections
// alone; 1 writes each over its file without asking; 0 asks for each.
TEST_F(PalettePanes, TheCloseCheckSavesModifiedCollectionsAsTheSettingsSay) {
    const std::string brushes = dir.file("brushes.pmt"), colours = dir.file("colours.qpl");
    auto modify = [&] {
        form->PenMtdMngr()->setLastPath(brushes);
        form->PenMtdMngr()->setModified(true);
        form->SwtMngr()->setLastPath(colours);
        form->SwtMngr()->setModified(true);
    };
    modify();
    appProfile().PresetSaveAsQuit = 2;
    EXPECT_TRUE(form->CanClose());
    EXPECT_FALSE(std::filesystem::exists(brushes));
    EXPECT_FALSE(std::filesystem::exists(colours));
    EXPECT_TRUE(form->SwtMngr()->Modified());

    appProfile().PresetSaveAsQuit = 1;
    EXPECT_TRUE(form->CanClose());
    EXPECT_TRUE(services.ui.messages.empty()) << "no question";
    EXPECT_FALSE(form->PenMtdMngr()->Modified());
    EXPECT_FALSE(form->SwtMngr()->Modified());
    // What was written reads back into the same collection, byte for byte.
    ASSERT_EQ(form->PenMtdMngr()->save(dir.file("again.pmt")), PRESET_OK);
    EXPECT_EQ(bytes(brushes), bytes(dir.file("again.pmt")));
    TSwatchMngr reread;
    ASSERT_TRUE(reread.Load(colours, false));
    ASSERT_TRUE(reread.Save(dir.file("again.qpl")));
    EXPECT_EQ(bytes(colours), bytes(dir.file("again.qpl")));
    EXPECT_FALSE(bytes(colours).empty());

    // Asked: yes writes the brushes, Cancel at the colours keeps the
    // program open with the colours unwritten.
    std::filesystem::remove(brushes);
    std::filesystem::remove(colours);
    modify();
    appProfile().PresetSaveAsQuit = 0;
    services.ui.answers = {mrYes, mrCancel};
    EXPECT_FALSE(form->CanClose());
    EXPECT_EQ(services.ui.messages.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(brushes));
    EXPECT_FALSE(std::filesystem::exists(colours));
    services.ui.answers = {mrNo};
    EXPECT_TRUE(form->CanClose()) << "No skips the colours";
    EXPECT_FALSE(std::filesystem::exists(colours));
}

// A collection made from the built-in defaults has no file. Saved without
// a question (the settings say overwrite), the brushes go to the default
// file of the preset folder, where the next start looks first; asked, its
// place is asked for after Yes, never an empty path.
TEST_F(PalettePanes, ACollectionWithoutAFileGoesToTheDefaultFileOrAsksForItsPlace) {
    appProfile().PresetSaveAsQuit = 1;
    ASSERT_TRUE(form->PenMtdMngr()->LastPath().empty());
    form->PenMtdMngr()->setModified(true);
    EXPECT_TRUE(form->CanClose());
    EXPECT_TRUE(services.ui.messages.empty()) << "no question";
    EXPECT_EQ(host.asked, 0);
    const std::string standard = (dir.path() / PMT_DEFAULT_FILE).string();
    EXPECT_TRUE(std::filesystem::exists(standard));
    EXPECT_EQ(form->PenMtdMngr()->LastPath(), standard);
    EXPECT_FALSE(form->PenMtdMngr()->Modified());
    CPenMethodMngr reread;
    ASSERT_TRUE(reread.load(standard, false));
    EXPECT_EQ(reread.count(), form->PenMtdMngr()->count());

    appProfile().PresetSaveAsQuit = 0;
    form->PenMtdMngr()->setLastPath("");
    form->PenMtdMngr()->setModified(true);
    services.ui.answers = {mrCancel};
    EXPECT_FALSE(form->CanClose());
    EXPECT_EQ(host.asked, 0);
    services.ui.answers = {mrNo};
    EXPECT_TRUE(form->CanClose());
    EXPECT_TRUE(form->PenMtdMngr()->Modified());
    // Yes, then a cancelled place: still open.
    services.ui.answers = {mrYes};
    EXPECT_FALSE(form->CanClose());
    EXPECT_EQ(host.asked, 1);
    host.path = dir.file("chosen.pmt");
    services.ui.answers = {mrYes};
    EXPECT_TRUE(form->CanClose());
    EXPECT_TRUE(std::filesystem::exists(host.path));
    EXPECT_EQ(form->PenMtdMngr()->LastPath(), host.path);
    EXPECT_FALSE(form->PenMtdMngr()->Modified());
}

// Minimising the main window hides every floating window; restoring it
// shows those that were shown.
TEST_F(PaletteWindows, TheMainWindowsMinimiseHidesAndRestoresTheFloatingWindows) {
    manager().GetForm(2)->hide();
    const std::vector<bool> before = shown();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(manager().Minimized());
    for (bool v : shown()) EXPECT_FALSE(v);
    form->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(manager().Minimized());
    EXPECT_EQ(shown(), before);
}

// The list panes' display types and the event log's size come from the
// settings and go back to them; a type the list does not show is ignored.
TEST_F(PalettePanes, ListTypesAndTheEventCapacityComeFromTheSettings) {
    auto otherType = [](const TQsListView& v) {
        for (int32_t t = lvIconS; t <= lvDropMulti; ++t)
            if (t != v.ListType() && v.SupportType().contains(TListViewType(t))) return t;
        return int32_t(-1);
    };
    const int32_t brush = otherType(*form->LstPenMtd());
    const int32_t swatch = otherType(*form->LstSwt());
    ASSERT_GE(brush, 0);
    ASSERT_GE(swatch, 0);
    CAppProfile& p = appProfile();
    p.BrushListType = brush;
    p.SwathListType = swatch;
    p.PenNibListType = 77; // no type at all: the list keeps its own
    const TListViewType nib = form->LstPenNib()->ListType();
    p.EventCapacity = -1;
    EXPECT_TRUE(form->LoadSettings());
    EXPECT_EQ(form->LstPenMtd()->ListType(), brush);
    EXPECT_EQ(form->LstSwt()->ListType(), swatch);
    EXPECT_EQ(form->LstPenNib()->ListType(), nib);
    EXPECT_EQ(form->LstEvent()->Capacity(), 5);
    p.BrushListType = p.SwathListType = p.PenNibListType = p.EventCapacity = -7;
    form->LstEvent()->setCapacity(12);
    form->SaveSettings();
    EXPECT_EQ(p.BrushListType, brush);
    EXPECT_EQ(p.SwathListType, swatch);
    EXPECT_EQ(p.PenNibListType, nib);
    EXPECT_EQ(p.EventCapacity, 12);
}

// A layer menu item gives its place to the main window's action of the same
// command; an item without an action stays.
TEST_F(PalettePanes, LayerMenuItemsTakeTheMainWindowsActions) {
    QAction main(QStringLiteral("新規レイヤー"));
    main.setObjectName(QStringLiteral("ActLyrNew"));
    main.setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    host.newLayer = &main;
    QMenu* menu = form->PopLayer;
    // Only the test's two items: the menu's own are taken out first.
    menu->clear();
    QAction* item = menu->addAction(QStringLiteral("new"));
    item->setObjectName(QStringLiteral("MenuLayerNew"));
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    QAction* own = menu->addAction(QStringLiteral("own"));
    own->setObjectName(QStringLiteral("MenuLayerDelete"));
    form->AttachMenuAction();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], &main);
    EXPECT_EQ(items[1], own);
    EXPECT_TRUE(item->shortcut().isEmpty());
    menu->removeAction(&main);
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
