// The fixed small-window filters: the blurs and sharpens hand a kernel to
// the shared alpha-weighted convolution, the custom filter its 5 x 5
// matrix to the plain one; find edges and emboss compute their pixels here.
// Every neighbour is read from the unfiltered copy, so no result feeds a
// later pixel.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "filters/fltColorFilters.h"
#include "filters/fltKernelRows.h"
#include "filters/scaleImageFilter.h"
#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/scaleImage.h"
#include "image/vtc.h"

namespace {

// The window's first column and row relative to the pixel, then its width and height, so this one
// covers -1 to 1 both ways.
constexpr sBox k3x3{-1, -1, 3, 3};

// Serves the filters that take no settings: a size other than 0 means the event carries a record
// meant for something else, and it is refused before a pixel is written. The offset of 0 is also
// what lets kernelAlphaRows accept the kernel.
bool runKernel(sFlt4Params* p, int32_t size, const int32_t* weights, const sBox& box) {
    if (!isFlt4ParamsValid(p) || size != 0) return false;
    return applyKernelAlpha(p, weights, box, 0);
}

// dstRect's far edges are exclusive, so they may equal the image size. Find edges and emboss test
// this themselves because they address the images directly.
bool rectInside(const sFlt4Params* p) {
    const sRect& d = p->dstRect;
    return d.x0 >= 0 && d.y0 >= 0 && d.x1 <= p->layerTC->imageSize.x && d.y1 <= p->layerTC->imageSize.y &&
           d.x1 <= p->flowTC->m_dwWidth && d.y1 <= p->flowTC->m_dwHeight;
}

} // namespace

bool fltBlurOld4(sFlt4Params* p, const void*, int32_t size) {
    static constexpr int32_t w[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    return runKernel(p, size, w, k3x3);
}
// The weights add up to 8 and the centre holds 4 of them, so half of the result is the pixel
// itself; the corners take no part.
bool fltBlur4(sFlt4Params* p, const void*, int32_t size) {
    static constexpr int32_t w[9] = {0, 1, 0, 1, 4, 1, 0, 1, 0};
    return runKernel(p, size, w, k3x3);
}
bool fltBlurMoreOld4(sFlt4Params* p, const void*, int32_t size) {
    static constexpr int32_t w[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    return runKernel(p, size, w, {-2, -2, 5, 5});
}
// The weights add up to 14, with the centre counting no more than a direct neighbour.
bool fltBlurMore4(sFlt4Params* p, const void*, int32_t size) {
    static constexpr int32_t w[9] = {1, 2, 1, 2, 2, 2, 1, 2, 1};
    return runKernel(p, size, w, k3x3);
}
// 8 less four neighbours leaves a sum of 4, so a flat area keeps its value.
bool fltSharpen4(sFlt4Params* p, const void*, int32_t size) {
    static constexpr int32_t w[9] = {0, -1, 0, -1, 8, -1, 0, -1, 0};
    return runKernel(p, size, w, k3x3);
}
// 12 less eight neighbours leaves 4 again, but with the diagonals also subtracted.
bool fltSharpenMore4(sFlt4Params* p, const void*, int32_t size) {
    static constexpr int32_t w[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    return runKernel(p, size, w, k3x3);
}

// Bends the amount along a 2/3 power curve that ends at 240: 0 gives 0, 0.5 gives 151 and 1 gives
// 240. The 0.5 added inside the power keeps the top end from truncating to 239.
int32_t sharpenCustomWeight(float amount) {
    const long double v = fltPower(fltPower(240.0L, 1.5L) * amount + 0.5L, 2.0L / 3.0L);
    // The dialog keeps the amount in 0..1; a damaged record must not turn
    // the centre weight's margin negative.
    return truncClamp(v, 0, 240);
}

bool fltSharpenCustom4(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != kFltObj2Size || !record) return false;
    const int32_t k = sharpenCustomWeight(static_cast<const sFltObj2*>(record)->data0._float);
    // The sum is 999 - 4k. With k held to 240 it is at least 39, so it stays positive and the
    // kernel can be normalised.
    const int32_t w[9] = {0, -k, 0, -k, 999, -k, 0, -k, 0};
    return applyKernelAlpha(p, w, k3x3, 0);
}

bool fltCustom4(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != kFltObjComplexSize || !record) return false;
    const auto& r = *static_cast<const sFltObjComplex*>(record);
    // The matrix is reached through a pointer inside the record, so the record and what it points
    // to are both checked before the read.
    if (!r.data) return false;
    const auto& c = *static_cast<const SFltCustom*>(r.data);
    if (c.scale == 0) return false;
    return applyKernel(p, c.matrix, {-2, -2, 5, 5}, c.offset, c.scale);
}

bool fltFindEdges4(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0 || !rectInside(p)) return false;
    if (findEdgesRows(p)) return true;
    // The three tables run in parallel over the eight neighbours: direct ones weigh 3, diagonal
    // ones 2, 20 in total.
    static constexpr int32_t dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int32_t dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    static constexpr int32_t wt[8] = {2, 3, 2, 3, 3, 2, 3, 2};
    const TMTC& src = *p->flowTC;
    // The flow image is padded to whole tiles; the border repeats the
    // layer's own edge pixels, not the padding.
    const int32_t w = p->layerTC->imageSize.x, h = p->layerTC->imageSize.y;
    auto at = [&](int32_t x, int32_t y) {
        return *reinterpret_cast<const sBGRA*>(src.seek(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)));
    };
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m == 0) continue;
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (!d) continue;
            const sBGRA c = at(x, y);
            int32_t s[3] = {0, 0, 0};
            for (int k = 0; k < 8; ++k) {
                const sBGRA n = at(x + dx[k], y + dy[k]);
                s[0] += wt[k] * std::abs(int32_t(c.B) - n.B);
                s[1] += wt[k] * std::abs(int32_t(c.G) - n.G);
                s[2] += wt[k] * std::abs(int32_t(c.R) - n.R);
            }
            sBGRA out = c;
            // A single direct neighbour 100 away gives 300 / 5 = 60 and so 195. Eight neighbours
            // 255 away would give 1020, hence the clamp.
            out.B = uint8_t(std::clamp(255 - s[0] / 5, 0, 255));
            out.G = uint8_t(std::clamp(255 - s[1] / 5, 0, 255));
            out.R = uint8_t(std::clamp(255 - s[2] / 5, 0, 255));
            pixelPutAlpha(d, out.all, m);
        }
    return true;
}

