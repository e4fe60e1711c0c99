/*
 * Keeps an ellipse ruler in a committed, a temporary and a view record, edits it through handles
 * and snaps strokes to ellipses similar to it. A drag runs prepareEdit, correctMoveVal and move,
 * which writes only the temporary record, until endEdit commits it. A snapped stroke calls
 * makeSnapPoints first: that fixes the stroke's radii and outline table, which getSnapPos and the
 * index then build on. Snapping reads the committed record only. Its trigonometry is cached and
 * checked against the input values, so edits need no explicit invalidation.
 */
#include "rulers/CircleRuler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "image/Numeric.h"
#include "rulers/ParallelRuler.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr float kLineLimit = 2147483648.0f;
// Degrees between neighbouring outline points.
constexpr long double kStepDegrees = 0.3515625L;

// Null for cmdNone, which callers use to detect that no handle is being dragged.
SControlPoint* handleOf(SCircleRulerData& d, TCircleRulerEditCommand c) {
    switch (c) {
    case cmdCenter:
        return &d.ctrlCenter;
    case cmdTop:
        return &d.ctrlTop;
    case cmdBottom:
        return &d.ctrlBottom;
    case cmdRight:
        return &d.ctrlRight;
    case cmdLeft:
        return &d.ctrlLeft;
    default:
        return nullptr;
    }
}

// The cast is sound because the other overload only takes an address, and the result is const
// again here.
const SControlPoint* handleOf(const SCircleRulerData& d, TCircleRulerEditCommand c) {
    return handleOf(const_cast<SCircleRulerData&>(d), c);
}

float normalized(float a) {
    normalizeAngle(a);
    return a;
}

// The parameter angle of outline point i.
float stepAngle(int32_t i) {
    return normalized(static_cast<float>(i * kStepDegrees * kPi / 180));
}

// rotatePoint with the cos and sin of its angle given.
void rotateWith(sFPos& p, const sFPos& centre, long double c, long double s) {
    // Both offsets are taken before p changes, because the new y also needs the old x.
    const long double dx = static_cast<long double>(p.x) - centre.x,
                      dy = static_cast<long double>(p.y) - centre.y;
    p.x = static_cast<float>(dx * c - dy * s + centre.x);
    p.y = static_cast<float>(dx * s + dy * c + centre.y);
}

// Finds the point at a parameter angle (cosine ct, sine st) on the upright ellipse, then turns it
// about c by the ellipse's angle (rc, rs). With ct = 1 and st = 0 this is the end of the ellipse's
// own x axis.
sFPos onEllipse(const sFPos& c, const sFSize& radius, long double rc, long double rs, long double ct,
                long double st) {
    sFPos p{static_cast<float>(c.x + radius.x * ct), static_cast<float>(c.y + radius.y * st)};
    rotateWith(p, c, rc, rs);
    return p;
}

// cos and sin of every outline point's parameter angle. They depend on
// nothing but the index, and a snap table is built at the first move of
// every stroke, so they are worked out once.
struct SUnitSteps {
    long double c[kCirclePoints], s[kCirclePoints];
    SUnitSteps() {
        for (int32_t i = 0; i < kCirclePoints; ++i) {
            const float t = stepAngle(i);
            c[i] = cosl(t);
            s[i] = sinl(t);
        }
    }
};

// The table is built on the first call and shared by all rulers afterwards.
const SUnitSteps& unitSteps() {
    static const SUnitSteps steps;
    return steps;
}

} // namespace

// Derives the outer handles from centre, radii and angle, so it must run after any of these
// changes. With centre (100, 100), radii {30, 10} and angle 0, top lands on (100, 90) and right on
// (130, 100). Only positions are written; the isActive marks survive.
void placeCircleHandles(SCircleRulerData& d) {
    const sFPos c = d.ctrlCenter.pos;
    auto place = [&](SControlPoint& h, float dx, float dy) {
        h.pos = {c.x + dx, c.y + dy};
        rotatePoint(h.pos, c, d.angle);
    };
    place(d.ctrlTop, 0, -d.radius.y);
    place(d.ctrlBottom, 0, d.radius.y);
    place(d.ctrlRight, d.radius.x, 0);
    place(d.ctrlLeft, -d.radius.x, 0);
}

