// The list view's gestures: hit testing, presses by modifier, the drag that
// moves within a view and copies between views of one class, auto-scroll,
// hints, in-place name editing and the popup panel; and the default answers
// of the subclass contract.
#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "controls/Hint.h"
#include "panels/QsLV.h"
#include "panels/listDragMime.h"
#include "platform/UiServices.h"

namespace {

// Views are kept in registration order, and that order decides which one dragMoveTo() finds when
// two views cover the same point.
std::vector<TQsListView*>& liveViews() {
    static std::vector<TQsListView*> views;
    return views;
}

// The state of one running drag. A non-null source means a drag is in progress. source and target
// are plain pointers, so registerView() must clear them when a view goes away.
struct TListDrag {
    TQsListView* source = nullptr;
    TQsListView* target = nullptr;
    bool accepted = false;
    // A widget other than a list (a pane's button) under the pointer.
    QPointer<QWidget> button;
    // The handler's reply to the last query. finishDrag() reads it on release instead of asking
    // again.
    bool buttonAccepts = false;
};
// Shared by all list views, so one drag can run at a time, and resetting it to {} is how a drag
// ends.
TListDrag g_drag;

// The QPointer reads as null once the widget is destroyed. Such a dead entry stays in the list
// until the next registerListDropTarget() call sweeps it out, so lookups test the widget first.
struct TButtonTarget {
    QPointer<QWidget> widget;
    TListDropHandler handler;
};
std::vector<TButtonTarget>& buttonTargets() {
    static std::vector<TButtonTarget> t;
    return t;
}

// The registered widget under a screen point, shown and enabled.
TButtonTarget* buttonTargetAt(const QPoint& global) {
    // The first match in registration order wins. The result points into the vector, so it holds
    // only until the next registration changes that vector.
    for (TButtonTarget& t : buttonTargets())
        if (t.widget && t.widget->isVisible() && t.widget->isEnabled() &&
            t.widget->rect().contains(t.widget->mapFromGlobal(global)))
            return &t;
    return nullptr;
}

// Rests on the order of the enumeration: every type from lvDrop onwards counts as a drop type, so
// a new grid type has to be placed before it.
bool isDrop(TListViewType t) {
    return t >= lvDrop;
}

} // namespace

// Removal also mends a running drag. Losing the target leaves the drag alive with nothing under
// it, while losing the source ends the drag altogether.
void TQsListView::registerView(TQsListView* v, bool add) {
    auto& views = liveViews();
    if (add) {
        views.push_back(v);
        return;
    }
    views.erase(std::remove(views.begin(), views.end(), v), views.end());
    if (g_drag.target == v) g_drag.target = nullptr;
    if (g_drag.source == v) g_drag = {};
}

// ---- hit testing ----

TListViewArea TQsListView::GetAreaAt(int32_t X, int32_t Y) {
    // The tests run from the most specific area to the least, and a later one does not override an
    // earlier hit. Rectangles are half open: x0 and y0 belong to them, x1 and y1 do not.
    TListViewArea area = lvaOutside;
    if (FType == lvCheckDrop && X >= FCheckRect.x0 && X < FCheckRect.x1 && Y >= FCheckRect.y0 &&
        Y < FCheckRect.y1)
        area = lvaCheck;
    // The button is the strip to the right of the inner rectangle, with the left margin repeated
    // on the right. With a width of 200, x0 = 2 and x1 = 180, it covers X from 180 to 197.
    if (isDrop(FType) && area != lvaCheck && X >= FInnerRect.x1 && X < width() - FInnerRect.x0 &&
        Y >= FInnerRect.y0 && Y < FInnerRect.y1)
        area = lvaButton;
    // GetIndexAt() may return a number past either end of the model, and the validity test turns
    // that into lvaEmpty.
    if (area == lvaOutside && X >= FInnerRect.x0 && X < FInnerRect.x1 && Y >= FInnerRect.y0 &&
        Y < FInnerRect.y1)
        area = IsValidIndex(GetIndexAt(X, Y)) ? lvaItem : lvaEmpty;
    return area;
}

int32_t TQsListView::GetIndexAt(int32_t X, int32_t Y) {
    // These types show a single value, so the point does not matter and the selected item is the
    // answer.
    if (FType == lvDrop || FType == lvCheckDrop) return GetSelectIndex();
    if (FType == lvDropMulti) return GetDropIndexAt(X, Y);
    return GetGridIndexAt(X, Y);
}

