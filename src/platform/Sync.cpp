/*
 * Implements events as a flag under a mutex, with a condition variable for the waiters, and a
 * table that finds them by name. The table has its own mutex and holds weak pointers, so it keeps
 * no event alive: a name counts as existing only while someone holds its event.
 */
#include "platform/Sync.h"

#include <chrono>
#include <map>

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    // The lock is already released, so a woken thread need not wait for it. One waiter is enough
    // for an automatic event, since the first to pass clears the flag.
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool TEvent::isSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

TWaitResult TEvent::WaitFor(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_set; };
    if (ms == INFINITE_WAIT) {
        m_cond.wait(lock, ready);
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
        return wrTimeout;
    }
    // Still under the lock, so two waiters cannot both take one signal.
    if (!m_manual) m_set = false;
    return wrSignaled;
}

namespace {
std::mutex g_registryMutex;
std::map<std::string, std::weak_ptr<TEvent>>& registry() {
    static std::map<std::string, std::weak_ptr<TEvent>> r;
    return r;
}
} // namespace

std::shared_ptr<TEvent> createNamedEvent(const std::string& name, bool manualReset, bool initialState) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& reg = registry();
    auto it = reg.find(name);
    if (it != reg.end()) {
        if (auto ev = it->second.lock()) return ev;
    }
    auto ev = std::make_shared<TEvent>(manualReset, initialState);
    reg[name] = ev;
    // Drop names whose events are gone, so a long session opening and closing
    // documents does not grow the table.
    for (auto i = reg.begin(); i != reg.end();) {
        if (i->second.expired())
            i = reg.erase(i);
        else
            ++i;
    }
    return ev;
}

std::shared_ptr<TEvent> openNamedEvent(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& reg = registry();
    auto it = reg.find(name);
    return it == reg.end() ? nullptr : it->second.lock();
}
