// The rotated ellipse: its set-up from three points, row intersections and outlines.
#include "paint/elps.h"

#include <cmath>

namespace {

// Turns three points into the equation of an ellipse about their centre and reads the figure back
// as crossings with pixel rows or as a smooth polyline. set must succeed first: it stores the
// coefficients and the row range the other methods read, and leaves enable false when there is no
// usable figure. The row path solves a quadratic per row, while the curve path bisects one quarter
// and mirrors it.
constexpr double kPi = 3.14159265358979323846;

sFPos sub(const sFPos& a, const sFPos& b) {
    return {a.x - b.x, a.y - b.y};
}

// One quarter of the axis-aligned ellipse of radii rx, ry, refined between
// the parameters tb and ta (0 .. 1 for the quarter) until the chord lies
// within a quarter pixel of the curve.
struct SQuarter {
    float rx, ry;
    std::vector<sFPos> pts;

    sFPos at(double t) const {
        const double q = t * kPi / 2.0;
        return {float(std::cos(q) * rx), float(std::sin(q) * ry)};
    }
    // Adds the points strictly between pb and pa in curve order, so the caller pushes both ends
    // itself. With both radii 0.5 the middle lies about 0.15 from the chord and nothing is added.
    // The parameter limit bounds the recursion whatever the radii are.
    void refine(double tb, double ta, const sFPos& pb, const sFPos& pa) {
        if (ta - tb < 1.0 / 1024.0) return;
        const double tm = (ta + tb) / 2.0;
        const sFPos m = at(tm);
        const double dx = m.x - (pb.x + pa.x) / 2.0, dy = m.y - (pb.y + pa.y) / 2.0;
        if (std::sqrt(dx * dx + dy * dy) < 0.25) return;
        refine(tb, tm, pb, m);
        pts.push_back(m);
        refine(tm, ta, m, pa);
    }
};

} // namespace

bool SRotEllipse::set(const sFPos& a, const sFPos& b, const sFPos& c) {
    a0 = a;
    b0 = b;
    c0 = c;
    o1 = {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
    a1 = sub(a, o1);
    b1 = sub(b, o1);
    c1 = sub(c, o1);
    det = a1.x * c1.y - a1.y * c1.x;
    enable = !(a0 == b0) && det != 0.0f;
    if (!enable) return false;

    const double ax = a1.x, ay = a1.y, cx = c1.x, cy = c1.y;
    double a2 = ax * ax + ay * ay, b2 = cx * cx + cy * cy;
    const double d = ax * cx + ay * cy, e = ax * cy - ay * cx;
    double l, m, nn;
    // The longer of a1 and c1 is taken as a half axis, and the other half axis is solved so that
    // the end of the shorter one lies on the curve. Dividing by the longer square keeps the
    // divisor away from 0.
    if (b2 >= a2) {
        a2 = std::fabs(e * e / (b2 - d * d / b2));
        l = a2 * cx * cx / b2 + cy * cy;
        m = (a2 / b2 - 1.0) * cx * cy;
        nn = a2 * cy * cy / b2 + cx * cx;
    } else {
        b2 = std::fabs(e * e / (a2 - d * d / a2));
        l = b2 * ax * ax / a2 + ay * ay;
        m = (b2 / a2 - 1.0) * ax * ay;
        nn = b2 * ay * ay / a2 + ax * ax;
    }
    A2 = float(a2);
    B2 = float(b2);
    L = float(l);
    M = float(m);
    N = float(nn);
    // The curve is L x^2 + 2 M x y + N y^2 = A2 B2 about the centre. With a1 = (-5, 0) and c1 =
    // (0, -3), L = 9, M = 0 and N = 25, so P = 2025, Q = 225 and k1 = 3.
    P = float(double(L) * A2 * B2);
    Q = float(double(L) * N - double(M) * M);
    k1 = float(std::sqrt(double(P) / double(Q)));
    rngFY = {o1.y - k1, o1.y + k1};
    // Rows are whole pixels in 32 bits; an ellipse beyond them is none.
    if (!std::isfinite(k1) || !(L != 0.0f) || !(std::fabs(rngFY.min) < 1e9f) ||
        !(std::fabs(rngFY.max) < 1e9f)) {
        enable = false;
        return false;
    }
    rngY = {int32_t(std::floor(rngFY.min)), int32_t(std::ceil(rngFY.max))};
    return true;
}

int32_t SRotEllipse::rowIntersection(int32_t y, sFPos out[2]) const {
    if (!enable || y < rngY.min || y > rngY.max) return 0;
    const double t = double(y) - o1.y;
    // A row exactly at the half height touches the ellipse in one point; rounding in P - Q t^2
    // could otherwise give none or two.
    double disc = std::fabs(t) == double(k1) ? 0.0 : double(P) - double(Q) * t * t;
    if (disc < 0.0) return 0;
    const double u = -double(M) * t;
    const float fy = float(y);
    if (disc > 0.0) {
        const double s = std::sqrt(disc);
        out[0] = {float((u - s) / L + o1.x), fy};
        out[1] = {float((u + s) / L + o1.x), fy};
        return 2;
    }
    out[0] = {float(u / L + o1.x), fy};
    return 1;
}

int32_t SRotEllipse::outlineRows(std::vector<sFPos>& out) const {
    // More rows than any image holds is a figure nobody drew.
    if (!enable || int64_t(rngY.max) - rngY.min > (int64_t(1) << 22)) return 0;
    const size_t room = 2 * (size_t(int64_t(rngY.max) - rngY.min) + 1);
    const size_t first = out.size();
    out.reserve(first + room);
    for (int32_t y = rngY.min; y <= rngY.max && out.size() - first + 2 <= room; ++y) {
        sFPos p[2];
        const int32_t c = rowIntersection(y, p);
        for (int32_t i = 0; i < c; ++i) out.push_back(p[i]);
    }
    return int32_t(out.size() - first);
}

int32_t SRotEllipse::outlineCurve(std::vector<sFPos>& out) const {
    if (!enable) return 0;
    SQuarter q{b1.x, c1.y, {}};
    const sFPos start = q.at(0.0), end = q.at(1.0);
    q.pts.push_back(start);
    q.refine(0.0, 1.0, start, end);
    q.pts.push_back(end);
    const int32_t n = int32_t(q.pts.size());
    const size_t first = out.size();
    auto put = [&](int32_t i, float sx, float sy) {
        out.push_back({o1.x + sx * q.pts[size_t(i)].x, o1.y + sy * q.pts[size_t(i)].y});
    };
    // Each sweep leaves out its last point because the next one starts there, which gives 4 (n -
    // 1) points. The start is not repeated at the end, so whoever draws the outline has to close
    // it.
    for (int32_t i = 0; i <= n - 2; ++i) put(i, 1.0f, 1.0f);
    for (int32_t i = n - 1; i >= 1; --i) put(i, -1.0f, 1.0f);
    for (int32_t i = 0; i <= n - 2; ++i) put(i, -1.0f, -1.0f);
    for (int32_t i = n - 1; i >= 1; --i) put(i, 1.0f, -1.0f);
    return int32_t(out.size() - first);
}

bool rotEllipseOutline(std::vector<sFPos>& out, const sFPos& a0, const sFPos& b0, const sFPos& c0,
                       int32_t& count, bool curve) {
    out.clear();
    count = 0;
    SRotEllipse re;
    if (!re.set(a0, b0, c0)) return false;
    count = curve ? re.outlineCurve(out) : re.outlineRows(out);
    return true;
}
