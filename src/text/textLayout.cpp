// Laying a character list out: lines (columns in vertical text) end only at
// line breaks; kerning follows each character, leading follows each line
// and the alignment places every line against the origin.
#include <algorithm>

#include "image/strokePut.h"
#include "text/fontDraw.h"

namespace {

// A line break is a carriage return followed by a line feed: a line ends before its carriage
// return and the next one starts after the line feed.
bool isCR(const TFontList& l, int32_t i) {
    return l.getTextData(i)->FCharacter == u'\r';
}
bool isLF(const TFontList& l, int32_t i) {
    return l.getTextData(i)->FCharacter == u'\n';
}

int32_t advanceOf(const TEditTextData& c, bool vert) {
    return vert ? c.FFontData.FGlyphInfo.gmCellIncY : c.FFontData.FGlyphInfo.gmCellIncX;
}

// Both layouts skip a character that fails this test: it draws nothing, leaves the pen where it is
// and does not widen the rectangle.
bool hasMask(const TEditTextData& c) {
    return c.FMask && c.FMask->isEnable();
}

sRect startRect(const sPos& p) {
    return {p.x, p.y, p.x, p.y};
}

void extend(sRect& r, int32_t x, int32_t y) {
    r.x0 = std::min(r.x0, x);
    r.y0 = std::min(r.y0, y);
    r.x1 = std::max(r.x1, x);
    r.y1 = std::max(r.y1, y);
}

// Where each laid-out mask goes.
struct TMaskSink {
    TMTC* image = nullptr;
    TChannel* channel = nullptr;

    // Puts one mask with its top left corner at gx, gy, clipped to the target. With neither target
    // set it does nothing, which is how a text is measured without drawing.
    void put(const TEditTextData& c, int32_t gx, int32_t gy) const {
        const TChannel& m = *c.FMask;
        if (image) {
            // Text is painted at full strength in the character's colour,
            // source over what the image holds, whatever the brush put is.
            const uint32_t colour = c.FStyleData.color.all | 0xFF000000u;
            // Clips the columns once for all rows: with gx 95, a mask 10 wide and an image 100
            // wide, x1 is min(10, 5), so five pixels are put; with gx -3 the mask is read from its
            // column 3.
            const int32_t x0 = std::max(0, -gx), x1 = std::min(m.m_dwWidth, image->m_dwWidth - gx);
            if (x0 >= x1) return;
            for (int32_t y = 0; y < m.m_dwHeight; ++y) {
                const int32_t ty = gy + y;
                if (ty < 0 || ty >= image->m_dwHeight) continue;
                putPixelAlphaOverSpan(image->pixelAt(gx + x0, ty), colour, m.seek(x0, y), x1 - x0);
            }
        } else if (channel) {
            for (int32_t y = 0; y < m.m_dwHeight; ++y) {
                const int32_t ty = gy + y;
                if (ty < 0 || ty >= channel->m_dwHeight) continue;
                const uint8_t* s = m.seek(0, y);
                for (int32_t x = 0; x < m.m_dwWidth; ++x) {
                    const int32_t tx = gx + x;
                    if (tx < 0 || tx >= channel->m_dwWidth) continue;
                    uint8_t* d = channel->seek(tx, ty);
                    // The stronger coverage stays, so the empty margin of one mask cannot erase a
                    // neighbour it overlaps.
                    if (s[x] > *d) *d = s[x];
                }
            }
        }
    }
};

// Here py is the baseline of the current line and px the pen. The rectangle starts as the single
// point start and grows with each mask laid out.
void layoutHorizontal(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect,
                      const TMaskSink& sink) {
    int32_t px = start.x, py = start.y;
    rect = startRect(start);
    px -= alignOffset(list, 0);
    int32_t descent = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TEditTextData& c = *list.getTextData(i);
        const TFontData& f = c.FFontData;
        // Taken before the break tests, so the carriage return and line feed count towards the
        // descent of the line they end.
        descent = std::max(descent, f.FTextInfo.tmDescent);
        if (c.FCharacter == u'\r') continue;
        if (c.FCharacter == u'\n') {
            int32_t h = 0;
            // When nothing follows the line feed, h stays 0.
            nextLineHeight(list, i, h);
            px = origin.x;
            py += descent + h + c.FStyleData.leading;
            px -= alignOffset(list, i + 1);
            descent = 0;
            continue;
        }
        if (!hasMask(c)) continue;
        const GLYPHMETRICS& gm = f.FGlyphInfo;
        const int32_t mw = c.FMask->m_dwWidth, mh = c.FMask->m_dwHeight;
        // A mask may be larger than the glyph's black box. Half of the extra width goes to the
        // left and all of the extra height above, so the mask's bottom edge does not depend on the
        // padding.
        const int32_t padX = mw - int32_t(gm.gmBlackBoxX), padY = mh - int32_t(gm.gmBlackBoxY);
        const int32_t gx = px + gm.gmptGlyphOriginX - 1 + padX / 2;
        const int32_t gy = py - gm.gmptGlyphOriginY + 1 - padY;
        sink.put(c, gx, gy);
        const int32_t kern = c.FStyleData.kerning;
        // Positive kerning widens the rectangle; negative kerning pulls the next glyph back but
        // takes nothing off this one's width.
        const int32_t w = std::max<int32_t>(gm.gmCellIncX, mw) + std::max(kern, 0);
        extend(rect, gx, gy);
        extend(rect, gx + w, gy + mh);
        px += gm.gmCellIncX + kern;
    }
}

