// The panes' new and delete buttons as drop targets for their own list: an
// item dragged onto the new button is duplicated, onto the delete button
// deleted, without a question in either case (the drag itself is the
// deliberate act).
#include <QAction>

#include "controls/ItemPicker.h"
#include "document/Paper.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"
#include "view/DrawWin.h"

namespace {

// Emits the signal directly, where QAction::trigger() would do nothing on a disabled action and
// would flip a checkable one. The enabled state therefore plays no part, and the conditions are
// those PaneButtonDragOver checks. True means the action was found, not that its command
// succeeded.
bool runAction(IToolFormHost* host, const char* name) {
    QAction* a = host ? host->mainAction(name) : nullptr;
    if (!a) return false;
    Q_EMIT a->triggered(a->isChecked());
    return true;
}

} // namespace

// One callback serves both phases of a drag: with drop false it only asks whether the button would
// take the item, with drop true it acts. Buttons that do not exist are skipped.
void TToolForm::createPaneDropTargets() {
    SPaneButtons& B = *FPaneBtn;
    for (QWidget* b : {static_cast<QWidget*>(B.FBtnSwtNew), static_cast<QWidget*>(B.FBtnSwtDel),
                       static_cast<QWidget*>(B.FBtnLyrNew), static_cast<QWidget*>(B.FBtnSetNew),
                       static_cast<QWidget*>(B.FBtnLyrDel), static_cast<QWidget*>(B.FBtnMskNew),
                       static_cast<QWidget*>(B.FBtnMskDel), static_cast<QWidget*>(B.FBtnRulerNew),
                       static_cast<QWidget*>(B.FBtnRulerDel), static_cast<QWidget*>(B.FBtnBrushNew),
                       static_cast<QWidget*>(B.FBtnBrushDel), static_cast<QWidget*>(B.FBtnPenNibNew),
                       static_cast<QWidget*>(B.FBtnPenNibDel)})
        if (b)
            registerListDropTarget(b, [this](QWidget& target, TQsListView& source, bool drop) {
                return drop ? PaneButtonDragDrop(&target, &source) : PaneButtonDragOver(&target, &source);
            });
    // The swatch delete button is only a drop target: it offers itself
    // while a swatch it may delete is carried.
    if (FLstSwt && B.FBtnSwtDel) {
        B.FBtnSwtDel->setEnabled(false);
        // LastIndex is the swatch being carried, so a swatch that may not be deleted leaves the
        // button disabled for the whole drag.
        FLstSwt->OnStartDrag = [this](TQsListView& l) {
            if (FPaneBtn->FBtnSwtDel) FPaneBtn->FBtnSwtDel->setEnabled(l.CanDeleteItem(l.LastIndex()));
        };
        // Runs when the drag ends, wherever the item was let go, and returns the button to its
        // resting state.
        FLstSwt->OnEndDrag = [this](TQsListView&) {
            if (FPaneBtn->FBtnSwtDel) FPaneBtn->FBtnSwtDel->setEnabled(false);
        };
    }
}

