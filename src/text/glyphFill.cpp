// Glyph masks: outlines flattened into segments and filled by a crossing
// scan over a supersampled grid. The result must be the same bytes on every
// run and machine, since masks are made again from stored outlines when a
// drawing is opened or replayed.

// GCC 12 sees the deliberately undefined source of the AVX-512 intrinsics
// inside its own headers as (maybe) uninitialised once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <cpuid.h>
#include <immintrin.h>

#include "text/fontDraw.h"
#include "text/glyphFill.h"

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// Halves are split until the curve's midpoint lies within a subsample of
// the chord's. The depth bound only matters for curves no font gives
// (points far outside the mask); they end as chords.
//
// Points are held as (x, y) pairs, two to a vector: each lane does the
// scalar arithmetic of one coordinate of B(t) = u^3 P0 + 3u^2 t P1 +
// 3u t^2 P2 + t^3 P3, in that order and without contraction, so the
// segments are the same floats as one coordinate at a time would give;
// stored outlines depend on that.
struct TFlattener {
    __m128 p0, p1, p2, p3; // the curve's points, each (x, y, x, y)
    __m128 lim;            // (maxX, maxY, maxX, maxY)
    std::vector<SApproximateCurve>& out;

    TFlattener(float maxX, float maxY, std::vector<SApproximateCurve>& o)
        : p0(), p1(), p2(), p3(), lim(_mm_setr_ps(maxX, maxY, maxX, maxY)), out(o) {}

    static __m128 pair(const sFPos& p) { return _mm_setr_ps(p.x, p.y, p.x, p.y); }
    void start(const TCubicBezierCurve& c) {
        p0 = pair(c.startPoint);
        p1 = pair(c.controlPointS);
        p2 = pair(c.controlPointE);
        p3 = pair(c.endPoint);
    }
    // The points at t and at v: (x(t), y(t), x(v), y(v)).
    __m128 at(float t, float v) const {
        const __m128 T = _mm_setr_ps(t, t, v, v);
        const __m128 U = _mm_sub_ps(_mm_set1_ps(1.0f), T);
        const __m128 three = _mm_set1_ps(3.0f);
        const __m128 a = _mm_mul_ps(_mm_mul_ps(U, U), U);
        const __m128 b = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, U), U), T);
        const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, U), T), T);
        const __m128 e = _mm_mul_ps(_mm_mul_ps(T, T), T);
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, p0), _mm_mul_ps(b, p1)), _mm_mul_ps(d, p2)),
                          _mm_mul_ps(e, p3));
    }
    // The segment from the low pair of ends to its high pair, held inside
    // the space; written so that a NaN ends inside it as well.
    [[gnu::always_inline]] void emit(__m128 ends) {
        const __m128 held = _mm_and_ps(_mm_cmpgt_ps(ends, _mm_setzero_ps()), _mm_min_ps(ends, lim));
        out.emplace_back();
        _mm_storeu_ps(&out.back().startPoint.x, held);
    }
    void line(const sFPos& a, const sFPos& z) { emit(_mm_setr_ps(a.x, a.y, z.x, z.y)); }

    // The piece from t0 to t1 whose ends and midpoint are in the low lanes
    // of a, m and z: each point is computed once.
    void split(float t0, float t1, __m128 a, __m128 m, __m128 z, int depth) {
        const float tm = (t0 + t1) / 2.0f;
        const __m128 q = at((t0 + tm) / 2.0f, (tm + t1) / 2.0f);
        const __m128 from = _mm_movelh_ps(a, m), to = _mm_movelh_ps(m, z);
        // (a + z) / 2 - q for both halves; halving is exact either way.
        const __m128 off = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(from, to), _mm_set1_ps(0.5f)), q);
        alignas(16) float sq[4];
        _mm_store_ps(sq, _mm_mul_ps(off, off));
        if (sq[0] + sq[1] < 1.0f || depth >= 24)
            emit(from);
        else
            split(t0, tm, a, q, m, depth + 1);
        if (sq[2] + sq[3] < 1.0f || depth >= 24)
            emit(to);
        else
            split(tm, t1, m, _mm_movehl_ps(q, q), z, depth + 1);
    }
    void curve(const TCubicBezierCurve& c) {
        start(c);
        const __m128 am = at(0.0f, 0.5f);
        split(0.0f, 1.0f, am, _mm_movehl_ps(am, am), at(1.0f, 1.0f), 0);
    }
};

constexpr uint64_t kMaxCrossings = uint64_t(1) << 25;
constexpr int64_t kMaxMaskPixels = int64_t(1) << 23;
constexpr int64_t kMaxScanRows = int64_t(1) << 17;

// One segment on the subsample grid, as the scan walks it upwards row by
// row. Its ends are rounded into the grid and ordered by x (the start first
// when the x values are equal); it crosses each row from its lowest to
// last once, at x, or, as a single point, its row twice (up, then down).
//
// The crossings are those of a stepping line walk from the left end with
// doubled error terms (an exact half steps): along the longer axis, the
// shorter one steps whenever the error reaches half a unit. The error stays
// within half a unit either side, so the number of steps after n moves has
// a closed form:
// - rows the longer axis (|dy| > |dx|): crossing i (from the left end) sits
//   at x0 + floor((2 i |dx| + |dy|) / (2 |dy|));
// - columns the longer axis: the j-th row step (from 1) happens on move
//   ceil((2 j - 1) |dx| / (2 |dy|)), the crossing at x0 plus that less one,
//   so there are exactly |dy| of them.
// Both are x = base + floor(num / den) with num moving by a fixed amount
// per row, kept here as x and a remainder in [0, den).
struct TEdge {
    int32_t x;
    uint32_t idx; // the segment's place: crossings at one x keep that order
    uint32_t rem, den, dr;
    int32_t dq;
    int32_t last;      // the last row crossed
    int32_t dir;       // +1 running upwards, -1 downwards, 0 a point
    int32_t until = 0; // the last row of its run of segments in one direction, once in the table
};

// A segment as the small-glyph scan walks it: from its left end, row by
// row up or down, x = x0 + floor(num / den) with num moving by a fixed
// amount per row (kept as x and a remainder), as for the ordered table.
struct TSmallEdge {
    int32_t x, from, step, n; // the first row, +1 or -1, the rows crossed
    uint32_t rem, dr, den;
    int32_t dq, dir; // dir 0: a point, on row from
    uint32_t idx;    // the segment's place: crossings at one x keep that order
    // The eight-row scans' walks only: the words of 64 subsamples its
    // crossings fall in (they lie between its rounded ends), the first in
    // the low half, the last in the high.
    int32_t words = 0;
};

// A segment as the eight-rows-at-once scan walks it: it crosses rows lo to
// hi, row r at x + floor(f(r) / den) with f(r) = f0 + (r - (lo & ~7)) df,
// the numerator of the walk above (from the left end; an exact integer
// below 2^31 on the rows crossed) taken from the first row of lo's block.
// words: the first and last 64-subsample words its crossings fall in, in
// the low and high halves. dir 0: a point, on row lo.
struct alignas(32) TLaneEdge {
    int32_t x, lo, hi, dir, words, f0, df, den;
};

// Reused across glyphs (one set per thread): typing renders one glyph at a
// time and should not go to the allocator for every one.
struct TScanScratch {
    std::vector<TEdge> edges;    // by segment
    std::vector<int32_t> lowest; // each edge's lowest row
    std::vector<uint32_t> succ;  // the edge taking an edge's place after its last row, or kNoEdge
    std::vector<uint32_t> byRow; // the edges by lowest row, then segment
    std::vector<TEdge> active;   // the edges crossing the row, by x, at its front
    std::vector<uint8_t> roles;  // the steps each active edge adds, kOpens and kCloses
    std::vector<int32_t> bias;   // 1 where an edge must lie right of the one before to stay in order
    std::vector<TEdge> saved;    // the active edges at the start of a run of rows
    std::vector<int32_t> run;    // each active edge's places on a run of rows, kRun apiece
    std::vector<int64_t> acc;    // the sums of steps of the mask rows being counted, by pixel
    std::vector<uint64_t> marks; // which of those pixels have steps, a bit each
    bool clean = true;           // acc and marks are all zero
    // Small glyphs: each subsample row's crossings as bits, those running
    // up and those running down, the rows with a point (which bits cannot
    // show) and the change in the number of crossings from row to row. All
    // zero between glyphs.
    std::vector<uint64_t> ups, downs;
    std::vector<uint8_t> tangled;
    std::vector<int32_t> crossings;
    // Eight rows at once on wide glyphs: the words of each mask row that
    // may hold crossings, a bit each (all others hold none).
    std::vector<uint64_t> touched;
    std::vector<TSmallEdge> small;
    std::vector<std::pair<uint64_t, int32_t>> ordered; // one row's crossings in order
    // Eight rows at once: the walks as the scan takes them, each with the
    // reciprocal of its den rounded up, and their lowest rows and spans
    // apart (laneStride apiece), which finding a row's edges eight at a
    // time reads.
    std::vector<TLaneEdge> laneEdges;
    std::vector<double> laneInv;
    std::vector<int32_t> laneRows;
    size_t laneStride = 0, laneCount = 0;

    // A hostile outline may have made these huge: let them go again. The
    // cells of eight rows at once keep room for a glyph at 200 points.
    void trim() {
        constexpr size_t kKeep = size_t(1) << 16, kKeepCells = size_t(1) << 17;
        if (edges.capacity() > kKeep || roles.capacity() > kKeep || acc.capacity() > kKeep) {
            std::vector<TEdge>().swap(edges);
            std::vector<int32_t>().swap(lowest);
            std::vector<uint32_t>().swap(succ);
            std::vector<uint32_t>().swap(byRow);
            std::vector<TEdge>().swap(active);
            std::vector<uint8_t>().swap(roles);
            std::vector<int32_t>().swap(bias);
            std::vector<TEdge>().swap(saved);
            std::vector<int32_t>().swap(run);
            std::vector<int64_t>().swap(acc);
            std::vector<uint64_t>().swap(marks);
        }
        if (ups.capacity() > kKeepCells || small.capacity() > kKeep || ordered.capacity() > kKeep ||
            laneInv.capacity() > kKeep) {
            std::vector<std::pair<uint64_t, int32_t>>().swap(ordered);
            std::vector<uint64_t>().swap(ups);
            std::vector<uint64_t>().swap(downs);
            std::vector<uint8_t>().swap(tangled);
            std::vector<uint64_t>().swap(touched);
            std::vector<int32_t>().swap(crossings);
            std::vector<TSmallEdge>().swap(small);
            std::vector<TLaneEdge>().swap(laneEdges);
            std::vector<int32_t>().swap(laneRows);
            std::vector<double>().swap(laneInv);
        }
    }
};

constexpr uint32_t kNoEdge = UINT32_MAX;

TScanScratch& scanScratch() {
    thread_local TScanScratch s;
    return s;
}

// A segment's ends rounded into the grid, the left one first.
struct TEnds {
    int32_t x0, y0, x1, y1;
};

inline TEnds roundEnds(const SApproximateCurve& seg, int32_t W, int32_t H) {
    static_assert(sizeof(SApproximateCurve) == 4 * sizeof(float));
    // All four coordinates rounded at once: held in the grid first (a NaN
    // to 0), then rounded half to even by the conversion, as Round does.
    const __m128 hi = _mm_setr_ps(float(W - 1), float(H - 1), float(W - 1), float(H - 1));
    const __m128 v = _mm_loadu_ps(&seg.startPoint.x);
    alignas(16) int32_t q[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(q),
                    _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(hi, v), _mm_setzero_ps())));
    const bool swap = seg.endPoint.x < seg.startPoint.x;
    int32_t x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3];
    if (swap) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // A NaN x (a stored outline) orders as neither end but is held to 0:
    // the ends are put in order again, or the walk would step out of the
    // grid.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1};
}

// Sets e from seg and its lowest row in lo; false when the segment crosses
// no row. rows is the number of rows between its ends either way.
bool makeEdge(const SApproximateCurve& seg, int32_t W, int32_t H, TEdge& e, int32_t& lo, uint32_t& rows) {
    const auto [x0, y0, x1, y1] = roundEnds(seg, W, H);
    const uint64_t adx = uint64_t(x1 - x0), ady = uint64_t(std::abs(y1 - y0)); // x1 >= x0
    rows = uint32_t(ady);
    if (ady <= adx && x0 == x1) {
        // A point: it opens and closes a span on its own subsample.
        e = {x0, 0, 0, 1, 0, 0, y0, 0, 0};
        lo = y0;
        return true;
    }
    if (ady == 0) return false;
    // A segment whose direction cannot be told (a NaN end in a stored
    // outline) neither opens nor closes a span: it adds nothing.
    if (!(seg.endPoint.y < seg.startPoint.y) && !(seg.endPoint.y > seg.startPoint.y)) return false;
    e.dir = seg.endPoint.y < seg.startPoint.y ? 1 : -1;
    const uint64_t den = 2 * ady, inc = 2 * adx;
    int32_t base;
    uint64_t num;
    if (ady > adx) {
        base = x0;
        num = ady;
    } else {
        // ceil(n / d) as floor((n + d - 1) / d).
        base = x0 - 1;
        num = adx + den - 1;
    }
    e.den = uint32_t(den);
    if (y1 > y0) {
        // Rising to the right: the left end's row first.
        lo = y0;
        e.last = y1 - 1;
        e.dq = inc < den ? 0 : int32_t(uint32_t(inc) / uint32_t(den));
        e.dr = uint32_t(inc) - uint32_t(e.dq) * uint32_t(den);
    } else {
        // Falling to the right: the lowest row is the last one stepped to.
        lo = y1;
        e.last = y0 - 1;
        num += (ady - 1) * inc;
        // num - inc = num + (den * back - inc) - den * back
        const uint64_t back = inc == 0     ? 0
                              : inc <= den ? 1
                                           : (uint32_t(inc) + uint32_t(den) - 1) / uint32_t(den);
        e.dq = -int32_t(back);
        e.dr = uint32_t(den * back - inc);
    }
    // The divisions are the costly part of setting up a short segment:
    // one that starts within a step, the common case, needs none.
    if (num < den) {
        e.x = base;
        e.rem = uint32_t(num);
    } else if (num <= UINT32_MAX) {
        e.x = base + int32_t(uint32_t(num) / uint32_t(den));
        e.rem = uint32_t(num) % uint32_t(den);
    } else {
        e.x = base + int32_t(num / den);
        e.rem = uint32_t(num % den);
    }
    return true;
}

