// Polar coordinates: the selection's rectangle bent into rings around its
// centre, or rings unrolled into rows. Each destination pixel takes a
// one-pixel area sample of the layer before the filter.
#include <algorithm>
#include <cmath>

#include "filters/fltGeometry.h"
#include "filters/fltRoutine.h"
#include "filters/scaleImageFilter.h"
#include "image/scaleImage.h"

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

using fptrPointSample = void (*)(sBGRA&, CScaleImage&, fptrCoverFix, const sRect&, const sFXPos&);

fixp toFix(long double v) {
    return fltr::fixClamped(v);
}

// The common start: the block, the size, the mode, and the transparency
// lock recorded with the event. A lock other than the layer's would not
// replay the recorded pixels; the routine fails and leaves the layer alone,
// as rotation and diffuse do, without asking anything of the user.
bool polarReady(const sFlt4Params* p, const void* record, int32_t size, int mode) {
    if (!fltr::ready(p, record, size, kFltObj2Size, true)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    return r.data0.b0 == mode && (r.data0.b1 != 0) == p->layerPrt;
}

template <class Map> bool polarRun(sFlt4Params* p, fptrPointSample sample, Map&& map) {
    const sRect& M = p->maskRect;
    CScaleImageTMTC scaler(p->flowTC, nullptr);
    const sRect bounds{M.x0 << 16, M.y0 << 16, M.x1 << 16, M.y1 << 16};
    const fptrPixelPut4core put = fltr::lockPut(p);
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        sBGRA c{.all = 0};
        // The square is clipped to the rectangle: points beyond it take the
        // colour of the nearest edge pixels, uncorrected.
        sample(c, scaler, nullptr, bounds, map(x, y));
        put(px, c.all, m);
    });
    return true;
}

bool toPolar(sFlt4Params* p, const void* record, int32_t size, fptrPointSample sample) {
    if (!polarReady(p, record, size, 0)) return false;
    const sRect& M = p->maskRect;
    const int32_t Mw = M.x1 - M.x0, Mh = M.y1 - M.y0;
    const float hx = float(Mw) / 2, hy = float(Mh) / 2;
    const float cx = float(M.x0) + hx - 0.5f, cy = float(M.y0) + hy - 0.5f;
    const fixp X0 = floatToFix(float(M.x0) + hx);
    const float k = float(hx / kPi);
    const float ix = 1 / hx, iy = 1 / hy;
    return polarRun(p, sample, [&](int32_t x, int32_t y) {
        const float ny = (float(y) - cy) * iy;
        const float nx = (float(x) - cx) * ix;
        const float a = float(std::atan2((long double)nx, (long double)ny));
        const fixp sx = toFix((long double)a * k) + X0;
        const fixp sy = toFix(Mh * std::sqrt((long double)nx * nx + (long double)ny * ny)) + (M.y0 << 16);
        return sFXPos{sx, sy};
    });
}

bool fromPolar(sFlt4Params* p, const void* record, int32_t size, fptrPointSample sample) {
    if (!polarReady(p, record, size, 1)) return false;
    const sRect& M = p->maskRect;
    const int32_t Mw = M.x1 - M.x0, Mh = M.y1 - M.y0;
    const float hx = float(Mw) / 2, hy = float(Mh) / 2;
    const float cx = float(M.x0) - 0.5f + hx, cy = float(M.y0) - 0.5f;
    const float k = float(kPi / hx);
    const float qx = hx / float(Mh), qy = hy / float(Mh);
    const fixp X0 = floatToFix(float(M.x0) + hx), Y0 = floatToFix(float(M.y0) + hy);
    return polarRun(p, sample, [&](int32_t x, int32_t y) {
        const float r = float(y) - cy;
        const float ry = r * qy;
        const float a = (float(x) - cx) * k;
        const fixp sx = toFix(std::sin((long double)a) * r * qx) + X0;
        const fixp sy = toFix(std::cos((long double)a) * ry) + Y0;
        return sFXPos{sx, sy};
    });
}

bool modeOf(const void* record, int32_t size, int& mode) {
    if (size != kFltObj2Size || !record) return false;
    mode = static_cast<const sFltObj2*>(record)->data0.b0;
    return mode == 0 || mode == 1;
}

} // namespace

bool polarFromRect(sFlt4Params* p, const void* record, int32_t size) {
    return toPolar(p, record, size, samplePointInside2);
}
bool rectFromPolar(sFlt4Params* p, const void* record, int32_t size) {
    return fromPolar(p, record, size, samplePointInside2);
}
bool polarFromRectOld(sFlt4Params* p, const void* record, int32_t size) {
    return toPolar(p, record, size, samplePointInside);
}
bool rectFromPolarOld(sFlt4Params* p, const void* record, int32_t size) {
    return fromPolar(p, record, size, samplePointInside);
}

bool fltPolarCoordinates4(sFlt4Params* p, const void* record, int32_t size) {
    int mode = 0;
    if (!modeOf(record, size, mode)) return false;
    return mode == 0 ? polarFromRect(p, record, size) : rectFromPolar(p, record, size);
}

bool fltPolarCoordinatesOld4(sFlt4Params* p, const void* record, int32_t size) {
    int mode = 0;
    if (!modeOf(record, size, mode)) return false;
    return mode == 0 ? polarFromRectOld(p, record, size) : rectFromPolarOld(p, record, size);
}
