// The masks pane's list: the masks (stored selections) of one document
// window's document, one of them active. Like the layer list it holds no
// data: every question goes to the document, every change is one recorded
// document operation, so that it can be undone and replays.
//
// Besides selecting, reordering, duplicating, deleting and renaming, a
// click with a modifier combines the pressed mask into the active one:
// Shift adds, Shift+Alt keeps the common part, Alt takes away and Ctrl
// copies. A right click on another mask offers the same four as a menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panels/QsLV.h"

class CMaskData;
class TDrawWindow;
class TPaper;
enum eMaskAddType : uint8_t;

class TMaskListView : public TQsListView {
public:
    explicit TMaskListView(QWidget* parent = nullptr);
    ~TMaskListView() override;

    // ---- binding ----
    void Attach(TDrawWindow* DrawWindow);
    // Unbinds and answers the window that was bound.
    TDrawWindow* Detach();
    TDrawWindow* DrawWindow() const { return FDrawWindow; }
    TPaper* Paper() const { return FPaper; }
    TNotifyEvent OnChangeManager;

    // ---- questions ----
    // Whether the bound window lets the document change now.
    bool CanEdit();
    CMaskData* GetItemRef(int32_t Index);
    CMaskData* GetSelectItemRef();
    // The edge of the largest mask preview of the current list type.
    int32_t PreviewMax();

    // Combines mask Index into the active mask by type, recorded; the
    // document is marked modified and the marching ants are drawn again.
    bool CombineItem(int32_t Index, eMaskAddType Type);

    // The combine menu of a right click: the captions in item order (their
    // types are matNew, matAdd, matSub, matAnd) and the point in global
    // coordinates; answers the chosen item, -1 for none. The default shows
    // a popup menu at the point; tests answer it themselves.
    using TCombineMenu = std::function<int32_t(const std::vector<std::string>& captions, const QPoint& at)>;
    TCombineMenu OnCombineMenu;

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
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    // A pending canvas move recorded first; false when the document refused.
    bool commitCanvasMove();
    // After a recorded change of the mask list: the document marked
    // modified and the marching ants drawn again.
    void masksChanged();
    void rightPress(const QPoint& P);
    int32_t showCombineMenu(const std::vector<std::string>& captions, const QPoint& at);

    TDrawWindow* FDrawWindow = nullptr;
    TPaper* FPaper = nullptr;
    // Set during a press the view handles itself: every item then reports
    // the reserved area, so the base press neither selects nor deletes.
    bool FIgnoreAreaType = false;
};
