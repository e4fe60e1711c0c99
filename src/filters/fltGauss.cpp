// The Gaussian blurs: the separable blur whose passes run in bands on the
// pixel threads, and the older single-threaded one kept for replay.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filters/FilterUtil5.h"
#include "filters/blurFilters.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace {

float sigmaOf(const void* record) {
    float s;
    std::memcpy(&s, &static_cast<const sFltObj2*>(record)->data0, sizeof s);
    return s;
}

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);

// One pixel's five sums. Sum is 32-bit where no sum can reach 2^32 (small
// radii, the common case and twice as fast) and 64-bit otherwise; the
// quotients are the same either way.
template <class Sum> struct SGaussAcc {
    Sum a = 0, r = 0, g = 0, b = 0, w = 0;
    void add(sBGRA p, uint32_t wt) {
        const Sum q = Sum(p.A) * wt;
        a += q;
        r += Sum(p.R) * q;
        g += Sum(p.G) * q;
        b += Sum(p.B) * q;
        w += wt;
    }
    sBGRA colour() const {
        sBGRA c;
        if constexpr (sizeof(Sum) == 4) {
            // One reciprocal serves the three colour quotients. With
            // m = ceil(2^64 / a), (n * m) >> 64 is n div a exactly for any
            // n and a below 2^32: the error stays under 2^-32 <= 1 / a.
            if (a == 1) {
                c.B = uint8_t(b), c.G = uint8_t(g), c.R = uint8_t(r);
            } else {
                const unsigned __int128 m = ~uint64_t(0) / a + 1;
                c.B = uint8_t((b * m) >> 64);
                c.G = uint8_t((g * m) >> 64);
                c.R = uint8_t((r * m) >> 64);
            }
        } else {
            c.B = uint8_t(b / a);
            c.G = uint8_t(g / a);
            c.R = uint8_t(r / a);
        }
        c.A = uint8_t(a / w);
        return c;
    }
};

struct SGaussJob {
    const TMTC* L;
    TMTC* T;
    const int32_t* kernel;
    int32_t r;
    sRect R;
};

// Rows [y0, y1) of L blurred across, each result stored transposed in T.
// Every target gathers the sources of R within r of it: the same sums as
// scattering each source into its targets.
template <class Sum> void gaussHorizontal(const SGaussJob& j, int32_t y0, int32_t y1) {
    const sRect& R = j.R;
    for (int32_t y = y0; y < y1; ++y) {
        const sBGRA* row = j.L->pixelAt(0, y);
        for (int32_t t = R.x0; t < R.x1; ++t) {
            SGaussAcc<Sum> s;
            const int32_t lo = std::max(t - j.r, R.x0), hi = std::min(t + j.r + 1, R.x1);
            const int32_t* k = j.kernel + (lo - t + j.r);
            for (int32_t x = lo; x < hi; ++x) s.add(row[x], uint32_t(*k++));
            if (s.a != 0) *j.T->pixelAt(y - R.y0, t - R.x0) = s.colour();
        }
    }
}

// Columns [x0, x1) blurred down from T and put on L under the selection.
template <class Sum>
void gaussVertical(const sFlt4Params* p, const SGaussJob& j, TMTC& L, int32_t x0, int32_t x1) {
    const sRect& R = j.R;
    const PutFn put = p->layerPrt ? pixelPutAlpha : putPixelMixAlpha;
    for (int32_t x = x0; x < x1; ++x) {
        const sBGRA* col = j.T->pixelAt(0, x - R.x0); // source row y at col[y - R.y0]
        for (int32_t t = R.y0; t < R.y1; ++t) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, t);
            if (m == 0) continue;
            SGaussAcc<Sum> s;
            const int32_t lo = std::max(t - j.r, R.y0), hi = std::min(t + j.r + 1, R.y1);
            const int32_t* k = j.kernel + (lo - t + j.r);
            for (int32_t y = lo; y < hi; ++y) s.add(col[y - R.y0], uint32_t(*k++));
            if (s.a != 0) put(L.pixelAt(x, t), s.colour().all, m);
        }
    }
}

