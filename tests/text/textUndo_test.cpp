// The editor's own undo: typing, backspacing and deleting merge into one
// step while they follow on; a style change over a range is one step; an
// edit that replaced a selection undoes and redoes as one.
#include "text/textUndo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Size 10 is the value the style test expects back after an undo. Colour is left at its default,
// which that test reads as 0.
TEditTextData ch(char16_t c, int32_t size = 10) {
    TEditTextData d;
    d.FCharacter = c;
    d.FFontData.size = size;
    return d;
}

// Compares character codes alone, so a test about sizes or colours has to read the elements
// itself.
std::u16string textOf(const TFontList& l) {
    std::u16string s;
    for (int32_t i = 0; i < l.Count(); ++i) s.push_back(l.getTextData(i)->FCharacter);
    return s;
}

std::unique_ptr<TFontList> listOf(const std::u16string& s) {
    auto l = std::make_unique<TFontList>();
    for (char16_t c : s) l->add(ch(c));
    return l;
}

// An editor's moves: insert or remove in the list and record as it does.
struct Editor {
    // Building the list records nothing, so each editor starts with an empty undo stack whatever
    // its text.
    std::unique_ptr<TFontList> list;
    TTextUndoMngr undo;
    // Undo and Redo write these back. They are passed as caret, selEnd, selStart, and since all
    // three are int32_t a swapped order would still compile. -1 means no selection, and selEnd is
    // the index of the last selected character, not one past it.
    int32_t caret = 0, selEnd = -1, selStart = -1;

    explicit Editor(const std::u16string& s) : list(listOf(s)) {}
    // The insertion comes first because the record is read from the list at its new index. The two
    // removals below do the reverse: after the erase, that index would hold the next character or
    // lie past the end.
    void type(char16_t c, int32_t at, TTextUndoType t = utNormal) {
        list->insert(at, std::make_unique<TEditTextData>(ch(c)));
        ASSERT_TRUE(undo.pushUndo(*list->getTextData(at), at, t, etAdd));
    }
    // The index is that of the character removed, so in "abcdef" backspace(4) takes the 'e'. A
    // refused push returns before the erase and leaves the list as it was.
    void backspace(int32_t at) {
        ASSERT_TRUE(undo.pushUndo(*list->getTextData(at), at, utNormal, etBackSpace));
        list->erase(at, 1);
    }
    void del(int32_t at, TTextUndoType t = utNormal) {
        ASSERT_TRUE(undo.pushUndo(*list->getTextData(at), at, t, etDelete));
        list->erase(at, 1);
    }
    bool doUndo() { return undo.Undo(*list, caret, selEnd, selStart); }
    bool doRedo() { return undo.Redo(*list, caret, selEnd, selStart); }
};

TEST(TextUndo, TypingInARowIsOneStepBackToItsStart) {
    Editor e(u"xy");
    e.type(u'a', 1);
    e.type(u'b', 2);
    e.type(u'c', 3);
    EXPECT_EQ(e.undo.getUndoCount(), 1);
    ASSERT_TRUE(e.doUndo());
    EXPECT_EQ(textOf(*e.list), u"xy");
    EXPECT_EQ(e.caret, 1);
    EXPECT_EQ(e.selStart, -1);
    ASSERT_TRUE(e.doRedo());
    EXPECT_EQ(textOf(*e.list), u"xabcy");
    // Three characters typed from index 1 put the caret at 1 + 3.
    EXPECT_EQ(e.caret, 4);
}

TEST(TextUndo, TypingElsewhereStartsANewStep) {
    Editor e(u"xy");
    e.type(u'a', 0);
    e.type(u'b', 3); // the caret moved to the end
    EXPECT_EQ(e.undo.getUndoCount(), 2);
    ASSERT_TRUE(e.doUndo());
    EXPECT_EQ(textOf(*e.list), u"axy");
    // After an undo the next typing never merges into an older step.
    e.type(u'c', 1);
    // Index 1 is just where typing would follow on from the 'a' at 0, so it is the undo in between
    // that keeps the steps apart. The new step also drops the undone 'b' from the redo side.
    EXPECT_EQ(e.undo.getUndoCount(), 2);
    EXPECT_EQ(e.undo.getRedoCount(), 0);
}

TEST(TextUndo, BackspacesAndDeletesEachMakeOneStep) {
    Editor e(u"abcdef");
    // Backspaces follow on when the index falls by one: 4, 3, 2 take 'e', 'd', 'c'. The undo puts
    // them back from index 2, which leaves the caret at 2 + 3 = 5.
    e.backspace(4);
    e.backspace(3);
    e.backspace(2); // "abf"
    ASSERT_EQ(textOf(*e.list), u"abf");
    EXPECT_EQ(e.undo.getUndoCount(), 1);
    ASSERT_TRUE(e.doUndo());
    EXPECT_EQ(textOf(*e.list), u"abcdef");
    EXPECT_EQ(e.caret, 5); // after the restored characters
    ASSERT_TRUE(e.doRedo());
    EXPECT_EQ(textOf(*e.list), u"abf");

    Editor d(u"abcdef");
    // Deletes follow on at an unchanged index, since the list closes up: the first takes 'b', the
    // second the 'c' that moved to 1. The undo selects what it restored, 1 to 2 inclusive, with
    // the caret after it.
    d.del(1);
    d.del(1);
    EXPECT_EQ(d.undo.getUndoCount(), 1);
    ASSERT_TRUE(d.doUndo());
    EXPECT_EQ(textOf(*d.list), u"abcdef");
    EXPECT_EQ(d.caret, 3);
    EXPECT_EQ(d.selStart, 1);
    EXPECT_EQ(d.selEnd, 2);
}

