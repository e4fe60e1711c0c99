// Small helpers shared by the document's operations on several layers,
// selections and fills. Not for use outside the document.
#pragma once

#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "image/exUtils.h"

class CLayerData;
class CLayerMngr;
class CMaskData;

namespace paper_util {

// Grows acc by r: the first rectangle given replaces acc (has then turns
// true), later ones extend it by their corners.
inline void growRect(sRect& acc, bool& has, const sRect& r) {
    if (!has) {
        acc = r;
        has = true;
    } else {
        extendRectByCorners(acc, r);
    }
}

// A box as a paper rectangle, moved from layer coordinates by minus the
// layer's viewPos.
inline sRect layerBoxToPaper(const sBox& box, const TPoint& viewPos) {
    sRect r = boxToRect(box);
    offsetRect(r, -viewPos.x, -viewPos.y);
    return r;
}

// Binds flow to the layer (reloading it with force) and answers whether it
// holds that layer afterwards.
inline bool bindFlow(TPaper& P, TFlowImage& flow, int32_t layer, bool force) {
    P.SetFlow(flow, layer, force);
    return flow.m_layerIdx == layer && flow.m_image && flow.m_image->isEnable() && flow.m_alpha;
}

// The flow image grows to hold the largest layer and is bound to a raster
// layer at index, reloaded from it. Callers rebind after layers changed
// under the flow: when index is no raster layer, whatever the flow holds
// may be one of those, so it is marked to be reloaded at its next bind.
inline void rebindFlow(TPaper& P, TFlowImage* flow, int32_t index) {
    if (!flow) return;
    const CLayerData* l = P.getLayerData(index);
    if (!l || l->FLayerType != ltRaster) {
        flow->m_imageType = fitEmpty;
        return;
    }
    flow->changeSize(false);
    if (bindFlow(P, *flow, index, true))
        P.RefreshFlow(*flow, index, false);
    else
        flow->m_imageType = fitEmpty;
}

// Every layer that moves with a selected one, by index.
inline std::vector<int32_t> dragMembers(const TPaper& P) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < P.getLayerCount(); ++i)
        if (P.CanDragMove(i)) v.push_back(i);
    return v;
}

// Two 16-bit values in one: lo in the low half.
inline int32_t pack16(int32_t lo, int32_t hi) {
    return int32_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16);
}

// The entry of a new layer at index, the layer active before it being
// before; captionCounted: the layer took a default caption.
void pushAdded(TPaper& P, udCmdName cmd, int32_t index, int32_t before, bool captionCounted);

// A text layer's title: the plain text of its characters.
std::string textTitle(const TFontList& list);

// Undo values 0.. from plain numbers.
inline SUndoArgs undoValues(std::initializer_list<int32_t> v) {
    SUndoArgs a;
    size_t n = 0;
    for (int32_t x : v) a.val[n++] = SUndoArg(x);
    return a;
}

// The selected part of the layer erased where the mask's image lies over its
// image: mask value 255 clears a pixel, 0 keeps it; between, mode 1 leaves
// (255 - m) x a / 255 and mode 0 the older (255 - m) x a x 255 / (65025 - m
// x a), 255 - m at full alpha. Then the pyramid and preview. False for
// another mode or without images.
bool eraseLayerByMask(CLayerData& layer, const CMaskData& mask, int32_t mode);

// Where the layers clipped to base start: right above it, or above its end
// marker when base is a set's begin marker.
int32_t firstClipMember(const CLayerMngr& layers, int32_t base);

// The changed areas of the layers clipped to layer base (a clipped set
// counts once, its contents skipped), united into r; has tells whether r
// holds anything yet.
void growClipMembers(const TPaper& P, const CLayerMngr& layers, int32_t base, sRect& r, bool& has);

} // namespace paper_util