// Item positions count in display order; bottom-up views number them from
// the end of the model.
int32_t TQsListView::GetGridIndexAt(int32_t X, int32_t Y) {
    const int32_t count = GetItemCount(), w = GetItemWidth(), h = GetItemHeight();
    if (count == 0 || w <= 0 || h <= 0) return -1;
    const int32_t x = X - FInnerRect.x0, y = Y - FInnerRect.y0;
    // With 4 columns, scroll position 2 and cells of 20 by 20, the inner point (45, 25) gives (2 +
    // 1) * 4 + 2 = 14. In a bottom-up view of 20 items that becomes 20 - 1 - 14 = 5. The result is
    // not clamped, so callers check it with IsValidIndex().
    const int32_t i = (GetScrollPos() + y / h) * GetColumnCount() + x / w;
    return FDirection == lvdTopDown ? i : count - 1 - i;
}

int32_t TQsListView::GetDropIndexAt(int32_t X, int32_t Y) {
    if (GetItemCount() == 0) return -1;
    // Runs from the last displayed item to the first, so where two item rectangles overlap the
    // later item wins.
    for (int32_t i = GetDisplayLast(); i >= FDisplayFirst; --i) {
        TRect r;
        GetDropItemRect(i, r);
        if (X >= r.x0 && X < r.x1 && Y >= r.y0 && Y < r.y1) return i;
    }
    return -1;
}

// Finds the gap an item would be dropped into, not the item under the point, and leaves the result
// in FDropIndex as well as returning it. An empty view or a cell size of zero gives -1.
int32_t TQsListView::GetInsertPosAt(int32_t X, int32_t Y) {
    const int32_t count = GetItemCount(), w = GetItemWidth(), h = GetItemHeight();
    if (count == 0 || w <= 0 || h <= 0) {
        FDropIndex = -1;
        return FDropIndex;
    }
    if (isDrop(FType)) {
        FDropIndex = GetIndexAt(X, Y);
        return FDropIndex;
    }
    // Half a cell of shift makes the gap nearest to the pointer win.
    int32_t x = X - FInnerRect.x0, y = Y - FInnerRect.y0;
    // Types up to lvIconL have their gaps between columns, the others between rows. With cells 40
    // wide, x = 10 gives (10 + 20) / 40 = 0, the gap before the first cell, and x = 30 gives 1,
    // the gap after it.
    if (FType <= lvIconL)
        x += w / 2;
    else
        y += h / 2;
    const int32_t i = (GetScrollPos() + y / h) * GetColumnCount() + x / w;
    // There is one more gap than there are items, so the bottom-up form is count - i and not count
    // - 1 - i. With 5 items, display gap 0 is model position 5 and display gap 5 is position 0.
    FDropIndex = FDirection == lvdTopDown ? i : count - i;
    return FDropIndex;
}

// ---- the contract's defaults ----

bool TQsListView::CanPutItem(int32_t Index) {
    // An invalid index stands for the append position. GetItemType() is then asked about an index
    // equal to the item count, so an override has to answer for one past the last item.
    const int32_t i = IsValidIndex(Index) ? Index : GetItemCount();
    return !GetItemType(i).contains(lviFixedIndex);
}

// Sorts a drop into one of three questions: a move within this view, an insertion before an
// existing item, or an append when Index names no item. An item marked lviDisableDrag is refused
// before any of them.
bool TQsListView::CanDropItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    if (Source.GetItemType(SrcIndex).contains(lviDisableDrag)) return false;
    if (&Source == this) return CanMoveItem(Index, SrcIndex);
    if (IsValidIndex(Index)) return CanInsertItem(Index, Source, SrcIndex);
    return CanAppendItem(Source, SrcIndex);
}

bool TQsListView::CanMoveItem(int32_t Index, int32_t SrcIndex) {
    const int32_t i = IsValidIndex(Index) ? Index : GetItemCount();
    // The gaps on both sides of an item leave it where it is, so both are refused: item 3 cannot
    // move to position 3 or 4. A fixed index blocks the item being moved as well as the item it
    // would displace.
    return IsValidIndex(SrcIndex) && i != SrcIndex && i != SrcIndex + 1 &&
           !GetItemType(SrcIndex).contains(lviFixedIndex) && !GetItemType(i).contains(lviFixedIndex);
}

