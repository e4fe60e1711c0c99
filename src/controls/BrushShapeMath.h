// The arithmetic of the pressure-curve and brush-shape controls: how a drag
// changes the value, how typed values are brought into range and where the
// ellipse handles lie. Pure functions, so the rules can be checked without a
// window.
#pragma once

#include <cstdint>

#include "image/Color32.h"

// ---- pressure curve ----

inline constexpr float PRESSURE_GAMMA_MIN = 0.05f, PRESSURE_GAMMA_MAX = 6.0f;

// The gamma after a drag step of d pixels (right plus down). Above 1.0 the
// curve moves five times faster; a step that crosses 1.0 stops on it; with
// shift the result lands on a multiple of 0.05. Always within 0.05 .. 6.00.
float pressureGammaDrag(float gamma, int32_t d, bool shift);

// ---- brush shape ----

struct TShapeParams {
    float radius, minRadius, aspect, rotation, flat, add;
    bool operator==(const TShapeParams&) const = default;
};

// Radius 0.1 .. maxRadius, minimum radius 1 .. 100 (percent), aspect
// 0 .. 99, rotation into -180 .. 180 (180 itself excluded), flat and add
// 0 .. 100. A rotation that is not a finite number becomes 0.
TShapeParams clampShapeParams(const TShapeParams& p, float maxRadius);
// Into -180 .. 180 (180 excluded) by whole turns; 0 for NaN or infinity.
float normalizeRotation(float degrees);
// The upper bound a caller may give the radius: at most 500, at least 0.1.
float clampMaxRadius(float v);

// The radius change per pixel of drag at the current radius.
float radiusDragFactor(float radius);
// The same for an image nib's scale in percent.
float shapeScaleDragFactor(float scale);
// The minimum radius after dx pixels; with shift on steps of 5 (not yet
// clamped: SetParams does that).
float minRadiusDrag(float minRadius, int32_t dx, bool shift);
// The aspect (0..99) and rotation (-90 .. 270 degrees, 0 straight below the
// centre) of the handle dragged to d from the centre of a preview of radius
// r; with shift aspect in steps of 5 and rotation in steps of 15.
void aspectRotationFromPoint(TPointSingle d, float r, bool shift, float& aspect, float& rotation);

// n points of the ellipse with semi-axes a and b about c turned by rotation
// degrees; the last repeats the first.
void ellipsePoints(TPointSingle* pts, int32_t n, TPointSingle c, float a, float b, float rotation);
