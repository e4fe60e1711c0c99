// Box snapping of the perspective ruler: a dragged rectangle becomes a
// quadrilateral lying on the floor or a wall. The dragged corners stay put;
// the other two are where lines towards the vanishing points, along the eye
// level or across it meet.
#include <cmath>

#include "image/Numeric.h"
#include "rulers/Perspective.h"
#include "rulers/perspectiveGeom.h"

using namespace persgeom;

namespace {

constexpr uint8_t bit(TPersSnapState s) {
    return uint8_t(1u << s);
}

// Slightly inside a right angle and a half turn, so that a corner exactly on
// a bounding line counts on neither side.
constexpr float kH = 1.5707f, kP = 3.1415f;

bool in(float v, float lo, float hi) {
    return v > lo && v < hi;
}

// The angles of start and pos seen from v, a straight-up direction folded
// down onto its line.
void cornerAngles(const sFPos& v, const sFPos& start, const sFPos& pos, bool quantise, float& sa, float& ea) {
    sa = vectorAngle(v, start);
    ea = vectorAngle(v, pos);
    for (float* a : {&sa, &ea}) {
        TPerspectiveData::foldLineAngle(*a, static_cast<float>(kPi));
        // The wall-1 decision is taken at four decimals, so that a corner a
        // hair from the vertical does not flip the wall.
        if (quantise && std::isfinite(*a))
            *a = static_cast<float>(Trunc(static_cast<long double>(*a) * 10000)) / 10000;
    }
}

// Whether the corners c1..c4 make a convex quadrilateral: its interior
// angles then add up to a full turn, a crossed one falls short.
bool isConvexBox(const sFPos& c1, const sFPos& c2, const sFPos& c3, const sFPos& c4) {
    const long double sum = static_cast<long double>(vectorAngleBetween(c1, c2, c3)) +
                            vectorAngleBetween(c2, c3, c4) + vectorAngleBetween(c3, c4, c1) +
                            vectorAngleBetween(c4, c1, c2);
    if (!std::isfinite(sum)) return false;
    return Trunc(sum * 100000) == 628318;
}

} // namespace

bool TPerspectiveData::checkCanSnapBox(float sa, float ea, bool& horizon, bool& vertical) const {
    float x = static_cast<float>(static_cast<long double>(sa) - FEyeLevel.angle);
    float y = static_cast<float>(static_cast<long double>(ea) - FEyeLevel.angle);
    normalizeAngle(x);
    normalizeAngle(y);
    horizon = false;
    vertical = false;
    if (x > 0 && x <= kH) {
        horizon = in(y, 0, kP);
        vertical = in(y, -kH, kH);
    } else if (in(x, kH, kP)) {
        horizon = in(y, 0, kP);
        vertical = (y > kH && y <= kP) || (y >= -kP && y < -kH);
    } else if (in(x, -kH, 0)) {
        horizon = in(y, -kP, 0);
        vertical = in(y, -kH, kH);
    } else if (in(x, -kP, -kH)) {
        horizon = in(y, -kP, 0);
        vertical = in(y, -kP, -kH) || in(y, kH, kP);
    }
    return horizon || vertical;
}

