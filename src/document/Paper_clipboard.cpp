// A layer copied to and pasted from the clipboard's blocks.
#include <new>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

// Returns false when the layer, its image or a block can't be had. The blocks are gathered in a
// local and moved to out at the very end, so a failure leaves out as it was.
bool clipCopyLayer(const TPaper& paper, int32_t idx, const TMTC* pixels, const sBox* area,
                   SClipLayerBlocks& out) {
    const CLayerData* l = paper.getLayerData(idx);
    if (!l || !l->imageTC) return false;
    const sSize size = l->imageTC->imageSize;
    const sBox whole{0, 0, size.x, size.y};
    SClipLayerBlocks b;
    b.layerAttr = clipLayerAttrBlock(*l);
    if (b.layerAttr.empty()) return false;
    if (area) b.clipBox = clipBoxBlock(*area);
    // Pixels handed in stand in for the layer's own image, but are still read at that image's
    // size.
    if (pixels) {
        b.dib = clipBuildDib32(*pixels, whole);
    } else {
        try {
            TMTC image(size.x, size.y);
            // An image can lack its buffer without an exception, so both ways of running out of
            // memory are checked.
            if (!image.isEnable()) return false;
            CopyToEx(*l->imageTC, image, sPos{0, 0}, whole);
            b.dib = clipBuildDib32(image, whole);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (b.dib.empty()) return false;
    out = std::move(b);
    return true;
}

// The bitmap is decoded before the paper is touched, so bad data changes nothing. A negative into
// pastes as a new layer.
bool clipPasteLayer(TPaper& paper, TFlowImage* flow, const SClipLayerBlocks& in, int32_t into, bool undo,
                    sBox* box) {
    TMTC image;
    // Only the program's own layer block vouches for the bitmap's alpha.
    const bool forceOpaque = in.layerAttr.empty();
    if (clipDibToImage(in.dib.data(), in.dib.size(), forceOpaque, image) != VDLLERR_NOTHING) return false;
    SQlyHeader hdr;
    std::string name;
    const bool attr = clipParseLayerAttr(in.layerAttr.data(), in.layerAttr.size(), hdr, name);
    const SQlyHeader* h = attr ? &hdr : nullptr;
    const bool ok = into < 0 ? paper.eventPasteNewLayer(flow, image, h, name, undo)
                             : paper.eventLayerPaste(flow, into, image, h, name, undo);
    // An unreadable clip box doesn't undo or fail the paste.
    if (ok && box) clipParseClipBox(in.clipBox.data(), in.clipBox.size(), *box);
    return ok;
}
