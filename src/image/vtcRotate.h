// Turning a tiled layer image by any angle, sampled bilinearly in 16.16
// fixed point.
//
// Layers turned this way end up in replayed drawings, so the arithmetic is
// fixed: the turn multiplies the 8.8 parts of the point and of the sine and
// cosine, the weights are 16.16 products, and every division truncates.
// The result does not depend on the thread count.
#pragma once

#include <cstdint>

#include "image/exUtils.h"
#include "image/vtc.h"

// (x c - y s, x s + y c) of a 16.16 point, each product taken of the 8.8
// parts ((x >> 8) (c >> 8)), so that it stays within 32 bits for any layer.
inline sFXPos rotateFixPoint(const sFXPos& p, fixp c, fixp s) {
    const int64_t x = p.x >> 8, y = p.y >> 8, cc = c >> 8, ss = s >> 8;
    return sFXPos{fixp(int32_t(uint32_t(x * cc - y * ss))), fixp(int32_t(uint32_t(x * ss + y * cc)))};
}

// How the four samples of a destination pixel are mixed.
enum class eRotateKernel : uint8_t {
    // Every byte (alpha too) a weighted sum of its own.
    plain,
    // Colours weighted by their alpha, so that transparent neighbours lend
    // no colour to the edge.
    alphaWeighted,
};

// The 16.16 source point of destination pixel (dx, dy): with the point
// p = ((dx, dy) << 16) - dstOrigin + 0.5 turned back by the angle whose
// cosine and sine (16.16) are c and s, (p.x c + p.y s, -p.x s + p.y c) in
// the 8.8 products of rotateFixPoint, it is srcOrigin + that - 0.5.
sFXPos rotateSourcePoint(int32_t dx, int32_t dy, fixp c, fixp s, const sFXPos& srcOrigin,
                         const sFXPos& dstOrigin);

// Every pixel of dst := src sampled bilinearly at its rotateSourcePoint.
// The four samples are the pixels at the point's integer part (truncated
// toward zero) and its right, lower and lower-right neighbours, weighted by
// the distances to the next whole coordinate; samples outside src read as
// white with alpha 0. The tiles of dst that end uniform are given back.
// False when either image is missing or a tile of dst cannot be had.
bool rotateLayerImage(CBlockVMTC& dst, const CBlockVMTC& src, fixp c, fixp s, const sFXPos& srcOrigin,
                      const sFXPos& dstOrigin, eRotateKernel kernel);
