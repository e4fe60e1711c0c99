// The filter driver: binding, backup, live preview, apply, event and undo.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <span>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "filters/FilterUtil4.h"
#include "filters/blurFilters.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"
#include "platform/UiServices.h"

uint32_t maskEffectAt(const CMaskData* mask, const TPoint* pos, int32_t x, int32_t y) {
    const int32_t v = mask->getMaskValue(x - pos->x, y - pos->y);
    return v > 0 ? uint32_t(v) : 0u;
}

uint32_t fullMaskEffect(const CMaskData*, const TPoint*, int32_t, int32_t) {
    return 255;
}

bool backupLayerTiles(std::unique_ptr<CBlockVMTC>& backup, const CLayerData& layer) {
    backup.reset();
    if (!layer.imageTC || !layer.imageTC->isEnable()) return false;
    try {
        auto copy = std::make_unique<CBlockVMTC>(*layer.imageTC);
        if (!copy->isEnable() || copy->getCommitBlockCount() != layer.imageTC->getCommitBlockCount())
            return false;
        backup = std::move(copy);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void refreshLayerAfterFilter(TFlowImage* flow, IFltDrawWindow* drawWindow, int32_t layerIndex) {
    TPaper* P = drawWindow ? drawWindow->paper() : nullptr;
    CLayerData* l = P ? P->getLayerData(layerIndex) : nullptr;
    if (!l) return;
    l->updateMipmapCaches();
    l->updatePreview();
    if (flow) P->RefreshFlow(*flow, layerIndex, false);
    drawWindow->UpdatePaperView();
    drawWindow->Repaint();
}

int64_t roundHalfAway(double x) {
    return x >= 0 ? int64_t(std::trunc(x + 0.5)) : int64_t(std::trunc(x - 0.5));
}

bool isFlt4ParamsValid(const sFlt4Params* p) {
    if (!p || !p->layerTC || !p->maskData || !p->bkupTC || !p->flowTC || !p->flowCh || !p->fnEffectMask)
        return false;
    const auto area = [](const sRect& r) { return int64_t(r.x1 - r.x0) * int64_t(r.y1 - r.y0); };
    // A rectangle turned inside out has a positive area too; it is no area.
    const auto proper = [](const sRect& r) { return r.x0 < r.x1 && r.y0 < r.y1; };
    return proper(p->maskRect) && area(p->maskRect) >= 1 && proper(p->dstRect) && area(p->dstRect) > 0;
}

bool makeFlt4Params(sFlt4Params& p, const CFlt4Core& core, const sRect* rect) {
    if (!core.CheckParams()) return false;
    const CLayerData& l = *core.FLayerData;
    p.layerTC = l.imageTC;
    p.layerMode = l.Mode();
    p.layerPos = l.viewPos;
    p.layerPrt = l.MaskProtected();
    p.maskData = core.FMaskData;
    p.maskRect = core.FMaskRect;
    p.bkupTC = core.FBkupTC.get();
    p.flowTC = core.FFlowImage->m_image;
    p.flowCh = core.FFlowImage->m_alpha.get();
    p.dstRect = core.FMaskRect;
    // An empty cut is kept as it is: the routine's validity test refuses it.
    if (rect && !intersectRect(p.dstRect, *rect)) p.dstRect = sRect{0, 0, 0, 0};
    p.fnEffectMask = core.FMaskData->hasMask() ? maskEffectAt : fullMaskEffect;
    return true;
}

// ---------------------------------------------------------------------------

CFlt4Core::CFlt4Core(IFltDrawWindow* drawWindow, TFlowImage* flow, int32_t layerIndex, fptrFilter4 filter,
                     bool push) {
    InitParams();
    SetParams(drawWindow, flow, layerIndex, filter, push);
}

CFlt4Core::~CFlt4Core() {
    Destroy();
}

void CFlt4Core::InitParams() {
    FDrawWindow = nullptr;
    FFlowImage = nullptr;
    FLayerIndex = -1;
    FLayerData = nullptr;
    FMaskData = nullptr;
    FBkupTC.reset();
    Push = true;
    FDirty = false;
    FChangedRect = sRect{0, 0, 0, 0};
    FPartTC.reset();
    FPartReady = sRect{0, 0, 0, 0};
    FMaskRect = sRect{0, 0, 0, 0};
    fnFilter = nullptr;
}

TPaper* CFlt4Core::paper() const {
    return FDrawWindow ? FDrawWindow->paper() : nullptr;
}

bool CFlt4Core::SetParams(IFltDrawWindow* drawWindow, TFlowImage* flow, int32_t layerIndex,
                          fptrFilter4 filter, bool push) {
    FDrawWindow = drawWindow;
    FFlowImage = flow;
    FLayerIndex = layerIndex;
    TPaper* P = paper();
    FLayerData = P ? P->getLayerData(layerIndex) : nullptr;
    if (!FLayerData || !FLayerData->imageTC) return false;
    // The filter reads its layer through the flow image: bound to it here,
    // as the replay binds it, or an operation that left the flow on another
    // layer would have the filter read that layer's pixels.
    if (flow) P->SetFlow(*flow, layerIndex, false);
    FMaskData = P->getActiveMaskData();
    if (!FMaskData || !clipToMaskRect(*FLayerData, FMaskData, FMaskRect)) return false;
    AttachFilter(filter);
    Push = push;
    FPartTC.reset();
    FPartReady = sRect{0, 0, 0, 0};
    if (!backupLayerTiles(FBkupTC, *FLayerData)) return false;
    return CheckParams();
}

bool CFlt4Core::CheckParams() const {
    return FDrawWindow && FFlowImage && FFlowImage->m_image && FLayerData && FMaskData && fnFilter &&
           FBkupTC && FLayerIndex >= 0;
}

bool CFlt4Core::Filter(const void* record, int32_t size, const sRect* rect) {
    sFlt4Params p;
    if (!makeFlt4Params(p, *this, rect)) return false;
    return fnFilter(&p, record, size);
}

namespace {

// The tiles of the grid over r (layer pixels), as a tile rectangle.
sRect tilesOver(const CBlockVMTC& img, const sRect& r) {
    sRect c = r;
    if (!intersectRect(c, sRect{0, 0, img.imageSize.x, img.imageSize.y})) return sRect{0, 0, 0, 0};
    const int32_t s = img.BLOCK_SHIFT;
    return sRect{c.x0 >> s, c.y0 >> s, ((c.x1 - 1) >> s) + 1, ((c.y1 - 1) >> s) + 1};
}

bool emptyRect(const sRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// r grown to cover by as well; an empty r becomes by, an empty by changes
// nothing.
void extendRect(sRect& r, const sRect& by) {
    if (emptyRect(by)) return;
    if (emptyRect(r))
        r = by;
    else
        unionRect(r, by);
}

// The bounding rectangle (layer pixels, whole tiles) of the tiles of img
// over r that differ from bk, the tile grids being the same: a tile with
// memory on one side only counts as changed. Rows of tiles are compared on
// the pixel threads; a changed tile mostly shows it in its first bytes.
sRect changedTiles(const CBlockVMTC& img, const CBlockVMTC& bk, const sRect& r) {
    const sRect t = tilesOver(img, r);
    if (emptyRect(t)) return t;
    std::mutex lock;
    sRect box{t.x1, t.y1, t.x0, t.y0};
    const size_t bytes = img.unitBytes;
    parallelPieces(t.y1 - t.y0, 1, [&](int32_t first, int32_t end) {
        sRect mine{t.x1, t.y1, t.x0, t.y0};
        for (int32_t row = t.y0 + first; row < t.y0 + end; ++row)
            for (int32_t col = t.x0; col < t.x1; ++col) {
                const SBlockPack* a = img.blockAt(col, row);
                const SBlockPack* b = bk.blockAt(col, row);
                if (!a || !b) continue;
                const bool same =
                    a->commit == b->commit &&
                    (a->commit ? std::memcmp(a->vAddr, b->vAddr, bytes) == 0 : a->bgCol.all == b->bgCol.all);
                if (same) continue;
                mine = sRect{std::min(mine.x0, col), std::min(mine.y0, row), std::max(mine.x1, col + 1),
                             std::max(mine.y1, row + 1)};
            }
        if (emptyRect(mine)) return;
        const std::lock_guard<std::mutex> hold(lock);
        box = sRect{std::min(box.x0, mine.x0), std::min(box.y0, mine.y0), std::max(box.x1, mine.x1),
                    std::max(box.y1, mine.y1)};
    });
    if (emptyRect(box)) return sRect{0, 0, 0, 0};
    const int32_t s = img.BLOCK_SHIFT;
    return sRect{box.x0 << s, box.y0 << s, std::min(box.x1 << s, img.imageSize.x),
                 std::min(box.y1 << s, img.imageSize.y)};
}

// The tiles of bk over r back on img. Tiles get or give back their memory
// on this thread (the image's count of memory is not shared out); the
// pixels are then copied by rows of tiles on the pixel threads.
bool restoreTiles(CBlockVMTC& img, const CBlockVMTC& bk, const sRect& r) {
    const sRect t = tilesOver(img, r);
    if (emptyRect(t)) return true;
    if (bk.BLOCK_UNIT != img.BLOCK_UNIT || bk.unitBytes != img.unitBytes ||
        bk.imageSize.x != img.imageSize.x || bk.imageSize.y != img.imageSize.y)
        return false;
    for (int32_t row = t.y0; row < t.y1; ++row)
        for (int32_t col = t.x0; col < t.x1; ++col) {
            const SBlockPack* s = bk.blockAt(col, row);
            SBlockPack* d = img.seekBlockBP(col, row, false);
            if (!s || !d) return false;
            // Every byte of a tile given memory here is copied below.
            if (s->commit ? !img.commitBlockUnfilled(d) : !img.decommitBlock(d)) return false;
            d->bgCol = s->bgCol;
        }
    const size_t bytes = img.unitBytes;
    parallelPieces(t.y1 - t.y0, 1, [&](int32_t first, int32_t end) {
        for (int32_t row = t.y0 + first; row < t.y0 + end; ++row)
            for (int32_t col = t.x0; col < t.x1; ++col) {
                const SBlockPack* s = bk.blockAt(col, row);
                const SBlockPack* d = img.blockAt(col, row);
                if (s->commit && s->vAddr != d->vAddr) std::memcpy(d->vAddr, s->vAddr, bytes);
            }
    });
    return true;
}

// Puts back what the showing preview changed; the rectangle it covered is
// added to changed.
bool restorePreview(CFlt4Core& c, sRect& changed) {
    if (!restoreTiles(*c.FLayerData->imageTC, *c.FBkupTC, c.FChangedRect)) return false;
    extendRect(changed, c.FChangedRect);
    c.FChangedRect = sRect{0, 0, 0, 0};
    c.FDirty = false;
    return true;
}

// The mipmaps and the list preview after the pixels in changed did.
void refreshChanged(CFlt4Core& c, const sRect& changed) {
    if (emptyRect(changed)) return;
    c.FLayerData->updateMipmapCaches(changed);
    c.FLayerData->updatePreview();
}

} // namespace

namespace {

// The part of the layer a routine run over rect reads from and writes to:
// rect and the routine's reach round it where that is known, otherwise the
// whole layer.
sRect partArea(fptrFilter4 routine, const void* record, int32_t size, const sRect& rect, const sSize& image) {
    const sRect whole{0, 0, image.x, image.y};
    const int32_t reach =
        routine == fltGaussianBlur4 ? fltGaussianBlurReach(record, size, image.x, image.y) : -1;
    if (reach < 0) return whole;
    auto clamp = [](int64_t v, int32_t hi) { return int32_t(std::clamp<int64_t>(v, 0, hi)); };
    const sRect area{clamp(int64_t(rect.x0) - reach, image.x), clamp(int64_t(rect.y0) - reach, image.y),
                     clamp(int64_t(rect.x1) + reach, image.x), clamp(int64_t(rect.y1) + reach, image.y)};
    return emptyRect(area) ? sRect{0, 0, 0, 0} : area;
}

bool rectInside(const sRect& inner, const sRect& outer) {
    return emptyRect(inner) ||
           (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

} // namespace

bool CFlt4Core::FilterPart(const void* record, int32_t size, const sRect& rect,
                           const std::function<void(const CBlockVMTC&)>& read) {
    sFlt4Params p;
    if (!makeFlt4Params(p, *this, &rect)) return false;
    const CBlockVMTC& bk = *FBkupTC;
    if (!FPartTC) {
        try {
            auto copy = std::make_unique<CBlockVMTC>(bk.imageSize.x, bk.imageSize.y, bk.BLOCK_UNIT);
            if (!copy->isEnable()) return false;
            FPartTC = std::move(copy);
            FPartReady = sRect{0, 0, 0, 0};
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // The copy holds the unfiltered layer only where the routine can reach:
    // for a small view of a large layer that is a few tiles, not the layer.
    // Tiles are given memory here and filled on the pixel threads.
    const sRect area = partArea(fnFilter, record, size, rect, bk.imageSize);
    if (!rectInside(area, FPartReady)) {
        if (!restoreTiles(*FPartTC, bk, area)) {
            FPartTC.reset();
            return false;
        }
        FPartReady = area;
    }
    p.layerTC = FPartTC.get();
    const bool ok = fnFilter(&p, record, size);
    if (ok && read) read(*FPartTC);
    // The copy back to the unfiltered layer, wherever the routine wrote: a
    // margin may lie outside the operation rectangle, never outside what it
    // reaches. A copy that cannot be put back is dropped and made afresh
    // next time.
    if (!restoreTiles(*FPartTC, bk, changedTiles(*FPartTC, bk, FPartReady))) FPartTC.reset();
    return ok;
}

bool CFlt4Core::Updates(const void* record, int32_t size) {
    if (!CheckParams()) return false;
    TWaitCursor wait;
    // The unfiltered layer back where the last preview changed it, then the
    // routine; the caches follow once for both, over what either changed.
    sRect changed{0, 0, 0, 0};
    if (FDirty && !restorePreview(*this, changed)) {
        refreshChanged(*this, changed);
        return false;
    }
    const bool ok = Filter(record, size);
    const sRect now = changedTiles(*FLayerData->imageTC, *FBkupTC, FMaskRect);
    extendRect(changed, now);
    if (ok) {
        FChangedRect = now;
        FDirty = true;
    } else {
        // A routine that failed leaves the layer as it was.
        restoreTiles(*FLayerData->imageTC, *FBkupTC, now);
    }
    refreshChanged(*this, changed);
    return ok;
}

bool CFlt4Core::Recovery(sRect* rect) {
    if (!FDirty || !CheckParams()) return false;
    sRect changed{0, 0, 0, 0};
    const bool ok = restorePreview(*this, changed);
    refreshChanged(*this, changed);
    if (!ok) return false;
    if (rect) *rect = sRect{0, 0, FLayerData->viewSize.x, FLayerData->viewSize.y};
    return true;
}

bool CFlt4Core::Revert(bool) {
    return Recovery();
}

template <class PushFn> bool CFlt4Core::apply(const void* record, int32_t size, PushFn&& pushEvent) {
    TPaper* P = paper();
    if (!P || !CheckParams()) return false;
    // The filter applies to the layer as it was, not to a preview of it.
    if (FDirty && !Recovery()) return false;
    sRect before{};
    const bool hadBefore = P->calcLayerRect(FLayerIndex, before, false);
    TWaitCursor wait;
    if (!Filter(record, size)) return false;
    // The layer was the backup until now: the mipmaps follow what differs.
    refreshChanged(*this, changedTiles(*FLayerData->imageTC, *FBkupTC, FMaskRect));
    P->RefreshFlow(*FFlowImage, FLayerIndex, false);
    if (!Push) return true;
    pushEvent();
    PushUndo();

    // The merge covers what the layer held before and holds now, both on
    // the paper, cut to the operation rectangle there. A layer empty before
    // and after needs no merge.
    sRect after{};
    bool have = P->calcLayerRect(FLayerIndex, after, false);
    if (hadBefore) {
        if (have)
            extendRectByCorners(after, before);
        else
            after = before;
        have = true;
    }
    const TPoint vp = FLayerData->viewPos;
    const sRect op{FMaskRect.x0 - vp.x, FMaskRect.y0 - vp.y, FMaskRect.x1 - vp.x, FMaskRect.y1 - vp.y};
    if (have && intersectRect(after, op)) FDrawWindow->StartMergeThread(after, true);
    FDrawWindow->setModified(true);
    return true;
}

bool CFlt4Core::EventFilter(int32_t code) {
    return apply(nullptr, 0, [&] { PushEvent(code); });
}
bool CFlt4Core::EventFilter(int32_t code, const sFltObj2& r) {
    return apply(&r, kFltObj2Size, [&] { PushEvent(code, r); });
}
bool CFlt4Core::EventFilter(int32_t code, const sFltObj4& r) {
    return apply(&r, kFltObj4Size, [&] { PushEvent(code, r); });
}
bool CFlt4Core::EventFilter(int32_t code, const sFltObj6& r) {
    return apply(&r, kFltObj6Size, [&] { PushEvent(code, r); });
}
bool CFlt4Core::EventFilter(int32_t code, const sFltObjComplex& r) {
    return apply(&r, kFltObjComplexSize, [&] { PushEvent(code, r); });
}
bool CFlt4Core::EventFilter(int32_t code, const SFltFloor& r) {
    return apply(&r, kFltFloorSize, [&] { PushEvent(code, r); });
}

namespace {
template <size_t N> std::array<uint32_t, N> wordsOf(const LDATA* d) {
    std::array<uint32_t, N> v{};
    for (size_t i = 0; i < N; ++i) v[i] = uint32_t(d[i].all);
    return v;
}
} // namespace

bool CFlt4Core::PushEvent(int32_t code) {
    TPaper* P = paper();
    CEventMngr* rec = P ? P->recorder() : nullptr;
    return rec && rec->pushEventFilter0(FLayerIndex, P->getActiveMaskIndex(), code);
}
bool CFlt4Core::PushEvent(int32_t code, const sFltObj2& r) {
    TPaper* P = paper();
    CEventMngr* rec = P ? P->recorder() : nullptr;
    const auto v = wordsOf<2>(&r.data0);
    return rec && rec->pushEventFilter2(FLayerIndex, P->getActiveMaskIndex(), v, code);
}
bool CFlt4Core::PushEvent(int32_t code, const sFltObj4& r) {
    TPaper* P = paper();
    CEventMngr* rec = P ? P->recorder() : nullptr;
    const auto v = wordsOf<4>(&r.data0);
    return rec && rec->pushEventFilter4(FLayerIndex, P->getActiveMaskIndex(), v, code);
}
bool CFlt4Core::PushEvent(int32_t code, const sFltObj6& r) {
    TPaper* P = paper();
    CEventMngr* rec = P ? P->recorder() : nullptr;
    const auto v = wordsOf<6>(&r.data0);
    return rec && rec->pushEventFilter6(FLayerIndex, P->getActiveMaskIndex(), v, code);
}
bool CFlt4Core::PushEvent(int32_t code, const sFltObjComplex& r) {
    TPaper* P = paper();
    CEventMngr* rec = P ? P->recorder() : nullptr;
    if (!rec) return false;
    // The stated length is what the entries make, whatever the record
    // claimed, so that readers find the next packet.
    SEvFilterComplex head =
        CEventMngr::makeFilterComplex(FLayerIndex, P->getActiveMaskIndex(), r.eachLen, r.count);
    const auto v = wordsOf<8>(&r.data0);
    for (size_t i = 0; i < 8; ++i) head.data[i] = v[i];
    return rec->pushEventFilterComplex(code, head, r.data);
}
bool CFlt4Core::PushEvent(int32_t code, const SFltFloor& r) {
    TPaper* P = paper();
    CEventMngr* rec = P ? P->recorder() : nullptr;
    if (!rec || code != 99) return false;
    std::array<uint8_t, sizeof(SFltFloorParam)> param{};
    std::memcpy(param.data(), &r.sfloor, param.size());
    const uint32_t dpi = (uint32_t(r.stex[0].dpi) & 0xFFFFu) | (uint32_t(r.stex[1].dpi) << 16);
    return rec->pushEventFilterFloor(FLayerIndex, P->getActiveMaskIndex(),
                                     std::span<const uint8_t, 63>(param), dpi, r.stex[0].tc, r.stex[0].path,
                                     r.stex[1].tc, r.stex[1].path);
}

bool CFlt4Core::PushUndo() {
    TPaper* P = paper();
    if (!P || !FBkupTC || !FLayerData) return false;
    // A paper without a history of this kind keeps no step: the driver
    // keeps the backup and frees it itself.
    if (!P->isUsingNewUndo() || !P->isUndoEnable()) return false;
    SUndoArgs args;
    args.val[0] = SUndoArg(FLayerIndex);
    args.val[1] = SUndoArg(FLayerData->uniqueID);
    const SUndoResult r = P->pushUndo(SUndoArg::give(std::move(FBkupTC)), udcnImageFilter, std::move(args));
    return bool(r);
}

void CFlt4Core::Destroy() {
    InitParams();
}
