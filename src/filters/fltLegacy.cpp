// The oldest generation of filter bodies. Every floating-point step is
// carried in long double (80-bit on this platform); float() marks the
// single-precision roundings that recorded results depend on.
#include "filters/fltLegacy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/Layer.h"
#include "document/mask2.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "image/colorSpace.h"
#include "image/strokePut.h"
#include "image/vtc.h"

namespace {

using Ext = long double;

// The selection weight of layer pixel (x, y).
struct SCoverage {
    // Null stands for no selection, and then the weight is 255 everywhere. legacyMosaic also reads
    // these fields to find how far the selection reaches.
    const CMaskData* mask = nullptr;
    int32_t dx = 0, dy = 0;
    SCoverage(const CLayerData& layer, const CMaskData* m) {
        if (m && m->hasMask()) {
            mask = m;
            // The offset that turns a layer coordinate into a mask coordinate: with the mask's
            // viewPos.x at 30 and the layer's at 10, layer column 0 is looked up at mask column
            // 20.
            dx = m->viewPos.x - layer.viewPos.x;
            dy = m->viewPos.y - layer.viewPos.y;
        }
    }
    uint32_t operator()(int32_t x, int32_t y) const {
        return mask ? mask->effectMask(x + dx, y + dy, 255) : 255u;
    }
};

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);
// Chosen once before the pixel loops, so that the bodies with a keepAlpha option share one loop
// for both puts.
PutFn putFor(bool keepAlpha) {
    return keepAlpha ? pixelPutAlpha : putPixelMixAlpha;
}

// Trunc into 32 bits without undefined behaviour on values a damaged
// record may produce.
int32_t trunc32(Ext v) {
    return truncClamp(v, INT32_MIN, INT32_MAX);
}

// The alpha-weighted average of a run of samples; false when every sample
// is transparent.
struct SAlphaAverage {
    // The sums are 32 bits wide and wrap. An opaque sample of value 255 adds 65025 to a colour
    // sum, so that sum wraps after 66051 such samples.
    uint32_t sa = 0, sr = 0, sg = 0, sb = 0, n = 0;
    // Colours are weighted by alpha, so a transparent sample adds no colour, but it still counts
    // in n and lowers the resulting alpha.
    void add(sBGRA c) {
        sa += c.A;
        sr += uint32_t(c.R) * c.A;
        sg += uint32_t(c.G) * c.A;
        sb += uint32_t(c.B) * c.A;
        ++n;
    }
    // The same as k calls of add: the sums wrap alike.
    void add(sBGRA c, uint64_t k) {
        // Cutting k to 32 bits loses nothing, because the products and sums are taken modulo 2^32
        // anyway.
        const uint32_t m = uint32_t(k);
        sa += c.A * m;
        sr += uint32_t(c.R) * c.A * m;
        sg += uint32_t(c.G) * c.A * m;
        sb += uint32_t(c.B) * c.A * m;
        n += m;
    }
    bool result(sBGRA& out) const {
        // Both are divisors below. n is tested as well because a large repeat count can wrap it to
        // 0.
        if (sa == 0 || n == 0) return false;
        // Colours are divided by the alpha sum, alpha by the sample count. An opaque sample with
        // red 200 and a transparent one give red 200 and alpha 127.
        out =
            sBGRA{.B = uint8_t(sb / sa), .G = uint8_t(sg / sa), .R = uint8_t(sr / sa), .A = uint8_t(sa / n)};
        return true;
    }
};

sBGRA pixelAt(const CBlockVMTC& img, int32_t x, int32_t y) {
    return sBGRA{.all = img.PixelGet(x, y)};
}

bool hasImage(const CLayerData& layer) {
    return layer.imageTC && layer.imageTC->isEnable();
}

} // namespace

// ---- TPixelMatrix ----

void TPixelMatrix::SetWeights(const float w[9]) {
    // The members are listed row by row, so w[3] to w[5] land in m_f10 to m_f12, the weights that
    // Apply uses.
    float* f[9] = {&m_f00, &m_f01, &m_f02, &m_f10, &m_f11, &m_f12, &m_f20, &m_f21, &m_f22};
    for (int i = 0; i < 9; ++i) *f[i] = w[i];
}

