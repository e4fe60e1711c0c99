// Small helpers the perspective ruler's overlay, hit test and grid share.
#pragma once

#include <cmath>

#include "image/exUtils.h"
#include "rulers/Perspective.h"

namespace persview {

// Distance of the rotation handles from their move point, and the radius of
// the circle drawn through them, in window units.
constexpr float kRotDistance = 37;
// Distance of the two level handles from the points they hang on.
constexpr float kLevelDistance = 17;

inline sFPos along(const sFPos& p, float angle, float length) {
    return {p.x + length * std::cos(angle), p.y + length * std::sin(angle)};
}

inline sFPos midpoint(const sFPos& a, const sFPos& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

inline long double dist2(const sFPos& a, const sFPos& b) {
    const long double dx = static_cast<long double>(a.x) - b.x, dy = static_cast<long double>(a.y) - b.y;
    return dx * dx + dy * dy;
}

} // namespace persview
