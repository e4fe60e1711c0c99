// TPaper: several layers flipped or turned together on the paper.
//
// The contents of the listed raster layers turn as one picture: about the
// union U of their content rectangles (or within the selection's enabled
// rectangle M). Each turned layer is replaced by a new one large enough to
// hold both its old image and its turned content, so nothing is lost; the
// replaced layers (and a replaced mask) go to the history. Every new layer
// and mask is made before the first replaces anything, so an operation that
// runs out of memory changes nothing.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/channel.h"
#include "image/vtcComposite.h"

using paper_util::growRect;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using LayerList = std::vector<CLayerData*>;

enum class eTurn : uint8_t { FlipH, FlipV, Rot90, Rot180, Rot270 };

struct STurnKind {
    eTurn turn;
    udCmdName cmd;
    int32_t code;       // the event code of the current form (whole)
    int32_t codeBefore; // of the older form (whole)
};

constexpr STurnKind kFlipH{eTurn::FlipH, udcnComplexFlipSelectedLayersHorizontally, 144, 132};
constexpr STurnKind kFlipV{eTurn::FlipV, udcnComplexFlipSelectedLayersVertically, 146, 134};
constexpr STurnKind kRot90{eTurn::Rot90, udcnComplexRotateSelectedLayers90, 148, 136};
constexpr STurnKind kRot180{eTurn::Rot180, udcnComplexRotateSelectedLayers180, 149, 138};
constexpr STurnKind kRot270{eTurn::Rot270, udcnComplexRotateSelectedLayers270, 150, 140};

bool isQuarter(eTurn t) {
    return t == eTurn::Rot90 || t == eTurn::Rot270;
}

