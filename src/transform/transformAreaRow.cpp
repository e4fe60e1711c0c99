// Area integration of a row of destination pixels.
//
// The footprints: clipFootprint's float operations on four, eight or
// sixteen pixels side by side (SSE2, AVX2, AVX-512), one pixel a lane.
// Every lane does what the one-pixel form does in the same order and
// without fused operations, and std::min and std::max become the vector
// minimum and maximum with their operands swapped (both then give the first
// operand when the two compare equal, as for +0 and -0; no operand is NaN
// by then). The averages: averageBoxTC's walk over the box, written out
// here with the image's row table and the box split worked in 32-bit steps,
// the sums in the same lanes and order.
#include "transform/transformAreaRow.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/scaleImage.h"

// GCC 12's AVX-512 intrinsics pass a self-initialised "undefined" vector as
// the unused merge source of unmasked operations, which some builds report
// as maybe uninitialised where the intrinsics are inlined; it is not read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace xform {

namespace {

// A footprint of the row: box64 and fraction as clipFootprint gives them.
struct SRowFootprints {
    std::vector<int32_t> x0, y0, x1, y1;
    std::vector<float> fraction;
    std::vector<uint8_t> kind; // 0: no value, 1: whole, 2: partial
    void resize(size_t n) {
        for (auto* v : {&x0, &y0, &x1, &y1}) v->resize(n);
        fraction.resize(n);
        kind.resize(n);
    }
};

void footprintsPlain(const sFPos* top, const sFPos* bottom, int32_t from, int32_t n, const sFRect& src,
                     float ox, float oy, SRowFootprints& f) {
    for (int32_t i = from; i < n; ++i) {
        SFootprint one;
        const size_t k = size_t(i);
        if (clipFootprint(top[i], top[i + 1], bottom[i], bottom[i + 1], src, ox, oy, one) !=
            eFootprint::Value) {
            f.kind[k] = 0;
            continue;
        }
        f.kind[k] = one.partial ? 2 : 1;
        f.fraction[k] = one.fraction;
        f.x0[k] = one.box64.x0;
        f.y0[k] = one.box64.y0;
        f.x1[k] = one.box64.x1;
        f.y1[k] = one.box64.y1;
    }
}

// ---- four at a time (every x86-64 processor) ----

// The x and the y of points p[0 .. 3], in order.
inline void loadPoints4(const sFPos* p, __m128& x, __m128& y) {
    const __m128 a = _mm_loadu_ps(&p[0].x), b = _mm_loadu_ps(&p[2].x);
    x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline __m128 inside4(__m128 x, __m128 y, const sFRect& s) {
    return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(s.x0)), _mm_cmplt_ps(x, _mm_set1_ps(s.x1))),
                      _mm_and_ps(_mm_cmpge_ps(y, _mm_set1_ps(s.y0)), _mm_cmplt_ps(y, _mm_set1_ps(s.y1))));
}

// std::min(a, b) and std::max(a, b).
inline __m128 min4(__m128 a, __m128 b) {
    return _mm_min_ps(b, a);
}
inline __m128 max4(__m128 a, __m128 b) {
    return _mm_max_ps(b, a);
}

// int32_t(std::floor((v - o) * 64)) without a rounding instruction: the
// truncation, one less where it rounded up; a value beyond the 32-bit range
// gives INT32_MIN as the one-pixel conversion does.
inline __m128i fix4(__m128 v, float o) {
    const __m128 t = _mm_mul_ps(_mm_sub_ps(v, _mm_set1_ps(o)), _mm_set1_ps(64.0f));
    const __m128i i = _mm_cvttps_epi32(t);
    const __m128i up = _mm_andnot_si128(_mm_cmpeq_epi32(i, _mm_set1_epi32(INT32_MIN)),
                                        _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), t)));
    return _mm_add_epi32(i, up);
}

