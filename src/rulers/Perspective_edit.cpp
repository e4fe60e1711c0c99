// Edits of a perspective ruler's vanishing points, perspective lines, grid
// handles and floor corners: the target each handle may take, and how the
// rest of the ruler follows it.
//
// Every handle step starts again from the committed copy, so the last step of
// a drag and a replay of its recorded target give the same bits. The one
// exception is by design: a floor-corner drag squares the other corners up to
// the previous step's corners, which the recorded corners then carry.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "rulers/Perspective.h"
#include "rulers/perspectiveGeom.h"

using namespace persgeom;

namespace {

// Half a degree: the least angle kept between two lines of a point, and
// between a line and the eye level.
constexpr float kHalfDegree = 0.008726646f;
// 89.5, 90.5 and 179.5 degrees: the bounds of the lines of points 0 and 1.
constexpr float kLeftMax = 1.5620697f, kRightMin = 1.5795229f, kRightMax = 3.132866f;

// Rounds to float before wrapping, so the half-degree and 89.5-degree bounds, which are floats
// too, are compared with an angle of the same precision.
float normalized(long double a) {
    float f = static_cast<float>(a);
    normalizeAngle(f);
    return f;
}

// Adds in long double and rounds once at the end, so the sum of two large coordinates loses no
// bits before it is halved.
sFPos midpoint(const sFPos& a, const sFPos& b) {
    return {static_cast<float>((static_cast<long double>(a.x) + b.x) / 2),
            static_cast<float>((static_cast<long double>(a.y) + b.y) / 2)};
}

// The step is added in long double and rounded once; 0.1L has no exact float form, so adding a
// float 0.1 could land on a neighbouring value.
float shiftedBy(float v, long double d) {
    return static_cast<float>(v + d);
}

// Maps 0 to 3 onto the four named corners and returns a pointer into g, so writing through it
// changes g itself. k is not checked and must lie in 0 to 3. The numbering matters elsewhere: k ^
// 2 is the corner on the same line to the vanishing point, k ^ 1 the one across on the same edge.
SControlPoint* corner(SPersGridData& g, int32_t k) {
    SControlPoint* c[4] = {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4};
    return c[k];
}

const SControlPoint& cornerOf(const SPersGridData& g, int32_t k) {
    const SControlPoint* c[4] = {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4};
    return *c[k];
}

// The corner a floor command drags, 0 to 3.
int32_t draggedCorner(int32_t command) {
    // Holds just for commands that isFloorCommand accepts, and needs the Keep block numbered above
    // the plain one. For example persCmdFloorKeep1 + 2 gives 2, which is floorPoint3.
    return command >= persCmdFloorKeep1 ? command - persCmdFloorKeep1 : command - persCmdFloor1;
}

} // namespace

// Two separate runs of four commands; what lies between them is not a floor command, so one range
// test would not do.
bool TPerspectiveData::isFloorCommand(int32_t command) {
    return (command >= persCmdFloor1 && command <= persCmdFloor4) ||
           (command >= persCmdFloorKeep1 && command <= persCmdFloorKeep4);
}

// Tells whether a command has something to act on. Eye commands need no vanishing point, point and
// line commands need idx inside the editable range, and grid commands ignore idx but need at least
// one point.
bool TPerspectiveData::canMovePoint(int32_t idx, int32_t command) const {
    switch (command) {
    case persCmdMoveEye:
    case persCmdRotEye1:
    case persCmdRotEye2:
    case persCmdLevelEye:
        return true;
    default:
        // Relies on the point and line commands being numbered without gaps from persCmdVanishing
        // to persCmdLine2Rot2.
        if (command >= persCmdVanishing && command <= persCmdLine2Rot2)
            return idx >= 0 && idx < editablePoints();
        if (command >= persCmdHeight1 && command <= persCmdGround) return editablePoints() > 0;
        return false;
    }
}

bool TPerspectiveData::canMoveFloor(int32_t command) const {
    return isFloorCommand(command) && editablePoints() > 0;
}

// Returns 0 both for a ruler kind without vanishing points and when the committed or the working
// array is shorter than the kind requires. Code that has seen a non-zero n may therefore index
// both arrays below n without a further size test.
int32_t TPerspectiveData::editablePoints() const {
    const int32_t n = vanishingPointCount(rulerType());
    if (n == 0 || FVanishingPoints.size() < size_t(n) || FTmpVanishings.size() < size_t(n)) return 0;
    return n;
}

// Compares in the eye level's own frame, so a tilted level works like a flat one. Larger y is
// lower on the screen, and a corner exactly on the level counts as below. floorPoint1 alone
// decides the side for the whole floor.
bool TPerspectiveData::isFloorBelowEyeLevel(bool useTmp) const {
    const SPersLineData& eye = useTmp ? FTmpEyeLevel : FEyeLevel;
    const EyeFrame f{eye.movePoint.pos, eye.angle};
    return f.c.y <= f.in((useTmp ? FTmpGridPoint : FGridPoint).floorPoint1.pos).y;
}

// The fallback reads points 0 and 1, so the ruler must have at least two; the callers here take
// another path for a one-point ruler.
sFPos TPerspectiveData::visionCenterOrMiddle(bool useTmp) const {
    sFPos q;
    if (calcVisionCenter(useTmp, q)) return q;
    const TArrayVanishingPoint& v = useTmp ? FTmpVanishings : FVanishingPoints;
    const sFPos a = v[0].vanishingPoint.pos, b = v[1].vanishingPoint.pos;
    return {static_cast<float>((static_cast<long double>(a.x) + b.x) / 2), a.y};
}

// Turns a line about its vanishing point so that it passes through q. The move point keeps its
// distance from the vanishing point: with v at (0,0), the move point at (3,4) and q at (10,0), the
// distance is 5 and the move point lands on (5,0). The vanishing point must already hold its new
// place, or the angle and distance are taken from the old one.
void TPerspectiveData::aimLine(SVanishingPoint& vp, SPersLineData& line, const sFPos& q) {
    const sFPos v = vp.vanishingPoint.pos;
    const float angle = vectorAngle(v, q);
    const long double r = dist(v, line.movePoint.pos);
    const sFPos m{static_cast<float>(v.x + r * cosl(angle)), static_cast<float>(v.y + r * sinl(angle))};
    // Tested before either field is written, so the angle and the move point change together or
    // not at all.
    if (!finitePos(m)) return;
    line.angle = angle;
    line.movePoint.pos = m;
}

// ---- targets ----

bool TPerspectiveData::correctVanishing(const sFSize& moveVal, int32_t idx, int32_t command, uint8_t shift,
                                        sFPos& out) const {
    // Offsets the committed handle by the whole drag so far and then limits the result. It changes
    // nothing in the ruler; moveVanishing later takes the target and moves the rest.
    if (idx < 0 || idx >= editablePoints()) return false;
    const SVanishingPoint& vp = FVanishingPoints[size_t(idx)];
    // Points 0 and 1 (a one-point ruler's only point among them) stand on
    // the eye level; the third point of a three-point ruler does not.
    const bool onEye = idx < 2;
    if (command == persCmdVanishing) {
        const sFPos P = vp.vanishingPoint.pos;
        const sFPos T{P.x + moveVal.x, P.y + moveVal.y};
        out = T;
        // Point 2 may go anywhere, subject to the modifier key. Points 0 and 1 skip the modifier,
        // since their projection already leaves them a single direction.
        if (!onEye) {
            constrainByModifier(P, moveVal, out, shift, command);
        } else {
            // Projected onto the eye level. The level is taken by its
            // direction rather than by its rotation handle, which only the
            // window places and a replayed document may not have.
            const long double a = FEyeLevel.angle;
            const sFPos C = FEyeLevel.movePoint.pos;
            // Crosses the eye level with its perpendicular through T, which gives the foot of T on
            // the level. If the lines do not meet, the point stays at its committed place.
            if (!cross(out, C, towards(C, a), T, towards(T, a + kPi / 2))) {
                out = P;
                return true;
            }
        }
        out = clampPos(out);
        return true;
    }
    const SPersLineData& line = command <= persCmdLine1Rot2 ? vp.persLine1 : vp.persLine2;
    const int32_t handle = (command - persCmdLine1Move) % 3; // 0 movePoint, 1 rotPoint1, 2 rotPoint2
    const sFPos base = handle == 0   ? line.movePoint.pos
                       : handle == 1 ? line.rotPoint1.pos
                                     : line.rotPoint2.pos;
    out = {base.x + moveVal.x, base.y + moveVal.y};
    // The modifier is applied to the move handle but not to the rotation handles, and before the
    // limits, so the limits have the last word over the modifier.
    if (handle == 0) constrainByModifier(base, moveVal, out, shift, command);
    if (onEye) limitLineDrag(out, idx, command);
    out = clampPos(out);
    return true;
}

