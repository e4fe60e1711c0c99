#include "app/eventPlayer.h"

#include "view/DrawWin.h"

bool TEventPlayer::openQES(TDrawWindow& w, const std::string& path) {
    lastStat = epsContinue;
    return w.openQES(path);
}

bool TEventPlayer::openKME(TDrawWindow& w, const std::string& path, int32_t windowCount) {
    lastStat = epsContinue;
    return w.openKME(path, windowCount);
}

void TEventPlayer::step(TDrawWindow& w) {
    if (!w.m_eventPlaying) return;
    if (w.eventType == evtQES) {
        lastStat = w.playEventQES();
        return;
    }
    w.playEventKME();
    // The older kind ends at its stream's end, or breaks off at a record it
    // cannot replay.
    lastStat = w.m_eventPlaying ? epsContinue : w.FPlayEndStat;
}

void TEventPlayer::pause(TDrawWindow& w) {
    w.pauseEventPlay(true);
}