// Pixels from .. of n, four at a time; answers where it stopped.
int32_t footprintsSse2(const sFPos* top, const sFPos* bottom, int32_t from, int32_t n, const sFRect& src,
                       float ox, float oy, SRowFootprints& f) {
    int32_t i = from;
    for (; i + 4 <= n; i += 4) {
        __m128 ax, ay, bx, by, cx, cy, dx, dy;
        loadPoints4(top + i, ax, ay);
        loadPoints4(top + i + 1, bx, by);
        loadPoints4(bottom + i, cx, cy);
        loadPoints4(bottom + i + 1, dx, dy);
        const __m128 nan = _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(ax, ay), _mm_cmpunord_ps(bx, by)),
                                     _mm_or_ps(_mm_cmpunord_ps(cx, cy), _mm_cmpunord_ps(dx, dy)));
        const __m128 inside = _mm_or_ps(_mm_or_ps(inside4(ax, ay, src), inside4(bx, by, src)),
                                        _mm_or_ps(inside4(cx, cy, src), inside4(dx, dy, src)));
        const __m128 xmin = min4(min4(ax, bx), min4(cx, dx)), xmax = max4(max4(ax, bx), max4(cx, dx));
        const __m128 ymin = min4(min4(ay, by), min4(cy, dy)), ymax = max4(max4(ay, by), max4(cy, dy));
        const __m128 A = _mm_mul_ps(_mm_sub_ps(xmax, xmin), _mm_sub_ps(ymax, ymin));
        const __m128 x0 = max4(xmin, _mm_set1_ps(src.x0)), x1 = min4(xmax, _mm_set1_ps(src.x1));
        const __m128 y0 = max4(ymin, _mm_set1_ps(src.y0)), y1 = min4(ymax, _mm_set1_ps(src.y1));
        const __m128 value =
            _mm_andnot_ps(nan, _mm_and_ps(inside, _mm_and_ps(_mm_cmpgt_ps(x1, x0), _mm_cmpgt_ps(y1, y0))));
        const __m128 Ac = _mm_mul_ps(_mm_sub_ps(x1, x0), _mm_sub_ps(y1, y0));
        const __m128 partial = _mm_cmplt_ps(Ac, A);
        _mm_storeu_ps(&f.fraction[size_t(i)], _mm_or_ps(_mm_and_ps(partial, _mm_div_ps(Ac, A)),
                                                        _mm_andnot_ps(partial, _mm_set1_ps(1.0f))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&f.x0[size_t(i)]), fix4(x0, ox));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&f.y0[size_t(i)]), fix4(y0, oy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&f.x1[size_t(i)]), fix4(x1, ox));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&f.y1[size_t(i)]), fix4(y1, oy));
        const __m128i k =
            _mm_sub_epi32(_mm_setzero_si128(), _mm_add_epi32(_mm_castps_si128(value),
                                                             _mm_castps_si128(_mm_and_ps(value, partial))));
        const __m128i k16 = _mm_packs_epi32(k, k);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(k16, k16));
        std::memcpy(&f.kind[size_t(i)], &bytes, 4);
    }
    return i;
}

// ---- eight at a time ----

#define ZUL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// The 64-bit quarters of v in the order 0, 2, 1, 3.
ZUL_AVX2 __m256 quarters0213(__m256 v) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
}

