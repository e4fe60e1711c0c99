// Stroke snapping of the perspective ruler: the line a stroke follows is
// chosen once from its first movement (or anew at every move of a straight
// figure) and every later position is dropped onto it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "rulers/Perspective.h"
#include "rulers/perspectiveGeom.h"
#include "tools/mode.h"

using namespace persgeom;

namespace {

constexpr uint8_t bit(TPersSnapState s) {
    return uint8_t(1u << s);
}

float normalized(long double a) {
    float f = static_cast<float>(a);
    normalizeAngle(f);
    return f;
}

// How far apart two directions are, the shorter way round.
float angleDistance(float a, float c) {
    float d = a - c;
    normalizeAngle(d);
    return std::fabs(d);
}

} // namespace

bool TPerspectiveData::canSnap(TToolDetail toolMode, TToolSubKind) const {
    // Ellipses and lassos have no straight edge a perspective line could
    // carry; the rectangles take the box snapping instead.
    return toolMode <= tdFillRectangle || toolMode == tdFillPolygon || toolMode == tdSelectRectangle ||
           toolMode == tdSelectPolygon;
}

bool TPerspectiveData::canSnapStart(const sFPos& pos1, const sFPos& pos2) const {
    const float dx = pos2.x - pos1.x, dy = pos2.y - pos1.y;
    return dx * dx + dy * dy >= 100.0f;
}

void TPerspectiveData::setSnapMode(bool floor, bool wall1, bool wall2) {
    FSnapState &= TPersSnapStateSet(~(bit(pssFloor) | bit(pssWall1) | bit(pssWall2)));
    if (floor)
        FSnapState |= bit(pssFloor);
    else if (wall1)
        FSnapState |= bit(pssWall1);
    else if (wall2)
        FSnapState |= bit(pssWall2);
}

void TPerspectiveData::setSnapPaint(const sFPos& pos1, const sFPos& pos2) {
    const int32_t type = rulerType();
    const float A = normalized(vectorAngle(pos1, pos2));
    const long double E = FEyeLevel.angle;
    const bool floor = FSnapState & bit(pssFloor), wall1 = FSnapState & bit(pssWall1),
               wall2 = FSnapState & bit(pssWall2);
    float best = static_cast<float>(kPi);
    FIsSnapEyeHorizon = false;
    FIsSnapEyeVetical = false;

    // Trial order decides ties: the eye level, its perpendicular, then the
    // vanishing points in list order.
    if (type == typeRulerPersOne && !wall1) {
        best = std::min(angleDistance(A, normalized(E)), angleDistance(A, normalized(E - kPi)));
        FIsSnapEyeHorizon = true;
    }
    if ((type == typeRulerPersOne || type == typeRulerPersTwo) && !floor) {
        for (const long double c : {E + kPi / 2, E - kPi / 2}) {
            const float d = angleDistance(A, normalized(c));
            if (d < best) {
                FIsSnapEyeHorizon = false;
                FIsSnapEyeVetical = true;
                best = d;
            }
        }
    }
    const size_t n = std::min(size_t(vanishingPointCount(type)), FVanishingPoints.size());
    SVanishingPoint* chosen = nullptr;
    for (size_t i = 0; i < n; ++i) {
        SVanishingPoint& vp = FVanishingPoints[i];
        vp.isSnap = false;
        if (type == typeRulerPersOne && wall2) break;
        if ((i == 1 && wall1) || (i == 0 && wall2) || (type == typeRulerPersThree && i == 2 && floor))
            continue;
        const sFPos& v = vp.vanishingPoint.pos;
        for (const float c : {vectorAngle(v, pos1), vectorAngle(pos1, v)}) {
            const float d = angleDistance(A, normalized(c));
            if (d < best) {
                FIsSnapEyeHorizon = false;
                FIsSnapEyeVetical = false;
                if (chosen) chosen->isSnap = false;
                vp.isSnap = true;
                chosen = &vp;
                best = d;
            }
        }
    }
}

const TPerspectiveData::SSnapLineTrig& TPerspectiveData::snapLineTrig(long double dir) const {
    SSnapLineTrig& t = FSnapLineTrig;
    if (!(dir == t.dir && std::signbit(dir) == std::signbit(t.dir))) {
        t.dir = dir;
        t.s = sinl(dir);
        t.c = cosl(dir);
    }
    return t;
}

float TPerspectiveData::snapVanishingDir(const sFPos& start, const sFPos& vp) const {
    SSnapLineTrig& t = FSnapLineTrig;
    auto same = [](const sFPos& a, const sFPos& b) {
        return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    };
    if (!same(start, t.from) || !same(vp, t.to)) {
        t.from = start;
        t.to = vp;
        t.vpDir = vectorAngle(start, vp);
    }
    return t.vpDir;
}

void TPerspectiveData::snapPaint(const sFPos& pos1, sFPos& pos2) const {
    const long double E = FEyeLevel.angle;
    long double dir;
    bool toPoint = false;
    sFPos along;
    if (FIsSnapEyeHorizon) {
        dir = E;
    } else if (FIsSnapEyeVetical) {
        dir = E + kPi / 2;
    } else {
        const size_t n = std::min(size_t(vanishingPointCount(rulerType())), FVanishingPoints.size());
        const auto it = std::find_if(FVanishingPoints.begin(), FVanishingPoints.begin() + ptrdiff_t(n),
                                     [](const SVanishingPoint& vp) { return vp.isSnap; });
        if (it == FVanishingPoints.begin() + ptrdiff_t(n)) return;
        along = it->vanishingPoint.pos;
        dir = snapVanishingDir(pos1, along);
        toPoint = true;
    }
    const SSnapLineTrig& t = snapLineTrig(dir);
    // The line through the start 10 units along dir (or through the
    // vanishing point), and the one through pos2 across it.
    if (!toPoint) along = {static_cast<float>(pos1.x + 10 * t.c), static_cast<float>(pos1.y + 10 * t.s)};
    const sFPos across{static_cast<float>(pos2.x - 10 * t.s), static_cast<float>(pos2.y + 10 * t.c)};
    // A start on the vanishing point gives a line without direction; cross
    // then fails and the position stays.
    cross(pos2, pos1, along, pos2, across);
}
