// The Gaussian blurs: the separable blur whose passes run in bands on the
// pixel threads, and the older single-threaded one kept for replay.

// GCC 12 sees the deliberately undefined source of the AVX-512 intrinsics
// inside its own headers as (maybe) uninitialised once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <type_traits>
#include <vector>

#include "filters/FilterUtil5.h"
#include "filters/blurFilters.h"
#include "filters/filterSimd.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"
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
// How far ahead of the row it reads a strip asks for source rows.
constexpr int32_t kPrefetchRows = 6;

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

// out[j] = the sum over taps i of k[i] * rows[i][j], j < n, the kernel
// symmetric about tap r: mirrored taps share one multiply. The same
// multiply for every lane, so that the loop vectorises. A weight times the
// sum of two premultiplied lanes stays below 2^29.
template <class Sum>
ZUL_GAUSS_INLINE void gaussTaps(Sum* __restrict out, const uint32_t* const* rows, const int32_t* k, int32_t r,
                                int32_t n) {
    {
        const uint32_t kw = uint32_t(k[r]);
        const uint32_t* c = rows[r];
        for (int32_t j = 0; j < n; ++j) out[j] = Sum(kw * c[j]);
    }
    for (int32_t i = 0; i < r; ++i) {
        const uint32_t kw = uint32_t(k[i]);
        const uint32_t* a = rows[i];
        const uint32_t* b = rows[2 * r - i];
        for (int32_t j = 0; j < n; ++j) out[j] += Sum(kw * (a[j] + b[j]));
    }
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
    bool fullMask; // every pixel's weight is 255: the put needs no lookup
    bool locked;   // the layer's alpha is protected
    // For each strip from R's first: the rows [y0, y1) of R that a visible
    // source pixel reaches, as pairs; elsewhere the strip shows nothing.
    const int32_t* rowSpan;
    bool signedSums; // every sum is below 2^31
};

// The weight of the taps around t that lie inside [lo, hi).
ZUL_GAUSS_INLINE uint32_t tapWeight(const SGaussJob& j, int32_t t, int32_t lo, int32_t hi) {
    const int32_t a = std::max(lo - t + j.r, 0), b = std::min(hi - t + j.r, 2 * j.r + 1);
    return j.kernelSum[b] - j.kernelSum[a];
}

// A put at weight 255, as the layer's put function does it.
ZUL_GAUSS_INLINE void putFull(sBGRA* d, uint32_t c, bool locked) {
    if (locked)
        copyColourKeepAlpha(d, c);
    else if (c >> 24)
        d->all = c;
    else
        d->A = 0;
}

// One output pixel of the vertical pass, unless its neighbourhood shows
// nothing or the selection leaves it.
ZUL_GAUSS_INLINE void putOut(const SGaussJob& j, sBGRA* d, int32_t x, int32_t y, uint32_t c) {
    if (j.fullMask) {
        putFull(d, c, j.locked);
        return;
    }
    const uint32_t m = j.p->fnEffectMask(j.p->maskData, &j.p->layerPos, x, y);
    if (m != 0) j.put(d, c, m);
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

// The row a few below output row t of a strip asked for now: a strip walks
// down a column of tiles, and the first rows of each new tile would
// otherwise be waited for when the row is put.
ZUL_GAUSS_INLINE void prefetchOut(const SGaussJob& j, int32_t c0, int32_t t) {
    if (const int32_t ahead = t + kPrefetchRows; ahead < j.R.y1)
        if (const char* a = reinterpret_cast<const char*>(j.dst->seekBlockPixel(c0, ahead, false))) {
            _mm_prefetch(a, _MM_HINT_T0);
            _mm_prefetch(a + 64, _MM_HINT_T0);
        }
}

// The buffers of one band of strips. The intermediate rows of a strip live
// in a ring of 2r + 1 rows: each row is consumed by the vertical sums while
// it is still in the first-level cache, never written out to memory.
template <class Sum> struct SGaussScratch {
    std::vector<uint32_t> row;         // one source row of a strip and its margins
    std::vector<uint32_t> ring;        // 2r + 1 horizontal results
    std::vector<const uint32_t*> taps; // the ring rows of one output row, top down
    std::vector<Sum> acc;
    std::vector<uint32_t> colWeight; // per strip column: the A lane divides by it
    explicit SGaussScratch(int32_t r)
        : row(size_t(4) * (kStrip + 2 * r) + 8), ring(size_t(4) * kStrip * (2 * r + 1)),
          taps(size_t(2 * r + 1)), acc(size_t(4) * kStrip), colWeight(size_t(4) * kStrip) {}
};

// The horizontal results of one row into m (premultiplied again), plain.
template <class Sum>
ZUL_GAUSS_INLINE void horizontalPlain(const SGaussJob& j, int32_t n, SGaussScratch<Sum>& s, uint32_t* m) {
    const int32_t r = j.r, lanes = 4 * n;
    std::vector<const uint32_t*>& t = s.taps;
    for (int32_t i = 0; i <= 2 * r; ++i) t[size_t(i)] = s.row.data() + 4 * i;
    gaussTaps<Sum>(s.acc.data(), t.data(), j.kernel, r, lanes);
    for (int32_t i = 0; i < n; ++i) {
        const Sum* a = &s.acc[size_t(4 * i)];
        if (a[3] == 0) {
            std::fill(m + 4 * i, m + 4 * i + 4, 0u);
            continue;
        }
        premultiply(m + 4 * i, gaussColour<Sum>(a[0], a[1], a[2], a[3], s.colWeight[size_t(4 * i + 3)]));
    }
}

// Output row t from the ring rows in s.taps, plain.
template <class Sum>
ZUL_GAUSS_INLINE void verticalPlain(const SGaussJob& j, int32_t c0, int32_t n, int32_t t,
                                    SGaussScratch<Sum>& s) {
    gaussTaps<Sum>(s.acc.data(), s.taps.data(), j.kernel, j.r, 4 * n);
    const uint32_t w = tapWeight(j, t, j.R.y0, j.R.y1);
    sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(c0, t, false));
    for (int32_t i = 0; i < n; ++i) {
        const Sum* a = &s.acc[size_t(4 * i)];
        if (a[3] == 0) continue;
        putOut(j, d + i, c0 + i, t, gaussColour<Sum>(a[0], a[1], a[2], a[3], w).all);
    }
}