// The x and the y of points p[0 .. 7], in order.
ZUL_AVX2 void loadPoints8(const sFPos* p, __m256& x, __m256& y) {
    const __m256 a = _mm256_loadu_ps(&p[0].x), b = _mm256_loadu_ps(&p[4].x);
    x = quarters0213(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    y = quarters0213(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

ZUL_AVX2 __m256 inside8(__m256 x, __m256 y, const sFRect& s) {
    const __m256 inX = _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(s.x0), _CMP_GE_OQ),
                                     _mm256_cmp_ps(x, _mm256_set1_ps(s.x1), _CMP_LT_OQ));
    const __m256 inY = _mm256_and_ps(_mm256_cmp_ps(y, _mm256_set1_ps(s.y0), _CMP_GE_OQ),
                                     _mm256_cmp_ps(y, _mm256_set1_ps(s.y1), _CMP_LT_OQ));
    return _mm256_and_ps(inX, inY);
}

// std::min(a, b) and std::max(a, b).
ZUL_AVX2 __m256 min8(__m256 a, __m256 b) {
    return _mm256_min_ps(b, a);
}
ZUL_AVX2 __m256 max8(__m256 a, __m256 b) {
    return _mm256_max_ps(b, a);
}

ZUL_AVX2 __m256i fix8(__m256 v, float o) {
    return _mm256_cvttps_epi32(
        _mm256_floor_ps(_mm256_mul_ps(_mm256_sub_ps(v, _mm256_set1_ps(o)), _mm256_set1_ps(64.0f))));
}

// Pixels from .. of n, eight at a time; answers where it stopped.
[[gnu::target("avx2")]] int32_t footprintsAvx2(const sFPos* top, const sFPos* bottom, int32_t from, int32_t n,
                                               const sFRect& src, float ox, float oy, SRowFootprints& f) {
    int32_t i = from;
    for (; i + 8 <= n; i += 8) {
        __m256 ax, ay, bx, by, cx, cy, dx, dy;
        loadPoints8(top + i, ax, ay);
        loadPoints8(top + i + 1, bx, by);
        loadPoints8(bottom + i, cx, cy);
        loadPoints8(bottom + i + 1, dx, dy);
        const __m256 nan = _mm256_or_ps(
            _mm256_or_ps(_mm256_cmp_ps(ax, ay, _CMP_UNORD_Q), _mm256_cmp_ps(bx, by, _CMP_UNORD_Q)),
            _mm256_or_ps(_mm256_cmp_ps(cx, cy, _CMP_UNORD_Q), _mm256_cmp_ps(dx, dy, _CMP_UNORD_Q)));
        const __m256 inside = _mm256_or_ps(_mm256_or_ps(inside8(ax, ay, src), inside8(bx, by, src)),
                                           _mm256_or_ps(inside8(cx, cy, src), inside8(dx, dy, src)));
        const __m256 xmin = min8(min8(ax, bx), min8(cx, dx)), xmax = max8(max8(ax, bx), max8(cx, dx));
        const __m256 ymin = min8(min8(ay, by), min8(cy, dy)), ymax = max8(max8(ay, by), max8(cy, dy));
        const __m256 A = _mm256_mul_ps(_mm256_sub_ps(xmax, xmin), _mm256_sub_ps(ymax, ymin));
        const __m256 x0 = max8(xmin, _mm256_set1_ps(src.x0)), x1 = min8(xmax, _mm256_set1_ps(src.x1));
        const __m256 y0 = max8(ymin, _mm256_set1_ps(src.y0)), y1 = min8(ymax, _mm256_set1_ps(src.y1));
        const __m256 value =
            _mm256_andnot_ps(nan, _mm256_and_ps(inside, _mm256_and_ps(_mm256_cmp_ps(x1, x0, _CMP_GT_OQ),
                                                                      _mm256_cmp_ps(y1, y0, _CMP_GT_OQ))));
        const __m256 Ac = _mm256_mul_ps(_mm256_sub_ps(x1, x0), _mm256_sub_ps(y1, y0));
        const __m256 partial = _mm256_cmp_ps(Ac, A, _CMP_LT_OQ);
        _mm256_storeu_ps(&f.fraction[size_t(i)],
                         _mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_div_ps(Ac, A), partial));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&f.x0[size_t(i)]), fix8(x0, ox));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&f.y0[size_t(i)]), fix8(y0, oy));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&f.x1[size_t(i)]), fix8(x1, ox));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&f.y1[size_t(i)]), fix8(y1, oy));
        // 1 for a value, 2 for a partial value, one byte a lane.
        const __m256i k = _mm256_sub_epi32(
            _mm256_setzero_si256(),
            _mm256_add_epi32(_mm256_castps_si256(value), _mm256_castps_si256(_mm256_and_ps(value, partial))));
        const __m128i k16 = _mm_packs_epi32(_mm256_castsi256_si128(k), _mm256_extracti128_si256(k, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&f.kind[size_t(i)]), _mm_packus_epi16(k16, k16));
    }
    return i;
}

