// The free turn of a tiled layer image: a bilinear sampler in 16.16 fixed
// point, run over bands of destination tiles on several threads.
#include "image/vtcRotate.h"

#include <algorithm>
#include <vector>

#include "image/pixelThreads.h"

namespace {

constexpr fixp kHalf = FIX_ONE / 2;
constexpr uint32_t kOutside = 0x00FFFFFFu;

// The pixel, or white with alpha 0 outside the image.
inline uint32_t fetch(const CBlockVMTC& img, int32_t x, int32_t y) {
    if (!isInsideSize(x, y, img.imageSize.x, img.imageSize.y)) return kOutside;
    const SBlockPack* p = img.blockOfPixel(x, y);
    if (!p) return kOutside;
    return p->commit ? img.tilePixel(*p, x, y)->all : p->bgCol.all;
}

// The weight of the lower sample along one axis: the distance from the
// point to the next whole coordinate, a whole one when it is whole.
inline fixp lowWeight(fixp v) {
    const fixp w = fixp(uint32_t(fixCeil(v)) - uint32_t(v));
    return w == 0 ? FIX_ONE : w;
}

inline uint32_t byteOf(uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

template <eRotateKernel K> uint32_t samplePixel(const CBlockVMTC& src, fixp px, fixp py) {
    // Truncated toward zero, as the weights assume.
    const int32_t x0 = px / FIX_ONE, y0 = py / FIX_ONE;
    const fixp wl = lowWeight(px), wt = lowWeight(py);
    const fixp wr = FIX_ONE - wl, wb = FIX_ONE - wt;
    const int32_t w[4] = {fixMul(wl, wt), fixMul(wr, wt), fixMul(wl, wb), 0};
    const int32_t w3 = FIX_ONE - (w[0] + w[1] + w[2]);
    const int32_t ws[4] = {w[0], w[1], w[2], w3};
    const uint32_t p[4] = {fetch(src, x0, y0), fetch(src, x0 + 1, y0), fetch(src, x0, y0 + 1),
                           fetch(src, x0 + 1, y0 + 1)};
    const auto clampShift = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 0xFF0000) >> 16); };
    if constexpr (K == eRotateKernel::plain) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i) sum += int64_t(ws[i]) * byteOf(p[i], shift);
            out |= clampShift(sum) << shift;
        }
        return out;
    } else {
        int64_t sumA = 0;
        for (int i = 0; i < 4; ++i) sumA += int64_t(ws[i]) * byteOf(p[i], 24);
        uint32_t out = clampShift(sumA) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i) {
                const float pre = float(byteOf(p[i], shift) * byteOf(p[i], 24)) / 255.0f;
                sum += int64_t(ws[i]) * int64_t(pre);
            }
            // The sums reach 2^24, past what a float holds exactly.
            uint32_t c = 0;
            if (sumA != 0)
                c = uint32_t(std::clamp<int64_t>(int64_t(double(sum) / double(sumA) * 255.0), 0, 255));
            out |= c << shift;
        }
        return out;
    }
}

// The turned point before the origin is added, for x = 0 of a row, and how
// it moves a pixel to the right. The 8.8 product of x grows by exactly 256
// times the cosine's (sine's) 8.8 part a pixel, so the row walks without
// error.
struct SRowWalk {
    int64_t x, y, stepX, stepY;
};

SRowWalk rowWalk(int32_t dy, fixp c, fixp s, const sFXPos& dstOrigin) {
    const int64_t px = int32_t(uint32_t(kHalf) - uint32_t(dstOrigin.x)) >> 8;
    const int64_t py = int32_t((uint32_t(dy) << 16) - uint32_t(dstOrigin.y) + uint32_t(kHalf)) >> 8;
    const int64_t cc = c >> 8, ss = s >> 8;
    return {px * cc + py * ss, -px * ss + py * cc, 256 * cc, -256 * ss};
}

inline fixp wrap(int64_t v) {
    return fixp(int32_t(uint32_t(uint64_t(v))));
}

template <eRotateKernel K>
void rotateRows(CBlockVMTC& dst, const CBlockVMTC& src, fixp c, fixp s, const sFXPos& srcOrigin,
                const sFXPos& dstOrigin, int32_t y0, int32_t y1) {
    const int32_t w = dst.imageSize.x;
    const uint32_t ox = uint32_t(srcOrigin.x) - uint32_t(kHalf), oy = uint32_t(srcOrigin.y) - uint32_t(kHalf);
    for (int32_t y = y0; y < y1; ++y) {
        const SRowWalk r = rowWalk(y, c, s, dstOrigin);
        for (int32_t x = 0; x < w;) {
            // Committed by the caller: one tile's run of the row at a time.
            const SBlockPack* pack = dst.blockOfPixel(x, y);
            const int32_t n = std::min(w - x, dst.BLOCK_UNIT - (x & dst.BLOCK_UNIT_MASK));
            sBGRA* d = dst.tilePixel(*pack, x, y);
            for (int32_t i = 0; i < n; ++i) {
                const int64_t k = x + i;
                const fixp px = fixp(uint32_t(wrap(r.x + k * r.stepX)) + ox);
                const fixp py = fixp(uint32_t(wrap(r.y + k * r.stepY)) + oy);
                d[i].all = samplePixel<K>(src, px, py);
            }
            x += n;
        }
    }
}

} // namespace

sFXPos rotateSourcePoint(int32_t dx, int32_t dy, fixp c, fixp s, const sFXPos& srcOrigin,
                         const sFXPos& dstOrigin) {
    const SRowWalk r = rowWalk(dy, c, s, dstOrigin);
    return {fixp(uint32_t(wrap(r.x + int64_t(dx) * r.stepX)) + uint32_t(srcOrigin.x) - uint32_t(kHalf)),
            fixp(uint32_t(wrap(r.y + int64_t(dx) * r.stepY)) + uint32_t(srcOrigin.y) - uint32_t(kHalf))};
}

bool rotateLayerImage(CBlockVMTC& dst, const CBlockVMTC& src, fixp c, fixp s, const sFXPos& srcOrigin,
                      const sFXPos& dstOrigin, eRotateKernel kernel) {
    if (&dst == &src || !dst.isEnable() || !src.isEnable()) return false;
    // Every tile is committed here, on this thread, so that the bands below
    // only write memory that exists.
    for (int32_t i = 0; i < dst.getBlockCount(); ++i) {
        SBlockPack* p = dst.getBlockBase() + i;
        if (!p->commit && !dst.commitBlock(p)) return false;
    }
    const int32_t unit = dst.BLOCK_UNIT;
    const int32_t bands = (dst.imageSize.y + unit - 1) / unit;
    parallelPieces(bands, 1, [&](int32_t first, int32_t end) {
        const int32_t y0 = first * unit, y1 = std::min(dst.imageSize.y, end * unit);
        if (kernel == eRotateKernel::plain)
            rotateRows<eRotateKernel::plain>(dst, src, c, s, srcOrigin, dstOrigin, y0, y1);
        else
            rotateRows<eRotateKernel::alphaWeighted>(dst, src, c, s, srcOrigin, dstOrigin, y0, y1);
    });
    dst.shrinkMemory(false);
    return true;
}
