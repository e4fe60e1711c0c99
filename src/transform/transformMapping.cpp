// From destination pixels back to source positions: the homography of the
// frame, the inverse of its bilinear map, their blend by the perspective
// ratio, the corner grids and the per-pixel records with their ripmap
// levels.
//
// Every position is computed in single precision in one fixed order and
// evaluated directly at its point (no running sums along a row), so the
// same frame gives the same records however the work is split.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <immintrin.h>

#include "image/pixelThreads.h"
#include "transform/selectTransform.h"
#include "transform/transformSampling.h"

namespace {

const float kNaN = std::bit_cast<float>(0xFFC00000u);

inline float cross(const sFPos& p, const sFPos& r) {
    return p.x * r.y - p.y * r.x;
}
inline float rnd(float v) {
    return std::nearbyint(v);
}
inline bool inUnit(const sFPos& uv) {
    return uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
}
inline bool inWindow(const sFPos& uv) {
    return uv.x >= -0.01f && uv.x <= 1.01f && uv.y >= -0.01f && uv.y <= 1.01f;
}

inline sFPos evalH(const float h[8], float X, float Y) {
    const float d = h[6] * X + h[7] * Y + 1.0f;
    const float nx = h[0] * X + h[1] * Y + h[2];
    const float ny = h[3] * X + h[4] * Y + h[5];
    return {nx / d, ny / d};
}

// v for a root u; false when both denominators vanish.
inline bool solveV(const TBilinearQuad& d, const sFPos& q, float u, float& v) {
    const float den1 = d.b.x + d.c.x * u;
    if (den1 != 0) {
        v = (q.x - d.a.x * u) / den1;
        return true;
    }
    const float den2 = d.b.y + d.c.y * u;
    if (den2 != 0) {
        v = (q.y - d.a.y * u) / den2;
        return true;
    }
    return false;
}

// The shared solve. roundSubstitute: the record computations round the
// coefficient that replaces C for vertical side edges like the others.
int32_t solveBilinear(const TBilinearQuad& d, const sFPos& q, bool roundSubstitute, sFPos& uv1, sFPos& uv2) {
    uv1 = uv2 = {-1, -1};
    const float A = rnd(cross(d.c, d.a));
    const float B = rnd(cross(q, d.c) + cross(d.b, d.a));
    const float C = rnd(cross(q, d.b));
    if (A != 0) {
        const float D = B * B - 4 * A * C;
        if (!(D >= 0)) return 0;
        const float sq = std::sqrt(D);
        const float u[2] = {(-B + sq) / (2 * A), (-B - sq) / (2 * A)};
        sFPos* out[2] = {&uv1, &uv2};
        int32_t res = 0;
        for (int32_t i = 0; i < 2; ++i) {
            float v;
            if (solveV(d, q, u[i], v)) {
                *out[i] = {u[i], v};
                res |= 1 << i;
            } else {
                *out[i] = {u[i], -1};
            }
        }
        return res;
    }
    if (B == 0) return 0;
    float c = C;
    // With both side edges vertical the equation is solved for v.
    if (d.b.x == 0 && d.e.x == 0) {
        c = cross(d.a, q);
        if (roundSubstitute) c = rnd(c);
    }
    const float s = -c / B;
    float u, v;
    const float den = d.b.x + d.c.x * s;
    if (den != 0) {
        u = s;
        v = (q.x - d.a.x * u) / den;
    } else if (d.a.y != 0) {
        v = s;
        u = (q.y - d.e.y * v) / d.a.y;
    } else {
        u = q.x / (d.a.x != 0 ? d.a.x : d.g.x);
        v = q.y / (d.b.y != 0 ? d.b.y : d.g.y);
    }
    uv1 = {u, v};
    return 1;
}

// The root the corner grids use: the only valid one; of two, the one in
// the unit square (the first tried first), else the one nearer to it (the
// second on a tie).
bool chooseGridRoot(int32_t res, const sFPos& uv1, const sFPos& uv2, sFPos& uv) {
    if (res == 1) {
        uv = uv1;
    } else if (res == 2) {
        uv = uv2;
    } else if (res == 3) {
        if (inUnit(uv1))
            uv = uv1;
        else if (inUnit(uv2))
            uv = uv2;
        else {
            const float m1 = std::max(std::fabs(uv1.x), std::fabs(uv1.y));
            const float m2 = std::max(std::fabs(uv2.x), std::fabs(uv2.y));
            uv = m1 < m2 ? uv1 : uv2;
        }
    } else {
        return false;
    }
    return true;
}

// The root the records use: the first when it lies in the unit square,
// else the second. A root the solve marked invalid is never taken, so a
// lone valid first root outside the square still maps.
bool chooseRecordRoot(int32_t res, const sFPos& uv1, const sFPos& uv2, sFPos& uv) {
    if ((res & 1) && inUnit(uv1))
        uv = uv1;
    else if (res & 2)
        uv = uv2;
    else if (res & 1)
        uv = uv1;
    else
        return false;
    return true;
}

// floor(v) as a record coordinate; anything not representable (not a
// number, 2^31 or beyond) has no source. Truncation then a step down is
// floor for every float in range (beyond 2^24 every float is whole).
inline int32_t floorRec(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return kNoSource;
    const int32_t i = int32_t(v);
    return float(i) > v ? i - 1 : i;
}
inline int32_t roundRec(float v) {
    const float f = std::nearbyint(v);
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return kNoSource;
    return int32_t(f);
}

inline bool finite(const sFPos& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

const std::array<uint8_t, 65536>& interpolateTable();

// Footprint level and interpolation byte of a squared length (positive).
inline void footprint(const std::array<uint8_t, 65536>& table, float lsq, int8_t& level, uint8_t& interp) {
    const uint32_t bits = std::bit_cast<uint32_t>(lsq);
    const int32_t e = int32_t((bits >> 23) & 0xFF) - 127;
    level = int8_t(e >> 1);
    interp = table[(uint32_t(e & 1) << 15) | ((bits >> 8) & 0x7FFFu)];
}

// Coordinates beyond this are no frame a user can make; they would overflow
// the integer rectangles.
constexpr float kCoordLimit = 1073741824.0f;

struct SBounds {
    float x0, y0, x1, y1;
};
SBounds cornerBounds(const TStdTransformPoints& p) {
    SBounds b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int32_t i = 1; i < 4; ++i) {
        b.x0 = std::min(b.x0, p[size_t(i)].x);
        b.y0 = std::min(b.y0, p[size_t(i)].y);
        b.x1 = std::max(b.x1, p[size_t(i)].x);
        b.y1 = std::max(b.y1, p[size_t(i)].y);
    }
    return b;
}
bool boundsUsable(const SBounds& b) {
    for (float v : {b.x0, b.y0, b.x1, b.y1})
        if (!(std::fabs(v) < kCoordLimit)) return false;
    return true;
}

// The most positions or records one computation makes: a frame flung far
// beyond any page (its bounds are not clipped) is refused rather than
// attempted.
constexpr int64_t kMaxPositions = INT32_MAX;

template <class T> bool resizeTo(std::vector<T>& v, int64_t n) {
    if (n < 0) return false;
    if (n > kMaxPositions) {
        xform::noteWorkFailure();
        return false;
    }
    try {
        v.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        xform::noteWorkFailure();
        return false;
    } catch (const std::length_error&) {
        xform::noteWorkFailure();
        return false;
    }
    return true;
}

// One pixel corner of the record computations.
struct SCorner {
    sFPos pos; // the position the footprint and the plain centres use
    sFPos bl;  // the bilinear position, when hasBl
    sFPos uv;  // the chosen root, when hasBl
    bool hasBl;
};

// ---- records at a perspective ratio of 100, eight at a time ----
//
// The same single-precision operations as evalH, floorRec and the record
// loop below, in the same order, one corner or pixel a lane (no fused
// multiply-add, a correctly rounded division): each lane gives the bytes of
// the one-at-a-time form.

// The record of one pixel from its centre (kNoSource in a coordinate: none)
// and the squared footprint lengths of its two axes.
inline void putRecord(const std::array<uint8_t, 65536>& table, int32_t cx, int32_t cy, float lu, float lv,
                      TTransformInfo& out, int32_t& mu, int32_t& mv) {
    if (cx == kNoSource || cy == kNoSource) {
        out = {{kNoSource, kNoSource}, 0, 0, 0, 0};
        return;
    }
    out.tiTransformCenter = {cx, cy};
    if (std::isfinite(lu)) {
        footprint(table, lu, out.tiURipmapLevel, out.tiURipmapInterpolate);
        mu = std::max<int32_t>(mu, out.tiURipmapLevel);
    } else {
        out.tiURipmapLevel = 0;
        out.tiURipmapInterpolate = 0;
    }
    if (std::isfinite(lv)) {
        footprint(table, lv, out.tiVRipmapLevel, out.tiVRipmapInterpolate);
        mv = std::max<int32_t>(mv, out.tiVRipmapLevel);
    } else {
        out.tiVRipmapLevel = 0;
        out.tiVRipmapInterpolate = 0;
    }
}

// The corners (x0 + i, Y), i < n, through the homography; a pair of NaN
// where the position is not finite.
[[gnu::target("avx2")]] void homographyRowAvx2(const float h[8], int32_t x0, int32_t n, float Y, float* xs,
                                               float* ys) {
    const __m256 h0 = _mm256_set1_ps(h[0]), h3 = _mm256_set1_ps(h[3]), h6 = _mm256_set1_ps(h[6]);
    const __m256 h1Y = _mm256_set1_ps(h[1] * Y), h4Y = _mm256_set1_ps(h[4] * Y),
                 h7Y = _mm256_set1_ps(h[7] * Y);
    const __m256 h2 = _mm256_set1_ps(h[2]), h5 = _mm256_set1_ps(h[5]), one = _mm256_set1_ps(1.0f);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity()), nan = _mm256_set1_ps(kNaN);
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 X = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i), step));
        const __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(h6, X), h7Y), one);
        const __m256 nx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(h0, X), h1Y), h2);
        const __m256 ny = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(h3, X), h4Y), h5);
        const __m256 hx = _mm256_div_ps(nx, d), hy = _mm256_div_ps(ny, d);
        const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(hx, absMask), inf, _CMP_LT_OQ),
                                            _mm256_cmp_ps(_mm256_and_ps(hy, absMask), inf, _CMP_LT_OQ));
        _mm256_storeu_ps(xs + i, _mm256_blendv_ps(nan, hx, finite));
        _mm256_storeu_ps(ys + i, _mm256_blendv_ps(nan, hy, finite));
    }
    for (; i < n; ++i) {
        const sFPos H = evalH(h, float(x0 + i), Y);
        const bool ok = finite(H);
        xs[i] = ok ? H.x : kNaN;
        ys[i] = ok ? H.y : kNaN;
    }
}

