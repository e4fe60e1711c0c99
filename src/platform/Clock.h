// A monotonic millisecond clock in the shape the engine was designed around
// (a 32-bit count that wraps), replaceable so tests can drive time by hand.
#pragma once

#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps modulo 2^32.
    virtual uint32_t now() = 0;
    // Blocks the calling thread for about ms milliseconds.
    virtual void sleep(uint32_t ms) = 0;
};

// The steady system clock.
class TSystemClock : public IClock {
public:
    uint32_t now() override;
    void sleep(uint32_t ms) override;
};

// A clock that only moves when told to; sleep advances it at once.
class TManualClock : public IClock {
public:
    explicit TManualClock(uint32_t start = 0) : m_now(start) {}
    uint32_t now() override { return m_now; }
    void sleep(uint32_t ms) override { m_now += ms; }
    void advance(uint32_t ms) { m_now += ms; }
    void set(uint32_t t) { m_now = t; }

private:
    uint32_t m_now;
};

// The clock in use (the system clock unless replaced). setClock(nullptr)
// restores the system clock; returns the previous replacement or nullptr.
IClock& appClock();
IClock* setClock(IClock* c);

inline uint32_t timeGetTime() {
    return appClock().now();
}
inline void Sleep(uint32_t ms) {
    appClock().sleep(ms);
}
