// BenchProcess.hpp - figures of the benchmark's own process from procfs.
#pragma once

#include <fstream>
#include <string>

namespace postlark::bench {

/// A figure of /proc/self/status: "VmRSS" and "VmHWM" in kB, "Threads" as a count; 0 when absent.
inline long statusFigure(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

} // namespace postlark::bench
