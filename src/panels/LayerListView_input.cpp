// The layer list's own gestures: the eye column (a drag over several eyes is
// one recorded change), the link column, Ctrl and Shift selection, opening
// and closing sets, the press inside a multi-selection that waits for a
// drag, and the drag that reorders the selected layers or drops them into a
// set.
#include <QMouseEvent>

#include <algorithm>
#include <typeinfo>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "panels/LayerListView.h"
#include "panels/LayerRowImages.h"
#include "view/DrawWin.h"

namespace {

// The eye column, then the link column, from the cell's left edge.
constexpr int32_t kEyeRight = 16;
// Positions from 0 to 15 belong to the eye and from 16 to 31 to the link; at 32 the row's own
// content begins.
constexpr int32_t kColumnsRight = 32;

} // namespace

// ---- hit zones ----

TListViewArea TLayerListView::GetAreaAt(int32_t X, int32_t Y) {
    const TListViewArea a = TQsListView::GetAreaAt(X, Y);
    if (a == lvaItem && X - FInnerRect.x0 < kColumnsRight) return lvaReserved;
    return a;
}

// Finds the row under the pointer and keeps it in FDropIndex for DragOver and DragDrop. Rows count
// down from the top while indices count up from the bottom, hence the subtraction from the item
// count. With 5 items, height 20, no scrolling and y 45, the row is 45 / 20 = 2 and the index 5 -
// 3 = 2.
int32_t TLayerListView::GetInsertPosAt(int32_t, int32_t Y) {
    const int32_t h = GetItemHeight();
    if (!FPaper || h <= 0) {
        FDropIndex = -1;
        FIsCursorUpper = FIsDropUpper = false;
        return FDropIndex;
    }
    const int32_t y = std::max(0, Y - FInnerRect.y0);
    FDropIndex = GetItemCount() - (y / h + 1) - GetScrollPos();
    // Two limits for the same row: the upper half decides between inserting above and below, the
    // upper quarter between inserting above a set and dropping into it.
    FIsCursorUpper = y % h < h / 2;
    FIsDropUpper = y % h < h / 4;
    if (FDropIndex < 0) FIsCursorUpper = FIsDropUpper = false;
    return FDropIndex;
}

// Gives the picture's horizontal range, x0 included and x1 excluded, measured from the cell's left
// edge. Without a layer both are 0, a range that no x falls into. An unnested, unclipped row of
// height 30 with a 25-pixel picture gives 32 + (30 - 25) / 2 = 34 up to 34 + 25 + 15 = 74.
void TLayerListView::expandZone(int32_t Index, int32_t& x0, int32_t& x1) {
    const int32_t layer = LayerIndexOf(Index);
    const CLayerData* l = layer < 0 ? nullptr : FPaper->getLayerData(layer);
    const int32_t h = GetItemHeight();
    x0 = x1 = 0;
    if (!l) return;
    const TMemoryGraphic& img =
        l->FLayerType == ltSetEnd ? layerSetImage(FType, l->FIsExpand) : textLayerImage(FType);
    int32_t x = kColumnsRight + NestIndent() * FPaper->getLayersetNestLevel(layer);
    if (l->FClipped)
        if (TAppearanceManager* am = appearanceManager()) x += am->ClippingImage().Width() + 3;
    x0 = x + (h - img.Width()) / 2;
    x1 = x0 + img.Width() + h / 2;
}

// ---- the drop tests ----

bool TLayerListView::CanDropItem(int32_t Index, int32_t SrcIndex, bool Upper) {
    if (Upper || !CanEdit() || !IsValidIndex(Index) || !IsValidIndex(SrcIndex)) return false;
    const int32_t target = LayerIndexOf(Index);
    const CLayerData* t = FPaper->getLayerData(target);
    if (!t || t->FLayerType != ltSetEnd) return false;
    // A single layer right under the set's end marker is at the set's top
    // already: dropping it in would not move it.
    if (!FPaper->SelectedMultipleLayers() && LayerIndexOf(SrcIndex) + 1 == target) return false;
    return FPaper->CanDropIntoLayerset(target);
}

bool TLayerListView::CanMoveItem(int32_t Index, int32_t SrcIndex, bool Upper) {
    if (!CanEdit() || !IsValidIndex(SrcIndex)) return false;
    // Layer indices grow towards the top of the list, so inserting above a row takes its layer
    // index plus one. DragDrop hands the same sum to InsertLayers; the two must stay alike.
    return FPaper->CanMoveSelectedLayers(FPaper->ListviewIndex2LayerIndex(Index) + (Upper ? 1 : 0));
}

// ---- visibility ----

void TLayerListView::setLayerVisibleUnrecorded(int32_t layer, bool visible) {
    FDrawWindow->doLayerVisible(layer, visible, true, false);
}