struct SPlainRows {
    template <class Sum>
    static void load(const SGaussJob& j, int32_t y, int32_t x0, int32_t x1, SGaussScratch<Sum>& s) {
        loadRow(j, y, x0, x1, s.row.data());
    }
    template <class Sum>
    static void horizontal(const SGaussJob& j, int32_t n, SGaussScratch<Sum>& s, uint32_t* m) {
        horizontalPlain<Sum>(j, n, s, m);
    }
    template <class Sum>
    static void vertical(const SGaussJob& j, int32_t c0, int32_t n, int32_t t, SGaussScratch<Sum>& s) {
        verticalPlain<Sum>(j, c0, n, t, s);
    }
};

// Columns [c0, c1) of R, one strip, over rows [y0, y1) of R, outside which
// no visible source pixel lies within reach: the horizontal sums of every
// row (premultiplied again; r rows of zeros above and below), each followed
// as soon as it can be by the vertical sums of the row r above it, put on
// the layer under the selection. A pixel whose neighbourhood shows nothing
// keeps its bytes.
template <class Sum, class Rows>
ZUL_GAUSS_INLINE void gaussStrip(const SGaussJob& j, int32_t c0, int32_t c1, int32_t y0, int32_t y1,
                                 SGaussScratch<Sum>& s) {
    const sRect& R = j.R;
    const int32_t r = j.r, n = c1 - c0, P = 2 * r + 1;
    const size_t rowLanes = size_t(4) * kStrip;
    for (int32_t i = 0; i < n; ++i) s.colWeight[size_t(4 * i + 3)] = tapWeight(j, c0 + i, R.x0, R.x1);
    // Row y of the ring is slot (y - y0 + r) mod P; rows above y0 are 0.
    std::fill(s.ring.begin(), s.ring.begin() + std::ptrdiff_t(rowLanes * size_t(r)), 0u);
    int32_t slot = r; // the slot of row y
    for (int32_t y = y0; y < y1 + r; ++y, slot = slot + 1 == P ? 0 : slot + 1) {
        uint32_t* m = s.ring.data() + rowLanes * size_t(slot);
        if (y < y1) {
            Rows::load(j, y, c0 - r, c1 + r, s);
            Rows::horizontal(j, n, s, m);
        } else {
            std::fill(m, m + rowLanes, 0u);
        }
        const int32_t t = y - r;
        if (t < y0) continue;
        // Rows t - r .. t + r: the oldest is the slot after row y's.
        for (int32_t i = 0, k = slot + 1 == P ? 0 : slot + 1; i < P; ++i, k = k + 1 == P ? 0 : k + 1)
            s.taps[size_t(i)] = s.ring.data() + rowLanes * size_t(k);
        Rows::vertical(j, c0, n, t, s);
    }
}

// Strips [s0, s1) of the tile columns over R.
template <class Sum, class Rows>
ZUL_GAUSS_INLINE void gaussStrips(const SGaussJob& j, int32_t s0, int32_t s1) {
    SGaussScratch<Sum> s(j.r);
    for (int32_t k = s0; k < s1; ++k) {
        const int32_t* span = j.rowSpan + 2 * (k - j.R.x0 / kStrip);
        if (span[0] >= span[1]) continue;
        const int32_t c0 = std::max(k * kStrip, j.R.x0), c1 = std::min(k * kStrip + kStrip, j.R.x1);
        gaussStrip<Sum, Rows>(j, c0, c1, span[0], span[1], s);
    }
}