// floorRec of eight values.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i floorRec8(__m256 v) {
    const __m256 in = _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(-2147483648.0f), _CMP_GE_OQ),
                                    _mm256_cmp_ps(v, _mm256_set1_ps(2147483648.0f), _CMP_LT_OQ));
    const __m256i f = _mm256_cvttps_epi32(_mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    return _mm256_blendv_epi8(_mm256_set1_epi32(kNoSource), f, _mm256_castps_si256(in));
}

// The records of a row of w pixels between corner rows a (above) and b
// (below), w + 1 corners each.
[[gnu::target("avx2")]] void recordRowAvx2(const float* ax, const float* ay, const float* bx, const float* by,
                                           int32_t w, const std::array<uint8_t, 65536>& table,
                                           TTransformInfo* out, int32_t& mu, int32_t& mv) {
    const __m256 sixteen = _mm256_set1_ps(16.0f), eps = _mm256_set1_ps(0.00390625f);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256i none = _mm256_set1_epi32(kNoSource);
    __m256i top[2] = {_mm256_set1_epi32(INT32_MIN), _mm256_set1_epi32(INT32_MIN)};
    alignas(32) int32_t cx[8], cy[8];
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
        const __m256 a0x = _mm256_loadu_ps(ax + i), a1x = _mm256_loadu_ps(ax + i + 1);
        const __m256 b0x = _mm256_loadu_ps(bx + i), b1x = _mm256_loadu_ps(bx + i + 1);
        const __m256 a0y = _mm256_loadu_ps(ay + i), a1y = _mm256_loadu_ps(ay + i + 1);
        const __m256 b0y = _mm256_loadu_ps(by + i), b1y = _mm256_loadu_ps(by + i + 1);
        const __m256 sx = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0x, a1x), b0x), b1x);
        const __m256 sy = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0y, a1y), b0y), b1y);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cx), floorRec8(_mm256_mul_ps(sixteen, sx)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(cy), floorRec8(_mm256_mul_ps(sixteen, sy)));
        const __m256 ux = _mm256_sub_ps(a1x, a0x), uy = _mm256_sub_ps(a1y, a0y);
        const __m256 vx = _mm256_sub_ps(b0x, a0x), vy = _mm256_sub_ps(b0y, a0y);
        const __m256 su = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(uy, uy)), eps);
        const __m256 sv = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), eps);
        // footprint() of both axes: the level and the table index, 0 and
        // no index for a length that is not finite.
        const __m256i has = _mm256_andnot_si256(
            _mm256_or_si256(
                _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(cx)), none),
                _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(cy)), none)),
            _mm256_set1_epi32(-1));
        __m256i lvl[2], idx[2];
        const __m256 sq[2] = {su, sv};
        for (int32_t k = 0; k < 2; ++k) {
            const __m256i fin =
                _mm256_castps_si256(_mm256_cmp_ps(_mm256_and_ps(sq[k], absMask), inf, _CMP_LT_OQ));
            const __m256i bits = _mm256_castps_si256(sq[k]);
            const __m256i e =
                _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)),
                                 _mm256_set1_epi32(127));
            lvl[k] = _mm256_and_si256(_mm256_srai_epi32(e, 1), fin);
            idx[k] = _mm256_or_si256(
                _mm256_andnot_si256(fin, _mm256_set1_epi32(-1)),
                _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(e, _mm256_set1_epi32(1)), 15),
                                _mm256_and_si256(_mm256_srli_epi32(bits, 8), _mm256_set1_epi32(0x7FFF))));
            // The highest level of the pixels that have a source.
            const __m256i counted = _mm256_and_si256(has, fin);
            top[k] =
                _mm256_max_epi32(top[k], _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MIN), lvl[k], counted));
        }
        alignas(32) int32_t lu[8], lv[8], iu[8], iv[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lu), lvl[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lv), lvl[1]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(iu), idx[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(iv), idx[1]);
        for (int32_t l = 0; l < 8; ++l) {
            TTransformInfo& o = out[i + l];
            if (cx[l] == kNoSource || cy[l] == kNoSource) {
                o = {{kNoSource, kNoSource}, 0, 0, 0, 0};
                continue;
            }
            o.tiTransformCenter = {cx[l], cy[l]};
            // An index of -1 stands for a length that is not finite.
            const uint32_t bytes =
                (uint32_t(lu[l]) & 0xFF) | uint32_t(iu[l] < 0 ? 0 : table[size_t(iu[l])]) << 8 |
                (uint32_t(lv[l]) & 0xFF) << 16 | uint32_t(iv[l] < 0 ? 0 : table[size_t(iv[l])]) << 24;
            std::memcpy(&o.tiURipmapLevel, &bytes, 4);
        }
    }
    alignas(32) int32_t tops[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tops[0]), top[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tops[1]), top[1]);
    for (int32_t l = 0; l < 8; ++l) {
        mu = std::max(mu, tops[0][l]);
        mv = std::max(mv, tops[1][l]);
    }
    for (; i < w; ++i) {
        const float sx = ((ax[i] + ax[i + 1]) + bx[i]) + bx[i + 1];
        const float sy = ((ay[i] + ay[i + 1]) + by[i]) + by[i + 1];
        const float ux = ax[i + 1] - ax[i], uy = ay[i + 1] - ay[i];
        const float vx = bx[i] - ax[i], vy = by[i] - ay[i];
        putRecord(table, floorRec(16.0f * sx), floorRec(16.0f * sy), (ux * ux + uy * uy) + 0.00390625f,
                  (vx * vx + vy * vy) + 0.00390625f, out[i], mu, mv);
    }
}

} // namespace

