// The list view's state, layout arithmetic and scroll bar.
#include "panels/QsLV.h"

#include <QEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "controls/WndBase.h"
#include "platform/Clock.h"

// ---- the clock timer ----

TClockTimer::TClockTimer(std::function<void()> onTimer) : FOnTimer(std::move(onTimer)) {}

TClockTimer::~TClockTimer() {
    delete FPoll;
}

// Turning an enabled timer on again does not restart the interval. The QTimer is made at the first
// use and kept for later ones.
void TClockTimer::setEnabled(bool on) {
    if (on == FEnabled) return;
    FEnabled = on;
    if (on) {
        FStart = timeGetTime();
        // Polled finely enough that a 90 ms step is not stretched noticeably.
        if (!FPoll) {
            FPoll = new QTimer();
            FPoll->setInterval(10);
            QObject::connect(FPoll, &QTimer::timeout, [this] { Poll(); });
        }
        FPoll->start();
    } else if (FPoll) {
        FPoll->stop();
    }
}

// Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps: from
// 0xFFFFFFFB to 5 is 10. The new start is set before the callback, so the callback may itself
// switch the timer off or on.
bool TClockTimer::Poll() {
    if (!FEnabled) return false;
    uint32_t now = timeGetTime();
    if (now - FStart < FInterval) return false;
    FStart = now;
    if (FOnTimer) FOnTimer();
    return true;
}

// The index is taken before the base opens the popup, so FOldIndex holds the selection from before
// the user picks anything.
void TListPopupForm::DoPopupOpen() {
    if (FListView) FOldIndex = FListView->SelectIndex();
    TPopupBaseForm::DoPopupOpen();
}

// ---- creation ----

TQsListView::TQsListView(QWidget* parent) : QWidget(parent), FScrollTimer([this] { ScrollTimerTimer(); }) {
    // One size per list type, in enum order: three icon sizes, three list rows, the text row, and
    // zeros for the three drop types, whose size comes from the view itself. For list rows only
    // the height is used.
    FItemSizes = {TSize{24, 24}, TSize{32, 32}, TSize{48, 48}, TSize{24, 24}, TSize{32, 32},
                  TSize{48, 48}, TSize{20, 20}, TSize{0, 0},   TSize{0, 0},   TSize{0, 0}};
    chooseUIFont(FFont, SHIFTJIS_CHARSET);
    setFont(FFont);
    setMouseTracking(true);
    if (appearanceManager()) {
        FButton.setColor(clBtnFace32);
        FImage.setColor(clGrayText32);
        FWork.setColor(clBtnFace32);
    }
    // FWork's size is the item size; there is no separate field. It needs one from the start,
    // because SetItemSize does nothing while FWork is not prepared.
    FWork.SetSize(32, 32);
    FScrollTimer.setInterval(500);

    // The scroll bar lies over the right edge of the view, beside the item
    // area; as a child it moves and hides with the view.
    FVertScroll = new QScrollBar(Qt::Vertical, this);
    FVertScroll->setFocusPolicy(Qt::NoFocus);
    FVertScroll->setFixedWidth(14);
    FVertScroll->setEnabled(false);
    FVertScroll->setGeometry(FInnerRect.x1, FInnerRect.y0, 14, std::max(1, GetInnerHeight()));
    QObject::connect(FVertScroll, &QScrollBar::valueChanged, [this](int v) { onScrollBarValue(v); });
    // While the thumb is held, UpdateDisplayPosition leaves the position alone, so that a refresh
    // does not pull the list away from the user.
    QObject::connect(FVertScroll, &QScrollBar::sliderPressed, [this] { FDragScrollbar = true; });
    QObject::connect(FVertScroll, &QScrollBar::sliderReleased, [this] { onScrollBarReleased(); });
    syncScrollBar();

    FNameEditBox = new QLineEdit(this);
    FNameEditBox->hide();
    FNameEditBox->setMaxLength(32766);
    FNameEditBox->installEventFilter(this);
    registerView(this, true);
}

TQsListView::~TQsListView() {
    registerView(this, false);
    if (FPopupForm) {
        FPopupForm->OnPopupOpen = nullptr;
        FPopupForm->OnPopupClose = nullptr;
        if (FPopupForm->FListView) FPopupForm->FListView->OnChange = nullptr;
    }
    FScrollTimer.setEnabled(false);
}

