/*
 * Builds the coverage data a dab is painted from: a distance-to-alpha table, and a rotated,
 * flattened and zoomed copy of a nib image multiplied by that table. buildImage reads the nib's
 * angle, flatness and zoom, setupSize derives the array geometry, and makeShape reuses an earlier
 * fill or has fill compute the cells that getCenterValue reads. A stamp links the two classes:
 * rebuilding the table changes it, so fills made from the older table stop matching. Geometry has
 * to be set before makeShape, because both the key and the cell loop depend on it.
 */
#include "paint/gradeMap5.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "paint/penShp.h"

// ---- CGradeMapObj5 ----

namespace {

constexpr int32_t kCurvePoints = 254;

// The 254-point profile of a map type, rising from the centre (index 0) to
// the rim (index 253); types outside 0..5 (after modulo 128) take the gamma
// curve.
std::array<float, kCurvePoints> makeCurve(uint8_t mapType) {
    std::array<float, kCurvePoints> c{};
    // Square roots of a running sum whose terms grow as i nears k. With k = 253 the last term is
    // 100 / 1 = 100, a steep finish; with k = 506 it is 100 / 50.5, about 1.98, so the sum climbs
    // far more evenly.
    auto accumulated = [&c](int32_t k) {
        c[0] = 1.0f;
        float s = 1.0f;
        for (int32_t i = 1; i < kCurvePoints; ++i) {
            const float q = float(100.0 / (1.0 + double(k - i) * 99.0 / double(k)));
            s += q;
            c[size_t(i)] = std::sqrt(s);
        }
    };
    switch (mapType % 128) {
    case GMAP_CIRCLE:
        // 64516 is 254 squared, so this is a quarter circle from 0 at i = 0 to just under 254 at i
        // = 253. The scale of a curve does not matter, since buildMap divides by its last point.
        for (int32_t i = 0; i < kCurvePoints; ++i)
            c[size_t(i)] = std::sqrt(float(64516 - (254 - i) * (254 - i)));
        break;
    case GMAP_SQUARE:
        accumulated(506);
        break;
    case GMAP_ROUNDTOP:
        accumulated(253);
        break;
    case GMAP_LINEAR:
        for (int32_t i = 0; i < kCurvePoints; ++i) c[size_t(i)] = float(i);
        break;
    case GMAP_PINTOP:
        for (int32_t i = 0; i < kCurvePoints; ++i) c[size_t(i)] = std::pow(float(i + 1), 2.5f);
        break;
    default: // GMAP_GAMMA and anything unknown
        for (int32_t i = 0; i < kCurvePoints; ++i) {
            const float bracket = float(1.0 + std::sin(-double(253 - i) * M_PI / 508.0));
            c[size_t(i)] = 2.0f * bracket;
        }
        break;
    }
    return c;
}

} // namespace

CGradeMapObj5::CGradeMapObj5(int32_t count) {
    initGradeMapParam(FMapParam);
    if (count >= 1) {
        try {
            // If this throws, FMaxIndex stays -1, which buildMap and getAlpha take to mean that
            // there is no table.
            FMapTable.assign(size_t(count), 0);
            FMaxIndex = count - 1;
        } catch (const std::bad_alloc&) {
            FMapTable.clear();
        }
    }
    buildMap();
}

bool CGradeMapObj5::setParam(const SGradeMapParam& p) {
    // Equal parameters leave the stamp alone, so nib fills made from this table stay usable.
    if (p == FMapParam) return false;
    FMapParam = p;
    buildMap();
    return true;
}

