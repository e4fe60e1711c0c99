/*
 * Turns control sizes into picture layouts, mouse points into colour components, and components
 * back into marker corners for the four pickers. A layout function comes first; the hit tests,
 * picks and marker functions take its result and keep no state of their own. Component arrays are
 * in the family's natural order, and spaceAxes says which entry the bar and each area axis stand
 * for. Square, bar and slider picks divide by the size minus one, so that the first and last
 * pixels reach exactly 0 and 1.
 */
#include "controls/ColorPickMath.h"

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"

namespace {

constexpr float TWO_PI_F = static_cast<float>(PICKER_TWO_PI);

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// A marker coordinate of a wrapping component comes back into 0..L.
int32_t wrapMarker(int32_t v, int32_t L) {
    // One turn is added or taken, so v may lie at most one L outside the range. L itself stays,
    // which keeps a full turn at the far end instead of moving it to 0.
    if (v < 0) return v + L;
    if (v > L) return v - L;
    return v;
}

int32_t truncHalf(double v) {
    return static_cast<int32_t>(Trunc(v + 0.5));
}

} // namespace

TSpaceAxes spaceAxes(TColorPickerSpace s) {
    // Each family takes three consecutive enum values, so the remainder alone picks the bar's
    // component: cpSHV is 4, remainder 1, giving S on the bar, H across and V upwards.
    switch (s % 3) {
    case 0:
        return {0, 1, 2};
    case 1:
        return {1, 0, 2};
    default:
        return {2, 0, 1};
    }
}

float componentFraction(TColorPickerSpace s, int32_t i, float c) {
    return isHueComponent(s, i) ? c / TWO_PI_F : c;
}

// ---- area and bar ----

TAreaBarLayout areaBarLayout(int32_t W, int32_t H) {
    TAreaBarLayout l;
    const int32_t m = PICKER_MARKER / 2;
    // The bar side takes 18 columns and the square gets the rest, limited by width or height. A
    // 284 x 266 control gives s = 284, q = 266 and an area 256 pixels wide, that is 255 steps.
    l.s = std::min(H + 18, W);
    l.q = l.s - 18;
    l.margin = {(W - l.s) / 2, (H - l.q) / 2};
    l.area = boundsRect(m, m, l.q - 2 * m, l.q - 2 * m);
    l.bar = boundsRect(l.q + 3, m, 11, l.q - 2 * m);
    return l;
}

void pickSquare(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]) {
    const TSpaceAxes a = spaceAxes(s);
    const float dx = static_cast<float>(p.x - l.area.x0);
    const float dy = static_cast<float>(p.y - l.area.x0); // the square's top equals its left
    const float w = static_cast<float>(l.area.x1 - l.area.x0 - 1);
    const float h = static_cast<float>(l.area.y1 - l.area.y0 - 1);
    // An area one pixel wide has no scale to divide by, so the component keeps its value. Clamping
    // holds a point outside the square at the nearest edge.
    if (w > 0)
        c[a.across] =
            isHueComponent(s, a.across) ? std::clamp(dx * TWO_PI_F / w, 0.0f, TWO_PI_F) : clamp01(dx / w);
    if (h > 0) c[a.up] = clamp01(1 - dy / h);
}

void pickBar(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]) {
    const TSpaceAxes a = spaceAxes(s);
    const float dy = static_cast<float>(p.y - l.bar.y0);
    const float h = static_cast<float>(l.bar.y1 - l.bar.y0 - 1);
    if (h <= 0) return;
    // Hue falls from a full turn at the top row to 0 at the bottom, so both ends pick the same
    // colour.
    c[a.bar] = isHueComponent(s, a.bar) ? std::clamp(TWO_PI_F - dy * TWO_PI_F / h, 0.0f, TWO_PI_F)
                                        : clamp01(1 - dy / h);
}

