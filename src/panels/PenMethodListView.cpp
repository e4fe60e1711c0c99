// The brush method view: by default only the brushes of the current tool's
// kind, each kind remembering the brush chosen last; and the alias, the
// copy of the selected brush that the tool options edit value by value.
#include <QMouseEvent>

#include <cmath>

#include "panels/PresetLV.h"

// The loop takes in each enumerator value from lvIconS to lvDrop, so a list type inserted between
// those two becomes supported here without further change. lvDropMulti is added separately.
TPenMethodListView::TPenMethodListView(QWidget* parent) : TQsListView(parent) {
    for (int t = lvIconS; t <= lvDrop; ++t) FSupportTypes.include(TListViewType(t));
    FSupportTypes.include(lvDropMulti);
    SetListType(lvIconM);
}

TPenMethodListView::~TPenMethodListView() = default;

// The manager is stored first because GetSelectIndex reads it. FLastIndex then starts on the
// selected row, or on row 0 when the view does not support selecting, or at -1 for an empty list.
// The alias is filled from the manager's current brush even if that brush is not of the kind
// shown; without a current brush it keeps its old values.
void TPenMethodListView::Attach(CPenMethodMngr* manager, TStroke* stroke) {
    FManager = manager;
    FStroke = stroke;
    const int32_t s = GetSelectIndex();
    FLastIndex = FSupportCommand.contains(lvcSelect) && IsValidIndex(s) ? s : (GetItemCount() > 0 ? 0 : -1);
    if (const CPenMethodObj* cur = FManager ? FManager->getCurObj() : nullptr) FAliasParam.Read(cur);
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

// Hands back the manager without deleting it. The alias keeps its last values, but SaveAlias
// refuses until another manager is attached.
CPenMethodMngr* TPenMethodListView::Detach() {
    CPenMethodMngr* old = FManager;
    FManager = nullptr;
    FStroke = nullptr;
    FLastIndex = -1;
    UpdateDisplayPosition(true);
    return old;
}

// ---- index mapping ----

bool TPenMethodListView::isOfType(int32_t collectionIndex) const {
    return penMethodTypeOfObj(FManager->getObj(collectionIndex)) == FPenMtdType;
}

// Counts by walking the whole collection, so each call costs one pass. GetItemCount and
// IsValidIndex rely on it whenever the list is filtered by kind.
int32_t TPenMethodListView::typeCount() const {
    if (!FManager) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < FManager->count(); ++i) n += isOfType(i) ? 1 : 0;
    return n;
}

// Turns a row of the list into a position in the manager's collection, or -1 if there is none.
// With all brushes shown the two are the same. Filtered, the row counts only brushes of
// FPenMtdType: for kinds A B A B B with B shown, row 1 is collection index 3.
int32_t TPenMethodListView::ListToCollection(int32_t Index) const {
    if (!FManager || Index < 0 || Index >= FManager->count()) return -1;
    if (ShowAll()) return Index;
    const TPaintMode mode = penMethodTypeToPaintMode(pl5, FPenMtdType, pmPencil5);
    if (Index == FManager->getItemCount(mode)) {
        // One past the type's last brush: where a new brush of the type goes.
        for (int32_t i = FManager->count() - 1; i >= 0; --i)
            if (isOfType(i)) return i + 1;
        return -1;
    }
    // k is lowered only on a brush of the right kind, because && skips the decrement for the
    // others. For A B A B B and row 1 of kind B, index 1 takes k from 1 to 0 and index 3 finds it
    // 0 and is returned.
    int32_t k = Index;
    for (int32_t i = 0; i < FManager->count(); ++i)
        if (isOfType(i) && k-- == 0) return i;
    return -1;
}

// The reverse of ListToCollection: the brushes of the shown kind up to and including Index, less
// one. For A B A B with B shown, index 3 gives 2 - 1 = 1. The result is the row of that brush only
// if the brush itself is of the shown kind, which GetSelectIndex tests before it calls.
int32_t TPenMethodListView::CollectionToList(int32_t Index) const {
    if (!FManager || !FManager->isValid(Index)) return -1;
    if (ShowAll()) return Index;
    int32_t n = 0;
    for (int32_t i = 0; i <= Index; ++i) n += isOfType(i) ? 1 : 0;
    return n - 1;
}

