/*
 * Records edits of a character list as steps and plays them backwards and forwards. The two
 * pushUndo overloads fill the undo list, one from single characters typed or removed, the other
 * from a range about to change style. Undo and Redo move a step from one list to the other and
 * apply it on the way with undoStep or redoStep. FOldEditType, the kind of the last edit, decides
 * whether the next edit joins the last step, and both Undo and Redo reset it.
 */
#include "text/textUndo.h"

#include <algorithm>

namespace {

// Relies on the order of TEditType: a style kind must lie between etChangeFont and etChangeAlign.
bool isStyleKind(TEditType t) {
    return t >= etChangeFont && t <= etChangeAlign;
}

// Input method text is stored as etAdd, the kind undoStep and redoStep handle. FOldEditType keeps
// the kind as given, so typed and input method characters do not merge.
TEditType normalised(TEditType t) {
    if (t == etAddFromIme) return etAdd;
    if (t >= etSetDialogInfo) return etNone;
    return t;
}

int32_t countOf(const TTextUndoDataList& s) {
    return int32_t(s.items.size());
}

// Inserts copies, so the step keeps its own characters for the next undo or redo. Backspacing
// "abc" stores c, b, a; reversed puts them back in text order.
void insertCopies(TFontList& list, int32_t at, const std::vector<std::unique_ptr<TEditTextData>>& items,
                  bool reversed) {
    const int32_t n = int32_t(items.size());
    for (int32_t k = 0; k < n; ++k) {
        const TEditTextData& c = *items[size_t(reversed ? n - 1 - k : k)];
        list.insert(at + k, std::make_unique<TEditTextData>(c));
    }
}

// The list takes the stored characters, the step the current ones; the
// alignment and direction change places too.
void swapStyle(TFontList& list, TTextUndoDataList& s) {
    for (int32_t k = 0; k < countOf(s); ++k) {
        const int32_t i = s.FStartIndex + k;
        if (!list.getTextData(i)) continue;
        // Each character changes places with its stored one, so the same call serves undo and
        // redo, and a second call reverses the first.
        s.items[size_t(k)] = list.replaceData(i, std::move(s.items[size_t(k)]));
    }
    std::swap(list.FAlign, s.FAlign);
    std::swap(list.FVert, s.FVert);
}

// A delete step has equal start and end indices, so its end comes from the count: three characters
// at 5 give 5 to 7. A backspace step gives its start above its end.
void rangeOf(const TTextUndoDataList& s, int32_t& selStart, int32_t& selEnd) {
    selStart = s.FStartIndex;
    selEnd = s.FEditType == etDelete ? s.FStartIndex + countOf(s) - 1 : s.FEndIndex;
}

} // namespace

bool TTextUndoMngr::pushUndo(const TEditTextData& ch, int32_t index, TTextUndoType undoType,
                             TEditType editType) {
    FRedoList.clear();
    if (editType > etDelete) return false;
    TTextUndoDataList* last = FUndoList.empty() ? nullptr : FUndoList.back().get();
    bool follows = false;
    // Typing on gives 4, 5, 6 and backspacing 6, 5, 4, while deleting forwards stays at 4 because
    // the following text moves up. A merged character takes on the undoType of the step it joins.
    if (last && FOldEditType == editType) {
        switch (editType) {
        case etAdd:
        case etAddFromIme:
            follows = index == last->FEndIndex + 1;
            break;
        case etBackSpace:
            follows = index == last->FEndIndex - 1;
            break;
        default:
            follows = index == last->FEndIndex;
            break;
        }
    }
    if (follows) {
        last->items.push_back(std::make_unique<TEditTextData>(ch));
        last->FEndIndex = index;
    } else {
        if (FUndoList.size() >= kMaxSteps) FUndoList.erase(FUndoList.begin());
        auto step = std::make_unique<TTextUndoDataList>();
        step->items.push_back(std::make_unique<TEditTextData>(ch));
        step->FEditType = normalised(editType);
        step->FUndoType = undoType;
        step->FStartIndex = step->FEndIndex = index;
        FUndoList.push_back(std::move(step));
    }
    FOldEditType = editType;
    return true;
}

bool TTextUndoMngr::pushUndo(const TFontList& list, int32_t first, TTextUndoType undoType, TEditType editType,
                             int32_t last) {
    // Must be called before the list is changed, since the step copies the characters as they are
    // now.
    if (!list.getTextData(first) || !list.getTextData(last) || !isStyleKind(editType)) return false;
    const TTextUndoDataList* top = FUndoList.empty() ? nullptr : FUndoList.back().get();
    // Stepping a size or dragging a colour over one selection keeps the
    // state from before the first change.
    if (last < first ||
        (top && FOldEditType == editType && top->FStartIndex == first && top->FEndIndex == last)) {
        FOldEditType = editType;
        return true;
    }
    // A new step makes what was undone unreachable: redoing it would put
    // older edits back over this change.
    FRedoList.clear();
    auto step = std::make_unique<TTextUndoDataList>();
    for (int32_t i = first; i <= last; ++i)
        step->items.push_back(std::make_unique<TEditTextData>(*list.getTextData(i)));
    step->FEditType = editType;
    step->FUndoType = undoType;
    step->FStartIndex = first;
    step->FEndIndex = last;
    // Stored for each style kind, because swapStyle exchanges both whichever kind the step has.
    step->FAlign = list.FAlign;
    step->FVert = list.FVert;
    FUndoList.push_back(std::move(step));
    FOldEditType = editType;
    return true;
}

