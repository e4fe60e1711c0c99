// The layer list's binding to a document window and its commands: rows are
// the document's list rows (layers inside a closed set and set begin markers
// are not rows), counted bottom-up, and every change is a recorded document
// operation behind the window's edit gate.
#include "panels/LayerListView.h"

#include <algorithm>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "view/DrawWin.h"

// FPaper is still null while this runs, so a SetItemSize reached through SetListType resizes no
// layer thumbnails.
TLayerListView::TLayerListView(QWidget* parent) : TQsListView(parent) {
    FSupportTypes = {lvListS, lvListM, lvListL, lvText};
    FUseCheckBoard = true;
    FBorder = true;
    setDirection(lvdBottomUp);
    SetListType(lvListM);
}

TLayerListView::~TLayerListView() {
    if (FDragMode == dmVisible) endEyeDrag(false);
}

// ---- binding ----

void TLayerListView::Attach(TDrawWindow* DrawWindow) {
    // Has to run while FPaper still points at the old document, because the visibilities saved at
    // the press belong to that document's layers.
    if (FDragMode == dmVisible) endEyeDrag(false);
    FDragMode = dmNone;
    FDrawWindow = DrawWindow;
    // A borrowed pointer, not shared ownership. If the window later gets another paper, CanEdit
    // sees the mismatch and blocks changes until the next Attach.
    FPaper = DrawWindow ? DrawWindow->paper.get() : nullptr;
    if (FSupportCommand.contains(lvcSelect) && GetSelectIndex() >= 0) {
        FLastIndex = GetSelectIndex();
        SelectItem(FLastIndex, true);
    } else {
        // Without a selected row the cursor row falls back to the bottom row, or to -1 when the
        // list is empty.
        FLastIndex = GetItemCount() > 0 ? 0 : -1;
    }
    // The item and preview sizes follow the list type for this document.
    SetListType(FType);
    DrawDropButton();
    UpdateScrollBar(FLastIndex);
    if (OnChangeManager) OnChangeManager(*this);
}

// The eye drag ends first because it needs the document. After the pointers are cleared,
// GetItemCount answers 0 and CanEdit false, so a detached list shows no rows and refuses changes.
TDrawWindow* TLayerListView::Detach() {
    if (FDragMode == dmVisible) endEyeDrag(false);
    FDragMode = dmNone;
    TDrawWindow* was = FDrawWindow;
    FDrawWindow = nullptr;
    FPaper = nullptr;
    FLastIndex = -1;
    FDown = false;
    SetDragging(false);
    UpdateScrollBar(-1);
    return was;
}

// The null tests come first, so callers may use FDrawWindow and FPaper freely once this has
// answered true.
bool TLayerListView::CanEdit() {
    return FDrawWindow && FPaper && FDrawWindow->paper.get() == FPaper &&
           FDrawWindow->canAcceptEditCmd(false, true, true, true);
}

// Rows and layer indices differ as soon as there is a set. With layer 0, a set begin at 1, a
// member at 2 and the set end at 3, the open set gives rows for layers 0, 2 and 3; closed, only
// for 0 and 3. FPaper is used here without a null test, so IsValidIndex must refuse rows while
// nothing is bound.
int32_t TLayerListView::LayerIndexOf(int32_t Index) {
    if (!IsValidIndex(Index)) return -1;
    const int32_t i = FPaper->ListviewIndex2LayerIndex(Index);
    return i >= 0 && i < FPaper->getLayerCount() ? i : -1;
}

// The pointer is borrowed from the document and is null for an invalid row, so callers test it
// before use.
CLayerData* TLayerListView::GetItemRef(int32_t Index) {
    const int32_t i = LayerIndexOf(Index);
    return i < 0 ? nullptr : FPaper->getLayerData(i);
}

// Asks the document directly instead of going through a row, so it does not depend on the active
// layer having one.
CLayerData* TLayerListView::GetSelectItemRef() {
    return FPaper ? FPaper->getActiveLayerData() : nullptr;
}

int32_t TLayerListView::PreviewMax() {
    // The base icon rule for row 0: the item height less the inset.
    TSize s;
    // The qualified call bypasses this class's GetIconSize, which would shrink the box to the
    // proportions of row 0's own thumbnail.
    TQsListView::GetIconSize(0, s);
    return std::max(1, s.y);
}