// ---- sixteen at a time ----

#define ZUL_AVX512 [[gnu::target("avx2,avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline

ZUL_AVX512 void loadPoints16(const sFPos* p, __m512& x, __m512& y) {
    const __m512 a = _mm512_loadu_ps(&p[0].x), b = _mm512_loadu_ps(&p[8].x);
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    x = _mm512_permutex2var_ps(a, even, b);
    y = _mm512_permutex2var_ps(a, _mm512_add_epi32(even, _mm512_set1_epi32(1)), b);
}

ZUL_AVX512 __mmask16 inside16(__m512 x, __m512 y, const sFRect& s) {
    return _mm512_cmp_ps_mask(x, _mm512_set1_ps(s.x0), _CMP_GE_OQ) &
           _mm512_cmp_ps_mask(x, _mm512_set1_ps(s.x1), _CMP_LT_OQ) &
           _mm512_cmp_ps_mask(y, _mm512_set1_ps(s.y0), _CMP_GE_OQ) &
           _mm512_cmp_ps_mask(y, _mm512_set1_ps(s.y1), _CMP_LT_OQ);
}

ZUL_AVX512 __m512 min16(__m512 a, __m512 b) {
    return _mm512_min_ps(b, a);
}
ZUL_AVX512 __m512 max16(__m512 a, __m512 b) {
    return _mm512_max_ps(b, a);
}

ZUL_AVX512 __m512i fix16(__m512 v, float o) {
    return _mm512_cvttps_epi32(
        _mm512_roundscale_ps(_mm512_mul_ps(_mm512_sub_ps(v, _mm512_set1_ps(o)), _mm512_set1_ps(64.0f)),
                             _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] int32_t footprintsAvx512(const sFPos* top,
                                                                           const sFPos* bottom, int32_t n,
                                                                           const sFRect& src, float ox,
                                                                           float oy, SRowFootprints& f) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512 ax, ay, bx, by, cx, cy, dx, dy;
        loadPoints16(top + i, ax, ay);
        loadPoints16(top + i + 1, bx, by);
        loadPoints16(bottom + i, cx, cy);
        loadPoints16(bottom + i + 1, dx, dy);
        const __mmask16 nan =
            _mm512_cmp_ps_mask(ax, ay, _CMP_UNORD_Q) | _mm512_cmp_ps_mask(bx, by, _CMP_UNORD_Q) |
            _mm512_cmp_ps_mask(cx, cy, _CMP_UNORD_Q) | _mm512_cmp_ps_mask(dx, dy, _CMP_UNORD_Q);
        const __mmask16 inside =
            inside16(ax, ay, src) | inside16(bx, by, src) | inside16(cx, cy, src) | inside16(dx, dy, src);
        const __m512 xmin = min16(min16(ax, bx), min16(cx, dx)), xmax = max16(max16(ax, bx), max16(cx, dx));
        const __m512 ymin = min16(min16(ay, by), min16(cy, dy)), ymax = max16(max16(ay, by), max16(cy, dy));
        const __m512 A = _mm512_mul_ps(_mm512_sub_ps(xmax, xmin), _mm512_sub_ps(ymax, ymin));
        const __m512 x0 = max16(xmin, _mm512_set1_ps(src.x0)), x1 = min16(xmax, _mm512_set1_ps(src.x1));
        const __m512 y0 = max16(ymin, _mm512_set1_ps(src.y0)), y1 = min16(ymax, _mm512_set1_ps(src.y1));
        const __mmask16 value = __mmask16(~nan & inside & _mm512_cmp_ps_mask(x1, x0, _CMP_GT_OQ) &
                                          _mm512_cmp_ps_mask(y1, y0, _CMP_GT_OQ));
        const __m512 Ac = _mm512_mul_ps(_mm512_sub_ps(x1, x0), _mm512_sub_ps(y1, y0));
        const __mmask16 partial = _mm512_cmp_ps_mask(Ac, A, _CMP_LT_OQ);
        _mm512_storeu_ps(&f.fraction[size_t(i)], _mm512_mask_div_ps(_mm512_set1_ps(1.0f), partial, Ac, A));
        _mm512_storeu_si512(&f.x0[size_t(i)], fix16(x0, ox));
        _mm512_storeu_si512(&f.y0[size_t(i)], fix16(y0, oy));
        _mm512_storeu_si512(&f.x1[size_t(i)], fix16(x1, ox));
        _mm512_storeu_si512(&f.y1[size_t(i)], fix16(y1, oy));
        const __m128i one = _mm_set1_epi8(1);
        const __m128i k =
            _mm_add_epi8(_mm_maskz_mov_epi8(value, one), _mm_maskz_mov_epi8(value & partial, one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&f.kind[size_t(i)]), k);
    }
    return i;
}

