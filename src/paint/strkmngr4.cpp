/*
 * Draws a stroke by passing each input point through a three-entry correction buffer and stamping
 * dabs along the newest corrected segment. reset has to come before start, since the two counters
 * it zeroes run through the whole stroke: the step counter keeps the dab rhythm across segments,
 * and the dab counter marks the first dab, which restarts the update boxes. start takes opacity
 * and colour from the stroke. After that each add shifts the buffer, and stroker reads the
 * segment's ends, walks between them and hands the chosen positions to putPen, which paints into
 * the alpha channel or the flow image.
 */
#include "paint/strkmngr4.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "paint/Stroke.h"
#include "paint/pen.h"

namespace {

// Segments longer than this many pixels cannot lie in a drawable image; a
// replayed record that claims one draws nothing instead of walking for ever.
constexpr float kSegmentMax = 1 << 20;

// The clamp comes before the conversion so that a far-off coordinate still fits the integer type.
int32_t roundPos(float v) {
    return int32_t(Round(std::clamp(v, -float(INT32_MAX / 4), float(INT32_MAX / 4))));
}

} // namespace

// ---- CCorrect ----

bool CCorrect::setType(eCorrectType t) {
    if (genType == t) return false;
    genType = t;
    return true;
}

bool CCorrect::start() {
    try {
        dataAry.assign(kPoints, SStrokeData{0.0f, 0.0f, 0.0f});
    } catch (const std::bad_alloc&) {
        dataAry.clear();
        return false;
    }
    count = 0;
    return true;
}

// The buffer has its full size only after a successful start, so this also keeps the other methods
// off an empty array.
bool CCorrect::isEnable() const {
    return (genType == corRaw || genType == corAvr) && dataAry.size() == kPoints;
}

bool CCorrect::add(const SStrokeData& point) {
    if (!isEnable()) return false;
    SStrokeData* e = dataAry.data();
    if (count == 0) {
        // Pressure 0 in all entries lets the stroke swell from nothing; the first point's own
        // pressure is not used in the buffer.
        e[0] = e[1] = e[2] = SStrokeData{point.x, point.y, 0.0f};
    } else {
        // The shift must run from old to new. With corAvr and x = 0, 4, 8 the entries are 4, 2, 0
        // after the second point and 8, 5, 2 after the third, so the segments drawn are 0 to 2 and
        // then 2 to 5.
        e[2] = e[1];
        e[1] = e[0];
        e[0] = point;
        // Entry 2 is already corrected, so the mean runs on corrected points.
        if (genType == corAvr)
            e[1] = {(e[0].x + e[2].x) / 2.0f, (e[0].y + e[2].y) / 2.0f, (e[0].p + e[2].p) / 2.0f};
    }
    ++count;
    return true;
}

bool CCorrect::getLast(SStrokeData& point) const {
    if (!isEnable()) return false;
    point = dataAry[0];
    return true;
}

// With averaging the newest entry still lacks its newer neighbour, so the segment ends at entry 1
// and the drawing trails the input by one point.
bool CCorrect::getP1(SStrokeData& point) const {
    if (!isEnable()) return false;
    point = dataAry[genType == corRaw ? 0 : 1];
    return true;
}

bool CCorrect::getP0(SStrokeData& point) const {
    if (!isEnable()) return false;
    point = dataAry[genType == corRaw ? 1 : 2];
    return true;
}

// ---- CStrokeMngr ----

CStrokeMngr::CStrokeMngr(TStroke* stroke, CPenRender* render) : Fstroke(stroke), penRender(render) {
    // A value-initialised record is all zero, including opacity and spacing, so the usable
    // defaults are set here.
    initStrokeParam(strokeParam);
    correcter.setType(corAvr);
}

void CStrokeMngr::setObject(TStroke* stroke) {
    Fstroke = stroke;
    if (penRender) penRender->setStroke(stroke);
}

void CStrokeMngr::setTarget(TMTC* image, TChannel* channel, const CBlockVMTC* layerTiles) {
    FTargetImage = image;
    FTargetChannel = channel;
    FSrcImage = layerTiles;
}

bool CStrokeMngr::setPenShapeObj(CPenShapeObj* nib) {
    if (!penRender) return false;
    penRender->setPenShapeObj(nib, true, true, true);
    return true;
}

