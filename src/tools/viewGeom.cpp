/*
 * Converts between viewport pixels and document pixels for a zoomed, turned and possibly mirrored
 * view, and moves the view centre when the view zooms or scrolls. The centre is kept in fixed
 * point, 4096 units to a pixel of the reduced image level that the scale selects, so a scale
 * change that crosses levels must also rescale the centre. Scale and angle reach the conversions
 * through the values updateShift caches, which makes that call necessary after either changes.
 * Going to the document, a point is mirrored, turned and then offset by the centre; going back
 * undoes this in reverse order.
 */
#include "tools/viewGeom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/Numeric.h"

// Must stay in ascending order: zoomStepUp takes the first larger entry and zoomStepDown searches
// from the end.
const std::array<int32_t, kZoomStepCount> kZoomSteps{
    1125,  1500,  2250,  3000,   4500,   6000,   9000,   12000,  18000,  24000,  27000,   36000,
    48000, 54000, 72000, 108000, 144000, 216000, 288000, 432000, 576000, 864000, 1152000,
};

// Counts the doublings needed to lift the scale above 18000, at most 4. A scale of 9000 goes to
// 18000 and then 36000, so it uses level 2, an image a quarter as wide and high; 24000 stays at
// level 0.
int32_t imageIndexOfScale(int32_t scale) {
    int32_t level = 0;
    int64_t v = scale;
    while (v <= 18000 && level < 4) {
        v *= 2;
        ++level;
    }
    return level;
}

float zoomLevelOfScale(int32_t scale) {
    return float(scale) / float(kViewScaleOne);
}

// The zoom that is left to apply to an image already reduced to the given level; each level halves
// the image, so the factor doubles.
float zoomLevelOfScale(int32_t scale, int32_t level) {
    return float(scale) / float(kViewScaleOne) * float(1 << level);
}

bool isSimpleScaleValue(int32_t scale) {
    return scale == 2250 || scale == 4500 || scale == 9000 || scale == 18000 ||
           (scale > 0 && scale % kViewScaleOne == 0);
}

// A scale between two steps goes to the nearer one above, so 20000 gives 24000. At or beyond the
// last step the scale comes back unchanged.
int32_t zoomStepUp(int32_t scale) {
    for (int32_t s : kZoomSteps)
        if (s > scale) return s;
    return scale;
}

int32_t zoomStepDown(int32_t scale) {
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < scale) return *it;
    return scale;
}

TViewGeom::TViewGeom() {
    SetViewRad(0);
}

// Rounds up so that a partly covered last pixel still counts: a width of 101 at level 2 is (101 +
// 3) >> 2 = 26.
sSize TViewGeom::levelSize(int32_t level) const {
    const int32_t m = (1 << level) - 1;
    return {(FPaperSize.x + m) >> level, (FPaperSize.y + m) >> level};
}

void TViewGeom::SetViewRad(float rad) {
    FViewRad = rad;
    FViewDegree = float(double(rad) * 180.0 / std::numbers::pi);
    updateShift();
}

void TViewGeom::SetViewDegree(float degree) {
    FViewDegree = degree;
    FViewRad = float(double(degree) * std::numbers::pi / 180.0);
    updateShift();
}

// The shifts are the fixed-point distance in the document for one viewport pixel. At angle 0 and a
// level zoom of 1 the cosine shift is 4096 and the sine shift 0; a zoom of 2 halves the step to
// 2048.
void TViewGeom::updateShift() {
    FViewSin = float(std::sin(double(FViewRad)));
    FViewCos = float(std::cos(double(FViewRad)));
    const double z = GetZoomLevel(GetImageIndex());
    FShiftSin = int32_t(Trunc(double(FViewSin) / z * 4096.0));
    FShiftCos = int32_t(Trunc(double(FViewCos) / z * 4096.0));
}

// ---- conversions ----

double TViewGeom::fixScale(int32_t L) const {
    // Fixed-point units of the current level in one pixel of level L. With the current level 2 and
    // L = 0 this is 2^10 = 1024, as a full-size pixel is a quarter of a level 2 pixel.
    return std::ldexp(1.0, 12 - GetImageIndex() + L);
}

