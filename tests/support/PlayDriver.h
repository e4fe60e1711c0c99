// Plays a recorder's whole stream as the play control does, so that a test
// can compare the document after each event.
//
// A stream that opens with a create packet is played by the real control:
// startPlaying, then one playEventSingle step after another; onEvent runs
// whenever a step completes an event (strokes included, once their last
// point is drawn).
//
// A stream without a create packet (random packets played onto a prepared
// document, as the fuzz target does) cannot start the control, which would
// refuse it: each packet is then played through the player's own packet
// dispatch (playEventPacket) one at a time. Stroke points of that path are
// read but not drawn, and an open stroke is closed at the end.
#pragma once

#include <cstdint>
#include <functional>

#include "events/evntMngr.h"

struct SPlayDriverResult {
    bool ok = true;
    uint32_t events = 0; // event packets played
    SEventHdr failed{0, 0};
};

// The first event packet's header, past status and information records.
inline bool playDriverFirstEvent(const CEventMngr& m, SEventHdr& h) {
    uint32_t pos = 0;
    while (m.readHeader(pos, h)) {
        if (h.group != EVG_STATUS && h.group != EVG_INFO) return true;
        const int32_t len = m.getPacketLength(h, pos + uint32_t(sizeof h));
        if (len < 0) return false;
        pos += uint32_t(sizeof h) + uint32_t(len);
    }
    return false;
}

inline SPlayDriverResult playAllPackets(CEventMngr& m, const std::function<void(const SEventHdr&)>& onEvent) {
    SPlayDriverResult res;
    m.playTopPos = 0;
    SEventHdr h{};
    while (m.playRemaining() > 0) {
        if (!m.playEventPacket(h)) return res.failed = h, res.ok = false, res;
        const uint8_t g = h.group;
        if (g == EVG_STATUS || g == EVG_INFO || g == EVG_STROKE_BATCH || g == EVG_STROKE_LAST) continue;
        ++res.events;
        if (onEvent) onEvent(h);
        if (m.evEnbStat.has(enbPlayEnding)) break;
    }
    if (m.evEnbStat.has(enbPlayStroke)) m.playStrokeEnd();
    return res;
}

inline SPlayDriverResult playAll(CEventMngr& m, const std::function<void(const SEventHdr&)>& onEvent = {}) {
    SEventHdr first{};
    if (!playDriverFirstEvent(m, first) || first.group != EVG_PAPER || (first.code != 0 && first.code != 8))
        return playAllPackets(m, onEvent);
    SPlayDriverResult res;
    m.playTopPos = 0;
    if (m.startPlaying() != ersOK) return res.failed = first, res.ok = false, res;
    res.events = 1;
    if (onEvent) onEvent(first);
    while (m.playRemaining() > 0 || m.evEnbStat.has(enbPlayStroke)) {
        const uint32_t before = m.playEventCnt;
        const eEvPlayStat r = m.playEventSingle();
        if (r == epsError || r == epsWait) return res.failed = m.playEventHdr, res.ok = false, res;
        // A stroke ended by the next event completes two events in one step.
        for (uint32_t k = before; k < m.playEventCnt; ++k) {
            ++res.events;
            if (onEvent) onEvent(m.playEventHdr);
        }
        if (r == epsEnd) break;
    }
    return res;
}
