// FactorChecklistSection.cpp - the quality checklist's factors grouped by category for display.
#include "viewer/checks/FactorChecklistSection.hpp"

#include <map>

namespace postlark {

std::vector<FactorChecklistSection>
FactorChecklistSection::sections(const std::vector<EmailQualityFactor>& factors) {
    // std::string compares bytes as unsigned char, and UTF-8 byte order is code-point order.
    std::map<std::string, std::vector<const EmailQualityFactor*>> groups;
    for (const EmailQualityFactor& factor : factors)
        groups[factor.category].push_back(&factor);
    std::vector<FactorChecklistSection> sections;
    sections.reserve(groups.size());
    for (auto& [category, members] : groups)
        sections.push_back({category, std::move(members)});
    return sections;
}

} // namespace postlark