void TPixelMatrix::SetPixels(const sBGRA p[9]) {
    sBGRA* d[9] = {&m_p00, &m_p01, &m_p02, &m_p10, &m_p11, &m_p12, &m_p20, &m_p21, &m_p22};
    for (int i = 0; i < 9; ++i) *d[i] = p[i];
}

sBGRA TPixelMatrix::Apply() const {
    // Summed in extended precision and rounded once to float; the division below uses this rounded
    // value.
    float s = float(Ext(m_f10) + m_f11 + m_f12);
    if (s == 0) s = 1;
    auto ch = [&](int k) {
        // Indexing from B steps through the pixel's bytes in the order B, G, R, A, so k = 3 is
        // alpha. m_p01, m_p11 and m_p21 are the middle column, above, at and below the centre.
        const Ext v =
            (Ext((&m_p01.B)[k]) * m_f10 + Ext((&m_p11.B)[k]) * m_f11 + Ext((&m_p21.B)[k]) * m_f12) / s;
        return uint8_t(truncClamp(v, 0, 255));
    };
    return sBGRA{.B = ch(0), .G = ch(1), .R = ch(2), .A = ch(3)};
}

// ---- neighbourhood bodies ----

bool applyPixelMatrix(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask,
                      const float weights[9]) {
    sRect rect;
    // rect serves here only as a test that the selection meets the layer. The loops cover the
    // whole image, and the coverage skips what is not selected.
    if (!hasImage(layer) || !clipToMaskRect(layer, mask, rect)) return false;
    TPixelMatrix pm;
    pm.SetWeights(weights);
    const SCoverage cov(layer, mask);
    CBlockVMTC& dst = *layer.imageTC;
    for (int32_t y = 0; y < dst.imageSize.y; ++y)
        for (int32_t x = 0; x < dst.imageSize.x; ++x) {
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            sBGRA p[9];
            // Gathers the neighbours row by row, the layout SetPixels expects. At the image's edge
            // the coordinates run one pixel outside, so the result there depends on what PixelGet
            // gives for them.
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i) p[j * 3 + i] = pixelAt(source, x + i - 1, y + j - 1);
            pm.SetPixels(p);
            if (sBGRA* d = dst.seekPixelNC(x, y)) pixelPutAlpha(d, pm.Apply().all, m);
        }
    return true;
}

