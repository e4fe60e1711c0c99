// The document window's event-file player: loads an event file into the
// window's document, starts the recorder's playback and plays it a step at
// a time, counting the events of each kind the window played.
#pragma once

#include <functional>
#include <string>

#include "app/MainForm.h"
#include "events/evntPlayer.h"

class TEventPlayer : public IEventPlayback {
public:
    bool openQES(TDrawWindow& w, const std::string& path) override;
    // The oldest kind of event file is not played yet.
    bool openKME(TDrawWindow&, const std::string&, int32_t) override { return false; }
    void step(TDrawWindow& w) override;
    void pause(TDrawWindow& w) override;

    // The result of the last step (epsEnd or epsError once playback stopped).
    eEvPlayStat lastStat = epsContinue;
    // Called once when a window's playback stops: at its end (true) or at an
    // error (false).
    std::function<void(TDrawWindow&, bool)> onPlayEnd;

private:
    void stop(TDrawWindow& w, eEvPlayStat stat);
};
