// Batch rendering: the program plays one event file unattended in a document
// window, writes the outputs the switches ask for and ends with a result
// code (8 ended, 10 failed) as its exit status and, when "w" names a
// listener, as a message to it.
#pragma once

#include <cstdint>
#include <string>

class TMainForm;
class TEventPlayer;

// The last guard of a render that never reaches its end: no event file
// takes longer than this to play.
inline constexpr uint32_t kRenderTimeLimitMs = 30u * 60u * 1000u;

// The local socket that receives the result of a render started with "w"
// and that number.
std::string renderNotifyName(int32_t number);

// Plays path (an event file of either family) in a window of form with
// player, which steps it, and writes the outputs into the output folder
// (made when missing); the result code. A file that cannot be opened, a
// warning during playback, a playback that breaks off or the time limit end
// it with code 10 and the ".bad" mark, and write no output; an output that
// cannot be written ends it with code 10 too, and so does running out of
// memory or any other exception. Every failure prints one line on stderr
// naming the file and the reason.
int32_t runBatchRender(TMainForm& form, TEventPlayer& player, const std::string& path,
                       uint32_t timeLimitMs = kRenderTimeLimitMs);

// The end of a render: the mark for a failure, the viewer wait, the result
// sent to the listener. Never waits longer than a second on a listener that
// is gone or does not read. Answers code.
int32_t renderQuit(const std::string& eventPath, int32_t code);
