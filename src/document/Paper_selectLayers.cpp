// TPaper: selections reshaped or made from the document's content: a mask
// grown or shrunk by one pixel or by a width, a new mask from a layer's
// lightness or alpha or from the merged alpha of a layer set, and a layer
// split into its selected and unselected parts.
//
// Each records its packet and pushes its undo entry only once its change has
// been made; the mask or layer an entry would have kept is freed with the
// entry's argument when the push is refused.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/SelectMng.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/channel.h"
#include "image/maskDerive.h"
#include "image/pixelOps.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"
#include "platform/UiServices.h"

using paper_util::pack16;
using paper_util::undoValues;

namespace {

using MaskPtr = CMaskMngr::MaskPtr;

// The mask packets of this file (group 10), and the older forms' values.
enum : int32_t {
    kCodeInflate = 10,
    kCodeSplit = 11,
    kCodeFromLayerOld = 22,
    kCodeFromLayer = 23,
    kCodeSplitEx = 24,
    kCodeExpand = 25,
    kCodeContract = 26,
    kCodeFromLayerset = 34,
};

// Each pixel's alpha := fn(x, y, alpha) where that differs; the colour
// stays.
template <class Fn> void mapAlpha(CBlockVMTC& img, Fn&& fn) {
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            sBGRA c;
            c.all = img.getColor(x, y);
            const int32_t a = fn(x, y, uint32_t(c.A));
            if (a == c.A) continue;
            c.A = uint8_t(a);
            img.setPixel(x, y, c.all);
        }
}

// The older form's name of a mask made from a layer.
constexpr const char* kLightnessCaptionText = "明度";

void recordMask(CEventMngr* rec, int32_t code, int32_t layer, int32_t mask, int32_t a, int32_t b) {
    if (rec) paperRecorder().pushEventMask(*rec, code, layer, mask, a, b);
}

// The part of rectangles a and b both cover; false when they do not meet.
bool intersect(const sRect& a, const sRect& b, sRect& out) {
    out = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return out.x0 < out.x1 && out.y0 < out.y1;
}

// The alpha the erase of a split leaves under mask value m. Mode 0 is the
// older form: the division of its general case would give 255 at a = 255,
// so that case takes 255 - m.
int32_t splitEraseAlpha(uint32_t a, uint32_t m, int32_t mode) {
    if (m >= 255) return 0;
    if (m == 0) return int32_t(a);
    if (mode == 0) {
        if (a == 255) return int32_t(255 - m);
        return int32_t((255 - m) * a * 255 / (65025 - m * a));
    }
    if (mode == 1) return int32_t((255 - m) * a / 255);
    return -1;
}

} // namespace

bool paper_util::eraseLayerByMask(CLayerData& l, const CMaskData& m, int32_t mode) {
    if (!l.imageTC || !m.maskTC || (mode != 0 && mode != 1)) return false;
    const TPoint vp = l.viewPos;
    mapAlpha(*l.imageTC, [&](int32_t x, int32_t y, uint32_t a) {
        const int32_t mv = m.getMaskValue(x - vp.x, y - vp.y);
        return mv <= 0 ? int32_t(a) : splitEraseAlpha(a, uint32_t(mv), mode);
    });
    l.imageTC->shrinkMemory(false);
    l.updateMipmapCaches();
    l.updatePreview();
    return true;
}

// ======================================================================
// Growing and shrinking

bool TPaper::eventSelectInflate2(TFlowImage*, int32_t layer, int32_t mask, bool grow, bool undo) {
    return inflateMask(layer, mask, grow, true, undo);
}

bool TPaper::eventSelectInflate(TFlowImage*, int32_t layer, int32_t mask, bool grow, bool undo) {
    return inflateMask(layer, mask, grow, false, undo);
}