// Point k of the curve tells how far out the value 255 - k reaches, so the curve gives a position
// for a value, not a value for a position. With FMaxIndex 1000, flatRate 200, addRate 0 and the
// linear curve, flatEnd is 200 and span 800. Point 125 ends at 595 and point 126 at 126 / 253 *
// 800 + 200 = 598, so entries 595 to 598 get 129; point 127 then starts by rewriting entry 598
// with 128.
void CGradeMapObj5::buildMap() {
    ++FStamp;
    if (FMaxIndex < 0) return;
    const std::array<float, kCurvePoints> c = makeCurve(FMapParam.mapType);
    const int32_t flat = clampInt(FMapParam.flatRate, 0, 1000);
    const int32_t add = clampInt(FMapParam.addRate, 0, 1000);
    // Raises the low end of the values: addRate 500 gives 127, and they then run from 254 down to
    // 128 instead of from 255 down to 2.
    const int32_t addV = 254 * add / 1000;
    const int32_t flatEnd = FMaxIndex * flat / 1000;
    int32_t* t = FMapTable.data();
    std::fill(t, t + FMaxIndex + 1, 0);
    for (int32_t i = 0; i <= flatEnd; ++i) t[i] = 255;
    // Each step starts at the end index of the step before it and rewrites
    // that entry, so the first step of the curve may overwrite the last
    // entry of the flat part.
    int32_t start = flatEnd + 1;
    const double span = double(FMaxIndex - flatEnd);
    const double top = double(c[kCurvePoints - 1]);
    for (int32_t k = 0; k < kCurvePoints; ++k) {
        const int32_t e =
            std::min(FMaxIndex, int32_t(Trunc(double(c[size_t(k)]) / top * span + double(flatEnd))));
        const int32_t v = (255 - k) * (254 - addV) / 254 + addV;
        for (int32_t i = std::max(start, 0); i <= e; ++i) t[i] = v;
        start = e;
    }
}

int32_t CGradeMapObj5::getAlpha(float fraction) const {
    if (FMaxIndex < 0) return 0;
    // A NaN fails the comparison and takes the 0 branch; std::min alone would let it through into
    // the index.
    const float f = fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    return FMapTable[size_t(Round(double(FMaxIndex) * double(f)))];
}

// ---- CPenBitmapShape5 ----

bool CPenBitmapShape5::buildImage(const CPenShapeObj* nib) {
    if (!nib || !nib->enable || !nib->hasImage()) return false;
    // A borrowed pointer that makeShape reads again later, so the nib has to stay alive as long as
    // shapes are made from it.
    FShapeObj = nib;
    FEnable = false;
    FRadius = nib->zoomRate * FIX_ONE;
    // Flatness below 1 % would divide by zero below; older records may
    // still carry it.
    FFlatRate = clampPenFlatRate(nib->penParam.flatRate) / 10;
    FDegree = -(nib->penParam.degree / 10);
    FRadian = float(FDegree) * float(M_PI) / 180.0f;
    FSin = fixp(Round(std::sin(double(FRadian)) * 65536.0));
    FCos = fixp(Round(std::cos(double(FRadian)) * 65536.0));
    const TChannel& img = *nib->shapeCH;
    if (!setupSize(img.m_dwWidth * 32768, img.m_dwHeight * 32768, true)) return false;
    if (!makeShape()) return false;
    FEnable = true;
    return true;
}

bool CPenBitmapShape5::setupSize(fixp halfW, fixp halfH, bool rotate) {
    // Has to come first, while the array still holds the cells that belong to m_key. It also
    // clears m_filled, so makeShape cannot take the zeroed array below for a finished fill.
    stashFill();
    FBitmapRect = {halfW, halfH};
    if (rotate) {
        // In 64 bits: the zoom range keeps the product inside 32 bits, a zoom
        // set past it must not wrap.
        const fixp a = fixp(((int64_t(halfW) * FRadius) >> 16) / 100);
        const fixp b = fixp(((int64_t(halfH) * FRadius) >> 16) / 100);
        // Two adjacent corners are enough: the other two are their negatives, and the extents use
        // absolute values.
        const fixp x1 = fixMul(a, FCos) + fixMul(b, FSin), y1 = -fixMul(a, FSin) + fixMul(b, FCos);
        const fixp x2 = fixMul(a, FCos) - fixMul(b, FSin), y2 = -fixMul(a, FSin) - fixMul(b, FCos);
        auto up8 = [](fixp v) { return fixp((v + 7) & ~7); };
        FRotateRect = {up8(std::max(std::abs(x1), std::abs(x2))), up8(std::max(std::abs(y1), std::abs(y2)))};
    } else {
        FRotateRect = FBitmapRect;
    }
    // The nib centre starts in the middle of a pixel and then moves by whole pixels until the
    // rectangle no longer begins below 0. Half extents of 10.0 span -9.5 to 10.5, which gives a
    // size of 21, a shift of 10 and a centre at 10.5.
    FCenter = {32768, 32768};
    FPenRect = {FCenter.x - FRotateRect.x, FCenter.y - FRotateRect.y, FCenter.x + FRotateRect.x,
                FCenter.y + FRotateRect.y};
    const int32_t ix0 = fixFloorInt(FPenRect.x0), iy0 = fixFloorInt(FPenRect.y0);
    const int32_t ix1 = fixCeilInt(FPenRect.x1), iy1 = fixCeilInt(FPenRect.y1);
    FRotateSize = {ix1 - ix0, iy1 - iy0};
    if (ix0 < 0) {
        FCenter.x += -ix0 * FIX_ONE;
        FPenRect.x0 += -ix0 * FIX_ONE;
        FPenRect.x1 += -ix0 * FIX_ONE;
    }
    if (iy0 < 0) {
        FCenter.y += -iy0 * FIX_ONE;
        FPenRect.y0 += -iy0 * FIX_ONE;
        FPenRect.y1 += -iy0 * FIX_ONE;
    }
    FRate = calcRate();
    FShapeSize = {FRotateSize.x * FRate, FRotateSize.y * FRate};
    try {
        FPenShapeArray.assign(size_t(FShapeSize.x) * size_t(FShapeSize.y), 0);
    } catch (const std::bad_alloc&) {
        FPenShapeArray.clear();
        FShapeSize = {0, 0};
        return false;
    }
    return true;
}