// Redraws from the paper's last update rectangle, so that rectangle has to be right before the
// call; endEyeDrag sets it to the whole paper.
void TLayerListView::visibilityShown() {
    if (!FDrawWindow || !FDrawWindow->paper) return;
    const sBox box = FDrawWindow->view.PaperBox2ViewBox(rectToBox(FPaper->LastUpdateRect()), 0);
    FDrawWindow->UpdatePaperView(&box, false);
    FDrawWindow->update();
    FDrawWindow->StartMergeThread(&FPaper->LastUpdateRect(), false);
}

void TLayerListView::eyePress(int32_t layer, Qt::KeyboardModifiers mods) {
    const CLayerData* l = FPaper->getLayerData(layer);
    if (!l) return;
    if (!(mods & Qt::AltModifier) || !l->Visible()) {
        // The state before the press is saved ahead of the first change, because endEyeDrag
        // compares with it and restores from it. If it cannot be saved, no drag starts.
        if (!FPaper->GetVisibleBackup(FBackup)) return;
        FDragMode = dmVisible;
        FTargetList.assign(size_t(FPaper->getLayerCount()), 0);
        FTargetList[size_t(layer)] = 1;
        // The pressed eye sets the direction for the entire drag: starting on a visible layer
        // hides the layers passed over, starting on a hidden one shows them.
        FVisible = !l->Visible();
        setLayerVisibleUnrecorded(layer, FVisible);
        FScrollTimer.setEnabled(true);
    } else {
        // Alt on a visible layer leaves it as the only one shown; if it already is, all layers
        // come back. Alt on a hidden layer takes the ordinary branch above.
        if (FPaper->getVisibleLayerCount() > 1)
            FDrawWindow->doVisibleOnlyOneLayer(layer);
        else
            FDrawWindow->doLayerVisAll(true);
    }
    DrawItems();
    repaint();
}

void TLayerListView::eyeDragOver(int32_t X, int32_t Y) {
    FDragPointer = {X, Y};
    const int32_t row = GetIndexAt(X, Y);
    // Just the area outside is refused, so the pointer may drift sideways out of the eye column
    // and still sweep rows.
    if (GetAreaAt(X, Y) != lvaOutside && IsValidIndex(row)) {
        const int32_t i = LayerIndexOf(row);
        const CLayerData* l = FPaper->getLayerData(i);
        if (l && i < int32_t(FTargetList.size())) {
            FTargetList[size_t(i)] = 1;
            if (l->Visible() != FVisible) setLayerVisibleUnrecorded(i, FVisible);
        }
    }
    DrawItems();
    repaint();
    FScrollTimer.setEnabled(true);
}

void TLayerListView::endEyeDrag(bool record) {
    // The lists and the mode are taken down first, so the drag is over on every way out of here. A
    // call without a drag finds empty lists, makes n 0 and changes nothing.
    std::vector<uint8_t> backup = std::move(FBackup);
    std::vector<uint8_t> targets = std::move(FTargetList);
    FBackup.clear();
    FTargetList.clear();
    FDragMode = dmNone;
    FScrollTimer.setEnabled(false);
    if (!FPaper) return;
    const int32_t n = std::min({int32_t(backup.size()), int32_t(targets.size()), FPaper->getLayerCount()});
    // A marked layer counts as changed only if it differed from FVisible at the press. Hiding from
    // layer 3 over layer 4, which was hidden before, changes 3 but not 4.
    bool changed = false;
    for (int32_t i = 0; i < n; ++i)
        if (targets[size_t(i)] && (backup[size_t(i)] != 0) != FVisible) changed = true;
    if (!changed) return;
    // The lists fit only while the layer count is that of the press. A different count, a closed
    // edit gate, record being false or a failed recording all lead to the restore below.
    if (record && int32_t(backup.size()) == FPaper->getLayerCount() && CanEdit() &&
        FDrawWindow->doLayersVisible(FVisible, targets, backup, true))
        return;
    // Nothing may stay changed that the recording and the history do not
    // know of: the visibility at the press comes back.
    for (int32_t i = 0; i < n; ++i) {
        const CLayerData* l = FPaper->getLayerData(i);
        if (l && l->Visible() != (backup[size_t(i)] != 0))
            FPaper->EventLayerVisible(i, backup[size_t(i)] != 0, false);
    }
    FPaper->setLastUpdateRect(FPaper->paperRect());
    visibilityShown();
}

// ---- presses ----

