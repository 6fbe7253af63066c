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

} // namespace postlark::bench
