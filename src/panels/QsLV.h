// The owner-drawn list view every palette list is built on (layers, masks,
// rulers, recorded events, brush methods, pen nibs, swatches, gradients,
// screentones). It never stores items: every question about them and every
// change goes through the virtual operations below, which a subclass answers
// from its own model. The view lays the items out as icon grids, icon-and-name
// rows, name rows or a one-line drop-down strip, paints them into memory
// images and copies those to the screen, and implements the gestures (select,
// delete, insert, replace, drag to move within a view or copy between views
// of one class, auto-scroll, hints, in-place name editing, popup panel) once.
#pragma once

#include <QWidget>

#include <QFont>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/Appearance.h"
#include "controls/BaseForms.h"
#include "controls/MemoryGraphic.h"
#include "tools/listDockTypes.h"

class QLineEdit;
class QMimeData;
class QPainter;
class QScrollBar;
class QTimer;
class TQsListView;

// Areas of the view a point can fall on.
enum TListViewArea : int32_t {
    lvaItem = 0,    // an item
    lvaCheck = 1,   // the check box of lvCheckDrop
    lvaButton = 2,  // the drop button
    lvaEmpty = 3,   // the item area where no item is
    lvaOutside = 4, // the frame, or anywhere outside the item area
    lvaReserved = 5 // a zone a subclass keeps inside an item
};

// Phases of a drag over one view.
enum TListDragState : int32_t { dsDragEnter, dsDragLeave, dsDragMove };

// A timer that measures its intervals on the program clock, so that tests
// can step it by hand: Poll fires once the interval has run out since the
// start or the last firing. A Qt timer polls it while it is on.
class TClockTimer {
public:
    explicit TClockTimer(std::function<void()> onTimer);
    ~TClockTimer();
    TClockTimer(const TClockTimer&) = delete;
    TClockTimer& operator=(const TClockTimer&) = delete;

    bool Enabled() const { return FEnabled; }
    // Switching on starts the interval afresh; switching off forgets it.
    void setEnabled(bool on);
    uint32_t Interval() const { return FInterval; }
    // The interval in force from the last start or firing.
    void setInterval(uint32_t ms) { FInterval = ms; }
    // Fires when due; true when it fired.
    bool Poll();

private:
    std::function<void()> FOnTimer;
    QTimer* FPoll = nullptr;
    bool FEnabled = false;
    uint32_t FInterval = 1000;
    uint32_t FStart = 0;
};

// The vertical scroll bar's values, kept as the list's rules state them (a
// range with a page, positions up to maximum - page + 1) and shown by a
// QScrollBar.
struct TListScrollState {
    int32_t Min = 0, Max = 1, Position = 0, PageSize = 1, SmallChange = 1, LargeChange = 1;
    bool Enabled = false;
    bool Visible = true;
};

// A popup panel that shows the same model in a list view of its own; the
// preset popups derive from it. It remembers the selection it opened with.
class TListPopupForm : public TPopupBaseForm {
public:
    explicit TListPopupForm(QWidget* owner = nullptr) : TPopupBaseForm(owner) {}
    TQsListView* FListView = nullptr;
    int32_t FOldIndex = -1;

protected:
    void DoPopupOpen() override;
};

class TQsListView : public QWidget {
public:
    explicit TQsListView(QWidget* parent = nullptr);
    ~TQsListView() override;

    using TNotifyEvent = std::function<void(TQsListView&)>;
    // A drag-over answer asked before the view's own; true accepts.
    using TDragOverEvent = std::function<bool(TQsListView& self, TQsListView& source, int32_t X, int32_t Y)>;