template <class Sum> bool runGauss(const sFlt4Params* p, const SGaussJob& j, TMTC& L) {
    if (!runFilterBands(j.R.y0, j.R.y1, [&j](int32_t a, int32_t b) { gaussHorizontal<Sum>(j, a, b); }))
        return false;
    return runFilterBands(j.R.x0, j.R.x1, [&](int32_t a, int32_t b) { gaussVertical<Sum>(p, j, L, a, b); });
}

// The layer as it was before the filter, flat; false when it cannot be had.
bool flatBackup(const sFlt4Params* p, TMTC& L) {
    const sSize s = p->layerTC->imageSize;
    if (p->bkupTC->imageSize.x != s.x || p->bkupTC->imageSize.y != s.y) return false;
    if (!L.Resize(s.x, s.y) || !L.isEnable()) return false;
    return bltTo(*p->bkupTC, L, 0, 0, 255, false);
}

bool dstInsideLayer(const sFlt4Params* p) {
    const sRect& d = p->dstRect;
    return d.x0 >= 0 && d.y0 >= 0 && d.x1 <= p->layerTC->imageSize.x && d.y1 <= p->layerTC->imageSize.y;
}

} // namespace

int32_t gaussRadius(float sigma, int32_t limit) {
    if (!(sigma > 0)) return 0;
    const double r = std::trunc(double(sigma) * 3.0 + 0.5);
    return r >= double(limit) ? limit : int32_t(r);
}

std::vector<int32_t> makeGaussKernel2048(int32_t r, float sigma) {
    std::vector<int32_t> k(size_t(2 * r + 1));
    const double s2 = 2.0 * double(sigma) * double(sigma);
    for (int32_t i = -r; i <= r; ++i)
        k[size_t(i + r)] = int32_t(std::trunc(double(float(std::exp(-double(i) * double(i) / s2))) * 2048.0));
    return k;
}

namespace {
void gaussTable(float* t, int32_t n, float sigma, int32_t& radius) {
    radius = 0;
    if (!t || n <= 0) return;
    const int32_t c = n / 2;
    const double s2 = 2.0 * double(sigma) * double(sigma);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double d = double(int64_t(i - c) * int64_t(i - c));
        t[i] = float(std::exp(-d / s2));
        sum += double(t[i]);
    }
    for (int32_t i = 0; i < n; ++i) {
        t[i] = sum > 0 ? float(double(t[i]) / sum) : 0.0f;
        if (t[i] >= 0.01f) radius = std::abs(i - c) + 1;
    }
}
} // namespace

void makeGaussTablesFloat(float* a, int32_t na, float* b, int32_t nb, float sigma, int32_t& rA, int32_t& rB) {
    gaussTable(a, na, sigma, rA);
    gaussTable(b, nb, sigma, rB);
}

void makeGaussTablesFixed(int32_t* a, int32_t na, int32_t* b, int32_t nb, float sigma, int32_t& rA,
                          int32_t& rB) {
    std::vector<float> fa(size_t(std::max(na, 0))), fb(size_t(std::max(nb, 0)));
    makeGaussTablesFloat(fa.data(), na, fb.data(), nb, sigma, rA, rB);
    for (int32_t i = 0; i < na; ++i) a[i] = int32_t(std::trunc(double(fa[size_t(i)]) * 65536.0 + 0.5));
    for (int32_t i = 0; i < nb; ++i) b[i] = int32_t(std::trunc(double(fb[size_t(i)]) * 65536.0 + 0.5));
}

