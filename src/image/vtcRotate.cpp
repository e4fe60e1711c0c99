// The free turn of a tiled layer image: a bilinear sampler in 16.16 fixed
// point, run over bands of destination tiles on several threads.
#include "image/vtcRotate.h"

#include <algorithm>
#include <array>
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

// The four samples of the square whose top-left pixel is (x0, y0): that
// pixel and its right, lower and lower-right neighbours. Most squares lie
// inside one tile and are read from its memory directly; a square wholly
// outside reads as four outside pixels; the rest go pixel by pixel. x0 and
// y0 are whole parts of 16.16 values, within +-2^15, so x0 + 1 never
// overflows.
struct SQuad {
    uint32_t p[4];
};

[[gnu::always_inline]] inline SQuad fetchQuad(const CBlockVMTC& img, int32_t x0, int32_t y0) {
    const int32_t w = img.imageSize.x, h = img.imageSize.y, mask = img.BLOCK_UNIT_MASK;
    if (uint32_t(x0) < uint32_t(w - 1) && uint32_t(y0) < uint32_t(h - 1) && (x0 & mask) != mask &&
        (y0 & mask) != mask) {
        const SBlockPack* b = img.blockOfPixel(x0, y0);
        if (b && b->commit) {
            const sBGRA* q = img.tilePixel(*b, x0, y0);
            const int32_t row = img.BLOCK_UNIT;
            return {{q[0].all, q[1].all, q[row].all, q[row + 1].all}};
        }
        const uint32_t v = b ? b->bgCol.all : kOutside;
        return {{v, v, v, v}};
    }
    if (x0 < -1 || x0 >= w || y0 < -1 || y0 >= h) return {{kOutside, kOutside, kOutside, kOutside}};
    return {{fetch(img, x0, y0), fetch(img, x0 + 1, y0), fetch(img, x0, y0 + 1), fetch(img, x0 + 1, y0 + 1)}};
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

// Bytes 0 and 2 of v at bits 0 and 32 of a 64-bit word, so that one multiply
// weights two channels: each weighted sum stays below 2^24 and never reaches
// its neighbour.
inline uint64_t spreadPair(uint32_t v) {
    return uint64_t(v & 0xFFu) | uint64_t(v & 0xFF0000u) << 16;
}

// int64(float(b * a) / 255.0f) for every alpha a and byte b (index a * 256
// + b): the colour the alpha-weighted kernel sums for a sample.
const uint8_t* premulTable() {
    static const auto table = [] {
        std::array<uint8_t, 65536> t{};
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = 0; b < 256; ++b) t[a * 256 + b] = uint8_t(int64_t(float(b * a) / 255.0f));
        return t;
    }();
    return table.data();
}

// The mix of four samples with 16.16 weights ws. The weights are never
// negative and sum to exactly one (see samplePixel), so every weighted sum
// lies in 0 .. 0xFF0000 and needs no clamp.
template <eRotateKernel K>
[[gnu::always_inline]] inline uint32_t mixQuad(const SQuad& q, const uint32_t (&ws)[4],
                                               const uint8_t* premul) {
    if constexpr (K == eRotateKernel::plain) {
        uint64_t lo = 0, hi = 0;
        for (int i = 0; i < 4; ++i) {
            lo += spreadPair(q.p[i]) * ws[i];
            hi += spreadPair(q.p[i] >> 8) * ws[i];
        }
        return uint32_t(lo >> 16 & 0xFFu) | uint32_t(hi >> 16 & 0xFFu) << 8 |
               uint32_t(lo >> 48 & 0xFFu) << 16 | uint32_t(hi >> 48 & 0xFFu) << 24;
    } else {
        int64_t sumA = 0;
        for (int i = 0; i < 4; ++i) sumA += int64_t(ws[i]) * byteOf(q.p[i], 24);
        uint32_t out = uint32_t(sumA >> 16) << 24;
        if (sumA == 0) return out;
        for (int shift = 0; shift < 24; shift += 8) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += int64_t(ws[i]) * premul[byteOf(q.p[i], 24) * 256 + byteOf(q.p[i], shift)];
            // The sums reach 2^24, past what a float holds exactly.
            const uint32_t c =
                uint32_t(std::clamp<int64_t>(int64_t(double(sum) / double(sumA) * 255.0), 0, 255));
            out |= c << shift;
        }
        return out;
    }
}

template <eRotateKernel K>
uint32_t samplePixel(const CBlockVMTC& src, fixp px, fixp py, const uint8_t* premul) {
    // Truncated toward zero, as the weights assume.
    const int32_t x0 = px / FIX_ONE, y0 = py / FIX_ONE;
    const fixp wl = lowWeight(px), wt = lowWeight(py);
    const fixp wr = FIX_ONE - wl, wb = FIX_ONE - wt;
    // wl, wt in 1 .. 2^16: w0 + w1 <= wt and w2 <= wb, so w3 >= 0.
    const uint32_t w0 = uint32_t(fixMul(wl, wt)), w1 = uint32_t(fixMul(wr, wt)),
                   w2 = uint32_t(fixMul(wl, wb));
    const uint32_t ws[4] = {w0, w1, w2, uint32_t(FIX_ONE) - (w0 + w1 + w2)};
    return mixQuad<K>(fetchQuad(src, x0, y0), ws, premul);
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
    const uint8_t* premul = K == eRotateKernel::alphaWeighted ? premulTable() : nullptr;
    // A band of tile rows is walked tile by tile rather than row by row:
    // the source pixels a destination tile reads lie in a few source tiles,
    // which then stay in the cache while the tile is made.
    for (int32_t ty = y0; ty < y1; ty += dst.BLOCK_UNIT) {
        const int32_t tyEnd = std::min(y1, ty + dst.BLOCK_UNIT - (ty & dst.BLOCK_UNIT_MASK));
        for (int32_t x = 0; x < w;) {
            // Committed by the caller.
            const SBlockPack* pack = dst.blockOfPixel(x, ty);
            const int32_t n = std::min(w - x, dst.BLOCK_UNIT - (x & dst.BLOCK_UNIT_MASK));
            for (int32_t y = ty; y < tyEnd; ++y) {
                const SRowWalk r = rowWalk(y, c, s, dstOrigin);
                sBGRA* d = dst.tilePixel(*pack, x, y);
                for (int32_t i = 0; i < n; ++i) {
                    const int64_t k = x + i;
                    const fixp px = fixp(uint32_t(wrap(r.x + k * r.stepX)) + ox);
                    const fixp py = fixp(uint32_t(wrap(r.y + k * r.stepY)) + oy);
                    d[i].all = samplePixel<K>(src, px, py, premul);
                }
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
    // A tile whose whole unit lies in the image skips the background fill:
    // every pixel of it is written below.
    const int32_t unit = dst.BLOCK_UNIT;
    for (int32_t i = 0; i < dst.getBlockCount(); ++i) {
        SBlockPack* p = dst.getBlockBase() + i;
        const sPos at = dst.blockPos(*p);
        const bool whole = (at.x + 1) * unit <= dst.imageSize.x && (at.y + 1) * unit <= dst.imageSize.y;
        if (!p->commit && !(whole ? dst.commitBlockUnfilled(p) : dst.commitBlock(p))) return false;
    }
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
