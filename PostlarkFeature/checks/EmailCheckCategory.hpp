// EmailCheckCategory.hpp - the area a quality finding belongs to.
#pragma once

#include <optional>
#include <string_view>

namespace postlark {

/// The area of a quality finding. Its raw value is its display title; categories have no order of
/// their own (where ordered, the titles compare as text). A plain value; nothing fails.
enum class EmailCheckCategory {
    compatibility,
    structure,
    content,
    deliverability,
    resources,
};

/// The category whose title is exactly `title` (case-sensitive), or nothing.
std::optional<EmailCheckCategory> categoryFromRawValue(std::string_view title);
/// The display title, such as "Rendering & Compatibility".
std::string_view rawValue(EmailCheckCategory category);

} // namespace postlark
