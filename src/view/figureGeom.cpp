/*
 * Computes shapes and snapped positions for dragged figures and the grid, from the arguments alone
 * and with no state kept between calls. The constraint and snap functions change a point in place,
 * the outline functions clear and refill the caller's vector, and the grid functions work on one
 * axis at a time with cell sizes raised to at least 1.
 */
#include "view/figureGeom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/Numeric.h"
#include "paint/elps.h"

void constrainLineAngle(const sFPos& p0, sFPos& p1) {
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    if (dx == 0 && dy == 0) return;
    double a = std::atan2(dy, dx);
    if (a < 0) a += 2 * std::numbers::pi;
    const double step = kLineAngleStep;
    // Adding half a step before truncating rounds to the nearest step, which needs the
    // non-negative angle made above: 50 degrees gives 57.5 / 15, so 3 steps or 45 degrees.
    a = double(Trunc((a + step / 2) / step)) * step;
    const double len = std::sqrt(dx * dx + dy * dy);
    p1.x = float(p0.x + len * std::cos(a));
    p1.y = float(p0.y + len * std::sin(a));
}

void constrainSquare(const sFPos& a, sFPos& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dx) >= std::fabs(dy))
        b.y = a.y + (dy < 0 ? -std::fabs(dx) : std::fabs(dx));
    else
        b.x = a.x + (dx < 0 ? -std::fabs(dy) : std::fabs(dy));
}

void wholeBoxPoints(sFPos& a, sFPos& b) {
    a.x = std::floor(a.x + 0.5f);
    a.y = std::floor(a.y + 0.5f);
    // The comparison uses a as already rounded: a.x 2.6 becomes 3, so b.x 2.8 counts as left of it
    // and goes to 2.
    b.x = b.x <= a.x ? std::floor(b.x) : std::ceil(b.x);
    b.y = b.y <= a.y ? std::floor(b.y) : std::ceil(b.y);
}

void shapeBox(sFPos& a, sFPos& b, bool square, bool centre) {
    if (square) constrainSquare(a, b);
    // Mirroring comes after squaring so that both halves match: a (10,10) and b (14,13) give b
    // (14,14), then a (6,6).
    if (centre) a = sFPos{a.x - (b.x - a.x), a.y - (b.y - a.y)};
}

void boxCorners(const sFPos& a, const sFPos& b, sFPos out[4]) {
    out[0] = a;
    out[1] = sFPos{b.x, a.y};
    out[2] = b;
    out[3] = sFPos{a.x, b.y};
}

namespace {
struct SQuad {
    double ax, ay, cx, cy, bx, by;
    sFPos at(double t) const {
        const double u = 1 - t;
        return sFPos{float(t * t * ax + 2 * t * u * cx + u * u * bx),
                     float(t * t * ay + 2 * t * u * cy + u * u * by)};
    }
};

// Adds only points strictly inside the interval, in order of t; the caller adds both ends. The
// length limit allows at most 511 of them, within the reserved 1024.
void halve(const SQuad& q, double t0, const sFPos& p0, double t1, const sFPos& p1, std::vector<sFPos>& out) {
    if (t1 - t0 < 1.0 / 256) return;
    const double tm = (t0 + t1) / 2;
    const sFPos pm = q.at(tm);
    const double mx = (double(p0.x) + p1.x) / 2 - pm.x, my = (double(p0.y) + p1.y) / 2 - pm.y;
    if (mx * mx + my * my < 0.25 * 0.25) return;
    halve(q, t0, p0, tm, pm, out);
    out.push_back(pm);
    halve(q, tm, pm, t1, p1, out);
}
} // namespace

void flattenQuadCurve(const sFPos& p0, const sFPos& c, const sFPos& p2, std::vector<sFPos>& out) {
    const SQuad q{p0.x, p0.y, c.x, c.y, p2.x, p2.y};
    out.clear();
    out.reserve(1024);
    // At t = 0 the curve is at p2, so the polyline runs from p2 to p0.
    const sFPos s = q.at(0), e = q.at(1);
    out.push_back(s);
    halve(q, 0, s, 1, e, out);
    out.push_back(e);
}

