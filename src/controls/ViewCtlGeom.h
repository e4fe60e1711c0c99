// The arithmetic of the view controls of the tool palette, kept apart from
// their widgets so that it can be checked without a window: the navigator's
// layout and the outline of the part of the document its window shows, the
// view dial's layout, knob positions and the values its buttons and knobs
// give, and the numbers and texts of the playback progress bar.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/Color32.h"
#include "image/Numeric.h"
#include "image/exUtils.h"
#include "tools/viewGeom.h"

// ---------------------------------------------------------------------------
// Navigator

struct TNavigatorGeom {
    // Inputs.
    sSize FClientSize{0, 0};  // the document window's client area, screen pixels
    sSize FDisplaySize{0, 0}; // the document, document pixels
    sPos FDisplayCenter{0, 0};
    float FDisplayScale = 1.0f;
    float FDisplayRotation = 0.0f; // radians
    float FDisplayCos = 1.0f, FDisplaySin = 0.0f;
    bool FUseForce = false;
    sSize FForceSize{32, 32};
    bool FReverseMove = false;
    bool FCounterRotate = true;

    // Results.
    sRect FPreviewRect{0, 0, 0, 0};
    float FBorderRate = 1.0f; // control pixels per client pixel
    float FRate = 1.0f;       // control pixels per document pixel
    TPointSingle FBorderPos[4]{};

    sRect InnerRect() const {
        return {FPreviewRect.x0 + 2, FPreviewRect.y0 + 2, FPreviewRect.x1 - 2, FPreviewRect.y1 - 2};
    }
    int32_t InnerWidth() const { return FPreviewRect.x1 - FPreviewRect.x0 - 4; }
    int32_t InnerHeight() const { return FPreviewRect.y1 - FPreviewRect.y0 - 4; }
    sPos PictureCenter() const {
        return {(FPreviewRect.x0 + FPreviewRect.x1) / 2, (FPreviewRect.y0 + FPreviewRect.y1) / 2};
    }
    TPointSingle BorderCenter() const {
        return {(FBorderPos[0].x + FBorderPos[2].x) / 2, (FBorderPos[0].y + FBorderPos[2].y) / 2};
    }
    bool InInnerRect(int32_t x, int32_t y) const {
        const sRect r = InnerRect();
        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
    }

    void SetRotation(float rad) {
        FDisplayRotation = rad;
        FDisplayCos = std::cos(rad);
        FDisplaySin = std::sin(rad);
    }

    // Fits the document into the control (or into the forced size when that
    // fits) keeping its aspect; true when the picture's rectangle changed.
    // A document without area leaves everything as it was.
    bool CalcLayout(int32_t width, int32_t height) {
        const int32_t w = FDisplaySize.x, h = FDisplaySize.y;
        if (w < 1 || h < 1) return false;
        int32_t fw = FForceSize.x, fh = FForceSize.y;
        if (w >= h)
            fh = int32_t(Trunc(double(FForceSize.y) * h / w + 0.5));
        else
            fw = int32_t(Trunc(double(FForceSize.x) * w / h + 0.5));
        int32_t bw = width, bh = height;
        if (FUseForce && fw + 4 <= width && fh + 4 <= height) {
            bw = fw + 4;
            bh = fh + 4;
        }
        if (bw < 6) bw = 5;
        if (bh < 6) bh = 5;
        const float sx = float(bw - 4) / float(w), sy = float(bh - 4) / float(h);
        if (sx >= sy) {
            FRate = sy;
            bw = int32_t(Trunc(double(w) * FRate)) + 4;
            if (bw < 6) bw = 5;
        } else {
            FRate = sx;
            bh = int32_t(Trunc(double(h) * FRate)) + 4;
            if (bh < 6) bh = 5;
        }
        FBorderRate = FRate / FDisplayScale;
        const int32_t l = (width - bw) / 2, t = (height - bh) / 2;
        const sRect r{l, t, l + bw, t + bh};
        if (r == FPreviewRect) return false;
        FPreviewRect = r;
        CalcBorderPos();
        return true;
    }