// ---- the averages ----

// How a box's extent along one axis falls onto the pixels (averageBoxTC's
// split of a 1/64-pixel extent): a partial leading pixel, whole pixels, a
// partial trailing pixel; n is -1 when the extent lies inside one pixel.
struct SSplit {
    int32_t first, whole, n, last;
    float w0, w1, len;
};

inline SSplit split64(int32_t a0, int32_t a1) {
    constexpr float unit = 1.0f / 64.0f;
    const int32_t s = (a0 + 63) & ~63, e = a1 & ~63;
    return {a0 >> 6,
            s >> 6,
            (e - s) >> 6,
            e >> 6,
            float(s - a0) * unit,
            float(a1 - e) * unit,
            float(a1 - a0) * unit};
}

// The pixel a 1/64-pixel extent lies in, or -1 when it reaches into a
// second one.
inline int32_t onePixel(int32_t a0, int32_t a1) {
    const int32_t p = a0 >> 6;
    return (a1 > a0 ? (a1 - 1) >> 6 : p) == p ? p : -1;
}

// B * A, G * A, R * A, A of a pixel as floats (the products are exact).
inline __m128 premul(uint32_t pixel) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), zero);
    const __m128i alpha = _mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i weights = _mm_or_si128(_mm_and_si128(alpha, _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0)),
                                         _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 0));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_mullo_epi16(px, weights), zero));
}

struct SImageRows {
    const uint8_t* base;
    const int32_t* table;
    int32_t w, h;
    const uint32_t* row(int32_t y) const { return reinterpret_cast<const uint32_t*>(base + table[y]); }
};

// One row of the box: the leading pixel weighted, the whole ones as they
// are, the trailing one weighted.
[[gnu::always_inline]] inline __m128 addSpan(__m128 sum, const SSplit& X, const uint32_t* row) {
    if (X.w0 > 0.0f) sum = _mm_add_ps(sum, _mm_mul_ps(premul(row[X.first]), _mm_set1_ps(X.w0)));
    for (int32_t i = 0; i < X.n; ++i) sum = _mm_add_ps(sum, premul(row[X.whole + i]));
    if (X.w1 > 0.0f) sum = _mm_add_ps(sum, _mm_mul_ps(premul(row[X.last]), _mm_set1_ps(X.w1)));
    return sum;
}

// The bytes of averageBoxTC from the sums of its walk.
inline bool finishSums(sBGRA& out, __m128 sum, float area) {
    const float a = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 3, 3, 3)));
    if (a == 0.0f) return false;
    __m128 v = _mm_div_ps(sum, _mm_setr_ps(a, a, a, area));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvtps_epi32(v);
    out.all = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
    return true;
}