// ---- layout ----

void TQsListView::SetBounds(int32_t x, int32_t y, int32_t w, int32_t h) {
    // FLaidSize is part of the test because a widget can have the right geometry without having
    // been laid out. Qt holds the resize event of a hidden widget back, so layoutInner is also
    // called directly; it returns early if the event already did the work.
    if (x == this->x() && y == this->y() && w == width() && h == height() && FLaidSize == TSize{w, h}) return;
    setGeometry(x, y, w, h);
    layoutInner();
}

void TQsListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutInner();
}

void TQsListView::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
}

// These three tests compare enum values, so TListViewType must keep icons first, then lists up to
// lvText, then the drop types.
static bool isDropType(TListViewType t) {
    return t >= lvDrop;
}
static bool isListType(TListViewType t) {
    return t >= lvListS && t <= lvText;
}
static bool isIconType(TListViewType t) {
    return t <= lvIconL;
}

void TQsListView::placeCheckRect() {
    const TMemoryGraphic* box =
        appearanceManager() ? &appearanceManager()->GetCheckBoxImage(FChecked ? 1 : 0, FCheckState) : nullptr;
    int32_t w = box ? box->Width() : 0, h = box ? box->Height() : 0;
    FCheckRect.x0 = FInnerRect.x0 + 1;
    FCheckRect.y0 = FInnerRect.y0 + (GetInnerHeight() - h) / 2;
    FCheckRect.x1 = FCheckRect.x0 + w;
    FCheckRect.y1 = FCheckRect.y0 + h;
}

void TQsListView::layoutInner() {
    const int32_t W = width(), H = height();
    if (FLaidSize == TSize{W, H}) return;
    FLaidSize = {W, H};
    // At a width of 200 a list or icon view gets items from 2 to 184, the scroll bar up to 198 and
    // 2 pixels of frame. A drop type ends at 188, which leaves 10 pixels for the button and the
    // same frame.
    FInnerRect = {2, 2, 2 + W - (isDropType(FType) ? 14 : 18), 2 + H - 4};
    if (FButton.Width() != 10 || FButton.Height() != GetInnerHeight())
        FButton.SetSize(10, std::max(1, GetInnerHeight()));
    FVertScroll->setGeometry(FInnerRect.x1, FInnerRect.y0, 14, std::max(1, GetInnerHeight()));
    FImage.SetSize(std::max(1, GetInnerWidth()), std::max(1, GetInnerHeight()));
    if (isListType(FType)) {
        SetItemWidth(GetInnerWidth());
    } else if (isDropType(FType)) {
        SetItemHeight(GetInnerHeight());
        DrawDropButton();
        if (FType == lvCheckDrop) placeCheckRect();
    }
    UpdateDisplayPosition(true);
}

void TQsListView::SetListType(TListViewType Value) {
    if (!FSupportTypes.contains(Value)) return;
    // Still the measures of the old frame. SetItemSize, called last, works out list and drop sizes
    // again from the new FInnerRect.
    const int32_t iw = GetInnerWidth(), ih = GetInnerHeight();
    FType = Value;
    TSize size;
    if (isIconType(Value))
        size = FItemSizes[size_t(Value)];
    else if (isListType(Value))
        size = {iw, FItemSizes[size_t(Value)].y};
    else if (Value == lvDropMulti)
        size = {ih, ih};
    else
        size = {iw, ih};
    const int32_t W = width(), H = height();
    if (!isDropType(Value)) {
        FScroll.Visible = true;
        FVertScroll->setVisible(true);
        FInnerRect = {2, 2, 2 + W - 18, 2 + H - 4};
    } else {
        FScroll.Visible = false;
        FVertScroll->setVisible(false);
        FInnerRect = {2, 2, 2 + W - 14, 2 + H - 4};
        DrawDropButton();
        if (Value == lvCheckDrop) placeCheckRect();
    }
    FImage.SetSize(std::max(4, GetInnerWidth()), std::max(4, GetInnerHeight()));
    SetItemSize(size);
}

