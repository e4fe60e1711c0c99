// TPaper: the document's side of the flow image: binding it, writing it back
// and colouring a stroke's coverage into it.
//
// Callers change pixels here, so they hold the merge (TMergeStopGuard) as
// every document operation does.
#include <algorithm>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/gradate.h"
#include "paint/roundDab.h"

namespace {

sBox movedBox(const sBox& box, const TPoint& by) {
    return sBox{box.x + by.x, box.y + by.y, box.w, box.h};
}

} // namespace

bool TPaper::SetFlow(TFlowImage& flow, int32_t index, bool force) {
    CLayerData* l = getLayerData(index);
    return l && flow.SetFlow(index, l->imageTC, force);
}

void TPaper::RefreshFlow(TFlowImage& flow, int32_t index, bool f2l) {
    if (f2l)
        bltToLayer(index, *flow.m_image, 0, 0, 255);
    else
        bltFromLayer(*flow.m_image, index, 0, 0, 255, false);
    flow.clearAlpha();
    flow.updateMipmap();
}

void TPaper::RefreshFlow(TFlowImage& flow, int32_t index, const sRect& r, bool f2l) {
    sRect c = r;
    if (clipRectToSize(c, flow.m_image->FPSZ())) {
        const sBox box = rectToBox(c);
        if (f2l) {
            bltToLayer(index, *flow.m_image, box.pos(), box, 255);
            if (CLayerData* l = getLayerData(index); l && l->imageTC) l->imageTC->shrinkMemory(&c, false);
        } else {
            bltFromLayer(*flow.m_image, index, box.pos(), box, 255, false);
            flow.m_imageType = fitActiveLayer;
        }
    }
    flow.clearAlpha();
    flow.updateMipmap(&c);
}

void TPaper::updateFlowArea(TFlowImage& flow, TStroke& stroke, const sBox& box) {
    effectAlphaPaint(flow, stroke, box);
    const CLayerData* l = getLayerData(flow.m_layerIdx);
    const sBox b = l ? movedBox(box, l->viewPos) : box;
    const sRect r = boxToRect(b);
    flow.updateMipmap(&r);
}

bool TPaper::effectAlphaPaint(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    const sBox b = l ? movedBox(box, l->viewPos) : box;
    if (!isUsingAlphaPaint(Stroke)) return false;
    if (actPaintLevel >= PAINT_LEVEL_Qs4)
        flowBltAlphaQS4(flow, Stroke, b);
    else
        flowBltAlphaQS2(flow, Stroke, b);
    return true;
}

bool TPaper::isUsingAlphaPaint(const TStroke& Stroke) const {
    switch (actPaintLevel) {
    case PAINT_LEVEL_Qs1:
    case PAINT_LEVEL_Qs2:
        return Stroke.m_drawMode == DM_PEN || Stroke.m_drawMode == DM_BLUR2;
    case PAINT_LEVEL_Qs4:
    case PAINT_LEVEL_Qs5:
        return paperHost().renderDrawsCoverage(*this, actPaintLevel);
    default:
        return false;
    }
}

void TPaper::flowBltAlphaStd(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    bltFromLayer(*flow.m_image, Stroke.m_drawLayer, box.pos(), box, 255, false);
    if (Stroke.m_bUseGradation) {
        // The gradient's own opacity weighs in, through the stroke's inner
        // put; without a gradient the layer's pixels stay as they are.
        if (m_grad)
            bltGradientThroughAlpha(*flow.m_image, *flow.m_alpha, *m_grad, strokePutSlots().innerPut32,
                                    box.pos(), box, Stroke.OpaqueDWORD());
        return;
    }
    bltColorThroughAlpha(*flow.m_image, *flow.m_alpha, box.pos(), box, Stroke.m_drawColor,
                         Stroke.OpaqueDWORD(), false, false);
}

void TPaper::flowBltAlphaEraseMask(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    bltFromLayer(*flow.m_image, Stroke.m_drawLayer, box.pos(), box, 255, false);
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    const uint32_t bg = getLayerModeBgColor(l ? l->FLayerMode : LM_STD).all;
    CStrokePutSlotsGuard keep;
    if (!Stroke.m_bProtectMask) strokePutSlots().innerPut32 = eraseAlphaPut;
    bltColorThroughAlpha(*flow.m_image, *flow.m_alpha, box.pos(), box, bg, Stroke.OpaqueDWORD(), false,
                         false);
}

void TPaper::flowBltAlphaQS2(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    switch (Stroke.m_drawMode) {
    case DM_PEN:
        flowBltAlphaStd(flow, Stroke, box);
        break;
    case DM_BLUR2:
        // Blurring the layer through the coverage belongs to the blur dab
        // kernels, which are not part of the program yet.
        break;
    default:
        break;
    }
}

void TPaper::flowBltAlphaQS4(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    flowBltAlphaStd(flow, Stroke, box);
}
