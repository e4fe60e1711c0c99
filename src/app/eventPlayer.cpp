#include "app/eventPlayer.h"

#include "document/Paper.h"
#include "events/eventCode.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "view/DrawWin.h"

namespace {

// Counts the event the player just registered (the stream's event count
// grew) under its kind.
void countPlayed(TDrawWindow& w, const CEventMngr& rec, uint32_t before) {
    if (rec.playEventCnt == before) return;
    const int32_t code = packetToEventCode(rec.playEventHdr.group, rec.playEventHdr.code);
    if (code >= 0 && code < kEventCodeCount) ++w.m_info[size_t(code)];
}

} // namespace

bool TEventPlayer::openQES(TDrawWindow& w, const std::string& path) {
    lastStat = epsContinue;
    if (!w.paper) return false;
    TPaper& P = *w.paper;
    if (!P.startPaintModeQS5() || LoadEventFileForPlay(path, P) != 0) return false;
    CEventMngr* rec = P.recorder();
    if (!rec) return false;
    w.m_info.fill(0);
    w.eventPath = path;
    w.m_eventPlayPaused = false;
    w.setEventPlaying(true);
    if (rec->startPlaying() != ersOK) {
        w.setEventPlaying(false);
        return false;
    }
    countPlayed(w, *rec, 0);
    return true;
}

void TEventPlayer::step(TDrawWindow& w) {
    if (!w.m_eventPlaying) return;
    CEventMngr* rec = w.paper ? w.paper->recorder() : nullptr;
    // A document that lost its recorder, or a recorder that stopped playing
    // under the window, can never reach its end: that is an error too, so
    // the window never waits on it.
    if (!rec || !rec->isPlaying()) {
        stop(w, epsError);
        return;
    }
    const uint32_t before = rec->playEventCnt;
    const eEvPlayStat r = rec->playEventSingle();
    countPlayed(w, *rec, before);
    lastStat = r;
    if (r == epsEnd || r == epsError) stop(w, r);
}

void TEventPlayer::pause(TDrawWindow& w) {
    if (!w.m_eventPlaying) return;
    w.m_eventPlayPaused = true;
    if (CEventMngr* rec = w.paper ? w.paper->recorder() : nullptr) rec->setPlayPause(true);
}

void TEventPlayer::stop(TDrawWindow& w, eEvPlayStat stat) {
    lastStat = stat;
    w.setEventPlaying(false);
    w.m_eventPlayPaused = false;
    if (onPlayEnd) onPlayEnd(w, stat == epsEnd);
}