    // The window's client rectangle, turned and scaled, around its centre.
    void CalcBorderPos() {
        const sRect in = InnerRect();
        const float ox = float(in.x0) + float(FDisplayCenter.x) * FRate;
        const float oy = float(in.y0) + float(FDisplayCenter.y) * FRate;
        const float hx = float(FClientSize.x - 1) / 2, hy = float(FClientSize.y - 1) / 2;
        const float cx[4] = {-hx, hx, hx, -hx}, cy[4] = {-hy, -hy, hy, hy};
        for (int i = 0; i < 4; ++i) {
            const float x = FDisplayCos * cx[i] - FDisplaySin * cy[i];
            const float y = FDisplaySin * cx[i] + FDisplayCos * cy[i];
            FBorderPos[i] = {x * FBorderRate + ox, y * FBorderRate + oy};
        }
    }

    // The document point under a control point. The point may lie beyond
    // the picture by as much as the outline overhangs it, so that a border
    // larger than the picture can still be pushed to its ends.
    sPos PointToCenter(float px, float py) const {
        const sRect in = InnerRect();
        const float iw = float(InnerWidth()), ih = float(InnerHeight());
        float x = px - float(in.x0), y = py - float(in.y0);
        if (FReverseMove) {
            x = iw - x;
            y = ih - y;
        }
        const float hx = std::fabs(std::fabs(FBorderPos[2].x - FBorderPos[0].x) - iw) / 2;
        const float hy = std::fabs(std::fabs(FBorderPos[2].y - FBorderPos[0].y) - ih) / 2;
        x = std::clamp(x, -hx, iw + hx);
        y = std::clamp(y, -hy, ih + hy);
        if (!(FRate > 0)) return FDisplayCenter;
        return {int32_t(Trunc(x / FRate)), int32_t(Trunc(y / FRate))};
    }
    sPos PointToCenter(const sPos& p) const { return PointToCenter(float(p.x), float(p.y)); }

    // The pointer's angle about the picture's centre: 0 straight below,
    // a quarter turn to its right.
    float PointToAngle(const sPos& p) const {
        const sPos c = PictureCenter();
        const float a = float(std::atan2(double(p.x - c.x), double(p.y - c.y)));
        return FCounterRotate ? -a : a;
    }

    bool PtInBorder(float x, float y) const {
        TPointSingle p0 = FBorderPos[0], p2 = FBorderPos[2];
        if (FDisplayRotation != 0) {
            const TPointSingle c = BorderCenter();
            const float co = std::cos(-FDisplayRotation), si = std::sin(-FDisplayRotation);
            auto turn = [&](TPointSingle p) {
                const float dx = p.x - c.x, dy = p.y - c.y;
                return TPointSingle{c.x + co * dx - si * dy, c.y + si * dx + co * dy};
            };
            const TPointSingle q = turn({x, y});
            x = q.x;
            y = q.y;
            p0 = turn(p0);
            p2 = turn(p2);
        }
        return p0.x <= x && x <= p2.x && p0.y <= y && y <= p2.y;
    }
};

// ---------------------------------------------------------------------------
// View dial

enum TGrabberControlPart : int32_t {
    gcNone,
    gcRotation,
    gcScale,
    gcButton000,
    gcButton090,
    gcButton180,
    gcButton270,
    gcButtonZoomIn,
    gcButtonZoomOut,
    gcRoundScale,
    gcRoundRotation,
    gcZoomCancel,
    gcActualPixel,
    gcFlipHorizon
};

inline float grabberSizeFactor(int32_t sizeType) {
    return sizeType == 0 ? 1.0f : sizeType == 1 ? 1.2f : 1.5f;
}

// r grown by d on every side (shrunk for a negative d).
inline sRect grownRect(const sRect& r, int32_t d) {
    return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d};
}

struct TGrabberGeom {
    sRect FCircleRect{}, FBarRect{};
    sRect FButtonRect[7]{};
    sRect FIconRect[3]{};
    sSize FGrabberSize{0, 0};
    sSize FKnobSize{0, 0}; // the ring marker, used for both knobs

