// Lines, anti-aliased lines, inscribed circles and box outlines on 32-bit
// images.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "image/drawPrims.h"
#include "image/drawPrims_util.h"

namespace {

using drawprims::truncInt;
using drawprims::truncInt32;

// v + d * i div n, truncating towards zero; the product of two 32-bit
// differences needs more than 64 bits.
inline int64_t lerpStep(int64_t v, int64_t d, int64_t i, int64_t n) {
    return v + static_cast<int64_t>(static_cast<__int128>(d) * i / n);
}

inline bool inside(const CDibCore& img, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < img.m_dwWidth && y < img.m_dwHeight;
}

// The first i in lo .. hi for which pred holds, pred being false up to some
// point and true from there on; hi + 1 when it never holds.
template <class Pred> int64_t firstTrue(int64_t lo, int64_t hi, Pred&& pred) {
    int64_t a = lo, b = hi + 1;
    while (a < b) {
        const int64_t m = a + (b - a) / 2;
        if (pred(m))
            b = m;
        else
            a = m + 1;
    }
    return a;
}

// Narrows [lo, hi] to the steps i at which v + d * i div n lies in
// 0 .. limit - 1. The coordinate is monotone in i, so those steps are one run.
void narrowSteps(int64_t& lo, int64_t& hi, int64_t v, int64_t d, int64_t n, int64_t limit) {
    if (lo > hi) return;
    auto at = [&](int64_t i) { return lerpStep(v, d, i, n); };
    if (d >= 0) {
        lo = firstTrue(lo, hi, [&](int64_t i) { return at(i) >= 0; });
        hi = firstTrue(lo, hi, [&](int64_t i) { return at(i) >= limit; }) - 1;
    } else {
        lo = firstTrue(lo, hi, [&](int64_t i) { return at(i) < limit; });
        hi = firstTrue(lo, hi, [&](int64_t i) { return at(i) < 0; }) - 1;
    }
}

// drawLine in 64 bits, so that box edges near the 32-bit limits cannot wrap.
// Only the steps that land inside the image are walked, however long the line.
void drawLine64(TMTC& img, int64_t x0, int64_t y0, int64_t a0, int64_t x1, int64_t y1, int64_t a1,
                uint32_t colour, fptrPixelPut4core put) {
    if (!img.isEnable() || put == nullptr) return;
    const int64_t dx = x1 - x0, dy = y1 - y0, da = a1 - a0;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) {
        if (inside(img, x0, y0))
            put(img.pixelAt(static_cast<int32_t>(x0), static_cast<int32_t>(y0)), colour,
                static_cast<uint32_t>(a0));
        return;
    }
    int64_t lo = 0, hi = n;
    narrowSteps(lo, hi, x0, dx, n, img.m_dwWidth);
    narrowSteps(lo, hi, y0, dy, n, img.m_dwHeight);
    for (int64_t i = lo; i <= hi; ++i) {
        const int64_t x = lerpStep(x0, dx, i, n), y = lerpStep(y0, dy, i, n);
        if (!inside(img, x, y)) continue;
        put(img.pixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)), colour,
            static_cast<uint32_t>(lerpStep(a0, da, i, n)));
    }
}

