// Per-channel blend functions shared by the layer kernels and the paint
// kernels: one statement of each formula, inlined into both.
#pragma once

#include <algorithm>
#include <cstdint>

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

} // namespace blendfn
