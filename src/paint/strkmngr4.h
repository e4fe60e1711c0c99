// The stroke manager of paint level 4.
//
// CStrokeMngr turns the input points of a level-4 stroke into dabs of the
// level-4 renderer CPenRender. Instead of a smoothing window and a spline it
// corrects the input with a three-point buffer (CCorrect: each point but the
// newest becomes the mean of its neighbours), and instead of walking the
// path by distance it steps along each segment one pixel at a time in its
// major axis, putting a dab on every k-th step of the whole stroke; very
// small brushes get two or three sub-steps a pixel.
//
// The document drives it: reset with the target, start with the first
// point, then for each further point add, stroker and getUpdateBox; at the
// end getUpdateAllBox, the commit, clearFlowAlpha and endStroke. Neither the
// stroke, the renderer nor the targets are owned. A stroke manager belongs
// to the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "paint/penTypes.h"
#include "paint/strkmngr.h"

class TStroke;
class CPenRender;
class CPenShapeObj;
class CBlockVMTC;

// The input correction of level 4: the newest three points, entry 0 the
// newest. With corAvr each point that gets a newer neighbour becomes the mean
// of its two neighbours; with corRaw the points pass as they came.
class CCorrect {
public:
    static constexpr size_t kPoints = 3;

    // True when it changed.
    bool setType(eCorrectType t);
    eCorrectType getType() const { return genType; }
    // An empty buffer; false when memory fails.
    bool start();
    bool isEnable() const;
    // False when not enabled. The first point after start fills every entry
    // with its position and pressure 0.
    bool add(const SStrokeData& point);
    bool getLast(SStrokeData& point) const;
    // The newest segment's end and start.
    bool getP1(SStrokeData& point) const;
    bool getP0(SStrokeData& point) const;
    int32_t getCount() const { return count; }

private:
    eCorrectType genType = corAvr;
    std::vector<SStrokeData> dataAry;
    int32_t count = 0;
};

class CStrokeMngr {
public:
    CStrokeMngr(TStroke* stroke, CPenRender* render);
    virtual ~CStrokeMngr() = default;
    CStrokeMngr(const CStrokeMngr&) = delete;
    CStrokeMngr& operator=(const CStrokeMngr&) = delete;

    // Keeps the stroke and hands it to the renderer.
    void setObject(TStroke* stroke);
    void setRender(CPenRender* render) { penRender = render; }
    // The flow image, its alpha channel and the target layer's tiles (which
    // the blur reads).
    void setTarget(TMTC* image, TChannel* channel, const CBlockVMTC* layerTiles);
    // The renderer's nib with its fall-off, geometry and attribute; false
    // without a renderer.
    bool setPenShapeObj(CPenShapeObj* nib);

    eCorrectType getCorrection() const { return correcter.getType(); }
    bool setCorrection(eCorrectType t) { return correcter.setType(t); }
    void setParam(const SStrokeParam& p) { strokeParam = p; }
    void getParam(SStrokeParam& p) const { p = strokeParam; }

    bool reset(int32_t layerIndex, TMTC* image, TChannel* channel, const CBlockVMTC* layerTiles,
               TStroke* stroke);
    bool reset(int32_t layerIndex);
    // The first point; background is the neutral colour of the target
    // layer's blend mode. False without a renderer, a stroke or a target
    // image, or when memory fails.
    bool start(const SStrokeData& point, uint32_t background);
    bool add(const SStrokeData& point) { return correcter.add(point); }
    bool getLast(SStrokeData& point) const { return correcter.getLast(point); }
    // Draws the newest corrected segment; the number of dabs put.
    int32_t stroker();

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

    int32_t getPenCount() const { return penCount; }
    int32_t getPenPutCount() const { return penPutCount; }
    int32_t getLayerIndex() const { return layerIdx; }
    const sRect& getUpdateRect() const { return updtRect; }
    const sRect& getUpdateRectAll() const { return updtRectAll; }

    // Whether a water-colour dab takes the stroke's pressure-to-opacity
    // switch from the stroke record; the player turns it off for level-4
    // strokes of older recordings.
    bool FIsInfluenceOpaque = true;

private:
    TMTC* FTargetImage = nullptr;
    TChannel* FTargetChannel = nullptr;
    const CBlockVMTC* FSrcImage = nullptr;
    TStroke* Fstroke = nullptr;
    CPenRender* penRender = nullptr;
    SStrokeParam strokeParam{};
    CCorrect correcter;
    sRect updtRect{0, 0, 0, 0};
    sRect updtRectAll{0, 0, 0, 0};
    int32_t layerIdx = -1;
    sFPos lastPos{0.0f, 0.0f};
    int32_t penCount = 0;
    int32_t penPutCount = 0;
    bool bDirW = true;
    int32_t bDirWold = -1;

    bool putPen(float x, float y, float r, float f);
    void addUpdateBox(int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight, bool reset);
};
