// Row helpers shared by the TMTC sources: pixel-row addresses, box walks and
// the put dispatch that lets the common puts run inline.
//
// Blits and fills take their put as a function pointer, but most calls pass
// the plain copy or the plain alpha blend. For those, the row loop is
// instantiated with an inline twin of the put, so a row costs no indirect
// call; every other put goes through the pointer. The twins must give the
// bytes of the routines they stand for, and the tests hold them to it.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/TrueCnvs.h"

namespace tcrows {

inline sBGRA* rowAt(const TCDataStruct& d, int32_t x, int32_t y) {
    return reinterpret_cast<sBGRA*>(tcPixelAddr(d, x, y));
}

// pixelPutAlpha (and its vector twin), inline.
inline void putAlphaInline(sBGRA* dst, uint32_t col, uint32_t a) {
    pixelPutAlphaInline(dst, col, a);
}

struct PutStore {
    static constexpr bool isStore = true;
    void operator()(sBGRA* d, uint32_t c, uint32_t) const { d->all = c; }
};
struct PutAlpha {
    static constexpr bool isStore = false;
    void operator()(sBGRA* d, uint32_t c, uint32_t a) const { putAlphaInline(d, c, a); }
};
// pixelPutColorAlphaSIMD: the opacity scaled by the colour's own alpha.
struct PutColorAlpha {
    static constexpr bool isStore = false;
    void operator()(sBGRA* d, uint32_t c, uint32_t a) const {
        const uint32_t p = a * (c >> 24);
        if (p < 255) return;
        if (p == 255u * 255u) {
            copyColourKeepAlpha(d, c);
            return;
        }
        putAlphaInline(d, c, div255(p));
    }
};
struct PutAny {
    static constexpr bool isStore = false;
    fptrPixelPut4core fn;
    void operator()(sBGRA* d, uint32_t c, uint32_t a) const { fn(d, c, a); }
};

// Calls f with the functor standing for put.
template <class F> void withPut(fptrPixelPut4core put, F&& f) {
    if (put == &storePixel32)
        f(PutStore{});
    else if (put == &pixelPutAlpha || put == &pixelPutAlphaSIMD)
        f(PutAlpha{});
    else if (put == &pixelPutColorAlphaSIMD)
        f(PutColorAlpha{});
    else
        f(PutAny{put});
}

// op(sBGRA& pixel) over the box, which must lie inside the image.
template <class Op> void forBoxNC(const TCDataStruct& d, const sBox& b, Op&& op) {
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        sBGRA* p = rowAt(d, b.x, y);
        for (int32_t x = 0; x < b.w; ++x) op(p[x]);
    }
}

// The same over the box clipped to the image; false when nothing remains.
template <class Op> bool forBox(const CDibCore& img, const sBox& box, Op&& op) {
    sBox b = box;
    if (!img.isEnable() || !img.clipping(b)) return false;
    forBoxNC(img, b, op);
    return true;
}

template <class Op> void forAll(const CDibCore& img, Op&& op) {
    if (!img.isEnable()) return;
    forBoxNC(img, sBox{0, 0, img.m_dwWidth, img.m_dwHeight}, op);
}

inline void fillRow(sBGRA* p, uint32_t v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) p[i].all = v;
}

} // namespace tcrows