TSize TQsListView::GetItemSize() {
    if (!FWork.Prepared()) return {0, 0};
    return {FWork.Width(), FWork.Height()};
}
int32_t TQsListView::GetItemWidth() {
    return FWork.Prepared() ? FWork.Width() : 0;
}
int32_t TQsListView::GetItemHeight() {
    return FWork.Prepared() ? FWork.Height() : 0;
}

// The list type overrules what the caller asks for: list rows take the inner width, lvDrop and
// lvCheckDrop the whole inner area, and lvDropMulti with an inner height of 20 gets 22 by 20.
// Items are laid out again only if the size differs.
void TQsListView::SetItemSize(TSize Size) {
    if (isListType(FType)) {
        Size.x = GetInnerWidth();
    } else if (FType == lvDrop || FType == lvCheckDrop) {
        Size = {GetInnerWidth(), GetInnerHeight()};
    } else if (FType == lvDropMulti) {
        Size.y = GetInnerHeight();
        Size.x = Size.y + 2;
    }
    if (FWork.Prepared() && !(Size == GetItemSize())) {
        FWork.SetSize(std::max(4, Size.x), std::max(4, Size.y));
        UpdateDisplayPosition(true);
    }
}
void TQsListView::SetItemWidth(int32_t W) {
    SetItemSize({W, GetItemHeight()});
}
void TQsListView::SetItemHeight(int32_t H) {
    SetItemSize({GetItemWidth(), H});
}

void TQsListView::setDirection(TListViewDirection v) {
    FDirection = v;
    if (isListType(FType)) UpdateDisplayPosition(true);
}

void TQsListView::SetSupportCommand(TListViewCommandTypes Value) {
    if (Value == FSupportCommand) return;
    FSupportCommand = Value;
    // Views that select show framed, padded icons; the others bare icons.
    const bool sel = Value.contains(lvcSelect);
    FBorder = FPadding = FHilight = sel;
    DrawItems();
}

void TQsListView::setUseSelectPreview(bool v) {
    if (v == FUseSelectPreview) return;
    FUseSelectPreview = v;
    DrawItems();
}

int32_t TQsListView::GetColumnCount() {
    const int32_t w = GetItemWidth();
    return w > 0 ? std::max(1, GetInnerWidth() / w) : 1;
}

// Counts a partly shown row: height 100 with rows of 32 gives 99 / 32 + 1 = 4, while 96 gives
// exactly 3.
int32_t TQsListView::GetRowCount() {
    const int32_t h = GetItemHeight();
    return h > 0 ? std::max(1, (GetInnerHeight() - 1) / h + 1) : 1;
}

// Turns an item index into its cell number, counted from the top left. Any direction but top-down
// mirrors it: of 10 items, index 9 lies in cell 0.
static int32_t orderIndex(TQsListView& v, TListViewDirection d, int32_t Index) {
    return d == lvdTopDown ? Index : v.ItemCount() - 1 - Index;
}

int32_t TQsListView::GetRowOf(int32_t Index) {
    return orderIndex(*this, FDirection, Index) / GetColumnCount() + 1;
}
int32_t TQsListView::GetColumnOf(int32_t Index) {
    return orderIndex(*this, FDirection, Index) % GetColumnCount() + 1;
}

int32_t TQsListView::GetScrollOffset() {
    return GetItemHeight() * FScroll.Position;
}

// Max is the last row, so the highest position is Max less the visible rows plus 1: Max 9 with 4
// visible gives 6.
void TQsListView::SetScrollPos(int32_t Row) {
    if (!FScroll.Enabled) return;
    Row = std::max(0, std::min(Row, FScroll.Max - GetRowCount() + 1));
    if (Row == FScroll.Position) return;
    FScroll.Position = Row;
    syncScrollBar();
    DrawItems();
}

void TQsListView::GetItemRect(int32_t Index, TRect& Rect) {
    if (isDropType(FType))
        GetDropItemRect(Index, Rect);
    else
        GetGridItemRect(Index, Rect);
}

