// The colour swatch view and what every preset view shares.
#include <QResizeEvent>

#include <algorithm>
#include <cstdio>

#include "controls/ColorMngr.h"
#include "controls/ColorPickerDlg.h"
#include "panels/PresetLV.h"

// One table serves all callers; it is built at the first call and handed out by reference, so
// assigning to its members installs the hooks. The views test a hook before they call it.
TPresetViewHooks& presetViewHooks() {
    static TPresetViewHooks hooks;
    return hooks;
}

// count is the number left after the deletion. With 3 selected, deleting 1 gives 2. Deleting the
// selected entry keeps the index, which then names the next entry; if it was the last, as 4 of
// five, min(4, 3) gives 3. An emptied list gives -1.
int32_t selectionAfterDelete(int32_t selected, int32_t index, int32_t count) {
    if (selected > index) return selected - 1;
    return std::min(selected, count - 1);
}

namespace {

TColor32 opaque(TColor32 c) {
    c.A = 255;
    return c;
}

// The colour is written only when the dialog is accepted. Alpha is left out of the choice: the
// dialog starts from an opaque colour and the result gets 255.
bool pickColour(TColor32& colour, QWidget* owner) {
    TColorPickerValue v = color32ToPickerColor(opaque(colour));
    if (!colorPickerDialog(v, owner)) return false;
    colour = pickerColorToColor32(v, 255);
    return true;
}

} // namespace

TSwatchListView::TSwatchListView(QWidget* parent)
    : TQsListView(parent), FOwned(std::make_unique<TSwatchMngr>()), FSelectItem(color32(0, 0, 0, 255)) {
    // FManager is the manager in use; FOwned holds it as well only while the view owns it.
    FManager = FOwned.get();
    FItemSizes = {TSize{12, 12}, TSize{16, 16}, TSize{24, 24}, TSize{20, 20}, TSize{24, 24},
                  TSize{24, 24}, TSize{20, 20}, TSize{0, 0},   TSize{0, 0},   TSize{0, 0}};
    for (int t = lvIconS; t <= lvText; ++t) FSupportTypes.include(TListViewType(t));
    SetListType(lvIconS);
}

TSwatchListView::~TSwatchListView() = default;

// Takes over the manager and frees one owned before. Null is replaced by a new manager, so the
// view still has one to work on.
void TSwatchListView::Attach(std::unique_ptr<TSwatchMngr> manager) {
    if (!manager) manager = std::make_unique<TSwatchMngr>();
    FOwned = std::move(manager);
    FManager = FOwned.get();
    attached();
}

void TSwatchListView::AttachShared(TSwatchMngr* manager) {
    if (!manager) {
        Attach(nullptr);
        return;
    }
    // The view's own manager is freed. The shared one stays with the caller, who must keep it
    // alive until the view is given another or detached.
    FOwned.reset();
    FManager = manager;
    attached();
}

