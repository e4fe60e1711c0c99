// The software primitives of the memory bitmap. Each one clips its bounding
// rectangle first and walks only the clipped part; anti-aliased shapes work
// out a coverage k per pixel and hand it to coverPixel32.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "controls/MemoryGraphic.h"
#include "image/Numeric.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

bool reversed(TAppearanceDirection d) {
    return d == adBottomTop || d == adRightLeft;
}
bool alongX(TAppearanceDirection d) {
    return d == adLeftRight || d == adRightLeft;
}

// Position i of n along an axis as 0..1; a single pixel takes the start.
float axisValue(int32_t i, int32_t n, TAppearanceDirection d) {
    // Dividing by n - 1 lets both end pixels hit the ends of the range: for n 5, i 1 gives 0.25,
    // or 0.75 reversed. The test on n avoids 0 / 0 for a single pixel.
    float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    return reversed(d) ? 1.0f - t : t;
}
// One full turn of hue over the n pixels.
float axisHue(float H, int32_t i, int32_t n, TAppearanceDirection d) {
    // Divided by n, not n - 1, because hue is cyclic: the last pixel stops one step short, so the
    // first hue is not repeated. With n 4 the offsets are 0, a quarter, a half and three quarters
    // of a turn, in radians.
    float step = static_cast<float>(i * TWO_PI / n);
    return reversed(d) ? H - step : H + step;
}

TColorConvProc converter(bool hsv) {
    return hsv ? colorHsvToRgbBytes : colorHslToRgbBytes;
}

TColor32 convert(TColorConvProc conv, float H, float S, float V, uint8_t a8) {
    uint8_t r, g, b;
    conv(r, g, b, H, S, V);
    return color32(b, g, r, a8);
}

uint8_t opacityByte(float D) {
    // Clamped while still 64 bits wide, so an opacity above 1 gives 255 instead of wrapping in the
    // cast. 0.5 gives 128.
    return static_cast<uint8_t>(std::clamp<int64_t>(Trunc(D * 255.0 + 0.5), 0, 255));
}

} // namespace

// ---- rectangles ----

namespace {

// p[i] = (p[i] & keep) | set over a row, four pixels a step.
void fillRow(TColor32* p, int32_t n, uint32_t set, uint32_t keep) {
    using V4 = uint32_t __attribute__((vector_size(16)));
    const V4 s = {set, set, set, set}, k = {keep, keep, keep, keep};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        V4 v;
        // A row start is only sure to be aligned to four bytes, so the vector is moved with memcpy
        // rather than through a pointer.
        std::memcpy(&v, p + i, sizeof v);
        v = (v & k) | s;
        std::memcpy(p + i, &v, sizeof v);
    }
    for (; i < n; ++i) p[i].all = (p[i].all & keep) | set;
}

} // namespace

bool TMemoryGraphic::FillRectangle(const TRect& r, TColor32 c, TBlendProc blendRGB, TBlendProc blendA) {
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, r)) return false;
    // The owner-drawn lists fill every cell several times per redraw; the
    // plain replace and the alpha-only set are written directly.
    if (blendRGB == blendReplace && blendA == blendReplace) {
        for (int32_t j = 0; j < H; ++j) fillRow(Seek(X, Y + j), W, c.all, 0u);
        return true;
    }
    if (blendRGB == blendKeep && blendA == blendReplace) {
        // Alpha is the top byte of the word: with c.A 128 a pixel 0xFF112233 becomes 0x80112233.
        for (int32_t j = 0; j < H; ++j) fillRow(Seek(X, Y + j), W, uint32_t(c.A) << 24, 0x00FFFFFFu);
        return true;
    }
    float A = alphaFactor(c.A);
    for (int32_t j = 0; j < H; ++j) {
        TColor32* p = Seek(X, Y + j);
        for (int32_t i = 0; i < W; ++i) putPixel32(p[i], c, A, 1.0f, blendRGB, blendA);
    }
    return true;
}

bool TMemoryGraphic::FillRectangle(const TRect& r, TColor32 c0, TColor32 c1, TAppearanceDirection dir,
                                   TBlendProc blendRGB, TBlendProc blendA) {
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, r)) return false;
    if (reversed(dir)) std::swap(c0, c1);
    bool x = alongX(dir);
    // The ramp spans the clipped size, so a rectangle reaching past the image still shows both end
    // colours inside it. For n 3 the positions are 0, 0.5 and 1.
    int32_t n = x ? W : H;
    float s = n <= 1 ? 1.0f : 1.0f / static_cast<float>(n - 1);
    if (x) {
        std::vector<TColor32> row(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) row[size_t(i)] = lerpColor32(c0, c1, i * s);
        for (int32_t j = 0; j < H; ++j) {
            TColor32* p = Seek(X, Y + j);
            for (int32_t i = 0; i < W; ++i)
                putPixel32(p[i], row[size_t(i)], alphaFactor(row[size_t(i)].A), 1.0f, blendRGB, blendA);
        }
    } else {
        for (int32_t j = 0; j < H; ++j) {
            TColor32 c = lerpColor32(c0, c1, j * s);
            float A = alphaFactor(c.A);
            TColor32* p = Seek(X, Y + j);
            for (int32_t i = 0; i < W; ++i) putPixel32(p[i], c, A, 1.0f, blendRGB, blendA);
        }
    }
    return true;
}