// True when the segment p0-p1 meets the closed rectangle [x0, x1] x [y0, y1]
// (clipping of the segment's parameter against each side).
bool segmentMeetsRect(sFPos p0, sFPos p1, double x0, double y0, double x1, double y1) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    auto side = [&](double p, double q) {
        // p * t <= q must hold.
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

enum class Side { Left, Top, Right, Bottom };

// Moves P, an end point outside the image, onto the border line the segment
// from Q crosses first coming from P.
void clipEnd(float w, float h, sFPos& P, const sFPos& Q) {
    const float r = w - 1.0f, b = h - 1.0f;
    Side side;
    const bool yIn = 0.0f <= P.y && P.y <= h, xIn = 0.0f <= P.x && P.x <= w;
    if (P.x < 0.0f && yIn)
        side = Side::Left;
    else if (P.y < 0.0f && xIn)
        side = Side::Top;
    else if (P.x >= w && yIn)
        side = Side::Right;
    else if (P.y >= h && xIn)
        side = Side::Bottom;
    else {
        // Beyond a corner: the segment's slope against the slope to the
        // corner tells which of the two sides it passes first. A vertical
        // segment can only pass the horizontal side.
        const bool upper = P.y < 0.0f, left = P.x < 0.0f;
        if (Q.x == P.x) {
            side = upper ? Side::Top : Side::Bottom;
        } else {
            const float k = (Q.y - P.y) / (Q.x - P.x);
            if (upper && left)
                side = k >= P.y / P.x ? Side::Left : Side::Top;
            else if (upper)
                side = k <= P.y / (P.x - r) ? Side::Right : Side::Top;
            else if (!left)
                side = k >= (P.y - b) / (P.x - r) ? Side::Right : Side::Bottom;
            else
                side = k <= (b - P.y) / -P.x ? Side::Left : Side::Bottom;
        }
    }
    sFPos e0{0.0f, 0.0f}, e1{0.0f, 0.0f};
    switch (side) {
    case Side::Left:
        e0 = {0.0f, 0.0f}, e1 = {0.0f, b};
        break;
    case Side::Right:
        e0 = {r, 0.0f}, e1 = {r, b};
        break;
    case Side::Top:
        e0 = {0.0f, 0.0f}, e1 = {r, 0.0f};
        break;
    case Side::Bottom:
        e0 = {0.0f, b}, e1 = {r, b};
        break;
    }
    sFPos hit;
    if (linesIntersect(hit, P, Q, e0, e1)) {
        P = hit;
        return;
    }
    // Parallel to the side: onto that side's line.
    switch (side) {
    case Side::Left:
        P = {P.x, 0.0f};
        break;
    case Side::Right:
        P = {r, P.y};
        break;
    case Side::Top:
        P = {0.0f, P.y};
        break;
    case Side::Bottom:
        P = {P.x, b};
        break;
    }
}

bool outsideRect(const sFPos& p, float w, float h) {
    return !(0.0f <= p.x && p.x <= w && 0.0f <= p.y && p.y <= h);
}

// Coordinates beyond this are not lines any image shows; they keep the 16.16
// walk inside 64 bits.
constexpr double kMaxPenCoord = 1099511627776.0;

// The older pen's walk. weight(f, step) gives the two alphas of a step, f the
// fraction byte of the minor position (only used with antialias).
template <class Weights>
void penLine(TMTC& img, double x0, double y0, double x1, double y1, bool antialias, uint32_t colour,
             Weights&& weights) {
    if (!img.isEnable()) return;
    for (double v : {x0, y0, x1, y1})
        if (!(std::fabs(v) <= kMaxPenCoord)) return;
    const bool xMajor = std::fabs(x1 - x0) > std::fabs(y1 - y0);
    double ma0 = xMajor ? x0 : y0, mi0 = xMajor ? y0 : x0;
    double ma1 = xMajor ? x1 : y1, mi1 = xMajor ? y1 : x1;
    bool reversed = false;
    if (ma1 < ma0) {
        std::swap(ma0, ma1);
        std::swap(mi0, mi1);
        reversed = true;
    }
    const double majorDiff = ma1 - ma0;
    const int64_t step = majorDiff == 0.0 ? 0 : truncInt((mi1 - mi0) / (majorDiff + 1.0) * 65536.0);
    const int64_t pos0 = truncInt(mi0 * 65536.0);
    const int64_t first = truncInt(ma0), last = truncInt(ma1);
    const int64_t limit = xMajor ? img.m_dwWidth : img.m_dwHeight;
    const int64_t from = std::max<int64_t>(first, 0), to = std::min<int64_t>(last, limit - 1);
    for (int64_t m = from; m <= to; ++m) {
        const int64_t k = m - first;
        const int64_t pos = pos0 + step * k;
        // Floor, so positions left of 0 stay left of the image.
        const int64_t minor = pos >> 16;
        const int32_t f = static_cast<int32_t>((pos >> 8) & 255);
        uint32_t aMain, aNext;
        weights(antialias ? f : 0, k, majorDiff, reversed, aMain, aNext);
        auto plot = [&](int64_t mi, uint32_t a) {
            const int64_t x = xMajor ? m : mi, y = xMajor ? mi : m;
            if (inside(img, x, y)) img.setColor(static_cast<int32_t>(x), static_cast<int32_t>(y), colour, a);
        };
        plot(minor, aMain);
        if (antialias) plot(minor + 1, aNext);
    }
}

// The circle's inside run on a row dy from the centre, clipped to the box's
// columns: false when the row holds none.
bool circleRun(int64_t dy, int64_t r2, int64_t cx, int64_t colFirst, int64_t colLast, int64_t& a,
               int64_t& b) {
    const int64_t rem = r2 - dy * dy;
    if (rem < 0) return false;
    int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(rem)));
    while (s * s > rem) --s;
    while ((s + 1) * (s + 1) <= rem) ++s;
    a = std::max(cx - s, colFirst);
    b = std::min(cx + s, colLast);
    return a <= b;
}

} // namespace

void drawLine(TMTC& img, int32_t x0, int32_t y0, int32_t a0, int32_t x1, int32_t y1, int32_t a1,
              uint32_t colour, fptrPixelPut4core put) {
    drawLine64(img, x0, y0, a0, x1, y1, a1, colour, put);
}

