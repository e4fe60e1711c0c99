// Replay of whole-document packets: canvas colour, size, resolution, crop
// and quarter turns, merges of every layer, flips and turns of every layer
// and the visibility of the whole list.
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntPlayRead.h"
#include "events/statusRec.h"

namespace {

constexpr uint32_t kWhole = updtRefresh | updtPreview | updtCaption;
constexpr uint32_t kSize = kWhole | updtRulerImage | updtSize;

// The commands of codes 16 to 19 and 32 to 35, in code order.
constexpr udCmdName kLayersCmd[4] = {udcnCmdVisFlipLR, udcnCmdVisFlipTB, udcnCmdVisRot180, udcnCmdVisNot};

// A crop box from a packet: a side a document may have, at a place no
// further off the paper than a document is wide, so that nothing the crop
// computes from it can overflow.
bool cropBoxOk(int64_t x, int64_t y, int64_t w, int64_t h) {
    const auto placeOk = [](int64_t v) { return v >= -EV_PLAY_MAX_SIDE && v <= EV_PLAY_MAX_SIDE; };
    return placeOk(x) && placeOk(y) && evSideOk(w) && evSideOk(h);
}

// Canvas size (2, 37), resolution (3, 9, 12, 38, 39) and crop (6, 11, 36):
// every size, place and index is checked before the document sees it.
bool playPaperSize(CEventMngr& m, TPaper* paper, uint8_t code) {
    TFlowImage* flow = paper->getActiveFlow();
    if (code == 6 || code == 11 || code == 36) {
        int32_t layer = paper->ActiveLayer(), mode = 0;
        SEvRect rc{};
        if (code == 6) {
            SEvCropOld r;
            if (!playRec(m, r)) return false;
            rc = r.rect;
        } else if (code == 11) {
            SEvCropOld2 r;
            if (!playRec(m, r)) return false;
            rc = r.rect;
            mode = r.option;
        } else {
            SEvCropEx r;
            if (!playRec(m, r)) return false;
            layer = evIndex16(r.layer);
            if (layer >= paper->getLayerCount()) return false;
            rc = r.rect;
            mode = r.mode;
        }
        // The older packets hold a rectangle, the current one the box as
        // the operation took it.
        const int64_t w = code == 36 ? int64_t(rc.x1) : int64_t(rc.x1) - rc.x0;
        const int64_t h = code == 36 ? int64_t(rc.y1) : int64_t(rc.y1) - rc.y0;
        if (!cropBoxOk(rc.x0, rc.y0, w, h)) return false;
        const sBox box{rc.x0, rc.y0, int32_t(w), int32_t(h)};
        const bool ok = code == 36 ? paper->eventEditCrop2(flow, layer, box, false, mode)
                                   : paper->eventEditCrop(flow, layer, box, false, mode);
        m.playUpdt |= code == 36 ? kSize : kSize & ~updtRulerImage;
        return ok;
    }
    SEvResize r;
    if (!playRec(m, r)) return false;
    if (!evSideOk(r.width) || !evSideOk(r.height)) return false;
    const int32_t w = int32_t(r.width), h = int32_t(r.height);
    // A resolution change scales layers larger than the paper by the
    // paper's factor.
    if (code != 2 && code != 37 && !playResolutionFits(*paper, w, h)) return false;
    bool ok = false;
    switch (code) {
    case 2:
    case 37: {
        // The mode in the high byte, the anchor (one of nine places) in the low.
        const int32_t anchor = r.anchor & 0xFF, mode = r.anchor >> 8;
        if (anchor > 8 || !playResizeFits(*paper, w, h, anchor)) return false;
        ok = code == 37 ? paper->eventEditResize2(flow, w, h, anchor, mode, false)
                        : paper->eventEditResize(flow, w, h, anchor, mode, false);
        break;
    }
    case 3:
        ok = paper->eventEditResolutionOld(flow, w, h, r.anchor, false);
        break;
    case 9:
        ok = paper->eventEditResolutionHQ(flow, w, h, r.anchor, false);
        break;
    case 12:
        ok = paper->eventEditResolutionHQ2(flow, w, h, r.anchor, false);
        break;
    case 38:
    case 39:
        ok = paper->eventEditResolutionHQ3(flow, w, h, r.anchor, code == 39, false);
        break;
    default:
        return false;
    }
    m.playUpdt |= kSize;
    return ok;
}

} // namespace

bool CEventMngr::playPaper(uint8_t code) {
    switch (code) {
    case 0:
    case 8:
        return playPaperCreate(code);
    case EVP_BEGIN:
    case EVP_END:
        return playPaperBeginEnd(code);
    default:
        break;
    }
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    TFlowImage* flow = paper->getActiveFlow();
    switch (code) {
    case 1: {
        SEvPaperColorCmd r;
        if (!playRec(*this, r)) return false;
        paper->EventEditPC(r.color, false);
        return true;
    }
    case EVP_COMBINE_VISIBLE: {
        const bool ok = paper->EventLayerCombine(flow);
        playUpdt |= kWhole;
        return ok;
    }
    case 7: {
        const bool ok = paper->eventBindLayerAll(flow, 0, 0, false);
        playUpdt |= kWhole;
        return ok;
    }
    case 10:
    case 13: {
        SEvIdxData2 r;
        if (!playRec(*this, r)) return false;
        // 10: the merge kind in the low byte, the blend version above it.
        const bool ok = code == 10 ? paper->eventBindLayerAll(flow, int32_t(r.valueA & 0xFF),
                                                              (r.valueA >> 8) & 0xFF, false)
                                   : paper->eventAllVisibleLayerMerge(flow, r.value16 != 0, r.valueA, false);
        playUpdt |= kWhole;
        return ok;
    }
    case 24:
    case 25:
    case 26:
    case 27: {
        SEvIdxPair r;
        if (!playRec(*this, r)) return false;
        const int32_t layer = evIndex16(r.idx0);
        bool ok = true;
        if (code == 24) ok = paper->eventLayerVisAll(layer, r.idx1 != 0, false);
        if (code == 25) ok = paper->eventLayerVisOnly(layer, false);
        if (code == 26) paper->eventLayerVisFlip(layer, false);
        if (code == 27) ok = paper->eventLayerVisOnlyEx(layer, false);
        playUpdt |= kWhole;
        return ok;
    }
    case 2:
    case 3:
    case 6:
    case 9:
    case 11:
    case 12:
    case 36:
    case 37:
    case 38:
    case 39:
        return playPaperSize(*this, paper, code);
    case 4:
    case 5: {
        const bool ok = paper->EventEditRotate(flow, code == 4, false);
        playUpdt |= kWhole | updtSize;
        return ok;
    }
    case 16:
    case 17:
    case 18:
    case 19:
    case 32:
    case 33:
    case 34:
    case 35: {
        const udCmdName cmd = kLayersCmd[code & 3];
        const bool ok =
            code < 32 ? paper->eventVisLayerCmd(flow, cmd, false) : paper->eventAllLayerCmd(flow, cmd, false);
        playUpdt |= kWhole;
        return ok;
    }
    default:
        return false;
    }
}