TPoint squareMarker(const TAreaBarLayout& l, TColorPickerSpace s, const float c[3]) {
    const TSpaceAxes a = spaceAxes(s);
    // The area starts half a marker in, which cancels the half marker between corner and centre,
    // so the offset along L is already the corner. With L = 255, a hue of -90 degrees across gives
    // -63 and wraps to 192.
    const int32_t L = l.q - 2 * (PICKER_MARKER / 2) - 1;
    const float across = componentFraction(s, a.across, c[a.across]);
    const float up = componentFraction(s, a.up, c[a.up]);
    return {wrapMarker(truncHalf(double(L) * across), L), wrapMarker(truncHalf(L - double(L) * up), L)};
}

TPoint barMarker(const TAreaBarLayout& l, TColorPickerSpace s, const float c[3]) {
    const TSpaceAxes a = spaceAxes(s);
    const int32_t L = l.q - 2 * (PICKER_MARKER / 2) - 1;
    const float b = componentFraction(s, a.bar, c[a.bar]);
    return {l.q + 3, wrapMarker(truncHalf(L - double(L) * b), L)};
}

TCircleColorPickerPart circlePartAt(const TAreaBarLayout& l, TPoint p) {
    if (p.x < 0 || p.y < 0 || p.x >= l.s || p.y >= l.q) return ccpNone;
    return p.x <= l.q ? ccpCircle : ccpBar;
}

void pickDisc(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]) {
    const TSpaceAxes a = spaceAxes(s);
    const float k = static_cast<float>(l.q - PICKER_MARKER);
    // Offsets from the centre are doubled to stay whole when q is odd; k is the full diameter, so
    // the quotient below is still the radius as a fraction.
    const float dx = static_cast<float>(2 * p.x - l.q), dy = static_cast<float>(2 * p.y - l.q);
    if (k > 0) c[a.up] = clamp01(std::sqrt((dx / k) * (dx / k) + (dy / k) * (dy / k)));
    // The angle goes into the across component, so the space must have its hue there, as cpSHV,
    // cpVHS, cpSHL and cpLHS do. The exact centre gives hue 0.
    c[a.across] = std::atan2(-dy, dx);
}

void pickCircleBar(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]) {
    const float h = static_cast<float>(l.bar.y1 - l.bar.y0 - 1);
    if (h > 0) c[spaceAxes(s).bar] = clamp01(static_cast<float>(l.bar.y1 - p.y - 1) / h);
}

TPoint discMarker(const TAreaBarLayout& l, TColorPickerSpace s, const float c[3]) {
    const TSpaceAxes a = spaceAxes(s);
    const double L = l.q - 2 * (PICKER_MARKER / 2) - 1;
    const double r = c[a.up], h = c[a.across];
    return {truncHalf((std::cos(h) * L * r + l.q - PICKER_MARKER) / 2),
            truncHalf((l.q - PICKER_MARKER - std::sin(h) * L * r) / 2)};
}

// ---- hue ring ----

TTriangleLayout triangleLayout(int32_t W, int32_t H, TColorPickerSpace space) {
    TTriangleLayout l;
    const int32_t s = std::min(W, H);
    l.s = s;
    l.margin = {(W - s) / 2, (H - s) / 2};
    // Radius in doubled pixels, which the halving below undoes. For s = 200 it is 138, and the HSV
    // square runs from 51 to 148 on both axes.
    const double r = s - s / 4 - PICKER_MARKER - 1;
    if (space == cpHSV) {
        const double c = std::cos(3 * PICKER_TWO_PI / 8) * r, n = std::sin(3 * PICKER_TWO_PI / 8) * r;
        l.area = {int32_t(std::ceil(s + c)) / 2, int32_t(std::ceil(s - n)) / 2,
                  int32_t(std::floor(s - c)) / 2, int32_t(std::floor(s + n)) / 2};
    } else {
        const double c = std::cos(PICKER_TWO_PI / 3) * r, n = std::sin(PICKER_TWO_PI / 3) * r;
        l.area = {int32_t(std::ceil(s + c)) / 2, int32_t(std::ceil(s - n)) / 2, int32_t(r + s) / 2,
                  int32_t(std::floor(s + n)) / 2};
    }
    return l;
}

