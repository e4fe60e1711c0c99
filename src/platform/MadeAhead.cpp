#include "platform/MadeAhead.h"

CMadeAhead::~CMadeAhead() {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    // A unit being made is finished and kept, then given back below.
    if (m_filler.joinable()) m_filler.join();
    for (uint8_t* unit : m_ready) m_give(unit);
}

uint8_t* CMadeAhead::take() {
    const std::lock_guard<std::mutex> lock(m_lock);
    uint8_t* unit = nullptr;
    if (!m_ready.empty()) {
        unit = m_ready.back();
        m_ready.pop_back();
    }
    askLocked();
    return unit;
}

bool CMadeAhead::keep(uint8_t* unit) {
    const std::lock_guard<std::mutex> lock(m_lock);
    return keepLocked(unit);
}

size_t CMadeAhead::readyWhenFilled() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_idle.wait(lock, [&] { return !m_filling; });
    return m_ready.size();
}

bool CMadeAhead::keepLocked(uint8_t* unit) {
    try {
        m_ready.push_back(unit);
        return true;
    } catch (...) {
        m_give(unit);
        return false;
    }
}

// With the lock held: wakes the thread when the reserve ran low, starting
// it the first time.
void CMadeAhead::askLocked() {
    if (m_ready.size() >= m_low || m_filling || m_noFiller || m_stop) return;
    if (!m_filler.joinable()) {
        try {
            m_filler = std::thread([this] { fill(); });
        } catch (...) {
            m_noFiller = true;
            return;
        }
    }
    m_filling = true;
    m_wake.notify_one();
}

// Fills the reserve each time it is woken, a unit at a time outside the
// lock, so that takers never wait for a unit being made; returns once the
// reserve is being destroyed.
void CMadeAhead::fill() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_filling || m_stop; });
        while (!m_stop && m_ready.size() < m_readyCount) {
            lock.unlock();
            uint8_t* unit = m_make();
            lock.lock();
            if (!unit || !keepLocked(unit)) break;
        }
        m_filling = false;
        m_idle.notify_all();
        if (m_stop) return;
    }
}
