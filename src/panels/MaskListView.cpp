// The masks list's binding to a document window, its commands and its own
// gestures: rows are the document's masks in list order, and every change
// is a recorded document operation behind the window's edit gate.
#include "panels/MaskListView.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <memory>

#include "document/Paper.h"
#include "document/mask2.h"
#include "image/dibSection.h"
#include "view/DrawWin.h"

namespace {

// The combine types in the order of the right-click menu.
constexpr eMaskAddType kMenuTypes[] = {matNew, matAdd, matSub, matAnd};

// The type a modifier press asks for: Shift adds, Shift with Alt keeps the
// common part, Alt takes away, Ctrl alone copies. false without modifier.
bool pressedType(Qt::KeyboardModifiers mods, eMaskAddType& type) {
    // Shift is tested first, then Alt, then Ctrl, so Ctrl makes no difference when held with
    // either of the others. Without a modifier, type stays as the caller set it.
    const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier,
               ctrl = mods & Qt::ControlModifier;
    if (shift)
        type = alt ? matAnd : matAdd;
    else if (alt)
        type = matSub;
    else if (ctrl)
        type = matNew;
    else
        return false;
    return true;
}

} // namespace

TMaskListView::TMaskListView(QWidget* parent) : TQsListView(parent) {
    FSupportTypes = {lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL, lvText};
    FUseCheckBoard = true;
    FBorder = true;
    setDirection(lvdTopDown);
    SetListType(lvListM);
}

TMaskListView::~TMaskListView() = default;

// ---- binding ----

void TMaskListView::Attach(TDrawWindow* DrawWindow) {
    FDrawWindow = DrawWindow;
    // The window holds the paper and this is a plain pointer to it; CanEdit compares it with the
    // window's current paper before a change.
    FPaper = DrawWindow ? DrawWindow->paper.get() : nullptr;
    if (FSupportCommand.contains(lvcSelect) && GetSelectIndex() >= 0)
        FLastIndex = GetSelectIndex();
    else
        FLastIndex = GetItemCount() > 0 ? 0 : -1;
    // The previews follow the list type for this document's paper.
    SetListType(FType);
    DrawDropButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager) OnChangeManager(*this);
}

// Hands back the window the list was bound to, or null if there was none. With FPaper cleared the
// item count is 0 and a row lookup gives null, so the refresh at the end finds an empty list.
TDrawWindow* TMaskListView::Detach() {
    TDrawWindow* was = FDrawWindow;
    FDrawWindow = nullptr;
    FPaper = nullptr;
    FLastIndex = -1;
    FDown = false;
    FIgnoreAreaType = false;
    SetDragging(false);
    UpdateDisplayPosition(true);
    return was;
}

// The gate in front of the changes made here. The pointer comparison notices a window that has
// been given another paper since Attach, in which case FPaper must not be edited.
bool TMaskListView::CanEdit() {
    return FDrawWindow && FPaper && FDrawWindow->paper.get() == FPaper &&
           FDrawWindow->canAcceptEditCmd(false, true, true, true);
}

CMaskData* TMaskListView::GetItemRef(int32_t Index) {
    return FPaper && IsValidIndex(Index) ? FPaper->getMaskData(Index) : nullptr;
}

CMaskData* TMaskListView::GetSelectItemRef() {
    return FPaper ? FPaper->getActiveMaskData() : nullptr;
}

// Asks the base class for the icon size on purpose. This class's own GetIconSize shrinks the size
// to fit an existing preview, and new previews measured by that would shrink along with it.
int32_t TMaskListView::PreviewMax() {
    TSize s;
    TQsListView::GetIconSize(0, s);
    return std::max(1, s.y);
}

bool TMaskListView::commitCanvasMove() {
    return !FDrawWindow || FDrawWindow->dragMoveObjectExecute();
}

// The common ending for changes to the masks' content or number: it marks the document modified
// and refreshes the selection outline and the canvas. Renaming and reordering leave the outline
// alone and set only the modified flag.
void TMaskListView::masksChanged() {
    if (!FDrawWindow) return;
    FDrawWindow->setModified(true);
    FDrawWindow->UpdateAnts(nullptr, 0, 0);
    FDrawWindow->update();
}

