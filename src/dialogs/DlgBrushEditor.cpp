/*
 * Runs one preset editor form in two roles: for whole brushes, with three tabbed pages, and for
 * nibs alone, with a single page. SetEditorType builds the list for the role; a selection there is
 * read into FPaintParam, the working copy, and from it into the pages and preview. An edit on a
 * page comes back through FrameChange into the same copy, and ButtonOKClick writes it to the list.
 * FValueUpdate is raised during these transfers so that controls they change do not start another.
 * The functions at the end open the form on the data from brushEditorSource.
 */
#include "dialogs/DlgBrushEditor.h"

#include <QComboBox>
#include <QPushButton>

#include "controls/BrushStrokePreview.h"
#include "controls/PresetPreview.h"
#include "controls/TabControl.h"
#include "paint/paintParam.h"
#include "settings/appPrf.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

// Starts empty and is filled through the returned reference; until then runEditor refuses to open
// the editor.
TBrushEditorSourceFn& brushEditorSource() {
    static TBrushEditorSourceFn source;
    return source;
}

TFormBrushEditor::TFormBrushEditor(const TBrushEditorSource& Source, QWidget* owner)
    : TFormPresetEditor(owner), FSource(Source) {
    setWindowTitle(u8("ブラシエディタ"));
    // Room under the pages for the buttons.
    resize(608, 456);
    BoxTab = new QWidget(this);
    BoxTab->setGeometry(240, 8, 352, 19);
    BoxTab->hide();
    GrpPenMtd = new TFramePenMtdEditor(this);
    GrpPenMtd->move(240, 32);
    GrpPenNib = new TFramePenNibEditor(this);
    GrpPenNib->move(240, 32);
    GrpPenNib->hide();
    GrpPenNib->ActiveImage = FSource.ActiveImage;
    GrpStrokeOpt = new TFrameStrokeOpt(this);
    GrpStrokeOpt->move(240, 32);
    // Remembered because SetEditorType stretches the nib page over the tab strip and later has to
    // undo it: with the page at 32 and the strip at 8 it moves up by 24 and grows by 24.
    FPenNibTop = GrpPenNib->y();
    FPenNibHeight = GrpPenNib->height();

    FPaintParam = std::make_unique<TPaintParam>(pmPencil5);
    if (FSource.BrushInUse) FPaintParam->Read(*FSource.BrushInUse);

    FPenNibPreview = new TPenNibPreview(this);
    FPenNibPreview->setGeometry(BoxPreview->geometry());
    FStrokePreview = new TBrushStrokePreview(this);
    FStrokePreview->setGeometry(BoxPreview->geometry());

    GrpPenMtd->OnChange = [this] { FrameChange(); };
    GrpPenNib->OnChange = [this] { FrameChange(); };
    GrpStrokeOpt->OnChange = [this] { FrameChange(); };
}

TFormBrushEditor::~TFormBrushEditor() {
    // The pages are child widgets and are destroyed by the QWidget base after this body, so their
    // callbacks into the form are cut first.
    GrpPenMtd->OnChange = nullptr;
    GrpPenNib->OnChange = nullptr;
    GrpStrokeOpt->OnChange = nullptr;
    freeLists();
}

void TFormBrushEditor::resizeEvent(QResizeEvent* e) {
    TFormPresetEditor::resizeEvent(e);
    placeButtonsBottomRight();
}

// The callbacks go before Detach and delete, so neither can report a change to the form. The
// pointers are set to null because the change handlers test them and because this runs again on a
// change of type and in the destructor.
void TFormBrushEditor::freeLists() {
    if (FPenMtdList) {
        FPenMtdList->OnChange = nullptr;
        FPenMtdList->Detach();
        delete FPenMtdList;
        FPenMtdList = nullptr;
    }
    if (FPenNibList) {
        FPenNibList->OnChange = nullptr;
        FPenNibList->Detach();
        delete FPenNibList;
        FPenNibList = nullptr;
    }
    delete FTab;
    FTab = nullptr;
}

