#include "controls/Hover.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

bool isUsableControl(const QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

bool hoverEnter(QWidget* w, bool checkCapture) {
    if (!isUsableControl(w)) return false;
    if (checkCapture && QWidget::mouseGrabber()) return false;
    if (QWidget* parent = w->parentWidget()) {
        const auto siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* s : siblings) {
            if (s == w) continue;
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(s, &leave);
        }
    }
    return true;
}

bool hoverExit(const QWidget* w) {
    return isUsableControl(w) && !QWidget::mouseGrabber();
}

void applyReadOnlyStyle(QWidget* w, bool readOnly) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
}
