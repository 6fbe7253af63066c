// EmailCheckSeverity.hpp - the weight of a quality finding or resource issue.
#pragma once

#include <optional>
#include <string_view>

namespace postlark {

/// The weight of a quality finding: `error` (2) > `warning` (1) > `info` (0). The built-in
/// comparisons order by raw value. A plain value; nothing fails.
enum class EmailCheckSeverity : int {
    error = 2,
    warning = 1,
    info = 0,
};

/// 0, 1 and 2 give `info`, `warning` and `error`; any other value gives nothing.
std::optional<EmailCheckSeverity> severityFromRawValue(int rawValue);
int rawValue(EmailCheckSeverity severity);
/// "Error", "Warning" or "Info".
std::string_view displayName(EmailCheckSeverity severity);

} // namespace postlark