// One level's width in pixels; the drawing code multiplies it by the nest level. The default
// serves the small list and the text list alike.
int32_t TLayerListView::NestIndent() const {
    switch (FType) {
    case lvListM:
        return 17;
    case lvListL:
        return 25;
    default:
        return 12;
    }
}

// With no window there is nothing pending, which counts as success.
bool TLayerListView::commitCanvasMove() {
    return !FDrawWindow || FDrawWindow->dragMoveObjectExecute();
}

void TLayerListView::documentChanged() {
    if (FDrawWindow && FDrawWindow->paper) FDrawWindow->editDone(true);
}

// ---- the contract ----

int32_t TLayerListView::GetItemCount() {
    return FPaper ? FPaper->getListviewableLayerCount() : 0;
}

// Empty because the count comes from the document; rows appear and vanish only through layer
// operations.
void TLayerListView::SetItemCount(int32_t) {}

void TLayerListView::GetItemName(int32_t Index, std::string& Name) {
    const CLayerData* l = GetItemRef(Index);
    Name = l ? l->title : std::string();
}

bool TLayerListView::SetItemName(int32_t Index, const std::string& Name) {
    const CLayerData* l = GetItemRef(Index);
    // An unchanged name also answers false, so confirming the old title records no operation.
    if (!l || l->title == Name || !CanEdit()) return false;
    if (!FPaper->eventLayerName(FDrawWindow->getActiveFlow(), LayerIndexOf(Index), Name, true)) return false;
    // A title changes no pixels, so the window is only marked modified instead of going through
    // documentChanged.
    FDrawWindow->setModified(true);
    SetModified(true);
    DoChange();
    return true;
}

// The answer is the same for every row: the edit gate applies to the whole document, not to single
// layers.
TListViewItemTypes TLayerListView::GetItemType(int32_t) {
    if (CanEdit()) return {};
    return {lviFixedIndex, lviFixedName, lviFixedValue};
}

int32_t TLayerListView::GetSelectIndex() {
    if (!FPaper || !FSupportCommand.contains(lvcSelect)) return -1;
    return FPaper->LayerIndex2ListviewIndex(FPaper->ActiveLayer());
}

void TLayerListView::SetSelectIndex(int32_t Value) {
    if (!IsValidIndex(Value) || Value == GetSelectIndex() || !FSupportCommand.contains(lvcSelect) ||
        !CanEdit())
        return;
    // A canvas move still pending concerns the layer that is active now, so it is recorded before
    // another layer becomes active. If it is refused, the selection stays as it was.
    if (!commitCanvasMove()) return;
    FPaper->EventLayerActive(FDrawWindow->getActiveFlow(), LayerIndexOf(Value));
    FLastIndex = Value;
    DoChange();
    FDrawWindow->UpdateControls();
}

bool TLayerListView::CanMoveItem(int32_t Index, int32_t SrcIndex) {
    if (!TQsListView::CanMoveItem(Index, SrcIndex) || !CanEdit()) return false;
    // An insert position past the last row means above the topmost layer, which has no row to
    // translate, so the layer count stands for it. Only the destination is passed on, since the
    // document judges the move by its own selected layers.
    const int32_t dst = Index >= GetItemCount() ? FPaper->getLayerCount() : LayerIndexOf(Index);
    return FPaper->CanMoveSelectedLayers(dst);
}

bool TLayerListView::CanAppendItem(TQsListView& Source, int32_t SrcIndex) {
    return TQsListView::CanAppendItem(Source, SrcIndex) && CanEdit();
}

bool TLayerListView::CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    if (!TQsListView::CanInsertItem(Index, Source, SrcIndex) || &Source != this || !CanEdit()) return false;
    const CLayerData* src = GetItemRef(SrcIndex);
    if (src && src->FLayerType == ltSetEnd) {
        const int32_t begin = FPaper->layers().getPairIndex(LayerIndexOf(SrcIndex));
        return SrcIndex > Index || FPaper->LayerIndex2ListviewIndex(begin) < Index;
    }
    // Upward moves must clear the whole group. A head at row 2 with 3 members covers rows 2 to 4,
    // so positions 2 to 5 are refused (5 would leave the group where it is) and 6 is the first
    // accepted. Positions below the head pass.
    if (FPaper->hasLayerGroup() && Index >= SrcIndex)
        return Index > SrcIndex + FPaper->getLayerGroupCount(LayerIndexOf(SrcIndex));
    return true;
}

bool TLayerListView::CanDeleteItem(int32_t Index) {
    // The last remaining row cannot be deleted, so the list is not emptied from here.
    return TQsListView::CanDeleteItem(Index) && CanEdit() && GetItemCount() > 1;
}

