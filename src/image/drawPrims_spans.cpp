// Anti-aliased spans, polygons and thick lines on 8-bit channels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/drawPrims.h"
#include "image/drawPrims_util.h"

namespace {

using drawprims::clampI64;
using drawprims::clampOpacity;
using drawprims::truncInt;
using drawprims::truncInt32;

// Beyond any image; keeps the 64ths of a pixel far inside 64 bits.
constexpr double kMaxSpanCoord = 1073741824.0;

bool spanCoordOk(double v) {
    return std::fabs(v) <= kMaxSpanCoord;
}

// How many of the 64 positions s .. s + 63 of a pixel lie strictly within h
// of c (all in 64ths of a pixel).
inline int32_t spanShare(int64_t s, int64_t c, int64_t h) {
    if (h <= 0) return 0;
    const int64_t lo = std::max(s, c - h + 1);
    const int64_t hi = std::min(s + 63, c + h - 1);
    return hi >= lo ? static_cast<int32_t>(hi - lo + 1) : 0;
}

// The byte at position pos of line `line`: a row (pos = x) or, vertical, a
// column (pos = y). Callers keep both inside the channel.
inline uint8_t* spanPixel(TChannel& ch, bool vertical, int32_t line, int32_t pos) {
    return vertical ? ch.seek(line, pos) : ch.seek(pos, line);
}

// Clips pixel positions first .. last of a line of `limit` pixels; false when
// none remains.
inline bool clipSpan(int64_t& first, int64_t& last, int32_t limit) {
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, int64_t(limit) - 1);
    return first <= last;
}

// A centred span raised through the channel dab put.
void exDrawAntiLine(TChannel& ch, bool vertical, float opacity, float halfWidth, int32_t line, float centre) {
    if (!ch.isEnable()) return;
    const int32_t lineLimit = vertical ? ch.m_dwWidth : ch.m_dwHeight;
    const int32_t posLimit = vertical ? ch.m_dwHeight : ch.m_dwWidth;
    if (line < 0 || line >= lineLimit) return;
    const double c = centre, hw = halfWidth;
    if (!spanCoordOk(c) || !spanCoordOk(hw)) return;
    const int64_t full = truncInt(255.0 * clampOpacity(opacity));
    const int64_t H = truncInt(64.0 * hw), C = truncInt(64.0 * c);
    int64_t first = truncInt(c - hw), last = truncInt(c + hw);
    if (!clipSpan(first, last, posLimit)) return;
    const fptrChannelDabPut dabPut = getChannelDabPut();
    for (int64_t p = first; p <= last; ++p) {
        const int64_t a = full * spanShare(64 * p, C, H) / 64;
        const int32_t pos = static_cast<int32_t>(p);
        if (*spanPixel(ch, vertical, line, pos) < a) {
            if (vertical)
                dabPut(ch, line, pos, 255u, static_cast<uint32_t>(a));
            else
                dabPut(ch, pos, line, 255u, static_cast<uint32_t>(a));
        }
    }
}

// The span from lo to hi, stored (or raised, in max mode) directly.
void qs61DrawAntiLine(TChannel& ch, bool vertical, int32_t line, uint8_t value, bool maxMode, float opacity,
                      double hi, double lo) {
    if (!ch.isEnable()) return;
    const int32_t lineLimit = vertical ? ch.m_dwWidth : ch.m_dwHeight;
    const int32_t posLimit = vertical ? ch.m_dwHeight : ch.m_dwWidth;
    if (line < 0 || line >= lineLimit) return;
    if (!spanCoordOk(lo) || !spanCoordOk(hi)) return;
    const int64_t full = truncInt(double(value) * clampOpacity(opacity));
    const int64_t H = truncInt((hi - lo) / 2.0 * 64.0);
    const int64_t C = truncInt((hi + lo) / 2.0 * 64.0);
    int64_t first = truncInt(lo - 1.0), last = truncInt(hi + 1.0);
    if (!clipSpan(first, last, posLimit)) return;
    for (int64_t p = first; p <= last; ++p) {
        const int32_t share = spanShare(64 * p, C, H);
        // The range runs a pixel past each end; a pixel the span does not
        // reach keeps what it holds.
        if (share == 0) continue;
        const int64_t a = full * share / 64;
        uint8_t* dst = spanPixel(ch, vertical, line, static_cast<int32_t>(p));
        if (maxMode && *dst >= a) continue;
        *dst = static_cast<uint8_t>(a);
    }
}

// One crossing of a scan line group with a polygon edge.
struct Crossing {
    double pos;   // mean crossing along the scan lines
    double slope; // how far the edge moves along the scan lines per unit across them
    bool adjust;  // the edge runs along the scan lines: the other pass draws its soft edge
};

