/*
 * Keeps a list of styled characters while it is edited, together with the caret, the selection,
 * the undo record and the glyph masks. A key first sets an edit flag in keyDown, and the character
 * message after it runs through typeChar and editText to an insertion or a deletion, so the two
 * must come in that order. Input method text goes into the list unrecorded, is replaced at each
 * update and is recorded once accepted. Style changes rewrite a range of characters, which restyle
 * then renders and lays out again. A line break is a carriage return and a line feed, and the
 * caret and the deletions step over both together.
 */
#include "text/fontTextEditor.h"

#include <algorithm>

#include "image/vch.h"
#include "platform/VirtualKeys.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// Keys whose character message types: Enter, Space, digits, letters, the
// keypad's digits and operators, punctuation and the input method's key.
bool isTypingKey(int32_t key) {
    return key == vk::RETURN || key == vk::SPACE || (key >= '0' && key <= '9') ||
           (key >= 'A' && key <= 'Z') || (key >= vk::NUMPAD0 && key <= vk::ADD) || key == vk::SUBTRACT ||
           key == vk::DIVIDE || (key >= 186 && key <= 226) || key == 229;
}

} // namespace

TFontTextEditor::TFontTextEditor(void* wnd, bool makeTextLayer, bool targetMask, const TFontList* list,
                                 const sBox& renderBox, const sPos& dstPos)
    : FWND(wnd), FDstPos(dstPos), FRenderBox(renderBox), FIsMakeTextLayer(makeTextLayer), FCaretPos(dstPos) {
    if (FRenderBox.w == 0 && FRenderBox.h == 0) FRenderBox.x = 0;
    FTextList = std::make_unique<TFontList>();
    if (list) {
        FTextList->copyAll(list);
        FTextListOrg = std::make_unique<TFontList>();
        // This second copy is taken before prepareForEditing replaces faces and masks, so cancel
        // brings back the text as it was handed in, not as it was adapted for editing.
        FTextListOrg->copyAll(list);
        prepareForEditing();
    } else {
        FTextList->FMask = targetMask;
    }
    updateDisplayRect();
}

TFontTextEditor::~TFontTextEditor() = default;

// Works on the list in place: the face is settled first, then the metrics are measured with it,
// then the mask is rendered. Each step uses what the one before it left in the character.
void TFontTextEditor::prepareForEditing() {
    TFontList& l = *FTextList;
    for (int32_t i = 0; i < l.Count(); ++i) {
        TEditTextData& c = *l.getTextData(i);
        TFontData& f = c.FFontData;
        // A face missing here is replaced, so that what is measured and
        // drawn while editing is what will be stored.
        if (!fontContext::faceExists(f.faceName, f.charSet)) {
            f.faceName = FALLBACK_FACE;
            f.charSet = CHARSET_DEFAULT;
        }
        // A line break gets the replaced face too, since text typed next to it may share its line,
        // but it keeps the metrics it came with and has no glyph to render.
        if (isLineBreak(c.FCharacter)) continue;
        measure(c);
        renderGlyphRange(l, i, i, l.FMask);
    }
}

// Only the characters go back: caret, selection and undo record stay as they are. An editor opened
// without a list has no original, and nothing happens.
void TFontTextEditor::cancel() {
    if (FTextListOrg) FTextList->copyAll(FTextListOrg.get());
}

// The 0 for a missing item lets callers look at a neighbour, such as i + 1 or c - 2, without
// testing the range first; 0 matches neither half of a line break.
char16_t TFontTextEditor::charAt(int32_t i) const {
    const TEditTextData* c = FTextList->getTextData(i);
    return c ? c->FCharacter : 0;
}

std::u16string TFontTextEditor::getText() const {
    std::u16string s;
    for (int32_t i = 0; i < count(); ++i) s.push_back(charAt(i));
    return s;
}

std::u16string TFontTextEditor::getSelectText() const {
    std::u16string s;
    for (int32_t i = 0; i < count(); ++i)
        if (FTextList->getTextData(i)->FIsSelect) s.push_back(charAt(i));
    return s;
}

// The new mask is built aside and moved in only when the copy has succeeded, so on an empty size
// or a failure the previous mask stays in use.
bool TFontTextEditor::setUndoMask(const CBlockVCH& mask) {
    const sSize sz = mask.imageSize;
    if (sz.x <= 0 || sz.y <= 0) return false;
    auto m = std::make_unique<TChannel>(sz.x, sz.y);
    if (!m->isEnable() || !mask.copyTo(*m, 0, 0, false)) return false;
    FUndoMask = std::move(m);
    return true;
}

// ---- characters ----

TFontData TFontTextEditor::currentFont() const {
    TFontData f;
    f.faceName = FFaceName;
    f.charSet = FCharSet;
    f.size = FFontSize;
    // A negative height asks for the em height rather than the cell height, as in a Windows
    // logical font. It is derived from the size, so the two have to change together, as
    // changeFontSize does.
    f.height = -fontEmPixels(FFontSize);
    f.style = uint8_t((FIsBold ? FONT_BOLD : 0) | (FIsItalic ? FONT_ITALIC : 0) |
                      (FIsUnderLine ? FONT_UNDERLINE : 0) | (FIsStrikeLine ? FONT_STRIKEOUT : 0));
    return f;
}

