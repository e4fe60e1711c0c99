/*
 * Samples an image at 16.16 fixed-point positions, weighting the four surrounding pixels by both
 * coverage and alpha so that transparent neighbours do not tint the result. For the integer
 * samplers, taps finds the neighbours and their weights, an accumulator gathers them, and finish
 * divides the sums into one packed pixel, or kNoSample when nothing had weight. The variants
 * differ in how the far neighbour behaves at the edge and in whether results are capped or masked
 * to a byte. The two-point samplers gather both points at half weight in one accumulator, and the
 * row form does this for a run of pixels. No state is kept between calls.
 */
#include "filters/Filters4.h"

#include <algorithm>
#include <cmath>

#include "filters/filterSimd.h"
#include "image/TrueCnvs.h"
#include "image/pixelOps.h"

namespace {

// alpha sums pixel alpha times coverage, where full coverage is 4096 * 4096 = 2^24. The largest
// sum, 255 * 2^24, still fits 32 bits with the rounding term that finish adds. weight is the
// divisor for c alone.
struct SAcc {
    uint32_t c[3] = {0, 0, 0}; // B, G, R
    uint32_t alpha = 0;
    uint32_t weight = 0;
};

const sBGRA& px(const TMTC& img, int32_t x, int32_t y) {
    return *reinterpret_cast<const sBGRA*>(img.seek(x, y));
}

// One tap: the colour weight is an integer approximation of q / 255.
// A transparent tap adds nothing: q and wn are 0. No branch, so that rows
// of taps can run as straight-line code.
inline void addBilinearTap(SAcc& a, sBGRA p, uint32_t w) {
    // At A = 255 and full weight 2^24, q is 0xFF000000 and the three shifts add up to 0xFFFFFF.
    // The next step adds its top bit, giving exactly 2^24, so an opaque pixel keeps its full
    // weight.
    const uint32_t q = uint32_t(p.A) * w;
    a.alpha += q;
    uint32_t wn = (q >> 8) + (q >> 16) + (q >> 24);
    wn += wn >> 23;
    a.c[0] += p.B * wn;
    a.c[1] += p.G * wn;
    a.c[2] += p.R * wn;
    a.weight += wn;
}

// addBilinearTap of the pixel word v (B in the low byte, A in the high).
inline void addTapWord(SAcc& a, uint32_t v, uint32_t w) {
    // Must stay step for step the same as addBilinearTap, or a row would differ from the same
    // pixels sampled singly.
    const uint32_t q = (v >> 24) * w;
    a.alpha += q;
    uint32_t wn = (q >> 8) + (q >> 16) + (q >> 24);
    wn += wn >> 23;
    a.c[0] += (v & 0xFF) * wn;
    a.c[1] += ((v >> 8) & 0xFF) * wn;
    a.c[2] += ((v >> 16) & 0xFF) * wn;
    a.weight += wn;
}

enum class Edge { Clamp, Wrap, Pow2 };

// The neighbour after the last pixel: for size 8 and v0 = 7, Clamp gives 7 while Wrap and Pow2
// give 0. Pow2 masks instead of comparing, which holds only for sizes that are powers of two.
template <Edge E> int32_t farOf(int32_t v0, int32_t size) {
    if constexpr (E == Edge::Clamp) return std::min(v0 + 1, size - 1);
    if constexpr (E == Edge::Wrap) return v0 + 1 == size ? 0 : v0 + 1;
    return (v0 + 1) & (size - 1);
}

template <Edge E, class Tap> void taps(const TMTC& img, int32_t x, int32_t y, uint32_t shift, Tap&& tap) {
    // Only the far neighbour is adjusted for the edge, so the caller must pass a position whose
    // whole part lies inside the image.
    const int32_t x0 = x >> 16, y0 = y >> 16;
    const int32_t x1 = farOf<E>(x0, img.m_dwWidth), y1 = farOf<E>(y0, img.m_dwHeight);
    const uint32_t fx = samplerFraction(x), fy = samplerFraction(y);
    // The four weights add up to 2^24 before the shift; halfway between two pixels of one row,
    // each gets 2^23. A shift of 1 halves them, so that two points together make one full weight.
    tap(px(img, x0, y0), ((4096 - fx) * (4096 - fy)) >> shift);
    tap(px(img, x1, y0), (fx * (4096 - fy)) >> shift);
    tap(px(img, x0, y1), ((4096 - fx) * fy) >> shift);
    tap(px(img, x1, y1), (fx * fy) >> shift);
}

template <bool Sat> inline uint32_t finish(const SAcc& a) {
    if (a.weight == 0) return kNoSample;
    uint32_t alpha = (a.alpha + 0x800000u) >> 24;
    uint32_t c[3];
    // One reciprocal for the three quotients. n * (1 / w) lies within
    // n / w * 2^-51 of n / w, less than the 1 / w to the next integer for
    // any 32-bit n: at most one short of the quotient, never over it.
    const double inv = 1.0 / double(a.weight);
    for (int i = 0; i < 3; ++i) {
        // Adds half of a full weight, whatever the actual weight is, so a lightly covered sample
        // is raised by more than a half.
        const uint32_t n = a.c[i] + 0x800000u;
        uint32_t v = uint32_t(double(n) * inv);
        // Makes up the one the reciprocal may fall short, so the result equals integer division.
        // The product needs 64 bits, as it can exceed n's range.
        if ((uint64_t(v) + 1) * a.weight <= n) ++v;
        c[i] = v;
    }
    // The rounding term can carry a quotient past 255: a channel of 255 at weight 2^23 gives 256.
    // It is capped to 255 here, while without Sat the mask below turns it into 0.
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

// For each x the two points are (x + dx, y + dy) and (x - dx, y - dy), each clamped to the image.
// The results equal sample2 at those positions.
template <bool Sat>
[[gnu::always_inline]] inline void twoPointRow(const TMTC& img, int32_t y, int32_t x0, int32_t x1, int32_t dx,
                                               int32_t dy, uint32_t* out) {
    const int32_t W = int32_t(img.m_dwWidth), H = int32_t(img.m_dwHeight);
    const auto clampFix = [](int64_t v, int32_t n) {
        // The upper limit is the last pixel with its highest fraction: for n = 100 it is 6553599,
        // whose whole part is 99.
        return int32_t(std::clamp<int64_t>(v, 0, (int64_t(n) << 16) - 1));
    };
    const int64_t py = int64_t(y) << 16;
    const int32_t ya = clampFix(py + dy, H), yb = clampFix(py - dy, H);
    const auto generic = [&](int32_t x) {
        const int64_t px = int64_t(x) << 16;
        return sample2<Sat>(img, sFXPos{clampFix(px + dx, W), ya}, sFXPos{clampFix(px - dx, W), yb});
    };
    // Where neither point is clamped and both far neighbours lie inside,
    // every pixel of the row takes the same fractions and neighbours at the
    // same offsets: the taps of sample2 without their per-pixel set-up.
    const int32_t ra = ya >> 16, rb = yb >> 16, ca = dx >> 16, cb = -dx >> 16;
    // With both at x1 the first loop takes the whole row, which is what happens when a clamped or
    // bottom row rules out the fast path.
    int32_t lo = x1, hi = x1;
    if (ya == py + dy && yb == py - dy && ra + 1 < H && rb + 1 < H) {
        // Bounds x so that both near and far columns exist. For dx of 2.5 pixels, ca is 2 and cb
        // is -3; with a width of 100 the fast run is 3 to 96.
        lo = std::min(std::max({x0, -ca, -cb}), x1);
        hi = std::max(lo, std::min({x1, W - 1 - ca, W - 1 - cb}));
    }
    for (int32_t x = x0; x < lo; ++x) out[x - x0] = generic(x);
    if (lo < hi) {
        // Adding whole pixels leaves the low 16 bits alone, so dx by itself gives the fraction for
        // every x of the run.
        const uint32_t fxa = samplerFraction(dx), fya = samplerFraction(ya);
        const uint32_t fxb = samplerFraction(-dx), fyb = samplerFraction(yb);
        const uint32_t a00 = ((4096 - fxa) * (4096 - fya)) >> 1, a10 = (fxa * (4096 - fya)) >> 1;
        const uint32_t a01 = ((4096 - fxa) * fya) >> 1, a11 = (fxa * fya) >> 1;
        const uint32_t b00 = ((4096 - fxb) * (4096 - fyb)) >> 1, b10 = (fxb * (4096 - fyb)) >> 1;
        const uint32_t b01 = ((4096 - fxb) * fyb) >> 1, b11 = (fxb * fyb) >> 1;
        const uint32_t* A0 = &px(img, 0, ra).all;
        const uint32_t* A1 = &px(img, 0, ra + 1).all;
        const uint32_t* B0 = &px(img, 0, rb).all;
        const uint32_t* B1 = &px(img, 0, rb + 1).all;
        // The sums of a run of pixels lane by lane first, so that the taps
        // vectorise, then the quotients pixel by pixel.
        constexpr int32_t kRun = 256;
        // A fixed buffer keeps the stack use the same for any row length.
        SAcc acc[kRun];
        for (int32_t run0 = lo; run0 < hi; run0 += kRun) {
            const int32_t n = std::min(kRun, hi - run0);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t xa = run0 + i + ca, xb = run0 + i + cb;
                SAcc a;
                addTapWord(a, A0[xa], a00);
                addTapWord(a, A0[xa + 1], a10);
                addTapWord(a, A1[xa], a01);
                addTapWord(a, A1[xa + 1], a11);
                addTapWord(a, B0[xb], b00);
                addTapWord(a, B0[xb + 1], b10);
                addTapWord(a, B1[xb], b01);
                addTapWord(a, B1[xb + 1], b11);
                acc[i] = a;
            }
            for (int32_t i = 0; i < n; ++i) out[run0 + i - x0] = finish<Sat>(acc[i]);
        }
    }
    for (int32_t x = hi; x < x1; ++x) out[x - x0] = generic(x);
}

// The same compiled for AVX2 when the processor has it: integer lanes and
// the same double steps, so both give the same bytes.
template <bool Sat>
[[gnu::target("avx2"), gnu::noinline]] void
twoPointRowAvx2(const TMTC& img, int32_t y, int32_t x0, int32_t x1, int32_t dx, int32_t dy, uint32_t* out) {
    // twoPointRow is forced inline, so its loops are compiled for this function's target; as a
    // separate call they would not use AVX2.
    twoPointRow<Sat>(img, y, x0, x1, dx, dy, out);
}
template <bool Sat>
[[gnu::noinline]] void twoPointRowPlain(const TMTC& img, int32_t y, int32_t x0, int32_t x1, int32_t dx,
                                        int32_t dy, uint32_t* out) {
    twoPointRow<Sat>(img, y, x0, x1, dx, dy, out);
}

} // namespace