bool TMemoryGraphic::FillRectangle(const TRect& r, TColor32 c0, TColor32 c1, TColor32 c2, TColor32 c3,
                                   TBlendProc blendRGB, TBlendProc blendA) {
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, r)) return false;
    // Both side colours are found for the row, then mixed across it. The middle of a 3 x 3
    // rectangle takes half of left and half of right, so about a quarter of each corner. A side of
    // one pixel gets step 0 and shows the left or top colours.
    float sx = W > 1 ? 1.0f / static_cast<float>(W - 1) : 0.0f;
    float sy = H > 1 ? 1.0f / static_cast<float>(H - 1) : 0.0f;
    for (int32_t j = 0; j < H; ++j) {
        TColor32 left = lerpColor32(c0, c3, j * sy), right = lerpColor32(c1, c2, j * sy);
        TColor32* p = Seek(X, Y + j);
        for (int32_t i = 0; i < W; ++i) {
            TColor32 c = lerpColor32(left, right, i * sx);
            putPixel32(p[i], c, alphaFactor(c.A), 1.0f, blendRGB, blendA);
        }
    }
    return true;
}

bool TMemoryGraphic::FillCheckBoard(const TRect& r, const TSize& cell, TColor32 col1, TColor32 col2,
                                    TBlendProc blendRGB, TBlendProc blendA) {
    int32_t X, Y, W, H;
    // The cell test comes first, as a side of 0 would make the remainders below divide by zero.
    if (cell.x < 1 || cell.y < 1 || !CalcDrawRect(X, Y, W, H, r)) return false;
    float A1 = alphaFactor(col1.A), A2 = alphaFactor(col2.A);
    for (int32_t j = 0; j < H; ++j) {
        // True in the first half of a two-cell period: for a cell height of 8, rows 0 to 7 and not
        // 8 to 15. Counting starts at the clipped corner, and there inX equals inY, so that cell
        // takes col1. The 64-bit product keeps a huge cell from overflowing.
        bool inY = j % (2 * int64_t(cell.y)) < cell.y;
        TColor32* p = Seek(X, Y + j);
        for (int32_t i = 0; i < W; ++i) {
            bool inX = i % (2 * int64_t(cell.x)) < cell.x;
            if (inX == inY)
                putPixel32(p[i], col1, A1, 1.0f, blendRGB, blendA);
            else
                putPixel32(p[i], col2, A2, 1.0f, blendRGB, blendA);
        }
    }
    return true;
}

// The four bands of a frame, a pinwheel so that an edge of one pixel touches
// every frame pixel once.
bool TMemoryGraphic::drawBands(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t ew, TColor32 cLeft,
                               TColor32 cTop, TColor32 cRight, TColor32 cBottom, TBlendProc blendRGB,
                               TBlendProc blendA) {
    auto band = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, TColor32 c) {
        float A = alphaFactor(c.A);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) putPixel32(*Seek(x, y), c, A, 1.0f, blendRGB, blendA);
    };
    // For a 5 x 5 frame of width 1 the top takes x 0 to 3, the right y 0 to 3, the bottom x 1 to 4
    // and the left y 1 to 4: four pixels apiece, sixteen in all. Wider bands overlap near the
    // corners, where the later one is blended over the earlier, so the order of these calls shows.
    band(X, X + W - 2, Y, Y + ew - 1, cTop);
    band(X + 1, X + W - 1, Y + H - ew, Y + H - 1, cBottom);
    band(X, X + ew - 1, Y + 1, Y + H - 1, cLeft);
    band(X + W - ew, X + W - 1, Y, Y + H - 2, cRight);
    return true;
}

bool TMemoryGraphic::DrawRectangle(const TRect& r, int32_t edgeWidth, TColor32 c, TBlendProc blendRGB,
                                   TBlendProc blendA) {
    int32_t X, Y, W, H;
    // The width is compared with the clipped sides, which are set only once CalcDrawRect succeeds.
    // The frame follows the clipped rectangle, so it also runs along the image border where r
    // reaches past it.
    if (edgeWidth < 1 || !CalcDrawRect(X, Y, W, H, r) || edgeWidth > W || edgeWidth > H) return false;
    return drawBands(X, Y, W, H, edgeWidth, c, c, c, c, blendRGB, blendA);
}

bool TMemoryGraphic::DrawRectangle(const TRect& r, int32_t edgeWidth, TColor32 cTopLeft,
                                   TColor32 cBottomRight, TBlendProc blendRGB, TBlendProc blendA) {
    return DrawRectangle(r, edgeWidth, cTopLeft, cTopLeft, cBottomRight, cBottomRight, blendRGB, blendA);
}

bool TMemoryGraphic::DrawRectangle(const TRect& r, int32_t edgeWidth, TColor32 cLeft, TColor32 cTop,
                                   TColor32 cRight, TColor32 cBottom, TBlendProc blendRGB,
                                   TBlendProc blendA) {
    int32_t X, Y, W, H;
    // Stricter than the one-colour frame: opposite edges have to fit side by side, so that their
    // colours do not cover each other.
    if (edgeWidth < 1 || !CalcDrawRect(X, Y, W, H, r) || 2 * edgeWidth > W || 2 * edgeWidth > H) return false;
    return drawBands(X, Y, W, H, edgeWidth, cLeft, cTop, cRight, cBottom, blendRGB, blendA);
}

