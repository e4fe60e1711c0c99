// The calling thread's processor time as a std::chrono clock. The dab
// anchors time ours and the anchor's one-thread work with it, so that a
// machine busy with other jobs stretches neither side's figure by the time
// the thread waits for a processor.
#pragma once

#include <time.h>

#include <chrono>

struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(rep(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};
