#include "filters/fltKernelRows.h"

#include <algorithm>
#include <atomic>
#include <immintrin.h>
#include <vector>

#include "filters/filterSimd.h"
#include "image/TrueCnvs.h"
#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "image/vtc.h"

namespace {

constexpr int32_t kMaxSide = 5;

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);

// The taps in groups of equal weight: the pixels under a group are summed
// first and multiplied once.
struct SKernelJob {
    const sFlt4Params* p;
    const TMTC* src;
    CBlockVMTC* dst;
    int32_t W, H; // the layer's size: neighbours beyond it repeat its edge
    sBox box;
    int32_t tapCount;
    int32_t tapRow[kMaxSide * kMaxSide], tapCol[kMaxSide * kMaxSide]; // within the box, by group
    int32_t groupCount;
    int32_t groupWeight[kMaxSide * kMaxSide], groupEnd[kMaxSide * kMaxSide]; // taps [end of previous, end)
    int32_t weightSum;
    PutFn put;
    bool fullMask, locked;
    // Rows whose pixels share one alpha a > 0 (every pixel of an opaque
    // layer) give B = (sum w B a) / (sum w a) = (sum w B) / (sum w) and
    // alpha a: the colour sums of the unpremultiplied bytes in 16 bits,
    // divided by the weight sum as a multiply and a shift. Taken when the
    // weight sum is positive and the sums fit 16 bits. divide false: a
    // weight sum of 1, nothing to divide.
    bool sameAlpha, divide;
    uint16_t magic;
    int32_t magicShift;
    // A 3 x 3 box around the pixel with one weight on the corners and one on
    // the sides: those rows summed by sameAlphaRow3x3Avx2.
    bool symmetric3x3;
    int32_t corner, side, centre;
};

// The four premultiplied lanes of a pixel: B A, G A, R A and A.
inline void premultiply(int32_t* d, sBGRA c) {
    d[0] = int32_t(c.B) * c.A, d[1] = int32_t(c.G) * c.A, d[2] = int32_t(c.R) * c.A, d[3] = c.A;
}

// Pixels per step of the vector form: its reads and writes may run this far
// past the row.
constexpr int32_t kStep = 8;
// How far past the row the rings and the output row reach.
constexpr int32_t kSpare = 16;

// n pixels of s premultiplied into d, two at a time.
[[gnu::target("avx2")]] void premultiplyAvx2(int32_t* d, const sBGRA* s, int32_t n) {
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));
        // Both factors below 256: the 16-bit product is the whole product.
        const __m256i m = _mm256_mullo_epi16(v, _mm256_shuffle_epi32(v, 0xFF));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_blend_epi32(m, v, 0x88));
    }
    for (; i < n; ++i) premultiply(d + 4 * i, s[i]);
}

// n pixels of s widened into d, a 16-bit lane to each byte, four pixels a
// step; the AND and the OR of the pixels added to all and any.
[[gnu::target("avx2")]] void widenAvx2(uint16_t* d, const uint32_t* s, int32_t n, uint32_t& all,
                                       uint32_t& any) {
    __m128i a = _mm_set1_epi32(-1), o = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        a = _mm_and_si128(a, v), o = _mm_or_si128(o, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_cvtepu8_epi16(v));
    }
    alignas(16) uint32_t at[4], ot[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(ot), o);
    for (int k = 0; k < 4; ++k) all &= at[k], any |= ot[k];
    for (; i < n; ++i) {
        all &= s[i], any |= s[i];
        for (int c = 0; c < 4; ++c) d[4 * i + c] = uint16_t((s[i] >> (8 * c)) & 0xFF);
    }
}

// One piece's buffers: a ring of box.h premultiplied source rows over the
// columns the piece's outputs reach, edges repeated, a ring of the same rows
// unpremultiplied in 16-bit lanes (sameAlpha), and spare pixels so that the
// vector forms may read whole steps.
struct SRowRing {
    int32_t lanes = 0; // per row
    std::vector<int32_t> rows;
    std::vector<int32_t> rowOf;             // which source row each slot holds; -1 none
    std::vector<uint16_t> wide;             // the same rows unpremultiplied, lanes as rows
    std::vector<int32_t> wideOf, wideAlpha; // the alpha all its pixels share; -1 none
    std::vector<uint32_t> out;              // one output row, before the puts
    bool avx2;
    // For blocks of up to n columns.
    SRowRing(const SKernelJob& j, int32_t n, bool avx2)
        : lanes(4 * (n + j.box.w + kSpare)), rows(size_t(lanes) * size_t(j.box.h), 0),
          rowOf(size_t(j.box.h), -1), wide(j.sameAlpha && avx2 ? size_t(lanes) * size_t(j.box.h) : 0, 0u),
          wideOf(size_t(j.box.h), -1), wideAlpha(size_t(j.box.h), -1), out(size_t(n + kSpare)), avx2(avx2) {}

