// Replay of ruler packets (group 14): each goes through the document's ruler
// operation with undo off, on the ruler the last ruler status names.
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Paper.h"
#include "events/evntPlayRead.h"
#include "events/statusRec.h"
#include "rulers/Perspective.h"
#include "rulers/rulerRecord.h"

namespace {

// The packets carry floats as their raw bits in integer fields, so the bits are reinterpreted, not
// converted: 0x3F800000 gives 1.0, where a plain cast would give 1065353216.
float floatOf(int32_t bits) {
    return std::bit_cast<float>(bits);
}

float floatOf(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The kind a ruler status names; a number beyond the kinds names none.
TRulerType typeOf(uint16_t t) {
    // The cast happens only after the range check. A number above typeRulerCircle becomes
    // typeRulerUnknown, which playCreate refuses, playPaste may skip and the perspective options
    // packet rejects.
    return t <= typeRulerCircle ? TRulerType(t) : typeRulerUnknown;
}

sFPos posOf(const SEvPoint& p) {
    return {floatOf(p.x), floatOf(p.y)};
}

sFSize sizeOf(const SEvPoint& p) {
    return {floatOf(p.x), floatOf(p.y)};
}

// Makes a ruler of the kind given by the status, since the packet itself holds just a box and a
// title. The title is set afterwards on the document's active ruler, so this relies on the create
// operation leaving the new ruler active.
bool playCreate(CEventMngr& m, TPaper& paper, int32_t type) {
    SEvRulerCreate r;
    // The fixed record has to be read first, because its titleLen says how long the name behind it
    // is.
    if (!playRec(m, r)) return false;
    std::string title;
    if (!playName16(m, r.titleLen, title)) return false;
    const sRect rc{r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1};
    bool ok = false;
    switch (type) {
    case typeRulerPersOne:
        ok = paper.eventCreateOnePointPers(rc, false);
        break;
    case typeRulerPersTwo:
        ok = paper.eventCreateTwoPointPers(rc, false);
        break;
    case typeRulerPersThree:
        ok = paper.eventCreateThreePointPers(rc, false);
        break;
    case typeRulerParallel:
        ok = paper.eventCreateParallelRuler(false);
        break;
    case typeRulerRadiation:
        ok = paper.eventCreateRadiantRuler(rc, false);
        break;
    case typeRulerCircle:
        ok = paper.eventCreateCircleRuler(rc, false);
        break;
    default:
        return false;
    }
    // The recording's title, not the counter's: the counter runs on in
    // every document of the process.
    TRulerData* made = ok ? paper.getActiveRulerData() : nullptr;
    // No active ruler after the create operation counts as failure, just like a refused create,
    // and the packet is refused.
    if (made) made->setTitle(title);
    return made != nullptr;
}

// Rebuilds the packet as one block, head first and then title and record, because
// readRulerPasteData parses the whole from a single buffer. Kind, density, visibility and place
// are not taken from the head here but from the last ruler status.
bool playPaste(CEventMngr& m, TPaper& paper, const SEvRulerAttr& at) {
    SEvRulerPaste head;
    if (!playRec(m, head)) return false;
    const uint32_t rest = uint32_t(head.titleLen) + head.recordLen;
    // The length is compared with what is left of the stream before the buffer is sized from it.
    if (rest > m.playRemaining()) return false;
    std::vector<uint8_t> data(sizeof head + rest);
    std::memcpy(data.data(), &head, sizeof head);
    // The whole body is consumed before the kind is judged. That lets an unknown kind return true
    // below with the position already behind the packet, so the next one is read from its proper
    // start.
    if (!m.playRead(data.data() + sizeof head, rest)) return false;
    std::unique_ptr<TRulerData> ruler;
    const TRulerType type = typeOf(at.rulerType);
    const int32_t rc = readRulerPasteData(data.data(), data.size(), type, at.dens, at.visible != 0, ruler);
    // A ruler of a kind this program does not know is left out, and the
    // drawing plays on.
    if (rc == RULER_CREATE && !isKnownRulerType(type)) return true;
    if (rc != RULER_OK || !ruler) return false;
    // Ownership of the ruler passes to the document operation here; the pointer must not be used
    // after this call.
    return paper.eventPasteNewRuler(at.index, std::move(ruler), false);
}

} // namespace

// Each known code reads its own record, runs one document operation and raises redraw flags only
// if that succeeded. Codes 1, 2, 3, 4, 6 and 7 carry the ruler's index in the packet, while 5, 8,
// 16 to 19 and 33 to 40 use the index from the last ruler status. That status must therefore have
// been replayed before them.
bool CEventMngr::playRuler(uint8_t code) {
    TPaper* paper = ownerPaper;
    if (!paper) return false;
    const SEvRulerAttr at = stat.rulerAttr;
    const int32_t idx = at.index;
    constexpr uint32_t kList = updtRulerWin | updtRulerImage;
    bool ok = false;
    // This default serves the codes from 16 up, which change a ruler's shape or options; the cases
    // below 16 set their own flags.
    uint32_t updt = updtRulerImage;
    switch (code) {
    case 0:
        ok = playCreate(*this, *paper, typeOf(at.rulerType));
        updt = kList;
        break;
    case 1:
    case 2:
    case 4:
    case 7: {
        // One record serves all four commands, and its value matters to 4 and 7 alone. For a
        // duplicate with idx 3 the source is ruler 2; idx 0 has no ruler before it and is refused.
        SEvRulerCmd r;
        if (!playRec(*this, r)) return false;
        // A duplicate states the copy's place, right after its source.
        if (code == 1)
            ok = r.idx > 0 && paper->eventRulerDuplicate(r.idx - 1, false);
        else if (code == 2)
            ok = paper->eventRulerRemove(r.idx, false);
        else if (code == 4)
            ok = paper->eventRulerActivate(r.idx, r.value != 0, false);
        else
            ok = paper->eventRulerVisible(r.idx, r.value != 0, false);
        updt = code == 1 ? uint32_t(updtRulerWin) : kList;
        break;
    }
    case 3: {
        SEvRulerOrder r;
        if (!playRec(*this, r)) return false;
        // The moved ruler's place is written second.
        ok = paper->eventRulerMove(r.idx1, r.idx0, false);
        updt = updtRulerWin;
        break;
    }
    case 5: {
        SEvRulerName r;
        std::string name;
        if (!playRec(*this, r) || !playName16(*this, r.len, name)) return false;
        ok = paper->eventRulerChangeName(idx, name, false);
        updt = updtRulerWin;
        break;
    }
    case 6: {
        SEvRulerDens r;
        if (!playRec(*this, r)) return false;
        ok = paper->eventRulerChangeDens(r.idx, r.dens, false);
        updt = kList;
        break;
    }
    case 8:
        // A pasted ruler of an unknown kind also returns true, so the flags are raised even though
        // no ruler was added.
        ok = playPaste(*this, *paper, at);
        updt = kList;
        break;
    case 16: {
        SEvRulerPersPoint r;
        if (!playRec(*this, r)) return false;
        ok = paper->eventPersMove(idx, evIndex16(r.idx1), r.idx0, sFPos{floatOf(r.x), floatOf(r.y)}, false);
        break;
    }
    case 17: {
        SEvRulerPersFloor r;
        if (!playRec(*this, r)) return false;
        // The last corner first.
        ok = paper->eventPersMoveFloor(idx, r.idx, posOf(r.pt[3]), posOf(r.pt[2]), posOf(r.pt[1]),
                                       posOf(r.pt[0]), false);
        break;
    }
    case 18: {
        SEvRulerPersRot r;
        // The record is read before its command is checked; a rotation other than the eye angle is
        // refused.
        if (!playRec(*this, r) || r.cmd != persCmdEyeAngle) return false;
        // The cast yields null for a ruler of another kind, so a status index that does not name a
        // perspective ruler refuses the packet.
        auto* p = dynamic_cast<TPerspectiveData*>(paper->getRulerData(idx));
        ok = p && paper->eventPersRot(idx, *p, floatOf(r.value), false);
        break;
    }
    case 19: {
        // Only a perspective ruler has these options; for another kind the
        // packet is refused before its body is read.
        if (!isPerspectiveRulerType(typeOf(at.rulerType))) return false;
        SEvRulerPersOpt r;
        if (!playRec(*this, r)) return false;
        auto* p = dynamic_cast<TPerspectiveData*>(paper->getRulerData(idx));
        if (!p) return false;
        p->prepareMovePoint();
        // The options are copied, changed and put back whole, so whatever the packet does not
        // carry keeps its value. They must be set on the ruler before eventPersChangeOption is
        // called with it.
        SPersOptions o = p->tmpOptions();
        for (int i = 0; i < 7; ++i) {
            o.color[i] = r.value[i];
            o.visible[i] = r.option[i] != 0;
        }
        p->setTmpOptions(o);
        ok = paper->eventPersChangeOption(idx, *p, false);
        break;
    }
    case 33: {
        SEvRulerAngle r;
        if (!playRec(*this, r)) return false;
        ok = paper->eventParallelRulerEdit(idx, floatOf(r.angle), false);
        break;
    }
    case 34:
    case 36: {
        SEvRulerOpt r;
        if (!playRec(*this, r)) return false;
        ok = code == 34 ? paper->eventParallelChangeOption(idx, r.color, r.value, r.option, false)
                        : paper->eventRadiantChangeOption(idx, r.color, r.value, r.option, false);
        break;
    }
    case 35: {
        SEvRulerMoveRadiant r;
        if (!playRec(*this, r)) return false;
        ok = paper->eventRadiantRulerMove(idx, sFPos{floatOf(r.x), floatOf(r.y)}, false);
        break;
    }
    case 37: {
        SEvRulerSnap r;
        if (!playRec(*this, r)) return false;
        ok = paper->eventParallelChangeSnapWay(idx, r.value, false);
        break;
    }
    case 38: {
        SEvRulerMoveCircle r;
        if (!playRec(*this, r)) return false;
        ok = paper->eventCircleRulerEditMove(idx, r.value, sizeOf(r.pt), false);
        break;
    }
    // Both codes share a record but read value differently. Code 39 takes it as float bits; code
    // 40 passes it whole and its top byte again as a separate argument, so 0x80112233 also yields
    // 0x80.
    case 39:
    case 40: {
        SEvRulerOptCircle r;
        if (!playRec(*this, r)) return false;
        ok = code == 39 ? paper->eventCircleRulerEditOpt(idx, floatOf(r.value), sizeOf(r.pt), false)
                        : paper->eventCircleRulerChangeOption(idx, r.value, Byte(r.value >> 24), sizeOf(r.pt),
                                                              false);
        break;
    }
    default:
        return false;
    }
    if (ok) playUpdt |= updt;
    return ok;
}
