// TPaper: brush strokes. A stroke binds the flow image to its target layer,
// lets the engine of the paint level draw each step into it, and at its end
// writes the stroke's box back into the layer's tiles, after the undo copy
// of that box was taken.
//
// Strokes also come from recorded drawings, whose layer indices are only
// what the file says: each operation first checks that the stroke's target
// is a raster layer of the list, and add and end that a stroke was begun on
// it, and answer false, drawing nothing, otherwise. An end also answers
// false when the layer's tiles cannot take the stroke; the stroke is then
// gone from the document, the recording and the history alike. A stroke
// that reaches no pixel of its layer is kept in none of them either.
#include <cmath>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/mergeBelowCache.h"
#include "document/undoUty.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/blurDab.h"
#include "paint/draw2.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"

namespace {

// The target layer as the oldest engine's line sees it.
class CPaperStrokeLayer final : public IStrokeLayer {
public:
    explicit CPaperStrokeLayer(const CLayerData& l) : m_layer(l) {}
    TLayerMode strokeLayerMode() const override { return m_layer.Mode(); }
    void blurCircleDab(TMTC& image, int32_t k, float x, float y, float r) const override {
        ::blurCircleDab(image, *m_layer.imageTC, k, x, y, r);
    }

private:
    const CLayerData& m_layer;
};

sBox shiftedBox(const sBox& b, const TPoint& by, int32_t sign) {
    return sBox{b.x + sign * by.x, b.y + sign * by.y, b.w, b.h};
}

} // namespace

// ======================================================================
// Checks shared by every level

namespace {

// The stroke's target, when it is a raster layer with pixels.
CLayerData* strokeTarget(const TPaper& P, const TStroke& Stroke) {
    CLayerData* l = P.getLayerData(Stroke.m_drawLayer);
    return l && l->FLayerType == ltRaster && l->imageTC && l->imageTC->isEnable() ? l : nullptr;
}

// A stroke was begun on the target: the flow image is shown for it and bound
// to it.
CLayerData* runningTarget(const TPaper& P, const TFlowImage& flow, const TStroke& Stroke) {
    CLayerData* l = strokeTarget(P, Stroke);
    return l && P.useFlowImage() && flow.m_layerIdx == Stroke.m_drawLayer && flow.m_alpha ? l : nullptr;
}

} // namespace

// ======================================================================
// Begin

namespace {

// The document's fields a begin sets.
struct SBeginState {
    bool& useFlow;
    int32_t& dirWold;
    CEventMngr* rec;
};

// What every level does to begin a stroke, around start, which starts the
// level's engine at the first point in layer coordinates. The first two
// levels record the begin before anything else, the managed ones after
// their engine started.
template <class Start>
bool beginStroke(TPaper& P, const SBeginState& s, TFlowImage& flow, TStroke& Stroke, float x, float y,
                 float p, bool undo, bool recordFirst, Start&& start) {
    CLayerData* l = strokeTarget(P, Stroke);
    if (!l) return false;
    TMergeStopGuard hold(P);
    if (undo && recordFirst && s.rec) paperRecorder().pushEventStrokeBegin(*s.rec, x, y, p);
    // Whatever was kept below another stroke's layer is stale by now.
    P.dropMergeBelowCache();
    flow.flushMipmap();
    s.useFlow = true;
    // Brushes near a layer's edge reach into the working copy beyond it
    // (airbrush dots, rub pens and blurs read or clip there), so its size
    // must follow the document as it stands, never a larger layer that an
    // undo took away since: a replay never had that layer.
    flow.changeSize(true);
    P.SetFlow(flow, Stroke.m_drawLayer, false);
    const SStrokeData first{x + float(flow.viewPos.x), y + float(flow.viewPos.y), p};
    if (!start(*l, first)) {
        s.useFlow = false;
        return false;
    }
    s.dirWold = -1;
    setupStrokePutForPaper(currentPutContext(), &Stroke);
    if (undo && !recordFirst && s.rec) paperRecorder().pushEventStrokeBegin(*s.rec, x, y, p);
    return true;
}

} // namespace

bool TPaper::EventStrokeBegin(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo) {
    return beginStroke(*this, {FUseFlowImage, m_bDirWold, eventMngr.get()}, flow, Stroke, x, y, p, undo, true,
                       [&](CLayerData& l, const SStrokeData& first) {
                           const sBGRA bg = getLayerModeBgColor(l.Mode());
                           // The first engine's own start samples the colour a
                           // water colour or rub pen picks up at the point's
                           // paper position, not at its place on the layer;
                           // recordings of the builds that drew so replay so.
                           // A stroke recorded now names this build and
                           // replays through the second engine's begin, which
                           // samples on the layer: it starts as that does.
                           if (undo)
                               Stroke.initBeginStroke(*flow.m_image, bg, first.x, first.y, first.p);
                           else
                               Stroke.InitBeginStrokeOld(*flow.m_image, bg, x, y, p, float(flow.viewPos.x),
                                                         float(flow.viewPos.y));
                           return true;
                       });
}