// Counted from the corner of the item area, while GetDropItemRect adds FInnerRect. With 3 columns
// of 48 by 48 items and the position at 1, cell 7 spans 48 to 96 both ways.
void TQsListView::GetGridItemRect(int32_t Index, TRect& Rect) {
    const int32_t i = orderIndex(*this, FDirection, Index), c = GetColumnCount();
    const int32_t w = GetItemWidth(), h = GetItemHeight();
    Rect.x0 = (i % c) * w;
    Rect.y0 = (i / c) * h - GetScrollOffset();
    Rect.x1 = Rect.x0 + w;
    Rect.y1 = Rect.y0 + h;
}

int32_t TQsListView::CurrentIndex() {
    return FSupportCommand.contains(lvcSelect) ? GetSelectIndex() : FLastIndex;
}

// The step between items when they do not fit side by side at full size; 0 means they fit. Height
// 20, 8 items and width 100 need 21 * 8 - 1 = 167, so the step shrinks from 21 to 21 * 79 / 146,
// about 11.36.
float TQsListView::GetDropScale() {
    const int32_t h = GetItemHeight(), n = GetDisplayCount(), W = GetInnerWidth();
    const int32_t needed = (h + 1) * n - 1;
    if (needed - W + 1 <= 0 || needed - h - 1 <= 0) return 0.0f;
    return float(h + 1) * float(W - h - 1) / float(needed - h - 1);
}

static int32_t ceilScaled(int32_t k, float scale) {
    return int32_t(std::ceil(float(k) * scale));
}

void TQsListView::GetDropItemRect(int32_t Index, TRect& Rect) {
    const int32_t start = FInnerRect.x0 - 1;
    Rect = {start, FInnerRect.y0, start, FInnerRect.y1};
    if (!IsValidIndex(Index) || !IsDisplayedIndex(Index)) return;
    if (FType != lvDropMulti) {
        Rect.x1 = FInnerRect.x1;
        return;
    }
    const int32_t h = GetItemHeight(), k = Index - FDisplayFirst;
    const float scale = GetDropScale();
    if (scale == 0.0f) {
        Rect.x0 += (h + 1) * k;
        Rect.x1 = Rect.x0 + h + 2;
        return;
    }
    // The current item keeps its full width and the others are squeezed. With height 20, a step of
    // 11.36 and the third item current, it spans 23 to 45 from start, the one before 12 to 23 and
    // the one after 45 to 57. Neighbours round the same product up, so their edges meet without
    // gaps.
    const int32_t c = CurrentIndex();
    if (Index == c) {
        Rect.x0 += ceilScaled(k, scale);
        Rect.x1 = Rect.x0 + h + 2;
    } else if (Index > c) {
        Rect.x0 += ceilScaled(k - 1, scale) + h + 2;
        Rect.x1 = start + h + ceilScaled(k, scale) + 2;
    } else {
        Rect.x0 += ceilScaled(k, scale);
        Rect.x1 = start + ceilScaled(k + 1, scale);
    }
}

void TQsListView::GetIconSize(int32_t, TSize& Size) {
    const int32_t p = (FPadding ? 5 : 1) + (FBorder ? 2 : 0);
    const int32_t s = GetItemHeight() - p;
    Size = {s, s};
}

void TQsListView::GetNameRect(int32_t Index, TRect& Rect) {
    if (isIconType(FType) || isDropType(FType)) {
        Rect = {0, 0, 0, 0};
        return;
    }
    GetGridItemRect(Index, Rect);
    if (FType == lvText) {
        Rect.x0 += 3;
    } else {
        Rect.x0 += Rect.y1 - Rect.y0 + 3;
    }
    Rect.x1 -= 3;
    std::string name;
    GetItemName(Index, name);
    TRect ext{0, 0, Rect.x1 - Rect.x0, Rect.y1 - Rect.y0};
    // Only a device to measure with: DT_CALCRECT sets ext to the text's size and draws nothing.
    // The result is then cut to the row, centred in height and shrunk to the text.
    TMemoryGraphic probe(1, 1);
    probe.DrawText(QString::fromStdString(name), ext, FFont, clBlack32,
                   DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_CALCRECT | DT_NOPREFIX);
    const int32_t tw = std::min(ext.x1 - ext.x0, Rect.x1 - Rect.x0);
    const int32_t th = std::min(ext.y1 - ext.y0, Rect.y1 - Rect.y0);
    Rect.y0 += ((Rect.y1 - Rect.y0) - th) / 2;
    Rect.y1 = Rect.y0 + th;
    Rect.x1 = Rect.x0 + std::max(0, tw);
}