// Pulls a line handle's target back to where the line is still usable. It measures against the
// working copy, while the target X was built from the committed handle. X is left as it came when
// a crossing it needs does not exist.
void TPerspectiveData::limitLineDrag(sFPos& X, int32_t idx, int32_t command) const {
    const float a = FTmpEyeLevel.angle;
    const EyeFrame f{FTmpEyeLevel.movePoint.pos, a};
    const sFPos C = f.c;
    const SVanishingPoint& vp = FTmpVanishings[size_t(idx)];
    const bool first = command <= persCmdLine1Rot2;
    const SPersLineData& dragged = first ? vp.persLine1 : vp.persLine2;
    const SPersLineData& other = first ? vp.persLine2 : vp.persLine1;

    if (editablePoints() == 1) {
        // A line never crosses the eye level: it stays a pixel off it on
        // its own side.
        const sFPos M = f.in(dragged.movePoint.pos);
        // The side is taken from where the move point stands now, not from the target. With the
        // level at y 100, the move point at 120 and a target at 95, the target becomes 101. A move
        // point exactly on the level sets no limit.
        sFPos x = f.in(X);
        const sFPos before = x;
        if (M.y > C.y && x.y < C.y + 1)
            x.y = C.y + 1;
        else if (M.y < C.y && x.y > C.y - 1)
            x.y = C.y - 1;
        // Written back just when the limit changed something, so an allowed target is not altered
        // by the rounding of a trip into the frame and back.
        if (!(x == before)) X = f.out(x);
        return;
    }

    if (command == persCmdLine1Move || command == persCmdLine2Move) {
        const sFPos V = f.in(vp.vanishingPoint.pos), M = f.in(dragged.movePoint.pos),
                    N = f.in(other.movePoint.pos);
        // In this frame the eye level is horizontal, so the limits become plain comparisons of x
        // and y.
        sFPos x = f.in(X);
        // Towards the other point, and off the eye level on the line's side.
        if (idx == 0 && x.x < V.x + 1) x.x = V.x + 1;
        // Point 1 has its lines running to the left, the mirror of point 0: with V.x at 500 the
        // handle may not come further right than 499.
        if (idx == 1 && x.x > V.x - 1) x.x = V.x - 1;
        if (M.y >= C.y) {
            if (x.y < V.y + 1) x.y = V.y + 1;
        } else if (x.y > V.y - 1) {
            x.y = V.y - 1;
        }
        // The two lines keep their order, half a degree apart.
        const float a1 = vectorAngle(V, first ? x : N), a2 = vectorAngle(V, first ? N : x);
        const bool below = a2 >= 0;
        const bool mirror = below == (idx == 0);
        float r;
        bool fails;
        if (first) {
            r = mirror ? a2 + kHalfDegree : a2 - kHalfDegree;
            fails = mirror ? !(a1 >= r) : !(a1 <= r);
        } else {
            r = mirror ? a1 - kHalfDegree : a1 + kHalfDegree;
            fails = mirror ? !(a2 <= r) : !(a2 >= r);
        }
        if (fails) {
            sFPos p;
            // Drops the target perpendicularly onto the line through V at the limiting angle r,
            // the nearest place the handle may take. If that crossing fails, X keeps its incoming
            // value, without the pixel limits above.
            if (!cross(p, V, towards(V, r), x, towards(x, static_cast<long double>(r) + kPi / 2))) return;
            x = p;
        }
        X = f.out(x);
        return;
    }

    // The second rotation handle lies on the opposite side of the move point. Half a turn is added
    // so both handles are judged by the same bounds, and taken off again when X is written.
    const bool back = command == persCmdLine1Rot2 || command == persCmdLine2Rot2;
    const sFPos M = dragged.movePoint.pos;
    if (first) {
        // Turning line 1: it stays between the eye level and the vertical.
        const float before = normalized(static_cast<long double>(vectorAngle(M, X)) - a + (back ? kPi : 0));
        float th = before;
        // Point 0 is held between half a degree and 89.5 degrees; a negative angle, past the eye
        // level, goes to the half-degree end.
        if (idx == 0) {
            if (th < kHalfDegree)
                th = kHalfDegree;
            else if (th > kLeftMax)
                th = kLeftMax;
        } else {
            // Point 1 is held between 90.5 and 179.5 degrees. A negative angle has wrapped past
            // the eye level and must go to the 179.5 end, so it is tested before the lower bound.
            // An angle of 1.2, for example, is raised to kRightMin.
            if (th > kRightMax || th < 0)
                th = kRightMax;
            else if (th < kRightMin)
                th = kRightMin;
        }
        if (th != before) X = alongFrom(M, static_cast<long double>(th) + a - (back ? kPi : 0));
        return;
    }

    // Turning line 2 moves the point along the eye level; line 1, which
    // turns with it, must not pass the vertical.
    const sFPos eyeDir = towards(C, a);
    sFPos V1;
    // V1 is where the turned line would meet the eye level, the same crossing moveVanishing later
    // uses for the point's new place. With no crossing there is no place to judge, and X stays.
    if (!cross(V1, M, X, C, eyeDir)) return;
    const sFPos N = other.movePoint.pos;
    const float b1 = normalized(static_cast<long double>(vectorAngle(V1, N)) - a);
    float b2 = normalized(static_cast<long double>(vectorAngle(M, X)) - a);
    if (back) b2 = normalized(static_cast<long double>(b2) + kPi);
    const float before = b2;
    const bool left = idx == 0;
    if (left ? b2 < kHalfDegree : (b2 > kRightMax || b2 < 0)) {
        b2 = left ? kHalfDegree : kRightMax;
    } else if (left ? b1 > kLeftMax : (b1 >= 0 && b1 < kRightMin)) {
        sFPos V2;
        const long double stand = static_cast<long double>(left ? kLeftMax : kRightMin) + a;
        if (!cross(V2, N, towards(N, stand), C, eyeDir)) return;
        b2 = static_cast<float>(static_cast<long double>(vectorAngle(V2, M)) - a);
    }
    if (b2 != before) X = alongFrom(M, static_cast<long double>(b2) + a - (back ? kPi : 0));
}

