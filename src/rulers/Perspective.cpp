#include "rulers/Perspective.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kLineLimit = 2147483648.0f;
constexpr uint32_t kLineColor = 0xFF000000u;
constexpr uint32_t kFloorColor = 0xFF67C764u, kWall1Color = 0xFFFCA23Cu, kWall2Color = 0xFF75ADD1u;

// Directions of the two lines of a vanishing point.
constexpr float k105 = 1.8325957f, k75 = 1.3089969f;
constexpr float k60 = 1.0471976f, k15 = 0.2617994f;
constexpr float k120 = 2.0943952f, k165 = 2.8797932f;

SControlPoint at(float x, float y) {
    return SControlPoint{{x, y}, false};
}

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
    for (size_t i = 0; i < std::min(n, vps.size()); ++i) {
        f(vps[i].vanishingPoint);
        line(vps[i].persLine1);
        line(vps[i].persLine2);
    }
    for (SControlPoint* p : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint, &g.horizonLevel, &g.groundLevel})
        f(*p);
}

void copyLook(const SPersLineData& from, SPersLineData& to) {
    to.angle = from.angle;
    to.color = from.color;
    to.visible = from.visible;
}

} // namespace

int32_t vanishingPointCount(int32_t rulerType) {
    return rulerType >= typeRulerPersOne && rulerType <= typeRulerPersThree ? rulerType : 0;
}

TPerspectiveData::TPerspectiveData(bool initialRuler) : TRulerData(typeRulerUnknown, initialRuler) {}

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
    setRulerType(static_cast<TRulerType>(type));
    // Products of the sides with whole factors in integers, the rest in
    // floating point.
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    auto frac = [](int64_t base, int64_t num, int64_t den) {
        return static_cast<float>(base + static_cast<long double>(num) / den);
    };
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
        const SPersLineData* a[4] = {&p0.persLine1, &p0.persLine2, &p0.persLine1, &p0.persLine2};
        const SPersLineData* b[4] = {&p1.persLine1, &p1.persLine1, &p1.persLine2, &p1.persLine2};
        for (int i = 0; i < 4; ++i) {
            sFPos c;
            if (!crossing(c, p0, *a[i], p1, *b[i])) break;
            corners[i]->pos = c;
        }
    }
    const sFPos f1 = g.floorPoint1.pos;
    g.heightPoint1 = at(f1.x, static_cast<float>(f1.y - static_cast<long double>(h) / 3));
    g.heightPoint2 = g.heightPoint1;
    g.widthPoint = at(f1.x, static_cast<float>(f1.y - static_cast<long double>(h) / 5));
    placeWidthPoint();
    g.screenDistance = (eye.y - f1.y) / 2;

    FTmpEyeLevel = FEyeLevel;
    FTmpVanishings = FVanishingPoints;
    FTmpGridPoint = FGridPoint;
    FViewVanishings.resize(FVanishingPoints.size());
    initViewData(false);
}

void TPerspectiveData::placeWidthPoint() {
    SPersGridData& g = FGridPoint;
    if (FVanishingPoints.empty()) return;
    const sFPos f1 = g.floorPoint1.pos;
    sFPos p;
    if (vanishingPointCount(rulerType()) == 1 || FVanishingPoints.size() < 2) {
        const long double d = (static_cast<long double>(f1.y) - g.floorPoint3.pos.y) / 5;
        const sFPos a{f1.x, static_cast<float>(f1.y - d)}, b{a.x + 10, a.y};
        const sFPos mid{(f1.x + g.floorPoint2.pos.x) / 2, f1.y};
        if (lineIntersection(p, a, b, FVanishingPoints[0].vanishingPoint.pos, mid, kLineLimit))
            g.widthPoint.pos = p;
        return;
    }
    sFPos q;
    if (!calcVisionCenter(false, q)) {
        const sFPos v0 = FVanishingPoints[0].vanishingPoint.pos, v1 = FVanishingPoints[1].vanishingPoint.pos;
        q = {(v0.x + v1.x) / 2, v0.y};
    }
    if (q == f1) q.y = static_cast<float>(q.y + 10 * cosl(-static_cast<long double>(FTmpEyeLevel.angle)));
    const sFPos w = g.widthPoint.pos;
    if (lineIntersection(p, f1, q, w, sFPos{w.x + 10, w.y}, kLineLimit)) g.widthPoint.pos = p;
}