// Both measurements depend on the direction of the text as well as on the font, which is why
// changeVert has the whole list measured again.
void TFontTextEditor::measure(TEditTextData& c) const {
    const bool vert = FTextList->FVert;
    getFontTextMetrics(c.FFontData, c.FCharacter, vert, c.FFontData.FTextInfo);
    getCharGlyphMetrics(c.FFontData, c.FCharacter, vert, c.FFontData.FGlyphInfo);
}

// Builds a character from the current style settings and measures it, but leaves its mask to the
// caller; typeChar and inputIME render after they insert.
std::unique_ptr<TEditTextData> TFontTextEditor::makeChar(char16_t ch) const {
    auto c = std::make_unique<TEditTextData>();
    c->FCharacter = ch;
    c->FFontData = currentFont();
    // Only this character moves to the fallback face. The chosen face name stays set, so the next
    // character is tried in it again. The change has to come before measure, or the metrics would
    // belong to the wrong face.
    if (!isBlankInDefaultFont(ch) && !hasOutlineInFont(c->FFontData, ch))
        c->FFontData.faceName = FALLBACK_FACE;
    measure(*c);
    c->FStyleData.kerning = FKerning;
    c->FStyleData.leading = FLeading;
    c->FStyleData.color = FFontColor;
    c->FStyleData.border = false;
    c->FStyleData.outline = false;
    c->FStyleData.antialias = true;
    return c;
}

void TFontTextEditor::renderRange(int32_t first, int32_t last) {
    renderGlyphRange(*FTextList, first, last, FTextList->FMask);
}

// Inserts at i and moves i past what went in. For a carriage return at 2 in "ab", the return lands
// at 2, a line feed at 3, and i comes back as 4. For "c" at 2 in "ab" plus a line break, i comes
// back as 3, just before the break. With record false nothing reaches the undo record, as input
// method text needs while it is still changing.
void TFontTextEditor::insertChar(char16_t ch, int32_t& i, bool record) {
    TFontList& l = *FTextList;
    auto c = makeChar(ch);
    if (ch != u'\r') {
        l.insert(i, std::move(c));
        const TEditTextData& added = *l.getTextData(i);
        if (record) FUndoMngr.pushUndo(added, i, FUndoType, etAdd);
        // A character that ends a line gives the line break its style, so
        // that an empty line typed after it keeps the same size.
        if (charAt(i + 1) == u'\r') {
            for (int32_t j = i + 1; j <= i + 2 && j < l.Count(); ++j) {
                TEditTextData& b = *l.getTextData(j);
                if (j == i + 2 && b.FCharacter != u'\n') break;
                b.FFontData.faceName = added.FFontData.faceName;
                b.FFontData.charSet = added.FFontData.charSet;
                b.FFontData.size = added.FFontData.size;
                b.FFontData.height = added.FFontData.height;
                b.FFontData.style = added.FFontData.style;
                b.FStyleData = added.FStyleData;
                measure(b);
            }
            if (charAt(i + 2) != u'\n') {
                auto lf = std::make_unique<TEditTextData>(added);
                lf->FCharacter = u'\n';
                // The line feed starts as a copy of the character to take over its font and style;
                // a mask or outline belongs to the character's own glyph and is dropped.
                lf->FMask.reset();
                lf->outLine.clear();
                measure(*lf);
                l.insert(i + 2, std::move(lf));
                if (record) FUndoMngr.pushUndo(*l.getTextData(i + 2), i + 2, FUndoType, etAdd);
                ++i;
            }
        }
    } else {
        auto lf = std::make_unique<TEditTextData>(*c);
        lf->FCharacter = u'\n';
        measure(*lf);
        l.insert(i, std::move(c));
        if (record) FUndoMngr.pushUndo(*l.getTextData(i), i, FUndoType, etAdd);
        l.insert(i + 1, std::move(lf));
        ++i;
        if (record) FUndoMngr.pushUndo(*l.getTextData(i), i, FUndoType, etAdd);
    }
    ++i;
}

SSelectRange TFontTextEditor::deleteSelect() {
    SSelectRange r;
    int32_t first = 0, last = 0;
    if (!firstLastSelected(first, last)) return r;
    const int32_t n = getSelectCount();
    r = {first, first + n - 1, n};
    // Erasing moves the rest down, so the same index is erased n times. With 3 to 5 selected, n is
    // 3 and index 3 is erased three times. This relies on the selection being one unbroken run,
    // because n counts the selected characters from first on.
    for (int32_t k = 0; k < n && first < count(); ++k) {
        FUndoMngr.pushUndo(*FTextList->getTextData(first), first, FUndoType, etDelete);
        FTextList->erase(first, 1);
    }
    FCurIdx = first;
    selectClear();
    return r;
}

// With the caret at 4 in "ab" plus a line break, the line feed at 3 goes first, then the carriage
// return at 2, and the caret ends at 2. Each gets its own undo entry, pushed while the character
// is still in the list.
void TFontTextEditor::deleteBackward() {
    const int32_t c = FCurIdx;
    if (c <= 0 || c > count()) return;
    FUndoMngr.pushUndo(*FTextList->getTextData(c - 1), c - 1, FUndoType, etBackSpace);
    FTextList->erase(c - 1, 1);
    FCurIdx = c - 1;
    // A line feed never stays without its carriage return.
    if (charAt(c - 2) == u'\r') {
        FUndoMngr.pushUndo(*FTextList->getTextData(c - 2), c - 2, FUndoType, etBackSpace);
        FTextList->erase(c - 2, 1);
        FCurIdx = c - 2;
    }
}

