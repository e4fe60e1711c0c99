// TPaper: the whole document turned by a quarter turn. Every layer, every
// mask and every ruler turns with the paper, so the selection and the rulers
// still lie over the pixels they lay over before; the paper's sides are
// exchanged.
//
// All the turned images are made before anything changes, so a turn that
// runs out of memory leaves the document as it was.
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/quarterTurnUndo.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "rulers/rulerData.h"
#include "rulers/rulerMngr.h"

namespace {

// src turned into dst, which is fresh and src's height x width. Tiles of src
// that hold nothing but the background dst starts with are skipped.
template <class Img> void turnTiles(const Img& src, Img& dst, bool cw) {
    const uint32_t fresh = dst.getColor(0, 0);
    const int32_t w = src.imageSize.x, h = src.imageSize.y;
    for (int32_t row = 0; row < src.repSize.y; ++row) {
        for (int32_t col = 0; col < src.repSize.x; ++col) {
            const SBlockPack* p = src.blockAt(col, row);
            if (!p || (!p->commit && p->bgCol.all == fresh)) continue;
            const sBox b = src.blockBoxAt(col, row);
            for (int32_t y = b.y; y < b.y + b.h; ++y) {
                for (int32_t x = b.x; x < b.x + b.w; ++x) {
                    const auto v = src.getColor(x, y);
                    if (cw)
                        dst.setPixel(h - 1 - y, x, v);
                    else
                        dst.setPixel(y, w - 1 - x, v);
                }
            }
        }
    }
}

// Where the paper's origin lies in an image of size (iw, ih) after the
// turn of a W x H paper, its view having been (vx, vy).
TPoint turnedView(const TPoint& v, const sSize& image, const sSize& paper, bool cw) {
    return cw ? TPoint{image.y - (v.y + paper.y), v.x} : TPoint{v.y, image.x - (v.x + paper.x)};
}

struct STurnedImages {
    std::vector<std::unique_ptr<CBlockVMTC>> layers; // per layer; null for kinds without pixels
    std::vector<std::unique_ptr<CMaskData>> masks;   // per mask; null for masks without image
};

bool makeTurnedImages(const TPaper& P, bool cw, STurnedImages& out) {
    try {
        for (int32_t i = 0; i < P.getLayerCount(); ++i) {
            const CLayerData* l = P.getLayerData(i);
            std::unique_ptr<CBlockVMTC> img;
            if (l->FLayerType == ltRaster && l->imageTC && l->imageTC->isEnable()) {
                const sSize s = l->imageTC->imageSize;
                img = std::make_unique<CBlockVMTC>(s.y, s.x);
                if (!img->isEnable()) return false;
                turnTiles(*l->imageTC, *img, cw);
                img->shrinkMemory(false);
            }
            out.layers.push_back(std::move(img));
        }
        const CMaskMngr* masks = P.masks();
        for (int32_t i = 0; masks && i < masks->getMaskCount(); ++i) {
            const CMaskData* m = masks->getMask(i);
            std::unique_ptr<CMaskData> n;
            if (maskHasImage(m)) {
                const sSize s = m->maskTC->imageSize;
                n = std::make_unique<CMaskData>(m->index, s.y, s.x);
                if (!n->hasMask()) return false;
                turnTiles(*m->maskTC, *n->maskTC, cw);
                n->maskTC->shrinkMemory();
                n->__setUniqueID(m->uniqueID);
                n->title = m->title;
                n->viewPos = turnedView(m->viewPos, s, P.paperSize(), cw);
                n->updateMipmap();
            }
            out.masks.push_back(std::move(n));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

bool TPaper::doRot90(bool clockwise) {
    TMergeStopGuard hold(*this);
    STurnedImages turned;
    if (!makeTurnedImages(*this, clockwise, turned)) {
        err_memHandler();
        return false;
    }
    const sSize old = m_paperSize, now{old.y, old.x};
    // Text boxes turn about the paper's centre (halves rounded down), so
    // that a turn one way and back puts them where they were.
    const int32_t cx = old.x >> 1, cy = old.y >> 1;
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        CLayerData* l = getLayerData(i);
        switch (l->FLayerType) {
        case ltRaster: {
            if (!turned.layers[size_t(i)]) break;
            const sSize s = l->imageTC->imageSize;
            l->replaceImage(std::move(turned.layers[size_t(i)]));
            l->viewPos = turnedView(l->viewPos, s, l->viewSize, clockwise);
            l->viewSize = now;
            // An own pixel history described the pixels before the turn.
            l->disposeUndo();
            l->updateMipmapCaches();
            break;
        }
        case ltText: {
            sBox& b = l->FTextBox;
            const TPoint corner{b.x, b.y};
            const TPoint turnedCorner = clockwise ? TPoint{2 * cy - b.y, b.x} : TPoint{b.y, 2 * cx - b.x};
            b.x = turnedCorner.x;
            b.y = turnedCorner.y;
            l->FTextDstPos = {turnedCorner.x - (corner.x - l->FTextDstPos.x),
                              turnedCorner.y - (corner.y - l->FTextDstPos.y)};
            l->Resize(l->viewSize.y, l->viewSize.x);
            l->viewSize = now;
            break;
        }
        case ltSetBegin:
        case ltSetEnd: {
            // A marker may reach past the paper (a canvas resize that keeps
            // what lies outside grows it as it grows the layers) and keep
            // the view of an earlier paper (a resolution change of the
            // second form leaves it): it turns with its own extent, place
            // and view, so a turn undone gives back the marker it had, as a
            // replay that never turned has it.
            const sSize s = l->imageTC ? l->imageTC->imageSize : l->viewSize;
            const sSize view = l->viewSize;
            l->Resize(s.y, s.x);
            l->viewPos = turnedView(l->viewPos, s, view, clockwise);
            l->viewSize = {view.y, view.x};
            break;
        }
        default:
            break;
        }
    }
    if (maskMngr) {
        // Each mask keeps its object and takes the turned images: undo steps
        // know a pasted or inserted mask by its address.
        for (int32_t i = 0; i < maskMngr->getMaskCount(); ++i)
            if (CMaskData* n = turned.masks[size_t(i)].get(); n && maskMngr->getMask(i)) {
                CMaskData& m = *maskMngr->getMask(i);
                std::swap(m.maskTC, n->maskTC);
                std::swap(m.FMasks, n->FMasks);
                std::swap(m.previewTC, n->previewTC);
                m.viewPos = n->viewPos;
            }
    }
    if (FRulerMngr) {
        for (int32_t i = 0; i < FRulerMngr->Count(); ++i)
            FRulerMngr->getRulerData(i)->rotate90(old, clockwise);
    }
    changePaperSize(FFlowImage.get(), now.x, now.y);
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        ResizePreview(i);
        updatePreview(i);
    }
    if (maskMngr) {
        for (int32_t i = 0; i < maskMngr->getMaskCount(); ++i)
            if (CMaskData* m = maskMngr->getMask(i); maskHasImage(m)) m->makePreview(now.x, now.y);
    }
    FLastUpdateRect = paperRect();
    return true;
}

bool TPaper::EventEditRotate(TFlowImage* flow, bool clockwise, bool undo) {
    TMergeStopGuard hold(*this);
    const int32_t active = ActiveLayer();
    // What turning back cannot give back exactly, kept before the turn.
    std::unique_ptr<SQuarterTurnKept> kept;
    if (undo && isUndoEnable()) {
        try {
            kept = keepBeforeQuarterTurn(*this);
        } catch (const std::bad_alloc&) {
            err_memHandler();
            return false;
        }
    }
    if (!doRot90(clockwise)) return false;
    if (undo) {
        if (eventMngr) paperRecorder().pushEventPaperCmd(*eventMngr, clockwise ? 4 : 5);
        SUndoArgs a;
        a.val[0] = SUndoArg(active);
        a.val[1] = SUndoArg(clockwise ? 1 : 0);
        a.val[2] = SUndoArg::lend(this);
        if (kept) a.data = SUndoArg::give(std::move(kept));
        pushUndo(SUndoArg::lend(this), udcnComplexRot90All, std::move(a));
    }
    EventLayerActive(flow, active);
    return true;
}
