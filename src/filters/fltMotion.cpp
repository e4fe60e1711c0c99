// Motion and radial blur by repeated averaging: each pass replaces every
// pixel by the mean of two samples at opposite offsets, and the offset
// halves from pass to pass, so a few passes spread a pixel over the whole
// distance.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "filters/FilterUtil5.h"
#include "filters/Filters4.h"
#include "filters/blurFilters.h"
#include "filters/scaleImageFilter.h"
#include "image/TrueCnvs.h"
#include "image/scaleImage.h"
#include "image/vtc.h"

namespace {

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);

bool blockFits(const sFlt4Params* p) {
    const sRect& d = p->dstRect;
    const sSize s = p->layerTC->imageSize;
    return d.x0 >= 0 && d.y0 >= 0 && d.x1 <= s.x && d.y1 <= s.y && p->flowTC->m_dwWidth >= s.x &&
           p->flowTC->m_dwHeight >= s.y;
}

// The flow image at the layer's size: the source of the first pass.
bool copyFlow(const sFlt4Params* p, TMTC& out) {
    const sSize s = p->layerTC->imageSize;
    if (!out.Resize(s.x, s.y) || !out.isEnable()) return false;
    return runFilterBands(0, s.y, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(out.pixelAt(0, y), p->flowTC->pixelAt(0, y), size_t(s.x) * 4);
    });
}

sRect grownIn(const sRect& r, int32_t ex, int32_t ey, const sSize& s) {
    return sRect{std::max(r.x0 - ex, 0), std::max(r.y0 - ey, 0), std::min(r.x1 + ex, s.x),
                 std::min(r.y1 + ey, s.y)};
}

int32_t ceilPixels(fixp v) {
    return int32_t((std::abs(int64_t(v)) + 0xFFFF) >> 16);
}

bool putOver(const sFlt4Params* p, const TMTC& from, const sRect& area) {
    if (area.x0 >= area.x1 || area.y0 >= area.y1) return true;
    const PutFn put = p->layerPrt ? pixelPutAlpha : putPixelMixAlpha;
    CBlockVMTC& img = *p->layerTC;
    const int32_t unit = img.BLOCK_UNIT, shift = img.BLOCK_SHIFT;
    // The tiles are committed here, on one thread; the bands of whole tile
    // rows below only look them up and write pixels of their own.
    for (int32_t ty = area.y0 >> shift; ty <= (area.y1 - 1) >> shift; ++ty)
        for (int32_t tx = area.x0 >> shift; tx <= (area.x1 - 1) >> shift; ++tx)
            if (!img.seekPixelNC(std::max(tx << shift, area.x0), std::max(ty << shift, area.y0)))
                return false;
    return runFilterBands(area.y0 >> shift, ((area.y1 - 1) >> shift) + 1, [&](int32_t t0, int32_t t1) {
        const int32_t yEnd = std::min(t1 << shift, area.y1);
        for (int32_t y = std::max(t0 << shift, area.y0); y < yEnd; ++y)
            for (int32_t x = area.x0; x < area.x1;) {
                const int32_t run = std::min(unit - (x & (unit - 1)), area.x1 - x);
                sBGRA* d = img.seekPixelNC(x, y);
                const sBGRA* s = from.pixelAt(x, y);
                for (int32_t i = 0; i < run; ++i) {
                    const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x + i, y);
                    if (m != 0) put(d + i, s[i].all, m);
                }
                x += run;
            }
    });
}

// Copies the part of row y of from over [x0, x1) that lies outside [c0, c1).
void copyRowOutside(const TMTC& from, TMTC& to, int32_t y, int32_t x0, int32_t x1, int32_t c0, int32_t c1) {
    c0 = std::clamp(c0, x0, x1), c1 = std::clamp(c1, c0, x1);
    if (c0 > x0) std::memcpy(to.pixelAt(x0, y), from.pixelAt(x0, y), size_t(c0 - x0) * 4);
    if (x1 > c1) std::memcpy(to.pixelAt(c1, y), from.pixelAt(c1, y), size_t(x1 - c1) * 4);
}

