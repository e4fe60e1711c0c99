// TPaper: the fills of a layer (rectangle, polygon, ellipse, whole layer,
// gradient), the operations on a layer's alpha, the bucket fill and the
// magic wand.
//
// The colour fills paint through the active stroke's puts into the flow
// image bound to the layer and write the changed box back into the layer's
// tiles; the bucket fill and the magic wand find their area on a paper-sized
// sample image into the flow alpha first.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/paperFill.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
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

// While set, figure fills put their pixels through this instead of the
// stroke's put (the older clearing of the selected part). User-interface
// thread only.
thread_local fptrSetPixelEx4 g_forcedPutEx4 = nullptr;

// The screentones a fill paints with: the palette's, or while the document
// replays its events the player's, which hold the tones the recording named
// (the palette's current tone is not the one the fill was recorded with).
CToneMngr* fillTones(const TPaper& P) {
    if (const CEventMngr* m = P.recorder(); m && m->isPlaying()) return m->playToneMngr.get();
    return paperHost().mainToneMngr();
}

// The put context of a fill on the layer: the document's mask, gradient and
// the stroke's puts, with the screentones above.
struct SFillPuts {
    SPutContext ctx;
    CPutContextScope use{ctx};
    SFillPuts(const TPaper& P, TStroke& stroke) {
        ctx.tone = fillTones(P);
        P.buildPutContext(ctx, &stroke);
    }
};

} // namespace

// ======================================================================
// Figure fills
//
// Their packets carry whole-pixel points: a recorded figure is drawn from its
// points as the packet will hold them, or its replay would draw elsewhere.

namespace {

// The caller holds the merge until the fill is written back to the layer.
bool fillFigure(TPaper& P, TFlowImage* flow, int32_t layer, const SFigure& f, bool storeUndo, sBox& box) {
    CLayerData* l = P.getLayerData(layer);
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    TStroke* stroke = P.getActiveStroke();
    // The colour comes from the stroke: no stroke, no fill.
    if (!l || !l->imageTC || !fl || !stroke) return false;
    std::unique_ptr<CFillMngr> filler = prepareFigureFiller(paperFillLimits(P, l, true), stroke, f, true);
    if (!filler) return false;
    filler->getUpdateBox(box);
    if (box.w <= 0 || box.h <= 0) return false;
    if (!paper_util::bindFlow(P, *fl, layer, false)) return false;
    SFillPuts puts(P, *stroke);
    filler->dispatchMode(fillTones(P));
    if (g_forcedPutEx4) puts.ctx.slots.SetPixelEx4 = g_forcedPutEx4;
    const int32_t filled = fillFigureInto(*filler, f, *fl->m_image);
    if (filled <= 0) {
        // Whatever the puts left is taken back from the layer.
        P.RefreshFlow(*fl, layer, boxToRect(box), false);
        return false;
    }
    // The fill is still in the flow image: the layer holds the pixels from
    // before it.
    if (storeUndo) P.undoStockPart(layer, box, udcnImageBox);
    return true;
}

// An operation on a layer other than the active one binds the flow to that
// layer; left there, a filter on the active layer would read the other
// layer's pixels out of the flow while recording, and the active layer's
// own when replayed. The flow goes back to the active layer.
void bindFlowToActiveAgain(TPaper& P, TFlowImage* flow, int32_t layer) {
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    if (!fl || layer == P.ActiveLayer()) return;
    // Lent by the active layer, the flow holds it whole but where the fill
    // wrote: that part alone is loaded again, which gives the images a
    // whole reload gives, for the cost of what the fill touched.
    if (fl->m_lentFrom >= 0 && fl->m_lentFrom == P.ActiveLayer() && fl->m_layerIdx == layer &&
        fl->m_imageType == fitActiveLayer) {
        const sRect touched = fl->m_lentTouched;
        fl->m_layerIdx = fl->m_lentFrom;
        fl->m_lentFrom = -1;
        fl->m_lentTouched = sRect{0, 0, 0, 0};
        if (touched.x1 > touched.x0 && touched.y1 > touched.y0)
            P.RefreshFlow(*fl, fl->m_layerIdx, touched, false);
        if (paper_util::bindFlow(P, *fl, fl->m_layerIdx, false)) return;
    }
    paper_util::rebindFlow(P, fl, P.ActiveLayer());
}

// A bucket fill on a layer other than the active one borrows the flow,
// which holds the active layer, without loading the layer it fills: the
// fill finds its area from the layer's own image, colours its rectangle
// from the layer's pixels and writes back that rectangle alone, so nothing
// else of the flow is read. Given back (bindFlowToActiveAgain, or at the
// end of the scope when the fill stopped short) only the rectangle is
// loaded again. Without the active layer bound whole nothing is lent: the
// fill binds and reloads as before.
class CFlowLend {
public:
    CFlowLend(TPaper& P, TFlowImage& fl, int32_t layer) : m_P(P), m_fl(fl), m_layer(layer) {
        const int32_t active = P.ActiveLayer();
        const CLayerData* l = P.getLayerData(layer);
        if (layer == active || !l || !l->imageTC || fl.m_lentFrom >= 0 || fl.m_layerIdx != active ||
            fl.m_imageType != fitActiveLayer || !fl.m_image || !fl.m_image->isEnable())
            return;
        fl.m_lentFrom = active;
        fl.m_lentTouched = sRect{0, 0, 0, 0};
        fl.m_layerIdx = layer;
    }
    ~CFlowLend() {
        if (m_fl.m_lentFrom >= 0) bindFlowToActiveAgain(m_P, &m_fl, m_layer);
    }
    CFlowLend(const CFlowLend&) = delete;
    CFlowLend& operator=(const CFlowLend&) = delete;

private:
    TPaper& m_P;
    TFlowImage& m_fl;
    int32_t m_layer;
};

// The box goes into the layer and becomes the area to redraw.
void writeBack(TPaper& P, TFlowImage* flow, int32_t layer, const sBox& box) {
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    CLayerData* l = P.getLayerData(layer);
    P.RefreshFlow(*fl, layer, boxToRect(box), true);
    l->updatePreview();
    P.setLastUpdateRect(layerBoxToPaper(box, l->viewPos));
    bindFlowToActiveAgain(P, fl, layer);
}

} // namespace

