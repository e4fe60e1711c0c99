// Destination pixels back to source positions: the homography, the inverse
// bilinear map, convexity, the ratio blend of the corner grids, and the
// per-pixel records checked bit for bit against a plain per-pixel
// computation with the same single-precision steps.
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/pixelThreads.h"
#include "transform/selectTransform.h"

namespace {

// A transformer over rect on a paper, its frame moved to the four corners
// and snapped.
std::unique_ptr<TSelectTransform> framed(const sRect& r, const sSize& paper, const std::array<sFPos, 4>& quad,
                                         uint32_t ratio = 100) {
    auto t = std::make_unique<TSelectTransform>(nullptr, 0, nullptr);
    // EXPECT rather than ASSERT here, because gtest's ASSERT macros return void and this function
    // returns a value.
    EXPECT_TRUE(t->setFirstParam(r, transTargetLayer, mmNearestNeighbor, paper, 0));
    for (size_t i = 0; i < 4; ++i) t->FViewPoints[i] = quad[i];
    t->setPerspectiveRatio(ratio);
    // Snapping comes after both the corners and the ratio are set, since naiveOf reads the snapped
    // copies and not FViewPoints.
    t->SnapViewPoints();
    return t;
}

// Corner order is (x0, y0), (x1, y0), (x1, y1), (x0, y1), and the other quads here follow it:
// index i of a frame corresponds to index i of the source rectangle. x1 and y1 are the outer pixel
// edges, so a 10-pixel width spans 0 to 10.
std::array<sFPos, 4> rectQuad(const sRect& r) {
    return {sFPos{float(r.x0), float(r.y0)}, sFPos{float(r.x1), float(r.y0)}, sFPos{float(r.x1), float(r.y1)},
            sFPos{float(r.x0), float(r.y1)}};
}

// The corners of r turned by deg about c, computed in double.
std::array<sFPos, 4> rotatedQuad(const sRect& r, double deg, sFPos c) {
    std::array<sFPos, 4> q = rectQuad(r);
    const double a = deg * 3.14159265358979323846 / 180, cs = std::cos(a), sn = std::sin(a);
    for (sFPos& p : q) {
        // Both offsets are taken before p is overwritten, because the new y still needs the old x.
        // A turn of 90 degrees takes c + (1, 0) to c + (0, 1).
        const double x = p.x - c.x, y = p.y - c.y;
        p = {float(c.x + x * cs - y * sn), float(c.y + x * sn + y * cs)};
    }
    return q;
}

// The homography solved in double by plain elimination: a reference for
// the single-precision solve.
std::array<double, 8> homographyDouble(const std::array<sFPos, 4>& from, const std::array<sFPos, 4>& to) {
    // Eight equations in eight unknowns, with column 8 holding the right-hand side. Each corner
    // gives two rows, obtained by multiplying x = (h0 X + h1 Y + h2) / (h6 X + h7 Y + 1) by its
    // denominator and moving the h6 and h7 terms to the left.
    double m[8][9];
    for (int i = 0; i < 4; ++i) {
        const double X = from[size_t(i)].x, Y = from[size_t(i)].y, x = to[size_t(i)].x, y = to[size_t(i)].y;
        const double rx[9] = {X, Y, 1, 0, 0, 0, -x * X, -x * Y, x};
        const double ry[9] = {0, 0, 0, X, Y, 1, -y * X, -y * Y, y};
        std::copy(rx, rx + 9, m[2 * i]);
        std::copy(ry, ry + 9, m[2 * i + 1]);
    }
    // Gauss-Jordan elimination with partial pivoting: the largest remaining entry of column k
    // becomes the pivot, then column k is cleared above and below it. Only the diagonal is left,
    // so no back substitution is needed and each unknown is one division.
    for (int k = 0; k < 8; ++k) {
        int p = k;
        for (int i = k + 1; i < 8; ++i)
            if (std::fabs(m[i][k]) > std::fabs(m[p][k])) p = i;
        std::swap(m[k], m[p]);
        for (int i = 0; i < 8; ++i) {
            if (i == k) continue;
            const double f = m[i][k] / m[k][k];
            // Starting at column k is enough, because earlier passes already cleared the pivot row
            // to its left.
            for (int c = k; c < 9; ++c) m[i][c] -= f * m[k][c];
        }
    }
    std::array<double, 8> h;
    for (int i = 0; i < 8; ++i) h[size_t(i)] = m[i][8] / m[i][i];
    return h;
}

// The plain computation of one record, corner by corner (no row buffers),
// in the steps the records are defined by.
struct SNaive {
    // Eight coefficients of the destination-to-source map; the ninth is fixed at 1, which is the
    // constant in the denominator of H.
    float h[8];
    int32_t ratio;
    // Weight of the projective position in a blend, from 0 to 1; the bilinear position gets 1 - t.
    float t;
    TBilinearQuad d;
    // p0 is the frame corner that d is measured from, and f0 is the source corner that (u, v) =
    // (0, 0) lands on.
    sFPos p0, f0;
    float w1, h1;

