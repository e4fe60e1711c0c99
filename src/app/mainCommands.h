// What the main window's commands refresh afterwards, and which commands
// have something to run in this build.
#pragma once

#include <cstdint>

#include "app/mainActions.h"

// The tool palette's panes a command refreshes.
enum : uint8_t {
    paneLayers = 0x01,
    paneMasks = 0x02,
    paneRulers = 0x04,
    paneNavigator = 0x08,
};

// The panes an undo or redo step refreshes by what it reports it changed
// (the udut* bits of the history).
uint8_t undoRefreshPanes(uint16_t changes);

// False for the commands whose dialog or subsystem this build lacks: their
// actions stay in the menus, disabled, and running one does nothing.
bool mainCommandHasRoad(eMainAction a);
