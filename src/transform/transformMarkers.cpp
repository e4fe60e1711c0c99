// Markers of the transform frame and the protocol of a drag: the hit test,
// the command each marker performs, press, moves and release, the view
// points derived from the frame's own points, nudges and flips.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/Numeric.h"
#include "transform/selectTransform.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// View coordinates this close to a whole number are taken as that number,
// so that a frame dragged back shows whole pixels again.
constexpr float kSnapDistance = 1.0f / 256;
// How near (paper pixels) a placed anchor attaches to a marker.
constexpr float kAnchorSnapRadius = 8;

// By mode, marker class (corner, edge) and modifier keys (none, Alt, Ctrl,
// Ctrl+Alt, Shift, Shift+Alt, Shift+Ctrl, Shift+Ctrl+Alt).
constexpr eTransformCommand kCommandTable[6][2][8] = {
    // tmScale
    {{tcScale, tcScaleAnchor, tcScale, tcScaleAnchor, tcScaleProportionally, tcScaleAnchorProportionally,
      tcScaleProportionally, tcScaleAnchorProportionally},
     {tcScale, tcScaleAnchor, tcScale, tcScaleAnchor, tcScaleProportionally, tcScaleAnchorProportionally,
      tcScaleProportionally, tcScaleAnchorProportionally}},
    // tmRotate
    {{tcRotate, tcRotate, tcRotate, tcRotate, tcRotate, tcRotate, tcRotate, tcRotate},
     {tcRotate, tcRotate, tcRotate, tcRotate, tcRotate, tcRotate, tcRotate, tcRotate}},
    // tmSkew
    {{tcSkew, tcSkewSymmetry, tcSkew, tcSkewSymmetry, tcSkew, tcPerspective, tcSkew, tcPerspective},
     {tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor}},
    // tmPerspective
    {{tcPerspective, tcPerspective, tcPerspective, tcPerspective, tcPerspective, tcPerspective, tcPerspective,
      tcPerspective},
     {tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor}},
    // tmDistort
    {{tcDistort, tcDistortSymmetry, tcDistort, tcDistortSymmetry, tcSkew, tcPerspective, tcSkew,
      tcPerspective},
     {tcDistort, tcDistortAnchor, tcDistort, tcDistortAnchor, tcSkew, tcSkewAnchor, tcSkew, tcSkewAnchor}},
    // tmFreeTransform
    {{tcScale, tcScaleAnchor, tcDistort, tcDistortSymmetry, tcScaleProportionally,
      tcScaleAnchorProportionally, tcSkew, tcPerspective},
     {tcScale, tcScaleAnchor, tcDistort, tcDistortAnchor, tcScale, tcScaleAnchor, tcSkew, tcSkewAnchor}},
};

// The hit area is a half-open square, not a circle: with r = 8 a marker at x = 100 takes 92 up to
// but not including 108. A radius of 0 would make that square empty, so it is handled as exact
// equality.
bool hitMarker(const sFPos& m, const sFPos& p, float r) {
    if (r == 0) return p == m;
    return m.x - r <= p.x && p.x < m.x + r && m.y - r <= p.y && p.y < m.y + r;
}

// Folds by one turn at most, so the input must lie within three half turns of zero. The sum of a
// wrapped angle and the difference of two atan2 results stays within that.
float wrapAngle(float a) {
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

sFPos rotated(const sFPos& p, const sFPos& c, float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float x = p.x - c.x, y = p.y - c.y;
    return {c.x + (cs * x - sn * y), c.y + (sn * x + cs * y)};
}

// Turns the four corners only. A caller that goes on to use the edge midpoints or the centre must
// refresh them afterwards, midpoints first.
void rotateCorners(TStdTransformPoints& p, const sFPos& c, float angle) {
    for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) p[size_t(i)] = rotated(p[size_t(i)], c, angle);
}

// A range test on the enumerators: the scale commands must stay contiguous in eTransformCommand,
// with these two at the ends.
bool isScaleCommand(eTransformCommand c) {
    return c >= tcScale && c <= tcScaleAnchorProportionally;
}

