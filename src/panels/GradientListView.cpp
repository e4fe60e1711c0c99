// The gradient view: the presets of the gradient tool, their shared
// attribute and the working copy the tool paints with.
#include <algorithm>

#include "panels/PresetLV.h"
#include "panels/QsPop.h"
#include "platform/UiServices.h"

namespace {

// Translates the view's type into the stored one. The names do not line up: gtRadial is stored as
// gtRot and gtCircular as gtGrade. Whatever else comes in is stored as gtLinear.
eGradType gradTypeOf(TGradientType t) {
    switch (t) {
    case gtRadial:
        return gtRot;
    case gtCircular:
        return gtGrade;
    default:
        return gtLinear;
    }
}

// The inverse of gradTypeOf for the two named cases. The rest become gtStandard, so a type outside
// the pairs does not survive a round trip.
TGradientType commonTypeOf(eGradType t) {
    switch (t) {
    case gtRot:
        return gtRadial;
    case gtGrade:
        return gtCircular;
    default:
        return gtStandard;
    }
}

// The rendered preview (BGRA, rows top-down) copied into the cell image.
void copyPreview(TMemoryGraphic& Image, const TRect& Rect, const TMTC& preview) {
    // The caller has already sized the preview to the cell, so the copy is one to one.
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    Image.Copy(Rect.x0, Rect.y0, w, h, reinterpret_cast<const TColor32*>(preview.seek(0, 0)), 0, 0,
               preview.m_dwWidth, preview.m_dwHeight);
}

} // namespace

TGradientListView::TGradientListView(QWidget* parent) : TQsListView(parent) {
    FUseCheckBoard = true;
    // Relies on the enum values from lvIconS to lvDropMulti being consecutive.
    for (int t = lvIconS; t <= lvDropMulti; ++t) FSupportTypes.include(TListViewType(t));
    SetListType(lvIconM);
}

TGradientListView::~TGradientListView() = default;

// The manager is borrowed, not owned. Its shared attribute is unpacked into the four FCommon
// fields that CommonAttr packs again; with a null manager these fields keep their values.
void TGradientListView::Attach(CGradMngr* manager) {
    FManager = manager;
    if (FManager) {
        const SGradAttr a = FManager->CommonAttr();
        FCommonType = commonTypeOf(a.gradType);
        FCommonRound = a.gradMap == gmReturn;
        FCommonInfinity = a.gradRep == grEndless;
        FCommonRepeat = a.gradRepCnt;
    }
    const int32_t s = GetSelectIndex();
    // Starts at the selected row if selecting is supported and the row is valid, otherwise at the
    // first row, or at -1 for an empty list.
    FLastIndex = FSupportCommand.contains(lvcSelect) && IsValidIndex(s) ? s : (GetItemCount() > 0 ? 0 : -1);
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

// Hands the manager back without deleting it. The pointer is cleared before the display update, so
// the view already counts as empty there.
CGradMngr* TGradientListView::Detach() {
    CGradMngr* old = FManager;
    FManager = nullptr;
    FLastIndex = -1;
    UpdateDisplayPosition(true);
    return old;
}

int32_t TGradientListView::ordinaryCount() const {
    if (!FManager) return 0;
    // The special entry is part of the manager's count: 5 entries including it make 4 ordinary
    // ones.
    return FManager->count() - (FManager->hasSpecialGrad() ? 1 : 0);
}

int32_t TGradientListView::GetItemCount() {
    return FManager ? FManager->count() : 0;
}

bool TGradientListView::IsValidIndex(int32_t Index) {
    return FManager && FManager->isValidIndex(Index);
}

// These flags are what SetItemName and InsertItem consult. Without a manager, and for the special
// entry, everything is locked.
TListViewItemTypes TGradientListView::GetItemType(int32_t Index) {
    const TListViewItemTypes all{lviDisableDrag, lviFixedIndex, lviFixedName, lviFixedValue};
    if (!FManager) return all;
    if (FManager->isSpecialIdx(Index)) return all;
    // Without a special entry no row is locked, not even a single one; CanDeleteItem protects the
    // last gradient by itself.
    if (!FManager->hasSpecialGrad()) return {};
    // Beside the special entry a single gradient has nowhere to go and must
    // stay, so that a gradient of the user's always remains.
    return ordinaryCount() > 1 ? TListViewItemTypes{} : TListViewItemTypes{lviFixedIndex};
}

// Index is the destination, so nothing can be moved into the place of the special entry.
bool TGradientListView::CanMoveItem(int32_t Index, int32_t SrcIndex) {
    return TQsListView::CanMoveItem(Index, SrcIndex) && !(FManager && FManager->isSpecialIdx(Index));
}

bool TGradientListView::CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    return TQsListView::CanInsertItem(Index, Source, SrcIndex) &&
           !(FManager && FManager->isSpecialIdx(Index));
}

