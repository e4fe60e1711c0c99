// Where the edited text's characters are: one walk over the characters with
// the pen of the layout (same advances, kerning, alignment and line steps)
// gives every index its pen position and line, and the caret, hit test,
// selection, clause underlines, candidate window and display rectangle are
// read from it.
#include <algorithm>
#include <tuple>

#include "text/fontDraw.h"
#include "text/fontTextEditor.h"
#include "text/fontUty2.h"

// The pen before character i (i = count: the end of the text). Horizontal:
// x on the line, y its baseline. Vertical: x the column's right edge, y on
// the column.
struct TFontTextEditor::Pen {
    int32_t x = 0, y = 0;
    // Index into the walk's lineStart and lineSize. A line break still counts to the line it ends.
    int32_t line = 0;
};

// Each function that needs positions builds its own walk and drops it on return, so a walk can't
// go stale when the text changes. lineStart and lineSize run in parallel and hold one entry even
// for empty text.
struct TFontTextEditor::Walk {
    std::vector<Pen> pen;           // count + 1 entries
    std::vector<int32_t> lineStart; // first index of each line
    std::vector<int32_t> lineSize;  // the line's height (column width when vertical)
};

namespace {

// Leaves kerning out, because hitTest needs the middle of the bare advance; callers add the
// kerning themselves.
int32_t advance(const TEditTextData& c, bool vert) {
    return vert ? c.FFontData.FGlyphInfo.gmCellIncY : c.FFontData.FGlyphInfo.gmCellIncX;
}

// any tells whether r holds a rectangle yet. Without it the zero rectangle that r starts as would
// stretch the union to the origin. getSelectRect passes true because its rectangle is already
// filled.
void unite(sRect& r, bool& any, const sRect& c) {
    if (!any) {
        r = c;
        any = true;
        return;
    }
    r.x0 = std::min(r.x0, c.x0);
    r.y0 = std::min(r.y0, c.y0);
    r.x1 = std::max(r.x1, c.x1);
    r.y1 = std::max(r.y1, c.y1);
}

} // namespace

// Measures a space in the current typing style, which gives empty text a height for its caret. The
// height follows the same rule as TFontList::getFontSize, so the two can stand in for each other.
std::pair<int32_t, int32_t> TFontTextEditor::currentFontSize() const {
    TEditTextData c;
    c.FCharacter = u' ';
    c.FFontData = currentFont();
    measure(c);
    const TEXTMETRICW& tm = c.FFontData.FTextInfo;
    const int32_t h = FTextList->FVert ? tm.tmAscent + tm.tmDescent - tm.tmInternalLeading : tm.tmAscent;
    return {h, tm.tmDescent};
}

// Gives the largest height and the largest descent on the line holding index i, which may come
// from different characters. An index outside the text is held to it.
std::pair<int32_t, int32_t> TFontTextEditor::lineMetrics(int32_t i) const {
    const TFontList& l = *FTextList;
    const int32_t n = l.Count();
    if (n == 0) return currentFontSize();
    i = std::clamp(i, 0, n);
    // Index n is no character, so the last one stands in for it in the lookup. After a closing
    // line break, n begins an empty line of its own.
    int32_t start = lineStartIndex(l, std::min(i, n - 1));
    if (i == n && charAt(n - 1) == u'\n') start = n;
    int32_t h = 0, d = 0;
    bool any = false;
    for (int32_t j = start; j < n && charAt(j) != u'\r'; ++j) {
        h = std::max(h, l.getFontSize(j).second);
        d = std::max(d, l.getTextData(j)->FFontData.FTextInfo.tmDescent);
        any = true;
    }
    if (!any) {
        // An empty line takes the line break before it, or its own at the
        // start of the text.
        int32_t k = start - 1;
        // For A, CR, LF and i = 3, start is 3 and k becomes 1, the carriage return. For CR, LF, A
        // and i = 0, k goes from -1 to 0.
        if (start >= n) k = n - 2; // the carriage return of a closing break
        if (k < 0) k = std::min(start, n - 1);
        h = l.getFontSize(k).second;
        d = l.getTextData(k)->FFontData.FTextInfo.tmDescent;
    }
    return {h, d};
}

