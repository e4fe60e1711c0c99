/*
 * Gives the controls their common look and placement: it picks an interface font, paints bevelled
 * frames and keeps popup rectangles on a monitor. The frame functions build on one another, from
 * single segments up to the sunken and raised styles, which take their colours from sysColor.
 * Placement works in layers too: a point selects the monitor, an offset is measured against it,
 * the rectangle is moved, and a popup is then pushed off its anchor. Rectangles are half-open, so
 * x1 and y1 lie one past the last pixel.
 */
#include "controls/WndBase.h"

#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

#include "controls/Appearance.h"
#include "text/FontContext.h"

namespace {

// Order is preference: chooseUIFont stops at the first face that is present, so an entry placed
// earlier wins over those below it.
const TUIFontCandidate candidates[] = {
    {"Tahoma", 11},
    {"Microsoft Sans Serif", 11},
    {"MS UI Gothic", 12},
    {"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", 12}, // ＭＳ Ｐゴシック
    {"Arial", 11},
    // What this platform offers for the same look.
    {"IPAPGothic", 12},
    {"IPAGothic", 12},
    {"DejaVu Sans", 11},
};

QFontDatabase::WritingSystem writingSystem(uint8_t charset) {
    return charset == SHIFTJIS_CHARSET ? QFontDatabase::Japanese : QFontDatabase::Any;
}

// An axis-aligned line from a to b without its end point, the way the
// frames were designed: the corner where two colours meet belongs to the
// line that starts there.
void segment(QPainter& p, const QColor& c, QPoint a, QPoint b) {
    if (a == b) return;
    QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
    // Stepping back one pixel from b leaves the end point out. From (0,9) to (0,0) the step is
    // (0,-1), last is (0,1), and rows 1 to 9 are filled.
    QPoint last = b - step;
    // A QRect made from two points includes both and needs the top-left one first, hence the min
    // and max for lines running left or up.
    p.fillRect(QRect(QPoint(std::min(a.x(), last.x()), std::min(a.y(), last.y())),
                     QPoint(std::max(a.x(), last.x()), std::max(a.y(), last.y()))),
               c);
}

void line(QPainter& p, const QColor& c, int x0, int y0, int x1, int y1, int x2, int y2) {
    segment(p, c, QPoint(x0, y0), QPoint(x1, y1));
    segment(p, c, QPoint(x1, y1), QPoint(x2, y2));
}

// Rectangles that merely share an edge do not overlap, which lets placePopupRect set a popup flush
// against its anchor.
bool rectsOverlap(const TRect& a, const TRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TRect moved(const TRect& r, int32_t x, int32_t y) {
    return TRect{x, y, x + (r.x1 - r.x0), y + (r.y1 - r.y0)};
}

} // namespace

const TUIFontCandidate* uiFontCandidates(int32_t& count) {
    count = int32_t(std::size(candidates));
    return candidates;
}

bool fontExists(const QString& name, const QStringList& families) {
    for (const QString& f : families)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool fontExists(const QString& name, uint8_t charset) {
    // The glyphs the text code draws come from the font context; the
    // question is answered from its list, so a face offered is one it opens.
    return fontContext::faceExists(name.toStdString(), charset);
}

// On false the font is left untouched, so the caller's own choice stays in force.
bool chooseUIFont(QFont& font, const QStringList& families) {
    for (const TUIFontCandidate& c : candidates) {
        QString face = QString::fromUtf8(c.face);
        if (fontExists(face, families)) {
            font.setFamily(face);
            font.setPixelSize(c.pixelHeight);
            return true;
        }
    }
    return false;
}

// The families come from Qt's font database, while fontExists with a charset asks the font
// context, so the two can disagree about a face.
bool chooseUIFont(QFont& font, uint8_t charset) {
    return chooseUIFont(font, QFontDatabase::families(writingSystem(charset)));
}

void drawFrame3D(QPainter& canvas, const TRect& r, const QColor& topLeft, const QColor& bottomRight,
                 std::optional<QColor> fill) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    int32_t R = r.x1 - 1, B = r.y1 - 1;
    // The two strokes split the ring without overlap. In a 10 by 10 rectangle each paints 18 of
    // the 36 border pixels; the top-right and bottom-left corners go to the stroke that starts
    // there.
    line(canvas, topLeft, r.x0, B, r.x0, r.y0, R, r.y0);
    line(canvas, bottomRight, R, r.y0, R, B, r.x0, B);
    if (fill && r.x1 - r.x0 > 2 && r.y1 - r.y0 > 2)
        canvas.fillRect(QRect(r.x0 + 1, r.y0 + 1, r.x1 - r.x0 - 2, r.y1 - r.y0 - 2), *fill);
    canvas.restore();
}

void drawDoubleFrame3D(QPainter& canvas, const TRect& r, const QColor& outerTopLeft,
                       const QColor& innerTopLeft, const QColor& innerBottomRight,
                       const QColor& outerBottomRight, std::optional<QColor> fill) {
    // No fill is passed here, because the inner frame fills everything inside its own ring.
    drawFrame3D(canvas, r, outerTopLeft, outerBottomRight);
    drawFrame3D(canvas, TRect{r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, innerTopLeft, innerBottomRight, fill);
}

void drawSunkenFrame(QPainter& canvas, const TRect& r, std::optional<QColor> fill) {
    drawDoubleFrame3D(canvas, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_WINDOWFRAME),
                      sysColor(COLOR_WINDOWFRAME), sysColor(COLOR_BTNHIGHLIGHT), fill);
}

void drawRaisedFrame(QPainter& canvas, const TRect& r, std::optional<QColor> fill) {
    drawFrame3D(canvas, r, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_BTNSHADOW), fill);
}