bool TQsListView::CanAppendItem(TQsListView& Source, int32_t SrcIndex) {
    return Source.IsValidIndex(SrcIndex);
}

bool TQsListView::CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    const int32_t i = IsValidIndex(Index) ? Index : GetItemCount();
    return Source.IsValidIndex(SrcIndex) && i != SrcIndex && i != SrcIndex + 1 &&
           !GetItemType(i).contains(lviFixedIndex);
}

bool TQsListView::CanDeleteItem(int32_t Index) {
    return IsValidIndex(Index) && !GetItemType(Index).contains(lviFixedIndex);
}

bool TQsListView::CanDuplicateItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    return !GetItemType(Index).contains(lviFixedIndex) && Source.IsValidIndex(SrcIndex);
}

bool TQsListView::CanEditItem(int32_t Index) {
    return IsValidIndex(Index) && !GetItemType(Index).contains(lviFixedValue);
}

// DragOver() asks this while an item hovers over its own view, and DragDrop() asks again on
// release. An override can be stricter than CanDropItem() for the drop alone.
bool TQsListView::AcceptDropItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    return CanDropItem(Index, Source, SrcIndex);
}

// Inserts the copy first and then deletes the old item, which the insertion pushed to Index + 1.
// With Index 2 and SrcIndex 5, the copy lands at 2 and the former item 2 is removed from 3. If the
// copy fails, nothing has been deleted yet.
bool TQsListView::ReplaceItem(int32_t Index, int32_t SrcIndex, bool Select) {
    if (Index == SrcIndex || !IsValidIndex(Index)) return false;
    if (!DuplicateItem(Index, SrcIndex, false)) return false;
    if (IsValidIndex(Index + 1)) DeleteItem(Index + 1, false);
    SelectItem(Index, Select);
    return true;
}

// A move is a copy followed by a deletion. Index is a gap in the numbering from before the move,
// and it is clamped to the range from 0 to the item count.
bool TQsListView::MoveItem(int32_t Index, int32_t SrcIndex, bool Select) {
    const int32_t i = std::max(0, std::min(Index, GetItemCount()));
    if (!CanMoveItem(i, SrcIndex)) return false;
    if (!DuplicateItem(i, SrcIndex, false)) return false;
    // A copy placed at or before the source pushes the source down by one. Moving 4 to 1 deletes 5
    // and selects 1. Moving 1 to 4 deletes 1, and the copy then slides from 4 to 3, hence i - 1 in
    // the selection.
    DeleteItem(i <= SrcIndex ? SrcIndex + 1 : SrcIndex, false);
    SelectItem(i > SrcIndex ? i - 1 : i, Select);
    return true;
}

bool TQsListView::DuplicateItem(int32_t Index, int32_t SrcIndex, bool Select) {
    return DuplicateItem(*this, Index, SrcIndex, Select);
}

// The source is FLastIndex, the item recorded by the latest press. An existing item is
// overwritten, while any other index leads to an insertion.
bool TQsListView::PutItem(int32_t Index, bool Select) {
    if (IsValidIndex(Index)) return ReplaceItem(Index, FLastIndex, Select);
    return DuplicateItem(Index, FLastIndex, Select);
}

bool TQsListView::DuplicateItem(int32_t Index, bool Select) {
    return DuplicateItem(*this, Index, FLastIndex, Select);
}

bool TQsListView::DuplicateItem(TQsListView& Target, int32_t Index, bool Select) {
    return DuplicateItem(Target, Index, FLastIndex, Select);
}

bool TQsListView::EditItemName(int32_t) {
    return false;
}
bool TQsListView::EditItemValue(int32_t) {
    return false;
}
// Returning false makes ShowNameEditBox() refuse, so in-place editing stays off until a subclass
// supplies a rectangle.
bool TQsListView::GetNameEditRect(int32_t, TRect&) {
    return false;
}
// With false, a press on the button area opens nothing and goes on as a press on whatever
// GetIndexAt() reports.
bool TQsListView::CreatePopupForm() {
    return false;
}
// True tells PopupClose() to forget the panel. A subclass that keeps its panel for the next
// opening returns false.
bool TQsListView::DestroyPopupForm() {
    return true;
}

