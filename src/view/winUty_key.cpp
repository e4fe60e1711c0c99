/*
 * Turns arrow keys into one-step moves, y growing downward, and finds the corner that brings a
 * window box inside the screen.
 */
#include "platform/qt/winUty.h"

bool arrowKeyDelta(int32_t virtualKey, sPos* delta) {
    sPos d;
    switch (virtualKey) {
    case VK_LEFT_:
        d = {-1, 0};
        break;
    case VK_UP_:
        d = {0, -1};
        break;
    case VK_RIGHT_:
        d = {1, 0};
        break;
    case VK_DOWN_:
        d = {0, 1};
        break;
    default:
        return false;
    }
    if (delta) *delta = d;
    return true;
}

bool fitBoxInside(const sBox& window, const sBox& screen, sPos& topLeft) {
    sBox b = window;
    moveBoxInside(b, screen); // a window larger than the screen stays put
    // Written even when the result is false and nothing has to move.
    topLeft = b.pos();
    return topLeft != window.pos();
}
