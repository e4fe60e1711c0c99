// Events looked up by name, a critical section and waiting with a time-out.
//
// A document window and its merge thread meet through two named events
// ("QS_StartMerge" and "QS_ThreadUpdate" followed by the document number);
// filter workers share one event and one critical section with their
// manager. Opening a name that exists returns the same event, so either side
// may create it first. An event lives while anyone holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

inline constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

class TEvent {
public:
    // A manual-reset event stays set until reset; an automatic one lets one
    // waiter through and resets itself.
    explicit TEvent(bool manualReset = true, bool initialState = false)
        : m_manual(manualReset), m_set(initialState) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    bool isSet() const;
    // Waits up to ms milliseconds (INFINITE_WAIT: no limit).
    TWaitResult WaitFor(uint32_t ms);

private:
    const bool m_manual;
    bool m_set;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
};

// Creates the named event, or returns the existing one (whose state is then
// left as it is, like the platform's CreateEvent).
std::shared_ptr<TEvent> createNamedEvent(const std::string& name, bool manualReset, bool initialState);
// The named event when it exists, else nullptr.
std::shared_ptr<TEvent> openNamedEvent(const std::string& name);

class TCriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    // So std::lock_guard and std::scoped_lock work too.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::mutex m_mutex;
};