    void forget() {
        std::fill(rowOf.begin(), rowOf.end(), -1);
        std::fill(wideOf.begin(), wideOf.end(), -1);
    }

    // Source row sy (inside the image) premultiplied from column x0 on.
    const int32_t* row(const SKernelJob& j, int32_t sy, int32_t x0, int32_t n) {
        const int32_t slot = sy % j.box.h;
        int32_t* d = rows.data() + size_t(lanes) * size_t(slot);
        if (rowOf[size_t(slot)] == sy) return d;
        rowOf[size_t(slot)] = sy;
        const sBGRA* s = reinterpret_cast<const sBGRA*>(j.src->seek(0, sy));
        const int32_t first = x0 + j.box.x, count = n + j.box.w - 1;
        int32_t i = 0;
        for (; i < count && first + i < 0; ++i) premultiply(d + 4 * i, s[0]);
        const int32_t inside = std::min(count, j.W - first);
        if (avx2 && inside > i) {
            premultiplyAvx2(d + 4 * i, s + first + i, inside - i);
            i = inside;
        }
        for (; i < inside; ++i) premultiply(d + 4 * i, s[first + i]);
        for (; i < count; ++i) premultiply(d + 4 * i, s[j.W - 1]);
        return d;
    }

    // The same row unpremultiplied, in 16-bit lanes; alpha: the alpha its
    // pixels share, or -1.
    const uint16_t* wideRow(const SKernelJob& j, int32_t sy, int32_t x0, int32_t n, int32_t& alpha) {
        const int32_t slot = sy % j.box.h;
        uint16_t* d = wide.data() + size_t(lanes) * size_t(slot);
        if (wideOf[size_t(slot)] != sy) {
            wideOf[size_t(slot)] = sy;
            const uint32_t* s = reinterpret_cast<const uint32_t*>(j.src->seek(0, sy));
            const int32_t first = x0 + j.box.x, count = n + j.box.w - 1;
            const int32_t left = std::clamp(-first, 0, count), inside = std::min(count, j.W - first);
            uint32_t all = ~0u, any = 0;
            // The repeated edges: the edge pixel widened as often as needed.
            widenAvx2(d, s, left > 0 ? 1 : 0, all, any);
            for (int32_t i = 1; i < left; ++i) std::copy_n(d, 4, d + 4 * i);
            widenAvx2(d + 4 * left, s + first + left, inside - left, all, any);
            if (inside < count) {
                widenAvx2(d + 4 * inside, s + j.W - 1, 1, all, any);
                for (int32_t i = inside + 1; i < count; ++i) std::copy_n(d + 4 * inside, 4, d + 4 * i);
            }
            wideAlpha[size_t(slot)] = (all >> 24) == (any >> 24) ? int32_t(all >> 24) : -1;
        }
        alpha = wideAlpha[size_t(slot)];
        return d;
    }
};

// B, G, R over the alpha sum, the alpha sum over the weight sum, each
// truncated toward zero and clamped to a byte; the pixel's own colour where
// the alpha sum is 0.
inline uint32_t quotientPlain(const int32_t* s, int32_t weightSum, uint32_t own) {
    if (s[3] == 0) return own;
    const auto q = [](int64_t n, int64_t d) { return uint32_t(std::clamp<int64_t>(n / d, 0, 255)); };
    return q(s[0], s[3]) | q(s[1], s[3]) << 8 | q(s[2], s[3]) << 16 | q(s[3], weightSum) << 24;
}

// One output row [x0, x0 + n) into out, plain.
void sumRowPlain(const SKernelJob& j, const int32_t* const* tapRow, int32_t n, const sBGRA* own,
                 uint32_t* out) {
    for (int32_t x = 0; x < n; ++x) {
        int32_t s[4] = {0, 0, 0, 0};
        for (int32_t g = 0, t = 0; g < j.groupCount; ++g) {
            int32_t gs[4] = {0, 0, 0, 0};
            for (; t < j.groupEnd[g]; ++t)
                for (int c = 0; c < 4; ++c) gs[c] += tapRow[t][4 * x + c];
            for (int c = 0; c < 4; ++c) s[c] += j.groupWeight[g] * gs[c];
        }
        out[x] = quotientPlain(s, j.weightSum, own[x].all);
    }
}

