// TPaper: the four layer commands (mirror left-right, mirror top-bottom,
// invert the colours, half turn) on one whole layer, on one layer inside the
// selection, and on every visible or every layer.
//
// The whole-layer commands are their own inverse, so their undo entries hold
// no pixels; the selection form keeps the box's pixels. Each records its
// packet and undo entry only once its change has been made.
#include <algorithm>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/pixelOps.h"

using paper_util::growRect;

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;

bool isLayerCommand(udCmdName cmd) {
    return cmd >= udcnCmdFlipLR && cmd <= udcnCmdRot180;
}
bool isDocumentCommand(udCmdName cmd) {
    return cmd >= udcnCmdVisFlipLR && cmd <= udcnCmdVisRot180;
}

// The packet codes of 7-10 (12-15) in the order flip LR, flip TB, invert,
// half turn: the one-layer form, the selection form, the visible layers and
// every layer.
constexpr int32_t kLayerCode[4] = {32, 33, 35, 34};
constexpr int32_t kSelectCode[4] = {48, 49, 51, 50};
constexpr int32_t kVisCode[4] = {16, 17, 19, 18};
constexpr int32_t kAllCode[4] = {32, 33, 35, 34};

int32_t slot(udCmdName cmd) {
    return isDocumentCommand(cmd) ? cmd - udcnCmdVisFlipLR : cmd - udcnCmdFlipLR;
}

sRect contentRect(const TPaper& P, int32_t index) {
    sRect r{0, 0, 0, 0};
    P.calcLayerRect(index, r, false);
    return r;
}

// The flow image's pixels of box (layer coordinates) laid into the layer
// where the mask selects them, each with the mask byte as its opacity. The
// colour blends toward the changed one; with alphaMayChange the alpha
// blends the same way, else it stays.
void putImageThroughMask(CBlockVMTC& dst, const TMTC& src, const CMaskData& mask, const TPoint& layerView,
                         const sBox& box, bool alphaMayChange) {
    sBox b = box;
    if (!dst.clipping(b) || !src.clipping(b)) return;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const int32_t m = mask.getMaskValue(x - layerView.x, y - layerView.y);
            if (m <= 0) continue;
            sBGRA* d = dst.seekPixelNC(x, y);
            if (!d) continue;
            const sBGRA c = *src.pixelAt(x, y);
            const uint8_t oldA = d->A;
            pixelPutAlphaInline(d, c.all, uint32_t(m));
            if (alphaMayChange) {
                const uint32_t ws = uint32_t(m) * 32897u, wd = 8388735u - ws;
                d->A = uint8_t((wd * oldA + ws * c.A) >> 23);
            }
        }
    }
    dst.shrinkMemory(false);
}

} // namespace

// ======================================================================
// One whole layer

bool TPaper::eventLayerCmd(TFlowImage* flow, int32_t index, udCmdName cmd, bool undo) {
    CLayerData* l = getLayerData(index);
    if (!l || !isLayerCommand(cmd)) return false;
    if (l->FLayerType != ltRaster && l->FLayerType != ltText) return false;
    TMergeStopGuard hold(*this);
    FLastUpdateRect = contentRect(*this, index);
    if (flow) SetFlow(*flow, index, false);
    // The oldest documents keep pixel histories per layer: the pixels go
    // in before they change. The document history keeps the command
    // itself, which is its own inverse.
    const bool ownHistory = undo && !isUsingNewUndo() && l->FLayerType == ltRaster;
    if (ownHistory) UndoStock(index, cmd);
    if (l->FLayerType == ltRaster) {
        if (!undoLayerCmd(*l, cmd, nullptr)) return false;
    } else {
        // A text layer moves where its text lies, or inverts its colour;
        // the undo entry repeats that.
        undoLayerCmd(*l, cmd, nullptr);
        l->updatePreview();
    }
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerCmd(*eventMngr, index, index, kLayerCode[slot(cmd)]);
        if (!ownHistory) UndoStock(index, cmd);
    }
    FLastUpdateRect = [&] {
        sRect r = FLastUpdateRect;
        extendRectByCorners(r, contentRect(*this, index));
        return r;
    }();
    if (flow) RefreshFlow(*flow, index, false);
    return true;
}

bool TPaper::orgEventLayerMirror(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmd(flow, index, udcnCmdFlipLR, undo);
}
bool TPaper::orgEventLayerUpsideDown(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmd(flow, index, udcnCmdFlipTB, undo);
}
bool TPaper::orgEventLayerNegaposi(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmd(flow, index, udcnCmdNot, undo);
}
bool TPaper::orgEventLayer180(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmd(flow, index, udcnCmdRot180, undo);
}

// ======================================================================
// One layer inside the selection

