// EmailCheckSeverity.cpp - the weight of a quality finding or resource issue.
#include "checks/EmailCheckSeverity.hpp"

namespace postlark {

// This is the inverse of `rawValue` for the three defined values; for example, 1 gives warning and
// 3 gives nothing.
std::optional<EmailCheckSeverity> severityFromRawValue(int rawValue) {
    switch (rawValue) {
    case 0:
        return EmailCheckSeverity::info;
    case 1:
        return EmailCheckSeverity::warning;
    case 2:
        return EmailCheckSeverity::error;
    default:
        return std::nullopt;
    }
}

// The enum's underlying values are 0, 1 and 2, so the cast gives back what `severityFromRawValue`
// takes.
int rawValue(EmailCheckSeverity severity) {
    return static_cast<int>(severity);
}

std::string_view displayName(EmailCheckSeverity severity) {
    switch (severity) {
    case EmailCheckSeverity::error:
        return "Error";
    case EmailCheckSeverity::warning:
        return "Warning";
    case EmailCheckSeverity::info:
        return "Info";
    }
    // Fallback for values outside the enum.
    return "Info";
}

} // namespace postlark
