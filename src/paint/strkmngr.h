// Stroke managers: the stroke record every engine generation shares, the
// moving-average smoother and the interpolator of the newest engine, and its
// stroke manager CStrokeMngr5.
//
// CStrokeMngr5 takes the raw input points of a stroke (flow-image pixels and
// pen pressure), smooths them, interpolates between the smoothed points
// (straight or along a uniform cubic B-spline refined to half a pixel),
// walks the path and puts dabs at the brush's spacing with pressure-driven
// radius and opacity through CPenRender5. It keeps the boxes the dabs
// touched, per input point and for the whole stroke, for the view refresh
// and the commit.
//
// The document drives it: InitStroke, start with the first point, then for
// every further point add and stroker, and at the end the last point (with
// pressure 0) L + 1 times to flush the smoothing window of level L. Neither
// the stroke, the renderer nor the targets are owned. A stroke manager
// belongs to the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "paint/penTypes.h"

class TStroke;
class CPenRender5;
class CPenShapeObj;
class CMaskData;

enum eInterpolateType : uint8_t { iptLinear = 0, iptBSpline = 1, iptMaxNum = 2 };
enum eCorrectType : uint8_t { corRaw = 0, corAvr = 1, corMaxNum = 2 };

// The stroke record of every engine generation.
struct SStrokeParam {
    bool enbPrsRadius;                // pressure changes the radius
    bool enbPrsOpaque;                // pressure changes the opacity
    int32_t opaque;                   // opacity x 1000 (0..1000)
    int32_t prsGamma;                 // pressure gamma x 100
    int32_t spacing;                  // dab spacing x 1000 of the dab size, in steps of 10
    int32_t everyFreqR;               // level 4: below this radius every step gets a dab
    int32_t highDensityR;             // level 4: below this radius the steps are subdivided
    int32_t smooth;                   // smoothing level L (window 2L + 1)
    eInterpolateType interpolateType; // how the smoothed points are joined
    int32_t startDist;                // kept for the records; no stroke manager reads it
    int32_t endDist;                  // the same
    int32_t strokeVersion;            // the same
    bool operator==(const SStrokeParam&) const = default;
};

// (false, false, 1000, 100, 100, 0, 0, 1, iptBSpline, 10, 10, 0).
void initStrokeParam(SStrokeParam& p);
float getStrokeOpaque(const SStrokeParam& p);
int32_t getStrokeOpaqueInt(const SStrokeParam& p);
// opaque := trunc(v x 1000); true when it changed.
bool setStrokeOpaque(SStrokeParam& p, float v);
float getStrokePrsGamma(const SStrokeParam& p);
// prsGamma := trunc(v x 100), or n; true when it changed.
bool setStrokePrsGamma(SStrokeParam& p, float v);
bool setStrokePrsGammaInt(SStrokeParam& p, int32_t n);
float getStrokeSpacing(const SStrokeParam& p);
// setStrokeSpacingInt(trunc(v x 100 + 0.5)); spacing := n x 10 (n in
// hundredths); true when it changed.
bool setStrokeSpacing(SStrokeParam& p, float v);
bool setStrokeSpacingInt(SStrokeParam& p, int32_t n);

// ---- what both stroke managers report of a stroke ----

// Grows the update boxes by a dab at (x, y) of the given half extents and a
// 2-pixel margin. The stroke's first dab (first) starts both boxes; reset
// starts the current one.
void addStrokeUpdateBox(sRect& current, sRect& all, int32_t x, int32_t y, int32_t halfWidth,
                        int32_t halfHeight, bool first, bool reset);
// r with x0 and y0 down to even and x1 and y1 up to even, as a box.
sBox evenStrokeBox(const sRect& r);
// Clears box of the flow-alpha channel, the whole channel when box is null.
// False when nothing was cleared.
bool clearFlowAlphaBox(TChannel& channel, const sBox* box);

// A moving average over a window of 2L + 1 points (entry 0 the newest): the
// middle entry is replaced by the mean of the others as points come in, so
// the older half of the window holds smoothed positions and the newer half
// raw ones. Pressures pass unsmoothed.
class CSmoother {
public:
    // false and no change for L < 0.
    bool setSmoothLevel(int32_t L);
    int32_t getSmoothLevel() const { return sampleCount; }
    // Every entry := point. False when memory fails.
    bool start(const SStrokeData& point);
    bool add(const SStrokeData& point);
    bool isEnabled() const;
    // Entry L: the newest smoothed point.
    bool getSmoothData(SStrokeData& point) const;
    // Entry 0: the newest raw point.
    bool getLastData(SStrokeData& point) const;
    // The length of the polyline from entry L through the midpoints of the
    // older entry pairs to entry 2L.
    float getLastDistance() const;
    int32_t getDataCount() const { return dataCount; }

private:
    int32_t sampleCount = 0;
    std::vector<SStrokeData> strokeDataArray;
    int32_t dataCount = 0;
    bool isFirstCalc = true;
    float prevXSum = 0.0f, prevYSum = 0.0f;
};

