// The tool palette: choosing the brush's nib. The pen-nib pane's list and
// the popup list that the nib views open both copy the chosen nib into the
// brush being edited; the popup shows each choice in the brush at once and
// remembers the nib last taken from it.
#include "controls/AspectRotation.h"
#include "options/FrameOptBrushUtil.h"
#include "paint/paintParam.h"
#include "paint/penShp.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "panels/QsPop.h"
#include "settings/appPrf.h"

void TToolForm::FLstPenNibChange() {
    TPaletteStatus& st = FState.FPalStat;
    if (st.has(psNibShapeUpdate)) return;
    TPaintMode m;
    const bool painting = toolDetailToPaintMode(m, FState.FToolMode);
    {
        TPaletteFlagScope busy(st, psNibShapeUpdate);
        FLstPenNib->UpdateDisplayPosition(true);
        if (painting) {
            if (const CPenShapeObj* nib = FLstPenNib->GetSelectItemRef()) {
                FDrpPenMtd->SetAliasShape(nib);
                if (appProfile().DrawToolAutoSave) FDrpPenMtd->SaveAlias();
                if (!FUseOldOptionView && FFrameOptBrush)
                    FFrameOptBrush->initView(m, FState.FToolSubMode, FDrpPenMtd->AliasRef());
            }
        }
        // Taken last: the brush's own change above forgets any earlier pick.
        FOldNibIndex = FLstPenNib->SelectIndex();
    }
    UpdatePenNibView();
    if (painting) DispatchPaintParam();
}

void TToolForm::FAspRotShowPopup(const void* sender, int32_t /*x*/, int32_t /*y*/) {
    if (FPopPenNib || playing()) return;
    // The view that asked: the older layout's or the brush option panel's.
    QWidget* view = nullptr;
    if (FOld && sender == FOld->FAspRot)
        view = FOld->FAspRot;
    else if (FFrameOptBrush && sender == FFrameOptBrush->FrameOptBrushImage()->AspRot())
        view = FFrameOptBrush->FrameOptBrushImage()->AspRot();
    if (!view) return;
    // The brush's own nib heads the list. The palette owns the popup, so it
    // outlives any pane the view sits in.
    FDrpPenMtd->AliasRef().Write(FPenNibObj.get());
    FPopPenNib = createPenNibPopup(this, FPenNibMngr.get(), FPenNibObj.get(), FOldNibIndex);
    if (!FPopPenNib) return;
    FPopPenNib->OnPopupOpen = [this](TPopupBaseForm&) { FPopPenNibPopupOpen(); };
    FPopPenNib->OnPopupClose = [this](TPopupBaseForm&) { FPopPenNibPopupClose(); };
    const QPoint tl = view->mapToGlobal(QPoint(0, 0));
    FPopPenNib->ShowPopUp(tl.x(), tl.y() + view->height(),
                          TRect{tl.x(), tl.y(), tl.x() + view->width(), tl.y() + view->height()});
}

void TToolForm::FPopPenNibPopupOpen() {
    if (!FPopPenNib || !FPopPenNib->FListView) return;
    FPopPenNib->FListView->OnChange = [this](TQsListView&) { FPopPenNibListChange(); };
}

void TToolForm::FPopPenNibListChange() {
    if (!FPopPenNib || !FPopPenNib->FListView) return;
    auto* list = static_cast<TPenNibListView*>(FPopPenNib->FListView);
    // The brush's own nib (the first row) is already in the brush.
    if (const CPenShapeObj* nib = list->GetSelectItemRef()) FDrpPenMtd->SetAliasShape(nib);
}

void TToolForm::FPopPenNibPopupClose() {
    TPresetPopupForm* f = FPopPenNib;
    if (!f) return;
    if (f->FListView) {
        FOldNibIndex = f->PopupResult() == mrOK ? f->FListView->SelectIndex() : f->FOldIndex;
        f->FListView->OnChange = nullptr;
    }
    f->OnPopupOpen = nullptr;
    f->OnPopupClose = nullptr;
    destroyPenNibPopup(FPopPenNib);
    FPopPenNib = nullptr;
    DispatchPaintParam();
}

void TToolForm::FAspRotDrawPreview(const void* sender) {
    if (!FOld || sender != FOld->FAspRot || !FPenMtdMngr) return;
    // Drawn hidden too: the brush is loaded into the view before the view
    // is shown, and it shows what it drew last.
    TAspectRotation& view = *FOld->FAspRot;
    drawNibPreview(view, FIsPlay ? *FPlayParam : FDrpPenMtd->AliasRef());
}