// Takes two samples on opposite sides of the pixel, height apart along the angle, and puts their
// difference, scaled by the gain, around mid grey.
bool fltEmboss4(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != kFltObj4Size || !record || !rectInside(p)) return false;
    const auto& r = *static_cast<const sFltObj4*>(record);
    const int32_t angle = r.data0.all;
    const float height = r.data1._float;
    const float gain = float(r.data2.all / 100.0L);
    sFXPos off[2];
    for (int i = 0; i < 2; ++i) {
        // Added in 64 bits, so an angle near the 32-bit limit cannot overflow before the remainder
        // is taken.
        const int32_t deg = int32_t((int64_t(angle) + 180 * i) % 360);
        const float th = float(deg) * float(std::numbers::pi_v<float> / 180.0f);
        // 0x8000 is half a pixel in 16.16 and moves the origin to the pixel's centre. At angle 0
        // and height 4 the x offsets are 2.5 and -1.5.
        off[i].x = floatToFix(std::cos(th) * height / 2.0f) + 0x8000;
        off[i].y = floatToFix(std::sin(th) * height / 2.0f) + 0x8000;
    }
    CScaleImageTMTC scaler(p->flowTC, nullptr);
    // The layer's own size in 16.16, not that of the padded flow image.
    const sRect bounds{0, 0, p->layerTC->imageSize.x << 16, p->layerTC->imageSize.y << 16};
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m == 0) continue;
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (!d) continue;
            sBGRA a{}, b{};
            samplePointInside(a, scaler, blendColorByRatio, bounds,
                              sFXPos{(x << 16) + off[0].x, (y << 16) + off[0].y});
            samplePointInside(b, scaler, blendColorByRatio, bounds,
                              sFXPos{(x << 16) + off[1].x, (y << 16) + off[1].y});
            // Starting from the destination pixel carries its alpha along; the three colours are
            // replaced below.
            sBGRA out = *d;
            auto ch = [gain](uint8_t u, uint8_t v) {
                // Equal samples give 127.5, cut to 127. With 200 against 100 and a gain of 0.5 the
                // result is 177.
                return uint8_t(truncClamp((long double)(float(int32_t(u) - v) * gain) + 127.5L, 0, 255));
            };
            out.B = ch(a.B, b.B);
            out.G = ch(a.G, b.G);
            out.R = ch(a.R, b.R);
            pixelPutAlpha(d, out.all, m);
        }
    return true;
}