// Finds the target of a height, width, horizon or ground handle. Drag bases come from the
// committed grid, while the limits and guide lines look at the working copy. It returns false for
// other commands and for a ruler with no editable points.
bool TPerspectiveData::correctGrid(const sFSize& moveVal, int32_t command, uint8_t shift, sFPos& out) const {
    const int32_t n = editablePoints();
    if (n == 0) return false;
    const long double al = FEyeLevel.angle;
    const SPersGridData& g = FGridPoint;
    const SPersGridData& t = FTmpGridPoint;
    switch (command) {
    case persCmdHeight1:
    case persCmdHeight2: {
        const sFPos base = command == persCmdHeight1 ? g.heightPoint1.pos : g.heightPoint2.pos;
        sFPos T{base.x + moveVal.x, base.y + moveVal.y};
        // Either the Ctrl modifier or the ruler's own lock is enough.
        const bool lock = (shift & persCtrl) != 0 || FLockHeight;
        if (lock) {
            // The height stays: along the wall's top edge, or level for a
            // one-point ruler.
            sFPos p;
            bool met;
            if (n == 1) {
                met = cross(p, T, perpFrom(T, al), base, alongFrom(base, al));
            } else {
                // The wall under heightPoint1 runs towards point 1 and the one under heightPoint2
                // towards point 0, so the top edge is the line from the handle to that point.
                const sFPos U = FTmpVanishings[command == persCmdHeight1 ? 1 : 0].vanishingPoint.pos;
                // Sets the handle on its top edge straight above or below the pointer, so sideways
                // movement slides it along the wall without changing the wall's height.
                met = cross(p, base, U, T, perpFrom(T, al));
            }
            if (!met) {
                out = T;
                return true;
            }
            T = p;
        }
        // Runs after the lock, since the corner limits for a locked handle expect it to lie on the
        // top edge already.
        limitHeightHandle(T, base, command, lock);
        out = clampPos(T);
        return true;
    }
    case persCmdWidth: {
        const sFPos T{g.widthPoint.pos.x + moveVal.x, g.widthPoint.pos.y + moveVal.y};
        sFPos A, B;
        // The guide of a one-point ruler is the line from the vanishing point through the handle
        // itself; otherwise it runs from floorPoint1 to the vision centre.
        if (n == 1) {
            A = FTmpVanishings[0].vanishingPoint.pos;
            B = t.widthPoint.pos;
        } else {
            A = t.floorPoint1.pos;
            B = visionCenterOrMiddle(true);
        }
        // Projected onto its guide line; with no guide it stays.
        sFPos p = t.widthPoint.pos;
        // Two equal points give no direction, so the projection is skipped and the handle keeps
        // its place.
        if (!(A == B)) {
            const long double across = static_cast<long double>(vectorAngle(A, B)) + kPi / 2;
            if (!cross(p, A, B, T, towards(T, across))) p = t.widthPoint.pos;
        }
        limitWidthPoint(p);
        out = clampPos(p);
        return true;
    }
    case persCmdHorizon:
    case persCmdGround: {
        // Only across the eye level.
        const sFPos base = command == persCmdHorizon ? g.horizonLevel.pos : g.groundLevel.pos;
        const sFPos T{base.x + moveVal.x, base.y + moveVal.y};
        const sFPos through = command == persCmdHorizon ? FEyeLevel.movePoint.pos : base;
        sFPos p;
        // Meets a line through the pointer along the eye level with the perpendicular at the
        // handle, which drops the sideways part of the drag. For a level eye and a ground handle
        // at (10,300) dragged by (30,-20), T is (40,280) and the result (10,280).
        if (!cross(p, T, alongFrom(T, al), through, perpFrom(through, al))) p = T;
        out = clampPos(p);
        return true;
    }
    default:
        return false;
    }
}

// Keeps a height handle over its own wall. With one or two points the wall's sides stand upright
// in the eye frame, so limiting x is enough; with three they run to point 2, and the limits are an
// angle and crossings. T is left alone when a needed crossing is missing.
void TPerspectiveData::limitHeightHandle(sFPos& T, const sFPos& base, int32_t command, bool lock) const {
    const EyeFrame f{FTmpEyeLevel.movePoint.pos, FTmpEyeLevel.angle};
    const sFPos C = f.c;
    const SPersGridData& t = FTmpGridPoint;
    const int32_t n = editablePoints();
    const bool first = command == persCmdHeight1;
    const sFPos x = f.in(T);
    sFPos y = x;
    const sFPos F1 = f.in(t.floorPoint1.pos);

    if (n == 1 || n == 2) {
        // Between the corners of the wall's floor edge.
        const sFPos E = f.in(n == 1 || first ? t.floorPoint2.pos : t.floorPoint3.pos);
        const float lo = std::min(F1.x, E.x), hi = std::max(F1.x, E.x);
        if (y.x < lo)
            y.x = lo;
        else if (y.x > hi)
            y.x = hi;
        if (n == 2 && lock) {
            // And between the wall's two top corners.
            const sFPos B = f.in(base), U = f.in(FTmpVanishings[first ? 1 : 0].vanishingPoint.pos);
            sFPos K1, K2;
            // The top corners are where the top edge crosses the uprights over F1 and E; the 10
            // just gives the upright a second point.
            if (cross(K1, B, U, F1, {F1.x, F1.y + 10}) && cross(K2, B, U, E, {E.x, E.y + 10})) {
                // Seen from under a top edge above the eye level, the top of the near corner is
                // the higher one. Swapping makes K2 the corner with the smaller y in both cases,
                // which the next two tests count on.
                if (B.y < C.y) std::swap(K1, K2);
                if (y.y < K2.y)
                    y = K2;
                else if (y.y > K1.y)
                    y = K1;
            }
        }
        // A handle whose x was within the wall is not rewritten, so its target passes through with
        // its bits unchanged.
        if (y.x != x.x) T = f.out(y);
        return;
    }

    // Three points: the handle stays inside the wall as seen from point 2.
    const sFPos V0 = f.in(FTmpVanishings[0].vanishingPoint.pos),
                V1 = f.in(FTmpVanishings[1].vanishingPoint.pos),
                V2 = f.in(FTmpVanishings[2].vanishingPoint.pos);
    const sFPos B = f.in(base);
    const sFPos U = first ? V1 : V0;
    const sFPos E = f.in(first ? t.floorPoint2.pos : t.floorPoint3.pos);
    // Directions from point 2 to the handle and to the wall's two floor corners. A handle whose
    // direction lies outside the two corners is to be moved onto the nearer side.
    const float tT = vectorAngle(V2, y), t1 = vectorAngle(V2, F1), t2 = vectorAngle(V2, E);
    const sFPos& smaller = t1 <= t2 ? F1 : E;
    const sFPos& greater = t1 <= t2 ? E : F1;
    sFPos R = y;
    if (tT < t1 && tT < t2)
        R = smaller;
    else if (tT > t1 && tT > t2)
        R = greater;
    if (lock) {
        sFPos K1, K2;
        // The same top-corner limit as for two points, but the wall's sides are the lines to point
        // 2 instead of uprights.
        if (!cross(K1, B, U, F1, V2) || !cross(K2, B, U, E, V2)) return;
        if (B.y < C.y) std::swap(K1, K2);
        if (y.y < K2.y)
            y = K2;
        else if (y.y > K1.y)
            y = K1;
    }
    sFPos p;
    // R is still the handle itself when its direction lay between the corners. Otherwise the
    // handle moves level, along the eye direction, onto the line from point 2 to the corner R.
    if (R.x != y.x) {
        if (!cross(p, V2, R, y, {y.x + 10, y.y})) return;
        y = p;
    }
    // The handle may not reach or pass point 2, where the wall's sides meet. With point 2 at y
    // -500 above the floor and a handle at -510, it is set at -499.9 on the line from point 2 to
    // the drag base.
    if (V2.y < F1.y && y.y <= V2.y) {
        const float h = shiftedBy(V2.y, 0.1L);
        if (!cross(p, V2, B, {V2.x, h}, {V2.x + 10, h})) return;
        y = p;
    } else if (V2.y >= F1.y && y.y >= V2.y) {
        const float h = shiftedBy(V2.y, -0.1L);
        if (!cross(p, V2, B, {V2.x, h}, {V2.x + 10, h})) return;
        y = p;
    }
    sFPos Z;
    // Z is the foot of the handle: where its line to point 2 meets the wall's floor edge. A handle
    // on the far side of Z from point 2 would give a wall through the floor, so it is set down on
    // Z.
    if (!cross(Z, y, V2, F1, U)) return;
    if ((V2.y < F1.y && y.y > Z.y) || (V2.y > F1.y && y.y < Z.y)) y = Z;
    if (!(y == x)) T = f.out(y);
}

// ---- moves ----