uint64_t keyOf(const TEdge& e) {
    return uint64_t(uint32_t(e.x)) << 32 | e.idx;
}

// Orders the edges by x, then by segment. The list is nearly in order from
// the row before: an insertion sort, unless it finds the list far out of
// order (a hostile outline), which a full sort handles in bounded time.
[[gnu::noinline]] void sortActiveFrom(TEdge* b, TEdge* i, TEdge* e) {
    const size_t n = size_t(e - b);
    size_t moves = 0;
    for (; i < e; ++i) {
        if (keyOf(*(i - 1)) <= keyOf(*i)) continue;
        const TEdge v = *i;
        const uint64_t kv = keyOf(v);
        TEdge* j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j > b && keyOf(*(j - 1)) > kv);
        *j = v;
        moves += size_t(i - j);
        if (moves > 8 * n + 64) {
            std::sort(b, e, [](const TEdge& p, const TEdge& q) { return keyOf(p) < keyOf(q); });
            return;
        }
    }
}

// Mostly the list is in order already: that is checked here, in line.
inline void sortActive(TEdge* b, TEdge* e) {
    for (TEdge* i = b + 1; i < e; ++i)
        if (keyOf(*(i - 1)) > keyOf(*i)) {
            sortActiveFrom(b, i, e);
            return;
        }
}

// Counts per mask pixel, from the steps of each subsample row: every span
// from xa to xb is a step up at xa and down after xb. A step at subsample X
// adds s - X mod s to its pixel and s to every pixel after. Both go into one
// 64-bit sum per pixel, the first in the low half and the number of steps
// in the high half (a step down borrows from it, which the flush undoes), so
// a step is a single addition; the flush then runs once per mask row. The
// counts wrap as unsigned sums; only the totals matter. A step past the last
// subsample lands in a spare pixel.
//
// Which crossings open or close a span depends only on the order of the
// edges and their directions, so it is worked out again only when the order
// changes or an edge comes or goes. In between, the scan takes runs of rows:
// each edge steps through the run on its own (moving on to the next segment
// of its outline where that runs on in the same direction), the order is
// checked on every row of it, and each edge that opens or closes spans adds
// its steps for the rows still in order, summed while they stay in one
// pixel. A run that finds the order broken is cut there and the edges put
// back to that row.
enum : uint8_t { kOpens = 1, kCloses = 2 };
// The most rows a run takes, and the places kept per edge for one: each of
// its rows and where the edge is after them, rounded up to whole vectors.
// A run's rows from the second on are bits of one 64-bit word.
constexpr int32_t kLongest = 56;
constexpr int32_t kRun = 64;
// Mask rows whose sums are kept at once: as many as a run can span at 2^K
// subsamples a pixel, rounded up to a power of two. No more than that, so
// that the sums a scan touches stay in the first-level cache when a glyph
// is wide.
template <int K> constexpr int32_t kRing = K == 3 ? 8 : 16;
template <int K> constexpr bool runFitsRing = (kLongest - 1 + (1 << K) - 1) / (1 << K) + 1 <= kRing<K>;
static_assert(runFitsRing<3> && runFitsRing<2>);

// The steps each active edge (in order) adds on every row until the order
// changes: the spans run from where the winding leaves zero to where it
// comes back, each end's subsample inside. A point opens and closes a span
// on its own subsample. A span left open at the row's end counts nothing.
void findRoles(const TEdge* b, const TEdge* e, uint8_t* roles, int32_t* bias) {
    for (const TEdge* i = b; i < e; ++i) bias[i - b] = i > b && (i - 1)->idx > i->idx ? 1 : 0;
    int32_t sum = 0;
    uint8_t* lastOpen = nullptr;
    for (const TEdge* i = b; i < e; ++i, ++roles) {
        const int32_t dir = i->dir;
        uint8_t role = 0;
        if (dir != 0) [[likely]] {
            if (sum == 0) {
                role = kOpens;
                lastOpen = roles;
            } else if (sum + dir == 0) {
                role = kCloses;
            }
            sum += dir;
        } else if (sum == 0 || sum == -1) {
            // Alone, a span of its own; inside a span wound the other way,
            // it ends that span and starts another on the same subsample.
            role = kOpens | kCloses;
            lastOpen = roles;
        }
        *roles = role;
    }
    if (sum != 0) *lastOpen &= uint8_t(~kOpens);
}

// An edge's places on n rows from its own, into row (rounded up to whole
// vectors: row has room for that). Row k lies at
// x + k dq + floor((rem + k dr) / den): the rows are independent of each
// other, so they are worked out four at a time rather than each waiting for
// the carry of the one before. With den at most 2^18 (an edge spanning no
// more rows than a mask the renderer accepts) the numerators stay below
// 2^24, as a run is at most kRun rows and rem, dr < den, and the products of
// the even den below 2^25, so the floats hold them all exactly; the
// quotient from the reciprocal is off by at most one, and put right by
// comparing products.
inline void walkRows(const TEdge& g, int32_t* row, int32_t n) {
    if (n < 16 || g.den > (1u << 18)) {
        // A few rows (the short segments of a small glyph): one at a time
        // costs less than setting up the vectors. An edge longer than any
        // the renderer accepts, from a direct caller, takes this way too.
        int32_t x = g.x;
        uint32_t rem = g.rem;
        for (int32_t k = 0; k < n; ++k) {
            row[k] = x;
            const uint32_t v = rem + g.dr;
            const bool carry = v >= g.den;
            x += g.dq + int32_t(carry);
            rem = carry ? v - g.den : v;
        }
        return;
    }
    const float den = float(g.den);
    const __m128 denV = _mm_set1_ps(den), inv = _mm_set1_ps(1.0f / den);
    const int32_t dr = int32_t(g.dr), dq = g.dq;
    __m128i num =
        _mm_setr_epi32(int32_t(g.rem), int32_t(g.rem) + dr, int32_t(g.rem) + 2 * dr, int32_t(g.rem) + 3 * dr);
    __m128i base = _mm_setr_epi32(g.x, g.x + dq, g.x + 2 * dq, g.x + 3 * dq);
    const __m128i numStep = _mm_set1_epi32(4 * dr), baseStep = _mm_set1_epi32(4 * dq);
    for (int32_t k = 0; k < n; k += 4) {
        const __m128 f = _mm_cvtepi32_ps(num);
        const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(f, inv));
        const __m128 prod = _mm_mul_ps(_mm_cvtepi32_ps(q), denV);
        // -1 where q is one too many, +1 where one too few.
        const __m128i over = _mm_castps_si128(_mm_cmpgt_ps(prod, f));
        const __m128i under = _mm_castps_si128(_mm_cmple_ps(_mm_add_ps(prod, denV), f));
        const __m128i x = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(base, q), over), under);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), x);
        num = _mm_add_epi32(num, numStep);
        base = _mm_add_epi32(base, baseStep);
    }
}

// Where the processor has AVX2 and BMI2, the ordered table runs compiled for
// them (the compiler's own choice of three-operand vectors, and shifts and
// bit scans that leave the flags alone, shortens its loops) and walks and
// checks eight rows at a time. The operations on each row, and so the
// results, are the same.
#define ZUL_WIDE_SCAN __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

std::atomic<bool> gWideScan{true};

// Leading-zero counts are told by the extended leaf's ABM bit: not every
// compiler's feature query knows the name.
bool hasLzcnt() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
}

bool hasWideScan() {
    static const bool has = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
                            __builtin_cpu_supports("bmi") != 0 && hasLzcnt() &&
                            __builtin_cpu_supports("popcnt") != 0;
    return has && gWideScan.load(std::memory_order_relaxed);
}

// walkRows eight rows at a time, rounded up to eight: an edge's places on a
// run end at most eight past its last row, which its kRun places hold.
static_assert(kLongest + 1 + 7 <= kRun);
ZUL_WIDE_SCAN inline void walkRowsWide(const TEdge& g, int32_t* row, int32_t n) {
    if (n < 16 || g.den > (1u << 18)) {
        walkRows(g, row, n);
        return;
    }
    const float den = float(g.den);
    const __m256 denV = _mm256_set1_ps(den), inv = _mm256_set1_ps(1.0f / den);
    const int32_t dr = int32_t(g.dr), dq = g.dq;
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i num =
        _mm256_add_epi32(_mm256_set1_epi32(int32_t(g.rem)), _mm256_mullo_epi32(k, _mm256_set1_epi32(dr)));
    __m256i base = _mm256_add_epi32(_mm256_set1_epi32(g.x), _mm256_mullo_epi32(k, _mm256_set1_epi32(dq)));
    const __m256i numStep = _mm256_set1_epi32(8 * dr), baseStep = _mm256_set1_epi32(8 * dq);
    for (int32_t t = 0; t < n; t += 8) {
        const __m256 f = _mm256_cvtepi32_ps(num);
        const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(f, inv));
        const __m256 prod = _mm256_mul_ps(_mm256_cvtepi32_ps(q), denV);
        const __m256i over = _mm256_castps_si256(_mm256_cmp_ps(prod, f, _CMP_GT_OQ));
        const __m256i under = _mm256_castps_si256(_mm256_cmp_ps(_mm256_add_ps(prod, denV), f, _CMP_LE_OQ));
        const __m256i x = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(base, q), over), under);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + t), x);
        num = _mm256_add_epi32(num, numStep);
        base = _mm256_add_epi32(base, baseStep);
    }
}

// memset for the short runs between a mask row's steps (a stroke's width),
// without the call: stores that may overlap each other but not the ends.
ZUL_WIDE_SCAN inline void fillRunWide(uint8_t* p, uint8_t v, size_t n) {
    if (n >= 32) {
        const __m256i b = _mm256_set1_epi8(char(v));
        for (size_t i = 0; i + 32 < n; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 32), b);
    } else if (n >= 16) {
        const __m128i b = _mm_set1_epi8(char(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), b);
    } else if (n >= 8) {
        const uint64_t b = uint64_t(v) * 0x0101010101010101ull;
        std::memcpy(p, &b, 8);
        std::memcpy(p + n - 8, &b, 8);
    } else if (n >= 4) {
        const uint32_t b = uint32_t(v) * 0x01010101u;
        std::memcpy(p, &b, 4);
        std::memcpy(p + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i) p[i] = v;
    }
}

// fillRunWide without AVX2, for the plain table: the same bytes.
inline void fillRun(uint8_t* p, uint8_t v, size_t n) {
    if (n >= 16) {
        const __m128i b = _mm_set1_epi8(char(v));
        for (size_t i = 0; i + 16 < n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), b);
    } else if (n >= 8) {
        const uint64_t b = uint64_t(v) * 0x0101010101010101ull;
        std::memcpy(p, &b, 8);
        std::memcpy(p + n - 8, &b, 8);
    } else if (n >= 4) {
        const uint32_t b = uint32_t(v) * 0x01010101u;
        std::memcpy(p, &b, 4);
        std::memcpy(p + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i) p[i] = v;
    }
}

// The rows 0 to len (as bits) on which an edge of the run lies left of the
// one before it, less its bias; eight rows a compare.
ZUL_WIDE_SCAN inline uint64_t outOfOrderWide(const int32_t* xs, const int32_t* biasOf, uint32_t n,
                                             int32_t len) {
    uint64_t bad = 0;
    for (uint32_t i = 1; i < n; ++i) {
        const int32_t* p = xs + (i - 1) * kRun;
        const int32_t* q = xs + i * kRun;
        const __m256i bias = _mm256_set1_epi32(biasOf[i]);
        for (int32_t t = 0; t <= len; t += 8) {
            const __m256i before =
                _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + t)), bias);
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + t));
            bad |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(before, x)))))
                   << t;
        }
    }
    return bad;
}

