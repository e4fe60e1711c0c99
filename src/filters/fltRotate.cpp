// Flips, the half turn, rotation and scaling of the selected part of the
// layer. No command starts them any more; they replay recorded events, and
// rotation and scaling hand their special cases to the flips.
#include <cmath>
#include <cstdlib>

#include "filters/fltGeometry.h"
#include "filters/fltRoutine.h"
#include "filters/scaleImageFilter.h"
#include "image/layerModes.h"
#include "image/scaleImage.h"

namespace {

// Works backwards: for a selected destination pixel it computes the place in the flow image the
// colour comes from, and puts that colour into the layer by the selection's weight. The public
// routines at the end only choose an axis or a sampler and call mirror, rotate or scale. Rotation
// and scaling first look for cases that need no resampling and pass them on with a null record and
// size 0, the only size that mirror accepts. Records are checked before the first pixel is
// written, so a refusal leaves the layer as it was.
constexpr long double kPi = 3.14159265358979323846264338327950288L;

enum class Mirror { Horizontal, Vertical, Both };

// Copies the flow image, thins the copy's alpha by the selection, then reads it at mirrored
// positions about the centre of maskRect.
bool mirror(sFlt4Params* p, const void* record, int32_t size, Mirror how) {
    if (!fltr::ready(p, record, size, 0, true)) return false;
    const sSize s = p->layerTC->imageSize;
    // The ready check only ensures that dstRect fits the flow image. The copy below reads the
    // layer's full size, so the flow image must cover all of that.
    if (p->flowTC->m_dwWidth < s.x || p->flowTC->m_dwHeight < s.y) return false;
    // The alpha is changed before the mirrored reads, so this needs a buffer of its own; the flow
    // image stays intact.
    TMTC work(s.x, s.y);
    if (!work.isEnable()) return false;
    for (int32_t y = 0; y < s.y; ++y)
        for (int32_t x = 0; x < s.x; ++x) *work.pixelAt(x, y) = fltr::flowAt(p, x, y);
    const sRect& D = p->dstRect;
    // Within D every source pixel first loses the part of it that is not
    // selected, so an unselected area is not carried into a selected one.
    for (int32_t y = D.y0; y < D.y1; ++y)
        for (int32_t x = D.x0; x < D.x1; ++x) {
            sBGRA* w = work.pixelAt(x, y);
            // An alpha of 200 under weight 128 becomes 25600 / 255 = 100.
            w->A = uint8_t((uint32_t(w->A) * fltr::weightAt(p, x, y)) / 255);
        }
    const sRect& R = p->maskRect;
    const fptrPixelPut4core put = fltr::lockPut(p);
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        // The right edge is exclusive, hence the -1: with R from 10 to 20, column 10 reads 19 and
        // column 19 reads 10.
        const int32_t sx = how == Mirror::Vertical ? x : R.x0 + R.x1 - 1 - x;
        const int32_t sy = how == Mirror::Horizontal ? y : R.y0 + R.y1 - 1 - y;
        put(px, work.pixelAt(sx, sy)->all, m);
    });
    return true;
}

// The layer mode's neutral colour, opaque: what lies outside the source.
sBGRA background(const sFlt4Params* p) {
    sBGRA bg = getLayerModeBgColor(p->layerMode);
    bg.A = 255;
    return bg;
}

// The clipped samplers receive this function, and scale also calls it directly with ratio 0 for
// pixels outside the scaled image. It has to follow the same lock flag as lockPut.
fptrCoverFix coverOf(const sFlt4Params* p) {
    return p->layerPrt ? blendColorByRatio : scaleAlphaCover;
}

// Whole pixel edges as 16.16 numbers, so 100 becomes 6553600. Coordinates must stay below 32768 to
// fit.
sRect boundsOf(const sRect& R) {
    return {R.x0 << 16, R.y0 << 16, R.x1 << 16, R.y1 << 16};
}

// The division is done in floating point so that an odd extent keeps its half: 10 to 15 gives
// 12.5, which is 819200 in 16.16.
fixp centreOf(int32_t a0, int32_t a1) {
    return floatToFix(float((long double)(a1 - a0) / 2 + a0));
}