    // ---- properties ----
    int32_t SelectIndex() { return GetSelectIndex(); }
    void setSelectIndex(int32_t v) { SetSelectIndex(v); }
    int32_t LastIndex() const { return FLastIndex; }
    int32_t DragIndex() const { return FDragIndex; }
    int32_t DropIndex() const { return FDropIndex; }
    int32_t ItemCount() { return GetItemCount(); }
    TListViewType ListType() const { return FType; }
    void setListType(TListViewType v) { SetListType(v); }
    TListViewDirection Direction() const { return FDirection; }
    void setDirection(TListViewDirection v);
    bool Modified() { return GetModified(); }
    void setModified(bool v) { SetModified(v); }
    TListViewTypes SupportType() const { return FSupportTypes; }
    TListViewCommandTypes SupportCommand() const { return FSupportCommand; }
    void setSupportCommand(TListViewCommandTypes v) { SetSupportCommand(v); }
    bool Checked() const { return FChecked; }
    void setChecked(bool v);
    bool UseSelectPreview() const { return FUseSelectPreview; }
    void setUseSelectPreview(bool v);
    bool IgnoreMouseEvent() const { return FIgnoreMouseEvent; }
    void setIgnoreMouseEvent(bool v) { FIgnoreMouseEvent = v; }
    bool DrawItemsNow() const { return FDrawItems; }
    bool Dragging() const { return FDragging; }
    bool LastAccept() const { return FLastAccept; }
    int32_t DisplayFirst() const { return FDisplayFirst; }
    TListPopupForm* PopupForm() const { return FPopupForm; }
    // The hint "short|long" of the item under the pointer; empty off items.
    const std::string& Hint() const { return FHint; }
    const QFont& Font() const { return FFont; }
    TNotifyEvent OnChange, OnModified, OnStartDrag, OnEndDrag;
    TDragOverEvent OnDragOver;
    std::function<void(TQsListView& self, TQsListView& source, int32_t X, int32_t Y)> OnDragDrop;

    // ---- geometry ----
    const TRect& InnerRect() const { return FInnerRect; }
    const TRect& CheckRect() const { return FCheckRect; }
    const TMemoryGraphic& Image() const { return FImage; }
    const TMemoryGraphic& ButtonImage() const { return FButton; }
    const TListScrollState& ScrollState() const { return FScroll; }
    QScrollBar* ScrollBar() const { return FVertScroll; }
    QLineEdit* NameEditBox() const { return FNameEditBox; }
    TClockTimer& ScrollTimer() { return FScrollTimer; }

    // The face of the view (frame, item image, drop button) onto a painter
    // whose origin is the view's top-left corner.
    void PaintFace(QPainter& painter);

    // Moves and sizes the view and lays out its item area; nothing when
    // neither changes.
    void SetBounds(int32_t x, int32_t y, int32_t w, int32_t h);

    int32_t GetInnerWidth() const { return FInnerRect.x1 - FInnerRect.x0; }
    int32_t GetInnerHeight() const { return FInnerRect.y1 - FInnerRect.y0; }
    int32_t GetColumnCount();
    int32_t GetRowCount();
    int32_t GetRowOf(int32_t Index);
    int32_t GetColumnOf(int32_t Index);
    int32_t GetScrollPos() const { return FScroll.Position; }
    int32_t GetScrollMax() const { return FScroll.Max; }
    int32_t GetScrollOffset();
    void SetScrollPos(int32_t Row);
    // The scale of an overlapping drop strip; 0 when it fits.
    float GetDropScale();
    // The item the view keeps in sight: the selection when it selects.
    int32_t CurrentIndex();

    void UpdateDisplayPosition(bool Redraw);
    void UpdateDisplayFirst(int32_t Index, bool Redraw);
    // The mouse wheel over the grid types, from a host's wheel handler
    // (MousePos in screen coordinates); true when it scrolled.
    bool Scroll(Qt::KeyboardModifiers Shift, int32_t WheelDelta, const QPoint& MousePos);

