// Wave and twirl: displacement filters over the layer before the filter.
// The wave's two sine waves wrap around the layer's edges; the twirl turns
// the inside of the ellipse inscribed in the rectangle, most at its centre.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "filters/Filters4.h"
#include "filters/fltGeometry.h"
#include "filters/fltRoutine.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr long double kPi = 3.14159265358979323846264338327950288L;

// The displacement table of one axis. A one-pixel axis has no span to run
// the wave across: its only entry takes the record's phase alone.
bool waveTable(std::vector<int32_t>& a, std::vector<int32_t>& b, int32_t n, uint8_t count, uint8_t strength,
               float phase, double ma, double mb, bool sinFirst) {
    // Running out of memory becomes a false result, which fltWave4 passes on before it has touched
    // a pixel.
    try {
        a.assign(size_t(n), 0);
        b.assign(size_t(n), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the last entry at a whole number of turns, so both ends of the
        // axis share one phase. With n = 101 and count = 2, entry 50 lies at 2 pi and entry 100 at
        // 4 pi.
        const double along = n > 1 ? double(i) * kTwoPi / double(n - 1) * count : 0.0;
        const float th = float(posMod(kTwoPi, along + phase));
        const double s = std::sin(double(th)) * strength, c = std::cos(double(th)) * strength;
        a[size_t(i)] = floatToFix(float(posMod(ma, sinFirst ? s : c)));
        b[size_t(i)] = floatToFix(float(posMod(mb, sinFirst ? c : s)));
    }
    return true;
}

// The remainder has the sign of v in C++, so a negative one is lifted by m. With m = 100 << 16, v
// = -65536 (one pixel left of the edge) becomes 99 << 16, the last column.
int64_t wrapFix(int64_t v, int64_t m) {
    v %= m;
    return v < 0 ? v + m : v;
}

} // namespace

bool fltWave4(sFlt4Params* p, const void* record, int32_t size, int32_t generation) {
    if (!fltr::ready(p, record, size, kFltObj2Size, true)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    const uint8_t nU = r.data0.b0, nV = r.data0.b1, sU = r.data0.b2, sV = r.data0.b3;
    // With neither wave having both a count and a strength, the filter succeeds and leaves the
    // layer as it is. One complete pair is enough to go on, and both pairs of tables are then
    // built.
    if (!((nU && sU) || (nV && sV))) return true;
    const float phase = r.data1._float;
    // An infinite or NaN phase would spread through the sine into every table entry, so it is
    // refused before any work is done.
    if (!std::isfinite(phase)) return false;
    const int32_t LW = p->layerTC->imageSize.x, LH = p->layerTC->imageSize.y;
    // The oldest events wrapped the column wave's vertical shift by the
    // width and the row wave's horizontal shift by the height.
    const double m1 = LW, m2 = generation == 0 ? LW : LH, m3 = generation == 0 ? LH : LW, m4 = LH;
    const fptrSampler sample = generation >= 2 ? sampleBilinearWrapSat : sampleBilinearWrap;
    // Declared at function level because flow may point to it until the last pixel is sampled.
    TMTC spare;
    const TMTC* flow = fltr::layerSizedFlow(p, spare);
    if (!flow) return false;
    const sRect& R = p->maskRect;
    std::vector<int32_t> A1, A2, A3, A4;
    // The column wave is indexed by x: A1 holds its sine part for u, A2 its cosine part for v. The
    // row wave is indexed by y. Tables cover the mask rectangle, not the whole layer.
    if (!waveTable(A1, A2, R.x1 - R.x0, nU, sU, phase, m1, m2, true) ||
        !waveTable(A4, A3, R.y1 - R.y0, nV, sV, phase, m4, m3, true))
        return false;
    // A3 takes the cosine and A4 the sine of the row wave.
    const int64_t modU = int64_t(LW) << 16, modV = int64_t(LH) << 16;
    const fptrPixelPut4core put = fltr::lockPut(p);
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        // The tables have no entry outside the mask rectangle, and a negative difference cast to
        // size_t would become a huge index.
        if (x < R.x0 || x >= R.x1 || y < R.y0 || y >= R.y1) return;
        const size_t i = size_t(x - R.x0), j = size_t(y - R.y0);
        // Position and both shifts are added in 64 bits and wrapped before narrowing. The result
        // is below the layer side << 16, so it fits an int32_t for sides up to 32768.
        const int64_t u = wrapFix(int64_t(A1[i]) + (int64_t(x) << 16) + A3[j], modU);
        const int64_t v = wrapFix(int64_t(A2[i]) + (int64_t(y) << 16) + A4[j], modV);
        put(px, sample(*flow, int32_t(u), int32_t(v)), m);
    });
    return true;
}