bool TMemoryGraphic::DrawRoundRectangle(const TRect& r, int32_t edgeWidth, TColor32 c, TBlendProc blendRGB,
                                        TBlendProc blendA) {
    int32_t X, Y, W, H;
    if (edgeWidth < 1 || !CalcDrawRect(X, Y, W, H, r) || W < 4 || H < 4) return false;
    edgeWidth = std::min({edgeWidth, W, H});
    float A = alphaFactor(c.A);
    auto band = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) putPixel32(*Seek(x, y), c, A, 1.0f, blendRGB, blendA);
    };
    // The straight bands stop two pixels before each corner. In a 4 x 4 box all four are empty,
    // and the twelve corner pixels below are the whole outline.
    band(X + 2, X + W - 3, Y, Y + edgeWidth - 1);
    band(X + 2, X + W - 3, Y + H - edgeWidth, Y + H - 1);
    band(X, X + edgeWidth - 1, Y + 2, Y + H - 3);
    band(X + W - edgeWidth, X + W - 1, Y + 2, Y + H - 3);
    // Three pixels round each corner off at a fixed opacity of one half, whatever c.A is, and the
    // outermost pixel is left alone. They lie outside the bands, so none of them is blended twice.
    auto half = [&](int32_t x, int32_t y) { putPixel32(*Seek(x, y), c, 0.5f, 1.0f, blendRGB, blendA); };
    int32_t R = X + W - 1, B = Y + H - 1;
    half(X + 1, Y), half(X, Y + 1), half(X + 1, Y + 1);
    half(R - 1, Y), half(R, Y + 1), half(R - 1, Y + 1);
    half(X + 1, B), half(X, B - 1), half(X + 1, B - 1);
    half(R - 1, B), half(R, B - 1), half(R - 1, B - 1);
    return true;
}

// ---- hue, saturation and value fills ----

// How one of the converter's three inputs varies over the rectangle: held,
// one turn of hue along a direction, or a 0..1 ramp along a direction.
struct TFillAxis {
    enum Kind { Held, Hue, Ramp } kind;
    float value;
    TAppearanceDirection dir;

    bool alongY() const { return kind != Held && !alongX(dir); }
    float at(int32_t i, int32_t j, int32_t W, int32_t H) const {
        if (kind == Held) return value;
        // k is the column or the row and n the matching clipped side, so the ramp or the turn of
        // hue is fitted to the clipped rectangle.
        int32_t k = alongX(dir) ? i : j, n = alongX(dir) ? W : H;
        return kind == Hue ? axisHue(value, k, n, dir) : axisValue(k, n, dir);
    }
};

namespace {

TFillAxis held(float v) {
    return {TFillAxis::Held, v, adLeftRight};
}
TFillAxis hueAlong(float H, TAppearanceDirection d) {
    return {TFillAxis::Hue, H, d};
}
TFillAxis rampAlong(TAppearanceDirection d) {
    return {TFillAxis::Ramp, 0, d};
}

} // namespace

bool TMemoryGraphic::fillAxes(const TRect& r, float D, TBlendProc blendRGB, TBlendProc blendA, bool hsv,
                              const TFillAxis& h, const TFillAxis& s, const TFillAxis& v) {
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, r)) return false;
    TColorConvProc conv = converter(hsv);
    // The opacity is used twice: a8 becomes the alpha of the drawing colour, and D itself is the
    // factor for the colour channels.
    uint8_t a8 = opacityByte(D);
    auto colour = [&](int32_t i, int32_t j) {
        return convert(conv, h.at(i, j, W, H), s.at(i, j, W, H), v.at(i, j, W, H), a8);
    };
    // When nothing varies down the rectangle, one row of colours serves every row.
    if (!h.alongY() && !s.alongY() && !v.alongY()) {
        std::vector<TColor32> row(static_cast<size_t>(W));
        for (int32_t i = 0; i < W; ++i) row[size_t(i)] = colour(i, 0);
        for (int32_t j = 0; j < H; ++j) {
            TColor32* p = Seek(X, Y + j);
            for (int32_t i = 0; i < W; ++i) putPixel32(p[i], row[size_t(i)], D, 1.0f, blendRGB, blendA);
        }
        return true;
    }
    for (int32_t j = 0; j < H; ++j) {
        TColor32* p = Seek(X, Y + j);
        for (int32_t i = 0; i < W; ++i) putPixel32(p[i], colour(i, j), D, 1.0f, blendRGB, blendA);
    }
    return true;
}

bool TMemoryGraphic::FillHueRectangle(const TRect& r, float H, float S, float V, float D,
                                      TAppearanceDirection dir, TBlendProc blendRGB, TBlendProc blendA,
                                      bool hsv) {
    return fillAxes(r, D, blendRGB, blendA, hsv, hueAlong(H, dir), held(S), held(V));
}

bool TMemoryGraphic::FillSaturationRectangle(const TRect& r, float H, float V, float D,
                                             TAppearanceDirection dir, TBlendProc blendRGB, TBlendProc blendA,
                                             bool hsv) {
    return fillAxes(r, D, blendRGB, blendA, hsv, held(H), rampAlong(dir), held(V));
}

bool TMemoryGraphic::FillValueRectangle(const TRect& r, float H, float S, float D, TAppearanceDirection dir,
                                        TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    return fillAxes(r, D, blendRGB, blendA, hsv, held(H), held(S), rampAlong(dir));
}

