// TPaper's side of the figure fills.
#include "document/paperFill.h"

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"

// Works out how far a figure fill may reach on a layer, then prepares and runs the filler for that
// figure. The limits come first, prepareFigureFiller builds a filler from them, and fillFigureInto
// draws with it, given the same figure.
SFillLimits paperFillLimits(const TPaper& paper, bool useMask) {
    return paperFillLimits(paper, paper.getActiveLayerData(), useMask);
}

SFillLimits paperFillLimits(const TPaper& paper, const CLayerData* layer, bool useMask) {
    SFillLimits limits;
    if (layer == nullptr) return limits;
    sRect lr;
    layer->getLayerRect(lr);
    limits.layerSize = {lr.x1 - lr.x0, lr.y1 - lr.y0};
    if (!useMask || !paper.isMaskEnabled() || paper.masks() == nullptr) return limits;
    const CMaskData* mask = paper.masks()->getActiveMask();
    if (mask == nullptr || !mask->hasMask()) return limits;
    // Set before the bounds are known, so an empty selection differs from no selection:
    // maskApplies stays true while maskHasRect keeps its default.
    limits.maskApplies = true;
    // Paper point p is layer point p + viewPos.
    sRect r;
    // The cut to the paper must precede the shift, while r is still in paper coordinates. With
    // viewPos.x 10, a selection from x 0 to 20 becomes 10 to 30.
    if (mask->getMaskEnbRect(r) && intersectRect(r, paper.paperRect())) {
        offsetRect(r, layer->viewPos.x, layer->viewPos.y);
        limits.maskHasRect = true;
        limits.maskRect = r;
    }
    return limits;
}

std::unique_ptr<CFillMngr> prepareFigureFiller(const SFillLimits& limits, TStroke* stroke, const SFigure& f,
                                               bool rectAntiAlias) {
    switch (f.kind) {
    case eFigureKind::Rect: {
        auto r = std::make_unique<CFillMngr>(limits, stroke, rectAntiAlias);
        // A failed init destroys the filler here.
        return r->initBoxFill(f.points[0], f.points[1]) ? std::move(r) : nullptr;
    }
    case eFigureKind::Polygon: {
        auto p = std::make_unique<CPolygonFiller>(limits, stroke, f.antiAlias);
        return p->initPolygonFill(f.points, f.count) ? std::move(p) : nullptr;
    }
    case eFigureKind::Ellipse: {
        auto e = std::make_unique<CEllipseFiller>(limits, stroke, f.antiAlias, f.version);
        return e->initEllipseFill(f.points[0], f.points[1]) ? std::move(e) : nullptr;
    }
    }
    return nullptr;
}

int32_t fillFigureInto(CFillMngr& filler, const SFigure& f, CDibCore& image) {
    switch (f.kind) {
    case eFigureKind::Rect:
        return filler.boxFill(image);
    case eFigureKind::Polygon:
        // The cast is unchecked, so f.kind must be the kind the filler was prepared for.
        return static_cast<CPolygonFiller&>(filler).polygonFill(image);
    case eFigureKind::Ellipse:
        return static_cast<CEllipseFiller&>(filler).ellipseFill(image);
    }
    return 0;
}