// The caret does not move: what follows slides into its place. When a carriage return goes, its
// line feed is then at the same index and is erased too. inputIME and endIME pass record false to
// take back text that was not recorded.
void TFontTextEditor::deleteForward(bool record) {
    const int32_t c = FCurIdx;
    if (c < 0 || c >= count()) return;
    if (record) FUndoMngr.pushUndo(*FTextList->getTextData(c), c, FUndoType, etDelete);
    FTextList->erase(c, 1);
    if (charAt(c) == u'\n') {
        if (record) FUndoMngr.pushUndo(*FTextList->getTextData(c), c, FUndoType, etDelete);
        FTextList->erase(c, 1);
    }
}

// Carries out the edit whose flag is set and returns the index where a character went in, which
// typeChar needs to render it; for a deletion it is the caret from before. Backspace and delete
// clear their flag after one use, while the adding flag stays for further characters.
int32_t TFontTextEditor::editText(char16_t ch) {
    int32_t at = FCurIdx;
    const bool adding = has(etAdd);
    if ((adding && ch == 0) || !(adding || has(etBackSpace) || has(etDelete))) return at;
    const bool selected = getSelectCount() > 0;
    // Set before deleteSelect, which pushes its entries with this type, so that the erased
    // characters and the one typed over them carry the same type.
    FUndoType = selected && adding ? utAddWithSelect : utNormal;
    const SSelectRange del = deleteSelect();
    const bool deleted = del.length > 0;
    if (has(etBackSpace)) {
        // A selection takes the place of the single character: once it is erased, the key deletes
        // nothing more.
        if (!deleted) deleteBackward();
        remove(etBackSpace);
    } else if (has(etDelete)) {
        if (!deleted) deleteForward(true);
        remove(etDelete);
    } else {
        if (deleted) FCurIdx = del.startIdx;
        at = FCurIdx;
        if (FCurIdx >= 0 && FCurIdx <= count()) insertChar(ch, FCurIdx, true);
    }
    return at;
}

// ---- keys ----

bool TFontTextEditor::keyboardAccelarator(int32_t key, bool shift, bool ctrl, bool alt) {
    return keyDown(key, uint16_t((shift ? textShift::Shift : 0) | (ctrl ? textShift::Ctrl : 0) |
                                 (alt ? textShift::Alt : 0)));
}

// Mostly prepares for the character message to come. The adding flag is dropped first, so a key
// that does not type cannot leave the flag of an earlier key in force.
bool TFontTextEditor::keyDown(int32_t key, uint16_t shift) {
    remove(etAdd);
    setCaretFlag(ctKeyDown, true);
    if (key == vk::BACK) {
        // Backspace produces a character message on Windows, so only the flag is set here and
        // keyPress does the deleting. Delete produces none, so its branch below edits and updates
        // the layout at once.
        add(etBackSpace);
        return true;
    }
    // End, Home, Left, Up, Right and Down have consecutive key codes, so one range test covers the
    // six.
    if (key >= vk::END && key <= vk::DOWN) {
        moveCaret(key, shift);
        return true;
    }
    if (key == vk::DELETE_) {
        add(etDelete);
        editText(0);
        updateDisplayRect();
        updateCaretPos();
        return true;
    }
    if (isTypingKey(key)) {
        // The adding flag is already off at this point, so a character message that follows a
        // shortcut types nothing.
        if (shift & (textShift::Ctrl | textShift::Alt)) return false;
        add(etAdd);
        return true;
    }
    return false;
}

bool TFontTextEditor::keyPress(char16_t ch) {
    typeChar(ch);
    updateCaretPos();
    updateDisplayRect();
    return true;
}

void TFontTextEditor::typeChar(char16_t ch, bool noSelection) {
    FInputChar = ch;
    const bool adding = has(etAdd) && ch != 0;
    int32_t at = FCurIdx;
    if (adding && noSelection) {
        // What editText does when nothing is selected, without looking
        // through the whole text for a selection.
        FUndoType = utNormal;
        if (FCurIdx >= 0 && FCurIdx <= count()) insertChar(ch, FCurIdx, true);
    } else {
        at = editText(ch);
    }
    // insertChar has measured the character but not drawn it. Only the new one needs a mask: a
    // line break restyled beside it has no glyph.
    if (adding) renderRange(at, at);
}

void TFontTextEditor::keyUp(int32_t, uint16_t) {
    setCaretFlag(ctKeyDown, false);
    // Clears all edit flags together, so the adding flag set in keyDown serves a held key's
    // repeated characters until the key is released.
    FEditType = 0;
}

// Tells whether a character message should be typed or is the echo of input method text already in
// the list. After endIME with 2 characters and swallowEcho, the first two calls return false, the
// second one also clears the flag, and the third returns true.
bool TFontTextEditor::canInputChar() {
    if (FImeInputLength == 0 || !has(etImeEndComposition)) return true;
    if (--FImeInputLength == 0) remove(etImeEndComposition);
    return false;
}

// The caret does not stop between the halves of a line break: in "ab", break, "c", going back from
// 4 reaches the line feed at 3 and moves on to 2. nextChar does the reverse, from 2 to 4.
int32_t TFontTextEditor::prevChar(int32_t i) const {
    i = std::max(i - 1, 0);
    if (i > 0 && charAt(i) == u'\n') --i;
    return i;
}

int32_t TFontTextEditor::nextChar(int32_t i) const {
    i = std::min(i + 1, count());
    if (i < count() && charAt(i) == u'\n') i = std::min(i + 1, count());
    return i;
}