bool TMemoryGraphic::FillHueValueRectangle(const TRect& r, float H, float S, float D,
                                           TAppearanceDirection dirH, TAppearanceDirection dirV,
                                           TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    // The two directions may lie on the same axis. Hue and value then change together along it,
    // and if that axis is x the single-row path of fillAxes still applies.
    return fillAxes(r, D, blendRGB, blendA, hsv, hueAlong(H, dirH), held(S), rampAlong(dirV));
}

bool TMemoryGraphic::FillHueSaturationRectangle(const TRect& r, float H, float V, float D,
                                                TAppearanceDirection dirH, TAppearanceDirection dirS,
                                                TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    return fillAxes(r, D, blendRGB, blendA, hsv, hueAlong(H, dirH), rampAlong(dirS), held(V));
}

bool TMemoryGraphic::FillSaturationValueRectangle(const TRect& r, float H, float D, TAppearanceDirection dirS,
                                                  TAppearanceDirection dirV, TBlendProc blendRGB,
                                                  TBlendProc blendA, bool hsv) {
    return fillAxes(r, D, blendRGB, blendA, hsv, held(H), rampAlong(dirS), rampAlong(dirV));
}

// ---- circles ----

// The integer circles: the clipped box is made square (its smaller side n),
// centred r = (n - 1) / 2 from the clipped corner. With edgeWidth >= 0 only
// the ring of that width is walked; a negative edgeWidth fills the disc (the interior of each row is jumped
// over). colour(i, j, n, d, k, c, A) gives the pixel's colour and opacity and may change the coverage; it
// returns false to leave the pixel.
template <class Colour>
bool TMemoryGraphic::circleLoop(const TPoint& pos, int32_t diameter, int32_t edgeWidth, TBlendProc blendRGB,
                                TBlendProc blendA, Colour colour) {
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, pos.x, pos.y, diameter, diameter)) return false;
    // The smaller clipped side sets the size, so a circle pushed over the image border shrinks to
    // fit instead of being cut.
    int32_t n = std::min(W, H);
    float r = (n - 1) / 2.0f;
    float inner = r - static_cast<float>(edgeWidth);
    // For a ring, n 9 and width 2 give r 4 and inner 2. A width that reaches the centre leaves no
    // hole, and the shape is then filled as a disc.
    bool ring = edgeWidth >= 0 && inner > 0;
    for (int32_t j = 0; j < n; ++j) {
        TColor32* row = Seek(X, Y + j);
        float dy = static_cast<float>(j) - r;
        for (int32_t i = 0; i < n; ++i) {
            float dx = static_cast<float>(i) - r;
            float d = std::sqrt(dx * dx + dy * dy);
            float k;
            if (ring) {
                if (d < inner) {
                    // The row's pixels inside the hole lie symmetric about the
                    // centre: jump to the mirror of this column.
                    i = n - i - 1;
                    // The loop's own increment then lands on the first column beyond the hole.
                    // This relies on entering the hole at its left edge, which the left to right
                    // walk ensures. With n 9 and inner 3, the middle row enters at column 2, jumps
                    // to 6 and goes on at 7.
                    continue;
                }
                // The product fades both rims over one pixel. For r 4 and inner 2, d from 3 to 4
                // is full, while d 2.5 and d 4.5 both give 0.5.
                k = std::clamp(r + 1 - d, 0.0f, 1.0f) * std::clamp(d - inner, 0.0f, 1.0f);
            } else {
                k = r + 1 - d;
            }
            TColor32 c;
            float A;
            if (!colour(i, j, n, d, r, c, A)) continue;
            coverPixel32(row[i], c, A, k, blendRGB, blendA);
        }
    }
    return true;
}

bool TMemoryGraphic::FillCircle(const TPoint& pos, int32_t diameter, TColor32 c, TBlendProc blendRGB,
                                TBlendProc blendA) {
    float A = alphaFactor(c.A);
    return circleLoop(pos, diameter, -1, blendRGB, blendA,
                      [&](int32_t, int32_t, int32_t, float, float, TColor32& out, float& a) {
                          out = c, a = A;
                          return true;
                      });
}

bool TMemoryGraphic::DrawCircle(const TPoint& pos, int32_t diameter, int32_t edgeWidth, TColor32 c,
                                TBlendProc blendRGB, TBlendProc blendA) {
    float A = alphaFactor(c.A);
    // Negative widths are raised to 0, since circleLoop takes a negative one as the order to fill
    // the disc.
    return circleLoop(pos, diameter, std::max(edgeWidth, 0), blendRGB, blendA,
                      [&](int32_t, int32_t, int32_t, float, float, TColor32& out, float& a) {
                          out = c, a = A;
                          return true;
                      });
}

namespace {

// The hue of pixel (i, j) of an n-wide hue disc, counter-clockwise with y up.
float discHue(float H, int32_t i, int32_t j, int32_t n) {
    // Rows count downwards, so j is subtracted from the centre to make up positive. Straight right
    // of the centre the hue is H, and straight above it H plus a quarter turn.
    float c = static_cast<float>(n) / 2.0f;
    return std::atan2(c - static_cast<float>(j), static_cast<float>(i) - c) + H;
}
float radial(float d, float r) {
    // The fringe beyond r is held at 1, and a one-pixel disc, where r is 0, takes the centre value
    // instead of dividing by zero.
    return r > 0 ? std::clamp(d / r, 0.0f, 1.0f) : 0.0f;
}

} // namespace