// Only the width sets the size: a rectangle 800 wide gives both radii 200, whatever its height.
// The handles are placed before the record is copied, so all three records start equal.
TCircleRulerData::TCircleRulerData(const sRect& r, bool initialRuler)
    : TRulerData(typeRulerCircle, initialRuler) {
    const float w = float(r.x1 - r.x0);
    FRulerData.radius = {w / 4, w / 4};
    FRulerData.ctrlCenter.pos = {float(r.x0) + w / 2, float(r.y0) + float(r.y1 - r.y0) / 2};
    placeCircleHandles(FRulerData);
    FTmpRulerData = FRulerData;
    FViewRulerData = FRulerData;
}

// The copy starts with no drag and with an empty snap table and zero snap radii, so makeSnapPoints
// must run on it before it can snap.
TCircleRulerData::TCircleRulerData(const TCircleRulerData& obj)
    : TRulerData(obj), FRulerData(obj.FRulerData), FTmpRulerData(obj.FTmpRulerData),
      FViewRulerData(obj.FViewRulerData), FEditCommand(cmdNone) {}

void TCircleRulerData::copyData(const TCircleRulerData& ruler) {
    FRulerData = ruler.FRulerData;
    FTmpRulerData = ruler.FTmpRulerData;
    FViewRulerData = ruler.FViewRulerData;
    FDens = ruler.FDens;
    FTmpDens = ruler.FTmpDens;
}

void TCircleRulerData::copyData(const SCircleRulerData& data) {
    FRulerData = data;
    FTmpRulerData = data;
    FViewRulerData = data;
}

void TCircleRulerData::prepareEdit() {
    FTmpRulerData = FRulerData;
    FTmpDens = FDens;
    FEditCommand = cmdNone;
    // The first marked handle wins, the centre before the outer ones. With none marked the command
    // stays cmdNone, and move then does nothing.
    for (TCircleRulerEditCommand c : {cmdCenter, cmdTop, cmdBottom, cmdRight, cmdLeft})
        if (handleOf(FTmpRulerData, c)->isActive) {
            FEditCommand = c;
            break;
        }
}

void TCircleRulerData::correctMoveVal(sFSize& moveVal, bool shift) const {
    const SControlPoint* h = handleOf(FRulerData, FEditCommand);
    if (!h) {
        moveVal = {0, 0};
        return;
    }
    if (!shift) return;
    const sFPos p0 = h->pos;
    const sFPos target{p0.x + moveVal.x, p0.y + moveVal.y};
    const float A = FRulerData.angle;
    const sFPos c = FRulerData.ctrlCenter.pos;
    long double axis = A;
    if (FEditCommand == cmdTop || FEditCommand == cmdBottom) {
        // For the centre handle, start and target are turned back into the ellipse's own frame,
        // and the axis with the larger movement is chosen; a tie keeps the x axis.
        axis = A + kPi / 2;
    } else if (FEditCommand == cmdCenter) {
        sFPos a = p0, b = target;
        rotatePoint(a, c, -A);
        rotatePoint(b, c, -A);
        if (std::fabs(b.x - a.x) < std::fabs(b.y - a.y)) axis = A + kPi / 2;
    }
    // The target is projected onto the axis through the centre, by crossing that axis with the
    // perpendicular through the target. With centre (100, 100), angle 0 and the right handle at
    // (130, 100), a drag of (10, 4) aims at (140, 104), meets the axis at (140, 100) and becomes
    // (10, 0). Without an intersection moveVal stays as it was.
    const sFPos along{static_cast<float>(c.x + cosl(axis)), static_cast<float>(c.y + sinl(axis))};
    const sFPos across{static_cast<float>(target.x + cosl(axis + kPi / 2)),
                       static_cast<float>(target.y + sinl(axis + kPi / 2))};
    sFPos p;
    if (lineIntersection(p, c, along, target, across, kLineLimit)) moveVal = {p.x - p0.x, p.y - p0.y};
}

