// Vertical text in the installed Japanese faces, proportional ones among
// them: every glyph of a column lies in its own cell, so that brackets, the
// long vowel mark, small kana and punctuation never lie over their
// neighbours. Each glyph's ink is found by drawing the column with every
// other glyph's mask blanked, through the layout itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "text/FontContext.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

namespace {

// The characters as the editor makes them: measured in the list's
// direction and rendered.
std::unique_ptr<TFontList> typedColumn(const std::u16string& s, const char* face, int32_t points) {
    auto l = std::make_unique<TFontList>();
    l->FVert = true;
    for (char16_t c : s) {
        TEditTextData d;
        d.FCharacter = c;
        d.FFontData.faceName = face;
        d.FFontData.size = points;
        d.FStyleData.color.all = 0xFF000000u;
        EXPECT_TRUE(getFontTextMetrics(d.FFontData, c, true, d.FFontData.FTextInfo));
        EXPECT_TRUE(getCharGlyphMetrics(d.FFontData, c, true, d.FFontData.FGlyphInfo));
        l->add(d);
    }
    EXPECT_TRUE(renderGlyphRange(*l, 0, l->Count() - 1, false));
    return l;
}

struct Ink {
    int32_t top = -1, bottom = -1; // rows, inclusive; -1 without ink
};

// The rows the character at index i inks when the column is drawn at pos.
Ink inkOf(const TFontList& column, int32_t i, const sPos& pos, int32_t w, int32_t h) {
    TFontList only;
    only.copyAll(&column);
    for (int32_t k = 0; k < only.Count(); ++k)
        if (k != i && only.getTextData(k)->FMask) only.getTextData(k)->FMask->PixelFill(0);
    TChannel target(w, h);
    target.PixelFill(0);
    sRect r{};
    drawTextMask(only, pos, pos, r, &target);
    Ink ink;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (target.getColor(x, y) != 0) {
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
            }
    return ink;
}

} // namespace

TEST(VerticalGlyphs, NoTwoGlyphsOfAColumnOverlap) {
    // The fallback face lends its Japanese glyphs from the proportional
    // gothic face; the others are asked for by name.
    const char* faces[] = {"Tahoma", "IPAPGothic", "IPAPMincho", "IPAGothic", "IPAMincho"};
    const std::u16string text = u"「ー」ゃぁっ、。（漫）ょ";
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        const std::unique_ptr<TFontList> owned = typedColumn(text, face, 36);
        const TFontList& column = *owned;
        const sPos pos{120, 8};
        const sRect box = calcTextBox(column, pos);
        ASSERT_GE(box.x0, 0);
        ASSERT_GE(box.y0, 0);
        const int32_t w = box.x1 + 8, h = box.y1 + 8;
        Ink prev;
        for (int32_t i = 0; i < column.Count(); ++i) {
            SCOPED_TRACE(int(text[size_t(i)]));
            const Ink ink = inkOf(column, i, pos, w, h);
            ASSERT_GE(ink.top, 0) << "every character inks";
            EXPECT_GE(ink.top, pos.y) << "nothing above the column's start";
            if (i > 0) {
                EXPECT_GT(ink.top, prev.bottom) << "below the character before it";
            }
            prev = ink;
        }
    }
}

// A proportional face advances each glyph by its own vertical advance; a
// monospaced one by the em. Both keep the column's glyphs apart (above).
TEST(VerticalGlyphs, AdvancesAreTheFacesVerticalAdvances) {
    const struct {
        const char* face;
        char16_t ch;
        int16_t advance; // at 36 points, a 48-pixel em
    } cases[] = {
        // IPAPGothic's vertical advances, in 2048ths of the em: brackets
        // 1167, the long vowel mark 1925, small kana 1577.
        {"IPAPGothic", u'「', 27}, {"IPAPGothic", u'ー', 45}, {"IPAPGothic", u'ぁ', 37},
        {"Tahoma", u'」', 27},     {"IPAGothic", u'「', 48},  {"IPAGothic", u'ぁ', 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        SCOPED_TRACE(int(c.ch));
        const std::unique_ptr<TFontList> column = typedColumn(std::u16string(1, c.ch), c.face, 36);
        const GLYPHMETRICS& gm = column->getTextData(0)->FFontData.FGlyphInfo;
        EXPECT_EQ(gm.gmCellIncY, c.advance);
        EXPECT_EQ(gm.gmCellIncX, 0);
    }
}
