// The screentone view: the tone presets and the current tone's offset, zoom
// and invert flag, which the tone options edit.
#include <algorithm>

#include "panels/PresetLV.h"
#include "panels/QsPop.h"

TToneListView::TToneListView(QWidget* parent) : TQsListView(parent) {
    for (int t = lvIconS; t <= lvDropMulti; ++t) FSupportTypes.include(TListViewType(t));
    FBackground = clWindow32;
    FBody = clWindowText32;
    SetListType(lvIconM);
}

TToneListView::~TToneListView() = default;

// The manager is borrowed, and null leaves an empty list. It must be stored before the selection
// is read, as GetSelectIndex asks the manager.
void TToneListView::Attach(CToneMngr* manager) {
    FManager = manager;
    const int32_t s = GetSelectIndex();
    FLastIndex = FSupportCommand.contains(lvcSelect) && IsValidIndex(s) ? s : (GetItemCount() > 0 ? 0 : -1);
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

// Hands the borrowed pointer back, or null if none was attached; nothing is freed.
CToneMngr* TToneListView::Detach() {
    CToneMngr* old = FManager;
    FManager = nullptr;
    FLastIndex = -1;
    UpdateDisplayPosition(true);
    return old;
}

int32_t TToneListView::GetItemCount() {
    return FManager ? FManager->count() : 0;
}

bool TToneListView::IsValidIndex(int32_t Index) {
    return FManager && FManager->isValidIndex(Index);
}

TListViewItemTypes TToneListView::GetItemType(int32_t) {
    return {};
}

// The last remaining tone cannot be deleted, so DeleteItem always has an entry left to select.
bool TToneListView::CanDeleteItem(int32_t Index) {
    return TQsListView::CanDeleteItem(Index) && GetItemCount() > 1;
}

// The cast is unchecked, so the manager attached here must hold only patterns of type CPat8.
CPat8* TToneListView::GetItemRef(int32_t Index) const {
    return FManager ? static_cast<CPat8*>(FManager->getPattern(Index)) : nullptr;
}

void TToneListView::GetItemName(int32_t Index, std::string& Name) {
    const CPat8* p = GetItemRef(Index);
    Name = p ? p->Fname : std::string();
}

bool TToneListView::SetItemName(int32_t Index, const std::string& Name) {
    CPat8* p = GetItemRef(Index);
    if (!p || GetItemType(Index).contains(lviFixedName)) return false;
    // The same name counts as success but neither marks the set modified nor raises the change
    // event.
    if (p->Fname != Name) {
        p->setName(Name);
        SetModified(true);
        DoChange();
    }
    return true;
}

int32_t TToneListView::GetSelectIndex() {
    return FManager && FSupportCommand.contains(lvcSelect) ? FManager->curIndex() : -1;
}

void TToneListView::SetSelectIndex(int32_t Value) {
    if (!IsValidIndex(Value)) return;
    // A list that supports selecting moves the manager's current index. One that does not leaves
    // the index alone and puts a copy of the picked tone in place of the current entry.
    if (FSupportCommand.contains(lvcSelect))
        FManager->setCurPat(Value);
    else
        SetSelectItem(*GetItemRef(Value));
    FLastIndex = Value;
    DoChange();
}

CPat8* TToneListView::GetSelectItemRef() const {
    return FManager ? FManager->getActiveTone() : nullptr;
}

namespace {

std::unique_ptr<CPat8> copyPattern(const CPat8& src) {
    // The kind must be tested before the cast. A tone goes through its own copy function so that
    // the copy is a tone again.
    if (src.objType == potTone) return CPat8Tone::copyOf(static_cast<const CPat8Tone&>(src));
    return CPat8::copyOf(src);
}

} // namespace

bool TToneListView::SetSelectItem(const CPat8& source) {
    if (!FManager || !FManager->hasCurPat()) return false;
    const int32_t i = FManager->curIndex();
    // The current entry given as its own source is already in place, and replacing it would only
    // mark the set modified.
    if (FManager->getPattern(i) == &source) return true;
    // A tone and an image pattern differ in kind, so the entry is replaced
    // by a copy rather than copied into.
    if (FManager->insertPattern(i, copyPattern(source)) < 0) return false;
    // The copy went in at i and pushed the old entry to i + 1: with i = 2 the copy is at 2 and the
    // old one, now at 3, is removed. Inserting first keeps the old entry if the insertion fails.
    FManager->deletePattern(i + 1);
    // The current index is set again, so that it names the copy after the insertion and the
    // deletion.
    FManager->setCurPat(i);
    SetModified(true);
    DoChange();
    return true;
}

// Gives the manager's working copy of the current tone, or null when the list does not support
// selecting.
CPat8* TToneListView::AliasRef() const {
    if (!FManager || !FSupportCommand.contains(lvcSelect)) return nullptr;
    CPatObj* m = FManager->modifiedPattern();
    return m ? static_cast<CPat8*>(m) : nullptr;
}

bool TToneListView::SetAliasAttr(TPoint Offset, int32_t Scale, bool Invert) {
    CPat8* cur = FManager ? FManager->getActiveTone() : nullptr;
    if (!cur) return false;
    // False here means nothing changed, so no event is raised and the set is not marked modified.
    if (cur->ofs.x == Offset.x && cur->ofs.y == Offset.y && cur->zoom == Scale && cur->Fnega == Invert)
        return false;
    // Kept for the test below, which compares it with the zoom the tone really holds after
    // setZoom, not with Scale.
    const int32_t oldZoom = cur->zoom;
    cur->ofs = Offset;
    cur->setZoom(Scale);
    cur->Fnega = Invert;
    // Only a new zoom needs the working copy built again; offset and
    // invert flag are taken over as they are.
    if (cur->zoom == oldZoom)
        FManager->updateModifiedPatParam();
    else
        FManager->makeModifiedTone();
    SetModified(true);
    DoChange();
    return true;
}

bool TToneListView::AppendItem(std::unique_ptr<CPat8> pattern, bool Select) {
    if (!FManager) return false;
    const int32_t i = FManager->appendPattern(std::move(pattern));
    if (i < 0) return false;
    SetModified(true);
    SelectItem(i, Select);
    return true;
}

// Any index outside the set appends instead. The pattern is passed by value, so it is freed when a
// fixed row refuses it.
bool TToneListView::InsertItem(int32_t Index, std::unique_ptr<CPat8> pattern, bool Select) {
    if (!FManager) return false;
    if (!IsValidIndex(Index)) return AppendItem(std::move(pattern), Select);
    if (GetItemType(Index).contains(lviFixedIndex)) return false;
    if (FManager->insertPattern(Index, std::move(pattern)) < 0) return false;
    SetModified(true);
    SelectItem(Index, Select);
    return true;
}

bool TToneListView::DeleteItem(int32_t Index, bool Select) {
    if (!CanDeleteItem(Index)) return false;
    // Read before the deletion. With five tones and 4 selected, deleting 4 leaves a count of four
    // and selects 3.
    const int32_t s = GetSelectIndex();
    if (!FManager->deletePattern(Index)) return false;
    SetModified(true);
    SelectItem(selectionAfterDelete(s, Index, GetItemCount()), Select);
    UpdateDisplayPosition(true);
    return true;
}

bool TToneListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) {
    auto* target = dynamic_cast<TToneListView*>(&Target);
    const CPat8* src = GetItemRef(SrcIndex);
    if (!target || !src || !target->CanDuplicateItem(Index, *this, SrcIndex)) return false;
    // The copy is finished before the target changes, so the source may lie in the same list even
    // though the insertion shifts its entries.
    auto copy = copyPattern(*src);
    if (!copy) return false;
    return target->InsertItem(Index, std::move(copy), Select);
}

