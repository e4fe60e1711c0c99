// TPaper: one raster layer turned by a quarter turn or by any angle, or
// scaled to a size. Each builds the replacement beside the layer (see
// layerGeometry.h), refits it to the tiles that hold pixels and puts it in
// the layer's place; the old layer goes to the undo entry, which exchanges
// the two again.
#include <bit>
#include <cmath>
#include <functional>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/layerGeometry.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "platform/UiServices.h"

namespace {

using LayerPtr = CLayerMngr::LayerPtr;

sRect contentRect(const TPaper& P, int32_t index) {
    sRect r{0, 0, 0, 0};
    P.calcLayerRect(index, r, false);
    return r;
}

// Only raster layers hold their pixels in their image: turning a text
// layer or a set marker this way would replace it by an empty raster layer.
// The second forms also want something painted.
bool canReplace(const TPaper& P, int32_t index, bool needContent) {
    const CLayerData* l = P.getLayerData(index);
    if (!l || l->FLayerType != ltRaster || !l->imageTC) return false;
    sRect r;
    return !needContent || l->findRect(&r);
}

bool replaceLayer(TPaper& P, TFlowImage* flow, int32_t index, bool undo,
                  const std::function<LayerPtr(const CLayerData&)>& make,
                  const std::function<void(CEventMngr&)>& record) {
    TMergeStopGuard hold(P);
    TWaitCursor wait;
    sRect update = contentRect(P, index);
    LayerPtr n = make(*P.getLayerData(index));
    if (!n) {
        P.err_memHandler();
        return false;
    }
    refitLayer(P.paperSize(), n);
    const int32_t newID = n->uniqueID;
    LayerPtr old = P.layers().__replaceLayerData(index, std::move(n));
    if (undo) {
        if (CEventMngr* rec = P.recorder()) record(*rec);
        P.pushUndo(SUndoArg::give(std::move(old)), udcnComplexReplaceLayer,
                   paper_util::undoValues({newID, 1}));
    }
    extendRectByCorners(update, contentRect(P, index));
    P.setLastUpdateRect(update);
    if (flow && paper_util::bindFlow(P, *flow, index, true)) P.RefreshFlow(*flow, index, false);
    return true;
}

int32_t floatBits(float v) {
    return std::bit_cast<int32_t>(v);
}

} // namespace

bool TPaper::eventLayerRotate90(TFlowImage* flow, int32_t index, bool clockwise, bool undo) {
    if (!canReplace(*this, index, false)) return false;
    return replaceLayer(
        *this, flow, index, undo,
        [&](const CLayerData& l) { return makeRotate90Layer(m_paperSize, l, clockwise); },
        [&](CEventMngr& rec) { paperRecorder().pushEventLayerCmd(rec, index, 0, clockwise ? 36 : 37); });
}

namespace {

bool rotateLayer(TPaper& P, TFlowImage* flow, int32_t index, float angle, bool undo, bool second) {
    if (!canReplace(P, index, second) || !std::isfinite(angle)) return false;
    const eRotateKernel k = second ? eRotateKernel::alphaWeighted : eRotateKernel::plain;
    return replaceLayer(
        P, flow, index, undo,
        [&](const CLayerData& l) { return makeRotateLayer(P.paperSize(), l, angle, k); },
        [&](CEventMngr& rec) {
            paperRecorder().pushEventLayerCmdEx(rec, second ? 40 : 38, index, 0, floatBits(angle), 0);
        });
}

bool zoomLayer(TPaper& P, TFlowImage* flow, int32_t index, int32_t w, int32_t h, bool undo, bool second) {
    if (!canReplace(P, index, second) || w <= 0 || h <= 0) return false;
    return replaceLayer(
        P, flow, index, undo,
        [&](const CLayerData& l) { return makeZoomedLayer(P.paperSize(), l, w, h, second); },
        [&](CEventMngr& rec) { paperRecorder().pushEventLayerCmdEx(rec, second ? 41 : 39, index, 0, w, h); });
}

} // namespace

bool TPaper::eventLayerRotate(TFlowImage* flow, int32_t index, float angle, bool undo) {
    return rotateLayer(*this, flow, index, angle, undo, false);
}

bool TPaper::eventLayerRotate2(TFlowImage* flow, int32_t index, float angle, bool undo) {
    return rotateLayer(*this, flow, index, angle, undo, true);
}

bool TPaper::eventLayerZoom(TFlowImage* flow, int32_t index, int32_t width, int32_t height, bool undo) {
    return zoomLayer(*this, flow, index, width, height, undo, false);
}

bool TPaper::eventLayerZoom2(TFlowImage* flow, int32_t index, int32_t width, int32_t height, bool undo) {
    return zoomLayer(*this, flow, index, width, height, undo, true);
}
