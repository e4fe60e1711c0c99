/*
 * Measures how the tones of a layer rectangle are spread, draws the result as bars, and derives
 * automatic threshold and level ends from it. computeHistogramOf chooses the selection function
 * and calls computeHistogram, which fills the tables by whole counts where it can and by
 * fractional weights otherwise. It then works out the peak, the ends and the number of used
 * levels, which the drawing and the automatic functions read. Tables 0 to 3 are red, green, blue
 * and luminance throughout.
 */
#include "filterdlg/fltHistogram.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "image/TrueCnvs.h"
#include "image/colorSpace.h"
#include "image/pixelOps.h"
#include "image/vtc.h"

namespace {

// Opaque pixels under no selection weigh exactly one each, and a running
// single-precision sum of ones is the whole number of them until it reaches
// 2^24, where adding one no longer changes it. So whole-number counts give
// the very sums the pixel-by-pixel additions give, at a fraction of the
// cost.
// False, with nothing written, at the first pixel that is neither opaque
// nor clear: its weight is not a whole number.
bool countWholeWeights(const TMTC& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, SHistogramCounts& h) {
    // Full selection times full alpha is 255 * 255 = 65025, and this proves that such a pixel
    // weighs exactly 1 in float.
    static_assert(float(65025) * (1.0f / 65025.0f) == 1.0f);
    // Two sets of counters taken in turns, so that neighbouring pixels of
    // one value do not wait on each other's increments.
    std::vector<uint32_t> counts(2 * 4 * 256, 0);
    // Each set holds four tables of 256 counters in a row, starting at 0, 256, 512 and 768; the
    // second set begins at 1024.
    uint32_t* c0 = counts.data();
    uint32_t* c1 = c0 + 4 * 256;
    const int32_t n = x1 - x0;
    const auto add = [](uint32_t* c, sBGRA p) {
        ++c[p.R];
        ++c[256 + p.G];
        ++c[512 + p.B];
        ++c[768 + luminance(&p)];
    };
    // A clear pixel counts nothing; any other alpha is not a whole weight.
    const auto one = [&](uint32_t* c, sBGRA p) {
        if (p.A == 255) {
            add(c, p);
            return true;
        }
        return p.A == 0;
    };
    for (int32_t y = y0; y < y1; ++y) {
        const sBGRA* row = src.pixelAt(x0, y);
        int32_t x = 0;
        for (; x + 1 < n; x += 2) {
            const sBGRA p0 = row[x], p1 = row[x + 1];
            // The AND of two alphas is 255 only if both are, so one test settles a fully opaque
            // pair.
            if ((p0.A & p1.A) == 255) {
                add(c0, p0);
                add(c1, p1);
            } else if (!one(c0, p0) || !one(c1, p1)) {
                return false;
            }
        }
        // An odd width leaves one last pixel without a partner.
        if (x < n && !one(c0, row[x])) return false;
    }
    constexpr uint64_t kLimit = uint64_t(1) << 24;
    uint64_t total = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 256; ++i) {
            const uint64_t v = uint64_t(c0[t * 256 + i]) + c1[t * 256 + i];
            // A counted pixel adds one to each table, so summing the red table alone gives the
            // pixel count.
            if (t == 0) total += v;
            // The cap copies where the float sum would stop: 20000000 equal pixels are stored as
            // 16777216.
            h.table[t][i] = float(std::min(v, kLimit));
        }
    h.sum = float(std::min(total, kLimit));
    return true;
}

} // namespace

void clearHistogram(SHistogramCounts& h) {
    for (int t = 0; t < 4; ++t) {
        std::fill(std::begin(h.table[t]), std::end(h.table[t]), 0.0f);
        h.max[t] = 0;
        h.levels[t] = 0;
        // The ends start reversed so that the first used level sets both. An empty histogram keeps
        // 255 and 0.
        h.minColor[t] = 255;
        h.maxColor[t] = 0;
    }
    h.sum = 0;
}

bool computeHistogram(const TMTC* src, const TPoint& layerPos, const CMaskData* mask, const sRect& rect,
                      fptrEffectMaskOnLayer effect, SHistogramCounts& h) {
    clearHistogram(h);
    if (!src || !effect || !src->isEnable()) return false;
    // The rectangle is clipped to the image, and if nothing remains the histogram stays cleared.
    const int32_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
    const int32_t x1 = std::min(rect.x1, src->FPSZ().x), y1 = std::min(rect.y1, src->FPSZ().y);
    if (x0 >= x1 || y0 >= y1) return false;
    constexpr float kUnit = 1.0f / 65025.0f;
    const bool whole = effect == fullMaskEffect;
    // A refused count has written nothing, so the loop below still starts from cleared tables.
    if (!whole || !countWholeWeights(*src, x0, y0, x1, y1, h)) {
        float* red = h.table[0];
        float* green = h.table[1];
        float* blue = h.table[2];
        float* luma = h.table[3];
        float sum = 0;
        for (int32_t y = y0; y < y1; ++y) {
            const sBGRA* row = src->pixelAt(x0, y);
            for (int32_t x = x0; x < x1; ++x, ++row) {
                const uint32_t sel = whole ? 255u : effect(mask, &layerPos, x, y);
                // Selection and alpha multiply: a fully selected pixel with alpha 128 gives 32640,
                // which adds about 0.502.
                const uint32_t w = sel * row->A;
                if (w == 0) continue;
                const float add = float(w) * kUnit;
                red[row->R] += add;
                green[row->G] += add;
                blue[row->B] += add;
                luma[luminance(row)] += add;
                sum += add;
            }
        }
        h.sum = sum;
    }
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 256; ++i) {
            const float v = h.table[t][i];
            if (v == 0) continue;
            h.max[t] = std::max(h.max[t], v);
            h.minColor[t] = std::min(h.minColor[t], i);
            // Levels are visited in rising order, so the last assignment is the highest used one.
            h.maxColor[t] = i;
            ++h.levels[t];
        }
    }
    return true;
}