// ---- the contract ----

int32_t TMaskListView::GetItemCount() {
    return FPaper ? FPaper->getMaskCount() : 0;
}

void TMaskListView::SetItemCount(int32_t) {}

void TMaskListView::GetItemName(int32_t Index, std::string& Name) {
    const CMaskData* m = GetItemRef(Index);
    Name = m ? m->title : std::string();
}

bool TMaskListView::SetItemName(int32_t Index, const std::string& Name) {
    const CMaskData* m = GetItemRef(Index);
    // An unchanged name is refused here too, so that it records nothing; false therefore does not
    // have to mean a failure.
    if (!m || m->title == Name || !CanEdit()) return false;
    if (!FPaper->eventSelectName(FDrawWindow->getActiveFlow(), FPaper->ActiveLayer(), Index, Name, true))
        return false;
    FDrawWindow->setModified(true);
    SetModified(true);
    DoChange();
    return true;
}

TListViewItemTypes TMaskListView::GetItemType(int32_t) {
    if (CanEdit()) return {};
    return {lviFixedIndex, lviFixedName, lviFixedValue};
}

int32_t TMaskListView::GetSelectIndex() {
    if (!FPaper || !FSupportCommand.contains(lvcSelect)) return -1;
    return FPaper->getActiveMaskIndex();
}

void TMaskListView::SetSelectIndex(int32_t Value) {
    // The refusals come first: choosing the active mask again must neither finish a canvas move
    // nor record anything. FLastIndex follows only once the document has accepted the change.
    if (!IsValidIndex(Value) || Value == GetSelectIndex() || !FSupportCommand.contains(lvcSelect) ||
        !CanEdit())
        return;
    if (!commitCanvasMove()) return;
    if (!FPaper->eventSelectActivate(FDrawWindow->getActiveFlow(), FPaper->ActiveLayer(), Value, true))
        return;
    FDrawWindow->UpdateAnts(nullptr, 0, 0);
    FDrawWindow->update();
    FLastIndex = Value;
    DoChange();
}

bool TMaskListView::CanMoveItem(int32_t Index, int32_t SrcIndex) {
    return TQsListView::CanMoveItem(Index, SrcIndex) && CanEdit();
}

bool TMaskListView::CanAppendItem(TQsListView& Source, int32_t SrcIndex) {
    return TQsListView::CanAppendItem(Source, SrcIndex) && CanEdit();
}

bool TMaskListView::CanInsertItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    return TQsListView::CanInsertItem(Index, Source, SrcIndex) && &Source == this && CanEdit();
}

bool TMaskListView::CanDeleteItem(int32_t Index) {
    // The document always keeps one mask.
    return TQsListView::CanDeleteItem(Index) && CanEdit() && GetItemCount() > 1;
}

bool TMaskListView::CanDuplicateItem(int32_t Index, TQsListView& Source, int32_t SrcIndex) {
    return TQsListView::CanDuplicateItem(Index, Source, SrcIndex) && &Source == this && CanEdit();
}

bool TMaskListView::CreateItem(bool) {
    return false;
}

bool TMaskListView::DeleteItem(int32_t Index, bool Select) {
    // commitCanvasMove stands last in the test, so a refused deletion leaves a canvas move in
    // progress untouched. Moving, duplicating and combining keep the same order.
    if (!CanDeleteItem(Index) || !commitCanvasMove()) return false;
    if (!FPaper->eventSelectRemove(FDrawWindow->getActiveFlow(), FPaper->ActiveLayer(), Index, true))
        return false;
    masksChanged();
    SetModified(true);
    DoChange();
    if (Select) UpdateDisplayPosition(true);
    return true;
}

