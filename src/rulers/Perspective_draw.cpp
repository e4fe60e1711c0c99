// The perspective ruler in the document window's overlay: the eye level,
// the perspective lines to the border, the grid and the handles.
#include <cmath>

#include "image/TrueCnvs.h"
#include "image/drawPrims.h"
#include "rulers/Perspective.h"
#include "rulers/perspectiveGeom.h"
#include "rulers/perspectiveView.h"
#include "rulers/rulerDraw.h"

using namespace persview;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu, kWallHandle = 0xFFFCA23Cu, kGrey = 0xFF888888u;

// The top byte of the colour is passed on separately as the opacity, so 0x80FF0000 draws red at
// 128 of 255.
void line(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour) {
    drawOverlayLine(dst, p, q, colour, colour >> 24);
}

// Truncates towards zero, so 0.7 and -0.7 both give 0. Callers must first reject non-finite and
// huge coordinates, because converting a float outside the int32_t range is undefined.
sPos whole(const sFPos& p) {
    return {static_cast<int32_t>(std::trunc(p.x)), static_cast<int32_t>(std::trunc(p.y))};
}

// A disc inscribed in the square of half side r around c, outlined in black.
void handle(TMTC& dst, const sFPos& at, int32_t r, bool active, uint32_t fill) {
    // Beyond 1e9 the point is skipped rather than clamped; the bound also leaves room to add or
    // subtract the radius without overflowing int32_t.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.x) > 1e9f || std::fabs(at.y) > 1e9f)
        return;
    const sPos c = whole(at);
    // An active handle ignores the fill it was given and grows by 2 on each side: radius 5 becomes
    // 7.
    if (active) {
        r += 2;
        fill = kRed;
    }
    const sBox box{c.x - r, c.y - r, 2 * r, 2 * r};
    // Fill first, outline second, so that the disc does not cover its own border.
    drawCircle(dst, box, fill, true);
    drawCircle(dst, box, kBlack, false);
}

void dottedHandle(TMTC& dst, const sFPos& at, int32_t r, bool active) {
    handle(dst, at, r, active, kWhite);
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.x) > 1e9f || std::fabs(at.y) > 1e9f)
        return;
    const sPos c = whole(at);
    // Derived from the radius passed in, not the enlarged one, so the dot keeps its size when the
    // handle is active: 7 gives 3 either way. The radius must be above 4.
    const int32_t d = r - 4;
    drawCircle(dst, sBox{c.x - d, c.y - d, 2 * d, 2 * d}, kBlack, true);
}

// The circle the rotation handles travel on: half as opaque unless one of
// them is being used.
void rotationCircle(TMTC& dst, const sFPos& at, uint32_t colour, bool active) {
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.x) > 1e9f || std::fabs(at.y) > 1e9f)
        return;
    const sPos c = whole(at);
    const int32_t r = static_cast<int32_t>(kRotDistance);
    // Only the alpha byte is halved, rounding down: 0xFF becomes 0x7F.
    if (!active) colour = (colour & 0x00FFFFFFu) | (((colour >> 24) >> 1) << 24);
    drawCircle(dst, sBox{c.x - r, c.y - r, 2 * r, 2 * r}, colour, false);
}

// ctx must be the TMTC that drawPers hands to gridLines together with this function.
void sinkToOverlay(void* ctx, const sFPos& p, const sFPos& q, uint32_t colour) {
    line(*static_cast<TMTC*>(ctx), p, q, colour);
}

} // namespace

float TPerspectiveData::viewAngle(float theta) const {
    float a = theta - FCanvasViewRad;
    if (FCanvasFlipHorizon) a = static_cast<float>(persgeom::kPi - a);
    return a;
}

