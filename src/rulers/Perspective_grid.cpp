// The perspective ruler's floor and wall grid: rows of floor tiles repeated
// in depth by the diagonal construction until they crowd together or reach
// the floor's far side, the tile width across the floor from the viewing
// geometry, and the walls standing on the floor's sides.
#include <array>
#include <cmath>

#include "rulers/Perspective.h"
#include "rulers/perspectiveGeom.h"
#include "rulers/perspectiveView.h"

using namespace persview;

namespace {

// Draws one pass per floor direction i, sending each segment to the caller's sink as soon as it is
// found. gridLines sets up a first floor cell, repeats it toward vanishing point i and notes in R
// where rows meet the wall's foot. tileWidth then turns the cell into a step, which spaces the
// one-point floor's lines and the wall's courses. Where two lines do not meet, a line is skipped
// or the loop or pass ends.
constexpr float kHalfPi = 1.57079632679489661923f;
// Rows of one pass at most. Every loop of a pass stops there too: a tile
// width or wall step near zero (a damaged record) would otherwise never
// reach its end.
constexpr int32_t kMaxRows = 1024;

using persgeom::cross;

// Second point for a line through p in direction theta. The 10 only keeps the points apart; cross
// treats the line as endless.
sFPos dirPoint(const sFPos& p, float theta) {
    return {p.x + 10 * std::cos(theta), p.y + 10 * std::sin(theta)};
}

float length(const sFPos& a, const sFPos& b) {
    return static_cast<float>(std::sqrt(dist2(a, b)));
}

struct Pass {
    TPersLineSink sink;
    void* ctx;
    void draw(const sFPos& p, const sFPos& q, uint32_t colour) const {
        sink(ctx, {std::trunc(p.x), std::trunc(p.y)}, {std::trunc(q.x), std::trunc(q.y)}, colour);
    }
};

// p turned about c by -a, unless a is 0.
sFPos unturn(sFPos p, const sFPos& c, float a) {
    if (a != 0) rotatePoint(p, c, -a);
    return p;
}

} // namespace

