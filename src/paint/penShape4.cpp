/*
 * Builds the cell maps of a brush nib in 16.16 fixed point: how far each cell lies from the
 * centre, how much of it is covered, and the final strength made from both. A build call fixes
 * radius, flatness and angle, setupSize derives the box and sizes the arrays, a fill step writes
 * distance and coverage, and updateGradeMap combines them. Round, elliptic and image nibs are
 * reused while their parameters stay the same; the maps for a given position are rebuilt on each
 * call.
 */
#include "paint/penShape4.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "image/scaleImage.h"
#include "paint/penShp.h"

// Rounds down in steps that grow with the radius: an eighth of a pixel below 3, a quarter from 3,
// a half from 10. So 10.7 becomes 10.5 and 3.3 becomes 3.25. 0.1 rounds to 0 and is raised to
// 4096, a sixteenth, which also keeps the division by r in fillCentred valid.
fixp quantizePenRadius4(fixp r) {
    if (r >= 10 * FIX_ONE)
        r &= ~fixp(32767);
    else if (r >= 3 * FIX_ONE)
        r &= ~fixp(16383);
    else
        r &= ~fixp(8191);
    return std::max<fixp>(r, 4096);
}

// Samples per pixel along each side. From size 4 on it falls as the nib grows: 5 up to 6, 4 at 7,
// 2 from 8 to 25, and 1 from 26.
int32_t penShapeRate4(int32_t m) {
    if (m <= 2) return 2;
    if (m == 3) return 3;
    if (m <= 7) return std::min(5, 30 / m);
    if (m <= 49) return std::min(2, 50 / m);
    return 1;
}

// Share of a square cell, with centre (x, y) and half side h, that lies inside a disc of radius R
// around the origin; d is the length of (x, y). The rim is replaced by a straight line at distance
// R, square to the direction of the cell.
fixp penPixelCoverage4(fixp x, fixp y, fixp d, fixp R, fixp h) {
    // Far cells are scaled down so that the products below stay small; the
    // fraction covered does not change with the scale.
    while (std::abs(x) > 8 * FIX_ONE || std::abs(y) > 8 * FIX_ONE) {
        x /= 2;
        y /= 2;
        d /= 2;
        R /= 2;
        h /= 2;
    }
    const fixp ax = std::abs(x), ay = std::abs(y);
    const fixp mn = std::min(ax, ay), mx = std::max(ax, ay);
    const fixp side = 2 * h;
    // Next to an axis the tangent is as good as parallel to a pixel edge.
    if (mn < 4096 || int64_t(mx) > 200 * int64_t(mn)) {
        const fixp v = R - (mx - h);
        if (v <= 0) return 0;
        if (v >= side) return FIX_ONE;
        return fixDiv(v, side);
    }
    // d is not 0 here: that case has mn 0 and returned above.
    const fixp nx = fixDiv(ax, d), ny = fixDiv(ay, d);
    // Distance of the nearest corner along the normal; the farthest corner lies as far beyond d,
    // at 2 * d - pn.
    const fixp pn = std::abs(fixMul(ax - h, nx) + fixMul(ay - h, ny));
    if (pn >= R) return 0;
    if (2 * d - pn <= R) return FIX_ONE;
    // A line beyond the cell's centre is mirrored to the near side, so one set of formulas serves
    // both. With d 10 and R 10.2, L is 9.8 and A is the uncovered part, which the end subtracts
    // from the whole.
    const fixp L = d >= R ? R : 2 * d - R;
    // The lower of the two corners next to the nearest one: along y from it
    // (the side joining them is vertical) or along x.
    const fixp p1 = fixMul(ax - h, nx) + fixMul(ay + h, ny);
    const bool vertical = p1 <= d;
    const fixp pl = vertical ? p1 : std::min(fixMul(ax + h, nx) + fixMul(ay - h, ny), d);
    fixp A;
    // Cutting off only the nearest corner leaves a triangle; past the second corner it is a
    // trapezoid, mean width times side.
    if (pl >= L) {
        A = fixMul(fixDiv(L - pn, nx), fixDiv(L - pn, ny)) / 2;
    } else {
        const fixp n = vertical ? nx : ny;
        A = fixMul((fixDiv(L - pn, n) + fixDiv(L - pl, n)) / 2, side);
    }
    const fixp sq = fixMul(side, side);
    const fixp c = d < R ? fixDiv(sq - A, sq) : fixDiv(A, sq);
    return std::clamp<fixp>(c, 0, FIX_ONE);
}

// ---- CPenShape ----

CPenShape::CPenShape(CGradeMapObj* map) : mapObj(map) {
    buildRound(10);
}