bool TGradientListView::CanDeleteItem(int32_t Index) {
    // The order matters: without a manager ordinaryCount is 0, so the test ends before FManager is
    // used.
    return TQsListView::CanDeleteItem(Index) && ordinaryCount() > 1 && !FManager->isSpecialIdx(Index);
}

void TGradientListView::GetItemName(int32_t Index, std::string& Name) {
    const CGradObj* g = GetItemRef(Index);
    Name = g ? g->crsg.getName() : std::string();
}

// An unchanged name counts as success but neither marks the set modified nor notifies.
bool TGradientListView::SetItemName(int32_t Index, const std::string& Name) {
    CGradObj* g = GetItemRef(Index);
    if (!g || GetItemType(Index).contains(lviFixedName)) return false;
    if (g->crsg.getName() != Name) {
        g->crsg.setName(Name);
        SetModified(true);
        DoChange();
    }
    return true;
}

CGradObj* TGradientListView::GetItemRef(int32_t Index) const {
    return FManager ? FManager->getGrad(Index) : nullptr;
}

// Copies into the existing object, so pointers to it stay valid. A found gradient implies a
// manager, which is why FManager is not tested separately.
bool TGradientListView::SetItem(int32_t Index, const CGradObj& source) {
    CGradObj* g = GetItemRef(Index);
    if (!g || FManager->isSpecialIdx(Index) || !g->copy(source)) return false;
    SetModified(true);
    DoChange();
    return true;
}

CGradObj* TGradientListView::GetSelectItemRef() const {
    return FManager ? FManager->getActiveGrad() : nullptr;
}

bool TGradientListView::SetSelectItem(const CGradObj& source) {
    if (!FManager || !FManager->hasCurGrad()) return false;
    return SetItem(FManager->curIndex(), source);
}

int32_t TGradientListView::GetSelectIndex() {
    // A view that does not support selecting reports -1, even if the manager has a current
    // gradient.
    return FManager && FSupportCommand.contains(lvcSelect) ? FManager->curIndex() : -1;
}

void TGradientListView::SetSelectIndex(int32_t Value) {
    if (!IsValidIndex(Value)) return;
    // With selecting supported, the current index moves. Otherwise the current gradient stays
    // where it is and receives the contents of the chosen preset.
    if (FSupportCommand.contains(lvcSelect))
        FManager->setCurGrad(Value);
    else
        SetSelectItem(*FManager->getGrad(Value));
    // Comes after the current gradient was switched or overwritten, so that AliasRef does not go
    // on giving the previous working copy.
    FManager->makeModifiedGrad();
    FLastIndex = Value;
    DoChange();
}

// Takes ownership of the gradient. A negative index from the manager means it was not added, and
// the set is then not marked modified.
bool TGradientListView::AppendItem(std::unique_ptr<CGradObj> gradient, bool Select) {
    if (!FManager) return false;
    const int32_t i = FManager->appendGrad(std::move(gradient));
    if (i < 0) return false;
    SetModified(true);
    SelectItem(i, Select);
    return true;
}

bool TGradientListView::InsertItem(int32_t Index, std::unique_ptr<CGradObj> gradient, bool Select) {
    if (!FManager) return false;
    // An index outside the list means appending: with 4 entries, index 4 puts the gradient at the
    // end. Duplicating to the item count relies on this.
    if (!IsValidIndex(Index)) return AppendItem(std::move(gradient), Select);
    // A locked row must not be pushed along. The gradient is then freed with the parameter.
    if (GetItemType(Index).contains(lviFixedIndex)) return false;
    if (FManager->insertGrad(Index, std::move(gradient)) < 0) return false;
    SetModified(true);
    SelectItem(Index, Select);
    return true;
}