bool TPaper::eventStrokeBegin2(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo) {
    return beginStroke(*this, {FUseFlowImage, m_bDirWold, eventMngr.get()}, flow, Stroke, x, y, p, undo, true,
                       [&](CLayerData& l, const SStrokeData& first) {
                           Stroke.initBeginStroke(*flow.m_image, getLayerModeBgColor(l.Mode()), first.x,
                                                  first.y, first.p);
                           return true;
                       });
}

bool TPaper::eventStrokeBegin4(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo) {
    if (!strokeMngr4) return false;
    return beginStroke(*this, {FUseFlowImage, m_bDirWold, eventMngr.get()}, flow, Stroke, x, y, p, undo,
                       false, [&](CLayerData& l, const SStrokeData& first) {
                           strokeMngr4->reset(Stroke.m_drawLayer, flow.m_image, flow.m_alpha.get(), l.imageTC,
                                              &Stroke);
                           return strokeMngr4->start(first, getLayerModeBgColor(l.Mode()).all);
                       });
}

bool TPaper::eventStrokeBegin5(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo) {
    if (!strokeMngr5) return false;
    const CMaskData* mask = bEnbMask && maskMngr ? maskMngr->getActiveMask() : nullptr;
    if (mask && !mask->hasMask()) mask = nullptr;
    return beginStroke(
        *this, {FUseFlowImage, m_bDirWold, eventMngr.get()}, flow, Stroke, x, y, p, undo, false,
        [&](CLayerData& l, const SStrokeData& first) {
            strokeMngr5->InitStroke(Stroke.m_drawLayer, flow.m_image, flow.m_alpha.get(), &Stroke);
            const TPoint at = mask ? mask->viewPos : TPoint{0, 0};
            return strokeMngr5->start(first, mask, at.x - flow.viewPos.x, at.y - flow.viewPos.y,
                                      getLayerModeBgColor(l.Mode()).all);
        });
}

// ======================================================================
// Drawing one step

void TPaper::Draw(TFlowImage& flow, TStroke& Stroke) {
    const CLayerData* l = strokeTarget(*this, Stroke);
    if (!l || !flow.m_alpha) return;
    SStrokeData p1, p2;
    Stroke.getSD(p1, 1);
    Stroke.getSD(p2, 2);
    if (Stroke.m_penGamma != 0.0f) {
        // Recorded pressures may lie outside 0..1 (or be no number): held
        // there before the power, as after it.
        auto curve = [&Stroke](float p) {
            const float q = std::pow(p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f, Stroke.m_penGamma);
            return q > 1.0f ? 1.0f : (q > 0.0f ? q : 0.0f);
        };
        p1.p = curve(p1.p);
        p2.p = curve(p2.p);
    }
    const CPaperStrokeLayer target(*l);
    Stroke.DrawLine(*flow.m_image, *flow.m_alpha, p2.x, p2.y, p2.p, p1.x, p1.y, p1.p, target);
}

void TPaper::Draw2(TFlowImage& flow, TStroke& Stroke) {
    const CLayerData* l = strokeTarget(*this, Stroke);
    if (!l || !flow.m_alpha) return;
    const SDraw2Target target{*flow.m_image, *flow.m_alpha, l->imageTC, l->Mode()};
    SDraw2State walk{m_bDirW, m_bDirWold, m_lastPos};
    ::Draw2(target, Stroke, walk);
    m_bDirW = walk.dirW;
    m_bDirWold = walk.dirWold;
    m_lastPos = walk.lastPos;
}

void TPaper::Draw4(TFlowImage& flow, TStroke& Stroke) {
    const CLayerData* l = strokeTarget(*this, Stroke);
    if (!l || !strokeMngr4) return;
    strokeMngr4->setTarget(flow.m_image, flow.m_alpha.get(), l->imageTC);
    strokeMngr4->setObject(&Stroke);
    strokeMngr4->stroker();
}

void TPaper::Draw5(TFlowImage& flow, TStroke& Stroke) {
    if (!strokeMngr5) return;
    strokeMngr5->SetTarget(flow.m_image, flow.m_alpha.get());
    strokeMngr5->setObject(&Stroke);
    strokeMngr5->stroker();
}

