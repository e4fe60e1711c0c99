// Mosaic and median: each pixel replaced by a statistic of an area of the
// layer as it was before the filter.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "filters/FilterUtil5.h"
#include "filters/blurFilters.h"
#include "filters/filterSimd.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace {

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);

bool dstInside(const sFlt4Params* p) {
    const sRect& d = p->dstRect;
    const sSize s = p->layerTC->imageSize;
    return d.x0 >= 0 && d.y0 >= 0 && d.x1 <= s.x && d.y1 <= s.y && d.x1 <= p->flowTC->m_dwWidth &&
           d.y1 <= p->flowTC->m_dwHeight;
}

} // namespace

bool fltMosaic4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj2Size || !record || !isFlt4ParamsValid(p) || !dstInside(p)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    // The dialog never gives less than 2; a smaller cell only comes from a
    // damaged record and has no grid.
    const int64_t S = r.data0.all;
    if (S < 1) return false;
    const sRect& M = p->maskRect;
    const sRect& D = p->dstRect;
    if (M.x0 < 0 || M.y0 < 0 || M.x1 > p->flowTC->m_dwWidth || M.y1 > p->flowTC->m_dwHeight) return false;
    const PutFn put = (r.data1.all != 0 || p->layerPrt) ? pixelPutAlpha : putPixelMixAlpha;
    // Cells lie on the layer's own grid, so the first ones of a selection
    // off the grid reach left of and above it.
    for (int64_t j = M.y0 / S; j <= (M.y1 - 1) / S; ++j)
        for (int64_t i = M.x0 / S; i <= (M.x1 - 1) / S; ++i) {
            const sRect cell{int32_t(i * S), int32_t(j * S), int32_t(std::min<int64_t>(i * S + S, M.x1)),
                             int32_t(std::min<int64_t>(j * S + S, M.y1))};
            const int32_t x0 = std::max(cell.x0, D.x0), x1 = std::min(cell.x1, D.x1);
            const int32_t y0 = std::max(cell.y0, D.y0), y1 = std::min(cell.y1, D.y1);
            if (x0 >= x1 || y0 >= y1) continue;
            sBGRA avg{.all = 0};
            averageColorRows(avg, *p->flowTC, cell);
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
                    if (m == 0) continue;
                    sBGRA* d = p->layerTC->seekPixelNC(x, y);
                    if (d) put(d, avg.all, m);
                }
        }
    return true;
}