CPenMethodObj* TPenMethodListView::GetPenMtdObjRef(int32_t Index) const {
    return FManager ? FManager->getObj(ListToCollection(Index)) : nullptr;
}

int32_t TPenMethodListView::GetItemCount() {
    if (!FManager) return 0;
    return ShowAll() ? FManager->count() : typeCount();
}

bool TPenMethodListView::IsValidIndex(int32_t Index) {
    if (!FManager) return false;
    if (ShowAll()) return FManager->isValid(Index);
    return Index >= 0 && Index < typeCount();
}

// ---- selection and the tool's kind ----

void TPenMethodListView::setPenMtdType(TPenMethodType t) {
    if (t == FPenMtdType) return;
    FPenMtdType = t;
    if (OnChangePaintMode) OnChangePaintMode(*this);
}

// With a kind filter, the manager's current brush may belong to another kind. The row remembered
// for the shown kind is answered then, or row 0 if that memory no longer fits the list. This only
// answers a row and does not move the manager's current brush; SetSelectIndex does that.
int32_t TPenMethodListView::GetSelectIndex() {
    if (!FManager || !FSupportCommand.contains(lvcSelect)) return -1;
    if (ShowAll()) return FManager->getCurIndex();
    const int32_t cur = FManager->getCurIndex();
    if (FManager->isValid(cur) && isOfType(cur)) return CollectionToList(cur);
    const int32_t n = typeCount();
    if (n == 0) return -1;
    const int32_t remembered = FPenMtdIndexs[FPenMtdType];
    return remembered >= 0 && remembered < n ? remembered : 0;
}

// An invalid row is ignored without a notification. Where selecting is not supported, the call
// only reports a change. Otherwise the manager's current brush moves and the alias is read again
// from it, so alias edits not yet stored by SaveAlias are replaced.
void TPenMethodListView::SetSelectIndex(int32_t Value) {
    if (!IsValidIndex(Value)) return;
    if (!FSupportCommand.contains(lvcSelect)) {
        DoChange();
        return;
    }
    if (ShowAll()) {
        FManager->setCurIndex(Value);
        const uint8_t t = penMethodTypeOfObj(FManager->getCurObj());
        // Choosing from the full list also updates the kind and its memory, so that a later switch
        // to the filtered list finds the same brush. For kinds A B A B, picking row 3 stores 1 for
        // kind B.
        if (t != PEN_METHOD_TYPE_NONE) {
            // The remembered index is a position in the kind's own list.
            FListViewType = vtByTypeVersion;
            // The kind has to be set before the next line, because CollectionToList counts the
            // brushes of FPenMtdType.
            setPenMtdType(TPenMethodType(t));
            FPenMtdIndexs[t] = CollectionToList(Value);
            // The full list is restored before FLastIndex is set below, since Value is a row of
            // the full list.
            FListViewType = vtAll;
        }
    } else {
        FPenMtdIndexs[FPenMtdType] = Value;
        FManager->setCurIndex(ListToCollection(Value));
    }
    if (const CPenMethodObj* cur = FManager->getCurObj()) FAliasParam.Read(cur);
    FLastIndex = Value;
    DoChange();
}

TPaintMode TPenMethodListView::PaintMode() const {
    return penMethodTypeToPaintMode(FPaintLevel, FPenMtdType, pmPencil5);
}

// The level is stored before the kind, so a handler of OnChangePaintMode that asks PaintMode()
// already gets the new level. A mode without a brush kind changes the level and leaves the kind
// alone.
void TPenMethodListView::setPaintMode(TPaintMode v) {
    FPaintLevel = paintLevelOfMode(v);
    const uint8_t t = paintModeToPenMethodType(v);
    if (t != PEN_METHOD_TYPE_NONE) setPenMtdType(TPenMethodType(t));
    const int32_t s = GetSelectIndex();
    if (const CPenMethodObj* p = GetPenMtdObjRef(s)) FAliasParam.Read(p);
    // GetSelectIndex may have answered a remembered row while the manager still points at a brush
    // of another kind; this call makes the manager follow. If the remembered row is 2, the third
    // brush of the kind becomes current. With no brush of the kind, s is -1 and nothing is
    // selected.
    SetSelectIndex(s);
    UpdateDisplayPosition(true);
    DoChange();
}

