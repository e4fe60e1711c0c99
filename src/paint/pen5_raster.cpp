// The dab geometry and the rasterisers of CPenRender5: the dab's box, the
// frame of a round or elliptic nib, and the coverage of image, small round
// and chord dabs on 8-bit channels and 32-bit images.
//
// The chord rasteriser is written once over the axis it walks along (rows or
// columns) and the kind of target; the eight members of the renderer are its
// instances.
#include <immintrin.h>
// GCC 12 sees the deliberately undefined source of the AVX-512 masked
// intrinsics (`_mm512_undefined_*` inside its own headers) as maybe
// uninitialised once they are inlined here; every lane it warns about is
// masked off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/Numeric.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"
#include "paint/pen5.h"

namespace {

// Whole-pixel edges of float coordinates, held inside a range no image
// reaches so that nothing overflows; the callers have rejected NaN.
constexpr double kCoordLimit = 1.0e9;

int64_t clampCoord(double v) {
    return int64_t(std::clamp(v, -kCoordLimit, kCoordLimit));
}
int64_t floorCoord(double v) {
    return clampCoord(std::floor(v));
}
int64_t ceilCoord(double v) {
    return clampCoord(std::ceil(v));
}

// Round to nearest, ties to even, for the small values of the per-pixel
// work (well inside 32 bits): the processor's conversion under its default
// rounding, the same as Round without a library call.
inline int32_t roundSmall(double v) {
    return _mm_cvtsd_si32(_mm_set_sd(v));
}

// The sub-sample offsets inside a pixel: 1/12 + k/6.
constexpr float kSub[6] = {1.0f / 12.0f, 3.0f / 12.0f, 5.0f / 12.0f,
                           7.0f / 12.0f, 9.0f / 12.0f, 11.0f / 12.0f};
constexpr float kSixth = 1.0f / 6.0f;
// Halving and the /512 of the distances are exact, so they are products by
// the exact reciprocals: the same bits without a division's latency.
constexpr float kInv512 = 1.0f / 512.0f;

// What every round rasteriser reads of the renderer for one dab.
struct SDabShade {
    const int32_t* map = nullptr; // the fall-off table
    int32_t maxIndex = 0;
    bool antiOff = false;
    double p = 0.0; // the dab's opacity, held at 1

    // The fall-off by the squared distance index q = i^2 + j^2 (entries 0 ..
    // kLastQ), where the eight-lane forms take it; null where they do not.
    const uint8_t* byQ = nullptr;

    SDabShade(const CGradeMapObj5& m, bool anti, float opacity)
        : map(m.table()), maxIndex(m.maxIndex()), antiOff(anti), p(std::min(double(opacity), 1.0)) {}
    // round(a x p), ties to even; a x p is exact in double for a byte a.
    uint32_t out(int32_t a) const { return uint32_t(roundSmall(double(a) * p)); }
    // CGradeMapObj5::getAlpha, inline: the entry at round(maxIndex x d) with
    // d clamped to 0..1.
    int32_t alphaAt(float d) const {
        const float f = d > 0.0f ? std::min(d, 1.0f) : 0.0f;
        return map[roundSmall(double(maxIndex) * double(f))];
    }
    // The distance table at offsets already scaled to 512ths of the half
    // extents (clamped into the table; both are at least 0). The entry is
    // worked out rather than read: i^2 + j^2 stays below 2^24, so it is
    // exact in float, the root is correctly rounded and /512 is exact, the
    // same bytes as the table's without a megabyte of look-ups that miss the
    // cache at every edge pixel.
    float distance(float u, float v) const { return distanceSq(u, squaredIndex(v)); }
    // The squared second index of distance at offset v, as a float.
    static float squaredIndex(float v) {
        const float j = float(std::min(roundSmall(v), DISTANCE_TABLE_SIZE - 1));
        return j * j;
    }
    static float distanceSq(float u, float j2) {
        const float i = float(std::min(roundSmall(u), DISTANCE_TABLE_SIZE - 1));
        return std::sqrt(i * i + j2) / 512.0f;
    }
    // The fall-off of the four pixels x .. x + 3: out(alphaAt(distance(
    // |x + 0.5 - centre| kA, v))) of each as a byte of bytes (lowest first),
    // with j2 = squaredIndex(v); bit k of the result set where pixel x + k
    // is at full fall-off (255). The scalar steps lane by lane: the
    // conversions round to nearest even as roundSmall does, the products are
    // formed in double as there, and i^2 + j^2 is exact in float as in
    // distance.
    int32_t fallOff4(float j2, int32_t x, float centre, float kA, uint32_t& bytes) const {
        alignas(16) int32_t idx[4];
        const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 vx =
            _mm_andnot_ps(sign, _mm_sub_ps(_mm_add_ps(fx, _mm_set1_ps(0.5f)), _mm_set1_ps(centre)));
        __m128i i = _mm_cvtps_epi32(_mm_mul_ps(vx, _mm_set1_ps(kA)));
        const __m128i last = _mm_set1_epi32(DISTANCE_TABLE_SIZE - 1);
        const __m128i over = _mm_cmpgt_epi32(i, last);
        i = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
        const __m128 fi = _mm_cvtepi32_ps(i);
        const __m128 d =
            _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(fi, fi), _mm_set1_ps(j2))), _mm_set1_ps(kInv512));
        const __m128 f = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_min_ps(_mm_set1_ps(1.0f), d));
        const __m128d m = _mm_set1_pd(double(maxIndex));
        const __m128i jLo = _mm_cvtpd_epi32(_mm_mul_pd(m, _mm_cvtps_pd(f)));
        const __m128i jHi = _mm_cvtpd_epi32(_mm_mul_pd(m, _mm_cvtps_pd(_mm_movehl_ps(f, f))));
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_unpacklo_epi64(jLo, jHi));
        const __m128i a = _mm_setr_epi32(map[idx[0]], map[idx[1]], map[idx[2]], map[idx[3]]);
        const __m128d pv = _mm_set1_pd(p);
        const __m128i oLo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(a), pv));
        const __m128i oHi = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(a, 8)), pv));
        // The outputs are bytes already: the packs keep them as they are.
        const __m128i o16 = _mm_packs_epi32(_mm_unpacklo_epi64(oLo, oHi), _mm_setzero_si128());
        bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(o16, o16)));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, _mm_set1_epi32(255))));
    }
    // The edge alphas of four pixels from cover4, lane by lane as the
    // scalar edge works them out: -1 where all 36 sub-samples are covered,
    // 0 where none is, else out(partial(min(1, distance(...)), count)).
    // n = a x count + 35 is at most 9215, where (n x 29128) >> 20 is n / 36
    // to the integer: 36 x 29128 = 2^20 + 32, so the product overshoots n /
    // 36 by at most 256 x 32 / 2^20 < 1/128, less than the 1/36 that a
    // quotient with a remainder lies below the next integer.
    __attribute__((always_inline)) void edge4(__m128i count, __m128 dxMid, __m128 dyMid, float kA, float kL,
                                              int32_t res[4]) const {
        const __m128 sign = _mm_set1_ps(-0.0f), half = _mm_set1_ps(0.5f);
        const __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_andnot_ps(sign, dxMid), half), _mm_set1_ps(kA));
        const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_andnot_ps(sign, dyMid), half), _mm_set1_ps(kL));
        const __m128i last = _mm_set1_epi32(DISTANCE_TABLE_SIZE - 1);
        auto clampIdx = [&](__m128i i) {
            const __m128i over = _mm_cmpgt_epi32(i, last);
            return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
        };
        const __m128 fi = _mm_cvtepi32_ps(clampIdx(_mm_cvtps_epi32(u)));
        const __m128 fj = _mm_cvtepi32_ps(clampIdx(_mm_cvtps_epi32(v)));
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 d = _mm_min_ps(
            _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(fi, fi), _mm_mul_ps(fj, fj))), _mm_set1_ps(kInv512)),
            one);
        __m128i ai = _mm_set1_epi32(255);
        if (!antiOff) {
            const __m128 f = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_min_ps(one, d));
            const __m128d m = _mm_set1_pd(double(maxIndex));
            const __m128i jLo = _mm_cvtpd_epi32(_mm_mul_pd(m, _mm_cvtps_pd(f)));
            const __m128i jHi = _mm_cvtpd_epi32(_mm_mul_pd(m, _mm_cvtps_pd(_mm_movehl_ps(f, f))));
            alignas(16) int32_t idx[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_unpacklo_epi64(jLo, jHi));
            const __m128i a = _mm_setr_epi32(map[idx[0]], map[idx[1]], map[idx[2]], map[idx[3]]);
            // The 16-bit products: a, count and a x count + 35 are small
            // and at least 0 in every lane that is kept.
            const __m128i n = _mm_add_epi32(_mm_madd_epi16(a, count), _mm_set1_epi32(35));
            const __m128i q = _mm_srli_epi32(_mm_madd_epi16(n, _mm_set1_epi32(29128)), 20);
            const __m128i low = _mm_cmpgt_epi32(_mm_set1_epi32(1), q);
            ai = _mm_or_si128(_mm_and_si128(low, _mm_set1_epi32(1)), _mm_andnot_si128(low, q));
        }
        const __m128d pv = _mm_set1_pd(p);
        const __m128i oLo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(ai), pv));
        const __m128i oHi = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(ai, 8)), pv));
        __m128i o = _mm_unpacklo_epi64(oLo, oHi);
        const __m128i none = _mm_cmpgt_epi32(_mm_set1_epi32(1), count);
        const __m128i whole = _mm_cmpeq_epi32(count, _mm_set1_epi32(36));
        o = _mm_andnot_si128(none, o);
        o = _mm_or_si128(whole, o);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(res), o);
    }
    // The alpha of a partly covered pixel: count of 36 sub-samples covered,
    // d the distance of the middle of the covered part.
    int32_t partial(float d, int32_t count) const {
        if (antiOff) return 255;
        const int32_t a = alphaAt(d);
        return std::max(1, (a * count + 35) / 36); // ceil(a x count / 36)
    }
};

// The largest dab box, in pixels, whose column chords are gathered in a tile
// before they are put (4 MB of opacities).
constexpr int64_t kMaxTile = int64_t(1) << 22;

