#pragma once
// The text editor of the canvas: it works on its own copy of a text layer's
// characters while the user types, selects, styles, pastes and composes
// through the input method, records every change in its own undo, renders
// each glyph it inserts or restyles and answers where the caret, the
// selection, the clause underlines and the candidate window are.
//
// Keys arrive as virtual-key codes (keyDown) followed by the character they
// produce (keyPress); a key release empties what the key left pending.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "text/fontUty.h"
#include "text/textUndo.h"

class CBlockVCH;

// The modifier bits keyDown and the mouse calls take; the same bits as the
// window's shift state.
namespace textShift {
inline constexpr uint16_t Shift = 0x01, Alt = 0x02, Ctrl = 0x04;
}

// The pending edits and the modifier state, as bit sets over TEditType and
// TCaretType.
using TEditTypeSet = uint32_t;
enum TCaretType : uint8_t { ctKeyDown = 0, ctSelectRange = 1 };
using TCaretTypeSet = uint8_t;

struct SSelectRange {
    int32_t startIdx = -1;
    int32_t endIdx = -1;
    int32_t length = 0;
    bool operator==(const SSelectRange&) const = default;
};

// The style the font window shows.
struct SFontWinInfo {
    std::string faceName;
    uint8_t charSet = CHARSET_DEFAULT;
    int32_t pointNum = 0;
    int32_t kerning = 0;
    int32_t leading = 0;
    sBGRA color{};
    bool italic = false;
    bool bold = false;
    TTextAlignType align = taLeft;
    bool vert = false;
};

// One underline of a composition clause.
struct SImeClause {
    sRect rect{0, 0, 0, 0};
    sBGRA col{};
};

class TFontTextEditor {
public:
    // wnd is the document window (opaque here). Without a list the text is
    // new and empty, typed as a selection when targetMask is set.
    TFontTextEditor(void* wnd, bool makeTextLayer, bool targetMask, const TFontList* list,
                    const sBox& renderBox, const sPos& dstPos);
    ~TFontTextEditor();
    TFontTextEditor(const TFontTextEditor&) = delete;
    TFontTextEditor& operator=(const TFontTextEditor&) = delete;

    // ---- state ----
    void cancel();
    std::u16string getText() const;       // line breaks included
    std::u16string getSelectText() const; // the selected characters, in order
    bool isInputableState() const { return has(etAdd) || has(etBackSpace); }
    bool isImeInputState() const { return has(etAddFromIme); }
    bool isKeyPressing() const { return FCaretType & (1u << ctKeyDown); }
    bool canDrawCaret() const { return !(FCaretType & (1u << ctSelectRange)); }
    bool canShowSelRange() const { return FCaretType & (1u << ctSelectRange); }
    // Keeps a copy of the selection mask a selection text replaces; false
    // (nothing kept) for an empty mask.
    bool setUndoMask(const CBlockVCH& mask);
    const TChannel* undoMask() const { return FUndoMask.get(); }

    // ---- keys ----
    bool keyboardAccelarator(int32_t key, bool shift, bool ctrl, bool alt);
    bool keyDown(int32_t key, uint16_t shift);
    bool keyPress(char16_t ch);
    void keyUp(int32_t key, uint16_t shift);
    void addInputAble() { add(etAdd); }
    bool canInputChar();

    // ---- mouse ----
    void mouseDown(uint16_t shift, const sPos& pt);
    bool mouseHold(uint16_t shift, const sPos& pt);
    void mouseUp() {}
    void mouseDblClick() { selectAll(); }
    void textMove(uint16_t shift, const sPos& offset);

    // ---- selection ----
    void selectAll();
    void selectClear();
    void setSelect(int32_t first, int32_t last);
    int32_t getSelectCount() const;

    // ---- input method ----
    void startIME();
    void inputIME(const std::u16string& composition);
    void endIME(); // forgets the composition state only
    // Commits the composition when resultLength equals its length, drops it
    // otherwise. swallowEcho arms the skipping of as many character messages
    // as were committed, for systems that repeat a commit as characters.
    void endIME(int32_t resultLength, bool swallowEcho = true);
    void forceEndIME();
    bool checkImePrepared() const { return FImeStartIdx >= 0 && FImeEndIdx >= 0; }
    void setImeInputIdx(int32_t idx) { FOldCurIdx = idx; }
    void setImeCharAttr(const std::vector<uint8_t>& attr) { FImeCharAttr = attr; }
    void setImeClause(const std::vector<int32_t>& clause) { FImeClause = clause; }
    // Bytes holding little-endian 32-bit offsets; a trailing part is ignored.
    void setImeClause(const uint8_t* bytes, size_t size);
    void editImeProperty(const std::vector<uint8_t>& attr, const std::vector<int32_t>& clause,
                         const std::u16string& result, bool swallowEcho = true);

    // ---- clipboard ----
    std::u16string copyText();
    void cutText();
    void pasteText(const std::u16string& text);

    // ---- style ----
    void changeFaceName(const std::string& face, uint8_t charSet, bool apply);
    void changeCharset(uint8_t charSet, bool apply);
    void changeFontSize(int32_t size, bool apply);
    void changeKerning(int32_t px, bool apply);
    void changeLeading(int32_t px, bool apply);
    void changeItalic(bool on, bool apply);
    void changeBold(bool on, bool apply);
    void changeVert(bool vert, bool apply);
    void changeAlign(TTextAlignType align, bool apply);
    void changeColor(int32_t r, int32_t g, int32_t b, bool apply);
    void setCurIdxParam();
    bool getFontWinInfo(SFontWinInfo& info);

    // ---- undo ----
    bool undo();
    bool redo();
    int32_t getUndoCount() const { return FUndoMngr.getUndoCount(); }
    int32_t getRedoCount() const { return FUndoMngr.getRedoCount(); }

