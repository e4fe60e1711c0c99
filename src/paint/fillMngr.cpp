// Figure fills: the span writer and the box, ellipse and polygon walkers.
#include "paint/fillMngr.h"

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/patMngr.h"

namespace {

// Figures come from pointer positions and recorded events; coordinates far
// outside any image are held where whole pixels still fit 32 bits.
constexpr double kCoordLimit = 1e8;

// Held values also leave room for differences: two coordinates are at most 2e8 apart, which still
// fits 32 bits.
double holdCoord(double v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

} // namespace

// The clip is half-open. An applicable selection rectangle replaces the layer's rectangle rather
// than being intersected with it, so fillScanLine cuts again to the image it writes.
CFillMngr::CFillMngr(const SFillLimits& limits, TStroke* strokeIn, bool antiAlias)
    : stroke(strokeIn), FAntiAlias(antiAlias) {
    clipRect = {0, 0, std::max(limits.layerSize.x, 0), std::max(limits.layerSize.y, 0)};
    if (limits.maskApplies) {
        if (limits.maskHasRect) {
            clipRect = limits.maskRect;
        } else {
            // An empty selection lets nothing through.
            clipRect.x1 = 0;
            clipRect.y1 = 0;
        }
    }
    clipFRect = {float(clipRect.x0), float(clipRect.y0), float(clipRect.x1), float(clipRect.y1)};
    if (stroke != nullptr) setupStrokePutForPaper(currentPutContext(), stroke);
}

// Without the stroke's tone switch a pattern set earlier stays. The slots are chosen again here,
// so changes made to the stroke since construction take effect.
void CFillMngr::dispatchMode(const CToneMngr* tones) {
    if (stroke != nullptr && stroke->m_bUseTone) pat = tones != nullptr ? tones->getActiveTone() : nullptr;
    alphaMode = false;
    if (stroke != nullptr) setupStrokePutForPaper(currentPutContext(), stroke);
}

void CFillMngr::setPattern(const CPatObj* pattern) {
    pat = pattern;
    alphaMode = false;
}

// From here on fillScanLine accepts only images of one byte per pixel, until dispatchMode or
// setPattern switches back to colour.
void CFillMngr::setAlphaMode(uint32_t value) {
    color = value & 255u;
    alphaMode = true;
}

// fillFRect itself stays uncut, because the walkers need the figure's true edges for coverage. A
// figure from 2.3 to 7.6 against a clip from 0 to 5 gives a box at 2 of width 3; one that only
// touches the clip counts as outside.
bool CFillMngr::clipFigure() {
    const float x0 = std::max(fillFRect.x0, clipFRect.x0), y0 = std::max(fillFRect.y0, clipFRect.y0);
    const float x1 = std::min(fillFRect.x1, clipFRect.x1), y1 = std::min(fillFRect.y1, clipFRect.y1);
    initOk = x0 < x1 && y0 < y1;
    if (!initOk) {
        fillBox = {0, 0, 0, 0};
        return false;
    }
    const int32_t ix0 = Floor(x0), iy0 = Floor(y0);
    fillBox = {ix0, iy0, Ceil(x1) - ix0, Ceil(y1) - iy0};
    return true;
}

// Takes its input from the scan fields, which the walker must set for the row beforehand. The
// pixel size test comes first because the casts to TChannel and TMTC below rely on it, and the
// negated comparison also turns away a coverage that is not a number.
bool CFillMngr::fillScanLine(CDibCore& image) {
    if (!(scanFA > 0.0f) || !image.isEnable() || image.getPixelBytes() != (alphaMode ? 1 : 4)) return false;
    // The clip, and never beyond the image written.
    const int32_t cx0 = std::max(clipRect.x0, 0), cx1 = std::min(clipRect.x1, image.m_dwWidth);
    const int32_t cy1 = std::min(clipRect.y1, image.m_dwHeight);
    if (scanIY < std::max(clipRect.y0, 0) || scanIY >= cy1 || cx0 >= cx1) return false;

    // The span runs from the floor of its left end to the ceiling of its right end, exclusive: 2.3
    // to 5.6 becomes pixels 2 to 5, so n = 4.
    const double fx0 = holdCoord(scanFX0), fx1 = holdCoord(scanFX1);
    const int64_t x0 = int64_t(std::floor(fx0)), x1 = int64_t(std::ceil(fx1));
    if (x0 >= cx1 || x1 < cx0) return false;
    const int64_t n = x1 - x0;
    // The pixels written, as indexes into the span.
    const int64_t cs = std::max<int64_t>(x0, cx0) - x0, ce = std::min<int64_t>(x1, cx1) - x0;
    if (n <= 0 || cs >= ce) return false;

    // Edge coverage: an edge flatter than 45 degrees rises by s per pixel,
    // and each pixel it crosses is covered by the trapezoid under it. The
    // walk never leaves the span.
    efctArray.assign(size_t(ce - cs), 1.0f);
    // dy is the edge's x change per row. For dy = 2.5 the rise s is 0.4 and the pixels from the
    // end inwards get 0.2, 0.6 and 0.95; the last loses the small triangle above full height. At
    // 45 degrees or steeper the coverage stays 1.
    auto walkEdge = [&](float dy, bool fromLeft) {
        const double s = dy == 0.0f ? 1000.0 : 1.0 / std::fabs(double(dy));
        if (!(s < 1.0)) return;
        double a = 0.0;
        for (int64_t i = 0; a < 1.0 && i < n; ++i) {
            const double b = a + s;
            double c = a + b;
            if (b > 1.0) c -= (b - 1.0) * (b - 1.0) / s;
            const int64_t idx = fromLeft ? i : n - 1 - i;
            if (idx >= cs && idx < ce) efctArray[size_t(idx - cs)] = float(std::clamp(c / 2.0, 0.0, 1.0));
            a = b;
        }
    };
    walkEdge(scanDY0, true);
    // This runs second and overwrites, so where both ramps meet in a short span the right edge's
    // value stands.
    walkEdge(scanDY1, false);

    const double o = (stroke != nullptr ? double(stroke->getOpaque()) : 1.0) * double(scanFA);
    // End pixels count by the part the span covers: 2.3 to 5.6 gives 0.7 on the left and 0.6 on
    // the right. An end cut off by the clip gets 1, since the first or last pixel written then
    // lies inside the span.
    const double f0 = x0 < cx0 ? 1.0 : double(x0 + 1) - fx0;
    const double f1 = x1 > cx1 ? 1.0 : 1.0 - (double(x1) - fx1);
    const double o255 = alphaMode ? double(Trunc(o * 255.0)) : o * 255.0;
    auto alphaAt = [&](int64_t k) -> uint32_t {
        // Without anti-aliasing the stroke's opacity and the row's coverage drop out too: a row
        // with coverage above 0 is written at full alpha.
        if (!FAntiAlias) return 255;
        const double e = efctArray[size_t(k - cs)];
        double v;
        if (k == cs)
            v = o * f0 * e * 255.0;
        else if (k == ce - 1)
            v = o * f1 * e * 255.0;
        else
            v = o255 * e;
        return uint32_t(std::clamp<int64_t>(Trunc(v), 0, 255));
    };

    const SStrokePutSlots& slots = strokePutSlots();
    if (alphaMode) {
        auto& ch = static_cast<TChannel&>(image);
        for (int64_t k = cs; k < ce; ++k)
            slots.innerPut8(ch.seek(int32_t(x0 + k), scanIY), color, alphaAt(k));
    } else {
        auto& tc = static_cast<TMTC&>(image);
        const uint32_t col = stroke != nullptr ? stroke->m_drawColor : 0u;
        for (int64_t k = cs; k < ce; ++k) {
            const int32_t x = int32_t(x0 + k);
            slots.SetPixelEx4(tc.pixelAt(x, scanIY), x, scanIY, col, alphaAt(k));
        }
    }
    return true;
}

// ---- box ----

bool CFillMngr::initBoxFill(const sFPos& p0, const sFPos& p1) {
    // The corners name pixels, so the far side moves out by one: corners at x 2 and 5 cover 2 to
    // 6, four columns.
    fillFRect = {std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x) + 1.0f,
                 std::max(p0.y, p1.y) + 1.0f};
    return clipFigure();
}

