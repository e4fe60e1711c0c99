// Replay of fill, selection and mask packets.
#include "document/Paper.h"
#include "document/mask2.h"
#include "events/evntPlayRead.h"
#include "events/evntPlayTransform.h"
#include "events/statusRec.h"
#include "platform/TextConv.h"

namespace {

// Guards the casts to eMaskAddType, with matAnd as the highest mode accepted. Callers differ on a
// bad mode: the wand, bind, rectangle and ellipse packets do nothing and let playback go on, while
// the selection polygon is refused.
bool maskModeOk(uint8_t mode) {
    return mode <= matAnd;
}

// Reads one of three body shapes: a polygon with its points (4 and 11), a flood fill or wand (7 to
// 9), or a two-point fill for the rest. The flow image may be null; it is then passed on as null
// and SetFlow is skipped.
bool playFillPacket(CEventMngr& m, TPaper& paper, TFlowImage* flow, uint8_t code) {
    // The polygons answer with the operation's result; every other fill
    // succeeds once it was read.
    if (code == 4 || code == 11) {
        uint16_t layer = 0, count = 0;
        // The older polygon record has no option field, so code 4 runs with this preset 1, while
        // code 11 overwrites it with its own.
        uint8_t option = 1;
        if (code == 4) {
            SEvFillPolyOld r;
            if (!playRec(m, r)) return false;
            layer = r.layer, count = r.count;
        } else {
            SEvFillPoly r;
            if (!playRec(m, r)) return false;
            layer = r.layer, count = r.count, option = r.option;
        }
        // The points stand right behind the record, so its count must be known before they can be
        // read.
        std::vector<sFPos> pts;
        if (!playPoints(m, count, pts)) return false;
        if (flow) paper.SetFlow(*flow, layer, false);
        m.playUpdt |= updtRefresh | updtPreview;
        return paper.eventFillPolygon(flow, layer, pts.data(), int32_t(pts.size()), option != 0, false);
    }
    // The three codes share one record. Code 9 changes the selection instead of the pixels, hence
    // its different flags, and code 8 differs from 7 by a single argument.
    if (code >= 7 && code <= 9) {
        SEvFloodFill r;
        if (!playRec(m, r)) return false;
        if (flow) paper.SetFlow(*flow, r.layer, false);
        const sPos at{r.pt.x, r.pt.y};
        if (code == 9) {
            // The record has already been read, so an unknown mode can be passed over without
            // upsetting the position of the next packet.
            if (!maskModeOk(r.mode)) return true;
            paper.eventMagicWand2(flow, r.layer, at, eMaskAddType(r.mode), r.antiAlias != 0, false, r.source,
                                  r.tolerance);
            m.playUpdt |= updtAnts | updtSelectWin;
        } else {
            paper.eventFloodFill(flow, r.layer, at, r.antiAlias != 0, code == 8, false, r.source,
                                 r.tolerance);
            m.playUpdt |= updtRefresh | updtPreview;
        }
        return true;
    }
    // Only code 10 stores the longer record with an option. The others read straight into the
    // inner cmd, so no byte of the next packet is taken, and option stays at zero.
    SEvFillCmdAA r{};
    if (code == 10) {
        if (!playRec(m, r)) return false;
    } else if (!playRec(m, r.cmd)) {
        return false;
    }
    const SEvFillCmd& c = r.cmd;
    if (flow) paper.SetFlow(*flow, c.layer, false);
    const sFPos p0 = evFPos(c.p0), p1 = evFPos(c.p1);
    // Codes 4, 7, 8, 9 and 11 have returned above and playFill lets nothing beyond 11 through,
    // which leaves 10 alone for the default.
    switch (code) {
    case 0:
        paper.eventFillAll(flow, c.layer, c.color, false, false);
        break;
    case 1:
        paper.eventFillRect(flow, c.layer, p0, p1, false, false);
        break;
    case 2:
        m.getPlayGradGroup();
        paper.eventLayerGradation(flow, c.layer, p0, p1, false, false);
        break;
    // The version number is compared as major times 100 plus minor: 305 picks ellipse 0, 306 picks
    // ellipse 1.
    case 3:
        // Recordings before 3.06 drew the older ellipse.
        paper.eventFillEllipse(flow, c.layer, m.getPlayAppVersion() >= 306 ? 1 : 0, p0, p1, false, false);
        break;
    case 5:
        paper.eventLayerDeleteWithMask(c.layer, c.color, false, false);
        break;
    // Codes 6 and 10 use ellipse 1 whatever version made the recording, unlike code 3.
    case 6:
        paper.eventFillEllipse(flow, c.layer, 1, p0, p1, false, false);
        break;
    default: // 10
        paper.eventFillEllipse(flow, c.layer, 1, p0, p1, r.option != 0, false);
        break;
    }
    m.playUpdt |= updtRefresh | updtPreview;
    return true;
}

} // namespace