bool rotate(sFlt4Params* p, const void* record, int32_t size, bool aa2) {
    if (!fltr::ready(p, record, size, kFltObj2Size, true)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    const float angle = r.data0._float;
    if (!std::isfinite(angle)) return false;
    // Drops whole turns but keeps the sign: 450 becomes 90 and -450 becomes -90.
    const float a = float(angle - std::trunc((long double)angle / 360) * 360);
    if (a == 0) return restoreFromFlow(p, nullptr, 0);
    // Both signs of a half turn give the same picture, and mirroring moves whole pixels where
    // sampling would blend them.
    if (std::fabs(a) == 180) return fltRotateHalfTurn4(p, nullptr, 0);
    const bool keep = r.data1.b0 != 0;
    // Only a real rotation gets this far; the two shortcuts above do not compare the recorded
    // lock.
    if (keep != p->layerPrt) return false;
    const float t = float(a * kPi / 180);
    // The angle is negated because the mapping runs from destination to source. At 90 degrees c is
    // 0 and s is -1, so the offset (0, -10) from the centre reads the source at (-10, 0).
    const fixp c = floatToFix(float(std::cos(-(long double)t))),
               s = floatToFix(float(std::sin(-(long double)t)));
    const sRect& R = p->maskRect;
    const fixp cx = centreOf(R.x0, R.x1), cy = centreOf(R.y0, R.y1);
    const fptrPixelPut4core put = fltr::lockPut(p);
    const auto pointOf = [&](int32_t x, int32_t y) {
        // The added half takes the middle of the pixel: with the centre at 12.5, pixel 10 has
        // offset 10.5 - 12.5 = -2.
        const fixp vx = (x << 16) + 0x8000 - cx, vy = (y << 16) + 0x8000 - cy;
        return sFXPos{fixMul(vx, c) - fixMul(vy, s) + cx, fixMul(vx, s) + fixMul(vy, c) + cy};
    };
    // This flag selects the filtered sampler, and aa2 matters only in this branch.
    if (r.data1.b1 != 0) {
        CScaleImageFilter scaler(*p, eEdgeType(keep ? 1 : 0), false);
        fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
            sBGRA col{.all = 0};
            if (aa2)
                scaler.GetColorAA2(col, pointOf(x, y));
            else
                scaler.GetColorAA(col, pointOf(x, y));
            put(px, col.all, m);
        });
        return true;
    }
    CScaleImageTMTC scaler(p->flowTC, nullptr);
    const sBGRA bg = background(p);
    const fptrCoverFix cover = coverOf(p);
    const sRect bounds = boundsOf(R);
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        sBGRA col{.all = 0};
        samplePointClipped(col, bg, scaler, cover, bounds, pointOf(x, y));
        put(px, col.all, m);
    });
    return true;
}

// One axis of a scaled pixel's source footprint, ordered.
void footprint(fixp v, fixp ratio, fixp centre, fixp& s0, fixp& s1) {
    // When enlarging, the true footprint is narrower than a source pixel, so a box one pixel wide
    // is set around the mapped middle instead. Ratio 0.5 and offset 2 give 2.5 * 0.5 - 0.5 = 0.75,
    // hence 0.75 to 1.75 from the centre.
    if (std::abs(int64_t(ratio)) < 0x10000) {
        s0 = fixMul(v + 0x8000, ratio) + centre - 0x8000;
        s1 = s0 + 0x10000;
    } else {
        // When shrinking, the pixel's two edges are mapped, so neighbouring footprints meet: ratio
        // 2 and offset 3 cover 6 to 8.
        s0 = fixMul(v, ratio) + centre;
        s1 = fixMul(v + 0x10000, ratio) + centre;
    }
    // A negative ratio, from a mirrored size, yields the edges in reverse order.
    if (s0 > s1) std::swap(s0, s1);
}