// Returns whether the setting changed. A change clears enable, so the next build call cannot reuse
// maps made under the old setting; the other two switches work alike.
bool CPenShape::switchAreaMap(bool on) {
    if (enbAreaMap == on) return false;
    enbAreaMap = on;
    enable = false;
    return true;
}

bool CPenShape::switchRadiusMap(bool on) {
    if (enbRadiusMap == on) return false;
    enbRadiusMap = on;
    enable = false;
    return true;
}

bool CPenShape::switchGradeMap(bool on) {
    if (enbGradeMap == on) return false;
    enbGradeMap = on;
    enable = false;
    return true;
}

void CPenShape::updateGradeMap() {
    const size_t n = std::min({dataAry.size(), shapeAry.size(), areaAry.size()});
    if (!enbRadiusMap) {
        for (size_t i = 0; i < n; ++i) dataAry[i] = areaAry[i] * 255;
        return;
    }
    // Without a usable table the nib has no fall-off.
    const bool table = enbGradeMap && mapObj && mapObj->enable && mapObj->mapMaxIdx >= 0;
    const int32_t* t = table ? mapObj->getMapTable() : nullptr;
    const int64_t maxIdx = table ? mapObj->mapMaxIdx : 0;
    for (size_t i = 0; i < n; ++i) {
        fixp g = 255 * FIX_ONE;
        if (t) {
            const int32_t rv = shapeAry[i];
            // Distance 1.0 is the rim: with maxIdx 255, half way out gives (32768 * 255) >> 16 =
            // 127, and cells on or past the rim take the last entry.
            g = rv < FIX_ONE ? t[size_t((int64_t(std::max(rv, 0)) * maxIdx) >> 16)] : t[maxIdx];
        }
        dataAry[i] = fixMul(g, areaAry[i]);
    }
}

// Puts the centre in the middle of a pixel, then shifts the box by whole pixels to start in cell
// 0. Half sizes of 3 give -2.5 to 3.5, hence 7 pixels; the shift by 3 moves the centre to 3.5, and
// rate 4 makes 28 x 28 cells. With rotate, radius, fsin and fcos must already be set.
bool CPenShape::setupSize(fixp halfW, fixp halfH, bool rotate, bool oneCell) {
    szRreq = {halfW, halfH};
    if (rotate) {
        const fixp a = fixp(((int64_t(halfW) * radius) >> 16) / 100);
        const fixp b = fixp(((int64_t(halfH) * radius) >> 16) / 100);
        const fixp x1 = fixMul(a, fcos) + fixMul(b, fsin), y1 = -fixMul(a, fsin) + fixMul(b, fcos);
        const fixp x2 = fixMul(a, fcos) - fixMul(b, fsin), y2 = -fixMul(a, fsin) - fixMul(b, fcos);
        auto up8 = [](fixp v) { return fixp((v + 7) & ~7); };
        szR = {up8(std::max(std::abs(x1), std::abs(x2))), up8(std::max(std::abs(y1), std::abs(y2)))};
    } else {
        szR = szRreq;
    }
    center = {32768, 32768};
    penRect = {center.x - szR.x, center.y - szR.y, center.x + szR.x, center.y + szR.y};
    const int32_t ix0 = fixFloorInt(penRect.x0), iy0 = fixFloorInt(penRect.y0);
    const int32_t ix1 = fixCeilInt(penRect.x1), iy1 = fixCeilInt(penRect.y1);
    isize = {ix1 - ix0, iy1 - iy0};
    if (ix0 < 0) {
        center.x -= ix0 * FIX_ONE;
        penRect.x0 -= ix0 * FIX_ONE;
        penRect.x1 -= ix0 * FIX_ONE;
    }
    if (iy0 < 0) {
        center.y -= iy0 * FIX_ONE;
        penRect.y0 -= iy0 * FIX_ONE;
        penRect.y1 -= iy0 * FIX_ONE;
    }
    rate = oneCell ? 1 : penShapeRate4(std::max(isize.x, isize.y));
    zsize = {isize.x * rate, isize.y * rate};
    try {
        const size_t cells = size_t(zsize.x) * size_t(zsize.y);
        shapeAry.assign(cells, 0);
        areaAry.assign(cells, 0);
        dataAry.assign(cells, 0);
    } catch (const std::bad_alloc&) {
        shapeAry.clear();
        areaAry.clear();
        dataAry.clear();
        zsize = {0, 0};
        return false;
    }
    return true;
}

void CPenShape::setAngle(int32_t deg) {
    degree = deg;
    radian = float(deg) * float(M_PI) / 180.0f;
    fsin = fixp(Round(std::sin(radian) * 65536.0f));
    fcos = fixp(Round(std::cos(radian) * 65536.0f));
}

