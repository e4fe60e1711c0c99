// The geometry of each drag command: how the dragged corner or edge moves
// and how the rest of the frame follows. Every command starts again from the
// shape saved at the press, with the whole movement since the press.
#include <cmath>
#include <utility>

#include "image/Numeric.h"
#include "transform/selectTransform.h"

namespace {

using MarkerPair = std::pair<eMarkerType, eMarkerType>;

// A corner's neighbour on its vertical edge, then on its horizontal edge;
// an edge's two corners.
MarkerPair neighbourCorners(eMarkerType m) {
    // For a corner the order of the pair matters: moveCorner and constrainSkew unpack it as
    // vertical neighbour first. For an edge either order would serve moveEdge, since it finds each
    // side line through the corner opposite the other one. Any other marker gives mtNone twice,
    // which is no usable index, so callers test for a corner or an edge first.
    switch (m) {
    case mtTopLeft:
        return {mtBottomLeft, mtTopRight};
    case mtTopRight:
        return {mtBottomRight, mtTopLeft};
    case mtBottomRight:
        return {mtTopRight, mtBottomLeft};
    case mtBottomLeft:
        return {mtTopLeft, mtBottomRight};
    case mtTop:
        return {mtTopLeft, mtTopRight};
    case mtRight:
        return {mtTopRight, mtBottomRight};
    case mtBottom:
        return {mtBottomLeft, mtBottomRight};
    case mtLeft:
        return {mtTopLeft, mtBottomLeft};
    default:
        return {mtNone, mtNone};
    }
}

// A corner's neighbour along its horizontal edge, then along its vertical
// edge; an edge's two corners.
MarkerPair adjacentCorners(eMarkerType m) {
    // The corner pairs are those of neighbourCorners swapped, so the two functions can't be
    // exchanged: Perspective picks the first for a horizontal slide and the second for a vertical
    // one. constrainSkew takes only the line through an edge's corners, so their order doesn't
    // matter there.
    switch (m) {
    case mtTopLeft:
        return {mtTopRight, mtBottomLeft};
    case mtTopRight:
        return {mtTopLeft, mtBottomRight};
    case mtBottomRight:
        return {mtBottomLeft, mtTopRight};
    case mtBottomLeft:
        return {mtBottomRight, mtTopLeft};
    case mtTop:
        return {mtTopLeft, mtTopRight};
    case mtRight:
        return {mtTopRight, mtBottomRight};
    case mtBottom:
        return {mtBottomRight, mtBottomLeft};
    case mtLeft:
        return {mtBottomLeft, mtTopLeft};
    default:
        return {mtNone, mtNone};
    }
}

sFPos plus(const sFPos& p, float dx, float dy) {
    return {p.x + dx, p.y + dy};
}

// A positive angle turns +x towards +y: (1, 0) about the origin by a quarter turn becomes (0, 1).
// Passing -FFrameAngle undoes a turn by the frame's angle.
sFPos rotated(const sFPos& p, const sFPos& c, float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float x = p.x - c.x, y = p.y - c.y;
    return {c.x + (cs * x - sn * y), c.y + (sn * x + cs * y)};
}

// For example 12.34 becomes 123 and then 12.3.
float roundToTenth(float v) {
    return float(roundHalfAway(v * 10)) * 0.1f;
}

bool isCorner(eMarkerType m) {
    return markerClass(m) == 0;
}

bool isEdge(eMarkerType m) {
    return markerClass(m) == 1;
}

} // namespace

// Commands that reshape the frame end here, because moveCorner and moveEdge leave the edge
// midpoints and the centre out of step with the corners. Move doesn't come through here and so
// leaves FIsSimpleTrans as it was.
void TSelectTransform::finishCommand() {
    updateMidpoints(FTransPoints);
    FTransPoints[mtCenter] = quadCentre(FTransPoints);
    FLastDatumPos = FTransPoints[mtCenter];
    FIsSimpleTrans = false;
}

