// EmailCheckCategory.cpp - the area a quality finding belongs to.
#include "checks/EmailCheckCategory.hpp"

namespace postlark {

namespace {

// Each category appears exactly once, so the lookup by title tries every one of them.
constexpr EmailCheckCategory allCategories[] = {
    EmailCheckCategory::compatibility,  EmailCheckCategory::structure, EmailCheckCategory::content,
    EmailCheckCategory::deliverability, EmailCheckCategory::resources,
};

} // namespace

// Exact byte comparison against each title; an unknown or differently cased title gives nothing.
std::optional<EmailCheckCategory> categoryFromRawValue(std::string_view title) {
    for (EmailCheckCategory category : allCategories) {
        if (rawValue(category) == title)
            return category;
    }
    return std::nullopt;
}

std::string_view rawValue(EmailCheckCategory category) {
    switch (category) {
    case EmailCheckCategory::compatibility:
        return "Rendering & Compatibility";
    case EmailCheckCategory::structure:
        return "Structure & Code";
    case EmailCheckCategory::content:
        return "Content & UX";
    case EmailCheckCategory::deliverability:
        return "Deliverability";
    case EmailCheckCategory::resources:
        return "Assets & Links";
    }
    // This is reached only for values outside the enum; no category listed above has this empty
    // title.
    return "";
}

} // namespace postlark