// Commands whose offsets are measured along the frame's own axes, so transform() turns the pointer
// movement back by FFrameAngle for them. Moves, the anchor and rotation work in view axes.
bool worksInFrameAxes(eTransformCommand c) {
    return isScaleCommand(c) || (c >= tcSkew && c <= tcDistortAnchor);
}

// For example 10.003 becomes 10, being 0.003 away, while 10.01 is returned unchanged.
float snapToWhole(float v) {
    const float n = std::floor(v + 0.5f);
    return std::fabs(v - n) <= kSnapDistance ? n : v;
}

} // namespace

// Classes 0 and 1 double as the second index of kCommandTable, so their numbers must match the
// table's corner and edge rows.
int32_t markerClass(eMarkerType m) {
    if (m >= mtTopLeft && m <= mtBottomLeft) return 0;
    if (m >= mtTop && m <= mtLeft) return 1;
    if (m == mtAnchor) return 2;
    if (m == mtInnerBoundary) return 3;
    if (m == mtOuterBoundary) return 4;
    return 5;
}

eMarkerType getSymmetricMarker(eMarkerType m) {
    switch (m) {
    case mtTopLeft:
        return mtBottomRight;
    case mtTopRight:
        return mtBottomLeft;
    case mtBottomRight:
        return mtTopLeft;
    case mtBottomLeft:
        return mtTopRight;
    case mtTop:
        return mtBottom;
    case mtRight:
        return mtLeft;
    case mtBottom:
        return mtTop;
    case mtLeft:
        return mtRight;
    default:
        return mtNone;
    }
}

// Crosses the line a-d with the line b-c. a1 and a2 are signed triangle areas of a and d against
// b-c, and t is the fraction of the way from a to d. For a (0,0), d (10,0), b (4,-5), c (4,5) they
// are -20 and -30, so t = 0.4 and the result is (4,0). t is not clamped, so the crossing may lie
// outside both segments, as a vanishing point does.
bool transformLineIntersection(sFPos& p, const sFPos& a, const sFPos& d, const sFPos& b, const sFPos& c) {
    const double bcx = double(b.x) - c.x, bcy = double(b.y) - c.y;
    const double a1 = (bcx * (double(a.y) - c.y) - bcy * (double(a.x) - c.x)) / 2;
    const double a2 = (bcx * (double(c.y) - d.y) - bcy * (double(c.x) - d.x)) / 2;
    const double s = a1 + a2;
    // The sum is zero for parallel lines and when either pair of points coincides. p is left
    // untouched on every failure, so callers must look at the result before using it.
    if (s == 0) return false;
    const double t = a1 / s;
    const sFPos r{float(a.x + t * (double(d.x) - a.x)), float(a.y + t * (double(d.y) - a.y))};
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return false;
    p = r;
    return true;
}

// Crosses the two lines that join opposite edge midpoints, so the midpoints must be up to date
// before the call. A frame collapsed to zero width or height has no such crossing and falls back
// to the averages.
sFPos quadCentre(const TStdTransformPoints& p) {
    sFPos c;
    if (transformLineIntersection(c, p[mtLeft], p[mtRight], p[mtTop], p[mtBottom])) return c;
    return {(p[mtLeft].x + p[mtRight].x) / 2, (p[mtTop].y + p[mtBottom].y) / 2};
}