void drawLine(TMTC& img, sFPos p0, sFPos p1, int32_t a0, int32_t a1, uint32_t colour, fptrPixelPut4core put,
              bool clip) {
    if (!img.isEnable() || put == nullptr) return;
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) return;
    if (clip) {
        p0 = {std::trunc(p0.x), std::trunc(p0.y)};
        p1 = {std::trunc(p1.x), std::trunc(p1.y)};
        // Every pixel of the walk lies within a pixel of the segment; one
        // that misses the image by more would only have its ends moved onto
        // the border lines, and leave a stray dot there.
        const double w = img.m_dwWidth, h = img.m_dwHeight;
        if (!segmentMeetsRect(p0, p1, -1.0, -1.0, w, h)) return;
        clippingLine(img, p0, p1);
    }
    drawLine64(img, truncInt32(p0.x), truncInt32(p0.y), a0, truncInt32(p1.x), truncInt32(p1.y), a1, colour,
               put);
}

void clippingLine(const CDibCore& img, sFPos& p0, sFPos& p1) {
    const float w = static_cast<float>(img.m_dwWidth), h = static_cast<float>(img.m_dwHeight);
    if (outsideRect(p0, w, h)) clipEnd(w, h, p0, p1);
    if (outsideRect(p1, w, h)) clipEnd(w, h, p1, p0);
}

void drawAALine(TMTC& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t alpha,
                fptrPixelPut4core put) {
    if (!img.isEnable() || put == nullptr) return;
    const int64_t w = img.m_dwWidth, h = img.m_dwHeight;
    auto plot = [&](int64_t x, int64_t y, int64_t a) {
        if (inside(img, x, y))
            put(img.pixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)), colour,
                static_cast<uint32_t>(a));
    };
    if (x0 == x1) {
        if (x0 < 0 || x0 >= w) return;
        const int64_t from = std::max<int64_t>(std::min(y0, y1), 0),
                      to = std::min<int64_t>(std::max(y0, y1), h - 1);
        for (int64_t y = from; y <= to; ++y) plot(x0, y, alpha);
        return;
    }
    if (y0 == y1) {
        if (y0 < 0 || y0 >= h) return;
        const int64_t from = std::max<int64_t>(std::min(x0, x1), 0),
                      to = std::min<int64_t>(std::max(x0, x1), w - 1);
        for (int64_t x = from; x <= to; ++x) plot(x, y0, alpha);
        return;
    }
    const bool xMajor = std::llabs(int64_t(x1) - x0) >= std::llabs(int64_t(y1) - y0);
    int64_t M0 = xMajor ? x0 : y0, m0 = xMajor ? y0 : x0;
    int64_t M1 = xMajor ? x1 : y1, m1 = xMajor ? y1 : x1;
    if (M1 < M0) {
        std::swap(M0, M1);
        std::swap(m0, m1);
    }
    auto plotMm = [&](int64_t M, int64_t m, int64_t a) {
        if (xMajor)
            plot(M, m, a);
        else
            plot(m, M, a);
    };
    const int64_t D = M1 - M0, dm = std::llabs(m1 - m0), sgn = m1 > m0 ? 1 : -1;
    const int64_t majorLimit = xMajor ? w : h;
    plotMm(M0, m0, alpha);
    // The walk between the ends, started where it reaches the image: after k
    // steps the error has grown by k * dm, and the minor coordinate has moved
    // once for every D of it.
    const int64_t from = std::max<int64_t>(M0 + 1, 0), to = std::min<int64_t>(M1 - 1, majorLimit - 1);
    if (from <= to) {
        const __int128 total = static_cast<__int128>(from - M0) * dm;
        int64_t minor = m0 + sgn * static_cast<int64_t>(total / D);
        int64_t e = static_cast<int64_t>(total % D);
        for (int64_t M = from; M <= to; ++M) {
            const int64_t share = static_cast<int64_t>(static_cast<__int128>(alpha) * e / D);
            plotMm(M, minor, alpha - share);
            plotMm(M, minor + sgn, share);
            e += dm;
            if (e >= D) {
                minor += sgn;
                e -= D;
            }
        }
    }
    plotMm(M1, m1, alpha);
}

void DrawLine(TMTC& img, float x0, float y0, float x1, float y1, uint32_t colour, bool antialias) {
    penLine(img, x0, y0, x1, y1, antialias, colour,
            [](int32_t f, int64_t, double, bool, uint32_t& aMain, uint32_t& aNext) {
                aMain = static_cast<uint32_t>(255 - f);
                aNext = static_cast<uint32_t>(f);
            });
}

