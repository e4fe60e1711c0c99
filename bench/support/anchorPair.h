#pragma once
// Timing our operation beside an anchor library's doing the same work: each
// iteration runs both once, and the counters give both speeds and their
// ratio (the anchor's time over ours: above 1 we are faster).
#include <benchmark/benchmark.h>

#include <chrono>

namespace benchpx {

template <class F> double timed(F&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times of both sides summed over the iterations; units is what one
// iteration does (megapixels, megabytes ...).
struct Pair {
    double ours = 0, anchor = 0;
    bool oursFirst = true;

    // Both once, in turns first, so that neither side always finds the
    // caches and the allocator as the other left them.
    template <class O, class A> void run(O&& oursFn, A&& anchorFn) {
        if (oursFirst) ours += timed(oursFn);
        anchor += timed(anchorFn);
        if (!oursFirst) ours += timed(oursFn);
        oursFirst = !oursFirst;
    }

    // The same with reset() before each side, untimed: the benchmark's own
    // putting back of the starting pixels.
    template <class O, class A, class R> void run(O&& oursFn, A&& anchorFn, R&& reset) {
        reset();
        if (oursFirst)
            ours += timed(oursFn);
        else
            anchor += timed(anchorFn);
        reset();
        if (oursFirst)
            anchor += timed(anchorFn);
        else
            ours += timed(oursFn);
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
