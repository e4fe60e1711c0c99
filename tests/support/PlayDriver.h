// Plays a recorder's whole stream through the group handlers, as the play
// control will: each packet's header is read at the play position, status
// records go to the recorder's status readers, information records and
// packets without a handler here (strokes, rulers, filters) are skipped.
// One step per event packet calls onEvent, so that a test can compare the
// document after each.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "events/EventPacket.h"
#include "events/evntMngr.h"

struct SPlayDriverResult {
    bool ok = true;
    uint32_t events = 0; // event packets played
    SEventHdr failed{0, 0};
};

// The handler of an event group; false for a group the driver skips.
inline bool playDriverDispatch(CEventMngr& m, const SEventHdr& h, bool& handled) {
    handled = true;
    switch (h.group) {
    case EVG_PAPER:
        return m.playPaper(h.code);
    case EVG_LAYER:
        return m.playLayer(h.code);
    case EVG_LAYERGROUP:
        return m.playLayerGroup(h.code);
    case EVG_FILL:
        return m.playFill(h.code);
    case EVG_LAYERSET:
        return m.playLayerSet(h.code);
    case EVG_SELECT:
        return m.playSelect(h.code);
    case EVG_IMAGE:
        return m.playImage(h.code);
    case EVG_ALPHA:
        return m.playAlpha(h.code);
    default:
        handled = false;
        return true;
    }
}

inline SPlayDriverResult playAll(CEventMngr& m, const std::function<void(const SEventHdr&)>& onEvent = {}) {
    SPlayDriverResult res;
    m.playTopPos = 0;
    SEventHdr h;
    while (m.playRemaining() > 0) {
        if (!m.playRead(&h, sizeof h)) return res.ok = false, res;
        if (h.group == EVG_STATUS || h.group == EVG_INFO) {
            uint8_t fields[EV_LEN_FIELDS_MAX] = {};
            const uint32_t avail = std::min<uint32_t>(m.playRemaining(), EV_LEN_FIELDS_MAX);
            m.readData(m.playTopPos, fields, avail);
            const int32_t len = getPacketLength(h, fields, avail);
            if (len < 0 || uint32_t(len) > m.playRemaining()) return res.failed = h, res.ok = false, res;
            if (h.group == EVG_STATUS && h.code == EVS_PASTE_LAYER) {
                if (!m.playPasteLayerStatus()) return res.failed = h, res.ok = false, res;
                continue;
            }
            std::vector<uint8_t> payload(static_cast<size_t>(len));
            m.playRead(payload.data(), uint32_t(len));
            if (h.group == EVG_STATUS) {
                uint32_t updt = 0;
                if (!m.readStatusRecord(h.code, payload.data(), uint32_t(len)))
                    m.playPenStatus(h.code, payload.data(), uint32_t(len), updt);
            }
            continue;
        }
        bool handled = false;
        const uint32_t at = m.playTopPos;
        const bool ok = playDriverDispatch(m, h, handled);
        if (!handled) {
            uint8_t fields[EV_LEN_FIELDS_MAX] = {};
            const uint32_t avail = std::min<uint32_t>(m.playRemaining(), EV_LEN_FIELDS_MAX);
            m.readData(at, fields, avail);
            const int32_t len = getPacketLength(h, fields, avail);
            if (len < 0 || !m.playSkip(uint32_t(len))) return res.failed = h, res.ok = false, res;
            continue;
        }
        if (!ok) return res.failed = h, res.ok = false, res;
        ++res.events;
        if (onEvent) onEvent(h);
        if (m.evEnbStat.has(enbPlayEnding)) break;
    }
    return res;
}
