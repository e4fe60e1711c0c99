#pragma once
// The undo of the text being edited on the canvas, apart from the
// document's own undo (which takes the finished text as one change).
// Typing, backspacing and deleting character after character make one step;
// a style change over a range is one step; an edit that replaced a
// selection is two steps that undo and redo together.

#include <cstdint>
#include <memory>
#include <vector>

#include "text/fontUty.h"

// Kinds of edit: the editor's pending edits, and the kind of an undo step.
enum TEditType : uint8_t {
    etAdd = 0,
    etAddFromIme = 1,
    etBackSpace = 2,
    etDelete = 3,
    etChangeFont = 4,
    etChangeCharset = 5,
    etChangeSize = 6,
    etChangeKerning = 7,
    etChangeLeading = 8,
    etChangeBold = 9,
    etChangeItalic = 10,
    etChangeColor = 11,
    etChangeVert = 12,
    etChangeAlign = 13,
    etSetDialogInfo = 14,
    etImeEndComposition = 15,
    etNone = 16,
};

enum TTextUndoType : uint8_t { utNormal = 0, utAddWithSelect = 1 };

// One step: copies of the characters it concerns.
//  etAdd: added at FStartIndex..FEndIndex, in text order.
//  etBackSpace: removed backwards, the first copy from FStartIndex (the
//    highest index), the last from FEndIndex.
//  etDelete: removed forwards, all at FStartIndex, in text order.
//  style kinds: FStartIndex..FEndIndex as they were before the change.
struct TTextUndoDataList {
    std::vector<std::unique_ptr<TEditTextData>> items;
    TEditType FEditType = etNone;
    TTextUndoType FUndoType = utNormal;
    int32_t FStartIndex = 0;
    int32_t FEndIndex = 0;
    TTextAlignType FAlign = taLeft;
    bool FVert = false;
};

class TTextUndoMngr {
public:
    // Steps kept from typing, oldest dropped first.
    static constexpr size_t kMaxSteps = 1000;

    // One character added (etAdd, etAddFromIme) or removed (etBackSpace,
    // etDelete) at index; continues the last step when it follows on.
    // False, recording nothing, for other kinds.
    bool pushUndo(const TEditTextData& ch, int32_t index, TTextUndoType undoType, TEditType editType);
    // The characters first..last of list before a style change (etChangeFont
    // to etChangeAlign). The same change repeated over the same range keeps
    // the first step. False for a range outside the list or another kind.
    bool pushUndo(const TFontList& list, int32_t first, TTextUndoType undoType, TEditType editType,
                  int32_t last);
    // Apply the last step (and its partner when the step replaced a
    // selection); caret, selection end and start come back for the editor
    // (-1 for no selection). True also when there is nothing to undo.
    bool Undo(TFontList& list, int32_t& caret, int32_t& selEnd, int32_t& selStart);
    bool Redo(TFontList& list, int32_t& caret, int32_t& selEnd, int32_t& selStart);
    // The merge memory: etNone makes the next typing start a new step.
    void setOldEditType(TEditType t) { FOldEditType = t; }
    int32_t getUndoCount() const { return int32_t(FUndoList.size()); }
    int32_t getRedoCount() const { return int32_t(FRedoList.size()); }

private:
    using TTextUndoList = std::vector<std::unique_ptr<TTextUndoDataList>>;
    void undoStep(TFontList& list, TTextUndoDataList& step, int32_t& caret);
    void redoStep(TFontList& list, TTextUndoDataList& step, int32_t& caret);

    TTextUndoList FUndoList; // oldest first
    TTextUndoList FRedoList;
    TEditType FOldEditType = etNone;
};