template <int K, bool Wide> void scanRows(TScanScratch& sc, TChannel& mask) {
    constexpr uint32_t full = 1u << K, low = full - 1;
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    // A run of rows spans a few mask rows: each has its sums in a ring
    // until the scan has passed it.
    const size_t stride = size_t(w) + 1, words = size_t(w) / 64 + 1;
    // The flush leaves every sum and mark it reads at zero, and a scan
    // flushes every row it counts: they are cleared afresh only when a scan
    // did not finish.
    if (!sc.clean) {
        sc.acc.assign(sc.acc.size(), 0);
        sc.marks.assign(sc.marks.size(), 0);
    }
    sc.clean = false;
    if (sc.acc.size() < stride * kRing<K>) sc.acc.resize(stride * kRing<K>, 0);
    if (sc.marks.size() < words * kRing<K>) sc.marks.resize(words * kRing<K>, 0);
    // A step up at X adds step[X mod s] to its pixel's sum.
    int64_t step[full];
    int64_t stepDown[full];
    for (uint32_t j = 0; j < full; ++j) {
        step[j] = (int64_t(1) << 32) + int64_t(full - j);
        stepDown[j] = -step[j];
    }
    const auto value = [](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255) >> (2 * K))); };
    // Count rows run upwards, mask rows downwards. Pixels without a count
    // stay as zeroed. The pixels of a mask row that have steps are
    // marked; the marks of a row are few words, read whole.
    const auto flush = [&](int32_t py) {
        const int32_t slot = py & (kRing<K> - 1);
        int64_t* const acc = sc.acc.data() + size_t(slot) * stride;
        uint64_t* const mk = sc.marks.data() + size_t(slot) * words;
        uint8_t* m = mask.seek(0, h - 1 - py);
        uint32_t inside = 0;
        // Only the pixels with steps need a sum of their own; the runs
        // between them keep the count they start with.
        int32_t from = 0; // the first pixel not written yet
        for (int32_t word = 0; word < int32_t(words); ++word) {
            uint64_t bits = mk[word];
            mk[word] = 0;
            while (bits) {
                const int32_t x = word * 64 + std::countr_zero(bits);
                bits &= bits - 1;
                if (inside != 0 && x > from) {
                    if constexpr (Wide)
                        fillRunWide(m + from, value(inside), size_t(std::min(x, w) - from));
                    else
                        fillRun(m + from, value(inside), size_t(std::min(x, w) - from));
                }
                const int64_t a = acc[x];
                acc[x] = 0;
                if (x >= w) {
                    // The spare pixel ends the run before it.
                    from = w;
                    continue;
                }
                const int32_t c = int32_t(uint32_t(uint64_t(a)));
                m[x] = value(uint32_t(c) + inside);
                inside += uint32_t(uint64_t(a - c) >> 32) << K;
                from = x + 1;
            }
        }
    };

    // Room for every edge at once, so that adding one never reallocates.
    sc.active.resize(sc.edges.size());
    TEdge* const b = sc.active.data();
    // What each active edge needs on a run of rows, grown as the table
    // does: a hostile outline may have far more edges than are ever active.
    int32_t* biasOf = nullptr;
    TEdge* saved = nullptr;
    int32_t* xs = nullptr;
    uint8_t* roles = nullptr;
    const auto room = [&](size_t n) {
        if (sc.roles.size() < n || !roles) {
            const size_t m = std::max({n, sc.roles.size(), size_t(64)});
            sc.roles.resize(m);
            sc.bias.resize(m);
            sc.saved.resize(m);
            sc.run.resize(m * kRun);
        }
        roles = sc.roles.data();
        biasOf = sc.bias.data();
        saved = sc.saved.data();
        xs = sc.run.data();
    };
    room(0);
    int32_t spare[kRun];
    TEdge* e = b; // the end of the active edges
    const TEdge* edges = sc.edges.data();
    const uint32_t* succ = sc.succ.data();
    const uint32_t* byRow = sc.byRow.data();
    const int32_t* lowest = sc.lowest.data();
    const size_t nEntering = sc.byRow.size();
    size_t next = 0;
    int32_t r = sc.lowest[byRow[0]];
    int32_t py = r >> K;          // the lowest mask row not yet written
    int32_t firstEnd = INT32_MAX; // the first row an active edge's run ends on
    bool changed = true;          // the order or the set of edges
    int32_t runCap = kLongest;    // the most rows a run may take
    // Steps g through count rows from r, keeping its place on each and
    // after them in row; within its run it moves on to the next segment.
    const auto stepEdge = [&](TEdge& g, int32_t from, int32_t count, int32_t* row) {
        // The row it hands on after, if within its run.
        int32_t handAt = g.last != g.until ? g.last - from : -1;
        int32_t t = 0;
        while (handAt >= 0 && handAt < count) {
            if constexpr (Wide)
                walkRowsWide(g, row + t, handAt - t + 1);
            else
                walkRows(g, row + t, handAt - t + 1);
            g = edges[succ[g.idx]];
            t = handAt + 1;
            handAt = g.last != g.until ? g.last - from : -1;
        }
        // Its places to the end of the run and the one after it.
        const int32_t n = count - t;
        if constexpr (Wide)
            walkRowsWide(g, row + t, n + 1);
        else
            walkRows(g, row + t, n + 1);
        const int32_t x = row[count];
        g.rem = uint32_t(g.rem + uint32_t(n) * g.dr - uint32_t(x - g.x - n * g.dq) * g.den);
        g.x = x;
    };
    for (;;) {
        if (e == b) {
            if (next == nEntering) break;
            r = std::max(r, sc.lowest[byRow[next]]); // past rows nothing crosses
        }
        for (; py < (r >> K); ++py) flush(py);
        if (next < nEntering && lowest[byRow[next]] <= r) {
            changed = true;
            for (; next < nEntering && lowest[byRow[next]] <= r; ++next) {
                *e = edges[byRow[next]];
                firstEnd = std::min(firstEnd, e->until);
                ++e;
            }
            if (sc.roles.size() < size_t(e - b)) room(2 * size_t(e - b));
        }
        if (changed) {
            sortActive(b, e);
            findRoles(b, e, roles, biasOf);
            changed = false;
        }
        // A run of rows with the same edges, up to the next that enters
        // or the first whose run of segments ends.
        const uint32_t n = uint32_t(e - b);
        const int32_t nextEnter = next < nEntering ? sc.lowest[byRow[next]] : INT32_MAX;
        const int32_t len = std::min({runCap, nextEnter - r, firstEnd + 1 - r});
        for (uint32_t i = 0; i < n; ++i) saved[i] = b[i];
        for (uint32_t i = 0; i < n; ++i) stepEdge(b[i], r, len, xs + i * kRun);
        // Rows on which an edge lies left of the one before it, or on it
        // with an earlier segment, from the second on. Which of two edges
        // has the earlier segment holds through their runs: a run is a
        // stretch of consecutive segments, and no segment is in two.
        uint64_t bad = 0;
        if constexpr (Wide) {
            bad = outOfOrderWide(xs, biasOf, n, len);
        } else {
            for (uint32_t i = 1; i < n; ++i) {
                const int32_t* p = xs + (i - 1) * kRun;
                const int32_t* q = xs + i * kRun;
                const __m128i bias = _mm_set1_epi32(biasOf[i]);
                for (int32_t t = 0; t <= len; t += 4) {
                    const __m128i before =
                        _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t)), bias);
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + t));
                    bad |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(before, x)))) << t;
                }
            }
        }
        bad &= (uint64_t(2) << len) - 2u;
        int32_t rows = len;
        // Runs lengthen while the order holds and shorten when it breaks,
        // so that edges crossing on every row (a hostile outline) cost
        // little more than stepping row by row.
        runCap = std::min(kLongest, runCap * 2);
        if (bad) {
            changed = true;
            rows = std::countr_zero(bad);
            if (rows < len) {
                runCap = rows;
                // The order breaks inside the run: the edges go back to
                // where they are on that row.
                for (uint32_t i = 0; i < n; ++i) b[i] = saved[i];
                for (uint32_t i = 0; i < n; ++i) stepEdge(b[i], r, rows, spare);
            }
        }
        // Each edge's steps, summed while they stay in one pixel.
        const auto put = [&](int32_t row, uint32_t px, int64_t sum) {
            const int32_t slot = row >> K & (kRing<K> - 1);
            sc.acc[size_t(slot) * stride + px] += sum;
            sc.marks[size_t(slot) * words + (px >> 6)] |= uint64_t(1) << (px & 63);
        };
        const auto add = [&](const int32_t* row, uint32_t off, const int64_t* tbl) {
            uint32_t X = uint32_t(row[0]) + off;
            uint32_t px = X >> K;
            int32_t from = r;
            int64_t sum = tbl[X & low];
            for (int32_t t = 1; t < rows; ++t) {
                X = uint32_t(row[t]) + off;
                if ((X >> K) != px || ((r + t) & int32_t(low)) == 0) {
                    put(from, px, sum);
                    px = X >> K;
                    from = r + t;
                    sum = 0;
                }
                sum += tbl[X & low];
            }
            put(from, px, sum);
        };
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t role = roles[i];
            if (role & kOpens) add(xs + i * kRun, 0, step);
            if (role & kCloses) add(xs + i * kRun, 1, stepDown);
        }
        r += rows;
        if (rows == len && r - 1 == firstEnd) {
            const int32_t ended = r - 1;
            // An edge whose run of segments ends here hands its place to
            // the next segment, which starts on the next row and runs the
            // other way; the last of all leaves the table.
            TEdge* out = b;
            firstEnd = INT32_MAX;
            for (TEdge* i = b; i < e; ++i) {
                if (i->until == ended) {
                    const uint32_t nx = succ[i->idx];
                    if (nx == kNoEdge) continue;
                    *i = edges[nx];
                }
                firstEnd = std::min(firstEnd, i->until);
                *out++ = *i;
            }
            e = out;
            changed = true;
        }
    }
    for (; py <= (r - 1) >> K; ++py) flush(py);
    sc.clean = true;
}

// ---- small glyphs ----
//
// A glyph a few pixels wide has only a handful of crossings on each
// subsample row, and the ordered table above spends more on keeping order
// than on them. Here each row's crossings are bits instead, one word per 64
// subsamples, set straight from each edge's walk. Where a row's crossings
// sit on distinct subsamples and its winding never goes beyond one either
// way (every span opens on one direction and closes on the other), the
// spans are exactly the runs between alternate bits, which prefix parities
// find without any order; the counts are then the bits per pixel. Any
// other row (two crossings on one subsample, a point, a span left open,
// windings of two or more) is worked out from its crossings in order, as
// the rules have it.
// Its cost grows with the glyph's area, the table's with its edges: beyond
// about 18 pixels (a 12-point glyph) the table's runs of rows cost less.
constexpr int32_t kSmallWidth = 18;                          // the widest such glyph, in pixels
constexpr int32_t kSmallWords = (kSmallWidth * 8 + 63) / 64; // its subsample words
constexpr int32_t kSmallRows = 8192;                         // and the tallest, in subsample rows
// Eight rows at a time (below), and skipping the words of a row that hold
// no crossing, the bits cost so much less that they beat the table on
// every glyph at eight subsamples (up to 200 points, about 270 pixels a
// side), though their cells grow with the area.
constexpr int32_t kLanesWidth = 320;
constexpr int32_t kLanesWords = (kLanesWidth * 8 + 63) / 64;
// The words of a row that may hold crossings are bits of one word.
static_assert(kLanesWords <= 64);
// The numerators of an edge's walk, and its first numerator and step from
// the start of a block (which may lie up to 7 rows off the edge), fit in
// 32 bits.
static_assert(2 * int64_t(kSmallRows) + int64_t(kSmallRows + 8) * 2 * (kLanesWidth * 8) < (int64_t(1) << 31));

#define ZUL_CLMUL __attribute__((target("pclmul,popcnt")))

bool hasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("popcnt") != 0;
    return has;
}

// Bit i of each 64-bit half of the result is the parity of bits 0..i of
// that half of v.
inline __m128i prefixParity2(__m128i v) {
    v = _mm_xor_si128(v, _mm_slli_epi64(v, 1));
    v = _mm_xor_si128(v, _mm_slli_epi64(v, 2));
    v = _mm_xor_si128(v, _mm_slli_epi64(v, 4));
    v = _mm_xor_si128(v, _mm_slli_epi64(v, 8));
    v = _mm_xor_si128(v, _mm_slli_epi64(v, 16));
    return _mm_xor_si128(v, _mm_slli_epi64(v, 32));
}

// The same as a carry-less product of each half with all ones.
ZUL_CLMUL inline __m128i prefixParity2Clmul(__m128i v) {
    const __m128i ones = _mm_set1_epi32(-1);
    return _mm_unpacklo_epi64(_mm_clmulepi64_si128(v, ones, 0x00), _mm_clmulepi64_si128(v, ones, 0x01));
}

// The number of set bits in each byte of v, in that byte.
inline uint64_t bytePopcounts(uint64_t v) {
    v = v - (v >> 1 & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + (v >> 2 & 0x3333333333333333ull);
    return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// The walk of seg, or false when it crosses no row; rows as for makeEdge.
bool makeSmallEdge(const SApproximateCurve& seg, int32_t W, int32_t H, TSmallEdge& e, uint32_t& rows) {
    const auto [x0, y0, x1, y1] = roundEnds(seg, W, H);
    const uint32_t adx = uint32_t(x1 - x0), ady = uint32_t(std::abs(y1 - y0));
    rows = ady;
    if (ady <= adx && adx == 0) {
        e = {x0, y0, 1, 1, 0, 0, 1, 0, 0, 0};
        return true;
    }
    if (ady == 0) return false;
    if (!(seg.endPoint.y < seg.startPoint.y) && !(seg.endPoint.y > seg.startPoint.y)) return false;
    e.dir = seg.endPoint.y < seg.startPoint.y ? 1 : -1;
    // Rising, the left end's row first; falling, the row below it.
    e.from = y1 > y0 ? y0 : y0 - 1;
    e.step = y1 > y0 ? 1 : -1;
    e.n = int32_t(ady);
    e.den = 2 * ady;
    const uint32_t inc = 2 * adx;
    if (ady > adx) {
        // Crossing i at x0 + floor((2 i |dx| + |dy|) / (2 |dy|)).
        e.x = x0;
        e.rem = ady;
        e.dq = 0;
        e.dr = inc;
    } else {
        // Row step j (from 1) on move ceil((2 j - 1) |dx| / (2 |dy|)), the
        // crossing one before it.
        const uint32_t num = adx + e.den - 1;
        e.x = x0 - 1 + int32_t(num / e.den);
        e.rem = num % e.den;
        e.dq = int32_t(inc / e.den);
        e.dr = inc % e.den;
    }
    return true;
}

void addOrderedSpans(std::vector<std::pair<uint64_t, int32_t>>& cr, uint32_t* extra);

// The crossings of row r in order, by the rules: sorted by x, the earlier
// segment first on one x, a point's rising crossing before its falling
// one; every subsample of each closed span adds one to its pixel in extra.
[[gnu::noinline]] void tangledRow(std::span<const TSmallEdge> edges, TScanScratch& sc, int32_t r,
                                  uint32_t* extra) {
    // Keyed by x, then segment, then which of a point's two; with the
    // direction.
    std::vector<std::pair<uint64_t, int32_t>>& cr = sc.ordered;
    cr.clear();
    for (const TSmallEdge& e : edges) {
        const int32_t k = (r - e.from) * e.step;
        if (k < 0 || k >= e.n) continue;
        // The numerator stays far below 2^32 (k below 2^13, rem and dr below
        // den, at most 2^14): a 32-bit division does.
        const int64_t x = int64_t(e.x) + int64_t(k) * e.dq + int64_t((e.rem + uint32_t(k) * e.dr) / e.den);
        const uint64_t key = (uint64_t(x) << 32 | e.idx) << 1;
        if (e.dir == 0) {
            cr.push_back({key, 1});
            cr.push_back({key | 1, -1});
        } else {
            cr.push_back({key, e.dir});
        }
    }
    addOrderedSpans(cr, extra);
}

// The spans of one row's crossings cr (keyed as tangledRow keys them), by
// the rules: every subsample of each closed span adds one to its pixel in
// extra.
void addOrderedSpans(std::vector<std::pair<uint64_t, int32_t>>& cr, uint32_t* extra) {
    std::sort(cr.begin(), cr.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int32_t sum = 0, open = 0;
    for (const auto& [key, dir] : cr) {
        const int32_t x = int32_t(key >> 33);
        if (sum == 0) {
            open = x;
            sum = dir;
            continue;
        }
        sum += dir;
        if (sum == 0)
            for (int32_t v = open; v <= x; ++v) ++extra[v >> 3];
    }
}

// The cover of two subsample rows of NW words each (rows r and r + 1, from
// u and d at row r) from their rising and falling crossings, a row to each
// 64-bit half: their subsamples per pixel (bytePopcounts of each row) added
// to counts, and for each word to added. Gives a bit for each of the two
// rows (1 for row r, 2 for row r + 1) that the bits cannot tell by itself.
// Spans run from each odd crossing (counting from one) to the next, both
// ends inside: the inside bits are a prefix parity. A span is sound when it
// opens on one direction and closes on the other. Adding a span's opening
// bit to its run of inside bits carries out at its close: carrying the
// rising opens marks the closes of the spans that opened rising, which must
// be exactly the falling closes. A crossing on the subsample of another
// leaves one bit for two: none may be both ways here, and one on the
// subsample of another in the same direction is caught as its bit is set.
template <int32_t NW, __m128i (*Parity)(__m128i)>
inline uint32_t coverPair(const uint64_t* u, const uint64_t* d, __m128i* counts, __m128i* added) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
    __m128i inside = zero, carry = zero, wrong = zero;
    for (int32_t k = 0; k < NW; ++k) {
        const __m128i U = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + k)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + NW + k)));
        const __m128i D = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + k)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + NW + k)));
        wrong = _mm_or_si128(wrong, _mm_and_si128(U, D));
        const __m128i C = _mm_or_si128(U, D);
        const __m128i P = _mm_xor_si128(Parity(C), inside);
        // Each half's top bit across it.
        inside = _mm_srai_epi32(_mm_shuffle_epi32(P, _MM_SHUFFLE(3, 3, 1, 1)), 31);
        const __m128i closes = _mm_andnot_si128(P, C);
        // P + (U & P) + carry, with the carry out of it: U & P has no bit
        // P lacks, so the first sum carries out where the top bit of
        // (U & P) | (P & ~lifted) is set, the second where lifted & ~sum's
        // is.
        const __m128i B = _mm_and_si128(U, P);
        const __m128i lifted = _mm_add_epi64(P, B);
        const __m128i sum = _mm_add_epi64(lifted, carry);
        carry = _mm_srli_epi64(
            _mm_or_si128(_mm_or_si128(B, _mm_andnot_si128(lifted, P)), _mm_andnot_si128(sum, lifted)), 63);
        wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_xor_si128(sum, D), closes));
        __m128i v = _mm_or_si128(P, C);
        v = _mm_sub_epi64(v, _mm_and_si128(_mm_srli_epi64(v, 1), m1));
        v = _mm_add_epi64(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi64(v, 2), m2));
        v = _mm_and_si128(_mm_add_epi64(v, _mm_srli_epi64(v, 4)), m4);
        added[k] = v;
        counts[k] = _mm_add_epi64(counts[k], v);
    }
    // The halves that are not all zero.
    const __m128i z = _mm_cmpeq_epi32(_mm_or_si128(inside, wrong), zero);
    const __m128i both = _mm_and_si128(z, _mm_shuffle_epi32(z, _MM_SHUFFLE(2, 3, 0, 1)));
    return ~uint32_t(_mm_movemask_pd(_mm_castsi128_pd(both))) & 3u;
}