// Lines are aligned independently: each starts from FDstPos less its own alignOffset, while the
// other coordinate carries over from line to line.
void TFontTextEditor::buildWalk(Walk& w) const {
    const TFontList& l = *FTextList;
    const int32_t n = l.Count();
    const bool vert = l.FVert;
    w.pen.assign(size_t(n) + 1, Pen{});
    w.lineStart.assign(1, 0);
    w.lineSize.clear();
    int32_t size = lineMetrics(0).first;
    w.lineSize.push_back(size);
    int32_t x = FDstPos.x, y = FDstPos.y;
    if (vert)
        y -= alignOffset(l, 0);
    else
        x -= alignOffset(l, 0);
    int32_t descent = 0, gap = 0;
    int32_t line = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Stored before the character moves the pen. A carriage return doesn't move it, so both
        // halves of a break share the position at the end of their line.
        w.pen[size_t(i)] = {x, y, line};
        const TEditTextData& c = *l.getTextData(i);
        // Taken before the break test, so that a break's own metrics count and an empty line still
        // gets a full step.
        descent = std::max(descent, c.FFontData.FTextInfo.tmDescent);
        gap = std::max(gap, c.FFontData.FTextInfo.tmInternalLeading);
        if (c.FCharacter == u'\r') continue;
        if (c.FCharacter == u'\n') {
            int32_t next = 0;
            // Without an answer from nextLineHeight, the break's own height serves if characters
            // follow. At the end of the text lineMetrics(n) sizes the empty closing line.
            if (!nextLineHeight(l, i, next))
                next = i + 1 < n ? l.getFontSize(i).second : lineMetrics(n).first;
            // Horizontal: descent 4, next height 20 and leading 6 put the next baseline 30 lower.
            // Vertical: the column being left sets the step, so size 20, gap 3 and leading 5 move
            // the right edge 28 to the left.
            if (vert) {
                x -= size + gap + c.FStyleData.leading;
                y = FDstPos.y - alignOffset(l, i + 1);
            } else {
                y += descent + next + c.FStyleData.leading;
                x = FDstPos.x - alignOffset(l, i + 1);
            }
            // Replaced only after the step, which still needs the old column's size. The maxima
            // restart for the new line.
            size = next;
            descent = gap = 0;
            ++line;
            w.lineStart.push_back(i + 1);
            w.lineSize.push_back(size);
            continue;
        }
        const int32_t step = advance(c, vert) + c.FStyleData.kerning;
        if (vert)
            y += step;
        else
            x += step;
    }
    w.pen[size_t(n)] = {x, y, line};
}

// A vertical pen holds the column's right edge, but FCaretPos holds its left edge. hitTest stores
// the same form and getCaretPos relies on it.
void TFontTextEditor::updateCaretPos() {
    Walk w;
    buildWalk(w);
    const Pen& p = w.pen[size_t(std::clamp(FCurIdx, 0, count()))];
    FCaretPos = FTextList->FVert ? sPos{p.x - w.lineSize[size_t(p.line)], p.y} : sPos{p.x, p.y};
}

// Reads the stored FCaretPos, so updateCaretPos or hitTest must have run since the text or caret
// last changed. With FCaretPos (100, 50), height 20 and descent 5, a horizontal caret runs from
// (100, 30) to (100, 55).
void TFontTextEditor::getCaretPos(sPos& p0, sPos& p1) const {
    const TFontList& l = *FTextList;
    int32_t h = 0, d = 0;
    if (count() == 0 || FCurIdx < 0 || FCurIdx > count()) {
        std::tie(h, d) = currentFontSize();
    } else {
        // The caret takes the size of the character before it, or of the first character at the
        // start of the text.
        const int32_t c = FCurIdx == 0 ? 0 : FCurIdx - 1;
        h = l.getFontSize(c).second;
        d = l.getTextData(c)->FFontData.FTextInfo.tmDescent;
    }
    const int32_t x = FCaretPos.x, y = FCaretPos.y;
    if (l.FVert) {
        const int32_t H = lineMetrics(FCurIdx).first;
        p0 = {x - d, y};
        p1 = {x + H, y};
    } else {
        p0 = {x, y - h};
        p1 = {x, y + d};
    }
}

