// A rotated ellipse given by three points: a0 and b0 the ends of one
// diameter, c0 a point on the ellipse whose direction from the centre is
// conjugate to it. The figure fills use its row intersections; the document
// window draws its ellipse guide from the outline.
#pragma once

#include <cstdint>
#include <vector>

#include "image/exUtils.h"

struct SRotEllipse {
    bool enable = false; // the three points define an ellipse
    float det = 0.0f;    // a1.x * c1.y - a1.y * c1.x
    sFPos a0{}, b0{}, c0{};
    sFPos a1{}, b1{}, c1{}; // the same relative to o1
    sFPos o1{};             // centre: the midpoint of a0 and b0
    float A2 = 0.0f, B2 = 0.0f;
    // Coefficients of the equation in x of the row t rows from the centre:
    // its points lie at (-M t -+ sqrt(P - Q t^2)) / L from the centre.
    float L = 0.0f, M = 0.0f, N = 0.0f;
    float P = 0.0f, Q = 0.0f; // constant and quadratic term of the row discriminant
    float k1 = 0.0f;          // half height
    sFRange rngFY{0.0f, 0.0f};
    sRange rngY{0, 0};

    // Sets the ellipse up; returns enable (false when a0 equals b0 or the
    // three points lie on one line).
    bool set(const sFPos& a, const sFPos& b, const sFPos& c);
    // The points where row y (an integer) meets the ellipse, left first: 0, 1 or 2.
    int32_t rowIntersection(int32_t y, sFPos out[2]) const;
    // The row intersections of every row of rngY appended to out, left
    // point first; the number of points.
    int32_t outlineRows(std::vector<sFPos>& out) const;
    // A polyline of the whole ellipse from a refined quarter of it.
    int32_t outlineCurve(std::vector<sFPos>& out) const;
};

// The ellipse through a0, b0, c0 as a polyline: by rows, or with curve as a
// smooth closed curve. False, out emptied, when the points define none.
bool rotEllipseOutline(std::vector<sFPos>& out, const sFPos& a0, const sFPos& b0, const sFPos& c0,
                       int32_t& count, bool curve);
