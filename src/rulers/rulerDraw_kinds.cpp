// The overlay drawing of the parallel, radial and ellipse rulers, and the
// ellipse's handle hit test.
#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/drawPrims.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerDraw.h"

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr float kLimit = 2147483648.0f;

uint32_t alphaOf(uint32_t colour) {
    return colour >> 24;
}

// The crossing of the line p, p + dir with the vertical x = X or the
// horizontal y = Y.
bool crossVertical(sFPos& out, const sFPos& p, const sFPos& q, float X) {
    return lineIntersection(out, p, q, sFPos{X, 0}, sFPos{X, 1}, kLimit);
}
bool crossHorizontal(sFPos& out, const sFPos& p, const sFPos& q, float Y) {
    return lineIntersection(out, p, q, sFPos{0, Y}, sFPos{1, Y}, kLimit);
}

// A step along an edge below half a pixel means a spacing that rounds to
// nothing (0 from a damaged record): only the central line is drawn then.
constexpr float kMinStep = 0.5f;

// One family of parallel lines at view angle a through the overlay's centre.
void drawFamily(TMTC& dst, float a, uint16_t space, uint32_t colour) {
    const float W = static_cast<float>(dst.m_dwWidth), H = static_cast<float>(dst.m_dwHeight);
    const uint32_t alpha = alphaOf(colour);
    const sFPos c{W / 2, H / 2};
    const sFPos dir{c.x + std::cos(a), c.y + std::sin(a)};
    sFPos p1{0, 0}, p2{0, 0}, e, left{0, 0};
    const bool hasLeft = crossVertical(left, c, dir, 0);
    bool p1OnTop = false;
    if (hasLeft && left.y >= 0 && left.y <= H - 1) {
        p1 = {0, left.y};
    } else {
        p1 = crossHorizontal(e, c, dir, 0) ? e : sFPos{0, 0};
        p1.y = 0;
        p1OnTop = true;
    }
    bool p2OnRight = false;
    if (crossVertical(e, c, dir, W - 1) && e.y >= 0 && e.y <= H - 1) {
        p2 = {W - 1, e.y};
        p2OnRight = true;
    } else {
        p2 = crossHorizontal(e, c, dir, H - 1) ? e : sFPos{0, 0};
        p2.y = H - 1;
    }
    // A line rising to the right through a corner's neighbourhood can meet
    // the left edge just below the last row (the centre is W/2, H/2, the
    // edges W - 1 and H - 1) and the right edge inside: its ends would then
    // lie on the top and the right edge, and the field would come out
    // upright. Its left crossing keeps the ends on opposite edges.
    if (p1OnTop && p2OnRight && hasLeft) p1 = {0, left.y};
    TOverlayLineBatch lines(dst, colour, alpha);
    lines.add(p1, p2);
    if (space == 0) return;

    sFPos o{W / 2, H / 2 - space};
    rotatePoint(o, c, a);
    const sFPos odir{o.x + std::cos(a), o.y + std::sin(a)};
    const bool topToBottom = p1.x != 0;
    sFPos q1{0, 0};
    if (topToBottom) {
        if (!crossHorizontal(q1, o, odir, 0)) q1 = {0, 0};
    } else if (!crossVertical(q1, o, odir, 0)) {
        q1 = {0, 0};
    }
    const float step = topToBottom ? std::fabs(p1.x - q1.x) : std::fabs(p1.y - q1.y);
    if (!(step >= kMinStep) || !std::isfinite(step)) return;
    if (topToBottom) {
        for (int32_t k = 1;; ++k) {
            const float x1 = p1.x - k * step, x2 = p2.x - k * step;
            if (x1 <= 0 && x2 <= 0) break;
            lines.add({x1, 0}, {x2, H - 1});
        }
        for (int32_t k = 1;; ++k) {
            const float x1 = p1.x + k * step, x2 = p2.x + k * step;
            if (x1 >= W - 1 && x2 >= W - 1) break;
            lines.add({x1, 0}, {x2, H - 1});
        }
    } else {
        for (int32_t k = 1;; ++k) {
            const float y1 = p1.y - k * step, y2 = p2.y - k * step;
            if (y1 <= 0 && y2 <= 0) break;
            lines.add({0, y1}, {W - 1, y2});
        }
        for (int32_t k = 1;; ++k) {
            const float y1 = p1.y + k * step, y2 = p2.y + k * step;
            if (y1 >= H - 1 && y2 >= H - 1) break;
            lines.add({0, y1}, {W - 1, y2});
        }
    }
}

// Lines on whole rows (or columns) space apart, one through the middle row;
// from start while below limit. Spacing 0 gives the middle line alone.
void drawRows(TMTC& dst, int32_t start, int32_t limit, uint16_t space, bool vertical, uint32_t colour) {
    const float W = static_cast<float>(dst.m_dwWidth), H = static_cast<float>(dst.m_dwHeight);
    auto line = [&](int32_t v) {
        const float f = static_cast<float>(v);
        if (vertical)
            drawOverlayLine(dst, {f, 0}, {f, H - 1}, colour, alphaOf(colour));
        else
            drawOverlayLine(dst, {0, f}, {W - 1, f}, colour, alphaOf(colour));
    };
    if (space == 0) {
        line(start);
        return;
    }
    for (int64_t v = start; v < limit; v += space) line(static_cast<int32_t>(v));
}

} // namespace

