// BenchProcess.hpp - figures of the benchmark's own process from procfs.
#pragma once

#include <unistd.h>

#include <cstdio>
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

/// Resident memory now, in MiB; 0 when /proc/self/statm cannot be read.
inline double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace postlark::bench
