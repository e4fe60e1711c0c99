/*
 * Runs the shared frame of a modal preset editor around whatever list view a subclass returns from
 * GetListView. The constructor builds the menu and rewires the two dialog buttons; the menu's
 * state is then worked out afresh from the list at each opening, and a chosen action is routed to
 * its click method. Those methods act on the list directly, and the set commands finish by
 * refreshing the path label through a virtual hook. With no list, the menu commands and the wheel
 * leave the presets alone.
 */
#include "panels/DlgPreset.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

#include <filesystem>

#include "controls/TabControl.h"
#include "panels/PresetSets.h"
#include "panels/QsLV.h"

namespace {

// Paired by index with the disp arrays in PopupPopup and MenuDispClick, so all three must keep one
// order: entry 0 is lvText and belongs to MenuDispText.
constexpr TListViewType kDispTypes[] = {lvText, lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL};

} // namespace

TFormPresetEditor::TFormPresetEditor(QWidget* owner) : TDialogBaseForm(owner) {
    resize(608, 448);
    BoxListView = new QWidget(this);
    BoxListView->setGeometry(16, 30, 210, 291);
    BoxListView->hide();
    BoxPreview = new QWidget(this);
    BoxPreview->setGeometry(16, 328, 210, 84);
    BoxPreview->hide();
    LblPath = new TPathLabel(this);
    LblPath->setGeometry(16, 8, 196, 16);
    Menu = new TDropDownMenu(this);
    Menu->setGeometry(215, 11, 11, 11);
    Popup = new QMenu(this);
    Menu->PopupMenu = Popup;

    auto add = [this](const char* caption, bool enabled) {
        QAction* a = Popup->addAction(QString::fromUtf8(caption));
        a->setEnabled(enabled);
        return a;
    };
    MenuItemDuplicate = add("アイテムを複製(&D)", false);
    MenuItemDelete = add("アイテムを削除(&R)", false);
    Popup->addSeparator();
    MenuDispText = add("テキストを表示(&1)", true);
    MenuDispIconS = add("アイコン(小)を表示(&2)", true);
    MenuDispIconM = add("アイコンを表示(&3)", true);
    MenuDispIconL = add("アイコン(大)を表示(&4)", true);
    MenuDispListS = add("リスト(小)を表示(&5)", true);
    MenuDispListM = add("リストを表示(&6)", true);
    MenuDispListL = add("リスト(大)を表示(&7)", true);
    for (QAction* a : {MenuDispText, MenuDispIconS, MenuDispIconM, MenuDispIconL, MenuDispListS,
                       MenuDispListM, MenuDispListL})
        a->setCheckable(true);
    Popup->addSeparator();
    MenuSetRevert = add("セットを復帰(&V)...", false);
    MenuSetAppend = add("セットを追加(&A)...", false);
    MenuSetSave = add("セットを保存(&S)...", false);
    MenuSetOpen = add("セットの置き換え(&O)...", false);
    // aboutToShow fires before the menu appears, so the enabled flags given above only hold until
    // the first opening.
    connect(Popup, &QMenu::aboutToShow, this, [this] { PopupPopup(); });
    // One handler serves the whole menu. An action not named here falls through to MenuDispClick,
    // which ignores anything outside its table.
    connect(Popup, &QMenu::triggered, this, [this](QAction* a) {
        if (a == MenuItemDuplicate)
            MenuItemDuplicateClick();
        else if (a == MenuItemDelete)
            MenuItemDeleteClick();
        else if (a == MenuSetSave)
            MenuSetSaveClick();
        else if (a == MenuSetRevert || a == MenuSetAppend || a == MenuSetOpen)
            MenuSetLoadClick(a);
        else
            MenuDispClick(a);
    });

    // Apply never closes the dialog; Close closes it with OK.
    ButtonOK->disconnect();
    ButtonOK->setText(QString::fromUtf8("適用(&A)"));
    // With default and auto-default off, Enter typed in a field does not press Apply.
    ButtonOK->setDefault(false);
    ButtonOK->setAutoDefault(false);
    ButtonOK->setEnabled(false);
    // The lambda makes a virtual call at click time, so a subclass's override runs even though the
    // connection is made in the base constructor.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    ButtonCancel->disconnect();
    ButtonCancel->setText(QString::fromUtf8("閉じる(&C)"));
    ButtonCancel->setAutoDefault(false);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(mrOK); });
}

int32_t TFormPresetEditor::ShowModal() {
    DoBeforeShow();
    exec();
    // The result is read before DoAfterShow, so nothing that hook does can change the value
    // returned.
    const int32_t r = result();
    DoAfterShow();
    return r;
}

void TFormPresetEditor::ButtonOKClick() {
    // Taking the focus makes the field being edited lose it, which is what commits its text. This
    // has to come before the button is disabled, since a disabled widget cannot take focus.
    ButtonOK->setFocus(Qt::OtherFocusReason);
    LblPath->setModified(true);
    ButtonOK->setEnabled(false);
}