// ---- building blocks ----

bool invertMatrix8(float m[64]) {
    int32_t swaps[8];
    for (int32_t k = 0; k < 8; ++k) {
        int32_t r = k;
        float best = std::fabs(m[k * 8 + k]);
        for (int32_t i = k + 1; i < 8; ++i) {
            const float v = std::fabs(m[i * 8 + k]);
            if (v > best) {
                best = v;
                r = i;
            }
        }
        if (best == 0) return false;
        if (r != k)
            for (int32_t c = 0; c < 8; ++c) std::swap(m[k * 8 + c], m[r * 8 + c]);
        swaps[k] = r;
        const float inv = 1.0f / m[k * 8 + k];
        m[k * 8 + k] = 1;
        for (int32_t c = 0; c < 8; ++c) m[k * 8 + c] *= inv;
        for (int32_t j = 0; j < 8; ++j) {
            if (j == k) continue;
            const float f = m[j * 8 + k];
            m[j * 8 + k] = 0;
            for (int32_t c = 0; c < 8; ++c) m[j * 8 + c] -= f * m[k * 8 + c];
        }
    }
    for (int32_t k = 7; k >= 0; --k) {
        if (swaps[k] == k) continue;
        for (int32_t row = 0; row < 8; ++row) std::swap(m[row * 8 + k], m[row * 8 + swaps[k]]);
    }
    return true;
}