// Moves corner k by whole units. Rigid moves nothing else and never reads o; otherwise the
// opposite corner o stays put and both neighbours are recomputed. False means an intersection was
// not found, with t[k] already moved.
bool TSelectTransform::moveCorner(eMarkerType k, eMarkerType o, bool rigid, float dx, float dy) {
    dx = float(Trunc(dx));
    dy = float(Trunc(dy));
    TStdTransformPoints& t = FTransPoints;
    t[k] = plus(t[k], dx, dy);
    if (rigid) return true;
    const auto [a, b] = neighbourCorners(k);
    if (!(FHasVanishingPoint1 && FHasVanishingPoint2)) {
        // Both neighbours slide along the far edges, so the two edges at k
        // keep their directions.
        if (!transformLineIntersection(t[a], t[k], plus(t[a], dx, dy), t[a], t[o])) return false;
        // Traced on a frame from (0, 0) to (100, 50) with the top left corner dragged by (10, 5):
        // the bottom left corner becomes (10, 50), where x = 10 cuts the bottom edge, and the top
        // right one (100, 5), where y = 5 cuts the right edge.
        return transformLineIntersection(t[b], t[b], t[o], t[k], plus(t[b], dx, dy));
    }
    // The edges keep aiming at their vanishing points.
    if (!transformLineIntersection(t[a], t[o], FVanishingPoint1, t[k], FVanishingPoint2)) return false;
    // The first vanishing point belongs to the top and bottom edges, the second to the two sides.
    // Each neighbour is where one edge through k meets one edge through o.
    return transformLineIntersection(t[b], t[k], FVanishingPoint1, t[o], FVanishingPoint2);
}

// Moves edge k with its two corners; the opposite edge isn't touched, so two calls for opposite
// edges can follow each other. The side lines come from the saved shape, not from FTransPoints,
// and thus stay the same for both calls.
bool TSelectTransform::moveEdge(eMarkerType k, eMarkerType /*o*/, bool rigid, float dx, float dy) {
    dx = float(Trunc(dx));
    dy = float(Trunc(dy));
    TStdTransformPoints& t = FTransPoints;
    const TStdTransformPoints& s = FDragStartTransPoints;
    t[k] = plus(t[k], dx, dy);
    const auto [a, b] = neighbourCorners(k);
    if (rigid || !(FHasVanishingPoint1 && FHasVanishingPoint2)) {
        t[a] = plus(t[a], dx, dy);
        t[b] = plus(t[b], dx, dy);
        if (rigid) return true;
        // Cut the moved edge line with the starting side lines, so only the
        // movement across the edge counts.
        if (!transformLineIntersection(t[a], t[a], t[b], s[a], s[getSymmetricMarker(b)])) return false;
        // t[a] has been replaced by now but still lies on the moved edge line, so the line through
        // it and t[b] is unchanged. On a frame from (0, 0) to (100, 50), dragging the top by (7,
        // -10) first gives (7, -10) and (107, -10), then (0, -10) and (100, -10): the 7 drops out.
        return transformLineIntersection(t[b], t[b], t[a], s[b], s[getSymmetricMarker(a)]);
    }
    // The dragged edge is redrawn from its moved midpoint towards its own vanishing point, and its
    // corners are where it meets the starting side lines. Top and bottom aim at the first point,
    // left and right at the second.
    if (k == mtTop || k == mtBottom) {
        if (!transformLineIntersection(t[a], t[k], FVanishingPoint1, s[a], FVanishingPoint2)) return false;
        return transformLineIntersection(t[b], t[k], FVanishingPoint1, s[b], FVanishingPoint2);
    }
    if (!transformLineIntersection(t[a], s[a], FVanishingPoint1, t[k], FVanishingPoint2)) return false;
    return transformLineIntersection(t[b], s[b], FVanishingPoint1, t[k], FVanishingPoint2);
}