// Gives the small-glyph rows room for H subsample rows NW words wide; what
// grows is zero, as the rows are between glyphs.
inline void growSmallRows(TScanScratch& sc, int32_t H, int32_t NW) {
    const size_t cells = size_t(H) * size_t(NW);
    if (sc.ups.size() < cells) {
        sc.ups.resize(cells, 0);
        sc.downs.resize(cells, 0);
    }
    if (sc.tangled.size() < size_t(H)) sc.tangled.resize(size_t(H), 0);
    if (sc.crossings.size() < size_t(H) + 1) sc.crossings.resize(size_t(H) + 1, 0);
    if (sc.touched.size() < size_t(H / 8)) sc.touched.resize(size_t(H / 8), 0);
}

// Fills a glyph at eight subsamples NW words wide from its walks in
// sc.small.
template <int32_t NW, __m128i (*Parity)(__m128i)> void scanSmallWith(TScanScratch& sc, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    const int32_t H = h * 8;
    growSmallRows(sc, H, NW);
    uint64_t* const ups = sc.ups.data();
    uint64_t* const downs = sc.downs.data();
    uint8_t* const tangled = sc.tangled.data();
    int32_t rLo = INT32_MAX, rHi = -1;
    for (const TSmallEdge& e : sc.small) {
        const int32_t lo = e.step > 0 ? e.from : e.from - e.n + 1;
        const int32_t hi = lo + e.n - 1;
        rLo = std::min(rLo, lo);
        rHi = std::max(rHi, hi);
        if (e.dir == 0) {
            tangled[lo] = 1;
            continue;
        }
        uint64_t* row = (e.dir > 0 ? ups : downs) + ptrdiff_t(e.from) * NW;
        const ptrdiff_t step = ptrdiff_t(e.step) * NW;
        int32_t x = e.x, r = e.from;
        uint32_t rem = e.rem;
        for (int32_t i = 0; i < e.n; ++i) {
            // A crossing on the subsample of another the same way leaves
            // one bit for two, which the bits cannot tell.
            uint64_t& word = row[uint32_t(x) >> 6];
            const uint64_t bit = uint64_t(1) << (x & 63);
            if (word & bit) [[unlikely]]
                tangled[r] = 1;
            word |= bit;
            row += step;
            r += e.step;
            const uint32_t v = rem + e.dr;
            const bool carry = v >= e.den;
            x += e.dq + int32_t(carry);
            rem = carry ? v - e.den : v;
        }
    }
    if (rHi < 0) return;
    uint32_t extra[NW * 8];
    // min(255, count * 255 / 64), the count at most 64 without a tangled row.
    static constexpr auto kValue = [] {
        std::array<uint8_t, 65> v{};
        for (uint32_t c = 0; c <= 64; ++c) v[c] = uint8_t(std::min<uint32_t>(255, (c * 255) >> 6));
        return v;
    }();
    for (int32_t py = rLo >> 3; py <= rHi >> 3; ++py) {
        // Two rows at a time, one to each half (a mask row is eight).
        __m128i pairs[NW];
        for (int32_t k = 0; k < NW; ++k) pairs[k] = _mm_setzero_si128();
        bool anyExtra = false;
        static_assert(kSmallRows % 8 == 0);
        for (int32_t r = py * 8; r < py * 8 + 8; r += 2) {
            uint64_t* const u = ups + size_t(r) * size_t(NW);
            uint64_t* const d = downs + size_t(r) * size_t(NW);
            __m128i added[NW];
            const uint32_t bad = coverPair<NW, Parity>(u, d, pairs, added) | uint32_t(tangled[r]) |
                                 uint32_t(tangled[r + 1]) << 1;
            if (bad != 0) [[unlikely]] {
                const __m128i ones = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
                const __m128i drop =
                    _mm_unpacklo_epi64((bad & 1) != 0 ? ones : zero, (bad & 2) != 0 ? ones : zero);
                for (int32_t k = 0; k < NW; ++k)
                    pairs[k] = _mm_sub_epi64(pairs[k], _mm_and_si128(added[k], drop));
                if (!anyExtra) std::fill_n(extra, NW * 8, 0u);
                anyExtra = true;
                if (bad & 1) tangledRow(sc.small, sc, r, extra);
                if (bad & 2) tangledRow(sc.small, sc, r + 1, extra);
            }
            tangled[r] = tangled[r + 1] = 0;
            for (int32_t k = 0; k < 2 * NW; ++k) u[k] = d[k] = 0;
        }
        uint64_t counts[NW];
        for (int32_t k = 0; k < NW; ++k)
            counts[k] =
                uint64_t(_mm_cvtsi128_si64(_mm_add_epi64(pairs[k], _mm_unpackhi_epi64(pairs[k], pairs[k]))));
        uint8_t* const m = mask.seek(0, h - 1 - py);
        if (!anyExtra) [[likely]] {
            // Pixels without a count keep what they hold.
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = uint32_t(counts[x >> 3] >> ((x & 7) * 8) & 0xFF);
                m[x] = uint8_t(kValue[c] | (c == 0 ? m[x] : 0));
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = uint32_t(counts[x >> 3] >> ((x & 7) * 8) & 0xFF) + extra[x];
                if (c != 0) m[x] = uint8_t(std::min<uint32_t>(255, (c * 255) >> 6));
            }
        }
    }
}

// ---- eight subsample rows at once ----
//
// With AVX-512 and carry-less products over whole vectors, the eight
// subsample rows of a mask row are the eight lanes of a register, so the
// cover of a mask row takes one pass instead of eight and needs no branch
// for the common row. The bits are the same as above, laid out by mask row,
// then word, then subsample row, so that each word of the eight rows is one
// load. A row the bits cannot tell is dropped from the lanes and worked out
// in order as before.

#define ZUL_ROW_LANES                                                                                        \
    __attribute__((target(                                                                                   \
        "avx2,avx512f,avx512bw,avx512vl,avx512dq,avx512bitalg,avx512vpopcntdq,vpclmulqdq,pclmul,popcnt")))

std::atomic<bool> gRowLanes{true};

bool rowLanes() {
    static const bool has =
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
        __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
        __builtin_cpu_supports("avx512bitalg") != 0 && __builtin_cpu_supports("avx512vpopcntdq") != 0 &&
        __builtin_cpu_supports("vpclmulqdq") != 0 && hasClmul();
    return has && gRowLanes.load(std::memory_order_relaxed);
}