bool TPaper::eventFillRect(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1, bool storeUndo,
                           bool undo) {
    const bool rec = undo && eventMngr;
    const sFPos pts[2] = {rec ? evRecordedPoint(p0) : p0, rec ? evRecordedPoint(p1) : p1};
    TMergeStopGuard hold(*this);
    sBox box;
    if (!fillFigure(*this, flow, layer, {eFigureKind::Rect, pts, 2, true, 1}, storeUndo, box)) return false;
    if (undo && eventMngr) paperRecorder().pushEventFill(*eventMngr, 1, layer, 0, pts, true);
    writeBack(*this, flow, layer, box);
    return true;
}

bool TPaper::eventFillPolygon(TFlowImage* flow, int32_t layer, const sFPos* points, int32_t count,
                              bool antiAlias, bool undo) {
    if (!points || count < 1) return false;
    std::vector<sFPos> kept;
    if (undo && eventMngr) {
        kept.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) kept.push_back(evRecordedPoint(points[i]));
        points = kept.data();
    }
    TMergeStopGuard hold(*this);
    sBox box;
    if (!fillFigure(*this, flow, layer, {eFigureKind::Polygon, points, count, antiAlias, 1}, undo, box))
        return false;
    if (undo && eventMngr)
        paperRecorder().pushEventFill(*eventMngr, 11, layer, 0, std::span<const sFPos>(points, size_t(count)),
                                      antiAlias);
    writeBack(*this, flow, layer, box);
    return true;
}

