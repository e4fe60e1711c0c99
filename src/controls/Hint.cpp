#include "controls/Hint.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusTipEvent>
#include <QWidget>

QString shortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setControlHint(QWidget* w, const QString& hint) {
    if (!w) return;
    const QString longPart = longHint(hint);
    const bool changed = w->statusTip() != longPart;
    w->setToolTip(shortHint(hint));
    w->setStatusTip(longPart);
    // A control whose hint follows the part under the pointer tells the
    // hint panel at once; otherwise the panel hears it as the pointer enters.
    if (changed && w->underMouse()) {
        QStatusTipEvent tip(longPart);
        QCoreApplication::sendEvent(w, &tip);
    }
}

void setControlHint(QWidget* w, const char* hint) {
    setControlHint(w, QString::fromUtf8(hint ? hint : ""));
}

void setControlHint(QAction* a, const char* hint) {
    if (!a) return;
    const QString h = QString::fromUtf8(hint ? hint : "");
    a->setToolTip(shortHint(h));
    a->setStatusTip(longHint(h));
}