// The sums of two pixels (eight lanes) at lane offset o; G > 0: the kernel
// has G groups, known here.
template <int G>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
sumsAvx2(const SKernelJob& j, const int32_t* const* tapRow, const __m256i* weight, size_t o) {
    __m256i s = _mm256_setzero_si256();
    const int32_t groups = G > 0 ? G : j.groupCount;
#pragma GCC unroll 2
    for (int32_t g = 0, t = 0; g < groups; ++g) {
        __m256i gs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tapRow[t++] + o));
        for (; t < j.groupEnd[g]; ++t)
            gs = _mm256_add_epi32(gs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tapRow[t] + o)));
        s = j.groupWeight[g] == 1    ? _mm256_add_epi32(s, gs)
            : j.groupWeight[g] == -1 ? _mm256_sub_epi32(s, gs)
                                     : _mm256_add_epi32(s, _mm256_mullo_epi32(gs, weight[g]));
    }
    return s;
}

// The clamped quotients of two pixels' sums. The quotient is estimated in
// single precision from the processor's approximate reciprocal (relative
// error below 1.5 2^-12 on every processor: within 0.1 of any quotient up
// to 257), cut to at most 256 (every larger one clamps to 255 anyway), and
// made exact by the integer remainder, so the bytes do not depend on the
// approximation. With the signs made positive first, a negative numerator
// clamps to 0. Lanes whose divisor is 0 give anything: their pixels take
// their own colour.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i quotientAvx2(__m256i s, __m256i weightSum) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d0 = _mm256_blend_epi32(_mm256_shuffle_epi32(s, 0xFF), weightSum, 0x88);
    // n / d = (-n) / (-d): both negated where d < 0.
    const __m256i num = _mm256_max_epi32(_mm256_sign_epi32(s, d0), zero);
    const __m256i den = _mm256_abs_epi32(d0);
    const __m256 est =
        _mm256_min_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(num), _mm256_rcp_ps(_mm256_cvtepi32_ps(den))),
                      _mm256_set1_ps(256.0f));
    __m256i q = _mm256_cvttps_epi32(est);
    const __m256i rem = _mm256_sub_epi32(num, _mm256_mullo_epi32(q, den));
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(zero, rem));
    return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(den, _mm256_set1_epi32(1))));
}

// The same as sumRowPlain, a step of eight pixels at a time.
template <int G>
[[gnu::target("avx2")]] void sumRowAvx2(const SKernelJob& j, const int32_t* const* tapRow, int32_t n,
                                        const sBGRA* own, uint32_t* out) {
    __m256i weight[kMaxSide * kMaxSide];
    for (int32_t g = 0; g < j.groupCount; ++g) weight[g] = _mm256_set1_epi32(j.groupWeight[g]);
    const __m256i weightSum = _mm256_set1_epi32(j.weightSum), zero = _mm256_setzero_si256();
    // packs and packus work within each half: pixels come out 0 2 4 6 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t x = 0; x < n; x += kStep) {
        __m256i q[4], hidden[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m256i s = sumsAvx2<G>(j, tapRow, weight, size_t(4 * (x + 2 * k)));
            q[k] = quotientAvx2(s, weightSum);
            hidden[k] = _mm256_cmpeq_epi32(_mm256_shuffle_epi32(s, 0xFF), zero);
        }
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3])), order);
        const __m256i none =
            _mm256_permutevar8x32_epi32(_mm256_packs_epi16(_mm256_packs_epi32(hidden[0], hidden[1]),
                                                           _mm256_packs_epi32(hidden[2], hidden[3])),
                                        order);
        // A last short step takes its own pixels one by one: nothing past
        // the row is read.
        const int32_t m = std::min(kStep, n - x);
        __m256i mine;
        if (m == kStep)
            mine = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(own + x));
        else {
            alignas(32) uint32_t tmp[kStep] = {};
            for (int32_t i = 0; i < m; ++i) tmp[i] = own[x + i].all;
            mine = _mm256_load_si256(reinterpret_cast<const __m256i*>(tmp));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_blendv_epi8(bytes, mine, none));
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i at(const uint16_t* r, size_t o) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + o));
}

// The sums of the bytes of rows that share one alpha (see sameAlpha) made
// bytes: negative ones 0, divided by the weight sum, packed with
// saturation.
struct SSameAlphaBytes {
    __m256i magic, zero;
    __m128i shift;
    bool divide;
    [[gnu::target("avx2")]] explicit SSameAlphaBytes(const SKernelJob& j)
        : magic(_mm256_set1_epi16(int16_t(j.magic))), zero(_mm256_setzero_si256()),
          shift(_mm_cvtsi32_si128(j.magicShift)), divide(j.divide) {}
    // The sums of pixels 0 .. 3 and 4 .. 7 into out[0 .. 7].
    [[gnu::target("avx2"), gnu::always_inline]] void store(uint32_t* out, __m256i lo, __m256i hi) const {
        lo = _mm256_max_epi16(lo, zero), hi = _mm256_max_epi16(hi, zero);
        if (divide) {
            lo = _mm256_srl_epi16(_mm256_mulhi_epu16(lo, magic), shift);
            hi = _mm256_srl_epi16(_mm256_mulhi_epu16(hi, magic), shift);
        }
        // packus works within each half: pixels come out 0 1 4 5 2 3 6 7.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
    }
};