bool isEmpty(const sRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// Floor and ceiling of a / 2 for any sign.
int32_t halfDown(int32_t a) {
    return a >= 0 ? a / 2 : -((-a + 1) / 2);
}
int32_t halfUp(int32_t a) {
    return -halfDown(-a);
}

// U turned a quarter about its centre; the halves round so that the result
// keeps U's size exactly.
sRect quarterTurnRect(const sRect& U) {
    const int32_t w = U.x1 - U.x0, h = U.y1 - U.y0;
    const int32_t sx = U.x0 + U.x1, sy = U.y0 + U.y1;
    const bool tall = h >= w;
    const auto hx = tall ? halfUp : halfDown;
    const auto hy = tall ? halfDown : halfUp;
    return sRect{hx(sx - h), hy(sy - w), hx(sx + h), hy(sy + w)};
}

// Where content rectangle r lands when the union U turns (R: U turned a
// quarter).
sRect turnedRect(eTurn turn, const sRect& r, const sRect& U, const sRect& R) {
    switch (turn) {
    case eTurn::FlipH:
        return {U.x0 + U.x1 - r.x1, r.y0, U.x0 + U.x1 - r.x0, r.y1};
    case eTurn::FlipV:
        return {r.x0, U.y0 + U.y1 - r.y1, r.x1, U.y0 + U.y1 - r.y0};
    case eTurn::Rot180:
        return {U.x0 + U.x1 - r.x1, U.y0 + U.y1 - r.y1, U.x0 + U.x1 - r.x0, U.y0 + U.y1 - r.y0};
    case eTurn::Rot90:
        return {R.x0 + U.y1 - r.y1, R.y0 + r.x0 - U.x0, R.x1 - (r.y0 - U.y0), R.y1 - (U.x1 - r.x1)};
    case eTurn::Rot270:
        return {R.x0 + r.y0 - U.y0, R.y0 + U.x1 - r.x1, R.x1 - (U.y1 - r.y1), R.y1 - (r.x0 - U.x0)};
    }
    return r;
}

// The layer's image on the paper.
sRect imageRect(const CLayerData& l) {
    const sSize s = l.imageTC ? l.imageTC->imageSize : sSize{0, 0};
    return {-l.viewPos.x, -l.viewPos.y, -l.viewPos.x + s.x, -l.viewPos.y + s.y};
}

// An empty raster layer covering paper rectangle area in place of old: all
// of old's attributes, or (older recordings) only its mode and title.
LayerPtr makeTurnTarget(const TPaper& P, const CLayerData& old, const sRect& area, bool allAttr) {
    const int64_t w = int64_t(area.x1) - area.x0, h = int64_t(area.y1) - area.y0;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return nullptr;
    try {
        auto n = std::make_unique<CLayerData>(old.index, false);
        if (!n->createLayer(int32_t(w), int32_t(h), old.Mode(), ltRaster)) return nullptr;
        if (allAttr)
            n->copyAttr(old, true);
        else
            n->title = old.title;
        n->viewPos = {-area.x0, -area.y0};
        n->viewSize = old.viewSize;
        n->resizePreview(P.layers().prevSize.x, P.layers().prevSize.y);
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool blitTurned(eTurn turn, CLayerData& dst, const CLayerData& src, const sRect& r, const sRect& to) {
    switch (turn) {
    case eTurn::FlipH:
        return flipLayerHorizontally(dst, src, r, to);
    case eTurn::FlipV:
        return flipLayerVertically(dst, src, r, to);
    case eTurn::Rot90:
        return rotateLayer90(dst, src, r, to);
    case eTurn::Rot180:
        return rotateLayer180(dst, src, r, to);
    case eTurn::Rot270:
        return rotateLayer270(dst, src, r, to);
    }
    return false;
}

// The old image whole into the new layer (which covers it), so that what
// the selection leaves stays where it was.
bool copyWhole(CLayerData& dst, const CLayerData& src) {
    const sRect at = imageRect(src);
    return ::copyArea(*dst.imageTC, *src.imageTC, sPos{at.x0 + dst.viewPos.x, at.y0 + dst.viewPos.y},
                      boxFromSize(src.imageTC->imageSize));
}

// The mask with its content mirrored within M: a new mask in the old one's
// place, same index, size, title and view position.
std::unique_ptr<CMaskData> makeFlippedMask(const TPaper& P, const CMaskData& old, const sRect& M, bool horz) {
    try {
        auto n = std::make_unique<CMaskData>(old);
        if (!n->hasMask()) return nullptr;
        n->index = old.index;
        const int32_t u = n->maskTC->BLOCK_UNIT;
        const int32_t w = M.x1 - M.x0, h = M.y1 - M.y0;
        TChannel band(horz ? w : std::min(u, w), horz ? std::min(u, h) : h);
        if (!band.isEnable()) return nullptr;
        if (!(horz ? flipMaskLR(*n, *n, band, M) : flipMaskTB(*n, *n, band, M))) return nullptr;
        n->updateMipmap();
        n->updatePreview(P.paperSize().x, P.paperSize().y);
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The packet's first 16-bit field is the active layer, its 32-bit value the
// mask index (0 for the whole forms).
void recordTurn(TPaper& P, int32_t code, int32_t value, const std::vector<int32_t>& list) {
    if (CEventMngr* rec = P.recorder())
        paperRecorder().pushEventLayersCmd(*rec, code, value, P.ActiveLayer(), list);
}

// The frame every flip and turn of several layers shares. maskIndex -1:
// the whole contents.
bool turnLayers(TPaper& P, const STurnKind& kind, const std::vector<int32_t>& list, int32_t maskIndex,
                bool before5512, bool record) {
    CLayerMngr& lm = P.layers();
    const eTurn turn = kind.turn;
    const bool inMask = maskIndex >= 0;
    for (int32_t i : list)
        if (!lm.chkIndex(i)) return false; // a list from a damaged packet
    // The listed raster layers with content, each once, by index.
    std::vector<int32_t> members;
    for (int32_t i : list)
        if (lm.getLayer(i)->FLayerType == ltRaster) members.push_back(i);
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    struct SPart {
        int32_t index;
        sRect r;
    };
    std::vector<SPart> parts;
    sRect U{0, 0, 0, 0};
    bool has = false;
    for (int32_t i : members) {
        sRect r;
        if (!P.calcLayerRect(i, r, false) || isEmpty(r)) continue;
        parts.push_back({i, r});
        growRect(U, has, r);
    }
    CMaskData* oldMask = nullptr;
    sRect M{0, 0, 0, 0};
    if (inMask) {
        oldMask = P.getMaskData(maskIndex);
        if (!maskHasImage(oldMask) || !oldMask->getMaskEnbRect(M) || isEmpty(M)) return false;
        growRect(U, has, M);
    } else if (!has) {
        return false;
    }
    const sRect R = isQuarter(turn) ? quarterTurnRect(U) : U;

    TMergeStopGuard hold(P);
    // Everything new is made first.
    std::unique_ptr<CMaskData> newMask;
    if (inMask) {
        newMask = makeFlippedMask(P, *oldMask, M, turn == eTurn::FlipH);
        if (!newMask) return false;
    }
    std::vector<LayerPtr> made;
    for (const SPart& part : parts) {
        const CLayerData& old = *lm.getLayer(part.index);
        const sRect to = turnedRect(turn, part.r, U, R);
        sRect area = imageRect(old);
        extendRectByCorners(area, inMask ? M : to);
        LayerPtr n = makeTurnTarget(P, old, area, !before5512);
        if (!n) return false;
        bool ok;
        if (inMask) {
            const sPos mv{oldMask->viewPos.x, oldMask->viewPos.y};
            ok = copyWhole(*n, old) &&
                 (turn == eTurn::FlipH ? flipLayerHorizontallyInMask(*n, old, M, *oldMask->maskTC, mv)
                                       : flipLayerVerticallyInMask(*n, old, M, *oldMask->maskTC, mv));
        } else {
            ok = blitTurned(turn, *n, old, part.r, to);
        }
        if (!ok) return false;
        n->updateMipmapCaches();
        n->updatePreview();
        made.push_back(std::move(n));
    }

    // Then each replaces its layer; the slots keep the replaced ones.
    auto slots = std::make_unique<LayerList>(size_t(lm.Count()), nullptr);
    for (size_t k = 0; k < parts.size(); ++k)
        (*slots)[size_t(parts[k].index)] =
            lm.__replaceLayerData(parts[k].index, std::move(made[k])).release();
    CMaskMngr::MaskPtr replacedMask;
    if (inMask) {
        replacedMask = P.masks()->replaceAt(maskIndex, std::move(newMask));
        P.masks()->renumberIndex();
    }
    sRect box = U;
    if (isQuarter(turn)) extendRectByCorners(box, R);
    bool ok = true;
    if (record) {
        const int32_t code = (before5512 ? kind.codeBefore : kind.code) + (inMask ? 1 : 0);
        recordTurn(P, code, inMask ? maskIndex : 0, list);
        SUndoArgs a = paper_util::undoValues({P.ActiveLayer(), inMask ? maskIndex : 0});
        if (replacedMask) a.data = SUndoArg::give(std::move(replacedMask));
        ok = P.pushUndo(SUndoArg::give(std::move(slots)), kind.cmd, std::move(a), rectToBox(box)).status !=
             udStatus::noMemory;
    } else {
        for (CLayerData* l : *slots) delete l;
    }
    P.setLastUpdateRect(inMask ? M : box);
    paper_util::rebindFlow(P, P.getActiveFlow(), P.ActiveLayer());
    if (inMask) P.updateSelectWindow(maskIndex);
    return ok;
}

} // namespace

// ======================================================================
// The entry forms

bool TPaper::FlipSelectedLayersHorizontally() {
    const std::vector<int32_t> list = paper_util::dragMembers(*this);
    if (hasActiveMaskImage()) return EventMultipleLayersFlipHorizontally(list, maskMngr->curIndex, true);
    return EventMultipleLayersFlipHorizontally(list, true);
}

bool TPaper::FlipSelectedLayersVertically() {
    const std::vector<int32_t> list = paper_util::dragMembers(*this);
    if (hasActiveMaskImage()) return EventMultipleLayersFlipVertically(list, maskMngr->curIndex, true);
    return EventMultipleLayersFlipVertically(list, true);
}

bool TPaper::RotateLayers90() {
    if (hasActiveMaskImage()) return false;
    return EventMultipleLayersRotate90(paper_util::dragMembers(*this), true);
}

bool TPaper::RotateLayers180() {
    if (maskMngr && maskHasImage(maskMngr->getActiveMask())) return false;
    return EventMultipleLayersRotate180(paper_util::dragMembers(*this), true);
}

bool TPaper::RotateLayers270() {
    if (hasActiveMaskImage()) return false;
    return EventMultipleLayersRotate270(paper_util::dragMembers(*this), true);
}

// ======================================================================
// The forms the player calls

bool TPaper::EventMultipleLayersFlipHorizontally(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kFlipH, AIndexList, -1, false, AUndo);
}

bool TPaper::EventMultipleLayersFlipVertically(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kFlipV, AIndexList, -1, false, AUndo);
}

bool TPaper::EventMultipleLayersFlipHorizontally(const std::vector<int32_t>& AIndexList, int32_t AMaskIndex,
                                                 bool AUndo) {
    return AMaskIndex >= 0 && turnLayers(*this, kFlipH, AIndexList, AMaskIndex, false, AUndo);
}

bool TPaper::EventMultipleLayersFlipVertically(const std::vector<int32_t>& AIndexList, int32_t AMaskIndex,
                                               bool AUndo) {
    return AMaskIndex >= 0 && turnLayers(*this, kFlipV, AIndexList, AMaskIndex, false, AUndo);
}

bool TPaper::EventMultipleLayersRotate90(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kRot90, AIndexList, -1, false, AUndo);
}

bool TPaper::EventMultipleLayersRotate180(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kRot180, AIndexList, -1, false, AUndo);
}