// The two kinds of target, each with the pixel routine the dab goes to.
// kOrderFree: the put reads and writes nothing but the pixel it is given, so
// a dab's puts may go in any order.
// The plain routines only forward to the installed context's inner put, so
// when a dab goes through one of them the inner put is called directly, and
// the commonest inner puts are inlined: the same bytes, without two calls
// and a look-up of the context per pixel.
struct SChannelTarget {
    static constexpr bool kOrderFree = false;
    TChannel& img;
    fptrSetPixelEx1 put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(channelPixelAddr(img, x, y), x, y, col, a);
    }
    void row(int32_t x, int32_t y, uint32_t col, const uint8_t* alpha, int32_t n) const {
        setPixelEx1Span(put, channelPixelAddr(img, x, y), x, y, col, alpha, n);
    }
};
struct SChannelInner {
    static constexpr bool kOrderFree = false;
    TChannel& img;
    fptrPixelPut1core put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(channelPixelAddr(img, x, y), col, a);
    }
    void row(int32_t x, int32_t y, uint32_t col, const uint8_t* alpha, int32_t n) const {
        innerPut8Span(put, channelPixelAddr(img, x, y), col, alpha, n);
    }
};
// maxPutByte inlined.
struct SChannelMax {
    static constexpr bool kOrderFree = true;
    TChannel& img;
    const uint8_t* mul = getMulTable();
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        uint8_t* d = channelPixelAddr(img, x, y);
        const uint8_t v = mul[(a & 255u) * 256u + (col & 255u)];
        if (v > *d) *d = v;
    }
    void row(int32_t x, int32_t y, uint32_t col, const uint8_t* alpha, int32_t n) const {
        maxPutByteSpan(channelPixelAddr(img, x, y), col, alpha, n);
    }
};
struct SImageTarget {
    static constexpr bool kOrderFree = false;
    TMTC& img;
    fptrSetPixelEx4 put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(img.pixelAt(x, y), x, y, col, a);
    }
    void row(int32_t x, int32_t y, uint32_t col, const uint8_t* alpha, int32_t n) const {
        setPixelEx4Span(put, img.pixelAt(x, y), x, y, col, alpha, n);
    }
};
struct SImageInner {
    static constexpr bool kOrderFree = false;
    TMTC& img;
    fptrPixelPut4core put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(img.pixelAt(x, y), col, a);
    }
    void row(int32_t x, int32_t y, uint32_t col, const uint8_t* alpha, int32_t n) const {
        innerPut32Span(put, img.pixelAt(x, y), col, alpha, n);
    }
};
// A plain inner put inlined (pixelPutAlpha, putPixelAlphaOver) with its
// span form.
template <void (*Put)(sBGRA*, uint32_t, uint32_t), void (*Span)(sBGRA*, uint32_t, const uint8_t*, int32_t)>
struct SImagePlain {
    static constexpr bool kOrderFree = true;
    TMTC& img;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const { Put(img.pixelAt(x, y), col, a); }
    void row(int32_t x, int32_t y, uint32_t col, const uint8_t* alpha, int32_t n) const {
        Span(img.pixelAt(x, y), col, alpha, n);
    }
};
using SImagePutAlpha = SImagePlain<pixelPutAlphaInline, pixelPutAlphaSpan>;
using SImageAlphaOver = SImagePlain<putPixelAlphaOverInline, putPixelAlphaOverSpan>;

// Runs fn with the target form that fits the pixel routine.
template <class F> void withTarget(TChannel& img, fptrSetPixelEx1 put, F&& fn) {
    if (put != setPixelEx1Thunk) return fn(SChannelTarget{img, put});
    const fptrPixelPut1core inner = strokePutSlots().innerPut8;
    if (inner == maxPutByte) return fn(SChannelMax{img});
    fn(SChannelInner{img, inner});
}
template <class F> void withTarget(TMTC& img, fptrSetPixelEx4 put, F&& fn) {
    if (put != setPixelEx4Thunk) return fn(SImageTarget{img, put});
    const fptrPixelPut4core inner = strokePutSlots().innerPut32;
    if (inner == pixelPutAlpha) return fn(SImagePutAlpha{img});
    if (inner == putPixelAlphaOver) return fn(SImageAlphaOver{img});
    fn(SImageInner{img, inner});
}

// The sub-rows of one line of a chord dab (six of them, worked out four
// lanes at a time; the ones that miss the line never overlap a pixel), and
// the sub-sampled coverage of four pixels over all of them at once.
struct SEdgeRows {
    __m128 centre, negSA, posSA, negSL, posSL;
    // The same as scalars: the centre and the half extents along and across.
    float c = 0.0f, sA = 0.0f, sL = 0.0f;

    // Whether any sub-row meets the line, and the outermost pixels they
    // reach (minX from a1 down, maxX from a0 up).
    bool any = false;
    int32_t minX = 0, maxX = 0;
    // The sub-rows one by one: ends and offset, and which meet the line
    // (bit k for sub-row k).
    alignas(32) float subL[8], subR[8], subDy[8];
    int32_t onMask = 0;

    // The sub-rows of line: sub-row k lies at offset dy = line + kSub[k] - cL
    // from the centre, and when dy^2 < sL^2 reaches h = sqrt(sL^2 - dy^2) sA /
    // sL either side of centre, cut to [a0, a1 - 1/6]; it counts when that
    // is not empty inside the line's length (lastA).
    void set(int32_t line, float cL, float sA_, float sL_, float c_, int32_t a0, int32_t a1, float lastA) {
        c = c_;
        sA = sA_;
        sL = sL_;
        centre = _mm_set1_ps(c);
        negSA = _mm_set1_ps(-sA);
        posSA = _mm_set1_ps(sA);
        negSL = _mm_set1_ps(-sL);
        posSL = _mm_set1_ps(sL);
        onMask = 0;
        const __m128 never = _mm_set1_ps(3.0e38f);
        const __m128 lineF = _mm_set1_ps(float(line)), cLv = _mm_set1_ps(cL), sL2 = _mm_set1_ps(sL * sL);
        const __m128 from = _mm_set1_ps(float(a0)), to = _mm_set1_ps(float(a1) - kSixth);
        const __m128 sAv = _mm_set1_ps(sA), sLv = _mm_set1_ps(sL), last = _mm_set1_ps(lastA);
        __m128 lo = never, hi = _mm_sub_ps(_mm_setzero_ps(), never);
        for (int h = 0; h < 2; ++h) {
            const __m128 sub = h == 0 ? _mm_setr_ps(kSub[0], kSub[1], kSub[2], kSub[3])
                                      : _mm_setr_ps(kSub[4], kSub[5], 0.0f, 0.0f);
            const __m128 d = _mm_sub_ps(_mm_add_ps(lineF, sub), cLv);
            const __m128 d2 = _mm_mul_ps(d, d);
            __m128 on = _mm_cmplt_ps(d2, sL2);
            if (h == 1) on = _mm_and_ps(on, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0)));
            // Lanes off the dab take the root of a negative number; their
            // results are dropped below.
            const __m128 half = _mm_div_ps(_mm_mul_ps(_mm_sqrt_ps(_mm_sub_ps(sL2, d2)), sAv), sLv);
            const __m128 l = _mm_max_ps(_mm_sub_ps(centre, half), from);
            const __m128 r = _mm_min_ps(_mm_add_ps(centre, half), to);
            on = _mm_and_ps(on, _mm_and_ps(_mm_cmple_ps(l, last), _mm_cmpge_ps(r, _mm_setzero_ps())));
            onMask |= _mm_movemask_ps(on) << (4 * h);
            const __m128 L = pick(on, l, never), R = pick(on, r, _mm_sub_ps(_mm_setzero_ps(), never));
            _mm_store_ps(subL + 4 * h, L);
            _mm_store_ps(subR + 4 * h, R);
            _mm_store_ps(subDy + 4 * h, d);
            lo = _mm_min_ps(lo, L);
            hi = _mm_max_ps(hi, R);
        }
        any = onMask != 0;
        if (!any) return;
        // The ends are at least 0: truncation floors them.
        minX = std::min(a1, int32_t(hmin(lo)));
        maxX = std::max(a0, int32_t(hmax(hi)));
    }

    static __m128 pick(__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    }
    static float hmax(__m128 v) {
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtss_f32(v);
    }
    static float hmin(__m128 v) {
        v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtss_f32(v);
    }

    // The pixels [x0, x0 + 1), a lane each: for each sub-row k that overlaps
    // the pixel, a and b the ends of the overlap, count += ceil(6 (b - a)),
    // and the extremes of b and a less the centre and of the sub-row
    // offsets, into dxMid and dyMid as max + min. Sums and extremes do not
    // depend on the order of the sub-rows (extremes that tie differ at most
    // in the sign of a zero, which the caller's absolute value drops).
    __attribute__((always_inline)) __m128i cover4(__m128 x0, __m128& dxMid, __m128& dyMid) const {
        const __m128 x1 = _mm_add_ps(x0, _mm_set1_ps(1.0f)), six = _mm_set1_ps(6.0f);
        const __m128 big = _mm_set1_ps(3.0e38f), negBig = _mm_set1_ps(-3.0e38f);
        __m128i count = _mm_setzero_si128();
        // Less the centre after: subtracting it keeps the order, so the
        // extreme of the differences is the difference of the extreme.
        __m128 bMax = negBig, aMin = big, dyMax = negSL, dyMin = posSL;
        // A sub-row that misses the line overlaps no pixel (its ends are
        // beyond any), so all six go through without a test.
        for (int k = 0; k < 6; ++k) {
            const __m128 l = _mm_set1_ps(subL[k]), r = _mm_set1_ps(subR[k]), d = _mm_set1_ps(subDy[k]);
            const __m128 on = _mm_and_ps(_mm_cmple_ps(l, x1), _mm_cmpge_ps(r, x0));
            const __m128 a = _mm_max_ps(x0, l);
            const __m128 b = _mm_min_ps(x1, r);
            const __m128 v = _mm_mul_ps(six, _mm_sub_ps(b, a));
            // ceil for values at least 0: the truncation, one more when it
            // fell short.
            const __m128i t = _mm_cvttps_epi32(v);
            const __m128i up = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(t), v));
            count = _mm_add_epi32(count, _mm_and_si128(_mm_castps_si128(on), _mm_sub_epi32(t, up)));
            bMax = _mm_max_ps(bMax, pick(on, b, negBig));
            aMin = _mm_min_ps(aMin, pick(on, a, big));
            // The offsets rise with k (and lie inside -sL .. sL): the
            // largest is the last that overlaps.
            dyMax = pick(on, d, dyMax);
            dyMin = _mm_min_ps(dyMin, pick(on, d, posSL));
        }
        const __m128 dxMax = _mm_max_ps(negSA, _mm_sub_ps(bMax, centre));
        const __m128 dxMin = _mm_min_ps(posSA, _mm_sub_ps(aMin, centre));
        dxMid = _mm_add_ps(dxMax, dxMin);
        dyMid = _mm_add_ps(dyMax, dyMin);
        return count;
    }
};