void sampleTwoPointRow(const TMTC& image, int32_t y, int32_t x0, int32_t x1, fixp dx, fixp dy, bool sat,
                       uint32_t* out) {
    // AVX2 code must not run on a processor without it, so the level is asked at run time.
    const bool avx2 = filterSimdLevel() >= EFilterSimd::Avx2;
    const auto row = sat ? (avx2 ? twoPointRowAvx2<true> : twoPointRowPlain<true>)
                         : (avx2 ? twoPointRowAvx2<false> : twoPointRowPlain<false>);
    row(image, y, x0, x1, dx, dy, out);
}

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

// Colour is multiplied by alpha once more on top of the tap weight, so it comes out scaled by
// alpha: an even area of B 200 and A 128 gives about 100. The size must be a power of two in both
// directions.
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
    // A visible neighbour of weight 0 sets any but leaves alpha at 0, so both are tested before
    // the division.
    if (!any || alpha == 0) return kNoSample;
    const uint32_t outA = std::min((alpha + 0x800000u) >> 24, 255u);
    uint32_t out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = uint32_t(std::min(std::trunc(double(c[i]) / double(alpha) * 255.0), 255.0));
    return out[0] | (out[1] << 8) | (out[2] << 16) | (outA << 24);
}

// A remainder that is moved up by m when negative, for a positive m: posMod(360, -30) truncates
// the quotient to 0, leaves -30 and returns 330. m must not be 0.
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
