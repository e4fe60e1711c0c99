// TPaper: the document's side of the flow image: binding it, writing it back
// and colouring a stroke's coverage into it.
//
// Callers change pixels here, so they hold the merge (TMergeStopGuard) as
// every document operation does.
#include <algorithm>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mergeBelowCache.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/blurDab.h"
#include "paint/gradate.h"
#include "paint/roundDab.h"
#include "platform/BatchRender.h"

namespace {

sBox movedBox(const sBox& box, const TPoint& by) {
    return sBox{box.x + by.x, box.y + by.y, box.w, box.h};
}

} // namespace

bool TPaper::SetFlow(TFlowImage& flow, int32_t index, bool force) {
    CLayerData* l = getLayerData(index);
    return l && flow.SetFlow(index, l->imageTC, force);
}

// Loading pixels of a layer other than the one the flow is bound to leaves
// it holding neither: the next bind must reload, or a later fill or stroke
// would write those pixels back into the bound layer (the recording, which
// never saw the load, would replay without them). A part reloaded from the
// bound layer leaves the flow as it was.
namespace {
void noteLoadedFrom(TFlowImage& flow, int32_t index) {
    if (flow.m_layerIdx != index) flow.m_imageType = fitEmpty;
}

// Either way the working image holds nothing beyond the layer afterwards:
// what a fill put there, or what the layer covered before it was cropped or
// moved, would be picked up by a later stroke near the edge that a replay
// draws without it.
void clearBeyond(TPaper& P, TFlowImage& flow, int32_t index, const sBox& box) {
    if (const CLayerData* l = P.getLayerData(index); l && l->imageTC)
        flow.clearBeyondLayer(box, l->imageTC->imageSize);
}
} // namespace

void TPaper::RefreshFlow(TFlowImage& flow, int32_t index, bool f2l) {
    if (f2l) {
        bltToLayer(index, *flow.m_image, 0, 0, 255);
    } else {
        bltFromLayer(*flow.m_image, index, 0, 0, 255, false);
        noteLoadedFrom(flow, index);
    }
    clearBeyond(*this, flow, index, boxFromSize(flow.m_image->FPSZ()));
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
            noteLoadedFrom(flow, index);
        }
        clearBeyond(*this, flow, index, box);
    }
    flow.clearAlpha();
    flow.updateMipmap(&c);
}

void TPaper::updateFlowArea(TFlowImage& flow, TStroke& stroke, const sBox& box) {
    effectAlphaPaint(flow, stroke, box);
    // The reduced copies read what was coloured.
    mergeBelowCache().flowColouring().flushDeferred();
    const CLayerData* l = getLayerData(flow.m_layerIdx);
    const sBox b = l ? movedBox(box, l->viewPos) : box;
    const sRect r = boxToRect(b);
    flow.updateMipmap(&r);
}

bool TPaper::effectAlphaPaint(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    if (!l || !isUsingAlphaPaint(Stroke)) {
        // The step painted the flow image's pixels itself.
        mergeBelowCache().flowColouring().off();
        return false;
    }
    const sBox b = movedBox(box, l->viewPos);
    if (actPaintLevel >= PAINT_LEVEL_Qs4) return flowBltAlphaQS4(flow, Stroke, b);
    return flowBltAlphaQS2(flow, Stroke, b);
}

bool TPaper::isUsingAlphaPaint(const TStroke& Stroke) const {
    // Without its target layer a stroke has nothing to compose into.
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    if (!l || !l->imageTC) return false;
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

bool TPaper::flowBltAlphaStd(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    // A plain colour put by source-over lets the window show the stroke from
    // what its merges keep (see CMergeBelowCache).
    const SStrokePutSlots& slots = strokePutSlots();
    const uint32_t opacity = std::min<uint32_t>(Stroke.OpaqueDWORD(), 255);
    CMergeBelowCache& kept = mergeBelowCache();
    const bool plainPut = !Stroke.m_bUseGradation && slots.SetPixelEx4 == setPixelEx4Thunk &&
                          (slots.innerPut32 == putPixelAlphaOver || slots.innerPut32 == pixelPutAlpha);
    CFlowColouring& colouring = kept.flowColouring();
    if (plainPut && flow.m_alpha && flow.m_alpha->isEnable()) {
        // Only the pixels whose coverage the step moved are coloured again.
        const CLayerData* l = getLayerData(Stroke.m_drawLayer);
        const CFlowColouring::SKey key{l ? l->imageTC : nullptr, Stroke.m_drawColor, opacity,
                                       slots.innerPut32};
        // A render waits with the colour until something reads it.
        if (l && l->imageTC &&
            (isBatchRendering() ? colouring.deferBox(*flow.m_image, *flow.m_alpha, *l->imageTC, box, key)
                                : colouring.colourBox(*flow.m_image, *flow.m_alpha, *l->imageTC, box, key))) {
            kept.noteStrokePut(slots.innerPut32 == putPixelAlphaOver, Stroke.m_drawColor & 0x00FFFFFFu,
                               opacity);
            return true;
        }
    } else {
        colouring.off();
    }
    if (!bltFromLayer(*flow.m_image, Stroke.m_drawLayer, box.pos(), box, 255, false)) return false;
    kept.noteStrokePut(!Stroke.m_bUseGradation && slots.SetPixelEx4 == setPixelEx4Thunk &&
                           slots.innerPut32 == putPixelAlphaOver,
                       Stroke.m_drawColor & 0x00FFFFFFu, opacity);
    if (Stroke.m_bUseGradation) {
        // The gradient's own opacity weighs in, through the stroke's inner
        // put; without a gradient nothing is painted.
        return m_grad &&
               bltGradientThroughAlpha(*flow.m_image, *flow.m_alpha, *m_grad, strokePutSlots().innerPut32,
                                       box.pos(), box, Stroke.OpaqueDWORD());
    }
    return bltColorThroughAlpha(*flow.m_image, *flow.m_alpha, box.pos(), box, Stroke.m_drawColor,
                                Stroke.OpaqueDWORD(), false, false);
}

bool TPaper::flowBltAlphaEraseMask(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    mergeBelowCache().flowColouring().off();
    if (!bltFromLayer(*flow.m_image, Stroke.m_drawLayer, box.pos(), box, 255, false)) return false;
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    const uint32_t bg = getLayerModeBgColor(l ? l->FLayerMode : LM_STD).all;
    CStrokePutSlotsGuard keep;
    if (!Stroke.m_bProtectMask) strokePutSlots().innerPut32 = eraseAlphaPut;
    return bltColorThroughAlpha(*flow.m_image, *flow.m_alpha, box.pos(), box, bg, Stroke.OpaqueDWORD(), false,
                                false);
}

bool TPaper::flowBltAlphaBlur2(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    mergeBelowCache().flowColouring().off();
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    sBox b = box;
    if (!l || !l->imageTC || !flow.m_alpha || !clipBoxToSize(b, flow.m_image->FPSZ())) return false;
    blurDab3x3(*flow.m_image, *l->imageTC, *flow.m_alpha, b);
    return true;
}

bool TPaper::flowBltAlphaQS2(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    switch (Stroke.m_drawMode) {
    case DM_PEN:
        return flowBltAlphaStd(flow, Stroke, box);
    case DM_BLUR2:
        return flowBltAlphaBlur2(flow, Stroke, box);
    default:
        return false;
    }
}

bool TPaper::flowBltAlphaQS4(TFlowImage& flow, TStroke& Stroke, const sBox& box) {
    return flowBltAlphaStd(flow, Stroke, box);
}
