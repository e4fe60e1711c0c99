// What this process is and how it runs: the product's names and addresses,
// and the start-up globals the command line sets (interactive, or rendering an
// event file unattended). Every layer reads these; the switch parser in app/
// writes them.
#pragma once

#include <cstdint>
#include <string>

// ---- the start-up globals, zero or empty at process start ----
extern bool renderMode; // play an event file unattended; no message box blocks
extern bool viewerMode; // render mode that waits viewerWaitSeconds before quitting
extern int32_t renderBmpOut, renderJpegOut, renderJpegQuality, renderPngOut, renderReportOut;
extern std::string renderOutputFolder;
extern int32_t viewerWaitSeconds;
extern int32_t renderNotifyWindow; // receives the render result code
// Id of the instance query (the "Qs2 query" message of the hand-over protocol).
extern uint32_t instanceQueryMessage;

extern const char* const productCaption; // "MARUSKA Fennomar ZUL"
extern const char* const productName;    // "Fennomar ZUL"
extern const char* const webUploadUrl;
extern const char* const webHelpUrl;
extern const char* const webHomeUrl;
extern const char* const webDomain;