// ---- mouse ----

bool TQsListView::canActivateHover() const {
    return isVisible() && isEnabled() && !testAttribute(Qt::WA_TransparentForMouseEvents);
}

void TQsListView::mousePressEvent(QMouseEvent* e) {
    const bool left = e->button() == Qt::LeftButton;
    if (!canActivateHover() || FIgnoreMouseEvent || (!left && e->button() != Qt::RightButton)) {
        QWidget::mousePressEvent(e);
        return;
    }
    // A right press leaves FDown alone, so it does not disarm a left press that is still held.
    if (left) FDown = false;
    const QPoint P = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    unsetCursor();
    const TListViewArea area = GetAreaAt(P.x(), P.y());
    if (area == lvaOutside || area == lvaReserved) {
        QWidget::mousePressEvent(e);
        return;
    }
    // The check box takes the press whole: neither FLastIndex nor the selection changes.
    if (area == lvaCheck) {
        setChecked(!FChecked);
        DrawItems();
        return;
    }
    if (area == lvaButton && CreatePopupForm() && FPopupForm) {
        // Both hooks capture this view and are set before the panel is shown. PopupOpen() then
        // links the panel's list to this view, and PopupClose() undoes the link.
        FPopupForm->OnPopupOpen = [this](TPopupBaseForm& f) { PopupOpen(f); };
        FPopupForm->OnPopupClose = [this](TPopupBaseForm& f) { PopupClose(f); };
        const QPoint at = mapToGlobal(QPoint(0, height())), tl = mapToGlobal(QPoint(0, 0));
        FPopupForm->ShowPopUp(at.x(), at.y(), TRect{tl.x(), tl.y(), tl.x() + width(), tl.y() + height()});
        return;
    }
    // The press position is what mouseMoveEvent() compares against to start a drag, and FLastIndex
    // becomes the source index of that drag.
    FLastPos = {P.x(), P.y()};
    FLastIndex = GetIndexAt(P.x(), P.y());
    if (area == lvaEmpty) {
        if (FSupportCommand.contains(lvcAppend) && !PutItem(GetItemCount(), true))
            showWarning("操作に失敗しました");
        return;
    }
    if (!IsValidIndex(FLastIndex)) return;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier,
               alt = mods & Qt::AltModifier;
    // Both keys together must be tested before either one alone, or Ctrl+Shift would fall into the
    // Ctrl branch and delete the item instead of duplicating it.
    if (ctrl && shift) {
        if (FSupportCommand.contains(lvcInsert)) DuplicateItem(FLastIndex, true);
    } else if (ctrl) {
        if (FSupportCommand.contains(lvcDelete)) DeleteItem(FLastIndex, true);
    } else if (shift) {
        if (FSupportCommand.contains(lvcReplace)) PutItem(FLastIndex, true);
    } else if (!alt) {
        // Only a plain left press arms a drag. The modifier gestures never set FDown.
        if (left) FDown = true;
        // The index is held in a local and checked again after SelectItem(), so the name test
        // below does not depend on FLastIndex or the item count surviving that call.
        const int32_t index = FLastIndex;
        SelectItem(index, true);
        if (left && IsValidIndex(index) && !GetItemType(index).contains(lviFixedName)) {
            TRect n;
            GetNameRect(index, n);
            // The name rectangle is relative to the inner rectangle, so the point is shifted
            // before the comparison.
            const int32_t x = P.x() - FInnerRect.x0, y = P.y() - FInnerRect.y0;
            if (x >= n.x0 && x < n.x1 && y >= n.y0 && y < n.y1) EditItemName(index);
        }
    }
    DrawItems();
}

void TQsListView::mouseReleaseEvent(QMouseEvent* e) {
    if (FIgnoreMouseEvent) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Only the source view finishes the drag. finishDrag() leaves the source's own dragging flag
    // alone, and the lines after it clear that.
    if (g_drag.source == this && e->button() == Qt::LeftButton) finishDrag(e->globalPosition().toPoint());
    SetDragging(false);
    FDown = false;
    QWidget::mouseReleaseEvent(e);
    DrawItems();
}