// Refuses codes above 11 before reading anything; the default case in playFillPacket depends on
// that limit. Flags are added here only after success, on top of those the packet raised itself.
bool CEventMngr::playFill(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper || code > 11) return false;
    if (!playFillPacket(*this, *paper, paper->getActiveFlow(), code)) return false;
    playUpdt |= code == 9 ? updtAnts : updtRefresh;
    return true;
}

namespace {

// Selection packets {layer, mask}; only the result of the name, polygon and
// extended transform packets is the handler's.
void playMaskCmd(TPaper& paper, TFlowImage* flow, uint8_t code, const SEvIdxPair& r, uint32_t& updt) {
    const int32_t layer = evIndex16(r.idx0), mask = evIndex16(r.idx1);
    switch (code) {
    case 0:
        paper.eventSelectInsert(flow, layer, mask, false);
        break;
    case 1:
        paper.eventSelectDelete(flow, layer, false);
        break;
    // The mask to be removed is made the active one first, unless it already is.
    case 2:
        if (mask != paper.getActiveMaskIndex()) paper.eventSelectActivate(flow, layer, mask, false);
        paper.eventSelectRemove(flow, layer, mask, false);
        break;
    case 3:
        paper.eventSelectInvert(flow, layer, false);
        break;
    case 4:
        paper.eventSelectDuplicate(flow, layer, mask, false);
        break;
    case 5:
        paper.eventSelectActivate(flow, layer, mask, false);
        break;
    case 6:
        paper.eventSelectCutOutside(flow, layer, mask, false);
        break;
    // Splitting also touches the layers, so it reports extra flags through updt; the selection
    // flags are added by playSelect for each packet of this family. Code 24 is the form that
    // carries its own values in place of the 0 and false given here.
    case 11:
        paper.eventSelectSplitLayer(flow, layer, mask, 0, false, false);
        updt |= updtRefresh | updtLayerWin;
        break;
    case 20:
        paper.eventSelectAll(flow, layer, false);
        break;
    default: // 21
        paper.eventSelectCopyLayerMask(flow, layer, mask, false);
        updt |= updtRefresh | updtLayerWin;
        break;
    }
}

// The widths the expand and contract commands ask for. Their work grows with
// the width as well as with the selection.
constexpr int32_t kMaskGrowWidthMax = 32;

// Selection packets {layer, value, value, mask}. False only for a grow or
// shrink by a width the commands never ask for.
bool playMaskData(CEventMngr& m, TPaper& paper, TFlowImage* flow, uint8_t code, const SEvIdxData2& r,
                  uint32_t& updt) {
    // The mask index sits in value16, while the meaning of valueA and valueB changes with the
    // code.
    const int32_t layer = evIndex16(r.idx), mask = evIndex16(r.value16);
    switch (code) {
    case 7:
        paper.eventSelectMove(flow, layer, int32_t(r.valueA), mask, false);
        break;
    // Both values are passed as signed numbers, so a stored 0xFFFFFFFF arrives as -1.
    case 8:
        paper.eventMoveActiveMask(int32_t(r.valueA), int32_t(r.valueB), false);
        break;
    // A mode that maskModeOk refuses binds nothing, yet the packet counts as played.
    case 9:
        if (maskModeOk(uint8_t(r.valueB)))
            paper.eventSelectBind(flow, layer, int32_t(r.valueA), mask, eMaskAddType(r.valueB), false);
        break;
    // valueB picks between the two inflate operations, and valueA is the same yes-or-no argument
    // for both.
    case 10:
        if (r.valueB != 0)
            paper.eventSelectInflate2(flow, layer, mask, r.valueA != 0, false);
        else
            paper.eventSelectInflate(flow, layer, mask, r.valueA != 0, false);
        break;
    // Codes 13 and 14 read different halves of the same valueB. With 0x00010000, code 13 passes
    // false for visible and code 14 passes true for enable.
    case 13:
        paper.eventMaskVisible(evLo16(r.valueB) != 0, false);
        break;
    case 14:
        paper.eventMaskEnable(evHi16(r.valueB) != 0, false);
        break;
    // A packet naming mask 3 is therefore run against mask 2. The two codes differ only in which
    // version of the operation they call, so they must not be merged.
    case 22:
    case 23:
        // The packet names the new mask, which stands above the one it was
        // made against.
        if (code == 22)
            paper.eventSelectFromLayerBefore5507(flow, layer, mask - 1, int32_t(r.valueA), matNew, false);
        else
            paper.eventSelectFromLayer(flow, layer, mask - 1, int32_t(r.valueA), matNew, false);
        break;
    case 24:
        paper.eventSelectSplitLayer(flow, layer, mask, evLo16(r.valueA), evHi16(r.valueA) != 0, false);
        updt |= updtRefresh | updtLayerWin;
        break;
    case 25:
    case 26:
        // Widths 1 to 32 pass; 0 and 33 are refused before any work starts. The width is the low
        // half of valueA, and the high half goes along as a separate argument.
        if (evLo16(r.valueA) < 1 || evLo16(r.valueA) > kMaskGrowWidthMax) return false;
        if (code == 25)
            paper.eventSelectExpand(mask, evLo16(r.valueA), evHi16(r.valueA), false);
        else
            paper.eventSelectContract(mask, evLo16(r.valueA), evHi16(r.valueA), false);
        break;
    // Versions 0 and 1 each have their own operation. Another number runs neither, and the packet
    // still succeeds.
    default: // 34, by the version of the set's selection
        if (r.valueA == 0) paper.eventSelectFromLayersetBefore5504(flow, layer, mask - 1, false);
        if (r.valueA == 1) paper.eventSelectFromLayerset(flow, layer, mask - 1, false);
        break;
    }
    (void)m;
    return true;
}

} // namespace