bool TPaper::EventMultipleLayersRotate270(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kRot270, AIndexList, -1, false, AUndo);
}

bool TPaper::EventMultipleLayersFlipHorizontallyBefore5512(const std::vector<int32_t>& AIndexList,
                                                           bool AUndo) {
    return turnLayers(*this, kFlipH, AIndexList, -1, true, AUndo);
}

bool TPaper::EventMultipleLayersFlipVerticallyBefore5512(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kFlipV, AIndexList, -1, true, AUndo);
}

bool TPaper::EventMultipleLayersFlipHorizontallyBefore5512(const std::vector<int32_t>& AIndexList,
                                                           int32_t AMaskIndex, bool AUndo) {
    return AMaskIndex >= 0 && turnLayers(*this, kFlipH, AIndexList, AMaskIndex, true, AUndo);
}

bool TPaper::EventMultipleLayersFlipVerticallyBefore5512(const std::vector<int32_t>& AIndexList,
                                                         int32_t AMaskIndex, bool AUndo) {
    return AMaskIndex >= 0 && turnLayers(*this, kFlipV, AIndexList, AMaskIndex, true, AUndo);
}

bool TPaper::EventMultipleLayersRotate90Before5512(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kRot90, AIndexList, -1, true, AUndo);
}

bool TPaper::EventMultipleLayersRotate180Before5512(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kRot180, AIndexList, -1, true, AUndo);
}

bool TPaper::EventMultipleLayersRotate270Before5512(const std::vector<int32_t>& AIndexList, bool AUndo) {
    return turnLayers(*this, kRot270, AIndexList, -1, true, AUndo);
}
