// The built-in glyph strip, drawn by the program at first use: ink in black
// over white paper on a transparent cell, stored the way the glyph manager
// reads it (green = ink inverted, red = coverage). The pictures are simple
// line drawings of our own; only the layout and channel meaning matter to
// the manager.
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "controls/GlyphMngr.h"

namespace {

// Black and white are enough here: drawStrip keeps only the grey level and coverage of a pixel,
// and the glyph manager puts in the real colours later.
const QColor ink(0, 0, 0), paper(255, 255, 255);

// Coordinates are pixels local to one glyph, since drawStrip has moved the origin to the cell's
// corner. The helpers leave their pen and brush set on the shared painter, so code that draws
// through p directly inherits whatever the previous helper chose.
struct Cell {
    QPainter& p;

    void pen(qreal w = 1.5) { p.setPen(QPen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }
    // Changes the pen only. The brush of the previous helper stays, so a caller that wants an
    // empty dashed frame has to clear the brush itself.
    void dashed() { p.setPen(QPen(ink, 1.2, Qt::DashLine, Qt::FlatCap)); }
    void line(qreal x0, qreal y0, qreal x1, qreal y1, qreal w = 1.5) {
        pen(w);
        p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
    }
    // An unfilled polygon is painted with paper, not left open, so it hides what lies under it.
    // Parts that overlap must therefore be drawn from back to front.
    void poly(std::initializer_list<QPointF> pts, bool filled, bool outline = true) {
        QPolygonF poly(pts);
        p.setBrush(filled ? ink : paper);
        if (outline)
            pen();
        else
            p.setPen(Qt::NoPen);
        p.drawPolygon(poly);
    }
    // Callers mostly put edges on half pixels to centre the pen on a pixel column: an edge at x =
    // 2.5 with the 1.5 pen inks 1.75 to 3.25, which is all of column 2 and a quarter of each
    // neighbour.
    void rect(qreal x, qreal y, qreal w, qreal h, bool filled) {
        pen();
        p.setBrush(filled ? ink : paper);
        p.drawRect(QRectF(x, y, w, h));
    }
    void ellipse(qreal cx, qreal cy, qreal rx, qreal ry, bool filled) {
        pen();
        p.setBrush(filled ? ink : paper);
        p.drawEllipse(QPointF(cx, cy), rx, ry);
    }
    // Unlike poly, rect and ellipse, an unfilled path gets no brush at all, so its inside stays
    // transparent and open curves are not closed off by a white area.
    void path(const QPainterPath& path, bool filled) {
        pen();
        p.setBrush(filled ? QBrush(ink) : Qt::NoBrush);
        p.drawPath(path);
    }
    // A digit of seven segments in the lower right corner: the engine
    // generation of a brush tool.
    void digit(int d) {
        // Bit i of an entry switches on seg[i] below, so the order of the segments and the bits
        // must change together. d has to be 0 to 9, as it indexes the table directly.
        static const uint8_t segs[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const qreal x = 18, y = 15, w = 4, h = 3.5;
        // The digit spans x 18 to 22 and y 15 to 22, two squares of height 3.5 stacked. The
        // segments run top, upper right, lower right, bottom, lower left, upper left, middle.
        const QLineF seg[7] = {{x, y, x + w, y},
                               {x + w, y, x + w, y + h},
                               {x + w, y + h, x + w, y + 2 * h},
                               {x, y + 2 * h, x + w, y + 2 * h},
                               {x, y + h, x, y + 2 * h},
                               {x, y, x, y + h},
                               {x, y + h, x + w, y + h}};
        p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::SquareCap));
        for (int i = 0; i < 7; ++i)
            if (segs[d] & (1 << i)) p.drawLine(seg[i]);
    }
    void check() { line(13, 18, 16, 21, 2), line(16, 21, 22, 13, 2); }
    void cross() { line(14, 14, 21, 21, 2), line(21, 14, 14, 21, 2); }
    // The head is a triangle with its tip on the end point and two corners 4 pixels back, 0.5
    // radians to either side of the shaft. For a shaft from (3, 12) to (21, 12) the angle is 0 and
    // the corners fall near (17.5, 13.9) and (17.5, 10.1).
    void arrow(qreal x0, qreal y0, qreal x1, qreal y1) {
        line(x0, y0, x1, y1);
        const qreal a = std::atan2(y1 - y0, x1 - x0), s = 4;
        poly({QPointF(x1, y1), QPointF(x1 - s * std::cos(a - 0.5), y1 - s * std::sin(a - 0.5)),
              QPointF(x1 - s * std::cos(a + 0.5), y1 - s * std::sin(a + 0.5))},
             true);
    }
    void magnifier() {
        ellipse(10, 10, 6, 6, false);
        // The lens centre is (10, 10) with radius 6; the handle starts about 6.4 away from it, on
        // the rim, so it does not run into the lens where the zoom signs go.
        line(14.5, 14.5, 21, 21, 3);
    }