// ---- eight lanes at a time, on processors with AVX2 ----
//
// The same steps as cover4, edge4 and fallOff4 lane by lane, on eight
// pixels: every operation is the 256-bit form of the one there, in the same
// order, so the bytes are those of the four-lane forms (the tests hold both
// against the plain chord).

#define ZUL_AVX2 __attribute__((target("avx2"), always_inline)) inline

std::atomic<bool> gWideLanes{true};

bool pen5WideLanes() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has && gWideLanes.load(std::memory_order_relaxed);
}

std::atomic<bool> gMaskLanes{true};

// Whether the wide forms may take their AVX-512 steps (masks, and 512-bit
// registers of sixteen lanes).
bool pen5MaskLanes() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0 &&
                            __builtin_cpu_supports("avx512vl") != 0 &&
                            __builtin_cpu_supports("avx512bw") != 0;
    return has && gMaskLanes.load(std::memory_order_relaxed);
}

ZUL_AVX2 __m256i clampIdx8(__m256i i) {
    const __m256i last = _mm256_set1_epi32(DISTANCE_TABLE_SIZE - 1);
    const __m256i over = _mm256_cmpgt_epi32(i, last);
    return _mm256_or_si256(_mm256_and_si256(over, last), _mm256_andnot_si256(over, i));
}
// The fall-off table's entries at round(maxIndex x f), f in 0..1.
ZUL_AVX2 __m256i mapAt8(const SDabShade& sh, __m256 f) {
    const __m256d m = _mm256_set1_pd(double(sh.maxIndex));
    const __m128i jLo = _mm256_cvtpd_epi32(_mm256_mul_pd(m, _mm256_cvtps_pd(_mm256_castps256_ps128(f))));
    const __m128i jHi = _mm256_cvtpd_epi32(_mm256_mul_pd(m, _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1))));
    return _mm256_i32gather_epi32(sh.map, _mm256_set_m128i(jHi, jLo), 4);
}
// round(a x p) of eight alphas.
ZUL_AVX2 __m256i out8(const SDabShade& sh, __m256i a) {
    const __m256d pv = _mm256_set1_pd(sh.p);
    const __m128i lo = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)), pv));
    const __m128i hi =
        _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)), pv));
    return _mm256_set_m128i(hi, lo);
}
#define ZUL_AVX512 __attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline
// out8 with the eight products in one 512-bit register: the same
// conversions and product lane by lane.
ZUL_AVX512 __m256i out8z(const SDabShade& sh, __m256i a) {
    return _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(a), _mm512_set1_pd(sh.p)));
}

// The fall-off of the distance index pair (i, j) depends on i^2 + j^2
// alone: the entry of the fall-off table at round(maxIndex x min(1, sqrt(q)
// / 512)), where q = i^2 + j^2 is exact in float. From q = 512^2 on the
// distance is at least 1, so the entries stop there. A table of them by q
// takes the root, the rounding in double and the look-up out of the
// per-pixel steps: one look-up instead.
constexpr int32_t kLastQ = (DISTANCE_TABLE_SIZE - 1) * (DISTANCE_TABLE_SIZE - 1);

// mapAt8 of the distances of eight indices q.
ZUL_AVX2 __m256i mapAtQ8(const SDabShade& sh, __m256i q) {
    const __m256 d = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_cvtepi32_ps(q)), _mm256_set1_ps(kInv512));
    const __m256 f = _mm256_and_ps(_mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_GT_OS),
                                   _mm256_min_ps(_mm256_set1_ps(1.0f), d));
    return mapAt8(sh, f);
}
// The fall-off of eight indices q, from the shade's table where it has one
// (four bytes read from q on, the table has three more at its end, the
// lowest kept). A q beyond kLastQ, as an unsigned number (the conversion of
// a distance too far for 32 bits gives the lowest integer), is at distance 1
// or more, which the last entry holds.
ZUL_AVX2 __m256i alphaQ8(const SDabShade& sh, __m256i q) {
    q = _mm256_min_epu32(q, _mm256_set1_epi32(kLastQ));
    if (sh.byQ == nullptr) return mapAtQ8(sh, q);
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(sh.byQ), q, 1),
                            _mm256_set1_epi32(255));
}

// The table of the fall-off table of a shade, kept per thread for the last
// two tables (the contents of a fall-off table follow from its parameters
// and its size alone); null when its entries are not bytes.
struct SFallOffByQ {
    bool valid = false;
    SGradeMapParam param{};
    int32_t maxIndex = -1;
    bool bytes = false;
    std::vector<uint8_t> t;
};
__attribute__((target("avx2"))) void buildFallOffByQ(SFallOffByQ& e, const SDabShade& sh) {
    e.bytes = true;
    for (int32_t i = 0; i <= sh.maxIndex; ++i)
        if (sh.map[i] < 0 || sh.map[i] > 255) e.bytes = false;
    if (!e.bytes) return;
    e.t.assign(size_t(kLastQ) + 1 + 3, 0);
    for (int32_t q = 0; q <= kLastQ; q += 8) {
        const __m256i a =
            mapAtQ8(sh, _mm256_min_epi32(
                            _mm256_add_epi32(_mm256_set1_epi32(q), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                            _mm256_set1_epi32(kLastQ)));
        alignas(32) int32_t v[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(v), a);
        for (int32_t k = 0; k < 8 && q + k <= kLastQ; ++k) e.t[size_t(q + k)] = uint8_t(v[k]);
    }
}
const uint8_t* fallOffByQ(const CGradeMapObj5& m, const SDabShade& sh) {
    if (sh.maxIndex < 0 || sh.map == nullptr) return nullptr;
    thread_local SFallOffByQ kept[2];
    for (int32_t k = 0; k < 2; ++k)
        if (kept[k].valid && kept[k].param == m.param() && kept[k].maxIndex == sh.maxIndex) {
            if (k == 1) std::swap(kept[0], kept[1]);
            return kept[0].bytes ? kept[0].t.data() : nullptr;
        }
    std::swap(kept[0], kept[1]);
    SFallOffByQ& e = kept[0];
    e.valid = false;
    buildFallOffByQ(e, sh);
    e.param = m.param();
    e.maxIndex = sh.maxIndex;
    e.valid = true;
    return e.bytes ? e.t.data() : nullptr;
}

// SEdgeRows::cover4 and SDabShade::edge4 on the pixels lo .. lo + 3 and
// hi .. hi + 3 (a lane each) of N lines at once: each step goes over the
// lines before the next, so their long chains of dependent arithmetic
// overlap instead of waiting on each other. The sub-row walk comes in two
// forms, one on AVX2 and one on AVX-512 (its masks fold the selects into
// the operations); the steps around it are shared.
template <int N> struct SEdges8 {
    __m256 x0[N], x1[N], bMax[N], aMin[N], dyMax[N], dyMin[N];
    // The sub-sample counts, whole numbers in float (exact, at most 36).
    __m256 count[N];
};

template <int N>
__attribute__((target("avx2"), always_inline)) inline void
edgesStart(SEdges8<N>& e, const SEdgeRows* const* rows, const float* lo, const float* hi) {
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        e.x0[n] = _mm256_setr_ps(lo[n], lo[n] + 1.0f, lo[n] + 2.0f, lo[n] + 3.0f, hi[n], hi[n] + 1.0f,
                                 hi[n] + 2.0f, hi[n] + 3.0f);
        e.x1[n] = _mm256_add_ps(e.x0[n], _mm256_set1_ps(1.0f));
        e.count[n] = _mm256_setzero_ps();
        e.bMax[n] = _mm256_set1_ps(-3.0e38f);
        e.aMin[n] = _mm256_set1_ps(3.0e38f);
        e.dyMax[n] = _mm256_set1_ps(-rows[n]->sL);
        e.dyMin[n] = _mm256_set1_ps(rows[n]->sL);
    }
}

// The six sub-rows. ceil(6 (b - a)) is the rounding up of the product:
// cover4's truncation and correction give the same whole number.
template <int N>
__attribute__((target("avx2"), always_inline)) inline void edgesWalk(SEdges8<N>& e,
                                                                     const SEdgeRows* const* rows) {
    const __m256 six = _mm256_set1_ps(6.0f);
    const __m256 big = _mm256_set1_ps(3.0e38f), negBig = _mm256_set1_ps(-3.0e38f);
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const __m256 l = _mm256_set1_ps(rows[n]->subL[k]), r = _mm256_set1_ps(rows[n]->subR[k]);
            const __m256 d = _mm256_set1_ps(rows[n]->subDy[k]);
            const __m256 on =
                _mm256_and_ps(_mm256_cmp_ps(l, e.x1[n], _CMP_LE_OS), _mm256_cmp_ps(r, e.x0[n], _CMP_GE_OS));
            const __m256 a = _mm256_max_ps(e.x0[n], l);
            const __m256 b = _mm256_min_ps(e.x1[n], r);
            const __m256 v = _mm256_ceil_ps(_mm256_mul_ps(six, _mm256_sub_ps(b, a)));
            e.count[n] = _mm256_add_ps(e.count[n], _mm256_and_ps(on, v));
            // on is all ones or all zeros in a lane: the blends pick as the
            // masks of cover4 do.
            e.bMax[n] = _mm256_max_ps(e.bMax[n], _mm256_blendv_ps(negBig, b, on));
            e.aMin[n] = _mm256_min_ps(e.aMin[n], _mm256_blendv_ps(big, a, on));
            e.dyMax[n] = _mm256_blendv_ps(e.dyMax[n], d, on);
            e.dyMin[n] = _mm256_min_ps(e.dyMin[n], _mm256_blendv_ps(e.dyMin[n], d, on));
        }
    }
}