// Returns a fixed fallback when a construction fails: 10 with one vanishing point, 1 otherwise. R
// and n matter only with two points, and only with three can the result be negative.
float TPerspectiveData::tileWidth(int32_t i, const sFPos* R, int32_t n) const {
    const int32_t type = vanishingPointCount(rulerType());
    const SPersGridData& g = FViewGridPoint;
    const TArrayVanishingPoint& V = FViewVanishings;
    const sFPos e = FViewEyeLevel.movePoint.pos;
    const float a = viewAngle(FViewEyeLevel.angle);
    if (type == 1) {
        float step = 10.0f;
        const sFPos te = FTmpEyeLevel.movePoint.pos;
        const sFPos tf = unturn(FTmpGridPoint.floorPoint1.pos, te, FTmpEyeLevel.angle);
        // rho is half the eye-to-floor height over screenDistance in the FTmp copy; it carries
        // that distance into view units. Height 200 and distance 500 give 0.2, and a view height
        // of 100 then gives d = 50 / 0.2 = 250.
        const float rho = ((tf.y - te.y) / 2) / FTmpGridPoint.screenDistance;
        if (rho == 0 || !std::isfinite(rho)) return step;
        const sFPos f1 = unturn(g.floorPoint1.pos, e, a), w = unturn(g.widthPoint.pos, e, a);
        const float d = ((f1.y - e.y) / 2) / rho;
        // Makes the tile as wide as the first row is deep. With e at (0, 0), d 250, f1.y 100 and
        // w.y 80, the ray through (-250, 80) reaches y 100 at x -312.5, so step is 62.5.
        const sFPos Q{e.x - d, f1.y}, Q2{Q.x, w.y};
        sFPos X;
        if (cross(X, e, Q2, Q, sFPos{Q.x + 10, Q.y})) step = std::fabs(Q.x - X.x);
        return step;
    }
    const sFPos O = V[i == 0 ? 1 : 0].vanishingPoint.pos, Vi = V[i].vanishingPoint.pos;
    const sFPos Hk = i == 0 ? g.heightPoint1.pos : g.heightPoint2.pos;
    // Distance from vanishing point i to the eye folded into the picture: a leg of a right
    // triangle on V0V1, its square the whole base times the adjacent part. For d0 100 and d1 300,
    // i = 0 gives sqrt(400 * 100) = 200.
    auto meanDistance = [&](float d0, float d1) {
        return static_cast<float>(std::sqrt(static_cast<double>(d0 + d1) * (i == 0 ? d0 : d1)));
    };
    if (type == 2) {
        float step = 1.0f;
        const sFPos V0 = V[0].vanishingPoint.pos, V1 = V[1].vanishingPoint.pos, F1 = g.floorPoint1.pos;
        sFPos P, X;
        if (n < 2 || !cross(P, V0, V1, F1, dirPoint(F1, a + kHalfPi))) return step;
        const float m = meanDistance(length(V0, P), length(V1, P));
        // Mp stands off Vi at a right angle to the eye level, so a line from it through R[1]
        // carries the depth from R[0] to R[1] onto the wall's upright, where it is a plain length.
        const sFPos Mp = along(Vi, a + kHalfPi, m);
        if (cross(X, Mp, R[1], R[0], Hk)) step = length(X, R[0]);
        return step;
    }
    float step = 1.0f;
    const sFPos V0 = unturn(V[0].vanishingPoint.pos, e, a), V1 = unturn(V[1].vanishingPoint.pos, e, a);
    const sFPos V2 = unturn(V[2].vanishingPoint.pos, e, a), F1 = unturn(g.floorPoint1.pos, e, a);
    const sFPos W = unturn(g.widthPoint.pos, e, a), H = unturn(Hk, e, a);
    const sFPos Vt = i == 0 ? V0 : V1, Ot = i == 0 ? V1 : V0;
    (void)O;
    (void)Vi;
    sFPos P, Q, X, S;
    if (!cross(P, V0, V1, F1, sFPos{F1.x, F1.y + 10})) return step;
    const float m = meanDistance(std::fabs(V0.x - P.x), std::fabs(V1.x - P.x));
    const sFPos Mp{Vt.x, Vt.y + m};
    if (!cross(Q, F1, Vt, Ot, W) || !cross(X, Mp, Q, F1, sFPos{F1.x, F1.y + 10})) return step;
    step = std::fabs(X.y - F1.y);
    if (!cross(S, V2, H, F1, Ot)) return step;
    // Negative when the height point lies on the side of the foot S away from V2, which sends
    // gridLines' courses that way: V2.y 2000, F1.y 400, S.y 390 and H.y 150 meet the second test.
    if ((V2.y < F1.y && S.y < H.y) || (F1.y < V2.y && H.y < S.y)) step = -step;
    return step;
}