// prefixParity2 in each 64-bit lane.
ZUL_ROW_LANES inline __m512i prefixParityLanes(__m512i c) {
    const __m512i ones = _mm512_set1_epi64(-1);
    const __m512i lo = _mm512_clmulepi64_epi128(c, ones, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(c, ones, 0x01);
    return _mm512_unpacklo_epi64(lo, hi);
}

// The byte sums across the eight lanes: each pixel's count over the rows.
ZUL_ROW_LANES inline uint64_t sumLanes(__m512i v) {
    const __m256i s = _mm256_add_epi8(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i t = _mm_add_epi8(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    t = _mm_add_epi8(t, _mm_unpackhi_epi64(t, t));
    return uint64_t(_mm_cvtsi128_si64(t));
}

// The walks as makeSmallEdge has them, but with the quotient left in the
// remainder (dq 0, dr the whole step), since the scan divides on every row
// anyway; kept as TLaneEdge, with the lowest rows and spans apart.
enum : size_t { kLo, kSpan, kLaneRows };

// The lanes of v that keep has, together from the first on.
ZUL_ROW_LANES inline __m256i kept8(__mmask8 keep, __m256i v) {
    return _mm256_maskz_compress_epi32(keep, v);
}

// a in the low half, b in the high.
ZUL_ROW_LANES inline __m512i two(__m256i a, __m256i b) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
}

// The eight walks whose fields are the lanes of f[0..7] (in TLaneEdge's
// order), stored one after another from at.
ZUL_ROW_LANES inline void putWalks(TLaneEdge* at, const __m256i (&f)[8]) {
    // Fields 0-3 (and 4-7) of walks 0-3 and of walks 4-7, then the walks'
    // halves joined, two walks a vector.
    const __m512i lo = _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i hi = _mm512_add_epi32(lo, _mm512_set1_epi32(4));
    const __m512i a01 = two(f[0], f[1]), a23 = two(f[2], f[3]), a45 = two(f[4], f[5]), a67 = two(f[6], f[7]);
    const __m512i b0 = _mm512_permutex2var_epi32(a01, lo, a23), b1 = _mm512_permutex2var_epi32(a01, hi, a23);
    const __m512i c0 = _mm512_permutex2var_epi32(a45, lo, a67), c1 = _mm512_permutex2var_epi32(a45, hi, a67);
    const __m512i first = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const __m512i second = _mm512_add_epi32(first, _mm512_set1_epi32(8));
    __m512i* const out = reinterpret_cast<__m512i*>(at);
    _mm512_storeu_si512(out, _mm512_permutex2var_epi32(b0, first, c0));
    _mm512_storeu_si512(out + 1, _mm512_permutex2var_epi32(b0, second, c0));
    _mm512_storeu_si512(out + 2, _mm512_permutex2var_epi32(b1, first, c1));
    _mm512_storeu_si512(out + 3, _mm512_permutex2var_epi32(b1, second, c1));
}

// Sets sc's lane walks from segs, eight segments at a time and without a
// branch on their shapes, in the grid of W x H subsamples; gives the
// crossings the segments may have (as fillGlyphSegments counts them).
// Rounding and ordering the ends is roundEnds', lane by lane: the same
// operations, so NaNs and far points end as they do there.
ZUL_ROW_LANES uint64_t makeLaneEdges(std::span<const SApproximateCurve> segs, int32_t W, int32_t H,
                                     TScanScratch& sc) {
    const size_t count = segs.size();
    // Each array has room for a whole vector past the last edge.
    const size_t stride = (count + 15) & ~size_t(7);
    if (sc.laneEdges.size() < stride) sc.laneEdges.resize(stride);
    if (sc.laneRows.size() < stride * kLaneRows) sc.laneRows.resize(stride * kLaneRows);
    if (sc.laneInv.size() < stride) sc.laneInv.resize(stride);
    sc.laneStride = stride;
    TLaneEdge* const walks = sc.laneEdges.data();
    int32_t* const lows = sc.laneRows.data();
    double* const inv = sc.laneInv.data();
    // The ends as (x0..x7, y0..y7) from eight segments' (x, y, x, y).
    const __m512i startIdx = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i endIdx = _mm512_add_epi32(startIdx, _mm512_set1_epi32(2));
    const __m512 hiXY =
        _mm512_mask_blend_ps(0xFF00, _mm512_set1_ps(float(W - 1)), _mm512_set1_ps(float(H - 1)));
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    __m512i rows = _mm512_setzero_si512();
    size_t kept = 0;
    for (size_t i = 0; i < count; i += 8) {
        const size_t left = std::min<size_t>(8, count - i);
        const float* const at = &segs[i].startPoint.x;
        const __mmask16 lo = __mmask16(left >= 4 ? 0xFFFF : (1u << (4 * left)) - 1);
        const __mmask16 hi = __mmask16(left >= 8 ? 0xFFFF : left <= 4 ? 0 : (1u << (4 * (left - 4))) - 1);
        const __m512 a = _mm512_maskz_loadu_ps(lo, at), b = _mm512_maskz_loadu_ps(hi, at + 16);
        const __m512 S = _mm512_permutex2var_ps(a, startIdx, b), E = _mm512_permutex2var_ps(a, endIdx, b);
        const __m512i qS = _mm512_cvtps_epi32(_mm512_max_ps(_mm512_min_ps(hiXY, S), _mm512_setzero_ps()));
        const __m512i qE = _mm512_cvtps_epi32(_mm512_max_ps(_mm512_min_ps(hiXY, E), _mm512_setzero_ps()));
        const __mmask16 less = _mm512_cmp_ps_mask(E, S, _CMP_LT_OQ);
        const __mmask16 more = _mm512_cmp_ps_mask(E, S, _CMP_GT_OQ);
        const __mmask8 valid = __mmask8((1u << left) - 1);
        const __mmask8 up = __mmask8(less >> 8);
        const __mmask8 told = __mmask8((less | more) >> 8);
        const __mmask8 swap = __mmask8(less);
        const __m256i sx = _mm512_castsi512_si256(qS), sy = _mm512_extracti64x4_epi64(qS, 1);
        const __m256i ex = _mm512_castsi512_si256(qE), ey = _mm512_extracti64x4_epi64(qE, 1);
        __m256i x0 = _mm256_mask_blend_epi32(swap, sx, ex), y0 = _mm256_mask_blend_epi32(swap, sy, ey);
        __m256i x1 = _mm256_mask_blend_epi32(swap, ex, sx), y1 = _mm256_mask_blend_epi32(swap, ey, sy);
        const __mmask8 again = _mm256_cmplt_epi32_mask(x1, x0);
        {
            const __m256i tx = x0, ty = y0;
            x0 = _mm256_mask_blend_epi32(again, x0, x1);
            y0 = _mm256_mask_blend_epi32(again, y0, y1);
            x1 = _mm256_mask_blend_epi32(again, x1, tx);
            y1 = _mm256_mask_blend_epi32(again, y1, ty);
        }
        const __m256i adx = _mm256_sub_epi32(x1, x0);
        const __m256i ady = _mm256_abs_epi32(_mm256_sub_epi32(y1, y0));
        const __mmask8 rising = _mm256_cmpgt_epi32_mask(y1, y0);
        const __mmask8 flat = _mm256_cmpeq_epi32_mask(ady, zero);
        const __mmask8 point = __mmask8(flat & _mm256_cmpeq_epi32_mask(adx, zero));
        const __mmask8 keep = __mmask8(valid & (point | (~flat & told)));
        const __mmask8 steep = _mm256_cmpgt_epi32_mask(ady, adx);
        const __m256i den = _mm256_add_epi32(ady, ady);
        __m256i x = _mm256_mask_blend_epi32(steep, _mm256_sub_epi32(x0, one), x0);
        __m256i from = _mm256_mask_blend_epi32(rising, _mm256_sub_epi32(y0, one), y0);
        __m256i step = _mm256_mask_blend_epi32(rising, _mm256_set1_epi32(-1), one);
        __m256i n = ady;
        __m256i rem = _mm256_mask_blend_epi32(steep, _mm256_add_epi32(adx, _mm256_sub_epi32(den, one)), ady);
        __m256i dr = _mm256_add_epi32(adx, adx);
        __m256i dv = den;
        __m256i dir = _mm256_mask_blend_epi32(up, _mm256_set1_epi32(-1), one);
        // A point crosses its own row, up then down.
        x = _mm256_mask_blend_epi32(point, x, x0);
        from = _mm256_mask_blend_epi32(point, from, y0);
        step = _mm256_mask_blend_epi32(point, step, one);
        n = _mm256_mask_blend_epi32(point, n, one);
        rem = _mm256_mask_blend_epi32(point, rem, zero);
        dr = _mm256_mask_blend_epi32(point, dr, zero);
        dv = _mm256_mask_blend_epi32(point, dv, one);
        dir = _mm256_mask_blend_epi32(point, dir, zero);
        const __m256i low = _mm256_mask_blend_epi32(_mm256_cmpgt_epi32_mask(step, zero),
                                                    _mm256_add_epi32(_mm256_sub_epi32(from, n), one), from);
        rows = _mm512_add_epi64(
            rows, _mm512_maskz_cvtepu32_epi64(valid, _mm256_add_epi32(ady, _mm256_set1_epi32(2))));
        // den is at most 2^14 and its reciprocal a normal double: one up
        // in the last place rounds it up.
        const __m512d r = _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_cvtepi32_pd(dv));
        _mm512_storeu_pd(inv + kept,
                         _mm512_maskz_compress_pd(keep, _mm512_castsi512_pd(_mm512_add_epi64(
                                                            _mm512_castpd_si512(r), _mm512_set1_epi64(1)))));
        // Crossing i = (r - from) step of row r, from the first row of
        // lo's block on. |i| stays within n + 7 and |dr| within 2 W, so
        // f0 and df fit easily.
        const __m256i span = _mm256_sub_epi32(n, one);
        const __m256i i0 =
            _mm256_sign_epi32(_mm256_sub_epi32(_mm256_andnot_si256(_mm256_set1_epi32(7), low), from), step);
        const __m256i walk[8] = {
            kept8(keep, x),
            kept8(keep, low),
            kept8(keep, _mm256_add_epi32(low, span)),
            kept8(keep, dir),
            // Every crossing lies between the rounded ends: the words they
            // fall in, the first in the low half and the last in the high.
            kept8(keep,
                  _mm256_or_si256(_mm256_srai_epi32(x0, 6), _mm256_slli_epi32(_mm256_srai_epi32(x1, 6), 16))),
            kept8(keep, _mm256_add_epi32(rem, _mm256_mullo_epi32(i0, dr))),
            kept8(keep, _mm256_sign_epi32(dr, step)),
            kept8(keep, dv),
        };
        putWalks(walks + kept, walk);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lows + kLo * stride + kept), walk[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lows + kSpan * stride + kept), kept8(keep, span));
        kept += size_t(std::popcount(unsigned(keep)));
    }
    sc.laneCount = kept;
    return uint64_t(_mm512_reduce_add_epi64(rows));
}

void addLaneCrossing(const TLaneEdge& e, size_t i, int32_t r, std::vector<std::pair<uint64_t, int32_t>>& cr);

ZUL_ROW_LANES inline __m256i eight(const int32_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// tangledRow for the lane walks: the edges crossing row r are found eight
// at a time.
[[gnu::noinline]] ZUL_ROW_LANES void tangledLaneRow(TScanScratch& sc, int32_t r, uint32_t* extra) {
    std::vector<std::pair<uint64_t, int32_t>>& cr = sc.ordered;
    cr.clear();
    const int32_t* const rows = sc.laneRows.data();
    const size_t stride = sc.laneStride;
    const __m256i row = _mm256_set1_epi32(r);
    for (size_t c = 0; c < sc.laneCount; c += 8) {
        // Below the lowest row r - lo wraps above the span.
        const __m256i k = _mm256_sub_epi32(row, eight(rows + kLo * stride + c));
        const uint32_t valid = sc.laneCount - c >= 8 ? 0xFFu : (1u << (sc.laneCount - c)) - 1;
        for (uint32_t on = _mm256_cmple_epu32_mask(k, eight(rows + kSpan * stride + c)) & valid; on != 0;
             on &= on - 1) {
            const size_t i = c + size_t(std::countr_zero(on));
            addLaneCrossing(sc.laneEdges[i], i, r, cr);
        }
    }
    addOrderedSpans(cr, extra);
}

// The crossing of lane walk e (the i-th) on row r (which it crosses) into
// cr, keyed as tangledRow keys them.
void addLaneCrossing(const TLaneEdge& e, size_t i, int32_t r, std::vector<std::pair<uint64_t, int32_t>>& cr) {
    const uint32_t f = uint32_t(e.f0 + (r - (e.lo & ~7)) * e.df);
    const int64_t x = int64_t(e.x) + int64_t(f / uint32_t(e.den));
    const uint64_t key = (uint64_t(x) << 32 | i) << 1;
    if (e.dir == 0) {
        cr.push_back({key, 1});
        cr.push_back({key | 1, -1});
    } else {
        cr.push_back({key, e.dir});
    }
}

// NWT words a row, or for 0 as many as the mask needs (up to
// kLanesWords).
template <int32_t NWT> ZUL_ROW_LANES void scanSmallLanes(TScanScratch& sc, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    const int32_t NW = NWT > 0 ? NWT : (w * 8 + 63) / 64;
    const int32_t H = h * 8;
    growSmallRows(sc, H, NW);
    uint64_t* const ups = sc.ups.data();
    uint64_t* const downs = sc.downs.data();
    uint8_t* const tangled = sc.tangled.data();
    int32_t* const change = sc.crossings.data();
    uint64_t* const touched = sc.touched.data();
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi64(1);
    int32_t rLo = INT32_MAX, rHi = -1;
    const __m512d iota = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i iota64 = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    for (size_t ei = 0; ei < sc.laneCount; ++ei) {
        const TLaneEdge& e = sc.laneEdges[ei];
        const int32_t lo = e.lo, hi = e.hi;
        rLo = std::min(rLo, lo);
        rHi = std::max(rHi, hi);
        if (e.dir == 0) {
            tangled[lo] = 1;
            continue;
        }
        ++change[lo];
        --change[hi + 1];
        // The edge's places on the eight rows of each mask row it crosses
        // at once: lane j of mask row b is row 8 b + j, at x + floor(f /
        // den). The numerators are integers below 2^31, held exactly in
        // doubles (as are their sums), and den at most 2^14: a product
        // with the reciprocal rounded up is never below the true quotient
        // and less than 2^-19 / den above it, short of the next integer,
        // so it truncates to the floor with no division and no
        // correction. Lanes off the edge's rows place nothing.
        uint64_t* const cell = e.dir > 0 ? ups : downs;
        const __m512i base = _mm512_set1_epi64(e.x);
        const __m512d df = _mm512_set1_pd(double(e.df));
        __m512d f = _mm512_add_pd(_mm512_set1_pd(double(e.f0)), _mm512_mul_pd(iota, df));
        const __m512d fNext = _mm512_mul_pd(df, _mm512_set1_pd(8.0));
        const __m512d inv = _mm512_set1_pd(sc.laneInv[ei]);
        const int32_t b0 = lo >> 3, b1 = hi >> 3;
        // Each lane's row less lo, which wraps above hi - lo off the edge.
        __m512i fromLo = _mm512_add_epi64(_mm512_set1_epi64((lo & ~7) - lo), iota64);
        const __m512i span = _mm512_set1_epi64(hi - lo);
        const int32_t w0 = e.words & 0xFFFF, w1 = e.words >> 16;
        if (w1 - w0 <= 1) {
            // An edge within one or two words: those words on every row,
            // with no need to find where each block's crossings fall.
            for (int32_t b = b0; b <= b1; ++b) {
                const __mmask8 on = _mm512_cmple_epu64_mask(fromLo, span);
                fromLo = _mm512_add_epi64(fromLo, _mm512_set1_epi64(8));
                const __m512i x64 = _mm512_add_epi64(base, _mm512_cvttpd_epi64(_mm512_mul_pd(f, inv)));
                if (NWT == 0) touched[b] |= (uint64_t(2) << w1) - (uint64_t(1) << w0);
                uint64_t* const at = cell + (size_t(b) * NW + size_t(w0)) * 8;
                const __m512i x0 = _mm512_sub_epi64(x64, _mm512_set1_epi64(int64_t(w0) * 64));
                _mm512_storeu_si512(
                    at, _mm512_or_si512(_mm512_loadu_si512(at), _mm512_maskz_sllv_epi64(on, one, x0)));
                if (w1 != w0) {
                    const __m512i x1 = _mm512_sub_epi64(x0, _mm512_set1_epi64(64));
                    _mm512_storeu_si512(at + 8, _mm512_or_si512(_mm512_loadu_si512(at + 8),
                                                                _mm512_maskz_sllv_epi64(on, one, x1)));
                }
                f = _mm512_add_pd(f, fNext);
            }
            continue;
        }
        for (int32_t b = b0; b <= b1; ++b) {
            const __mmask8 on = _mm512_cmple_epu64_mask(fromLo, span);
            fromLo = _mm512_add_epi64(fromLo, _mm512_set1_epi64(8));
            const __m512i x64 = _mm512_add_epi64(base, _mm512_cvttpd_epi64(_mm512_mul_pd(f, inv)));
            // The words the edge's places fall in: x runs one way along
            // the lanes (every block has a row of the edge), so the first
            // and last crossings bound them.
            int32_t kFrom = 0, kTo = NW - 1;
            if (NWT == 0) {
                alignas(64) int64_t at[8];
                _mm512_store_si512(at, x64);
                const int32_t a = int32_t(at[std::countr_zero(uint32_t(on) | 0x80u)] >> 6);
                const int32_t z = int32_t(at[31 - std::countl_zero(uint32_t(on) | 1u)] >> 6);
                kFrom = std::min(a, z);
                kTo = std::max(a, z);
                touched[b] |= (uint64_t(2) << kTo) - (uint64_t(1) << kFrom);
            }
            // A shift by 64 or more (x outside word k, either side as the
            // count is unsigned) leaves no bit.
            for (int32_t k = kFrom; k <= kTo; ++k) {
                const __m512i bit = _mm512_maskz_sllv_epi64(
                    on, one, k == 0 ? x64 : _mm512_sub_epi64(x64, _mm512_set1_epi64(int64_t(k) * 64)));
                uint64_t* const at = cell + (size_t(b) * NW + size_t(k)) * 8;
                _mm512_storeu_si512(at, _mm512_or_si512(_mm512_loadu_si512(at), bit));
            }
            f = _mm512_add_pd(f, fNext);
        }
    }
    if (rHi < 0) return;
    uint32_t extra[(NWT > 0 ? NWT : kLanesWords) * 8];
    int32_t crossings = 0;
    for (int32_t py = rLo >> 3; py <= rHi >> 3; ++py) {
        uint64_t* const u = ups + size_t(py) * NW * 8;
        uint64_t* const d = downs + size_t(py) * NW * 8;
        alignas(64) int64_t want[8];
        for (int32_t j = 0; j < 8; ++j) {
            crossings += change[py * 8 + j];
            change[py * 8 + j] = 0;
            want[j] = crossings;
        }
        // Each word as the rows above take it, eight rows at a time. On a
        // wide glyph only the words from the first to the last with
        // crossings: those either side hold no crossing and, on a row the
        // bits can tell, no span. A word between them without crossings
        // is inside or outside on each row as the word before it ends.
        uint64_t has = (uint64_t(1) << NW) - 1;
        if (NWT == 0) {
            has = touched[py];
            touched[py] = 0;
        }
        const int32_t kFrom = has != 0 ? std::countr_zero(has) : 1;
        const int32_t kTo = has != 0 ? 63 - std::countl_zero(has) : 0;
        // Room past the last word for the sums of four words at a time.
        __m512i inside = zero, wrong = zero, bits = zero, pc[(NWT > 0 ? NWT : kLanesWords) + 3];
        __mmask8 carry = 0;
        for (int32_t k = kFrom; k <= kTo; ++k) {
            if (NWT == 0 && (has >> k & 1) == 0) {
                pc[k] = _mm512_and_si512(inside, _mm512_set1_epi8(8));
                continue;
            }
            const __m512i U = _mm512_loadu_si512(u + k * 8), D = _mm512_loadu_si512(d + k * 8);
            _mm512_storeu_si512(u + k * 8, zero);
            _mm512_storeu_si512(d + k * 8, zero);
            // A crossing each way on one subsample is wrong anyway, so the
            // bits of both are those of either.
            const __m512i C = _mm512_or_si512(U, D);
            bits = _mm512_add_epi64(bits, _mm512_popcnt_epi64(C));
            wrong = _mm512_or_si512(wrong, _mm512_and_si512(U, D));
            const __m512i P = _mm512_xor_si512(prefixParityLanes(C), inside);
            inside = _mm512_srai_epi64(P, 63);
            const __m512i closes = _mm512_andnot_si512(P, C);
            const __m512i lifted = _mm512_add_epi64(P, _mm512_and_si512(U, P));
            const __m512i sum = _mm512_mask_add_epi64(lifted, carry, lifted, one);
            // A carry comes out where lifting carried, or where it passes
            // one in through all ones: both known before the carry in, so
            // the chain from word to word is two mask operations.
            const __mmask8 makes = _mm512_cmplt_epu64_mask(lifted, P);
            const __mmask8 passes = _mm512_cmpeq_epi64_mask(lifted, _mm512_set1_epi64(-1));
            carry = _kor_mask8(makes, _kand_mask8(carry, passes));
            wrong = _mm512_or_si512(wrong, _mm512_and_si512(_mm512_xor_si512(sum, D), closes));
            pc[k] = _mm512_popcnt_epi8(_mm512_or_si512(P, C));
        }
        uint64_t t;
        std::memcpy(&t, tangled + py * 8, 8);
        std::memset(tangled + py * 8, 0, 8);
        const __mmask8 bad =
            __mmask8(_mm512_test_epi64_mask(_mm512_or_si512(inside, wrong), _mm512_or_si512(inside, wrong)) |
                     _mm512_cmpneq_epi64_mask(bits, _mm512_load_si512(want)) |
                     _mm_test_epi8_mask(_mm_cvtsi64_si128(int64_t(t)), _mm_cvtsi64_si128(int64_t(t))));
        uint8_t* const m = mask.seek(0, h - 1 - py);
        if (bad == 0) [[likely]] {
            // Pixels without a count keep what they hold. Four words'
            // counts summed across the lanes together, by halves of the
            // lanes: a word's eight, then four, then two.
            for (int32_t k = kTo + 1; k < kTo + 4; ++k) pc[k] = zero;
            for (int32_t k = kFrom; k <= kTo; k += 4) {
                const __m512i x01 = _mm512_add_epi8(_mm512_shuffle_i64x2(pc[k], pc[k + 1], 0x44),
                                                    _mm512_shuffle_i64x2(pc[k], pc[k + 1], 0xEE));
                const __m512i x23 = _mm512_add_epi8(_mm512_shuffle_i64x2(pc[k + 2], pc[k + 3], 0x44),
                                                    _mm512_shuffle_i64x2(pc[k + 2], pc[k + 3], 0xEE));
                const __m512i z = _mm512_add_epi8(_mm512_shuffle_i64x2(x01, x23, 0x88),
                                                  _mm512_shuffle_i64x2(x01, x23, 0xDD));
                const __m512i q = _mm512_add_epi8(z, _mm512_shuffle_epi32(z, _MM_PERM_BADC));
                const __m256i c = _mm512_castsi512_si256(
                    _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 0, 2, 4, 6), q));
                // (c * 255) >> 6 is 4 c - 1 for counts from 1 to 64, and
                // 4 * 64 - 1 wraps to 255 in a byte.
                const __m256i c2 = _mm256_add_epi8(c, c);
                const __m256i v = _mm256_sub_epi8(_mm256_add_epi8(c2, c2), _mm256_set1_epi8(1));
                const int32_t n = std::min(32, w - k * 8);
                const __mmask32 put =
                    _mm256_test_epi8_mask(c, c) & (n >= 32 ? ~__mmask32(0) : (__mmask32(1) << n) - 1);
                _mm256_mask_storeu_epi8(m + k * 8, put, v);
            }
            continue;
        }
        std::fill_n(extra, NW * 8, 0u);
        for (uint32_t lanes = bad; lanes != 0; lanes &= lanes - 1)
            tangledLaneRow(sc, py * 8 + std::countr_zero(lanes), extra);
        for (int32_t k = 0; k < NW; ++k) {
            const uint64_t c8 =
                k < kFrom || k > kTo ? 0 : sumLanes(_mm512_maskz_mov_epi64(__mmask8(~bad), pc[k]));
            for (int32_t x = k * 8; x < std::min(w, k * 8 + 8); ++x) {
                const uint32_t c = uint32_t(c8 >> ((x & 7) * 8) & 0xFF) + extra[x];
                if (c != 0) m[x] = uint8_t(std::min<uint32_t>(255, (c * 255) >> 6));
            }
        }
    }
    change[rHi + 1] = 0;
}