// One output row of pixels that share one alpha a > 0 (see sameAlpha),
// four pixels to a vector of 16-bit lanes, eight a step. The alpha lane
// sums a times the weight sum and so comes out a.
template <int G>
[[gnu::target("avx2")]] void sameAlphaRowAvx2(const SKernelJob& j, const uint16_t* const* tapRow, int32_t n,
                                              uint32_t* out) {
    __m256i weight[kMaxSide * kMaxSide];
    for (int32_t g = 0; g < j.groupCount; ++g) weight[g] = _mm256_set1_epi16(int16_t(j.groupWeight[g]));
    const int32_t groups = G > 0 ? G : j.groupCount;
    const SSameAlphaBytes bytes(j);
    for (int32_t x = 0; x < n; x += kStep) {
        __m256i q[2];
        for (int k = 0; k < 2; ++k) {
            const size_t o = size_t(4 * (x + 4 * k));
            __m256i s = _mm256_setzero_si256();
#pragma GCC unroll 2
            for (int32_t g = 0, t = 0; g < groups; ++g) {
                __m256i gs = at(tapRow[t++], o);
                for (; t < j.groupEnd[g]; ++t) gs = _mm256_add_epi16(gs, at(tapRow[t], o));
                s = j.groupWeight[g] == 1    ? _mm256_add_epi16(s, gs)
                    : j.groupWeight[g] == -1 ? _mm256_sub_epi16(s, gs)
                                             : _mm256_add_epi16(s, _mm256_mullo_epi16(gs, weight[g]));
            }
            q[k] = s;
        }
        bytes.store(out + x, q[0], q[1]);
    }
}

// The same for a symmetric 3 x 3 kernel (symmetric3x3): with V the sum of
// the rows above and below, the sides are V + the pixels left and right of
// the pixel, the corners V left and right of it. rows: the three rows from
// the column left of the first pixel.
template <bool Corners>
[[gnu::target("avx2")]] void sameAlphaRow3x3Avx2(const SKernelJob& j, const uint16_t* const* rows, int32_t n,
                                                 uint32_t* out) {
    const __m256i corner = _mm256_set1_epi16(int16_t(j.corner)), side = _mm256_set1_epi16(int16_t(j.side)),
                  centre = _mm256_set1_epi16(int16_t(j.centre));
    const SSameAlphaBytes bytes(j);
    for (int32_t x = 0; x < n; x += kStep) {
        __m256i q[2];
        for (int k = 0; k < 2; ++k) {
            const size_t o = size_t(4 * (x + 4 * k));
            const __m256i v = _mm256_add_epi16(at(rows[0], o + 4), at(rows[2], o + 4));
            const __m256i sides = _mm256_add_epi16(v, _mm256_add_epi16(at(rows[1], o), at(rows[1], o + 8)));
            q[k] = _mm256_add_epi16(_mm256_mullo_epi16(at(rows[1], o + 4), centre),
                                    _mm256_mullo_epi16(sides, side));
            if (Corners) {
                const __m256i left = _mm256_add_epi16(at(rows[0], o), at(rows[2], o));
                const __m256i right = _mm256_add_epi16(at(rows[0], o + 8), at(rows[2], o + 8));
                q[k] = _mm256_add_epi16(q[k], _mm256_mullo_epi16(_mm256_add_epi16(left, right), corner));
            }
        }
        bytes.store(out + x, q[0], q[1]);
    }
}

// A put at weight 255, as the layer's put function does it.
inline void putFull(sBGRA* d, uint32_t c, bool locked) {
    if (locked)
        copyColourKeepAlpha(d, c);
    else if (c >> 24)
        d->all = c;
    else
        d->A = 0;
}