fptrEffectMaskOnLayer histogramEffectOf(const CMaskData* mask) {
    // Returning fullMaskEffect is also what lets computeHistogram try the whole-number count.
    return mask && mask->hasMask() ? maskEffectAt : fullMaskEffect;
}

bool computeHistogramOf(const CFlt4Core& core, SHistogramCounts& out) {
    clearHistogram(out);
    // CheckParams has to come first, as FLayerData is read below without a test of its own.
    if (!core.CheckParams() || !core.FFlowImage) return false;
    return computeHistogram(core.FFlowImage->m_image, core.FLayerData->viewPos, core.FMaskData,
                            core.FMaskRect, histogramEffectOf(core.FMaskData), out);
}

namespace {

void drawTable(TMTC& view, const SHistogramCounts& h, int t, sBGRA colour, bool multiply) {
    if (h.levels[t] == 0) return;
    // The full height is the peak or four times the mean of the used levels, whichever is less, so
    // one spike cannot flatten the rest. With a sum of 1000 over 10 levels and a peak of 700 the
    // scale is 400, and a level of 100 is drawn 25 rows high.
    const float scale = std::min(h.max[t], 4.0f * h.sum / float(h.levels[t]));
    if (scale == 0) return;
    const float k = 100.0f / scale;
    const int32_t bottom = std::min(100, view.FPSZ().y - 1);
    // Column 0 belongs to the frame, so level 0 is drawn at x 1 and level 255 at x 256.
    for (int32_t x = 1; x <= 256 && x < view.FPSZ().x; ++x) {
        const float f = 100.0f - h.table[t][x - 1] * k;
        // Levels above the scale give a negative row and are cut to a full-height bar.
        const int32_t hgt = int32_t(std::clamp<int64_t>(int64_t(std::nearbyint(f)), 0, 100));
        if (hgt >= 100) continue;
        for (int32_t y = hgt + 1; y <= bottom; ++y) {
            sBGRA* p = view.pixelAt(x, y);
            if (multiply) {
                p->B = uint8_t(mul255(p->B, colour.B));
                p->G = uint8_t(mul255(p->G, colour.G));
                p->R = uint8_t(mul255(p->R, colour.R));
            } else {
                pixelPutAlpha(p, colour.all, 255);
            }
        }
    }
}

} // namespace

void drawHistogramFrame(TMTC& view, uint32_t shadow, uint32_t highlight) {
    const sBGRA kShadow{.all = shadow | 0xFF000000u}, kHighlight{.all = highlight | 0xFF000000u};
    const int32_t w = view.FPSZ().x, h = view.FPSZ().y;
    if (w < 2 || h < 2) return;
    for (int32_t x = 0; x < w; ++x) {
        *view.pixelAt(x, 0) = kShadow;
        *view.pixelAt(x, h - 1) = kHighlight;
    }
    // The left column puts shadow over the bottom left corner, so the corners shared by both
    // colours are set again afterwards.
    for (int32_t y = 0; y < h; ++y) {
        *view.pixelAt(0, y) = kShadow;
        *view.pixelAt(w - 1, y) = kHighlight;
    }
    *view.pixelAt(w - 1, 0) = kHighlight;
    *view.pixelAt(0, h - 1) = kHighlight;
}

void drawHistogram(TMTC& view, const SHistogramCounts& h, eHistogramType type) {
    // Only the inside is cleared, which keeps the frame. It must be white because multiplying a
    // bar's colour onto white gives that colour, and overlapping bars then darken.
    for (int32_t y = 1; y < view.FPSZ().y - 1; ++y)
        for (int32_t x = 1; x < view.FPSZ().x - 1; ++x) view.pixelAt(x, y)->all = 0xFFFFFFFFu;
    const sBGRA colours[3] = {{.all = 0xFFCC5555u}, {.all = 0xFF55CC55u}, {.all = 0xFF5555CCu}};
    switch (type) {
    case HISTOGRAM_RGB:
        for (int t = 0; t < 3; ++t) drawTable(view, h, t, colours[t], true);
        break;
    case HISTOGRAM_R:
    case HISTOGRAM_G:
    case HISTOGRAM_B:
        // This relies on the R, G and B types being numbered 1 to 3 in table order.
        drawTable(view, h, int(type) - 1, colours[int(type) - 1], true);
        break;
    case HISTOGRAM_Y:
        drawTable(view, h, 3, sBGRA{.all = 0xFF000000u}, false);
        break;
    }
}

int32_t thresholdAuto(const SHistogramCounts& h) {
    // Takes the middle of the used luminance range, rounded up: ends of 40 and 200 give 120. A
    // single level gives itself, and an empty histogram gives 128.
    return (h.minColor[3] + h.maxColor[3] - 1) / 2 + 1;
}

void levelsAutoEnds(const SHistogramCounts& h, int32_t t, int32_t& low, int32_t& high) {
    const int32_t lo = h.minColor[t], hi = h.maxColor[t];
    // Keeps low below high even when one level is used: 40 alone gives 39 and 41, 0 alone gives 0
    // and 1, and 255 alone gives 254 and 255. Ends of 40 and 200 pass through unchanged.
    low = std::min(lo, (lo + hi - 1) / 2);
    if (low < 1) low = 0;
    high = std::min(std::max(hi, lo + 1), 255);
}