// The edge midpoints as the means of their corners.
void updateMidpoints(TStdTransformPoints& p) {
    auto mid = [](const sFPos& a, const sFPos& b) { return sFPos{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    p[mtTop] = mid(p[mtTopLeft], p[mtTopRight]);
    p[mtRight] = mid(p[mtTopRight], p[mtBottomRight]);
    p[mtBottom] = mid(p[mtBottomLeft], p[mtBottomRight]);
    p[mtLeft] = mid(p[mtTopLeft], p[mtBottomLeft]);
}

// Sets FMarkerTypeNow, from which GetTransformCommand picks the command. The anchor is tested
// first because it can lie exactly on the centre or on another marker, and would otherwise be
// impossible to grab there.
void TSelectTransform::setMarkerTypeInPos(const sFPos& p, float radius) {
    if (hitMarker(FViewPoints[mtAnchor], p, radius)) {
        FMarkerTypeNow = mtAnchor;
        return;
    }
    // The first hit wins, not the nearest, which matters when the frame is so small that hit areas
    // overlap.
    for (int32_t m = mtTopLeft; m <= mtLeft; ++m) {
        if (hitMarker(FViewPoints[size_t(m)], p, radius)) {
            FMarkerTypeNow = eMarkerType(m);
            return;
        }
    }
    const sFPos corners[4] = {FViewPoints[mtTopLeft], FViewPoints[mtTopRight], FViewPoints[mtBottomRight],
                              FViewPoints[mtBottomLeft]};
    const TBilinearQuad d = bilinearQuad(corners);
    sFPos uv1, uv2;
    // The point is passed relative to the first corner. Inverting a bilinear quad can give two
    // solutions; bits 1 and 2 of the result tell which of uv1 and uv2 to look at.
    const int32_t res = inverseBilinearInt(d, {p.x - corners[0].x, p.y - corners[0].y}, uv1, uv2);
    auto inUnit = [](const sFPos& uv) { return uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1; };
    // One solution inside the unit square is enough for the point to be within the frame; the
    // other may lie far outside.
    const bool inside = ((res & 1) && inUnit(uv1)) || ((res & 2) && inUnit(uv2));
    FMarkerTypeNow = inside ? mtInnerBoundary : mtOuterBoundary;
}

eTransformCommand TSelectTransform::GetTransformCommand(eCommandShiftType shift) const {
    // The mask keeps the index within the table's eight columns.
    const size_t keys = size_t(shift) & 7;
    eTransformCommand c = tcDoNothing;
    switch (markerClass(FMarkerTypeNow)) {
    case 0:
    case 1:
        // The mode is used directly as the row index, so the order of the table's rows must follow
        // the order of the modes. Free transform on a corner with Ctrl, column 2, gives tcDistort.
        if (FTransformMode >= tmScale && FTransformMode <= tmFreeTransform)
            c = kCommandTable[FTransformMode][markerClass(FMarkerTypeNow)][keys];
        break;
    case 2:
        c = tcAnchor;
        break;
    case 3:
        c = (keys & csShift) ? tcMoveOneSide : tcMove;
        break;
    case 4:
        // Outside the frame a drag turns it in these two modes only; elsewhere it does nothing.
        c = (FTransformMode == tmRotate || FTransformMode == tmFreeTransform) ? tcRotate : tcDoNothing;
        break;
    default:
        break;
    }
    // Only plain scaling is made proportional; tcScaleAnchor passes through unchanged even when
    // the flag is set.
    if (c == tcScale && FForceScaleProportionally) c = tcScaleProportionally;
    return c;
}

// The stored command is read again at each step, so calling this during a drag changes what the
// next transform call does.
void TSelectTransform::SetTransformCommand(eCommandShiftType shift) {
    FTransformCommand = GetTransformCommand(shift);
}

// Direction from q to p in radians. Coincident points give 0 rather than a failure, so a press
// exactly on the anchor still starts a drag; NaN coordinates fail and leave angle unchanged.
bool TSelectTransform::getAngle(float& angle, const sFPos& p, const sFPos& q) {
    const float a = std::atan2(p.y - q.y, p.x - q.x);
    if (!std::isfinite(a)) return false;
    angle = a;
    return true;
}

bool TSelectTransform::getAngle(float& angle, const sFPos& p) const {
    return getAngle(angle, p, FViewPoints[mtAnchor]);
}

// The sign is reversed against getAngle: with m1 at (10,10) and m2 at (0,0) the result is minus a
// quarter of pi. The range check keeps the indices within the point array.
bool TSelectTransform::getCurAngle(eMarkerType m1, eMarkerType m2, float& angle) const {
    if (m1 < mtTopLeft || m1 > mtCenter || m2 < mtTopLeft || m2 > mtCenter) return false;
    float a;
    if (!getAngle(a, FViewPoints[size_t(m1)], FViewPoints[size_t(m2)])) return false;
    angle = -a;
    return true;
}

bool TSelectTransform::getMarkerPoints(eMarkerType m, sFPos& p) const {
    if (m < mtTopLeft || m > mtCenter) return false;
    p = FViewPoints[size_t(m)];
    return true;
}

// The union of the starting frame and the current view corners, so it covers both the place the
// frame left and the place it reached. Two opposite corners describe the starting frame, which
// relies on that frame being upright.
void TSelectTransform::getAllUpdateRect(sRect& r) const {
    float x0 = std::min(FFirstPoints[mtTopLeft].x, FFirstPoints[mtBottomRight].x);
    float y0 = std::min(FFirstPoints[mtTopLeft].y, FFirstPoints[mtBottomRight].y);
    float x1 = std::max(FFirstPoints[mtTopLeft].x, FFirstPoints[mtBottomRight].x);
    float y1 = std::max(FFirstPoints[mtTopLeft].y, FFirstPoints[mtBottomRight].y);
    for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) {
        const sFPos& p = FViewPoints[size_t(i)];
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    r = {roundHalfAway(x0), roundHalfAway(y0), roundHalfAway(x1), roundHalfAway(y1)};
}

// For an unturned frame the view points are themselves the frame's points. Once it is turned, the
// start must come from FTransPoints, because offsets are then measured in the frame's own axes.
void TSelectTransform::saveTransStartPoints() {
    FDragStartTransPoints = FFrameAngle != 0 ? FTransPoints : FViewPoints;
}

// The first point is where the top and bottom edges meet, the second where the right and left
// edges meet. For parallel edges, as in a rectangle, the flag is false and the point keeps its old
// value, so the flag must be read first.
void TSelectTransform::calcVanishingPoints() {
    const TStdTransformPoints& t = FTransPoints;
    FHasVanishingPoint1 = transformLineIntersection(FVanishingPoint1, t[mtTopLeft], t[mtTopRight],
                                                    t[mtBottomLeft], t[mtBottomRight]);
    FHasVanishingPoint2 = transformLineIntersection(FVanishingPoint2, t[mtTopRight], t[mtBottomRight],
                                                    t[mtTopLeft], t[mtBottomLeft]);
}

// Must precede the moves of a drag. It clears the running offsets and the running turn, which
// dragEnd has already folded into FFrameAngle. If no angle can be found it returns before changing
// any state.
void TSelectTransform::dragStart(const sFPos& p) {
    float angle;
    if (!getAngle(angle, p)) return;
    FLastAngle = angle;
    FDragStartPos = FLastDragPos = p;
    FMoveDx = FMoveDy = 0;
    FRotateAngle = 0;
    saveTransStartPoints();
    calcVanishingPoints();
}

void TSelectTransform::transform(const sFPos& p) {
    FModify = true;
    if (p == FLastDragPos || FTransformCommand == tcDoNothing) return;
    float dx = p.x - FLastDragPos.x, dy = p.y - FLastDragPos.y;
    if (FFrameAngle != 0 && worksInFrameAxes(FTransformCommand)) {
        // Turns the pointer step back into frame axes. With the frame at a quarter turn, a step of
        // (0,10) in the view becomes (10,0) along the frame's own x axis.
        const float cs = std::cos(-FFrameAngle), sn = std::sin(-FFrameAngle);
        const float rx = cs * dx - sn * dy, ry = sn * dx + cs * dy;
        dx = rx;
        dy = ry;
    }
    // The sums keep their fractions and are truncated only in runStep, so slow drags are not lost:
    // four steps of 0.3 add up to 1.2 and yield a whole pixel.
    FMoveDx += dx;
    FMoveDy += dy;
    runStep(p);
}

// Repeats the step at the last position with the offsets gathered so far, so a changed command
// takes effect without any pointer movement.
void TSelectTransform::transform() {
    runStep(FLastDragPos);
}

void TSelectTransform::runStep(const sFPos& p) {
    float dx = float(Trunc(FMoveDx)), dy = float(Trunc(FMoveDy));
    if (FTransformCommand == tcMoveOneSide) {
        // The larger offset wins and a tie goes to the vertical: (5,-5) becomes (0,-5).
        if (std::fabs(dx) > std::fabs(dy))
            dy = 0;
        else
            dx = 0;
    }
    bool paramOk = true;
    switch (FTransformCommand) {
    case tcMove:
    case tcMoveOneSide:
        Move(dx, dy);
        break;
    case tcAnchor:
        MoveAnchor(p);
        break;
    case tcRotate: {
        float angle;
        if (getAngle(angle, p)) {
            // Turns add up step by step. When the pointer crosses the half-turn line, from 3.1 to
            // -3.1, the raw difference is -6.2; wrapping makes it about 0.08, a small turn onward
            // instead of nearly a full one back.
            FRotateAngle = wrapAngle(FRotateAngle + (angle - FLastAngle));
            FLastAngle = angle;
            FIsSimpleTrans = false;
        } else {
            paramOk = false;
        }
        break;
    }
    case tcScale:
        Scale(dx, dy);
        break;
    case tcScaleProportionally:
        ScaleProportionally(dx, dy);
        break;
    case tcScaleAnchor:
        ScaleAnchor(dx, dy);
        break;
    case tcScaleAnchorProportionally:
        ScaleAnchorProportionally(dx, dy);
        break;
    case tcSkew:
        Skew(dx, dy);
        break;
    case tcSkewSymmetry:
        SkewSymmetry(dx, dy);
        break;
    case tcSkewAnchor:
        SkewAnchor(dx, dy);
        break;
    case tcPerspective:
        Perspective(dx, dy);
        break;
    case tcDistort:
        Distort(dx, dy);
        break;
    case tcDistortSymmetry:
        DistortSymmetry(dx, dy);
        break;
    case tcDistortAnchor:
        DistortAnchor(dx, dy);
        break;
    case tcDoNothing:
        break;
    }
    // The view must be rebuilt before the parameters, since the scale is measured on FViewPoints.
    updateViewPoints();
    if (paramOk) calcTransformParam();
    FLastDragPos = p;
    FPosCalculated = false;
}

// Derives the view from FTransPoints in two turns: by FFrameAngle about FDatumPos, then, while
// rotating, by FRotateAngle about the anchor. The centres can differ, so the order must not be
// swapped. Moving the anchor leaves the corners alone.
void TSelectTransform::updateViewPoints() {
    const eTransformCommand cmd = FTransformCommand;
    if (cmd != tcAnchor) {
        // The anchor is kept in view coordinates; copying the whole array would overwrite it, so
        // it is saved and put back.
        const sFPos anchor = FViewPoints[mtAnchor];
        FViewPoints = FTransPoints;
        FViewPoints[mtAnchor] = anchor;
        if (FFrameAngle != 0 || FRotateAngle != 0) {
            if (FFrameAngle != 0) {
                rotateCorners(FViewPoints, FDatumPos, FFrameAngle);
                // Midpoints come before the centre here and below, because quadCentre reads them.
                updateMidpoints(FViewPoints);
                FViewPoints[mtCenter] = quadCentre(FViewPoints);
            }
            if (cmd == tcRotate && FRotateAngle != 0) {
                rotateCorners(FViewPoints, FViewPoints[mtAnchor], FRotateAngle);
                updateMidpoints(FViewPoints);
                FViewPoints[mtCenter] = quadCentre(FViewPoints);
            }
        }
    }

    if (!FIsMovedAnchor && FMarkerTypeOnAnchor == mtCenter) {
        // An anchor the user has not moved follows the centre. Under tcRotate it is the pivot and
        // must hold still; tcScaleAnchor also leaves it in place.
        if (cmd != tcRotate && cmd != tcScaleAnchor) FViewPoints[mtAnchor] = FViewPoints[mtCenter];
    } else if (FIsMovedAnchor && FMarkerTypeOnAnchor != mtNone && markerClass(FMarkerTypeNow) == 1) {
        // While an edge marker is in use, an anchor attached to a marker goes along with it.
        // Rotation takes the stored pivot instead.
        FViewPoints[mtAnchor] =
            cmd == tcRotate ? FTransPoints[mtAnchor] : FViewPoints[size_t(FMarkerTypeOnAnchor)];
    }
    // Stored before the snapping below, so this copy keeps its fraction.
    FTransPoints[mtAnchor] = FViewPoints[mtAnchor];

    // Only the view is snapped. The corners in FTransPoints stay exact, so rounding does not build
    // up from step to step.
    for (sFPos& v : FViewPoints) {
        v.x = snapToWhole(v.x);
        v.y = snapToWhole(v.y);
    }
}

void TSelectTransform::dragEnd() {
    FMoveDx = FMoveDy = 0;
    const sFPos corners[4] = {FViewPoints[mtTopLeft], FViewPoints[mtTopRight], FViewPoints[mtBottomRight],
                              FViewPoints[mtBottomLeft]};
    // The bounds are taken from the view corners, so the box encloses the frame as turned.
    FLastUdtBox = rectToBox(roundedBounds(corners));
    // The finished turn becomes part of the frame's angle, wrapped again: 170 degrees plus 20 is
    // kept as -170.
    FFrameAngle = wrapAngle(FFrameAngle + FRotateAngle);
    // A turn about the centre leaves the frame's centre where it was.
    if (!(FMarkerTypeOnAnchor == mtCenter && FTransformCommand == tcRotate)) {
        // Re-centre the frame's own points on the new rotation centre, so
        // that the view derived at the next step equals the present view.
        FDatumPos = FViewPoints[mtCenter];
        const float ox = FDatumPos.x - FLastDatumPos.x, oy = FDatumPos.y - FLastDatumPos.y;
        for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) {
            FTransPoints[size_t(i)].x += ox;
            FTransPoints[size_t(i)].y += oy;
        }
        updateMidpoints(FTransPoints);
        FTransPoints[mtCenter] = quadCentre(FTransPoints);
    }
    calcVanishingPoints();
    FLastDatumPos = FViewPoints[mtCenter];
    FPosCalculated = false;
}

// FIsMovedAnchor and FMarkerTypeOnAnchor are set together, as updateViewPoints and setTransformOfs
// read them as a pair. Moved with mtNone means a free anchor; moved with a marker means attached
// to it.
void TSelectTransform::MoveAnchor(const sFPos& p) {
    FViewPoints[mtAnchor] = p;
    FMarkerTypeOnAnchor = mtNone;
    FIsMovedAnchor = true;
    // The centre is tried before the other markers. Snapping to it clears the moved flag, so the
    // anchor follows the centre again as if it had never been dragged.
    if (hitMarker(FViewPoints[mtCenter], p, kAnchorSnapRadius)) {
        FViewPoints[mtAnchor] = FViewPoints[mtCenter];
        FMarkerTypeOnAnchor = mtCenter;
        FIsMovedAnchor = false;
        return;
    }
    for (int32_t m = mtTopLeft; m <= mtLeft; ++m) {
        if (hitMarker(FViewPoints[size_t(m)], p, kAnchorSnapRadius)) {
            FViewPoints[mtAnchor] = FViewPoints[size_t(m)];
            FMarkerTypeOnAnchor = eMarkerType(m);
            return;
        }
    }
}

// Shifts only the view corners. Those in FTransPoints get the same offset in the dragEnd that
// follows, from the distance between the new centre and FLastDatumPos, so that call must not be
// left out.
void TSelectTransform::setTransformOfs(const TPoint& ofs) {
    // Read before the corners move; the test below needs it to tell whether the anchor sat on the
    // centre.
    const sFPos oldCentre = FViewPoints[mtCenter];
    for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) {
        FViewPoints[size_t(i)].x += float(ofs.x);
        FViewPoints[size_t(i)].y += float(ofs.y);
    }
    updateMidpoints(FViewPoints);
    FViewPoints[mtCenter] = quadCentre(FViewPoints);
    if (FIsMovedAnchor) {
        // An attached anchor goes with its marker, while a freely placed one stays where it is.
        if (FMarkerTypeOnAnchor != mtNone) FViewPoints[mtAnchor] = FViewPoints[size_t(FMarkerTypeOnAnchor)];
    } else if (FViewPoints[mtAnchor] == oldCentre) {
        FViewPoints[mtAnchor] = FViewPoints[mtCenter];
    }
    FTransPoints[mtAnchor] = FViewPoints[mtAnchor];
    // The nudge is a step of its own: the release that follows must neither
    // take it for a turn nor fold the last drag's turn in a second time.
    FTransformCommand = tcDoNothing;
    FRotateAngle = 0;
    FMoveDx = FMoveDy = 0;
    FModify = true;
}

