// Start-up of the process: the command line with its switches for unattended
// rendering, the rule that one interactive instance runs per user, and the
// order of the main block.
//
// The switch parser and the globals are plain code (zul_core); the instance
// rule, the message boxes and the main block need the window system and
// live in the Qt files beside this one (Main_instance.h, msgBox.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/processInfo.h"

// What the switches of one command line ask for, and what they could not read.
struct TCommandLine {
    bool renderMode = false, viewerMode = false;
    int32_t renderBmpOut = 0, renderJpegOut = 0, renderJpegQuality = 0, renderPngOut = 0, renderReportOut = 0;
    std::string renderOutputFolder;
    int32_t viewerWaitSeconds = 0;
    int32_t renderNotifyWindow = 0;
    std::vector<std::string> files;    // every non-empty argument that is not a switch, in order
    std::vector<std::string> warnings; // one text per switch that could not be read
    bool operator==(const TCommandLine&) const = default;
};

// Whether a path names something on disk. The parse asks nothing else of
// the system, so that a test can answer for it; empty: the file system.
using TPathExists = std::function<bool(const std::string&)>;

// True when arg begins with "-", or with "/" when it is no existing path and
// is one of the switch words ("/render", "/o:/tmp/out"), so that absolute
// paths stay files; word is then arg without its first character.
bool isSwitchArgument(const std::string& arg, std::string& word, const TPathExists& exists = {});
// Reads arguments 1.. of a command line (args[0] is the program). Writes
// nothing and opens nothing: what the switches ask for is applied later.
TCommandLine parseSwitches(const std::vector<std::string>& args, const TPathExists& exists = {});
// Puts the switches' values into the start-up globals.
void applySwitches(const TCommandLine& cmd);

// The four-character answer of an instance to the instance query; only the
// interactive one marks a running instance. wParam other than 0 gets 0.
inline constexpr uint32_t kInstanceInteractive = 'Z' | 'U' << 8 | 'L' << 16 | uint32_t('I') << 24;
inline constexpr uint32_t kInstanceRender = 'Z' | 'U' << 8 | 'L' << 16 | uint32_t('R') << 24;
inline constexpr uint32_t kInstanceViewer = 'Z' | 'U' << 8 | 'L' << 16 | uint32_t('V') << 24;
uint32_t instanceProbeReply(uint32_t wParam, uint32_t lParam);

// Index i of a 3 x 3 anchor grid counted row by row -> the same cell counted
// column by column (the table is its own inverse); -1 outside 0..8.
int32_t transposeAnchorIndex(int32_t index);

// Result of parseCommandLine: the files went to a running instance (end the
// process), this process goes on, the instance lock could not be made, the
// lock existed but nobody answered.
enum : int32_t { pclHandedOver = 1, pclGoOn = 0, pclNoLock = -1, pclNoAnswer = -2 };