bool fltGaussianBlur4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj2Size || !record || !isFlt4ParamsValid(p) || !dstInsideLayer(p)) return false;
    const float sigma = sigmaOf(record);
    // A damaged record may carry anything; only a real number is a blur.
    if (!std::isfinite(sigma)) return false;
    const int32_t W = p->layerTC->imageSize.x, H = p->layerTC->imageSize.y;
    // Beyond the image's larger side more taps reach nothing: the same bytes.
    const int32_t r = gaussRadius(sigma, std::max(W, H));
    if (r <= 0) return true;
    const sRect& D = p->dstRect;
    const sRect R{std::max(D.x0 - r, 0), std::max(D.y0 - r, 0), std::min(D.x1 + r, W), std::min(D.y1 + r, H)};
    const std::vector<int32_t> kernel = makeGaussKernel2048(r, sigma);

    TMTC T(R.y1 - R.y0, R.x1 - R.x0);
    if (!T.isEnable()) return false;
    T.PixelFill(0);
    TMTC L;
    if (!flatBackup(p, L)) return false;

    const SGaussJob job{&L, &T, kernel.data(), r, R};
    // 32-bit sums hold 255 * 255 * 2048 * (2r + 1) up to r = 15.
    const bool ok = r <= 15 ? runGauss<uint32_t>(p, job, L) : runGauss<uint64_t>(p, job, L);
    if (!ok) return false;
    return bltFrom(*p->layerTC, L, 0, 0, 255);
}

bool fltGaussianBlurOld4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj2Size || !record || !isFlt4ParamsValid(p) || !dstInsideLayer(p)) return false;
    const float sigma = sigmaOf(record);
    if (!std::isfinite(sigma)) return false;
    if (sigma <= 0) return true;
    const CBlockVMTC& layer = *p->layerTC;
    const int32_t W = layer.imageSize.x, H = layer.imageSize.y;
    std::vector<int32_t> ht(static_cast<size_t>(W)), vt(static_cast<size_t>(H));
    int32_t rx = 0, ry = 0;
    makeGaussTablesFixed(ht.data(), W, vt.data(), H, sigma, rx, ry);

    const sRect& D = p->dstRect;
    const int32_t x0 = std::max(D.x0 - rx, 0), x1 = std::min(D.x1 + rx, W);
    TMTC V(x1 - x0, D.y1 - D.y0);
    if (!V.isEnable()) return false;
    V.PixelFill(0);

    struct Acc {
        uint64_t r = 0, g = 0, b = 0, w = 0, a = 0, n = 0;
        void add(sBGRA c, uint32_t wt) {
            const uint64_t q = uint64_t(c.A) * wt;
            r += c.R * q, g += c.G * q, b += c.B * q, w += q, a += c.A, ++n;
        }
        bool any() const { return w != 0 && n != 0; }
        uint32_t colour() const {
            sBGRA c;
            c.B = uint8_t(b / w), c.G = uint8_t(g / w), c.R = uint8_t(r / w), c.A = uint8_t(a / n);
            return c.all;
        }
    };
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = D.y0; y < D.y1; ++y) {
            Acc s;
            for (int32_t j = 0; j <= 2 * ry; ++j) {
                const int32_t ki = H / 2 - ry + j, sy = y - ry + j;
                if (ki < 0 || ki >= H || sy < 0 || sy >= H) continue;
                s.add(sBGRA{.all = layer.getColor(x, sy)}, uint32_t(vt[size_t(ki)]) >> 5);
            }
            if (s.any()) V.pixelAt(x - x0, y - D.y0)->all = s.colour();
        }
    const PutFn put = p->layerPrt ? pixelPutAlpha : putPixelMixAlpha;
    for (int32_t y = D.y0; y < D.y1; ++y)
        for (int32_t x = D.x0; x < D.x1; ++x) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m == 0) continue;
            Acc s;
            for (int32_t j = 0; j <= 2 * rx; ++j) {
                const int32_t ki = W / 2 - rx + j, sx = x - rx + j;
                if (ki < 0 || ki >= W || sx < x0 || sx >= x1) continue;
                s.add(*V.pixelAt(sx - x0, y - D.y0), uint32_t(ht[size_t(ki)]) >> 5);
            }
            if (!s.any()) continue;
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (d) put(d, s.colour(), m);
        }
    return true;
}
