// The document's ruler operations turned into group-14 packets. Positions,
// angles and sizes travel as the bits of their Singles, so that a replay
// applies exactly the target the recording applied.
#include <bit>
#include <cstring>

#include "document/PaperServices.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "rulers/Perspective.h"
#include "rulers/rulerData.h"

namespace {

// Translates ruler operations into the record layouts of the event manager passed in and returns
// that manager's result. Creation and list commands are forwarded with their arguments. Edits pick
// a record by code, zero it, fill it from the shared argument struct and pass it on as raw bytes.
// An unsupported command or edit code returns false before the manager is called, so nothing is
// written for it.
int32_t bitsOf(float v) {
    return std::bit_cast<int32_t>(v);
}

SEvPoint pointBits(const sFPos& p) {
    return SEvPoint{bitsOf(p.x), bitsOf(p.y)};
}

} // namespace

bool CPaperEventRecorder::pushEventRulerCreate(CEventMngr& rec, int32_t index, const TRulerData& ruler,
                                               const sRect& r) {
    return rec.pushEventRuler(index, ruler, SEvRect{r.x0, r.y0, r.x1, r.y1}, 0);
}

// Codes 0 and 8 are refused here although the manager's overloads know them; creation takes its
// own path with a rectangle and code 0.
bool CPaperEventRecorder::pushEventRulerCmd(CEventMngr& rec, int32_t index, const TRulerData& ruler,
                                            int32_t a, int32_t b, int32_t code) {
    if (!evCodeIn(code, {1, 2, 3, 4, 5, 6, 7})) return false;
    return rec.pushEventRuler(index, ruler, a, b, code);
}

bool CPaperEventRecorder::pushEventRulerEdit(CEventMngr& rec, const TRulerData& ruler, int32_t code,
                                             const SRulerEditArgs& v) {
    // The size comes from the record's own type, and the manager compares it with the packet's
    // fixed length, so a record paired with the wrong code is refused if the lengths differ.
    auto write = [&](const auto& r) { return rec.pushEventRulerEdit(ruler, code, &r, uint32_t(sizeof r)); };
    switch (code) {
    case 16: {
        SEvRulerPersPoint r{};
        r.idx0 = uint16_t(v.command);
        r.idx1 = uint16_t(v.index);
        r.x = bitsOf(v.pos[0].x);
        r.y = bitsOf(v.pos[0].y);
        return write(r);
    }
    case 17: {
        SEvRulerPersFloor r{};
        r.idx = uint16_t(v.command);
        // The last corner first.
        for (int i = 0; i < 4; ++i) r.pt[i] = pointBits(v.pos[3 - i]);
        return write(r);
    }
    case 18: {
        SEvRulerPersRot r{};
        r.cmd = persCmdEyeAngle;
        r.value = std::bit_cast<uint32_t>(v.angle);
        return write(r);
    }
    case 19: {
        // These options are read from the ruler itself, not from v, so a ruler that is no
        // TPerspectiveData ends in false.
        const auto* pers = dynamic_cast<const TPerspectiveData*>(&ruler);
        if (!pers) return false;
        const SPersOptions o = pers->tmpOptions();
        SEvRulerPersOpt r{};
        for (int i = 0; i < 7; ++i) {
            r.value[i] = o.color[i];
            r.option[i] = o.visible[i] ? 1 : 0;
        }
        return write(r);
    }
    case 33: {
        SEvRulerAngle r{};
        r.angle = std::bit_cast<uint32_t>(v.angle);
        return write(r);
    }
    case 34:
    case 36: {
        SEvRulerOpt r{};
        r.color = v.color;
        r.value = uint16_t(v.dens);
        r.option = uint16_t(v.space);
        return write(r);
    }
    case 37: {
        SEvRulerSnap r{};
        r.value = uint8_t(v.snapWay);
        return write(r);
    }
    case 35: {
        SEvRulerMoveRadiant r{};
        r.x = bitsOf(v.pos[0].x);
        r.y = bitsOf(v.pos[0].y);
        return write(r);
    }
    case 38: {
        SEvRulerMoveCircle r{};
        r.value = uint16_t(v.command);
        r.pt = pointBits(v.pos[0]);
        return write(r);
    }
    case 39:
    case 40: {
        // For 40, dens 0x80 and colour 0xFF112233 give 0x80112233. The mask drops the colour's own
        // top byte, which would otherwise be ORed into the density.
        SEvRulerOptCircle r{};
        // 40: the colour word carries the density in its top byte.
        r.value = code == 39 ? std::bit_cast<uint32_t>(v.angle)
                             : (v.color & 0x00FFFFFFu) | uint32_t(uint8_t(v.dens)) << 24;
        r.pt = pointBits(v.pos[0]);
        return write(r);
    }
    default:
        return false;
    }
}