// Replaces the movement by one along the line from the dragged corner to the opposite corner, or
// to the anchor. Edges keep their movement, and so does a corner when no intersection is found.
void TSelectTransform::constrainProportional(float& dx, float& dy, bool toAnchor) {
    const eMarkerType m = FMarkerTypeNow;
    if (!isCorner(m)) return;
    const TStdTransformPoints& s = FDragStartTransPoints;
    const sFPos q = s[m];
    const sFPos opp = s[getSymmetricMarker(m)];
    sFPos ref = opp;
    if (toAnchor) {
        ref = s[mtAnchor];
        // A moved anchor is turned back about the saved centre, so that it can be compared with
        // the saved corners; anchorScaleOffsets does the same.
        if (FFrameAngle != 0 && FIsMovedAnchor) ref = rotated(ref, s[mtCenter], -FFrameAngle);
    }
    const sFPos p = plus(q, dx, dy);
    // The mirror image of p about the diagonal's direction: the line through
    // p and it stands square on the diagonal.
    const float theta = std::atan2(q.y - opp.y, q.x - opp.x);
    // With the opposite corner at (0, 0), the dragged one at (100, 100) and a movement of (10, 0),
    // p is (110, 100) and its mirror (100, 110). Their line meets the diagonal at (105, 105), so
    // the movement becomes (5, 5).
    const float c2 = std::cos(2 * theta), s2 = std::sin(2 * theta);
    const sFPos mirror{c2 * p.x + s2 * p.y, s2 * p.x - c2 * p.y};
    sFPos x;
    if (!transformLineIntersection(x, q, ref, mirror, p)) return;
    dx = x.x - q.x;
    dy = x.y - q.y;
}

// Replaces the movement by a slide along an edge line of the saved shape. On false dx and dy are
// unchanged and the caller must not apply them.
bool TSelectTransform::constrainSkew(float& dx, float& dy) {
    const eMarkerType m = FMarkerTypeNow;
    const TStdTransformPoints& s = FDragStartTransPoints;
    const sFPos p = plus(s[m], dx, dy);
    const sFPos below = plus(p, 0, 1), beside = plus(p, 1, 0);
    if (isCorner(m)) {
        const auto [vertical, horizontal] = neighbourCorners(m);
        sFPos x1, x2;
        // Both candidates must exist, even though only one is used. In an upright frame a movement
        // of (30, -12) gives (30, 0) on the horizontal edge and (0, -12) on the vertical one; 30
        // is larger, so the first wins.
        if (!transformLineIntersection(x1, s[m], s[horizontal], p, below)) return false;
        if (!transformLineIntersection(x2, s[m], s[vertical], p, beside)) return false;
        // Slide along the edge the pointer moved along more; the horizontal
        // one on a tie.
        const sFPos& x = std::fabs(x1.x - s[m].x) >= std::fabs(x2.y - s[m].y) ? x1 : x2;
        dx = x.x - s[m].x;
        dy = x.y - s[m].y;
        return true;
    }
    if (!isEdge(m)) return false;
    const auto [c1, c2] = adjacentCorners(m);
    sFPos x;
    const bool across = m == mtTop || m == mtBottom;
    // Top and bottom keep the pointer's x and take y from the edge line; left and right keep its y
    // and take x from the line.
    if (!transformLineIntersection(x, s[c1], s[c2], p, across ? below : beside)) return false;
    dx = x.x - s[m].x;
    dy = x.y - s[m].y;
    return true;
}

