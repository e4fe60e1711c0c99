// A mouse drag through a document window, as a user paints: pressed at a
// document point, moved in equal view steps while the clock advances 30 ms
// a step, released at the last one.
#pragma once

#include <QPoint>
#include <QTest>

#include <cstdint>

#include "platform/Clock.h"
#include "view/DrawWin.h"

inline void dragThrough(TDrawWindow* w, TManualClock& clock, sFPos from, QPoint step, int32_t moves) {
    const sPos a = w->view.PaperPos2ViewPosInt(from, 0);
    const QPoint p(a.x, a.y);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    for (int32_t i = 1; i <= moves; ++i) {
        clock.advance(30);
        QTest::mouseMove(w, p + step * i);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p + step * moves);
}
