// TPaper: the paper cropped to a box. What lies outside the box is dropped
// from every layer; masks and rulers keep their place over the content.
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/paperCanvas.h"

using namespace paper_canvas;

namespace {

TPaper::SWholeChange cropChange(const TPaper& P, int32_t layer, const sBox& box, int32_t mode,
                                bool withRulers) {
    TPaper::SWholeChange c;
    c.cmd = udcnComplexCrop;
    c.newSize = {box.w, box.h};
    c.build = [=](const CLayerData& old, const sSize& prev) { return croppedLayer(old, box, mode, prev); };
    c.alwaysBuild = true;
    c.maskOffset = {-box.x, -box.y};
    CEventMngr* rec = P.recorder();
    c.packet = [=] {
        if (rec) paperRecorder().pushEventCrop(*rec, layer, mode, box);
    };
    if (withRulers) {
        c.rulers = TPaper::SWholeChange::rulersMove;
        c.rulerOffset = {-box.x, -box.y};
    }
    return c;
}

} // namespace

// The crop names a layer (the one active when it was asked for) that its
// packet and undo entry keep and the player looks up: an index that names
// no layer would be recorded by a crop that a replay then refuses.
bool TPaper::eventEditCrop2(TFlowImage* flow, int32_t layer, const sBox& box, bool undo, int32_t mode) {
    if (!getLayerData(layer)) return false;
    return __changeWhole(flow, cropChange(*this, layer, box, mode, true), undo);
}

bool TPaper::eventEditCrop(TFlowImage* flow, int32_t layer, const sBox& box, bool undo, int32_t mode) {
    if (!getLayerData(layer)) return false;
    return __changeWhole(flow, cropChange(*this, layer, box, mode, false), undo);
}