void TPaper::getLastUpdateBox(const TStroke& AStroke, sBox& ABox) const {
    sBox b{0, 0, 0, 0};
    if (actPaintLevel == PAINT_LEVEL_Qs4 && strokeMngr4)
        strokeMngr4->getUpdateBox(b);
    else if (actPaintLevel == PAINT_LEVEL_Qs5 && strokeMngr5)
        strokeMngr5->getUpdateBox(b);
    else
        AStroke.GetMinimumMoveRange(b);
    const TFlowImage* flow = FFlowImage.get();
    ABox = flow ? shiftedBox(b, flow->viewPos, -1) : b;
}

// ======================================================================
// Add

namespace {

// After an engine drew a step: its box (layer coordinates) moved onto the
// paper and the coverage composed there. The flow cache's upper levels wait
// for a merge that reads them or for the stroke's end: the steps overlap
// many times over, and while a stroke runs only the level in view is merged.
sBox finishStep(TPaper& P, TFlowImage& flow, TStroke& Stroke, const sBox& layerBox) {
    const sBox box = shiftedBox(layerBox, flow.viewPos, -1);
    P.effectAlphaPaint(flow, Stroke, box, true);
    const CLayerData* l = P.getLayerData(flow.m_layerIdx);
    const TPoint at = l ? l->viewPos : TPoint{0, 0};
    flow.deferMipmap(boxToRect(sBox{box.x + at.x, box.y + at.y, box.w, box.h}));
    return box;
}

} // namespace

bool TPaper::EventStrokeAdd(TFlowImage& flow, TStroke& Stroke, float mx, float my, float Press, bool undo,
                            sBox* AUpdateBox) {
    if (!runningTarget(*this, flow, Stroke)) return false;
    TMergeStopGuard hold(*this);
    if (undo && eventMngr) paperRecorder().pushEventStrokeAdd(*eventMngr, mx, my, Press);
    Stroke.AddStroke(mx + float(flow.viewPos.x), my + float(flow.viewPos.y), Press);
    if (actPaintLevel == PAINT_LEVEL_Qs1)
        Draw(flow, Stroke);
    else
        Draw2(flow, Stroke);
    sBox moved;
    Stroke.GetMinimumMoveRange(moved);
    const sBox box = finishStep(*this, flow, Stroke, moved);
    FLastUpdateRect = boxToRect(box);
    if (AUpdateBox) *AUpdateBox = box;
    return true;
}

bool TPaper::EventStrokeAdd2(TFlowImage& flow, TStroke& Stroke, float mx, float my, float Press, bool undo,
                             sBox* AUpdateBox) {
    return EventStrokeAdd(flow, Stroke, mx, my, Press, undo, AUpdateBox);
}

bool TPaper::eventStrokeAdd4(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo) {
    if (!runningTarget(*this, flow, Stroke) || !strokeMngr4) return false;
    TMergeStopGuard hold(*this);
    if (undo && eventMngr) paperRecorder().pushEventStrokeAdd(*eventMngr, x, y, p);
    strokeMngr4->add({x + float(flow.viewPos.x), y + float(flow.viewPos.y), p});
    Draw4(flow, Stroke);
    sBox moved;
    strokeMngr4->getUpdateBox(moved);
    FLastUpdateRect = boxToRect(finishStep(*this, flow, Stroke, moved));
    return true;
}

bool TPaper::eventStrokeAdd5(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo) {
    if (!runningTarget(*this, flow, Stroke) || !strokeMngr5) return false;
    TMergeStopGuard hold(*this);
    if (undo && eventMngr) paperRecorder().pushEventStrokeAdd(*eventMngr, x, y, p);
    const SStrokeData point{x + float(flow.viewPos.x), y + float(flow.viewPos.y), p};
    // The closing point (pressure 0) flushes the smoother, so that the
    // stroke reaches it.
    const int32_t times = p == 0.0f ? strokeMngr5->getSmoothLevel() + 1 : 1;
    for (int32_t i = 0; i < times; ++i) {
        strokeMngr5->add(point);
        Draw5(flow, Stroke);
        sBox moved;
        strokeMngr5->getUpdateBox(moved);
        const sRect r = boxToRect(finishStep(*this, flow, Stroke, moved));
        if (i == 0)
            FLastUpdateRect = r;
        else
            extendRectByCorners(FLastUpdateRect, r);
    }
    return true;
}

// ======================================================================
// End