void TFormPresetEditor::applySavedListType(TQsListView* list, int32_t saved) {
    // The range is tested before the number is cast to the enum; a null list, a number out of
    // range or an unsupported type leaves the list as it is.
    if (list && saved >= lvIconS && saved <= lvDropMulti &&
        list->SupportType().contains(TListViewType(saved)))
        list->setListType(TListViewType(saved));
}

void TFormPresetEditor::placeButtonsBottomRight() {
    // Margins are 16 at the right and 8 at the bottom: at 608 by 448, Close ends at x 592 and y
    // 440. Apply is placed from Close's new x, so Close must move first.
    const int32_t y = height() - 8 - ButtonCancel->height();
    ButtonCancel->move(width() - 16 - ButtonCancel->width(), y);
    ButtonOK->move(ButtonCancel->x() - 8 - ButtonOK->width(), y);
}

void TFormPresetEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Accepting the key here keeps it from QDialog, whose own handling of Escape would call
        // reject.
        e->accept();
        return;
    }
    TDialogBaseForm::keyPressEvent(e);
}

void TFormPresetEditor::reject() {
    done(mrCancelResult);
}

void TFormPresetEditor::PopupPopup() {
    TQsListView* L = GetListView();
    if (!L) return;
    const int32_t n = L->ItemCount(), s = L->SelectIndex();
    MenuItemDuplicate->setEnabled(L->CanDuplicateItem(n, *L, s));
    MenuItemDelete->setEnabled(L->CanDeleteItem(s));
    const QAction* disp[] = {MenuDispText,  MenuDispIconS, MenuDispIconM, MenuDispIconL,
                             MenuDispListS, MenuDispListM, MenuDispListL};
    for (size_t i = 0; i < std::size(kDispTypes); ++i) {
        auto* a = const_cast<QAction*>(disp[i]);
        // A type the list does not support is hidden, not greyed. The tick is set from the list
        // because a checkable action toggles itself when clicked.
        a->setVisible(L->SupportType().contains(kDispTypes[i]));
        a->setChecked(L->ListType() == kDispTypes[i]);
    }
    std::string path;
    GetSetPath(path);
    std::error_code ec;
    // Revert needs a path, a file on disk and unsaved changes. The error_code overload returns
    // false for a path that cannot be examined, where the other would throw.
    MenuSetRevert->setEnabled(!path.empty() && std::filesystem::is_regular_file(path, ec) && L->Modified());
    MenuSetAppend->setEnabled(true);
    MenuSetOpen->setEnabled(true);
    MenuSetSave->setEnabled(n > 0);
}

void TFormPresetEditor::MenuItemDuplicateClick() {
    TQsListView* L = GetListView();
    if (!L) return;
    const int32_t n = L->ItemCount(), s = L->SelectIndex();
    // The list is asked again here instead of relying on the state the menu item was given at its
    // last opening.
    if (L->CanDuplicateItem(n, *L, s)) L->DuplicateItem(n, s, true);
}

void TFormPresetEditor::MenuItemDeleteClick() {
    TQsListView* L = GetListView();
    if (!L) return;
    const int32_t s = L->SelectIndex();
    if (L->CanDeleteItem(s)) L->DeleteItem(s, true);
}

void TFormPresetEditor::MenuDispClick(QAction* item) {
    TQsListView* L = GetListView();
    if (!L) return;
    const QAction* disp[] = {MenuDispText,  MenuDispIconS, MenuDispIconM, MenuDispIconL,
                             MenuDispListS, MenuDispListM, MenuDispListL};
    for (size_t i = 0; i < std::size(kDispTypes); ++i)
        if (disp[i] == item && L->SupportType().contains(kDispTypes[i])) L->setListType(kDispTypes[i]);
}

void TFormPresetEditor::MenuSetLoadClick(QAction* item) {
    TQsListView* L = GetListView();
    if (!L) return;
    const bool append = item == MenuSetAppend;
    bool loaded = false;
    if (item == MenuSetRevert) {
        std::string path;
        GetSetPath(path);
        loaded = !path.empty() && loadPresetSet(*L, path, false);
    } else if (item == MenuSetAppend || item == MenuSetOpen) {
        loaded = openPresetSet(*L, append, this);
    }
    // A failed or cancelled load leaves the selection alone. After a replacement the old index
    // would point into a different set, so the first item is selected; an append only updates the
    // display position.
    if (loaded) {
        if (append)
            L->UpdateDisplayPosition(true);
        else
            L->SelectItem(0, true);
    }
    UpdatePathLabel();
}

void TFormPresetEditor::MenuSetSaveClick() {
    TQsListView* L = GetListView();
    if (L) savePresetSetAs(*L, this);
    UpdatePathLabel();
}

void TFormPresetEditor::wheelEvent(QWheelEvent* e) {
    TQsListView* L = GetListView();
    // angleDelta is in eighths of a degree, 120 for a usual wheel notch. An ignored event goes on
    // to the parent widget.
    if (L && L->Scroll(e->modifiers(), e->angleDelta().y(), e->globalPosition().toPoint()))
        e->accept();
    else
        e->ignore();
}