    static sFPos H(const float* h, float X, float Y) {
        const float den = h[6] * X + h[7] * Y + 1.0f;
        return {(h[0] * X + h[1] * Y + h[2]) / den, (h[3] * X + h[4] * Y + h[5]) / den};
    }
    // The bilinear source position of corner (X, Y); false without one.
    bool bilinear(float X, float Y, sFPos& bl, sFPos& uv) const {
        // Bits 1 and 2 of n say which of the two roots exist. The first wins if it lies in the
        // unit square; otherwise the second is taken when there is one, even if it is outside too,
        // and last the first as an extrapolation. With n = 3 and a.x = 1.2 the result is b.
        sFPos a, b;
        const int32_t n = inverseBilinear(d, {X - p0.x, Y - p0.y}, a, b);
        const bool firstIn = (n & 1) && a.x >= 0 && a.x <= 1 && a.y >= 0 && a.y <= 1;
        if (firstIn)
            uv = a;
        else if (n & 2)
            uv = b;
        else if (n & 1)
            uv = a;
        else
            return false;
        // u and v are fractions of the source size, so they are scaled by it and moved to the
        // source corner. A root that overflows to infinity or NaN counts as no source.
        bl = {w1 * uv.x + f0.x, h1 * uv.y + f0.y};
        return std::isfinite(bl.x) && std::isfinite(bl.y);
    }
    sFPos corner(float X, float Y) const {
        const sFPos hp = H(h, X, Y);
        if (ratio == 100) return hp;
        sFPos bl, uv;
        const bool has = bilinear(X, Y, bl, uv);
        // NaN marks a corner without a source. It spreads through the sums in record, and fl then
        // turns it into kNoSource.
        if (ratio == 0) return has ? bl : sFPos{NAN, NAN};
        // A blend without a bilinear position keeps the projective one unchanged, where the pure
        // bilinear ratio above gives up.
        return has ? sFPos{t * hp.x + (1 - t) * bl.x, t * hp.y + (1 - t) * bl.y} : hp;
    }
    static int32_t fl(float v) {
        const float f = std::floor(v);
        // The range test runs before the cast, since converting an out-of-range float to int32_t
        // is undefined. The upper bound is strict because 2^31 itself does not fit, and NaN fails
        // both comparisons and so ends as kNoSource.
        return f >= -2147483648.0f && f < 2147483648.0f ? int32_t(f) : kNoSource;
    }
    static void level(float lsq, int8_t& lv, uint8_t& ip) {
        // The float's exponent field gives floor(log2(lsq)). As lsq is a squared length, halving
        // it gives the level of the length; the shift rounds down for negatives too, so e = -3
        // gives -2. A length of 2 has lsq just over 4, e = 2 and level 1.
        const int32_t e = int32_t((std::bit_cast<uint32_t>(lsq) >> 23) & 0xFF) - 127;
        lv = int8_t(e >> 1);
        ip = ripmapInterpolateByte(lsq);
    }
    TTransformInfo record(int32_t x, int32_t y) const {
        const sFPos c00 = corner(float(x), float(y)), c10 = corner(float(x + 1), float(y));
        const sFPos c01 = corner(float(x), float(y + 1)), c11 = corner(float(x + 1), float(y + 1));
        TTransformInfo r{};
        if (ratio == 100 || ratio == 0) {
            // Centres are in 1/64 pixel. The mean of four corners times 64 is their sum times 16:
            // for pixel 3 under the identity, (3 + 4 + 3 + 4) * 16 = 224 = 3 * 64 + 32. The
            // brackets fix the order of the additions, which decides the last bit of the float
            // sum.
            r.tiTransformCenter = {fl(16.0f * (((c00.x + c10.x) + c01.x) + c11.x)),
                                   fl(16.0f * (((c00.y + c10.y) + c01.y) + c11.y))};
        } else {
            // In a blend the projective part is evaluated at the pixel centre itself, while the
            // bilinear part is the mean of the four corner positions.
            const sFPos hc = H(h, float(x) + 0.5f, float(y) + 0.5f);
            sFPos b00, b10, b01, b11, uv, dummy;
            // The bilinear part counts only if all four corners have a source and the (x + 1, y +
            // 1) corner lies within 0.01 of the unit square. The other three need only a root, so
            // their uv goes to dummy. If one condition fails, the centre is purely projective.
            const bool all =
                bilinear(float(x + 1), float(y + 1), b11, uv) && uv.x >= -0.01f && uv.x <= 1.01f &&
                uv.y >= -0.01f && uv.y <= 1.01f && bilinear(float(x), float(y), b00, dummy) &&
                bilinear(float(x + 1), float(y), b10, dummy) && bilinear(float(x), float(y + 1), b01, dummy);
            if (all) {
                const float mx = (((b00.x + b10.x) + b01.x) + b11.x) * 0.25f;
                const float my = (((b00.y + b10.y) + b01.y) + b11.y) * 0.25f;
                r.tiTransformCenter = {fl(64.0f * (t * hc.x + (1 - t) * mx)),
                                       fl(64.0f * (t * hc.y + (1 - t) * my))};
            } else {
                r.tiTransformCenter = {fl(64.0f * hc.x), fl(64.0f * hc.y)};
            }
        }
        // One missing coordinate empties the whole record, levels included, so the edge lengths
        // below are not computed from NaN corners.
        if (r.tiTransformCenter.x == kNoSource || r.tiTransformCenter.y == kNoSource)
            return {{kNoSource, kNoSource}, 0, 0, 0, 0};
        // How far the source position moves for one destination pixel to the right (u) and one
        // down (v). These are the footprint edges whose lengths pick the ripmap levels.
        const float ux = c10.x - c00.x, uy = c10.y - c00.y, vx = c01.x - c00.x, vy = c01.y - c00.y;
        // The added 1/256 is 2^-8, so an edge of zero length gets e = -8 and level -4. Without it
        // the exponent field would be 0 and the level -64.
        level((ux * ux + uy * uy) + 1.0f / 256, r.tiURipmapLevel, r.tiURipmapInterpolate);
        level((vx * vx + vy * vy) + 1.0f / 256, r.tiVRipmapLevel, r.tiVRipmapInterpolate);
        return r;
    }
};

SNaive naiveOf(const TSelectTransform& t) {
    SNaive n{};
    // The coefficients come from the transformer under test, so comparing records checks the
    // per-pixel steps and not the solve. The solve has its own reference in homographyDouble.
    EXPECT_TRUE(t.calcHomographyParam(0, n.h));
    n.ratio = t.PerspectiveRatio();
    n.t = float(t.FSnapPerspectiveRatio) / 100.0f;
    const sFPos q[4] = {t.FSnapViewPoints[0], t.FSnapViewPoints[1], t.FSnapViewPoints[2],
                        t.FSnapViewPoints[3]};
    n.d = bilinearQuad(q);
    n.p0 = q[0];
    n.f0 = t.FFirstPoints[mtTopLeft];
    n.w1 = float(t.FFirstWidth);
    n.h1 = float(t.FFirstHeight);
    return n;
}

bool sameRecord(const TTransformInfo& a, const TTransformInfo& b) {
    // Exact equality with no tolerance: a different order of float operations may show up as a
    // centre one unit off.
    return a.tiTransformCenter == b.tiTransformCenter && a.tiURipmapLevel == b.tiURipmapLevel &&
           a.tiURipmapInterpolate == b.tiURipmapInterpolate && a.tiVRipmapLevel == b.tiVRipmapLevel &&
           a.tiVRipmapInterpolate == b.tiVRipmapInterpolate;
}

} // namespace

