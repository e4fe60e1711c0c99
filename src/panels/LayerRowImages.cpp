// The layer and ruler lists' pictures, drawn from rectangles and lines so
// that they scale with the list type and look the same on every machine.
#include "panels/LayerRowImages.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "image/Color32.h"

namespace {

// The makers below paint square pictures in layers over a transparent blank, later shapes
// replacing earlier ones. RowImages runs them all once, on the first request, and the public
// functions only pick a finished picture by slot or by kind, so a reference they return can be
// kept.
constexpr TColor32 kInk = color32(40, 40, 40, 255);
constexpr TColor32 kFolder = color32(96, 200, 240, 255);     // B, G, R: a warm yellow
constexpr TColor32 kFolderDark = color32(40, 150, 210, 255); // the back and the tab
constexpr TColor32 kPaper = color32(250, 250, 250, 255);
constexpr TColor32 kRulerLine = color32(200, 90, 30, 255);  // a blue guide
constexpr TColor32 kRulerPoint = color32(40, 40, 220, 255); // a red vanishing point

using Img = std::unique_ptr<TMemoryGraphic>;

Img blank(int32_t s) {
    return std::make_unique<TMemoryGraphic>(s, s, color32(0, 0, 0, 0));
}

// The right and bottom edges lie one past the last pixel: dot passes x - 1 to x + 2 to cover three
// pixels.
void fill(TMemoryGraphic& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor32 c) {
    g.FillRectangle({x0, y0, x1, y1}, c, blendReplace, blendReplace);
}

void frame(TMemoryGraphic& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor32 c) {
    g.DrawRectangle({x0, y0, x1, y1}, 1, c, blendReplace, blendReplace);
}

// A one-pixel line between two points (both included).
void line(TMemoryGraphic& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor32 c) {
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Bresenham's method: err weighs the two axes against each other, and each step moves in x, in
    // y or in both. From (0, 0) to (3, 1) err starts at 3 - 1 = 2 and the pixels are (0, 0), (1,
    // 0), (2, 1) and (3, 1).
    int32_t err = dx + dy;
    for (;;) {
        if (g.GetContains(x0, y0)) g.SetPixel(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Both tests below need the value from before err changes, or the diagonal steps would
        // come out wrong.
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

int32_t sizeOf(TListViewType t) {
    switch (t) {
    case lvListS:
        return 17;
    case lvListL:
        return 41;
    case lvText:
        return 11;
    default:
        return 25;
    }
}

// A type without a case of its own shares slot 1 with lvListM, and sizeOf gives it the same 25
// pixels; the two switches have to agree.
size_t slotOf(TListViewType t) {
    switch (t) {
    case lvListS:
        return 0;
    case lvListL:
        return 2;
    case lvText:
        return 3;
    default:
        return 1;
    }
}

// A folder: the back with its tab; open, the front leans forward and shows
// a sheet inside.
Img makeSet(int32_t s, bool expanded) {
    Img g = blank(s);
    // The measures are fractions of s, with a minimum where a part could vanish in the smallest
    // picture. For s = 25 the margin is 2, the tab 8 wide, and the body runs from y 6 up to 21.
    const int32_t m = std::max(1, s / 12), tab = std::max(2, s / 3), top = s / 4, bottom = s - s / 6;
    fill(*g, m, top - std::max(1, s / 10), m + tab, top + 1, kFolderDark);
    fill(*g, m, top, s - m, bottom, kFolderDark);
    frame(*g, m, top, s - m, bottom, kInk);
    if (expanded) {
        const int32_t sheetTop = top + std::max(1, s / 10);
        fill(*g, m + s / 6, sheetTop, s - m - s / 8, bottom - 1, kPaper);
        frame(*g, m + s / 6, sheetTop, s - m - s / 8, bottom - 1, kInk);
        // The front flap, slanted: each row starts further left going down.
        const int32_t f0 = top + (bottom - top) * 2 / 5;
        for (int32_t y = f0; y < bottom; ++y) {
            // The shift falls to 0 at the bottom row, and the right edge moves by half of it. At s
            // = 25 the flap begins at y 12 with a shift of 8 * 25 / 5 / 9 = 4, so that row spans x
            // 6 to 22, while the last one, y 20, spans 2 to 20, right ends excluded.
            const int32_t shift = (bottom - 1 - y) * s / 5 / std::max(1, bottom - f0);
            fill(*g, m + shift, y, s - m - (s / 8) + shift / 2, y + 1, kFolder);
        }
        line(*g, m + (bottom - 1 - f0) * s / 5 / std::max(1, bottom - f0), f0, s - m - 1, f0, kInk);
        line(*g, m, bottom - 1, s - m - 1, bottom - 1, kInk);
    } else {
        fill(*g, m + 1, top + std::max(1, s / 8), s - m - 1, bottom - 1, kFolder);
        line(*g, m + 1, top + std::max(1, s / 8), s - m - 2, top + std::max(1, s / 8), kInk);
    }
    return g;
}

// A sheet with a capital T.
Img makeText(int32_t s) {
    Img g = blank(s);
    const int32_t m = std::max(1, s / 10);
    fill(*g, m, m, s - m, s - m, kPaper);
    frame(*g, m, m, s - m, s - m, kInk);
    const int32_t bar = std::max(1, s / 9), stem = std::max(1, s / 8);
    const int32_t l = m + s / 5, r = s - m - s / 5, t = m + s / 5, b = s - m - s / 6;
    fill(*g, l, t, r, t + bar, kInk);
    const int32_t cx = (l + r) / 2;
    fill(*g, cx - stem / 2, t, cx - stem / 2 + stem, b, kInk);
    return g;
}

void dot(TMemoryGraphic& g, int32_t x, int32_t y) {
    fill(g, x - 1, y - 1, x + 2, y + 2, kRulerPoint);
}

Img makeRuler(int32_t kind) {
    // The coordinates in the cases are written for 25 pixels, with 12 as the middle, and would not
    // follow another size.
    constexpr int32_t s = 25;
    Img g = blank(s);
    fill(*g, 1, 1, s - 1, s - 1, kPaper);
    frame(*g, 1, 1, s - 1, s - 1, kInk);
    switch (kind) {
    case 0: // one vanishing point: lines fanning out from the middle
        for (int32_t x : {3, 12, 21}) line(*g, 12, 9, x, 21, kRulerLine);
        line(*g, 3, 9, 21, 9, kInk);
        dot(*g, 12, 9);
        break;
    case 1: // two points on the horizon
        for (int32_t y : {5, 19}) {
            line(*g, 3, 11, 21, y, kRulerLine);
            line(*g, 21, 11, 3, y, kRulerLine);
        }
        dot(*g, 3, 11);
        dot(*g, 21, 11);
        break;
    case 2: // three points: two on the horizon and one below
        line(*g, 3, 6, 12, 21, kRulerLine);
        line(*g, 21, 6, 12, 21, kRulerLine);
        line(*g, 3, 6, 21, 6, kRulerLine);
        dot(*g, 3, 6);
        dot(*g, 21, 6);
        dot(*g, 12, 21);
        break;
    case 3: // parallel lines
        // These three and the line after them have x + y equal to 12, 18, 24 and 30, which spaces
        // them evenly.
        for (int32_t o : {0, 6, 12}) line(*g, 3, 15 + o - 6, 15 + o - 6, 3, kRulerLine);
        line(*g, 9, 21, 21, 9, kRulerLine);
        break;
    case 4: // radial lines from a centre
        for (int32_t i = 0; i < 8; ++i) {
            const double a = i * 3.14159265358979 / 4.0;
            line(*g, 12, 12, 12 + int32_t(std::lround(9 * std::cos(a))),
                 12 + int32_t(std::lround(9 * std::sin(a))), kRulerLine);
        }
        dot(*g, 12, 12);
        break;
    case 5: { // a circle
        int32_t px = 12 + 9, py = 12;
        // Draws 32 short chords from (21, 12), each starting where the last one ended; step 32 is
        // a full turn and closes the circle at the first point.
        for (int32_t i = 1; i <= 32; ++i) {
            const double a = i * 3.14159265358979 / 16.0;
            const int32_t x = 12 + int32_t(std::lround(9 * std::cos(a))),
                          y = 12 + int32_t(std::lround(9 * std::sin(a)));
            line(*g, px, py, x, y, kRulerLine);
            px = x;
            py = y;
        }
        dot(*g, 12, 12);
        break;
    }
    default:
        break;
    }
    return g;
}

struct RowImages {
    std::array<std::array<Img, 2>, 4> sets;
    std::array<Img, 4> texts;
    std::array<Img, 6> rulers;
    TMemoryGraphic empty;
    RowImages() {
        for (TListViewType t : {lvListS, lvListM, lvListL, lvText}) {
            sets[slotOf(t)][0] = makeSet(sizeOf(t), false);
            sets[slotOf(t)][1] = makeSet(sizeOf(t), true);
            texts[slotOf(t)] = makeText(sizeOf(t));
        }
        // The count 6 also stands in the size of the array and in rulerKindImage's range check; a
        // new kind needs all three changed and a case in makeRuler.
        for (int32_t k = 0; k < 6; ++k) rulers[size_t(k)] = makeRuler(k);
    }
};

RowImages& rowImages() {
    static RowImages images;
    return images;
}

} // namespace

const TMemoryGraphic& layerSetImage(TListViewType type, bool expanded) {
    return *rowImages().sets[slotOf(type)][expanded ? 1 : 0];
}

const TMemoryGraphic& textLayerImage(TListViewType type) {
    return *rowImages().texts[slotOf(type)];
}

const TMemoryGraphic& rulerKindImage(int32_t kind) {
    RowImages& r = rowImages();
    return kind >= 0 && kind < 6 ? *r.rulers[size_t(kind)] : r.empty;
}
