#include "platform/processInfo.h"

bool renderMode = false;
bool viewerMode = false;
int32_t renderBmpOut = 0, renderJpegOut = 0, renderJpegQuality = 0, renderPngOut = 0, renderReportOut = 0;
std::string renderOutputFolder;
int32_t viewerWaitSeconds = 0;
int32_t renderNotifyWindow = 0;
// The query itself travels as the 'Q' record of the instance socket; this id
// goes with the render result code to the window that asked for it.
uint32_t instanceQueryMessage = 0xC000;

const char* const productCaption = "MARUSKA Fennomar ZUL";
const char* const productName = "Fennomar ZUL";
const char* const webUploadUrl = "https://www.hollowmere.example/en/qs/upload/";
const char* const webHelpUrl = "https://www.hollowmere.example/en/qs/help/?trdx=true";
const char* const webHomeUrl = "https://www.hollowmere.example/";
const char* const webDomain = "www.hollowmere.example";