int32_t CFillMngr::boxFill(CDibCore& image) {
    if (!initOk) return 0;
    // So steep a slope makes walkEdge do nothing; the sides are softened only by the fractional
    // span ends.
    scanDY0 = scanDY1 = 0.01f;
    scanFX0 = fillFRect.x0;
    scanFX1 = fillFRect.x1;
    // A rectangle from y 2.25 to 4.5 hands over rows 2, 3 and 4 with coverage 0.75, 1 and 0.5.
    for (int32_t r = 0; r < fillBox.h; ++r) {
        scanIY = fillBox.y + r;
        // The share of the row the rectangle covers; a rectangle cut by the
        // clip covers its first and last visible rows wholly.
        scanFA = std::min(float(scanIY + 1), fillFRect.y1) - std::max(float(scanIY), fillFRect.y0);
        fillScanLine(image);
    }
    return fillBox.h;
}

// ---- ellipse ----

bool CEllipseFiller::initEllipseFill(const sFPos& p0, const sFPos& p1) {
    // Cleared before any early return, so a failed prepare on a reused filler leaves ellipseFill
    // with nothing to draw.
    initOk = false;
    fposArray.clear();
    const sFRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x) + 1.0f,
                   std::max(p0.y, p1.y) + 1.0f};
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
        return false;
    // The ends of the horizontal diameter and the top of the vertical one, so the ellipse has no
    // tilt.
    pos0 = {r.x0, (r.y0 + r.y1) / 2.0f};
    pos1 = {r.x1, pos0.y};
    pos2 = {(r.x0 + r.x1) / 2.0f, r.y0};
    if (!re.set(pos0, pos1, pos2)) return false;
    if (re.outlineRows(fposArray) == 0) return false;
    // The width comes from the row crossings, not the ideal figure. For corners (0, 0) and (8, 8)
    // the widest rows run from about 0.03 to 8.97, not 0 to 9.
    rngX = {fposArray[0].x, fposArray[0].x};
    for (const sFPos& p : fposArray) {
        rngX.min = std::min(rngX.min, p.x);
        rngX.max = std::max(rngX.max, p.x);
    }
    fillFRect = {rngX.min, re.rngFY.min, rngX.max, re.rngFY.max};
    const int32_t bx = Floor(holdCoord(rngX.min)), by = Floor(holdCoord(re.rngFY.min));
    fillBoxNC = {bx, by, Ceil(holdCoord(rngX.max)) - bx, Ceil(holdCoord(re.rngFY.max)) - by};
    if (!clipFigure()) return false;
    if (version == 0) fillBoxNC = fillBox;
    return true;
}

