/*
 * Draws the tool cursors as vector paths on a transparent pixmap and hands them out by number.
 * toolCursor asks isToolCursor first, then takes slot 38 from the loaded user cursor or another
 * number from a table that draw fills on first request. draw picks a branch by number range,
 * builds the picture from the helper paths and sets its hot spot. Offsets within a range index the
 * letter and badge arrays and give rotation angles, so the order of the enum values is part of the
 * drawing.
 */
#include "controls/cursors.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <optional>

namespace {

constexpr int kSize = 32;

// Every stroke twice: a wide white one under a thin black one.
void outlined(QPainter& p, const QPainterPath& path, bool fill = false) {
    // The painter keeps its brush from the last call, so without this reset a box drawn after the
    // filled arrow would come out solid as well.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (fill) p.setBrush(Qt::black);
    p.drawPath(path);
}

// Four arms that stop 2 pixels short of the centre, which leaves the pixel under the hot spot
// visible. With c at (15, 15) and r 9 the horizontal arms run from 6 to 13 and from 17 to 24; r
// has to be greater than 2.
QPainterPath crossHair(QPointF c, double r) {
    QPainterPath path;
    path.moveTo(c.x() - r, c.y());
    path.lineTo(c.x() - 2, c.y());
    path.moveTo(c.x() + 2, c.y());
    path.lineTo(c.x() + r, c.y());
    path.moveTo(c.x(), c.y() - r);
    path.lineTo(c.x(), c.y() - 2);
    path.moveTo(c.x(), c.y() + 2);
    path.lineTo(c.x(), c.y() + r);
    return path;
}

// The tip at (1, 1) has to match the hot spot that draw sets for the arrow cursors; the margin of
// one pixel leaves room for the white edge.
QPainterPath arrowHead() {
    QPainterPath path;
    path.moveTo(1, 1);
    path.lineTo(1, 17);
    path.lineTo(5, 13);
    path.lineTo(8, 20);
    path.lineTo(10, 19);
    path.lineTo(7, 12);
    path.lineTo(12, 12);
    path.closeSubpath();
    return path;
}

// The small sign at the lower right: '+', '-', '&' or 'x'.
void badge(QPainter& p, char kind) {
    if (!kind) return;
    QPainterPath path;
    const QPointF c(25, 25);
    if (kind == '&') {
        path.addRect(QRectF(c.x() - 4, c.y() - 4, 5, 5));
        path.addRect(QRectF(c.x() - 1, c.y() - 1, 5, 5));
    } else {
        path.moveTo(c.x() - 4, c.y());
        path.lineTo(c.x() + 4, c.y());
        // The bar drawn above is already the '-' sign; '+' adds the upright, while 'x' throws the
        // bar away and starts a new path.
        if (kind == '+') {
            path.moveTo(c.x(), c.y() - 4);
            path.lineTo(c.x(), c.y() + 4);
        }
        if (kind == 'x') {
            path = QPainterPath();
            path.moveTo(c.x() - 3, c.y() - 3);
            path.lineTo(c.x() + 3, c.y() + 3);
            path.moveTo(c.x() + 3, c.y() - 3);
            path.lineTo(c.x() - 3, c.y() + 3);
        }
    }
    outlined(p, path);
}

// A letter beside a crosshair tells the painting tools apart.
void letter(QPainter& p, const char* text) {
    // The text becomes a path so that outlined can give it the same white edge as the lines; (18,
    // 30) is the left end of its baseline.
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    QPainterPath path;
    path.addText(QPointF(18, 30), f, QString::fromLatin1(text));
    outlined(p, path, true);
}

QPainterPath doubleArrow(double degrees) {
    QPainterPath path;
    path.moveTo(-10, 0);
    path.lineTo(10, 0);
    path.moveTo(-6, -4);
    path.lineTo(-10, 0);
    path.lineTo(-6, 4);
    path.moveTo(6, -4);
    path.lineTo(10, 0);
    path.lineTo(6, 4);
    // Qt applies the transform added last first: the arrow is turned about the origin and then
    // moved to (16, 16). The minus sign makes positive degrees turn counterclockwise, since y
    // grows downwards: at 45 the end (10, 0) lands near (23, 9), the upper right.
    QTransform t;
    t.translate(16, 16);
    t.rotate(-degrees);
    return t.map(path);
}

QPainterPath rotationArrow(double degrees) {
    QPainterPath path;
    path.arcMoveTo(QRectF(-9, -9, 18, 18), 20);
    path.arcTo(QRectF(-9, -9, 18, 18), 20, 140);
    const QPointF end = path.currentPosition();
    path.moveTo(end + QPointF(0, -4));
    path.lineTo(end);
    path.lineTo(end + QPointF(4, 1));
    QTransform t;
    t.translate(16, 16);
    t.rotate(-degrees);
    return t.map(path);
}

struct Drawn {
    QPixmap pixmap;
    QPoint hot;
};

Drawn draw(int32_t id) {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPoint hot(15, 15);
    static const char* const paintLetters[] = {"P", "E", "B", "A", "Bl", "F", "S", "Bu", "D"};
    // Indexed by the distance from the first number of a group, so a group has to run plain, plus,
    // minus, and: CR_SELECTMINUS gives 7 - 5 = 2, the '-'.
    static const char badges[] = {0, '+', '-', '&'};
    if (id >= CR_SELECT && id <= CR_SELECTAND) {
        outlined(p, crossHair({15, 15}, 9));
        badge(p, badges[id - CR_SELECT]);
    } else if (id >= CR_DRAG && id <= CR_DELETE) {
        outlined(p, arrowHead(), true);
        hot = {1, 1};
        if (id == CR_DRAG) {
            QPainterPath box;
            box.addRect(QRectF(18, 18, 9, 7));
            outlined(p, box);
        }
        badge(p, id == CR_COPY ? '+' : id == CR_DELETE ? 'x' : 0);
    } else if (id >= CR_PENCIL && id <= CR_DODGE) {
        outlined(p, crossHair({15, 15}, 7));
        // CR_PENCIL to CR_DODGE are nine consecutive numbers for nine letters; CR_BURN gives 19 -
        // 12 = 7, "Bu".
        letter(p, paintLetters[id - CR_PENCIL]);
    } else if (id == CR_BUCKET) {
        QPainterPath path;
        path.moveTo(8, 12);
        path.lineTo(16, 4);
        path.lineTo(25, 13);
        path.lineTo(17, 21);
        path.closeSubpath();
        path.moveTo(6, 14);
        path.lineTo(4, 22);
        outlined(p, path);
        hot = {4, 22};
    } else if (id >= CR_MAGICWAND && id <= CR_MAGICWANDAND) {
        QPainterPath path;
        path.moveTo(4, 27);
        path.lineTo(16, 15);
        path.moveTo(19, 4);
        path.lineTo(19, 12);
        path.moveTo(15, 8);
        path.lineTo(23, 8);
        outlined(p, path);
        hot = {19, 8};
        badge(p, badges[id - CR_MAGICWAND]);
    } else if (id == CR_MOVE) {
        outlined(p, doubleArrow(0));
        outlined(p, doubleArrow(90));
    } else if (id == CR_TEXT) {
        QPainterPath path;
        path.moveTo(12, 6);
        path.lineTo(20, 6);
        path.moveTo(16, 6);
        path.lineTo(16, 25);
        path.moveTo(12, 25);
        path.lineTo(20, 25);
        outlined(p, path);
    } else if (id >= CR_SPUIT && id <= CR_SPUITMINUS) {
        QPainterPath path;
        path.moveTo(2, 29);
        path.lineTo(14, 17);
        path.moveTo(11, 14);
        path.lineTo(17, 20);
        path.addEllipse(QRectF(15, 6, 9, 9));
        outlined(p, path);
        hot = {2, 29};
        badge(p, badges[id - CR_SPUIT]);
    } else if (id == CR_GRABBER) {
        QPainterPath path;
        path.addRoundedRect(QRectF(9, 14, 14, 12), 4, 4);
        for (int f = 0; f < 4; ++f) {
            path.moveTo(10 + 4 * f, 14);
            path.lineTo(10 + 4 * f, 6 + (f == 0 || f == 3 ? 3 : 0));
        }
        outlined(p, path);
    } else if (id == CR_ZOOMIN || id == CR_ZOOMOUT) {
        QPainterPath path;
        path.addEllipse(QRectF(4, 4, 16, 16));
        path.moveTo(18, 18);
        path.lineTo(27, 27);
        path.moveTo(8, 12);
        path.lineTo(16, 12);
        if (id == CR_ZOOMIN) {
            path.moveTo(12, 8);
            path.lineTo(12, 16);
        }
        outlined(p, path);
        hot = {12, 12};
    } else if (id >= CR_DETAIL && id <= CR_DETAILAND) {
        outlined(p, crossHair({15, 15}, 9));
        QPainterPath box;
        box.addRect(QRectF(12, 12, 6, 6));
        outlined(p, box);
        badge(p, badges[id - CR_DETAIL]);
    } else if (id == CR_TRANSFORMRECT || id == CR_TRANSFORMCTRL || id == CR_MOVESELECTAREA) {
        outlined(p, arrowHead(), true);
        hot = {1, 1};
        QPainterPath box;
        if (id == CR_TRANSFORMCTRL)
            box.addRect(QRectF(20, 20, 5, 5));
        else
            box.addRect(QRectF(15, 17, 13, 10));
        outlined(p, box, id == CR_TRANSFORMCTRL);
        if (id == CR_MOVESELECTAREA) outlined(p, doubleArrow(45));
    } else if (id >= CR_TRANSFORMSCALE0 && id <= CR_TRANSFORMSCALE135) {
        outlined(p, doubleArrow(45.0 * (id - CR_TRANSFORMSCALE0)));
    } else if (id >= CR_TRANSFORMROT0 && id <= CR_TRANSFORMROT315) {
        // Eight numbers in steps of 45 degrees, of which the enum names the first and the last: 48
        // stands for 4 * 45 = 180.
        outlined(p, rotationArrow(45.0 * (id - CR_TRANSFORMROT0)));
    } else if (id == CR_TRANSFORMANCHOR) {
        QPainterPath path;
        path.addEllipse(QRectF(10, 10, 11, 11));
        outlined(p, path);
        outlined(p, crossHair({15, 15}, 8));
    } else if (id == CR_NO) {
        QPainterPath path;
        path.addEllipse(QRectF(5, 5, 21, 21));
        path.moveTo(8, 23);
        path.lineTo(23, 8);
        outlined(p, path);
    }
    return {pm, hot};
}

} // namespace