void TFormBrushEditor::SetEditorType(TBrushEditorType Value) {
    if (Value == FEditorType) return;
    FEditorType = Value;
    freeLists();
    if (isNibType()) {
        setWindowTitle(u8("ペン先エディタ"));
        GrpPenMtd->hide();
        GrpStrokeOpt->hide();
        GrpPenNib->show();
        GrpPenMtd->OnChange = nullptr;
        GrpStrokeOpt->OnChange = nullptr;
        GrpPenNib->OnChange = [this] { FrameChange(); };
        FPenNibPreview->show();
        FStrokePreview->hide();
        // Without the tab strip the nib page takes its room.
        GrpPenNib->setGeometry(GrpPenNib->x(), BoxTab->y(), GrpPenNib->width(),
                               FPenNibHeight + (FPenNibTop - BoxTab->y()));
    } else {
        setWindowTitle(u8("ブラシエディタ"));
        FTab = new TGraphicTabControl(this);
        FTab->setGeometry(BoxTab->geometry());
        FTab->AddTab(u8("ブラシ設定"));
        FTab->AddTab(u8("ペン先設定"));
        FTab->AddTab(u8("ストロークオプション"));
        FTab->OnChange = [this](TGraphicTabControl&) { TabChange(); };
        FTab->show();
        GrpPenNib->setGeometry(GrpPenNib->x(), FPenNibTop, GrpPenNib->width(), FPenNibHeight);
        GrpPenMtd->show();
        GrpPenNib->hide();
        GrpStrokeOpt->hide();
        GrpPenMtd->OnChange = [this] { FrameChange(); };
        GrpPenNib->OnChange = [this] { FrameChange(); };
        GrpStrokeOpt->OnChange = [this] { FrameChange(); };
        FStrokePreview->show();
        FPenNibPreview->hide();
    }
    if (Value == beEditPenMtd) {
        FPenMtdList = new TPenMethodListView(this);
        FPenMtdList->setListType(lvListS);
        FPenMtdList->setSupportCommand({lvcSelect, lvcDrag, lvcDrop});
        FPenMtdList->setShowAll(true);
        FPenMtdList->setGeometry(BoxListView->geometry());
        // Attached before OnChange is set, so the first filling of the list is not reported; the
        // explicit call at the end loads the selection once the widgets are ready.
        FPenMtdList->Attach(FSource.PenMtdMngr, FSource.Stroke);
        FPenMtdList->OnChange = [this](TQsListView&) { PenMtdListChange(); };
        FPenMtdList->show();
        FPenMtdList->SelectItem(FPenMtdList->SelectIndex(), true);
        // A list whose selection did not move has not told its change yet.
        PenMtdListChange();
    } else if (Value == beEditPenNib) {
        FPenNibList = new TPenNibListView(this);
        // A nib edited here is written with the nib values of the newest engine.
        FPaintParam = std::make_unique<TPaintParam>(pmPencil5);
        FPenNibList->setUseAlias(false);
        FPenNibList->setListType(lvListM);
        FPenNibList->setSupportCommand({lvcSelect, lvcDrag, lvcDrop});
        FPenNibList->setGeometry(BoxListView->geometry());
        FPenNibList->Attach(FSource.PenNibMngr, false);
        const CPenMethodObj* brush = FSource.PenMtdMngr ? FSource.PenMtdMngr->getCurObj() : nullptr;
        if (brush && brush->shapeObj) FPenNibList->SetAlias(*brush->shapeObj, false);
        FPenNibList->OnChange = [this](TQsListView&) { PenNibListChange(); };
        FPenNibList->show();
        FPenNibList->SelectItem(FPenNibList->SelectIndex(), true);
        PenNibListChange();
    }
    UpdatePathLabel();
}

TQsListView* TFormBrushEditor::GetListView() {
    if (isBrushType()) return FPenMtdList;
    if (isNibType()) return FPenNibList;
    return nullptr;
}

void TFormBrushEditor::GetSetPath(std::string& Path) {
    Path.clear();
    if (isBrushType() && FSource.PenMtdMngr)
        Path = FSource.PenMtdMngr->LastPath();
    else if (isNibType() && FSource.PenNibMngr)
        Path = FSource.PenNibMngr->LastPath();
}

void TFormBrushEditor::UpdatePathLabel() {
    std::string path;
    GetSetPath(path);
    LblPath->setPath(QString::fromStdString(path));
    if (isBrushType() && FSource.PenMtdMngr)
        LblPath->setModified(FSource.PenMtdMngr->Modified());
    else if (isNibType() && FSource.PenNibMngr)
        LblPath->setModified(FSource.PenNibMngr->Modified());
}

void TFormBrushEditor::DoBeforeShow() {
    if (isBrushType())
        applySavedListType(FPenMtdList, appProfile().EdtBrushListType);
    else if (isNibType())
        applySavedListType(FPenNibList, appProfile().EdtPenNibListType);
}

