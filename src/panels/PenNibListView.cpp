// The pen nib view: the nib presets drawn as shapes, optionally after an
// alias row that stands for the nib the brush uses right now.
#include <algorithm>
#include <cstdio>

#include "panels/PresetLV.h"

// Finds the factor that fits a nib of radius r into a w by h cell; it shrinks but never enlarges.
// The largest radius is half the shorter side less 1.5: in a 32 by 40 cell that is 14.5, so radius
// 10 keeps scale 1 and radius 29 gets 0.5. A shorter side under 5 pixels answers false and leaves
// scale unset.
bool nibPreviewScale(float r, int32_t w, int32_t h, float& scale) {
    const float rMax = float(std::min(w, h)) / 2.0f - 1.5f;
    if (rMax < 1.0f) return false;
    scale = r < rMax ? 1.0f : rMax / r;
    return true;
}

TPenNibListView::TPenNibListView(QWidget* parent)
    : TQsListView(parent), FAlias(std::make_unique<CPenShapeObj>()) {
    for (TListViewType t : {lvIconM, lvIconL, lvListM, lvListL, lvDrop, lvDropMulti})
        FSupportTypes.include(t);
    SetListType(lvIconM);
}

TPenNibListView::~TPenNibListView() = default;

// FAliasSelected is stored before GetSelectIndex, which reads it. With the alias selected that
// method answers -1, and FLastIndex falls back to row 0, which is the alias row when one is shown.
void TPenNibListView::Attach(CPenShapeMngr* manager, bool AliasSelected) {
    FManager = manager;
    FAliasSelected = AliasSelected;
    const int32_t s = GetSelectIndex();
    FLastIndex = FSupportCommand.contains(lvcSelect) && IsValidIndex(s) ? s : (GetItemCount() > 0 ? 0 : -1);
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

CPenShapeMngr* TPenNibListView::Detach() {
    CPenShapeMngr* old = FManager;
    FManager = nullptr;
    FLastIndex = -1;
    UpdateDisplayPosition(true);
    return old;
}

// The alias row counts even without a manager, so a detached view with an alias still has one row.
int32_t TPenNibListView::GetItemCount() {
    return (FManager ? FManager->count() : 0) + (FUseAlias ? 1 : 0);
}

bool TPenNibListView::IsValidIndex(int32_t Index) {
    if (FUseAlias && Index == 0) return FAlias != nullptr;
    return FManager && FManager->isValid(presetOf(Index));
}

// The pointer stays owned by the view (alias) or reached through the manager (preset); callers
// must not delete it.
CPenShapeObj* TPenNibListView::GetItemRef(int32_t Row) const {
    if (FUseAlias && Row == 0) return FAlias.get();
    return FManager ? FManager->getObj(presetOf(Row)) : nullptr;
}

bool TPenNibListView::SetItem(int32_t Row, const CPenShapeObj& Shape) {
    CPenShapeObj* nib = GetItemRef(Row);
    if (!nib || !nib->copy(Shape)) return false;
    // The alias belongs to the view and not to the presets, so changing it does not mark them
    // modified.
    if (nib != FAlias.get()) SetModified(true);
    DoChange();
    return true;
}

// Falls back to the alias when it is selected, when the view does not support selecting, or when
// no manager is bound. In these same cases GetSelectIndex answers -1.
CPenShapeObj* TPenNibListView::GetSelectItemRef() const {
    if (!FSupportCommand.contains(lvcSelect) || FAliasSelected || !FManager) return FAlias.get();
    return FManager->getCurObj();
}

bool TPenNibListView::SetSelectItem(const CPenShapeObj& Shape) {
    CPenShapeObj* nib = GetSelectItemRef();
    if (!nib || !nib->copy(Shape)) return false;
    if (nib != FAlias.get()) SetModified(true);
    DoChange();
    return true;
}

bool TPenNibListView::SetAlias(const CPenShapeObj& Shape, bool Select) {
    if (!FAlias->copy(Shape)) return false;
    // SetSelectIndex reports the change itself, so DoChange is called directly only on the other
    // path. Without an alias row the alias is still updated, but cannot be selected.
    if (Select && FUseAlias)
        SetSelectIndex(0);
    else
        DoChange();
    DrawItems();
    return true;
}

// A selected alias gives -1 and not its row 0, so -1 does not mean that there is no nib:
// GetSelectItemRef still answers one.
int32_t TPenNibListView::GetSelectIndex() {
    if (!FSupportCommand.contains(lvcSelect) || FAliasSelected || !FManager) return -1;
    const int32_t cur = FManager->getCurIndex();
    return FManager->isValid(cur) ? rowOf(cur) : -1;
}

void TPenNibListView::SetSelectIndex(int32_t Value) {
    if (!IsValidIndex(Value)) return;
    if (!FSupportCommand.contains(lvcSelect)) {
        if (FUseAlias) FAliasSelected = true;
    } else if (FUseAlias) {
        FAliasSelected = Value == 0;
        // With the alias in row 0, row 3 is preset 2. A valid row above 0 implies a manager, so
        // none is tested here. Choosing the alias leaves the manager's current preset as it was.
        if (Value > 0) FManager->setCurIndexEx(Value - 1);
    } else if (FManager) {
        FManager->setCurIndexEx(Value);
    }
    FLastIndex = Value;
    DoChange();
}

void TPenNibListView::setUseAlias(bool v) {
    if (v == FUseAlias) return;
    // The row has to be read before the flag flips, as row numbers depend on whether the alias row
    // exists.
    const int32_t old = GetSelectIndex();
    FUseAlias = v;
    FAliasSelected = false;
    // Keeps the same preset selected while the rows shift by one: preset 2 moves from row 2 to row
    // 3 when the alias appears, and back when it goes. If the alias was selected, old is -1 and no
    // row is chosen.
    if (FManager && old >= 0) SelectItem(v ? old + 1 : old - 1, false);
    DrawItems();
}

void TPenNibListView::setDrawRadius(bool v) {
    if (v == FDrawRadius) return;
    FDrawRadius = v;
    DrawItems();
}

void TPenNibListView::GetItemName(int32_t Index, std::string& Name) {
    const CPenShapeObj* nib = GetItemRef(Index);
    if (!FManager || !nib) {
        Name = "未定義";
        return;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "半径 %0.4gpx, 最小 %0.0f%%", double(nib->RealRadius()),
                  double(nib->getRadiusMinSingle()) * 100.0);
    Name = buf;
}

TListViewItemTypes TPenNibListView::GetItemType(int32_t Index) {
    if (FUseAlias && Index == 0) return {lviDisableDrag, lviFixedIndex, lviFixedName, lviFixedValue};
    return {lviFixedName};
}

// The alias row does not count as a preset: with it shown, two rows mean a single preset, and 2 >
// 2 refuses the deletion.
bool TPenNibListView::CanDeleteItem(int32_t Index) {
    // At least one preset always remains.
    return TQsListView::CanDeleteItem(Index) && GetItemCount() > (FUseAlias ? 2 : 1);
}

bool TPenNibListView::DeleteItem(int32_t Index, bool Select) {
    if (!CanDeleteItem(Index)) return false;
    const int32_t s = GetSelectIndex();
    // FManager needs no test here, since CanDeleteItem passes only when at least two presets
    // exist.
    if (!FManager->deleteShape(presetOf(Index))) return false;
    SetModified(true);
    SelectItem(selectionAfterDelete(s, Index, GetItemCount()), Select);
    UpdateDisplayPosition(true);
    return true;
}

bool TPenNibListView::AppendItem(std::unique_ptr<CPenShapeObj> Shape, bool Select) {
    if (!FManager) return false;
    const int32_t i = FManager->appendShape(std::move(Shape));
    if (i < 0) return false;
    SetModified(true);
    SelectItem(rowOf(i), Select);
    return true;
}

// A row outside the list appends. The alias row is refused through lviFixedIndex, so no preset can
// be placed ahead of it.
bool TPenNibListView::InsertItem(int32_t Row, std::unique_ptr<CPenShapeObj> Shape, bool Select) {
    if (!FManager) return false;
    if (!IsValidIndex(Row)) return AppendItem(std::move(Shape), Select);
    if (GetItemType(Row).contains(lviFixedIndex)) return false;
    if (!FManager->isValid(FManager->insertShape(presetOf(Row), std::move(Shape)))) return false;
    SetModified(true);
    SelectItem(Row, Select);
    return true;
}

bool TPenNibListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) {
    auto* target = dynamic_cast<TPenNibListView*>(&Target);
    // The alias row is a valid source, so the nib in use can be copied into the presets this way.
    const CPenShapeObj* src = IsValidIndex(SrcIndex) ? GetItemRef(SrcIndex) : nullptr;
    if (!target || !src || !target->CanDuplicateItem(Index, *this, SrcIndex)) return false;
    auto copy = std::make_unique<CPenShapeObj>();
    if (!copy->copy(*src)) return false;
    // An invalid target row becomes the row count, which InsertItem treats as an append.
    const int32_t row = target->IsValidIndex(Index) ? Index : target->GetItemCount();
    return target->InsertItem(row, std::move(copy), Select);
}