bool TLayerListView::CanDuplicateItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    return TQsListView::CanDuplicateItem(Index, Source, SrcIndex) && &Source == this && CanEdit();
}

bool TLayerListView::CreateItem(bool) {
    return false;
}

bool TLayerListView::DeleteItem(int32_t Index, bool Select) {
    if (!CanDeleteItem(Index)) return false;
    // A set's row deletes the whole set, a group's head the group.
    if (!FDrawWindow->deleteLayer(LayerIndexOf(Index))) return false;
    SetModified(true);
    DoChange();
    if (Select) UpdateDisplayPosition(true);
    return true;
}

bool TLayerListView::MoveItem(int32_t Index, int32_t SrcIndex, bool Select) {
    if (!IsValidIndex(SrcIndex)) return false;
    const int32_t count = GetItemCount();
    // Any invalid position becomes the one past the last row. This comes before CanMoveItem, which
    // turns that value into the layer count.
    if (!IsValidIndex(Index)) Index = count;
    if (!CanMoveItem(Index, SrcIndex)) return false;
    const bool groups = FPaper->hasLayerGroup();
    int32_t dest = Index;
    // Taking a single layer out shifts the rows above it down by one. Moving row 1 to position 4
    // therefore ends at row 3. Groups keep the plain insert position, so the layer-count case
    // below arises only for them.
    if (!groups && Index > SrcIndex) --dest;
    const int32_t src = LayerIndexOf(SrcIndex);
    const int32_t dst = dest >= count ? FPaper->getLayerCount() : FPaper->ListviewIndex2LayerIndex(dest);
    TFlowImage* flow = FDrawWindow->getActiveFlow();
    const bool ok = groups
                        ? FPaper->eventLayerGroupInsert(flow, src, FPaper->getLayerGroupCount(src), dst, true)
                        : FPaper->EventLayerInsert(flow, src, dst, true);
    if (!ok) return false;
    documentChanged();
    SetModified(true);
    DoChange();
    if (Select) UpdateDisplayPosition(true);
    return true;
}

bool TLayerListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) {
    if (!Target.CanDuplicateItem(Index, *this, SrcIndex) || &Target != this) return false;
    // The copies land directly above the source; a drop elsewhere moves
    // them on.
    if (!FDrawWindow->duplicateSelectedLayer()) return false;
    // With the source at row 2 the copy is at row 3, so a drop at 3 is finished and a drop at 6
    // becomes MoveItem(6, 3). If that move is refused, the copy stays above its source and the
    // call still succeeds.
    if (Index != SrcIndex + 1 && MoveItem(Index, SrcIndex + 1, false)) FDrawWindow->editDone(false);
    SetModified(true);
    DoChange();
    if (Select) UpdateDisplayPosition(true);
    return true;
}

// The row argument is ignored, so the caller has to make the wanted layer active first. The redraw
// follows whatever the dialog answers.
bool TLayerListView::EditItemValue(int32_t) {
    if (!CanEdit()) return false;
    // The dialog applies its own changes to the active layer.
    const bool ok = FDrawWindow->doLayerInfoWin();
    DrawItems();
    return ok;
}

bool TLayerListView::DropItem(int32_t, int32_t SrcIndex) {
    return IsValidIndex(SrcIndex);
}

void TLayerListView::SetItemSize(TSize Size) {
    TQsListView::SetItemSize(Size);
    // Text rows show no thumbnails, so the previews keep their size while that type is in use.
    if (FPaper && FType != lvText) {
        const int32_t m = PreviewMax();
        setLayerPreviewMax(m);
        // Runs over layers, not rows, so members of closed sets already have the right thumbnail
        // size when their set is opened.
        for (int32_t i = 0; i < FPaper->getLayerCount(); ++i)
            if (CLayerData* l = FPaper->getLayerData(i); l && l->resizePreview(m, m)) l->updatePreview();
        UpdateDisplayPosition(true);
    }
}

// Shrinks the shorter side to keep the thumbnail's proportions. A 40 x 40 box with a 64 x 32
// thumbnail becomes 40 x 20. Very narrow layers can round down to 0, which DrawListItem tests for
// before drawing. Sets, text layers and layers without a preview keep the full box.
void TLayerListView::GetIconSize(int32_t Index, TSize& Size) {
    TQsListView::GetIconSize(Index, Size);
    const CLayerData* l = GetItemRef(Index);
    if (!l || l->FLayerType != ltRaster || !l->previewTC) return;
    const int32_t w = l->previewTC->m_dwWidth, h = l->previewTC->m_dwHeight;
    if (w <= 0 || h <= 0) return;
    if (h < w)
        Size.y = Size.y * h / w;
    else if (h > w)
        Size.x = Size.x * w / h;
}