int32_t CEllipseFiller::ellipseFill(CDibCore& image) {
    if (!initOk || fposArray.empty()) return 0;
    struct SRowSpan {
        float x0, x1;
    };
    // Two neighbouring points with equal y form a row's span; a lone point is a row that just
    // touches the ellipse and becomes a span of no width.
    std::vector<SRowSpan> rows;
    rows.reserve(fposArray.size() / 2 + 1);
    for (size_t i = 0; i < fposArray.size();) {
        const sFPos& p = fposArray[i];
        if (i + 1 < fposArray.size() && fposArray[i + 1].y == p.y) {
            rows.push_back({p.x, fposArray[i + 1].x});
            i += 2;
        } else {
            rows.push_back({p.x, p.x});
            i += 1;
        }
    }
    // A vertical range from 1.25 to 8.5 gives 0.75 for the first row and 0.5 for the last.
    const float firstCov = (std::floor(re.rngFY.min) + 1.0f) - re.rngFY.min;
    const float lastCov = 1.0f - (std::ceil(re.rngFY.max) - re.rngFY.max);
    const double a = fillBoxNC.w / 2.0, b = fillBoxNC.h / 2.0;
    const int32_t firstRow = Floor(fposArray[0].y);
    int32_t handed = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        scanIY = firstRow + int32_t(r);
        // The outline's last row can be a single point on the lower edge of
        // the figure's box; nothing is written outside the update box.
        if (scanIY < fillBox.y || scanIY >= fillBox.y + fillBox.h) continue;
        scanFX0 = rows[r].x0;
        scanFX1 = rows[r].x1;
        scanFA = r == 0 ? firstCov : (r + 1 == rows.size() ? lastCov : 1.0f);
        // The slope follows from the ellipse equation at t rows from the box's middle: with a =
        // 10, b = 5 and t = -3, h is 4 and k is -1.5. Rounded or clipped boxes can put a row at or
        // beyond the curve's end, where h = 0.1 avoids dividing by 0 and gives a very flat edge.
        const double t = double(scanIY - fillBoxNC.y) - b;
        const double hh = b * b - t * t;
        const double h = hh > 0.0 ? std::sqrt(hh) : 0.1;
        double k = b > 0.0 ? a * t / (b * h) : 10.0;
        if (k == 0.0) k = 0.1;
        scanDY0 = float(-k);
        scanDY1 = float(k);
        fillScanLine(image);
        ++handed;
    }
    return handed;
}

