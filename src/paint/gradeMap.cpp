#include "paint/gradeMap.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "image/channel.h"

// ---- SGradeMapParam ----

int32_t truncHalfUpInt(double v) {
    const double r = std::trunc(v + 0.5);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

void initGradeMapParam(SGradeMapParam& p) {
    p = {GMAP_LINEAR, 0, 0};
}

bool sameGradeMapParam(const SGradeMapParam& a, const SGradeMapParam& b) {
    return a == b;
}

int32_t getFlatRatePercent(const SGradeMapParam& p) {
    return p.flatRate / 10;
}
int32_t getAddRatePercent(const SGradeMapParam& p) {
    return p.addRate / 10;
}
float getFlatRate(const SGradeMapParam& p) {
    return float(p.flatRate) / 1000.0f;
}
float getAddRate(const SGradeMapParam& p) {
    return float(p.addRate) / 1000.0f;
}

static float setRate(int32_t& rate, float v) {
    const float old = float(rate) / 1000.0f;
    rate = clampInt(truncHalfUpInt(double(v) * 1000.0), 0, 1000);
    return old;
}
float setFlatRate(SGradeMapParam& p, float v) {
    return setRate(p.flatRate, v);
}
float setAddRate(SGradeMapParam& p, float v) {
    return setRate(p.addRate, v);
}

// ---- curves ----

float gradeMapCurve(uint8_t mapType, float x) {
    switch (mapType % 128) {
    case GMAP_CIRCLE:
        return std::sqrt(std::max(0.0f, 1.0f - x * x));
    case GMAP_SQUARE:
        return 1.0f - x * x;
    case GMAP_ROUNDTOP:
        return 2.0f * x * x * x - 3.0f * x * x + 1.0f;
    case GMAP_GAMMA: {
        // F(0.5) = 0.3.
        static const float g = std::log(0.3f) / std::log(0.5f);
        return std::pow(std::max(0.0f, 1.0f - x), g);
    }
    case GMAP_PINTOP: {
        const float u = 1.0f - x;
        return 1.0f - std::sqrt(std::max(0.0f, 1.0f - u * u));
    }
    default:
        return 1.0f - x;
    }
}

// ---- CGradeMapObj ----

CGradeMapObj::CGradeMapObj(int32_t count) {
    initGradeMapParam(mapParam);
    start(count);
}

bool CGradeMapObj::start(int32_t count) {
    enable = false;
    mapMaxIdx = -1;
    if (count < 2) return false;
    try {
        mapAry.assign(size_t(count), 0);
        sqMapAry.assign(size_t(count), 0);
    } catch (const std::bad_alloc&) {
        mapAry.clear();
        sqMapAry.clear();
        return false;
    }
    mapMaxIdx = count - 1;
    enable = true;
    buildMap();
    return true;
}

bool CGradeMapObj::setParam(const SGradeMapParam& p) {
    if (p == mapParam) return false;
    mapParam = p;
    buildMap();
    return true;
}

void CGradeMapObj::buildMap() {
    if (!enable) return;
    // Replayed records may carry rates outside 0..1000: they are built as
    // the nearest end, so that no entry leaves 0 .. 255 x 65536.
    const float f = float(clampInt(mapParam.flatRate, 0, 1000)) / 1000.0f;
    const float a = float(clampInt(mapParam.addRate, 0, 1000)) / 1000.0f;
    const float last = float(mapMaxIdx);
    auto entry = [a](float y) {
        const float v = y * (1.0f - a) + a;
        return int32_t(Trunc(double(v) * 65536.0 * 255.0));
    };
    for (int32_t i = 0; i <= mapMaxIdx; ++i) {
        const float t = float(i) / last - f;
        float y = 1.0f, ys = 1.0f;
        if (t > 0.0f) {
            const float q = t / (1.0f - f);
            y = gradeMapCurve(mapParam.mapType, q);
            ys = gradeMapCurve(mapParam.mapType, std::sqrt(q));
        }
        mapAry[size_t(i)] = entry(y);
        sqMapAry[size_t(i)] = entry(ys);
    }
}

bool CGradeMapObj::makeImage(TMTC& image, const sBox& box, uint32_t colour) const {
    if (!enable || !image.isEnable()) return false;
    sBox b = box;
    if (!image.clipping(b) || b.w <= 2) return false;
    const int32_t half = b.w / 2 - 1;
    const int32_t bottom = b.y + b.h - 1;
    const uint32_t c = colour | 0xFF000000u;
    auto line = [&](int32_t x, int32_t top) {
        for (int32_t y = std::max(top, b.y); y <= bottom; ++y)
            *reinterpret_cast<uint32_t*>(tcPixelAddr(image, x, y)) = c;
    };
    int32_t left = b.x, right = b.x + b.w - 1;
    for (int32_t i = half; i >= 0; --i, ++left, --right) {
        const int64_t e = mapAry[size_t(half ? int64_t(mapMaxIdx) * i / half : 0)];
        const int32_t top = bottom - int32_t(((e * b.h) / 255) >> 16);
        line(left, top);
        if (right > left) line(right, top);
    }
    return true;
}

bool CGradeMapObj::makeImage(TMTC& image, uint32_t colour) const {
    sBox b;
    if (!image.getBox(b)) return false;
    return makeImage(image, b, colour);
}

// ---- SEllipseParam ----

void makeEllipseParam(SEllipseParam& e, float a, float flatPercent, float degree) {
    // A flatness of 0 would divide by zero below (and in IFlat); 1 % is the
    // flattest nib the parameters allow.
    const float minFlat = float(PEN_FLAT_RATE_MIN_PERCENT);
    if (!(flatPercent >= minFlat)) flatPercent = minFlat;
    e.a = a;
    e.b = a * flatPercent / 100.0f;
    e.rad = degree * float(M_PI) / 180.0f;
    e.sn = std::sin(e.rad);
    e.cn = std::cos(e.rad);
    const float a2 = e.a * e.a, b2 = e.b * e.b;
    e.AA = a2 * e.sn * e.sn + b2 * e.cn * e.cn;
    e.BB = 2.0f * (a2 - b2) * e.sn * e.cn;
    e.CC = a2 * e.cn * e.cn + b2 * e.sn * e.sn;
    e.DD = a2 * b2;
    e.det = 4.0f * e.AA * e.CC - e.BB * e.BB;
    e.w = e.det > 0.0f ? std::sqrt(4.0f * e.CC * e.DD / e.det) : 0.0f;
    e.h = e.det > 0.0f ? std::sqrt(4.0f * e.AA * e.DD / e.det) : 0.0f;
    e.IR = 1.0f / a;
    e.Flat = flatPercent / 100.0f;
    e.IFlat = 100.0f / flatPercent;
}

// ---- coverage maps ----

namespace {

// One scan line of a map: a row (cells one apart) or a column (cells a row
// apart). Cell k of the line stands for pixel base + k.
struct Line {
    int32_t* cell = nullptr;
    int32_t len = 0;
    int32_t stride = 1;
    int32_t base = 0;
    void put(int32_t k, int32_t v) const {
        if (k >= 0 && k < len) cell[int64_t(k) * stride] = v;
    }
};

// Line index (row for rows, column for columns) of map; none outside it.
Line lineOf(int32_t* map, const sSize& size, bool rows, int32_t index, int32_t base) {
    Line l;
    const int32_t lines = rows ? size.y : size.x;
    if (index < 0 || index >= lines) return l;
    l.len = rows ? size.x : size.y;
    l.stride = rows ? 1 : size.x;
    l.cell = rows ? map + int64_t(index) * size.x : map + index;
    l.base = base;
    return l;
}

bool mapUsable(const int32_t* map, const sSize& size) {
    return map != nullptr && size.x > 0 && size.y > 0;
}

// The span [x0, x1) at weight w along one line: the first and last cells
// take their covered part, the cells between all of w. The span is dropped
// when its first cell lies outside the line.
void spanArea(const Line& l, fixp x0, fixp x1, fixp w) {
    if (!l.cell || x1 <= x0) return;
    const int32_t first = fixFloorInt(x0);
    const int32_t last = fixCeilInt(x1) - 1;
    const int32_t k0 = first - l.base;
    if (k0 < 0 || k0 >= l.len) return;
    if (last <= first) {
        l.put(k0, fixMul(x1 - x0, w));
        return;
    }
    l.put(k0, fixMul(((first + 1) << 16) - x0, w));
    const int32_t kLast = last - l.base;
    const int32_t kEnd = std::min(kLast, l.len);
    for (int32_t k = k0 + 1; k < kEnd; ++k) l.put(k, w);
    l.put(kLast, fixMul(FIX_ONE - (fixCeil(x1) - x1), w));
}

// The span [x0, x1) along one line with each cell given value(d), d being
// the offset (pixels) from the centre c along the line of the cell's centre,
// or of the middle of the covered part for the first and last cell.
template <class Value> void spanValue(const Line& l, fixp x0, fixp x1, fixp c, Value value) {
    if (!l.cell || x1 <= x0) return;
    const int32_t first = fixFloorInt(x0);
    const int32_t last = fixCeilInt(x1) - 1;
    for (int32_t p = std::max(first, l.base); p <= last && p - l.base < l.len; ++p) {
        const fixp lo = std::max(x0, fixp(p << 16));
        const fixp hi = std::min(x1, fixp((p + 1) << 16));
        const float d = (fixToFloat(lo - c) + fixToFloat(hi - c)) * 0.5f;
        l.put(p - l.base, value(d));
    }
}

// The part of line j (pixels j .. j + 1) inside [lo, hi], 16.16.
fixp lineWeight(int32_t j, fixp lo, fixp hi) {
    return std::min(fixp((j + 1) << 16), hi) - std::max(fixp(j << 16), lo);
}

// The dab's box along one axis: the whole pixels from floor(c - ext) to
// ceil(c + ext) - 1.
struct Extent {
    int32_t first, last;
};
Extent extentOf(fixp c, fixp ext) {
    return {fixFloorInt(c - ext), fixCeilInt(c + ext) - 1};
}

// Walks the lines of a box (rows: y is the line axis) that meet the map and
// whose chord(d) exists, d being the line centre's offset from the centre in
// pixels; chord gives the span's ends relative to the centre along the line.
template <class Chord, class Each>
void eachChord(const sSize& size, bool rows, fixp cLine, fixp extLine, Chord chord, Each each) {
    const Extent e = extentOf(cLine, extLine);
    const int32_t lines = rows ? size.y : size.x;
    const int32_t end = int32_t(std::min<int64_t>(e.last, int64_t(e.first) + lines - 1));
    for (int32_t j = e.first; j <= end; ++j) {
        const float d = fixToFloat((j << 16) + 32768 - cLine);
        float lo, hi;
        if (chord(d, lo, hi)) each(j - e.first, j, d, floatToFix(lo), floatToFix(hi));
    }
}

// The chord of a circle of radius r on the line at offset d; none where
// the line only touches it.
auto circleChord(float r) {
    return [r2 = r * r](float d, float& lo, float& hi) {
        const float h2 = r2 - d * d;
        if (!(h2 > 0.0f)) return false;
        hi = std::sqrt(h2);
        lo = -hi;
        return true;
    };
}

sPos centreIn(fixp cx, fixp cy, const Extent& ex, const Extent& ey) {
    return {fixToInt(cx) - ex.first, fixToInt(cy) - ey.first};
}

} // namespace

sPos makeCircleAreaMap(int32_t* map, const sSize& size, fixp cx, fixp cy, fixp r, bool rows) {
    const Extent ex = extentOf(cx, r), ey = extentOf(cy, r);
    const fixp cLine = rows ? cy : cx, cSpan = rows ? cx : cy;
    const Extent eSpan = rows ? ex : ey;
    sPos centre = centreIn(cx, cy, ex, ey);
    if (r < FIX_ONE / 2) {
        // Too small for scan lines of its own: one line through the centre.
        (rows ? centre.y : centre.x) = 0;
        if (mapUsable(map, size))
            spanArea(lineOf(map, size, rows, 0, eSpan.first), cSpan - r, cSpan + r, FIX_ONE / 2);
        return centre;
    }
    if (!mapUsable(map, size)) return centre;
    const float rf = fixToFloat(r);
    eachChord(size, rows, cLine, r, circleChord(rf), [&](int32_t k, int32_t j, float, fixp lo, fixp hi) {
        spanArea(lineOf(map, size, rows, k, eSpan.first), cSpan + lo, cSpan + hi,
                 lineWeight(j, cLine - r, cLine + r));
    });
    return centre;
}

sPos makeCircleRadiusMap(int32_t* map, const sSize& size, fixp cx, fixp cy, fixp r, bool rows) {
    const Extent ex = extentOf(cx, r), ey = extentOf(cy, r);
    sPos centre = centreIn(cx, cy, ex, ey);
    if (r <= 0) return centre;
    const float rf = fixToFloat(r);
    const float ir = 1.0f / rf;
    auto value = [ir](float dx, float dy) {
        return int32_t(Round(std::sqrt(dx * dx + dy * dy) * ir * 65536.0f));
    };
    if (r < FIX_ONE / 2) {
        (rows ? centre.y : centre.x) = 0;
        if (mapUsable(map, size)) {
            const fixp c = rows ? cx : cy;
            spanValue(lineOf(map, size, rows, 0, rows ? ex.first : ey.first), c - r, c + r, c,
                      [&](float d) { return value(d, 0.0f); });
        }
        return centre;
    }
    if (!mapUsable(map, size)) return centre;
    eachChord(size, true, cy, r, circleChord(rf), [&](int32_t k, int32_t, float dy, fixp lo, fixp hi) {
        spanValue(lineOf(map, size, true, k, ex.first), cx + lo, cx + hi, cx,
                  [&](float dx) { return value(dx, dy); });
    });
    return centre;
}

namespace {

// The chord of an ellipse on the line at offset d: rows solve for x
// (coefficient AA), columns for y (coefficient CC); lines at or beyond the
// half extent across them are skipped.
auto ellipseChord(const SEllipseParam& e, bool rows) {
    const float q = rows ? e.AA : e.CC;
    const float across = rows ? e.h : e.w;
    return [&e, q, across](float d, float& lo, float& hi) {
        if (std::fabs(d) >= across) return false;
        const float D = -e.det * d * d + 4.0f * q * e.DD;
        if (!(D >= 0.0f)) return false;
        const float s = std::sqrt(D);
        lo = (-e.BB * d - s) / (2.0f * q);
        hi = (-e.BB * d + s) / (2.0f * q);
        return true;
    };
}

} // namespace

sPos makeEllipseAreaMap(int32_t* map, const sSize& size, fixp cx, fixp cy, const SEllipseParam& e,
                        bool rows) {
    const fixp W = floatToFix(e.w), H = floatToFix(e.h);
    const Extent ex = extentOf(cx, W), ey = extentOf(cy, H);
    sPos centre = centreIn(cx, cy, ex, ey);
    const fixp cLine = rows ? cy : cx, cSpan = rows ? cx : cy;
    const fixp extLine = rows ? H : W, extSpan = rows ? W : H;
    const Extent eSpan = rows ? ex : ey;
    if ((rows ? e.w : e.h) < 0.5f) {
        (rows ? centre.y : centre.x) = 0;
        if (mapUsable(map, size))
            spanArea(lineOf(map, size, rows, 0, eSpan.first), cSpan - extSpan, cSpan + extSpan, FIX_ONE / 2);
        return centre;
    }
    if (!mapUsable(map, size)) return centre;
    eachChord(size, rows, cLine, extLine, ellipseChord(e, rows),
              [&](int32_t k, int32_t j, float, fixp lo, fixp hi) {
                  spanArea(lineOf(map, size, rows, k, eSpan.first), cSpan + lo, cSpan + hi,
                           lineWeight(j, cLine - extLine, cLine + extLine));
              });
    return centre;
}

sPos makeEllipseRadiusMap(int32_t* map, const sSize& size, fixp cx, fixp cy, const SEllipseParam& e,
                          bool rows) {
    const fixp W = floatToFix(e.w), H = floatToFix(e.h);
    const Extent ex = extentOf(cx, W), ey = extentOf(cy, H);
    sPos centre = centreIn(cx, cy, ex, ey);
    auto value = [&e](float dx, float dy) {
        const float X = dx * e.cn - dy * e.sn;
        const float Y = (dx * e.sn + dy * e.cn) * e.IFlat;
        const int64_t v = Round(std::sqrt(X * X + Y * Y) * e.IR * 65536.0f);
        return int32_t(std::min<int64_t>(v, FIX_ONE));
    };
    if (e.w < 0.5f) {
        (rows ? centre.y : centre.x) = 0;
        if (mapUsable(map, size)) {
            const fixp c = rows ? cx : cy;
            auto v = [&](float d) {
                const int64_t r = Round(std::fabs(d) * e.IR * 65536.0f);
                return int32_t(std::min<int64_t>(r, FIX_ONE));
            };
            spanValue(lineOf(map, size, rows, 0, rows ? ex.first : ey.first), c - W, c + W, c, v);
        }
        return centre;
    }
    if (!mapUsable(map, size)) return centre;
    eachChord(size, true, cy, H, ellipseChord(e, true), [&](int32_t k, int32_t, float dy, fixp lo, fixp hi) {
        spanValue(lineOf(map, size, true, k, ex.first), cx + lo, cx + hi, cx,
                  [&](float dx) { return value(dx, dy); });
    });
    return centre;
}