// ---- moving the active layer one step ----

bool TLayerListView::InsertActiveLayerPrev() {
    if (!FDrawWindow || !FPaper || !CanEdit()) return false;
    const int32_t i = FPaper->ActiveLayer();
    const CLayerData* l = FPaper->getLayerData(i);
    bool ok = false;
    if (l && commitCanvasMove()) {
        // Plain layers step by one layer index, not by one row. A layer type with no branch here
        // leaves ok false and nothing moves.
        if (l->FLayerType == ltRaster || l->FLayerType == ltText) {
            ok = i > 0 && FPaper->EventLayerInsert(FDrawWindow->getActiveFlow(), i, i - 1, true);
        } else if (l->FLayerType == ltSetEnd) {
            // The active index of a set is its end marker, and its lower edge is the paired begin
            // marker. A set spanning layers 3 to 6 is thus sent to 2, and one that begins at 0
            // cannot go down.
            const int32_t begin = FPaper->layers().getPairIndex(i);
            ok = begin > 0 && FPaper->eventLayersetInsert(i, begin - 1, true);
        }
    }
    UpdateDisplayPosition(false);
    if (ok) documentChanged();
    return ok;
}

bool TLayerListView::InsertActiveLayerNext() {
    if (!FDrawWindow || !FPaper || !CanEdit()) return false;
    const int32_t i = FPaper->ActiveLayer();
    const CLayerData* l = FPaper->getLayerData(i);
    bool ok = false;
    // The upper bound fits sets as well, since a set's end marker is its top. The canvas move is
    // committed last, so a layer already at the top does not cause one to be recorded.
    if (l && i < FPaper->MaxLayerIndex() && commitCanvasMove()) {
        if (l->FLayerType == ltRaster || l->FLayerType == ltText)
            ok = FPaper->EventLayerInsert(FDrawWindow->getActiveFlow(), i, i + 1, true);
        else if (l->FLayerType == ltSetEnd)
            ok = FPaper->eventLayersetInsert(i, i + 1, true);
    }
    UpdateDisplayPosition(false);
    if (ok) documentChanged();
    return ok;
}

// ---- visible neighbours ----

namespace {

// The nearest row from `from` stepping by `step` (wrapping) that passes
// `fits`; -1 when none does.
template <class Fits> int32_t nearestRow(int32_t count, int32_t from, int32_t step, Fits fits) {
    if (count <= 0) return -1;
    // With no starting row, the walk begins just outside the list, so the first row tried is 0
    // going up and count - 1 going down.
    int32_t r = from < 0 ? (step > 0 ? -1 : count) : from;
    for (int32_t n = 0; n < count; ++n) {
        // The remainder of a negative number is negative in C++, hence the second step: from row 0
        // of 5 going down, -1 % 5 gives -1, and adding 5 gives row 4.
        r = ((r + step) % count + count) % count;
        // The last step of a full round returns to the starting row. Skipping it gives -1 when the
        // selected row is the only one that fits.
        if (r != from && fits(r)) return r;
    }
    return -1;
}

} // namespace

void TLayerListView::SelectPreviousVisible() {
    if (!FPaper) return;
    // Stepping by -1 goes toward layer 0, which is down the screen in this bottom-up list. A layer
    // whose own eye is on is still passed over when an enclosing set is hidden.
    const int32_t r = nearestRow(GetItemCount(), GetSelectIndex(), -1, [&](int32_t row) {
        const int32_t i = LayerIndexOf(row);
        const CLayerData* l = FPaper->getLayerData(i);
        return l && l->Visible() && FPaper->isParentLayersetVisible(i);
    });
    if (r >= 0) SelectItem(r, true);
}

void TLayerListView::SelectNextVisible() {
    if (!FPaper) return;
    const int32_t r = nearestRow(GetItemCount(), GetSelectIndex(), 1, [&](int32_t row) {
        const int32_t i = LayerIndexOf(row);
        const CLayerData* l = FPaper->getLayerData(i);
        return l && l->Visible() && FPaper->isParentLayersetVisible(i);
    });
    if (r >= 0) SelectItem(r, true);
}