void TTextUndoMngr::undoStep(TFontList& list, TTextUndoDataList& s, int32_t& caret) {
    switch (s.FEditType) {
    case etAdd:
        list.erase(s.FStartIndex, s.FEndIndex - s.FStartIndex + 1);
        caret = s.FStartIndex;
        break;
    case etBackSpace:
        // FEndIndex is the lowest index of a backspace step. For "abc" removed from 2 down to 0
        // the copies go in at 0 and the caret lands at 3, behind them.
        insertCopies(list, s.FEndIndex, s.items, true);
        caret = s.FStartIndex + 1;
        break;
    case etDelete:
        insertCopies(list, s.FStartIndex, s.items, false);
        caret = s.FStartIndex + countOf(s);
        break;
    default:
        if (!isStyleKind(s.FEditType)) break;
        swapStyle(list, s);
        caret = s.FEndIndex + 1;
        break;
    }
}

void TTextUndoMngr::redoStep(TFontList& list, TTextUndoDataList& s, int32_t& caret) {
    switch (s.FEditType) {
    case etAdd:
        insertCopies(list, s.FStartIndex, s.items, false);
        caret = s.FEndIndex + 1;
        break;
    case etBackSpace:
        // The indices run downwards here, so the count is start minus end plus one: 2 down to 0 is
        // three characters.
        list.erase(s.FEndIndex, s.FStartIndex - s.FEndIndex + 1);
        caret = s.FStartIndex;
        break;
    case etDelete:
        list.erase(s.FStartIndex, countOf(s));
        caret = s.FStartIndex;
        break;
    default:
        if (!isStyleKind(s.FEditType)) break;
        swapStyle(list, s);
        caret = s.FEndIndex + 1;
        break;
    }
}

bool TTextUndoMngr::Undo(TFontList& list, int32_t& caret, int32_t& selEnd, int32_t& selStart) {
    if (FUndoList.empty()) return true;
    // Typing after an undo must start a new step rather than join the one now on top.
    FOldEditType = etNone;
    caret = 0;
    std::unique_ptr<TTextUndoDataList> s = std::move(FUndoList.back());
    FUndoList.pop_back();
    if (s->FEditType == etAdd) {
        selStart = selEnd = -1;
    } else {
        rangeOf(*s, selStart, selEnd);
    }
    undoStep(list, *s, caret);
    const bool paired = s->FUndoType == utAddWithSelect;
    FRedoList.push_back(std::move(s));
    // The partner was recorded earlier, so it is undone second, when the list is again as that
    // edit left it. Its caret and selection replace those of the first step.
    if (paired && !FUndoList.empty() && FUndoList.back()->FUndoType == utAddWithSelect) {
        std::unique_ptr<TTextUndoDataList> p = std::move(FUndoList.back());
        FUndoList.pop_back();
        undoStep(list, *p, caret);
        rangeOf(*p, selStart, selEnd);
        // Now on top of the redo list, so Redo meets the earlier edit first and repeats the pair
        // in its original order.
        FRedoList.push_back(std::move(p));
    }
    return true;
}

// With nothing to redo, caret and selection keep the caller's values. Removed text leaves no
// selection, while added or restyled text is selected.
bool TTextUndoMngr::Redo(TFontList& list, int32_t& caret, int32_t& selEnd, int32_t& selStart) {
    if (FRedoList.empty()) return true;
    FOldEditType = etNone;
    caret = 0;
    std::unique_ptr<TTextUndoDataList> s = std::move(FRedoList.back());
    FRedoList.pop_back();
    if (s->FEditType == etBackSpace || s->FEditType == etDelete) {
        selStart = selEnd = -1;
    } else {
        selStart = s->FStartIndex;
        selEnd = s->FEndIndex;
    }
    redoStep(list, *s, caret);
    const bool paired = s->FUndoType == utAddWithSelect;
    FUndoList.push_back(std::move(s));
    if (paired && !FRedoList.empty() && FRedoList.back()->FUndoType == utAddWithSelect) {
        std::unique_ptr<TTextUndoDataList> p = std::move(FRedoList.back());
        FRedoList.pop_back();
        redoStep(list, *p, caret);
        selStart = p->FStartIndex;
        selEnd = p->FEndIndex;
        FUndoList.push_back(std::move(p));
    }
    return true;
}
