#include "rulers/rulerDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/drawPrims.h"

namespace {

// Whether the segment p0-p1 meets the closed rectangle [x0, x1] x [y0, y1].
bool segmentMeetsRect(sFPos p0, sFPos p1, double x0, double y0, double x1, double y1) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    auto side = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return side(-dx, double(p0.x) - x0) && side(dx, x1 - p0.x) && side(-dy, double(p0.y) - y0) &&
           side(dy, y1 - p0.y) && t0 <= t1;
}

// The one-pixel walk of the image library's line between whole-pixel ends,
// pixel for pixel: pixel i of n = max(|dx|, |dy|) lies at (x0 + dx * i div n,
// y0 + dy * i div n), divisions truncating. The quotients advance by
// remainders instead of a division per pixel, and level and upright lines
// are plain runs. The ends lie near the image (the caller cut them to it).
void walk(TMTC& img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t value) {
    const int64_t W = img.m_dwWidth, H = img.m_dwHeight;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    if (dy == 0) {
        if (y0 < 0 || y0 >= H) return;
        const int64_t a = std::max<int64_t>(std::min(x0, x1), 0),
                      b = std::min<int64_t>(std::max(x0, x1), W - 1);
        if (a > b) return;
        uint32_t* row = &img.pixelAt(static_cast<int32_t>(a), static_cast<int32_t>(y0))->all;
        std::fill(row, row + (b - a + 1), value);
        return;
    }
    if (dx == 0) {
        if (x0 < 0 || x0 >= W) return;
        const int64_t a = std::max<int64_t>(std::min(y0, y1), 0),
                      b = std::min<int64_t>(std::max(y0, y1), H - 1);
        for (int64_t y = a; y <= b; ++y)
            img.pixelAt(static_cast<int32_t>(x0), static_cast<int32_t>(y))->all = value;
        return;
    }
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy), n = std::max(ax, ay);
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int64_t qx = 0, rx = 0, qy = 0, ry = 0;
    for (int64_t i = 0; i <= n; ++i) {
        const int64_t x = x0 + sx * qx, y = y0 + sy * qy;
        if (x >= 0 && y >= 0 && x < W && y < H)
            img.pixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y))->all = value;
        rx += ax;
        if (rx >= n) rx -= n, ++qx;
        ry += ay;
        if (ry >= n) ry -= n, ++qy;
    }
}

} // namespace

void storeRulerPixel(sBGRA* dst, uint32_t col, uint32_t a) {
    dst->all = (col & 0x00FFFFFFu) | ((a & 0xFFu) << 24);
}

