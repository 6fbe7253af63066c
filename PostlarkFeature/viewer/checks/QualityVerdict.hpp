// QualityVerdict.hpp - the summary texts a quality report's severity mix gives.
#pragma once

#include "checks/EmailQualityReport.hpp"

#include <QString>

namespace postlark {

/// The verdict title and description of a report's summary, chosen by its overall severity (and,
/// for `info`, by whether it has findings at all). A plain value; main thread or any.
struct QualityVerdict {
    QString title;
    /// Empty when the verdict has no description line.
    QString description;

    static QualityVerdict of(const EmailQualityReport& report);
};

} // namespace postlark