    // ---- subclass contract (the overridable operations, in slot order) ----
    virtual bool CanPutItem(int32_t Index);
    virtual bool CanDropItem(int32_t Index, TQsListView& Source, int32_t SrcIndex);
    virtual bool CanMoveItem(int32_t Index, int32_t SrcIndex);
    virtual bool CanAppendItem(TQsListView& Source, int32_t SrcIndex);
    virtual bool CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex);
    virtual bool CanDeleteItem(int32_t Index);
    virtual bool CanDuplicateItem(int32_t Index, TQsListView& Source, int32_t SrcIndex);
    virtual bool CanEditItem(int32_t Index);
    virtual bool AcceptDropItem(int32_t Index, TQsListView& Source, int32_t SrcIndex);
    // The one redraw entry: every change of selection, size, scroll position
    // or model ends here. A call made while a redraw runs is skipped.
    virtual void DrawItems();
    virtual void DrawItemsNormal();
    virtual void DrawItemsDrop();
    virtual void DrawItemNormal(int32_t Index, TListViewItemStatus State);
    virtual void DrawItemDrop(int32_t Index, const TRect& Rect, TListViewItemStatus State);
    virtual void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                 TListViewItemStatus State);
    virtual void DrawDragPos(int32_t Index);
    virtual void DrawIconItem(const TRect& Rect, int32_t Index, TListViewItemStatus State);
    virtual void DrawListItem(const TRect& Rect, int32_t Index, TListViewItemStatus State);
    virtual void DrawTextItem(const TRect& Rect, int32_t Index, TListViewItemStatus State);
    virtual void NameEditKeyDown(int32_t Key);
    virtual void NameEditExit();
    virtual bool GetNameEditRect(int32_t Index, TRect& Rect);
    virtual void UpdateItemHint(int32_t X, int32_t Y);
    virtual void UpdateScrollBar(int32_t Index);
    virtual void UpdateScrollBar();
    virtual int32_t GetItemCount();
    virtual void SetItemCount(int32_t Value);
    virtual TListViewArea GetAreaAt(int32_t X, int32_t Y);
    virtual int32_t GetIndexAt(int32_t X, int32_t Y);
    virtual int32_t GetGridIndexAt(int32_t X, int32_t Y);
    virtual int32_t GetDropIndexAt(int32_t X, int32_t Y);
    virtual int32_t GetInsertPosAt(int32_t X, int32_t Y);
    virtual TListViewItemTypes GetItemType(int32_t Index);
    virtual TListViewItemStatus GetItemState(int32_t Index);
    virtual void GetItemName(int32_t Index, std::string& Name);
    virtual bool SetItemName(int32_t Index, const std::string& Name);
    virtual void GetItemRect(int32_t Index, TRect& Rect);
    virtual void GetGridItemRect(int32_t Index, TRect& Rect);
    virtual void GetDropItemRect(int32_t Index, TRect& Rect);
    virtual void GetIconSize(int32_t Index, TSize& Size);
    virtual bool IsValidIndex(int32_t Index);
    virtual bool IsDisplayedIndex(int32_t Index);
    virtual TSize GetItemSize();
    virtual void SetItemSize(TSize Size);
    virtual int32_t GetItemWidth();
    virtual int32_t GetItemHeight();
    virtual void SetItemWidth(int32_t W);
    virtual void SetItemHeight(int32_t H);
    virtual void GetNameRect(int32_t Index, TRect& Rect);
    // What a drag of the selected item carries out of the palette to other
    // windows (listDragMime.h); null: the item stays among the lists.
    virtual QMimeData* CreateDragMimeData() { return nullptr; }
    virtual bool SelectItem(int32_t Index, bool Scroll);
    virtual bool CreateItem(bool Select) = 0;
    virtual bool DeleteItem(int32_t Index, bool Select) = 0;
    virtual bool ReplaceItem(int32_t Index, int32_t SrcIndex, bool Select);
    virtual bool MoveItem(int32_t Index, int32_t SrcIndex, bool Select);
    virtual bool DuplicateItem(int32_t Index, int32_t SrcIndex, bool Select);
    virtual bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) = 0;
    virtual bool PutItem(int32_t Index, bool Select);
    virtual bool DuplicateItem(int32_t Index, bool Select);
    virtual bool DuplicateItem(TQsListView& Target, int32_t Index, bool Select);
    virtual bool EditItemName(int32_t Index);
    virtual bool EditItemValue(int32_t Index);
    virtual int32_t GetDisplayCapacity();
    virtual int32_t GetDisplayCount();
    virtual int32_t GetDisplayLast();
    virtual int32_t GetSelectIndex();
    virtual void SetSelectIndex(int32_t Value);
    virtual void SetListType(TListViewType Value);
    virtual void SetSupportCommand(TListViewCommandTypes Value);
    virtual void DoChange();
    virtual bool CreatePopupForm();
    virtual bool DestroyPopupForm();
    virtual void PopupOpen(TPopupBaseForm& Sender);
    virtual void PopupClose(TPopupBaseForm& Sender);
    virtual void PopupListChange(TQsListView& Sender);
    virtual void PopupListModified(TQsListView& Sender);
    virtual bool GetModified();
    virtual void SetModified(bool Value);

    // ---- drag and drop between views (driven by the program's own drag) ----
    virtual void DragOver(TQsListView& Source, int32_t X, int32_t Y, TListDragState State, bool& Accept);
    virtual void DragDrop(TQsListView& Source, int32_t X, int32_t Y);
    // One step of the auto-scroll while a drag hovers near an edge.
    void ScrollTimerTimer();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    // Places and shows the name editor over the item's name rectangle
    // (GetNameEditRect), remembering the index and the old name.
    bool ShowNameEditBox(int32_t Index);
    void SetDragging(bool Value);
    void DrawDropButton();
    void UpdateArrowStates(int32_t X, int32_t Y);
    void UpdateCheckState(int32_t X, int32_t Y);
    // Whether the pointer may start hover, a press or a move on this view.
    bool canActivateHover() const;

    TRect FInnerRect{2, 2, 2, 2};
    TRect FCheckRect{2, 2, 2, 2};
    TMemoryGraphic FImage;
    TMemoryGraphic FWork;
    TMemoryGraphic FButton;
    QScrollBar* FVertScroll = nullptr;
    TListScrollState FScroll;
    TClockTimer FScrollTimer;
    TListViewTypes FSupportTypes;
    TListViewType FType = lvIconM;
    TListViewDirection FDirection = lvdTopDown;
    std::array<TSize, 10> FItemSizes;
    bool FPadding = false;
    bool FBorder = false;
    bool FHilight = false;
    TListViewCommandTypes FSupportCommand;
    bool FModified = false;
    bool FChecked = false;
    bool FDown = false;
    bool FDragging = false;
    bool FDragScrollbar = false;
    int32_t FSelectIndex = -1;
    int32_t FLastIndex = -1;
    int32_t FDragIndex = -1;
    int32_t FDropIndex = -1;
    int32_t FHintIndex = -1;
    int32_t FDisplayFirst = 0;
    TGlyphState FLeftArrowState = gsNone, FRightArrowState = gsNone, FCheckState = gsNone;
    TPoint FLastPos{65536, 65536};
    bool FLastAccept = false;
    bool FUseCheckBoard = false;
    TColor32 FCheckColor1 = color32(255, 255, 255, 255);
    TColor32 FCheckColor2 = color32(204, 204, 204, 255);
    TSize FCheckSize{4, 4};
    TListPopupForm* FPopupForm = nullptr;
    bool FUseSelectPreview = true;
    QLineEdit* FNameEditBox = nullptr;
    int32_t FNameEditIndex = -1;
    std::string FNameEditOld;
    bool FDrawItems = false;
    bool FIgnoreMouseEvent = false;
    QFont FFont;
    std::string FHint;
    // The pointer during a drag over this view (view coordinates), which the
    // auto-scroll reads.
    TPoint FDragPointer{0, 0};