namespace {

// The whole-pixel ends of an overlay line, as the walk takes them; false
// when nothing of it can show.
bool clipForWalk(const TMTC& dst, const sFPos& p, const sFPos& q, int64_t out[4]) {
    if (!dst.isEnable()) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
        return false;
    // The box in doubles: an end far outside would overflow a 32-bit box.
    const double x0 = std::trunc(std::min<double>(p.x, q.x)), y0 = std::trunc(std::min<double>(p.y, q.y));
    const double x1 = std::trunc(std::max<double>(p.x, q.x)) + 1,
                 y1 = std::trunc(std::max<double>(p.y, q.y)) + 1;
    if (x1 <= 0 || y1 <= 0 || x0 >= dst.m_dwWidth || y0 >= dst.m_dwHeight) return false;
    // The ends cut down to a margin around the image in doubles first: the
    // border clipping below works in Singles, which cannot place a crossing
    // when an end lies billions of pixels out.
    double t0 = 0, t1 = 1;
    const double px = p.x, py = p.y, dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    auto side = [&](double den, double num) {
        // den * t <= num must hold.
        if (den == 0) return num >= 0;
        const double t = num / den;
        if (den < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    constexpr double m = 2;
    if (!side(-dx, px + m) || !side(dx, dst.m_dwWidth - 1 + m - px) || !side(-dy, py + m) ||
        !side(dy, dst.m_dwHeight - 1 + m - py))
        return false;
    sFPos e0 = t0 == 0 ? p : sFPos{static_cast<float>(px + t0 * dx), static_cast<float>(py + t0 * dy)};
    sFPos e1 = t1 == 1 ? q : sFPos{static_cast<float>(px + t1 * dx), static_cast<float>(py + t1 * dy)};
    // Then as the library's clipped line: whole-pixel ends, a segment that
    // does not come within a pixel of the image skipped, ends outside moved
    // onto the border lines.
    e0 = {std::trunc(e0.x), std::trunc(e0.y)};
    e1 = {std::trunc(e1.x), std::trunc(e1.y)};
    if (!segmentMeetsRect(e0, e1, -1.0, -1.0, dst.m_dwWidth, dst.m_dwHeight)) return false;
    clippingLine(dst, e0, e1);
    if (!std::isfinite(e0.x) || !std::isfinite(e0.y) || !std::isfinite(e1.x) || !std::isfinite(e1.y))
        return false;
    out[0] = static_cast<int64_t>(e0.x), out[1] = static_cast<int64_t>(e0.y);
    out[2] = static_cast<int64_t>(e1.x), out[3] = static_cast<int64_t>(e1.y);
    return true;
}

uint32_t pixelValue(uint32_t colour, uint32_t alpha) {
    return (colour & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
}

} // namespace

void drawOverlayLine(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha) {
    int64_t e[4];
    if (clipForWalk(dst, p, q, e)) walk(dst, e[0], e[1], e[2], e[3], pixelValue(colour, alpha));
}

TOverlayLineBatch::TOverlayLineBatch(TMTC& dst, uint32_t colour, uint32_t alpha)
    : FDst(dst), FValue(pixelValue(colour, alpha)) {}

TOverlayLineBatch::~TOverlayLineBatch() {
    flush();
}

void TOverlayLineBatch::add(const sFPos& p, const sFPos& q) {
    int64_t e[4];
    if (!clipForWalk(FDst, p, q, e)) return;
    // A line steeper than a diagonal takes a new row at every pixel: walked
    // whole, one after the other, the lines of a dense field would each
    // sweep the image and miss the cache (and the page table) at every
    // pixel. They wait for flush, which walks them a band of rows at a time.
    // Flatter lines stay on a row for a run of pixels and are walked now.
    if (std::llabs(e[3] - e[1]) > std::llabs(e[2] - e[0]))
        FLines.push_back({e[0], e[1], e[2], e[3]});
    else
        walk(FDst, e[0], e[1], e[2], e[3], FValue);
}

void TOverlayLineBatch::flush() {
    const int64_t W = FDst.m_dwWidth, H = FDst.m_dwHeight;
    constexpr int64_t kBand = 32;
    auto put = [&](int64_t x, int64_t y) {
        if (x >= 0 && x < W && y >= 0 && y < H)
            FDst.pixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y))->all = FValue;
    };
    for (int64_t top = 0; top < H && !FLines.empty(); top += kBand) {
        const int64_t bottom = std::min(top + kBand, H) - 1;
        for (const auto& l : FLines) {
            const int64_t x0 = l[0], y0 = l[1], dx = l[2] - l[0], dy = l[3] - l[1];
            const int64_t ya = std::max(std::min(y0, l[3]), top), yb = std::min(std::max(y0, l[3]), bottom);
            if (ya > yb) continue;
            const int64_t ax = std::llabs(dx), ay = std::llabs(dy), n = std::max(ax, ay);
            const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
            // The band's rows as offsets k = |y - y0| along the line.
            const int64_t ka = sy > 0 ? ya - y0 : y0 - yb, kb = sy > 0 ? yb - y0 : y0 - ya;
            // Step i of the single-line walk lies at (x0 + sx * (ax * i div n),
            // y0 + sy * (ay * i div n)); the steps whose row offset lies in
            // ka .. kb are one run.
            const int64_t first = (ka * n + ay - 1) / ay,
                          last = std::min(n, ((kb + 1) * n + ay - 1) / ay - 1);
            int64_t qx = ax * first / n, rx = ax * first % n, qy = ay * first / n, ry = ay * first % n;
            for (int64_t i = first; i <= last; ++i) {
                put(x0 + sx * qx, y0 + sy * qy);
                rx += ax;
                if (rx >= n) rx -= n, ++qx;
                ry += ay;
                if (ry >= n) ry -= n, ++qy;
            }
        }
    }
    FLines.clear();
}

void drawOverlayLineNoClip(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha) {
    drawLine(dst, p, q, int32_t(alpha), int32_t(alpha), colour, storeRulerPixel, false);
}
