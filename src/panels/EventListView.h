// The event log: while a recording is played back, each played event code
// becomes a row with its picture and name; runs of one code merge into one
// row with a repeat count. The log is read-only for the user and keeps at
// most a bounded number of rows, dropping the oldest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panels/QsLV.h"

class TEventItem {
public:
    explicit TEventItem(int32_t Code);
    int32_t FCode;
    std::string FName;
    int32_t FGlyph;
    bool FStroke;
    int32_t FCount = 1;

    // The row as last drawn, with what it was drawn from: a refresh copies
    // the rows that did not change instead of laying out their text again.
    struct TCell {
        std::unique_ptr<TMemoryGraphic> image;
        std::string name;
        uint32_t state = 0;
        TListViewType type = lvListM;
        bool preview = true;
    };
    TCell FCell;
};

class TEventListView : public TQsListView {
public:
    // The most rows the log can be asked to keep.
    static constexpr int32_t MaxCapacity = 50;

    explicit TEventListView(QWidget* parent = nullptr);
    ~TEventListView() override;

    // Adds a played code (or counts it into the last row); false when the
    // log is switched off or holds no rows.
    bool AppendItem(int32_t Code);
    void Clear();
    int32_t Capacity() const { return FCapacity; }
    // Clamped to 0 .. MaxCapacity; the oldest rows beyond it go.
    void setCapacity(int32_t Value);
    bool CanAppend() const { return FCanAppend; }
    void setCanAppend(bool v) { FCanAppend = v; }
    const TEventItem* Item(int32_t Index) const;

    using TQsListView::DuplicateItem;
    int32_t GetItemCount() override;
    void GetItemName(int32_t Index, std::string& Name) override;
    void DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                         TListViewItemStatus State) override;
    void DrawItemNormal(int32_t Index, TListViewItemStatus State) override;
    bool CreateItem(bool Select) override;
    bool DeleteItem(int32_t Index, bool Select) override;
    bool DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void forgetCells();
    std::vector<std::unique_ptr<TEventItem>> FList;
    TEventItem* FLastItem = nullptr;
    bool FCanAppend = false;
    int32_t FCapacity = 10;
};
