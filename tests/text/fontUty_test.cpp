/*
 * Checks the containers behind typed text: a TFontList of TEditTextData, each holding a character,
 * its font data, an outline and an optional mask. ch() and giveMask() build the elements without
 * measuring any font, so the expected numbers follow from the arguments. Much of it concerns
 * ownership: which calls copy deeply, and what stays untouched when the input is null, empty or
 * out of range.
 */
#include "text/fontUty.h"

#include <gtest/gtest.h>

namespace {

// The default metrics are made up so that ascent (10), em (10 + 3 - 2 = 11) and maximum width (9)
// all differ and cannot be mistaken for each other.
std::unique_ptr<TEditTextData> ch(char16_t c, int32_t ascent = 10, int32_t descent = 3, int32_t internal = 2,
                                  int32_t maxW = 9) {
    auto t = std::make_unique<TEditTextData>();
    t->FCharacter = c;
    t->FFontData.faceName = "DejaVu Sans";
    t->FFontData.size = 12;
    t->FFontData.FTextInfo.tmAscent = ascent;
    t->FFontData.FTextInfo.tmDescent = descent;
    t->FFontData.FTextInfo.tmInternalLeading = internal;
    t->FFontData.FTextInfo.tmMaxCharWidth = maxW;
    return t;
}

// A zero width or height still leaves a mask object in place, only unfilled; the copy test needs
// exactly that.
void giveMask(TEditTextData& t, int32_t w, int32_t h, uint8_t v) {
    t.FMask = std::make_unique<TChannel>(w, h);
    if (w > 0 && h > 0) t.FMask->PixelFill(v);
}

TEST(TFontList, TextLeavesOutLineBreaks) {
    const struct {
        std::u16string chars;
        std::u16string text;
    } cases[] = {
        {u"\r\n\r\n", u""},
        {u"ab\r\ncd", u"abcd"},
        {u"", u""},
        {u"\r\n x", u" x"},
    };
    for (const auto& c : cases) {
        TFontList l;
        for (char16_t u : c.chars) l.add(ch(u));
        EXPECT_EQ(l.getText(), c.text);
    }
}

TEST(TFontList, FontSizeByDirectionAndOutsideTheList) {
    TFontList l;
    l.add(ch(u'a', 10, 3, 2, 9));
    EXPECT_EQ(l.getFontSize(0), std::make_pair(9, 10));
    l.FVert = true;
    EXPECT_EQ(l.getFontSize(0), std::make_pair(9, 11)); // the em: 10 + 3 - 2
    // With one element, 1 is the first index past the end.
    for (int32_t i : {-1, 1, INT32_MIN}) EXPECT_EQ(l.getFontSize(i), std::make_pair(0, 0));
}

TEST(TFontList, CopyAllOfNothingKeepsTheList) {
    TFontList l;
    l.add(ch(u'a'));
    l.FAlign = taRight;
    l.FVert = true;
    l.FMask = true;
    l.copyAll(nullptr);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l.FAlign, taRight);
    EXPECT_TRUE(l.FVert);
    EXPECT_TRUE(l.FMask);

    TFontList src;
    auto a = ch(u'x');
    giveMask(*a, 3, 2, 77);
    a->outLine.push_back({{1, 2}, {3, 4}});
    src.add(std::move(a));
    src.add(ch(u'y'));
    src.FAlign = taCenter;
    l.copyAll(&src);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.getText(), u"xy");
    EXPECT_EQ(l.FAlign, taCenter);
    // The source's unset flags replace the ones set above: a copy takes over the list's settings
    // as well as its elements.
    EXPECT_FALSE(l.FVert);
    EXPECT_FALSE(l.FMask);
    // Deep: the copy's mask is its own.
    ASSERT_TRUE(l.getTextData(0)->FMask);
    EXPECT_NE(l.getTextData(0)->FMask.get(), src.getTextData(0)->FMask.get());
    EXPECT_EQ(l.getTextData(0)->FMask->getColor(2, 1), 77);
    EXPECT_EQ(l.getTextData(0)->outLine, src.getTextData(0)->outLine);
    EXPECT_FALSE(l.getTextData(1)->FMask);
}

TEST(TFontList, ReplaceDataReturnsAnIndependentCopy) {
    TFontList l;
    l.add(ch(u'a'));
    giveMask(*l.getTextData(0), 2, 2, 5);
    // Kept for comparing addresses only and never read, since the list no longer holds that object
    // after the replacement.
    const TEditTextData* held = l.getTextData(0);
    auto old = l.replaceData(0, ch(u'b'));
    ASSERT_TRUE(old);
    EXPECT_NE(old.get(), held);
    EXPECT_NE(l.getTextData(0), held);
    EXPECT_EQ(old->FCharacter, u'a');
    EXPECT_EQ(l.getTextData(0)->FCharacter, u'b');
    ASSERT_TRUE(old->FMask);
    EXPECT_EQ(old->FMask->getColor(1, 1), 5);
    old->FCharacter = u'z';
    old->FFontData.size = 99;
    EXPECT_EQ(l.getTextData(0)->FCharacter, u'b');
    EXPECT_EQ(l.getTextData(0)->FFontData.size, 12);
    // Outside the list nothing changes and nothing comes back.
    EXPECT_FALSE(l.replaceData(1, ch(u'c')));
    EXPECT_FALSE(l.replaceData(-1, ch(u'c')));
    EXPECT_FALSE(l.replaceData(0, nullptr));
    EXPECT_EQ(l.getText(), u"b");
}

TEST(TEditTextData, CopyTakesOnlyARealMask) {
    TEditTextData src;
    src.FCharacter = u'q';
    giveMask(src, 0, 4, 0);
    TEditTextData fresh(src);
    EXPECT_FALSE(fresh.FMask);
    TEditTextData kept;
    giveMask(kept, 2, 1, 9);
    // The source's 0 x 4 mask does not count as one, so the target keeps its own 2 x 1 mask while
    // the character is still taken over. A real mask, as below, replaces it, size included.
    kept.copy(src);
    ASSERT_TRUE(kept.FMask);
    EXPECT_EQ(kept.FMask->getColor(1, 0), 9);
    EXPECT_EQ(kept.FCharacter, u'q');
    giveMask(src, 4, 3, 200);
    kept.copy(src);
    EXPECT_EQ(kept.FMask->FPSZ(), (sSize{4, 3}));
    EXPECT_EQ(kept.FMask->getColor(3, 2), 200);
}

TEST(TFontData, InitFontStyleClearsOnlyTheStyle) {
    TFontData f;
    f.faceName = "IPAGothic";
    f.style = FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE | FONT_STRIKEOUT;
    f.size = 20;
    f.initFontStyle();
    EXPECT_EQ(f.style, 0);
    EXPECT_EQ(f.size, 20);
    // The '@' is added in the request for vertical text; faceName itself is stored without it.
    EXPECT_EQ(f.request(true).faceName, "@IPAGothic");
    EXPECT_EQ(f.request(false).faceName, "IPAGothic");
}

} // namespace
