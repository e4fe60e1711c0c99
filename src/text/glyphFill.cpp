// Glyph masks: outlines flattened into segments and filled by a crossing
// scan over a supersampled grid. The result must be the same bytes on every
// run and machine, since masks are made again from stored outlines when a
// drawing is opened or replayed.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/Numeric.h"
#include "text/fontDraw.h"

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

sFPos bezierAt(const TCubicBezierCurve& c, float t) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3.0f * u * u * t, d = 3.0f * u * t * t, e = t * t * t;
    return {a * c.startPoint.x + b * c.controlPointS.x + d * c.controlPointE.x + e * c.endPoint.x,
            a * c.startPoint.y + b * c.controlPointS.y + d * c.controlPointE.y + e * c.endPoint.y};
}

struct TFlattener {
    float maxX, maxY;
    std::vector<SApproximateCurve>& out;

    sFPos held(sFPos p) const {
        // Written so that a NaN ends inside the space as well.
        p.x = p.x > 0.0f ? std::min(p.x, maxX) : 0.0f;
        p.y = p.y > 0.0f ? std::min(p.y, maxY) : 0.0f;
        return p;
    }
    void emit(const sFPos& a, const sFPos& b) { out.push_back({held(a), held(b)}); }

    // Halves are split until the curve's midpoint lies within a subsample of
    // the chord's. The depth bound only matters for curves no font gives
    // (points far outside the mask); they end as chords.
    void split(const TCubicBezierCurve& c, float t0, float t1, const sFPos& a, const sFPos& z, int depth) {
        const float tm = (t0 + t1) / 2.0f;
        const sFPos m = bezierAt(c, tm);
        half(c, t0, tm, a, m, depth);
        half(c, tm, t1, m, z, depth);
    }
    void half(const TCubicBezierCurve& c, float t0, float t1, const sFPos& a, const sFPos& z, int depth) {
        const sFPos q = bezierAt(c, (t0 + t1) / 2.0f);
        const float mx = (a.x + z.x) / 2.0f - q.x, my = (a.y + z.y) / 2.0f - q.y;
        if (mx * mx + my * my < 1.0f || depth >= 24)
            emit(a, z);
        else
            split(c, t0, t1, a, z, depth + 1);
    }
};

constexpr uint64_t kMaxCrossings = uint64_t(1) << 25;
constexpr int64_t kMaxMaskPixels = int64_t(1) << 23;
constexpr int64_t kMaxScanRows = int64_t(1) << 17;

struct TCrossing {
    int32_t row, x, dir;
};

// Rounds half to even and holds the value in [0, hi].
int32_t roundHeld(float v, int32_t hi) {
    if (!(v > 0.0f)) return 0;
    if (v >= float(hi)) return hi;
    return int32_t(Round(v));
}

void segmentCrossings(const SApproximateCurve& seg, int32_t W, int32_t H, std::vector<TCrossing>& out) {
    // Ordered by x, the start first when the x values are equal; the
    // direction stays the segment's own, upwards counting +1.
    const bool swap = seg.endPoint.x < seg.startPoint.x;
    const sFPos& a = swap ? seg.endPoint : seg.startPoint;
    const sFPos& b = swap ? seg.startPoint : seg.endPoint;
    const int32_t dir = seg.endPoint.y < seg.startPoint.y ? 1 : seg.endPoint.y > seg.startPoint.y ? -1 : 0;
    const int32_t x0 = roundHeld(a.x, W - 1), y0 = roundHeld(a.y, H - 1);
    const int32_t x1 = roundHeld(b.x, W - 1), y1 = roundHeld(b.y, H - 1);
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t adx = std::abs(dx), ady = std::abs(dy);
    if (ady > adx) {
        int32_t x = x0, e = 0;
        const int32_t step = dy > 0 ? 1 : -1;
        for (int32_t row = dy > 0 ? y0 : y0 - 1; dy > 0 ? row < y1 : row >= y1; row += step) {
            out.push_back({row, x, dir});
            e += adx;
            // An exact half counts: compare doubled values.
            if (2 * std::abs(e) >= ady) {
                e = std::abs(e) - ady;
                x = std::min(x + 1, W - 1);
            }
        }
        return;
    }
    if (x0 == x1) {
        out.push_back({y0, x0, 1});
        out.push_back({y0, x0, -1});
        return;
    }
    if (dy == 0) return;
    int32_t y = y0, e = 0;
    for (int32_t x = x0; x < x1; ++x) {
        e += ady;
        if (2 * std::abs(e) >= adx) {
            if (y0 > y1) {
                e = std::abs(e) - adx;
                y = std::max(y - 1, 0);
                out.push_back({y, x, dir});
            } else {
                out.push_back({y, x, dir});
                e = std::abs(e) - adx;
                y = std::min(y + 1, H - 1);
            }
        }
    }
}

} // namespace