void TFontTextEditor::moveCaret(int32_t key, uint16_t shift) {
    const bool sel = shift & textShift::Shift;
    // The fixed end of a Shift selection is set only when nothing is selected yet; later Shift
    // moves keep it and shift the other end, the caret.
    if (sel && getSelectCount() == 0) FSelectStartIdx = FCurIdx;
    const bool vert = FTextList->FVert;
    const bool ctrl = shift & textShift::Ctrl;
    int32_t c = FCurIdx;
    switch (key) {
    case vk::END:
        if (ctrl)
            c = count();
        else {
            // The end of a line is the place before its carriage return. The last line has none,
            // so the end of the text is the default. The search starts at the caret, so a caret
            // already at a line end stays there.
            c = count();
            for (int32_t j = std::max(FCurIdx, 0); j < count(); ++j)
                if (charAt(j) == u'\r') {
                    c = j;
                    break;
                }
        }
        break;
    case vk::HOME:
        c = ctrl ? 0 : lineStartIndex(*FTextList, std::min(FCurIdx, count()));
        // After a final line feed the caret stands on an empty line that has no items, while an
        // index past the end names the line before it. In "ab" plus a line break, Home at 4 has to
        // stay at 4 instead of going to 0.
        if (!ctrl && FCurIdx >= count() && count() > 0 && charAt(count() - 1) == u'\n') c = count();
        break;
    case vk::LEFT:
        // Vertical columns run from right to left, so Left goes to the next column and Right to
        // the previous one, while Up and Down move along the column.
        c = vert ? lineStep(true) : prevChar(c);
        break;
    case vk::UP:
        c = vert ? prevChar(c) : lineStep(false);
        break;
    case vk::RIGHT:
        c = vert ? lineStep(false) : nextChar(c);
        break;
    case vk::DOWN:
        c = vert ? nextChar(c) : lineStep(true);
        break;
    default:
        break;
    }
    FCurIdx = std::clamp(c, 0, count());
    if (sel) {
        applySelection(FSelectStartIdx, FCurIdx);
    } else if (getSelectCount() > 0) {
        selectClear();
    }
    updateCaretPos();
}

// Takes two caret positions in either order and marks the characters between them: 5 and 2 mark 2
// to 4. Equal positions mark nothing, which clears an older selection.
void TFontTextEditor::applySelection(int32_t a, int32_t b) {
    const int32_t lo = std::min(a, b), hi = std::max(a, b) - 1;
    for (int32_t i = 0; i < count(); ++i) FTextList->getTextData(i)->FIsSelect = i >= lo && i <= hi;
    setCaretFlag(ctSelectRange, hi >= lo && count() > 0);
}

// ---- mouse ----

void TFontTextEditor::mouseDown(uint16_t, const sPos& pt) {
    // A press outside the drawn text, whose edges count as inside, leaves caret and selection
    // alone. Inside it, the caret found here is also kept as the fixed end for mouseHold.
    const sRect& r = FDisplayRect;
    if (pt.x < r.x0 || pt.x > r.x1 || pt.y < r.y0 || pt.y > r.y1) return;
    selectClear();
    FCurIdx = hitTest(pt);
    FDownCurIdx = FCurIdx;
}

bool TFontTextEditor::mouseHold(uint16_t, const sPos& pt) {
    if (count() < 1) return false;
    // Noted before the caret moves, so that a later Shift move continues from where the drag
    // began: moveCaret sets this position itself only when nothing is selected.
    if (getSelectCount() == 0) FSelectStartIdx = FCurIdx;
    // The pointer is held to the text; a new text has no drawn box yet,
    // only the box it is laid out in.
    const sBox b = FRenderBox.w > 0 && FRenderBox.h > 0 ? FRenderBox : rectToBox(FDisplayRect);
    // A negative width or height counts as zero, because std::clamp needs its lower bound not to
    // exceed the upper one.
    const sPos p{std::clamp(pt.x, b.x, b.x + std::max(b.w, 0)),
                 std::clamp(pt.y, b.y, b.y + std::max(b.h, 0))};
    FCurIdx = hitTest(p);
    SSelectRange r;
    // Caret positions become an inclusive range. Pressed at 2 and dragged to 5 gives 2 to 4,
    // length 3; dragged to 0 gives 0 to 1, length 2; back at 2 gives 2 to 1, length 0, which marks
    // nothing.
    if (FCurIdx > FDownCurIdx)
        r = {FDownCurIdx, FCurIdx - 1, FCurIdx - FDownCurIdx};
    else
        r = {FCurIdx, FDownCurIdx - 1, FDownCurIdx - FCurIdx};
    if (r == FSelRange) return false;
    FSelRange = r;
    for (int32_t i = 0; i < count(); ++i)
        FTextList->getTextData(i)->FIsSelect = i >= r.startIdx && i <= r.endIdx;
    setCaretFlag(ctSelectRange, r.length > 0);
    return true;
}

// The second argument is a distance, not a position. Caret and display rectangle move by the same
// amount as the text, so no new layout is needed.
void TFontTextEditor::textMove(uint16_t, const sPos& o) {
    FDstPos.x += o.x;
    FDstPos.y += o.y;
    FCaretPos.x += o.x;
    FCaretPos.y += o.y;
    FDisplayRect.x0 += o.x;
    FDisplayRect.x1 += o.x;
    FDisplayRect.y0 += o.y;
    FDisplayRect.y1 += o.y;
}

// ---- selection ----

