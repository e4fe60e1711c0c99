// TPaper: the fills of a layer (rectangle, polygon, ellipse, whole layer,
// gradient), the operations on a layer's alpha, the bucket fill and the
// magic wand.
//
// The colour fills paint through the active stroke's puts into the flow
// image bound to the layer and write the changed box back into the layer's
// tiles; the bucket fill and the magic wand find their area on a paper-sized
// sample image into the flow alpha first.
#include <algorithm>
#include <memory>
#include <new>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/paperFill.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/maskDerive.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"
#include "paint/Stroke.h"
#include "paint/fillMngr.h"
#include "paint/floodFill.h"
#include "paint/patMngr.h"
#include "platform/UiServices.h"

using paper_util::layerBoxToPaper;

namespace {

// Clears the flow alpha on every path out.
struct SAlphaClear {
    TFlowImage& flow;
    ~SAlphaClear() { flow.clearAlpha(); }
};

enum class eFigure { Rect, Polygon, Ellipse };

// The put context of a fill on the layer: the document's mask, gradient and
// the stroke's puts, with the palette's screentones.
struct SFillPuts {
    SPutContext ctx;
    CPutContextScope use{ctx};
    SFillPuts(const TPaper& P, TStroke& stroke) {
        ctx.tone = paperHost().mainToneMngr();
        P.buildPutContext(ctx, &stroke);
    }
};

} // namespace

// ======================================================================
// Figure fills

namespace {

bool fillFigure(TPaper& P, TFlowImage* flow, int32_t layer, eFigure kind, const sFPos* pts, int32_t count,
                bool antiAlias, int32_t version, bool storeUndo, sBox& box) {
    CLayerData* l = P.getLayerData(layer);
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    TStroke* stroke = P.getActiveStroke();
    // The colour comes from the stroke: no stroke, no fill.
    if (!l || !l->imageTC || !fl || !stroke) return false;
    TMergeStopGuard hold(P);
    const SFillLimits limits = paperFillLimits(P, l, true);
    std::unique_ptr<CFillMngr> filler;
    bool prepared = false;
    switch (kind) {
    case eFigure::Rect:
        filler = std::make_unique<CFillMngr>(limits, stroke, true);
        prepared = filler->initBoxFill(pts[0], pts[1]);
        break;
    case eFigure::Polygon: {
        auto p = std::make_unique<CPolygonFiller>(limits, stroke, antiAlias);
        prepared = p->initPolygonFill(pts, count);
        filler = std::move(p);
        break;
    }
    case eFigure::Ellipse: {
        auto e = std::make_unique<CEllipseFiller>(limits, stroke, antiAlias, version);
        prepared = e->initEllipseFill(pts[0], pts[1]);
        filler = std::move(e);
        break;
    }
    }
    if (!prepared) return false;
    filler->getUpdateBox(box);
    if (box.w <= 0 || box.h <= 0) return false;
    if (storeUndo) P.undoStockPart(layer, box, udcnImageBox);
    if (!paper_util::bindFlow(P, *fl, layer, false)) return false;
    SFillPuts puts(P, *stroke);
    filler->dispatchMode(paperHost().mainToneMngr());
    int32_t filled = 0;
    switch (kind) {
    case eFigure::Rect:
        filled = filler->boxFill(*fl->m_image);
        break;
    case eFigure::Polygon:
        filled = static_cast<CPolygonFiller&>(*filler).polygonFill(*fl->m_image);
        break;
    case eFigure::Ellipse:
        filled = static_cast<CEllipseFiller&>(*filler).ellipseFill(*fl->m_image);
        break;
    }
    if (filled <= 0) {
        // Whatever the puts left is taken back from the layer.
        P.RefreshFlow(*fl, layer, boxToRect(box), false);
        return false;
    }
    return true;
}

// The box goes into the layer and becomes the area to redraw.
void writeBack(TPaper& P, TFlowImage* flow, int32_t layer, const sBox& box) {
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    CLayerData* l = P.getLayerData(layer);
    P.RefreshFlow(*fl, layer, boxToRect(box), true);
    l->updatePreview();
    P.setLastUpdateRect(layerBoxToPaper(box, l->viewPos));
}

} // namespace

bool TPaper::eventFillRect(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1, bool storeUndo,
                           bool undo) {
    const sFPos pts[2] = {p0, p1};
    sBox box;
    if (!fillFigure(*this, flow, layer, eFigure::Rect, pts, 2, true, 1, storeUndo, box)) return false;
    if (undo && eventMngr) paperRecorder().pushEventFill(*eventMngr, 1, layer, 0, pts, true);
    writeBack(*this, flow, layer, box);
    return true;
}

