#pragma once
// Timing our operation beside an anchor library's doing the same work: each
// iteration runs both once, and the counters give both speeds and their
// ratio (the anchor's time over ours: above 1 we are faster).
#include <benchmark/benchmark.h>

#include <chrono>

#include "anchors/threadClock.h"

namespace benchpx {

template <class Clock, class F> double timedOn(F&& fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class F> double timed(F&& fn) {
    return timedOn<std::chrono::steady_clock>(fn);
}

// Times of both sides summed over the iterations; units is what one
// iteration does (megapixels, megabytes ...).
struct Pair {
    double ours = 0, anchor = 0;
    bool oursFirst = true;
    // One-thread cases may count the calling thread's processor time
    // instead, so that a machine busy with other jobs stretches neither side
    // by the time the thread waits for a processor.
    bool threadTime = false;

    template <class F> double spent(F&& fn) const {
        return threadTime ? timedOn<ThreadCpuClock>(fn) : timed(fn);
    }

    // Both once, in turns first, so that neither side always finds the
    // caches and the allocator as the other left them.
    template <class O, class A> void run(O&& oursFn, A&& anchorFn) {
        if (oursFirst) ours += spent(oursFn);
        anchor += spent(anchorFn);
        if (!oursFirst) ours += spent(oursFn);
        oursFirst = !oursFirst;
    }

    // The same with reset() before each side, untimed: the benchmark's own
    // putting back of the starting pixels.
    template <class O, class A, class R> void run(O&& oursFn, A&& anchorFn, R&& reset) {
        reset();
        if (oursFirst)
            ours += spent(oursFn);
        else
            anchor += spent(anchorFn);
        reset();
        if (oursFirst)
            anchor += spent(anchorFn);
        else
            ours += spent(oursFn);
        oursFirst = !oursFirst;
    }

    void report(benchmark::State& state, double units) const {
        const double n = double(state.iterations()) * units;
        state.counters["ours"] = n / ours;
        state.counters["anchor"] = n / anchor;
        state.counters["ratio"] = anchor / ours;
    }
};

} // namespace benchpx
