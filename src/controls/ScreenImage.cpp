/*
 * Moves pixels between the engine's 32-bit images and Qt, and draws shapes and text into those
 * images. Showing an image goes through memoryView, which wraps or copies its rows, and drawView,
 * which puts them on the painter the right way up. Drawing into an image goes the other way:
 * paintOn copies the clipped box out, lets a callback draw on the copy and merges the colours
 * back. The copy functions clip first and then walk the rows through seek, so the row order in
 * memory does not matter to them.
 */
#include "controls/ScreenImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "controls/MemoryGraphic.h"

namespace {

// A QImage over the image's memory when its rows are contiguous; flipped
// tells that row 0 of the QImage is the image's last row.
QImage memoryView(const TMTC& img, bool& flipped) {
    flipped = false;
    if (!img.isEnable() || img.m_dwWidth <= 0 || img.m_dwHeight <= 0) return QImage();
    int32_t w = img.m_dwWidth, h = img.m_dwHeight;
    int32_t skip = img.getSkipLineSize();
    // This QImage does not own the pixels, so the image must stay alive and keep its size while
    // the view is in use.
    if (skip == w) return QImage(img.seek(0, 0), w, h, qsizetype(w) * 4, QImage::Format_RGB32);
    if (skip == -w) {
        flipped = true;
        // With a negative step the last row has the lowest address, so the view has to start
        // there.
        return QImage(img.seek(0, h - 1), w, h, qsizetype(w) * 4, QImage::Format_RGB32);
    }
    // Rows elsewhere (a view): a top-down copy.
    QImage copy(w, h, QImage::Format_RGB32);
    if (copy.isNull()) return copy;
    for (int32_t y = 0; y < h; ++y) std::memcpy(copy.scanLine(y), img.seek(0, y), size_t(w) * 4);
    return copy;
}

bool drawView(const TMTC& img, QPainter& painter, const QRect& target) {
    bool flipped;
    QImage view = memoryView(img, flipped);
    if (view.isNull() || !painter.isActive()) return false;
    painter.save();
    // Source mode overwrites the target instead of blending with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (flipped) {
        // The origin moves to the bottom edge and y then runs upward. For a target with top 10 and
        // height 50, view row 0, the image's last row, lands on row 59.
        painter.translate(target.left(), target.top() + target.height());
        painter.scale(1, -1);
        painter.drawImage(QRect(0, 0, target.width(), target.height()), view);
    } else {
        painter.drawImage(target, view);
    }
    painter.restore();
    return true;
}

// With stretch the image fills the area from (0, 0), and x and y are not used.
bool stretched(const TTC& img, QPainter& painter, int32_t w, int32_t h, int32_t x, int32_t y, bool stretch) {
    if (!stretch) return Flip2Painter(img, painter, x, y);
    if (img.m_dwWidth == w && img.m_dwHeight == h) return Flip2Painter(img, painter, 0, 0);
    return drawView(img, painter, QRect(0, 0, w, h));
}

// Draws on a top-down copy of box (clipped) and writes the colour bytes
// back; the image's alpha stays as it was. fn(scratch, x0, y0) gets the copy
// and the image position of its origin.
template <class Fn> bool paintOn(TMTC& img, sBox box, Fn fn) {
    if (!img.isEnable()) return false;
    int32_t x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    // The sum is taken in 64 bits, so a box near the int32 limit cannot overflow. A box with x -5
    // and w 20 is clipped to 0..15.
    int32_t x1 = int32_t(std::min<int64_t>(int64_t(box.x) + box.w, img.m_dwWidth));
    int32_t y1 = int32_t(std::min<int64_t>(int64_t(box.y) + box.h, img.m_dwHeight));
    if (x1 <= x0 || y1 <= y0) return false;
    TMemoryGraphic scratch(x1 - x0, y1 - y0);
    if (!scratch.Prepared()) return false;
    for (int32_t y = y0; y < y1; ++y)
        std::memcpy(scratch.GetScanLine(y - y0), img.seek(x0, y), size_t(x1 - x0) * 4);
    // When the callback fails, nothing is written back and the image stays as it was.
    if (!fn(scratch, x0, y0)) return false;
    for (int32_t y = y0; y < y1; ++y) {
        auto* src = reinterpret_cast<const uint32_t*>(scratch.GetScanLine(y - y0));
        auto* dst = reinterpret_cast<uint32_t*>(img.seek(x0, y));
        // The top byte stays and the lower three are replaced: 0x80112233 drawn over with
        // 0xFF445566 becomes 0x80445566.
        for (int32_t i = 0; i < x1 - x0; ++i) dst[i] = (dst[i] & 0xFF000000u) | (src[i] & 0x00FFFFFFu);
    }
    return true;
}