void TSwatchListView::attached() {
    const int32_t s = GetSelectIndex();
    FLastIndex = FSupportCommand.contains(lvcSelect) && IsValidIndex(s) ? s : (GetItemCount() > 0 ? 0 : -1);
    // A selection that is valid in the new set is kept: index 7 survives in a set of ten, but
    // falls back to 0 in a set of five and to -1 in an empty one.
    if (!IsValidIndex(FSelectIndex)) FSelectIndex = GetItemCount() > 0 ? 0 : -1;
    writeLayout();
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

// The result is null if the manager was shared, since FOwned is empty then. A new manager takes
// its place at once, so the view can be used further.
std::unique_ptr<TSwatchMngr> TSwatchListView::Detach() {
    auto old = std::move(FOwned);
    FOwned = std::make_unique<TSwatchMngr>();
    FManager = FOwned.get();
    FSelectIndex = -1;
    FLastIndex = -1;
    UpdateDisplayPosition(true);
    return old;
}

// Stores the view's cell size and its columns and rows in the manager. Attaching and resizing both
// call it, so the stored layout follows the view.
void TSwatchListView::writeLayout() {
    if (!FManager) return;
    FManager->FItemSize = GetItemSize();
    FManager->FRepeatSize = {GetColumnCount(), GetRowCount()};
}

void TSwatchListView::resizeEvent(QResizeEvent* e) {
    // The base class goes first, so that the columns and rows written next belong to the new size.
    TQsListView::resizeEvent(e);
    writeLayout();
}

void TSwatchListView::SetItemSize(TSize Size) {
    TQsListView::SetItemSize(Size);
    if (FManager) FManager->FItemSize = GetItemSize();
}

void TSwatchListView::SetSupportCommand(TListViewCommandTypes Value) {
    FSupportCommand = Value;
    // Swatches are bare colour cells: no frame, no inset, no highlight.
    FPadding = FBorder = FHilight = false;
    DrawItems();
}

int32_t TSwatchListView::GetItemCount() {
    return FManager ? FManager->ItemCount() : 0;
}

// A missing swatch gives black with zero alpha, unlike a stored opaque black.
TColor32 TSwatchListView::ItemColor(int32_t Index) const {
    const TSwatchItem* item = FManager ? FManager->GetItem(Index) : nullptr;
    return item ? item->FColor : color32(0, 0, 0, 0);
}

// The name is fixed because GetItemName derives it from the colour; there is no text to edit.
TListViewItemTypes TSwatchListView::GetItemType(int32_t) {
    return {lviFixedName};
}

void TSwatchListView::GetItemName(int32_t Index, std::string& Name) {
    Name.clear();
    if (!IsValidIndex(Index)) return;
    const TColor32 c = ItemColor(Index);
    char buf[40];
    // Three digits each: red 5, green 40 and blue 255 give "R 005, G 040, B 255".
    std::snprintf(buf, sizeof buf, "R %3.3d, G %3.3d, B %3.3d", int(c.R), int(c.G), int(c.B));
    Name = buf;
}

void TSwatchListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                      TListViewItemStatus) {
    if (!IsValidIndex(Index)) return;
    const TColor32 c = opaque(ItemColor(Index));
    Image.FillRectangle(Rect, c, blendReplace, blendReplace);
    if (Index == GetSelectIndex()) {
        // The colour's own inverse stays visible on any swatch.
        const TColor32 inv = color32(uint8_t(255 - c.B), uint8_t(255 - c.G), uint8_t(255 - c.R), 255);
        Image.DrawRectangle(Rect, 1, inv, blendReplace, blendReplace);
    }
}

// The handler's colour comes first, if it answers true, then the selected swatch, and last black
// with zero alpha.
TColor32 TSwatchListView::DoPutItem() {
    TColor32 c{};
    if (OnPutItem && OnPutItem(*this, c)) return c;
    if (FSupportCommand.contains(lvcSelect) && IsValidIndex(GetSelectIndex()))
        return ItemColor(GetSelectIndex());
    return color32(0, 0, 0, 0);
}

bool TSwatchListView::InsertItem(int32_t Index, TColor32 Colour, bool Select) {
    if (!FManager) return false;
    // An index outside the set means append: with five swatches, 2 inserts before the third, while
    // 5 and -1 both give position 5.
    const int32_t pos = IsValidIndex(Index) ? Index : GetItemCount();
    if (!FManager->InsertItem(pos, Colour)) return false;
    SetModified(true);
    SelectItem(pos, Select);
    return true;
}

bool TSwatchListView::PutItem(int32_t Index, bool Select) {
    const int32_t pos = IsValidIndex(Index) ? Index : GetItemCount();
    FLastIndex = pos;
    // Inserted without selecting, because the next line selects only where the list supports it.
    // Select decides just the display update.
    if (!InsertItem(pos, DoPutItem(), false)) return false;
    if (FSupportCommand.contains(lvcSelect)) SelectItem(pos, true);
    if (Select) UpdateDisplayPosition(true);
    return true;
}

bool TSwatchListView::CreateItem(bool Select) {
    return CreateItem(color32(0, 0, 0, 255), Select);
}

bool TSwatchListView::CreateItem(TColor32 Colour, bool Select) {
    if (!pickColour(Colour, this)) return false;
    return InsertItem(GetItemCount(), Colour, Select);
}