bool TPerspectiveData::moveVanishing(const sFPos& pos, int32_t idx, int32_t command) {
    if (idx < 0 || idx >= editablePoints()) return false;
    committedToTmp();
    SVanishingPoint& vp = FTmpVanishings[size_t(idx)];
    const bool onEye = idx < 2;
    SPersGridData& g = FTmpGridPoint;
    auto limitTmpWidth = [this] {
        sFPos w = FTmpGridPoint.widthPoint.pos;
        limitWidthPoint(w);
        FTmpGridPoint.widthPoint.pos = w;
    };

    if (command == persCmdVanishing) {
        // Point 2 does not touch the floor. Its two lines turn to keep passing through their own
        // move points, and the walls lean to the new place.
        if (!onEye) {
            vp.vanishingPoint.pos = pos;
            vp.persLine1.angle = vectorAngle(pos, vp.persLine1.movePoint.pos);
            vp.persLine2.angle = vectorAngle(pos, vp.persLine2.movePoint.pos);
            followHeightPoints();
            return true;
        }
        // Kept so that a move which spoils the floor can be undone whole, point and corners
        // together.
        const SPersGridData saved = g;
        const sFPos savedPoint = vp.vanishingPoint.pos;
        vp.vanishingPoint.pos = pos;
        followFloorToVanishingPoint(idx);
        // Judged after the far corners have followed, since it is their new places that may cross
        // over.
        if (isFloorValid(true)) {
            const long double ea = FTmpEyeLevel.angle;
            sFPos m;
            vp.persLine1.angle = vectorAngle(pos, g.floorPoint1.pos);
            const sFPos old1 = vp.persLine1.movePoint.pos;
            if (cross(m, pos, g.floorPoint1.pos, old1, alongFrom(old1, ea))) {
                vp.persLine1.movePoint.pos = m;
                vp.persLine2.angle = vectorAngle(pos, g.floorPoint4.pos);
                const sFPos old2 = vp.persLine2.movePoint.pos;
                const sFPos through = idx == 0 ? g.floorPoint2.pos : g.floorPoint3.pos;
                if (cross(m, pos, through, old2, alongFrom(old2, ea))) vp.persLine2.movePoint.pos = m;
            }
        } else {
            // The floor would turn inside out: the point does not move.
            vp.vanishingPoint.pos = savedPoint;
            g = saved;
        }
        // Also run after an undone move. Both read the floor, so they must come after it has
        // settled.
        followHeightPoints();
        followWidthPoint();
        limitTmpWidth();
        return true;
    }

    const bool first = command <= persCmdLine1Rot2;
    SPersLineData& line = first ? vp.persLine1 : vp.persLine2;
    SPersLineData& other = first ? vp.persLine2 : vp.persLine1;
    if (command == persCmdLine1Move || command == persCmdLine2Move) {
        line.movePoint.pos = pos;
        line.angle = vectorAngle(vp.vanishingPoint.pos, pos);
        if (onEye) {
            // The floor goes first: the height and width handles are placed as fractions of the
            // new corners, and limitTmpWidth checks the width handle against those same corners.
            followFloorToLine(idx, command);
            followHeightPoints();
            followWidthPoint();
            limitTmpWidth();
        }
        return true;
    }

    // A rotation handle: the point moves to where the turned line meets its
    // guide (the eye level, or for point 2 its line to the other line's
    // move point).
    sFPos np;
    bool met;
    if (onEye) {
        const sFPos C = FTmpEyeLevel.movePoint.pos;
        met = cross(np, pos, line.movePoint.pos, C, towards(C, FTmpEyeLevel.angle));
    } else {
        // Point 2 slides along its other line, from its committed place to that line's move point,
        // so the line not being turned keeps its course.
        met = cross(np, pos, line.movePoint.pos, FVanishingPoints[size_t(idx)].vanishingPoint.pos,
                    other.movePoint.pos);
    }
    if (!met) return true;
    // Clamped before the angles are taken, so both lines point at the place the vanishing point
    // really gets.
    np = clampPos(np);
    vp.vanishingPoint.pos = np;
    line.angle = vectorAngle(np, line.movePoint.pos);
    other.angle = vectorAngle(np, other.movePoint.pos);
    if (onEye) {
        followFloorToLine(idx, command);
        followWidthPoint();
        limitTmpWidth();
    }
    followHeightPoints();
    return true;
}

// Slides two floor corners so that the floor's edges run to the moved point again. The point must
// already be in the working copy. Both crossings are found before either corner is written, so one
// failure leaves the floor as it was.
void TPerspectiveData::followFloorToVanishingPoint(int32_t idx) {
    SPersGridData& g = FTmpGridPoint;
    const sFPos P = FTmpVanishings[size_t(idx)].vanishingPoint.pos;
    sFPos a, b;
    if (editablePoints() == 1) {
        // The near edge stays; the far corners slide along the far edge.
        if (cross(a, P, g.floorPoint1.pos, g.floorPoint3.pos, g.floorPoint4.pos) &&
            cross(b, P, g.floorPoint2.pos, g.floorPoint3.pos, g.floorPoint4.pos)) {
            g.floorPoint3.pos = a;
            g.floorPoint4.pos = b;
        }
    } else if (idx == 0) {
        // Edges 1-3 and 2-4 run to point 0, edges 1-2 and 3-4 to point 1. Moving point 0 keeps
        // corners 1 and 2 and slides 3 and 4 along their line to point 1.
        const sFPos Q = FTmpVanishings[1].vanishingPoint.pos;
        if (cross(a, P, g.floorPoint1.pos, Q, g.floorPoint3.pos) &&
            cross(b, P, g.floorPoint2.pos, Q, g.floorPoint4.pos)) {
            g.floorPoint3.pos = a;
            g.floorPoint4.pos = b;
        }
    } else {
        // The mirror case: moving point 1 keeps corners 1 and 3 and slides 2 and 4 along their
        // lines to point 0.
        const sFPos Q = FTmpVanishings[0].vanishingPoint.pos;
        if (cross(a, P, g.floorPoint1.pos, Q, g.floorPoint2.pos) &&
            cross(b, P, g.floorPoint3.pos, Q, g.floorPoint4.pos)) {
            g.floorPoint2.pos = a;
            g.floorPoint4.pos = b;
        }
    }
}

// Checks that the corners still form a floor seen the right way round, in the eye level's frame.
// The result is a yes or no; nothing is mended here.
bool TPerspectiveData::isFloorValid(bool useTmp) const {
    const SPersLineData& eye = useTmp ? FTmpEyeLevel : FEyeLevel;
    const SPersGridData& g = useTmp ? FTmpGridPoint : FGridPoint;
    const EyeFrame f{eye.movePoint.pos, eye.angle};
    const float C = f.c.y;
    const sFPos F1 = f.in(g.floorPoint1.pos), F2 = f.in(g.floorPoint2.pos), F3 = f.in(g.floorPoint3.pos),
                F4 = f.in(g.floorPoint4.pos);
    if (editablePoints() == 1) {
        // Partners on an edge stay on the same side of the eye level.
        auto sameSide = [C](float a, float b) { return !(a >= C && b < C) && !(a <= C && b > C); };
        // A first corner exactly on the level accepts just a partner that is on it too.
        return sameSide(F1.y, F2.y) && sameSide(F3.y, F4.y);
    }
    const bool below = F1.y >= C;
    auto beyond = [below](float a, float b) { return below ? a > b : a < b; };
    // Corner 1 must be the farthest from the eye level and corner 4 the nearest, with 3 to the
    // left and 2 to the right. With the level at y 100, corners 1 to 4 at (200,300), (300,220),
    // (90,210) and (190,160) pass. The tests are strict, so a corner level with its neighbour
    // fails.
    return beyond(F1.y, F2.y) && beyond(F1.y, F3.y) && beyond(F1.y, F4.y) && beyond(F1.y, C) &&
           beyond(F2.y, F4.y) && beyond(F3.y, F4.y) && beyond(F4.y, C) && F3.x < F1.x && F1.x < F2.x &&
           F3.x < F4.x && F4.x < F2.x;
}

