// The filter driver: binding, backup, live preview, apply, event and undo.
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "filters/FilterUtil4.h"
#include "image/channel.h"
#include "image/vtc.h"
#include "platform/UiServices.h"

uint32_t maskEffectAt(const CMaskData* mask, const TPoint* pos, int32_t x, int32_t y) {
    const int32_t v = mask->getMaskValue(x - pos->x, y - pos->y);
    return v > 0 ? uint32_t(v) : 0u;
}

uint32_t fullMaskEffect(const CMaskData*, const TPoint*, int32_t, int32_t) {
    return 255;
}

bool clipToMaskRect(const CLayerData& layer, const CMaskData* mask, sRect& rect) {
    if (!layer.imageTC) return false;
    rect = sRect{0, 0, layer.imageTC->imageSize.x, layer.imageTC->imageSize.y};
    if (!mask || !mask->hasMask()) return true;
    sRect r{};
    if (!mask->maskTC->findRect(r)) return false;
    const int32_t dx = layer.viewPos.x - mask->viewPos.x, dy = layer.viewPos.y - mask->viewPos.y;
    r = sRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
    if (!intersectRect(r, rect)) return false;
    rect = r;
    return true;
}

bool clipToMaskRectLocal(const CLayerData& layer, const CMaskData* mask, sRect& rect) {
    if (!clipToMaskRect(layer, mask, rect)) return false;
    rect = sRect{rect.x0 - layer.viewPos.x, rect.y0 - layer.viewPos.y, rect.x1 - layer.viewPos.x,
                 rect.y1 - layer.viewPos.y};
    return true;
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
    FMaskData = P->getActiveMaskData();
    if (!FMaskData || !clipToMaskRect(*FLayerData, FMaskData, FMaskRect)) return false;
    AttachFilter(filter);
    Push = push;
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

// The backup over the layer inside the operation rectangle: routines write
// only there, so a whole large layer need not be copied back.
bool restoreOperationRect(CFlt4Core& c) {
    const sRect& m = c.FMaskRect;
    if (m.x0 >= m.x1 || m.y0 >= m.y1) return false;
    return c.FLayerData->imageTC->simpleCopy(*c.FBkupTC, sPos{m.x0, m.y0},
                                             sBox{m.x0, m.y0, m.x1 - m.x0, m.y1 - m.y0});
}

// The mipmaps and the list preview after the operation rectangle changed.
void refreshOperationRect(CFlt4Core& c) {
    c.FLayerData->updateMipmapCaches(c.FMaskRect);
    c.FLayerData->updatePreview();
}

} // namespace

bool CFlt4Core::Updates(const void* record, int32_t size) {
    if (!CheckParams()) return false;
    TWaitCursor wait;
    // The unfiltered layer back, then the routine; the caches follow once
    // for both.
    const bool restored = FDirty && restoreOperationRect(*this);
    if (restored) FDirty = false;
    const bool ok = Filter(record, size);
    if (ok) FDirty = true;
    if (ok || restored) refreshOperationRect(*this);
    return ok;
}

bool CFlt4Core::Recovery(sRect* rect) {
    if (!FDirty || !CheckParams()) return false;
    if (!restoreOperationRect(*this)) return false;
    refreshOperationRect(*this);
    if (rect) *rect = sRect{0, 0, FLayerData->viewSize.x, FLayerData->viewSize.y};
    FDirty = false;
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
    FLayerData->updateMipmapCaches();
    FLayerData->updatePreview();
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