void TPerspectiveData::setSnapBox(const sFPos& pos1, const sFPos& pos2) {
    const int32_t type = rulerType();
    const bool floor = FSnapState & bit(pssFloor), wall1 = FSnapState & bit(pssWall1),
               wall2 = FSnapState & bit(pssWall2);
    FSnapBoxHoriozon = false;
    FSnapBoxVertical = false;
    // A damaged record may hold fewer points than its type; such a ruler
    // leaves boxes alone.
    if (vanishingPointCount(type) == 0 || FVanishingPoints.size() < size_t(type)) return;
    float sa, ea;
    bool horizon, vertical;
    if (type == typeRulerPersOne) {
        if (wall2) return;
        cornerAngles(FVanishingPoints[0].vanishingPoint.pos, pos1, pos2, false, sa, ea);
        const bool ok = checkCanSnapBox(sa, ea, horizon, vertical);
        FVanishingPoints[0].isSnap = ok;
        if (!ok) return;
        FSnapBoxHoriozon = !wall1 && horizon;
        FSnapBoxVertical = !floor && vertical;
        return;
    }
    SVanishingPoint &v0 = FVanishingPoints[0], &v1 = FVanishingPoints[1];
    v0.isSnap = false;
    v1.isSnap = false;
    if (wall1) {
        cornerAngles(v0.vanishingPoint.pos, pos1, pos2, true, sa, ea);
        if (checkCanSnapBox(sa, ea, horizon, vertical)) v0.isSnap = vertical;
    } else if (wall2) {
        cornerAngles(v1.vanishingPoint.pos, pos1, pos2, false, sa, ea);
        if (checkCanSnapBox(sa, ea, horizon, vertical)) v1.isSnap = vertical;
    } else {
        cornerAngles(v0.vanishingPoint.pos, pos1, pos2, false, sa, ea);
        if (checkCanSnapBox(sa, ea, horizon, vertical)) {
            // Seen from a third point above or below, only a narrow pair of
            // directions still reads as a floor.
            const bool both = type == typeRulerPersThree ? isNarrowAnglePair(sa, ea) : horizon;
            v0.isSnap = both;
            v1.isSnap = both;
        }
    }
}

void TPerspectiveData::snapBox(const sFPos& pos1, const sFPos& pos2, sFPos& p1, sFPos& p2, sFPos& p3,
                               sFPos& p4) const {
    const sFPos start = pos1, pos = pos2;
    const sFPos r2{pos.x, start.y}, r4{start.x, pos.y};
    p1 = start;
    p2 = r2;
    p3 = pos;
    p4 = r4;
    const int32_t type = rulerType();
    if (vanishingPointCount(type) == 0 || FVanishingPoints.size() < size_t(type)) return;
    const long double E = FEyeLevel.angle, up = E + kPi / 2;
    const sFPos& vp0 = FVanishingPoints[0].vanishingPoint.pos;

    if (type == typeRulerPersOne) {
        if (FSnapState & bit(pssWall2)) {
            cross(p2, start, alongFrom(start, E), pos, alongFrom(pos, up));
            cross(p4, start, alongFrom(start, up), pos, alongFrom(pos, E));
        }
        if (!FVanishingPoints[0].isSnap) return;
        if (FSnapBoxHoriozon) {
            cross(p2, vp0, start, pos, alongFrom(pos, E));
            cross(p4, vp0, pos, start, alongFrom(start, E));
        } else if (FSnapBoxVertical) {
            cross(p2, vp0, start, pos, alongFrom(pos, up));
            cross(p4, vp0, pos, start, alongFrom(start, up));
        }
        return;
    }

    const bool s0 = FVanishingPoints[0].isSnap, s1 = FVanishingPoints[1].isSnap;
    const sFPos& vp1 = FVanishingPoints[1].vanishingPoint.pos;
    if (s0 && s1) {
        cross(p2, vp0, start, vp1, pos);
        cross(p4, vp0, pos, vp1, start);
    } else if (s0 || s1) {
        const sFPos& v = s0 ? vp0 : vp1;
        if (type == typeRulerPersThree) {
            // The third point stands for the vertical.
            const sFPos& vp2 = FVanishingPoints[2].vanishingPoint.pos;
            cross(p2, start, v, pos, vp2);
            cross(p4, pos, v, start, vp2);
        } else {
            cross(p2, start, v, pos, alongFrom(pos, up));
            cross(p4, pos, v, start, alongFrom(start, up));
            return;
        }
    } else if (type == typeRulerPersTwo) {
        return;
    }
    if (!isConvexBox(p1, p2, p3, p4)) {
        p2 = r2;
        p4 = r4;
    }
}
