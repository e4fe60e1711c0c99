// Text layout on hand-made characters: every character has the same
// metrics and a mask of its glyph box, so that each rule of the layout can
// be read off the rectangle it gives.
#include <gtest/gtest.h>

#include <string>

#include "document/Layer.h"
#include "text/fontDraw.h"

namespace {

struct CharSpec {
    char16_t code = u'a';
    int16_t advance = 10;
    int32_t kerning = 0;
    int32_t leading = 0;
};

// Black box 6 x 8 (mask 8 x 10), origin (1, 8): ascent 10, descent 3,
// internal leading 2, the widest character 9.
TEditTextData makeChar(const CharSpec& s) {
    TEditTextData c;
    c.FCharacter = s.code;
    c.FFontData.size = 10;
    TEXTMETRICW& tm = c.FFontData.FTextInfo;
    tm.tmAscent = 10;
    tm.tmDescent = 3;
    tm.tmInternalLeading = 2;
    tm.tmHeight = 13;
    tm.tmMaxCharWidth = 9;
    GLYPHMETRICS& gm = c.FFontData.FGlyphInfo;
    gm.gmBlackBoxX = 6;
    gm.gmBlackBoxY = 8;
    gm.gmptGlyphOriginX = 1;
    gm.gmptGlyphOriginY = 8;
    gm.gmCellIncX = s.advance;
    gm.gmCellIncY = s.advance;
    c.FStyleData.kerning = s.kerning;
    c.FStyleData.leading = s.leading;
    c.FStyleData.color.all = 0xFF204060u;
    if (s.code != u'\r' && s.code != u'\n') {
        c.FMask = std::make_unique<TChannel>();
        c.FMask->Resize(glyphMaskSize(gm));
        c.FMask->PixelFill(255);
    }
    return c;
}

// Lines of n characters of the given advance each, joined by line breaks.
void addLine(TFontList& l, int n, int16_t advance = 10) {
    if (l.Count() > 0) {
        l.add(makeChar({u'\r', 0}));
        l.add(makeChar({u'\n', 0}));
    }
    for (int i = 0; i < n; ++i) l.add(makeChar({u'a', advance}));
}

TEST(TextLayout, AnEmptyListIsThePointItStartsAt) {
    for (const bool vert : {false, true}) {
        TFontList l;
        l.FVert = vert;
        EXPECT_EQ(calcTextBox(l, {7, -3}), (sRect{7, -3, 7, -3})) << vert;
    }
}

TEST(TextLayout, CentredLinesCentreOnTheOrigin) {
    TFontList l;
    l.FAlign = taCenter;
    addLine(l, 10); // extent 100
    addLine(l, 6);  // extent 60
    EXPECT_EQ(maxLineExtent(l), 100);
    EXPECT_EQ(alignOffset(l, 0), 50);
    EXPECT_EQ(alignOffset(l, 12), 30);
    // The first glyph of each line stands that far left of the origin (its
    // mask corner: origin x - 1 + padX / 2 after the pen).
    const sRect r = calcTextBox(l, {200, 100});
    EXPECT_EQ(r.x0, 200 - 50 + 1 - 1 + 1);
    EXPECT_EQ(r.x1, 200 - 50 + 1 + 90 + 10);
}

TEST(TextLayout, RightAlignedLinesEndTheirAdvanceAtTheOrigin) {
    TFontList l;
    l.FAlign = taRight;
    addLine(l, 3);
    l.getTextData(2)->FStyleData.kerning = 5; // spreads the line, not its advance
    addLine(l, 1, 7);
    EXPECT_EQ(lineExtent(l, 0), (std::pair<int32_t, int32_t>{35, 30}));
    EXPECT_EQ(alignOffset(l, 0), 30);
    EXPECT_EQ(alignOffset(l, 5), 7);
}

TEST(TextLayout, ATrailingLineBreakLeavesTheRectangleAlone) {
    for (const bool vert : {false, true}) {
        for (const TTextAlignType a : {taLeft, taCenter, taRight}) {
            TFontList l, m;
            l.FVert = m.FVert = vert;
            l.FAlign = m.FAlign = a;
            addLine(l, 3);
            addLine(l, 2);
            addLine(m, 3);
            addLine(m, 2);
            m.add(makeChar({u'\r', 0}));
            m.add(makeChar({u'\n', 0}));
            EXPECT_EQ(calcTextBox(m, {40, 40}), calcTextBox(l, {40, 40})) << vert << " " << int(a);
        }
    }
}

TEST(TextLayout, OnlyAPositiveKerningWidensTheRightEdge) {
    TFontList base;
    base.add(makeChar({u'a', 10, 0}));
    const int32_t plain = calcTextBox(base, {0, 0}).x1;
    const struct { int32_t kerning, grow; } cases[] = {{-4, 0}, {0, 0}, {4, 4}};
    for (const auto& c : cases) {
        TFontList l;
        l.add(makeChar({u'a', 10, c.kerning}));
        EXPECT_EQ(calcTextBox(l, {0, 0}).x1, plain + c.grow) << c.kerning;
    }
}

TEST(TextLayout, LinesStepByDescentAscentAndTheLineFeedsLeading) {
    TFontList l;
    addLine(l, 1);
    addLine(l, 1);
    l.getTextData(2)->FStyleData.leading = 4; // the line feed
    TChannel mask;
    ASSERT_TRUE(mask.Resize(40, 60));
    mask.PixelFill(0);
    sRect r{};
    drawTextMask(l, {5, 20}, {5, 20}, r, &mask);
    // First mask top at baseline 20 - 8 + 1 - 2; the second baseline is
    // 3 + 10 + 4 lower.
    EXPECT_EQ(r.y0, 11);
    EXPECT_EQ(r.y1, 11 + 17 + 10);
    EXPECT_EQ(mask.getColor(6, 11), 255);
    EXPECT_EQ(mask.getColor(6, 10), 0);
    EXPECT_EQ(mask.getColor(6, 11 + 17 + 9), 255);
    EXPECT_EQ(mask.getColor(6, 11 + 17 + 10), 0);
}

TEST(TextLayout, VerticalColumnsRunRightToLeft) {
    TFontList one, two;
    one.FVert = two.FVert = true;
    addLine(one, 2);
    addLine(two, 2);
    addLine(two, 1);
    const sRect a = calcTextBox(one, {100, 10});
    const sRect b = calcTextBox(two, {100, 10});
    // Column width: the em (10 + 3 - 2), then the internal leading.
    EXPECT_EQ(b.x1, a.x1);
    EXPECT_EQ(b.x0, a.x0 - (11 + 2));
    EXPECT_EQ(a.y1 - a.y0, b.y1 - b.y0);
}

TEST(TextLayout, ColourModePaintsEachMaskInItsColour) {
    TFontList l;
    addLine(l, 2);
    l.getTextData(1)->FStyleData.color.all = 0x00FF0000u; // alpha is ignored
    TMTC img(40, 30);
    img.PixelFill(0x00FFFFFFu);
    sRect r{};
    drawText(l, {2, 15}, {2, 15}, r, &img);
    // The rectangle starts at the start point.
    EXPECT_EQ(r, (sRect{2, 6, 23, 16}));
    EXPECT_EQ(img.getColor(3, 6), 0xFF204060u);
    EXPECT_EQ(img.getColor(13, 6), 0xFFFF0000u);
    EXPECT_EQ(img.getColor(3, 5), 0x00FFFFFFu);
}

TEST(TextLayout, ScaleFontSizeTakesTheFactorFurtherFromOneHeldTo1To999) {
    NoLayerTextEngine none;
    TScopedLayerTextEngine quiet(none);
    const struct {
        float fx, fy;
        int32_t from, to;
    } cases[] = {{0.5f, 0.9f, 20, 10},
                 {1.5f, 0.5f, 20, 10},
                 {2.0f, 1.0f, 700, 999},
                 {0.25f, 1.0f, 1, 1},
                 {1.0f, 0.0f, 12, 12}};
    for (const auto& c : cases) {
        TFontList l;
        l.add(makeChar({}));
        l.getTextData(0)->FFontData.size = c.from;
        l.scaleFontSize(c.fx, c.fy, false);
        EXPECT_EQ(l.getTextData(0)->FFontData.size, c.to) << c.fx << " " << c.fy << " " << c.from;
    }
}

} // namespace
