// The modal editor of the tool palette's brushes and pen nibs. The list of
// the collection sits on the left with a preview under it; on the right
// three pages edit one working copy of the selected item's parameters: the
// brush page, the nib page and the stroke options, switched by a tab strip
// in brush mode; nib mode shows the nib page alone. Apply writes the
// working copy into the selected item; choosing another item drops
// unapplied edits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dialogs/FramePenNib.h"
#include "panels/DlgPreset.h"
#include "panels/PresetLV.h"

class TBrushStrokePreview;
class TGraphicTabControl;
class TPenNibPreview;
class TStroke;

enum TBrushEditorType : int32_t { beNone = -1, beCreatePenMtd, beCreatePenNib, beEditPenMtd, beEditPenNib };

// What the editor works on: the palette's collections, the pen the brush
// list drives, the brush in use and the active document's merged image.
struct TBrushEditorSource {
    CPenMethodMngr* PenMtdMngr = nullptr;
    CPenShapeMngr* PenNibMngr = nullptr;
    TStroke* Stroke = nullptr;
    const TPaintParam* BrushInUse = nullptr;
    TActiveImageSource ActiveImage;
};
// Where the dialog functions find what the editor works on when it opens;
// the palette sets it (tests set it and restore it). Unset, they refuse.
using TBrushEditorSourceFn = std::function<TBrushEditorSource()>;
TBrushEditorSourceFn& brushEditorSource();

class TFormBrushEditor : public TFormPresetEditor {
public:
    explicit TFormBrushEditor(const TBrushEditorSource& Source, QWidget* owner = nullptr);
    ~TFormBrushEditor() override;

    QWidget* BoxTab;
    TFramePenMtdEditor* GrpPenMtd;
    TFramePenNibEditor* GrpPenNib;
    TFrameStrokeOpt* GrpStrokeOpt;

    // Builds the list, the tab strip and the pages of a mode; nothing when
    // the mode is the current one.
    void SetEditorType(TBrushEditorType Value);
    TBrushEditorType EditorType() const { return FEditorType; }
    const TPaintParam& PaintParam() const { return *FPaintParam; }
    TPenMethodListView* PenMtdList() const { return FPenMtdList; }
    TPenNibListView* PenNibList() const { return FPenNibList; }
    TGraphicTabControl* Tab() const { return FTab; }
    TPenNibPreview* PenNibPreview() const { return FPenNibPreview; }
    TBrushStrokePreview* StrokePreview() const { return FStrokePreview; }

    void ButtonOKClick() override;
    void DoBeforeShow() override;
    void DoAfterShow() override;
    TQsListView* GetListView() override;
    void UpdatePathLabel() override;
    void GetSetPath(std::string& Path) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool isNibType() const { return FEditorType == beCreatePenNib || FEditorType == beEditPenNib; }
    bool isBrushType() const { return FEditorType == beCreatePenMtd || FEditorType == beEditPenMtd; }
    void freeLists();
    void PenMtdListChange();
    void PenNibListChange();
    void FrameChange();
    void TabChange();

    TBrushEditorSource FSource;
    std::unique_ptr<TPaintParam> FPaintParam;
    TPenMethodListView* FPenMtdList = nullptr;
    TPenNibListView* FPenNibList = nullptr;
    TPenNibPreview* FPenNibPreview;
    TBrushStrokePreview* FStrokePreview;
    TGraphicTabControl* FTab = nullptr;
    TBrushEditorType FEditorType = beNone;
    bool FValueUpdate = false;
    int32_t FPenNibTop = 0, FPenNibHeight = 0;
};

// The brush list's new operation: the selected brush is duplicated at the
// end and the editor opens on the copy. True when the editor closed with
// its Close button.
bool newPenMethodDialog(TPenMethodListView& List);
bool editPenMethodDialog();
// The nib list's new operation: Nib, when given, is appended; else the
// selected nib is duplicated at the end; then the editor opens on it.
bool newPenNibDialog(TPenNibListView& List, const CPenShapeObj* Nib);
bool editPenNibDialog();

// Makes the editor the brush and nib lists' new and edit dialogs; other
// kinds keep the hooks they had. Answers the hooks it replaced.
TPresetViewHooks installBrushEditorHooks();