    // Tools.
    void pencil() {
        poly({{5, 15}, {15, 5}, {19, 9}, {9, 19}}, false);
        poly({{5, 15}, {9, 19}, {3, 21}}, true);
    }
    void eraser() {
        poly({{3, 14}, {11, 6}, {18, 13}, {10, 21}}, false);
        // (7, 10) and (14, 17) are the midpoints of the long sides, so exactly the lower half is
        // inked. It must follow the paper body, which would otherwise cover it.
        poly({{3, 14}, {7, 10}, {14, 17}, {10, 21}}, true);
    }
    void brush() {
        line(20, 3, 12, 11, 2.5);
        QPainterPath tip;
        tip.moveTo(12, 11);
        tip.cubicTo(7, 12, 5, 17, 3, 21);
        tip.cubicTo(8, 20, 12, 17, 13, 12);
        // The outline ends at (13, 12), not where it began; filling closes the small gap at the
        // handle by itself.
        path(tip, true);
    }
    void airbrush() {
        rect(9, 4, 6, 11, false);
        poly({{9, 15}, {15, 15}, {12, 19}}, true);
        // The 1.5 pen adds 0.75 around each dot, so a radius of 0.8 shows as about 1.55.
        for (QPointF d : {QPointF(5, 20), QPointF(12, 22), QPointF(19, 20), QPointF(8, 22), QPointF(16, 22)})
            ellipse(d.x(), d.y(), 0.8, 0.8, true);
    }
    void drop(bool filled) {
        QPainterPath d;
        d.moveTo(12, 3);
        d.cubicTo(16, 9, 19, 12, 19, 15);
        // Half circle in the box 5 to 19 by 8 to 22. Angle 0 is its right end (19, 15), where the
        // curve before it stopped, and the negative sweep runs clockwise through the bottom to (5,
        // 15), where the next curve starts.
        d.arcTo(5, 8, 14, 14, 0, -180);
        d.cubicTo(5, 12, 8, 9, 12, 3);
        path(d, filled);
    }
    void finger() {
        QPainterPath f;
        f.addRoundedRect(QRectF(8, 3, 8, 19), 4, 4);
        path(f, false);
        line(10, 7, 14, 7, 1.2);
    }
    void spread() {
        brush();
        line(4, 6, 9, 6, 1), line(3, 10, 8, 10, 1);
    }
    void flame() {
        QPainterPath f;
        f.moveTo(12, 2);
        f.cubicTo(20, 10, 19, 21, 12, 22);
        f.cubicTo(5, 21, 4, 12, 9, 8);
        f.cubicTo(9, 12, 11, 13, 12, 2);
        path(f, true);
    }
    void lollipop() {
        ellipse(9, 9, 6, 6, false);
        line(13, 13, 21, 21, 2);
    }
    // Figures.
    void curve(bool closed) {
        QPainterPath c;
        c.moveTo(3, 18);
        c.cubicTo(7, 2, 15, 24, 21, 5);
        if (closed) c.cubicTo(18, 20, 8, 22, 3, 18);
        // A closed curve is filled as well; an open one is stroked only, since a brush would fill
        // the area between the curve and its chord.
        path(c, closed);
    }
    QPolygonF polygonShape() const { return QPolygonF({{4, 19}, {7, 5}, {15, 3}, {21, 12}, {14, 21}}); }
    // kind 0 is a rectangle, 1 an ellipse, 2 a polygon and anything else a lasso. Fill and dashed
    // outline are independent, so the draw, fill and select tools share the same outlines.
    void shape(int kind, bool filled, bool selection) {
        if (selection)
            dashed();
        else
            pen();
        p.setBrush(filled ? QBrush(ink) : Qt::NoBrush);
        switch (kind) {
        case 0:
            p.drawRect(QRectF(3.5, 5.5, 17, 13));
            break;
        case 1:
            p.drawEllipse(QPointF(12, 12), 9, 7);
            break;
        case 2:
            p.drawPolygon(polygonShape());
            break;
        default: {
            QPainterPath lasso;
            lasso.moveTo(5, 14);
            lasso.cubicTo(2, 4, 20, 1, 20, 10);
            lasso.cubicTo(20, 19, 8, 20, 5, 14);
            p.drawPath(lasso);
        }
        }
    }
    void letterA(bool boxed) {
        QPainterPath a;
        a.moveTo(5, 20), a.lineTo(12, 3), a.lineTo(19, 20);
        a.moveTo(8, 14), a.lineTo(16, 14);
        // Flat caps and mitred joins keep the apex and feet sharp, where the round pen of the
        // other helpers would blunt them.
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(a);
        if (boxed) {
            // The brush is still empty from the letter, so the dashed frame does not paint over
            // it.
            dashed();
            p.drawRect(QRectF(1.5, 1.5, 21, 21));
        }
    }
    // kind picks both the grey sequence and the form of the six steps: 0 linear, 1 radial, 2
    // circular, 3 return, 4 repeat, and otherwise bars of shrinking height.
    void gradientBox(int kind) {
        // Stripes of falling ink stand for the gradient kinds.
        rect(2.5, 4.5, 19, 15, false);
        for (int i = 0; i < 6; ++i) {
            // The return gradient runs out and back, the repeating one twice.
            qreal shade = kind == 3 ? std::abs(i - 2.5) / 2.5 : kind == 4 ? (i % 3) / 2.0 : i / 5.0;
            p.setPen(Qt::NoPen);
            // A shade of 0 is full ink and 1 is paper. Over the six steps kind 3 gives 1, 0.6,
            // 0.2, 0.2, 0.6, 1 and kind 4 gives 0, 0.5, 1, 0, 0.5, 1, while the others climb
            // evenly from 0 to 1; all stay in the range fromRgbF accepts.
            p.setBrush(QColor::fromRgbF(shade, shade, shade));
            switch (kind) {
            case 0:
                // Six stripes of width 3 fill x 3 to 21, just inside the frame.
                p.drawRect(QRectF(3 + i * 3, 5, 3, 14));
                break; // linear
            case 1:
                // The radius falls from 7 to 2, so the largest disc comes first and each later one
                // leaves a ring of it visible.
                p.drawEllipse(QPointF(12, 12), 7 - i, 7 - i);
                break; // radial
            case 2:
                // Pie angles count in sixteenths of a degree: 960 is 60 degrees, and six slices
                // close the circle.
                p.drawPie(QRectF(5, 5, 14, 14), i * 960, 960);
                break; // circular
            case 3:
                p.drawRect(QRectF(3 + i * 3, 5, 3, 14));
                break; // return
            case 4:
                p.drawRect(QRectF(3 + i * 3, 5, 3, 14));
                break; // repeat
            default:
                // Top and height move by the same amount, so the bars keep a common foot at y = 19
                // while their tops drop from 5 to 10.
                p.drawRect(QRectF(3 + i * 3, 5 + i, 3, 14 - i));
                break;
            }
        }
    }
    void dots() {
        rect(2.5, 4.5, 19, 15, false);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) ellipse(6 + x * 4, 8 + y * 4, 1, 1, true);
    }
    void ruler() {
        rect(2.5, 8.5, 19, 7, false);
        // Ticks stand at x 5, 9, 13, 17 and 21; the even ones reach down to 13 and the odd ones to
        // 11, like whole and half marks.
        for (int i = 0; i < 5; ++i) line(5 + i * 4, 9, 5 + i * 4, i % 2 ? 11 : 13, 1);
    }
    void page(bool plus) {
        poly({{5, 2}, {15, 2}, {19, 6}, {19, 22}, {5, 22}}, false);
        if (plus) line(12, 9, 12, 17, 2), line(8, 13, 16, 13, 2);
    }
    void lock() {
        QPainterPath shackle;
        // The arc starts at the left end (8, 7) and sweeps clockwise over the top to (16, 7),
        // joining the two legs without an extra line.
        shackle.moveTo(8, 11), shackle.lineTo(8, 7), shackle.arcTo(8, 3, 8, 8, 180, -180),
            shackle.lineTo(16, 11);
        path(shackle, false);
        // The body follows the shackle so that it covers the ends of the legs at y = 11.
        rect(5.5, 10.5, 13, 10, true);
    }
};

