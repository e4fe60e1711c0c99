// Functions that windows and controls share: the choice of the interface
// font, 3D frames, the size of a window's frame, the cursor in a control's
// coordinates, and the placement of popups inside the monitor and beside the
// control that opened them. They hold no state.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "image/exUtils.h"

class QPainter;
class QWidget;

// Character sets the callers pass (the interface's default, and Japanese).
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;

// The candidates in the order they are tried, each with its pixel height:
// the faces the program was designed with first, then the faces this
// platform has for the same purpose (the bundled IPA fonts for Japanese).
struct TUIFontCandidate {
    const char* face;
    int32_t pixelHeight;
};
const TUIFontCandidate* uiFontCandidates(int32_t& count);

// True when a family of that name exists for the character set, compared
// ignoring case. The overload with a list answers against that list.
bool fontExists(const QString& name, uint8_t charset);
bool fontExists(const QString& name, const QStringList& families);
// The first candidate that exists becomes the font's family and pixel
// height; false, and the font unchanged, when none does.
bool chooseUIFont(QFont& font, uint8_t charset);
bool chooseUIFont(QFont& font, const QStringList& families);

// Frames on a painter; right and bottom edges are Right - 1 and Bottom - 1.
void drawFrame3D(QPainter& canvas, const TRect& r, const QColor& topLeft, const QColor& bottomRight,
                 std::optional<QColor> fill = std::nullopt);
void drawDoubleFrame3D(QPainter& canvas, const TRect& r, const QColor& outerTopLeft,
                       const QColor& innerTopLeft, const QColor& innerBottomRight,
                       const QColor& outerBottomRight, std::optional<QColor> fill = std::nullopt);
void drawSunkenFrame(QPainter& canvas, const TRect& r, std::optional<QColor> fill = std::nullopt);
void drawRaisedFrame(QPainter& canvas, const TRect& r, std::optional<QColor> fill = std::nullopt);

// Window size minus client size; false (size untouched) for no window.
bool getNonClientSize(TPoint& size, const QWidget* control);
// The cursor in the coordinates of the control's parent, less the control's
// position; the screen position for a control without a parent.
void getCursorPosInControl(const QWidget* control, TPoint& p);

// The full rectangle of the monitor nearest to p.
TRect monitorRectNear(const TPoint& p);
// The move that brings r inside the monitor nearest p; true when none is needed.
bool calcMonitorOffset(TPoint& offset, const TRect& r, const TPoint& p);
// Moves r inside the monitor nearest p; false for an empty rectangle, and for
// one larger than the monitor (then aligned with its top and left edges).
bool fitRectToMonitor(TRect& r, const TPoint& p);
// Inside the monitor and off the anchor: below, above, right of or left of
// it, the first that fits; false (left of the anchor) when none does.
bool placePopupRect(TRect& r, const TPoint& p, const TRect& anchor);
