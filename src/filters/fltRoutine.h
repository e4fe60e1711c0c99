// Small helpers that the generated-texture and geometric routines share:
// the checks every routine makes first and the per-pixel look-ups.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/exUtils.h"

#include "filters/FilterUtil4.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "image/vtc.h"

namespace fltr {

// D lies inside the layer image (and, with flow, inside the flow image), so
// every pixel a routine visits can be addressed.
inline bool dstInLayer(const sFlt4Params* p, bool flow) {
    const sRect& d = p->dstRect;
    const sSize s = p->layerTC->imageSize;
    if (d.x0 < 0 || d.y0 < 0 || d.x1 > s.x || d.y1 > s.y) return false;
    return !flow || (d.x1 <= p->flowTC->m_dwWidth && d.y1 <= p->flowTC->m_dwHeight);
}

// What every routine asks first: a valid block, a record of its size and a
// destination it can address.
inline bool ready(const sFlt4Params* p, const void* record, int32_t size, int32_t want, bool flow) {
    return size == want && (record != nullptr || want == 0) && isFlt4ParamsValid(p) && dstInLayer(p, flow);
}

inline uint32_t weightAt(const sFlt4Params* p, int32_t x, int32_t y) {
    return p->fnEffectMask(p->maskData, &p->layerPos, x, y);
}

inline sBGRA flowAt(const sFlt4Params* p, int32_t x, int32_t y) {
    return *p->flowTC->pixelAt(x, y);
}

// floatToFix of a value kept within the range a 16.16 number holds: a
// damaged record's sizes or a point far outside any image stay valid.
inline fixp fixClamped(long double v) {
    const long double lim = 30000.0L;
    return floatToFix(float(v < -lim ? -lim : v > lim ? lim : v));
}

// The put of the routines that follow the transparency lock.
inline fptrPixelPut4core lockPut(const sFlt4Params* p) {
    return p->layerPrt ? pixelPutAlpha : putPixelMixAlpha;
}

// The flow image at exactly the layer's size, so that samplers that wrap or
// clamp at the image's edges meet the layer's edges: the flow image itself
// when it has that size, else a copy in spare; nullptr when neither can be
// had.
inline const TMTC* layerSizedFlow(const sFlt4Params* p, TMTC& spare) {
    const sSize s = p->layerTC->imageSize;
    const TMTC* f = p->flowTC;
    if (f->m_dwWidth == s.x && f->m_dwHeight == s.y) return f;
    if (f->m_dwWidth < s.x || f->m_dwHeight < s.y) return nullptr;
    if (!spare.Resize(s.x, s.y) || !spare.isEnable()) return nullptr;
    for (int32_t y = 0; y < s.y; ++y)
        for (int32_t x = 0; x < s.x; ++x) *spare.pixelAt(x, y) = *f->pixelAt(x, y);
    return &spare;
}

// Visits every pixel of rect (inside D) with a non-zero weight, rows outer,
// each row left to right. A row is walked a tile span at a time, so a pixel
// is one step from the last; without a selection no weight is asked for.
template <class Fn> void forEachWeightedIn(const sFlt4Params* p, const sRect& rect, Fn&& fn) {
    CBlockVMTC& img = *p->layerTC;
    const int32_t unit = img.BLOCK_UNIT;
    const bool full = p->fnEffectMask == fullMaskEffect;
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x0 = rect.x0; x0 < rect.x1;) {
            const int32_t x1 = unit > 0 ? std::min(rect.x1, (x0 / unit + 1) * unit) : rect.x1;
            sBGRA* row = nullptr;
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t m = full ? 255u : weightAt(p, x, y);
                if (m == 0) continue;
                // The tile is committed only once something is put in it.
                if (!row && !(row = img.seekPixelNC(x0, y))) break;
                fn(row + (x - x0), x, y, m);
            }
            x0 = x1;
        }
}

// The same over the whole of D.
template <class Fn> void forEachWeighted(const sFlt4Params* p, Fn&& fn) {
    forEachWeightedIn(p, p->dstRect, fn);
}

} // namespace fltr