bool TSwatchListView::EditItemValue(int32_t Index) {
    if (!IsValidIndex(Index)) return false;
    TColor32 c = ItemColor(Index);
    if (!pickColour(c, this)) return false;
    SetModified(true);
    // The swatch is looked up after the dialog has closed, so no pointer to it is held while the
    // dialog runs.
    FManager->GetItem(Index)->FColor = c;
    DoChange();
    DrawItems();
    return true;
}

bool TSwatchListView::DeleteItem(int32_t Index, bool Select) {
    if (!FManager || !CanDeleteItem(Index)) return false;
    // Read before the deletion, since selectionAfterDelete needs the index the selection had in
    // the old numbering.
    const int32_t s = GetSelectIndex();
    if (!FManager->DeleteItem(Index)) return false;
    SetModified(true);
    const int32_t count = GetItemCount();
    if (FSupportCommand.contains(lvcSelect)) {
        const int32_t next = selectionAfterDelete(s, Index, count);
        if (IsValidIndex(next))
            SelectItem(next, Select);
        else
            FSelectIndex = -1;
    } else {
        // Without a selection the last row is shifted in the same way: 4 becomes 3 when row 2
        // goes, and an emptied list ends at -1.
        if (FLastIndex > Index) --FLastIndex;
        FLastIndex = std::min(FLastIndex, count - 1);
    }
    UpdateDisplayPosition(true);
    return true;
}

bool TSwatchListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool) {
    auto* target = dynamic_cast<TSwatchListView*>(&Target);
    if (!target || !IsValidIndex(SrcIndex)) return false;
    // The target's own count limits the position, and a target that is not a swatch view has been
    // turned down above.
    const int32_t pos = std::clamp(Index, 0, target->GetItemCount());
    if (!target->CanDuplicateItem(pos, *this, SrcIndex)) return false;
    // A copied swatch is always selected where it lands.
    return target->InsertItem(pos, ItemColor(SrcIndex), true);
}

// Unlike the form with a source index, this one adds the colour DoPutItem supplies.
bool TSwatchListView::DuplicateItem(TQsListView& Target, int32_t Index, bool) {
    auto* target = dynamic_cast<TSwatchListView*>(&Target);
    if (!target) return false;
    const int32_t pos = std::clamp(Index, 0, target->GetItemCount());
    return target->InsertItem(pos, DoPutItem(), true);
}

TColor32 TSwatchListView::SelectColor() {
    if (FSupportCommand.contains(lvcSelect) && IsValidIndex(GetSelectIndex()))
        return ItemColor(GetSelectIndex());
    return FSelectItem;
}

// Overwrites the selected swatch itself, or FSelectItem when there is none. SelectColor tests the
// same condition, so the two must be changed together.
void TSwatchListView::setSelectColor(TColor32 c) {
    if (FSupportCommand.contains(lvcSelect) && IsValidIndex(GetSelectIndex())) {
        FManager->GetItem(GetSelectIndex())->FColor = c;
        DoChange();
        DrawItems();
    } else {
        FSelectItem = c;
    }
}

bool TSwatchListView::CreatePopupForm() {
    if (FPopupForm) return false;
    auto& hook = presetViewHooks().createPopup;
    FPopupForm = hook ? hook(*this, pkSwatch) : nullptr;
    return FPopupForm != nullptr;
}

// The reference is cleared even without a hook, so that CreatePopupForm can open a panel again.
bool TSwatchListView::DestroyPopupForm() {
    if (!FPopupForm) return false;
    auto& hook = presetViewHooks().destroyPopup;
    if (hook) hook(FPopupForm, pkSwatch);
    FPopupForm = nullptr;
    return true;
}

bool TSwatchListView::GetModified() {
    return FManager ? FManager->Modified() : TQsListView::GetModified();
}

// Both flags are set, but GetModified reads the manager's while there is one.
void TSwatchListView::SetModified(bool Value) {
    if (FManager) FManager->setModified(Value);
    TQsListView::SetModified(Value);
}