// averageBoxTC's walk over a box that reaches beyond one pixel, X and Y its
// splits.
inline bool averageSplit(sBGRA& out, const SImageRows& img, const SSplit& X, const SSplit& Y) {
    __m128 sum = _mm_setzero_ps();
    float area;
    if (X.n < 0) {
        // One column: only the y weights matter.
        if (Y.w0 > 0.0f)
            sum = _mm_add_ps(sum, _mm_mul_ps(premul(img.row(Y.first)[X.first]), _mm_set1_ps(Y.w0)));
        for (int32_t j = 0; j < Y.n; ++j) sum = _mm_add_ps(sum, premul(img.row(Y.whole + j)[X.first]));
        if (Y.w1 > 0.0f)
            sum = _mm_add_ps(sum, _mm_mul_ps(premul(img.row(Y.last)[X.first]), _mm_set1_ps(Y.w1)));
        area = Y.len;
    } else if (Y.n < 0) {
        sum = addSpan(sum, X, img.row(Y.first));
        area = X.len;
    } else {
        if (Y.w0 > 0.0f)
            sum = _mm_add_ps(sum,
                             _mm_mul_ps(addSpan(_mm_setzero_ps(), X, img.row(Y.first)), _mm_set1_ps(Y.w0)));
        for (int32_t j = 0; j < Y.n; ++j) sum = addSpan(sum, X, img.row(Y.whole + j));
        if (Y.w1 > 0.0f)
            sum =
                _mm_add_ps(sum, _mm_mul_ps(addSpan(_mm_setzero_ps(), X, img.row(Y.last)), _mm_set1_ps(Y.w1)));
        area = X.len * Y.len;
    }
    return finishSums(out, sum, area);
}

// The boxes a turn by a moderate angle gives nearly everywhere: a partial
// pixel at both ends of both axes and at most one whole pixel between,
// kept to be worked together by shape (see boxOfShape).
struct SShapedBox {
    int32_t i;      // the pixel of the row
    int32_t x, y;   // the first column and row
    float wx0, wx1; // the partial columns' weights
    float wy0, wy1; // the partial rows' weights
    float area;
};

// The walk for a box of NX whole columns and NY whole rows between partial
// ones: the same operations in the same order as averageSplit, without a
// branch on the shape. Boxes are sorted by shape first, so that a row whose
// shapes alternate does not pay for a mispredicted branch a pixel.
template <int32_t NX, int32_t NY>
inline bool boxOfShape(sBGRA& out, const SImageRows& img, const SShapedBox& b) {
    const __m128 wx0 = _mm_set1_ps(b.wx0), wx1 = _mm_set1_ps(b.wx1);
    const auto span = [&](__m128 acc, int32_t y) {
        const uint32_t* row = img.row(y) + b.x;
        acc = _mm_add_ps(acc, _mm_mul_ps(premul(row[0]), wx0));
        for (int32_t i = 0; i < NX; ++i) acc = _mm_add_ps(acc, premul(row[1 + i]));
        return _mm_add_ps(acc, _mm_mul_ps(premul(row[1 + NX]), wx1));
    };
    __m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(span(_mm_setzero_ps(), b.y), _mm_set1_ps(b.wy0)));
    for (int32_t j = 0; j < NY; ++j) sum = span(sum, b.y + 1 + j);
    sum = _mm_add_ps(sum, _mm_mul_ps(span(_mm_setzero_ps(), b.y + 1 + NY), _mm_set1_ps(b.wy1)));
    return finishSums(out, sum, b.area);
}

// The rows' pixels sorted by what their boxes need.
struct SRowBoxes {
    std::vector<SShapedBox> shaped[4]; // by whole columns + 2 x whole rows
};

} // namespace