bool legacySharpen(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask) {
    // Apply makes this -1, 9, -1 over 7: a centre of 100 between two pixels of 90 becomes 720 / 7,
    // cut to 102.
    static constexpr float w[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    return applyPixelMatrix(source, layer, mask, w);
}

bool legacySharpenMore(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask) {
    // Apply makes this -1, 3, -1 over 1: a centre of 100 between two pixels of 90 becomes 120, a
    // stronger effect than legacySharpen despite the smaller centre weight.
    static constexpr float w[9] = {-1, -1, -1, -1, 3, -1, -1, -1, -1};
    return applyPixelMatrix(source, layer, mask, w);
}

namespace {

// n samples from (x + fx, y + fy) in steps (dx, dy), 16.16, averaged and put.
void streak(const CBlockVMTC& source, sBGRA* d, int32_t x, int32_t y, int32_t fx, int32_t fy, int32_t dx,
            int32_t dy, int32_t n, uint32_t m, PutFn put) {
    SAlphaAverage avg;
    for (int32_t k = 0; k < n; ++k) {
        // The division truncates towards zero where a shift would round down: -1.5 reads the pixel
        // at -1, not -2. Offsets between -1 and 1 therefore fall on the pixel itself.
        avg.add(pixelAt(source, x + fx / 65536, y + fy / 65536));
        // Added as unsigned so that the step past the last sample wraps instead of overflowing a
        // signed value.
        fx = int32_t(uint32_t(fx) + uint32_t(dx));
        fy = int32_t(uint32_t(fy) + uint32_t(dy));
    }
    sBGRA c;
    // When the samples are all transparent there is no colour to put, and the pixel keeps its
    // value.
    if (avg.result(c)) put(d, c.all, m);
}

} // namespace

bool legacyMotionBlur(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float distance,
                      float angle, bool keepAlpha) {
    if (!hasImage(layer) || distance == 0 || !std::isfinite(distance) || !std::isfinite(angle) ||
        std::fabs(distance) >= kLegacyStreakLimit)
        return false;
    // The angle goes straight into cos and sin, so it is in radians. cx and sy are rounded to
    // float here, and the start and the step are both derived from the rounded values.
    const float cx = float(std::cos(Ext(angle)) * distance);
    const float sy = float(std::sin(Ext(angle)) * distance);
    const int32_t x0 = trunc32(Ext(cx) * 65536), y0 = trunc32(Ext(sy) * 65536);
    // The streak runs from +cx to -cx in three steps per pixel of distance. For distance 10 at
    // angle 0 it starts at 10.0, steps by -43690 (about -2/3 of a pixel) and takes 31 samples, the
    // last one just short of -10.
    const int32_t dx = trunc32((Ext(float(-cx)) - cx) / distance / 3.0f * 65536);
    const int32_t dy = trunc32((Ext(float(-sy)) - sy) / distance / 3.0f * 65536);
    const int32_t n = trunc32(Ext(distance) * 3) + 1;
    const SCoverage cov(layer, mask);
    const PutFn put = putFor(keepAlpha);
    CBlockVMTC& dst = *layer.imageTC;
    for (int32_t y = 0; y < dst.imageSize.y; ++y)
        for (int32_t x = 0; x < dst.imageSize.x; ++x) {
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            if (sBGRA* d = dst.seekPixelNC(x, y)) streak(source, d, x, y, x0, y0, dx, dy, n, m, put);
        }
    return true;
}

bool legacyRadialBlur(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float amount,
                      int32_t centreX, int32_t centreY, bool keepAlpha) {
    if (!hasImage(layer) || amount == 0 || !std::isfinite(amount) || std::fabs(amount) >= kLegacyStreakLimit)
        return false;
    CBlockVMTC& dst = *layer.imageTC;
    // Half the image's size gives the half diagonal, the distance from the centre at which a
    // streak is as long as the amount. It does not depend on centreX and centreY.
    const int32_t hw = dst.imageSize.x / 2, hh = dst.imageSize.y / 2;
    const float diag = float(std::sqrt(Ext(int64_t(hw) * hw + int64_t(hh) * hh)));
    // Streak length per pixel of distance from the centre. An 800 x 600 image has a half diagonal
    // of 500, so an amount of 50 gives 0.1.
    const float k = float(Ext(amount) / diag);
    const int32_t n = trunc32(Ext(amount) * 2) + 1;
    const SCoverage cov(layer, mask);
    const PutFn put = putFor(keepAlpha);
    for (int32_t y = 0; y < dst.imageSize.y; ++y) {
        // Half of the streak's vertical extent; rx below is the horizontal half. The subtraction
        // is done in 64 bits because the centre may be any 32-bit value.
        const float ry = float(Ext(float(int64_t(y) - centreY)) * k / 2);
        const int32_t fy0 = trunc32(-Ext(ry) * 65536);
        const int32_t dy = trunc32((Ext(ry) + ry) / amount / 2 * 65536);
        for (int32_t x = 0; x < dst.imageSize.x; ++x) {
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            // With k at 0.1, a pixel 100 to the right of the centre has rx = 5: its samples run
            // from -5 to 5 in 101 steps of about 0.1. At the centre both extents are 0, and every
            // sample reads the same pixel.
            const float rx = float(Ext(float(int64_t(x) - centreX)) * k / 2);
            const int32_t fx0 = trunc32(-Ext(rx) * 65536);
            const int32_t dx = trunc32((Ext(rx) + rx) / amount / 2 * 65536);
            if (sBGRA* d = dst.seekPixelNC(x, y)) streak(source, d, x, y, fx0, fy0, dx, dy, n, m, put);
        }
    }
    return true;
}

bool legacyNoise(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, int32_t amount,
                 bool greyscale, uint32_t seed, sRect* outRect) {
    if (!hasImage(layer)) return false;
    // One generator serves the whole image, so the visiting order, row by row from the top left,
    // is part of the result. Splitting the rows between threads or changing the loops would change
    // the noise.
    TFltRandom rnd{seed};
    const int32_t half = amount / 2;
    CBlockVMTC& dst = *layer.imageTC;
    // Reports the whole image, even when the selection covers less of it.
    if (outRect) *outRect = sRect{0, 0, dst.imageSize.x, dst.imageSize.y};
    const SCoverage cov(layer, mask);
    for (int32_t y = 0; y < dst.imageSize.y; ++y)
        for (int32_t x = 0; x < dst.imageSize.x; ++x) {
            // Transparent and unselected pixels draw nothing, so the
            // sequence over the others does not depend on them.
            if ((dst.getColor(x, y) >> 24) == 0) continue;
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            int32_t dr, dg, db;
            if (greyscale) {
                // One draw is shared by the three channels, so the pixel gets lighter or darker by
                // the same step in each, short of the clamp.
                dr = dg = db = int32_t(rnd.Random(uint32_t(amount))) - half;
            } else {
                // The draws are taken for red, then green, then blue. Swapping these lines would
                // give a seed different colours.
                dr = int32_t(rnd.Random(uint32_t(amount))) - half;
                dg = int32_t(rnd.Random(uint32_t(amount))) - half;
                db = int32_t(rnd.Random(uint32_t(amount))) - half;
            }
            sBGRA c = pixelAt(source, x, y);
            // Added in 64 bits, since a large amount can make the offset too big for a 32-bit sum.
            c.R = uint8_t(std::clamp<int64_t>(int64_t(c.R) + dr, 0, 255));
            c.G = uint8_t(std::clamp<int64_t>(int64_t(c.G) + dg, 0, 255));
            c.B = uint8_t(std::clamp<int64_t>(int64_t(c.B) + db, 0, 255));
            if (sBGRA* d = dst.seekPixelNC(x, y)) pixelPutAlpha(d, c.all, m);
        }
    return true;
}

bool legacyMosaic(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, int32_t s,
                  bool keepAlpha, sRect* outRect) {
    sRect rect;
    // A cell of one pixel would change nothing, and a size of 0 would divide by zero below.
    if (s <= 1 || !hasImage(layer) || !clipToMaskRect(layer, mask, rect)) return false;
    CBlockVMTC& dst = *layer.imageTC;
    const int32_t W = dst.imageSize.x, H = dst.imageSize.y;
    if (outRect) *outRect = sRect{0, 0, W, H};
    const SCoverage cov(layer, mask);
    const PutFn put = putFor(keepAlpha);
    // A cell reaching past the image reads its last row and column once for
    // every position beyond, and writes those positions onto the edge pixel.
    // Both are taken without visiting each position: a read by its count, a
    // write only where the selection can reach (without one, the repeated
    // full-weight put gives the edge pixel the same value again).
    int64_t reachX = W, reachY = H;
    if (cov.mask) {
        // The first layer column past the mask's right edge, or W if that is further right. Beyond
        // it a cell has nothing selected left to write.
        reachX = std::max<int64_t>(W, int64_t(cov.mask->maskTC->imageSize.x) - cov.dx);
        reachY = std::max<int64_t>(H, int64_t(cov.mask->maskTC->imageSize.y) - cov.dy);
    }
    for (int32_t cy = 0; cy <= (H - 1) / s; ++cy)
        for (int32_t cx = 0; cx <= (W - 1) / s; ++cx) {
            SAlphaAverage avg;
            // Kept in 64 bits because a cell's far edge, bx + s, can pass the 32-bit range when s
            // is large.
            const int64_t bx = int64_t(cx) * s, by = int64_t(cy) * s;
            const int64_t ex = std::min<int64_t>(bx + s, W), ey = std::min<int64_t>(by + s, H);
            // How often column x (row y) is read: once, the last one once
            // more for every position past the image.
            const auto timesX = [&](int64_t x) { return x == W - 1 ? uint64_t(bx + s - x) : 1u; };
            const auto timesY = [&](int64_t y) { return y == H - 1 ? uint64_t(by + s - y) : 1u; };
            // With W = 100 and s = 30 the last cell spans 90 to 120: column 99 is read 21 times,
            // once for itself and 20 times for the columns beyond. When the cells fit exactly the
            // count is 1.
            for (int64_t y = by; y < ey; ++y)
                for (int64_t x = bx; x < ex; ++x)
                    avg.add(pixelAt(source, int32_t(x), int32_t(y)), timesX(x) * timesY(y));
            sBGRA c;
            if (!avg.result(c)) continue;
            // Without a mask this is ex, the cell cut at the image. With one it extends as far as
            // the selection reaches, but not past the cell.
            const int64_t wx = std::min<int64_t>(bx + s, std::max<int64_t>(reachX, ex));
            const int64_t wy = std::min<int64_t>(by + s, std::max<int64_t>(reachY, ey));
            for (int64_t py = by; py < wy; ++py)
                for (int64_t px = bx; px < wx; ++px) {
                    if (px > INT32_MAX || py > INT32_MAX) continue;
                    const uint32_t m = cov(int32_t(px), int32_t(py));
                    if (m == 0) continue;
                    // Positions past the image land on the edge pixel here, so it may be put
                    // several times. Under a partial selection each put moves it closer to the
                    // cell's colour, which makes the number of puts part of the result.
                    if (sBGRA* d = dst.seekPixel(int32_t(px), int32_t(py))) put(d, c.all, m);
                }
        }
    return true;
}

bool legacyGrayscale(CLayerData& layer, const CMaskData* mask) {
    sRect rect;
    if (!hasImage(layer) || !clipToMaskRect(layer, mask, rect)) return false;
    const SCoverage cov(layer, mask);
    CBlockVMTC& dst = *layer.imageTC;
    for (int32_t y = 0; y < dst.imageSize.y; ++y)
        for (int32_t x = 0; x < dst.imageSize.x; ++x) {
            if ((dst.getColor(x, y) >> 24) == 0) continue;
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            // Works in place without a backup, since a pixel's result depends on that pixel alone.
            const uint8_t l = dst.PixelGetY(x, y);
            if (sBGRA* d = dst.seekPixelNC(x, y))
                pixelPutAlpha(d, sBGRA{.B = l, .G = l, .R = l, .A = 0}.all, m);
        }
    return true;
}

// ---- colour-table bodies ----

namespace {

// Cuts the selection's rectangle by the caller's clip and hands the result back through clip. When
// it fails, clip is left as it was, so callers should read it as the finished area only after
// success.
bool operationRect(const CLayerData& layer, const CMaskData* mask, sRect* clip, sRect& rect) {
    if (!hasImage(layer) || !clipToMaskRect(layer, mask, rect)) return false;
    if (clip) {
        if (!intersectRect(rect, *clip)) return false;
        *clip = rect;
    }
    return true;
}

void fillAll(SLegacyColorTables& t, int i, int32_t v) {
    // The clamp lets callers pass values just outside a byte, such as the -1 and 256 limits used
    // by the levels tables.
    t.red[i] = t.green[i] = t.blue[i] = uint8_t(std::clamp(v, 0, 255));
}

// 2.55 as the nearest extended value below it, so that 100 x 2.55
// truncates to 254 as recorded drawings expect.
Ext percentToByte() {
    // Whether 100 x 2.55L truncates to 254 or 255 depends on the width of long double, so the
    // product is tested once and the constant lowered by one step if needed.
    static const Ext k = std::trunc(100 * 2.55L) == 254 ? 2.55L : std::nextafter(2.55L, 0.0L);
    return k;
}

} // namespace

bool applyColorTables(const SLegacyColorTables& t, CLayerData& layer, const CMaskData* mask, sRect* clip) {
    sRect rect;
    if (!operationRect(layer, mask, clip, rect)) return false;
    const SCoverage cov(layer, mask);
    CBlockVMTC& dst = *layer.imageTC;
    // Reads and writes the layer itself: a table lookup needs no neighbours, so earlier results
    // cannot affect later pixels. Only the cut rectangle is visited, unlike in the neighbourhood
    // bodies.
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            const sBGRA c{.all = dst.getColor(x, y)};
            if (c.A == 0) continue;
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            const sBGRA n{.B = t.blue[c.B], .G = t.green[c.G], .R = t.red[c.R], .A = 0};
            if (sBGRA* d = dst.seekPixelNC(x, y)) pixelPutAlpha(d, n.all, m);
        }
    return true;
}

