// The work a stroke sample leaves for after the window has painted it.
#pragma once

#include <QEvent>

#include <chrono>

// Posted by a stroke sample once its pixels are asked to be painted, at a
// priority below the window system's paint request, so that the sample's
// pixels reach the screen before the looks of the next steps are made. It
// carries the time the work must end by, reckoned from when the sample came
// in: an event that arrives later than that does nothing.
class CStrokeAheadEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(0x8F17);
    // Below Qt::LowEventPriority, at which a window's paint request is posted.
    static constexpr int kPriority = int(Qt::LowEventPriority) - 1;

    explicit CStrokeAheadEvent(std::chrono::steady_clock::time_point until) : QEvent(kType), m_until(until) {}
    std::chrono::steady_clock::time_point until() const { return m_until; }

private:
    std::chrono::steady_clock::time_point m_until;
};