bool TPerspectiveData::calcVisionCenter(bool useTmp, sFPos& c) const {
    const TArrayVanishingPoint& vps = useTmp ? FTmpVanishings : FVanishingPoints;
    if (vps.size() < 2) return false;
    const sFPos A = vps[0].vanishingPoint.pos, B = vps[1].vanishingPoint.pos;
    const sFPos F = (useTmp ? FTmpGridPoint : FGridPoint).floorPoint1.pos;
    const float a = (useTmp ? FTmpEyeLevel : FEyeLevel).angle;
    const long double alpha = FEyeLevel.angle;
    const sFPos G{static_cast<float>(F.x - sinl(alpha)), static_cast<float>(F.y + cosl(alpha))};
    sFPos H;
    if (!lineIntersection(H, F, G, A, B, kLineLimit)) return false;
    const long double d0 = vectorLength(H.x - A.x, H.y - A.y), d1 = vectorLength(H.x - B.x, H.y - B.y);
    if (d0 == 0 || d1 == 0) return false;
    c = {static_cast<float>(A.x + (d0 + d1) / (1 + sqrtl(d1 / d0))), A.y};
    if (a != 0) rotatePoint(c, A, a);
    return true;
}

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

void TPerspectiveData::initTmpViewData(int32_t rulerType) {
    FTmpEyeLevel = FEyeLevel;
    FTmpVanishings = FVanishingPoints;
    FTmpGridPoint = FGridPoint;
    if (const int32_t n = vanishingPointCount(rulerType)) FViewVanishings.resize(size_t(n));
    initViewData(false);
}

void TPerspectiveData::prepareMovePoint() {
    FTmpEyeLevel = FEyeLevel;
    FTmpVanishings = FVanishingPoints;
    FTmpGridPoint = FGridPoint;
    FTmpDens = FDens;
}

void TPerspectiveData::completeMovePoint() {
    FEyeLevel = FTmpEyeLevel;
    FVanishingPoints = FTmpVanishings;
    FGridPoint = FTmpGridPoint;
    FViewEyeLevel = FTmpEyeLevel;
    FViewVanishings = FTmpVanishings;
    FViewGridPoint = FTmpGridPoint;
}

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

void TPerspectiveData::setActiveStatusAll(bool status) {
    forEachPoint(FViewEyeLevel, FViewVanishings, FViewVanishings.size(), FViewGridPoint,
                 [status](SControlPoint& p) { p.isActive = status; });
}

void TPerspectiveData::setVanishingLength(int32_t len) {
    const size_t n = size_t(std::max(len, 0));
    FVanishingPoints.resize(n);
    FTmpVanishings.resize(n);
    FViewVanishings.resize(n);
}

std::unique_ptr<TRulerData> TPerspectiveData::clone() const {
    return std::make_unique<TPerspectiveData>(*this);
}

void TPerspectiveData::changeSize(const sFSize& sizeRaito) {
    forEachPoint(FEyeLevel, FVanishingPoints, size_t(vanishingPointCount(rulerType())), FGridPoint,
                 [&](SControlPoint& p) {
                     p.pos = {p.pos.x * sizeRaito.x, p.pos.y * sizeRaito.y};
                 });
}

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

bool TPerspectiveData::isNarrowAnglePair(float a, float b) {
    constexpr float kRight = 1.5707f;
    float x = std::fabs(a), y = std::fabs(b);
    if (x > 0 && x > kRight) x -= kRight;
    if (y > 0 && y > kRight) y -= kRight;
    return x + y < kRight;
}
