/*
 * Builds, edits and transforms perspective rulers with one to three vanishing points, an eye level
 * and a grid of floor and walls. The state is held in three copies: committed, temporary and view.
 * A drag starts with prepareMovePoint, which fills the temporary copy; getCorrectpos turns the
 * movement into a target, movePoint applies it, and completeMovePoint commits the result. Eye
 * level moves and rotations are worked out from the committed positions, so each step passes the
 * total movement and steps do not add up. changeSize, movePos and rotate90 change the committed
 * copy alone.
 */
#include "rulers/Perspective.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rulers/perspectiveGeom.h"

using namespace persgeom;

namespace {

constexpr uint32_t kLineColor = 0xFF000000u;
constexpr uint32_t kFloorColor = 0xFF67C764u, kWall1Color = 0xFFFCA23Cu, kWall2Color = 0xFF75ADD1u;

// Directions of the two lines of a vanishing point.
constexpr float k105 = 1.8325957f, k75 = 1.3089969f;
constexpr float k60 = 1.0471976f, k15 = 0.2617994f;
// The mirror images of the pair above, 180 - 60 and 180 - 15 degrees, so the lines of the left and
// right vanishing points lean towards each other and cross to form the floor.
constexpr float k120 = 2.0943952f, k165 = 2.8797932f;

SControlPoint at(float x, float y) {
    return SControlPoint{{x, y}, false};
}

// The three handles start on the same spot, length away from the vanishing point v in the
// direction angle. That spot and v together define the line.
void initLine(SPersLineData& line, const sFPos& v, float length, float angle) {
    sFPos p{v.x + length, v.y};
    rotatePoint(p, v, angle);
    line.movePoint = line.rotPoint1 = line.rotPoint2 = at(p.x, p.y);
    line.angle = angle;
    line.color = kLineColor;
    line.visible = true;
}

SVanishingPoint makePoint(const sFPos& v, float length, float angle1, float angle2) {
    SVanishingPoint p;
    p.vanishingPoint = at(v.x, v.y);
    initLine(p.persLine1, v, length, angle1);
    initLine(p.persLine2, v, length, angle2);
    p.isSnap = false;
    return p;
}

// Each line is taken through its vanishing point and its movePoint, not from its stored angle.
// Code that turns a line therefore has to update both. Returns false when lineIntersection finds
// no crossing.
bool crossing(sFPos& out, const SVanishingPoint& a, const SPersLineData& la, const SVanishingPoint& b,
              const SPersLineData& lb) {
    return lineIntersection(out, a.vanishingPoint.pos, la.movePoint.pos, b.vanishingPoint.pos,
                            lb.movePoint.pos, kLineLimit);
}

// Calls f on every point of one copy that the ruler's type owns: the eye
// level's three, seven per vanishing point, the grid's nine.
template <class F>
void forEachPoint(SPersLineData& eye, TArrayVanishingPoint& vps, size_t n, SPersGridData& g, F f) {
    auto line = [&](SPersLineData& l) {
        f(l.movePoint);
        f(l.rotPoint1);
        f(l.rotPoint2);
    };
    line(eye);
    // n is the number of points the type asks for, while the array may hold fewer, so the smaller
    // number sets the bound.
    for (size_t i = 0; i < std::min(n, vps.size()); ++i) {
        f(vps[i].vanishingPoint);
        line(vps[i].persLine1);
        line(vps[i].persLine2);
    }
    for (SControlPoint* p : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint, &g.horizonLevel, &g.groundLevel})
        f(*p);
}

// Takes over the angle, colour and visibility but leaves the positions and active flags of the
// target as they are.
void copyLook(const SPersLineData& from, SPersLineData& to) {
    to.angle = from.angle;
    to.color = from.color;
    to.visible = from.visible;
}

// The 15-degree step of a rotation with Shift.
constexpr long double kRotStep = 0.2617994L;
// Adds or removes a single turn, which is enough for the sum or difference of two angles that are
// themselves within half a turn: 3.5 becomes about -2.783. Larger values would stay out of range.
long double wrapOnce(long double a) {
    if (a > kPi) return a - kTwoPi;
    if (a < -kPi) return a + kTwoPi;
    return a;
}

} // namespace

// The enum value itself serves as the count, so the three perspective types must keep the values
// 1, 2 and 3. Other types own no vanishing points and give 0.
int32_t vanishingPointCount(int32_t rulerType) {
    return rulerType >= typeRulerPersOne && rulerType <= typeRulerPersThree ? rulerType : 0;
}