bool TMaskListView::MoveItem(int32_t Index, int32_t SrcIndex, bool Select) {
    if (!IsValidIndex(SrcIndex)) return false;
    // Gaps run from 0 to the item count, the last one lying after the final item. Moving item 1 to
    // gap 4 gives dest 3, while gaps 1 and 2 both give dest 1, the place it already has.
    Index = std::clamp(Index, 0, GetItemCount());
    if (!CanMoveItem(Index, SrcIndex) || !commitCanvasMove()) return false;
    // Index is a gap before an item; taking the source out shifts the gaps
    // after it one place up.
    const int32_t dest = Index > SrcIndex ? Index - 1 : Index;
    if (!FPaper->eventSelectMove(FDrawWindow->getActiveFlow(), FPaper->ActiveLayer(), dest, SrcIndex, true))
        return false;
    FDrawWindow->setModified(true);
    SetModified(true);
    DoChange();
    if (Select) UpdateDisplayPosition(true);
    return true;
}

bool TMaskListView::DuplicateItem(TQsListView& Target, int32_t Index, int32_t SrcIndex, bool Select) {
    if (&Target != this || !Target.CanDuplicateItem(Index, *this, SrcIndex) || !commitCanvasMove())
        return false;
    // The copy lands right after its source; a drop elsewhere moves it on.
    if (!FPaper->eventSelectDuplicate(FDrawWindow->getActiveFlow(), FPaper->ActiveLayer(), SrcIndex, true))
        return false;
    if (Index != SrcIndex + 1) MoveItem(Index, SrcIndex + 1, false);
    masksChanged();
    SetModified(true);
    DoChange();
    if (Select) UpdateDisplayPosition(true);
    return true;
}

bool TMaskListView::EditItemValue(int32_t) {
    // The index goes unused: DoMaskInfoWin is not told a row, and what must exist is an active
    // mask.
    if (!CanEdit() || !GetSelectItemRef()) return false;
    const bool ok = FDrawWindow->DoMaskInfoWin();
    DrawItems();
    return ok;
}

void TMaskListView::SetItemSize(TSize Size) {
    TQsListView::SetItemSize(Size);
    if (!FPaper) return;
    // Previews are made for one icon size, so a new size rebuilds them for all masks, each within
    // a square of m by m. Without a document only the size itself is set.
    const int32_t m = PreviewMax();
    const sSize paper = FPaper->paperSize();
    for (int32_t i = 0; i < FPaper->getMaskCount(); ++i)
        if (CMaskData* d = FPaper->getMaskData(i)) d->makePreview(paper.x, paper.y, m, m);
    UpdateDisplayPosition(true);
}

void TMaskListView::GetIconSize(int32_t Index, TSize& Size) {
    TQsListView::GetIconSize(Index, Size);
    const CMaskData* m = GetItemRef(Index);
    if (!m || !m->hasMask() || !m->previewTC) return;
    const int32_t w = m->previewTC->m_dwWidth, h = m->previewTC->m_dwHeight;
    if (w <= 0 || h <= 0) return;
    // The longer side keeps the base size and the shorter one follows the preview's proportions.
    // In a 48 x 48 icon a 40 x 20 preview gives 48 x 24 and a 20 x 40 one gives 24 x 48; a square
    // one changes nothing.
    if (h < w)
        Size.y = Size.y * h / w;
    else if (h > w)
        Size.x = Size.x * w / h;
}

TListViewArea TMaskListView::GetAreaAt(int32_t X, int32_t Y) {
    const TListViewArea a = TQsListView::GetAreaAt(X, Y);
    // FIgnoreAreaType is set only while mousePressEvent runs the base handler for a combining
    // press, which then meets lvaReserved in place of an item. Code here that needs the true area
    // calls TQsListView::GetAreaAt directly.
    return FIgnoreAreaType && a == lvaItem ? lvaReserved : a;
}

