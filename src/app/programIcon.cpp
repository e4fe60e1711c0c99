#include "app/programIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A page with an ink stroke and a pen nib, drawn on a unit square so that
// every size is sharp.
QPixmap drawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient back(0, 0, 64, 64);
    back.setColorAt(0, QColor(58, 92, 186));
    back.setColorAt(1, QColor(34, 46, 112));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    p.setBrush(QColor(250, 248, 240));
    p.drawRoundedRect(QRectF(11, 9, 36, 46), 3, 3);

    QPainterPath ink;
    ink.moveTo(16, 44);
    ink.cubicTo(22, 30, 30, 50, 38, 36);
    QPen stroke(QColor(24, 24, 32), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawPath(ink);

    // The nib, tip down towards the stroke's end.
    QPainterPath nib;
    nib.moveTo(39, 35);
    nib.lineTo(56, 14);
    nib.lineTo(60, 18);
    nib.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 178, 64));
    p.drawPath(nib);
    return pm;
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(drawIcon(size));
    return icon;
}
