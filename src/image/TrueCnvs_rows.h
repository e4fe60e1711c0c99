// Row helpers shared by the TMTC sources: pixel-row addresses and box walks.
// Blits and fills take their put as an op (SPixelOp), which brings its own
// whole-row function along.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/TrueCnvs.h"

namespace tcrows {

inline sBGRA* rowAt(const TCDataStruct& d, int32_t x, int32_t y) {
    return reinterpret_cast<sBGRA*>(tcPixelAddr(d, x, y));
}

// pixelPutAlpha, inline.
inline void putAlphaInline(sBGRA* dst, uint32_t col, uint32_t a) {
    pixelPutAlphaInline(dst, col, a);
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
