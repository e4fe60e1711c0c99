/*
 * Draws the tool bar pictures as shapes on a 24 x 24 grid and packs them into icons. toolBarIcon
 * checks the index and asks render for one pixmap per scale; render sets up a scaled painter and
 * hands it to draw, whose switch picks the picture. The helpers hold shapes that several pictures
 * share, and all but hookArrow leave their own pen and brush set, so code drawing after them
 * chooses its own. The case labels run from 0 to 20 and must stay in step with kToolBarIconCount.
 */
#include "app/toolBarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <cmath>

namespace {

const QColor kInk(40, 44, 52);
const QColor kPaper(250, 250, 246);
const QColor kAccent(36, 112, 204);
const QColor kWarm(214, 120, 36);
const QColor kRed(196, 48, 48);

// A stroke lies centred on its path: at the default width an outline at 3.5 covers 2.75 to 4.25.
// Shapes near the edge of the grid need that margin.
QPen inkPen(qreal w = 1.5, const QColor& c = kInk) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with its top right corner folded over.
void page(QPainter& p, const QRectF& r) {
    // The outline cuts the corner by this much and the polyline adds the flap's two inner edges.
    // For a right edge at 18.5 and a top at 2.5 the cut runs from (13.5, 2.5) to (18.5, 7.5).
    const qreal f = 5;
    QPainterPath s;
    s.moveTo(r.left(), r.top());
    s.lineTo(r.right() - f, r.top());
    s.lineTo(r.right(), r.top() + f);
    s.lineTo(r.right(), r.bottom());
    s.lineTo(r.left(), r.bottom());
    s.closeSubpath();
    p.setPen(inkPen());
    p.setBrush(kPaper);
    p.drawPath(s);
    p.drawPolyline(
        QPolygonF({{r.right() - f, r.top()}, {r.right() - f, r.top() + f}, {r.right(), r.top() + f}}));
}

void floppy(QPainter& p) {
    p.setPen(inkPen());
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(7, 3.5, 10, 6));
    p.drawRect(QRectF(6.5, 13, 11, 7.5));
}

// A turning arrow around the icon's middle, its head where the turn ends.
void turnArrow(QPainter& p, bool clockwise) {
    const QPointF c(12, 11);
    const qreal r = 7;
    const qreal startDeg = clockwise ? 200 : -20, spanDeg = clockwise ? -220 : 220;
    p.setPen(inkPen(2, kAccent));
    p.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, positive spans running anticlockwise. The
    // clockwise turn starts at 200 * 16 = 3200 and spans -3520, so it ends at -20 degrees.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(startDeg * 16), int(spanDeg * 16));
    // Angles count anticlockwise on a screen whose y grows downwards.
    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    // The sine is subtracted because y grows downwards: the clockwise end at -20 degrees lands
    // near (18.6, 13.4), at the lower right.
    const QPointF tip = c + QPointF(r * std::cos(end), -r * std::sin(end));
    const qreal s = clockwise ? -1 : 1;
    const QPointF dir(-std::sin(end) * s, -std::cos(end) * s); // the way the arc goes on
    const QPointF side(-dir.y(), dir.x());
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The head reaches 4.5 ahead of the arc's end and 1.5 behind it, which covers the round cap of
    // the stroke.
    p.drawPolygon(QPolygonF({tip + dir * 4.5, tip - dir * 1.5 + side * 4, tip - dir * 1.5 - side * 4}));
}

