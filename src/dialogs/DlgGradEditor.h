// The modal editor of the tool palette's gradients. The collection sits in a
// list on the left with a preview under it; on the right the general
// settings (name, type, round trip, repeats, own settings), the stop editor
// with its mirror button and split menu, the selected stop ("制御点") and,
// for a joined pair, its right stop ("結合点"). Every edit works on the
// collection's working gradient; Apply writes it into the selected item.
// A change of the shared attribute (own settings off) is in effect at once.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "controls/ColorMngr.h"
#include "controls/NumMngr.h"
#include "panels/DlgPreset.h"
#include "panels/PresetLV.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TCustomNumEdit;
class TDropDownMenu;
class TGradientEdit;
class TGradientPreview;
class TGraphicTrackbar;
class TPickerColorCell;

// What the gradient editor works on: the palette's gradients and its
// drawing colours, which the stops of those kinds show.
struct TGradEditorSource {
    CGradMngr* GradMngr = nullptr;
    TColorPickerValue Foreground, Background;
};
// Where the dialog functions find it; the palette sets it (tests set it and
// restore it). Unset, they refuse.
using TGradEditorSourceFn = std::function<TGradEditorSource()>;
TGradEditorSourceFn& gradEditorSource();

enum TGradEditorType : int32_t { geCreateGrad, geEditGrad };

// A framed colour swatch.
class TColorBox : public QWidget {
public:
    explicit TColorBox(QWidget* parent = nullptr);
    TColor32 Color() const { return FColor; }
    void setColor(TColor32 c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor32 FColor;
};

class TFormGradEditor : public TFormPresetEditor {
public:
    explicit TFormGradEditor(const TGradEditorSource& Source, QWidget* owner = nullptr);
    ~TFormGradEditor() override;

    QGroupBox *GrpGeneral, *GroupBox3, *GrpRColor;
    QLabel* StaticName;
    QLineEdit* EdtName;
    QComboBox* CmbType;
    QCheckBox *ChkAround, *ChkInfinity, *ChkUnique;
    TCustomNumEdit* EdtRepeat;
    QPushButton *BtnFlip, *BtnSplit, *BtnCenter, *BtnUnionL, *BtnUnionR, *BtnDisunion;
    QLabel *StaticPosition, *StaticPositionUnit;
    TCustomNumEdit* EdtPosition;
    QRadioButton *RadLFixed, *RadLFore, *RadLBack, *RadRFixed, *RadRFore, *RadRBack;
    TColorBox *BoxFore1, *BoxBack1, *BoxFore2, *BoxBack2;
    QLabel *StaticLOpaque, *StaticLOpaqueUnit, *StaticROpaque, *StaticROpaqueUnit;
    TCustomNumEdit *EdtLOpaque, *EdtROpaque;
    TDropDownMenu *DropPosition, *DropColor;
    QMenu *PopSplit, *PopPosition, *PopColor;
    // ActSplits[n] splits into n parts (2 .. 10); ActSplit asks for the count.
    QAction* ActSplits[11] = {};
    QAction *ActSplit, *ActCopyL1, *ActCopyR1, *ActExchangeL1, *ActExchangeR1, *ActCopyL2, *ActCopyR2,
        *ActExchangeL2, *ActExchangeR2;

    TNumMngr NumPosition, NumLOpaque, NumROpaque, NumRepeat;
    TGradientEdit* FGradEdit;
    TPickerColorCell *FColorCellL, *FColorCellR;
    TGraphicTrackbar *FTrkLOpaque, *FTrkROpaque;

    TGradEditorType EditorType() const { return FEditorType; }
    TGradientListView* GradList() const { return FGradList; }
    TGradientPreview* GradPreview() const { return FGradPreview; }

    SGradAttr GetAttrFromControls() const;
    void SetAttrToControls(const SGradAttr& attr);

    // The enabled states of the menus' entries, as they are about to show.
    void UpdateSplitActions();
    void UpdateColorActions();
    void ActSplitExecute(QAction* action);
    void ActCopyExecute(QAction* action);
    void ActExchangeExecute(QAction* action);
    void ActUnionLExecute();
    void ActUnionRExecute();
    void ActDisunionExecute();
    void BtnCenterClick();
    void BtnFlipClick();

    void ButtonOKClick() override;
    void DoBeforeShow() override;
    void DoAfterShow() override;
    TQsListView* GetListView() override { return FGradList; }
    void UpdatePathLabel() override;
    void GetSetPath(std::string& Path) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* target, QEvent* e) override;

private:
    void ValueChange(const void* Sender);
    void ListViewChange();
    void GradEditChange();
    void BtnSplitMouseDown();

    TGradEditorSource FSource;
    CGradMngr* FGradMngr = nullptr;
    TGradientListView* FGradList = nullptr;
    TGradientPreview* FGradPreview = nullptr;
    TGradEditorType FEditorType = geEditGrad;
    bool FValueUpdate = false;
    bool FDestroying = false;
};

// The gradient list's new operation: the selected gradient is duplicated at
// the end and the editor opens on the copy. The editor's own result is not
// used.
bool newGradientDialog(TGradientListView& List);
// True when the editor closed with its Close button.
bool editGradientDialog();

// Makes the editor the gradient list's new and edit dialogs; other kinds
// keep the hooks they had. Answers the hooks it replaced.
TPresetViewHooks installGradEditorHooks();