TPerspectiveData::TPerspectiveData(bool initialRuler) : TRulerData(typeRulerUnknown, initialRuler) {}

// The base constructor copies what TRulerData holds; copyAll adds the committed, temporary and
// view copies.
TPerspectiveData::TPerspectiveData(const TPerspectiveData& obj) : TRulerData(obj) {
    copyAll(obj);
}

void TPerspectiveData::initOnePointParam(const sRect& r) {
    initParam(1, r);
}

void TPerspectiveData::initTwoPointParam(const sRect& r) {
    initParam(2, r);
}

void TPerspectiveData::initThreePointParam(const sRect& r) {
    initParam(3, r);
}

void TPerspectiveData::initParam(int32_t type, const sRect& r) {
    // The type is set first because placeWidthPoint further down asks rulerType() which
    // construction to use.
    setRulerType(static_cast<TRulerType>(type));
    // Products of the sides with whole factors in integers, the rest in
    // floating point.
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    auto frac = [](int64_t base, int64_t num, int64_t den) {
        return static_cast<float>(base + static_cast<long double>(num) / den);
    };
    // For a rectangle from (0, 0) to (1000, 500) a one-point ruler gets its eye level handle at
    // (600, 50), beside the vanishing point at (500, 50). The other types get it in the centre, at
    // (500, 250).
    sFPos eye = type == 1 ? sFPos{frac(r.x0, 3 * w, 5), frac(r.y0, h, 10)}
                          : sFPos{frac(r.x0, w, 2), frac(r.y0, h, 2)};
    FEyeLevel = SPersLineData{};
    FEyeLevel.movePoint = FEyeLevel.rotPoint1 = FEyeLevel.rotPoint2 = at(eye.x, eye.y);
    FEyeLevel.angle = 0;
    FEyeLevel.color = kLineColor;
    FEyeLevel.visible = true;
    FViewEyeLevel.color = kLineColor;

    FVanishingPoints.clear();
    const float tenth = static_cast<float>(static_cast<long double>(w) / 10);
    const float fifth = static_cast<float>(static_cast<long double>(w) / 5);
    if (type == 1) {
        FVanishingPoints.push_back(makePoint({frac(r.x0, w, 2), frac(r.y0, h, 10)}, tenth, k105, k75));
    } else {
        // In the same rectangle the pair stands at x = 200 and x = 800 on the height of the eye
        // level. The third point, if there is one, goes to (500, 50), above that level.
        FVanishingPoints.push_back(makePoint({frac(r.x0, w, 5), eye.y}, fifth, k60, k15));
        FVanishingPoints.push_back(makePoint({frac(r.x0, 4 * w, 5), eye.y}, fifth, k120, k165));
        if (type == 3)
            FVanishingPoints.push_back(makePoint({frac(r.x0, w, 2), frac(r.y0, h, 10)}, tenth, k105, k75));
    }

    SPersGridData& g = FGridPoint;
    g = SPersGridData{};
    g.floorColor = kFloorColor;
    g.wall1Color = kWall1Color;
    g.wall2Color = kWall2Color;
    g.floorVisible = g.wall1Visible = g.wall2Visible = true;
    // The corners in order; the first that does not exist leaves the rest
    // at zero.
    SControlPoint* corners[4] = {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4};
    const SVanishingPoint& p0 = FVanishingPoints[0];
    if (type == 1) {
        // The near and far floor edges are horizontal, four fifths and one fifth of the height
        // below the eye level. In the 1000 by 500 example they lie at y = 450 and y = 150. The
        // second point of each, 10 to the right, only gives the line its direction.
        const sFPos nearA{eye.x, static_cast<float>(eye.y + static_cast<long double>(4 * h) / 5)};
        const sFPos farA{eye.x, static_cast<float>(eye.y + static_cast<long double>(h) / 5)};
        const sFPos nearB{nearA.x + 10, nearA.y}, farB{farA.x + 10, farA.y};
        const SPersLineData* lines[4] = {&p0.persLine1, &p0.persLine2, &p0.persLine1, &p0.persLine2};
        for (int i = 0; i < 4; ++i) {
            const bool isNear = i < 2;
            sFPos c;
            if (!lineIntersection(c, p0.vanishingPoint.pos, lines[i]->movePoint.pos, isNear ? nearA : farA,
                                  isNear ? nearB : farB, kLineLimit))
                break;
            corners[i]->pos = c;
        }
    } else {
        const SVanishingPoint& p1 = FVanishingPoints[1];
        // Corner 1 is where both first lines cross and corner 4 where both second lines cross.
        // Corners 2 and 3 each share one line with corner 1 and one with corner 4.
        // constrainByModifier relies on this numbering to find the neighbours of a corner.
        const SPersLineData* a[4] = {&p0.persLine1, &p0.persLine2, &p0.persLine1, &p0.persLine2};
        const SPersLineData* b[4] = {&p1.persLine1, &p1.persLine1, &p1.persLine2, &p1.persLine2};
        for (int i = 0; i < 4; ++i) {
            sFPos c;
            if (!crossing(c, p0, *a[i], p1, *b[i])) break;
            corners[i]->pos = c;
        }
    }
    const sFPos f1 = g.floorPoint1.pos;
    // The wall and width handles are placed relative to floor corner 1, so the corners have to be
    // finished before this step.
    g.heightPoint1 = at(f1.x, static_cast<float>(f1.y - static_cast<long double>(h) / 3));
    g.heightPoint2 = g.heightPoint1;
    g.widthPoint = at(f1.x, static_cast<float>(f1.y - static_cast<long double>(h) / 5));
    // The height just given to widthPoint matters: with two or more vanishing points
    // placeWidthPoint slides the handle sideways at that height, and it stays where it is if no
    // intersection is found.
    placeWidthPoint();
    // Half the signed height from floor corner 1 to the eye level, negative while the floor lies
    // below it: (50 - 450) / 2 gives -200 in the one-point example.
    g.screenDistance = (eye.y - f1.y) / 2;

    committedToTmp();
    // initViewData copies no more entries than the view array holds, so the array needs its size
    // first; otherwise a new ruler would show none of its line colours and angles.
    FViewVanishings.resize(FVanishingPoints.size());
    initViewData(false);
}