// The offset from the viewport centre, mirrored before any turning. The halves are integer
// divisions, so a width of 801 has its centre at 400, and the conversions back must add the same
// 400.
sFPos TViewGeom::viewOffset(float x, float y) const {
    float dx = x - float(FViewportSize.x / 2);
    if (FViewFlipHorizontal) dx = -dx;
    return {dx, y - float(FViewportSize.y / 2)};
}

sFPos TViewGeom::ViewPos2PaperPos(const sFPos& v, int32_t L) const {
    const sFPos d = viewOffset(v.x, v.y);
    const double X = double(d.x) * FShiftCos - double(d.y) * FShiftSin + FViewCenter.x;
    const double Y = double(d.x) * FShiftSin + double(d.y) * FShiftCos + FViewCenter.y;
    const double f = fixScale(L);
    return {float(X / f), float(Y / f)};
}

// Works in 64 bits because an offset times a shift can exceed 32 bits; the sums stay exact
// integers for the shift in ViewPos2PaperPosInt.
sPos64 TViewGeom::viewToFixed(const sPos& v) const {
    int64_t dx = int64_t(v.x) - FViewportSize.x / 2;
    if (FViewFlipHorizontal) dx = -dx;
    const int64_t dy = int64_t(v.y) - FViewportSize.y / 2;
    return {dx * FShiftCos - dy * FShiftSin + FViewCenter.x, dx * FShiftSin + dy * FShiftCos + FViewCenter.y};
}

sFPos TViewGeom::ViewPos2PaperPos(const sPos& v, int32_t L) const {
    const sPos64 P = viewToFixed(v);
    const double f = fixScale(L);
    return {float(double(P.x) / f), float(double(P.y) / f)};
}

sPos TViewGeom::ViewPos2PaperPosInt(const sPos& v, int32_t L) const {
    const sPos64 P = viewToFixed(v);
    const int32_t sh = 12 - GetImageIndex() + L;
    // Arithmetic shifts: rounded toward minus infinity.
    return {int32_t(P.x >> sh), int32_t(P.y >> sh)};
}

sFPos TViewGeom::PaperPos2ViewPos(const sFPos& p, int32_t L) const {
    const double f = fixScale(L);
    // The inverse turn uses the full sine and cosine, not the truncated shifts, so a round trip
    // can differ by a small fraction of a pixel.
    const double dX = double(p.x) * f - FViewCenter.x;
    const double dY = double(p.y) * f - FViewCenter.y;
    const double z = GetZoomLevel(GetImageIndex());
    double u = (dX * FViewCos + dY * FViewSin) * z / 4096.0;
    const double v = (-dX * FViewSin + dY * FViewCos) * z / 4096.0;
    if (FViewFlipHorizontal) u = -u;
    return {float(u + FViewportSize.x / 2), float(v + FViewportSize.y / 2)};
}

sPos TViewGeom::PaperPos2ViewPosInt(const sFPos& p, int32_t L) const {
    const double f = fixScale(L);
    const double dX = double(p.x) * f - FViewCenter.x;
    const double dY = double(p.y) * f - FViewCenter.y;
    const double z = GetZoomLevel(GetImageIndex());
    int32_t u = Floor((dX * FViewCos + dY * FViewSin) * z / 4096.0);
    const int32_t v = Floor((-dX * FViewSin + dY * FViewCos) * z / 4096.0);
    // Mirrored after the floor, to match viewToFixed, which negates whole pixel offsets: 2.5
    // becomes 2 and then -2, the pixel that maps back to offset 2.
    if (FViewFlipHorizontal) u = -u;
    return {u + FViewportSize.x / 2, v + FViewportSize.y / 2};
}

sPos TViewGeom::PaperPos2ViewPosInt(const sPos& p, int32_t L) const {
    return PaperPos2ViewPosInt(sFPos{float(p.x), float(p.y)}, L);
}

