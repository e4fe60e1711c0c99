// What the main window's commands refresh afterwards.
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