// The edge alphas from the walk's counts and extremes before the opacity
// (ai) and the sub-sample counts, for edgesStore.
template <int N>
__attribute__((target("avx2"), always_inline)) inline void
edgesEnd(const SEdges8<N>& e, const SEdgeRows* const* rows, const SDabShade& sh, float kA, float kL,
         __m256i* ai, __m256i* count) {
    const __m256 sign = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f);
    // The squared distance indices (whole numbers, exact in float).
    __m256 q[N];
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        count[n] = _mm256_cvtps_epi32(e.count[n]);
        const __m256 centre = _mm256_set1_ps(rows[n]->c);
        const __m256 dxMax = _mm256_max_ps(_mm256_set1_ps(-rows[n]->sA), _mm256_sub_ps(e.bMax[n], centre));
        const __m256 dxMin = _mm256_min_ps(_mm256_set1_ps(rows[n]->sA), _mm256_sub_ps(e.aMin[n], centre));
        const __m256 dxMid = _mm256_add_ps(dxMax, dxMin);
        const __m256 dyMid = _mm256_add_ps(e.dyMax[n], e.dyMin[n]);
        const __m256 u =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_andnot_ps(sign, dxMid), half), _mm256_set1_ps(kA));
        const __m256 w =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_andnot_ps(sign, dyMid), half), _mm256_set1_ps(kL));
        const __m256 fi = _mm256_cvtepi32_ps(clampIdx8(_mm256_cvtps_epi32(u)));
        const __m256 fj = _mm256_cvtepi32_ps(clampIdx8(_mm256_cvtps_epi32(w)));
        q[n] = _mm256_add_ps(_mm256_mul_ps(fi, fi), _mm256_mul_ps(fj, fj));
    }
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) ai[n] = _mm256_set1_epi32(255);
    if (!sh.antiOff) {
        __m256i a[N];
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const __m256i qi = _mm256_cvtps_epi32(q[n]);
            a[n] = alphaQ8(sh, qi);
        }
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const __m256i m = _mm256_add_epi32(_mm256_madd_epi16(a[n], count[n]), _mm256_set1_epi32(35));
            const __m256i q = _mm256_srli_epi32(_mm256_madd_epi16(m, _mm256_set1_epi32(29128)), 20);
            const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), q);
            ai[n] = _mm256_or_si256(_mm256_and_si256(low, _mm256_set1_epi32(1)), _mm256_andnot_si256(low, q));
        }
    }
}
// The edge alphas with the opacity o: 0 where no sub-sample is covered, -1
// where all are.
ZUL_AVX2 void edgeStore(__m256i o, __m256i count, int32_t* res) {
    const __m256i none = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), count);
    const __m256i whole = _mm256_cmpeq_epi32(count, _mm256_set1_epi32(36));
    o = _mm256_andnot_si256(none, o);
    o = _mm256_or_si256(whole, o);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(res), o);
}

template <int N>
__attribute__((target("avx2"), always_inline)) inline void
edgesN(const SEdgeRows* const* rows, const SDabShade& sh, const float* lo, const float* hi, float kA,
       float kL, int32_t* const* res) {
    SEdges8<N> e;
    edgesStart(e, rows, lo, hi);
    edgesWalk(e, rows);
    __m256i ai[N], count[N];
    edgesEnd(e, rows, sh, kA, kL, ai, count);
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) edgeStore(out8(sh, ai[n]), count[n], res[n]);
}
// The edges of n lines (at most four): four at once, else two, else one.
__attribute__((target("avx2"))) void edgesWide(const SEdgeRows* const* rows, const SDabShade& sh,
                                               const float* lo, const float* hi, float kA, float kL,
                                               int32_t* const* res, int32_t n) {
    if (n == 4) return edgesN<4>(rows, sh, lo, hi, kA, kL, res);
    int32_t i = 0;
    if (n >= 2) {
        edgesN<2>(rows, sh, lo, hi, kA, kL, res);
        i = 2;
    }
    if (i < n) edgesN<1>(rows + i, sh, lo + i, hi + i, kA, kL, res + i);
}

// ---- two lines in one 512-bit register ----
//
// The eight lanes of line 2m in the low half of register m and those of
// line 2m + 1 in the high half: every step is the 512-bit form of the one
// in edgesN (ceil as a rounding towards +infinity, the index clamp as a
// signed minimum, the lower bound 1 as a signed maximum, the selects as
// masks: a masked operation leaves the lanes outside its mask as they were,
// which is what max, min and add with the neutral value the selects put
// there leave), so each lane gets the bytes it gets there, with far fewer
// instructions on a processor whose 512-bit operations are as fast as its
// 256-bit ones. The fall-off comes from the shade's table by q alone
// (the caller sees that it has one, or that the dab has no fall-off).

#define ZUL_AVX512BW __attribute__((target("avx2,avx512f,avx512vl,avx512bw"), always_inline)) inline

ZUL_AVX512BW __m512 joinHalves(__m256 lo, __m256 hi) {
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)), _mm256_castps_pd(hi), 1));
}

// The sub-row walk over M registers of sixteen pixels (x0 set by the
// caller): a line a register, or with Pair two, the first of a pair in the
// low half. Every step is the 512-bit form of the one in edgesWalk.
template <int M> struct SWalk16 { __m512 x0[M], x1[M], bMax[M], aMin[M], dyMax[M], dyMin[M], count[M]; };
template <int M, bool Pair> ZUL_AVX512BW void walk16(SWalk16<M>& e, const SEdgeRows* const* rows) {
    const float sL = rows[0]->sL;
    __m512 L[M], R[M], D[M];
#pragma GCC unroll 4
    for (int m = 0; m < M; ++m) {
        e.x1[m] = _mm512_add_ps(e.x0[m], _mm512_set1_ps(1.0f));
        e.count[m] = _mm512_setzero_ps();
        e.bMax[m] = _mm512_set1_ps(-3.0e38f);
        e.aMin[m] = _mm512_set1_ps(3.0e38f);
        e.dyMax[m] = _mm512_set1_ps(-sL);
        e.dyMin[m] = _mm512_set1_ps(sL);
        if constexpr (Pair) {
            L[m] = joinHalves(_mm256_load_ps(rows[2 * m]->subL), _mm256_load_ps(rows[2 * m + 1]->subL));
            R[m] = joinHalves(_mm256_load_ps(rows[2 * m]->subR), _mm256_load_ps(rows[2 * m + 1]->subR));
            D[m] = joinHalves(_mm256_load_ps(rows[2 * m]->subDy), _mm256_load_ps(rows[2 * m + 1]->subDy));
        }
    }
    const __m512 six = _mm512_set1_ps(6.0f);
    const __m512i halves = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
        // Sub-row k of each line of a pair across its half.
        const __m512i pick = _mm512_add_epi32(halves, _mm512_set1_epi32(k));
#pragma GCC unroll 4
        for (int m = 0; m < M; ++m) {
            __m512 l, r, d;
            if constexpr (Pair) {
                l = _mm512_permutexvar_ps(pick, L[m]);
                r = _mm512_permutexvar_ps(pick, R[m]);
                d = _mm512_permutexvar_ps(pick, D[m]);
            } else {
                l = _mm512_set1_ps(rows[m]->subL[k]);
                r = _mm512_set1_ps(rows[m]->subR[k]);
                d = _mm512_set1_ps(rows[m]->subDy[k]);
            }
            const __mmask16 on =
                _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(l, e.x1[m], _CMP_LE_OS), r, e.x0[m], _CMP_GE_OS);
            const __m512 a = _mm512_max_ps(e.x0[m], l);
            const __m512 b = _mm512_min_ps(e.x1[m], r);
            const __m512 v = _mm512_roundscale_ps(_mm512_mul_ps(six, _mm512_sub_ps(b, a)),
                                                  _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
            e.count[m] = _mm512_mask_add_ps(e.count[m], on, e.count[m], v);
            e.bMax[m] = _mm512_mask_max_ps(e.bMax[m], on, e.bMax[m], b);
            e.aMin[m] = _mm512_mask_min_ps(e.aMin[m], on, e.aMin[m], a);
            e.dyMax[m] = _mm512_mask_mov_ps(e.dyMax[m], on, d);
            e.dyMin[m] = _mm512_mask_min_ps(e.dyMin[m], on, e.dyMin[m], d);
        }
    }
}
// The squared distance index of the covered part of each pixel of register
// m (as edgesEnd), unclamped.
template <int M>
ZUL_AVX512BW __m512i edgeQ16(const SWalk16<M>& e, int m, __m512 centre, float sA, float kA, float kL) {
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i last = _mm512_set1_epi32(DISTANCE_TABLE_SIZE - 1);
    const __m512 dxMax = _mm512_max_ps(_mm512_set1_ps(-sA), _mm512_sub_ps(e.bMax[m], centre));
    const __m512 dxMin = _mm512_min_ps(_mm512_set1_ps(sA), _mm512_sub_ps(e.aMin[m], centre));
    const __m512 u =
        _mm512_mul_ps(_mm512_mul_ps(_mm512_abs_ps(_mm512_add_ps(dxMax, dxMin)), half), _mm512_set1_ps(kA));
    const __m512 w = _mm512_mul_ps(_mm512_mul_ps(_mm512_abs_ps(_mm512_add_ps(e.dyMax[m], e.dyMin[m])), half),
                                   _mm512_set1_ps(kL));
    const __m512 fi = _mm512_cvtepi32_ps(_mm512_min_epi32(_mm512_cvtps_epi32(u), last));
    const __m512 fj = _mm512_cvtepi32_ps(_mm512_min_epi32(_mm512_cvtps_epi32(w), last));
    return _mm512_cvtps_epi32(_mm512_add_ps(_mm512_mul_ps(fi, fi), _mm512_mul_ps(fj, fj)));
}
// The fall-off index q of the pixels from x0 (a lane each) on a line whose
// squared second index is j2, as fallOffAlpha8 works it out.
ZUL_AVX512BW __m512i fallOffQ16(__m512 x0, __m512 centre, __m512 j2, float kA) {
    const __m512 vx = _mm512_abs_ps(_mm512_sub_ps(_mm512_add_ps(x0, _mm512_set1_ps(0.5f)), centre));
    const __m512 fi =
        _mm512_cvtepi32_ps(_mm512_min_epi32(_mm512_cvtps_epi32(_mm512_mul_ps(vx, _mm512_set1_ps(kA))),
                                            _mm512_set1_epi32(DISTANCE_TABLE_SIZE - 1)));
    return _mm512_cvtps_epi32(_mm512_add_ps(_mm512_mul_ps(fi, fi), j2));
}
// The fall-off of indices q from the shade's table by q.
ZUL_AVX512BW __m512i alphaQ16(const SDabShade& sh, __m512i q) {
    q = _mm512_min_epu32(q, _mm512_set1_epi32(kLastQ));
    return _mm512_and_si512(_mm512_i32gather_epi32(q, reinterpret_cast<const int*>(sh.byQ), 1),
                            _mm512_set1_epi32(255));
}
// The edge alpha max(1, ceil(a x count / 36)) before the opacity.
ZUL_AVX512BW __m512i partial16(__m512i a, __m512i count) {
    const __m512i n = _mm512_add_epi32(_mm512_madd_epi16(a, count), _mm512_set1_epi32(35));
    const __m512i p = _mm512_srli_epi32(_mm512_madd_epi16(n, _mm512_set1_epi32(29128)), 20);
    return _mm512_max_epi32(p, _mm512_set1_epi32(1));
}
// out8z of sixteen alphas.
ZUL_AVX512BW __m512i out16z(const SDabShade& sh, __m512i a) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(out8z(sh, _mm512_castsi512_si256(a))),
                              out8z(sh, _mm512_extracti64x4_epi64(a, 1)), 1);
}

