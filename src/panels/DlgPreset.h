// The base of the modal preset editors (brushes, tones, gradients): a list
// view of the collection on the left with a preview under it, the path of
// the collection's file with its modified mark above it, and a drop-down
// menu of list and set commands; the editing controls of each kind sit on
// the right. List commands and set loads change the collection at once; the
// subclass's working copy is written into the selected item by Apply, which
// never closes the dialog.
#pragma once

#include <cstdint>
#include <string>

#include "controls/BaseForms.h"

class QAction;
class QMenu;
class TDropDownMenu;
class TPathLabel;
class TQsListView;

class TFormPresetEditor : public TDialogBaseForm {
public:
    explicit TFormPresetEditor(QWidget* owner = nullptr);

    // Hidden placeholders: where the subclass puts its list view and preview.
    QWidget* BoxListView;
    QWidget* BoxPreview;
    TPathLabel* LblPath;
    TDropDownMenu* Menu;
    QMenu* Popup;
    QAction *MenuItemDuplicate, *MenuItemDelete;
    QAction *MenuDispText, *MenuDispIconS, *MenuDispIconM, *MenuDispIconL, *MenuDispListS, *MenuDispListM,
        *MenuDispListL;
    QAction *MenuSetRevert, *MenuSetAppend, *MenuSetSave, *MenuSetOpen;

    // DoBeforeShow, the modal loop, DoAfterShow; the modal result.
    int32_t ShowModal();

    // Apply: a pending edit commits, the set is marked modified and Apply
    // waits for the next edit. Subclasses call it first, then write their
    // working copy into the selected item.
    virtual void ButtonOKClick();

    virtual void DoBeforeShow() {}
    virtual void DoAfterShow() {}
    virtual TQsListView* GetListView() { return nullptr; }
    virtual void UpdatePathLabel() {}
    virtual void GetSetPath(std::string& Path) { Path.clear(); }

    // The menu made ready for the list, and its commands.
    void PopupPopup();
    void MenuItemDuplicateClick();
    void MenuItemDeleteClick();
    void MenuDispClick(QAction* item);
    // Revert, append and open; save.
    void MenuSetLoadClick(QAction* item);
    void MenuSetSaveClick();

protected:
    // The list type the settings remember, when the list offers it.
    static void applySavedListType(TQsListView* list, int32_t saved);
    // Apply and Close in the bottom right corner, under the editing groups.
    void placeButtonsBottomRight();
    void keyPressEvent(QKeyEvent* e) override;
    // The window's close box: modal result 2. Escape does not close.
    void reject() override;
    void wheelEvent(QWheelEvent* e) override;
};