void TPerspectiveData::placeWidthPoint() {
    SPersGridData& g = FGridPoint;
    if (FVanishingPoints.empty()) return;
    const sFPos f1 = g.floorPoint1.pos;
    sFPos p;
    if (vanishingPointCount(rulerType()) == 1 || FVanishingPoints.size() < 2) {
        // Puts the handle a fifth of the floor's depth above the near edge, on the line from the
        // vanishing point to the middle of that edge. With floor heights 450 and 150 the step is
        // 60, so the handle goes to y = 390.
        const long double d = (static_cast<long double>(f1.y) - g.floorPoint3.pos.y) / 5;
        const sFPos a{f1.x, static_cast<float>(f1.y - d)}, b{a.x + 10, a.y};
        const sFPos mid{(f1.x + g.floorPoint2.pos.x) / 2, f1.y};
        if (lineIntersection(p, a, b, FVanishingPoints[0].vanishingPoint.pos, mid, kLineLimit))
            g.widthPoint.pos = p;
        return;
    }
    sFPos q;
    // Without a computed centre, the middle between the first two vanishing points stands in for
    // it.
    if (!calcVisionCenter(false, q)) {
        const sFPos v0 = FVanishingPoints[0].vanishingPoint.pos, v1 = FVanishingPoints[1].vanishingPoint.pos;
        q = {(v0.x + v1.x) / 2, v0.y};
    }
    if (q == f1) q.y = static_cast<float>(q.y + 10 * cosl(-static_cast<long double>(FTmpEyeLevel.angle)));
    // The handle keeps its height and moves horizontally until it meets the line from floor corner
    // 1 to the centre of vision.
    const sFPos w = g.widthPoint.pos;
    if (lineIntersection(p, f1, q, w, sFPos{w.x + 10, w.y}, kLineLimit)) g.widthPoint.pos = p;
}