bool TPaper::eventLayerCmdEx(TFlowImage* flow, int32_t index, int32_t maskIndex, udCmdName cmd,
                             bool alphaMayChange, bool undo) {
    CLayerData* l = getLayerData(index);
    if (!l || !isLayerCommand(cmd)) return false;
    const int32_t mi = maskIndex < 0 ? getActiveMaskIndex() : maskIndex;
    const CMaskData* m = getMaskData(mi);
    sRect area{0, 0, 0, 0};
    // Without a selection, and on a layer without pixels of its own, the
    // command takes the whole layer.
    if (!maskHasImage(m) || !m->getMaskEnbRect(area) || l->FLayerType != ltRaster || !l->imageTC)
        return eventLayerCmd(flow, index, cmd, undo);
    TFlowImage* f = flow ? flow : FFlowImage.get();
    if (!f) return false;
    TMergeStopGuard hold(*this);
    if (!paper_util::bindFlow(*this, *f, index, false)) return false;
    FLastUpdateRect = area;
    sRect lr = area;
    offsetRect(lr, l->viewPos.x, l->viewPos.y);
    sBox box = rectToBox(lr);
    if (!l->imageTC->clipping(box)) return false;
    TMTC& img = *f->m_image;
    bool ok = false;
    switch (cmd) {
    case udcnCmdFlipLR:
        ok = img.flipLR(box);
        break;
    case udcnCmdFlipTB:
        ok = img.flipTB(box);
        break;
    case udcnCmdNot:
        ok = img.effectXor(box, kColourBits);
        break;
    default:
        ok = img.rot180(box);
        break;
    }
    if (!ok) {
        RefreshFlow(*f, index, boxToRect(box), false);
        return false;
    }
    if (undo) {
        if (eventMngr)
            paperRecorder().pushEventLayerCmdEx(*eventMngr, kSelectCode[slot(cmd)], index, mi,
                                                alphaMayChange ? 1 : 0, 0);
        undoStockPart(index, box, udcnImageBox);
    }
    putImageThroughMask(*l->imageTC, img, *m, l->viewPos, box, alphaMayChange);
    RefreshFlow(*f, index, boxToRect(box), false);
    l->updateMipmapCaches(box);
    updatePreview(index);
    return true;
}

bool TPaper::eventLayerFlipLR(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmdEx(flow, index, -1, udcnCmdFlipLR, !isLayerMaskProtected(index), undo);
}
bool TPaper::eventLayerFlipTB(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmdEx(flow, index, -1, udcnCmdFlipTB, !isLayerMaskProtected(index), undo);
}
bool TPaper::eventLayerNega(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmdEx(flow, index, -1, udcnCmdNot, !isLayerMaskProtected(index), undo);
}
bool TPaper::eventLayerRot180(TFlowImage* flow, int32_t index, bool undo) {
    return eventLayerCmdEx(flow, index, -1, udcnCmdRot180, !isLayerMaskProtected(index), undo);
}

bool TPaper::isLayerMaskProtected(int32_t index) const {
    const CLayerData* l = getLayerData(index);
    return l && l->FLockTransparent;
}

bool TPaper::LayerHasExtendsize(int32_t index) const {
    return layerMngr->hasExtendSize(index);
}

bool TPaper::ActiveLayerHasExtendSize() const {
    return layerMngr->hasExtendSize(ActiveLayer());
}

// ======================================================================
// Every visible or every layer

namespace {

bool commandOnLayers(TPaper& P, TFlowImage* flow, udCmdName cmd, bool undo, bool visibleOnly) {
    if (!isDocumentCommand(cmd)) return false;
    TMergeStopGuard hold(P);
    const int32_t active = P.ActiveLayer();
    undoLayersCmd(P.layers(), cmd, visibleOnly);
    if (undo) {
        const int32_t code = (visibleOnly ? kVisCode : kAllCode)[slot(cmd)];
        if (CEventMngr* rec = P.recorder()) paperRecorder().pushEventPaperCmd(*rec, code);
        // The entry of the visible layers repeats the command on the layers
        // shown then, which are the ones shown now: the history undoes every
        // later change of visibility first.
        if (P.pushUndo(active, cmd) && visibleOnly)
            P.undoMngr()->undoList.getAt(0)->dataVal0.all = kCmdVisibleLayersOnly;
    }
    P.EventLayerActive(flow, active);
    P.setLastUpdateRect(P.paperRect());
    return true;
}

} // namespace

bool TPaper::eventVisLayerCmd(TFlowImage* flow, udCmdName cmd, bool undo) {
    return commandOnLayers(*this, flow, cmd, undo, true);
}

bool TPaper::eventAllLayerCmd(TFlowImage* flow, udCmdName cmd, bool undo) {
    return commandOnLayers(*this, flow, cmd, undo, false);
}

namespace {

void editCommand(TPaper& P, TFlowImage* flow, bool all, udCmdName cmd) {
    if (all)
        P.eventAllLayerCmd(flow, cmd, true);
    else
        P.eventVisLayerCmd(flow, cmd, true);
}

} // namespace

void TPaper::EventEditMirror(TFlowImage* flow, bool all) {
    editCommand(*this, flow, all, udcnCmdVisFlipLR);
}
void TPaper::EventEditUpsideDown(TFlowImage* flow, bool all) {
    editCommand(*this, flow, all, udcnCmdVisFlipTB);
}
void TPaper::EventEditNegaPosi(TFlowImage* flow, bool all) {
    editCommand(*this, flow, all, udcnCmdVisNot);
}
void TPaper::EventEdit180(TFlowImage* flow, bool all) {
    editCommand(*this, flow, all, udcnCmdVisRot180);
}