    // bw, bh: a round button's size; iw, ih: an icon's; m the size factor.
    void Calc(int32_t bw, int32_t bh, int32_t iw, int32_t ih, float m) {
        const int32_t side = int32_t(Round(101 * m));
        FCircleRect = {bw + 3, bh + 3, bw + 3 + side, bh + 3 + side};
        FBarRect.x0 = bw + 3;
        FBarRect.y0 = bh + 3 + FCircleRect.y1 + 8;
        FBarRect.x1 = FBarRect.x0 + side;
        FBarRect.y1 = FBarRect.y0 + bh;
        FGrabberSize = {bw + 3 + FBarRect.x1, FBarRect.y1 + 6 + ih + 4};
        const int32_t cw = FCircleRect.x1 - FCircleRect.x0, ch = FCircleRect.y1 - FCircleRect.y0;
        const int32_t cx = FCircleRect.x0 + cw / 2 - bw / 2, cy = FCircleRect.y0 + ch / 2 - bw / 2;
        const sPos at[6] = {{cx, 0}, {FCircleRect.x1 + 3, cy}, {cx, FCircleRect.y1 + 3},
                            {0, cy}, {0, FBarRect.y0},         {FBarRect.x1 + 3, FBarRect.y0}};
        for (int i = 0; i < 6; ++i) FButtonRect[i] = {at[i].x, at[i].y, at[i].x + bw, at[i].y + bh};
        FButtonRect[6] = {0, 0, 0, 0};
        const int32_t top = FBarRect.y1 + 8, mx = FBarRect.x0 + (FBarRect.x1 - FBarRect.x0) / 2;
        const int32_t left[3] = {mx - iw / 2 - 10 - iw, mx - iw / 2, mx + iw / 2 + 1 + 10};
        for (int i = 0; i < 3; ++i) FIconRect[i] = {left[i], top, left[i] + iw, top + ih};
    }

    // Top-left of the angle knob: angle 0 at the top of the ring, 90 at its
    // right (at its left when the view is mirrored).
    sPos AngleKnobPos(float rotation, bool reverse) const {
        const double a = (double(rotation) - 90) * M_PI / 180;
        const float r = float(FCircleRect.x1 - FCircleRect.x0) / 2 - float(FKnobSize.x) / 2;
        int32_t dx = int32_t(Trunc(std::cos(a) * r));
        const int32_t dy = int32_t(Trunc(std::sin(a) * r)), c = int32_t(Trunc(r));
        if (reverse) dx = -dx;
        return {FCircleRect.x0 + c + dx, FCircleRect.y0 + c + dy};
    }
    // Top-left of the zoom knob: 1/32 at the bar's left end, 1 in the
    // middle, 32 at the right end.
    sPos ZoomKnobPos(float scale) const {
        const double t = (32.0 * scale - 1) / (31.0 * scale + 31);
        const int32_t w = FBarRect.x1 - FBarRect.x0 - FKnobSize.x;
        return {FBarRect.x0 + int32_t(Trunc(w * t + 0.5)), FBarRect.y0};
    }
    sRect AngleKnobRect(float rotation, bool reverse) const {
        const sPos p = AngleKnobPos(rotation, reverse);
        return {p.x, p.y, p.x + FKnobSize.x, p.y + FKnobSize.y};
    }
    sRect ZoomKnobRect(float scale) const {
        const sPos p = ZoomKnobPos(scale);
        return {p.x, p.y, p.x + FKnobSize.x, p.y + FKnobSize.y};
    }

    // The part under a point; the ring and the bar themselves take no
    // clicks, only their knobs do.
    TGrabberControlPart AreaType(int32_t x, int32_t y, float scale, float rotation, bool reverse) const {
        static constexpr TGrabberControlPart buttons[6] = {gcButton000, gcButton090,     gcButton180,
                                                           gcButton270, gcButtonZoomOut, gcButtonZoomIn};
        for (int i = 0; i < 6; ++i)
            if (ptInRect(FButtonRect[i], {x, y})) return buttons[i];
        static constexpr TGrabberControlPart icons[3] = {gcZoomCancel, gcActualPixel, gcFlipHorizon};
        for (int i = 0; i < 3; ++i)
            if (ptInRect(grownRect(FIconRect[i], 2), {x, y})) return icons[i];
        if (ptInRect(grownRect(ZoomKnobRect(scale), 2), {x, y})) return gcRoundScale;
        if (ptInRect(grownRect(AngleKnobRect(rotation, reverse), 2), {x, y})) return gcRoundRotation;
        return gcNone;
    }