bool calcHomography(const sFPos target[4], const sFPos src[4], int32_t level, float h[8]) {
    const float scale = 1.0f / float(1 << std::clamp(level, 0, 30));
    // A frame that was only moved (or not at all) is a translation and is
    // given as one: the general solution below rounds, and a frame moved by
    // whole pixels would then sample between pixels and blur them.
    const float tx = target[0].x - src[0].x, ty = target[0].y - src[0].y;
    bool moved = true;
    for (int32_t i = 1; i < 4; ++i)
        moved = moved && target[i].x - src[i].x == tx && target[i].y - src[i].y == ty;
    if (moved && std::isfinite(tx) && std::isfinite(ty)) {
        const float t[8] = {1, 0, tx * scale, 0, 1, ty * scale, 0, 0};
        std::copy(t, t + 8, h);
        return true;
    }
    float m[64];
    float rhs[8];
    for (int32_t i = 0; i < 4; ++i) {
        const float X = src[i].x * scale, Y = src[i].y * scale;
        const float x = target[i].x * scale, y = target[i].y * scale;
        float* rx = m + (2 * i) * 8;
        float* ry = m + (2 * i + 1) * 8;
        const float ax[8] = {X, Y, 1, 0, 0, 0, -x * X, -x * Y};
        const float ay[8] = {0, 0, 0, X, Y, 1, -y * X, -y * Y};
        std::copy(ax, ax + 8, rx);
        std::copy(ay, ay + 8, ry);
        rhs[2 * i] = x;
        rhs[2 * i + 1] = y;
    }
    if (!invertMatrix8(m)) return false;
    for (int32_t i = 0; i < 8; ++i) {
        float s = 0;
        for (int32_t j = 0; j < 8; ++j) s += m[i * 8 + j] * rhs[j];
        h[i] = s;
    }
    return true;
}

TBilinearQuad bilinearQuad(const sFPos p[4]) {
    TBilinearQuad d;
    d.a = {p[1].x - p[0].x, p[1].y - p[0].y};
    d.b = {p[3].x - p[0].x, p[3].y - p[0].y};
    d.e = {p[2].x - p[1].x, p[2].y - p[1].y};
    d.g = {p[2].x - p[3].x, p[2].y - p[3].y};
    d.c = {d.e.x - d.b.x, d.e.y - d.b.y};
    return d;
}

int32_t inverseBilinear(const TBilinearQuad& d, const sFPos& q, sFPos& uv1, sFPos& uv2) {
    return solveBilinear(d, q, false, uv1, uv2);
}

int32_t inverseBilinearInt(const TBilinearQuad& d, const sFPos& q, sFPos& uv1, sFPos& uv2) {
    auto r = [](const sFPos& p) { return sFPos{float(roundHalfAway(p.x)), float(roundHalfAway(p.y))}; };
    const TBilinearQuad di{r(d.a), r(d.b), r(d.c), r(d.e), r(d.g)};
    return solveBilinear(di, r(q), false, uv1, uv2);
}