namespace {
// The user's cursor of slot 38, while one is loaded.
std::optional<QCursor>& userCursor() {
    static std::optional<QCursor> c;
    return c;
}
constexpr int32_t kUserCursorId = 38;
constexpr int kUserCursorMaxSide = 256;
} // namespace

bool setUserCursorFile(const std::string& path) {
    // The slot is emptied before anything is tried, so a failure further down cannot leave the
    // former cursor in place.
    userCursor().reset();
    if (path.empty()) return false;
    QImageReader reader(QString::fromStdString(path));
    // The file is outside input: its declared size is checked before a
    // single pixel is decoded.
    const QSize declared = reader.size();
    // A format that reports no size is refused too, as its size comes back invalid. A side of 256
    // passes, 257 does not.
    if (!reader.canRead() || !declared.isValid() || declared.width() > kUserCursorMaxSide ||
        declared.height() > kUserCursorMaxSide)
        return false;
    QImage img;
    // The decoded picture is measured again, because the declared size need not match it.
    if (!reader.read(&img) || img.isNull() || img.width() > kUserCursorMaxSide ||
        img.height() > kUserCursorMaxSide)
        return false;
    // The hot spot is the middle of the picture, whatever the file may say about one.
    userCursor() = QCursor(QPixmap::fromImage(img), img.width() / 2, img.height() / 2);
    return true;
}

bool isToolCursor(int32_t id) {
    if (id == kUserCursorId) return userCursor().has_value();
    return id >= CR_SELECT && id <= CR_NO && id != 38 && id != 54;
}

QCursor toolCursor(int32_t id) {
    // This also catches slot 38 while it is empty, so the dereference below finds a value.
    if (!isToolCursor(id)) return QCursor(Qt::ArrowCursor);
    // Slot 38 stays out of the table: an entry there is kept for good, and a newly loaded file
    // would not show.
    if (id == kUserCursorId) return *userCursor();
    // Drawn once; the table lives as long as the program.
    static std::map<int32_t, QCursor> table;
    auto it = table.find(id);
    if (it == table.end()) {
        Drawn d = draw(id);
        it = table.emplace(id, QCursor(d.pixmap, d.hot.x(), d.hot.y())).first;
    }
    return it->second;
}