// putFull over n pixels, eight at a time.
[[gnu::target("avx2")]] void putFullAvx2(sBGRA* d, const uint32_t* c, int32_t n, bool locked) {
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), zero = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        __m256i* to = reinterpret_cast<__m256i*>(d + i);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        const __m256i was = _mm256_loadu_si256(to);
        const __m256i kept = _mm256_and_si256(was, colour);
        // Locked: the old alpha under the new colour. Otherwise the new
        // pixel, or where its alpha is 0 the old colour at alpha 0.
        const __m256i r =
            locked ? _mm256_or_si256(_mm256_andnot_si256(colour, was), _mm256_and_si256(v, colour))
                   : _mm256_blendv_epi8(v, kept, _mm256_cmpeq_epi32(_mm256_srli_epi32(v, 24), zero));
        _mm256_storeu_si256(to, r);
    }
    for (; i < n; ++i) putFull(d + i, c[i], locked);
}

// Whether the rows under output row y from column x0 on all hold one alpha;
// their rows in raw, the alpha in alpha.
bool sameAlphaRows(const SKernelJob& j, SRowRing& ring, int32_t y, int32_t x0, int32_t n,
                   const uint16_t** raw, int32_t& alpha) {
    for (int32_t r = 0; r < j.box.h; ++r) {
        int32_t a;
        raw[r] = ring.wideRow(j, std::clamp(y + j.box.y + r, 0, j.H - 1), x0, n, a);
        if (a < 0 || (r > 0 && a != alpha)) return false;
        alpha = a;
    }
    return true;
}

// One output row [x0, x0 + n) of row y into ring.out, before the puts.
void kernelRow(const SKernelJob& j, SRowRing& ring, int32_t y, int32_t x0, int32_t n) {
    uint32_t* c = ring.out.data();
    const sBGRA* own = reinterpret_cast<const sBGRA*>(j.src->seek(x0, y));
    if (ring.avx2 && j.sameAlpha) {
        const uint16_t* raw[kMaxSide];
        int32_t alpha = -1;
        if (sameAlphaRows(j, ring, y, x0, n, raw, alpha)) {
            // Alpha 0 everywhere: every alpha sum is 0, every pixel its own.
            if (alpha == 0) {
                std::copy_n(reinterpret_cast<const uint32_t*>(own), n, c);
                return;
            }
            if (j.symmetric3x3) {
                (j.corner != 0 ? sameAlphaRow3x3Avx2<true> : sameAlphaRow3x3Avx2<false>)(j, raw, n, c);
                return;
            }
            const uint16_t* tapRow[kMaxSide * kMaxSide];
            for (int32_t t = 0; t < j.tapCount; ++t) tapRow[t] = raw[j.tapRow[t]] + 4 * j.tapCol[t];
            (j.groupCount == 1   ? sameAlphaRowAvx2<1>
             : j.groupCount == 2 ? sameAlphaRowAvx2<2>
                                 : sameAlphaRowAvx2<0>)(j, tapRow, n, c);
            return;
        }
    }
    const int32_t* rowPtr[kMaxSide];
    const int32_t* tapRow[kMaxSide * kMaxSide];
    for (int32_t r = 0; r < j.box.h; ++r)
        rowPtr[r] = ring.row(j, std::clamp(y + j.box.y + r, 0, j.H - 1), x0, n);
    for (int32_t t = 0; t < j.tapCount; ++t) tapRow[t] = rowPtr[j.tapRow[t]] + 4 * j.tapCol[t];
    if (ring.avx2)
        (j.groupCount == 1   ? sumRowAvx2<1>
         : j.groupCount == 2 ? sumRowAvx2<2>
                             : sumRowAvx2<0>)(j, tapRow, n, own, c);
    else
        sumRowPlain(j, tapRow, n, own, c);
}

// The block [x0, x1) x [y0, y1) of dstRect, within one tile column.
void kernelBlock(const SKernelJob& j, SRowRing& ring, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const int32_t n = x1 - x0;
    ring.forget();
    const uint32_t* c = ring.out.data();
    for (int32_t y = y0; y < y1; ++y) {
        kernelRow(j, ring, y, x0, n);
        if (j.fullMask) {
            sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(x0, y, false));
            if (ring.avx2)
                putFullAvx2(d, c, n, j.locked);
            else
                for (int32_t i = 0; i < n; ++i) putFull(d + i, c[i], j.locked);
        } else {
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t m = j.p->fnEffectMask(j.p->maskData, &j.p->layerPos, x, y);
                if (m == 0) continue;
                sBGRA* d = j.dst->seekPixelNC(x, y);
                if (d) j.put(d, c[x - x0], m);
            }
        }
    }
}

