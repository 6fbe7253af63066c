// EmailCheckResult.hpp - one finding of the quality validator.
#pragma once

#include "checks/EmailCheckCategory.hpp"
#include "checks/EmailCheckSeverity.hpp"
#include "model/UUID.hpp"

#include <optional>
#include <string>

namespace postlark {

/// One finding of the quality validator, identified by `id` (fresh and random when the finding is
/// made). A plain immutable value: copy it and hand it between threads freely.
struct EmailCheckResult {
    UUID id;
    EmailCheckCategory category = EmailCheckCategory::structure;
    EmailCheckSeverity severity = EmailCheckSeverity::info;
    std::string title;
    std::string message;
    /// What to do about it; absent for some findings.
    std::optional<std::string> hint;
};

} // namespace postlark
