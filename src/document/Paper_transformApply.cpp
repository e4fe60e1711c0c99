// TPaper: opening a free transform, and ending it by applying it to the
// selection and the layers or by cancelling it.
//
// An applied transform replaces what it moves: a new mask in the active
// mask's slot, new layers in the slots of the transformed ones, each large
// enough for both the paper and the transformed frame, so nothing is cut
// off. Everything new is made before the first replacement, so a transform
// that runs out of memory leaves the document as it was and records
// nothing. The replaced layers and mask go to the history.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/paperTransform.h"
#include "document/readBudget.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/channel.h"
#include "image/pixelOps.h"
#include "image/vtcComposite.h"
#include "platform/UiServices.h"

using paper_util::growRect;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using LayerList = std::vector<CLayerData*>;

int32_t g_failAtLayer = -1;

// The generation of the transform events this program records.
constexpr uint32_t kAppliedTransformVersion = 2;

bool isEmpty(const sRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

sRect paperRect(const TPaper& P) {
    return {0, 0, P.paperSize().x, P.paperSize().y};
}

// a grown to hold b (both half-open).
sRect united(sRect a, const sRect& b) {
    if (isEmpty(b)) return a;
    if (isEmpty(a)) return b;
    extendRectByCorners(a, b);
    return a;
}

int64_t tilesOver(int64_t w, int64_t h, int64_t tile) {
    return w <= 0 || h <= 0 ? 0 : ((w + tile - 1) / tile) * ((h + tile - 1) / tile);
}

// What the apply will hold at once for work box B and transformed frame T:
// the transform records (12 bytes a pixel) and, per made image, its work
// copy and what it keeps: the full levels of the new mask, or the tile grid
// of each new layer and its image, which holds the transformed pixels
// (inside T) and, when only the selection moves, the pixels the layer
// keeps (at most what the old image holds). A frame flung far off a small
// paper makes B huge; it is refused before anything of that size is made.
int64_t applyCost(const TPaper& P, const sRect& B, const sRect& T, bool withMask, bool inMask,
                  const std::vector<int32_t>& layers) {
    const int64_t w = int64_t(B.x1) - B.x0, h = int64_t(B.y1) - B.y0;
    if (w <= 0 || h <= 0) return 0;
    if (w > INT32_MAX || h > INT32_MAX) return INT64_MAX;
    const int64_t area = w * h;
    // Far past any machine, and the sums below stay clear of overflow.
    if (area > int64_t(1) << 40) return INT64_MAX;
    int64_t cost = area * 12;
    if (withMask) cost += area + maskTileCost(tilesOver(w, h, MASK_TILE_SIZE));
    if (layers.empty()) return cost;
    // One work image at a time; every new layer stays until commit.
    cost += area * 4;
    const int64_t whole = layerTileCost(tilesOver(w, h, 32));
    const int64_t frame = layerTileCost(tilesOver(int64_t(T.x1) - T.x0, int64_t(T.y1) - T.y0, 32));
    for (int32_t i : layers) {
        int64_t image = frame;
        if (inMask) {
            const CLayerData* old = P.getLayerData(i);
            image += old ? int64_t(std::min<uint64_t>(old->calcMemSize(), uint64_t(INT64_MAX) / 4)) : 0;
        }
        cost += layerGridCost(int32_t(w), int32_t(h)) + std::min(image, whole);
        if (cost > INT64_MAX / 4) return INT64_MAX;
    }
    return cost;
}

// What the document holds beside its paper images: its layers, masks and
// history. Several transforms in a row each keep their new layers (and the
// history the old ones), so each is measured, with what the document holds,
// against the machine's share; alone, it stays within one read's budget.
// A document that grew past that budget by editing keeps its transforms.
int64_t documentHolds(const TPaper& P) {
    uint64_t layers = 0, undo = 0;
    P.UsedMemory(layers, undo);
    const uint64_t masks = P.masks() ? P.masks()->calcMemSize() : 0;
    return int64_t(std::min<uint64_t>(layers + undo + masks, uint64_t(INT64_MAX) / 2));
}

bool withinBudget(const TPaper& P, const sRect& B, const sRect& T, bool withMask, bool inMask,
                  const std::vector<int32_t>& layers) {
    const sSize paper = P.paperSize();
    const SMachineMemory m = machineMemory();
    const int64_t cost = applyCost(P, B, T, withMask, inMask, layers);
    if (cost > documentReadBudget(paper.x, paper.y, m)) return false;
    return cost <= documentMachineShare(paper.x, paper.y, m) - documentHolds(P);
}

bool sideOk(const sRect& r) {
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    return w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX;
}

// The selection's content rectangle, when it has one.
bool selectionRect(const TPaper& P, CMaskData*& mask, sRect& r) {
    mask = P.masks() ? P.masks()->getActiveMask() : nullptr;
    return maskHasImage(mask) && mask->getMaskEnbRect(r) && !isEmpty(r);
}

// Gives the selection its place back and drops the transformer.
void cancelInto(TPaper& P, TSelectTransform& t) {
    TMergeStopGuard hold(P);
    t.transformCancel();
}

// A transformer over rect of the layers, with the selection when it has
// content; the selection's position is kept by the transformer until the
// end.
std::unique_ptr<TSelectTransform> openLayers(TPaper& P, const sRect& rect, eTransformMode mode,
                                             eMappingMethod mapping, uint32_t anchorPos) {
    auto t = std::make_unique<TSelectTransform>(&P.layers(), P.ActiveLayer(), P.masks());
    t->FTransformMode = mode;
    TMergeStopGuard hold(P);
    CMaskData* mask = nullptr;
    sRect sel;
    eTransformTarget target = transTargetLayer;
    if (selectionRect(P, mask, sel) && t->setSrcMask(mask)) target = transTargetBoth;
    if (!t->setFirstParam(rect, target, mapping, P.paperSize(), anchorPos)) {
        t->transformCancel();
        return nullptr;
    }
    return t;
}

bool isRaster(const TPaper& P, int32_t i) {
    const CLayerData* l = P.getLayerData(i);
    return l && l->FLayerType == ltRaster && l->imageTC;
}

// An empty raster layer covering paper rectangle area in place of old, with
// all of old's attributes.
LayerPtr makeTarget(const TPaper& P, const CLayerData& old, const sRect& area) {
    if (!sideOk(area)) throw std::bad_alloc();
    auto n = std::make_unique<CLayerData>(old.index, false);
    if (!n->createLayer(area.x1 - area.x0, area.y1 - area.y0, old.Mode(), ltRaster)) throw std::bad_alloc();
    n->copyAttr(old, true);
    n->viewPos = {-area.x0, -area.y0};
    n->viewSize = {P.paperSize().x, P.paperSize().y};
    n->resizePreview(P.layers().prevSize.x, P.layers().prevSize.y);
    return n;
}

// The layer transformed into a new layer over area: withMask moves only the
// selected pixels, the rest staying where it was.
LayerPtr buildLayer(const TPaper& P, TSelectTransform& t, const CLayerData& old, const sRect& area,
                    bool withMask, int32_t ordinal, bool thumbnail = true) {
    if (ordinal >= 0 && ordinal == g_failAtLayer) throw std::bad_alloc();
    LayerPtr n = makeTarget(P, old, area);
    const int32_t w = area.x1 - area.x0, h = area.y1 - area.y0;
    TMTC work(w, h);
    if (!work.isEnable()) throw std::bad_alloc();
    work.PixelFill(0x00FFFFFFu);
    const sBox all{0, 0, w, h};
    // A render that could not have its work memory drew nothing: that is a
    // failed transform, never an empty one.
    const uint32_t failures = transformWorkFailures();
    if (withMask)
        t.CopyTransformImageWithMask(work, old, all, area.x0, area.y0, 0);
    else
        t.CopyTransformImage(work, old, all, area.x0, area.y0, 0);
    if (transformWorkFailures() != failures) throw std::bad_alloc();
    if (!bltFromEx(*n->imageTC, work, sPos{0, 0}, all, 255, opStorePixel32)) throw std::bad_alloc();
    n->imageTC->shrinkMemory(false);
    n->updateMipmapCaches();
    if (thumbnail) n->updatePreview();
    return n;
}

// The paper with the frame, and for a transform that takes the selection
// along the moved layers' rectangles: what every layer the apply makes
// covers.
sRect applyWorkBox(const TPaper& P, const TSelectTransform& t) {
    sRect T;
    t.calcTransformRect(T);
    sRect B = united(paperRect(P), T);
    if (t.FTransformTarget == transTargetBoth) {
        sRect mv;
        if (P.calcMoveLayerRect(P.ActiveLayer(), mv)) B = united(B, mv);
    }
    return B;
}

// The rectangle of the layer the apply makes in place of layer i.
sRect applyLayerArea(const TPaper& P, const TSelectTransform& t, const sRect& B, int32_t i) {
    sRect area = B;
    if (t.FTransformTarget == transTargetBoth) {
        sRect lr;
        if (P.calcLayerRect(i, lr, false)) area = united(area, lr);
    }
    return area;
}

// The transformed selection as a new mask over area in the active mask's
// slot.
std::unique_ptr<CMaskData> buildMask(const TPaper& P, TSelectTransform& t, const CMaskData& old,
                                     const sRect& area) {
    if (!sideOk(area)) throw std::bad_alloc();
    const int32_t w = area.x1 - area.x0, h = area.y1 - area.y0;
    TChannel ch(w, h);
    if (!ch.isEnable() || !ch.fillBox(sBox{0, 0, w, h}, 0)) throw std::bad_alloc();
    const uint32_t failures = transformWorkFailures();
    t.CopyTransformMask(ch, nullptr, area.x0, area.y0, 0);
    if (transformWorkFailures() != failures) throw std::bad_alloc();
    auto n = std::make_unique<CMaskData>(old.index, w, h);
    if (!n->hasMask() || !n->maskTC->copy(ch, 0, 0)) throw std::bad_alloc();
    n->viewPos = {-area.x0, -area.y0};
    n->title = old.title;
    if (!n->updateMipmap()) throw std::bad_alloc();
    n->updatePreview(P.paperSize().x, P.paperSize().y);
    return n;
}

// The packet's values must be ones a transform can have.
bool paramOk(const STransformEventParam& p, const sFPos* points, int32_t count) {
    if (count < 0 || count > 10 || (count > 0 && points == nullptr)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    return uint32_t(p.method) <= uint32_t(tmHomography) && uint32_t(p.target) <= uint32_t(transTargetBoth) &&
           uint32_t(p.mapping) <= uint32_t(mmAnisotropic) && p.ratio <= 0xFF && p.version <= 0xFF;
}

// The event's values put on the transformer, recorded or replayed alike, so
// that both render from the same frame.
bool setFromEvent(TSelectTransform& t, const sFPos* points, int32_t count, const STransformEventParam& p) {
    if (t.FTransformTarget != p.target) return false;
    t.FTransformMethod = p.method;
    if (!t.setTransformPoints(points, count)) return false;
    t.setPerspectiveRatio(p.ratio);
    t.FTransformProcVersion = p.version;
    t.FIsSimpleTrans = p.simple;
    t.setMappingType(p.mapping);
    return true;
}

SEvFreeTransform eventHead(const TPaper& P, const STransformEventParam& p, int32_t count) {
    SEvFreeTransform r{};
    r.idx = uint16_t(P.ActiveLayer());
    r.method = uint8_t(p.method);
    r.simple = p.simple ? 1 : 0;
    r.target = uint8_t(p.target);
    r.mapping = uint8_t(p.mapping);
    r.ratio = uint8_t(p.ratio);
    r.version = uint8_t(p.version);
    r.count = uint16_t(count);
    return r;
}

// Where the transform runs, per layer kind of target.
struct SApplyPlan {
    sRect U{0, 0, 0, 0}; // the undo rectangle
    sRect B{0, 0, 0, 0}; // the work box of the selection and the layers
    std::vector<int32_t> layers;
};

// U for a selection: the frame before and after, on the paper.
sRect selectionUndoRect(const TPaper& P, const TSelectTransform& t, const sRect& T) {
    sFPos f0, f1;
    t.getFirstPoint(mtTopLeft, f0);
    t.getFirstPoint(mtBottomRight, f1);
    sRect U = T;
    extendRectByPoint(U, {int32_t(std::floor(f0.x)), int32_t(std::floor(f0.y))});
    extendRectByPoint(U, {int32_t(std::ceil(f1.x)) - 1, int32_t(std::ceil(f1.y)) - 1});
    if (!intersectRect(U, paperRect(P))) U = {0, 0, 0, 0};
    return U;
}

// Everything the apply makes, made before anything is replaced.
struct SMade {
    std::unique_ptr<CMaskData> mask;
    std::vector<std::pair<int32_t, LayerPtr>> layers;
};

bool buildAll(TPaper& P, TSelectTransform& t, const SApplyPlan& plan, bool withMask, bool withLayers,
              SMade& made) {
    try {
        if (withMask) {
            const CMaskData* old = P.masks() ? P.masks()->getActiveMask() : nullptr;
            if (!old) return false;
            made.mask = buildMask(P, t, *old, plan.B);
        }
        if (withLayers) {
            const bool inMask = t.FTransformTarget == transTargetBoth;
            int32_t ordinal = 0;
            for (int32_t i : plan.layers) {
                const CLayerData& old = *P.getLayerData(i);
                const sRect area = applyLayerArea(P, t, plan.B, i);
                made.layers.emplace_back(i, buildLayer(P, t, old, area, inMask, ordinal++));
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Replaces, records and pushes the undo entry: the layers' entry when
// layers were replaced (with the mask as its data), else the mask's.
bool commit(TPaper& P, TSelectTransform& t, const SApplyPlan& plan, SMade& made, bool record,
            const std::function<void()>& writePacket) {
    CLayerMngr& lm = P.layers();
    auto slots = std::make_unique<LayerList>(size_t(lm.Count()), nullptr);
    for (auto& [i, n] : made.layers) (*slots)[size_t(i)] = lm.__replaceLayerData(i, std::move(n)).release();
    CMaskMngr::MaskPtr replacedMask;
    const int32_t maskIndex = P.masks() ? P.masks()->curIndex : -1;
    if (made.mask) {
        replacedMask = P.masks()->replaceAt(maskIndex, std::move(made.mask));
        P.masks()->renumberIndex();
        // The history keeps the selection where it was before the transform
        // moved it aside.
        if (replacedMask && t.FBaseMask) replacedMask->viewPos = t.FBaseMask->viewPos;
    }
    bool ok = true;
    if (record) {
        writePacket();
        const sBox box = rectToBox(plan.U);
        if (made.layers.empty()) {
            SUndoArgs a = paper_util::undoValues({maskIndex});
            ok = P.pushUndo(SUndoArg::give(std::move(replacedMask)), udcnMaskTransform, std::move(a), box)
                     .status != udStatus::noMemory;
        } else {
            SUndoArgs a = paper_util::undoValues({P.ActiveLayer(), maskIndex < 0 ? 0 : maskIndex,
                                                  paper_util::pack16(plan.U.x0, plan.U.y0),
                                                  paper_util::pack16(plan.U.x1, plan.U.y1)});
            if (replacedMask) a.data = SUndoArg::give(std::move(replacedMask));
            ok = P.pushUndo(SUndoArg::give(std::move(slots)), udcnComplexTransformLayer, std::move(a), box)
                     .status != udStatus::noMemory;
        }
    }
    if (slots)
        for (CLayerData* l : *slots) delete l;
    return ok;
}

// The end every apply shares: the area to redraw, the flow image bound
// again, the selection window told.
void finish(TPaper& P, const TSelectTransform& t, bool maskChanged) {
    sRect r;
    t.getAllUpdateRect(r);
    P.setLastUpdateRect(r);
    paper_util::rebindFlow(P, P.getActiveFlow(), P.ActiveLayer());
    if (maskChanged && P.masks()) P.updateSelectWindow(P.masks()->curIndex);
}

bool applyTransform(TPaper& P, std::unique_ptr<TSelectTransform> t, const std::vector<int32_t>* list,
                    const sFPos* points, int32_t count, const STransformEventParam& param, bool record) {
    if (!setFromEvent(*t, points, count, param)) {
        cancelInto(P, *t);
        return false;
    }
    t->SnapViewPoints();
    TWaitCursor wait;
    TMergeStopGuard hold(P);
    if (P.freeTransformer()) P.setFreeTransformer(nullptr);

    const eTransformTarget target = t->FTransformTarget;
    sRect T;
    t->calcTransformRect(T);
    SApplyPlan plan;
    plan.B = applyWorkBox(P, *t);
    // A chosen set of layers is undone over the frame, as a selection is;
    // one layer over its whole image.
    if (target != transTargetLayer || list) plan.U = selectionUndoRect(P, *t, T);
    const int32_t active = P.ActiveLayer();
    if (target == transTargetLayer && !list) {
        const CLayerData* a = P.getLayerData(active);
        const sSize s = a && a->imageTC ? a->imageTC->imageSize : sSize{0, 0};
        plan.U = {0, 0, s.x, s.y};
    }
    if (target != transTargetSelection) {
        // Without a list, the layers that move with the active one, as its
        // frame was measured: not those the layer pane happens to show
        // picked, which no event records and a replay cannot know.
        std::vector<int32_t> members;
        if (list) {
            members = *list;
        } else {
            for (int32_t i = 0; i < P.getLayerCount(); ++i)
                if (P.layers().canMoveTogether(active, i)) members.push_back(i);
        }
        for (int32_t i : members)
            if (isRaster(P, i)) plan.layers.push_back(i);
    }

    SMade made;
    const bool withMask = target != transTargetLayer;
    const bool withLayers = target != transTargetSelection;
    static const std::vector<int32_t> none;
    if (!withinBudget(P, plan.B, T, withMask, target == transTargetBoth, withLayers ? plan.layers : none)) {
        t->transformCancel();
        finish(P, *t, withMask);
        return false;
    }
    if (!buildAll(P, *t, plan, withMask, withLayers, made)) {
        // Nothing was replaced; the selection goes back to its place.
        t->transformCancel();
        finish(P, *t, withMask);
        return false;
    }
    if (withLayers && made.layers.empty() && !withMask) {
        t->transformCancel();
        finish(P, *t, false);
        return false;
    }
    const bool ok = commit(P, *t, plan, made, record, [&] {
        CEventMngr* rec = P.recorder();
        if (!rec) return;
        if (list) {
            SEvLayersTransform h{};
            const SEvFreeTransform f = eventHead(P, param, count);
            h.idx = f.idx, h.method = f.method, h.simple = f.simple, h.target = f.target;
            h.mapping = f.mapping, h.ratio = f.ratio, h.version = f.version, h.count = f.count;
            h.listLen = uint16_t(list->size());
            rec->pushEventSelectedLayersTransform(h, *list, std::span<const sFPos>(points, size_t(count)));
        } else {
            rec->pushEventFreeTransformEx(target == transTargetLayer ? 80 : 33, eventHead(P, param, count),
                                          std::span<const sFPos>(points, size_t(count)));
        }
    });
    finish(P, *t, withMask);
    return ok;
}

} // namespace

void setTransformFailAtLayer(int32_t n) {
    g_failAtLayer = n;
}

std::unique_ptr<CLayerData> buildAppliedLayer(const TPaper& P, TSelectTransform& t, int32_t index) {
    const CLayerData* old = P.getLayerData(index);
    if (!isRaster(P, index) || t.FTransformTarget == transTargetSelection) return nullptr;
    const sRect B = applyWorkBox(P, t);
    sRect T;
    t.calcTransformRect(T);
    if (!withinBudget(P, B, T, false, t.FTransformTarget == transTargetBoth, {index})) return nullptr;
    // Rendered as the apply renders it: the same kind, generation and frame.
    const eMappingMethod kind = t.MappingType();
    const uint32_t version = t.FTransformProcVersion;
    t.setMappingType(mmAnisotropic);
    t.FTransformProcVersion = kAppliedTransformVersion;
    LayerPtr n;
    try {
        n = buildLayer(P, t, *old, applyLayerArea(P, t, B, index), t.FTransformTarget == transTargetBoth, -1,
                       false);
    } catch (const std::bad_alloc&) {
        n = nullptr;
    }
    t.FTransformProcVersion = version;
    t.setMappingType(kind);
    // A render the merge's stop cut short is not the layer.
    if (t.FStopMergeFlag.load()) n = nullptr;
    // The apply's records cover its work box, not the paper the merge's
    // records cover: the next composition works its own out again.
    t.FPosCalculated = t.FAllPosCalculated = false;
    return n;
}

// ======================================================================
// Opening

std::unique_ptr<TSelectTransform> doSelectTransform(TPaper& P, eMappingMethod mapping, uint32_t anchorPos) {
    CMaskData* mask = nullptr;
    sRect r;
    if (!selectionRect(P, mask, r)) return nullptr;
    auto t = std::make_unique<TSelectTransform>(&P.layers(), P.ActiveLayer(), P.masks());
    t->FTransformMode = tmFreeTransform;
    TMergeStopGuard hold(P);
    if (!t->setSrcMask(mask)) return nullptr;
    if (!t->setFirstParam(r, transTargetSelection, mapping, P.paperSize(), anchorPos)) {
        t->transformCancel();
        return nullptr;
    }
    return t;
}

std::unique_ptr<TSelectTransform> doLayerTransform(TPaper& P, eTransformMode mode, eMappingMethod mapping,
                                                   uint32_t anchorPos) {
    sRect r;
    if (P.calcTransformLayerRect(P.ActiveLayer(), r) && !isEmpty(r))
        return openLayers(P, r, mode, mapping, anchorPos);
    return doSelectTransform(P, mapping, anchorPos);
}

std::unique_ptr<TSelectTransform> doSelectedLayersTransform(TPaper& P, eTransformMode mode,
                                                            uint32_t anchorPos) {
    if (P.SelectedMultipleLayers()) {
        std::vector<int32_t> list;
        for (int32_t i : paper_util::dragMembers(P))
            if (isRaster(P, i)) list.push_back(i);
        return doSelectedLayersTransform(P, list, mode, mmAnisotropic, anchorPos);
    }
    return doLayerTransform(P, mode, mmAnisotropic, anchorPos);
}

std::unique_ptr<TSelectTransform> doSelectedLayersTransform(TPaper& P, const std::vector<int32_t>& list,
                                                            eTransformMode mode, eMappingMethod mapping,
                                                            uint32_t anchorPos) {
    sRect u{0, 0, 0, 0};
    bool has = false;
    for (int32_t i : list) {
        sRect r;
        if (P.getLayerData(i) && P.calcTransformLayerRect(i, r) && !isEmpty(r)) growRect(u, has, r);
    }
    if (has) return openLayers(P, u, mode, mapping, anchorPos);
    return doSelectTransform(P, mapping, anchorPos);
}

// ======================================================================
// Ending

bool doTransformEnd(TPaper& P, std::unique_ptr<TSelectTransform> t, bool apply) {
    if (!t) return false;
    TWaitCursor wait;
    t->setMappingType(mmAnisotropic);
    sRect upd;
    t->calcTransformRect(upd);
    if (!apply || !t->FModify) {
        sRect first;
        t->calcFirstRect(first);
        upd = united(upd, first);
        {
            TMergeStopGuard hold(P);
            t->transformCancel();
            if (P.freeTransformer()) P.setFreeTransformer(nullptr);
        }
        P.setLastUpdateRect(upd);
        return true;
    }
    const sFPos corners[4] = {t->FViewPoints[mtTopLeft], t->FViewPoints[mtTopRight],
                              t->FViewPoints[mtBottomRight], t->FViewPoints[mtBottomLeft]};
    STransformEventParam p;
    p.method = tmHomography;
    p.simple = t->FIsSimpleTrans;
    p.target = t->FTransformTarget;
    p.mapping = t->MappingType();
    p.ratio = t->PerspectiveRatio();
    p.version = kAppliedTransformVersion;
    if (p.target != transTargetSelection && P.SelectedMultipleLayers()) {
        std::vector<int32_t> list;
        for (int32_t i : paper_util::dragMembers(P))
            if (isRaster(P, i)) list.push_back(i);
        return eventSelectedLayersTransform(P, std::move(t), list, corners, 4, p, true);
    }
    return eventFreeTransformEx(P, std::move(t), corners, 4, p, true);
}

bool eventFreeTransformEx(TPaper& P, std::unique_ptr<TSelectTransform> live, const sFPos* points,
                          int32_t count, const STransformEventParam& param, bool record) {
    if (!paramOk(param, points, count)) {
        if (live) cancelInto(P, *live);
        return false;
    }
    std::unique_ptr<TSelectTransform> t = std::move(live);
    if (!t) {
        if (record) return false;
        t = param.target == transTargetSelection ? doSelectTransform(P, param.mapping)
                                                 : doLayerTransform(P, tmFreeTransform, param.mapping);
        if (!t) return false;
    }
    return applyTransform(P, std::move(t), nullptr, points, count, param, record);
}

bool eventSelectedLayersTransform(TPaper& P, std::unique_ptr<TSelectTransform> live,
                                  const std::vector<int32_t>& list, const sFPos* points, int32_t count,
                                  const STransformEventParam& param, bool record) {
    const auto refuse = [&] {
        if (live) cancelInto(P, *live);
        return false;
    };
    if (param.target == transTargetSelection || !paramOk(param, points, count)) return refuse();
    // Each layer once: a layer listed twice would be replaced twice, and
    // the layer the first replacement took out would be lost to the
    // history.
    std::vector<int32_t> seen(list);
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return refuse();
    for (int32_t i : list)
        if (!P.layers().chkIndex(i)) return refuse();
    std::unique_ptr<TSelectTransform> t = std::move(live);
    if (!t) {
        if (record) return false;
        t = doSelectedLayersTransform(P, list, tmFreeTransform, param.mapping);
        if (!t) return false;
    }
    return applyTransform(P, std::move(t), &list, points, count, param, record);
}

// ======================================================================
// The older events

bool eventFreeTransform(TPaper& P, const sFPos& tl, const sFPos& tr, const sFPos& br, const sFPos& bl,
                        bool simple, int32_t code) {
    if (code != 32 && code != 56 && code != 57) return false;
    const sFPos pts[4] = {tl, tr, br, bl};
    // Corners far past any paper (a damaged packet) would overflow the
    // whole-pixel arithmetic of this generation's apply.
    constexpr float kReach = 16777216.0f;
    for (const sFPos& p : pts)
        if (!(std::fabs(p.x) <= kReach && std::fabs(p.y) <= kReach)) return false;
    const bool mask = code == 32 || code == 57, layer = code == 56 || code == 57;
    CMaskData* active = P.masks() ? P.masks()->getActiveMask() : nullptr;
    CLayerData* l = P.getActiveLayerData();
    if (mask && !maskHasImage(active)) return false;
    if (layer && (!l || l->FLayerType != ltRaster || !l->imageTC)) return false;
    TMergeStopGuard hold(P);
    if (P.freeTransformer()) P.setFreeTransformer(nullptr);
    TSelectTransform t(&P.layers(), P.ActiveLayer(), P.masks());
    t.setTransformPoints(tl, tr, br, bl);
    t.FIsSimpleTrans = simple;
    if (mask && !t.setTransMask(active)) {
        t.transformCancel();
        return false;
    }
    if (layer) {
        if (!t.setTransImage(*l)) {
            t.transformCancel();
            return false;
        }
        t.setLastUpdateBox();
    }
    t.transformApply(false);
    sBox b;
    t.getUpdateBox(b);
    P.setLastUpdateRect(boxToRect(b));
    if (layer) paper_util::rebindFlow(P, P.getActiveFlow(), P.ActiveLayer());
    if (mask && P.masks()) P.updateSelectWindow(P.masks()->curIndex);
    return true;
}
