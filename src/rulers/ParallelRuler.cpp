/*
 * Holds strokes to the directions of a ruler that stores an angle but no position. setSnapType
 * picks a direction from the first movement of a stroke, and snapPaint then projects later
 * positions onto the line through the start in that direction, so the choice has to come first.
 * Snapping reads the committed record. A rotation goes through prepareRot, rotRuler and
 * copyDataTmpToOrg, and has no effect on snapping until that last step.
 */
#include "rulers/ParallelRuler.h"

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "tools/mode.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Far enough for any canvas, small enough for the intersection arithmetic.
constexpr float kLineLimit = 2147483648.0f;

// Distance of direction m from the line at direction d, either orientation.
float lineDistance(float m, float d) {
    // A line has no front or back, so the direction is compared both as it is and turned by half a
    // circle. For m at 170 degrees and d at 0 the differences are 170 and -10 degrees, which gives
    // 10.
    float a = m - d;
    normalizeAngle(a);
    float b = static_cast<float>(static_cast<long double>(m) - d + kPi);
    normalizeAngle(b);
    return std::min(std::fabs(a), std::fabs(b));
}

} // namespace

void dropOntoLine(const sFPos& a, const sFPos& b, long double angle, sFPos& p) {
    // The point e lies one unit from p at right angles to the line, so the intersection of p-e
    // with a-b is the foot of the perpendicular.
    const sFPos e{static_cast<float>(p.x + cosl(angle + kPi / 2)),
                  static_cast<float>(p.y + sinl(angle + kPi / 2))};
    sFPos foot;
    if (lineIntersection(foot, a, b, p, e, kLineLimit)) p = foot;
}

const SSnapDirTrig& SSnapDirTrig::of(long double d) {
    // The initial NAN equals nothing, so the first call computes the values. The sign bits are
    // compared as well because 0 and -0 are equal under == but are different directions to the
    // cache.
    if (!(d == dir && std::signbit(d) == std::signbit(dir))) {
        dir = d;
        c = cosl(d);
        s = sinl(d);
        pc = cosl(d + kPi / 2);
        ps = sinl(d + kPi / 2);
    }
    return *this;
}

void dropOntoLine(const sFPos& a, const sFPos& b, const SSnapDirTrig& t, sFPos& p) {
    const sFPos e{static_cast<float>(p.x + t.pc), static_cast<float>(p.y + t.ps)};
    sFPos foot;
    if (lineIntersection(foot, a, b, p, e, kLineLimit)) p = foot;
}

bool paintingToolSnaps(TToolDetail toolMode, TToolSubKind toolSubMode) {
    return toolMode < tdFillRectangle && (toolSubMode < tskDrawLine || toolSubMode > tskDrawPolygon);
}

bool straightToolSnaps(TToolDetail toolMode, TToolSubKind) {
    return toolMode <= tdFillRectangle || toolMode == tdFillPolygon || toolMode == tdSelectRectangle ||
           toolMode == tdSelectPolygon;
}

TParallelData::TParallelData(bool initialRuler) : TRulerData(typeRulerParallel, initialRuler) {}

// The copy starts again at the first direction and with an empty trigonometry cache, which
// snapPaint refills on its first use.
TParallelData::TParallelData(const TParallelData& obj)
    : TRulerData(obj), FRulerData(obj.FRulerData), FTmpRulerData(obj.FTmpRulerData), FSnapType(prsSnap1) {}

void TParallelData::setAngle(float angle, bool isEditing) {
    record(isEditing).angle = angle;
}

void TParallelData::setColor(uint32_t color, bool isEditing) {
    record(isEditing).color = color;
}

void TParallelData::setSpace(uint16_t space, bool isEditing) {
    record(isEditing).space = space;
}

void TParallelData::setSnapWay(TParallelRulerSnapWay way, bool isEditing) {
    record(isEditing).snapWay = way;
}