// The size is that of the whole top-level window's frame, both sides added together, even when
// control is a child deep inside it. A null control leaves size unchanged.
bool getNonClientSize(TPoint& size, const QWidget* control) {
    if (!control) return false;
    const QWidget* w = control->window();
    QRect frame = w->frameGeometry(), client = w->geometry();
    size = TPoint{frame.width() - client.width(), frame.height() - client.height()};
    return true;
}

void getCursorPosInControl(const QWidget* control, TPoint& p) {
    QPoint q = QCursor::pos();
    // Going through the parent gives a position relative to the control's top-left corner; with no
    // control or no parent, p holds screen coordinates.
    if (control && control->parentWidget()) {
        q = control->parentWidget()->mapFromGlobal(q) - control->pos();
    }
    p = TPoint{q.x(), q.y()};
}

TRect monitorRectNear(const TPoint& p) {
    QPoint at(p.x, p.y);
    QScreen* best = QGuiApplication::screenAt(at);
    if (!best) {
        // The nearest screen by distance to its rectangle.
        int64_t bestDist = INT64_MAX;
        for (QScreen* s : QGuiApplication::screens()) {
            QRect g = s->geometry();
            // The distance is 0 while the point is within the screen's span. For a screen covering
            // 0 to 1919, x = 2000 gives 81. Squares are summed in 64 bits, and on a tie the
            // earlier screen stays.
            int64_t dx = std::max({g.left() - at.x(), 0, at.x() - g.right()});
            int64_t dy = std::max({g.top() - at.y(), 0, at.y() - g.bottom()});
            if (dx * dx + dy * dy < bestDist) bestDist = dx * dx + dy * dy, best = s;
        }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    if (!best) return TRect{0, 0, 0, 0};
    QRect g = best->geometry();
    return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// Returns true when r already lies inside the monitor, with a zero offset. On a monitor 1920 wide,
// r from 1800 to 2000 gives x = -80. The left and top edges are tested first, so they decide when
// both sides stick out.
bool calcMonitorOffset(TPoint& offset, const TRect& r, const TPoint& p) {
    TRect m = monitorRectNear(p);
    offset.x = r.x0 < m.x0 ? m.x0 - r.x0 : r.x1 > m.x1 ? m.x1 - r.x1 : 0;
    offset.y = r.y0 < m.y0 ? m.y0 - r.y0 : r.y1 > m.y1 ? m.y1 - r.y1 : 0;
    return offset.x == 0 && offset.y == 0;
}

// The monitor is the one near p, wherever r itself lies. An empty r is refused unchanged, but an
// oversized one is moved, keeps its size and still answers false.
bool fitRectToMonitor(TRect& r, const TPoint& p) {
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return false;
    TPoint off;
    if (calcMonitorOffset(off, r, p)) return true;
    r = moved(r, r.x0 + off.x, r.y0 + off.y);
    // A rectangle larger than the monitor cannot fit: it is aligned with the
    // monitor's top and left edges, where its title and first items show.
    TRect m = monitorRectNear(p);
    bool fits = true;
    if (r.y1 - r.y0 > m.y1 - m.y0) r = moved(r, r.x0, m.y0), fits = false;
    if (r.x1 - r.x0 > m.x1 - m.x0) r = moved(r, m.x0, r.y0), fits = false;
    return fits;
}

bool placePopupRect(TRect& r, const TPoint& p, const TRect& anchor) {
    if (!fitRectToMonitor(r, p)) return false;
    if (!rectsOverlap(r, anchor)) return true;
    int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Below, above, right, then left of the anchor. Each try changes one axis and keeps the other
    // as fitted. With a monitor 1080 high, an anchor at 1000 to 1020 and a popup 100 high fitted
    // to 980 to 1080, below would end at 1120, so above, 900 to 1000, is taken.
    const TRect tries[] = {moved(r, r.x0, anchor.y1), moved(r, r.x0, anchor.y0 - h),
                           moved(r, anchor.x1, r.y0), moved(r, anchor.x0 - w, r.y0)};
    TPoint off;
    for (const TRect& t : tries) {
        // A try is accepted only where it stands, without shifting, since a shift could cover the
        // anchor again. When all fail, r keeps the last one, left of the anchor.
        r = t;
        if (calcMonitorOffset(off, r, p)) return true;
    }
    return false;
}
