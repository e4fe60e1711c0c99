// The colour pane's two menus (the pane's own, from its menu button and a
// right click, and the layout buttons' drop-down), and the hints of the
// palette's controls: the short part as tooltip, the long part in the main
// window's hint panel.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controls/ColPicks.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/MenuExec.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panes/QsDockView.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "tools/mode.h"

namespace {

class PaletteMenus : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.UseOldOptionView = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        f = form->toolForm();
        ASSERT_NE(f, nullptr);
        popColor = f->findChild<QMenu*>(QStringLiteral("PopColor"));
        popColSamp = f->findChild<QMenu*>(QStringLiteral("PopColSamp"));
        ASSERT_NE(popColor, nullptr);
        ASSERT_NE(popColSamp, nullptr);
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    SViewPanes& V() { return f->viewPanes(); }
    int32_t kind() { return colorPickerKind(V().FColSamp); }
    TColorPickerSpace space() { return V().FColSamp->ColorSpace(); }
    static QAction* item(const QMenu* m, const char* name) {
        return m->findChild<QAction*>(QString::fromLatin1(name));
    }
    // The visible items' captions in menu order, a rule as "-".
    static std::vector<std::string> shownItems(const QMenu* m) {
        std::vector<std::string> out;
        for (const QAction* a : m->actions())
            if (a->isVisible()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    }
    static std::vector<std::string> checkedItems(const QMenu* m) {
        std::vector<std::string> out;
        for (const QAction* a : m->actions())
            if (a->isVisible() && a->isChecked()) out.push_back(a->objectName().toStdString());
        return out;
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TToolForm* f = nullptr;
    QMenu* popColor = nullptr;
    QMenu* popColSamp = nullptr;
};

// Each layout offers its own spaces, captioned its way; the checks follow
// the layout, the space and the slider colours.
TEST_F(PaletteMenus, TheColourPaneMenuFollowsTheLayoutSpaceAndSliderColours) {
    struct Case {
        int32_t kind;
        TColorPickerSpace space;
        std::vector<std::string> shown;
        const char* layoutItem;
        const char* spaceItem;
    };
    const std::vector<std::string> layouts = {"エリアとスライダーを表示(&A)",
                                              "カラーサークルとエリアを表示(&C)",
                                              "カラーサークルとスライダーを表示(&I)",
                                              "スライダーを表示(&D)",
                                              "-",
                                              "スライダーの色を変化させる(&H)",
                                              "-"};
    auto with = [&](std::vector<std::string> spaces) {
        std::vector<std::string> all = layouts;
        all.insert(all.end(), spaces.begin(), spaces.end());
        return all;
    };
    const Case cases[] = {
        {0, cpSHL,
         with({"H/SV(&U)", "S/HV(&S)", "V/HS(&V)", "-", "H/SL(&E)", "S/HL(&T)", "L/HS(&L)", "-", "R/GB(&R)",
               "G/RB(&G)", "B/RG(&B)"}),
         "MenuColorAreaS", "MenuColorSHL"},
        {1, cpRGB, with({"HSV(&U)", "HSL(&E)", "RGB(&R)"}), "MenuColorSlider", "MenuColorRGB"},
        {2, cpHSL, with({"HSV(&U)", "HSL(&E)"}), "MenuColorCircleA", "MenuColorHSL"},
        {3, cpVHS, with({"S/HV(&S)", "V/HS(&V)", "-", "S/HL(&T)", "L/HS(&L)"}), "MenuColorCircleS",
         "MenuColorVHS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        f->SetColSampKind(c.kind, false);
        f->ColSpaceChange(c.space);
        ASSERT_EQ(kind(), c.kind);
        Q_EMIT popColor->aboutToShow();
        EXPECT_EQ(shownItems(popColor), c.shown);
        const bool sliders = V().FColSamp->SliderColorChange();
        std::vector<std::string> checked{c.layoutItem};
        if (sliders) checked.push_back("MenuColorChgS");
        checked.push_back(c.spaceItem);
        EXPECT_EQ(checkedItems(popColor), checked);
        for (const QAction* a : popColor->actions())
            if (a->isVisible() && !a->isSeparator())
                EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
    // The slider-colour item's check follows the option after a toggle.
    const bool before = V().FColSamp->SliderColorChange();
    item(popColor, "MenuColorChgS")->trigger();
    EXPECT_NE(V().FColSamp->SliderColorChange(), before);
    Q_EMIT popColor->aboutToShow();
    EXPECT_EQ(item(popColor, "MenuColorChgS")->isChecked(), !before);
}

// The items act: a space item changes the picker and the component edits,
// a layout item the picker's kind and the pressed button.
TEST_F(PaletteMenus, TheColourPaneMenuItemsChangeThePicker) {
    f->SetColSampKind(0, false);
    f->ColSpaceChange(cpRGB);
    Q_EMIT popColor->aboutToShow();
    item(popColor, "MenuColorHSL")->trigger();
    EXPECT_EQ(space(), cpHSL);
    EXPECT_EQ(V().LblCol3->text().toStdString(), "L");
    item(popColor, "MenuColorCircleA")->trigger();
    EXPECT_EQ(kind(), 2);
    EXPECT_TRUE(V().FBtnColSamp[2]->GetDown());
    EXPECT_FALSE(V().FBtnColSamp[0]->GetDown());
    // The triangle offers no RGB: an item left over from another layout
    // changes nothing.
    const TColorPickerSpace was = space();
    item(popColor, "MenuColorGRB")->trigger();
    EXPECT_EQ(space(), was);
    // Any other sender does nothing either.
    f->ColSpaceChange(static_cast<const QObject*>(popColor));
    EXPECT_EQ(space(), was);
}

// The pane's menu button and a right click on the pane both open the menu.
TEST_F(PaletteMenus, TheColourPaneOpensItsMenuFromTheButtonAndARightClick) {
    EXPECT_EQ(f->FColorView->PopupMenu(), popColor);
    std::vector<QMenu*> opened;
    TScopedMenuAnswer answer([&](QMenu& m, const QPoint&, const TRect&) -> QAction* {
        opened.push_back(&m);
        return nullptr;
    });
    // On the picker, which has no menu of its own, and on the pane itself.
    for (QWidget* w : {static_cast<QWidget*>(V().FColSamp.data()), static_cast<QWidget*>(f->FColorView)}) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(3, 3), w->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(w, &e);
    }
    EXPECT_EQ(opened, (std::vector<QMenu*>{popColor, popColor}));
}

// The drop part of a layout button chooses that layout and opens the menu of
// its spaces, without accelerators; the item chosen becomes the space.
TEST_F(PaletteMenus, ALayoutButtonsDropPartOpensTheSpacesOfItsLayout) {
    f->SetColSampKind(0, false);
    auto clickDrop = [](TQsGlyphButton* b) {
        const TRect d = b->DropRect();
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint((d.x0 + d.x1) / 2, (d.y0 + d.y1) / 2));
    };
    TQsGlyphButton* triangle = V().FBtnColSamp[2];
    ASSERT_EQ(triangle->PickerType(), ipIconDrop);
    std::vector<std::string> shown, checked;
    QMenu* opened = nullptr;
    {
        TScopedMenuAnswer answer([&](QMenu& m, const QPoint&, const TRect&) -> QAction* {
            opened = &m;
            Q_EMIT m.aboutToShow();
            shown = shownItems(&m);
            checked = checkedItems(&m);
            QAction* hsl = item(&m, "MenuColSpaceHSL");
            if (hsl) hsl->trigger();
            return hsl;
        });
        clickDrop(triangle);
    }
    EXPECT_EQ(opened, popColSamp);
    EXPECT_EQ(kind(), 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"HSV", "HSL"}));
    EXPECT_EQ(checked.size(), 1u);
    EXPECT_EQ(space(), cpHSL);
    // The circle's menu names the bar's component first.
    {
        TScopedMenuAnswer answer([&](QMenu& m, const QPoint&, const TRect&) -> QAction* {
            Q_EMIT m.aboutToShow();
            shown = shownItems(&m);
            return nullptr;
        });
        clickDrop(V().FBtnColSamp[3]);
    }
    EXPECT_EQ(kind(), 3);
    EXPECT_EQ(shown, (std::vector<std::string>{"S/HV", "V/HS", "-", "S/HL", "L/HS"}));
}

