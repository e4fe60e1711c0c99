/*
 * Lists the rulers of the attached window's paper and turns presses, drags and name edits into
 * operations on that paper. Apart from the window and paper pointers and a few row indexes no
 * ruler state is kept, so counts, names and pictures are read from the paper at each call. CanEdit
 * guards the changes, and selecting, moving and hiding also need commitCanvasMove to succeed; the
 * window is marked modified once the paper reports a change. A press stores its modifier keys
 * before the base handler runs, because SetSelectIndex reads them through altHeld. Attach must
 * come first, as the list stays empty without a paper.
 */
#include "panels/RulerListView.h"

#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

#include "controls/WndBase.h"
#include "document/Paper.h"
#include "image/exUtils.h"
#include "panels/LayerRowImages.h"
#include "platform/VirtualKeys.h"
#include "rulers/rulerData.h"
#include "rulers/ui/RulerDialogs.h"
#include "view/DrawWin.h"

TRulerListView::TRulerListView(QWidget* parent) : TQsListView(parent) {
    FSupportTypes = {lvIconM, lvListM};
    setDirection(lvdTopDown);
    SetListType(lvListM);
    FUseSelectPreview = false;
}

// ---- binding ----

void TRulerListView::Attach(TDrawWindow* DrawWindow) {
    FDrawWindow = DrawWindow;
    // The paper is a raw pointer borrowed from the window. It is read once here, so a window that
    // gets another paper must be attached again; until then CanEdit refuses.
    FPaper = DrawWindow ? DrawWindow->paper.get() : nullptr;
    // The last row starts on the active ruler when the list supports selecting, else on the first
    // row, or at -1 for an empty list.
    if (FSupportCommand.contains(lvcSelect) && GetSelectIndex() >= 0)
        FLastIndex = GetSelectIndex();
    else
        FLastIndex = GetItemCount() > 0 ? 0 : -1;
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

// Drops both pointers before the display update, so that the list already counts zero rows when it
// is laid out. A press or drag under way is ended too, as its row no longer exists.
TDrawWindow* TRulerListView::Detach() {
    TDrawWindow* was = FDrawWindow;
    FDrawWindow = nullptr;
    FPaper = nullptr;
    FLastIndex = -1;
    FDown = false;
    SetDragging(false);
    UpdateDisplayPosition(true);
    return was;
}

// Compares the stored paper with the window's present one before asking the window, so that no
// edit reaches a paper the window has since replaced.
bool TRulerListView::CanEdit() {
    return FDrawWindow && FPaper && FDrawWindow->paper.get() == FPaper &&
           FDrawWindow->canAcceptEditCmd(false, true, true, true);
}

// The index goes to the paper unchecked, and the result is null without a paper, so callers test
// the pointer.
TRulerData* TRulerListView::GetItemRef(int32_t Index) {
    return FPaper ? FPaper->getRulerData(Index) : nullptr;
}

TRulerData* TRulerListView::GetSelectItemRef() {
    return FPaper ? FPaper->getActiveRulerData() : nullptr;
}

// With no window there is nothing to commit and the answer is true. On false the callers give up
// before they touch a ruler.
bool TRulerListView::commitCanvasMove() {
    return !FDrawWindow || FDrawWindow->dragMoveObjectExecute();
}

bool TRulerListView::altHeld() const {
    if (FInPress) return FPressModifiers & Qt::AltModifier;
    return isKeyDown(vk::MENU);
}

// Only the two fields are written. SetSelectIndex would activate the ruler in the document and
// raise the change event, which must not happen when the document itself is the source.
void TRulerListView::SetSelectPreviewIndex(int32_t Value) {
    FSelectIndex = Value;
    FLastIndex = Value;
}

// ---- the contract ----

int32_t TRulerListView::GetItemCount() {
    return FPaper ? FPaper->getRulerCount() : 0;
}

void TRulerListView::GetItemName(int32_t Index, std::string& Name) {
    const TRulerData* r = GetItemRef(Index);
    Name = r ? r->title() : std::string();
}

// Answers true only if the ruler already bears this name; a different name is refused and nothing
// is changed.
bool TRulerListView::SetItemName(int32_t Index, const std::string& Name) {
    // Renaming goes through the name box's exit, which records it.
    const TRulerData* r = GetItemRef(Index);
    return r && r->title() == Name;
}

// The answer is the same for every row and follows CanEdit at the moment of the call, so index,
// name and value become fixed as soon as editing is barred.
TListViewItemTypes TRulerListView::GetItemType(int32_t) {
    if (CanEdit()) return {};
    return {lviFixedIndex, lviFixedName, lviFixedValue};
}

int32_t TRulerListView::GetSelectIndex() {
    if (!FPaper || !FSupportCommand.contains(lvcSelect)) return -1;
    return FPaper->getActiveRulerIndex();
}

void TRulerListView::SetSelectIndex(int32_t Value) {
    // commitCanvasMove stands last in the test, so it runs only when the selection may really
    // change.
    if (!FSupportCommand.contains(lvcSelect) || !CanEdit() || !commitCanvasMove()) return;
    const TRulerData* r = GetItemRef(Value);
    if (!r) return;
    // Alt turns the ruler's display over; a plain press shows it.
    const bool shown = altHeld() ? !r->visible() : true;
    // With ruler 2 active and visible, a plain press on it ends here, while an Alt press makes
    // shown false and goes on to hide it. With the selection preview off the call goes on as well,
    // so that the row is marked as selected again.
    if (FUseSelectPreview && Value == FPaper->getActiveRulerIndex() && shown == r->visible()) return;
    const bool changed = FPaper->eventRulerActivate(Value, shown, true);
    FLastIndex = FSelectIndex = Value;
    setUseSelectPreview(true);
    DoChange();
    if (changed) FDrawWindow->setModified(true);
}

bool TRulerListView::CanMoveItem(int32_t Index, int32_t SrcIndex) {
    return TQsListView::CanMoveItem(Index, SrcIndex) && CanEdit();
}

bool TRulerListView::CreateItem(bool) {
    return false;
}

bool TRulerListView::DeleteItem(int32_t, bool) {
    return false;
}

bool TRulerListView::DuplicateItem(TQsListView&, int32_t, int32_t, bool) {
    return false;
}

bool TRulerListView::MoveItem(int32_t Index, int32_t SrcIndex, bool Select) {
    if (!IsValidIndex(SrcIndex)) return false;
    // Index is a gap between rows, from 0 to the count, not a row.
    Index = std::clamp(Index, 0, GetItemCount());
    if (!CanMoveItem(Index, SrcIndex) || !commitCanvasMove()) return false;
    // Taking the source out closes the gap above it, so a move down lands one lower. Row 1 dropped
    // at gap 3 ends at 2; row 3 dropped at gap 1 ends at 1.
    const int32_t dest = Index > SrcIndex ? Index - 1 : Index;
    if (!FPaper->eventRulerMove(SrcIndex, dest, true)) return false;
    FLastIndex = FSelectIndex = dest;
    FDrawWindow->setModified(true);
    DoChange();
    // The moved ruler becomes the selected row either way; Select decides only whether the display
    // position is updated.
    if (Select) UpdateDisplayPosition(true);
    return true;
}

// The row index is ignored: the dialog receives just the window, which is why an active ruler is
// required. The list is redrawn even if the dialog reports false.
bool TRulerListView::EditItemValue(int32_t) {
    if (!CanEdit() || !FPaper->getActiveRulerData()) return false;
    const bool ok = doRulerOptionWin(*FDrawWindow);
    DrawItems();
    return ok;
}

// ---- drawing ----

void TRulerListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                     TListViewItemStatus) {
    const TRulerData* r = GetItemRef(Index);
    if (!r || !isKnownRulerType(r->rulerType())) return;
    // Pictures are numbered from typeRulerPersOne, so the type test above must come first to keep
    // the index in range.
    const TMemoryGraphic& g = rulerKindImage(r->rulerType() - typeRulerPersOne);
    // The picture sits at the cell's top left and is cut to the cell: one 32 pixels wide in a cell
    // of 20 shows its left 20 columns.
    Image.BlendImage(Rect.x0, Rect.y0, std::min(Rect.x1 - Rect.x0, g.Width()),
                     std::min(Rect.y1 - Rect.y0, g.Height()), g, 0, 0, lerpChannel, blendKeep);
}