// The hook does the making; without one, or if it answers false, the list is left as it is.
// Selecting the current index afterwards brings the view in step with what the hook did.
bool TToneListView::CreateItem(bool Select) {
    auto& hook = presetViewHooks().newItem;
    if (!hook || !hook(*this, pkTone, Select)) return false;
    SelectItem(GetSelectIndex(), Select);
    return true;
}

bool TToneListView::EditItemValue(int32_t Index) {
    auto& hook = presetViewHooks().editItem;
    if (!IsValidIndex(Index) || !hook) return false;
    const bool ok = hook(*this, pkTone, Index);
    // The current tone is selected again, not Index, and also when the editor was cancelled.
    SelectItem(GetSelectIndex(), true);
    return ok;
}

void TToneListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                    TListViewItemStatus State) {
    const CPat8* p = GetItemRef(Index);
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    if (!p || w < 1 || h < 1) return;
    // A highlighted cell is painted over with the window colour first, as the multiply below would
    // otherwise mix the highlight into the tone.
    if (State.contains(lviSelect) || State.contains(lviDragTarget))
        Image.FillRectangle(Rect, clWindow32, blendReplace, blendReplace);
    // The scratch image is kept between calls and resized only for a new cell size; if that fails
    // the cell gets no preview.
    if ((FPreview.m_dwWidth != w || FPreview.m_dwHeight != h) && !FPreview.Resize(w, h)) return;
    FPreview.PixelFill(0xFFFFFFFFu);
    p->drawPreview(FPreview, sBox{0, 0, w, h});
    // Every pixel is made opaque, whatever alpha drawPreview left, so that the blend takes the
    // preview at full strength.
    for (int32_t y = 0; y < h; ++y) {
        sBGRA* row = FPreview.pixelAt(0, y);
        for (int32_t x = 0; x < w; ++x) row[x].A = 255;
    }
    // Multiplied: white keeps the cell's colour, the dots darken it.
    Image.BlendImage(Rect.x0, Rect.y0, w, h, reinterpret_cast<const TColor32*>(FPreview.seek(0, 0)), 0, 0, w,
                     h, blendMultiply, blendKeep);
}

// Frame and inset are always on here; the highlight appears only where selecting is supported.
void TToneListView::SetSupportCommand(TListViewCommandTypes Value) {
    FSupportCommand = Value;
    FBorder = FPadding = true;
    FHilight = Value.contains(lvcSelect);
    DrawItems();
}

bool TToneListView::CreatePopupForm() {
    // A panel that exists already is kept, and false tells the caller that no new one was made.
    if (FPopupForm) return false;
    auto& hook = presetViewHooks().createPopup;
    FPopupForm = hook ? hook(*this, pkTone) : nullptr;
    return FPopupForm != nullptr;
}

bool TToneListView::DestroyPopupForm() {
    if (!FPopupForm) return false;
    auto& hook = presetViewHooks().destroyPopup;
    if (hook) hook(FPopupForm, pkTone);
    FPopupForm = nullptr;
    return true;
}

// The cast yields null for no panel or one of another class, and then only the base handling runs.
void TToneListView::PopupListChange(TQsListView& Sender) {
    // The panel's attribute row follows every selection made in it.
    if (auto* f = dynamic_cast<TPresetPopupForm*>(FPopupForm)) f->ReadToneAttr();
    TQsListView::PopupListChange(Sender);
}

bool TToneListView::GetModified() {
    return FManager ? FManager->Modified() : TQsListView::GetModified();
}

// Both the manager's flag and the view's are set, so GetModified still has an answer after the
// manager is detached.
void TToneListView::SetModified(bool Value) {
    if (FManager) FManager->setModified(Value);
    TQsListView::SetModified(Value);
}