bool TMemoryGraphic::hueDisc(const TPoint& pos, int32_t diameter, int32_t edgeWidth, float H, float S,
                             float V, float D, TBlendProc blendRGB, TBlendProc blendA, bool hsv,
                             TRadialInput radialInput) {
    TColorConvProc conv = converter(hsv);
    uint8_t a8 = opacityByte(D);
    return circleLoop(pos, diameter, edgeWidth, blendRGB, blendA,
                      [&](int32_t i, int32_t j, int32_t n, float d, float r, TColor32& out, float& a) {
                          // The input that runs along the radius replaces the S or V passed in, so
                          // the 0 given by FillHueSaturationCircle and FillHueValueCircle is not
                          // read.
                          float s = radialInput == radialSaturation ? radial(d, r) : S;
                          float v = radialInput == radialValue ? radial(d, r) : V;
                          out = convert(conv, discHue(H, i, j, n), s, v, a8), a = D;
                          return true;
                      });
}

bool TMemoryGraphic::FillHueCircle(const TPoint& pos, int32_t diameter, float H, float S, float V, float D,
                                   TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    return hueDisc(pos, diameter, -1, H, S, V, D, blendRGB, blendA, hsv, radialNone);
}

bool TMemoryGraphic::FillHueSaturationCircle(const TPoint& pos, int32_t diameter, float H, float V, float D,
                                             TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    return hueDisc(pos, diameter, -1, H, 0, V, D, blendRGB, blendA, hsv, radialSaturation);
}

bool TMemoryGraphic::FillHueValueCircle(const TPoint& pos, int32_t diameter, float H, float S, float D,
                                        TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    return hueDisc(pos, diameter, -1, H, S, 0, D, blendRGB, blendA, hsv, radialValue);
}

bool TMemoryGraphic::DrawHueCircle(const TPoint& pos, int32_t diameter, int32_t edgeWidth, float H, float S,
                                   float V, float D, TBlendProc blendRGB, TBlendProc blendA, bool hsv) {
    return hueDisc(pos, diameter, std::max(edgeWidth, 0), H, S, V, D, blendRGB, blendA, hsv, radialNone);
}

bool TMemoryGraphic::FillCircle(const TPointSingle& center, float radius, TColor32 c, TBlendProc blendRGB,
                                TBlendProc blendA) {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return false;
    int32_t X, Y, W, H;
    // The box holds the pixels within radius + 1, where the coverage ends. Centre 10 and radius 3
    // give columns 6 to 13. Unlike the integer circles, clipping cuts this one and leaves its
    // centre where it was.
    double x0 = std::floor(center.x - radius - 0.5), y0 = std::floor(center.y - radius - 0.5);
    double side = std::ceil(2.0 * radius) + 2;
    // Converting a double outside the int32_t range is undefined, so the size is tested before the
    // casts.
    if (!(std::fabs(x0) < 1e9 && std::fabs(y0) < 1e9 && side < 1e9) ||
        !CalcDrawRect(X, Y, W, H, int32_t(x0), int32_t(y0), int32_t(side), int32_t(side)))
        return false;
    float A = alphaFactor(c.A);
    for (int32_t y = Y; y < Y + H; ++y) {
        TColor32* row = Seek(0, y);
        float dy = static_cast<float>(y) - center.y;
        for (int32_t x = X; x < X + W; ++x) {
            float dx = static_cast<float>(x) - center.x;
            coverPixel32(row[x], c, A, radius + 1 - std::sqrt(dx * dx + dy * dy), blendRGB, blendA);
        }
    }
    return true;
}

// ---- ellipses ----

// Walks the box of an ellipse with radii a >= b whose long axis lies along
// radian; cover(x, y, ko, u, v) gets the pixel, the edge value from the two
// foci and the offset turned into the ellipse's own axes.
template <class Cover>
bool TMemoryGraphic::ellipseLoop(const TPointSingle& center, float a, float b, float radian, Cover cover) {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(a) || !std::isfinite(b) ||
        !std::isfinite(radian))
        return false;
    // The larger radius is used on both axes: however the ellipse is turned, it fits in the circle
    // of that radius.
    double x0 = std::floor(center.x - a - 0.5), y0 = std::floor(center.y - a - 0.5);
    double side = std::ceil(2.0 * a) + 2;
    int32_t X, Y, W, H;
    if (!(std::fabs(x0) < 1e9 && std::fabs(y0) < 1e9 && side < 1e9) ||
        !CalcDrawRect(X, Y, W, H, int32_t(x0), int32_t(y0), int32_t(side), int32_t(side)))
        return false;
    float cs = std::cos(radian), sn = std::sin(radian);
    // Distance of the foci from the centre: radii 5 and 3 give 4. The max keeps the root from
    // getting a negative number when a is not above b.
    float f = std::sqrt(std::max(a * a - b * b, 0.0f));
    float f1x = center.x + f * cs, f1y = center.y + f * sn, f2x = center.x - f * cs, f2y = center.y - f * sn;
    for (int32_t y = Y; y < Y + H; ++y) {
        float py = static_cast<float>(y);
        for (int32_t x = X; x < X + W; ++x) {
            float px = static_cast<float>(x);
            float d1 = std::hypot(px - f1x, py - f1y), d2 = std::hypot(px - f2x, py - f2y);
            // The distances to the foci sum to 2a on the rim, which makes ko 1 there. The factor a
            // / (2b) scales the rest so that ko falls by about 1 per pixel at the ends of the
            // short axis; with a equal to b it becomes a + 1 - d, the rule of the circles. Radii 5
            // and 3 give 2.67 at the centre.
            float ko = (2 * a - d1 - d2) * a / (2 * b) + 1;
            float ox = px - center.x, oy = py - center.y;
            cover(*Seek(x, y), ko, ox * cs + oy * sn, -ox * sn + oy * cs);
        }
    }
    return true;
}

