// FactorChecklistSection.hpp - the quality checklist's factors grouped by category for display.
#pragma once

#include "checks/EmailQualityFactor.hpp"

#include <string>
#include <vector>

namespace postlark {

/// One category section of the factor checklist: its category text and its factors in list order.
/// The factor pointers point into the list given to `sections`, which must outlive the sections.
/// Main thread or any; nothing fails.
struct FactorChecklistSection {
    std::string category;
    std::vector<const EmailQualityFactor*> factors;

    /// The factors grouped by category text, sections in plain code-point order of that text (not
    /// the order of first appearance, nor that of the category enumeration).
    static std::vector<FactorChecklistSection> sections(const std::vector<EmailQualityFactor>& factors);
};

} // namespace postlark