template <int M>
ZUL_AVX512BW void edgesPairs(const SEdgeRows* const* rows, const SDabShade& sh, const float* lo,
                             const float* hi, float kA, float kL, int32_t* const* res) {
    SWalk16<M> e;
#pragma GCC unroll 2
    for (int m = 0; m < M; ++m) {
        const int32_t a = 2 * m, b = 2 * m + 1;
        e.x0[m] =
            _mm512_add_ps(joinHalves(_mm256_setr_ps(lo[a], lo[a], lo[a], lo[a], hi[a], hi[a], hi[a], hi[a]),
                                     _mm256_setr_ps(lo[b], lo[b], lo[b], lo[b], hi[b], hi[b], hi[b], hi[b])),
                          _mm512_setr_ps(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3));
    }
    walk16<M, true>(e, rows);
#pragma GCC unroll 2
    for (int m = 0; m < M; ++m) {
        const __m512i cnt = _mm512_cvtps_epi32(e.count[m]);
        __m512i ai = _mm512_set1_epi32(255);
        if (!sh.antiOff) {
            const __m512 centre =
                joinHalves(_mm256_set1_ps(rows[2 * m]->c), _mm256_set1_ps(rows[2 * m + 1]->c));
            ai = partial16(alphaQ16(sh, edgeQ16(e, m, centre, rows[0]->sA, kA, kL)), cnt);
        }
        edgeStore(out8z(sh, _mm512_castsi512_si256(ai)), _mm512_castsi512_si256(cnt), res[2 * m]);
        edgeStore(out8z(sh, _mm512_extracti64x4_epi64(ai, 1)), _mm512_extracti64x4_epi64(cnt, 1),
                  res[2 * m + 1]);
    }
}
// The edges of n lines (at most four) in pairs; a line left over is paired
// with itself, its copy's results written to a spare.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw"))) void
edgesWide512(const SEdgeRows* const* rows, const SDabShade& sh, const float* lo, const float* hi, float kA,
             float kL, int32_t* const* res, int32_t n) {
    const SEdgeRows* r[4];
    float l[4], h[4];
    int32_t* o[4];
    alignas(32) int32_t spare[8];
    std::copy(rows, rows + n, r);
    std::copy(lo, lo + n, l);
    std::copy(hi, hi + n, h);
    std::copy(res, res + n, o);
    if (n & 1) {
        r[n] = rows[n - 1];
        l[n] = lo[n - 1];
        h[n] = hi[n - 1];
        o[n] = spare;
    }
    if (n > 2) return edgesPairs<2>(r, sh, l, h, kA, kL, o);
    edgesPairs<1>(r, sh, l, h, kA, kL, o);
}

// SEdgeRows::set with the six sub-rows in one group of eight lanes: the
// same operations lane by lane, so the same ends; the extremes over the six
// do not depend on the order they are taken in.
__attribute__((target("avx2"))) void setRowsWide(SEdgeRows& rows, int32_t line, float cL, float sA, float sL,
                                                 float c, int32_t a0, int32_t a1, float lastA) {
    rows.c = c;
    rows.sA = sA;
    rows.sL = sL;
    rows.centre = _mm_set1_ps(c);
    rows.negSA = _mm_set1_ps(-sA);
    rows.posSA = _mm_set1_ps(sA);
    rows.negSL = _mm_set1_ps(-sL);
    rows.posSL = _mm_set1_ps(sL);
    const __m256 never = _mm256_set1_ps(3.0e38f), negNever = _mm256_set1_ps(-3.0e38f);
    const __m256 sub = _mm256_setr_ps(kSub[0], kSub[1], kSub[2], kSub[3], kSub[4], kSub[5], 0.0f, 0.0f);
    const __m256 sL2 = _mm256_set1_ps(sL * sL), centre = _mm256_set1_ps(c);
    const __m256 d = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(line)), sub), _mm256_set1_ps(cL));
    const __m256 d2 = _mm256_mul_ps(d, d);
    __m256 on = _mm256_and_ps(_mm256_cmp_ps(d2, sL2, _CMP_LT_OS),
                              _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0)));
    // Lanes off the dab take the root of a negative number; their results
    // are dropped below.
    const __m256 half = _mm256_div_ps(
        _mm256_mul_ps(_mm256_sqrt_ps(_mm256_sub_ps(sL2, d2)), _mm256_set1_ps(sA)), _mm256_set1_ps(sL));
    const __m256 l = _mm256_max_ps(_mm256_sub_ps(centre, half), _mm256_set1_ps(float(a0)));
    const __m256 r = _mm256_min_ps(_mm256_add_ps(centre, half), _mm256_set1_ps(float(a1) - kSixth));
    on = _mm256_and_ps(on, _mm256_and_ps(_mm256_cmp_ps(l, _mm256_set1_ps(lastA), _CMP_LE_OS),
                                         _mm256_cmp_ps(r, _mm256_setzero_ps(), _CMP_GE_OS)));
    rows.onMask = _mm256_movemask_ps(on);
    const __m256 L = _mm256_blendv_ps(never, l, on), R = _mm256_blendv_ps(negNever, r, on);
    _mm256_store_ps(rows.subL, L);
    _mm256_store_ps(rows.subR, R);
    _mm256_store_ps(rows.subDy, d);
    rows.any = rows.onMask != 0;
    if (!rows.any) return;
    __m128 lo = _mm_min_ps(_mm256_castps256_ps128(L), _mm256_extractf128_ps(L, 1));
    __m128 hi = _mm_max_ps(_mm256_castps256_ps128(R), _mm256_extractf128_ps(R, 1));
    // The ends are at least 0: truncation floors them.
    rows.minX = std::min(a1, int32_t(SEdgeRows::hmin(lo)));
    rows.maxX = std::max(a0, int32_t(SEdgeRows::hmax(hi)));
}

// SDabShade::fallOff4 on the pixels x .. x + 7: their bytes in bytes (lowest
// first) and bit k set where pixel x + k is at full fall-off.
ZUL_AVX2 __m256i fallOffAlpha8(const SDabShade& sh, float j2, int32_t x, float centre, float kA) {
    const __m256 fx =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 vx =
        _mm256_andnot_ps(_mm256_set1_ps(-0.0f),
                         _mm256_sub_ps(_mm256_add_ps(fx, _mm256_set1_ps(0.5f)), _mm256_set1_ps(centre)));
    const __m256 fi =
        _mm256_cvtepi32_ps(clampIdx8(_mm256_cvtps_epi32(_mm256_mul_ps(vx, _mm256_set1_ps(kA)))));
    const __m256i q = _mm256_cvtps_epi32(_mm256_add_ps(_mm256_mul_ps(fi, fi), _mm256_set1_ps(j2)));
    return alphaQ8(sh, q);
}
ZUL_AVX2 int32_t fullMask8(__m256i a) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(255))));
}
ZUL_AVX2 int32_t fallOff8(const SDabShade& sh, float j2, int32_t x, float centre, float kA,
                          uint8_t bytes[8]) {
    const __m256i a = fallOffAlpha8(sh, j2, x, centre, kA);
    const __m256i o = out8(sh, a);
    // The outputs are bytes already: the packs keep them as they are.
    const __m128i o16 = _mm_packs_epi32(_mm256_castsi256_si128(o), _mm256_extracti128_si256(o, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(o16, o16));
    return fullMask8(a);
}
// fallOff8 with out8z; the outputs are bytes, which the narrowing keeps.
ZUL_AVX512 int32_t fallOff8z(const SDabShade& sh, float j2, int32_t x, float centre, float kA,
                             uint8_t bytes[8]) {
    const __m256i a = fallOffAlpha8(sh, j2, x, centre, kA);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm256_cvtepi32_epi8(out8z(sh, a)));
    return fullMask8(a);
}

