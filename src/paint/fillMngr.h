// Figure fills: a filled rectangle, rotated-axis ellipse or polygon painted
// into an image with anti-aliased edges.
//
// The document's rectangle, ellipse and polygon fill and selection tools make
// one filler per figure: create, prepare from the figure's float points, read
// the box that will change (for undo and redraw), choose the writer
// (dispatchMode for colour, setAlphaMode for a selection channel), fill,
// free. A filler computes row by row a horizontal span with fractional ends,
// the row's coverage and the slopes of its two edges, and hands the span to
// its writer, which puts each pixel through the installed put context's
// slots (strokePut.h): the stroke's colour, opacity, blend rule, screentone
// and selection apply as they do to a brush.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "paint/elps.h"

class TStroke;
class CPatObj;
class CToneMngr;

// What limits a fill, as the document knows it: the target layer's size and,
// when the fill honours the selection and one is active, the bounding
// rectangle of the selected pixels cut to the document, in layer coordinates.
struct SFillLimits {
    sSize layerSize{0, 0};
    bool maskApplies = false;
    bool maskHasRect = false; // false: the active selection is empty
    sRect maskRect{0, 0, 0, 0};
};

class CFillMngr {
public:
    CFillMngr(const SFillLimits& limits, TStroke* stroke, bool antiAlias);
    virtual ~CFillMngr() = default;
    CFillMngr(const CFillMngr&) = delete;
    CFillMngr& operator=(const CFillMngr&) = delete;

    // The pixels the fill may change; empty until a prepare step succeeded.
    void getUpdateBox(sBox& box) const { box = fillBox; }
    bool isPrepared() const { return initOk; }
    const sRect& clip() const { return clipRect; }
    const sFRect& figureRect() const { return fillFRect; }

    // Colour writing. With the stroke's screentone switch on, the pattern
    // becomes the current one of tones (nullptr: none); the installed put
    // context's slots are chosen for the stroke (setupStrokePutForPaper).
    void dispatchMode(const CToneMngr* tones);
    void setPattern(const CPatObj* pattern);
    const CPatObj* pattern() const { return pat; }
    // Selection writing: value's low byte into an 8-bit image through the
    // installed context's inner 8-bit put.
    void setAlphaMode(uint32_t value);

    // The rectangle with corners p0 and p1, each a pixel that is filled.
    bool initBoxFill(const sFPos& p0, const sFPos& p1);
    // The rows handed to the writer; 0 when not prepared.
    int32_t boxFill(CDibCore& image);

protected:
    // The span of the current row to the writer; false when nothing of it
    // was written (outside the clip, no coverage, wrong image kind).
    bool fillScanLine(CDibCore& image);
    // initOk := fillFRect meets the clip; fillBox := that intersection
    // rounded outwards.
    bool clipFigure();

    TStroke* stroke;
    const CPatObj* pat = nullptr;
    bool initOk = false;
    uint32_t color = 0;
    bool alphaMode = false;
    sRect clipRect{0, 0, 0, 0};
    sFRect clipFRect{0, 0, 0, 0};
    sBox fillBox{0, 0, 0, 0};
    sFRect fillFRect{0, 0, 0, 0};
    float scanFX0 = 0.0f, scanFX1 = 0.0f;
    int32_t scanIY = 0;
    float scanFA = 0.0f;
    std::vector<float> efctArray;
    float scanDY0 = 0.01f, scanDY1 = 0.01f;
    bool FAntiAlias;
};

class CEllipseFiller : public CFillMngr {
public:
    // version 0 measures the edge slopes in the clipped box, any other in
    // the figure's own box.
    CEllipseFiller(const SFillLimits& limits, TStroke* stroke, bool antiAlias, int32_t version)
        : CFillMngr(limits, stroke, antiAlias), version(version) {}
    // The ellipse inscribed in the rectangle with corners p0 and p1.
    bool initEllipseFill(const sFPos& p0, const sFPos& p1);
    int32_t ellipseFill(CDibCore& image);
    const std::vector<sFPos>& outline() const { return fposArray; }

private:
    int32_t version;
    sBox fillBoxNC{0, 0, 0, 0};
    sFPos pos0{}, pos1{}, pos2{};
    sFRange rngX{0, 0};
    SRotEllipse re;
    std::vector<sFPos> fposArray;
};

class CPolygonFiller : public CFillMngr {
public:
    using CFillMngr::CFillMngr;
    // A closed polygon of count points (the last joins the first).
    bool initPolygonFill(const sFPos* points, int32_t count);
    // Filled by the even-odd pairing of its edges.
    int32_t polygonFill(CDibCore& image);

private:
    struct SEdge {
        float x, dx;
        int32_t first; // index of the edge's first point
    };
    sRange xRng{0, 0};
    std::vector<sFPos> fPosArray;
    std::vector<SEdge> edgeArray;
};