// Worked out for the longer side: 2 up to 2 pixels, 3 at 3, 5 for 4 to 6, 4 at 7, 2 for 8 to 15,
// and 1 from 16 on.
int32_t CPenBitmapShape5::calcRate() const {
    const int32_t m = std::max(FRotateSize.x, FRotateSize.y);
    if (m <= 2) return 2;
    if (m == 3) return 3;
    if (m <= 7) return std::min(5, 30 / m);
    if (m <= 29) return std::min(2, 30 / m);
    return 1;
}

// Dereferences FShapeObj and FMapObj, so both must be checked first. Any new input of fill has to
// be added to the key, or a cached array could be returned for different settings.
CPenBitmapShape5::Key CPenBitmapShape5::currentKey() const {
    Key k;
    k.image = FShapeObj->shapeCH.get();
    k.map = FMapObj;
    k.nibId = FShapeObj->Fid;
    k.zoom = FShapeObj->zoomRate;
    k.mapStamp = FMapObj->stamp();
    k.radius = FRadius;
    k.flatRate = FFlatRate;
    k.degree = FDegree;
    k.bitmapRect = FBitmapRect;
    k.rotateRect = FRotateRect;
    k.shapeSize = FShapeSize;
    k.center = FCenter;
    return k;
}

void CPenBitmapShape5::stashFill() {
    if (!m_filled) return;
    m_filled = false;
    int64_t cells = int64_t(FPenShapeArray.size());
    if (cells > kCachedCellsMax) return;
    // Oldest first out, until the new fill fits.
    for (const Fill& f : m_cache) cells += int64_t(f.cells.size());
    size_t drop = 0;
    // Stops with at most kCachedFills - 1 entries, which leaves room for the new one.
    while (drop < m_cache.size() && (m_cache.size() - drop >= kCachedFills || cells > kCachedCellsMax))
        cells -= int64_t(m_cache[drop++].cells.size());
    m_cache.erase(m_cache.begin(), m_cache.begin() + std::ptrdiff_t(drop));
    try {
        m_cache.push_back({m_key, std::move(FPenShapeArray)});
    } catch (const std::bad_alloc&) {
        // Nothing kept; the array was not moved.
    }
}

bool CPenBitmapShape5::makeShape() {
    if (!FShapeObj || !FShapeObj->hasImage() || !FMapObj || FShapeObj->zoomRate <= 0) return false;
    if (FShapeSize.x <= 0 || FShapeSize.y <= 0) return false;
    const Key key = currentKey();
    if (m_filled && m_key == key) return true;
    const size_t cells = size_t(FShapeSize.x) * size_t(FShapeSize.y);
    // Fills made under an older fall-off table can never be asked for again.
    std::erase_if(m_cache,
                  [&key](const Fill& f) { return f.key.map == key.map && f.key.mapStamp != key.mapStamp; });
    // Filing the present fill at the back, while a reclaimed one is taken out of the list, is what
    // keeps the cache ordered by last use.
    stashFill();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->key == key) {
            FPenShapeArray = std::move(it->cells);
            m_cache.erase(it);
            m_key = key;
            m_filled = true;
            return true;
        }
    try {
        FPenShapeArray.assign(cells, 0);
    } catch (const std::bad_alloc&) {
        FPenShapeArray.clear();
        return false;
    }
    fill(key.zoom);
    m_key = key;
    m_filled = true;
    return true;
}

