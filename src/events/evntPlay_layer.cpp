// Replay of layer, layer group and layer set packets.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "document/paperSelectMove.h"
#include "document/qsiFile.h"
#include "document/undoUty.h"
#include "events/evntPlayRead.h"
#include "events/evntPlayTransform.h"
#include "events/statusRec.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"
#include "platform/TextConv.h"

namespace {

// The layer commands in the order of their packet codes: flip left-right,
// flip top-bottom, half turn, invert.
udCmdName layerCmdOf(int32_t slot) {
    constexpr udCmdName cmds[4] = {udcnCmdFlipLR, udcnCmdFlipTB, udcnCmdRot180, udcnCmdNot};
    return cmds[slot & 3];
}

// A new layer lands above the layer that was active when it was recorded:
// the target record names it.
void activateTarget(CEventMngr& m, TPaper& paper) {
    if (!m.evEnbStat.has(enbTrgtObj)) return;
    const int32_t target = evIndex16(m.stat.trgtObj.layer);
    if (target >= 0 && target != paper.ActiveLayer() && paper.getLayerData(target))
        paper.EventLayerActive(paper.getActiveFlow(), target);
}

// The transparency lock a create packet carries (flags bit 1).
void applyNewLayerLock(CEventMngr& m, TPaper& paper, uint16_t flags) {
    const bool lock = (flags & EV_LAYER_LOCK_TRANSPARENT) != 0;
    if (m.playStroke) m.playStroke->switchMaskProtection(lock, true);
    if (CLayerData* l = paper.getActiveLayerData()) l->setMaskProtected(lock);
}

// The full attribute set of one layer; each attribute that differs from the
// layer's own is applied in the order the recorder's operations change them.
bool applyLayerAttr(TPaper& paper, const SEvLayerAttr& r) {
    const int32_t idx = r.idx;
    CLayerData* l = paper.getLayerData(idx);
    if (!l) return false;
    if (r.mode != uint8_t(l->Mode()) && r.mode < LM_MAX_NUM)
        paper.EventLayerMode(idx, TLayerMode(r.mode), false);
    if (r.opacity != l->FOpacity) paper.EventLayerTrans(idx, r.opacity, false);
    const bool visible = (r.flags & EV_LAYER_VISIBLE) != 0;
    if (visible != l->Visible()) paper.EventLayerVisible(idx, visible, false);
    if (((r.flags & EV_LAYER_CLIPPED) != 0) != l->FClipped) paper.eventLayerClipping(idx, false);
    const bool lock = (r.flags & EV_LAYER_LOCK_TRANSPARENT) != 0;
    if (lock != l->MaskProtected()) paper.eventLayerMaskProtected(idx, lock ? 1 : 0, false);
    return true;
}

bool playLayerCreate(CEventMngr& m, TPaper& paper, uint8_t code) {
    TFlowImage* flow = paper.getActiveFlow();
    if (code == 0) {
        SEvLayerCreate r;
        if (!playRec(m, r)) return false;
        if (!evSideOk(r.width) || !evSideOk(r.height) || r.mode >= LM_MAX_NUM) return false;
        activateTarget(m, paper);
        if (!paper.eventLayerAdd(flow, r.idx, int32_t(r.width), int32_t(r.height), TLayerMode(r.mode),
                                 r.opacity, (r.flags & EV_LAYER_VISIBLE) != 0, false))
            return false;
        applyNewLayerLock(m, paper, r.flags);
        return true;
    }
    SEvLayerCreateEx r;
    if (!playRec(m, r)) return false;
    std::string name;
    if (!playName(m, code == 14, r.nameLen, name)) return false;
    if (!evSideOk(r.width) || !evSideOk(r.height) || r.mode >= LM_MAX_NUM) return false;
    activateTarget(m, paper);
    if (!paper.eventLayerAddEx(flow, r.idx, int32_t(r.width), int32_t(r.height), TLayerMode(r.mode),
                               r.opacity, r.color, name, (r.flags & EV_LAYER_VISIBLE) != 0, false))
        return false;
    applyNewLayerLock(m, paper, r.flags);
    return true;
}

// Single-layer commands {layer, argument}.
bool playLayerCmd(TPaper& paper, uint8_t code, const SEvIdxPair& r) {
    TFlowImage* flow = paper.getActiveFlow();
    const int32_t idx = r.idx0;
    switch (code) {
    case 1:
        return paper.EventLayerDelete(flow, idx, false);
    case 2:
        return paper.EventLayerClear(flow, idx, false);
    case 3:
        return paper.eventLayerCopy(flow, idx, false);
    case 4:
        return paper.EventLayerInsert(flow, idx, r.idx1, false);
    case 5:
        return paper.EventLayerCombLower(flow, idx, false);
    case 8:
        return paper.eventLayerCutOutside(flow, idx, false);
    case 24:
        return paper.eventLayerMaskFill(flow, idx, uint8_t(r.idx1), false);
    case 25:
        return paper.eventLayerMaskNega(flow, idx, false);
    case 9:
        // The replayed cut erases only: the clipboard stays the user's.
        return paper.eventEditCutLayer(flow, idx, evIndex16(r.idx1), false);
    case 32:
    case 33:
    case 34:
    case 35:
        return paper.eventLayerCmd(flow, idx, layerCmdOf(code - 32), false);
    case 36:
    case 37:
        return paper.eventLayerRotate90(flow, idx, code == 36, false);
    case 142:
        return paper.eventLayerCutOutsideEx(flow, idx, false);
    case 143:
        return paper.eventLayerDeleteWithMaskEx(idx, false);
    default:
        return false;
    }
}

// A mask index a packet names: -1 for the active one, else one the document
// holds. An unknown mask must not quietly turn a command inside the
// selection into one on the whole layer.
bool maskIndexOk(TPaper& paper, int32_t mask) {
    return mask == -1 || (mask >= 0 && mask < paper.getMaskCount());
}

// Layer turns, scales and the flips inside the selection {layer, mask,
// value, value}; their results are not the packet's. False for what no
// drawing can have recorded: a turn by an angle that is no number, a turn
// that would take the layer past the largest layer image, a size no image
// can have, and a flip whose layer or mask the document lacks (playing it on
// the whole layer or not at all would both be wrong).
bool playLayerTransform(TPaper& paper, uint8_t code, const SEvIdxData2& r) {
    TFlowImage* flow = paper.getActiveFlow();
    const int32_t idx = r.idx;
    switch (code) {
    case 38:
    case 40: {
        const float angle = std::bit_cast<float>(r.valueA);
        if (!playRotateFits(paper, idx, angle)) return false;
        if (code == 38)
            paper.eventLayerRotate(flow, idx, angle, false);
        else
            paper.eventLayerRotate2(flow, idx, angle, false);
        break;
    }
    case 39:
    case 41:
        // The new size is made as an image: no larger than a document. No
        // drawing records a scale to another size, which would otherwise
        // play as nothing at all.
        if (!evSideOk(int32_t(r.valueA)) || !evSideOk(int32_t(r.valueB))) return false;
        if (code == 39)
            paper.eventLayerZoom(flow, idx, int32_t(r.valueA), int32_t(r.valueB), false);
        else
            paper.eventLayerZoom2(flow, idx, int32_t(r.valueA), int32_t(r.valueB), false);
        break;
    default: { // 48 to 51
        const int32_t mask = evIndex16(r.value16);
        if (!paper.getLayerData(idx) || !maskIndexOk(paper, mask)) return false;
        paper.eventLayerCmdEx(flow, idx, mask, layerCmdOf(code - 48), r.valueA != 0, false);
        break;
    }
    }
    return true;
}

// A layer whose image would leave the paper uncovered grows by the offset:
// no move of a document's content needs more than its side.
bool offsetInReach(int32_t dx, int32_t dy) {
    return std::abs(int64_t(dx)) <= EV_PLAY_MAX_SIDE && std::abs(int64_t(dy)) <= EV_PLAY_MAX_SIDE;
}

bool playLayerMove(CEventMngr& m, TPaper& paper, uint8_t code) {
    TFlowImage* flow = paper.getActiveFlow();
    switch (code) {
    case 6:
    case 66: {
        SEvLayerMove r;
        if (!playRec(m, r) || !offsetInReach(r.dx, r.dy)) return false;
        return code == 6 ? paper.eventLayerMove(flow, r.idx, r.dx, r.dy, false)
                         : paper.eventLayerLinkMove(flow, r.idx, TPoint{r.dx, r.dy}, false);
    }
    case 7:
    case 73: {
        SEvLayerMoveEx r;
        if (!playRec(m, r) || !offsetInReach(r.dx, r.dy)) return false;
        return code == 7 ? paper.eventLayerMoveEx(flow, r.idx, r.state, r.dx, r.dy, r.mode, false)
                         : paper.eventLayerMoveEx2(flow, r.idx, r.dx, r.dy, r.state != 0, false);
    }
    default: { // 12, 13, 67
        SEvLayerSelectMove r;
        if (!playRec(m, r) || !offsetInReach(r.dx, r.dy)) return false;
        const TPoint offset{r.dx, r.dy};
        const int32_t mask = evIndex16(r.mask);
        if (code == 12) return paper.eventLayerSelectMove(flow, r.idx, mask, offset, false);
        if (code == 13) return paper.eventLayerSelectMoveEx(flow, r.idx, mask, r.state, offset, false);
        return paper.eventLayerLinkSelectMove(flow, r.idx, mask, offset, false);
    }
    }
}

// Several layers {value, count, active} and their indexes.
bool playLayersCmd(CEventMngr& m, TPaper& paper, uint8_t code) {
    SEvLayersCmd r;
    if (!playRec(m, r)) return false;
    std::vector<int32_t> list;
    if (!playIndexList(m, r.count, list)) return false;
    if (code == 117) {
        m.playUpdt |= updtLayerWin;
        return paper.EventMultipleLayersMaskProtect(list, r.dst != 0, false);
    }
    m.playUpdt |= updtRefresh;
    TFlowImage* flow = paper.getActiveFlow();
    // The flips inside the selection name their mask in the 32-bit value
    // (the 16-bit one holds the active layer).
    const int32_t mask = int32_t(r.data);
    switch (code) {
    case 112:
        return r.dst <= paper.getLayerCount() && paper.EventMultipleLayersInsert(flow, list, r.dst, false);
    case 113:
        return paper.EventMultipleLayersDrop(flow, list, r.dst, false);
    case 114:
        return paper.EventMultipleLayersDelete(flow, list, false);
    case 115:
        return paper.EventMultipleLayersDuplicate(flow, list, false);
    case 116:
        return paper.EventMultipleLayersOpacity(list, r.dst & 0xFF, false);
    case 118:
        return paper.EventMultipleLayersClipping(list, r.dst != 0, false);
    case 132:
        return paper.EventMultipleLayersFlipHorizontallyBefore5512(list, false);
    case 133:
        return maskIndexOk(paper, mask) &&
               paper.EventMultipleLayersFlipHorizontallyBefore5512(list, mask, false);
    case 134:
        return paper.EventMultipleLayersFlipVerticallyBefore5512(list, false);
    case 135:
        return maskIndexOk(paper, mask) &&
               paper.EventMultipleLayersFlipVerticallyBefore5512(list, mask, false);
    case 136:
        return paper.EventMultipleLayersRotate90Before5512(list, false);
    case 138:
        return paper.EventMultipleLayersRotate180Before5512(list, false);
    case 140:
        return paper.EventMultipleLayersRotate270Before5512(list, false);
    case 144:
        return paper.EventMultipleLayersFlipHorizontally(list, false);
    case 145:
        return maskIndexOk(paper, mask) && paper.EventMultipleLayersFlipHorizontally(list, mask, false);
    case 146:
        return paper.EventMultipleLayersFlipVertically(list, false);
    case 147:
        return maskIndexOk(paper, mask) && paper.EventMultipleLayersFlipVertically(list, mask, false);
    case 148:
        return paper.EventMultipleLayersRotate90(list, false);
    case 149:
        return paper.EventMultipleLayersRotate180(list, false);
    case 150:
        return paper.EventMultipleLayersRotate270(list, false);
    default: // 137, 139, 141 and 142 or more were never written
        return false;
    }
}

// Several layers moved on the paper {active, mask, offset, count, option}
// and their indexes; 129 takes the active mask along; 130 moves their
// selected area with the selection at mask, the option the copy flag.
bool playLayersMove(CEventMngr& m, TPaper& paper, uint8_t code) {
    SEvLayersMove r;
    if (!playRec(m, r)) return false;
    std::vector<int32_t> list;
    if (!playIndexList(m, r.count, list)) return false;
    m.playUpdt |= updtRefresh;
    if (!offsetInReach(r.dx, r.dy)) return false;
    if (code == 130) {
        m.playUpdt |= updtAnts;
        return EventMultipleLayersMoveSelectedArea(paper, paper.getActiveFlow(), list, r.value1, r.dx, r.dy,
                                                   r.option != 0, false);
    }
    return paper.EventMultipleLayersMove(paper.getActiveFlow(), list, r.dx, r.dy, code == 129, false);
}

// The staged layers pasted; the list is used up whatever the paste answers.
bool playPasteLayers(CEventMngr& m, TPaper& paper) {
    std::vector<std::unique_ptr<CLayerData>> staged = std::move(m.layerListStat);
    m.layerListStat.clear();
    m.evEnbStat.exclude(enbPasteLayers);
    SEvLayersCmd r;
    if (!playRec(m, r)) return false;
    m.playUpdt |= updtRefresh | updtPreview;
    return paper.EventPasteLayers(staged, r.dst, false);
}

// A drawn text {position, rectangle}: the text the last text parameters
// named, drawn from the outlines its characters carry. A selection text
// leaves the layer's text position and box cleared, its lists kept.
bool playDrawText(CEventMngr& m, TPaper& paper) {
    SEvDrawText r;
    if (!playRec(m, r)) return false;
    if (!m.evEnbStat.has(enbFontAttr)) return false;
    const SEvTextData& t = m.stat.textData;
    CLayerData* l = paper.getLayerData(t.idx);
    if (!l) return false;
    TFontList* list = (t.mask ? l->FTextMaskList : l->FTextList).get();
    if (!list) return false;
    const int64_t w = int64_t(r.box.x1) - r.box.x0, h = int64_t(r.box.y1) - r.box.y0;
    if (!evTextBoxOk(r.box.x0, r.box.y0, w, h) || !evTextBoxOk(r.pos.x, r.pos.y, 0, 0)) return false;
    sBox box{r.box.x0, r.box.y0, int32_t(w), int32_t(h)};
    m.playUpdt |= updtRefresh;
    const bool ok = paper.eventDrawText(t.idx, list, TPoint{r.pos.x, r.pos.y}, box, false, false, true);
    if (t.mask) {
        m.playUpdt |= updtAnts;
        if (!l->isTextLayer()) {
            l->FTextDstPos = {0, 0};
            l->FTextBox = {0, 0, 0, 0};
        }
    }
    return ok;
}

// A pasted text layer {byte count of what follows}: the layer's header, the
// text header and the name, with the characters staged before it (none for
// an empty text). The staged list is used up whatever the paste answers.
bool playPasteTextLayer(CEventMngr& m, TPaper& paper) {
    std::unique_ptr<TFontList> text = std::move(m.textListStat);
    SEvPasteTextLayer r;
    if (!playRec(m, r)) return false;
    constexpr uint32_t kHeaders = LAYER_HEADER_SIZE + 40;
    if (r.n < kHeaders) return false;
    // The layer header is read as a copied layer's, behind the block head
    // it has there.
    uint8_t head[8 + kHeaders];
    putLE32(head, QLYR_TAG);
    putLE32(head + 4, LAYER_HEADER_SIZE);
    if (!m.playRead(head + 8, kHeaders)) return false;
    std::string name;
    if (!playName16(m, r.n - kHeaders, name)) return false;
    SQlyHeader hdr;
    std::string none;
    if (!clipParseLayerAttr(head, 8 + LAYER_HEADER_SIZE, hdr, none)) return false;
    const SBlkTextData t = parseTextHeader(head + 8 + LAYER_HEADER_SIZE);
    if (t.align > taRight || !evTextBoxOk(t.box.x, t.box.y, t.box.w, t.box.h) ||
        !evTextBoxOk(t.pos.x, t.pos.y, 0, 0))
        return false;
    if (!text) text = std::make_unique<TFontList>();
    text->FAlign = TTextAlignType(t.align);
    text->FVert = t.vert != 0;
    m.playUpdt |= updtRefresh;
    return paper.eventPasteNewTextLayer(hdr, name, t, std::move(text), false);
}

bool playLayerProperty(CEventMngr& m, TPaper& paper) {
    SEvLayerProperties r;
    if (!playRec(m, r)) return false;
    TLayerOptionValue v;
    uint32_t modified = LOV_MODE | LOV_OPACITY | LOV_DITHER | LOV_SHEET_COLOR | LOV_POSITION;
    if (r.flags & 1) {
        if (!playName16(m, r.nameLen, v.Name)) return false;
        modified |= LOV_NAME;
    }
    if (r.layerMode >= LM_MAX_NUM || r.sheetColor > lscCustomRGB) return false;
    v.X = r.x;
    v.Y = r.y;
    v.Crop = r.crop != 0;
    if (v.Crop) modified |= LOV_CROP;
    v.LayerMode = TLayerMode(r.layerMode);
    v.Opaque = r.opaque;
    v.SheetColor.SheetColor = TLayerSheetColor(r.sheetColor);
    v.SheetColor.CustomSheetColor = r.customSheetColor;
    v.Dither = r.dither != 0;
    v.DitherDensity = r.ditherDensity;
    return paper.eventLayerProperty(r.idx, v, modified, false);
}

} // namespace

