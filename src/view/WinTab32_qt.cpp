/*
 * Turns Qt tablet events into the tablet's own samples and keeps its proximity flag current
 * through an application-wide event filter. The filter feeds in enter and leave events only;
 * presses, moves and releases go through the same conversion but are left to other callers.
 */
#include <QCoreApplication>
#include <QPointingDevice>
#include <QTabletEvent>

#include "view/WinTab32Qt.h"

bool tabletSampleOf(const QEvent& e, TTabletSample& out) {
    eTabletSampleKind kind;
    switch (e.type()) {
    case QEvent::TabletPress:
        kind = tsPress;
        break;
    case QEvent::TabletMove:
        kind = tsMove;
        break;
    case QEvent::TabletRelease:
        kind = tsRelease;
        break;
    case QEvent::TabletEnterProximity:
        kind = tsEnterProximity;
        break;
    case QEvent::TabletLeaveProximity:
        kind = tsLeaveProximity;
        break;
    default:
        return false;
    }
    // Only the five tablet event types get past the switch, which is what makes this downcast
    // valid.
    const auto& t = static_cast<const QTabletEvent&>(e);
    TTabletSample s;
    s.kind = kind;
    s.screenX = t.globalPosition().x();
    s.screenY = t.globalPosition().y();
    // A release carries the last pressure; the pen has left the surface.
    s.pressure = kind == tsRelease ? 0.0 : t.pressure();
    s.xTilt = t.xTilt();
    s.yTilt = t.yTilt();
    s.rotation = t.rotation();
    // With no device both flags stay false, and tabletPacketOf then ignores the tilt and rotation
    // copied above.
    if (const QPointingDevice* d = t.pointingDevice()) {
        s.hasTilt = d->capabilities().testFlag(QInputDevice::Capability::XTilt);
        s.hasRotation = d->capabilities().testFlag(QInputDevice::Capability::Rotation);
    }
    s.eraser = t.pointerType() == QPointingDevice::PointerType::Eraser;
    s.buttons = uint32_t(t.buttons().toInt());
    out = s;
    return true;
}

TTabletProximityFilter::TTabletProximityFilter(TWinTab32& tablet) : m_tablet(tablet) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TTabletProximityFilter::~TTabletProximityFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TTabletProximityFilter::eventFilter(QObject* target, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::TabletEnterProximity || t == QEvent::TabletLeaveProximity) {
        TTabletSample s;
        bool got = false;
        // The got result is dropped because a proximity change carries no pen sample; a tablet
        // that is not open ignores the call.
        if (tabletSampleOf(*e, s)) m_tablet.GetPacket(s, got);
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(target, e);
}