sSize glyphMaskSize(const GLYPHMETRICS& gm) {
    // The black box comes from the font engine, which refuses sizes whose
    // boxes would not fit; the 64-bit sum keeps a stored record harmless.
    const auto even = [](uint32_t v) {
        return int32_t(std::min<uint64_t>((uint64_t(v) + 3) & ~uint64_t(1), 0x7FFFFFFE));
    };
    return {even(gm.gmBlackBoxX), even(gm.gmBlackBoxY)};
}

int32_t glyphSupersample(int32_t points) {
    return points <= 200 ? 8 : 4;
}

void flattenOutline(const TOutLine& outline, int32_t s, int32_t w, int32_t h,
                    std::vector<SApproximateCurve>& out) {
    TFlattener f{float(w * s - 1), float(h * s - 1), out};
    for (const TBezierHeader& contour : outline.contours)
        for (const TCubicBezierCurve& c : contour.curves) {
            const bool sameX = c.startPoint.x == c.endPoint.x && c.controlPointS.x == c.startPoint.x &&
                               c.controlPointE.x == c.startPoint.x;
            const bool sameY = c.startPoint.y == c.endPoint.y && c.controlPointS.y == c.startPoint.y &&
                               c.controlPointE.y == c.startPoint.y;
            if (sameX || sameY)
                f.emit(c.startPoint, c.endPoint);
            else
                f.split(c, 0.0f, 1.0f, bezierAt(c, 0.0f), bezierAt(c, 1.0f), 0);
        }
}

bool fillGlyphSegments(std::span<const SApproximateCurve> segs, int32_t s, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    if (w <= 0 || h <= 0 || segs.empty()) return true;
    const int32_t k = s == 8 ? 3 : 2;
    const int32_t W = w * s, H = h * s;
    // A segment crosses at most one row more than it spans; a stored outline
    // whose crossings would not fit in memory is refused before the scan.
    uint64_t expected = 0;
    for (const SApproximateCurve& seg : segs)
        expected +=
            uint64_t(std::abs(roundHeld(seg.endPoint.y, H - 1) - roundHeld(seg.startPoint.y, H - 1))) + 2;
    if (expected > kMaxCrossings) return false;
    std::vector<TCrossing> raw;
    raw.reserve(size_t(expected));
    for (const SApproximateCurve& seg : segs) segmentCrossings(seg, W, H, raw);
    if (raw.empty()) return true;

    // Crossings by row, keeping the order they were found in.
    std::vector<int32_t> rowStart(size_t(H) + 1, 0);
    for (const TCrossing& c : raw) ++rowStart[size_t(c.row) + 1];
    for (int32_t r = 0; r < H; ++r) rowStart[size_t(r) + 1] += rowStart[size_t(r)];
    std::vector<TCrossing> byRow(raw.size());
    {
        std::vector<int32_t> at(rowStart.begin(), rowStart.end() - 1);
        for (const TCrossing& c : raw) byRow[size_t(at[size_t(c.row)]++)] = c;
    }

    // Counts per mask pixel: partial pixels directly, the runs of whole
    // pixels inside a span through a difference row added up per mask row.
    std::vector<uint32_t> counts(size_t(w) * size_t(h), 0);
    std::vector<int32_t> whole(size_t(w) + 1, 0);
    const uint32_t full = uint32_t(s);
    for (int32_t py = 0; py < h; ++py) {
        uint32_t* crow = counts.data() + size_t(py) * size_t(w);
        bool any = false;
        for (int32_t r = py * s; r < (py + 1) * s; ++r) {
            TCrossing* b = byRow.data() + rowStart[size_t(r)];
            TCrossing* e = byRow.data() + rowStart[size_t(r) + 1];
            if (e - b < 2) continue;
            // Rows hold few crossings: an insertion sort, stable.
            for (TCrossing* i = b + 1; i < e; ++i) {
                const TCrossing v = *i;
                TCrossing* j = i;
                while (j > b && (j - 1)->x > v.x) {
                    *j = *(j - 1);
                    --j;
                }
                *j = v;
            }
            int32_t sum = 0, open = 0;
            for (TCrossing* i = b; i < e; ++i) {
                if (sum == 0) {
                    open = i->x;
                    sum = i->dir;
                    continue;
                }
                sum += i->dir;
                if (sum != 0) continue;
                const int32_t xa = open, xb = i->x;
                const int32_t pa = xa >> k, pb = xb >> k;
                if (pa == pb) {
                    crow[pa] += uint32_t(xb - xa + 1);
                } else {
                    crow[pa] += full - uint32_t(xa & (s - 1));
                    crow[pb] += uint32_t(xb & (s - 1)) + 1;
                    if (pb > pa + 1) {
                        whole[size_t(pa) + 1] += s;
                        whole[size_t(pb)] -= s;
                        any = true;
                    }
                }
            }
        }
        if (any) {
            int32_t run = 0;
            for (int32_t x = 0; x < w; ++x) {
                run += whole[size_t(x)];
                whole[size_t(x)] = 0;
                crow[x] += uint32_t(run);
            }
            whole[size_t(w)] = 0;
        }
    }

    // Count rows run upwards, mask rows downwards.
    const uint32_t area = uint32_t(s * s);
    for (int32_t py = 0; py < h; ++py) {
        const uint32_t* crow = counts.data() + size_t(py) * size_t(w);
        uint8_t* m = mask.seek(0, h - 1 - py);
        for (int32_t x = 0; x < w; ++x)
            if (crow[x]) m[x] = uint8_t(std::min<uint32_t>(255, crow[x] * 255 / area));
    }
    return true;
}