namespace {

// The bounding box of four converted corners, 5 pixels wider on every side.
template <class Conv> sBox convertBox(const sBox& b, Conv conv) {
    // All four corners are needed, since in a turned view any of them can be the outermost.
    const sFPos c[4] = {conv(sFPos{float(b.x), float(b.y)}), conv(sFPos{float(b.x + b.w), float(b.y)}),
                        conv(sFPos{float(b.x), float(b.y + b.h)}),
                        conv(sFPos{float(b.x + b.w), float(b.y + b.h)})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const sFPos& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The size is measured from the widened left and top edges. For x from 10.2 to 20.5 the left
    // is 5 and the width 21 + 5 - 5 = 21.
    const int32_t l = Floor(x0) - 5, t = Floor(y0) - 5;
    return {l, t, Ceil(x1) + 5 - l, Ceil(y1) + 5 - t};
}

} // namespace

sBox TViewGeom::ViewBox2PaperBox(const sBox& v, int32_t L) const {
    return convertBox(v, [&](const sFPos& p) { return ViewPos2PaperPos(p, L); });
}

sBox TViewGeom::PaperBox2ViewBox(const sBox& p, int32_t L) const {
    return convertBox(p, [&](const sFPos& q) { return PaperPos2ViewPos(q, L); });
}

sPos TViewGeom::GetViewCenterPaperPos() const {
    return ViewPos2PaperPosInt({FViewportSize.x / 2, FViewportSize.y / 2}, 0);
}

// ---- zoom ----

void TViewGeom::zoomAbout(int32_t newScale, int32_t x, int32_t y) {
    // Keeps the document point under (x, y) in place. That point must be taken with the old
    // shifts, so updateShift may run only after PX and PY are known.
    const int32_t i0 = GetImageIndex();
    FViewScale = newScale;
    const int32_t i1 = GetImageIndex();
    // Converts fixed-point units of the old level to the new one: going from level 1 to level 0
    // gives 2.
    const double f = std::ldexp(1.0, i0 - i1);
    // The point is taken through the same mirror as every view-to-document
    // conversion, so a flipped view keeps the right pixel for any width.
    const sFPos d = viewOffset(float(x), float(y));
    const double dx = d.x, dy = d.y;
    const double PX = dx * FShiftCos - dy * FShiftSin + FViewCenter.x;
    const double PY = dx * FShiftSin + dy * FShiftCos + FViewCenter.y;
    updateShift();
    // Solves the view-to-document formula for the centre, with the new shifts and the same view
    // offset. The result is not limited to the document's surroundings here.
    FViewCenter.x = int32_t(Round(PX * f - (dx * FShiftCos - dy * FShiftSin)));
    FViewCenter.y = int32_t(Round(PY * f - dx * FShiftSin - dy * FShiftCos));
}

bool TViewGeom::ZoomIn(int32_t x, int32_t y) {
    if (!CanZoomIn()) return false;
    zoomAbout(zoomStepUp(FViewScale), x, y);
    return true;
}

bool TViewGeom::ZoomOut(int32_t x, int32_t y) {
    if (!CanZoomOut()) return false;
    zoomAbout(zoomStepDown(FViewScale), x, y);
    return true;
}

// Zooms about the viewport's centre: the centre only changes its units with the level. The limits
// depend on scale and level, so they are applied last.
void TViewGeom::ChangeZoom(int32_t scale) {
    const int32_t i0 = GetImageIndex();
    FViewScale = std::clamp(scale, kViewScaleMin, kViewScaleMax);
    const int32_t i1 = GetImageIndex();
    updateShift();
    const double f = std::ldexp(1.0, i0 - i1);
    FViewCenter.x = int32_t(Round(FViewCenter.x * f));
    FViewCenter.y = int32_t(Round(FViewCenter.y * f));
    CalcViewCenterPos();
}

void TViewGeom::ZoomReset() {
    // The old level must be read before the scale changes, as it is the shift that brings the
    // centre to full-size units: at level 2 a centre of 1000 becomes 4000.
    const int32_t i = GetImageIndex();
    FViewCenter.x = int32_t(int64_t(FViewCenter.x) << i);
    FViewCenter.y = int32_t(int64_t(FViewCenter.y) << i);
    FViewScale = kViewScaleOne;
    updateShift();
    CalcViewCenterPos();
}

int32_t TViewGeom::fitScale(int32_t margin, bool enlarge) const {
    const double W = FPaperSize.x, H = FPaperSize.y;
    if (FPaperSize.x <= 0 || FPaperSize.y <= 0) return 0;
    const int64_t availW = FViewportSize.x - margin, availH = FViewportSize.y - margin;
    const double c = std::fabs(double(FViewCos)), s = std::fabs(double(FViewSin));
    // Size of the upright box around the turned document.
    const double bw = W * c + H * s, bh = W * s + H * c;
    int64_t num, den;
    // Compares the two fit ratios by cross-multiplying and takes the smaller. A 1000 x 500
    // document in 800 x 600 gives 600 * 1000 > 800 * 500, so the width decides and the ratio is
    // 800 / 1000.
    if (!(double(availH) * bw > double(availW) * bh)) {
        num = availH;
        den = Trunc(bh + 0.5);
    } else {
        num = availW;
        den = Trunc(bw + 0.5);
    }
    if (den < 1) den = 1;
    // Without enlarging, a document that already fits gets exactly kViewScaleOne.
    if (!enlarge && den < num) num = den = 1;
    const int64_t scale = num * kViewScaleOne / den;
    // A viewport smaller than the margin makes the ratio negative, which ends at the minimum
    // scale.
    return int32_t(std::clamp<int64_t>(scale, kViewScaleMin, kViewScaleMax));
}

// ---- the view centre ----

void TViewGeom::adjustViewCenter() {
    if (!isSimpleScale()) return;
    // The document distance of one viewport pixel. Snapping the centre to it keeps the sampling
    // positions regular: a zoom of 2 gives a step of 2048, and 5000 becomes 4096.
    const int32_t step = int32_t(Trunc(4096.0 / double(GetZoomLevel(GetImageIndex()))));
    if (step <= 0) return;
    FViewCenter.x = (FViewCenter.x / step) * step;
    FViewCenter.y = (FViewCenter.y / step) * step;
}

void TViewGeom::MoveToCenter() {
    // One less than the 12 fraction bits, which halves the size: at level 0 a width of 1000 gives
    // 1000 << 11, that is 500 pixels of 4096 units.
    const int32_t sh = 11 - GetImageIndex();
    FViewCenter = {int32_t(int64_t(FPaperSize.x) << sh), int32_t(int64_t(FPaperSize.y) << sh)};
    adjustViewCenter();
}

void TViewGeom::CalcViewCenterPos() {
    // Works in view axes: the centre's offset from the document centre and
    // the document's bounding box are both turned by the view angle, and the
    // offset may go until the box's edge meets the viewport's edge. The full
    // angle is used (not one reduced by quarter turns), so at 90 degrees the
    // viewport's width still limits the horizontal offset.
    const double th = FViewRad;
    const int32_t sh = 11 - GetImageIndex();
    const double hw = double(int64_t(FPaperSize.x) << sh), hh = double(int64_t(FPaperSize.y) << sh);
    const double ct = std::cos(th), st = std::sin(th);
    const double bx = double(Round(std::fabs(hw * ct) + std::fabs(hh * st)));
    const double by = double(Round(std::fabs(hw * st) + std::fabs(hh * ct)));
    const double ocx = FViewCenter.x - hw, ocy = FViewCenter.y - hh;
    double ox = ocx * ct + ocy * st, oy = -ocx * st + ocy * ct;
    const double z = GetZoomLevel(GetImageIndex());
    // Half the viewport in fixed-point units, hence 2048 and not 4096: 800 pixels at zoom 1 give
    // 400 * 4096.
    const double HX = double(Round(FViewportSize.x / z)) * 2048.0;
    const double HY = double(Round(FViewportSize.y / z)) * 2048.0;
    ox = std::clamp(ox, -bx - HX, bx + HX);
    oy = std::clamp(oy, -by - HY, by + HY);
    // Turns the limited offset back into document axes before adding the document centre.
    FViewCenter.x = int32_t(hw + double(Round(ox * ct - oy * st)));
    FViewCenter.y = int32_t(hh + double(Round(ox * st + oy * ct)));
}

// Moves the centre to the document point that lay (dx, dy) viewport pixels away from it, with the
// same mirroring as the conversions. No limits are applied.
void TViewGeom::shiftCenter(int32_t dx, int32_t dy) {
    const int64_t sx = FViewFlipHorizontal ? -int64_t(dx) : dx;
    FViewCenter.x = int32_t(FViewCenter.x + sx * FShiftCos - int64_t(dy) * FShiftSin);
    FViewCenter.y = int32_t(FViewCenter.y + sx * FShiftSin + int64_t(dy) * FShiftCos);
}

// ---- scroll bars ----

void TViewGeom::scrollBars(TScrollBarParams& horz, TScrollBarParams& vert) const {
    const int32_t i = GetImageIndex();
    const double z = GetZoomLevel(i);
    const sSize ls = levelSize(i);
    // Half the document's size in viewport pixels, before turning.
    const double a = double(Trunc(ls.x / 2.0 * z)), b = double(Trunc(ls.y / 2.0 * z));
    double halfX = -1e300, halfY = -1e300;
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2) {
            const double x = sx * a, y = sy * b;
            halfX = std::max(halfX, x * FViewCos - y * FViewSin);
            halfY = std::max(halfY, x * FViewSin + y * FViewCos);
        }
    const double dX = double(FViewCenter.x) - double(ls.x) * 2048.0;
    const double dY = double(FViewCenter.y) - double(ls.y) * 2048.0;
    const double C = FShiftCos, S = FShiftSin, n = C * C + S * S;
    // The shifts are cosine and sine times one factor, so dividing by their squared length undoes
    // both the turn and the scale. With C = 2048 and S = 0, an offset of 4096 is 2 viewport
    // pixels.
    const double offX = n > 0 ? (dX * C + dY * S) / n : 0;
    const double offY = n > 0 ? (dY * C - dX * S) / n : 0;
    auto bar = [](TScrollBarParams& p, double half, int32_t v, double off) {
        p.pageSize = v / 4;
        p.min = 0;
        // With half = 500 and v = 800 the page is 200 and the maximum 2000; a centred document
        // sits at 500 + 400 = 900, the middle of the 1800 left beside the page.
        p.max = Ceil(2 * half) + v + p.pageSize;
        p.smallChange = 20;
        p.largeChange = v;
        p.position = Floor(Ceil(half) + v / 2 + off + 0.5);
    };
    bar(horz, halfX, FViewportSize.x, offX);
    bar(vert, halfY, FViewportSize.y, offY);
}