namespace {

// The square root of the mantissa by six halving steps on a 16.15 guess.
uint8_t interpolateBySteps(uint32_t M) {
    uint32_t s = 0xC000;
    for (int32_t k = 13; k >= 8; --k) {
        if (s * s > M)
            s -= 1u << k;
        else
            s += 1u << k;
    }
    return uint8_t(((s - 32768u) * 255u) >> 15);
}

// Every s the steps compare is a multiple of 256, so s * s is a multiple
// of 2^16 and only the top sixteen bits of M decide: the exponent's parity
// and the top fifteen bits of the fraction. One byte for each, made once.
const std::array<uint8_t, 65536>& interpolateTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (uint32_t i = 0; i < 65536; ++i) {
            const uint32_t odd = i >> 15, top = i & 0x7FFFu;
            uint32_t M = (top << 16) | 0x80000000u;
            if (!odd) M >>= 1;
            t[i] = interpolateBySteps(M);
        }
        return t;
    }();
    return table;
}

} // namespace

uint8_t ripmapInterpolateByte(float lsq) {
    int8_t level;
    uint8_t interp;
    footprint(interpolateTable(), lsq, level, interp);
    return interp;
}

int32_t roundHalfAway(float x) {
    return x > 0 ? int32_t(Trunc(x + 0.5f)) : int32_t(Trunc(x - 0.5f));
}

sRect roundedBounds(const sFPos p[4]) {
    float x0 = p[0].x, y0 = p[0].y, x1 = p[0].x, y1 = p[0].y;
    for (int32_t i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x);
        y0 = std::min(y0, p[i].y);
        x1 = std::max(x1, p[i].x);
        y1 = std::max(y1, p[i].y);
    }
    // Held within 2^29 either way, so that widths, heights and one-past-the-
    // end steps of a quad dragged (or recorded) far off the paper stay within
    // 32 bits for every caller.
    static constexpr int32_t kFar = 1 << 29;
    const auto r = [](float v) {
        // Clamped before rounding, which has no answer beyond 32 bits (a NaN
        // lands at the low end).
        if (!(v > float(-kFar))) return -kFar;
        return v < float(kFar) ? roundHalfAway(v) : kFar;
    };
    return {r(x0), r(y0), r(x1), r(y1)};
}

namespace {

// The cubic-convolution kernel with a = -1.
constexpr double cubicK(double x) {
    if (x < 0) x = -x;
    if (x < 1) return x * x * x - 2 * x * x + 1;
    if (x < 2) return -x * x * x + 5 * x * x - 8 * x + 4;
    return 0;
}

// Row p: taps at |s0 + k - t| with t = 5 + p/64 and s0 = floor(t - 0.5) -
// 0.5, worked in 64ths so that every distance is exact.
constexpr std::array<std::array<float, 4>, 64> makeCubicTable() {
    std::array<std::array<float, 4>, 64> t{};
    for (int32_t p = 0; p < 64; ++p) {
        const int32_t t64 = 5 * 64 + p;
        const int32_t s64 = (p < 32 ? 4 : 5) * 64 - 32;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t d64 = s64 + 64 * k - t64;
            t[size_t(p)][size_t(k)] = float(cubicK(double(d64) / 64.0));
        }
    }
    return t;
}

} // namespace

const std::array<std::array<float, 4>, 64> bicubicWeightTable = makeCubicTable();

// ---- the transformer's computations ----

bool TSelectTransform::calcHomographyParam(int32_t level, float h[8]) const {
    const sFPos snap[4] = {FSnapViewPoints[0], FSnapViewPoints[1], FSnapViewPoints[2], FSnapViewPoints[3]};
    const sFPos first[4] = {FFirstPoints[0], FFirstPoints[1], FFirstPoints[2], FFirstPoints[3]};
    return calcHomography(first, snap, level, h);
}

bool TSelectTransform::transformPointsIsConvex() const {
    const TStdTransformPoints& p = FSnapViewPoints;
    auto area = [](const sFPos& a, const sFPos& b, const sFPos& c) {
        return 0.5f * cross({b.x - a.x, b.y - a.y}, {c.x - a.x, c.y - a.y});
    };
    const float s[4] = {area(p[3], p[0], p[1]), area(p[2], p[3], p[1]), area(p[0], p[1], p[2]),
                        area(p[3], p[0], p[2])};
    const bool pos = s[0] > 0 && s[1] > 0 && s[2] > 0 && s[3] > 0;
    const bool neg = s[0] <= 0 && s[1] <= 0 && s[2] <= 0 && s[3] <= 0;
    return pos || neg;
}

bool TSelectTransform::CalcTransformPos(int32_t level) {
    const bool ok =
        FMappingType == mmIntegration ? calcIntegrationPositions(level) : calcCenterPositions(level, true);
    if (!ok) return false;
    FPosCalculated = true;
    FCalcPosIndex = level;
    return true;
}

bool TSelectTransform::CalcAllTransformPos(int32_t level) {
    if (!calcCornerGrid(level, false)) return false;
    FAllPosCalculated = true;
    FCalcPosIndex = level;
    return true;
}

bool TSelectTransform::calcIntegrationPositions(int32_t level) {
    return calcCornerGrid(level, true);
}