// Finds the point between the first two vanishing points that the bisector of a right angle seen
// from the station point would hit. The caller's c is left unchanged when false is returned.
bool TPerspectiveData::calcVisionCenter(bool useTmp, sFPos& c) const {
    const TArrayVanishingPoint& vps = useTmp ? FTmpVanishings : FVanishingPoints;
    if (vps.size() < 2) return false;
    const sFPos A = vps[0].vanishingPoint.pos, B = vps[1].vanishingPoint.pos;
    const sFPos F = (useTmp ? FTmpGridPoint : FGridPoint).floorPoint1.pos;
    const float a = (useTmp ? FTmpEyeLevel : FEyeLevel).angle;
    const long double alpha = FEyeLevel.angle;
    // G lies one unit from the floor corner at right angles to the eye level, so H is where the
    // perpendicular through the corner meets the line between the vanishing points.
    const sFPos G{static_cast<float>(F.x - sinl(alpha)), static_cast<float>(F.y + cosl(alpha))};
    sFPos H;
    if (!lineIntersection(H, F, G, A, B, kLineLimit)) return false;
    const long double d0 = vectorLength(H.x - A.x, H.y - A.y), d1 = vectorLength(H.x - B.x, H.y - B.y);
    // With H on a vanishing point there is no ratio to form: d0 is a divisor below, and a zero d1
    // would put the centre on the second point.
    if (d0 == 0 || d1 == 0) return false;
    // The split follows the square roots of the two distances. With A at 0, B at 500 and H at 100
    // the distances are 100 and 400, the root of their ratio is 2, and the centre lies at 500 / 3,
    // about 166.7. Equal distances give the middle.
    c = {static_cast<float>(A.x + (d0 + d1) / (1 + sqrtl(d1 / d0))), A.y};
    // The distance was laid out horizontally from A, so the result still has to be turned about A
    // onto a tilted eye level.
    if (a != 0) rotatePoint(c, A, a);
    return true;
}

// Refreshes only the look of the view copy, that is colours, visibility and line angles; its point
// positions are not touched. isEditing selects the temporary copy as the source.
void TPerspectiveData::initViewData(bool isEditing) {
    const SPersLineData& eye = isEditing ? FTmpEyeLevel : FEyeLevel;
    const TArrayVanishingPoint& vps = isEditing ? FTmpVanishings : FVanishingPoints;
    const SPersGridData& g = isEditing ? FTmpGridPoint : FGridPoint;
    copyLook(eye, FViewEyeLevel);
    // The committed array says how many points there are; the view array
    // may be shorter only after a record named another type.
    const size_t n = std::min({FVanishingPoints.size(), vps.size(), FViewVanishings.size()});
    for (size_t i = 0; i < n; ++i) {
        copyLook(vps[i].persLine1, FViewVanishings[i].persLine1);
        copyLook(vps[i].persLine2, FViewVanishings[i].persLine2);
    }
    FViewGridPoint.floorColor = g.floorColor;
    FViewGridPoint.wall1Color = g.wall1Color;
    FViewGridPoint.wall2Color = g.wall2Color;
    FViewGridPoint.floorVisible = g.floorVisible;
    FViewGridPoint.wall1Visible = g.wall1Visible;
    FViewGridPoint.wall2Visible = g.wall2Visible;
}

// Resets the view angles to those of the paper, from the temporary or the committed copy, without
// touching colours or visibility.
void TPerspectiveData::setPaperToViewAngle(bool isEditing) {
    const SPersLineData& eye = isEditing ? FTmpEyeLevel : FEyeLevel;
    const TArrayVanishingPoint& vps = isEditing ? FTmpVanishings : FVanishingPoints;
    FViewEyeLevel.angle = eye.angle;
    const size_t n = std::min(vps.size(), FViewVanishings.size());
    for (size_t i = 0; i < n; ++i) {
        FViewVanishings[i].persLine1.angle = vps[i].persLine1.angle;
        FViewVanishings[i].persLine2.angle = vps[i].persLine2.angle;
    }
}

// Whole structures are assigned, so the temporary array also takes over the number of vanishing
// points and any unfinished edit is dropped.
void TPerspectiveData::committedToTmp() {
    FTmpEyeLevel = FEyeLevel;
    FTmpVanishings = FVanishingPoints;
    FTmpGridPoint = FGridPoint;
}

void TPerspectiveData::initTmpViewData(int32_t rulerType) {
    committedToTmp();
    // A type without vanishing points gives 0, and the view array then keeps its present size.
    if (const int32_t n = vanishingPointCount(rulerType)) FViewVanishings.resize(size_t(n));
    initViewData(false);
}

void TPerspectiveData::prepareMovePoint() {
    committedToTmp();
    FTmpDens = FDens;
}

// The temporary copy becomes both the committed and the view state. The view grid is assigned
// separately because showTmpInView covers only the eye level and the vanishing points.
void TPerspectiveData::completeMovePoint() {
    FEyeLevel = FTmpEyeLevel;
    FVanishingPoints = FTmpVanishings;
    FGridPoint = FTmpGridPoint;
    showTmpInView();
    FViewGridPoint = FTmpGridPoint;
}

void TPerspectiveData::showTmpInView() {
    FViewEyeLevel = FTmpEyeLevel;
    FViewVanishings = FTmpVanishings;
}