// Sorts the codes by the record they carry, reads that record and runs the operation. Apart from
// 32 and 33, a successful packet ends at the common tail, which flags the selection for redraw
// together with whatever the helper put into updt.
bool CEventMngr::playSelect(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    TFlowImage* flow = paper->getActiveFlow();
    uint32_t updt = 0;
    bool ok = true;
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 11:
    case 20:
    case 21: {
        SEvIdxPair r;
        if (!playRec(*this, r)) return false;
        playMaskCmd(*paper, flow, code, r, updt);
        break;
    }
    case 7:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 34: {
        SEvIdxData2 r;
        if (!playRec(*this, r)) return false;
        if (!playMaskData(*this, *paper, flow, code, r, updt)) return false;
        break;
    }
    // The two codes differ in how playObjName reads the record. The operation gets the active
    // layer, so the layer that was activated last decides whose selection is renamed.
    case 12:
    case 15: {
        SEvObjName r;
        std::string name;
        if (!playObjName(*this, code == 15, r, name)) return false;
        ok = paper->eventSelectName(flow, paper->ActiveLayer(), evIndex16(r.idx), name, false);
        break;
    }
    case 16:
    case 17:
    case 19:
    case 27: {
        // As with the fills, only code 27 stores the option; the other codes read the inner cmd
        // alone and leave the rest zero.
        SEvSelectDrawAA r{};
        if (code == 27) {
            if (!playRec(*this, r)) return false;
        } else if (!playRec(*this, r.cmd)) {
            return false;
        }
        const SEvSelectDraw& c = r.cmd;
        // Leaving the switch here keeps ok true, so a packet with an unknown mode changes no
        // selection but playback continues.
        if (!maskModeOk(c.mode)) break;
        const sFPos p0 = evFPos(c.p0), p1 = evFPos(c.p1);
        const eMaskAddType mode = eMaskAddType(c.mode);
        const int32_t layer = evIndex16(c.layer);
        // At most one of these tests matches. Code 17 chooses its ellipse by the recording's
        // version, while 19 and 27 are fixed to ellipse 1.
        if (code == 16) paper->eventSelectRect(flow, layer, p0, p1, mode, false);
        if (code == 17)
            paper->eventSelectEllipse(flow, layer, getPlayAppVersion() >= 306 ? 1 : 0, p0, p1, mode, false,
                                      false);
        if (code == 19) paper->eventSelectEllipse(flow, layer, 1, p0, p1, mode, false, false);
        if (code == 27) paper->eventSelectEllipse(flow, layer, 1, p0, p1, mode, r.option != 0, false);
        break;
    }
    case 18:
    case 28: {
        uint16_t layer = 0, count = 0;
        // The older polygon of code 18 has no option field and runs with 1, like the older fill
        // polygon.
        uint8_t mode = 0, option = 1;
        if (code == 18) {
            SEvSelectPolyOld r;
            if (!playRec(*this, r)) return false;
            layer = r.layer, count = r.count, mode = r.mode;
        } else {
            SEvSelectPoly r;
            if (!playRec(*this, r)) return false;
            layer = r.layer, count = r.count, mode = r.mode, option = r.option;
        }
        std::vector<sFPos> pts;
        if (!playPoints(*this, count, pts)) return false;
        // Unlike the rectangle and ellipse packets, a polygon with an unknown mode makes ok false
        // and so refuses the packet. The operation's own result counts too.
        ok = maskModeOk(mode) &&
             paper->eventSelectPolygon(flow, evIndex16(layer), pts.data(), int32_t(pts.size()),
                                       eMaskAddType(mode), option != 0, false);
        break;
    }
    // The free transforms return directly and skip the tail, so no selection flags are added for
    // them here.
    case 32:
        return playFreeTransformOld(*this, *paper, code);
    case 33:
        return playFreeTransformEx(*this, *paper, code);
    default:
        return false;
    }
    // A refused operation returns before the flags are merged, so playUpdt gains nothing from it
    // here.
    if (!ok) return false;
    playUpdt |= updt | updtAnts | updtSelectWin;
    return true;
}