void TPerspectiveData::drawPers(TMTC& dst, float viewRad, float viewScale, bool viewFlip, bool isShowCp) {
    // Stored before the early return, so the view state is updated even when nothing can be drawn;
    // viewAngle and gridLines below read it.
    setCanvasView(viewRad, viewScale, viewFlip);
    if (!dst.isEnable()) return;
    const float W = static_cast<float>(dst.m_dwWidth), H = static_cast<float>(dst.m_dwHeight);

    const SPersLineData& eye = FViewEyeLevel;
    if (eye.visible) {
        const float x0 = eye.movePoint.pos.x, y0 = eye.movePoint.pos.y;
        const float a = viewAngle(eye.angle);
        const sFPos levelFrom{0, y0}, levelTo{W - 1, y0};
        if (viewRad == 0 && eye.angle == 0) {
            line(dst, levelFrom, levelTo, eye.color);
        } else if (x0 + kRotDistance * std::cos(a) == x0) {
            line(dst, {x0, 0}, {x0, H - 1}, eye.color);
        } else {
            const float t = std::tan(a);
            if (t != 0) {
                // The line is y = x * t + b, with b its height at the left border. For x0 = 300,
                // y0 = 100 and t = 1, b is -200, so it starts on the top edge at (200, 0).
                const float b = y0 - x0 * t;
                const sFPos from = b <= 0 ? sFPos{-b / t, 0} : sFPos{0, b};
                const float yR = W * t + b;
                const sFPos to = yR <= H - 1 ? sFPos{W - 1, yR} : sFPos{(H - b) / t, H - 1};
                line(dst, from, to, eye.color);
            } else {
                line(dst, levelFrom, levelTo, eye.color);
            }
        }
    }

    for (size_t i = 0; i < FViewVanishings.size(); ++i) {
        // Drawn before the point's own perspective lines, which therefore lie over the grid.
        if (i < 2) gridLines(static_cast<int32_t>(i), sinkToOverlay, &dst);
        const SVanishingPoint& vp = FViewVanishings[i];
        const sFPos v = vp.vanishingPoint.pos;
        for (const SPersLineData* l : {&vp.persLine1, &vp.persLine2}) {
            if (!l->visible) continue;
            const sFPos q = l->movePoint.pos;
            const float dy = q.y - v.y;
            sFPos end;
            if (dy == 0) {
                end = q.x >= v.x ? sFPos{W, q.y} : sFPos{0, q.y};
            } else {
                // Horizontal change per unit of height, used to extend the line to the top or
                // bottom border. From (100, 50) through (150, 150) with H = 600, k is 0.5 and the
                // end is (375, 600).
                const float k = (q.x - v.x) / dy;
                end = dy > 0 ? sFPos{v.x + (H - v.y) * k, H} : sFPos{v.x - v.y * k, 0};
            }
            line(dst, v, end, l->color);
        }
    }
    if (isShowCp) drawHandles(dst);
}

void TPerspectiveData::drawHandles(TMTC& dst) {
    const SPersLineData& eye = FViewEyeLevel;
    const float eyeView = viewAngle(eye.angle);
    auto rotPair = [&](const SPersLineData& l, float a) {
        // Using either rotation handle highlights both and the circle. Only the flags are read
        // from rotPoint1 and rotPoint2; the positions are worked out from the angle.
        const bool active = l.rotPoint1.isActive || l.rotPoint2.isActive;
        rotationCircle(dst, l.movePoint.pos, l.color, active);
        handle(dst, along(l.movePoint.pos, a, kRotDistance), 3, active, kWhite);
        handle(dst, along(l.movePoint.pos, a, -kRotDistance), 3, active, kWhite);
    };
    if (eye.visible) {
        dottedHandle(dst, eye.movePoint.pos, 7, eye.movePoint.isActive);
        rotPair(eye, eyeView);
    }
    for (const SVanishingPoint& vp : FViewVanishings) {
        // Shown even when both lines of the point are hidden.
        handle(dst, vp.vanishingPoint.pos, 5, vp.vanishingPoint.isActive, kWhite);
        for (const SPersLineData* l : {&vp.persLine1, &vp.persLine2}) {
            if (!l->visible) continue;
            handle(dst, l->movePoint.pos, 4, l->movePoint.isActive, kWhite);
            rotPair(*l, viewAngle(l->angle));
        }
    }
    const SPersGridData& g = FViewGridPoint;
    for (const SControlPoint* p : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4})
        handle(dst, p->pos, 3, p->isActive, kBlue);
    if (g.wall1Visible) handle(dst, g.heightPoint1.pos, 3, g.heightPoint1.isActive, kWallHandle);
    if (g.wall2Visible && vanishingPointCount(rulerType()) != 1)
        handle(dst, g.heightPoint2.pos, 3, g.heightPoint2.isActive, kWallHandle);
    if (g.floorVisible) handle(dst, g.widthPoint.pos, 3, g.widthPoint.isActive, kWhite);

    // Must run before the two level handles are drawn, since it places them from the move points
    // and angles.
    calcRelativeControlPoint();
    handle(dst, g.horizonLevel.pos, 3, g.horizonLevel.isActive, kGrey);
    handle(dst, g.groundLevel.pos, 3, g.groundLevel.isActive, kGrey);
}