bool TSelectTransform::calcCornerGrid(int32_t level, bool clipToPaper) {
    FCalcPosRect = {};
    if (level < 0 || level > 30) return false;
    const float scale = float(1 << level);
    const SBounds b = cornerBounds(FSnapViewPoints);
    if (!boundsUsable(b)) return false;
    int32_t x0, y0, x1, y1;
    if (clipToPaper) {
        x0 = int32_t(std::floor(std::max(0.0f, b.x0) / scale));
        y0 = int32_t(std::floor(std::max(0.0f, b.y0) / scale));
        x1 = int32_t(std::ceil(std::min(float(FPaperSize.x), b.x1) / scale));
        y1 = int32_t(std::ceil(std::min(float(FPaperSize.y), b.y1) / scale));
    } else {
        x0 = int32_t(std::floor(b.x0 / scale));
        y0 = int32_t(std::floor(b.y0 / scale));
        x1 = int32_t(std::ceil(b.x1 / scale));
        y1 = int32_t(std::ceil(b.y1 / scale));
    }
    // Grid points x0..x1 and y0..y1, both ends included.
    if (x1 < x0 || y1 < y0) {
        FCalcPosArray.clear();
        FCalcPosRect = {x0, y0, x0, y0};
        return true;
    }
    const int64_t cols = int64_t(x1) - x0 + 1, rows = int64_t(y1) - y0 + 1;
    if (!resizeTo(FCalcPosArray, cols * rows)) return false;

    const bool convex = transformPointsIsConvex();
    const int32_t R = FPerspectiveRatio;
    const bool useH = convex && R > 0;
    float h[8] = {};
    if (useH && !calcHomographyParam(level, h)) {
        FCalcPosArray.clear();
        return false;
    }
    const float t = float(FSnapPerspectiveRatio) / 100.0f, t1 = 1.0f - t;
    sFPos P[4];
    for (int32_t i = 0; i < 4; ++i)
        P[i] = {FSnapViewPoints[size_t(i)].x / scale, FSnapViewPoints[size_t(i)].y / scale};
    const TBilinearQuad d = bilinearQuad(P);
    const sFPos F0{FFirstPoints[mtTopLeft].x / scale, FFirstPoints[mtTopLeft].y / scale};
    const float W1 = float(FFirstWidth >> level), H1 = float(FFirstHeight >> level);

    // Rows on the pixel threads: every point comes from its own place
    // alone, so the bytes do not depend on the split.
    parallelPieces(int32_t(rows), 16, [&](int32_t first, int32_t end) {
        sFPos* out = FCalcPosArray.data() + size_t(first) * size_t(cols);
        for (int32_t y = y0 + first; y < y0 + end; ++y) {
            for (int32_t x = x0; x <= x1; ++x, ++out) {
                const float X = float(x), Y = float(y);
                if (useH && R == 100) {
                    *out = evalH(h, X, Y);
                    continue;
                }
                sFPos uv1, uv2, uv{};
                const bool found =
                    chooseGridRoot(inverseBilinear(d, {X - P[0].x, Y - P[0].y}, uv1, uv2), uv1, uv2, uv);
                const sFPos bl{W1 * uv.x + F0.x, H1 * uv.y + F0.y};
                if (useH) {
                    const sFPos H = evalH(h, X, Y);
                    *out = found ? sFPos{t * H.x + t1 * bl.x, t * H.y + t1 * bl.y} : H;
                } else {
                    *out = found ? bl : sFPos{kNaN, kNaN};
                }
            }
        }
    });
    FCalcPosRect = {x0, y0, x1 + 1, y1 + 1};
    return true;
}

bool TSelectTransform::calcCenterPositions(int32_t level, bool keepLevel0) {
    FTransformInfoRect = {};
    if (level < 0 || level > 30) return false;
    if (!transformPointsIsConvex()) return false;
    const float scale = float(1 << level);
    const SBounds b = cornerBounds(FSnapViewPoints);
    if (!boundsUsable(b)) return false;
    const int32_t x0 = int32_t(std::floor(std::max(0.0f, b.x0) / scale));
    const int32_t y0 = int32_t(std::floor(std::max(0.0f, b.y0) / scale));
    const int32_t x1 = int32_t(std::ceil(std::min(float(FPaperSize.x), b.x1) / scale));
    const int32_t y1 = int32_t(std::ceil(std::min(float(FPaperSize.y), b.y1) / scale));
    if (x1 <= x0 || y1 <= y0) {
        FTransformInfoArray.clear();
        FTransformInfoRect = {x0, y0, x0, y0};
        return true;
    }
    const int32_t R = FPerspectiveRatio;
    float h[8] = {};
    if (R > 0 && !calcHomographyParam(level, h)) return false;
    if (!resizeTo(FTransformInfoArray, int64_t(x1 - x0) * (y1 - y0))) return false;
    // Positions in 1/64 pixel, of level 0 or of level L.
    for (int32_t i = 0; i < 6; ++i) h[i] *= 64;
    const float hScale = keepLevel0 ? scale : 1.0f;
    const float blScale = 64.0f / (keepLevel0 ? 1.0f : scale);
    const float W1 = float(FFirstWidth) * blScale, H1 = float(FFirstHeight) * blScale;
    const sFPos F0{FFirstPoints[mtTopLeft].x * blScale, FFirstPoints[mtTopLeft].y * blScale};
    sFPos P[4];
    for (int32_t i = 0; i < 4; ++i)
        P[i] = {FSnapViewPoints[size_t(i)].x / scale, FSnapViewPoints[size_t(i)].y / scale};
    const TBilinearQuad d = bilinearQuad(P);
    const float t = float(FSnapPerspectiveRatio) / 100.0f, t1 = 1.0f - t;

    // Rows on the pixel threads: every centre comes from its own point
    // alone, so the bytes do not depend on the split.
    const int32_t w = x1 - x0;
    parallelPieces(y1 - y0, 16, [&](int32_t first, int32_t end) {
        TTransformInfo* out = FTransformInfoArray.data() + size_t(first) * size_t(w);
        for (int32_t y = y0 + first; y < y0 + end; ++y) {
            for (int32_t x = x0; x < x1; ++x, ++out) {
                const float X = float(x) + 0.5f, Y = float(y) + 0.5f;
                TPoint& c = out->tiTransformCenter;
                sFPos H{};
                if (R > 0) {
                    H = evalH(h, X, Y);
                    H = {H.x * hScale, H.y * hScale};
                }
                if (R == 100) {
                    c = {roundRec(H.x), roundRec(H.y)};
                    continue;
                }
                sFPos uv1, uv2, uv{};
                const bool found = chooseRecordRoot(
                    solveBilinear(d, {X - P[0].x, Y - P[0].y}, true, uv1, uv2), uv1, uv2, uv);
                const sFPos bl{W1 * uv.x + F0.x, H1 * uv.y + F0.y};
                if (R > 0) {
                    const sFPos p =
                        found && inWindow(uv) ? sFPos{t * H.x + t1 * bl.x, t * H.y + t1 * bl.y} : H;
                    c = {floorRec(p.x), floorRec(p.y)};
                } else if (found && std::isfinite(uv.y) && finite(bl)) {
                    c = {floorRec(bl.x), floorRec(bl.y)};
                } else {
                    c = {kNoSource, kNoSource};
                }
                if (c.x == kNoSource || c.y == kNoSource) c = {kNoSource, kNoSource};
            }
        }
    });
    FTransformInfoRect = {x0, y0, x1, y1};
    return true;
}