// Puts the floor corners back on the lines of point idx after a line was moved or turned. The
// point and its lines must already have their new values in the working copy.
void TPerspectiveData::followFloorToLine(int32_t idx, int32_t command) {
    SPersGridData& g = FTmpGridPoint;
    const SVanishingPoint& vp = FTmpVanishings[size_t(idx)];
    const sFPos V = vp.vanishingPoint.pos;
    const sFPos La = vp.persLine1.movePoint.pos, Lb = vp.persLine2.movePoint.pos;
    if (editablePoints() == 1) {
        // Each corner slides along the eye level's direction onto its line.
        const long double al = FEyeLevel.angle;
        const SPersGridData& c = FGridPoint;
        const sFPos* lines[4] = {&La, &Lb, &La, &Lb};
        for (int32_t k = 0; k < 4; ++k) {
            const sFPos from = cornerOf(c, k).pos;
            sFPos p;
            if (!cross(p, V, *lines[k], from, alongFrom(from, al))) return;
            corner(g, k)->pos = p;
        }
        return;
    }
    const sFPos P0 = FTmpVanishings[0].vanishingPoint.pos, P1 = FTmpVanishings[1].vanishingPoint.pos;
    const sFPos& otherPoint = idx == 0 ? P1 : P0;
    auto set = [](SControlPoint& c, const sFPos& a, const sFPos& b, const sFPos& d, const sFPos& e) {
        sFPos p;
        if (!cross(p, a, b, d, e)) return false;
        c.pos = p;
        return true;
    };
    // Corner 4 is where the edges through 2 and 3 meet, so it has to be found after both of those
    // are in place.
    auto farCorner = [&] { return set(g.floorPoint4, P0, g.floorPoint2.pos, P1, g.floorPoint3.pos); };
    const bool rot = command != persCmdLine1Move && command != persCmdLine2Move;
    if (idx == 0) {
        if (command == persCmdLine1Move || rot) {
            if (!set(g.floorPoint1, V, La, otherPoint, g.floorPoint1.pos)) return;
            if (!set(g.floorPoint3, V, La, otherPoint, g.floorPoint3.pos)) return;
            // Corners 1 and 3 slid along their edges to the other point, and corners 2 and 4 lie
            // on those same edges, so they can stay.
            if (!rot) return;
        }
        if (!set(g.floorPoint2, V, Lb, otherPoint, rot ? g.floorPoint1.pos : g.floorPoint2.pos)) return;
        farCorner();
        return;
    }
    if (command == persCmdLine1Move || rot) {
        if (!set(g.floorPoint1, V, La, otherPoint, g.floorPoint1.pos)) return;
        if (!set(g.floorPoint2, V, La, otherPoint, g.floorPoint2.pos)) return;
        if (!rot) return;
    }
    if (!set(g.floorPoint3, V, Lb, otherPoint, rot ? g.floorPoint1.pos : g.floorPoint3.pos)) return;
    farCorner();
}

// Measures where the height handles stand on the committed walls and puts them at the matching
// places on the working ones. The working points and floor must be final before the call, because
// the new places are built on them.
void TPerspectiveData::followHeightPoints() {
    const int32_t n = editablePoints();
    if (n == 0) return;
    const SPersGridData& g = FGridPoint;
    SPersGridData& t = FTmpGridPoint;
    const long double al = FEyeLevel.angle;
    // Where along the edge F1-Fe the handle stands, as a fraction from F1.
    auto edgeShare = [](const sFPos& P, const sFPos& F1, const sFPos& Fe, long double& r) {
        const long double e = dist(F1, Fe);
        if (!(e > 0)) return false;
        // With an edge 200 long and the foot 50 from Fe, r is 1 - 50/200, or 0.75. An edge of no
        // length gives no share, and the handle stays.
        r = 1 - dist(P, Fe) / e;
        return std::isfinite(static_cast<double>(r));
    };
    if (n == 1) {
        sFPos P;
        long double r;
        const sFPos H = g.heightPoint1.pos;
        // P is the handle's foot on the near floor edge. The handle then goes along with its foot
        // as the foot takes the same share of the new edge.
        if (!cross(P, H, perpFrom(H, al), g.floorPoint1.pos, g.floorPoint2.pos)) return;
        if (!edgeShare(P, g.floorPoint1.pos, g.floorPoint2.pos, r)) return;
        const sFPos P2 = lerp(t.floorPoint1.pos, t.floorPoint2.pos, r);
        const sFPos h = offset(H, P, P2);
        if (finitePos(h)) t.heightPoint1.pos = h;
        return;
    }
    // One wall: its handle, its far floor corner and the point its top runs
    // towards.
    auto wall = [&](SControlPoint& handle, const sFPos& H, const sFPos& Fe, const sFPos& tFe, size_t toward) {
        const sFPos F1 = g.floorPoint1.pos, U = FVanishingPoints[toward].vanishingPoint.pos;
        const sFPos tU = FTmpVanishings[toward].vanishingPoint.pos;
        sFPos P, K, out;
        long double r;
        if (n == 2) {
            if (!cross(P, H, perpFrom(H, al), F1, Fe) || !edgeShare(P, F1, Fe, r)) return false;
            if (!cross(K, F1, perpFrom(F1, al), H, U)) return false;
            const sFPos P2 = lerp(t.floorPoint1.pos, tFe, r);
            // With two points the height at the shared corner is carried over as a length, since
            // the uprights are parallel.
            const sFPos K2 = offset(K, F1, t.floorPoint1.pos);
            if (!cross(out, P2, perpFrom(P2, al), K2, tU)) return false;
        } else {
            const sFPos V2 = FVanishingPoints[2].vanishingPoint.pos,
                        tV2 = FTmpVanishings[2].vanishingPoint.pos;
            if (!cross(P, H, V2, F1, Fe) || !edgeShare(P, F1, Fe, r)) return false;
            if (!cross(K, F1, V2, H, U)) return false;
            const long double d = dist(V2, F1);
            if (!(d > 0)) return false;
            // With three points the height is a share of the way to point 2. If K is 60 from the
            // corner and point 2 is 600 away, s is 0.1; when point 2 moves to 800 away, the top
            // stands at 80.
            const long double s = dist(K, F1) / d;
            const sFPos P2 = lerp(t.floorPoint1.pos, tFe, r);
            const sFPos K2 = lerp(t.floorPoint1.pos, tV2, s);
            if (!finitePos(P2) || !finitePos(K2) || !cross(out, P2, tV2, K2, tU)) return false;
        }
        handle.pos = out;
        return true;
    };
    if (!wall(t.heightPoint1, g.heightPoint1.pos, g.floorPoint2.pos, t.floorPoint2.pos, 1)) return;
    wall(t.heightPoint2, g.heightPoint2.pos, g.floorPoint3.pos, t.floorPoint3.pos, 0);
}

// Keeps the width handle at the same share of its guide line. The share comes from the committed
// copy and is applied to the working one, so it needs the working corners and points to be final.
void TPerspectiveData::followWidthPoint() {
    const int32_t n = editablePoints();
    if (n == 0) return;
    const SPersGridData& g = FGridPoint;
    SPersGridData& t = FTmpGridPoint;
    sFPos w;
    if (n == 1) {
        // The guide of a one-point ruler's floor joins the middles of the near and the far edge.
        const sFPos M1 = midpoint(g.floorPoint1.pos, g.floorPoint2.pos),
                    M2 = midpoint(g.floorPoint3.pos, g.floorPoint4.pos);
        const long double depth = dist(M1, M2);
        // A floor of no depth gives the handle no place to keep.
        if (!(depth > 0)) return;
        const long double ratio = dist(g.widthPoint.pos, M1) / depth;
        w = lerp(midpoint(t.floorPoint1.pos, t.floorPoint2.pos),
                 midpoint(t.floorPoint3.pos, t.floorPoint4.pos), ratio);
    } else {
        const sFPos Q = visionCenterOrMiddle(false);
        const long double depth = dist(Q, g.floorPoint1.pos);
        if (!(depth > 0)) return;
        // If the handle was 100 from the corner on a guide of 400, the ratio is 0.25, and on a new
        // guide of 300 it stands 75 from the corner.
        const long double ratio = dist(g.widthPoint.pos, g.floorPoint1.pos) / depth;
        w = lerp(t.floorPoint1.pos, visionCenterOrMiddle(true), ratio);
    }
    if (finitePos(w)) t.widthPoint.pos = w;
}

