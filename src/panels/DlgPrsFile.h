// The preset-set editor: two sets of one kind side by side (brushes, pen
// nibs, swatches, gradients or tones), each with a collection of its own,
// a list, a preview, its file's path and a menu. Items are copied across by
// dragging; each side's set is opened, appended to, reverted and saved on
// its own. The palette's collections are never touched, and what was not
// saved is dropped when the dialog closes.
#pragma once

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>

#include "controls/BaseForms.h"
#include "panels/PresetLV.h"

class QAction;
class QListWidget;
class QMenu;
class TDropDownMenu;
class TPathLabel;
class TBrushStrokePreview;
class TPresetPreview;

enum TPresetType : int32_t { ptPenMtd, ptPenNib, ptSwatch, ptGrad, ptTone };

class TFormPresetFile : public TDialogBaseForm {
public:
    explicit TFormPresetFile(QWidget* owner = nullptr);
    ~TFormPresetFile() override;

    QListWidget* LstPage;
    TPathLabel *LblPathL, *LblPathR;
    TDropDownMenu *MenuL, *MenuR;
    QWidget *BoxListViewL, *BoxPreviewL, *BoxListViewR, *BoxPreviewR;
    QMenu* Popup;
    QAction *MenuItemDuplicate, *MenuItemDelete;
    QAction *MenuDispText, *MenuDispIconS, *MenuDispIconM, *MenuDispIconL, *MenuDispListS, *MenuDispListM,
        *MenuDispListL;
    QAction *MenuSetRevert, *MenuSetAppend, *MenuSetSave, *MenuSetOpen;

    // Shows the page of a kind; nothing when it is shown already.
    void SetPresetType(TPresetType Kind);
    bool HasType() const { return FHasType; }
    TPresetType PresetType() const { return FType; }
    TQsListView* ListViewL() const { return FListViewL; }
    TQsListView* ListViewR() const { return FListViewR; }
    TPresetPreview* PreviewL() const { return FPreviewL; }
    TPresetPreview* PreviewR() const { return FPreviewR; }
    TQsListView* LastMenu() const { return FLastMenu; }
    TListViewType LastListType(int32_t side) const { return FLastListTypes[size_t(side & 1)]; }

    CPenMethodMngr PenMtdMngrL, PenMtdMngrR;
    CPenShapeMngr PenNibMngrL, PenNibMngrR;
    TSwatchMngr SwatchMngrL, SwatchMngrR;
    CGradMngr GradMngrL, GradMngrR;
    CToneMngr ToneMngrL, ToneMngrR;

    void PopupPopup();
    void MenuClick(QAction* item);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TQsListView* makeList(TPresetType kind, bool right);
    TPresetPreview* makePreview(TPresetType kind, QWidget* box);
    void freeSide(TQsListView*& list, TPresetPreview*& preview);
    // Both previews and path labels show their sides as they now are.
    void refreshSides();
    void refreshSide(TQsListView* list, TPresetPreview* preview, TPathLabel* label);

    bool FHasType = false;
    TPresetType FType = ptPenMtd;
    TQsListView* FListViewL = nullptr;
    TQsListView* FListViewR = nullptr;
    TPresetPreview* FPreviewL = nullptr;
    TPresetPreview* FPreviewR = nullptr;
    // A brush shows as a stroke, not as one of the preset previews.
    TBrushStrokePreview* FBrushPreviewL = nullptr;
    TBrushStrokePreview* FBrushPreviewR = nullptr;
    TQsListView* FLastMenu = nullptr;
    std::array<TListViewType, 2> FLastListTypes{lvListS, lvListS};
};

// Shows the set editor modally and frees it; true when it could be made.
bool showPresetFileDialog(QWidget* owner = nullptr);