bool TSelectTransform::calcLayerTransformInfo(int32_t& maxU, int32_t& maxV) {
    maxU = maxV = 0;
    const SBounds b = cornerBounds(FSnapViewPoints);
    if (!boundsUsable(b)) return false;
    const sRect area{int32_t(std::floor(std::max(0.0f, b.x0))), int32_t(std::floor(std::max(0.0f, b.y0))),
                     int32_t(std::ceil(std::min(float(FPaperSize.x), b.x1))),
                     int32_t(std::ceil(std::min(float(FPaperSize.y), b.y1)))};
    if (!calcRecords(area, float(FSnapPerspectiveRatio) / 100.0f, maxU, maxV, true)) return false;
    FPosCalculated = true;
    FCalcPosIndex = 0;
    return true;
}

bool TSelectTransform::calcBoundsTransformInfo(int32_t& maxU, int32_t& maxV) {
    maxU = maxV = 0;
    const SBounds b = cornerBounds(FSnapViewPoints);
    if (!boundsUsable(b)) return false;
    const sRect area{int32_t(std::floor(b.x0)), int32_t(std::floor(b.y0)), int32_t(std::ceil(b.x1)),
                     int32_t(std::ceil(b.y1))};
    if (!calcRecords(area, float(FPerspectiveRatio) / 100.0f, maxU, maxV, false)) return false;
    FAllPosCalculated = true;
    FCalcPosIndex = 0;
    return true;
}