bool boxEllipseOutline(const sFPos& a, const sFPos& b, std::vector<sFPos>& out) {
    out.clear();
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x) - 1;
    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y) - 1;
    // A side of one pixel or less has no extent left after the pull-in and is refused.
    if (x1 <= x0 || y1 <= y0) return false;
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    int32_t count = 0;
    return rotEllipseOutline(out, sFPos{x0, cy}, sFPos{x1, cy}, sFPos{cx, y0}, count, true) && !out.empty();
}

float ellipseMinDistance(float zoom) {
    return zoom > 1.0f ? 16.0f / zoom : 16.0f;
}

// ---- grid ----

namespace {
// The grid line nearest to v along one axis, limited to the document.
float nearestLine(float v, int32_t cell, int32_t extent) {
    const int32_t k = std::clamp<int64_t>(Trunc(v) / cell, 0, extent / cell + 1);
    float g = float(int64_t(k) * cell);
    if (v - g > float(cell) / 2) g += float(cell);
    return g;
}
} // namespace

void snapGridPos(sFPos& p, const SGridGeom& g, bool onlyNear) {
    const int32_t cw = std::max(g.cellW, 1), ch = std::max(g.cellH, 1);
    float gx = nearestLine(p.x, cw, g.paperW), gy = nearestLine(p.y, ch, g.paperH);
    if (onlyNear) {
        const float z = g.zoom > 0 ? g.zoom : 1.0f;
        const float tx = std::max(std::min(float(cw) / 4, 5.0f), 5.0f / z);
        const float ty = std::max(std::min(float(ch) / 4, 5.0f), 5.0f / z);
        // An axis out of tolerance keeps its own coordinate, so assigning it below changes
        // nothing.
        if (std::fabs(p.x - gx) > tx) gx = p.x;
        if (std::fabs(p.y - gy) > ty) gy = p.y;
    }
    if (std::fabs(p.x - gx) <= std::fabs(p.y - gy)) {
        p.x = gx;
        if (onlyNear) p.y = gy;
    } else {
        p.y = gy;
        if (onlyNear) p.x = gx;
    }
}

int32_t gridSkipCount(int32_t cell, float zoom) {
    const double span = double(std::max(cell, 1)) * zoom;
    if (!(span > 0)) return 0;
    // Cell 4 at zoom 0.25 spans 1 view pixel, so 3 lines are skipped and drawn lines lie 4 apart.
    const double skip = std::ceil(4.0 / span) - 1;
    return skip < 0 ? 0 : skip > 1e6 ? 1000000 : int32_t(skip);
}

int32_t gridFirstLine(int32_t cell, int32_t lo) {
    cell = std::max(cell, 1);
    // Rounds lo up to a multiple of cell: for cell 32, lo 32 gives 32 and lo 33 gives 64.
    return int32_t((int64_t(cell) + lo - 1) / cell * cell);
}

int32_t gridNearestDrawnLine(float q, int32_t first, int32_t period, int32_t extent) {
    period = std::max(period, 1);
    // The lower clamp makes a q before the first line yield that line.
    const int64_t k = std::clamp<int64_t>(Trunc(q - float(first)) / period, 0, extent / period + 1);
    int64_t g = first + k * period;
    if (q - float(g) > float(period) / 2) g += period;
    return int32_t(g);
}

bool gridLockRow(float dx, float dy, float viewRad, bool flipped) {
    constexpr double pi = std::numbers::pi;
    double a = std::atan2(double(dy), double(dx)) + (flipped ? -double(viewRad) : double(viewRad));
    // The opposite direction runs along the same line.
    while (a > pi) a -= pi;
    while (a < -pi) a += pi;
    // Horizontal strokes end up near 0 or near pi either way, hence the two tests.
    const double m = std::fabs(a);
    return m < pi / 4 || m > 3 * pi / 4;
}