// Holds the width handle inside the working floor. W is taken and returned in document
// coordinates, and is written back just when a limit moved it.
void TPerspectiveData::limitWidthPoint(sFPos& W) const {
    const int32_t n = editablePoints();
    if (n == 0) return;
    const EyeFrame f{FTmpEyeLevel.movePoint.pos, FTmpEyeLevel.angle};
    const SPersGridData& t = FTmpGridPoint;
    const sFPos F1 = f.in(t.floorPoint1.pos);
    const bool below = f.c.y <= F1.y;
    sFPos w = f.in(W);
    const sFPos before = w;
    if (n == 1) {
        const sFPos M1 = f.in(midpoint(t.floorPoint1.pos, t.floorPoint2.pos)),
                    M2 = f.in(midpoint(t.floorPoint3.pos, t.floorPoint4.pos));
        const float F3y = f.in(t.floorPoint3.pos).y;
        // A floor of no depth has no inside to hold the handle to.
        if (M1 == M2) return;
        // On or past the near edge the handle goes to 0.1 inside it, and on or past the far edge
        // to 0.1 inside that one, both on the floor's middle line.
        if (below ? w.y >= F1.y : w.y <= F1.y)
            w = {M1.x, shiftedBy(M1.y, below ? -0.1L : 0.1L)};
        else if (below ? w.y <= F3y : w.y >= F3y)
            w = {M2.x, shiftedBy(M2.y, below ? 0.1L : -0.1L)};
        if (!(w == before)) W = f.out(w);
        return;
    }
    const sFPos P0 = f.in(FTmpVanishings[0].vanishingPoint.pos),
                P1 = f.in(FTmpVanishings[1].vanishingPoint.pos);
    sFPos X;
    // X is where the line from the near corner through the handle meets the line of points 0 and
    // 1. The handle is limited along this line, so it keeps its direction from the corner.
    if (!cross(X, P0, P1, F1, w)) return;
    // 0.1 from p towards the direction angle th.
    auto stepFrom = [](const sFPos& p, long double th) {
        return sFPos{static_cast<float>(p.x + 0.1L * cosl(th)), static_cast<float>(p.y + 0.1L * sinl(th))};
    };
    if (below ? w.y >= F1.y : w.y <= F1.y) {
        w = stepFrom(F1, vectorAngle(F1, X));
    } else {
        sFPos Y1, Y2;
        // Y1 and Y2 are where that line meets the two far edges, 2-4 and 3-4, extended. The one
        // nearer to corner 1 is where the line leaves the floor.
        if (!cross(Y1, F1, X, f.in(t.floorPoint2.pos), P0) || !cross(Y2, F1, X, f.in(t.floorPoint3.pos), P1))
            return;
        const long double d1 = dist(Y1, F1), d2 = dist(Y2, F1);
        const sFPos* Z;
        if (d1 != d2)
            Z = d1 < d2 ? &Y1 : &Y2;
        else if (Y1.x == Y2.x)
            Z = &Y1;
        else
            Z = (Y1.x - F1.x) < (Y2.x - F1.x) ? &Y1 : &Y2;
        // Past the far edge, the handle is set 0.1 back from the edge towards corner 1.
        if (below ? Z->y >= w.y : w.y >= Z->y) w = stepFrom(*Z, vectorAngle(X, F1));
    }
    if (!(w == before)) W = f.out(w);
}

// Applies a grid target to a fresh working copy. The points are indexed without a test, so the
// ruler must have editable ones, which canMovePoint answers beforehand.
void TPerspectiveData::moveGrid(const sFPos& pos, int32_t command) {
    const int32_t n = editablePoints();
    committedToTmp();
    const SPersGridData& g = FGridPoint;
    SPersGridData& t = FTmpGridPoint;
    const float a = FTmpEyeLevel.angle;
    const long double al = FEyeLevel.angle;
    auto point = [this](size_t i) -> SVanishingPoint& { return FTmpVanishings[i]; };
    switch (command) {
    case persCmdHeight1:
    case persCmdHeight2: {
        const bool first = command == persCmdHeight1;
        SControlPoint& moved = first ? t.heightPoint1 : t.heightPoint2;
        SControlPoint& partner = first ? t.heightPoint2 : t.heightPoint1;
        moved.pos = pos;
        if (n == 1) return;
        // The other wall's top follows through the top of the shared
        // corner over floorPoint1.
        const sFPos own = point(first ? 1 : 0).vanishingPoint.pos,
                    far = point(first ? 0 : 1).vanishingPoint.pos;
        const sFPos F1 = t.floorPoint1.pos;
        sFPos X, h;
        if (n == 2) {
            // X is the new top of the corner both walls share. The partner handle then moves along
            // its upright until it lies on the line from X to the other point, so the two tops
            // still meet.
            if (!cross(X, pos, own, F1, perpFrom(F1, a))) return;
            if (cross(h, X, far, partner.pos, perpFrom(partner.pos, a))) partner.pos = h;
            return;
        }
        const sFPos V2 = point(2).vanishingPoint.pos;
        sFPos Y;
        // With three points the uprights run to point 2. Y is the partner's foot on its own floor
        // edge, and the partner stays on the line from that foot to point 2.
        if (!cross(X, pos, own, F1, V2) || !cross(Y, partner.pos, V2, F1, far)) return;
        if (cross(h, X, far, Y, V2)) partner.pos = h;
        return;
    }
    case persCmdWidth:
        t.widthPoint.pos = pos;
        return;
    case persCmdHorizon:
    case persCmdGround:
        break;
    default:
        return;
    }

    const bool horizon = command == persCmdHorizon;
    const sFPos base = horizon ? g.horizonLevel.pos : g.groundLevel.pos;
    // The whole drag, measured from the committed handle and added to committed places, so nothing
    // builds up from step to step.
    const sFPos d{pos.x - base.x, pos.y - base.y};
    auto shifted = [&d](const sFPos& p) { return sFPos{p.x + d.x, p.y + d.y}; };
    auto perp = [al](const sFPos& p) { return perpFrom(p, al); };
    const sFPos cF1 = g.floorPoint1.pos, cF2 = g.floorPoint2.pos, cF3 = g.floorPoint3.pos,
                cF4 = g.floorPoint4.pos;
    if (n == 1) {
        SVanishingPoint& v = point(0);
        sFPos f3, f4;
        if (horizon) {
            // The eye rises or sinks over the floor: the far corners follow
            // the point.
            const sFPos V = shifted(FVanishingPoints[0].vanishingPoint.pos);
            // Both far corners slide square to the eye level onto the lines from the shifted point
            // through the near corners. They are found before the first write, so a failed
            // crossing leaves the working copy as committed.
            if (!cross(f3, cF3, perp(cF3), V, t.floorPoint1.pos) ||
                !cross(f4, cF4, perp(cF4), V, t.floorPoint2.pos))
                return;
            t.floorPoint3.pos = f3;
            t.floorPoint4.pos = f4;
            FTmpEyeLevel.movePoint.pos = shifted(FEyeLevel.movePoint.pos);
            v.vanishingPoint.pos = V;
        } else {
            // Moving the ground shifts the near edge while the point and the eye level stay; the
            // far corners follow as they do for the horizon.
            const sFPos N1 = shifted(cF1), N2 = shifted(cF2);
            const sFPos V = v.vanishingPoint.pos;
            if (!cross(f3, cF3, perp(cF3), V, N1) || !cross(f4, cF4, perp(cF4), V, N2)) return;
            t.floorPoint1.pos = N1;
            t.floorPoint2.pos = N2;
            t.floorPoint3.pos = f3;
            t.floorPoint4.pos = f4;
        }
        // After the point and the corners are written, because aimLine reads the point from the
        // working copy.
        aimLine(v, v.persLine1, t.floorPoint1.pos);
        aimLine(v, v.persLine2, t.floorPoint4.pos);
    } else {
        // Either the two points move or the near corner does; the other side keeps its committed
        // place, and the crossings below serve both cases.
        sFPos V0 = point(0).vanishingPoint.pos, V1 = point(1).vanishingPoint.pos, N1 = cF1;
        if (horizon) {
            V0 = shifted(FVanishingPoints[0].vanishingPoint.pos);
            V1 = shifted(FVanishingPoints[1].vanishingPoint.pos);
            // The eye level cannot meet the floor's near corner.
            if (V0.y == cF1.y) return;
        } else {
            N1 = shifted(cF1);
            if (N1.y == FEyeLevel.movePoint.pos.y) return;
        }
        sFPos f2, f3, f4;
        // Corners 2 and 3 slide square to the eye level onto their edges from corner 1, keeping
        // their place along the level. Corner 4 then follows from those two, so it is found last.
        if (!cross(f3, cF3, perp(cF3), V0, N1) || !cross(f2, cF2, perp(cF2), V1, N1) ||
            !cross(f4, V0, f2, V1, f3))
            return;
        t.floorPoint1.pos = N1;
        t.floorPoint2.pos = f2;
        t.floorPoint3.pos = f3;
        t.floorPoint4.pos = f4;
        if (horizon) {
            FTmpEyeLevel.movePoint.pos = shifted(FEyeLevel.movePoint.pos);
            point(0).vanishingPoint.pos = V0;
            point(1).vanishingPoint.pos = V1;
        }
        for (size_t i = 0; i < 2; ++i) {
            aimLine(point(i), point(i).persLine1, t.floorPoint1.pos);
            aimLine(point(i), point(i).persLine2, t.floorPoint4.pos);
        }
    }
    followWidthPoint();
    sFPos w = t.widthPoint.pos;
    limitWidthPoint(w);
    t.widthPoint.pos = w;
    // With three points the walls lean towards point 2, so a changed floor moves the height
    // handles; with one or two points they keep their committed places.
    if (n == 3) followHeightPoints();
}