void TQsListView::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    if (!canActivateHover() || FIgnoreMouseEvent) return;
    const QPoint P = e->position().toPoint();
    const bool dragCmd = FSupportCommand.contains(lvcDrag);
    // Qt keeps sending moves to the widget that took the press, even when the pointer is outside
    // it, so the source drives the whole drag and passes it on to the other views.
    if (g_drag.source == this) {
        dragMoveTo(e->globalPosition().toPoint());
    } else if (dragCmd && (e->buttons() & Qt::LeftButton) && FDown &&
               !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))) {
        // The drag begins once the pointer leaves the pressed item's cell:
        // for another item, an empty row or anywhere off the list, which
        // the first move of a quick flick may already reach.
        const TListViewArea area = GetAreaAt(P.x(), P.y());
        // The lower bound of 1 keeps the divisions below from dividing by zero. With cells 40
        // wide, a press at x = 35 and a move to 39 stay in column 0, while a move to 42 reaches
        // column 1 and starts the drag.
        const int32_t w = std::max(1, GetItemWidth()), h = std::max(1, GetItemHeight());
        const bool offList = !rect().contains(P);
        if ((offList || area == lvaItem || area == lvaEmpty) &&
            (offList || P.x() / w != FLastPos.x / w || P.y() / h != FLastPos.y / h))
            beginDrag(e->globalPosition().toPoint());
    }
    UpdateItemHint(P.x(), P.y());
    if (dragCmd) unsetCursor();
    UpdateArrowStates(P.x(), P.y());
    UpdateCheckState(P.x(), P.y());
}

void TQsListView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The double click stands in for the second press: the item the first
    // press chose must still be under the pointer.
    if (!FSupportCommand.contains(lvcEditDialog) || FIgnoreMouseEvent || e->button() != Qt::LeftButton)
        return;
    const QPoint P = e->position().toPoint();
    const int32_t index = GetIndexAt(P.x(), P.y());
    if (index != FLastIndex || (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) return;
    if (GetAreaAt(P.x(), P.y()) != lvaItem || GetItemType(index).contains(lviFixedValue)) return;
    EditItemValue(index);
}

void TQsListView::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (QWidget::mouseGrabber() || FIgnoreMouseEvent) return;
    const QPoint P = e->position().toPoint();
    UpdateArrowStates(P.x(), P.y());
    UpdateCheckState(P.x(), P.y());
}

void TQsListView::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    FLeftArrowState = FRightArrowState = FCheckState = gsNone;
    DrawItems();
}

// Lights the left arrow over the first displayed item and the right arrow over the last, so a
// single displayed item lights both. The i >= 0 tests keep a miss from matching, and the early
// return avoids a redraw on every mouse move.
void TQsListView::UpdateArrowStates(int32_t X, int32_t Y) {
    TGlyphState l = gsNone, r = gsNone;
    if (FType == lvDropMulti) {
        const int32_t i = GetDropIndexAt(X, Y);
        if (i >= 0 && i == FDisplayFirst) l = gsActive;
        if (i >= 0 && i == GetDisplayLast()) r = gsActive;
    }
    if (l == FLeftArrowState && r == FRightArrowState) return;
    FLeftArrowState = l;
    FRightArrowState = r;
    DrawItems();
}

void TQsListView::UpdateCheckState(int32_t X, int32_t Y) {
    const TGlyphState s = FType == lvCheckDrop && X >= FCheckRect.x0 && X < FCheckRect.x1 &&
                                  Y >= FCheckRect.y0 && Y < FCheckRect.y1
                              ? gsActive
                              : gsNone;
    if (s == FCheckState) return;
    FCheckState = s;
    DrawItems();
}

// Setting the value it already has does nothing, so DoChange() reports real changes only.
void TQsListView::setChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    DrawDropButton();
    DoChange();
}

// ---- drag and drop ----

void registerListDropTarget(QWidget* target, TListDropHandler handler) {
    auto& t = buttonTargets();
    // Removes dead widgets and any earlier entry for the same widget. A widget therefore has one
    // handler at most, and registering it with an empty handler unregisters it.
    std::erase_if(t, [target](const TButtonTarget& b) { return !b.widget || b.widget == target; });
    if (target && handler) t.push_back({target, std::move(handler)});
}

QWidget* listDragButton() {
    return g_drag.source ? g_drag.button.data() : nullptr;
}

TQsListView* listDragSource() {
    return g_drag.source;
}