// Mirrors the view corners about the anchor: with the anchor at x = 50, a corner at 20 goes to 80.
// Each marker keeps its corner, so after a horizontal flip mtTopLeft can lie on the right.
void TSelectTransform::flip(bool horizontal) {
    const sFPos a = FViewPoints[mtAnchor];
    for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) {
        sFPos& p = FViewPoints[size_t(i)];
        if (horizontal)
            p.x = 2 * a.x - p.x;
        else
            p.y = 2 * a.y - p.y;
    }
    updateMidpoints(FViewPoints);
    // Works backwards from the view by undoing the frame's turn about FDatumPos, the inverse of
    // what updateViewPoints does. Without it the next step would rebuild the unflipped corners.
    for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i)
        FTransPoints[size_t(i)] = FFrameAngle != 0 ? rotated(FViewPoints[size_t(i)], FDatumPos, -FFrameAngle)
                                                   : FViewPoints[size_t(i)];
    updateMidpoints(FTransPoints);
    FPosCalculated = false;
    FModify = true;
}

void TSelectTransform::flipHorizontal() {
    flip(true);
}

void TSelectTransform::flipVertical() {
    flip(false);
}

// Updates the angle after a rotation and the percentages after a scale; other commands leave the
// previous values standing.
void TSelectTransform::calcTransformParam() {
    if (FTransformCommand == tcRotate) {
        FLastOptAngle = FFrameAngle + FRotateAngle;
        return;
    }
    if (!isScaleCommand(FTransformCommand)) return;
    TStdTransformPoints p = FViewPoints;
    // Undoing the turn lets the extents be measured along the frame's own axes. The choice of
    // pivot only shifts the corners and does not affect their distances.
    if (FFrameAngle != 0) rotateCorners(p, FViewPoints[mtAnchor], -FFrameAngle);
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int32_t i = 1; i <= mtBottomLeft; ++i) {
        x0 = std::min(x0, p[size_t(i)].x);
        x1 = std::max(x1, p[size_t(i)].x);
        y0 = std::min(y0, p[size_t(i)].y);
        y1 = std::max(y1, p[size_t(i)].y);
    }
    // Gives a percentage cut down to tenths: a third of the first width yields 333 and then 33.3.
    // The extents are never negative, so a mirrored frame still shows a positive scale. A first
    // width of zero leaves the old value and avoids the division.
    if (FFirstWidth > 0) FScaleW = std::floor((x1 - x0) / float(FFirstWidth) * 1000) * 0.1f;
    if (FFirstHeight > 0) FScaleH = std::floor((y1 - y0) / float(FFirstHeight) * 1000) * 0.1f;
}