// ---- floor corners ----

bool TPerspectiveData::getCorrectposFLoor(sFPos* floor1, sFPos* floor2, sFPos* floor3, sFPos* floor4,
                                          const sFSize& moveVal, int32_t command, uint8_t shift) {
    // Gives the four corners for one step of a floor drag, ready for movePointFloor. It is more
    // than a query, as repairQuad writes to the working grid on the way.
    if (!isFloorCommand(command) || editablePoints() == 0) return false;
    if (!floor1 || !floor2 || !floor3 || !floor4) return false;
    const int32_t k = draggedCorner(command);
    // The dragged corner's base is the committed one, since moveVal covers the whole drag.
    const sFPos S = cornerOf(FGridPoint, k).pos;
    sFPos T{S.x + moveVal.x, S.y + moveVal.y};
    constrainByModifier(S, moveVal, T, shift, command);
    // Before the limits, because limitFloorCorner holds the target against the other three corners
    // as squared up here.
    repairQuad(command);
    limitFloorCorner(T, command);
    T = clampPos(T);
    sFPos* outs[4] = {floor1, floor2, floor3, floor4};
    for (int32_t i = 0; i < 4; ++i) *outs[i] = i == k ? T : cornerOf(FTmpGridPoint, i).pos;
    return true;
}

// Squares up the corners around the dragged one in the working grid. It uses the dragged corner's
// place in that grid, not the new target, which is passed to limitFloorCorner afterwards. A failed
// crossing ends the repair with the remaining corners as they were.
void TPerspectiveData::repairQuad(int32_t command) {
    SPersGridData& g = FTmpGridPoint;
    const float a = FTmpEyeLevel.angle;
    const int32_t k = draggedCorner(command);
    const bool follow = command <= persCmdFloor4;
    auto set = [](SControlPoint& c, const sFPos& p, const sFPos& q, const sFPos& r, const sFPos& s) {
        sFPos x;
        if (!cross(x, p, q, r, s)) return false;
        c.pos = x;
        return true;
    };
    if (editablePoints() == 1) {
        const sFPos V = FTmpVanishings[0].vanishingPoint.pos;
        const sFPos D = corner(g, k)->pos;
        if (follow) {
            // Dragging corner 1 (k 0) brings corner 3 (k ^ 2) onto the line from the point through
            // corner 1, at its own depth.
            SControlPoint& along = *corner(g, k ^ 2);
            if (!set(along, V, D, along.pos, alongFrom(along.pos, a))) return;
        }
        // The corner across the same edge stays on its line to the point and takes the dragged
        // corner's depth; for corner 1 that is corner 2.
        SControlPoint& edge = *corner(g, k ^ 1);
        set(edge, V, edge.pos, D, alongFrom(D, a));
        return;
    }
    sFPos A, B;
    if (follow) {
        const sFPos C = FTmpEyeLevel.movePoint.pos, E = towards(C, a);
        // The plain commands let the points follow the floor, so A and B are taken where the
        // floor's edges from corner 1 meet the eye level, not from the stored points.
        if (!cross(A, C, E, g.floorPoint1.pos, g.floorPoint3.pos) ||
            !cross(B, C, E, g.floorPoint1.pos, g.floorPoint2.pos))
            return;
    } else {
        A = FTmpVanishings[0].vanishingPoint.pos;
        B = FTmpVanishings[1].vanishingPoint.pos;
    }
    const sFPos P0 = FTmpVanishings[0].vanishingPoint.pos, P1 = FTmpVanishings[1].vanishingPoint.pos;
    switch (command) {
    case persCmdFloor1:
    case persCmdFloor4:
    case persCmdFloorKeep4:
        // Corners 1 and 4 are held here, and the other two are found from this diagonal.
        if (!set(g.floorPoint2, A, g.floorPoint4.pos, B, g.floorPoint1.pos)) return;
        set(g.floorPoint3, P0, g.floorPoint1.pos, P1, g.floorPoint4.pos);
        return;
    case persCmdFloor1 + 1:
    case persCmdFloor1 + 2:
        set(g.floorPoint4, A, g.floorPoint2.pos, B, g.floorPoint3.pos);
        return;
    case persCmdFloorKeep1:
        // Corner 1 is held; 2 and 3 slide along their far edges onto the edges that start from
        // corner 1, and corner 4 stays.
        if (!set(g.floorPoint2, A, g.floorPoint2.pos, B, g.floorPoint1.pos)) return;
        set(g.floorPoint3, A, g.floorPoint1.pos, B, g.floorPoint3.pos);
        return;
    case persCmdFloorKeep1 + 1:
        // Corner 2 is held: corner 1 slides along its edge to A, and corner 4 is rebuilt from 2
        // and 3.
        if (!set(g.floorPoint1, B, g.floorPoint2.pos, A, g.floorPoint1.pos)) return;
        set(g.floorPoint4, A, g.floorPoint2.pos, B, g.floorPoint3.pos);
        return;
    case persCmdFloorKeep1 + 2:
        // The mirror of the case above with corner 3 held, so corner 1 slides along its edge to B.
        if (!set(g.floorPoint1, A, g.floorPoint3.pos, B, g.floorPoint1.pos)) return;
        set(g.floorPoint4, A, g.floorPoint2.pos, B, g.floorPoint3.pos);
        return;
    default:
        return;
    }
}