// Counterpart of DoBeforeShow: the way the list is displayed goes back to the profile, with a
// separate entry for brushes and for nibs.
void TFormBrushEditor::DoAfterShow() {
    if (isBrushType() && FPenMtdList)
        appProfile().EdtBrushListType = FPenMtdList->ListType();
    else if (isNibType() && FPenNibList)
        appProfile().EdtPenNibListType = FPenNibList->ListType();
}

void TFormBrushEditor::PenMtdListChange() {
    // The flag keeps the page updates below from coming back through FrameChange, which would read
    // half-filled pages into the parameter and enable OK.
    if (FValueUpdate || !FPenMtdList) return;
    FValueUpdate = true;
    FPaintParam->Read(FPenMtdList->AliasRef());
    GrpPenMtd->SetPaintParam(FPaintParam.get());
    // The type can be changed only for a brush that the list would allow to be deleted.
    GrpPenMtd->PMCmbType->setEnabled(FPenMtdList->CanDeleteItem(FPenMtdList->SelectIndex()));
    GrpPenNib->UpdateControls(FPaintParam.get());
    GrpPenNib->SetPaintParam(FPaintParam.get());
    FStrokePreview->SetPaintParam(*FPaintParam);
    GrpStrokeOpt->UpdateControls(FPaintParam->FMode);
    GrpStrokeOpt->SetPaintParam(FPaintParam.get());
    // Pages and preset agree again, so there is nothing to apply until the next FrameChange.
    ButtonOK->setEnabled(false);
    FValueUpdate = false;
}

void TFormBrushEditor::PenNibListChange() {
    if (FValueUpdate || !FPenNibList) return;
    FValueUpdate = true;
    if (const CPenShapeObj* nib = FPenNibList->GetItemRef(FPenNibList->SelectIndex())) FPaintParam->Read(nib);
    GrpPenNib->SetPaintParam(FPaintParam.get());
    TShapeImageParam p;
    FPaintParam->GetShapeImageParam(p);
    FPenNibPreview->SetShapeImageParam(p);
    ButtonOK->setEnabled(false);
    FValueUpdate = false;
}

void TFormBrushEditor::FrameChange() {
    if (FValueUpdate) return;
    FValueUpdate = true;
    if (isBrushType()) {
        // The pages hold no gradient, tone or stroke radii: a brush that
        // keeps its tool keeps them as they were.
        const TPaintMode oldMode = FPaintParam->FMode;
        const bool useGradient = FPaintParam->FUseGradient, useTone = FPaintParam->FUseTone;
        const float wholeDraw = FPaintParam->FWholeDrawRadius, hiDensity = FPaintParam->FHiDensityRadius;
        GrpPenMtd->GetPaintParam(FPaintParam.get());
        // GetPaintParam may have changed FMode, hence the copies taken before it. With the mode
        // unchanged they are put back; with a new mode the values it left stand.
        if (FPaintParam->FMode == oldMode) {
            FPaintParam->FUseGradient = useGradient;
            FPaintParam->FUseTone = useTone;
            FPaintParam->FWholeDrawRadius = wholeDraw;
            FPaintParam->FHiDensityRadius = hiDensity;
        }
        // Both pages are adapted to the mode just read before their own values are taken, so the
        // order of these calls matters.
        GrpPenNib->UpdateControls(FPaintParam.get());
        GrpStrokeOpt->UpdateControls(FPaintParam->FMode);
        GrpPenNib->GetPaintParam(FPaintParam.get());
        // At another paint level the stroke page is not read, and the parameter keeps the options
        // it had.
        if (FPaintParam->FPaintLevel == pl5) GrpStrokeOpt->GetPaintParam(FPaintParam.get());
    } else if (isNibType()) {
        GrpPenNib->GetPaintParam(FPaintParam.get());
    }
    TShapeImageParam p;
    FPaintParam->GetShapeImageParam(p);
    FPenNibPreview->SetShapeImageParam(p);
    FStrokePreview->SetPaintParam(*FPaintParam);
    ButtonOK->setEnabled(true);
    FValueUpdate = false;
}

void TFormBrushEditor::TabChange() {
    if (!FTab || !isBrushType()) return;
    const int32_t i = FTab->ActiveIndex();
    // The numbers follow the order of the AddTab calls in SetEditorType.
    GrpPenMtd->setVisible(i == 0);
    GrpPenNib->setVisible(i == 1);
    GrpStrokeOpt->setVisible(i == 2);
}

