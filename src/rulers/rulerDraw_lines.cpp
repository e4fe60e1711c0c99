#include "rulers/rulerDraw.h"

#include <algorithm>
#include <cmath>

#include "image/drawPrims.h"

void storeRulerPixel(sBGRA* dst, uint32_t col, uint32_t a) {
    dst->all = (col & 0x00FFFFFFu) | ((a & 0xFFu) << 24);
}

void drawOverlayLine(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha) {
    if (!dst.isEnable()) return;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) return;
    // The box in doubles: an end far outside would overflow a 32-bit box.
    const double x0 = std::trunc(std::min<double>(p.x, q.x)), y0 = std::trunc(std::min<double>(p.y, q.y));
    const double x1 = std::trunc(std::max<double>(p.x, q.x)) + 1,
                 y1 = std::trunc(std::max<double>(p.y, q.y)) + 1;
    if (x1 <= 0 || y1 <= 0 || x0 >= dst.m_dwWidth || y0 >= dst.m_dwHeight) return;
    // The ends cut down to a margin around the image in doubles first: the
    // line walk's own clipping works in Singles, which cannot place a
    // crossing when an end lies billions of pixels out.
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
        return;
    const sFPos a{static_cast<float>(px + t0 * dx), static_cast<float>(py + t0 * dy)};
    const sFPos b{static_cast<float>(px + t1 * dx), static_cast<float>(py + t1 * dy)};
    drawLine(dst, t0 == 0 ? p : a, t1 == 1 ? q : b, int32_t(alpha), int32_t(alpha), colour, storeRulerPixel,
             true);
}

void drawOverlayLineNoClip(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha) {
    drawLine(dst, p, q, int32_t(alpha), int32_t(alpha), colour, storeRulerPixel, false);
}