// Draws glyph k into the current cell, layering simple parts where later calls paint over earlier
// ones. The digits, checks, crosses and dots therefore come after the picture they mark.
void drawGlyph(Cell& c, int32_t k) {
    switch (k) {
    case ogPencil5:
        c.pencil(), c.digit(5);
        break;
    case ogPencil4:
        c.pencil(), c.digit(4);
        break;
    case ogPencil1:
        c.pencil(), c.digit(1);
        break;
    case ogEraser5:
        c.eraser(), c.digit(5);
        break;
    case ogSeedEraser:
        c.eraser(), c.ellipse(19, 5, 2.5, 2.5, true);
        break;
    case ogEraser4:
        c.eraser(), c.digit(4);
        break;
    case ogEraser1:
        c.eraser(), c.digit(1);
        break;
    case ogWaterColor5:
        c.brush(), c.digit(5);
        break;
    case ogWaterColor4:
        c.brush(), c.digit(4);
        break;
    case ogWaterColor1:
        c.brush(), c.digit(1);
        break;
    case ogAirBrush5:
        c.airbrush(), c.digit(5);
        break;
    case ogAirBrush4:
        c.airbrush(), c.digit(4);
        break;
    case ogAirBrush1:
        c.airbrush(), c.digit(1);
        break;
    case ogBlur4:
        c.drop(false), c.digit(4);
        break;
    case ogBlur1:
        c.drop(false), c.digit(1);
        break;
    case ogFingertip4:
        c.finger(), c.digit(4);
        break;
    case ogFingertip1:
        c.finger(), c.digit(1);
        break;
    case ogSpread4:
        c.spread(), c.digit(4);
        break;
    case ogBurn4:
        c.flame(), c.digit(4);
        break;
    case ogBurn1:
        c.flame(), c.digit(1);
        break;
    case ogDodge4:
        c.lollipop(), c.digit(4);
        break;
    case ogDodge1:
        c.lollipop(), c.digit(1);
        break;
    case ogDrawLocus:
        c.curve(false);
        break;
    case ogDrawLine:
        c.line(4, 20, 20, 4, 2);
        break;
    case ogDrawCurve: {
        QPainterPath q;
        // The control point lies above the cell, but the curve goes only part of the way to it:
        // its top is at 0.25 * 20 + 0.5 * -4 + 0.25 * 20 = 8.
        q.moveTo(3, 20), q.quadTo(12, -4, 21, 20);
        c.path(q, false);
        break;
    }
    case ogDrawMultiLine: {
        QPainterPath m;
        m.moveTo(3, 20), m.lineTo(8, 6), m.lineTo(15, 17), m.lineTo(21, 4);
        c.path(m, false);
        break;
    }
    case ogDrawRectangle:
        c.shape(0, false, false);
        break;
    case ogDrawEllipse:
        c.shape(1, false, false);
        break;
    case ogDrawPolygon:
        c.shape(2, false, false);
        break;
    case ogFillRectangle:
        c.shape(0, true, false);
        break;
    case ogFillEllipse:
        c.shape(1, true, false);
        break;
    case ogFillPolygon:
        c.shape(2, true, false);
        break;
    case ogFillLasso:
        c.shape(3, true, false);
        break;
    case ogSeedFill:
        c.poly({{4, 10}, {12, 4}, {19, 11}, {11, 19}}, false);
        // The solid drop goes on top of the paper shape, which would hide it in the other order.
        c.drop(true);
        break;
    case ogGradient:
        c.gradientBox(0), c.arrow(4, 20, 20, 8);
        break;
    case ogSelectRectangle:
        c.shape(0, false, true);
        break;
    case ogSelectEllipse:
        c.shape(1, false, true);
        break;
    case ogSelectPolygon:
        c.shape(2, false, true);
        break;
    case ogSelectLasso:
        c.shape(3, false, true);
        break;
    case ogMagicWand:
        c.line(3, 21, 14, 10, 2.5);
        c.poly({{18, 2},
                {19.5, 5.5},
                {23, 6},
                {20.5, 8.5},
                {21, 12},
                {18, 10},
                {15, 12},
                {15.5, 8.5},
                {13, 6},
                {16.5, 5.5}},
               true);
        break;
    case ogMoveLayerWithSelection:
        // The dashed frame is laid down first, then the fall through adds the same four arrows as
        // the plain move glyph.
        c.shape(0, false, true);
        [[fallthrough]];
    case ogMoveLayer:
        c.arrow(12, 12, 12, 2), c.arrow(12, 12, 12, 22), c.arrow(12, 12, 2, 12), c.arrow(12, 12, 22, 12);
        break;
    case ogFillText:
        c.letterA(false);
        break;
    case ogSelectText:
        c.letterA(true);
        break;
    case ogCrop: {
        QPainterPath m;
        m.moveTo(6, 2), m.lineTo(6, 18), m.lineTo(22, 18);
        m.moveTo(2, 6), m.lineTo(18, 6), m.lineTo(18, 22);
        c.path(m, false);
        break;
    }
    case ogSpuit:
        c.line(4, 20, 14, 10, 2);
        c.ellipse(17, 7, 4, 4, true);
        break;
    case ogGrabber: {
        QPainterPath h;
        h.addRoundedRect(QRectF(5, 9, 14, 12), 4, 4);
        // The fingers start at x 6, 9.3, 12.6 and 15.9 and the last ends at 18.5, within the
        // palm's 5 to 19. They reach down to y = 12, into the palm that begins at 9.
        for (int i = 0; i < 4; ++i) h.addRoundedRect(QRectF(6 + i * 3.3, 3, 2.6, 9), 1.3, 1.3);
        c.path(h, false);
        break;
    }
    case ogDegree: {
        QPainterPath a;
        // arcMoveTo puts the pen at the start of the arc; without it arcTo would first draw a line
        // from the origin of the cell.
        a.arcMoveTo(4, 4, 16, 16, 200), a.arcTo(4, 4, 16, 16, 200, -250);
        c.path(a, false);
        c.arrow(17, 6, 19, 9);
        break;
    }
    case ogZoom:
        c.magnifier();
        break;
    case ogDensity:
        c.ellipse(12, 12, 8, 8, false);
        // Reuses the pen left by ellipse and changes only the brush. From 90 degrees, a
        // counterclockwise span of 180 fills the left half.
        c.p.setBrush(ink), c.p.drawPie(QRectF(4, 4, 16, 16), 90 * 16, 180 * 16);
        break;
    case ogCreate:
        c.page(true);
        break;
    case ogDelete:
        c.rect(6.5, 7.5, 11, 14, false), c.line(4, 6, 20, 6, 2), c.line(10, 3, 14, 3, 2);
        c.line(10, 10, 10, 19, 1), c.line(14, 10, 14, 19, 1);
        break;
    case ogSave:
        c.rect(3.5, 3.5, 17, 17, false), c.rect(7.5, 3.5, 9, 6, true), c.rect(6.5, 13.5, 11, 7, false);
        break;
    case ogAntiAlias: {
        QPainterPath s;
        s.moveTo(3, 21), s.lineTo(3, 17), s.lineTo(7, 17), s.lineTo(7, 13), s.lineTo(11, 13), s.lineTo(11, 9);
        c.path(s, false);
        c.line(12, 21, 21, 4, 2);
        break;
    }
    case ogBrushSpace:
        // The centres are 5.3 apart and each dot is about 5.9 wide with its outline, so neighbours
        // just touch and read as a chain.
        for (int i = 0; i < 4; ++i) c.ellipse(4 + i * 5.3, 12, 2.2, 2.2, true);
        break;
    case ogPrsDensity:
    case ogPrsRadius: {
        QPainterPath cv;
        cv.moveTo(3, 21), cv.quadTo(13, 20, 21, 3);
        c.path(cv, false);
        // The two pressure glyphs share the curve and differ only in the dot, solid for density
        // and hollow for radius.
        if (k == ogPrsDensity)
            c.ellipse(7, 7, 4, 4, true);
        else
            c.ellipse(7, 7, 4, 4, false);
        break;
    }
    case ogNibRadius:
        c.ellipse(12, 12, 9, 9, false), c.line(12, 12, 21, 12, 1.5);
        break;
    case ogNibMinRadius:
        c.ellipse(12, 12, 9, 9, false), c.ellipse(12, 12, 4, 4, true);
        break;
    case ogGradNone:
        c.gradientBox(0), c.line(14, 19, 21, 19, 2);
        break;
    case ogGradUse:
        c.gradientBox(0), c.check();
        break;
    case ogGradUnUse:
        c.gradientBox(0), c.cross();
        break;
    case ogToneNone:
        c.dots();
        break;
    case ogToneUse:
        c.dots(), c.check();
        break;
    case ogToneUnUse:
        c.dots(), c.cross();
        break;
    case ogGradLinear:
        c.gradientBox(0);
        break;
    case ogGradRadial:
        c.gradientBox(1);
        break;
    case ogGradCircular:
        c.gradientBox(2);
        break;
    case ogGradReturn:
        c.gradientBox(3);
        break;
    case ogGradRepeat:
        c.gradientBox(4);
        break;
    case ogGradInfinity:
        c.gradientBox(5);
        break;
    case ogGradRemind:
        c.gradientBox(0), c.ellipse(19, 19, 3, 3, true);
        break;
    case ogZoomIn:
        c.magnifier(), c.line(7, 10, 13, 10, 1.5), c.line(10, 7, 10, 13, 1.5);
        break;
    case ogZoomOut:
        c.magnifier(), c.line(7, 10, 13, 10, 1.5);
        break;
    case ogDisplayGrid:
        for (int i = 0; i < 4; ++i)
            c.line(3 + i * 6, 3, 3 + i * 6, 21, 1), c.line(3, 3 + i * 6, 21, 3 + i * 6, 1);
        break;
    case ogColSampAreaS:
        c.rect(6.5, 6.5, 11, 11, false), c.ellipse(12, 12, 1.5, 1.5, true);
        break;
    case ogColSampCircleA:
        c.ellipse(12, 12, 9, 9, false), c.ellipse(12, 12, 1.5, 1.5, true);
        break;
    case ogColSampCircleS:
        c.ellipse(12, 12, 5, 5, false), c.ellipse(12, 12, 1.5, 1.5, true);
        break;
    case ogColSampSlider:
        c.line(3, 12, 21, 12, 1.5), c.poly({{12, 8}, {16, 16}, {8, 16}}, true);
        break;
    case ogFlat: {
        QPainterPath f;
        f.moveTo(3, 6), f.lineTo(10, 6), f.quadTo(16, 6, 21, 20);
        c.path(f, false);
        break;
    }
    case ogAdd: {
        QPainterPath a;
        a.moveTo(3, 4), a.quadTo(10, 18, 21, 16);
        c.path(a, false);
        c.line(3, 21, 21, 21, 1);
        break;
    }
    case ogOffsetX:
        c.arrow(3, 12, 21, 12);
        break;
    case ogOffsetY:
        c.arrow(12, 21, 12, 3);
        break;
    case ogInvert:
        c.ellipse(12, 12, 9, 9, false);
        // Starting at -90 degrees, the same half turn fills the right side, the mirror of the
        // density glyph.
        c.p.setBrush(ink), c.p.drawPie(QRectF(3, 3, 18, 18), -90 * 16, 180 * 16);
        break;
    case ogProtectAlpha:
        // Inks the five squares of a 3 by 3 board whose x + y is even. The lock comes afterwards,
        // and its open shackle lets the board show through.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                if ((x + y) % 2 == 0) c.rect(2.5 + x * 5, 2.5 + y * 5, 5, 5, true);
        c.lock();
        break;
    case ogExtend:
        c.arrow(12, 12, 3, 3), c.arrow(12, 12, 21, 21), c.arrow(12, 12, 21, 3), c.arrow(12, 12, 3, 21);
        break;
    case ogSet:
        c.line(4, 12, 10, 19, 2.5), c.line(10, 19, 20, 5, 2.5);
        break;
    case ogEventLock:
        c.lock();
        break;
    case ogPlay:
        c.poly({{6, 4}, {19, 12}, {6, 20}}, true);
        break;
    case ogPause:
        c.rect(6.5, 4.5, 4, 15, true), c.rect(13.5, 4.5, 4, 15, true);
        break;
    case ogStep:
        c.poly({{5, 4}, {15, 12}, {5, 20}}, true), c.rect(16.5, 4.5, 3, 15, true);
        break;
    case ogStop:
        c.rect(5.5, 5.5, 13, 13, true);
        break;
    case ogMenu:
        c.line(4, 6, 20, 6, 2), c.line(4, 11, 20, 11, 2);
        c.poly({{7, 15}, {17, 15}, {12, 21}}, true);
        break;
    case ogOptDat:
        c.page(false), c.line(8, 10, 16, 10, 1), c.line(8, 14, 16, 14, 1), c.line(8, 18, 14, 18, 1);
        break;
    case ogOptScale:
        c.ruler();
        break;
    case ogOptScaleFix:
        c.ruler(), c.ellipse(12, 4, 2.5, 2.5, true), c.line(12, 4, 12, 10, 1.5);
        break;
    case ogOptDst:
        c.ellipse(12, 12, 9, 9, false), c.ellipse(12, 12, 5, 5, false), c.ellipse(12, 12, 1.5, 1.5, true);
        break;
    case ogRuler:
        // Turns the ruler 45 degrees counterclockwise about (12, 12), which is also its own
        // centre, so it stays in the middle of the cell. The changed transform lasts until
        // drawStrip restores the painter.
        c.p.translate(12, 12), c.p.rotate(-45), c.p.translate(-12, -12), c.ruler();
        break;
    case ogSelectBrush:
        // The brush tip leaves an ink brush behind; without clearing it the frame would be a solid
        // black square.
        c.brush(), c.dashed(), c.p.setBrush(Qt::NoBrush), c.p.drawRect(QRectF(1.5, 1.5, 21, 21));
        break;
    case ogSelectEraser:
        c.eraser(), c.dashed(), c.p.setBrush(Qt::NoBrush), c.p.drawRect(QRectF(1.5, 1.5, 21, 21));
        break;
    case ogFlipHorizontal:
        // The two triangles mirror each other about x = 12, as 11 pairs with 13 and 2 with 22.
        c.poly({{11, 4}, {11, 20}, {2, 20}}, true);
        c.poly({{13, 4}, {13, 20}, {22, 20}}, false);
        break;
    case ogLayerClipping: {
        QPainterPath m;
        m.moveTo(18, 3), m.lineTo(18, 12), m.lineTo(8, 12);
        c.path(m, false);
        c.arrow(18, 12, 5, 12);
        c.line(3, 18, 21, 18, 2);
        break;
    }
    // A kind with no picture leaves its cell transparent, which the manager turns into an
    // invisible glyph.
    default:
        break;
    }
}

