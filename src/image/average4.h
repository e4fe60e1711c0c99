// The alpha-weighted 2 x 2 average of the pyramids and of halving, inline:
// it runs once per destination pixel of every pyramid update.
#pragma once

#include <array>
#include <cstdint>

#include "image/pixelOps.h"

namespace average4 {

// Division by an alpha sum without a divide instruction: floor(n / s) =
// (n * kRecip[s]) >> 40 for 1 <= s <= 1020 and n <= 255 * s. With m =
// ceil(2^40 / s) the product overshoots n * 2^40 / s by n * (m * s - 2^40) /
// s < n * s / s, far below the 2^40 / s that would carry into the quotient.
inline constexpr int32_t kRecipShift = 40;
constexpr std::array<uint64_t, 1021> makeRecipTable() {
    std::array<uint64_t, 1021> t{};
    for (uint64_t s = 1; s < t.size(); ++s) t[s] = ((uint64_t(1) << kRecipShift) + s - 1) / s;
    return t;
}
inline constexpr std::array<uint64_t, 1021> kRecip = makeRecipTable();

inline uint8_t divAlpha(uint32_t n, uint64_t m) {
    return static_cast<uint8_t>((uint64_t(n) * m) >> kRecipShift);
}

// The 2 x 2 average of the pyramids: alpha (sum + 3) >> 2, so that a single
// faint pixel still shows one level up; colours weighted by alpha. With no
// alpha at all the colour is kept and only alpha becomes 0.
inline void averageFour(sBGRA& d, sBGRA p0, sBGRA p1, sBGRA p2, sBGRA p3) {
    const uint32_t s = uint32_t(p0.A) + p1.A + p2.A + p3.A;
    d.A = static_cast<uint8_t>((s + 3) >> 2);
    if (s == 0) return;
    const uint64_t m = kRecip[s];
    d.B = divAlpha(
        uint32_t(p0.B) * p0.A + uint32_t(p1.B) * p1.A + uint32_t(p2.B) * p2.A + uint32_t(p3.B) * p3.A, m);
    d.G = divAlpha(
        uint32_t(p0.G) * p0.A + uint32_t(p1.G) * p1.A + uint32_t(p2.G) * p2.A + uint32_t(p3.G) * p3.A, m);
    d.R = divAlpha(
        uint32_t(p0.R) * p0.A + uint32_t(p1.R) * p1.A + uint32_t(p2.R) * p2.A + uint32_t(p3.R) * p3.A, m);
}

} // namespace average4
