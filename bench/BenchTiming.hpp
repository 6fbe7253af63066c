// BenchTiming.hpp - the clock, the wall-time helpers and the thread processor time the benchmarks share.
#pragma once

#include <time.h>

#include <chrono>

namespace postlark::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The wall time of one call of `work`, in milliseconds.
template <class Work> double millisecondsOf(Work&& work) {
    const auto start = Clock::now();
    work();
    return millisecondsSince(start);
}

/// The fastest of `runs` calls of `work`, in milliseconds: the least disturbed by other load.
template <class Work> double bestMillisecondsOf(Work&& work, int runs = 3) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const double elapsed = millisecondsOf(work);
        best = elapsed < best ? elapsed : best;
    }
    return best;
}

/// The calling thread's processor time, in milliseconds: on a loaded machine a step's wall time also
/// counts the time other processes held the processor.
inline double threadCPUMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace postlark::bench