bool TPaper::eventFillPolygon(TFlowImage* flow, int32_t layer, const sFPos* points, int32_t count,
                              bool antiAlias, bool undo) {
    if (!points || count < 1) return false;
    sBox box;
    if (!fillFigure(*this, flow, layer, eFigure::Polygon, points, count, antiAlias, 1, undo, box))
        return false;
    if (undo && eventMngr)
        paperRecorder().pushEventFill(*eventMngr, 11, layer, 0, std::span<const sFPos>(points, size_t(count)),
                                      antiAlias);
    writeBack(*this, flow, layer, box);
    return true;
}

bool TPaper::eventFillEllipse(TFlowImage* flow, int32_t layer, int32_t version, const sFPos& p0,
                              const sFPos& p1, bool antiAlias, bool undo) {
    const sFPos pts[2] = {p0, p1};
    sBox box;
    if (!fillFigure(*this, flow, layer, eFigure::Ellipse, pts, 2, antiAlias, version, undo, box))
        return false;
    if (undo && eventMngr) paperRecorder().pushEventFill(*eventMngr, 10, layer, 0, pts, antiAlias);
    writeBack(*this, flow, layer, box);
    return true;
}

bool TPaper::eventFillAll(TFlowImage* flow, int32_t layer, uint32_t color, bool storeUndo, bool undo) {
    TStroke* stroke = getActiveStroke();
    const CLayerData* l = getLayerData(layer);
    if (!stroke || !l || !l->imageTC) return false;
    TWaitCursor wait;
    const uint32_t kept = stroke->m_drawColor;
    stroke->SetDrawColor(color);
    const sSize size = l->imageTC->imageSize;
    const bool ok =
        eventFillRect(flow, layer, sFPos{0.0f, 0.0f}, sFPos{float(size.x), float(size.y)}, storeUndo, false);
    if (ok && undo && eventMngr) paperRecorder().pushEventFill(*eventMngr, 0, layer, color, {}, false);
    stroke->SetDrawColor(kept);
    return ok;
}

bool TPaper::eventLayerGradation(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1,
                                 bool pointsOnly, bool undo) {
    setGradation(p0, p1);
    if (pointsOnly) return true;
    TStroke* stroke = getActiveStroke();
    if (!stroke) return false;
    const bool kept = stroke->m_bUseGradation;
    stroke->switchGradation(true, false);
    const bool ok = eventFillAll(flow, layer, stroke->m_drawColor, undo, false);
    if (ok && undo && eventMngr) {
        const sFPos pts[2] = {p0, p1};
        paperRecorder().pushEventFill(*eventMngr, 2, layer, 0, pts, false);
    }
    sRect r;
    if (const CMaskData* m = getActiveMaskData(); ok && maskHasImage(m) && m->getMaskEnbRect(r))
        FLastUpdateRect = r;
    else if (ok)
        FLastUpdateRect = paperRect();
    stroke->switchGradation(kept, false);
    return ok;
}

// ======================================================================
// Layer alpha

bool TPaper::eventLayerMaskFill(TFlowImage* flow, int32_t layer, uint8_t alpha, bool undo) {
    CLayerData* l = getLayerData(layer);
    if (!l || !l->imageTC) return false;
    TMergeStopGuard hold(*this);
    sRect r;
    if (alpha != 0)
        FLastUpdateRect = paperRect();
    else if (calcLayerRect(layer, r, false))
        FLastUpdateRect = r;
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (fl) SetFlow(*fl, layer, false);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerValue(*eventMngr, 24, layer, alpha);
        pushUndo(l, udcnAlphaFill);
    }
    l->fillAlpha(alpha);
    l->updatePreview();
    if (fl) SetFlow(*fl, layer, true);
    return true;
}

bool TPaper::eventLayerMaskNega(TFlowImage* flow, int32_t layer, bool undo) {
    CLayerData* l = getLayerData(layer);
    if (!l || !l->imageTC) return false;
    TMergeStopGuard hold(*this);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerValue(*eventMngr, 25, layer, 0);
        pushUndo(l, udcnCmdNotAlpha);
    }
    l->notAlpha();
    l->updateMipmapCaches();
    l->updatePreview();
    if (TFlowImage* fl = flow ? flow : getActiveFlow()) SetFlow(*fl, layer, true);
    FLastUpdateRect = paperRect();
    return true;
}

