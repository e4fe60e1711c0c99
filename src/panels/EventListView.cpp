/*
 * Collects event codes into rows and draws them from cached pictures. AppendItem either counts a
 * code into the newest row, which FLastItem points to, or adds a row and drops old ones to stay
 * within FCapacity. Because FLastItem is a plain pointer into FList, each place that removes rows
 * also has to clear it when its row goes. DrawItemNormal keeps a finished picture in the row's
 * cell and reuses it until something it was drawn from changes.
 */
#include "panels/EventListView.h"

#include <QEvent>

#include <algorithm>

#include "controls/GlyphMngr.h"
#include "events/eventCode.h"

// Name and picture index are looked up once, when the row is made, and not at each redraw.
TEventItem::TEventItem(int32_t Code)
    : FCode(Code), FName(eventCodeName(Code)), FGlyph(eventCodeImageIndex(Code)),
      FStroke(Code == ecLayer_Draw_Stroke) {}

TEventListView::TEventListView(QWidget* parent) : TQsListView(parent) {
    FSupportTypes = {lvListS, lvListM, lvListL, lvText};
    FItemSizes[lvIconS] = {16, 16};
    FItemSizes[lvIconM] = {24, 24};
    FItemSizes[lvIconL] = {32, 32};
    FItemSizes[lvListS] = {20, 20};
    FItemSizes[lvListM] = {24, 24};
    FItemSizes[lvListL] = {32, 32};
    FItemSizes[lvText] = {20, 20};
    FList.reserve(size_t(FCapacity));
    SetSupportCommand({lvcSelect});
    SetListType(lvListM);
    setIgnoreMouseEvent(true);
}

TEventListView::~TEventListView() {
    FLastItem = nullptr;
    FList.clear();
}

// Returns null outside the list, which covers the -1 used for no row.
const TEventItem* TEventListView::Item(int32_t Index) const {
    return Index >= 0 && Index < int32_t(FList.size()) ? FList[size_t(Index)].get() : nullptr;
}

bool TEventListView::AppendItem(int32_t Code) {
    // Appending is off until setCanAppend(true) is called.
    if (!FCanAppend || FCapacity <= 0) return false;
    // Codes that only step back or switch what is current say nothing a
    // reader of the log needs.
    if (Code == ecNop || Code == ecEvent_Undo || Code == ecLayer_Property_Activate ||
        Code == ecMask_Property_Activate)
        return true;
    // Tested before the general case so that strokes skip its update on each repeat. The position
    // is updated at counts 10, 20, 30 and so on.
    if (FLastItem && FLastItem->FStroke && Code == ecLayer_Draw_Stroke) {
        // Strokes come in long runs: the row is brought into sight only now
        // and then.
        ++FLastItem->FCount;
        if (FLastItem->FCount % 10 == 0) UpdateDisplayPosition(true);
        return true;
    }
    // Merging looks at the newest row alone: codes A, B, A give three rows. The codes skipped
    // above leave FLastItem as it is, so they do not break a run.
    if (FLastItem && FLastItem->FCode == Code) {
        ++FLastItem->FCount;
        UpdateDisplayPosition(true);
        return true;
    }
    auto item = std::make_unique<TEventItem>(Code);
    if (int32_t(FList.size()) >= FCapacity) {
        // Makes room for the new row as well: with 10 rows and a capacity of 10, one is dropped,
        // and the push brings the list back to 10.
        const size_t drop = FList.size() - size_t(FCapacity) + 1;
        for (size_t i = 0; i < drop; ++i)
            if (FList[i].get() == FLastItem) FLastItem = nullptr;
        FList.erase(FList.begin(), FList.begin() + ptrdiff_t(drop));
    }
    // The raw pointer stays valid after the move, since the vector holds pointers and the item
    // itself does not change its address.
    FLastItem = item.get();
    FList.push_back(std::move(item));
    SelectItem(int32_t(FList.size()) - 1, true);
    return true;
}

void TEventListView::Clear() {
    while (!FList.empty()) FList.pop_back();
    // The pointer and both indexes are reset before the display is updated, so that it does not
    // work with rows that are gone.
    FLastItem = nullptr;
    FSelectIndex = -1;
    FLastIndex = -1;
    UpdateDisplayPosition(true);
}

