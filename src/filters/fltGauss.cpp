// The Gaussian blurs: the separable blur whose passes run in bands on the
// pixel threads, and the older single-threaded one kept for replay.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filters/FilterUtil5.h"
#include "filters/blurFilters.h"
#include "filters/filterSimd.h"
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

#define ZUL_GAUSS_INLINE [[gnu::always_inline]] inline

// The columns of a strip share one tile column of the layer, so that each
// output row of a strip is one run in one tile.
constexpr int32_t kStrip = 32;

// One pixel's quotients from its sums: colour sums over the alpha sum,
// alpha sum over the weight sum. Truncating a double quotient is exact
// here: numerator and divisor are integers below 2^45, so n / a rounds to
// an integer only when it is one.
template <class Sum> ZUL_GAUSS_INLINE sBGRA gaussColour(Sum b, Sum g, Sum r, Sum a, Sum w) {
    const double inv = 1.0 / double(a);
    // n * (1 / a) may fall one short of an exact integer quotient; never
    // over it, as the next integer lies 1 / a away.
    const auto q = [&](Sum n) {
        uint32_t v = uint32_t(double(n) * inv);
        if (uint64_t(v + 1) * uint64_t(a) <= uint64_t(n)) ++v;
        return uint8_t(v);
    };
    sBGRA c;
    c.B = q(b), c.G = q(g), c.R = q(r);
    c.A = uint8_t(uint64_t(a) / uint64_t(w));
    return c;
}

// out[j] += the sum over taps i of k[i] * in[j + stride i], j < n, the
// kernel symmetric about tap r: mirrored taps share one multiply. The same
// multiply for every lane, so that the loop vectorises. A weight times the
// sum of two premultiplied lanes stays below 2^29.
template <class Sum>
ZUL_GAUSS_INLINE void gaussTaps(Sum* __restrict out, const uint32_t* __restrict in, size_t stride,
                                const int32_t* k, int32_t r, int32_t n) {
    for (int32_t i = 0; i < r; ++i) {
        const uint32_t kw = uint32_t(k[i]);
        const uint32_t* a = in + stride * size_t(i);
        const uint32_t* b = in + stride * size_t(2 * r - i);
        for (int32_t j = 0; j < n; ++j) out[j] += Sum(kw * (a[j] + b[j]));
    }
    const uint32_t kw = uint32_t(k[r]);
    const uint32_t* c = in + stride * size_t(r);
    for (int32_t j = 0; j < n; ++j) out[j] += Sum(kw * c[j]);
}

// The four premultiplied lanes of a pixel: B A, G A, R A and A.
ZUL_GAUSS_INLINE void premultiply(uint32_t* d, sBGRA c) {
    d[0] = uint32_t(c.B) * c.A, d[1] = uint32_t(c.G) * c.A, d[2] = uint32_t(c.R) * c.A, d[3] = c.A;
}

struct SGaussJob {
    const CBlockVMTC* src; // the layer before the filter
    CBlockVMTC* dst;       // the layer, its tiles over R committed
    const int32_t* kernel;
    // kernelSum[i]: the sum of the first i weights, for the weight of the
    // taps that fall inside R near its edges.
    const uint32_t* kernelSum;
    int32_t r;
    sRect R;
    PutFn put;
    const sFlt4Params* p;
};

// The weight of the taps around t that lie inside [lo, hi).
ZUL_GAUSS_INLINE uint32_t tapWeight(const SGaussJob& j, int32_t t, int32_t lo, int32_t hi) {
    const int32_t a = std::max(lo - t + j.r, 0), b = std::min(hi - t + j.r, 2 * j.r + 1);
    return j.kernelSum[b] - j.kernelSum[a];
}

// Source pixels [x0, x1) of row y of src, premultiplied; 0 outside R.
ZUL_GAUSS_INLINE void loadRow(const SGaussJob& j, int32_t y, int32_t x0, int32_t x1, uint32_t* out) {
    const int32_t a = std::max(x0, j.R.x0), b = std::min(x1, j.R.x1);
    std::fill(out, out + 4 * (a - x0), 0u);
    for (int32_t x = a; x < b;) {
        const int32_t run = std::min(kStrip - (x & (kStrip - 1)), b - x);
        const SBlockPack* pk = j.src->blockOfPixel(x, y);
        uint32_t* d = out + 4 * (x - x0);
        if (pk && pk->commit) {
            const sBGRA* s = j.src->tilePixel(*pk, x, y);
            for (int32_t i = 0; i < run; ++i) premultiply(d + 4 * i, s[i]);
        } else {
            uint32_t bg[4] = {0, 0, 0, 0};
            if (pk) premultiply(bg, sBGRA{.all = pk->bgCol.all});
            for (int32_t i = 0; i < run; ++i) std::memcpy(d + 4 * i, bg, sizeof bg);
        }
        x += run;
    }
    std::fill(out + 4 * (b - x0), out + 4 * (x1 - x0), 0u);
}