    // ---- geometry (document pixels) ----
    void getCaretPos(sPos& p0, sPos& p1) const;
    // The caret index for a point; also places the caret's pen position.
    int32_t hitTest(const sPos& pt);
    // One rectangle per line (column) holding selected characters.
    std::vector<sRect> getSelectRect() const;
    std::vector<SImeClause> getImeClauseLine() const;
    bool getImeCandidatePos(sPos& pt) const;
    const sRect& displayRect() const { return FDisplayRect; }
    const sPos& caretPos() const { return FCaretPos; }

    // ---- what the document and the window read ----
    TFontList& textList() { return *FTextList; }
    const TFontList& textList() const { return *FTextList; }
    const sPos& dstPos() const { return FDstPos; }
    const sBox& renderBox() const { return FRenderBox; }
    // The box the text was last drawn in; whoever draws it keeps this up to
    // date, so that the pointer reaches characters the text grew by.
    void setRenderBox(const sBox& box) { FRenderBox = box; }
    bool isMakeTextLayer() const { return FIsMakeTextLayer; }
    void* window() const { return FWND; }
    int32_t curIdx() const { return FCurIdx; }
    // Puts the caret at idx (held to the text) and clears the selection.
    void setCurIdx(int32_t idx);
    int32_t imeStartIdx() const { return FImeStartIdx; }
    int32_t imeEndIdx() const { return FImeEndIdx; }
    uint16_t imeInputLength() const { return FImeInputLength; }
    const SSelectRange& selRange() const { return FSelRange; }
    // The style typed characters get.
    const std::string& faceName() const { return FFaceName; }
    int32_t fontSize() const { return FFontSize; }
    int32_t leading() const { return FLeading; }
    int32_t kerning() const { return FKerning; }
    bool isBold() const { return FIsBold; }
    bool isItalic() const { return FIsItalic; }
    sBGRA fontColor() const { return FFontColor; }

    // The colour of a composition character's attribute.
    static sBGRA imeAttrColor(uint8_t attr);

private:
    struct Pen; // one step of the walk over the characters
    struct Walk;

    bool has(TEditType t) const { return FEditType & (1u << t); }
    void add(TEditType t) { FEditType |= 1u << t; }
    void remove(TEditType t) { FEditType &= ~(1u << t); }
    void setCaretFlag(TCaretType t, bool on) {
        if (on)
            FCaretType |= uint8_t(1u << t);
        else
            FCaretType &= uint8_t(~(1u << t));
    }
    int32_t count() const { return FTextList->Count(); }
    char16_t charAt(int32_t i) const;

    void prepareForEditing();
    TFontData currentFont() const;
    std::unique_ptr<TEditTextData> makeChar(char16_t ch) const;
    void measure(TEditTextData& c) const;
    void renderRange(int32_t first, int32_t last);
    // Performs the pending edit; where the inserted character went.
    int32_t editText(char16_t ch);
    // A character typed without laying the text out again; keyPress lays
    // it out after one, a paste after all of them. noSelection: the caller
    // knows that no character is selected.
    void typeChar(char16_t ch, bool noSelection = false);
    SSelectRange deleteSelect();
    void deleteBackward();
    void deleteForward(bool record);
    void insertChar(char16_t ch, int32_t& i, bool record);
    void moveCaret(int32_t key, uint16_t shift);
    int32_t prevChar(int32_t i) const;
    int32_t nextChar(int32_t i) const;
    void applySelection(int32_t a, int32_t b);
    bool firstLastSelected(int32_t& first, int32_t& last) const;
    bool styleRange(int32_t& first, int32_t& last) const;
    void restyle(int32_t first, int32_t last, bool remeasure);
    void clearImeState();
    void pasteRun(const std::u16string& text);
    void recordImeRange();

    // geometry
    void buildWalk(Walk& w) const;
    std::pair<int32_t, int32_t> currentFontSize() const; // (height, descent)
    std::pair<int32_t, int32_t> lineMetrics(int32_t i) const;
    void updateCaretPos();
    void updateDisplayRect();
    int32_t lineStep(bool next) const;

    void* FWND = nullptr;
    sPos FDstPos{0, 0};
    sBox FRenderBox{0, 0, 0, 0};
    sRect FDisplayRect{0, 0, 0, 0};
    std::unique_ptr<TChannel> FUndoMask;
    bool FIsMakeTextLayer = false;
    int32_t FSelectStartIdx = -1;
    TTextUndoMngr FUndoMngr;
    TTextUndoType FUndoType = utNormal;
    std::unique_ptr<TFontList> FTextList;
    std::unique_ptr<TFontList> FTextListOrg;
    int32_t FCurIdx = 0;
    int32_t FOldCurIdx = 0;
    SSelectRange FSelRange;
    char16_t FInputChar = 0;
    TEditTypeSet FEditType = 0;
    std::unique_ptr<TFontList> FCopyText;
    int32_t FImeStartIdx = -1;
    int32_t FImeEndIdx = -1;
    std::vector<uint8_t> FImeCharAttr;
    std::vector<int32_t> FImeClause;
    uint16_t FImeInputLength = 0;
    sPos FCaretPos{0, 0};
    int32_t FDownCurIdx = 0;
    TCaretTypeSet FCaretType = 0;

    std::string FFaceName;
    uint8_t FCharSet = CHARSET_DEFAULT;
    int32_t FFontSize = 50;
    int32_t FKerning = 0;
    int32_t FLeading = 0;
    bool FIsItalic = false;
    bool FIsBold = false;
    bool FIsUnderLine = false;
    bool FIsStrikeLine = false;
    sBGRA FFontColor{{0, 0, 0, 255}};
};