void TPerspectiveData::constrainByModifier(const sFPos& P, const sFSize& Q, sFPos& out, uint8_t shift,
                                           int32_t command) const {
    // A modifier counts only when it is held alone; with two or more together, or none, out keeps
    // the position the caller put there.
    const uint8_t keys = shift & (persShift | persAlt | persCtrl);
    const sFPos T{P.x + Q.x, P.y + Q.y};
    if (keys == persAlt) {
        // Alt slides a floor corner along the nearer of its two edges.
        if (command < persCmdFloor1 || command > persCmdFloor4) return;
        const SPersGridData& g = FGridPoint;
        // Row by row, the two corners that share an edge with floor corners 1 to 4. Corner 1, for
        // example, is joined to 2 and 3 but not to 4, which lies diagonally opposite.
        const sFPos* ends[4][2] = {{&g.floorPoint2.pos, &g.floorPoint3.pos},
                                   {&g.floorPoint1.pos, &g.floorPoint4.pos},
                                   {&g.floorPoint1.pos, &g.floorPoint4.pos},
                                   {&g.floorPoint2.pos, &g.floorPoint3.pos}};
        bool found = false;
        long double best = 0;
        // The target T is projected onto both edges and the closer foot wins. From P = (0, 0) with
        // neighbours at (10, 0) and (0, 10), a move of (6, 2) gives the feet (6, 0) and (0, 2), so
        // the result is (6, 0). An edge without a foot is passed over.
        for (const sFPos* n : ends[command - persCmdFloor1]) {
            const long double across = static_cast<long double>(vectorAngle(P, *n)) + kPi / 2;
            sFPos x;
            if (!cross(x, T, towards(T, across), P, *n)) continue;
            const long double d = dist(x, T);
            if (!found || d < best) {
                found = true;
                best = d;
                out = x;
            }
        }
        return;
    }
    if (keys != persShift) return;
    if (command == persCmdRotEye1 || command == persCmdRotEye2) {
        const sFPos C = FTmpEyeLevel.movePoint.pos;
        const long double dx = static_cast<long double>(T.x) - C.x, dy = static_cast<long double>(T.y) - C.y;
        // On top of the centre there is no direction to round, so out stays as it is.
        if (dx == 0 && dy == 0) return;
        long double a = atan2l(dy, dx);
        // truncl rounds towards zero, so adding half a step finds the nearest multiple only for
        // angles that are not negative. At 50 degrees, 57.5 / 15 is truncated to 3, which gives 45
        // degrees.
        if (a < 0) a += kTwoPi;
        const long double k = truncl((a + kRotStep / 2) / kRotStep);
        const long double len = sqrtl(dx * dx + dy * dy);
        // The handle keeps its distance from the centre; only its direction is rounded.
        out = {static_cast<float>(C.x + len * cosl(k * kRotStep)),
               static_cast<float>(C.y + len * sinl(k * kRotStep))};
        return;
    }
    const float alpha = FEyeLevel.angle;
    sFPos D{Q.x, Q.y};
    // On a tilted eye level the movement is measured in the level's own axes, by turning both ends
    // back about its handle. Comparing raw x and y would choose the wrong axis.
    if (alpha != 0) {
        const sFPos c = FEyeLevel.movePoint.pos;
        const sFPos a = turned(P, c, -static_cast<long double>(alpha)),
                    b = turned(T, c, -static_cast<long double>(alpha));
        D = {b.x - a.x, b.y - a.y};
        for (float* v : {&D.x, &D.y})
            if (*v != *v) *v = kClampValue;
    }
    // The target is projected onto the line through P along the axis with the larger movement.
    // Equal movements go along the eye level, because the comparison is strict.
    const long double across = static_cast<long double>(alpha) + kPi / 2;
    sFPos p;
    const bool met = std::fabs(D.y) > std::fabs(D.x)
                         ? lineIntersection(p, P, towards(P, across), T, towards(T, alpha), kLineLimit)
                         : lineIntersection(p, P, towards(P, alpha), T, towards(T, across), kLineLimit);
    if (met) out = p;
}

