// The program's message boxes and shell routines. Every warning carries the
// product caption and picks its owner by itself; in render or viewer mode no
// box is shown: a warning while events play ends the rendering instead, one
// while nothing plays is dropped (and written to the error output).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/UiServices.h"
#include "platform/qt/QtUiServices.h"

class QWidget;

// The services the program installs: its warnings follow the rules above.
class TAppUiServices : public TQtUiServices {
public:
    using TQtUiServices::TQtUiServices;
    void showWarningBox(const std::string& text, uintptr_t owner) override;
};

// The window a warning box belongs to: the given one, else the active
// window, else the main window; null (the desktop) when there is none.
QWidget* warningOwner(uintptr_t owner);

// The render-mode road of a warning. The document window sets it while it
// plays events (it ends the rendering with code 10); without it the warning
// is only written to the error output.
extern std::function<void(const std::string&)> renderWarningHook;

// A warning with a caption of the caller's (null: "警告 (product caption)").
void showWarningBox(const std::string& text, uintptr_t owner, const char* caption);
void showInformation(const std::string& text);
// The button pressed (mrYes, mrNo, mrCancel, mrOk) in a box of the given set.
TMsgBoxResult askConfirmation(const std::string& text, TMsgBoxButtons buttons);
// Opens a local file with the program the desktop associates with it.
bool shellOpen(const std::string& path);
// The local help file beside the program in appPath.
std::string localHelpPath(const std::string& appPath);
// Opens it in the desktop's browser; a missing file, or one the desktop
// cannot show, is reported. False then.
bool openLocalHelp(const std::string& appPath);
// Opens a web address in the browser.
bool openUrlInBrowser(const std::string& address);
// Shows a warning once the event being handled is done; false when there is
// no application to post it to.
bool postMsgWarningOut(const std::string& text);