// Marks this one view as taking part in a drag and runs its auto-scroll timer. The flag is
// separate from g_drag because a view under the pointer needs the timer even when it is not the
// source.
void TQsListView::SetDragging(bool Value) {
    if (Value) {
        // Hints stay quiet while an item is carried. The auto-scroll waits
        // before its first step; a running timer keeps its pace.
        if (!FDragging) {
            FHint.clear();
            FHintIndex = -1;
            setToolTip(QString());
        }
        if (!FScrollTimer.Enabled()) {
            FScrollTimer.setInterval(500);
            FScrollTimer.setEnabled(true);
        }
    } else {
        FScrollTimer.setEnabled(false);
    }
    FDragging = Value;
}

void TQsListView::beginDrag(const QPoint& global) {
    FDown = false;
    SetDragging(true);
    // The state is filled in before OnStartDrag runs, so listDragSource() already answers there.
    // The first dragMoveTo() follows at once, which gives a release without further moves a target
    // to use.
    g_drag = {};
    g_drag.source = this;
    if (OnStartDrag) OnStartDrag(*this);
    dragMoveTo(global);
}

void TQsListView::dragMoveTo(const QPoint& global) {
    // The view under the pointer: the source itself first, then any other
    // shown view.
    TQsListView* over = nullptr;
    auto contains = [&](TQsListView* v) {
        return v->isVisible() && v->isEnabled() && v->rect().contains(v->mapFromGlobal(global));
    };
    if (contains(this)) {
        over = this;
    } else {
        for (TQsListView* v : liveViews())
            if (v != this && contains(v)) {
                over = v;
                break;
            }
    }
    bool accept = false;
    // The old view hears of the leave before the new one hears of the enter. g_drag.target is
    // updated only after both calls, because comparing it with the view now under the pointer
    // tells an enter from a move.
    if (g_drag.target && g_drag.target != over) {
        const QPoint p = g_drag.target->mapFromGlobal(global);
        g_drag.target->DragOver(*this, p.x(), p.y(), dsDragLeave, accept);
    }
    // The leave call may have set this through OnDragOver, and that answer belongs to the view
    // being left.
    accept = false;
    if (over) {
        const QPoint p = over->mapFromGlobal(global);
        over->DragOver(*this, p.x(), p.y(), over == g_drag.target ? dsDragMove : dsDragEnter, accept);
    }
    if (g_drag.source != this) return; // a handler ended the drag
    g_drag.target = over;
    g_drag.accepted = over && accept;
    g_drag.button = nullptr;
    g_drag.buttonAccepts = false;
    if (!over)
        if (TButtonTarget* t = buttonTargetAt(global)) {
            g_drag.button = t->widget;
            // False as the last argument asks whether the drop would be taken. finishDrag() passes
            // true to carry it out.
            g_drag.buttonAccepts = t->handler(*t->widget, *this, false);
        }
    // Off every list and button: an item that other windows take goes on as
    // the window system's drag.
    if (!over && !g_drag.button)
        if (QMimeData* mime = CreateDragMimeData()) handOverToMimeDrag(mime);
}

// Passes the item to the window system and returns when that drag is over. From here on the list's
// own drag no longer exists, so no list or button receives a drop from it.
void TQsListView::handOverToMimeDrag(QMimeData* mime) {
    // The program's own drag ends here, as a release outside would end it.
    TListDrag d = g_drag;
    // Cleared before exec(), which runs its own event loop: events that reach the lists meanwhile
    // must not find a drag in progress.
    g_drag = {};
    if (d.target && d.target != this) {
        d.target->SetDragging(false);
        d.target->DrawItems();
    }
    SetDragging(false);
    FDown = false;
    // This view may be destroyed while exec() runs, so nothing after it may touch a member until
    // the pointer has been checked.
    QPointer<TQsListView> alive(this);
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the mime data.
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    endListMimeDrag();
    if (!alive) return;
    if (OnEndDrag) OnEndDrag(*this);
    DrawItems();
}