void TFontTextEditor::selectAll() {
    for (int32_t i = 0; i < count(); ++i) FTextList->getTextData(i)->FIsSelect = true;
    setCaretFlag(ctSelectRange, count() > 0);
}

void TFontTextEditor::selectClear() {
    for (int32_t i = 0; i < count(); ++i) FTextList->getTextData(i)->FIsSelect = false;
    setCaretFlag(ctSelectRange, false);
}

// Both ends are inclusive and held to the text. The caret flag for a selection stays off after
// selectClear, so undo and redo set it themselves after the call.
void TFontTextEditor::setSelect(int32_t first, int32_t last) {
    if (count() < 1) return;
    selectClear();
    first = std::clamp(first, 0, count() - 1);
    last = std::clamp(last, 0, count() - 1);
    for (int32_t i = first; i <= last; ++i) FTextList->getTextData(i)->FIsSelect = true;
}

int32_t TFontTextEditor::getSelectCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < count(); ++i) n += FTextList->getTextData(i)->FIsSelect ? 1 : 0;
    return n;
}

// Gives the outermost selected characters, or -1 for both when there are none. Characters between
// them need not be selected, which is why changeKerning and getFontWinInfo look at each one.
bool TFontTextEditor::firstLastSelected(int32_t& first, int32_t& last) const {
    first = last = -1;
    for (int32_t i = 0; i < count(); ++i)
        if (FTextList->getTextData(i)->FIsSelect) {
            if (first < 0) first = i;
            last = i;
        }
    return first >= 0;
}

void TFontTextEditor::setCurIdx(int32_t idx) {
    selectClear();
    FCurIdx = std::clamp(idx, 0, count());
    updateCaretPos();
}

// ---- input method ----

void TFontTextEditor::startIME() {
    add(etAddFromIme);
    if (getSelectCount() > 0) {
        // This type stays in force until the composition ends, so the text recorded then carries
        // the same type as the selection erased here.
        FUndoType = utAddWithSelect;
        deleteSelect();
    }
    // The composed text is the range from start up to, but not including, end, and it is empty at
    // first. The old caret is kept apart as the place where each update is inserted and to which a
    // rejected composition returns.
    FOldCurIdx = FImeStartIdx = FImeEndIdx = FCurIdx;
}

// Each update brings the whole composition, so the old range is taken out and the new string put
// in. With 2 characters composed at 3, the range is 3 to 5; a 3-character update erases those two
// and leaves 3 to 6. Without startIME the start is -1 and nothing happens.
void TFontTextEditor::inputIME(const std::u16string& s) {
    if (FImeStartIdx < 0) return;
    for (int32_t n = FImeEndIdx - FImeStartIdx; n > 0; --n) {
        FCurIdx = FImeStartIdx;
        deleteForward(false);
    }
    if (s.empty()) {
        // An empty string removes the composed text but keeps the composition open at the same
        // place, ready for the next update.
        FImeEndIdx = FImeStartIdx;
        FCurIdx = FImeStartIdx;
    } else {
        FImeStartIdx = std::clamp(FOldCurIdx, 0, count());
        int32_t i = FImeStartIdx;
        for (char16_t ch : s) insertChar(ch, i, false);
        FImeEndIdx = i;
        FCurIdx = FImeEndIdx;
        renderRange(FImeStartIdx, FImeEndIdx - 1);
    }
    updateCaretPos();
    updateDisplayRect();
}

// The composed characters are already in the list, so they are only entered as additions.
// Resetting the last edit type keeps characters typed afterwards from joining this step.
void TFontTextEditor::recordImeRange() {
    for (int32_t i = std::max(FImeStartIdx, 0); i < FImeEndIdx && i < count(); ++i)
        FUndoMngr.pushUndo(*FTextList->getTextData(i), i, FUndoType, etAddFromIme);
    FUndoMngr.setOldEditType(etNone);
}

void TFontTextEditor::clearImeState() {
    // A start of -1 means that no composition is open; inputIME, endIME with a count and
    // forceEndIME test for it.
    FImeStartIdx = FImeEndIdx = -1;
    FImeCharAttr.clear();
    FImeClause.clear();
    remove(etAddFromIme);
}

// The text composed so far stays in the list, without an undo entry.
void TFontTextEditor::endIME() {
    clearImeState();
}

// The composition is kept when n equals its length and taken out again otherwise. With 3
// characters composed, n of 3 records them, while n of 0 erases them and puts the caret back where
// it was before.
void TFontTextEditor::endIME(int32_t n, bool swallowEcho) {
    if (FImeStartIdx >= 0) {
        if (n == FImeEndIdx - FImeStartIdx) {
            recordImeRange();
        } else {
            for (int32_t k = FImeEndIdx - FImeStartIdx; k > 0; --k) {
                FCurIdx = FImeStartIdx;
                deleteForward(false);
            }
            FCurIdx = std::clamp(FOldCurIdx, 0, count());
        }
    }
    clearImeState();
    // The counter has 16 bits: a length of 70000 is held at 65535, where a plain conversion would
    // wrap to 4464. canInputChar counts it down.
    FImeInputLength = swallowEcho ? uint16_t(std::clamp(n, 0, 0xFFFF)) : 0;
    if (FImeInputLength > 0)
        add(etImeEndComposition);
    else
        remove(etImeEndComposition);
    FUndoType = utNormal;
    updateCaretPos();
    updateDisplayRect();
}

