// The popup menus of the palette's panes: each menu's items, their state
// worked out afresh just before the menu opens, and what each item does.
// The layer and mask menus' commands are the main window's own actions; the
// other items act on the pane's list, its collection or its view.
#include <QAction>
#include <QMenu>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "controls/LoupeCtrl.h"
#include "dialogs/DlgForce.h"
#include "document/Paper.h"
#include "document/paperTransform.h"
#include "options/FrameOptGradation.h"
#include "paint/gradMngr.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "paint/swatchMngr.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "palette/ToolForm_popups.h"
#include "palette/ViewPanes.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/PresetLV.h"
#include "panels/PresetSets.h"
#include "panels/RulerListView.h"
#include "platform/UiServices.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"
#include "tools/mode.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_MENU_ = 0x12;

// The captions in this file are UTF-8 literals, so they must be decoded as such; reading them as
// Latin-1 would garble the Japanese text.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// findChild searches recursively, so an item inside a submenu is found from the top menu:
// "MenuRulerParallel" is reachable from PopRuler although it sits in the submenu of
// "MenuRulerNew". A null menu or an unknown name gives null.
QAction* item(const QMenu* menu, const char* name) {
    return menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

// An unknown name is passed over silently, so a name changed in the builder but not in the popup
// method raises no error; the item just keeps its last state.
void enable(const QMenu* menu, const char* name, bool on) {
    if (QAction* a = item(menu, name)) a->setEnabled(on);
}

// setChecked emits toggled but not triggered, so working out the check marks does not run the
// click handlers, which are connected to triggered.
void check(const QMenu* menu, const char* name, bool on) {
    if (QAction* a = item(menu, name)) a->setChecked(on);
}

bool named(const QObject* sender, const char* name) {
    return sender && sender->objectName() == QLatin1String(name);
}

bool confirmDelete(const char* what) {
    char text[256];
    // snprintf cuts a text that is too long instead of running past the buffer. The noun goes in
    // as UTF-8 bytes, about three for each Japanese character, so a much longer noun uses up the
    // 256 bytes faster than its length suggests.
    std::snprintf(text, sizeof text, "選択された%sを削除してよろしいですか？", what);
    return askConfirmation(text, mbYesNo) == mrYes;
}

// The revert item: the collection came from a file that is still there and
// has changed since.
bool canRevert(const std::string& path, bool modified) {
    // The error_code overload does not throw: a path that cannot be examined just counts as no
    // regular file and leaves the item disabled. The cheap tests come first, so the disk is
    // touched only for a modified collection that has a path.
    std::error_code ec;
    return modified && !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// One row of a display group. The type travels in the action's data as an int, so a click needs no
// table to turn the item back into a list type.
struct SDisplayItem {
    const char* name;
    const char* caption;
    TListViewType type;
};

// A checkable display item per list type.
void addDisplayItems(QMenu* m, std::initializer_list<SDisplayItem> items,
                     const std::function<void(QAction*)>& hook) {
    for (const SDisplayItem& d : items) {
        QAction* a = m->addAction(u8(d.caption));
        a->setObjectName(QString::fromLatin1(d.name));
        a->setCheckable(true);
        a->setData(int(d.type));
        // The hook runs last, when name, check flag and data are already set, so whatever it
        // connects sees a finished action.
        hook(a);
    }
}

// The display type an item sets; false for any other item.
bool displayTypeOf(const QObject* sender, TListViewType& t) {
    const auto* a = qobject_cast<const QAction*>(sender);
    // The name must contain "Disp" and the data must be set; either alone is not enough. The ruler
    // menu's two view items have neither, which is why MenuRulerClick handles them by name. On
    // false, t is left untouched, so callers may read it only after true.
    if (!a || !a->objectName().contains(QLatin1String("Disp")) || !a->data().isValid()) return false;
    t = TListViewType(a->data().toInt());
    return true;
}

// Sets every display item, not just the current one, so the marks act like a radio group without a
// QActionGroup. If the list has a type the menu does not offer, no item ends up checked.
void checkDisplayItems(const QMenu* m, TListViewType current) {
    for (QAction* a : m->findChildren<QAction*>())
        if (a->objectName().contains(QLatin1String("Disp")) && a->data().isValid())
            a->setChecked(a->data().toInt() == int(current));
}

} // namespace

// ---- building ----

void TToolForm::createPaneMenus() {
    // "MenuBrushNew" doubles as the mark that the menus are built, so a second call adds no
    // duplicate items or connections. Only PopBrush is tested for null; the other menus are used
    // directly and must exist whenever PopBrush does.
    if (!PopBrush || item(PopBrush, "MenuBrushNew")) return;
    auto add = [this](QMenu* m, const char* name, const char* caption, void (TToolForm::*click)(QObject*)) {
        QAction* a = m->addAction(u8(caption));
        a->setObjectName(QString::fromLatin1(name));
        // The lambda holds copies of the action and the method pointer because it outlives this
        // call. The form is the context object, so the connection ends when the form is destroyed.
        // The action is passed on as the sender, which lets one method serve a whole menu.
        QObject::connect(a, &QAction::triggered, this, [this, a, click] { (this->*click)(a); });
        return a;
    };
    // Display items share their menu's click method; that method recognises them through
    // displayTypeOf rather than by separate names.
    auto display = [this](QMenu* m, std::initializer_list<SDisplayItem> items,
                          void (TToolForm::*click)(QObject*)) {
        addDisplayItems(m, items, [this, click](QAction* a) {
            QObject::connect(a, &QAction::triggered, this, [this, a, click] { (this->*click)(a); });
        });
    };

    // Option pane: captions follow the tool's list when the menu opens.
    for (const char* n : {"MenuOptItemNew", "MenuOptItemDuplicate", "MenuOptItemDelete", "-",
                          "MenuOptItemEdit", "-", "MenuOptSetRevert", "MenuOptSetAppend", "MenuOptSetSaveAs",
                          "MenuOptSetOpen", "-", "MenuOptDblClick"}) {
        // A "-" in the name list stands for a separator.
        if (*n == '-') {
            PopOption->addSeparator()->setObjectName(QStringLiteral("MenuOptSep"));
            continue;
        }
        // The name serves as a temporary caption; PopOptionPopup replaces it before the menu is
        // seen.
        add(PopOption, n, n, &TToolForm::MenuOptionClick);
    }
    // This caption does not depend on the tool, so it is set once here and PopOptionPopup leaves
    // it alone.
    item(PopOption, "MenuOptDblClick")->setText(u8("リストのダブルクリックでエディタを起動(&L)"));
    item(PopOption, "MenuOptDblClick")->setCheckable(true);
    QObject::connect(PopOption, &QMenu::aboutToShow, this, [this] { PopOptionPopup(); });

    // Brushes.
    add(PopBrush, "MenuBrushNew", "新規ブラシ(&N)...", &TToolForm::MenuBrushClick);
    add(PopBrush, "MenuBrushDuplicate", "ブラシを複製(&D)", &TToolForm::MenuBrushClick);
    add(PopBrush, "MenuBrushDelete", "ブラシを削除(&R)...", &TToolForm::MenuBrushClick);
    PopBrush->addSeparator();
    add(PopBrush, "MenuBrushEdit", "ブラシを編集(&E)...", &TToolForm::MenuBrushClick);
    PopBrush->addSeparator();
    display(PopBrush,
            {{"MenuBrushDispText", "テキストを表示(&1)", lvText},
             {"MenuBrushDispIconS", "アイコン(小)を表示(&2)", lvIconS},
             {"MenuBrushDispIconM", "アイコンを表示(&3)", lvIconM},
             {"MenuBrushDispIconL", "アイコン(大)を表示(&4)", lvIconL},
             {"MenuBrushDispListS", "リスト(小)を表示(&5)", lvListS},
             {"MenuBrushDispListM", "リストを表示(&6)", lvListM},
             {"MenuBrushDispListL", "リスト(大)を表示(&7)", lvListL}},
            &TToolForm::MenuBrushClick);
    add(PopBrush, "MenuBrushShowAll", "すべてのブラシを表示(&L)", &TToolForm::MenuBrushClick)
        ->setCheckable(true);
    PopBrush->addSeparator();
    add(PopBrush, "MenuPMTRevert", "ブラシ集を復帰(&V)...", &TToolForm::MenuBrushClick);
    add(PopBrush, "MenuPMTAppend", "ブラシ集を追加(&A)...", &TToolForm::MenuBrushClick);
    add(PopBrush, "MenuPMTSaveAs", "ブラシ集を保存(&S)...", &TToolForm::MenuBrushClick);
    add(PopBrush, "MenuPMTOpen", "ブラシ集の置き換え(&O)...", &TToolForm::MenuBrushClick);
    // aboutToShow fires before the menu is drawn, so the states set in the popup method are the
    // ones the user sees. Between openings they may be out of date.
    QObject::connect(PopBrush, &QMenu::aboutToShow, this, [this] { PopBrushPopup(); });

    // Nibs.
    add(PopPenNib, "MenuPenNibNew", "新規ペン先(&N)...", &TToolForm::MenuPenNibClick);
    add(PopPenNib, "MenuPenNibDuplicate", "ペン先を複製(&D)...", &TToolForm::MenuPenNibClick);
    add(PopPenNib, "MenuPenNibDelete", "ペン先を削除(&R)...", &TToolForm::MenuPenNibClick);
    PopPenNib->addSeparator();
    add(PopPenNib, "MenuPenNibEdit", "ペン先を編集(&E)...", &TToolForm::MenuPenNibClick);
    PopPenNib->addSeparator();
    display(PopPenNib,
            {{"MenuPenNibDispIconM", "アイコンを表示(&1)...", lvIconM},
             {"MenuPenNibDispIconL", "アイコン(大)を表示(&2)...", lvIconL},
             {"MenuPenNibDispListM", "リストを表示(&3)...", lvListM},
             {"MenuPenNibDispListL", "リスト(大)を表示(&4)...", lvListL}},
            &TToolForm::MenuPenNibClick);
    PopPenNib->addSeparator();
    add(PopPenNib, "MenuPSHRevert", "ペン先集を復帰(&V)...", &TToolForm::MenuPenNibClick);
    add(PopPenNib, "MenuPSHAppend", "ペン先集を追加(&A)...", &TToolForm::MenuPenNibClick);
    add(PopPenNib, "MenuPSHSaveAs", "ペン先集を保存(&S)...", &TToolForm::MenuPenNibClick);
    add(PopPenNib, "MenuPSHOpen", "ペン先集の置き換え(&O)...", &TToolForm::MenuPenNibClick);
    // These start disabled and stay so until PopPenNibPopup has looked at the list for the first
    // time.
    for (const char* n : {"MenuPenNibNew", "MenuPenNibDuplicate", "MenuPenNibDelete", "MenuPenNibEdit"})
        enable(PopPenNib, n, false);
    QObject::connect(PopPenNib, &QMenu::aboutToShow, this, [this] { PopPenNibPopup(); });

    // Swatches.
    add(PopSwatch, "MenuSwatchAppend", "新規カラー(&N)...", &TToolForm::MenuSwatchClick);
    PopSwatch->addSeparator();
    display(PopSwatch,
            {{"MenuSwatchDispText", "テキストを表示(&1)", lvText},
             {"MenuSwatchDispIconS", "アイコン(小)を表示(&2)", lvIconS},
             {"MenuSwatchDispIconM", "アイコンを表示(&3)", lvIconM},
             {"MenuSwatchDispIconL", "アイコン(大)を表示(&4)", lvIconL},
             {"MenuSwatchDispListS", "リストを表示(&5)", lvListS}},
            &TToolForm::MenuSwatchClick);
    PopSwatch->addSeparator();
    add(PopSwatch, "MenuQPLRevert", "色見本を復帰(&R)...", &TToolForm::MenuSwatchClick);
    add(PopSwatch, "MenuQPLAppend", "色見本を追加(&A)...", &TToolForm::MenuSwatchClick);
    add(PopSwatch, "MenuQPLSaveAs", "色見本を保存(&S)...", &TToolForm::MenuSwatchClick);
    add(PopSwatch, "MenuQPLOpen", "色見本の置き換え(&O)...", &TToolForm::MenuSwatchClick);
    QObject::connect(PopSwatch, &QMenu::aboutToShow, this, [this] { PopSwatchPopup(); });

    // Layers: the command items stand in for the main window's actions,
    // which take their places once the main window is there.
    auto placeholder = [](QMenu* m, const char* name) {
        QAction* a = m->addAction(QString::fromLatin1(name));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(false);
    };
    auto sub = [](QMenu* m, const char* name, const char* caption) {
        auto* s = new QMenu(u8(caption), m);
        // The submenu and the action that opens it need different names: for "MenuLayerAlpha" the
        // action has that name and the QMenu is "MenuLayerAlphaMenu". Enabling "MenuLayerAlpha"
        // therefore greys the entry in the parent menu.
        s->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
        QAction* a = m->addMenu(s);
        a->setObjectName(QString::fromLatin1(name));
        return s;
    };
    for (const char* n : {"MenuLayerNew", "MenuLayerDuplicate", "MenuLayerDelete"}) placeholder(PopLayer, n);
    PopLayer->addSeparator();
    for (const char* n : {"MenuLayerDuplicatePart", "MenuLayerSeparate"}) placeholder(PopLayer, n);
    PopLayer->addSeparator();
    for (const char* n : {"MenuLayerClipping", "MenuLayerReleaseClippingGroup", "MenuLayerBindClippingGroup"})
        placeholder(PopLayer, n);
    QMenu* alpha = sub(PopLayer, "MenuLayerAlpha", "透明部分(&A)");
    for (const char* n : {"MenuLayerAlphaClear", "MenuLayerAlphaFill", "MenuLayerAlphaInvert",
                          "MenuLayerAlphaExchange", "MenuLayerAlphaProtect"})
        placeholder(alpha, n);
    PopLayer->addSeparator();
    for (const char* n : {"MenuLayerMergeDown", "MenuLayerMergeVisible", "MenuLayerIntegrate"})
        placeholder(PopLayer, n);
    PopLayer->addSeparator();
    QMenu* arrange = sub(PopLayer, "MenuLayerArrange", "変形(&T)");
    for (const char* n :
         {"MenuLayerFilpHorizontal", "MenuLayerFlipVertical", "MenuLayerRot90", "MenuLayerRot270",
          "MenuLayerRot180", "MenuLayerRot", "MenuLayerScale", "MenuLayerTransform"})
        placeholder(arrange, n);
    QMenu* visible = sub(PopLayer, "MenuLayerVisible", "表示(&V)");
    for (const char* n : {"MenuLayerHide", "MenuLayerShowAll", "MenuLayerHideAll", "MenuLayerReverse"})
        placeholder(visible, n);
    PopLayer->addSeparator();
    for (const char* n : {"MenuLayerRasterize", "MenuLayerCrop", "MenuLayerOption"}) placeholder(PopLayer, n);
    PopLayer->addSeparator();
    display(PopLayer,
            {{"MenuLayerDispText", "テキストを表示(&1)", lvText},
             {"MenuLayerDispListS", "リスト(小)を表示(&2)", lvListS},
             {"MenuLayerDispListM", "リストを表示(&3)", lvListM},
             {"MenuLayerDispListL", "リスト(大)を表示(&4)", lvListL}},
            &TToolForm::MenuLayerClick);
    QObject::connect(PopLayer, &QMenu::aboutToShow, this, [this] { PopLayerPopup(); });

    // Masks.
    for (const char* n : {"MenuMaskNew", "MenuMaskNewFromDensity", "MenuMaskNewFromAlpha",
                          "MenuMaskDuplicate", "MenuMaskDelete"})
        placeholder(PopMask, n);
    PopMask->addSeparator();
    for (const char* n : {"MenuMaskCrop", "MenuMaskOption"}) placeholder(PopMask, n);
    PopMask->addSeparator();
    display(PopMask,
            {{"MenuMaskDispText", "テキストを表示(&1)", lvText},
             {"MenuMaskDispIconS", "アイコン(小)を表示(&2)", lvIconS},
             {"MenuMaskDispIconM", "アイコンを表示(&3)", lvIconM},
             {"MenuMaskDispIconL", "アイコン(大)を表示(&4)", lvIconL},
             {"MenuMaskDispListS", "リスト(小)を表示(&5)", lvListS},
             {"MenuMaskDispListM", "リストを表示(&6)", lvListM},
             {"MenuMaskDispListL", "リスト(大)を表示(&7)", lvListL}},
            &TToolForm::MenuMaskClick);
    QObject::connect(PopMask, &QMenu::aboutToShow, this, [this] { PopMaskPopup(); });

    // Rulers.
    QMenu* rulerNew = sub(PopRuler, "MenuRulerNew", "新規定規(&R)");
    add(rulerNew, "MenuRulerParallel", "平行線(&R)", &TToolForm::MenuRulerClick);
    add(rulerNew, "MenuRulerRadiant", "放射線(&A)", &TToolForm::MenuRulerClick);
    add(rulerNew, "MenuRulerCircle", "同心円(&C)", &TToolForm::MenuRulerClick);
    QMenu* persNew = sub(PopRuler, "MenuRulerPers", "新規パース(&P)");
    add(persNew, "MenuRulerPersOne", "1点透視(&O)", &TToolForm::MenuRulerClick);
    add(persNew, "MenuRulerPersTwo", "2点透視(&T)", &TToolForm::MenuRulerClick);
    add(persNew, "MenuRulerPersThree", "3点透視(&H)", &TToolForm::MenuRulerClick);
    PopRuler->addSeparator();
    add(PopRuler, "MenuRulerDuplicate", "複製(&D)", &TToolForm::MenuRulerClick);
    add(PopRuler, "MenuRulerDelete", "削除(&E)", &TToolForm::MenuRulerClick);
    add(PopRuler, "MenuRulerProperty", "プロパティ(&O)...", &TToolForm::MenuRulerClick);
    PopRuler->addSeparator();
    // Named without "Disp" and given no data, so checkDisplayItems and displayTypeOf pass over
    // this item and the next; PopRulerPopup and MenuRulerClick deal with both by name.
    add(PopRuler, "MenuRulerIconM", "アイコンを表示(&1)", &TToolForm::MenuRulerClick)->setCheckable(true);
    add(PopRuler, "MenuRulerListM", "リストを表示(&2)", &TToolForm::MenuRulerClick)->setCheckable(true);
    for (const char* n : {"MenuRulerNew", "MenuRulerPers", "MenuRulerParallel", "MenuRulerRadiant",
                          "MenuRulerCircle", "MenuRulerPersOne", "MenuRulerPersTwo", "MenuRulerPersThree",
                          "MenuRulerDuplicate", "MenuRulerDelete", "MenuRulerProperty"})
        enable(PopRuler, n, false);
    QObject::connect(PopRuler, &QMenu::aboutToShow, this, [this] { PopRulerPopup(); });

    // Navigator.
    add(PopNavigator, "MenuNavigatorConterRot", "プレビューでの回転を反転する(&R)",
        &TToolForm::MenuNavigatorClick)
        ->setCheckable(true);
    PopNavigator->addSeparator();
    for (const auto& [n, c] : {std::pair{"MenuNavigatorFree", "最大サイズを指定しない(&0)"},
                               std::pair{"MenuNavigator32", "最大サイズ 32 × 32(&1)"},
                               std::pair{"MenuNavigator64", "最大サイズ 64 × 64(&2)"},
                               std::pair{"MenuNavigator96", "最大サイズ 96 × 96(&3)"},
                               std::pair{"MenuNavigator128", "最大サイズ 128 × 128(&4)"},
                               std::pair{"MenuNavigatorCustom", "最大サイズの指定...(&C)"}})
        add(PopNavigator, n, c, &TToolForm::MenuNavigatorClick)->setCheckable(true);
    QObject::connect(PopNavigator, &QMenu::aboutToShow, this, [this] { PopNavigatorPopup(); });

    // Loupe.
    for (const auto& [n, c] : {std::pair{"MenuLoupe1", "&100%"}, std::pair{"MenuLoupe2", "&200%"},
                               std::pair{"MenuLoupe4", "&400%"}, std::pair{"MenuLoupe8", "&800%"}})
        add(PopLoupe, n, c, &TToolForm::MenuLoupeClick)->setCheckable(true);
    PopLoupe->addSeparator();
    add(PopLoupe, "MenuLoupeC", "中心線を表示(&C)", &TToolForm::MenuLoupeClick)->setCheckable(true);
    add(PopLoupe, "MenuLoupeF", "描画中は位置を固定(&F)", &TToolForm::MenuLoupeClick)->setCheckable(true);
    QObject::connect(PopLoupe, &QMenu::aboutToShow, this, [this] { PopLoupePopup(); });
}

// ---- the option pane ----

namespace {

// What the option pane works on at the moment. A null list means that the tool has none; item and
// set are then null too, while kind still reads pkPenMethod, so callers must test list before they
// trust kind.
struct SOptionList {
    TQsListView* list = nullptr;
    const char* item = nullptr;
    const char* set = nullptr;
    TPresetKind kind = pkPenMethod;
};

} // namespace

// The list the option pane's menu and buttons act on: the brushes of a
// painting tool, the gradients of the gradient tool, none for other tools.
static SOptionList optionListOf(const TToolForm& f) {
    TPaintMode m;
    // The paint mode itself is not used; the call serves only to ask whether the tool paints at
    // all.
    if (toolDetailToPaintMode(m, f.ToolMode()))
        return {static_cast<TQsListView*>(f.DrpPenMtd()), "ブラシ", "ブラシ集", pkPenMethod};
    if (f.ToolMode() == tdGradient)
        return {static_cast<TQsListView*>(f.ChkGrad()), "グラデーション", "グラデーション集", pkGradient};
    return {};
}

// Captions are filled in even when there is no list: the nouns become empty strings, giving
// "新規(&N)...", and the items are disabled further down.
void TToolForm::PopOptionPopup() {
    const SOptionList o = optionListOf(*this);
    QMenu* m = PopOption;
    const bool any = o.list != nullptr;
    const char* dots = "...";
    auto caption = [&](const char* name, const char* format, const char* what) {
        char text[256];
        // Each format passed here takes two strings, the noun and the dots: "新規%s(&N)%s" with
        // "ブラシ" gives "新規ブラシ(&N)...". The duplicate item has no dots and so is formatted on its
        // own below.
        std::snprintf(text, sizeof text, format, what, dots);
        if (QAction* a = item(m, name)) a->setText(u8(text));
    };
    caption("MenuOptItemNew", "新規%s(&N)%s", o.item ? o.item : "");
    if (QAction* a = item(m, "MenuOptItemDuplicate")) {
        char text[256];
        std::snprintf(text, sizeof text, "%sを複製(&D)", o.item ? o.item : "");
        a->setText(u8(text));
    }
    caption("MenuOptItemDelete", "%sを削除(&R)%s", o.item ? o.item : "");
    caption("MenuOptItemEdit", "%sを編集(&E)%s", o.item ? o.item : "");
    caption("MenuOptSetRevert", "%sを復帰(&V)%s", o.set ? o.set : "");
    caption("MenuOptSetAppend", "%sを追加(&A)%s", o.set ? o.set : "");
    caption("MenuOptSetSaveAs", "%sを保存(&S)%s", o.set ? o.set : "");
    caption("MenuOptSetOpen", "%sを置き換え(&O)%s", o.set ? o.set : "");
    // With no list the index is -1 and the count 0, and each test below starts with any, so the
    // null list is not dereferenced.
    const int32_t sel = any ? o.list->SelectIndex() : -1;
    const int32_t count = any ? o.list->ItemCount() : 0;
    // The count is the index just past the last item, so this asks whether an item may be added at
    // the end.
    enable(m, "MenuOptItemNew", any && o.list->CanPutItem(count));
    enable(m, "MenuOptItemDuplicate", any && sel >= 0 && o.list->CanDuplicateItem(count, *o.list, sel));
    enable(m, "MenuOptItemDelete", any && o.list->CanDeleteItem(sel));
    enable(m, "MenuOptItemEdit", any && o.list->CanEditItem(sel));
    bool revert = false;
    if (o.kind == pkPenMethod && FPenMtdMngr)
        revert = canRevert(FPenMtdMngr->LastPath(), FPenMtdMngr->Modified());
    else if (o.kind == pkGradient && FGrad)
        revert = canRevert(FGrad->LastPath(), FGrad->Modified());
    // The any test matters here: without a list kind is still pkPenMethod, so revert may be true
    // because of a changed brush collection that this menu is not showing.
    enable(m, "MenuOptSetRevert", any && revert);
    for (const char* n : {"MenuOptSetAppend", "MenuOptSetSaveAs", "MenuOptSetOpen"}) enable(m, n, any);
    // The double-click switch is offered where the list has an editor to open.
    const bool dbl = FUseOldOptionView || FState.FToolMode == tdGradient;
    if (QAction* a = item(m, "MenuOptDblClick")) {
        a->setVisible(dbl);
        a->setEnabled(dbl);
        a->setChecked(appProfile().OptionListDblClick);
    }
    const QList<QAction*> acts = m->actions();
    // The second to last action is the separator above the double-click item. Hiding it together
    // with the item avoids a stray line at the bottom. This counts from the end, so an item added
    // after MenuOptDblClick would make it hide the wrong entry.
    if (!acts.isEmpty() && acts.size() >= 2) acts[acts.size() - 2]->setVisible(dbl);
}

// The list is looked up again rather than remembered from the opening of the menu, so a click acts
// on the tool that is current now. Most item commands repeat the list's own test before they act.
void TToolForm::MenuOptionClick(QObject* sender) {
    const SOptionList o = optionListOf(*this);
    if (!o.list) return;
    TQsListView& l = *o.list;
    const int32_t sel = l.SelectIndex();
    if (named(sender, "MenuOptItemNew")) {
        if (l.CanPutItem(l.ItemCount())) l.CreateItem(true);
    } else if (named(sender, "MenuOptItemDuplicate")) {
        if (sel >= 0 && l.CanDuplicateItem(l.ItemCount(), l, sel)) l.DuplicateItem(l.ItemCount(), sel, true);
    } else if (named(sender, "MenuOptItemDelete")) {
        if (l.CanDeleteItem(sel) && confirmDelete(o.item)) l.DeleteItem(sel, true);
    } else if (named(sender, "MenuOptItemEdit")) {
        if (l.CanEditItem(sel)) l.EditItemValue(sel);
    } else if (named(sender, "MenuOptSetRevert")) {
        if (o.kind == pkPenMethod && FPenMtdMngr)
            LoadPMT(FPenMtdMngr->LastPath(), false);
        else if (o.kind == pkGradient && FGrad)
            LoadQGS(FGrad->LastPath(), false);
    } else if (named(sender, "MenuOptSetAppend") || named(sender, "MenuOptSetOpen")) {
        // Append and replace share one call, and the flag tells them apart: true for
        // MenuOptSetAppend, false for MenuOptSetOpen.
        openPresetSet(l, named(sender, "MenuOptSetAppend"), this);
    } else if (named(sender, "MenuOptSetSaveAs")) {
        savePaletteSet(*this, o.kind);
    } else if (named(sender, "MenuOptDblClick")) {
        CAppProfile& p = appProfile();
        p.OptionListDblClick = !p.OptionListDblClick;
        // The setting is pushed to the brush list and the gradation frame at once, whichever of
        // the two is in use, so both agree after a change of tool. The command set is read,
        // changed by one member and written back, which keeps the list's other commands.
        TListViewCommandTypes c = FDrpPenMtd->SupportCommand();
        if (p.OptionListDblClick)
            c.include(lvcEditDialog);
        else
            c.exclude(lvcEditDialog);
        FDrpPenMtd->setSupportCommand(c);
        if (FrameOptGradation())
            FrameOptGradation()->setSupportEditDailog(lvcEditDialog, p.OptionListDblClick);
    }
    // The index is read afresh because the command may have added, removed or reloaded items, and
    // the sel taken at the top may no longer fit. An empty list or no selection gives a negative
    // index and is skipped.
    const int32_t now = l.SelectIndex();
    if (now >= 0) l.SelectItem(now, true);
}

void TToolForm::FBtnToolNewClick() {
    const SOptionList o = optionListOf(*this);
    if (!o.list) return;
    // A copy of the item last chosen goes to the end of the list.
    const int32_t end = o.list->ItemCount();
    // Unlike the menu's new item, which calls CreateItem, the button calls PutItem.
    if (o.list->CanPutItem(end)) o.list->PutItem(end, true);
    UpdateOptionView(true);
}

void TToolForm::FBtnToolDelClick() {
    const SOptionList o = optionListOf(*this);
    if (!o.list) return;
    const int32_t sel = o.list->SelectIndex();
    if (!o.list->CanDeleteItem(sel)) return;
    // GetKeyState is negative while a key is down, so holding Alt deletes without asking. With Alt
    // up the value is 0 or 1 and the question appears. The test stands first, so no dialog opens
    // when Alt is held.
    if (GetKeyState(VK_MENU_) >= 0 && !confirmDelete(o.item)) return;
    o.list->DeleteItem(sel, true);
    UpdateOptionView(true);
}

// ---- brushes and nibs ----

namespace {

// The list menus may edit: no free transform (no text editor either) and
// the window takes edits; with no window the lists decide alone.
struct SListGate {
    bool free = true;
    bool edit = true;
};

} // namespace

static SListGate listGate(TDrawWindow* w) {
    SListGate g;
    // Both flags keep their default of true when there is no window or its paper is not ready, so
    // a missing document does not lock the brush and nib lists.
    if (!w || !w->paper || !w->paper->isReady()) return g;
    // The two answers stay separate because the nib menu's new item looks at free alone.
    g.free = !w->paper->freeTransformer();
    g.edit = w->canAcceptEditCmd(false, false, false, false);
    return g;
}

void TToolForm::PopBrushPopup() {
    TPenMethodListView* l = FLstPenMtd;
    if (!l) return;
    const SListGate g = listGate(FWindow);
    // This gate covers commands that change the list or its collection. The display items and the
    // show-all item are not gated and work during a free transform as well.
    const bool ed = g.free && g.edit;
    const int32_t sel = l->SelectIndex(), count = l->ItemCount();
    enable(PopBrush, "MenuBrushNew", ed && l->CanPutItem(count));
    // The explicit sel >= 0 keeps an absent selection from reaching CanDuplicateItem; the delete
    // and edit tests pass sel on and leave a negative index to the list.
    enable(PopBrush, "MenuBrushDuplicate", ed && sel >= 0 && l->CanDuplicateItem(count, *l, sel));
    enable(PopBrush, "MenuBrushDelete", ed && l->CanDeleteItem(sel));
    enable(PopBrush, "MenuBrushEdit", ed && l->CanEditItem(sel));
    checkDisplayItems(PopBrush, l->ListType());
    check(PopBrush, "MenuBrushShowAll", l->ShowAll());
    enable(PopBrush, "MenuPMTRevert",
           ed && FPenMtdMngr && canRevert(FPenMtdMngr->LastPath(), FPenMtdMngr->Modified()));
    for (const char* n : {"MenuPMTAppend", "MenuPMTSaveAs", "MenuPMTOpen"}) enable(PopBrush, n, ed);
}

void TToolForm::MenuBrushClick(QObject* sender) {
    TPenMethodListView* l = FLstPenMtd;
    if (!l) return;
    const int32_t sel = l->SelectIndex(), count = l->ItemCount();
    TListViewType t;
    if (named(sender, "MenuBrushNew")) {
        l->CreateItem(true);
    } else if (named(sender, "MenuBrushDuplicate")) {
        if (sel >= 0 && l->CanDuplicateItem(count, *l, sel)) l->DuplicateItem(count, sel, true);
    } else if (named(sender, "MenuBrushDelete")) {
        if (l->CanDeleteItem(sel) && confirmDelete("ブラシ")) l->DeleteItem(sel, true);
    } else if (named(sender, "MenuBrushEdit")) {
        l->EditItemValue(sel);
    } else if (displayTypeOf(sender, t)) {
        l->setListType(t);
    } else if (named(sender, "MenuBrushShowAll")) {
        // The new state comes from the list, not from the action's check mark, which Qt has
        // already flipped by the time triggered arrives. The result is read back from the list and
        // stored in the profile.
        l->setShowAll(!l->ShowAll());
        appProfile().ShowAllBrushes = l->ShowAll();
    } else if (named(sender, "MenuPMTRevert")) {
        if (FPenMtdMngr) LoadPMT(FPenMtdMngr->LastPath(), false);
    } else if (named(sender, "MenuPMTAppend") || named(sender, "MenuPMTOpen")) {
        openPresetSet(*l, named(sender, "MenuPMTAppend"), this);
    } else if (named(sender, "MenuPMTSaveAs")) {
        savePaletteSet(*this, pkPenMethod);
    }
    // The selection is applied again after every command, display changes included, using the
    // index the list has now and not the one read before the command.
    const int32_t now = l->SelectIndex();
    if (now >= 0) l->SelectItem(now, true);
}

void TToolForm::PopPenNibPopup() {
    TPenNibListView* l = FLstPenNib;
    if (!l) return;
    const SListGate g = listGate(FWindow);
    const bool ed = g.free && g.edit;
    // Duplicate, delete and edit work on the selected nib, so they also need UseSelectPreview to
    // be on. New does not use the selection and is spared that condition.
    const bool shown = ed && l->UseSelectPreview();
    const int32_t sel = l->SelectIndex(), count = l->ItemCount();
    enable(PopPenNib, "MenuPenNibNew", g.free && l->CanPutItem(count));
    enable(PopPenNib, "MenuPenNibDuplicate", shown && sel >= 0 && l->CanDuplicateItem(count, *l, sel));
    enable(PopPenNib, "MenuPenNibDelete", shown && l->CanDeleteItem(sel));
    enable(PopPenNib, "MenuPenNibEdit", shown && l->CanEditItem(sel));
    checkDisplayItems(PopPenNib, l->ListType());
    enable(PopPenNib, "MenuPSHRevert",
           ed && FPenNibMngr && canRevert(FPenNibMngr->LastPath(), FPenNibMngr->Modified()));
    for (const char* n : {"MenuPSHAppend", "MenuPSHSaveAs", "MenuPSHOpen"}) enable(PopPenNib, n, ed);
}

void TToolForm::MenuPenNibClick(QObject* sender) {
    TPenNibListView* l = FLstPenNib;
    if (!l) return;
    const int32_t sel = l->SelectIndex(), count = l->ItemCount();
    TListViewType t;
    if (named(sender, "MenuPenNibNew")) {
        // New takes its nib from the brush by way of createNibFromBrush and does not call the
        // list's CreateItem, as the brush and swatch menus do.
        createNibFromBrush();
    } else if (named(sender, "MenuPenNibDuplicate")) {
        if (sel >= 0 && l->CanDuplicateItem(count, *l, sel)) l->DuplicateItem(count, sel, true);
    } else if (named(sender, "MenuPenNibDelete")) {
        if (l->CanDeleteItem(sel) && confirmDelete("ペン先")) l->DeleteItem(sel, true);
    } else if (named(sender, "MenuPenNibEdit")) {
        l->EditItemValue(sel);
    } else if (displayTypeOf(sender, t)) {
        l->setListType(t);
    } else if (named(sender, "MenuPSHRevert")) {
        if (FPenNibMngr) LoadPSH(FPenNibMngr->LastPath(), false);
    } else if (named(sender, "MenuPSHAppend") || named(sender, "MenuPSHOpen")) {
        openPresetSet(*l, named(sender, "MenuPSHAppend"), this);
    } else if (named(sender, "MenuPSHSaveAs")) {
        savePaletteSet(*this, pkPenNib);
    }
}

// ---- swatches ----

void TToolForm::PopSwatchPopup() {
    TQsListView* l = static_cast<TQsListView*>(FLstSwt);
    if (!l) return;
    // Narrower than listGate: only a free transform of a selection blocks the swatches. While
    // anything else is being transformed, colours can still be added and collections loaded. Each
    // pointer is tested before the next is followed, since isTransformSelection takes the paper by
    // reference.
    const bool transformingSelection = FWindow && FWindow->paper && FWindow->paper->isReady() &&
                                       FWindow->paper->freeTransformer() &&
                                       isTransformSelection(*FWindow->paper);
    const bool freeNow = !transformingSelection;
    enable(PopSwatch, "MenuSwatchAppend", freeNow && l->CanPutItem(-1));
    // Here the display items are blocked along with the rest, unlike those in the brush and nib
    // menus. The name prefix picks them out, so a new display item is covered if its name starts
    // the same way.
    for (QAction* a : PopSwatch->findChildren<QAction*>())
        if (a->objectName().startsWith(QLatin1String("MenuSwatchDisp"))) a->setEnabled(freeNow);
    checkDisplayItems(PopSwatch, l->ListType());
    TSwatchMngr* s = SwtMngr();
    enable(PopSwatch, "MenuQPLRevert", freeNow && s && canRevert(s->LastPath(), s->Modified()));
    for (const char* n : {"MenuQPLAppend", "MenuQPLSaveAs", "MenuQPLOpen"}) enable(PopSwatch, n, freeNow);
}

void TToolForm::MenuSwatchClick(QObject* sender) {
    TQsListView* l = static_cast<TQsListView*>(FLstSwt);
    if (!l) return;
    TListViewType t;
    if (named(sender, "MenuSwatchAppend")) {
        // Index -1 is used both here and in PopSwatchPopup, so the item is enabled under the same
        // test that the click repeats.
        if (l->CanPutItem(-1)) l->CreateItem(true);
    } else if (displayTypeOf(sender, t)) {
        l->setListType(t);
    } else if (named(sender, "MenuQPLRevert")) {
        if (TSwatchMngr* s = SwtMngr()) LoadQPL(s->LastPath(), false);
    } else if (named(sender, "MenuQPLAppend") || named(sender, "MenuQPLOpen")) {
        openPresetSet(*l, named(sender, "MenuQPLAppend"), this);
    } else if (named(sender, "MenuQPLSaveAs")) {
        savePaletteSet(*this, pkSwatch);
    }
}

// ---- layers and masks ----

void TToolForm::PopLayerPopup() {
    const bool on = FWindow && FWindow->paper && FWindow->paper->isReady() &&
                    FWindow->canAcceptEditCmd(false, false, false, false);
    // Only the three submenu entries are switched here. Without a ready paper that takes edits
    // they are grey, and the commands inside them cannot be reached from this menu.
    for (const char* n : {"MenuLayerAlpha", "MenuLayerArrange", "MenuLayerVisible"}) enable(PopLayer, n, on);
    if (FLstLayer) checkDisplayItems(PopLayer, FLstLayer->ListType());
}

void TToolForm::MenuLayerClick(QObject* sender) {
    TListViewType t;
    // Only display items are connected to this method, so any other sender is ignored. The null
    // test comes first, and t is used only after displayTypeOf has filled it in.
    if (!FLstLayer || !displayTypeOf(sender, t)) return;
    FLstLayer->setListType(t);
    UpdateLayerView();
}

void TToolForm::PopMaskPopup() {
    if (FLstMask) checkDisplayItems(PopMask, FLstMask->ListType());
}

void TToolForm::MenuMaskClick(QObject* sender) {
    TListViewType t;
    if (!FLstMask || !displayTypeOf(sender, t)) return;
    FLstMask->setListType(t);
    UpdateMaskView();
}

// ---- rulers ----

void TToolForm::PopRulerPopup() {
    // w is non-null only with a ready paper, so the lines below may use w->paper without testing
    // it again. Unlike listGate, no window means no editing, because a ruler belongs to a paper.
    TDrawWindow* w = FWindow && FWindow->paper && FWindow->paper->isReady() ? FWindow : nullptr;
    const bool ed = w && !w->paper->freeTransformer() && w->canAcceptEditCmd(false, false, false, false);
    // has includes ed, so duplicate, delete and properties need both an editable paper and an
    // active ruler, while the new-ruler items need only ed.
    const bool has = ed && w->paper->getActiveRulerData() != nullptr;
    for (const char* n : {"MenuRulerNew", "MenuRulerPers", "MenuRulerParallel", "MenuRulerRadiant",
                          "MenuRulerCircle", "MenuRulerPersOne", "MenuRulerPersTwo", "MenuRulerPersThree"})
        enable(PopRuler, n, ed);
    for (const char* n : {"MenuRulerDuplicate", "MenuRulerDelete", "MenuRulerProperty"})
        enable(PopRuler, n, has);
    if (FLstRuler) {
        check(PopRuler, "MenuRulerIconM", FLstRuler->ListType() == lvIconM);
        check(PopRuler, "MenuRulerListM", FLstRuler->ListType() == lvListM);
    }
}

void TToolForm::MenuRulerClick(QObject* sender) {
    static const std::pair<const char*, const char*> kActions[] = {
        {"MenuRulerParallel", "actRlrParallel"},    {"MenuRulerRadiant", "actRlrRadiant"},
        {"MenuRulerCircle", "actRlrCircle"},        {"MenuRulerPersOne", "actRlrOnePointPers"},
        {"MenuRulerPersTwo", "actRlrTwoPointPers"}, {"MenuRulerPersThree", "actRlrThreePointPers"},
        {"MenuRulerDuplicate", "actRlrDup"},        {"MenuRulerDelete", "actRlrDel"},
        {"MenuRulerProperty", "actRlrProperty"},
    };
    // The loop variable item hides the helper function of the same name inside this loop.
    for (const auto& [item, action] : kActions)
        if (named(sender, item)) {
            // Emitting the signal runs the connected slots without toggling the action and without
            // looking at whether it is enabled, both of which trigger() would do. What may run is
            // thus decided by the states PopRulerPopup gave the menu items. With no host or no
            // such action, the click does nothing.
            if (QAction* a = FHost ? FHost->mainAction(action) : nullptr) Q_EMIT a->triggered(a->isChecked());
            return;
        }
    if (!FLstRuler) return;
    if (named(sender, "MenuRulerIconM")) {
        FLstRuler->setListType(lvIconM);
        // The direction is set only for the icon view; choosing the list view leaves the list's
        // direction as it is.
        FLstRuler->setDirection(lvdTopDown);
        UpdateRulerView(false);
    } else if (named(sender, "MenuRulerListM")) {
        FLstRuler->setListType(lvListM);
        UpdateRulerView(false);
    }
}

// ---- navigator and loupe ----

namespace {

// Each side is also the tail of an item name, as in "MenuNavigator" + "64". A new size needs an
// item with the matching name in createPaneMenus.
constexpr int32_t kNavSizes[] = {32, 64, 96, 128};

} // namespace

void TToolForm::PopNavigatorPopup() {
    SViewPanes& V = viewPanes();
    // The live preview is asked first, and the stored values stand in while there is none, so the
    // menu can show and change the settings before the preview exists.
    const bool force = V.FPreview ? V.FPreview->UseForce() : V.FNavUseForce;
    const sSize fs = V.FPreview ? V.FPreview->ForceSize() : V.FNavForceSize;
    const bool counter = V.FPreview ? V.FPreview->CounterRotate() : V.FNavCounterRotate;
    check(PopNavigator, "MenuNavigatorConterRot", counter);
    check(PopNavigator, "MenuNavigatorFree", !force);
    bool standard = false;
    for (int32_t s : kNavSizes) {
        // Both sides must match. A forced 64 × 64 checks that item, a forced 100 × 64 matches none
        // and so checks the custom item, and with force off only the free item is checked,
        // whatever size is stored.
        const bool on = force && fs.x == s && fs.y == s;
        standard |= on;
        const std::string n = "MenuNavigator" + std::to_string(s);
        check(PopNavigator, n.c_str(), on);
    }
    check(PopNavigator, "MenuNavigatorCustom", force && !standard);
}

void TToolForm::MenuNavigatorClick(QObject* sender) {
    SViewPanes& V = viewPanes();
    auto apply = [&](bool force, sSize size) {
        // A side below 5 is no size the preview can show: it keeps its own.
        if (size.x >= 5 && size.y >= 5) V.FNavForceSize = size;
        V.FNavUseForce = force;
        if (V.FPreview) {
            // The size goes in before the flag, so forcing is not switched on with the previous
            // size still in place. The preview gets the stored size, which is the accepted one
            // even if the requested one was refused.
            V.FPreview->setForceSize(V.FNavForceSize);
            V.FPreview->setUseForce(force);
        }
        FPreviewMakeImage();
    };
    if (named(sender, "MenuNavigatorConterRot")) {
        // The preview's own value is the one inverted, and the result is written to both places,
        // so the stored copy catches up if the two had drifted apart.
        V.FNavCounterRotate = !(V.FPreview ? V.FPreview->CounterRotate() : V.FNavCounterRotate);
        if (V.FPreview) {
            V.FPreview->CounterRotate() = V.FNavCounterRotate;
            V.FPreview->update();
        }
        return;
    }
    // Passing the stored size back keeps it while force is off, so it is still there when forcing
    // is turned on again.
    if (named(sender, "MenuNavigatorFree")) return apply(false, V.FNavForceSize);
    // The temporary string lives until the comparison is done, so the pointer from c_str() stays
    // valid for the call to named.
    for (int32_t s : kNavSizes)
        if (named(sender, ("MenuNavigator" + std::to_string(s)).c_str())) return apply(true, sSize{s, s});
    if (named(sender, "MenuNavigatorCustom")) {
        // The dialog starts from the size now in use, and the same variable carries its result to
        // apply.
        sSize size = V.FPreview ? V.FPreview->ForceSize() : V.FNavForceSize;
        // The forced size goes on whether or not a new size is confirmed.
        doForceWin(size, this);
        apply(true, size);
    }
}

void TToolForm::PopLoupePopup() {
    SViewPanes& V = viewPanes();
    const float mag = V.FLoupe ? V.FLoupe->Magnification() : V.FLoupeMagnification;
    // The magnification shrinks as the zoom grows: 1.0 is 100% and 0.125 is 800%. Times 8 and
    // rounded, the four zooms become 8, 4, 2 and 1, so whole numbers are compared instead of
    // floats. A value between them goes to the nearest eighth: 0.3 gives 2.9, cut to 2, and checks
    // 400%, while 0.75 gives 6 and checks nothing.
    const int32_t k = int32_t(std::trunc(mag * 8 + 0.5f));
    check(PopLoupe, "MenuLoupe1", k == 8);
    check(PopLoupe, "MenuLoupe2", k == 4);
    check(PopLoupe, "MenuLoupe4", k == 2);
    check(PopLoupe, "MenuLoupe8", k == 1);
    check(PopLoupe, "MenuLoupeC", V.FLoupe ? V.FLoupe->Grid() : V.FLoupeGrid);
    check(PopLoupe, "MenuLoupeF", appProfile().LoupeStroking == 1);
}

void TToolForm::MenuLoupeClick(QObject* sender) {
    SViewPanes& V = viewPanes();
    static const std::pair<const char*, float> kZoom[] = {
        {"MenuLoupe1", 1.0f}, {"MenuLoupe2", 0.5f}, {"MenuLoupe4", 0.25f}, {"MenuLoupe8", 0.125f}};
    for (const auto& [n, m] : kZoom)
        if (named(sender, n)) {
            // The stored value is set even without a loupe, and PopLoupePopup reads it in that
            // case, so the choice is not lost.
            V.FLoupeMagnification = m;
            if (V.FLoupe) V.FLoupe->setMagnification(m);
            return;
        }
    if (named(sender, "MenuLoupeC")) {
        V.FLoupeGrid = !(V.FLoupe ? V.FLoupe->Grid() : V.FLoupeGrid);
        if (V.FLoupe) V.FLoupe->setGrid(V.FLoupeGrid);
    } else if (named(sender, "MenuLoupeF")) {
        CAppProfile& p = appProfile();
        // Only the value 1 counts as on, matching the check in PopLoupePopup: 1 becomes 0, and any
        // other value becomes 1. This setting lives in the profile alone, so nothing is passed to
        // the loupe here.
        p.LoupeStroking = p.LoupeStroking == 1 ? 0 : 1;
    }
}
