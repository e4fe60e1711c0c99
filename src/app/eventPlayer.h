// The main window's player of event files: each call goes to the document
// window, which plays both kinds of stream itself, so that the window and a
// batch render play through the same steps.
#pragma once

#include <string>

#include "app/MainForm.h"
#include "events/evntPlayer.h"

class TEventPlayer : public IEventPlayback {
public:
    bool openQES(TDrawWindow& w, const std::string& path) override;
    bool openKME(TDrawWindow& w, const std::string& path, int32_t windowCount) override;
    void step(TDrawWindow& w) override;
    void pause(TDrawWindow& w) override;

    // The result of the last step (epsEnd or epsError once playback stopped).
    eEvPlayStat lastStat = epsContinue;
};
