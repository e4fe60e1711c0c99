// What the player of drawing events answers and what it asks of the window
// that shows the replay.
#pragma once

#include <cstdint>
#include <string>

#include "image/exUtils.h"

// The result of one playback step.
enum eEvPlayStat : uint8_t { epsContinue = 0, epsWait = 1, epsEnd = 2, epsError = 3 };

// The result of starting a playback. The player itself answers ersOK or
// ersErrOther; the file and version errors come from the loader's codes.
enum eEvStartStat : uint8_t { ersOK = 0, ersErrOther = 1, ersErrFile = 2, ersErrVersion = 4 };

// The message the window shows for a start result.
const char* getStartStatMessage(eEvStartStat stat);
// The start result of an event-file loader's code: 0 ersOK, 12 (a version
// this program does not read) ersErrVersion, any other ersErrFile.
eEvStartStat startStatOfLoadCode(int32_t code);

// The extension of the event files of a stream version: 48 and above
// ".fze", 32 to 47 ".vd4", 16 to 31 ".vd3", below 16 ".qes".
const char* eventFileExtOfVersion(uint8_t version);

// The window that shows a replay. The player calls it for every replayed
// point and at the end of each stroke, after the document merged the box.
class IEvPlayView {
public:
    virtual ~IEvPlayView() = default;
    // box: paper pixels that changed. drawView: the view image must be drawn
    // into the box's view rectangle before it is copied to the screen (a
    // stroke's end only copies).
    virtual void showPaperBox(const sBox& box, bool drawView) = 0;
};
