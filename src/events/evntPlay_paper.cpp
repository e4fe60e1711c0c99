// Replay of whole-document packets: canvas colour, merges of every layer and
// the visibility of the whole list.
#include "document/Paper.h"
#include "events/evntPlayRead.h"
#include "events/statusRec.h"

namespace {

constexpr uint32_t kWhole = updtRefresh | updtPreview | updtCaption;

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
    // The document has no canvas resize (2, 37), resolution change (3, 9,
    // 12, 38, 39), canvas rotation (4, 5), crop (6, 11, 36) nor flips and
    // rotations of every or every visible layer (16 to 19, 32 to 35) yet:
    // those packets stop the replay rather than be skipped.
    default:
        return false;
    }
}