// Method 0: area samples of the previous pass, their alpha-weighted mean.
// Two images take turns as the previous pass and the next. A pass writes
// only its work rectangle, which shrinks with the offset, so the next
// image also takes the previous pass's pixels between the previous work
// rectangle and its own: every pass then reads the whole previous state.
bool motionBlurIterative(const sFlt4Params* p, int32_t distance, float angle) {
    float half = float(distance) / 2.0f;
    if (half == 0) return true;
    const float theta = angle * float(M_PI) / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    const sSize size = p->layerTC->imageSize;
    TMTC A, B;
    if (!copyFlow(p, A) || !copyFlow(p, B)) return false;
    TMTC *src = &A, *dst = &B;
    const sRect bounds{0, 0, size.x << 16, size.y << 16};
    sRect prev{0, 0, 0, 0}; // the first pass finds the flow in both images
    for (; half >= 0.5f; half /= 2.0f) {
        const fixp dx = floatToFix(c * half), dy = floatToFix(s * half);
        const sRect work = grownIn(p->dstRect, ceilPixels(dx), ceilPixels(dy), size);
        const bool first = prev.y0 >= prev.y1;
        const int32_t rowsFrom = first ? work.y0 : std::min(prev.y0, work.y0);
        const int32_t rowsTo = first ? work.y1 : std::max(prev.y1, work.y1);
        const bool ok = runFilterBands(rowsFrom, rowsTo, [&](int32_t y0, int32_t y1) {
            // The sampler reads only; each band keeps its own.
            CScaleImageTMTC scaler(src, nullptr);
            for (int32_t y = y0; y < y1; ++y) {
                const bool inWork = y >= work.y0 && y < work.y1;
                if (y >= prev.y0 && y < prev.y1)
                    copyRowOutside(*src, *dst, y, prev.x0, prev.x1, inWork ? work.x0 : prev.x1,
                                   inWork ? work.x1 : prev.x1);
                if (!inWork) continue;
                for (int32_t x = work.x0; x < work.x1; ++x) {
                    sBGRA a{}, b{};
                    const fixp px = (x << 16) + 0x8000, py = (y << 16) + 0x8000;
                    samplePointInside(a, scaler, scaleAlphaCover, bounds, sFXPos{px + dx, py + dy});
                    samplePointInside(b, scaler, scaleAlphaCover, bounds, sFXPos{px - dx, py - dy});
                    sBGRA* t = dst->pixelAt(x, y);
                    // What the previous pass left here, as the blurred pixel
                    // keeps it where the samples show nothing.
                    *t = *src->pixelAt(x, y);
                    const uint32_t S = uint32_t(a.A) + b.A;
                    if (!p->layerPrt) t->A = uint8_t(std::min<uint32_t>(S >> 1, 255));
                    if (S == 0) continue;
                    t->B = uint8_t(std::min<uint32_t>((a.B * a.A + b.B * b.A) / S, 255));
                    t->G = uint8_t(std::min<uint32_t>((a.G * a.A + b.G * b.A) / S, 255));
                    t->R = uint8_t(std::min<uint32_t>((a.R * a.A + b.R * b.A) / S, 255));
                }
            }
        });
        if (!ok) return false;
        prev = work;
        std::swap(src, dst);
    }
    // After the last swap the newest pass is the source.
    return putOver(p, *src, p->dstRect);
}

sFXPos clampPoint(int64_t x, int64_t y, const sSize& s) {
    return sFXPos{fixp(std::clamp<int64_t>(x, 0, (int64_t(s.x) << 16) - 1)),
                  fixp(std::clamp<int64_t>(y, 0, (int64_t(s.y) << 16) - 1))};
}

void storeSample(sBGRA* d, uint32_t v, bool locked) {
    if (locked)
        copyColourKeepAlpha(d, v);
    else
        d->all = v;
}

// The passes of methods 1 and 2 and the radial blur: two images take turns
// as source and destination. pass(src, dst) runs one pass and answers
// whether another follows.
template <class Pass> bool alternate(const sFlt4Params* p, const sRect& E, Pass&& pass) {
    TMTC a, b;
    if (!copyFlow(p, a) || !copyFlow(p, b)) return false;
    TMTC *s0 = &a, *s1 = &b;
    try {
        while (pass(*s0, *s1)) std::swap(s0, s1);
    } catch (const std::runtime_error&) {
        return false; // a worker failed: nothing is put
    }
    // After the last swap the newest pass is the source.
    return putOver(p, *s0, E);
}

bool intersect(const sRect& a, const sRect& b, sRect& out) {
    out = sRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return out.x0 < out.x1 && out.y0 < out.y1;
}