void integrateRow(const sFPos* top, const sFPos* bottom, int32_t n, const sFRect& src, float originX,
                  float originY, const TMTC& img, sBGRA* out, uint8_t* written, eSimdLevel level) {
    if (n <= 0) return;
    if (written) std::fill(written, written + n, uint8_t(0));
    if (!img.isEnable()) return;
    thread_local SRowFootprints f;
    f.resize(size_t(n));
    int32_t done = 0;
    switch (usableSimdLevel(level)) {
    case eSimdLevel::Avx512:
        done = footprintsAvx512(top, bottom, n, src, originX, originY, f);
        [[fallthrough]];
    case eSimdLevel::Avx2:
        done = footprintsAvx2(top, bottom, done, n, src, originX, originY, f);
        break;
    default:
        break;
    }
    done = footprintsSse2(top, bottom, done, n, src, originX, originY, f);
    footprintsPlain(top, bottom, done, n, src, originX, originY, f);
    const SImageRows rows{img.m_pBuffer, img.m_pTable, img.m_dwWidth, img.m_dwHeight};
    const auto put = [&](int32_t i, sBGRA c) {
        const size_t k = size_t(i);
        if (f.kind[k] == 2) {
            SFootprint one;
            one.partial = true;
            one.fraction = f.fraction[k];
            c.A = coveredByte(c.A, one);
        }
        out[i] = c;
        if (written) written[i] = 1;
    };
    // Boxes of an image this large could leave 32 bits: the general form.
    if (img.m_dwWidth >= (1 << 24) || img.m_dwHeight >= (1 << 24)) {
        for (int32_t i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            sBGRA c{};
            if (f.kind[k] != 0 && averageBoxTC(c, img, sRect{f.x0[k], f.y0[k], f.x1[k], f.y1[k]})) put(i, c);
        }
        return;
    }
    // averageBoxTC: the box clipped to the image; inside one pixel, that
    // pixel; the most common shapes put aside, the others walked at once.
    thread_local SRowBoxes boxes;
    for (auto& v : boxes.shaped) v.clear();
    const int64_t W64 = int64_t(img.m_dwWidth) * 64, H64 = int64_t(img.m_dwHeight) * 64;
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        if (f.kind[k] == 0) continue;
        const int64_t cx0 = std::max(f.x0[k], 0), cy0 = std::max(f.y0[k], 0);
        const int64_t cx1 = std::min<int64_t>(f.x1[k], W64), cy1 = std::min<int64_t>(f.y1[k], H64);
        if (!(cx0 < W64 && cy0 < H64 && cx0 <= cx1 && cy0 <= cy1)) continue;
        // Inside the image: every coordinate holds in 32 bits.
        const int32_t x0 = int32_t(cx0), y0 = int32_t(cy0), x1 = int32_t(cx1), y1 = int32_t(cy1);
        const int32_t px = onePixel(x0, x1), py = onePixel(y0, y1);
        if (px >= 0 && py >= 0) {
            put(i, sBGRA{.all = rows.row(py)[px]});
            continue;
        }
        const SSplit X = split64(x0, x1), Y = split64(y0, y1);
        if (uint32_t(X.n) <= 1 && uint32_t(Y.n) <= 1 && X.w0 > 0.0f && X.w1 > 0.0f && Y.w0 > 0.0f &&
            Y.w1 > 0.0f) {
            boxes.shaped[X.n + 2 * Y.n].push_back(
                {i, X.first, Y.first, X.w0, X.w1, Y.w0, Y.w1, X.len * Y.len});
            continue;
        }
        sBGRA c{};
        if (averageSplit(c, rows, X, Y)) put(i, c);
    }
    const auto run = [&](const std::vector<SShapedBox>& list, auto shape) {
        for (const SShapedBox& b : list) {
            sBGRA c{};
            if (shape(c, b)) put(b.i, c);
        }
    };
    run(boxes.shaped[0], [&](sBGRA& c, const SShapedBox& b) { return boxOfShape<0, 0>(c, rows, b); });
    run(boxes.shaped[1], [&](sBGRA& c, const SShapedBox& b) { return boxOfShape<1, 0>(c, rows, b); });
    run(boxes.shaped[2], [&](sBGRA& c, const SShapedBox& b) { return boxOfShape<0, 1>(c, rows, b); });
    run(boxes.shaped[3], [&](sBGRA& c, const SShapedBox& b) { return boxOfShape<1, 1>(c, rows, b); });
}

} // namespace xform