// Moves FCurIdx as well as FCaretPos. Lines are tried in order and the first that reaches the
// point wins, which is why no test is made against a line's near side. A point nothing takes gives
// the end of the text.
int32_t TFontTextEditor::hitTest(const sPos& pt) {
    const TFontList& l = *FTextList;
    const int32_t n = l.Count();
    const bool vert = l.FVert;
    Walk w;
    buildWalk(w);
    int32_t found = n;
    int32_t lineDescent = lineMetrics(0).second, widest = 0;
    for (int32_t i = 0; i < n && found == n; ++i) {
        const TEditTextData& c = *l.getTextData(i);
        const Pen& p = w.pen[size_t(i)];
        const int32_t left = p.x - w.lineSize[size_t(p.line)];
        if (c.FCharacter == u'\r') {
            // Points past the end of a line (above it for the first line,
            // which no line before has taken) land before its break.
            if (vert) {
                // The column reaches right by its size or its widest character so far, whichever
                // is more: left 80, size 20 and widest 26 take x from 80 to 106.
                if (pt.x >= left && pt.x <= left + std::max(widest, w.lineSize[size_t(p.line)])) found = i;
            } else if (pt.y <= p.y + c.FFontData.FTextInfo.tmDescent) {
                found = i;
            }
            continue;
        }
        if (c.FCharacter == u'\n') {
            // After a closing break there is no character left to test, so found stays n, the
            // empty last line.
            if (i + 1 >= n) break;
            lineDescent = lineMetrics(i + 1).second;
            widest = 0;
            continue;
        }
        const int32_t a = advance(c, vert), k = c.FStyleData.kerning, lead = c.FStyleData.leading;
        widest = std::max(widest, l.getFontSize(i).first);
        if (vert) {
            if (left - lead / 2 > pt.x) continue;
            if (p.y + a / 2 >= pt.y)
                found = i;
            else if (pt.y < p.y + a + k)
                found = i + 1;
        } else {
            if (p.y + lineDescent + lead / 2 < pt.y) continue;
            // With p.x 100, advance 20 and kerning 2, x up to 110 gives i and 111 to 121 gives i +
            // 1. Points further on are left to the next character or the line's break.
            if (p.x + a / 2 >= pt.x)
                found = i;
            else if (pt.x < p.x + a + k)
                found = i + 1;
        }
    }
    FCurIdx = found;
    const Pen& p = w.pen[size_t(found)];
    FCaretPos = vert ? sPos{p.x - w.lineSize[size_t(p.line)], p.y} : sPos{p.x, p.y};
    return found;
}

int32_t TFontTextEditor::lineStep(bool next) const {
    Walk w;
    buildWalk(w);
    const int32_t n = count();
    const int32_t c = std::clamp(FCurIdx, 0, n);
    const int32_t line = w.pen[size_t(c)].line;
    const int32_t lines = int32_t(w.lineStart.size());
    if (!next && line == 0) return 0;
    if (next && line + 1 >= lines) {
        for (int32_t j = c; j < n; ++j)
            if (charAt(j) == u'\r') return j;
        return n;
    }
    // The target line's own pen at the caret's distance along the line.
    const int32_t target = next ? line + 1 : line - 1;
    const Pen& here = w.pen[size_t(c)];
    const Pen& there = w.pen[size_t(w.lineStart[size_t(target)])];
    // hitTest moves the caret, so its index and position are saved and put back; the caller
    // decides whether to use the answer.
    TFontTextEditor& self = const_cast<TFontTextEditor&>(*this);
    const int32_t keep = self.FCurIdx;
    const sPos saved = self.FCaretPos;
    sPos pt = FTextList->FVert ? sPos{there.x - w.lineSize[size_t(target)], here.y} : sPos{here.x, there.y};
    const int32_t idx = self.hitTest(pt);
    self.FCurIdx = keep;
    self.FCaretPos = saved;
    return idx;
}

std::vector<sRect> TFontTextEditor::getSelectRect() const {
    std::vector<sRect> out;
    if (!(FCaretType & (1u << ctSelectRange))) return out;
    const TFontList& l = *FTextList;
    const bool vert = l.FVert;
    Walk w;
    buildWalk(w);
    int32_t lastLine = -1;
    for (int32_t i = 0; i < l.Count(); ++i) {
        const TEditTextData& c = *l.getTextData(i);
        // Breaks have no cell, so a line on which only the break is selected gets no rectangle.
        if (!c.FIsSelect || c.FCharacter == u'\r' || c.FCharacter == u'\n') continue;
        const Pen& p = w.pen[size_t(i)];
        const int32_t a = advance(c, vert), k = c.FStyleData.kerning;
        const int32_t h = l.getFontSize(i).second, d = c.FFontData.FTextInfo.tmDescent;
        sRect cell;
        if (vert) {
            const int32_t H = w.lineSize[size_t(p.line)];
            cell = {p.x - H - h / 10, p.y, p.x, p.y + a + k};
        } else {
            cell = {p.x, p.y - h, p.x + a + k, p.y + d};
        }
        // Characters come in line order, so a new line number opens a new rectangle and the same
        // one widens the last.
        if (p.line != lastLine) {
            out.push_back(cell);
            lastLine = p.line;
        } else {
            bool any = true;
            unite(out.back(), any, cell);
        }
    }
    return out;
}

// getImeCandidatePos looks for the same two attribute values, 1 and 3; keep both in step.
sBGRA TFontTextEditor::imeAttrColor(uint8_t attr) {
    if (attr == 1 || attr == 3) return sBGRA{{255, 255, 255, 255}};
    return sBGRA{{68, 68, 68, 255}};
}