// Paints one column of cells, glyph k at row k * GLYPH_SIZE, then recodes the picture into the
// channels SetGlyphs reads. The cell order is the numeric order of the glyph types, which the
// lookup relies on.
QImage drawStrip() {
    QImage art(GLYPH_SIZE, GLYPH_SIZE * GLYPH_COUNT, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the cells paint only part of their area.
    art.fill(Qt::transparent);
    {
        // The painter lives only in this block, so the drawing is finished before art is
        // converted.
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        for (int32_t k = 0; k < GLYPH_COUNT; ++k) {
            // Each cell starts from a clean state. Without save and restore the shifts would add
            // up, and cell 2 would land 0 + 1 + 2 = 3 cells down.
            p.save();
            // Set before the shift, so in strip coordinates; it keeps strokes that overrun a cell
            // out of its neighbours.
            p.setClipRect(0, k * GLYPH_SIZE, GLYPH_SIZE, GLYPH_SIZE);
            p.translate(0, k * GLYPH_SIZE);
            Cell c{p};
            drawGlyph(c, k);
            p.restore();
        }
    }
    // Undoes the premultiplication so that lightness no longer depends on coverage. A half covered
    // white pixel is stored as about 128 grey and would read as half ink; straight, it is 255
    // again.
    const QImage straight = art.convertToFormat(QImage::Format_ARGB32);
    QImage strip(GLYPH_SIZE, GLYPH_SIZE * GLYPH_COUNT, QImage::Format_RGB32);
    for (int32_t y = 0; y < strip.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int32_t x = 0; x < GLYPH_SIZE; ++x) {
            const int alpha = qAlpha(s[x]);
            // Uncovered pixels read as paper, so their tint is the background.
            const int light = alpha ? qGray(s[x]) : 255;
            // Solid ink becomes (255, 0, 0), solid paper (255, 255, 0) and an untouched pixel (0,
            // 255, 0).
            d[x] = qRgb(alpha, light, 0);
        }
    }
    return strip;
}

} // namespace

// The strip is painted on the first call and kept, so later calls only return the same image.
const QImage& builtinGlyphStrip() {
    static const QImage strip = drawStrip();
    return strip;
}
