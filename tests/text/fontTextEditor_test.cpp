// The canvas text editor driven as the window drives it: a virtual key,
// then the character it types, then the release.
#include "text/fontTextEditor.h"

#include <gtest/gtest.h>

#include "platform/VirtualKeys.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

namespace {

// Used both to set up the editor and as the expected name in the style checks.
constexpr const char* kFace = "DejaVu Sans";

// Wraps an editor and sends it the same calls a window would. The text starts at {100, 200}, which
// is where the 100 and 200 in the geometry tests come from; 200 is the baseline of the first line,
// with the ascent above it and the descent below.
struct Ed {
    TFontTextEditor e{nullptr, true, false, nullptr, sBox{0, 0, 1000, 1000}, sPos{100, 200}};

    // Fixes face and size so that measurements can be repeated. Neither call records an undo step,
    // so the counts in the tests start with the first typed text.
    Ed() {
        e.changeFaceName(kFace, CHARSET_DEFAULT, false);
        e.changeFontSize(12, false);
    }
    explicit Ed(const std::u16string& s) : Ed() { type(s); }

    // Gives the virtual key for a character: letters of either case share the code of the capital,
    // so 'c' becomes 'A' + 2 = 'C'. Other characters fall back to the period key, which is enough
    // because the text comes from keyPress and the key just has to be one that types.
    static int32_t keyOf(char16_t c) {
        if (c == u'\r') return vk::RETURN;
        if (c == u' ') return vk::SPACE;
        if (c >= u'a' && c <= u'z') return 'A' + (c - u'a');
        if (c >= u'A' && c <= u'Z') return c;
        if (c >= u'0' && c <= u'9') return c;
        return vk::OEM_PERIOD;
    }
    // Sends key down, character and key up for each character. Line feeds are skipped, so
    // u"ab\r\ncd" takes five key strokes and still gives six characters.
    void type(const std::u16string& s) {
        for (char16_t c : s) {
            if (c == u'\n') continue; // Enter types both
            e.keyDown(keyOf(c), 0);
            e.keyPress(c);
            e.keyUp(keyOf(c), 0);
        }
    }
    // For keys that produce no character, such as arrows, Home and Delete, so keyPress is left
    // out.
    void key(int32_t k, uint16_t shift = 0) {
        e.keyDown(k, shift);
        e.keyUp(k, shift);
    }
    // Backspace also arrives as the character '\b', which the editor must not insert into the
    // text.
    void backspace() {
        e.keyDown(vk::BACK, 0);
        e.keyPress(u'\b');
        e.keyUp(vk::BACK, 0);
    }
    std::u16string text() const { return e.getText(); }
    // The index is not checked: it must lie between 0 and Count() - 1.
    const TEditTextData& at(int32_t i) const { return *e.textList().getTextData(i); }
};

// A break is two characters in the text but one step in the history, so the caret goes from 0 to 2
// and a single undo removes both.
TEST(TextEditor, EnterTypesCarriageReturnAndLineFeedAsOneUndoStep) {
    Ed d(u"ab");
    d.key(vk::HOME);
    EXPECT_EQ(d.e.curIdx(), 0);
    d.type(u"\r");
    EXPECT_EQ(d.text(), u"\r\nab");
    EXPECT_EQ(d.e.curIdx(), 2);
    // The two letters typed together count as one step and Enter as the second.
    EXPECT_EQ(d.e.getUndoCount(), 2);
    ASSERT_TRUE(d.e.undo());
    EXPECT_EQ(d.text(), u"ab");
    ASSERT_TRUE(d.e.redo());
    EXPECT_EQ(d.text(), u"\r\nab");
}

// In u"ab\r\ncd" the break fills indices 2 and 3. Backspace from 4 and Delete from 2 must both
// remove the pair and leave the caret at 2, since half a break would spoil the line structure.
TEST(TextEditor, LineBreaksAreRemovedWhole) {
    struct Case {
        const char* name;
        int32_t caret;
        int32_t key;
        int32_t caretAfter;
    } cases[] = {
        {"backspace at a line start", 4, vk::BACK, 2},
        {"delete at a line end", 2, vk::DELETE_, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ed d(u"ab\r\ncd");
        d.e.setCurIdx(c.caret);
        // Backspace needs its character event as well, while Delete is a key alone.
        if (c.key == vk::BACK)
            d.backspace();
        else
            d.key(vk::DELETE_);
        EXPECT_EQ(d.text(), u"abcd");
        EXPECT_EQ(d.e.curIdx(), c.caretAfter);
        ASSERT_TRUE(d.e.undo());
        EXPECT_EQ(d.text(), u"ab\r\ncd");
    }
}

// After x is typed the text is a0 b1 x2 \r3 \n4 c5 d6. Indices 3 and 4 take the size, colour and
// metrics of x, while c at 5 keeps its 12 points.
TEST(TextEditor, ALetterBeforeALineBreakGivesTheBreakItsStyle) {
    Ed d(u"ab\r\ncd");
    d.e.setCurIdx(2);
    d.e.changeFontSize(30, false);
    d.e.changeColor(255, 0, 0, false);
    d.type(u"x");
    ASSERT_EQ(d.text(), u"abx\r\ncd");
    for (int32_t i : {3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.at(i).FFontData.size, 30);
        EXPECT_EQ(d.at(i).FStyleData.color.R, 255);
        EXPECT_EQ(d.at(i).FFontData.FTextInfo, d.at(2).FFontData.FTextInfo);
    }
    EXPECT_EQ(d.at(5).FFontData.size, 12);
}

// Position 3, between \r and \n, is not a caret stop, so Left goes from 4 straight to 2 and Right
// goes back to 4. Home and End stay within the line; with Ctrl, Home goes to the start of the
// text.
TEST(TextEditor, CaretKeysStepOverLineBreaks) {
    Ed d(u"ab\r\ncd");
    d.e.setCurIdx(4);
    d.key(vk::LEFT);
    EXPECT_EQ(d.e.curIdx(), 2);
    d.key(vk::RIGHT);
    EXPECT_EQ(d.e.curIdx(), 4);
    d.key(vk::END);
    EXPECT_EQ(d.e.curIdx(), 6);
    d.key(vk::HOME);
    EXPECT_EQ(d.e.curIdx(), 4);
    d.key(vk::HOME, textShift::Ctrl);
    EXPECT_EQ(d.e.curIdx(), 0);
    d.key(vk::END);
    // End stops in front of the break and not behind it, where the next line begins.
    EXPECT_EQ(d.e.curIdx(), 2);
}

// The selection grows and shrinks from the place where it began, index 3. Caret and selection are
// shown in turn: the caret is hidden while something is selected and returns once the selection is
// empty.
TEST(TextEditor, ShiftArrowsSelectAndUnselect) {
    Ed d(u"abcdef");
    d.e.setCurIdx(3);
    d.key(vk::RIGHT, textShift::Shift);
    d.key(vk::RIGHT, textShift::Shift);
    EXPECT_EQ(d.e.getSelectText(), u"de");
    EXPECT_TRUE(d.e.canShowSelRange());
    EXPECT_FALSE(d.e.canDrawCaret());
    d.key(vk::LEFT, textShift::Shift);
    EXPECT_EQ(d.e.getSelectText(), u"d");
    d.key(vk::LEFT, textShift::Shift);
    EXPECT_EQ(d.e.getSelectCount(), 0);
    EXPECT_TRUE(d.e.canDrawCaret());
    EXPECT_EQ(d.e.curIdx(), 3);
}

// keyDown decides whether the character that follows is accepted. The same q is sent after each
// key, so the final text shows that decision regardless of which key was pressed.
TEST(TextEditor, OnlyPlainTypingKeysType) {
    struct Case {
        int32_t key;
        uint16_t shift;
        bool handled;
        bool types;
    } cases[] = {
        {'A', 0, true, true},
        {'A', textShift::Shift, true, true},
        {'A', textShift::Ctrl, false, false},
        {'A', textShift::Alt, false, false},
        {vk::NUMPAD0 + 5, 0, true, true},
        {vk::SUBTRACT, 0, true, true},
        {vk::SEPARATOR, 0, false, false},
        {vk::DECIMAL, 0, false, false},
        {vk::OEM_1, 0, true, true},
        {229, 0, true, true},
        {vk::F1, 0, false, false},
        {vk::TAB, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Ed d(u"xy");
        EXPECT_EQ(d.e.keyDown(c.key, c.shift), c.handled);
        d.e.keyPress(u'q');
        d.e.keyUp(c.key, c.shift);
        EXPECT_EQ(d.text(), c.types ? u"xyq" : u"xy");
    }
}

// Either line end is stored as \r\n, so the three characters of u"a\nb" become four and the caret
// ends at 4. A tab becomes a space, and an empty paste leaves the text alone.
TEST(TextEditor, PlainPasteMakesOneBreakOfEitherLineEnd) {
    for (const std::u16string& pasted : {std::u16string(u"a\nb"), std::u16string(u"a\r\nb")}) {
        Ed d;
        d.e.pasteText(pasted);
        EXPECT_EQ(d.text(), u"a\r\nb");
        EXPECT_EQ(d.e.curIdx(), 4);
    }
    Ed d;
    d.e.pasteText(u"a\tb");
    EXPECT_EQ(d.text(), u"a b");
    d.e.pasteText(u"");
    EXPECT_EQ(d.text(), u"a b");
}

// Replacing a selection has to delete, insert and render in one step, so one undo brings back both
// the text and the selection.
TEST(TextEditor, TypingOverASelectionReplacesItWithARenderedGlyph) {
    Ed d(u"abcde");
    d.e.setCurIdx(1);
    // Starting from 1, three steps select indices 1 to 3.
    for (int k = 0; k < 3; ++k) d.key(vk::RIGHT, textShift::Shift);
    ASSERT_EQ(d.e.getSelectText(), u"bcd");
    d.type(u"W");
    EXPECT_EQ(d.text(), u"aWe");
    EXPECT_EQ(d.e.curIdx(), 2);
    EXPECT_TRUE(d.e.canDrawCaret());
    // The glyph is the one the glyph renderer makes for the same character.
    TFontList ref;
    ref.add(d.at(1));
    // Without the copied mask, the one compared below must come from this call of renderGlyphRange
    // and cannot be the editor's own.
    ref.getTextData(0)->FMask.reset();
    ASSERT_TRUE(renderGlyphRange(ref, 0, 0, false));
    const TChannel* got = d.at(1).FMask.get();
    const TChannel* want = ref.getTextData(0)->FMask.get();
    // Both masks must exist before their sizes and pixels are read.
    ASSERT_TRUE(got && want && got->isEnable());
    ASSERT_EQ(got->m_dwWidth, want->m_dwWidth);
    ASSERT_EQ(got->m_dwHeight, want->m_dwHeight);
    for (int32_t y = 0; y < got->m_dwHeight; ++y)
        for (int32_t x = 0; x < got->m_dwWidth; ++x) ASSERT_EQ(*got->seek(x, y), *want->seek(x, y));
    ASSERT_TRUE(d.e.undo());
    EXPECT_EQ(d.text(), u"abcde");
    EXPECT_EQ(d.e.getSelectText(), u"bcd");
}

// The text is a0 b1 c2 d3 with c and d in blue. setSelect takes the first and last index, both
// included, so (2, 3) is u"cd" and (0, 0) is the single character a.
TEST(TextEditor, StyledPasteKeepsTheCopiedStyleAndReplacesTheSelection) {
    Ed d(u"ab");
    d.e.changeColor(0, 0, 255, false);
    d.type(u"cd");
    d.e.setSelect(2, 3);
    EXPECT_EQ(d.e.copyText(), u"cd");
    d.e.setSelect(0, 0);
    // pasteText receives plain characters, so the blue has to come from what the editor itself has
    // kept. The paste replaces a and gives u"cdbcd".
    d.e.pasteText(u"cd");
    EXPECT_EQ(d.text(), u"cdbcd");
    EXPECT_EQ(d.at(0).FStyleData.color.B, 255);
    // Index 2 is now the old b, whose colour must not be touched by the paste.
    EXPECT_EQ(d.at(2).FStyleData.color.B, 0);
    // The replaced selection comes back with the paste undone in one step.
    ASSERT_TRUE(d.e.undo());
    EXPECT_EQ(d.text(), u"abcd");
}

// Without a selection the new face applies to the next typed character and leaves existing text
// and undo history alone, so the count stays at the one step from typing u"ab".
TEST(TextEditor, AFaceChangeWithoutSelectionAffectsLaterTypingOnly) {
    Ed d(u"ab");
    d.e.changeFaceName("IPAGothic", CHARSET_DEFAULT, true);
    EXPECT_EQ(d.at(0).FFontData.faceName, kFace);
    EXPECT_EQ(d.e.getUndoCount(), 1);
    d.type(u"c");
    EXPECT_EQ(d.at(2).FFontData.faceName, "IPAGothic");
    // With a selection the selected characters change and record a step.
    d.e.setSelect(0, 0);
    d.e.changeFaceName("IPAGothic", CHARSET_DEFAULT, true);
    EXPECT_EQ(d.at(0).FFontData.faceName, "IPAGothic");
    EXPECT_EQ(d.at(1).FFontData.faceName, kFace);
    ASSERT_TRUE(d.e.undo());
    EXPECT_EQ(d.at(0).FFontData.faceName, kFace);
}

// Leading belongs to a whole line. With the caret at 5, inside the second line, the characters c4
// d5 and their break at 6 and 7 change, and the lines on both sides keep 0.
TEST(TextEditor, LeadingChangesWholeLinesWithTheirBreak) {
    Ed d(u"ab\r\ncd\r\nef");
    d.e.setCurIdx(5);
    d.e.changeLeading(7, true);
    for (int32_t i = 0; i < d.e.textList().Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.at(i).FStyleData.leading, i >= 4 && i <= 7 ? 7 : 0);
    }
}

// A mixed selection reports not bold, as with b still plain here. With no text at all there is
// nothing to report and the call returns false.
TEST(TextEditor, BoldShownOnlyWhenEverySelectedCharacterIsBold) {
    Ed d(u"ab");
    d.e.setSelect(0, 0);
    d.e.changeBold(true, true);
    SFontWinInfo info;
    d.e.setSelect(0, 1);
    ASSERT_TRUE(d.e.getFontWinInfo(info));
    EXPECT_FALSE(info.bold);
    d.e.setSelect(0, 0);
    ASSERT_TRUE(d.e.getFontWinInfo(info));
    EXPECT_TRUE(info.bold);
    EXPECT_EQ(info.faceName, kFace);
    EXPECT_EQ(info.pointNum, 12);
    Ed empty;
    EXPECT_FALSE(empty.e.getFontWinInfo(info));
}

// Each inputIME replaces the composition before it, so the k disappears when the kana arrive. The
// range runs from 2 up to but not including 4.
TEST(TextEditor, CommittedCompositionIsOneStepAndItsEchoIsSwallowed) {
    Ed d(u"ab");
    d.e.startIME();
    d.e.inputIME(u"k");
    d.e.inputIME(u"かな");
    EXPECT_EQ(d.text(), u"abかな");
    EXPECT_EQ(d.e.imeStartIdx(), 2);
    EXPECT_EQ(d.e.imeEndIdx(), 4);
    EXPECT_EQ(d.e.getUndoCount(), 1); // composing records nothing
    d.e.endIME(2);
    EXPECT_FALSE(d.e.checkImePrepared());
    EXPECT_EQ(d.e.getUndoCount(), 2);
    // Where the system repeats a commit as characters they are skipped,
    // and a key release ends the skipping.
    EXPECT_FALSE(d.e.canInputChar());
    d.e.keyUp(0, 0);
    EXPECT_TRUE(d.e.canInputChar());
    ASSERT_TRUE(d.e.undo());
    EXPECT_EQ(d.text(), u"ab");
}

// Cancelling takes the composed characters out again, returns the caret to where composition began
// and records no step. Typing is accepted at once, because no commit can be repeated as
// characters.
TEST(TextEditor, ACancelledCompositionLeavesNothing) {
    Ed d(u"ab");
    d.e.setCurIdx(1);
    d.e.startIME();
    d.e.inputIME(u"かな");
    d.e.endIME(0, false);
    EXPECT_EQ(d.text(), u"ab");
    EXPECT_EQ(d.e.curIdx(), 1);
    EXPECT_EQ(d.e.getUndoCount(), 1);
    EXPECT_TRUE(d.e.canInputChar());
}

// Setting the face and size in the constructor must not count as something to undo.
TEST(TextEditor, UndoWithNothingToUndoReportsFailure) {
    Ed d;
    EXPECT_FALSE(d.e.undo());
    EXPECT_FALSE(d.e.redo());
}

// This editor opens on the list of another one and must be able to return to it, so cancel drops
// the typed x but keeps the opening text.
TEST(TextEditor, CancelGoesBackToTheStartingText) {
    Ed src(u"hi");
    TFontTextEditor e(nullptr, false, false, &src.e.textList(), sBox{0, 0, 0, 0}, sPos{0, 0});
    e.setCurIdx(2);
    e.keyDown('X', 0);
    e.keyPress(u'x');
    EXPECT_EQ(e.getText(), u"hix");
    e.cancel();
    EXPECT_EQ(e.getText(), u"hi");
    // Every character of an opened text is measured and rendered again.
    EXPECT_TRUE(e.textList().getTextData(0)->FMask && e.textList().getTextData(0)->FMask->isEnable());
}

// Faces are replaced character by character: the one with the unknown name takes the fallback, and
// its neighbour keeps the installed face.
TEST(TextEditor, AnOpenedTextWithAMissingFaceTakesTheFallback) {
    Ed src(u"hi");
    src.e.selectAll();
    TFontList l;
    l.copyAll(&src.e.textList());
    l.getTextData(0)->FFontData.faceName = "No Such Face 1234";
    TFontTextEditor e(nullptr, false, false, &l, sBox{0, 0, 0, 0}, sPos{0, 0});
    EXPECT_EQ(e.textList().getTextData(0)->FFontData.faceName, FALLBACK_FACE);
    EXPECT_EQ(e.textList().getTextData(1)->FFontData.faceName, kFace);
}

// ---- geometry ----

// Pen x of each index on a one-line left-aligned text, summed naively.
std::vector<int32_t> naivePens(const TFontTextEditor& e, int32_t x0) {
    // The result has one entry more than the text: xs[i] is the left edge of character i and the
    // last entry is the end. The sum does not start again at a break, so it holds for the first
    // line.
    std::vector<int32_t> xs{x0};
    for (int32_t i = 0; i < e.textList().Count(); ++i) {
        const TEditTextData& c = *e.textList().getTextData(i);
        xs.push_back(xs.back() + c.FFontData.FGlyphInfo.gmCellIncX + c.FStyleData.kerning);
    }
    return xs;
}

// Indices are a0 b1 c2 \r3 \n4 d5 e6, with 7 as the end. The x position picks the nearer edge of a
// character, so three quarters across b gives 2. Points above or below the text use the first or
// last line.
TEST(TextEditorGeometry, ClicksLandOnLinesByPosition) {
    Ed d(u"abc\r\nde");
    const std::vector<int32_t> xs = naivePens(d.e, 100);
    struct Case {
        const char* name;
        sPos pt;
        int32_t idx;
    } cases[] = {
        {"right of the first line's end", {900, 200}, 3},
        {"above the text, over b's right half", {xs[1] + (xs[2] - xs[1]) * 3 / 4, 0}, 2},
        {"above the text, over a's left half", {xs[0] + 1, 0}, 0},
        {"below everything, far right", {900, 2000}, 7},
        {"second line, left of its start", {0, 215}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.e.hitTest(c.pt), c.idx);
        // hitTest also moves the caret, in addition to returning the index.
        EXPECT_EQ(d.e.curIdx(), c.idx);
    }
    d.e.hitTest({900, 200});
    EXPECT_EQ(d.e.caretPos(), (sPos{xs[3], 200}));
}

// Up on the first line goes to the start of the text and Down on the last line to its end. Between
// lines the caret keeps its horizontal place: 1, behind a, becomes 6, behind d, and back.
TEST(TextEditorGeometry, UpAndDownStepLinesAndStopAtTheEnds) {
    Ed d(u"abc\r\nde");
    d.e.setCurIdx(2);
    d.key(vk::UP);
    EXPECT_EQ(d.e.curIdx(), 0);
    d.e.setCurIdx(6);
    d.key(vk::DOWN);
    EXPECT_EQ(d.e.curIdx(), 7);
    d.e.setCurIdx(1);
    d.key(vk::DOWN);
    EXPECT_EQ(d.e.curIdx(), 6);
    d.key(vk::UP);
    EXPECT_EQ(d.e.curIdx(), 1);
    // From the end of a longer line down to a shorter one: its end.
    d.e.setCurIdx(3);
    d.key(vk::DOWN);
    EXPECT_EQ(d.e.curIdx(), 7);
}

// With no character to take metrics from, the caret uses those of a space in the current face and
// size. The first point is the top and the second the bottom, on either side of the baseline.
TEST(TextEditorGeometry, TheCaretOfAnEmptyTextIsAscentPlusDescentTall) {
    Ed d;
    TFontData f;
    f.faceName = kFace;
    f.size = 12;
    TEXTMETRICW tm;
    ASSERT_TRUE(getFontTextMetrics(f, u' ', false, tm));
    sPos a{}, b{};
    d.e.getCaretPos(a, b);
    EXPECT_EQ(a, (sPos{100, 200 - tm.tmAscent}));
    EXPECT_EQ(b, (sPos{100, 200 + tm.tmDescent}));
}

// Clause offsets are boundaries, so {0, 2, 5} means characters 0 to 1 and 2 to 4. Each underline
// is 2 pixels high, starts at the descent and is drawn in by 2 pixels at both ends, which leaves a
// gap of 4 between neighbours.
TEST(TextEditorGeometry, ClauseOffsetsGiveOneUnderlinePerClause) {
    Ed d;
    d.e.startIME();
    d.e.inputIME(u"abcde");
    d.e.setImeCharAttr({0, 0, 1, 1, 1});
    d.e.setImeClause({0, 2, 5});
    const std::vector<int32_t> xs = naivePens(d.e, 100);
    const std::vector<SImeClause> lines = d.e.getImeClauseLine();
    ASSERT_EQ(lines.size(), 2u);
    const int32_t desc = d.at(0).FFontData.FTextInfo.tmDescent;
    EXPECT_EQ(lines[0].rect, (sRect{xs[0] + 2, 200 + desc, xs[2] - 2, 200 + desc + 2}));
    EXPECT_EQ(lines[1].rect, (sRect{xs[2] + 2, 200 + desc, xs[5] - 2, 200 + desc + 2}));
    EXPECT_EQ(lines[0].col.all, TFontTextEditor::imeAttrColor(0).all);
    EXPECT_EQ(lines[1].col.all, TFontTextEditor::imeAttrColor(1).all);
    // A single offset has no partner to close a clause, so no line is drawn.
    d.e.setImeClause({0});
    EXPECT_TRUE(d.e.getImeClauseLine().empty());
}

// The composition starts at index 10, after eight letters and a break. The window belongs at the
// first character with attribute 1, here y at index 11, so its x is the line start plus the
// advance of x.
TEST(TextEditorGeometry, CandidateWindowOpensAtTheConvertedClauseOfCentredText) {
    Ed d(u"abcdefgh\r\n");
    d.e.changeAlign(taCenter, true);
    d.e.startIME();
    d.e.inputIME(u"xyz");
    d.e.setImeCharAttr({2, 1, 1});
    sPos p{};
    ASSERT_TRUE(d.e.getImeCandidatePos(p));
    // Naively: the second line is centred against the longest one.
    const TFontList& l = d.e.textList();
    const int32_t m = maxLineExtent(l);
    // With a longest line of 80 and this one 20 wide, the start is 100 - (40 - 30) = 90, so the
    // line runs from 90 to 110 around 100. The halves are integer divisions, so regrouping them
    // can shift the result by a pixel.
    const int32_t lineStart = 100 - (m / 2 - (m - lineExtent(l, 10).first) / 2);
    const int32_t x = lineStart + d.at(10).FFontData.FGlyphInfo.gmCellIncX;
    EXPECT_EQ(p.x, x);
    EXPECT_GT(p.y, 200);
    d.e.setImeCharAttr({0, 2, 0});
    // No character has attribute 1, so there is no converted clause to open the window at.
    EXPECT_FALSE(d.e.getImeCandidatePos(p));
}

TEST(TextEditorGeometry, SelectionRectanglesOnePerLine) {
    Ed d(u"abc\r\nde");
    d.e.setCurIdx(1);
    // Four steps cover five characters, because the break is crossed in one: 1, 2, 3, 5, 6.
    for (int k = 0; k < 4; ++k) d.key(vk::RIGHT, textShift::Shift);
    ASSERT_EQ(d.e.getSelectText(), u"bc\r\nd");
    const std::vector<sRect> r = d.e.getSelectRect();
    ASSERT_EQ(r.size(), 2u);
    const std::vector<int32_t> xs = naivePens(d.e, 100);
    EXPECT_EQ(r[0].x0, xs[1]);
    // The rectangle ends behind c and gives the selected break no width.
    EXPECT_EQ(r[0].x1, xs[3]);
    EXPECT_EQ(r[1].x0, 100);
    EXPECT_LT(r[0].y1, r[1].y1);
}

// An empty text has a rectangle without area at the text position. With text it spans from ascent
// to descent and across the advances of the characters.
TEST(TextEditorGeometry, DisplayRectCoversTheGlyphCells) {
    Ed d;
    EXPECT_EQ(d.e.displayRect(), (sRect{100, 200, 100, 200}));
    d.type(u"ab");
    const std::vector<int32_t> xs = naivePens(d.e, 100);
    const sRect& r = d.e.displayRect();
    EXPECT_EQ(r.x0, 100);
    EXPECT_EQ(r.x1, xs[2]);
    EXPECT_EQ(r.y0, 200 - d.at(0).FFontData.FTextInfo.tmAscent);
    EXPECT_EQ(r.y1, 200 + d.at(0).FFontData.FTextInfo.tmDescent);
    // A click inside places the caret; a drag selects.
    d.e.mouseDown(0, {xs[0] + 1, 199});
    EXPECT_EQ(d.e.curIdx(), 0);
    // mouseHold returns true when the drag changed the selection. The second call goes further
    // right with everything already selected, so it returns false.
    EXPECT_TRUE(d.e.mouseHold(0, {xs[2] + 50, 199}));
    EXPECT_EQ(d.e.getSelectText(), u"ab");
    EXPECT_FALSE(d.e.mouseHold(0, {xs[2] + 60, 199}));
}

// Columns follow each other from right to left, so Left is the next line and Down the next
// character. From 1, behind a, Left lands on 5, behind c.
TEST(TextEditorGeometry, VerticalTextStepsColumnsWithLeftAndRight) {
    Ed d(u"ab\r\ncd");
    d.e.changeVert(true, true);
    d.e.setCurIdx(1);
    d.key(vk::LEFT); // the next column, to the left
    EXPECT_EQ(d.e.curIdx(), 5);
    d.key(vk::RIGHT);
    EXPECT_EQ(d.e.curIdx(), 1);
    d.key(vk::DOWN);
    EXPECT_EQ(d.e.curIdx(), 2);
    sPos a{}, b{};
    d.e.getCaretPos(a, b);
    // The caret of vertical text lies flat, so its two ends share y and differ in x.
    EXPECT_EQ(a.y, b.y);
    EXPECT_LT(a.x, b.x);
}

} // namespace