// Tile rows [t0, t1) over dstRect, a tile at a time, so that each tile's
// rows are written one after the other.
void kernelTileRows(const SKernelJob& j, int32_t t0, int32_t t1) {
    const sRect& D = j.p->dstRect;
    const int32_t shift = j.dst->BLOCK_SHIFT, unit = j.dst->BLOCK_UNIT;
    SRowRing ring(j, unit, filterSimdLevel() >= EFilterSimd::Avx2);
    for (int32_t ty = t0; ty < t1; ++ty) {
        const int32_t y0 = std::max(ty << shift, D.y0), y1 = std::min((ty + 1) << shift, D.y1);
        for (int32_t tx = D.x0 >> shift; tx <= (D.x1 - 1) >> shift; ++tx)
            kernelBlock(j, ring, std::max(tx << shift, D.x0), std::min((tx + 1) << shift, D.x1), y0, y1);
    }
}

// ---- find edges ----

// The source rows of one block, edges repeated: a ring of three rows, one
// pixel of margin either side and a step's spare pixels.
struct SEdgeRing {
    int32_t width;
    std::vector<uint32_t> rows;
    int32_t rowOf[3] = {-1, -1, -1};
    explicit SEdgeRing(int32_t n) : width(n + 2 + kStep), rows(size_t(3) * size_t(n + 2 + kStep), 0u) {}

    // Row sy of src from column x0 - 1 on, n + 2 pixels.
    const uint32_t* row(const TMTC& src, int32_t W, int32_t sy, int32_t x0, int32_t n) {
        const int32_t slot = sy % 3;
        uint32_t* d = rows.data() + size_t(width) * size_t(slot);
        if (rowOf[slot] == sy) return d;
        rowOf[slot] = sy;
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src.seek(0, sy));
        for (int32_t i = 0; i < n + 2; ++i) d[i] = s[std::clamp(x0 - 1 + i, 0, W - 1)];
        return d;
    }
};

// 255 less a fifth of the weighted differences of each colour channel to
// the eight neighbours (sides 3, corners 2), at least 0. rows[0..2]: the
// rows above, of and below the pixels, from one pixel left of the first.
inline uint32_t edgePixel(const uint32_t* const* rows, int32_t x) {
    static constexpr int32_t wt[3][3] = {{2, 3, 2}, {3, 0, 3}, {2, 3, 2}};
    const uint32_t c = rows[1][x + 1];
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int32_t v = int32_t((c >> (8 * ch)) & 0xFF);
        int32_t sum = 0;
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 3; ++i)
                sum += wt[j][i] * std::abs(v - int32_t((rows[j][x + i] >> (8 * ch)) & 0xFF));
        out |= uint32_t(std::max(255 - sum / 5, 0)) << (8 * ch);
    }
    return out;
}

// |a - b| per byte.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i absDiff8(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// The byte differences of c to the pixels at p added to lo and hi, widened.
[[gnu::target("avx2"), gnu::always_inline]] inline void addDiff(__m256i& lo, __m256i& hi, __m256i c,
                                                                const uint32_t* p) {
    const __m256i d = absDiff8(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(d, _mm256_setzero_si256()));
    hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(d, _mm256_setzero_si256()));
}

// 255 - (3 side + 2 corner) / 5, at least 0; x / 5 is (x * 52429) >> 18 for
// every x below 2^16, and no sum passes 20 * 255.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i edgeOf(__m256i side, __m256i corner) {
    const __m256i sum =
        _mm256_add_epi16(_mm256_add_epi16(side, _mm256_slli_epi16(side, 1)), _mm256_slli_epi16(corner, 1));
    return _mm256_subs_epu16(
        _mm256_set1_epi16(255),
        _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(int16_t(52429u))), 2));
}

// The same colours, eight pixels a step, in 16-bit lanes.
[[gnu::target("avx2")]] void edgeRowAvx2(const uint32_t* const* rows, int32_t n, uint32_t* out) {
    for (int32_t x = 0; x < n; x += kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + x + 1));
        __m256i sideLo = _mm256_setzero_si256(), sideHi = sideLo, cornerLo = sideLo, cornerHi = sideLo;
        addDiff(cornerLo, cornerHi, c, rows[0] + x);
        addDiff(sideLo, sideHi, c, rows[0] + x + 1);
        addDiff(cornerLo, cornerHi, c, rows[0] + x + 2);
        addDiff(sideLo, sideHi, c, rows[1] + x);
        addDiff(sideLo, sideHi, c, rows[1] + x + 2);
        addDiff(cornerLo, cornerHi, c, rows[2] + x);
        addDiff(sideLo, sideHi, c, rows[2] + x + 1);
        addDiff(cornerLo, cornerHi, c, rows[2] + x + 2);
        // packus undoes the unpacks' order within each half.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_packus_epi16(edgeOf(sideLo, cornerLo), edgeOf(sideHi, cornerHi)));
    }
}

struct SEdgeJob {
    const sFlt4Params* p;
    const TMTC* src;
    CBlockVMTC* dst;
    int32_t W, H;
    bool fullMask, avx2;
};