// Only the level changes; the kind, the rows and the selected brush stay. PaintMode() is worked
// out from level and kind on each call, so no stored mode needs updating.
void TPenMethodListView::setPaintLevel(TPaintLevel v) {
    if (v == FPaintLevel) return;
    FPaintLevel = v;
    DoChange();
}

void TPenMethodListView::setShowAll(bool v) {
    FListViewType = v ? vtAll : vtByTypeVersion;
    UpdateDisplayPosition(true);
}

void TPenMethodListView::setListViewType(TPenMethodListViewType v) {
    FListViewType = v;
    UpdateDisplayPosition(true);
}

// ---- the alias ----

void TPenMethodListView::SetAliasParam(TPaintParamType Index, float Value) {
    TPaintParam& a = FAliasParam;
    switch (Index) {
    case ppDensity:
        a.setDensity(Value);
        break;
    case ppSpace:
        a.setSpace(Value);
        break;
    case ppEffect1:
        a.setEffect1(Value);
        break;
    case ppEffect2:
        a.setEffect2(Value);
        break;
    case ppEffect3:
        a.setEffect3(Value);
        break;
    case ppPrsGamma:
        a.setPrsGamma(Value);
        break;
    // A level is a whole step; half-way values go to the even one.
    case ppSmoothLevel:
        // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
        a.setSmoothLevel(int32_t(std::nearbyint(Value)));
        break;
    case ppRadius:
        a.setRadius(Value);
        break;
    case ppMinRadius:
        a.setMinRadius(Value);
        break;
    case ppAspect:
        a.setAspect(Value);
        break;
    case ppRotation:
        a.setRotation(Value);
        break;
    case ppFlat:
        a.setFlat(Value);
        break;
    case ppAdd:
        a.setAdd(Value);
        break;
    case ppShapeImage:
        a.setShapeImageScale(Value);
        break;
    default:
        break;
    }
    DoChange();
}

void TPenMethodListView::SetAliasParam(TPaintParamType Index, bool Value) {
    TPaintParam& a = FAliasParam;
    switch (Index) {
    case ppPrsDensity:
        a.setPrsDensity(Value);
        break;
    case ppPrsRadius:
        a.setPrsRadius(Value);
        break;
    case ppUseGradient:
        a.setUseGradient(Value);
        break;
    case ppUseTone:
        a.setUseTone(Value);
        break;
    case ppSmoothEdge:
        a.setSmoothEdge(Value);
        break;
    case ppDigitize:
        a.setDigitize(Value);
        break;
    default:
        break;
    }
    DoChange();
}

// Pass a std::string object, not a string literal: C++ prefers converting a char pointer to bool
// over building a std::string, so a literal would pick the bool overload.
void TPenMethodListView::SetAliasParam(TPaintParamType Index, const std::string& Value) {
    if (Index == ppItemName) FAliasParam.setItemName(Value);
    DoChange();
}

void TPenMethodListView::SetAliasParam(TPaintParamType Index, TPaintAirMap Value) {
    if (Index == ppAirMap) FAliasParam.setAirMap(Value);
    DoChange();
}

void TPenMethodListView::SetAliasParam(TPaintParamType Index, const TMTC* Value) {
    if (Index == ppUserIcon) FAliasParam.SetIconImage(Value);
    DoChange();
}

// ppShapeImage is served by two overloads: this one sets the image, the float one its scale.
void TPenMethodListView::SetAliasParam(TPaintParamType Index, const TChannel* Value) {
    if (Index == ppShapeImage) FAliasParam.SetShapeImage(Value);
    DoChange();
}

void TPenMethodListView::SetAliasParam(TPaintParamType Index, TInterpolateType Value) {
    if (Index == ppInterpolateType) FAliasParam.setInterpolateType(Value);
    DoChange();
}

void TPenMethodListView::SetAliasShape(const CPenShapeObj* Shape) {
    FAliasParam.Read(Shape);
    DoChange();
}

// Writes the alias back into the manager's current brush, the step that makes the edits part of
// the collection. It answers false and marks nothing modified when there is no current brush or
// the write fails.
bool TPenMethodListView::SaveAlias() {
    CPenMethodObj* cur = FManager ? FManager->getCurObj() : nullptr;
    if (!cur || !FAliasParam.Write(cur)) return false;
    SetModified(true);
    DoChange();
    return true;
}