void TRulerListView::GetIconSize(int32_t Index, TSize& Size) {
    const TRulerData* r = GetItemRef(Index);
    if (!r || !isKnownRulerType(r->rulerType())) {
        Size = {0, 0};
        return;
    }
    const TMemoryGraphic& g = rulerKindImage(r->rulerType() - typeRulerPersOne);
    Size = {g.Width(), g.Height()};
}

void TRulerListView::DrawListItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    if (FPaper) TQsListView::DrawListItem(Rect, Index, State);
}

void TRulerListView::DrawTextItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) {
    if (FPaper) TQsListView::DrawTextItem(Rect, Index, State);
}

void TRulerListView::SetItemSize(TSize Size) {
    TQsListView::SetItemSize(Size);
    if (FPaper) UpdateDisplayPosition(true);
}

// ---- the name band and the name box ----

bool TRulerListView::GetNameEditRect(int32_t Index, TRect& Rect) {
    TRect item;
    GetItemRect(Index, item);
    if (item.x1 <= item.x0 || item.y1 <= item.y0) {
        Rect = {0, 0, 0, 0};
        return false;
    }
    // The font has to be chosen before its size is read below.
    chooseUIFont(FFont, SHIFTJIS_CHARSET);
    // The band is three times the font's point size; a font sized in pixels
    // counts at 96 pixels to the inch.
    int32_t points = FFont.pointSize();
    // A font of 12 pixels gives 9 points, and so a value of 27 for f.
    if (points <= 0) points = FFont.pixelSize() * 72 / 96;
    const int32_t f = 3 * std::max(1, points);
    const int32_t c = item.y0 + (item.y1 - item.y0) / 2;
    // With f at 27 and a row from 0 to 40, c is 20, top is 20 - 13 + 3 = 10 and bottom is 10 + 27
    // - 3 = 34.
    int32_t top = c - f / 2 + 3, bottom = top + f - 3;
    if (FType == lvText) {
        top += 5;
        bottom -= 5;
    }
    Rect = {item.x0 + FInnerRect.x0, top + FInnerRect.y0, item.x1 + FInnerRect.x0, bottom + FInnerRect.y0};
    return true;
}

