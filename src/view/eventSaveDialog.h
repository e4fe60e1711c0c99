// Where the document window asks for the path of an event file to save.
// The program's file dialog answers by default; tests install a scripted
// answer, so that saving events runs without a display.
#pragma once

#include <string>

class IEventSaveDialog {
public:
    virtual ~IEventSaveDialog() = default;
    // Proposes initialName in the start folder; on confirmation path is the
    // chosen file and folder its folder. False when cancelled.
    virtual bool execute(std::string& path, const std::string& initialName, std::string& folder) = 0;
};

// The installed dialog (never null); nullptr restores the program's own.
// User-interface thread only.
IEventSaveDialog& eventSaveDialog();
IEventSaveDialog* setEventSaveDialog(IEventSaveDialog* dialog);