bool TGradientListView::DeleteItem(int32_t Index, bool Select) {
    if (!CanDeleteItem(Index)) return false;
    // Read before the deletion, while it still refers to the old numbering; the count passed below
    // is the new one.
    const int32_t s = GetSelectIndex();
    if (!FManager->deleteGrad(Index)) return false;
    SetModified(true);
    SelectItem(selectionAfterDelete(s, Index, GetItemCount()), Select);
    UpdateDisplayPosition(true);
    return true;
}

// This view is the source and Target receives the copy; they may be the same view. The target gets
// an object of its own, and a view of another kind is refused.
bool TGradientListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) {
    auto* target = dynamic_cast<TGradientListView*>(&Target);
    const CGradObj* src = GetItemRef(SrcIndex);
    if (!target || !src || !target->CanDuplicateItem(Index, *this, SrcIndex)) return false;
    return target->InsertItem(Index, std::make_unique<CGradObj>(*src), Select);
}

bool TGradientListView::CreateItem(bool Select) {
    auto& hook = presetViewHooks().newItem;
    // Making the gradient is left to the hook. Without one, or when it returns false, the
    // selection is not touched.
    if (!hook || !hook(*this, pkGradient, Select)) return false;
    SelectItem(GetSelectIndex(), Select);
    return true;
}

bool TGradientListView::EditItemValue(int32_t Index) {
    auto& hook = presetViewHooks().editItem;
    if (!IsValidIndex(Index) || !hook) return false;
    const bool ok = hook(*this, pkGradient, Index);
    // The selection is applied again even when the hook reports false.
    SelectItem(GetSelectIndex(), true);
    return ok;
}

SGradAttr TGradientListView::CommonAttr() const {
    SGradAttr a;
    // Zero marks the attribute as the shared one rather than a gradient's own.
    a.enbAttr = 0;
    a.gradType = gradTypeOf(FCommonType);
    a.gradMap = FCommonRound ? gmReturn : gmNormal;
    a.gradRep = FCommonInfinity ? grEndless : grTimes;
    // The count is kept in endless mode too, so it is still there when a fixed number of repeats
    // is chosen again.
    a.gradRepCnt = FCommonRepeat;
    return a;
}

void TGradientListView::setCommonAttr(const SGradAttr& attr) {
    FCommonType = commonTypeOf(attr.gradType);
    FCommonRound = attr.gradMap == gmReturn;
    FCommonInfinity = attr.gradRep == grEndless;
    FCommonRepeat = attr.gradRepCnt;
    // The manager gets the attribute rebuilt from the fields, not the one passed in: enbAttr
    // becomes 0, and a gradMap other than gmReturn becomes gmNormal.
    if (FManager) FManager->setCommonAttr(CommonAttr());
    DrawItems();
    DoChange();
}

// This setter and the three after it change the view's field and redraw. They neither write to the
// manager nor notify; setCommonAttr does both.
void TGradientListView::setCommonType(TGradientType v) {
    if (v == FCommonType) return;
    FCommonType = v;
    DrawItems();
}
void TGradientListView::setCommonRound(bool v) {
    if (v == FCommonRound) return;
    FCommonRound = v;
    DrawItems();
}
void TGradientListView::setCommonInfinity(bool v) {
    if (v == FCommonInfinity) return;
    FCommonInfinity = v;
    DrawItems();
}
void TGradientListView::setCommonRepeat(int32_t v) {
    if (v == FCommonRepeat) return;
    FCommonRepeat = v;
    DrawItems();
}

CGradObj* TGradientListView::AliasRef() const {
    return FManager ? FManager->getModifiedGrad() : nullptr;
}

CColorSlotGroup* TGradientListView::AliasCSGRef() const {
    CGradObj* g = AliasRef();
    return g ? &g->crsg : nullptr;
}

// Gives default attributes when there is no working copy, so callers need no null test.
SGradAttr TGradientListView::AliasAttr() const {
    if (const CGradObj* g = AliasRef()) return g->attr;
    SGradAttr a;
    initGradAttr(a);
    return a;
}