// The same with a painter in image coordinates.
template <class Fn> bool paintWith(TMTC& img, sBox box, Fn fn) {
    // The painter is shifted so that image point (x0, y0) falls on the copy's corner. It is
    // destroyed when the lambda returns, so its drawing is finished before paintOn reads the copy
    // back.
    return paintOn(img, box, [&](TMemoryGraphic& scratch, int32_t x0, int32_t y0) {
        QImage view = scratch.image();
        QPainter p(&view);
        p.translate(-x0, -y0);
        fn(p);
        return true;
    });
}

// Takes 0x00RRGGBB and ignores the top byte; the resulting colour is opaque.
QColor rgbOf(uint32_t colour) {
    return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

} // namespace

bool Flip2Painter(const TMTC& img, QPainter& painter, int32_t x, int32_t y) {
    return drawView(img, painter, QRect(x, y, img.m_dwWidth, img.m_dwHeight));
}

bool Flip2HWND(const TTC& img, QWidget& window, QPainter& painter, int32_t x, int32_t y, bool stretch) {
    return stretched(img, painter, window.width(), window.height(), x, y, stretch);
}

bool Flip2PAINTBOX(const TTC& img, QPainter& painter, int32_t boxWidth, int32_t boxHeight, int32_t x,
                   int32_t y, bool stretch) {
    return stretched(img, painter, boxWidth, boxHeight, x, y, stretch);
}

bool copyFromImage(TMTC& dst, const QImage& src, int32_t x, int32_t y, TRasterOp rop) {
    if (!dst.isEnable() || src.isNull()) return false;
    // The loops below read each pixel as one 32-bit word, so other formats are converted first.
    QImage s = src.convertToFormat(QImage::Format_ARGB32);
    int32_t sx = 0, sy = 0, w = s.width(), h = s.height();
    // A negative position skips source columns instead: x -3 with w 10 becomes sx 3, w 7, x 0. The
    // next line does the same for rows.
    if (x < 0) sx -= x, w += x, x = 0;
    if (y < 0) sy -= y, h += y, y = 0;
    w = std::min(w, dst.m_dwWidth - x);
    h = std::min(h, dst.m_dwHeight - y);
    if (w <= 0 || h <= 0) return false;
    for (int32_t j = 0; j < h; ++j) {
        auto* sp = reinterpret_cast<const uint32_t*>(s.constScanLine(sy + j)) + sx;
        auto* dp = reinterpret_cast<uint32_t*>(dst.seek(x, y + j));
        for (int32_t i = 0; i < w; ++i) {
            switch (rop) {
            case ropSrcAnd:
                dp[i] &= sp[i];
                break;
            case ropSrcPaint:
                dp[i] |= sp[i];
                break;
            case ropSrcInvert:
                dp[i] ^= sp[i];
                break;
            default:
                dp[i] = sp[i];
                break;
            }
        }
    }
    return true;
}

// The strips are placed from the unclipped box, so an edge outside the image disappears and is not
// pulled in to the border.
bool drawFrame(TMTC& img, const sBox& box, uint32_t colour) {
    if (box.w <= 0 || box.h <= 0) return false;
    return paintWith(img, box, [&](QPainter& p) {
        QBrush b(rgbOf(colour));
        p.fillRect(QRect(box.x, box.y, box.w, 1), b);
        p.fillRect(QRect(box.x, box.y + box.h - 1, box.w, 1), b);
        p.fillRect(QRect(box.x, box.y, 1, box.h), b);
        p.fillRect(QRect(box.x + box.w - 1, box.y, 1, box.h), b);
    });
}

