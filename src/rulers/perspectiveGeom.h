// Small plane-geometry helpers the perspective ruler's edit steps share.
// Every result is a Single position computed through the same helpers, so
// that a replayed edit gives the same bits as the drag that recorded it.
#pragma once

#include <cmath>

#include "image/exUtils.h"

namespace persgeom {

constexpr float kLineLimit = 2147483648.0f;
constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kTwoPi = 2 * kPi;
constexpr float kClampHigh = 2147483647.0f, kClampLow = -2147483647.0f;
constexpr float kClampValue = 2147483648.0f;

// Holds a target inside what the geometry can take; a NaN counts as too
// large.
inline sFPos clampPos(sFPos p) {
    for (float* v : {&p.x, &p.y})
        if (!(*v < kClampHigh)) *v = kClampValue;
    for (float* v : {&p.x, &p.y})
        if (*v < kClampLow) *v = -kClampValue;
    return p;
}

// The point one unit from p in the direction angle.
inline sFPos towards(const sFPos& p, long double angle) {
    return {static_cast<float>(p.x + cosl(angle)), static_cast<float>(p.y + sinl(angle))};
}

inline sFPos turned(sFPos p, const sFPos& c, long double d) {
    rotatePoint(p, c, static_cast<float>(d));
    return p;
}

// The crossing of the infinite lines AB and CD; false when they are
// parallel or a line is a single point.
inline bool cross(sFPos& out, const sFPos& A, const sFPos& B, const sFPos& C, const sFPos& D) {
    sFPos p;
    if (!lineIntersection(p, A, B, C, D, kLineLimit)) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    out = p;
    return true;
}

// The second point of the line through p perpendicular to the direction phi.
inline sFPos perpFrom(const sFPos& p, long double phi) {
    return {static_cast<float>(p.x - 10 * sinl(phi)), static_cast<float>(p.y + 10 * cosl(phi))};
}

// The second point of the line through p along the direction phi.
inline sFPos alongFrom(const sFPos& p, long double phi) {
    return {static_cast<float>(p.x + 10 * cosl(phi)), static_cast<float>(p.y + 10 * sinl(phi))};
}

inline long double dist(const sFPos& a, const sFPos& b) {
    const long double dx = static_cast<long double>(b.x) - a.x, dy = static_cast<long double>(b.y) - a.y;
    return sqrtl(dx * dx + dy * dy);
}

// p moved towards q by the fraction t of their distance.
inline sFPos lerp(const sFPos& p, const sFPos& q, long double t) {
    return {static_cast<float>(p.x + (static_cast<long double>(q.x) - p.x) * t),
            static_cast<float>(p.y + (static_cast<long double>(q.y) - p.y) * t)};
}

inline sFPos offset(const sFPos& p, const sFPos& from, const sFPos& to) {
    return {p.x + (to.x - from.x), p.y + (to.y - from.y)};
}

inline bool finitePos(const sFPos& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The frame turned by -a about c, in which the eye level is horizontal.
struct EyeFrame {
    sFPos c;
    float a;
    sFPos in(sFPos p) const {
        if (a != 0) rotatePoint(p, c, -a);
        return p;
    }
    sFPos out(sFPos p) const {
        if (a != 0) rotatePoint(p, c, a);
        return p;
    }
};

} // namespace persgeom
