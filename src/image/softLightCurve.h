// The soft-light power curve, one entry at a time. Shared by the program that
// writes the table into the build and by nothing else at run time: the
// 65,536 extended-precision powers cost more at every start than the table's
// bytes cost in the executable.
#pragma once

#include <cmath>
#include <cstdint>

inline uint8_t softLightCurveEntry(int s, int d) {
    // Below the middle the curve darkens (exponent up to 255/128), above it
    // lightens (down to 128/255); 127 and 128 are the identity.
    const long double e =
        s < 128 ? static_cast<long double>(255 - s) / 128.0L : 128.0L / static_cast<long double>(s);
    const long double p = d == 0 ? 0.0L : powl(static_cast<long double>(d) / 255.0L, e);
    const long double v = floorl(255.0L * p + 0.5L);
    return v >= 255.0L ? 255 : static_cast<uint8_t>(v);
}
