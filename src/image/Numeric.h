// Numeric rules shared by every pixel, geometry and replay routine.
//
// Drawings are replayed from recorded events, so the same inputs must give the
// same bytes on every run and machine. These helpers pin the rounding and
// integer semantics the engine was designed around; use them instead of the
// bare standard functions whose rounding differs (std::round rounds half away
// from zero, a float-to-int cast truncates).
#pragma once

#include <cmath>
#include <cstdint>

// Round to nearest, ties to even (the processor's default rounding mode).
inline int64_t Round(long double v) {
    return static_cast<int64_t>(std::llrintl(v));
}
inline int64_t Round(double v) {
    return static_cast<int64_t>(std::llrint(v));
}
inline int64_t Round(float v) {
    return static_cast<int64_t>(std::llrint(static_cast<double>(v)));
}

// Truncate toward zero.
inline int64_t Trunc(long double v) {
    return static_cast<int64_t>(v);
}
inline int64_t Trunc(double v) {
    return static_cast<int64_t>(v);
}
inline int64_t Trunc(float v) {
    return static_cast<int64_t>(v);
}

// Largest integer <= v and smallest integer >= v.
inline int32_t Floor(double v) {
    return static_cast<int32_t>(std::floor(v));
}
inline int32_t Ceil(double v) {
    return static_cast<int32_t>(std::ceil(v));
}

// Fractional part with the sign of v (v - Trunc(v)).
inline double Frac(double v) {
    return v - std::trunc(v);
}

// Integer division and remainder truncate toward zero, which is C++'s own rule
// for / and %; these names only make the intent visible at call sites.
inline constexpr int32_t Div(int32_t a, int32_t b) {
    return a / b;
}
inline constexpr int32_t Mod(int32_t a, int32_t b) {
    return a % b;
}

// Logical shift right of a signed value (the bits come in as zeros).
inline constexpr int32_t Shr(int32_t v, unsigned n) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) >> (n & 31));
}
// Arithmetic shift right (sign kept): rounds toward minus infinity.
inline constexpr int32_t Sar(int32_t v, unsigned n) {
    return v >> (n & 31);
}

// Division by 255 without a division instruction: (x * 32897) >> 23, exact
// (floor(x / 255)) for 0 <= x <= 66298, so for every product of two bytes.
inline constexpr uint32_t div255(uint32_t x) {
    return (x * 32897u) >> 23;
}

// 16.16 fixed point.
using fixp = int32_t;
inline constexpr int32_t FIX_SHIFT = 16;
inline constexpr fixp FIX_ONE = 1 << FIX_SHIFT;
inline constexpr float FIX_ONE_F = 65536.0f;
inline constexpr float FIX_INV_F = 1.0f / 65536.0f;
inline constexpr float FIX_MINUS16_F = -16.0f;
