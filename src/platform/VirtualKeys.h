// Windows virtual-key codes. Shortcut files store keys by these numbers and
// the key handling of the windows speaks them, so they are fixed here once.
#pragma once

#include <cstdint>

namespace vk {
inline constexpr uint16_t BACK = 0x08, TAB = 0x09, RETURN = 0x0D, SHIFT = 0x10, CONTROL = 0x11, MENU = 0x12,
                          PAUSE = 0x13, CAPITAL = 0x14, ESCAPE = 0x1B, SPACE = 0x20, PRIOR = 0x21,
                          NEXT = 0x22, END = 0x23, HOME = 0x24, LEFT = 0x25, UP = 0x26, RIGHT = 0x27,
                          DOWN = 0x28, SELECT = 0x29, PRINT = 0x2A, EXECUTE = 0x2B, SNAPSHOT = 0x2C,
                          INSERT = 0x2D, DELETE_ = 0x2E, LWIN = 0x5B, RWIN = 0x5C, APPS = 0x5D,
                          NUMPAD0 = 0x60, NUMPAD9 = 0x69, MULTIPLY = 0x6A, ADD = 0x6B, SEPARATOR = 0x6C,
                          SUBTRACT = 0x6D, DECIMAL = 0x6E, DIVIDE = 0x6F, F1 = 0x70, F12 = 0x7B, F24 = 0x87,
                          NUMLOCK = 0x90, SCROLL = 0x91, RCONTROL = 0xA3, RMENU = 0xA5, OEM_1 = 0xBA,
                          OEM_PLUS = 0xBB, OEM_COMMA = 0xBC, OEM_MINUS = 0xBD, OEM_PERIOD = 0xBE,
                          OEM_2 = 0xBF, OEM_3 = 0xC0, OEM_4 = 0xDB, OEM_5 = 0xDC, OEM_6 = 0xDD, OEM_7 = 0xDE,
                          OEM_102 = 0xE2;
} // namespace vk