bool TPenNibListView::CreateItem(bool Select) {
    auto& hook = presetViewHooks().newItem;
    if (!hook || !hook(*this, pkPenNib, Select)) return false;
    SelectItem(GetSelectIndex(), Select);
    return true;
}

bool TPenNibListView::CreateItem(const CPenShapeObj& Shape, bool Select) {
    // The editor opens on the appended nib; without an editor nothing is added.
    auto& hook = presetViewHooks().editItem;
    if (!hook || !FManager) return false;
    if (FManager->appendShapeDup(Shape) < 0) return false;
    SetModified(true);
    // The new nib is made current and the alias deselected so that GetSelectIndex gives the editor
    // the row of that nib. The nib is not removed here if the editor hook answers false.
    FManager->setCurIndexEx(FManager->count() - 1);
    FAliasSelected = false;
    const bool ok = hook(*this, pkPenNib, GetSelectIndex());
    SelectItem(GetSelectIndex(), Select);
    return ok;
}

bool TPenNibListView::EditItemValue(int32_t Index) {
    auto& hook = presetViewHooks().editItem;
    if (!IsValidIndex(Index) || !hook) return false;
    const bool ok = hook(*this, pkPenNib, Index);
    SelectItem(GetSelectIndex(), true);
    return ok;
}

void TPenNibListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                      TListViewItemStatus State) {
    const CPenShapeObj* nib = IsValidIndex(Index) ? GetItemRef(Index) : nullptr;
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    if (!nib || w < 1 || h < 1) return;
    float scale = 1.0f;
    // Radius 0 tests only whether the cell is large enough, before any image is prepared. The real
    // scale follows once the radius is known.
    if (!nibPreviewScale(0.0f, w, h, scale)) return;
    // The preview image is kept between calls and resized only when the cell size changes.
    if ((FPreview.m_dwWidth != w || FPreview.m_dwHeight != h) && !FPreview.Resize(w, h)) return;
    const bool lit = FUseSelectPreview && (State.contains(lviSelect) || State.contains(lviDragTarget));
    const TColor32 back = lit ? clWindow32 : clBtnFace32;
    TShapeImageParam param;
    initShapeImageParam(param);
    if (!shapeImageParamFromPenShape(nib, param)) return;
    // The radius is copied because param is released before the label is drawn.
    const float r = param.Radius;
    nibPreviewScale(r, w, h, scale);
    // The nib is drawn on its own transparent image, then laid over the
    // cell's background.
    const bool drawn = drawNibShape(FPreview, param, clWindowText32, scale, true, color32(0, 0, 0, 0));
    freeShapeImageParam(param);
    TMemoryGraphic cell(w, h, back);
    cell.Clear();
    if (drawn)
        cell.BlendImage(0, 0, w, h, reinterpret_cast<const TColor32*>(FPreview.seek(0, 0)), 0, 0, w, h,
                        lerpChannel, blendKeep);
    // The label appears only for a nib that had to be shrunk, where the picture no longer shows
    // the true size. In a 32 by 32 cell the limit is 14.5, so radius 40 is drawn smaller and
    // labelled 40.
    if (scale < 1.0f && FDrawRadius) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%1.0f", double(r));
        const QString text = QString::fromLatin1(buf);
        TRect ext{0, 0, w, h};
        // DT_CALCRECT only measures the text into ext; the digits are drawn by the second call,
        // after the ellipse, so that they lie on top of it.
        cell.DrawText(text, ext, FFont, clWindowText32, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        const int32_t tw = ext.x1 - ext.x0, th = ext.y1 - ext.y0;
        // The label sits in the bottom right corner. Text of 14 by 10 in a 32 by 32 cell gives a
        // box from 18, 22 to 32, 32, and an ellipse centred at 25, 27 with radii 7 and 5.
        TRect box{w - tw, h - th, w, h};
        cell.FillEllipse(TPointSingle{float(box.x0) + float(tw) / 2.0f, float(box.y0) + float(th) / 2.0f},
                         TPointSingle{float(tw) / 2.0f, float(th) / 2.0f}, 0.0f,
                         color32(clWindow32.B, clWindow32.G, clWindow32.R, 204), lerpChannel, blendKeep);
        cell.DrawText(text, box, FFont, clWindowText32, DT_SINGLELINE | DT_NOPREFIX);
    }
    Image.BlendImage(Rect.x0, Rect.y0, w, h, cell, 0, 0, blendReplace, blendReplace);
    // The frame is drawn after the finished cell is copied in, which would otherwise cover it.
    if (lit) Image.DrawRectangle(Rect, 1, clHighlight32, blendReplace, blendReplace);
}

// Answers true only when this call made a form; an existing form is kept and gives false.
bool TPenNibListView::CreatePopupForm() {
    if (FPopupForm) return false;
    auto& hook = presetViewHooks().createPopup;
    FPopupForm = hook ? hook(*this, pkPenNib) : nullptr;
    return FPopupForm != nullptr;
}

bool TPenNibListView::DestroyPopupForm() {
    if (!FPopupForm) return false;
    auto& hook = presetViewHooks().destroyPopup;
    if (hook) hook(FPopupForm, pkPenNib);
    FPopupForm = nullptr;
    return true;
}

// The manager's flag decides while one is bound, so a change made through another view of the same
// manager shows here too.
bool TPenNibListView::GetModified() {
    return FManager ? FManager->Modified() : TQsListView::GetModified();
}

void TPenNibListView::SetModified(bool Value) {
    if (FManager) FManager->setModified(Value);
    TQsListView::SetModified(Value);
}
