// TPaper: changes of a whole layer or of a figure on it that do not go
// through the brush engine: clearing and filling layers, filling or
// clearing rectangles and polygons, and the straight line of older
// drawings. Each binds the flow image to the layer, changes the layer's
// tiles (or the flow image, then writes it back), and reloads the flow image
// from the layer so that the two agree.
#include <algorithm>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/SelectMng.h"
#include "document/undoUty.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/roundDab.h"

namespace {

// The figure operations serve the oldest drawings, which had 24 layers.
constexpr int32_t kOldLayerLimit = 24;

sRect toPaper(const sRect& r, const TPoint& viewPos) {
    return sRect{r.x0 - viewPos.x, r.y0 - viewPos.y, r.x1 - viewPos.x, r.y1 - viewPos.y};
}

} // namespace

// ======================================================================
// Whole layers

bool TPaper::EventLayerClear(TFlowImage* flow, int32_t index, bool undo) {
    CLayerData* l = getLayerData(index);
    if (!l || l->FLayerType != ltRaster || !l->imageTC) return false;
    TMergeStopGuard hold(*this);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerCmd(*eventMngr, index, index, 2);
        UndoStock(index, udcnImageAll);
    }
    if (flow) SetFlow(*flow, index, false);
    if (sRect r; l->findRect(&r)) FLastUpdateRect = toPaper(r, l->viewPos);
    l->imageTC->clearImage(l->Mode());
    if (isPaintLevelQs1()) {
        // The first level composes opaque layers by their modes.
        l->fillAlpha(255);
        FLastUpdateRect = paperRect();
    } else {
        l->fillAlpha(0);
    }
    if (flow) RefreshFlow(*flow, index, false);
    l->updateMipmapCaches();
    updatePreview(index);
    return true;
}

bool TPaper::orgEventLayerFill(TFlowImage* flow, int32_t index, uint32_t color) {
    CLayerData* l = getLayerData(index);
    if (!l || !l->imageTC) return false;
    TMergeStopGuard hold(*this);
    if (flow) SetFlow(*flow, index, false);
    const TStroke* mainStroke = paperHost().mainStroke();
    if (!isPaintLevelQs1() && mainStroke && mainStroke->m_bProtectMask)
        l->imageTC->fillImageAll(color);
    else
        l->imageTC->PixelFill(color | 0xFF000000u);
    if (flow) RefreshFlow(*flow, index, false);
    l->updateMipmapCaches();
    updatePreview(index);
    FLastUpdateRect = paperRect();
    return true;
}

bool TPaper::qsFill(TFlowImage& flow, int32_t index, const TSelect& Select, uint32_t color) {
    CLayerData* l = getLayerData(index);
    if (!l || !l->imageTC) return false;
    if (Select.disabled || !Select.image) {
        l->imageTC->PixelFill(color | 0xFF000000u);
        return true;
    }
    RefreshFlow(flow, index, false);
    // The selection is one byte a paper pixel; paper point p is layer point
    // p + viewPos. Where it covers, the alpha is raised to the coverage
    // first, so a fill shows on transparent pixels too.
    const sBox all = boxFromSize(Select.image->FPSZ());
    bltColorThroughAlpha(*flow.m_image, *Select.image, sPos{l->viewPos.x, l->viewPos.y}, all, color, 255,
                         true, false);
    RefreshFlow(flow, index, true);
    return true;
}

bool TPaper::EventLayerFill(TFlowImage& flow, const TSelect& Select, int32_t index, uint32_t color) {
    CLayerData* l = getLayerData(index);
    if (!l || !l->imageTC) return false;
    TMergeStopGuard hold(*this);
    SetFlow(flow, index, false);
    qsFill(flow, index, Select, color);
    RefreshFlow(flow, index, false);
    sRect r = paperRect();
    if (!Select.disabled && Select.image) Select.image->findRect(r);
    FLastUpdateRect = r;
    offsetRect(r, l->viewPos.x, l->viewPos.y);
    l->updateMipmapCaches(r);
    updatePreview(index);
    return true;
}

