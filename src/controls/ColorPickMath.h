// The geometry of the four colour pickers: where their pictures, areas, bars
// and markers lie for a control size, and which colour components a point
// picks. Pure arithmetic, so the pickers' behaviour can be checked without a
// window; the widgets in ColPicks.h paint and route the mouse through it.
//
// Points are relative to the pictures (the control's margin already taken
// off), except for the slider picker, whose points are the control's own.
#pragma once

#include <cstdint>

#include "controls/ColorMngr.h"
#include "image/exUtils.h"

inline constexpr double PICKER_TWO_PI = 6.283185307179586;

// Which component (index into the family's natural order) the bar, the
// area's horizontal and the area's vertical axis show.
struct TSpaceAxes {
    int32_t bar, across, up;
};
TSpaceAxes spaceAxes(TColorPickerSpace s);
// Whether axis component index i of the space is a hue.
inline bool isHueComponent(TColorPickerSpace s, int32_t i) {
    return spaceFamily(s) != 0 && i == 0;
}
// A component as a fraction 0..1 (a hue divided by a full turn).
float componentFraction(TColorPickerSpace s, int32_t i, float c);

inline TRect boundsRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x, y, x + w, y + h};
}

// ---- area and bar (TColorPicker), disc and bar (TCircleColorPicker) ----

inline constexpr int32_t PICKER_MARKER = 11; // the round marker's side

struct TAreaBarLayout {
    int32_t s = 0, q = 0; // pictures s x q
    TPoint margin{0, 0};
    TRect area{}, bar{};
};
TAreaBarLayout areaBarLayout(int32_t W, int32_t H);

// Picks into c (natural order); the other components stay.
void pickSquare(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]);
void pickBar(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]);
// Markers' top-left corners in the pictures.
TPoint squareMarker(const TAreaBarLayout& l, TColorPickerSpace s, const float c[3]);
TPoint barMarker(const TAreaBarLayout& l, TColorPickerSpace s, const float c[3]);

enum TCircleColorPickerPart : int32_t { ccpNone, ccpCircle, ccpBar };
// Only inside the pictures: the disc side up to q, the bar beyond.
TCircleColorPickerPart circlePartAt(const TAreaBarLayout& l, TPoint p);
// Hue by angle (-pi..pi, counter-clockwise from the right), the area's
// vertical component by radius.
void pickDisc(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]);
void pickCircleBar(const TAreaBarLayout& l, TColorPickerSpace s, TPoint p, float c[3]);
TPoint discMarker(const TAreaBarLayout& l, TColorPickerSpace s, const float c[3]);

// ---- hue ring around an area (TTriangleColorPicker) ----

struct TTriangleLayout {
    int32_t s = 0; // pictures s x s
    TPoint margin{0, 0};
    TRect area{};
};
TTriangleLayout triangleLayout(int32_t W, int32_t H, TColorPickerSpace s);

enum TTriangleColorPickerPart : int32_t { tcpNone, tcpCircle, tcpArea };
TTriangleColorPickerPart trianglePartAt(const TTriangleLayout& l, TPoint p);
// -pi..pi, 0 at the right, counter-clockwise; not brought into 0..2 pi.
float triangleRingHue(const TTriangleLayout& l, TPoint p);
// Saturation and value (HSV square) or lightness (HSL triangle); outside
// the triangle the nearest colour of its edges.
void triangleAreaPick(const TTriangleLayout& l, TColorPickerSpace s, TPoint p, float& sat, float& vl);
TPoint triangleRingMarker(const TTriangleLayout& l, float hue);
TPoint triangleAreaMarker(const TTriangleLayout& l, TColorPickerSpace s, float sat, float vl);

// ---- three sliders and a colour field (TSliderColorPicker) ----

inline constexpr int32_t SLIDER_MARKER_W = 9, SLIDER_MARKER_H = 7, SLIDER_SPACING = 19;

struct TSliderLayout {
    int32_t P = 0, Q = 0; // pictures P x Q
    TPoint margin{0, 0};
    TRect bars[3]{};
    TRect area{};
};
TSliderLayout sliderLayout(int32_t W, int32_t H);
// The gradient part of slider i (its marker row below excluded).
TRect sliderGradientRect(const TSliderLayout& l, int32_t i);
// 0..2 for a slider's band of rows (whatever the x), 3 the colour field, -1.
int32_t sliderIndexAt(const TSliderLayout& l, TPoint p);
// The component slider i sets at x (a hue for slider 0 of HSV and HSL).
float sliderPick(const TSliderLayout& l, TColorPickerSpace s, int32_t i, int32_t x);
TPoint sliderMarker(const TSliderLayout& l, TColorPickerSpace s, int32_t i, float c);