// The AVX2 form of the rows for sums that fit 32 bits: two pixels (eight
// lanes) at a time, the taps summed in registers and the quotients found
// in single precision, then made exact with one integer correction.
// Signed: every sum is below 2^31 (sigma up to about 9), so a lane
// converts to single precision in one step.
template <bool Signed> struct SAvx2Rows {
    // floor(n / d) per lane for quotients of at most 255 (n < 2^32,
    // 0 < d < 2^25): the estimate, n times the processor's approximate
    // reciprocal of d (relative error below 1.5 2^-12 on every processor),
    // is within 0.1 of the truth, and the remainder n - q d (exact in 32
    // bits, being small) says which way to correct it. So the bytes do not
    // depend on how a processor approximates the reciprocal.
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i quotient(__m256i n, __m256i d) {
        const __m256 fn =
            Signed ? _mm256_cvtepi32_ps(n)
                   : _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(n, 16)),
                                                 _mm256_set1_ps(65536.0f)),
                                   _mm256_cvtepi32_ps(_mm256_and_si256(n, _mm256_set1_epi32(0xFFFF))));
        __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(fn, _mm256_rcp_ps(_mm256_cvtepi32_ps(d))));
        const __m256i rem = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
        q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), rem));
        return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(d, _mm256_set1_epi32(1))));
    }

    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i load8(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    // The taps of sixteen pixels, lanes o.. of each row in rows, in eight
    // registers: tap by tap, so that each weight and row is fetched once
    // for the sixteen.
    [[gnu::target("avx2"), gnu::always_inline]] static inline void
    taps16(__m256i (&sum)[8], const uint32_t* const* rows, size_t o, const int32_t* k, int32_t r) {
        {
            const __m256i kw = _mm256_set1_epi32(k[r]);
            const uint32_t* c = rows[r] + o;
#pragma GCC unroll 8
            for (int v = 0; v < 8; ++v) sum[v] = _mm256_mullo_epi32(kw, load8(c + 8 * v));
        }
        for (int32_t i = 0; i < r; ++i) {
            const __m256i kw = _mm256_set1_epi32(k[i]);
            const uint32_t *a = rows[i] + o, *b = rows[2 * r - i] + o;
#pragma GCC unroll 8
            for (int v = 0; v < 8; ++v)
                sum[v] = _mm256_add_epi32(
                    sum[v], _mm256_mullo_epi32(kw, _mm256_add_epi32(load8(a + 8 * v), load8(b + 8 * v))));
        }
    }

    // Two pixels to their premultiplied lanes.
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i premultiplied(__m256i v) {
        // Both factors below 256: the 16-bit product is the whole product.
        const __m256i p = _mm256_mullo_epi16(v, _mm256_shuffle_epi32(v, 0xFF));
        return _mm256_blend_epi32(p, v, 0x88);
    }

    [[gnu::target("avx2")]] static void load(const SGaussJob& j, int32_t y, int32_t x0, int32_t x1,
                                             SGaussScratch<uint32_t>& s) {
        uint32_t* out = s.row.data();
        const int32_t a = std::max(x0, j.R.x0), b = std::min(x1, j.R.x1);
        // A strip walks down a column of tiles, each somewhere else in
        // memory: the rows a few ahead are asked for now, so that a new
        // tile's first rows are not waited for.
        if (const int32_t ahead = y + kPrefetchRows; ahead < j.R.y1)
            for (int32_t x = a & ~(kStrip - 1); x < b; x += kStrip)
                if (const SBlockPack* pk = j.src->blockOfPixel(std::max(x, a), ahead); pk && pk->commit) {
                    const char* p =
                        reinterpret_cast<const char*>(j.src->tilePixel(*pk, std::max(x, a), ahead));
                    _mm_prefetch(p, _MM_HINT_T0);
                    _mm_prefetch(p + 64, _MM_HINT_T0);
                }
        std::fill(out, out + 4 * (a - x0), 0u);
        for (int32_t x = a; x < b;) {
            const int32_t run = std::min(kStrip - (x & (kStrip - 1)), b - x);
            const SBlockPack* pk = j.src->blockOfPixel(x, y);
            uint32_t* d = out + 4 * (x - x0);
            if (pk && pk->commit) {
                const sBGRA* p = j.src->tilePixel(*pk, x, y);
                int32_t i = 0;
                for (; i + 2 <= run; i += 2) {
                    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                                        premultiplied(_mm256_cvtepu8_epi32(two)));
                }
                for (; i < run; ++i) premultiply(d + 4 * i, p[i]);
            } else {
                uint32_t bg[4] = {0, 0, 0, 0};
                if (pk) premultiply(bg, sBGRA{.all = pk->bgCol.all});
                for (int32_t i = 0; i < run; ++i) std::memcpy(d + 4 * i, bg, sizeof bg);
            }
            x += run;
        }
        std::fill(out + 4 * (b - x0), out + 4 * (x1 - x0), 0u);
    }

    [[gnu::target("avx2")]] static void horizontal(const SGaussJob& j, int32_t n, SGaussScratch<uint32_t>& s,
                                                   uint32_t* m) {
        const int32_t r = j.r;
        const uint32_t** t = s.taps.data();
        for (int32_t i = 0; i <= 2 * r; ++i) t[i] = s.row.data() + 4 * i;
        // Sixteen pixels a step; those past n are computed from neighbours
        // the ring never uses.
        for (int32_t i = 0; i < n; i += 16) {
            __m256i sum[8];
            taps16(sum, t, size_t(4 * i), j.kernel, r);
#pragma GCC unroll 8
            for (int v = 0; v < 8; ++v) {
                const size_t o = size_t(4 * i + 8 * v);
                // Colours divide by the alpha sum, alpha by the taps' weight.
                const __m256i w =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.colWeight.data() + o));
                const __m256i d = _mm256_blend_epi32(_mm256_shuffle_epi32(sum[v], 0xFF), w, 0x88);
                // With an alpha sum of 0 the alpha is 0 and so is every lane.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + o), premultiplied(quotient(sum[v], d)));
            }
        }
    }

    // Output row t, eight pixels a step: the ring rows are a whole strip
    // wide, so a last short step reads lanes that are never put.
    [[gnu::target("avx2")]] static void vertical(const SGaussJob& j, int32_t c0, int32_t n, int32_t t,
                                                 SGaussScratch<uint32_t>& s) {
        prefetchOut(j, c0, t);
        const __m256i w = _mm256_set1_epi32(int32_t(tapWeight(j, t, j.R.y0, j.R.y1)));
        const __m256i zero = _mm256_setzero_si256();
        // packs and packus work within each half: pixels come out 0 2 4 6 1 3 5 7.
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        alignas(32) uint32_t colour[kStrip], hidden[kStrip];
        // The taps of sixteen pixels at a time, eight of them each step.
        for (int32_t b = 0; b < n; b += 16) {
            __m256i sums[8];
            taps16(sums, s.taps.data(), size_t(4 * b), j.kernel, j.r);
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                const int32_t i = b + 8 * h;
                if (i >= n) break;
                __m256i q[4], none[4];
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    const __m256i sum = sums[4 * h + k];
                    const __m256i a = _mm256_shuffle_epi32(sum, 0xFF);
                    q[k] = quotient(sum, _mm256_blend_epi32(a, w, 0x88));
                    // A pixel whose alpha sum is 0 shows nothing and is not written.
                    none[k] = _mm256_cmpeq_epi32(a, zero);
                }
                _mm256_store_si256(
                    reinterpret_cast<__m256i*>(colour + i),
                    _mm256_permutevar8x32_epi32(
                        _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3])),
                        order));
                _mm256_store_si256(
                    reinterpret_cast<__m256i*>(hidden + i),
                    _mm256_permutevar8x32_epi32(_mm256_packs_epi16(_mm256_packs_epi32(none[0], none[1]),
                                                                   _mm256_packs_epi32(none[2], none[3])),
                                                order));
            }
        }
        sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(c0, t, false));
        int32_t i = 0;
        if (j.fullMask) {
            // putFull eight at a time: locked, the old alpha under the new
            // colour; otherwise the new pixel, or where its alpha is 0 the
            // old colour at alpha 0; hidden pixels keep their bytes.
            const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
            for (; i + 8 <= n; i += 8) {
                __m256i* to = reinterpret_cast<__m256i*>(d + i);
                const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(colour + i));
                const __m256i was = _mm256_loadu_si256(to);
                const __m256i put =
                    j.locked ? _mm256_or_si256(_mm256_andnot_si256(rgb, was), _mm256_and_si256(v, rgb))
                             : _mm256_blendv_epi8(v, _mm256_and_si256(was, rgb),
                                                  _mm256_cmpeq_epi32(_mm256_srli_epi32(v, 24), zero));
                _mm256_storeu_si256(
                    to, _mm256_blendv_epi8(put, was,
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(hidden + i))));
            }
        }
        for (; i < n; ++i)
            if (!hidden[i]) putOut(j, d + i, c0 + i, t, colour[i]);
    }
};