// ---- items ----

TListViewItemTypes TPenMethodListView::GetItemType(int32_t) {
    return {};
}

void TPenMethodListView::GetItemName(int32_t Index, std::string& Name) {
    const CPenMethodObj* p = GetPenMtdObjRef(Index);
    Name = p ? p->methodName : std::string();
}

// Setting the name a brush already has counts as success but does not mark the collection
// modified.
bool TPenMethodListView::SetItemName(int32_t Index, const std::string& Name) {
    CPenMethodObj* p = IsValidIndex(Index) ? GetPenMtdObjRef(Index) : nullptr;
    if (!p) return false;
    if (p->methodName != Name) {
        p->methodName = Name;
        SetModified(true);
        DoChange();
    }
    return true;
}

bool TPenMethodListView::CanDeleteItem(int32_t Index) {
    if (!IsValidIndex(Index)) return false;
    const int32_t ci = ListToCollection(Index);
    const uint8_t t = penMethodTypeOfObj(FManager->getObj(ci));
    // The last brush of a kind stays: a tool without a brush cannot paint.
    int32_t n = 0;
    // The count runs over the whole collection, so the rule also holds while all kinds are listed.
    // With kinds A A B, either A may go but B may not.
    for (int32_t i = 0; i < FManager->count(); ++i) n += penMethodTypeOfObj(FManager->getObj(i)) == t ? 1 : 0;
    return n > 1;
}

bool TPenMethodListView::DeleteItem(int32_t Index, bool Select) {
    if (!CanDeleteItem(Index)) return false;
    // The selection has to be read before the deletion shifts the rows; the item count passed to
    // selectionAfterDelete is the one after it.
    const int32_t s = GetSelectIndex();
    if (!FManager->deleteMethod(ListToCollection(Index))) return false;
    SetModified(true);
    SelectItem(selectionAfterDelete(s, Index, GetItemCount()), Select);
    UpdateDisplayPosition(true);
    return true;
}

bool TPenMethodListView::AppendItem(std::unique_ptr<CPenMethodObj> preset, bool Select) {
    if (!FManager) return false;
    // The old count serves as the row of the new brush. In a filtered list this needs a preset of
    // the shown kind, as others get no row there.
    const int32_t n = GetItemCount();
    if (FManager->appendMethod(std::move(preset)) < 0) return false;
    SetModified(true);
    SelectItem(n, Select);
    return true;
}

// A row past the end appends in the full list. In a filtered list ListToCollection maps the row
// after the kind's last brush to the place behind that brush. The method takes over the preset, so
// the caller no longer holds it even when the insertion is refused.
bool TPenMethodListView::InsertItem(int32_t Index, std::unique_ptr<CPenMethodObj> preset, bool Select) {
    if (!FManager) return false;
    if (ShowAll() && !IsValidIndex(Index)) return AppendItem(std::move(preset), Select);
    if (GetItemType(Index).contains(lviFixedIndex)) return false;
    const int32_t ci = ListToCollection(Index);
    if (ci < 0 || FManager->insertMethod(ci, std::move(preset)) != ci) return false;
    SetModified(true);
    SelectItem(Index, Select);
    return true;
}

// Works between two views of this class or within one. The brush is copied in full before the
// target's collection changes, and the copy is then owned by the insertion.
bool TPenMethodListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) {
    auto* target = dynamic_cast<TPenMethodListView*>(&Target);
    const CPenMethodObj* src = IsValidIndex(SrcIndex) ? GetPenMtdObjRef(SrcIndex) : nullptr;
    if (!target || !src || !target->CanDuplicateItem(Index, *this, SrcIndex)) return false;
    auto copy = std::make_unique<CPenMethodObj>();
    if (!copy->copy(*src)) return false;
    return target->InsertItem(Index, std::move(copy), Select);
}

bool TPenMethodListView::CreateItem(bool Select) {
    auto& hook = presetViewHooks().newItem;
    if (!hook || !hook(*this, pkPenMethod, Select)) return false;
    SelectItem(GetSelectIndex(), Select);
    return true;
}

