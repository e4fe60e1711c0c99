// The rulers pane's list: the rulers of one document window's document, top
// first, each with its kind's picture and its title. The view holds no ruler
// data: activating, showing and hiding, reordering and renaming are recorded
// document operations, and a double click on a ruler's name band opens the
// ruler option dialog of the window. The list tells whether the active
// ruler is shown as selected by its selection preview: a click below the
// last ruler hides the active ruler and turns the preview off.
#pragma once

#include <cstdint>

#include "panels/QsLV.h"

class TDrawWindow;
class TPaper;
class TRulerData;

class TRulerListView : public TQsListView {
public:
    explicit TRulerListView(QWidget* parent = nullptr);

    // ---- binding ----
    void Attach(TDrawWindow* DrawWindow);
    TDrawWindow* Detach();
    TDrawWindow* DrawWindow() const { return FDrawWindow; }
    TPaper* Paper() const { return FPaper; }
    TNotifyEvent OnChangeManager;

    bool CanEdit();
    TRulerData* GetItemRef(int32_t Index);
    TRulerData* GetSelectItemRef();
    // Mirrors the document's selection without any event (the palette
    // follows the document with it).
    void SetSelectPreviewIndex(int32_t Value);
    // The selection the view shows, as the last gesture or mirror left it.
    int32_t SelectIndexField() const { return FSelectIndex; }
    // The name box over a ruler: no gesture of the list opens it, a command
    // may.
    using TQsListView::ShowNameEditBox;

    // The drag of the selected item(s) onto a document window.
    QMimeData* CreateDragMimeData() override;

    // ---- the list view contract ----
    using TQsListView::CanMoveItem;
    using TQsListView::DuplicateItem;
    int32_t GetItemCount() override;
    void GetItemName(int32_t Index, std::string& Name) override;
    bool SetItemName(int32_t Index, const std::string& Name) override;
    TListViewItemTypes GetItemType(int32_t Index) override;
    int32_t GetSelectIndex() override;
    void SetSelectIndex(int32_t Value) override;
    bool CanMoveItem(int32_t Index, int32_t SrcIndex) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool MoveItem(int32_t Index, int32_t SrcIndex, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;
    bool EditItemValue(int32_t Index) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    void GetIconSize(int32_t Index, TSize& Size) override;
    void DrawListItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) override;
    void DrawTextItem(const TRect& Rect, int32_t Index, TListViewItemStatus State) override;
    void SetItemSize(TSize Size) override;
    // The band of an item's name in view coordinates; false for an item
    // without a rectangle.
    bool GetNameEditRect(int32_t Index, TRect& Rect) override;
    void NameEditKeyDown(int32_t Key) override;
    void NameEditExit() override;
    TListViewArea GetAreaAt(int32_t X, int32_t Y) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool commitCanvasMove();
    // Alt as the press reported it, else as the keyboard holds it now.
    bool altHeld() const;

    TDrawWindow* FDrawWindow = nullptr;
    TPaper* FPaper = nullptr;
    // Set during a press the view handles itself: items then count as a
    // reserved zone for the base handling.
    bool FIgnoreAreaType = false;
    bool FInPress = false;
    Qt::KeyboardModifiers FPressModifiers;
};