// The SSE2 form, which every x86-64 processor runs, for sums that fit 32
// bits: one pixel (four lanes) a register, eight pixels' taps summed in
// registers, the quotients found as in the AVX2 form and made exact the
// same way. SSE2 multiplies 32-bit lanes only in pairs, so that a product
// takes two multiplies.
template <bool Signed> struct SSse2Rows {
    static constexpr int kBlock = 8; // pixels whose taps are summed together

    // The low 32 bits of each lane's product.
    ZUL_GAUSS_INLINE static __m128i mullo(__m128i a, __m128i b) {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }

    // floor(n / d) per lane, as SAvx2Rows::quotient.
    ZUL_GAUSS_INLINE static __m128i quotient(__m128i n, __m128i d) {
        const __m128 fn =
            Signed ? _mm_cvtepi32_ps(n)
                   : _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(n, 16)), _mm_set1_ps(65536.0f)),
                                _mm_cvtepi32_ps(_mm_and_si128(n, _mm_set1_epi32(0xFFFF))));
        __m128i q = _mm_cvttps_epi32(_mm_mul_ps(fn, _mm_rcp_ps(_mm_cvtepi32_ps(d))));
        const __m128i rem = _mm_sub_epi32(n, mullo(q, d));
        q = _mm_add_epi32(q, _mm_cmpgt_epi32(_mm_setzero_si128(), rem));
        return _mm_sub_epi32(q, _mm_cmpgt_epi32(rem, _mm_sub_epi32(d, _mm_set1_epi32(1))));
    }

    ZUL_GAUSS_INLINE static __m128i load4(const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }

    // The taps of kBlock pixels from lane o of each row in rows.
    ZUL_GAUSS_INLINE static void taps(__m128i (&sum)[kBlock], const uint32_t* const* rows, size_t o,
                                      const int32_t* k, int32_t r) {
        {
            const __m128i kw = _mm_set1_epi32(k[r]);
            const uint32_t* c = rows[r] + o;
#pragma GCC unroll 8
            for (int v = 0; v < kBlock; ++v) sum[v] = mullo(kw, load4(c + 4 * v));
        }
        for (int32_t i = 0; i < r; ++i) {
            const __m128i kw = _mm_set1_epi32(k[i]);
            const uint32_t *a = rows[i] + o, *b = rows[2 * r - i] + o;
#pragma GCC unroll 8
            for (int v = 0; v < kBlock; ++v)
                sum[v] = _mm_add_epi32(sum[v], mullo(kw, _mm_add_epi32(load4(a + 4 * v), load4(b + 4 * v))));
        }
    }

    // The alpha lane of each pixel, and the other three.
    ZUL_GAUSS_INLINE static __m128i alphaLane() {
        return _mm_setr_epi32(0, 0, 0, -1);
    }

    // A pixel's premultiplied lanes.
    ZUL_GAUSS_INLINE static __m128i premultiplied(__m128i v) {
        // Both factors below 256: the 16-bit product is the whole product.
        const __m128i p = _mm_mullo_epi16(v, _mm_shuffle_epi32(v, 0xFF));
        return _mm_or_si128(_mm_andnot_si128(alphaLane(), p), _mm_and_si128(alphaLane(), v));
    }

    // A pixel's divisors: the alpha sum for the colours, w for the alpha.
    ZUL_GAUSS_INLINE static __m128i divisors(__m128i sum, __m128i w) {
        return _mm_or_si128(_mm_andnot_si128(alphaLane(), _mm_shuffle_epi32(sum, 0xFF)),
                            _mm_and_si128(alphaLane(), w));
    }

    static void load(const SGaussJob& j, int32_t y, int32_t x0, int32_t x1, SGaussScratch<uint32_t>& s) {
        loadRow(j, y, x0, x1, s.row.data());
    }

    static void horizontal(const SGaussJob& j, int32_t n, SGaussScratch<uint32_t>& s, uint32_t* m) {
        const int32_t r = j.r;
        const uint32_t** t = s.taps.data();
        for (int32_t i = 0; i <= 2 * r; ++i) t[i] = s.row.data() + 4 * i;
        // Pixels past n in the last block are computed from neighbours the
        // ring never uses.
        for (int32_t i = 0; i < n; i += kBlock) {
            __m128i sum[kBlock];
            taps(sum, t, size_t(4 * i), j.kernel, r);
#pragma GCC unroll 8
            for (int v = 0; v < kBlock; ++v) {
                const size_t o = size_t(4 * (i + v));
                const __m128i d = divisors(sum[v], load4(s.colWeight.data() + o));
                // With an alpha sum of 0 the alpha is 0 and so is every lane.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m + o), premultiplied(quotient(sum[v], d)));
            }
        }
    }

    static void vertical(const SGaussJob& j, int32_t c0, int32_t n, int32_t t, SGaussScratch<uint32_t>& s) {
        prefetchOut(j, c0, t);
        const __m128i w = _mm_set1_epi32(int32_t(tapWeight(j, t, j.R.y0, j.R.y1)));
        const __m128i zero = _mm_setzero_si128();
        alignas(16) uint32_t colour[kStrip], hidden[kStrip];
        for (int32_t i = 0; i < n; i += kBlock) {
            __m128i sum[kBlock];
            taps(sum, s.taps.data(), size_t(4 * i), j.kernel, j.r);
            __m128i q[kBlock], none[kBlock];
#pragma GCC unroll 8
            for (int v = 0; v < kBlock; ++v) {
                const __m128i a = _mm_shuffle_epi32(sum[v], 0xFF);
                q[v] = quotient(sum[v], divisors(sum[v], w));
                // A pixel whose alpha sum is 0 shows nothing and is not written.
                none[v] = _mm_cmpeq_epi32(a, zero);
            }
            // Every quotient of a pixel that shows is a byte, so the signed
            // packs keep it.
            for (int h = 0; h < kBlock / 4; ++h) {
                const __m128i* qq = q + 4 * h;
                const __m128i* nn = none + 4 * h;
                _mm_store_si128(
                    reinterpret_cast<__m128i*>(colour + i + 4 * h),
                    _mm_packus_epi16(_mm_packs_epi32(qq[0], qq[1]), _mm_packs_epi32(qq[2], qq[3])));
                _mm_store_si128(
                    reinterpret_cast<__m128i*>(hidden + i + 4 * h),
                    _mm_packs_epi16(_mm_packs_epi32(nn[0], nn[1]), _mm_packs_epi32(nn[2], nn[3])));
            }
        }
        sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(c0, t, false));
        for (int32_t i = 0; i < n; ++i)
            if (!hidden[i]) putOut(j, d + i, c0 + i, t, colour[i]);
    }
};

