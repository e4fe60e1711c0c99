// The perspective ruler under the pointer: the derived handles, the hit
// test, the edit command of the marked point, and the whole-ruler colour,
// opacity and visibility setters.
#include <cmath>

#include "rulers/Perspective.h"
#include "rulers/perspectiveGeom.h"
#include "rulers/perspectiveView.h"

using namespace persview;

namespace {

// Turns a pointer position into an edit command and applies appearance changes to the whole ruler.
// The hit test works on the view copies: it clears old marks, places the derived handles, marks
// the nearest one and copies the marks to the committed points. getEditCommand reads the FTmp
// copies, so it sees a hit only once the marks are there. Colour and visibility setters write all
// three copies, while opacity goes to FTmp alone.
constexpr float kHalfPi = 1.57079632679489661923f;

// Every point of one copy that hit testing knows, in one fixed order, so
// that the view's marks can be copied onto the committed points.
template <class Line, class Grid, class F>
void forMarks(Line& eye, std::vector<SVanishingPoint>* v, size_t n, Grid& g, F f) {
    // Marks are matched by position alone, so both walks must use this one sequence and the same
    // n.
    f(eye.movePoint);
    f(eye.rotPoint1);
    f(eye.rotPoint2);
    for (size_t i = 0; i < n; ++i) {
        SVanishingPoint& p = (*v)[i];
        f(p.vanishingPoint);
        for (SPersLineData* l : {&p.persLine1, &p.persLine2}) {
            f(l->movePoint);
            f(l->rotPoint1);
            f(l->rotPoint2);
        }
    }
    for (SControlPoint* p : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint, &g.horizonLevel, &g.groundLevel})
        f(*p);
}

// Only alpha's low eight bits count: 128 turns 0xFF336699 into 0x80336699, while 256 wraps to 0.
uint32_t withAlpha(uint32_t col, int32_t alpha) {
    return (col & 0x00FFFFFFu) | ((static_cast<uint32_t>(alpha) & 0xFFu) << 24);
}

} // namespace

// Derives the rotation handles, equally far to either side of each line's move point, and the two
// level handles. It reads the view's move points, angles and floor points, so it must run after
// those change and before the handles are tested.
void TPerspectiveData::calcRelativeControlPoint() {
    SPersLineData& eye = FViewEyeLevel;
    const float a = viewAngle(eye.angle);
    eye.rotPoint1.pos = along(eye.movePoint.pos, a, kRotDistance);
    eye.rotPoint2.pos = along(eye.movePoint.pos, a, -kRotDistance);
    for (SVanishingPoint& vp : FViewVanishings)
        for (SPersLineData* l : {&vp.persLine1, &vp.persLine2}) {
            const float la = viewAngle(l->angle);
            l->rotPoint1.pos = along(l->movePoint.pos, la, kRotDistance);
            l->rotPoint2.pos = along(l->movePoint.pos, la, -kRotDistance);
        }
    SPersGridData& g = FViewGridPoint;
    const bool below = isFloorBelowEyeLevel(false);
    // The level handles point opposite ways: this one away from the floor's side of the eye level,
    // the ground's away from the eye level.
    g.horizonLevel.pos = along(eye.movePoint.pos,
                               viewAngle(below ? eye.angle - kHalfPi : eye.angle + kHalfPi), kLevelDistance);
    const sFPos base = vanishingPointCount(rulerType()) == 1 ? midpoint(g.floorPoint1.pos, g.floorPoint2.pos)
                                                             : g.floorPoint1.pos;
    g.groundLevel.pos =
        along(base, viewAngle(below ? eye.angle + kHalfPi : eye.angle - kHalfPi), kLevelDistance);
}