bool buildLegacyPosterizeTables(SLegacyColorTables& t, int32_t n) {
    if (n < 2 || n > 254) return false;
    // Input thresholds are 255 / n apart and output levels 255 / (n - 1), so the last level
    // reaches white. For n = 4 that is 63.75 and 85.
    const float step = float(255.0L / n), outStep = float(255.0L / (n - 1));
    float th = 0, out = 0;
    for (int i = 0; i < 256; ++i) {
        // Read before the threshold is tested, so the first entry past a threshold still gets the
        // old level. For n = 4, entry 64 is still 0 and entry 65 is 85; moving this line below the
        // test would shift every band by one.
        const int32_t v = int32_t(std::trunc(out));
        if (i >= Ext(th) + step) {
            th = float(Ext(th) + step);
            out = float(Ext(out) + outStep);
        }
        fillAll(t, i, std::min(v, 255));
    }
    return true;
}

bool buildLegacyLevelsTables(SLegacyColorTables& t, int32_t low, int32_t mid, int32_t high, int32_t outLow,
                             int32_t outHigh) {
    // Either case would make one of the divisions below divide by zero.
    if (mid == low || mid == high) return false;
    for (int i = 0; i < 256; ++i) {
        float v = float(i);
        if (low > v) v = float(low);
        if (high < v) v = float(high);
        // Maps low..mid to 0..0.5 and mid..high to 0.5..1. With 0, 128, 255 and an output of 0 to
        // 255, input 64 gives 0.25 and is stored as 63, and input 128 gives 0.5 and is stored as
        // 127.
        float tt;
        if (mid > v)
            tt = float((Ext(v) - low) / (Ext(mid) - low) * 0.5L);
        else
            tt = float((Ext(v) - mid) / (Ext(high) - mid) * 0.5L + 0.5L);
        fillAll(t, i, truncClamp((Ext(outHigh) - outLow) * tt + outLow, -1, 256));
    }
    return true;
}