// Keeps and records whatever is composed, whatever its length, and leaves the layout as it is.
void TFontTextEditor::forceEndIME() {
    if (FImeStartIdx >= 0) recordImeRange();
    clearImeState();
    FUndoType = utNormal;
}

void TFontTextEditor::setImeClause(const uint8_t* bytes, size_t size) {
    FImeClause.clear();
    if (!bytes) return;
    // The bytes are read as 32-bit values, lowest byte first, so 3, 0, 0, 0 gives 3. One to three
    // bytes left at the end are ignored: 10 bytes give 2 values.
    for (size_t i = 0; i + 4 <= size; i += 4)
        FImeClause.push_back(int32_t(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                                     uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24));
}

// Only the length of the result is used, so its text must already have come in through inputIME.
// An accepted result closes one composition and opens the next at the caret.
void TFontTextEditor::editImeProperty(const std::vector<uint8_t>& attr, const std::vector<int32_t>& clause,
                                      const std::u16string& result, bool swallowEcho) {
    if (!result.empty()) {
        endIME(int32_t(result.size()), swallowEcho);
        startIME();
    }
    // Stored last, because endIME above clears both.
    FImeCharAttr = attr;
    FImeClause = clause;
}

// ---- clipboard ----

std::u16string TFontTextEditor::copyText() {
    // Keeps the selected characters with their styles beside the plain text it returns, so that
    // pasteRun can restore the styles. With nothing selected the kept list becomes empty too.
    FCopyText = std::make_unique<TFontList>();
    for (int32_t i = 0; i < count(); ++i) {
        const TEditTextData& c = *FTextList->getTextData(i);
        if (c.FIsSelect) FCopyText->add(c);
    }
    return getSelectText();
}

// Only deletes; the selection reaches the clipboard only if copyText is called before this.
void TFontTextEditor::cutText() {
    FUndoType = utNormal;
    deleteSelect();
    updateCaretPos();
    updateDisplayRect();
}

void TFontTextEditor::pasteText(const std::u16string& text) {
    if (text.empty()) return;
    // A paste is a step of its own: typed characters just before it (or
    // just after) would otherwise join it, and one undo would take both.
    FUndoMngr.setOldEditType(etNone);
    pasteRun(text);
    FUndoMngr.setOldEditType(etNone);
}

void TFontTextEditor::pasteRun(const std::u16string& text) {
    // The styled copy is used when its characters equal the pasted text one by one; otherwise the
    // text takes the current style. The comparison looks at the text alone, not at where it was
    // copied.
    bool styled = FCopyText && FCopyText->Count() == int32_t(text.size());
    for (int32_t i = 0; styled && i < FCopyText->Count(); ++i)
        styled = FCopyText->getTextData(i)->FCharacter == text[size_t(i)];
    if (styled) {
        FUndoType = getSelectCount() > 0 ? utAddWithSelect : utNormal;
        const SSelectRange del = deleteSelect();
        if (del.length > 0) FCurIdx = del.startIdx;
        FCurIdx = std::clamp(FCurIdx, 0, count());
        for (int32_t i = 0; i < FCopyText->Count(); ++i) {
            auto c = std::make_unique<TEditTextData>(*FCopyText->getTextData(i));
            // The copies were taken from selected characters and would otherwise appear selected
            // in the text.
            c->FIsSelect = false;
            FTextList->insert(FCurIdx, std::move(c));
            FUndoMngr.pushUndo(*FTextList->getTextData(FCurIdx), FCurIdx, FUndoType, etAdd);
            ++FCurIdx;
        }
        FUndoType = utNormal;
        updateCaretPos();
        updateDisplayRect();
        return;
    }
    char16_t prev = 0;
    bool typed = false;
    for (char16_t ch : text) {
        const char16_t was = prev;
        // Keeps the character as it was in the text, before the changes below. "\r\n" then gives
        // one line break and "\n\n" gives two; if the converted "\r" were kept, the second "\n"
        // would be dropped as its partner.
        prev = ch;
        if (ch == u'\n' && was == u'\r') continue;
        // insertChar makes a full line break from a carriage return only, adding the line feed
        // itself.
        if (ch == u'\n') ch = u'\r';
        if (ch == u'\t') ch = u' ';
        // Stands in for the key press: without this flag typeChar inserts nothing.
        add(etAdd);
        // The first character replaces the selection; none is left after.
        typeChar(ch, typed);
        typed = true;
    }
    remove(etAdd);
    // Laid out once for the whole paste, not once a character.
    updateCaretPos();
    updateDisplayRect();
}

// ---- style ----

bool TFontTextEditor::styleRange(int32_t& first, int32_t& last) const {
    if (!firstLastSelected(first, last)) return false;
    // The line break right after the selection takes the new style as well, so that an empty line
    // keeps the size. In "ab" plus a line break, selecting "b" gives 1 to 3. The limit covers a
    // carriage return at the very end.
    if (charAt(last + 1) == u'\r') last = std::min(last + 2, count() - 1);
    return true;
}

// Metrics come before the layout, which is worked out from them. Callers pass remeasure false for
// colour, kerning, leading and alignment, which do not alter a character's own metrics.
void TFontTextEditor::restyle(int32_t first, int32_t last, bool remeasure) {
    if (remeasure)
        for (int32_t i = first; i <= last; ++i) measure(*FTextList->getTextData(i));
    renderRange(first, last);
    updateDisplayRect();
    updateCaretPos();
}