TEST(TextUndo, TypingOverASelectionUndoesInOneStepWithTheSelectionBack) {
    Editor e(u"0abcde9");
    // Each of the five deletions and the insertion carries utAddWithSelect, which ties them
    // together although their edit types differ. One undo removes the 'X' and restores indices 1
    // to 5.
    for (int i = 0; i < 5; ++i) e.del(1, utAddWithSelect);
    e.type(u'X', 1, utAddWithSelect);
    ASSERT_EQ(textOf(*e.list), u"0X9");
    ASSERT_TRUE(e.doUndo());
    EXPECT_EQ(textOf(*e.list), u"0abcde9");
    EXPECT_EQ(e.selStart, 1);
    EXPECT_EQ(e.selEnd, 5);
    EXPECT_EQ(e.undo.getUndoCount(), 0);
    ASSERT_TRUE(e.doRedo());
    EXPECT_EQ(textOf(*e.list), u"0X9");
    EXPECT_EQ(e.undo.getRedoCount(), 0);
}

TEST(TextUndo, ARepeatedStyleChangeOverOneRangeIsOneStep) {
    Editor e(u"abcd");
    for (int32_t size : {11, 12, 13}) {
        // The last argument is an inclusive end index, so this covers characters 1 and 2. The push
        // must precede the change, as it keeps the old values. Later pushes over the same range
        // leave the first record's size 10 in place.
        ASSERT_TRUE(e.undo.pushUndo(*e.list, 1, utNormal, etChangeSize, 2));
        e.list->getTextData(1)->FFontData.size = size;
        e.list->getTextData(2)->FFontData.size = size;
    }
    e.list->FAlign = taRight;
    EXPECT_EQ(e.undo.getUndoCount(), 1);
    ASSERT_TRUE(e.doUndo());
    EXPECT_EQ(e.list->getTextData(1)->FFontData.size, 10);
    EXPECT_EQ(e.list->getTextData(2)->FFontData.size, 10);
    EXPECT_EQ(e.caret, 3);
    ASSERT_TRUE(e.doRedo());
    // Size 13 was set after the last push, so the undo itself has to save the current state for
    // the redo to find it.
    EXPECT_EQ(e.list->getTextData(2)->FFontData.size, 13);
    // Ranges outside the list, and kinds that are not style changes, are refused.
    EXPECT_FALSE(e.undo.pushUndo(*e.list, 0, utNormal, etChangeSize, 4));
    // Both indices lie inside the list here, so the refusal is due to the kind alone.
    EXPECT_FALSE(e.undo.pushUndo(*e.list, 0, utNormal, etAdd, 1));
    EXPECT_FALSE(e.undo.pushUndo(ch(u'q'), 0, utNormal, etSetDialogInfo));
}

TEST(TextUndo, ANewStyleStepClearsWhatCouldBeRedone) {
    Editor e(u"ab");
    ASSERT_TRUE(e.undo.pushUndo(*e.list, 0, utNormal, etChangeColor, 1));
    e.list->getTextData(0)->FStyleData.color.all = 0xFF0000FFu;
    ASSERT_TRUE(e.doUndo());
    ASSERT_EQ(e.undo.getRedoCount(), 1);
    // The range 0 to 0 is one character. Pushing it must discard the undone colour change, or the
    // redo below would bring that colour back.
    ASSERT_TRUE(e.undo.pushUndo(*e.list, 0, utNormal, etChangeSize, 0));
    e.list->getTextData(0)->FFontData.size = 30;
    EXPECT_EQ(e.undo.getRedoCount(), 0);
    ASSERT_TRUE(e.doRedo()); // nothing to redo: the new size stays
    EXPECT_EQ(e.list->getTextData(0)->FFontData.size, 30);
    EXPECT_EQ(e.list->getTextData(0)->FStyleData.color.all, 0u);
}

TEST(TextUndo, AnEmptyStackChangesNothingAndSucceeds) {
    Editor e(u"ab");
    e.caret = 2;
    EXPECT_TRUE(e.doUndo());
    EXPECT_TRUE(e.doRedo());
    EXPECT_EQ(textOf(*e.list), u"ab");
    EXPECT_EQ(e.caret, 2);
}

TEST(TextUndo, TheThousandAndFirstStepDropsTheOldest) {
    Editor e(u"");
    for (int i = 0; i < 1001; ++i) {
        e.type(char16_t(u'a' + i % 26), 0);
        // Resetting the remembered edit type keeps the next letter from merging, so 1001 letters
        // make 1001 steps.
        e.undo.setOldEditType(etNone);
    }
    EXPECT_EQ(e.undo.getUndoCount(), 1000);
    // Every letter went in at the front. The newest is 'm' (1000 % 26 = 12), so an 'a' left over
    // shows that the oldest step was the one dropped.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(e.doUndo());
    // The first letter typed can no longer be taken back.
    EXPECT_EQ(textOf(*e.list), u"a");
}

} // namespace