float legacyCurveFactor(float v) {
    // Returns an exponent for curves over 0..1: 0 gives 1 (no change), -50 gives 0.65 (lighter)
    // and 50 gives 1 / 0.65, about 1.54 (darker). f reaches 0 near 143, so values up to 127 either
    // way keep the exponent positive.
    const float a = float(std::fabs(Ext(v)));
    const float f = float(1 - 0.007L * a);
    return v < 0 ? f : float(1 / Ext(f));
}

void buildLegacyBrightnessContrastTables(SLegacyColorTables& t, int32_t contrast, int32_t brightness) {
    const float gB = legacyCurveFactor(float(-Ext(brightness))), g1 = legacyCurveFactor(float(contrast)),
                g2 = legacyCurveFactor(float(-Ext(contrast)));
    // Holds each entry's distance from the straight line, not the curve itself, so that the
    // brightness and contrast parts can simply be added.
    float d[256];
    for (int i = 0; i < 256; ++i) {
        const float x = float(Ext(i) / 255);
        d[i] = float(Ext(float(fltPower(x, gB))) - x);
    }
    // Contrast treats the dark and the bright half as separate curves, each running over its own
    // 0..1. Positive contrast pulls the dark half down here and lifts the bright half below, while
    // entries 0, 127, 128 and 255 get no contrast offset.
    for (int i = 0; i < 128; ++i) {
        const float x = float(Ext(i) / 127);
        d[i] = float(Ext(float(fltPower(x, g1))) - x + d[i]);
    }
    for (int i = 0; i < 128; ++i) {
        const float x = float(Ext(i) / 127);
        d[128 + i] = float(Ext(float(fltPower(x, g2))) - x + d[128 + i]);
    }
    for (int i = 0; i < 256; ++i) {
        // With contrast 50 and brightness 0, entry 64 has an offset of about -0.156: 0.251 - 0.156
        // leaves 0.095, stored as 24. The two offsets together can leave 0..1, hence the clamps.
        float y = float(Ext(float(Ext(i) / 255)) + d[i]);
        if (y < 0) y = 0;
        if (y > 1) y = 1;
        fillAll(t, i, truncClamp(Ext(y) * 255, 0, 255));
    }
}

