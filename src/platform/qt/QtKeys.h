// The one table between Qt keys and Windows virtual-key codes, both ways.
// Stored shortcuts and the windows' key handling speak virtual keys; Qt
// speaks its own key numbers plus a keypad flag.
#pragma once

#include <cstdint>

// The virtual key of a Qt key; keypad tells the keypad's digits and operators
// from the main keyboard's. 0 when the key has no virtual key here.
int32_t virtualKeyFromQt(int qtKey, bool keypad);

struct QtKeyOf {
    int key = 0;         // Qt::Key, 0 when the virtual key has none here
    bool keypad = false; // the key lies on the numeric keypad
};
QtKeyOf qtKeyFromVirtualKey(int32_t virtualKey);

class QKeyEvent;
// The virtual key of a key event, keypad keys told apart.
int32_t virtualKeyOfKeyEvent(const QKeyEvent& event);
