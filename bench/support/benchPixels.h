#pragma once
// Pixels the blend benchmarks feed both sides with: a mix of fully
// transparent, opaque and partly transparent ones, as painted layers hold.
#include <cstddef>
#include <cstdint>
#include <new>
#include <random>
#include <vector>

namespace benchpx {

// Rows of the program's tiles start on 64-byte cache lines; the pixel
// buffers of both sides of a comparison start there too, so that neither
// side's vector loads split lines the other's do not.
template <class T> struct SLineAligned {
    using value_type = T;
    SLineAligned() = default;
    template <class U> SLineAligned(const SLineAligned<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    template <class U> bool operator==(const SLineAligned<U>&) const { return true; }
};
using TAlignedPixels = std::vector<uint32_t, SLineAligned<uint32_t>>;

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