// Columns run from right to left: px is the right edge of the current column and py the pen moving
// down it.
void layoutVertical(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect,
                    const TMaskSink& sink) {
    int32_t px = start.x, py = start.y;
    rect = startRect(start);
    int32_t column = 0;
    // An empty list stops here, with the rectangle left as the point start.
    if (!lineHeightAt(list, 0, column)) return;
    py -= alignOffset(list, 0);
    int32_t gap = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TEditTextData& c = *list.getTextData(i);
        const TFontData& f = c.FFontData;
        gap = std::max(gap, f.FTextInfo.tmInternalLeading);
        if (c.FCharacter == u'\r') continue;
        if (c.FCharacter == u'\n') {
            // This uses the width of the column just finished, so it must come before
            // nextLineHeight overwrites it. A column of 20, a gap of 3 and a leading of 5 move px
            // left by 28.
            px -= column + gap + c.FStyleData.leading;
            nextLineHeight(list, i, column);
            py = origin.y;
            gap = 0;
            py -= alignOffset(list, i + 1);
            continue;
        }
        if (!hasMask(c)) continue;
        const GLYPHMETRICS& gm = f.FGlyphInfo;
        const int32_t mw = c.FMask->m_dwWidth, mh = c.FMask->m_dwHeight;
        const int32_t padX = mw - int32_t(gm.gmBlackBoxX), padY = mh - int32_t(gm.gmBlackBoxY);
        const int32_t em = list.getFontSize(i).second;
        // A character smaller than the column is centred in it: a size of 20 in a column of 30 is
        // moved right by 5.
        const int32_t gx = px - column + (column - em) / 2 + gm.gmptGlyphOriginX + padX / 2;
        const int32_t gy = py - gm.gmptGlyphOriginY - padY;
        sink.put(c, gx, gy);
        const int32_t kern = c.FStyleData.kerning;
        const int32_t h = std::max<int32_t>(gm.gmCellIncY, mh) + std::max(kern, 0);
        extend(rect, gx, gy);
        extend(rect, gx + mw, gy + h);
        py += gm.gmCellIncY + kern;
    }
}

// The first line begins at start, while later lines return to origin.x, or origin.y in vertical
// text. Callers that continue no earlier line pass the same position for both.
void layout(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect,
            const TMaskSink& sink) {
    if (list.FVert)
        layoutVertical(list, origin, start, rect, sink);
    else
        layoutHorizontal(list, origin, start, rect, sink);
}

} // namespace

// The search includes i itself, so a line feed belongs to the line after it. In "ab", CR, LF, "cd"
// the indices 0 to 2 give 0 and 3 to 5 give 4. A text ending in a line feed can give Count(), one
// past the last item.
int32_t lineStartIndex(const TFontList& list, int32_t i) {
    if (list.Count() == 0) return 0;
    for (int32_t j = std::clamp(i, 0, list.Count() - 1); j >= 0; --j)
        if (isLF(list, j)) return j + 1;
    return 0;
}