bool fltWave4Gen0(sFlt4Params* p, const void* record, int32_t size) {
    return fltWave4(p, record, size, 0);
}
bool fltWave4Gen1(sFlt4Params* p, const void* record, int32_t size) {
    return fltWave4(p, record, size, 1);
}
bool fltWave4Gen2(sFlt4Params* p, const void* record, int32_t size) {
    return fltWave4(p, record, size, 2);
}

bool fltTwirl4(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObj2Size, true)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    // Degrees to radians with the sign turned: s0 = 90 gives about -1.571.
    const float A = float(-(long double)r.data0.s0 * kPi / 180);
    if (A == 0) return true;
    const fptrSampler sample = r.data0.b2 == 0 ? sampleBilinearClamped : sampleBilinearClampedSat;
    TMTC spare;
    const TMTC* flow = fltr::layerSizedFlow(p, spare);
    if (!flow) return false;
    const sRect& R = p->maskRect;
    // The half pixel taken off lets x << 16 stand for the centre of pixel x. For a rectangle from
    // 0 to 4 the centre becomes 1.5, so pixels 1 and 2 lie equally far from it.
    const fixp cx = floatToFix(float((long double)(R.x0 + R.x1) / 2)) - 0x8000;
    const fixp cy = floatToFix(float((long double)(R.y0 + R.y1) / 2)) - 0x8000;
    const fixp rx = floatToFix(float((long double)(R.x1 - R.x0) / 2));
    const fixp ry = floatToFix(float((long double)(R.y1 - R.y0) / 2));
    const double irx = 1.0 / rx, iry = 1.0 / ry;
    // The axis ratios bring an offset on one axis to the scale of the other, so that the turn
    // follows the ellipse. Radii of 100 and 50 give kx = 2 and ky = 0.5.
    const fixp kx = floatToFix(float((long double)rx / ry)), ky = floatToFix(float((long double)ry / rx));
    const fixp maxX = (p->layerTC->imageSize.x - 1) << 16, maxY = (p->layerTC->imageSize.y - 1) << 16;
    const fptrPixelPut4core put = fltr::lockPut(p);
    const sRect& D = p->dstRect;
    for (int32_t y = D.y0; y < D.y1; ++y) {
        const fixp vy = (y << 16) - cy;
        if (std::abs(int64_t(vy)) >= ry) continue;
        const fixp a = fixMul(vy, kx);
        const double dy = vy * iry, dy2 = dy * dy;
        for (int32_t x = D.x0; x < D.x1; ++x) {
            const fixp vx = (x << 16) - cx;
            if (std::abs(int64_t(vx)) >= rx) continue;
            const uint32_t m = fltr::weightAt(p, x, y);
            if (m == 0) continue;
            const double dx = vx * irx;
            const double d = std::sqrt(dx * dx + dy2);
            // The exact centre maps to itself under a turn, and from the rim outwards nothing
            // moves, so both are left alone.
            if (d <= 0 || d >= 1) continue;
            const fixp q = fixMul(vx, ky);
            // The angle falls with the square of the distance from the rim: A near the centre, A /
            // 4 at d = 0.5 and 0 at d = 1, so the turned part joins its surroundings without a
            // step.
            const double t = (1 - d) * (1 - d) * A;
            const double S = std::sin(t), C = std::cos(t);
            // In units of the radii this is a plain rotation of (dx, dy) by t. The centre is added
            // back and the source point is held within the layer, so a turn that reaches past an
            // edge reads the border pixels.
            const fixp sx = std::clamp(roundToInt(float(vx * C - a * S)) + cx, 0, maxX);
            const fixp sy = std::clamp(roundToInt(float(q * S + vy * C)) + cy, 0, maxY);
            sBGRA* px = p->layerTC->seekPixelNC(x, y);
            if (px) put(px, sample(*flow, sx, sy), m);
        }
    }
    return true;
}
