// Helpers of the TMTC tests: images filled from a seed, plain pixel arrays
// that serve as the naive reference, and a per-pixel reference of every
// clipped copy between two images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/layerModes.h"
#include "image/paintKernels.h"

namespace tctest {

// A plain copy of an image's pixels, row by row, and the reference model
// the naive computations work on.
struct Pix {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> v;

    Pix() = default;
    Pix(int32_t w_, int32_t h_, uint32_t fill = 0) : w(w_), h(h_), v(size_t(w_) * size_t(h_), fill) {}
    uint32_t& at(int32_t x, int32_t y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    uint32_t at(int32_t x, int32_t y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    bool operator==(const Pix&) const = default;
};

inline Pix snapshot(const TMTC& img) {
    Pix p(img.m_dwWidth, img.m_dwHeight);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) p.at(x, y) = img.getColor(x, y);
    return p;
}

inline void load(TMTC& img, const Pix& p) {
    ASSERT_TRUE(img.Resize(p.w, p.h));
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) img.pixelAt(x, y)->all = p.at(x, y);
}

// Pixels from a seed. Alphas are biased to hit 0 and 255 often, because
// those are where the puts take their shortcuts.
inline Pix randomPix(int32_t w, int32_t h, uint32_t seed) {
    Pix p(w, h);
    std::mt19937 rng(seed);
    for (auto& c : p.v) {
        c = rng();
        const uint32_t k = rng() % 4;
        if (k == 0)
            c &= 0x00FFFFFFu;
        else if (k == 1)
            c |= 0xFF000000u;
    }
    return p;
}

inline void fillRandom(TMTC& img, int32_t w, int32_t h, uint32_t seed) {
    load(img, randomPix(w, h, seed));
}

struct Bytes {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> v;
    uint8_t& at(int32_t x, int32_t y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    uint8_t at(int32_t x, int32_t y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    bool operator==(const Bytes&) const = default;
};

inline Bytes snapshot(const TChannel& ch) {
    Bytes b{ch.m_dwWidth, ch.m_dwHeight, std::vector<uint8_t>(size_t(ch.m_dwWidth) * size_t(ch.m_dwHeight))};
    for (int32_t y = 0; y < b.h; ++y)
        for (int32_t x = 0; x < b.w; ++x) b.at(x, y) = ch.getColor(x, y);
    return b;
}

// A channel of random bytes, a quarter of them 0 and a quarter 255.
inline Bytes randomBytes(int32_t w, int32_t h, uint32_t seed) {
    Bytes b{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
    std::mt19937 rng(seed);
    for (auto& c : b.v) {
        const uint32_t k = rng() % 4;
        c = k == 0 ? 0 : k == 1 ? 255 : static_cast<uint8_t>(rng());
    }
    return b;
}

inline void load(TChannel& ch, const Bytes& b) {
    ASSERT_TRUE(ch.Resize(b.w, b.h));
    for (int32_t y = 0; y < b.h; ++y)
        for (int32_t x = 0; x < b.w; ++x) *ch.seek(x, y) = b.at(x, y);
}

// Walks a copy of box (in a source of srcW x srcH) to pos (in a destination
// of dstW x dstH) one pixel at a time: every box pixel that lies inside both
// images is visited as fn(dx, dy, sx, sy). True when any was.
template <class Fn>
bool refCopyWalk(int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH, const sPos& pos, const sBox& box,
                 Fn fn) {
    bool any = false;
    for (int64_t sy = 0; sy < srcH; ++sy) {
        const int64_t j = sy - box.y;
        if (j < 0 || j >= box.h) continue;
        const int64_t dy = pos.y + j;
        if (dy < 0 || dy >= dstH) continue;
        for (int64_t sx = 0; sx < srcW; ++sx) {
            const int64_t i = sx - box.x;
            if (i < 0 || i >= box.w) continue;
            const int64_t dx = pos.x + i;
            if (dx < 0 || dx >= dstW) continue;
            any = true;
            fn(int32_t(dx), int32_t(dy), int32_t(sx), int32_t(sy));
        }
    }
    return any;
}

// Every pixel of box that lies inside a w x h image, as fn(x, y).
template <class Fn> bool refBoxWalk(int32_t w, int32_t h, const sBox& box, Fn fn) {
    return refCopyWalk(w, h, w, h, sPos{box.x, box.y}, box,
                       [&](int32_t x, int32_t y, int32_t, int32_t) { fn(x, y); });
}

// Positions and boxes of a copy from a 7 x 5 source into a 6 x 8
// destination: inside, across each edge of either image, wholly outside,
// empty and negative sizes, and coordinates near the ends of the integers.
struct ClipCase {
    const char* name;
    sPos pos;
    sBox box;
};

inline const std::vector<ClipCase>& clipCases() {
    static const std::vector<ClipCase> cases = {
        {"inside", {1, 2}, {2, 1, 3, 3}},
        {"whole source at origin", {0, 0}, {0, 0, 7, 5}},
        {"negative position", {-3, -2}, {0, 0, 7, 5}},
        {"past right and bottom", {4, 6}, {0, 0, 7, 5}},
        {"box left of source", {2, 2}, {-3, 0, 5, 2}},
        {"box above source", {2, 2}, {1, -4, 2, 6}},
        {"box past source right and bottom", {0, 0}, {5, 3, 9, 9}},
        {"box larger than both", {-1, -1}, {-2, -2, 40, 40}},
        {"left edge only", {-6, 0}, {0, 0, 7, 5}},
        {"top edge only", {0, -4}, {0, 0, 7, 5}},
        {"right edge only", {5, 0}, {0, 0, 7, 5}},
        {"bottom edge only", {0, 7}, {0, 0, 7, 5}},
        {"just past right", {6, 0}, {0, 0, 7, 5}},
        {"just past bottom", {0, 8}, {0, 0, 7, 5}},
        {"just before left", {-7, 0}, {0, 0, 7, 5}},
        {"box wholly left of source", {0, 0}, {-7, 0, 7, 5}},
        {"box wholly below source", {0, 0}, {0, 5, 3, 3}},
        {"empty box", {1, 1}, {1, 1, 0, 3}},
        {"negative width", {1, 1}, {3, 1, -2, 3}},
        {"far negative position", {INT32_MIN + 2, 0}, {0, 0, 7, 5}},
        {"far positive box", {0, 0}, {INT32_MAX - 2, 0, 2, 2}},
        {"huge box from far left", {0, 0}, {INT32_MIN / 2, -3, INT32_MAX, 6}},
    };
    return cases;
}

inline std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The first differing pixel, or empty.
inline std::string firstDiff(const Pix& got, const Pix& want) {
    if (got.w != want.w || got.h != want.h)
        return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + " want " +
               std::to_string(want.w) + "x" + std::to_string(want.h);
    for (int32_t y = 0; y < got.h; ++y)
        for (int32_t x = 0; x < got.w; ++x)
            if (got.at(x, y) != want.at(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " + hex(got.at(x, y)) +
                       " want " + hex(want.at(x, y));
    return {};
}

inline uint8_t byteOf(uint32_t c, int i) {
    return static_cast<uint8_t>(c >> (8 * i));
}
inline uint32_t withByte(uint32_t c, int i, uint32_t b) {
    return (c & ~(0xFFu << (8 * i))) | ((b & 0xFFu) << (8 * i));
}

} // namespace tctest

namespace tctest {

// An order-sensitive put of the test's own: any mix-up of destination,
// colour or alpha, or a put skipped or repeated, changes its result.
inline void scramblePut(sBGRA* dst, uint32_t col, uint32_t a) {
    dst->all = dst->all * 31u + col * 7u + a * 0x01000193u;
}

struct NamedPut {
    const char* name;
    SPixelOp fn;
};

// The ops with row forms of their own, and bare puts whose rows loop over them.
inline const std::vector<NamedPut>& puts() {
    static const std::vector<NamedPut> all = {
        {"storePixel32", opStorePixel32},
        {"pixelPutAlpha", opPixelPutAlpha},
        {"pixelPutAlphaSIMD", getLayerParam(LM_STD)->fnBlt},
        {"pixelPutColorAlphaSIMD", opPixelPutColorAlpha},
        {"putMulTable", putMulTable},
        {"putAddTable", putAddTable},
        {"putSubTable", putSubTable},
        {"scramblePut", scramblePut},
        {"mergeStd", mergeStd},
    };
    return all;
}

inline uint32_t applyPut(const SPixelOp& put, uint32_t d, uint32_t col, uint32_t a) {
    sBGRA p;
    p.all = d;
    put(&p, col, a);
    return p.all;
}

} // namespace tctest