// ---- building blocks ----

TEST(TransformMapping, InvertMatrix8MatchesAKnownInverse) {
    // A permuted, scaled identity plus an off-diagonal entry: the pivoting
    // must swap rows and undo the swaps as column swaps.
    float m[64] = {};
    const int perm[8] = {3, 0, 1, 2, 7, 4, 6, 5};
    for (int i = 0; i < 8; ++i) m[i * 8 + perm[i]] = float(i + 1);
    m[0 * 8 + 5] = 2; // row 0 also holds column 5
    float a[64];
    // The inversion overwrites m, so the original is kept for the product check below.
    std::copy(m, m + 64, a);
    ASSERT_TRUE(invertMatrix8(m));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            float s = 0;
            for (int k = 0; k < 8; ++k) s += a[i * 8 + k] * m[k * 8 + j];
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
        }
    float z[64] = {};
    // A single nonzero entry leaves seven empty rows, so elimination finds no pivot and the
    // inversion must report failure.
    z[0] = 1;
    EXPECT_FALSE(invertMatrix8(z));
}

TEST(TransformMapping, HomographyOfTheIdentityAndOfAPerspectiveFrame) {
    const sRect r{10, 20, 110, 80};
    auto id = framed(r, {200, 200}, rectQuad(r));
    float h[8];
    ASSERT_TRUE(id->calcHomographyParam(0, h));
    for (float X : {10.0f, 37.0f, 110.0f})
        for (float Y : {20.0f, 55.5f, 80.0f}) {
            const sFPos p = SNaive::H(h, X, Y);
            EXPECT_FLOAT_EQ(p.x, X);
            EXPECT_FLOAT_EQ(p.y, Y);
        }

    // An irregular frame, so h6 and h7 are not zero and the division in H matters, unlike in the
    // identity case above.
    const std::array<sFPos, 4> quad{sFPos{30, 25}, sFPos{150, 10}, sFPos{170, 120}, sFPos{5, 90}};
    auto t = framed(r, {200, 200}, quad);
    const auto ref = homographyDouble(quad, rectQuad(r));
    // A level divides destination and source coordinates alike by 2^level. At level 2 the frame
    // corner (30, 25) becomes (7.5, 6.25) and must map to (2.5, 5), a quarter of (10, 20).
    for (int32_t level : {0, 2}) {
        ASSERT_TRUE(t->calcHomographyParam(level, h));
        const double s = 1.0 / (1 << level);
        for (size_t i = 0; i < 4; ++i) {
            const sFPos p = SNaive::H(h, float(quad[i].x * s), float(quad[i].y * s));
            EXPECT_NEAR(p.x, rectQuad(r)[i].x * s, 1e-3) << "corner " << i;
            EXPECT_NEAR(p.y, rectQuad(r)[i].y * s, 1e-3) << "corner " << i;
        }
        if (level == 0) {
            // The tolerance is relative for coefficients above 1 and absolute below, so tiny
            // perspective terms do not demand impossible precision. The reference is in level-0
            // units and fits only that level.
            for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(h[i], ref[i], 1e-4 * std::max(1.0, std::fabs(ref[i])));
        }
    }
}