bool motionBlurAlternating(const sFlt4Params* p, int32_t distance, int32_t angle, bool saturate) {
    float half = float(distance) / 2.0f;
    // The angle counts clockwise here, y growing downward.
    const float theta = -float(angle) * float(M_PI) / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    const sSize size = p->layerTC->imageSize;
    sRect E;
    if (!intersect(p->dstRect, p->maskRect, E)) return true;
    return alternate(p, E, [&](const TMTC& src, TMTC& dst) {
        if (!(half >= 0.5f)) return false;
        const fixp dx = floatToFix(c * half), dy = floatToFix(s * half);
        const sRect work = grownIn(E, ceilPixels(dx), ceilPixels(dy), size);
        // Each band of rows writes only its own rows of dst.
        const bool ok = runFilterBands(work.y0, work.y1, [&](int32_t y0, int32_t y1) {
            std::vector<uint32_t> row(size_t(work.x1 - work.x0));
            for (int32_t y = y0; y < y1; ++y) {
                sampleTwoPointRow(src, y, work.x0, work.x1, dx, dy, saturate, row.data());
                sBGRA* d = dst.pixelAt(work.x0, y);
                for (size_t i = 0; i < row.size(); ++i) storeSample(d + i, row[i], p->layerPrt);
            }
        });
        if (!ok) throw std::runtime_error("motion blur pass failed");
        half /= 2.0f;
        return true;
    });
}

} // namespace

bool fltMotionBlur4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj2Size || !record || !isFlt4ParamsValid(p) || !blockFits(p)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    if (r.data0.b1 == 0) {
        float angle;
        std::memcpy(&angle, &r.data1, sizeof angle);
        // An angle that is no number gives no direction.
        if (!std::isfinite(angle)) return false;
        return motionBlurIterative(p, r.data0.b0, angle);
    }
    return motionBlurAlternating(p, r.data0.b0, r.data0.s1, r.data0.b1 == 2);
}

bool fltRadialBlur4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj2Size || !record || !p) return false;
    const sRect& M = p->maskRect;
    // A selection without width or height has no diagonal to blur along.
    if (M.x0 == M.x1 || M.y0 == M.y1) return true;
    if (!isFlt4ParamsValid(p) || !blockFits(p)) return false;
    const sFltObj2& r = *static_cast<const sFltObj2*>(record);
    const sSize s = p->layerTC->imageSize;
    const int64_t cx = (int64_t(r.data0.s0) << 16) + ((int64_t(M.x0) + M.x1 - 1) << 15);
    const int64_t cy = (int64_t(r.data0.s1) << 16) + ((int64_t(M.y0) + M.y1 - 1) << 15);
    float half = float(r.data1.b0) / 2.0f;
    const double mw = M.x1 - M.x0, mh = M.y1 - M.y0;
    const float diag = float(std::sqrt(mw * mw + mh * mh));
    const float inv = float(65536.0 / double(diag));
    const fptrSampler2 sample = r.data1.b2 == 1 ? sampleTwoPointSat : sampleTwoPoint;
    sRect E;
    if (!intersect(p->dstRect, M, E)) return true;
    return alternate(p, E, [&](const TMTC& src, TMTC& dst) {
        if (!(half >= 0.5f)) return false;
        const int32_t e = int32_t(std::ceil(half));
        const sRect w = grownIn(E, e, e, s);
        const int64_t k = int64_t(std::nearbyint(half * inv));
        const int64_t stepA = 65536 + k, stepB = 65536 - k;
        const auto mul = [k](int64_t v) { return (v * k) >> 16; };
        const int64_t dxk = mul((int64_t(w.x0) << 16) - cx);
        const int64_t yA0 = (int64_t(w.y0) << 16) + mul((int64_t(w.y0) << 16) - cy);
        const int64_t yB0 = (int64_t(w.y0) << 16) - mul((int64_t(w.y0) << 16) - cy);
        // Each band of rows starts its steps where the whole walk would be.
        const bool ok = runFilterBands(w.y0, w.y1, [&](int32_t y0, int32_t y1) {
            int64_t yA = yA0 + (y0 - w.y0) * stepA, yB = yB0 + (y0 - w.y0) * stepB;
            for (int32_t y = y0; y < y1; ++y, yA += stepA, yB += stepB) {
                int64_t xA = (int64_t(w.x0) << 16) + dxk, xB = (int64_t(w.x0) << 16) - dxk;
                for (int32_t x = w.x0; x < w.x1; ++x, xA += stepA, xB += stepB)
                    storeSample(dst.pixelAt(x, y), sample(src, clampPoint(xA, yA, s), clampPoint(xB, yB, s)),
                                p->layerPrt);
            }
        });
        if (!ok) throw std::runtime_error("radial blur pass failed");
        half /= 2.0f;
        return true;
    });
}