bool TMemoryGraphic::FillEllipse(const TPointSingle& center, const TPointSingle& radius, float radian,
                                 TColor32 c, TBlendProc blendRGB, TBlendProc blendA) {
    // Both radii are raised to at least 1, which keeps ko from dividing by zero and a very thin
    // ellipse from vanishing.
    float a = std::max(std::max(radius.x, radius.y), 1.0f), b = std::max(std::min(radius.x, radius.y), 1.0f);
    float A = alphaFactor(c.A);
    return ellipseLoop(center, a, b, radian, [&](TColor32& p, float ko, float, float) {
        coverPixel32(p, c, A, ko, blendRGB, blendA);
    });
}

bool TMemoryGraphic::FillEllipse(const TPointSingle& center, const TPointSingle& radius, float minRad,
                                 float radian, TColor32 col1, TColor32 col2, TBlendProc blendRGB,
                                 TBlendProc blendA) {
    if (minRad >= 1) return FillEllipse(center, radius, radian, col1, blendRGB, blendA);
    float a = std::max(radius.x, radius.y), b = std::min(radius.x, radius.y);
    float a2 = a * minRad, b2 = b * minRad;
    // Too small an inner ellipse would divide by nearly zero in ki, so the whole shape takes col2.
    // The negation sends NaN here as well.
    if (!(b2 >= 1.0f / 255.0f)) return FillEllipse(center, radius, radian, col2, blendRGB, blendA);
    float f2 = std::sqrt(std::max(a2 * a2 - b2 * b2, 0.0f));
    return ellipseLoop(center, a, b, radian, [&](TColor32& p, float ko, float u, float v) {
        if (ko <= 0) return;
        // The inner ellipse's own foci along the same axis, in its frame.
        float e1 = std::hypot(u - f2, v), e2 = std::hypot(u + f2, v);
        // Same measure as ko in ellipseLoop, for the inner radii. With both radii 10 and minRad
        // 0.5, ki is 1 at distance 5 and 0 at distance 6.
        float ki = (2 * a2 - e1 - e2) * a2 / (2 * b2) + 1;
        TColor32 c;
        // Between the two ellipses' colours the mix goes through the caller's callbacks, with col2
        // as the background, so the narrow transition depends on the pair passed.
        if (ki >= 1)
            c = col1;
        else if (ki <= 0)
            c = col2;
        else
            c = color32(blendRGB(col2.B, col1.B, ki), blendRGB(col2.G, col1.G, ki),
                        blendRGB(col2.R, col1.R, ki), blendA(col2.A, col1.A, ki));
        coverPixel32(p, c, alphaFactor(c.A), ko, blendRGB, blendA);
    });
}

bool TMemoryGraphic::GradientEllipse(const TPointSingle& center, const TPointSingle& radius, float radian,
                                     TColor32 c, TBlendProc blendRGB, TBlendProc blendA) {
    float a = std::max(radius.x, radius.y), b = std::min(radius.x, radius.y);
    if (!(a > 0 && b > 0)) return false;
    float A = alphaFactor(c.A);
    return ellipseLoop(center, a, b, radian, [&](TColor32& p, float, float u, float v) {
        // Stretches the short axis so that the ellipse becomes a circle of radius a. With radii 10
        // and 5, v 2.5 counts as 5 and gives half coverage; past the rim the value is negative and
        // nothing is drawn.
        v *= a / b;
        coverPixel32(p, c, A, (a - std::sqrt(u * u + v * v)) / a, blendRGB, blendA);
    });
}

bool TMemoryGraphic::GradientEllipse(const TPointSingle& center, const TPointSingle& radius, float radian,
                                     TColor32 c, TMapProc map, float AFlat, float AAdd, TBlendProc blendRGB,
                                     TBlendProc blendA) {
    float a = std::max(radius.x, radius.y), b = std::min(radius.x, radius.y);
    if (!(a > 0 && b > 0) || !map) return false;
    float A = alphaFactor(c.A);
    // At 1 or above for either value the curve is skipped and the ellipse is filled evenly.
    bool flat = AFlat >= 1 || AAdd >= 1;
    return ellipseLoop(center, a, b, radian, [&](TColor32& p, float ko, float u, float v) {
        float e = std::min(ko, 1.0f);
        if (e <= 0) return;
        float k = e;
        if (!flat) {
            // The curve is measured against radii enlarged by 2, so one pixel past the rim on
            // either axis still gives a position below 1: for a 8 it is 9 / 10.
            v *= (a + 2) / (b + 2);
            k = evalShapingCurve(map, std::sqrt(u * u + v * v) / (a + 2), AFlat, AAdd) * e;
        }
        coverPixel32(p, c, A, k, blendRGB, blendA);
    });
}