void DrawALine(TMTC& img, float x0, float y0, float opacity0, float x1, float y1, float opacity1,
               uint32_t colour, bool antialias) {
    const double o0 = opacity0, o1 = opacity1;
    penLine(img, x0, y0, x1, y1, antialias, colour,
            [&](int32_t f, int64_t k, double majorDiff, bool reversed, uint32_t& aMain, uint32_t& aNext) {
                // The opacity travels with the walk, which starts at the end
                // with the smaller major coordinate.
                const double start = reversed ? o1 : o0, end = reversed ? o0 : o1;
                const double op = start + (end - start) / (majorDiff + 1.0) * double(k);
                auto weight = [](double v) {
                    const int64_t a = truncInt(v);
                    return static_cast<uint32_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
                };
                if (antialias) {
                    aMain = weight((255 - f) * op);
                    aNext = weight(f * op);
                } else {
                    aMain = weight(op * 255.0);
                    aNext = 0;
                }
            });
}

void drawCircle(TMTC& img, const sBox& box, uint32_t colour, bool fill) {
    if (!img.isEnable() || box.w < 0 || box.h < 0) return;
    const int64_t rx = box.w >> 1, ry = box.h >> 1;
    const int64_t cx = int64_t(box.x) + rx, cy = int64_t(box.y) + ry;
    const int64_t r2 = rx * ry;
    const int64_t colFirst = box.x, colLast = int64_t(box.x) + box.w;
    const int64_t top = box.y, bottom = int64_t(box.y) + box.h;
    const int64_t w = img.m_dwWidth, h = img.m_dwHeight;
    auto store = [&](int64_t y, int64_t from, int64_t to) {
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, w - 1);
        for (int64_t x = from; x <= to; ++x)
            img.pixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y))->all = colour;
    };
    // One row of a half; prev is the row walked just before it (the one
    // nearer the box edge), or none for the first row of the walk.
    auto drawRow = [&](int64_t y, bool hasPrev, int64_t prevY) {
        int64_t a, b;
        if (!circleRun(y - cy, r2, cx, colFirst, colLast, a, b)) return;
        int64_t pa, pb;
        if (fill || !hasPrev || !circleRun(prevY - cy, r2, cx, colFirst, colLast, pa, pb)) {
            store(y, a, b);
            return;
        }
        // The ends, and what sticks out beyond the previous row's run.
        store(y, a, std::max(a, std::min(b, pa - 1)));
        store(y, std::max(a, std::min(b, pb + 1)), b);
    };
    // Upper half, top row down to the row above the centre.
    for (int64_t y = std::max<int64_t>(top, 0); y <= std::min<int64_t>(cy - 1, h - 1); ++y)
        drawRow(y, y > top, y - 1);
    // Lower half, bottom row up to the centre row.
    for (int64_t y = std::min<int64_t>(bottom, h - 1); y >= std::max<int64_t>(cy, 0); --y)
        drawRow(y, y < bottom, y + 1);
}

void frameBox(TMTC& img, const sBox& box, uint32_t colour1, uint32_t colour2, uint32_t alpha,
              fptrPixelPut4core put) {
    if (box.w <= 0 || box.h <= 0) return;
    const int64_t x = box.x, y = box.y, r = int64_t(box.x) + box.w - 1, b = int64_t(box.y) + box.h - 1;
    const int64_t a = alpha;
    if (box.h == 1) {
        drawLine64(img, x, y, a, r, y, a, colour1, put);
        return;
    }
    if (box.w == 1) {
        drawLine64(img, x, y, a, x, b, a, colour1, put);
        return;
    }
    drawLine64(img, x, y, a, r - 1, y, a, colour1, put);
    drawLine64(img, x, b, a, x, y + 1, a, colour1, put);
    drawLine64(img, r, y, a, r, b - 1, a, colour2, put);
    drawLine64(img, r, b, a, x + 1, b, a, colour2, put);
}

void frameBox(TMTC& img, const sBox& box, uint32_t colour, uint32_t alpha, fptrPixelPut4core put) {
    frameBox(img, box, colour, colour, alpha, put);
}

void drawBox(TMTC& img, const sBox& box, uint32_t colour, uint32_t alpha) {
    frameBox(img, box, colour, colour, alpha, pixelPutAlpha);
}

void drawBox(TMTC& img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t alpha) {
    frameBox(img, sBox{x, y, w, h}, colour, colour, alpha, pixelPutAlpha);
}

void drawBox(TMTC& img, const sBox& box, uint32_t colour, uint32_t colour2, uint32_t alpha) {
    frameBox(img, box, colour, colour2, alpha, pixelPutAlpha);
}

void drawEdge(TMTC& img, uint32_t colour1, uint32_t colour2, uint32_t alpha) {
    frameBox(img, sBox{0, 0, img.m_dwWidth, img.m_dwHeight}, colour1, colour2, alpha, pixelPutAlpha);
}

void drawTextBox(TMTC& img, const sBox& box, uint32_t fill, uint32_t frame, uint32_t alpha) {
    img.fillBoxC(box, fill);
    drawBox(img, box, frame, alpha);
}