namespace {

// Both ends are walked together; the lower one is asked first, so an even
// count gives whichever middle value lies nearer its end.
uint8_t pickMedian(const uint32_t* count, uint32_t threshold) {
    uint32_t lo = 0, hi = 0;
    for (int32_t v = 0; v < 256; ++v) {
        lo += count[v];
        if (lo >= threshold) return uint8_t(v);
        hi += count[255 - v];
        if (hi >= threshold) return uint8_t(255 - v);
    }
    return 0;
}

#define ZUL_MEDIAN_INLINE [[gnu::always_inline]] inline

// The window's four histograms (blue, green, red, alpha), each with a
// coarse one of 16 bins beside it so that a median is found in two short
// walks instead of one long one. Cnt holds the window's pixel count.
template <class Cnt> struct SMedianHist {
    // The fine counts of the four channels, then their coarse ones: one
    // array, so that whole histograms add up as straight lanes.
    static constexpr size_t kCounts = 4 * 256 + 4 * 16;
    Cnt count[kCounts];
    Cnt* fine(int ch) { return count + ch * 256; }
    Cnt* coarse(int ch) { return count + 4 * 256 + ch * 16; }
    const Cnt* fine(int ch) const { return count + ch * 256; }
    const Cnt* coarse(int ch) const { return count + 4 * 256 + ch * 16; }
    void bump(int ch, uint8_t v, Cnt d) {
        fine(ch)[v] += d;
        coarse(ch)[v >> 4] += d;
    }
    // The value pickMedian gives for a channel counting total pixels: the
    // end whose running sum reaches the threshold in fewer steps, the lower
    // one on a tie. Seen from below, the upper end is the first value whose
    // running sum passes total - threshold, so one walk upward finds both.
    uint8_t median(int ch, uint32_t threshold, uint32_t total) const {
        if (threshold == 0 || threshold > total) return 0;
        const Cnt* f = fine(ch);
        const Cnt* c = coarse(ch);
        const uint32_t upper = total - threshold + 1;
        uint32_t s = 0;
        int32_t b = 0;
        while (s + c[b] < threshold) s += c[b++];
        int32_t v = b * 16;
        while ((s += f[v]) < threshold) ++v;
        const int32_t low = v;
        int32_t high = low;
        if (s < upper) {
            // On through the rest of low's coarse bin, then bin by bin.
            const int32_t end = (low | 15) + 1;
            for (++v; v < end; ++v)
                if ((s += f[v]) >= upper) break;
            if (v == end) {
                for (b = end >> 4; s + c[b] < upper;) s += c[b++];
                for (v = b * 16; (s += f[v]) < upper;) ++v;
            }
            high = v;
        }
        return uint8_t(low <= 255 - high ? low : high);
    }
};

// One column of the window, 2r + 1 pixels high: its counts in the same
// layout, 16-bit (a column holds at most 511 pixels).
using SMedianColumn = SMedianHist<uint16_t>;

ZUL_MEDIAN_INLINE void countPixel(SMedianColumn& h, sBGRA c, uint16_t d) {
    h.bump(3, c.A, d);
    // Transparent pixels have no colour to count.
    if (c.A == 0) return;
    h.bump(0, c.B, d), h.bump(1, c.G, d), h.bump(2, c.R, d);
}

// h += add - sub over every count; the window's counts stay whole numbers,
// so wrapping in between cannot show. Straight lanes, so that it vectorises.
template <class Cnt>
ZUL_MEDIAN_INLINE void slideWindow(SMedianHist<Cnt>& h, const SMedianColumn& add, const SMedianColumn& sub) {
    Cnt* __restrict d = h.count;
    const uint16_t* a = add.count;
    const uint16_t* s = sub.count;
    for (size_t i = 0; i < SMedianColumn::kCounts; ++i) d[i] = Cnt(d[i] + Cnt(a[i]) - Cnt(s[i]));
}

struct SMedianJob {
    const sFlt4Params* p;
    const TMTC* src;
    CBlockVMTC* layer; // its tiles over the rectangle committed
    int32_t radius;
    PutFn put;
    std::vector<int32_t> cx, cy; // clamped source coordinate of x - D.x0 + radius (and y)
};

// Columns [x0, x1) of D, rows top-down. Every window column keeps its own
// counts, which move down one row by one pixel out and one in; the window
// moves right by adding the column entering and taking away the one leaving.
template <class Cnt> ZUL_MEDIAN_INLINE void medianColumns(const SMedianJob& j, int32_t x0, int32_t x1) {
    const sRect& D = j.p->dstRect;
    const int32_t r = j.radius, n = 2 * r + 1, cols = x1 - x0 + 2 * r;
    const uint32_t area = uint32_t(n * n), tA = area / 2 + 1;
    auto src = [&](int32_t x, int32_t y) { // window coordinates relative to D's corner
        return *j.src->pixelAt(j.cx[size_t(x - D.x0 + r)], j.cy[size_t(y - D.y0 + r)]);
    };
    // Window column c holds window x = x0 - r + c.
    std::vector<SMedianColumn> col(static_cast<size_t>(cols));
    std::memset(col.data(), 0, col.size() * sizeof(SMedianColumn));
    for (int32_t c = 0; c < cols; ++c)
        for (int32_t y = D.y0 - r; y <= D.y0 + r; ++y) countPixel(col[size_t(c)], src(x0 - r + c, y), 1);
    auto win = std::make_unique<SMedianHist<Cnt>>();
    SMedianHist<Cnt>& h = *win;
    for (int32_t y = D.y0; y < D.y1; ++y) {
        if (y > D.y0)
            for (int32_t c = 0; c < cols; ++c) {
                countPixel(col[size_t(c)], src(x0 - r + c, y - r - 1), uint16_t(-1));
                countPixel(col[size_t(c)], src(x0 - r + c, y + r), 1);
            }
        std::memset(&h, 0, sizeof h);
        for (int32_t c = 0; c < n; ++c) {
            Cnt* __restrict d = h.count;
            const uint16_t* a = col[size_t(c)].count;
            for (size_t i = 0; i < SMedianColumn::kCounts; ++i) d[i] = Cnt(d[i] + a[i]);
        }
        for (int32_t x = x0; x < x1; ++x) {
            if (x > x0) slideWindow(h, col[size_t(x - x0 + 2 * r)], col[size_t(x - x0 - 1)]);
            const uint32_t m = j.p->fnEffectMask(j.p->maskData, &j.p->layerPos, x, y);
            if (m == 0) continue;
            // Every pixel counts in alpha; the visible ones in the colours.
            const uint32_t visible = area - uint32_t(h.fine(3)[0]);
            const uint32_t tC = (visible >> 1) + (visible & 1);
            sBGRA c;
            c.B = h.median(0, tC, visible), c.G = h.median(1, tC, visible), c.R = h.median(2, tC, visible);
            c.A = h.median(3, tA, area);
            j.put(reinterpret_cast<sBGRA*>(j.layer->seekBlockPixel(x, y, false)), c.all, m);
        }
    }
}

// The same compiled for AVX2 and for AVX-512 when the processor has them:
// integer counts only, so all give the same bytes.
template <class Cnt>
[[gnu::target("avx2"), gnu::noinline]] void medianColumnsAvx2(const SMedianJob& j, int32_t x0, int32_t x1) {
    medianColumns<Cnt>(j, x0, x1);
}
template <class Cnt>
[[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::noinline]] void
medianColumnsAvx512(const SMedianJob& j, int32_t x0, int32_t x1) {
    medianColumns<Cnt>(j, x0, x1);
}
template <class Cnt> [[gnu::noinline]] void medianColumnsPlain(const SMedianJob& j, int32_t x0, int32_t x1) {
    medianColumns<Cnt>(j, x0, x1);
}

} // namespace

