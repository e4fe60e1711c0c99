// What limits a figure fill on a document: the active layer's size and, when
// the fill honours the selection, the selected pixels' bounds on the layer.
#pragma once

#include <memory>

#include "paint/fillMngr.h"

class CLayerData;
class TPaper;

// The active layer's image size; with useMask, while the document's mask
// switch is on and the active mask has an image, the bounding rectangle of
// its non-zero pixels cut to the paper and moved into layer coordinates
// (maskHasRect false when the selection is empty, so nothing is written).
// Without an active layer the limits let nothing through.
SFillLimits paperFillLimits(const TPaper& paper, bool useMask);
// The same for a given layer (nullptr lets nothing through).
SFillLimits paperFillLimits(const TPaper& paper, const CLayerData* layer, bool useMask);

// A figure of the figure fills and selections: a rectangle or an ellipse by
// two points, a polygon by its points.
enum class eFigureKind : uint8_t { Rect, Polygon, Ellipse };
struct SFigure {
    eFigureKind kind;
    const sFPos* points;
    int32_t count;
    bool antiAlias;  // not read for the rectangle
    int32_t version; // the ellipse filler's
};
// The filler of the figure, prepared (its rectangle always anti-aliased
// when rectAntiAlias, never otherwise); nullptr when there is nothing to
// fill.
std::unique_ptr<CFillMngr> prepareFigureFiller(const SFillLimits& limits, TStroke* stroke, const SFigure& f,
                                               bool rectAntiAlias);
// The figure filled into image by the filler prepareFigureFiller made for
// it; the units filled.
int32_t fillFigureInto(CFillMngr& filler, const SFigure& f, CDibCore& image);