// The undo and redo arrow: a hook that points back or forward.
void hookArrow(QPainter& p, bool back) {
    p.save();
    if (!back) {
        // Together these map x to 24 - x, so the tip at 3 moves to 21. The save and restore keep
        // the mirroring away from later drawing.
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    QPainterPath s;
    s.moveTo(7, 9);
    s.lineTo(14, 9);
    s.cubicTo(22, 9, 22, 19, 14, 19);
    s.lineTo(9, 19);
    p.setPen(inkPen(2.2, kAccent));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPolygon(QPolygonF({{3, 9}, {9, 4}, {9, 14}}));
    p.restore();
}

// A positive sign gives a plus, a negative one a minus and 0 an empty lens. The handle goes first
// so that the filled lens covers its inner end.
void magnifier(QPainter& p, int sign) {
    p.setPen(inkPen(2.5, kInk));
    p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    p.setPen(inkPen(1.8));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.setPen(inkPen(1.8, kAccent));
    if (sign != 0) p.drawLine(QPointF(7, 10), QPointF(13, 10));
    if (sign > 0) p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

// The marching-ants frame of a selection.
void antsFrame(QPainter& p, const QRectF& r) {
    QPen dash(kInk, 1.2, Qt::DashLine);
    // Dash lengths count in pen widths, so 2 means 2.4 units here.
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void draw(QPainter& p, int index) {
    switch (index) {
    case 0: // new
        page(p, QRectF(5.5, 2.5, 13, 19));
        p.setPen(inkPen(1.8, kWarm));
        p.drawLine(QPointF(15, 15), QPointF(21, 15));
        p.drawLine(QPointF(18, 12), QPointF(18, 18));
        break;
    case 1: { // open
        p.setPen(inkPen());
        p.setBrush(kWarm.lighter(130));
        p.drawPolygon(QPolygonF({{2.5, 6.5}, {9, 6.5}, {11, 8.5}, {19.5, 8.5}, {19.5, 19.5}, {2.5, 19.5}}));
        // The front is drawn over the back and shares its two bottom corners; only its top edge
        // leans out to the right.
        p.setBrush(kWarm);
        p.drawPolygon(QPolygonF({{5.5, 11.5}, {22, 11.5}, {19.5, 19.5}, {2.5, 19.5}}));
        break;
    }
    case 2: // save
        floppy(p);
        break;
    case 3: // save the events: a disk with a play mark
        floppy(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF({{9.5, 14}, {9.5, 20}, {15, 17}}));
        break;
    case 4: // undo
    case 5: // redo
        hookArrow(p, index == 4);
        break;
    case 6: // copy
        page(p, QRectF(3.5, 2.5, 11, 14));
        // Drawn second, this filled sheet hides the part of the first one it overlaps.
        page(p, QRectF(9.5, 7.5, 11, 14));
        break;
    case 7: // paste
        p.setPen(inkPen());
        p.setBrush(kWarm.lighter(120));
        p.drawRoundedRect(QRectF(3.5, 4.5, 14, 17), 1.5, 1.5);
        p.setBrush(kInk);
        p.drawRect(QRectF(7.5, 2.5, 6, 3.5));
        page(p, QRectF(10.5, 9.5, 10, 12));
        break;
    case 8: // cut
        p.setPen(inkPen(1.6));
        p.drawLine(QPointF(7, 3), QPointF(15.5, 15));
        p.drawLine(QPointF(17, 3), QPointF(8.5, 15));
        p.setBrush(Qt::NoBrush);
        p.setPen(inkPen(1.8, kRed));
        p.drawEllipse(QPointF(7, 18), 3, 3);
        p.drawEllipse(QPointF(17, 18), 3, 3);
        break;
    case 9: { // fill: a tipped bucket pouring
        p.setPen(inkPen());
        p.setBrush(kPaper);
        p.save();
        // Moving the origin first makes the square, centred on (0, 0), turn about its own middle.
        // The restore comes before the drop and the puddle, which use plain grid coordinates.
        p.translate(11, 12);
        p.rotate(-35);
        p.drawRect(QRectF(-5, -5, 10, 10));
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        QPainterPath drop;
        drop.moveTo(19, 10);
        drop.cubicTo(22, 15, 22, 18, 19, 18);
        drop.cubicTo(16, 18, 16, 15, 19, 10);
        p.drawPath(drop);
        p.drawRect(QRectF(3, 19, 18, 2.5));
        break;
    }
    case 10: // delete: an eraser
        p.save();
        p.translate(12, 12);
        p.rotate(-40);
        p.setPen(inkPen());
        p.setBrush(kPaper);
        // The two parts meet at x = 1 and together span -8 to 8, so the eraser turns about its
        // centre.
        p.drawRect(QRectF(-8, -4, 9, 8));
        p.setBrush(kRed);
        p.drawRect(QRectF(1, -4, 7, 8));
        p.restore();
        p.setPen(inkPen(1.2));
        p.drawLine(QPointF(4, 21), QPointF(20, 21));
        break;
    case 11: // free transform: a slanted frame with handles
        p.setPen(inkPen(1.2, kAccent));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({{6, 4}, {20, 6}, {18, 20}, {4, 18}}));
        p.setPen(inkPen(1));
        p.setBrush(kPaper);
        // These are the corners of the polygon above; change both lists together.
        for (const QPointF& c : {QPointF(6, 4), QPointF(20, 6), QPointF(18, 20), QPointF(4, 18)})
            p.drawRect(QRectF(c.x() - 2, c.y() - 2, 4, 4));
        break;
    case 12: // select all
        p.setPen(Qt::NoPen);
        // The tint goes down before the frame, which has no fill and leaves it visible.
        p.setBrush(kAccent.lighter(170));
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        antsFrame(p, QRectF(3.5, 3.5, 17, 17));
        break;
    case 13: // deselect
        antsFrame(p, QRectF(3.5, 3.5, 17, 17));
        p.setPen(inkPen(2, kRed));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
        break;
    case 14: // invert the selection: the outside filled around a hole
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent.lighter(150));
        {
            QPainterPath s;
            // A painter path fills by the odd-even rule unless told otherwise, so the circle
            // inside the square stays an unpainted hole.
            s.addRect(QRectF(3.5, 3.5, 17, 17));
            s.addEllipse(QPointF(12, 12), 5, 5);
            p.drawPath(s);
        }
        antsFrame(p, QRectF(3.5, 3.5, 17, 17));
        p.setPen(inkPen(1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 5, 5);
        break;
    case 15: // zoom in
        magnifier(p, 1);
        break;
    case 16: // zoom out
        magnifier(p, -1);
        break;
    case 17: // reset the view: a frame with its middle marked
        p.setPen(inkPen(1.4));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 5.5, 15, 13));
        p.setPen(inkPen(1.4, kAccent));
        p.drawLine(QPointF(12, 2), QPointF(12, 22));
        p.drawLine(QPointF(1, 12), QPointF(23, 12));
        break;
    case 18: // turn the view left
        turnArrow(p, false);
        break;
    case 19: // turn the view right
        turnArrow(p, true);
        break;
    case 20: // view angle back to 0: an upright needle in a dial
        p.setPen(inkPen(1.4));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF({{12, 4.5}, {14.5, 12}, {9.5, 12}}));
        p.setBrush(kInk);
        // Both halves of the needle share the base at y = 12 and reach 7.5 from the centre, inside
        // the dial's radius of 8.5.
        p.drawPolygon(QPolygonF({{12, 19.5}, {14.5, 12}, {9.5, 12}}));
        break;
    default:
        break;
    }
}

QPixmap render(int index, int scale) {
    QPixmap pm(24 * scale, 24 * scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p, index);
    p.end();
    // Set only after painting: a painter opened on a pixmap that already had the ratio would scale
    // by it too, and the picture would come out twice enlarged.
    pm.setDevicePixelRatio(scale);
    return pm;
}

} // namespace

QIcon toolBarIcon(int index) {
    if (index < 0 || index >= kToolBarIconCount) return QIcon();
    QIcon icon;
    icon.addPixmap(render(index, 1));
    // This one has 48 x 48 pixels at ratio 2, so it still measures 24 x 24 logical pixels and
    // serves high-density screens.
    icon.addPixmap(render(index, 2));
    return icon;
}