bool TGradientListView::setAliasAttr(const SGradAttr& attr) {
    if (!FManager || !FManager->hasCurGrad() || !AliasRef()) return false;
    // The working copy is changed first. If that fails, the user is warned and neither the preset
    // nor the shared attribute has been touched.
    if (!FManager->changeModGradAttr(attr, true)) {
        showWarning(kOperationFailedText);
        return false;
    }
    CGradObj* cur = FManager->getActiveGrad();
    // A gradient with its own attribute takes over what the working copy now holds. Otherwise the
    // value also becomes the shared one, and setCommonAttr does the redrawing and notifying.
    if (attr.enbAttr) {
        cur->copyGradAttr(AliasRef()->attr);
        DrawItems();
        DoChange();
    } else {
        cur->copyGradAttr(attr);
        setCommonAttr(attr);
    }
    return true;
}

bool TGradientListView::SetColor(TColor32 Foreground, TColor32 Background) {
    if (!FManager || FManager->count() == 0) return false;
    // The stops hold red in the low byte.
    auto rgb = [](TColor32 c) { return uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16; };
    if (!FManager->setColors(rgb(Foreground), rgb(Background))) return false;
    // The working copy is made again after the colours changed, before listeners are told.
    FManager->makeModifiedGrad();
    DrawItems();
    DoChange();
    return true;
}

void TGradientListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                        TListViewItemStatus State) {
    CGradObj* g = GetItemRef(Index);
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    if (!g || w < 1 || h < 1) return;
    // One buffer serves all cells and is resized just when the cell size changes. If that fails,
    // the cell is left without a picture.
    if ((FPreview.m_dwWidth != w || FPreview.m_dwHeight != h) && !FPreview.Resize(w, h)) return;
    // Gradients without their own attribute, and the special entry, show
    // the shared one; the preset is restored right after.
    const SGradAttr own = g->attr;
    if (!own.enbAttr || FManager->isSpecialIdx(Index)) g->attr = CommonAttr();
    const bool ok = drawGradientPreview(FPreview, *g);
    // Restored before the result is tested, so a failed drawing does not leave the shared
    // attribute in the preset.
    g->attr = own;
    if (!ok) return;
    copyPreview(Image, Rect, FPreview);
    // Drawn after the copy, which covers the whole cell and would hide the frame.
    if (State.contains(lviSelect) || State.contains(lviDragTarget))
        Image.DrawRectangle(Rect, 2, clHighlight32, blendReplace, blendReplace);
}

void TGradientListView::SetSupportCommand(TListViewCommandTypes Value) {
    FSupportCommand = Value;
    FBorder = FPadding = true;
    // The highlight is for views that can select; border and padding are switched on whatever the
    // commands are.
    FHilight = Value.contains(lvcSelect);
    DrawItems();
}

bool TGradientListView::CreatePopupForm() {
    // One popup at a time: false also means that one is already open.
    if (FPopupForm) return false;
    auto& hook = presetViewHooks().createPopup;
    FPopupForm = hook ? hook(*this, pkGradient) : nullptr;
    return FPopupForm != nullptr;
}

bool TGradientListView::DestroyPopupForm() {
    if (!FPopupForm) return false;
    auto& hook = presetViewHooks().destroyPopup;
    if (hook) hook(FPopupForm, pkGradient);
    // Forgotten even when no hook is set, so that CreatePopupForm can make a new one.
    FPopupForm = nullptr;
    return true;
}

void TGradientListView::PopupListChange(TQsListView& Sender) {
    // The panel's attribute row follows every selection made in it.
    if (auto* f = dynamic_cast<TPresetPopupForm*>(FPopupForm)) f->ReadGradAttr();
    TQsListView::PopupListChange(Sender);
}

bool TGradientListView::GetModified() {
    // The manager's flag takes precedence while one is attached, so views sharing a manager report
    // the same state.
    return FManager ? FManager->Modified() : TQsListView::GetModified();
}

void TGradientListView::SetModified(bool Value) {
    if (FManager) FManager->setModified(Value);
    // The base class is told as well, whether or not a manager is attached.
    TQsListView::SetModified(Value);
}