void TMaskListView::DrawPreviewIcon(TMemoryGraphic& Image, const TRect& Rect, int32_t Index,
                                    TListViewItemStatus) {
    const CMaskData* m = GetItemRef(Index);
    if (!m) return;
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    if (w <= 0 || h <= 0) return;
    const TTC* p = m->previewTC.get();
    if (!m->hasMask() || !p || !p->isEnable()) {
        Image.FillRectangle(Rect, clGrayText32, blendReplace, blendReplace);
        return;
    }
    // The preview keeps the mask as grey with no alpha; the cell shows it
    // opaque. Its rows lie bottom-up, so it is read pixel by pixel.
    const int32_t cw = std::min(w, p->m_dwWidth), ch = std::min(h, p->m_dwHeight);
    // Holds only the part that fits: a preview larger than the cell is cut at the right and
    // bottom, a smaller one sits in the top left corner.
    std::vector<TColor32> cell(size_t(cw) * size_t(ch));
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            const uint8_t* s = p->seek(x, y);
            cell[size_t(y) * size_t(cw) + size_t(x)] = color32(s[0], s[1], s[2], 255);
        }
    Image.BlendImage(Rect.x0, Rect.y0, cw, ch, cell.data(), 0, 0, cw, ch, lerpChannel, blendKeep);
}

// ---- combination ----

bool TMaskListView::CombineItem(int32_t Index, eMaskAddType Type) {
    if (!IsValidIndex(Index) || !CanEdit() || !commitCanvasMove()) return false;
    // The active mask is the target and Index the mask combined into it. The active index is read
    // after the canvas move is finished, right before it is used.
    const int32_t active = FPaper->getActiveMaskIndex();
    if (!FPaper->eventSelectBind(FDrawWindow->getActiveFlow(), FPaper->ActiveLayer(), active, Index, Type,
                                 true))
        return false;
    // The document changed and the active mask's outline with it.
    masksChanged();
    DoChange();
    DrawItems();
    return true;
}

void TMaskListView::mousePressEvent(QMouseEvent* e) {
    const QPoint P = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->button() == Qt::RightButton) {
        // A right click never selects: the mask under it is what the menu
        // combines into the active one.
        rightPress(P);
        return;
    }
    if (e->button() != Qt::LeftButton) {
        TQsListView::mousePressEvent(e);
        return;
    }
    eMaskAddType type = matNew;
    const int32_t index = GetIndexAt(P.x(), P.y());
    const bool combine = FPaper && CanEdit() && IsValidIndex(index) &&
                         TQsListView::GetAreaAt(P.x(), P.y()) == lvaItem && pressedType(mods, type);
    // If the combining press also selected its row, the pressed mask would become the active one
    // and CombineItem would combine it with itself. The flag covers this one call and is cleared
    // before the combination runs.
    FIgnoreAreaType = combine;
    TQsListView::mousePressEvent(e);
    FIgnoreAreaType = false;
    if (combine) CombineItem(index, type);
}

void TMaskListView::rightPress(const QPoint& P) {
    const int32_t index = GetIndexAt(P.x(), P.y());
    if (!FPaper || !CanEdit() || !IsValidIndex(index) || index == FPaper->getActiveMaskIndex()) return;
    if (TQsListView::GetAreaAt(P.x(), P.y()) != lvaItem) return;
    std::vector<std::string> captions;
    // The captions follow the order of kMenuTypes, so the chosen position leads straight back to a
    // type.
    for (eMaskAddType t : kMenuTypes) {
        std::string c;
        getMaskAddTypeCaption(t, c);
        captions.push_back(c);
    }
    const QPoint at = mapToGlobal(P);
    // OnCombineMenu, when set, replaces the built-in menu. An answer of -1 means no choice, and
    // the range check below then leaves the masks alone.
    const int32_t chosen = OnCombineMenu ? OnCombineMenu(captions, at) : showCombineMenu(captions, at);
    if (chosen >= 0 && chosen < int32_t(std::size(kMenuTypes))) CombineItem(index, kMenuTypes[chosen]);
}

int32_t TMaskListView::showCombineMenu(const std::vector<std::string>& captions, const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopMaskCombine"));
    for (const std::string& c : captions) menu.addAction(QString::fromStdString(c));
    // The item that was triggered, by a click or by its key.
    int32_t chosen = -1;
    QObject::connect(&menu, &QMenu::triggered, &menu,
                     [&menu, &chosen](QAction* a) { chosen = int32_t(menu.actions().indexOf(a)); });
    // Waits until the menu is closed. The lambda has stored the position by then, or chosen is
    // still -1 because the menu was dismissed. It may hold references to both locals, since the
    // connection ends with the menu.
    menu.exec(at);
    return chosen;
}