// ---- triangles ----

// colour(p, q, L, Wd, hw, leftHalf, c, A) colours the pixel p steps from the
// apex side and q steps in from the outer edge (q = h on the middle line of
// an odd width).
template <class Colour>
bool TMemoryGraphic::triangleLoop(const TRect& r, TAppearanceDirection dir, Colour colour,
                                  TBlendProc blendRGB, TBlendProc blendA, bool needTwo) {
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, r)) return false;
    // The three-colour fill divides by L - 1 and Wd - 1.
    if (needTwo && (W < 2 || H < 2)) return false;
    bool horiz = alongX(dir);
    int32_t L = horiz ? W : H, Wd = horiz ? H : W;
    int32_t h = Wd / 2;
    float hw = Wd / 2.0f;
    float fa, fc, B;
    // k is 0.5 where a pixel centre lies on the slanted side, and reaches 1 one pixel inside and 0
    // one pixel outside, measured across the base for a tall triangle and along the height for a
    // flat one. For L 8 and Wd 8 pointing up or down, fa is 0.5, fc 1 and B -6: at p 7, q 0 gets
    // 0.625 and q 1 is full.
    if (horiz ? L > h : L >= h)
        fa = hw / L, fc = 1, B = 2.0f - Wd;
    else
        fa = 1, fc = L / hw, B = 2.0f - 2.0f * L;
    // The pixel p steps from the apex side and `across` steps from the
    // top or left edge, in image coordinates.
    auto at = [&](int32_t p, int32_t across) -> TColor32& {
        // p counts from the apex, so the side the triangle points to is where p is 0; the default
        // is adRightLeft.
        switch (dir) {
        case adTopBottom:
            return *Seek(X + across, Y + H - 1 - p);
        case adBottomTop:
            return *Seek(X + across, Y + p);
        case adLeftRight:
            return *Seek(X + W - 1 - p, Y + across);
        default:
            return *Seek(X + p, Y + across);
        }
    };
    auto draw = [&](int32_t p, int32_t q, int32_t across, bool first, float k) {
        TColor32 c;
        float A;
        colour(p, q, L, Wd, hw, first, c, A);
        coverPixel32(at(p, across), c, A, k, blendRGB, blendA);
    };
    for (int32_t p = 0; p < L; ++p) {
        float kp = (2 * p + 1) * fa + B;
        if (Wd % 2 == 1) {
            // The middle line of an odd width has no mirror partner. It is drawn alone, or the
            // pair below would blend it twice.
            float k = ((2 * h + 1) * fc + kp) * 0.25f;
            if (k > 0) draw(p, h, h, true, k);
        }
        for (int32_t q = h - 1; q >= 0; --q) {
            float k = ((2 * q + 1) * fc + kp) * 0.25f;
            // Walking from the middle outwards k only falls, so the first empty pixel ends this
            // step.
            if (k <= 0) break;
            draw(p, q, q, true, k);
            draw(p, q, Wd - 1 - q, false, k);
        }
    }
    return true;
}

bool TMemoryGraphic::FillIsoscelesTriangle(const TRect& r, TColor32 c, TAppearanceDirection dir,
                                           TBlendProc blendRGB, TBlendProc blendA) {
    float A = alphaFactor(c.A);
    return triangleLoop(
        r, dir,
        [&](int32_t, int32_t, int32_t, int32_t, float, bool, TColor32& out, float& a) { out = c, a = A; },
        blendRGB, blendA, false);
}

bool TMemoryGraphic::FillIsoscelesTriangle(const TRect& r, TColor32 c0, TColor32 c1, TColor32 c2,
                                           TAppearanceDirection dir, TBlendProc blendRGB, TBlendProc blendA) {
    bool horiz = alongX(dir);
    TColor32 mid = lerpColor32(c0, c2, 0.5f);
    return triangleLoop(
        r, dir,
        [&](int32_t p, int32_t q, int32_t L, int32_t Wd, float hw, bool first, TColor32& out, float& a) {
            if (!horiz) {
                float t = static_cast<float>(p) / static_cast<float>(L - 1);
                TColor32 edge = first ? lerpColor32(c1, c0, t) : lerpColor32(c1, c2, t);
                TColor32 axis = lerpColor32(c1, mid, t);
                // u is the share of the way from the middle line to the slanted side, whose half
                // width at step p is p * hw / L. With L and Wd 8, p 4 and q 3 give 1 * 8 / 16,
                // half way. At the apex that width is 0, so p 0 is handled apart, and fringe
                // pixels beyond the side keep the side's colour.
                float u = p == 0 ? 0.0f : (hw - q) * L / (p * hw);
                out = u <= 0 ? axis : u >= 1 ? edge : lerpColor32(axis, edge, u);
            } else {
                // Lying triangles are mixed along the image row too, from the base, where m is 0,
                // to the slanted side.
                int32_t m = L - 1 - p;
                if (Wd % 2 == 1 && q == Wd / 2) {
                    float u = static_cast<float>(m) / static_cast<float>(L - 1);
                    out = lerpColor32(mid, c1, u);
                } else {
                    float t = q * 2.0f / static_cast<float>(Wd - 1);
                    TColor32 base = first ? lerpColor32(c0, c2, t / 2) : lerpColor32(c2, c0, t / 2);
                    TColor32 edge = first ? lerpColor32(c0, c1, t) : lerpColor32(c2, c1, t);
                    // For Wd 9, L 10 and q 2, t is 0.5: in the first half the base colour is a
                    // quarter of the way from c0 to c2 and the side colour half way from c0 to c1,
                    // and m 2 gives u 2 * 4.5 / (2 * 9), again half. In the outermost line q is 0
                    // and the base colour stands alone.
                    float u = q == 0 ? 0.0f : m * hw / (q * static_cast<float>(L - 1));
                    out = u <= 0 ? base : u >= 1 ? edge : lerpColor32(base, edge, u);
                }
            }
            a = alphaFactor(out.A);
        },
        blendRGB, blendA, true);
}

