#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

uint32_t TSystemClock::now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TSystemClock::sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
TSystemClock g_system;
// Read by the merge thread for pacing, so the slot itself is atomic.
std::atomic<IClock*> g_clock{&g_system};
} // namespace

IClock& appClock() {
    return *g_clock.load(std::memory_order_acquire);
}

IClock* setClock(IClock* c) {
    IClock* prev = g_clock.exchange(c ? c : &g_system, std::memory_order_acq_rel);
    return prev == &g_system ? nullptr : prev;
}