bool legacyPosterize(CLayerData& layer, const CMaskData* mask, int32_t levels, sRect* clip) {
    SLegacyColorTables t;
    // The tables are built first, so a rejected level count leaves both the layer and clip
    // untouched.
    return buildLegacyPosterizeTables(t, levels) && applyColorTables(t, layer, mask, clip);
}

bool legacyLevels(CLayerData& layer, const CMaskData* mask, int32_t low, int32_t mid, int32_t high,
                  int32_t outLow, int32_t outHigh, sRect* clip) {
    SLegacyColorTables t;
    return buildLegacyLevelsTables(t, low, mid, high, outLow, outHigh) &&
           applyColorTables(t, layer, mask, clip);
}

bool legacyBrightnessContrast(CLayerData& layer, const CMaskData* mask, int32_t contrast, int32_t brightness,
                              sRect* clip) {
    SLegacyColorTables t;
    buildLegacyBrightnessContrastTables(t, contrast, brightness);
    return applyColorTables(t, layer, mask, clip);
}

bool buildLegacyHueSaturationTables(int32_t A[256], int32_t B[256], int32_t saturation, int32_t lightness) {
    // The dialog's range both ways; far below it the table's arithmetic
    // has no 32-bit answer.
    if (saturation < -100 || saturation > 100 || lightness < -127 || lightness > 127) return false;
    std::fill(A, A + 256, 0);
    std::fill(B, B + 256, 0);
    // Scales percent to a byte: 50 gives 127 and 100 gives 254, so d below is at least 2 and m is
    // at least 2.
    const int32_t t = int32_t(std::trunc(saturation * percentToByte()));
    if (t >= 0) {
        const int32_t d = 256 - t;
        // Stretches 0..d over the full range, and the entries above d stay at the maximum. At
        // saturation 50, d is 129 and entry 64 becomes about 126.5. At 0, d is 256, which is why i
        // also needs its own bound.
        for (int32_t i = 0; i <= d && i < 256; ++i) A[i] = trunc32(Ext(i) * 255 / d * 65536);
        for (int32_t i = d + 1; i < 256; ++i) A[i] = 255 * 65536;
    } else {
        const int32_t m = t + 256;
        for (int32_t i = 0; i < 256; ++i) A[i] = trunc32(Ext(i) * m / 255 * 65536);
    }
    // The two loops below write k + 1 and m entries, 256 in total for any lightness. The range
    // check above keeps k at 1 or more, so it can divide, and m at 0 or more; at -127 the second
    // loop does not run.
    const int32_t k = 128 - lightness, m = lightness + 127;
    const float gUp = legacyCurveFactor(float(std::abs(lightness)));
    const float gDown = legacyCurveFactor(float(-std::abs(lightness)));
    int32_t j = 0;
    // Entry k becomes exactly 128, the point where the halves meet. A lightness of 28 gives k =
    // 100, so an input lightness of 100 moves to 128. At lightness 0 both exponents are 1 and the
    // table changes practically nothing.
    for (int32_t i = 0; i <= k; ++i) B[j++] = trunc32(fltPower(float(Ext(i) / k), gUp) * 128 * 65536);
    for (int32_t i = 1; i <= m; ++i)
        B[j++] = trunc32((fltPower(float(Ext(i) / m), gDown) * 127 + 128) * 65536);
    return true;
}