// The index before the next carriage return, or the last item. On an empty line, with i at its
// carriage return, this is i - 1, so the result can be -1.
int32_t lineEndIndex(const TFontList& list, int32_t i) {
    for (int32_t j = std::max(i, 0); j < list.Count(); ++j)
        if (isCR(list, j)) return j - 1;
    return list.Count() - 1;
}

// First is the span the pen covers, kerning included; second is the pen position after the last
// character, before its kerning. Two advances of 10 with a kerning of 2 take the pen to 10, 12, 22
// and 24, giving 24 and 22. Both ends of the span are tracked because negative kerning can move
// the pen back.
std::pair<int32_t, int32_t> lineExtent(const TFontList& list, int32_t i) {
    int32_t p = 0, lo = 0, hi = 0, end = 0;
    for (int32_t j = lineStartIndex(list, i); j < list.Count() && !isCR(list, j); ++j) {
        const TEditTextData& c = *list.getTextData(j);
        p += advanceOf(c, list.FVert);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
        end = p;
        p += c.FStyleData.kerning;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    return {int32_t(int16_t(hi - lo)), end};
}

int32_t maxLineExtent(const TFontList& list) {
    int32_t best = lineExtent(list, 0).first;
    // Adding 2 to a line's end lands on its line feed, which lineStartIndex assigns to the next
    // line. This holds for empty lines too: a carriage return at 0 gives the end -1 and then index
    // 1, its line feed.
    for (int32_t i = lineEndIndex(list, 0) + 2; i < list.Count(); i = lineEndIndex(list, i) + 2)
        best = std::max(best, lineExtent(list, i).first);
    return best;
}

// How far the line of i starts before the origin. Centred lines are placed through the longest
// one: with m 100 and a line of 60 the result is 50 - 20 = 30. Right alignment leaves the last
// kerning out, so the last cell ends at the origin.
int32_t alignOffset(const TFontList& list, int32_t i) {
    switch (list.FAlign) {
    case taCenter: {
        const int32_t m = maxLineExtent(list);
        return m / 2 - (m - lineExtent(list, i).first) / 2;
    }
    case taRight:
        return lineExtent(list, i).second;
    default:
        return 0;
    }
}

// The largest font size on the line of i, which is the column width in vertical text. Fails for an
// empty list, leaving height alone.
bool lineHeightAt(const TFontList& list, int32_t i, int32_t& height) {
    const int32_t n = list.Count();
    if (n == 0) return false;
    const int32_t start = lineStartIndex(list, std::min(i, n - 1));
    int32_t h = 0;
    bool any = false;
    for (int32_t j = start; j < n && !isCR(list, j); ++j) {
        h = std::max(h, list.getFontSize(j).second);
        any = true;
    }
    // An empty line is as tall as its carriage return (the last item when a
    // line break ends the text).
    height = any ? h : list.getFontSize(std::min(start, n - 1)).second;
    return true;
}

// Measures the line after the first line feed at or after i, or from i itself when there is none.
// On failure height keeps its value, and both layouts rely on that.
bool nextLineHeight(const TFontList& list, int32_t i, int32_t& height) {
    const int32_t n = list.Count();
    int32_t start = std::max(i, 0);
    for (int32_t j = start; j < n; ++j)
        if (isLF(list, j)) {
            // An empty line takes its height from the line feed before it.
            start = j + 1 < n && isCR(list, j + 1) ? j : j + 1;
            break;
        }
    if (start >= n) return false;
    int32_t h = 0;
    bool any = false;
    for (int32_t j = start; j < n && !isCR(list, j); ++j) {
        h = std::max(h, list.getFontSize(j).second);
        any = true;
    }
    if (any) height = h;
    return any;
}

// A null or disabled target still gets a full layout, so rect is filled in either way.
void drawText(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect, TMTC* target) {
    TMaskSink sink;
    if (target && target->isEnable()) sink.image = target;
    layout(list, origin, start, rect, sink);
}

void drawTextMask(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect,
                  TChannel* target) {
    TMaskSink sink;
    if (target && target->isEnable()) sink.channel = target;
    layout(list, origin, start, rect, sink);
}

// Runs the same layout as drawing does, with an empty sink, so the measured and the drawn
// rectangles agree.
sRect calcTextBox(const TFontList& list, const sPos& pos) {
    sRect r{};
    layout(list, pos, pos, r, TMaskSink{});
    return r;
}