// Each call starts from the committed position, so moveVal is the whole movement since the drag
// began and repeated calls don't accumulate.
void TCircleRulerData::move(const sFSize& moveVal) {
    const SControlPoint* from = handleOf(FRulerData, FEditCommand);
    SControlPoint* to = handleOf(FTmpRulerData, FEditCommand);
    if (!from || !to) return;
    const sFPos p{from->pos.x + moveVal.x, from->pos.y + moveVal.y};
    to->pos = p;
    if (FEditCommand != cmdCenter) {
        const sFPos c = FTmpRulerData.ctrlCenter.pos;
        const float len = vectorLength(p.x - c.x, p.y - c.y);
        if (FEditCommand == cmdTop || FEditCommand == cmdBottom)
            FTmpRulerData.radius.y = len;
        else
            FTmpRulerData.radius.x = len;
        // The ellipse turns by the angle the handle swept around the centre, so any outer handle
        // can turn it without knowing which axis it lies on.
        const float a1 = normalized(vectorAngle(c, p));
        const float a0 = normalized(vectorAngle(c, from->pos));
        FTmpRulerData.angle = normalized(FRulerData.angle + (a1 - a0));
    }
    // Brings the other handles into line with the new centre, radius or angle.
    placeCircleHandles(FTmpRulerData);
}

void TCircleRulerData::setAngle(float angle, bool useEditData) {
    (useEditData ? FTmpRulerData : FRulerData).angle = angle;
    placeCircleHandles(FTmpRulerData);
}

void TCircleRulerData::setRadius(const sFSize& radius, bool useEditData) {
    (useEditData ? FTmpRulerData : FRulerData).radius = radius;
    placeCircleHandles(FTmpRulerData);
}

void TCircleRulerData::setColor(uint32_t color, bool useEditData) {
    uint32_t& c = (useEditData ? FTmpRulerData : FRulerData).color;
    c = (c & 0xFF000000u) | (color & 0x00FFFFFFu);
}

void TCircleRulerData::setOpacity(Byte opacity, bool useEditData) {
    (useEditData ? FTmpDens : FDens) = opacity;
}

bool TCircleRulerData::canSnap(TToolDetail toolMode, TToolSubKind toolSubMode) const {
    return paintingToolSnaps(toolMode, toolSubMode);
}

const TCircleRulerData::STurnTrig& TCircleRulerData::turnTrig() const {
    const float a = FRulerData.angle;
    // Comparing bits rather than values lets the initial NaN pattern mark an empty cache.
    if (std::bit_cast<uint32_t>(a) != FTurnTrig.angleBits) {
        FTurnTrig.angleBits = std::bit_cast<uint32_t>(a);
        FTurnTrig.c = cosl(a);
        FTurnTrig.s = sinl(a);
        FTurnTrig.cn = cosl(-a);
        FTurnTrig.sn = sinl(-a);
    }
    return FTurnTrig;
}

// The key must list every input snapAngleOf uses; one left out would let a stale angle be
// returned. Though const, this writes the cache, so one ruler must not be asked from two threads
// at once.
float TCircleRulerData::getSnapAngle(const sFPos& cursorPos) const {
    const float key[7] = {cursorPos.x,
                          cursorPos.y,
                          FRulerData.ctrlCenter.pos.x,
                          FRulerData.ctrlCenter.pos.y,
                          FRulerData.radius.x,
                          FRulerData.radius.y,
                          FRulerData.angle};
    if (std::memcmp(key, FLastSnapAngle.key, sizeof key) != 0) {
        std::memcpy(FLastSnapAngle.key, key, sizeof key);
        FLastSnapAngle.angle = snapAngleOf(cursorPos);
    }
    return FLastSnapAngle.angle;
}

// Turns the cursor back by the ellipse's angle and stretches the shorter axis until the ellipse is
// a circle, where the plain direction from the centre is the parameter angle. With radii {200,
// 100}, kx = 1 and ky = 0.5, so an unrotated offset of (60, 40) becomes (60, 80).
float TCircleRulerData::snapAngleOf(const sFPos& cursorPos) const {
    const sFPos c = FRulerData.ctrlCenter.pos;
    const float m = std::max(FRulerData.radius.x, FRulerData.radius.y);
    const float kx = FRulerData.radius.x / m, ky = FRulerData.radius.y / m;
    sFPos q = cursorPos;
    if (FRulerData.angle != 0) {
        const STurnTrig& r = turnTrig();
        rotateWith(q, c, r.cn, r.sn);
    }
    return vectorAngle(c, sFPos{c.x + (q.x - c.x) / kx, c.y + (q.y - c.y) / ky});
}