// The fall-off runs of one line between its edge runs, minX .. maxX (both
// inside the line's buffer out, whose index 0 is pixel first): from the left
// until the first pixel at full fall-off, from the right until the last, the
// constant full between. group(x, bytes) works out the W pixels from x into
// bytes and returns the mask of those at full fall-off. A group is stored
// whole: the bytes past the full pixel lie between the two runs' ends and
// are written again after (by the other run or the core).
template <int W, class Group>
__attribute__((always_inline)) inline void fallOffRuns(const Group& group, uint8_t* out, int32_t first,
                                                       int32_t minX, int32_t maxX, uint8_t full) {
    uint8_t bytes[8];
    bool ended = false;
    while (!ended && minX + (W - 1) <= maxX) {
        const int32_t fullAt = group(minX, bytes);
        std::memcpy(out + (minX - first), bytes, W);
        if (fullAt == 0) {
            minX += W;
            continue;
        }
        minX += __builtin_ctz(uint32_t(fullAt));
        ended = true;
    }
    // Fewer than W left: the group that ends at maxX, taken from minX on.
    if (!ended && minX <= maxX) {
        const int32_t from = maxX - (W - 1);
        const int32_t fullAt = group(from, bytes);
        for (; minX <= maxX; ++minX) {
            const int32_t k = minX - from;
            if ((fullAt >> k) & 1) break;
            out[minX - first] = bytes[k];
        }
    }
    if (minX > maxX) return;
    ended = false;
    while (!ended && maxX - W >= minX) {
        const int32_t fullAt = group(maxX - (W - 1), bytes);
        std::memcpy(out + (maxX - (W - 1) - first), bytes, W);
        if (fullAt == 0) {
            maxX -= W;
            continue;
        }
        maxX -= (W - 1) - (31 - __builtin_clz(uint32_t(fullAt)));
        ended = true;
    }
    // Fewer than W left above minX (which is full or the left run's end):
    // the group from minX + 1, taken down from maxX.
    if (!ended && maxX > minX) {
        const int32_t from = minX + 1;
        const int32_t fullAt = group(from, bytes);
        for (; maxX > minX; --maxX) {
            const int32_t k = maxX - from;
            if ((fullAt >> k) & 1) break;
            out[maxX - first] = bytes[k];
        }
    }
    std::memset(out + (minX - first), full, size_t(maxX - minX + 1));
}

// The eight-lane groups of fallOffRuns; flatten inlines the walk and the
// groups into this one function, which may use AVX2.
struct SFallOff8 {
    const SDabShade& sh;
    float j2, centre, kA;
    __attribute__((target("avx2"))) int32_t operator()(int32_t x, uint8_t* bytes) const {
        return fallOff8(sh, j2, x, centre, kA, bytes);
    }
};
__attribute__((target("avx2"), flatten)) void fallOffRuns8(const SDabShade& sh, uint8_t* out, int32_t first,
                                                           int32_t minX, int32_t maxX, float j2, float centre,
                                                           float kA, uint8_t full) {
    fallOffRuns<8>(SFallOff8{sh, j2, centre, kA}, out, first, minX, maxX, full);
}
struct SFallOff8z {
    const SDabShade& sh;
    float j2, centre, kA;
    __attribute__((target("avx2,avx512f,avx512vl"))) int32_t operator()(int32_t x, uint8_t* bytes) const {
        return fallOff8z(sh, j2, x, centre, kA, bytes);
    }
};
__attribute__((target("avx2,avx512f,avx512vl"), flatten)) void
fallOffRuns8z(const SDabShade& sh, uint8_t* out, int32_t first, int32_t minX, int32_t maxX, float j2,
              float centre, float kA, uint8_t full) {
    fallOffRuns<8>(SFallOff8z{sh, j2, centre, kA}, out, first, minX, maxX, full);
}

// The fall-off of a line's run minX .. maxX of at most sixteen pixels in
// one 512-bit register: fallOffAlpha8 and out8z lane by lane, all stored.
// Between the first and the last pixel at full fall-off every pixel is at
// full fall-off (the fall-off never rises with the distance), so storing
// what each works out is storing what the runs store. Longer runs, or a
// shade without a table by q, go by the runs.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw"))) void
fallOffLine16z(const SDabShade& sh, uint8_t* out, int32_t first, int32_t minX, int32_t maxX, float j2,
               float centre, float kA, uint8_t full) {
    const int32_t n = maxX - minX + 1;
    if (n > 16 || sh.byQ == nullptr) return fallOffRuns8z(sh, out, first, minX, maxX, j2, centre, kA, full);
    const __m512 x0 = _mm512_add_ps(_mm512_set1_ps(float(minX)),
                                    _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i o =
        out16z(sh, alphaQ16(sh, fallOffQ16(x0, _mm512_set1_ps(centre), _mm512_set1_ps(j2), kA)));
    _mm_mask_storeu_epi8(out + (minX - first), __mmask16((1u << n) - 1u), _mm512_cvtepi32_epi8(o));
}

// Every pixel of up to four short lines (at most sixteen pixels, from the
// line's minX on) in one 512-bit register each, or, with Pair, of up to
// four lines of at most eight pixels two to a register (the first line of a
// pair in the low half): the sub-row walk of edgesPairs over the whole line,
// then, in each lane, the fall-off where the pixel is covered whole (as
// fallOffLine16z) and the edge alpha where it is not (as edgesPairs), from
// one look-up by q. The runs that walk in from both ends give the same
// bytes: a pixel that every sub-row covers lies between any two such
// pixels, so the walks stop at the first and the last of them and the
// fall-off is taken exactly for the pixels covered whole.
// The value of each line across its lanes: v[m], or v[2m] and v[2m + 1]
// in the halves of a pair.
template <bool Pair> ZUL_AVX512BW __m512 perLine(const float* v, int m) {
    if constexpr (Pair)
        return joinHalves(_mm256_set1_ps(v[2 * m]), _mm256_set1_ps(v[2 * m + 1]));
    else
        return _mm512_set1_ps(v[m]);
}

template <int M, bool Pair>
ZUL_AVX512BW void shortLines(const SEdgeRows* const* rows, const SDabShade& sh, const float* j2, float kA,
                             float kL, uint8_t* const* out) {
    constexpr int kPer = Pair ? 2 : 1;
    float firstX[4], lineC[4];
    for (int n = 0; n < kPer * M; ++n) {
        firstX[n] = float(rows[n]->minX);
        lineC[n] = rows[n]->c;
    }
    const __m512 iota = Pair ? _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7)
                             : _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    SWalk16<M> e;
#pragma GCC unroll 4
    for (int m = 0; m < M; ++m) e.x0[m] = _mm512_add_ps(perLine<Pair>(firstX, m), iota);
    walk16<M, Pair>(e, rows);
#pragma GCC unroll 4
    for (int m = 0; m < M; ++m) {
        const __m512i cnt = _mm512_cvtps_epi32(e.count[m]);
        const __mmask16 whole = _mm512_cmpeq_epi32_mask(cnt, _mm512_set1_epi32(36));
        const __mmask16 some = _mm512_cmpneq_epi32_mask(cnt, _mm512_setzero_si512());
        __m512i ai = _mm512_set1_epi32(255);
        if (!sh.antiOff) {
            const __m512 centre = perLine<Pair>(lineC, m);
            const __m512i qEdge = edgeQ16(e, m, centre, rows[0]->sA, kA, kL);
            const __m512i qFall = fallOffQ16(e.x0[m], centre, perLine<Pair>(j2, m), kA);
            const __m512i a = alphaQ16(sh, _mm512_mask_mov_epi32(qEdge, whole, qFall));
            ai = _mm512_mask_mov_epi32(partial16(a, cnt), whole, a);
        }
        const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_maskz_mov_epi32(some, out16z(sh, ai)));
        if constexpr (Pair) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[kPer * m]), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[kPer * m + 1]), _mm_unpackhi_epi64(bytes, bytes));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[m]), bytes);
        }
    }
}
// The short lines of a batch: those of eight pixels or fewer in pairs, the
// rest (and one left over) a register each.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw"))) void
shortLines512(const SEdgeRows* const* rows, const SDabShade& sh, const float* j2, float kA, float kL,
              uint8_t* const* out, int32_t n) {
    const SEdgeRows* r8[4];
    const SEdgeRows* r16[4];
    float j8[4], j16[4];
    uint8_t* o8[4];
    uint8_t* o16[4];
    int32_t n8 = 0, n16 = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (rows[i]->maxX - rows[i]->minX < 8) {
            r8[n8] = rows[i];
            j8[n8] = j2[i];
            o8[n8++] = out[i];
        } else {
            r16[n16] = rows[i];
            j16[n16] = j2[i];
            o16[n16++] = out[i];
        }
    }
    if (n8 == 4) {
        shortLines<2, true>(r8, sh, j8, kA, kL, o8);
    } else if (n8 >= 2) {
        shortLines<1, true>(r8, sh, j8, kA, kL, o8);
    }
    if (n8 & 1) {
        r16[n16] = r8[n8 - 1];
        j16[n16] = j8[n8 - 1];
        o16[n16++] = o8[n8 - 1];
    }
    if (n16 == 4) return shortLines<4, false>(r16, sh, j16, kA, kL, o16);
    int32_t i = 0;
    if (n16 >= 2) {
        shortLines<2, false>(r16, sh, j16, kA, kL, o16);
        i = 2;
    }
    if (i < n16) shortLines<1, false>(r16 + i, sh, j16 + i, kA, kL, o16 + i);
}