void CPenBitmapShape5::fill(int32_t zoom) {
    const fixp step = FIX_ONE / FRate;
    const fixp half = step / 2;
    const fixp fy = fixp(Round(100.0 / double(FFlatRate) * 65536.0));
    // Half the image pixels covered by one nib pixel: zoom 50 gives 2.0, halved to 1.0. The
    // sampling box reaches sx to both sides, so it spans a whole nib pixel even when FRate sets
    // the cells closer, and neighbouring boxes then overlap.
    const fixp sx = fixp(Round(100.0 / double(zoom) * 65536.0)) >> 1;
    const fixp sy = fixMul(sx, fy);
    const fixp offX = FCenter.x - (FRotateRect.x - FBitmapRect.x);
    const fixp offY = FCenter.y - (FRotateRect.y - FBitmapRect.y);
    // Half the array's diagonal in cells, so the fall-off ends at the corners, not at the edges. A
    // 40 x 30 array gives 25; its corner cell lies at (19.5, 14.5), r is about 24.3 and the
    // fraction 0.97.
    const float diag =
        std::sqrt(float(FShapeSize.x) * float(FShapeSize.x) + float(FShapeSize.y) * float(FShapeSize.y)) /
        2.0f;
    const float halfW = float(FShapeSize.x) / 2.0f, halfH = float(FShapeSize.y) / 2.0f;
    const TChannel* image = FShapeObj->shapeCH.get();
    const CGradeMapObj5* mapObj = FMapObj;
    // Every cell is computed on its own, so rows are shared out between
    // threads; each piece has its own sampler.
    auto rows = [&](int32_t first, int32_t end) {
        CScaleImageCH_fixp scaler(image, nullptr);
        for (int32_t j = first; j < end; ++j) {
            const fixp v = half - FCenter.y + j * step;
            const float ry = float(j) - halfH + 0.5f;
            int32_t* cell = FPenShapeArray.data() + size_t(j) * size_t(FShapeSize.x);
            for (int32_t i = 0; i < FShapeSize.x; ++i, ++cell) {
                const fixp u = half - FCenter.x + i * step;
                // The mapping runs from the cell back to the image, so no cell is left unset at
                // any angle.
                const fixp X = fixMul(u, FCos) - fixMul(v, FSin);
                const fixp Y = fixMul(fixMul(u, FSin) + fixMul(v, FCos), fy);
                const fixp px = fixMul(X, 2 * sx) + offX;
                const fixp py = fixMul(Y, 2 * sy) + offY;
                int32_t average = 0;
                // The image stores ink as dark bytes.
                int32_t c = scaler.calcSrcRect(&average, sRect{px - sx, py - sy, px + sx, py + sy})
                                ? FIX_ONE - average
                                : 0;
                if (c != 0) {
                    const float rx = float(i) - halfW + 0.5f;
                    const float r = std::sqrt(rx * rx + ry * ry);
                    c = c * mapObj->getAlpha(r / diag) / 255;
                }
                *cell = c;
            }
        }
    };
    // The division turns a number of cells into rows: a width of 100 gives 163. makeShape has
    // already ruled out a width of 0. The rows must all be done on return, because the lambda
    // holds locals by reference and makeShape then marks the array as filled.
    parallelPieces(FShapeSize.y, std::max(1, 16384 / FShapeSize.x), rows);
}

int32_t CPenBitmapShape5::getCenterValue(fixp dx, fixp dy) const {
    // The shift rounds down, so a point just left of the array becomes -1 and is rejected, where a
    // division would put it in cell 0. With the centre at 10.5 and FRate 2, dx = 0 reads column
    // 21.
    const int64_t i = ((int64_t(FCenter.x) + dx) * FRate) >> 16;
    const int64_t j = ((int64_t(FCenter.y) + dy) * FRate) >> 16;
    if (i < 0 || j < 0 || i >= FShapeSize.x || j >= FShapeSize.y) return 0;
    if (FPenShapeArray.size() != size_t(FShapeSize.x) * size_t(FShapeSize.y)) return 0; // no fill
    return FPenShapeArray[size_t(j) * size_t(FShapeSize.x) + size_t(i)];
}