ZUL_ROW_LANES void scanSmallRowLanes(TScanScratch& sc, TChannel& mask) {
    switch ((mask.m_dwWidth * 8 + 63) / 64) {
    case 1:
        return scanSmallLanes<1>(sc, mask);
    case 2:
        return scanSmallLanes<2>(sc, mask);
    case 3:
        return scanSmallLanes<3>(sc, mask);
    default:
        return scanSmallLanes<0>(sc, mask);
    }
}

// ---- eight subsample rows at once with AVX2 ----
//
// The eight rows of a mask row as the AVX-512 lanes take them, for
// processors with AVX2 only: the same bits in the same layout, the eight
// 64-bit lanes held as two 256-bit halves, and the same checks telling the
// rows the bits cannot tell, which are worked out in order as before. The
// walks are the small glyphs' (so are those rows), set up eight segments at
// a time and set eight rows at a time, short ones a row at a time; the
// words of a mask row without crossings are skipped as there. Two
// crossings one way on one subsample, which the AVX-512 lanes find by
// counting bits, are found as the second is set.

std::atomic<bool> gWideLanes{true};

// Without AVX-512 the bits cost about twice as much, and the ordered table
// (with AVX2) costs less beyond about 64 pixels (a 60-point glyph).
constexpr int32_t kWideLanesWidth = 64;
constexpr int32_t kWideLanesWords = (kWideLanesWidth * 8 + 63) / 64;
// Walks of up to this many rows cost less one row at a time.
constexpr int32_t kShortWalk = 8;
static_assert(kWideLanesWidth <= kLanesWidth);

bool wideLanes() {
    return hasWideScan() && gWideLanes.load(std::memory_order_relaxed);
}

// Eight 64-bit lanes: rows 0-3 in a, 4-7 in b.
struct TLanes8 {
    __m256i a, b;
};

ZUL_WIDE_SCAN inline TLanes8 load8(const uint64_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4))};
}

// The number of set bits in each byte.
ZUL_WIDE_SCAN inline __m256i bytePopcounts8(__m256i v) {
    const __m256i lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2,
                                         3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    return _mm256_add_epi8(_mm256_shuffle_epi8(lut, _mm256_and_si256(v, low)),
                           _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
}

// prefixParity2 in each 64-bit lane.
ZUL_WIDE_SCAN inline __m256i prefixParity4(__m256i v) {
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 1));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 2));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 4));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 8));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 16));
    return _mm256_xor_si256(v, _mm256_slli_epi64(v, 32));
}

// The state of one half of the lanes along a mask row's words, and one
// word's step of it (the plain coverPair's, a lane a row): inside and carry
// are all ones or zero in each lane where the scalar has one bit, and wrong
// is not zero in a lane whose row the bits cannot tell.
struct TCoverHalf {
    __m256i inside, wrong, carry;
};

ZUL_WIDE_SCAN inline __m256i coverWord(TCoverHalf& s, __m256i U, __m256i D) {
    const __m256i zero = _mm256_setzero_si256(), sign = _mm256_set1_epi64x(INT64_MIN);
    const __m256i C = _mm256_or_si256(U, D);
    s.wrong = _mm256_or_si256(s.wrong, _mm256_and_si256(U, D));
    const __m256i P = _mm256_xor_si256(prefixParity4(C), s.inside);
    s.inside = _mm256_cmpgt_epi64(zero, P);
    const __m256i closes = _mm256_andnot_si256(P, C);
    const __m256i lifted = _mm256_add_epi64(P, _mm256_and_si256(U, P));
    // Adding the carry in (all ones) subtracts it.
    const __m256i sum = _mm256_sub_epi64(lifted, s.carry);
    const __m256i makes = _mm256_cmpgt_epi64(_mm256_xor_si256(P, sign), _mm256_xor_si256(lifted, sign));
    const __m256i passes = _mm256_cmpeq_epi64(lifted, _mm256_set1_epi64x(-1));
    s.carry = _mm256_or_si256(makes, _mm256_and_si256(s.carry, passes));
    s.wrong = _mm256_or_si256(s.wrong, _mm256_and_si256(_mm256_xor_si256(sum, D), closes));
    return bytePopcounts8(_mm256_or_si256(P, C));
}

// The lanes whose 64 bits are not all zero, a bit each.
ZUL_WIDE_SCAN inline uint32_t nonZero4(__m256i v) {
    return ~uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(v, _mm256_setzero_si256())))) &
           0xFu;
}

// The byte sums across the eight lanes of a and b whose bit is not in
// drop.
ZUL_WIDE_SCAN inline uint64_t sumLanes8(__m256i a, __m256i b, uint32_t drop) {
    if (drop != 0) {
        alignas(32) int64_t keep[8];
        for (int32_t j = 0; j < 8; ++j) keep[j] = (drop >> j & 1) != 0 ? 0 : -1;
        a = _mm256_and_si256(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(keep)));
        b = _mm256_and_si256(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(keep + 4)));
    }
    const __m256i s = _mm256_add_epi8(a, b);
    __m128i t = _mm_add_epi8(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    t = _mm_add_epi8(t, _mm_unpackhi_epi64(t, t));
    return uint64_t(_mm_cvtsi128_si64(t));
}

// Sets the bits of walk e in cell, laid out eight rows a mask row: row r,
// word k at ((r / 8) NW + k) 8 + r % 8; marks each mask row's words in
// touched as well. A crossing on the subsample of another in the same
// direction leaves one bit for two, which the bits cannot tell: its row is
// marked in tangled. (One on a subsample of the other direction shows in
// both, as the scan finds.)
template <bool Touch>
ZUL_WIDE_SCAN inline void walkLaneBits(uint64_t* cell, int32_t NW, const TSmallEdge& e, uint64_t* touched,
                                       uint8_t* tangled) {
    const size_t rowStride = size_t(NW) * 8;
    int32_t r = e.from, x = e.x;
    uint32_t rem = e.rem;
    const uint32_t dr = e.dr, den = e.den;
    const int32_t dq = e.dq, step = e.step;
    for (int32_t i = e.n; i > 0; --i) {
        const uint32_t k = uint32_t(x) >> 6;
        uint64_t& c = cell[size_t(r >> 3) * rowStride + k * 8 + size_t(r & 7)];
        const uint64_t bit = uint64_t(1) << (x & 63);
        if ((c & bit) != 0) [[unlikely]]
            tangled[r] = 1;
        c |= bit;
        if (Touch) touched[r >> 3] |= uint64_t(1) << k;
        r += step;
        const uint32_t v = rem + dr;
        const bool carry = v >= den;
        x += dq + int32_t(carry);
        rem = carry ? v - den : v;
    }
}