SPersGridPass TPerspectiveData::gridLines(int32_t i, TPersLineSink sink, void* ctx) const {
    SPersGridPass out;
    const int32_t type = vanishingPointCount(rulerType());
    if (i < 0 || i > 1 || type == 0 || i >= type || FViewVanishings.size() < size_t(type) || sink == nullptr)
        return out;
    const Pass draw{sink, ctx};
    const SPersGridData& g = FViewGridPoint;
    const TArrayVanishingPoint& V = FViewVanishings;
    const sFPos F1 = g.floorPoint1.pos, F2 = g.floorPoint2.pos, F3 = g.floorPoint3.pos,
                F4 = g.floorPoint4.pos;
    const sFPos Wp = g.widthPoint.pos;
    const sFPos Hk = i == 0 ? g.heightPoint1.pos : g.heightPoint2.pos;
    const sFPos Vi = V[i].vanishingPoint.pos;
    const sFPos O = type == 1 ? Vi : V[i == 0 ? 1 : 0].vanishingPoint.pos;
    const float a = viewAngle(FViewEyeLevel.angle);
    const float s = FCanvasViewScale;
    const uint32_t floorColor = g.floorColor, wallColor = i == 0 ? g.wall1Color : g.wall2Color;

    // The first row, the unit cell.
    sFPos A1 = F1, A2 = i == 0 ? F2 : F3, B1, B2, D;
    if (type == 1) {
        if (!cross(B1, Wp, dirPoint(Wp, a), Vi, F1) || !cross(B2, Wp, dirPoint(Wp, a), Vi, F2)) return out;
    } else if (!cross(B1, O, Wp, Vi, F1) || !cross(B2, O, Wp, Vi, A2)) {
        return out;
    }
    // Centre of the cell in perspective. The line from here to Vi halves each later row too, so D
    // is found once.
    if (!cross(D, A1, B2, B1, A2)) return out;
    if (g.floorVisible) {
        if (type == 1) draw.draw(A1, A2, floorColor);
        draw.draw(B1, B2, floorColor);
    }

    // The foot of the wall, and the rows along it.
    std::array<sFPos, kMaxRows + 1> R;
    int32_t n = 0;
    sFPos T;
    const sFPos up = dirPoint(Hk, a + kHalfPi);
    const sFPos V2 = type == 3 ? V[2].vanishingPoint.pos : Vi;
    const sFPos wallTo = type != 3 ? up : (Hk == V2 ? F2 : V2);
    if (!cross(T, A1, A2, Hk, wallTo)) return out;
    R[n++] = T;
    const long double sideLimit = i == 0 ? dist2(F1, F3) : dist2(F1, F2);
    // Smallest gap between rows, never below 2.25: view scale 1 gives 2.25, scale 2 gives 3.
    const float crowd = 1.5f * std::max(s, 1.5f);
    const long double q = static_cast<long double>(crowd) * crowd;

    for (int32_t rows = 0; rows < kMaxRows; ++rows) {
        sFPos M, E2, E3;
        // The diagonal from A1 through the row's middle M lands on the other side one row further.
        // On a flat unit cell, (0, 0) through (0.5, 1) meets x = 1 at depth 2.
        if (!cross(M, B1, B2, D, Vi) || !cross(E2, A1, M, A2, Vi)) break;
        const sFPos across = type == 1 ? dirPoint(E2, a) : O;
        if (!cross(E3, E2, across, F1, Vi)) break;
        A1 = B1, A2 = B2;
        B1 = E3, B2 = E2;
        if (dist2(B1, A1) <= q || dist2(B2, A2) <= q) break;
        // Notes the row now at A before the far-side test, so a drawn row keeps its wall upright.
        // The bound leaves room for the far end.
        if (n < kMaxRows - 1) {
            sFPos r;
            if (!cross(r, T, Vi, A1, A2)) return out;
            R[n++] = r;
        }
        // The negated form also stops on a NaN distance.
        if (!(dist2(F1, B1) < sideLimit)) break;
        if (g.floorVisible) draw.draw(B1, B2, floorColor);
    }
    if (type == 1 && g.floorVisible) draw.draw(F3, F4, floorColor);
    {
        sFPos last;
        if (!(i == 0 ? cross(last, T, Vi, F3, F4) : cross(last, T, Vi, F4, F2))) return out;
        R[n++] = last;
    }
    // Earlier returns leave built untouched although lines may already have reached the sink;
    // later ones keep it set, so a wall cut short still counts.
    out.built = true;
    out.rowCount = n;
    const float step = tileWidth(i, R.data(), n);
    out.step = step;

    if (type == 1 && g.floorVisible) {
        // Lines across the floor toward the vanishing point, a tile apart,
        // skipping those that would crowd at the far edge.
        const float gap = s > 1 ? s : 1;
        const long double gap2 = static_cast<long double>(gap) * gap;
        const sFPos Mid = midpoint(F1, F2);
        sFPos C;
        if (cross(C, Vi, Mid, F3, F4)) {
            draw.draw(Mid, C, floorColor);
            const sFPos dir{std::cos(a), std::sin(a)};
            bool stopped = false;
            for (int32_t side = -1; side <= 1 && !stopped; side += 2) {
                const float half = side < 0 ? length(Mid, F1) : length(F2, Mid);
                sFPos lastFar = C, P = Mid;
                for (int32_t k = 1; k <= kMaxRows && k * step < half; ++k) {
                    P = {P.x + side * step * dir.x, P.y + side * step * dir.y};
                    sFPos N, Fa;
                    if (!cross(N, Vi, P, F1, F2) || !cross(Fa, Vi, P, F3, F4)) {
                        stopped = side < 0;
                        break;
                    }
                    // Compared with the last line drawn, not the last tried, so crowded lines thin
                    // out rather than stop.
                    if (dist2(Fa, lastFar) > gap2) {
                        draw.draw(N, Fa, floorColor);
                        lastFar = Fa;
                    }
                }
            }
        }
    }

    if (!(i == 0 ? g.wall1Visible : g.wall2Visible)) return out;
    const sFPos foot = R[n - 1];
    if (type != 3) {
        for (int32_t k = 0; k < n; ++k) {
            sFPos X;
            if (cross(X, Vi, Hk, R[k], dirPoint(R[k], a + kHalfPi))) draw.draw(R[k], X, wallColor);
        }
        draw.draw(R[0], foot, wallColor);
        const sFPos e = FViewEyeLevel.movePoint.pos;
        float wstep = step;
        // Steps from the foot toward the height point, whichever side it is on: T at y 300, Hk at
        // 100 and step 60 give courses at 240, 180 and 120.
        if (unturn(Hk, e, a).y < unturn(T, e, a).y) wstep = -wstep;
        const float h = length(Hk, T);
        sFPos P = T;
        const sFPos dir{std::cos(a + kHalfPi), std::sin(a + kHalfPi)};
        for (int32_t k = 1; k <= kMaxRows && k * std::fabs(wstep) < h; ++k) {
            P = {P.x + wstep * dir.x, P.y + wstep * dir.y};
            sFPos Y;
            if (!cross(Y, P, Vi, foot, dirPoint(foot, a + kHalfPi))) return out;
            draw.draw(P, Y, wallColor);
        }
        sFPos Z;
        if (cross(Z, Vi, Hk, foot, dirPoint(foot, a + kHalfPi))) draw.draw(Z, Hk, wallColor);
        return out;
    }

    // Three points: the third vanishing point plays the vertical.
    for (int32_t k = 0; k < n; ++k) {
        sFPos X;
        if (cross(X, Vi, Hk, R[k], V2)) draw.draw(R[k], X, wallColor);
    }
    draw.draw(R[0], foot, wallColor);
    const float theta = vectorAngle(V2, F1);
    // The first course is stepped off from F1 on its line to V2, then carried toward O to the
    // wall's upright at T, and toward Vi to the far one.
    const sFPos G{F1.x - step * std::cos(theta), F1.y - step * std::sin(theta)};
    sFPos G1, G3, Dw;
    if (!cross(G1, G, O, T, V2) || !cross(G3, G1, Vi, V2, foot) || !cross(Dw, T, G3, G1, foot)) return out;
    const long double wallLimit = dist2(T, Hk);
    if (dist2(T, G1) < wallLimit) draw.draw(G1, G3, wallColor);
    sFPos a1 = T, a2 = foot, b1 = G1, b2 = G3;
    for (int32_t rows = 0; rows < kMaxRows; ++rows) {
        // Same construction as on the floor, with V2 in place of Vi and the wall cell's centre Dw
        // in place of D.
        sFPos M, E, F;
        if (!cross(M, b1, b2, V2, Dw) || !cross(E, a1, M, V2, foot) || !cross(F, E, Vi, V2, T)) break;
        a1 = b1, a2 = b2;
        b1 = F, b2 = E;
        if (dist2(b1, a1) <= q || dist2(b2, a2) <= q) break;
        if (!(dist2(T, b1) < wallLimit)) break;
        draw.draw(b1, b2, wallColor);
    }
    sFPos Z;
    if (cross(Z, Vi, Hk, V2, foot)) draw.draw(Z, Hk, wallColor);
    return out;
}