bool CEventMngr::playLayer(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    TFlowImage* flow = paper->getActiveFlow();
    switch (code) {
    case 0:
    case 11:
    case 14: {
        const bool ok = playLayerCreate(*this, *paper, code);
        playUpdt |= updtLayerWin;
        return ok;
    }
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 24:
    case 25:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 142:
    case 143: {
        SEvIdxPair r;
        if (!playRec(*this, r)) return false;
        const bool ok = playLayerCmd(*paper, code, r);
        playUpdt |= updtRefresh;
        // Only these answer with the operation's result.
        return (code <= 5 || code == 8 || code == 9 || code >= 142) ? ok : true;
    }
    case 6:
    case 7:
    case 73:
    case 66:
    case 12:
    case 13:
    case 67: {
        const bool ok = playLayerMove(*this, *paper, code);
        playUpdt |= updtRefresh;
        if (code == 12 || code == 13 || code == 67) playUpdt |= updtAnts;
        return ok;
    }
    case 10:
    case 85:
    case 54:
    case 55:
    case 86: {
        SEvIdxData2 r;
        if (!playRec(*this, r)) return false;
        bool ok = false;
        if (code == 10) ok = paper->eventLayerBindBelow(flow, r.idx, r.valueA, false);
        if (code == 85) ok = paper->eventLayerBindBelowEx(flow, r.idx, r.valueA, false);
        if (code == 54) ok = paper->eventReleaseClippingGroup(r.idx, false);
        if (code == 55) ok = paper->eventBindClippingGroup(r.idx, false);
        if (code == 86) ok = paper->eventBindClippingGroupEx(r.idx, r.valueA, false);
        if (code == 10 || code == 85) playUpdt |= updtRefresh;
        return ok;
    }
    case 16:
    case 17:
    case 18:
    case 20:
    case 52:
    case 53: {
        SEvLayerAttr r;
        if (!playRec(*this, r)) return false;
        applyLayerAttr(*paper, r);
        playUpdt |= updtRefresh;
        return true;
    }
    case 21: {
        SEvLayerAttrEx r;
        if (!playRec(*this, r)) return false;
        if (applyLayerAttr(*paper, r.attr)) {
            CLayerData* l = paper->getLayerData(r.attr.idx);
            const bool dither = (r.attr.flags & EV_LAYER_DITHER) != 0;
            if (dither != l->ditherEnable || r.dither != l->dither)
                paper->eventLayerDither(r.attr.idx, dither, r.dither, false);
            l->setDitherState(r.ditherRand);
            // The type byte is not applied: turning a raster layer into a
            // text layer without its text would leave it inconsistent.
        }
        playUpdt |= updtRefresh;
        return true;
    }
    case 19:
    case 26: {
        SEvObjName r;
        std::string name;
        if (!playObjName(*this, code == 26, r, name)) return false;
        return paper->eventLayerName(flow, r.idx, name, false);
    }
    case 64:
    case 65: {
        SEvIdxPair r;
        if (!playRec(*this, r)) return false;
        return paper->eventLayerLink(r.idx0, r.idx1, false);
    }
    case 81: {
        SEvLayersVisible r;
        if (!playRec(*this, r)) return false;
        std::vector<uint8_t> flags(r.count);
        if (!playRead(flags.data(), r.count)) return false;
        std::vector<uint8_t> backup;
        paper->GetVisibleBackup(backup);
        paper->EventLayersVisible(r.visible != 0, flags, backup, false);
        playUpdt |= updtRefresh;
        return true;
    }
    case 38:
    case 39:
    case 40:
    case 41:
    case 48:
    case 49:
    case 50:
    case 51: {
        SEvIdxData2 r;
        if (!playRec(*this, r) || !playLayerTransform(*paper, code, r)) return false;
        playUpdt |= updtRefresh;
        return true;
    }
    case 68:
    case 71:
        return playDrawText(*this, *paper);
    case 69: {
        SEvMoveText r;
        if (!playRec(*this, r) || !offsetInReach(r.dx, r.dy)) return false;
        playUpdt |= updtRefresh;
        // The text tool's move widened the box as it recorded.
        return paper->eventTextMove(r.idx, r.dx, r.dy, false, true);
    }
    case 70: {
        SEvLayerAttrEx r;
        if (!playRec(*this, r)) return false;
        playUpdt |= updtRefresh | updtLayerWin;
        return paper->eventRasterizeText(r.attr.idx, false);
    }
    case 72:
        return playPasteTextLayer(*this, *paper);
    case 119:
        return playPasteLayers(*this, *paper);
    case 128:
    case 129:
    case 130:
        return playLayersMove(*this, *paper, code);
    case 56:
    case 57:
        return playFreeTransformOld(*this, *paper, code);
    case 80:
        return playFreeTransformEx(*this, *paper, code);
    case 96: {
        SEvLayerMoveSelectArea r;
        if (!playRec(*this, r) || !offsetInReach(r.dx, r.dy)) return false;
        playUpdt |= updtRefresh | updtAnts;
        return eventLayerMoveSelectArea(*paper, paper->getActiveFlow(), r.idx, r.mask, r.dx, r.dy,
                                        r.option != 0, false);
    }
    case 131:
        return playSelectedLayersTransform(*this, *paper);
    case 160: {
        const bool ok = playLayerProperty(*this, *paper);
        playUpdt |= updtRefresh;
        return ok;
    }
    default:
        // The other codes from 112 to 150 name layers by a list. Not
        // replayed here: the move of a selected area on several layers
        // (130).
        if (code >= 112 && code <= 150 && code != 130 && code != 131)
            return playLayersCmd(*this, *paper, code);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Layer groups

bool CEventMngr::playLayerGroup(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    TFlowImage* flow = paper->getActiveFlow();
    switch (code) {
    case 0:
    case 1: {
        SEvGroupIn r;
        if (!playRec(*this, r)) return false;
        // The levels are read past only when the head describes them.
        if (r.v1 != 1 || r.v2 != 2 || (r.n & 1) != 0 || uint64_t(r.n) != 2 * uint64_t(r.layerCount))
            return false;
        if (!playSkip(r.n)) return false;
        const bool ok = paper->eventLayerGroup(flow, r.idx, code == 0, false);
        playUpdt |= updtRefresh | updtLayerWin;
        return ok;
    }
    case 8:
    case 11:
    case 12:
    case 13:
    case 16: {
        SEvIdxData2 r;
        if (!playRec(*this, r)) return false;
        bool ok = false;
        if (code == 8) ok = paper->eventLayerGroupDelete(flow, r.idx, false);
        if (code == 12) ok = paper->eventLayerGroupBind(flow, r.idx, r.value16, false);
        if (code == 11) ok = paper->eventLayerGroupInsert(flow, r.idx, evLo16(r.valueA), r.value16, false);
        if (code == 13) ok = paper->eventGroupDelLayers(flow, r.idx, r.value16, false);
        if (code == 16)
            ok = paper->eventLayerGroupVisible(r.idx, evHi16(r.valueA), evLo16(r.valueA) != 0, false);
        playUpdt |= updtRefresh | updtPreview;
        return ok;
    }
    case 9:
    case 10: {
        SEvGroupMovePos r;
        if (!playRec(*this, r) || !offsetInReach(r.dx, r.dy)) return false;
        const TPoint offset{r.dx, r.dy};
        const uint32_t stated = r.count;
        const int32_t count = int32_t(std::min<uint32_t>(stated, 0x7FFFFFFF));
        const bool ok = code == 9
                            ? paper->eventLayerGroupMove(flow, r.idx, count, offset, false)
                            : paper->eventLayerGroupSelectMove(flow, r.idx, r.maskIdx, count, offset, false);
        playUpdt |= updtRefresh | updtPreview;
        if (code == 10) playUpdt |= updtAnts;
        return ok;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Layer sets

bool CEventMngr::playLayerSet(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    switch (code) {
    case 1:
    case 16: {
        SEvLayersetCreate r;
        if (!playRec(*this, r)) return false;
        std::string name;
        std::vector<int32_t> list;
        if (!playName16(*this, r.nameLen, name)) return false;
        if (code == 16 && !playIndexList(*this, r.count, list)) return false;
        if (r.mode >= LM_MAX_NUM) return false;
        activateTarget(*this, *paper);
        const bool ok = code == 1 ? paper->eventLayersetCreate(r.idx, TLayerMode(r.mode), name, false)
                                  : paper->eventLayersetCreateFromSelectedLayers(r.idx, TLayerMode(r.mode),
                                                                                 name, list, false);
        if (ok && code == 1) applyNewLayerLock(*this, *paper, r.flags);
        playUpdt |= updtRefresh | updtLayerWin;
        return ok;
    }
    case 2: {
        SEvLayersetInsert r;
        if (!playRec(*this, r)) return false;
        const bool ok = paper->eventLayersetInsert(r.src, r.dst, false);
        playUpdt |= updtRefresh | updtLayerWin;
        return ok;
    }
    case 3:
    case 4:
    case 5: {
        SEvLayersetCmd r;
        if (!playRec(*this, r)) return false;
        bool ok = true;
        if (code == 3) ok = paper->eventLayersetDelete(r.idx, false);
        if (code == 4) ok = paper->eventLayersetMerge(r.idx, r.option, false);
        // A duplicate that cannot be made leaves the replay going.
        if (code == 5) paper->eventLayersetDuplicate(r.idx, r.option != 0, false);
        playUpdt |= updtRefresh | updtLayerWin;
        return ok;
    }
    default:
        return false;
    }
}