TTriangleColorPickerPart trianglePartAt(const TTriangleLayout& l, TPoint p) {
    if (p.x < 0 || p.y < 0) return tcpNone;
    const float dx = static_cast<float>(2 * p.x - l.s), dy = static_cast<float>(2 * p.y - l.s);
    const float d = std::sqrt(dx * dx + dy * dy);
    // The gap between the area and the ring counts as area. For s = 200 the ring begins 74.5
    // pixels from the centre.
    if (d < static_cast<float>(l.s - l.s / 4 - 1)) return tcpArea;
    return d <= static_cast<float>(l.s) ? tcpCircle : tcpNone;
}

float triangleRingHue(const TTriangleLayout& l, TPoint p) {
    return std::atan2(static_cast<float>(l.s - 2 * p.y), static_cast<float>(2 * p.x - l.s));
}

void triangleAreaPick(const TTriangleLayout& l, TColorPickerSpace s, TPoint p, float& sat, float& vl) {
    // Y counts upwards from the bottom row, so black is at 0 and white at h; the apex, full
    // saturation, is at (w, h/2).
    const int32_t X = p.x - l.area.x0, Y = l.area.y1 - 1 - p.y;
    const int32_t w = l.area.x1 - l.area.x0 - 1, h = l.area.y1 - l.area.y0 - 1;
    if (w <= 0 || h <= 0) return;
    const float x = float(X), y = float(Y), fw = float(w), fh = float(h), w2 = 2 * fw;
    if (s == cpHSV) {
        sat = clamp01(x / fw);
        vl = clamp01(y / fh);
        return;
    }
    // k is the height of the lower edge at x; the upper edge lies as far below the top.
    const float k = x * fh / w2;
    if (X >= 0 && k <= y && y <= fh - k) {
        vl = y / fh;
        // A row is w2 * t wide, so saturation is x over that width. With w = 100, h = 120, the
        // point (25, 30) gives lightness 0.25, a row of 50 and saturation 0.5. At black and white
        // the row has no width, hence the test for 0.
        const float t = 0.5f - std::fabs(0.5f - vl);
        sat = t == 0 ? 0.0f : std::min(1.0f, x / (w2 * t));
        return;
    }
    if (X <= 0) {
        sat = 0;
        vl = clamp01(y / fh);
        return;
    }
    // M and N give the perpendiculars to the edges at their ends: beyond them the nearest point is
    // a corner, otherwise the point is projected onto an edge. With w = 100, h = 120, (50, 0)
    // projects to lightness 0.184; its x exceeds the edge's 36.8, so saturation is capped at 1.
    const float M = x * w2 / fh, N = fw * w2 / fh;
    if (y <= -M) {
        sat = 0, vl = 0;
    } else if (y >= fh + M) {
        sat = 0, vl = 1;
    } else if (M - N >= y - fh / 2 && N - M <= y - fh / 2) {
        sat = 1, vl = 0.5f;
    } else if (y <= fh / 2) {
        // Onto the lower edge, from black to the apex.
        vl = (w2 * x + fh * y) / (w2 * w2 + fh * fh);
        sat = vl > 0 ? std::min(1.0f, x / (w2 * vl)) : 0.0f;
    } else {
        // Onto the upper edge, from white to the apex.
        vl = (w2 * (w2 - x) + fh * y) / (w2 * w2 + fh * fh);
        sat = vl < 1 ? std::min(1.0f, x / (w2 - w2 * vl)) : 0.0f;
    }
    vl = clamp01(vl);
    sat = clamp01(sat);
}