bool TQsListView::IsValidIndex(int32_t Index) {
    return Index >= 0 && Index < GetItemCount();
}

bool TQsListView::IsDisplayedIndex(int32_t Index) {
    return FDisplayFirst <= Index && Index <= GetDisplayLast();
}

// Grids scroll, so they count every item. In lvDropMulti the first item takes its full width and
// further ones about half: 100 wide with items of 22 gives 1 + 78 / 11 = 8.
int32_t TQsListView::GetDisplayCapacity() {
    if (!isDropType(FType)) return GetItemCount();
    const int32_t w = GetItemWidth();
    if (GetItemCount() == 0 || w < 1) return 0;
    const int32_t spare = GetInnerWidth() - w;
    if (FType != lvDropMulti || spare < 1) return 1;
    return 1 + spare / ((w + 1) / 2);
}

int32_t TQsListView::GetDisplayCount() {
    return std::max(0, std::min(GetDisplayCapacity(), GetItemCount() - FDisplayFirst));
}

int32_t TQsListView::GetDisplayLast() {
    return std::min(GetDisplayCapacity() + FDisplayFirst, GetItemCount()) - 1;
}

// With 20 items, 8 of them shown from 0, and Index 7, the first becomes 7 - 8 + 2 = 1, so that
// item 8 shows as well. The clamp then keeps the window inside the set.
void TQsListView::UpdateDisplayFirst(int32_t Index, bool Redraw) {
    const int32_t cap = GetDisplayCapacity();
    if (Index <= FDisplayFirst)
        FDisplayFirst = Index - 1;
    else if (Index >= GetDisplayLast())
        FDisplayFirst = Index - cap + 2;
    FDisplayFirst = std::max(0, std::min(FDisplayFirst, GetItemCount() - cap));
    if (Redraw) DrawItems();
}

// ---- scroll bar ----

void TQsListView::syncScrollBar() {
    // setRange() and setValue() can emit valueChanged, which onScrollBarValue must ignore here, or
    // the bar would scroll the list it is being fitted to.
    FSyncingBar = true;
    // Qt counts positions, not rows: its maximum is the last top row.
    FVertScroll->setRange(FScroll.Min, std::max(FScroll.Min, FScroll.Max - FScroll.PageSize + 1));
    FVertScroll->setPageStep(FScroll.PageSize);
    FVertScroll->setSingleStep(FScroll.SmallChange);
    FVertScroll->setValue(FScroll.Position);
    FVertScroll->setEnabled(FScroll.Enabled);
    FSyncingBar = false;
}

void TQsListView::onScrollBarValue(int32_t v) {
    if (FSyncingBar) return;
    v = std::min(v, FScroll.Max - GetRowCount() + 1);
    if (FScroll.Enabled) SetScrollPos(v);
}

void TQsListView::onScrollBarReleased() {
    FDragScrollbar = false;
    if (FScroll.Enabled) UpdateScrollBar();
}

void TQsListView::UpdateScrollBar() {
    if (GetItemCount() == 0) {
        FScroll.PageSize = 1;
        FScroll.LargeChange = 1;
        FScroll.Min = 0;
        FScroll.Max = 1;
        FScroll.Position = 0;
        FScroll.Enabled = false;
        syncScrollBar();
        DrawItems();
        FDragScrollbar = false;
        return;
    }
    const int32_t last = FDirection == lvdTopDown ? GetItemCount() - 1 : 0;
    int32_t rows = GetRowOf(last);
    // Ten rows of 32 at a height of 100: 101 % 32 is not 0, so rows becomes 11, with 4 visible.
    // Max 10 lets the position reach 7, where the last row ends at 96 and is whole.
    const int32_t h = GetItemHeight();
    // A partly shown last row needs one more row of range to come fully into
    // sight; so does the empty cell an append lands in.
    if (h > 0 && (GetInnerHeight() + 1) % h != 0)
        ++rows;
    else if (FSupportCommand.contains(lvcAppend) && GetColumnOf(last) == GetColumnCount())
        ++rows;
    const int32_t v = GetRowCount();
    if (rows > v) {
        FScroll.Enabled = true;
        FScroll.LargeChange = v;
        FScroll.PageSize = v;
        FScroll.Min = 0;
        FScroll.Max = rows - 1;
        FScroll.Position = std::min(FScroll.Position, rows - v);
    } else if (FScroll.Enabled) {
        FScroll.PageSize = v;
        FScroll.LargeChange = v;
        FScroll.Min = 0;
        FScroll.Max = v;
        FScroll.Position = 0;
        FScroll.Enabled = false;
    }
    syncScrollBar();
}