bool TPerspectiveData::getCorrectpos(const sFSize& moveVal, int32_t idx, int32_t command, uint8_t shift,
                                     sFPos& out) const {
    // A caller that gets false for a command without a position still finds a defined value in
    // out.
    out = {0, 0};
    const SControlPoint* base = nullptr;
    switch (command) {
    case persCmdMoveEye:
        base = &FEyeLevel.movePoint;
        break;
    case persCmdRotEye1:
        base = &FEyeLevel.rotPoint1;
        break;
    case persCmdRotEye2:
        base = &FEyeLevel.rotPoint2;
        break;
    default:
        if (command >= persCmdVanishing && command <= persCmdLine2Rot2)
            return correctVanishing(moveVal, idx, command, shift, out);
        if (command >= persCmdHeight1 && command <= persCmdGround)
            return correctGrid(moveVal, command, shift, out);
        return false;
    }
    // The base is the committed position, so moveVal must be the whole movement since the drag
    // began, not the last step.
    const sFPos P = base->pos;
    out = {P.x + moveVal.x, P.y + moveVal.y};
    constrainByModifier(P, moveVal, out, shift, command);
    // Clamping comes last because a constraint can move the point away from the plain sum.
    out = clampPos(out);
    return true;
}

// Turns the committed geometry by d about the temporary eye level handle and writes it to the
// temporary copy. Starting from the committed values each time keeps rounding errors from building
// up during a drag. Line angles get the same d as the points, so that both describe the same line.
void TPerspectiveData::rotateFromCommitted(long double d) {
    const sFPos c = FTmpEyeLevel.movePoint.pos;
    const size_t n = std::min(FVanishingPoints.size(), FTmpVanishings.size());
    for (size_t i = 0; i < n; ++i) {
        const SVanishingPoint& from = FVanishingPoints[i];
        SVanishingPoint& to = FTmpVanishings[i];
        to.vanishingPoint.pos = turned(from.vanishingPoint.pos, c, d);
        to.persLine1.movePoint.pos = turned(from.persLine1.movePoint.pos, c, d);
        to.persLine2.movePoint.pos = turned(from.persLine2.movePoint.pos, c, d);
        to.persLine1.angle = static_cast<float>(from.persLine1.angle + d);
        to.persLine2.angle = static_cast<float>(from.persLine2.angle + d);
    }
    const SPersGridData& g = FGridPoint;
    SPersGridData& t = FTmpGridPoint;
    t.floorPoint1.pos = turned(g.floorPoint1.pos, c, d);
    t.floorPoint2.pos = turned(g.floorPoint2.pos, c, d);
    t.floorPoint3.pos = turned(g.floorPoint3.pos, c, d);
    t.floorPoint4.pos = turned(g.floorPoint4.pos, c, d);
    t.heightPoint1.pos = turned(g.heightPoint1.pos, c, d);
    t.widthPoint.pos = turned(g.widthPoint.pos, c, d);
    // A one-point ruler has one wall height only.
    if (vanishingPointCount(rulerType()) != 1) t.heightPoint2.pos = turned(g.heightPoint2.pos, c, d);
}

