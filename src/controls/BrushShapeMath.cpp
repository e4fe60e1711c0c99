/*
 * Turns drags and typed numbers into pressure-curve and brush-shape values and computes the points
 * of a rotated ellipse. Nothing is stored between calls. clampShapeParams builds on clampBoth and
 * normalizeRotation, and shapeScaleDragFactor hands scales below 50 to radiusDragFactor.
 */
#include "controls/BrushShapeMath.h"

#include <cmath>

#include "image/Numeric.h"

// Counts in whole hundredths, which keeps the crossing test and the 0.05 grid exact. From 1.20 a
// drag of -5 gives g = 120 and step = -25; 95 lies below 100, so the result is 1.0. With shift,
// 0.52 and d = 1 give (52 / 5 + 1) * 5 = 55, or 0.55.
float pressureGammaDrag(float gamma, int32_t d, bool shift) {
    const int64_t g = Trunc(gamma * 100 + 0.5f);
    int64_t step = d;
    if (g > 100 || (g == 100 && step > 0)) step *= 5;
    if ((g < 100 && g + step > 100) || (g > 100 && g + step < 100)) return 1.0f;
    int64_t n = shift ? ((g / 5) + step) * 5 : g + step;
    if (n <= 5) n = 5;
    if (n > 600) n = 600;
    return float(n) / 100.0f;
}

float normalizeRotation(float v) {
    if (!std::isfinite(v)) return 0.0f;
    // A stored value far out of range would take forever a turn at a time.
    if (std::fabs(v) > 36000.0f) v = std::fmod(v, 360.0f);
    while (v >= 180.0f) v -= 360.0f;
    while (v < -180.0f) v += 360.0f;
    return v;
}

float clampMaxRadius(float v) {
    v = std::fmin(v, 500.0f);
    return (v < 0.1f || std::isnan(v)) ? 0.1f : v;
}

static float clampBoth(float v, float lo, float hi) {
    if (!(v > lo)) return lo; // NaN lands on the lower bound too
    if (v >= hi) return hi;
    return v;
}

// Expects a maxRadius of at least 0.1, the lowest value clampMaxRadius returns.
TShapeParams clampShapeParams(const TShapeParams& p, float maxRadius) {
    TShapeParams r;
    r.radius =
        p.radius <= 0.1f || std::isnan(p.radius) ? 0.1f : (p.radius >= maxRadius ? maxRadius : p.radius);
    r.minRadius = clampBoth(p.minRadius, 1.0f, 100.0f);
    r.aspect = clampBoth(p.aspect, 0.0f, 99.0f);
    r.rotation = normalizeRotation(p.rotation);
    r.flat = clampBoth(p.flat, 0.0f, 100.0f);
    r.add = clampBoth(p.add, 0.0f, 100.0f);
    return r;
}

float radiusDragFactor(float radius) {
    if (radius < 2) return 0.1f;
    if (radius < 5) return 0.2f;
    if (radius < 10) return 0.5f;
    if (radius < 20) return 1.0f;
    if (radius < 50) return 2.0f;
    return 5.0f;
}

float shapeScaleDragFactor(float scale) {
    if (scale < 50) return radiusDragFactor(scale);
    if (scale < 100) return 5.0f;
    return 10.0f;
}

float minRadiusDrag(float minRadius, int32_t dx, bool shift) {
    if (!shift) return minRadius + float(dx);
    // The integer division drops to the step below first: 33 with dx = 1 gives (6 + 1) * 5 = 35.
    return float(((Trunc(minRadius + 0.5f) / 5) + dx) * 5);
}

void aspectRotationFromPoint(TPointSingle d, float r, bool shift, float& aspect, float& rotation) {
    const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y);
    // Distance from the centre lowers the aspect: half of r gives 50, the rim or beyond gives 0.
    double a = r > 0 ? 100.0 - len / r * 100.0 : 0.0;
    if (a <= 0) a = 0;
    if (a > 99) a = 99;
    if (shift) a = double((Trunc(a + 0.5) / 5) * 5);
    double ang = std::atan2(double(d.y), double(d.x)) * 180.0 / M_PI;
    // With y growing downwards atan2 gives 90 straight below the centre. The turn makes that 0,
    // left 90, up 180 and right -90.
    ang = ang <= -90.0 ? ang + 270.0 : ang - 90.0;
    if (shift) ang = double((Trunc(ang + 0.5) / 15) * 15);
    aspect = float(a);
    rotation = float(ang);
}

void ellipsePoints(TPointSingle* pts, int32_t n, TPointSingle c, float a, float b, float rotation) {
    if (n < 2) return;
    const double rho = double(rotation) * M_PI / 180.0;
    const double cr = std::cos(rho), sr = std::sin(rho);
    for (int32_t i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the last point a full turn on, hence the exit for n below 2.
        // Copying the first point afterwards removes the rounding gap.
        const double phi = double(i) * 360.0 / double(n - 1) * M_PI / 180.0;
        const double x = a * std::cos(phi), y = b * std::sin(phi);
        pts[i] = {float(c.x + (x * cr - y * sr)), float(c.y + (x * sr + y * cr))};
    }
    pts[n - 1] = pts[0];
}