// A round dab by chord spans. In the frame's terms a line is a row (Columns
// false) or a column; "along" is the axis the chords run on. Pixels at the
// ends of each line's chords are sub-sampled 6 x 6 until a fully covered one
// is met from either side; between them the fall-off alone decides, and the
// core where it is full gets one constant. Each line's opacities are worked
// out first and put after, a row as one span.
template <bool Columns, class Target>
void chordDab(const Target& t, const SDabShade& sh, const SPenRenderParam5& rp, float shear,
              const sFSize& s) {
    const float sA = Columns ? s.y : s.x;
    const float sL = Columns ? s.x : s.y;
    if (!(sA > 0.0f) || !(sL > 0.0f)) return;
    const float cA = (Columns ? rp.pos.y : rp.pos.x) + 0.5f;
    const float cL = (Columns ? rp.pos.x : rp.pos.y) + 0.5f;
    const float kA = 512.0f / sA, kL = 512.0f / sL;
    const int32_t lenA = Columns ? t.height() : t.width();
    const int32_t lenL = Columns ? t.width() : t.height();
    const float margin = std::fabs(shear * sL);
    const int64_t a0 = std::max<int64_t>(0, floorCoord(double(cA - sA - margin)));
    const int64_t a1 = std::min<int64_t>(lenA, ceilCoord(double(cA + sA + margin)));
    const int64_t l0 = std::max<int64_t>(0, floorCoord(double(cL - sL)));
    const int64_t l1 = std::min<int64_t>(lenL, ceilCoord(double(cL + sL)));
    if (a0 >= a1 || l0 >= l1) return;
    const uint32_t col = rp.color;
    const uint8_t full = uint8_t(sh.out(255));
    const float lastA = float(lenA - 1) - kSixth;
    const float vyCap = std::trunc(sL) + (sL - std::trunc(sL)) / 2.0f;

    thread_local std::vector<uint8_t> lineAlpha;
    if (lineAlpha.size() < size_t(lenA)) lineAlpha.resize(size_t(lenA));
    uint8_t* const buf = lineAlpha.data();
    const bool wide = pen5WideLanes();
    const bool masks = wide && pen5MaskLanes();
    // The 512-bit edge forms look the fall-off up by q alone.
    const bool zmm = masks && (sh.antiOff || sh.byQ != nullptr);
    // Column chords on a target whose put depends on nothing but the pixel
    // and its opacity go into a tile of the dab's box first and are put row
    // by row after, as spans: every pixel is put once a dab, so the order
    // of the puts does not change a byte. The tile's pixels outside the dab
    // stay at opacity 0, which leaves them untouched.
    struct SRowExtent {
        int32_t from, to;
    };
    thread_local std::vector<uint8_t> tileAlpha;
    thread_local std::vector<SRowExtent> rowExtents;
    const int32_t tileW = int32_t(l1 - l0), tileH = int32_t(a1 - a0);
    const bool tiled = Columns && Target::kOrderFree && int64_t(tileW) * tileH <= kMaxTile;
    uint8_t* tileBuf = nullptr;
    SRowExtent* rowExtent = nullptr;
    if (tiled) {
        const size_t cells = size_t(tileW) * size_t(tileH);
        if (tileAlpha.size() < cells) tileAlpha.resize(cells);
        if (rowExtents.size() < size_t(tileH)) rowExtents.resize(size_t(tileH));
        tileBuf = tileAlpha.data();
        rowExtent = rowExtents.data();
        std::memset(tileBuf, 0, cells);
        std::fill(rowExtent, rowExtent + tileH, SRowExtent{INT32_MAX, INT32_MIN});
    }
    // The edge alphas of the pixels at x0 (a lane each): -1 where a pixel
    // is covered whole.
    auto edges = [&](const SEdgeRows& rows, __m128 x0, int32_t res[4]) __attribute__((always_inline)) {
        __m128 dxMid, dyMid;
        const __m128i count = rows.cover4(x0, dxMid, dyMid);
        sh.edge4(count, dxMid, dyMid, kA, kL, res);
    };
    // One line whose sub-rows meet it, given the edge alphas of its four
    // outermost pixels at each end (minX .. minX + 3, maxX - 3 .. maxX;
    // on a short line the two groups overlap or reach past it).
    // The squared second fall-off index of a line.
    auto lineJ2 = [&](int32_t line) {
        return SDabShade::squaredIndex(std::min(std::fabs(float(line) + 0.5f - cL), vyCap) * kL);
    };
    // A line's opacities to the target, n pixels from first on.
    auto putLine = [&](int32_t line, int32_t first, const uint8_t* alpha, int32_t n) {
        if (!Columns) {
            t.row(first, line, col, alpha, n);
        } else if (tiled) {
            uint8_t* cell = tileBuf + size_t(first - a0) * size_t(tileW) + size_t(line - l0);
            for (int32_t k = 0; k < n; ++k, cell += tileW) *cell = alpha[k];
            for (int32_t k = 0; k < n; ++k) {
                SRowExtent& e = rowExtent[size_t(first - a0 + k)];
                e.from = std::min(e.from, line);
                e.to = line; // the lines go left to right
            }
        } else {
            for (int32_t k = 0; k < n; ++k) t.plot(line, first + k, col, alpha[k]);
        }
    };
    auto lineBody = [&](int32_t line, float centre, const SEdgeRows& rows, const int32_t* ends) {
        int32_t minX = rows.minX, maxX = rows.maxX;
        const int32_t first = minX, last = maxX;
        auto out = [&](int32_t x) -> uint8_t& { return buf[x - first]; };
        const float j2 = lineJ2(line);
        // The edge alphas known so far: group g holds pixels at[g] ..
        // at[g] + 3. Edge alphas depend on the pixel alone, so a walk takes
        // a pixel's from whichever group holds it and works out four more
        // (on from the pixel, in its direction) only when none does.
        int32_t at[2] = {first, last - 3};
        const int32_t* known[2] = {ends, ends + 4};
        int32_t more[2][4];
        auto edgeAt = [&](int32_t x, int g) __attribute__((always_inline))->int32_t {
            if (uint32_t(x - at[0]) < 4u) return known[0][x - at[0]];
            if (uint32_t(x - at[1]) < 4u) return known[1][x - at[1]];
            at[g] = g == 0 ? x : x - 3;
            edges(rows, _mm_add_ps(_mm_set1_ps(float(at[g])), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f)), more[g]);
            known[g] = more[g];
            return more[g][x - at[g]];
        };
        // Both ends by sub-samples, then by the fall-off, each until full;
        // the constant between.
        auto fill = [&] {
            // On a line longer than eight pixels whose two known groups each
            // hold a full pixel, the edge runs end there: the groups are
            // stored whole (their bytes from the full pixels in are written
            // again below) and the walks are skipped.
            const __m128i gl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends));
            const __m128i gr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + 4));
            const __m128i whole = _mm_set1_epi32(-1);
            const uint32_t fullL = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(gl, whole))));
            const uint32_t fullR = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(gr, whole))));
            if (last - first >= 8 && fullL != 0 && fullR != 0) {
                const __m128i g16 = _mm_packs_epi32(gl, gr);
                alignas(16) uint8_t bytes[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(g16, g16));
                std::memcpy(&out(first), bytes, 4);
                std::memcpy(&out(last - 3), bytes + 4, 4);
                minX = first + __builtin_ctz(fullL);
                maxX = last - 3 + (31 - __builtin_clz(fullR));
            } else {
                for (; minX <= maxX; ++minX) {
                    const int32_t e = edgeAt(minX, 0);
                    if (e < 0) break;
                    out(minX) = uint8_t(e);
                }
                if (minX > maxX) return;
                for (; maxX >= minX; --maxX) {
                    const int32_t e = edgeAt(maxX, 1);
                    if (e < 0) break;
                    out(maxX) = uint8_t(e);
                }
                if (minX > maxX) return;
            }
            if (sh.antiOff) {
                std::memset(&out(minX), full, size_t(maxX - minX + 1));
                return;
            }
            if (masks) return fallOffLine16z(sh, buf, first, minX, maxX, j2, centre, kA, full);
            if (wide) return fallOffRuns8(sh, buf, first, minX, maxX, j2, centre, kA, full);
            auto group4 = [&](int32_t x, uint8_t* bytes) {
                uint32_t packed;
                const int32_t fullAt = sh.fallOff4(j2, x, centre, kA, packed);
                std::memcpy(bytes, &packed, 4);
                return fullAt;
            };
            fallOffRuns<4>(group4, buf, first, minX, maxX, full);
        };
        fill();
        putLine(line, first, buf, last - first + 1);
    };
    // Lines go in batches: the sub-rows of each and the edge alphas of the
    // four outermost pixels at both its ends first, then the rest line by
    // line. Most lines end in a pixel or two of edge each side, and these
    // long chains of arithmetic, independent from line to line, then overlap
    // instead of waiting on the branches of the line before. Where the
    // processor has AVX-512BW, lines of sixteen pixels or fewer are worked
    // out whole, four at a time, without walks.
    constexpr int32_t kBatch = 4;
    SEdgeRows batchRows[kBatch];
    float batchCentre[kBatch];
    alignas(32) int32_t batchEnds[kBatch][8];
    alignas(16) uint8_t shortAlpha[kBatch][16];
    for (int32_t base = int32_t(l0); base < int32_t(l1); base += kBatch) {
        const int32_t nb = std::min<int32_t>(kBatch, int32_t(l1) - base);
        // The lines for the eight-lane edges, worked out together after.
        const SEdgeRows* wideRows[kBatch];
        float wideLo[kBatch], wideHi[kBatch];
        int32_t* wideRes[kBatch];
        int32_t nw = 0;
        // The lines of sixteen pixels or fewer, worked out whole.
        const SEdgeRows* shortRows[kBatch];
        float shortJ2[kBatch];
        uint8_t* shortOut[kBatch];
        bool isShort[kBatch] = {};
        int32_t ns = 0;
        for (int32_t b = 0; b < nb; ++b) {
            const int32_t line = base + b;
            const float shift = (cL - float(line)) * shear;
            batchCentre[b] = cA - shift;
            SEdgeRows& rows = batchRows[b];
            if (wide)
                setRowsWide(rows, line, cL, sA, sL, batchCentre[b], int32_t(a0), int32_t(a1), lastA);
            else
                rows.set(line, cL, sA, sL, batchCentre[b], int32_t(a0), int32_t(a1), lastA);
            if (!rows.any) continue;
            if (zmm && rows.maxX - rows.minX < 16) {
                isShort[b] = true;
                shortRows[ns] = &rows;
                shortJ2[ns] = lineJ2(line);
                shortOut[ns] = shortAlpha[b];
                ++ns;
                continue;
            }
            const float lo = float(rows.minX), hi = float(rows.maxX - 3);
            if (wide) {
                wideRows[nw] = &rows;
                wideLo[nw] = lo;
                wideHi[nw] = hi;
                wideRes[nw] = batchEnds[b];
                ++nw;
            } else {
                const __m128 step = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
                edges(rows, _mm_add_ps(_mm_set1_ps(lo), step), batchEnds[b]);
                edges(rows, _mm_add_ps(_mm_set1_ps(hi), step), batchEnds[b] + 4);
            }
        }
        if (nw > 0) (zmm ? edgesWide512 : edgesWide)(wideRows, sh, wideLo, wideHi, kA, kL, wideRes, nw);
        if (ns > 0) shortLines512(shortRows, sh, shortJ2, kA, kL, shortOut, ns);
        for (int32_t b = 0; b < nb; ++b) {
            const SEdgeRows& rows = batchRows[b];
            if (isShort[b])
                putLine(base + b, rows.minX, shortAlpha[b], rows.maxX - rows.minX + 1);
            else if (rows.any)
                lineBody(base + b, batchCentre[b], rows, batchEnds[b]);
        }
    }
    if (tiled)
        for (int32_t y = 0; y < tileH; ++y) {
            const SRowExtent& e = rowExtent[size_t(y)];
            if (e.from <= e.to)
                t.row(e.from, int32_t(a0) + y, col, tileBuf + size_t(y) * size_t(tileW) + size_t(e.from - l0),
                      e.to - e.from + 1);
        }
}