// Keeps the dragged corner from crossing its neighbours or the eye level, so the floor does not
// fold over. It compares in the eye level's frame and moves T by the smallest step that restores
// the order.
void TPerspectiveData::limitFloorCorner(sFPos& T, int32_t command) const {
    const EyeFrame f{FTmpEyeLevel.movePoint.pos, FTmpEyeLevel.angle};
    const float C = f.c.y;
    const int32_t k = draggedCorner(command);
    sFPos F[4];
    for (int32_t i = 0; i < 4; ++i) F[i] = f.in(cornerOf(FTmpGridPoint, i).pos);
    const sFPos t0 = f.in(T);
    F[k] = t0;
    // The side is read from the committed floor, so it cannot flip in the middle of a drag.
    const bool below = C <= f.in(FGridPoint.floorPoint1.pos).y;
    auto by = [](float v, long double d) { return static_cast<float>(v + d); };
    sFPos t = t0;
    const float y0 = t0.y, x0 = t0.x;

    if (editablePoints() == 1) {
        // Only the depth is limited: the near corners stay before the far
        // ones, the far ones a pixel off the eye level.
        const int32_t partner = k ^ 2;
        const float py = F[partner].y;
        const long double s = below ? 1 : -1;
        // A near corner must lie farther from the eye level than its partner: below the level with
        // the partner at y 200, a target at 190 becomes 201.
        if (k < 2) {
            if (below ? t.y <= py : t.y >= py) t.y = by(py, s);
        } else {
            if (below ? t.y >= py : t.y <= py) t.y = by(py, -s);
            // Tested after the partner, so staying off the eye level wins if both limits cannot be
            // met.
            if (below ? t.y <= C : t.y >= C) t.y = by(C, s);
        }
    } else {
        const sFPos P0 = f.in(FTmpVanishings[0].vanishingPoint.pos),
                    P1 = f.in(FTmpVanishings[1].vanishingPoint.pos);
        // s points away from the eye level, so adding it moves a corner outwards and subtracting
        // it moves it inwards on either side.
        const long double s = below ? 0.1L : -0.1L;
        // Whether y lies at or beyond bound on the side away from the eye
        // level (below: larger on the screen).
        auto atOrPast = [below](float y, float bound) { return below ? y >= bound : y <= bound; };
        auto atOrBefore = [below](float y, float bound) { return below ? y <= bound : y >= bound; };
        switch (k) {
        case 0: {
            const float m =
                below ? std::max({F[1].y, F[2].y, F[3].y, C}) : std::min({F[1].y, F[2].y, F[3].y, C});
            // Corner 1 must be farther out than the other three corners and the eye level; m is
            // the outermost of them.
            if (atOrBefore(y0, m)) t.y = below ? by(m, 1) : by(m, -0.1L);
            if (x0 <= F[2].x)
                t.x = by(F[2].x, 0.1L);
            else if (x0 >= F[1].x)
                t.x = by(F[1].x, -0.1L);
            break;
        }
        case 1:
        case 2: {
            // Corners 2 and 3 belong in depth between corner 1 and corner 4.
            if (atOrPast(y0, F[0].y))
                t.y = by(F[0].y, -s);
            else if (atOrBefore(y0, F[3].y))
                t.y = by(F[3].y, s);
            if (k == 1) {
                if (x0 <= F[0].x)
                    t.x = by(F[0].x, 0.1L);
                else if (x0 <= F[2].x)
                    t.x = by(F[2].x, 0.1L);
                // Keeping the vanishing points, the corner cannot pass
                // point 1.
                if (command == persCmdFloorKeep1 + 1 && (!(P1.x > x0) || !(P1.x > t.x)))
                    t.x = by(P1.x, -0.1L);
            } else {
                if (x0 >= F[0].x)
                    t.x = by(F[0].x, -0.1L);
                else if (x0 >= F[1].x)
                    t.x = by(F[1].x, -0.1L);
                // The mirror of the limit for corner 2: with the points kept, corner 3 must stay
                // to the right of point 0.
                if (command == persCmdFloorKeep1 + 2 && (!(x0 > P0.x) || !(t.x > P0.x))) t.x = by(P0.x, 0.1L);
            }
            break;
        }
        default: {
            if (atOrPast(y0, F[0].y))
                t.y = by(F[0].y, -s);
            else if (atOrBefore(y0, C))
                t.y = by(C, s);
            // These tests look at the original y0, and their result replaces the one above. Below
            // the level, with corner 1 at 300, corner 2 at 220 and y0 at 310, t.y is first set to
            // 299.9 and then to 219.9.
            if (atOrPast(y0, F[1].y))
                t.y = by(F[1].y, -s);
            else if (atOrPast(y0, F[2].y))
                t.y = by(F[2].y, -s);
            if (x0 <= F[2].x)
                t.x = by(F[2].x, 0.1L);
            else if (x0 >= F[1].x)
                t.x = by(F[1].x, -0.1L);
            break;
        }
        }
    }
    if (!(t == t0)) T = f.out(t);
}

// Applies four corners, normally from getCorrectposFLoor, to a fresh working copy and moves the
// points, lines and handles after them. A command that is not a floor command just shows the
// working copy and still returns true.
bool TPerspectiveData::movePointFloor(const sFPos& floor1, const sFPos& floor2, const sFPos& floor3,
                                      const sFPos& floor4, int32_t command) {
    if (command <= persCmdNone) return false;
    if (!isFloorCommand(command)) {
        showTmpInView();
        return true;
    }
    const int32_t n = editablePoints();
    if (n == 0) return false;
    committedToTmp();
    SPersGridData& g = FTmpGridPoint;
    const sFPos given[4] = {floor1, floor2, floor3, floor4};
    // After the reset, since committedToTmp would overwrite them. The given corners carry the
    // squaring that the committed grid does not have.
    for (int32_t i = 0; i < 4; ++i) corner(g, i)->pos = given[i];
    const sFPos C = FTmpEyeLevel.movePoint.pos, eyeDir = towards(C, FTmpEyeLevel.angle);
    const bool keep = command >= persCmdFloorKeep1;
    const int32_t k = draggedCorner(command);
    bool whole = true;
    if (n == 1) {
        SVanishingPoint& v = FTmpVanishings[0];
        const sFPos D = given[k], Q = given[k ^ 1];
        // For a one-point ruler it is the Keep commands that move the vanishing point, while with
        // two or three points it is the plain ones.
        if (keep) {
            // The point follows the floor along the eye level.
            sFPos np, e;
            // 3 - k is the corner diagonally opposite, 0 with 3 and 1 with 2. It slides along the
            // eye level onto the line from the moved point through the dragged corner's edge
            // partner.
            SControlPoint& diag = *corner(g, 3 - k);
            if (!cross(np, D, given[k ^ 2], C, eyeDir)) {
                whole = false;
            } else {
                v.vanishingPoint.pos = np;
                if (!cross(e, Q, np, diag.pos, alongFrom(diag.pos, FTmpEyeLevel.angle)))
                    whole = false;
                else
                    diag.pos = e;
            }
        }
        if (whole) {
            const bool onFirst = (k & 1) == 0; // floorPoint1 and 3 lie on line 1
            aimLine(v, onFirst ? v.persLine1 : v.persLine2, D);
            // The second line needs turning just when the point has moved; otherwise its corners
            // still lie on it.
            if (keep) aimLine(v, onFirst ? v.persLine2 : v.persLine1, Q);
        }
    } else {
        if (!keep) {
            sFPos p0, p1;
            // Each point is where a floor edge from corner 1 meets the eye level. Both go into
            // locals first, so one failed crossing leaves both points unchanged.
            if (!cross(p0, C, eyeDir, g.floorPoint1.pos, g.floorPoint3.pos) ||
                !cross(p1, C, eyeDir, g.floorPoint1.pos, g.floorPoint2.pos))
                whole = false;
            else {
                FTmpVanishings[0].vanishingPoint.pos = p0;
                FTmpVanishings[1].vanishingPoint.pos = p1;
            }
        }
        if (whole)
            for (size_t i = 0; i < 2; ++i) {
                SVanishingPoint& v = FTmpVanishings[i];
                aimLine(v, v.persLine1, g.floorPoint1.pos);
                aimLine(v, v.persLine2, g.floorPoint4.pos);
            }
    }
    // When a crossing failed, the lines and handles are left alone, but the given corners stay in
    // the working copy and are still shown.
    if (whole) {
        followWidthPoint();
        sFPos w = g.widthPoint.pos;
        limitWidthPoint(w);
        g.widthPoint.pos = w;
        followHeightPoints();
    }
    showTmpInView();
    return true;
}