namespace {

// Gives memory to every tile of the layer that the write-back of part
// reaches, before anything is recorded: the write-back then cannot stop half
// way, and a stroke that cannot land leaves neither an end packet nor an
// undo copy behind. Tiles given memory before a refusal read as before.
bool reserveTiles(CBlockVMTC& img, const sBox& part) {
    bool ok = true;
    img.walkArea(part, [&](const sBox& piece) {
        if (!ok) return;
        const SBlockPack* p = img.seekBlock(piece.x, piece.y, true);
        ok = p && p->commit;
    });
    return ok;
}

// What every level does at the end of a stroke: box becomes the stroke's
// layer box in paper coordinates; with undo the end packet is written and
// then the undo copy of the part of the box on the layer's image taken;
// that part of the flow image goes back into the layer's tiles, and the
// part beyond the layer's image reads as nothing was drawn there.
//
// A stroke that misses the layer's image is taken back from the recording
// and answers true: there was nothing to keep.
//
// False when the layer cannot take the stroke. Then nothing of it is kept:
// with undo its packets are taken back and the redo steps dropped (its
// begin already cut off the recorded ones), the layer is unchanged, and the
// flow image shows the layer again in the box, which the caller redraws.
bool commitStroke(TPaper& P, TFlowImage& flow, const TStroke& Stroke, CLayerData& l, const sBox& layerBox,
                  sBox& box, bool undo, CEventMngr* rec) {
    box = shiftedBox(layerBox, flow.viewPos, -1);
    // What the dabs left beyond the layer goes whatever becomes of the
    // stroke: a later stroke near the edge would pick it up.
    flow.clearBeyondLayer(layerBox, l.imageTC->imageSize);
    sBox part = layerBox;
    const bool onLayer = clipBoxToSize(part, l.imageTC->imageSize);
    if (onLayer && !reserveTiles(*l.imageTC, part)) {
        if (undo) {
            if (rec) paperRecorder().cancelEventStroke(*rec);
            P.disposeRedo();
        }
        P.bltFromLayer(*flow.m_image, Stroke.m_drawLayer, part.pos(), part, 255, false);
        const sRect r = boxToRect(part);
        flow.updateMipmap(&r);
        return false;
    }
    if (!onLayer) {
        // Nothing of the stroke reaches the layer's image (a click off the
        // layer, or a stroke with no box): the document is unchanged, so the
        // stroke leaves neither an event nor an undo step, or the next undo
        // would take back another event than the step it undoes. Its begin
        // already dropped the recorder's redo steps: the history's go too.
        if (undo) {
            if (rec) paperRecorder().cancelEventStroke(*rec);
            P.disposeRedo();
        }
        return true;
    }
    if (undo && rec) paperRecorder().pushEventStrokeEnd(*rec);
    if (undo) P.undoStockPart(Stroke.m_drawLayer, part, udcnImageStroke);
    const bool landed = P.bltToLayer(Stroke.m_drawLayer, *flow.m_image, part.pos(), part, 255);
    P.updatePreview(Stroke.m_drawLayer);
    return landed;
}

template <class Mngr>
bool endManagedStroke(TPaper& P, Mngr& mngr, TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo,
                      CEventMngr* rec, CLayerData& l) {
    sBox layerBox;
    mngr.getUpdateAllBox(layerBox);
    const bool landed = commitStroke(P, flow, Stroke, l, layerBox, box, undo, rec);
    mngr.clearFlowAlpha(&layerBox, false);
    mngr.endStroke();
    P.setUseFlowImage(false);
    P.setLastUpdateRect(boxToRect(box));
    return landed;
}

} // namespace

bool TPaper::EventStrokeEnd(TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo) {
    // The steps' colour a render put off lands before anything reads it.
    mergeBelowCache().flowColouring().flushDeferred();
    CLayerData* l = runningTarget(*this, flow, Stroke);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    flow.flushMipmap();
    sBox layerBox;
    Stroke.GetMinimumStrokeRange(layerBox);
    const bool landed = commitStroke(*this, flow, Stroke, *l, layerBox, box, undo, eventMngr.get());
    if (isUsingAlphaPaint(Stroke)) clearFlowAlphaBox(*flow.m_alpha, &layerBox);
    if (m_paperMode == PM_NETWORK) updateFlowArea(flow, Stroke, box);
    FUseFlowImage = false;
    dropMergeBelowCache();
    setLastUpdateRect(boxToRect(box));
    return landed;
}

bool TPaper::eventStrokeEnd4(TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo) {
    // The steps' colour a render put off lands before anything reads it.
    mergeBelowCache().flowColouring().flushDeferred();
    CLayerData* l = runningTarget(*this, flow, Stroke);
    if (!l || !strokeMngr4) return false;
    TMergeStopGuard hold(*this);
    flow.flushMipmap();
    return endManagedStroke(*this, *strokeMngr4, flow, Stroke, box, undo, eventMngr.get(), *l);
}

bool TPaper::eventStrokeEnd5(TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo) {
    // The steps' colour a render put off lands before anything reads it.
    mergeBelowCache().flowColouring().flushDeferred();
    CLayerData* l = runningTarget(*this, flow, Stroke);
    if (!l || !strokeMngr5) return false;
    TMergeStopGuard hold(*this);
    flow.flushMipmap();
    return endManagedStroke(*this, *strokeMngr5, flow, Stroke, box, undo, eventMngr.get(), *l);
}