#define ZUL_GAUSS_512 gnu::target("avx512f,avx512bw,avx512vl")

// The AVX-512 form of the rows for sums that fit 32 bits: four pixels
// (sixteen lanes) a step, the quotients found as in the AVX2 form and made
// exact the same way, so that both give the plain form's bytes.
struct SAvx512Rows {
    static constexpr int kVectors = kStrip / 4; // a strip row's lanes in registers
    // floor(n / d) per lane for quotients of at most 255 (n < 2^32,
    // 0 < d < 2^25): n rounded to single precision times the approximate
    // reciprocal of d (relative error below 2^-14) is within 0.02 of the
    // truth; the remainder, exact in 32 bits, corrects the truncation by
    // one either way.
    [[ZUL_GAUSS_512, gnu::always_inline]] static inline __m512i quotient(__m512i n, __m512i d) {
        __m512i q =
            _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepu32_ps(n), _mm512_rcp14_ps(_mm512_cvtepi32_ps(d))));
        const __m512i rem = _mm512_sub_epi32(n, _mm512_mullo_epi32(q, d));
        const __m512i one = _mm512_set1_epi32(1);
        q = _mm512_mask_sub_epi32(q, _mm512_cmplt_epi32_mask(rem, _mm512_setzero_si512()), q, one);
        return _mm512_mask_add_epi32(q, _mm512_cmpge_epi32_mask(rem, d), q, one);
    }

    [[ZUL_GAUSS_512, gnu::always_inline]] static inline __m512i join(const __m128i (&x)[4]) {
        return _mm512_inserti32x4(
            _mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(x[0]), x[1], 1), x[2], 2), x[3], 3);
    }

    [[ZUL_GAUSS_512, gnu::always_inline]] static inline __m512i load16(const uint32_t* p) {
        return _mm512_loadu_si512(p);
    }

    // The taps of a whole strip row, 32 pixels in eight registers: tap by
    // tap, so that each weight and row is fetched once per row, not once
    // per register.
    [[ZUL_GAUSS_512, gnu::always_inline]] static inline void
    taps(__m512i (&sum)[kVectors], const uint32_t* const* rows, const int32_t* k, int32_t r) {
        {
            const __m512i kw = _mm512_set1_epi32(k[r]);
            const uint32_t* c = rows[r];
#pragma GCC unroll 8
            for (int v = 0; v < kVectors; ++v) sum[v] = _mm512_mullo_epi32(kw, load16(c + 16 * v));
        }
        for (int32_t i = 0; i < r; ++i) {
            const __m512i kw = _mm512_set1_epi32(k[i]);
            const uint32_t *a = rows[i], *b = rows[2 * r - i];
#pragma GCC unroll 8
            for (int v = 0; v < kVectors; ++v)
                sum[v] = _mm512_add_epi32(
                    sum[v], _mm512_mullo_epi32(kw, _mm512_add_epi32(load16(a + 16 * v), load16(b + 16 * v))));
        }
    }

    // Four pixels to their premultiplied lanes.
    [[ZUL_GAUSS_512, gnu::always_inline]] static inline __m512i premultiplied(__m512i v) {
        // Both factors below 256: the 16-bit product is the whole product.
        const __m512i p = _mm512_mullo_epi16(v, _mm512_shuffle_epi32(v, _MM_PERM_DDDD));
        return _mm512_mask_blend_epi32(0x8888, p, v);
    }

    // The divisors of four pixels' lanes: the alpha sum for the colours, w
    // for the alpha.
    [[ZUL_GAUSS_512, gnu::always_inline]] static inline __m512i divisors(__m512i sum, __m512i w) {
        return _mm512_mask_blend_epi32(0x8888, _mm512_shuffle_epi32(sum, _MM_PERM_DDDD), w);
    }

    [[ZUL_GAUSS_512]] static void load(const SGaussJob& j, int32_t y, int32_t x0, int32_t x1,
                                       SGaussScratch<uint32_t>& s) {
        uint32_t* out = s.row.data();
        const int32_t a = std::max(x0, j.R.x0), b = std::min(x1, j.R.x1);
        if (const int32_t ahead = y + kPrefetchRows; ahead < j.R.y1)
            for (int32_t x = a & ~(kStrip - 1); x < b; x += kStrip)
                if (const SBlockPack* pk = j.src->blockOfPixel(std::max(x, a), ahead); pk && pk->commit) {
                    const char* p =
                        reinterpret_cast<const char*>(j.src->tilePixel(*pk, std::max(x, a), ahead));
                    _mm_prefetch(p, _MM_HINT_T0);
                    _mm_prefetch(p + 64, _MM_HINT_T0);
                }
        std::fill(out, out + 4 * (a - x0), 0u);
        for (int32_t x = a; x < b;) {
            const int32_t run = std::min(kStrip - (x & (kStrip - 1)), b - x);
            const SBlockPack* pk = j.src->blockOfPixel(x, y);
            uint32_t* d = out + 4 * (x - x0);
            if (pk && pk->commit) {
                const sBGRA* p = j.src->tilePixel(*pk, x, y);
                for (int32_t i = 0; i < run; i += 4) {
                    const int32_t c = std::min(run - i, 4);
                    const __mmask16 k = __mmask16((1u << (4 * c)) - 1);
                    const __m128i four = _mm_maskz_loadu_epi8(k, p + i);
                    _mm512_mask_storeu_epi32(d + 4 * i, k, premultiplied(_mm512_cvtepu8_epi32(four)));
                }
            } else {
                uint32_t bg[4] = {0, 0, 0, 0};
                if (pk) premultiply(bg, sBGRA{.all = pk->bgCol.all});
                for (int32_t i = 0; i < run; ++i) std::memcpy(d + 4 * i, bg, sizeof bg);
            }
            x += run;
        }
        std::fill(out + 4 * (b - x0), out + 4 * (x1 - x0), 0u);
    }

    [[ZUL_GAUSS_512]] static void horizontal(const SGaussJob& j, int32_t, SGaussScratch<uint32_t>& s,
                                             uint32_t* m) {
        const int32_t r = j.r;
        const uint32_t** t = s.taps.data();
        for (int32_t i = 0; i <= 2 * r; ++i) t[i] = s.row.data() + 4 * i;
        // The pixels past n are computed from neighbours the ring never
        // uses.
        __m512i sum[kVectors];
        taps(sum, t, j.kernel, r);
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            const __m512i d = divisors(sum[v], _mm512_loadu_si512(s.colWeight.data() + 16 * v));
            // With an alpha sum of 0 the alpha is 0 and so is every lane.
            _mm512_storeu_si512(m + 16 * v, premultiplied(quotient(sum[v], d)));
        }
    }

    // Output row t, sixteen pixels a step: the ring rows are a whole strip
    // wide, so a last short step reads lanes that are never put.
    [[ZUL_GAUSS_512]] static void vertical(const SGaussJob& j, int32_t c0, int32_t n, int32_t t,
                                           SGaussScratch<uint32_t>& s) {
        prefetchOut(j, c0, t);
        const __m512i w = _mm512_set1_epi32(int32_t(tapWeight(j, t, j.R.y0, j.R.y1)));
        const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi32(-1);
        const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000u));
        sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(c0, t, false));
        alignas(64) uint32_t colour[kStrip];
        uint32_t hidden = 0; // bit i: pixel i shows nothing and is not written
        __m512i sum[kVectors];
        taps(sum, s.taps.data(), j.kernel, j.r);