private:
    // The program's own drag: the source follows the pointer and asks the
    // view under it; release drops on the view that accepted.
    static void registerView(TQsListView* v, bool add);
    void beginDrag(const QPoint& global);
    void dragMoveTo(const QPoint& global);
    void finishDrag(const QPoint& global);
    // The pointer left every list and button: the item goes on as the
    // window system's drag, which other windows may take.
    void handOverToMimeDrag(QMimeData* mime);
    void layoutInner();
    void placeCheckRect();
    void syncScrollBar();
    void onScrollBarValue(int32_t v);
    void onScrollBarReleased();
    TSize FLaidSize{-1, -1};
    bool FSyncingBar = false;
};

// The pixels of a view's whole face as the screen shows it: the frame, the
// item image and, for the drop types, the button (the scroll bar is a widget
// of its own and not part of it).
QImage renderListView(TQsListView& view);

// Widgets other than lists (the panes' new and delete buttons) that take a
// list item dropped on them. The handler answers, for the dragged item of
// source, whether the widget takes it (drop false) and, on release, does
// the drop (drop true). Registering again replaces the handler; a null
// handler takes the widget off.
using TListDropHandler = std::function<bool(QWidget& target, TQsListView& source, bool drop)>;
void registerListDropTarget(QWidget* target, TListDropHandler handler);
// The list whose item is being dragged (null: none), and the registered
// widget under the pointer.
TQsListView* listDragSource();
QWidget* listDragButton();