// True means the corners are already scaled and written to FTransPoints. False means that was not
// done: for an edge ox and oy hold the opposite edge's movement, and for other markers they are
// untouched, so callers start them at 0.
bool TSelectTransform::anchorScaleOffsets(float dx, float dy, float& ox, float& oy, bool keepCross,
                                          bool keepAlong) {
    const eMarkerType m = FMarkerTypeNow;
    const TStdTransformPoints& s = FDragStartTransPoints;
    sFPos a = s[mtAnchor];
    if (FFrameAngle != 0 && FIsMovedAnchor) a = rotated(a, s[mtCenter], -FFrameAngle);
    if (isCorner(m) && !keepAlong) {
        const float nx = s[m].x + dx - a.x, ny = s[m].y + dy - a.y;
        // Only the starting distances are rounded, and one that rounds to 0 leaves its axis at 100
        // percent instead of dividing by zero. With the anchor 50 from the corner and dx = 10, w
        // is 60 / 50 * 100 = 120.
        const float bx = roundToTenth(s[m].x - a.x), by = roundToTenth(s[m].y - a.y);
        const float w = bx == 0 ? 100 : nx / bx * 100;
        const float h = by == 0 ? 100 : ny / by * 100;
        // scalePointsAboutAnchor divides by these, so they must be 100 before the call for w and h
        // to count as percentages of the saved shape.
        FScaleW = FScaleH = 100;
        scalePointsAboutAnchor(s, a, w, h);
        return true;
    }
    if (!isEdge(m)) return false;
    const sFPos& far = s[getSymmetricMarker(m)];
    const float dFar = std::hypot(far.x - a.x, far.y - a.y);
    const float dNear = std::hypot(s[m].x - a.x, s[m].y - a.y);
    // With the anchor on the dragged edge the ratio has no meaning; the
    // opposite edge then stays where it is.
    const float r = dNear == 0 ? 0 : dFar / dNear;
    // The opposite edge moves the other way in proportion to its distance from the anchor: with
    // the near edge 10 away and the far one 30, dy = 5 gives oy = -15.
    if (m == mtTop || m == mtBottom) {
        ox = keepAlong ? -dx * r : 0;
        oy = keepCross ? 0 : -dy * r;
    } else {
        ox = keepCross ? 0 : -dx * r;
        oy = (!keepCross && keepAlong) ? -dy * r : 0;
    }
    return false;
}

void TSelectTransform::scalePointsAboutAnchor(const TStdTransformPoints& src, const sFPos& a, float w,
                                              float h) {
    // Relies on the four corner markers having consecutive values. With the anchor at x = 50 and w
    // = 120 over 100, a corner at 0 goes to -10 and one at 100 to 110.
    for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) {
        const sFPos& p = src[size_t(i)];
        FTransPoints[size_t(i)] = {a.x + (p.x - a.x) * w / FScaleW, a.y + (p.y - a.y) * h / FScaleH};
    }
    updateMidpoints(FTransPoints);
    FTransPoints[mtCenter] = quadCentre(FTransPoints);
}

// Unlike the reshaping commands this one keeps fractions of the movement, and it carries the edge
// midpoints along, so they need no recomputing.
void TSelectTransform::Move(float dx, float dy) {
    FTransPoints = FDragStartTransPoints;
    for (int32_t i = mtTopLeft; i <= mtLeft; ++i)
        FTransPoints[size_t(i)] = plus(FTransPoints[size_t(i)], dx, dy);
    FTransPoints[mtCenter] = quadCentre(FTransPoints);
    FDatumPos = FLastDatumPos = FTransPoints[mtCenter];
}

void TSelectTransform::Scale(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (isCorner(m))
        moveCorner(m, getSymmetricMarker(m), false, dx, dy);
    else if (isEdge(m))
        moveEdge(m, getSymmetricMarker(m), false, dx, dy);
    else
        return;
    finishCommand();
}

// An edge passes through the constraint unchanged, so for edges this is the same as Scale.
void TSelectTransform::ScaleProportionally(float dx, float dy) {
    constrainProportional(dx, dy, false);
    Scale(dx, dy);
}

void TSelectTransform::ScaleAnchor(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isCorner(m) && !isEdge(m)) return;
    float ox = 0, oy = 0;
    // A corner is finished inside the call. For an edge, both edges move in turn, and moveEdge
    // drops the fraction of the computed offset: -2.5 moves the opposite edge by -2.
    if (!anchorScaleOffsets(dx, dy, ox, oy, false, false)) {
        const eMarkerType opp = getSymmetricMarker(m);
        moveEdge(m, opp, false, dx, dy);
        moveEdge(opp, m, false, ox, oy);
    }
    finishCommand();
}