bool TPaper::inflateMask(int32_t layer, int32_t mask, bool grow, bool current, bool undo) {
    const int32_t idx = mask < 0 ? getActiveMaskIndex() : mask;
    const CMaskData* m = getMaskData(idx);
    sRect content;
    if (!maskHasImage(m) || !m->getMaskEnbRect(content)) return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    sRect area = content;
    // Content touching a side of the image would be cut off there when it
    // grows: the image widens by a pixel on each such side. Shrinking keeps
    // the same rule, so that the two stay inverse where they can.
    int32_t l = 0, t = 0, r = 0, b = 0;
    if (current) {
        sRect img;
        m->getMaskRect(img);
        l = content.x0 == img.x0;
        t = content.y0 == img.y0;
        r = content.x1 == img.x1;
        b = content.y1 == img.y1;
    }
    const sSize size{m->maskTC->imageSize.x + l + r, m->maskTC->imageSize.y + t + b};
    MaskPtr n;
    try {
        n = std::make_unique<CMaskData>(idx, size.x, size.y);
        if (!n->hasMask()) return false;
        const CBlockVCH* src = m->maskTC;
        std::unique_ptr<CBlockVCH> widened;
        if (l | t | r | b) {
            widened = std::make_unique<CBlockVCH>(size.x, size.y);
            if (!widened->isEnable() || !widened->copyArea(*m->maskTC, l, t)) return false;
            src = widened.get();
        }
        const bool ok = !grow     ? makeDeflateFast(*n->maskTC, *src)
                        : current ? makeInflateFast(*n->maskTC, *src)
                                  : makeInflateFast_Old(*n->maskTC, *src);
        if (!ok) return false;
    } catch (const std::bad_alloc&) {
        err_memHandler();
        return false;
    }
    n->viewPos = {m->viewPos.x + l, m->viewPos.y + t};
    n->title = m->title;
    n->updateMipmap();
    if (sRect now; n->getMaskEnbRect(now)) extendRectByCorners(area, now);
    n->makePreview(m_paperSize.x, m_paperSize.y);
    const int32_t id = n->uniqueID;
    MaskPtr old = maskMngr->replaceAt(idx, std::move(n));
    maskMngr->renumberIndex();
    FLastUpdateRect = area;
    if (undo) {
        recordMask(eventMngr.get(), kCodeInflate, layer, idx, grow ? 1 : 0, current ? 1 : 0);
        pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace, undoValues({idx, id}));
    }
    bEnbMask = bVisMask = true;
    return true;
}

bool TPaper::eventSelectExpand(int32_t mask, int32_t width, int32_t shape, bool undo) {
    return reshapeMaskByWidth(mask, width, shape, true, undo);
}

bool TPaper::eventSelectContract(int32_t mask, int32_t width, int32_t shape, bool undo) {
    return reshapeMaskByWidth(mask, width, shape, false, undo);
}

bool TPaper::reshapeMaskByWidth(int32_t mask, int32_t width, int32_t shape, bool expand, bool undo) {
    const CMaskData* m = getMaskData(mask);
    if (!m) return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    sRect area{0, 0, 0, 0};
    m->getMaskEnbRect(area);
    TChannel ch;
    TPoint pos{0, 0};
    const bool made =
        expand ? expandMaskImage(ch, m, width, shape, pos) : contractMaskImage(ch, m, width, shape, pos);
    if (!made) return false;
    MaskPtr old;
    if (!maskMngr->replaceMask(mask, ch, sSize{ch.m_dwWidth, ch.m_dwHeight}, pos, old, matNew)) return false;
    const CMaskData* now = maskMngr->getMask(mask);
    if (sRect r; now->getMaskEnbRect(r)) extendRectByCorners(area, r);
    FLastUpdateRect = area;
    if (undo) {
        recordMask(eventMngr.get(), expand ? kCodeExpand : kCodeContract, ActiveLayer(), mask,
                   pack16(width, shape), 0);
        pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace, undoValues({mask, now->uniqueID}));
    }
    return true;
}

// ======================================================================
// Selections made from layers

