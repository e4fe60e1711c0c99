/*
 * Holds the one pointer through which core code reaches the user interface, and the default behind
 * it that works without a window. The default writes messages to stderr, reports no input and
 * never asks to cancel, so long work runs to its end.
 */
#include "platform/UiServices.h"

#include <cstdio>

const char* const PRODUCT_CAPTION = "MARUSKA Fennomar ZUL";

std::string warningCaption() {
    return std::string("警告 (") + PRODUCT_CAPTION + ")";
}

namespace {
HeadlessUiServices g_headless;
IUiServices* g_services = &g_headless;
} // namespace

IUiServices& uiServices() {
    return *g_services;
}

IUiServices* setUiServices(IUiServices* services) {
    // The default is reported as nullptr, which installs it again when handed back, so a saved
    // result can be restored without a special case.
    IUiServices* prev = g_services == &g_headless ? nullptr : g_services;
    g_services = services ? services : &g_headless;
    return prev;
}

void HeadlessUiServices::showWarningBox(const std::string& text, uintptr_t) {
    std::fprintf(stderr, "%s: %s\n", warningCaption().c_str(), text.c_str());
}

TMsgBoxResult HeadlessUiServices::messageBox(const std::string& text, TMsgBoxButtons buttons, TMsgBoxIcon) {
    std::fprintf(stderr, "%s: %s\n", PRODUCT_CAPTION, text.c_str());
    // With nobody to ask, take the answer that changes nothing.
    switch (buttons) {
    case mbOK:
        return mrOk;
    case mbOKCancel:
        return mrCancel;
    case mbYesNoCancel:
        return mrCancel;
    case mbYesNo:
        return mrNo;
    }
    return mrCancel;
}

int32_t HeadlessUiServices::setCursor(int32_t id) {
    // No cursor is shown, but the id is remembered so that nested TWaitCursor objects restore the
    // right one.
    int32_t prev = m_cursor;
    m_cursor = id;
    return prev;
}

int16_t HeadlessUiServices::getKeyState(int32_t) {
    return 0;
}
bool HeadlessUiServices::getInputState() {
    return false;
}
void HeadlessUiServices::outputDebugString(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}
void HeadlessUiServices::processMessages() {}
void HeadlessUiServices::beginProgress(const std::string&, int32_t) {}
bool HeadlessUiServices::stepProgress(int32_t) {
    return true;
}
void HeadlessUiServices::endProgress() {}
