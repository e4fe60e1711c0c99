// The layers pane's list: the layers of one document window's document as
// rows, topmost layer first, with layer sets that open and close. The view
// holds no layer data: every question goes to the document and every change
// is one recorded document operation (asked of the document directly or of
// its window), so that each change can be undone and replays.
#pragma once

#include <cstdint>
#include <vector>

#include "panels/QsLV.h"

class CLayerData;
class TDrawWindow;
class TPaper;

// What the current left-button gesture on the list does.
enum TLayerListDragMode : int32_t { dmVisible, dmLink, dmMove, dmNone };

class TLayerListView : public TQsListView {
public:
    explicit TLayerListView(QWidget* parent = nullptr);
    ~TLayerListView() override;

    // ---- binding ----
    void Attach(TDrawWindow* DrawWindow);
    // Unbinds and answers the window that was bound. An eye drag still
    // running gives the document its visibility back first.
    TDrawWindow* Detach();
    TDrawWindow* DrawWindow() const { return FDrawWindow; }
    TPaper* Paper() const { return FPaper; }
    TNotifyEvent OnChangeManager;

    // ---- questions and commands ----
    // Whether the bound window lets the document change now (no stroke,
    // no running playback, not busy, loading or saving).
    bool CanEdit();
    CLayerData* GetItemRef(int32_t Index);
    CLayerData* GetSelectItemRef();
    // The row's layer index; -1 for a row that is not valid.
    int32_t LayerIndexOf(int32_t Index);
    // The active layer one place down (toward layer 0) or up; false when
    // it cannot move.
    bool InsertActiveLayerPrev();
    bool InsertActiveLayerNext();
    // The nearest row before or after the selected one whose layer and
    // enclosing sets are visible, wrapping around; nothing when none is.
    void SelectPreviousVisible();
    void SelectNextVisible();
    bool DropItem(int32_t Index, int32_t SrcIndex);
    // The edge of the largest layer thumbnail of the current list type.
    int32_t PreviewMax();
    TLayerListDragMode DragMode() const { return FDragMode; }
    bool IsCursorUpper() const { return FIsCursorUpper; }
    bool IsDropUpper() const { return FIsDropUpper; }
    // The nesting indent of one layer-set level for the current list type.
    int32_t NestIndent() const;

    // The layer-list forms of the drop tests: into the set of row Index,
    // and the move of the selected layers next to row Index.
    using TQsListView::CanDropItem;
    using TQsListView::CanMoveItem;
    bool CanDropItem(int32_t Index, int32_t SrcIndex, bool Upper);
    bool CanMoveItem(int32_t Index, int32_t SrcIndex, bool Upper);

    // The drag of the selected item(s) onto a document window.
    QMimeData* CreateDragMimeData() override;

    // ---- the list view contract ----
    using TQsListView::DuplicateItem;
    int32_t GetItemCount() override;
    void SetItemCount(int32_t Value) override;
    void GetItemName(int32_t Index, std::string& Name) override;
    bool SetItemName(int32_t Index, const std::string& Name) override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    int32_t GetSelectIndex() override;
    void SetSelectIndex(int32_t Value) override;
    bool CanMoveItem(int32_t Index, int32_t SrcIndex) override;
    bool CanAppendItem(TQsListView& Source, int32_t SrcIndex) override;
    bool CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) override;
    bool CanDeleteItem(int32_t Index) override;
    bool CanDuplicateItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool MoveItem(int32_t Index, int32_t SrcIndex, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    void SetItemSize(TSize Size) override;
    void GetIconSize(int32_t Index, TSize& Size) override;
    TListViewArea GetAreaAt(int32_t X, int32_t Y) override;
    int32_t GetInsertPosAt(int32_t X, int32_t Y) override;
    TListViewItemStatus GetItemState(int32_t Index) override;
    void DrawItemsNormal() override;
    void DrawListItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) override;
    void DrawTextItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    void DragOver(TQsListView& Source, int32_t X, int32_t Y, TListDragState State, bool& Accept) override;
    void DragDrop(TQsListView& Source, int32_t X, int32_t Y) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // The left press's own gestures; true when the base press must not follow.
    bool leftPress(const QPoint& P, Qt::KeyboardModifiers mods);
    void rightPress(const QPoint& P, Qt::KeyboardModifiers mods);
    void eyePress(int32_t layer, Qt::KeyboardModifiers mods);
    void eyeDragOver(int32_t X, int32_t Y);
    // Ends an eye drag: one recorded operation when recording is allowed
    // and anything changed, else the visibility at the press put back.
    void endEyeDrag(bool record);
    // The expand zone of a row, in cell coordinates [x0, x1).
    void expandZone(int32_t Index, int32_t& x0, int32_t& x1);
    // A pending canvas move recorded before a layer command; false when the
    // document refused it.
    bool commitCanvasMove();
    // After an operation that changed the document: modified, the changed
    // box merged and shown, the merge thread started.
    void documentChanged();
    // Repaint of the document after a visibility change, without marking
    // it modified.
    void visibilityShown();
    void setLayerVisibleUnrecorded(int32_t layer, bool visible);
    void DrawDropTarget(int32_t Index);
    void DrawLayerDragPos();
    // The cell x where a row's name part starts for the current type.
    int32_t rowContentLeft(int32_t Index);

    TDrawWindow* FDrawWindow = nullptr;
    TPaper* FPaper = nullptr;
    int32_t FDropTarget = -1;
    bool FIsCursorUpper = false;
    bool FIsDropUpper = false;
    // Every layer's visibility when an eye drag began (its undo data).
    std::vector<uint8_t> FBackup;
    // One flag per layer index: crossed by the current eye drag.
    std::vector<uint8_t> FTargetList;
    TLayerListDragMode FDragMode = dmNone;
    bool FVisible = false;
    bool FLink = false;
    // The layer the last left press chose (a double click acts on it).
    int32_t FPressedLayer = -1;
};
