// Per-channel mode functions B(d, s) of the layer blend modes: one statement
// of each formula, inlined into both the compositing and the paint kernels.
// Where painting rounds a formula differently from compositing, the two forms
// stand side by side, named by what they round.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/pixelOps.h"

namespace blendfn {

// floor(x / y) for 0 <= x < 2^17 and 1 <= y <= 255. The quotient of two exact
// floats is correctly rounded, and a quotient that is not a whole number lies
// at least 1/y below the next one, far more than half a unit in its last place
// at these sizes, so truncation never rounds up. Unlike an integer division
// or a lookup in AlphaDivTable this vectorises.
[[gnu::always_inline]] inline uint32_t divFloor(uint32_t x, uint32_t y) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(x)) /
                                                      static_cast<float>(static_cast<int32_t>(y))));
}

// A black source burns everything but white to black.
[[gnu::always_inline]] inline uint32_t burn(uint32_t d, uint32_t s) {
    const uint32_t q = 255 - std::min<uint32_t>(255, divFloor((255 - d) * 255, std::max<uint32_t>(s, 1)));
    const uint32_t black = d == 255 ? 255 : 0;
    return s == 0 ? black : q;
}

// A white source dodges everything but black to white.
[[gnu::always_inline]] inline uint32_t dodge(uint32_t d, uint32_t s) {
    const uint32_t q = std::min<uint32_t>(255, divFloor(d * 255, std::max<uint32_t>(255 - s, 1)));
    const uint32_t white = d > 0 ? 255 : 0;
    return s == 255 ? white : q;
}

// Dodge at half strength above the middle, burn at half strength below.
[[gnu::always_inline]] inline uint32_t vividLight(uint32_t d, uint32_t s) {
    const uint32_t dodgeHalf =
        std::min<uint32_t>(255, divFloor(d * 255, std::max<uint32_t>(255 - s, 1)) >> 1);
    const uint32_t burnHalf =
        255 - std::min<uint32_t>(255, divFloor((255 - d) * 255, std::max<uint32_t>(s, 1)) >> 1);
    const uint32_t ends = s == 255 ? 255 : 0;
    const uint32_t mid = s >= 128 ? dodgeHalf : burnHalf;
    return s == 0 || s == 255 ? ends : mid;
}

// 256, not 255: a source of 128 is not quite neutral, and replayed drawings
// depend on that.
[[gnu::always_inline]] inline uint32_t linearLight(uint32_t d, uint32_t s) {
    return static_cast<uint32_t>(
        std::min<int32_t>(255, std::max<int32_t>(0, static_cast<int32_t>(d + 2 * s) - 256)));
}

[[gnu::always_inline]] inline uint32_t pinLight(uint32_t d, uint32_t s) {
    const int32_t s2 = static_cast<int32_t>(2 * s);
    return static_cast<uint32_t>(std::min<int32_t>(std::max<int32_t>(static_cast<int32_t>(d), s2 - 255), s2));
}

[[gnu::always_inline]] inline uint32_t overlay(uint32_t d, uint32_t s) {
    return d >= 128 ? div255(65025 - 2 * (255 - d) * (255 - s)) : div255(2 * d * s);
}

// Screen, 255 - (255 - d) * (255 - s) / 255. Compositing rounds the whole
// down; painting rounds the product d * s / 255 down, which rounds the whole
// up.
[[gnu::always_inline]] inline uint32_t screenWholeFloor(uint32_t d, uint32_t s) {
    return div255(65025 - (255 - d) * (255 - s));
}
[[gnu::always_inline]] inline int32_t screenProductFloor(int32_t d, int32_t s) {
    return d + s - static_cast<int32_t>(mul255(d, s));
}

// Hard light, overlay with the roles of d and s exchanged. Above the middle
// compositing rounds the product 2 * d * s / 255 down (through div255, which
// still fits 32 bits at 130050 and whose rounding drawings were made with);
// painting rounds the whole down.
[[gnu::always_inline]] inline uint32_t hardLightProductFloor(uint32_t d, uint32_t s) {
    return s >= 128 ? 2 * (d + s) - 255 - div255(2 * d * s) : div255(2 * d * s);
}
[[gnu::always_inline]] inline int32_t hardLightWholeFloor(int32_t d, int32_t s) {
    return s >= 128 ? (65025 - 2 * (255 - d) * (255 - s)) / 255 : (2 * d * s) / 255;
}

// Exclusion, d + s - 2 * d * s / 255. Compositing rounds 2 * d * s / 255
// down; painting rounds d * s / 255 down and doubles it.
[[gnu::always_inline]] inline uint32_t exclusionDoubleProductFloor(uint32_t d, uint32_t s) {
    return d + s - div255(2 * d * s);
}
[[gnu::always_inline]] inline int32_t exclusionProductFloorDoubled(int32_t d, int32_t s) {
    return d + s - 2 * static_cast<int32_t>(mul255(d, s));
}

} // namespace blendfn