// Lowering the capacity from 10 to 4 with 10 rows drops the first 6, and rows 6 to 9 become 0 to
// 3. At 0 the list is emptied and AppendItem refuses new codes.
void TEventListView::setCapacity(int32_t Value) {
    Value = std::max(0, std::min(Value, MaxCapacity));
    if (Value == FCapacity) return;
    if (int32_t(FList.size()) > Value) {
        const size_t drop = FList.size() - size_t(Value);
        for (size_t i = 0; i < drop; ++i)
            if (FList[i].get() == FLastItem) FLastItem = nullptr;
        FList.erase(FList.begin(), FList.begin() + ptrdiff_t(drop));
    }
    FCapacity = Value;
    FList.reserve(size_t(Value));
    // Brings both indexes into the shortened list, or to -1 when it is empty, before the newest
    // row is selected.
    FSelectIndex = std::min(FSelectIndex, int32_t(FList.size()) - 1);
    FLastIndex = std::min(FLastIndex, int32_t(FList.size()) - 1);
    SelectItem(int32_t(FList.size()) - 1, true);
    // With no rows the index passed above is -1, so the empty list is drawn explicitly.
    if (FList.empty()) {
        DrawItems();
        UpdateDisplayPosition(true);
    }
}

int32_t TEventListView::GetItemCount() {
    return int32_t(FList.size());
}

void TEventListView::GetItemName(int32_t Index, std::string& Name) {
    const TEventItem* it = Item(Index);
    if (!it) {
        Name.clear();
        return;
    }
    // A single event shows its plain name; three in a row show the name followed by × 3.
    Name = it->FCount < 2 ? it->FName : it->FName + " × " + std::to_string(it->FCount);
}

void TEventListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                     TListViewItemStatus) {
    const TEventItem* it = Item(Index);
    TQsGlyphManager* glyphs = GlobalGlyphManager();
    if (!it || !glyphs) return;
    const TMemoryGraphic& g = glyphs->GetGlyphs(it->FGlyph, gsNone);
    // Centres the picture: 24 pixels in a 32 pixel cell leave 4 on either side.
    const int32_t x = Rect.x0 + (Rect.x1 - Rect.x0 - g.Width()) / 2;
    const int32_t y = Rect.y0 + (Rect.y1 - Rect.y0 - g.Height()) / 2;
    Image.BlendImage(x, y, g.Width(), g.Height(), g, 0, 0, lerpChannel, blendKeep);
}

void TEventListView::DrawItemNormal(int32_t Index, TListViewItemStatus State) {
    TEventItem* it = Index >= 0 && Index < int32_t(FList.size()) ? FList[size_t(Index)].get() : nullptr;
    if (!it || FUseCheckBoard) {
        TQsListView::DrawItemNormal(Index, State);
        return;
    }
    std::string name;
    GetItemName(Index, name);
    TEventItem::TCell& c = it->FCell;
    const int32_t w = FWork.Width(), h = FWork.Height();
    // Compares what the picture depends on. The repeat count is part of the name, so a counted row
    // is drawn anew. Colours and fonts are not compared; changeEvent discards the pictures for
    // those.
    const bool same = c.image && c.image->Width() == w && c.image->Height() == h && c.name == name &&
                      c.state == State.bits() && c.type == FType && c.preview == FUseSelectPreview;
    if (same) {
        TRect r;
        GetGridItemRect(Index, r);
        FImage.BlendImage(r.x0, r.y0, w, h, *c.image, 0, 0, blendReplace, blendReplace);
        return;
    }
    TQsListView::DrawItemNormal(Index, State);
    if (!c.image) c.image = std::make_unique<TMemoryGraphic>();
    if (!c.image->SetSize(w, h)) {
        // The row is already drawn at this point. Without a picture, the next call simply draws it
        // in full again.
        c.image.reset();
        return;
    }
    c.image->BlendImage(0, 0, w, h, FWork, 0, 0, blendReplace, blendReplace);
    c.name = std::move(name);
    c.state = State.bits();
    c.type = FType;
    c.preview = FUseSelectPreview;
}

void TEventListView::forgetCells() {
    // Dropping the image is enough, because the comparison in DrawItemNormal fails without one.
    for (auto& it : FList) it->FCell.image.reset();
}

void TEventListView::changeEvent(QEvent* e) {
    // New system colours or fonts change every row.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange ||
        e->type() == QEvent::StyleChange)
        forgetCells();
    TQsListView::changeEvent(e);
}

// This and the next two refuse what the base class offers for editing. Rows change through
// AppendItem, Clear and setCapacity.
bool TEventListView::CreateItem(bool) {
    return false;
}
bool TEventListView::DeleteItem(int32_t, bool) {
    return false;
}
bool TEventListView::DuplicateItem(TQsListView&, int32_t, int32_t, bool) {
    return false;
}