// Scrolls just far enough to show the row of Index. r counts from 1 and p from 0, and the lowest
// visible row is treated as cut off: with 4 visible from 0, row 4 moves the position to 1.
void TQsListView::UpdateScrollBar(int32_t Index) {
    UpdateScrollBar();
    const int32_t r = GetRowOf(Index), p = FScroll.Position, v = GetRowCount();
    int32_t np = p;
    if (p >= r - 1)
        np = r - 1;
    else if (r >= v + p)
        np = r - v + 1;
    if (np != p && FScroll.Enabled) {
        FScroll.Position = std::max(0, std::min(np, FScroll.Max - v + 1));
        syncScrollBar();
    }
    DrawItems();
}

// A held thumb blocks any move of a filled list, but the popup's list is refreshed in every case.
void TQsListView::UpdateDisplayPosition(bool Redraw) {
    if (GetItemCount() == 0) {
        if (FScroll.Visible)
            UpdateScrollBar();
        else
            DrawItems();
    } else if (!FDragScrollbar) {
        const int32_t current = CurrentIndex();
        if (isDropType(FType))
            UpdateDisplayFirst(current, true);
        else if (Redraw)
            UpdateScrollBar(current);
        else
            UpdateScrollBar();
    }
    if (FPopupForm && FPopupForm->FListView) FPopupForm->FListView->UpdateDisplayPosition(true);
}

bool TQsListView::Scroll(Qt::KeyboardModifiers, int32_t WheelDelta, const QPoint& MousePos) {
    if (isDropType(FType) || !FScroll.Enabled) return false;
    if (!rect().contains(mapFromGlobal(MousePos))) return false;
    // One row for each call, whatever the size of the wheel delta.
    SetScrollPos(FScroll.Position + (WheelDelta > 0 ? -1 : 1));
    return true;
}

// ---- selection and model defaults ----

int32_t TQsListView::GetItemCount() {
    return 0;
}
void TQsListView::SetItemCount(int32_t) {}

TListViewItemTypes TQsListView::GetItemType(int32_t) {
    return {lviDisableDrag, lviFixedIndex, lviFixedName, lviFixedValue};
}

void TQsListView::GetItemName(int32_t, std::string& Name) {
    Name.clear();
}
bool TQsListView::SetItemName(int32_t, const std::string&) {
    return false;
}

bool TQsListView::SelectItem(int32_t Index, bool Scroll) {
    if (!IsValidIndex(Index)) return false;
    SetSelectIndex(Index);
    if (Scroll) UpdateDisplayPosition(true);
    return true;
}

int32_t TQsListView::GetSelectIndex() {
    return FSupportCommand.contains(lvcSelect) ? FSelectIndex : -1;
}

// An invalid index is ignored without OnChange, so -1 cannot clear the selection. A valid one
// notifies even if it was already selected.
void TQsListView::SetSelectIndex(int32_t Value) {
    if (!IsValidIndex(Value)) return;
    if (FSupportCommand.contains(lvcSelect)) FSelectIndex = Value;
    FLastIndex = Value;
    DoChange();
}

void TQsListView::DoChange() {
    if (OnChange) OnChange(*this);
}

bool TQsListView::GetModified() {
    return FModified;
}

// Notifies on each call, even if the flag already had that value, and passes the value to the
// popup's list first.
void TQsListView::SetModified(bool Value) {
    FModified = Value;
    if (FPopupForm && FPopupForm->FListView) FPopupForm->FListView->SetModified(Value);
    if (OnModified) OnModified(*this);
}

void TQsListView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) DrawItems();
}
