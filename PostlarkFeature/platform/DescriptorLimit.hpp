// DescriptorLimit.hpp - the process's open-file limit and the share of it connections may take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace postlark {

/// Raises the soft RLIMIT_NOFILE to the hard limit (the default soft limit, often 1,024, is far
/// below what a listener with a thousand idle clients needs) and says how many connections one
/// listener may hold so that the store keeps descriptors in reserve. Thread-safe.
struct DescriptorLimit {
    /// Descriptors kept free of connections for the store, logs and the rest of the process.
    static constexpr std::uint64_t reserve = 256;
    /// Listeners that share the connection budget (SMTP and HTTP API).
    static constexpr std::uint64_t listeners = 2;

    /// Raises the soft limit to the hard limit, once per process; returns the soft limit then in force.
    static std::uint64_t raiseToHardLimit();
    /// `wanted`, lowered where the current soft limit cannot hold it beside the reserve.
    static std::size_t connectionCap(std::size_t wanted);
};

} // namespace postlark