namespace {

// A new mask above ref (the current mask when negative) from one layer; the
// older form reads a text layer's image at its box position, places every
// mask at the layer's view position, names it by lightness and fails when
// the mask cannot be built.
bool selectFromLayer(TPaper& P, int32_t layer, int32_t refMask, int32_t kind, bool older, bool undo) {
    const CLayerData* l = P.getLayerData(layer);
    CMaskMngr* masks = P.masks();
    if (!l || !masks || (kind != mlcValue && kind != mlcMask)) return false;
    const int32_t before = masks->curIndex;
    const int32_t ref = refMask < 0 ? before : refMask;
    if (ref + 1 < 0 || ref + 1 > P.getMaskCount()) return false;
    TMergeStopGuard hold(P);
    MaskPtr m;
    try {
        m = std::make_unique<CMaskData>(P.getMaskCount());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A layer of another kind leaves the mask without an image.
    bool built = false;
    if (l->FLayerType == ltRaster && l->imageTC) {
        built = kind == mlcValue ? m->createMaskFromValue(*l->imageTC, true)
                                 : m->createMaskFromLayerMask(*l->imageTC);
        m->viewPos = l->viewPos;
    } else if (l->FLayerType == ltText) {
        const TMTC* text = l->getTextImage(0);
        const TPoint at = older ? TPoint{l->FTextBox.x, l->FTextBox.y} : TPoint{0, 0};
        if (text && text->isEnable())
            built = kind == mlcValue ? m->createMaskFromValueBefore5507(*text, at, true)
                                     : m->createMaskFromLayerMaskBefore5507(*text, at);
        m->viewPos = older ? l->viewPos : TPoint{-l->FTextBox.x, -l->FTextBox.y};
    }
    if (older && !built) return false;
    const sSize previewSize = older ? l->viewSize : P.paperSize();
    m->makePreview(previewSize.x, previewSize.y);
    m->title = std::string(older ? kLightnessCaptionText : kMaskCaptionText) + "(" + l->title + ")";
    CMaskData* raw = m.get();
    const int32_t at = masks->insertMask(ref + 1, std::move(m));
    if (at < 0) return false;
    if (undo) {
        recordMask(P.recorder(), older ? kCodeFromLayerOld : kCodeFromLayer, layer, at, kind, 0);
        P.pushUndo(SUndoArg::lend(raw), udcnMaskInsert2, undoValues({at, raw->uniqueID, pack16(before, at)}));
    }
    masks->setCurIndex(at);
    P.EnableSelection();
    return true;
}

// A new mask above ref from the alpha of the members of the set whose row
// (end marker) is layer, clipped members left out. The current form walks
// into nested sets and screens each member in; the older one advances every
// member by its clipped count and lets a member's untouched tiles overwrite
// what lies below.
bool selectFromLayerset(TPaper& P, int32_t layer, int32_t refMask, bool older, bool undo) {
    const CLayerData* row = P.getLayerData(layer);
    CMaskMngr* masks = P.masks();
    CLayerMngr& layers = P.layers();
    if (!row || row->FLayerType != ltSetEnd || !masks) return false;
    const int32_t begin = layers.getPairIndex(layer);
    if (begin < 0 || begin >= layer) return false;
    const int32_t before = masks->curIndex;
    const int32_t ref = refMask < 0 ? before : refMask;
    if (ref + 1 < 0 || ref + 1 > P.getMaskCount()) return false;
    sRect set;
    if (!P.calcLayerRect(layer, set, false) || set.x0 >= set.x1 || set.y0 >= set.y1) return false;
    TMergeStopGuard hold(P);
    MaskPtr m;
    try {
        TChannel ch(set.x1 - set.x0, set.y1 - set.y0);
        if (!ch.isEnable()) return false;
        ch.PixelFill(0);
        for (int32_t i = begin + 1; i < layer;) {
            const CLayerData& l = *P.getLayerData(i);
            const int32_t next = i + layers.countClipMember(i) + 1;
            switch (l.FLayerType) {
            case ltRaster: {
                sRect c;
                if (l.imageTC && l.imageTC->findRect(c)) {
                    const sPos at{c.x0 - l.viewPos.x - set.x0, c.y0 - l.viewPos.y - set.y0};
                    if (older)
                        bltToChannelBefore5504(*l.imageTC, ch, at, rectToBox(c), ctAlpha);
                    else
                        bltToChannel(*l.imageTC, ch, at, rectToBox(c), ctAlpha);
                }
                i = next;
                break;
            }
            case ltText:
                if (const TMTC* text = l.getTextImage(0); text && text->isEnable())
                    text->bltToChannel(ch, sPos{l.FTextBox.x - set.x0, l.FTextBox.y - set.y0}, ctAlpha,
                                       sBox{0, 0, l.FTextBox.w, l.FTextBox.h});
                i = next;
                break;
            case ltSetBegin:
                i = older ? next : i + 1; // the current form walks a nested set's members too
                break;
            default:
                i = next;
                break;
            }
        }
        // The mask covers the paper at least.
        sRect box = set;
        extendRectByCorners(box, P.paperRect());
        m = std::make_unique<CMaskData>(P.getMaskCount(), box.x1 - box.x0, box.y1 - box.y0);
        if (!m->hasMask() || !m->maskTC->copy(ch, set.x0 - box.x0, set.y0 - box.y0)) return false;
        m->title = row->title;
        m->viewPos = {-box.x0, -box.y0};
    } catch (const std::bad_alloc&) {
        P.err_memHandler();
        return false;
    }
    m->maskTC->shrinkMemory();
    m->updateMipmap();
    if (older)
        m->updatePreview(P.paperSize().x, P.paperSize().y);
    else
        m->makePreview(P.paperSize().x, P.paperSize().y);
    CMaskData* raw = m.get();
    const int32_t at = masks->insertMask(ref + 1, std::move(m));
    if (at < 0) return false;
    if (undo) {
        recordMask(P.recorder(), kCodeFromLayerset, layer, at, older ? 0 : 1, 0);
        P.pushUndo(SUndoArg::lend(raw), udcnMaskInsert2, undoValues({at, raw->uniqueID, pack16(before, at)}));
    }
    masks->setCurIndex(at);
    P.EnableSelection();
    return true;
}

} // namespace

bool TPaper::eventSelectFromLayer(TFlowImage*, int32_t layer, int32_t refMask, int32_t kind,
                                  eMaskAddType mode, bool undo) {
    // Every combine mode makes a mask of its own: the user's command asks
    // for a new one, and so does every packet this program writes.
    (void)mode;
    return selectFromLayer(*this, layer, refMask, kind, false, undo);
}

bool TPaper::eventSelectFromLayerBefore5507(TFlowImage*, int32_t layer, int32_t refMask, int32_t kind,
                                            eMaskAddType mode, bool undo) {
    (void)mode;
    return selectFromLayer(*this, layer, refMask, kind, true, undo);
}

bool TPaper::eventSelectFromLayerset(TFlowImage*, int32_t layer, int32_t refMask, bool undo) {
    return selectFromLayerset(*this, layer, refMask, false, undo);
}

bool TPaper::eventSelectFromLayersetBefore5504(TFlowImage* flow, int32_t layer, int32_t refMask, bool undo) {
    // Older builds took any other layer's alpha instead, one mask further up.
    const CLayerData* row = getLayerData(layer);
    if (row && row->FLayerType != ltSetEnd)
        return eventSelectFromLayerBefore5507(flow, layer, refMask + 1, mlcMask, matNew, undo);
    return selectFromLayerset(*this, layer, refMask, true, undo);
}

// ======================================================================
// Splitting a layer by the selection

bool TPaper::canSplitLayerWithMask() const {
    const CLayerData* l = getActiveLayerData();
    return bEnbMask && l && l->Visible() && l->FLayerType == ltRaster && hasActiveMaskImage();
}

bool TPaper::eventSelectSplitLayer(TFlowImage* flow, int32_t layer, int32_t mask, int32_t mode, bool keep,
                                   bool undo) {
    const int32_t idx = mask < 0 ? getActiveMaskIndex() : mask;
    const CMaskData* m = getMaskData(idx);
    CLayerData* l = getLayerData(layer);
    if (!maskHasImage(m) || !bEnbMask || !l || !l->Visible() || l->FLayerType != ltRaster || !l->imageTC ||
        (mode != 0 && mode != 1) || !CanLayerAdd(-1))
        return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    sRect content{0, 0, 0, 0}, layerRect{0, 0, 0, 0};
    m->getMaskEnbRect(content);
    calcLayerRect(layer, layerRect, false);
    sRect area;
    if (!intersect(content, layerRect, area)) area = {0, 0, 0, 0};
    const sSize size = l->imageTC->imageSize;
    auto saved = std::make_unique<CUndoBlock>();
    sBox whole = boxFromSize(size);
    if (!blockVMTCAlphaToByteBuf(saved->buf, *l->imageTC, whole)) {
        err_memHandler();
        return false;
    }
    std::unique_ptr<CLayerData> copy = duplicateLayer(*l);
    if (!copy || !copy->imageTC) {
        err_memHandler();
        return false;
    }
    // The copy keeps the selected part: its alpha weighted by the mask over
    // the mask's content tiles, nothing elsewhere.
    const TPoint vp = l->viewPos;
    sRect blocks{0, 0, 0, 0};
    sRect keepRect{0, 0, 0, 0};
    const sRect imageRect{-vp.x, -vp.y, size.x - vp.x, size.y - vp.y};
    const bool meets = m->getMaskEnbBlkRect(blocks) && intersect(blocks, imageRect, keepRect);
    mapAlpha(*copy->imageTC, [&](int32_t x, int32_t y, uint32_t a) {
        const int32_t px = x - vp.x, py = y - vp.y;
        if (a == 0 || !meets || px < keepRect.x0 || px >= keepRect.x1 || py < keepRect.y0 ||
            py >= keepRect.y1)
            return 0;
        return int32_t(mul255(a, uint32_t(std::max(0, m->getMaskValue(px, py)))));
    });
    copy->imageTC->shrinkMemory(false);
    copy->updateMipmapCaches();
    copy->updatePreview();
    // The copy goes in first: a list that refuses it leaves the source as
    // it was, selected pixels included.
    CLayerData* split = copy.get();
    const int32_t at = layerMngr->insertLayer(layer + 1, std::move(copy));
    if (at < 0) return false;
    layerMngr->renumberIndex();
    if (!keep) paper_util::eraseLayerByMask(*l, *m, mode);
    FLastUpdateRect = area;
    if (undo) {
        // The older packet has no room for keep, and its replay erases.
        if (mode == 0 && !keep)
            recordMask(eventMngr.get(), kCodeSplit, layer, idx, 0, 0);
        else
            recordMask(eventMngr.get(), kCodeSplitEx, layer, idx,
                       int32_t(uint32_t(uint16_t(mode)) | (keep ? 1u << 16 : 0u)), 0);
        SUndoArgs a;
        a.val[1] = SUndoArg(l->uniqueID);
        a.data = SUndoArg::give(std::move(saved));
        pushUndo(SUndoArg::lend(split), udcnComplexSplitWithMask, std::move(a));
    }
    EventLayerActive(flow ? flow : FFlowImage.get(), at);
    return true;
}