void TQsListView::finishDrag(const QPoint& global) {
    TListDrag d = g_drag;
    // Cleared before the handlers run, so listDragSource() returns null inside them and a new drag
    // could not be mixed up with this one.
    g_drag = {};
    if (d.target && d.accepted) {
        const QPoint p = d.target->mapFromGlobal(global);
        d.target->DragDrop(*this, p.x(), p.y());
    }
    if (!d.target && d.button && d.buttonAccepts) {
        QPointer<TQsListView> alive(this);
        for (TButtonTarget& t : buttonTargets())
            if (t.widget == d.button) {
                // The handler may change the lists: run a copy.
                TListDropHandler h = t.handler;
                h(*d.button, *this, true);
                // The handler may have changed the registered targets, so the loop must end here
                // instead of stepping on.
                break;
            }
        if (!alive) return;
    }
    if (d.target && d.target != this) {
        d.target->SetDragging(false);
        d.target->DrawItems();
    }
    if (OnEndDrag) OnEndDrag(*this);
}

// Decides whether this view would take the item and keeps the drop mark and scroll timer up to
// date. OnDragOver has the first word, and its yes skips everything below, including the drop
// index and the timer.
void TQsListView::DragOver(TQsListView& Source, int32_t X, int32_t Y, TListDragState State, bool& Accept) {
    Accept = false;
    if (OnDragOver && OnDragOver(*this, Source, X, Y)) {
        Accept = true;
        return;
    }
    // Compares the actual classes of both objects. They must match exactly, so even a class
    // derived from the other's is turned away.
    if (typeid(Source) != typeid(*this)) {
        FLastAccept = false;
        return;
    }
    Accept = FSupportCommand.contains(lvcDrop);
    if (!Accept) {
        FLastAccept = false;
        return;
    }
    const int32_t src = Source.FLastIndex;
    FDropIndex = GetInsertPosAt(X, Y);
    // A leave or a point outside refuses. AcceptDropItem() is asked for a move within the view,
    // while an item from another view is accepted on lvcDrop alone.
    if (State == dsDragLeave || GetAreaAt(X, Y) == lvaOutside)
        Accept = false;
    else if (&Source == this)
        Accept = AcceptDropItem(FDropIndex, Source, src);
    FLastAccept = Accept;
    // Kept for ScrollTimerTimer(), which fires between mouse moves and needs the last known
    // position.
    FDragPointer = {X, Y};
    // Entering its own view keeps the source dragging. Another view starts its timer only with the
    // first move after the enter, and a leave stops it.
    if (&Source == this && State == dsDragEnter)
        SetDragging(true);
    else
        SetDragging(State == dsDragMove);
    DrawItems();
    repaint();
}

void TQsListView::DragDrop(TQsListView& Source, int32_t X, int32_t Y) {
    if (OnDragDrop) OnDragDrop(*this, Source, X, Y);
    if (typeid(Source) != typeid(*this)) return;
    const int32_t src = Source.FLastIndex;
    // Computed afresh from the release point, as the view may have scrolled since the last move.
    FDropIndex = GetInsertPosAt(X, Y);
    if (&Source == this) {
        if (!AcceptDropItem(FDropIndex, Source, src)) {
            FDropIndex = -1;
            return;
        }
        if (FDropIndex != src) MoveItem(FDropIndex, src, true);
    } else {
        // The copy is requested from the source view, with this view as the target, and the
        // original item stays where it was.
        Source.DuplicateItem(*this, FDropIndex, src, true);
    }
    FDropIndex = -1;
}

void TQsListView::ScrollTimerTimer() {
    // The zone is at least 24 pixels high, which also keeps the divisor zone - 1 below above zero.
    const int32_t zone = std::max(24, GetItemHeight());
    const int32_t y = FDragPointer.y;
    int32_t d;
    // Points above the inner rectangle count too, since the difference is then negative; d is held
    // at 0 for them, the fastest pace. In a view so low that both zones overlap, the upper one
    // wins.
    if (y - FInnerRect.y0 < zone) {
        SetScrollPos(GetScrollPos() - FScroll.SmallChange);
        d = std::max(0, y - FInnerRect.y0);
    } else if (FInnerRect.y1 - 1 - y < zone) {
        SetScrollPos(GetScrollPos() + FScroll.SmallChange);
        d = std::max(0, FInnerRect.y1 - 1 - y);
    } else {
        // Away from both edges the timer stops. The next accepted move starts it again through
        // SetDragging(), with the initial wait of 500.
        FScrollTimer.setEnabled(false);
        return;
    }
    // Quick at the edge, slower further in.
    FScrollTimer.setInterval(uint32_t(90 + d * 480 / (zone - 1)));
}