TPoint triangleRingMarker(const TTriangleLayout& l, float hue) {
    const int32_t s = l.s;
    // Doubled radius of the marker's path, near the middle of the ring: s = 200 and hue 0 put the
    // corner at (180, 95).
    const double D = s - s / 8 - 4;
    return {(s - PICKER_MARKER + 1 + int32_t(std::ceil(D * std::cos(hue)))) / 2,
            (s - PICKER_MARKER + 1 - int32_t(std::ceil(D * std::sin(hue)))) / 2};
}

TPoint triangleAreaMarker(const TTriangleLayout& l, TColorPickerSpace s, float sat, float vl) {
    const int32_t w = l.area.x1 - l.area.x0 - 1, h = l.area.y1 - l.area.y0 - 1;
    // Inverse of triangleAreaPick: the HSL row width shrinks towards black and white, so
    // saturation is scaled by it.
    float a, b = float(h) * vl;
    if (s == cpHSV)
        a = float(w) * sat;
    else
        a = vl <= 0.5f ? 2 * float(w) * sat * vl : 2 * float(w) * sat * (1 - vl);
    return {l.area.x0 + int32_t(Trunc(a)) - PICKER_MARKER / 2,
            l.area.y1 - int32_t(Trunc(b)) - PICKER_MARKER / 2 - 1};
}

// ---- sliders ----

TSliderLayout sliderLayout(int32_t W, int32_t H) {
    TSliderLayout l;
    const int32_t m = SLIDER_MARKER_W / 2, B = SLIDER_SPACING;
    // A control below the minimum size gets a larger picture and a margin of zero or less,
    // centring the overflow.
    l.P = std::max(SLIDER_MARKER_W + 1, W);
    l.Q = std::max(3 * B, H);
    l.margin = {(W - l.P) / 2, (H - l.Q) / 2};
    for (int32_t i = 0; i < 3; ++i) l.bars[i] = boundsRect(m, 5 + i * B, l.P - 2 * m, B - 3);
    // Below Q = 66 this height is negative, and sliderIndexAt then finds no colour field.
    l.area = boundsRect(m, 3 * B + 5, l.P - 2 * m, l.Q - 3 * B - 9);
    return l;
}

TRect sliderGradientRect(const TSliderLayout& l, int32_t i) {
    TRect r = l.bars[i];
    r.y1 -= 2 + SLIDER_MARKER_H;
    return r;
}

int32_t sliderIndexAt(const TSliderLayout& l, TPoint p) {
    // Bands are 18 rows at a spacing of 19, so the single row between two sliders belongs to
    // neither.
    for (int32_t i = 0; i < 3; ++i)
        if (p.y >= l.bars[i].y0 - 2 && p.y < l.bars[i].y1) return i;
    if (p.x >= l.area.x0 && p.x < l.area.x1 && p.y >= l.area.y0 && p.y < l.area.y1) return 3;
    return -1;
}

float sliderPick(const TSliderLayout& l, TColorPickerSpace s, int32_t i, int32_t x) {
    const TRect& r = l.bars[i];
    const float w = static_cast<float>(r.x1 - r.x0 - 1);
    const float c = w > 0 ? clamp01(static_cast<float>(x - r.x0) / w) : 0.0f;
    return isHueComponent(s, i) ? c * TWO_PI_F : c;
}

TPoint sliderMarker(const TSliderLayout& l, TColorPickerSpace s, int32_t i, float c) {
    const TRect& r = l.bars[i];
    float f = componentFraction(s, i, c);
    if (isHueComponent(s, i)) {
        // Converted hues may be negative: -90 degrees is -0.25 and belongs at 0.75. Exactly 1
        // stays at the right end.
        if (f < 0) f += 1;
        if (f > 1) f -= 1;
    }
    return {truncHalf(double(r.x1 - r.x0 - 1) * f) + r.x0 - SLIDER_MARKER_W / 2, r.y1 - SLIDER_MARKER_H};
}