bool TPaper::eventFillEllipse(TFlowImage* flow, int32_t layer, int32_t version, const sFPos& p0,
                              const sFPos& p1, bool antiAlias, bool undo) {
    const bool rec = undo && eventMngr;
    const sFPos pts[2] = {rec ? evRecordedPoint(p0) : p0, rec ? evRecordedPoint(p1) : p1};
    TMergeStopGuard hold(*this);
    sBox box;
    if (!fillFigure(*this, flow, layer, {eFigureKind::Ellipse, pts, 2, antiAlias, version}, undo, box))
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
    if (pointsOnly) {
        setGradation(p0, p1);
        return true;
    }
    const bool rec = undo && eventMngr;
    const sFPos pts[2] = {rec ? evRecordedPoint(p0) : p0, rec ? evRecordedPoint(p1) : p1};
    setGradation(pts[0], pts[1]);
    TStroke* stroke = getActiveStroke();
    if (!stroke) return false;
    // The recording names the gradient by its set: without a current set
    // there is nothing to record, and an undo step without its event would
    // part the history from the recording.
    if (undo && eventMngr && paperRecorder().isRecording(*eventMngr) && !getCurGradColorGroup()) return false;
    const bool kept = stroke->m_bUseGradation;
    stroke->switchGradation(true, false);
    const bool ok = eventFillAll(flow, layer, stroke->m_drawColor, undo, false);
    if (ok && undo && eventMngr) paperRecorder().pushEventFill(*eventMngr, 2, layer, 0, pts, false);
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
    // A layer other than the active one is not loaded only to be left.
    if (fl && layer == ActiveLayer()) SetFlow(*fl, layer, true);
    bindFlowToActiveAgain(*this, fl, layer);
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
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (fl && layer == ActiveLayer()) SetFlow(*fl, layer, true);
    bindFlowToActiveAgain(*this, fl, layer);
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
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (fl && layer == ActiveLayer()) SetFlow(*fl, layer, true);
    bindFlowToActiveAgain(*this, fl, layer);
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

// The sample the area of the fill in progress was found with, so that its
// packet replays the same area; the apply steps called on their own record
// the settings'. User-interface thread only.
thread_local const SSample* g_currentSample = nullptr;
struct SSampleInUse {
    explicit SSampleInUse(const SSample& s) { g_currentSample = &s; }
    ~SSampleInUse() { g_currentSample = nullptr; }
};
SSample recordedSample(int32_t defSource, int32_t defTolerance) {
    return g_currentSample ? *g_currentSample : sampleOf(-1, -1, defSource, defTolerance);
}

} // namespace

namespace {

// The area around start (paper coordinates) found on the layer's sample
// image into the flow alpha, bound to the layer and cleared first; stopping
// at the selection's edge when mask is given. The finder's version, or -1.
//
// The merged picture is sampled only after it was merged afresh here: as
// the merge thread last left it, it may still lack changes made just before
// (or, in a replay, any that no merge thread ever took up), and the area
// found would depend on that thread's timing.
int32_t findArea(TPaper& P, TFlowImage& fl, int32_t layer, const SSample& s, const CMaskData* mask,
                 bool antiAlias, const sPos& start) {
    const CLayerData& l = *P.getLayerData(layer);
    if (s.source == 1) {
        TMergeStopGuard hold(P);
        // Tiles the merges of an earlier stroke kept of the layers under it
        // may no longer hold those layers (an undo since gave back other
        // pixels), and a replay never kept them: the sample is merged from
        // the layers alone.
        P.dropMergeBelowCache();
        const sBox sampled = boxFromSize(P.paperSize());
        P.UpdateMergedImage(0, &sampled);
    }
    std::unique_ptr<TMTC> img = P.makeViewImage2(layer, s.source);
    if (!img || !paper_util::bindFlow(P, fl, layer, false)) return -1;
    fl.clearAlpha();
    const sRect paper = P.paperRect();
    std::unique_ptr<CQLFloodFiller> filler =
        mask ? std::make_unique<CQLFloodFillerWithMask>(*img, *fl.m_alpha, l.viewPos, mask->viewPos, paper,
                                                        s.tolerance, *mask->maskTC)
             : std::make_unique<CQLFloodFiller>(*img, *fl.m_alpha, l.viewPos, paper, s.tolerance);
    filler->FIsAntiAlias = antiAlias;
    return filler->FloodFill(start) ? filler->getVersion() : -1;
}

} // namespace

bool TPaper::eventFloodFill(TFlowImage* flow, int32_t layer, const sPos& start, bool antiAlias, bool erase,
                            bool undo, int32_t source, int32_t tolerance) {
    CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (!l || !l->imageTC || !fl || !getActiveStroke()) return false;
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
    const CFlowLend lend(*this, *fl, layer);
    SAlphaClear clean{*fl};
    const sPos at{start.x - l->viewPos.x, start.y - l->viewPos.y};
    const int32_t version = findArea(*this, *fl, layer, s, m, antiAlias, at);
    if (version < 0) return false;
    SSampleInUse using_(s);
    return __eventFloodFill(fl, layer, at, antiAlias, erase, undo, uint16_t(version));
}

