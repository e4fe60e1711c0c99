#pragma once
// Pixels the blend benchmarks feed both sides with: a mix of fully
// transparent, opaque and partly transparent ones, as painted layers hold.
#include <cstdint>
#include <random>

namespace benchpx {

inline uint32_t painted(std::mt19937& rng) {
    const uint32_t c = rng();
    switch (rng() % 4) {
    case 0:
        return c & 0x00FFFFFFu;
    case 1:
        return c | 0xFF000000u;
    default:
        return c;
    }
}

} // namespace benchpx