#pragma GCC unroll 2
        for (int g = 0; g < kStrip / 16; ++g) {
            const int32_t i = 16 * g;
            if (i >= n) break;
            // Four pixels a register: their bytes, and 0xFF in each byte
            // where the alpha sum is 0.
            __m128i q[4], z[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m512i& su = sum[4 * g + k];
                // Every quotient of a pixel that shows is a byte.
                q[k] = _mm512_cvtepi32_epi8(quotient(su, divisors(su, w)));
                z[k] = _mm512_cvtepi32_epi8(_mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(su, zero), ones));
            }
            const __m512i v = join(q), none = join(z);
            const __mmask16 h = _mm512_test_epi32_mask(none, alpha);
            hidden |= uint32_t(h) << i;
            if (j.fullMask) {
                // putFull sixteen at a time: locked, the old alpha under the
                // new colour; otherwise the new pixel, or where its alpha is
                // 0 the old colour at alpha 0. Hidden pixels and those past n
                // are not stored.
                const __mmask16 live = __mmask16(~h & (n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1));
                const __m512i was = _mm512_maskz_loadu_epi32(live, d + i);
                const __m512i put =
                    j.locked ? _mm512_ternarylogic_epi32(alpha, was, v, 0xCA)
                             : _mm512_mask_andnot_epi32(v, _mm512_testn_epi32_mask(v, alpha), alpha, was);
                _mm512_mask_storeu_epi32(d + i, live, put);
            } else {
                _mm512_store_si512(colour + i, v);
            }
        }
        if (j.fullMask) return;
        for (int32_t i = 0; i < n; ++i)
            if (!(hidden >> i & 1)) putOut(j, d + i, c0 + i, t, colour[i]);
    }
};