bool TPaper::__eventFloodFill(TFlowImage* flow, int32_t layer, const sPos& start, bool antiAlias, bool erase,
                              bool undo, uint16_t /*version*/) {
    CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    TStroke* stroke = getActiveStroke();
    // The area waits in the flow alpha of this very layer.
    if (!l || !fl || !stroke || fl->m_layerIdx != layer || !fl->m_alpha) return false;
    TMergeStopGuard hold(*this);
    SAlphaClear clean{*fl};
    sRect r;
    if (!fl->m_alpha->findRect(r)) return false;
    const sBox box = rectToBox(r);
    SFillPuts puts(*this, *stroke);
    stroke->SetDrawLayer(layer);
    if (undo) {
        if (eventMngr) {
            const SPaperFillDefaults defs = paperHost().fillDefaults();
            const SSample s = recordedSample(defs.fillTarget, defs.fillLimit);
            paperRecorder().pushEventFloodFill(*eventMngr, erase ? 8 : 7, layer,
                                               sPos{start.x + l->viewPos.x, start.y + l->viewPos.y}, s.source,
                                               s.tolerance, antiAlias, 0);
        }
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
    bindFlowToActiveAgain(*this, fl, layer);
    return true;
}

bool TPaper::__eventSeedFill_Old(TFlowImage* flow, int32_t layer, bool erase) {
    return __eventFloodFill(flow, layer, sPos{0, 0}, false, erase, false, 0);
}

bool TPaper::__eventSeedFillEx(TFlowImage* flow, int32_t layer, bool erase, const sPos& pos,
                               const sSize& size) {
    CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (!l || !fl || !fl->m_alpha || fl->m_layerIdx != layer) return false;
    TMergeStopGuard hold(*this);
    std::unique_ptr<CLayerData> resized;
    std::unique_ptr<TChannel> area;
    try {
        resized = l->createResizeLayer(size, TPoint{pos.x - l->viewPos.x, pos.y - l->viewPos.y});
        // Binding the new layer reloads the flow image: the area the player
        // decoded is kept aside meanwhile.
        area = std::make_unique<TChannel>(*fl->m_alpha);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!resized) return false;
    resized->copyAttr(*l, true);
    if (!layerMngr->__replaceLayerData(layer, std::move(resized))) return false;
    if (!paper_util::bindFlow(*this, *fl, layer, true)) {
        fl->clearAlpha();
        return false;
    }
    // A layer grown past the working images grows them and their channel
    // with it; the area keeps its place in the larger channel.
    const int32_t w = std::min(area->m_dwWidth, fl->m_alpha->m_dwWidth);
    for (int32_t y = 0; y < std::min(area->m_dwHeight, fl->m_alpha->m_dwHeight); ++y)
        std::memcpy(fl->m_alpha->seek(0, y), area->seek(0, y), size_t(w));
    return __eventFloodFill(fl, layer, sPos{0, 0}, false, erase, false, 0);
}

namespace {

// The active mask replaced by the flow alpha lying at pos with size; the
// undo entry takes the old mask.
bool wandApply(TPaper& P, TFlowImage& fl, int32_t layer, eMaskAddType mode, const sPos& pos,
               const sSize& size, bool undo, const std::function<void()>& packet) {
    CMaskMngr* masks = P.masks();
    if (!masks || !masks->hasActiveMask() || fl.m_layerIdx != layer || !fl.m_alpha) return false;
    TMergeStopGuard hold(P);
    SAlphaClear clean{fl};
    const int32_t cur = masks->curIndex;
    CMaskMngr::MaskPtr old;
    if (!masks->replaceMask(cur, *fl.m_alpha, size, pos, old, mode)) return false;
    if (undo) {
        if (packet) packet();
        SUndoArgs a;
        a.val[0] = SUndoArg(cur);
        a.val[1] = SUndoArg(masks->getMask(cur)->uniqueID);
        P.pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace, std::move(a));
    }
    P.EnableSelection();
    P.SetFlow(fl, layer, true);
    return true;
}

} // namespace

