/*
 * Reads colours at 16.16 positions by bilinear interpolation from either image class, and clears,
 * normalises and applies 3 x 3 kernels. Both sampleBilinear overloads pass the image's size and a
 * pixel reader to the bilinear template, which weights four neighbouring pixels and divides by the
 * weight that was really used. No state is kept between calls.
 */
#include "filters/fltUtil.h"

#include <algorithm>

#include "image/TrueCnvs.h"
#include "image/vtc.h"

int32_t wrapMod(int32_t v, int32_t n) {
    if (v >= 0) return v % n;
    // The 64-bit negation keeps INT32_MIN defined. For n = 5, v = -3 gives 5 - 3 = 2, while v = -5
    // gives r = 5, which the next line turns into 0.
    const int32_t r = n - int32_t((-int64_t(v)) % n);
    return r == n ? 0 : r;
}

bool isInsideImage(const CBlockVMTC& image, int32_t x, int32_t y) {
    return 0 <= x && x < image.imageSize.x && 0 <= y && y < image.imageSize.y;
}

bool isInsideImage(const TMTC& image, int32_t x, int32_t y) {
    return 0 <= x && x < image.m_dwWidth && 0 <= y && y < image.m_dwHeight;
}

namespace {

template <class Img, class Get>
sBGRA bilinear(const Img& image, int32_t w, int32_t h, int32_t fx, int32_t fy, bool wrap, Get&& get) {
    const int32_t ix = fx / 65536, iy = fy / 65536;
    // Weights of the left column and the upper row, 255 at fraction 0. For fx = 0x18000, ix is 1,
    // the fraction byte 128 and wx 127, which leaves 128 for the right column.
    const uint32_t wx = 255u - ((uint32_t(fx) >> 8) & 255u), wy = 255u - ((uint32_t(fy) >> 8) & 255u);
    int32_t x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
    if (wrap) {
        if (w <= 0 || h <= 0) return sBGRA{.all = 0};
        x0 = ix % w;
        if (x0 < 0) x0 += w;
        x1 = x0 + 1 == w ? 0 : x0 + 1;
        y0 = iy % h;
        if (y0 < 0) y0 += h;
        y1 = y0 + 1 == h ? 0 : y0 + 1;
    }
    const struct {
        int32_t x, y;
        uint32_t w;
    } taps[4] = {{x0, y0, wx * wy},
                 {x1, y0, (255 - wx) * wy},
                 {x0, y1, wx * (255 - wy)},
                 {x1, y1, (255 - wx) * (255 - wy)}};
    uint32_t sum[4] = {0, 0, 0, 0}, s = 0;
    for (const auto& t : taps) {
        if (!isInsideImage(image, t.x, t.y) || t.w == 0) continue;
        const sBGRA c{.all = get(t.x, t.y)};
        // The channels are read as an array starting at B. The four weights add up to at most 255
        // * 255, so a sum stays below 2^24.
        for (int i = 0; i < 4; ++i) sum[i] += uint32_t((&c.B)[i]) * t.w;
        s += t.w;
    }
    sBGRA out{.all = 0};
    if (s == 0) return out;
    for (int i = 0; i < 4; ++i) (&out.B)[i] = uint8_t(sum[i] / s);
    return out;
}

} // namespace

sBGRA sampleBilinear(const CBlockVMTC& image, int32_t fx, int32_t fy, bool wrap) {
    return bilinear(image, image.imageSize.x, image.imageSize.y, fx, fy, wrap,
                    [&](int32_t x, int32_t y) { return image.getColor(x, y); });
}

sBGRA sampleBilinear(const TMTC& image, int32_t fx, int32_t fy, bool wrap) {
    return bilinear(image, image.m_dwWidth, image.m_dwHeight, fx, fy, wrap, [&](int32_t x, int32_t y) {
        return reinterpret_cast<const sBGRA*>(image.seek(x, y))->all;
    });
}

void setPixelBilinearWrapped(const CBlockVMTC& source, CBlockVMTC& target, int32_t x, int32_t y, int32_t fx,
                             int32_t fy) {
    target.setPixel(x, y, sampleBilinear(source, fx, fy, true).all);
}

void clearKernel3x3(TKernel3x3& k) {
    std::fill(k, k + 9, 0.0);
}

void normalizeKernel3x3(TKernel3x3& out, const TKernel3x3& in) {
    double s = 0;
    for (int i = 0; i < 9; ++i) s += in[i];
    // Weights that cancel out are kept unscaled. The sum is complete before the first write, so
    // out may be the same array as in.
    if (s == 0) s = 1;
    for (int i = 0; i < 9; ++i) out[i] = in[i] / s;
}

sBGRA applyKernel3x3(const TKernel3x3& k, const sBGRA block[9]) {
    sBGRA out{.all = 0};
    for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) sum += double((&block[j * 3 + i].B)[c]) * k[j * 3 + i];
        (&out.B)[c] = uint8_t(std::clamp(sum, 0.0, 255.0));
    }
    return out;
}