// The newest piece of the path through the smoothed points: a straight
// segment or a piece of the uniform cubic B-spline over the four newest
// points, refined until it is within half a pixel of its chords.
class CInterpolater {
public:
    // Room for the B-spline's points, allocated once.
    static constexpr size_t kPointCapacity = 1024;

    CInterpolater();
    // True when it changed.
    bool setType(eInterpolateType t);
    eInterpolateType getType() const { return iptType; }
    bool start(const SStrokeData& point);
    void add(const SStrokeData& point);
    void reset() { dataCount = 0; }
    int32_t getDataCount() const { return dataCount; }
    // The points of the newest curve piece, in order. False while there is
    // none (before start; with the B-spline until four points came in).
    bool getInterpolatePoints(std::vector<SStrokeData>& list);

private:
    eInterpolateType iptType = iptLinear;
    SStrokeData strokeDataArray[4]{};
    std::vector<SStrokeData> interpolateDataArray;
    int32_t dataCount = 0;

    SStrokeData splineAt(float t) const;
    void refine(float t0, float t1, const SStrokeData& a, const SStrokeData& b);
};

class CStrokeMngr5 {
public:
    CStrokeMngr5(TStroke* stroke, CPenRender5* render);
    virtual ~CStrokeMngr5() = default;
    CStrokeMngr5(const CStrokeMngr5&) = delete;
    CStrokeMngr5& operator=(const CStrokeMngr5&) = delete;

    // Keeps the stroke and hands it to the renderer when one is attached.
    void setObject(TStroke* stroke);
    void setRender(CPenRender5* render);
    void SetTarget(TMTC* image, TChannel* channel);

    int32_t getSmoothLevel() const { return strokeParam.smooth; }
    // False for L < 0 or no change.
    bool setSmoothLevel(int32_t L);
    eInterpolateType getInterpolateType() const { return strokeParam.interpolateType; }
    bool setInterpolateType(eInterpolateType t);
    void setParam(const SStrokeParam& p) { strokeParam = p; }
    void getParam(SStrokeParam& p) const { p = strokeParam; }
    // The renderer's nib; false without a renderer.
    bool SetPenShapeObj(CPenShapeObj* nib);

    bool InitStroke(int32_t layerIndex, TMTC* image, TChannel* channel, TStroke* stroke);
    bool ResetStroke(int32_t layerIndex);
    // The first point. False without a renderer or a target image, or when
    // memory fails. mask (not owned, null for none) lies at (maskX, maskY)
    // relative to the flow image; background is the neutral colour of the
    // target layer's blend mode, which the erase dab paints.
    bool start(const SStrokeData& point, const CMaskData* mask, int32_t maskX, int32_t maskY,
               uint32_t background);
    // A further point. A point whose position is not finite is dropped; its
    // pressure is held in 0..1 (NaN counts as 0).
    void add(const SStrokeData& point);
    bool getLast(SStrokeData& point) const;
    // Draws the newest curve piece.
    void stroker();
    // The pixels changed since the current stroker call began, and by the
    // whole stroke, as boxes aligned to even pixels.
    void getUpdateBox(sBox& box) const;
    void getUpdateAllBox(sBox& box) const;
    // Clears box (the whole channel when null) of the flow-alpha channel
    // when the stroke painted through it or force is set. False when
    // nothing was cleared.
    bool clearFlowAlpha(const sBox* box, bool force);
    void endStroke();
    // The stroke's opacity and the renderer's pen colour from the stroke.
    void syncStroke();

    int32_t getPenPutCount() const { return penPutCount; }
    int32_t getLayerIndex() const { return layerIdx; }
    float getResidueDist() const { return FResidueDist; }
    const sRect& getUpdateRect() const { return updtRect; }
    const sRect& getUpdateRectAll() const { return updtRectAll; }

private:
    TMTC* FTargetImage = nullptr;
    TChannel* FTargetChannel = nullptr;
    TStroke* Fstroke = nullptr;
    CPenRender5* FPenRender = nullptr;
    SStrokeParam strokeParam{};
    sRect updtRect{0, 0, 0, 0};
    sRect updtRectAll{0, 0, 0, 0};
    int32_t layerIdx = -1;
    int32_t penCount = 0;
    int32_t penPutCount = 0;
    CSmoother FSmoother;
    CInterpolater FInterpolater;
    float FResidueDist = 0.0f;
    float FLastRadius = 0.0f;
    bool isFirst = true;
    float FLastPressure = 0.0f;
    float FStartPercent = 0.0f, FEndPercent = 0.0f;
    bool FEnbStartPress = true, FEnbEndPress = false;
    std::vector<SStrokeData> m_points; // the curve piece of stroker, kept to spare allocations

    void strokeSegment(const SStrokeData& a, const SStrokeData& b);
    // One dab at p; returns the path distance to the next one.
    float putDab(const SStrokeData& p, float R, float rMin);
    void putPen(float x, float y, float r, float f);
    void addUpdateBox(int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight, bool reset);
    void addUpdateBoxSquare(int32_t x, int32_t y, int32_t half, bool reset) {
        addUpdateBox(x, y, half, half, reset);
    }
};