// The same code compiled for AVX2, taken when the processor has it: integer
// lanes only, or quotients made exact, so both give the same bytes.
template <class Sum>
[[gnu::target("avx2"), gnu::noinline]] void gaussStripsAvx2(const SGaussJob& j, int32_t s0, int32_t s1) {
    if constexpr (std::is_same_v<Sum, uint32_t>) {
        if (j.signedSums)
            gaussStrips<Sum, SAvx2Rows<true>>(j, s0, s1);
        else
            gaussStrips<Sum, SAvx2Rows<false>>(j, s0, s1);
    } else
        gaussStrips<Sum, SPlainRows>(j, s0, s1);
}

template <class Sum>
[[ZUL_GAUSS_512, gnu::noinline]] void gaussStripsAvx512(const SGaussJob& j, int32_t s0, int32_t s1) {
    if constexpr (std::is_same_v<Sum, uint32_t>)
        gaussStrips<Sum, SAvx512Rows>(j, s0, s1);
    else
        gaussStrips<Sum, SPlainRows>(j, s0, s1);
}

template <class Sum> [[gnu::noinline]] void gaussStripsPlain(const SGaussJob& j, int32_t s0, int32_t s1) {
    if constexpr (std::is_same_v<Sum, uint32_t>) {
        if (j.signedSums)
            gaussStrips<Sum, SSse2Rows<true>>(j, s0, s1);
        else
            gaussStrips<Sum, SSse2Rows<false>>(j, s0, s1);
    } else
        gaussStrips<Sum, SPlainRows>(j, s0, s1);
}

