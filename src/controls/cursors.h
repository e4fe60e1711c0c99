// The screen cursors of the tools, drawn by the program itself: 32 x 32
// pictures in black with a white edge, so that they show on any canvas.
// Numbers 5 to 56 (38 and 54 are not used); the document window shows the
// one its tool asks for.
#pragma once

#include <QCursor>

#include <cstdint>
#include <string>

enum : int32_t {
    CR_SELECT = 5,
    CR_SELECTPLUS = 6,
    CR_SELECTMINUS = 7,
    CR_SELECTAND = 8,
    CR_DRAG = 9,
    CR_COPY = 10,
    CR_DELETE = 11,
    CR_PENCIL = 12,
    CR_ERASER = 13,
    CR_BRUSH = 14,
    CR_AIRBRUSH = 15,
    CR_BLUR = 16,
    CR_FINGERTIP = 17,
    CR_SPREAD = 18,
    CR_BURN = 19,
    CR_DODGE = 20,
    CR_BUCKET = 21,
    CR_MAGICWAND = 22,
    CR_MAGICWANDPLUS = 23,
    CR_MAGICWANDMINUS = 24,
    CR_MAGICWANDAND = 25,
    CR_MOVE = 26,
    CR_TEXT = 27,
    CR_SPUIT = 28,
    CR_SPUITPLUS = 29,
    CR_SPUITMINUS = 30,
    CR_GRABBER = 31,
    CR_ZOOMIN = 32,
    CR_ZOOMOUT = 33,
    CR_DETAIL = 34,
    CR_DETAILPLUS = 35,
    CR_DETAILMINUS = 36,
    CR_DETAILAND = 37,
    CR_TRANSFORMRECT = 39,
    CR_TRANSFORMSCALE0 = 40,
    CR_TRANSFORMSCALE45 = 41,
    CR_TRANSFORMSCALE90 = 42,
    CR_TRANSFORMSCALE135 = 43,
    CR_TRANSFORMROT0 = 44,
    CR_TRANSFORMROT315 = 51,
    CR_TRANSFORMANCHOR = 52,
    CR_TRANSFORMCTRL = 53,
    CR_MOVESELECTAREA = 55,
    CR_NO = 56,
};

// Whether a cursor of that number exists.
bool isToolCursor(int32_t id);
// Reads the user's cursor file (a .cur, .ico or plain picture of at most
// 256 x 256 pixels) into slot 38; false, and the slot empty, when it cannot
// be read as one. An empty path empties the slot.
bool setUserCursorFile(const std::string& path);
// The cursor of that number; the arrow for a number without one.
QCursor toolCursor(int32_t id);