bool TPaper::eventMagicWand2(TFlowImage* flow, int32_t layer, const sPos& start, eMaskAddType mode,
                             bool antiAlias, bool undo, int32_t source, int32_t tolerance) {
    CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (!l || !l->imageTC || !fl || !hasActiveMask()) return false;
    const SPaperFillDefaults defs = paperHost().fillDefaults();
    const SSample s = sampleOf(source, tolerance, defs.wandTarget, defs.wandLimit);
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    const CFlowLend lend(*this, *fl, layer);
    SAlphaClear clean{*fl};
    const sPos at{start.x - l->viewPos.x, start.y - l->viewPos.y};
    const int32_t version = findArea(*this, *fl, layer, s, nullptr, antiAlias, at);
    if (version < 0) return false;
    SSampleInUse using_(s);
    return __eventMagicWand2(fl, layer, at, mode, antiAlias, undo, uint16_t(version));
}

bool TPaper::__eventMagicWand2(TFlowImage* flow, int32_t layer, const sPos& start, eMaskAddType mode,
                               bool antiAlias, bool undo, uint16_t /*version*/) {
    const CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    if (!l || !l->imageTC || !fl) return false;
    const SPaperFillDefaults defs = paperHost().fillDefaults();
    const SSample s = recordedSample(defs.wandTarget, defs.wandLimit);
    return wandApply(*this, *fl, layer, mode, l->viewPos, l->imageTC->imageSize, undo, [&] {
        if (eventMngr)
            paperRecorder().pushEventFloodFill(*eventMngr, 9, layer,
                                               sPos{start.x + l->viewPos.x, start.y + l->viewPos.y}, s.source,
                                               s.tolerance, antiAlias, mode);
    });
}

bool TPaper::__eventMagicWand_Old(TFlowImage* flow, int32_t layer, eMaskAddType mode) {
    const CLayerData* l = getLayerData(layer);
    TFlowImage* fl = flow ? flow : getActiveFlow();
    return l && l->imageTC && fl &&
           wandApply(*this, *fl, layer, mode, l->viewPos, l->imageTC->imageSize, false, {});
}

bool TPaper::__eventMagicWandEx(TFlowImage* flow, int32_t layer, eMaskAddType mode, const sPos& pos,
                                const sSize& size) {
    TFlowImage* fl = flow ? flow : getActiveFlow();
    return getLayerData(layer) && fl && wandApply(*this, *fl, layer, mode, pos, size, false, {});
}

// ======================================================================
// The older clearing of the selected part, and a box of a layer as a layer

bool TPaper::eventLayerDeleteWithMask(int32_t layer, uint32_t color, bool storeUndo, bool undo) {
    TStroke* stroke = getActiveStroke();
    if (!stroke || !getLayerData(layer)) return false;
    // Screentones would leave pixels standing; the put erases by the mask.
    struct SRestore {
        TStroke& s;
        bool tone;
        ~SRestore() {
            s.m_bUseTone = tone;
            g_forcedPutEx4 = nullptr;
        }
    } restore{*stroke, stroke->m_bUseTone};
    stroke->m_bUseTone = false;
    g_forcedPutEx4 = putEx4MaskErase;
    const bool ok = eventFillAll(getActiveFlow(), layer, color, storeUndo, false);
    if (ok && undo && eventMngr) paperRecorder().pushEventFill(*eventMngr, 5, layer, color, {}, false);
    return ok;
}

std::unique_ptr<CLayerData> TPaper::copyLayerBox(const CLayerData& layer, const sSize& size, int32_t x,
                                                 int32_t y) const {
    if (!layer.imageTC) return nullptr;
    try {
        auto n = std::make_unique<CLayerData>(layer.index, false);
        if (!n->createLayer(size.x, size.y, layer.Mode(), ltRaster)) return nullptr;
        ::copyArea(*n->imageTC, *layer.imageTC, sPos{0, 0},
                   sBox{x + layer.viewPos.x, y + layer.viewPos.y, size.x, size.y});
        n->imageTC->shrinkMemory(false);
        n->copyAttr(layer, false);
        n->viewPos = {0, 0};
        if (layer.previewTC) n->resizePreview(layer.previewTC->m_dwWidth, layer.previewTC->m_dwHeight);
        n->updateMipmapCaches();
        n->updatePreview();
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