// ---- polygon ----

bool CPolygonFiller::initPolygonFill(const sFPos* points, int32_t count) {
    initOk = false;
    fPosArray.clear();
    edgeArray.clear();
    if (points == nullptr || count < 3) return false;
    fPosArray.assign(points, points + count);
    sFRect b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const sFPos& p : fPosArray) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    // The added pixel also keeps the box of a perfectly flat polygon from being empty.
    fillFRect = {b.x0, b.y0, b.x1 + 1.0f, b.y1 + 1.0f};
    xRng = {Floor(holdCoord(fillFRect.x0)), Ceil(holdCoord(fillFRect.x1))};
    edgeArray.reserve(fPosArray.size());
    return clipFigure();
}

int32_t CPolygonFiller::polygonFill(CDibCore& image) {
    if (!initOk) return 0;
    const int32_t n = int32_t(fPosArray.size());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
    // Vertices are visited from top to bottom, so each one enters the edge list work once; equal
    // heights keep their input order, which makes the result repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t p, int32_t q) { return fPosArray[size_t(p)].y < fPosArray[size_t(q)].y; });
    const double minY = fPosArray[size_t(order.front())].y, maxY = fPosArray[size_t(order.back())].y;
    // Rows are sampled at their centres. A polygon from y 2.3 to 5.2 is walked over rows 2 to 4,
    // whose centres 2.5 to 4.5 lie inside it.
    const int64_t yFirst = std::max<int64_t>(int64_t(std::ceil(holdCoord(minY - 0.5))), clipRect.y0);
    const int64_t yLast = std::min<int64_t>(int64_t(std::floor(holdCoord(maxY - 0.5))), clipRect.y1);

    edgeArray.clear();
    auto removeEdge = [&](int32_t id) {
        for (size_t i = 0; i < edgeArray.size(); ++i)
            if (edgeArray[i].first == id) {
                edgeArray.erase(edgeArray.begin() + std::ptrdiff_t(i));
                return;
            }
    };
    int32_t next = 0, rowsDone = 0;
    for (int64_t y = yFirst; y <= yLast; ++y) {
        const double line = double(y) + 0.5;
        // On the first row this also takes in vertices above the clip, so edges that began there
        // are entered with their x at the current row centre.
        while (next < n && line >= fPosArray[size_t(order[size_t(next)])].y) {
            const int32_t v = order[size_t(next++)];
            const int32_t prev = (v + n - 1) % n, succ = (v + 1) % n;
            // The edge prev -> v (known by prev) and the edge v -> succ (by v).
            const int32_t ends[2][2] = {{prev, prev}, {succ, v}};
            for (const auto& e : ends) {
                const sFPos& far = fPosArray[size_t(e[0])];
                const sFPos& up = fPosArray[size_t(v)];
                // The previous row centre is y - 0.5. With y = 4 and a vertex at 4.2, a far end at
                // 3.0 means the edge ends here, one at 9 means it starts, and one at 3.9 means it
                // crosses no row centre and is skipped. A starting edge has far.y above up.y, so
                // the slope never divides by 0.
                if (double(y) - 0.5 >= far.y) {
                    removeEdge(e[1]);
                } else if (far.y > line) {
                    const float slope = (far.x - up.x) / (far.y - up.y);
                    edgeArray.push_back({float((line - up.y) * slope + up.x), slope, e[1]});
                }
            }
        }
        // Sorted again on each row because crossing edges swap places, and the pairing below needs
        // them from left to right.
        std::stable_sort(edgeArray.begin(), edgeArray.end(),
                         [](const SEdge& p, const SEdge& q) { return p.x < q.x; });
        scanIY = int32_t(y);
        scanFA = 1.0f;
        for (size_t i = 0; i + 1 < edgeArray.size(); i += 2) {
            const SEdge& l = edgeArray[i];
            const SEdge& r = edgeArray[i + 1];
            if (l.x < r.x) {
                scanFX0 = l.x;
                scanFX1 = r.x;
                scanDY0 = l.dx;
                scanDY1 = r.dx;
                fillScanLine(image);
            }
        }
        // Moves the edges to the next row centre. This must follow the fill and precede the next
        // row's new edges, whose x is already computed for that row.
        for (SEdge& e : edgeArray) e.x += e.dx;
        ++rowsDone;
    }
    return rowsDone;
}