TEST(TransformMapping, CoincidentCornersHaveNoHomography) {
    const sRect r{0, 0, 10, 10};
    auto t = framed(r, {50, 50}, {sFPos{5, 5}, sFPos{5, 5}, sFPos{5, 5}, sFPos{5, 5}});
    // Filled with a marker value to show that a failed solve leaves the caller's array alone,
    // whereas the level outputs below must be reset to 0.
    float h[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(t->calcHomographyParam(0, h));
    EXPECT_EQ(h[3], 7.0f); // untouched
    int32_t u = 9, v = 9;
    EXPECT_FALSE(t->calcLayerTransformInfo(u, v));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(t->FPosCalculated);
}

TEST(TransformMapping, InverseBilinearFindsTheForwardPoint) {
    const sFPos P[4] = {{10, 10}, {110, 20}, {100, 90}, {0, 70}};
    const TBilinearQuad d = bilinearQuad(P);
    for (float u : {0.0f, 0.25f, 0.5f, 1.0f}) {
        for (float v : {0.0f, 0.4f, 1.0f}) {
            // P0 + u a + v b + u v c, then back.
            const sFPos q{u * d.a.x + v * d.b.x + u * v * d.c.x, u * d.a.y + v * d.b.y + u * v * d.c.y};
            sFPos r1, r2;
            const int32_t n = inverseBilinear(d, q, r1, r2);
            ASSERT_NE(n, 0);
            // Either root can be the one that was put in, so the first is used when its u is in
            // range, with a little slack for rounding, and otherwise the second.
            const sFPos got = ((n & 1) && r1.x >= -1e-3f && r1.x <= 1.001f) ? r1 : r2;
            // The coefficients are rounded to whole numbers first, so the
            // solve is close, not exact.
            EXPECT_NEAR(got.x, u, 0.02f) << u << "," << v;
            EXPECT_NEAR(got.y, v, 0.02f) << u << "," << v;
            sFPos i1, i2;
            EXPECT_NE(inverseBilinearInt(d, q, i1, i2), 0);
        }
    }
    // A parallelogram has no quadratic term: one root, the second (-1, -1).
    const sFPos Q[4] = {{0, 0}, {40, 0}, {50, 30}, {10, 30}};
    sFPos r1, r2;
    // Here a = (40, 0), b = (10, 30) and c = 0, so (25, 15) gives v = 15 / 30 = 0.5 and u = (25 -
    // 5) / 40 = 0.5.
    EXPECT_EQ(inverseBilinear(bilinearQuad(Q), {25, 15}, r1, r2), 1);
    EXPECT_NEAR(r1.x, 0.5f, 1e-6f);
    EXPECT_NEAR(r1.y, 0.5f, 1e-6f);
    EXPECT_EQ(r2, (sFPos{-1, -1}));
    // A rectangle (vertical sides) solves for v through the substitute.
    const sFPos S[4] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    EXPECT_EQ(inverseBilinear(bilinearQuad(S), {10, 15}, r1, r2), 1);
    EXPECT_NEAR(r1.x, 0.25f, 1e-6f);
    EXPECT_NEAR(r1.y, 0.75f, 1e-6f);
    // Collapsed to a point: no root at all.
    const sFPos Z[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
    EXPECT_EQ(inverseBilinear(bilinearQuad(Z), {1, 1}, r1, r2), 0);
    // Even without a root both outputs are written, so values left from the previous call do not
    // survive.
    EXPECT_EQ(r1.y, -1.0f);
    EXPECT_EQ(r2.y, -1.0f);
}

TEST(TransformMapping, Convexity) {
    const sRect r{0, 0, 10, 10};
    // What counts is that the turns at the corners do not change sign. Mirroring flips them all
    // together and stays convex. In the dent, the turn at (3, 3) has cross product -40 while the
    // others are positive. A collapsed frame has only zero turns and passes.
    const struct {
        const char* name;
        std::array<sFPos, 4> q;
        bool convex;
    } cases[] = {
        {"rectangle", rectQuad(r), true},
        {"mirrored", {sFPos{10, 0}, sFPos{0, 0}, sFPos{0, 10}, sFPos{10, 10}}, true},
        {"crossing edges", {sFPos{0, 0}, sFPos{10, 0}, sFPos{0, 10}, sFPos{10, 10}}, false},
        {"dent", {sFPos{0, 0}, sFPos{10, 0}, sFPos{3, 3}, sFPos{0, 10}}, false},
        {"collapsed", {sFPos{4, 4}, sFPos{4, 4}, sFPos{4, 4}, sFPos{4, 4}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framed(r, {20, 20}, c.q)->transformPointsIsConvex(), c.convex) << c.name;
}

TEST(TransformMapping, CrossedFrameHasNoRecordsButABilinearGrid) {
    const sRect r{0, 0, 10, 10};
    auto t = framed(r, {20, 20}, {sFPos{0, 0}, sFPos{10, 0}, sFPos{0, 10}, sFPos{10, 10}});
    int32_t u = 5, v = 5;
    EXPECT_FALSE(t->calcLayerTransformInfo(u, v));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(t->calcBoundsTransformInfo(u, v));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(t->calcCenterPositions(0, true));
    // The grid falls back to the bilinear map: its corners are the corners.
    ASSERT_TRUE(t->calcIntegrationPositions(0));
    // Grid points are pixel corners, so ten pixels need eleven points per axis and the exclusive
    // end is 11.
    EXPECT_EQ(t->calcPosRect(), (sRect{0, 0, 11, 11}));
    EXPECT_EQ(*t->calcPosAt(0, 0), (sFPos{0, 0}));
    EXPECT_EQ(*t->calcPosAt(10, 0), (sFPos{10, 0}));
}

TEST(TransformMapping, IdentityRecordsSitOnPixelCentres) {
    const sRect r{3, 4, 40, 30};
    // On an unmoved frame the projective and the bilinear map are both the identity, so the two
    // ratios must give the same records.
    for (uint32_t ratio : {100u, 0u}) {
        auto t = framed(r, {64, 64}, rectQuad(r), ratio);
        int32_t u = -1, v = -1;
        ASSERT_TRUE(t->calcLayerTransformInfo(u, v));
        EXPECT_EQ(u, 0);
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(t->FPosCalculated);
        EXPECT_EQ(t->transformInfoRect(), r);
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) {
                const TTransformInfo* i = t->transformInfoAt(x, y);
                ASSERT_NE(i, nullptr);
                ASSERT_EQ(i->tiTransformCenter, (TPoint{64 * x + 32, 64 * y + 32})) << x << "," << y;
                ASSERT_EQ(i->tiURipmapLevel, 0);
                ASSERT_EQ(i->tiVRipmapLevel, 0);
                // Not exactly 0, because the 1/256 added to the squared length and the coarse
                // square root lift the byte for a length of 1 slightly.
                ASSERT_LE(i->tiURipmapInterpolate, 1);
            }
        // The centres alone, at level 0 and level 1 in level-0 units.
        ASSERT_TRUE(t->calcCenterPositions(0, true));
        EXPECT_EQ(t->transformInfoAt(7, 9)->tiTransformCenter, (TPoint{7 * 64 + 32, 9 * 64 + 32}));
    }
}

TEST(TransformMapping, HalvingAcrossGivesULevelOne) {
    const sRect r{0, 0, 64, 32};
    // The 64-pixel width lands on 32 paper pixels: two source pixels to one.
    auto t = framed(r, {100, 100}, rectQuad(sRect{0, 0, 32, 32}));
    int32_t u, v;
    ASSERT_TRUE(t->calcLayerTransformInfo(u, v));
    EXPECT_EQ(u, 1);
    EXPECT_EQ(v, 0);
    const TTransformInfo* i = t->transformInfoAt(5, 5);
    EXPECT_EQ(i->tiURipmapLevel, 1);
    EXPECT_EQ(i->tiVRipmapLevel, 0);
    // Destination pixel 5 covers source 10 to 12 across, so its centre is 11, or 704 in 1/64
    // units.
    EXPECT_EQ(i->tiTransformCenter, (TPoint{(2 * 5 + 1) * 64, 5 * 64 + 32}));
    // Magnified four times down: the footprint is a quarter, level -2.
    auto m = framed(r, {300, 300}, rectQuad(sRect{0, 0, 64, 128}));
    ASSERT_TRUE(m->calcLayerTransformInfo(u, v));
    EXPECT_EQ(m->transformInfoAt(5, 5)->tiVRipmapLevel, -2);
    // The reported maximum starts at 0, so magnification, with its negative levels, does not pull
    // it below that.
    EXPECT_EQ(v, 0);
}

TEST(TransformMapping, RatioBlendsBilinearAndProjectiveGrids) {
    const sRect r{0, 0, 40, 40};
    const std::array<sFPos, 4> trapezoid{sFPos{10, 0}, sFPos{30, 0}, sFPos{40, 40}, sFPos{0, 40}};
    // Samples each fifth grid point, both ends included, which makes 9 by 9 points stored row by
    // row.
    auto grid = [&](uint32_t ratio) {
        auto t = framed(r, {40, 40}, trapezoid, ratio);
        EXPECT_TRUE(t->calcIntegrationPositions(0));
        std::vector<sFPos> out;
        for (int32_t y = 0; y <= 40; y += 5)
            for (int32_t x = 0; x <= 40; x += 5) out.push_back(*t->calcPosAt(x, y));
        return out;
    };
    const auto bil = grid(0), proj = grid(100), mid = grid(50);
    ASSERT_EQ(bil.size(), mid.size());
    bool differ = false;
    for (size_t i = 0; i < bil.size(); ++i) {
        if (std::isnan(bil[i].x)) {
            // Outside the trapezoid the bilinear map has no source; the blend keeps H.
            EXPECT_EQ(mid[i], proj[i]);
            continue;
        }
        differ |= std::fabs(bil[i].y - proj[i].y) > 0.5f;
        EXPECT_NEAR(mid[i].x, (bil[i].x + proj[i].x) / 2, 1e-3f) << i;
        EXPECT_NEAR(mid[i].y, (bil[i].y + proj[i].y) / 2, 1e-3f) << i;
    }
    EXPECT_TRUE(differ) << "the trapezoid must tell the two maps apart";
    // Halfway down the bilinear map is halfway down the source; the
    // projective one is not (the narrow top is farther away).
    const size_t centre = 4 * 9 + 4; // grid point (20, 20)
    EXPECT_NEAR(bil[centre].y, 20.0f, 1e-3f);
    // The source centre appears where the frame's diagonals cross, at y = 40 / 3, so (20, 20) lies
    // beyond it and the projective map gives about 26.7.
    EXPECT_GT(std::fabs(proj[centre].y - 20.0f), 1.0f);
}

TEST(TransformMapping, RecordsEqualAPlainComputation) {
    const sRect r{20, 30, 220, 180};
    const struct {
        const char* name;
        std::array<sFPos, 4> q;
        uint32_t ratio;
    } cases[] = {
        {"rotated 30", rotatedQuad(r, 30, {120, 105}), 100},
        {"rotated 30, bilinear", rotatedQuad(r, 30, {120, 105}), 0},
        {"perspective", {sFPos{40, 20}, sFPos{230, 50}, sFPos{250, 210}, sFPos{-10, 180}}, 100},
        {"perspective, blended", {sFPos{40, 20}, sFPos{230, 50}, sFPos{250, 210}, sFPos{-10, 180}}, 60},
        {"perspective, bilinear", {sFPos{40, 20}, sFPos{230, 50}, sFPos{250, 210}, sFPos{-10, 180}}, 0},
        {"reduced", {sFPos{60, 60}, sFPos{110, 70}, sFPos{100, 100}, sFPos{55, 95}}, 100},
        {"mirrored", {sFPos{220, 30}, sFPos{20, 30}, sFPos{20, 180}, sFPos{220, 180}}, 100},
        {"mirrored, bilinear", {sFPos{220, 30}, sFPos{20, 40}, sFPos{30, 180}, sFPos{220, 170}}, 0},
    };
    for (const auto& c : cases) {
        auto t = framed(r, {240, 220}, c.q, c.ratio);
        const SNaive n = naiveOf(*t);
        int32_t maxU, maxV;
        ASSERT_TRUE(t->calcLayerTransformInfo(maxU, maxV)) << c.name;
        const sRect area = t->transformInfoRect();
        // The expected maxima start at 0 and take in only pixels with a source, as the reported
        // ones must.
        int32_t wantU = 0, wantV = 0, mismatches = 0, sourced = 0;
        for (int32_t y = area.y0; y < area.y1; ++y)
            for (int32_t x = area.x0; x < area.x1; ++x) {
                const TTransformInfo want = n.record(x, y);
                const TTransformInfo* got = t->transformInfoAt(x, y);
                if (want.tiTransformCenter.x != kNoSource) {
                    ++sourced;
                    wantU = std::max<int32_t>(wantU, want.tiURipmapLevel);
                    wantV = std::max<int32_t>(wantV, want.tiVRipmapLevel);
                }
                // Each mismatch is counted, but only the first three are printed, so a systematic
                // error does not flood the log.
                if (!sameRecord(want, *got) && ++mismatches <= 3)
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << got->tiTransformCenter.x
                                  << "," << got->tiTransformCenter.y << " want " << want.tiTransformCenter.x
                                  << "," << want.tiTransformCenter.y;
            }
        EXPECT_EQ(mismatches, 0) << c.name;
        // Guards against an empty success: an area full of kNoSource records would match without
        // testing much.
        EXPECT_GT(sourced, 1000) << c.name;
        EXPECT_EQ(maxU, wantU) << c.name;
        EXPECT_EQ(maxV, wantV) << c.name;
        // The bounds layout gives the same records where both exist.
        ASSERT_TRUE(t->calcBoundsTransformInfo(maxU, maxV));
        EXPECT_TRUE(t->FAllPosCalculated);
        // The midpoint of a diagonal lies inside a convex frame, so both layouts should have a
        // sourced record there.
        const int32_t cx = int32_t((c.q[0].x + c.q[2].x) / 2), cy = int32_t((c.q[0].y + c.q[2].y) / 2);
        ASSERT_NE(t->transformInfoAt(cx, cy), nullptr) << c.name;
        EXPECT_TRUE(sameRecord(*t->transformInfoAt(cx, cy), n.record(cx, cy))) << c.name;
    }
}

TEST(TransformMapping, ReductionLevelsOfTheFramesAboveAreReached) {
    const sRect r{0, 0, 200, 150};
    auto t = framed(r, {240, 220}, {sFPos{60, 60}, sFPos{110, 70}, sFPos{100, 100}, sFPos{55, 95}});
    int32_t u, v;
    ASSERT_TRUE(t->calcLayerTransformInfo(u, v));
    // The upper edge squeezes 200 source pixels into about 51, a ratio of 3.9, and the lower into
    // about 45, a ratio of 4.4. Level 2 starts at 4.
    EXPECT_EQ(u, 2); // about four source pixels to one
    EXPECT_GE(v, 2);
}

TEST(TransformMapping, FrameOffThePaperGivesEmptyRecords) {
    const sRect r{0, 0, 10, 10};
    auto t = framed(r, {50, 50}, rectQuad(sRect{60, 60, 70, 70}));
    int32_t u, v;
    // A frame wholly outside the paper is a success with no records, not a failure, so the caller
    // must expect nullptr for its pixels.
    EXPECT_TRUE(t->calcLayerTransformInfo(u, v));
    EXPECT_EQ(t->transformInfoAt(65, 65), nullptr);
    // The bounds layout is not clipped.
    ASSERT_TRUE(t->calcBoundsTransformInfo(u, v));
    ASSERT_NE(t->transformInfoAt(65, 65), nullptr);
    EXPECT_EQ(t->transformInfoAt(65, 65)->tiTransformCenter, (TPoint{5 * 64 + 32, 5 * 64 + 32}));
}

TEST(TransformMapping, FrameFlungFarAwayIsRefused) {
    const sRect r{0, 0, 10, 10};
    // A corner a hundred million pixels away: the unclipped bounds would be
    // far more records than any memory holds.
    auto t = framed(r, {50, 50}, {sFPos{0, 0}, sFPos{1e8f, 0}, sFPos{1e8f, 1e8f}, sFPos{0, 10}});
    int32_t u, v;
    // The refusal must also leave no half-made state: the flag stays false and no record can be
    // looked up.
    EXPECT_FALSE(t->calcBoundsTransformInfo(u, v));
    EXPECT_FALSE(t->FAllPosCalculated);
    EXPECT_EQ(t->transformInfoAt(5, 5), nullptr);
    EXPECT_FALSE(t->CalcAllTransformPos(0));
    // On the paper the same frame is small enough.
    EXPECT_TRUE(t->calcLayerTransformInfo(u, v));
    EXPECT_NE(t->transformInfoAt(5, 5), nullptr);
}

TEST(TransformMapping, StopFlagAbandonsTheRecords) {
    const sRect r{0, 0, 30, 30};
    auto t = framed(r, {30, 30}, rectQuad(r));
    t->FStopMergeFlag = true;
    int32_t u, v;
    // A raised flag makes the call fail and leaves nothing to look up. Once it is lowered, the
    // same object can calculate again without being set up anew.
    EXPECT_FALSE(t->calcLayerTransformInfo(u, v));
    EXPECT_FALSE(t->FPosCalculated);
    EXPECT_EQ(t->transformInfoAt(0, 0), nullptr);
    t->FStopMergeFlag = false;
    EXPECT_TRUE(t->calcLayerTransformInfo(u, v));
    EXPECT_TRUE(t->FPosCalculated);
}

TEST(TransformMapping, SmallHelpers) {
    // The negative halves and 2.5 tell this rounding apart from floor(x + 0.5), which takes -0.5
    // to 0, and from round-half-to-even, which takes 2.5 to 2.
    const struct {
        float in;
        int32_t out;
    } halves[] = {{0.5f, 1}, {-0.5f, -1}, {1.49f, 1}, {-1.5f, -2}, {0.0f, 0}, {2.5f, 3}};
    for (const auto& c : halves) EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
    const sFPos q[4] = {{1.5f, -2.5f}, {10.2f, 0}, {3, 7.5f}, {-0.4f, 1}};
    // Each coordinate is rounded before the minimum and maximum are used: -0.4 gives 0, -2.5 gives
    // -3, 10.2 gives 10 and 7.5 gives 8.
    EXPECT_EQ(roundedBounds(q), (sRect{0, -3, 10, 8}));
    // A quad far off the paper is held where widths and one-past-the-end
    // steps still fit 32 bits.
    const sFPos far[4] = {{-3e30f, -1e10f}, {4e9f, -1e10f}, {4e9f, 2e20f}, {-3e30f, 2e20f}};
    // With the limits at 2^29 either way, the width is at most 2^30, which still fits in int32_t.
    EXPECT_EQ(roundedBounds(far), (sRect{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29}));

    // The interpolation byte follows (sqrt(lsq) / 2^level - 1) x 255.
    for (float len : {1.0f, 1.3f, 1.99f, 2.0f, 3.0f, 5.7f, 0.6f, 0.3f}) {
        const float lsq = len * len;
        const int32_t e = int32_t((std::bit_cast<uint32_t>(lsq) >> 23) & 0xFF) - 127;
        const double frac = std::sqrt(double(lsq)) / std::ldexp(1.0, e >> 1) - 1;
        // A length of 3 has level 1, so the fraction is 3 / 2 - 1 = 0.5 and the byte about 127.
        // The tolerance covers the coarse square root, whose largest byte is 253, not 255.
        EXPECT_NEAR(ripmapInterpolateByte(lsq), frac * 255, 2.5) << len;
    }
}

// The interpolation byte by its definition: the mantissa as fixed point,
// halved for an even exponent, its square root found by six halving steps.
TEST(TransformMapping, InterpolationByteOfEveryMantissa) {
    auto byDefinition = [](float lsq) {
        const uint32_t bits = std::bit_cast<uint32_t>(lsq);
        const int32_t e = int32_t((bits >> 23) & 0xFF) - 127;
        // Puts the implicit leading one at bit 31. After the halving for even exponents, the root
        // of M lies between 2^15 and 2^16, so it reads as a factor from 1 to 2 with 15 fraction
        // bits.
        uint32_t M = ((bits & 0x7FFFFFu) << 8) | 0x80000000u;
        if (e % 2 == 0) M >>= 1;
        // The search starts in the middle, at 1.5 * 2^15, and moves by 2^13 down to 2^8. For lsq =
        // 1 each step goes down and ends at 33024, which gives (256 * 255) >> 15 = 1. The largest
        // s is 65280, whose square still fits in 32 bits.
        uint32_t s = 49152;
        for (int32_t k = 13; k >= 8; --k) s = s * s > M ? s - (1u << k) : s + (1u << k);
        return uint8_t(((s - 32768) * 255) >> 15);
    };
    // Both odd and even exponents are included, below and above 1, because parity decides whether
    // the mantissa is halved. The stride of 97 keeps it to about 86,000 mantissas per exponent.
    for (uint32_t exp : {127u - 8, 127u - 3, 126u, 127u, 128u, 140u, 141u})
        for (uint32_t f = 0; f < (1u << 23); f += 97) {
            const float lsq = std::bit_cast<float>(exp << 23 | f);
            ASSERT_EQ(ripmapInterpolateByte(lsq), byDefinition(lsq)) << lsq;
        }
}

TEST(TransformMapping, RecordsAreTheSameOnAnyThreadCount) {
    const sRect r{0, 0, 300, 200};
    const std::array<sFPos, 4> q{sFPos{40, 20}, sFPos{330, 50}, sFPos{350, 260}, sFPos{-10, 240}};
    for (uint32_t ratio : {100u, 30u}) {
        std::vector<TTransformInfo> one;
        int32_t u1, v1;
        {
            CPixelThreadsScope threads(1);
            auto t = framed(r, {340, 270}, q, ratio);
            ASSERT_TRUE(t->calcLayerTransformInfo(u1, v1));
            // Copied out because the transformer dies with this block, as does the one-thread
            // scope before the five-thread one begins.
            one = t->FTransformInfoArray;
        }
        CPixelThreadsScope threads(5);
        auto t = framed(r, {340, 270}, q, ratio);
        int32_t u, v;
        ASSERT_TRUE(t->calcLayerTransformInfo(u, v));
        // The sizes must agree before memcmp, which reads one.size() records from both arrays.
        ASSERT_EQ(t->FTransformInfoArray.size(), one.size());
        EXPECT_EQ(std::memcmp(t->FTransformInfoArray.data(), one.data(), one.size() * sizeof(TTransformInfo)),
                  0);
        // The maxima have to match as well, however the rows were shared out among the threads.
        EXPECT_EQ(u, u1);
        EXPECT_EQ(v, v1);
    }
}

TEST(TransformMapping, CentresAndGridsAtAReducedLevel) {
    const sRect r{0, 0, 64, 64};
    for (uint32_t ratio : {100u, 0u}) {
        auto t = framed(r, {64, 64}, rectQuad(r), ratio);
        // Level 1 pixel (x, y) has its centre at level-0 (2x + 1, 2y + 1).
        ASSERT_TRUE(t->calcCenterPositions(1, true));
        EXPECT_EQ(t->transformInfoRect(), (sRect{0, 0, 32, 32}));
        for (int32_t y = 0; y < 32; y += 3)
            for (int32_t x = 0; x < 32; x += 5)
                ASSERT_EQ(t->transformInfoAt(x, y)->tiTransformCenter, (TPoint{128 * x + 64, 128 * y + 64}))
                    << "ratio " << ratio << " at " << x << "," << y;
        ASSERT_TRUE(t->calcCenterPositions(1, false));
        EXPECT_EQ(t->transformInfoAt(9, 4)->tiTransformCenter, (TPoint{64 * 9 + 32, 64 * 4 + 32}));
        ASSERT_TRUE(t->CalcTransformPos(1));
        EXPECT_TRUE(t->FPosCalculated);
        EXPECT_EQ(t->FCalcPosIndex, 1);
    }
    // The bounds grid is not clipped to the paper: a frame hanging off the
    // top-left keeps its negative grid points, each the source position of
    // that level.
    const sRect first{0, 0, 40, 40};
    auto t = framed(first, {64, 64}, rectQuad(sRect{-20, -12, 20, 28}));
    ASSERT_TRUE(t->CalcAllTransformPos(1));
    EXPECT_TRUE(t->FAllPosCalculated);
    // Halving the frame gives -10 to 10 across and -6 to 14 down; the exclusive ends are one more
    // because the last grid line belongs to the grid.
    EXPECT_EQ(t->calcPosRect(), (sRect{-10, -6, 11, 15}));
    const sFPos* p = t->calcPosAt(-10, -6);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->x, 0, 1e-4f);
    EXPECT_NEAR(p->y, 0, 1e-4f);
    // The frame's far corner at level 1, which maps to the far source corner: 40 / 2 = 20 on both
    // axes.
    p = t->calcPosAt(10, 14);
    EXPECT_NEAR(p->x, 20, 1e-4f);
    EXPECT_NEAR(p->y, 20, 1e-4f);
    // The paper grid stops at the paper.
    ASSERT_TRUE(t->calcIntegrationPositions(1));
    // Only the negative side is cut. The frame ends at 10 and 14, well inside the 32 by 32 paper
    // of level 1, so the far ends stay as they were.
    EXPECT_EQ(t->calcPosRect(), (sRect{0, 0, 11, 15}));
}