void TFormBrushEditor::ButtonOKClick() {
    TFormPresetEditor::ButtonOKClick();
    // Saving and redrawing the list may report a change, which would reload the pages in the
    // middle of the write.
    FValueUpdate = true;
    if (isBrushType() && FPenMtdList) {
        FPenMtdList->AliasRef().Read(*FPaintParam);
        FPenMtdList->SaveAlias();
        FPenMtdList->UpdateDisplayPosition(true);
        if (FSource.PenMtdMngr) LblPath->setModified(FSource.PenMtdMngr->Modified());
    } else if (isNibType() && FPenNibList) {
        if (CPenShapeObj* nib = FPenNibList->GetItemRef(FPenNibList->SelectIndex())) {
            // The nib is written in place in the list's item, so the manager has to be told of the
            // change here; brushes go through SaveAlias.
            FPaintParam->Write(nib);
            if (FSource.PenNibMngr) FSource.PenNibMngr->setModified(true);
        }
        FPenNibList->UpdateDisplayPosition(true);
        if (FSource.PenNibMngr) LblPath->setModified(FSource.PenNibMngr->Modified());
    }
    FValueUpdate = false;
    ButtonOK->setEnabled(false);
}

// ---- the dialog functions ----

namespace {

// False means a missing source or manager as well as a dialog not ended with OK. The source is
// asked anew for each opening, so the editor works on the managers it names at that moment.
bool runEditor(TBrushEditorType type) {
    if (!brushEditorSource()) return false;
    const TBrushEditorSource source = brushEditorSource()();
    if (type == beEditPenMtd && !source.PenMtdMngr) return false;
    if (type == beEditPenNib && !source.PenNibMngr) return false;
    TFormBrushEditor editor(source);
    editor.SetEditorType(type);
    return editor.ShowModal() == mrOK;
}

} // namespace

bool editPenMethodDialog() {
    return runEditor(beEditPenMtd);
}

bool editPenNibDialog() {
    return runEditor(beEditPenNib);
}

bool newPenMethodDialog(TPenMethodListView& List) {
    // The selected brush is duplicated at the end of the list and the editor opens afterwards. The
    // copy stays in the list even if the editor returns false.
    if (!List.DuplicateItem(List.ItemCount(), List.SelectIndex(), true)) return false;
    return editPenMethodDialog();
}

bool newPenNibDialog(TPenNibListView& List, const CPenShapeObj* Nib) {
    bool added;
    if (Nib) {
        auto copy = std::make_unique<CPenShapeObj>();
        // copy runs first, so a failed copy adds nothing; on success ownership is handed to the
        // list through the move.
        added = copy->copy(*Nib) && List.AppendItem(std::move(copy), true);
    } else {
        added = List.DuplicateItem(List.ItemCount(), List.SelectIndex(), true);
    }
    if (!added) return false;
    return editPenNibDialog();
}

TPresetViewHooks installBrushEditorHooks() {
    TPresetViewHooks& hooks = presetViewHooks();
    TPresetViewHooks previous = hooks;
    // Copies of the earlier handlers, taken before the assignments below. They serve the other
    // preset kinds; calling hooks.newItem from inside the new handler would call itself without
    // end.
    auto prevNew = previous.newItem;
    auto prevEdit = previous.editItem;
    hooks.newItem = [prevNew](TQsListView& view, TPresetKind kind, bool select) -> bool {
        if (kind == pkPenMethod) {
            auto* v = dynamic_cast<TPenMethodListView*>(&view);
            return v && newPenMethodDialog(*v);
        }
        if (kind == pkPenNib) {
            auto* v = dynamic_cast<TPenNibListView*>(&view);
            return v && newPenNibDialog(*v, nullptr);
        }
        return prevNew ? prevNew(view, kind, select) : false;
    };
    hooks.editItem = [prevEdit](TQsListView& view, TPresetKind kind, int32_t index) -> bool {
        if (kind == pkPenMethod || kind == pkPenNib) {
            // The editor opens on the list's current item.
            if (view.SelectIndex() != index) view.SelectItem(index, true);
            return kind == pkPenMethod ? editPenMethodDialog() : editPenNibDialog();
        }
        return prevEdit ? prevEdit(view, kind, index) : false;
    };
    // The caller can assign this back to presetViewHooks() to undo the installation.
    return previous;
}