// ---- hints ----

void TQsListView::UpdateItemHint(int32_t X, int32_t Y) {
    if (FDragging) return;
    const int32_t index = GetIndexAt(X, Y);
    if (!IsValidIndex(index)) {
        FHintIndex = -1;
        FHint.clear();
        setControlHint(this, QString());
        return;
    }
    // Moves within the same item return here, so the hint is not rebuilt and a visible tip is not
    // hidden.
    if (index == FHintIndex && !FHint.empty()) return;
    FHintIndex = index;
    QToolTip::hideText();
    std::string name;
    GetItemName(index, name);
    if (name.empty()) name = "(未定義)";
    FHint = name + "|クリック: [ " + name + " ] を選択";
    setControlHint(this, QString::fromStdString(FHint));
}

// ---- name editing ----

bool TQsListView::ShowNameEditBox(int32_t Index) {
    TRect r;
    if (!IsValidIndex(Index) || !GetNameEditRect(Index, r)) return false;
    // An index of 0 or more marks an edit in progress, and eventFilter() relies on that when the
    // box loses focus. The old name is kept beside it for Escape.
    FNameEditIndex = Index;
    GetItemName(Index, FNameEditOld);
    FNameEditBox->setGeometry(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    FNameEditBox->setText(QString::fromStdString(FNameEditOld));
    FNameEditBox->show();
    FNameEditBox->setFocus();
    FNameEditBox->selectAll();
    return true;
}

void TQsListView::NameEditKeyDown(int32_t Key) {
    if (Key != 13 && Key != 27) return;
    // Escape gives the old name back before the exit applies the text.
    if (Key == 27) FNameEditBox->setText(QString::fromStdString(FNameEditOld));
    // Hiding a focused box makes it lose focus, so eventFilter() can already call NameEditExit()
    // from here. An override of that method has to bear a second call that finds FNameEditIndex at
    // -1.
    FNameEditBox->hide();
    NameEditExit();
}

void TQsListView::NameEditExit() {
    FNameEditBox->hide();
    // From now on a late loss of focus is ignored.
    FNameEditIndex = -1;
    UpdateDisplayPosition(true);
}

bool TQsListView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == FNameEditBox) {
        // Return and Escape are swallowed so the box does not act on them as well. The loss of
        // focus is handled but still passed on, since the line edit needs it too.
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                NameEditKeyDown(13);
                return true;
            }
            if (key == Qt::Key_Escape) {
                NameEditKeyDown(27);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && FNameEditIndex >= 0) {
            NameEditExit();
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- popup panel ----

void TQsListView::PopupOpen(TPopupBaseForm&) {
    if (!FPopupForm || !FPopupForm->FListView) return;
    TQsListView* list = FPopupForm->FListView;
    // The flag is copied before the hooks are attached, so this initial value is not reported back
    // as a change.
    list->SetModified(GetModified());
    list->OnChange = [this](TQsListView& s) { PopupListChange(s); };
    list->OnModified = [this](TQsListView& s) { PopupListModified(s); };
}

void TQsListView::PopupListChange(TQsListView&) {
    SetSelectIndex(GetSelectIndex());
    UpdateDisplayPosition(true);
    DoChange();
}

void TQsListView::PopupListModified(TQsListView& Sender) {
    FModified = Sender.GetModified();
}

void TQsListView::PopupClose(TPopupBaseForm& Sender) {
    if (!FPopupForm) return;
    // Any result other than mrOK puts back the selection held in FOldIndex without calling
    // DoChange().
    if (Sender.PopupResult() != mrOK)
        SetSelectIndex(FPopupForm->FOldIndex);
    else
        DoChange();
    UpdateDisplayPosition(true);
    // Both hooks capture this view, so they are detached here in case the panel lives on after
    // closing.
    if (FPopupForm->FListView) {
        FPopupForm->FListView->OnChange = nullptr;
        FPopupForm->FListView->OnModified = nullptr;
    }
    FPopupForm->OnPopupOpen = nullptr;
    // DestroyPopupForm() may clear or replace FPopupForm itself. The saved pointer is only
    // compared and never followed, so a new panel is not dropped by mistake.
    TListPopupForm* form = FPopupForm;
    if (DestroyPopupForm() && FPopupForm == form) FPopupForm = nullptr;
}
