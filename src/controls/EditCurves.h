// The slider curves of the palette's numeric edits whose values span
// several orders of magnitude (view zoom, view angle, brush radius, nib
// image scale, transform scale). A popup slider's thumb is linear in the
// value by default; these turn the value's linear position in its range
// (0 at the minimum, 1 at the maximum) into a thumb position and back, so
// that small values get as much of the slider as large ones.
//
// Every curve works in single precision, step by step, as the slider does:
// the thumb a value lands on must not depend on the compiler's choice of
// intermediate width.
#pragma once

#include <cmath>
#include <cstdint>

#include "image/Numeric.h"
#include "tools/viewGeom.h"

// A position as the curves take it: not a number, zero or below gives 0,
// one or more gives 1.
inline float clampCurvePosition(float p) {
    if (!(p > 0.0f)) return 0.0f;
    if (p >= 1.0f) return 1.0f;
    return p;
}

// ---- zoom (1/32 .. 32 with 1 at the middle of the slider) ----

inline float scaleCurveIn(float f) {
    f = clampCurvePosition(f);
    const float z = 0.03125f + 31.96875f * f;
    const float num = 32.0f * z - 1.0f;
    const float den = 31.0f * z + 31.0f;
    return num / den;
}

// The zoom factor a thumb position stands for.
inline float scaleCurveZoom(float p) {
    p = clampCurvePosition(p);
    const float num = 31.0f * p + 1.0f;
    const float den = 32.0f - 31.0f * p;
    return num / den;
}

inline float scaleCurveLinear(float z) {
    return (z - 0.03125f) / 31.96875f;
}

inline float scaleCurveOut(float p) {
    return scaleCurveLinear(scaleCurveZoom(p));
}

// The nearer of the two view zoom steps around z (a factor); a zoom that
// is a step keeps itself, one beyond the last step keeps that step.
inline float snapZoomToStep(float z) {
    const double v = double(z) * kViewScaleOne;
    const int32_t lower = zoomStepDown(Ceil(v) + 1);
    const int32_t upper = zoomStepUp(Floor(v) - 1);
    const int32_t r = 2 * v >= double(lower) + double(upper) ? upper : lower;
    return float(double(r) / kViewScaleOne);
}

// The display zoom's out-filter: with snap the zoom lands on a step.
inline float dispScaleCurveOut(float p, bool snap) {
    float z = scaleCurveZoom(p);
    if (snap) z = snapZoomToStep(z);
    return scaleCurveLinear(z);
}

// The view angle's slider: with snap the thumb falls on 1/24 of its run
// (15 degrees over a whole turn); without, it passes unchanged.
inline float rotationCurveOut(float p, bool snap) {
    if (!snap) return p;
    return float(Trunc(24.0f * p + 0.5f)) / 24.0f;
}

// Whether a snapping filter snaps: Shift inverts the setting that makes
// view values snap by default.
inline bool curveSnaps(bool shift, bool forceDispParam) {
    return shift != forceDispParam;
}

// ---- brush radius (0.1 .. 500 pixels) ----

inline float radiusCurveIn(float f) {
    f = clampCurvePosition(f);
    const float r = 499.9f * f + 0.1f;
    const float num = 800.0f * r - 80.0f;
    const float den = 301.0f * r + 249720.0f;
    return num / den;
}

inline float radiusCurveOut(float p) {
    p = clampCurvePosition(p);
    const float num = 249720.0f * p + 80.0f;
    const float den = 800.0f - 301.0f * p;
    const float r = num / den;
    return (r - 0.1f) / 499.9f;
}

// ---- nib image scale over lo .. hi (factors), 1 at the middle ----

// A range that does not hold 1 strictly inside has no middle to bend
// around; its slider stays linear.
inline bool imageScaleCurveUsable(float lo, float hi) {
    return lo < 1.0f && hi > 1.0f;
}

inline float imageScaleCurveIn(float f, float lo, float hi) {
    f = clampCurvePosition(f);
    if (!imageScaleCurveUsable(lo, hi)) return f;
    const float k = (hi - 1.0f) / (1.0f - lo);
    const float s = lo + (hi - lo) * f;
    const float km = k * lo;
    const float num = k * s - km;
    const float den = (k - 1.0f) * s + (hi - km);
    return num / den;
}

inline float imageScaleCurveOut(float p, float lo, float hi) {
    p = clampCurvePosition(p);
    if (!imageScaleCurveUsable(lo, hi)) return p;
    const float k = (hi - 1.0f) / (1.0f - lo);
    const float km = k * lo;
    const float num = (hi - km) * p + km;
    const float den = k - (k - 1.0f) * p;
    const float s = num / den;
    return (s - lo) / (hi - lo);
}

// ---- the navigator's zoom buttons (percent) ----

// One zoom step up or down from a zoom in percent; past the last step in
// that direction the zoom stays.
inline float zoomStepInPercent(float percent) {
    const int32_t v = zoomStepUp(Ceil(double(percent) * kViewScaleOne / 100));
    return float(double(v) * 100 / kViewScaleOne);
}

inline float zoomStepOutPercent(float percent) {
    const int32_t v = zoomStepDown(Floor(double(percent) * kViewScaleOne / 100));
    return float(double(v) * 100 / kViewScaleOne);
}