bool TSelectTransform::calcRecords(const sRect& area, float t, int32_t& maxU, int32_t& maxV, bool stoppable) {
    maxU = maxV = 0;
    FTransformInfoRect = {};
    if (!transformPointsIsConvex()) return false;
    float h[8];
    // A collapsed frame has no homography: it draws nothing.
    if (!calcHomographyParam(0, h)) return false;
    const int32_t w = area.x1 - area.x0, hgt = area.y1 - area.y0;
    if (w <= 0 || hgt <= 0) {
        FTransformInfoArray.clear();
        FTransformInfoRect = {area.x0, area.y0, area.x0, area.y0};
        return true;
    }
    if (!resizeTo(FTransformInfoArray, int64_t(w) * hgt)) return false;

    const int32_t R = FPerspectiveRatio;
    const float t1 = 1.0f - t;
    const std::array<uint8_t, 65536>& table = interpolateTable();
    sFPos P[4];
    for (int32_t i = 0; i < 4; ++i) P[i] = FSnapViewPoints[size_t(i)];
    const TBilinearQuad d = bilinearQuad(P);
    const sFPos F0 = FFirstPoints[mtTopLeft];
    const float W1 = float(FFirstWidth), H1 = float(FFirstHeight);

    auto cornerRow = [&](std::vector<SCorner>& row, int32_t y) {
        const float Y = float(y);
        for (int32_t i = 0; i <= w; ++i) {
            SCorner& c = row[size_t(i)];
            const float X = float(area.x0 + i);
            const sFPos H = evalH(h, X, Y);
            c.hasBl = false;
            if (R == 100) {
                c.pos = finite(H) ? H : sFPos{kNaN, kNaN};
                continue;
            }
            sFPos uv1, uv2;
            if (chooseRecordRoot(solveBilinear(d, {X - P[0].x, Y - P[0].y}, true, uv1, uv2), uv1, uv2,
                                 c.uv)) {
                c.bl = {W1 * c.uv.x + F0.x, H1 * c.uv.y + F0.y};
                c.hasBl = finite(c.bl);
            }
            if (R == 0)
                c.pos = c.hasBl ? c.bl : sFPos{kNaN, kNaN};
            else
                c.pos = c.hasBl ? sFPos{t * H.x + t1 * c.bl.x, t * H.y + t1 * c.bl.y} : H;
            if (!finite(c.pos)) c.pos = {kNaN, kNaN};
        }
    };

    auto pixelRow = [&](const std::vector<SCorner>& rowA, const std::vector<SCorner>& rowB, int32_t y,
                        TTransformInfo* out, int32_t& mu, int32_t& mv) {
        for (int32_t i = 0; i < w; ++i, ++out) {
            const SCorner& c00 = rowA[size_t(i)];
            const SCorner& c10 = rowA[size_t(i) + 1];
            const SCorner& c01 = rowB[size_t(i)];
            const SCorner& c11 = rowB[size_t(i) + 1];
            TPoint& ctr = out->tiTransformCenter;
            if (R == 100 || R == 0) {
                const float sx = ((c00.pos.x + c10.pos.x) + c01.pos.x) + c11.pos.x;
                const float sy = ((c00.pos.y + c10.pos.y) + c01.pos.y) + c11.pos.y;
                ctr = {floorRec(16.0f * sx), floorRec(16.0f * sy)};
            } else {
                const sFPos Hc = evalH(h, float(area.x0 + i) + 0.5f, float(y) + 0.5f);
                if (c11.hasBl && inWindow(c11.uv) && c00.hasBl && c10.hasBl && c01.hasBl) {
                    const float mx = (((c00.bl.x + c10.bl.x) + c01.bl.x) + c11.bl.x) * 0.25f;
                    const float my = (((c00.bl.y + c10.bl.y) + c01.bl.y) + c11.bl.y) * 0.25f;
                    ctr = {floorRec(64.0f * (t * Hc.x + t1 * mx)), floorRec(64.0f * (t * Hc.y + t1 * my))};
                } else {
                    ctr = {floorRec(64.0f * Hc.x), floorRec(64.0f * Hc.y)};
                }
            }
            if (ctr.x == kNoSource || ctr.y == kNoSource) {
                *out = {{kNoSource, kNoSource}, 0, 0, 0, 0};
                continue;
            }
            const float ux = c10.pos.x - c00.pos.x, uy = c10.pos.y - c00.pos.y;
            const float vx = c01.pos.x - c00.pos.x, vy = c01.pos.y - c00.pos.y;
            const float lu = (ux * ux + uy * uy) + 0.00390625f;
            const float lv = (vx * vx + vy * vy) + 0.00390625f;
            if (std::isfinite(lu)) {
                footprint(table, lu, out->tiURipmapLevel, out->tiURipmapInterpolate);
                mu = std::max<int32_t>(mu, out->tiURipmapLevel);
            } else {
                out->tiURipmapLevel = 0;
                out->tiURipmapInterpolate = 0;
            }
            if (std::isfinite(lv)) {
                footprint(table, lv, out->tiVRipmapLevel, out->tiVRipmapInterpolate);
                mv = std::max<int32_t>(mv, out->tiVRipmapLevel);
            } else {
                out->tiVRipmapLevel = 0;
                out->tiVRipmapInterpolate = 0;
            }
        }
    };

    // Bands of rows on the pixel threads: every record is computed from its
    // own corners alone, so the bytes do not depend on the split.
    std::atomic<bool> failed{false}, stopped{false};
    std::atomic<int32_t> bandU{0}, bandV{0};
    const bool wide = R == 100 && xform::transformAvx2();
    parallelPieces(hgt, 16, [&](int32_t first, int32_t end) {
        int32_t mu = 0, mv = 0;
        TTransformInfo* out = FTransformInfoArray.data() + size_t(first) * size_t(w);
        if (wide) {
            // The corner rows as four arrays, eight corners a step.
            std::vector<float> a[2], b[2];
            for (auto* v : {&a[0], &a[1], &b[0], &b[1]})
                if (!resizeTo(*v, int64_t(w) + 1)) {
                    failed = true;
                    return;
                }
            homographyRowAvx2(h, area.x0, w + 1, float(area.y0 + first), a[0].data(), a[1].data());
            for (int32_t y = area.y0 + first; y < area.y0 + end; ++y) {
                homographyRowAvx2(h, area.x0, w + 1, float(y + 1), b[0].data(), b[1].data());
                recordRowAvx2(a[0].data(), a[1].data(), b[0].data(), b[1].data(), w, table, out, mu, mv);
                out += w;
                std::swap(a, b);
                if (stoppable && FStopMergeFlag.load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
            }
        } else {
            std::vector<SCorner> rowA, rowB;
            if (!resizeTo(rowA, int64_t(w) + 1) || !resizeTo(rowB, int64_t(w) + 1)) {
                failed = true;
                return;
            }
            cornerRow(rowA, area.y0 + first);
            for (int32_t y = area.y0 + first; y < area.y0 + end; ++y) {
                cornerRow(rowB, y + 1);
                pixelRow(rowA, rowB, y, out, mu, mv);
                out += w;
                std::swap(rowA, rowB);
                if (stoppable && FStopMergeFlag.load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
            }
        }
        for (int32_t cur = bandU.load(); mu > cur && !bandU.compare_exchange_weak(cur, mu);) {
        }
        for (int32_t cur = bandV.load(); mv > cur && !bandV.compare_exchange_weak(cur, mv);) {
        }
    });
    if (failed || stopped) return false;
    maxU = bandU;
    maxV = bandV;
    FTransformInfoRect = area;
    return true;
}
