// Values typed into the tool options turned into the frame, each edit
// ending like a drag.
#include <cmath>
#include <numbers>

#include "transform/selectTransform.h"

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
        sFPos anchor = FTransPoints[mtAnchor];
        if (FFrameAngle != 0 && FIsMovedAnchor) {
            const sFPos c = FTransPoints[mtCenter];
            const float cs = std::cos(-FFrameAngle), sn = std::sin(-FFrameAngle);
            const float x = anchor.x - c.x, y = anchor.y - c.y;
            anchor = {c.x + (cs * x - sn * y), c.y + (sn * x + cs * y)};
        }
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
    case tcSkew:
        // No field edits the shear, so the frame stays as it is.
        FIsSimpleTrans = false;
        FTransformCommand = tcSkew;
        break;
    default:
        break;
    }
    updateViewPoints();
    dragEnd();
    return true;
}