void TRulerListView::NameEditKeyDown(int32_t Key) {
    // Key 27 is Escape. Clearing the flag before the base class sees the key makes NameEditExit
    // drop the typed text.
    if (Key == 27) FNameEditBox->setModified(false);
    TQsListView::NameEditKeyDown(Key);
}

void TRulerListView::NameEditExit() {
    const int32_t index = FNameEditIndex;
    const bool modified = FNameEditBox->isModified();
    // Cleared first: the exit may come again when the box loses the focus.
    FNameEditBox->setModified(false);
    if (modified && FPaper && CanEdit() && FNameEditIndex >= 0) {
        const std::string name = FNameEditBox->text().toStdString();
        const TRulerData* r = GetItemRef(index);
        // Typing the old title again records nothing, and the window is marked modified only if
        // the paper accepts the new name.
        if (r && r->title() != name && FPaper->eventRulerChangeName(index, name, true))
            FDrawWindow->setModified(true);
    }
    TQsListView::NameEditExit();
}

// ---- the pointer ----

TListViewArea TRulerListView::GetAreaAt(int32_t X, int32_t Y) {
    const TListViewArea a = TQsListView::GetAreaAt(X, Y);
    return a == lvaItem && FIgnoreAreaType ? lvaReserved : a;
}

void TRulerListView::mousePressEvent(QMouseEvent* e) {
    if (!FDrawWindow || e->button() != Qt::LeftButton || FIgnoreMouseEvent || !canActivateHover()) {
        TQsListView::mousePressEvent(e);
        return;
    }
    const QPoint P = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Kept until the end of the press, so that a selection made on the way judges Alt by this
    // event and not by the keyboard's later state.
    FInPress = true;
    FPressModifiers = mods;
    const TListViewArea area = TQsListView::GetAreaAt(P.x(), P.y());
    const int32_t index = GetIndexAt(P.x(), P.y());
    const bool onRuler = area == lvaItem && IsValidIndex(index);
    // Shift or Ctrl on a ruler makes GetAreaAt report a reserved zone during the base call just
    // below. The flag is cleared right after it, so other callers see items again.
    FIgnoreAreaType = onRuler && (mods & (Qt::ShiftModifier | Qt::ControlModifier)) && CanEdit();
    TQsListView::mousePressEvent(e);
    FIgnoreAreaType = false;
    if (onRuler && (mods & Qt::AltModifier) && !(mods & (Qt::ShiftModifier | Qt::ControlModifier))) {
        FDown = true;
        FLastIndex = index;
        SelectItem(index, true);
        DrawItems();
    } else if ((area == lvaEmpty || (area == lvaItem && !onRuler)) && FUseSelectPreview &&
               FSupportCommand.contains(lvcSelect) && CanEdit() && commitCanvasMove()) {
        // Below the last ruler: the active ruler is put away.
        const int32_t active = FPaper->getActiveRulerIndex();
        // An active ruler that is already hidden only loses its mark; the window is not marked
        // modified for it.
        const TRulerData* r = FPaper->getRulerData(active);
        if (r && r->visible() && FPaper->eventRulerActivate(active, false, true))
            FDrawWindow->setModified(true);
        setUseSelectPreview(false);
        // The order matters: the last row takes over the old selection before that is set to -1.
        FLastIndex = FSelectIndex;
        FSelectIndex = -1;
        DoChange();
        DrawItems();
    }
    FInPress = false;
}

void TRulerListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!FSupportCommand.contains(lvcEditDialog) || FIgnoreMouseEvent || e->button() != Qt::LeftButton ||
        !FDrawWindow || !FPaper || !CanEdit())
        return;
    const QPoint P = e->position().toPoint();
    const int32_t index = GetIndexAt(P.x(), P.y());
    TRect band;
    if (!IsValidIndex(index) || TQsListView::GetAreaAt(P.x(), P.y()) != lvaItem ||
        !GetNameEditRect(index, band))
        return;
    // The right and bottom edges lie outside the band: with a band from 10 to 34, y = 10 opens the
    // dialog and y = 34 does not.
    if (P.x() >= band.x0 && P.x() < band.x1 && P.y() >= band.y0 && P.y() < band.y1) EditItemValue(FLastIndex);
    FLastIndex = index;
}
