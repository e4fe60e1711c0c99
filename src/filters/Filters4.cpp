#include "filters/Filters4.h"

#include <algorithm>
#include <cmath>

#include "image/TrueCnvs.h"
#include "image/pixelOps.h"

namespace {

struct SAcc {
    uint32_t c[3] = {0, 0, 0}; // B, G, R
    uint32_t alpha = 0;
    uint32_t weight = 0;
};

const sBGRA& px(const TMTC& img, int32_t x, int32_t y) {
    return *reinterpret_cast<const sBGRA*>(img.seek(x, y));
}

// One tap: the colour weight is an integer approximation of q / 255.
void addBilinearTap(SAcc& a, sBGRA p, uint32_t w) {
    if (p.A == 0) return;
    const uint32_t q = uint32_t(p.A) * w;
    a.alpha += q;
    uint32_t wn = (q >> 8) + (q >> 16) + (q >> 24);
    wn += wn >> 23;
    a.c[0] += p.B * wn;
    a.c[1] += p.G * wn;
    a.c[2] += p.R * wn;
    a.weight += wn;
}

enum class Edge { Clamp, Wrap, Pow2 };

template <Edge E> int32_t farOf(int32_t v0, int32_t size) {
    if constexpr (E == Edge::Clamp) return std::min(v0 + 1, size - 1);
    if constexpr (E == Edge::Wrap) return v0 + 1 == size ? 0 : v0 + 1;
    return (v0 + 1) & (size - 1);
}

template <Edge E, class Tap> void taps(const TMTC& img, int32_t x, int32_t y, uint32_t shift, Tap&& tap) {
    const int32_t x0 = x >> 16, y0 = y >> 16;
    const int32_t x1 = farOf<E>(x0, img.m_dwWidth), y1 = farOf<E>(y0, img.m_dwHeight);
    const uint32_t fx = samplerFraction(x), fy = samplerFraction(y);
    tap(px(img, x0, y0), ((4096 - fx) * (4096 - fy)) >> shift);
    tap(px(img, x1, y0), (fx * (4096 - fy)) >> shift);
    tap(px(img, x0, y1), ((4096 - fx) * fy) >> shift);
    tap(px(img, x1, y1), (fx * fy) >> shift);
}

template <bool Sat> uint32_t finish(const SAcc& a) {
    if (a.weight == 0) return kNoSample;
    uint32_t alpha = (a.alpha + 0x800000u) >> 24;
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) c[i] = (a.c[i] + 0x800000u) / a.weight;
    if constexpr (Sat) {
        alpha = std::min(alpha, 255u);
        for (uint32_t& v : c) v = std::min(v, 255u);
    }
    return (c[0] & 0xFF) | ((c[1] & 0xFF) << 8) | ((c[2] & 0xFF) << 16) | ((alpha & 0xFF) << 24);
}

template <Edge E, bool Sat> uint32_t sample1(const TMTC& img, int32_t x, int32_t y) {
    SAcc a;
    taps<E>(img, x, y, 0, [&](sBGRA p, uint32_t w) { addBilinearTap(a, p, w); });
    return finish<Sat>(a);
}

template <bool Sat> uint32_t sample2(const TMTC& img, const sFXPos& pa, const sFXPos& pb) {
    SAcc a;
    const auto tap = [&](sBGRA p, uint32_t w) { addBilinearTap(a, p, w); };
    taps<Edge::Clamp>(img, pa.x, pa.y, 1, tap);
    taps<Edge::Clamp>(img, pb.x, pb.y, 1, tap);
    return finish<Sat>(a);
}

} // namespace

uint32_t sampleBilinearClamped(const TMTC& image, int32_t x, int32_t y) {
    return sample1<Edge::Clamp, false>(image, x, y);
}
uint32_t sampleBilinearClampedSat(const TMTC& image, int32_t x, int32_t y) {
    return sample1<Edge::Clamp, true>(image, x, y);
}
uint32_t sampleTwoPoint(const TMTC& image, const sFXPos& a, const sFXPos& b) {
    return sample2<false>(image, a, b);
}
uint32_t sampleTwoPointSat(const TMTC& image, const sFXPos& a, const sFXPos& b) {
    return sample2<true>(image, a, b);
}
uint32_t sampleBilinearWrap(const TMTC& image, int32_t x, int32_t y) {
    return sample1<Edge::Wrap, false>(image, x, y);
}
uint32_t sampleBilinearWrapSat(const TMTC& image, int32_t x, int32_t y) {
    return sample1<Edge::Wrap, true>(image, x, y);
}
uint32_t sampleBilinearWrapPow2(const TMTC& image, int32_t x, int32_t y) {
    return sample1<Edge::Pow2, false>(image, x, y);
}
uint32_t sampleBilinearWrapPow2Sat(const TMTC& image, int32_t x, int32_t y) {
    return sample1<Edge::Pow2, true>(image, x, y);
}

uint32_t sampleBilinearWrapPow2Float(const TMTC& image, int32_t x, int32_t y) {
    uint32_t c[3] = {0, 0, 0}, alpha = 0;
    bool any = false;
    taps<Edge::Pow2>(image, x, y, 0, [&](sBGRA p, uint32_t w) {
        if (p.A == 0) return;
        const uint32_t q = uint32_t(p.A) * w;
        alpha += q;
        uint32_t wn = (q >> 8) + (q >> 16) + (q >> 24);
        wn += wn >> 23;
        const double a = double(p.A) / 255.0;
        c[0] += uint32_t(std::trunc(double(p.B) * a * double(wn)));
        c[1] += uint32_t(std::trunc(double(p.G) * a * double(wn)));
        c[2] += uint32_t(std::trunc(double(p.R) * a * double(wn)));
        any = true;
    });
    if (!any || alpha == 0) return kNoSample;
    const uint32_t outA = std::min((alpha + 0x800000u) >> 24, 255u);
    uint32_t out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = uint32_t(std::min(std::trunc(double(c[i]) / double(alpha) * 255.0), 255.0));
    return out[0] | (out[1] << 8) | (out[2] << 16) | (outA << 24);
}

double posMod(double m, double v) {
    double r = v - std::trunc(v / m) * m;
    if (r >= m)
        r -= m;
    else if (r < 0) {
        r += m;
        if (r < 0) r += m;
    }
    return r;
}