void TParallelData::prepareRot() {
    FTmpRulerData = FRulerData;
    FTmpDens = FDens;
}

void TParallelData::rotRuler(const sFPos& sp, const sFPos& ep, float viewRad, bool viewFlip, bool correct) {
    const float v = vectorAngle(sp, ep);
    float a = viewFlip ? static_cast<float>(kPi - (v - viewRad)) : v + viewRad;
    normalizeAngle(a);
    // Rounding happens in degrees and is converted back: 0.5 rad is 28.65 degrees, becomes 29 and
    // is stored as about 0.506.
    if (correct) a = static_cast<float>(Round(static_cast<long double>(a) * 180 / kPi) * kPi / 180);
    FTmpRulerData.angle = a;
}

void TParallelData::rotRuler(const TPoint& sp, const TPoint& ep, float viewRad, bool viewFlip, bool correct) {
    rotRuler(sFPos{float(sp.x), float(sp.y)}, sFPos{float(ep.x), float(ep.y)}, viewRad, viewFlip, correct);
}

void TParallelData::copyData(const TParallelData& obj) {
    FRulerData = obj.FRulerData;
    FTmpRulerData = obj.FTmpRulerData;
    FDens = obj.FDens;
    FTmpDens = obj.FTmpDens;
}

void TParallelData::copyDataTmpToOrg() {
    FRulerData = FTmpRulerData;
    FDens = FTmpDens;
}

bool TParallelData::canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const {
    return straightToolSnaps(toolMode, toolSubMode);
}

bool TParallelData::canSnapStart(const sFPos& sp, const sFPos& ep) const {
    if (FRulerData.snapWay == proWay1) return true;
    const float dx = ep.x - sp.x, dy = ep.y - sp.y;
    return dx * dx + dy * dy >= 100.0f;
}

void TParallelData::setSnapType(const sFPos& sp, const sFPos& ep) {
    const float a = FRulerData.angle;
    if (FRulerData.snapWay == proWay1) {
        FSnapType = prsSnap1;
        return;
    }
    float m = vectorAngle(sp, ep);
    normalizeAngle(m);
    const float d1 = lineDistance(m, a);
    if (FRulerData.snapWay == proWay2) {
        FSnapType = lineDistance(m, static_cast<float>(a + kPi / 2)) < d1 ? prsSnap2 : prsSnap1;
        return;
    }
    // The comparisons are strict, so a tie keeps the earlier direction. With the ruler at 0 and a
    // stroke at 50 degrees the distances are 50, 10 and 70, which selects prsSnap2.
    float best = d1;
    FSnapType = prsSnap1;
    const float d2 = lineDistance(m, static_cast<float>(a + kPi / 3));
    if (d2 < best) {
        best = d2;
        FSnapType = prsSnap2;
    }
    if (lineDistance(m, static_cast<float>(a + 2 * kPi / 3)) < best) FSnapType = prsSnap3;
}

void TParallelData::snapPaint(const sFPos& pos1, sFPos& pos2) const {
    long double d = FRulerData.angle;
    // These offsets must match the ones setSnapType measured against: prsSnap2 means 90 degrees
    // with two directions but 60 degrees with three.
    if (FSnapType == prsSnap2) d += FRulerData.snapWay == proWay2 ? kPi / 2 : kPi / 3;
    if (FSnapType == prsSnap3) d += 2 * kPi / 3;
    const SSnapDirTrig& t = FSnapTrig.of(d);
    dropOntoLine(pos1, sFPos{static_cast<float>(pos1.x + t.c), static_cast<float>(pos1.y + t.s)}, t, pos2);
}

std::unique_ptr<TRulerData> TParallelData::clone() const {
    return std::make_unique<TParallelData>(*this);
}

// Only the committed angle turns; the temporary record keeps its value until prepareRot copies the
// committed one again.
void TParallelData::rotate90(const sSize&, bool cw) {
    rotateAngle90(FRulerData.angle, cw);
}
