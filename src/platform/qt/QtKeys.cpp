/*
 * Translates between Qt key numbers and Windows virtual-key codes. Keys that form unbroken runs on
 * both sides are computed by their offset, and one table, searched from the top, serves the rest
 * in both directions. Several Qt keys can share a virtual key, so a trip there and back may end at
 * a different Qt key.
 */
#include "platform/qt/QtKeys.h"

#include <QKeyEvent>
#include <Qt>
#include <iterator>

#include "platform/VirtualKeys.h"

namespace {

// The keypad flag is part of what identifies a row: Qt::Key_Plus is vk::ADD with it and
// vk::OEM_PLUS without it.
struct KeyRow {
    int qt;
    bool keypad;
    uint16_t vk;
};

// Ranges (letters, digits, function keys, keypad digits) are handled in code;
// this lists the rest. Where two Qt keys give one virtual key (the shifted
// and unshifted face of one key cap), the first row is the way back.
constexpr KeyRow kRows[] = {
    {Qt::Key_Backspace, false, vk::BACK},
    {Qt::Key_Tab, false, vk::TAB},
    {Qt::Key_Backtab, false, vk::TAB},
    {Qt::Key_Return, false, vk::RETURN},
    {Qt::Key_Enter, true, vk::RETURN},
    {Qt::Key_Enter, false, vk::RETURN},
    {Qt::Key_Shift, false, vk::SHIFT},
    {Qt::Key_Control, false, vk::CONTROL},
    {Qt::Key_Alt, false, vk::MENU},
    {Qt::Key_Pause, false, vk::PAUSE},
    {Qt::Key_CapsLock, false, vk::CAPITAL},
    {Qt::Key_Escape, false, vk::ESCAPE},
    {Qt::Key_Space, false, vk::SPACE},
    {Qt::Key_PageUp, false, vk::PRIOR},
    {Qt::Key_PageDown, false, vk::NEXT},
    {Qt::Key_End, false, vk::END},
    {Qt::Key_Home, false, vk::HOME},
    {Qt::Key_Left, false, vk::LEFT},
    {Qt::Key_Up, false, vk::UP},
    {Qt::Key_Right, false, vk::RIGHT},
    {Qt::Key_Down, false, vk::DOWN},
    {Qt::Key_Select, false, vk::SELECT},
    {Qt::Key_Print, false, vk::SNAPSHOT},
    {Qt::Key_Execute, false, vk::EXECUTE},
    {Qt::Key_Insert, false, vk::INSERT},
    {Qt::Key_Delete, false, vk::DELETE_},
    {Qt::Key_Meta, false, vk::LWIN},
    {Qt::Key_Menu, false, vk::APPS},
    {Qt::Key_Asterisk, true, vk::MULTIPLY},
    {Qt::Key_Plus, true, vk::ADD},
    {Qt::Key_Comma, true, vk::SEPARATOR},
    {Qt::Key_Minus, true, vk::SUBTRACT},
    {Qt::Key_Period, true, vk::DECIMAL},
    {Qt::Key_Slash, true, vk::DIVIDE},
    {Qt::Key_NumLock, false, vk::NUMLOCK},
    {Qt::Key_ScrollLock, false, vk::SCROLL},
    {Qt::Key_Semicolon, false, vk::OEM_1},
    {Qt::Key_Colon, false, vk::OEM_1},
    {Qt::Key_Equal, false, vk::OEM_PLUS},
    {Qt::Key_Plus, false, vk::OEM_PLUS},
    {Qt::Key_Comma, false, vk::OEM_COMMA},
    {Qt::Key_Less, false, vk::OEM_COMMA},
    {Qt::Key_Minus, false, vk::OEM_MINUS},
    {Qt::Key_Underscore, false, vk::OEM_MINUS},
    {Qt::Key_Period, false, vk::OEM_PERIOD},
    {Qt::Key_Greater, false, vk::OEM_PERIOD},
    {Qt::Key_Slash, false, vk::OEM_2},
    {Qt::Key_Question, false, vk::OEM_2},
    {Qt::Key_QuoteLeft, false, vk::OEM_3},
    {Qt::Key_At, false, vk::OEM_3},
    {Qt::Key_AsciiTilde, false, vk::OEM_3},
    {Qt::Key_BracketLeft, false, vk::OEM_4},
    {Qt::Key_BraceLeft, false, vk::OEM_4},
    {Qt::Key_Backslash, false, vk::OEM_5},
    {Qt::Key_Bar, false, vk::OEM_5},
    {Qt::Key_BracketRight, false, vk::OEM_6},
    {Qt::Key_BraceRight, false, vk::OEM_6},
    {Qt::Key_Apostrophe, false, vk::OEM_7},
    {Qt::Key_QuoteDbl, false, vk::OEM_7},
};

} // namespace

int32_t virtualKeyFromQt(int qtKey, bool keypad) {
    // Windows uses the ASCII capitals as letter codes, so Qt::Key_C gives 'A' + 2 = 0x43.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    // Qt has one number for both 5 keys; the flag decides between 0x35 on the main keyboard and
    // 0x60 + 5 = 0x65 on the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return (keypad ? vk::NUMPAD0 : '0') + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::F1 + (qtKey - Qt::Key_F1);
    // A keypad key missing from the table is looked up as the main key.
    for (int pass = 0; pass < 2; ++pass) {
        // Qt::Key_Home with the keypad flag matches no row in the first pass; the second pass
        // drops the flag and finds vk::HOME. A main key gets a single pass.
        for (const KeyRow& row : kRows)
            if (row.qt == qtKey && row.keypad == keypad) return row.vk;
        if (!keypad) break;
        keypad = false;
    }
    return 0;
}

QtKeyOf qtKeyFromVirtualKey(int32_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return {Qt::Key_A + (virtualKey - 'A'), false};
    if (virtualKey >= '0' && virtualKey <= '9') return {Qt::Key_0 + (virtualKey - '0'), false};
    if (virtualKey >= vk::NUMPAD0 && virtualKey <= vk::NUMPAD9)
        return {Qt::Key_0 + (virtualKey - vk::NUMPAD0), true};
    if (virtualKey >= vk::F1 && virtualKey <= vk::F24) return {Qt::Key_F1 + (virtualKey - vk::F1), false};
    // The first match wins: vk::TAB gives Key_Tab, not Key_Backtab, and vk::OEM_1 gives
    // Key_Semicolon even if it came from Key_Colon. A new row for a virtual key already listed
    // belongs below the row that should stay the way back.
    for (const KeyRow& row : kRows)
        if (row.vk == virtualKey) return {row.qt, row.keypad};
    // Codes without a row, such as vk::RCONTROL, end here with key 0.
    return {};
}

int32_t virtualKeyOfKeyEvent(const QKeyEvent& event) {
    // Qt reports the keypad as a modifier bit. On macOS the arrow keys carry it too; they have
    // only main rows, so the second pass of the lookup finds them.
    return virtualKeyFromQt(event.key(), event.modifiers() & Qt::KeypadModifier);
}