// Tile rows [t0, t1) over dstRect, a tile at a time. Only the colour is
// put, alpha kept, whatever the lock.
void edgeTileRows(const SEdgeJob& j, int32_t t0, int32_t t1) {
    const sRect& D = j.p->dstRect;
    const int32_t shift = j.dst->BLOCK_SHIFT, unit = j.dst->BLOCK_UNIT;
    SEdgeRing ring(unit);
    std::vector<uint32_t> out(size_t(unit + kStep));
    for (int32_t ty = t0; ty < t1; ++ty) {
        const int32_t y0 = std::max(ty << shift, D.y0), y1 = std::min((ty + 1) << shift, D.y1);
        for (int32_t tx = D.x0 >> shift; tx <= (D.x1 - 1) >> shift; ++tx) {
            const int32_t x0 = std::max(tx << shift, D.x0), x1 = std::min((tx + 1) << shift, D.x1),
                          n = x1 - x0;
            std::fill(std::begin(ring.rowOf), std::end(ring.rowOf), -1);
            for (int32_t y = y0; y < y1; ++y) {
                const uint32_t* rows[3];
                for (int32_t r = 0; r < 3; ++r)
                    rows[r] = ring.row(*j.src, j.W, std::clamp(y - 1 + r, 0, j.H - 1), x0, n);
                if (j.avx2)
                    edgeRowAvx2(rows, n, out.data());
                else
                    for (int32_t x = 0; x < n; ++x) out[size_t(x)] = edgePixel(rows, x);
                if (j.fullMask) {
                    sBGRA* d = reinterpret_cast<sBGRA*>(j.dst->seekBlockPixel(x0, y, false));
                    for (int32_t i = 0; i < n; ++i) copyColourKeepAlpha(d + i, out[size_t(i)]);
                    continue;
                }
                for (int32_t x = x0; x < x1; ++x) {
                    const uint32_t m = j.p->fnEffectMask(j.p->maskData, &j.p->layerPos, x, y);
                    if (m == 0) continue;
                    sBGRA* d = j.dst->seekPixelNC(x, y);
                    if (d) pixelPutAlpha(d, out[size_t(x - x0)], m);
                }
            }
        }
    }
}

} // namespace

bool findEdgesRows(const sFlt4Params* p) {
    const sRect& D = p->dstRect;
    if (D.x0 >= D.x1 || D.y0 >= D.y1) return true;
    const SEdgeJob j{p,
                     p->flowTC,
                     p->layerTC,
                     p->layerTC->imageSize.x,
                     p->layerTC->imageSize.y,
                     p->fnEffectMask == fullMaskEffect,
                     filterSimdLevel() >= EFilterSimd::Avx2};
    const int32_t shift = j.dst->BLOCK_SHIFT, firstRow = D.y0 >> shift, endRow = ((D.y1 - 1) >> shift) + 1;
    if (!j.fullMask) {
        // Tiles are committed as the selected pixels are met: one thread.
        try {
            edgeTileRows(j, firstRow, endRow);
        } catch (...) {
            return false;
        }
        return true;
    }
    CBlockVMTC& img = *p->layerTC;
    for (int32_t ty = firstRow; ty < endRow; ++ty)
        for (int32_t tx = D.x0 >> shift; tx <= (D.x1 - 1) >> shift; ++tx)
            if (!img.seekPixelNC(std::max(tx << shift, D.x0), std::max(ty << shift, D.y0))) return false;
    std::atomic<bool> missed{false};
    parallelPieces(endRow - firstRow, 1, [&](int32_t a, int32_t b) {
        try {
            edgeTileRows(j, firstRow + a, firstRow + b);
        } catch (...) {
            missed.store(true);
        }
    });
    return !missed.load();
}