// ---- lines ----

bool TMemoryGraphic::DrawLine(TPointSingle p0, TPointSingle p1, TColor32 c, TBlendProc blendRGB,
                              TBlendProc blendA) {
    if (!Prepared()) return false;
    // The negated test also refuses NaN, and the bound keeps the conversions to integers in range.
    for (float v : {p0.x, p0.y, p1.x, p1.y})
        if (!(std::fabs(v) < 1e8f)) return false;
    // The box from the floor of the smaller to the ceiling of the larger
    // coordinate; a box flat in one axis still draws when the other extent
    // exceeds 1.
    int64_t bx = std::floor(std::min(p0.x, p1.x)), by = std::floor(std::min(p0.y, p1.y));
    int64_t bw = int64_t(std::ceil(std::max(p0.x, p1.x))) - bx,
            bh = int64_t(std::ceil(std::max(p0.y, p1.y))) - by;
    // A level line from (3, 5) to (9, 5) has bh 0 and would be clipped away, so it gets a height
    // of 1.
    if (bw == 0 && bh > 1) bw = 1;
    if (bh == 0 && bw > 1) bh = 1;
    int32_t X, Y, W, H;
    if (!CalcDrawRect(X, Y, W, H, int32_t(bx), int32_t(by), int32_t(bw), int32_t(bh))) return false;
    auto clampIn = [&](TPointSingle& p) {
        // The upper bound is X + W, one past the last column, so an end on the far edge of the box
        // keeps its place; put drops what falls outside the image.
        p.x = std::clamp(p.x, static_cast<float>(X), static_cast<float>(X + W));
        p.y = std::clamp(p.y, static_cast<float>(Y), static_cast<float>(Y + H));
    };
    clampIn(p0);
    clampIn(p1);
    // The line is walked one pixel at a time along its longer extent, in rising order, so the step
    // in the other axis stays within one pixel.
    bool xMajor = std::fabs(p1.x - p0.x) >= std::fabs(p1.y - p0.y);
    float s0 = xMajor ? p0.x : p0.y, s1 = xMajor ? p1.x : p1.y;
    float m0 = xMajor ? p0.y : p0.x, m1 = xMajor ? p1.y : p1.x;
    if (s1 < s0) std::swap(s0, s1), std::swap(m0, m1);
    int32_t first = int32_t(Trunc(s0 + 0.5)), last = int32_t(Trunc(s1 + 0.5));
    // Fixed point with 16 fraction bits. From (0, 0) to (4, 2) step is 32768, half a pixel.
    int32_t minor = int32_t(Trunc(m0 * 65536.0 + 0.5));
    int32_t step = s1 - s0 == 0 ? 0 : int32_t(Trunc((m1 - m0) / (s1 - s0) * 65536.0 + 0.5));
    const double scale = c.A / (255.0 * 65535.0);
    auto put = [&](int32_t major, int32_t mi, int32_t w) {
        int32_t x = xMajor ? major : mi, y = xMajor ? mi : major;
        // A pixel of no weight is no part of the line.
        if (w <= 0 || !GetContains(x, y)) return;
        float A = static_cast<float>(w * scale);
        // Unlike in the rectangle fills, the alpha channel is blended by the same factor as the
        // colours, not by 1.
        putPixel32(*Seek(x, y), c, A, A, blendRGB, blendA);
    };
    for (int32_t s = first; s <= last; ++s, minor += step) {
        int32_t f = minor & 0xFFFF, base = minor >> 16;
        // Two neighbouring pixels share the weight by the fraction: on the line from (0, 0) to (4,
        // 2) at s 1, f is 32768, and rows 0 and 1 get 32767 and 32768.
        int32_t w0 = 65535 - f, w1 = f;
        // The end with the larger major coordinate gets a quarter of the weight, whichever
        // argument it came from.
        if (s == last) w0 >>= 2, w1 >>= 2;
        put(s, base, w0);
        put(s, base + 1, w1);
    }
    return true;
}

bool TMemoryGraphic::DrawPolyLine(const TPointSingle* pos, int32_t count, TColor32 c, TBlendProc blendRGB,
                                  TBlendProc blendA) {
    if (!pos || count < 2) return false;
    bool ok = false;
    for (int32_t i = 0; i + 1 < count; ++i) {
        ok = DrawLine(pos[i], pos[i + 1], c, blendRGB, blendA);
        // A segment that fails, for instance one wholly outside the image, ends the line; the
        // segments before it stay drawn.
        if (!ok) break;
    }
    return ok;
}
