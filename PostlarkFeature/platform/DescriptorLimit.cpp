// DescriptorLimit.cpp - the process's open-file limit and the share of it connections may take.
#include "platform/DescriptorLimit.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <mutex>

namespace postlark {

namespace {

std::uint64_t softLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return limit.rlim_cur;
}

} // namespace

std::uint64_t DescriptorLimit::raiseToHardLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
            return;
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    return softLimit();
}

std::size_t DescriptorLimit::connectionCap(std::size_t wanted) {
    const std::uint64_t soft = raiseToHardLimit();
    // A listener always serves a few connections, however tight the limit.
    constexpr std::uint64_t floor = 16;
    const std::uint64_t share = soft > reserve ? (soft - reserve) / listeners : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, std::max(share, floor)));
}

} // namespace postlark
