// EmailResourceIssue.hpp - one broken link or broken image of a quality report.
#pragma once

#include "checks/EmailCheckSeverity.hpp"
#include "model/UUID.hpp"

#include <string>
#include <string_view>

namespace postlark {

/// One broken link or image, identified by `id` (fresh and random when the issue is made).
/// `resource` is the link target or image source as written, or the whole tag where the attribute
/// is missing or empty. A plain immutable value: copy it and hand it between threads freely.
struct EmailResourceIssue {
    UUID id;
    std::string resource;
    /// What is wrong: one of a few fixed texts, so a view of static text (hostile mail can have
    /// millions of issues, and a copy of the text each would dwarf the rest).
    std::string_view description;
    EmailCheckSeverity severity = EmailCheckSeverity::info;
};

} // namespace postlark
