// SystemLog.hpp - one-line diagnostics on standard error with the application's prefix.
#pragma once

#include <string_view>

namespace postlark {

/// Writes "[Postlark] " + line + "\n" to standard error in a single write, so lines from different
/// threads never interleave. Never log secrets (the API token) through it.
void systemLog(std::string_view line);

} // namespace postlark