void TParallelData::drawRuler(TMTC& dst, float viewRad, float /*viewScale*/, bool viewFlip,
                              bool isEditing) const {
    if (!FVisible || !dst.isEnable()) return;
    const SParallelData& R = isEditing ? FTmpRulerData : FRulerData;
    const int32_t W = dst.m_dwWidth, H = dst.m_dwHeight;
    const int64_t d = Trunc(static_cast<long double>(R.angle) * 180 / kPiL);
    const bool level = d == 0 || d == 180 || d == -180, upright = d == 90 || d == -90;
    if (viewRad == 0 && R.snapWay != proWay3 && (level || upright)) {
        // Whole rows and columns: the common case of an unturned view.
        const int32_t sp = R.space;
        auto firstOf = [sp](int32_t side, bool keepZero) {
            if (sp == 0) return side / 2;
            const int32_t v = (side / 2) % sp;
            return v == 0 && !keepZero ? sp : v;
        };
        if (R.snapWay == proWay1) {
            if (level)
                drawRows(dst, firstOf(H, false), H - 1, R.space, false, R.color);
            else
                drawRows(dst, firstOf(W, false), W - 1, R.space, true, R.color);
        } else {
            drawRows(dst, firstOf(H, false), H - 1, R.space, false, R.color);
            drawRows(dst, firstOf(W, true), W - 1, R.space, true, R.color);
        }
        return;
    }
    float a = R.angle - viewRad;
    if (viewFlip) a = static_cast<float>(kPiL - a);
    drawFamily(dst, a, R.space, R.color);
    if (R.snapWay == proWay2) {
        drawFamily(dst, static_cast<float>(a + kPiL / 2), R.space, R.color);
    } else if (R.snapWay == proWay3) {
        drawFamily(dst, a + 1.0471976f, R.space, R.color);
        drawFamily(dst, a + 2.0943952f, R.space, R.color);
    }
}

void TRadiantData::drawRuler(TMTC& dst, const sFPos& pos, float viewRad, float /*viewScale*/, bool viewFlip,
                             bool isEditing) const {
    if (!FVisible || !dst.isEnable()) return;
    const SRadiantData& R = isEditing ? FTmpRulerData : FRulerData;
    const uint32_t alpha = alphaOf(R.color);
    drawOverlayLine(dst, {pos.x - 5, pos.y}, {pos.x + 5, pos.y}, R.color, alpha);
    drawOverlayLine(dst, {pos.x, pos.y - 5}, {pos.x, pos.y + 5}, R.color, alpha);
    // A damaged record's spacing of 0 would never leave the loop: the cross
    // alone stands for it.
    if (R.space == 0) return;
    const float W = static_cast<float>(dst.m_dwWidth), H = static_cast<float>(dst.m_dwHeight);
    const float viewDeg = static_cast<float>(viewRad * 180 / kPiL);
    for (float theta = 0; theta < 360; theta += R.space) {
        float d = theta - viewDeg;
        if (viewFlip) d = 180 - d;
        if (d > 180)
            d -= 360;
        else if (d < -180)
            d += 360;
        const float t = static_cast<float>(d * kPiL / 180);
        const sFPos s{pos.x + 20 * std::cos(t), pos.y + 20 * std::sin(t)};
        // The borders the ray leaves the view through, by its quadrant.
        float X, Y;
        bool beyond;
        if (d >= 0 && d < 90) {
            X = W, Y = H, beyond = s.x >= W && s.y >= H;
        } else if (d >= 90 && d <= 180) {
            X = 0, Y = H, beyond = s.x <= 0 && s.y >= H;
        } else if (d > -90 && d < 0) {
            X = W, Y = 0, beyond = s.x >= W && s.y <= 0;
        } else {
            X = 0, Y = 0, beyond = s.x <= 0 && s.y <= 0;
        }
        if (beyond) continue;
        sFPos end;
        if (!(crossVertical(end, pos, s, X) && end.y < H) && !crossHorizontal(end, pos, s, Y)) continue;
        drawOverlayLine(dst, s, end, R.color, alpha);
    }
}

namespace {

// The centre cross's half length in view pixels: it grows with the zoom up
// to 20 and never shrinks below one pixel.
float crossSize(float viewScale) {
    float s = 10 * viewScale;
    if (s > 20) s = 20;
    if (s <= 1) s = 1;
    return s;
}

int32_t half(float v) {
    return static_cast<int32_t>(Trunc(v + 0.5f));
}

} // namespace

