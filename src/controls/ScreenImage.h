// The engine's 32-bit images on the window system: showing them on a
// painter, drawing frames, triangles and text into them, and the exchange
// with Qt's images.
//
// TTC keeps its rows bottom-up (the last row first in memory), TMTC top-down;
// both are shown without copying through a QImage over their memory, the
// bottom-up one drawn through a flipped transform. Their alpha bytes are not
// shown (the screen takes colour only, as a block transfer would). Drawing
// into an image goes through a top-down copy of the rectangle it touches and
// writes back colour only, so what text and shapes do to alpha never leaks
// into the image.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/dibSection.h"

class QPainter;
class QWidget;

// Raster operations of copyFromImage.
enum TRasterOp : uint32_t {
    ropSrcCopy = 0x00CC0020,
    ropSrcAnd = 0x008800C6,
    ropSrcPaint = 0x00EE0086,
    ropSrcInvert = 0x00660046
};

// The whole image at (x, y), replacing what the painter shows.
bool Flip2Painter(const TMTC& img, QPainter& painter, int32_t x, int32_t y);
// The names the callers use: a device context and a canvas are both a painter here.
inline bool Flip2HDC(const TTC& img, QPainter& painter, int32_t x, int32_t y) {
    return Flip2Painter(img, painter, x, y);
}
inline bool Flip2Canvas(const TTC& img, QPainter& painter, int32_t x, int32_t y) {
    return Flip2Painter(img, painter, x, y);
}
// Inside the widget's paintEvent: at (x, y), or with stretch over the whole
// client area (a plain copy when the sizes already agree).
bool Flip2HWND(const TTC& img, QWidget& window, QPainter& painter, int32_t x, int32_t y, bool stretch);
// The same onto a paint box of the given size.
bool Flip2PAINTBOX(const TTC& img, QPainter& painter, int32_t boxWidth, int32_t boxHeight, int32_t x,
                   int32_t y, bool stretch);
// Full size at (x, y), whatever the row order of the image.
inline bool bltDIB(const TMTC& img, QPainter& painter, int32_t x, int32_t y) {
    return Flip2Painter(img, painter, x, y);
}

// The whole of src into dst at (x, y) with a raster operation on all four
// bytes of each pixel; clipped.
bool copyFromImage(TMTC& dst, const QImage& src, int32_t x, int32_t y, TRasterOp rop = ropSrcCopy);
// A one-pixel frame of the box in colour (0x00RRGGBB).
bool drawFrame(TMTC& img, const sBox& box, uint32_t colour);
bool drawFrame(TMTC& img, const sRect& rect, uint32_t colour);
// A filled triangle (outline included, not anti-aliased) in colour.
bool fillTriangle(TMTC& img, const sPos points[3], uint32_t colour);
// Text into the box, transparent background; format 0 means one line,
// vertically centred, right-aligned, cut with an ellipsis.
bool drawText(TMTC& img, const QFont& font, const sBox& box, const QString& text, uint32_t format,
              uint32_t colour = 0);

// A TMTC of the bitmap's size with its pixels, every alpha 255.
bool tmtcFromImage(TMTC& dst, const QImage& src);
// box of the bitmap (taken as 32 bits a pixel) to pos; clipped.
bool copyArea(TMTC& dst, const QImage& src, const sPos& pos, const sBox& box);

// Moves a top-level window back inside the virtual desktop; true when it moved.
bool keepFormOnScreen(QWidget& form);