bool TPaper::eventSelectCopyLayerMask(TFlowImage* flow, int32_t layer, int32_t mask, bool undo) {
    CLayerData* l = getLayerData(layer);
    const int32_t idx = mask < 0 ? getActiveMaskIndex() : mask;
    const CMaskData* m = getMaskData(idx);
    if (!l || !l->imageTC || !m) return false;
    TMergeStopGuard hold(*this);
    sRect r;
    FLastUpdateRect = maskHasImage(m) && m->getMaskEnbRect(r) ? r : paperRect();
    if (calcLayerRect(layer, r, false)) extendRectByCorners(FLastUpdateRect, r);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 21, layer, idx, 0, 0);
        pushUndo(l, udcnAlphaFill);
    }
    // The layer keeps exactly what the mask selects; a mask without image
    // selects nothing.
    if (maskHasImage(m))
        m->copyTo(*l->imageTC, TPoint{-l->viewPos.x, -l->viewPos.y});
    else
        l->imageTC->setAlphaAll(0);
    l->updateMipmapCaches();
    l->updatePreview();
    if (TFlowImage* fl = flow ? flow : getActiveFlow()) SetFlow(*fl, layer, true);
    return true;
}

bool TPaper::eventLayerDeleteWithMaskEx(int32_t layer, bool undo) {
    CLayerData* l = getLayerData(layer);
    const CMaskData* m = getActiveMaskData();
    sRect mr;
    if (!l || !l->imageTC || !maskHasImage(m) || !m->maskTC->findRect(mr)) return false;
    TMergeStopGuard hold(*this);
    // Mask image -> paper -> layer image.
    sRect paperR = mr;
    offsetRect(paperR, -m->viewPos.x, -m->viewPos.y);
    sRect layerR = paperR;
    offsetRect(layerR, l->viewPos.x, l->viewPos.y);
    sBox layerBox = rectToBox(layerR);
    auto before = std::make_unique<CUndoBlock>();
    auto after = std::make_unique<CUndoBlock>();
    if (!blockVMTCAlphaToByteBuf(before->buf, *l->imageTC, layerBox)) return false;
    // The mask box that lands on the clipped layer box.
    const sBox maskBox{layerBox.x - l->viewPos.x + m->viewPos.x, layerBox.y - l->viewPos.y + m->viewPos.y,
                       layerBox.w, layerBox.h};
    effectToAlphaChannel(*m->maskTC, *l->imageTC, layerBox.pos(), maskBox, true);
    sBox again = layerBox;
    if (!blockVMTCAlphaToByteBuf(after->buf, *l->imageTC, again)) {
        byteBufAlphaToBlockVMTC(before->buf, *l->imageTC, layerBox.pos());
        l->updateMipmapCaches(layerBox);
        return false;
    }
    const sRect paperBox = layerBoxToPaper(layerBox, l->viewPos);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerValue(*eventMngr, 143, layer, layer);
        SUndoArgs a;
        a.val[0] = SUndoArg::give(std::move(before));
        a.val[1] = SUndoArg(int32_t(uint32_t(uint16_t(layerBox.x)) | uint32_t(uint16_t(layerBox.y)) << 16));
        a.val[2] = SUndoArg(int32_t(uint32_t(uint16_t(layerBox.w)) | uint32_t(uint16_t(layerBox.h)) << 16));
        a.val[3] = SUndoArg(layer);
        a.data = SUndoArg::give(std::move(after));
        pushUndo(SUndoArg(), udcnComplexClearWithMask, std::move(a), rectToBox(paperBox));
    }
    FLastUpdateRect = paperBox;
    l->updateMipmapCaches(layerBox);
    l->updatePreview();
    if (TFlowImage* fl = getActiveFlow(); fl && fl->m_layerIdx == layer) SetFlow(*fl, layer, true);
    return true;
}

// ======================================================================
// Bucket fill and magic wand

std::unique_ptr<TMTC> TPaper::makeViewImage2(int32_t layer, int32_t source) const {
    const CLayerData* l = getLayerData(layer);
    if (!l) return nullptr;
    auto img = std::make_unique<TMTC>(m_paperSize.x, m_paperSize.y);
    if (!img->isEnable()) return nullptr;
    img->PixelFill(0x000000FFu);
    const sBox paper = boxFromSize(m_paperSize);
    if (source == 1) {
        if (const TTC* v = VRAM()) img->copyArea(*v, sPos{0, 0}, paper);
    } else if (l->FLayerType == ltText) {
        if (const TMTC* t = l->getTextImage(0))
            t->bltEx(*img, l->FTextBox.pos(), boxFromSize(t->FPSZ()), 255);
    } else if (l->imageTC) {
        CopyToEx(*l->imageTC, *img, sPos{0, 0}, sBox{l->viewPos.x, l->viewPos.y, paper.w, paper.h});
    }
    return img;
}

namespace {

// The area finder's inputs: the sample source and tolerance, the settings'
// when not given, the tolerance never above 255.
struct SSample {
    int32_t source;
    uint8_t tolerance;
};
SSample sampleOf(int32_t source, int32_t tolerance, int32_t defSource, int32_t defTolerance) {
    const int32_t s = source < 0 ? defSource : source;
    const int32_t t = tolerance < 0 ? defTolerance : tolerance;
    return {s, uint8_t(std::clamp(t, 0, 255))};
}

} // namespace

