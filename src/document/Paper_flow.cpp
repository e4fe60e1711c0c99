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
    // Written back, the working image must hold every colour put off;
    // reloaded, nothing that waits may land on the pixels loaded after.
    mergeBelowCache().flowColouring().flushDeferred();
    // A lent image reloaded whole holds its own layer again. (A lent
    // image's fill writes back only the rectangle it filled.)
    if (!f2l) flow.m_lentFrom = -1;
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
    mergeBelowCache().flowColouring().flushDeferred();
    sRect c = r;
    if (clipRectToSize(c, flow.m_image->FPSZ())) {
        // What a lent image's fill wrote is loaded again when it goes back.
        if (flow.m_lentFrom >= 0) {
            if (flow.m_lentTouched.x1 > flow.m_lentTouched.x0 &&
                flow.m_lentTouched.y1 > flow.m_lentTouched.y0)
                unionRect(flow.m_lentTouched, c);
            else
                flow.m_lentTouched = c;
        }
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

bool TPaper::effectAlphaPaint(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke) {
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    if (!l || !isUsingAlphaPaint(Stroke)) {
        // The step painted the flow image's pixels itself.
        mergeBelowCache().flowColouring().off();
        return false;
    }
    const sBox b = movedBox(box, l->viewPos);
    if (actPaintLevel >= PAINT_LEVEL_Qs4) return flowBltAlphaQS4(flow, Stroke, b, stepOfStroke);
    return flowBltAlphaQS2(flow, Stroke, b, stepOfStroke);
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

bool TPaper::flowBltAlphaStd(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke) {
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
        // A render waits with a running stroke's colour until something
        // reads it. A fill or text is written into its layer right after
        // and its layer may be replaced before any stroke ends: its colour
        // never waits.
        if (l && l->imageTC &&
            (isBatchRendering() && stepOfStroke
                 ? colouring.deferBox(*flow.m_image, *flow.m_alpha, *l->imageTC, box, key)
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

bool TPaper::flowBltAlphaQS2(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke) {
    switch (Stroke.m_drawMode) {
    case DM_PEN:
        return flowBltAlphaStd(flow, Stroke, box, stepOfStroke);
    case DM_BLUR2:
        return flowBltAlphaBlur2(flow, Stroke, box);
    default:
        return false;
    }
}

bool TPaper::flowBltAlphaQS4(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke) {
    return flowBltAlphaStd(flow, Stroke, box, stepOfStroke);
}