void CPenShape::fillCentred(float r, bool turned, fixp fy) {
    const fixp step = FIX_ONE / rate;
    const fixp half = step / 2;
    const fixp R = fixp(Round(r * 65536.0f));
    const float invR = 1.0f / r;
    size_t k = 0;
    for (int32_t j = 0; j < zsize.y; ++j) {
        const fixp v = half - center.y + j * step;
        for (int32_t i = 0; i < zsize.x; ++i, ++k) {
            const fixp u = half - center.x + i * step;
            fixp X = u, Y = v;
            if (turned) {
                X = fixMul(u, fcos) - fixMul(v, fsin);
                Y = fixMul(fixMul(u, fsin) + fixMul(v, fcos), fy);
            }
            const float fx = fixToFloat(X), fyv = fixToFloat(Y);
            const float d = std::sqrt(fx * fx + fyv * fyv);
            shapeAry[k] = fixp(Round(d * invR * 65536.0f));
            // The cell measured is a full pixel (half side 32768) at every rate, so neighbouring
            // samples overlap when rate is above 1.
            areaAry[k] = enbAreaMap ? penPixelCoverage4(X, Y, fixp(Round(d * 65536.0f)), R, 32768) : FIX_ONE;
        }
    }
}

// A radius too large is refused before anything changes, so the former nib stays as it was.
bool CPenShape::buildRound(fixp r) {
    const fixp q = quantizePenRadius4(r);
    if (2 * int64_t(q) > PEN_SHAPE4_DIAMETER_MAX) return false;
    if (enable && m_kind == Kind::Round && radius == q && flatrate == 100) return true;
    enable = false;
    radius = q;
    flatrate = 100;
    degree = 0;
    radian = 0.0f;
    fsin = 0;
    fcos = FIX_ONE;
    m_kind = Kind::None;
    if (!setupSize(q, q, false)) return false;
    fillCentred(fixToFloat(q), false, FIX_ONE);
    updateGradeMap();
    m_kind = Kind::Round;
    enable = true;
    return true;
}

bool CPenShape::buildEllipse(fixp r, int32_t flat, int32_t deg) {
    const fixp q = quantizePenRadius4(r);
    if (2 * int64_t(q) > PEN_SHAPE4_DIAMETER_MAX) return false;
    // Clamped before the comparison, so repeating an out-of-range value still finds the nib built
    // for it.
    flat = std::clamp(flat, PEN_FLAT_RATE_MIN_PERCENT, 100);
    if (enable && m_kind == Kind::Ellipse && radius == q && flatrate == flat && degree == deg) return true;
    enable = false;
    m_kind = Kind::None;
    radius = q;
    flatrate = flat;
    makeEllipseParam(elps, fixToFloat(q), float(flat), float(deg));
    setAngle(deg);
    if (!setupSize(fixp(Round((elps.w + 2.0f) * 65536.0f)), fixp(Round((elps.h + 2.0f) * 65536.0f)), false))
        return false;
    fillCentred(fixToFloat(q), true, fixp(Round(100.0f / float(flat) * 65536.0f)));
    updateGradeMap();
    m_kind = Kind::Ellipse;
    enable = true;
    return true;
}

bool CPenShape::buildImage(const CPenShapeObj* nib, bool force) {
    if (!nib || !nib->enable || !nib->hasImage() || nib->zoomRate <= 0) return false;
    const int32_t flat = clampPenFlatRate(nib->penParam.flatRate) / 10;
    const int32_t deg = -(nib->penParam.degree / 10);
    // For image nibs radius holds the zoom in percent, not pixels; setupSize divides it by 100.
    const fixp rad = nib->zoomRate * FIX_ONE;
    // Compares id and parameters, not pixels, so an image changed under the same id needs force.
    if (!force && enable && m_kind == Kind::Image && m_imageId == nib->Fid && radius == rad &&
        flatrate == flat && degree == deg)
        return true;
    enable = false;
    m_kind = Kind::None;
    shapeObj = nib;
    m_imageId = nib->Fid;
    radius = rad;
    flatrate = flat;
    setAngle(deg);
    const TChannel& img = *nib->shapeCH;
    if (!setupSize(img.m_dwWidth * 32768, img.m_dwHeight * 32768, true)) return false;
    fillImage(*nib);
    updateGradeMap();
    m_kind = Kind::Image;
    enable = true;
    return true;
}