bool TPaper::eventFloodFill(TFlowImage* flow, int32_t layer, const sPos& start, bool antiAlias, bool erase,
                            bool undo, int32_t source, int32_t tolerance) {
    CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    TStroke* stroke = getActiveStroke();
    if (!l || !l->imageTC || !fl || !stroke) return false;
    const CMaskData* m = getActiveMaskData();
    if (maskHasImage(m)) {
        // The fill starts only on a selected pixel.
        sRect r;
        if (!m->getMaskEnbRect(r)) return false;
        offsetRect(r, l->viewPos.x, l->viewPos.y);
        if (start.x < r.x0 || start.y < r.y0 || start.x >= r.x1 || start.y >= r.y1) return false;
        if (m->getMaskValue(start.x - l->viewPos.x, start.y - l->viewPos.y) <= 0) return false;
    } else {
        m = nullptr;
    }
    const SPaperFillDefaults defs = paperHost().fillDefaults();
    const SSample s = sampleOf(source, tolerance, defs.fillTarget, defs.fillLimit);
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    std::unique_ptr<TMTC> img = makeViewImage2(layer, s.source);
    if (!img || !paper_util::bindFlow(*this, *fl, layer, false)) return false;
    SAlphaClear clean{*fl};
    fl->clearAlpha();
    const sRect paper = paperRect();
    std::unique_ptr<CQLFloodFiller> filler =
        m ? std::make_unique<CQLFloodFillerWithMask>(*img, *fl->m_alpha, l->viewPos, m->viewPos, paper,
                                                     s.tolerance, *m->maskTC)
          : std::make_unique<CQLFloodFiller>(*img, *fl->m_alpha, l->viewPos, paper, s.tolerance);
    filler->FIsAntiAlias = antiAlias;
    if (!filler->FloodFill(sPos{start.x - l->viewPos.x, start.y - l->viewPos.y})) return false;
    img.reset();

    // Lay the colour through the area.
    sRect r;
    if (!fl->m_alpha->findRect(r)) return false;
    const sBox box = rectToBox(r);
    SFillPuts puts(*this, *stroke);
    stroke->SetDrawLayer(layer);
    if (undo) {
        if (eventMngr)
            paperRecorder().pushEventFloodFill(*eventMngr, erase ? 8 : 7, layer, start, s.source, s.tolerance,
                                               antiAlias, 0);
        undoStockPart(layer, box, udcnImageBox);
    }
    if (erase)
        flowBltAlphaEraseMask(*fl, *stroke, box);
    else
        flowBltAlphaStd(*fl, *stroke, box);
    RefreshFlow(*fl, layer, r, true);
    l->updatePreview();
    offsetRect(r, -fl->viewPos.x, -fl->viewPos.y);
    FLastUpdateRect = r;
    return true;
}

bool TPaper::eventMagicWand2(TFlowImage* flow, int32_t layer, const sPos& start, eMaskAddType mode,
                             bool antiAlias, bool undo, int32_t source, int32_t tolerance) {
    CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (!l || !l->imageTC || !fl || !hasActiveMask()) return false;
    const SPaperFillDefaults defs = paperHost().fillDefaults();
    const SSample s = sampleOf(source, tolerance, defs.wandTarget, defs.wandLimit);
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    std::unique_ptr<TMTC> img = makeViewImage2(layer, s.source);
    if (!img || !paper_util::bindFlow(*this, *fl, layer, false)) return false;
    SAlphaClear clean{*fl};
    fl->clearAlpha();
    CQLFloodFiller filler(*img, *fl->m_alpha, l->viewPos, paperRect(), s.tolerance);
    filler.FIsAntiAlias = antiAlias;
    if (!filler.FloodFill(sPos{start.x - l->viewPos.x, start.y - l->viewPos.y})) return false;
    img.reset();

    const int32_t cur = maskMngr->curIndex;
    CMaskMngr::MaskPtr old;
    if (!maskMngr->replaceMask(cur, *fl->m_alpha, l->imageTC->imageSize, l->viewPos, old, mode)) return false;
    if (undo) {
        if (eventMngr)
            paperRecorder().pushEventFloodFill(*eventMngr, 9, layer, start, s.source, s.tolerance, antiAlias,
                                               mode);
        SUndoArgs a;
        a.val[0] = SUndoArg(cur);
        a.val[1] = SUndoArg(maskMngr->getMask(cur)->uniqueID);
        pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace, std::move(a));
    }
    EnableSelection();
    SetFlow(*fl, layer, true);
    return true;
}