TEST(Hints, TheShortPartBeforeTheBarTheLongPartAfterIt) {
    struct Case {
        const char *hint, *shortPart, *longPart;
    };
    for (const Case& c :
         {Case{"新規レイヤー|クリック: 作成", "新規レイヤー", "クリック: 作成"}, Case{"鉛筆", "鉛筆", "鉛筆"},
          Case{"|オン: 表示", "", "オン: 表示"}, Case{"a|b|c", "a", "b|c"}, Case{"", "", ""}}) {
        SCOPED_TRACE(c.hint);
        const QString h = QString::fromUtf8(c.hint);
        EXPECT_EQ(shortHint(h).toStdString(), c.shortPart);
        EXPECT_EQ(longHint(h).toStdString(), c.longPart);
    }
}

// Every control the hints name shows the short part as its tooltip and puts
// the long part into the hint panel while the pointer is over it.
TEST_F(PaletteMenus, PaletteControlsShowTheShortHintAndPutTheLongOneInTheHintPanel) {
    struct Case {
        const char* name;
        const char* tip;
        const char* status;
    };
    const Case cases[] = {
        {"FBtnTool0", "鉛筆", "鉛筆"},
        {"FBtnTool4", "ぼかし / 指先 / のばし", "ぼかし / 指先 / のばし"},
        {"FBtnColSampAreaS", "エリアとスライダーを表示", "エリアとスライダーを表示"},
        {"FBtnColSampCircleA", "カラーサークルとエリアを表示", "カラーサークルとエリアを表示"},
        {"FBtnColSampCircleS", "カラーサークルとスライダーを表示", "カラーサークルとスライダーを表示"},
        {"FBtnColSampSlider", "スライダーを表示", "スライダーを表示"},
        {"FDrpSubMode", "描画方法", "クリック: 描画方法の設定メニューを開く"},
        {"FDrpAirMap", "濃度分布範囲", "クリック: 濃度分布範囲の設定ウィンドウを開く"},
        {"FBtnToolNew", "新規ツール", "クリック: 新しいツールアイテムを作成"},
        {"FBtnToolDel", "ツール削除", "クリック: 現在のツールアイテムを削除"},
        {"EdtSeedRange", "選択する色の範囲", "選択する色の範囲"},
        {"FBtnLyrNew", "新規レイヤー",
         "クリック: 標準レイヤーを作成, Alt + クリック: 新規レイヤーダイアログを開く, ドロップ: "
         "ドラッグしたレイヤーを複製"},
        {"EdtLyrDens", "レイヤ不透明度", "レイヤ不透明度を変更"},
        {"EdtDispRot", "表示角度", "表示角度を変更( Alt+ドラッグ ), Alt+クリック: 表示角度 0°"},
    };
    std::vector<QWidget*> roots{f, f->OptionHost()};
    for (int32_t k = 0; k < kToolPaneCount; ++k)
        if (QWidget* pane = f->PaneOf(TToolPaneKind(k))) roots.push_back(pane);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = nullptr;
        for (QWidget* r : roots)
            if (!w) w = r->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->toolTip().toStdString(), c.tip);
        EXPECT_EQ(w->statusTip().toStdString(), c.status);
        // What Qt sends as the pointer enters and leaves the control.
        QStatusTipEvent enter(w->statusTip());
        QApplication::sendEvent(w, &enter);
        EXPECT_EQ(form->statusText(stiHint), c.status);
        QStatusTipEvent leave{QString()};
        QApplication::sendEvent(w, &leave);
        EXPECT_EQ(form->statusText(stiHint), "");
    }
}