// The selection is set again even when the editor hook answers false; only the result tells the
// caller which it was.
bool TPenMethodListView::EditItemValue(int32_t Index) {
    auto& hook = presetViewHooks().editItem;
    if (!IsValidIndex(Index) || !hook) return false;
    const bool ok = hook(*this, pkPenMethod, Index);
    SelectItem(GetSelectIndex(), true);
    return ok;
}

// ---- drawing ----

void TPenMethodListView::DrawItemNormal(int32_t Index, TListViewItemStatus State) {
    // Brushes are not drop targets of their own: a cell is selected,
    // pressed or plain; an index past the list leaves its cell alone.
    if (!IsValidIndex(Index)) return;
    // State is this method's own copy, so the caller's flags stay as they were.
    State.exclude(lviDropTarget);
    TQsListView::DrawItemNormal(Index, State);
}

// Draws from a fresh parameter set read from the brush, not from the alias, so unsaved edits do
// not show in the list. Each early return leaves the cell's pixels as they were.
void TPenMethodListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                         TListViewItemStatus) {
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    const CPenMethodObj* preset = IsValidIndex(Index) ? GetPenMtdObjRef(Index) : nullptr;
    if (!preset || w < 1 || h < 1) return;
    TPaintParam param;
    if (!param.Read(preset)) return;
    TMTC icon(w, h);
    if (!icon.isEnable()) return;
    icon.PixelFill(0);
    if (!param.DrawIcon(icon, sBox{0, 0, w, h})) return;
    Image.BlendImage(Rect.x0, Rect.y0, w, h, reinterpret_cast<const TColor32*>(icon.seek(0, 0)), 0, 0, w, h,
                     lerpChannel, blendKeep);
}

// ---- gestures and popup ----

void TPenMethodListView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Unlike the other views, a double click edits even while the view
    // ignores other mouse input: it is the quickest way into the editor.
    if (!FSupportCommand.contains(lvcEditDialog) || e->button() != Qt::LeftButton) return;
    const QPoint P = e->position().toPoint();
    const int32_t index = GetIndexAt(P.x(), P.y());
    // The clicked row must be the one in FLastIndex, and Ctrl or Shift rules editing out.
    if (index != FLastIndex || (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) return;
    if (GetAreaAt(P.x(), P.y()) != lvaItem || GetItemType(index).contains(lviFixedValue)) return;
    EditItemValue(index);
}

bool TPenMethodListView::CreatePopupForm() {
    if (FPopupForm) return false;
    auto& hook = presetViewHooks().createPopup;
    FPopupForm = hook ? hook(*this, pkPenMethod) : nullptr;
    return FPopupForm != nullptr;
}

// The hook gets the form before the pointer is cleared. The pointer is cleared even without a
// hook, so CreatePopupForm can run again.
bool TPenMethodListView::DestroyPopupForm() {
    if (!FPopupForm) return false;
    auto& hook = presetViewHooks().destroyPopup;
    if (hook) hook(FPopupForm, pkPenMethod);
    FPopupForm = nullptr;
    return true;
}

void TPenMethodListView::PopupClose(TPopupBaseForm& Sender) {
    if (!FPopupForm) return;
    if (Sender.PopupResult() != mrOK) {
        // The popup remembers the brush it opened on by collection index.
        const int32_t old = CollectionToList(FPopupForm->FOldIndex);
        // The index is converted in place before the base class handles the closing, so this may
        // run only once per closing. For kinds A B A B with B shown, collection index 3 becomes
        // row 1.
        FPopupForm->FOldIndex = old;
    }
    TQsListView::PopupClose(Sender);
}

void TPenMethodListView::PopupListChange(TQsListView& Sender) {
    // Rows count within a kind, so the popup's kind is adopted before the base class handles the
    // change.
    if (auto* other = dynamic_cast<TPenMethodListView*>(&Sender)) setPenMtdType(other->PenMtdType());
    TQsListView::PopupListChange(Sender);
}

bool TPenMethodListView::GetModified() {
    return FManager ? FManager->Modified() : TQsListView::GetModified();
}

// Both flags are set, so the view's own flag still gives the last state to GetModified once the
// manager is detached.
void TPenMethodListView::SetModified(bool Value) {
    if (FManager) FManager->setModified(Value);
    TQsListView::SetModified(Value);
}
