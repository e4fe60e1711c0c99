// The end of a batch render: the finished picture as BMP, JPEG and PNG files
// and a text report of the events played, named after the event file in the
// output folder, and the ".bad" mark that a failed render leaves there.
// Plain code, so that the engine's tests can check the files without a
// window.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/vorsa/pngRows.h"

class TMTC;
class TPaper;

// Render result codes, the process's exit status and the notify message.
inline constexpr int32_t kRenderEnded = 8;
inline constexpr int32_t kRenderFailed = 10;

// The JPEG quality of "jpg" without a number.
inline constexpr int32_t kDefaultJpegQuality = 75;

// What the switches ask the render to write.
struct TRenderOutputs {
    bool bmp = false, jpg = false, png = false, txt = false;
    int32_t jpegQuality = kDefaultJpegQuality;
    std::string folder;
};
// The outputs the command-line switches ask for.
TRenderOutputs renderOutputsFromSwitches();

// The output folder (a delimiter appended when it lacks one; nothing for an
// empty folder, which means the working folder) and the event file's name
// without its folder and extension.
std::string renderOutputBase(const std::string& folder, const std::string& eventPath);

// One line "name\tcount\r\n" for each event kind played at least once, in
// the order of the kinds.
std::string renderReportText(std::span<const int32_t> counts);

// Rebuilds the document's merged picture and writes each asked output. Each
// file is written beside its target and renamed over it, so an output that
// fails is absent (or its earlier version stays), never half-written; the
// rest are still attempted. The number of outputs that failed.
int32_t writeRenderOutputs(TPaper& paper, const std::string& eventPath, std::span<const int32_t> counts,
                           const TRenderOutputs& outputs);

// The rows of the PNG a render writes from its merged picture: the picture's
// own rows, or (canvas hidden) each row laid over the opaque canvas colour as
// TMTC::convert32to24 lays it. The function reads merged while it lives.
TPngRowFunc renderPngRows(const TMTC& merged, bool canvasVisible, uint32_t canvasColor);

// Creates the empty file base + suffix (new, never over an existing one)
// unless this run already made a mark; true when this call made it.
bool markEventFile(const std::string& folder, const std::string& eventPath, const char* suffix);
// The marks made in this run; tests set it back.
int32_t& eventFileMarkCount();
