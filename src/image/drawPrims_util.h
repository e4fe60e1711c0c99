// Small numeric helpers shared by the rasteriser sources; not part of the
// public drawing interface.
#pragma once

#include <cmath>
#include <cstdint>

namespace drawprims {

// Truncation towards zero that cannot overflow: a value beyond the 64-bit
// range saturates, not a number gives 0. Callers keep their values far below
// the limits; this only keeps a hostile float from becoming undefined.
inline int64_t truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.0e18) return INT64_C(9000000000000000000);
    if (v <= -9.0e18) return -INT64_C(9000000000000000000);
    return static_cast<int64_t>(v);
}

// The same into the 32-bit coordinate range.
inline int32_t truncInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int64_t clampI64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Opacities outside 0..1 (or not a number) have no meaning as alphas.
inline float clampOpacity(float o) {
    if (!(o > 0.0f)) return 0.0f;
    return o < 1.0f ? o : 1.0f;
}

} // namespace drawprims