void CPenShape::fillImage(const CPenShapeObj& nib) {
    const TChannel& img = *nib.shapeCH;
    const int32_t zoom = nib.zoomRate;
    const fixp step = FIX_ONE / rate;
    const fixp half = step / 2;
    const fixp fy = fixp(Round(100.0f / float(flatrate) * 65536.0f));
    // Half the image pixels per nib pixel: zoom 50 gives 1.0, so a sample averages a source area 2
    // pixels wide.
    const fixp sx = fixp(Round(100.0f / float(zoom) * 65536.0f)) >> 1;
    const fixp sy = fixMul(sx, fy);
    const fixp offX = center.x - (szR.x - szRreq.x);
    const fixp offY = center.y - (szR.y - szRreq.y);
    const float hw = float(img.m_dwWidth) * float(zoom) / 200.0f;
    const float hh = float(img.m_dwHeight) * float(zoom) / 200.0f;
    const float k = 1.0f / std::sqrt(hw * hw + hh * hh);
    CScaleImageCH_fixp scaler(&img, nullptr);
    size_t c = 0;
    for (int32_t j = 0; j < zsize.y; ++j) {
        const fixp v = half - center.y + j * step;
        for (int32_t i = 0; i < zsize.x; ++i, ++c) {
            const fixp u = half - center.x + i * step;
            const fixp X = fixMul(u, fcos) - fixMul(v, fsin);
            const fixp Y = fixMul(fixMul(u, fsin) + fixMul(v, fcos), fy);
            const float fx = fixToFloat(X), fyv = fixToFloat(Y);
            shapeAry[c] = fixp(Round(std::sqrt(fx * fx + fyv * fyv) * k * 65536.0f));
            const fixp px = fixMul(X, 2 * sx) + offX;
            const fixp py = fixMul(Y, 2 * sy) + offY;
            int32_t average = 0;
            // The image stores ink as dark bytes.
            areaAry[c] = scaler.calcSrcRect(&average, sRect{px - sx, py - sy, px + sx, py + sy})
                             ? FIX_ONE - average
                             : 0;
        }
    }
}

template <class Area, class Distance>
bool CPenShape::fillRealTime(sPos centreCell, Area area, Distance distance) {
    // Without the area map every cell counts as covered, as in a centred map.
    if (enbAreaMap)
        centreCell = area();
    else
        std::fill(areaAry.begin(), areaAry.end(), FIX_ONE);
    std::fill(shapeAry.begin(), shapeAry.end(), FIX_ONE);
    // Each map returns a centre cell; the distance map's answer wins, and the caller's value
    // stands when both maps are off.
    if (enbRadiusMap) centreCell = distance();
    updateGradeMap();
    center = {centreCell.x * FIX_ONE + 32768, centreCell.y * FIX_ONE + 32768};
    rate = 1;
    return true;
}

bool CPenShape::makeCircleMap(fixp cx, fixp cy, bool rows, fixp r) {
    if (r <= 0 || 2 * int64_t(r) > PEN_SHAPE4_DIAMETER_MAX) return false;
    enable = false;
    m_kind = Kind::RealTime;
    radius = r;
    flatrate = 100;
    setAngle(0);
    if (!setupSize(r + 2 * FIX_ONE, r + 2 * FIX_ONE, false, true)) return false;
    // The first argument serves when both maps are off: cx 10.25 and r 3 give 10 - 7 = 3. The
    // lambdas run inside fillRealTime, after setupSize has sized the arrays.
    return fillRealTime(
        sPos{(cx >> 16) - fixFloorInt(cx - r), (cy >> 16) - fixFloorInt(cy - r)},
        [&] { return makeCircleAreaMap(areaAry.data(), zsize, cx, cy, r, rows); },
        [&] { return makeCircleRadiusMap(shapeAry.data(), zsize, cx, cy, r, rows); });
}

bool CPenShape::makeEllipseMap(fixp cx, fixp cy, bool rows, int32_t deg, int32_t flat, fixp r) {
    if (r <= 0 || 2 * int64_t(r) > PEN_SHAPE4_DIAMETER_MAX) return false;
    enable = false;
    m_kind = Kind::RealTime;
    flat = std::clamp(flat, PEN_FLAT_RATE_MIN_PERCENT, 100);
    radius = r;
    flatrate = flat;
    makeEllipseParam(elps, fixToFloat(r), float(flat), float(deg));
    setAngle(deg);
    // makeEllipseParam must have run: its w and h are the half sizes of the box, widened below by
    // two pixels on each side.
    const fixp w = fixp(Round(elps.w * 65536.0f)), h = fixp(Round(elps.h * 65536.0f));
    if (!setupSize(w + 2 * FIX_ONE, h + 2 * FIX_ONE, false, true)) return false;
    return fillRealTime(
        sPos{(cx >> 16) - fixFloorInt(cx - w), (cy >> 16) - fixFloorInt(cy - h)},
        [&] { return makeEllipseAreaMap(areaAry.data(), zsize, cx, cy, elps, rows); },
        [&] { return makeEllipseRadiusMap(shapeAry.data(), zsize, cx, cy, elps, rows); });
}