void TCircleRulerData::drawRuler(TMTC& dst, float viewRad, float viewScale, bool viewFlip, bool editRuler,
                                 bool showCp) {
    if (!dst.isEnable()) return;
    const SCircleRulerData& E = editRuler ? FTmpRulerData : FRulerData;
    const uint32_t D = editRuler ? FTmpDens : FDens;
    const float W = static_cast<float>(dst.m_dwWidth), H = static_cast<float>(dst.m_dwHeight);
    const sFPos c = FViewRulerData.ctrlCenter.pos;
    const float rx = E.radius.x * viewScale, ry = E.radius.y * viewScale;
    float a = E.angle - viewRad;
    if (viewFlip) a = static_cast<float>(kPiL - a);
    normalizeAngle(a);
    const float ca = std::cos(a), sa = std::sin(a);
    for (int32_t i = 0; i < kCirclePoints; ++i) {
        float t = static_cast<float>(i * 0.3515625L * kPiL / 180);
        normalizeAngle(t);
        const float ex = rx * std::cos(t), ey = ry * std::sin(t);
        FEllipsePoints[i] = {c.x + ex * ca - ey * sa, c.y + ex * sa + ey * ca};
    }
    auto inView = [W, H](const sFPos& p) { return p.x >= 0 && p.x <= W - 1 && p.y >= 0 && p.y <= H - 1; };
    for (int32_t i = 0; i < kCirclePoints; ++i) {
        const sFPos& p = FEllipsePoints[i];
        const sFPos& q = FEllipsePoints[(i + 1) % kCirclePoints];
        if (inView(p) || inView(q)) drawOverlayLineNoClip(dst, p, q, E.color, D);
    }
    const float s = crossSize(viewScale);
    for (float b : {a, static_cast<float>(a + kPiL / 2)}) {
        const float dx = s * std::cos(b), dy = s * std::sin(b);
        drawOverlayLineNoClip(dst, {c.x - dx, c.y - dy}, {c.x + dx, c.y + dy}, E.color, D);
    }
    if (!showCp) return;
    const SControlPoint* view[] = {&FViewRulerData.ctrlTop, &FViewRulerData.ctrlBottom,
                                   &FViewRulerData.ctrlRight, &FViewRulerData.ctrlLeft};
    const bool active[] = {FTmpRulerData.ctrlTop.isActive, FTmpRulerData.ctrlBottom.isActive,
                           FTmpRulerData.ctrlRight.isActive, FTmpRulerData.ctrlLeft.isActive};
    for (int32_t k = 0; k < 4; ++k) {
        // A handle zoomed beyond any window cannot show, and its box would
        // not fit the circle routine's coordinates.
        const sFPos& at = view[k]->pos;
        if (!(std::fabs(at.x) < 1e9f) || !(std::fabs(at.y) < 1e9f)) continue;
        const int32_t x = half(at.x), y = half(at.y);
        if (active[k]) {
            drawCircle(dst, sBox{x - 5, y - 5, 10, 10}, 0xFFFF0000u, true);
            drawCircle(dst, sBox{x - 6, y - 6, 12, 12}, 0xFF000000u, false);
        } else {
            drawCircle(dst, sBox{x - 4, y - 4, 8, 8}, 0xFFFFFFFFu, true);
            drawCircle(dst, sBox{x - 5, y - 5, 10, 10}, 0xFF000000u, false);
        }
    }
}

bool TCircleRulerData::isInsideControlPoints(const TPoint& viewPos, float viewScale) {
    SControlPoint* committed[] = {&FRulerData.ctrlCenter, &FRulerData.ctrlTop, &FRulerData.ctrlBottom,
                                  &FRulerData.ctrlRight, &FRulerData.ctrlLeft};
    for (SControlPoint* p : committed) p->isActive = false;
    auto hit = [&viewPos](const sFPos& p, float r) {
        const float px = static_cast<float>(half(p.x)), py = static_cast<float>(half(p.y));
        const int64_t x0 = Trunc(px - r + 0.5f), y0 = Trunc(py - r + 0.5f);
        const int64_t x1 = Trunc(px + r + 0.5f), y1 = Trunc(py + r + 0.5f);
        return viewPos.x >= x0 && viewPos.x < x1 && viewPos.y >= y0 && viewPos.y < y1;
    };
    const SControlPoint* view[] = {&FViewRulerData.ctrlTop, &FViewRulerData.ctrlBottom,
                                   &FViewRulerData.ctrlRight, &FViewRulerData.ctrlLeft};
    bool found = false;
    for (int32_t k = 0; k < 4 && !found; ++k) {
        if (hit(view[k]->pos, 5)) {
            committed[k + 1]->isActive = true;
            found = true;
        }
    }
    if (!found && hit(FViewRulerData.ctrlCenter.pos, crossSize(viewScale) + 1)) {
        FRulerData.ctrlCenter.isActive = true;
        found = true;
    }
    FTmpRulerData.ctrlCenter.isActive = FRulerData.ctrlCenter.isActive;
    FTmpRulerData.ctrlTop.isActive = FRulerData.ctrlTop.isActive;
    FTmpRulerData.ctrlBottom.isActive = FRulerData.ctrlBottom.isActive;
    FTmpRulerData.ctrlRight.isActive = FRulerData.ctrlRight.isActive;
    FTmpRulerData.ctrlLeft.isActive = FRulerData.ctrlLeft.isActive;
    return found;
}