// walkLaneBits eight rows at a time, for a walk crossing rows lo to hi
// whose places all fall in words k0 to k1; up is 1 / den rounded up.
// Crossing i of the walk lies at x + floor(N / den) with N = rem + i (dq den
// + dr), an integer below 2^31 (den at most 2^14, and i (dq den + dr) at
// most 2^13 2 W); in doubles N is exact, and its product with the
// reciprocal of den rounded up is never below N / den and short of the next
// integer, as for the AVX-512 lanes, so truncating it gives the quotient.
// Lanes off the walk's rows set nothing; a shift by 64 or more (a place
// outside the word, either side) leaves no bit.
template <bool Touch>
ZUL_WIDE_SCAN inline void walkLaneBlocks(uint64_t* cell, int32_t NW, const TSmallEdge& e, double up,
                                         int32_t lo, int32_t hi, int32_t k0, int32_t k1, uint64_t* touched,
                                         uint8_t* tangled) {
    const double S = double(e.step) * (double(e.dq) * double(e.den) + double(e.dr));
    const __m256d inv = _mm256_set1_pd(up);
    const int32_t b0 = lo >> 3, b1 = hi >> 3;
    const __m256d s4 = _mm256_set1_pd(4.0 * S), s8 = _mm256_set1_pd(8.0 * S);
    __m256d fA = _mm256_add_pd(_mm256_set1_pd(double(e.rem) + double(b0 * 8 - e.from) * S),
                               _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(S)));
    __m256d fB = _mm256_add_pd(fA, s4);
    __m256i rA = _mm256_add_epi64(_mm256_set1_epi64x(b0 * 8), _mm256_setr_epi64x(0, 1, 2, 3));
    __m256i rB = _mm256_add_epi64(rA, _mm256_set1_epi64x(4));
    const __m256i below = _mm256_set1_epi64x(lo - 1), above = _mm256_set1_epi64x(hi + 1);
    const __m256i eight = _mm256_set1_epi64x(8), one = _mm256_set1_epi64x(1);
    const __m128i base = _mm_set1_epi32(e.x);
    const uint64_t words = (uint64_t(2) << k1) - (uint64_t(1) << k0);
    const __m256i first = _mm256_set1_epi64x(int64_t(k0) * 64);
    for (int32_t b = b0; b <= b1; ++b) {
        const __m256i onA = _mm256_and_si256(_mm256_cmpgt_epi64(rA, below), _mm256_cmpgt_epi64(above, rA));
        const __m256i onB = _mm256_and_si256(_mm256_cmpgt_epi64(rB, below), _mm256_cmpgt_epi64(above, rB));
        __m256i xA = _mm256_sub_epi64(
            _mm256_cvtepi32_epi64(_mm_add_epi32(base, _mm256_cvttpd_epi32(_mm256_mul_pd(fA, inv)))), first);
        __m256i xB = _mm256_sub_epi64(
            _mm256_cvtepi32_epi64(_mm_add_epi32(base, _mm256_cvttpd_epi32(_mm256_mul_pd(fB, inv)))), first);
        if (Touch) touched[b] |= words;
        uint64_t* at = cell + (size_t(b) * size_t(NW) + size_t(k0)) * 8;
        __m256i hitA = _mm256_setzero_si256(), hitB = hitA;
        for (int32_t k = k0; k <= k1; ++k) {
            __m256i* const p = reinterpret_cast<__m256i*>(at);
            const __m256i a = _mm256_and_si256(onA, _mm256_sllv_epi64(one, xA));
            const __m256i b = _mm256_and_si256(onB, _mm256_sllv_epi64(one, xB));
            const __m256i oldA = _mm256_loadu_si256(p), oldB = _mm256_loadu_si256(p + 1);
            hitA = _mm256_or_si256(hitA, _mm256_and_si256(oldA, a));
            hitB = _mm256_or_si256(hitB, _mm256_and_si256(oldB, b));
            _mm256_storeu_si256(p, _mm256_or_si256(oldA, a));
            _mm256_storeu_si256(p + 1, _mm256_or_si256(oldB, b));
            xA = _mm256_sub_epi64(xA, _mm256_set1_epi64x(64));
            xB = _mm256_sub_epi64(xB, _mm256_set1_epi64x(64));
            at += 8;
        }
        const __m256i hit = _mm256_or_si256(hitA, hitB);
        if (!_mm256_testz_si256(hit, hit)) [[unlikely]]
            for (uint32_t rows = nonZero4(hitA) | nonZero4(hitB) << 4; rows != 0; rows &= rows - 1)
                tangled[b * 8 + std::countr_zero(rows)] = 1;
        fA = _mm256_add_pd(fA, s8);
        fB = _mm256_add_pd(fB, s8);
        rA = _mm256_add_epi64(rA, eight);
        rB = _mm256_add_epi64(rB, eight);
    }
}

ZUL_WIDE_SCAN inline __m256i* field(int32_t (&f)[9][8], int32_t i) {
    return reinterpret_cast<__m256i*>(f[i]);
}

// The walks of segs, as makeSmallEdge sets each up, into sc.small from its
// start (each with its place among the walks as idx), eight segments at a
// time and without a branch on their shapes, and the reciprocal of each
// walk's den rounded up into sc.laneInv by idx; gives the number of walks
// and adds the rows each segment may cross (as fillGlyphSegments counts
// them) to expected. Rounding and ordering the ends is roundEnds', lane by
// lane: the same operations, so NaNs and far points end as they do there.
// The quotients are taken by the reciprocal, as the walks take them.
ZUL_WIDE_SCAN size_t makeWideEdges(std::span<const SApproximateCurve> segs, int32_t W, int32_t H,
                                   TScanScratch& sc, uint64_t& expected) {
    const size_t count = segs.size();
    if (sc.small.size() < count) sc.small.resize(count);
    if (sc.laneInv.size() < count + 8) sc.laneInv.resize(count + 8);
    TSmallEdge* const out = sc.small.data();
    double* const inv = sc.laneInv.data();
    const __m256 hiX = _mm256_set1_ps(float(W - 1)), hiY = _mm256_set1_ps(float(H - 1));
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i rows = _mm256_setzero_si256();
    size_t kept = 0;
    for (size_t i = 0; i < count; i += 8) {
        const size_t left = std::min<size_t>(8, count - i);
        alignas(32) float at[32];
        const float* src = &segs[i].startPoint.x;
        if (left < 8) {
            std::fill_n(at, 32, 0.0f);
            std::memcpy(at, src, left * sizeof(SApproximateCurve));
            src = at;
        }
        // Four vectors of two segments each, (x, y, x, y) apiece, as the
        // starts and ends by coordinate; the lanes end in segment order.
        const __m256 a0 = _mm256_loadu_ps(src), a1 = _mm256_loadu_ps(src + 8);
        const __m256 a2 = _mm256_loadu_ps(src + 16), a3 = _mm256_loadu_ps(src + 24);
        const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
        const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
        const __m256 Sx = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t0, t2, 0x44), order);
        const __m256 Sy = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t0, t2, 0xEE), order);
        const __m256 Ex = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t1, t3, 0x44), order);
        const __m256 Ey = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t1, t3, 0xEE), order);
        const __m256 zf = _mm256_setzero_ps();
        const __m256i sx = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(hiX, Sx), zf));
        const __m256i sy = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(hiY, Sy), zf));
        const __m256i ex = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(hiX, Ex), zf));
        const __m256i ey = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(hiY, Ey), zf));
        const __m256i swap = _mm256_castps_si256(_mm256_cmp_ps(Ex, Sx, _CMP_LT_OQ));
        const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(Ey, Sy, _CMP_LT_OQ));
        const __m256i told = _mm256_or_si256(up, _mm256_castps_si256(_mm256_cmp_ps(Ey, Sy, _CMP_GT_OQ)));
        const __m256i valid =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(left)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        __m256i x0 = _mm256_blendv_epi8(sx, ex, swap), y0 = _mm256_blendv_epi8(sy, ey, swap);
        __m256i x1 = _mm256_blendv_epi8(ex, sx, swap), y1 = _mm256_blendv_epi8(ey, sy, swap);
        {
            const __m256i again = _mm256_cmpgt_epi32(x0, x1);
            const __m256i tx = x0, ty = y0;
            x0 = _mm256_blendv_epi8(x0, x1, again);
            y0 = _mm256_blendv_epi8(y0, y1, again);
            x1 = _mm256_blendv_epi8(x1, tx, again);
            y1 = _mm256_blendv_epi8(y1, ty, again);
        }
        const __m256i adx = _mm256_sub_epi32(x1, x0);
        const __m256i ady = _mm256_abs_epi32(_mm256_sub_epi32(y1, y0));
        const __m256i rising = _mm256_cmpgt_epi32(y1, y0);
        const __m256i flat = _mm256_cmpeq_epi32(ady, zero);
        const __m256i point = _mm256_and_si256(flat, _mm256_cmpeq_epi32(adx, zero));
        const __m256i keep = _mm256_and_si256(valid, _mm256_or_si256(point, _mm256_andnot_si256(flat, told)));
        const __m256i steep = _mm256_cmpgt_epi32(ady, adx);
        const __m256i den = _mm256_add_epi32(ady, ady);
        const __m256i dr = _mm256_add_epi32(adx, adx);
        alignas(32) int32_t f[9][8];
        // x, from, step, n, rem, dr, den, dir and words; rem and dr with
        // their quotients still in them (taken apart below, with no
        // division). A point crosses its own row, up then down.
        _mm256_store_si256(
            field(f, 0),
            _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi32(x0, one), x0, steep), x0, point));
        _mm256_store_si256(
            field(f, 1),
            _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi32(y0, one), y0, rising), y0, point));
        _mm256_store_si256(
            field(f, 2),
            _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_set1_epi32(-1), one, rising), one, point));
        _mm256_store_si256(field(f, 3), _mm256_blendv_epi8(ady, one, point));
        _mm256_store_si256(
            field(f, 4),
            _mm256_andnot_si256(
                point, _mm256_blendv_epi8(_mm256_add_epi32(adx, _mm256_sub_epi32(den, one)), ady, steep)));
        _mm256_store_si256(field(f, 5), _mm256_andnot_si256(point, dr));
        const __m256i dv = _mm256_blendv_epi8(den, one, point);
        _mm256_store_si256(field(f, 6), dv);
        _mm256_store_si256(field(f, 7),
                           _mm256_andnot_si256(point, _mm256_blendv_epi8(_mm256_set1_epi32(-1), one, up)));
        _mm256_store_si256(
            field(f, 8),
            _mm256_or_si256(_mm256_srai_epi32(x0, 6),
                            _mm256_slli_epi32(_mm256_srai_epi32(_mm256_blendv_epi8(x1, x0, point), 6), 16)));
        const __m256i more = _mm256_and_si256(valid, _mm256_add_epi32(ady, _mm256_set1_epi32(2)));
        rows = _mm256_add_epi64(rows,
                                _mm256_add_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(more)),
                                                 _mm256_cvtepu32_epi64(_mm256_extracti128_si256(more, 1))));
        // den is at most 2^14 and its reciprocal a normal double: one up
        // in the last place rounds it up.
        const __m256d ulp = _mm256_castsi256_pd(_mm256_set1_epi64x(1));
        const __m256d r0 = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_cvtepi32_pd(_mm256_castsi256_si128(dv)));
        const __m256d r1 =
            _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_cvtepi32_pd(_mm256_extracti128_si256(dv, 1)));
        alignas(32) double rs[8];
        _mm256_store_pd(
            rs, _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(r0), _mm256_castpd_si256(ulp))));
        _mm256_store_pd(
            rs + 4, _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(r1), _mm256_castpd_si256(ulp))));
        for (uint32_t on = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(keep))); on != 0; on &= on - 1) {
            const int32_t j = std::countr_zero(on);
            TSmallEdge& e = out[kept];
            // The quotient apart from the remainder, and the step's apart
            // from its remainder's (both numerators below 2^31).
            const uint32_t den = uint32_t(f[6][j]), rem = uint32_t(f[4][j]), dr = uint32_t(f[5][j]);
            const uint32_t q = uint32_t(double(rem) * rs[j]), dq = uint32_t(double(dr) * rs[j]);
            e.x = f[0][j] + int32_t(q);
            e.from = f[1][j];
            e.step = f[2][j];
            e.n = f[3][j];
            e.rem = rem - q * den;
            e.dr = dr - dq * den;
            e.den = den;
            e.dq = int32_t(dq);
            e.dir = f[7][j];
            e.idx = uint32_t(kept);
            e.words = f[8][j];
            inv[kept] = rs[j];
            ++kept;
        }
    }
    alignas(32) uint64_t r[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(r), rows);
    for (const uint64_t v : r) expected += v;
    return kept;
}

// Fills a glyph at eight subsamples from its walks (makeWideEdges'),
// NWT words a row, or for 0 as many as the mask needs (up to
// kWideLanesWords).
template <int32_t NWT>
ZUL_WIDE_SCAN void scanWideLanes(std::span<const TSmallEdge> edges, TScanScratch& sc, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    const int32_t NW = NWT > 0 ? NWT : (w * 8 + 63) / 64;
    const int32_t H = h * 8;
    growSmallRows(sc, H, NW);
    uint64_t* const ups = sc.ups.data();
    uint64_t* const downs = sc.downs.data();
    uint8_t* const tangled = sc.tangled.data();
    uint64_t* const touched = sc.touched.data();
    int32_t rLo = INT32_MAX, rHi = -1;
    const double* const inv = sc.laneInv.data();
    for (const TSmallEdge& e : edges) {
        const int32_t lo = e.step > 0 ? e.from : e.from - e.n + 1;
        const int32_t hi = lo + e.n - 1;
        rLo = std::min(rLo, lo);
        rHi = std::max(rHi, hi);
        if (e.dir == 0) {
            tangled[lo] = 1;
            continue;
        }
        uint64_t* const cell = e.dir > 0 ? ups : downs;
        // An edge within one or two words (or on a glyph of at most
        // three) is set eight rows at a time in those words, and marks
        // them on every mask row it crosses.
        const int32_t k0 = e.words & 0xFFFF, k1 = e.words >> 16;
        if (e.n <= kShortWalk)
            walkLaneBits<NWT == 0>(cell, NW, e, touched, tangled);
        else if (NWT > 0 || k1 - k0 <= 1)
            walkLaneBlocks<NWT == 0>(cell, NW, e, inv[e.idx], lo, hi, k0, k1, touched, tangled);
        else
            walkLaneBits<true>(cell, NW, e, touched, tangled);
    }
    if (rHi < 0) return;
    uint32_t extra[(NWT > 0 ? NWT : kWideLanesWords) * 8];
    __m256i pcA[NWT > 0 ? NWT : kWideLanesWords], pcB[NWT > 0 ? NWT : kWideLanesWords];
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t py = rLo >> 3; py <= rHi >> 3; ++py) {
        uint64_t* const u = ups + size_t(py) * NW * 8;
        uint64_t* const d = downs + size_t(py) * NW * 8;
        // Only the words from the first to the last with crossings, as
        // the AVX-512 lanes take them.
        uint64_t has = (uint64_t(1) << NW) - 1;
        if (NWT == 0) {
            has = touched[py];
            touched[py] = 0;
        }
        const int32_t kFrom = has != 0 ? std::countr_zero(has) : 1;
        const int32_t kTo = has != 0 ? 63 - std::countl_zero(has) : 0;
        TCoverHalf sa{zero, zero, zero}, sb{zero, zero, zero};
        for (int32_t k = kFrom; k <= kTo; ++k) {
            if (NWT == 0 && (has >> k & 1) == 0) {
                pcA[k] = _mm256_and_si256(sa.inside, _mm256_set1_epi8(8));
                pcB[k] = _mm256_and_si256(sb.inside, _mm256_set1_epi8(8));
                continue;
            }
            const TLanes8 U = load8(u + k * 8), D = load8(d + k * 8);
            std::memset(u + k * 8, 0, 64);
            std::memset(d + k * 8, 0, 64);
            pcA[k] = coverWord(sa, U.a, D.a);
            pcB[k] = coverWord(sb, U.b, D.b);
        }
        uint64_t t;
        std::memcpy(&t, tangled + py * 8, 8);
        std::memset(tangled + py * 8, 0, 8);
        const uint32_t bad = nonZero4(_mm256_or_si256(sa.inside, sa.wrong)) |
                             nonZero4(_mm256_or_si256(sb.inside, sb.wrong)) << 4 |
                             (~uint32_t(_mm_movemask_epi8(
                                  _mm_cmpeq_epi8(_mm_cvtsi64_si128(int64_t(t)), _mm_setzero_si128()))) &
                              0xFFu);
        uint8_t* const m = mask.seek(0, h - 1 - py);
        if (bad == 0) [[likely]] {
            // Pixels without a count keep what they hold. (c * 255) >> 6
            // is 4 c - 1 for counts from 1 to 64, and 4 * 64 - 1 wraps to
            // 255 in a byte.
            for (int32_t k = kFrom; k <= kTo; ++k) {
                const __m128i c = _mm_cvtsi64_si128(int64_t(sumLanes8(pcA[k], pcB[k], 0)));
                const __m128i c2 = _mm_add_epi8(c, c);
                const __m128i v = _mm_sub_epi8(_mm_add_epi8(c2, c2), _mm_set1_epi8(1));
                const __m128i none = _mm_cmpeq_epi8(c, _mm_setzero_si128());
                uint8_t* const at = m + k * 8;
                if (w - k * 8 >= 8) {
                    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_blendv_epi8(v, old, none));
                } else {
                    alignas(16) uint8_t vs[16];
                    _mm_store_si128(reinterpret_cast<__m128i*>(vs), _mm_andnot_si128(none, v));
                    for (int32_t x = 0; x < w - k * 8; ++x)
                        if (vs[x] != 0) at[x] = vs[x];
                }
            }
            continue;
        }
        std::fill_n(extra, NW * 8, 0u);
        for (uint32_t lanes = bad; lanes != 0; lanes &= lanes - 1)
            tangledRow(edges, sc, py * 8 + std::countr_zero(lanes), extra);
        for (int32_t k = 0; k < NW; ++k) {
            const uint64_t c8 = k < kFrom || k > kTo ? 0 : sumLanes8(pcA[k], pcB[k], bad);
            for (int32_t x = k * 8; x < std::min(w, k * 8 + 8); ++x) {
                const uint32_t c = uint32_t(c8 >> ((x & 7) * 8) & 0xFF) + extra[x];
                if (c != 0) m[x] = uint8_t(std::min<uint32_t>(255, (c * 255) >> 6));
            }
        }
    }
}

