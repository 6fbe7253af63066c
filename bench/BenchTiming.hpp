// BenchTiming.hpp - the clock and the wall-time helpers the benchmarks share.
#pragma once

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

} // namespace postlark::bench