bool CStrokeMngr::reset(int32_t layerIndex, TMTC* image, TChannel* channel, const CBlockVMTC* layerTiles,
                        TStroke* stroke) {
    setTarget(image, channel, layerTiles);
    reset(layerIndex);
    setObject(stroke);
    return true;
}

bool CStrokeMngr::reset(int32_t layerIndex) {
    // Starting at 0 makes the first step of a stroke a dab whatever the interval is, as 0 is a
    // multiple of any k.
    penCount = 0;
    penPutCount = 0;
    bDirWold = -1;
    updtRect = updtRectAll = sRect{0, 0, 0, 0};
    layerIdx = layerIndex;
    return true;
}

bool CStrokeMngr::start(const SStrokeData& point, uint32_t background) {
    if (!penRender || !Fstroke || !FTargetImage) return false;
    if (!correcter.start()) return false;
    // The buffer was emptied just above, so this point fills all three entries and the first
    // segment begins at it.
    correcter.add(point);
    Fstroke->setPenProgress(0.0f);
    syncStroke();
    return penRender->startRender(*FTargetImage, background, point.x, point.y, point.p);
}

int32_t CStrokeMngr::stroker() {
    SStrokeData P0, P1;
    if (!penRender || !correcter.getP1(P1) || !correcter.getP0(P0)) return 0;
    // Gives the call an update box even when it returns early or puts no dab. The first dab below
    // restarts the current box, while the whole-stroke box keeps this one, unless it is the
    // stroke's first dab, which restarts both.
    addUpdateBox(roundPos(P0.x), roundPos(P0.y), 8, 8, true);
    const float gamma = float(strokeParam.prsGamma) / 100.0f;
    // The gamma bends the pressure curve: at prsGamma 200 a pressure of 0.5 becomes 0.25, at 100
    // it stays 0.5.
    const float p0 = std::clamp(std::pow(P0.p, gamma), 0.0f, 1.0f);
    const float p1 = std::clamp(std::pow(P1.p, gamma), 0.0f, 1.0f);
    float dx = P1.x - P0.x, dy = P1.y - P0.y, dp = p1 - p0;
    const float ax = std::fabs(dx), ay = std::fabs(dy);
    const float m = std::max(ax, ay);
    // A segment without length must stop here, because m is the divisor in the next line.
    if (!(m > 0.0f) || !(m < kSegmentMax)) return 0;
    // Four times the path length per pixel of the major axis: 4 along an axis, about 5.66 on a
    // diagonal.
    const float g = std::sqrt(dx * dx + dy * dy) / m * 4.0f;
    bDirW = ax >= ay;
    // A shorter segment keeps its full deltas and is covered in one step, as n is then 1. For dx =
    // 5 and dy = 2.5 the step is (1, 0.5) and n is 5.
    if (m >= 1.0f) {
        // The major coordinate moves by exactly one pixel a step.
        const float major = bDirW ? ax : ay;
        dx /= major;
        dy /= major;
        dp /= major;
    }
    int64_t n = int64_t(std::ceil(m));

    const float R = penRender->getPenRadius();
    // With the pressure switch off both limits equal R, so the radius stays constant.
    const float rMin = strokeParam.enbPrsRadius ? penRender->getPenMinRadius(R) : R;
    auto radiusAt = [&](float p) { return strokeParam.enbPrsRadius ? rMin + (R - rMin) * p : R; };
    const float r0 = radiusAt(p0), r1 = radiusAt(p1);
    // The interval is rounded up to whole steps: a spacing of 2.3 gives k = 3, a dab on every
    // third step.
    const float spacing = penRender->calcPenSpacing(R, float(strokeParam.spacing) / 1000.0f);
    // An interval below one step would put no dab at all.
    int32_t k =
        std::isfinite(spacing) ? int32_t(std::clamp(std::ceil(spacing), 1.0f, float(INT32_MAX / 2))) : 1;
    if (r0 < float(strokeParam.everyFreqR) || r1 < float(strokeParam.everyFreqR)) k = 1;
    // Sub-steps shrink the deltas and raise n by the same factor, so the segment keeps its length:
    // 5 steps of 1 pixel become 15 of a third. k then counts sub-steps.
    if (!(r0 >= float(strokeParam.highDensityR) && r1 >= float(strokeParam.highDensityR))) {
        const int32_t sub = std::min(r0, r1) <= 0.7f ? 3 : 2;
        dx /= float(sub);
        dy /= float(sub);
        dp /= float(sub);
        n *= sub;
    }

    SStrokeData pos{P0.x + 0.25f, P0.y + 0.25f, p0};
    int32_t put = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float r = radiusAt(pos.p);
        const float f = strokeParam.enbPrsOpaque ? pos.p : 1.0f;
        // penCount is not reset between segments, so the spacing carries over the joints. With k =
        // 3 a first segment of 5 steps puts dabs at counts 0 and 3, and the next one starts at
        // count 5 and puts its first at 6.
        if (penCount % k == 0) {
            putPen(pos.x, pos.y, r, f);
            sSize half;
            penRender->calcEffectivePenSize(half, r);
            addUpdateBox(roundPos(pos.x), roundPos(pos.y), half.x, half.y, put == 0);
            // Must follow addUpdateBox, which takes a count of 0 as the sign of the stroke's first
            // dab.
            ++penPutCount;
            ++put;
        }
        pos.x += dx;
        pos.y += dy;
        pos.p += dp;
        bDirWold = bDirW ? 1 : 0;
        lastPos = {pos.x, pos.y};
        // n is rounded up, so the last step can run past the segment's end, and rounding errors
        // add up; the clamp keeps radius and opacity in range.
        pos.p = std::clamp(pos.p, 0.0f, 1.0f);
        if (Fstroke) Fstroke->AddPenProgress(g * pos.p);
        ++penCount;
    }
    return put;
}