namespace {

// Sets sameAlpha, divide, magic and magicShift: (n * magic) >> (16 +
// magicShift) must be n / weightSum for every sum n of the bytes that is
// not negative, which is checked here for each one.
void setSameAlpha(SKernelJob& j, const int32_t* weights, int32_t cells) {
    int32_t positive = 0, negative = 0;
    for (int32_t i = 0; i < cells; ++i) (weights[i] > 0 ? positive : negative) += std::abs(weights[i]);
    j.sameAlpha = false;
    const bool box3x3 = j.box.x == -1 && j.box.y == -1 && j.box.w == 3 && j.box.h == 3;
    j.symmetric3x3 = box3x3 && weights[0] == weights[2] && weights[0] == weights[6] &&
                     weights[0] == weights[8] && weights[1] == weights[3] && weights[1] == weights[5] &&
                     weights[1] == weights[7];
    if (j.symmetric3x3) j.corner = weights[0], j.side = weights[1], j.centre = weights[4];
    if (j.weightSum <= 0 || positive * 255 > 32767 || negative * 255 > 32768) return;
    const uint32_t d = uint32_t(j.weightSum), top = uint32_t(positive) * 255;
    j.divide = d != 1;
    if (!j.divide) {
        j.sameAlpha = true;
        return;
    }
    for (int32_t s = 0; s < 16 && !j.sameAlpha; ++s) {
        const uint64_t m = ((uint64_t(1) << (16 + s)) + d - 1) / d;
        if (m > 0xFFFF) break;
        bool exact = true;
        // q and r: v / d and v % d, kept without dividing.
        for (uint32_t v = 0, q = 0, r = 0; v <= top && exact; ++v) {
            exact = ((uint64_t(v) * m) >> (16 + s)) == q;
            if (++r == d) r = 0, ++q;
        }
        if (exact) j.sameAlpha = true, j.magic = uint16_t(m), j.magicShift = s;
    }
}

} // namespace

bool kernelAlphaRows(const sFlt4Params* p, const int32_t* weights, const sBox& box, int32_t offset) {
    if (offset != 0 || box.w < 1 || box.h < 1 || box.w > kMaxSide || box.h > kMaxSide || box.x > 0 ||
        box.y > 0 || box.x + box.w <= 0 || box.y + box.h <= 0)
        return false;
    const sRect& D = p->dstRect;
    if (D.x0 >= D.x1 || D.y0 >= D.y1) return false;
    SKernelJob j{};
    j.p = p;
    j.src = p->flowTC;
    j.dst = p->layerTC;
    j.W = p->layerTC->imageSize.x, j.H = p->layerTC->imageSize.y;
    j.box = box;
    int64_t sum = 0, sumAbs = 0;
    const int32_t cells = box.w * box.h;
    for (int32_t i = 0; i < cells; ++i) {
        const int32_t k = weights[i];
        sum += k;
        sumAbs += k < 0 ? -int64_t(k) : int64_t(k);
    }
    // Sums that could pass 2^30 (for the vector quotient's remainder) are
    // left to the per-pixel form's 64 bits.
    if (sum == 0 || sumAbs * 255 * 255 >= (int64_t(1) << 30)) return false;
    for (int32_t i = 0; i < cells; ++i) {
        const int32_t k = weights[i];
        if (k == 0) continue;
        bool seen = false;
        for (int32_t g = 0; g < j.groupCount; ++g) seen = seen || j.groupWeight[g] == k;
        if (seen) continue;
        for (int32_t t = i; t < cells; ++t)
            if (weights[t] == k) j.tapRow[j.tapCount] = t / box.w, j.tapCol[j.tapCount++] = t % box.w;
        j.groupWeight[j.groupCount] = k;
        j.groupEnd[j.groupCount++] = j.tapCount;
    }
    j.weightSum = int32_t(sum);
    setSameAlpha(j, weights, cells);
    j.locked = p->layerPrt;
    j.put = p->layerPrt ? pixelPutAlpha : putPixelMixAlpha;
    j.fullMask = p->fnEffectMask == fullMaskEffect;
    if (!j.fullMask) {
        // Tiles are committed as the selected pixels are met, which only
        // one thread may do. The buffers are had before any pixel is put.
        try {
            kernelTileRows(j, D.y0 >> j.dst->BLOCK_SHIFT, ((D.y1 - 1) >> j.dst->BLOCK_SHIFT) + 1);
        } catch (...) {
            return false;
        }
        return true;
    }
    CBlockVMTC& img = *p->layerTC;
    const int32_t shift = img.BLOCK_SHIFT;
    for (int32_t ty = D.y0 >> shift; ty <= (D.y1 - 1) >> shift; ++ty)
        for (int32_t tx = D.x0 >> shift; tx <= (D.x1 - 1) >> shift; ++tx)
            if (!img.seekPixelNC(std::max(tx << shift, D.x0), std::max(ty << shift, D.y0))) return false;
    // A piece whose buffers cannot be had writes nothing and the whole is
    // left to the per-pixel form: it reads the unfiltered copy, never the
    // layer, so the rows already put come out the same again.
    std::atomic<bool> missed{false};
    const int32_t firstRow = D.y0 >> shift;
    parallelPieces(((D.y1 - 1) >> shift) + 1 - firstRow, 1, [&](int32_t a, int32_t b) {
        try {
            kernelTileRows(j, firstRow + a, firstRow + b);
        } catch (...) {
            missed.store(true);
        }
    });
    return !missed.load();
}