void TSelectTransform::ScaleAnchorProportionally(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (isCorner(m)) {
        // The movement now runs along the line through the anchor, which gives both axes the same
        // scale apart from the rounding of the distances. Edges are scaled against the opposite
        // edge without using the anchor.
        constrainProportional(dx, dy, true);
        float ox = 0, oy = 0;
        anchorScaleOffsets(dx, dy, ox, oy, true, false);
    } else if (isEdge(m)) {
        moveEdge(m, getSymmetricMarker(m), false, dx, dy);
    } else {
        return;
    }
    finishCommand();
}

// The saved shape is restored before the checks, so a movement that can't be constrained leaves
// the frame as it was at the press. The slide is applied rigidly, since the remaining corners must
// stay.
void TSelectTransform::Skew(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isCorner(m) && !isEdge(m)) return;
    if (!constrainSkew(dx, dy)) return;
    if (isCorner(m))
        moveCorner(m, getSymmetricMarker(m), true, dx, dy);
    else
        moveEdge(m, getSymmetricMarker(m), true, dx, dy);
    finishCommand();
}

void TSelectTransform::SkewSymmetry(float dx, float dy) {
    // The opposite corner slides the other way along its own edge, as in
    // the other symmetric commands.
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isCorner(m) || !constrainSkew(dx, dy)) return;
    const eMarkerType opp = getSymmetricMarker(m);
    moveCorner(m, opp, true, dx, dy);
    moveCorner(opp, m, true, -dx, -dy);
    finishCommand();
}

// Takes edges only and moves them just as Scale does, with the opposite edge fixed.
void TSelectTransform::SkewAnchor(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isEdge(m)) return;
    moveEdge(m, getSymmetricMarker(m), false, dx, dy);
    finishCommand();
}

void TSelectTransform::Perspective(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isCorner(m) || !constrainSkew(dx, dy)) return;
    // Truncated here too, so that the choice of direction below compares the same whole steps that
    // moveCorner applies.
    dx = float(Trunc(dx));
    dy = float(Trunc(dy));
    moveCorner(m, getSymmetricMarker(m), true, dx, dy);
    // The corner at the other end of the edge slid along goes the same
    // distance the other way: a symmetric trapezoid.
    const auto [alongH, alongV] = adjacentCorners(m);
    // For a slide of (10, 0) from the top left corner, the top right one moves by (-10, 0), and a
    // top edge from 0 to 100 then runs from 10 to 90. A tie counts as horizontal.
    moveCorner(std::fabs(dx) >= std::fabs(dy) ? alongH : alongV, m, true, -dx, -dy);
    finishCommand();
}

// The movement is applied without any constraint: a corner moves alone, an edge takes its two
// corners with it.
void TSelectTransform::Distort(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (isCorner(m))
        moveCorner(m, getSymmetricMarker(m), true, dx, dy);
    else if (isEdge(m))
        moveEdge(m, getSymmetricMarker(m), true, dx, dy);
    else
        return;
    finishCommand();
}

void TSelectTransform::DistortSymmetry(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isCorner(m)) return;
    const eMarkerType opp = getSymmetricMarker(m);
    moveCorner(m, opp, true, dx, dy);
    moveCorner(opp, m, true, -dx, -dy);
    finishCommand();
}

void TSelectTransform::DistortAnchor(float dx, float dy) {
    const eMarkerType m = FMarkerTypeNow;
    FTransPoints = FDragStartTransPoints;
    if (!isEdge(m)) return;
    float ox = 0, oy = 0;
    // The marker is an edge here, so the result is false and only the offsets matter. Both
    // components are passed on: with the anchor midway the opposite edge moves by (-dx, -dy).
    anchorScaleOffsets(dx, dy, ox, oy, false, true);
    const eMarkerType opp = getSymmetricMarker(m);
    moveEdge(m, opp, true, dx, dy);
    moveEdge(opp, m, true, ox, oy);
    finishCommand();
}
