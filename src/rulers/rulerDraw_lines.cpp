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
    drawLine(dst, p, q, int32_t(alpha), int32_t(alpha), colour, storeRulerPixel, true);
}

void drawOverlayLineNoClip(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha) {
    drawLine(dst, p, q, int32_t(alpha), int32_t(alpha), colour, storeRulerPixel, false);
}
