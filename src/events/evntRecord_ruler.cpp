// Recording of ruler operations: the ruler record of the ruler acted on,
// then the packet.
#include <array>
#include <cstring>
#include <vector>

#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "rulers/rulerData.h"
#include "rulers/rulerRecord.h"

// Writes ruler operations as EVG_RULER packets. The public calls check the code, fill a small
// record and pass it to rulerEvent, which states the ruler's attributes if it is given a ruler and
// then writes the packet. Create, rename, paste and edits give it the ruler; the remaining list
// commands pass null and identify rulers by index in the record. Titles and pasted ruler records
// travel in the variable part behind the fixed one.
bool CEventMngr::writeRulerAttr(const TRulerData& ruler) {
    // Stated before every ruler packet that needs it, changed or not.
    evEnbStat.exclude(enbRulerAttr);
    return writeRulerAttr(ruler.idx(), int32_t(ruler.rulerType()), ruler.dens(), ruler.visible());
}

namespace {

// The ruler record, then the packet; the list commands state none.
bool rulerEvent(CEventMngr& m, const TRulerData* withStatus, uint8_t code, const void* fixed,
                uint32_t fixedLen, const void* var = nullptr, uint32_t varLen = 0) {
    // Not recording counts as success, so an operation on the document does not look failed merely
    // because nothing is being recorded.
    if (m.curStatus != esRecording) return true;
    if (withStatus && !m.writeRulerAttr(*withStatus)) return false;
    return m.writeEventPacket(EVG_RULER, code, fixed, fixedLen, var, varLen);
}

// The record of the ruler's kind, as a paste carries it.
bool pasteRecord(const TRulerData& ruler, std::vector<uint8_t>& out) {
    // A nonzero rc means the conversion failed, and out is then left as it was.
    auto take = [&](const auto& rec, int32_t rc) {
        if (rc != 0) return false;
        out.assign(rec.begin(), rec.end());
        return true;
    };
    switch (int32_t(ruler.rulerType())) {
    case 1:
    case 2:
    case 3: {
        TPersRecord r{};
        // take holds r by reference, and the conversion runs as an argument before take's body, so
        // the bytes copied are the converted ones.
        return take(r, perspectiveToRecord(ruler, r));
    }
    case 4: {
        TParallelRecord r{};
        return take(r, parallelToRecord(ruler, r));
    }
    case 5: {
        TRadiantRecord r{};
        return take(r, radiantToRecord(ruler, r));
    }
    case 6: {
        TCircleRecord r{};
        return take(r, circleToRecord(ruler, r));
    }
    default:
        return false;
    }
}

} // namespace

bool CEventMngr::pushEventRuler(int32_t, const TRulerData& ruler, const SEvRect& rect, int32_t code) {
    if (code != 0) return false;
    const std::vector<uint8_t> title = evNameBytes(ruler.title());
    // titleLen has 16 bits; a longer title would be stored with a wrapped length, so it is
    // refused.
    if (title.size() > 0xFFFF) return false;
    SEvRulerCreate r{};
    r.rect = rect;
    r.titleLen = uint16_t(title.size());
    return rulerEvent(*this, &ruler, 0, &r, sizeof r, title.data(), uint32_t(title.size()));
}

bool CEventMngr::pushEventRuler(int32_t index, const TRulerData& ruler, int32_t a, int32_t b, int32_t code) {
    switch (code) {
    case 1:
    case 2:
    case 7:
    case 4: {
        SEvRulerCmd r{};
        r.idx = uint16_t(index);
        r.rulerType = uint16_t(ruler.rulerType());
        // Code 4 sends the low byte of b; 1, 2 and 7 send the ruler's current visibility as 1 or
        // 0.
        r.value = uint8_t(code == 4 ? b : (ruler.visible() ? 1 : 0));
        return rulerEvent(*this, nullptr, uint8_t(code), &r, sizeof r);
    }
    case 3: {
        SEvRulerOrder r{};
        // The arguments are swapped on the way in: a = 2 and b = 5 are written as idx0 = 5 and
        // idx1 = 2.
        r.idx0 = uint16_t(b);
        r.idx1 = uint16_t(a);
        return rulerEvent(*this, nullptr, 3, &r, sizeof r);
    }
    case 6: {
        SEvRulerDens r{};
        r.idx = uint16_t(index);
        r.dens = uint8_t(b);
        return rulerEvent(*this, nullptr, 6, &r, sizeof r);
    }
    case 5: {
        const std::vector<uint8_t> title = evNameBytes(ruler.title());
        if (title.size() > 0xFFFF) return false;
        const SEvRulerName r{uint16_t(title.size())};
        return rulerEvent(*this, &ruler, 5, &r, sizeof r, title.data(), uint32_t(title.size()));
    }
    case 8: {
        // Tested here as well as in rulerEvent, so that no title or ruler record is built when
        // nothing is recorded.
        if (curStatus != esRecording) return true;
        const std::vector<uint8_t> title = evNameBytes(ruler.title());
        std::vector<uint8_t> record;
        if (title.size() > 0xFFFF || !pasteRecord(ruler, record)) return false;
        SEvRulerPaste r{};
        r.titleLen = uint16_t(title.size());
        r.recordLen = uint16_t(record.size());
        // Title first, then record: titleLen marks where the record begins.
        std::vector<uint8_t> var = title;
        var.insert(var.end(), record.begin(), record.end());
        return rulerEvent(*this, &ruler, 8, &r, sizeof r, var.data(), uint32_t(var.size()));
    }
    default:
        return false;
    }
}

bool CEventMngr::pushEventRulerEdit(const TRulerData& ruler, int32_t code, const void* rec, uint32_t len) {
    if (!evCodeIn(code, {16, 17, 18, 19, 33, 34, 35, 36, 37, 38, 39, 40}) || !rec) return false;
    // The record must be exactly the packet's fixed length.
    const SEvLenRule rule = getPacketLenRule(EVG_RULER, uint8_t(code));
    if (!rule.valid || rule.terms != 0 || uint32_t(rule.base) != len) return false;
    return rulerEvent(*this, &ruler, uint8_t(code), rec, len);
}
