// CStrokeMngr5: the newest engine's walk from input points to dabs.
#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"
#include "paint/strkmngr.h"

namespace {

// Segments shorter than this put one dab where they start.
constexpr float kMinSegment = 1.0f / 128.0f;
// The box around a segment's start, kept even when it puts no dab.
constexpr int32_t kSegmentHalf = 8;

// A replayed point may carry anything: a pressure outside 0..1 (NaN as 0)
// is held at its end.
SStrokeData sanePoint(const SStrokeData& p) {
    SStrokeData q = p;
    q.p = q.p > 0.0f ? std::min(q.p, 1.0f) : 0.0f;
    return q;
}

// Only the position is tested. sanePoint can repair a bad pressure, but a bad coordinate has no
// usable substitute, so start refuses such a point and add drops it.
bool finitePoint(const SStrokeData& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Round to nearest, ties to even, held inside the range of pixel positions.
int32_t roundPos(float v) {
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined; 1.0e9 also leaves headroom for adding a box half-size.
    return int32_t(Round(std::clamp(double(v), -1.0e9, 1.0e9)));
}

} // namespace

CStrokeMngr5::CStrokeMngr5(TStroke* stroke, CPenRender5* render) : Fstroke(stroke), FPenRender(render) {
    initStrokeParam(strokeParam);
    FInterpolater.setType(iptBSpline);
    FSmoother.setSmoothLevel(0);
}

void CStrokeMngr5::setObject(TStroke* stroke) {
    Fstroke = stroke;
    if (FPenRender != nullptr) FPenRender->setStroke(stroke);
}

// Only swaps the pointer. The renderer receives the stroke from setObject, so call that
// afterwards, as InitStroke does.
void CStrokeMngr5::setRender(CPenRender5* render) {
    FPenRender = render;
}

void CStrokeMngr5::SetTarget(TMTC* image, TChannel* channel) {
    FTargetImage = image;
    FTargetChannel = channel;
}

// Changes only strokeParam; FSmoother takes the level in start, so a stroke under way keeps its
// smoothing. False also means that the level was already set.
bool CStrokeMngr5::setSmoothLevel(int32_t L) {
    if (L < 0 || L == strokeParam.smooth) return false;
    strokeParam.smooth = L;
    return true;
}

bool CStrokeMngr5::setInterpolateType(eInterpolateType t) {
    if (t == strokeParam.interpolateType) return false;
    strokeParam.interpolateType = t;
    return true;
}

bool CStrokeMngr5::SetPenShapeObj(CPenShapeObj* nib) {
    if (FPenRender == nullptr) return false;
    FPenRender->setPenShapeObj(nib);
    return true;
}

bool CStrokeMngr5::InitStroke(int32_t layerIndex, TMTC* image, TChannel* channel, TStroke* stroke) {
    SetTarget(image, channel);
    const bool ok = ResetStroke(layerIndex);
    setObject(stroke);
    return ok;
}

// Must run before each stroke, as start clears neither the residue nor the dab count; the first
// dab would otherwise be offset by the distance left over from the previous stroke.
bool CStrokeMngr5::ResetStroke(int32_t layerIndex) {
    penCount = penPutCount = 0;
    FResidueDist = 0.0f;
    FLastRadius = 0.0f;
    FInterpolater.reset();
    updtRect = updtRectAll = sRect{0, 0, 0, 0};
    layerIdx = layerIndex;
    return true;
}

bool CStrokeMngr5::start(const SStrokeData& point0, const CMaskData* mask, int32_t maskX, int32_t maskY,
                         uint32_t background) {
    if (FPenRender == nullptr || FTargetImage == nullptr || !finitePoint(point0)) return false;
    const SStrokeData point = sanePoint(point0);
    FEnbStartPress = true;
    FEnbEndPress = false;
    FStartPercent = FEndPercent = 0.0f;
    // A level that does not fit a window of memory is no level.
    if (strokeParam.smooth < 0 || strokeParam.smooth > (1 << 20)) return false;
    FSmoother.setSmoothLevel(strokeParam.smooth);
    FInterpolater.setType(strokeParam.interpolateType);
    if (!FSmoother.start(point)) return false;
    FLastPressure = point.p;
    FInterpolater.start(point);
    if (Fstroke != nullptr) Fstroke->setPenProgress(0.0f);
    // Takes over the stroke's opacity and refreshes the pen colour before startRender, so that the
    // renderer begins with current values.
    syncStroke();
    FPenRender->startRender(*FTargetImage, mask, point.x, point.y, point.p, maskX, maskY, background);
    return true;
}

// The interpolater gets a point only when the smoother has one to give; drawing waits for stroker.
void CStrokeMngr5::add(const SStrokeData& point) {
    if (!finitePoint(point)) return;
    FSmoother.add(sanePoint(point));
    SStrokeData smoothed;
    if (FSmoother.getSmoothData(smoothed)) FInterpolater.add(smoothed);
}

bool CStrokeMngr5::getLast(SStrokeData& point) const {
    return FSmoother.getLastData(point);
}

// Draws each pair of neighbouring points from the interpolater; a single point makes no pair and
// so no dab. isFirst is raised anew on each call, and putDab lowers it after the first dab.
void CStrokeMngr5::stroker() {
    if (!FSmoother.isEnabled() || FPenRender == nullptr) return;
    if (!FInterpolater.getInterpolatePoints(m_points)) return;
    isFirst = true;
    for (size_t i = 1; i < m_points.size(); ++i) strokeSegment(m_points[i - 1], m_points[i]);
}

// Spaces dabs evenly across segment borders: FResidueDist is the distance from the segment's start
// to the next dab. With a residue of 3, a length of 10 and a constant step of 4, dabs land at 3
// and 7, pos ends at 11 and the next segment begins with a residue of 1.
void CStrokeMngr5::strokeSegment(const SStrokeData& a0, const SStrokeData& b0) {
    addUpdateBoxSquare(roundPos(a0.x), roundPos(a0.y), kSegmentHalf, isFirst);
    // prsGamma is in hundredths: 100 leaves the pressure alone, 50 turns 0.25 into 0.5. It is
    // applied to the two ends only; dabs between them get a linear blend.
    const float gamma = float(strokeParam.prsGamma) / 100.0f;
    SStrokeData a = a0, b = b0;
    // Pressures stay in 0..1 whatever gamma a record carries.
    a.p = std::clamp(std::pow(a.p, gamma), 0.0f, 1.0f);
    b.p = std::clamp(std::pow(b.p, gamma), 0.0f, 1.0f);
    const float dx = b.x - a.x, dy = b.y - a.y, dp = b.p - a.p;
    const float len = std::sqrt(dx * dx + dy * dy);
    const float R = FPenRender->getRadius();
    const float rMin = strokeParam.enbPrsRadius ? FPenRender->getMinRadius() : R;
    // Leaves before the divisions by len, which may be zero here; the residue stays as it was.
    if (len < kMinSegment) {
        putDab(a, R, rMin);
        return;
    }
    const float ux = dx / len, uy = dy / len, up = dp / len;
    // The next dab lies beyond this segment: a residue of 12 over a length of 10 leaves 2 for the
    // following one.
    if (FResidueDist > len) {
        FResidueDist -= len;
        return;
    }
    SStrokeData p = a;
    if (FResidueDist > kMinSegment) {
        p.x += FResidueDist * ux;
        p.y += FResidueDist * uy;
        p.p += FResidueDist * up;
    }
    float pos = FResidueDist;
    // Written as a negation so that a NaN radius also ends here.
    if (!(R > 0.0f)) return;
    while (pos < len) {
        // The step is computed again for each dab because the radius can vary with pressure along
        // the segment.
        const float step = putDab(p, R, rMin);
        pos += step;
        p.x += step * ux;
        p.y += step * uy;
        p.p = std::clamp(p.p + step * up, 0.0f, 1.0f);
    }
    FResidueDist = pos - len;
}

// Returns the distance to the next dab; the fallbacks below keep it above zero so that the loop in
// strokeSegment ends. With R 10, rMin 2 and pressure 0.5 the radius is 6.
float CStrokeMngr5::putDab(const SStrokeData& p, float R, float rMin) {
    const float pr = p.p == p.p ? p.p : 0.0f;
    const float radius = strokeParam.enbPrsRadius ? rMin + (R - rMin) * pr : R;
    const float r = std::max(radius, 0.1f);
    const float f = strokeParam.enbPrsOpaque ? pr : 1.0f;
    float step = FPenRender->calcPenSpace(r, float(strokeParam.spacing) / 1000.0f);
    // A radius up to 1 moves on by at least half of itself, 0.4 for 0.8, which limits the number
    // of dabs a very thin pen puts.
    if (r <= 1.0f) step = std::max(step, r / 2.0f);
    // A spacing of 0 (possible in a replayed record) would never move on.
    if (!(step > 0.0f)) step = r / 2.0f;
    putPen(p.x, p.y, r, f);
    sSize half{0, 0};
    FPenRender->getRenderingSize(half);
    addUpdateBox(roundPos(p.x), roundPos(p.y), half.x, half.y, isFirst);
    // Both change only after the box is added, since addUpdateBox passes on isFirst and whether
    // penPutCount is still 0.
    isFirst = false;
    ++penPutCount;
    if (Fstroke != nullptr) Fstroke->AddPenProgress(step);
    return step;
}

// strokeParam.opaque is in thousandths: 500 with a pressure factor of 0.5 gives the dab 0.25.
void CStrokeMngr5::putPen(float x, float y, float r, float f) {
    const SPenPoint5 dab{x, y, float(strokeParam.opaque) * f / 1000.0f};
    // Water colour reads the stroke's pressure-opacity switch; for the dab
    // it follows this stroke's own.
    const bool wc = FPenRender->renderMode() == PRMODE_WC && Fstroke != nullptr;
    const bool savedIfTrans = wc ? Fstroke->m_penIfTrans : false;
    if (wc) Fstroke->m_penIfTrans = strokeParam.enbPrsOpaque;
    if (FPenRender->isEnbRender1()) {
        if (FTargetChannel != nullptr) FPenRender->render1chPen(*FTargetChannel, dab, 255, r);
    } else if (FTargetImage != nullptr) {
        FPenRender->render4chPen(*FTargetImage, dab, FPenRender->penFgColor(), r);
    }
    // The stroke object is shared, so its switch is put back; an early return above would leave it
    // changed.
    if (wc) Fstroke->m_penIfTrans = savedIfTrans;
}

void CStrokeMngr5::addUpdateBox(int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight, bool reset) {
    addStrokeUpdateBox(updtRect, updtRectAll, x, y, halfWidth, halfHeight, penPutCount == 0, reset);
}

void CStrokeMngr5::getUpdateBox(sBox& box) const {
    box = evenStrokeBox(updtRect);
}

void CStrokeMngr5::getUpdateAllBox(sBox& box) const {
    box = evenStrokeBox(updtRectAll);
}

// force skips only the test for one-channel rendering; an absent or disabled channel still gives
// false.
bool CStrokeMngr5::clearFlowAlpha(const sBox* box, bool force) {
    if (FTargetChannel == nullptr || !FTargetChannel->isEnable()) return false;
    if (!force && (FPenRender == nullptr || !FPenRender->isEnbRender1())) return false;
    return clearFlowAlphaBox(*FTargetChannel, box);
}

void CStrokeMngr5::endStroke() {
    if (FPenRender != nullptr) FPenRender->endRender();
}

void CStrokeMngr5::syncStroke() {
    if (Fstroke != nullptr) setStrokeOpaque(strokeParam, Fstroke->getOpaque());
    if (FPenRender != nullptr) FPenRender->updatePenColor();
}