// Maps each destination pixel to a source box, one axis at a time, and averages over it. A
// negative recorded size mirrors that axis.
bool scale(sFlt4Params* p, const void* record, int32_t size, bool aa2) {
    if (!fltr::ready(p, record, size, kFltObj4Size, true)) return false;
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    const bool first = r.data2.b1 == 0;
    const bool keep = r.data2.b0 != 0;
    if (keep != p->layerPrt) return false;
    const int32_t w = r.data0.all, h = r.data1.all;
    // Must come before the ratios below, which divide by both sizes.
    if (w == 0 || h == 0) return clearSelection(p, nullptr, 0);
    const sRect& R = p->maskRect;
    // The first generation measured against the whole layer image; its
    // ratios take the rectangle's right and bottom edges as the size.
    const int32_t W = first ? p->layerTC->imageSize.x : R.x1 - R.x0;
    const int32_t H = first ? p->layerTC->imageSize.y : R.y1 - R.y0;
    // Only sizes that match on both axes, sign aside, take a shortcut. A width of -W with a
    // doubled height goes on to the sampling below, where the negative ratio does the mirroring.
    if (int64_t(h) == H) {
        if (int64_t(w) == W) return restoreFromFlow(p, nullptr, 0);
        if (int64_t(w) == -int64_t(W)) return fltFlipHorizontal4(p, nullptr, 0);
    } else if (int64_t(h) == -int64_t(H)) {
        if (int64_t(w) == W) return fltFlipVertical4(p, nullptr, 0);
        if (int64_t(w) == -int64_t(W)) return fltRotateHalfTurn4(p, nullptr, 0);
    }
    const long double refX = first ? R.x1 : W, refY = first ? R.y1 : H;
    // Source pixels per destination pixel: a reference of 200 over a width of 100 gives 2.0. The
    // clamp keeps a very small recorded size within 16.16.
    const fixp rx = fltr::fixClamped(refX / w), ry = fltr::fixClamped(refY / h);
    const fixp cx = centreOf(R.x0, R.x1), cy = centreOf(R.y0, R.y1);
    // Half the scaled size plus half a pixel, so pixels on the border are still sampled: a width
    // of 100 gives 50.5.
    const fixp hw = fltr::fixClamped(std::fabs((long double)w / 2)) + 0x8000;
    const fixp hh = fltr::fixClamped(std::fabs((long double)h / 2)) + 0x8000;
    const fptrPixelPut4core put = fltr::lockPut(p);
    const fptrCoverFix cover = coverOf(p);
    const sBGRA bg = background(p);
    const sRect bounds = boundsOf(R);
    CScaleImageTMTC plain(p->flowTC, nullptr);
    CScaleImageFilter filtered(*p, eEdgeType(keep ? 1 : 0), false);
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        // Offsets of the pixel's corner, not its middle as in rotate; footprint adds the half
        // itself where it needs it.
        const fixp vy = (y << 16) - cy, vx = (x << 16) - cx;
        sBGRA col{.all = 0};
        if (!(-hw <= vx && vx < hw && -hh <= vy && vy < hh)) {
            // Outside the scaled image: transparent, or under the lock the
            // mode's neutral colour.
            col = *px;
            cover(col, bg, 0.0f);
        } else {
            fixp sx0, sx1, sy0, sy1;
            footprint(vy, ry, cy, sy0, sy1);
            footprint(vx, rx, cx, sx0, sx1);
            const sRect box{sx0, sy0, sx1, sy1};
            if (first)
                sampleBoxClipped(col, bg, plain, cover, bounds, box);
            else if (aa2)
                filtered.GetColorAA2(col, box);
            else
                filtered.GetColorAA(col, box);
        }
        put(px, col.all, m);
    });
    return true;
}

} // namespace

bool fltFlipHorizontal4(sFlt4Params* p, const void* record, int32_t size) {
    return mirror(p, record, size, Mirror::Horizontal);
}
bool fltFlipVertical4(sFlt4Params* p, const void* record, int32_t size) {
    return mirror(p, record, size, Mirror::Vertical);
}
bool fltRotateHalfTurn4(sFlt4Params* p, const void* record, int32_t size) {
    return mirror(p, record, size, Mirror::Both);
}
bool fltRotate4(sFlt4Params* p, const void* record, int32_t size) {
    return rotate(p, record, size, false);
}
bool fltRotate4AA2(sFlt4Params* p, const void* record, int32_t size) {
    return rotate(p, record, size, true);
}
bool fltScale4(sFlt4Params* p, const void* record, int32_t size) {
    return scale(p, record, size, false);
}
// The choice of sampler has no effect on records of the first generation, which use the clipped
// box.
bool fltScale4AA2(sFlt4Params* p, const void* record, int32_t size) {
    return scale(p, record, size, true);
}