bool TLayerListView::leftPress(const QPoint& P, Qt::KeyboardModifiers mods) {
    // The result true means the press is dealt with. On false mousePressEvent hands it on to
    // TQsListView, which is the way of a plain press on a layer that is not selected yet.
    const TListViewArea area = GetAreaAt(P.x(), P.y());
    const int32_t index = GetIndexAt(P.x(), P.y());
    if ((area != lvaItem && area != lvaReserved) || !IsValidIndex(index)) return false;
    const int32_t layer = LayerIndexOf(index);
    const CLayerData* l = FPaper->getLayerData(layer);
    if (!l) return true;
    FPressedLayer = layer;
    const int32_t x = P.x() - FInnerRect.x0;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier,
               alt = mods & Qt::AltModifier;
    bool changed = false;
    if (area == lvaReserved) {
        if (x < kEyeRight) {
            eyePress(layer, mods);
        } else if (layer != FPaper->ActiveLayer() && commitCanvasMove()) {
            changed = FPaper->eventLayerLink(FPaper->ActiveLayer(), layer, true);
        }
        if (changed) FDrawWindow->setModified(true);
        DrawItems();
        return true;
    }
    int32_t z0, z1;
    expandZone(index, z0, z1);
    const bool inZone = x >= z0 && x < z1;
    // Ctrl is tested before Shift, so Ctrl with Shift toggles like Ctrl alone. Ctrl with Alt works
    // anywhere on the row, Ctrl alone needs the picture and a list type other than lvText.
    if (ctrl && (alt || (inZone && FType != lvText))) {
        FDrawWindow->doSelectLayerOpacity(layer, false);
        return true;
    }
    if (ctrl) {
        if (commitCanvasMove()) {
            if (FPaper->SelectedLayer(layer))
                FPaper->deselectLayer(layer);
            else
                FPaper->selectLayer(layer);
            DoChange();
        }
        DrawItems();
        return true;
    }
    if (shift) {
        if (commitCanvasMove()) {
            // The range runs from the active layer to the pressed one. Dropping the other selected
            // layers first makes a second Shift press replace the range instead of adding to it.
            FPaper->deselectLayersExceptActive();
            FPaper->selectLayers(FPaper->ActiveLayer(), layer);
            DoChange();
        }
        DrawItems();
        return true;
    }
    if (alt) return false;
    if (l->FLayerType == ltSetEnd && inZone) {
        FPaper->eventLayersetExpand(layer);
        UpdateDisplayPosition(false);
        DrawItems();
        return true;
    }
    FDragMode = dmMove;
    if (!commitCanvasMove()) return true;
    if (FPaper->SelectedLayer(layer)) {
        // The selection stays for a drag; a release without one narrows it.
        FDown = true;
        FLastIndex = index;
        FLastPos = {P.x(), P.y()};
        DrawItems();
        return true;
    }
    return false;
}

void TLayerListView::mousePressEvent(QMouseEvent* e) {
    const QPoint P = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->button() == Qt::RightButton) {
        rightPress(P, mods);
        return;
    }
    if (e->button() != Qt::LeftButton || !canActivateHover() || FIgnoreMouseEvent) {
        TQsListView::mousePressEvent(e);
        return;
    }
    FDown = false;
    if (!FPaper || !CanEdit()) return;
    // An eye drag still open at a new press is finished and recorded first; otherwise eyePress
    // would overwrite its backup and targets.
    if (FDragMode == dmVisible) endEyeDrag(true);
    FDragMode = dmNone;
    if (leftPress(P, mods)) return;
    TQsListView::mousePressEvent(e);
}

void TLayerListView::rightPress(const QPoint& P, Qt::KeyboardModifiers mods) {
    if (!canActivateHover()) return;
    const int32_t index = GetIndexAt(P.x(), P.y());
    if (mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) || !FPaper) {
        // With a modifier, or without a document, the press goes to the base class.
        // FIgnoreMouseEvent is lifted for that one call and then gets its old value back.
        const bool ignore = FIgnoreMouseEvent;
        FIgnoreMouseEvent = false;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(P), mapToGlobal(QPointF(P)), Qt::RightButton,
                          Qt::RightButton, mods);
        TQsListView::mousePressEvent(&press);
        FIgnoreMouseEvent = ignore;
        return;
    }
    const TListViewArea area = GetAreaAt(P.x(), P.y());
    if ((area != lvaItem && area != lvaReserved) || !IsValidIndex(index)) return;
    if (!commitCanvasMove()) return;
    FLastPos = {P.x(), P.y()};
    // A right click inside a multi-selection keeps it for the menu.
    if (!FPaper->SelectedLayer(LayerIndexOf(index))) {
        FLastIndex = index;
        SelectItem(index, true);
    }
    DrawItems();
}

void TLayerListView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint P = e->position().toPoint();
    if (FDragMode == dmVisible) {
        if (FPaper && CanEdit()) eyeDragOver(P.x(), P.y());
        return;
    }
    if (!FPaper || !CanEdit()) return;
    TQsListView::mouseMoveEvent(e);
}

void TLayerListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        TQsListView::mouseReleaseEvent(e);
        return;
    }
    // The release always ends what the press began: an eye drag records
    // its one change or gives the visibility back; a drag ends, and the
    // drop itself asks the edit gate again.
    if (FDragMode == dmVisible) {
        endEyeDrag(true);
        DrawItems();
        repaint();
        return;
    }
    // This finishes the press that leftPress left waiting inside the selection. If the pressed
    // layer is already active and the only one selected, there is nothing to narrow and the
    // document is not touched.
    if (FDragMode == dmMove && !FDragging && FDown && FPaper && CanEdit() && IsValidIndex(FLastIndex) &&
        commitCanvasMove()) {
        const int32_t layer = LayerIndexOf(FLastIndex);
        if (FPaper->SelectedMultipleLayers() || layer != FPaper->ActiveLayer()) {
            FPaper->deselectAllLayers();
            FPaper->EventLayerActive(FDrawWindow->getActiveFlow(), layer);
            DoChange();
            FDrawWindow->UpdateControls();
        }
    }
    FDragMode = dmNone;
    TQsListView::mouseReleaseEvent(e);
}

void TLayerListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!FSupportCommand.contains(lvcEditDialog) || e->button() != Qt::LeftButton || !FPaper || !CanEdit())
        return;
    const QPoint P = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const TListViewArea area = GetAreaAt(P.x(), P.y());
    const int32_t index = GetIndexAt(P.x(), P.y());
    if (area == lvaReserved) {
        // The double click stands in for the second press.
        if (FDragMode == dmVisible) endEyeDrag(true);
        leftPress(P, mods);
        return;
    }
    if (area != lvaItem || !IsValidIndex(index) || (mods & (Qt::ControlModifier | Qt::ShiftModifier))) return;
    const int32_t layer = LayerIndexOf(index);
    const CLayerData* l = FPaper->getLayerData(layer);
    if (!l) return;
    const int32_t x = P.x() - FInnerRect.x0;
    if (l->FLayerType == ltSetEnd &&
        x < kColumnsRight + NestIndent() * FPaper->getLayersetNestLevel(layer) + GetItemHeight() + 3) {
        FPaper->eventLayersetExpand(layer);
        UpdateDisplayPosition(false);
        DrawItems();
        return;
    }
    // A first click that opened or closed a set may have moved other rows under the pointer.
    // Comparing with FPressedLayer keeps the editor from opening on a layer that the first click
    // did not hit.
    if (layer == FPressedLayer && !GetItemType(index).contains(lviFixedValue)) {
        FLastIndex = index;
        if (commitCanvasMove()) EditItemValue(index);
    }
}

// ---- the drag ----

void TLayerListView::DragOver(TQsListView& Source, int32_t X, int32_t Y, TListDragState State, bool& Accept) {
    Accept = false;
    if (OnDragOver && OnDragOver(*this, Source, X, Y)) {
        Accept = true;
        return;
    }
    // Lists of another class are refused at once; another view of this same class gets past this
    // test but fails the comparison with this below.
    if (typeid(Source) != typeid(*this)) {
        FLastAccept = false;
        return;
    }
    GetInsertPosAt(X, Y);
    const bool drop = FSupportCommand.contains(lvcDrop);
    // Layers never travel between views.
    Accept = drop && State != dsDragLeave && GetAreaAt(X, Y) != lvaOutside && &Source == this;
    FLastAccept = Accept;
    FDragPointer = {X, Y};
    if (&Source == this && State == dsDragEnter)
        SetDragging(true);
    else
        SetDragging(State == dsDragMove && drop);
    DrawItems();
    repaint();
}

void TLayerListView::DragDrop(TQsListView& Source, int32_t X, int32_t Y) {
    if (OnDragDrop) OnDragDrop(*this, Source, X, Y);
    if (&Source != this || !FPaper) return;
    // The position is worked out again for the drop point itself, and dropping into a set is tried
    // before inserting. At row height 40 a drop 8 pixels down can only insert above; at 15 pixels
    // it goes into a set or else above the row, at 25 pixels into a set or else below the row.
    GetInsertPosAt(X, Y);
    const int32_t src = FLastIndex;
    bool ok = false;
    if (CanDropItem(FDropIndex, src, FIsDropUpper))
        ok = FPaper->DropLayers(LayerIndexOf(FDropIndex));
    else if (CanMoveItem(FDropIndex, src, FIsCursorUpper))
        ok = FPaper->InsertLayers(FPaper->ListviewIndex2LayerIndex(FDropIndex) + (FIsCursorUpper ? 1 : 0));
    FDropIndex = -1;
    FDropTarget = -1;
    UpdateDisplayPosition(false);
    if (ok) documentChanged();
    if (FDrawWindow) FDrawWindow->update();
}
