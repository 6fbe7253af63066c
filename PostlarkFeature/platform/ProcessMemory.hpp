// ProcessMemory.hpp - the process's current resident memory size.
#pragma once

#include <cstdint>
#include <string_view>

namespace postlark {

/// The resident set size of this process as the kernel reports it now (not its peak, which is what
/// getrusage gives). Stateless and thread-safe; never fails: 0 stands for "cannot be read".
struct ProcessMemory {
    /// Resident pages (second field of /proc/self/statm) times the page size, in bytes; 0 when the
    /// file cannot be read or parsed.
    static std::int64_t residentBytes();
    /// The resident bytes of one /proc/<pid>/statm text; 0 when its second field is not a decimal
    /// number, the page size is not positive or the product does not fit.
    static std::int64_t residentBytes(std::string_view statm, long pageSize);
};

} // namespace postlark