// Leaves at most one handle marked and returns whether there is one. A miss changes state too,
// since it clears the marks in the view and committed copies.
bool TPerspectiveData::isInsideControlPoints(const TPoint& pos) {
    // Marks left from an earlier hover must not survive on points this
    // test skips (a hidden eye level or hidden lines).
    setActiveStatusAll(false);
    calcRelativeControlPoint();
    const long double px = pos.x, py = pos.y;
    auto inSquare = [&](const sFPos& c, float r) {
        // Edges are truncated and the far ones excluded: a centre at 100.5 with r 7 covers 93 to
        // 106.
        return px >= std::trunc(c.x - r) && px < std::trunc(c.x + r) && py >= std::trunc(c.y - r) &&
               py < std::trunc(c.y + r);
    };
    auto d2 = [&](const sFPos& c) {
        const long double dx = px - c.x, dy = py - c.y;
        return dx * dx + dy * dy;
    };
    long double best = 65536.0L;
    SControlPoint* marked = nullptr;
    auto take = [&](SControlPoint& p) {
        if (marked) marked->isActive = false;
        p.isActive = true;
        marked = &p;
    };
    auto nearest = [&](SControlPoint& p, float r) {
        // The square, widened by 4 on each side, decides which handles are candidates, and the
        // distance decides between them. On a tie the strict comparison keeps the one tested
        // earlier.
        if (!inSquare(p.pos, r + 4)) return;
        const long double d = d2(p.pos);
        if (!(d < best)) return;
        best = d;
        take(p);
    };

    SPersLineData& eye = FViewEyeLevel;
    if (eye.visible) {
        // Tested first, so it needs no comparison, but its distance becomes the one to beat.
        if (inSquare(eye.movePoint.pos, 7)) {
            best = d2(eye.movePoint.pos);
            take(eye.movePoint);
        }
        nearest(eye.rotPoint1, 3);
        nearest(eye.rotPoint2, 3);
    }
    for (SVanishingPoint& vp : FViewVanishings) {
        nearest(vp.vanishingPoint, 5);
        // persLine1's flag stands for both lines; the vanishing point itself can be hit even when
        // they are hidden.
        if (!vp.persLine1.visible) continue;
        for (SPersLineData* l : {&vp.persLine1, &vp.persLine2}) {
            nearest(l->movePoint, 4);
            nearest(l->rotPoint1, 3);
            nearest(l->rotPoint2, 3);
        }
    }
    SPersGridData& g = FViewGridPoint;
    for (SControlPoint* p : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4}) nearest(*p, 3);
    if (g.floorVisible) nearest(g.widthPoint, 3);
    if (g.wall1Visible) nearest(g.heightPoint1, 3);
    // With one vanishing point gridLines builds no second wall, so its height point is left out.
    if (g.wall2Visible && vanishingPointCount(rulerType()) != 1) nearest(g.heightPoint2, 3);
    nearest(g.horizonLevel, 3);
    nearest(g.groundLevel, 3);

    // The marks onto the committed copy, point for point.
    std::vector<bool> marks;
    // The shorter list bounds both walks, which keeps marks and points in step when the sizes
    // differ.
    const size_t n = std::min(FViewVanishings.size(), FVanishingPoints.size());
    forMarks(FViewEyeLevel, &FViewVanishings, n, FViewGridPoint,
             [&](SControlPoint& p) { marks.push_back(p.isActive); });
    size_t k = 0;
    forMarks(FEyeLevel, &FVanishingPoints, n, FGridPoint, [&](SControlPoint& p) { p.isActive = marks[k++]; });
    for (size_t i = n; i < FVanishingPoints.size(); ++i) {
        SVanishingPoint& vp = FVanishingPoints[i];
        vp.vanishingPoint.isActive = false;
        for (SPersLineData* l : {&vp.persLine1, &vp.persLine2})
            l->movePoint.isActive = l->rotPoint1.isActive = l->rotPoint2.isActive = false;
    }
    return marked != nullptr;
}