bool CStrokeMngr::putPen(float x, float y, float r, float f) {
    // The third field carries the dab's opacity here, not the pen pressure: opaque 800 with f =
    // 0.5 gives 0.4.
    const SStrokeData dab{x, y, float(strokeParam.opaque) * f / 1000.0f};
    const bool wc = penRender->renderAttr.renderMode == PRMODE_WC && FIsInfluenceOpaque && Fstroke;
    const bool savedIfTrans = Fstroke ? Fstroke->m_penIfTrans : false;
    // The stroke belongs to the caller, so its switch is replaced only for this dab and put back
    // after drawing.
    if (wc) Fstroke->m_penIfTrans = strokeParam.enbPrsOpaque;
    if (penRender->renderAttr.renderMode == PRMODE_Blur) penRender->setBlurParam(FSrcImage, r);
    penRender->bShapeDirX = !bDirW;
    bool drawn = false;
    if (penRender->isEnbRender1()) {
        if (FTargetChannel) drawn = penRender->renderPen1(*FTargetChannel, dab, 255, r);
    } else if (FTargetImage) {
        drawn = penRender->render(*FTargetImage, dab, penRender->penColor.fgCol.all, r);
    }
    if (wc) Fstroke->m_penIfTrans = savedIfTrans;
    return drawn;
}

void CStrokeMngr::addUpdateBox(int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight, bool reset) {
    addStrokeUpdateBox(updtRect, updtRectAll, x, y, halfWidth, halfHeight, penPutCount == 0, reset);
}

void CStrokeMngr::getUpdateBox(sBox& box) const {
    box = evenStrokeBox(updtRect);
}

void CStrokeMngr::getUpdateAllBox(sBox& box) const {
    box = evenStrokeBox(updtRectAll);
}

bool CStrokeMngr::clearFlowAlpha(const sBox* box, bool force) {
    if (!FTargetChannel || !FTargetChannel->isEnable()) return false;
    if (!force && (!penRender || !penRender->isEnbRender1())) return false;
    return clearFlowAlphaBox(*FTargetChannel, box);
}

void CStrokeMngr::endStroke() {
    if (penRender) penRender->endRender();
}

void CStrokeMngr::syncStroke() {
    // Replaces the opacity that came in through setParam; start calls this, so the stroke's own
    // value wins.
    if (Fstroke) setStrokeOpaque(strokeParam, Fstroke->getOpaque());
    if (penRender) penRender->updatePenColor();
}