void TCircleRulerData::makeSnapPoints(const sFPos& cursorPos) {
    const sFPos c = FRulerData.ctrlCenter.pos;
    const float m = std::max(FRulerData.radius.x, FRulerData.radius.y);
    const float kx = FRulerData.radius.x / m, ky = FRulerData.radius.y / m;
    const long double t = getSnapAngle(cursorPos);
    const STurnTrig& r = turnTrig();
    sFPos q = cursorPos;
    if (FRulerData.angle != 0) rotateWith(q, c, r.cn, r.sn);
    const float dx = std::fabs(q.x - c.x), dy = std::fabs(q.y - c.y);
    // Solves for the longer radius of the similar ellipse through the cursor, from the larger
    // offset to keep the divisor away from zero. For the offset (60, 40) with radii {200, 100},
    // the cosine is 0.6, so s = 60 / 0.6 = 100 and the snap radii are {100, 50}.
    const float s = dx <= dy ? static_cast<float>(std::fabs(dy / (sinl(t) * ky)))
                             : static_cast<float>(std::fabs(dx / (cosl(t) * kx)));
    // A stroke that first moves onto the centre has no ellipse through it
    // but the centre itself; 0/0 there must not become a NaN radius.
    FSnapRadius = std::isfinite(s) ? sFSize{s * kx, s * ky} : sFSize{0, 0};
    const SUnitSteps& u = unitSteps();
    for (int32_t i = 0; i < kCirclePoints; ++i)
        FSnapPoints[size_t(i)] = onEllipse(c, FSnapRadius, r.c, r.s, u.c[i], u.s[i]);
    FSnapLastIndex = getSnapIndex(cursorPos);
}

uint16_t TCircleRulerData::getSnapIndex(const sFPos& cursorPos) const {
    long double g = static_cast<long double>(getSnapAngle(cursorPos)) * 180 / kPi;
    if (g < 0) g += 360;
    // A degenerate ellipse (no radius) has no angle to index.
    if (!(g >= 0 && g <= 360)) return 0;
    // Rounds to the nearest step: 90 degrees gives 256. Just below a full turn the result can
    // reach 1024, as 359.9 degrees does, and wraps to entry 0.
    const int64_t index = Trunc(g / kStepDegrees + 0.5L);
    return index >= kCirclePoints ? 0 : static_cast<uint16_t>(index);
}

// The angle comes from the current cursor but the radii from makeSnapPoints, so the stroke stays
// on its first ellipse. The angle is not rounded to the table's steps.
sFPos TCircleRulerData::getSnapPos(const sFPos& cursorPos) const {
    const long double t = getSnapAngle(cursorPos);
    const STurnTrig& r = turnTrig();
    return onEllipse(FRulerData.ctrlCenter.pos, FSnapRadius, r.c, r.s, cosl(t), sinl(t));
}

std::unique_ptr<TRulerData> TCircleRulerData::clone() const {
    return std::make_unique<TCircleRulerData>(*this);
}

// Scales positions from the document's origin, centre included: a ratio of {2, 2} takes a centre
// of (100, 50) to (200, 100). Only the committed record changes; prepareEdit later copies it to
// the temporary one.
void TCircleRulerData::changeSize(const sFSize& sizeRaito) {
    FRulerData.radius.x *= sizeRaito.x;
    FRulerData.radius.y *= sizeRaito.y;
    for (TCircleRulerEditCommand c : {cmdCenter, cmdTop, cmdBottom, cmdRight, cmdLeft}) {
        sFPos& p = handleOf(FRulerData, c)->pos;
        p = {p.x * sizeRaito.x, p.y * sizeRaito.y};
    }
}

// All five handles shift equally, so they need no placing again.
void TCircleRulerData::movePos(const TPoint& moveVal) {
    for (TCircleRulerEditCommand c : {cmdCenter, cmdTop, cmdBottom, cmdRight, cmdLeft}) {
        sFPos& p = handleOf(FRulerData, c)->pos;
        p = {p.x + float(moveVal.x), p.y + float(moveVal.y)};
    }
}

void TCircleRulerData::rotate90(const sSize& paper, bool cw) {
    // The radii lie along the ellipse's own axes, which turn with it.
    for (TCircleRulerEditCommand c : {cmdCenter, cmdTop, cmdBottom, cmdRight, cmdLeft}) {
        sFPos& p = handleOf(FRulerData, c)->pos;
        p = rotatePos90(p, paper, cw);
    }
    // The angle must turn along with the handles, or the next placeCircleHandles would put them
    // back in the old orientation.
    rotateAngle90(FRulerData.angle, cw);
}