// Applies a position to the temporary copy and then refreshes the view. It returns false for
// commands it does not handle or that could not be carried out, and the view is not refreshed in
// that case.
bool TPerspectiveData::movePoint(const sFPos& pos, int32_t idx, int32_t command) {
    switch (command) {
    case persCmdNone:
        return false;
    case persCmdMoveEye: {
        FTmpEyeLevel.movePoint.pos = pos;
        const sFPos o = FEyeLevel.movePoint.pos;
        // The offset is the full distance from the committed handle: from (600, 50) to (610, 70)
        // the dependent points are placed (10, 20) away from their committed positions.
        const float dx = pos.x - o.x, dy = pos.y - o.y;
        auto shifted = [&](const SControlPoint& from, SControlPoint& to) {
            to.pos = {from.pos.x + dx, from.pos.y + dy};
        };
        const size_t n = std::min(FVanishingPoints.size(), FTmpVanishings.size());
        for (size_t i = 0; i < n; ++i) {
            shifted(FVanishingPoints[i].vanishingPoint, FTmpVanishings[i].vanishingPoint);
            shifted(FVanishingPoints[i].persLine1.movePoint, FTmpVanishings[i].persLine1.movePoint);
            shifted(FVanishingPoints[i].persLine2.movePoint, FTmpVanishings[i].persLine2.movePoint);
        }
        const SPersGridData& g = FGridPoint;
        SPersGridData& t = FTmpGridPoint;
        shifted(g.floorPoint1, t.floorPoint1);
        shifted(g.floorPoint2, t.floorPoint2);
        shifted(g.floorPoint3, t.floorPoint3);
        shifted(g.floorPoint4, t.floorPoint4);
        shifted(g.heightPoint1, t.heightPoint1);
        shifted(g.heightPoint2, t.heightPoint2);
        shifted(g.widthPoint, t.widthPoint);
        break;
    }
    case persCmdRotEye1:
    case persCmdRotEye2: {
        (command == persCmdRotEye1 ? FTmpEyeLevel.rotPoint1 : FTmpEyeLevel.rotPoint2).pos = pos;
        // In extended precision until stored, so that a handle opposite the
        // move point gives pi itself.
        long double a = vectorAngle(FTmpEyeLevel.movePoint.pos, pos);
        // The second handle sits on the opposite side of the move point, so half a turn is added
        // to get the same eye level angle as from the first. The sum can pass pi, hence the wrap.
        if (command == persCmdRotEye2) a += kPi;
        a = wrapOnce(a);
        FTmpEyeLevel.angle = static_cast<float>(a);
        // The turn is computed from the angle as stored in float, so the geometry matches the
        // value that will be committed.
        rotateFromCommitted(static_cast<long double>(FTmpEyeLevel.angle) - FEyeLevel.angle);
        break;
    }
    case persCmdLevelEye:
        initEyeLevelAngle();
        break;
    default:
        if (command < persCmdNone) return false;
        if (command >= persCmdVanishing && command <= persCmdLine2Rot2) {
            if (!moveVanishing(pos, idx, command)) return false;
        } else if (command >= persCmdHeight1 && command <= persCmdGround) {
            // With no editable points the grid commands are refused before anything changes.
            if (editablePoints() == 0) return false;
            moveGrid(pos, command);
        }
        // The floor commands go through movePointFloor; here they, like
        // the commands above 20, only refresh the view.
        break;
    }
    showTmpInView();
    return true;
}

// Sets the angle directly for the two commands that carry a value instead of a position. The view
// is not refreshed here.
void TPerspectiveData::rotEyeLevel(float angle, int32_t cmd) {
    if (cmd != persCmdLevelEye && cmd != persCmdEyeAngle) return;
    FTmpEyeLevel.angle = angle;
    // Wrapping takes the short way round: from 3.0 to -3.0 the difference is -6.0, which becomes a
    // turn of about 0.283.
    rotateFromCommitted(wrapOnce(static_cast<long double>(angle) - FEyeLevel.angle));
}

// Slot 0 is the eye level, 1 to 3 are the vanishing points, 4 is the floor and 5 and 6 are the
// walls. Slots of vanishing points the ruler lacks keep the defaults of SPersOptions. The first
// line speaks for both lines of a point, as setTmpOptions writes them together.
SPersOptions TPerspectiveData::tmpOptions() const {
    SPersOptions o;
    o.color[0] = FTmpEyeLevel.color;
    o.visible[0] = FTmpEyeLevel.visible;
    for (size_t i = 0; i < 3 && i < FTmpVanishings.size(); ++i) {
        o.color[1 + i] = FTmpVanishings[i].persLine1.color;
        o.visible[1 + i] = FTmpVanishings[i].persLine1.visible;
    }
    const SPersGridData& g = FTmpGridPoint;
    o.color[4] = g.floorColor;
    o.color[5] = g.wall1Color;
    o.color[6] = g.wall2Color;
    o.visible[4] = g.floorVisible;
    o.visible[5] = g.wall1Visible;
    o.visible[6] = g.wall2Visible;
    return o;
}

// Uses the same slots as tmpOptions, so the two must change together. The change stays in the
// temporary copy until it is committed.
void TPerspectiveData::setTmpOptions(const SPersOptions& o) {
    FTmpEyeLevel.color = o.color[0];
    FTmpEyeLevel.visible = o.visible[0];
    for (size_t i = 0; i < 3 && i < FTmpVanishings.size(); ++i)
        for (SPersLineData* l : {&FTmpVanishings[i].persLine1, &FTmpVanishings[i].persLine2}) {
            l->color = o.color[1 + i];
            l->visible = o.visible[1 + i];
        }
    SPersGridData& g = FTmpGridPoint;
    g.floorColor = o.color[4];
    g.wall1Color = o.color[5];
    g.floorVisible = o.visible[4];
    g.wall1Visible = o.visible[5];
    // A one-point ruler has no second wall.
    if (vanishingPointCount(rulerType()) != 1) {
        g.wall2Color = o.color[6];
        g.wall2Visible = o.visible[6];
    }
}