bool renderGlyphMask(TGlyphJob& job, bool reuse) {
    if (isLineBreak(job.code)) return true;
    if (!job.mask || !job.outLine || !job.font) return false;
    GLYPHMETRICS gm = job.glyphInfo;
    TOutLine outline;
    if (!reuse) {
        CFontGlyph glyph(*job.font, job.vert);
        if (!glyph.makeOutLine(job.code, outline)) return false;
        gm = glyph.metrics;
        outline.addOffset(float(gm.gmptGlyphOriginX - 1),
                          float(int64_t(gm.gmBlackBoxY) - gm.gmptGlyphOriginY + 1));
    }
    const sSize size = glyphMaskSize(gm);
    const int32_t s = glyphSupersample(job.font->size);
    // The scan keeps one count per pixel and a row table per subsample row:
    // a stored record claiming a huge box is refused before either is made.
    if (int64_t(size.x) * size.y > kMaxMaskPixels || int64_t(size.y) * s > kMaxScanRows ||
        int64_t(size.x) * s > kMaxScanRows)
        return false;
    if (!job.mask->Resize(size.x, size.y)) return false;
    job.mask->PixelFill(0);
    if (!reuse) {
        outline.extendPoints(s);
        job.outLine->clear();
        flattenOutline(outline, s, size.x, size.y, *job.outLine);
    }
    return fillGlyphSegments(*job.outLine, s, *job.mask);
}

namespace {

TGlyphJob jobFor(TEditTextData& c, const TFontList& list, bool maskFlag) {
    TGlyphJob j;
    j.maskFlag = maskFlag;
    j.code = c.FCharacter;
    j.font = &c.FFontData;
    j.glyphInfo = c.FFontData.FGlyphInfo;
    j.vert = list.FVert;
    j.outLine = &c.outLine;
    if (!c.FMask) c.FMask = std::make_unique<TChannel>();
    j.mask = c.FMask.get();
    return j;
}

} // namespace

bool renderGlyphRange(TFontList& list, int32_t first, int32_t last, bool maskFlag) {
    for (int32_t i = std::max(first, 0); i <= last && i < list.Count(); ++i) {
        TGlyphJob j = jobFor(*list.getTextData(i), list, maskFlag);
        if (!renderGlyphMask(j, false)) return false;
    }
    return true;
}

bool renderAddedGlyph(TFontList& list, int32_t index, bool added, bool maskFlag) {
    if (!added) return true;
    TEditTextData* c = list.getTextData(index);
    if (!c) return false;
    TGlyphJob j = jobFor(*c, list, maskFlag);
    return renderGlyphMask(j, false);
}

bool renderGlyphs(TFontList& list, bool maskFlag) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        TEditTextData& c = *list.getTextData(i);
        c.FMask = std::make_unique<TChannel>();
        if (isLineBreak(c.FCharacter)) continue;
        TGlyphJob j = jobFor(c, list, maskFlag);
        if (!renderGlyphMask(j, true)) return false;
    }
    return true;
}

bool refreshTextMetrics(TFontList& list) {
    bool ok = true;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TEditTextData& c = *list.getTextData(i);
        ok = getFontTextMetrics(c.FFontData, c.FCharacter, list.FVert, c.FFontData.FTextInfo) && ok;
        ok = getCharGlyphMetrics(c.FFontData, c.FCharacter, list.FVert, c.FFontData.FGlyphInfo) && ok;
    }
    return ok;
}