ZUL_WIDE_SCAN void scanSmallWideLanes(std::span<const TSmallEdge> edges, TScanScratch& sc, TChannel& mask) {
    switch ((mask.m_dwWidth * 8 + 63) / 64) {
    case 1:
        return scanWideLanes<1>(edges, sc, mask);
    case 2:
        return scanWideLanes<2>(edges, sc, mask);
    case 3:
        return scanWideLanes<3>(edges, sc, mask);
    default:
        return scanWideLanes<0>(edges, sc, mask);
    }
}

template <__m128i (*Parity)(__m128i)> inline void scanSmallBy(TScanScratch& sc, TChannel& mask) {
    switch ((mask.m_dwWidth * 8 + 63) / 64) {
    case 1:
        return scanSmallWith<1, Parity>(sc, mask);
    case 2:
        return scanSmallWith<2, Parity>(sc, mask);
    default:
        static_assert(kSmallWords == 3);
        return scanSmallWith<3, Parity>(sc, mask);
    }
}

[[gnu::flatten]] ZUL_CLMUL void scanSmallClmul(TScanScratch& sc, TChannel& mask) {
    scanSmallBy<prefixParity2Clmul>(sc, mask);
}

std::atomic<bool> gCarryless{true};

void scanSmall(TScanScratch& sc, TChannel& mask) {
    if (hasClmul() && gCarryless.load(std::memory_order_relaxed))
        scanSmallClmul(sc, mask);
    else
        scanSmallBy<prefixParity2>(sc, mask);
}

// The ordered table's edges from the segments, and its scan.
template <bool Wide>
bool fillTable(std::span<const SApproximateCurve> segs, int32_t k, int32_t W, int32_t H, TScanScratch& sc,
               TChannel& mask) {
    sc.edges.clear();
    sc.lowest.clear();
    // A segment crosses at most one row more than it spans; a stored outline
    // whose crossings would not fit in memory is refused before the scan.
    uint64_t expected = 0;
    for (const SApproximateCurve& seg : segs) {
        TEdge e;
        int32_t lo;
        uint32_t rows;
        const bool crosses = makeEdge(seg, W, H, e, lo, rows);
        expected += uint64_t(rows) + 2;
        if (!crosses) continue;
        e.idx = uint32_t(sc.edges.size());
        sc.edges.push_back(e);
        sc.lowest.push_back(lo);
    }
    if (expected > kMaxCrossings) return false;
    if (sc.edges.empty()) return true;

    // An outline's consecutive segments mostly run on from each other: where
    // one starts on the row after the other's last, it takes the other's
    // place in the table when that ends, instead of leaving and entering
    // again. The table is kept in the same order either way.
    const size_t nEdges = sc.edges.size();
    sc.succ.assign(nEdges, kNoEdge);
    uint32_t* succ = sc.succ.data();
    const int32_t* lowest = sc.lowest.data();
    const TEdge* edges = sc.edges.data();
    // Whether an edge takes another's place, so does not enter by its row.
    // Marked in its lowest row, which no entering edge then uses.
    constexpr int32_t kChained = -1;
    for (size_t i = 1; i < nEdges; ++i) {
        const size_t a = i - 1;
        if (lowest[i] == edges[a].last + 1 && succ[a] == kNoEdge && lowest[i] != kChained) {
            succ[a] = uint32_t(i);
            sc.lowest[i] = kChained;
        } else if (lowest[a] == edges[i].last + 1 && succ[i] == kNoEdge && lowest[a] != kChained) {
            succ[i] = uint32_t(a);
            sc.lowest[a] = kChained;
        }
    }

    // Where each edge's run of segments in one direction ends. A run goes
    // up the list (i hands on to i + 1) or down it, never both ways.
    TEdge* const all = sc.edges.data();
    for (size_t i = nEdges; i-- > 0;) {
        const uint32_t nx = succ[i];
        all[i].until =
            nx != kNoEdge && nx == i + 1 && all[nx].dir == all[i].dir ? all[nx].until : all[i].last;
    }
    for (size_t i = 0; i < nEdges; ++i) {
        const uint32_t nx = succ[i];
        if (nx != kNoEdge && size_t(nx) + 1 == i && all[nx].dir == all[i].dir) all[i].until = all[nx].until;
    }

    // The entering edges by their lowest row, each row's in segment order.
    // Chained edges leave few of them: sorting those costs less than a
    // table over every row.
    sc.byRow.clear();
    for (size_t i = 0; i < nEdges; ++i)
        if (lowest[i] != kChained) sc.byRow.push_back(uint32_t(i));
    std::sort(sc.byRow.begin(), sc.byRow.end(), [lowest](uint32_t a, uint32_t b) {
        return lowest[a] < lowest[b] || (lowest[a] == lowest[b] && a < b);
    });

    if (k == 3)
        scanRows<3, Wide>(sc, mask);
    else
        scanRows<2, Wide>(sc, mask);
    sc.trim();
    return true;
}

[[gnu::flatten]] ZUL_WIDE_SCAN bool fillTableWide(std::span<const SApproximateCurve> segs, int32_t k,
                                                  int32_t W, int32_t H, TScanScratch& sc, TChannel& mask) {
    return fillTable<true>(segs, k, W, H, sc, mask);
}

} // namespace

sSize glyphMaskSize(const GLYPHMETRICS& gm) {
    // The black box comes from the font engine, which refuses sizes whose
    // boxes would not fit; the 64-bit sum keeps a stored record harmless.
    const auto even = [](uint32_t v) {
        return int32_t(std::min<uint64_t>((uint64_t(v) + 3) & ~uint64_t(1), 0x7FFFFFFE));
    };
    return {even(gm.gmBlackBoxX), even(gm.gmBlackBoxY)};
}

int32_t glyphSupersample(int32_t points) {
    return points <= 200 ? 8 : 4;
}

void flattenOutline(const TOutLine& outline, int32_t s, int32_t w, int32_t h,
                    std::vector<SApproximateCurve>& out) {
    TFlattener f(float(w * s - 1), float(h * s - 1), out);
    for (const TBezierHeader& contour : outline.contours)
        for (const TCubicBezierCurve& c : contour.curves) {
            const bool sameX = c.startPoint.x == c.endPoint.x && c.controlPointS.x == c.startPoint.x &&
                               c.controlPointE.x == c.startPoint.x;
            const bool sameY = c.startPoint.y == c.endPoint.y && c.controlPointS.y == c.startPoint.y &&
                               c.controlPointE.y == c.startPoint.y;
            if (sameX || sameY)
                f.line(c.startPoint, c.endPoint);
            else
                f.curve(c);
        }
}

bool fillGlyphSegments(std::span<const SApproximateCurve> segs, int32_t s, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    if (w <= 0 || h <= 0 || segs.empty()) return true;
    const int32_t k = s == 8 ? 3 : 2;
    const int32_t W = w * s, H = h * s;

    TScanScratch& sc = scanScratch();
    const bool lanes = k == 3 && H <= kSmallRows && w <= kLanesWidth && rowLanes();
    if (lanes) {
        // A segment crosses at most one row more than it spans; a stored
        // outline whose crossings would not fit in memory is refused.
        if (makeLaneEdges(segs, W, H, sc) > kMaxCrossings) return false;
        scanSmallRowLanes(sc, mask);
        sc.trim();
        return true;
    }
    const bool wideRows = k == 3 && H <= kSmallRows && w <= kWideLanesWidth && wideLanes();
    if (wideRows || (k == 3 && w <= kSmallWidth && H <= kSmallRows)) {
        // A segment crosses at most one row more than it spans; a stored
        // outline whose crossings would not fit in memory is refused.
        uint64_t expected = 0;
        if (wideRows) {
            const size_t n = makeWideEdges(segs, W, H, sc, expected);
            if (expected > kMaxCrossings) return false;
            scanSmallWideLanes({sc.small.data(), n}, sc, mask);
            sc.trim();
            return true;
        }
        sc.small.clear();
        for (const SApproximateCurve& seg : segs) {
            TSmallEdge e;
            uint32_t rows;
            const bool crosses = makeSmallEdge(seg, W, H, e, rows);
            expected += uint64_t(rows) + 2;
            if (!crosses) continue;
            e.idx = uint32_t(sc.small.size());
            sc.small.push_back(e);
        }
        if (expected > kMaxCrossings) return false;
        scanSmall(sc, mask);
        sc.trim();
        return true;
    }
    return hasWideScan() ? fillTableWide(segs, k, W, H, sc, mask) : fillTable<false>(segs, k, W, H, sc, mask);
}

bool renderGlyphMask(TGlyphJob& job, bool reuse) {
    if (isLineBreak(job.code)) return true;
    if (!job.mask || !job.outLine || !job.font) return false;
    GLYPHMETRICS gm = job.glyphInfo;
    TOutLine outline;
    if (!reuse) {
        CFontGlyph glyph(*job.font, job.vert);
        if (!glyph.makeOutLine(job.code, outline)) return false;
        gm = glyph.metrics;
        outline.addOffset(float(gm.gmptGlyphOriginX - 1),
                          float(int64_t(gm.gmBlackBoxY) - gm.gmptGlyphOriginY + 1));
    }
    const sSize size = glyphMaskSize(gm);
    const int32_t s = glyphSupersample(job.font->size);
    // The scan keeps one count per pixel and a row table per subsample row:
    // a stored record claiming a huge box is refused before either is made.
    if (int64_t(size.x) * size.y > kMaxMaskPixels || int64_t(size.y) * s > kMaxScanRows ||
        int64_t(size.x) * s > kMaxScanRows)
        return false;
    if (!job.mask->Resize(size.x, size.y)) return false;
    job.mask->PixelFill(0);
    if (!reuse) {
        outline.extendPoints(s);
        job.outLine->clear();
        flattenOutline(outline, s, size.x, size.y, *job.outLine);
    }
    return fillGlyphSegments(*job.outLine, s, *job.mask);
}

namespace {

TGlyphJob jobFor(TEditTextData& c, const TFontList& list, bool maskFlag) {
    TGlyphJob j;
    j.maskFlag = maskFlag;
    j.code = c.FCharacter;
    j.font = &c.FFontData;
    j.glyphInfo = c.FFontData.FGlyphInfo;
    j.vert = list.FVert;
    j.outLine = &c.outLine;
    if (!c.FMask) c.FMask = std::make_unique<TChannel>();
    j.mask = c.FMask.get();
    return j;
}

} // namespace

bool renderGlyphRange(TFontList& list, int32_t first, int32_t last, bool maskFlag) {
    for (int32_t i = std::max(first, 0); i <= last && i < list.Count(); ++i) {
        TGlyphJob j = jobFor(*list.getTextData(i), list, maskFlag);
        if (!renderGlyphMask(j, false)) return false;
    }
    return true;
}

bool renderAddedGlyph(TFontList& list, int32_t index, bool added, bool maskFlag) {
    if (!added) return true;
    TEditTextData* c = list.getTextData(index);
    if (!c) return false;
    TGlyphJob j = jobFor(*c, list, maskFlag);
    return renderGlyphMask(j, false);
}

bool renderGlyphs(TFontList& list, bool maskFlag) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        TEditTextData& c = *list.getTextData(i);
        c.FMask = std::make_unique<TChannel>();
        if (isLineBreak(c.FCharacter)) continue;
        TGlyphJob j = jobFor(c, list, maskFlag);
        if (!renderGlyphMask(j, true)) return false;
    }
    return true;
}

bool refreshTextMetrics(TFontList& list) {
    bool ok = true;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TEditTextData& c = *list.getTextData(i);
        ok = getFontTextMetrics(c.FFontData, c.FCharacter, list.FVert, c.FFontData.FTextInfo) && ok;
        ok = getCharGlyphMetrics(c.FFontData, c.FCharacter, list.FVert, c.FFontData.FGlyphInfo) && ok;
    }
    return ok;
}

bool setGlyphFillRowLanes(bool on) {
    return gRowLanes.exchange(on);
}

bool setGlyphFillWideScan(bool on) {
    return gWideScan.exchange(on);
}

bool setGlyphFillWideLanes(bool on) {
    return gWideLanes.exchange(on);
}

bool setGlyphFillCarrylessParity(bool on) {
    return gCarryless.exchange(on);
}