// The first marked point wins, in the order eye level, vanishing points, grid. idx stays -1 unless
// a vanishing point or one of its lines is marked.
void TPerspectiveData::getEditCommand(int32_t& idx, int32_t& command, uint8_t shift) const {
    idx = -1;
    command = persCmdNone;
    const SPersLineData& eye = FTmpEyeLevel;
    const bool dbl = (shift & persDouble) != 0;
    // A hidden eye level cannot be dragged, whatever marks it carries.
    if (eye.visible) {
        if (eye.movePoint.isActive) {
            command = persCmdMoveEye;
            return;
        }
        if (eye.rotPoint1.isActive || eye.rotPoint2.isActive) {
            command = dbl ? persCmdLevelEye : eye.rotPoint1.isActive ? persCmdRotEye1 : persCmdRotEye2;
            return;
        }
    }
    for (size_t i = 0; i < FTmpVanishings.size(); ++i) {
        const SVanishingPoint& vp = FTmpVanishings[i];
        const SControlPoint* pts[] = {&vp.vanishingPoint,      &vp.persLine1.movePoint,
                                      &vp.persLine1.rotPoint1, &vp.persLine1.rotPoint2,
                                      &vp.persLine2.movePoint, &vp.persLine2.rotPoint1,
                                      &vp.persLine2.rotPoint2};
        for (int32_t k = 0; k < 7; ++k)
            if (pts[k]->isActive) {
                idx = static_cast<int32_t>(i);
                // k is an offset from the first command, so pts must keep the order of the command
                // values: rotPoint1 of persLine2 on the second vanishing point gives idx 1 and
                // persCmdVanishing + 5.
                command = persCmdVanishing + k;
                return;
            }
    }
    const SPersGridData& g = FTmpGridPoint;
    // Ctrl counts only by itself; with Shift or Alt also held, the plain floor commands apply.
    const bool keep = (shift & persCtrl) && !(shift & (persShift | persAlt));
    const SControlPoint* floor[] = {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4};
    for (int32_t k = 0; k < 4; ++k)
        if (floor[k]->isActive) {
            command = (keep ? persCmdFloorKeep1 : persCmdFloor1) + k;
            return;
        }
    const SControlPoint* rest[] = {&g.heightPoint1, &g.heightPoint2, &g.widthPoint, &g.horizonLevel,
                                   &g.groundLevel};
    for (int32_t k = 0; k < 5; ++k)
        if (rest[k]->isActive) {
            // Another offset that ties the array to the command order: the width point is third,
            // hence persCmdHeight1 + 2.
            command = persCmdHeight1 + k;
            return;
        }
}

// Takes the colour bits from the committed copy and writes only FTmp, so each call starts afresh
// and the committed opacity stays as it was. Both lines of a vanishing point get persLine1's
// colour.
void TPerspectiveData::setLineOpacityAll(int32_t alpha) {
    FTmpEyeLevel.color = withAlpha(FEyeLevel.color, alpha);
    const size_t n = std::min(FVanishingPoints.size(), FTmpVanishings.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = withAlpha(FVanishingPoints[i].persLine1.color, alpha);
        FTmpVanishings[i].persLine1.color = c;
        FTmpVanishings[i].persLine2.color = c;
    }
    FTmpGridPoint.floorColor = withAlpha(FGridPoint.floorColor, alpha);
    FTmpGridPoint.wall1Color = withAlpha(FGridPoint.wall1Color, alpha);
    FTmpGridPoint.wall2Color = withAlpha(FGridPoint.wall2Color, alpha);
}

// Replaces the whole value, alpha included, in the three copies together, so copying one over
// another cannot bring the old colour back.
void TPerspectiveData::setEyeLevelColor(uint32_t col) {
    FEyeLevel.color = FTmpEyeLevel.color = FViewEyeLevel.color = col;
}

// An index outside the committed list changes nothing and returns false. The other two lists may
// be shorter, so each is checked before it is written.
bool TPerspectiveData::setVanishingsColor(int32_t idx, uint32_t col) {
    if (idx < 0 || size_t(idx) >= FVanishingPoints.size()) return false;
    for (TArrayVanishingPoint* v : {&FVanishingPoints, &FTmpVanishings, &FViewVanishings})
        if (size_t(idx) < v->size()) (*v)[idx].persLine1.color = (*v)[idx].persLine2.color = col;
    return true;
}

void TPerspectiveData::setFloorColor(uint32_t col) {
    FGridPoint.floorColor = FTmpGridPoint.floorColor = FViewGridPoint.floorColor = col;
}
void TPerspectiveData::setWall1Color(uint32_t col) {
    FGridPoint.wall1Color = FTmpGridPoint.wall1Color = FViewGridPoint.wall1Color = col;
}
void TPerspectiveData::setWall2Color(uint32_t col) {
    FGridPoint.wall2Color = FTmpGridPoint.wall2Color = FViewGridPoint.wall2Color = col;
}
// The view copy's flag also decides what can be hit: isInsideControlPoints offers the width point
// only while the floor is shown, and a height point only with its wall.
void TPerspectiveData::setFloorVisible(bool vis) {
    FGridPoint.floorVisible = FTmpGridPoint.floorVisible = FViewGridPoint.floorVisible = vis;
}
void TPerspectiveData::setWall1Visible(bool vis) {
    FGridPoint.wall1Visible = FTmpGridPoint.wall1Visible = FViewGridPoint.wall1Visible = vis;
}
void TPerspectiveData::setWall2Visible(bool vis) {
    FGridPoint.wall2Visible = FTmpGridPoint.wall2Visible = FViewGridPoint.wall2Visible = vis;
}