// Zero inside a 16 pixel border, otherwise 4 per pixel of overshoot up to 64, pointing back
// inward. In a viewport 800 wide the last quiet column is 783, so x = 790 gives -28.
sPos autoScrollDelta(const sPos& p, const sSize& viewport) {
    constexpr int32_t kMargin = 16, kMaxReach = 16, kSpeed = 4;
    const int32_t x0 = kMargin, y0 = kMargin;
    const int32_t x1 = x0 + std::max(0, viewport.x - 2 * kMargin) - 1;
    const int32_t y1 = y0 + std::max(0, viewport.y - 2 * kMargin) - 1;
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return {0, 0};
    // In a viewport of 32 pixels or less x1 falls below x0; the inner max keeps the bounds in the
    // order std::clamp requires.
    const int32_t qx = std::clamp(p.x, x0, std::max(x0, x1));
    const int32_t qy = std::clamp(p.y, y0, std::max(y0, y1));
    return {std::clamp(qx - p.x, -kMaxReach, kMaxReach) * kSpeed,
            std::clamp(qy - p.y, -kMaxReach, kMaxReach) * kSpeed};
}

// The signed angle between the two pointer directions seen from the viewport centre, from their
// cross and dot products. A drag from right of the centre to straight below it gives minus a
// quarter turn; a pointer exactly on the centre gives zero turn.
float dragTurnRad(const sPos& first, const sPos& now, const sSize& viewport) {
    const int64_t cx = viewport.x / 2, cy = viewport.y / 2;
    const int64_t ax = first.x - cx, ay = first.y - cy, bx = now.x - cx, by = now.y - cy;
    return -float(std::atan2(double(ax * by - ay * bx), double(ax * bx + ay * by)));
}