bool legacyHueSaturation(CLayerData& layer, const CMaskData* mask, int32_t hue, int32_t saturation,
                         int32_t lightness, sRect* clip) {
    int32_t A[256], B[256];
    // Checked before operationRect, so that values out of range leave clip unchanged too.
    if (!buildLegacyHueSaturationTables(A, B, saturation, lightness)) return false;
    sRect rect;
    if (!operationRect(layer, mask, clip, rect)) return false;
    const SCoverage cov(layer, mask);
    CBlockVMTC& dst = *layer.imageTC;
    // Hue is added in 16.16. The shift and the sum are unsigned, so a negative or large hue wraps
    // instead of overflowing.
    const uint32_t shift = uint32_t(hue) << 16;
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            const sBGRA c{.all = dst.getColor(x, y)};
            if (c.A == 0) continue;
            const uint32_t m = cov(x, y);
            if (m == 0) continue;
            // The conversion takes red first while the pixel stores blue first; the put below
            // reverses the order again.
            const uint8_t rgb[3] = {c.R, c.G, c.B};
            sHSLFixed hsl;
            rgbToHSLFixed(rgb, hsl);
            hsl.h = int32_t(uint32_t(hsl.h) + shift);
            // The tables are indexed by the whole part, so the fraction is dropped, and the clamp
            // keeps a value slightly outside 0..255 within the table.
            hsl.l = B[std::clamp(hsl.l >> 16, 0, 255)];
            hsl.s = A[std::clamp(hsl.s >> 16, 0, 255)];
            uint8_t out[3];
            hslToRGBFixed(hsl, out);
            if (sBGRA* d = dst.seekPixelNC(x, y))
                pixelPutAlpha(d, sBGRA{.B = out[2], .G = out[1], .R = out[0], .A = 0}.all, m);
        }
    return true;
}