    // The zoom the knob takes with the pointer at x; with snap the nearer of
    // the two zoom steps around it.
    float ScaleAtBar(int32_t x, bool snap) const {
        double u = double(x - FBarRect.x0 - 6) / double(FBarRect.x1 - FBarRect.x0 - 11);
        if (!(u > 0)) u = 0;
        if (u >= 1) u = 1;
        float s = float((31 * u + 1) / (32 - 31 * u));
        if (snap) {
            const double v = double(s) * kViewScaleOne;
            const int32_t up = zoomStepUp(Floor(v) - 1), down = zoomStepDown(Ceil(v) + 1);
            s = 2 * v >= double(up) + down ? float(double(up) / kViewScaleOne)
                                           : float(double(down) / kViewScaleOne);
        }
        return s;
    }

    // The dial angle in degrees (0 at the top, clockwise) of the pointer at
    // (x, y) about the ring's centre; x is already mirrored for a mirrored
    // view. With snap, whole multiples of 15.
    float AngleAtPoint(float x, float y, bool snap) const {
        const sFPos c{float(FCircleRect.x0) + float(FCircleRect.x1 - FCircleRect.x0) / 2,
                      float(FCircleRect.y0) + float(FCircleRect.y1 - FCircleRect.y0) / 2};
        float a = float(double(vectorAngle(c, {x, y})) * 180 / M_PI + 90);
        if (snap) a = float(Trunc(a / 15 + 0.5) * 15);
        return a;
    }
};

// The view angle in [-180, 180). A value that is not a number (or is
// infinite) has no angle and answers nan, for the caller to refuse.
inline float normaliseRotation(float v) {
    if (!std::isfinite(v)) return NAN;
    // Far outside one turn the steps of 360 below would stop changing the
    // value; bring it near first.
    if (std::fabs(v) > 3600) v = std::fmod(v, 360.0f);
    while (v >= 180) v -= 360;
    while (v < -180) v += 360;
    return v;
}

// One zoom step in or out from a scale (1.0 = 100 %). Past the last step
// the scale still moves by one 1/36000 unit.
inline float grabberZoomIn(float scale) {
    const int32_t v = zoomStepUp(Ceil(double(scale) * kViewScaleOne) + 1);
    return float(double(v) / kViewScaleOne);
}
inline float grabberZoomOut(float scale) {
    const int32_t v = zoomStepDown(Floor(double(scale) * kViewScaleOne) - 1);
    return float(double(v) / kViewScaleOne);
}

// ---------------------------------------------------------------------------
// Progress bar

// Numerator / Denominator; 32767 for a zero denominator.
inline double fractionValue(int32_t numerator, int32_t denominator) {
    return denominator == 0 ? 32767.0 : double(numerator) / double(denominator);
}

// The filled width of the bar's inner width; never outside the bar, so a
// fraction above one (or the 32767 of an empty maximum) fills it and a
// negative one leaves it empty.
inline int32_t progressFillWidth(double f, int32_t innerWidth) {
    if (innerWidth <= 0 || !(f > 0)) return 0;
    if (f >= 1) return innerWidth;
    return std::clamp(int32_t(Trunc(f * innerWidth + 0.5)), 0, innerWidth);
}

inline std::string progressPercentText(double f) {
    double p = f * 100;
    if (!(p > 0)) p = 0;
    if (p >= 100) p = 100;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%1.2f%%", p);
    return buf;
}

// The remaining time of a run that has done position of max in past
// milliseconds. Worked out in 64 bits so that a long run does not wrap;
// nothing remains once the position reaches the maximum.
inline uint32_t progressRestTime(int32_t position, int32_t max, uint32_t past) {
    if (position < 1) return 0;
    const int64_t left = int64_t(max) - position;
    if (left <= 0) return 0;
    const uint64_t t = uint64_t(left) * past / uint64_t(position);
    return t > UINT32_MAX ? UINT32_MAX : uint32_t(t);
}

// "h:mm:ss.mmm" after the caption's prefix (the caption holds one %s).
inline std::string progressTimeText(uint32_t t) {
    const uint32_t hours = t / 3600000, minutes = (t - hours * 3600000) / 60000;
    const uint32_t rest = t - hours * 3600000 - minutes * 60000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u:%2.2u:%2.2u.%3.3u", hours, minutes, rest / 1000, rest % 1000);
    return buf;
}

// The value of a drag label with the pointer moved dx pixels from where the
// drag began: a hundred pixels a unit.
inline float dragLabelValue(int32_t dx, float start) {
    return float(dx) / 100 + start;
}
