#include "controls/Hover.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

bool isUsableControl(const QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

bool hoverEnter(QWidget* w, bool checkCapture) {
    if (!isUsableControl(w)) return false;
    if (checkCapture && QWidget::mouseGrabber()) return false;
    // Only the sibling that showed hover last can still show it. A leave
    // sent to every sibling at every move would also stop the tooltip that
    // is about to show over this control and clear the hint panel.
    static QPointer<QWidget> shown;
    if (shown && shown != w && shown->parentWidget() && shown->parentWidget() == w->parentWidget()) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(shown, &leave);
    }
    shown = w;
    return true;
}

bool hoverExit(const QWidget* w) {
    return isUsableControl(w) && !QWidget::mouseGrabber();
}

void applyReadOnlyStyle(QWidget* w, bool readOnly) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
}