// The strips are handed out a few at a time rather than in one band per
// thread, so that a thread that loses its core for a while (the machine
// busy with other work) holds up no more than its last few strips.
template <class Sum> bool runGauss(const SGaussJob& j) {
    const int32_t first = j.R.x0 / kStrip, end = (j.R.x1 - 1) / kStrip + 1;
    const EFilterSimd level = filterSimdLevel();
    const auto strips = level >= EFilterSimd::Avx512 ? gaussStripsAvx512<Sum>
                        : level >= EFilterSimd::Avx2 ? gaussStripsAvx2<Sum>
                                                     : gaussStripsPlain<Sum>;
    std::atomic<bool> failed{false};
    parallelPieces(end - first, 1, [&](int32_t a, int32_t b) {
        if (failed.load(std::memory_order_relaxed)) return;
        try {
            strips(j, first + a, first + b);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed); // a strip's buffers could not be had
        }
    });
    return !failed.load();
}

// Commits every tile over R that the strips may write, here on one thread,
// so that the strips only look tiles up. A tile is written only where a
// visible source pixel lies within r of it: tiles that no visible tile
// reaches keep no memory, as on a mostly empty layer most do. spans gets
// each strip's rows that such pixels reach (see SGaussJob::rowSpan).
bool commitReachedTiles(const CBlockVMTC& src, CBlockVMTC& dst, const sRect& R, int32_t r,
                        std::vector<int32_t>& spans) {
    const int32_t tx0 = R.x0 / kStrip, ty0 = R.y0 / kStrip;
    const int32_t nx = (R.x1 - 1) / kStrip - tx0 + 1, ny = (R.y1 - 1) / kStrip - ty0 + 1;
    const int32_t g = int32_t((int64_t(r) + kStrip - 1) / kStrip);
    // sum[(y + 1) * (nx + 1) + x + 1]: the visible source tiles above and
    // left of tile (x, y) of R, inclusive.
    std::vector<int32_t> sum(size_t(nx + 1) * size_t(ny + 1), 0);
    const auto at = [&](int32_t x, int32_t y) -> int32_t& {
        return sum[size_t(y) * size_t(nx + 1) + size_t(x)];
    };
    // The first and last tile row of R's with a visible tile, per column.
    std::vector<int32_t> first(size_t(nx), ny), last(size_t(nx), -1);
    for (int32_t y = 0; y < ny; ++y)
        for (int32_t x = 0; x < nx; ++x) {
            const SBlockPack* pk = src.blockAt(tx0 + x, ty0 + y);
            const int32_t visible = pk && (pk->commit || pk->bgCol.A != 0) ? 1 : 0;
            at(x + 1, y + 1) = visible + at(x, y + 1) + at(x + 1, y) - at(x, y);
            if (visible) first[size_t(x)] = std::min(first[size_t(x)], y), last[size_t(x)] = y;
        }
    // A strip's sums reach the tile columns g either side of its own.
    spans.assign(size_t(2 * nx), 0);
    for (int32_t x = 0; x < nx; ++x) {
        int32_t f = ny, l = -1;
        for (int32_t c = std::max(x - g, 0); c < std::min<int64_t>(int64_t(x) + g + 1, nx); ++c)
            f = std::min(f, first[size_t(c)]), l = std::max(l, last[size_t(c)]);
        if (l < f) continue;
        spans[size_t(2 * x)] = std::max<int64_t>(R.y0, int64_t(ty0 + f) * kStrip - r);
        spans[size_t(2 * x + 1)] = std::min<int64_t>(R.y1, int64_t(ty0 + l + 1) * kStrip + r);
    }
    for (int32_t y = 0; y < ny; ++y)
        for (int32_t x = 0; x < nx; ++x) {
            const int32_t x0 = std::max(x - g, 0), x1 = std::min<int64_t>(int64_t(x) + g + 1, nx);
            const int32_t y0 = std::max(y - g, 0), y1 = std::min<int64_t>(int64_t(y) + g + 1, ny);
            if (at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) == 0) continue;
            if (!dst.seekPixelNC((tx0 + x) * kStrip, (ty0 + y) * kStrip)) return false;
        }
    return true;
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
    std::vector<int32_t> spans;
    if (!commitReachedTiles(src, dst, R, r, spans)) return false;

    const SGaussJob job{&src,
                        &dst,
                        kernel.data(),
                        kernelSum.data(),
                        r,
                        R,
                        p->layerPrt ? pixelPutAlpha : putPixelMixAlpha,
                        p,
                        p->fnEffectMask == fullMaskEffect,
                        p->layerPrt,
                        spans.data(),
                        uint64_t(kernelSum.back()) * 255u * 255u < 0x80000000u};
    // No sum exceeds 255 * 255 times the kernel's sum: 32 bits hold them up
    // to sigma of about 12.9, wider kernels take 64.
    const bool narrow = uint64_t(kernelSum.back()) * 255u * 255u <= 0xFFFFFFFFu;
    if (narrow ? runGauss<uint32_t>(job) : runGauss<uint64_t>(job)) return true;
    // A strip that failed leaves the others' results: the layer as it was.
    copyArea(dst, src, sPos{R.x0, R.y0}, sBox{R.x0, R.y0, R.x1 - R.x0, R.y1 - R.y0});
    return false;
}

int32_t fltGaussianBlurReach(const void* record, int32_t size, int32_t width, int32_t height) {
    if (size != kFltObj2Size || !record) return -1;
    const float sigma = sigmaOf(record);
    if (!std::isfinite(sigma)) return -1;
    // The sources come from the backup; the layer is read only where the
    // blur writes, the part asked for and its radius round it.
    return gaussRadius(sigma, std::max(width, height));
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