// The pencil's detail menu items report their long hints too; a palette menu
// is a window of its own, and its items still reach the main window's panel.
TEST_F(PaletteMenus, ThePencilMenuItemsPutTheirHintsInTheHintPanel) {
    const QMenu* pencil = f->findChild<QMenu*>(QStringLiteral("PopTool0"));
    ASSERT_NE(pencil, nullptr);
    std::vector<std::string> hints;
    for (QAction* a : pencil->actions()) {
        if (a->isSeparator()) continue;
        a->showStatusText();
        hints.push_back(form->statusText(stiHint));
    }
    EXPECT_EQ(hints, (std::vector<std::string>{"クリック: 鉛筆ツールを選択( A )",
                                               "クリック: ver4互換の鉛筆ツールを選択( A )",
                                               "クリック: ver3互換の鉛筆ツールを選択( A )"}));
}

// The option pane's floating window is titled by the tool, as its tab is.
TEST_F(PaletteMenus, TheOptionPanesWindowTitleFollowsTheTool) {
    TQsDockView* pane = f->PaneOf(tpOption);
    ASSERT_NE(pane, nullptr);
    QWidget* window = pane->window();
    ASSERT_NE(window, nullptr);
    for (const TToolDetail d : {tdLayerMove, tdFillText, tdGrabberPosition, tdPencil5}) {
        SCOPED_TRACE(toolNameOf(d));
        f->ChangeToolMode(d);
        EXPECT_EQ(pane->Caption().toStdString(), toolNameOf(d));
        EXPECT_TRUE(window->windowTitle().contains(QString::fromStdString(toolNameOf(d))))
            << window->windowTitle().toStdString();
    }
}

} // namespace