// The face is kept for the next typed character in any case. Selected characters change only with
// apply set and a different face among them, so choosing the same face again adds no undo step.
void TFontTextEditor::changeFaceName(const std::string& face, uint8_t charSet, bool apply) {
    FFaceName = face;
    FCharSet = charSet;
    int32_t first = 0, last = 0;
    if (!apply || !styleRange(first, last)) return;
    bool differs = false;
    for (int32_t i = first; i <= last; ++i)
        differs = differs || FTextList->getTextData(i)->FFontData.faceName != face;
    if (!differs) return;
    // Pushed before the loop below, while the characters still have their old faces. The other
    // style changes that record an undo step keep this order.
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeFont, last);
    for (int32_t i = first; i <= last; ++i) {
        TFontData& f = FTextList->getTextData(i)->FFontData;
        f.faceName = face;
        f.charSet = charSet;
    }
    restyle(first, last, true);
}

void TFontTextEditor::changeCharset(uint8_t charSet, bool apply) {
    FCharSet = charSet;
    int32_t first = 0, last = 0;
    if (!apply || !styleRange(first, last)) return;
    bool differs = false;
    for (int32_t i = first; i <= last; ++i)
        differs = differs || FTextList->getTextData(i)->FFontData.charSet != charSet;
    if (!differs) return;
    for (int32_t i = first; i <= last; ++i) FTextList->getTextData(i)->FFontData.charSet = charSet;
    restyle(first, last, true);
}

void TFontTextEditor::changeFontSize(int32_t size, bool apply) {
    FFontSize = size;
    int32_t first = 0, last = 0;
    if (!apply || !styleRange(first, last)) return;
    bool differs = false;
    for (int32_t i = first; i <= last; ++i)
        differs = differs || FTextList->getTextData(i)->FFontData.size != size;
    if (!differs) return;
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeSize, last);
    for (int32_t i = first; i <= last; ++i) {
        TFontData& f = FTextList->getTextData(i)->FFontData;
        f.size = size;
        // The height follows the size, since a changed size alone would leave the two disagreeing
        // about the font.
        f.height = -fontEmPixels(size);
    }
    restyle(first, last, true);
}

void TFontTextEditor::changeItalic(bool on, bool apply) {
    FIsItalic = on;
    int32_t first = 0, last = 0;
    if (!apply || !styleRange(first, last)) return;
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeItalic, last);
    for (int32_t i = first; i <= last; ++i) {
        uint8_t& s = FTextList->getTextData(i)->FFontData.style;
        // Only the italic bit changes, so a run that mixes bold and plain keeps that mix.
        // changeBold works the same way with its own bit.
        s = on ? uint8_t(s | FONT_ITALIC) : uint8_t(s & ~FONT_ITALIC);
    }
    restyle(first, last, true);
}

void TFontTextEditor::changeBold(bool on, bool apply) {
    FIsBold = on;
    int32_t first = 0, last = 0;
    if (!apply || !styleRange(first, last)) return;
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeBold, last);
    for (int32_t i = first; i <= last; ++i) {
        uint8_t& s = FTextList->getTextData(i)->FFontData.style;
        s = on ? uint8_t(s | FONT_BOLD) : uint8_t(s & ~FONT_BOLD);
    }
    restyle(first, last, true);
}

void TFontTextEditor::changeColor(int32_t r, int32_t g, int32_t b, bool apply) {
    FFontColor.R = uint8_t(std::clamp(r, 0, 255));
    FFontColor.G = uint8_t(std::clamp(g, 0, 255));
    FFontColor.B = uint8_t(std::clamp(b, 0, 255));
    int32_t first = 0, last = 0;
    if (!apply || !styleRange(first, last)) return;
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeColor, last);
    for (int32_t i = first; i <= last; ++i) {
        // The three colour parts are set one by one, which leaves the fourth part of each
        // character's colour as it was.
        sBGRA& c = FTextList->getTextData(i)->FStyleData.color;
        c.R = FFontColor.R;
        c.G = FFontColor.G;
        c.B = FFontColor.B;
    }
    restyle(first, last, false);
}

void TFontTextEditor::changeKerning(int32_t px, bool apply) {
    FKerning = px;
    if (!apply || count() < 1) return;
    int32_t first = 0, last = 0;
    bool differs = false;
    if (firstLastSelected(first, last))
        for (int32_t i = first; i <= last; ++i)
            differs = differs || (FTextList->getTextData(i)->FIsSelect &&
                                  FTextList->getTextData(i)->FStyleData.kerning != px);
    // Without a selected character whose kerning differs, the one before the caret is taken. With
    // the caret at 0, the clamp picks the first character.
    if (!differs) first = last = std::clamp(FCurIdx - 1, 0, count() - 1);
    if (charAt(last + 1) == u'\r') last = std::min(last + 2, count() - 1);
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeKerning, last);
    for (int32_t i = first; i <= last; ++i) FTextList->getTextData(i)->FStyleData.kerning = px;
    restyle(first, last, false);
}

void TFontTextEditor::changeLeading(int32_t px, bool apply) {
    FLeading = px;
    if (!apply || count() < 1) return;
    int32_t first = 0, last = 0;
    if (!firstLastSelected(first, last)) first = last = std::clamp(FCurIdx, 0, count() - 1);
    // Leading belongs to whole lines: from the first line's start to the
    // line feed that ends the last one.
    first = lineStartIndex(*FTextList, first);
    // A last line without a line feed runs to the end of the text. In "ab", break, "cd", a caret
    // at 1 covers 0 to 3 and a caret at 5 covers 4 to 5.
    int32_t end = count() - 1;
    for (int32_t j = last; j < count(); ++j)
        if (charAt(j) == u'\n') {
            end = j;
            break;
        }
    last = end;
    FUndoMngr.pushUndo(*FTextList, first, utNormal, etChangeLeading, last);
    for (int32_t i = first; i <= last; ++i) FTextList->getTextData(i)->FStyleData.leading = px;
    restyle(first, last, false);
}