// One pass of DrawPolyRect. The row pass (vertical false) scans rows and
// places horizontal spans; the column pass the same with the axes exchanged.
// `along` is the coordinate the spans run in, `across` the scanned one.
void polygonPass(TChannel& ch, const std::vector<sPos>& p, bool vertical, int64_t firstLine,
                 int64_t lastLine) {
    const int32_t alongLimit = vertical ? ch.m_dwHeight : ch.m_dwWidth;
    const int32_t acrossLimit = vertical ? ch.m_dwWidth : ch.m_dwHeight;
    lastLine = std::min<int64_t>(lastLine, int64_t(acrossLimit) - 1);
    auto along = [vertical](const sPos& q) { return double(vertical ? q.y : q.x); };
    auto across = [vertical](const sPos& q) { return double(vertical ? q.x : q.y); };
    std::vector<Crossing> cross;
    cross.reserve(p.size());
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        cross.clear();
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const double ua = along(p[i]), ub = along(p[i + 1]);
            double va = across(p[i]), vb = across(p[i + 1]);
            if (va == vb) continue;
            // The far end is pulled in a little, so a vertex shared by two
            // edges is met by only one of them.
            if (va > vb)
                va -= 0.01;
            else
                vb -= 0.01;
            const double vlo = std::min(va, vb), vhi = std::max(va, vb);
            double sum = 0.0;
            int32_t n = 0;
            for (int32_t q = 0; q < 4; ++q) {
                const double s = double(line) + 0.25 * q;
                if (vlo <= s && s <= vhi) {
                    sum += ua + (s - va) * (ub - ua) / (vb - va);
                    ++n;
                }
            }
            if (n == 0) continue;
            const double du = ub - ua, dv = across(p[i + 1]) - across(p[i]);
            const double dx = vertical ? dv : du, dy = vertical ? du : dv;
            const bool flat = std::fabs(dx) >= std::fabs(dy);
            cross.push_back({sum / n, std::fabs(du / dv), vertical ? !flat : flat});
        }
        std::stable_sort(cross.begin(), cross.end(),
                         [](const Crossing& a, const Crossing& b) { return a.pos < b.pos; });
        for (size_t j = 0; j + 1 < cross.size(); j += 2) {
            double lo = std::max(cross[j].pos, 0.0);
            double hi = std::min(cross[j + 1].pos, double(alongLimit));
            if (cross[j].adjust) lo += cross[j].slope / 2.0;
            if (cross[j + 1].adjust) hi -= cross[j + 1].slope / 2.0;
            if (hi >= lo) qs61DrawAntiLine(ch, vertical, static_cast<int32_t>(line), 255, true, 1.0f, hi, lo);
        }
    }
}

} // namespace

void exDrawAntiXLine(TChannel& ch, float opacity, float halfWidth, int32_t y, float cx) {
    exDrawAntiLine(ch, false, opacity, halfWidth, y, cx);
}

void exDrawAntiYLine(TChannel& ch, float opacity, float halfWidth, float cy, int32_t x) {
    exDrawAntiLine(ch, true, opacity, halfWidth, x, cy);
}

void qs61DrawAntiXLine(TChannel& ch, int32_t y, uint8_t value, bool maxMode, float opacity, float right,
                       float left) {
    qs61DrawAntiLine(ch, false, y, value, maxMode, opacity, right, left);
}

void qs61DrawAntiYLine(TChannel& ch, int32_t x, uint8_t value, bool maxMode, float opacity, float bottom,
                       float top) {
    qs61DrawAntiLine(ch, true, x, value, maxMode, opacity, bottom, top);
}

void DrawPolyRect(TChannel& ch, const sPos* points, int32_t n) {
    if (!ch.isEnable() || points == nullptr || n < 4) return;
    std::vector<sPos> p;
    p.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (p.empty() || !(points[i] == p.back())) p.push_back(points[i]);
    // Three corners and the closing point at least.
    if (p.size() < 4) return;
    int64_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const sPos& q : p) {
        minX = std::min<int64_t>(minX, q.x);
        maxX = std::max<int64_t>(maxX, q.x);
        minY = std::min<int64_t>(minY, q.y);
        maxY = std::max<int64_t>(maxY, q.y);
    }
    minX = clampI64(minX, 0, ch.m_dwWidth);
    maxX = clampI64(maxX, 0, ch.m_dwWidth);
    minY = clampI64(minY, 0, ch.m_dwHeight);
    maxY = clampI64(maxY, 0, ch.m_dwHeight);
    polygonPass(ch, p, false, minY, maxY);
    polygonPass(ch, p, true, minX, maxX);
}

void DrawPolygon(TChannel& ch, const sPos* points, int32_t n) {
    if (points == nullptr || n <= 0) return;
    std::vector<sPos> closed(points, points + n);
    closed.push_back(points[0]);
    DrawPolyRect(ch, closed.data(), static_cast<int32_t>(closed.size()));
}

void DrawNLine(TChannel& ch, float width, float x0, float y0, float x1, float y1) {
    if (!std::isfinite(width) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
        !std::isfinite(y1))
        return;
    const double h = double(width) / 2.0;
    const double dx = double(x1) - x0, dy = double(y1) - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    double nx = 0.0, ny = 0.0;
    if (len > 0.0) {
        nx = -dy / len * h;
        ny = dx / len * h;
    }
    const sPos q[5] = {
        {truncInt32(x0 + nx), truncInt32(y0 + ny)}, {truncInt32(x1 + nx), truncInt32(y1 + ny)},
        {truncInt32(x1 - nx), truncInt32(y1 - ny)}, {truncInt32(x0 - nx), truncInt32(y0 - ny)},
        {truncInt32(x0 + nx), truncInt32(y0 + ny)},
    };
    DrawPolyRect(ch, q, 5);
}