// Answers whether a button would take the item and changes nothing. Apart from the new swatch
// button, each one accepts only the palette's own list, compared by pointer. Swatches go by
// LastIndex, the other lists by their selection.
bool TToolForm::PaneButtonDragOver(QObject* target, QObject* source) {
    SPaneButtons& B = *FPaneBtn;
    auto* src = dynamic_cast<TQsListView*>(source);
    if (!src) return false;
    // Asks about a copy placed behind the last item: in a list of five that is index 5. A negative
    // index means nothing is selected and is refused.
    auto dupToEnd = [](TQsListView& l, int32_t from) {
        return from >= 0 && l.CanDuplicateItem(l.ItemCount(), l, from);
    };
    // The source may be a swatch list other than FLstSwt, so the palette's list is asked whether
    // it can take the copy from there.
    if (target == B.FBtnSwtNew.data())
        return dynamic_cast<TSwatchListView*>(src) && FLstSwt && src->LastIndex() >= 0 &&
               FLstSwt->CanDuplicateItem(FLstSwt->ItemCount(), *src, src->LastIndex());
    if (target == B.FBtnSwtDel.data()) return src == FLstSwt && src->CanDeleteItem(src->LastIndex());
    if (target == B.FBtnLyrNew.data()) return src == FLstLayer && dupToEnd(*src, src->SelectIndex());
    // A new set is made from the selected layers as a whole, so no single item is tested; what
    // counts is a ready document whose window accepts edits just now.
    if (target == B.FBtnSetNew.data()) {
        TDrawWindow* w = FWindow && FWindow->paper && FWindow->paper->isReady() ? FWindow : nullptr;
        return src == FLstLayer && w && w->canAcceptEditCmd(false, false, false, false);
    }
    if (target == B.FBtnLyrDel.data()) return src == FLstLayer && src->CanDeleteItem(src->SelectIndex());
    if (target == B.FBtnMskNew.data()) return src == FLstMask && dupToEnd(*src, src->SelectIndex());
    if (target == B.FBtnMskDel.data()) return src == FLstMask && src->CanDeleteItem(src->SelectIndex());
    // A ruler's copy goes right behind its original and not to the end: ruler 2 is copied to index
    // 3. Without a list the index stays -1 and the drop is refused.
    if (target == B.FBtnRulerNew.data()) {
        const int32_t i = FLstRuler ? FLstRuler->SelectIndexField() : -1;
        return src == FLstRuler && i >= 0 && src->CanDuplicateItem(i + 1, *src, i);
    }
    // src is not null here, so the comparison also proves that FLstRuler exists before it is used
    // on the right.
    if (target == B.FBtnRulerDel.data())
        return src == FLstRuler && src->CanDeleteItem(FLstRuler->SelectIndexField());
    if (target == B.FBtnBrushNew.data()) return src == FLstPenMtd && dupToEnd(*src, src->SelectIndex());
    if (target == B.FBtnBrushDel.data()) return src == FLstPenMtd && src->CanDeleteItem(src->SelectIndex());
    if (target == B.FBtnPenNibNew.data()) return src == FLstPenNib && dupToEnd(*src, src->SelectIndex());
    if (target == B.FBtnPenNibDel.data()) return src == FLstPenNib && src->CanDeleteItem(src->SelectIndex());
    return false;
}

// Repeats the hover test first, and the lines below depend on it: src is a list, FLstSwt and
// FWindow exist where they are used, and the index is valid.
bool TToolForm::PaneButtonDragDrop(QObject* target, QObject* source) {
    if (!PaneButtonDragOver(target, source)) return false;
    SPaneButtons& B = *FPaneBtn;
    auto* src = dynamic_cast<TQsListView*>(source);
    if (target == B.FBtnSwtNew.data())
        return src->DuplicateItem(*FLstSwt, FLstSwt->ItemCount(), src->LastIndex(), true);
    if (target == B.FBtnSwtDel.data()) return src->DeleteItem(src->LastIndex(), true);
    // Layers, masks and rulers go through the main window's named actions, the same path as its
    // commands; swatches, brushes and nibs are changed directly in their lists.
    if (target == B.FBtnLyrNew.data()) return runAction(FHost, "ActLyrDup");
    if (target == B.FBtnSetNew.data()) {
        const bool ok = FWindow->doLayersetCreateFromSelectedLayers(false);
        // The layer pane is refreshed whether or not the set was created.
        UpdateLayerView();
        return ok;
    }
    if (target == B.FBtnLyrDel.data()) return runAction(FHost, "ActLyrDel");
    if (target == B.FBtnMskNew.data()) return runAction(FHost, "ActMaskDup");
    if (target == B.FBtnMskDel.data()) return runAction(FHost, "ActMaskDel");
    if (target == B.FBtnRulerNew.data()) return runAction(FHost, "actRlrDup");
    if (target == B.FBtnRulerDel.data()) return runAction(FHost, "actRlrDel");
    if (target == B.FBtnBrushDel.data() || target == B.FBtnPenNibDel.data())
        return src->DeleteItem(src->SelectIndex(), true);
    // The brush and nib new buttons: a copy at the end, selected.
    return src->DuplicateItem(src->ItemCount(), src->SelectIndex(), true);
}