void medianFromHistograms(sBGRA& out, const uint32_t* red, uint32_t alphaThreshold, uint32_t colourThreshold,
                          const uint32_t* alpha, const uint32_t* blue, const uint32_t* green) {
    out.B = pickMedian(blue, colourThreshold);
    out.G = pickMedian(green, colourThreshold);
    out.R = pickMedian(red, colourThreshold);
    out.A = pickMedian(alpha, alphaThreshold);
}

bool fltMedian4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj2Size || !record || !isFlt4ParamsValid(p) || !dstInside(p)) return false;
    const sFltObj2& rec = *static_cast<const sFltObj2*>(record);
    const int32_t r = rec.data0.b0;
    const sSize s = p->layerTC->imageSize;
    if (p->flowTC->m_dwWidth < s.x || p->flowTC->m_dwHeight < s.y) return false;
    const sRect& D = p->dstRect;
    CBlockVMTC& img = *p->layerTC;
    // The windows read the flow image only, so the medians go straight onto
    // the layer. Its tiles are committed here, on one thread; the bands then
    // only write pixels of their own.
    const int32_t sh = img.BLOCK_SHIFT;
    for (int32_t ty = D.y0 >> sh; ty <= (D.y1 - 1) >> sh; ++ty)
        for (int32_t tx = D.x0 >> sh; tx <= (D.x1 - 1) >> sh; ++tx)
            if (!img.seekPixelNC(std::max(tx << sh, D.x0), std::max(ty << sh, D.y0))) return false;

    SMedianJob job{
        p, p->flowTC, &img, r, (rec.data0.b1 != 0 || p->layerPrt) ? pixelPutAlpha : putPixelMixAlpha, {}, {}};
    // Window coordinates outside the image repeat its edge pixels.
    for (int32_t x = D.x0 - r; x < D.x1 + r; ++x) job.cx.push_back(std::clamp(x, 0, s.x - 1));
    for (int32_t y = D.y0 - r; y < D.y1 + r; ++y) job.cy.push_back(std::clamp(y, 0, s.y - 1));
    const int level = int(filterSimdLevel());
    using Columns = void (*)(const SMedianJob&, int32_t, int32_t);
    const Columns narrow[] = {medianColumnsPlain<uint16_t>, medianColumnsAvx2<uint16_t>,
                              medianColumnsAvx512<uint16_t>};
    const Columns wide[] = {medianColumnsPlain<uint32_t>, medianColumnsAvx2<uint32_t>,
                            medianColumnsAvx512<uint32_t>};
    // 16-bit window counts hold up to radius 127.
    const Columns columns = r <= 127 ? narrow[level] : wide[level];
    if (runFilterBands(D.x0, D.x1, [&job, columns](int32_t a, int32_t b) { columns(job, a, b); }))
        return true;
    // A band that failed leaves the others' medians: the layer as it was.
    copyArea(img, *p->bkupTC, sPos{D.x0, D.y0}, sBox{D.x0, D.y0, D.x1 - D.x0, D.y1 - D.y0});
    return false;
}