// Direction belongs to the whole list, so the undo step covers all characters and is pushed before
// the direction changes. An empty text changes direction without an undo step.
void TFontTextEditor::changeVert(bool vert, bool apply) {
    if (!apply || FTextList->FVert == vert) return;
    if (count() > 0) FUndoMngr.pushUndo(*FTextList, 0, utNormal, etChangeVert, count() - 1);
    FTextList->FVert = vert;
    if (count() > 0) restyle(0, count() - 1, true);
    // restyle has already done this when there are characters; an empty text skips it and still
    // needs its caret and box placed anew.
    updateCaretPos();
    updateDisplayRect();
}

void TFontTextEditor::changeAlign(TTextAlignType align, bool apply) {
    if (!apply || FTextList->FAlign == align) return;
    if (count() > 0) FUndoMngr.pushUndo(*FTextList, 0, utNormal, etChangeAlign, count() - 1);
    FTextList->FAlign = align;
    if (count() > 0) restyle(0, count() - 1, false);
    updateCaretPos();
    updateDisplayRect();
}

void TFontTextEditor::setCurIdxParam() {
    if (count() < 1) return;
    // Takes the character at the caret, or the last one when the caret is at the end, so that text
    // typed next continues in its style. getFontWinInfo looks at the one before the caret instead.
    const TEditTextData& c = *FTextList->getTextData(std::clamp(FCurIdx, 0, count() - 1));
    const TFontData& f = c.FFontData;
    FFaceName = f.faceName;
    FCharSet = f.charSet;
    FFontSize = f.size;
    FIsBold = f.style & FONT_BOLD;
    FIsItalic = f.style & FONT_ITALIC;
    FIsUnderLine = f.style & FONT_UNDERLINE;
    FIsStrikeLine = f.style & FONT_STRIKEOUT;
    FKerning = c.FStyleData.kerning;
    FLeading = c.FStyleData.leading;
    FFontColor = c.FStyleData.color;
}

// Face, size, spacing and colour come from the first selected character, or from the one before
// the caret when none is selected. Italic and bold are reported only if all selected characters
// have them.
bool TFontTextEditor::getFontWinInfo(SFontWinInfo& info) {
    if (count() < 1) return false;
    int32_t first = 0, last = 0;
    const bool sel = firstLastSelected(first, last);
    const int32_t at = sel ? first : std::clamp(FCurIdx - 1, 0, count() - 1);
    const TEditTextData& c = *FTextList->getTextData(at);
    info.faceName = c.FFontData.faceName;
    info.charSet = c.FFontData.charSet;
    info.pointNum = c.FFontData.size;
    info.kerning = c.FStyleData.kerning;
    info.leading = c.FStyleData.leading;
    info.color = c.FStyleData.color;
    info.italic = c.FFontData.style & FONT_ITALIC;
    info.bold = c.FFontData.style & FONT_BOLD;
    if (sel)
        for (int32_t i = first; i <= last; ++i) {
            const TEditTextData& s = *FTextList->getTextData(i);
            if (!s.FIsSelect) continue;
            info.italic = info.italic && (s.FFontData.style & FONT_ITALIC);
            info.bold = info.bold && (s.FFontData.style & FONT_BOLD);
        }
    info.align = FTextList->FAlign;
    info.vert = FTextList->FVert;
    // The answer also becomes the current setting, so the next typed character agrees with the
    // style reported.
    FIsItalic = info.italic;
    FIsBold = info.bold;
    return true;
}

// ---- undo ----

bool TFontTextEditor::undo() {
    if (getUndoCount() == 0) return false;
    // The undo manager works on the list and hands back the caret and a range to select. Both ends
    // start at -1, so a step that sets no range leaves nothing to select.
    int32_t caret = FCurIdx, selEnd = -1, selStart = -1;
    FUndoMngr.Undo(*FTextList, caret, selEnd, selStart);
    FCurIdx = std::clamp(caret, 0, count());
    updateCaretPos();
    updateDisplayRect();
    const bool range = selStart >= 0 && selEnd >= 0 && selStart <= selEnd;
    if (range) setSelect(selStart, selEnd);
    // Must follow setSelect, which switches this flag off on its way through selectClear.
    setCaretFlag(ctSelectRange, range && count() > 0);
    return true;
}

bool TFontTextEditor::redo() {
    if (getRedoCount() == 0) return false;
    int32_t caret = FCurIdx, selEnd = -1, selStart = -1;
    FUndoMngr.Redo(*FTextList, caret, selEnd, selStart);
    FCurIdx = std::clamp(caret, 0, count());
    const bool range = selStart >= 0 && selEnd >= 0 && selStart <= selEnd;
    // insertChar records a character before its mask is rendered, so the range that redo reports
    // is rendered here, ahead of the new layout.
    if (range) renderRange(selStart, selEnd);
    updateCaretPos();
    updateDisplayRect();
    if (range) setSelect(selStart, selEnd);
    setCaretFlag(ctSelectRange, range && count() > 0);
    return true;
}
