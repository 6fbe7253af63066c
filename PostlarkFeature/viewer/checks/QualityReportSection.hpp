// QualityReportSection.hpp - the findings sections of a quality report, each capped for display.
#pragma once

#include "checks/EmailQualityReport.hpp"

#include <QString>

#include <cstddef>
#include <vector>

namespace postlark {

/// One findings section of the report view: which list it shows, the rows it shows and how many it
/// leaves out. A hostile body yields millions of broken links, and a widget column cannot hold them
/// (it passes the largest widget height), so a section shows at most `rowLimit` rows and then one
/// line "… and N more"; the report itself keeps the full lists.
///
/// The row pointers point into the report given to `sections`, which must outlive the sections.
/// Main thread or any; nothing fails.
struct QualityReportSection {
    enum class Kind { errors, warnings, links, images, suggestions };

    static constexpr std::size_t rowLimit = 500;

    Kind kind = Kind::errors;
    /// The shown findings of an errors, warnings or suggestions section, in report order.
    std::vector<const EmailCheckResult*> checks;
    /// The shown issues of a links or images section, in report order.
    std::vector<const EmailResourceIssue*> issues;
    /// How many rows of the list are not shown.
    std::size_t hiddenCount = 0;

    /// The non-empty sections in display order: errors, warnings, links, images, suggestions. No
    /// section at all means the view shows its empty state.
    static std::vector<QualityReportSection> sections(const EmailQualityReport& report);

    /// "Errors", "Warnings", "Links issues", "Images issues", "Suggestions".
    static QString heading(Kind kind);
    static QString symbolName(Kind kind);
    /// "… and N more", N in the user's locale.
    static QString moreText(std::size_t hiddenCount);
};

} // namespace postlark