// ======================================================================
// Rectangles and polygons

namespace {

// What both rectangle operations do around change, which changes the box of
// the layer's tiles.
template <class Change>
bool changeRect(TPaper& P, TFlowImage& flow, int32_t index, const sBox& box, Change&& change) {
    CLayerData* l = index < kOldLayerLimit ? P.getLayerData(index) : nullptr;
    if (!l || !l->imageTC) return false;
    TMergeStopGuard hold(P);
    P.SetFlow(flow, index, false);
    change(*l);
    const sRect r = boxToRect(box);
    P.RefreshFlow(flow, index, r, false);
    l->updateMipmapCaches(r);
    P.updatePreview(index);
    P.setLastUpdateRect(toPaper(r, l->viewPos));
    return true;
}

} // namespace

bool TPaper::EventLayerRectFill(TFlowImage& flow, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h,
                                uint32_t color) {
    const sBox box{x, y, w, h};
    return changeRect(*this, flow, index, box, [&](CLayerData& l) { l.imageTC->fillImage(box, color); });
}

bool TPaper::EventLayerRectCut(TFlowImage& flow, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h) {
    const sBox box{x, y, w, h};
    return changeRect(*this, flow, index, box, [&](CLayerData& l) {
        l.imageTC->maskImage(box, 0xFFFFFFFFu, getLayerModeBgColor(l.Mode()).all | 0xFF000000u);
    });
}

namespace {

bool polyFill(TPaper& P, TFlowImage& flow, int32_t index, TSelectMng& Select, const sPos* points, int32_t num,
              bool cut, uint32_t color) {
    const CLayerData* l = index < kOldLayerLimit ? P.getLayerData(index) : nullptr;
    if (!l || !points || num < 1) return false;
    if (!Select.EventSelectPoly(int32_t(Select.m_activeSelect), points, num, BM_EQL)) return false;
    const uint32_t c = cut ? getLayerModeBgColor(l->Mode()).all : color;
    const bool ok = P.EventLayerFill(flow, Select.Select(), index, c);
    Select.EventSelectDisabled(0);
    return ok;
}

} // namespace

bool TPaper::EventLayerPolyFill(TFlowImage& flow, int32_t index, TSelectMng& Select, const sPos* points,
                                int32_t num, uint32_t color) {
    return polyFill(*this, flow, index, Select, points, num, false, color);
}

bool TPaper::EventLayerPolyCut(TFlowImage& flow, int32_t index, TSelectMng& Select, const sPos* points,
                               int32_t num) {
    return polyFill(*this, flow, index, Select, points, num, true, 0);
}

bool TPaper::calcPointsBox(const sPos* points, int32_t num, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    if (!points || num < 1) return false;
    int32_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < num; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    x = x0 - 2;
    y = y0 - 2;
    w = x1 - x0 + 4;
    h = y1 - y0 + 4;
    return true;
}

// ======================================================================
// The straight line

bool TPaper::EventLayerLine(TFlowImage& flow, TStroke& Stroke, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2) {
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    if (!l || !l->imageTC) return false;
    TMergeStopGuard hold(*this);
    if (!EventStrokeBegin(flow, Stroke, float(x1), float(y1), 1.0f, true)) return false;
    // The stroke draws in layer coordinates.
    const float ox = float(flow.viewPos.x), oy = float(flow.viewPos.y);
    Stroke.setStrokePos(float(x1) + ox, float(y1) + oy, 1.0f, float(x2) + ox, float(y2) + oy, 1.0f);
    Draw(flow, Stroke);
    sBox box;
    Stroke.GetMinimumStrokeRange(box);
    box = sBox{box.x - flow.viewPos.x, box.y - flow.viewPos.y, box.w, box.h};
    updateFlowArea(flow, Stroke, box);
    return EventStrokeEnd(flow, Stroke, box, true);
}
