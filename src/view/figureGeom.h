// The geometry of the figure, fill and selection tools and of the grid:
// the 15-degree line constraint, whole-pixel boxes (square and centred),
// the quadratic curve flattened into a polyline, the ellipse outline of a
// dragged box, the point snap to the grid and the grid line a freehand
// stroke locks to. Plain arithmetic on document positions, no window, so
// that the window's handlers and the tests share one computation.
#pragma once

#include <cstdint>
#include <vector>

#include "image/exUtils.h"

// One step of the line constraint, in radians (15 degrees).
inline constexpr float kLineAngleStep = 0.2617994f;

// Puts p1 at the multiple of 15 degrees nearest to the direction from p0,
// at the same distance. A segment of zero length is left alone.
void constrainLineAngle(const sFPos& p0, sFPos& p1);

// Of the box from a to b, the shorter side is made as long as the longer
// one, keeping the sign of its own difference (a zero difference counts
// as positive).
void constrainSquare(const sFPos& a, sFPos& b);

// The two dragged points of a box made whole pixels: a to the floor of its
// value plus 0.5, b away from a in each axis (the floor when it is not
// greater than a, else the ceiling).
void wholeBoxPoints(sFPos& a, sFPos& b);

// Square (constrainSquare) and centred (a is the centre, so the corner
// opposite b is b mirrored through it) forms of a dragged box.
void shapeBox(sFPos& a, sFPos& b, bool square, bool centre);

// The four corners of the box from a to b: a, the corner on a's row, b,
// the corner on a's column.
void boxCorners(const sFPos& a, const sFPos& b, sFPos out[4]);

// The quadratic curve B(t) = t^2 p0 + 2 t (1 - t) c + (1 - t)^2 p2 as a
// polyline from t = 0 to t = 1: an interval is halved while it is at least
// 1/256 long and the curve at its middle lies at least 0.25 pixels from the
// middle of its chord.
void flattenQuadCurve(const sFPos& p0, const sFPos& c, const sFPos& p2, std::vector<sFPos>& out);

// The ellipse inscribed in the whole-pixel box from a to b (its far sides
// pulled in by one pixel) as a closed polyline; false, out empty, when the
// box has no area.
bool boxEllipseOutline(const sFPos& a, const sFPos& b, std::vector<sFPos>& out);

// The smallest distance (document pixels) between the two points of an
// ellipse drag before it has a shape: 16 view pixels zoomed in, 16
// document pixels otherwise.
float ellipseMinDistance(float zoom);

// ---- grid ----

struct SGridGeom {
    int32_t cellW = 32, cellH = 32; // cell size in document pixels (at least 1)
    int32_t paperW = 0, paperH = 0; // document size
    float zoom = 1.0f;              // view pixels per document pixel
};

// Snaps p to the grid in place. With onlyNear a line counts only within its
// tolerance (the larger of min(a quarter cell, 5) and 5 view pixels), and
// both lines within it are taken; without it only the nearer line is.
void snapGridPos(sFPos& p, const SGridGeom& g, bool onlyNear);

// How many grid lines are left out between two drawn lines so that drawn
// lines are never closer than 4 view pixels.
int32_t gridSkipCount(int32_t cell, float zoom);

// The first drawn line at or after lo (lo at least 1: no line on the
// document's edge), and the period of drawn lines.
int32_t gridFirstLine(int32_t cell, int32_t lo);
inline int32_t gridPeriod(int32_t cell, int32_t skip) {
    return cell * (skip + 1);
}

// The drawn line nearest to q among first + n * period (n >= 0); more than
// half a period past a line takes the next one.
int32_t gridNearestDrawnLine(float q, int32_t first, int32_t period, int32_t extent);

// Whether a stroke whose first move goes (dx, dy) in view pixels runs along
// a horizontal grid line: within 45 degrees of horizontal after the view
// rotation (mirrored with the view); exactly 45 degrees runs vertically.
bool gridLockRow(float dx, float dy, float viewRad, bool flipped);