std::vector<SImeClause> TFontTextEditor::getImeClauseLine() const {
    std::vector<SImeClause> out;
    if (FImeClause.size() < 2 || FImeStartIdx < 0) return out;
    const TFontList& l = *FTextList;
    const bool vert = l.FVert;
    Walk w;
    buildWalk(w);
    const int32_t len = FImeEndIdx - FImeStartIdx;
    // Neighbouring offsets bound one clause: {0, 2, 5} gives characters 0 to 1 and 2 to 4. Equal
    // offsets give no underline.
    for (size_t n = 0; n + 1 < FImeClause.size(); ++n) {
        const int32_t from = std::clamp(FImeClause[n], 0, len),
                      to = std::clamp(FImeClause[n + 1], 0, len) - 1;
        SImeClause cl;
        bool open = false;
        for (int32_t o = from; o <= to; ++o) {
            const int32_t i = FOldCurIdx + o;
            const TEditTextData* c = l.getTextData(i);
            if (!c) break;
            const Pen& p = w.pen[size_t(i)];
            const int32_t a = advance(*c, vert), k = c->FStyleData.kerning;
            if (!open) {
                cl.rect = vert ? sRect{p.x, p.y + 2, p.x + 2, p.y + 2 + a + k}
                               : sRect{p.x + 2, p.y + c->FFontData.FTextInfo.tmDescent, p.x + 2 + a + k,
                                       p.y + c->FFontData.FTextInfo.tmDescent + 2};
                open = true;
            }
            // The cut at the end separates neighbouring clauses. Two characters of 20 pixels from
            // x = 100 are underlined from 102 to 138.
            if (o == to) {
                if (vert)
                    cl.rect.y1 = std::max(cl.rect.y1, p.y + a + k) - 2;
                else
                    cl.rect.x1 = std::max(cl.rect.x1, p.x + a + k) - 2;
                // The last character's attribute colours the whole clause; a missing one counts as
                // 0.
                cl.col = imeAttrColor(size_t(o) < FImeCharAttr.size() ? FImeCharAttr[size_t(o)] : 0);
            }
        }
        if (open) out.push_back(cl);
    }
    return out;
}

bool TFontTextEditor::getImeCandidatePos(sPos& pt) const {
    if (FImeStartIdx < 0) return false;
    for (size_t o = 0; o < FImeCharAttr.size(); ++o) {
        if (FImeCharAttr[o] != 1 && FImeCharAttr[o] != 3) continue;
        const int32_t i = FImeStartIdx + int32_t(o);
        // i may equal the count, since the walk has a pen for the end of the text.
        if (i > count()) return false;
        Walk w;
        buildWalk(w);
        const Pen& p = w.pen[size_t(i)];
        pt = FTextList->FVert ? sPos{p.x - w.lineSize[size_t(p.line)], p.y} : sPos{p.x, p.y};
        return true;
    }
    return false;
}

void TFontTextEditor::updateDisplayRect() {
    const TFontList& l = *FTextList;
    const int32_t n = l.Count();
    if (n == 0) {
        FDisplayRect = {FDstPos.x, FDstPos.y, FDstPos.x, FDstPos.y};
        return;
    }
    const bool vert = l.FVert;
    Walk w;
    buildWalk(w);
    sRect r{};
    bool any = false, glyph = false;
    // Gives an empty line a cell one pixel long, so it still takes up room in the rectangle.
    auto breakCell = [&](int32_t i, const Pen& p) {
        const auto [h, d] = lineMetrics(i);
        if (vert) {
            const int32_t k = i < n ? l.getTextData(i)->FStyleData.kerning : 0;
            unite(r, any, {p.x - (h + d), p.y, p.x, p.y + 1 + k});
        } else {
            unite(r, any, {p.x, p.y - h, p.x + 1, p.y + d});
        }
    };
    for (int32_t i = 0; i < n; ++i) {
        const TEditTextData& c = *l.getTextData(i);
        const Pen& p = w.pen[size_t(i)];
        if (c.FCharacter == u'\r' || c.FCharacter == u'\n') {
            // Only empty lines before the first glyph need a cell here. Later ones lie between
            // lines already united, and the closing one is added after the loop.
            if (!glyph && c.FCharacter == u'\r') breakCell(i, p);
            continue;
        }
        glyph = true;
        // Negative kerning is ignored so that the rectangle keeps the glyph's full advance.
        const int32_t a = advance(c, vert), k = std::max(c.FStyleData.kerning, 0);
        const int32_t h = l.getFontSize(i).second, d = c.FFontData.FTextInfo.tmDescent;
        if (vert)
            unite(r, any, {p.x - (h + d), p.y, p.x, p.y + a + k});
        else
            unite(r, any, {p.x, p.y - h, p.x + a + k, p.y + d});
    }
    if (charAt(n - 1) == u'\n') breakCell(n, w.pen[size_t(n)]);
    FDisplayRect = r;
}