bool drawFrame(TMTC& img, const sRect& rect, uint32_t colour) {
    // x1 and y1 lie just outside the frame: x from 2 to 10 gives w 8 and a right edge at column 9.
    return drawFrame(img, sBox{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0}, colour);
}

bool fillTriangle(TMTC& img, const sPos points[3], uint32_t colour) {
    int32_t x0 = std::min({points[0].x, points[1].x, points[2].x});
    int32_t y0 = std::min({points[0].y, points[1].y, points[2].y});
    int32_t x1 = std::max({points[0].x, points[1].x, points[2].x});
    int32_t y1 = std::max({points[0].y, points[1].y, points[2].y});
    // The outline covers the largest coordinates too, hence the added 1: x values 3, 9 and 5 need
    // a box 7 wide.
    return paintWith(img, sBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1}, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(rgbOf(colour), 0));
        p.setBrush(rgbOf(colour));
        const QPoint q[3] = {QPoint(points[0].x, points[0].y), QPoint(points[1].x, points[1].y),
                             QPoint(points[2].x, points[2].y)};
        p.drawPolygon(q, 3);
    });
}

bool drawText(TMTC& img, const QFont& font, const sBox& box, const QString& text, uint32_t format,
              uint32_t colour) {
    if (format == 0) format = DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_END_ELLIPSIS;
    if (box.w <= 0 || box.h <= 0) return false;
    return paintOn(img, box, [&](TMemoryGraphic& scratch, int32_t x0, int32_t y0) {
        // The text rectangle is the whole box moved into the copy's coordinates, not the clipped
        // part, so alignment does not shift at the image border. A box with x -5 and w 20 becomes
        // -5..15.
        TRect r{box.x - x0, box.y - y0, box.x - x0 + box.w, box.y - y0 + box.h};
        return scratch.DrawText(text, r, font, color32(colour | 0xFF000000u), format);
    });
}

bool tmtcFromImage(TMTC& dst, const QImage& src) {
    if (src.isNull() || !dst.Resize(src.width(), src.height())) return false;
    if (!copyArea(dst, src, sPos{0, 0}, sBox{0, 0, src.width(), src.height()})) return false;
    // copyArea brings the source's alpha along, so it is overwritten last.
    dst.setAlphaAll(255);
    return true;
}

bool copyArea(TMTC& dst, const QImage& src, const sPos& pos, const sBox& box) {
    if (!dst.isEnable() || src.isNull()) return false;
    QImage s = src.convertToFormat(QImage::Format_ARGB32);
    int32_t sx = box.x, sy = box.y, w = box.w, h = box.h, x = pos.x, y = pos.y;
    // The negative source start is handled before the negative target, since it can only raise x,
    // and the later step can only raise sx. With box.x -2, w 10 and pos.x -3, x becomes -1 and w
    // 8, then sx 1, w 7 and x 0.
    if (sx < 0) x -= sx, w += sx, sx = 0;
    if (sy < 0) y -= sy, h += sy, sy = 0;
    if (x < 0) sx -= x, w += x, x = 0;
    if (y < 0) sy -= y, h += y, y = 0;
    w = std::min({w, s.width() - sx, dst.m_dwWidth - x});
    h = std::min({h, s.height() - sy, dst.m_dwHeight - y});
    if (w <= 0 || h <= 0) return false;
    for (int32_t j = 0; j < h; ++j)
        std::memcpy(dst.seek(x, y + j), s.constScanLine(sy + j) + size_t(sx) * 4, size_t(w) * 4);
    return true;
}

bool keepFormOnScreen(QWidget& form) {
    QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen) return false;
    QRect desk = screen->virtualGeometry(), f = form.frameGeometry();
    int32_t x = f.left(), y = f.top();
    // Right and bottom are corrected before left and top, so a window larger than the desktop ends
    // with its top left corner visible. On a desktop of columns 0..1919, a frame 300 wide at 1800
    // moves to 1620.
    if (f.right() > desk.right()) x -= f.right() - desk.right();
    if (f.bottom() > desk.bottom()) y -= f.bottom() - desk.bottom();
    x = std::max(x, desk.left());
    y = std::max(y, desk.top());
    if (x == f.left() && y == f.top()) return false;
    form.move(form.pos() + QPoint(x - f.left(), y - f.top()));
    return true;
}