// Copies the nine geometry members only; the ruler type and the densities are not part of it.
void TPerspectiveData::copyAll(const TPerspectiveData& src) {
    FEyeLevel = src.FEyeLevel;
    FVanishingPoints = src.FVanishingPoints;
    FGridPoint = src.FGridPoint;
    FTmpEyeLevel = src.FTmpEyeLevel;
    FTmpVanishings = src.FTmpVanishings;
    FTmpGridPoint = src.FTmpGridPoint;
    FViewEyeLevel = src.FViewEyeLevel;
    FViewVanishings = src.FViewVanishings;
    FViewGridPoint = src.FViewGridPoint;
}

// Active flags are changed in the view copy alone, over as many vanishing points as that copy
// holds.
void TPerspectiveData::setActiveStatusAll(bool status) {
    forEachPoint(FViewEyeLevel, FViewVanishings, FViewVanishings.size(), FViewGridPoint,
                 [status](SControlPoint& p) { p.isActive = status; });
}

// Keeps the three arrays at the same length. A negative length counts as 0, and shrinking drops
// the last points.
void TPerspectiveData::setVanishingLength(int32_t len) {
    const size_t n = size_t(std::max(len, 0));
    FVanishingPoints.resize(n);
    FTmpVanishings.resize(n);
    FViewVanishings.resize(n);
}

std::unique_ptr<TRulerData> TPerspectiveData::clone() const {
    return std::make_unique<TPerspectiveData>(*this);
}

// Scales about the origin with separate factors for x and y: (100, 50) with (2, 0.5) becomes (200,
// 25). The temporary and view copies are not updated here.
void TPerspectiveData::changeSize(const sFSize& sizeRaito) {
    forEachPoint(FEyeLevel, FVanishingPoints, size_t(vanishingPointCount(rulerType())), FGridPoint,
                 [&](SControlPoint& p) {
                     p.pos = {p.pos.x * sizeRaito.x, p.pos.y * sizeRaito.y};
                 });
}

// Shifts every committed point the type owns, rotation handles included. Angles need no change,
// since a shift does not turn a line.
void TPerspectiveData::movePos(const TPoint& moveVal) {
    forEachPoint(FEyeLevel, FVanishingPoints, size_t(vanishingPointCount(rulerType())), FGridPoint,
                 [&](SControlPoint& p) {
                     p.pos = {p.pos.x + float(moveVal.x), p.pos.y + float(moveVal.y)};
                 });
}

// Truncation towards zero at four decimals, held inside 64 bits for angles
// no geometry produces (a hostile event may).
static int64_t tenThousandths(long double a) {
    const long double v = a * 10000;
    // The negated comparison is also true for NaN, which becomes 0. The bounds are tested before
    // the cast because converting a value that does not fit into 64 bits is undefined.
    if (!(v > -9.0e18L)) return v != v ? 0 : INT64_MIN;
    return v < 9.0e18L ? static_cast<int64_t>(v) : INT64_MAX;
}

void TPerspectiveData::foldLineAngle(float& a, float turn) {
    const int64_t t = tenThousandths(a), u = tenThousandths(turn),
                  v = tenThousandths(-static_cast<long double>(turn));
    if (t > u)
        a -= turn;
    else if (t < v)
        a += turn;
}

// Signs are ignored and each angle is reduced by one right angle at most before the sum is
// compared. For 2.0 and -1.0 the parts are 0.4293 and 1.0, and 1.4293 is below the limit, so the
// pair is narrow.
bool TPerspectiveData::isNarrowAnglePair(float a, float b) {
    constexpr float kRight = 1.5707f;
    float x = std::fabs(a), y = std::fabs(b);
    if (x > 0 && x > kRight) x -= kRight;
    if (y > 0 && y > kRight) y -= kRight;
    return x + y < kRight;
}

void TPerspectiveData::rotate90(const sSize& paper, bool cw) {
    const size_t n = size_t(vanishingPointCount(rulerType()));
    forEachPoint(FEyeLevel, FVanishingPoints, n, FGridPoint,
                 [&](SControlPoint& p) { p.pos = rotatePos90(p.pos, paper, cw); });
    // Angles are stored beside the points, so they have to turn in the same direction as the
    // points or the two would disagree.
    rotateAngle90(FEyeLevel.angle, cw);
    for (size_t i = 0; i < std::min(n, FVanishingPoints.size()); ++i) {
        rotateAngle90(FVanishingPoints[i].persLine1.angle, cw);
        rotateAngle90(FVanishingPoints[i].persLine2.angle, cw);
    }
}
