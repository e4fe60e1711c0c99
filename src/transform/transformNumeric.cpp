// Values typed into the tool options turned into the frame, each edit
// ending like a drag.
#include <cmath>
#include <numbers>

#include "transform/selectTransform.h"

namespace {

// A typed shear steeper than this (about 89.4 degrees) would throw the
// corners a hundred frame heights away; it is refused rather than built.
constexpr double kMaxShearTangent = 100;

// The shear of the typed skew angles h and v (radians): the vertical one
// first (the right side rises for a positive v), then the horizontal one
// (the top leans right for a positive h), both in the frame's own axes
// with y down. Its determinant is 1, so it always has an inverse.
struct TShear2 {
    double m[2][2];
    TShear2 operator*(const TShear2& o) const {
        TShear2 r{};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j];
        return r;
    }
    TShear2 inverse() const { return {{{m[1][1], -m[0][1]}, {-m[1][0], m[0][0]}}}; }
};

TShear2 shearOf(float h, float v) {
    const double th = std::tan(double(h)), tv = std::tan(double(v));
    const TShear2 H{{{1, -th}, {0, 1}}}, V{{{1, 0}, {-tv, 1}}};
    return H * V;
}

bool skewTangents(float h, float v, float heldH, float heldV) {
    for (float a : {h, v, heldH, heldV}) {
        if (!std::isfinite(a)) return false;
        const double t = std::tan(double(a));
        if (!std::isfinite(t) || std::fabs(t) > kMaxShearTangent) return false;
    }
    return true;
}

// The anchor in the frame's own axes: a moved anchor of a turned frame is
// turned back about the frame's centre.
sFPos frameAnchor(const TSelectTransform& t) {
    sFPos anchor = t.FTransPoints[mtAnchor];
    if (t.FFrameAngle != 0 && t.FIsMovedAnchor) {
        const sFPos c = t.FTransPoints[mtCenter];
        const float cs = std::cos(-t.FFrameAngle), sn = std::sin(-t.FFrameAngle);
        const float x = anchor.x - c.x, y = anchor.y - c.y;
        anchor = {c.x + (cs * x - sn * y), c.y + (sn * x + cs * y)};
    }
    return anchor;
}

} // namespace

bool TSelectTransform::changeTransformParam(eTransformCommand cmd, float a, float b, float angle) {
    switch (cmd) {
    case tcAnchor:
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        break;
    case tcScale:
        // The percentages scale relative to the present ones; after a frame
        // collapsed below a tenth of a percent they are 0 and would give
        // infinite corners.
        if (!std::isfinite(a) || !std::isfinite(b) || FScaleW == 0 || FScaleH == 0) return false;
        break;
    case tcRotate:
        if (!std::isfinite(angle)) return false;
        break;
    case tcSkew:
        if (!skewTangents(a, b, FDistortionH, FDistortionV)) return false;
        break;
    default:
        return false;
    }

    FModify = true;
    FMoveDx = FMoveDy = 0;
    FRotateAngle = 0;
    saveTransStartPoints();
    calcVanishingPoints();
    FPosCalculated = false;

    switch (cmd) {
    case tcAnchor:
        MoveAnchor({a, b});
        FTransformCommand = tcAnchor;
        break;
    case tcScale: {
        FIsSimpleTrans = false;
        const sFPos anchor = frameAnchor(*this);
        const TStdTransformPoints src = FTransPoints;
        scalePointsAboutAnchor(src, anchor, a, b);
        // The release re-centres the frame's points from this datum; left
        // at the old centre it would shift a turned frame.
        FLastDatumPos = FTransPoints[mtCenter];
        FScaleW = a;
        FScaleH = b;
        FTransformCommand = tcScale;
        break;
    }
    case tcRotate: {
        constexpr float kPi = std::numbers::pi_v<float>;
        float step = angle - FLastOptAngle;
        if (step > kPi)
            step -= 2 * kPi;
        else if (step < -kPi)
            step += 2 * kPi;
        FRotateAngle = step;
        FLastOptAngle = angle;
        FIsSimpleTrans = false;
        FTransformCommand = tcRotate;
        break;
    }
    case tcSkew: {
        FIsSimpleTrans = false;
        const sFPos anchor = frameAnchor(*this);
        const TStdTransformPoints src = FTransPoints;
        // The typed angles are absolute, like the scale and the rotation:
        // the shear held so far is taken back and the new one put on, both
        // about the anchor in the frame's own axes.
        const TShear2 step = shearOf(a, b) * shearOf(FDistortionH, FDistortionV).inverse();
        for (int32_t i = mtTopLeft; i <= mtBottomLeft; ++i) {
            const sFPos& p = src[size_t(i)];
            const double x = double(p.x) - anchor.x, y = double(p.y) - anchor.y;
            FTransPoints[size_t(i)] = {float(anchor.x + step.m[0][0] * x + step.m[0][1] * y),
                                       float(anchor.y + step.m[1][0] * x + step.m[1][1] * y)};
        }
        updateMidpoints(FTransPoints);
        FTransPoints[mtCenter] = quadCentre(FTransPoints);
        FLastDatumPos = FTransPoints[mtCenter];
        FDistortionH = a;
        FDistortionV = b;
        FTransformCommand = tcSkew;
        break;
    }
    default:
        break;
    }
    updateViewPoints();
    dragEnd();
    return true;
}