// Columns [c0, c1) of R, one strip: the horizontal sums of every row of R
// into mid (premultiplied again, r rows of zeros above and below), then the
// vertical sums down mid, put on the layer under the selection. A pixel
// whose neighbourhood shows nothing keeps its bytes.
template <class Sum>
ZUL_GAUSS_INLINE void gaussStrip(const SGaussJob& j, int32_t c0, int32_t c1, std::vector<uint32_t>& row,
                                 std::vector<uint32_t>& mid, std::vector<Sum>& acc) {
    const sRect& R = j.R;
    const int32_t r = j.r, n = c1 - c0, lanes = 4 * n;
    const int32_t rows = R.y1 - R.y0;
    std::fill(mid.begin(), mid.begin() + 4 * kStrip * r, 0u);
    std::fill(mid.begin() + 4 * kStrip * (r + rows), mid.begin() + 4 * kStrip * (2 * r + rows), 0u);
    for (int32_t y = R.y0; y < R.y1; ++y) {
        loadRow(j, y, c0 - r, c1 + r, row.data());
        std::fill(acc.begin(), acc.begin() + lanes, Sum(0));
        gaussTaps<Sum>(acc.data(), row.data(), 4, j.kernel, r, lanes);
        uint32_t* m = mid.data() + size_t(4) * kStrip * (y - R.y0 + r);
        for (int32_t i = 0; i < n; ++i) {
            const Sum* s = &acc[size_t(4 * i)];
            if (s[3] == 0) {
                std::fill(m + 4 * i, m + 4 * i + 4, 0u);
                continue;
            }
            const uint32_t w = tapWeight(j, c0 + i, R.x0, R.x1);
            premultiply(m + 4 * i, gaussColour<Sum>(s[0], s[1], s[2], s[3], w));
        }
    }
    for (int32_t t = R.y0; t < R.y1; ++t) {
        std::fill(acc.begin(), acc.begin() + lanes, Sum(0));
        // Rows t - r .. t + r of R sit at mid rows t - R.y0 .. t - R.y0 + 2r.
        const uint32_t* first = mid.data() + size_t(4) * kStrip * (t - R.y0);
        gaussTaps<Sum>(acc.data(), first, size_t(4) * kStrip, j.kernel, r, lanes);
        const uint32_t w = tapWeight(j, t, R.y0, R.y1);
        sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(c0, t, false));
        for (int32_t i = 0; i < n; ++i) {
            const Sum* s = &acc[size_t(4 * i)];
            if (s[3] == 0) continue;
            const uint32_t m = j.p->fnEffectMask(j.p->maskData, &j.p->layerPos, c0 + i, t);
            if (m == 0) continue;
            j.put(d + i, gaussColour<Sum>(s[0], s[1], s[2], s[3], w).all, m);
        }
    }
}

// Strips [s0, s1) of the tile columns over R.
template <class Sum> ZUL_GAUSS_INLINE void gaussStrips(const SGaussJob& j, int32_t s0, int32_t s1) {
    const int32_t r = j.r;
    std::vector<uint32_t> row(size_t(4) * (kStrip + 2 * r));
    std::vector<uint32_t> mid(size_t(4) * kStrip * (j.R.y1 - j.R.y0 + 2 * r));
    std::vector<Sum> acc(size_t(4) * kStrip);
    for (int32_t s = s0; s < s1; ++s) {
        const int32_t c0 = std::max(s * kStrip, j.R.x0), c1 = std::min(s * kStrip + kStrip, j.R.x1);
        gaussStrip<Sum>(j, c0, c1, row, mid, acc);
    }
}

// The same code compiled for AVX2, taken when the processor has it: integer
// lanes only, so both give the same bytes.
template <class Sum>
[[gnu::target("avx2"), gnu::noinline]] void gaussStripsAvx2(const SGaussJob& j, int32_t s0, int32_t s1) {
    gaussStrips<Sum>(j, s0, s1);
}

template <class Sum> [[gnu::noinline]] void gaussStripsPlain(const SGaussJob& j, int32_t s0, int32_t s1) {
    gaussStrips<Sum>(j, s0, s1);
}

template <class Sum> bool runGauss(const SGaussJob& j) {
    const int32_t first = j.R.x0 / kStrip, end = (j.R.x1 - 1) / kStrip + 1;
    const auto strips = filterSimdLevel() >= EFilterSimd::Avx2 ? gaussStripsAvx2<Sum> : gaussStripsPlain<Sum>;
    return runFilterBands(first, end, [&j, strips](int32_t a, int32_t b) { strips(j, a, b); });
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
    std::vector<uint32_t> kernelSum(kernel.size() + 1, 0);
    for (size_t i = 0; i < kernel.size(); ++i) kernelSum[i + 1] = kernelSum[i] + uint32_t(kernel[i]);

    // The sources are the layer before the filter, whatever a preview left.
    const CBlockVMTC& src = *p->bkupTC;
    CBlockVMTC& dst = *p->layerTC;
    if (src.imageSize.x != W || src.imageSize.y != H || src.BLOCK_UNIT != kStrip || dst.BLOCK_UNIT != kStrip)
        return false;
    // Every tile the strips may write is committed here, on one thread, so
    // that the strips only look tiles up.
    for (int32_t ty = R.y0 / kStrip; ty <= (R.y1 - 1) / kStrip; ++ty)
        for (int32_t tx = R.x0 / kStrip; tx <= (R.x1 - 1) / kStrip; ++tx)
            if (!dst.seekPixelNC(tx * kStrip, ty * kStrip)) return false;

    const SGaussJob job{
        &src, &dst, kernel.data(), kernelSum.data(), r, R, p->layerPrt ? pixelPutAlpha : putPixelMixAlpha, p};
    // No sum exceeds 255 * 255 times the kernel's sum: 32 bits hold them up
    // to sigma of about 12.9, wider kernels take 64.
    const bool narrow = uint64_t(kernelSum.back()) * 255u * 255u <= 0xFFFFFFFFu;
    if (narrow ? runGauss<uint32_t>(job) : runGauss<uint64_t>(job)) return true;
    // A strip that failed leaves the others' results: the layer as it was.
    copyArea(dst, src, sPos{R.x0, R.y0}, sBox{R.x0, R.y0, R.x1 - R.x0, R.y1 - R.y0});
    return false;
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