// A tiny round dab by 36 point samples a pixel, always in the row frame.
template <class Target>
void smallDab(const Target& t, const SDabShade& sh, const SPenRenderParam5& rp, float shear,
              const sFSize& s) {
    if (!(s.x > 0.0f) || !(s.y > 0.0f)) return;
    const float cx = rp.pos.x + 0.5f, cy = rp.pos.y + 0.5f;
    const float margin = std::fabs(shear * s.y);
    const int64_t x0 = std::max<int64_t>(0, floorCoord(double(cx - s.x - margin)));
    const int64_t x1 = std::min<int64_t>(t.width(), ceilCoord(double(cx + s.x + margin)));
    const int64_t y0 = std::max<int64_t>(0, floorCoord(double(cy - s.y)));
    const int64_t y1 = std::min<int64_t>(t.height(), ceilCoord(double(cy + s.y)));
    if (x0 >= x1 || y0 >= y1) return;
    const float sx2 = s.x * s.x, sy2 = s.y * s.y;
    for (int32_t y = int32_t(y0); y < int32_t(y1); ++y) {
        const float centre = cx - (cy - float(y)) * shear;
        for (int32_t x = int32_t(x0); x < int32_t(x1); ++x) {
            int32_t count = 0;
            float dxMin = s.x, dxMax = -s.x, dyMin = s.y, dyMax = -s.y;
            for (int32_t k = 0; k < 6; ++k) {
                const float dy = float(y) + kSub[k] - cy;
                const float ry = dy * dy / sy2;
                auto inside = [&](int32_t i) {
                    const float dx = float(x) + kSub[i] - centre;
                    return ry + dx * dx / sx2 <= 1.0f;
                };
                int32_t i = 0;
                while (i < 6 && !inside(i)) ++i;
                if (i == 6) continue;
                int32_t j = 5;
                while (!inside(j)) --j;
                count += j - i + 1;
                dxMin = std::min(dxMin, float(x) + kSub[i] - centre);
                dxMax = std::max(dxMax, float(x) + kSub[j] - centre);
                dyMin = std::min(dyMin, dy);
                dyMax = std::max(dyMax, dy);
            }
            if (count == 0) continue;
            int32_t a = 255;
            if (!sh.antiOff) {
                const float mx = std::fabs(dxMin + dxMax) / 2.0f;
                const float my = std::fabs(dyMin + dyMax) / 2.0f;
                const float d =
                    mx == 0.0f ? my / s.y : std::sqrt((mx / s.x) * (mx / s.x) + (my / s.y) * (my / s.y));
                a = sh.partial(d, count);
            }
            t.plot(x, y, rp.color, sh.out(a));
        }
    }
}

// An image dab: the nib array's cell under each pixel centre.
template <class Target>
void bitmapDab(const Target& t, const CPenBitmapShape5& shape, bool antiOff, const SPenRenderParam5& rp) {
    const int64_t ox = Round(double(rp.pos.x) * 65536.0);
    const int64_t oy = Round(double(rp.pos.y) * 65536.0);
    const int64_t p = Round(double(rp.pres) * 65536.0);
    auto fix = [](int64_t v) { return fixp(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (int32_t j = rp.rect.y0; j < rp.rect.y1; ++j) {
        const fixp dy = fix(int64_t(j) * 65536 + 32768 - oy);
        for (int32_t i = rp.rect.x0; i < rp.rect.x1; ++i) {
            const int64_t c = shape.getCenterValue(fix(int64_t(i) * 65536 + 32768 - ox), dy);
            if (c == 0) continue;
            const int64_t a = ((antiOff ? int64_t(255) * 65536 : c * 255) * p) >> 32;
            if (a > 0) t.plot(i, j, rp.color, uint32_t(std::min<int64_t>(a, 255)));
        }
    }
}

} // namespace

bool setPen5WideLanes(bool on) {
    return gWideLanes.exchange(on);
}

bool setPen5MaskLanes(bool on) {
    return gMaskLanes.exchange(on);
}

// ---- dab set-up ----

bool CPenRender5::setupRenderParam(const CDibCore& target, const SPenPoint5& pt, uint32_t color, float halfX,
                                   float halfY) {
    if (!(pt.p > 0.0f)) return false;
    // A replayed record may carry anything; a dab without a place or a size
    // draws nothing.
    if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || !std::isfinite(halfX) || !std::isfinite(halfY))
        return false;
    if (!target.isEnable()) return false;
    if (halfX <= 0.1f) halfX = 0.1f;
    if (halfY <= 0.1f) halfY = 0.1f;
    FRenderParam.pos = {pt.x, pt.y};
    FRenderParam.pres = pt.p;
    FRenderParam.size = {halfX, halfY};
    FRenderParam.color = color;
    const int64_t l = floorCoord(double(pt.x - halfX)), tp = floorCoord(double(pt.y - halfY));
    const int64_t r = ceilCoord(double(pt.x + halfX)), b = ceilCoord(double(pt.y + halfY));
    const int64_t x0 = std::max<int64_t>(l, 0), y0 = std::max<int64_t>(tp, 0);
    const int64_t x1 = std::min<int64_t>(r, target.m_dwWidth), y1 = std::min<int64_t>(b, target.m_dwHeight);
    if (x0 >= x1 || y0 >= y1) return false;
    FRenderParam.rect = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    FRenderParam.ofs = {int32_t(x0 - l), int32_t(y0 - tp)};
    return true;
}

void CPenRender5::calcEllipseFrame(sFSize& s, float& shear, float radius, bool& columns) const {
    const float r = radius;
    const int32_t flat = clampPenFlatRate(FPenParam.flatRate) / 10;
    int32_t theta = FPenParam.degree / 10;
    if (theta > 180) theta -= 360;
    columns = (std::abs(theta) > 135 || std::abs(theta) < 45) && flat < 100;
    const float b = r * float(flat) / 100.0f;
    if (theta % 90 == 0 || flat == 100) {
        shear = 0.0f;
        s = theta % 180 == 0 ? sFSize{r, b} : sFSize{b, r};
        return;
    }
    const double th = double(theta) * M_PI / 180.0;
    const double sn = std::sin(th), cs = std::cos(th);
    const double a2 = double(r) * double(r), b2 = double(b) * double(b);
    const double A = cs * cs / a2 + sn * sn / b2;
    const double B = 2.0 * sn * cs * (1.0 / a2 - 1.0 / b2);
    const double C = sn * sn / a2 + cs * cs / b2;
    if (columns) {
        s = {float(std::sqrt(a2 * cs * cs + b2 * sn * sn)), float(1.0 / std::sqrt(C))};
        shear = float(-B / (2.0 * C));
    } else {
        s = {float(1.0 / std::sqrt(A)), float(std::sqrt(a2 * sn * sn + b2 * cs * cs))};
        shear = float(-B / (2.0 * A));
    }
}

SEllipseFrame5 CPenRender5::ellipseFrame(float radius) const {
    // The frame depends on the radius, flat rate and angle alone, and the
    // dabs of a stroke mostly repeat the last ones: the trigonometry of a
    // flat nib costs about as much as a small dab's edges.
    struct SLastFrame {
        bool valid = false;
        uint32_t radiusBits = 0;
        int32_t flatRate = 0, degree = 0;
        SEllipseFrame5 f;
    };
    thread_local SLastFrame last;
    uint32_t bits;
    std::memcpy(&bits, &radius, sizeof bits);
    if (last.valid && last.radiusBits == bits && last.flatRate == FPenParam.flatRate &&
        last.degree == FPenParam.degree)
        return last.f;
    SEllipseFrame5 f;
    calcEllipseFrame(f.s, f.shear, radius, f.columns);
    last = {true, bits, FPenParam.flatRate, FPenParam.degree, f};
    return f;
}

// ---- the rasterisers ----

void CPenRender5::renderBitmap1ch(TChannel& target, const SPenPoint5& /*pt*/) {
    withTarget(target, FSetPixel1Function,
               [&](const auto& t) { bitmapDab(t, *FBitmapShape, FPenAttr.antiOff != 0, FRenderParam); });
}
void CPenRender5::renderBitmap4ch(TMTC& target, const SPenPoint5& /*pt*/) {
    withTarget(target, FSetPixel4Function,
               [&](const auto& t) { bitmapDab(t, *FBitmapShape, FPenAttr.antiOff != 0, FRenderParam); });
}

// The round members differ only in target and rasteriser.
enum { kRows, kColumns, kSmall };

template <int Kind, class Img, class Put>
void CPenRender5::rasteriseRound(Img& target, Put put, float shear, const sFSize& s) {
    SDabShade sh(*FMapObj, FPenAttr.antiOff != 0, FRenderParam.pres);
    if (Kind != kSmall && !sh.antiOff && pen5WideLanes()) sh.byQ = fallOffByQ(*FMapObj, sh);
    withTarget(target, put, [&](const auto& t) {
        if constexpr (Kind == kSmall)
            smallDab(t, sh, FRenderParam, shear, s);
        else
            chordDab<Kind == kColumns>(t, sh, FRenderParam, shear, s);
    });
}

void CPenRender5::renderSmallRound1ch(TChannel& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kSmall>(target, FSetPixel1Function, shear, s);
}
void CPenRender5::renderSmallRound4ch(TMTC& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kSmall>(target, FSetPixel4Function, shear, s);
}
void CPenRender5::renderRoundRows1ch(TChannel& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kRows>(target, FSetPixel1Function, shear, s);
}
void CPenRender5::renderRoundColumns1ch(TChannel& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kColumns>(target, FSetPixel1Function, shear, s);
}
void CPenRender5::renderRoundRows4ch(TMTC& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kRows>(target, FSetPixel4Function, shear, s);
}
void CPenRender5::renderRoundColumns4ch(TMTC& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kColumns>(target, FSetPixel4Function, shear, s);
}
