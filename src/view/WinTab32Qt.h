// The tablet fed from Qt: a sample from a QTabletEvent, and the filter that
// tells the tablet when the pen comes near or leaves (Qt tells only the
// application of that).
#pragma once

#include <QObject>

#include "view/WinTab32.h"

class QEvent;

// The sample of a Qt tablet event; false (out untouched) for other events.
bool tabletSampleOf(const QEvent& e, TTabletSample& out);

class TTabletProximityFilter : public QObject {
public:
    // Installs itself on the application for its lifetime.
    explicit TTabletProximityFilter(TWinTab32& tablet);
    ~TTabletProximityFilter() override;

protected:
    bool eventFilter(QObject* target, QEvent* e) override;

private:
    TWinTab32& m_tablet;
};
